/*
 * Tests dragging the adjust handles of shapes: a case builds a shape from a row of the shape
 * table, sends it drag messages and reads back its handle values and the path it now draws with.
 * Shape makes the object, Drag sends one begin and one step message, and HandleOf and Operand read
 * what the step left behind. Coordinates inside a shape run from 0 to 8191 on both axes whatever
 * its page rectangle; with Shape's default rectangle a page offset therefore equals the same
 * number of grid steps. The last case draws shapes into an image and samples pixels of their
 * shaded faces.
 */
#include "pageobjects/shape_adjust.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <vector>

#include "pageobjects/object_drawing.h"
#include "pageobjects/object_messages.h"
#include "pageview_test_support.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace shape_adjust_cases {

namespace {

using pageview::CRichGraph;
using platform::Point;
using platform::Rect;

// Rows of the shape table.
enum : int {
  // The values are indices into the shape table, so a row that moves there needs its new number
  // here.
  kCurve = 1,
  kTrapezoid = 4,
  kRoundRect = 6,
  kTriangle = 8,
  kCylinder = 14,
  kCone = 15,
  kCube = 16,
  kBevel = 17,
  kFoldedCorner = 18,
  kSmiley = 19,
  kNoSymbol = 21,
  kConcaveRect = 23,
  kArc = 24,
  kDimensionLine = 27,
  kDisk = 54,
  kCallout = 57,
  kRoundCallout = 58,
  kFourPointStar = 61,
  kRightArrow = 65,
  kLeftRightArrow = 68,
  kCrossArrow = 70,
  kRoundedRightArrow = 72,
  kRightAngleUpArrow = 73,
  kChevron = 77,
};

// A shape on the unit square (one page unit a grid step), with its own
// path and handles.
std::unique_ptr<CRichGraph> Shape(int row, Rect rect = Rect{0, 0, 8191, 8191}) {
  auto shape = std::make_unique<CRichGraph>(row);
  shape->m_rect = rect;
  shape->EnsureShapeProperties();
  return shape;
}

// Drags handle `handle` by the page offset, as the drag loop does.
void Drag(CRichGraph& shape, int handle, Point offset) {
  // The hit code names the handle. No end message is sent: the checks rely on the step itself
  // having changed the shape. A failed ASSERT returns from this function only, so the calling case
  // runs on with an undragged shape.
  pageview::ObjectHitParams hit;
  hit.m_code = handle;
  pageview::ObjectDragParams drag;
  drag.m_hit = &hit;
  ASSERT_EQ(shape.OnObjectMessage(pageview::kObjMsgDragBegin, &drag, 0), pageview::ObjResultDone);
  drag.m_offset = offset;
  platform::MetafileHandle outline = nullptr;
  // The message's last argument carries the address of the outline variable, through which the
  // step hands back the new outline.
  ASSERT_EQ(shape.OnObjectMessage(pageview::kObjMsgDragStep, &drag, reinterpret_cast<std::intptr_t>(&outline)),
            pageview::ObjResultDone);
  EXPECT_NE(outline, nullptr) << "a new outline follows the step";
}

// A handle's grid position. An index the shape doesn't have makes at() throw, which fails the case
// instead of reading past the end.
Point HandleOf(const CRichGraph& shape, int i) {
  const std::vector<pageview::AdjustValue> values = shape.GetAdjustValues();
  return Point{values.at(static_cast<std::size_t>(i)).x, values.at(static_cast<std::size_t>(i)).y};
}

// Operand j of operation op of the path in use.
int Operand(const CRichGraph& shape, int op, int j) {
  // A path is a run of words, each operation an opcode followed by its operands. SkipShapeOps
  // gives the index of the opcode, and the 1 steps over it. For the round rectangle's 8, 0, 0,
  // 8191, 8191, 1365, operand 4 of operation 0 is word 5, the corner size 1365.
  const std::vector<std::uint16_t> path = shape.PathInUse();
  return path.at(pageview::SkipShapeOps(path, 0, op) + 1 + static_cast<std::size_t>(j));
}

// One handle that moves along a single axis, and the grid values at which it stops on that axis.
struct ClampCase {
  int row;
  bool yAxis;
  int low;
  int high;
};

TEST(ShapeAdjust, OneAxisHandlesStopAtTheirClamps) {
  const ClampCase cases[] = {
      {kRoundRect, false, 0, 4095},     {kTrapezoid, false, 0, 4095},       {kTriangle, false, 0, 8191},
      {kCylinder, true, 0, 4095},       {kCone, true, 4095, 8191},          {kCube, true, 0, 8191},
      {kBevel, false, 0, 4095},         {kFoldedCorner, false, 2047, 8191}, {kSmiley, true, 4914, 6552},
      {kNoSymbol, false, 0, 4095},      {kConcaveRect, false, 0, 4095},     {kDimensionLine, false, 682, 3413},
      {kFourPointStar, false, 0, 4095},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.row);
    for (int direction : {-1, 1}) {
      // A new shape for each direction, so that both drags start from the row's default. An offset
      // of 20000 is more than twice the grid, so the handle meets its clamp wherever it starts:
      // the cylinder's, at 1365, ends at 0 or at 4095.
      std::unique_ptr<CRichGraph> shape = Shape(c.row);
      const Point before = HandleOf(*shape, 0);
      Drag(*shape, 0, c.yAxis ? Point{0, direction * 20000} : Point{direction * 20000, 0});
      const Point after = HandleOf(*shape, 0);
      EXPECT_EQ(c.yAxis ? after.y : after.x, direction < 0 ? c.low : c.high);
      EXPECT_EQ(c.yAxis ? after.x : after.y, c.yAxis ? before.x : before.y) << "the other coordinate stays";
      EXPECT_EQ(shape->GetAdjustValues()[0].kind, pageview::kAdjustInner) << "the kind bits are kept";
    }
  }
}

