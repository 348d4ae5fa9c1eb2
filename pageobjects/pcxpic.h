// CPCXPic: a monochrome PCX picture of the DOS version, drawn scaled. The
// PCX picture boxes of older documents hold one.
//
// Only files of maker 10, version 3, run-length coding, 1 bit a pixel and one
// plane are read. Width and height are xmax - xmin and ymax - ymin as stored.
// Blank rows at the bottom and blank bytes at the right are dropped.
//
// Stored form: tag 0x5058, a 32-bit byte count of the bits (0 ends the
// record), width and height (32-bit each), then the bits: rows of 1-bit
// pixels, most significant bit first, each row padded to an even number of
// bytes, top row first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/device_context.h"
#include "textcore/archive.h"

namespace pageview {

class CPCXPic : public textcore::CObject {
 public:
  static constexpr std::uint16_t kSerialTag = 0x5058;

  CPCXPic() = default;
  explicit CPCXPic(const std::filesystem::path& file) { LoadFromFile(file); }
  explicit CPCXPic(std::span<const std::uint8_t> bytes) { LoadFromMemory(bytes); }

  // 1 loaded, 0 not (the picture is then empty).
  int LoadFromFile(const std::filesystem::path& file);
  int LoadFromMemory(std::span<const std::uint8_t> bytes);
  void FreeBits();
  bool IsEmpty() const { return bits_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes a row of the held bits takes.
  int Stride() const;
  std::span<const std::uint8_t> Bits() const { return bits_; }

  // (width, height) taken as device pixels, in the context's logical units.
  platform::Size GetSizeOnDC(const platform::DeviceContext& dc) const;
  // The bits as a bitmap: 0 bits in the foreground, 1 bits in the background
  // colour; empty when there are no bits (or they do not cover the size).
  platform::Bitmap CreateBitmap(platform::ColorRef foreground = 0, platform::ColorRef background = 0x00FFFFFF) const;
  // Draws at a logical point, scaled per mille, with the context's text
  // colour for 0 bits and background colour for 1 bits. 1 when drawn.
  int Draw(platform::DeviceContext& dc, int x, int y, int scaleX = 1000, int scaleY = 1000,
           std::uint32_t rop = platform::SRCCOPY);

  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CPCXPic>(); }

 private:
  std::vector<std::uint8_t> bits_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace pageview
