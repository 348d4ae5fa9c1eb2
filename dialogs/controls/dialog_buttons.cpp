/*
 * Builds a dialog's closing buttons, wires their clicks to the dialog's accept() and reject(), and
 * hands the pointers back.
 */
#include "dialogs/controls/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace dialogs {

OkCancelButtons AddOkCancel(QDialog* dialog, const char* ok, const char* cancel, Qt::Orientation orientation) {
  OkCancelButtons buttons;
  // The dialog owns the box as its parent; putting it into a layout is left to the caller.
  buttons.box = new QDialogButtonBox(orientation, dialog);
  // Without a caption buttons.ok stays null, so callers must check it.
  if (ok) {
    buttons.ok = buttons.box->addButton(QString::fromUtf8(ok), QDialogButtonBox::AcceptRole);
    buttons.ok->setObjectName(QStringLiteral("1"));
    buttons.ok->setDefault(true);
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
  }
  buttons.cancel = buttons.box->addButton(QString::fromUtf8(cancel), QDialogButtonBox::RejectRole);
  buttons.cancel->setObjectName(QStringLiteral("2"));
  QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace dialogs
