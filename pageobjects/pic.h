// CPic: a picture held as the unchanged bytes of its file and drawn through
// the platform's picture decoder (platform/picture.h). It is the fill
// picture of rectangle objects, the picture of picture boxes, the page
// background, and is drawn inline by the line engine and by previews.
//
// Stored form: tag 0x4947, a 32-bit byte count (0 for an empty picture),
// then the file's bytes.
//
// Decoded pictures are kept in one program-wide cache bounded in bytes,
// keyed by the pictures' bytes (pictures with the same bytes share it). On
// the screen a picture is drawn from a copy reduced to the size it is shown
// at, so that a large picture costs what its frame shows; these copies are
// kept apart from the decoded pictures, so that decoding one picture never
// pushes them out. The printer gets a picture at the resolution its printed
// size needs (kPrintPictureDpi at most); a picture that cannot be had for
// lack of memory on the printer stops the print job (std::bad_alloc) rather
// than leave a gap on the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/device_context.h"
#include "platform/picture.h"
#include "textcore/archive.h"

namespace pageview {

using platform::ColorRef;
using platform::Rect;
using platform::Size;

// How a picture sits in its frame.
enum PicturePlacement {
  kPlaceStretch = 0,
  kPlaceTopLeft = 1,
  kPlaceTopCentre = 2,
  kPlaceTopRight = 3,
  kPlaceMiddleLeft = 4,
  kPlaceCentre = 5,
  kPlaceMiddleRight = 6,
  kPlaceBottomLeft = 7,
  kPlaceBottomCentre = 8,
  kPlaceBottomRight = 9,
  kPlaceTile = 10,        // natural size tiled from the frame's top-left corner
  kPlaceFitAndTile = 11,  // fitted keeping the aspect, then tiled
  kPlaceFitCentred = 12,  // fitted keeping the aspect, then centred
};

// The parameters of CPic::Render; lengths in the device context's logical
// units.
struct PictureDrawParams {
  PictureDrawParams(platform::DeviceContext& context, int atX, int atY) : dc(&context), x(atX), y(atY) {}
  platform::DeviceContext* dc;
  ColorRef background = platform::kAutoColor;  // filled under the picture off-screen; automatic = white
  int x = 0;
  int y = 0;
  int width = 0;     // 0 or less: natural width, and the picture is stretched
  int height = 0;    // 0 or less: natural height, and the picture is stretched
  Rect clip;         // tiles outside it are skipped; empty = no clipping
  int cropLeft = 0;  // the shown part of the picture (absolute values used;
  int cropTop = 0;   // a width or height of 0 runs to the picture's edge)
  int cropWidth = 0;
  int cropHeight = 0;
  int scaleX = 1000;  // per mille on the natural size in placements 1 to 10; 0 = unscaled
  int scaleY = 1000;
  int placement = kPlaceStretch;
  std::uint32_t rop = 0;  // 0 draws directly; else through an off-screen bitmap with this operation
};

// Set while a sheet is printed with the print option that draws every
// picture through an off-screen bitmap.
inline bool SecondPictureMethod = false;

// The picture folder; relative picture names are looked up there. It is
// the folder "PIC" beside the program (its name matched without regard to
// case) unless another was set; setting an empty path goes back to that.
void SetPictureFolder(const std::filesystem::path& folder);
std::filesystem::path PictureFolder();

// Whether a picture name taken from document text stays inside the picture
// folder: not empty, not absolute (no leading separator, no drive), and no
// ".." component. Separators are "\" and "/"; double-byte characters are
// skipped whole.
bool IsSafePictureName(std::string_view gbkName);

// What the decoded pictures kept for drawing take together, in bytes: the
// pictures as decoded (and their forms for printing), and apart from them
// the copies the screen shows.
inline constexpr std::int64_t kDecodedPictureBytes = std::int64_t{96} << 20;
inline constexpr std::int64_t kShownPictureBytes = std::int64_t{64} << 20;
// A picture whose decoded pixels take more is decoded for each use and not
// kept; the screen keeps copies of it reduced to what it shows.
inline constexpr std::int64_t kKeptDecodedBytes = kDecodedPictureBytes / 2;
// The most pixels of a copy for the screen made from a picture that is not
// kept (2048 x 2048): drawn larger, it is stretched.
inline constexpr std::int64_t kScreenCopyPixels = std::int64_t{1} << 22;

// The most dots per inch a picture is printed at: a printer of a higher
// resolution gets the picture at this one, stretched.
inline constexpr int kPrintPictureDpi = 300;

// A picture's bytes as the cache knows them.
struct PictureKey {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::size_t size = 0;
  static PictureKey Of(std::span<const std::uint8_t> bytes);
  auto operator<=>(const PictureKey&) const = default;
};

class CPic : public textcore::CObject {
 public:
  static constexpr std::uint16_t kSerialTag = 0x4947;

