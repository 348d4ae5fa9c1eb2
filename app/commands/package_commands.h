// The pack and unpack commands: what to pack, the settings, the packing and
// the unpacking run with their dialogs and progress window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "document/packages/package.h"

class QWidget;

namespace app {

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

}  // namespace app
