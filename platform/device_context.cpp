#include "platform/device_context.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Whether a * b fits in 64 bits with room for the rounding: a coordinate
// times an extent, every mapping of a page's drawing.
inline bool FitsIn64(std::int64_t a, std::int64_t b, std::int64_t c) {
  constexpr std::int64_t kA = std::int64_t{1} << 32;
  constexpr std::int64_t kB = std::int64_t{1} << 31;
  return a > -kA && a < kA && b > -kB && b < kB && c > -kB && c < kB;
}

// |a * b / c| rounded to the nearest (halves away from zero), and whether
// a * b / c is below zero; c is not 0 and FitsIn64(a, b, c).
inline std::uint64_t RoundedQuotient64(std::int64_t a, std::int64_t b, std::int64_t c, bool& negative) {
  const std::int64_t num = a * b;  // below 2^63 in magnitude
  negative = (num < 0) != (c < 0);
  const auto n = static_cast<std::uint64_t>(num < 0 ? -num : num);
  const auto d = static_cast<std::uint64_t>(c < 0 ? -c : c);
  return (n + d / 2) / d;  // n + d / 2 stays below 2^64
}

// The same for any a, b and c (c not 0): in 64 bits where the product
// fits, else in 128, the same quotient either way.
unsigned __int128 RoundedQuotient(std::int64_t a, std::int64_t b, std::int64_t c, bool& negative) {
  if (FitsIn64(a, b, c)) return RoundedQuotient64(a, b, c, negative);
  const __int128 num = static_cast<__int128>(a) * b;
  negative = (num < 0) != (c < 0);
  const unsigned __int128 n = static_cast<unsigned __int128>(num < 0 ? -num : num);
  const unsigned __int128 d = static_cast<unsigned __int128>(c < 0 ? -static_cast<__int128>(c) : c);
  return (n + d / 2) / d;
}

// A rounded quotient with its sign, held at the nearest end of 32 bits.
template <typename Quotient>
int HeldInInt(Quotient q, bool negative) {
  const Quotient limit = static_cast<Quotient>(INT32_MAX);
  if (negative) return q > limit + 1 ? INT32_MIN : static_cast<int>(-static_cast<std::int64_t>(q));
  return q > limit ? INT32_MAX : static_cast<int>(q);
}

}  // namespace

int MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return -1;
  // A result beyond 32 bits is -1, as with the classic.
  bool negative = false;
  const unsigned __int128 q = RoundedQuotient(a, b, c, negative);
  if (q > (negative ? static_cast<unsigned __int128>(INT32_MAX) + 1 : static_cast<unsigned __int128>(INT32_MAX)))
    return -1;
  return negative ? static_cast<int>(-static_cast<std::int64_t>(q)) : static_cast<int>(q);
}

namespace {

// a * b / c rounded like MulDiv, for coordinate mapping: a result beyond 32
// bits is held at the nearest end (a shape reaching far off the surface is
// still drawn where it shows), and c of 0 maps to 0. Values whose product
// needs more than 64 bits go the wide way, out of line.
int MapScaleWide(std::int64_t a, std::int64_t b, std::int64_t c) {
  bool negative = false;
  const unsigned __int128 q = RoundedQuotient(a, b, c, negative);
  return HeldInInt(q, negative);
}

inline int MapScale(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  if (!FitsIn64(a, b, c)) return MapScaleWide(a, b, c);
  bool negative = false;
  const std::uint64_t q = RoundedQuotient64(a, b, c, negative);
  return HeldInInt(q, negative);
}

// Logical units of MM_LOMETRIC per inch and the factor the extents carry so
// that zooming by ScaleWindowExt keeps its precision.
constexpr int kLoMetricPerInch = 254;
constexpr int kExtentScale = 100;

}  // namespace

Rect Rect::Normalized() const {
  Rect r = *this;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

Rect Rect::Intersected(const Rect& other) const {
  Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
         std::min(bottom, other.bottom)};
  if (r.IsEmpty()) return Rect{};
  return r;
}

Bitmap::Bitmap(int w, int h, std::uint32_t fill)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      pixels(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)), fill) {}

std::uint32_t ApplyRasterOp(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source, std::uint32_t destination) {
  const unsigned code = (rop >> 16) & 0xFF;
  std::uint32_t result = 0;
  for (unsigned index = 0; index < 8; ++index) {
    if (!(code & (1u << index))) continue;
    std::uint32_t term = (index & 4) ? pattern : ~pattern;
    term &= (index & 2) ? source : ~source;
    term &= (index & 1) ? destination : ~destination;
    result |= term;
  }
  return result & 0x00FFFFFF;
}

