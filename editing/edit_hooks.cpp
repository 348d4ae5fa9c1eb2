#include "editing/edit_hooks.h"

#include "editing/line_commands.h"
#include "editing/table_editing.h"

namespace editing {

EditHooks& TheEditHooks() {
  // The commands that exist are in force from the start; tests put others
  // in their place.
  static EditHooks hooks = [] {
    EditHooks h;
    h.splitLine = [](document::CEFADDoc& doc, int line, int column, int indentMode, char lineEnd) {
      return SplitLine(doc, line, column, indentMode, static_cast<unsigned char>(lineEnd));
    };
    h.splitTableCell = SplitTableCell;
    h.resizeTableColumn = ResizeTableColumn;
    return h;
  }();
  return hooks;
}

void OnCellEdited(document::CEFADDoc& doc, int line, int column) {
  if (auto& hook = TheEditHooks().onCellEdited) hook(doc, line, column);
}

}  // namespace editing
