/*
 * Paints the previews of the print-control dialogs from the members their owners have written.
 * Each paint event reads those members afresh, so a changed member shows only after a repaint, and
 * a value that means nothing is chosen leaves a plain label or a blank ground. Text samples go to
 * the line renderer, while gradient frames, gradients, pictures and borders go to the page-object
 * drawing code. Where a context is switched to 0.1 mm, pixel work comes first and the pixel
 * rectangle is converted afterwards.
 */
#include "dialogs/codes/code_previews.h"
#include "dialogs/controls/color_combo.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "pageobjects/border_draw.h"
#include "pageobjects/border_file.h"
#include "pageobjects/ctpic.h"
#include "pageobjects/pic.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"
#include "textcore/char_attributes.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

// Red sits in the low byte and blue in the third: red 255, green 128, blue 0 becomes 0x0080FF.
ColorRef ToColorRef(const QColor& c) { return static_cast<ColorRef>(c.red() | c.green() << 8 | c.blue() << 16); }

// The 48 x 48 table pictures of the decoration dialog, drawn at (x, y).
void DrawTablePicture(QPainter& p, int id, int x, int y) {
  p.save();
  p.translate(x, y);
  p.fillRect(0, 0, 48, 48, Qt::white);
  const QPen thin(Qt::black, 1);
  const QPen thick(Qt::black, 3);
  const int rows[] = {6, 18, 30, 42};
  const int columns[] = {6, 22, 42};
  switch (id) {
    case kBitmapClosedTable:
      // A thick outer frame, thin inner lines.
      p.setPen(thin);
      for (int r = 1; r < 3; ++r) p.drawLine(6, rows[r], 42, rows[r]);
      p.drawLine(columns[1], 6, columns[1], 42);
      // Drawn last so that the thick frame covers the ends of the thin lines.
      p.setPen(thick);
      p.drawRect(6, 6, 36, 36);
      break;
    case kBitmapOpenTable:
      // Thick top and bottom rules, no side lines.
      p.setPen(thin);
      for (int r = 1; r < 3; ++r) p.drawLine(4, rows[r], 44, rows[r]);
      p.drawLine(columns[1], 6, columns[1], 42);
      p.setPen(thick);
      p.drawLine(4, rows[0], 44, rows[0]);
      p.drawLine(4, rows[3], 44, rows[3]);
      break;
    default: {
      // Two page parts with the table cut between them.
      p.setPen(thin);
      p.drawRect(4, 2, 40, 20);
      p.drawRect(4, 26, 40, 20);
      p.drawLine(4, 12, 44, 12);
      p.drawLine(4, 36, 44, 36);
      p.drawLine(24, 2, 24, 22);
      p.drawLine(24, 26, 24, 46);
      // Both table-break pictures share this branch; the red rules are all that sets them apart.
      if (id == kBitmapTableBreak) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(4, 21, 44, 21);
        p.drawLine(4, 27, 44, 27);
      }
      break;
    }
  }
  p.restore();
}

// The context set to 0.1 mm with the control's client rectangle converted.
platform::Rect TenthMmClient(platform::DeviceContext& dc, int width, int height) {
  // The mapping stays changed after the return, so whatever the caller draws next on this context
  // is measured in 0.1 mm, not pixels.
  textcore::SetTenthMmMapping(dc);
  return dc.DPtoLP(platform::Rect{0, 0, width, height}).Normalized();
}

}  // namespace

// ---------------------------------------------------------------------------
// CodeSamplePreview

CodeSamplePreview::CodeSamplePreview(QWidget* parent)
    : QLabel(parent), background(ToColorRef(palette().color(QPalette::Button))) {}

