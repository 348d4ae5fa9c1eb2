// The paper comparison dialog (逻辑纸张(斜线纹) 与 打印机纸张(白色) 大小对比图):
// the printer paper as a white rectangle and the logical paper hatched over
// it with a miniature of its page layout, both to scale. The print
// properties window opens it with the printer paper it shows and the
// placement chosen there.
#pragma once

#include <QDialog>
#include <QWidget>

#include "platform/device_context.h"

namespace document {
class PageFormat;
}

namespace dialogs {

// Where the chart puts the two papers: after the 0.1 mm mapping its
// window extent is scaled by 10000 / scale; the rectangles are in the
// scaled logical units. Nothing is drawn when a paper is below 10 mm.
struct PaperCompareGeometry {
  bool drawn = false;
  int scale = 0;
  platform::Rect printer;
  platform::Rect logical;
};
// client: the chart's client rectangle in 0.1 mm logical units.
PaperCompareGeometry ComputePaperCompare(const platform::Rect& client, int printerWidth, int printerHeight,
                                         int logicalWidth, int logicalHeight, int placement);
// Paints the chart on a context in MM_TEXT whose device rectangle is
// `clientPixels`.
void DrawPaperCompare(platform::DeviceContext& dc, const platform::Rect& clientPixels, int printerWidth,
                      int printerHeight, int placement, const document::PageFormat& pageFormat);

class PaperCompareChart : public QWidget {
 public:
  explicit PaperCompareChart(QWidget* parent = nullptr);

  int printerWidth = 0;   // 0.1 mm
  int printerHeight = 0;  // 0.1 mm
  int placement = 0;      // 0 centred, 1 top-left, 2 tiled, 3 joined
  const document::PageFormat* pageFormat = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PaperCompareDialog : public QDialog {
 public:
  explicit PaperCompareDialog(QWidget* parent = nullptr);
  PaperCompareChart& Chart() { return *chart_; }

 private:
  PaperCompareChart* chart_ = nullptr;
};

}  // namespace dialogs
