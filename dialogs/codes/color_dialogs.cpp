/*
 * Lets the user pick a colour, a grey or hatch, a line style or a rectangle fill. Each grid dialog
 * gives its swatch buttons consecutive control ids from 1108, and that offset links creation,
 * painting and the command handler, so the three ranges must change together. A click, or Enter on
 * a focused button, reaches OnCommand, which turns the id into choice and accepts. OnDrawButton
 * turns the same id back into an index to paint the face. RectFillDialog is a plain dialog that
 * runs the colour grid as a nested step and assembles its result as argument text.
 */
#include "dialogs/codes/color_dialogs.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/controls/color_combo.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/codes.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

using text::U;

// The tag "^rc" of button k of a grid `perRow` wide.
std::string Tag(int k, int perRow) { return "^" + std::to_string(k / perRow + 1) + std::to_string(k % perRow + 1); }

// Paints nothing when the painter or the rectangle is missing. The save and restore pair gives the
// caller its own pen and brush back.
void DrawSwatch(const DrawButtonInfo& info, const QBrush& brush) {
  if (!info.painter || !info.rect) return;
  QPainter& p = *info.painter;
  p.save();
  p.setPen(Qt::black);
  p.setBrush(brush);
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and height.
  // Shrinking by one keeps it inside: a 26 by 22 face is drawn as 25 by 21 plus the pen.
  p.drawRect(info.rect->adjusted(0, 0, -1, -1));
  p.restore();
}

}  // namespace

// ---------------------------------------------------------------------------
// ColorCodeDialog

ColorCodeDialog::ColorCodeDialog(int kindValue, QWidget* parent) : ButtonGridDialog(parent), kind(kindValue) {
  static constexpr const char* kCaptions[] = {"字前景颜色设置对话框", "字背景颜色设置对话框", "空心内颜色设置对话框",
                                              "表格线前景颜色设置对话框", "矩形填充颜色设置对话框"};
  static constexpr const char* kFourth[] = {"取消前景色(&C)", "取消背景色(&C)", nullptr, "不打印表格线(&X)", nullptr};
  // The clamp keeps the index inside both five-entry tables. The kind member itself keeps the
  // value passed in.
  const int k = std::clamp(kind, 0, 4);
  setWindowTitle(U(kCaptions[k]));
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(U("选择区"), this);
  for (int i = 0; i < 31; ++i) {
    // Swatch i gets id 1108 + i, so the ids run from 1108 to 1138. With eight to a row, swatch 10
    // gets tag "^23": 10 / 8 + 1 = 2 and 10 % 8 + 1 = 3. The fourth row holds the remaining seven.
    CFlatTextButton* b = AddGridButton(1108 + i, Tag(i, 8).c_str(), area, QSize(26, 22));
    b->OwnerDrawsFace = 1;
    // The tip comes from the same table row that OnDrawButton takes the colour from, so name and
    // colour stay in step through RowOfSwatch.
    b->TipText = std::string(textcore::CodeNameTable[static_cast<std::size_t>(RowOfSwatch(i))].name);
  }
  layout->addWidget(area);
  auto* row = new QHBoxLayout;
  row->addWidget(AddPushButton(3, "其它颜色(&O)"));
  // The button is created for every kind and hidden where kFourth has no caption, with an empty
  // string in place of the null entry.
  QPushButton* fourth = AddPushButton(4, kFourth[k] ? kFourth[k] : "");
  fourth->setVisible(kFourth[k] != nullptr);
  row->addWidget(fourth);
  row->addWidget(AddPushButton(2, "取消(ESC)"));
  layout->addLayout(row);
}

// Maps a swatch to a block of 31 consecutive table rows. Kinds 1 and 4 share rows 32 to 62, kind 2
// uses 384 to 414, kind 3 uses 416 to 446, and other values use 0 to 30. Swatch 5 of kind 2 is row
// 389.
int ColorCodeDialog::RowOfSwatch(int swatch) const {
  switch (kind) {
    case 1:
    case 4: return 32 + swatch;
    case 2: return 384 + swatch;
    case 3: return 416 + swatch;
    default: return swatch;
  }
}

bool ColorCodeDialog::OnCommand(int id) {
  // Id 1 is the Enter key. It is swapped for the focused control's command before the range tests,
  // so Enter and a click take the same path below.
  if (id == 1) id = EnterCommand();
  if (id >= 1108 && id <= 1138) {
    choice = id - 1108;
    accept();
    return true;
  }
  if (id == 1) return true;  // Enter without a swatch in focus
  if (id == 3) {
    // If the colour dialog yields no colour, this dialog stays open with choice and customColor
    // unchanged; the command still counts as handled.
    if (std::optional<platform::ColorRef> c = ChooseColor(this)) {
      // -1 is also the initial value of choice, so it means a custom colour only once the dialog
      // has been accepted.
      choice = -1;
      customColor = *c;
      accept();
    }
    return true;
  }
  if (id == 4) {
    choice = -2;
    accept();
    return true;
  }
  return ButtonGridDialog::OnCommand(id);
}

