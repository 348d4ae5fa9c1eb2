// File helpers shared by both programs: whole-file reads, safe writes that
// never leave a half-written file under the real name, and looking a name up
// without regard to ASCII case (the programs' file names come from a system
// where case does not matter).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The host path (UTF-8) of a GBK path.
std::filesystem::path HostPath(std::string_view gbk);

// Reads the whole file; no value when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes every byte to an open descriptor, writing again after an
// interruption or a short write. Returns the error of the write that failed.
std::error_code WriteAllToDescriptor(int fd, std::string_view bytes);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk
// and renames it over `path`. On failure the old file is untouched, the
// temporary file is removed and the error is returned.
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view bytes);

class SavingTemporary;

// A file being written under a temporary name beside its final name, the
// one way the programs write a file that replaces another. The final name
// is followed as SaveTargetOf follows it (a link stays a link and the file
// it names is replaced; a link another user planted in a shared folder is
// refused). The temporary is a SavingTemporary: a private file of an
// unpredictable name, made exclusively. Commit() flushes it, gives it the
// mode (and, where the system lets it, the owner and group) of the file it
// replaces (a new file: what the file-creation mask allows, the user's
// alone in the temporary folder) and renames it into place in one step, so
// that the name never goes missing; a SafeFile destroyed without Commit()
// removes the temporary, so a failed writer leaves the old file as it was.
//
// A file the user may write but not replace by a new one of the user's
// own (another user's document in a shared folder: the sticky bit keeps
// its name for its owner, and a new file would take another owner) is
// written in place instead (IsReplacedInPlace), so that a save stopped on
// the way never leaves it cut short unseen: the new contents are made
// whole in the temporary, beside the file where the user may make files
// there (in the program's work folder otherwise), which then becomes the
// save's copy (platform/save_copies.h): ended with a record of the file's
// old contents, synced, with the file's group and no more access than the
// file's, and named ".<name>.recover-XXXXXX"; only then are the new
// contents written over the old (one save in place of a file at a time),
// the file keeping its mode and owner, and synced, and the copy goes. A
// signal to end the program waits for the end of that writing. When the
// writing fails the file is left as far as it got and the copy stays
// (KeptCopy()): whoever opens the file is told and given the copy's
// contents.
class SafeFile {
 public:
  explicit SafeFile(std::filesystem::path path);
  ~SafeFile();
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes; a failure is kept and reported by Commit().
  bool Write(std::string_view bytes);
  // `beforeReplace` runs once the new file is complete, just before it
  // takes the name (the moment to move the old file's backups).
  std::error_code Commit(const std::function<void()>& beforeReplace = {});
  void Abandon();
  const std::filesystem::path& TempPath() const { return temp_; }
  // The file the new one replaces (links followed).
  const std::filesystem::path& Target() const { return path_; }
  // The temporary's descriptor, for writers with buffers of their own
  // (flushed into it before Commit); -1 when not open.
  int Descriptor() const { return fd_; }
  std::error_code Error() const { return error_; }
  // Whether Commit() writes the file in place.
  bool InPlace() const { return inPlace_; }
  // After a failed Commit() in place that had begun to write the file: the
  // save's copy, which holds the whole new contents; empty otherwise.
  const std::filesystem::path& KeptCopy() const { return keptCopy_; }

 private:
  std::error_code WriteInPlace(const std::function<void()>& beforeReplace);

  std::filesystem::path path_;
  std::filesystem::path temp_;
  std::unique_ptr<SavingTemporary> saving_;
  int fd_ = -1;
  bool inPlace_ = false;
  bool copyBeside_ = false;
  std::filesystem::path keptCopy_;
  std::error_code error_;
};

// Whether a save of `target` (links followed) writes it in place rather
// than renaming a new file over it: the file is another user's and the
// user may write it (a group's document), or the user may write the file
// but not make files in its folder. Root replaces any file and gives the
// new one the old owner.
bool IsReplacedInPlace(const std::filesystem::path& target);

