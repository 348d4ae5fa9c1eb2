// AnimatedGif: the player of a picture box's animated GIF picture. It reads
// the GIF file itself (the system picture loader shows only the first
// image): it walks the file's blocks, decodes each image with its own LZW
// decoder and composes the images on a canvas of the file's logical screen
// size, one image a step. The page window's timer decides when a box takes
// its next step (the delay of the image's graphic control extension, in
// hundredths of a second, or 50 ms without one) and has the box drawn again;
// on the screen a box that has stepped shows the canvas, printing always
// shows the picture's first image.
//
// Composition: an image with a transparent colour index leaves the canvas
// as it was under its transparent pixels. Before the next image, the area of
// the previous one is put back as its disposal asks: method 2 clears it to
// white (the canvas's background), method 3 restores what lay under it;
// methods 0 and 1 leave it. After the trailer the walk starts again at the
// first block, over the canvas as it is.
//
// The decoder reads only inside the file's bytes and writes only inside the
// image: a code table of 4096 entries, code widths up to 12 bits, image data
// that ends early or starts without a clear code, colour indices beyond the
// colour table (black) and images cut by the logical screen are all taken
// in stride.
//
// What a player costs is bounded whatever the file claims. A logical screen
// larger than the picture loader allows a picture is no animation. The
// canvas holds at most kMaxCanvasPixels: a larger screen is composed at a
// lower resolution (every cell of the canvas shows the screen pixel at its
// top-left corner), which the box stretches as it would the full canvas.
// Only the pixels the canvas keeps are stored while an image is decoded, and
// a step decodes at most kMaxStepPixels pixels. A step also keeps the
// canvas and the saved area within the byte limit it is given (the page
// window shares one limit among the animations of a document). An image
// descriptor that claims more than the logical screen, or memory refused
// (the limit, or the system), stops the animation for good: the canvas is
// dropped, so that the box shows its picture's first image as printing does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/device_context.h"

namespace pageview {

class AnimatedGif {
 public:
  // The most pixels of a canvas: 1024 x 1024.
  static constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 20;
  // The most pixels one step decodes.
  static constexpr std::int64_t kMaxStepPixels = std::int64_t{1} << 24;
  // The byte limit of a step when none is given: a full canvas and a full
  // saved area.
  static constexpr std::size_t kMaxFrameBytes = static_cast<std::size_t>(kMaxCanvasPixels) * 4 * 2;

  // The canvas's cells over the logical screen: cell (x, y) shows the screen
  // pixel (ScreenX(x), ScreenY(y)).
  struct CanvasScale {
    int screenWidth = 1, screenHeight = 1;
    int width = 1, height = 1;
    static CanvasScale For(int screenWidth, int screenHeight);
    // The first cell whose pixel lies at or after the screen coordinate.
    int FirstCellX(int x) const;
    int FirstCellY(int y) const;
    int ScreenX(int cell) const;
    // The cell that shows screen row y, or -1.
    int CellY(int y) const;
  };

  // One decoded image: its place on the logical screen, and the colour
  // indices of the canvas cells it covers (`area`, in canvas cells).
  struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    platform::Rect area{};
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> colours;  // pixels of the colour table
  };

  AnimatedGif() = default;
  virtual ~AnimatedGif() { Reset(); }

  // Back to empty: no data, no table, no canvas, timing cleared.
  void Reset();
  // 1 when the bytes are a GIF file ("GIF87a" or "GIF89a", at least 14
  // bytes, a global colour table that fits in the file) that the player can
  // walk; 0 otherwise (the player is then empty). Nothing is decoded yet.
  int Load(std::span<const std::uint8_t> bytes);

  // Composes the next image on the canvas (made white on the first step).
  // False when no image could be found this step (the canvas stays), or
  // when the animation stopped. The canvas and the saved area never take
  // more than `byteLimit` bytes: what would need more stops the animation.
  bool Step(std::size_t byteLimit = kMaxFrameBytes);
  // Stretches the canvas into the logical rectangle.
  void DrawCanvas(platform::DeviceContext& dc, const platform::Rect& rect) const;
  // One step, then the canvas into the rectangle.
  void DrawNextFrame(platform::DeviceContext& dc, const platform::Rect& rect);

  bool IsLoaded() const { return loaded_; }
  // A bad image has stopped the animation: no more steps, no canvas.
  bool IsStopped() const { return stopped_; }
  bool HasCanvas() const { return !canvas_.IsEmpty(); }
  // The bytes the canvas and the saved area hold.
  std::size_t FrameBytes() const;
  const platform::Bitmap& Canvas() const { return canvas_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  // Three bytes (red, green, blue) an entry.
  const std::vector<std::uint8_t>& globalTable() const { return globalTable_; }
  // The blocks after the header and the global table.
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::size_t readPosition() const { return readPosition_; }
  // The delay of the image shown last, in hundredths of a second (0: none).
  int delay() const { return delay_; }
  // The wait before the next step in milliseconds.
  int WaitMilliseconds() const { return delay_ > 0 ? delay_ * 10 : 50; }

  // The page window's timing: the tick of the last step, 0 before the first.
  std::uint64_t m_lastStepTime = 0;

 private:
  bool ReadByte(std::uint8_t& b);
  bool ReadWord(int& w);
  bool SkipSubBlocks();
  // Walks to the next image and decodes it; false when none was found.
  bool NextImage(Image& image);
  bool DecodeImage(Image& image);
  void Compose(const Image& image, std::size_t byteLimit);
  void DisposePrevious();
  // Throws std::bad_alloc when `pixels` more would pass the limit.
  void Reserve(std::size_t pixels, std::size_t byteLimit) const;
  // Ends the animation and drops what it held.
  void Stop();

  bool loaded_ = false;
  bool stopped_ = false;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::vector<std::uint8_t> globalTable_;
  std::vector<std::uint8_t> data_;
  std::size_t readPosition_ = 0;
  // The latest graphic control extension.
  int delay_ = 0;
  int disposal_ = 0;
  bool transparent_ = false;
  int transparentIndex_ = 0;
  // The image drawn last and what it asks to be done with its area.
  platform::Rect previous_{};
  int previousDisposal_ = 0;
  platform::Bitmap saved_;
  platform::Bitmap canvas_;
  CanvasScale scale_;
};

}  // namespace pageview