void ColorCodeDialog::OnDrawButton(const DrawButtonInfo& info) {
  const int swatch = info.controlId - 1108;
  if (swatch < 0 || swatch > 30) return;
  // A row without a colour gets an empty brush, which leaves just the black outline.
  const std::optional<platform::ColorRef> color = CodeNameRowColor(RowOfSwatch(swatch));
  DrawSwatch(info, color ? QBrush(ToQColor(*color)) : QBrush(Qt::NoBrush));
}

// ---------------------------------------------------------------------------
// TextBackgroundDialog

TextBackgroundDialog::TextBackgroundDialog(const std::array<platform::ColorRef, 9>& colors, QWidget* parent)
    : ButtonGridDialog(parent), colors_(colors) {
  // colors_ is this dialog's own copy of the nine colours, so a later change to the caller's array
  // does not show here.
  setWindowTitle(U("字符窗口背景颜色"));
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(QString(), this);
  // Three to a row gives tags "^11" to "^33"; swatch 5 becomes "^23".
  for (int i = 0; i < 9; ++i) AddGridButton(1108 + i, Tag(i, 3).c_str(), area, QSize(40, 30))->OwnerDrawsFace = 1;
  layout->addWidget(area);
  layout->addWidget(AddPushButton(2, "取消(ESC)"));
}

bool TextBackgroundDialog::OnCommand(int id) {
  if (id == 1) id = EnterCommand();
  // The upper bound 1116 is 1108 + 8, the last index of colors_.
  if (id >= 1108 && id <= 1116) {
    choice = id - 1108;
    accept();
    return true;
  }
  // Enter with no swatch in focus is consumed here, so the base class does not see it and the
  // dialog stays open.
  if (id == 1) return true;
  return ButtonGridDialog::OnCommand(id);
}

void TextBackgroundDialog::OnDrawButton(const DrawButtonInfo& info) {
  const int i = info.controlId - 1108;
  // Guards the array index below: ids outside the nine swatches are not painted.
  if (i < 0 || i > 8) return;
  DrawSwatch(info, QBrush(ToQColor(colors_[static_cast<std::size_t>(i)])));
}

// ---------------------------------------------------------------------------
// GreyLevelDialog

GreyLevelDialog::GreyLevelDialog(QWidget* parent) : ButtonGridDialog(parent) {
  setWindowTitle(U("灰度设置对话框"));
  // Four buttons stand in the first row and three in the second. These tags, the tips below and
  // the index tests in OnDrawButton share one order: five solid greys, then two hatches.
  static constexpr const char* kTags[] = {"^11", "^12", "^13", "^14", "^21", "^22", "^23"};
  static constexpr const char* kTips[] = {"1/4灰度",  "1/8灰度",    "1/16灰度",  "1/32灰度",
                                          "1/64灰度", "1/16左斜线", "1/16右斜线"};
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(U("选择区"), this);
  for (int i = 0; i < 7; ++i) {
    CFlatTextButton* b = AddGridButton(1108 + i, kTags[i], area, QSize(40, 30));
    b->OwnerDrawsFace = 1;
    b->TipText = platform::G(kTips[i]);
  }
  layout->addWidget(area);
  layout->addWidget(AddPushButton(2, "取消(ESC)"));
}

// Lightens with each step, because the part taken from 255 halves: swatch 0 gives 255 - 255 / 4 =
// 192, then 224, 240, 248 and 252 for swatch 4. The division is an integer one, so 255 / 4 counts
// as 63.
int GreyLevelDialog::GreyOfSwatch(int swatch) { return 255 - 255 / (1 << (swatch + 2)); }

bool GreyLevelDialog::OnCommand(int id) {
  if (id == 1) id = EnterCommand();
  if (id >= 1108 && id <= 1114) {
    choice = id - 1108;
    accept();
    return true;
  }
  if (id == 1) return true;
  return ButtonGridDialog::OnCommand(id);
}

void GreyLevelDialog::OnDrawButton(const DrawButtonInfo& info) {
  const int i = info.controlId - 1108;
  // The painter and rectangle are tested here as well as in DrawSwatch, since the hatch branch
  // uses both before calling it.
  if (i < 0 || i > 6 || !info.painter || !info.rect) return;
  if (i < 5) {
    const int g = GreyOfSwatch(i);
    DrawSwatch(info, QBrush(QColor(g, g, g)));
    return;
  }
  // The hatches lie on white.
  info.painter->fillRect(*info.rect, Qt::white);
  // A pattern brush paints only its lines, so the fill has to come first or the old face would
  // show between them.
  DrawSwatch(info, QBrush(QColor(0xC0, 0xC0, 0xC0), i == 5 ? Qt::FDiagPattern : Qt::BDiagPattern));
}

// ---------------------------------------------------------------------------
// SlashLineDialog

