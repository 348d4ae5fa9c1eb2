/*
 * Holds a folder tree as a flat list in which an entry names its parent by index. Entry 0 is the
 * root, whose name is a full path; the others carry bare names. Matches found on disk are appended
 * at the end, so a folder's children get larger indexes than the folder itself. The expansion
 * loop, the path building and the selection pass rely on that order to work front to back without
 * recursion. The root has to be added first, because top-level matches record parent 0.
 */
#include "document/packages/package_list.h"

#include <algorithm>

#include "document/packages/package_paths.h"

namespace document {

void PackageFileList::AddRoot(std::string_view path) {
  PackageFileEntry& e = AddEntry();
  e.name = std::string(path);
  e.flags = kPkgFolder;
  e.size = 0;
  e.parent = 0;
}

// The reference stays good while more entries are added: the vector holds pointers, so its growth
// moves the pointers and not the entries.
PackageFileEntry& PackageFileList::AddEntry() {
  entries_.push_back(std::make_unique<PackageFileEntry>());
  return *entries_.back();
}

void PackageFileList::AddFound(const FoundFile& found, int parent) {
  // A "." taken as a folder would be expanded into the same folder again without end.
  if (found.name == "." || found.name == "..") return;
  PackageFileEntry& e = AddEntry();
  e.name = found.name;
  e.parent = parent;
  // The mask keeps foreign bits out of the flags, above all 0x8000, which would mark the entry as
  // selected.
  e.flags = found.attributes & (kPkgFolder | kPkgReadOnly | kPkgSystem | kPkgHidden | kPkgArchive);
  if (found.folder) e.flags |= kPkgFolder;
  // The size field has 32 bits, so a file of 3000000000 bytes is recorded as 2147483647.
  e.size = (found.folder || (e.flags & kPkgFolder))
               ? 0
               : static_cast<std::int32_t>(std::min<std::int64_t>(found.size, 0x7FFFFFFF));
  e.time = found.time;
}

void PackageFileList::AddMatches(std::string_view pathPattern) {
  std::size_t slash = pathPattern.find_last_of('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view(".") : pathPattern.substr(0, slash);
  if (slash == 0) folder = "/";
  std::string_view pattern = slash == std::string_view::npos ? pathPattern : pathPattern.substr(slash + 1);
  for (const FoundFile& f : FindMatchingFiles(folder, pattern)) AddFound(f, 0);
}

void PackageFileList::ExpandFolder(int index) {
  if (index < 0 || index > GetLastIndex()) return;
  PackageFileEntry& e = GetEntry(index);
  // Size -1 marks a folder already listed; a second call returns here instead of adding its
  // children twice.
  if (!(e.flags & kPkgFolder) || e.size == -1) return;
  e.size = -1;
  // The pattern applies to subfolders too: with "*.txt" a folder "sub" is not added, and so its
  // contents are not reached.
  for (const FoundFile& f : FindMatchingFiles(GetEntryPath(index, false), pattern_)) AddFound(f, index);
}

int PackageFileList::ExpandAll() {
  // The last index is read again on each turn, so folders appended by this loop are expanded by it
  // as well. It starts at 1; a caller who wants the root listed expands entry 0 first.
  for (int i = 1; i <= GetLastIndex(); ++i) ExpandFolder(i);
  return GetLastIndex();
}

// Climbs from the entry to the root, then joins the names in reverse. With root "/a", entry 1 "b"
// (parent 0) and entry 3 "c" (parent 1), the chain 3, 1, 0 gives "/a/b/c", or "b/c" when relative.
// An index out of range gives an empty string.
std::string PackageFileList::GetEntryPath(int index, bool relative) const {
  if (index < 0 || index > GetLastIndex()) return {};
  std::vector<int> chain;
  int i = index;
  // Parents always have smaller indexes; the bound guards a damaged list.
  for (int guard = 0; guard <= Count(); ++guard) {
    if (relative && i == 0) break;
    chain.push_back(i);
    if (i == 0) break;
    int parent = GetEntry(i).parent;
    if (parent < 0 || parent >= i) {
      if (!relative) chain.push_back(0);
      break;
    }
    i = parent;
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // A root named "/" already ends in the separator and must not get a second one. Testing one
    // byte is enough, since '/' is below the range of GBK second bytes.
    if (!path.empty() && path.back() != '/') path += '/';
    path += GetEntry(*it).name;
  }
  return path;
}

namespace {

// A path joined as GetEntryPath joins it.
void AppendName(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

}  // namespace

std::vector<std::string> PackageFileList::GetEntryPaths(bool relative) const {
  std::vector<std::string> paths(entries_.size());
  if (entries_.empty()) return paths;
  // When relative, the root's path stays empty, so top-level names start without a separator.
  if (!relative) paths[0] = GetEntry(0).name;
  for (int i = 1; i <= GetLastIndex(); ++i) {
    int parent = GetEntry(i).parent;
    // Parents come first; a damaged list's entry hangs below the root.
    if (parent < 0 || parent >= i) parent = 0;
    std::string& path = paths[static_cast<std::size_t>(i)];
    path = paths[static_cast<std::size_t>(parent)];
    AppendName(path, GetEntry(i).name);
  }
  return paths;
}

void PackageFileList::SelectEntry(int index, bool below) { SelectEntries(std::span<const int>(&index, 1), below); }

// Without recursion and in one pass: every entry's parent comes before it,
// so an entry lies below a chosen folder exactly when its parent does or is
// that folder.
void PackageFileList::SelectEntries(std::span<const int> indexes, bool below) {
  std::vector<char> inside(entries_.size(), 0);
  std::vector<char> ancestorsDone(entries_.size(), 0);
  int first = Count();
  for (int index : indexes) {
    // The root cannot be chosen; its index is skipped like one out of range.
    if (index <= 0 || index > GetLastIndex()) continue;
    PackageFileEntry& e = GetEntry(index);
    e.flags |= kPkgSelected;
    if (!below) {
      int p = e.parent, child = index;
      // Stops at an ancestor already climbed from, so many chosen files in one deep folder share a
      // single climb. The test p < child ends the climb on a damaged list.
      while (p > 0 && p < child && !ancestorsDone[static_cast<std::size_t>(p)]) {
        ancestorsDone[static_cast<std::size_t>(p)] = 1;
        GetEntry(p).flags |= kPkgSelected;
        child = p;
        p = GetEntry(p).parent;
      }
    }
    if (e.flags & kPkgFolder) {
      // Ancestors selected above are not marked here, so their other children stay unselected.
      inside[static_cast<std::size_t>(index)] = 1;
      first = std::min(first, index);
    }
  }
  // With no folder chosen, first is still Count() and the loop does not run.
  for (int i = first + 1; i <= GetLastIndex(); ++i) {
    PackageFileEntry& e = GetEntry(i);
    if (e.parent <= 0 || e.parent >= i || !inside[static_cast<std::size_t>(e.parent)]) continue;
    e.flags |= kPkgSelected;
    if (e.flags & kPkgFolder) inside[static_cast<std::size_t>(i)] = 1;
  }
}

// A single folder yields true even when it is empty; otherwise the result is true only if some
// chosen name was found on disk.
bool BuildPackageList(PackageFileList& list, std::string folder, const std::vector<std::string>& folders,
                      const std::vector<std::string>& files) {
  NormalizeFolderPath(folder, 1);
  std::string base = folder == "/" ? folder : folder + "/";
  list.Clear();
  if (folders.size() == 1 && files.empty()) {
    list.AddRoot(base + folders[0]);
    // ExpandAll starts at entry 1, so the root's own children must be listed here.
    list.ExpandFolder(0);
    list.ExpandAll();
    return true;
  }
  list.AddRoot(folder);
  // The root is not expanded in this case, which keeps its unchosen items out of the package.
  for (const auto& name : folders) list.AddMatches(base + name);
  for (const auto& name : files) list.AddMatches(base + name);
  list.ExpandAll();
  return list.GetLastIndex() > 0;
}

}  // namespace document
