/*
 * Converts lengths between units, dots and device pixels, rounds and limits numbers, reads and
 * writes small text fields, adjusts colours, and draws fills and zigzag lines that depend on the
 * device mapping. The mapping call resets the window extents, so a zoom has to be applied after
 * it. The field readers take a position and return the next one, or nothing on failure, which lets
 * calls be chained along one text. Arithmetic near the 32-bit limits goes through 64 bits or
 * floating point and is clamped on return. The zigzag also reads the shared output target and
 * printer resolution.
 */
#include "platform/device_context.h"
#include "textcore/units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "textcore/output_target.h"

namespace textcore {

using platform::DeviceContext;
using platform::Point;
using platform::Size;

namespace {

constexpr double kInchPerMm = kTenthMmInchPerMm;
constexpr double kPointsPerInch = 72;

using platform::MulDiv;

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Truncated toward zero, held within the 32-bit range.
int TruncateToInt(double value) {
  // Written as a negated comparison so that NaN enters this branch too and becomes 0. The limits
  // are tested before the cast because casting a double outside the int range is undefined.
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(value);
}

}  // namespace

void SetTenthMmMapping(DeviceContext& dc) {
  // MM_LOMETRIC is set first only for its extents of 0.1 mm per unit. MM_ANISOTROPIC keeps them
  // but lets them be changed, which the fixed metric mode does not allow.
  dc.SetMapMode(platform::MM_LOMETRIC);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  Size ext = dc.GetWindowExt();
  // In the metric mode y grows upward; negating the vertical extent makes it grow down the page.
  dc.SetWindowExt(ext.cx, -ext.cy);
  dc.SetViewportOrg(0, 0);
  dc.SetWindowOrg(0, 0);
}

void SetTenthMmMappingHdc(platform::DeviceContext* dc) {
  if (dc) SetTenthMmMapping(*dc);
}

// Zoom is in thousandths: 1000 changes nothing, and 2000 halves the window extent so that
// everything appears twice as large. The scaling acts on the current extents, so repeated calls
// multiply.
void ZoomDeviceContext(DeviceContext& dc, int zoomX, int zoomY) { dc.ScaleWindowExt(1000, zoomX, 1000, zoomY); }

void SwitchToDeviceUnits(DeviceContext& dc) {
  dc.SetMapMode(platform::MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
}

std::string_view UnitName(int unit, int mode) {
  // GBK: 毫米, 厘米, 英寸, 磅, 1/10毫米
  static constexpr std::string_view kChinese[] = {"\xBA\xC1\xC3\xD7", "\xC0\xE5\xC3\xD7", "\xD3\xA2\xB4\xE7",
                                                  "\xB0\xF5", "1/10\xBA\xC1\xC3\xD7"};
  static constexpr std::string_view kAscii[] = {"MM", "CM", "IN", "PT", "1/10MM"};
  // Units count from 1, so this check also guards the table index below; an unknown unit gives an
  // empty name.
  if (unit < 1 || unit > 5) return {};
  return mode == 1 ? kChinese[unit - 1] : kAscii[unit - 1];
}

// Equal units return before the switch, so each inner default stands for the one target left over:
// 0.1 mm in the first four groups, points in the last. A new unit would need its own case
// everywhere, as it would otherwise fall into these defaults. A unit outside 1..5 gives 0.
double ConvertUnits(double v, int from, int to) {
  if (from < 1 || from > 5 || to < 1 || to > 5) return 0;
  if (from == to) return v;
  const double k = kInchPerMm;
  const double pt = kPointsPerInch;
  switch (from) {
    case kUnitMillimetre:
      switch (to) {
        case kUnitCentimetre: return v / 10;
        case kUnitInch: return v * k;
        case kUnitPoint: return v * pt * k;
        default: return v * 10;
      }
    case kUnitCentimetre:
      switch (to) {
        case kUnitMillimetre: return v * 10;
        case kUnitInch: return v * 10 * k;
        case kUnitPoint: return v * 10 * pt * k;
        default: return v * 100;
      }
    case kUnitInch:
      switch (to) {
        case kUnitMillimetre: return v / k;
        case kUnitCentimetre: return v / k / 10;
        case kUnitPoint: return v * pt;
        default: return v * 10 / k;
      }
    case kUnitPoint:
      switch (to) {
        case kUnitMillimetre: return v / pt / k;
        case kUnitCentimetre: return v / pt / k / 10;
        case kUnitInch: return v / pt;
        default: return v * 10 / pt / k;
      }
    default:  // 0.1 mm
      switch (to) {
        case kUnitMillimetre: return v / 10;
        case kUnitCentimetre: return v / 100;
        case kUnitInch: return v / 10 * k;
        default: return v * pt / 10 * k;
      }
  }
}

// value x 6 x 0.394 truncated; the product is formed in floating point (the
// same value, exact for every 32-bit input) and kept within 32 bits, so a
// damaged size cannot overflow.
int TenthMmToDots(int tenthMm) { return TruncateToInt(static_cast<double>(tenthMm) * 6 * 0.394); }

void RectDotsToTenthMm(Rect& r) {
  r.left = DotsToTenthMm(r.left);
  r.top = DotsToTenthMm(r.top);
  r.right = DotsToTenthMm(r.right);
  r.bottom = DotsToTenthMm(r.bottom);
}

// Each edge is truncated by itself, so the converted width depends on the place as well as the
// size. Edges 1 and 2 become 2 and 4, a width of 2, while 2 and 3 become 4 and 7, a width of 3.
void RectTenthMmToDots(Rect& r) {
  r.left = TenthMmToDots(r.left);
  r.top = TenthMmToDots(r.top);
  r.right = TenthMmToDots(r.right);
  r.bottom = TenthMmToDots(r.bottom);
}

// Works on the fraction left after truncation: 2.5 gives 3 and 2.4 gives 2. For negative values
// that fraction is never positive, so they stay truncated toward zero. The test against INT32_MAX
// keeps the increment from overflowing.
int RoundHalfUp(double value) {
  int whole = TruncateToInt(value);
  return value - whole >= 0.5 && whole < INT32_MAX ? whole + 1 : whole;
}

// Like RoundHalfUp but with the threshold at a tenth: 2.25 gives 3, while 2.05 still gives 2.
int RoundUpFromTenth(double value) {
  int whole = TruncateToInt(value);
  return value - whole >= 0.1 && whole < INT32_MAX ? whole + 1 : whole;
}

// The sign comes from a alone and the sign of b is ignored: -3 with 5 gives -5, and 0 with -5
// gives 5. The clamp matters when b is INT32_MIN and a is not negative, since its magnitude does
// not fit an int.
int EnsureMinimumMagnitude(int a, int b) {
  const std::int64_t magnitudeB = b < 0 ? -static_cast<std::int64_t>(b) : b;
  const std::int64_t magnitudeA = a < 0 ? -static_cast<std::int64_t>(a) : a;
  if (magnitudeA >= magnitudeB) return a;
  return static_cast<int>(std::clamp<std::int64_t>(a < 0 ? -magnitudeB : magnitudeB, INT32_MIN, INT32_MAX));
}

int RoundToMultiple(int value, int step, bool roundUp) {
  // Multiples of a negative step are those of its magnitude; 64 bits keep
  // the edges of the range from overflowing.
  const std::int64_t magnitude = step < 0 ? -static_cast<std::int64_t>(step) : step;
  if (magnitude == 0) return value;
  // The remainder takes the sign of the value. For -7 and step 5 it is -2, so the subtraction
  // first gives -5, which is the multiple above; one more step down makes the lower one -10, and
  // rounding up returns to -5.
  const std::int64_t remainder = value % magnitude;
  if (remainder == 0) return value;
  std::int64_t lower = value - remainder;
  if (remainder < 0) lower -= magnitude;  // the next lower multiple of a negative value
  const std::int64_t result = roundUp ? lower + magnitude : lower;
  return static_cast<int>(std::clamp<std::int64_t>(result, INT32_MIN, INT32_MAX));
}

// A comma is consumed but a closing bracket is not, so the caller can check for it: "-12,5" from 0
// gives -12 and position 4, while "12)" gives 12 and position 2. The end of the text also closes a
// number. At least one digit is required, and other characters fail the field.
std::optional<std::size_t> ParseIntegerField(std::string_view text, std::size_t position, int& value,
                                             bool minusAllowed) {
  value = 0;
  if (position > text.size()) return std::nullopt;
  bool negative = false;
  if (position < text.size() && text[position] == '-') {
    if (!minusAllowed) return std::nullopt;
    negative = true;
    ++position;
  }
  std::uint32_t accumulated = 0;  // wraps like the 32-bit value it becomes
  bool anyDigit = false;
  for (; position < text.size(); ++position) {
    char c = text[position];
    if (c >= '0' && c <= '9') {
      accumulated = accumulated * 10 + static_cast<std::uint32_t>(c - '0');
      // Stored at each digit, so a field that fails later leaves the unsigned digits read so far
      // in value.
      value = static_cast<int>(accumulated);
      anyDigit = true;
      continue;
    }
    if ((c == ',' || c == ')') && anyDigit) {
      // Negated while unsigned, because negating the int would overflow for -2147483648.
      value = static_cast<int>(negative ? 0u - accumulated : accumulated);
      return c == ',' ? position + 1 : position;
    }
    return std::nullopt;
  }
  if (!anyDigit) return std::nullopt;
  value = static_cast<int>(negative ? 0u - accumulated : accumulated);
  return position;
}

// Accepts "()" for the automatic colour or three channels in brackets. The colour is written only
// once the channels and the closing bracket have been accepted, so a failure leaves the caller's
// value as it was.
std::optional<std::size_t> ParseColorText(std::string_view text, std::size_t position, ColorRef& color) {
  if (position >= text.size() || text[position] != '(') return std::nullopt;
  ++position;
  if (position < text.size() && text[position] == ')') {
    color = platform::kAutoColor;
  } else {
    int channels[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      auto next = ParseIntegerField(text, position, channels[i], false);
      // No minus sign is allowed here, but a long run of digits can wrap to a negative number,
      // hence the lower bound. A bracket after too few channels fails on the next pass, which
      // finds no digit.
      if (!next || channels[i] < 0 || channels[i] > 255) return std::nullopt;
      position = *next;
    }
    if (position >= text.size() || text[position] != ')') return std::nullopt;
    // Red is the lowest byte: (1,2,3) gives 1 + 512 + 196608 = 197121.
    color = static_cast<ColorRef>(channels[0] + channels[1] * 256 + channels[2] * 65536);
  }
  ++position;  // past ")"
  // The separator after the colour is optional and is skipped, so the returned position is where
  // the next field starts.
  if (position < text.size() && text[position] == ',') ++position;
  return position;
}

void AppendColorText(ColorRef color, std::string& text) {
  text += "(";
  text += std::to_string(platform::GetRValue(color));
  text += ",";
  text += std::to_string(platform::GetGValue(color));
  text += ",";
  text += std::to_string(platform::GetBValue(color));
  text += ")";
}

void AppendRgbText(std::string& text, ColorRef color) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "(%d,%d,%d)", platform::GetRValue(color), platform::GetGValue(color),
                platform::GetBValue(color));
  text += buffer;
}

