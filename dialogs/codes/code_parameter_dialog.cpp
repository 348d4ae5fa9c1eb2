/*
 * Turns a typed number or a picked colour into a print-control code and leaves it in the
 * document's choice. For numbers the edit field holds the state: a change of its text recomputes
 * the code and rebuilds the sample, and accepting reads the field once more and stores the result.
 * Title, prompt and start value must be set between construction and exec, as AskParameter does.
 * Colours take a separate path, where a colour found in the name table becomes a two-byte code and
 * any other becomes a caret text.
 */
#include "dialogs/codes/code_parameter_dialog.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/codes/color_dialogs.h"
#include "dialogs/codes/up_down.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/codes.h"
#include "textcore/numbers.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

using text::U;

}  // namespace

// The clamp works on the 64-bit value before it is narrowed, so a huge number stops at the edge of
// the range instead of wrapping round: 4294967297 gives a line spacing of 127, not 1.
std::uint16_t CodeParameterCode(int kind, std::int64_t value) {
  switch (kind) {
    case kLineSpacingCode: {
      const int v = static_cast<int>(std::clamp<std::int64_t>(value, -63, 127));
      if (v >= 0) return DecodedCode(0x9B, static_cast<unsigned char>(0x80 + v));
      // Negative spacing has a class of its own and counts from -1, since zero belongs to the
      // other class: -1 gives 0x80 and -63 gives 0xBE. Under 0x9B, 0 gives 0x80 and 127 gives
      // 0xFF.
      return DecodedCode(0x88, static_cast<unsigned char>(0x80 + -(v + 1)));
    }
    case kCharSpacingCode:
      // The offset puts -63 at 0x80, 0 at 0xBF and 64 at 0xFF, so the range exactly fills the
      // upper half of the byte. Raise codes use the same mapping under another class.
      return DecodedCode(0x99, static_cast<unsigned char>(std::clamp<std::int64_t>(value, -63, 64) + 0xBF));
    case kRaiseCode:
      return DecodedCode(0x98, static_cast<unsigned char>(std::clamp<std::int64_t>(value, -63, 64) + 0xBF));
    case kMoveBackCode:
      return DecodedCode(0x97, static_cast<unsigned char>(std::clamp<std::int64_t>(value, 0, 127) + 0x80));
    default: return kNoCode;
  }
}

CodeParameterDialog::CodeParameterDialog(document::CEFADDoc& doc, int kind, QWidget* parent)
    : QDialog(parent), doc_(doc), kind_(kind) {
  auto* layout = new QVBoxLayout(this);
  auto* promptLabel = new QLabel(this);
  promptLabel->setObjectName(QStringLiteral("1081"));
  layout->addWidget(promptLabel);
  auto* row = new QHBoxLayout;
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("1083"));
  row->addWidget(edit_);
  auto* spin = new UpDownControl([this](int delta) { Step(delta); }, this);
  spin->setObjectName(QStringLiteral("1084"));
  row->addWidget(spin);
  layout->addLayout(row);
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new CodeSamplePreview(group);
  preview_->setObjectName(QStringLiteral("1008"));
  preview_->setMinimumSize(260, 70);
  groupLayout->addWidget(preview_);
  layout->addWidget(group);
  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);
  connect(edit_, &QLineEdit::textChanged, this, &CodeParameterDialog::UpdatePreview);
}

// The caller's members are applied here because they are not yet set when the constructor runs.
// UpdatePreview is called outright, since QLineEdit sends no textChanged when the new text equals
// the old, as on a second run with the same start value.
int CodeParameterDialog::exec() {
  setWindowTitle(platform::FromGbk(title));
  findChild<QLabel*>(QStringLiteral("1081"))->setText(platform::FromGbk(prompt));
  edit_->setText(QString::number(startValue));
  edit_->selectAll();
  edit_->setFocus();
  UpdatePreview();
  return QDialog::exec();
}

std::uint16_t CodeParameterDialog::ComputeCode() const {
  return CodeParameterCode(kind_, textcore::ParseIntWide(platform::ToGbk(edit_->text())));
}

void CodeParameterDialog::Step(int delta) {
  // The arrows do not clamp; the code does.
  const std::int64_t v = textcore::ParseIntWide(platform::ToGbk(edit_->text())) + delta;
  // Setting the text fires textChanged, which refreshes the sample. Stepping up from 127 in the
  // line spacing dialog shows 128 while the code stays that of 127.
  edit_->setText(QString::number(v));
  edit_->selectAll();
}

