// The tool bars of the main window. Qt's raster engine hands a fill of
// more than about 96 rows, or a line of more than about 96 pixels, to its
// worker threads in pieces and waits for them; a bar's face (a gradient and
// the lines along its edges) is painted here in pieces smaller than that,
// each clipped to its place, so that the same pixels come out on the
// painting thread alone.
#pragma once

#include <QToolBar>

namespace app {

class FrameToolBar : public QToolBar {
 public:
  using QToolBar::QToolBar;
  // The rows and columns of one piece.
  static constexpr int kBandRows = 64;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Painted as Qt paints it (a floating bar, an expanded bar, a bar being
  // moved into place).
  bool PaintedWhole() const;
};

}  // namespace app
