#include "platform/device_context.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QApplication>

#include "support/qt_app.h"
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QFontDatabase>
#include <QPdfWriter>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/metafile.h"
#include "platform/qt/qt_device_context.h"

namespace {

using platform::Bitmap;
using platform::Point;
using platform::QtImageDeviceContext;
using platform::Rect;
using platform::Size;

void EnsureGuiApp() { efadtest::EnsureQtApp(); }

// The 0.1 mm mapping, y downward from the top-left corner.
void TenthMm(platform::DeviceContext& dc) {
  dc.SetMapMode(platform::MM_LOMETRIC);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  Size ext = dc.GetWindowExt();
  dc.SetWindowExt(ext.cx, -ext.cy);
}

// Length in pixels of the dark run on a row of an image.
int DarkRun(const QImage& image, int row, int* first = nullptr) {
  int start = -1, end = -1;
  for (int x = 0; x < image.width(); ++x) {
    if (qGray(image.pixel(x, row)) < 128) {
      if (start < 0) start = x;
      end = x;
    }
  }
  if (first) *first = start;
  return start < 0 ? 0 : end - start + 1;
}

// a * b / c in 128 bits, rounded half away from zero: its magnitude and
// whether it is below zero (c is not 0).
struct WideQuotient {
  unsigned __int128 q;
  bool negative;
};
WideQuotient WideMulDivQuotient(std::int64_t a, std::int64_t b, std::int64_t c) {
  const __int128 num = static_cast<__int128>(a) * b;
  const auto n = static_cast<unsigned __int128>(num < 0 ? -num : num);
  const auto d = static_cast<unsigned __int128>(c < 0 ? -static_cast<__int128>(c) : c);
  return {(n + d / 2) / d, (num < 0) != (c < 0)};
}

}  // namespace

TEST(DeviceContext, MulDivRoundsAndRefuses) {
  using platform::MulDiv;
  struct Case {
    std::int64_t a, b, c;
    int result;
  } cases[] = {
      {10, 3, 4, 8},
      {10, -3, 4, -8},
      {-5, 1, 2, -3},
      {5, 1, 2, 3},
      {7, 1, -2, -4},
      {1, 1, 0, -1},          // division by 0
      {INT32_MAX, 2, 1, -1},  // beyond 32 bits
      {INT32_MIN, 1, 1, INT32_MIN},
      {INT32_MIN, -1, 1, -1},  // 2^31 does not fit
      {INT64_MAX, INT64_MAX, INT64_MAX, -1},
      {INT64_MAX, 2, INT64_MAX, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

// The quotient is worked out in 64 bits where the product fits and in 128
// otherwise: both give what the 128-bit rule gives, on every side of the
// boundary between them.
TEST(DeviceContext, MulDivAgreesAcrossTheWidthOfItsProduct) {
  const auto reference = [](std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0) return -1;
    const WideQuotient w = WideMulDivQuotient(a, b, c);
    const unsigned __int128 limit = static_cast<unsigned __int128>(INT32_MAX) + (w.negative ? 1 : 0);
    if (w.q > limit) return -1;
    return w.negative ? static_cast<int>(-static_cast<std::int64_t>(w.q)) : static_cast<int>(w.q);
  };
  const std::int64_t k31 = std::int64_t{1} << 31, k32 = std::int64_t{1} << 32;
  std::vector<std::int64_t> values = {0,        1,       2,   3,       7,       254, 600,     25400,
                                      99999,    k31 - 1, k31, k31 + 1, k32 - 1, k32, k32 + 1, std::int64_t{1} << 40,
                                      INT64_MAX};
  const std::size_t positive = values.size();
  for (std::size_t i = 1; i < positive; ++i) values.push_back(-values[i]);
  values.push_back(INT64_MIN + 1);
  for (std::int64_t a : values)
    for (std::int64_t b : values)
      for (std::int64_t c : values)
        ASSERT_EQ(platform::MulDiv(a, b, c), reference(a, b, c)) << a << "*" << b << "/" << c;
}

// Points map by the extents in 64 bits where they can and in 128 where
// they must; either way as the wide rule gives it (rounded half away from
// zero, held at the ends), for either direction of either axis.
TEST(DeviceContext, MappingAgreesWithTheWideRuleOnEverySide) {
  EnsureGuiApp();
  QImage image(10, 10, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 600);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  // Held at the ends.
  const auto wide = [](std::int64_t a, std::int64_t b, std::int64_t c) {
    const WideQuotient w = WideMulDivQuotient(a, b, c);
    const unsigned __int128 limit = static_cast<unsigned __int128>(INT32_MAX) + (w.negative ? 1 : 0);
    if (w.q > limit) return w.negative ? INT32_MIN : INT32_MAX;
    return w.negative ? static_cast<int>(-static_cast<std::int64_t>(w.q)) : static_cast<int>(w.q);
  };
  const std::vector<int> values = {1, 2, 3, 7, 254, 600, 2540, 65536, 99999, INT32_MAX / 2, INT32_MAX};
  std::vector<int> signedValues;
  for (int v : values) {
    signedValues.push_back(v);
    signedValues.push_back(-v);
  }
  const std::vector<int> windows = signedValues;  // each turned for the y axis
  signedValues.push_back(INT32_MIN);
  for (int viewport : signedValues)
    for (int window : windows) {
      dc.SetWindowExt(window, -window);
      dc.SetViewportExt(viewport, viewport);
      for (int x : signedValues) {
        for (int origin : {0, INT32_MIN, INT32_MAX}) {
          dc.SetWindowOrg(origin, origin);
          const std::int64_t a = static_cast<std::int64_t>(x) - origin;
          const Point p = dc.LPtoDP(Point{x, x});
          ASSERT_EQ(p.x, wide(a, viewport, window)) << x << " " << origin << " " << viewport << "/" << window;
          ASSERT_EQ(dc.LPtoDPX(x), p.x) << x << " " << origin << " " << viewport << "/" << window;
          ASSERT_EQ(p.y, wide(a, viewport, -static_cast<std::int64_t>(window)))
              << x << " " << origin << " " << viewport << "/" << -window;
        }
        // A length through whole pixels and back, one axis at a time, as
        // both axes of a size go.
        if (x < 0) continue;
        const platform::Size back = dc.DPtoLP(dc.LPtoDP(platform::Size{x, x}));
        ASSERT_EQ(dc.WholePixelLength(x, false), back.cx) << x << " " << viewport << "/" << window;
        ASSERT_EQ(dc.WholePixelLength(x, true), back.cy) << x << " " << viewport << "/" << window;
      }
    }
}

// The context works out each axis of its mapping when the extents change:
// every way of changing them (mapping modes, setting, zooming, restoring
// a saved level) leaves points and sizes, both ways, mapped as the wide
// rule gives them for the extents and origins it reports.
TEST(DeviceContext, MappingFollowsEveryChangeOfTheExtents) {
  EnsureGuiApp();
  QImage image(10, 10, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 600);
  const auto wide = [](std::int64_t a, std::int64_t b, std::int64_t c) -> std::int64_t {
    const WideQuotient w = WideMulDivQuotient(a, b, c);
    const unsigned __int128 limit = static_cast<unsigned __int128>(INT32_MAX) + (w.negative ? 1 : 0);
    if (w.q > limit) return w.negative ? INT32_MIN : INT32_MAX;
    return w.negative ? -static_cast<std::int64_t>(w.q) : static_cast<std::int64_t>(w.q);
  };
  const auto held = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  const auto check = [&](const char* step) {
    const Size w = dc.GetWindowExt(), v = dc.GetViewportExt();
    const Point wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
    for (int x : {0, 1, -1, 7, 127, -254, 2540, -99999, 1000000, INT32_MAX, INT32_MIN}) {
      const int y = x == INT32_MIN ? INT32_MAX : -x;
      const Point device = dc.LPtoDP(Point{x, y});
      ASSERT_EQ(device.x, held(wide(std::int64_t{x} - wo.x, v.cx, w.cx) + vo.x)) << step << " " << x;
      ASSERT_EQ(device.y, held(wide(std::int64_t{y} - wo.y, v.cy, w.cy) + vo.y)) << step << " " << y;
      const Point logical = dc.DPtoLP(Point{x, y});
      ASSERT_EQ(logical.x, held(wide(std::int64_t{x} - vo.x, w.cx, v.cx) + wo.x)) << step << " " << x;
      ASSERT_EQ(logical.y, held(wide(std::int64_t{y} - vo.y, w.cy, v.cy) + wo.y)) << step << " " << y;
      const Size size = dc.LPtoDP(Size{x, x});
      ASSERT_EQ(size.cx, wide(x, std::abs(std::int64_t{v.cx}), std::abs(std::int64_t{w.cx}))) << step << " " << x;
      ASSERT_EQ(size.cy, wide(x, std::abs(std::int64_t{v.cy}), std::abs(std::int64_t{w.cy}))) << step << " " << x;
      const Size back = dc.DPtoLP(Size{x, x});
      ASSERT_EQ(back.cx, wide(x, std::abs(std::int64_t{w.cx}), std::abs(std::int64_t{v.cx}))) << step << " " << x;
      if (x >= 0) ASSERT_EQ(dc.WholePixelLength(x, true), dc.DPtoLP(dc.LPtoDP(Size{x, x})).cy) << step << " " << x;
    }
  };
  check("at the start");
  dc.SetWindowOrg(-30, 40);
  dc.SetViewportOrg(5, -6);
  check("moved");
  dc.SetMapMode(platform::MM_LOMETRIC);
  check("0.1 mm");
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowExt(25400, 25400);
  dc.SetViewportExt(60000, -60000);
  check("set");
  dc.SaveDC();
  dc.ScaleWindowExt(1000, 750, 1000, 1250);
  check("window zoomed");
  dc.ScaleViewportExt(3, 7, -2, 9);
  check("viewport zoomed");
  dc.SetViewportExt(INT32_MIN, 3);
  check("widest viewport");
  dc.RestoreDC(-1);
  EXPECT_EQ(dc.GetWindowExt(), (Size{25400, 25400}));
  check("restored");
  dc.SetMapMode(platform::MM_TEXT);
  EXPECT_EQ(dc.LPtoDP(Point{123, -45}), (Point{123 - -30 + 5, -45 - 40 + -6}));
  check("one unit a pixel");
}

// Coordinates far beyond 32 bits once mapped are held at the ends, so a
// shape reaching off the surface still covers what shows.
TEST(DeviceContext, MappingHoldsFarCoordinatesAtTheEnds) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, 600);
  TenthMm(dc);  // about 2.36 pixels a unit
  EXPECT_EQ(dc.LPtoDP(Point{2000000000, -2000000000}), (Point{INT32_MAX, INT32_MIN}));
  EXPECT_EQ(dc.LPtoDP(platform::Size{2000000000, 0}).cx, INT32_MAX);
  EXPECT_EQ(dc.LPtoDP(Point{254, 254}), (Point{600, 600}));
  dc.FillSolidRect(Rect{-2000000000, 10, 2000000000, 20}, 0);
  EXPECT_EQ(image.pixel(0, 30) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(99, 30) & 0xFFFFFF, 0u);
}

