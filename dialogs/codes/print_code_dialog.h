// The print-control command hub ("打印控制命令选择对话框"): a grid of 27
// buttons, one a kind of code. Each stores a fixed code or opens the dialog
// that chooses it; the hub closes as soon as a code is stored in the
// document's ControlCodeChoice. For the codes that fill or decorate a
// rectangular area the hub supplies the area of the rectangular block and
// moves the insertion point to its top-left corner.
#pragma once

#include <string>

#include "dialogs/controls/button_grid_dialog.h"

namespace document {
class CEFADDoc;
}

namespace dialogs {

class PrintCodeDialog : public ButtonGridDialog {
 public:
  // Clears the document's choice. line and column are the insertion point,
  // moved by the area codes.
  PrintCodeDialog(document::CEFADDoc& doc, int& line, int& column, QWidget* parent = nullptr);

  // Appends "(lines - 1,width in full-width cells" of the rectangular block;
  // false when the block's columns cannot be found.
  bool AppendBlockArea(std::string& text) const;
  bool OnCommand(int id) override;

 private:
  // The area codes: the opening, the area, the dialog's part and ")".
  bool StoreAreaCode(const char* opening, const std::string& argument);

  document::CEFADDoc& doc_;
  int& line_;
  int& column_;
};

// Runs the hub for the document and the insertion point; installed as the
// document's print-control dialog.
void RunPrintCodeDialog(document::CEFADDoc& doc, int& line, int& column);

}  // namespace dialogs
