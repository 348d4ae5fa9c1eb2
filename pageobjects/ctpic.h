// CCtPic: a generated colour gradient, built as 32-bit pixels and drawn
// through the device context. Rectangle objects, ornamental borders, the
// line engine's character backgrounds and dialog previews draw with it.
//
// A gradient runs over an area of width w and height h in one of eight
// directions (GradientKind); the colour stops divide its length into equal
// segments. Only the pixels of a clip rectangle of the area are held, so a
// large area can be drawn tile by tile (FillRect never builds more than
// 50 x 50 device pixels at a time).
//
// Stored form (the pixels are made again on loading): tag 0x4354, kind
// (0 ends the record), width, height, stop count n, clip rectangle (left,
// top, right, bottom), then the n stops; all 32-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "pageobjects/mem.h"
#include "platform/device_context.h"
#include "textcore/archive.h"

namespace pageview {

using platform::ColorRef;
using platform::Rect;

// Direction of a gradient: where stop 0 lies. Negative kinds run the other
// way; 0 is no gradient.
enum GradientKind {
  kGradientNone = 0,
  kGradientVertical = 1,     // stop 0 at the top (-1: at the bottom)
  kGradientHorizontal = 2,   // stop 0 at the left (-2: at the right)
  kGradientDiagonal = 3,     // stop 0 at the top-left corner (-3: bottom-right)
  kGradientAntiDiagonal = 4  // stop 0 at the top-right corner (-4: bottom-left)
};

// How callers hand a gradient over: kind, then up to 8 stops (rectangle
// objects keep it in 40 bytes).
struct GradientSpec {
  std::int32_t kind = 0;
  std::int32_t count = 0;
  ColorRef stops[8] = {};
  std::span<const ColorRef> Stops() const {
    return {stops, static_cast<std::size_t>(count < 0 ? 0 : (count > 8 ? 8 : count))};
  }
};

class CCtPic : public textcore::CObject {
 public:
  static constexpr std::uint16_t kSerialTag = 0x4354;
  static constexpr int kTileSize = 50;

  CCtPic();
  ~CCtPic() override = default;

  // Empties both buffers; the kind becomes 0.
  void Reset();
  // Builds the pixels of the clip rectangle (the whole area without one; the
  // caller's rectangle is clamped to the area in place). 1 when built; 0 for
  // kind 0 or beyond 4 in magnitude, fewer than 2 stops (these leave the
  // picture as it was), width and height both not positive or either
  // negative, an empty clamped clip rectangle or no memory (these leave it
  // empty). A width of 0 with a positive height gives an empty gradient and 1.
  int Create(int kind, int width, int height, std::span<const ColorRef> stops, Rect* clip = nullptr);
  // The colour of position p on a length L with the held stops.
  ColorRef ColourAt(std::int64_t position, std::int64_t length) const;
  // The held pixels as a bitmap of the clip rectangle's size; empty when
  // nothing is built.
  platform::Bitmap CreateBitmap() const;
  // Copies the gradient with its own pixel size to the logical point.
  int Draw(platform::DeviceContext& dc, int x, int y, std::uint32_t rop = platform::SRCCOPY);
  // Fills a logical rectangle with a gradient, tile by tile; the clip
  // rectangle (logical) skips tiles outside it. Leaves the picture empty.
  int FillRect(platform::DeviceContext& dc, const Rect& r, const Rect* clip, int kind, std::span<const ColorRef> stops,
               std::uint32_t rop = platform::SRCCOPY);
  // A frame of four gradient bands with mitred corners around (outside = 1)
  // or inside a logical rectangle. The flag code's decimal digits: units odd
  // = bottom and right bands run like top and left, tens odd = stops
  // reversed, hundreds odd = stops mirrored, thousands odd = left band from
  // the inside.
  int DrawFrame(platform::DeviceContext& dc, const Rect& r, const Rect* clip, platform::Size band, int flagCode,
                bool outside, std::span<const ColorRef> stops, std::uint32_t rop = platform::SRCCOPY);

  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CCtPic>(); }

  int kind() const { return kind_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const Rect& clip() const { return clip_; }
  int stopCount() const { return stopCount_; }
  // The held pixels: rows of blue, green, red, 0, bottom row first.
  std::span<const std::uint8_t> Pixels() const { return pixels_.Bytes(); }

 private:
  CMem pixels_;
  int kind_ = 0;
  int width_ = 0;
  int height_ = 0;
  CMem stops_;
  int stopCount_ = 0;
  Rect clip_;
};

}  // namespace pageview