TEST(DeviceContext, RasterOpsFollowTheirCodes) {
  const std::uint32_t p = 0x00F0F0F0, s = 0x00CCCCCC, d = 0x00AAAAAA;
  struct Case {
    std::uint32_t rop;
    std::uint32_t expect;
  };
  const Case cases[] = {
      {platform::SRCCOPY, s},
      {platform::SRCAND, s & d},
      {platform::SRCPAINT, s | d},
      {platform::SRCINVERT, s ^ d},
      {platform::NOTSRCCOPY, ~s & 0xFFFFFF},
      {platform::ROP_DSna, d & ~s & 0xFFFFFF},
      {platform::SRCERASE, s & ~d & 0xFFFFFF},
      {platform::PATCOPY, p},
      {platform::ROP_DPa, d & p},
      {platform::ROP_DPna, d & ~p & 0xFFFFFF},
      {platform::ROP_DSPDxax, (s & p) | (~s & d & 0xFFFFFF)},
      {platform::BLACKNESS, 0},
      {platform::WHITENESS, 0xFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ApplyRasterOp(c.rop, p, s, d), c.expect) << std::hex << c.rop;
  EXPECT_FALSE(platform::RasterOpUsesDestination(platform::SRCCOPY));
  EXPECT_TRUE(platform::RasterOpUsesDestination(platform::SRCAND));
  EXPECT_FALSE(platform::RasterOpUsesSource(platform::PATCOPY));
  EXPECT_TRUE(platform::RasterOpUsesSource(platform::ROP_DSna));
}

TEST(DeviceContext, TenthMmMappingAndZoom) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 254);  // 254 dpi: one pixel is exactly 0.1 mm
  TenthMm(dc);
  EXPECT_EQ(dc.LPtoDP(Point{100, 250}), (Point{100, 250}));
  dc.ScaleWindowExt(1000, 500, 1000, 500);  // 50 %
  EXPECT_EQ(dc.LPtoDP(Point{100, 250}), (Point{50, 125}));
  EXPECT_EQ(dc.DPtoLP(Point{50, 125}), (Point{100, 250}));
  // Sizes convert by magnitude and round to the nearest unit.
  EXPECT_EQ(dc.LPtoDP(Size{3, 1}), (Size{2, 1}));
  EXPECT_EQ(dc.DPtoLP(Size{1, 0}), (Size{2, 0}));

  // At 96 dpi a logical unit is not a whole pixel: going there and back
  // does not give the start value.
  QImage other(100, 100, QImage::Format_RGB32);
  QtImageDeviceContext screen(other, 96);
  TenthMm(screen);
  Size px = screen.LPtoDP(Size{1, 1});
  EXPECT_EQ(px, (Size{0, 0}));
  EXPECT_EQ(screen.DPtoLP(Size{1, 1}), (Size{3, 3}));
  // Origins move the picture.
  screen.SetViewportOrg(10, 20);
  EXPECT_EQ(screen.LPtoDP(Point{0, 0}), (Point{10, 20}));
}

// Going from one font to another and back, with a face longer than a short
// string holds in place and one shorter, by selection and by a saved state
// restored: the context's font is each time the one selected, whole, and
// its metrics are that font's.
TEST(DeviceContext, FontsSelectedInTurnKeepTheirFacesAndMetrics) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 600);
  TenthMm(dc);
  platform::FontSpec longFace;
  longFace.height = -35;
  longFace.faceName = "DejaVu Sans Mono Bold Oblique";
  platform::FontSpec shortFace = longFace;
  shortFace.height = -20;
  shortFace.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  dc.SelectFont(longFace);
  const int longHeight = dc.GetTextMetrics().height;
  dc.SelectFont(shortFace);
  const int shortHeight = dc.GetTextMetrics().height;
  ASSERT_NE(longHeight, shortHeight);
  for (int turn = 0; turn < 3; ++turn) {
    dc.SelectFont(longFace);
    dc.SelectFont(longFace);  // the same again changes nothing
    EXPECT_EQ(dc.GetFont(), longFace);
    EXPECT_EQ(dc.GetTextMetrics().height, longHeight);
    dc.SaveDC();
    dc.SelectFont(shortFace);
    EXPECT_EQ(dc.GetFont(), shortFace);
    EXPECT_EQ(dc.GetTextMetrics().height, shortHeight);
    dc.RestoreDC();
    EXPECT_EQ(dc.GetFont(), longFace);
    EXPECT_EQ(dc.GetTextMetrics().height, longHeight);
    dc.SelectFont(shortFace);
    EXPECT_EQ(dc.GetFont().faceName, shortFace.faceName);
  }
}

