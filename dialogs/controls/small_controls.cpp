/*
 * Paints and measures small dialog controls and limits typed text by its GBK byte count. An
 * owner-drawn combo sends both its closed field and its popup rows through DrawRow, the popup by
 * way of a delegate. The page preview scales a device context to tenths of a millimetre, draws
 * each sheet and lets DrawPageLayout add the frames. Drawing moves between QRect, whose right and
 * bottom edges are inclusive, and the platform's Rect, whose edges are exclusive, hence the added
 * ones. FocusReturnButton depends on the order of flag, click and focus during a mouse release.
 */
#include "dialogs/controls/small_controls.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <algorithm>

#include "dialogs/controls/control_messages.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/pic.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"
#include "textcore/units.h"

namespace dialogs {

using platform::ColorRef;
using platform::Rect;

namespace {

// The alpha part is dropped, as a ColorRef built this way carries only red, green and blue.
ColorRef FromQColor(const QColor& c) { return platform::RGB(c.red(), c.green(), c.blue()); }

platform::DeviceCaps CapsOf(QPainter& painter) {
  return painter.device() ? platform::QtDeviceContext::CapsOf(*painter.device(), false) : platform::DeviceCaps{};
}

// The popup's rows of an owner-drawn combo, drawn and measured by it.
class OwnerDrawnDelegate : public QAbstractItemDelegate {
 public:
  // The combo is also the delegate's parent, so the delegate is destroyed with it and the plain
  // pointer does not outlive its target.
  explicit OwnerDrawnDelegate(OwnerDrawnCombo* combo) : QAbstractItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    combo_->DrawRow(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return combo_->MeasureRow(index.row());
  }

 private:
  OwnerDrawnCombo* combo_;
};

// The background of an owner-drawn row and its text colour.
void FillRowBackground(QPainter& painter, const QWidget& w, const QRect& item, bool selected) {
  const QPalette& pal = w.palette();
  painter.fillRect(item, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  // The pen stays set for the caption the caller draws next, which is why the DrawRow methods save
  // and restore the painter around this call.
  painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
}

}  // namespace

namespace {

// Counts bytes, not characters: "中a" is 3.
int GbkLength(const QString& text) { return static_cast<int>(platform::ToGbk(text).size()); }

// Drops the last character of the text, both halves of a surrogate pair.
void ChopCharacter(QString& text) {
  const qsizetype n = text.size();
  // A QString holds UTF-16, so a character outside the basic plane takes two units; removing one
  // would leave half a character behind.
  text.chop(n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate() ? 2 : 1);
}

}  // namespace

// Input that is too long is shortened rather than refused, so the state is Acceptable in every
// case. Cutting starts just before the cursor, where new text has been typed or pasted. With a
// limit of 4, typing "a" between "中" and "文" makes 5 bytes; the "a" goes and both old characters
// stay. Text after the cursor is cut only when nothing before it is left.
QValidator::State GbkByteLimit::validate(QString& input, int& pos) const {
  if (GbkLength(input) <= limit_) return Acceptable;
  // Keeps the split within the text, since left() with a negative count would return all of it.
  pos = std::clamp(pos, 0, static_cast<int>(input.size()));
  QString before = input.left(pos);
  QString after = input.mid(pos);
  while (!before.isEmpty() && GbkLength(before + after) > limit_) ChopCharacter(before);
  while (!after.isEmpty() && GbkLength(before + after) > limit_) ChopCharacter(after);
  input = before + after;
  pos = static_cast<int>(before.size());
  return Acceptable;
}

// The edit is made the validator's parent because setValidator does not take ownership.
void LimitGbkBytes(QLineEdit* edit, int limit) { edit->setValidator(new GbkByteLimit(limit, edit)); }

// ---------------------------------------------------------------------------
// TipButton

bool TipButton::event(QEvent* event) {
  if (event->type() == NeedTipTextEvent::Type()) {
    // The type test above is what makes this cast valid. The answer travels back in the event
    // itself, so the sender reads it after the call returns.
    static_cast<NeedTipTextEvent*>(event)->text = TipText;
    event->accept();
    return true;
  }
  return QPushButton::event(event);
}

// ---------------------------------------------------------------------------
// FocusReturnButton

FocusReturnButton::FocusReturnButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // The window that loses the focus to the button is the one to return to.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Recorded only as the button gains the focus; other focus changes in the program leave the
    // stored window alone. `old` is null when no widget had the focus.
    if (now == this && old != this) previous_ = old;
  });
}

