/*
 * Puts chosen print-control codes into the document's shared choice record and holds the helpers
 * around that step. Callers hand a finished code to one of two store functions, which overwrite
 * the code and its length but only add flag bits. Previews go another way: a decoded pair passes
 * through CurrentForm to become the bytes a sample line needs. Colour and picture choices run
 * through function objects that can be replaced, and picture names can be tested before they stand
 * in a code.
 */
#include "dialogs/codes/code_choice.h"

#include <QApplication>

#include "dialogs/controls/color_combo.h"
#include "dialogs/files/file_choice.h"
#include "dialogs/files/file_dialog.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "platform/prompter.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/line_records.h"
#include "textcore/units.h"

namespace dialogs {

const std::string& SampleText() {
  static const std::string text = platform::G("字表编辑EFAD");
  return text;
}

// Flag bits from an earlier choice survive this, so a caller that needs this kind of code alone
// must start from a cleared choice.
void StoreTwoByteCode(document::CEFADDoc& doc, unsigned char codeClass, unsigned char parameter) {
  document::ControlCodeChoice& choice = doc.m_controlCodeChoice;
  choice.m_flags |= document::ControlCodeChoice::kTwoByteCode;
  choice.m_length = 2;
  choice.m_code = {static_cast<char>(codeClass), static_cast<char>(parameter)};
}

void StoreTextCode(document::CEFADDoc& doc, std::string_view text, std::uint32_t flag) {
  document::ControlCodeChoice& choice = doc.m_controlCodeChoice;
  choice.m_flags |= flag;
  choice.m_code.assign(text);
  choice.m_length = static_cast<std::uint32_t>(text.size());
}

// Converts in place in a two-byte buffer. The explicit length keeps both bytes in the string even
// if one of them is zero.
std::string CurrentForm(unsigned char codeClass, unsigned char parameter) {
  char code[2] = {static_cast<char>(codeClass), static_cast<char>(parameter)};
  textcore::ConvertOldCode(code, code);
  return std::string(code, 2);
}

std::string CurrentForm(std::uint16_t decoded) {
  if (decoded == kNoCode) return {};
  return CurrentForm(static_cast<unsigned char>(decoded & 0xFF), static_cast<unsigned char>(decoded >> 8));
}

std::optional<platform::ColorRef> CodeNameRowColor(int row) {
  if (row < 0 || row >= textcore::kCodeNameTableSize) return std::nullopt;
  const std::string_view caret = textcore::CodeNameTable[static_cast<std::size_t>(row)].caret;
  if (caret.size() <= 3) return std::nullopt;
  platform::ColorRef color = 0;
  if (!textcore::ParseColorText(caret, 3, color) || color == ColorAutomatic) return std::nullopt;
  return color;
}

std::optional<platform::ColorRef> ChooseColor(QWidget* parent) {
  const ColorCombo::ColorChooser& chooser = ColorCombo::TheColorChooser();
  if (!chooser) return std::nullopt;
  return chooser(parent);
}

std::optional<std::string> PictureNameRefusal(std::string_view name, bool endsAtComma) {
  if (name.size() > textcore::kMaxInlineNameLength)
    return platform::G("图像文件的路径名超过260字节,打印控制码容纳不下.请把图像文件移到较短的路径下再选.");
  // The code runs to the bracket that closes its opening one: the name's
  // brackets must pair up in order (GBK pairs hold no ASCII brackets).
  int depth = 0;
  bool comma = false;
  for (std::size_t i = 0; i < name.size(); i += textcore::GbkUnitLength(name, i)) {
    const char b = name[i];
    if (textcore::GbkUnitLength(name, i) == 2) continue;
    if (b == '(') ++depth;
    // A closing bracket without an opening one stops the scan with depth at -1, so "a)b(.bmp" is
    // refused although its brackets are equal in number; "a(1).bmp" returns to 0 and passes. A
    // comma missed by the early stop does not matter, because the bracket refusal is tested first.
    if (b == ')' && --depth < 0) break;
    if (b == ',') comma = true;
  }
  if (depth != 0) return platform::G("图像文件名中的括号不成对,打印控制码容纳不下.请把图像文件改名后再选.");
  if (endsAtComma && comma) return platform::G("嵌入图像的文件名中不能有逗号.请把图像文件改名后再选.");
  return std::nullopt;
}

bool RefusePictureName(std::string_view name, bool endsAtComma) {
  const std::optional<std::string> why = PictureNameRefusal(name, endsAtComma);
  if (!why) return false;
  platform::AfxMessageBox(*why, platform::MB_OK | platform::MB_ICONSTOP);
  return true;
}

PictureFileChooser& ThePictureFileChooser() {
  static PictureFileChooser chooser = [](QWidget* parent, std::string_view title) -> std::optional<std::string> {
    // The program's file dialog, starting in the folder of the last choice
    // of the run.
    static std::string folder;
    FileChoice choice;
    choice.title = title;
    choice.flags = kOfnHideReadOnly | kOfnPathMustExist | kOfnFileMustExist;
    choice.filter = PictureFileFilter();
    choice.folder = folder;
    std::optional<std::string> path = ChooseFile(choice, parent);
    if (path) {
      // The kept folder includes its trailing separator: "D:/pics/a.bmp" leaves "D:/pics/". A
      // cancelled dialog leaves the folder as it was.
      const std::size_t slash = path->find_last_of("/\\");
      if (slash != std::string::npos) folder = path->substr(0, slash + 1);
    }
    return path;
  };
  return chooser;
}

}  // namespace dialogs
