/*
 * Checks the header of a GIF file and splits its bytes into the global colour table and the blocks
 * after it, both copied into the object; a rejected file leaves the object empty.
 */
#include "pageview/objects/animated_gif.h"

#include <cstring>

namespace pageview {

void AnimatedGif::Reset() {
  loaded_ = false;
  screenWidth_ = screenHeight_ = 0;
  globalTable_.clear();
  data_.clear();
  readPosition_ = 0;
}

int AnimatedGif::Load(std::span<const std::uint8_t> bytes) {
  Reset();
  constexpr std::size_t kHeader = 13;
  if (bytes.size() < kHeader + 1) return 0;
  if (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0) return 0;
  screenWidth_ = bytes[6] | (bytes[7] << 8);
  screenHeight_ = bytes[8] | (bytes[9] << 8);
  const std::uint8_t packed = bytes[10];
  std::size_t start = kHeader;
  if (packed & 0x80) {
    // The low three bits of packed give the entry count: 0x87 gives 1 << 8 = 256 entries, so 768
    // bytes from offset 13, and the blocks start at 781.
    const std::size_t entries = std::size_t{1} << ((packed & 7) + 1);
    if (bytes.size() <= kHeader + 3 * entries) {
      Reset();
      return 0;
    }
    globalTable_.assign(bytes.begin() + kHeader, bytes.begin() + static_cast<std::ptrdiff_t>(kHeader + 3 * entries));
    start += 3 * entries;
  }
  data_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  readPosition_ = 0;
  loaded_ = true;
  return 1;
}

}  // namespace pageview
