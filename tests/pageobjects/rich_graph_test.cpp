#include "pageobjects/rich_graph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "pageobjects/geometry.h"
#include "pageobjects/object_classes.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/object_messages.h"
#include "pageview_test_support.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/metafile.h"
#include "platform/qt/qt_device_context.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace rich_graph_cases {

namespace {

using pageview::CRichGraph;
using platform::MetaOp;
using platform::MetaRecord;
using platform::Point;
using platform::RecordingDeviceContext;
using platform::Rect;

constexpr int kDiamond = 5;
constexpr int kRightTriangle = 9;
constexpr int kArc = 24;
constexpr int kDimensionLine = 27;
constexpr int kRectangle = 2;
constexpr int kRoundRect = 6;

std::vector<std::uint8_t> Image(pageview::CBaseCom& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  const std::uint32_t code = object.GetTypeCode();
  ar << code;
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// The points a walk put down: every move and line end, in order.
// The figures drawn inside path brackets (arrow heads), and the lines drawn
// outside them.
std::vector<std::vector<Point>> PathFigures(const std::vector<MetaRecord>& records) {
  std::vector<std::vector<Point>> figures;
  bool inPath = false;
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::kBeginPath) {
      inPath = true;
      figures.emplace_back();
    } else if (r.op == MetaOp::kEndPath) {
      inPath = false;
    } else if (inPath && r.op == MetaOp::kMoveTo) {
      figures.back().push_back(r.points[0]);
    } else if (inPath && r.op == MetaOp::kLineTo) {
      figures.back().push_back(r.points[1]);
    }
  }
  return figures;
}

std::vector<MetaRecord> LinesOutsidePaths(const std::vector<MetaRecord>& records) {
  std::vector<MetaRecord> lines;
  bool inPath = false;
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::kBeginPath) inPath = true;
    if (r.op == MetaOp::kEndPath) inPath = false;
    if (!inPath && r.op == MetaOp::kLineTo) lines.push_back(r);
  }
  return lines;
}

std::vector<Point> LinePoints(const std::vector<MetaRecord>& records) {
  std::vector<Point> points;
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::kMoveTo) points.push_back(r.points[0]);
    if (r.op == MetaOp::kLineTo) points.push_back(r.points[1]);
  }
  return points;
}

std::uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

}  // namespace

TEST(RichGraph, ConstructionFlagsFollowTheRow) {
  struct Case {
    int row;
    std::uint32_t flags;
    int fillKind;
  };
  const Case cases[] = {
      {kRectangle, 0x43F | 0x40 | 0x80 | 0x100, pageview::kFillWhite},
      {kArc, (0x43F & ~0x8u) | 0x40 | 0x100, pageview::kFillWhite},  // open path: no fill settings
      {1, 0x43F | 0x40 | 0x100, pageview::kFillTransparent},         // the curve: no text area, not filled
      {22, 0x43F | 0x40 | 0x100, pageview::kFillWhite},              // no text area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    CRichGraph shape(c.row);
    EXPECT_EQ(shape.m_flags, c.flags);
    EXPECT_EQ(shape.m_fillKind, c.fillKind);
    EXPECT_EQ(shape.m_shapeIndex, c.row);
  }
  CRichGraph loaded;
  EXPECT_EQ(loaded.m_shapeIndex, 0);
  EXPECT_EQ(loaded.GetTypeCode(), pageview::kObjectRichGraph);
  EXPECT_EQ(std::string(CRichGraph(kDiamond).GetTypeName()), platform::Utf8ToGbk("菱形"));
  CRichGraph outside(200);
  EXPECT_TRUE(outside.GetTypeName().empty());
  EXPECT_TRUE(outside.PathInUse().empty());
}

