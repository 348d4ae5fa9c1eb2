/*
 * Holds one process-wide table of replaceable functions through which editing commands reach cell
 * finishing, re-flow and splitting. The table is filled on the first call and handed out by
 * reference, so a member assigned later takes effect from the next call on.
 */
#include "editing/edit_hooks.h"

#include "editing/line_commands.h"
#include "editing/paragraph_reform.h"
#include "editing/table_formulas.h"
#include "editing/table_editing.h"
#include "editing/words_reflow.h"

namespace editing {

EditHooks& TheEditHooks() {
  // The commands that exist are in force from the start; tests put others
  // in their place.
  static EditHooks hooks = [] {
    EditHooks h;
    h.onCellEdited = FinishEditedCell;
    h.splitLine = [](document::CEFADDoc& doc, int line, int column, int indentMode, char lineEnd) {
      return SplitLine(doc, line, column, indentMode, static_cast<unsigned char>(lineEnd));
    };
    h.splitTableCell = SplitTableCell;
    h.resizeTableColumn = ResizeTableColumn;
    h.reflowAtCaret = ReflowAtCaret;
    h.reformRange = ReformRange;
    h.findSpecialItemLine = [](document::CEFADDoc& doc, int group, int line, int column) {
      return FindSpecialItemLine(doc, group, line, column);
    };
    h.pageWrapColumn = PageWrapColumn;
    h.wrapLongLine = [](document::CEFADDoc& doc, int& line, int& column) { WrapLongLine(doc, line, column); };
    return h;
  }();
  return hooks;
}

void OnCellEdited(document::CEFADDoc& doc, int line, int column) {
  // The test is needed because calling an empty std::function throws; with the hook cleared,
  // leaving a cell simply does nothing.
  if (auto& hook = TheEditHooks().onCellEdited) hook(doc, line, column);
}

}  // namespace editing
