// What many test programs need: a scratch folder, whole-file reads and
// writes, little-endian byte builders, objects stored to and loaded from
// bytes through the archive, the system's iconv as an outside oracle for
// code-page conversions, and scoped setters for program-wide values.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/files.h"
#include "textcore/archive.h"
#include "textcore/line_store.h"

namespace efadtest {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it (read-only entries included) when the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "efad");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// A file's whole content (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
// Writes the bytes as the whole file, making its folder first.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Little-endian record bytes built field by field:
//   LeBytes().U32(7).U16(2).Str("abc").Fill(3).bytes
struct LeBytes {
  std::vector<std::uint8_t> bytes;

  LeBytes& U8(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  LeBytes& U16(std::uint32_t v) {
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(v));
    return *this;
  }
  LeBytes& U32(std::uint32_t v) {
    platform::AppendLe32(bytes, v);
    return *this;
  }
  LeBytes& I16(std::int32_t v) { return U16(static_cast<std::uint16_t>(v)); }
  LeBytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  LeBytes& Str(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  LeBytes& Raw(const std::vector<std::uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  LeBytes& Fill(std::size_t n, std::uint8_t value = 0) {
    bytes.insert(bytes.end(), n, value);
    return *this;
  }
  std::size_t size() const { return bytes.size(); }
  std::string str() const { return std::string(bytes.begin(), bytes.end()); }
};

// The bytes an object writes through Serialize(Archive&) in store mode.
template <class T>
std::vector<std::uint8_t> StoreToBytes(T& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// Reads an object from bytes through Serialize(Archive&) in load mode.
template <class T>
void LoadFromBytes(T& object, std::vector<std::uint8_t> bytes) {
  platform::CMemFile file(std::move(bytes));
  textcore::Archive ar(file, textcore::Archive::load);
  object.Serialize(ar);
}

// A converter of the C library's iconv(3), the outside oracle for code-page
// conversions. Encodings by iconv's names ("CP936", "UTF-16LE", "BIG5").
class Iconv {
 public:
  Iconv(const char* to, const char* from);
  ~Iconv();
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const;
  // The whole input converted, or no value when iconv refuses any of it.
  std::optional<std::string> operator()(std::string_view in);

 private:
  void* cd_;
};

// One conversion with a converter made for it.
std::optional<std::string> ConvertByIconv(const char* to, const char* from, std::string_view in);
// UTF-8 text as GBK bytes, by iconv; throws when iconv refuses it.
std::string GbkByIconv(std::string_view utf8);

// Sets a program-wide value for a scope and puts the old one back.
template <class T>
class ScopedValue {
 public:
  ScopedValue(T& target, T value) : target_(target), old_(std::move(target)) { target_ = std::move(value); }
  ~ScopedValue() { target_ = std::move(old_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T old_;
};

// Sets (or, given no value, removes) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Another user of the machine, for tests of what one user can do to
// another: user and group numbers no account of the machine has, so that
// no file is theirs but the ones a test makes for them. Only root can act
// as them (Available()); tests skip otherwise.
struct OtherUser {
  unsigned id;
  static bool Available();
  // Runs `work` in a child process as this user (its files made with
  // mask 022); the work's result, or -1 when the child could not become
  // the user or did not end normally.
  int Run(const std::function<int()>& work) const;
  // Gives a file, folder or link (not followed) to this user.
  void Own(const std::filesystem::path& path) const;
};
inline constexpr OtherUser kVictim{47101};
inline constexpr OtherUser kIntruder{47102};

// The program's temporary folder (platform::TempFolder) for a scope; the
// default private folder again afterwards.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::filesystem::path& folder) { platform::SetTempFolder(folder); }
  ~ScopedTempFolder() { platform::SetTempFolder({}); }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
};

// Long texts held in files (textcore::LineStore::SetLongTextsInFiles, as a
// print job has them) or not, for a scope; off again afterwards.
class ScopedLongTextsInFiles {
 public:
  explicit ScopedLongTextsInFiles(bool on = true) { textcore::LineStore::SetLongTextsInFiles(on); }
  ~ScopedLongTextsInFiles() { textcore::LineStore::SetLongTextsInFiles(false); }
  ScopedLongTextsInFiles(const ScopedLongTextsInFiles&) = delete;
  ScopedLongTextsInFiles& operator=(const ScopedLongTextsInFiles&) = delete;
};

// The file pages the process holds in memory now, in bytes (RssFile of
// /proc/self/status; 0 where it cannot be read).
std::size_t FilePagesInMemory();

}  // namespace efadtest