SlashLineDialog::SlashLineDialog(QWidget* parent) : ButtonGridDialog(parent) {
  setWindowTitle(U("增强斜线设置对话框"));
  static constexpr const char* kTags[] = {"^11", "^12", "^13", "^21", "^22"};
  static constexpr const char* kTips[] = {"实线", "划线", "虚点线", "点划线", "双点划线"};
  auto* layout = new QVBoxLayout(this);
  auto* area = new GridGroupBox(U("线条样式选择区"), this);
  for (int i = 0; i < 5; ++i) {
    CFlatTextButton* b = AddGridButton(1108 + i, kTags[i], area, QSize(60, 26));
    b->OwnerDrawsFace = 1;
    b->TipText = platform::G(kTips[i]);
  }
  layout->addWidget(area);
  layout->addWidget(AddPushButton(2, "取消(ESC)"));
}

bool SlashLineDialog::OnCommand(int id) {
  if (id == 1) id = EnterCommand();
  if (id >= 1108 && id <= 1112) {
    // This choice counts from 1, unlike the other grids: id 1108 gives 1 and id 1112 gives 5.
    choice = id - 1107;
    accept();
    return true;
  }
  if (id == 1) return true;
  return ButtonGridDialog::OnCommand(id);
}

void SlashLineDialog::OnDrawButton(const DrawButtonInfo& info) {
  const int i = info.controlId - 1108;
  if (i < 0 || i > 4 || !info.painter || !info.rect) return;
  // Listed in the order of the tips in the constructor, so the face shows the style that its tip
  // names.
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                             Qt::DashDotDotLine};
  QPainter& p = *info.painter;
  p.save();
  p.setPen(QPen(Qt::black, 1, kStyles[i]));
  const int y = info.rect->center().y();
  p.drawLine(info.rect->left(), y, info.rect->right(), y);
  p.restore();
}

// ---------------------------------------------------------------------------
// RectFillDialog

RectFillDialog::RectFillDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(U("矩形填充设置对话框"));
  auto* layout = new QHBoxLayout(this);
  auto* attributes = new QGroupBox(U("属性"), this);
  auto* attributesLayout = new QVBoxLayout(attributes);
  frame_ = new QCheckBox(U("是否加框"), attributes);
  frame_->setObjectName(QStringLiteral("1105"));
  attributesLayout->addWidget(frame_);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(new QLabel(U("框内颜色:"), attributes));
  auto* set = new QPushButton(U("设定(&D)"), attributes);
  set->setObjectName(QStringLiteral("1106"));
  colorRow->addWidget(set);
  attributesLayout->addLayout(colorRow);
  layout->addWidget(attributes);
  auto* previewGroup = new QGroupBox(U("预览"), this);
  auto* previewLayout = new QVBoxLayout(previewGroup);
  preview_ = new RectFillPreview(previewGroup);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->setMinimumSize(80, 60);
  previewLayout->addWidget(preview_);
  layout->addWidget(previewGroup);
  const OkCancelButtons buttons = AddOkCancel(this, "确定(&O)", "取消(&C)", Qt::Vertical);
  layout->addWidget(buttons.box);
  connect(frame_, &QCheckBox::clicked, this, &RectFillDialog::UpdatePreview);
  connect(set, &QPushButton::clicked, this, &RectFillDialog::ChooseFillColor);
  // Sets the preview's first state. It reads frame_ and writes preview_, so both must exist by
  // now.
  UpdatePreview();
}

// Recomputes the whole preview from the check box and the colour pair. The fill starts as
// automatic and is replaced only when a custom colour or a swatch is set.
void RectFillDialog::UpdatePreview() {
  preview_->outline = frame_->isChecked() ? 1 : 0;
  preview_->fillColor = ColorAutomatic;
  // A swatch is looked up from row 32, the block that RowOfSwatch gives for kind 4, so choice 5
  // shows row 37. A row without a colour falls back to automatic.
  if (colorChoice == -1 && customColor != ColorAutomatic) preview_->fillColor = customColor;
  else if (colorChoice >= 0) preview_->fillColor = CodeNameRowColor(32 + colorChoice).value_or(ColorAutomatic);
  preview_->update();
}

void RectFillDialog::ChooseFillColor() {
  ColorCodeDialog dialog(4, this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.choice == -1) {
    colorChoice = -1;
    customColor = dialog.customColor;
  } else {
    colorChoice = dialog.choice;
    // Clearing the custom colour keeps the pair exclusive: a swatch, a custom colour, or neither.
    customColor = ColorAutomatic;
  }
  UpdatePreview();
}

// With no frame and no fill there is nothing to insert, so OK ends as a cancel and argumentText
// stays as it was. Otherwise the text is the frame flag, then a comma and the fill if there is
// one: framed with swatch 5 gives "1,5", framed without fill gives "1".
void RectFillDialog::accept() {
  if (!frame_->isChecked() && colorChoice == -1 && customColor == ColorAutomatic) {
    reject();
    return;
  }
  argumentText = frame_->isChecked() ? "1" : "0";
  if (colorChoice >= 0) {
    argumentText += "," + std::to_string(colorChoice);
  } else if (customColor != ColorAutomatic) {
    argumentText += ",";
    textcore::AppendColorText(customColor, argumentText);
  }
  QDialog::accept();
}

}  // namespace dialogs