// A font selected again (a line going from Latin to Chinese text and back)
// is found again as it was made only under the same mapping and resolution:
// after a zoom, and on a surface of another resolution, it takes the size
// these give it.
TEST(DeviceContext, FontsSelectedAgainFollowTheZoomAndTheResolution) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 600);
  TenthMm(dc);
  platform::FontSpec latin;
  latin.height = -35;
  latin.faceName = "Times New Roman";
  platform::FontSpec chinese = latin;
  chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  dc.SelectFont(latin);
  const int full = dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy;
  dc.SelectFont(chinese);
  dc.GetTextMetrics();
  dc.SelectFont(latin);
  EXPECT_EQ(dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy, full);
  dc.ScaleWindowExt(1000, 500, 1000, 500);  // 50 %
  dc.SelectFont(chinese);
  dc.SelectFont(latin);
  const int zoomed = dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy;
  EXPECT_GT(full, 60);
  EXPECT_NEAR(zoomed * 2, full, 4) << full << " pixels at 100 %, " << zoomed << " at 50 %";
  // Back at 100 %, with a third font taken in between: each font again has
  // its size at 100 %.
  dc.ScaleWindowExt(1000, 2000, 1000, 2000);
  platform::FontSpec large = latin;
  large.height = -70;
  dc.SelectFont(large);
  const int largeFull = dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy;
  EXPECT_NEAR(largeFull, full * 2, 4);
  dc.SelectFont(chinese);
  dc.SelectFont(latin);
  EXPECT_EQ(dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy, full);
  dc.SelectFont(large);
  EXPECT_EQ(dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy, largeFull);
  // A zoom while the font stays selected: the font takes the new size too.
  dc.ScaleWindowExt(1000, 500, 1000, 500);
  EXPECT_NEAR(dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy * 2, largeFull, 4);
  dc.ScaleWindowExt(1000, 2000, 1000, 2000);
  EXPECT_EQ(dc.LPtoDP(Size{0, dc.GetTextMetrics().height}).cy, largeFull);

  // The size of the font's own choosing (no height) is twelve points at
  // the surface's resolution.
  QImage fineImage(100, 100, QImage::Format_RGB32), coarseImage(100, 100, QImage::Format_RGB32);
  QtImageDeviceContext fine(fineImage, 600), half(coarseImage, 300);
  platform::FontSpec own;
  own.faceName = "Times New Roman";
  fine.SelectFont(own);
  const int fineHeight = fine.GetTextMetrics().height;
  half.SelectFont(own);
  const int halfHeight = half.GetTextMetrics().height;
  EXPECT_GT(fineHeight, 80);
  EXPECT_NEAR(halfHeight * 2, fineHeight, 4) << fineHeight << " pixels at 600 dpi, " << halfHeight << " at 300";
}

// Fonts selected under identities, mixed with fonts selected by their
// description alone and with a description edited under a new identity:
// each selection gives the font described, never the one a number stood for
// before.
TEST(DeviceContext, FontsSelectedByIdentityAreTheFontsDescribed) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 600);
  TenthMm(dc);
  platform::FontSpec latin;
  latin.height = -35;
  latin.faceName = "Times New Roman";
  platform::FontSpec chinese = latin;
  chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  platform::FontSpec large = latin;
  large.height = -70;
  const auto height = [&] { return dc.GetTextMetrics().height; };
  dc.SelectFont(latin);
  const int latinHeight = height();
  dc.SelectFont(large);
  const int largeHeight = height();
  ASSERT_NE(latinHeight, largeHeight);

  const std::uint64_t latinId = platform::NewFontIdentity();
  const std::uint64_t chineseId = platform::NewFontIdentity();
  EXPECT_NE(latinId, chineseId);
  EXPECT_NE(latinId, 0u);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  EXPECT_EQ(height(), latinHeight);
  dc.SelectFont(chinese, chineseId);
  EXPECT_EQ(dc.GetFont(), chinese);
  height();
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFontIdentity(), latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  EXPECT_EQ(height(), latinHeight);
  // Back and forth between the two, each with its own description, also
  // across a zoom and back and a saved level of another zoom.
  dc.SelectFont(chinese, chineseId);
  EXPECT_EQ(dc.GetFont(), chinese);
  EXPECT_EQ(dc.GetFontIdentity(), chineseId);
  dc.ScaleWindowExt(1000, 500, 1000, 500);  // 50 %
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  const int latinZoomedPixels = dc.LPtoDP(Size{0, height()}).cy;
  dc.ScaleWindowExt(1000, 2000, 1000, 2000);
  const int latinPixels = dc.LPtoDP(Size{0, latinHeight}).cy;
  EXPECT_NEAR(latinZoomedPixels * 2, latinPixels, 4);
  dc.SelectFont(chinese, chineseId);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.LPtoDP(Size{0, height()}).cy, latinPixels);
  dc.SaveDC();
  dc.ScaleWindowExt(1000, 500, 1000, 500);
  dc.SelectFont(chinese, chineseId);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.LPtoDP(Size{0, height()}).cy, latinZoomedPixels);
  dc.RestoreDC(-1);
  EXPECT_EQ(dc.GetFont(), latin);
  EXPECT_EQ(dc.LPtoDP(Size{0, height()}).cy, latinPixels);
  dc.SelectFont(chinese, chineseId);
  EXPECT_EQ(dc.GetFont(), chinese);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  EXPECT_EQ(height(), latinHeight);
  // A font selected by its description only: the selected identity goes.
  dc.SelectFont(large);
  EXPECT_EQ(dc.GetFontIdentity(), 0u);
  EXPECT_EQ(dc.GetFont(), large);
  EXPECT_EQ(height(), largeHeight);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  EXPECT_EQ(height(), latinHeight);
  dc.SelectFont(chinese, chineseId);
  EXPECT_EQ(dc.GetFont(), chinese);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  // The description edited and selected under a new identity.
  platform::FontSpec edited = latin;
  edited.height = large.height;
  const std::uint64_t editedId = platform::NewFontIdentity();
  dc.SelectFont(edited, editedId);
  EXPECT_EQ(dc.GetFont(), edited);
  EXPECT_EQ(height(), largeHeight);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(height(), latinHeight);
  // A saved level brings back its font with its identity.
  dc.SaveDC();
  dc.SelectFont(edited, editedId);
  EXPECT_EQ(height(), largeHeight);
  dc.RestoreDC(-1);
  EXPECT_EQ(dc.GetFontIdentity(), latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  EXPECT_EQ(height(), latinHeight);
  dc.SelectFont(edited, editedId);
  EXPECT_EQ(dc.GetFont(), edited);
  EXPECT_EQ(height(), largeHeight);
  dc.SelectFont(latin, latinId);
  EXPECT_EQ(dc.GetFont(), latin);
  dc.SelectFont(edited, editedId);
  EXPECT_EQ(dc.GetFont(), edited);
  // The same description under a second identity is still that font.
  const std::uint64_t againId = platform::NewFontIdentity();
  dc.SelectFont(latin, againId);
  EXPECT_EQ(dc.GetFontIdentity(), againId);
  EXPECT_EQ(height(), latinHeight);
}

