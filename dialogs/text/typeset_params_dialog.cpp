/*
 * Lets the user set the typesetting bounds, the mode and automatic reforming. The public members
 * carry the values both ways: the constructor copies them into the controls, and accept() copies
 * the controls back once the bounds pass its check. After a cancel they therefore still hold what
 * was passed in. The automatic bounds box decides both whether the bound fields can be edited and
 * whether the bounds are checked.
 */
#include "dialogs/text/typeset_params_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>

#include "dialogs/controls/dialog_buttons.h"
#include "dialogs/controls/dialog_text.h"
#include "dialogs/controls/number_edit.h"
#include "platform/cp936.h"
#include "platform/prompter.h"

namespace dialogs {

using text::Text;

TypesetParamsDialog::TypesetParamsDialog(int leftBoundIn, int rightBoundIn, int autoReformIn, int autoBoundsIn,
                                         QWidget* parent)
    : QDialog(parent),
      leftBound(leftBoundIn),
      rightBound(rightBoundIn),
      autoReform(autoReformIn),
      autoBounds(autoBoundsIn) {
  setWindowTitle(Text("排版参数设置对话框"));
  auto* layout = new QVBoxLayout(this);
  autoBoundsBox_ = new QCheckBox(Text("自动左右界"), this);
  autoBoundsBox_->setObjectName(QStringLiteral("1256"));
  layout->addWidget(autoBoundsBox_);

  // A bound field with its spin; the spins keep the bounds above 0.
  const auto boundRow = [&](const char* label, const char* fieldId, const char* spinId, NumberSpin*& spin) {
    // Makes one labelled row and yields two controls: the field as the result, the spin through
    // the reference, so each call fills a pair of members.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Text(label), this));
    auto* field = new NumberEdit(this);
    field->setObjectName(QString::fromLatin1(fieldId));
    row->addWidget(field);
    spin = new NumberSpin(field, 1, std::numeric_limits<int>::max(), this);
    spin->setObjectName(QString::fromLatin1(spinId));
    row->addWidget(spin);
    layout->addLayout(row);
    return field;
  };
  left_ = boundRow("排版左界:", "1203", "1205", leftSpin_);
  right_ = boundRow("排版右界:", "1204", "1206", rightSpin_);

  auto* group = new QGroupBox(Text("排版方式"), this);
  auto* groupLayout = new QVBoxLayout(group);
  hard_ = new QRadioButton(Text("排硬: 依段首缩格,可排硬回车行"), group);
  hard_->setObjectName(QStringLiteral("1116"));
  soft_ = new QRadioButton(Text("排软: 仅依软回车软空格排版"), group);
  soft_->setObjectName(QStringLiteral("1117"));
  groupLayout->addWidget(hard_);
  groupLayout->addWidget(soft_);
  layout->addWidget(group);

  reformBox_ = new QCheckBox(Text("是否允许自动段重组"), this);
  reformBox_->setObjectName(QStringLiteral("1218"));
  layout->addWidget(reformBox_);

  const OkCancelButtons buttons = AddOkCancel(this);
  layout->addWidget(buttons.box);

  // Only the value 1 ticks this box, while any value but 0 ticks the reform box below.
  autoBoundsBox_->setChecked(autoBounds == 1);
  left_->SetInt(leftBound);
  right_->SetInt(rightBound);
  // The constructor takes no mode, so each dialog starts with soft whatever was chosen before.
  soft_->setChecked(true);
  reformBox_->setChecked(autoReform != 0);
  // Called by hand because the box was set before its signal was connected.
  EnableBounds();
  connect(autoBoundsBox_, &QCheckBox::toggled, this, &TypesetParamsDialog::EnableBounds);
}

void TypesetParamsDialog::EnableBounds() {
  // Field and spin are switched together, since an enabled spin could still change a disabled
  // field.
  const bool on = !autoBoundsBox_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(left_), static_cast<QWidget*>(right_), static_cast<QWidget*>(leftSpin_),
                     static_cast<QWidget*>(rightSpin_)})
    w->setEnabled(on);
}

void TypesetParamsDialog::accept() {
  const int automatic = autoBoundsBox_->isChecked() ? 1 : 0;
  const int left = left_->GetInt();
  const int right = right_->GetInt();
  // Widened to long long so that the difference of two extreme values cannot overflow. Left 10
  // with right 10 gives 0 and is refused, right 11 passes. With automatic bounds on, the values
  // are stored unchecked.
  if (!automatic && static_cast<long long>(right) - left < 1) {
    platform::AfxMessageBox(platform::G("排版左右界差值必须大于等于1."), platform::MB_OK | platform::MB_ICONSTOP);
    left_->setFocus();
    return;
  }
  autoBounds = automatic;
  leftBound = left;
  rightBound = right;
  autoReform = reformBox_->isChecked() ? 1 : 0;
  mode = soft_->isChecked() ? 1 : 2;
  QDialog::accept();
}

}  // namespace dialogs
