/*
 * Computes rotated points for page shapes and sends them to a device context as lines, Bezier
 * curves or polygons. Straight-sided figures list their unrotated corners and go through
 * DrawRotatedPolygon, while round rectangles, ellipses and arcs rotate their own Bezier points and
 * go through OutputPathPoints. Rotation rounds to integers, so turning a point in several steps
 * can drift from turning it once. OutputPathPoints also reads the shared PlatformId and
 * CurrentShapeRotation, which must be set before a figure is drawn in polygon mode. Two further
 * functions limit regions and clip polygons to what the context can still show.
 */
#include "pageobjects/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "textcore/units.h"

namespace pageview {

namespace {

using platform::MulDiv;

// RoundHalfUp of a value that may be out of range (a degenerate figure):
// held within 32 bits, and 0 when it is not a number.
int Rhu(double v) {
  // Caught first because clamp passes a NaN through, and converting a NaN or an out-of-range
  // double to int is undefined.
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -2147483647.0, 2147483647.0);
  return textcore::RoundHalfUp(v);
}

double Radians(int angle) { return angle * kPi / 1800.0; }

// The length of the vector, squares formed as integers.
double Length(std::int64_t dx, std::int64_t dy) { return std::sqrt(static_cast<double>(dx * dx + dy * dy)); }

// Integer division drops a half unit: edges 0 and 5 give 2.
Point Centre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

// Takes the point's distance and direction from the centre, adds the angle to the direction and
// converts back. About (0, 0), the point (100, 0) turned by 900 keeps distance 100, gets direction
// pi / 2 and becomes (0, 100). A point on the centre has distance 0 and stays there.
void RotatePoint(Point centre, Point& point, int angle) {
  if (angle == 0) return;
  double theta = Radians(angle);
  if (theta > kTwoPi) theta -= kTwoPi;
  if (theta == 0) return;
  // Widened before subtracting, since two int coordinates can lie farther apart than an int holds.
  const std::int64_t dx = static_cast<std::int64_t>(point.x) - centre.x;
  const std::int64_t dy = static_cast<std::int64_t>(point.y) - centre.y;
  const double r = Length(dx, dy);
  double phi = theta + std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  if (phi > kTwoPi) phi -= kTwoPi;
  point = Point{centre.x + Rhu(r * std::cos(phi)), centre.y + Rhu(r * std::sin(phi))};
}

Point PointOnCircle(Point centre, int angle, int distance) {
  if (distance == 0) return centre;
  const double theta = Radians(angle);
  return Point{centre.x + Rhu(distance * std::cos(theta)), centre.y + Rhu(distance * std::sin(theta))};
}

// Works by direction and total length: from (0, 0) through (30, 40) with 10 extra, the length is
// 60 and the result (36, 48). A negative extra shortens the segment. When both points coincide,
// atan2 gives 0 and the result lies along the x axis.
Point ExtendSegmentPoint(Point first, Point second, int extra) {
  if (extra == 0) return second;
  const std::int64_t dx = static_cast<std::int64_t>(second.x) - first.x;
  const std::int64_t dy = static_cast<std::int64_t>(second.y) - first.y;
  const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  const double length = Length(dx, dy) + extra;
  return Point{first.x + Rhu(length * std::cos(theta)), first.y + Rhu(length * std::sin(theta))};
}

// Measures every output from first, not from end. For (0, 0) to (100, 0) with offset 10, side2 is
// (100, 10), beyond (110, 0) and before (90, 0); side1 lies opposite side2, at the smaller angle.
// Null outputs are skipped.
void ArrowHeadPoints(Point first, Point end, int offset, Point* side1, Point* side2, Point* beyond, Point* before) {
  if (offset <= 0) {
    for (Point* out : {side1, side2, beyond, before})
      if (out) *out = end;
    return;
  }
  const std::int64_t dx = static_cast<std::int64_t>(end.x) - first.x;
  const std::int64_t dy = static_cast<std::int64_t>(end.y) - first.y;
  const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  const double d = Length(dx, dy);
  const double h = offset;
  if (side1 || side2) {
    // A side point is the far corner of a right triangle with legs d and h, so it is reached from
    // first at the hypotenuse s, turned by phi off the segment.
    const double phi = std::atan2(h, d);
    const double s = std::sqrt(d * d + h * h);
    if (side1) *side1 = Point{first.x + Rhu(s * std::cos(theta - phi)), first.y + Rhu(s * std::sin(theta - phi))};
    if (side2) *side2 = Point{first.x + Rhu(s * std::cos(theta + phi)), first.y + Rhu(s * std::sin(theta + phi))};
  }
  if (beyond) *beyond = Point{first.x + Rhu((d + h) * std::cos(theta)), first.y + Rhu((d + h) * std::sin(theta))};
  // An offset longer than the segment makes d - h negative and puts this point on the other side
  // of first.
  if (before) *before = Point{first.x + Rhu((d - h) * std::cos(theta)), first.y + Rhu((d - h) * std::sin(theta))};
}

void RotateRectPosition(Rect& rect, Point centre, int angle) {
  if (angle == 0 || angle == 3600) return;
  const int w = rect.Width();
  const int h = rect.Height();
  Point c = Centre(rect);
  RotatePoint(centre, c, angle);
  // Right and bottom are built from left and top plus the size, because halving an odd size loses
  // a unit: a width of 5 gives c.x - 2 and c.x + 3, still 5 apart.
  rect = Rect{c.x - w / 2, c.y - h / 2, c.x - w / 2 + w, c.y - h / 2 + h};
}

void RotateRectCorners(const Rect& rect, Point& topLeft, Point& topRight, Point& bottomRight, Point& bottomLeft,
                       int angle, std::optional<Point> centre) {
  const Point c = centre.value_or(Centre(rect));
  topLeft = Point{rect.left, rect.top};
  topRight = Point{rect.right, rect.top};
  bottomRight = Point{rect.right, rect.bottom};
  bottomLeft = Point{rect.left, rect.bottom};
  // The corners are rounded separately, so the turned figure may be a unit off a true rectangle.
  RotatePoint(c, topLeft, angle);
  RotatePoint(c, topRight, angle);
  RotatePoint(c, bottomRight, angle);
  RotatePoint(c, bottomLeft, angle);
}

Rect PointsBoundingRect(std::span<const Point> points) {
  // Right and bottom start at 0, not at the smallest int, so the points (-5, -5) and (-2, -3) give
  // (-5, -5, 0, 0).
  Rect r{2147483647, 2147483647, 0, 0};
  for (const Point& p : points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

// Converts the logical clip box to device rows and widens it. With rows 0 to 100 shown, a logical
// unit of 3 rows and a spare of 10, the margin is 14 and the result (-14, 114). Normalized puts
// top above bottom when the mapping flips the y axis.
std::pair<int, int> VisibleDeviceRows(const platform::DeviceContext& dc, std::int64_t spare) {
  const Rect shown = dc.LPtoDP(dc.GetClipBox()).Normalized();
  const platform::Size unit = dc.LPtoDP(platform::Size{1, 1});
  const std::int64_t more = std::abs(spare) + std::abs(static_cast<std::int64_t>(unit.cy)) + 1;
  const auto bound = [](std::int64_t v) {
    // Half the int range on each side keeps end minus first within an int.
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  return {bound(shown.top - more), bound(shown.bottom + more)};
}

// Clips the polygon by one box edge after another, each pass taking the previous pass's output. A
// concave polygon may come out with pieces joined along a cut line; the spare margin puts those
// joins outside the visible box.
void IntersectClipPolygonVisible(platform::DeviceContext& dc, std::span<const Point> devicePoints) {
  // The visible box comes in logical units: a unit more on every side
  // covers its rounding at any scale.
  const Rect box = dc.LPtoDP(dc.GetClipBox()).Normalized();
  const platform::Size unit = dc.LPtoDP(platform::Size{1, 1});
  const double spareX = 1.0 + std::abs(unit.cx), spareY = 1.0 + std::abs(unit.cy);
  // Cut against each edge of the visible box in turn, in doubles so that no
  // edge of a huge polygon overflows.
  struct Edge {
    bool vertical;  // an edge at x (else at y)
    double at;
    bool keepBelow;  // the inside lies below `at`
  };
  const Edge edges[4] = {{true, box.left - spareX, false},
                         {true, box.right + spareX, true},
                         {false, box.top - spareY, false},
                         {false, box.bottom + spareY, true}};
  struct P {
    double x, y;
  };
  std::vector<P> polygon;
  for (const Point& p : devicePoints) polygon.push_back(P{static_cast<double>(p.x), static_cast<double>(p.y)});
  std::vector<P> cut;
  for (const Edge& e : edges) {
    if (polygon.empty()) break;
    cut.clear();
    const auto value = [&e](const P& p) { return e.vertical ? p.x : p.y; };
    const auto inside = [&](const P& p) { return e.keepBelow ? value(p) <= e.at : value(p) >= e.at; };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const P& a = polygon[i];
      // The index wraps so that the closing side from the last point to the first is cut too.
      const P& b = polygon[(i + 1) % polygon.size()];
      if (inside(a)) cut.push_back(a);
      if (inside(a) != inside(b)) {
        // Exactly one end is inside here, so the two values differ and the divisor is not 0. For
        // the edge x = 101, the side from (50, 0) to (200, 300) has t = 51 / 150 = 0.34 and meets
        // it at (101, 102).
        const double t = (e.at - value(a)) / (value(b) - value(a));
        cut.push_back(e.vertical ? P{e.at, a.y + t * (b.y - a.y)} : P{a.x + t * (b.x - a.x), e.at});
      }
    }
    std::swap(polygon, cut);
  }
  std::vector<Point> visible;
  for (const P& p : polygon)
    visible.push_back(Point{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))});
  // Called even when no point is left, since returning early would leave the clip as it was.
  dc.IntersectClipPolygon(visible);
}

// The points are overwritten by their rotated places, so a caller that needs the originals must
// pass a copy. Without a centre the angle is ignored.
void DrawRotatedPolygon(platform::DeviceContext& dc, std::span<Point> points, std::optional<Point> centre, int angle) {
  if (points.empty()) return;
  if (centre)
    for (Point& p : points) RotatePoint(*centre, p, angle);
  dc.MoveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) dc.LineTo(points[i].x, points[i].y);
  dc.LineTo(points[0].x, points[0].y);
}

