/*
 * Turns the drag of a shape's adjust handle into new adjust values and a path that matches them.
 * InstallShapeAdjustFunctions puts the callbacks into the table ShapeAdjustFunctions, and a
 * callback gets the adjust words and the path by reference and edits them in place. The begin
 * message must come first: it stores the handle's start in the shared adjustDrag, and later steps
 * add the whole offset since then to that start. The path follows in one of three ways: single
 * operands are set, words are replaced by comparison with the row's default path, or the path is
 * built anew. Shapes with shaded faces also answer the draw-extras message, which fills ranges of
 * path operations and changes no values.
 */
#include "pageobjects/shape_adjust.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pageobjects/geometry.h"
#include "pageobjects/object_drawing.h"
#include "textcore/units.h"

namespace pageview {

using platform::MulDiv;
using platform::Point;
using platform::Rect;

namespace {

using Words = std::vector<std::uint16_t>;

// The drag of one adjust handle, from message 174 to the last 176.
struct AdjustDragState {
  int handle = 0;
  int start = 0;        // one-axis handles: the flip-mapped coordinate
  Point startPoint;     // two-axis handles: the flip-mapped point (or a page point)
  // The callout uses three of these: the pointer's tip, then two opposite corners of the body.
  Point pagePoints[4];  // handles mapped onto the page (curve, callout)
  Rect rect;            // the object's rectangle when the drag began
};
// One state for the whole program, so one drag can run at a time. Steps read it and do not change
// it, so rounding and clamping in one step do not carry over into the next.
AdjustDragState adjustDrag;

// Falls back to handle 0 when there is no hit or its code is negative. There is no upper limit
// here: callbacks with a fixed number of handles limit the result themselves, and the accessors
// below ignore an index past the adjust words.
int HandleIndex(void* params) {
  const auto* drag = static_cast<const ObjectDragParams*>(params);
  return drag && drag->m_hit && drag->m_hit->m_code >= 0 ? drag->m_hit->m_code : 0;
}

// The drag's page offset turned back by the object's rotation.
Point PageOffset(const CRichGraph& o, void* params) {
  // The curve and callout callbacks use this offset in page units instead of the one on the unit
  // square, because they change the object's rectangle during the drag and with it the scale of
  // that square. Turning by the negative rotation brings the offset into the unrotated frame in
  // which the rectangle is kept.
  const auto* drag = static_cast<const ObjectDragParams*>(params);
  Point offset = drag ? drag->m_offset : Point{};
  RotatePoint(Point{0, 0}, offset, -o.m_rotation);
  return offset;
}

// Adjust words come in pairs, x at 2i and y at 2i + 1. The coordinate is the low 13 bits, 0 to
// 8191; the upper three bits are masked off. A missing word reads as 0.
int GetX(const Words& adjust, int i) {
  const std::size_t at = 2 * static_cast<std::size_t>(i);
  return at < adjust.size() ? adjust[at] & 0x1FFF : 0;
}
int GetY(const Words& adjust, int i) {
  const std::size_t at = 2 * static_cast<std::size_t>(i) + 1;
  return at < adjust.size() ? adjust[at] & 0x1FFF : 0;
}
// Keeps the word's upper three bits and replaces the coordinate. Clamping comes before masking,
// since the mask alone would wrap: 8200 is stored as 8191 and not as 8, and -5 becomes 0. A
// missing word is not added.
void SetX(Words& adjust, int i, int v) {
  const std::size_t at = 2 * static_cast<std::size_t>(i);
  if (at < adjust.size())
    adjust[at] = static_cast<std::uint16_t>((adjust[at] & 0xE000) | (std::clamp(v, 0, 8191) & 0x1FFF));
}
void SetY(Words& adjust, int i, int v) {
  const std::size_t at = 2 * static_cast<std::size_t>(i) + 1;
  if (at < adjust.size())
    adjust[at] = static_cast<std::uint16_t>((adjust[at] & 0xE000) | (std::clamp(v, 0, 8191) & 0x1FFF));
}

// Path words are replaced whole, so unlike SetX this keeps no bits of the old word.
std::uint16_t Word(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 8191)); }

// Sets operand j (0-based) of operation op; nothing when the path is too
// short.
void SetOperand(Words& path, int op, int j, int v) {
  // Skips op operations from the start, then the opcode itself, to reach the operand. The second
  // test looks back at that opcode, so nothing is written behind the end mark. j is not compared
  // with the operation's operand count; the caller must know the layout of the row's path.
  const std::size_t at = SkipShapeOps(path, 0, op) + 1 + static_cast<std::size_t>(j);
  if (at < path.size() && path[at - 1 - static_cast<std::size_t>(j)] != kShapeOpEnd) path[at] = Word(v);
}
// Point k takes operands 2k and 2k + 1, so k = 2 writes operands 4 and 5.
void SetPoint(Words& path, int op, int k, Point p) {
  SetOperand(path, op, 2 * k, p.x);
  SetOperand(path, op, 2 * k + 1, p.y);
}

