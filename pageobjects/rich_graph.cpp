/*
 * Interprets shapes stored as word-coded paths, each an opcode followed by its operands, to draw,
 * hit-test, outline and label a rotatable object. The path is the object's own property blob when
 * it has one, otherwise that of the shared shape table entry. A Walker maps and executes one
 * operation at a time; walking onto a drawing context paints, while walking onto a recorder yields
 * the drag outline or the polygons of a region. Adjust handles work by letting a callback rewrite
 * the object's own path and adjust values, so EnsureShapeProperties must have copied both before a
 * drag can start. Text areas are path operations too, joined by id to a separate list of texts.
 */
#include "pageobjects/rich_graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pageobjects/geometry.h"
#include "pageobjects/object_drawing.h"
#include "pageobjects/object_messages.h"
#include "pageobjects/shape_adjust.h"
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

// Pairs bytes low byte first, so 34 12 becomes 0x1234. Null bytes or a length of zero or less give
// an empty list, and an odd last byte is dropped.
std::vector<std::uint16_t> BytesToWords(const std::uint8_t* bytes, int length) {
  std::vector<std::uint16_t> words;
  if (!bytes || length <= 0) return words;
  words.reserve(static_cast<std::size_t>(length) / 2);
  for (int i = 0; i + 1 < length; i += 2) words.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return words;
}

// Inverse of BytesToWords, with the low byte first whatever the byte order of the machine.
std::vector<std::uint8_t> WordsToBytes(std::span<const std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(words.size() * 2);
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

// The figures a path bracket recorded, as closed polygons (curves
// flattened) in the recorder's logical units.
std::vector<std::vector<Point>> RecordedFigures(const std::vector<platform::MetaRecord>& records) {
  std::vector<std::vector<Point>> figures;
  std::vector<Point> figure;
  // Figures of fewer than three points enclose nothing and are dropped. Clearing the buffer lets
  // the next record start a new figure.
  auto flush = [&] {
    if (figure.size() >= 3) figures.push_back(figure);
    figure.clear();
  };
  for (const platform::MetaRecord& r : records) {
    switch (r.op) {
      case platform::MetaOp::kMoveTo:
        flush();
        if (!r.points.empty()) figure.push_back(r.points[0]);
        break;
      // A line record carries its start and its end. The start is needed only when no figure is
      // open, otherwise it is already the last point collected.
      case platform::MetaOp::kLineTo:
        if (r.points.size() < 2) break;
        if (figure.empty()) figure.push_back(r.points[0]);
        figure.push_back(r.points[1]);
        break;
      case platform::MetaOp::kPolyline: figure.insert(figure.end(), r.points.begin(), r.points.end()); break;
      case platform::MetaOp::kPolygon:
        flush();
        figure = r.points;
        flush();
        break;
      // Point 0 is the start and each further group of three is two control points and an end,
      // which becomes the start of the next curve. Seven points therefore make two curves and add
      // 32 flattened points. An incomplete last group is ignored.
      case platform::MetaOp::kPolyBezierTo: {
        if (r.points.empty()) break;
        Point p0 = r.points[0];
        if (figure.empty()) figure.push_back(p0);
        for (std::size_t i = 1; i + 2 < r.points.size(); i += 3) {
          const Point p1 = r.points[i], p2 = r.points[i + 1], p3 = r.points[i + 2];
          constexpr int kSteps = 16;
          for (int k = 1; k <= kSteps; ++k) {
            const double t = static_cast<double>(k) / kSteps, u = 1 - t;
            const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            figure.push_back(Point{textcore::RoundHalfUp(x), textcore::RoundHalfUp(y)});
          }
          p0 = p3;
        }
        break;
      }
      default: break;
    }
  }
  // The last figure has no following move to close it, so it is flushed here.
  flush();
  return figures;
}

// The texts of a ShapeTextList.
std::vector<std::pair<int, std::string>> ParseTextList(const std::uint8_t* bytes, int length) {
  // An entry is an id byte, the text and a zero byte; a zero where an id should stand ends the
  // list. The bytes 01 41 42 00 02 43 00 00 give (1, "AB") and (2, "C"). A text that reaches the
  // end of the blob without its zero is kept as far as it goes.
  std::vector<std::pair<int, std::string>> entries;
  int at = 0;
  while (bytes && at < length && bytes[at] != 0) {
    const int id = bytes[at++];
    const int start = at;
    while (at < length && bytes[at] != 0) ++at;
    entries.emplace_back(
        id, std::string(reinterpret_cast<const char*>(bytes + start), static_cast<std::size_t>(at - start)));
    ++at;
  }
  return entries;
}

}  // namespace

// The path walker: the state of one evaluation of a path on the object.
struct CRichGraph::Walker {
  const CRichGraph& object;
  DeviceContext* dc;  // none: only the current point is followed
  // Where the object's unrotated top left corner falls in the context's logical units.
  Point origin;
  int pass;
  // Taken from m_rect, whatever rectangle is being drawn; FindTextArea replaces them with the size
  // of its own rectangle.
  int w, h;
  int rotation;
  Point centre;
  // Kept without the rotation, because later operations compute from it; Turned is applied only to
  // what is output.
  Point current{0, 0};

  Walker(const CRichGraph& o, DeviceContext* context, Point at, int p)
      : object(o),
        dc(context),
        origin(at),
        pass(p),
        w(o.m_rect.Width()),
        h(o.m_rect.Height()),
        rotation(o.m_rotation),
        centre{at.x + o.m_rect.Width() / 2, at.y + o.m_rect.Height() / 2} {}

