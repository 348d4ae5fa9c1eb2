// The password check of a session of the program that a test runs as a
// separate process: the password of an environment variable is typed, and
// without one the check is cancelled.
#pragma once

#include <QLineEdit>
#include <QString>

#include "dialogs/files/password_dialogs.h"

namespace apptest {

inline dialogs::RunPasswordCheck TypePasswordFrom(const char* variable) {
  return [password = QString::fromUtf8(qgetenv(variable))](dialogs::PasswordCheckDialog& d) {
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("c%1").arg(dialogs::PasswordCheckDialog::kEdit));
    if (edit && !password.isEmpty()) {
      edit->setText(password);
      d.accept();
    } else {
      d.reject();
    }
    return d.result();
  };
}

}  // namespace apptest