// Every saved level gets back the font it was saved with, and every font
// selected reads back as its description, while more fonts than a context
// keeps at hand are selected in turn inside the levels, by identity and by
// description, long face names among them.
TEST(DeviceContext, SavedLevelsGetBackTheirFontsAmongManyOthers) {
  platform::RecordingDeviceContext dc;
  std::vector<platform::FontSpec> fonts;
  std::vector<std::uint64_t> ids;
  for (int k = 0; k < 12; ++k) {
    platform::FontSpec font;
    font.height = -(20 + k);
    font.faceName = k % 2 ? "Times New Roman" : "\xCB\xCE\xCC\xE5";  // 宋体
    if (k % 3 == 0) font.faceName += " and a name too long to be kept in place";
    fonts.push_back(font);
    ids.push_back(platform::NewFontIdentity());
  }
  const auto select = [&](std::size_t k, bool byIdentity) {
    if (byIdentity) {
      dc.SelectFont(fonts[k], ids[k]);
    } else {
      dc.SelectFont(fonts[k]);
    }
    EXPECT_EQ(dc.GetFont(), fonts[k]);
  };
  constexpr std::size_t kLevels = 5;
  for (std::size_t level = 0; level < kLevels; ++level) {
    select(level * 2, level % 2 == 0);
    dc.SaveDC();
    for (int round = 0; round < 3; ++round)
      for (std::size_t k = 0; k < fonts.size(); ++k) select(k, (k + level + round) % 3 != 0);
  }
  for (std::size_t level = kLevels; level-- > 0;) {
    ASSERT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetFont(), fonts[level * 2]) << level;
    EXPECT_EQ(dc.GetFontIdentity(), level % 2 == 0 ? ids[level * 2] : 0u) << level;
    // The level's font and another, in turn by identity, read back as
    // described after the restore too.
    for (const std::size_t k : {std::size_t{1}, level * 2, std::size_t{1}, level * 2}) select(k, true);
    dc.SelectFont(fonts[level * 2], ids[level * 2]);
  }
}

// On a surface, every font selected measures as it does on a surface of its
// own, while more fonts than the surface keeps places for are selected in
// turn (by identity and by description), inside saved levels, zoomed and
// back, and when a restore brings back other extents: a place that takes
// another description, or other extents, never gives back the data of the
// font or the zoom it had before.
TEST(DeviceContext, FontsSelectedAmongManyMeasureAsTheirOwn) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  const auto zoomOut = [](platform::DeviceContext& dc) { dc.ScaleWindowExt(1000, 500, 1000, 500); };
  const auto zoomBack = [](platform::DeviceContext& dc) { dc.ScaleWindowExt(1000, 2000, 1000, 2000); };
  std::vector<platform::FontSpec> fonts;
  std::vector<std::uint64_t> ids;
  std::vector<int> plain, zoomed;  // each font's height on a surface of its own
  for (int k = 0; k < 9; ++k) {
    platform::FontSpec font;
    // The Latin faces' lines stand taller than their size: they are sized
    // apart from the Chinese ones.
    font.height = k % 2 ? -(50 + 6 * k) : -(20 + 3 * k);
    font.faceName = k % 2 ? "Times New Roman" : "\xCB\xCE\xCC\xE5";  // 宋体
    fonts.push_back(font);
    ids.push_back(platform::NewFontIdentity());
    QtImageDeviceContext own(image, 600);
    TenthMm(own);
    own.SelectFont(font);
    plain.push_back(own.GetTextMetrics().height);
    zoomOut(own);
    zoomed.push_back(own.GetTextMetrics().height);
  }
  // No two fonts measure alike, so that one given in place of another shows.
  for (std::size_t k = 0; k < plain.size(); ++k)
    for (std::size_t j = 0; j < k; ++j) {
      ASSERT_NE(plain[k], plain[j]) << k << " " << j;
      ASSERT_NE(zoomed[k], zoomed[j]) << k << " " << j;
    }
  QtImageDeviceContext dc(image, 600);
  TenthMm(dc);
  bool isZoomed = false;
  const auto check = [&](std::size_t k, bool byIdentity) {
    if (byIdentity) {
      dc.SelectFont(fonts[k], ids[k]);
    } else {
      dc.SelectFont(fonts[k]);
    }
    EXPECT_EQ(dc.GetTextMetrics().height, isZoomed ? zoomed[k] : plain[k]) << k << (isZoomed ? " zoomed" : "");
  };
  constexpr std::size_t kLevels = 4;
  for (std::size_t level = 0; level < kLevels; ++level) {
    check(level * 2, level % 2 == 0);
    dc.SaveDC();
    for (int round = 0; round < 3; ++round) {
      isZoomed = round == 1;
      if (round == 1) zoomOut(dc);
      if (round == 2) zoomBack(dc);
      for (std::size_t k = 0; k < fonts.size(); ++k) {
        check(k, (k + level + round) % 3 != 0);
        // A line's two fonts in turn.
        check((k + 3) % fonts.size(), true);
        check(k, true);
      }
    }
  }
  // Each restore brings back the extents saved, unzoomed.
  zoomOut(dc);
  isZoomed = true;
  for (std::size_t level = kLevels; level-- > 0;) {
    check(1, true);
    isZoomed = false;
    ASSERT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetFont(), fonts[level * 2]) << level;
    EXPECT_EQ(dc.GetTextMetrics().height, plain[level * 2]) << level;
    for (const std::size_t k : {std::size_t{1}, level * 2, std::size_t{1}, level * 2}) check(k, true);
    zoomOut(dc);
    isZoomed = true;
    check(level * 2, true);
    check(1, true);
  }
}

