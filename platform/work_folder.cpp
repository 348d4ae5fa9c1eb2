#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::error_code ErrnoCode() { return {errno, std::generic_category()}; }

std::optional<fs::path> AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::string UserIdText() { return std::to_string(::geteuid()); }

// Makes the folders that lead to `folder` and are missing, with access for
// the user alone (a cache folder the user never had).
void MakeMissingParents(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder.parent_path(); !p.empty() && p != p.root_path() && !fs::exists(p, ec); p = p.parent_path())
    missing.push_back(p);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(it->c_str(), 0700);
}

// Whether the open file is the one the name shows now.
bool NamesTheOpenFile(int fd, const fs::path& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The user's name, as the user database has it; empty when it has none.
std::string UserName() {
  std::vector<char> buffer(4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr ? std::string(found->pw_name) : std::string();
  }
}

// Whether the group is the user's alone: the group named after the user
// with no other member listed (the usual private group of each user).
bool GroupIsTheUsersAlone(gid_t gid) {
  const std::string me = UserName();
  if (me.empty()) return false;
  std::vector<char> buffer(16384);
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 22)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || me != found->gr_name) return false;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
      if (me != *member) return false;
    return true;
  }
}

// Whether another user may rename or replace an entry of this folder: its
// owner may (unless that is root or the user), and so may whoever may
// write in it, unless the sticky bit keeps each entry to its own owner.
bool OthersMayReplaceIn(const struct stat& folder) {
  if (!S_ISDIR(folder.st_mode)) return false;
  if (folder.st_uid != 0 && folder.st_uid != ::geteuid()) return true;
  if ((folder.st_mode & S_ISVTX) != 0) return false;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && !GroupIsTheUsersAlone(folder.st_gid);
}

fs::path WithoutTrailingSlash(fs::path p) {
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// The folder itself is refused as another user's: a link, or no folder of
// the user's.
bool IsForeign(const fs::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid());
}

// Whether no other user may move the trial's folder away: false, with the
// refusal in the trial, when one may.
bool NoOtherUserMayMove(WorkFolderTrial& trial) {
  fs::path above = ForeignWritableFolderAbove(trial.folder);
  if (above.empty()) return true;
  trial.foreign = std::move(above);
  trial.error = std::make_error_code(std::errc::permission_denied);
  return false;
}

// Checks a name before it is used: a refusal (another user could reach it)
// or the error of making it fills the trial; false then.
bool NameCanServe(const fs::path& name, WorkFolderTrial& trial) {
  if (!NoOtherUserMayMove(trial)) return false;
  MakeMissingParents(name);
  if (std::error_code ec = MakePrivateFolder(name)) {
    trial.error = ec;
    if (IsForeign(name)) trial.foreign = name;
    return false;
  }
  return true;
}

// A folder of its own made in `parent` (locked as it is made, so that no
// other start takes it for a crashed run's and removes it) that takes the
// write test; none, with the trial filled, otherwise.
std::unique_ptr<RunFolder> TestedRunFolder(const fs::path& parent, const std::string& prefix,
                                           const WorkFolderTest& test, WorkFolderTrial& trial) {
  auto run = std::make_unique<RunFolder>(parent, prefix);
  if (!run->IsMade()) {
    trial.error = run->Error();
    return nullptr;
  }
  if (std::error_code ec = test(run->Path())) {
    trial.error = ec;
    trial.tested = true;
    return nullptr;
  }
  return run;
}

// Whether a name in the temporary folder is a fresh work folder's.
bool IsFreshName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

fs::path UserCacheFolder() {
  if (auto cache = AbsoluteFromEnvironment("XDG_CACHE_HOME")) return *cache / "efad2000";
  fs::path home;
  if (auto fromEnvironment = AbsoluteFromEnvironment("HOME")) {
    home = *fromEnvironment;
  } else if (const passwd* user = ::getpwuid(::geteuid());
             user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
    home = user->pw_dir;
  }
  if (home.empty()) return {};
  return home / ".cache" / "efad2000";
}

fs::path SystemTempFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  return WithoutTrailingSlash(base);
}

std::string FreshWorkFolderPrefix() { return "efad2000-" + UserIdText() + "-"; }