  // Path coordinates run from 0 to 8191 across the object in each direction. Flips are applied in
  // path units, before scaling. At a width of 1000, x = 4096 lands 500 right of the origin.
  Point Map(int x, int y) const {
    const int fx = object.FlipX(x), fy = object.FlipY(y);
    return Point{origin.x + MulDiv(fx, w, 8191), origin.y + MulDiv(fy, h, 8191)};
  }
  // The point is taken by value, so the caller's unrotated point survives.
  Point Turned(Point p) const {
    RotatePoint(centre, p, rotation);
    return p;
  }
  // Normalized() puts the corners back in order, since a flip can exchange left with right or top
  // with bottom.
  Rect MappedRect(const std::uint16_t* o) const {
    const Point a = Map(o[0], o[1]);
    const Point b = Map(o[2], o[3]);
    return Rect{a.x, a.y, b.x, b.y}.Normalized();
  }
  // Taking the smaller of the two scales keeps corners equal in both directions and within the
  // short side: c = 8191 in a 1000 by 400 object gives 400.
  int Corner(int c) const { return std::min(MulDiv(c, w, 8191), MulDiv(c, h, 8191)); }
  // 1 turns one way, 0 the other; each flip reverses it.
  bool Turning(int opcode) const {
    bool turning = opcode != kShapeOpArcToReverse;
    // With both flips set the two reversals cancel, since mirroring twice is a half turn and keeps
    // the direction.
    if (object.m_flags & kObjectFlippedX) turning = !turning;
    if (object.m_flags & kObjectFlippedY) turning = !turning;
    return turning;
  }
  // A marker in the first operand selects a stored point instead of a coordinate pair. Registers
  // hold points that are already mapped but not rotated, so they bypass Map. They live outside the
  // walker and outlast it, so a path must store a register before reading it.
  Point RegisterOrMapped(const std::uint16_t* o) const {
    if (o[0] == kShapeRegisterPoint) return ShapePointRegisters[o[1] % kShapePointRegisters];
    return Map(o[0], o[1]);
  }

