// The personal password table dialog (IDD 283): the list of the user's
// passwords with their purposes and states, and the buttons that load, save,
// add, show, make default and unregister. The commands themselves are the
// model's PasswordTableSession; this window shows its rows and calls them.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/files/passwords.h"

class QPushButton;
class QTreeWidget;

namespace dialogs {

class PasswordTableDialog : public QDialog {
  Q_OBJECT
 public:
  // Control ids.
  enum : int {
    kList = 1146,
    kLoad = 1457,
    kSave = 1458,
    kShow = 1459,
    kAdd = 1461,
    kSuper = 1462,
    kDefault = 1463,
    kUnregister = 1464,
  };
  // With a header and key the dialog unlocks that file (the unlock mode).
  PasswordTableDialog(std::span<const std::uint8_t> header, int kind, std::array<std::uint8_t, 16>* key,
                      std::vector<std::string>* tried, QWidget* parent = nullptr);
  // The table index found (unlock mode) or chosen for encryption, or -1.
  int Result() const { return session_.result; }
  document::PasswordTableSession& session() { return session_; }
  QTreeWidget* list() const { return list_; }
  // Runs the command of a control id (the buttons call it).
  void RunCommand(int id);
  // Shows the session's rows and button states again.
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  int SelectedRow() const;
  QPushButton* AddButton(int id, const char* utf8Text);

  document::PasswordTableSession session_;
  QTreeWidget* list_ = nullptr;
  std::vector<QPushButton*> buttons_;
  QPushButton* ok_ = nullptr;
  bool started_ = false;
};

// Installs the dialog as the document's password-table dialog for
// encryption, shown over the parent.
void InstallPasswordTableDialog(QWidget* parent);

}  // namespace dialogs
