/*
 * Offers a stretch of CodeNameTable as a keyed list and applies the row chosen. The constructor
 * stores each item's table row in Qt::UserRole, and SelectedRow reads it back for the preview and
 * for accept. Kind 5 leaves its answer in fillText, while the other kinds store a code in the
 * document if there is one. A key press in the list arrives through event and ends in accept;
 * Customize closes the dialog by its own route.
 */
#include "dialogs/codes/preset_list_dialog.h"
#include "dialogs/controls/dialog_text.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/codes/code_choice.h"
#include "dialogs/codes/code_previews.h"
#include "dialogs/codes/gradient_dialogs.h"
#include "dialogs/codes/image_file_dialog.h"
#include "dialogs/codes/keyed_list_box.h"
#include "dialogs/controls/control_messages.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "textcore/codes.h"

namespace dialogs {

namespace {

using text::U;

// A table row is split into two code bytes, 128 rows to a class: row 96 gives 0x81 and 0xE0, row
// 130 gives 0x82 and 0x82.
unsigned char ClassOfRow(int row) { return static_cast<unsigned char>(0x81 + row / 128); }
unsigned char ParameterOfRow(int row) { return static_cast<unsigned char>(0x80 + row % 128); }

}  // namespace

// Kinds 2 and 5 share the rows from 96 on. An unknown kind falls back to the rows of kind 0.
int PresetListDialog::FirstRow(int kind) {
  static constexpr int kFirst[] = {128, 64, 96, 160, 192, 96};
  return kind >= 0 && kind <= 5 ? kFirst[kind] : 128;
}

PresetListDialog::PresetListDialog(document::CEFADDoc* doc, int kind, QWidget* parent)
    : QDialog(parent), doc_(doc), kind_(kind) {
  static constexpr const char* kCaptions[] = {"常用阴影选择对话框",     "常用前景渐变选择对话框",
                                              "常用背景渐变选择对话框", "常用前景图像选择对话框",
                                              "常用背景图像选择对话框", "常用渐变填充选择对话框"};
  setWindowTitle(U(kCaptions[kind >= 0 && kind <= 5 ? kind : 0]));
  auto* layout = new QHBoxLayout(this);
  list_ = new KeyedListBox(this);
  list_->setObjectName(QStringLiteral("1104"));
  // Items are sorted by text, so a list position says nothing about the table row; use the item's
  // UserRole data instead.
  list_->setSortingEnabled(true);
  list_->setMinimumSize(180, 220);
  layout->addWidget(list_);
  auto* right = new QVBoxLayout;
  auto* group = new QGroupBox(U("预览"), this);
  auto* groupLayout = new QVBoxLayout(group);
  preview_ = new CodeSamplePreview(group);
  preview_->setObjectName(QStringLiteral("1075"));
  preview_->background = 0xFFFFFF;
  preview_->setMinimumSize(260, 120);
  groupLayout->addWidget(preview_);
  right->addWidget(group);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("取消"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* custom = new QPushButton(U("自定义..."), this);
  custom->setObjectName(QStringLiteral("3"));
  custom->setVisible(kind_ != 0);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(custom);
  right->addLayout(buttons);
  layout->addLayout(right);
  connect(ok, &QPushButton::clicked, this, &PresetListDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(custom, &QPushButton::clicked, this, &PresetListDialog::Customize);

  const int first = FirstRow(kind_);
  for (int j = 0; j <= 30; ++j) {
    const int row = first + j;
    const std::string_view name = textcore::CodeNameTable[static_cast<std::size_t>(row)].name;
    if (name.empty()) continue;
    // The letter follows the offset j, so a skipped empty row leaves a gap in the letters. Offsets
    // 26 to 30 lie past 'Z' and get no key.
    std::string text = j <= 25 ? std::string(1, static_cast<char>('A' + j)) + ":" : std::string();
    text += name;
    auto* item = new QListWidgetItem(platform::FromGbk(text));
    item->setData(Qt::UserRole, row);
    list_->addItem(item);
  }
  // Connected after the list is filled, so adding items does not trigger preview updates.
  connect(list_, &QListWidget::currentRowChanged, this, &PresetListDialog::UpdatePreview);
  connect(list_, &QListWidget::itemDoubleClicked, this, &PresetListDialog::accept);
  if (list_->count() > 0) list_->setCurrentRow(0);
  UpdatePreview();
  list_->setFocus();
}

int PresetListDialog::SelectedRow() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

void PresetListDialog::UpdatePreview() {
  preview_->lines[0].clear();
  const int row = SelectedRow();
  if (row >= 0)
    preview_->lines[0] = CurrentForm(ClassOfRow(row), ParameterOfRow(row)) + CurrentForm(0x92, 0x80) +
                         std::string(textcore::CodeNameTable[static_cast<std::size_t>(row)].name);
  preview_->update();
}

void PresetListDialog::accept() {
  const int row = SelectedRow();
  if (row < 0) {
    reject();
    return;
  }
  if (kind_ == 5) {
    // The preset number counts from the first row of kind 5: row 96 gives "0", row 100 gives "4".
    fillText = std::to_string(row - 96);
  } else if (doc_) {
    StoreTwoByteCode(*doc_, ClassOfRow(row), ParameterOfRow(row));
  }
  QDialog::accept();
}

// Kinds 1, 2 and 5 map to gradient kinds 0, 1 and 2, and kinds 3 and 4 to picture kinds 0 and 1.
// Cancelling the inner dialog returns to this one with nothing stored.
void PresetListDialog::Customize() {
  std::string text;
  if (kind_ == 1 || kind_ == 2 || kind_ == 5) {
    GradientDialog dialog(kind_ == 1 ? 0 : kind_ == 2 ? 1 : 2, this);
    if (dialog.exec() != QDialog::Accepted) return;
    text = dialog.codeText;
  } else if (kind_ == 3 || kind_ == 4) {
    ImageFileDialog dialog(kind_ == 3 ? 0 : 1, this);
    if (dialog.exec() != QDialog::Accepted) return;
    text = dialog.codeText;
  } else {
    return;
  }
  if (kind_ == 5) fillText = text;
  else if (doc_) StoreTextCode(*doc_, text, document::ControlCodeChoice::kCaretCode);
  // Calls the base class on purpose: this class's accept would go on to apply the selected preset
  // as well.
  QDialog::accept();
}

bool PresetListDialog::event(QEvent* event) {
  if (AsControlMessage(event, kCharChangeSel)) {
    accept();
    return true;
  }
  return QDialog::event(event);
}

}  // namespace dialogs
