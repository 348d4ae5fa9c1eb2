// The constants of the package format and the package file list with which
// the writer and the reader describe the packed tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/packages/package_paths.h"

namespace document {

// Entry flag bits: the file attribute bits plus the selection bit.
inline constexpr std::uint32_t kPkgReadOnly = 0x01;
inline constexpr std::uint32_t kPkgHidden = 0x02;
inline constexpr std::uint32_t kPkgSystem = 0x04;
inline constexpr std::uint32_t kPkgFolder = 0x10;
inline constexpr std::uint32_t kPkgArchive = 0x20;
inline constexpr std::uint32_t kPkgSelected = 0x8000;

inline constexpr int kPackageVpa = 0;          // ".vpa" package
inline constexpr int kPackageSelfExtract = 1;  // self-extracting program
inline constexpr int kPackageInstaller = 4;    // self-running or self-installing
inline constexpr int kPackageBufferSize = 16382;
inline constexpr std::int64_t kDefaultVolumeSize = 2000000000;
inline constexpr std::int64_t kMinVolumeSize = 100000;
inline constexpr std::uint64_t kPackageMinLength = 100;  // readers refuse shorter files

// One file or folder of the packed tree.
struct PackageFileEntry {
  std::string name;             // GBK; the root: the full path of the packed folder
  std::int32_t size = 0;        // bytes; 0 for a folder as added, -1 once expanded
  std::uint32_t flags = 0;      // attribute bits + kPkgSelected
  std::int32_t dataOffset = 0;  // in the data area; -1 when the file could not be read
  std::int32_t parent = 0;      // 0 for the root and the entries directly below it
  std::uint64_t time = 0;       // system file time (UTC, 100 ns since 1601)
};

class PackageFileList {
 public:
  explicit PackageFileList(std::string pattern = "*.*") : pattern_(std::move(pattern)) {}

  void AddRoot(std::string_view path);
  PackageFileEntry& AddEntry();
  void AddFound(const FoundFile& found, int parent);
  // Every match of "folder/pattern" (a GBK path whose last part is the pattern).
  void AddMatches(std::string_view pathPattern);
  void ExpandFolder(int index);
  int ExpandAll();
  // The names of the entry and its ancestors joined with '/'; relative
  // stops below the root (the path inside the package).
  std::string GetEntryPath(int index, bool relative) const;
  // GetEntryPath of every entry, each built from its parent's path: time
  // and memory in proportion to the paths' length, whatever the nesting.
  std::vector<std::string> GetEntryPaths(bool relative) const;
  PackageFileEntry& GetEntry(int index) { return *entries_[static_cast<std::size_t>(index)]; }
  const PackageFileEntry& GetEntry(int index) const { return *entries_[static_cast<std::size_t>(index)]; }
  int GetLastIndex() const { return static_cast<int>(entries_.size()) - 1; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Sets the selected bit; below = false selects the ancestors (not the
  // root) too; a folder selects everything beneath it.
  void SelectEntry(int index, bool below);
  // SelectEntry for each of the indexes in one pass over the list.
  void SelectEntries(std::span<const int> indexes, bool below);
  void Clear() { entries_.clear(); }
  const std::string& pattern() const { return pattern_; }

 private:
  std::string pattern_;
  std::vector<std::unique_ptr<PackageFileEntry>> entries_;
};

// The list for a chosen folder and chosen names: one folder alone becomes
// the root; otherwise the chosen items become top-level entries.
bool BuildPackageList(PackageFileList& list, std::string folder, const std::vector<std::string>& folders,
                      const std::vector<std::string>& files);

}  // namespace document