// How many points an operation's operands begin with.
int PointOperands(int opcode) {
  // RewriteByValue changes just these leading pairs. Operands after them are sizes or other
  // settings that may equal a coordinate by chance; a rounded rectangle, for example, has two
  // points and then the corner size that RoundRectCallback sets. Opcodes not listed give 0 and are
  // left alone.
  switch (opcode) {
    case kShapeOpMoveTo:
    case kShapeOpLineTo:
    case kShapeOpInnerLineTo:
    case kShapeOpHorizontalLineTo:
    case kShapeOpVerticalLineTo: return 1;
    case kShapeOpLine:
    case kShapeOpArrowLine:
    case kShapeOpEllipse:
    case kShapeOpRoundRect:
    case kShapeOpRectangle:
    case kShapeOpChamferedRect:
    case kShapeOpNotchedRect: return 2;
    case kShapeOpBezier:
    case kShapeOpBezierMove:
    case kShapeOpEllipseMoveTo:
    case kShapeOpEllipseLineTo:
    case kShapeOpArcTo:
    case kShapeOpArcToReverse:
    case kShapeOpStoreEllipsePoint: return 3;
    case kShapeOpArc:
    case kShapeOpPie:
    case kShapeOpChord: return 4;
    default: return 0;
  }
}

// The path of a row's operations given as points (a move, then lines, or
// any opcode with its operands).
struct PathBuilder {
  Words words;
  void Op(std::uint16_t opcode, std::initializer_list<int> operands) {
    words.push_back(opcode);
    for (int v : operands) words.push_back(Word(v));
  }
  void Move(Point p) { Op(kShapeOpMoveTo, {p.x, p.y}); }
  void Line(Point p) { Op(kShapeOpLineTo, {p.x, p.y}); }
  void Bezier(Point a, Point b, Point c) { Op(kShapeOpBezier, {a.x, a.y, b.x, b.y, c.x, c.y}); }
  // Adds the end mark and moves the words out, so this must be the last call on a builder.
  Words Finish() {
    words.push_back(kShapeOpEnd);
    return std::move(words);
  }
};

// The operands 5 to 9 of the path's first text area (alignments, divisor,
// style, id), so a rebuilt area keeps them.
std::array<int, 5> TextAreaExtras(const Words& path) {
  // Goes from opcode to opcode rather than searching the words, as an operand can have the same
  // value as an opcode. An unknown opcode ends the walk, because its length is not known.
  std::size_t at = 0;
  while (at < path.size() && path[at] != kShapeOpEnd) {
    const int count = ShapeOperandCount(path[at]);
    if (count < 0) break;
    if (path[at] == kShapeOpTextArea && at + 9 < path.size())
      return {path[at + 5], path[at + 6], path[at + 7], path[at + 8], path[at + 9]};
    at += static_cast<std::size_t>(count) + 1;
  }
  // Without a text area: divisor 1 leaves the object's font size as it is, and 1 is the lowest
  // valid id.
  return {0, 0, 1, 0, 1};
}

std::span<const std::uint16_t> DefaultPath(const CRichGraph& o) {
  const ShapeEntry* entry = o.Entry();
  return entry ? entry->Path() : std::span<const std::uint16_t>{};
}

// A handle's default point.
Point DefaultHandle(const CRichGraph& o, int i) {
  // Without a row or without this handle the result is (0, 0). RewriteByValue ignores the values 0
  // and 8191, so a rewrite built from that point and its mirror changes nothing.
  const ShapeEntry* entry = o.Entry();
  if (!entry) return {};
  const std::span<const std::uint16_t> d = entry->AdjustDefaults();
  const std::size_t at = 2 * static_cast<std::size_t>(i);
  if (at + 1 >= d.size()) return {};
  return Point{d[at] & 0x1FFF, d[at + 1] & 0x1FFF};
}

// Fills operations [first, first + count) as one path with a solid brush.
void FillFaces(CRichGraph& o, const ObjectDrawParams* params, int first, int count, platform::ColorRef color) {
  // The range is recorded between BeginPath and EndPath and then filled in one go, so the faces
  // get the colour but no outline here. The previous brush is selected again afterwards, since the
  // context belongs to the caller.
  if (!params || !params->m_dc) return;
  platform::DeviceContext& dc = *params->m_dc;
  dc.BeginPath();
  o.DrawPathRange(dc, first, count, Point{params->m_rect.left, params->m_rect.top}, kShapePassDraw);
  dc.EndPath();
  const platform::BrushSpec previous = dc.SelectBrush(platform::BrushSpec{platform::BS_SOLID, color});
  dc.FillPath();
  dc.SelectBrush(previous);
}

// The one-axis protocol: 174 remembers the flip-mapped start, 176 stores the
// clamped new value and lets `rewrite` follow it in the path.
template <class Rewrite>
int OneAxis(CRichGraph& o, void* params, Words& adjust, Words& path, Point offset, int message, bool yAxis, int lowest,
            int highest, Rewrite rewrite) {
  // The stored coordinate is unflipped but the mouse moves over the flipped picture. The start is
  // therefore flipped, the offset added, and the sum flipped back before it is stored. Without
  // flips, a start of 1000 and an offset of -1500 give -500, which a lowest value of 0 turns into
  // 0.
  if (message == kObjMsgDragBegin) {
    adjustDrag.handle = HandleIndex(params);
    adjustDrag.start = yAxis ? o.FlipY(GetY(adjust, adjustDrag.handle)) : o.FlipX(GetX(adjust, adjustDrag.handle));
  } else if (message == kObjMsgDragStep) {
    int v = yAxis ? o.FlipY(adjustDrag.start + offset.y) : o.FlipX(adjustDrag.start + offset.x);
    // Clamped before both uses, so that the adjust value and the path agree.
    v = std::clamp(v, lowest, highest);
    if (yAxis) SetY(adjust, adjustDrag.handle, v);
    else SetX(adjust, adjustDrag.handle, v);
    rewrite(path, v);
  }
  return 1;
}