// What went wrong with a file, for the messages of saves and print jobs
// (GBK): the cause in the program's words where it is a common one (the
// disk is full, no permission, a read-only file system, ...), followed by
// the system's own message in brackets.
std::string FileErrorCause(const std::error_code& error);

// The file a save through `path` writes, found as the system finds the file
// a name opens: component by component from the real folder, a link's
// target read from the link's own (real) folder, so that ".." after a
// folder link goes up from where the link leads. The save then replaces
// that file in its folder and the link stays. The path itself when no link
// is on the way; the error ELOOP for links without end.
//
// A link in a folder that everybody may write in but where only owners may
// delete (the sticky bit, as /tmp) is followed only when it belongs to the
// user or to the folder's owner, as the system follows such links itself:
// anybody else could have planted it to make the user's save overwrite
// another file of the user's. Such a link gives the error that
// IsForeignLinkRefusal() tells.
std::filesystem::path SaveTargetOf(const std::filesystem::path& path, std::error_code& error);
bool IsForeignLinkRefusal(const std::error_code& error);

// Gives the file `existing` the further name `name` in one step, replacing
// whatever `name` was (a link at `name` is replaced, not followed): a second
// name of the same file made under a private temporary name beside `name`
// and renamed over it, or a copy where the file system has no such names,
// and where the file is about to be written in place (IsReplacedInPlace),
// which would change the second name with it.
std::error_code ReplaceWithSecondName(const std::filesystem::path& existing, const std::filesystem::path& name);

// The permissions of a newly made document: read and write for everybody,
// less what the process's file-creation mask takes away.
std::filesystem::perms NewFilePermissions();

// The temporary file a save writes beside its target
// (".<name>.<kind>-XXXXXX", six letters or digits drawn from the system's
// random source; the kind "saving" unless given), made exclusively (never
// through a link, never over a file that is there) with access for the
// user alone and held locked for as long as this object lives: a save that
// was killed leaves an unlocked one, which RemoveStaleSavingFiles takes
// away. Destroyed without Keep(), the file is removed; so is it when the
// program is told to end meanwhile (InstallTerminationCleanup).
class SavingTemporary {
 public:
  explicit SavingTemporary(const std::filesystem::path& target, std::string_view kind = "saving");
  ~SavingTemporary();
  SavingTemporary(const SavingTemporary&) = delete;
  SavingTemporary& operator=(const SavingTemporary&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return fd_; }
  std::error_code Error() const { return error_; }
  // The file has been renamed into place: it is no longer removed.
  void Keep();
  // Gives the file a new name in its folder (never over a file that is
  // there), still held locked and removed as before, except when the
  // program is told to end: under the new name it is no temporary.
  std::error_code Rename(const std::filesystem::path& name);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int registration_ = -1;
  bool kept_ = false;
  std::error_code error_;
};

// Removes the temporary files that killed saves of `target` left beside it
// (of the kind "saving" unless given): the user's own ones that no running
// save holds locked. Returns how many went.
int RemoveStaleSavingFiles(const std::filesystem::path& target, std::string_view kind = "saving");

// Makes one folder with access for the user alone, or checks one that
// exists: it must be a real folder (no link) owned by the user, and loses any
// access of others. Refused (permission denied) otherwise.
std::error_code MakePrivateFolder(const std::filesystem::path& folder);

// A folder for the work of one run (a conversion, a print job beside the
// running program): made in `parent` as `prefix` and six letters or digits
// drawn from the system's random source, with access for the user alone,
// and held locked for as long as this object lives; removed with
// everything in it when the object ends. What a killed run left is
// unlocked: RemoveStaleWorkFolders takes it away.
class RunFolder {
 public:
  RunFolder(const std::filesystem::path& parent, std::string_view prefix);
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  bool IsMade() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  std::error_code Error() const { return error_; }
  // The folder stays when the object ends (it holds what a later run
  // needs); only the lock goes.
  void Keep() { kept_ = true; }
  // The folder's open descriptor, which holds its lock: a helper process
  // that holds a copy of it keeps the folder from being taken for a killed
  // run's.
  int LockDescriptor() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
  std::error_code error_;
};

