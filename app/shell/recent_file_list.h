// The recent-file list: the files opened last, newest first, each with the
// converter name, the reading options and the view state it was last used
// with, kept in the profile section "Recent File List" ("File1".. with the
// values "cFile1" (converter), "sFile1" (flags), "vFile1" (view state)).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/files/view_state.h"

namespace platform {
class ProfileStore;
}

namespace app {

// Reading-option bits of an entry's flags.
inline constexpr std::uint16_t kRecentRtfModeMask = 0x000F;
inline constexpr std::uint16_t kRecentConvertBig5 = 0x0800;
inline constexpr std::uint16_t kRecentConvertCode = 0x1000;
inline constexpr std::uint16_t kRecentNoReform = 0x2000;
inline constexpr std::uint16_t kRecentAsBinary = 0x4000;
inline constexpr std::uint16_t kRecentAsPlainText = 0x8000;

class RecentFileList {
 public:
  struct Entry {
    std::string path;  // GBK
    std::string converterName;
    std::uint16_t flags = 0;
    document::ViewState viewState{};
  };

  RecentFileList(std::string section, std::string entryFormat, int size, int displayLength);

  int GetSize() const { return static_cast<int>(entries_.size()); }
  const Entry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
  // Number of entries with a path.
  int Count() const;

  // Puts the path first (an equal path, letter case ignored, moves up from
  // its place; otherwise the last entry drops off) with what the open used.
  void Add(std::string_view path, std::string_view converterName, std::uint16_t flags,
           const document::ViewState* viewState);
  void Remove(int index);
  void ReadList(const platform::ProfileStore& profile);
  void WriteList(platform::ProfileStore& profile) const;

  // The entry name of entry n (1-based): "File1".
  std::string EntryName(int n) const;
  // The length at which the menu shows a path.
  int DisplayLength() const { return displayLength_; }
  // How the menu shows entry i's path (GBK): the whole path when it fits
  // in the display length, else its first folder, "..." and as many of its
  // last folders as fit before the file's name, else the name alone.
  std::string DisplayName(int i) const;
  static std::string AbbreviatePath(std::string_view path, int length);

 private:
  std::string section_;
  std::string entryFormat_;
  int displayLength_;
  std::vector<Entry> entries_;
};

}  // namespace app
