#include "pageobjects/animated_gif.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pageobjects/object_messages.h"
#include "pageobjects/output_target.h"
#include "pageobjects/picture_box.h"
#include "pageview_test_support.h"
#include "platform/qt/qt_device_context.h"

namespace {

using pageview::AnimatedGif;
using platform::Rect;

// The fixtures are made by data/make_gifs.sh (ImageMagick).
std::vector<std::uint8_t> Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(EFAD_TEST_DATA) / "data" / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Pixel(const AnimatedGif& gif, int x, int y) { return gif.Canvas().At(x, y) & 0xFFFFFF; }

constexpr std::uint32_t kRed = 0xFF0000, kLime = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST(AnimatedGif, RefusesWhatIsNoGif) {
  AnimatedGif gif;
  std::vector<std::uint8_t> bytes = Fixture("three_frames.gif");
  ASSERT_EQ(gif.Load(bytes), 1);
  EXPECT_EQ(gif.Load(std::span(bytes).first(13)), 0);
  std::vector<std::uint8_t> other = bytes;
  other[4] = '8';  // GIF88a
  EXPECT_EQ(gif.Load(other), 0);
  EXPECT_FALSE(gif.IsLoaded());
  // A header announcing 256 colours in a 700-byte file.
  std::vector<std::uint8_t> shortTable(700, 0);
  std::copy_n("GIF89a", 6, shortTable.begin());
  shortTable[10] = 0x87;
  EXPECT_EQ(gif.Load(shortTable), 0);
  EXPECT_FALSE(gif.Step());
}

TEST(AnimatedGif, StepsThroughTheFramesWithTheirDelaysAndLoops) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("three_frames.gif")), 1);
  EXPECT_EQ(gif.screenWidth(), 8);
  EXPECT_EQ(gif.screenHeight(), 6);
  const std::uint32_t colours[] = {kRed, kLime, kBlue, kRed, kLime};
  const int delays[] = {10, 20, 30, 10, 20};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(gif.Step());
    EXPECT_EQ(Pixel(gif, 0, 0), colours[i]);
    EXPECT_EQ(Pixel(gif, 7, 5), colours[i]);
    EXPECT_EQ(gif.delay(), delays[i]);
  }
  EXPECT_EQ(gif.WaitMilliseconds(), 200);
}

TEST(AnimatedGif, InterlacedRowsFindTheirPlaces) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("ten_rows_interlaced.gif")), 1);
  ASSERT_TRUE(gif.Step());
  for (int row = 0; row < 10; ++row) EXPECT_EQ(Pixel(gif, 2, row), static_cast<std::uint32_t>(0x10 * (row + 1))) << row;
  EXPECT_EQ(gif.WaitMilliseconds(), 50) << "no graphic control extension: 50 ms";
}

TEST(AnimatedGif, DisposalAndTransparency) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("disposal.gif")), 1);
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(Pixel(gif, 3, 2), kRed);
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(Pixel(gif, 3, 2), kLime);
  EXPECT_EQ(Pixel(gif, 0, 0), kRed);
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(Pixel(gif, 3, 2), kWhite) << "the lime frame was disposed to the background";
  EXPECT_EQ(Pixel(gif, 0, 0), kBlue);
  EXPECT_EQ(Pixel(gif, 1, 1), kRed) << "a transparent pixel keeps what lies below";
  EXPECT_EQ(Pixel(gif, 7, 5), kRed);
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(Pixel(gif, 3, 2), kRed) << "the first frame again, over the canvas";
}

TEST(AnimatedGif, DamagedDataNeitherHangsNorOverruns) {
  const std::vector<std::uint8_t> good = Fixture("three_frames.gif");
  for (std::size_t cut = 14; cut < good.size(); ++cut) {
    AnimatedGif gif;
    if (!gif.Load(std::span(good).first(cut))) continue;
    for (int i = 0; i < 8; ++i) gif.Step();
  }
  // An image whose first code after the clear lies above the next free code:
  // that image fails, the next step goes on.
  std::vector<std::uint8_t> bad = {'G', 'I', 'F',  '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,
                                   0,   0,   0x2C, 0,   0,   0,   0, 2, 0, 1, 0,    0, 2, 1,    0x1F, 0, 0x3B};
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(bad), 1);
  EXPECT_FALSE(gif.Step());
  EXPECT_TRUE(gif.HasCanvas());
  EXPECT_EQ(Pixel(gif, 0, 0), kWhite);
  for (int i = 0; i < 4; ++i) gif.Step();
}

