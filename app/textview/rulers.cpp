/*
 * Draws the measuring scales along a page view and the small corner box that shows and changes
 * their unit. On each paint a bar asks the view where the current page lies, turns that into page
 * and text-area marks in tenths of a millimetre, and then draws the band, the ticks and the labels
 * from those marks. Both steps set the same zoomed mapping, so the marks must be computed before
 * the scale is drawn. The drawing colours are one static set shared by the bars. A click on the
 * corner stores the next unit in the view and the settings, then repaints the bars beside it.
 */
#include "app/textview/rulers.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"
#include "platform/metafile.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_font_faces.h"
#include "platform/qt/qt_text.h"
#include "textcore/units.h"

namespace app {

namespace {

constexpr int kLabelFontTenthPoints = 72;  // 7.2 points
// Also tenths of a point, so 8 points.
constexpr int kCornerFontTenthPoints = 80;
constexpr int kLongTickPixels = 5;

platform::ColorRef FromQColor(const QColor& c) { return platform::RGB(c.red(), c.green(), c.blue()); }

// The one set of tools the bars draw with. It is created on first use and holds no system colours
// until MakeTools has run.
RulerBar::Tools& ToolSet() {
  static RulerBar::Tools tools;
  return tools;
}
// Counts the living bars, so that the first one knows it has to fill the shared tools.
int& ToolUsers() {
  static int users = 0;
  return users;
}

// The system colours of the tools: window text, window and button shadow.
void MakeTools() {
  const QPalette palette = QApplication::palette();
  RulerBar::Tools& t = ToolSet();
  t.text = FromQColor(palette.color(QPalette::WindowText));
  // The pen copies t.text, so the text colour has to be set before it.
  t.pen = platform::PenSpec{platform::PS_SOLID, 0, t.text};
  t.window = platform::BrushSpec{};
  t.window.color = FromQColor(palette.color(QPalette::Base));
  t.shadow = platform::BrushSpec{};
  t.shadow.color = FromQColor(palette.color(QPalette::Dark));
}

// The rulers' faces are not installed here: each is asked for by the name
// of the family it is drawn in, so that its family is not searched for
// among all the installed ones whenever a ruler is first painted.
std::string DrawnFace(std::string_view face) {
  // The drawn family's name is used only if it survives the trip to GBK and back. A name with
  // characters GBK lacks would come back changed and match no family, so the requested face is
  // kept instead.
  const QString family = platform::DrawnFamily(platform::FromGbk(face));
  const std::string name = platform::ToGbk(family);
  return platform::FromGbk(name) == family ? name : std::string(face);
}

// A font of a size in tenths of a point for the context: its height is the
// pixels of that size converted to logical units along y.
platform::FontSpec PointFont(platform::DeviceContext& dc, int tenthPoints, std::string_view face) {
  platform::FontSpec font;
  // A point is 1/72 inch, so tenths of a point divide by 720: at 100 dots per inch, 72 tenths give
  // 72 * 100 / 720 = 10 pixels.
  const int pixels = platform::MulDiv(tenthPoints, dc.GetDeviceCaps().logPixelsY, 720);
  // Two points are converted and subtracted so that any offset of the origin cancels out. The
  // height is made negative whichever way the logical y axis runs.
  const platform::Point a = dc.DPtoLP(platform::Point{0, 0});
  const platform::Point b = dc.DPtoLP(platform::Point{0, pixels});
  font.height = -std::abs(b.y - a.y);
  font.faceName = DrawnFace(face);
  return font;
}

// Zero and negative numbers count as one digit; 298 gives 3.
int DecimalDigits(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

// Returns the distance between labels, in whole units, as 1, 2, 5 or 10 times a power of ten. The
// label length comes in tenths of a millimetre, and the step is always greater than twice that
// length, so neighbouring labels keep a gap. A label of 55 is 5.5 mm; doubled it is 11 mm, f
// becomes 12, then 1.2 with one power of ten, rounds up to 2, and the step is 20 mm.
int RulerLabelStep(double labelLength, int unit) {
  const double inUnit = textcore::ConvertUnits(labelLength * 2 / 10, textcore::kUnitMillimetre, unit);
  // Adding one after truncation keeps f at 1 or more even for an empty label, so the step cannot
  // be zero and the loop in PaintScale moves forward.
  double f = std::trunc(inUnit) + 1;
  int powers = 0;
  while (f >= 10) {
    f /= 10;
    ++powers;
  }
  int step = static_cast<int>(std::ceil(f));
  // Here step is between 1 and 10; 1 and 2 stay as they are, 3 and 4 become 5, and 6 to 9 become
  // 10.
  if (step >= 3 && step <= 5) step = 5;
  else if (step >= 6) step = 10;
  for (int i = 0; i < powers; ++i) step *= 10;
  return step;
}

// --- the ruler bar ----------------------------------------------------------------------

RulerBar::RulerBar(int kind, pageview::CMainView* view, QWidget* parent)
    : QWidget(parent), m_bandWidth(document::theAppSettings.pageFrameRuler - 8), m_kind(kind), view_(view) {
  // The tools must be ready before the first paint. When all bars have gone and a new one is made,
  // the count starts from zero again and the colours are read afresh.
  if (ToolUsers()++ == 0) MakeTools();
  setCursor(Qt::ArrowCursor);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // light grey
  setPalette(p);
}

// Only the count drops; the tools are static and hold their values until they are made again.
RulerBar::~RulerBar() { --ToolUsers(); }

const RulerBar::Tools& RulerBar::SharedTools() { return ToolSet(); }
int RulerBar::SharedToolUsers() { return ToolUsers(); }

// The scale in thousandths, 1000 being natural size. Zero or negative values fall back to 1000
// because SetMapping uses the result as a divisor.
int RulerBar::Zoom() const {
  if (!view_) return 1000;
  const int z = m_kind == 0 ? view_->m_nZoomX : view_->m_nZoomY;
  return z > 0 ? z : 1000;
}

// Values outside 1 to 4 fall back to 1, so the unit conversions in PaintScale get a unit within
// that range.
int RulerBar::Unit() const {
  const int unit = view_ ? view_->m_nRulerUnit : 1;
  return unit >= 1 && unit <= 4 ? unit : 1;
}

// Zooms only the axis the ruler runs along. At a zoom of 2000 the window extent is halved, so a
// tenth of a millimetre covers twice the pixels lengthwise, while sizes across the ruler stay the
// same at every zoom.
void RulerBar::SetMapping(platform::DeviceContext& dc) const {
  textcore::SetTenthMmMapping(dc);
  if (m_kind == 0) dc.ScaleWindowExt(1000, Zoom(), 1, 1);
  else dc.ScaleWindowExt(1, 1, 1000, Zoom());
}

// Finds the page's start and end along the ruler, in the ruler's logical units, and the text
// area's limits relative to the page. The page marks are zeroed first, so each early return leaves
// start equal to end and PaintScale draws nothing.
void RulerBar::UpdatePageMarks() {
  // This context serves only to convert coordinates; it takes the mapping PaintScale uses, so the
  // marks fit the later drawing.
  platform::RecordingDeviceContext dc(logicalDpiX() > 0 ? logicalDpiX() : 96);
  SetMapping(dc);
  m_pageStart = 0;
  m_pageEnd = 0;
  if (!view_ || !view_->GetDocument()) return;
  view_->BuildVisiblePages();
  const std::vector<pageview::VisiblePage>& pages = view_->VisiblePages();
  if (pages.empty()) return;
  const int current = view_->m_nRulerPage;
  const pageview::VisiblePage* found = nullptr;
  if (m_kind == 0) {
    found = &pages.front();
  } else {
    // An entry may hold two pages side by side. With two per entry, entry 1 has index 2 and
    // matches page 2 or 3. The early break relies on the entries being in ascending page order.
    const int per = view_->PagesPerEntry();
    for (const pageview::VisiblePage& v : pages) {
      const int index = v.page * per;
      if (index > current) break;
      if (index == current || (per == 2 && index + 1 == current)) {
        found = &v;
        break;
      }
    }
  }
  if (!found) return;
  // The entry's corner in the ruler's client coordinates.
  const QPoint corner = mapFromGlobal(view_->mapToGlobal(QPoint(found->client.left, found->client.top)));
  const document::CEFADDoc& doc = *view_->GetDocument();
  const platform::Size page = doc.GetShownPageSize();
  const platform::Rect text = doc.GetTextAreaRect(current);
  if (m_kind == 0) {
    // The visible part may begin inside the page, so its offset is taken off. If the corner lies
    // at 100 and the visible part starts 500 into the page, the page starts at -400, before the
    // ruler's edge.
    m_pageStart = dc.DPtoLP(platform::Point{corner.x(), 0}).x - found->logicalVisible.left;
    m_pageEnd = m_pageStart + page.cx;
    m_textStart = text.left;
    m_textEnd = text.right;
  } else {
    m_pageStart = dc.DPtoLP(platform::Point{0, corner.y()}).y - found->logicalVisible.top;
    m_pageEnd = m_pageStart + page.cy;
    m_textStart = text.top;
    m_textEnd = text.bottom;
  }
}

// Draws the band and scale from the marks UpdatePageMarks left. Every way out after SaveDC
// restores the context, so the mapping, font and tools selected here do not leak to the caller.
void RulerBar::PaintScale(platform::DeviceContext& dc, const platform::Rect& clipBox) {
  const int saved = dc.SaveDC();
  SetMapping(dc);
  const bool horizontal = m_kind == 0;
  if (m_pageStart >= m_pageEnd) {
    dc.RestoreDC(saved);
    return;
  }
  // 1. Conversions.
  const platform::Size thousand = dc.DPtoLP(platform::Size{1000, 1000});
  auto along = [horizontal](platform::Point p) { return horizontal ? p.x : p.y; };
  auto point = [horizontal](int a, int across) {
    return horizontal ? platform::Point{a, across} : platform::Point{across, a};
  };
  // The band's ends come from page units but its depth is given in pixels, so the rectangle is put
  // together in pixels and converted back as a whole.
  const int deviceStart = along(dc.LPtoDP(point(m_pageStart, 0)));
  const int deviceEnd = along(dc.LPtoDP(point(m_pageEnd, 0)));
  const platform::Rect clip = dc.DPtoLP(clipBox).Normalized();
  // 2. The band.
  const platform::Rect bandDevice =
      horizontal ? platform::Rect{deviceStart, m_bandOffset, deviceEnd, m_bandOffset + m_bandWidth}
                 : platform::Rect{m_bandOffset, deviceStart, m_bandOffset + m_bandWidth, deviceEnd};
  const platform::Rect band = dc.DPtoLP(bandDevice).Normalized().Intersected(clip);
  if (band.IsEmpty()) {
    dc.RestoreDC(saved);
    return;
  }
  // 3. A white text-area zone on a grey page band.
  const Tools& tools = ToolSet();
  dc.SetTextColor(tools.text);
  dc.SetBkMode(platform::TRANSPARENT);
  dc.SelectBrush(tools.shadow);
  dc.PatBlt(band, platform::PATCOPY);
  platform::Rect zone = band;
  if (horizontal) {
    // The text limits are relative to the page, hence the added page start. The zone is painted
    // over the grey and cut to the band, so it never spills outside it.
    zone.left = m_pageStart + m_textStart;
    zone.right = m_pageStart + m_textEnd;
  } else {
    zone.top = m_pageStart + m_textStart;
    zone.bottom = m_pageStart + m_textEnd;
  }
  zone = zone.Normalized().Intersected(band);
  if (!zone.IsEmpty()) {
    dc.SelectBrush(tools.window);
    dc.PatBlt(zone, platform::PATCOPY);
  }
  // 4. The label font.
  platform::FontSpec font = PointFont(dc, kLabelFontTenthPoints, "Roman");
  // Escapement counts tenths of a degree counterclockwise; 2700 makes the vertical ruler's labels
  // run downwards.
  font.escapement = horizontal ? 0 : 2700;
  dc.SelectFont(font);
  // 5. The size of the longest label.
  const int unit = Unit();
  const double pageMm = (m_pageEnd - m_pageStart) / 10.0;
  const int longest = static_cast<int>(textcore::ConvertUnits(pageMm, textcore::kUnitMillimetre, unit) + 1);
  // The extent of a text along and across the ruler, logical units; the
  // vertical ruler's turned text is measured on the other axis.
  auto measure = [&](const std::string& text) {
    // For turned text, each extent goes through pixels to the other axis, since the two axes
    // differ in scale once zoomed. If 1000 pixels are 2000 units in x and 1000 in y, a text 40
    // long in x takes 40 * 1000 / 2000 = 20 along y.
    platform::Size s = dc.GetTextExtent(text);
    if (!horizontal && thousand.cx != 0 && thousand.cy != 0) {
      s = platform::Size{platform::MulDiv(s.cy, thousand.cx, thousand.cy),
                         platform::MulDiv(s.cx, thousand.cy, thousand.cx)};
    }
    return s;  // cx across for the vertical ruler, along for the horizontal one
  };
  // A row of nines stands for the longest label: a page of 2970 is 297 mm, longest is 298, and
  // "999" is measured. The label font must already be selected.
  const platform::Size label = measure(std::string(static_cast<std::size_t>(DecimalDigits(longest)), '9'));
  const int labelAlong = horizontal ? label.cx : label.cy;
  const int labelAcross = horizontal ? label.cy : label.cx;
  // 6. The step.
  const int step = RulerLabelStep(labelAlong, unit);
  // Kept as a fraction, because a step in points, for instance, is no whole number of tenths of a
  // millimetre, and rounding it would add up along the page.
  const double stepLogical = textcore::ConvertUnits(step, unit, textcore::kUnitMillimetre) * 10;
  // 7. Positions across the ruler, in pixels, then logical units.
  const int thickness = horizontal ? height() : width();
  const platform::Size acrossDevice =
      dc.LPtoDP(horizontal ? platform::Size{0, labelAcross} : platform::Size{labelAcross, 0});
  const int labelDevice = horizontal ? acrossDevice.cy : acrossDevice.cx;
  auto acrossLogical = [&](int pixels) {
    const platform::Point p = dc.DPtoLP(horizontal ? platform::Point{0, pixels} : platform::Point{pixels, 0});
    return horizontal ? p.y : p.x;
  };
  int labelPos = acrossLogical((thickness - labelDevice) / 2);
  // Text turned to run downwards has its top edge on the right, so its anchor is the right side of
  // the centred label, not the left.
  if (!horizontal) labelPos = acrossLogical((thickness - labelDevice) / 2 + labelDevice);
  // The short tick is half as deep as a label and centred too: with a thickness of 20 and a label
  // of 10 pixels it runs from 7 to 12.
  const int shortFrom = acrossLogical((thickness - labelDevice / 2) / 2);
  const int shortTo = acrossLogical((thickness - labelDevice / 2) / 2 + labelDevice / 2);
  // The long tick starts one pixel before the band and runs five pixels away from it.
  const int longFrom = acrossLogical(m_bandOffset - 1);
  const int longTo = acrossLogical(m_bandOffset - 1 - kLongTickPixels);
  // Snaps a logical position along the ruler to a device pixel.
  auto snap = [&](double logical) {
    // Going to pixels and back puts ticks and labels on whole device positions; only the drawn
    // position is rounded, never the running k.
    const int rounded = static_cast<int>(std::lround(logical));
    return along(dc.DPtoLP(dc.LPtoDP(point(rounded, 0))));
  };
  const int clipFrom = horizontal ? clip.left : clip.top;
  const int clipTo = horizontal ? clip.right : clip.bottom;
  auto inside = [&](int a) { return a >= clipFrom && a < clipTo; };
  auto tick = [&](int a, int from, int to) {
    const platform::Point p = point(a, from);
    const platform::Point q = point(a, to);
    dc.MoveTo(p.x, p.y);
    dc.LineTo(q.x, q.y);
  };
  // 8. The scale.
  dc.SelectPen(tools.pen);
  // k is the distance from the page start in logical units and value the number to print. k
  // advances between the half-step tick and the label, so the page start has no "0". With a step
  // of 20 mm the first short tick is at 100 and the label "20" at 200.
  double k = 0;
  int value = step;
  while (m_pageStart + k < m_pageEnd) {
    const int half = snap(m_pageStart + k + stepLogical / 2);
    if (inside(half)) tick(half, shortFrom, shortTo);
    k += stepLogical;
    // Room for any 32-bit int with its sign and terminator, which takes 12 characters at most.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const platform::Size size = measure(text);
    const int length = horizontal ? size.cx : size.cy;
    // Half the length is taken off so that the label is centred on its long tick.
    const int start = snap(m_pageStart + k - length / 2.0);
    if (inside(start) || inside(start + length)) {
      const platform::Point at = point(start, labelPos);
      dc.TextOut(at.x, at.y, text);
      tick(snap(m_pageStart + k), longFrom, longTo);
    }
    value += step;
  }
  dc.RestoreDC(saved);
}

void RulerBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  const QRect r = event->rect();
  // The marks are computed anew for each paint, so a moved or zoomed page needs only an update()
  // of the ruler.
  UpdatePageMarks();
  // QRect's right and bottom are the last pixels inside, while the clip box ends one past them.
  PaintScale(dc, platform::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
}

// The tools copy palette colours, so they must be made again when the palette changes; otherwise
// the bars would go on drawing in the old ones.
void RulerBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    MakeTools();
    update();
  }
}

// --- the ruler corner ----------------------------------------------------------------------

RulerCorner::RulerCorner(pageview::CMainView* view, QWidget* parent) : QWidget(parent), view_(view) {
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(p);
}

// Steps to the next unit; after kUnitPoint, or from a value out of range, it starts again at
// kUnitMillimetre. The view's copy drives the drawing and the settings' copy is kept in step with
// it.
void RulerCorner::OnLButtonUp() {
  if (!view_) return;
  int unit = view_->m_nRulerUnit + 1;
  if (unit > textcore::kUnitPoint || unit < textcore::kUnitMillimetre) unit = textcore::kUnitMillimetre;
  view_->m_nRulerUnit = unit;
  document::theAppSettings.pageWindowSetting4816 = unit;
  // The bars are found as direct children of the corner's own parent, so bars placed under another
  // widget would not be repainted here.
  if (QWidget* frame = parentWidget())
    for (RulerBar* ruler : frame->findChildren<RulerBar*>(Qt::FindDirectChildrenOnly)) ruler->update();
  update();
}

// The text is in GBK; event() converts it for Qt.
std::string RulerCorner::NeedTipText() const {
  const int unit = view_ ? view_->m_nRulerUnit : 1;
  return platform::G("标尺单位:") + std::string(textcore::UnitName(unit, 1)) + platform::G("(单击改变)");
}

void RulerCorner::Paint(platform::DeviceContext& dc) {
  const int w = width();
  const int h = height();
  // The font is selected before the name is measured, or the centring below would use another
  // font's extent.
  dc.SelectFont(PointFont(dc, kCornerFontTenthPoints, "MS Sans Serif"));
  dc.SetBkMode(platform::TRANSPARENT);
  // A sunken frame: black at the top and left, white at the bottom and right.
  dc.FillSolidRect(platform::Rect{0, 0, w - 1, 1}, platform::RGB(0, 0, 0));
  dc.FillSolidRect(platform::Rect{0, 0, 1, h - 1}, platform::RGB(0, 0, 0));
  // Drawn after the black edges and over the full height, so the white owns the corner pixels.
  dc.FillSolidRect(platform::Rect{w - 1, 0, w, h}, platform::RGB(255, 255, 255));
  dc.FillSolidRect(platform::Rect{0, h - 1, w, h}, platform::RGB(255, 255, 255));
  const std::string name(textcore::UnitName(view_ ? view_->m_nRulerUnit : 1, 0));
  const platform::Size size = dc.GetTextExtent(name);
  dc.SetTextColor(platform::RGB(0, 0, 0));
  dc.TextOut((w - size.cx) / 2, (h - size.cy) / 2, name);
}

void RulerCorner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  Paint(dc);
}

void RulerCorner::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button changes the unit, and it does so on release.
  if (event->button() == Qt::LeftButton) OnLButtonUp();
  QWidget::mouseReleaseEvent(event);
}

bool RulerCorner::event(QEvent* event) {
  // The tip is built at the moment it is shown, so it names the current unit without being reset
  // after each click.
  if (event->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), platform::FromGbk(NeedTipText()), this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace app