// Unit-square points are scaled into the object's rectangle, mirrored by
// its flips and turned about its centre.
TEST(RichGraph, PathPointsAtKnownSizes) {
  struct Case {
    const char* what;
    int row;
    std::uint32_t flips;
    int rotation;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"diamond", kDiamond, 0, 0, {{3000, 2000}, {5000, 3000}, {3000, 4000}, {1000, 3000}, {3000, 2000}}},
      // A quarter turn about the centre (3000, 3000).
      {"diamond turned", kDiamond, 0, 900, {{4000, 3000}, {3000, 5000}, {2000, 3000}, {3000, 1000}, {4000, 3000}}},
      {"right triangle", kRightTriangle, 0, 0, {{1000, 2000}, {5000, 4000}, {1000, 4000}, {1000, 2000}}},
      {"right triangle flipped",
       kRightTriangle,
       pageview::kObjectFlippedX,
       0,
       {{5000, 2000}, {1000, 4000}, {5000, 4000}, {5000, 2000}}},
      {"right triangle flipped both",
       kRightTriangle,
       pageview::kObjectFlippedX | pageview::kObjectFlippedY,
       0,
       {{5000, 4000}, {1000, 2000}, {5000, 2000}, {5000, 4000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRichGraph shape(c.row);
    shape.m_rect = Rect{1000, 2000, 5000, 4000};
    shape.m_flags |= c.flips;
    shape.m_rotation = c.rotation;
    RecordingDeviceContext dc;
    EXPECT_EQ(shape.WalkPath(dc, Point{1000, 2000}, pageview::kShapePassDraw), 0);
    // (Turned points may be one unit off: the rotation rounds half up.)
    const std::vector<Point> points = LinePoints(dc.records);
    ASSERT_EQ(points.size(), c.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_LE(std::abs(points[i].x - c.points[i].x), c.rotation ? 1 : 0) << i;
      EXPECT_LE(std::abs(points[i].y - c.points[i].y), c.rotation ? 1 : 0) << i;
    }
    // The text area draws nothing in the drawing pass.
    for (const MetaRecord& r : dc.records) EXPECT_NE(r.op, MetaOp::kRectangle);
    EXPECT_EQ(pageview::CurrentShapeRotation, 0);
  }
  // The rounded rectangle's corner comes from the shorter side: 1365 of
  // 8191 of 2000 is 333.
  CRichGraph round(kRoundRect);
  round.m_rect = Rect{0, 0, 4000, 2000};
  RecordingDeviceContext dc;
  round.WalkPath(dc, Point{0, 0}, pageview::kShapePassDraw);
  ASSERT_FALSE(dc.records.empty());
  EXPECT_EQ(dc.records[0].op, MetaOp::kMoveTo);
  EXPECT_EQ(dc.records[0].points[0], (Point{333, 0}));
  // In the drag outline the text area shows as a rectangle.
  RecordingDeviceContext outline;
  round.WalkPath(outline, Point{0, 0}, pageview::kShapePassDragOutline);
  const std::vector<Point> points = LinePoints(outline.records);
  EXPECT_EQ(points.back(), (Point{platform::MulDiv(163, 4000, 8191), platform::MulDiv(163, 2000, 8191)}));
}

// The dimension line draws its two arrow lines only in the arrow pass, with
// a head at x = 0 on the left line and at the right end of the right line.
TEST(RichGraph, DimensionLineArrowsInTheirOwnPass) {
  CRichGraph shape(kDimensionLine);
  shape.m_rect = Rect{0, 0, 8191, 1000};
  shape.m_lineType = pageview::kLineSolid;
  RecordingDeviceContext drawing;
  EXPECT_EQ(shape.WalkPath(drawing, Point{0, 0}, pageview::kShapePassDraw), 1);
  EXPECT_EQ(LinePoints(drawing.records), (std::vector<Point>{{0, 0}, {0, 1000}, {8191, 0}, {8191, 1000}}));

  RecordingDeviceContext arrows;
  EXPECT_EQ(shape.WalkPath(arrows, Point{0, 0}, pageview::kShapePassArrows), 1);
  const std::vector<std::vector<Point>> heads = PathFigures(arrows.records);
  ASSERT_EQ(heads.size(), 2u);
  const auto minX = [](const std::vector<Point>& p) {
    int m = p[0].x;
    for (Point q : p) m = std::min(m, q.x);
    return m;
  };
  const auto maxX = [](const std::vector<Point>& p) {
    int m = p[0].x;
    for (Point q : p) m = std::max(m, q.x);
    return m;
  };
  EXPECT_EQ(minX(heads[0]), 0);  // at the left line's first point
  EXPECT_LT(maxX(heads[0]), 3071);
  EXPECT_EQ(maxX(heads[1]), 8191);  // at the right line's second point
  EXPECT_GT(minX(heads[1]), 5120);
  // The vertical lines are not drawn again.
  for (const MetaRecord& r : LinesOutsidePaths(arrows.records)) EXPECT_EQ(r.points[0].y, 500);
}

// A shape is hit inside its outline only; an open path anywhere in its
// rectangle and without regions.
TEST(RichGraph, HitTestOnTheOutline) {
  CRichGraph diamond(kDiamond);
  diamond.m_rect = Rect{1000, 1000, 2000, 2000};
  const Rect device{100, 100, 200, 200};  // a tenth of the page size
  struct Case {
    Point point;
    int code;
  };
  for (const Case& c : {Case{{150, 150}, pageview::kHandleBody}, Case{{110, 112}, pageview::kHandleNone},
                        Case{{188, 190}, pageview::kHandleNone}, Case{{150, 108}, pageview::kHandleBody},
                        Case{{250, 150}, pageview::kHandleNone}}) {
    int kind = 0, axis = 0;
    EXPECT_EQ(diamond.HitTest(nullptr, device, device, c.point, kind, axis), c.code) << c.point.x << "," << c.point.y;
  }
  CRichGraph arc(kArc);
  arc.m_rect = Rect{1000, 1000, 2000, 2000};
  int kind = 0, axis = 0;
  EXPECT_EQ(arc.HitTest(nullptr, device, device, Point{110, 190}, kind, axis), pageview::kHandleBody);
  RecordingDeviceContext dc;
  textcore::ObjectDrawParams params(nullptr, &dc, arc.m_rect);
  for (int code : {pageview::kObjMsgGetRegion, pageview::kObjMsgGetMainRegion}) {
    platform::Region region;
    EXPECT_EQ(arc.OnObjectMessage(code, &params, reinterpret_cast<std::intptr_t>(&region)), pageview::ObjResultNoHit);
  }
  platform::Region region;
  textcore::ObjectDrawParams diamondParams(nullptr, &dc, diamond.m_rect);
  EXPECT_EQ(
      diamond.OnObjectMessage(pageview::kObjMsgGetMainRegion, &diamondParams, reinterpret_cast<std::intptr_t>(&region)),
      pageview::ObjResultDone);
  EXPECT_TRUE(region.Contains(Point{1500, 1500}));
  EXPECT_FALSE(region.Contains(Point{1050, 1050}));
}

// Drawn on a page: the fill covers the outline only, the shadow is the
// outline moved by the offset, and the outline lies on top.
TEST(RichGraph, FillAndShadowFollowTheOutline) {
  pageview_test::EnsureGuiApp();
  CRichGraph diamond(kDiamond);
  diamond.m_rect = Rect{20, 20, 120, 120};
  diamond.m_fillKind = pageview::kFillColour;
  diamond.m_fillColor = platform::RGB(255, 0, 0);
  diamond.m_shadowDir = 5;
  diamond.m_shadowOffset = 10;
  diamond.m_shadowColor = platform::RGB(128, 128, 128);
  diamond.m_lineType = pageview::kLineSolid;
  diamond.m_lineColor = platform::RGB(0, 0, 255);
  QImage image(160, 160, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, 96);
  EXPECT_EQ(pageview::DrawObject(diamond, textcore::ObjectDrawParams(nullptr, &dc, diamond.m_rect)),
            pageview::ObjResultDone);
  EXPECT_EQ(Rgb(image, 70, 70), 0xFF0000u);   // inside
  EXPECT_EQ(Rgb(image, 25, 25), 0xFFFFFFu);   // in the rectangle, outside the diamond
  EXPECT_EQ(Rgb(image, 124, 80), 0x808080u);  // the shadow beyond the right corner
  const QRgb edge = image.pixel(95, 45);      // the outline, on the upper right edge
  EXPECT_GT(qBlue(edge), 150);
  EXPECT_LT(qRed(edge), 100);
}

// Shapes are stored with their index after the rectangle object's form, and
// documents read them as their class and write them back byte for byte.
TEST(RichGraph, StoredFormRoundTrips) {
  CRichGraph shape(kRoundRect);
  shape.m_rect = Rect{100, 200, 900, 700};
  shape.m_page = 1;
  shape.m_flags |= pageview::kObjectFlippedY;
  shape.EnsureShapeProperties();
  shape.SetAreaText(1, platform::Utf8ToGbk("第一行\r\n第二行"));
  int length = 0;
  ASSERT_NE(shape.GetPropertyBlob(pageview::kPropertyShapePath, length), nullptr);
  EXPECT_EQ(length, 2 * pageview::GetShapeEntry(kRoundRect)->pathLength);
  ASSERT_NE(shape.GetPropertyBlob(pageview::kPropertyAdjustValues, length), nullptr);
  EXPECT_EQ(length, 4);

  const std::vector<std::uint8_t> image = Image(shape);
  std::unique_ptr<pageview::CBaseCom> loaded = pageview::ObjectFromBlock(image);
  auto* back = dynamic_cast<CRichGraph*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_shapeIndex, kRoundRect);
  EXPECT_EQ(back->PathInUse(), shape.PathInUse());
  EXPECT_EQ(back->GetAreaTexts(), shape.GetAreaTexts());
  EXPECT_EQ(Image(*back), image);
  // The index is the last field.
  EXPECT_EQ(image[image.size() - 4], kRoundRect);

  // A row without adjust values never gets its own path.
  CRichGraph rectangle(kRectangle);
  rectangle.EnsureShapeProperties();
  EXPECT_EQ(rectangle.GetPropertyBlob(pageview::kPropertyShapePath, length), nullptr);
  // A damaged own path ends where it stops making sense.
  const std::uint16_t damaged[] = {3, 0, 0, 4, 8191};
  shape.SetProperty(pageview::kPropertyShapePath, damaged, sizeof damaged);
  RecordingDeviceContext dc;
  shape.WalkPath(dc, Point{0, 0}, pageview::kShapePassDraw);
  EXPECT_EQ(dc.Ops(), (std::vector<MetaOp>{MetaOp::kMoveTo}));
}

// Area texts: replacing one keeps the others; the area's default alignment
// places the lines unless the object has its own.
TEST(RichGraph, TextAreas) {
  CRichGraph shape(kRectangle);
  shape.m_rect = Rect{0, 0, 8191, 8191};
  shape.SetAreaText(1, "first");
  shape.SetAreaText(7, "other");
  shape.SetAreaText(1, "AB\r\nCD");
  EXPECT_EQ(shape.GetAreaTexts(), (std::vector<std::pair<int, std::string>>{{1, "AB\r\nCD"}, {7, "other"}}));
  int length = 0;
  const std::uint8_t* list = shape.GetPropertyBlob(pageview::kPropertyShapeTexts, length);
  ASSERT_EQ(length, 1 + 6 + 1 + 1 + 5 + 1 + 1);
  EXPECT_EQ(list[length - 1], 0);

  const auto textOuts = [&shape] {
    RecordingDeviceContext dc;
    shape.DrawTextAreas(textcore::ObjectDrawParams(nullptr, &dc, shape.m_rect), 0);
    std::vector<MetaRecord> out;
    for (const MetaRecord& r : dc.records)
      if (r.op == MetaOp::kTextOut) out.push_back(r);
    return out;
  };
  shape.m_vAlign = 3;  // bottom: the last line ends at the area's bottom
  std::vector<MetaRecord> lines = textOuts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "AB");
  EXPECT_EQ(lines[1].text, "CD");
  const int lineHeight = lines[1].points[0].y - lines[0].points[0].y - 6;
  EXPECT_GT(lineHeight, 0);
  EXPECT_EQ(lines[1].points[0].y + lineHeight, 8028);
  shape.m_vAlign = 1;  // the object's own setting wins
  shape.m_hAlign = 1;
  lines = textOuts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].points[0], (Point{163, 163}));

  const std::optional<pageview::ShapeTextArea> area = shape.FindTextArea(Point{4000, 4000}, shape.m_rect);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->id, 1);
  EXPECT_EQ(area->text, "AB\r\nCD");
  EXPECT_EQ(area->position, 0);
  EXPECT_EQ(area->bounds, (Rect{163, 163, 8028, 8028}));
  EXPECT_FALSE(shape.FindTextArea(Point{100, 100}, shape.m_rect).has_value());
}