// The peak of the memory the process has held, in bytes.
std::int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// A GIF whose second image claims 65535 x 65535 pixels on a 16 x 16 screen:
// the picture box shows its first image and steps no further, and the
// memory the player takes stays that of the small picture.
TEST(AnimatedGif, AnImageLargerThanTheScreenStopsTheAnimationAtTheFirstImage) {
  pageview_test::EnsureGuiApp();
  const std::int64_t peakBefore = PeakResidentBytes();
  pageview::CPictureBox box;
  ASSERT_EQ(box.m_picture.LoadFromMemory(Fixture("frame_claims_65535.gif")), 1) << "the picture loader takes it";
  box.LoadAnimation();
  ASSERT_EQ(box.m_animated, 1);
  AnimatedGif& gif = box.m_animation;
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(Pixel(gif, 8, 8), kRed);
  EXPECT_FALSE(gif.Step()) << "the second image is refused";
  EXPECT_TRUE(gif.IsStopped());
  EXPECT_FALSE(gif.HasCanvas());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(gif.Step());
  EXPECT_LT(PeakResidentBytes() - peakBefore, std::int64_t{200} << 20);

  box.m_rect = Rect{0, 0, 40, 30};
  box.m_placement = pageview::kPlaceStretch;
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  int window = 0;
  pageview::ScopedOutputTarget screen(textcore::kOutputScreen);
  textcore::ObjectDrawParams params(&window, &dc, box.m_rect);
  box.OnObjectMessage(pageview::kObjMsgDraw, &params, 0);
  EXPECT_EQ(image.pixel(20, 15) & 0xFFFFFF, kRed) << "the first image shows";

  // A logical screen larger than any picture the loader makes is no
  // animation at all.
  std::vector<std::uint8_t> wide = Fixture("three_frames.gif");
  wide[6] = wide[7] = wide[8] = wide[9] = 0xFF;
  EXPECT_EQ(gif.Load(wide), 0);
  EXPECT_FALSE(gif.Step());
}