// Null when there is no parent or the parent does not implement the interface, so callers test the
// result.
KillFocusCheckOwner* FocusReturnButton::Owner() const { return dynamic_cast<KillFocusCheckOwner*>(parentWidget()); }

void FocusReturnButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    if (KillFocusCheckOwner* owner = Owner()) owner->KillFocusCheck = 0;
  QPushButton::mousePressEvent(event);
}

void FocusReturnButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QPushButton::mouseReleaseEvent(event);
    return;
  }
  KillFocusCheckOwner* owner = Owner();
  // Set back to 1 before the base class delivers the click, so that a click handler can still
  // change it. Only if it is 1 afterwards does the focus go back to the earlier window.
  if (owner) owner->KillFocusCheck = 1;
  // The click handler may destroy this button, for instance by closing its dialog. The guarded
  // pointer then turns null and no member is touched.
  QPointer<FocusReturnButton> self(this);
  QPushButton::mouseReleaseEvent(event);  // delivers the click
  if (!self) return;
  // Looked up again because the handler may have changed the button's parent.
  owner = Owner();
  if (owner && owner->KillFocusCheck == 1 && previous_) previous_->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Page layout

void DrawPageLayout(platform::DeviceContext& dc, const document::PageFormat& f, int left, int top, int pageIndex) {
  const bool fullWidth = textcore::IsFoldedFullWidth(f.m_folding != 0, f.m_foldMode, f.m_paperWidth, f.m_paperHeight);
  // A folded sheet is normally drawn as two pages side by side: 4200 wide gives two of 2100. In
  // the full-width case it stays one page whose text area is split into two columns further down.
  const int halves = f.m_folding && !fullWidth ? 2 : 1;
  const int pageWidth = halves == 2 ? f.m_paperWidth / 2 : f.m_paperWidth;
  const int b = f.m_bindingWidth;
  int x = left;
  for (int i = 0; i < halves; ++i) {
    const Rect page{x, top, x + pageWidth, top + f.m_paperHeight};
    // Counts the pages across sheets and mirrors the even ones, starting at 0. Unfolded, sheet 0
    // is mirrored and sheet 1 is not; folded, the left half of each sheet is mirrored.
    const bool mirrored = f.m_mirrorMargins && (pageIndex * halves + i) % 2 == 0;
    if (b > 0) {
      // The dotted pen is for the binding line alone; the old one is selected again below, so the
      // frames keep the caller's pen.
      const platform::PenSpec old = dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0, 0});
      if (f.m_bindingAtTop) {
        dc.MoveTo(page.left, page.top + b);
        dc.LineTo(page.right, page.top + b);
      } else {
        const int at = mirrored ? page.right - b : page.left + b;
        dc.MoveTo(at, page.top);
        dc.LineTo(at, page.bottom);
      }
      dc.SelectPen(old);
    }
    // A mirrored page swaps its left and right margins, matching the binding line, which moves to
    // the right edge.
    Rect area{page.left + (mirrored ? f.m_rightMargin : f.m_leftMargin), page.top + f.m_topMargin,
              page.right - (mirrored ? f.m_leftMargin : f.m_rightMargin), page.bottom - f.m_bottomMargin};
    // The binding comes on top of the margin: with a left margin of 300 and a binding of 100 the
    // area begins 400 from the page's edge.
    if (b > 0) {
      if (f.m_bindingAtTop) area.top += b;
      else if (mirrored) area.right -= b;
      else area.left += b;
    }
    if (fullWidth) {
      // An area 1700 wide with a gap of 100 gives two columns of 800. An odd remainder is left
      // over at the right.
      const int column = (area.Width() - f.m_foldGap) / 2;
      dc.Rectangle(Rect{area.left, area.top, area.left + column, area.bottom});
      const int second = area.left + column + f.m_foldGap;
      dc.Rectangle(Rect{second, area.top, second + column, area.bottom});
    } else {
      dc.Rectangle(area);
    }
    if (f.m_headerHeight > 0) {
      // The header hangs down from its distance below the page top, and a binding at the top
      // pushes it further down. The footer below is measured upwards, its distance running from
      // the page bottom to the footer's lower edge.
      const int y = page.top + f.m_headerDistance + (f.m_bindingAtTop ? b : 0);
      dc.Rectangle(Rect{area.left, y, area.right, y + f.m_headerHeight});
    }
    if (f.m_footerHeight > 0) {
      const int y = page.bottom - f.m_footerDistance;
      dc.Rectangle(Rect{area.left, y - f.m_footerHeight, area.right, y});
    }
    x = page.right;
  }
}

