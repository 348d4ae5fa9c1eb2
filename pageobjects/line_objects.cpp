/*
 * Implements three drawn objects that work through object messages: a straight line with optional
 * heads, a polyline or polygon, and a simple outlined figure. The line keeps its end points as
 * fractions of its frame in 0..8191, the polyline keeps vertices as offsets from its frame's
 * corner, and both are scaled, flipped and rotated only when placed. Creation takes a begin
 * message that sets the anchor, then track messages that rebuild the geometry and hand back a
 * preview outline. Dragging an end of a line relies on the points recorded at the drag's begin in
 * a file-wide record, so one line can be dragged at a time.
 */
#include "pageobjects/line_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "pageobjects/geometry.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/object_messages.h"
#include "platform/metafile.h"
#include "platform/region.h"
#include "textcore/units.h"

namespace pageview {

using platform::DeviceContext;
using platform::MulDiv;
using platform::Point;
using platform::Rect;
using platform::Region;

namespace {

// Distance, inclusive, within which an axis counts as level: an offset of 10 becomes 0 and 11
// stays, which makes exactly horizontal and vertical lines easy to draw.
constexpr int kSnap = 10;

// Appends the low 16 bits, low byte first: 0x1234 becomes 0x34, 0x12. Word reads them back
// unsigned, so a value must lie in 0..65535 to return unchanged.
void PutWord(std::vector<std::uint8_t>& bytes, int value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

int Word(const std::uint8_t* bytes, int index) { return bytes[2 * index] | (bytes[2 * index + 1] << 8); }

// The end points of a line drag, in page units, rotation applied.
struct LineDragRecord {
  Point start;
  Point end;
};
// Set when a drag begins and left alone by its steps. Each step adds its offset to these points,
// so the offsets count from the drag's start and not from the step before.
LineDragRecord LineDrag;

// A page point from a device point of an object whose device area is
// deviceRect.
Point DeviceToPage(const CBaseCom& object, const Rect& deviceRect, Point devicePoint) {
  // Scales the distance from the device corner up to the frame: with a frame at 100, 200 wide,
  // shown at device 10, 50 wide, device x 20 gives 100 + 10 * 200 / 50 = 140. An empty device area
  // has no scale and gives the frame's corner.
  const Rect& r = object.m_rect;
  if (deviceRect.Width() == 0 || deviceRect.Height() == 0) return Point{r.left, r.top};
  return Point{r.left + MulDiv(devicePoint.x - deviceRect.left, r.Width(), deviceRect.Width()),
               r.top + MulDiv(devicePoint.y - deviceRect.top, r.Height(), deviceRect.Height())};
}

// The figures drawn into a path bracket as one region of device pixels, its
// rows from rows.first to before rows.second.
std::optional<Region> RecordedRegion(const DeviceContext& dc, const std::vector<platform::MetaRecord>& records,
                                     std::pair<int, int> rows) {
  std::vector<std::vector<Point>> figures;
  std::vector<Point> figure;
  auto flush = [&] {
    // Fewer than three points enclose no area, so such a figure adds nothing to the region.
    if (figure.size() >= 3) figures.push_back(figure);
    figure.clear();
  };
  for (const platform::MetaRecord& r : records) {
    if (r.op == platform::MetaOp::kMoveTo && !r.points.empty()) {
      flush();
      figure.push_back(dc.LPtoDP(r.points[0]));
    } else if (r.op == platform::MetaOp::kLineTo && r.points.size() == 2) {
      // A line record holds both its ends; its start is needed only when no move has opened the
      // figure, since otherwise it is the point already added last.
      if (figure.empty()) figure.push_back(dc.LPtoDP(r.points[0]));
      figure.push_back(dc.LPtoDP(r.points[1]));
    }
  }
  flush();
  if (figures.empty()) return std::nullopt;
  // With the alternate rule, parts enclosed an even number of times, as where an outline crosses
  // itself, stay outside the region.
  Region region = Region::FromPolygons(figures, platform::ALTERNATE, rows.first, rows.second);
  if (region.IsEmpty()) return std::nullopt;
  return region;
}

}  // namespace

// ---------------------------------------------------------------------------
// CRichLine

CRichLine::CRichLine() {
  m_flags &= ~static_cast<std::uint32_t>(kObjectHasFill | kObjectSizable | kObjectHasBorder);
  m_flags |= kObjectRotatable | kObjectFlippable;
}

void CRichLine::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  // The order is the stored layout, one byte per field, end before start; both directions run
  // through the same list, so they cannot drift apart.
  std::uint8_t* fields[] = {&m_endLengthStep, &m_startLengthStep, &m_endWidthStep, &m_startWidthStep,
                            &m_endKind,       &m_startKind,       &m_lineKind};
  for (std::uint8_t* field : fields) {
    if (ar.IsStoring()) ar << *field;
    else ar >> *field;
  }
}

// Makes the frame from the two points and stores them as fractions of it, which keeps the
// direction the normalized frame loses. Example: (300, 100) to (100, 200) gives the frame (100,
// 100)-(300, 200) and the path points (8191, 0) and (0, 8191). The adjust handles are rebuilt from
// the same points and must stay in step with the path.
void CRichLine::SetEndpoints(Point p1, Point p2) {
  Rect r = Rect{p1.x, p1.y, p2.x, p2.y}.Normalized();
  // A level or upright line would have a side of zero, which is the divisor in the scaling below.
  // The frame grows to the right and down, so both points of a level line lie on its top edge.
  if (r.Width() < kMinimumSide) r.right = r.left + kMinimumSide;
  if (r.Height() < kMinimumSide) r.bottom = r.top + kMinimumSide;
  m_rect = r;
  const auto unit = [&r](Point p) {
    return Point{MulDiv(p.x - r.left, 8191, r.Width()), MulDiv(p.y - r.top, 8191, r.Height())};
  };
  const Point a = unit(p1);
  const Point b = unit(p2);
  std::vector<std::uint8_t> path;
  // Five words make the ten bytes GetEndpoints asks for; it skips the first and reads the points
  // from the other four.
  for (int v : {1, a.x, a.y, b.x, b.y}) PutWord(path, v);
  SetProperty(kPropertyShapePath, path.data(), static_cast<int>(path.size()));
  std::vector<std::uint8_t> handles;
  const auto handle = [&handles](Point p, int kind) {
    // The kind sits above the low 13 bits, which hold the coordinate; 8191 is the largest value
    // that fits there, the same as the frame's full side.
    PutWord(handles, (kind << 13) | (p.x & 0x1FFF));
    PutWord(handles, p.y & 0x1FFF);
  };
  handle(a, kAdjustLocalSize);
  handle(b, kAdjustLocalSize);
  // The order of the handles fixes the hit codes: 0 and 1 are the start and the end, the buttons
  // follow as 2 and 3. A line of kind 1 has its single button at the end, kind 2 at the start, and
  // kind 3 has both, start first.
  if (m_lineKind == 1) handle(b, kAdjustButton);
  if (m_lineKind == 2 || m_lineKind == 3) handle(a, kAdjustButton);
  if (m_lineKind == 3) handle(b, kAdjustButton);
  SetProperty(kPropertyAdjustValues, handles.data(), static_cast<int>(handles.size()));
}

// Gives the points in frame units, 0..8191, without flips or rotation; PlaceEndpoints turns them
// into positions. A missing or too short path gives no points, and the callers then draw or
// measure no line.
std::optional<std::pair<Point, Point>> CRichLine::GetEndpoints() const {
  int length = 0;
  const std::uint8_t* path = GetPropertyBlob(kPropertyShapePath, length);
  if (!path || length < 10) return std::nullopt;
  return std::make_pair(Point{Word(path, 1), Word(path, 2)}, Point{Word(path, 3), Word(path, 4)});
}

// Flips in frame units first, then scales to the frame's size and adds the origin, and rotates
// last. The size is always that of m_rect; the origin is the caller's choice, the page position
// for hits and bounds or (0, 0) for an outline.
void CRichLine::PlaceEndpoints(Point& p1, Point& p2, Point origin) const {
  const int w = m_rect.Width(), h = m_rect.Height();
  const auto place = [&](Point p) {
    return Point{origin.x + MulDiv(FlipX(p.x), w, 8191), origin.y + MulDiv(FlipY(p.y), h, 8191)};
  };
  p1 = place(p1);
  p2 = place(p2);
  if (m_rotation != 0) {
    // The turn is about the middle of the segment, not of the frame. They differ when a level
    // line's frame was widened to the minimum side: the segment then runs along the top edge.
    const Point mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    RotatePoint(mid, p1, m_rotation);
    RotatePoint(mid, p2, m_rotation);
  }
}

int CRichLine::HitTest(DeviceContext* dc, const Rect& deviceRect, const Rect& bounds, Point devicePoint, int& kind,
                       int& axis) {
  const int code = CRectCom::HitTest(dc, deviceRect, bounds, devicePoint, kind, axis);
  // The knob and the codes from kHandleNone up stand as the base found them; its other answers are
  // decided again by the distance to the segment.
  if (code == kHandleKnob || code >= kHandleNone) return code;
  // A line has no resize handles: near where the frame's handles would be
  // (its middle, its corners) the segment decides like anywhere else.
  int length = 0;
  const auto ends = GetEndpoints();
  if (!GetPropertyBlob(kPropertyAdjustValues, length) || !ends) return kHandleNone;
  Point a = ends->first, b = ends->second;
  PlaceEndpoints(a, b, Point{m_rect.left, m_rect.top});
  // The reach of a handle in page units. Without a device context it comes from the widths: a
  // frame of 400 shown on 100 pixels makes each pixel of kHandleSize count as 4 units. With no
  // width either it stays 0.
  int tolerance = 0;
  if (dc) {
    const platform::Size t = dc->DPtoLP(platform::Size{kHandleSize, kHandleSize});
    tolerance = std::max(t.cx, t.cy);
  } else if (deviceRect.Width() != 0) {
    tolerance = MulDiv(kHandleSize, m_rect.Width(), deviceRect.Width());
  }
  return HitLineSegment(a, b, DeviceToPage(*this, deviceRect, devicePoint), tolerance) ? kHandleBody : kHandleNone;
}

// Records the line relative to the frame's corner, with flips and rotation applied; without end
// points the recording is empty.
platform::MetafileHandle CRichLine::MakeOutline() {
  platform::RecordingDeviceContext recorder;
  if (auto ends = GetEndpoints()) {
    Point a = ends->first, b = ends->second;
    PlaceEndpoints(a, b, Point{0, 0});
    recorder.MoveTo(a.x, a.y);
    recorder.LineTo(b.x, b.y);
  }
  return recorder.Snapshot();
}

int CRichLine::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgCreateTrack: {
      const auto* track = static_cast<const ObjectCreateTrack*>(param);
      if (!track) return ObjResultIgnored;
      if (track->m_message != kWmMouseMove && track->m_message != kWmTimer && track->m_message != kWmLButtonUp)
        return ObjResultIgnored;
      Point offset = track->m_offset;
      if (std::abs(offset.x) <= kSnap) offset.x = 0;
      if (std::abs(offset.y) <= kSnap) offset.y = 0;
      // While both offsets are snapped to zero the line would have no length, so the last geometry
      // stays and no outline is handed back. Releasing the button still ends the creation.
      if (offset.x != 0 || offset.y != 0) {
        SetEndpoints(CreateAnchor, Point{CreateAnchor.x + offset.x, CreateAnchor.y + offset.y});
        if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      }
      return track->m_message == kWmLButtonUp ? ObjResultDone : ObjResultCreateContinue;
    }
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_dc) return ObjResultDone;
      // Drawn first so that the line covers its own shadow.
      DrawShadow(*params);
      if (auto ends = GetEndpoints()) {
        Point a = ends->first, b = ends->second;
        // Only the corner of the drawing rectangle counts here; the line's extent comes from
        // m_rect inside PlaceEndpoints.
        PlaceEndpoints(a, b, Point{params->m_rect.left, params->m_rect.top});
        DrawArrowLine(*params->m_dc, a, b, m_lineType, GetLineWidthTenthMm(),
                      ArrowEnd{m_endKind, m_endLengthStep, m_endWidthStep},
                      ArrowEnd{m_startKind, m_startLengthStep, m_startWidthStep}, m_lineColor);
      }
      return ObjResultDone;
    }
    case kObjMsgHitTest: {
      auto* hit = static_cast<ObjectHitParams*>(param);
      if (!hit) return ObjResultNoHit;
      hit->m_code = HitTest(hit->m_dc, hit->m_rect, hit->m_bounds, hit->m_point, hit->m_kind, hit->m_axis);
      if (hit->m_code == kHandleBody) return ObjResultHitMove;
      if (hit->m_code == 0 || hit->m_code == 1) return ObjResultHitHandle;
      if (hit->m_code == 2 || hit->m_code == 3) {
        // A head-settings button: the end point's head for the last button
        // and for the one button of a forward arrow, else the start's.
        const bool endHead = hit->m_code == 3 || m_lineKind == 1;
        int kind = endHead ? m_endKind : m_startKind;
        int lengthStep = endHead ? m_endLengthStep : m_startLengthStep;
        int widthStep = endHead ? m_endWidthStep : m_startWidthStep;
        // The editor hook works on int copies and may be unset. When it declines, the copies are
        // dropped; when it accepts, the values are clamped before they are narrowed to bytes, so a
        // kind of 20 is stored as 11 and a step of 0 as 1.
        if (EditLineEnd && EditLineEnd(hit->m_point, kind, lengthStep, widthStep)) {
          (endHead ? m_endKind : m_startKind) = static_cast<std::uint8_t>(std::clamp(kind, 0, 11));
          (endHead ? m_endLengthStep : m_startLengthStep) = static_cast<std::uint8_t>(std::clamp(lengthStep, 1, 3));
          (endHead ? m_endWidthStep : m_startWidthStep) = static_cast<std::uint8_t>(std::clamp(widthStep, 1, 3));
        }
        return ObjResultDone;
      }
      return ObjResultNoHit;
    }
    case kObjMsgHandleCursor: {
      auto* cursor = static_cast<ObjectCursorParams*>(param);
      if (!cursor || cursor->m_mode != 2) return CRectCom::OnObjectMessage(code, param, extra);
      int kind = 0, axis = 0;
      const int hitCode = HitTest(cursor->m_dc, cursor->m_rect, cursor->m_bounds, cursor->m_point, kind, axis);
      if (hitCode == kHandleNone) return ObjResultNoHit;
      // Body and knob have negative codes and keep the base's cursor; the texts below are for the
      // adjust handles.
      if (hitCode < 0) return CRectCom::OnObjectMessage(code, param, extra);
      // GBK: 按下此按钮可改变端点的类型与尺寸. / 拖动此调节器可改变线条方向与长度
      cursor->m_text = kind == kAdjustButton
                           ? "\xB0\xB4\xCF\xC2\xB4\xCB\xB0\xB4\xC5\xA5\xBF\xC9\xB8\xC4\xB1\xE4"
                             "\xB6\xCB\xB5\xE3\xB5\xC4\xC0\xE0\xD0\xCD\xD3\xEB\xB3\xDF\xB4\xE7."
                           : "\xCD\xCF\xB6\xAF\xB4\xCB\xB5\xF7\xBD\xDA\xC6\xF7\xBF\xC9\xB8\xC4\xB1\xE4"
                             "\xCF\xDF\xCC\xF5\xB7\xBD\xCF\xF2\xD3\xEB\xB3\xA4\xB6\xC8";
      return ObjResultDone;
    }
    case kObjMsgGetBounds: {
      // The base's bounds come first and are then only widened, because heads and pen width can
      // reach outside the frame.
      const int result = CRectCom::OnObjectMessage(code, param, extra);
      auto* bounds = static_cast<ObjectBoundsParams*>(param);
      const auto ends = GetEndpoints();
      if (!bounds || !ends) return result;
      Point a = ends->first, b = ends->second;
      PlaceEndpoints(a, b, Point{m_rect.left, m_rect.top});
      // m_lineWidth is in tenths of a point: 30 is 3 points, about 10.6 tenths of a millimetre,
      // which rounds to 11.
      const double tenthMm = textcore::ConvertUnits(m_lineWidth / 10.0, textcore::kUnitPoint, textcore::kUnitTenthMm);
      Rect line = ArrowLineBounds(a, b, m_lineType, textcore::RoundHalfUp(tenthMm),
                                  ArrowEnd{m_endKind, m_endLengthStep, m_endWidthStep},
                                  ArrowEnd{m_startKind, m_startLengthStep, m_startWidthStep});
      if (m_shadowDir != 0) {
        const Point o = GetShadowOffset();
        // Grows both sides by the size of the offset, whatever its sign: an offset of (5, -3) adds
        // 5 left and right and 3 above and below.
        line = Rect{line.left - std::abs(o.x), line.top - std::abs(o.y), line.right + std::abs(o.x),
                    line.bottom + std::abs(o.y)};
      }
      const Rect& r = bounds->m_rect;
      bounds->m_rect = Rect{std::min(r.left, line.left), std::min(r.top, line.top), std::max(r.right, line.right),
                            std::max(r.bottom, line.bottom)};
      return result;
    }
    case kObjMsgDrawHandles: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (params && params->m_window && params->m_dc) DrawAdjustHandles(*params);
      return ObjResultDone;
    }
    case kObjMsgDragBegin: {
      // The base still gets the message, since drags that are not on an end handle are passed to
      // it step by step.
      CRectCom::OnObjectMessage(code, param, extra);
      if (const auto ends = GetEndpoints()) {
        Point a = ends->first, b = ends->second;
        PlaceEndpoints(a, b, Point{m_rect.left, m_rect.top});
        LineDrag = LineDragRecord{a, b};
      }
      return ObjResultDone;
    }
    case kObjMsgDragStep: {
      auto* drag = static_cast<ObjectDragParams*>(param);
      if (!drag || !drag->m_hit || drag->m_hit->m_code < 0) return CRectCom::OnObjectMessage(code, param, extra);
      Point start = LineDrag.start, end = LineDrag.end;
      // Code 1 moves the end and the other codes from 0 up move the start; the opposite point
      // stays fixed and serves as the snapping reference.
      Point& moved = drag->m_hit->m_code == 1 ? end : start;
      const Point& other = drag->m_hit->m_code == 1 ? start : end;
      moved.x += drag->m_offset.x;
      moved.y += drag->m_offset.y;
      // Snaps to the fixed point's axis: with that point at x 100, a moved x of 105 becomes 100
      // and the line stands upright.
      if (std::abs(moved.x - other.x) <= kSnap) moved.x = other.x;
      if (std::abs(moved.y - other.y) <= kSnap) moved.y = other.y;
      // Two equal points give no direction, so this step leaves the line as the step before made
      // it.
      if (start == end) return ObjResultDone;
      // The recorded points already contain flips and rotation. Left set, these would be applied a
      // second time when the new points are placed for the outline or drawn.
      m_flags &= ~static_cast<std::uint32_t>(kObjectFlippedX | kObjectFlippedY);
      m_rotation = 0;
      SetEndpoints(start, end);
      if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      return ObjResultDone;
    }
    default: return CRectCom::OnObjectMessage(code, param, extra);
  }
}

