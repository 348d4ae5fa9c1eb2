/*
 * Runs the file dialog once as a FileChoice describes and turns its result into paths or nothing.
 * ChooseFile is the one-path form on top of ChooseFiles.
 */
#include "dialogs/files/file_choice.h"

#include <QApplication>

#include "dialogs/files/file_dialog.h"
#include "platform/cp936.h"
#include "platform/qt/qt_window_util.h"

namespace dialogs {

std::optional<std::vector<std::string>> ChooseFiles(const FileChoice& choice, QWidget* parent) {
  CMyFileDialog dialog(choice.open, choice.defaultExtension, choice.fileName, choice.flags, choice.filter,
                       choice.useRememberedFolder, parent ? parent : platform::DialogParent());
  // Title and folder are set after construction, so a given folder overrides the one the
  // constructor chose.
  if (!choice.title.empty()) dialog.SetTitle(choice.title);
  if (!choice.folder.empty()) dialog.SetInitialFolder(choice.folder);
  if (dialog.DoModal() != 1) return std::nullopt;
  std::vector<std::string> paths = dialog.GetPathNames();
  // An accepted dialog without a usable first path counts as cancelled, which lets ChooseFile take
  // the front element unchecked.
  if (paths.empty() || paths.front().empty()) return std::nullopt;
  return paths;
}

std::optional<std::string> ChooseFile(const FileChoice& choice, QWidget* parent) {
  std::optional<std::vector<std::string>> paths = ChooseFiles(choice, parent);
  if (!paths) return std::nullopt;
  return std::move(paths->front());
}

std::string_view PictureFileFilter() {
  // Static, because the returned view points into this string and must stay valid after the call.
  static const std::string filter = platform::G(
      "所有图片文件(*.bmp;*.dib;*.jpg;*.jpeg;*.gif;*.png;*.ico;*.cur)|*.bmp;*.dib;*.jpg;*.jpeg;*.gif;*.png;*.ico;*.cur|"
      "位图(*.bmp;*.dib)|*.bmp;*.dib|JPG文件(*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF文件(*.gif)|*.gif|PNG文件(*.png)|*.png|"
      "图标/光标(*.ico;*.cur)|*.ico;*.cur|所有文件(*.*)|*.*||");
  return filter;
}

}  // namespace dialogs