void PageLayoutPreview::PaintPreview(platform::DeviceContext& dc, int width, int height) {
  // The matching RestoreDC at the end undoes the clipping, mapping, zoom, pens and brushes set in
  // between.
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(Rect{0, 0, width, height});
  // Filled before the mapping changes, while a unit is still a pixel.
  dc.FillSolidRect(Rect{0, 0, width, height}, FromQColor(palette().color(QPalette::Button)));
  textcore::SetTenthMmMapping(dc);
  const int pages = Format.m_mirrorMargins == 1 ? 2 : 1;
  constexpr int s = 5;  // shadow, pixels
  // Leaves three shadow widths, 15 pixels, free in height and for each sheet in width. The result
  // is in tenths of a millimetre, so it compares directly with the paper size.
  const platform::Size room = dc.DPtoLP(platform::Size{width - pages * 3 * s, height - 3 * s});
  // Keeps a format without a size from dividing by zero below.
  const int paperWidth = std::max(1, Format.m_paperWidth);
  const int paperHeight = std::max(1, Format.m_paperHeight);
  // The zoom is in thousandths: room for 1000 units and one sheet of 2100 give 476. The product is
  // formed in 64 bits so it cannot overflow an int. The smaller of the two zooms is used, so the
  // sheets fit both ways.
  const long long zx = static_cast<long long>(room.cx) * 1000 / (static_cast<long long>(paperWidth) * pages);
  const long long zy = static_cast<long long>(room.cy) * 1000 / paperHeight;
  const int zoom = static_cast<int>(std::max<long long>(1, std::min(zx, zy)));
  textcore::ZoomDeviceContext(dc, zoom, zoom);
  // Converted after the zoom, because a pixel now covers a different number of units. This keeps
  // the shadow about 5 pixels wide at any zoom.
  const platform::Size client = dc.DPtoLP(platform::Size{width - 3 * s, height - 3 * s});
  const platform::Size shadow = dc.DPtoLP(platform::Size{s, s});
  const int gap = 3 * shadow.cx;
  const int total = pages * Format.m_paperWidth + (pages - 1) * gap;
  int x = (client.cx - total) / 2 + shadow.cx;
  const int y = (client.cy - Format.m_paperHeight) / 2 + shadow.cy;
  for (int i = 0; i < pages; ++i) {
    const Rect paper{x, y, x + Format.m_paperWidth, y + Format.m_paperHeight};
    // Pen and brush are selected anew for each sheet, since the previous round ended with a null
    // brush and this sheet needs a white fill.
    dc.SelectPen(platform::PenSpec{});
    dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, 0xFFFFFF});
    dc.Rectangle(paper);
    // The shadow is two strips, right and below, both moved by its own size so that the paper's
    // top right and bottom left corners stay free of it.
    dc.FillSolidRect(Rect{paper.right, paper.top + shadow.cy, paper.right + shadow.cx, paper.bottom + shadow.cy}, 0);
    dc.FillSolidRect(Rect{paper.left + shadow.cx, paper.bottom, paper.right + shadow.cx, paper.bottom + shadow.cy}, 0);
    // Without a fill the layout frames are outlines only; a filled one would cover what was drawn
    // before it.
    dc.SelectBrush(platform::BrushSpec{platform::BS_NULL});
    DrawPageLayout(dc, Format, paper.left, paper.top, i);
    x = paper.right + gap;
  }
  dc.RestoreDC(saved);
}

