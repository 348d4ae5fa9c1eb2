/*
 * Puts the dialogs and the progress window around the document layer's packing and unpacking.
 * Unpacking hands over a set of hooks, through which the running operation asks for a target
 * folder, settles name clashes and shows its status. Packing first collects the files, then the
 * settings, and only then starts the work. A cancel in either packing dialog gives back an empty
 * result.
 */
#include "app/commands/package_commands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QStatusBar>
#include <QUrl>

#include "dialogs/packing/folder_chooser.h"
#include "dialogs/packing/pack_dialog.h"
#include "dialogs/packing/pack_progress_dialog.h"
#include "dialogs/text/text_list_dialog.h"
#include "dialogs/packing/unpack_dialog.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"

namespace app {

document::UnpackResult UnpackPackageCommand(const std::filesystem::path& path, std::span<const std::uint8_t, 16> key,
                                            QWidget* parent) {
  dialogs::PackProgressDialog progress(parent);
  const std::string packagePath = platform::Utf8ToGbk(path.string());
  // The hooks refer to local variables, which is valid because UnpackPackage runs entirely within
  // this call.
  document::UnpackHooks hooks;
  hooks.progress = &progress;
  hooks.showInstructions = [parent](std::string_view caption, const std::vector<std::string>& lines) {
    dialogs::TextListDialog dialog(caption, lines, 0, static_cast<int>(lines.size()) - 1, parent);
    dialog.exec();
  };
  hooks.chooseTarget = [&](document::PackageFileList& list, std::string_view preset) {
    platform::CFile file;
    platform::CFile* verify = nullptr;
    // The package is opened a second time for the dialog. If that fails, by result or by
    // exception, verify stays null and the dialog still appears.
    try {
      if (file.Open(path, platform::CFile::modeRead)) verify = &file;
    } catch (const platform::CFileException&) {}
    std::string target = dialogs::RunUnpackDialog(list, packagePath, verify, preset, parent);
    // The progress window appears only once a target is chosen, so a cancelled run never shows it.
    if (!target.empty()) progress.CreateModeless();
    return target;
  };
  hooks.askSameName = [parent](const document::SameNameQuestion& q) { return dialogs::AskSameName(q, parent); };
  hooks.showStatus = [parent](std::string_view text) {
    auto* window = parent ? qobject_cast<QMainWindow*>(parent->window()) : nullptr;
    // Without a parent in a main window there is no status bar, and the text is dropped.
    if (!window) return;
    if (text.empty()) window->statusBar()->clearMessage();
    else window->statusBar()->showMessage(platform::FromGbk(text));
    // Lets the status bar repaint during the run, but holds back clicks and keys that could start
    // another command in the middle of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  hooks.explore = [](std::string_view folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(platform::FromGbk(folder)));
  };
  document::UnpackResult result = document::UnpackPackage(path, key, hooks);
  // A run that ended early closes the window; a finished one waits for "完成".
  if (progress.finished()) progress.WaitForUser();
  return result;
}

// The chooser starts from the first entry already listed. Returns 0 both on cancel and when the
// list could not be built.
int ChoosePackageFiles(document::PackageFileList& list, QWidget* parent) {
  const std::string start = list.Count() > 0 ? list.GetEntry(0).name : std::string();
  auto chosen = dialogs::ChooseFolderAndFiles(platform::G("请选择参与压缩打包的文件(一次可多选):"), start, parent);
  if (!chosen) return 0;
  return document::BuildPackageList(list, chosen->folder, chosen->folders, chosen->files) ? 1 : 0;
}

document::PackResult OnPackFiles(const std::filesystem::path& selfExtractorFolder, QWidget* parent) {
  document::PackageFileList list("*.*");
  if (!ChoosePackageFiles(list, parent)) return {};
  return RunPackCommand(list, selfExtractorFolder, parent);
}

document::PackResult PackFilesCommand(document::PackageFileList& list, const document::PackSettings& settings,
                                      const std::filesystem::path& selfExtractorFolder, QWidget* parent) {
  dialogs::PackProgressDialog progress(parent);
  // Created before PackFiles, which reports to it while it works and returns only at the end.
  progress.CreateModeless();
  document::PackResult result = document::PackFiles(
      list, settings, &progress,
      [parent](const document::SameNameQuestion& q) { return dialogs::AskSameName(q, parent); }, selfExtractorFolder);
  // Only a finished run waits for the user; otherwise the window goes away with this function.
  if (result.done) progress.WaitForUser();
  return result;
}

document::PackResult RunPackCommand(document::PackageFileList& list, const std::filesystem::path& selfExtractorFolder,
                                    QWidget* parent) {
  dialogs::PackDialog dialog(list, parent);
  // Lets the dialog change the files with the same chooser that OnPackFiles used for the first
  // choice.
  dialog.chooseFiles = [parent](document::PackageFileList& chosen) { return ChoosePackageFiles(chosen, parent) == 1; };
  if (dialog.exec() != QDialog::Accepted) return {};
  // The settings are read only after the dialog was accepted.
  return PackFilesCommand(list, dialog.settings(), selfExtractorFolder, parent);
}

}  // namespace app
