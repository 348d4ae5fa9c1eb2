/*
 * Asks for a scale in per cent and whether it refers to the original size; RunItemScaleDialog runs
 * the dialog modally and hands the two answers back on OK.
 */
#include "dialogs/objects/item_scale_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dialogs {

ItemScaleDialog::ItemScaleDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("对象属性"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("缩放(&S):"), this);
  percent_ = new QSpinBox(this);
  percent_->setObjectName(QStringLiteral("percent"));
  // The range goes in before the value: a new spin box ends at 99 and would cut 100 down to it.
  // The box also holds typed numbers within 10 to 500, so Percent() needs no check.
  percent_->setRange(10, 500);
  percent_->setValue(100);
  percent_->setSuffix(QStringLiteral("%"));
  label->setBuddy(percent_);
  row->addWidget(label);
  row->addWidget(percent_);
  layout->addLayout(row);
  relative_ = new QCheckBox(QStringLiteral("相对于原始尺寸(&R)"), this);
  relative_->setObjectName(QStringLiteral("relative"));
  layout->addWidget(relative_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int ItemScaleDialog::Percent() const { return percent_->value(); }

bool ItemScaleDialog::Relative() const { return relative_->isChecked(); }

bool RunItemScaleDialog(QWidget* parent, int& percent, bool& relative) {
  ItemScaleDialog dialog(parent);
  // Cancel leaves both of the caller's variables as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  percent = dialog.Percent();
  relative = dialog.Relative();
  return true;
}

}  // namespace dialogs