TEST(ShapeAdjust, HandlesMoveTheirOperands) {
  std::unique_ptr<CRichGraph> round = Shape(kRoundRect);
  // The drag runs into the clamp at 4095, and the path's corner operand must take the clamped
  // value, not the raw offset.
  Drag(*round, 0, Point{20000, 0});
  EXPECT_EQ(Operand(*round, 0, 4), 4095) << "a corner of half the shorter side";

  // The trapezoid's top edge: operations 0 and 4 at v, 1 at 8191 - v.
  std::unique_ptr<CRichGraph> trapezoid = Shape(kTrapezoid);
  // The expected 3730 is the default 2730 plus 1000, inside the clamps 0 and 4095. The right end
  // of the edge mirrors it: 8191 - 3730 = 4461.
  Drag(*trapezoid, 0, Point{1000, 0});
  EXPECT_EQ(Operand(*trapezoid, 0, 0), 3730);
  EXPECT_EQ(Operand(*trapezoid, 4, 0), 3730);
  EXPECT_EQ(Operand(*trapezoid, 1, 0), 4461);
  EXPECT_EQ(Operand(*trapezoid, 2, 0), 8191) << "the base stays";

  // The cylinder's top face flat, then as tall as half the shape.
  std::unique_ptr<CRichGraph> cylinder = Shape(kCylinder);
  // The drag stops at 0, so the side line that runs down to 8191 - h reaches the very bottom.
  Drag(*cylinder, 0, Point{0, -5000});
  EXPECT_EQ(Operand(*cylinder, 0, 1), 0);
  EXPECT_EQ(Operand(*cylinder, 1, 1), 8191);
  // The handle stands for the whole face and h for half of it: 4095 / 2 gives 2047, and 2h is
  // 4094, one less than the handle because of the whole-number division. The bottom arc's control
  // point lies about 0.56 of h below the side's end, which is 1146 here and 381 for the table's h
  // of 682.
  Drag(*cylinder, 0, Point{0, 9000});
  EXPECT_EQ(HandleOf(*cylinder, 0).y, 4095);
  EXPECT_EQ(Operand(*cylinder, 0, 1), 2047);                // h
  EXPECT_EQ(Operand(*cylinder, 2, 1), 8191 - 2047 + 1146);  // the bottom arc's control
  EXPECT_EQ(Operand(*cylinder, 8, 5), 4094);                // the face's lower edge at 2h
  EXPECT_EQ(Operand(*cylinder, 10, 1), 4094);               // the text area below it
  EXPECT_EQ(Operand(*cylinder, 10, 3), 8191 - 2047);

  // The smiley's mouth at its highest: inner control points at 5275.
  std::unique_ptr<CRichGraph> smiley = Shape(kSmiley);
  // The clamps 4914 and 6552 lie 819 on either side of the mouth's corners at 5733, so the curve
  // can bend both ways. At 4914 the inner control point is about 0.56 of the way from corner to
  // middle: 5733 - 458 = 5275.
  Drag(*smiley, 0, Point{0, -8000});
  EXPECT_EQ(Operand(*smiley, 4, 1), 5275);
  EXPECT_EQ(Operand(*smiley, 4, 3), 4914);
  EXPECT_EQ(Operand(*smiley, 4, 5), 4914);
  EXPECT_EQ(Operand(*smiley, 3, 1), 5733) << "the mouth's corners stay";

  // The cube's depth moves x and y operands alike, and its text area.
  std::unique_ptr<CRichGraph> cube = Shape(kCube);
  // The default depth 2047 becomes 3047, and the far edge 8191 - 3047 = 5144. The text area keeps
  // 163 steps clear of both: 3047 + 163 = 3210 and 5144 - 163 = 4981.
  Drag(*cube, 0, Point{0, 1000});
  EXPECT_EQ(Operand(*cube, 0, 1), 3047);
  EXPECT_EQ(Operand(*cube, 1, 0), 3047);
  EXPECT_EQ(Operand(*cube, 3, 1), 5144);
  EXPECT_EQ(Operand(*cube, 17, 1), 3210);
  EXPECT_EQ(Operand(*cube, 17, 2), 4981);

  // The folded corner's flap.
  std::unique_ptr<CRichGraph> folded = Shape(kFoldedCorner);
  // The handle goes from 7168 to 6145, which leaves a flap of f = 8191 - 6145 = 2046. Three
  // quarters of f rounded down is d = 1534, and half of d is the 767 subtracted below.
  Drag(*folded, 0, Point{-1023, 0});
  EXPECT_EQ(Operand(*folded, 2, 1), 6145);
  EXPECT_EQ(Operand(*folded, 7, 0), 8191 - 767);  // f = 2046, d = 1534
  EXPECT_EQ(Operand(*folded, 7, 5), 6145);

  // The triangle's apex and its text area.
  std::unique_ptr<CRichGraph> triangle = Shape(kTriangle);
  // The apex lands on the right edge. Operations 0 and 3 both carry it and have to move together,
  // or the outline would no longer meet its start. The text area keeps to the half under the apex,
  // from 4096 to 8191.
  Drag(*triangle, 0, Point{4096, 0});
  EXPECT_EQ(Operand(*triangle, 0, 0), 8191);
  EXPECT_EQ(Operand(*triangle, 3, 0), 8191);
  EXPECT_EQ(Operand(*triangle, 4, 2), 8191);
  EXPECT_EQ(Operand(*triangle, 4, 0), 4096);

  // The dimension line's arrows and text area.
  std::unique_ptr<CRichGraph> dimension = Shape(kDimensionLine);
  // The default 3071 becomes 2071, and the other arrow starts at the mirrored 8191 - 2071 = 6120.
  // The text area sits between them with a gap of 163: 2071 + 163 = 2234 and 6120 - 163 = 5957.
  Drag(*dimension, 0, Point{-1000, 0});
  EXPECT_EQ(Operand(*dimension, 2, 2), 2071);
  EXPECT_EQ(Operand(*dimension, 3, 0), 6120);
  EXPECT_EQ(Operand(*dimension, 6, 0), 2234);
  EXPECT_EQ(Operand(*dimension, 6, 2), 5957);
}