// ---------------------------------------------------------------------------
// CLineGraph

CLineGraph::CLineGraph() {
  m_flags &= ~static_cast<std::uint32_t>(kObjectHasBorder);
  m_flags |= kObjectRotatable | kObjectFlippable;
}

// The vertices are not among these fields; they are kept in the polyline property.
void CLineGraph::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  if (ar.IsStoring()) ar << m_closed << m_referenceWidth << m_referenceHeight;
  else ar >> m_closed >> m_referenceWidth >> m_referenceHeight;
}

// Reads eight bytes per vertex, x then y, each a signed 32-bit value with the low byte first. A
// rest of fewer than eight bytes is ignored, so 20 bytes give two vertices; no property gives
// none.
std::vector<Point> CLineGraph::GetVertices() const {
  int length = 0;
  const std::uint8_t* bytes = GetPropertyBlob(kPropertyPolylinePoints, length);
  std::vector<Point> vertices;
  if (!bytes) return vertices;
  const auto value = [bytes](int at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
        (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
  };
  for (int at = 0; at + 8 <= length; at += 8) vertices.push_back(Point{value(at), value(at + 4)});
  return vertices;
}

void CLineGraph::SetVertices(const std::vector<Point>& vertices) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(vertices.size() * 8);
  for (const Point& p : vertices) {
    for (std::int32_t v : {p.x, p.y}) {
      // Unsigned, so that shifting a negative coordinate keeps its bit pattern: -2 is stored as FE
      // FF FF FF and GetVertices reads -2 again.
      const auto u = static_cast<std::uint32_t>(v);
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(u >> shift));
    }
  }
  SetProperty(kPropertyPolylinePoints, bytes.data(), static_cast<int>(bytes.size()));
}