void DrawRotatedRectangle(platform::DeviceContext& dc, const Rect& rect, int angle, Point centre) {
  Point points[4] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}};
  DrawRotatedPolygon(dc, points, centre, angle);
}

namespace {

// A 100 by 30 rectangle with 20 requested gives 15. A side shorter than 2 gives 0 or less, which
// the callers take as a plain rectangle.
int CornerSize(const Rect& rect, int requested) {
  return std::min(requested, std::min(rect.Width() / 2, rect.Height() / 2));
}

}  // namespace

void DrawRotatedRoundRect(platform::DeviceContext& dc, const Rect& rect, int radius, int angle, Point centre,
                          bool polygonMode) {
  const int c = CornerSize(rect, radius);
  if (c <= 0) {
    DrawRotatedRectangle(dc, rect, angle, centre);
    return;
  }
  // The control points stand 11/25 of the corner size from the corner, and so 14/25 from the ends
  // of the curve: for c = 25, 11 and 14.
  const int k = MulDiv(c, 11, 25);
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // Four points per corner, in the order curve start, two controls, curve end, running from the
  // top left corner down the left side and around. The subspans below rely on this order.
  Point p[16] = {{l + c, t}, {l + k, t}, {l, t + k}, {l, t + c}, {l, b - c}, {l, b - k}, {l + k, b}, {l + c, b},
                 {r - c, b}, {r - k, b}, {r, b - k}, {r, b - c}, {r, t + c}, {r, t + k}, {r - k, t}, {r - c, t}};
  for (Point& q : p) RotatePoint(centre, q, angle);
  const std::span<const Point> all(p);
  dc.MoveTo(p[0].x, p[0].y);
  OutputPathPoints(dc, all.subspan(1, 3), polygonMode);
  dc.LineTo(p[4].x, p[4].y);
  OutputPathPoints(dc, all.subspan(5, 3), polygonMode);
  dc.LineTo(p[8].x, p[8].y);
  OutputPathPoints(dc, all.subspan(9, 3), polygonMode);
  dc.LineTo(p[12].x, p[12].y);
  OutputPathPoints(dc, all.subspan(13, 3), polygonMode);
  dc.LineTo(p[0].x, p[0].y);
}