bool RasterOpUsesSource(std::uint32_t rop) {
  unsigned code = (rop >> 16) & 0xFF;
  return ((code >> 2) & 0x33) != (code & 0x33);
}

bool RasterOpUsesDestination(std::uint32_t rop) {
  unsigned code = (rop >> 16) & 0xFF;
  return ((code >> 1) & 0x55) != (code & 0x55);
}

namespace {

// Font places made before one is used again: a line's two fonts, the font
// its level was saved with, and one selected by description between them.
constexpr std::size_t kFontPlacesMade = 4;

}  // namespace

DeviceContext::DeviceContext() {
  fontPlaces_.push_back(std::make_unique<FontPlace>());
  state_.fontPlace = previousFontPlace_ = fontPlaces_.front().get();
}

DeviceContext::~DeviceContext() = default;

bool DeviceContext::GetGlyphContours(std::string_view gbkChar, const GlyphMatrix& matrix,
                                     std::vector<GlyphContour>& contours) {
  std::vector<std::vector<Point>> polygons;
  contours.clear();
  if (!GetGlyphOutline(gbkChar, matrix, polygons)) return false;
  for (const auto& polygon : polygons) {
    if (polygon.empty()) continue;
    GlyphContour contour;
    contour.start = polygon.front();
    if (polygon.size() > 1) {
      contour.curves.push_back(GlyphCurve{GlyphCurve::kLine, std::vector<Point>(polygon.begin() + 1, polygon.end())});
    }
    contours.push_back(std::move(contour));
  }
  return true;
}

void DeviceContext::InitMapping() {
  mapMode_ = MM_TEXT;
  windowExt_ = viewportExt_ = Size{1, 1};
  windowOrg_ = viewportOrg_ = Point{};
  ExtentsChanged();
}

int DeviceContext::SetMapMode(int mode) {
  int old = mapMode_;
  switch (mode) {
    case MM_TEXT: windowExt_ = viewportExt_ = Size{1, 1}; break;
    case MM_LOMETRIC: {
      DeviceCaps caps = GetDeviceCaps();
      windowExt_ = Size{kLoMetricPerInch * kExtentScale, kLoMetricPerInch * kExtentScale};
      viewportExt_ = Size{caps.logPixelsX * kExtentScale, -caps.logPixelsY * kExtentScale};
      break;
    }
    case MM_ANISOTROPIC: break;  // keeps the extents it finds
    default: return 0;
  }
  mapMode_ = mode;
  ExtentsChanged();
  return old;
}

Size DeviceContext::SetWindowExt(int cx, int cy) {
  Size old = windowExt_;
  if (mapMode_ == MM_ANISOTROPIC && cx != 0 && cy != 0) windowExt_ = Size{cx, cy};
  ExtentsChanged();
  return old;
}

Size DeviceContext::SetViewportExt(int cx, int cy) {
  Size old = viewportExt_;
  if (mapMode_ == MM_ANISOTROPIC && cx != 0 && cy != 0) viewportExt_ = Size{cx, cy};
  ExtentsChanged();
  return old;
}

Point DeviceContext::SetWindowOrg(int x, int y) {
  Point old = windowOrg_;
  windowOrg_ = Point{x, y};
  return old;
}

Point DeviceContext::SetViewportOrg(int x, int y) {
  Point old = viewportOrg_;
  viewportOrg_ = Point{x, y};
  return old;
}

Size DeviceContext::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
  Size old = windowExt_;
  if (mapMode_ != MM_ANISOTROPIC || xDenom == 0 || yDenom == 0) return old;
  auto x = static_cast<int>(static_cast<std::int64_t>(windowExt_.cx) * xNum / xDenom);
  auto y = static_cast<int>(static_cast<std::int64_t>(windowExt_.cy) * yNum / yDenom);
  if (x != 0 && y != 0) windowExt_ = Size{x, y};
  ExtentsChanged();
  return old;
}

Size DeviceContext::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
  Size old = viewportExt_;
  if (mapMode_ != MM_ANISOTROPIC || xDenom == 0 || yDenom == 0) return old;
  auto x = static_cast<int>(static_cast<std::int64_t>(viewportExt_.cx) * xNum / xDenom);
  auto y = static_cast<int>(static_cast<std::int64_t>(viewportExt_.cy) * yNum / yDenom);
  if (x != 0 && y != 0) viewportExt_ = Size{x, y};
  ExtentsChanged();
  return old;
}

Rect DeviceContext::LPtoDP(const Rect& r) const {
  Point a = LPtoDP(Point{r.left, r.top});
  Point b = LPtoDP(Point{r.right, r.bottom});
  return Rect{a.x, a.y, b.x, b.y};
}