// GIFs whose logical screen is far larger than anything a box shows: the
// canvas keeps the screen's proportions within the player's bound, the
// memory the player holds stays within its limit, and every image is
// composed at the canvas's resolution (the top-left pixel of each frame is
// the one that differs).
TEST(AnimatedGif, ALargeScreenIsComposedOnABoundedCanvas) {
  struct Case {
    const char* file;
    int screen;
    std::uint32_t firstAtOrigin, secondAtOrigin;
  };
  const Case cases[] = {{"screen_8000.gif", 8000, kRed, kLime}, {"screen_8192.gif", 8192, kRed, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AnimatedGif gif;
    ASSERT_EQ(gif.Load(Fixture(c.file)), 1);
    EXPECT_EQ(gif.screenWidth(), c.screen);
    ASSERT_TRUE(gif.Step());
    ASSERT_TRUE(gif.HasCanvas());
    EXPECT_EQ(gif.Canvas().width, 1024);
    EXPECT_EQ(gif.Canvas().height, 1024);
    EXPECT_EQ(Pixel(gif, 0, 0), c.firstAtOrigin);
    EXPECT_EQ(Pixel(gif, 1023, 1023), kRed) << "undecoded pixels take index 0";
    ASSERT_TRUE(gif.Step());
    EXPECT_EQ(Pixel(gif, 0, 0), c.secondAtOrigin);
    EXPECT_EQ(Pixel(gif, 1, 0), kRed);
    // A canvas and a saved area of the canvas's size at most.
    EXPECT_LE(gif.FrameBytes(), AnimatedGif::kMaxFrameBytes);
    EXPECT_GT(gif.FrameBytes(), std::size_t{4} << 20) << "the saved area of disposal 3 is kept";
  }
}

// A 2048 x 1024 picture of four coloured quarters on a canvas of fewer
// cells: every cell shows the screen pixel at its top-left corner, so each
// quarter keeps its colour up to its exact edge.
TEST(AnimatedGif, ACanvasOfFewerCellsShowsThePixelsItSamples) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("quarters_2048.gif")), 1);
  ASSERT_TRUE(gif.Step());
  const platform::Bitmap& canvas = gif.Canvas();
  const AnimatedGif::CanvasScale scale = AnimatedGif::CanvasScale::For(2048, 1024);
  EXPECT_EQ(canvas.width, scale.width);
  EXPECT_EQ(canvas.height, scale.height);
  EXPECT_LE(std::int64_t{canvas.width} * canvas.height, AnimatedGif::kMaxCanvasPixels);
  EXPECT_NEAR(static_cast<double>(canvas.width) / canvas.height, 2.0, 0.01);
  int wrong = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const int sx = static_cast<int>(std::int64_t{x} * 2048 / canvas.width);
      const int sy = static_cast<int>(std::int64_t{y} * 1024 / canvas.height);
      const std::uint32_t expected = sy < 512 ? (sx < 1024 ? kRed : kLime) : (sx < 1024 ? kBlue : 0xFFFF00u);
      if (Pixel(gif, x, y) != expected && wrong++ < 5) ADD_FAILURE() << "cell " << x << ", " << y;
    }
  EXPECT_EQ(wrong, 0);
}

// An image whose 51 kilobytes of data fill 8192 x 8192 pixels: one step
// decodes no more than the player's bound, the rest of the image keeps
// index 0 (red), so that a step's time is bounded whatever the data hold.
TEST(AnimatedGif, AStepDecodesABoundedNumberOfPixels) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("screen_8192_filled.gif")), 1);
  ASSERT_TRUE(gif.Step());
  const int rows = gif.Canvas().height;
  const int decodedRows = static_cast<int>(AnimatedGif::kMaxStepPixels / 8192 * rows / 8192);
  EXPECT_EQ(Pixel(gif, 0, 0), kLime);
  EXPECT_EQ(Pixel(gif, 1023, decodedRows - 2), kLime);
  EXPECT_EQ(Pixel(gif, 0, decodedRows + 2), kRed);
  EXPECT_EQ(Pixel(gif, 1023, rows - 1), kRed);
}

// Memory refused (here the step's byte limit; the system's refusal takes
// the same way) stops that animation and drops its canvas, so that its box
// shows the picture's first image; the program goes on.
TEST(AnimatedGif, RefusedMemoryStopsOnlyThatAnimation) {
  AnimatedGif refused, other;
  ASSERT_EQ(refused.Load(Fixture("three_frames.gif")), 1);
  ASSERT_EQ(other.Load(Fixture("three_frames.gif")), 1);
  EXPECT_FALSE(refused.Step(8 * 6 * 4 - 1)) << "the canvas needs 192 bytes";
  EXPECT_TRUE(refused.IsStopped());
  EXPECT_FALSE(refused.HasCanvas());
  EXPECT_EQ(refused.FrameBytes(), 0u);
  EXPECT_FALSE(refused.Step());
  // The canvas, and while an image is decoded its cells and colour table.
  const std::size_t needed = 8 * 6 * 4 + 8 * 6 + 256 * 4;
  EXPECT_TRUE(other.Step(needed));
  EXPECT_TRUE(other.Step(needed));
  EXPECT_EQ(Pixel(other, 0, 0), kLime);
  // A saved area that would pass the limit stops the animation as well.
  AnimatedGif keeps;
  ASSERT_EQ(keeps.Load(Fixture("screen_8192.gif")), 1);
  EXPECT_FALSE(keeps.Step(std::size_t{4} << 20)) << "the canvas fits, its saved area does not";
  EXPECT_TRUE(keeps.IsStopped());
  EXPECT_FALSE(keeps.HasCanvas());
}

