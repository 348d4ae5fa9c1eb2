/*
 * Runs packing and unpacking with their dialogs and shows how far the work has got. For packing,
 * control goes from the file chooser through PackDialog to document::PackFiles; for unpacking,
 * document::UnpackPackage leads and calls back through hooks whenever it needs a dialog. Both
 * report to a PackageProgressWindow on the command's stack, which redraws by processing events
 * itself, since the blocking call keeps the normal event loop from running. After a completed run
 * exec() holds that window open until the user dismisses it.
 */
#include "dialogs/package_commands.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs/pack_dialog.h"
#include "dialogs/package_file_chooser.h"
#include "dialogs/unpack_dialog.h"
#include "platform/cp936.h"
#include "platform/qt_text.h"

namespace dialogs {

namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

// The instruction text of a package, read-only.
void ShowTextLines(QWidget* parent, std::string_view caption, const std::vector<std::string>& lines) {
  QDialog dialog(parent);
  dialog.setWindowTitle(platform::FromGbk(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit(&dialog);
  text->setReadOnly(true);
  QStringList all;
  for (const auto& line : lines) all << platform::FromGbk(line);
  text->setPlainText(all.join('\n'));
  layout->addWidget(text);
  auto* ok = new QPushButton(Q("确定"), &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(ok);
  dialog.resize(560, 360);
  // Modal, so the hook that shows the text returns to the unpacker only after the user has closed
  // it.
  dialog.exec();
}

}  // namespace

PackageProgressWindow::PackageProgressWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("进程显示对话框"));
  auto* layout = new QVBoxLayout(this);
  for (auto& label : status_) label = new QLabel(this);
  for (auto& bar : bars_) {
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
  }
  // Status text 1 on top; bar 1 (or, once set, status text 3 in its place);
  // status text 2 beside bar 2 (or status text 4 in its place).
  layout->addWidget(status_[0]);
  layout->addWidget(bars_[0]);
  layout->addWidget(status_[2]);
  auto* row = new QHBoxLayout;
  row->addWidget(status_[1]);
  row->addWidget(bars_[1], 1);
  row->addWidget(status_[3], 1);
  layout->addLayout(row);
  status_[2]->hide();
  status_[3]->hide();
  list_ = new QListWidget(this);
  layout->addWidget(list_, 1);
  button_ = new QPushButton(Q("取  消"), this);
  // Disabled until Finish, so the button cannot close the window while the work is still running.
  button_->setEnabled(false);
  connect(button_, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(button_);
  resize(520, 380);
}

void PackageProgressWindow::Repaint() {
  // User input is held back, not discarded, so that a click cannot start something else in the
  // middle of a run. Before the window is shown there is nothing to redraw.
  if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PackageProgressWindow::SetStatus(int line, std::string_view text) {
  if (line < 1 || line > 4) return;
  status_[static_cast<std::size_t>(line - 1)]->setText(platform::FromGbk(text));
  if (line >= 3) {
    bars_[static_cast<std::size_t>(line - 3)]->hide();
    status_[static_cast<std::size_t>(line - 1)]->show();
  }
  Repaint();
}

int PackageProgressWindow::AddLine(std::string_view text) {
  list_->addItem(platform::FromGbk(text));
  list_->setCurrentRow(list_->count() - 1);
  list_->scrollToBottom();
  Repaint();
  // This row number is what SetLine takes later. It stays valid because the class only appends
  // rows.
  return list_->count() - 1;
}

void PackageProgressWindow::SetLine(int index, std::string_view text) {
  // item() gives null for an index outside the list, so such a call changes no text.
  if (auto* item = list_->item(index)) item->setText(platform::FromGbk(text));
  Repaint();
}

void PackageProgressWindow::SetBar(int bar, int percent) {
  if (bar < 1 || bar > 2) return;
  // QProgressBar ignores a value outside its range, so without the clamp a percent of 130 would
  // leave the old value standing; with it the bar shows 100.
  bars_[static_cast<std::size_t>(bar - 1)]->setValue(std::clamp(percent, 0, 100));
  Repaint();
}

void PackageProgressWindow::Finish() {
  QApplication::beep();
  button_->setText(Q("完成"));
  button_->setEnabled(true);
  finished_ = true;
}

QString PackageProgressWindow::StatusText(int line) const {
  return line >= 1 && line <= 4 ? status_[static_cast<std::size_t>(line - 1)]->text() : QString();
}

QString PackageProgressWindow::LineText(int index) const {
  auto* item = list_->item(index);
  return item ? item->text() : QString();
}

int PackageProgressWindow::LineCount() const { return list_->count(); }

bool PackageProgressWindow::BarShown(int bar) const {
  // isHidden is tested, not isVisible, because a bar inside a window that is not shown yet is not
  // visible although no status text has replaced it.
  return bar >= 1 && bar <= 2 && !bars_[static_cast<std::size_t>(bar - 1)]->isHidden();
}

document::UnpackResult UnpackPackageCommand(const std::filesystem::path& path, std::span<const std::uint8_t, 16> key,
                                            QWidget* parent) {
  PackageProgressWindow progress(parent);
  const std::string packagePath = platform::Utf8ToGbk(path.string());
  document::UnpackHooks hooks;
  hooks.progress = &progress;
  hooks.showInstructions = [parent](std::string_view caption, const std::vector<std::string>& lines) {
    ShowTextLines(parent, caption, lines);
  };
  hooks.chooseTarget = [&](document::PackageFileList& list, std::string_view preset) {
    platform::CFile file;
    // If the package cannot be opened, verify stays null and the dialog still runs. The file
    // object lives until the dialog has returned, so the pointer holds for that whole time.
    platform::CFile* verify = nullptr;
    try {
      if (file.Open(path, platform::CFile::modeRead)) verify = &file;
    } catch (const platform::CFileException&) {}
    std::string target = RunUnpackDialog(list, packagePath, verify, preset, parent);
    // An empty target means that no folder was chosen, and the progress window then never appears.
    if (!target.empty()) progress.show();
    return target;
  };
  hooks.askSameName = [parent](const document::SameNameQuestion& q) { return AskSameName(q, parent); };
  hooks.showStatus = [parent](std::string_view text) {
    // The text goes to the status bar of the main window around parent; with no parent, or inside
    // another kind of window, it is dropped.
    auto* window = parent ? qobject_cast<QMainWindow*>(parent->window()) : nullptr;
    if (!window) return;
    if (text.empty()) window->statusBar()->clearMessage();
    else window->statusBar()->showMessage(platform::FromGbk(text));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  hooks.explore = [](std::string_view folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(platform::FromGbk(folder)));
  };
  document::UnpackResult result = document::UnpackPackage(path, key, hooks);
  // A run that ended early closes the window; a finished one waits for "完成".
  if (progress.finished()) progress.exec();
  return result;
}

int ChoosePackageFiles(document::PackageFileList& list, QWidget* parent) {
  // The name of entry 0 serves as the start folder. An empty list gives an empty string, for which
  // the chooser starts in the home folder.
  const std::string start = list.Count() > 0 ? list.GetEntry(0).name : std::string();
  auto chosen = ChooseFolderAndFiles(platform::G("请选择参与压缩打包的文件(一次可多选):"), start, parent);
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
  PackageProgressWindow progress(parent);
  progress.show();
  document::PackResult result = document::PackFiles(
      list, settings, &progress, [parent](const document::SameNameQuestion& q) { return AskSameName(q, parent); },
      selfExtractorFolder);
  // If the run was not completed, the window disappears as progress goes out of scope, without
  // waiting for the user.
  if (result.done) progress.exec();
  return result;
}

document::PackResult RunPackCommand(document::PackageFileList& list, const std::filesystem::path& selfExtractorFolder,
                                    QWidget* parent) {
  PackDialog dialog(list, parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  // settings() is a reference into dialog, which therefore has to live until the packing has
  // returned.
  return PackFilesCommand(list, dialog.settings(), selfExtractorFolder, parent);
}

}  // namespace dialogs
