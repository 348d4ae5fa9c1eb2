#include "pageobjects/border_draw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pageobjects/border_file.h"
#include "pageobjects/rect_com.h"
#include "pageview_test_support.h"
#include "platform/metafile.h"
#include "platform/qt/qt_device_context.h"
#include "support/test_support.h"
#include "textcore/units.h"

namespace {

using pageview::GradientSpec;
using platform::MetaOp;
using platform::MetaRecord;
using platform::Point;
using platform::RecordingDeviceContext;
using platform::Rect;
using platform::RGB;
using textcore::CBorder;
using textcore::theDataManager;

void SetGlyph(textcore::BlockHandle handle, std::vector<std::uint8_t> bytes) {
  theDataManager.Empty(handle, false);
  theDataManager.Append(handle, bytes);
}

// Glyph program bytes: an opcode and its points (16-bit little-endian).
std::vector<std::uint8_t> Op(std::uint8_t code, std::initializer_list<Point> points = {}) {
  std::vector<std::uint8_t> bytes{code};
  for (Point p : points) {
    for (int v : {p.x, p.y}) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A glyph filling its whole tile, so that every drawn tile shows its
// rectangle.
const std::vector<std::uint8_t> kFullTile = Op(9, {{0, 0}, {8191, 8191}});

struct DrawnTile {
  Rect rect;
  platform::ColorRef brush = 0;
  bool operator==(const DrawnTile&) const = default;
};

// The bounding box of every filled path (one a tile), in drawing order.
std::vector<DrawnTile> FilledPaths(const std::vector<MetaRecord>& records) {
  std::vector<DrawnTile> tiles;
  std::vector<Point> points;
  for (const MetaRecord& r : records) {
    switch (r.op) {
      case MetaOp::kBeginPath: points.clear(); break;
      case MetaOp::kMoveTo:
      case MetaOp::kLineTo:
      case MetaOp::kPolyBezierTo: points.insert(points.end(), r.points.begin(), r.points.end()); break;
      case MetaOp::kStrokeAndFillPath: {
        Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (Point p : points) {
          box.left = std::min(box.left, p.x);
          box.top = std::min(box.top, p.y);
          box.right = std::max(box.right, p.x);
          box.bottom = std::max(box.bottom, p.y);
        }
        tiles.push_back({box, r.brush.color});
        break;
      }
      default: break;
    }
  }
  return tiles;
}

std::vector<Rect> Rects(const std::vector<DrawnTile>& tiles) {
  std::vector<Rect> rects;
  for (const DrawnTile& t : tiles) rects.push_back(t.rect);
  return rects;
}

std::vector<Rect> FilledSolidRects(const std::vector<MetaRecord>& records) {
  std::vector<Rect> rects;
  for (const MetaRecord& r : records)
    if (r.op == MetaOp::kFillSolidRect) rects.push_back(r.rect);
  return rects;
}

// Tiles of `count` along x starting at `from`, the first `longer` one pixel
// longer than `length`, each from top to bottom.
std::vector<Rect> RowOfTiles(int from, int count, int length, int longer, int top, int bottom) {
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    const int step = i < longer ? length + 1 : length;
    rects.push_back(Rect{from, top, from + step, bottom});
    from += step;
  }
  return rects;
}

std::vector<Rect> ColumnOfTiles(int from, int count, int length, int longer, int left, int right) {
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    const int step = i < longer ? length + 1 : length;
    rects.push_back(Rect{left, from, right, from + step});
    from += step;
  }
  return rects;
}

}  // namespace