void PageLayoutPreview::paintEvent(QPaintEvent* event) {
  // Until a format is set, the control behaves as an ordinary label.
  if (!HasFormat) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  platform::QtDeviceContext dc(painter, CapsOf(painter));
  PaintPreview(dc, width(), height());
}

// ---------------------------------------------------------------------------
// ImageThumbnail

void ImageThumbnail::Select() {
  // Selecting again what is already selected costs no repaint.
  if (selected_ == 1) return;
  selected_ = 1;
  update();
}

void ImageThumbnail::Deselect() {
  if (selected_ == 0) return;
  selected_ = 0;
  update();
}

void ImageThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  painter.fillRect(r, palette().color(selected_ ? QPalette::Highlight : QPalette::Button));
  painter.setPen(Qt::black);
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  // Black at the top and left with white at the bottom and right makes the frame look sunken.
  // White is drawn last and takes the two corners the lines share.
  painter.setPen(Qt::white);
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
  if (Path.empty()) return;
  const QRect inner = r.adjusted(4, 4, -4, -4);
  // With a width or height of 8 pixels or less nothing remains inside the 4-pixel border.
  if (inner.isEmpty()) return;
  pageview::CPic picture;
  // The picture is read from its file at each paint and not kept. If loading fails, the background
  // and frame drawn so far remain.
  if (!picture.LoadFromFile(Path)) return;
  platform::QtDeviceContext dc(painter, CapsOf(painter));
  pageview::PictureDrawParams params(dc, inner.left(), inner.top());
  params.width = inner.width();
  params.height = inner.height();
  params.placement = pageview::kPlaceFitCentred;
  picture.Render(params);
}

// ---------------------------------------------------------------------------
// FrameStatic

void FrameStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  const QColor grey(92, 92, 92);
  // The longer side gives the direction, and a square counts as horizontal. A grey line with a
  // white one beside it looks engraved.
  if (width() < height()) {
    const int x = width() / 2;
    painter.setPen(grey);
    painter.drawLine(x, 0, x, height() - 1);
    painter.setPen(Qt::white);
    painter.drawLine(x + 1, 0, x + 1, height() - 1);
  } else {
    const int y = height() / 2;
    painter.setPen(grey);
    painter.drawLine(0, y, width() - 1, y);
    painter.setPen(Qt::white);
    painter.drawLine(0, y + 1, width() - 1, y + 1);
  }
}

// ---------------------------------------------------------------------------
// Owner-drawn combos

OwnerDrawnCombo::OwnerDrawnCombo(QWidget* parent) : QComboBox(parent) { setItemDelegate(new OwnerDrawnDelegate(this)); }

void OwnerDrawnCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws just the frame and arrow; the row's own drawing fills the field.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // Drawn as not selected, so the closed field does not take the highlight colours. With no
  // current row the field stays empty.
  if (currentIndex() >= 0) DrawRow(painter, field, currentIndex(), false);
}

int LineStyleCombo::RowPenStyle(int row) {
  // Rows 1 and 2 share the solid style and differ only in their captions here. Any row outside 0
  // to 5 gets the last style.
  switch (row) {
    case 0: return platform::PS_NULL;
    case 1:
    case 2: return platform::PS_SOLID;
    case 3: return platform::PS_DASH;
    case 4: return platform::PS_DOT;
    case 5: return platform::PS_DASHDOT;
    default: return platform::PS_DASHDOTDOT;
  }
}

