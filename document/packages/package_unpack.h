// Releasing a package: the data area gathered from its volumes, every
// chosen entry written below the target folder with its conflicts
// resolved, and the summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/packages/package_list.h"
#include "document/packages/package_progress.h"
#include "platform/cfile.h"

namespace document {

struct UnpackCounters {
  std::int32_t same = 0;
  std::int32_t created = 0;
  std::int32_t overwritten = 0;
  std::int32_t renamed = 0;
  std::int32_t failedFolders = 0;  // folders that could not be created
};

// What the unpacker asks of its windows.
struct UnpackHooks {
  PackageProgress* progress = nullptr;
  SameNameAsker askSameName;
  // Instruction text: caption and lines.
  std::function<void(std::string_view, const std::vector<std::string>&)> showInstructions;
  // The unpack dialog: returns the target folder (GBK), empty when
  // cancelled; selects the entries to release in the list.
  std::function<std::string(PackageFileList&, std::string_view presetFolder)> chooseTarget;
  // The path of the next volume when the recorded one cannot be opened;
  // no value when cancelled.
  std::function<std::optional<std::string>(std::string_view offered)> askVolumePath;
  // Opens the file explorer on a folder.
  std::function<void(std::string_view folder)> explore;
  // The status bar's progress display while a volume is read and checked:
  // its text, then an empty text when done.
  std::function<void(std::string_view text)> showStatus;
};

struct UnpackResult {
  bool released = false;  // the entries were gone through
  UnpackCounters counters;
  std::int32_t selectedFiles = 0;
  std::int64_t selectedBytes = 0;
  std::string explorePath;
};

// The whole unpacking of the package at path with the package key.
UnpackResult UnpackPackage(const std::filesystem::path& path, std::span<const std::uint8_t, 16> key,
                           const UnpackHooks& hooks);

// Releases the entry (a file) to target: 0 done or skipped, -1 the target
// could not be created, -2 no data or the data cannot be reached, 1 the
// packed data is damaged.
int ExtractPackageEntry(std::string_view targetPath, platform::CFile& data, PackageFileList& list, int index,
                        std::span<const std::uint8_t, 16> key, PackageProgress* progress, SameNamePolicy& policy,
                        UnpackCounters& counters, std::int64_t dataStart, int fileNumber,
                        const SameNameAsker& askSameName);

}  // namespace document