std::vector<fs::path> WorkFolderNames() {
  std::vector<fs::path> names;
  if (fs::path cache = UserCacheFolder(); !cache.empty()) names.push_back(std::move(cache));
  if (auto runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR")) names.push_back(*runtime / "efad2000");
  names.push_back(SystemTempFolder() / ("efad2000-" + UserIdText()));
  return names;
}

fs::path ForeignWritableFolderAbove(const fs::path& folder) {
  std::error_code ec;
  fs::path whole = fs::absolute(folder, ec);
  if (ec) whole = folder;
  whole = WithoutTrailingSlash(whole);
  // Every folder a name is looked up in: those written (a link among them
  // is looked up in its own folder), then those the links lead to.
  std::vector<fs::path> folders;
  auto addWithAncestors = [&folders](fs::path p) {
    while (!p.empty()) {
      folders.push_back(p);
      if (p == p.root_path() || !p.has_parent_path()) break;
      p = p.parent_path();
    }
  };
  addWithAncestors(whole.parent_path());
  const fs::path real = fs::weakly_canonical(whole.parent_path(), ec);
  if (!ec && real != whole.parent_path()) addWithAncestors(real);
  for (const fs::path& p : folders) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && OthersMayReplaceIn(st)) return p;
  }
  return {};
}

fs::path PrivateTempFolder(std::error_code& error) {
  error.clear();
  std::error_code first;
  for (const fs::path& folder : WorkFolderNames()) {
    WorkFolderTrial trial{folder, {}, {}, false};
    if (NameCanServe(folder, trial)) return folder;
    if (!first) first = trial.error;
  }
  // Every name was taken (another user may have made the one in the shared
  // temporary folder first): a folder of a name nobody can make before.
  std::string pattern = (SystemTempFolder() / (FreshWorkFolderPrefix() + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) return fs::path(pattern);  // mode 0700
  error = first ? first : ErrnoCode();
  return {};
}

// --- FolderLock ----------------------------------------------------------------------

FolderLock::FolderLock(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_ = ErrnoCode();
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error_ = errno == EWOULDBLOCK ? std::make_error_code(std::errc::operation_would_block) : ErrnoCode();
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, {})) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, {});
  }
  return *this;
}

void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool IsFolderHeld(const fs::path& folder) {
  const FolderLock lock(folder);
  return !lock.IsHeld() && lock.Error() == std::errc::operation_would_block;
}

// --- WorkFolder ----------------------------------------------------------------------

WorkFolder::WorkFolder() = default;
WorkFolder::~WorkFolder() = default;
WorkFolder::WorkFolder(WorkFolder&&) noexcept = default;
WorkFolder& WorkFolder::operator=(WorkFolder&&) noexcept = default;

WorkFolder WorkFolder::Take(const std::vector<fs::path>& names, bool fresh, const WorkFolderTest& test) {
  WorkFolder work;
  for (const fs::path& name : names) {
    WorkFolderTrial trial{name, {}, {}, false};
    if (!NameCanServe(name, trial)) {
      work.trials_.push_back(std::move(trial));
      continue;
    }
    FolderLock lock(name);
    if (!lock.IsHeld()) {
      if (lock.Error() == std::errc::operation_would_block) {
        // A live program works here: the start goes to it.
        work.state_ = State::kHeldByAnother;
        work.path_ = name;
        return work;
      }
      trial.error = lock.Error();
      work.trials_.push_back(std::move(trial));
      continue;
    }
    // Held from here on: only now is it known that no live program writes
    // here. A full or read-only folder passes the lock and fails the test.
    if (std::error_code ec = test(name)) {
      trial.error = ec;
      trial.tested = true;
      work.trials_.push_back(std::move(trial));
      continue;
    }
    work.state_ = State::kOwned;
    work.path_ = name;
    work.lock_ = std::move(lock);
    return work;
  }
  if (!fresh) return work;
  const fs::path base = SystemTempFolder();
  WorkFolderTrial trial{base / (FreshWorkFolderPrefix() + "XXXXXX"), {}, {}, false};
  if (NoOtherUserMayMove(trial)) {
    if (auto run = TestedRunFolder(base, FreshWorkFolderPrefix(), test, trial)) {
      work.state_ = State::kOwned;
      work.path_ = run->Path();
      work.fresh_ = true;
      work.run_ = std::move(run);
      return work;
    }
  }
  work.trials_.push_back(std::move(trial));
  return work;
}

WorkFolder WorkFolder::TakeForJob(const std::vector<fs::path>& names, bool fresh, const WorkFolderTest& test,
                                  std::string_view prefix) {
  WorkFolder work;
  std::vector<std::pair<fs::path, std::string>> places;
  for (const fs::path& name : names) places.emplace_back(name, std::string(prefix));
  if (fresh) places.emplace_back(SystemTempFolder(), FreshWorkFolderPrefix());
  for (const auto& [parent, runPrefix] : places) {
    const bool inTheTemporaryFolder = runPrefix != prefix;
    WorkFolderTrial trial{inTheTemporaryFolder ? parent / (runPrefix + "XXXXXX") : parent, {}, {}, false};
    const bool canServe = inTheTemporaryFolder ? NoOtherUserMayMove(trial) : NameCanServe(parent, trial);
    if (auto run = canServe ? TestedRunFolder(parent, runPrefix, test, trial) : nullptr) {
      work.state_ = State::kOwned;
      work.path_ = run->Path();
      work.fresh_ = inTheTemporaryFolder;
      work.besideAnother_ = !inTheTemporaryFolder && IsFolderHeld(parent);
      work.run_ = std::move(run);
      return work;
    }
    work.trials_.push_back(std::move(trial));
  }
  return work;
}

