// The pack settings dialog (文件压缩打包对话框) and the same-name question
// (下列同名文件已存在, 且不相同, 请选择:) of the pack and unpack commands.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/packages/package.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace dialogs {

class SetPasswordDialog;

class PackDialog : public QDialog {
  Q_OBJECT
 public:
  // Control ids of the window, used as object names ("c1034", ...).
  enum : int {
    kList = 1034,
    kVpa = 1440,
    kExe = 1441,
    kInstaller = 1445,
    kSplitSize = 1444,
    kExtraBytes = 1453,
    kSetDate = 1450,
    kKeepDate = 1449,
    kDate = 1451,
    kNoSeparateRelease = 1105,
    kPreset = 1487,
    kChangeFiles = 1406,
    kPasswordButton = 1408,
    kPasswordText = 1409,
    kDescriptionButton = 1446,
    kDescriptionText = 1447,
    kPresetButton = 1455,
  };

  explicit PackDialog(document::PackageFileList& list, QWidget* parent = nullptr);

  // What the buttons ask, replaceable (tests, the command): the files to
  // pack (true when the list changed), the description file and the output
  // file (GBK paths, none after Cancel).
  std::function<bool(document::PackageFileList&)> chooseFiles;
  std::function<std::optional<std::string>(std::string_view title, std::string_view startFolder)> askDescriptionFile;
  std::function<std::optional<std::string>(int kind, std::string_view proposed)> askOutputFile;

  // The members the packer reads after OK.
  int packageKind() const { return kind_; }
  std::int64_t splitSize() const { return splitSize_; }
  std::int64_t totalBytes() const { return total_; }
  // The settings of the packer made from them.
  const document::PackSettings& settings() const { return settings_; }
  const std::string& presetFolder() const { return preset_; }
  const std::string& password() const { return password_; }

  // The buttons' actions, callable from tests.
  void ChangeFiles();
  // The password setting dialog, then the warning before a password is
  // used; an empty password packs without one.
  void SetPassword();
  // Runs the password setting dialog in place of its own modal loop when set
  // (true for OK).
  std::function<bool(SetPasswordDialog&)> RunPasswordDialog;
  void SetDescriptionFile();
  void ChangePresetFolder();
  void accept() override;

 private:
  void FillList();
  void ResetPresetFolder();
  void ShowPresetFolder();
  int CheckedKind() const;
  void KindChanged();
  // The date text read as year, month, day, hour and minute; parts missing
  // or out of range keep those of the date taken at opening.
  std::uint64_t ReadDate() const;

  document::PackageFileList& list_;
  document::PackSettings settings_;
  int kind_ = document::kPackageSelfExtract;
  std::int64_t splitSize_ = document::kDefaultVolumeSize;
  std::int64_t total_ = 0;
  std::int64_t opened_ = 0;  // seconds since 1970, the date at opening
  std::string preset_;
  std::string password_;
  std::string description_;
  QListWidget* view_ = nullptr;
  QRadioButton* vpa_ = nullptr;
  QRadioButton* exe_ = nullptr;
  QRadioButton* installer_ = nullptr;
  QLineEdit* split_ = nullptr;
  QLineEdit* extra_ = nullptr;
  QRadioButton* setDate_ = nullptr;
  QRadioButton* keepDate_ = nullptr;
  QLineEdit* date_ = nullptr;
  QCheckBox* noSeparate_ = nullptr;
  QLabel* presetText_ = nullptr;
  QPushButton* passwordButton_ = nullptr;
  QLabel* passwordText_ = nullptr;
  QLabel* descriptionText_ = nullptr;
};

// Asks what to do with an existing file of the same name. Its result
// member: 1 rename the existing file (the default button, the only one
// that ends with OK), 2 stop (also when the window is closed), or the id
// of the button pressed: 1433 overwrite this file, 1436 overwrite all,
// 1437 skip, 1438 rename all automatically.
class SameNameDialog : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    kRename = 1,
    kStop = 2,
    kOverwrite = 1433,
    kOverwriteAll = 1436,
    kSkip = 1437,
    kRenameAll = 1438,
    kFileName = 1425,
    kRenameText = 1439,
    kExistingSize = 1430,
    kNewSize = 1431,
    kExistingDate = 1434,
    kNewDate = 1435,
    kNewSizeLabel = 1428,
    kNewDateLabel = 1429,
  };

  // Texts GBK; newSize 0 when there is no new file (its size, date and the
  // skip button are hidden then).
  SameNameDialog(std::string_view fileName, std::string_view renameText, std::int64_t existingSize,
                 std::int64_t newSize, std::uint64_t existingDate, std::uint64_t newDate, QWidget* parent = nullptr);
  explicit SameNameDialog(const document::SameNameQuestion& question, QWidget* parent = nullptr);

  int resultCode() const { return result_; }
  document::SameNameAnswer answer() const;
  // Presses the button of this id.
  void Press(int id);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int result_ = kStop;
};

document::SameNameAnswer AskSameName(const document::SameNameQuestion& question, QWidget* parent = nullptr);

}  // namespace dialogs
