/*
 * Shows grids of print effects with a live preview and stores the chosen code in the document.
 * Constant tables tie each button id to a caption, a two-byte code and, for some, a sample or a
 * bitmap. EffectGridDialog builds its buttons from such a table, previews the active one and
 * stores the code on a click. Derived dialogs intercept the ids that need a further dialog and
 * pass the rest to the base. A nested dialog that is accepted closes the grid as well, while a
 * cancelled one returns to it.
 */
#include "dialogs/codes/effect_dialogs.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_parameter_dialog.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/codes/preset_list_dialog.h"
#include "dialogs/codes/up_down.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/numbers.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

using text::U;

// Accepts both letter cases and returns -1 for anything that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr platform::ColorRef kWhite = 0xFFFFFF;

// clang-format off
constexpr EffectButton kDecoration[] = {
    {4, " &A:空心开始^11", 0x94, 0x80, "[92 80][94 80] EFAD字表编辑"},
    {10, " &B:空心结束^12", 0x94, 0x81, "[92 80] EFAD[94 80][81 83]字表[81 9F][94 81]编辑"},
    {16, " &C:加框开始^13", 0x94, 0x82, "[94 82]字符加框"},
    {17, " &D:加框结束^14", 0x94, 0x83, "[94 82][81 83]字符[81 9F][94 83]加框"},
    {5, " &E:虚体开始^21", 0x94, 0x84, "[94 84] EFAD字表编辑"},
    {11, " &F:虚体结束^22", 0x94, 0x85, "EFAD[94 84][81 83]字表[81 9F][94 85]编辑"},
    {18, " &G:上标开始^23", 0x94, 0x86, "X = Y[94 86][81 83]n"},
    {19, " &H:上标结束^24", 0x94, 0x87, "X = Y[94 86][81 83]n[94 87][81 9F] + Z[94 86][81 83]n"},
    {6, " &I:下标开始^31", 0x94, 0x88, "X = Y[94 88][81 83]n"},
    {12, " &J:下标结束^32", 0x94, 0x89, "X = Y[94 88][81 83]n[94 89][81 9F] + Z[94 88][81 83]n"},
    {20, " &K:左转90度^33", 0x94, 0x8A, "[94 8A] EFAD字表编辑"},
    {21, " &L:右转90度^34", 0x94, 0x8B, "[94 8B] EFAD字表编辑"},
    {7, " &M:旋转180度^41", 0x94, 0x8C, "[94 8C] EFAD字表编辑"},
    {13, " &N:取消旋转^42", 0x94, 0x8D, "EFAD[94 8A][81 83]字[94 8B]表[94 8C]编[94 8D][81 9F]辑"},
    {22, " &O:左斜开始^43", 0x94, 0x8E, "[94 8E] EFAD字表编辑"},
    {23, " &P:右斜开始^44", 0x94, 0x8F, "[94 8F] EFAD字表编辑"},
    {8, " &Q:斜体结束^51", 0x94, 0x90, "EFAD[81 83][94 8E]字[94 90]表[94 8F]编[81 9F][94 90]辑"},
    {14, " &R:上齐^52", 0x94, 0x9B, "[94 9B][92 88][81 83] EFAD[92 84][81 9F]字表编辑"},
    {24, " &S:下齐^53", 0x94, 0x9C, "[94 9C][92 88][81 83] EFAD[92 84][81 9F]字表编辑"},
    {25, " &T:本行居中^54", 0x94, 0x9D, "[94 9D] EFAD字表编辑"},
    {9, " &U:本行右齐^61", 0x94, 0x9E, "[94 9E] EFAD字表编辑"},
    {15, " &Z:笔画加重^62", 0x88, 0xFE, "[88 FE] EFAD字表编辑"},
    {26, " &V:取消加重^63", 0x88, 0xFF, "EFAD[88 FE][81 83]字表[88 FF][81 9F]编辑"},
    {28, " &W:增强空心开始(设定空心内颜色)^71", 0, 0, "[92 80][81 8E]^#FO((255,255,255))EFAD字表编辑"},
    {27, " &1:开线表格^81", 0x94, 0xA0, nullptr, kBitmapOpenTable},
    {29, " &2:闭线表格^82", 0x94, 0xA1, nullptr, kBitmapClosedTable},
    {31, " &3:自动表格过页^83", 0x94, 0xA2, nullptr, kBitmapTableBreak},
    {32, " &4:取消表格过页^84", 0x94, 0xA3, nullptr, kBitmapTableNoBreakMark},
    {30, " &X:不打印^85", 0x94, 0xA4, nullptr},
    {33, " &Y:恢复打印^86", 0x94, 0xA5, "[94 9D] EFAD字表编辑"}};

