// The picture box's GIF player fed arbitrary bytes: a load, then steps one
// after the other as the page window's timer takes them, whole or in slices
// of bounded work, with the box showing the frames at a size the input
// chooses. After every step the canvas is as large as the logical screen
// the header promised within the size shown (or gone once a bad image
// stopped the animation), the read position lies inside the blocks, a
// slice does no more than it was allowed and one code's string, and what
// the player holds is what the program counts for it.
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

  // The size shown, and the work of a slice (0: whole steps), from the
  // input's last byte.
  const std::uint8_t chooser = bytes.back();
  const platform::Size shown{(chooser & 0x0F) * 7, (chooser >> 4) * 5};
  const std::int64_t slice = (chooser & 0x30) == 0 ? 0 : std::int64_t{64} << (chooser & 0x0F);
  player.ShowAt(shown);
  const std::size_t heldBefore = pageview::AnimationBytesHeld();
  for (int step = 0; step < kSteps; ++step) {
    if (slice == 0) {
      player.Step();
    } else {
      // Slices until the step ends; a step of a bounded image ends.
      for (int i = 0; i < 1 << 16; ++i) {
        std::int64_t work = slice;
        const auto progress = player.Advance(pageview::AnimatedGif::kMaxFrameBytes, work);
        // Beyond its work a slice makes at most the canvas and one code's
        // string.
        fuzzing::Check(progress != pageview::AnimatedGif::Progress::kUnfinished ||
                       work >= -4096 - static_cast<std::int64_t>(player.Canvas().pixels.size()));
        if (progress != pageview::AnimatedGif::Progress::kUnfinished) break;
      }
    }
    fuzzing::Check(player.readPosition() <= player.data().size());
    fuzzing::Check(pageview::AnimationBytesHeld() - heldBefore == player.FrameBytes());
    if (player.IsStopped()) {
      fuzzing::Check(!player.HasCanvas());
      fuzzing::Check(!player.Step());
      break;
    }
    if (player.IsDecoding()) continue;
    fuzzing::Check(player.HasCanvas());
    const platform::Bitmap& canvas = player.Canvas();
    const auto scale = pageview::AnimatedGif::CanvasScale::For(player.screenWidth(), player.screenHeight(), shown);
    fuzzing::Check(canvas.width == scale.width);
    fuzzing::Check(canvas.height == scale.height);
    fuzzing::Check(canvas.pixels.size() ==
                   static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height));
    fuzzing::Check(player.WaitMilliseconds() > 0);
  }

  // Loading again starts from nothing.
  fuzzing::Check(player.Load(bytes) == 1 && !player.HasCanvas() && player.readPosition() == 0);
  fuzzing::Check(pageview::AnimationBytesHeld() == heldBefore && player.FrameBytes() == 0);
  player.Reset();
  fuzzing::Check(!player.IsLoaded() && player.data().empty() && !player.HasCanvas());
  return 0;
}