// With corner turning, a 1030 x 400 rectangle and a width of 40 pixels: tiles
// of 100 nominal, corners of 67; the top and bottom are 11 tiles sharing
// 1030 pixels (7 of 94, 4 of 93), the sides 4 tiles of 100. The same at a
// scale of 2 pixels a unit gives the same pixels (corners of 2 x 33).
TEST(BorderDraw, CornerTurningTileLayout) {
  struct Case {
    int scale;
    Rect rect;
    int width;
    int corner;
  };
  for (const Case& c : {Case{1, {0, 0, 1030, 400}, 40, 67}, Case{2, {0, 0, 515, 200}, 20, 66}}) {
    SCOPED_TRACE(c.scale);
    CBorder border;
    SetGlyph(border.m_edgeGlyph, kFullTile);
    SetGlyph(border.m_cornerGlyph, kFullTile);
    RecordingDeviceContext dc;
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(c.scale, c.scale);

    const pageview::BorderTileCounts counts = pageview::CalcTileCounts(border, dc, c.rect, c.width);
    EXPECT_EQ(counts.tileLength, 100);
    EXPECT_EQ(counts.nx, 11);
    EXPECT_EQ(counts.ny, 4);

    pageview::Draw(border, dc, c.rect, 0, c.width, 0x123456, nullptr, 0, nullptr, 0);
    const int k = c.corner;
    std::vector<Rect> expected = {
        {-k, -k, 0, 0}, {1030, -k, 1030 + k, 0}, {1030, 400, 1030 + k, 400 + k}, {-k, 400, 0, 400 + k}};
    const std::vector<Rect> top = RowOfTiles(0, 11, 93, 7, -k, -k + 40);
    const std::vector<Rect> bottom = RowOfTiles(0, 11, 93, 7, 400 + k - 40, 400 + k);
    for (int i = 0; i < 11; ++i) {
      expected.push_back(top[i]);
      expected.push_back(bottom[i]);
    }
    const std::vector<Rect> left = ColumnOfTiles(0, 4, 100, 0, -k, -k + 40);
    const std::vector<Rect> right = ColumnOfTiles(0, 4, 100, 0, 1030 + k - 40, 1030 + k);
    for (int i = 0; i < 4; ++i) {
      expected.push_back(left[i]);
      expected.push_back(right[i]);
    }
    const std::vector<DrawnTile> drawn = FilledPaths(dc.records);
    EXPECT_EQ(Rects(drawn), expected);
    for (const DrawnTile& t : drawn) EXPECT_EQ(t.brush, 0x123456u);
    // The context's own mapping is back.
    EXPECT_EQ(dc.GetViewportExt().cx, c.scale);
  }
}

// Without corner turning the sides are tiled as a pinwheel around the
// rectangle grown by the width: the top 11 tiles over 1070 pixels (3 of 98,
// 8 of 97) from the outer left, the right side 5 of 88 from the top, the
// bottom from the right going left, the left side from the bottom going up.
TEST(BorderDraw, PinwheelTileLayoutWithoutCornerTurning) {
  CBorder border;
  border.m_cornerTurning = 0;
  SetGlyph(border.m_edgeGlyph, kFullTile);
  RecordingDeviceContext dc;
  const Rect rect{0, 0, 1030, 400};
  EXPECT_EQ(pageview::GetOuterRect(border, rect, 0, 40), (Rect{-40, -40, 1070, 440}));
  const pageview::BorderTileCounts counts = pageview::CalcTileCounts(border, dc, rect, 40);
  EXPECT_EQ(counts.nx, 11);
  EXPECT_EQ(counts.ny, 5);

  pageview::Draw(border, dc, rect, 0, 40, 0, nullptr, 0, nullptr, 0);
  std::vector<Rect> expected = RowOfTiles(-40, 11, 97, 3, -40, 0);
  for (const Rect& r : ColumnOfTiles(-40, 5, 88, 0, 1030, 1070)) expected.push_back(r);
  // Going left from the outer right: the longer tiles come first.
  std::vector<Rect> bottomLeftward;
  int x = 1070;
  for (int i = 0; i < 11; ++i) {
    const int step = i < 3 ? 98 : 97;
    bottomLeftward.push_back(Rect{x - step, 400, x, 440});
    x -= step;
  }
  EXPECT_EQ(x, 0);
  expected.insert(expected.end(), bottomLeftward.begin(), bottomLeftward.end());
  int y = 440;
  for (int i = 0; i < 5; ++i) {
    expected.push_back(Rect{-40, y - 88, 0, y});
    y -= 88;
  }
  EXPECT_EQ(Rects(FilledPaths(dc.records)), expected);
}

