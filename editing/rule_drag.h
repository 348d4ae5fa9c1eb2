// Dragging a rule of a text table: the page window asks for the extent of
// the rule under the mouse and the room it may move in, draws the feedback
// itself, and on release asks for the rule to be moved by whole rows or
// two-column steps.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

struct TableRuleExtent {
  // The lines the vertical rule through the position runs over (both the
  // position's line when there is none).
  int firstLine = 0;
  int lastLine = 0;
  // Byte offsets of the first and last table-line character of the
  // horizontal rule through the position (both the position when none).
  int startOffset = 0;
  int endOffset = 0;
  // Room for a horizontal rule: lines above and below whose character at
  // the position's display column has neither a left nor a right arm.
  int rowsAbove = 0;
  int rowsBelow = 0;
  // Room for a vertical rule: two-column steps left and right on the line
  // free of characters with an upward or downward arm (at most 40 right).
  int columnsLeft = 0;
  int columnsRight = 0;
};

// The rule under (line, byte offset): 0 when it can be dragged; -2 when the
// line does not exist or no table-line character starts at the offset; -3
// when the rule's ends are malformed; -1 when there is neither a vertical
// rule of more than one line nor a horizontal rule at least two columns
// wide. The extent is set to its neutral values first.
int GetTableRuleExtent(const document::CEFADDoc& doc, int line, int offset, int wholeRule, TableRuleExtent& extent);

// Moves the rule at (line, byte offset): positive row steps move a
// horizontal rule down (empty rows inserted above it), negative ones up
// (empty rows above it removed); positive column steps widen the column at
// the rule, negative ones narrow the column left of it, never squeezing
// text out of the rule's line. The caller brackets it in an undo record.
void MoveTableRule(document::CEFADDoc& doc, int line, int offset, int columnSteps, int rowSteps);

}  // namespace editing
