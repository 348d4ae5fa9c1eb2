/*
 * Works out a linear colour gradient pixel by pixel and paints rectangles and mitred frames with
 * it. DrawFrame hands four bands to FillRect, which cuts a rectangle into tiles and runs Create
 * and then Draw for each one; Draw copies the bitmap that CreateBitmap makes from the pixels
 * Create left. These steps share one pixel buffer and one stop buffer, so painting tiles replaces
 * a gradient built earlier. Serialize keeps only the parameters and calls Create again on loading.
 */
#include "pageobjects/ctpic.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pageobjects/geometry.h"
#include "textcore/units.h"

namespace pageview {

using platform::DeviceContext;
using platform::Point;

namespace {

// The most pixels one gradient holds: an A4 page at 600 dots per inch has
// about 35 million; the fills themselves work in tiles of 50 x 50.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

ColorRef LoadStop(const std::uint8_t* p) {
  return static_cast<ColorRef>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace

CCtPic::CCtPic() { Reset(); }

// Only the buffers and kind_ change. Sizes, stop count and clip rectangle keep their last values,
// so kind_ has to be tested before they are used.
void CCtPic::Reset() {
  pixels_.Empty();
  stops_.Empty();
  kind_ = 0;
}

int CCtPic::Create(int kind, int width, int height, std::span<const ColorRef> stops, Rect* clip) {
  if (kind == 0 || kind < -4 || kind > 4 || stops.size() < 2) return 0;
  Reset();
  if ((width <= 0 && height <= 0) || width < 0 || height < 0) return 0;
  Rect area{0, 0, width, height};
  // The clamped rectangle goes back to the caller. On an area 100 wide and 50 high, a clip of
  // (-10, 20, 80, 400) becomes (0, 20, 80, 50), which holds 80 x 30 pixels in 9600 bytes.
  if (clip) {
    clip->left = std::max(clip->left, 0);
    clip->top = std::max(clip->top, 0);
    clip->right = std::min(clip->right, width);
    clip->bottom = std::min(clip->bottom, height);
    if (clip->right <= clip->left || clip->bottom <= clip->top) return 0;
    area = *clip;
  }
  const int clipWidth = std::max(0, area.Width());
  const int clipHeight = std::max(0, area.Height());
  std::uint64_t pixelBytes = static_cast<std::uint64_t>(clipWidth) * clipHeight * 4;
  // More pixels than a whole page at printer resolution counts as a failed
  // allocation (a damaged stored gradient must not take the memory).
  if (pixelBytes > kMaxPixels * 4 || stops.size() > 0x1FFFFFFF) return 0;
  std::uint8_t* pixels = pixels_.Allocate(static_cast<std::uint32_t>(pixelBytes), true);
  std::uint8_t* stopBytes = stops_.Allocate(static_cast<std::uint32_t>(stops.size() * 4), false);
  if ((!pixels && pixelBytes > 0) || !stopBytes) {
    Reset();
    return 0;
  }
  for (std::size_t i = 0; i < stops.size(); ++i) {
    for (int b = 0; b < 4; ++b) stopBytes[i * 4 + b] = static_cast<std::uint8_t>(stops[i] >> (8 * b));
  }
  kind_ = kind;
  width_ = width;
  height_ = height;
  // ColourAt reads the stop count and the stop buffer, so both have to be in place before the
  // colour table is filled.
  stopCount_ = static_cast<int>(stops.size());
  clip_ = area;

  // Positions and lengths in 64 bits: a damaged stored gradient may name an
  // area near the 32-bit limits, whose diagonal positions do not fit in int.
  using i64 = std::int64_t;
  const i64 w = width;
  const i64 h = height;
  // Diagonals measure twice the shorter side. At 200 x 50 the length is 100 while u + v runs to
  // 248, so with two stops the last stop's colour fills everything from position 100 on.
  i64 length = 2 * std::min(w, h);
  if (kind == 1 || kind == -1) length = h;
  if (kind == 2 || kind == -2) length = w;
  // Gives the distance from the edge or corner where stop 0 lies. Negative kinds mirror it: for
  // kind -1 and a height of 50, v = 49 gives 0 and v = 0 gives 49. Inside the area it is never
  // negative.
  auto positionOf = [&](i64 u, i64 v) -> i64 {
    switch (kind) {
      case 1: return v;
      case -1: return h - 1 - v;
      case 2: return u;
      case -2: return w - 1 - u;
      case 3: return u + v;
      case -3: return (w - 1 - u) + (h - 1 - v);
      case 4: return (w - 1 - u) + v;
      default: return u + (h - 1 - v);  // -4
    }
  };
  if (clipWidth == 0 || clipHeight == 0) return 1;
  // The position is linear in u and v: its range over the clip lies between
  // the corners, and each position's colour is worked out once.
  const i64 corners[4] = {positionOf(area.left, area.top), positionOf(area.right - 1, area.top),
                          positionOf(area.left, area.bottom - 1), positionOf(area.right - 1, area.bottom - 1)};
  const i64 lowest = *std::min_element(corners, corners + 4);
  const i64 highest = *std::max_element(corners, corners + 4);
  // One entry per position: a 50 x 50 tile of a diagonal has 99 positions for its 2500 pixels. The
  // count cannot exceed the number of pixels, so the limit on pixels holds for this table too.
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(highest - lowest) + 1);
  for (i64 p = lowest; p <= highest; ++p) {
    ColorRef c = ColourAt(p, length);
    colours[static_cast<std::size_t>(p - lowest)] = static_cast<std::uint32_t>(
        platform::GetBValue(c) | (platform::GetGValue(c) << 8) | (platform::GetRValue(c) << 16));
  }
  for (int row = 0; row < clipHeight; ++row) {
    const int v = area.bottom - 1 - row;  // the first row held is the bottom one
    std::uint8_t* out = pixels + static_cast<std::size_t>(row) * clipWidth * 4;
    for (int column = 0; column < clipWidth; ++column) {
      const std::uint32_t c = colours[static_cast<std::size_t>(positionOf(area.left + column, v) - lowest)];
      out[column * 4 + 0] = static_cast<std::uint8_t>(c);
      out[column * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
      out[column * 4 + 2] = static_cast<std::uint8_t>(c >> 16);
      out[column * 4 + 3] = 0;
    }
  }
  return 1;
}

// Splits the length into n - 1 whole-number segments and blends the two stops around the position.
// With 3 stops on a length of 100 a segment is 50, and position 75 lies halfway between stops 1
// and 2.
ColorRef CCtPic::ColourAt(std::int64_t position, std::int64_t length) const {
  const int n = stopCount_;
  const std::uint8_t* stops = stops_.GetData();
  if (n < 1 || !stops) return 0;
  if (n < 2) return LoadStop(stops);
  // A length below n - 1 makes the segment 0; index and fraction then stay 0 and stop 0 is the
  // result.
  const std::int64_t segment = length / (n - 1);
  const std::int64_t index = segment != 0 ? position / segment : 0;
  // The division can leave a remainder: 4 stops on 100 give segments of 33, so position 99 has
  // index 3 and takes the last stop. The test also keeps index + 1 inside the stop buffer.
  if (index > n - 2) return LoadStop(stops + static_cast<std::size_t>(n - 1) * 4);
  float fraction = 0;
  if (segment != 0) fraction = static_cast<float>(position % segment) / static_cast<float>(segment);
  fraction = std::min(fraction, 1.0f);
  const ColorRef a = LoadStop(stops + static_cast<std::size_t>(index) * 4);
  const ColorRef b = LoadStop(stops + static_cast<std::size_t>(index + 1) * 4);
  auto channel = [fraction](int from, int to) {
    return from + static_cast<int>(static_cast<float>(to - from) * fraction);
  };
  return platform::RGB(channel(platform::GetRValue(a), platform::GetRValue(b)),
                       channel(platform::GetGValue(a), platform::GetGValue(b)),
                       channel(platform::GetBValue(a), platform::GetBValue(b)));
}

platform::Bitmap CCtPic::CreateBitmap() const {
  const int w = clip_.Width();
  const int h = clip_.Height();
  const std::uint8_t* pixels = pixels_.GetData();
  if (kind_ == 0 || w <= 0 || h <= 0 || !pixels) return {};
  platform::Bitmap bitmap(w, h, 0);
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* in = pixels + static_cast<std::size_t>(row) * w * 4;
    const int y = h - 1 - row;
    for (int x = 0; x < w; ++x)
      bitmap.At(x, y) = static_cast<std::uint32_t>(in[x * 4] | (in[x * 4 + 1] << 8) | (in[x * 4 + 2] << 16));
  }
  return bitmap;
}

int CCtPic::Draw(DeviceContext& dc, int x, int y, std::uint32_t rop) {
  platform::Bitmap bitmap = CreateBitmap();
  if (bitmap.IsEmpty()) return 0;
  int saved = dc.SaveDC();
  // The point has to be converted while the caller's mapping is in force, before the switch to
  // device units.
  Point at = dc.LPtoDP(Point{x, y});
  textcore::SwitchToDeviceUnits(dc);
  dc.BitBlt(at.x, at.y, bitmap.width, bitmap.height, bitmap, 0, 0, rop);
  dc.RestoreDC(saved);
  return 1;
}

int CCtPic::FillRect(DeviceContext& dc, const Rect& r, const Rect* clip, int kind, std::span<const ColorRef> stops,
                     std::uint32_t rop) {
  if (kind == 0 || kind < -4 || kind > 4 || stops.size() < 2) return 0;
  Rect device = dc.LPtoDP(r).Normalized();
  if (device.IsEmpty()) return 0;
  // Wider or higher than 32 bits can count: a damaged size, not drawn.
  if (static_cast<std::int64_t>(device.right) - device.left > INT32_MAX ||
      static_cast<std::int64_t>(device.bottom) - device.top > INT32_MAX)
    return 0;
  Rect deviceClip;
  if (clip) deviceClip = dc.LPtoDP(*clip).Normalized();
  int saved = dc.SaveDC();
  textcore::SwitchToDeviceUnits(dc);
  int result = 1;
  const int w = device.Width();
  const int h = device.Height();
  // Only the rows and columns of tiles that can meet the clip rectangle and
  // the context's clip box are walked (tiles beyond them would not show);
  // the tiles keep their places on the rectangle's grid.
  Rect reach = dc.GetClipBox();
  if (clip) reach = reach.Intersected(deviceClip);
  auto firstTile = [](int from, int clipEdge) -> std::int64_t {
    // Rounds down to a tile edge: from 10 with a clip edge of 135 gives 110, the start of the tile
    // that holds 135.
    return clipEdge > from ? from + (static_cast<std::int64_t>(clipEdge) - from) / kTileSize * kTileSize : from;
  };
  const std::int64_t firstTop = firstTile(device.top, reach.top);
  const std::int64_t firstLeft = firstTile(device.left, reach.left);
  const std::int64_t endTop = reach.IsEmpty() ? firstTop : std::min(device.bottom, reach.bottom);
  const std::int64_t endLeft = reach.IsEmpty() ? firstLeft : std::min(device.right, reach.right);
  for (std::int64_t rowAt = firstTop; rowAt < endTop && result; rowAt += kTileSize) {
    for (std::int64_t columnAt = firstLeft; columnAt < endLeft; columnAt += kTileSize) {
      const int top = static_cast<int>(rowAt);
      const int left = static_cast<int>(columnAt);
      Rect tile{left, top, static_cast<int>(std::min<std::int64_t>(columnAt + kTileSize, device.right)),
                static_cast<int>(std::min<std::int64_t>(rowAt + kTileSize, device.bottom))};
      if (clip) {
        tile = tile.Intersected(deviceClip);
        if (tile.IsEmpty()) continue;
      }
      // The tile is given relative to the whole rectangle while Create still gets the full w and
      // h, so the tiles join into one continuous gradient.
      Rect relative{tile.left - device.left, tile.top - device.top, tile.right - device.left, tile.bottom - device.top};
      if (!Create(kind, w, h, stops, &relative)) {
        result = 0;
        break;
      }
      Draw(dc, tile.left, tile.top, rop);
    }
  }
  Reset();
  dc.RestoreDC(saved);
  return result;
}

int CCtPic::DrawFrame(DeviceContext& dc, const Rect& r, const Rect* clip, platform::Size band, int flagCode,
                      bool outside, std::span<const ColorRef> stops, std::uint32_t rop) {
  if (stops.size() < 2 || band.cx <= 0 || band.cy <= 0) return 0;
  Rect outer;
  Rect inner;
  if (outside) {
    inner = r;
    outer = Rect{r.left - band.cx, r.top - band.cy, r.right + band.cx, r.bottom + band.cy};
  } else {
    outer = r;
    // At most half the rectangle, so that opposite bands cannot overlap: a width of 30 cuts a band
    // of 20 to 15. A width of 1 leaves 0 and nothing is drawn.
    band.cx = std::min(band.cx, r.Width() / 2);
    band.cy = std::min(band.cy, r.Height() / 2);
    if (band.cx <= 0 || band.cy <= 0) return 0;
    inner = Rect{r.left + band.cx, r.top + band.cy, r.right - band.cx, r.bottom - band.cy};
  }
  const int thousands = (flagCode / 1000) % 10;
  const int hundreds = (flagCode / 100) % 10;
  const int tens = (flagCode / 10) % 10;
  const int units = flagCode % 10;
  const int topKind = 1;
  const int leftKind = (thousands % 2) ? -2 : 2;
  int bottomKind;
  int rightKind;
  // With an even units digit the bottom and right bands run against the top and left ones. If the
  // thousands digit is even too, all four bands have the first stop of the list on their outer
  // edge.
  if (units % 2) {
    bottomKind = 1;
    rightKind = leftKind;
  } else {
    bottomKind = -1;
    rightKind = -leftKind;
  }
  std::vector<ColorRef> list(stops.begin(), stops.end());
  // Reversal comes before mirroring: with both digits odd, stops A B C become C B A, then C B A B
  // C.
  if (tens % 2) std::reverse(list.begin(), list.end());
  if (hundreds % 2) {
    const std::size_t n = list.size();
    for (std::size_t i = n - 1; i-- > 0;) list.push_back(list[i]);
  }

  // The top and bottom bands take the full width, corners included; the sides are painted over
  // them afterwards, and their slanted clips make the mitres.
  if (!FillRect(dc, Rect{outer.left, outer.top, outer.right, inner.top}, clip, topKind, list, rop)) return 0;
  if (!FillRect(dc, Rect{outer.left, inner.bottom, outer.right, outer.bottom}, clip, bottomKind, list, rop)) return 0;

  // Each side is clipped to its mitred band, cut to what can show: a band
  // around a huge rectangle is far larger than the surface.
  auto quad = [&dc](Point a, Point b, Point c, Point d) {
    const Point points[4] = {dc.LPtoDP(a), dc.LPtoDP(b), dc.LPtoDP(c), dc.LPtoDP(d)};
    IntersectClipPolygonVisible(dc, points);
  };
  // Each side needs its own saved state, since clips only intersect: with the left side's clip
  // still set, the right side would have nothing left to draw into.
  int saved = dc.SaveDC();
  quad(Point{outer.left, outer.top}, Point{outer.left, outer.bottom}, Point{inner.left, inner.bottom},
       Point{inner.left, inner.top});
  int result = FillRect(dc, Rect{outer.left, outer.top, inner.left, outer.bottom}, clip, leftKind, list, rop);
  dc.RestoreDC(saved);
  if (result) {
    saved = dc.SaveDC();
    quad(Point{inner.right, inner.top}, Point{inner.right, inner.bottom}, Point{outer.right, outer.bottom},
         Point{outer.right, outer.top});
    result = FillRect(dc, Rect{inner.right, outer.top, outer.right, outer.bottom}, clip, rightKind, list, rop);
    dc.RestoreDC(saved);
  }
  return result;
}

void CCtPic::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSerialTag << static_cast<std::int32_t>(kind_);
    if (kind_ == 0) return;
    ar << static_cast<std::int32_t>(width_) << static_cast<std::int32_t>(height_)
       << static_cast<std::int32_t>(stopCount_);
    ar << static_cast<std::int32_t>(clip_.left) << static_cast<std::int32_t>(clip_.top)
       << static_cast<std::int32_t>(clip_.right) << static_cast<std::int32_t>(clip_.bottom);
    const std::uint8_t* stops = stops_.GetData();
    if (stops_.GetSize() >= static_cast<std::uint32_t>(stopCount_) * 4 && stopCount_ > 0)
      ar.Write(stops, static_cast<std::size_t>(stopCount_) * 4);
    return;
  }
  Reset();
  std::uint16_t tag = 0;
  ar >> tag;
  if (tag != kSerialTag) throw textcore::CArchiveException(textcore::CArchiveException::generic);
  std::int32_t kind = 0;
  ar >> kind;
  if (kind == 0) return;
  std::int32_t width = 0, height = 0, count = 0;
  Rect clip;
  ar >> width >> height >> count >> clip.left >> clip.top >> clip.right >> clip.bottom;
  std::vector<ColorRef> stops;
  if (count > 0) {
    std::uint64_t bytes = static_cast<std::uint64_t>(count) * 4;
    // Checked before the resize, so a damaged count cannot ask for more stops than the archive has
    // bytes for.
    if (bytes > ar.BytesLeft()) {
      Reset();
      throw textcore::CArchiveException(textcore::CArchiveException::generic);
    }
    stops.resize(static_cast<std::size_t>(count));
    for (auto& stop : stops) ar >> stop;
  }
  // Create makes the pixels again. Values it refuses, such as a stop count of 0, leave the picture
  // empty and raise no exception.
  Create(kind, width, height, stops, &clip);
}

}  // namespace pageview
