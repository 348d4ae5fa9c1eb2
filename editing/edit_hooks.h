// Calls the editing commands make into commands that sit beside or above
// them (the table formulas' cell finishing, the typeset re-flow). The hooks
// in force call the commands that exist; an empty hook does nothing, and
// tests put their own in place. The commands call them at the places their
// rules name, so nothing changes for them when a hook is filled in.
#pragma once

#include <functional>

namespace document {
class CEFADDoc;
}

namespace editing {

struct EditHooks {
  // A table cell is being left after an edit (line, caret byte column before
  // the cursor leaves the cell): the table formulas format its number and
  // recalculate the automatic formulas.
  std::function<void(document::CEFADDoc&, int line, int column)> onCellEdited;

  // --- typing: the operations it calls of commands still being built ---
  // Typeset re-flow after an edit (line, column in and out; the typed
  // character, 'A' to keep the cursor after the same number of characters).
  std::function<void(document::CEFADDoc&, int& line, int& column, int typed)> reflowAtCaret;
  // Re-flows the paragraphs of [first, last] keeping the cursor on its text;
  // 1 when it re-flowed.
  std::function<int(document::CEFADDoc&, int first, int last, int& line, int& column)> reformRange;
  // The line of the next code of the group from the position, or the last
  // line.
  std::function<int(document::CEFADDoc&, int group, int line, int column)> findSpecialItemLine;
  // The display column at which the line reaches the page's right edge.
  std::function<int(document::CEFADDoc&, int line)> pageWrapColumn;
  // Wraps an over-long typeset line into soft-return lines (line and column
  // in and out).
  std::function<void(document::CEFADDoc&, int& line, int& column)> wrapLongLine;
  // Splits a line at the column (indent mode 0 none, 1 left margin, 2 with a
  // first-line indent; the first part's line-end byte).
  std::function<int(document::CEFADDoc&, int line, int column, int indentMode, char lineEnd)> splitLine;
  // Splits a table cell at the 1-based position: the cell text from there on
  // moves into the cell below; 1 when split.
  std::function<int(document::CEFADDoc&, int line, int position)> splitTableCell;
  // Widens (narrow 0) or narrows (narrow 1) the table column at the cursor on
  // every row of the table.
  std::function<void(document::CEFADDoc&, int& line, int column, int narrow, int confirm)> resizeTableColumn;
};

// The hooks in force; empty members do nothing.
EditHooks& TheEditHooks();

// CEFADDoc::OnCellEdited: finishes the cell being left.
void OnCellEdited(document::CEFADDoc& doc, int line, int column);

}  // namespace editing