Rect DeviceContext::DPtoLP(const Rect& r) const {
  Point a = DPtoLP(Point{r.left, r.top});
  Point b = DPtoLP(Point{r.right, r.bottom});
  return Rect{a.x, a.y, b.x, b.y};
}

int DeviceContext::WideScale(std::int64_t a, std::int64_t b, std::int64_t c) { return MapScale(a, b, c); }

void DeviceContext::ExtentsChanged() {
  auto work = [](Axis& axis, int viewportExt, int windowExt) {
    auto magnitude = [](int v) { return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(v))); };
    axis.viewportExt = viewportExt;
    axis.windowExt = windowExt;
    axis.viewport = magnitude(viewportExt);
    axis.window = magnitude(windowExt);
    axis.turned = (viewportExt < 0) != (windowExt < 0);
    constexpr std::uint64_t kBelow = std::uint64_t{1} << 31;
    axis.quick = axis.viewport >= 1 && axis.viewport < kBelow && axis.window >= 1 && axis.window < kBelow;
  };
  work(xAxis_, viewportExt_.cx, windowExt_.cx);
  work(yAxis_, viewportExt_.cy, windowExt_.cy);
  ++extentsSerial_;
  // The selected font's size in pixels follows the extents.
  StateChanged();
}

Size DeviceContext::HIMETRICtoDP(Size s) const {
  DeviceCaps caps = GetDeviceCaps();
  return Size{MapScale(s.cx, caps.logPixelsX, 2540), MapScale(s.cy, caps.logPixelsY, 2540)};
}

Size DeviceContext::DPtoHIMETRIC(Size s) const {
  DeviceCaps caps = GetDeviceCaps();
  return Size{MapScale(s.cx, 2540, caps.logPixelsX), MapScale(s.cy, 2540, caps.logPixelsY)};
}

int DeviceContext::SaveDC() {
  // Made in place: a line saves and restores the context around itself.
  Saved& s = saved_.emplace_back();
  s.state = state_;
  s.mapMode = mapMode_;
  s.windowExt = windowExt_;
  s.viewportExt = viewportExt_;
  s.windowOrg = windowOrg_;
  s.viewportOrg = viewportOrg_;
  SaveExtra();
  return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int level) {
  int depth = static_cast<int>(saved_.size());
  int target = level < 0 ? depth + level + 1 : level;
  if (target < 1 || target > depth) return false;
  // The saved levels from the target on are dropped: the target's state
  // is moved back, and the mapping worked out again only when its extents
  // differ from those in force.
  Saved& s = saved_[static_cast<std::size_t>(target - 1)];
  const bool extentsDiffer = windowExt_ != s.windowExt || viewportExt_ != s.viewportExt;
  state_ = std::move(s.state);
  mapMode_ = s.mapMode;
  windowExt_ = s.windowExt;
  viewportExt_ = s.viewportExt;
  windowOrg_ = s.windowOrg;
  viewportOrg_ = s.viewportOrg;
  if (extentsDiffer) ExtentsChanged();
  saved_.resize(static_cast<std::size_t>(target - 1));
  RestoreExtra(static_cast<std::size_t>(target - 1));
  StateChanged();
  return true;
}

int DeviceContext::SetROP2(int mode) { return std::exchange(state_.rop2, mode); }
ColorRef DeviceContext::SetBkColor(ColorRef c) { return std::exchange(state_.bkColor, c); }
int DeviceContext::SetBkMode(int mode) { return std::exchange(state_.bkMode, mode); }
unsigned DeviceContext::SetTextAlign(unsigned align) { return std::exchange(state_.textAlign, align); }
PenSpec DeviceContext::SelectPen(const PenSpec& pen) { return std::exchange(state_.pen, pen); }
BrushSpec DeviceContext::SelectBrush(const BrushSpec& brush) { return std::exchange(state_.brush, brush); }

FontPlace& DeviceContext::FreeFontPlace() {
  FontPlace* free = nullptr;
  if (fontPlaces_.size() >= kFontPlacesMade) {
    for (const std::unique_ptr<FontPlace>& place : fontPlaces_) {
      if (place.get() == state_.fontPlace || (free && place->lastUse >= free->lastUse)) continue;
      const bool named = std::any_of(saved_.begin(), saved_.end(),
                                     [&](const Saved& s) { return s.state.fontPlace == place.get(); });
      if (!named) free = place.get();
    }
  }
  if (!free) free = fontPlaces_.emplace_back(std::make_unique<FontPlace>()).get();
  // The place takes another description: what the device made of the one
  // it held is no longer its.
  free->deviceFont.reset();
  return *free;
}