TEST(ShapeAdjust, AFlippedShapeFollowsTheMouseOnThePage) {
  std::unique_ptr<CRichGraph> plain = Shape(kTrapezoid);
  Drag(*plain, 0, Point{-500, 0});
  std::unique_ptr<CRichGraph> flipped = Shape(kTrapezoid);
  // The path stays in unflipped coordinates, so only the offset's x is mirrored: +500 on the page
  // has to give the same handle and the same path as -500 on the plain shape.
  flipped->m_flags |= pageview::kObjectFlippedX;
  Drag(*flipped, 0, Point{500, 0});
  EXPECT_EQ(HandleOf(*flipped, 0).x, HandleOf(*plain, 0).x) << "right on the page is left in the shape";
  EXPECT_EQ(flipped->PathInUse(), plain->PathInUse());
}

TEST(ShapeAdjust, ArcEndsStayOnTheEllipse) {
  // Handle 1 starts at the corner (8191, 8191), which is not on the ellipse itself, and these
  // offsets take it to points off the ellipse, some outside the grid. The step has to bring each
  // back onto the curve.
  for (Point offset : {Point{-3000, 2000}, Point{-9000, 9000}, Point{100, -4000}}) {
    std::unique_ptr<CRichGraph> arc = Shape(kArc);
    Drag(*arc, 1, offset);
    const Point p = HandleOf(*arc, 1);
    const double dx = (p.x - 4095.5) / 4095.5, dy = (p.y - 4095.5) / 4095.5;
    // Centre and radius are both 4095.5, so a point on the ellipse gives 1. Rounding to a grid
    // step changes the sum by less than 0.001; the tolerance of 0.01 allows about 20 steps off the
    // radius.
    EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.01) << p.x << "," << p.y;
    EXPECT_EQ(Operand(*arc, 0, 6), p.x);
    EXPECT_EQ(Operand(*arc, 0, 7), p.y);
  }
}

