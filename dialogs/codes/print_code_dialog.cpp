/*
 * Works as a hub for print codes: each grid button's id reaches OnCommand, which either stores a
 * code directly or opens a dialog for it. The hub closes once a code is stored and otherwise stays
 * open for another choice. Codes for an area go through StoreAreaCode, which adds the size of the
 * marked block and sets line_ and column_ to its corner. They need a rectangular block, so the
 * constructor disables their buttons when there is none.
 */
#include "dialogs/codes/print_code_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_parameter_dialog.h"
#include "dialogs/codes/color_dialogs.h"
#include "dialogs/codes/date_time_dialogs.h"
#include "dialogs/codes/effect_dialogs.h"
#include "dialogs/codes/font_map_dialog.h"
#include "dialogs/codes/font_size_dialogs.h"
#include "dialogs/codes/gradient_dialogs.h"
#include "dialogs/codes/image_file_dialog.h"
#include "dialogs/codes/preset_list_dialog.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

namespace {

// clang-format off
constexpr struct {
  // Must match a case in OnCommand; an id without one falls through to the base class.
  int id;
  // The letter after '&' and the two digits after '^' are different for each button; keep them so
  // when adding one.
  const char* caption;
} kHubButtons[] = {
    {3, "&A:选字体^11"},      {1013, "&B:字型字号^21"},  {1016, "&F:西文字体^31"},   {1019, "&D:选择修饰^41"},
    {1022, "&X:斜线命令^51"}, {1024, "&R:段落右齐^61"},  {1026, "&T:前景颜色^71"},   {1029, "&P:图像填充^81"},
    {1034, "&O:渐变边框^91"}, {1012, "&C:选择划线^12"},  {1014, "&E:字背景^22"},     {1017, "&N:字前景^32"},
    {1020, "&M:阴影^42"},     {1032, "&I:嵌入图像^52"},  {1033, "&Z:表格线颜色^62"}, {1027, "&Q:背景颜色^72"},
    {1030, "&V:渐变填充^82"}, {1035, "&J:页眉页脚页号^92"}, {15, "&K:字间距^13"},    {1015, "&L:行间距^23"},
    {1018, "&H:字符升高^33"}, {1021, "&G:字符后退^43"},  {1023, "&Y:灰度填充^53"},   {1025, "&S:禁止右齐^63"},
    {1028, "&U:矩形填充^73"}, {1031, "&W:增强斜线^83"},  {1036, "&1:硬分页^93"}};
// clang-format on

constexpr int kAreaButtons[] = {1029, 1028, 1030, 1031, 1022, 1023, 1034};

}  // namespace

