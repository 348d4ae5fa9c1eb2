// Rotated geometry and curve approximations of the page objects.
//
// Page units are 0.1 mm with y growing downward. Angles are tenths of a
// degree from the +x axis toward +y, so a positive angle turns clockwise as
// seen on the page; pi is taken as 3.1415926535898. Every coordinate computed
// in floating point is made an integer with RoundHalfUp (truncated toward
// zero, plus 1 when the remainder is 0.5 or more).
//
// The drawing functions emit current-position calls (MoveTo, LineTo,
// PolyBezierTo, Polygon) into a device context, so that the caller can wrap
// them in a path bracket and fill, stroke or turn the path into a region;
// nothing here selects pens or brushes.
//
// Elliptic arcs are worked out in a local frame whose origin is the centre of
// the bounding rectangle and whose y axis points up; a and b are the half
// width and half height.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/device_context.h"

namespace pageview {

using platform::Point;
using platform::Rect;

inline constexpr double kPi = 3.1415926535898;
inline constexpr double kTwoPi = 6.2831853071796;

// The platform family the program runs as: 2 is the NT family, whose
// drawing of rotated shapes in polygon mode joins the curve points by lines.
inline int PlatformId = 2;
// The rotation of the shape being drawn, set by the shape renderer for the
// time of one drawing; 0 otherwise.
inline int CurrentShapeRotation = 0;

// Rotates the point about the centre by the angle. Angle 0 changes nothing;
// an angle above a full turn is reduced once.
void RotatePoint(Point centre, Point& point, int angle);
// The point at the distance from the centre in the direction of the angle.
Point PointOnCircle(Point centre, int angle, int distance);
// The point on the ray from first through second at the segment's length
// plus the extra length from first.
Point ExtendSegmentPoint(Point first, Point second, int extra);
// For the segment from first to end: the two points at perpendicular
// distance offset from end on either side, the point offset beyond end and
// the point offset before it. An offset of 0 or less gives end for all.
void ArrowHeadPoints(Point first, Point end, int offset, Point* side1, Point* side2, Point* beyond, Point* before);
// Moves the rectangle so that its centre turns about the centre; the size
// stays. Angles 0 and 3600 change nothing.
void RotateRectPosition(Rect& rect, Point centre, int angle);
// The four corners (top-left, top-right, bottom-right, bottom-left) rotated
// about the centre, by default the rectangle's own.
void RotateRectCorners(const Rect& rect, Point& topLeft, Point& topRight, Point& bottomRight, Point& bottomLeft,
                       int angle, std::optional<Point> centre = std::nullopt);
// The bounding rectangle of the points; right and bottom never below 0; no
// points give (2147483647, 2147483647, 0, 0).
Rect PointsBoundingRect(std::span<const Point> points);
// The device rows a region drawn on the context needs (first, end): those
// the context can still draw on, a unit of its own more on each side for
// the rounding of its logical clip box, and `spare` rows more (what a
// shadow moves the region by). A region costs its rows: one made for a
// figure far larger than the surface costs what shows of it.
std::pair<int, int> VisibleDeviceRows(const platform::DeviceContext& dc, std::int64_t spare = 0);
// Narrows the context's clip to a polygon of device points, cut first to
// the part of the surface the context can still draw on (with a unit to
// spare): a clip polygon costs what it spans, and one far larger than the
// surface (the band around a huge object) would cost every paint far more
// than what shows. A polygon beyond the visible area leaves nothing to
// draw on.
void IntersectClipPolygonVisible(platform::DeviceContext& dc, std::span<const Point> devicePoints);

// A closed polygon; with a centre the caller's points are first rotated in
// place about it.
void DrawRotatedPolygon(platform::DeviceContext& dc, std::span<Point> points, std::optional<Point> centre, int angle);
void DrawRotatedRectangle(platform::DeviceContext& dc, const Rect& rect, int angle, Point centre);
// Corner sizes larger than half the shorter side are cut to that half; 0
// draws the plain rectangle.
void DrawRotatedRoundRect(platform::DeviceContext& dc, const Rect& rect, int radius, int angle, Point centre,
                          bool polygonMode);
void DrawRotatedChamferedRect(platform::DeviceContext& dc, const Rect& rect, int cut, int angle, Point centre);
void DrawRotatedNotchedRect(platform::DeviceContext& dc, const Rect& rect, int notch, int angle, Point centre);

// The 12 Bezier points of the inscribed ellipse; from point 11 (top middle)
// they run top, left, bottom, right, top.
std::array<Point, 12> EllipseBezierPoints(const Rect& rect);
void DrawRotatedEllipse(platform::DeviceContext& dc, const Rect& rect, int angle, Point centre, bool polygonMode);
// Bezier points (a multiple of 3) from the current position, or in polygon
// mode a polygon (lines on the NT family while a rotated shape is drawn).
void OutputPathPoints(platform::DeviceContext& dc, std::span<const Point> points, bool polygonMode);

// Projects a vector of the y-up frame onto the ellipse along its ray.
void EllipseRadialPoint(Point& v, int a, int b);
// 1 to 4 (see the header comment of the arc functions).
int PointQuadrant(Point v);
// Control points of the arc from the point (taken into quadrant 1) to (0, b)
// and to (a, 0). The point must not lie on an axis.
void ArcControlsToVerticalVertex(Point p, int a, int b, Point& c1, Point& c2);
void ArcControlsToHorizontalVertex(Point p, int a, int b, Point& c1, Point& c2);
// The point of the inscribed ellipse in the direction of the page point.
Point EllipsePointToward(const Rect& rect, Point p);

// Kinds of DrawEllipseArcShape.
enum ArcShapeKind { kArcContinue = 0, kArcOpen = 1, kArcPie = 2, kArcChord = 3 };
// An elliptic arc, pie or chord of the inscribed ellipse from the ray through
// start to the ray through end (kind 0 starts at the start point itself),
// rotated about the rotation centre; drawn when a context is given. The first
// and last points of the figure go to the outputs.
void DrawEllipseArcShape(platform::DeviceContext* dc, const Rect& rect, Point rotationCentre, Point start, Point end,
                         int angle, bool counterClockwise, int kind, Point* startOut = nullptr, Point* endOut = nullptr,
                         bool polygonMode = false);

}  // namespace pageview
