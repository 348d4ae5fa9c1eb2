/*
 * Checks unit conversion, rounding, field parsing, colour arithmetic and the drawing helpers built
 * on them. The first tests compare plain values, with stress on truncation, 32-bit limits and
 * refused input. The later ones paint on in-memory images through a device context and read pixels
 * back, so they need the Qt application started first. The zigzag test also changes global printer
 * state and must put it back before it ends.
 */
#include "textcore/units.h"

#include <gtest/gtest.h>

#include "support/qt_app.h"

#include <limits>

#include <QImage>

#include "platform/qt/qt_device_context.h"
#include "textcore/output_target.h"

using namespace textcore;
using platform::Point;
using platform::Rect;

namespace {

void EnsureGuiApp() { efadtest::EnsureQtApp(); }

}  // namespace

TEST(Units, ConvertUnitsKnownValues) {
  // The expected value is 1 / 0.394, not 2.54, so 254 tenths of a millimetre come to 25.4 * 0.0394
  // = 1.00076 inches.
  EXPECT_NEAR(ConvertUnits(1, kUnitInch, kUnitCentimetre), 2.538071, 1e-6);
  EXPECT_NEAR(ConvertUnits(72, kUnitPoint, kUnitCentimetre), 2.538071, 1e-6);
  EXPECT_NEAR(ConvertUnits(254, kUnitTenthMm, kUnitInch), 1.00076, 1e-9);
  EXPECT_EQ(ConvertUnits(5, kUnitCentimetre, kUnitCentimetre), 5);
  // Unit codes outside 1 to 5 give 0 on either side of the conversion.
  EXPECT_EQ(ConvertUnits(5, 0, kUnitMillimetre), 0);
  EXPECT_EQ(ConvertUnits(5, kUnitMillimetre, 6), 0);
  // Every pair goes there and back (the factors are used the same way).
  for (int from = 1; from <= 5; ++from)
    for (int to = 1; to <= 5; ++to)
      EXPECT_NEAR(ConvertUnits(ConvertUnits(12.5, from, to), to, from), 12.5, 1e-9) << from << "->" << to;
}

TEST(Units, DotsAndTenthMillimetres) {
  // The results fit a factor of 2.364 dots per unit: 600 / 2.364 = 253.8, cut to 253, and 254 *
  // 2.364 = 600.5, cut to 600.
  EXPECT_EQ(DotsToTenthMm(600), 253);
  EXPECT_EQ(TenthMmToDots(254), 600);
  EXPECT_EQ(DotsToTenthMm(-600), -253);  // truncated toward zero
  EXPECT_NEAR(DotsToTenthMmExact(600), 253.807, 1e-3);
  // Not inverses: 253 back to dots is not 600.
  EXPECT_EQ(TenthMmToDots(DotsToTenthMm(600)), 598);
  Rect r{600, 1200, 1800, 2400};
  RectDotsToTenthMm(r);
  // Each edge is truncated on its own, so the way back loses one or two dots: 1200 becomes 507,
  // then 507 * 2.364 = 1198.5 gives 1198.
  EXPECT_EQ(r, (Rect{253, 507, 761, 1015}));
  RectTenthMmToDots(r);
  EXPECT_EQ(r, (Rect{598, 1198, 1799, 2399}));
  // Sizes from damaged records stay within 32 bits instead of overflowing.
  EXPECT_EQ(TenthMmToDots(400000000), 945600000);
  EXPECT_EQ(TenthMmToDots(INT32_MAX), INT32_MAX);
  EXPECT_EQ(TenthMmToDots(INT32_MIN), INT32_MIN);
  EXPECT_EQ(RoundHalfUp(1e12), INT32_MAX);
  EXPECT_EQ(RoundUpFromTenth(-1e12), INT32_MIN);
}