PrintCodeDialog::PrintCodeDialog(document::CEFADDoc& doc, int& line, int& column, QWidget* parent)
    : ButtonGridDialog(parent), doc_(doc), line_(line), column_(column) {
  // Clears the flags of an earlier choice, so that this run starts with none set.
  doc_.m_controlCodeChoice.m_flags = 0;
  setWindowTitle(QString::fromUtf8("打印控制命令选择对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(QString::fromUtf8("选择区"), this);
  for (const auto& b : kHubButtons) AddGridButton(b.id, b.caption, area, QSize(120, 24));
  layout->addWidget(area);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(AddPushButton(2, "取消(ESC)"));
  layout->addLayout(row);
  // kAreaButtons lists exactly the commands that go through StoreAreaCode; a new area command
  // belongs there too.
  if (doc_.m_blockType != document::kRectBlock) {
    for (int id : kAreaButtons) {
      CFlatTextButton* b = ButtonById(id);
      b->TipText = platform::G("未定义矩形块(域),不能使用.");
      b->setEnabled(false);
    }
  }
}

// Appends the block's extent and leaves the parenthesis open for the caller: 5 lines from layout
// column 10 to 30 give "(4,10". On failure the text is left half written and must be dropped.
bool PrintCodeDialog::AppendBlockArea(std::string& text) const {
  text += "(";
  text += std::to_string(std::max(doc_.m_blockLineCount - 1, 0));
  text += ",";
  // Both edges are byte offsets measured on the block's first line. They are turned into layout
  // columns, and the difference is halved, with an odd remainder cut off.
  const int first = doc_.ByteOffsetToLayoutColumn(doc_.m_blockFirstLine, doc_.m_blockStartColumn);
  const int last = doc_.ByteOffsetToLayoutColumn(doc_.m_blockFirstLine, doc_.m_blockEndColumn);
  if (first == -1 || last == -1) return false;
  text += std::to_string((last - first) / 2);
  return true;
}

// Joins opening, area and argument: for the block above, "^*" with "3" becomes "^*(4,10,3)". When
// the area cannot be worked out it returns false before anything is stored or moved, and the hub
// stays open.
bool PrintCodeDialog::StoreAreaCode(const char* opening, const std::string& argument) {
  std::string text = opening;
  if (!AppendBlockArea(text)) return false;
  // The slash command has no argument, so its text ends after the area, as in "^\(4,10)". The
  // string_view makes this a comparison of text, not of pointers.
  if (std::string_view(opening) != "^\\") text += "," + argument;
  text += ")";
  StoreTextCode(doc_, text, document::ControlCodeChoice::kCaretCode);
  // The code goes to the block's top-left corner.
  line_ = doc_.m_blockFirstLine;
  column_ = doc_.m_blockStartColumn;
  return true;
}

bool PrintCodeDialog::OnCommand(int id) {
  // Id 1 is the Enter key. EnterCommand replaces it with the id of the focused grid button, which
  // is then handled just like a click.
  if (id == 1) {
    id = EnterCommand();
    if (id == 1) {
      accept();  // Enter with no grid button in focus: no code
      return true;
    }
  }
  // Stays false when an inner dialog is cancelled, which keeps the hub open.
  bool stored = false;
  switch (id) {
    case 3: stored = AskFontCode(doc_, 0, this); break;
    case 1016: stored = AskFontCode(doc_, 1, this); break;
    case 1013: {
      // This dialog and the others given doc_ here need no storing step afterwards; their
      // acceptance alone counts as stored.
      PrintFontShapeDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1019: {
      DecorationDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1012: {
      UnderlineDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1014: {
      BackgroundDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1017: {
      ForegroundDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1020: {
      ShadowDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1035: {
      HeaderFooterTextDialog dialog(doc_, this);
      stored = dialog.exec() == QDialog::Accepted;
      break;
    }
    case 1022: stored = StoreAreaCode("^\\", {}); break;
    case 1024:
      // The two paragraph commands need no input, so their two-byte codes are stored at once.
      StoreTwoByteCode(doc_, 0x88, 0xFC);
      stored = true;
      break;
    case 1025:
      StoreTwoByteCode(doc_, 0x88, 0xFD);
      stored = true;
      break;
    case 1036:
      StoreTextCode(doc_, "^^", document::ControlCodeChoice::kCaretCode);
      stored = true;
      break;
    case 1026: stored = AskColorCode(doc_, 0, this); break;
    case 1027: stored = AskColorCode(doc_, 1, this); break;
    case 1033: stored = AskColorCode(doc_, 3, this); break;
    case 15: stored = AskCharSpacingCode(doc_, this); break;
    case 1015: stored = AskLineSpacingCode(doc_, this); break;
    case 1018: stored = AskCharRaiseCode(doc_, this); break;
    case 1021: stored = AskCharBackspaceCode(doc_, this); break;
    case 1029: {
      // Kind 2 returns placement and name without a wrapper, so "10,a" ends up as
      // "^#PF(4,10,10,a)".
      ImageFileDialog dialog(2, this);
      if (dialog.exec() == QDialog::Accepted) stored = StoreAreaCode("^#PF", dialog.codeText);
      break;
    }
    case 1034: {
      GradientBorderPresetDialog dialog(this);
      if (dialog.exec() == QDialog::Accepted) stored = StoreAreaCode("^#CRT", dialog.borderText);
      break;
    }
    case 1030: {
      // For kind 5 the preset dialog does not write to the document; it returns fillText, because
      // the code still needs the block's area.
      PresetListDialog dialog(&doc_, 5, this);
      if (dialog.exec() == QDialog::Accepted) stored = StoreAreaCode("^#CC", dialog.fillText);
      break;
    }
    case 1023: {
      GreyLevelDialog dialog(this);
      // The grey choice is shifted by one in the code: choice 0 is written as "1". The slash line
      // choice below is written unshifted.
      if (dialog.exec() == QDialog::Accepted) stored = StoreAreaCode("^*", std::to_string(dialog.choice + 1));
      break;
    }
    case 1028: {
      RectFillDialog dialog(this);
      if (dialog.exec() == QDialog::Accepted) stored = StoreAreaCode("^#RT", dialog.argumentText);
      break;
    }
    case 1031: {
      SlashLineDialog dialog(this);
      if (dialog.exec() == QDialog::Accepted) stored = StoreAreaCode("^#LN", std::to_string(dialog.choice));
      break;
    }
    case 1032: {
      const std::optional<std::string> path = ThePictureFileChooser()(this, platform::G("请选择将要嵌入的图像文件:"));
      // A name the code cannot hold is refused here, and the hub stays open.
      if (path && !RefusePictureName(*path, true)) {
        StoreTextCode(doc_, "^&(" + *path + ")", document::ControlCodeChoice::kCaretCode);
        stored = true;
      }
      break;
    }
    // Everything else, including the cancel button's id 2, is left to the base class.
    default: return ButtonGridDialog::OnCommand(id);
  }
  if (stored) accept();
  return true;
}

// The result of exec is dropped; what the user chose is left in the document.
void RunPrintCodeDialog(document::CEFADDoc& doc, int& line, int& column) {
  PrintCodeDialog dialog(doc, line, column, platform::DialogParent());
  dialog.exec();
}

}  // namespace dialogs