// Spacing grows the rectangle by four units a step before the border.
TEST(BorderDraw, SpacingAndOuterRect) {
  CBorder plain;
  EXPECT_EQ(pageview::GetOuterRect(plain, Rect{100, 100, 200, 200}, 2, 12), (Rect{80, 80, 220, 220}));
  CBorder ornamental;
  SetGlyph(ornamental.m_cornerGlyph, kFullTile);
  EXPECT_EQ(pageview::GetOuterRect(ornamental, Rect{100, 100, 200, 200}, 2, 12), (Rect{72, 72, 228, 228}));
  ornamental.m_cornerTurning = 0;
  EXPECT_EQ(pageview::GetOuterRect(ornamental, Rect{100, 100, 200, 200}, 2, 12), (Rect{80, 80, 220, 220}));

  RecordingDeviceContext dc;
  ornamental.m_cornerTurning = 1;
  SetGlyph(ornamental.m_edgeGlyph, kFullTile);
  pageview::Draw(ornamental, dc, Rect{100, 100, 200, 200}, 2, 12, 0, nullptr, 0, nullptr, 0);
  const std::vector<DrawnTile> drawn = FilledPaths(dc.records);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].rect, (Rect{72, 72, 92, 92}));  // top-left corner tile of 5/3 x 12
}

// The edge glyph is drawn for the top side; the other sides and the corners
// turn it so that its y = 0 edge lies on the outer edge of every tile.
TEST(BorderDraw, GlyphsTurnToTheOuterEdge) {
  CBorder border;
  const std::vector<std::uint8_t> outerLine = Join({Op(3, {{0, 0}}), Op(4, {{8191, 0}})});
  SetGlyph(border.m_edgeGlyph, outerLine);
  SetGlyph(border.m_cornerGlyph, outerLine);
  struct Case {
    int position;
    Rect tile;
    Point from, to;
  };
  const Case cases[] = {
      {pageview::kTileTop, {0, 0, 100, 40}, {0, 0}, {100, 0}},
      {pageview::kTileBottom, {0, 0, 100, 40}, {100, 40}, {0, 40}},
      {pageview::kTileLeft, {0, 0, 40, 100}, {0, 100}, {0, 0}},
      {pageview::kTileRight, {0, 0, 40, 100}, {40, 0}, {40, 100}},
      {pageview::kTileTopLeft, {0, 0, 67, 67}, {0, 0}, {67, 0}},
      {pageview::kTileTopRight, {0, 0, 67, 67}, {67, 0}, {67, 67}},
      {pageview::kTileBottomRight, {0, 0, 67, 67}, {67, 67}, {0, 67}},
      {pageview::kTileBottomLeft, {0, 0, 67, 67}, {0, 67}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    RecordingDeviceContext dc;
    pageview::DrawTile(border, c.position, true, dc, c.tile, false, 0);
    ASSERT_EQ(dc.Ops(), (std::vector<MetaOp>{MetaOp::kMoveTo, MetaOp::kLineTo}));
    EXPECT_EQ(dc.records[0].points[0], c.from);
    EXPECT_EQ(dc.records[1].points[1], c.to);
  }
  // The grid transforms themselves.
  EXPECT_EQ(pageview::TransformGlyphPoint(pageview::kTileLeft, Point{100, 200}), (Point{200, 8091}));
  EXPECT_EQ(pageview::TransformGlyphPoint(pageview::kTileRight, Point{100, 200}), (Point{7991, 100}));
  EXPECT_EQ(pageview::TransformGlyphPoint(pageview::kTileBottom, Point{100, 200}), (Point{8091, 7991}));
  // Corners turn with the rotation's own rounding (half up, on sines and
  // cosines of a pi of 13 decimals).
  EXPECT_EQ(pageview::TransformGlyphPoint(pageview::kTileTopRight, Point{0, 0}), (Point{8190, 1}));
}

// The opcodes: moves, lines, curves and figures; 6 and unknown bytes do
// nothing; an operation cut short by the end of the glyph ends it. Filled
// glyphs are one path; a rotated tile turns about its centre.
TEST(BorderDraw, GlyphProgramRunsItsOpcodes) {
  CBorder border;
  SetGlyph(border.m_edgeGlyph, Join({Op(6),
                                     Op(0x42),
                                     Op(3, {{0, 0}}),
                                     Op(5, {{8191, 0}, {8191, 8191}, {0, 8191}}),
                                     Op(9, {{8191, 8191}, {0, 0}}),
                                     Op(7, {{0, 0}, {8191, 8191}}),
                                     Op(8, {{0, 0}, {8191, 8191}}),
                                     {4, 0xFF, 0x1F}}));
  const Rect tile{0, 0, 100, 40};
  {
    RecordingDeviceContext dc;
    pageview::DrawTile(border, pageview::kTileTop, true, dc, tile, false, 0);
    const std::vector<MetaOp> ops = dc.Ops();
    ASSERT_GE(ops.size(), 8u);
    EXPECT_EQ(ops[0], MetaOp::kMoveTo);
    EXPECT_EQ(ops[1], MetaOp::kPolyBezierTo);
    EXPECT_EQ(dc.records[1].points.back(), (Point{0, 40}));
    // The rectangle, normalised from its two corners.
    EXPECT_EQ(dc.records[2].points[0], (Point{0, 0}));
    EXPECT_EQ(ops[3], MetaOp::kLineTo);
    EXPECT_EQ(dc.records[3].points[1], (Point{100, 0}));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), MetaOp::kBeginPath), 0);
    // Ellipse and rounded rectangle are curves; the line cut short is not
    // drawn (4 lines of the rectangle, 4 of the rounded one).
    EXPECT_EQ(std::count(ops.begin(), ops.end(), MetaOp::kPolyBezierTo), 1 + 1 + 4);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), MetaOp::kLineTo), 4 + 4);
  }
  {
    RecordingDeviceContext dc;
    pageview::DrawTile(border, pageview::kTileTop, false, dc, tile, true, 0);
    const std::vector<MetaOp> ops = dc.Ops();
    EXPECT_EQ(ops.front(), MetaOp::kFillSolidRect);  // white first
    EXPECT_EQ(dc.records.front().a, 0xFFFFFF);
    EXPECT_EQ(ops[1], MetaOp::kBeginPath);
    EXPECT_EQ(ops[ops.size() - 2], MetaOp::kEndPath);
    EXPECT_EQ(ops.back(), MetaOp::kStrokeAndFillPath);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), MetaOp::kBeginPath), 1);
  }
  {
    CBorder line;
    SetGlyph(line.m_edgeGlyph, Join({Op(3, {{0, 0}}), Op(4, {{8191, 0}})}));
    RecordingDeviceContext dc;
    pageview::DrawTile(line, pageview::kTileTop, true, dc, tile, false, 900);
    ASSERT_EQ(dc.records.size(), 2u);
    EXPECT_EQ(dc.records[0].points[0], (Point{70, -29}));  // -29.99... rounds half up
    EXPECT_EQ(dc.records[1].points[1], (Point{70, 70}));
  }
  {
    CBorder empty;  // an empty glyph draws nothing but the white
    RecordingDeviceContext dc;
    pageview::DrawTile(empty, pageview::kTileTopLeft, false, dc, tile, true, 0);
    EXPECT_EQ(dc.Ops(), (std::vector<MetaOp>{MetaOp::kFillSolidRect}));
  }
}