// A one-axis handle rewritten by value (see RewriteByValue), with optional
// extra work after it.
template <class After>
int ByValue(CRichGraph& o, void* params, Words& adjust, Words& path, Point offset, int message, bool yAxis, int lowest,
            int highest, After after) {
  // One handle moves the words at its default coordinate D and, the opposite way, those at the
  // mirrored 8191 - D, on both axes. With D = 2047 and v = 1000, words of 2047 become 1000 and
  // words of 6144 become 7191. `after` runs last and sets what the rewrite leaves out, such as
  // text areas.
  const Point d = DefaultHandle(o, 0);
  const int D = yAxis ? d.y : d.x;
  return OneAxis(o, params, adjust, path, offset, message, yAxis, lowest, highest, [&](Words& p, int v) {
    const ValueRewrite rewrites[] = {{D, v}, {8191 - D, 8191 - v}};
    RewriteByValue(DefaultPath(o), p, rewrites, 3);
    after(p, v);
  });
}

void Nothing(Words&, int) {}

// ---- the members --------------------------------------------------------

int RoundRectCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                      int message) {
  // Operand 4 follows the two corner points of the operation and holds the corner size. It goes up
  // to 4095, half the unit square.
  return OneAxis(o, params, adjust, path, offset, message, false, 0, 4095,
                 [](Words& p, int v) { SetOperand(p, 0, 4, v); });
}

int ParallelogramCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path,
                          Point offset, int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 0, 8191, Nothing);
}

int TrapezoidCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                      int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 0, 4095, Nothing);
}

int TriangleCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                     int message) {
  // The apex x stands in the first operation and again in operation 3, so both must move together.
  // Operation 4 keeps a span of 4095 that follows the apex: v up to 2047 gives 0 to 4095, v = 4095
  // gives 2048 to 6143, and from v = 6143 on it stays at 4096 to 8191.
  return OneAxis(o, params, adjust, path, offset, message, false, 0, 8191, [](Words& p, int v) {
    SetOperand(p, 0, 0, v);
    SetOperand(p, 3, 0, v);
    const int e = std::min(std::max(v - 2047, 0) + 4095, 8191);
    SetOperand(p, 4, 0, e - 4095);
    SetOperand(p, 4, 2, e);
  });
}

int HexagonCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                    int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 0, 4095, Nothing);
}

int CylinderCallback(CRichGraph& o, void* params, const ObjectDrawParams* draw, Words& adjust, Words& path,
                     Point offset, int message) {
  if (message == kObjMsgDrawExtras) {
    // Operations 5 to 9 form the lid, filled in a lighter tint of the object's own colour.
    FillFaces(o, draw, 5, 5, TintColor(o.GetFillColor(), 20));
    return 1;
  }
  return OneAxis(o, params, adjust, path, offset, message, true, 0, 4095, [](Words& p, int c) {
    // c is the full height of the lid, h half of it, and k the distance of the Bezier control
    // points: 14/25 = 0.56, close to the usual 0.5523 for a quarter ellipse. With c = 1000, h is
    // 500 and k 280, so the lid's curves use y 0, 220, 500, 780 and 1000 and the bottom ones 7691
    // and 7971. Heights use 2 * h instead of c, so that an odd c leaves no gap of one unit.
    const int h = c / 2, k = h * 14 / 25;
    SetOperand(p, 0, 1, h);
    SetOperand(p, 1, 1, 8191 - h);
    SetOperand(p, 2, 1, 8191 - h + k);
    SetOperand(p, 3, 3, 8191 - h + k);
    SetOperand(p, 3, 5, 8191 - h);
    SetOperand(p, 4, 1, h);
    SetOperand(p, 5, 1, h - k);
    SetOperand(p, 6, 3, h - k);
    SetOperand(p, 6, 5, h);
    SetOperand(p, 7, 1, h);
    SetOperand(p, 8, 1, h + k);
    SetOperand(p, 8, 3, 2 * h);
    SetOperand(p, 8, 5, 2 * h);
    SetOperand(p, 9, 1, 2 * h);
    SetOperand(p, 9, 3, h + k);
    SetOperand(p, 9, 5, h);
    SetOperand(p, 10, 1, 2 * h);
    SetOperand(p, 10, 3, 8191 - h);
  });
}

int ConeCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                 int message) {
  return OneAxis(o, params, adjust, path, offset, message, true, 4095, 8191, [](Words& p, int d) {
    // d is where the sides meet the base curve. The control points lie 14/25 of the way from d to
    // the bottom edge: d = 7191 leaves 1000 and gives 7751. Operations 2 and 3 are the two halves
    // of the curve and need the same control height to stay symmetrical.
    const int control = d + (8191 - d) * 14 / 25;
    SetOperand(p, 1, 1, d);
    SetOperand(p, 2, 1, control);
    SetOperand(p, 3, 3, control);
    SetOperand(p, 3, 5, d);
  });
}

int CubeCallback(CRichGraph& o, void* params, const ObjectDrawParams* draw, Words& adjust, Words& path, Point offset,
                 int message) {
  if (message == kObjMsgDrawExtras) {
    const platform::ColorRef fill = o.GetFillColor();
    FillFaces(o, draw, 7, 5, TintColor(fill, 20));
    FillFaces(o, draw, 12, 5, textcore::ScaleColor(fill, 205, 255));
    return 1;
  }
  return ByValue(o, params, adjust, path, offset, message, true, 0, 8191, [](Words& p, int v) {
    // RewriteByValue passes over text areas, so the area's top and right edges are set here, 163
    // units inside the front face (8028 is 8191 - 163). v = 2047 gives 2210 and 5981. Both limits
    // take hold at v = 5981, so the area keeps some room when the front face shrinks further.
    SetOperand(p, 17, 1, std::min(v + 163, 6144));
    SetOperand(p, 17, 2, std::max(8028 - v, 2047));
  });
}

