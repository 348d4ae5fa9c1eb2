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
// methods 0 and 1 leave it. That is done only once the next image has been
// decoded: an image cut short by the end of the file, or one that fails,
// leaves the canvas showing the last whole image. After the trailer the
// walk starts again at the first block, over the canvas as it is.
//
// The decoder reads only inside the file's bytes and writes only inside the
// image: a code table of 4096 entries, code widths up to 12 bits, image data
// that ends early or starts without a clear code, colour indices beyond the
// colour table (black) and images cut by the logical screen are all taken
// in stride.
//
// What a player costs is bounded whatever the file claims. A logical screen
// larger than the picture loader allows a picture is no animation. The
// canvas holds at most kMaxCanvasPixels, and no more cells than the size the
// box shows it at (ShowAt): a larger screen is composed at a lower
// resolution (every cell of the canvas shows the screen pixel at its
// top-left corner), which the box stretches as it would the full canvas.
// Only the pixels the canvas keeps are stored while an image is decoded, and
// an image decodes at most kMaxStepPixels pixels. The images decoded once
// are kept at the canvas's resolution while there is room (cells of one
// byte, kMaxKeptImageBytes for the program), so that the later rounds of
// the animation compose them without decoding again.
//
// A step may be taken in slices (Advance): each slice does about as much
// work as it is allowed (a pixel decoded, or a canvas cell made, put back,
// saved or composed, is one unit), so that the page window bounds the work
// of each tick of its timer across all its boxes, whatever the sizes. A new
// canvas is made a few rows a slice and shown once it is whole; an image is
// decoded a few codes a slice; and composing goes a row at a time, first
// the previous image's area put back as its disposal asks, then the new
// image's rows (the area under it saved first when its disposal asks): the
// order of a whole step, so that a step taken in slices ends on the very
// frame a whole step makes. A box drawn while a step composes shows the
// rows composed so far; the page window draws it again when the step ends.
//
// A step also keeps what the player holds (canvas, saved area, the image
// being decoded and the images kept) within the byte limit it is given; the
// page window gives each player what the animations of every open document
// leave of one budget (AnimationBytesHeld counts them all). An image
// descriptor that claims more than the logical screen, or memory refused
// (the limit, or the system), stops the animation for good: the canvas is
// dropped, so that the box shows its picture's first image as printing
// does. Kept images give way first: memory the canvas needs is taken from
// them before the animation is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/device_context.h"

namespace pageview {

// The bytes the players of the program hold together (canvases, saved
// areas, images being decoded and images kept), and of those the images
// kept.
std::size_t AnimationBytesHeld();
std::size_t AnimationKeptImageBytes();
// The work the players of the program have done (pixels decoded and canvas
// cells made or composed), for tests and measurements of what a tick of
// the page window costs.
std::uint64_t AnimationWorkDone();

class AnimatedGif {
 public:
  // The most pixels of a canvas: 1024 x 1024.
  static constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 20;
  // The most pixels one image decodes.
  static constexpr std::int64_t kMaxStepPixels = std::int64_t{1} << 24;
  // The byte limit of a step when none is given: a full canvas, a full
  // saved area and a few images kept.
  static constexpr std::size_t kMaxFrameBytes = static_cast<std::size_t>(kMaxCanvasPixels) * 4 * 3;
  // What the images kept by all the players of the program take at most.
  static constexpr std::size_t kMaxKeptImageBytes = std::size_t{32} << 20;

  // The canvas's cells over the logical screen: cell (x, y) shows the screen
  // pixel (ScreenX(x), ScreenY(y)).
  struct CanvasScale {
    int screenWidth = 1, screenHeight = 1;
    int width = 1, height = 1;
    // At most kMaxCanvasPixels cells, and no more across and down than
    // `shown` when it is given (not empty).
    static CanvasScale For(int screenWidth, int screenHeight, platform::Size shown = {});
    // The first cell whose pixel lies at or after the screen coordinate.
    int FirstCellX(int x) const;
    int FirstCellY(int y) const;
    int ScreenX(int cell) const;
    // The cell that shows screen row y, or -1.
    int CellY(int y) const;
    bool operator==(const CanvasScale&) const = default;
  };

  // One decoded image: its place on the logical screen, and the colour
  // indices of the canvas cells it covers (`area`, in canvas cells).
  struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    platform::Rect area{};
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> colours;  // pixels of the colour table
    std::size_t Bytes() const { return indices.capacity() + colours.capacity() * sizeof(std::uint32_t); }
  };

  // What a slice of a step came to.
  enum class Progress {
    kShown,       // the step is done: an image was composed
    kNoImage,     // the step is done without an image (the canvas stays)
    kUnfinished,  // the image is still being decoded: the step goes on later
  };

  AnimatedGif();
  virtual ~AnimatedGif();
  AnimatedGif(const AnimatedGif&) = delete;
  AnimatedGif& operator=(const AnimatedGif&) = delete;

