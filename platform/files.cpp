#include "platform/files.h"

#include "platform/cp936.h"
#include "platform/work_folder.h"
#include "platform/save_copies.h"
#include "platform/termination.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <cerrno>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::error_code LastError() { return {errno, std::generic_category()}; }

// Makes a finished rename last: the folder's entry goes to the disk too.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The refusal of a link that another user planted in a shared folder.
class ForeignLinkCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "foreign link"; }
  std::string message(int) const override { return "a link of another user in a shared folder is not followed"; }
};

const ForeignLinkCategory& ForeignLinks() {
  static const ForeignLinkCategory category;
  return category;
}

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

fs::path TempFolderIfSet() {
  std::lock_guard<std::mutex> hold(TempFolderLock());
  return SetTempFolderValue();
}

namespace {

// What the disk keeps free beside twice a work file's size.
constexpr unsigned long long kScratchSpareBytes = 256ull << 20;

}  // namespace

int OpenScratchFile(std::size_t bytes) {
  const fs::path folder = TempFolderIfSet();
  if (folder.empty() || bytes == 0 || bytes > static_cast<std::size_t>(std::numeric_limits<off_t>::max())) return -1;
  // The disk keeps room for saving as much again and more: a work file
  // must not be what stops the user's own file from being written.
  struct statvfs disk{};
  if (::statvfs(folder.c_str(), &disk) != 0) return -1;
  const unsigned long long freeBytes = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  if (freeBytes / 2 < bytes || freeBytes - 2 * static_cast<unsigned long long>(bytes) < kScratchSpareBytes) return -1;
  // Asking beyond the process's file size limit would also raise its signal.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur) return -1;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = (folder / "scratch-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::unlink(name.c_str());
  }
  // The blocks themselves, not only the size: a page of a mapping written
  // where the disk has no room left would stop the program.
  int result;
  do {
    result = ::fallocate(fd, 0, 0, static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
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
  for (const fs::path& name : WorkFolderNames())
    if (parent == WithoutTrailingSeparator(name)) return true;
  return false;
}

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

bool IsForeignLinkRefusal(const std::error_code& error) { return error.category() == ForeignLinks(); }

namespace {

// Whether a link in `folder` may be followed: anywhere but in a sticky
// folder that everybody may write in, where only the user's own links and
// those of the folder's owner are.
bool MayFollowLinkIn(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

fs::path SaveTargetOf(const fs::path& path, std::error_code& error) {
  error.clear();
  if (path.empty()) return path;
  // The components still to walk, the next one last.
  std::vector<fs::path> rest;
  auto push = [&rest](const fs::path& p) {
    std::vector<fs::path> parts;
    for (const fs::path& part : p.relative_path()) parts.push_back(part);
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
  };
  std::error_code ec;
  fs::path real = path.is_absolute() ? path.root_path() : fs::current_path(ec);
  if (ec) {
    error = ec;
    return path;
  }
  push(path);
  bool followed = false;
  // As many links as the system itself follows before it gives up.
  int hops = 0;
  while (!rest.empty()) {
    const fs::path part = std::move(rest.back());
    rest.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // `real` holds no link, so its parent is where ".." leads.
      real = real.parent_path();
      continue;
    }
    const fs::path next = real / part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      real = next;
      continue;
    }
    if (++hops > 40) {
      error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return path;
    }
    struct stat folder {};
    if (::stat(real.c_str(), &folder) != 0) {
      error = LastError();
      return path;
    }
    if (!MayFollowLinkIn(folder, st)) {
      error = std::error_code(EACCES, ForeignLinks());
      return path;
    }
    const fs::path target = fs::read_symlink(next, ec);
    if (ec) {
      error = ec;
      return path;
    }
    if (target.is_absolute()) real = target.root_path();
    push(target);
    followed = true;
  }
  return followed ? real : path;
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

std::string SavingPrefix(const fs::path& target, std::string_view kind = "saving") {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += '.';
  prefix += kind;
  prefix += '-';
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

namespace {

// A name no other user can guess: six letters or digits from the system's
// random source.
std::string RandomNameTail() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source: a generator of the library, seeded by it.
      std::random_device device;
      for (; got < sizeof bytes; ++got) bytes[got] = static_cast<unsigned char>(device());
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string tail;
  for (unsigned char b : bytes) tail += kLetters[b % (sizeof kLetters - 1)];
  return tail;
}

fs::path SavingNameFor(const fs::path& target, std::string_view kind = "saving") {
  return target.parent_path() / (SavingPrefix(target, kind) + RandomNameTail());
}

}  // namespace

SavingTemporary::SavingTemporary(const fs::path& target, std::string_view kind) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path name = SavingNameFor(target, kind);
    // Made here and now, or not at all: a name that is there (a file, or a
    // link someone left to have the save write elsewhere) is never opened.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error_ = LastError();
      return;
    }
    // Between its making and its lock another start may have taken the new
    // file for a stale one and removed it: then a fresh name is tried.
    if (::flock(fd, LOCK_EX) == 0 && IsSameFile(fd, name)) {
      fd_ = fd;
      path_ = name;
      // A program told to end takes it away.
      registration_ = RemoveOnTermination(path_);
      SaveStopPoint("temporary", target.filename().native());
      return;
    }
    ::close(fd);
  }
  error_ = std::make_error_code(std::errc::resource_unavailable_try_again);
}