int BevelCallback(CRichGraph& o, void* params, const ObjectDrawParams* draw, Words& adjust, Words& path, Point offset,
                  int message) {
  if (message == kObjMsgDrawExtras) {
    const platform::ColorRef fill = o.GetFillColor();
    // The four sides are five operations each, from 1 to 20, with a different shade for each side.
    FillFaces(o, draw, 1, 5, TintColor(fill, 20));
    FillFaces(o, draw, 6, 5, textcore::ScaleColor(fill, 155, 255));
    FillFaces(o, draw, 11, 5, textcore::ScaleColor(fill, 205, 255));
    FillFaces(o, draw, 16, 5, TintColor(fill, 40));
    return 1;
  }
  return ByValue(o, params, adjust, path, offset, message, false, 0, 4095, [](Words& p, int v) {
    // The text area stays 163 units inside the inner face, but stops shrinking at v = 2730, where
    // it reaches from 2893 to 5298. At the highest v, 4095, its edges would otherwise cross: 4258
    // against 3933.
    const int h = std::min(v, 2730);
    SetOperand(p, 21, 0, h + 163);
    SetOperand(p, 21, 1, h + 163);
    SetOperand(p, 21, 2, 8028 - h);
    SetOperand(p, 21, 3, 8028 - h);
  });
}

int FoldedCornerCallback(CRichGraph& o, void* params, const ObjectDrawParams* draw, Words& adjust, Words& path,
                         Point offset, int message) {
  if (message == kObjMsgDrawExtras) {
    FillFaces(o, draw, 6, 4, textcore::ScaleColor(o.GetFillColor(), 205, 255));
    return 1;
  }
  const int D = DefaultHandle(o, 0).x;
  return OneAxis(o, params, adjust, path, offset, message, false, 2047, 8191, [&](Words& p, int c) {
    // Operation 7, the curled edge, is left out of both rewrites: the end index 7 is exclusive and
    // the second call starts at 8. Its points are not at D or its mirror but at fractions of the
    // fold f, so they are computed. With c = 6143, f is 2048 and d 1536: both control points are
    // (7423, 6655) and the curve ends at (6655, 6143).
    const ValueRewrite rewrites[] = {{D, c}, {8191 - D, 8191 - c}};
    RewriteByValue(DefaultPath(o), p, rewrites, 3, 0, 7);
    RewriteByValue(DefaultPath(o), p, rewrites, 3, 8);
    const int f = 8191 - c, d = f * 3 / 4;
    SetPoint(p, 7, 0, Point{8191 - d / 2, 8191 - d});
    SetPoint(p, 7, 1, Point{8191 - d / 2, 8191 - d});
    SetPoint(p, 7, 2, Point{8191 - d, c});
  });
}

int SmileyCallback(CRichGraph& o, void* params, const ObjectDrawParams* draw, Words& adjust, Words& path, Point offset,
                   int message) {
  if (message == kObjMsgDrawExtras) {
    FillFaces(o, draw, 1, 2, textcore::ScaleColor(o.GetFillColor(), 205, 255));
    return 1;
  }
  return OneAxis(o, params, adjust, path, offset, message, true, 4914, 6552, [&](Words& p, int c) {
    // Moves y words of the mouth, operations 4 to 7. 5733 is the middle of the allowed range,
    // where the mouth is flat; the control points go 14/25 of the distance from there. The default
    // c = 6552 gives 5733 + 458 = 6191, the value looked for, and c = 4914 gives 5275, which bends
    // the mouth the other way.
    const ValueRewrite rewrites[] = {{6191, 5733 + (c - 5733) * 14 / 25}, {6552, c}};
    RewriteByValue(DefaultPath(o), p, rewrites, 2, 4, 8);
  });
}

int RingCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                 int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 0, 4095, Nothing);
}

int NoSymbolCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                     int message) {
  return OneAxis(o, params, adjust, path, offset, message, false, 0, 4095, [](Words& p, int d) {
    // d is the thickness of the ring, and operations 1 and 2 are the two openings left by the bar.
    // Both use the inner ellipse's rectangle, d from each edge. Their other two points are mirror
    // images that set the bar's slant and width: d = 1400 gives f = 1600, so one opening uses
    // (8191, 6591) and (1600, 0), the other (0, 1600) and (6591, 8191).
    const int f = d * 8 / 7;
    for (int op : {1, 2}) {
      SetPoint(p, op, 0, Point{d, d});
      SetPoint(p, op, 1, Point{8191 - d, 8191 - d});
    }
    SetPoint(p, 1, 2, Point{8191, 8191 - f});
    SetPoint(p, 1, 3, Point{f, 0});
    SetPoint(p, 2, 2, Point{0, f});
    SetPoint(p, 2, 3, Point{8191 - f, 8191});
  });
}

int ConcaveRectCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                        int message) {
  const int D = DefaultHandle(o, 0).x;
  return OneAxis(o, params, adjust, path, offset, message, false, 0, 4095, [&](Words& p, int d) {
    // The corner curves have control points that do not lie at D, so these need rewrites of their
    // own: 917 is their distance from the edge in the default path. With d = 1000, k is 560, so
    // 917 becomes 560 and 7274 becomes 7631.
    const int k = d * 14 / 25;
    const ValueRewrite rewrites[] = {{D, d}, {8191 - D, 8191 - d}, {917, k}, {8191 - 917, 8191 - k}};
    RewriteByValue(DefaultPath(o), p, rewrites, 3);
  });
}

int ArcCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                int message) {
  if (message == kObjMsgDragBegin) {
    adjustDrag.handle = HandleIndex(params) == 1 ? 1 : 0;
    adjustDrag.startPoint = o.FlipPoint(Point{GetX(adjust, adjustDrag.handle), GetY(adjust, adjustDrag.handle)});
  } else if (message == kObjMsgDragStep) {
    // The moved point may lie anywhere; it is brought back onto the ellipse that fills the unit
    // square, so the handle slides along the curve. It is clamped while still flip-mapped, then
    // flipped back for storing. Points 2 and 3 of operation 0 are the ends of the arc, one for
    // each handle.
    const Point moved{adjustDrag.startPoint.x + offset.x, adjustDrag.startPoint.y + offset.y};
    const Point onEllipse = EllipsePointToward(Rect{0, 0, 8191, 8191}, moved);
    const Point p = o.FlipPoint(Point{std::clamp(onEllipse.x, 0, 8191), std::clamp(onEllipse.y, 0, 8191)});
    SetX(adjust, adjustDrag.handle, p.x);
    SetY(adjust, adjustDrag.handle, p.y);
    SetPoint(path, 0, 2 + adjustDrag.handle, p);
  }
  return 1;
}

int DimensionLineCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path,
                          Point offset, int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 682, 3413, [](Words& p, int v) {
    // Operation 6 is kept 163 units inside the handle's position and its mirror. The range of v
    // stops its edges from meeting: v = 682 gives 845 to 7346, v = 3413 gives 3576 to 4615.
    SetOperand(p, 6, 0, v + 163);
    SetOperand(p, 6, 2, 8028 - v);
  });
}

int ConnectorCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                      int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 0, 8191, Nothing);
}

int FourPointStarCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path,
                          Point offset, int message) {
  return ByValue(o, params, adjust, path, offset, message, false, 0, 4095, Nothing);
}

// A page point expressed on the unit square of the rectangle, flip-mapped.
Point ToGrid(const CRichGraph& o, Point p, const Rect& r) {
  // An extent of 0 counts as 1, so the division cannot fail. The flip at the end is needed because
  // adjust values and path are stored unflipped, while p is a point of the picture as seen.
  const int w = std::max(r.Width(), 1), h = std::max(r.Height(), 1);
  return o.FlipPoint(Point{MulDiv(p.x - r.left, 8191, w), MulDiv(p.y - r.top, 8191, h)});
}

// Needs at least one point. A flat set of points is made one unit wide or high, so that the
// object's rectangle is not empty.
Rect BoundsOf(std::span<const Point> points) {
  Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  if (r.right == r.left) ++r.right;
  if (r.bottom == r.top) ++r.bottom;
  return r;
}

int CurveCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point,
                  int message) {
  if (message == kObjMsgDragBegin) {
    // The four handles are the four points of one Bezier curve. They are kept on the page, because
    // the unit square changes with the rectangle during the drag and the three points that are not
    // dragged must stay where they are.
    adjustDrag.handle = std::clamp(HandleIndex(params), 0, 3);
    adjustDrag.rect = o.m_rect;
    for (int i = 0; i < 4; ++i)
      adjustDrag.pagePoints[i] =
          o.MapAdjustPoint(Point{GetX(adjust, i), GetY(adjust, i)}, Point{o.m_rect.left, o.m_rect.top});
  } else if (message == kObjMsgDragStep) {
    Point points[4];
    std::copy(std::begin(adjustDrag.pagePoints), std::end(adjustDrag.pagePoints), points);
    const Point offset = PageOffset(o, params);
    points[adjustDrag.handle].x += offset.x;
    points[adjustDrag.handle].y += offset.y;
    const Rect bounds = BoundsOf(points);
    // Goes back to the rectangle of the drag's start first, so a step does not build on the result
    // of the step before.
    o.m_rect = adjustDrag.rect;
    o.SetRectRotated(bounds);
    // New bounds give new grid coordinates to the resting points too, so the four pairs are
    // written again, not just the dragged one. Point 0 is the move in operation 0; points 1 to 3
    // belong to the curve in operation 1.
    for (int i = 0; i < 4; ++i) {
      const Point g = ToGrid(o, points[i], bounds);
      SetX(adjust, i, g.x);
      SetY(adjust, i, g.y);
      if (i == 0) SetPoint(path, 0, 0, g);
      else SetPoint(path, 1, i - 1, g);
    }
  }
  return 1;
}

