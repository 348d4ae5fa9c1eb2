// The About dialog ("关于EFAD2000") with the program file's path, and the
// user notice dialog ("敬告用户信息") with the program's notice text.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace dialogs {

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  // Field 1387: the full path of the program file.
  QLabel* PathField() const { return path_; }

 private:
  QLabel* path_ = nullptr;
};

class UserNoticeDialog : public QDialog {
 public:
  explicit UserNoticeDialog(QWidget* parent = nullptr);
  // Edit 1037, read-only: the notice text.
  QPlainTextEdit* NoticeField() const { return notice_; }
  // The notice text (GBK).
  static std::string NoticeText();

 private:
  QPlainTextEdit* notice_ = nullptr;
};

}  // namespace dialogs
