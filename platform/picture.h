// A picture decoded from the unchanged bytes of its file (BMP, JPEG, GIF,
// ICO, CUR, PNG: whatever the installed decoder accepts). The programs keep
// the file bytes themselves; this is only the decoded form used to measure
// and draw them (DeviceContext::RenderPicture).
//
// The decoders belong to the window system: the window program installs them
// (InstallQtPictureDecoder in qt_picture.h, done by InstallQtPlatform). Until
// then nothing decodes and the display counts as 24 bits a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/device_context.h"

namespace platform {

// The largest picture the decoders make, in bytes of its decoded pixels (four
// a pixel): a file that claims more is no picture. Whatever else decodes
// pictures itself keeps within the same bound.
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t kMaxPicturePixels = kMaxPictureBytes / 4;

// What a picture file may claim. Whatever its size, a file may claim
// kPixelsAnyFileMayClaim pixels (4 MiB decoded). Beyond that it claims no
// more pixels than its bytes can carry at its format's densest coding of
// whole pixel data (DensestPixelsPerByte). A file that claims more leaves
// most of its picture to what a decoder fills in (data cut short or
// skipped, a screen left to its background) and would cost what the claim
// says rather than what the file holds: it is no picture the decoders make.
inline constexpr std::int64_t kPixelsAnyFileMayClaim = std::int64_t{1} << 20;
// The most pixels one byte of a file of the format (the decoders' name of
// it: "png", "gif", "jpeg", "bmp", ...) can carry.
std::int64_t DensestPixelsPerByte(std::string_view format);
// Whether a file of `bytes` bytes in the format may claim a picture of
// `pixels` (within kMaxPicturePixels too).
bool ClaimFitsFile(std::string_view format, Size pixels, std::size_t bytes);

// Why a picture was not decoded.
enum class DecodeFailure {
  kNone,
  kNotAPicture,  // the bytes are no picture the decoder takes
  kOutOfMemory,  // the memory for its pixels could not be had
};

class Picture {
 public:
  // None when the bytes are not a picture the installed decoder accepts, or
  // its pixels cannot be had (`failure` says which).
  static std::unique_ptr<Picture> Decode(std::span<const std::uint8_t> bytes, DecodeFailure* failure = nullptr);
  // The same at no more than `atMost` pixels across and down (a picture
  // that is larger is reduced, a JPEG as it is decoded; its natural size
  // stays that of the whole picture).
  static std::unique_ptr<Picture> DecodeAtMost(std::span<const std::uint8_t> bytes, Size atMost,
                                               DecodeFailure* failure = nullptr);
  virtual ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The natural size in HIMETRIC (0.01 mm), from the picture's own
  // resolution (96 dots per inch when it states none).
  Size HimetricSize() const { return himetric_; }
  Size PixelSize() const { return pixels_; }
  // The bytes its decoded pixels take (four a pixel).
  std::int64_t PixelBytes() const { return std::int64_t{pixels_.cx} * pixels_.cy * 4; }

  // A copy of the picture at another pixel size, its natural size kept (the
  // size it is drawn at is a matter of its natural size alone); none when it
  // cannot be made (its memory refused).
  virtual std::unique_ptr<Picture> Scaled(Size pixels) const;
  // A picture of the pixels with the natural size given; none without a
  // decoder, when the pixels are empty or their memory is refused.
  static std::unique_ptr<Picture> FromPixels(const Bitmap& pixels, Size himetric);

 protected:
  Picture(Size himetric, Size pixels) : himetric_(himetric), pixels_(pixels) {}

 private:
  Size himetric_;
  Size pixels_;
};

// The window system's picture decoders and what it knows of the display.
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // The picture at no more than `atMost` pixels across and down (an empty
  // size: as it is); none with the reason in `failure`.
  virtual std::unique_ptr<Picture> Decode(std::span<const std::uint8_t> bytes, Size atMost,
                                          DecodeFailure& failure) const = 0;
  virtual std::unique_ptr<Picture> FromPixels(const Bitmap& pixels, Size himetric) const = 0;
  virtual int ScreenBitsPerPixel() const = 0;
};

// Installs the decoder behind Picture::Decode and ScreenBitsPerPixel (none:
// nothing decodes); returns the old one.
const PictureDecoder* SetPictureDecoder(const PictureDecoder* decoder);

// The display's colour depth in bits per pixel (24 when no display is
// known, as on a headless machine).
int ScreenBitsPerPixel();

}  // namespace platform
