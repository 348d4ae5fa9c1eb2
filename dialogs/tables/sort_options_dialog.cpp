/*
 * Asks for the direction and scheme of a sort through two pairs of radio buttons.
 * InstallSortOptionsDialog hooks it into the editing code; each call builds a new dialog, so
 * choices from an earlier sort are not carried over.
 */
#include "dialogs/tables/sort_options_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"
#include "editing/sort_rows.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

namespace {

using text::Text;

// Creates a titled pair and hands both buttons back through the references. The group box as their
// common parent makes them exclude each other without affecting the other pair; a starts checked.
QGroupBox* Group(QWidget* parent, const char* title, QRadioButton*& a, const char* aText, const char* aId,
                 QRadioButton*& b, const char* bText, const char* bId) {
  auto* box = new QGroupBox(Text(title), parent);
  a = new QRadioButton(Text(aText), box);
  a->setObjectName(QString::fromLatin1(aId));
  b = new QRadioButton(Text(bText), box);
  b->setObjectName(QString::fromLatin1(bId));
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(a);
  layout->addWidget(b);
  a->setChecked(true);
  return box;
}

}  // namespace

SortOptionsDialog::SortOptionsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text("排序选项对话框"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Group(this, "排序方向", ascending_, "升序", "1001", descending_, "降序", "1002"));
  layout->addWidget(Group(this, "排序方案", byCharacters_, "按字符排序", "1005", byValue_, "按数值排序", "1006"));
  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);
}

// Testing one button is enough, because one of the pair is checked from the start and clicking
// only moves the check.
int SortOptionsDialog::Direction() const { return descending_->isChecked() ? 1 : 0; }
int SortOptionsDialog::Scheme() const { return byValue_->isChecked() ? 1 : 0; }

void InstallSortOptionsDialog() {
  editing::TheSortOptionsDialog() = [](document::CEFADDoc&, editing::SortOptions& options) {
    SortOptionsDialog dialog(platform::DialogParent());
    // On Cancel the options stay as the caller passed them.
    if (dialog.exec() != QDialog::Accepted) return false;
    options.direction = dialog.Direction();
    options.scheme = dialog.Scheme();
    return true;
  };
}

}  // namespace dialogs