// The callout's outline: the body's sides in the order bottom (left to
// right), right (upward), top (right to left), left (downward), starting
// at the corner before the side that carries the pointer.
Words CalloutPath(const CRichGraph& o, const Rect& bounds, const Rect& body, Point tip, bool round,
                  const std::array<int, 5>& areaExtras) {
  const int w = body.Width(), h = body.Height();
  const Point centre{body.left + w / 2, body.top + h / 2};
  // Angles are in tenths of a degree, counterclockwise from the right; y is subtracted the other
  // way round because page y grows downwards. b is the angle of the body's upper right corner. A
  // body of 400 by 200 has b = 266, and a tip straight below its centre has a = 2700, which is
  // sector 5: the bottom side, base near its left corner.
  int a = textcore::RoundHalfUp(std::atan2(centre.y - tip.y, tip.x - centre.x) * 1800 / kPi);
  if (a < 0) a += 3600;
  const int b = textcore::RoundHalfUp(std::atan2(centre.y - body.top, body.right - centre.x) * 1800 / kPi);
  int sector = 7;
  if (a <= b) sector = 0;
  else if (a <= 900) sector = 1;
  else if (a <= 1800 - b) sector = 2;
  else if (a <= 1800) sector = 3;
  else if (a <= 1800 + b) sector = 4;
  else if (a <= 2700) sector = 5;
  else if (a <= 3600 - b) sector = 6;
  // Side (0 bottom, 1 right, 2 top, 3 left) and whether the base lies near
  // the side's first corner.
  static constexpr int kSide[8] = {1, 2, 2, 3, 3, 0, 0, 1};
  static constexpr bool kNearStart[8] = {false, true, false, true, false, true, false, true};
  const Point corner[4] = {
      {body.left, body.bottom}, {body.right, body.bottom}, {body.right, body.top}, {body.left, body.top}};
  const Point direction[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  const int side = kSide[sector];
  // Takes s beyond 3, so the loop below can go on around the body past the left side.
  auto along = [&](int s, int distance) {
    const Point c = corner[s % 4];
    const Point d = direction[s % 4];
    return Point{c.x + d.x * distance, c.y + d.y * distance};
  };
  const int length = side % 2 == 0 ? w : h;
  // The pointer's base covers 2/7 of its side, from 1/7 to 3/7 or from 4/7 to 6/7. For a length of
  // 400 that is 57 to 171, or 229 to 343. The corner radius is 1/7 of the shorter side, so the
  // base does not run into a rounded corner.
  const int near = length / 7, far = 3 * length / 7;
  const Point baseStart = along(side, kNearStart[sector] ? near : length - far);
  const Point baseEnd = along(side, kNearStart[sector] ? far : length - near);
  const int r = std::min(w, h) / 7, k = r * 14 / 25;

  PathBuilder out;
  auto grid = [&](Point p) { return ToGrid(o, p, bounds); };
  // A rounded outline starts behind the first corner's arc, because the last arc of the loop ends
  // there and closes the figure.
  out.Move(grid(round ? along(side, r) : corner[side]));
  out.Line(grid(baseStart));
  out.Line(grid(tip));
  out.Line(grid(baseEnd));
  for (int j = 0; j < 4; ++j) {
    const int s = side + j;
    const int sideLength = s % 2 == 0 ? w : h;
    if (!round) {
      if (j < 3) out.Line(grid(corner[(s + 1) % 4]));
      else out.Line(grid(corner[side]));
      continue;
    }
    // To the corner's arc, then around it.
    const Point arcStart = along(s, sideLength - r);
    const Point d = direction[s % 4];
    const Point next = direction[(s + 1) % 4];
    const Point arcEnd = along(s + 1, r);
    out.Line(grid(arcStart));
    // The control points lie k from each end of the arc towards the corner, so the curve leaves
    // one side and joins the next without a kink.
    out.Bezier(grid(Point{arcStart.x + d.x * k, arcStart.y + d.y * k}),
               grid(Point{arcEnd.x - next.x * k, arcEnd.y - next.y * k}), grid(arcEnd));
  }
  const int ix = round ? w / 20 : w / 50, iy = round ? h / 20 : h / 50;
  const Point a1 = grid(Point{body.left + ix, body.top + iy});
  const Point a2 = grid(Point{body.right - ix, body.bottom - iy});
  // Flips can swap the two corners on the grid, so the smaller values are put first to keep left
  // before right and top before bottom.
  out.Op(kShapeOpTextArea, {std::min(a1.x, a2.x), std::min(a1.y, a2.y), std::max(a1.x, a2.x), std::max(a1.y, a2.y),
                            areaExtras[0], areaExtras[1], areaExtras[2], areaExtras[3], areaExtras[4]});
  return out.Finish();
}

int CalloutCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point,
                    int message) {
  if (message == kObjMsgDragBegin) {
    // Whichever handle was hit, the drag moves the tip. The body's corners stay fixed on the page,
    // and the object's rectangle becomes the bounds of tip and body.
    adjustDrag.handle = 0;
    adjustDrag.rect = o.m_rect;
    const Point origin{o.m_rect.left, o.m_rect.top};
    for (int i = 0; i < 3; ++i)
      adjustDrag.pagePoints[i] = o.MapAdjustPoint(Point{GetX(adjust, i), GetY(adjust, i)}, origin);
    adjustDrag.startPoint = adjustDrag.pagePoints[0];
  } else if (message == kObjMsgDragStep) {
    const Point offset = PageOffset(o, params);
    const Point tip{adjustDrag.startPoint.x + offset.x, adjustDrag.startPoint.y + offset.y};
    const Point c1 = adjustDrag.pagePoints[1], c2 = adjustDrag.pagePoints[2];
    const Point all[3] = {tip, c1, c2};
    const Rect bounds = BoundsOf(all);
    o.m_rect = adjustDrag.rect;
    o.SetRectRotated(bounds);
    const Rect body = Rect{c1.x, c1.y, c2.x, c2.y}.Normalized();
    // The text area's settings are read from the old path before the assignment replaces it. The y
    // of adjust pair 3 selects rounded corners; the loop below writes pairs 0 to 2 and leaves it
    // alone.
    path = CalloutPath(o, bounds, body, tip, GetY(adjust, 3) == 1, TextAreaExtras(path));
    const Point g[3] = {ToGrid(o, tip, bounds), ToGrid(o, c1, bounds), ToGrid(o, c2, bounds)};
    for (int i = 0; i < 3; ++i) {
      SetX(adjust, i, g[i].x);
      SetY(adjust, i, g[i].y);
    }
  }
  return 1;
}