// A border without glyphs is four bands of the colour: top, left, bottom,
// right; a clip rectangle skips the bands outside it. Forced, it takes the
// ornamental path and draws nothing without glyphs.
TEST(BorderDraw, PlainBorderBands) {
  CBorder plain;
  RecordingDeviceContext dc;
  pageview::Draw(plain, dc, Rect{100, 100, 300, 200}, 1, 10, 0xFF, nullptr, 450, nullptr, 0);
  EXPECT_EQ(FilledSolidRects(dc.records),
            (std::vector<Rect>{{86, 86, 314, 96}, {86, 96, 96, 204}, {86, 204, 314, 214}, {304, 96, 314, 204}}));
  for (const MetaRecord& r : dc.records) EXPECT_EQ(r.a, 0xFF);

  RecordingDeviceContext clipped;
  const Rect clip{0, 0, 95, 150};
  pageview::Draw(plain, clipped, Rect{100, 100, 300, 200}, 1, 10, 0xFF, nullptr, 0, &clip, 0);
  EXPECT_EQ(FilledSolidRects(clipped.records), (std::vector<Rect>{{86, 86, 314, 96}, {86, 96, 96, 204}}));

  RecordingDeviceContext forced;
  pageview::Draw(plain, forced, Rect{100, 100, 300, 200}, 1, 10, 0xFF, nullptr, 0, nullptr, 1);
  EXPECT_TRUE(FilledSolidRects(forced.records).empty());
  EXPECT_TRUE(FilledPaths(forced.records).empty());
}

