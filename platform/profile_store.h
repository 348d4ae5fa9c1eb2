// The program's profile: named values in named sections, each value a string,
// a 32-bit number or a byte block, as the programs have always kept their
// settings. Section and value names are GBK bytes and are matched without
// regard to the case of their ASCII letters; the bytes of a two-byte
// character are matched as they are.
//
// IniProfileStore keeps the profile in a text file of its own under the
// user's configuration folder and rewrites the file safely (temporary name,
// then rename) at every change, so a profile is never left half written.
// MemoryProfileStore keeps it in memory only (tests, and the profile in use
// until the program installs its file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace platform {

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // No value when the entry is missing or holds another kind of value.
  virtual std::optional<std::string> GetString(std::string_view section, std::string_view entry) const = 0;
  virtual std::optional<std::int32_t> GetInt(std::string_view section, std::string_view entry) const = 0;
  virtual std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view section,
                                                             std::string_view entry) const = 0;

  // Each write replaces the entry, whatever it held; false when the profile
  // could not be written.
  virtual bool WriteString(std::string_view section, std::string_view entry, std::string_view value) = 0;
  virtual bool WriteInt(std::string_view section, std::string_view entry, std::int32_t value) = 0;
  virtual bool WriteBinary(std::string_view section, std::string_view entry, std::span<const std::uint8_t> value) = 0;

  // Removes one entry, or a whole section; true when the profile is written
  // (also when there was nothing to remove).
  virtual bool DeleteEntry(std::string_view section, std::string_view entry) = 0;
  virtual bool DeleteSection(std::string_view section) = 0;

  // The entry names of a section, in the order they were first written.
  virtual std::vector<std::string> EntryNames(std::string_view section) const = 0;

  // The number with a default, as the application reads most of its numbers.
  std::int32_t GetProfileInt(std::string_view section, std::string_view entry, std::int32_t fallback) const {
    return GetInt(section, entry).value_or(fallback);
  }
  std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view fallback = {}) const {
    auto value = GetString(section, entry);
    return value ? std::move(*value) : std::string(fallback);
  }
};

// A stored value.
using ProfileValue = std::variant<std::string, std::int32_t, std::vector<std::uint8_t>>;

// The values of a profile in memory, sections and entries in the order they
// were first written.
class MemoryProfileStore : public ProfileStore {
 public:
  std::optional<std::string> GetString(std::string_view section, std::string_view entry) const override;
  std::optional<std::int32_t> GetInt(std::string_view section, std::string_view entry) const override;
  std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view section, std::string_view entry) const override;
  bool WriteString(std::string_view section, std::string_view entry, std::string_view value) override;
  bool WriteInt(std::string_view section, std::string_view entry, std::int32_t value) override;
  bool WriteBinary(std::string_view section, std::string_view entry, std::span<const std::uint8_t> value) override;
  bool DeleteEntry(std::string_view section, std::string_view entry) override;
  bool DeleteSection(std::string_view section) override;
  std::vector<std::string> EntryNames(std::string_view section) const override;

  // Every section name, in order.
  std::vector<std::string> SectionNames() const;
  // The value of an entry, none when missing.
  const ProfileValue* Find(std::string_view section, std::string_view entry) const;
  // Counts the writes and deletions that changed the store (tests); a write
  // of the value an entry already holds changes nothing and is not counted.
  int ChangeCount() const { return changes_; }

 protected:
  // Called after every change; a store that keeps a file writes it here.
  virtual bool Persist() { return true; }
  bool Put(std::string_view section, std::string_view entry, ProfileValue value);

  struct Entry {
    std::string name;
    ProfileValue value;
  };
  // A line of the profile's file that is not a value (a comment, or one the
  // reader cannot read), written back as it was: after the entry it followed
  // (at the section's start when `afterEntry` is empty), or after every entry
  // when `last` is set (the lines under a damaged section header).
  struct KeptLine {
    std::string afterEntry;
    bool last = false;
    std::string text;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::vector<KeptLine> kept;
  };
  std::vector<Section> sections_;

 private:
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  int changes_ = 0;
};

// The profile kept in a text file:
//
//   [section]
//   entry=s:text        a string; bytes below 0x20, '\', '=', '[' and ']'
//   entry=n:-12         a 32-bit number   are written as \xHH in names and
//   entry=x:0a0bff      a byte block      strings
//
// The file holds the GBK bytes of names and texts as they are. Lines that do
// not read as one of these forms (comments, damaged or unknown lines) give no
// value but are kept: every rewrite of the file writes them back as they were,
// in their section.
class IniProfileStore : public MemoryProfileStore {
 public:
  // Reads the file when it exists. A file that exists but cannot be read
  // makes the store refuse every write, so it is never replaced by a profile
  // that lost its values.
  explicit IniProfileStore(std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }
  // The error of the last read or write, if any.
  std::error_code LastError() const { return error_; }
  bool ReadOnly() const { return readOnly_; }

  // The text of the file for the current values.
  std::string Format() const;
  // Replaces the values with those read from the text of a file.
  void Parse(std::string_view text);

 protected:
  bool Persist() override;

 private:
  std::filesystem::path path_;
  std::error_code error_;
  bool readOnly_ = false;
  std::vector<std::string> leadingLines_;  // kept lines before the first section
};

// The file of a profile root such as "EFAD2000注册版" (GBK): in the folder
// "efad2000" of $XDG_CONFIG_HOME, or of ~/.config when that is not set (the
// account's home folder when HOME is not set either), named
// after the root (UTF-8) with the extension ".ini".
std::filesystem::path ProfileFilePath(std::string_view rootGbk);

// The program-wide profile. Until one is installed, an empty in-memory store
// answers, so nothing outside the program's own file is ever written.
ProfileStore& CurrentProfile();
// Installs `store` (nullptr restores the built-in memory store); returns the
// old one.
ProfileStore* SetProfile(ProfileStore* store);

// Installs a profile for the life of a scope (tests).
class ScopedProfile {
 public:
  explicit ScopedProfile(ProfileStore& store) : old_(SetProfile(&store)) {}
  ~ScopedProfile() { SetProfile(old_); }
  ScopedProfile(const ScopedProfile&) = delete;
  ScopedProfile& operator=(const ScopedProfile&) = delete;

 private:
  ProfileStore* old_;
};

}  // namespace platform