void DrawRotatedChamferedRect(platform::DeviceContext& dc, const Rect& rect, int cut, int angle, Point centre) {
  const int c = CornerSize(rect, cut);
  if (c <= 0) {
    DrawRotatedRectangle(dc, rect, angle, centre);
    return;
  }
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  Point p[8] = {{l + c, t}, {r - c, t}, {r, t + c}, {r, b - c}, {r - c, b}, {l + c, b}, {l, b - c}, {l, t + c}};
  DrawRotatedPolygon(dc, p, centre, angle);
}

void DrawRotatedNotchedRect(platform::DeviceContext& dc, const Rect& rect, int notch, int angle, Point centre) {
  const int c = CornerSize(rect, notch);
  if (c <= 0) {
    DrawRotatedRectangle(dc, rect, angle, centre);
    return;
  }
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // The third point of each corner is the inner one, c in from both sides, which turns the cut
  // into a square notch.
  Point p[12] = {{l + c, t}, {r - c, t}, {r - c, t + c}, {r, t + c}, {r, b - c}, {r - c, b - c},
                 {r - c, b}, {l + c, b}, {l + c, b - c}, {l, b - c}, {l, t + c}, {l + c, t + c}};
  DrawRotatedPolygon(dc, p, centre, angle);
}

// For a 100 by 50 rectangle at (0, 0), kx is 22 and ky 11, so the first curve runs from (50, 0)
// with controls (22, 0) and (0, 11) to (0, 25).
std::array<Point, 12> EllipseBezierPoints(const Rect& rect) {
  const int kx = MulDiv(rect.Width() / 2, 11, 25);
  const int ky = MulDiv(rect.Height() / 2, 11, 25);
  const Point c = Centre(rect);
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  return {Point{l + kx, t}, Point{l, t + ky}, Point{l, c.y}, Point{l, b - ky}, Point{l + kx, b}, Point{c.x, b},
          Point{r - kx, b}, Point{r, b - ky}, Point{r, c.y}, Point{r, t + ky}, Point{r - kx, t}, Point{c.x, t}};
}