// Places each vertex by scaling, flipping within the frame, moving to the rectangle and turning
// about its centre, then joins them. Example: reference width 100, frame width 250, vertex x 40
// gives 100, and 150 when flipped in x. Drawing, outline and region all pass through here, so they
// agree.
void CLineGraph::DrawVertices(DeviceContext& dc, const Rect& rect) const {
  const std::vector<Point> vertices = GetVertices();
  if (vertices.size() < 2) return;
  const int w = m_rect.Width(), h = m_rect.Height();
  const Point centre{rect.left + rect.Width() / 2, rect.top + rect.Height() / 2};
  const auto place = [&](Point v) {
    // During creation the reference is not set yet and the vertices are already in the frame's
    // units.
    if (m_referenceWidth != kUnscaled) {
      v.x = MulDiv(v.x, w, m_referenceWidth);
      v.y = MulDiv(v.y, h, m_referenceHeight);
    }
    if (m_flags & kObjectFlippedX) v.x = w - v.x;
    if (m_flags & kObjectFlippedY) v.y = h - v.y;
    Point p{rect.left + v.x, rect.top + v.y};
    RotatePoint(centre, p, m_rotation);
    return p;
  };
  const Point first = place(vertices.front());
  dc.MoveTo(first.x, first.y);
  for (std::size_t i = 1; i < vertices.size(); ++i) {
    const Point p = place(vertices[i]);
    dc.LineTo(p.x, p.y);
  }
  // Skipped when the last vertex equals the first, since the figure is then closed already and the
  // segment would have no length.
  if (m_closed == 1 && vertices.back() != vertices.front()) dc.LineTo(first.x, first.y);
}