// The ids follow no row order, and buttons are looked up by id rather than by position. The null
// samples are fine here, because the base SampleOf builds the preview from the two code bytes.
constexpr EffectButton kUnderline[] = {
    {4, " &A:上线开始^11", 0x94, 0x91, nullptr},  {10, " &B:上线结束^12", 0x94, 0x92, nullptr},
    {16, " &C:细下线^13", 0x94, 0x93, nullptr},   {17, " &D:粗下线^14", 0x94, 0x94, nullptr},
    {5, " &E:点下线^21", 0x94, 0x95, nullptr},    {11, " &F:虚下线^22", 0x94, 0x96, nullptr},
    {18, " &G:粗点下线^23", 0x94, 0x97, nullptr}, {19, " &H:波纹下线^24", 0x94, 0x98, nullptr},
    {6, " &I:点划下线^31", 0x94, 0x99, nullptr},  {12, " &J:下线结束^32", 0x94, 0x9A, nullptr}};

// Ids 3 and 7 must stay free in this table, since ShadowDialog uses them for its two extra push
// buttons.
constexpr EffectButton kShadow[] = {
    {4, "&A:阴影1^11", 0x95, 0x88, nullptr},  {10, "&B:阴影2^12", 0x95, 0x89, nullptr},
    {16, "&C:阴影3^13", 0x95, 0x8A, nullptr}, {17, "&D:阴影4^14", 0x95, 0x8B, nullptr},
    {5, "&E:阴影5^21", 0x95, 0x8C, nullptr},  {11, "&F:阴影6^22", 0x95, 0x8D, nullptr},
    {18, "&G:阴影7^23", 0x95, 0x8E, nullptr}, {19, "&H:取消阴影^24", 0x95, 0x8F, nullptr}};

// Entries 6 and 20 have code class 0: they have no code of their own and open a preset list from
// ForegroundDialog::OnCommand. They also get no preview.
constexpr EffectButton kForeground[] = {
    {4, " &A:网点^11", 0x95, 0x90, nullptr},        {10, " &B:竖线^12", 0x95, 0x91, nullptr},
    {16, " &C:横线^13", 0x95, 0x92, nullptr},       {17, " &D:网格^14", 0x95, 0x93, nullptr},
    {5, " &E:左斜线^21", 0x95, 0x94, nullptr},      {11, " &F:右斜线^22", 0x95, 0x95, nullptr},
    {18, " &G:交叉线^23", 0x95, 0x96, nullptr},     {19, " &H:取消前景^24", 0x95, 0x97, nullptr},
    {6, " &I:前景渐变...^31", 0, 0, nullptr},       {12, " &J:取消前景渐变^32", 0x81, 0xDF, nullptr},
    {20, "&K:前景图像...^41", 0, 0, nullptr},       {21, "&L:取消前景图像^42", 0x82, 0xBF, nullptr}};

// Ids 6 and 20 again mark the entries that open a preset list, here handled by
// BackgroundDialog::OnCommand.
constexpr EffectButton kBackground[] = {
    {4, " &A:网点^11", 0x95, 0x80, nullptr},        {10, " &B:网格^12", 0x95, 0x81, nullptr},
    {16, " &C:左斜线^13", 0x95, 0x82, nullptr},     {17, " &D:右斜线^14", 0x95, 0x83, nullptr},
    {5, " &E:交叉线^21", 0x95, 0x84, nullptr},      {11, " &F:删除线^22", 0x95, 0x85, nullptr},
    {18, " &G:反视^23", 0x95, 0x86, nullptr},       {19, " &H:取消背景^24", 0x95, 0x87, nullptr},
    {6, "&I:背景渐变...^31", 0, 0, nullptr},        {12, "&J:取消背景渐变^32", 0x81, 0xFF, nullptr},
    {20, "&K:背景图像...^41", 0, 0, nullptr},       {21, "&L:取消背景图像^42", 0x82, 0xDF, nullptr}};
// clang-format on

}  // namespace

// The spans point into constant tables with static lifetime, so callers and dialogs may keep them.
std::span<const EffectButton> DecorationButtons() { return kDecoration; }
std::span<const EffectButton> UnderlineButtons() { return kUnderline; }
std::span<const EffectButton> ShadowButtons() { return kShadow; }
std::span<const EffectButton> ForegroundButtons() { return kForeground; }
std::span<const EffectButton> BackgroundButtons() { return kBackground; }