// Only the tiles that meet the clip rectangle are drawn.
TEST(BorderDraw, ClipSkipsTiles) {
  CBorder border;
  SetGlyph(border.m_edgeGlyph, kFullTile);
  SetGlyph(border.m_cornerGlyph, kFullTile);
  RecordingDeviceContext dc;
  const Rect clip{-67, -67, 50, 50};
  pageview::Draw(border, dc, Rect{0, 0, 1030, 400}, 0, 40, 0, nullptr, 0, &clip, 0);
  EXPECT_EQ(Rects(FilledPaths(dc.records)),
            (std::vector<Rect>{{-67, -67, 0, 0}, {0, -67, 94, -27}, {-67, 0, -27, 100}}));
  // A rotated border draws every tile on the surface: the turned tiles
  // cannot be tested against the clip.
  RecordingDeviceContext rotated;
  pageview::Draw(border, rotated, Rect{1000, 1000, 2030, 1400}, 0, 40, 0, nullptr, 900, &clip, 0);
  EXPECT_EQ(FilledPaths(rotated.records).size(), 34u);
}

// A rotated border turns each tile's position about the outer rectangle's
// centre; with a gradient it is drawn in the solid colour.
TEST(BorderDraw, RotatedBorderIsSolid) {
  CBorder border;
  SetGlyph(border.m_cornerGlyph, kFullTile);
  GradientSpec gradient{2, 2, {RGB(255, 0, 0), RGB(0, 0, 255)}};
  RecordingDeviceContext dc;
  pageview::Draw(border, dc, Rect{0, 0, 400, 200}, 0, 40, 0x00FF00, &gradient, 1800, nullptr, 0);
  const std::vector<DrawnTile> drawn = FilledPaths(dc.records);
  ASSERT_EQ(drawn.size(), 4u);  // the corners; the edge glyph is empty
  // Turned half a turn: the top-left tile lands on the bottom-right corner.
  // (The tile moves to (400, 200, 467, 267); its glyph turns about the
  // tile's centre (433, 233).)
  EXPECT_EQ(drawn[0], (DrawnTile{{399, 199, 466, 266}, 0x00FF00}));
  for (const MetaRecord& r : dc.records) EXPECT_NE(r.op, MetaOp::kStretchBlt);
}

// A plain gradient border is a gradient frame whose bands run from the outer
// edge inward.
TEST(BorderDraw, PlainGradientFrameRunsInward) {
  pageview_test::EnsureGuiApp();
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  CBorder plain;
  GradientSpec gradient{1, 2, {RGB(255, 0, 0), RGB(0, 0, 255)}};
  pageview::Draw(plain, dc, Rect{50, 50, 150, 150}, 0, 20, 0, &gradient, 0, nullptr, 0);
  struct Sample {
    int outerX, outerY, innerX, innerY;
  };
  for (const Sample& s :
       {Sample{100, 30, 100, 49}, Sample{30, 100, 49, 100}, Sample{100, 169, 100, 150}, Sample{169, 100, 150, 100}}) {
    const QRgb outer = image.pixel(s.outerX, s.outerY);
    const QRgb inner = image.pixel(s.innerX, s.innerY);
    EXPECT_GT(qRed(outer), 230) << s.outerX << "," << s.outerY;
    EXPECT_LT(qBlue(outer), 25);
    EXPECT_GT(qBlue(inner), 230) << s.innerX << "," << s.innerY;
    EXPECT_LT(qRed(inner), 25);
  }
  EXPECT_EQ(image.pixel(100, 100) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(20, 100) & 0xFFFFFF, 0xFFFFFFu);
}

