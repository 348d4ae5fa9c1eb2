// The picture box's GIF player fed arbitrary bytes: a load, then steps one
// after the other as the page window's timer takes them. After every step
// the canvas is as large as the logical screen the header promised (or gone
// once a bad image stopped the animation) and the read position lies inside
// the blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pageobjects/animated_gif.h"
#include "platform/device_context.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Logical screens larger than this are left out: the player itself takes
// screens up to the picture loader's limit, and a box bounds what it shows,
// but a canvas of that size made and filled for every input would leave
// the fuzzer at a few inputs a second. The decoder sees every image size
// within the screen all the same.
constexpr std::int64_t kMaxFuzzedScreenPixels = std::int64_t{1} << 20;

constexpr int kSteps = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (size >= 10) {
    const std::int64_t width = bytes[6] | (bytes[7] << 8), height = bytes[8] | (bytes[9] << 8);
    if (std::max<std::int64_t>(width, 1) * std::max<std::int64_t>(height, 1) > kMaxFuzzedScreenPixels) return 0;
  }
  pageview::AnimatedGif player;
  const int loaded = player.Load(bytes);
  Check(loaded == 0 || loaded == 1);
  Check((loaded == 1) == player.IsLoaded());
  if (!loaded) {
    Check(player.data().empty() && !player.HasCanvas());
    return 0;
  }
  Check(player.screenWidth() == (bytes[6] | (bytes[7] << 8)));
  Check(player.screenHeight() == (bytes[8] | (bytes[9] << 8)));
  Check(player.globalTable().size() % 3 == 0 && player.globalTable().size() <= 3 * 256);
  Check(13 + player.globalTable().size() + player.data().size() == size);
  Check(player.readPosition() == 0);

  for (int step = 0; step < kSteps; ++step) {
    player.Step();
    Check(player.readPosition() <= player.data().size());
    if (player.IsStopped()) {
      Check(!player.HasCanvas());
      Check(!player.Step());
      break;
    }
    Check(player.HasCanvas());
    const platform::Bitmap& canvas = player.Canvas();
    Check(canvas.width == std::max(player.screenWidth(), 1));
    Check(canvas.height == std::max(player.screenHeight(), 1));
    Check(canvas.pixels.size() == static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height));
    Check(player.WaitMilliseconds() > 0);
  }

  // Loading again starts from nothing.
  Check(player.Load(bytes) == 1 && !player.HasCanvas() && player.readPosition() == 0);
  player.Reset();
  Check(!player.IsLoaded() && player.data().empty() && !player.HasCanvas());
  return 0;
}
