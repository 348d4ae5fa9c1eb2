/*
 * Looks up, changes and saves named settings held in sections_, a list of sections that own their
 * entries. The Write calls go through Put, which edits the list and then calls the virtual
 * Persist; in IniProfileStore that turns the whole list into text with Format and writes the file.
 * A failed Persist undoes the edit, so memory does not run ahead of the file. In the other
 * direction, the constructor reads the file and Parse fills the list through StoreValue, without
 * Persist. The last functions work out the file's path and hold the pointer to the profile in use.
 */
#include "platform/profile_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/cp936.h"
#include "platform/files.h"

namespace platform {

namespace {

// Section and entry names match without regard to the case of ASCII letters;
// a two-byte character is stepped over whole, so its trail byte (which may
// lie in the range of ASCII letters) is compared as it is.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Both bytes of a pair must be equal: folding a trail byte of 0x41 to 0x61 would turn one
// character into another and let two different names match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto c = static_cast<unsigned char>(a[i]);
    // A lead byte at the very end has no trail byte to read, so it is compared as a single byte
    // below.
    if (IsGbkLeadByte(c) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// MemoryProfileStore

MemoryProfileStore::Section* MemoryProfileStore::FindSection(std::string_view name) {
  for (auto& section : sections_) {
    if (SameName(section.name, name)) return &section;
  }
  return nullptr;
}

const MemoryProfileStore::Section* MemoryProfileStore::FindSection(std::string_view name) const {
  for (const auto& section : sections_) {
    if (SameName(section.name, name)) return &section;
  }
  return nullptr;
}

// Null means a missing section or a missing entry. The pointer leads into sections_, so it must
// not be kept across a write or deletion.
const ProfileValue* MemoryProfileStore::Find(std::string_view section, std::string_view entry) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  for (const auto& e : s->entries) {
    if (SameName(e.name, entry)) return &e.value;
  }
  return nullptr;
}

std::optional<std::string> MemoryProfileStore::GetString(std::string_view section, std::string_view entry) const {
  const ProfileValue* v = Find(section, entry);
  if (v == nullptr || !std::holds_alternative<std::string>(*v)) return std::nullopt;
  return std::get<std::string>(*v);
}

std::optional<std::int32_t> MemoryProfileStore::GetInt(std::string_view section, std::string_view entry) const {
  const ProfileValue* v = Find(section, entry);
  if (v == nullptr || !std::holds_alternative<std::int32_t>(*v)) return std::nullopt;
  return std::get<std::int32_t>(*v);
}

std::optional<std::vector<std::uint8_t>> MemoryProfileStore::GetBinary(std::string_view section,
                                                                       std::string_view entry) const {
  const ProfileValue* v = Find(section, entry);
  if (v == nullptr || !std::holds_alternative<std::vector<std::uint8_t>>(*v)) return std::nullopt;
  return std::get<std::vector<std::uint8_t>>(*v);
}

namespace {

// Puts a value into a list of sections without persisting.
template <typename Sections>
void StoreValue(Sections& sections, std::string_view section, std::string_view entry, ProfileValue value) {
  typename Sections::value_type* s = nullptr;
  for (auto& candidate : sections) {
    if (SameName(candidate.name, section)) {
      s = &candidate;
      break;
    }
  }
  if (s == nullptr) {
    // New sections and entries go to the end, which keeps the order of first writing. An existing
    // name keeps its spelling: writing "WIDTH" over "Width" changes the value alone.
    sections.push_back({std::string(section), {}, {}});
    s = &sections.back();
  }
  for (auto& e : s->entries) {
    if (SameName(e.name, entry)) {
      e.value = std::move(value);
      return;
    }
  }
  s->entries.push_back({std::string(entry), std::move(value)});
}

}  // namespace

// Equality covers the kind as well as the content, so replacing the string "5" with the number 5
// counts as a change.
bool MemoryProfileStore::Put(std::string_view section, std::string_view entry, ProfileValue value) {
  // The same value again changes nothing: the file is not written again.
  if (const ProfileValue* stored = Find(section, entry); stored != nullptr && *stored == value) return true;
  // The copy must be taken before the edit, to have something to go back to, and Persist must
  // follow the edit, because Format writes what sections_ holds at that moment.
  auto before = sections_;
  StoreValue(sections_, section, entry, std::move(value));
  if (!Persist()) {
    sections_ = std::move(before);  // the profile keeps what it had
    return false;
  }
  ++changes_;
  return true;
}

bool MemoryProfileStore::WriteString(std::string_view section, std::string_view entry, std::string_view value) {
  return Put(section, entry, std::string(value));
}

bool MemoryProfileStore::WriteInt(std::string_view section, std::string_view entry, std::int32_t value) {
  return Put(section, entry, value);
}

bool MemoryProfileStore::WriteBinary(std::string_view section, std::string_view entry,
                                     std::span<const std::uint8_t> value) {
  return Put(section, entry, std::vector<std::uint8_t>(value.begin(), value.end()));
}

bool MemoryProfileStore::DeleteEntry(std::string_view section, std::string_view entry) {
  Section* s = FindSection(section);
  if (s == nullptr) return true;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (SameName(it->name, entry)) {
      auto before = sections_;
      s->entries.erase(it);
      if (!Persist()) {
        sections_ = std::move(before);
        return false;
      }
      ++changes_;
      return true;
    }
  }
  return true;
}

// Kept lines live inside the Section, so the section's comments and unreadable lines are deleted
// with it.
bool MemoryProfileStore::DeleteSection(std::string_view section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameName(it->name, section)) {
      auto before = sections_;
      sections_.erase(it);
      if (!Persist()) {
        sections_ = std::move(before);
        return false;
      }
      ++changes_;
      return true;
    }
  }
  return true;
}