// An ornamental gradient border: each glyph shows its own part of one
// gradient that runs across the whole border; the tile around the glyph
// keeps what was there.
TEST(BorderDraw, GradientRunsAcrossTheWholeBorder) {
  pageview_test::EnsureGuiApp();
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(0, 255, 0));
  platform::QtImageDeviceContext dc(image, 96);
  CBorder border;
  SetGlyph(border.m_cornerGlyph, kFullTile);
  SetGlyph(border.m_edgeGlyph, Op(9, {{0, 0}, {8191, 4095}}));  // the outer half of the edge tiles
  GradientSpec gradient{2, 2, {RGB(255, 0, 0), RGB(0, 0, 255)}};
  // Width 20: corners of 33, outer rectangle (67, 67, 333, 233).
  pageview::Draw(border, dc, Rect{100, 100, 300, 200}, 0, 20, 0, &gradient, 0, nullptr, 0);
  const auto near = [](QRgb pixel, int r, int g, int b) {
    return std::abs(qRed(pixel) - r) <= 12 && std::abs(qGreen(pixel) - g) <= 12 && std::abs(qBlue(pixel) - b) <= 12;
  };
  EXPECT_TRUE(near(image.pixel(70, 80), 252, 0, 3));     // top-left corner: the red end
  EXPECT_TRUE(near(image.pixel(330, 80), 3, 0, 252));    // top-right corner: the blue end
  EXPECT_TRUE(near(image.pixel(200, 70), 128, 0, 127));  // top side, middle
  EXPECT_TRUE(near(image.pixel(200, 84), 0, 255, 0));    // inner half of an edge tile: untouched
  EXPECT_TRUE(near(image.pixel(69, 150), 250, 0, 5));    // left side: its part of the same gradient
  EXPECT_TRUE(near(image.pixel(200, 150), 0, 255, 0));   // inside
  EXPECT_TRUE(near(image.pixel(50, 50), 0, 255, 0));     // outside

  // Clipped to the left half, the right corner stays untouched.
  QImage second(400, 300, QImage::Format_RGB32);
  second.fill(QColor(0, 255, 0));
  platform::QtImageDeviceContext clipped(second, 96);
  const Rect clip{0, 0, 150, 300};
  pageview::Draw(border, clipped, Rect{100, 100, 300, 200}, 0, 20, 0, &gradient, 0, &clip, 0);
  EXPECT_TRUE(near(second.pixel(70, 80), 252, 0, 3));
  EXPECT_TRUE(near(second.pixel(330, 80), 0, 255, 0));
}

// A rectangle object draws its border around its frame with the object's
// width (4 x width + 4), gap, colour and rotation.
TEST(BorderDraw, RectangleObjectDrawsItsBorder) {
  pageview::CRectCom object;
  object.m_borderWidth = 1;  // 8 units
  object.m_borderGap = 1;
  object.m_borderColor = 0x0000FF;
  RecordingDeviceContext dc;
  object.DrawOrnamentalBorder(textcore::ObjectDrawParams(nullptr, &dc, Rect{100, 100, 200, 150}));
  EXPECT_EQ(FilledSolidRects(dc.records),
            (std::vector<Rect>{{88, 88, 212, 96}, {88, 96, 96, 154}, {88, 154, 212, 162}, {204, 96, 212, 154}}));
  object.m_borderWidth = 0;  // no border
  RecordingDeviceContext none;
  object.DrawOrnamentalBorder(textcore::ObjectDrawParams(nullptr, &none, Rect{100, 100, 200, 150}));
  EXPECT_TRUE(none.records.empty());
}

