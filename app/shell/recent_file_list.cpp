/*
 * Keeps a fixed row of slots, used ones at the front and empty ones behind, and moves it to and
 * from a profile section. ReadList fills the slots, Add and Remove shift entries without changing
 * the number of slots, and WriteList stores the used ones. The slot index is zero-based while the
 * stored names count from 1, so slot 0 goes with the name for n = 1. An empty path marks a slot as
 * unused.
 */
#include "app/shell/recent_file_list.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

#include "platform/files.h"
#include "platform/profile_store.h"

namespace app {

namespace {

// A default view state stands for "none": Add sets it when given no state, ReadList when the
// stored bytes have the wrong size, and WriteList then stores no value.
bool IsZero(const document::ViewState& v) { return v == document::ViewState{}; }

// The section holds exactly these entries, in this order.
bool Holds(const platform::ProfileStore& profile, const std::string& section,
           const std::vector<std::pair<std::string, platform::ProfileValue>>& values) {
  const std::vector<std::string> names = profile.EntryNames(section);
  // With the counts equal, comparing names position by position also rules out leftover entries.
  if (names.size() != values.size()) return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [name, value] = values[i];
    if (names[i] != name) return false;
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (profile.GetString(section, name) != *text) return false;
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
      if (profile.GetInt(section, name) != *number) return false;
    } else if (profile.GetBinary(section, name) != std::get<std::vector<std::uint8_t>>(value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// At least one slot is made even for a size of 0 or less, because Add writes to entries_[0]
// unchecked.
RecentFileList::RecentFileList(std::string section, std::string entryFormat, int size, int displayLength)
    : section_(std::move(section)),
      entryFormat_(std::move(entryFormat)),
      displayLength_(displayLength),
      entries_(static_cast<std::size_t>(std::max(size, 1))) {}

int RecentFileList::Count() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.path.empty(); }));
}

// Lengths count bytes. "/home/user/docs/a.txt" has 21: at a limit of 20 it gives
// "/home/.../docs/a.txt", at 18 "/home/.../a.txt", and at 14 just "a.txt".
std::string RecentFileList::AbbreviatePath(std::string_view path, int length) {
  // A negative length becomes 0 here; cast directly it would turn into a huge limit.
  const auto limit = static_cast<std::size_t>(std::max(length, 0));
  if (path.size() <= limit) return std::string(path);
  // Separators are single bytes that never stand inside a GBK character on
  // this system's paths ("/"); a path of one part is its own name.
  const std::size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  const std::string_view name = path.substr(nameStart);
  // The search starts at 1 to step over a leading slash, so that "/home" and not an empty part is
  // the first folder.
  const std::size_t firstEnd = path.find('/', 1);
  // With no folder between the first one and the name, as in "/home/a.txt", there is nothing to
  // drop.
  if (nameStart == 0 || firstEnd == std::string_view::npos || firstEnd + 1 >= nameStart) return std::string(name);
  const std::string_view first = path.substr(0, firstEnd);  // "/home" or "C:"
  // Drop folders after the first one until the rest fits.
  std::size_t restStart = firstEnd;
  // The 4 is the length of "/...". restStart stays on a slash and stops at the latest on the one
  // before the name.
  while (restStart < nameStart - 1 && first.size() + 4 + (path.size() - restStart) > limit)
    restStart = path.find('/', restStart + 1);
  // The name alone is returned uncut, even when it is longer than the limit.
  if (first.size() + 4 + (path.size() - restStart) > limit) return std::string(name);
  return std::string(first) + "/..." + std::string(path.substr(restStart));
}

std::string RecentFileList::DisplayName(int i) const {
  if (i < 0 || i >= GetSize()) return {};
  return AbbreviatePath(entries_[static_cast<std::size_t>(i)].path, displayLength_);
}

