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
// Memory stays within what the picture loader allows a picture: a logical
// screen larger than that is no animation, and an image descriptor that
// claims more than the logical screen is a bad image that stops the
// animation for good. The canvas is then dropped, so that the box shows its
// picture's first image as printing does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/device_context.h"

namespace pageview {

class AnimatedGif {
 public:
  AnimatedGif() = default;
  virtual ~AnimatedGif() { Reset(); }

  // Back to empty: no data, no table, no canvas, timing cleared.
  void Reset();
  // 1 when the bytes are a GIF file ("GIF87a" or "GIF89a", at least 14
  // bytes, a global colour table that fits in the file) that the player can
  // walk; 0 otherwise (the player is then empty). Nothing is decoded yet.
  int Load(std::span<const std::uint8_t> bytes);

  // Composes the next image on the canvas (made white on the first step).
  // False when no image could be found this step (the canvas stays).
  bool Step();
  // Stretches the canvas into the logical rectangle.
  void DrawCanvas(platform::DeviceContext& dc, const platform::Rect& rect) const;
  // One step, then the canvas into the rectangle.
  void DrawNextFrame(platform::DeviceContext& dc, const platform::Rect& rect);

  bool IsLoaded() const { return loaded_; }
  // A bad image has stopped the animation: no more steps, no canvas.
  bool IsStopped() const { return stopped_; }
  bool HasCanvas() const { return !canvas_.IsEmpty(); }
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
  struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> colours;  // pixels of the colour table
  };

  bool ReadByte(std::uint8_t& b);
  bool ReadWord(int& w);
  bool SkipSubBlocks();
  // Walks to the next image and decodes it; false when none was found.
  bool NextImage(Image& image);
  bool DecodeImage(Image& image);
  void Compose(const Image& image);
  void DisposePrevious();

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
};

}  // namespace pageview