// A gradient band of width 24,000 (96,004 units, nearly 10 m) around an
// object in the middle of an 800 x 600 screen costs what shows of it: each
// side's band is clipped to a polygon cut to the screen, and only the
// gradient's pieces on the screen are made. On a real screen image the band
// shows its inner end all around the object.
TEST(BorderDraw, WideGradientBandCostsWhatShows) {
  pageview::CRectCom object;
  object.m_rect = Rect{800, 600, 1300, 1000};
  object.m_borderWidth = 24000;
  object.m_borderSingleColor = 0;
  object.m_borderGradient = GradientSpec{1, 2, {RGB(255, 0, 0), RGB(0, 0, 255)}};
  RecordingDeviceContext dc(96, 800, 600);
  textcore::SetTenthMmMapping(dc);
  dc.IntersectClipRect(dc.GetClipBox());
  object.DrawOrnamentalBorder(textcore::ObjectDrawParams(&object, &dc, object.m_rect));
  int polygons = 0, pieces = 0;
  for (const MetaRecord& r : dc.records) {
    if (r.op == MetaOp::kStretchBlt) ++pieces;
    if (r.op != MetaOp::kIntersectClipPolygon) continue;
    ++polygons;
    for (const Point p : r.points) {
      EXPECT_TRUE(p.x >= -3 && p.x <= 803 && p.y >= -3 && p.y <= 603) << p.x << "," << p.y;
    }
  }
  EXPECT_EQ(polygons, 2);  // the left and right sides
  // Pieces of 50 pixels square: the screen's, once for each of the four
  // bands at most.
  EXPECT_LE(pieces, 4 * (800 / 50 + 2) * (600 / 50 + 2));

  pageview_test::EnsureGuiApp();
  QImage image(800, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext screen(image, 96);
  textcore::SetTenthMmMapping(screen);
  object.DrawOrnamentalBorder(textcore::ObjectDrawParams(&object, &screen, object.m_rect));
  const platform::Rect inside = screen.LPtoDP(object.m_rect).Normalized();
  ASSERT_TRUE(inside.left > 100 && inside.right < 700 && inside.top > 100 && inside.bottom < 500);
  for (const QPoint p : {QPoint(inside.left - 2, inside.top + 10), QPoint(inside.right + 1, inside.bottom - 10),
                         QPoint(10, 10), QPoint(790, 590), QPoint(400, 5), QPoint(400, 595)}) {
    const QRgb pixel = image.pixel(p);
    EXPECT_GT(qBlue(pixel), 200) << p.x() << "," << p.y();
    EXPECT_LT(qRed(pixel), 55) << p.x() << "," << p.y();
  }
  EXPECT_EQ(image.pixel(inside.left + 5, inside.top + 5) & 0xFFFFFF, 0xFFFFFFu);
}

// An ornamental border with sides two kilometres long draws only the tiles
// on the surface, turned or not.
TEST(BorderDraw, LongOrnamentalSidesDrawWhatShows) {
  CBorder border;
  SetGlyph(border.m_edgeGlyph, kFullTile);
  SetGlyph(border.m_cornerGlyph, kFullTile);
  for (const int angle : {0, 450, 900}) {
    RecordingDeviceContext dc(96, 800, 600);
    pageview::Draw(border, dc, Rect{-1000000, 100, 1000000, 500}, 0, 8, 0, nullptr, angle, nullptr, 0);
    const std::vector<DrawnTile> drawn = FilledPaths(dc.records);
    // Tiles of 20 pixels: the 800 pixels of the screen take 40 along a
    // side; a turned side crosses the screen once.
    EXPECT_GT(drawn.size(), 20u) << angle;
    EXPECT_LT(drawn.size(), 400u) << angle;
    int far = 0;
    for (const DrawnTile& tile : drawn) {
      // The four corner tiles lie far off the surface; every other is on it
      // or within a few tiles of it.
      if (tile.rect.right < -100000 || tile.rect.left > 100000 || tile.rect.bottom < -100000 ||
          tile.rect.top > 100000) {
        ++far;
        continue;
      }
      EXPECT_TRUE(tile.rect.right >= -100 && tile.rect.left <= 900 && tile.rect.bottom >= -100 && tile.rect.top <= 700)
          << angle << ": " << tile.rect.left << "," << tile.rect.top;
    }
    EXPECT_LE(far, 4) << angle;
  }
}

TEST(BorderFile, RoundTripAndDamagedFiles) {
  efadtest::TempFolder folder;
  const std::filesystem::path path = folder.path() / "BORDER" / "flower.bd";
  std::filesystem::create_directories(path.parent_path());
  CBorder border;
  border.m_cornerTurning = 0;
  SetGlyph(border.m_edgeGlyph, kFullTile);
  SetGlyph(border.m_cornerGlyph, Join({Op(3, {{1, 2}}), Op(4, {{-3, 8191}})}));
  ASSERT_TRUE(pageview::WriteBorderFile(path, border));
  const std::string bytes = efadtest::ReadFile(path);
  ASSERT_EQ(bytes.size(), 2u + 4u + (6u + 9u) + (6u + 10u));
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x44\x42\0\0\0\0", 6));

  CBorder loaded;
  ASSERT_TRUE(pageview::ReadBorderFile(path, loaded));
  EXPECT_EQ(loaded.IsEqual(border), 1);

  // A wrong tag, a file cut short and a missing file leave the border as it was.
  struct Bad {
    const char* name;
    std::string bytes;
  };
  for (const Bad& bad :
       {Bad{"tag.bd", "\x45\x42" + bytes.substr(2)}, Bad{"short.bd", bytes.substr(0, 20)}, Bad{"empty.bd", ""}}) {
    SCOPED_TRACE(bad.name);
    efadtest::WriteFile(folder.path() / bad.name, bad.bytes);
    CBorder kept(border);
    EXPECT_FALSE(pageview::ReadBorderFile(folder.path() / bad.name, kept));
    EXPECT_EQ(kept.IsEqual(border), 1);
  }
  CBorder kept(border);
  EXPECT_FALSE(pageview::ReadBorderFile(folder.path() / "missing.bd", kept));
  EXPECT_EQ(kept.IsEqual(border), 1);
  EXPECT_EQ(pageview::kBorderFileOpenFailed.size(), 17u);
}