// Expands a sample pattern in which "[94 82]" stands for a two-byte code and all else is text.
// "[94 82]字符加框" becomes the current form of code 0x94, 0x82 followed by the converted text.
std::string SampleLine(std::string_view pattern) {
  std::string out;
  std::string text;
  // Converts the text gathered so far. It has to run before a code is appended, to keep the order
  // and to keep the code's bytes out of the text conversion.
  const auto flush = [&] {
    out += platform::G(text);
    text.clear();
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // The length test comes first, so the fixed offsets 3 and 6 stay inside the pattern. A bracket
    // that does not have this shape is kept as ordinary text.
    if (pattern[i] == '[' && i + 6 < pattern.size() && pattern[i + 3] == ' ' && pattern[i + 6] == ']') {
      // Two hex digits make a byte: "94" is 9 * 16 + 4 = 148.
      const int a = HexValue(pattern[i + 1]) * 16 + HexValue(pattern[i + 2]);
      const int b = HexValue(pattern[i + 4]) * 16 + HexValue(pattern[i + 5]);
      flush();
      out += CurrentForm(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
      // Skips six characters, and the loop's own increment takes the seventh, the closing bracket.
      i += 6;
      continue;
    }
    text += pattern[i];
  }
  // Text after the last code is still pending when the loop ends.
  flush();
  return out;
}

// ---------------------------------------------------------------------------
// EffectGridDialog

EffectGridDialog::EffectGridDialog(document::CEFADDoc& doc, std::span<const EffectButton> table, const char* caption,
                                   const char* groupTitle, QWidget* parent)
    : ButtonGridDialog(parent), doc_(doc), table_(table) {
  setWindowTitle(U(caption));
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(groupTitle ? U(groupTitle) : QString(), this);
  // Each button carries the id of its table entry, which is how Find gets from a command or a
  // state change back to the entry.
  for (const EffectButton& b : table_) AddGridButton(b.id, b.caption, area, QSize(130, 24));
  layout->addWidget(area);
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new CodeSamplePreview(group);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->setMinimumSize(400, 80);
  groupLayout->addWidget(preview_);
  layout->addWidget(group);
  // The push buttons stand in a row widget of their own so that a derived dialog can add to it
  // after this constructor has run, as ShadowDialog does.
  pushRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(pushRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  row->addWidget(AddPushButton(2, "取消(ESC)", pushRow_));
  layout->addWidget(pushRow_);
}

// Returns null for ids outside the table, such as 2 for cancel; callers must test for it. The
// pointer refers to the table itself, not to a copy.
const EffectButton* EffectGridDialog::Find(int id) const {
  for (const EffectButton& b : table_)
    if (b.id == id) return &b;
  return nullptr;
}

bool EffectGridDialog::OnCommand(int id) {
  if (id == 1) {
    id = EnterCommand();
    if (id == 1) return true;  // no control in focus
  }
  const EffectButton* b = Find(id);
  // Cancel and other foreign ids go to the base class, and so do entries with class 0. A derived
  // dialog must therefore handle its class 0 entries before it calls this method.
  if (!b || b->codeClass == 0) return ButtonGridDialog::OnCommand(id);
  // Stored before accept(), so the code is already in the document when the opener's exec()
  // returns.
  StoreTwoByteCode(doc_, b->codeClass, b->parameter);
  accept();
  return true;
}

// The button's own code comes first, so that it applies to the sample text placed after it.
std::string EffectGridDialog::SampleOf(const EffectButton& button) const {
  return CurrentForm(button.codeClass, button.parameter) + CurrentForm(0x92, 0x84) + SampleText();
}

void EffectGridDialog::OnFlatStateChanged(CFlatButton* button, int state) {
  // Cleared before the tests, so a button going back to state 0, or one without a code, leaves an
  // empty preview rather than the last sample.
  preview_->lines[0].clear();
  const EffectButton* b = Find(button->ControlId);
  if (state != 0 && b && b->codeClass != 0) preview_->lines[0] = SampleOf(*b);
  preview_->update();
}

// ---------------------------------------------------------------------------
// Decoration, underline, shadow

DecorationDialog::DecorationDialog(document::CEFADDoc& doc, QWidget* parent)
    : EffectGridDialog(doc, kDecoration, "打印修饰选择对话框", "选择区", parent) {}

// Uses the pattern from the table, because a single code would not show every effect: an end code
// is visible only after its start code, as in the entry for button 10. The caller must make sure
// that the sample is not null.
std::string DecorationDialog::SampleOf(const EffectButton& button) const {
  return CurrentForm(0x92, 0x84) + SampleLine(button.sample);
}

// Replaces the base version because this preview can also show a bitmap, so both parts are reset
// first. A bitmap takes precedence over a sample, and entry 30, which has neither, leaves the
// preview empty. The code class is not tested, so entry 28 is previewed although its class is 0.
void DecorationDialog::OnFlatStateChanged(CFlatButton* button, int state) {
  preview_->lines[0].clear();
  preview_->bitmapId = -1;
  const EffectButton* b = Find(button->ControlId);
  if (state != 0 && b) {
    if (b->bitmap != -1) preview_->bitmapId = b->bitmap;
    else if (b->sample) preview_->lines[0] = SampleOf(*b);
  }
  preview_->update();
}

bool DecorationDialog::OnCommand(int id) {
  if (id == 1) {
    // Enter must be translated before the test for 28, or pressing it on that button would miss
    // the special case.
    id = EnterCommand();
    if (id == 1) return true;
  }
  // Entry 28 has class 0, so the base class would store no code for it. If the colour question is
  // declined, the grid stays open.
  if (id == 28) {
    // The enhanced hollow start: the code of the interior colour.
    if (AskColorCode(doc_, 2, this)) accept();
    return true;
  }
  return EffectGridDialog::OnCommand(id);
}

UnderlineDialog::UnderlineDialog(document::CEFADDoc& doc, QWidget* parent)
    : EffectGridDialog(doc, kUnderline, "上下划线选择对话框", "选择区", parent) {}

ShadowDialog::ShadowDialog(document::CEFADDoc& doc, QWidget* parent)
    : EffectGridDialog(doc, kShadow, "阴影设置对话框", nullptr, parent) {
  preview_->background = kWhite;
  // The cast relies on the base constructor having given the row a QHBoxLayout. Positions 0 and 1
  // lie before its stretch, so the two buttons stand on the left and cancel stays on the right.
  auto* row = static_cast<QHBoxLayout*>(PushRow()->layout());
  row->insertWidget(0, AddPushButton(3, "常用(&S)...", PushRow()));
  row->insertWidget(1, AddPushButton(7, "自定义(&U)...", PushRow()));
}

bool ShadowDialog::OnCommand(int id) {
  if (id == 1) {
    id = EnterCommand();
    if (id == 1) return true;
  }
  if (id == 3) {
    // List 0 holds the shadow presets. The foreground dialog asks for lists 1 and 3 and the
    // background dialog for 2 and 4.
    PresetListDialog dialog(&doc_, 0, this);
    if (dialog.exec() == QDialog::Accepted) accept();
    return true;
  }
  if (id == 7) {
    CustomShadowDialog dialog(doc_, this);
    if (dialog.exec() == QDialog::Accepted) accept();
    return true;
  }
  return EffectGridDialog::OnCommand(id);
}

// ---------------------------------------------------------------------------
// CustomShadowDialog

CustomShadowDialog::CustomShadowDialog(document::CEFADDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle(U("自定义阴影对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* directionRow = new QHBoxLayout;
  directionRow->addWidget(new QLabel(U("阴影方向:"), this));
  direction_ = new QComboBox(this);
  direction_->setObjectName(QStringLiteral("1091"));
  // The order matters: CodeText writes the position plus one as the direction number.
  direction_->addItems({U("左上"), U("左下"), U("右上"), U("右下")});
  directionRow->addWidget(direction_);
  layout->addLayout(directionRow);
  auto* thicknessRow = new QHBoxLayout;
  thicknessRow->addWidget(new QLabel(U("阴影厚度(1-7):"), this));
  thickness_ = new QLineEdit(this);
  thickness_->setObjectName(QStringLiteral("1094"));
  thickness_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), thickness_));
  thicknessRow->addWidget(thickness_);
  auto* spin = new UpDownControl([this](int delta) { Step(delta); }, this);
  spin->setObjectName(QStringLiteral("1095"));
  thicknessRow->addWidget(spin);
  layout->addLayout(thicknessRow);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(new QLabel(U("阴影颜色:"), this));
  auto* define = new QPushButton(U("定义(&D)"), this);
  define->setObjectName(QStringLiteral("1093"));
  colorRow->addWidget(define);
  layout->addLayout(colorRow);
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new CodeSamplePreview(group);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->background = kWhite;
  preview_->setMinimumSize(300, 80);
  groupLayout->addWidget(preview_);
  layout->addWidget(group);
  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);
  // The defaults are set before the signals are connected, so the preview is first built by the
  // explicit call at the end, when all controls exist.
  direction_->setCurrentIndex(3);
  thickness_->setText(QStringLiteral("2"));
  connect(direction_, &QComboBox::currentIndexChanged, this, &CustomShadowDialog::UpdatePreview);
  connect(thickness_, &QLineEdit::textChanged, this, &CustomShadowDialog::UpdatePreview);
  connect(define, &QPushButton::clicked, this, &CustomShadowDialog::ChooseShadowColor);
  UpdatePreview();
}

