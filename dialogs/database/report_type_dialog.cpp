/*
 * Asks for one of three report types with radio buttons, preselecting the type passed in. The
 * choice reaches type_ only in accept, so cancelling leaves the constructor's value in place.
 */
#include "dialogs/database/report_type_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/controls/dialog_buttons.h"

namespace dialogs {

ReportTypeDialog::ReportTypeDialog(int type, QWidget* parent) : QDialog(parent), type_(type) {
  setWindowTitle(QString::fromUtf8("报表类型选择对话框"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QButtonGroup(this);
  auto radio = [&](const char* utf8, const char* id) {
    auto* r = new QRadioButton(QString::fromUtf8(utf8), this);
    r->setObjectName(QString::fromLatin1(id));
    group->addButton(r);
    layout->addWidget(r);
    return r;
  };
  twoDimensional_ = radio("二维报表", "1116");
  threeDimensional_ = radio("三维报表", "1117");
  paySlip_ = radio("工资条报表", "1118");
  // Nothing checked for a type that is none of the three.
  group->setExclusive(false);
  // The type numbers do not follow the order on screen: 1 is the third button, 2 the first and 3
  // the second. accept has to use the same mapping.
  paySlip_->setChecked(type == 1);
  twoDimensional_->setChecked(type == 2);
  threeDimensional_->setChecked(type == 3);
  group->setExclusive(true);

  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);
}

void ReportTypeDialog::accept() {
  if (twoDimensional_->isChecked()) type_ = 2;
  else if (threeDimensional_->isChecked()) type_ = 3;
  else type_ = 1;
  QDialog::accept();
}

}  // namespace dialogs
