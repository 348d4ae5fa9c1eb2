#include "editing/edit_hooks.h"

namespace editing {

EditHooks& TheEditHooks() {
  static EditHooks hooks;
  return hooks;
}

void OnCellEdited(document::CEFADDoc& doc, int line, int column) {
  if (auto& hook = TheEditHooks().onCellEdited) hook(doc, line, column);
}

}  // namespace editing