  // Draws one operation (when there is a context and the pass draws it) and
  // moves the current point.
  void Op(std::uint16_t c, const std::uint16_t* o, bool draw) {
    const bool polygonMode = pass == kShapePassDragOutline;
    // Without a context nothing is drawn, but the switch still runs, so the current point and the
    // registers follow the path.
    draw = draw && dc;
    // Shared state for the drawing helpers during this operation. Each case leaves through the end
    // of the switch, so the reset to 0 below is reached.
    if (draw) CurrentShapeRotation = rotation;
    switch (c) {
      // In the normal draw pass an arrow line puts out nothing; the arrows pass draws it with its
      // heads, bit 0 of operand 4 for the start and bit 1 for the end. The drag and main outline
      // passes treat it as a plain line. Either kind stands alone and resets the current point.
      case kShapeOpLine:
      case kShapeOpArrowLine: {
        const Point a = Turned(Map(o[0], o[1]));
        const Point b = Turned(Map(o[2], o[3]));
        if (draw && c == kShapeOpArrowLine && pass == kShapePassArrows) {
          const ArrowEnd endHead{(o[4] & 2) ? kArrowTriangle : kArrowNone, 1, 1};
          const ArrowEnd startHead{(o[4] & 1) ? kArrowTriangle : kArrowNone, 1, 1};
          DrawArrowLine(*dc, a, b, object.m_lineType, object.GetLineWidthTenthMm(), endHead, startHead,
                        object.m_lineColor);
        } else if (draw && (c == kShapeOpLine || pass == kShapePassDragOutline || pass == kShapePassMainOutline)) {
          dc->MoveTo(a.x, a.y);
          dc->LineTo(b.x, b.y);
        }
        current = Point{0, 0};
        break;
      }
      // Horizontal and vertical lines borrow the missing coordinate from the unrotated current
      // point, so they are level or upright in the object's own frame and turn with it.
      case kShapeOpMoveTo:
      case kShapeOpLineTo:
      case kShapeOpInnerLineTo:
      case kShapeOpHorizontalLineTo:
      case kShapeOpVerticalLineTo: {
        Point p = RegisterOrMapped(o);
        if (c == kShapeOpHorizontalLineTo) p.y = current.y;
        if (c == kShapeOpVerticalLineTo) p.x = current.x;
        if (draw) {
          const Point t = Turned(p);
          // In the drag outline an inner line becomes a move, which leaves that edge out while the
          // following operations still start from the right place.
          if (c == kShapeOpMoveTo || (c == kShapeOpInnerLineTo && pass == kShapePassDragOutline)) dc->MoveTo(t.x, t.y);
          else dc->LineTo(t.x, t.y);
        }
        current = p;
        break;
      }
      // The operands are two control points and the end; the curve starts where the context's
      // position already is. The second opcode differs only in the drag outline, where it jumps to
      // the end without drawing.
      case kShapeOpBezier:
      case kShapeOpBezierMove: {
        const Point p[3] = {Map(o[0], o[1]), Map(o[2], o[3]), Map(o[4], o[5])};
        if (draw) {
          const Point t[3] = {Turned(p[0]), Turned(p[1]), Turned(p[2])};
          if (c == kShapeOpBezierMove && pass == kShapePassDragOutline) dc->MoveTo(t[2].x, t[2].y);
          else OutputPathPoints(*dc, t, polygonMode);
        }
        current = p[2];
        break;
      }
      // Operand 4 is the ellipse's own angle, added to the object's rotation. The rectangle kinds
      // below have no such angle and turn with the object alone.
      case kShapeOpEllipse:
        if (draw) DrawRotatedEllipse(*dc, MappedRect(o), o[4] + rotation, centre, polygonMode);
        current = Point{0, 0};
        break;
      case kShapeOpRoundRect:
        if (draw) DrawRotatedRoundRect(*dc, MappedRect(o), Corner(o[4]), rotation, centre, polygonMode);
        current = Point{0, 0};
        break;
      case kShapeOpChamferedRect:
        if (draw) DrawRotatedChamferedRect(*dc, MappedRect(o), Corner(o[4]), rotation, centre);
        current = Point{0, 0};
        break;
      case kShapeOpNotchedRect:
        if (draw) DrawRotatedNotchedRect(*dc, MappedRect(o), Corner(o[4]), rotation, centre);
        current = Point{0, 0};
        break;
      case kShapeOpRectangle:
        if (draw) DrawRotatedRectangle(*dc, MappedRect(o), rotation, centre);
        current = Point{0, 0};
        break;
      // The area's frame shows only in the drag outline; text and dotted frames come from
      // DrawTextAreas. The current point is left as it was.
      case kShapeOpTextArea:
        if (draw && pass == kShapePassDragOutline) DrawRotatedRectangle(*dc, MappedRect(o), rotation, centre);
        break;
      // The point is computed on the ellipse inscribed in the first two mapped corners, toward the
      // third. The storing opcode puts it in a register and neither draws nor moves the current
      // point.
      case kShapeOpEllipseMoveTo:
      case kShapeOpEllipseLineTo:
      case kShapeOpStoreEllipsePoint: {
        const Point p = EllipsePointToward(MappedRect(o), Map(o[4], o[5]));
        if (c == kShapeOpStoreEllipsePoint) {
          ShapePointRegisters[o[6] % kShapePointRegisters] = p;
          break;
        }
        if (draw) {
          const Point t = Turned(p);
          if (c == kShapeOpEllipseMoveTo) dc->MoveTo(t.x, t.y);
          else dc->LineTo(t.x, t.y);
        }
        current = p;
        break;
      }
      case kShapeOpArcTo:
      case kShapeOpArcToReverse: {
        const Rect r = MappedRect(o);
        const Point target = Map(o[4], o[5]);
        if (draw)
          DrawEllipseArcShape(dc, r, centre, current, target, rotation, Turning(c), kArcContinue, nullptr, nullptr,
                              polygonMode);
        Point end = current;
        // This second call has no context and no rotation: it computes the arc's end in the
        // unrotated frame that current needs. It also runs when nothing is drawn, so that skipped
        // arcs still leave the right starting point for the next operation.
        DrawEllipseArcShape(nullptr, r, centre, current, target, 0, Turning(c), kArcContinue, nullptr, &end);
        current = end;
        break;
      }
      // Operands 4 to 7 give the points that bound the arc, and operand 8 is its own angle, added
      // to the object's rotation.
      case kShapeOpArc:
      case kShapeOpPie:
      case kShapeOpChord: {
        if (draw) {
          const int kind = c == kShapeOpArc ? kArcOpen : (c == kShapeOpPie ? kArcPie : kArcChord);
          DrawEllipseArcShape(dc, MappedRect(o), centre, Map(o[4], o[5]), Map(o[6], o[7]), o[8] + rotation, Turning(c),
                              kind, nullptr, nullptr, polygonMode);
        }
        current = Point{0, 0};
        break;
      }
      case kShapeOpStorePoint: ShapePointRegisters[o[0] % kShapePointRegisters] = current; break;
      default: current = Point{0, 0}; break;
    }
    if (draw) CurrentShapeRotation = 0;
  }
};

// Takes nothing from the shape table, unlike the constructor below; Serialize can supply the shape
// index afterwards.
CRichGraph::CRichGraph() { m_flags |= kObjectRotatable; }

// The table entry decides what the object offers: an open path loses its fill flag, a text area
// adds the text flag, and a curve starts with a transparent fill. An index without an entry keeps
// the plain rotatable and flippable flags.
CRichGraph::CRichGraph(int shapeIndex) : m_shapeIndex(shapeIndex) {
  m_flags |= kObjectRotatable | kObjectFlippable;
  if (const ShapeEntry* entry = Entry()) {
    if (entry->flags & kShapeOpenPath) m_flags &= ~static_cast<std::uint32_t>(kObjectHasFill);
    if (entry->flags & kShapeHasTextArea) m_flags |= kObjectHasText;
    if (entry->flags & kShapeCurve) m_fillKind = kFillTransparent;
  }
}

std::string_view CRichGraph::GetTypeName() const {
  const ShapeEntry* entry = Entry();
  return entry ? std::string_view(entry->name) : std::string_view();
}

// The shape index follows the whole stored form of the rectangle, so the base must run first when
// writing and when reading.
void CRichGraph::Serialize(textcore::Archive& ar) {
  CRectCom::Serialize(ar);
  if (ar.IsStoring()) ar << m_shapeIndex;
  else ar >> m_shapeIndex;
}

