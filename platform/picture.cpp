#include "platform/picture.h"

#include <utility>

namespace platform {

namespace {
const PictureDecoder* g_decoder = nullptr;
}  // namespace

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
