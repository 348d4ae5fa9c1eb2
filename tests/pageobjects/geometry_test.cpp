// Rotated points and rectangles in tenths of a degree, and the straight and
// Bezier segments of rectangles, rounded and cut corners, ellipses and arcs.
#include "pageobjects/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "platform/metafile.h"

namespace {

using pageview::Point;
using pageview::Rect;
using platform::MetaOp;

struct RotateCase {
  Point centre;
  Point point;
  int angle;
  Point expected;
};

TEST(RotatePoint, TurnsClockwiseOnThePageInTenthsOfADegree) {
  // Worked out with pi = 3.1415926535898 and halves rounded up, negative
  // coordinates truncated: (0, -5) by 45 degrees lands at (3.54, -3.54),
  // which becomes (4, -3).
  const RotateCase cases[] = {
      {{0, 0}, {100, 0}, 0, {100, 0}},    // no turn
      {{0, 0}, {100, 0}, 900, {0, 100}},  // a quarter turn clockwise as seen
      {{0, 0}, {100, 0}, 450, {71, 71}},  // 70.71 rounds up
      {{0, 0}, {0, -5}, 450, {4, -3}},    // -3.54 is truncated
      {{100, 200}, {150, 200}, 900, {100, 250}},
      {{0, 0}, {100, 0}, 1800, {-100, 0}},
      {{10, 20}, {70, 50}, 300, {47, 76}},
      {{10, 20}, {70, 50}, -300, {77, 16}},  // negative angles are used as they are
      {{0, 0}, {70, 30}, 3600, {70, 30}},    // a full turn is recomputed and comes back
      {{0, 0}, {70, 30}, 4500, {-30, 70}},   // beyond a full turn: reduced once
      {{5, 5}, {5, 5}, 1234, {5, 5}},        // the centre itself stays
  };
  for (const RotateCase& c : cases) {
    Point p = c.point;
    pageview::RotatePoint(c.centre, p, c.angle);
    EXPECT_EQ(p, c.expected) << "angle " << c.angle << " point " << c.point.x << "," << c.point.y;
  }
}

TEST(RotatePoint, PointOnCircleAndExtendedSegment) {
  EXPECT_EQ(pageview::PointOnCircle({10, 10}, 0, 50), (Point{60, 10}));
  EXPECT_EQ(pageview::PointOnCircle({10, 10}, 900, 50), (Point{10, 60}));
  EXPECT_EQ(pageview::PointOnCircle({10, 10}, 450, 10), (Point{17, 17}));
  EXPECT_EQ(pageview::PointOnCircle({10, 10}, 450, 0), (Point{10, 10}));
  EXPECT_EQ(pageview::ExtendSegmentPoint({0, 0}, {30, 40}, 10), (Point{36, 48}));
  EXPECT_EQ(pageview::ExtendSegmentPoint({0, 0}, {30, 40}, -25), (Point{15, 20}));
  EXPECT_EQ(pageview::ExtendSegmentPoint({3, 4}, {30, 40}, 0), (Point{30, 40}));
}

TEST(ArrowHeadPoints, SidesBeyondAndBeforeTheEndPoint) {
  struct Case {
    Point first, end;
    int offset;
    Point side1, side2, beyond, before;
  };
  const Case cases[] = {
      {{0, 0}, {100, 0}, 12, {100, -12}, {100, 12}, {112, 0}, {88, 0}},
      {{10, 10}, {40, 50}, 6, {45, 46}, {35, 54}, {44, 55}, {36, 45}},
      // Pointing left: -11.99.. of the second side is truncated to -11.
      {{100, 0}, {-5, 0}, 12, {-5, 12}, {-5, -11}, {-17, 0}, {7, 0}},
  };
  for (const Case& c : cases) {
    Point s1, s2, beyond, before;
    pageview::ArrowHeadPoints(c.first, c.end, c.offset, &s1, &s2, &beyond, &before);
    EXPECT_EQ(s1, c.side1);
    EXPECT_EQ(s2, c.side2);
    EXPECT_EQ(beyond, c.beyond);
    EXPECT_EQ(before, c.before);
  }
  // No offset: every output is the end point; outputs not asked for stay.
  for (int offset : {0, -4}) {
    Point s1{1, 1}, before{2, 2};
    pageview::ArrowHeadPoints({0, 0}, {30, 40}, offset, &s1, nullptr, nullptr, &before);
    EXPECT_EQ(s1, (Point{30, 40}));
    EXPECT_EQ(before, (Point{30, 40}));
  }
}

TEST(RotatedRectangles, PositionCornersAndBounds) {
  Rect r{0, 0, 100, 50};
  pageview::RotateRectPosition(r, {0, 0}, 900);
  EXPECT_EQ(r, (Rect{-75, 25, 25, 75}));  // centre (50, 25) went to (-25, 50)
  for (int angle : {0, 3600}) {
    Rect same{0, 0, 100, 50};
    pageview::RotateRectPosition(same, {0, 0}, angle);
    EXPECT_EQ(same, (Rect{0, 0, 100, 50}));
  }

  Point tl, tr, br, bl;
  // About (50, 25); offsets of -24.99.. from the centre are truncated.
  pageview::RotateRectCorners({0, 0, 100, 50}, tl, tr, br, bl, 900);
  EXPECT_EQ(tl, (Point{75, -24}));
  EXPECT_EQ(tr, (Point{75, 75}));
  EXPECT_EQ(br, (Point{25, 75}));
  EXPECT_EQ(bl, (Point{26, -25}));
  pageview::RotateRectCorners({0, 0, 100, 50}, tl, tr, br, bl, 900, Point{0, 0});
  EXPECT_EQ(tr, (Point{0, 100}));

  EXPECT_EQ(pageview::PointsBoundingRect({}), (Rect{INT_MAX, INT_MAX, 0, 0}));
  const Point some[] = {{-5, 3}, {7, -2}};
  EXPECT_EQ(pageview::PointsBoundingRect(some), (Rect{-5, -2, 7, 3}));
  const Point negative[] = {{-5, -3}};
  EXPECT_EQ(pageview::PointsBoundingRect(negative), (Rect{-5, -3, 0, 0}));  // right and bottom stay at 0
}

// The points of the recorded calls, in order: a move, a line, a curve run.
struct Call {
  MetaOp op;
  std::vector<Point> points;
  friend bool operator==(const Call&, const Call&) = default;
};

std::vector<Call> Calls(const platform::RecordingDeviceContext& dc) {
  std::vector<Call> calls;
  for (const platform::MetaRecord& r : dc.records) {
    Call c{r.op, r.points};
    // Lines and curves are listed by where they go, not where they start.
    if (r.op == MetaOp::kLineTo || r.op == MetaOp::kPolyBezierTo) c.points.erase(c.points.begin());
    calls.push_back(c);
  }
  return calls;
}

TEST(RotatedFigures, RectangleAndCutCorners) {
  {
    platform::RecordingDeviceContext dc;
    pageview::DrawRotatedRectangle(dc, {0, 0, 100, 50}, 900, {50, 25});
    const std::vector<Call> expected = {{MetaOp::kMoveTo, {{75, -24}}},
                                        {MetaOp::kLineTo, {{75, 75}}},
                                        {MetaOp::kLineTo, {{25, 75}}},
                                        {MetaOp::kLineTo, {{26, -25}}},
                                        {MetaOp::kLineTo, {{75, -24}}}};
    EXPECT_EQ(Calls(dc), expected);
  }
  {
    platform::RecordingDeviceContext dc;
    pageview::DrawRotatedChamferedRect(dc, {0, 0, 100, 60}, 10, 0, {50, 30});
    const std::vector<Call> expected = {
        {MetaOp::kMoveTo, {{10, 0}}},   {MetaOp::kLineTo, {{90, 0}}},  {MetaOp::kLineTo, {{100, 10}}},
        {MetaOp::kLineTo, {{100, 50}}}, {MetaOp::kLineTo, {{90, 60}}}, {MetaOp::kLineTo, {{10, 60}}},
        {MetaOp::kLineTo, {{0, 50}}},   {MetaOp::kLineTo, {{0, 10}}},  {MetaOp::kLineTo, {{10, 0}}}};
    EXPECT_EQ(Calls(dc), expected);
  }
  {
    // A notch larger than half the shorter side is cut to 30.
    platform::RecordingDeviceContext dc;
    pageview::DrawRotatedNotchedRect(dc, {0, 0, 100, 60}, 45, 0, {50, 30});
    const std::vector<Point> corners = {{30, 0},  {70, 0},  {70, 30}, {100, 30}, {100, 30}, {70, 30}, {70, 60},
                                        {30, 60}, {30, 30}, {0, 30},  {0, 30},   {30, 30},  {30, 0}};
    std::vector<Point> drawn;
    for (const Call& c : Calls(dc)) drawn.push_back(c.points.back());
    EXPECT_EQ(drawn, corners);
  }
  for (int size : {0, -3}) {
    // No corner: the plain rectangle with its four corners.
    platform::RecordingDeviceContext dc;
    pageview::DrawRotatedChamferedRect(dc, {0, 0, 100, 60}, size, 0, {50, 30});
    pageview::DrawRotatedRoundRect(dc, {0, 0, 100, 60}, size, 0, {50, 30}, false);
    EXPECT_EQ(dc.records.size(), 10u);
    for (const platform::MetaRecord& r : dc.records) EXPECT_NE(r.op, MetaOp::kPolyBezierTo);
  }
}

TEST(RotatedFigures, RoundedRectangleCornersAreBezierQuarters) {
  // Radius 50 on a 100 x 60 rectangle is cut to 30; the controls lie
  // MulDiv(30, 11, 25) = 13 from the corner.
  platform::RecordingDeviceContext dc;
  pageview::DrawRotatedRoundRect(dc, {0, 0, 100, 60}, 50, 0, {50, 30}, false);
  const std::vector<Call> expected = {
      {MetaOp::kMoveTo, {{30, 0}}},   {MetaOp::kPolyBezierTo, {{13, 0}, {0, 13}, {0, 30}}},
      {MetaOp::kLineTo, {{0, 30}}},   {MetaOp::kPolyBezierTo, {{0, 47}, {13, 60}, {30, 60}}},
      {MetaOp::kLineTo, {{70, 60}}},  {MetaOp::kPolyBezierTo, {{87, 60}, {100, 47}, {100, 30}}},
      {MetaOp::kLineTo, {{100, 30}}}, {MetaOp::kPolyBezierTo, {{100, 13}, {87, 0}, {70, 0}}},
      {MetaOp::kLineTo, {{30, 0}}},
  };
  EXPECT_EQ(Calls(dc), expected);
}

TEST(RotatedFigures, EllipseFromItsTopPointCounterClockwise) {
  const std::array<Point, 12> expected = {Point{44, 0},   Point{0, 22},    Point{0, 50},    Point{0, 78},
                                          Point{44, 100}, Point{100, 100}, Point{156, 100}, Point{200, 78},
                                          Point{200, 50}, Point{200, 22},  Point{156, 0},   Point{100, 0}};
  EXPECT_EQ(pageview::EllipseBezierPoints({0, 0, 200, 100}), expected);

  platform::RecordingDeviceContext dc;
  pageview::DrawRotatedEllipse(dc, {0, 0, 200, 100}, 0, {100, 50}, false);
  ASSERT_EQ(dc.records.size(), 2u);
  EXPECT_EQ(dc.records[0].op, MetaOp::kMoveTo);
  EXPECT_EQ(dc.records[0].points[0], (Point{100, 0}));
  EXPECT_EQ(dc.records[1].op, MetaOp::kPolyBezierTo);
  EXPECT_EQ(std::vector<Point>(dc.records[1].points.begin() + 1, dc.records[1].points.end()),
            std::vector<Point>(expected.begin(), expected.end()));

  // Turned a quarter about its centre, the top point goes to the right.
  platform::RecordingDeviceContext turned;
  pageview::DrawRotatedEllipse(turned, {0, 0, 200, 100}, 900, {100, 50}, false);
  EXPECT_EQ(turned.records[0].points[0], (Point{150, 50}));
}

TEST(RotatedFigures, PolygonModeJoinsPointsByLinesOnlyWhileARotatedShapeIsDrawn) {
  struct Case {
    int platform;
    int shapeRotation;
    MetaOp op;
    std::size_t calls;
  };
  const Case cases[] = {{2, 0, MetaOp::kPolygon, 2}, {2, 450, MetaOp::kLineTo, 13}, {1, 450, MetaOp::kPolygon, 2}};
  for (const Case& c : cases) {
    const int platformBefore = pageview::PlatformId;
    pageview::PlatformId = c.platform;
    pageview::CurrentShapeRotation = c.shapeRotation;
    platform::RecordingDeviceContext dc;
    pageview::DrawRotatedEllipse(dc, {0, 0, 200, 100}, 0, {100, 50}, true);
    pageview::CurrentShapeRotation = 0;
    pageview::PlatformId = platformBefore;
    ASSERT_EQ(dc.records.size(), c.calls);
    EXPECT_EQ(dc.records.back().op, c.op);
  }
}

TEST(EllipseArcs, RadialPointsAndQuadrants) {
  struct Case {
    Point v;
    Point expected;
  };
  // a = 100, b = 50; (-10, -10) projects to (-44.7, -44.7), truncated.
  const Case cases[] = {{{0, 0}, {0, 50}},    {{0, -3}, {0, -50}},      {{5, 0}, {100, 0}},    {{-5, 0}, {-100, 0}},
                        {{10, 10}, {45, 45}}, {{-10, -10}, {-44, -44}}, {{30, -10}, {83, -27}}};
  for (const Case& c : cases) {
    Point v = c.v;
    pageview::EllipseRadialPoint(v, 100, 50);
    EXPECT_EQ(v, c.expected);
  }
  const std::pair<Point, int> quadrants[] = {{{0, 0}, 1},  {{5, 0}, 1},  {{0, 5}, 1},   {{-1, 0}, 2},
                                             {{-1, 5}, 2}, {{0, -1}, 3}, {{-3, -1}, 3}, {{3, -1}, 4}};
  for (const auto& [v, q] : quadrants) EXPECT_EQ(pageview::PointQuadrant(v), q) << v.x << "," << v.y;

  EXPECT_EQ(pageview::EllipsePointToward({0, 0, 200, 100}, {300, 50}), (Point{200, 50}));
  EXPECT_EQ(pageview::EllipsePointToward({0, 0, 200, 100}, {100, -20}), (Point{100, 0}));
}

std::vector<Point> ArcPoints(int kind, bool counterClockwise, Point start, Point end, Point* first = nullptr,
                             Point* last = nullptr, std::vector<Call>* calls = nullptr) {
  platform::RecordingDeviceContext dc;
  Point s, e;
  pageview::DrawEllipseArcShape(&dc, {0, 0, 200, 100}, {100, 50}, start, end, 0, counterClockwise, kind, &s, &e);
  if (first) *first = s;
  if (last) *last = e;
  if (calls) *calls = Calls(dc);
  std::vector<Point> points{s};
  for (const platform::MetaRecord& r : dc.records)
    if (r.op == MetaOp::kPolyBezierTo) points.insert(points.end(), r.points.begin() + 1, r.points.end());
  return points;
}

TEST(EllipseArcs, QuarterArcsFromTheRightToTheTopEitherWay) {
  // Rectangle 200 x 100: centre (100, 50), a = 100, b = 50; the whole
  // quadrant controls lie MulDiv(a, 14, 25) = 56 and MulDiv(b, 14, 25) = 28
  // from the vertices.
  std::vector<Call> calls;
  const std::vector<Point> counter =
      ArcPoints(pageview::kArcOpen, true, {300, 50}, {100, -100}, nullptr, nullptr, &calls);
  EXPECT_EQ(counter, (std::vector<Point>{{200, 50}, {200, 22}, {156, 0}, {100, 0}}));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Call{MetaOp::kMoveTo, {{200, 50}}}));

  // Clockwise from the same start to the same end: the other three quarters,
  // through the bottom.
  Point first, last;
  const std::vector<Point> clockwise = ArcPoints(pageview::kArcOpen, false, {300, 50}, {100, -100}, &first, &last);
  EXPECT_EQ(
      clockwise,
      (std::vector<Point>{
          {200, 50}, {200, 78}, {156, 100}, {100, 100}, {44, 100}, {0, 78}, {0, 50}, {0, 22}, {44, 0}, {100, 0}}));
  EXPECT_EQ(first, (Point{200, 50}));
  EXPECT_EQ(last, (Point{100, 0}));
}

