// The print-control code dialogs as the windows reach them: the hub is the
// document's print-control dialog (Ctl-code), and the format commands JA to
// JN of the text and page windows open one code dialog directly.
#pragma once

#include <cstdint>

class QWidget;

namespace document {
class CEFADDoc;
}

namespace dialogs {

// Makes the hub the document's print-control dialog and the image file
// dialog the chooser of page objects' pictures. The window program calls it
// at start-up; the windows call it again before they need it.
void InstallCodeDialogs();

// The code dialog of a format command JA to JN (the command code's two
// characters, first in the high byte): the Chinese and Western font
// dialogs, the standard size grid, decoration, foreground, background,
// underline and shadow, the foreground and table-line colours, character
// spacing, line spacing, raise and move back. The code is left in the
// document's choice; true when one was chosen. A code that is none of these
// gives false.
bool RunCodeCommandDialog(document::CEFADDoc& doc, std::uint16_t commandCode, QWidget* parent = nullptr);
bool IsCodeCommand(std::uint16_t commandCode);

}  // namespace dialogs