void LineStyleCombo::DrawRow(QPainter& painter, const QRect& item, int row, bool selected) {
  if (row < 0) return;
  painter.save();
  FillRowBackground(painter, *this, item, selected);
  const QFontMetrics metrics(font());
  // The point given is the text's baseline, so the ascent is added to put the top of the letters 2
  // pixels below the row's top. The caption starts at 60, clear of the sample line that ends at
  // 54.
  painter.drawText(QPoint(item.left() + 60, item.top() + 2 + metrics.ascent()), itemText(row));
  const int style = RowPenStyle(row);
  if (style != platform::PS_NULL) {
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                               Qt::DashDotDotLine};
    QPen pen(selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    pen.setWidth(1);
    // The table is indexed by the pen style, so its order must follow the PS_ constants. PS_NULL
    // has no entry and is kept out by the test above.
    pen.setStyle(kStyles[style]);
    painter.setPen(pen);
    const int y = item.top() + item.height() / 2 - 1;
    painter.drawLine(item.left(), y, item.left() + 54, y);
  }
  painter.restore();
}

QSize LineStyleCombo::MeasureRow(int) {
  const QFontMetrics metrics(font());
  const QString zhong = QString::fromUtf8("中");
  // Room for four full-width characters after the line sample. With characters 12 pixels wide the
  // row is 113 wide; the 4 extra in height leave 2 above and 2 below the text.
  return QSize(4 * metrics.horizontalAdvance(zhong) + 65, metrics.height() + 4);
}

void FillPatternCombo::DrawRow(QPainter& painter, const QRect& item, int row, bool selected) {
  if (row < 0) return;
  painter.save();
  FillRowBackground(painter, *this, item, selected);
  const QFontMetrics metrics(font());
  painter.drawText(QPoint(item.left() + 35, item.top() + 2 + metrics.ascent()), itemText(row));
  platform::BrushSpec brush;
  // A row without a pattern brush shows its caption only.
  if (pageview::CreateFillPatternBrush(row, brush, 0)) {
    platform::QtDeviceContext dc(painter, CapsOf(painter));
    // The sample is 30 pixels wide and ends 3 before the caption. bottom() is the last pixel
    // inside the row, so one is added to get the exclusive edge before the 2-pixel margin is taken
    // off.
    pageview::FillRectWithPattern(dc, Rect{item.left() + 2, item.top() + 2, item.left() + 32, item.bottom() + 1 - 2},
                                  brush, 0, FromQColor(palette().color(QPalette::HighlightedText)));
  }
  painter.restore();
}

QSize FillPatternCombo::MeasureRow(int) {
  const QFontMetrics metrics(font());
  const QString zhong = QString::fromUtf8("中");
  return QSize(4 * metrics.horizontalAdvance(zhong) + 35, metrics.height() + 4);
}

void LineEndCombo::FillWithLabels(DrawCallback callback, const std::vector<std::string>& labels, int itemHeight) {
  callback_ = std::move(callback);
  itemHeight_ = itemHeight;
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const std::string& label : labels) {
    const QString text = platform::FromGbk(label);
    addItem(text);
    // The widest label fixes the width of the caption column for all rows, measured in the font
    // the combo has now. Rows are added to those already there.
    widest = std::max(widest, metrics.horizontalAdvance(text));
  }
  labelWidth_ = widest;
}

void LineEndCombo::FillEmpty(DrawCallback callback, int rows, int itemHeight) {
  callback_ = std::move(callback);
  itemHeight_ = itemHeight;
  // Without a label column the callback gets nearly the full width of each row.
  labelWidth_ = 0;
  for (int i = 0; i < rows; ++i) addItem(QString());
}

QSize LineEndCombo::MeasureRow(int row) {
  if (row < 0) return {};
  // A height of 0 stands for the font's height; it is worked out at the first measuring and kept
  // from then on.
  if (itemHeight_ == 0) itemHeight_ = QFontMetrics(font()).height();
  return QSize(width(), itemHeight_ + 4);
}

