// The ruled-line tools: short horizontal and vertical table lines set,
// thickened and erased in place (Short-- "增/消短横线", Short-| "增/消短竖线"),
// and table lines drawn along a rectangle block (Blk-Draw "以块画线").
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// CEFADDoc::ToggleShortHorizontalLine: on a horizontal table line the piece
// between its junctions goes thick, thin or away (step 0 and 1 swap thin and
// thick, step 2 removes); elsewhere a new line is drawn between the nearest
// table-line characters of the line. 1 when the line changed, else 0.
int ToggleShortHorizontalLine(document::CEFADDoc& doc, int line, int& column, int step);
// CEFADDoc::ToggleShortVerticalLine: the same down a display column.
int ToggleShortVerticalLine(document::CEFADDoc& doc, int line, int& column, int step);

// Results of DrawLinesByBlock.
inline constexpr int kDrewNothing = 0;
inline constexpr int kDrewHorizontal = 1;
inline constexpr int kDrewVertical = 2;
inline constexpr int kDrewDiagonal = 9;  // the caller shows the codes

// CEFADDoc::DrawLinesByBlock: along the rectangle block, a horizontal line
// (one line), a vertical line (one column) or a diagonal code (several lines
// and columns, or always with `alwaysDiagonal`). Weight 0 toggles each arm
// drawn (none, thin, thick, none), 1 or 2 sets it, a negative weight erases.
// Line and column receive where a diagonal code went. The block is dropped.
int DrawLinesByBlock(document::CEFADDoc& doc, int& line, int& column, int weight, bool alwaysDiagonal, bool upward);

}  // namespace editing
