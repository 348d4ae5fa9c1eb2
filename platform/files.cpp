#include "platform/files.h"

#include "platform/cp936.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <cerrno>
#include <fstream>
#include <random>

namespace platform {
namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

fs::path TempNameFor(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string suffix =
      ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() & 0xFFFF);
  fs::path tmp = path;
  tmp += suffix;
  return tmp;
}

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size > 0) {
    data.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(data.data(), size);
    if (!in) return std::nullopt;
  } else {
    // Not seekable or empty: read as a stream.
    in.clear();
    in.seekg(0);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  return data;
}

namespace {

std::mutex& TempFolderLock() {
  static std::mutex lock;
  return lock;
}

fs::path& SetTempFolderValue() {
  static fs::path folder;
  return folder;
}

fs::path WithoutTrailingSeparator(fs::path p) {
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

}  // namespace

std::error_code MakePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return {errno, std::generic_category()};
  // A link, a file, or a folder someone else made first is never used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::make_error_code(std::errc::permission_denied);
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {errno, std::generic_category()};
  return {};
}

fs::path PrivateTempFolder(std::error_code& error) {
  error.clear();
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    const fs::path folder = fs::path(runtime) / "efad2000";
    if (!(error = MakePrivateFolder(folder))) return folder;
  }
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  const fs::path folder = base / ("efad2000-" + std::to_string(::geteuid()));
  if ((error = MakePrivateFolder(folder))) return {};
  return folder;
}

fs::path TempFolder() {
  std::lock_guard<std::mutex> hold(TempFolderLock());
  fs::path& folder = SetTempFolderValue();
  if (folder.empty()) {
    std::error_code ec;
    folder = PrivateTempFolder(ec);
    if (folder.empty()) folder = fs::temp_directory_path(ec);
  }
  return folder;
}

void SetTempFolder(fs::path folder) {
  std::lock_guard<std::mutex> hold(TempFolderLock());
  SetTempFolderValue() = std::move(folder);
}

bool IsInTempFolder(const fs::path& path) {
  const fs::path parent = WithoutTrailingSeparator(path).parent_path();
  if (parent.empty()) return false;
  {
    std::lock_guard<std::mutex> hold(TempFolderLock());
    const fs::path& set = SetTempFolderValue();
    if (!set.empty()) return parent == WithoutTrailingSeparator(set);
  }
  // Nothing set or made yet: the names the private folder would have (the
  // folder is not made for the question).
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (parent == WithoutTrailingSeparator(fs::path(runtime) / "efad2000")) return true;
  }
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  return parent == WithoutTrailingSeparator(base / ("efad2000-" + std::to_string(::geteuid())));
}

// Written through a link, the file the link names is replaced (beside it)
// and the link stays.
SafeFile::SafeFile(fs::path path) : path_(std::move(path)) {
  std::error_code linkError;
  if (fs::path target = SaveTargetOf(path_, linkError); !linkError) path_ = std::move(target);
  temp_ = TempNameFor(path_);
  // A new file gets what the file-creation mask leaves of read and write
  // for everybody; a file replaced keeps its mode (Commit).
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, IsInTempFolder(path_) ? 0600 : 0666);
  if (fd_ < 0) error_ = LastError();
}

SafeFile::~SafeFile() { Abandon(); }

