/*
 * Shows part of a list of GBK texts with OK and Cancel, which do no more than set the dialog's
 * result; a caller that needs the selection reads it through list().
 */
#include "dialogs/text/text_list_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/controls/dialog_text.h"
#include "platform/qt/qt_text.h"

namespace dialogs {

namespace {
using text::Q;
}  // namespace

TextListDialog::TextListDialog(std::string_view caption, const std::vector<std::string>& lines, int first, int last,
                               QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(platform::FromGbk(caption));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("c%1").arg(kList));
  layout->addWidget(list_, 1);
  // Both ends are clamped to the list: -2 to 10 over three lines shows 0 to 2. The size is cast
  // before 1 is subtracted, so an empty list gives a last index of -1 and the loop adds nothing,
  // where an unsigned size would wrap round.
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(lines.size()) - 1);
  for (int i = first; i <= last; ++i) list_->addItem(platform::FromGbk(lines[static_cast<std::size_t>(i)]));
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Q("确定"), this);
  ok->setObjectName(QStringLiteral("c1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("取消"), this);
  cancel->setObjectName(QStringLiteral("c2"));
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 360);
}

}  // namespace dialogs