platform::MetafileHandle CLineGraph::MakeOutline() {
  platform::RecordingDeviceContext recorder;
  DrawVertices(recorder, Rect{0, 0, m_rect.Width(), m_rect.Height()});
  return recorder.Snapshot();
}

int CLineGraph::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgCreateBegin: {
      if (param) CreateAnchor = *static_cast<const Point*>(param);
      origin_ = CreateAnchor;
      // The first vertex stays at the anchor; the second is the loose one that follows the mouse.
      SetVertices({Point{0, 0}, Point{0, 0}});
      return ObjResultDone;
    }
    case kObjMsgCreateTrack: {
      const auto* track = static_cast<const ObjectCreateTrack*>(param);
      if (!track) return ObjResultIgnored;
      // A double click is what ends the tracking; releasing the button continues it, so a polyline
      // can be made of many clicks.
      if (track->m_message == kWmLButtonDblClk) return ObjResultDone;
      if (track->m_message != kWmMouseMove && track->m_message != kWmTimer && track->m_message != kWmLButtonDown &&
          track->m_message != kWmLButtonUp)
        return ObjResultIgnored;
      std::vector<Point> points = GetVertices();
      // Taken to page coordinates with the old origin, because the frame's corner may move in this
      // step.
      for (Point& p : points) p = Point{origin_.x + p.x, origin_.y + p.y};
      const Point q{CreateAnchor.x + track->m_offset.x, CreateAnchor.y + track->m_offset.y};
      const bool press = track->m_message == kWmLButtonDown;
      // A message without movement changes nothing, but a press must add a vertex even when the
      // mouse has not moved.
      if (press || points.empty() || q != points.back()) {
        if (points.empty()) points.push_back(q);
        points.back() = q;
        // Fixes the vertex under the mouse by adding a new loose one on the same spot: with A and
        // the loose point, a press at Q gives A, Q, Q and the next move to R gives A, Q, R. Moving
        // with the button held does this at each new position and so draws freehand.
        if (press || (PrimaryMouseButtonDown && PrimaryMouseButtonDown())) points.push_back(q);
        Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
        for (const Point& p : points) {
          box.left = std::min(box.left, p.x);
          box.top = std::min(box.top, p.y);
          box.right = std::max(box.right, p.x);
          box.bottom = std::max(box.bottom, p.y);
        }
        if (box.Width() < kMinimumSide) box.right = box.left + kMinimumSide;
        if (box.Height() < kMinimumSide) box.bottom = box.top + kMinimumSide;
        m_rect = box;
        // The corner and the vertices must change together. With the anchor at (100, 100) and the
        // mouse at (80, 130), the corner becomes (80, 100) and the vertices (20, 0) and (0, 30).
        origin_ = Point{box.left, box.top};
        for (Point& p : points) p = Point{p.x - box.left, p.y - box.top};
        SetVertices(points);
      }
      if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      return ObjResultCreateContinue;
    }
    case kObjMsgCreateEnd: {
      // The start alone supplies two vertices, so more than two means that at least one was fixed
      // by the user; otherwise the caller is told 0.
      const bool created = GetVertices().size() > 2;
      if (created) {
        // From here on a change of the frame scales the vertices; set earlier, it would distort
        // them while the frame still grows.
        m_referenceWidth = m_rect.Width();
        m_referenceHeight = m_rect.Height();
      }
      if (param) *static_cast<int*>(param) = created ? 1 : 0;
      return ObjResultDone;
    }
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_dc) return ObjResultDone;
      DeviceContext& dc = *params->m_dc;
      DrawShadow(*params);
      FillInterior(*params);
      const platform::PenSpec previousPen =
          SelectLineStylePen(dc, m_lineType, GetLineWidthTenthMm(), m_lineColor, false);
      // The interior is already filled, so stroking runs with an empty brush; pen and brush are
      // both put back before returning.
      const platform::BrushSpec previousBrush = dc.SelectBrush(platform::BrushSpec{platform::BS_NULL});
      DrawVertices(dc, params->m_rect);
      RestoreLineStylePen(dc, previousPen, m_lineType, false);
      dc.SelectBrush(previousBrush);
      return ObjResultDone;
    }
    case kObjMsgGetRegion:
    case kObjMsgGetMainRegion: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      auto* region = reinterpret_cast<Region*>(extra);
      if (!params || !params->m_dc || !region) return ObjResultNoHit;
      // The geometry is only recorded here, and RecordedRegion turns it into pixels with the real
      // context. m_closed plays no part beyond the last segment: an open polyline of three or more
      // vertices is treated as a polygon too.
      platform::RecordingDeviceContext recorder;
      recorder.BeginPath();
      DrawVertices(recorder, params->m_rect);
      recorder.EndPath();
      std::optional<Region> made = RecordedRegion(*params->m_dc, recorder.records, RegionRows(*params->m_dc));
      if (!made) return ObjResultNoHit;
      *region = std::move(*made);
      return ObjResultDone;
    }
    default: return CRectCom::OnObjectMessage(code, param, extra);
  }
}