// Removes the folders of `prefix` in `parent` that killed runs left: the
// user's own that no living RunFolder holds locked. Returns how many went.
int RemoveStaleWorkFolders(const std::filesystem::path& parent, std::string_view prefix);

// "efad2000" in the user's cache folder ($XDG_CACHE_HOME, else .cache in
// the home, from $HOME or the user database): a folder of the user's that
// no other user can make first. Empty for a user without a home.
std::filesystem::path UserCacheFolder();

// The folder of the user's own for the program's work files (the backup of
// open documents, the report and list documents, conversion copies): on
// the disk, where large files have room and the backup outlives the
// session, "efad2000" in the user's cache folder; where that cannot be had,
// "efad2000" in $XDG_RUNTIME_DIR, else "efad2000-<user id>" in the
// system's temporary folder, else a new folder there of an unpredictable
// name ("efad2000-<user id>-XXXXXX"), so that no other user can keep the
// program from having one (the names of platform::WorkFolderNames()). It
// is made with access for the user alone; an existing one must be a real
// folder (no link) of the user's, and loses any access of others; a name
// in a folder another user may move it out of is passed over. Empty, with
// the error of the first choice, when no such folder can be had. The
// program itself takes its folder as platform::WorkFolder does.
std::filesystem::path PrivateTempFolder(std::error_code& error);

// The program's temporary folder: the one set at start-up, else the private
// one above (the system's temporary folder when even that cannot be had).
std::filesystem::path TempFolder();
void SetTempFolder(std::filesystem::path folder);
// The program's temporary folder when it has been set or made; empty
// otherwise (nothing is made for the question).
std::filesystem::path TempFolderIfSet();
// An unnamed file of `bytes` bytes in the program's temporary folder (only
// once one has been set or made: nothing is made for it), open for reading
// and writing, its room on the disk taken before it is returned, so that
// writing into it never runs out of room; it goes when the last descriptor
// or mapping of it is closed, also when the program is killed. Only while
// the disk keeps twice the file's size and 256 MiB more free beside it, so
// that the room is not taken from saving what the user works on. -1 when
// there is no such folder or room, or the file cannot be had whole (a file
// size limit, a file system that cannot take the room ahead).
int OpenScratchFile(std::size_t bytes);
// True when the path names a file directly in TempFolder(): files made there
// are readable and writable by the user alone.
bool IsInTempFolder(const std::filesystem::path& path);

// Finds `name` in `folder` comparing ASCII letters without regard to case
// (an exact match wins). Returns the path as it is on disk, or no value.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder, std::string_view name);

// Resolves a path whose components may differ in ASCII case from what is on
// disk, component by component from `base` (relative paths) or the root.
// Components not found are kept as given.
std::filesystem::path ResolvePathNoCase(const std::filesystem::path& path, const std::filesystem::path& base = ".");

// ASCII case-insensitive comparison, as file names are matched.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Wildcard match of a file name against a pattern of '*' and '?', without
// regard to ASCII case ("*.TSF" matches "road.tsf").
bool WildcardMatchNoCase(std::string_view pattern, std::string_view name);

// A file name written on Windows, as links and lists in documents hold it
// ("C:\docs\a.vtd", "..\b.vtd", "b.vtd"; GBK), as a path of this system
// (GBK): "\" separates folders, a drive letter stands for the drive's root
// folder (SetWindowsDriveRoot, "/" until set), a relative name is taken from
// `baseFolder`; each folder and the file are then looked up without regard
// to case, and the name as it is on disk is given. Empty for an empty name.
std::string HostPathFromWindowsName(std::string_view name, std::string_view baseFolder);
// The folder of this system that a drive letter stands for (GBK).
void SetWindowsDriveRoot(char letter, std::string_view folder);

}  // namespace platform
