/*
 * Paints flat push buttons and tracks their highlight, check mark and grid position. Mouse and
 * focus events only record a wanted highlight in PendingHover; DrawItem turns it into Hover,
 * paints, and then tells the parent. Because painting itself sends messages, a parent's handler
 * can reach other flat buttons during a paint, and the gPaintingButtons counter makes their
 * repaints wait. Grid buttons are recognised by a "^" tag in the caption, which is looked up once
 * and then steers drawing, focus and navigation keys.
 */
#include "dialogs/controls/flat_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "dialogs/controls/control_messages.h"
#include "dialogs/controls/virtual_keys.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

// The caption as drawn: "&" marks the mnemonic, "&&" is one "&".
QString WithoutMnemonics(const QString& text) {
  // A single "&" is dropped and a pair becomes one, so "&Save && Exit" gives "Save & Exit". The
  // result serves only for measuring; drawText gets the caption with its marks.
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// The virtual key of a navigation key, or 0.
int NavigationKey(int key) {
  switch (key) {
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    default: return 0;
  }
}

// A one-pixel edge: top row and left column in a, bottom row and right
// column in b.
void Edge(QPainter& p, const QRect& r, const QColor& a, const QColor& b) {
  p.setPen(a);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  // Drawn second, b also takes the two corners both colours share, bottom left and top right.
  p.setPen(b);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

CFlatButton::CFlatButton(QWidget* parent) : QPushButton(parent) {
  SetColorType(1);
  // Without tracking, Qt delivers moves only while a mouse button is down, and the highlight would
  // not follow the pointer.
  setMouseTracking(true);
}

CFlatButton::~CFlatButton() = default;

bool CFlatButton::Create(const QString& caption, const QRect& rect, QWidget* parent, int id) {
  if (!parent) return false;
  setParent(parent);
  setText(caption);
  setGeometry(rect);
  ControlId = id;
  setObjectName(QString::number(id));
  // setParent hides a widget, so it has to be shown again.
  show();
  return true;
}

// The colour is copied from the palette at the time of the call; a later palette change does not
// reach NormalTextColor until this is called again.
void CFlatButton::SetColorType(int scheme) {
  if (scheme == 1) {
    NormalTextColor = palette().color(QPalette::Highlight);
    TextAlign = 0;
  } else if (scheme == 2) {
    NormalTextColor = palette().color(QPalette::WindowText);
    TextAlign = -1;
  }
}

void CFlatButton::SetCheck(int checked) {
  if (checked == Checked) return;
  Checked = checked;
  update();
}

namespace {
// How many flat buttons are painting now (one inside the paint of another
// window is possible).
int gPaintingButtons = 0;
}  // namespace

// Comparing with the pending state matters when a request has not been painted yet: with Hover 1
// and PendingHover 0, a new call with 1 must still go through, or the button would lose its
// highlight at the next paint.
void CFlatButton::SetHover(int hover) {
  const int wanted = hover == 1 ? 1 : 0;
  // Against the state asked for last, painted or not yet.
  if (wanted == (PendingHover != -1 ? PendingHover : Hover)) return;
  PendingHover = wanted;
  // A highlighted button takes the highlight from the others while it
  // paints, and no widget may paint inside another's paint: those paint
  // once the event loop comes back.
  if (gPaintingButtons > 0) update();
  else repaint();
}

// Posted, not sent, because DrawItem calls this while painting: the parent handles it from the
// event loop, after the paint.
void CFlatButton::NotifyStateChanged(int state) {
  if (parentWidget())
    PostControlMessage(parentWidget(), kFlatStateChanged, reinterpret_cast<std::intptr_t>(this), state);
}

// Stores the byte offset of the last "^" in the trimmed GBK caption, or -1 if there is none; -2
// means not looked up yet. "其它颜色...^72" gives 11: four two-byte characters and three dots. The
// result is kept, so a caption set later is searched again only if TagPosition is put back to -2.
void CFlatButton::LookUpTag() {
  if (TagPosition != -2) return;
  const std::string caption = platform::ToGbk(text().trimmed());
  TagPosition = -1;
  for (std::size_t i = 0; i < caption.size();) {
    const auto b = static_cast<unsigned char>(caption[i]);
    // The second byte of a GBK character can have the value of "^", so both bytes are skipped
    // together.
    if (b >= 0x80 && i + 1 < caption.size()) {
      i += 2;
      continue;
    }
    if (caption[i] == '^') TagPosition = static_cast<int>(i);
    ++i;
  }
}

// Reads the digits behind the "^" up to the first other character: "^72" gives 72, row 7 and
// column 2. No tag or nothing behind it gives -1, and a tag that starts with a non-digit gives 0.
int CFlatButton::GridTag() {
  LookUpTag();
  if (TagPosition < 0) return -1;
  const std::string caption = platform::ToGbk(text().trimmed());
  const std::string digits = caption.substr(static_cast<std::size_t>(TagPosition) + 1);
  if (digits.empty()) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Stops long digit strings before the int can overflow; the largest value reached is 1000009.
    if (value > 100000) break;
  }
  return value;
}

// Settles the pending highlight, paints the face, caption or owner's face, focus frame and edges,
// and reports to the parent last. The messages depend on that order: PendingHover is cleared only
// after they have gone out.
void CFlatButton::DrawItem(QPainter& painter, const QRect& item, bool selected, bool focus, bool disabled) {
  LookUpTag();
  // Whether the highlight was asked for since the last paint (not a paint
  // that only shows it again).
  const bool takesHighlight = PendingHover == 1;
  if (PendingHover != -1) Hover = PendingHover ? 1 : 0;
  const QColor face = palette().color(QPalette::Button);
  const QColor textColor = palette().color(QPalette::ButtonText);

  QString caption;
  QSize textSize;
  if (!OwnerDrawsFace) {
    caption = text().trimmed();
    if (caption.isEmpty() || TagPosition == 0) {
      caption = QStringLiteral(" ");
    } else if (TagPosition > 0) {
      // TagPosition counts GBK bytes, so the cut is made in GBK; in a QString the same index would
      // be wrong after any Chinese character.
      caption = platform::FromGbk(platform::ToGbk(caption).substr(0, static_cast<std::size_t>(TagPosition)));
    }
    const QFontMetrics metrics(font());
    textSize = QSize(metrics.horizontalAdvance(WithoutMnemonics(caption)), metrics.height());
  }

  painter.save();
  if (Checked && !Hover) {
    // A checkerboard of face colour and white.
    painter.fillRect(item, Qt::white);
    painter.fillRect(item, QBrush(face, Qt::Dense4Pattern));
  } else {
    painter.fillRect(item, face);
  }
  const bool pressed = selected || Checked;
  QRect textRect;
  if (OwnerDrawsFace) {
    textRect = item.adjusted(4, 4, -4, -4);
    if (pressed) textRect.translate(1, 1);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*painter.device(), false));
    DrawButtonInfo info{ControlId, &dc, &painter, &textRect, disabled ? 1 : 0};
    // The next mouse move after an owner-drawn paint is swallowed by mouseMoveEvent and does not
    // touch the highlight.
    IgnoreNextMove = 1;
    if (parentWidget()) SendControlMessage(parentWidget(), kDrawButton, reinterpret_cast<std::intptr_t>(&info), 0);
  } else {
    const int top = item.top() + (item.height() - textSize.height()) / 2;
    int left = item.left() + (item.width() - textSize.width()) / 2;
    if (TextAlign == -1) left = item.left() + 10;
    else if (TextAlign != 0) left = item.right() + 1 - 10 - textSize.width();
    textRect = QRect(QPoint(left, top), textSize);
    const int flags = Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
    auto draw = [&](const QRect& r, const QColor& c) {
      painter.setPen(c);
      painter.drawText(r.adjusted(0, 0, 2, 0), flags, caption);
    };
    if (disabled) {
      if (!PlainDisabledText) {
        // A white copy one pixel down and right, under the black text, makes it look engraved.
        draw(textRect.translated(1, 1), Qt::white);
        draw(textRect, Qt::black);
      } else {
        draw(textRect, Hover ? textColor : NormalTextColor);
      }
      painter.restore();
      return;
    }
    if (pressed) draw(textRect.translated(1, 1), textColor);
    else if (!Hover) draw(textRect, NormalTextColor);
    else draw(textRect, textColor);
  }
  if (focus) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = textRect.adjusted(-2, -2, 2, 2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
  const QRect r = item;
  if (!ThinEdges) {
    if (pressed) {
      Edge(painter, r, Qt::black, Qt::black);
      Edge(painter, r.adjusted(1, 1, -1, -1), face, Qt::white);
    } else if (Hover) {
      Edge(painter, r, Qt::white, Qt::black);
      Edge(painter, r.adjusted(1, 1, -1, -1), face, Qt::black);
    }
  } else {
    const QRect thin = r.adjusted(0, 0, -1, -1);
    if (pressed) Edge(painter, thin, Qt::black, Qt::white);
    else if (Hover) Edge(painter, thin, Qt::white, Qt::black);
  }
  painter.restore();
  // The state is posted at every paint of a highlighted button, so the parent may receive 1
  // repeatedly.
  if (Hover) {
    NotifyStateChanged(1);
    // The others lose theirs when this one takes it: a window may paint
    // its buttons again in any order, a highlighted one among them.
    if (takesHighlight && parentWidget())
      SendControlMessage(parentWidget(), kFlatAllButton, reinterpret_cast<std::intptr_t>(this), 0);
  }
  PendingHover = -1;
}