// Gives a shape that has adjust defaults its own copy of the path and the values, for the adjust
// callback to change. Shapes without defaults go on using the table. An existing own path ends the
// call at once, so repeated calls do not undo earlier adjustments.
void CRichGraph::EnsureShapeProperties() {
  int length = 0;
  if (GetPropertyBlob(kPropertyShapePath, length)) return;
  const ShapeEntry* entry = Entry();
  if (!entry || entry->adjustDefaultsLength == 0) return;
  const std::vector<std::uint8_t> path = WordsToBytes(entry->Path());
  const std::vector<std::uint8_t> adjust = WordsToBytes(entry->AdjustDefaults());
  SetProperty(kPropertyShapePath, path.data(), static_cast<int>(path.size()));
  SetProperty(kPropertyAdjustValues, adjust.data(), static_cast<int>(adjust.size()));
}

// Returns a copy, so replacing the property during or after a walk does not disturb the caller's
// words. The result is empty when there is neither an own path nor a table entry.
std::vector<std::uint16_t> CRichGraph::PathInUse() const {
  int length = 0;
  if (const std::uint8_t* own = GetPropertyBlob(kPropertyShapePath, length)) return BytesToWords(own, length);
  const ShapeEntry* entry = Entry();
  if (!entry) return {};
  const std::span<const std::uint16_t> path = entry->Path();
  return std::vector<std::uint16_t>(path.begin(), path.end());
}

// Returns 1 when the path has arrow lines, which tells the draw message to walk again with the
// arrows pass. The main outline pass ends with the first closed figure and returns 0 early.
int CRichGraph::WalkPath(DeviceContext& dc, Point origin, int pass) {
  const std::vector<std::uint16_t> path = PathInUse();
  Walker walker(*this, &dc, origin, pass);
  bool arrows = false;
  // 0 means no figure has begun, 1 that a figure is being built from line or curve parts, and -1
  // that the last piece stood alone.
  int figure = 0;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::uint16_t c = path[at];
    if (c == kShapeOpEnd) break;
    const int count = ShapeOperandCount(c);
    // An unknown opcode or operands cut short end a damaged path.
    if (count < 0 || at + 1 + static_cast<std::size_t>(count) > path.size()) break;
    // A move after at least one connected part starts a second figure, which is not part of the
    // main outline. For move, line, line, move the walk stops at the fourth operation; the first
    // move passes because figure is still 0.
    if (pass == kShapePassMainOutline && figure == 1 && (c == kShapeOpMoveTo || c == kShapeOpEllipseMoveTo)) return 0;
    if (c == kShapeOpArrowLine) arrows = true;
    // In the arrows pass the other operations are walked without drawing, since they may set the
    // current point or registers used later.
    walker.Op(c, path.data() + at + 1, pass != kShapePassArrows || c == kShapeOpArrowLine);
    switch (c) {
      case kShapeOpLine:
      case kShapeOpArrowLine:
      case kShapeOpArc: figure = -1; break;
      case kShapeOpLineTo:
      case kShapeOpBezier:
      case kShapeOpBezierMove:
      case kShapeOpInnerLineTo:
      case kShapeOpEllipseLineTo:
      case kShapeOpArcTo:
      case kShapeOpArcToReverse:
      case kShapeOpHorizontalLineTo:
      case kShapeOpVerticalLineTo: figure = 1; break;
      case kShapeOpEllipse:
      case kShapeOpRoundRect:
      case kShapeOpRectangle:
      case kShapeOpChamferedRect:
      case kShapeOpNotchedRect:
      case kShapeOpPie:
      case kShapeOpChord:
        // A closed shape that comes before any other figure is the whole main outline. It has
        // already been put out by Op above.
        if (pass == kShapePassMainOutline && figure == 0) return 0;
        figure = -1;
        break;
      default: break;
    }
    at += static_cast<std::size_t>(count) + 1;
  }
  return arrows ? 1 : 0;
}

// Here first and count number operations, not words: first 2 with count 3 draws operations 2, 3
// and 4. Earlier operations are walked without drawing, so that the current point and the
// registers are right when drawing begins.
void CRichGraph::DrawPathRange(DeviceContext& dc, int first, int count, Point origin, int pass) {
  const std::vector<std::uint16_t> path = PathInUse();
  Walker walker(*this, &dc, origin, pass);
  std::size_t at = 0;
  for (int i = 0; at < path.size() && path[at] != kShapeOpEnd && i < first + count; ++i) {
    const std::uint16_t c = path[at];
    const int operands = ShapeOperandCount(c);
    if (operands < 0 || at + 1 + static_cast<std::size_t>(operands) > path.size()) return;
    // The skipped operations never moved the context's position, so it is set to the current
    // point, rotated like all output.
    if (i == first) {
      const Point start = walker.Turned(walker.current);
      dc.MoveTo(start.x, start.y);
    }
    walker.Op(c, path.data() + at + 1, i >= first);
    at += static_cast<std::size_t>(operands) + 1;
  }
}

// Only the top left corner of rect is used; the size comes from m_rect through the walker. The
// region is in device units of dc and limited to the given rows. No region results for an open
// path, a missing table entry, a path without usable figures or an empty area.
std::optional<Region> CRichGraph::PathRegion(const DeviceContext& dc, const Rect& rect, int pass,
                                             std::pair<int, int> rows) {
  const ShapeEntry* entry = Entry();
  if (!entry || (entry->flags & kShapeOpenPath)) return std::nullopt;
  platform::RecordingDeviceContext recorder;
  recorder.BeginPath();
  WalkPath(recorder, Point{rect.left, rect.top}, pass);
  recorder.EndPath();
  std::vector<std::vector<Point>> figures = RecordedFigures(recorder.records);
  if (figures.empty()) return std::nullopt;
  // The recorder keeps logical units, so the flattened points are converted with the target
  // context's mapping only now. The alternate rule below makes a figure lying inside another a
  // hole.
  for (std::vector<Point>& figure : figures)
    for (Point& p : figure) p = dc.LPtoDP(p);
  Region region = Region::FromPolygons(figures, platform::ALTERNATE, rows.first, rows.second);
  if (region.IsEmpty()) return std::nullopt;
  return region;
}

