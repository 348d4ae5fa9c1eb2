// The static controls that paint previews for the print-control dialogs:
// CodeSamplePreview paints one or two sample lines through the formatted-line
// engine, so the sample carries real print-control codes; the five others
// paint a gradient frame, a gradient, a rectangle fill, a placed picture and
// an ornamental border. Owners write the members and repaint the control.
#pragma once

#include <QLabel>
#include <array>
#include <string>

#include "platform/device_context.h"

namespace dialogs {

using platform::ColorRef;

// The pictures a CodeSamplePreview shows instead of text: the open-line and
// closed-line tables and the table broken across two pages with and without
// its red rules at the break.
inline constexpr int kBitmapClosedTable = 170;
inline constexpr int kBitmapOpenTable = 171;
inline constexpr int kBitmapTableBreak = 172;
inline constexpr int kBitmapTableNoBreakMark = 173;

class CodeSamplePreview : public QLabel {
 public:
  explicit CodeSamplePreview(QWidget* parent = nullptr);

  int bitmapId = -1;                 // -1: text mode
  std::array<std::string, 2> lines;  // GBK text with codes in their current form
  ColorRef background;               // filled behind the sample

  // Paints into a context of the control's client size in pixels.
  void PaintPreview(platform::DeviceContext& dc, int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A frame drawn as a gradient band along the control's edge.
class GradientBorderPreview : public QLabel {
 public:
  explicit GradientBorderPreview(QWidget* parent = nullptr) : QLabel(parent) {}
  int bandWidth = 0;   // millimetres
  int frameCode = 0;   // the decimal option code of the frame
  int stopCount = -1;  // fewer than 2: the plain static
  std::array<ColorRef, 8> stops{};

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The control filled with a gradient.
class GradientPreview : public QLabel {
 public:
  explicit GradientPreview(QWidget* parent = nullptr) : QLabel(parent) {}
  int kind = 0;  // GradientKind
  int stopCount = 0;
  std::array<ColorRef, 8> stops{};

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A rectangle over the control, framed or not, filled or not.
class RectFillPreview : public QLabel {
 public:
  explicit RectFillPreview(QWidget* parent = nullptr) : QLabel(parent) {}
  int outline = -1;                 // -1 nothing of its own, 0 no frame, else framed
  ColorRef fillColor = 0x7FFFFFFF;  // 0x7FFFFFFF no fill

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A picture file drawn over the control with a placement.
class ImagePreview : public QLabel {
 public:
  explicit ImagePreview(QWidget* parent = nullptr) : QLabel(parent) {}
  int placement = -1;  // 0 to 12, -1 none
  std::string path;    // GBK; a bare name is looked up in the picture folder

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The ornamental border of a ".bd" file drawn inside the control.
class BorderPreview : public QLabel {
 public:
  explicit BorderPreview(QWidget* parent = nullptr) : QLabel(parent) {}
  std::string path;  // GBK

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace dialogs