std::error_code WriteAllToDescriptor(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

bool SafeFile::Write(std::string_view bytes) {
  if (fd_ < 0 || error_) {
    if (!error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  error_ = WriteAllToDescriptor(fd_, bytes);
  return !error_;
}

std::error_code SafeFile::Commit() {
  if (fd_ < 0 && !error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
  if (!error_ && ::fsync(fd_) != 0) error_ = LastError();
  if (struct stat old{}; !error_ && ::stat(path_.c_str(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && !error_) error_ = LastError();
    fd_ = -1;
  }
  if (!error_) {
    std::error_code ec;
    fs::rename(temp_, path_, ec);
    if (ec) error_ = ec;
    else return {};
  }
  std::error_code ignore;
  fs::remove(temp_, ignore);
  return error_;
}

void SafeFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    std::error_code ignore;
    fs::remove(temp_, ignore);
  }
}

fs::path SaveTargetOf(const fs::path& path, std::error_code& error) {
  error.clear();
  fs::path current = path;
  // As many links as the system itself follows before it gives up.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) {
      error = ec;
      return path;
    }
    current = next.is_absolute() ? next : (current.parent_path() / next).lexically_normal();
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return path;
}

namespace {

// The process's file-creation mask, read without changing it where the
// system shows it.
mode_t ProcessUmask() {
  if (std::ifstream status("/proc/self/status"); status) {
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::string SavingPrefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".saving-";
  return prefix;
}

// Whether the open file is still the one the name shows (a cleaner may have
// removed it in between).
bool IsSameFile(int fd, const fs::path& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

fs::perms NewFilePermissions() { return static_cast<fs::perms>(0666 & ~ProcessUmask()); }

SavingTemporary::SavingTemporary(const fs::path& target) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = (target.parent_path() / (SavingPrefix(target) + "XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = LastError();
      return;
    }
    // Between its making and its lock another start may have taken the new
    // file for a stale one and removed it: then a fresh name is tried.
    if (::flock(fd, LOCK_EX) == 0 && IsSameFile(fd, name)) {
      fd_ = fd;
      path_ = name;
      return;
    }
    ::close(fd);
  }
  error_ = std::make_error_code(std::errc::resource_unavailable_try_again);
}

SavingTemporary::~SavingTemporary() {
  if (fd_ < 0) return;
  if (!kept_) {
    std::error_code ignore;
    fs::remove(path_, ignore);
  }
  ::close(fd_);
}

int RemoveStaleSavingFiles(const fs::path& target) {
  const std::string prefix = SavingPrefix(target);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const fs::path path = target.parent_path() / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A save that is running holds its file locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsSameFile(fd, path) && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

std::error_code WriteFileSafely(const fs::path& path, std::string_view bytes) {
  SafeFile file(path);
  if (!file.IsOpen()) return file.Error();
  file.Write(bytes);
  return file.Commit();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool WildcardMatchNoCase(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<fs::path> FindFileNoCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  fs::path exact = folder / fs::path(std::string(name));
  if (fs::exists(exact, ec)) return exact;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (EqualsNoCase(it->path().filename().native(), name)) {
      found = folder / it->path().filename();
      break;
    }
  }
  return found;
}

fs::path ResolvePathNoCase(const fs::path& path, const fs::path& base) {
  std::error_code ec;
  if (fs::exists(path.is_absolute() ? path : base / path, ec)) return path;
  fs::path current = path.is_absolute() ? path.root_path() : fs::path();
  fs::path folder = path.is_absolute() ? path.root_path() : base;
  bool lost = false;
  for (const auto& part : path.relative_path()) {
    if (!lost) {
      if (auto hit = FindFileNoCase(folder, part.native())) {
        current /= hit->filename();
        folder /= hit->filename();
        continue;
      }
      lost = true;
    }
    current /= part;
  }
  return current;
}

namespace {
std::map<char, std::string>& DriveRoots() {
  static std::map<char, std::string> roots;
  return roots;
}
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

void SetWindowsDriveRoot(char letter, std::string_view folder) { DriveRoots()[UpperAscii(letter)] = folder; }

std::string HostPathFromWindowsName(std::string_view name, std::string_view baseFolder) {
  if (name.empty()) return {};
  // "\" only where it is a character of its own, not the trail byte of a
  // double-byte character.
  std::string path;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80 && i + 1 < name.size()) {
      path += name.substr(i, 2);
      ++i;
    } else {
      path += b == '\\' ? '/' : static_cast<char>(b);
    }
  }
  std::string root;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const auto it = DriveRoots().find(UpperAscii(path[0]));
    root = it != DriveRoots().end() ? it->second : "/";
    path.erase(0, 2);
    if (path.empty() || path[0] != '/') {
      // "C:name": relative to the base folder, as the drive's current folder.
      root.clear();
    } else {
      path.erase(0, 1);
    }
    if (!root.empty() && root.back() != '/') root += '/';
  }
  std::string full;
  if (!root.empty()) {
    full = root + path;
  } else if (!path.empty() && path[0] == '/') {
    full = path;
  } else {
    full = std::string(baseFolder);
    if (!full.empty() && full.back() != '/' && full.back() != '\\') full += '/';
    full += path;
  }
  const std::filesystem::path resolved = ResolvePathNoCase(std::filesystem::path(GbkToUtf8(full)).lexically_normal());
  return Utf8ToGbk(resolved.string());
}

std::filesystem::path HostPath(std::string_view gbk) { return std::filesystem::path(GbkToUtf8(gbk)); }

}  // namespace platform
