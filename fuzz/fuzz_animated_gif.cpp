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

#include "check.h"
#include "pageobjects/animated_gif.h"
#include "platform/device_context.h"

namespace {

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
  fuzzing::Check(loaded == 0 || loaded == 1);
  fuzzing::Check((loaded == 1) == player.IsLoaded());
  if (!loaded) {
    fuzzing::Check(player.data().empty() && !player.HasCanvas());
    return 0;
  }
  fuzzing::Check(player.screenWidth() == (bytes[6] | (bytes[7] << 8)));
  fuzzing::Check(player.screenHeight() == (bytes[8] | (bytes[9] << 8)));
  fuzzing::Check(player.globalTable().size() % 3 == 0 && player.globalTable().size() <= 3 * 256);
  fuzzing::Check(13 + player.globalTable().size() + player.data().size() == size);
  fuzzing::Check(player.readPosition() == 0);

  for (int step = 0; step < kSteps; ++step) {
    player.Step();
    fuzzing::Check(player.readPosition() <= player.data().size());
    if (player.IsStopped()) {
      fuzzing::Check(!player.HasCanvas());
      fuzzing::Check(!player.Step());
      break;
    }
    fuzzing::Check(player.HasCanvas());
    const platform::Bitmap& canvas = player.Canvas();
    fuzzing::Check(canvas.width == std::max(player.screenWidth(), 1));
    fuzzing::Check(canvas.height == std::max(player.screenHeight(), 1));
    fuzzing::Check(canvas.pixels.size() ==
                   static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height));
    fuzzing::Check(player.WaitMilliseconds() > 0);
  }

  // Loading again starts from nothing.
  fuzzing::Check(player.Load(bytes) == 1 && !player.HasCanvas() && player.readPosition() == 0);
  player.Reset();
  fuzzing::Check(!player.IsLoaded() && player.data().empty() && !player.HasCanvas());
  return 0;
}