// ---------------------------------------------------------------------------
// CGraphCom

void CGraphCom::Serialize(textcore::Archive& ar) {
  CBaseCom::Serialize(ar);
  if (ar.IsStoring()) ar << m_figureKind;
  else ar >> m_figureKind;
}

// Draws the outline only, with an empty brush that is put back afterwards. Swapped corners are
// allowed, and an unknown figure kind draws nothing.
void CGraphCom::DrawFigure(DeviceContext& dc, int left, int top, int right, int bottom) const {
  const Rect r = Rect{left, top, right, bottom}.Normalized();
  const platform::BrushSpec previous = dc.SelectBrush(platform::BrushSpec{platform::BS_NULL});
  switch (m_figureKind) {
    case kFigureRectangle: dc.Rectangle(r); break;
    // The corners follow the size, a sixteenth of each side: a 320 by 160 frame gets 20 and 10.
    case kFigureRoundRect: dc.RoundRect(r, r.Width() / 16, r.Height() / 16); break;
    case kFigureDiamond: {
      const int midX = r.left + r.Width() / 2;
      const int midY = r.top + r.Height() / 2;
      dc.MoveTo(r.left, midY);
      dc.LineTo(midX, r.top);
      dc.LineTo(r.right, midY);
      dc.LineTo(midX, r.bottom);
      // Returns to the first point, because separate line segments do not close themselves.
      dc.LineTo(r.left, midY);
      break;
    }
    case kFigureEllipse: dc.Ellipse(r); break;
    default: break;
  }
  dc.SelectBrush(previous);
}