std::vector<std::string> MemoryProfileStore::EntryNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = FindSection(section)) {
    for (const auto& e : s->entries) names.push_back(e.name);
  }
  return names;
}

std::vector<std::string> MemoryProfileStore::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

// ---------------------------------------------------------------------------
// IniProfileStore

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A line break would end the line early, '=' in a name would move the split between name and
// value, and ']' would close a header too soon. The backslash is included because Unescape takes
// each one as the start of an escape.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '\\' || c == '=' || c == '[' || c == ']'; }

// An entry name that began with ';' or '#' would read back as a comment line,
// so that first character is escaped too.
void AppendEscaped(std::string& out, std::string_view text, bool entryName = false) {
  // Escaping goes byte by byte, so a two-byte character whose trail byte is 0x5C gets that byte
  // written as \x5c; Unescape puts the same bytes together again.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c) || (entryName && i == 0 && (c == ';' || c == '#'))) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses AppendEscaped. One malformed escape rejects the whole text, so that Parse keeps the
// line as it stands instead of storing a half-read value.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (text.size() - i < 4 || text[i + 1] != 'x') return std::nullopt;
    int hi = HexDigit(text[i + 2]);
    int lo = HexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return out;
}

// An odd number of digits is refused. "0a0bff" gives 10, 11 and 255; an empty text gives an empty
// block, not a failure.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = text[0] == '-';
  std::size_t i = negative ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps the 64-bit sum from overflowing on a long run of digits. The limit is
    // 2147483648, one more than the largest positive result, so that -2147483648 can be read; the
    // check after the sign is applied refuses the positive form.
    if (value > 0x80000000LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL || value < -0x80000000LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

IniProfileStore::IniProfileStore(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code ec;
  bool exists = std::filesystem::exists(path_, ec);
  // Not being able to tell whether the file exists counts as a failed read. A file known to be
  // absent is no error: the store starts empty and may write.
  if (ec) {
    error_ = ec;
    readOnly_ = true;
    return;
  }
  if (!exists) return;
  auto text = std::filesystem::is_regular_file(path_, ec) ? ReadWholeFile(path_) : std::nullopt;
  if (!text) {
    error_ = std::make_error_code(std::errc::io_error);
    readOnly_ = true;
    return;
  }
  Parse(*text);
}

std::string IniProfileStore::Format() const {
  std::string out;
  for (const auto& line : leadingLines_) {
    out += line;
    out += '\n';
  }
  for (const auto& section : sections_) {
    // Parse skips blank lines, so these separators do not pile up from one rewrite to the next.
    if (!out.empty()) out += '\n';
    out += '[';
    AppendEscaped(out, section.name);
    out += "]\n";
    // Kept lines go back where they were read: after the entry they followed.
    std::vector<bool> written(section.kept.size(), false);
    auto writeKept = [&](auto&& belongs) {
      for (std::size_t k = 0; k < section.kept.size(); ++k) {
        if (written[k] || !belongs(section.kept[k])) continue;
        out += section.kept[k].text;
        out += '\n';
        written[k] = true;
      }
    };
    writeKept([](const KeptLine& line) { return !line.last && line.afterEntry.empty(); });
    for (const auto& e : section.entries) {
      AppendEscaped(out, e.name, true);
      out += '=';
      if (const auto* s = std::get_if<std::string>(&e.value)) {
        out += "s:";
        AppendEscaped(out, *s);
      } else if (const auto* n = std::get_if<std::int32_t>(&e.value)) {
        out += "n:";
        out += std::to_string(*n);
      } else {
        out += "x:";
        for (std::uint8_t b : std::get<std::vector<std::uint8_t>>(e.value)) {
          out += kHex[b >> 4];
          out += kHex[b & 15];
        }
      }
      out += '\n';
      writeKept([&](const KeptLine& line) { return !line.last && SameName(line.afterEntry, e.name); });
    }
    // Those whose entry has gone, then the lines under a damaged header, which
    // must stay after every entry of the section.
    writeKept([](const KeptLine& line) { return !line.last; });
    writeKept([](const KeptLine&) { return true; });
  }
  return out;
}

// Sections that appear twice in the text are merged, and for an entry that appears twice the last
// value wins. Nothing here calls Persist or adds to the change count.
void IniProfileStore::Parse(std::string_view text) {
  sections_.clear();
  leadingLines_.clear();
  std::optional<std::string> section;      // the section being read, none under a damaged header
  std::optional<std::string> lastSection;  // the last section with a sound header
  std::string lastEntry;                   // the last entry read in it
  auto keep = [&](std::string_view line) {
    if (!lastSection) {
      leadingLines_.emplace_back(line);
      return;
    }
    Section* holder = nullptr;
    for (auto& candidate : sections_)
      if (SameName(candidate.name, *lastSection)) holder = &candidate;
    // Sections are created on demand, here or in StoreValue, so a header with neither a value nor
    // a kept line under it leaves no section behind.
    if (holder == nullptr) holder = &sections_.emplace_back(Section{*lastSection, {}, {}});
    if (section) {
      holder->kept.push_back({lastEntry, false, std::string(line)});
    } else {
      // With the lines "[a]", "x=n:1", "[b" and "y=n:2", the last two are held by a with `last`
      // set. If Format wrote them before x, the next reading would find x under the damaged header
      // and give it no value.
      holder->kept.push_back({std::string(), true, std::string(line)});
    }
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      // The first ']' ends the name, since Format escapes one inside a name. A bad escape in the
      // name makes the header damaged too.
      section = close == std::string_view::npos ? std::nullopt : Unescape(line.substr(1, close - 1));
      // Otherwise a comment right under the new header would be tied to an entry of the section
      // before it.
      lastEntry.clear();
      if (section) {
        lastSection = section;
      } else {
        // A damaged header gives no values until the next one; it and its
        // lines stay with the section before it.
        keep(line);
      }
      continue;
    }
    bool read = false;
    std::size_t eq = line.find('=');
    // The length test makes sure the kind letter and the colon exist before they are read. In
    // "a=s:" the '=' is at 1 and the length is 4, which just passes and gives an empty string.
    // Under a damaged header `section` is empty, so the line goes to keep.
    if (section && line[0] != ';' && line[0] != '#' && eq != std::string_view::npos && line.size() >= eq + 3 &&
        line[eq + 2] == ':') {
      if (auto name = Unescape(line.substr(0, eq))) {
        std::string_view body = line.substr(eq + 3);
        switch (line[eq + 1]) {
          case 's':
            if (auto s = Unescape(body)) {
              StoreValue(sections_, *section, *name, std::move(*s));
              read = true;
            }
            break;
          case 'n':
            if (auto n = ParseInt(body)) {
              StoreValue(sections_, *section, *name, *n);
              read = true;
            }
            break;
          case 'x':
            if (auto x = ParseHex(body)) {
              StoreValue(sections_, *section, *name, std::move(*x));
              read = true;
            }
            break;
          default: break;
        }
        // Set only after a successful read, so kept lines follow an entry that was stored.
        // StoreValue has made its own copy of the name by now.
        if (read) lastEntry = std::move(*name);
      }
    }
    if (!read) keep(line);
  }
}

