// Units, colours and geometry: how the program measures and colours things.
//
//   * Page geometry is in 0.1 mm. SetTenthMmMapping makes a device context map
//     one logical unit to 0.1 mm, x to the right and y downward from the
//     top-left corner; zoom afterwards with ZoomDeviceContext (per mille).
//   * Character sizes and line-engine positions are in dots of 1/600 inch,
//     converted with the program's own factors 0.0394 (inch per mm) and 60:
//     0.1 mm = dots / 0.0394 / 60, dots = 0.1 mm x 6 x 0.394. The two ways
//     are not inverses of each other; stored layouts depend on both as they
//     are.
//   * MeasureUnit: 1 mm, 2 cm, 3 inch, 4 point, 5 0.1 mm.
//   * Colours: red in the low byte; 0x7FFFFFFF is automatic. Their text form
//     in code arguments and settings is "(r,g,b)", "()" for automatic.
//
// Texts are GBK bytes. Parsers take a text and a position in it and return
// the position after what they read, or none on malformed input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_context.h"
#include "platform/window_util.h"

namespace textcore {

using platform::ColorRef;
using platform::Rect;

enum MeasureUnit {
  kUnitMillimetre = 1,
  kUnitCentimetre = 2,
  kUnitInch = 3,
  kUnitPoint = 4,
  kUnitTenthMm = 5,
};

// ---- mapping ----
// The 0.1 mm mapping: MM_LOMETRIC, then MM_ANISOTROPIC keeping its extents,
// the window extent's y negated, both origins (0, 0).
void SetTenthMmMapping(platform::DeviceContext& dc);
// The same on a context given by pointer (none: nothing happens).
void SetTenthMmMappingHdc(platform::DeviceContext* dc);
// Zoom in per mille (1000 = 100%): ScaleWindowExt(1000, zoom, 1000, zoom).
void ZoomDeviceContext(platform::DeviceContext& dc, int zoomX, int zoomY);
// One logical unit a device pixel with both origins at (0, 0); the drawing
// code switches to it (between SaveDC and RestoreDC) to work in pixels.
void SwitchToDeviceUnits(platform::DeviceContext& dc);

// ---- units ----
// The unit's name, mode 1 Chinese ("毫米"...), other modes ASCII ("MM"...);
// empty for other units.
std::string_view UnitName(int unit, int mode);
// The value in another unit by the program's factors; 0 for a unit outside
// 1 to 5; the value itself when the units are equal.
double ConvertUnits(double value, int fromUnit, int toUnit);
// Dots (1/60 of the program's inch) in 0.1 mm, and that truncated. Inline:
// a printed line converts every piece's font size and place through them.
inline constexpr double kTenthMmInchPerMm = 0.0394;
inline double DotsToTenthMmExact(int dots) { return dots / kTenthMmInchPerMm / 60; }
inline int DotsToTenthMm(int dots) { return static_cast<int>(DotsToTenthMmExact(dots)); }
void RectDotsToTenthMm(Rect& r);
int TenthMmToDots(int tenthMm);
void RectTenthMmToDots(Rect& r);

// ---- rounding ----
// Truncated toward zero, plus 1 when the remainder is 0.5 or more (negative
// values are simply truncated).
int RoundHalfUp(double value);
// Truncated toward zero, plus 1 when the remainder is 0.1 or more.
int RoundUpFromTenth(double value);
// a when |a| >= |b|, else |b| with the sign of a.
int EnsureMinimumMagnitude(int a, int b);
// The value when it is a multiple of step; else the next lower multiple, or
// with roundUp the next higher.
int RoundToMultiple(int value, int step, bool roundUp);

// ---- number and colour text ----
// Decimal digits ending at "," or ")" or the end of the text; a leading "-"
// only when allowed. Returns the position after a ",", the position of a
// ")", or the end; none without digits or at any other character (value
// then keeps what was read so far).
std::optional<std::size_t> ParseIntegerField(std::string_view text, std::size_t position, int& value,
                                             bool minusAllowed);
// "(r,g,b)" with channels 0 to 255, or "()" for automatic; returns the
// position after the ")" and after one "," following it.
std::optional<std::size_t> ParseColorText(std::string_view text, std::size_t position, ColorRef& color);
// Appends "(r,g,b)" of the colour's channels.
void AppendColorText(ColorRef color, std::string& text);
void AppendRgbText(std::string& text, ColorRef color);
// Copies from position up to the end or (with stopAtComma) a ","; more than
// capacity bytes, or nothing to copy, gives none; else the position after
// the "," (or the end).
std::optional<std::size_t> CopyTextField(std::string_view source, std::size_t position, std::string& destination,
                                         std::size_t capacity, bool stopAtComma);
// A value in tenths as "-1.5", "2", "0.3".
std::string FormatTenths(int tenths);

// ---- colours ----
// Each channel times numerator / denominator (rounded), clamped to 0..255;
// 0 when either is 0.
ColorRef ScaleColor(ColorRef color, int numerator, int denominator);
ColorRef InvertColor(ColorRef color);
ColorRef AddToColor(ColorRef color, int delta);
// The inverse only when all three channels are below 127.
ColorRef InvertDarkColor(ColorRef color);

// ---- drawing with a one-pixel minimum ----
// Fills a logical rectangle whose device width or height would be 0 at least
// one pixel wide or high.
void FillRectAtLeastOnePixel(platform::DeviceContext& dc, const Rect& r, ColorRef color);
int AtLeastOnePixelHigh(const platform::DeviceContext& dc, int height);
int AtLeastOnePixelWide(const platform::DeviceContext& dc, int width);
// The zigzag line under a rectangle (marks words, e.g. misspellings).
void DrawZigzagLine(platform::DeviceContext& dc, const Rect& r, ColorRef color);

// ---- windows and pages ----
// How far a window must move to lie on the screen (the window functions
// themselves are in platform/qt/qt_window_util.h).
using platform::ScreenShift;
// The page-fold tests of the page format: fold switch, fold mode (0 by the
// paper's shape, 1 full width, 2 half pages), paper width and height.
bool IsFoldedFullWidth(bool foldOn, int foldMode, int paperWidth, int paperHeight);
bool IsFoldedHalfPages(bool foldOn, int foldMode, int paperWidth, int paperHeight);

}  // namespace textcore
