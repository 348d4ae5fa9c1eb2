// Helpers the package writer and reader share: whole reads, reads at a
// position, the progress texts, temporary files and files written under a
// temporary name. Not for use outside the package code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/cfile.h"

namespace document::package_io {

inline constexpr std::int64_t kFileTimeEpochSeconds = 11644473600;  // 1601 to 1970
inline constexpr std::size_t kPiece = 4096;
inline constexpr std::size_t kCopyPiece = 8192;

// Reads until count bytes or the end; returns the bytes read.
std::size_t ReadFull(platform::CFile& file, void* to, std::size_t count);
// Seeks and reads exactly count bytes at position; false when either fails.
bool ReadAt(platform::CFile& file, std::int64_t position, void* to, std::size_t count);
// Opens, turning the file exception into false.
bool OpenFile(platform::CFile& file, const std::filesystem::path& path, unsigned flags);

inline bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The longest prefix of at most limit bytes that does not split a character.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit);
// The file-name part of a path (after the last separator).
std::string_view FileNamePart(std::string_view path);
// The GBK form of a UTF-8 template with each "%d" replaced by the next value.
std::string Format(std::string_view utf8Template, std::initializer_list<std::int64_t> values);
// A display form of a path for the progress list: at most 50 bytes.
std::string ShortPath(std::string_view path);
bool OnFloppyDrive(std::string_view path);

// A temporary file "EFAD......" in the temporary folder.
std::optional<std::filesystem::path> MakeTempFile();
std::filesystem::path Canonical(const std::filesystem::path& p);
// The first 16 bytes of the package head's mark.
std::span<const std::uint8_t> PackageMark();

// A file written under a temporary name beside its real one and renamed
// into place once complete, so an old file of that name is never lost to a
// failed run.
class VolumeFile {
 public:
  explicit VolumeFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~VolumeFile();
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;
  // Makes the temporary file under a name no file has (never taking over
  // one that exists, which may be the user's).
  bool Open();
  platform::CFile& file() { return file_; }
  // Gives the new file the permissions of the one it replaces.
  void KeepPermissionsOf(const std::filesystem::path& existing);
  bool Commit();

 private:
  std::filesystem::path path_;
  std::filesystem::path temp_;
  platform::CFile file_;
  bool committed_ = false;
};

// Deletes any file of the new name and moves the existing one to it.
void RenameAside(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace document::package_io
