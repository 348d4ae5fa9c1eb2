/*
 * Draws two sheets of paper to one common scale so that their sizes can be compared, and shows the
 * drawing in a small dialog. Each paint of the chart hands its public fields to DrawPaperCompare,
 * which converts the pixel rectangle to 0.1 mm units, has ComputePaperCompare work out scale and
 * positions, and then paints the papers. The chart keeps only a pointer to the page format, so
 * that object must outlive the painting.
 */
#include "dialogs/page/paper_compare_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "dialogs/controls/small_controls.h"
#include "dialogs/page/print_properties_controls.h"
#include "document/print/page_format.h"
#include "platform/prompter.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

// The face colour of dialogs.
constexpr platform::ColorRef kButtonFace = platform::RGB(0xF0, 0xF0, 0xF0);

}  // namespace

PaperCompareGeometry ComputePaperCompare(const platform::Rect& client, int printerWidth, int printerHeight,
                                         int logicalWidth, int logicalHeight, int placement) {
  PaperCompareGeometry g;
  const int cw = client.right - client.left;
  const int ch = client.bottom - client.top;
  const int w = std::max(logicalWidth, printerWidth);
  const int h = std::max(logicalHeight, printerHeight);
  // The limit applies to the larger of the two sizes, so a printer size of 0 x 0 still passes
  // beside a logical paper of 2100 x 2970. It also keeps the divisors below from being zero.
  if (w < 100 || h < 100 || cw <= 0 || ch <= 0) return g;
  // The tighter direction sets the scale, in ten-thousandths. A client of 1000 x 600 at the origin
  // and papers of at most 2000 x 3000 give min(5000, 2000) = 2000; the client then measures 5000 x
  // 3000 scaled units, so x0 is 1500 and y0 is 0.
  const int s = std::min(platform::MulDiv(cw, 10000, w), platform::MulDiv(ch, 10000, h));
  if (s <= 0) return g;
  const int x0 = (platform::MulDiv(cw, 10000, s) - w) / 2 + client.left;
  const int y0 = (platform::MulDiv(ch, 10000, s) - h) / 2 + client.top;
  g.drawn = true;
  g.scale = s;
  g.printer = {x0, y0, x0 + printerWidth, y0 + printerHeight};
  int x = x0;
  int y = y0;
  // Only placement 0 shifts the logical paper: 2100 on a 2970 wide printer paper moves 435 to the
  // right. A larger logical paper gets no shift, so both share the top left corner.
  if (placement == 0) {
    x += std::max(0, printerWidth - logicalWidth) / 2;
    y += std::max(0, printerHeight - logicalHeight) / 2;
  }
  g.logical = {x, y, x + logicalWidth, y + logicalHeight};
  return g;
}

void DrawPaperCompare(platform::DeviceContext& dc, const platform::Rect& clientPixels, int printerWidth,
                      int printerHeight, int placement, const document::PageFormat& pageFormat) {
  dc.SaveDC();
  dc.IntersectClipRect(clientPixels);
  // Filled while the context still works in pixels; after the mapping below, clientPixels would be
  // read as 0.1 mm.
  dc.FillSolidRect(clientPixels, kButtonFace);
  textcore::SetTenthMmMapping(dc);
  platform::Rect client = dc.DPtoLP(clientPixels);
  if (client.top > client.bottom) std::swap(client.top, client.bottom);
  if (client.left > client.right) std::swap(client.left, client.right);
  const PaperCompareGeometry g =
      ComputePaperCompare({0, 0, client.right - client.left, client.bottom - client.top}, printerWidth, printerHeight,
                          pageFormat.m_paperWidth, pageFormat.m_paperHeight, placement);
  if (g.drawn) {
    dc.ScaleWindowExt(10000, g.scale, 10000, g.scale);
    // Taken after the scaling, because the same pixel corner has other logical coordinates once
    // the window extent changes.
    const platform::Point origin = dc.DPtoLP(platform::Point{clientPixels.left, clientPixels.top});
    auto shifted = [&origin](platform::Rect r) {
      return platform::Rect{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    };
    dc.FillSolidRect(shifted(g.printer), platform::RGB(255, 255, 255));
    dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
    // The gaps between the hatch lines stay unpainted, so the white printer paper shows through.
    dc.SetBkMode(platform::TRANSPARENT);
    platform::BrushSpec hatch;
    hatch.style = platform::BS_HATCHED;
    hatch.hatch = platform::HS_BDIAGONAL;
    hatch.color = 0;
    const platform::BrushSpec old = dc.SelectBrush(hatch);
    const platform::Rect logical = shifted(g.logical);
    dc.Rectangle(logical);
    platform::BrushSpec hollow;
    hollow.style = platform::BS_NULL;
    dc.SelectBrush(hollow);
    DrawPageLayout(dc, pageFormat, logical.left, logical.top, 0);
    dc.SelectBrush(old);
  }
  dc.RestoreDC(-1);
}

PaperCompareChart::PaperCompareChart(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("1508")); }

void PaperCompareChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
  if (!pageFormat) {
    dc.FillSolidRect({0, 0, width(), height()}, kButtonFace);
    return;
  }
  DrawPaperCompare(dc, {0, 0, width(), height()}, printerWidth, printerHeight, placement, *pageFormat);
}

PaperCompareDialog::PaperCompareDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(DialogText("逻辑纸张(斜线纹) 与 打印机纸张(白色) 大小对比图"));
  auto* layout = new QHBoxLayout(this);
  chart_ = new PaperCompareChart(this);
  // 235 x 200 dialog units of a 9-point font.
  chart_->setMinimumSize(353, 325);
  layout->addWidget(chart_, 1);
  auto* buttons = new QVBoxLayout;
  auto* close = new QPushButton(DialogText("关闭(&O)"), this);
  close->setObjectName(QStringLiteral("1"));
  close->setDefault(true);
  auto* cancel = new QPushButton(DialogText("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("2"));
  buttons->addWidget(close);
  buttons->addWidget(cancel);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, [this] { done(platform::IDOK); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(platform::IDCANCEL); });
}

}  // namespace dialogs