// An empty field or one longer than the capacity is refused rather than cut, and the destination
// is then left empty. It is cleared before the source is read, so the source must not be a view of
// it. Without stopAtComma the field is the whole rest of the text.
std::optional<std::size_t> CopyTextField(std::string_view source, std::size_t position, std::string& destination,
                                         std::size_t capacity, bool stopAtComma) {
  destination.clear();
  if (position > source.size()) return std::nullopt;
  std::size_t end = source.size();
  if (stopAtComma) {
    std::size_t comma = source.find(',', position);
    if (comma != std::string_view::npos) end = comma;
  }
  std::size_t count = end - position;
  if (count == 0 || count > capacity) return std::nullopt;
  destination.assign(source.substr(position, count));
  return end < source.size() ? end + 1 : end;
}

// The sign is written apart from the digits because -5 has a whole part of 0, and "-0.5" would
// otherwise lose its minus. A zero tenth is dropped: 20 gives "2".
std::string FormatTenths(int tenths) {
  std::int64_t magnitude = tenths < 0 ? -static_cast<std::int64_t>(tenths) : tenths;
  char buffer[32];
  if (magnitude % 10 != 0) {
    std::snprintf(buffer, sizeof buffer, "%s%lld.%lld", tenths < 0 ? "-" : "", static_cast<long long>(magnitude / 10),
                  static_cast<long long>(magnitude % 10));
  } else {
    std::snprintf(buffer, sizeof buffer, "%s%lld", tenths < 0 ? "-" : "", static_cast<long long>(magnitude / 10));
  }
  return buffer;
}