// A picture box shows the frame its player reached on the screen, and the
// picture's first image in print.
TEST(AnimatedGif, TheBoxShowsTheFrameOnScreenAndTheFirstImageInPrint) {
  pageview_test::EnsureGuiApp();
  pageview::CPictureBox box;
  ASSERT_EQ(box.m_picture.LoadFromMemory(Fixture("three_frames.gif")), 1);
  box.LoadAnimation();
  ASSERT_EQ(box.m_animated, 1);
  box.m_rect = Rect{0, 0, 40, 30};
  box.m_placement = pageview::kPlaceStretch;
  QImage image(40, 30, QImage::Format_RGB32);
  platform::QtImageDeviceContext dc(image, 96);
  int window = 0;
  auto draw = [&](int target) {
    pageview::ScopedOutputTarget scoped(target);
    image.fill(Qt::white);
    textcore::ObjectDrawParams params(target == textcore::kOutputScreen ? &window : nullptr, &dc, box.m_rect);
    box.OnObjectMessage(pageview::kObjMsgDraw, &params, 0);
    return image.pixel(20, 15) & 0xFFFFFF;
  };
  EXPECT_EQ(draw(textcore::kOutputScreen), kRed) << "before the first step: the picture";
  box.m_animation.Step();
  box.m_animation.Step();
  EXPECT_EQ(draw(textcore::kOutputScreen), kLime);
  box.m_animation.Step();
  EXPECT_EQ(draw(textcore::kOutputScreen), kBlue);
  EXPECT_EQ(draw(textcore::kOutputPrinter), kRed) << "print shows the first image";
}

// A GIF of a square screen whose images each fill it and give its top-left
// pixel a colour of the table red, lime, blue, white (clear code, the
// index, end code: the other pixels keep index 0, red), 100 ms apart, each
// disposed to the background after it was shown unless told otherwise.
std::vector<std::uint8_t> CornerGif(std::vector<int> corners, int side = 2, int disposal = 2) {
  std::vector<std::uint8_t> gif = {'G',
                                   'I',
                                   'F',
                                   '8',
                                   '9',
                                   'a',
                                   static_cast<std::uint8_t>(side & 0xFF),
                                   static_cast<std::uint8_t>(side >> 8),
                                   static_cast<std::uint8_t>(side & 0xFF),
                                   static_cast<std::uint8_t>(side >> 8),
                                   0x81,
                                   0,
                                   0};
  for (std::uint8_t b : {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}) gif.push_back(b);
  for (int index : corners) {
    const int codes = 4 | (index << 3) | (5 << 6);  // 3-bit codes: clear, the index, end
    for (int b : {0x21, 0xF9,        4,         disposal << 2, 10,        0, 0, 0, 0x2C,         0,          0, 0,
                  0,    side & 0xFF, side >> 8, side & 0xFF,   side >> 8, 0, 2, 2, codes & 0xFF, codes >> 8, 0})
      gif.push_back(static_cast<std::uint8_t>(b));
  }
  gif.push_back(0x3B);
  return gif;
}

// An image that the end of the file cuts short (in its control block, its
// descriptor or its data) is no whole image: the canvas keeps showing the
// last whole image, whose area is not disposed of for it, and the walk
// starts again at the first image.
TEST(AnimatedGif, AnImageCutShortKeepsTheLastWholeImage) {
  const std::vector<std::uint8_t> whole = CornerGif({1, 2});
  {
    AnimatedGif gif;
    ASSERT_EQ(gif.Load(whole), 1);
    for (std::uint32_t corner : {kLime, kBlue, kLime}) {
      ASSERT_TRUE(gif.Step());
      EXPECT_EQ(Pixel(gif, 0, 0), corner);
      EXPECT_EQ(Pixel(gif, 1, 1), kRed);
    }
  }
  // The second image's blocks start 23 bytes before the trailer; cut
  // anywhere in them up to its terminator.
  const std::size_t second = whole.size() - 1 - 23;
  for (std::size_t cut = second; cut < whole.size() - 1; ++cut) {
    SCOPED_TRACE(cut);
    AnimatedGif gif;
    ASSERT_EQ(gif.Load(std::span(whole).first(cut)), 1);
    for (int step = 0; step < 5; ++step) {
      gif.Step();
      EXPECT_EQ(Pixel(gif, 0, 0), kLime) << "step " << step;
      EXPECT_EQ(Pixel(gif, 1, 1), kRed) << "step " << step;
    }
  }
}

