#include "platform/picture.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {
const PictureDecoder* g_decoder = nullptr;
}  // namespace

std::int64_t DensestPixelsPerByte(std::string_view format) {
  struct Density {
    std::string_view format;
    std::int64_t pixels;
  };
  // clang-format off
  static constexpr Density kDensities[] = {
      // Deflate's longest match (258 bytes) in two bits, of one-bit pixels.
      {"png", 258 * 4 * 8},
      // A 12-bit code stands for at most 4096 pixels.
      {"gif", 4096 * 8 / 12 + 1},
      // Every block of 8 x 8 samples takes a bit at the least (its DC
      // difference), and the blocks of all components stand for 128 pixels
      // each at the most (two components sampled at a quarter, one across
      // and one down).
      {"jpeg", 128 * 8},
      // A run of 255 pixels in two bytes.
      {"bmp", 128}, {"dib", 128},
      // An icon holds a bitmap or a PNG.
      {"ico", 258 * 4 * 8}, {"cur", 258 * 4 * 8},
      // Bits of pixels, or characters.
      {"pbm", 8}, {"pgm", 8}, {"ppm", 8}, {"xbm", 8}, {"xpm", 8},
  };
  // clang-format on
  std::int64_t densest = 0;
  for (const Density& d : kDensities) {
    if (d.format == format) return d.pixels;
    densest = std::max(densest, d.pixels);
  }
  // A format the table does not know: the densest it knows.
  return densest;
}

bool ClaimFitsFile(std::string_view format, Size pixels, std::size_t bytes) {
  if (pixels.cx <= 0 || pixels.cy <= 0) return true;
  const std::int64_t claimed = std::int64_t{pixels.cx} * pixels.cy;
  if (claimed > kMaxPicturePixels) return false;
  if (claimed <= kPixelsAnyFileMayClaim) return true;
  const auto size = static_cast<std::int64_t>(std::min<std::size_t>(bytes, std::size_t{1} << 40));
  return claimed - kPixelsAnyFileMayClaim <= size * DensestPixelsPerByte(format);
}

Picture::~Picture() = default;

std::unique_ptr<Picture> Picture::Decode(std::span<const std::uint8_t> bytes, DecodeFailure* failure) {
  return DecodeAtMost(bytes, Size{}, failure);
}

std::unique_ptr<Picture> Picture::DecodeAtMost(std::span<const std::uint8_t> bytes, Size atMost,
                                               DecodeFailure* failure) {
  DecodeFailure why = DecodeFailure::kNotAPicture;
  std::unique_ptr<Picture> picture;
  if (g_decoder && !bytes.empty()) picture = g_decoder->Decode(bytes, atMost, why);
  if (picture) why = DecodeFailure::kNone;
  if (failure) *failure = why;
  return picture;
}

std::unique_ptr<Picture> Picture::Scaled(Size) const { return nullptr; }

std::unique_ptr<Picture> Picture::FromPixels(const Bitmap& pixels, Size himetric) {
  if (!g_decoder || pixels.IsEmpty() || himetric.cx <= 0 || himetric.cy <= 0) return nullptr;
  return g_decoder->FromPixels(pixels, himetric);
}

const PictureDecoder* SetPictureDecoder(const PictureDecoder* decoder) { return std::exchange(g_decoder, decoder); }

int ScreenBitsPerPixel() { return g_decoder ? g_decoder->ScreenBitsPerPixel() : 24; }

}  // namespace platform
