// The print-control code dialogs leave their choice in the document's
// ControlCodeChoice and never change the text themselves: a two-byte code in
// its decoded form {class, parameter}, or a code text in plain ASCII (and
// GBK names). Bits are only ever ORed into the flags; a cancelled dialog
// leaves the choice as it found it.
//
// The code previews show a sample line: codes in their current (stored)
// form followed by a sample text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_context.h"

class QWidget;

namespace document {
class CEFADDoc;
}

namespace dialogs {

// "字表编辑EFAD", the sample text after a code (GBK).
const std::string& SampleText();

// Stores a two-byte code: bit 1 ORed in, length 2, class then parameter.
void StoreTwoByteCode(document::CEFADDoc& doc, unsigned char codeClass, unsigned char parameter);
// Stores a code text with its flag (bit 2 a caret code, bit 8 a code on a
// line of its own); the length is the text's.
void StoreTextCode(document::CEFADDoc& doc, std::string_view text, std::uint32_t flag);

// The current form of {class, parameter}, two bytes, as the previews show it.
std::string CurrentForm(unsigned char codeClass, unsigned char parameter);
// The current form of a code held as a 16-bit value (low byte class, high
// byte parameter); empty for 0xFFFF.
std::string CurrentForm(std::uint16_t decoded);
// A decoded code as the 16-bit value the dialogs pass around.
constexpr std::uint16_t DecodedCode(unsigned char codeClass, unsigned char parameter) {
  return static_cast<std::uint16_t>(codeClass | parameter << 8);
}
inline constexpr std::uint16_t kNoCode = 0xFFFF;

// The colour of a CodeNameTable row, read from its caret equivalent after
// its first three characters ("fc(" and the like); none when the row is
// empty, its text cannot be read or gives the automatic colour.
std::optional<platform::ColorRef> CodeNameRowColor(int row);

// The system colour dialog (any colour, black first): the chosen colour or
// none. Tests put a double in place of the dialog.
using ColorDialogChooser = std::function<std::optional<platform::ColorRef>(QWidget* parent)>;
std::optional<platform::ColorRef> ChooseColor(QWidget* parent);

// The picture file chooser of the embedded picture and the image dialog: the
// chosen path (GBK) or none. The window program's default is a file dialog
// with the picture filter; tests put a double here.
using PictureFileChooser = std::function<std::optional<std::string>(QWidget* parent, std::string_view titleGbk)>;
PictureFileChooser& ThePictureFileChooser();
// Why a picture file name cannot stand in a picture code, or none when it can
// (GBK): a name longer than the 260 bytes a code's name holds, a bracket that
// would end the code early or leave it open, or, in an embedded picture
// whose name ends at the first comma (`endsAtComma`), a comma.
std::optional<std::string> PictureNameRefusal(std::string_view name, bool endsAtComma);
// Shows the refusal of the name with the stop icon: true when refused.
bool RefusePictureName(std::string_view name, bool endsAtComma);

}  // namespace dialogs