TEST(ShapeAdjust, TheCurvesRectangleIsTheBoxOfItsPoints) {
  std::unique_ptr<CRichGraph> curve = Shape(kCurve, Rect{1000, 1000, 2000, 2000});
  // The rectangle is 1000 units wide, so page units and grid steps differ here. The dragged point
  // goes to x = 933, left of the old edge, and the box widens to take it in. The points are then
  // expressed in the new box: the dragged one has x = 0 and y = 300 * 8191 / 1000 = 2457.
  Drag(*curve, 1, Point{-400, 300});
  // The points on the page: (1000, 2000), (933, 1300), (1667, 2000), (2000, 1000).
  EXPECT_EQ(curve->m_rect, (Rect{933, 1000, 2000, 2000}));
  EXPECT_EQ(HandleOf(*curve, 1), (Point{0, 2457}));
  EXPECT_EQ(Operand(*curve, 1, 0), 0);
  EXPECT_EQ(Operand(*curve, 0, 1), 8191);
}

TEST(ShapeAdjust, TheCalloutsPointerTurnsToTheSideTheTipFaces) {
  for (int row : {kCallout, kRoundCallout}) {
    SCOPED_TRACE(row);
    std::unique_ptr<CRichGraph> callout = Shape(row);
    // The tip from below the body to above it, right of the middle.
    Drag(*callout, 0, Point{5000, -9691});
    // The tip starts at (511, 8191), so the drag takes it to (5511, -1500). The rectangle grows up
    // to it and the grid is laid over the new height, which is why the tip reads 0 and the body's
    // top is no longer 0.
    const Point tip = HandleOf(*callout, 0);
    EXPECT_EQ(callout->m_rect.top, -1500);
    EXPECT_EQ(tip.y, 0) << "the tip is the top of the new rectangle";
    // The pointer's base lies on the body's top edge near the top-right
    // corner: 1/7 and 3/7 of the width from it.
    const std::vector<std::uint16_t> path = callout->PathInUse();
    int onTop = 0;
    // The second adjust value holds the body's top left corner in grid steps.
    const int bodyTop = callout->GetAdjustValues()[1].y;
    // Goes from opcode to opcode up to the terminating 0; comparing words one by one could take an
    // operand for an opcode. The bound keeps both operands of a line inside the path.
    for (std::size_t at = 0; at + 2 < path.size() && path[at] != 0;
         at += static_cast<std::size_t>(pageview::ShapeOperandCount(path[at])) + 1) {
      // At the line to the tip, the two words before the opcode are the end point of the operation
      // before, and the word at + 5 is the y of the next operation's first point. The path runs
      // from the base start to the tip to the base end.
      if (path[at] == pageview::kShapeOpLineTo && path[at + 1] == tip.x && path[at + 2] == tip.y) {
        EXPECT_EQ(path[at - 1], bodyTop) << "the base start lies on the top edge";
        EXPECT_EQ(path[at + 3 + 1 + 1], bodyTop) << "and so does the base end";
        EXPECT_EQ(path[at - 2], 8191 - 8191 / 7);
        ++onTop;
      }
    }
    // Without this count the case would pass even if no line led to the tip, since the checks
    // above would never run.
    EXPECT_EQ(onTop, 1);
  }
}