std::string RecentFileList::EntryName(int n) const {
  // The format holds one "%d" ("File%d").
  std::string out;
  const std::size_t at = entryFormat_.find("%d");
  // Without a "%d" the number goes at the end, so that entries still get different names.
  if (at == std::string::npos) return entryFormat_ + std::to_string(n);
  out = entryFormat_.substr(0, at) + std::to_string(n) + entryFormat_.substr(at + 2);
  return out;
}

void RecentFileList::Add(std::string_view path, std::string_view converterName, std::uint16_t flags,
                         const document::ViewState* viewState) {
  const int size = GetSize();
  // The last slot is the default, so the loop need not look at it: whether it matches or drops
  // off, it is overwritten.
  int i = size - 1;
  for (int k = 0; k < size - 1; ++k) {
    if (platform::EqualsNoCase(entries_[static_cast<std::size_t>(k)].path, path)) {
      i = k;
      break;
    }
  }
  // Runs from the back so that each entry is copied before it is overwritten. With A, B, C, D,
  // adding C gives C, A, B, D; adding E gives E, A, B, C.
  for (int k = i; k > 0; --k) entries_[static_cast<std::size_t>(k)] = entries_[static_cast<std::size_t>(k - 1)];
  Entry& first = entries_[0];
  first.path = path;
  // An entry that moves up keeps nothing of its old state: without a view state the former one is
  // cleared.
  first.viewState = viewState ? *viewState : document::ViewState{};
  first.converterName = converterName;
  first.flags = flags;
}

void RecentFileList::Remove(int index) {
  if (index < 0 || index >= GetSize()) return;
  entries_.erase(entries_.begin() + index);
  // The empty slot at the end keeps GetSize() unchanged after the erase.
  entries_.push_back(Entry{});
}

void RecentFileList::ReadList(const platform::ProfileStore& profile) {
  for (int n = 1; n <= GetSize(); ++n) {
    Entry& e = entries_[static_cast<std::size_t>(n - 1)];
    const std::string name = EntryName(n);
    e.path = profile.GetProfileString(section_, name);
    e.converterName = profile.GetProfileString(section_, "c" + name);
    e.flags = static_cast<std::uint16_t>(profile.GetProfileInt(section_, "s" + name, 0));
    auto v = profile.GetBinary(section_, "v" + name);
    // The span has a fixed extent, so the size must match exactly before it is built.
    if (v && v->size() == document::ViewState::kSize)
      e.viewState = document::ViewState::FromBytes(
          std::span<const std::uint8_t, document::ViewState::kSize>(v->data(), document::ViewState::kSize));
    else e.viewState = document::ViewState{};
  }
  // Paths are kept together at the front, as the list shows them.
  std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.path.empty(); });
}

void RecentFileList::WriteList(platform::ProfileStore& profile) const {
  // The entries of the section, in the order they are written.
  std::vector<std::pair<std::string, platform::ProfileValue>> values;
  for (int n = 1; n <= GetSize(); ++n) {
    const Entry& e = entries_[static_cast<std::size_t>(n - 1)];
    if (e.path.empty()) continue;
    const std::string name = EntryName(n);
    values.emplace_back(name, e.path);
    if (!e.converterName.empty()) values.emplace_back("c" + name, e.converterName);
    // Widened to 32 bits, the top flag 0x8000 is stored as 32768, not as a negative number.
    if (e.flags != 0) values.emplace_back("s" + name, std::int32_t{e.flags});
    if (!IsZero(e.viewState)) {
      const auto bytes = e.viewState.ToBytes();
      values.emplace_back("v" + name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  if (Holds(profile, section_, values)) return;  // the list as stored: the file is not written again
  // Clearing first removes names the shorter list no longer has, such as "File3" after a removal
  // leaves two files.
  profile.DeleteSection(section_);
  for (const auto& [name, value] : values) {
    if (const auto* text = std::get_if<std::string>(&value)) profile.WriteString(section_, name, *text);
    else if (const auto* number = std::get_if<std::int32_t>(&value)) profile.WriteInt(section_, name, *number);
    else profile.WriteBinary(section_, name, std::get<std::vector<std::uint8_t>>(value));
  }
}

}  // namespace app
