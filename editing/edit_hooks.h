// Calls the editing commands make into commands that are built later in the
// order of things (the table formulas' cell finishing). Each call does nothing
// until its command exists; the commands call them at the places their rules
// name, so nothing changes for them when the hooks fill in.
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
};

// The hooks in force; empty members do nothing.
EditHooks& TheEditHooks();

// CEFADDoc::OnCellEdited: finishes the cell being left.
void OnCellEdited(document::CEFADDoc& doc, int line, int column);

}  // namespace editing