platform::MetafileHandle CGraphCom::MakeOutline() {
  platform::RecordingDeviceContext recorder;
  DrawFigure(recorder, 0, 0, m_rect.Width(), m_rect.Height());
  return recorder.Snapshot();
}

int CGraphCom::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  switch (code) {
    case kObjMsgCreateBegin:
      // Without a point the anchor keeps its earlier value.
      if (param) CreateAnchor = *static_cast<const Point*>(param);
      return ObjResultDone;
    case kObjMsgCreateEnd: return ObjResultDone;
    case kObjMsgCreateTrack: {
      const auto* track = static_cast<const ObjectCreateTrack*>(param);
      if (!TrackCreationFrame(track, m_rect)) return ObjResultIgnored;
      // The preview goes through DrawFigure like the final drawing, but with the frame's corner at
      // (0, 0), so the receiver has to place it.
      if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      return track->m_message == kWmLButtonUp ? ObjResultDone : ObjResultCreateContinue;
    }
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (params && params->m_dc)
        DrawFigure(*params->m_dc, params->m_rect.left, params->m_rect.top, params->m_rect.right, params->m_rect.bottom);
      return ObjResultDone;
    }
    case kObjMsgGetOutline:
      if (param) *static_cast<platform::MetafileHandle*>(param) = MakeOutline();
      return ObjResultDone;
    default: return CBaseCom::OnObjectMessage(code, param, extra);
  }
}

}  // namespace pageview