TEST(Units, Rounding) {
  EXPECT_EQ(RoundHalfUp(2.5), 3);
  EXPECT_EQ(RoundHalfUp(2.49), 2);
  // Halves go toward positive infinity, not away from zero, so -2.5 becomes -2.
  EXPECT_EQ(RoundHalfUp(-2.5), -2);
  // A fraction of one tenth is enough to round up; 2.09 falls just short of it.
  EXPECT_EQ(RoundUpFromTenth(2.1), 3);
  EXPECT_EQ(RoundUpFromTenth(2.09), 2);
  EXPECT_EQ(EnsureMinimumMagnitude(5, 3), 5);
  // The result takes its sign from the first argument, and the minimum counts by its magnitude.
  EXPECT_EQ(EnsureMinimumMagnitude(1, -3), 3);
  EXPECT_EQ(EnsureMinimumMagnitude(-1, 3), -3);
  EXPECT_EQ(EnsureMinimumMagnitude(INT32_MIN, 3), INT32_MIN);
  // The magnitude of INT32_MIN doesn't fit in 32 bits, so it is held at INT32_MAX.
  EXPECT_EQ(EnsureMinimumMagnitude(1, INT32_MIN), INT32_MAX);
  EXPECT_EQ(RoundToMultiple(20, 5, false), 20);
  EXPECT_EQ(RoundToMultiple(22, 5, false), 20);
  EXPECT_EQ(RoundToMultiple(22, 5, true), 25);
  // The flag picks the multiple above, otherwise the one below; for negative values below means
  // further from zero, so -22 gives -25.
  EXPECT_EQ(RoundToMultiple(-22, 5, false), -25);
  EXPECT_EQ(RoundToMultiple(-22, 5, true), -20);
  EXPECT_EQ(RoundToMultiple(22, -5, true), 25);  // a negative step counts by its magnitude
  EXPECT_EQ(RoundToMultiple(22, -5, false), 20);
  // A zero step has no multiples and leaves the value as it is.
  EXPECT_EQ(RoundToMultiple(7, 0, true), 7);
  // Dividing INT32_MIN by -1 would overflow in 32-bit arithmetic, yet the value must come back
  // unchanged.
  EXPECT_EQ(RoundToMultiple(INT32_MIN, -1, false), INT32_MIN);
}

TEST(Units, UnitNames) {
  EXPECT_EQ(UnitName(3, 1), "\xD3\xA2\xB4\xE7");  // 英寸
  EXPECT_EQ(UnitName(3, 0), "IN");
  EXPECT_EQ(UnitName(5, 1), "1/10\xBA\xC1\xC3\xD7");
  EXPECT_EQ(UnitName(5, 2), "1/10MM");
  // An unknown unit code gives an empty name.
  EXPECT_TRUE(UnitName(9, 1).empty());
  EXPECT_TRUE(UnitName(0, 0).empty());
}

