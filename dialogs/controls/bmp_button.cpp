/*
 * Paints a push button from up to four images and loads them by resource number or by name. Both
 * public loaders and AutoLoad end in Load, which asks the function held by TheBitmapSource for
 * each image; the default one reads Qt resources and can fall back to a drawn image for a number.
 * paintEvent hands the widget's state to DrawItem, which picks the image, centres it and frames
 * it.
 */
#include "dialogs/controls/bmp_button.h"

#include <QLayout>
#include <QPainter>

#include "dialogs/controls/control_messages.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

// A frame t pixels thick: a along the top and the left (one pixel short of
// the far corner), b along the right and the bottom.
void Frame(QPainter& p, const QRect& r, int t, const QColor& a, const QColor& b) {
  // The b strips are painted last and at full length, so they win the corners shared with a: with
  // w 20 and t 2, the top strip reaches x 18 and the right strip then covers x 18 and 19.
  const int w = r.width(), h = r.height();
  p.fillRect(QRect(r.left(), r.top(), w - 1, t), a);
  p.fillRect(QRect(r.left(), r.top(), t, h - 1), a);
  p.fillRect(QRect(r.left() + w - t, r.top(), t, h), b);
  p.fillRect(QRect(r.left(), r.top() + h - t, w, t), b);
}

// The program's bitmaps that are drawn rather than stored, by resource
// number: 133, the page frame's corner button that goes back to the place
// of the last change, a bent arrow pointing left; none for the others.
QImage DrawnBitmap(int id) {
  if (id != 133) return {};
  QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(9, 1, 9, 7);  // down from the top right
  p.drawLine(10, 1, 10, 8);
  p.drawLine(3, 7, 10, 7);  // then left
  p.drawLine(3, 8, 10, 8);
  const QPoint head[] = {QPoint(0, 7), QPoint(4, 3), QPoint(4, 12)};
  p.setBrush(Qt::black);
  p.drawPolygon(head, 3);
  return image;
}

}  // namespace

CBmpButton::CBmpButton(QWidget* parent) : QPushButton(parent) {}

CBmpButton::BitmapSource& CBmpButton::TheBitmapSource() {
  // One function serves all buttons; the returned reference lets a caller replace it. Load treats
  // an empty one as having no images.
  static BitmapSource source = [](int id, const std::string& name) {
    QImage stored(id ? QStringLiteral(":/bitmaps/%1").arg(id)
                     : QStringLiteral(":/bitmaps/") + QString::fromStdString(name));
    // Only a number has the drawn fallback; an unknown name stays a null image.
    return stored.isNull() && id ? DrawnBitmap(id) : stored;
  };
  return source;
}

bool CBmpButton::Create(const QRect& rect, QWidget* parent, int id) {
  if (!parent) return false;
  setParent(parent);
  setText(QString());
  setGeometry(rect);
  ControlId = id;
  setObjectName(QString::number(id));
  // setParent hides a widget, so it has to be shown again.
  show();
  return true;
}

int CBmpButton::Load(int upId, int downId, int focusId, int disabledId, const std::string& up, const std::string& down,
                     const std::string& focus, const std::string& disabled) {
  // All four are dropped first, so a failed reload cannot mix old images with new ones.
  Up = Down = Focus = Disabled = QImage();
  auto load = [](int id, const std::string& name) {
    const BitmapSource& source = TheBitmapSource();
    return source ? source(id, name) : QImage();
  };
  Up = load(upId, up);
  if (Up.isNull()) return 0;
  int result = 1;
  auto optional = [&](QImage& into, int id, const std::string& name) {
    if (!id && name.empty()) return;
    into = load(id, name);
    // A wanted image that is missing only lowers the result; loading goes on, and DrawItem falls
    // back to another image for that state.
    if (into.isNull()) result = 0;
  };
  optional(Down, downId, down);
  optional(Focus, focusId, focus);
  optional(Disabled, disabledId, disabled);
  update();
  return result;
}

int CBmpButton::LoadBitmapsById(int up, int down, int focus, int disabled) {
  if (!up) return 0;
  return Load(up, down, focus, disabled, {}, {}, {}, {});
}

int CBmpButton::LoadBitmapsByName(const std::string& up, const std::string& down, const std::string& focus,
                                  const std::string& disabled) {
  if (up.empty()) return 0;
  return Load(0, 0, 0, 0, up, down, focus, disabled);
}

int CBmpButton::AutoLoad(int id, QWidget* dialog) {
  if (!dialog) return 0;
  auto* old = dialog->findChild<QPushButton*>(QString::number(id));
  // Finding itself would make the button replace and then delete itself.
  if (!old || old == this) return 0;
  // This button takes the template button's place, size and caption.
  const std::string base = platform::ToGbk(old->text());
  setParent(old->parentWidget());
  setGeometry(old->geometry());
  setObjectName(old->objectName());
  ControlId = id;
  if (QWidget* holder = old->parentWidget(); holder && holder->layout()) holder->layout()->replaceWidget(old, this);
  // Before the dialog is shown its children are not visible, yet not hidden either; testing
  // isHidden lets this button appear together with the dialog.
  setVisible(old->isVisible() || !old->isHidden());
  old->hide();
  old->deleteLater();
  // A caption "OK" asks for "OKU", "OKD", "OKF" and "OKX". The result is ignored because only the
  // up image decides success here.
  LoadBitmapsByName(base + "U", base + "D", base + "F", base + "X");
  return Up.isNull() ? 0 : 1;
}

void CBmpButton::DrawItem(QPainter& painter, const QRect& item, bool selected, bool focus, bool disabled) {
  // Pressed comes before focused, focused before disabled; a state without its image passes to the
  // next, so a pressed, focused button without Down shows Focus.
  const QImage* bitmap = &Up;
  if (selected && !Down.isNull()) bitmap = &Down;
  else if (focus && !Focus.isNull()) bitmap = &Focus;
  else if (disabled && !Disabled.isNull()) bitmap = &Disabled;
  if (bitmap->isNull()) return;  // nothing to draw without the up bitmap
  const QColor face = palette().color(QPalette::Button);
  painter.fillRect(item, face);
  // Each axis is handled alone: an image 24 wide in an item 40 wide starts 8 pixels in, while a
  // larger one keeps the item's extent and is scaled down to it.
  QRect target = item;
  if (item.width() >= bitmap->width()) {
    target.setLeft(item.left() + (item.width() - bitmap->width()) / 2);
    target.setWidth(bitmap->width());
  }
  if (item.height() >= bitmap->height()) {
    target.setTop(item.top() + (item.height() - bitmap->height()) / 2);
    target.setHeight(bitmap->height());
  }
  if (selected) target.translate(1, 1);
  painter.drawImage(target, *bitmap);
  if (selected) Frame(painter, item, 2, Qt::black, Qt::white);
  else Frame(painter, item, 2, Qt::white, Qt::black);
  // This covers only the outermost pixel of the two-pixel frame, leaving its inner ring to show
  // raised or sunken.
  Frame(painter, item, 1, face, Qt::black);
}

void CBmpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawItem(painter, rect(), isDown(), hasFocus(), !isEnabled());
}

bool CBmpButton::event(QEvent* event) {
  if (event->type() == NeedTipTextEvent::Type()) {
    static_cast<NeedTipTextEvent*>(event)->text = TipText;
    event->accept();
    return true;
  }
  return QPushButton::event(event);
}

}  // namespace dialogs