// The creation drag sizes the shape from the anchor, at least 15 units a
// side, and gives it its own path and handles.
TEST(RichGraph, CreationDrag) {
  CRichGraph shape(kRoundRect);
  Point anchor{500, 600};
  shape.OnObjectMessage(pageview::kObjMsgCreateBegin, &anchor, 0);
  pageview::ObjectCreateTrack track;
  track.m_offset = Point{-5, 300};
  platform::MetafileHandle outline;
  EXPECT_EQ(shape.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, reinterpret_cast<std::intptr_t>(&outline)),
            pageview::ObjResultCreateContinue);
  EXPECT_EQ(shape.m_rect, (Rect{485, 600, 500, 900}));
  EXPECT_NE(outline, nullptr);
  int length = 0;
  EXPECT_NE(shape.GetPropertyBlob(pageview::kPropertyShapePath, length), nullptr);
  track.m_message = pageview::kWmLButtonUp;
  EXPECT_EQ(shape.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0), pageview::ObjResultDone);
  track.m_message = 0x201;
  EXPECT_EQ(shape.OnObjectMessage(pageview::kObjMsgCreateTrack, &track, 0), pageview::ObjResultIgnored);
  // The handles it got are dragged through the row's callback; a shape
  // that never got its handles does nothing.
  pageview::ObjectHitParams hit;
  hit.m_code = 0;
  pageview::ObjectDragParams drag;
  drag.m_hit = &hit;
  EXPECT_EQ(shape.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0), pageview::ObjResultDone);
  CRichGraph bare(kRoundRect);
  EXPECT_EQ(bare.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0), pageview::ObjResultNoHit);
}

