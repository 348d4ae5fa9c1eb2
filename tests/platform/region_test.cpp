// Regions of device pixels, the recorder of drawing calls, and the Qt
// context's regions, pattern brushes and curve paths.
#include "platform/region.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/metafile.h"
#include "platform/qt/qt_device_context.h"
#include "support/qt_app.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Region;

int PixelCount(const Region& region) {
  int n = 0;
  for (const Rect& r : region.Rects()) n += r.Width() * r.Height();
  return n;
}

TEST(Region, RectanglesAndPolygonsTakeThePixelsWhoseCentresTheyHold) {
  const Region rect = Region::FromRect({2, 3, 6, 5});
  EXPECT_EQ(rect.GetBox(), (Rect{2, 3, 6, 5}));
  EXPECT_EQ(PixelCount(rect), 8);
  EXPECT_TRUE(rect.Contains({2, 3}));
  EXPECT_FALSE(rect.Contains({6, 3}));
  EXPECT_TRUE(Region::FromRect({5, 5, 5, 9}).IsEmpty());

  // The same square as a polygon is the same region.
  const std::vector<Point> square = {{2, 3}, {6, 3}, {6, 5}, {2, 5}};
  EXPECT_EQ(Region::FromPolygon(square, platform::ALTERNATE, 0, 10), rect);

  // A right triangle with legs of 4: each row holds the pixels whose
  // centres lie left of the hypotenuse, which crosses the rows' middles at
  // x = 3.5, 2.5, 1.5 and 0.5 (a centre on the edge is outside).
  const std::vector<Point> triangle = {{0, 0}, {4, 0}, {0, 4}};
  const Region t = Region::FromPolygon(triangle, platform::ALTERNATE, -10, 10);
  EXPECT_EQ(t.Rects(), (std::vector<Rect>{{0, 0, 3, 1}, {0, 1, 2, 2}, {0, 2, 1, 3}}));
  EXPECT_TRUE(Region::FromPolygon(std::vector<Point>{{0, 0}, {5, 5}}, platform::ALTERNATE, 0, 10).IsEmpty());
  // Only the rows asked for are made.
  EXPECT_EQ(Region::FromPolygon(triangle, platform::ALTERNATE, 1, 2).Rects(), (std::vector<Rect>{{0, 1, 2, 2}}));
}

// A rectangle reaching far beyond any device keeps the rows a device can
// reach (2^17 pixels either way); a polygon keeps the rows its caller asks
// for: an object four billion pixels tall costs what a device can show.
TEST(Region, RowsBeyondAnyDeviceAreNotKept) {
  const Rect tall{-5, -2000000000, 5, 2000000000};
  const Region rect = Region::FromRect(tall);
  EXPECT_EQ(rect.GetBox(), (Rect{-5, -(1 << 17), 5, 1 << 17}));
  const std::vector<Point> corners = {
      {tall.left, tall.top}, {tall.right, tall.top}, {tall.right, tall.bottom}, {tall.left, tall.bottom}};
  EXPECT_EQ(Region::FromPolygon(corners, platform::WINDING, 40, 60), Region::FromRect({-5, 40, 5, 60}));
  // Rows asked for beyond any device are not made either.
  EXPECT_EQ(Region::FromPolygon(corners, platform::ALTERNATE, INT32_MIN / 2, INT32_MAX / 2), rect);
  EXPECT_TRUE(Region::FromRect({0, 1 << 17, 4, (1 << 17) + 9}).IsEmpty());
}

TEST(Region, FillModesDifferWhereTheOutlineOverlapsItself) {
  // Two squares drawn as one outline that runs round the overlap twice in
  // the same direction: alternate leaves the overlap out, winding fills it.
  const std::vector<std::vector<Point>> twice = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 2}, {6, 2}, {6, 6}, {2, 6}}};
  const Region alternate = Region::FromPolygons(twice, platform::ALTERNATE, 0, 10);
  const Region winding = Region::FromPolygons(twice, platform::WINDING, 0, 10);
  EXPECT_FALSE(alternate.Contains({3, 3}));
  EXPECT_TRUE(winding.Contains({3, 3}));
  EXPECT_EQ(PixelCount(alternate), 16 + 16 - 2 * 4);
  EXPECT_EQ(PixelCount(winding), 16 + 16 - 4);
}