TEST(EllipseArcs, SameRayGivesTheWholeEllipseFromTheTop) {
  const std::vector<Point> whole = ArcPoints(pageview::kArcOpen, true, {300, 50}, {250, 50});
  EXPECT_EQ(whole, (std::vector<Point>{{100, 0},
                                       {44, 0},
                                       {0, 22},
                                       {0, 50},
                                       {0, 78},
                                       {44, 100},
                                       {100, 100},
                                       {156, 100},
                                       {200, 78},
                                       {200, 50},
                                       {200, 22},
                                       {156, 0},
                                       {100, 0}}));
}

TEST(EllipseArcs, PieAndChordCloseTheirFigure) {
  std::vector<Call> pie;
  ArcPoints(pageview::kArcPie, true, {300, 50}, {100, -100}, nullptr, nullptr, &pie);
  const std::vector<Call> expectedPie = {{MetaOp::kMoveTo, {{100, 50}}},
                                         {MetaOp::kLineTo, {{200, 50}}},
                                         {MetaOp::kPolyBezierTo, {{200, 22}, {156, 0}, {100, 0}}},
                                         {MetaOp::kLineTo, {{100, 50}}}};
  EXPECT_EQ(pie, expectedPie);

  // The pie's corner is the rectangle's centre even when the figure turns
  // about another point.
  platform::RecordingDeviceContext dc;
  pageview::DrawEllipseArcShape(&dc, {0, 0, 200, 100}, {0, 0}, {300, 50}, {100, -100}, 900, true, pageview::kArcPie);
  EXPECT_EQ(dc.records.front().points[0], (Point{100, 50}));
  EXPECT_EQ(dc.records.back().points.back(), (Point{100, 50}));

  std::vector<Call> chord;
  ArcPoints(pageview::kArcChord, true, {300, 50}, {100, -100}, nullptr, nullptr, &chord);
  ASSERT_EQ(chord.size(), 3u);
  EXPECT_EQ(chord.back(), (Call{MetaOp::kLineTo, {{200, 50}}}));

  // Kind 0 continues the figure: nothing before the curve, and its start
  // point is taken as it is.
  std::vector<Call> cont;
  Point first;
  ArcPoints(pageview::kArcContinue, true, {200, 50}, {100, -100}, &first, nullptr, &cont);
  ASSERT_EQ(cont.size(), 1u);
  EXPECT_EQ(cont[0].op, MetaOp::kPolyBezierTo);
}