TEST(ShapeAdjust, ArrowVariants) {
  std::unique_ptr<CRichGraph> right = Shape(kRightArrow);
  // From the default (6144, 2047) to (5144, 2547); the shaft's lower edge mirrors the upper one at
  // 8191 - 2547.
  Drag(*right, 0, Point{-1000, 500});
  EXPECT_EQ(HandleOf(*right, 0), (Point{5144, 2547}));
  EXPECT_EQ(Operand(*right, 0, 1), 2547);
  EXPECT_EQ(Operand(*right, 1, 1), 8191 - 2547);
  EXPECT_EQ(Operand(*right, 2, 0), 5144);
  EXPECT_EQ(Operand(*right, 4, 0), 8191) << "the tip stays";
  // The shaft's edge stops at the middle of the height, where the upper and the lower edge meet.
  Drag(*right, 0, Point{0, 5000});
  EXPECT_EQ(HandleOf(*right, 0).y, 4095);

  std::unique_ptr<CRichGraph> both = Shape(kLeftRightArrow);
  Drag(*both, 0, Point{9000, 0});
  EXPECT_EQ(HandleOf(*both, 0).x, 4095);
  EXPECT_EQ(Operand(*both, 4, 0), 4096) << "the second head at 8191 - x";

  std::unique_ptr<CRichGraph> chevron = Shape(kChevron);
  // The head's x goes from 6144 to 4144, so the notch is 8191 - 4144 = 4047 deep.
  Drag(*chevron, 0, Point{-2000, 3000});
  EXPECT_EQ(Operand(*chevron, 1, 0), 4144);
  EXPECT_EQ(Operand(*chevron, 5, 0), 4047) << "the notch at 8191 - x";
  EXPECT_EQ(HandleOf(*chevron, 0).y, 0) << "y is not used";

  std::unique_ptr<CRichGraph> rounded = Shape(kRoundedRightArrow);
  const std::vector<std::uint16_t> before = rounded->PathInUse();
  // Even a drag by nothing rebuilds the path from the handle values, so this compares the
  // rebuilding code with the table's own words. The two shapes below are checked the same way.
  Drag(*rounded, 0, Point{0, 0});
  EXPECT_EQ(rounded->PathInUse(), before) << "the rebuilt path of the default values is the row's";
  Drag(*rounded, 0, Point{-10000, 10000});
  EXPECT_EQ(HandleOf(*rounded, 0), (Point{4095, 2340}));

  std::unique_ptr<CRichGraph> upright = Shape(kRightAngleUpArrow);
  const std::vector<std::uint16_t> uprightBefore = upright->PathInUse();
  Drag(*upright, 0, Point{0, 0});
  EXPECT_EQ(upright->PathInUse(), uprightBefore);

  std::unique_ptr<CRichGraph> cross = Shape(kCrossArrow);
  const std::vector<std::uint16_t> crossBefore = cross->PathInUse();
  Drag(*cross, 1, Point{0, 0});
  EXPECT_EQ(cross->PathInUse(), crossBefore);
  Drag(*cross, 0, Point{-5000, 0});
  EXPECT_EQ(HandleOf(*cross, 0).x, 1638) << "not shorter than the head";
  // Depends on the drag before it: the y of handle 1 ends at the same 1638 at which handle 0 was
  // left.
  Drag(*cross, 1, Point{5000, 5000});
  EXPECT_EQ(HandleOf(*cross, 1), (Point{4095, 1638})) << "the head length stops at the corner";
}

