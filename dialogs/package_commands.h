// The pack and unpack commands on screen: a progress window the packer and
// unpacker report to, and the unpacking run with its dialogs.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "document/package.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace dialogs {

// The progress window (进程显示对话框): four status texts, two bars and the
// list of files handled; status texts 3 and 4 take the places of bars 1 and
// 2. The button becomes "完成" when the run has finished.
class PackageProgressWindow : public QDialog, public document::PackageProgress {
 public:
  explicit PackageProgressWindow(QWidget* parent = nullptr);

  void SetStatus(int line, std::string_view text) override;
  int AddLine(std::string_view text) override;
  void SetLine(int index, std::string_view text) override;
  void SetBar(int bar, int percent) override;
  void Finish() override;

  QString StatusText(int line) const;
  QString LineText(int index) const;
  int LineCount() const;
  // False once status text 3 (bar 1) or 4 (bar 2) has taken the bar's place.
  bool BarShown(int bar) const;
  bool finished() const { return finished_; }

 private:
  void Repaint();
  std::array<QLabel*, 4> status_{};
  std::array<QProgressBar*, 2> bars_{};
  QListWidget* list_ = nullptr;
  QPushButton* button_ = nullptr;
  bool finished_ = false;
};

// Unpacks the package at path (its password already checked, key given):
// instruction text, the unpack dialog, releasing with progress, and the file
// explorer on the target at the end.
document::UnpackResult UnpackPackageCommand(const std::filesystem::path& path, std::span<const std::uint8_t, 16> key,
                                            QWidget* parent = nullptr);

// Chooses the folders and files to pack (starting in the folder of the
// list's root when it has one) and builds the list from them: 1 when files
// were chosen, 0 when cancelled or nothing usable was chosen.
int ChoosePackageFiles(document::PackageFileList& list, QWidget* parent = nullptr);

// The pack command: what to pack, the settings dialog, the packing.
document::PackResult OnPackFiles(const std::filesystem::path& selfExtractorFolder, QWidget* parent = nullptr);

// Writes the package of list with settings, showing the progress window;
// selfExtractorFolder holds the program data file.
document::PackResult PackFilesCommand(document::PackageFileList& list, const document::PackSettings& settings,
                                      const std::filesystem::path& selfExtractorFolder, QWidget* parent = nullptr);
// The settings dialog on the chosen list, then the packing; nothing is
// written when the dialog is cancelled.
document::PackResult RunPackCommand(document::PackageFileList& list, const std::filesystem::path& selfExtractorFolder,
                                    QWidget* parent = nullptr);

}  // namespace dialogs
