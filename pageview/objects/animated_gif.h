// AnimatedGif: the player of a picture box's animated GIF picture. It reads
// the GIF file itself (the system picture loader shows only the first
// image). This is its loading part: the header, the logical screen and the
// global colour table are checked and kept, and the blocks after them are
// kept for the walk from image to image.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pageview {

class AnimatedGif {
 public:
  AnimatedGif() = default;
  ~AnimatedGif() { Reset(); }

  // Back to empty: no data, no table, no canvas.
  void Reset();
  // 1 when the bytes are a GIF file ("GIF87a" or "GIF89a", at least 14
  // bytes, a global colour table that fits in the file) that the player can
  // walk; 0 otherwise (the player is then empty). Nothing is decoded yet.
  int Load(std::span<const std::uint8_t> bytes);

  bool IsLoaded() const { return loaded_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  // Three bytes (red, green, blue) an entry.
  const std::vector<std::uint8_t>& globalTable() const { return globalTable_; }
  // The blocks after the header and the global table.
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::size_t readPosition() const { return readPosition_; }

 private:
  bool loaded_ = false;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::vector<std::uint8_t> globalTable_;
  std::vector<std::uint8_t> data_;
  std::size_t readPosition_ = 0;
};

}  // namespace pageview