// Narrows the rectangle's answer: a hit on the body counts only inside the main outline, so an
// ellipse is not hit at the corners of its frame. Other hits, and any on an open path, pass
// through unchanged.
int CRichGraph::HitTest(DeviceContext* dc, const Rect& deviceRect, const Rect& bounds, Point devicePoint, int& kind,
                        int& axis) {
  const int code = CRectCom::HitTest(dc, deviceRect, bounds, devicePoint, kind, axis);
  const ShapeEntry* entry = Entry();
  if (code != kHandleBody || !entry || (entry->flags & kShapeOpenPath)) return code;
  // Both extents are divisors in the conversion below. With a device width of 200 for a page width
  // of 1000, a point 50 from the left edge becomes 250 on the page.
  if (deviceRect.Width() == 0 || deviceRect.Height() == 0) return code;
  // The point in page units, tested against the main outline drawn on the
  // page.
  const Point page{m_rect.left + MulDiv(devicePoint.x - deviceRect.left, m_rect.Width(), deviceRect.Width()),
                   m_rect.top + MulDiv(devicePoint.y - deviceRect.top, m_rect.Height(), deviceRect.Height())};
  // A fresh recorder serves as the target context so that the region stays in page units. Only the
  // row of the tested point is built, which is all that Contains needs.
  platform::RecordingDeviceContext identity;
  const std::optional<Region> main = PathRegion(identity, m_rect, kShapePassMainOutline, {page.y, page.y + 1});
  if (!main || !main->Contains(page)) return kHandleNone;
  return code;
}

// Recorded from (0, 0), so the outline carries the size, flips and rotation but not the position
// on the page.
platform::MetafileHandle CRichGraph::MakeOutline() {
  platform::RecordingDeviceContext recorder;
  WalkPath(recorder, Point{0, 0}, kShapePassDragOutline);
  return recorder.Snapshot();
}

RichTextFont CRichGraph::TextFont() const {
  RichTextFont font;
  // A face name that fills all 32 bytes has no terminating zero, hence the bounded length.
  font.faceName = std::string(m_font.lfFaceName.data(), strnlen(m_font.lfFaceName.data(), m_font.lfFaceName.size()));
  // The sign is dropped, so the default lfHeight of -32 gives 32.
  font.height = std::abs(m_font.lfHeight);
  font.width = std::abs(m_font.lfWidth);
  font.colour = m_textColor;
  return font;
}

std::vector<std::pair<int, std::string>> CRichGraph::GetAreaTexts() const {
  int length = 0;
  const std::uint8_t* bytes = GetPropertyBlob(kPropertyShapeTexts, length);
  return ParseTextList(bytes, length);
}

// Rebuilds the list with the new text in front. Setting area 2 to "C" in (1, "A"), (2, "B") gives
// (2, "C"), (1, "A"). The id is stored as one byte and must not be 0, which would end the list,
// and the text must hold no zero byte. An empty text leaves an empty entry.
void CRichGraph::SetAreaText(int id, std::string_view text) {
  std::vector<std::pair<int, std::string>> entries = GetAreaTexts();
  std::vector<std::uint8_t> list;
  list.push_back(static_cast<std::uint8_t>(id));
  list.insert(list.end(), text.begin(), text.end());
  list.push_back(0);
  bool removed = false;
  for (const auto& [entryId, entryText] : entries) {
    if (entryId == id && !removed) {
      removed = true;  // the first entry of the area is its text
      continue;
    }
    list.push_back(static_cast<std::uint8_t>(entryId));
    list.insert(list.end(), entryText.begin(), entryText.end());
    list.push_back(0);
  }
  // The zero in place of an id is what ParseTextList stops at.
  list.push_back(0);
  SetProperty(kPropertyShapeTexts, list.data(), static_cast<int>(list.size()));
}

// The point is turned back by the object's rotation, so it can be compared with unrotated areas.
// When areas overlap, the first in the path wins; a point outside them all gives no result.
std::optional<ShapeTextArea> CRichGraph::FindTextArea(Point point, const Rect& rect) const {
  const std::vector<std::uint16_t> path = PathInUse();
  const Point centre{rect.left + rect.Width() / 2, rect.top + rect.Height() / 2};
  RotatePoint(centre, point, -m_rotation);
  CRichGraph& self = const_cast<CRichGraph&>(*this);
  Walker walker(self, nullptr, Point{rect.left, rect.top}, kShapePassDraw);
  // The rectangle given may differ in size from m_rect, so the walker's scale is replaced before
  // any mapping.
  walker.w = rect.Width();
  walker.h = rect.Height();
  std::size_t at = 0;
  while (at < path.size() && path[at] != kShapeOpEnd) {
    const int count = ShapeOperandCount(path[at]);
    if (count < 0 || at + 1 + static_cast<std::size_t>(count) > path.size()) break;
    if (path[at] == kShapeOpTextArea) {
      const Rect area = walker.MappedRect(path.data() + at + 1);
      // The right and bottom edges are excluded, so areas that share an edge do not both claim a
      // point on it.
      if (point.x >= area.left && point.x < area.right && point.y >= area.top && point.y < area.bottom) {
        ShapeTextArea found;
        // The index is that of the opcode word, not of its operands; ApplyAreaText relies on this.
        found.op = at;
        found.id = path[at + 9] & 0xFF;
        Point corners[4];
        RotateRectCorners(area, corners[0], corners[1], corners[2], corners[3], m_rotation, centre);
        // The upright box around the rotated corners, larger than the area itself at oblique
        // angles.
        found.bounds = PointsBoundingRect(corners);
        int length = 0;
        const std::uint8_t* bytes = GetPropertyBlob(kPropertyShapeTexts, length);
        int position = 0;
        for (const auto& [id, text] : ParseTextList(bytes, length)) {
          if (id == found.id) {
            found.text = text;
            found.position = position;
            break;
          }
          // Counts the bytes before the entry in the stored list: the text plus its id and its
          // zero. After "AB" as first entry, the second is at 4. If the area has no text yet, text
          // and position keep their initial values.
          position += static_cast<int>(text.size()) + 2;
        }
        return found;
      }
    }
    at += static_cast<std::size_t>(count) + 1;
  }
  return std::nullopt;
}