void CodeSamplePreview::PaintPreview(platform::DeviceContext& dc, int width, int height) {
  // Clipping and filling use pixels and so must come before TenthMmClient changes the mapping. In
  // picture mode, or without a first line, only the background is painted.
  dc.IntersectClipRect(platform::Rect{0, 0, width, height});
  dc.FillSolidRect(platform::Rect{0, 0, width, height}, background);
  if (bitmapId != -1 || lines[0].empty()) return;
  const platform::Rect client = TenthMmClient(dc, width, height);
  const int clientWidth = client.Width();
  const int clientHeight = client.Height();
  textcore::LineRenderer renderer(dc, dc);
  textcore::CarriedAttrState state;
  textcore::CharAttributes attrs;
  attrs.m_height = 96;
  attrs.m_width = 96;
  attrs.m_justify = 0;
  state = attrs.Carried();
  textcore::LineDescriptor d;
  d.m_textWidth = textcore::TenthMmToDots(clientWidth);
  d.m_lineWidth = d.m_textWidth;
  d.m_attrState = &state;
  // Lives outside load so that the text still exists while the line is painted, even if the
  // descriptor merely refers to it.
  std::string stored;
  const auto load = [&](const std::string& line) {
    stored = "\n" + line;
    d.m_text = stored;
    renderer.SetLine(d, 1);
  };
  if (lines[1].empty()) {
    load(lines[0]);
    const int lineHeight = textcore::DotsToTenthMm(renderer.LineHeight());
    renderer.Paint(client.left, clientWidth, client.top + (clientHeight - lineHeight) / 2, client.left,
                   textcore::kPaintOrdinary, nullptr);
    return;
  }
  // The first line starts a sixth of the way down. The position is kept in dots, the unit of the
  // renderer's line height, and converted only for painting.
  int y = textcore::TenthMmToDots(clientHeight / 6);
  for (const std::string& line : lines) {
    load(line);
    renderer.Paint(client.left, clientWidth, client.top + textcore::DotsToTenthMm(y), client.left,
                   textcore::kPaintOrdinary, nullptr);
    // Both lines share one attribute state through the descriptor. This call and the advance below
    // concern the line just painted, so they must run before the next load replaces it.
    renderer.CarryAttrState();
    textcore::AdvanceLinePosition(y, renderer.LineHeight(), renderer.LineSpacing());
  }
}

void CodeSamplePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (bitmapId != -1) {
    painter.fillRect(rect(), ToQColor(background));
    // Centres the 48-pixel picture: in a control of 260 by 70 it lands at (106, 11).
    DrawTablePicture(painter, bitmapId, (width() - 48) / 2, (height() - 48) / 2);
    return;
  }
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  PaintPreview(dc, width(), height());
}

// ---------------------------------------------------------------------------
// The other previews

void GradientBorderPreview::paintEvent(QPaintEvent* event) {
  // A gradient needs at least two colours; with fewer, the label paints itself as usual.
  if (stopCount < 2) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  // The band in 0.01 mm, converted to pixels.
  const platform::Size band = dc.HIMETRICtoDP(platform::Size{bandWidth * 100, bandWidth * 100});
  pageview::CCtPic picture;
  const platform::Rect r{0, 0, width(), height()};
  // The span is capped at the eight stops the array holds, even when stopCount is larger. A
  // bandWidth of 5 mm has reached the conversion above as 500.
  picture.DrawFrame(dc, r, nullptr, band, frameCode, false,
                    std::span<const ColorRef>(stops.data(), static_cast<std::size_t>(std::min(stopCount, 8))));
}

void GradientPreview::paintEvent(QPaintEvent* event) {
  if (stopCount < 2) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  pageview::CCtPic picture;
  picture.FillRect(dc, platform::Rect{0, 0, width(), height()}, nullptr, kind,
                   std::span<const ColorRef>(stops.data(), static_cast<std::size_t>(std::min(stopCount, 8))));
}

void RectFillPreview::paintEvent(QPaintEvent* event) {
  if (outline == -1) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(outline == 0 ? QPen(Qt::NoPen) : QPen(Qt::black));
  painter.setBrush(fillColor == 0x7FFFFFFF ? QBrush(Qt::NoBrush) : QBrush(ToQColor(fillColor)));
  // A one-pixel frame is drawn one pixel beyond the rectangle's width and height. Cutting both by
  // one puts it on column 99 and row 49 of a 100 by 50 control, where it is still visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ImagePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.fillRect(rect(), Qt::white);
  // The white ground is already down, so an unset placement or path shows as an empty box.
  if (placement < 0 || placement > 12 || path.empty()) return;
  pageview::CPic picture(path);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  pageview::PictureDrawParams params(dc, 0, 0);
  params.width = width();
  params.height = height();
  params.placement = placement;
  picture.Render(params);
}

void BorderPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (path.empty()) return;
  textcore::CBorder border;
  // A border file that cannot be read leaves just the white ground, with no message.
  if (!pageview::ReadBorderFile(std::filesystem::path(platform::FromGbk(path).toStdString()), border)) return;
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  const platform::Rect inner{40, 40, width() - 40, height() - 40};
  // The 40-pixel margin is taken in pixels, and the conversion must follow this switch to give 0.1
  // mm. A 300 by 200 control leaves 220 by 120 pixels for the border.
  textcore::SetTenthMmMapping(dc);
  const platform::Rect r = dc.DPtoLP(inner).Normalized();
  pageview::Draw(border, dc, r, 0, 30, 0, nullptr, 0, nullptr, 0);
}

}  // namespace dialogs