TEST(Units, ParseIntegerFieldCases) {
  struct Case {
    const char* text;
    bool minus;
    std::optional<std::size_t> end;
    int value;
  };
  // A comma is consumed, so "12," ends at 3, while a closing bracket is left in place and "12)"
  // ends at 2. The end of the text also closes a number. A refused field still writes the digits
  // read so far: "1a" leaves 1.
  const Case cases[] = {
      {"12,", false, 3, 12},         {"12)", false, 2, 12},           {"12", false, 2, 12},
      {"-7,", true, 3, -7},          {"-7,", false, std::nullopt, 0}, {",", false, std::nullopt, 0},
      {"", false, std::nullopt, 0},  {"1a", false, std::nullopt, 1},  {"-", true, std::nullopt, 0},
      {")", false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // Starting from 99 shows that the call writes the value even when it fails.
    int value = 99;
    EXPECT_EQ(ParseIntegerField(c.text, 0, value, c.minus), c.end) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(Units, ColorText) {
  ColorRef color = 0;
  std::string text = "(255,0,128),next";
  auto end = ParseColorText(text, 0, color);
  ASSERT_TRUE(end);
  // The bracketed text is 11 characters long; the comma after it is consumed too, ready for the
  // next field.
  EXPECT_EQ(*end, 12u);
  // Red sits in the lowest byte and blue in the third: 255 is FF at the right, 128 is 80 at the
  // left.
  EXPECT_EQ(color, 0x008000FFu);
  // Empty brackets are accepted and give a value of their own rather than black.
  EXPECT_EQ(ParseColorText("()", 0, color), 2u);
  EXPECT_EQ(color, 0x7FFFFFFFu);
  for (const char* bad : {"(256,0,0)", "(1,2)", "(1,2,3", "1,2,3)", "(1,2,3,4)", "(-1,2,3)", "(a,2,3)"})
    EXPECT_FALSE(ParseColorText(bad, 0, color)) << bad;

  std::string out = "x";
  AppendColorText(0x008000FF, out);
  EXPECT_EQ(out, "x(255,0,128)");
  std::string out2;
  AppendRgbText(out2, 0x00010203);
  EXPECT_EQ(out2, "(3,2,1)");
  ColorRef back = 0;
  ASSERT_TRUE(ParseColorText(out2, 0, back));
  EXPECT_EQ(back, 0x00010203u);
}

TEST(Units, TextFieldsAndTenths) {
  std::string field;
  // The result is the position after the comma, so it can be passed straight in as the next start.
  EXPECT_EQ(CopyTextField("abc,def", 0, field, 10, true), 4u);
  EXPECT_EQ(field, "abc");
  EXPECT_EQ(CopyTextField("abc,def", 4, field, 10, true), 7u);
  EXPECT_EQ(field, "def");
  // With the flag off a comma is ordinary text.
  EXPECT_EQ(CopyTextField("abc,def", 0, field, 10, false), 7u);
  EXPECT_EQ(field, "abc,def");
  // A field longer than the limit is refused, not cut short, and so is an empty one.
  EXPECT_FALSE(CopyTextField("abcdef", 0, field, 3, true));
  EXPECT_FALSE(CopyTextField(",x", 0, field, 3, true));

  EXPECT_EQ(FormatTenths(-15), "-1.5");
  EXPECT_EQ(FormatTenths(20), "2");
  EXPECT_EQ(FormatTenths(3), "0.3");
  EXPECT_EQ(FormatTenths(0), "0");
}

TEST(Units, ColourArithmetic) {
  // Each channel is multiplied by 3 / 2 and capped: 200 would be 300 and stays at 255.
  EXPECT_EQ(ScaleColor(platform::RGB(100, 200, 50), 3, 2), platform::RGB(150, 255, 75));
  EXPECT_EQ(ScaleColor(platform::RGB(100, 200, 50), 0, 2), 0u);
  // A zero divisor gives black instead of dividing.
  EXPECT_EQ(ScaleColor(platform::RGB(100, 200, 50), 1, 0), 0u);
  EXPECT_EQ(InvertColor(platform::RGB(0, 255, 10)), platform::RGB(255, 0, 245));
  EXPECT_EQ(AddToColor(platform::RGB(250, 5, 100), 10), platform::RGB(255, 15, 110));
  EXPECT_EQ(AddToColor(platform::RGB(250, 5, 100), -10), platform::RGB(240, 0, 90));
  // The extreme amounts must saturate each channel without the addition overflowing.
  EXPECT_EQ(AddToColor(platform::RGB(250, 5, 100), INT32_MAX), platform::RGB(255, 255, 255));
  EXPECT_EQ(AddToColor(platform::RGB(250, 5, 100), INT32_MIN), platform::RGB(0, 0, 0));
  EXPECT_EQ(InvertDarkColor(platform::RGB(10, 20, 30)), platform::RGB(245, 235, 225));
  // One bright channel, here green at 200, is enough to leave the colour alone.
  EXPECT_EQ(InvertDarkColor(platform::RGB(10, 200, 30)), platform::RGB(10, 200, 30));
}

TEST(Units, ScreenShiftAndFolds) {
  // The result is the move that brings the rectangle back on screen: a left edge at -40 needs +40,
  // a bottom at 630 on a height of 600 needs -30.
  EXPECT_EQ(ScreenShift(Rect{-40, 10, 60, 110}, 800, 600), (Point{40, 0}));
  EXPECT_EQ(ScreenShift(Rect{10, 530, 110, 630}, 800, 600), (Point{0, -30}));
  EXPECT_EQ(ScreenShift(Rect{10, 10, 110, 110}, 800, 600), (Point{0, 0}));
  // With 0 the page's shape decides: 2100 by 2970 folds at full width, 2970 by 2100 into half
  // pages. The values 1 and 2 choose one of these even against the shape.
  EXPECT_TRUE(IsFoldedFullWidth(true, 1, 2970, 2100));
  EXPECT_TRUE(IsFoldedFullWidth(true, 0, 2100, 2970));
  EXPECT_FALSE(IsFoldedFullWidth(false, 1, 2100, 2970));
  EXPECT_TRUE(IsFoldedHalfPages(true, 0, 2970, 2100));
  EXPECT_FALSE(IsFoldedHalfPages(true, 0, 2100, 2970));
  EXPECT_TRUE(IsFoldedHalfPages(true, 2, 2100, 2970));
}

TEST(Units, TenthMmMappingMeasuresTrue) {
  EnsureGuiApp();
  QImage image(1200, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 300);
  SetTenthMmMapping(dc);
  EXPECT_EQ(dc.LPtoDP(Point{254, 254}), (Point{300, 300}));  // one inch, y downward
  // The zoom counts in thousandths, so 500 halves the 300 pixels to 150.
  ZoomDeviceContext(dc, 500, 500);
  EXPECT_EQ(dc.LPtoDP(Point{254, 254}), (Point{150, 150}));

  QImage second(100, 100, QImage::Format_RGB32);
  platform::QtImageDeviceContext other(second, 300);
  SetTenthMmMappingHdc(&other);
  EXPECT_EQ(other.LPtoDP(Point{254, 508}), (Point{300, 600}));
  // A null context must be accepted; the test passes if the call returns.
  SetTenthMmMappingHdc(nullptr);
}

TEST(Units, ThinRectanglesStayVisible) {
  EnsureGuiApp();
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  SetTenthMmMapping(dc);  // a pixel is about 2.6 units here
  // A rectangle 1 unit high maps to no pixel rows; it is still filled one.
  EXPECT_EQ(dc.LPtoDP(Rect{100, 100, 300, 101}).Normalized().Height(), 0);
  FillRectAtLeastOnePixel(dc, Rect{100, 100, 300, 101}, platform::RGB(255, 0, 0));
  // At 96 dots per inch, 100 units are 37.8 pixels; exactly one row may turn red, so the next one
  // is checked to be still white.
  int row = dc.LPtoDP(Point{0, 100}).y;
  EXPECT_EQ(image.pixel(dc.LPtoDP(Point{200, 0}).x, row) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(dc.LPtoDP(Point{200, 0}).x, row + 1) & 0xFFFFFF, 0xFFFFFFu);
  // One unit is 0.38 pixel, which is raised to a whole pixel and comes back as 2.6 units, given as
  // 3.
  EXPECT_EQ(AtLeastOnePixelHigh(dc, 1), 3);
  EXPECT_EQ(AtLeastOnePixelWide(dc, 1), 3);
  EXPECT_EQ(AtLeastOnePixelHigh(dc, 100), 101);  // 38 pixels back are 101 units
}

TEST(Units, ThinRectangleAtTheEndOfTheRange) {
  EnsureGuiApp();
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);  // MM_TEXT: logical = pixels
  constexpr int kMax = std::numeric_limits<int>::max();
  // An empty rectangle on the last coordinate grows inward instead of overflowing.
  FillRectAtLeastOnePixel(dc, Rect{kMax, kMax, kMax, kMax}, platform::RGB(255, 0, 0));
  // The grown rectangle lies far outside the image, so nothing on it may be painted.
  EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(Units, ZigzagUnderARectangle) {
  EnsureGuiApp();
  QImage image(100, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);  // MM_TEXT: logical = pixels
  DrawZigzagLine(dc, Rect{10, 0, 60, 20}, 0);
  // Ink only between the rectangle's left and right edges, from 3 pixels
  // above its bottom to one step below it.
  int inkLeft = 100, inkRight = -1, inkTop = 40, inkBottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
      }
  EXPECT_EQ(inkLeft, 10);
  // The last tooth may stop a few pixels short of the right edge but must not cross it.
  EXPECT_LE(inkRight, 59);
  EXPECT_GE(inkRight, 55);
  EXPECT_GE(inkTop, 16);
  EXPECT_LE(inkBottom, 22);
  EXPECT_EQ(dc.GetMapMode(), platform::MM_TEXT);
  EXPECT_EQ(dc.GetPen(), platform::PenSpec{});  // restored

  // Printing steps grow with the printer's resolution.
  QImage print(200, 60, QImage::Format_RGB32);
  print.fill(Qt::white);
  platform::QtImageDeviceContext printer(print, 96);
  // This is a global that the scoped target below doesn't restore, so it is set back to 0 by hand
  // afterwards.
  PrinterResolution = 720;
  {
    ScopedOutputTarget target(kOutputPrinter);
    DrawZigzagLine(printer, Rect{0, 0, 100, 20}, 0);
  }
  // Leaving the scope must bring the former target back.
  EXPECT_EQ(OutputTarget, kOutputScreen);
  PrinterResolution = 0;
  int bottom = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (qGray(print.pixel(x, y)) < 128) bottom = std::max(bottom, y);
  EXPECT_GE(bottom, 17 + 12 - 1);  // step 12 below the upper line

  // A rectangle reaching far beyond the surface draws the same teeth where
  // it shows, and only those (it would otherwise walk for minutes).
  QImage wide(100, 40, QImage::Format_RGB32);
  wide.fill(Qt::white);
  platform::QtImageDeviceContext wideDc(wide, 96);
  // 2000000000 divides by 8, so this left edge has the phase of 10, which is 2; the -6 used below
  // has the same phase.
  DrawZigzagLine(wideDc, Rect{-2000000000 + 10, 0, 2000000000, 20}, 0);
  // The same teeth as a rectangle starting in the same phase of 8 pixels.
  QImage near(100, 40, QImage::Format_RGB32);
  near.fill(Qt::white);
  platform::QtImageDeviceContext nearDc(near, 96);
  DrawZigzagLine(nearDc, Rect{-6, 0, 120, 20}, 0);
  int differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) differing += wide.pixel(x, y) != near.pixel(x, y);
  EXPECT_EQ(differing, 0);
  // Two blank images would also be equal, so one full period of eight pixels in row 18 must hold
  // something darker than white.
  EXPECT_LT(qGray(wide.pixel(50, 18)) + qGray(wide.pixel(51, 18)) + qGray(wide.pixel(52, 18)) +
                qGray(wide.pixel(53, 18)) + qGray(wide.pixel(54, 18)) + qGray(wide.pixel(55, 18)) +
                qGray(wide.pixel(56, 18)) + qGray(wide.pixel(57, 18)),
            8 * 255);  // there is ink
}