// The rounded right arrow (head at the upper right, the stem going down at
// the left) for the head's base x and the shaft's upper edge y.
Words RoundedRightArrowPath(int x, int y) {
  // w is the thickness of the shaft, which the stem shares, and e is where the bend meets the
  // straight part. With x = 5000 and y = 1170, e is 4181 and the shaft lies between y 1170 and
  // 3510, so w is 2340. The caller keeps y at 2340 or less, as beyond that w would be negative.
  const int w = 4680 - 2 * y, e = x - 819;
  PathBuilder out;
  out.Move({0, 8191});
  out.Line({0, 4680});
  out.Bezier({0, 4680 - (4680 - y) * 14 / 25}, {e - e * 14 / 25, y}, {e, y});
  out.Line({x, y});
  out.Line({x, 0});
  out.Line({8191, 2340});
  out.Line({x, 4680});
  out.Line({x, 4680 - y});
  out.Line({e, 4680 - y});
  out.Bezier({e - (e - w) * 14 / 25, 4680 - y}, {w, 4680 - y * 14 / 25}, {w, 4680});
  out.Line({w, 8191});
  out.Line({0, 8191});
  return out.Finish();
}

// The right-angle up arrow for the rising part's right edge x and the head's
// base line y.
Words RightAngleUpArrowPath(int x, int y) {
  // The rising part is centred under the tip at x 5851, so its left edge is 11702 - x and its
  // width w; the horizontal part gets the same thickness. x = 7000 gives a left edge of 4702, w =
  // 2298 and an upper edge of 5893.
  const int w = 2 * x - 11702;
  PathBuilder out;
  out.Move({0, 8191 - w});
  out.Line({11702 - x, 8191 - w});
  out.Line({11702 - x, y});
  out.Line({3511, y});
  out.Line({5851, 0});
  out.Line({8191, y});
  out.Line({x, y});
  out.Line({x, 8191});
  out.Line({0, 8191});
  out.Line({0, 8191 - w});
  return out.Finish();
}

int ArrowCallback(CRichGraph& o, void*, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                  int message) {
  // The y of the second adjust pair is not a position but the kind of arrow. It is read and not
  // written here, and it chooses the handle's limits and how the path is changed.
  const int variant = GetY(adjust, 1);
  if (message == kObjMsgDragBegin) {
    adjustDrag.handle = 0;
    adjustDrag.startPoint = o.FlipPoint(Point{GetX(adjust, 0), GetY(adjust, 0)});
    return 1;
  }
  if (message != kObjMsgDragStep) return 1;
  Point p = o.FlipPoint(Point{adjustDrag.startPoint.x + offset.x, adjustDrag.startPoint.y + offset.y});
  int xLow = 0, xHigh = 8191, yLow = 0, yHigh = 4095;
  bool useY = true;
  switch (variant) {
    case 2:
    case 3:
      xHigh = 4095;
      yHigh = 8191;
      break;
    case 5: xHigh = 4095; break;
    case 6:
      xLow = 4095;
      yHigh = 2340;
      break;
    case 7: xLow = 5850; break;
    case 8: xLow = 1279; break;
    case 10:
    case 11: useY = false; break;
    case 4: xHigh = 4095; break;
    case 9: xLow = 1023; break;
    default: break;
  }
  p.x = std::clamp(p.x, xLow, xHigh);
  // Where the handle moves only sideways, the stored y is kept and the y rewrite below is skipped.
  p.y = useY ? std::clamp(p.y, yLow, yHigh) : GetY(adjust, 0);
  SetX(adjust, 0, p.x);
  SetY(adjust, 0, p.y);
  if (variant == 6) {
    path = RoundedRightArrowPath(p.x, p.y);
  } else if (variant == 7) {
    path = RightAngleUpArrowPath(p.x, p.y);
  } else {
    const Point d = DefaultHandle(o, 0);
    // x and y have separate rewrites with separate axis masks, so a y word that happens to equal
    // the default x stays. Moving a default of (6000, 2000) to (5000, 1500) turns x words 6000
    // into 5000 and 2191 into 3191, and y words 2000 into 1500 and 6191 into 6691.
    const ValueRewrite xs[] = {{d.x, p.x}, {8191 - d.x, 8191 - p.x}};
    RewriteByValue(DefaultPath(o), path, xs, 1);
    if (useY) {
      const ValueRewrite ys[] = {{d.y, p.y}, {8191 - d.y, 8191 - p.y}};
      RewriteByValue(DefaultPath(o), path, ys, 2);
    }
  }
  return 1;
}

// The cross arrow from the head's outer corner a (on the top edge), the
// shaft edge s and the head length l; every arm repeats the top arm.
Words CrossArrowPath(int a, int s, int l) {
  // Capitals are the mirrored coordinates, which give the other arms from the same three numbers.
  // With a = 3000, s = 3500 and l = 2000, the top head is 3000 to 5191 wide at y 2000 and its
  // shaft 3500 to 4691.
  const int A = 8191 - a, S = 8191 - s, L = 8191 - l;
  PathBuilder out;
  out.Move({4095, 0});
  for (const Point p : std::initializer_list<Point>{
           {A, l}, {S, l}, {S, s}, {L, s}, {L, a}, {8191, 4095}, {L, A}, {L, S}, {S, S}, {S, L}, {A, L}, {4095, 8191},
           {a, L}, {s, L}, {s, S}, {l, S}, {l, A}, {0, 4095},    {l, a}, {l, s}, {s, s}, {s, l}, {a, l}, {4095, 0}})
    out.Line(p);
  return out.Finish();
}