// Typing into an area grows the object until the text fits, keeping its
// top-left corner; shorter text does not shrink it again.
TEST(RichGraph, EditedTextGrowsTheObject) {
  CRichGraph shape(kRectangle);
  shape.m_rect = Rect{100, 100, 600, 300};
  shape.SetAreaText(5, "kept");
  const std::optional<pageview::ShapeTextArea> area = shape.FindTextArea(Point{350, 200}, shape.m_rect);
  ASSERT_TRUE(area.has_value());
  const platform::Size start{500, 200};
  const platform::Size areaSize{platform::MulDiv(8028 - 163, 500, 8191), platform::MulDiv(8028 - 163, 200, 8191)};
  RecordingDeviceContext dc;
  // 60 single-byte characters of a 32-unit font measure 960 wide here.
  shape.ApplyAreaText(*area, std::string(60, 'A'), dc, start, areaSize);
  EXPECT_EQ(shape.m_rect, (Rect{100, 100, 100 + platform::MulDiv(960, 500, areaSize.cx), 300}));
  const Rect grown = shape.m_rect;
  shape.ApplyAreaText(*area, "A", dc, start, areaSize);
  EXPECT_EQ(shape.m_rect, grown);
  EXPECT_EQ(shape.GetAreaTexts(), (std::vector<std::pair<int, std::string>>{{1, "A"}, {5, "kept"}}));
}

}  // namespace rich_graph_cases