// Mode 1 draws the dotted frames of the areas and mode 0 their texts. Everything selected here is
// undone by the RestoreDC at the end.
void CRichGraph::DrawTextAreas(const ObjectDrawParams& params, int mode) {
  if (!params.m_dc) return;
  DeviceContext& dc = *params.m_dc;
  const std::vector<std::uint16_t> path = PathInUse();
  const std::vector<std::pair<int, std::string>> texts = GetAreaTexts();
  if (mode == 0 && texts.empty()) return;
  const Point origin{params.m_rect.left, params.m_rect.top};
  const int saved = dc.SaveDC();
  const ColorRef fill = GetFillColor();
  dc.SelectPen(platform::PenSpec{platform::PS_DOT, 0,
                                 fill == platform::kAutoColor ? 0xC0C0C0u : textcore::ScaleColor(fill, 192, 255)});
  dc.SelectBrush(platform::BrushSpec{platform::BS_NULL});
  dc.SetTextColor(m_textColor);
  dc.SetBkMode(platform::TRANSPARENT);
  // Has no context because only its mapping and its centre are used; the drawing goes straight to
  // dc.
  Walker walker(*this, nullptr, origin, kShapePassDraw);
  std::size_t at = 0;
  while (at < path.size() && path[at] != kShapeOpEnd) {
    const int count = ShapeOperandCount(path[at]);
    if (count < 0 || at + 1 + static_cast<std::size_t>(count) > path.size()) break;
    if (path[at] == kShapeOpTextArea) {
      const std::uint16_t* o = path.data() + at + 1;
      const Rect area = walker.MappedRect(o);
      if (mode == 1) {
        DrawRotatedRectangle(dc, area, m_rotation, walker.centre);
      } else {
        const int id = o[8] & 0xFF;
        const auto entry = std::find_if(texts.begin(), texts.end(), [id](const auto& e) { return e.first == id; });
        if (entry != texts.end()) {
          const platform::FontSpec font = AreaFont(o);
          // A save for each area, because the clip set below must be gone before the next area is
          // drawn.
          const int areaSaved = dc.SaveDC();
          dc.SelectFont(font);
          Point corners[4];
          RotateRectCorners(area, corners[0], corners[1], corners[2], corners[3], m_rotation, walker.centre);
          // The clip polygon is given in device units, unlike the text positions, and follows the
          // rotated area, so text too large for it is cut at its edges.
          for (Point& p : corners) p = dc.LPtoDP(p);
          dc.IntersectClipPolygon(corners);
          int lineHeight = 0;
          const std::string& text = entry->second;
          const platform::Size block = MeasureTextBlock(dc, text, &lineHeight, 6);
          // The object's own alignment wins over the path's operand, and 0 in both means 2,
          // centred; 1 is left or top and 3 right or bottom. A block 80 wide centred in an area
          // 200 wide from 100 starts at 160.
          const int h = m_hAlign != 0 ? m_hAlign : (o[4] != 0 ? o[4] : 2);
          const int v = m_vAlign != 0 ? m_vAlign : (o[5] != 0 ? o[5] : 2);
          const int x =
              h == 1 ? area.left : (h == 3 ? area.right - block.cx : area.left + (area.Width() - block.cx) / 2);
          int y = v == 1 ? area.top : (v == 3 ? area.bottom - block.cy : area.top + (area.Height() - block.cy) / 2);
          std::size_t start = 0;
          // Lines end at a carriage return, with a following line feed skipped. Empty lines draw
          // nothing but still advance y, by the same extra 6 that MeasureTextBlock was given.
          while (start <= text.size()) {
            std::size_t end = text.find('\r', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) {
              Point p{x, y};
              // Only the starting point of the line is rotated here; the letters are turned by the
              // font's escapement.
              RotatePoint(walker.centre, p, m_rotation);
              dc.TextOut(p.x, p.y, std::string_view(text).substr(start, end - start));
            }
            y += lineHeight + 6;
            if (end >= text.size()) break;
            start = end + 1;
            if (start < text.size() && text[start] == '\n') ++start;
          }
          dc.RestoreDC(areaSaved);
        }
      }
    }
    at += static_cast<std::size_t>(count) + 1;
  }
  dc.RestoreDC(saved);
}

