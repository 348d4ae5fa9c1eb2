/*
 * Routes requests for a print-control code to the dialog that answers them. Installation plugs the
 * hub and the picture chooser into hooks of the document class and the object properties dialog.
 * Format commands go through one switch instead, which reports only whether a code was accepted;
 * the code itself travels in the document.
 */
#include "dialogs/codes/code_dialogs.h"

#include <QDialog>

#include "dialogs/codes/code_parameter_dialog.h"
#include "dialogs/codes/effect_dialogs.h"
#include "dialogs/codes/font_map_dialog.h"
#include "dialogs/codes/font_size_dialogs.h"
#include "dialogs/codes/image_file_dialog.h"
#include "dialogs/codes/print_code_dialog.h"
#include "dialogs/objects/object_properties_dialog.h"
#include "document/efad_doc.h"

namespace dialogs {

namespace {

// The first character goes in the high byte, the reverse of DecodedCode, which keeps the class
// low: 'J', 'A' gives 0x4A41. The unsigned casts stop a negative char from spreading its sign
// bits.
constexpr std::uint16_t Code(char a, char b) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b));
}

// Only the accept result comes back, so the dialog must have put its code into doc before exec
// returns; the dialog object is gone afterwards.
template <typename Dialog>
bool Run(document::CEFADDoc& doc, QWidget* parent) {
  Dialog dialog(doc, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

void InstallCodeDialogs() {
  // Repeated calls assign the same hooks again, which also replaces any double put there in
  // between.
  document::CEFADDoc::RunPrintCodeDialog = &RunPrintCodeDialog;
  // The pictures of page objects: the image file dialog of the object's
  // kind, its placement taken back whatever the answer.
  ObjectPropertiesDialog::ThePictureChooser() = [](QWidget* parent, int kind, int placement) {
    ImageFileDialog dialog(kind, parent);
    dialog.placement = placement;
    const bool chosen = dialog.exec() == QDialog::Accepted;
    ObjectPropertiesDialog::PictureChoice choice;
    choice.placement = dialog.placement;
    if (chosen && !dialog.picturePath.empty()) choice.path = dialog.picturePath;
    return choice;
  };
}

// Relies on the commands being contiguous, 0x4A41 to 0x4A4E. A command outside that span needs
// this test changed as well as the switch below.
bool IsCodeCommand(std::uint16_t code) { return code >= Code('J', 'A') && code <= Code('J', 'N'); }

bool RunCodeCommandDialog(document::CEFADDoc& doc, std::uint16_t code, QWidget* parent) {
  switch (code) {
    case Code('J', 'A'): return AskFontCode(doc, 0, parent);
    case Code('J', 'B'): return AskFontCode(doc, 1, parent);
    case Code('J', 'C'): return AskStandardFontSizeCode(doc, parent);
    case Code('J', 'D'): return Run<DecorationDialog>(doc, parent);
    case Code('J', 'E'): return Run<ForegroundDialog>(doc, parent);
    case Code('J', 'F'): return Run<BackgroundDialog>(doc, parent);
    case Code('J', 'G'): return Run<UnderlineDialog>(doc, parent);
    case Code('J', 'H'): return Run<ShadowDialog>(doc, parent);
    case Code('J', 'I'): return AskColorCode(doc, 0, parent);
    case Code('J', 'J'): return AskColorCode(doc, 3, parent);
    case Code('J', 'K'): return AskCharSpacingCode(doc, parent);
    case Code('J', 'L'): return AskLineSpacingCode(doc, parent);
    case Code('J', 'M'): return AskCharRaiseCode(doc, parent);
    case Code('J', 'N'): return AskCharBackspaceCode(doc, parent);
    default: return false;
  }
}

}  // namespace dialogs
