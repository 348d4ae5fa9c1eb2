// The table of the 78 geometric shapes and their path language.
//
// Each shape is a row of ShapeTable: its name, category and behaviour
// flags, the adjust callback that moves its handles, its default path and
// the default values of its adjust handles. A ShapePath is a program of
// 16-bit words on the unit square 0..8191 (x right, y down): an opcode word,
// then a fixed number of operand words; the word 0 ends it.
//
//   op  operands                         operation
//    1  x1 y1 x2 y2                      a separate line
//    2  x1 y1 x2 y2 f                    a line with arrow heads (f bit 1 at
//                                        the second point, bit 0 at the first)
//    3  x y                              move to
//    4  x y                              line to
//    5  three points                     cubic Bezier from the current point
//    6  three points                     as 5; a move in the drag outline
//    7  rectangle, angle                 ellipse, turned by the angle
//    8  rectangle, c                     rounded rectangle
//    9  rectangle                        rectangle
//   10  rectangle, h, v, d, s, id        text area
//   11  rectangle, c                     rectangle with cut corners
//   12  rectangle, c                     rectangle with notched corners
//   13  x y                              line to; a move in the drag outline
//   14  rectangle, x y                   move to the ellipse point toward (x, y)
//   15  rectangle, x y                   line to that point
//   16  rectangle, x y                   elliptic arc to that point
//   17  rectangle, x y                   the same, turning the other way
//   18  rectangle, x1 y1, x2 y2, angle   open arc
//   19  as 18                            pie
//   20  as 18                            chord
//   21  r                                point register r = the current point
//   22  rectangle, x y, r                register r = the ellipse point
//   23  x y                              horizontal line to x
//   24  x y                              vertical line to y
// Rectangles are two corners x1 y1 x2 y2. For 3, 4, 13, 23 and 24 an x of
// 0xFFFF takes point register y instead. Corner sizes c are taken from the
// shorter side: min(MulDiv(c, W, 8191), MulDiv(c, H, 8191)).
//
// The paths of all rows lie in one packed word stream: a row's path, one
// word n (its number of adjust values), then, when n > 0, the 2n words of
// the values and a 0 that nothing reads. BuildShapeGeometry cuts the stream
// into the rows once, before the table is first used.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pageview {

inline constexpr int kShapeCount = 78;

// Category codes (the low 16 bits of a row's flags).
enum ShapeCategory {
  kShapeBasic = 0,
  kShapeFlowchart = 2,
  kShapeCallout = 3,
  kShapeStar = 4,
  kShapeArrow = 5,
};

// Behaviour flags (the high bits).
enum ShapeFlags : std::uint32_t {
  kShapeOpenPath = 0x10000,     // no fill region, hit anywhere in its rectangle
  kShapeShadedFaces = 0x20000,  // the callback shades faces after the fill
  kShapeHasTextArea = 0x40000,  // the path holds a text area (set by the builder)
  kShapeCurve = 0x80000,        // new objects are not filled
};

// The adjust callbacks of the rows (the members of the adjust-handle
// family); 0 for a row without one.
enum ShapeAdjustCallback {
  kShapeAdjustNone = 0,
  kShapeAdjustCurve,
  kShapeAdjustParallelogram,
  kShapeAdjustTrapezoid,
  kShapeAdjustRoundRect,
  kShapeAdjustOctagon,
  kShapeAdjustTriangle,
  kShapeAdjustHexagon,
  kShapeAdjustCross,
  kShapeAdjustCylinder,
  kShapeAdjustCone,
  kShapeAdjustCube,
  kShapeAdjustBevel,
  kShapeAdjustFoldedCorner,
  kShapeAdjustSmiley,
  kShapeAdjustRing,
  kShapeAdjustNoSymbol,
  kShapeAdjustConcaveRect,
  kShapeAdjustArc,
  kShapeAdjustDimensionLine,
  kShapeAdjustConnector,
  kShapeAdjustFourPointStar,
  kShapeAdjustCallout,
  kShapeAdjustArrow,
  kShapeAdjustCrossArrow,
  kShapeAdjustCallbackCount
};

// Path opcodes.
enum ShapeOpcode : std::uint16_t {
  kShapeOpEnd = 0,
  kShapeOpLine = 1,
  kShapeOpArrowLine = 2,
  kShapeOpMoveTo = 3,
  kShapeOpLineTo = 4,
  kShapeOpBezier = 5,
  kShapeOpBezierMove = 6,
  kShapeOpEllipse = 7,
  kShapeOpRoundRect = 8,
  kShapeOpRectangle = 9,
  kShapeOpTextArea = 10,
  kShapeOpChamferedRect = 11,
  kShapeOpNotchedRect = 12,
  kShapeOpInnerLineTo = 13,
  kShapeOpEllipseMoveTo = 14,
  kShapeOpEllipseLineTo = 15,
  kShapeOpArcTo = 16,
  kShapeOpArcToReverse = 17,
  kShapeOpArc = 18,
  kShapeOpPie = 19,
  kShapeOpChord = 20,
  kShapeOpStorePoint = 21,
  kShapeOpStoreEllipsePoint = 22,
  kShapeOpHorizontalLineTo = 23,
  kShapeOpVerticalLineTo = 24,
};
inline constexpr std::uint16_t kShapeRegisterPoint = 0xFFFF;
inline constexpr int kShapePointRegisters = 10;

struct ShapeEntry {
  const char* name = "";  // GBK
  std::uint32_t flags = 0;
  int callback = kShapeAdjustNone;
  const std::uint16_t* path = nullptr;
  int pathLength = 0;  // words, the terminating 0 included
  const std::uint16_t* adjustDefaults = nullptr;
  int adjustDefaultsLength = 0;  // words, 2 a value

  int Category() const { return static_cast<int>(flags & 0xFFFF); }
  std::span<const std::uint16_t> Path() const { return {path, static_cast<std::size_t>(pathLength)}; }
  std::span<const std::uint16_t> AdjustDefaults() const {
    return {adjustDefaults, static_cast<std::size_t>(adjustDefaultsLength)};
  }
};

struct ShapeCategoryEntry {
  int code;
  const char* name;  // GBK
};
// The categories in the order the shape library shows them.
extern const ShapeCategoryEntry ShapeCategoryTable[5];

// Cuts the path stream into the rows and sets kShapeHasTextArea; runs once
// (later calls do nothing).
void BuildShapeGeometry();
// The row of a shape index (built on first use); none outside 0 to 77.
const ShapeEntry* GetShapeEntry(int index);
// The operand count of an opcode; -1 outside the table.
int ShapeOperandCount(int opcode);
// The position after n operations (an unknown opcode stays where it is).
const std::uint16_t* SkipShapeOps(const std::uint16_t* path, int n);
// The same within a word span: the index after n operations, never past the
// span's end.
std::size_t SkipShapeOps(std::span<const std::uint16_t> path, std::size_t at, int n);

}  // namespace pageview