SavingTemporary::~SavingTemporary() {
  if (fd_ < 0) return;
  KeepOnTermination(registration_);
  if (!kept_) {
    std::error_code ignore;
    fs::remove(path_, ignore);
  }
  ::close(fd_);
}

void SavingTemporary::Keep() {
  kept_ = true;
  KeepOnTermination(registration_);
  registration_ = -1;
}

std::error_code SavingTemporary::Rename(const fs::path& name) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  // Never over a file that is there.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    if (::link(path_.c_str(), name.c_str()) != 0) return LastError();
    ::unlink(path_.c_str());
  }
  // The new name is no temporary: a program told to end leaves it.
  KeepOnTermination(registration_);
  registration_ = -1;
  path_ = name;
  return {};
}

int RemoveStaleSavingFiles(const fs::path& target, std::string_view kind) {
  const std::string prefix = SavingPrefix(target, kind);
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

RunFolder::RunFolder(const fs::path& parent, std::string_view prefix) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path name = parent / (std::string(prefix) + RandomNameTail());
    if (::mkdir(name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      error_ = LastError();
      return;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error_ = LastError();
      ::rmdir(name.c_str());
      return;
    }
    // A folder whose file system keeps no such locks is used unlocked (and
    // never taken for a stale one). Between its making and its lock a
    // tidy-up may have taken it for a stale one: then a fresh name.
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    if (!locked || IsSameFile(fd, name)) {
      fd_ = fd;
      path_ = name;
      return;
    }
    ::close(fd);
  }
  error_ = std::make_error_code(std::errc::resource_unavailable_try_again);
}

RunFolder::~RunFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  if (!kept_) fs::remove_all(path_, ec);
  ::close(fd_);
}

int RemoveStaleWorkFolders(const fs::path& parent, std::string_view prefix) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const fs::path path = parent / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A living run holds its folder locked; this lock keeps a new run from
    // taking the name while the folder goes.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsSameFile(fd, path)) {
      std::error_code gone;
      if (fs::remove_all(path, gone) > 0 && !gone) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

std::error_code ReplaceWithSecondName(const fs::path& existing, const fs::path& name) {
  const int source = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return LastError();
  // Held locked while the second name is made and moved into place, so
  // that a tidy-up meanwhile takes it for a running save's.
  ::flock(source, LOCK_EX);
  std::error_code error;
  bool done = false;
  // A file about to be written in place would take its second name along:
  // it gets a copy.
  const bool copyOnly = IsReplacedInPlace(existing);
  for (int attempt = 0; attempt < 16 && !copyOnly && !done && !error; ++attempt) {
    const fs::path temp = SavingNameFor(name);
    if (::link(existing.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      break;  // no second names here: a copy
    }
    if (::rename(temp.c_str(), name.c_str()) != 0) {
      error = LastError();
      ::unlink(temp.c_str());
    }
    done = true;
  }
  if (!done && !error) {
    SavingTemporary copy(name);
    struct stat st {};
    if (!copy.IsOpen()) {
      error = copy.Error();
    } else if (::fstat(source, &st) != 0) {
      error = LastError();
    } else {
      char buffer[1 << 16];
      for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) error = LastError();
          break;
        }
        if ((error = WriteAllToDescriptor(copy.Descriptor(), std::string_view(buffer, static_cast<std::size_t>(n)))))
          break;
      }
      if (!error && (::fchmod(copy.Descriptor(), st.st_mode & 07777) != 0 || ::fsync(copy.Descriptor()) != 0))
        error = LastError();
      if (!error && ::rename(copy.Path().c_str(), name.c_str()) != 0) error = LastError();
      if (!error) copy.Keep();
    }
  }
  ::close(source);
  return error;
}