void WorkFolder::Keep() {
  if (run_) run_->Keep();
}

std::vector<WorkFolderTrial> WorkFolder::Refusals() const {
  std::vector<WorkFolderTrial> refused;
  for (const WorkFolderTrial& trial : trials_)
    if (!trial.foreign.empty()) refused.push_back(trial);
  return refused;
}

// --- backups -------------------------------------------------------------------------

std::unique_ptr<HeldBackup> HeldBackup::Hold(const fs::path& folder, std::string_view name, bool fresh) {
  const fs::path file = folder / std::string(name);
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !NamesTheOpenFile(fd, file)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<HeldBackup> held(new HeldBackup);
  held->folder_ = folder;
  held->file_ = file;
  held->fresh_ = fresh;
  held->fd_ = fd;
  return held;
}

HeldBackup::~HeldBackup() { Release(); }

void HeldBackup::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void HeldBackup::Remove() {
  if (fd_ < 0) return;
  // No program works in the folder now, nor takes it while the backup goes.
  const FolderLock folder(folder_);
  if (folder.IsHeld()) {
    std::error_code ec;
    if (fresh_) {
      fs::remove_all(folder_, ec);
    } else if (NamesTheOpenFile(fd_, file_)) {
      fs::remove(file_, ec);
    }
  }
  Release();
}

void RemoveUnlessHeld(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesTheOpenFile(fd, file)) ::unlink(file.c_str());
  ::close(fd);
}

namespace {

// The fresh work folders in the temporary folder, by name. The folder is
// shared by every program of the machine and may hold many names: each is
// looked at as the bytes the system gives, and only a fresh one's path made.
std::vector<fs::path> FreshWorkFolders() {
  std::vector<fs::path> folders;
  const fs::path base = SystemTempFolder();
  const std::string prefix = FreshWorkFolderPrefix();
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return folders;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (IsFreshName(name, prefix)) folders.push_back(base / name);
  }
  ::closedir(dir);
  return folders;
}

// Whether the folder is the user's alone: a real folder of the user's that
// no other has access to, in folders no other user may rename it in.
bool IsTheUsersAlone(const fs::path& folder, struct stat& st) {
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 07777) == 0700 && ForeignWritableFolderAbove(folder).empty();
}

}  // namespace

fs::path LiveFreshWorkFolder(const fs::path& own, std::string_view entry) {
  const fs::path ownName = WithoutTrailingSlash(own);
  const std::string entryName(entry);
  for (const fs::path& folder : FreshWorkFolders()) {
    struct stat st {
    }, there{};
    if (folder == ownName || !IsTheUsersAlone(folder, st) || ::lstat((folder / entryName).c_str(), &there) != 0 ||
        there.st_uid != ::geteuid())
      continue;
    if (IsFolderHeld(folder)) return folder;
  }
  return {};
}

std::vector<std::unique_ptr<HeldBackup>> FindLeftBackups(const fs::path& own, std::string_view name) {
  std::vector<std::pair<fs::path, bool>> folders;  // and whether it is a fresh one
  for (fs::path& folder : WorkFolderNames()) folders.emplace_back(std::move(folder), false);
  for (fs::path& folder : FreshWorkFolders()) folders.emplace_back(std::move(folder), true);
  std::error_code ec;

  struct stat ownStat {};
  const bool ownKnown = ::stat(own.c_str(), &ownStat) == 0;
  const fs::path ownName = WithoutTrailingSlash(own);
  std::vector<std::unique_ptr<HeldBackup>> found;
  for (const auto& [folder, fresh] : folders) {
    if (WithoutTrailingSlash(folder) == ownName) continue;
    struct stat st {};
    if (!IsTheUsersAlone(folder, st)) continue;
    if (ownKnown && st.st_dev == ownStat.st_dev && st.st_ino == ownStat.st_ino) continue;
    // A live program works there: what it holds is its own.
    const FolderLock lock(folder);
    struct stat locked {};
    if (!lock.IsHeld() || ::fstat(lock.Descriptor(), &locked) != 0 || locked.st_dev != st.st_dev ||
        locked.st_ino != st.st_ino)
      continue;
    if (auto held = HeldBackup::Hold(folder, name, fresh)) {
      found.push_back(std::move(held));
      continue;
    }
    // A fresh folder with nothing to offer goes (one whose backup another
    // start holds stays).
    struct stat backup {};
    const std::string backupName(name);
    if (fresh && ::fstatat(lock.Descriptor(), backupName.c_str(), &backup, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      fs::remove_all(folder, ec);
  }
  return found;
}

}  // namespace platform