void LineEndCombo::DrawRow(QPainter& painter, const QRect& item, int row, bool selected) {
  if (row < 0) return;
  painter.save();
  FillRowBackground(painter, *this, item, selected);
  QRect r = item.adjusted(2, 2, 0, 0);
  const QString text = itemText(row);
  if (labelWidth_ > 0 && !text.isEmpty()) {
    const QFontMetrics metrics(font());
    // Captions share one left edge. In a row from 0 to 199 with a column of 50 they start at 148,
    // and the drawing area, shortened below, ends exactly there.
    painter.drawText(QPoint(r.right() + 1 - labelWidth_ - 2, r.top() + metrics.ascent()), text);
  }
  r.setRight(r.right() - labelWidth_ - 2);
  if (callback_ && !r.isEmpty()) {
    platform::QtDeviceContext dc(painter, CapsOf(painter));
    const Rect area{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    // The callback may change the context freely: it is clipped to its area and its settings are
    // undone afterwards. Its colour follows the row's selection.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(area);
    callback_(dc, selected ? FromQColor(palette().color(QPalette::HighlightedText)) : 0, area, row, UserValue);
    dc.RestoreDC(saved);
  }
  painter.restore();
}

// ---------------------------------------------------------------------------
// Functions

bool EnterBorderFolder(const std::filesystem::path& programFolder) {
  const std::filesystem::path folder = programFolder / "BORDER";
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);  // a failure shows when entering it
  ec.clear();
  // This changes the working directory of the whole process, so relative paths resolve in the
  // folder from here on. On failure the directory stays as it was and the result is false.
  std::filesystem::current_path(folder, ec);
  return !ec;
}

int IsWindowTextEmpty(const QWidget& window) {
  QString text;
  // Each kind of control keeps its text elsewhere; whatever matches none of them is judged by its
  // window title. Blanks count as text.
  if (const auto* line = qobject_cast<const QLineEdit*>(&window)) text = line->text();
  else if (const auto* label = qobject_cast<const QLabel*>(&window)) text = label->text();
  else if (const auto* button = qobject_cast<const QAbstractButton*>(&window)) text = button->text();
  else if (const auto* combo = qobject_cast<const QComboBox*>(&window)) text = combo->currentText();
  else text = window.windowTitle();
  return text.isEmpty() ? 1 : 0;
}

int TitleFittingWidth(const QWidget& window) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int barHeight = metrics.height() + 10;
  // An estimate from the application font in bold. A title 200 wide with a font height of 16 gives
  // a bar of 26 and 250 + 104 = 354. Multiplying before dividing matters, as 5 / 4 alone would be
  // 1 in integers.
  return metrics.horizontalAdvance(window.windowTitle()) * 5 / 4 + 4 * barHeight;
}

// --- StepButtons ----------------------------------------------------------------------

StepButtons::StepButtons(QWidget* parent) : QSpinBox(parent) {
  // From the value 0 one step is possible either way, so both arrows start enabled.
  setRange(-1, 1);
  setValue(0);
  setFocusPolicy(Qt::NoFocus);
  // Comes after setRange, since QSpinBox derives its own hint from the texts of its range. Within
  // the constructor the call reaches this class's version, not a derived one.
  setFixedSize(sizeHint());
}

QSize StepButtons::sizeHint() const {
  // The narrowest width at which the style draws both arrows whole beside
  // an edit field of at least one pixel.
  const int height = QSpinBox::sizeHint().height();
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  // Widths are tried from small to large, so the first that fits is the narrowest: a height of 24
  // tries 12 to 95. Only the option's rectangle changes; the control itself is not resized.
  for (int width = height / 2; width < 4 * height; ++width) {
    option.rect = QRect(0, 0, width, height);
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
    const QRect down = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, this);
    const QRect edit = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    if (edit.width() >= 1 && option.rect.contains(up) && option.rect.contains(down) && !up.intersects(edit))
      return {width, height};
  }
  // For a style that fits at none of the tried widths, the normal spin box size is used.
  return QSpinBox::sizeHint();
}

}  // namespace dialogs