// Channels are scaled separately and capped, so a bright colour can shift in hue: at 3/2 a channel
// of 200 stops at 255 while one of 100 reaches 150. A zero in either argument gives black before
// any division.
ColorRef ScaleColor(ColorRef color, int numerator, int denominator) {
  if (numerator == 0 || denominator == 0) return 0;
  int r = Clamp255(MulDiv(platform::GetRValue(color), numerator, denominator));
  int g = Clamp255(MulDiv(platform::GetGValue(color), numerator, denominator));
  int b = Clamp255(MulDiv(platform::GetBValue(color), numerator, denominator));
  return platform::RGB(r, g, b);
}

ColorRef InvertColor(ColorRef color) {
  return platform::RGB(255 - platform::GetRValue(color), 255 - platform::GetGValue(color),
                       255 - platform::GetBValue(color));
}

ColorRef AddToColor(ColorRef color, int delta) {
  const int d = std::clamp(delta, -255, 255);  // the same result, without overflow
  return platform::RGB(Clamp255(platform::GetRValue(color) + d), Clamp255(platform::GetGValue(color) + d),
                       Clamp255(platform::GetBValue(color) + d));
}

// All three channels must be below 127. The inverted ones are then at least 129, so a second call
// leaves the result alone.
ColorRef InvertDarkColor(ColorRef color) {
  if (platform::GetRValue(color) < 127 && platform::GetGValue(color) < 127 && platform::GetBValue(color) < 127)
    return InvertColor(color);
  return color;
}