TEST(EllipseArcs, AnArcInsideOneQuadrantIsOneSegmentTangentAtBothEnds) {
  // From 20 degrees to 70 degrees (counter-clockwise as seen, y up) on the
  // ellipse a = 100, b = 50.
  const double a = 100, b = 50;
  auto onEllipse = [&](double degrees) {
    const double t = degrees * 3.1415926535898 / 180;
    return Point{100 + static_cast<int>(std::lround(a * 2 * std::cos(t))),
                 50 - static_cast<int>(std::lround(b * 2 * std::sin(t)))};
  };
  Point first, last;
  std::vector<Call> calls;
  const std::vector<Point> points =
      ArcPoints(pageview::kArcOpen, true, onEllipse(20), onEllipse(70), &first, &last, &calls);
  ASSERT_EQ(points.size(), 4u);
  // Ends on the ellipse (within rounding).
  for (Point p : {first, last}) {
    const double x = (p.x - 100) / a, y = (50 - p.y) / b;
    EXPECT_NEAR(x * x + y * y, 1.0, 0.03);
  }
  // Each control lies on the tangent at its end: the tangent at (x, y) runs
  // along (-y / b^2, x / a^2) in the y-up frame.
  auto tangentError = [&](Point end, Point control) {
    const double x = end.x - 100.0, y = 50.0 - end.y;
    const double dx = control.x - end.x, dy = -(control.y - end.y);
    const double tx = -y / (b * b), ty = x / (a * a);
    return std::abs(dx * ty - dy * tx) / (std::hypot(dx, dy) * std::hypot(tx, ty));
  };
  EXPECT_LT(tangentError(points[0], points[1]), 0.05);
  EXPECT_LT(tangentError(points[3], points[2]), 0.05);
}

TEST(EllipseArcs, AnEndOnAnAxisAfterTheStartStaysInItsQuadrant) {
  // From inside the upper-left quarter to the left vertex: one piece, not a
  // turn about the whole ellipse.
  Point first, last;
  const std::vector<Point> points = ArcPoints(pageview::kArcOpen, true, {40, 10}, {-100, 50}, &first, &last);
  EXPECT_EQ(points.size(), 4u);
  EXPECT_EQ(last, (Point{0, 50}));
  for (const Point& p : points) EXPECT_LE(p.x, 100);  // never reaches the right half
}

TEST(EllipseArcs, ReportsEndsWithoutAContext) {
  Point first, last;
  pageview::DrawEllipseArcShape(nullptr, {0, 0, 200, 100}, {100, 50}, {300, 50}, {100, -100}, 0, true,
                                pageview::kArcOpen, &first, &last);
  EXPECT_EQ(first, (Point{200, 50}));
  EXPECT_EQ(last, (Point{100, 0}));
}

}  // namespace