// Expects the operands of a text area: operand 6 divides the object's font size, with 0 taken as
// 1, and operand 7 adds styles to the object's own: 1 italic, 2 bold, 4 underline, 8 strike-out.
platform::FontSpec CRichGraph::AreaFont(const std::uint16_t* o) const {
  const int divisor = o[6] == 0 ? 1 : o[6];
  platform::FontSpec font;
  font.height = m_font.lfHeight / divisor;
  // A height of 0 would select a default size, and a small font can reach it: -2 divided by 3 is
  // 0.
  if (font.height == 0) font.height = 1;
  font.width = m_font.lfWidth / divisor;
  // Escapement counts tenths of a degree counterclockwise, opposite to the object's rotation, so
  // 900 becomes 2700.
  font.escapement = 3600 - m_rotation;
  font.weight = (o[7] & 2) ? static_cast<int>(platform::FW_BOLD)
                           : (m_font.lfWeight == 0 ? static_cast<int>(platform::FW_NORMAL) : m_font.lfWeight);
  font.italic = m_font.lfItalic != 0 || (o[7] & 1) != 0;
  font.underline = m_font.lfUnderline != 0 || (o[7] & 4) != 0;
  font.strikeOut = m_font.lfStrikeOut != 0 || (o[7] & 8) != 0;
  font.charSet = m_font.lfCharSet;
  font.faceName = std::string(m_font.lfFaceName.data(), strnlen(m_font.lfFaceName.data(), m_font.lfFaceName.size()));
  return font;
}

// Stores the text, then enlarges the object if the text block needs more room than the area had.
// The object never shrinks, and its top left corner stays in place.
void CRichGraph::ApplyAreaText(const ShapeTextArea& area, std::string_view text, DeviceContext& dc,
                               platform::Size startSize, platform::Size areaSize) {
  SetAreaText(area.id, text);
  const std::vector<std::uint16_t> path = PathInUse();
  // The index was found earlier, so it is checked again: a text area opcode and its nine operands
  // must still be there. The text is stored even when this returns.
  if (area.op + 10 > path.size() || path[area.op] != kShapeOpTextArea) return;
  const int saved = dc.SaveDC();
  dc.SelectFont(AreaFont(path.data() + area.op + 1));
  int lineHeight = 0;
  const platform::Size block = MeasureTextBlock(dc, text, &lineHeight, 6);
  dc.RestoreDC(saved);
  int width = startSize.cx, height = startSize.cy;
  // The whole object grows in the proportion the area must: a block of 500 in an area of 400 turns
  // a starting width of 1000 into 1250. An area size of 0 cannot divide and leaves the starting
  // size.
  if (areaSize.cx > 0) width = std::max(width, MulDiv(block.cx, startSize.cx, areaSize.cx));
  if (areaSize.cy > 0) height = std::max(height, MulDiv(block.cy, startSize.cy, areaSize.cy));
  m_rect.right = m_rect.left + std::max(width, m_rect.Width());
  m_rect.bottom = m_rect.top + std::max(height, m_rect.Height());
}

// Runs the shape's adjust function on copies of the values and the path, then stores them back.
// Returns 0 when the shape has no function or no path, and otherwise what the function returns.
int CRichGraph::CallAdjustCallback(int message, void* messageParams, const ObjectDrawParams* drawParams, Point offset) {
  const ShapeEntry* entry = Entry();
  if (!entry || entry->callback <= kShapeAdjustNone || entry->callback >= kShapeAdjustCallbackCount) return 0;
  // The function table is filled once, on the first call that gets this far, and must be filled
  // before it is read below.
  static const bool installed = (InstallShapeAdjustFunctions(), true);
  (void)installed;
  const ShapeAdjustFunction function = ShapeAdjustFunctions[entry->callback];
  if (!function) return 0;
  int adjustLength = 0;
  const std::uint8_t* adjustBytes = GetPropertyBlob(kPropertyAdjustValues, adjustLength);
  // Dragging needs values of the object's own to change. The draw-extras message may run without
  // them.
  if ((message == kObjMsgDragBegin || message == kObjMsgDragStep) && !adjustBytes) return 0;
  std::vector<std::uint16_t> path = PathInUse();
  if (path.empty()) return 0;
  int ownLength = 0;
  const bool ownPath = GetPropertyBlob(kPropertyShapePath, ownLength) != nullptr;
  std::vector<std::uint16_t> adjust = BytesToWords(adjustBytes, adjustLength);
  const int result = function(*this, messageParams, drawParams, adjust, path, offset, message);
  // Only blobs the object already had are written back, so a path taken from the shared table
  // stays unchanged. This happens whatever the function returned. The pointer serves merely as a
  // flag here, its bytes having been copied before the call.
  if (adjustBytes) {
    const std::vector<std::uint8_t> bytes = WordsToBytes(adjust);
    SetProperty(kPropertyAdjustValues, bytes.data(), static_cast<int>(bytes.size()));
  }
  if (ownPath) {
    const std::vector<std::uint8_t> bytes = WordsToBytes(path);
    SetProperty(kPropertyShapePath, bytes.data(), static_cast<int>(bytes.size()));
  }
  return result;
}