// The counter goes up before the painter exists and down after it is gone, on every way out, so it
// covers all messages DrawItem sends.
void CFlatButton::paintEvent(QPaintEvent*) {
  struct Painting {
    Painting() { ++gPaintingButtons; }
    ~Painting() { --gPaintingButtons; }
  } painting;
  QPainter painter(this);
  DrawItem(painter, rect(), isDown(), hasFocus(), !isEnabled());
}

bool CFlatButton::event(QEvent* event) {
  if (event->type() == NeedTipTextEvent::Type()) {
    static_cast<NeedTipTextEvent*>(event)->text = TipText;
    event->accept();
    return true;
  }
  return QPushButton::event(event);
}

// Grabs the mouse when the pointer enters, so that the first move outside still arrives here and
// can end the highlight and the grab. Moves with the left button down change neither.
void CFlatButton::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) || IgnoreNextMove) {
    IgnoreNextMove = 0;
  } else {
    const bool inside = rect().contains(event->position().toPoint());
    if (grabbing_) {
      if (!inside) {
        releaseMouse();
        grabbing_ = false;
      }
    } else if (inside) {
      grabMouse();
      grabbing_ = true;
    }
    SetHover(inside ? 1 : 0);
    if (!inside) NotifyStateChanged(0);
  }
  QPushButton::mouseMoveEvent(event);
}

void CFlatButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  QPushButton::mouseReleaseEvent(event);
  // Released elsewhere: the button lost the mouse.
  if (!inside) OnCaptureChanged();
}

// Gives back a grab still held, then ends the highlight; unlike a move outside, it posts no state
// 0.
void CFlatButton::OnCaptureChanged() {
  if (grabbing_) {
    releaseMouse();
    grabbing_ = false;
  }
  SetHover(0);
}

void CFlatButton::focusInEvent(QFocusEvent* event) {
  LookUpTag();
  if (TagPosition >= 0) {
    // Set directly because SetHover returns early on a button already highlighted; this way the
    // paint counts as taking the highlight and sends "FlatAllButton" again.
    PendingHover = 1;
    QPushButton::focusInEvent(event);
    repaint();
    return;
  }
  QPushButton::focusInEvent(event);
}

// On a grid button the parent gets the virtual key and the tag, for example kVkRight and 72, and
// decides where to go. Other keys, and buttons without a positive tag, keep QPushButton's
// handling.
void CFlatButton::keyPressEvent(QKeyEvent* event) {
  const int key = NavigationKey(event->key());
  LookUpTag();
  if (key && TagPosition >= 0 && parentWidget()) {
    const int tag = GridTag();
    if (tag > 0) {
      SendControlMessage(parentWidget(), kArrowMove, key, tag);
      event->accept();
      return;
    }
  }
  QPushButton::keyPressEvent(event);
}

// The base constructor has already applied scheme 1, so this call must follow it.
CFlatTextButton::CFlatTextButton(QWidget* parent) : CFlatButton(parent) { SetColorType(2); }

}  // namespace dialogs
