// The password dialogs of coded documents and packages: the password check
// dialog (密码校验对话框) that asks for the password of a coded file before it
// is opened, trying the personal password table first, and the password
// setting dialog (密码设置/修改对话框) that chooses the password with which a
// file or a package is coded: typed twice, or taken from the personal table
// by its purpose.
//
// Controls carry their ids as object names ("c1485", ...). Passwords are GBK
// (printable ASCII); typed text is wiped from the fields when a dialog ends.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dialogs {

class PasswordCheckDialog : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    kTable = 1482,
    kPrompt = 1483,
    kFileName = 1484,
    kEdit = 1485,
  };
  // The password of a coded file of the given kind, checked against its
  // stored header. With tryTable the personal table is tried at once: when
  // one of its passwords fits (or the file needs none) the dialog is
  // accepted before it is shown and need not be run.
  PasswordCheckDialog(int kind, std::string_view fileName, std::span<const std::uint8_t> header,
                      std::optional<std::string_view> prompt, bool tryTable, QWidget* parent = nullptr);
  ~PasswordCheckDialog() override;

  // Set when a password fitted; the caller opens the file only then.
  bool Accepted() const { return accepted_; }
  // The accepted password, upper-cased ("@" when the file needs none).
  const std::string& Password() const { return password_; }
  // The key the accepted password gave.
  const std::array<std::uint8_t, 16>& Key() const { return key_; }
  int WrongEntries() const { return wrong_; }

  // OK: checks the typed password.
  void accept() override;
  // The personal password table in its unlock mode.
  void OpenTable();

 private:
  void Accept(std::string password);

  int kind_;
  std::vector<std::uint8_t> header_;
  std::vector<std::string> tried_;
  std::array<std::uint8_t, 16> key_{};
  std::string password_;
  bool accepted_ = false;
  int wrong_ = 0;
  QLineEdit* edit_ = nullptr;
};

// How a password check dialog is run: its result (QDialog's Accepted or
// Rejected). Empty: its own modal loop.
using RunPasswordCheck = std::function<int(PasswordCheckDialog&)>;
// Runs the password check dialog for AskFilePassword: installs it as the
// model's file password dialog.
void InstallPasswordCheckDialog(QWidget* parent, RunPasswordCheck run = {});
// The dialog's answer as AskFilePassword gives it.
std::optional<std::string> RunPasswordCheckDialog(std::span<const std::uint8_t> header, int kind,
                                                  std::string_view fileName, std::string_view prompt, bool tryTable,
                                                  std::span<std::uint8_t, 16> key, QWidget* parent,
                                                  const RunPasswordCheck& run = {});

class SetPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    kTableList = 1320,
    kTableRadio = 1466,
    kManualRadio = 1467,
    kPassword = 1468,
    kConfirm = 1469,
    kPasswordLabel = 1471,
    kConfirmLabel = 1472,
    kManage = 1476,
    kNote = 1480,
    kTableLabel = 1481,
  };
  explicit SetPasswordDialog(QWidget* parent = nullptr);
  ~SetPasswordDialog() override;

  // After OK: the chosen password (empty: compress without one) and the
  // purpose of the table entry it was taken from (empty when typed).
  const std::string& Password() const { return password_; }
  const std::string& Purpose() const { return purpose_; }
  bool TableMode() const;

  // OK ("确 定 密 码").
  void accept() override;
  void ChooseManual();
  void ChooseTable();
  void ManageTable();
  // Shows the table's purposes (table mode) or the typing fields.
  void RefreshTable();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetMode(bool table);
  void CheckFirstEntry();

  std::string password_;
  std::string purpose_;
  bool focusGuard_ = false;
  // The table index of each list item's flags entry.
  std::vector<int> itemEntries_;
  QRadioButton* manual_ = nullptr;
  QRadioButton* table_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  QLabel* firstLabel_ = nullptr;
  QLabel* secondLabel_ = nullptr;
  QLabel* tableLabel_ = nullptr;
  QComboBox* list_ = nullptr;
};

}  // namespace dialogs