void DrawRotatedEllipse(platform::DeviceContext& dc, const Rect& rect, int angle, Point centre, bool polygonMode) {
  std::array<Point, 12> p = EllipseBezierPoints(rect);
  for (Point& q : p) RotatePoint(centre, q, angle);
  // Point 11 is both the start and the end of the last curve, so the figure closes without a
  // further line.
  dc.MoveTo(p[11].x, p[11].y);
  OutputPathPoints(dc, p, polygonMode);
}

void OutputPathPoints(platform::DeviceContext& dc, std::span<const Point> points, bool polygonMode) {
  if (!polygonMode) {
    dc.PolyBezierTo(points);
    return;
  }
  // This tests the shared rotation, not the angle given to the drawing function; the lines also
  // pass through the control points.
  if (PlatformId == 2 && CurrentShapeRotation != 0) {
    for (const Point& p : points) dc.LineTo(p.x, p.y);
    return;
  }
  dc.Polygon(points);
}

// Puts y = k * x into the ellipse equation and solves for x. With a = 100 and b = 50, the vector
// (3, 2) gives x = 60 and y = 40. Vectors on an axis are handled first: x = 0 would divide by
// zero, and both cases yield exact vertices. The zero vector becomes (0, b).
void EllipseRadialPoint(Point& v, int a, int b) {
  if (v.x == 0) {
    v = Point{0, v.y < 0 ? -b : b};
    return;
  }
  if (v.y == 0) {
    v = Point{v.x < 0 ? -a : a, 0};
    return;
  }
  const double k = static_cast<double>(v.y) / v.x;
  const double bb = static_cast<double>(b) * b;
  const double aa = static_cast<double>(a) * a;
  double x0 = std::sqrt(1.0 / (k * k / bb + 1.0 / aa));
  double y0 = k * x0;
  // The root is positive, so a vector on the left needs both signs turned; k already carries their
  // relation.
  if (v.x < 0) {
    x0 = -x0;
    y0 = -y0;
  }
  v = Point{Rhu(x0), Rhu(y0)};
}

