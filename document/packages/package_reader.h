// Reading a package: recognising it, its trailer, instruction records and
// directory, its checksum, and the names the unpacker checks and makes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/packages/package_list.h"
#include "platform/cfile.h"

namespace document {

// True for a file starting with the package mark, or an ".EXE" whose 84
// bytes 86 before its end start with it. header receives those 84 bytes.
bool IsPackageFile(const std::filesystem::path& path, bool* selfExtracting = nullptr,
                   std::array<std::uint8_t, 84>* header = nullptr);
// Checks the password against the package's header and gives its key.
bool CheckPackagePassword(const std::filesystem::path& path, std::string_view password,
                          std::span<std::uint8_t, 16> key);

struct PackageInfo {
  bool selfExtracting = false;
  std::uint16_t storedChecksum = 0;
  std::int32_t imageSize = 0;
  std::int32_t entryCount = 0;
  std::int32_t dataStart = 0;
  std::int32_t directoryStart = 0;
  std::string nextVolume;  // GBK name of volume 1, empty when none
  std::vector<std::string> instructions;
  std::string presetFolder;
  int selfExtractorOnly = 0;
  PackageFileList list;
};
// Damaged: a directory no writer makes, refused with a message (entry
// paths longer than the system's path limit).
enum class PackageReadStatus { Ok, Unreadable, TooNew, SelfExtractorOnly, Damaged };
// The longest path inside a package that a directory may give an entry.
std::size_t MaxEntryPathLength();
// Reads trailer, instructions and directory of volume 0. instructionsRead
// is called once the instructions and the head of the directory have read
// back, before the rest of the directory is read.
PackageReadStatus ReadPackageDirectory(platform::CFile& file, bool selfExtracting,
                                       std::span<const std::uint8_t, 16> key, PackageInfo& info,
                                       const std::function<void(const PackageInfo&)>& instructionsRead = {});
// Compares the checksum over all but the last 2 bytes of the file with the
// one stored there; percent gets the progress after every piece.
bool VerifyPackageChecksum(platform::CFile& file, const std::function<void(int)>& percent = {});
// The top-level entries for the unpack dialog: the first two (a folder as
// "[name]目录") between quotes, then " ...”或所选择的内容".
std::string DescribeTopLevel(const PackageFileList& list);
// Position of the volume name before the length word at position, or of
// the length word when there is no name; -1 when unreadable.
std::int64_t ReadVolumeName(platform::CFile& file, std::int64_t position, std::string& name);
// A new name for path: "_0001" .. "_9998" before the last '.' of the file
// name. With a list, also free among the later entries of the same parent.
// No value when every number is taken.
std::optional<std::string> MakeUniqueFileName(std::string_view path, const PackageFileList* list, int index);
// True when an entry name can be used as one file or folder name below the
// target: not empty, not "." or "..", no separator, drive or control byte.
bool IsSafeEntryName(std::string_view name);

}  // namespace document
