/*
 * Lets the user pick a print size and stores it in the document as a control code. The shape
 * dialog is the entry point: it leads to a grid of 32 sizes, to the custom size dialog or to two
 * input boxes. Grid choices become two-byte codes through SizeCode, which also feeds the preview
 * line, while outsize characters become a caret text code. The custom size dialog edits a working
 * copy of the document's size table and mirrors each edit into the program-wide table for its
 * preview; the document's own table changes only when ConfirmSizes runs.
 */
#include "dialogs/codes/font_size_dialogs.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/codes/keyed_list_box.h"
#include "dialogs/codes/up_down.h"
#include "dialogs/controls/control_messages.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "textcore/char_attributes.h"
#include "textcore/numbers.h"

namespace dialogs {

namespace {

using text::U;

// One button of the size grid. SizeCode finds the entry by id and builds the code from named and
// index, so the order of the array does not matter to it.
struct SizeButton {
  int id;
  const char* caption;
  bool named;  // a named size n, else a millimetre size m
  // Added to the base of the code range. Named sizes interleave full and small ones: size n has
  // index 2n and small size n has 2n + 1, so 3号 is 6 and 小3号 is 7. Millimetre sizes count from 0
  // for 14mm to 15 for 100mm.
  int index;
};

// clang-format off
constexpr SizeButton kSizeButtons[] = {
    {1058, "&A:小0号^11", true, 1},   {1059, "&B:小1号^12", true, 3},   {1060, "&C:小2号^13", true, 5},
    {1061, "&D:小3号^14", true, 7},   {1050, "&0: 0号^21", true, 0},    {1051, "&1: 1号^22", true, 2},
    {1052, "&2: 2号^23", true, 4},    {1053, "&3: 3号^24", true, 6},    {1054, "&4: 4号^31", true, 8},
    {1055, "&5: 5号^32", true, 10},   {1056, "&6: 6号^33", true, 12},   {1057, "&7: 7号^34", true, 14},
    {1062, "&E:小4号^41", true, 9},   {1063, "&F:小5号^42", true, 11},  {1064, "&G:小6号^43", true, 13},
    {1065, "&H:小7号^44", true, 15},  {1066, "&I:14mm字^51", false, 0}, {1067, "&J:16mm字^52", false, 1},
    {1068, "&K:18mm字^53", false, 2}, {1069, "&L:20mm字^54", false, 3}, {1070, "&M:23mm字^61", false, 4},
    {1071, "&N:26mm字^62", false, 5}, {1072, "&O:30mm字^63", false, 6}, {27, "&P:35mm字^64", false, 7},
    {1073, "&Q:40mm字^71", false, 8}, {29, "&R:46mm字^72", false, 9},   {1074, "&S:53mm字^73", false, 10},
    {31, "&T:62mm字^74", false, 11},  {32, "&U:71mm字^81", false, 12},  {33, "&V:80mm字^82", false, 13},
    {34, "&W:90mm字^83", false, 14},  {35, "&X:100mm字^84", false, 15}};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// PrintFontSizeDialog

PrintFontSizeDialog::PrintFontSizeDialog(const std::string& titleGbk, document::CEFADDoc& doc, int kind,
                                         QWidget* parent)
    : ButtonGridDialog(parent), doc_(doc), kind_(kind) {
  setWindowTitle(platform::FromGbk(titleGbk));
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(QString(), this);
  for (const SizeButton& b : kSizeButtons) AddGridButton(b.id, b.caption, area, QSize(96, 24));
  layout->addWidget(area);
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new CodeSamplePreview(group);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->setMinimumSize(380, 90);
  groupLayout->addWidget(preview_);
  layout->addWidget(group);
  layout->addWidget(AddPushButton(2, "取消(ESC)"));
}

// Finds the button, then places its index in the block of 16 or 32 parameters that belongs to the
// kind. The kinds must stay 0 to 4, since the arithmetic depends on their values.
std::uint16_t PrintFontSizeDialog::SizeCode(int kind, int id) {
  for (const SizeButton& b : kSizeButtons) {
    if (b.id != id) continue;
    if (b.named) {
      const int p = 0x80 + b.index;
      // Kinds 0 to 2 start at 0x80, 0x90 and 0xA0. Kinds 3 and 4 are moved up by another 16, to
      // 0xC0 and 0xD0, which leaves 0xB0 free for the custom sizes that CustomFontSizeDialog
      // stores. Size 3号 with kind 3 gives 0x86 + 16 + 48 = 0xC6.
      return DecodedCode(0x92, static_cast<unsigned char>((kind < 3 ? p : p + 16) + kind * 16));
    }
    const int p = 0xE0 + b.index;
    if (kind == 0) return DecodedCode(0x82, static_cast<unsigned char>(p));
    // The other kinds share class 0x83 in steps of 32, starting at 0x80 for kind 1. The 16mm
    // button with kind 2 gives 0xE1 + 64 - 128 = 0xA1.
    return DecodedCode(0x83, static_cast<unsigned char>((p + kind * 32 - 128) & 0xFF));
  }
  return kNoCode;
}

std::uint16_t PrintFontSizeDialog::CodeForButton(int id) const { return SizeCode(kind_, id); }

bool PrintFontSizeDialog::OnCommand(int id) {
  // Id 1 stands for Enter and is replaced by the command EnterCommand returns, so the lookup below
  // treats it like a click on that button.
  if (id == 1) id = EnterCommand();
  const std::uint16_t code = CodeForButton(id);
  // Ids without a size code, such as the cancel button's 2, go to the base class.
  if (code == kNoCode) return ButtonGridDialog::OnCommand(id);
  // The low byte is the class and the high byte the parameter, the reverse of the order in which
  // the number is written.
  StoreTwoByteCode(doc_, static_cast<unsigned char>(code & 0xFF), static_cast<unsigned char>(code >> 8));
  accept();
  return true;
}

// Shows the sample text in the size of the button whose state became non-zero. State 0, or a
// button without a size code, empties the line.
void PrintFontSizeDialog::OnFlatStateChanged(CFlatButton* button, int state) {
  const std::uint16_t code = CodeForButton(button->ControlId);
  if (state != 0 && code != kNoCode) preview_->lines[0] = CurrentForm(code) + SampleText();
  else preview_->lines[0].clear();
  preview_->update();
}

bool AskStandardFontSizeCode(document::CEFADDoc& doc, QWidget* parent) {
  PrintFontSizeDialog dialog(platform::G("标准型打印字号定义对话框"), doc, kStandardShape, parent);
  return dialog.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------
// PrintFontShapeDialog

PrintFontShapeDialog::PrintFontShapeDialog(document::CEFADDoc& doc, QWidget* parent)
    : ButtonGridDialog(parent), doc_(doc) {
  setWindowTitle(U("打印字型定义对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(QString(), this);
  static constexpr struct {
    int id;
    const char* caption;
  } kShapes[] = {{3, "&A:标准型^11"}, {4, "&B:竖长型^12"}, {5, "&C:扁型^13"},   {6, "&D:自定义型^21"},
                 {7, "&E:超大型^22"}, {8, "&F:统一型^23"}, {9, "&G:加长型^31"}, {10, "&H:加宽型^32"}};
  for (const auto& s : kShapes) AddGridButton(s.id, s.caption, area, QSize(110, 26));
  CFlatTextButton* uniform = ButtonById(8);
  // The button stays in the grid but cannot be clicked; its tip gives the reason. OnCommand also
  // swallows id 8, so the command has no effect by another route.
  uniform->setEnabled(false);
  uniform->TipText = platform::G("该字型已停止使用");
  layout->addWidget(area);
  auto* row = new QHBoxLayout;
  row->addWidget(AddPushButton(1499, "切换字号标准到"));
  target_ = new QLabel(this);
  target_->setObjectName(QStringLiteral("1500"));
  target_->setText(platform::FromGbk(SwitchTargetText()));
  row->addWidget(target_);
  layout->addLayout(row);
  layout->addWidget(AddPushButton(2, "取消(ESC)"));
}

// Names the table that is not in use, because the label completes the caption of the switch button
// beside it.
std::string PrintFontShapeDialog::SwitchTargetText() const {
  return platform::G(doc_.m_fontSizeTable == document::kBuiltInFontSizes ? " 兼容早期EFAD" : " 出版用字号标准");
}

bool PrintFontShapeDialog::OnCommand(int id) {
  if (id == 1) id = EnterCommand();
  switch (id) {
    case 3:
      // The standard grid closes the shape dialog whatever its answer.
      AskStandardFontSizeCode(doc_, this);
      accept();
      return true;
    case 4:
    case 5:
    case 9:
    case 10: {
      static constexpr const char* kTitles[] = {"竖长型打印字号定义对话框", "扁型打印字号定义对话框",
                                                "加长型打印字号定义对话框", "加宽型打印字号定义对话框"};
      const int kind = id == 4 ? kTallShape : id == 5 ? kFlatShape : id == 9 ? kLengthenedShape : kWidenedShape;
      // Kinds 1 to 4 follow the order of kTitles, hence kind - 1. Cancelling the grid returns to
      // the shape dialog, unlike the standard shape above.
      PrintFontSizeDialog dialog(platform::G(kTitles[kind - 1]), doc_, kind, this);
      if (dialog.exec() == QDialog::Accepted) accept();
      return true;
    }
    case 6: {
      // The program-wide custom sizes the dialog changes while it previews
      // are put back afterwards, whatever the result.
      const auto saved = textcore::theFontSizeTable.pairs;
      CustomFontSizeDialog dialog(doc_, this);
      const int result = dialog.exec();
      textcore::theFontSizeTable.pairs = saved;
      if (result == QDialog::Accepted) accept();
      return true;
    }
    case 7: AskOutsize(); return true;
    case 8: return true;
    case 1499:
      // Toggles between the two tables; a value other than kBuiltInFontSizes goes to
      // kBuiltInFontSizes. The dialog is then accepted although no code was stored, so an accepted
      // result alone does not prove that a size was chosen.
      doc_.m_fontSizeTable =
          doc_.m_fontSizeTable != document::kBuiltInFontSizes ? document::kBuiltInFontSizes : document::kDosFontSizes;
      // The next layout starts from the first line.
      doc_.m_lines.MarkModified(0, 0);
      accept();
      return true;
    default: return ButtonGridDialog::OnCommand(id);
  }
}

// Asks for width and height in millimetres and stores the result as text. Cancelling or a value
// out of range returns without a message, stores nothing and leaves the shape dialog open.
void PrintFontShapeDialog::AskOutsize() {
  platform::Prompter& prompter = platform::CurrentPrompter();
  const std::string title = platform::G("EFAD2000 输入对话框");
  char prompt[128];
  std::snprintf(prompt, sizeof prompt, platform::G("请输入字号宽度(%d-%d毫米):").c_str(), 5, 2500);
  std::optional<std::string> answer = prompter.InputBox(prompt, title, "");
  if (!answer) return;
  const std::int64_t width = textcore::ParseIntWide(*answer);
  if (width < 5 || width > 2500) return;
  std::snprintf(prompt, sizeof prompt, platform::G("请输入字号高度(%d-%d毫米,不输入等于宽度):").c_str(), 5, 2500);
  answer = prompter.InputBox(prompt, title, "");
  if (!answer) return;
  std::int64_t height = textcore::ParseIntWide(*answer);
  // A height that parses below 1 means the same as the width. Heights from 1 to 4 are not replaced
  // and fail the range check below.
  if (height < 1) height = width;
  if (height < 5 || height > 2500) return;
  char code[64];
  // Equal sides use the short form: 30 by 30 gives "^#fts(30)", 30 by 40 gives "^#fts(30,40)".
  if (width == height) std::snprintf(code, sizeof code, "^#fts(%d)", static_cast<int>(width));
  else std::snprintf(code, sizeof code, "^#fts(%d,%d)", static_cast<int>(width), static_cast<int>(height));
  StoreTextCode(doc_, code, document::ControlCodeChoice::kCaretCode);
  accept();
}

// ---------------------------------------------------------------------------
// CustomFontSizeDialog

CustomFontSizeDialog::CustomFontSizeDialog(document::CEFADDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle(U("自定义字号定义对话框"));
  auto* layout = new QHBoxLayout(this);
  list_ = new KeyedListBox(this);
  list_->setObjectName(QStringLiteral("1005"));
  layout->addWidget(list_);
  auto* right = new QVBoxLayout;
  auto* group = new QGroupBox(U("修改字号尺寸 (单位: 1/10毫米)"), this);
  group->setObjectName(QStringLiteral("1494"));
  auto* groupLayout = new QVBoxLayout(group);
  // Builds one labelled field and assigns it to the member passed by reference. A spinId of 0
  // means no spin control, as for the name. The spin's callback keeps its own copy of the pointer
  // because it outlives this call.
  const auto row = [&](const char* label, QLineEdit*& edit, int editId, int spinId) {
    auto* r = new QHBoxLayout;
    r->addWidget(new QLabel(U(label), group));
    edit = new QLineEdit(group);
    edit->setObjectName(QString::number(editId));
    r->addWidget(edit);
    if (spinId) {
      QLineEdit* target = edit;
      auto* spin = new UpDownControl([this, target](int delta) { StepEdit(target, delta); }, group);
      spin->setObjectName(QString::number(spinId));
      r->addWidget(spin);
    }
    groupLayout->addLayout(r);
  };
  row("自定义字号:", name_, 1006, 0);
  row("横向尺寸:", width_, 1009, 1497);
  row("纵向尺寸:", height_, 1010, 1038);
  right->addWidget(group);
  auto* previewGroup = new QGroupBox(U("预览"), this);
  auto* previewLayout = new QVBoxLayout(previewGroup);
  preview_ = new CodeSamplePreview(previewGroup);
  preview_->setObjectName(QStringLiteral("1008"));
  preview_->setMinimumSize(240, 70);
  previewLayout->addWidget(preview_);
  right->addWidget(previewGroup);
  auto* buttons = AddOkCancel(this, "插入(回车)", "取消(ESC)").box;
  QPushButton* confirm = buttons->addButton(U("确定尺寸(&M)"), QDialogButtonBox::ActionRole);
  confirm->setObjectName(QStringLiteral("6"));
  connect(confirm, &QPushButton::clicked, this, &CustomFontSizeDialog::ConfirmSizes);
  QPushButton* restore = buttons->addButton(U("恢复默认值"), QDialogButtonBox::ActionRole);
  restore->setObjectName(QStringLiteral("1049"));
  connect(restore, &QPushButton::clicked, this, &CustomFontSizeDialog::RestoreSizes);
  right->addWidget(buttons);
  layout->addLayout(right);

  std::copy(doc_.m_dosTable.begin(), doc_.m_dosTable.end(), working.begin());
  for (int i = 0; i < 8; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, platform::G("%d: 自定义%d号字").c_str(), i, i);
    list_->addItem(platform::FromGbk(text));
  }
  name_->setMaxLength(24);
  name_->setEnabled(false);
  connect(list_, &QListWidget::currentRowChanged, this, &CustomFontSizeDialog::OnSelectionChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, &CustomFontSizeDialog::accept);
  connect(width_, &QLineEdit::textChanged, this, [this] { StoreTyped(width_); });
  connect(height_, &QLineEdit::textChanged, this, [this] { StoreTyped(height_); });
  width_->installEventFilter(this);
  height_->installEventFilter(this);
  list_->setFocus();
  // Comes last because it triggers OnSelectionChanged, which needs the filled working table, the
  // edits and the preview.
  list_->setCurrentRow(0);
}

void CustomFontSizeDialog::OnSelectionChanged() {
  // Read from the list and not taken from the signal, so RestoreSizes can call this method
  // directly. It must be set before the edits are filled: their textChanged signals run
  // StoreTyped, which writes to the selected pair.
  selection = list_->currentRow();
  if (selection < 0) {
    name_->clear();
  } else {
    name_->setText(list_->item(selection)->text());
    // Converts 1/600 inch to 1/10 mm, rounded to the nearest: 236 dots give (236 * 127 + 149) /
    // 300 = 100, that is 10 mm.
    const auto shown = [](std::int32_t dots) { return QString::number((dots * 127 + 149) / 300); };
    width_->setText(shown(working[static_cast<std::size_t>(2 * selection)]));
    height_->setText(shown(working[static_cast<std::size_t>(2 * selection + 1)]));
  }
  UpdatePreview();
}

void CustomFontSizeDialog::UpdatePreview() {
  preview_->lines[0].clear();
  if (selection >= 0)
    preview_->lines[0] =
        CurrentForm(0x91, 0x80) + CurrentForm(0x92, static_cast<unsigned char>(0xB0 + selection)) + SampleText();
  preview_->update();
}

// Writes one side of the selected pair to both tables: working is what ConfirmSizes saves,
// theFontSizeTable is what the shape dialog restores after this dialog closes.
void CustomFontSizeDialog::StoreSize(QLineEdit* edit, int tenthMm) {
  if (selection < 0) return;
  // One tenth of a millimetre is 300/127 dots. Adding 63 rounds to the nearest dot and the mask
  // drops to an even number: 100 gives 30063 / 127 = 236.
  const std::int32_t dots = ((tenthMm * 300 + 63) / 127) & ~1;
  const std::size_t at = static_cast<std::size_t>(2 * selection + (edit == height_ ? 1 : 0));
  working[at] = dots;
  auto& pair = textcore::theFontSizeTable.pairs[static_cast<std::size_t>(selection)];
  (edit == height_ ? pair.height : pair.width) = dots;
}

void CustomFontSizeDialog::StepEdit(QLineEdit* edit, int delta) {
  // Stepping stops at 300 although typing allows 400, so a step from a typed 350 lands on 300.
  const int v = std::clamp(static_cast<int>(textcore::ParseIntWide(platform::ToGbk(edit->text()))) + delta, 16, 300);
  edit->setText(QString::number(v));
  // Needed even though setText normally leads to StoreTyped: textChanged is not sent when the text
  // stays the same.
  StoreSize(edit, v);
  UpdatePreview();
}

// Runs on each change of the text, so half-typed numbers are stored too: the "1" of "120" counts
// as 16 until more digits follow.
void CustomFontSizeDialog::StoreTyped(QLineEdit* edit) {
  // Typed values are limited only above 400 and not written back.
  const int v = std::clamp(static_cast<int>(textcore::ParseIntWide(platform::ToGbk(edit->text()))), 16, 400);
  StoreSize(edit, v);
  UpdatePreview();
}

bool CustomFontSizeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == width_ || watched == height_)) {
    auto* edit = static_cast<QLineEdit*>(watched);
    const int v = std::clamp(static_cast<int>(textcore::ParseIntWide(platform::ToGbk(edit->text()))), 16, 400);
    // Leaving a field writes the limited value back, so the text then agrees with the range
    // StoreTyped applies.
    edit->setText(QString::number(v));
  }
  return QDialog::eventFilter(watched, event);
}

bool CustomFontSizeDialog::event(QEvent* event) {
  if (AsControlMessage(event, kCharChangeSel)) {
    accept();
    return true;
  }
  return QDialog::event(event);
}

void CustomFontSizeDialog::accept() {
  // The eight custom sizes use parameters 0xB0 to 0xB7. Without a selection no code is stored, but
  // the sizes are still confirmed.
  if (selection >= 0) StoreTwoByteCode(doc_, 0x92, static_cast<unsigned char>(0xB0 + selection));
  ConfirmSizes();
}

void CustomFontSizeDialog::ConfirmSizes() {
  // The comparison must come before the copy, which makes both tables equal. Layout restarts from
  // the first line only if a size really differs.
  if (!std::equal(working.begin(), working.end(), doc_.m_dosTable.begin())) doc_.m_lines.MarkModified(0, 0);
  std::copy(working.begin(), working.end(), doc_.m_dosTable.begin());
  // Calls the base class explicitly; the dialog's own accept() would store a code and call this
  // method again without end.
  QDialog::accept();
}

// Drops the edits of all eight pairs, not just the selected one. The values come from the
// document's table, which stays as it was while the dialog is open.
void CustomFontSizeDialog::RestoreSizes() {
  std::copy(doc_.m_dosTable.begin(), doc_.m_dosTable.end(), working.begin());
  OnSelectionChanged();
}

}  // namespace dialogs
