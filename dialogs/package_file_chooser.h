// The folder-and-file chooser of the pack command: one folder is shown, and
// any of its folders and files can be chosen at once. Double-clicking a
// folder (or "..") moves into it.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace dialogs {

// What was chosen: the folder shown and the names chosen in it (GBK).
struct ChosenFiles {
  std::string folder;
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

class PackageFileChooser : public QDialog {
  Q_OBJECT
 public:
  // prompt and startFolder are GBK; an empty or missing start folder shows
  // the home folder.
  PackageFileChooser(std::string_view prompt, std::string_view startFolder, QWidget* parent = nullptr);

  // Shows the folder (GBK); false when it cannot be listed.
  bool ShowFolder(const std::string& folder);
  const std::string& folder() const { return folder_; }
  // Chooses the items of these names (GBK) in the folder shown, alone.
  void Choose(const std::vector<std::string>& names);
  QListWidget* items() const { return items_; }
  // The choice after OK.
  const ChosenFiles& chosen() const { return chosen_; }

  void accept() override;

 private:
  void Enter(const QString& name);
  std::string folder_;
  QLineEdit* path_ = nullptr;
  QListWidget* items_ = nullptr;
  ChosenFiles chosen_;
};

// Runs the chooser: no value after Cancel.
std::optional<ChosenFiles> ChooseFolderAndFiles(std::string_view prompt, std::string_view startFolder,
                                                QWidget* parent = nullptr);

}  // namespace dialogs