void DeviceContext::SelectFont(const FontSpec& font) {
  if (GetFont() == font) return;
  FontPlace& place = FreeFontPlace();
  place.font = font;
  place.identity = 0;
  UseFontPlace(place, 0);
}

void DeviceContext::SelectIdentifiedFont(const FontSpec& font, std::uint64_t identity) {
  // Under another known identity the description is taken as another (a
  // line's runs switch between their two fonts): an equal one only costs
  // the finding of its data again.
  if (state_.fontIdentity == 0 && GetFont() == font) {
    // The same description: it takes the identity, which stands for it,
    // and its place is found under it from now on.
    state_.fontIdentity = identity;
    if (identity != 0) state_.fontPlace->identity = identity;
    return;
  }
  // A place kept under the identity holds the description it stands for.
  if (identity != 0) {
    for (const std::unique_ptr<FontPlace>& place : fontPlaces_) {
      if (place->identity == identity) {
        UseFontPlace(*place, identity);
        return;
      }
    }
  }
  FontPlace& place = FreeFontPlace();
  place.font = font;
  place.identity = identity;
  UseFontPlace(place, identity);
}

std::uint64_t NewFontIdentity() {
  static std::atomic<std::uint64_t> made{0};
  return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

Point DeviceContext::MoveTo(int x, int y) { return std::exchange(state_.position, Point{x, y}); }

bool DeviceContext::BitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy,
                           std::uint32_t rop) {
  // The source part has the destination's size in device pixels.
  Size device = LPtoDP(Size{width, height});
  return StretchBlt(Rect{x, y, x + width, y + height}, source, Rect{sx, sy, sx + device.cx, sy + device.cy}, rop);
}

std::unique_ptr<DeviceContext> DeviceContext::CreateMonoContext(MonoBitmap&) const { return nullptr; }

bool DeviceContext::DrawMonoBitmap(int x, int y, const MonoBitmap& image, int sourceX, int width) {
  if (image.IsEmpty() || width <= 0 || sourceX < 0 || sourceX + width > image.stride * 8) return false;
  // A band of rows at a time, so that no colour copy of the whole image is
  // ever held.
  constexpr int kBandRows = 64;
  const Point origin = LPtoDP(Point{x, y});
  SaveDC();
  SetMapMode(MM_TEXT);
  SetWindowOrg(0, 0);
  SetViewportOrg(0, 0);
  bool ok = true;
  for (int top = 0; top < image.height && ok; top += kBandRows) {
    const int rows = std::min(kBandRows, image.height - top);
    Bitmap band(width, rows, 0x00FFFFFF);
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < width; ++col)
        if (image.Pixel(sourceX + col, top + row)) band.At(col, row) = 0;
    ok = StretchBlt(Rect{origin.x, origin.y + top, origin.x + width, origin.y + top + rows}, band,
                    Rect{0, 0, width, rows}, SRCCOPY);
  }
  RestoreDC(-1);
  return ok;
}

bool DeviceContext::SetWorldTransform(const WorldTransform& m) { return m.IsIdentity(); }

bool DeviceContext::TextRunWithEffects(int, int, std::string_view, std::span<const int>, const TextRunEffects&) {
  return false;
}

void DeviceContext::TextOutScaled(int x, int y, std::string_view gbk, double scaleX) {
  (void)scaleX;
  TextOut(x, y, gbk);
}

void DeviceContext::TextOutUnseen(int x, int y, std::string_view gbk) {
  (void)x;
  (void)y;
  (void)gbk;
}

namespace {

// Calls `write`(x, bytes) for each character of a GBK text (one or two
// bytes), x moving on by the characters' advances.
template <class Write>
void EachCharacterAt(int x, std::string_view gbk, std::span<const int> advances, Write write) {
  std::size_t i = 0;
  for (std::size_t k = 0; i < gbk.size(); ++k) {
    const std::size_t n = static_cast<unsigned char>(gbk[i]) >= 0x80 && i + 1 < gbk.size() ? 2 : 1;
    write(x, gbk.substr(i, n));
    x += k < advances.size() ? advances[k] : 0;
    i += n;
  }
}

}  // namespace

void DeviceContext::TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) {
  EachCharacterAt(x, gbk, advances, [&](int at, std::string_view c) { TextOut(at, y, c); });
}

void DeviceContext::TextOutUnseenWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) {
  EachCharacterAt(x, gbk, advances, [&](int at, std::string_view c) { TextOutUnseen(at, y, c); });
}

}  // namespace platform