// Quadrants run counter-clockwise from the upper right in the y-up frame. The right and top
// vertices count as 1, the left one as 2 and the bottom one as 3, and DrawEllipseArcShape depends
// on this.
int PointQuadrant(Point v) {
  if (v.x >= 0 && v.y >= 0) return 1;
  if (v.x < 0 && v.y >= 0) return 2;
  if (v.x <= 0 && v.y < 0) return 3;
  return 4;
}

// The tangent at the point meets the line y = b at x = g, and both controls lie 14/25 of the way
// from their arc end to that meeting point. With a = 100, b = 50 and the point (60, 40), g is
// 33.3, c1 (45, 46) and c2 (19, 50). Results are in quadrant 1, and the caller restores the signs.
void ArcControlsToVerticalVertex(Point p, int a, int b, Point& c1, Point& c2) {
  // Held to the half axes, as a point slightly outside the ellipse would make 1 - f / b negative.
  const double e = std::min(a, std::abs(p.x));
  const double f = std::min(b, std::abs(p.y));
  const double g = static_cast<double>(a) * a * (1 - f / b) / e;
  const double h = std::abs(g - e);
  const double m = std::abs(b - f);
  const double s = 14.0 / 25.0 * std::sqrt(h * h + m * m);
  const double alpha = std::atan2(m, h);
  c1 = Point{static_cast<int>(e) - Rhu(s * std::cos(alpha)), static_cast<int>(f) + Rhu(s * std::sin(alpha))};
  c2 = Point{Rhu(14.0 / 25.0 * g), b};
}

// The same construction with the axes exchanged: g is the height at which the tangent meets x = a.
// For (60, 40) on the same ellipse g is 25, c1 (82, 32) and c2 (100, 14).
void ArcControlsToHorizontalVertex(Point p, int a, int b, Point& c1, Point& c2) {
  const double e = std::min(a, std::abs(p.x));
  const double f = std::min(b, std::abs(p.y));
  const double g = static_cast<double>(b) * b * (1 - e / a) / f;
  const double h = std::abs(g - f);
  const double m = std::abs(a - e);
  const double s = 14.0 / 25.0 * std::sqrt(m * m + h * h);
  const double alpha = std::atan2(h, m);
  c1 = Point{static_cast<int>(e) + Rhu(s * std::cos(alpha)), static_cast<int>(f) - Rhu(s * std::sin(alpha))};
  c2 = Point{a, Rhu(14.0 / 25.0 * g)};
}

// The y difference is negated on the way in and out because the projection works with y up. The
// centre itself gives the topmost point.
Point EllipsePointToward(const Rect& rect, Point p) {
  const Point c = Centre(rect);
  Point v{p.x - c.x, c.y - p.y};
  EllipseRadialPoint(v, rect.Width() / 2, rect.Height() / 2);
  return Point{c.x + v.x, c.y - v.y};
}