// Drops the alpha byte, which Qt sets to 0xFF for this image format, so that plain 0xRRGGBB values
// can be compared.
int Rgb(const QImage& image, int x, int y) { return static_cast<int>(image.pixel(x, y) & 0xFFFFFF); }

TEST(ShapeAdjust, ShadedFacesAreTinted) {
  pageview_test::EnsureGuiApp();
  struct FaceCase {
    int row;
    Point inFace;
    platform::ColorRef expected;
  };
  const platform::ColorRef blue = platform::RGB(0, 0, 200);
  // The points are pixels of a 200 by 200 image and fit the default handle values. The cylinder's
  // face, for example, is 1365 / 8191 of the height, about 33 pixels, so (100, 8) lies well inside
  // it.
  const FaceCase cases[] = {
      {kCylinder, Point{100, 8}, pageview::TintColor(blue, 20)},
      {kDisk, Point{100, 8}, pageview::TintColor(blue, 20)},
      {kCube, Point{100, 12}, pageview::TintColor(blue, 20)},
      {kCube, Point{192, 100}, textcore::ScaleColor(blue, 205, 255)},
      {kBevel, Point{100, 8}, pageview::TintColor(blue, 20)},
      {kBevel, Point{8, 100}, pageview::TintColor(blue, 40)},
      {kFoldedCorner, Point{190, 183}, textcore::ScaleColor(blue, 205, 255)},
      {kSmiley, Point{65, 70}, textcore::ScaleColor(blue, 205, 255)},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.row);
    std::unique_ptr<CRichGraph> shape = Shape(c.row, Rect{0, 0, 200, 200});
    shape->m_fillKind = pageview::kFillColour;
    shape->m_fillColor = blue;
    shape->m_lineType = 0;
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::QtImageDeviceContext dc(image, 96);
    pageview::DrawObject(*shape, textcore::ObjectDrawParams(nullptr, &dc, shape->m_rect));
    const platform::ColorRef expected = c.expected;
    // The expected colour is put together again channel by channel, red highest, to match Qt's
    // order of the bytes.
    EXPECT_EQ(Rgb(image, c.inFace.x, c.inFace.y),
              static_cast<int>(platform::GetRValue(expected) << 16 | platform::GetGValue(expected) << 8 |
                               platform::GetBValue(expected)));
    EXPECT_EQ(Rgb(image, 100, 150), 0x0000C8) << "the body keeps the fill colour";

    shape->m_fillKind = pageview::kFillTransparent;
    // The image has to be wiped, or the faces of the first drawing would still be there when the
    // transparent shape is checked.
    image.fill(Qt::white);
    pageview::DrawObject(*shape, textcore::ObjectDrawParams(nullptr, &dc, shape->m_rect));
    EXPECT_EQ(Rgb(image, c.inFace.x, c.inFace.y), 0xFFFFFF) << "no faces without a fill";
  }
}

}  // namespace

}  // namespace shape_adjust_cases
