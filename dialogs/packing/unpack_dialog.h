// The unpack dialog (释放压缩包): shows the entries of a package, takes the
// target folder and which entries to release, and can check the package's
// integrity. The entries chosen are marked selected in the list on OK.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

#include "document/packages/package.h"

class QLineEdit;
class QPushButton;
class QProgressBar;
class QRadioButton;
class QTreeWidget;
class QLabel;

namespace dialogs {

class UnpackDialog : public QDialog {
  Q_OBJECT
 public:
  // Control ids of the window, used as object names ("c1034", ...).
  enum : int {
    kList = 1034,
    kTarget = 1037,
    kBrowse = 1108,
    kVerify = 1109,
    kReleaseAll = 1117,
    kReleaseChosen = 1118,
    kTopLevel = 1423,
    kProgress = 1454,
  };

  // packagePath and presetFolder are GBK; file is the open package (read by
  // the verify button).
  UnpackDialog(document::PackageFileList& list, std::string packagePath, platform::CFile* file,
               std::string_view presetFolder, QWidget* parent = nullptr);

  // The target folder (GBK) after OK.
  const std::string& targetFolder() const { return target_; }
  bool releaseAll() const { return releaseAll_; }

  // The actions of the buttons, callable from tests.
  void Verify();
  void Browse();
  void accept() override;

 private:
  document::PackageFileList& list_;
  std::string packagePath_;
  platform::CFile* file_;
  std::string target_;
  bool releaseAll_ = true;
  QTreeWidget* view_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* chosen_ = nullptr;
  QLabel* topLevel_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* verify_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

// Runs the dialog: the target folder (GBK) after OK, empty after Cancel.
std::string RunUnpackDialog(document::PackageFileList& list, std::string_view packagePath, platform::CFile* file,
                            std::string_view presetFolder, QWidget* parent = nullptr);

}  // namespace dialogs