TEST(Region, CombinationsOffsetAndBands) {
  const Region a = Region::FromRect({0, 0, 4, 4});
  const Region b = Region::FromRect({2, 2, 6, 6});
  struct Case {
    int mode;
    int pixels;
    Point inside;
    Point outside;
  };
  const Case cases[] = {{platform::RGN_AND, 4, {3, 3}, {1, 1}},
                        {platform::RGN_OR, 28, {5, 5}, {5, 0}},
                        {platform::RGN_XOR, 24, {1, 1}, {3, 3}},
                        {platform::RGN_DIFF, 12, {1, 1}, {3, 3}},
                        {platform::RGN_COPY, 16, {3, 3}, {5, 5}}};
  for (const Case& c : cases) {
    const Region r = Region::Combine(a, b, c.mode);
    EXPECT_EQ(PixelCount(r), c.pixels) << c.mode;
    EXPECT_TRUE(r.Contains(c.inside)) << c.mode;
    EXPECT_FALSE(r.Contains(c.outside)) << c.mode;
  }
  EXPECT_TRUE(Region::Combine(a, a, platform::RGN_DIFF).IsEmpty());

  Region moved = Region::Combine(a, b, platform::RGN_OR);
  moved.Offset(10, -2);
  EXPECT_EQ(moved.GetBox(), (Rect{10, -2, 16, 4}));
  EXPECT_EQ(moved.Bands(), (std::vector<Rect>{{10, -2, 14, 0}, {10, 0, 16, 2}, {12, 2, 16, 4}}));
}

TEST(RecordingContext, KeepsCallsWithTheirStateAndPlaysThemBack) {
  platform::RecordingDeviceContext dc;
  dc.SelectPen(platform::PenSpec{platform::PS_DASH, 0, 0x0000FF});
  dc.MoveTo(1, 2);
  dc.LineTo(3, 4);
  const Point curve[] = {{5, 5}, {6, 6}, {7, 7}};
  dc.PolyBezierTo(curve);
  EXPECT_EQ(dc.Ops(), (std::vector<platform::MetaOp>{platform::MetaOp::kMoveTo, platform::MetaOp::kLineTo,
                                                     platform::MetaOp::kPolyBezierTo}));
  EXPECT_EQ(dc.records[1].points, (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(dc.records[1].pen.style, platform::PS_DASH);
  EXPECT_EQ(dc.records[2].points.front(), (Point{3, 4}));

  // Played into another recorder with that one's own pen.
  platform::RecordingDeviceContext copy;
  platform::PlayMetafile(copy, *dc.Snapshot());
  EXPECT_EQ(copy.Ops(), (std::vector<platform::MetaOp>{platform::MetaOp::kMoveTo, platform::MetaOp::kMoveTo,
                                                       platform::MetaOp::kLineTo, platform::MetaOp::kMoveTo,
                                                       platform::MetaOp::kPolyBezierTo}));
  EXPECT_EQ(copy.records[4].points, dc.records[2].points);
  EXPECT_EQ(copy.records[4].pen.style, platform::PS_SOLID);

  // Clipping is followed for the clip box and undone by RestoreDC.
  dc.SaveDC();
  dc.IntersectClipRegion(Region::FromRect({10, 10, 20, 30}));
  EXPECT_EQ(dc.GetClipBox(), (Rect{10, 10, 20, 30}));
  dc.RestoreDC(-1);
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 4000, 4000}));
}

TEST(QtContext, RegionFillsClipsAndClosedCurvePaths) {
  efadtest::EnsureQtApp();
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);

  // A region fill touches only the region's pixels.
  const std::vector<Point> triangle = {{0, 0}, {20, 0}, {0, 20}};
  dc.FillRegion(Region::FromPolygon(triangle, platform::ALTERNATE, 0, 40),
                platform::BrushSpec{platform::BS_SOLID, 0x000000});
  EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(18, 18), qRgb(255, 255, 255));

  // Clipped to a region, a rectangle fill shows only inside it.
  image.fill(Qt::white);
  dc.SaveDC();
  dc.IntersectClipRegion(Region::FromRect({10, 10, 20, 20}));
  dc.FillSolidRect({0, 0, 40, 40}, 0x0000FF);
  dc.RestoreDC(-1);
  EXPECT_EQ(image.pixel(15, 15), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));

  // A path of a line and a curve from the current position is one figure:
  // filled, its inside is painted and nothing outside.
  image.fill(Qt::white);
  dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, 0x00FF00});
  dc.SelectPen(platform::PenSpec{platform::PS_NULL});
  dc.BeginPath();
  dc.MoveTo(5, 20);
  dc.LineTo(35, 20);
  const Point arc[] = {{35, 37}, {5, 37}, {5, 20}};
  dc.PolyBezierTo(arc);
  dc.EndPath();
  dc.FillPath();
  EXPECT_EQ(image.pixel(20, 25), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(20, 10), qRgb(255, 255, 255));
  EXPECT_EQ(dc.MoveTo(0, 0), (Point{5, 20}));  // the curve's end is the position

  // A polygon inside a path is a closed figure of the path.
  image.fill(Qt::white);
  dc.BeginPath();
  const std::vector<Point> box = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  dc.Polygon(box);
  dc.EndPath();
  EXPECT_EQ(image.pixel(7, 7), qRgb(255, 255, 255));  // nothing drawn yet
  dc.FillPath();
  EXPECT_EQ(image.pixel(7, 7), qRgb(0, 255, 0));
}

}  // namespace