bool IniProfileStore::Persist() {
  if (readOnly_) return false;
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) {
    error_ = ec;
    return false;
  }
  // A successful write also clears the error of an earlier failed one.
  error_ = WriteFileSafely(path_, Format());
  return !error_;
}

// ---------------------------------------------------------------------------

namespace {

// $HOME, or the home folder of the user's account when HOME is not set (never
// the working folder, where a profile would be lost or misplaced).
std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r can return 0 with a null result when no account matches, so both are tested. pw_dir
  // points into buffer; the returned path copies it before buffer is gone.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

// Only works out the path; Persist creates the folder when it writes. With XDG_CONFIG_HOME set to
// /cfg, the root "A/B" gives /cfg/efad2000/A_B.ini.
std::filesystem::path ProfileFilePath(std::string_view rootGbk) {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {  // a relative setting is to be ignored
    base = xdg;
  } else {
    base = HomeFolder() / ".config";
  }
  std::string name = GbkToUtf8(rootGbk);
  // This runs on the UTF-8 text, where the byte of '/' is never part of a longer character. A
  // slash left in would split the name into folders, and a leading one would discard base when
  // joined.
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "profile";
  return base / "efad2000" / std::filesystem::path(name + ".ini");
}

namespace {

MemoryProfileStore& BuiltInProfile() {
  static MemoryProfileStore store;
  return store;
}

ProfileStore* g_profile = nullptr;

}  // namespace

ProfileStore& CurrentProfile() { return g_profile != nullptr ? *g_profile : BuiltInProfile(); }

// The store is not owned and must stay alive while installed. Null is returned when the built-in
// store was in use, and passing it back restores that store, as ScopedProfile does.
ProfileStore* SetProfile(ProfileStore* store) {
  ProfileStore* old = g_profile;
  g_profile = store;
  return old;
}

}  // namespace platform