// Writes "^#FS(", direction, thickness, colour and ")". With the defaults, index 3 and "2", the
// text starts "^#FS(4,2,". A thickness outside 1 to 7 takes the nearer bound, so "9" is written as
// 7, and a combo box without a selection counts as direction 4.
std::string CustomShadowDialog::CodeText() const {
  const int direction = direction_->currentIndex() >= 0 ? direction_->currentIndex() + 1 : 4;
  const int thickness =
      static_cast<int>(std::clamp<std::int64_t>(textcore::ParseIntWide(platform::ToGbk(thickness_->text())), 1, 7));
  std::string text = "^#FS(" + std::to_string(direction) + "," + std::to_string(thickness) + ",";
  textcore::AppendColorText(shadowColor, text);
  return text + ")";
}

// Uses the same CodeText that accept stores, so the preview shows the clamped thickness even while
// the edit holds another number.
void CustomShadowDialog::UpdatePreview() {
  preview_->lines[0] = CurrentForm(0x92, 0x84) + CodeText() + SampleText();
  preview_->update();
}

// Steps stop at 1 and 7 without wrapping. The preview follows through the textChanged signal that
// setText emits.
void CustomShadowDialog::Step(int delta) {
  const int v = static_cast<int>(
      std::clamp<std::int64_t>(textcore::ParseIntWide(platform::ToGbk(thickness_->text())) + delta, 1, 7));
  thickness_->setText(QString::number(v));
  thickness_->setFocus();
}