// A step taken in slices of bounded work (as the page window's ticks take
// it) composes the same canvas as a whole step: a slice does what it is
// allowed and at most one code's string more, and the box goes on showing
// its picture until the image is done. The images decoded once are kept,
// so that the next round composes them without decoding.
TEST(AnimatedGif, AStepTakenInSlicesComposesTheSameFrameAndKeepsIt) {
  const std::vector<std::uint8_t> bytes = Fixture("filled_4096_two.gif");
  AnimatedGif whole, sliced;
  ASSERT_EQ(whole.Load(bytes), 1);
  ASSERT_EQ(sliced.Load(bytes), 1);
  const platform::Size shown{300, 200};
  whole.ShowAt(shown);
  sliced.ShowAt(shown);
  ASSERT_TRUE(whole.Step());

  constexpr std::int64_t kSlice = std::int64_t{1} << 16;
  int slices = 0;
  AnimatedGif::Progress progress{};
  do {
    std::int64_t work = kSlice;
    progress = sliced.Advance(AnimatedGif::kMaxFrameBytes, work);
    ++slices;
    if (progress == AnimatedGif::Progress::kUnfinished) {
      EXPECT_GE(work, -4096) << "slice " << slices;
      EXPECT_TRUE(sliced.IsDecoding() || sliced.IsComposing() || !sliced.HasCanvas());
      EXPECT_FALSE(sliced.ShowsCanvas());
    }
  } while (progress == AnimatedGif::Progress::kUnfinished && slices < 1000);
  EXPECT_EQ(progress, AnimatedGif::Progress::kShown);
  EXPECT_GE(slices, 4096 * 4096 / (kSlice + 4096));
  EXPECT_TRUE(sliced.ShowsCanvas());
  EXPECT_EQ(sliced.Canvas().width, 300) << "no more cells than the box shows";
  EXPECT_EQ(sliced.Canvas().height, 200);
  EXPECT_EQ(sliced.Canvas().pixels, whole.Canvas().pixels);
  EXPECT_EQ(Pixel(sliced, 299, 199), kRed);

  ASSERT_TRUE(sliced.Step());
  EXPECT_EQ(Pixel(sliced, 299, 199), kLime);
  EXPECT_EQ(sliced.KeptImages(), 2u);
  for (std::uint32_t colour : {kRed, kLime}) {
    const std::uint64_t before = pageview::AnimationWorkDone();
    ASSERT_TRUE(sliced.Step());
    EXPECT_EQ(Pixel(sliced, 299, 199), colour);
    EXPECT_LE(pageview::AnimationWorkDone() - before, 300u * 200u) << "composed from the kept image";
  }
}

// One step of the player after another, whole and in slices of `slice`
// units: the canvases after each step, and whether it showed an image.
struct Stepped {
  std::vector<std::vector<std::uint32_t>> canvases;
  std::vector<bool> shown;
};
Stepped StepThrough(const std::vector<std::uint8_t>& bytes, platform::Size shown, int steps, std::int64_t slice) {
  Stepped out;
  AnimatedGif gif;
  EXPECT_EQ(gif.Load(bytes), 1);
  gif.ShowAt(shown);
  for (int step = 0; step < steps; ++step) {
    bool image = false;
    if (slice <= 0) {
      image = gif.Step();
    } else {
      AnimatedGif::Progress progress{};
      int slices = 0;
      do {
        std::int64_t work = slice;
        progress = gif.Advance(AnimatedGif::kMaxFrameBytes, work);
        // Beyond what it is allowed, a slice does at most one code's
        // string or a row of the canvas twice.
        EXPECT_GE(work, -std::max<std::int64_t>(4096, 2 * gif.Canvas().width)) << "step " << step;
      } while (progress == AnimatedGif::Progress::kUnfinished && ++slices < 5000000);
      image = progress == AnimatedGif::Progress::kShown;
    }
    out.shown.push_back(image);
    out.canvases.push_back(gif.Canvas().pixels);
  }
  return out;
}

