// The folder of the program's work files (the backup of the open documents,
// the report and list documents, conversion copies) and of the one running
// program a user has. One rule chooses it, and the program that works in it
// holds it locked for as long as it runs: a start finds the folder a live
// program holds and hands its file over instead of running beside it, and
// what is left in a folder nobody holds is a crashed run's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

class RunFolder;

// The names the work folder takes, in the order they are tried: "efad2000"
// in the user's cache folder (on the disk, where large files have room and
// the backup outlives the session), in $XDG_RUNTIME_DIR, and
// "efad2000-<user id>" in the system's temporary folder. After them a
// folder of a new name there (FreshWorkFolderPrefix() and six letters or
// digits) serves, so that no other user, making a name first, keeps the
// program from having one.
std::vector<std::filesystem::path> WorkFolderNames();
// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path SystemTempFolder();
// "efad2000-<user id>-": the fresh work folders' names begin so.
std::string FreshWorkFolderPrefix();

// The first folder on the way to `folder` (every folder its name is looked
// up in, as written and as links lead) in which another user may rename or
// replace what it holds: a folder of another user (root's aside), or one
// that others may write in without the sticky bit (a group's counts unless
// the group is the user's alone). Such a user could move the work folder
// away and put one of theirs in its place. Empty when there is none.
std::filesystem::path ForeignWritableFolderAbove(const std::filesystem::path& folder);

// A lock on a folder itself (flock), held for as long as the object lives:
// it goes with the program however that ends, and it needs neither room nor
// a writable file system.
class FolderLock {
 public:
  FolderLock() = default;
  // Takes the lock on a real folder (no link); not held when another holds
  // it (Error() is then operation_would_block) or the folder cannot be
  // opened.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool IsHeld() const { return fd_ >= 0; }
  std::error_code Error() const { return error_; }
  // The folder's descriptor (for looking into it without following links).
  int Descriptor() const { return fd_; }
  void Release();

 private:
  int fd_ = -1;
  std::error_code error_;
};

// Whether another program holds the folder locked now.
bool IsFolderHeld(const std::filesystem::path& folder);

// One name passed over, and why.
struct WorkFolderTrial {
  std::filesystem::path folder;
  // The system's cause.
  std::error_code error;
  // Set when the folder is refused because another user could reach it: the
  // folder above it that others may write in, or the folder itself when it
  // is a link or another user's.
  std::filesystem::path foreign;
  // The folder was there and the user's own, but took no file (full, read
  // only).
  bool tested = false;
};

// The write test run in each folder that can be had: the error of the write,
// none when the folder takes files.
using WorkFolderTest = std::function<std::error_code(const std::filesystem::path& folder)>;

class WorkFolder {
 public:
  enum class State {
    kNone,           // no folder can be had (Trials() say why)
    kOwned,          // this program holds the folder and works in it
    kHeldByAnother,  // a live program holds the first usable name
  };

  WorkFolder();
  ~WorkFolder();
  WorkFolder(WorkFolder&&) noexcept;
  WorkFolder& operator=(WorkFolder&&) noexcept;

  // The folder of a program the user works in: the first of `names` that is
  // the user's alone, can be made or is there, and takes the write test, held
  // locked from here on. Stops at a name another program holds (that program
  // works there). With `fresh`, a folder of a new name in the temporary
  // folder when none of the names serves.
  static WorkFolder Take(const std::vector<std::filesystem::path>& names, bool fresh, const WorkFolderTest& test);
  // The folder of a job that runs beside the program (a print job): a locked
  // folder of its own, `prefix` and six letters or digits, made in the first
  // of `names` that can be had, whether a program works there or not (the
  // job touches nothing of the program's), removed with all it holds when
  // this object ends. HeldByAnother() tells whether a program works there.
  static WorkFolder TakeForJob(const std::vector<std::filesystem::path>& names, bool fresh, const WorkFolderTest& test,
                               std::string_view prefix);

  State GetState() const { return state_; }
  const std::filesystem::path& Path() const { return path_; }
  // A fresh folder (no name of WorkFolderNames()): it goes at the end of
  // the run unless it still holds something to keep (Keep()).
  bool IsFresh() const { return fresh_; }
  // A job's folder lies in a folder a live program works in.
  bool BesideAnother() const { return besideAnother_; }
  void Keep();
  const std::vector<WorkFolderTrial>& Trials() const { return trials_; }
  // The refusals among the trials: names another user could reach.
  std::vector<WorkFolderTrial> Refusals() const;

 private:
  State state_ = State::kNone;
  std::filesystem::path path_;
  bool fresh_ = false;
  bool besideAnother_ = false;
  FolderLock lock_;
  std::unique_ptr<RunFolder> run_;
  std::vector<WorkFolderTrial> trials_;
};

// A backup file held against every other start (flock on the file) while a
// program offers what it holds and, at the end, removes it: no two
// programs offer the same backup, and no program removes a backup another
// still has to offer.
class HeldBackup {
 public:
  // Holds `folder`/`name` when it is a file of the user's (no link) that no
  // other start holds; null otherwise. `fresh`: the folder is a fresh work
  // folder, which goes with the backup.
  static std::unique_ptr<HeldBackup> Hold(const std::filesystem::path& folder, std::string_view name, bool fresh);
  ~HeldBackup();
  HeldBackup(const HeldBackup&) = delete;
  HeldBackup& operator=(const HeldBackup&) = delete;

  const std::filesystem::path& File() const { return file_; }
  const std::filesystem::path& Folder() const { return folder_; }
  bool IsFresh() const { return fresh_; }
  // Removes the backup when it is still the file held and no program works
  // in its folder now; a fresh folder goes with everything it holds. The
  // hold ends either way.
  void Remove();
  void Release();

 private:
  HeldBackup() = default;
  std::filesystem::path folder_, file_;
  bool fresh_ = false;
  int fd_ = -1;
};

// The backups crashed runs left in the user's other work folders (the
// names of WorkFolderNames() and the fresh folders, other than `own`): in
// folders that are the user's alone (real folders, mode 0700), that no live
// program holds, each held (HeldBackup) for the caller to offer. Fresh
// folders that hold no backup are removed.
std::vector<std::unique_ptr<HeldBackup>> FindLeftBackups(const std::filesystem::path& own, std::string_view name);

// A fresh work folder other than `own` that a live program works in (it is
// held, and holds `entry`, the program's socket, of the user's): a start
// that found no named folder to work in goes to that program, as it would
// to one working in a named folder. Empty when there is none.
std::filesystem::path LiveFreshWorkFolder(const std::filesystem::path& own, std::string_view entry);

// Removes `file` unless another start holds it (a backup it still offers).
void RemoveUnlessHeld(const std::filesystem::path& file);

}  // namespace platform
