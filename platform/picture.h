// A picture decoded from the unchanged bytes of its file (BMP, JPEG, GIF,
// ICO, CUR, PNG: whatever the platform's decoders accept). The programs keep
// the file bytes themselves; this is only the decoded form used to measure
// and draw them (DeviceContext::RenderPicture).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/device_context.h"

namespace platform {

class Picture {
 public:
  // None when the bytes are not a picture the decoders accept.
  static std::unique_ptr<Picture> Decode(std::span<const std::uint8_t> bytes);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The natural size in HIMETRIC (0.01 mm), from the picture's own
  // resolution (96 dots per inch when it states none).
  Size HimetricSize() const { return himetric_; }
  Size PixelSize() const { return pixels_; }

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  Picture() = default;
  std::unique_ptr<Impl> impl_;
  Size himetric_;
  Size pixels_;
};

// The display's colour depth in bits per pixel (24 when no display is
// known, as on a headless machine).
int ScreenBitsPerPixel();

}  // namespace platform