// Whatever the size of its slices, a step taken in slices ends on the frame
// a whole step makes, step after step: disposal to the background and to
// what lay under the image (its area saved as its rows are composed),
// transparency, interlaced rows, images kept and composed again, canvases
// of fewer cells than the screen, and images that fail.
TEST(AnimatedGif, FramesComposedInSlicesAreTheFramesOfWholeSteps) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    platform::Size shown;
    int steps;
    std::vector<std::int64_t> slices;
  };
  std::vector<std::uint8_t> failing = CornerGif({1, 2}, 16, 3);
  // The second image's codes: clear, then 7, no colour of a 2-bit table.
  failing[failing.size() - 4] = 4 | (7 << 3) | ((5 << 6) & 0xFF);
  const Case cases[] = {
      {"disposal", Fixture("disposal.gif"), {}, 7, {1, 5, 37}},
      {"three frames", Fixture("three_frames.gif"), {5, 4}, 5, {1, 9}},
      {"interlaced", Fixture("ten_rows_interlaced.gif"), {}, 3, {1, 7}},
      {"kept under", CornerGif({1, 2, 3}, 64, 3), {}, 8, {1, 50, 700}},
      {"to the background", CornerGif({1, 2, 3}, 64, 2), {40, 40}, 8, {1, 50}},
      {"an image fails", failing, {}, 6, {1, 13}},
      {"large screen", Fixture("screen_8192.gif"), {300, 200}, 4, {1, 1000}},
      {"quarters", Fixture("quarters_2048.gif"), {}, 2, {5000}},
  };
  for (const Case& c : cases) {
    const Stepped whole = StepThrough(c.bytes, c.shown, c.steps, 0);
    for (std::int64_t slice : c.slices) {
      SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
      const Stepped sliced = StepThrough(c.bytes, c.shown, c.steps, slice);
      EXPECT_EQ(sliced.shown, whole.shown);
      ASSERT_EQ(sliced.canvases.size(), whole.canvases.size());
      for (std::size_t i = 0; i < whole.canvases.size(); ++i) EXPECT_EQ(sliced.canvases[i], whole.canvases[i]) << i;
    }
  }
}

// A canvas of 1024 x 1024 cells is made a few rows a slice and the images
// are composed on it a row at a time (the area under each saved first, as
// its disposal asks): no slice does more than it is allowed and a row of
// the canvas twice. The box shows its picture until the first frame is
// whole; later frames are composed on the canvas it shows.
TEST(AnimatedGif, ACanvasIsMadeAndComposedInBoundedSlices) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("screen_8000.gif")), 1);
  constexpr std::int64_t kSlice = 50000;
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    int slices = 0;
    AnimatedGif::Progress progress{};
    do {
      std::int64_t work = kSlice;
      const std::uint64_t before = pageview::AnimationWorkDone();
      progress = gif.Advance(AnimatedGif::kMaxFrameBytes, work);
      EXPECT_LE(pageview::AnimationWorkDone() - before, static_cast<std::uint64_t>(kSlice + 2 * 1024));
      if (progress == AnimatedGif::Progress::kUnfinished) {
        EXPECT_EQ(gif.ShowsCanvas(), step > 0);
      }
      ++slices;
    } while (progress == AnimatedGif::Progress::kUnfinished && slices < 1000);
    ASSERT_EQ(progress, AnimatedGif::Progress::kShown);
    EXPECT_EQ(gif.Canvas().width, 1024);
    // The first step makes the canvas, saves the area under the image and
    // composes it; the second puts that area back first.
    EXPECT_GE(slices, 3 * 1024 * 1024 / (kSlice + 2 * 1024));
  }
  EXPECT_EQ(Pixel(gif, 0, 0), kLime);
  EXPECT_EQ(Pixel(gif, 1, 0), kRed);
}

