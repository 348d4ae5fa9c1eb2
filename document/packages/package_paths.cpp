/*
 * Connects the GBK paths and 1601-based times of the package code with the file system. Paths are
 * converted to UTF-8 on their way to a system call, and names read from a folder are converted
 * back to GBK. Times pass through one pair of conversions, in units of 100 ns. The folder listing
 * supplies the entries from which the package list is built, while the remaining helpers tidy
 * folder paths, create folders and check the room on a floppy disk.
 */
#include "document/packages/package_paths.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "document/files/coded_file_stream.h"
#include "document/packages/package_io.h"
#include "document/packages/package_list.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "textcore/gbk_units.h"

namespace document {

namespace fs = std::filesystem;
using platform::G;
using namespace package_io;

fs::path DiskPath(std::string_view gbkPath) { return fs::path(platform::GbkToUtf8(gbkPath)); }

// The sum is formed in signed arithmetic so that times before 1970 work; those before 1601 become
// 0. Unix time 0 gives 116444736000000000.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  std::int64_t s = seconds + kFileTimeEpochSeconds;
  if (s < 0) return 0;
  return static_cast<std::uint64_t>(s) * 10000000ULL + static_cast<std::uint64_t>(nanoseconds / 100);
}

std::int64_t UnixSecondsFromFileTime(std::uint64_t fileTime) {
  return static_cast<std::int64_t>(fileTime / 10000000ULL) - kFileTimeEpochSeconds;
}

// Returns 0 when the file cannot be examined. A link reports the time of its target.
std::uint64_t GetFileModifiedTime(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool SetFileModifiedTime(const fs::path& path, std::uint64_t fileTime) {
  struct timeval times[2];
  std::int64_t seconds = UnixSecondsFromFileTime(fileTime);
  // The remainder counts 100 ns units within the second; 1234567 becomes 123456 microseconds, and
  // the last digit is lost.
  long micro = static_cast<long>((fileTime % 10000000ULL) / 10);
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_usec = micro;
  // utimes takes the access time first and the modification time second; both get the same value.
  times[1] = times[0];
  return utimes(path.c_str(), times) == 0;
}

// Shows local time, although the stored value is UTC, and leaves out the seconds.
std::string FormatFileTime(std::uint64_t fileTime) {
  time_t t = static_cast<time_t>(UnixSecondsFromFileTime(fileTime));
  struct tm local {};
  localtime_r(&t, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return buffer;
}

std::vector<FoundFile> FindMatchingFiles(std::string_view folder, std::string_view pattern) {
  std::vector<FoundFile> found;
  std::error_code ec;
  fs::directory_iterator it(DiskPath(folder), ec), end;
  std::vector<fs::directory_entry> items;
  // A folder that cannot be opened gives an empty result; an error midway ends the listing but
  // keeps the items already read.
  for (; !ec && it != end; it.increment(ec)) items.push_back(*it);
  // Directory order is unspecified; sorting by name makes the order of the package entries
  // repeatable.
  std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename() < b.path().filename();
  });
  for (const auto& item : items) {
    std::string name = platform::Utf8ToGbk(item.path().filename().string());
    if (name == "." || name == "..") continue;
    // "*.*" stands for every name here, including names without a dot, which a literal match would
    // miss.
    if (!platform::WildcardMatchNoCase(pattern == "*.*" ? "*" : pattern, name)) continue;
    struct stat lst {};
    // lstat looks at the link itself, so links can be told apart below; an item that has vanished
    // since the listing is skipped.
    if (lstat(item.path().c_str(), &lst) != 0) continue;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
      // A link to a folder is not followed (it could lead back up the tree);
      // a link to a file packs the file it names.
      if (stat(item.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    FoundFile f;
    f.name = name;
    // For a link to a file, st now describes the target: size, time and permissions are the
    // target's, while the name stays the link's.
    f.folder = S_ISDIR(st.st_mode);
    if (!f.folder && !S_ISREG(st.st_mode)) continue;  // devices, pipes, sockets
    f.size = f.folder ? 0 : static_cast<std::int64_t>(st.st_size);
    f.attributes = f.folder ? kPkgFolder : kPkgArchive;
    // Only the owner's write bit counts, whoever runs the program.
    if (!(st.st_mode & S_IWUSR)) f.attributes |= kPkgReadOnly;
    if (!name.empty() && name[0] == '.') f.attributes |= kPkgHidden;
    f.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    found.push_back(std::move(f));
  }
  return found;
}

// Mode 2 makes the path end in a separator; other modes remove one trailing separator but leave a
// lone "/". An empty path or a bare drive such as "C:" gets '/' unless mode is 0. Returns the new
// length.
std::size_t NormalizeFolderPath(std::string& path, int mode) {
  if (path.empty() || (path.size() == 2 && path[1] == ':' && !textcore::IsTextLeadByte(path[0]))) {
    if (mode != 0) path += '/';
    return path.size();
  }
  // Is the last byte the second byte of a double-byte character?
  std::size_t i = 0;
  // The second byte of a GBK character can be 0x5C, the code of '\\'. The last byte alone cannot
  // show which it is, so the path is walked from its start. Without this, mode 1 could cut a
  // character in half.
  bool lastIsTrail = false;
  while (i < path.size()) {
    const std::size_t step = textcore::GbkUnitLength(path, i);
    lastIsTrail = step == 2 && i + 2 == path.size();
    i += step;
  }
  char last = path.back();
  bool endsWithSeparator = !lastIsTrail && (last == '/' || last == '\\');
  if (lastIsTrail) {
    if (mode == 2) path += '/';
  } else if (mode == 2) {
    if (!endsWithSeparator) path += '/';
  } else if (endsWithSeparator && path.size() > 1) {
    path.pop_back();
  }
  return path.size();
}

std::optional<std::size_t> FindPathRootEnd(std::string_view path) {
  // Only a path from the root of the file system is a full path here: a
  // drive or network path typed or preset in a package names nothing on
  // this system, and taken as relative it would lead into a folder of that
  // name below the working folder.
  if (!path.empty() && path[0] == '/') return 1;
  return std::nullopt;
}

// A path that does not start with '/' is ignored. A failure to create the folders is not reported,
// so callers learn of it when they use the folder.
void CreateFolderPath(std::string_view path) {
  auto root = FindPathRootEnd(path);
  if (!root) return;
  std::error_code ec;
  fs::create_directories(DiskPath(path), ec);
}

void CheckFloppySpace(std::string_view path) {
  if (!OnFloppyDrive(path)) return;
  for (;;) {
    // Measured again after each "yes", so a newly inserted disk is judged by its own free space.
    // Any other answer returns as well, and the caller goes on with the disk as it is.
    std::int32_t free = GetFreeDiskBytes(DiskPath(path.substr(0, 2)));
    if (free >= 1457664) return;
    std::string text = G("注意!磁盘空间=") + std::to_string(free) +
                       G("字节 不足1457664字节\n\n    可能已有内容或有坏道!\n\n    您需要更换磁盘? 或者已做处理了吗?");
    if (platform::AfxMessageBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) return;
  }
}

}  // namespace document