int CRichGraph::OnObjectMessage(int code, void* param, std::intptr_t extra) {
  const ShapeEntry* entry = Entry();
  const bool openPath = entry && (entry->flags & kShapeOpenPath);
  switch (code) {
    case kObjMsgCreateTrack: {
      const auto* track = static_cast<const ObjectCreateTrack*>(param);
      if (!TrackCreationFrame(track, m_rect)) return ObjResultIgnored;
      // Comes before MakeOutline, so the outline is walked from the object's own path. It repeats
      // with each tracking message but copies only once.
      EnsureShapeProperties();
      if (extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      return track->m_message == kWmLButtonUp ? ObjResultDone : ObjResultCreateContinue;
    }
    case kObjMsgDraw: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      if (!params || !params->m_dc) return ObjResultDone;
      DeviceContext& dc = *params->m_dc;
      // Painting goes from back to front: shadow, border, fill and texts, then the shape's lines,
      // which therefore cover the edges of the fill.
      DrawShadow(*params);
      DrawOrnamentalBorder(*params);
      FillInterior(*params);
      DrawTextAreas(*params, 0);
      const platform::PenSpec previousPen =
          SelectLineStylePen(dc, m_lineType, GetLineWidthTenthMm(), m_lineColor, false);
      // The interior is already painted, so closed shapes are drawn hollow; a brush here would
      // cover the fill and the texts.
      const platform::BrushSpec previousBrush = dc.SelectBrush(platform::BrushSpec{platform::BS_NULL});
      const Point origin{params->m_rect.left, params->m_rect.top};
      const int arrows = WalkPath(dc, origin, kShapePassDraw);
      // The line style pen is released before the arrows pass, because DrawArrowLine is given the
      // style, width and colour itself.
      RestoreLineStylePen(dc, previousPen, m_lineType, false);
      if (arrows) WalkPath(dc, origin, kShapePassArrows);
      dc.SelectBrush(previousBrush);
      return ObjResultDone;
    }
    case kObjMsgHitTest: {
      const int result = CRectCom::OnObjectMessage(code, param, extra);
      const auto* hit = static_cast<const ObjectHitParams*>(param);
      // The base has filled in the hit record by now; a code of 0 or more names a handle, and that
      // takes precedence over the base's result.
      if (hit && hit->m_code >= 0) return ObjResultHitHandle;
      return result;
    }
    case kObjMsgDrawHandles: {
      const int result = CRectCom::OnObjectMessage(code, param, extra);
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      // The dotted frames are an editing aid, drawn only when a window is given.
      if (result == ObjResultDone && params && params->m_window && params->m_dc) DrawTextAreas(*params, 1);
      return result;
    }
    case kObjMsgDragBegin:
    case kObjMsgDragStep: {
      auto* drag = static_cast<ObjectDragParams*>(param);
      // A negative code means that no adjust handle was taken, so the base handles the drag.
      if (!drag || !drag->m_hit || drag->m_hit->m_code < 0) return CRectCom::OnObjectMessage(code, param, extra);
      if (code == kObjMsgDragBegin) {
        return CallAdjustCallback(code, param, nullptr, Point{}) ? ObjResultDone : ObjResultNoHit;
      }
      Point offset = drag->m_offset;
      // The offset is turned back into the object's own frame and then scaled to path units, so a
      // move by the full width becomes 8191. The extents are raised to at least 1 because they
      // divide.
      RotatePoint(Point{0, 0}, offset, -m_rotation);
      const int w = std::max(m_rect.Width(), 1), h = std::max(m_rect.Height(), 1);
      offset = Point{MulDiv(offset.x, 8191, w), MulDiv(offset.y, 8191, h)};
      const int result = CallAdjustCallback(code, param, nullptr, offset);
      // Only a result of 1 delivers a new outline; other nonzero results still count as handled.
      if (result == 1 && extra) *reinterpret_cast<platform::MetafileHandle*>(extra) = MakeOutline();
      return result ? ObjResultDone : ObjResultNoHit;
    }
    case kObjMsgGetRegion:
    case kObjMsgGetMainRegion: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      auto* region = reinterpret_cast<Region*>(extra);
      if (openPath || !params || !params->m_dc || !region) return ObjResultNoHit;
      // The draw pass takes in the figures of the whole path, the main outline pass only the
      // first. The result is moved into the caller's region, which stays untouched when none can
      // be made.
      std::optional<Region> made =
          PathRegion(*params->m_dc, params->m_rect, code == kObjMsgGetRegion ? kShapePassDraw : kShapePassMainOutline,
                     RegionRows(*params->m_dc));
      if (!made) return ObjResultNoHit;
      *region = std::move(*made);
      return ObjResultDone;
    }
    case kObjMsgAdjustButton: {
      auto* hit = static_cast<ObjectHitParams*>(param);
      if (!hit || hit->m_rect.Width() == 0 || hit->m_rect.Height() == 0)
        return CRectCom::OnObjectMessage(code, param, extra);
      const Point page{m_rect.left + MulDiv(hit->m_point.x - hit->m_rect.left, m_rect.Width(), hit->m_rect.Width()),
                       m_rect.top + MulDiv(hit->m_point.y - hit->m_rect.top, m_rect.Height(), hit->m_rect.Height())};
      const std::optional<ShapeTextArea> area = FindTextArea(page, m_rect);
      if (!area) return CRectCom::OnObjectMessage(code, param, extra);
      // The editor is a replaceable function and may be absent; the message counts as handled
      // either way, since an area was found.
      if (EditShapeAreaText) EditShapeAreaText(*this, *area, hit->m_view);
      return ObjResultDone;
    }
    case kObjMsgDrawExtras: {
      const auto* params = static_cast<const ObjectDrawParams*>(param);
      // Shaded faces are derived from the fill, so a shape without one gets none.
      if (!entry || !(entry->flags & kShapeShadedFaces) || GetFillColor() == platform::kAutoColor)
        return ObjResultNoHit;
      return CallAdjustCallback(code, param, params, Point{}) ? ObjResultDone : ObjResultNoHit;
    }
    default: return CRectCom::OnObjectMessage(code, param, extra);
  }
}

}  // namespace pageview