void CodeParameterDialog::UpdatePreview() {
  const std::string code = CurrentForm(ComputeCode());
  const std::string size = CurrentForm(0x92, 0x84);
  switch (kind_) {
    case kLineSpacingCode:
      preview_->lines[0] = code + size + "1." + SampleText();
      preview_->lines[1] = code + size + "2." + SampleText();
      break;
    case kCharSpacingCode:
      preview_->lines[0] = code + size + SampleText();
      // An empty second line switches PaintPreview to its vertically centred one-line layout; line
      // spacing needs two lines to show at all.
      preview_->lines[1].clear();
      break;
    default: {
      // "字表编辑" raised or moved back, in colour, after "EFAD".
      std::string line = "  EFAD    " + platform::G("字表编辑");
      // The replacements run from right to left, so each offset still holds whatever the length of
      // the pieces put in. The finished line is size, EFAD, code, colour, sample, which leaves
      // EFAD untouched by the code for comparison.
      line.replace(8, 2, CurrentForm(0x81, 0x83));
      line.replace(6, 2, code);
      line.replace(0, 2, size);
      preview_->lines[0] = line;
      preview_->lines[1].clear();
      break;
    }
  }
  preview_->update();
}

void CodeParameterDialog::accept() {
  const std::uint16_t code = ComputeCode();
  StoreTwoByteCode(doc_, static_cast<unsigned char>(code & 0xFF), static_cast<unsigned char>(code >> 8));
  QDialog::accept();
}

// ---------------------------------------------------------------------------
// Entry points

namespace {

bool AskParameter(document::CEFADDoc& doc, int kind, const char* title, const char* prompt, int start,
                  QWidget* parent) {
  CodeParameterDialog dialog(doc, kind, parent);
  dialog.title = platform::G(title);
  dialog.prompt = platform::G(prompt);
  dialog.startValue = start;
  return dialog.exec() == QDialog::Accepted;
}

// The first CodeNameTable row of a colour kind's group of 32.
int FirstColorRow(int kind) {
  switch (kind) {
    case 1: return 32;
    case 2: return 384;
    case 3: return 416;
    default: return 0;
  }
}

}  // namespace

bool AskLineSpacingCode(document::CEFADDoc& doc, QWidget* parent) {
  return AskParameter(doc, kLineSpacingCode, "行间距设定对话框", "设定行间距为 n 点 (-63-127):", 4, parent);
}

bool AskCharSpacingCode(document::CEFADDoc& doc, QWidget* parent) {
  return AskParameter(doc, kCharSpacingCode, "字间距设定对话框", "设定字符 n 点间距 (-63-64):", 0, parent);
}

bool AskCharRaiseCode(document::CEFADDoc& doc, QWidget* parent) {
  return AskParameter(doc, kRaiseCode, "字符升高设定对话框", "设定字符升高 n 点 (-63-64):", 0, parent);
}

bool AskCharBackspaceCode(document::CEFADDoc& doc, QWidget* parent) {
  return AskParameter(doc, kMoveBackCode, "字符后退设定对话框", "设定字符后退 n 个半角字 (0-127):", 0, parent);
}

void StoreColorChoice(document::CEFADDoc& doc, int kind, int choice, std::uint32_t customColor) {
  const int first = FirstColorRow(kind);
  int row = -1;
  std::string text;
  if (choice >= 0 && choice <= 30) {
    row = first + choice;
  } else if (choice == -2) {
    // A group's 32 rows are 31 swatches and, last, the row of this button; for kind 1 that is row
    // 63.
    row = first + 31;
  } else {
    static constexpr const char* kPrefixes[] = {"fc(", "bc(", "fo(", "tc("};
    // A colour of the user's own is never taken for the colour that marks
    // table lines not to be printed.
    if (kind == 3 && customColor == textcore::kScreenOnlyRuleColor) customColor = 0xDE486D;
    text = kPrefixes[std::clamp(kind, 0, 3)];
    textcore::AppendColorText(customColor, text);
    text += ")";
    // A custom colour that matches a swatch row is stored as that row's two-byte code. The
    // comparison is made without "^#", which is added only when no row matches, and the group's
    // last row is not searched.
    for (int r = first; r <= first + 30; ++r) {
      const std::string_view caret = textcore::CodeNameTable[static_cast<std::size_t>(r)].caret;
      if (!caret.empty() && caret == text) {
        row = r;
        break;
      }
    }
  }
  if (row >= 0) {
    // Kinds 0 and 1 use rows 0 to 63, so background swatch 5 is row 37 and parameter 0xA5. Kinds 2
    // and 3 start at row 384, and subtracting 256 brings them to 0x80 and up: table-line swatch 5
    // is row 421, also 0xA5, and only the class tells the two apart.
    if (kind <= 1) StoreTwoByteCode(doc, 0x81, static_cast<unsigned char>(0x80 + row));
    else StoreTwoByteCode(doc, 0x84, static_cast<unsigned char>(row - 256));
    return;
  }
  StoreTextCode(doc, "^#" + text, document::ControlCodeChoice::kCaretCode);
}

// The dialog is not given the document, so a cancel returns before the stored choice is touched.
bool AskColorCode(document::CEFADDoc& doc, int kind, QWidget* parent) {
  ColorCodeDialog dialog(kind, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  StoreColorChoice(doc, kind, dialog.choice, dialog.customColor);
  return true;
}

}  // namespace dialogs