void FillRectAtLeastOnePixel(DeviceContext& dc, const Rect& r, ColorRef color) {
  // Emptiness is judged in device pixels, since a thin logical rectangle may round to nothing
  // there; the grown rectangle is converted back because PatBlt takes logical coordinates.
  Rect device = dc.LPtoDP(r);
  // Grow an empty edge by one pixel, toward the inside at the end of the range.
  constexpr int kMax = std::numeric_limits<int>::max();
  if (device.right == device.left) {
    if (device.left == kMax) --device.left;
    else ++device.right;
  }
  if (device.bottom == device.top) {
    if (device.top == kMax) --device.top;
    else ++device.bottom;
  }
  Rect logical = dc.DPtoLP(device);
  platform::BrushSpec old = dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, color, 0});
  dc.PatBlt(logical, platform::PATCOPY);
  dc.SelectBrush(old);
}

// Goes to pixels and back, so the result is the height as the device can show it, and may differ
// from the argument even when no pixel had to be added.
int AtLeastOnePixelHigh(const DeviceContext& dc, int height) {
  Size device = dc.LPtoDP(Size{0, height});
  if (device.cy == 0) device.cy = 1;
  return dc.DPtoLP(device).cy;
}

int AtLeastOnePixelWide(const DeviceContext& dc, int width) {
  Size device = dc.LPtoDP(Size{width, 0});
  if (device.cx == 0) device.cx = 1;
  return dc.DPtoLP(device).cx;
}

void DrawZigzagLine(DeviceContext& dc, const Rect& r, ColorRef color) {
  // Must be converted before the switch to device units, as the conversion depends on the mapping
  // still in force. From the switch on, coordinates are pixels until RestoreDC brings back
  // mapping, clip and pen, which is why both exits call it.
  Rect device = dc.LPtoDP(r).Normalized();
  int saved = dc.SaveDC();
  SwitchToDeviceUnits(dc);
  int step = 3;
  // The division is whole, so the teeth grow in steps: 600 gives 3 * 3 = 9 pixels. Below 180 the
  // step is 0, and the 2 added to the period still keeps the loop moving.
  if (OutputTarget == kOutputPrinter) step = 3 * (std::max(PrinterResolution, 0) / 180);
  dc.IntersectClipRect(Rect{device.left, device.top, device.right, device.bottom + step});
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, step / 6, color});
  const int upper = device.bottom - 3;
  const int lower = upper + step;
  // Only the teeth that can show are drawn: each lies within one period
  // from its start, so the walk starts at the last one before the clip box
  // (a damaged rectangle far beyond the page costs nothing).
  const Rect box = dc.GetClipBox();
  if (box.IsEmpty()) {
    dc.RestoreDC(saved);
    return;
  }
  const std::int64_t period = 2 * static_cast<std::int64_t>(step) + 2;
  std::int64_t first = device.left;
  // Skips whole periods only, so the teeth keep their phase from the left edge. With step 3 the
  // period is 8; for a left edge of 0 and a clip box from 100 the walk starts at 92 / 8 * 8 = 88.
  if (box.left - period > first) first += (box.left - period - first) / period * period;
  const std::int64_t end = std::min<std::int64_t>(device.right, box.right);
  for (std::int64_t at = first; at < end; at += period) {
    const int x = static_cast<int>(at);
    dc.MoveTo(x, lower);
    // The rising stroke ends where the falling one begins, and that one ends a full period after
    // x, where the next tooth starts.
    dc.LineTo(x + step + 1, upper - 1);
    dc.MoveTo(x + 1 + step, upper);
    dc.LineTo(x + 1 + 2 * step + 1, lower + 1);
  }
  dc.RestoreDC(saved);
}

// Mode 1 forces this layout and mode 0 chooses it for paper taller than wide.
bool IsFoldedFullWidth(bool foldOn, int foldMode, int paperWidth, int paperHeight) {
  if (!foldOn) return false;
  return foldMode == 1 || (foldMode == 0 && paperWidth < paperHeight);
}

// Counterpart of IsFoldedFullWidth: with folding on and a mode of 0 to 2, exactly one of the two
// is true. Square paper in mode 0 falls here, and other modes satisfy neither.
bool IsFoldedHalfPages(bool foldOn, int foldMode, int paperWidth, int paperHeight) {
  if (!foldOn) return false;
  return foldMode == 2 || (foldMode == 0 && paperWidth >= paperHeight);
}

}  // namespace textcore