// Builds the arc counter-clockwise as a list of Bezier points in the local frame: a piece from the
// start to the end of its quadrant, whole quarters, then a piece up to the end point. The list is
// then moved to the page, rotated and, for a clockwise arc, reversed.
void DrawEllipseArcShape(platform::DeviceContext* dc, const Rect& rect, Point rotationCentre, Point start, Point end,
                         int angle, bool counterClockwise, int kind, Point* startOut, Point* endOut, bool polygonMode) {
  const Point c = Centre(rect);
  const int a = rect.Width() / 2;
  const int b = rect.Height() / 2;
  Point P{start.x - c.x, c.y - start.y};
  Point Q{end.x - c.x, c.y - end.y};
  if (kind >= kArcOpen && kind <= kArcChord) EllipseRadialPoint(P, a, b);
  EllipseRadialPoint(Q, a, b);
  // A clockwise arc is the counter-clockwise one from end to start, so one construction serves
  // both.
  if (!counterClockwise) std::swap(P, Q);
  const int kx = MulDiv(a, 14, 25);
  const int ky = MulDiv(b, 14, 25);
  // The whole ellipse counter-clockwise from the top, with the vertices at indices 0, 3, 6, 9 and
  // 12 and two controls between neighbours.
  const Point E[13] = {{0, b},   {-kx, b}, {-a, ky}, {-a, 0}, {-a, -ky}, {-kx, -b}, {0, -b},
                       {kx, -b}, {a, -ky}, {a, 0},   {a, ky}, {kx, b},   {0, b}};
  std::array<Point, 20> L{};
  // Index of the next on-curve point to write. It moves in steps of 3, and that slot is filled by
  // the following piece or finally by Q.
  int n = 0;
  // Equal ends, compared after rounding, mean the full ellipse, which starts at the top and not at
  // P.
  if (P == Q) {
    std::copy(std::begin(E), std::end(E), L.begin());
    n = 12;
  } else {
    L[0] = P;
    int qP = PointQuadrant(P);
    const int qQ = PointQuadrant(Q);
    // Quadrants past 4 go on counting, so the loop below can run upward: from quadrant 3 to
    // quadrant 1, last is 5 and the quarters are 3, 4 and 5, taken as 1.
    int last = qQ < qP ? qQ + 4 : qQ;
    // Going counter-clockwise, x falls in the upper half and rises in the lower half.
    const bool after = (qP == 1 || qP == 2) ? Q.x < P.x : P.x < Q.x;
    if (qP == qQ && after && P.x != 0 && P.y != 0 && Q.x != 0 && Q.y != 0) {
      // The arc stays inside one quadrant: one Bezier segment whose
      // controls lie on the tangents toward the tangents' meeting point.
      const double x1 = std::abs(P.x), y1 = std::abs(P.y), x2 = std::abs(Q.x), y2 = std::abs(Q.y);
      const double bb = static_cast<double>(b) * b;
      const double aa = static_cast<double>(a) * a;
      const double r = x2 / x1;
      // (Tx, Ty) solves the two tangent equations together. On a circle of radius 100 from (80,
      // 60) to (60, 80), r is 0.75 and both come to 71.4, giving the controls (75, 66) and (66,
      // 75).
      const double Ty = (r - 1) / (r * y1 / bb - y2 / bb);
      const double Tx = (1 - y1 * Ty / bb) * aa / x1;
      const double dP = 14.0 / 25.0 * std::sqrt((Tx - x1) * (Tx - x1) + (Ty - y1) * (Ty - y1));
      const double aP = std::atan2(std::abs(Ty - y1), std::abs(Tx - x1));
      const int ux = Rhu(dP * std::cos(aP)), uy = Rhu(dP * std::sin(aP));
      const double dQ = 14.0 / 25.0 * std::sqrt((Tx - x2) * (Tx - x2) + (Ty - y2) * (Ty - y2));
      const double aQ = std::atan2(std::abs(Ty - y2), std::abs(Tx - x2));
      const int wx = Rhu(dQ * std::cos(aQ)), wy = Rhu(dQ * std::sin(aQ));
      // The distances are absolute, so the quadrant gives the signs: the first control goes
      // forward from P, the second backward from Q.
      switch (qP) {
        case 1:
          L[1] = Point{P.x - ux, P.y + uy};
          L[2] = Point{Q.x + wx, Q.y - wy};
          break;
        case 2:
          L[1] = Point{P.x - ux, P.y - uy};
          L[2] = Point{Q.x + wx, Q.y + wy};
          break;
        case 3:
          L[1] = Point{P.x + ux, P.y - uy};
          L[2] = Point{Q.x - wx, Q.y + wy};
          break;
        default:
          L[1] = Point{P.x + ux, P.y + uy};
          L[2] = Point{Q.x - wx, Q.y - wy};
          break;
      }
      n = 3;
    } else {
      // Both ends in one quadrant with the end before the start: the arc
      // goes once about the ellipse. (An end after the start that merely
      // lies on an axis stays within the quadrant.)
      if (qP == qQ && !after) last = qQ + 4;
      // The piece from the start to the end of its quadrant.
      if (qP == 2 || qP == 4) {
        // In quadrant 2, y = 0 means P is already the left vertex, so the quadrant holds no piece.
        if (P.y != 0) {
          Point c1, c2;
          ArcControlsToHorizontalVertex(P, a, b, c1, c2);
          if (qP == 2) {
            c1.x = -c1.x;
            c2.x = -c2.x;
          } else {
            c1.y = -c1.y;
            c2.y = -c2.y;
          }
          L[1] = c1;
          L[2] = c2;
          n = 3;
        }
        ++qP;
      } else if (P.y != 0) {
        // The top and bottom vertices end their quadrant and need no piece. The right vertex skips
        // this whole branch, keeping qP at 1 so that the loop draws quadrant 1 as a full quarter.
        if (P.x != 0) {
          Point c1, c2;
          ArcControlsToVerticalVertex(P, a, b, c1, c2);
          if (qP == 3) {
            c1 = Point{-c1.x, -c1.y};
            c2 = Point{-c2.x, -c2.y};
          }
          L[1] = c1;
          L[2] = c2;
          n = 3;
        }
        ++qP;
      }
      // True unless Q is the vertex where its quadrant ends. In that case the loop draws the last
      // quarter whole: from (a, 0) to (0, b) it copies E[9] to E[11], and Q closes it.
      const bool endPiece = ((qQ == 1 || qQ == 3) && Q.x != 0) || ((qQ == 2 || qQ == 4) && Q.y != 0);
      if (endPiece) --last;
      // Index in E of the vertex where each quadrant starts; entry 0 is a filler, as quadrants
      // count from 1.
      static constexpr int kFirst[5] = {0, 9, 0, 3, 6};
      for (int i = qP; i <= last && n + 3 < static_cast<int>(L.size()); ++i) {
        const int q = ((i - 1) % 4) + 1;
        const int s = kFirst[q];
        L[static_cast<std::size_t>(n)] = E[s];
        L[static_cast<std::size_t>(n) + 1] = E[s + 1];
        L[static_cast<std::size_t>(n) + 2] = E[s + 2];
        n += 3;
      }
      // A Q on the right vertex needs no piece, since the quarter before it already ends there.
      if (endPiece && Q.x != 0 && Q.y != 0 && n + 3 < static_cast<int>(L.size())) {
        Point c1, c2;
        Point vertex;
        if (qQ == 1 || qQ == 3) {
          ArcControlsToHorizontalVertex(Q, a, b, c1, c2);
          vertex = Point{a, 0};
          if (qQ == 3) {
            vertex = Point{-vertex.x, -vertex.y};
            c1 = Point{-c1.x, -c1.y};
            c2 = Point{-c2.x, -c2.y};
          }
        } else {
          ArcControlsToVerticalVertex(Q, a, b, c1, c2);
          vertex = Point{0, b};
          if (qQ == 2) {
            c1.x = -c1.x;
            c2.x = -c2.x;
          } else {
            vertex.y = -vertex.y;
            c1.y = -c1.y;
            c2.y = -c2.y;
          }
        }
        // The controls were worked out from Q back to the vertex, so they are stored in reverse to
        // run toward Q.
        L[static_cast<std::size_t>(n)] = vertex;
        L[static_cast<std::size_t>(n) + 1] = c2;
        L[static_cast<std::size_t>(n) + 2] = c1;
        n += 3;
      }
    }
    L[static_cast<std::size_t>(n)] = Q;
  }
  const std::size_t count = static_cast<std::size_t>(n) + 1;
  for (std::size_t i = 0; i < count; ++i) {
    // Y is turned back to the page's direction before rotating, because RotatePoint expects page
    // coordinates.
    L[i] = Point{c.x + L[i].x, c.y - L[i].y};
    RotatePoint(rotationCentre, L[i], angle);
  }
  // A reversed Bezier list draws the same curve backward, and L[0] becomes the caller's start
  // again.
  if (!counterClockwise) std::reverse(L.begin(), L.begin() + static_cast<std::ptrdiff_t>(count));
  if (dc) {
    if (kind == kArcPie) {
      dc->MoveTo(c.x, c.y);
      dc->LineTo(L[0].x, L[0].y);
    } else if (kind == kArcOpen || kind == kArcChord) {
      dc->MoveTo(L[0].x, L[0].y);
    }
    // L[0] is left out because the curve starts from the current position; kind 0 makes no move,
    // so the caller must already stand there.
    OutputPathPoints(*dc, std::span<const Point>(L.data() + 1, count - 1), polygonMode);
    if (kind == kArcPie) dc->LineTo(c.x, c.y);
    if (kind == kArcChord) dc->LineTo(L[0].x, L[0].y);
  }
  // Set without a context too, so a caller can ask for the end points alone.
  if (startOut) *startOut = L[0];
  if (endOut) *endOut = L[count - 1];
}

}  // namespace pageview
