// The pack settings dialog (文件压缩打包对话框) and the same-name question
// (下列同名文件已存在, 且不相同, 请选择:) of the pack and unpack commands.
#pragma once

#include <QDialog>
#include <cstdint>

#include "document/package.h"

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace dialogs {

class PackDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PackDialog(const document::PackageFileList& list, QWidget* parent = nullptr);

  // The settings after OK.
  const document::PackSettings& settings() const { return settings_; }
  std::int64_t totalBytes() const { return total_; }

  // Fields, reachable by tests.
  QRadioButton* kindButton(int kind) const;
  QLineEdit* volumeEdit() const { return volume_; }
  QLineEdit* outputEdit() const { return output_; }
  QLineEdit* instructionEdit() const { return instructions_; }
  QLineEdit* passwordEdit() const { return password_; }
  QLineEdit* presetEdit() const { return preset_; }
  QCheckBox* fixedDateBox() const { return fixedDate_; }
  QSpinBox* extraBytesBox() const { return extra_; }
  QCheckBox* selfOnlyBox() const { return selfOnly_; }

  void accept() override;

 private:
  document::PackSettings settings_;
  std::int64_t total_ = 0;
  QRadioButton* vpa_ = nullptr;
  QRadioButton* exe_ = nullptr;
  QRadioButton* installer_ = nullptr;
  QLineEdit* volume_ = nullptr;
  QCheckBox* fixedDate_ = nullptr;
  QDateTimeEdit* date_ = nullptr;
  QSpinBox* extra_ = nullptr;
  QCheckBox* selfOnly_ = nullptr;
  QLineEdit* output_ = nullptr;
  QLineEdit* instructions_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* preset_ = nullptr;
};

// Asks what to do with an existing file of the same name; closing the
// window answers Stop.
class SameNameDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SameNameDialog(const document::SameNameQuestion& question, QWidget* parent = nullptr);
  document::SameNameAnswer answer() const { return answer_; }
  // Chooses an answer and closes, as its button does.
  void Choose(document::SameNameAnswer answer);

 private:
  document::SameNameAnswer answer_ = document::SameNameAnswer::Stop;
};

document::SameNameAnswer AskSameName(const document::SameNameQuestion& question, QWidget* parent = nullptr);

}  // namespace dialogs
