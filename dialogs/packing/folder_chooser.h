// Choosing folders: the folder chooser (one folder, or several folders and
// files of one folder at once) and the folder picker built on the file
// dialog.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;

namespace dialogs {

// What ChooseFolderAndFiles hands back: the folder shown (with a final
// '/'), the names of the folders chosen in it and of the files chosen (GBK).
struct ChosenFiles {
  std::string folder;
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

class FolderChooser : public QDialog {
  Q_OBJECT
 public:
  // Control ids of the window, used as object names ("c1003", ...).
  enum : int {
    kDrives = 1000,
    kList = 1003,
    kParent = 1007,
    kCurrent = 1008,
    kChoice = 1011,
  };
  // List columns.
  enum Column : int { kName = 0, kType = 1, kSize = 2, kTime = 3 };

  // title and initialFolder are GBK; without a title the caption is
  // "请选择目录及文件：" (withFiles) or "请选择目录："; without a folder the
  // chooser starts at the root.
  FolderChooser(std::string_view title, std::string_view initialFolder, bool withFiles, QWidget* parent = nullptr);

  // Shows the folder (GBK); false, leaving the list as it was, when it
  // cannot be listed.
  bool SetFolder(const std::string& folder);
  const std::string& folder() const { return folder_; }
  // "返回父目录(&P)": the folder above (nothing at the root).
  void GoToParent();
  // Chooses the items of these names (GBK; files by their whole names).
  void Choose(const std::vector<std::string>& names);
  void SortBy(int column);
  QTreeWidget* list() const { return view_; }
  // The text shown for the choice.
  QString ChoiceText() const;

  // After OK: the folder chosen (without files) or the block of choices.
  const std::string& chosenFolder() const { return chosenFolder_; }
  const ChosenFiles& chosen() const { return chosen_; }

  void accept() override;

 private:
  void Fill();
  void ShowCurrent();
  void SelectionChanged();
  void Activated(int row);
  std::string ItemName(int row) const;
  bool ItemIsFolder(int row) const;

  bool withFiles_;
  std::string folder_;
  QComboBox* drives_ = nullptr;
  QTreeWidget* view_ = nullptr;
  QLabel* current_ = nullptr;
  QLabel* choice_ = nullptr;
  std::string chosenFolder_;
  ChosenFiles chosen_;
};

// One folder (GBK): the folder shown followed by the item chosen in it, or
// the folder shown when nothing is chosen; no value after Cancel.
std::optional<std::string> ChooseFolder(std::string_view title, std::string_view initialFolder,
                                        QWidget* parent = nullptr);
// Several folders and files of one folder; no value after Cancel.
std::optional<ChosenFiles> ChooseFolderAndFiles(std::string_view title, std::string_view initialFolder,
                                                QWidget* parent = nullptr);

// The file dialog with only its folder list left: the caller takes the
// folder of the path it returns.
class FolderPickerDialog : public QFileDialog {
  Q_OBJECT
 public:
  // title and initialFolder GBK.
  FolderPickerDialog(std::string_view title, std::string_view initialFolder, QWidget* parent = nullptr);
  // The folder chosen (GBK), after OK.
  std::string ChosenFolder() const;
};

// Asks for a folder with the folder picker, starting in the current folder.
// On OK `path` becomes the chosen folder (GBK) and the result is 1; after
// Cancel 0 and `path` is left alone.
int PickFolder(QWidget* owner, std::string& path);

}  // namespace dialogs
