/*
 * Edits a document's automatic calculation settings, with the on/off flag and the number of
 * decimals folded into one number where -1 means off. RunAutoCalcDialog seeds the dialog from the
 * document, accept turns the controls back into the two members, and only an accepted run unfolds
 * them into the document again.
 */
#include "dialogs/tables/auto_calc_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/controls/dialog_text.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {

using text::Text;

constexpr int kMostDecimals = 18;

}  // namespace

AutoCalcDialog::AutoCalcDialog(int decimals, int showZero, QWidget* parent)
    : QDialog(parent), decimals_(decimals), showZero_(showZero) {
  setWindowTitle(Text("设定自动计算/小数位"));
  auto* layout = new QVBoxLayout(this);
  autoCalc_ = new QCheckBox(Text("允许自动计算/小数位"), this);
  autoCalc_->setObjectName(QStringLiteral("1219"));
  layout->addWidget(autoCalc_);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(Text("自动小数位位数:"), this));
  decimalsField_ = new NumberEdit(this);
  decimalsField_->setObjectName(QStringLiteral("1037"));
  row->addWidget(decimalsField_);
  // The spin steps the field within 0 to 18.
  spin_ = new NumberSpin(decimalsField_, 0, kMostDecimals, this);
  spin_->setObjectName(QStringLiteral("1036"));
  row->addWidget(spin_);
  layout->addLayout(row);

  showZeroBox_ = new QCheckBox(Text("数据为零时是否显示"), this);
  showZeroBox_->setObjectName(QStringLiteral("1220"));
  layout->addWidget(showZeroBox_);

  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);

  // Off leaves the field empty and disabled.
  autoCalc_->setChecked(decimals >= 0);
  if (decimals >= 0) decimalsField_->setText(QString::number(decimals));
  // Only the value 1 checks the box; any other value shows as off and becomes 0 on OK.
  showZeroBox_->setChecked(showZero == 1);
  // The check box was set before its signal is connected, so the initial enabled state has to be
  // applied by hand.
  EnableDecimals(decimals >= 0);
  connect(autoCalc_, &QCheckBox::toggled, this, &AutoCalcDialog::EnableDecimals);
}

void AutoCalcDialog::EnableDecimals(bool on) {
  decimalsField_->setEnabled(on);
  spin_->setEnabled(on);
}

// Copies the controls into the members before the dialog closes. Cancel skips this, so the getters
// then still give the constructor's values.
void AutoCalcDialog::accept() {
  if (!autoCalc_->isChecked()) {
    decimals_ = -1;
  } else {
    // An empty or unreadable field gives 0 decimals.
    decimals_ = std::clamp(decimalsField_->GetInt(), 0, kMostDecimals);
  }
  showZero_ = showZeroBox_->isChecked() ? 1 : 0;
  QDialog::accept();
}

bool RunAutoCalcDialog(document::CEFADDoc& doc, QWidget* parent) {
  AutoCalcDialog dialog(doc.AutoDecimals(), doc.m_showZeroResults, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (dialog.Decimals() < 0) {
    // Switching off leaves m_autoCalcDecimals untouched, so the document keeps its last number of
    // decimals.
    doc.m_autoCalc = 0;
  } else {
    doc.m_autoCalc = 1;
    doc.m_autoCalcDecimals = dialog.Decimals();
  }
  doc.m_showZeroResults = dialog.ShowZero();
  return true;
}

}  // namespace dialogs