// A line's clip is the rectangle asked for wherever it comes back: many
// rectangles, clipped within a page's clip on two pages one after the
// other, each level restored between them.
TEST(DeviceContext, LineClipsWithinAPageClipAreTheirRectangles) {
  EnsureGuiApp();
  QImage image(1200, 1600, QImage::Format_RGB32);
  image.fill(Qt::white);
  std::vector<Rect> lines;
  for (int top = 5; top < 1500; top += 7)
    for (int left = 3; left < 40; left += 9) lines.push_back(Rect{left, top, 1100 - left, top + 11 + left % 5});
  for (int page = 0; page < 2; ++page) {
    QtImageDeviceContext dc(image, 96);
    dc.IntersectClipRect(Rect{0, 0, 1150, 1580});
    for (const Rect& line : lines) {
      dc.SaveDC();
      dc.IntersectClipRect(line);
      EXPECT_EQ(dc.GetClipBox(), line) << page << ' ' << line.left << ' ' << line.top;
      ASSERT_TRUE(dc.RestoreDC(-1));
    }
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 1150, 1580}));
  }
  // Drawn under the last line's clip again: only its rectangle is filled.
  QtImageDeviceContext dc(image, 96);
  const Rect& last = lines.back();
  dc.IntersectClipRect(last);
  dc.FillSolidRect(Rect{0, 0, 1200, 1600}, platform::RGB(255, 0, 0));
  EXPECT_EQ(image.pixel(last.left, last.top) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(last.right - 1, last.bottom - 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(last.left, last.top - 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(last.right, last.bottom - 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DeviceContext, SaveAndRestoreBringBackMappingAndClip) {
  EnsureGuiApp();
  QImage image(50, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, 96);
  int level = dc.SaveDC();
  dc.SetMapMode(platform::MM_LOMETRIC);
  dc.IntersectClipRect(Rect{0, 0, 0, 0});
  dc.SetTextColor(0x123456);
  EXPECT_TRUE(dc.RestoreDC(level));
  EXPECT_EQ(dc.GetMapMode(), platform::MM_TEXT);
  EXPECT_EQ(dc.GetTextColor(), 0u);
  dc.FillSolidRect(Rect{0, 0, 50, 50}, platform::RGB(255, 0, 0));
  EXPECT_EQ(image.pixel(25, 25) & 0xFFFFFF, 0xFF0000u);  // the clip went with the restore
  EXPECT_FALSE(dc.RestoreDC(5));

  dc.IntersectClipRect(Rect{10, 10, 20, 20});
  dc.FillSolidRect(Rect{0, 0, 50, 50}, platform::RGB(0, 0, 255));
  EXPECT_EQ(image.pixel(15, 15) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(25, 25) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(dc.GetClipBox(), (Rect{10, 10, 20, 20}));
}

// The clip reaches the painter only when something is drawn: however the
// clip changed in between (lines clipped one by one that drew nothing
// through the painter, saves and restores, a turn of the surface), what is
// drawn is clipped as the context's clip stands then.
TEST(DeviceContext, DrawingTakesTheClipAsItStandsThen) {
  EnsureGuiApp();
  struct Case {
    const char* name;
    std::function<void(QtImageDeviceContext&)> steps;
    const char* painted;  // by tenth of the strip: '#' painted, '.' not
  };
  const Rect left{0, 0, 20, 10}, right{60, 0, 100, 10}, middle{30, 0, 70, 10};
  const std::vector<Case> cases = {
      {"clips saved and restored, none left",
       [&](QtImageDeviceContext& dc) {
         for (const Rect& r : {left, right}) {
           const int level = dc.SaveDC();
           dc.IntersectClipRect(r);
           dc.RestoreDC(level);
         }
       },
       "##########"},
      {"the last clip of several",
       [&](QtImageDeviceContext& dc) {
         const int level = dc.SaveDC();
         dc.IntersectClipRect(left);
         dc.RestoreDC(level);
         dc.IntersectClipRect(right);
       },
       "......####"},
      {"a clip inside a clip, restored to the outer",
       [&](QtImageDeviceContext& dc) {
         dc.IntersectClipRect(middle);
         const int level = dc.SaveDC();
         dc.IntersectClipRect(right);
         dc.RestoreDC(level);
       },
       "...####..."},
      {"a region filled under the clip, the clip kept after",
       [&](QtImageDeviceContext& dc) {
         dc.IntersectClipRect(left);
         dc.FillSolidRect(Rect{0, 0, 100, 10}, platform::RGB(0, 255, 0));
       },
       "##........"},
      {"the clip reset",
       [&](QtImageDeviceContext& dc) {
         dc.IntersectClipRect(left);
         dc.ResetClip();
       },
       "##########"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(100, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QtImageDeviceContext dc(image, 96);
      c.steps(dc);
      dc.FillSolidRect(Rect{0, 0, 100, 10}, platform::RGB(0, 0, 255));
    }
    std::string painted;
    for (int x = 5; x < 100; x += 10) painted += (image.pixel(x, 5) & 0xFFFFFF) == 0x0000FFu ? '#' : '.';
    EXPECT_EQ(painted, c.painted);
  }
}

TEST(DeviceContext, BlitsWithMasksOnImages) {
  EnsureGuiApp();
  QImage image(8, 1, QImage::Format_RGB32);
  image.fill(QColor(0, 255, 0));
  QtImageDeviceContext dc(image, 96);
  // A mask white in its left half: paint the brush there, keep the rest.
  Bitmap mask(8, 1, 0);
  for (int x = 0; x < 4; ++x) mask.At(x, 0) = 0xFFFFFF;
  dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, platform::RGB(255, 0, 0), 0});
  EXPECT_TRUE(dc.BitBlt(0, 0, 8, 1, mask, 0, 0, platform::ROP_DSPDxax));
  EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(6, 0) & 0xFFFFFF, 0x00FF00u);

  // A memory context draws into a Bitmap's own pixels.
  Bitmap bitmap(4, 4, 0x00FFFFFF);
  {
    auto memory = dc.CreateMemoryContext(bitmap);
    memory->FillSolidRect(Rect{1, 1, 3, 3}, platform::RGB(0, 0, 255));
  }
  EXPECT_EQ(bitmap.At(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(bitmap.At(2, 2) & 0xFFFFFF, 0x0000FFu);  // blue in the low byte of a pixel
  Bitmap back = dc.GetPixels(Rect{0, 0, 8, 1});
  EXPECT_EQ(back.At(0, 0), 0xFF0000u);
}

// Blits and pattern fills far larger than the surface make only the pixels
// that can show, also through a painter moved by its own transform.
TEST(DeviceContext, BlitsBeyondTheSurfaceMakeOnlyWhatShows) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, 96);
  Bitmap quadrants(2, 2, 0);
  quadrants.At(0, 0) = 0xFF0000;  // red, green / blue, black
  quadrants.At(1, 0) = 0x00FF00;
  quadrants.At(0, 1) = 0x0000FF;
  const int huge = 2000000000;
  EXPECT_TRUE(dc.StretchBlt(Rect{-huge / 2 + 50, -huge / 2 + 50, huge / 2 + 50, huge / 2 + 50}, quadrants,
                            Rect{0, 0, 2, 2}, platform::SRCCOPY));
  EXPECT_EQ(image.pixel(49, 49) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(50, 49) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(image.pixel(49, 50) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0x000000u);
  // The same through a raster operation: white AND the source.
  image.fill(Qt::white);
  EXPECT_TRUE(dc.StretchBlt(Rect{-huge / 2 + 50, -huge / 2 + 50, huge / 2 + 50, huge / 2 + 50}, quadrants,
                            Rect{0, 0, 2, 2}, platform::SRCAND));
  EXPECT_EQ(image.pixel(10, 90) & 0xFFFFFF, 0x0000FFu);
  dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, platform::RGB(0, 0, 0), 0});
  dc.PatBlt(Rect{-huge, -huge, huge, huge}, platform::PATINVERT);
  EXPECT_EQ(image.pixel(10, 90) & 0xFFFFFF, 0x0000FFu);  // black XOR: unchanged
  dc.PatBlt(Rect{-huge, -huge, huge, huge}, platform::DSTINVERT);
  EXPECT_EQ(image.pixel(10, 90) & 0xFFFFFF, 0xFFFF00u);
  // Blits wholly outside draw nothing and succeed.
  EXPECT_TRUE(dc.StretchBlt(Rect{200, 200, 300, 300}, quadrants, Rect{0, 0, 2, 2}, platform::SRCCOPY));

  // A painter whose own transform moves the drawing: what shows is measured
  // through it.
  QImage moved(100, 100, QImage::Format_RGB32);
  moved.fill(Qt::white);
  QPainter painter(&moved);
  painter.translate(-100, 0);
  platform::QtDeviceContext shifted(painter, platform::QtDeviceContext::CapsOf(moved, false));
  EXPECT_TRUE(shifted.StretchBlt(Rect{100, 0, 200, 100}, quadrants, Rect{0, 0, 2, 2}, platform::SRCCOPY));
  painter.end();
  EXPECT_EQ(moved.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(moved.pixel(90, 90) & 0xFFFFFF, 0x000000u);
}

TEST(DeviceContext, HundredMillimetreRuleOnAnImage) {
  EnsureGuiApp();
  const int dpi = 600;
  QImage image(2800, 800, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, dpi);
  TenthMm(dc);
  dc.FillSolidRect(Rect{100, 100, 1100, 110}, 0);  // 100 mm long, 1 mm high
  int row = dc.LPtoDP(Point{0, 105}).y;
  double mm = DarkRun(image, row) * 25.4 / dpi;
  EXPECT_NEAR(mm, 100.0, 0.05);
  // A pen line measures the same.
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
  dc.MoveTo(100, 300);
  dc.LineTo(1100, 300);
  EXPECT_NEAR(DarkRun(image, dc.LPtoDP(Point{0, 300}).y) * 25.4 / dpi, 100.0, 0.1);
}

TEST(DeviceContext, HundredMillimetreRuleInAPdf) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  EnsureGuiApp();
  std::filesystem::path dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "dc_pdf";
  std::filesystem::create_directories(dir);
  std::filesystem::path pdf = dir / "rule.pdf";
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(1200);
    QPainter painter(&writer);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(writer, true));
    TenthMm(dc);
    dc.FillSolidRect(Rect{200, 200, 1200, 220}, 0);
  }
  const int renderDpi = 300;
  std::string command = "pdftoppm -r " + std::to_string(renderDpi) + " -gray -singlefile '" + pdf.string() + "' '" +
                        (dir / "rule").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  QImage page(QString::fromStdString((dir / "rule.pgm").string()));
  ASSERT_FALSE(page.isNull());
  int row = static_cast<int>(21.0 / 25.4 * renderDpi);  // 21 mm from the top: inside the rule
  int first = 0;
  double mm = DarkRun(page, row, &first) * 25.4 / renderDpi;
  EXPECT_NEAR(mm, 100.0, 0.2);
  EXPECT_NEAR(first * 25.4 / renderDpi, 20.0, 0.2);
}