void CustomShadowDialog::ChooseShadowColor() {
  if (std::optional<platform::ColorRef> c = ChooseColor(this)) {
    shadowColor = *c;
    // A new colour changes no connected control, so the preview has to be refreshed here. A
    // cancelled colour dialog keeps the old colour.
    UpdatePreview();
  }
}

void CustomShadowDialog::accept() {
  StoreTextCode(doc_, CodeText(), document::ControlCodeChoice::kCaretCode);
  QDialog::accept();
}

// ---------------------------------------------------------------------------
// Foreground and background

ForegroundDialog::ForegroundDialog(document::CEFADDoc& doc, QWidget* parent)
    : EffectGridDialog(doc, kForeground, "字前景选择对话框", "选择区", parent) {
  preview_->background = kWhite;
}

// Differs from the base sample in the second code, 0x82 and 0xE7, and in showing the fixed text
// "EFAD".
std::string ForegroundDialog::SampleOf(const EffectButton& button) const {
  return CurrentForm(button.codeClass, button.parameter) + CurrentForm(0x82, 0xE7) + "EFAD";
}

bool ForegroundDialog::OnCommand(int id) {
  if (id == 1) {
    id = EnterCommand();
    if (id == 1) return true;
  }
  // These are the two class 0 entries of kForeground: id 6 opens preset list 1 and id 20 opens
  // list 3. They must be caught before the base call.
  if (id == 6 || id == 20) {
    PresetListDialog dialog(&doc_, id == 6 ? 1 : 3, this);
    if (dialog.exec() == QDialog::Accepted) accept();
    return true;
  }
  return EffectGridDialog::OnCommand(id);
}

BackgroundDialog::BackgroundDialog(document::CEFADDoc& doc, QWidget* parent)
    : EffectGridDialog(doc, kBackground, "字背景选择对话框", "选择区", parent) {
  preview_->background = kWhite;
}

bool BackgroundDialog::OnCommand(int id) {
  if (id == 1) {
    id = EnterCommand();
    if (id == 1) return true;
  }
  // Same ids as in the foreground grid but other lists: 6 opens list 2 and 20 opens list 4.
  if (id == 6 || id == 20) {
    PresetListDialog dialog(&doc_, id == 6 ? 2 : 4, this);
    if (dialog.exec() == QDialog::Accepted) accept();
    return true;
  }
  return EffectGridDialog::OnCommand(id);
}

}  // namespace dialogs
