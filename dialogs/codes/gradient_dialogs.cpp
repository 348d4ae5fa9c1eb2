/*
 * Builds the colour gradient settings for text, backgrounds, fills and borders, and returns them
 * as text for the caller to read after the dialog is accepted. The colour dialogs share a table of
 * eight slots in which ColorAutomatic marks an empty one; a click changes a slot, repaints its
 * button and refreshes the preview. FilledColors closes the gaps for previews and border text, and
 * a gradient needs at least two colours. The two border dialogs share one set of width and
 * direction options. The preset dialog can hand over to the custom one and takes its text
 * unchanged.
 */
#include "dialogs/codes/gradient_dialogs.h"
#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/codes/keyed_list_box.h"
#include "dialogs/codes/up_down.h"
#include "dialogs/controls/color_combo.h"
#include "dialogs/controls/control_messages.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/codes.h"
#include "textcore/numbers.h"
#include "textcore/units.h"

namespace dialogs {

namespace {

using text::U;

// Indexed by slot, 0 to 7. Slot i becomes button 1108 + i, and the dialogs subtract 1108 again
// when they handle a click or paint a face.
constexpr const char* kSlotTags[] = {"^11", "^12", "^13", "^21", "^22", "^23", "^31", "^32"};

// The eight colour buttons with their labels "1:" to "8:".
void AddColorButtons(ButtonGridDialog& dialog, QBoxLayout* layout) {
  auto* area = new GridGroupBox(QString(), &dialog);
  area->setFlat(true);
  for (int i = 0; i < 8; ++i) {
    CFlatTextButton* b = dialog.AddGridButton(1108 + i, kSlotTags[i], area, QSize(34, 22));
    // Each dialog using these buttons paints the slot colour itself in OnDrawButton.
    b->OwnerDrawsFace = 1;
    int row = 0, column = 0;
    ButtonGridDialog::GetGridPosition(*b, row, column);
    // The button is taken out and put back to make room for its number. Each grid column becomes
    // two: column 1 puts the label in 1 and the button in 2, column 3 uses 5 and 6. Columns must
    // therefore count from 1. Removing a widget from a layout does not delete it.
    area->Grid()->removeWidget(b);
    area->Grid()->addWidget(new QLabel(QString::number(i + 1) + QLatin1Char(':'), area), row, 2 * column - 1);
    area->Grid()->addWidget(b, row, 2 * column);
  }
  layout->addWidget(new QLabel(U("渐变颜色表:"), &dialog));
  layout->addWidget(area);
}

void DrawSlot(const DrawButtonInfo& info, platform::ColorRef color) {
  if (!info.painter || !info.rect) return;
  QPainter& p = *info.painter;
  p.save();
  p.setPen(Qt::black);
  // A one-pixel outline reaches one pixel beyond the width and height given to drawRect, so the
  // rectangle is reduced to keep the right and bottom edges inside the button.
  const QRect r = info.rect->adjusted(0, 0, -1, -1);
  if (color == ColorAutomatic) {
    // An empty slot: crossed by its diagonals.
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
  } else {
    p.setBrush(ToQColor(color));
    p.drawRect(r);
  }
  p.restore();
}

// A slot's colour chosen: cancelling empties slots 3 to 8, slots 1 and 2
// keep their colour.
void ChooseSlot(QWidget* parent, std::array<platform::ColorRef, 8>& colors, int slot) {
  // Slots count from 0 here, so the test for 2 below refers to the button labelled 3.
  if (slot < 0 || slot > 7) return;
  if (std::optional<platform::ColorRef> c = ChooseColor(parent)) colors[static_cast<std::size_t>(slot)] = *c;
  else if (slot >= 2) colors[static_cast<std::size_t>(slot)] = ColorAutomatic;
}

// Packs the used colours to the front of out, in slot order, and returns their number. With slots
// 1, 2 and 5 filled it returns 3 and writes out[0] to out[2]. The rest of out is left alone, so
// callers pass a zeroed array.
int FilledColors(const std::array<platform::ColorRef, 8>& colors, std::array<platform::ColorRef, 8>& out) {
  int n = 0;
  for (platform::ColorRef c : colors)
    if (c != ColorAutomatic) out[static_cast<std::size_t>(n++)] = c;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// GradientDialog

GradientDialog::GradientDialog(int kindValue, QWidget* parent)
    : ButtonGridDialog(parent), kind(kindValue), colors{0xFFFFFF,       0x000000,       ColorAutomatic,
                                                        ColorAutomatic, ColorAutomatic, ColorAutomatic,
                                                        ColorAutomatic, ColorAutomatic} {
  auto* layout = new QHBoxLayout(this);
  auto* attributes = new QGroupBox(U("属性"), this);
  auto* attributesLayout = new QVBoxLayout(attributes);
  attributesLayout->addWidget(new QLabel(U("方向:"), attributes));
  directions_ = new QComboBox(attributes);
  directions_->setObjectName(QStringLiteral("1098"));
  static constexpr struct {
    const char* text;
    int direction;
  } kDirections[] = {{"上到下", 1},  {"左到右", 2},  {"左上到右下", 3},  {"右上到左下", 4},
                     {"下到上", -1}, {"右到左", -2}, {"右下到左上", -3}, {"左下到右上", -4}};
  // The direction number travels as item data, so the text and preview do not depend on the row. A
  // negative number is the same line run backwards: 2 is left to right, -2 right to left.
  for (const auto& d : kDirections) directions_->addItem(U(d.text), d.direction);
  attributesLayout->addWidget(directions_);
  AddColorButtons(*this, attributesLayout);
  layout->addWidget(attributes);
  auto* right = new QVBoxLayout;
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  sample_ = new CodeSamplePreview(group);
  sample_->setObjectName(QStringLiteral("1075"));
  sample_->background = 0xFFFFFF;
  sample_->setMinimumSize(240, 100);
  fill_ = new GradientPreview(group);
  fill_->setObjectName(QStringLiteral("1076"));
  fill_->setMinimumSize(240, 100);
  groupLayout->addWidget(sample_);
  groupLayout->addWidget(fill_);
  right->addWidget(group);
  const OkCancelButtons buttons = AddOkCancel(this);
  right->addWidget(buttons.box);
  layout->addLayout(right);

  // Chosen before the signal is connected, so the preview is drawn once, by the call at the end.
  // Row 1 is left to right.
  directions_->setCurrentIndex(1);
  // Kind 2 is a fill and uses the gradient preview; the other kinds use the sample text. Both
  // widgets exist in either case and one is hidden.
  if (kind == 2) {
    setWindowTitle(U("渐变填充设置对话框"));
    sample_->hide();
  } else {
    fill_->hide();
    setWindowTitle(U(kind == 0 ? "字前景渐变自定义对话框" : "字背景渐变自定义对话框"));
  }
  connect(directions_, &QComboBox::currentIndexChanged, this, &GradientDialog::UpdatePreview);
  UpdatePreview();
}

// Writes the direction followed by the filled colours, separated by commas. Kind 0 wraps them as
// "^#fcc(2,...)" and kind 1 as "^#bcc(2,...)" for left to right; kind 2 gets the bare list.
// Returns false with an empty text when no direction is selected or fewer than two colours are
// filled.
bool GradientDialog::BuildText(std::string& text) const {
  text.clear();
  if (directions_->currentIndex() < 0) return false;
  std::array<platform::ColorRef, 8> filled{};
  if (FilledColors(colors, filled) < 2) return false;
  if (kind == 0) text = "^#fcc(";
  if (kind == 1) text = "^#bcc(";
  text += std::to_string(directions_->currentData().toInt());
  for (platform::ColorRef c : colors) {
    if (c == ColorAutomatic) continue;
    text += ",";
    textcore::AppendColorText(c, text);
  }
  if (kind != 2) text += ")";
  return true;
}

void GradientDialog::UpdatePreview() {
  std::string text;
  // The result matters only to the text sample, which goes blank when no valid code can be built.
  // The fill preview receives the colours and their count even if there are fewer than two.
  const bool built = BuildText(text);
  if (kind == 2) {
    fill_->kind = directions_->currentData().toInt();
    std::array<platform::ColorRef, 8> filled{};
    fill_->stopCount = FilledColors(colors, filled);
    fill_->stops = filled;
    fill_->update();
  } else {
    sample_->lines[0] = built ? CurrentForm(0x92, 0x82) + text + SampleText() : std::string();
    sample_->update();
  }
}

void GradientDialog::ChooseSlotColor(int slot) {
  ChooseSlot(this, colors, slot);
  // The button paints its colour from the table, so it must be repainted after the slot changes.
  if (CFlatTextButton* b = ButtonById(1108 + slot)) b->update();
  UpdatePreview();
}

bool GradientDialog::OnCommand(int id) {
  if (id >= 1108 && id <= 1115) {
    ChooseSlotColor(id - 1108);
    return true;
  }
  return ButtonGridDialog::OnCommand(id);
}

void GradientDialog::accept() {
  // Too few colours turn OK into a cancel, and codeText is then empty because BuildText clears it
  // first.
  if (!BuildText(codeText)) {
    reject();
    return;
  }
  QDialog::accept();
}

void GradientDialog::OnDrawButton(const DrawButtonInfo& info) {
  // Ids outside the eight slots give an index out of range and are not painted here.
  const int slot = info.controlId - 1108;
  if (slot >= 0 && slot < 8) DrawSlot(info, colors[static_cast<std::size_t>(slot)]);
}

// ---------------------------------------------------------------------------
// The frame options

int GradientBorderOptions::Flags() const {
  // Packs the four check boxes into the decimal digits of one number: same direction is 1,
  // reversed 10, mirrored 100 and vertical reversed 1000. Same direction with mirrored gives 101.
  return (sameDirection->isChecked() ? 1 : 0) + (reversed->isChecked() ? 10 : 0) + (mirrored->isChecked() ? 100 : 0) +
         (verticalReversed->isChecked() ? 1000 : 0);
}

int GradientBorderOptions::Width() const {
  // Limited to 1 to 100 while still 64 bits wide, so a very large number becomes 100 before the
  // cast to int. The text in the field is not corrected.
  return static_cast<int>(std::clamp<std::int64_t>(textcore::ParseIntWide(platform::ToGbk(width->text())), 1, 100));
}

// Adds the width field and check boxes to the given layout and stores their pointers in options.
// The spin callback keeps a pointer to options, so options must live as long as the controls; both
// callers pass a member of the dialog.
void BuildGradientBorderOptions(QWidget* owner, QBoxLayout* layout, GradientBorderOptions& options,
                                std::function<void()> changed) {
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(new QLabel(U("边框宽度(毫米):"), owner));
  options.width = new QLineEdit(owner);
  options.width->setObjectName(QStringLiteral("1037"));
  widthRow->addWidget(options.width);
  QLineEdit* width = options.width;
  const GradientBorderOptions* o = &options;
  auto* spin = new UpDownControl(
      [width, o](int delta) {
        // Starts from the limited width, so a typed 500 stepped by -1 becomes 99. Setting the text
        // then reports the change through textChanged.
        const int v = std::clamp<int>(o->Width() + delta, 1, 100);
        width->setText(QString::number(v));
      },
      owner);
  spin->setObjectName(QStringLiteral("1036"));
  widthRow->addWidget(spin);
  layout->addLayout(widthRow);
  const auto box = [&](const char* text, int id) {
    auto* b = new QCheckBox(U(text), owner);
    b->setObjectName(QString::number(id));
    layout->addWidget(b);
    QObject::connect(b, &QCheckBox::toggled, owner, [changed] { changed(); });
    return b;
  };
  options.sameDirection = box("对边的渐变方向是否一致", 1105);
  options.verticalReversed = box("竖边渐变方向逆向", 1106);
  options.reversed = box("反转", 1107);
  options.mirrored = box("镜像", 1118);
  // Set before textChanged is connected. Both dialogs create their preview only after this
  // function returns, so calling changed here would reach a preview that does not exist yet.
  options.width->setText(QStringLiteral("3"));
  QObject::connect(options.width, &QLineEdit::textChanged, owner, [changed] { changed(); });
}

// ---------------------------------------------------------------------------
// GradientBorderDialog

GradientBorderDialog::GradientBorderDialog(QWidget* parent)
    : ButtonGridDialog(parent), colors{0x000000,       0xFFFFFF,       0x000000,       ColorAutomatic,
                                       ColorAutomatic, ColorAutomatic, ColorAutomatic, ColorAutomatic} {
  setWindowTitle(U("渐变边框自定义对话框"));
  auto* layout = new QHBoxLayout(this);
  auto* attributes = new QGroupBox(U("属性"), this);
  auto* attributesLayout = new QVBoxLayout(attributes);
  BuildGradientBorderOptions(attributes, attributesLayout, options_, [this] { UpdatePreview(); });
  AddColorButtons(*this, attributesLayout);
  layout->addWidget(attributes);
  auto* right = new QVBoxLayout;
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new GradientBorderPreview(group);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->setMinimumSize(200, 140);
  groupLayout->addWidget(preview_);
  right->addWidget(group);
  const OkCancelButtons buttons = AddOkCancel(this);
  right->addWidget(buttons.box);
  layout->addLayout(right);
  options_.sameDirection->setChecked(false);
  UpdatePreview();
}

// Passes the packed colours, width and flags to the preview. With no colour changed it shows three
// stops: black, white and black.
void GradientBorderDialog::UpdatePreview() {
  std::array<platform::ColorRef, 8> filled{};
  preview_->stopCount = FilledColors(colors, filled);
  preview_->stops = filled;
  preview_->bandWidth = options_.Width();
  preview_->frameCode = options_.Flags();
  preview_->update();
}

bool GradientBorderDialog::OnCommand(int id) {
  if (id >= 1108 && id <= 1115) {
    ChooseSlot(this, colors, id - 1108);
    if (CFlatTextButton* b = ButtonById(id)) b->update();
    UpdatePreview();
    return true;
  }
  return ButtonGridDialog::OnCommand(id);
}

// Builds the flags, the width and then each filled colour, separated by commas. With the initial
// options the text starts with "0,3,". Fewer than two colours reject the dialog and leave
// borderText as it was.
void GradientBorderDialog::accept() {
  std::array<platform::ColorRef, 8> filled{};
  const int n = FilledColors(colors, filled);
  if (n < 2) {
    reject();
    return;
  }
  borderText = std::to_string(options_.Flags()) + "," + std::to_string(options_.Width());
  for (int i = 0; i < n; ++i) {
    borderText += ",";
    textcore::AppendColorText(filled[static_cast<std::size_t>(i)], borderText);
  }
  QDialog::accept();
}

void GradientBorderDialog::OnDrawButton(const DrawButtonInfo& info) {
  const int slot = info.controlId - 1108;
  if (slot >= 0 && slot < 8) DrawSlot(info, colors[static_cast<std::size_t>(slot)]);
}

// ---------------------------------------------------------------------------
// GradientBorderPresetDialog

GradientBorderPresetDialog::GradientBorderPresetDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(U("常用渐变边框设置对话框"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  list_ = new KeyedListBox(this);
  list_->setObjectName(QStringLiteral("1104"));
  list_->setMinimumSize(160, 200);
  left->addWidget(list_);
  BuildGradientBorderOptions(this, left, options_, [this] { UpdatePreview(); });
  layout->addLayout(left);
  auto* right = new QVBoxLayout;
  preview_ = new GradientBorderPreview(this);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->setMinimumSize(200, 140);
  right->addWidget(preview_);
  const OkCancelButtons buttons = AddOkCancel(this);
  QPushButton* custom = buttons.box->addButton(U("自定义..."), QDialogButtonBox::ActionRole);
  custom->setObjectName(QStringLiteral("3"));
  connect(custom, &QPushButton::clicked, this, &GradientBorderPresetDialog::Customize);
  right->addWidget(buttons.box);
  layout->addLayout(right);

  // The presets are rows 96 to 126 of the code name table; rows without a name are left out.
  for (int row = 96; row <= 126; ++row) {
    const std::string_view name = textcore::CodeNameTable[static_cast<std::size_t>(row)].name;
    if (name.empty()) continue;
    const int offset = row - 96;
    // Only the first 26 offsets get a letter, A to Z. Letters follow the offset and not the list
    // position, so a skipped row leaves a gap in them.
    std::string text = offset <= 25 ? std::string(1, static_cast<char>('A' + offset)) + ":" : std::string();
    text += name;
    auto* item = new QListWidgetItem(platform::FromGbk(text));
    // Kept with the item because skipped rows make the list row differ from the table offset.
    // UpdatePreview and accept both read it.
    item->setData(Qt::UserRole, offset);
    list_->addItem(item);
  }
  connect(list_, &QListWidget::currentRowChanged, this, &GradientBorderPresetDialog::UpdatePreview);
  connect(list_, &QListWidget::itemDoubleClicked, this, &GradientBorderPresetDialog::accept);
  if (list_->count() > 0) list_->setCurrentRow(0);
  UpdatePreview();
  list_->setFocus();
}

// Reads the stops from the preset's caret text, starting after the direction: position 6 for a
// form such as "BCC(2,", 7 for "BCC(-2,".
void GradientBorderPresetDialog::UpdatePreview() {
  const QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  const std::string_view caret =
      textcore::CodeNameTable[static_cast<std::size_t>(96 + item->data(Qt::UserRole).toInt())].caret;
  if (caret.size() < 6) return;
  // "BCC(" and the direction with its comma.
  std::size_t pos = caret.size() > 4 && caret[4] == '-' ? 7 : 6;
  std::array<platform::ColorRef, 8> stops{};
  int n = 0;
  while (n < 8 && pos < caret.size()) {
    platform::ColorRef c = 0;
    const std::optional<std::size_t> next = textcore::ParseColorText(caret, pos, c);
    // Text that is no colour, or an automatic colour, ends the list. At most eight stops are
    // taken.
    if (!next || c == ColorAutomatic) break;
    stops[static_cast<std::size_t>(n++)] = c;
    pos = *next;
  }
  // A preset with fewer than two readable stops leaves the previous preview standing, its width
  // and flags included.
  if (n < 2) return;
  preview_->stops = stops;
  preview_->stopCount = n;
  preview_->bandWidth = options_.Width();
  preview_->frameCode = options_.Flags();
  preview_->update();
}

void GradientBorderPresetDialog::accept() {
  const QListWidgetItem* item = list_->currentItem();
  if (!item) {
    reject();
    return;
  }
  // A preset is stored by its offset instead of a list of colours: the first row with the initial
  // options gives "0,3,0".
  borderText = std::to_string(options_.Flags()) + "," + std::to_string(options_.Width()) + "," +
               std::to_string(item->data(Qt::UserRole).toInt());
  QDialog::accept();
}

// The custom dialog starts with its own options and not with those set here. Cancelling it returns
// to the presets.
void GradientBorderPresetDialog::Customize() {
  GradientBorderDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  borderText = dialog.borderText;
  // The base class is called directly, because this dialog's accept() would overwrite the custom
  // text with the selected preset.
  QDialog::accept();
}

bool GradientBorderPresetDialog::event(QEvent* event) {
  // This message accepts the selected preset, just as a double click in the list does.
  if (AsControlMessage(event, kCharChangeSel)) {
    accept();
    return true;
  }
  return QDialog::event(event);
}

}  // namespace dialogs