TEST(DeviceContext, PrinterContextReportsItsResolution) {
  EnsureGuiApp();
  std::filesystem::path dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "dc_pdf";
  std::filesystem::create_directories(dir);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir / "printer.pdf").string()));
  printer.setResolution(600);
  QPainter painter(&printer);
  ASSERT_TRUE(painter.isActive());
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(printer, true));
  EXPECT_TRUE(dc.IsPrinting());
  EXPECT_EQ(dc.GetDeviceCaps().logPixelsX, 600);
  TenthMm(dc);
  EXPECT_EQ(dc.LPtoDP(Point{254, 508}), (Point{600, 1200}));
  dc.FillSolidRect(Rect{100, 100, 1100, 110}, 0);
  painter.end();
  EXPECT_GT(std::filesystem::file_size(dir / "printer.pdf"), 0u);
}

TEST(DeviceContext, GbkTextInAPdfReadsBack) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  EnsureGuiApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  std::filesystem::path dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "dc_pdf";
  std::filesystem::create_directories(dir);
  std::filesystem::path pdf = dir / "text.pdf";
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(600);
    QPainter painter(&writer);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(writer, true));
    TenthMm(dc);
    platform::FontSpec font;
    font.height = -50;
    dc.SelectFont(font);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.TextOut(200, 200, "\xD6\xD0\xCE\xC4\xB1\xED\xB8\xF1 EFAD");  // 中文表格
  }
  std::filesystem::path txt = dir / "text.txt";
  std::string command = "pdftotext -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(txt);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\xE4\xB8\xAD\xE6\x96\x87\xE8\xA1\xA8\xE6\xA0\xBC EFAD"), std::string::npos) << text;
}

TEST(DeviceContext, TextMeasuresInLogicalUnits) {
  EnsureGuiApp();
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, 254);
  TenthMm(dc);
  platform::FontSpec font;
  font.height = -50;  // 5 mm characters
  dc.SelectFont(font);
  platform::TextMetrics tm = dc.GetTextMetrics();
  EXPECT_GT(tm.ascent, 25);
  EXPECT_GE(tm.height, 50);
  Size one = dc.GetTextExtent("M");
  Size two = dc.GetTextExtent("MM");
  EXPECT_GT(one.cx, 0);
  EXPECT_NEAR(two.cx, 2 * one.cx, 2);
  dc.SetBkMode(platform::TRANSPARENT);
  dc.TextOut(10, 10, "MM");
  bool inked = false;
  for (int y = 10; y < 70 && !inked; ++y)
    for (int x = 10; x < 10 + two.cx && !inked; ++x) inked = qGray(image.pixel(x, y)) < 128;
  EXPECT_TRUE(inked);
}

TEST(DeviceContext, GlyphMasksOutlinesAndSlant) {
  EnsureGuiApp();
  QImage image(10, 10, QImage::Format_RGB32);
  QtImageDeviceContext dc(image, 96);
  platform::FontSpec font;
  font.height = -60;
  dc.SelectFont(font);
  platform::GlyphMetrics metrics;
  Bitmap mask;
  ASSERT_TRUE(dc.GetGlyphMask("H", platform::GlyphMatrix{}, metrics, mask));
  EXPECT_EQ(mask.width, metrics.blackBoxX);
  EXPECT_EQ(mask.height, metrics.blackBoxY);
  EXPECT_GT(metrics.blackBoxY, 20);
  EXPECT_NEAR(metrics.glyphOrigin.y, metrics.blackBoxY, 2);  // "H" stands on the baseline
  EXPECT_GT(metrics.cellIncX, metrics.blackBoxX);
  int ink = 0;
  for (auto pixel : mask.pixels) {
    EXPECT_TRUE(pixel == 0 || pixel == 0xFFFFFF);
    ink += pixel != 0;
  }
  EXPECT_GT(ink, metrics.blackBoxY * 2);  // at least the two stems

  // A slant leans the glyph: the black box widens by about height x slant.
  platform::GlyphMetrics slanted;
  platform::GlyphMatrix slant;
  slant.m21 = 0.3;
  ASSERT_TRUE(dc.GetGlyphMetrics("H", slant, slanted));
  EXPECT_NEAR(slanted.blackBoxX - metrics.blackBoxX, metrics.blackBoxY * 0.3, 3);
  // Half the horizontal scale halves the advance.
  platform::GlyphMatrix narrow;
  narrow.m11 = 0.5;
  platform::GlyphMetrics half;
  ASSERT_TRUE(dc.GetGlyphMetrics("H", narrow, half));
  EXPECT_NEAR(half.cellIncX * 2, metrics.cellIncX, 2);

  std::vector<std::vector<Point>> contours;
  ASSERT_TRUE(dc.GetGlyphOutline("H", platform::GlyphMatrix{}, contours));
  ASSERT_FALSE(contours.empty());
  for (const auto& contour : contours)
    for (const Point& p : contour) EXPECT_LE(p.y, 1);  // above the baseline

  platform::GlyphMetrics blank;
  ASSERT_TRUE(dc.GetGlyphMetrics(" ", platform::GlyphMatrix{}, blank));
  EXPECT_EQ(blank.blackBoxX, 1);
  EXPECT_GT(blank.cellIncX, 0);
}

namespace {

// A window that paints through the device context in the 0.1 mm mapping.
class RuleWidget : public QWidget {
 public:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(*this, false));
    TenthMm(dc);
    dc.FillSolidRect(Rect{0, 0, 10000, 10000}, platform::RGB(255, 255, 255));
    dc.FillSolidRect(Rect{100, 100, 300, 200}, platform::RGB(0, 0, 255));
    painted = true;
  }
  bool painted = false;
};

}  // namespace

TEST(DeviceContext, DrawsOnAWindow) {
  EnsureGuiApp();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "no widget application";
  RuleWidget widget;
  widget.resize(200, 200);
  QImage shot = widget.grab().toImage();
  ASSERT_TRUE(widget.painted);
  platform::DeviceCaps caps = platform::QtDeviceContext::CapsOf(widget, false);
  // 20 mm from the left and top edges at the window's resolution.
  int inside = static_cast<int>(20 / 25.4 * caps.logPixelsX);
  int outside = static_cast<int>(35 / 25.4 * caps.logPixelsX);
  EXPECT_EQ(shot.pixel(inside, inside) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shot.pixel(outside, inside) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DeviceContext, ArcsPathsCurvesAndXorPens) {
  EnsureGuiApp();
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, 96);
  dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, platform::RGB(255, 0, 0), 0});
  dc.SelectPen(platform::PenSpec{platform::PS_NULL, 0, 0});
  // From the right-hand radial to the upper one: the upper-right quarter.
  dc.Pie(Rect{0, 0, 100, 100}, Point{100, 50}, Point{50, 0});
  EXPECT_EQ(image.pixel(75, 25) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(25, 25) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(75, 75) & 0xFFFFFF, 0xFFFFFFu);

  image.fill(Qt::white);
  dc.RoundRect(Rect{10, 10, 90, 90}, 40, 40);
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(11, 11) & 0xFFFFFF, 0xFFFFFFu);  // the corner is rounded off
  EXPECT_EQ(image.pixel(11, 50) & 0xFFFFFF, 0xFF0000u);

  image.fill(Qt::white);
  dc.BeginPath();
  dc.MoveTo(10, 10);
  dc.LineTo(90, 10);
  dc.LineTo(10, 90);
  dc.CloseFigure();
  dc.EndPath();
  EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);  // nothing drawn while building
  dc.FillPath();
  EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(80, 80) & 0xFFFFFF, 0xFFFFFFu);

  // A Bezier curve with its control points on the line is the line.
  image.fill(Qt::white);
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, 0});
  const Point curve[] = {{10, 50}, {30, 50}, {60, 50}, {90, 50}};
  dc.PolyBezier(curve);
  EXPECT_EQ(qGray(image.pixel(50, 50)), 0);
  EXPECT_EQ(qGray(image.pixel(50, 55)), 255);

  // An XOR pen drawn twice leaves the picture as it was.
  image.fill(Qt::white);
  dc.SetROP2(platform::R2_XORPEN);
  dc.SelectPen(platform::PenSpec{platform::PS_SOLID, 0, platform::RGB(255, 255, 0)});
  dc.MoveTo(0, 20);
  dc.LineTo(100, 20);
  EXPECT_EQ(image.pixel(50, 20) & 0xFFFFFF, 0x0000FFu);  // white XOR yellow
  dc.MoveTo(0, 20);
  dc.LineTo(100, 20);
  EXPECT_EQ(image.pixel(50, 20) & 0xFFFFFF, 0xFFFFFFu);
  dc.SetROP2(platform::R2_COPYPEN);
}