bool IsReplacedInPlace(const fs::path& target) {
  if (::geteuid() == 0) return false;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  if (st.st_uid != ::geteuid()) return true;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

SafeFile::SafeFile(fs::path path) : path_(std::move(path)) {
  std::error_code linkError;
  fs::path target = SaveTargetOf(path_, linkError);
  if (linkError) {
    error_ = linkError;
    return;
  }
  path_ = std::move(target);
  // Written in place, the new contents become the save's copy: beside the
  // file where the user may make files there, else in the program's work
  // folder.
  inPlace_ = IsReplacedInPlace(path_);
  if (inPlace_) {
    const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    copyBeside_ = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    saving_ = copyBeside_ ? std::make_unique<SavingTemporary>(path_)
                          : std::make_unique<SavingTemporary>(TempFolder() / path_.filename(), "pending");
  } else {
    saving_ = std::make_unique<SavingTemporary>(path_);
  }
  if (!saving_->IsOpen()) {
    error_ = saving_->Error();
    saving_.reset();
    return;
  }
  temp_ = saving_->Path();
  fd_ = saving_->Descriptor();
}

SafeFile::~SafeFile() { Abandon(); }

bool SafeFile::Write(std::string_view bytes) {
  if (fd_ < 0 || error_) {
    if (!error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  error_ = WriteAllToDescriptor(fd_, bytes);
  return !error_;
}

std::error_code SafeFile::Commit(const std::function<void()>& beforeReplace) {
  // A file written in place is written to its end, and its copy taken
  // away, before a signal to end the program ends it.
  std::optional<TerminationHold> hold;
  if (inPlace_) hold.emplace();
  if (fd_ < 0 && !error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
  // A copy of a save in place is synced once its record is written.
  if (!error_ && !inPlace_ && ::fsync(fd_) != 0) error_ = LastError();
  if (!error_ && inPlace_) error_ = WriteInPlace(beforeReplace);
  if (!error_ && !inPlace_) {
    // The file replaced keeps its mode, and its owner and group as far as
    // the system lets the user give them (root any, the owner a group of
    // the owner's); a new one gets what the file-creation mask leaves of
    // read and write for everybody (the user's alone in the temporary
    // folder).
    struct stat old {};
    const bool replacing = ::stat(path_.c_str(), &old) == 0;
    if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
      (void)::fchown(fd_, ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid);
    const mode_t mode = replacing               ? (old.st_mode & 07777)
                        : IsInTempFolder(path_) ? 0600
                                                : static_cast<mode_t>(NewFilePermissions());
    if (::fchmod(fd_, mode) != 0) error_ = LastError();
    if (!error_) {
      if (beforeReplace) beforeReplace();
      if (::rename(temp_.c_str(), path_.c_str()) != 0) error_ = LastError();
    }
  }
  if (error_) {
    Abandon();
    return error_;
  }
  if (!inPlace_) saving_->Keep();
  saving_.reset();  // the copy of a save in place goes
  fd_ = -1;
  if (!inPlace_) SyncFolder(path_.parent_path());
  // The copies of earlier saves of the file that did not end tell nothing
  // any more.
  DismissSaveCopiesOf(path_);
  return {};
}

std::error_code SafeFile::WriteInPlace(const std::function<void()>& beforeReplace) {
  if (beforeReplace) beforeReplace();
  const int target = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (target < 0) return LastError();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeTarget{target};
  struct stat st {
  }, made{};
  if (::fstat(target, &st) != 0 || ::fstat(fd_, &made) != 0) return LastError();
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  // One save in place of the file at a time (another program's waits), and
  // none while a reader looks at how the file stands.
  while (::flock(target, LOCK_EX) != 0)
    if (errno != EINTR) return LastError();
  const auto size = static_cast<std::uint64_t>(made.st_size);
  // The copy: the new contents, then the record of what the file holds
  // now, on the disk before the copy takes its name.
  std::error_code ec = save_copy::AppendRecord(fd_, size, target, path_);
  if (!ec && ::fsync(fd_) != 0) ec = LastError();
  if (ec) return ec;
  SaveStopPoint("copied");
  if (copyBeside_) {
    // Readable by those who may read the file and by no one else: its
    // group, else none.
    mode_t mode = st.st_mode & 0666;
    if (made.st_gid != st.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) mode &= ~mode_t{070};
    if (::fchmod(fd_, mode) != 0) return LastError();
  }
  // The copy's name keeps the temporary's six letters.
  const std::string temporary = saving_->Path().filename().native();
  const fs::path copyName =
      saving_->Path().parent_path() / (SavingPrefix(path_, kSaveCopyKind) + temporary.substr(temporary.size() - 6));
  if ((ec = saving_->Rename(copyName))) return ec;
  SyncFolder(copyName.parent_path());
  SaveStopPoint("published");
  // Room for the new contents first: a disk that has none stops the save
  // before the file is touched.
  if ((ec = save_copy::ReserveRoom(target, size))) return ec;
  ec = save_copy::WriteContents(fd_, size, target);
  SaveStopPoint("written");
  if (!ec && ::fsync(target) != 0) ec = LastError();
  if (ec) {
    // The file is as far as the writing got: the copy stays for whoever
    // opens it.
    saving_->Keep();
    keptCopy_ = saving_->Path();
    return ec;
  }
  SaveStopPoint("synced");
  return {};
}

void SafeFile::Abandon() {
  saving_.reset();  // the temporary goes
  fd_ = -1;
}

std::string FileErrorCause(const std::error_code& error) {
  std::string cause;
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    switch (error.value()) {
      case ENOSPC: cause = G("磁盘已满"); break;
      case EDQUOT: cause = G("磁盘配额已用完"); break;
      case EACCES:
      case EPERM: cause = G("没有权限"); break;
      case EROFS: cause = G("文件系统是只读的"); break;
      case ENOENT:
      case ENOTDIR: cause = G("文件夹不存在"); break;
      case EIO: cause = G("磁盘读写出错"); break;
      case EFBIG: cause = G("文件太大"); break;
      case ENAMETOOLONG: cause = G("文件名太长"); break;
      default: break;
    }
  }
  const std::string system = Utf8ToGbk(error.message());
  if (cause.empty()) return system;
  return cause + " (" + system + ")";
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
