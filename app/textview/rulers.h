// The rulers of the page window: a horizontal ruler above it, a vertical one
// to its left and the ruler corner where the two meet, all children of the
// page frame. A ruler shows the current page's extent as a grey band, the
// page's text area as a white zone on it and a scale in the page window's
// ruler unit counted from the page's edge. The corner shows the unit;
// clicking it cycles the unit.
//
// A ruler's logical units are 0.1 mm scaled along the ruler by the page
// window's zoom, so that ruler positions match the page window's drawing.
#pragma once

#include <QWidget>
#include <string>

#include "platform/device_context.h"

namespace pageview {
class CMainView;
}

namespace app {

// The step between two labels in the ruler unit: twice a label's length
// along the ruler (logical units, 0.1 mm) in the unit, truncated and plus 1,
// then rounded up to 1, 2 or 5 times a power of ten.
int RulerLabelStep(double labelLength, int unit);

class RulerBar : public QWidget {
  Q_OBJECT

 public:
  // kind: 0 horizontal, 1 vertical. The page window is the one whose pages
  // the ruler measures.
  RulerBar(int kind, pageview::CMainView* view, QWidget* parent = nullptr);
  ~RulerBar() override;

  // The 0.1 mm mapping, scaled by the zoom along the ruler only.
  void SetMapping(platform::DeviceContext& dc) const;
  // Finds the page to show and its marks (page start and end, text area).
  void UpdatePageMarks();
  // Draws the band, the text area and the scale; clipBox in device pixels.
  void PaintScale(platform::DeviceContext& dc, const platform::Rect& clipBox);

  int m_pageStart = 0;  // the page's edge along the ruler, logical units
  int m_pageEnd = 0;    // page start plus the page's length; equal to it when no page is known
  int m_textStart = 0;  // the text area's offsets from the page's edge
  int m_textEnd = 0;
  int m_bandOffset = 4;  // pixels from the ruler's outer edge
  int m_bandWidth = 0;   // pixels: the ruler thickness minus 8
  int m_kind = 0;

  // The shared drawing tools of all ruler bars, and how many bars use them.
  struct Tools {
    platform::PenSpec pen;
    platform::BrushSpec window;
    platform::BrushSpec shadow;
    platform::ColorRef text = 0;
  };
  static const Tools& SharedTools();
  static int SharedToolUsers();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int Zoom() const;
  int Unit() const;
  pageview::CMainView* view_;
};

class RulerCorner : public QWidget {
  Q_OBJECT

 public:
  RulerCorner(pageview::CMainView* view, QWidget* parent = nullptr);

  // Advances the page window's ruler unit (4 back to 1), makes it the default
  // of new page windows and redraws both rulers and the corner.
  void OnLButtonUp();
  // "标尺单位:" with the unit's Chinese name and "(单击改变)" (GBK).
  std::string NeedTipText() const;
  // Draws the frame and the unit's short name.
  void Paint(platform::DeviceContext& dc);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  pageview::CMainView* view_;
};

}  // namespace app