namespace {

// The ink of an image: its dark pixels.
std::vector<QPoint> InkOf(const QImage& image) {
  std::vector<QPoint> ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ink.emplace_back(x, y);
  return ink;
}

QRect Box(const std::vector<QPoint>& ink) {
  QRect box;
  for (const QPoint& p : ink) box |= QRect(p, QSize(1, 1));
  return box;
}

// 中文表格 EFAD, and the advance of each character (0.1 mm).
const std::string kRunText = "\xD6\xD0\xCE\xC4\xB1\xED\xB8\xF1 EFAD";
const std::vector<int> kRunAdvances = {52, 53, 52, 53, 30, 27, 27, 27, 27};

// Draws the run on a white image at 254 dots per inch (a pixel a tenth of a
// millimetre) with the context's fast run or character by character.
QImage DrawRun(bool asRun, const std::function<void(platform::DeviceContext&)>& draw = {}) {
  QImage image(600, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QtImageDeviceContext dc(image, 254);
  TenthMm(dc);
  platform::FontSpec font;
  font.height = -50;
  font.faceName = "\xCB\xCE\xCC\xE5";  // 宋体: a font with both kinds of characters
  dc.SelectFont(font);
  dc.SetBkMode(platform::TRANSPARENT);
  if (draw) {
    draw(dc);
  } else if (asRun) {
    dc.TextOutWithAdvances(20, 20, kRunText, kRunAdvances);
  } else {
    dc.DeviceContext::TextOutWithAdvances(20, 20, kRunText, kRunAdvances);
  }
  return image;
}

}  // namespace

// A run of characters drawn at once stands where the characters drawn one by
// one stand, with the same ink.
// One cell height gives one character size in every Chinese face, and the
// characters stand inside their cell, whatever line height the family
// standing in for the face has.
TEST(DeviceContext, ChineseFacesOfOneCellHeightDrawOneSize) {
  EnsureGuiApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  struct Drawn {
    const char* face;
    QRect ink;
    int cell;
  };
  std::vector<Drawn> drawn;
  for (const char* face : {"宋体", "黑体", "楷体_GB2312", "仿宋_GB2312"}) {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QtImageDeviceContext dc(image, 254);
    TenthMm(dc);
    platform::FontSpec font;
    font.height = 100;  // the whole cell: 10 mm
    font.faceName = platform::Utf8ToGbk(face);
    dc.SelectFont(font);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.TextOut(20, 20, platform::Utf8ToGbk("国中"));
    drawn.push_back({face, Box(InkOf(image)), dc.GetTextMetrics().height});
  }
  const Drawn& song = drawn[0];
  ASSERT_GT(song.ink.height(), 50);
  for (const Drawn& d : drawn) {
    EXPECT_NEAR(d.ink.height(), song.ink.height(), song.ink.height() / 10.0) << d.face;
    EXPECT_EQ(d.cell, 100) << d.face;
    EXPECT_GE(d.ink.top(), 20 - 3) << d.face;
    EXPECT_LE(d.ink.bottom(), 120 + 3) << d.face;
  }
}

TEST(DeviceContext, RunsOfCharactersStandWhereSingleCharactersStand) {
  EnsureGuiApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  const QImage run = DrawRun(true);
  const QImage single = DrawRun(false);
  const std::vector<QPoint> a = InkOf(run), b = InkOf(single);
  ASSERT_GT(a.size(), 200u);
  EXPECT_EQ(Box(a), Box(b));
  int differ = 0;
  for (int y = 0; y < run.height(); ++y)
    for (int x = 0; x < run.width(); ++x) differ += (qGray(run.pixel(x, y)) < 128) != (qGray(single.pixel(x, y)) < 128);
  EXPECT_LT(differ, static_cast<int>(a.size() / 50)) << "of " << a.size();
  // A character the font lacks still comes from a fallback font.
  const QImage latinFont = DrawRun(true, [](platform::DeviceContext& dc) {
    platform::FontSpec font;
    font.height = -50;
    font.faceName = "Liberation Sans";
    dc.SelectFont(font);
    dc.TextOutWithAdvances(20, 20, kRunText, kRunAdvances);
  });
  EXPECT_LT(Box(InkOf(latinFont)).left(), 30) << "the Chinese characters at the start are drawn";
}

// Bold, slant, outlines and shadows of a run.
TEST(DeviceContext, RunsWithEffects) {
  EnsureGuiApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  auto withEffects = [](const platform::TextRunEffects& e) {
    return DrawRun(true, [&e](platform::DeviceContext& dc) {
      EXPECT_TRUE(dc.TextRunWithEffects(20, 20, kRunText, kRunAdvances, e));
    });
  };
  const QRect plain = Box(InkOf(DrawRun(true)));
  platform::TextRunEffects bold;
  bold.boldOffset = 1;
  const std::vector<QPoint> boldInk = InkOf(withEffects(bold));
  EXPECT_EQ(Box(boldInk).right(), plain.right() + 1);
  EXPECT_GT(boldInk.size(), InkOf(DrawRun(true)).size());
  platform::TextRunEffects slant;
  slant.slant = 0.3;  // the tops lean right
  const QRect slanted = Box(InkOf(withEffects(slant)));
  EXPECT_GT(slanted.right(), plain.right() + 5);
  EXPECT_EQ(slanted.bottom(), plain.bottom());
  platform::TextRunEffects outline;
  outline.outlineWidth = 1;
  const std::vector<QPoint> outlineInk = InkOf(withEffects(outline));
  EXPECT_LT(outlineInk.size(), InkOf(DrawRun(true)).size() * 3 / 2);
  EXPECT_NEAR(Box(outlineInk).left(), plain.left(), 1);
  platform::TextRunEffects shadow;
  shadow.shadowDx = 4;
  shadow.shadowDy = 4;
  shadow.shadowColor = platform::RGB(0, 0, 255);
  const QImage shadowed = withEffects(shadow);
  int blue = 0;
  for (int y = 0; y < shadowed.height(); ++y)
    for (int x = 0; x < shadowed.width(); ++x) blue += shadowed.pixel(x, y) == qRgb(0, 0, 255);
  EXPECT_GT(blue, 50);
  EXPECT_EQ(Box(InkOf(shadowed)).left(), plain.left() - 4);  // the shadow falls up and left
  // Contexts without runs of effects say so.
  platform::RecordingDeviceContext recording;
  EXPECT_FALSE(recording.TextRunWithEffects(0, 0, kRunText, kRunAdvances, bold));
  // A recorder marks the text drawn as shapes (the copy that thickens a bold
  // character), and plays it back so.
  recording.TextOut(0, 0, "a");
  recording.SetCharactersAsShapes(true);
  recording.TextOut(1, 0, "a");
  recording.SetCharactersAsShapes(false);
  ASSERT_EQ(recording.records.size(), 2u);
  EXPECT_FALSE(recording.records[0].asShapes);
  EXPECT_TRUE(recording.records[1].asShapes);
  // It keeps the text written unseen (the characters of what was drawn as
  // outlines or masks), marked so, and plays it back unseen.
  recording.TextOutUnseen(2, 0, "b");
  ASSERT_EQ(recording.records.size(), 3u);
  EXPECT_EQ(recording.records[2].op, platform::MetaOp::kTextOut);
  EXPECT_EQ(recording.records[2].text, "b");
  EXPECT_TRUE(recording.records[2].unseen);
  EXPECT_FALSE(recording.records[0].unseen);
  platform::RecordingDeviceContext copy;
  for (const platform::MetaRecord& r : recording.records) platform::PlayRecord(copy, r);
  ASSERT_EQ(copy.records.size(), 3u);
  EXPECT_TRUE(copy.records[1].asShapes);
  EXPECT_TRUE(copy.records[2].unseen);
  EXPECT_EQ(copy.records[2].points, (std::vector<platform::Point>{{2, 0}}));
}

// In a PDF file a run is one piece of text: its Latin words come out whole,
// and the pages take far less than with a piece for each character.
TEST(DeviceContext, RunsInAPdfKeepWordsWhole) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  EnsureGuiApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  std::filesystem::path dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "dc_pdf";
  std::filesystem::create_directories(dir);
  std::string line;
  std::vector<int> advances;
  for (int i = 0; i < 10; ++i) {
    line += "\xD6\xD0\xCE\xC4";  // 中文
    advances.insert(advances.end(), {50, 50});
  }
  line += " Report-Msgid-Bugs-To";
  for (int i = 0; i < 21; ++i) advances.push_back(24);
  auto write = [&](const std::filesystem::path& pdf, bool asRun) {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(600);
    QPainter painter(&writer);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(writer, true));
    TenthMm(dc);
    platform::FontSpec font;
    font.height = -50;
    font.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
    dc.SelectFont(font);
    dc.SetBkMode(platform::TRANSPARENT);
    // Pages of such lines, so that the text outweighs the font the file
    // carries.
    for (int page = 0; page < 8; ++page) {
      if (page > 0) writer.newPage();
      for (int row = 0; row < 40; ++row) {
        if (asRun) dc.TextOutWithAdvances(100, 100 + 60 * row, line, advances);
        else dc.DeviceContext::TextOutWithAdvances(100, 100 + 60 * row, line, advances);
      }
    }
  };
  write(dir / "run.pdf", true);
  write(dir / "single.pdf", false);
  EXPECT_LT(std::filesystem::file_size(dir / "run.pdf") * 2, std::filesystem::file_size(dir / "single.pdf"));
  const std::string command =
      "pdftotext -enc UTF-8 '" + (dir / "run.pdf").string() + "' '" + (dir / "run.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "run.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Report-Msgid-Bugs-To"), std::string::npos) << text.substr(0, 300);
}

