/*
 * Exact-length reads, GBK text trimming and crash-tolerant output for package volumes. VolumeFile
 * writes under a temporary name beside the final path: Open creates it, KeepPermissionsOf may then
 * copy an existing file's mode, and Commit renames it into place. Destroyed without a successful
 * Commit, it removes the temporary file. ReadAt, OpenFile and Commit turn a CFileException into
 * false, while ReadFull lets it pass to the caller.
 */
#include "document/packages/package_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "document/files/coded_header.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/gbk_units.h"

namespace document::package_io {

namespace fs = std::filesystem;
using platform::CFile;
using platform::G;

// Read may return fewer bytes than asked, so it is repeated until it returns 0. A result below
// count means the data ended early.
std::size_t ReadFull(CFile& file, void* to, std::size_t count) {
  auto* p = static_cast<std::uint8_t*>(to);
  std::size_t done = 0;
  while (done < count) {
    std::size_t n = file.Read(p + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool ReadAt(CFile& file, std::int64_t position, void* to, std::size_t count) {
  if (position < 0) return false;
  try {
    if (file.Seek(position, CFile::begin) != static_cast<std::uint64_t>(position)) return false;
    return ReadFull(file, to, count) == count;
  } catch (const platform::CFileException&) {
    return false;
  }
}

// Longest prefix within limit that ends between characters: three two-byte characters cut at 5
// give 4.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t i = 0;
  while (i < limit) {
    std::size_t step = textcore::GbkUnitLength(text, i);
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Values replace "%d" in order, so "%d/%d" with 3 and 12 gives "3/12"; a "%d" without a value left
// stays as text. Scanning bytes works because GBK second bytes start at 0x40, above '%'.
std::string Format(std::string_view utf8Template, std::initializer_list<std::int64_t> values) {
  std::string pattern = G(utf8Template);
  std::string out;
  auto it = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (pattern[i + 1] == 'd' && it != values.end()) {
        out += std::to_string(*it++);
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// A 60-byte path keeps the bytes from 10 on, or from 11 when byte 10 is the second half of a
// character.
std::string ShortPath(std::string_view path) {
  if (path.size() <= 49) return std::string(path);
  std::size_t start = path.size() - 50;
  // Do not begin with the second byte of a character.
  std::size_t i = 0;
  while (i < start) i += textcore::GbkUnitLength(path, i);
  return "..." + std::string(path.substr(i));
}

// mkstemp creates the file as well as choosing its name, so the caller has to delete it.
std::optional<fs::path> MakeTempFile() {
  std::string pattern = (platform::TempFolder() / "EFADXXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  close(fd);
  return fs::path(name.data());
}

bool OpenFile(CFile& file, const fs::path& path, unsigned flags) {
  try {
    return file.Open(path, flags);
  } catch (const platform::CFileException&) {
    return false;
  }
}

fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p : c;
}

// Built once from a header made without a password; the static array keeps the returned span
// valid.
std::span<const std::uint8_t> PackageMark() {
  static const std::array<std::uint8_t, 16> mark = [] {
    std::array<std::uint8_t, 84> header{};
    std::array<std::uint8_t, 16> key{};
    MakeCodedHeader(header, kCodedKindPackage, kNoPassword, {}, key);
    std::array<std::uint8_t, 16> m{};
    std::copy_n(header.begin(), 16, m.begin());
    return m;
  }();
  return mark;
}

bool OnFloppyDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && (path[0] == 'a' || path[0] == 'A' || path[0] == 'b' || path[0] == 'B');
}

VolumeFile::~VolumeFile() {
  if (!committed_) {
    file_.Abort();
    if (!temp_.empty()) {
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
}

bool VolumeFile::Open() {
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    fs::path candidate = path_;
    candidate += ".efad" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // O_EXCL makes creation fail if the name exists, so another file is never taken over; the next
    // counter value is tried instead.
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    // Set before opening, so the destructor also removes the file when OpenFile fails.
    temp_ = candidate;
    return OpenFile(file_, temp_, CFile::modeCreate | CFile::modeReadWrite);
  }
  return false;
}

// Works only between Open and Commit, while the temporary file exists; failures are ignored.
void VolumeFile::KeepPermissionsOf(const fs::path& existing) {
  std::error_code ec;
  auto perms = fs::status(existing, ec).permissions();
  if (!ec && !temp_.empty()) fs::permissions(temp_, perms, ec);
}

bool VolumeFile::Commit() {
  try {
    // Closing comes before the rename, so a failed close leaves any file at the final path
    // untouched.
    file_.Close();
  } catch (const platform::CFileException&) {
    return false;
  }
  std::error_code ec;
  fs::rename(temp_, path_, ec);
  if (ec) return false;
  committed_ = true;
  return true;
}

// Deletes whatever is at the new name first; errors are not reported.
void RenameAside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove(to, ec);
  fs::rename(from, to, ec);
}

}  // namespace document::package_io