int CrossArrowCallback(CRichGraph& o, void* params, const ObjectDrawParams*, Words& adjust, Words& path, Point offset,
                       int message) {
  if (message == kObjMsgDragBegin) {
    adjustDrag.handle = HandleIndex(params) == 1 ? 1 : 0;
    adjustDrag.startPoint = o.FlipPoint(Point{GetX(adjust, adjustDrag.handle), GetY(adjust, adjustDrag.handle)});
    return 1;
  }
  if (message != kObjMsgDragStep) return 1;
  Point p = o.FlipPoint(Point{adjustDrag.startPoint.x + offset.x, adjustDrag.startPoint.y + offset.y});
  p.x = std::max(p.x, 0);
  p.y = std::max(p.y, 0);
  int a = GetX(adjust, 0), s = GetX(adjust, 1), l = GetY(adjust, 1);
  if (adjustDrag.handle == 0) {
    // Keeps the head at least as wide as the shaft (a up to s) and clear of the neighbouring arms'
    // heads (a from l). The min keeps the lower limit from exceeding the upper, which std::clamp
    // does not allow. With l = 2000 and s = 3500, a drag to 1000 stops at 2000.
    a = std::clamp(p.x, std::min(l, s), s);
    SetX(adjust, 0, a);
  } else {
    // This handle moves the shaft edge with x and the head length with y. Its limits come from a,
    // which stays as it is, so the same order of l, a and s holds afterwards.
    s = std::clamp(p.x, std::min(a, 4095), 4095);
    l = std::clamp(p.y, 0, a);
    SetX(adjust, 1, s);
    SetY(adjust, 1, l);
  }
  path = CrossArrowPath(a, s, l);
  return 1;
}

}  // namespace

void RewriteByValue(std::span<const std::uint16_t> defaultPath, std::vector<std::uint16_t>& path,
                    std::span<const ValueRewrite> rewrites, int axes, int firstOp, int lastOp) {
  // Walks both paths in step. The default path tells which words belong to the handle, and the new
  // values go into the path in use. Comparing with the path in use would fail after one step: once
  // 2047 has become 1000, the next step could not find it. The opcodes must match; at the first
  // difference the walk ends, and words already changed stay changed.
  std::size_t at = 0;
  for (int op = 0; at < defaultPath.size() && at < path.size() && op < lastOp; ++op) {
    const std::uint16_t c = defaultPath[at];
    const int count = ShapeOperandCount(c);
    if (c == kShapeOpEnd || count < 0 || path[at] != c || at + 1 + static_cast<std::size_t>(count) > path.size() ||
        at + 1 + static_cast<std::size_t>(count) > defaultPath.size())
      return;
    if (op >= firstOp && c != kShapeOpTextArea) {
      for (int k = 0; k < PointOperands(c); ++k) {
        const std::size_t x = at + 1 + 2 * static_cast<std::size_t>(k);
        // Such a pair names a point register instead of a coordinate, so neither word may be
        // replaced.
        if (defaultPath[x] == kShapeRegisterPoint) continue;
        for (int axis = 0; axis < 2; ++axis) {
          // Bit 0 of axes stands for x and bit 1 for y, so 3 means both.
          if (!(axes & (1 << axis))) continue;
          const std::size_t word = x + static_cast<std::size_t>(axis);
          for (const ValueRewrite& r : rewrites) {
            // 0 and 8191 are the edges of the unit square. They stay put even when a handle's
            // default lies on an edge; otherwise the shape's whole border would move with it. The
            // first rewrite that fits wins.
            if (r.from == 0 || r.from == 8191 || defaultPath[word] != r.from) continue;
            path[word] = Word(r.to);
            break;
          }
        }
      }
    }
    at += static_cast<std::size_t>(count) + 1;
  }
}

void InstallShapeAdjustFunctions() {
  const std::pair<int, ShapeAdjustFunction> members[] = {
      {kShapeAdjustCurve, &CurveCallback},
      {kShapeAdjustParallelogram, &ParallelogramCallback},
      {kShapeAdjustTrapezoid, &TrapezoidCallback},
      {kShapeAdjustRoundRect, &RoundRectCallback},
      {kShapeAdjustOctagon, &RoundRectCallback},  // the cut size is operand 5 of operation 0 as well
      {kShapeAdjustTriangle, &TriangleCallback},
      {kShapeAdjustHexagon, &HexagonCallback},
      {kShapeAdjustCross, &RoundRectCallback},  // the notch size, likewise
      {kShapeAdjustCylinder, &CylinderCallback},
      {kShapeAdjustCone, &ConeCallback},
      {kShapeAdjustCube, &CubeCallback},
      {kShapeAdjustBevel, &BevelCallback},
      {kShapeAdjustFoldedCorner, &FoldedCornerCallback},
      {kShapeAdjustSmiley, &SmileyCallback},
      {kShapeAdjustRing, &RingCallback},
      {kShapeAdjustNoSymbol, &NoSymbolCallback},
      {kShapeAdjustConcaveRect, &ConcaveRectCallback},
      {kShapeAdjustArc, &ArcCallback},
      {kShapeAdjustDimensionLine, &DimensionLineCallback},
      {kShapeAdjustConnector, &ConnectorCallback},
      {kShapeAdjustFourPointStar, &FourPointStarCallback},
      {kShapeAdjustCallout, &CalloutCallback},
      {kShapeAdjustArrow, &ArrowCallback},
      {kShapeAdjustCrossArrow, &CrossArrowCallback},
  };
  // Fills empty slots only, so a callback installed earlier is kept and a second call changes
  // nothing.
  for (const auto& [id, function] : members)
    if (!ShapeAdjustFunctions[id]) ShapeAdjustFunctions[id] = function;
}

}  // namespace pageview