  // Back to empty: no data, no table, no canvas, timing cleared.
  void Reset();
  // 1 when the bytes are a GIF file ("GIF87a" or "GIF89a", at least 14
  // bytes, a global colour table that fits in the file) that the player can
  // walk; 0 otherwise (the player is then empty). Nothing is decoded yet.
  int Load(std::span<const std::uint8_t> bytes);

  // One whole step: composes the next image on the canvas (made white on
  // the first step). False when no image could be found this step (the
  // canvas stays), or when the animation stopped. The player never holds
  // more than `byteLimit` bytes: what would need more stops the animation.
  bool Step(std::size_t byteLimit = kMaxFrameBytes);
  // A slice of a step: goes on with the step in progress, or starts the
  // next, doing about `work` units at most (beyond them at most one code's
  // pixels, or a row of the canvas twice); `work` is lowered by what was
  // done.
  Progress Advance(std::size_t byteLimit, std::int64_t& work);
  // The size in device pixels the canvas is drawn at. A canvas made for a
  // size whose cells it cannot show (or for more than twice the cells
  // shown) is made again at the next step, and the animation starts again
  // at its first image.
  void ShowAt(platform::Size pixels) { shownAt_ = pixels; }
  // Stretches the canvas into the logical rectangle.
  void DrawCanvas(platform::DeviceContext& dc, const platform::Rect& rect) const;
  // One step, then the canvas into the rectangle.
  void DrawNextFrame(platform::DeviceContext& dc, const platform::Rect& rect);

  bool IsLoaded() const { return loaded_; }
  // A bad image has stopped the animation: no more steps, no canvas.
  bool IsStopped() const { return stopped_; }
  bool HasCanvas() const { return !canvas_.IsEmpty(); }
  // The canvas has been through a whole step: the box shows it (while its
  // first image is still being decoded, the box shows its picture).
  bool ShowsCanvas() const { return !canvas_.IsEmpty() && composed_; }
  // A step is under way: its image is being decoded, or composed.
  bool IsDecoding() const { return decoding_ != nullptr; }
  bool IsComposing() const { return composing_ != nullptr; }
  // The bytes the player holds: canvas, saved area, the image being decoded
  // and the images kept.
  std::size_t FrameBytes() const;
  // The images kept, and the bytes they take.
  std::size_t KeptImages() const { return kept_.size(); }
  std::size_t KeptImageBytes() const { return keptBytes_; }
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
  struct Decoding;
  struct Composing;
  // An image kept: the image and where the walk goes on after it.
  struct KeptImage {
    std::shared_ptr<const Image> image;
    std::size_t end = 0;
  };

  bool ReadByte(std::uint8_t& b);
  bool ReadWord(int& w);
  bool SkipSubBlocks();
  // Walks to the next image descriptor; its offset (at the separator), or
  // false when none was found.
  bool NextImage(std::size_t& at);
  // Reads the descriptor, the colour table and the data of the image whose
  // separator was just read, and readies its decoding; false when the image
  // is cut short by the end of the data or claims more than the screen.
  bool BeginImage(std::size_t at, std::size_t byteLimit);
  // Decodes on for at most about `work` pixels; true when the image is done
  // (`failed` when its codes went wrong).
  bool DecodeSome(std::int64_t& work, bool& failed);
  // Makes the canvas on for about `work` cells; true when it is whole.
  bool MakeCanvasSome(std::int64_t& work);
  // Goes on with the step in progress, or starts the next (Advance).
  Progress StepSome(std::size_t byteLimit, std::int64_t& work);
  // Starts composing an image on the canvas (decoded just now, to be kept
  // from `start`, or kept before).
  void BeginCompose(std::shared_ptr<const Image> image, std::size_t start, bool keep);
  // Composes on for about `work` cells; true when the image is on the
  // canvas.
  bool ComposeSome(std::int64_t& work, std::size_t byteLimit);
  // Keeps the image just decoded, whose separator lies at `start`, when the
  // program's and the player's room allow.
  void Keep(std::shared_ptr<const Image> image, std::size_t start, std::size_t byteLimit);
  void DropKept();
  // Throws std::bad_alloc when `bytes` more would pass the limit, after
  // the kept images have given way.
  void Reserve(std::size_t bytes, std::size_t byteLimit);
  // Starts the animation again at the first image (a canvas of another
  // resolution).
  void StartOver();
  // Ends the animation and drops what it held.
  void Stop();
  // Brings the program's count of held bytes up to date.
  void Account();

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
  // A canvas being made (at scale_): the rows made so far.
  bool makingCanvas_ = false;
  std::vector<std::uint32_t> building_;
  bool composed_ = false;  // a step has ended on the canvas
  CanvasScale scale_;
  platform::Size shownAt_{};
  std::unique_ptr<Decoding> decoding_;
  std::unique_ptr<Composing> composing_;
  std::map<std::size_t, KeptImage> kept_;  // by the offset of their separators
  std::size_t keptBytes_ = 0;
  std::size_t accounted_ = 0;  // what the program's count holds of this player
};

}  // namespace pageview
