// The adjust handles of the geometric shapes: one callback a family of rows
// (see ShapeAdjustCallback), which turns a drag of a yellow handle into new
// handle values (key 2) and rewrites the operands of the object's own path
// (key 3), and, for the shapes with shaded faces, paints those faces after
// the fill.
//
// Every callback follows the same protocol (see ShapeAdjustFunction):
//   174  the drag begins: the handle's flip-mapped start is remembered;
//   176  a drag step: new value = the flip mapping of (start + offset),
//        clamped to the callback's range; the handle and the path follow;
//   179  the faces are filled with tints of the object's fill colour.
// Flip mapping: x is taken through FlipX, y through FlipY, both when the
// drag starts and when the value is stored, so the handle follows the mouse
// on the page while the stored value stays in the shape's own coordinates.
// Writing a value keeps the handle's kind and axis bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pageobjects/rich_graph.h"

namespace pageview {

// Fills the table of callbacks (ShapeAdjustFunctions) where an entry is
// still empty; the shapes call it before their first callback.
void InstallShapeAdjustFunctions();

// "By value": every point operand of the default path that equals `from`
// becomes `to` in the path (same positions), for the x operands (axes bit
// 1) and the y operands (bit 2); text areas, register points and operands
// that are no coordinates are left alone. Operations outside [first, last)
// are skipped.
struct ValueRewrite {
  int from;
  int to;
};
void RewriteByValue(std::span<const std::uint16_t> defaultPath, std::vector<std::uint16_t>& path,
                    std::span<const ValueRewrite> rewrites, int axes, int firstOp = 0, int lastOp = 1 << 30);

}  // namespace pageview