  CPic();
  explicit CPic(std::string_view gbkFileName);
  explicit CPic(std::span<const std::uint8_t> bytes);
  ~CPic() override;
  CPic(const CPic&) = delete;
  CPic& operator=(const CPic&) = delete;

  // Loads a picture file (GBK name; a relative name is looked up in the
  // picture folder, letters matched without regard to case; a name without
  // a dot gets ".jpg"). 1 loaded, 0 failed (the picture is then empty).
  int LoadFromFile(std::string_view gbkFileName);
  // The same for a name taken from document text: a name that would leave
  // the picture folder is refused.
  int LoadFromDocumentName(std::string_view gbkName);
  int LoadFromMemory(std::span<const std::uint8_t> bytes);
  void FreeData();
  bool IsEmpty() const { return data_.empty(); }
  std::span<const std::uint8_t> Data() const { return data_; }

  // The decoded picture (decoding on demand through the cache), or null.
  std::shared_ptr<const platform::Picture> GetPicture();
  // The picture to draw on the screen at this pixel size of the whole
  // picture: a copy reduced to it (made once and kept in the cache), or the
  // decoded picture when it is not larger; null when it cannot be decoded.
  std::shared_ptr<const platform::Picture> GetScreenPicture(Size pixels);
  // The picture to print at this pixel size of the whole picture: decoded
  // at no more than it (a JPEG reduced as it is decoded, a large GIF's
  // first image composed at it) and kept for the next use; null when it
  // cannot be decoded. Throws std::bad_alloc when its memory is refused.
  std::shared_ptr<const platform::Picture> GetPrintPicture(Size pixels);
  // The natural size in the context's logical units / in 0.1 mm.
  Size GetSizeOnDC(const platform::DeviceContext& dc) const;
  Size GetSizeTenthMm() const { return Size{natural_.cx / 10, natural_.cy / 10}; }
  // The natural size in HIMETRIC ((0, 0) while empty).
  Size GetNaturalSize() const { return natural_; }

  // At natural size at a logical point.
  int Draw(platform::DeviceContext& dc, int x, int y);
  // 1 when drawn, 0 otherwise.
  int Render(const PictureDrawParams& params);

  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CPic>(); }

 private:
  void StartLoad();
  void SetData(std::vector<std::uint8_t> bytes);
  // Decodes the new bytes enough to know they are a picture and its size.
  bool Measure();
  void Measured(const platform::Picture& picture);
  // Decodes through the cache; null with the reason when it cannot.
  std::shared_ptr<const platform::Picture> Decode(platform::DecodeFailure& failure);
  // A large GIF's first image as the animation player composes it, for the
  // screen (at the player's bound) or at a printed size (throws
  // std::bad_alloc when its memory is refused).
  std::shared_ptr<const platform::Picture> BoundedFirstImage();
  std::shared_ptr<const platform::Picture> FirstImageAt(Size pixels, bool printing);
  std::vector<std::uint8_t> data_;
  PictureKey key_;
  int pictureWidth_ = 0;  // HIMETRIC, as decoded
  int pictureHeight_ = 0;
  Size natural_;
  Size pixels_;            // the decoded picture's pixel size
  bool largeGif_ = false;  // never decoded whole for the screen
};

// How many times pictures were decoded, whole or by the animation player
// (for tests of the cache).
std::uint64_t PictureDecodeCount();
// The bytes the cache's decoded pictures take, and its copies for the
// screen.
std::int64_t DecodedPictureBytes();
std::int64_t ShownPictureBytes();

}  // namespace pageview