// A monochrome context: white stays white, every other colour is ink; the
// image goes back out as black and white.
TEST(DeviceContext, MonochromeImagesTakeEveryColourButWhiteAsInk) {
  EnsureGuiApp();
  QImage page(100, 40, QImage::Format_RGB32);
  QtImageDeviceContext printer(page, 254);
  platform::MonoBitmap mono;
  mono.width = 50;
  mono.height = 20;
  mono.stride = platform::MonoBitmap::EvenStride(50);
  EXPECT_EQ(mono.stride, 8);
  mono.bits.assign(static_cast<std::size_t>(mono.stride * mono.height), 0);
  {
    std::unique_ptr<platform::DeviceContext> dc = printer.CreateMonoContext(mono);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetDeviceCaps().logPixelsX, 254);
    dc->FillSolidRect(Rect{0, 0, 10, 10}, platform::RGB(255, 0, 0));
    dc->FillSolidRect(Rect{10, 0, 20, 10}, platform::RGB(200, 200, 200));
    dc->FillSolidRect(Rect{20, 0, 30, 10}, platform::RGB(255, 255, 255));
    dc->FillSolidRect(Rect{30, 0, 40, 10}, platform::RGB(0, 0, 0));
  }
  EXPECT_TRUE(mono.Pixel(5, 5));
  EXPECT_TRUE(mono.Pixel(15, 5));
  EXPECT_FALSE(mono.Pixel(25, 5));
  EXPECT_TRUE(mono.Pixel(35, 5));
  EXPECT_FALSE(mono.Pixel(45, 15));
  page.fill(Qt::gray);
  // Out again from column 5: black ink, white paper.
  ASSERT_TRUE(printer.DrawMonoBitmap(10, 10, mono, 5, 40));
  EXPECT_EQ(page.pixel(10, 10), qRgb(0, 0, 0));        // source (5, 0)
  EXPECT_EQ(page.pixel(25, 10), qRgb(255, 255, 255));  // source (20, 0)
  EXPECT_EQ(page.pixel(49, 10), qRgb(255, 255, 255));  // source (44, 0)
  EXPECT_EQ(page.pixel(50, 10), QColor(Qt::gray).rgb());
  EXPECT_EQ(page.pixel(9, 10), QColor(Qt::gray).rgb());
  // The colour-bitmap way of other contexts gives the same.
  QImage copy(100, 40, QImage::Format_RGB32);
  copy.fill(Qt::gray);
  QtImageDeviceContext other(copy, 254);
  ASSERT_TRUE(other.DeviceContext::DrawMonoBitmap(10, 10, mono, 5, 40));
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 50; ++x) ASSERT_EQ(copy.pixel(x, y), page.pixel(x, y)) << x << "," << y;
  // Nothing to draw into.
  platform::MonoBitmap empty;
  EXPECT_EQ(printer.CreateMonoContext(empty), nullptr);
}

// The ink box of one character drawn at the top left of a white page in a
// font of the given cell height and average width (pixels).
QRect CharacterInk(const char* face, int cell, int average) {
  QImage page(4 * cell, 2 * cell, QImage::Format_RGB32);
  page.fill(Qt::white);
  QtImageDeviceContext dc(page, 600);
  platform::FontSpec font;
  font.height = cell;
  font.width = average;
  font.faceName = platform::G(face);
  dc.SelectFont(font);
  dc.SetBkMode(platform::TRANSPARENT);
  dc.TextOut(cell / 4, cell / 4, platform::G("国"));
  QRect box;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

// Chinese characters asked for at half their cell's width keep their
// square shape in every Chinese face, whatever average width the family
// standing in for the face reports (the hei family reports a whole
// character, which squeezed its characters to half their width); a quarter
// of the cell halves them.
TEST(DeviceContext, ChineseFacesKeepTheirCharactersShapeAtHalfTheCell) {
  EnsureGuiApp();
  for (const char* face : {"宋体", "黑体", "楷体_GB2312", "仿宋_GB2312", "幼圆", "SimHei"}) {
    SCOPED_TRACE(face);
    const QRect ink = CharacterInk(face, 87, 43);
    ASSERT_FALSE(ink.isEmpty());
    const double shape = static_cast<double>(ink.width()) / ink.height();
    EXPECT_GT(shape, 0.75) << ink.width() << " x " << ink.height();
    EXPECT_LT(shape, 1.25) << ink.width() << " x " << ink.height();
    const QRect narrow = CharacterInk(face, 87, 22);
    EXPECT_NEAR(narrow.height(), ink.height(), 2);
    EXPECT_NEAR(narrow.width(), ink.width() / 2, ink.width() / 8);
  }
}