// The canvas has no more cells than the box shows the frames at (within
// the screen's size): shown larger than its cells can show, or at less
// than half of them, the player makes its canvas again and the animation
// starts again at its first image.
TEST(AnimatedGif, TheCanvasFollowsTheSizeTheBoxShows) {
  AnimatedGif gif;
  ASSERT_EQ(gif.Load(Fixture("three_frames.gif")), 1);
  gif.ShowAt(platform::Size{4, 3});
  ASSERT_TRUE(gif.Step());
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(gif.Canvas().width, 4);
  EXPECT_EQ(gif.Canvas().height, 3);
  EXPECT_EQ(Pixel(gif, 3, 2), kLime);
  gif.ShowAt(platform::Size{40, 30});
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(gif.Canvas().width, 8) << "the screen's size at most";
  EXPECT_EQ(gif.Canvas().height, 6);
  EXPECT_EQ(Pixel(gif, 7, 5), kRed) << "the first image again, not the third";
  gif.ShowAt(platform::Size{5, 4});
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(gif.Canvas().width, 8) << "not twice the cells shown: kept";
  EXPECT_EQ(Pixel(gif, 7, 5), kLime);
  gif.ShowAt(platform::Size{3, 2});
  ASSERT_TRUE(gif.Step());
  EXPECT_EQ(gif.Canvas().width, 3);
  EXPECT_EQ(gif.Canvas().height, 2);
  EXPECT_EQ(Pixel(gif, 2, 1), kRed);
}

// What every player holds is counted for the program (the page windows
// share one budget among all open documents by it), and a player gives
// its share back when it is reset or goes. The images kept by all the
// players stay within their own bound.
TEST(AnimatedGif, TheProgramCountsWhatEveryPlayerHolds) {
  const std::size_t before = pageview::AnimationBytesHeld();
  const std::vector<std::uint8_t> three = Fixture("three_frames.gif");
  {
    AnimatedGif a, b;
    ASSERT_EQ(a.Load(three), 1);
    ASSERT_EQ(b.Load(three), 1);
    ASSERT_TRUE(a.Step());
    ASSERT_TRUE(b.Step());
    ASSERT_TRUE(b.Step());
    EXPECT_GT(a.FrameBytes(), 0u);
    EXPECT_EQ(pageview::AnimationBytesHeld() - before, a.FrameBytes() + b.FrameBytes());
    b.Reset();
    EXPECT_EQ(pageview::AnimationBytesHeld() - before, a.FrameBytes());
  }
  EXPECT_EQ(pageview::AnimationBytesHeld(), before);

  // Forty images filling a 1024 x 1024 screen: more than the images kept
  // by the program may take (each player given room enough for them).
  std::vector<int> corners(40, 1);
  const std::vector<std::uint8_t> many = CornerGif(corners, 1024, 1);
  AnimatedGif first, second;
  ASSERT_EQ(first.Load(many), 1);
  ASSERT_EQ(second.Load(many), 1);
  constexpr std::size_t kRoom = std::size_t{64} << 20;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(first.Step(kRoom));
    EXPECT_LE(pageview::AnimationKeptImageBytes(), AnimatedGif::kMaxKeptImageBytes);
  }
  EXPECT_GT(first.KeptImages(), 20u);
  EXPECT_LT(first.KeptImages(), 40u);
  EXPECT_EQ(pageview::AnimationKeptImageBytes(), first.KeptImageBytes());
  ASSERT_TRUE(second.Step(kRoom));
  EXPECT_EQ(second.KeptImages(), 0u) << "no room left for its image";
  EXPECT_EQ(Pixel(second, 0, 0), kLime);
  first.Reset();
  second.Reset();
  EXPECT_EQ(pageview::AnimationBytesHeld(), before);
  EXPECT_EQ(pageview::AnimationKeptImageBytes(), 0u);
}

}  // namespace
