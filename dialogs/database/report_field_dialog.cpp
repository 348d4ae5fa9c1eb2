/*
 * A list of checkable entries and the dialog around it, whose contents are left to a callback. The
 * dialog calls back once before it is first shown, to fill the list, and again on each OK, to read
 * it. The list corrects the user's ticks in single-choice mode by remembering the first checked
 * entry after each change; adjusting_ keeps its own changes from being taken for the user's.
 */
#include "dialogs/database/report_field_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/controls/dialog_buttons.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

FieldCheckList::FieldCheckList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemChanged, this, &FieldCheckList::OnEntryChanged);
}

void FieldCheckList::AddEntry(std::string_view gbk, bool checked) {
  // The old flag is restored rather than cleared, so a call made during another adjustment does
  // not end it early.
  const bool was = adjusting_;
  adjusting_ = true;
  auto* item = new QListWidgetItem(platform::FromGbk(gbk), this);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  adjusting_ = was;
  checkedBefore_ = FirstChecked();
}

// An index outside the list counts as unchecked.
bool FieldCheckList::GetCheck(int index) const {
  const QListWidgetItem* it = item(index);
  return it && it->checkState() == Qt::Checked;
}

void FieldCheckList::SetCheck(int index, bool checked) {
  QListWidgetItem* it = item(index);
  if (!it) return;
  const bool was = adjusting_;
  adjusting_ = true;
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  adjusting_ = was;
  checkedBefore_ = FirstChecked();
}

int FieldCheckList::FirstChecked() const {
  for (int i = 0; i < count(); ++i)
    if (GetCheck(i)) return i;
  return -1;
}

void FieldCheckList::OnEntryChanged(QListWidgetItem*) {
  if (adjusting_) return;
  // With nothing checked before, there is no entry to restore or release, so the first tick stands
  // as it is.
  if (singleChoice_ && checkedBefore_ >= 0) {
    adjusting_ = true;
    const int now = FirstChecked();
    if (now < 0) {
      // Entry 2 was the only one checked and the user unticks it: nothing is left, so 2 is ticked
      // again.
      item(checkedBefore_)->setCheckState(Qt::Checked);
    } else {
      // Another entry was checked: the one before gives way.
      bool other = false;
      for (int i = 0; i < count(); ++i) other = other || (i != checkedBefore_ && GetCheck(i));
      // Entry 2 was checked and the user ticks 0: both are checked now, so 2 is released and 0 is
      // remembered below.
      if (other && GetCheck(checkedBefore_)) item(checkedBefore_)->setCheckState(Qt::Unchecked);
    }
    adjusting_ = false;
  }
  checkedBefore_ = FirstChecked();
}

ReportFieldDialog::ReportFieldDialog(document::CEFADDoc& doc, ReportFieldDialogCallback callback,
                                     database::DbfRecord& fields, std::vector<std::uint8_t>& buffer, QWidget* parent)
    : QDialog(parent), doc_(doc), callback_(std::move(callback)), fields_(fields), buffer_(buffer) {
  auto* layout = new QVBoxLayout(this);
  list_ = new FieldCheckList(this);
  list_->setObjectName(QStringLiteral("1034"));
  layout->addWidget(list_);
  const OkCancelButtons buttons = AddOkCancel(this, "确定(&O）", "取消(&C)");
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;
  layout->addWidget(buttons.box);
}

void ReportFieldDialog::SetCaption(std::string_view gbk) { setWindowTitle(platform::FromGbk(gbk)); }

int ReportFieldDialog::exec() {
  // Running the dialog again skips phase 1, so the list keeps its entries and ticks instead of
  // being filled twice.
  if (!initialised_) {
    initialised_ = true;
    ReportFieldDialogStep step{1, this, list_, ok_, cancel_};
    if (callback_) callback_(doc_, step);
  }
  return QDialog::exec();
}

void ReportFieldDialog::accept() {
  ReportFieldDialogStep step{2, this, list_, ok_, cancel_};
  // The callback runs before the dialog closes and returns nothing, so it cannot keep the dialog
  // open.
  if (callback_) callback_(doc_, step);
  QDialog::accept();
}

}  // namespace dialogs
