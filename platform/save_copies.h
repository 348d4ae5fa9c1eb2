// The copies of saves written in place. A file the user may write but not
// replace (another member's document in a group's shared folder) is saved
// by writing its new contents over the old ones; a save stopped on the way
// (killed, a crash, the power gone) would leave the file cut short, or a
// new head on an old tail. So the save first makes its whole new contents
// a file of their own, the save's copy, and ends it with a record of the
// file it is for and of that file's old contents, block by block; the
// copy is synced and takes its name (".<name>.recover-XXXXXX") beside the
// file, or, where the user may make no file there, in the work folder,
// before any byte of the file is written; it goes once the file holds the
// new contents on the disk.
//
// A copy beside the file has the file's group and no more access than the
// file itself, so that every user who may open the file finds it and can
// tell from it how the file stands: whole (the copy is of a save that
// ended, or the file has been replaced since: the copy is taken away where
// the user may), cut short by the save, or not written at all. A copy of a
// coded document is the coded file as the save wrote it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// The name part of the copies: ".<name>.recover-XXXXXX".
inline constexpr std::string_view kSaveCopyKind = "recover";

enum class SaveCopyState {
  kRunning,     // its save is writing the file now
  kNotWritten,  // its save stopped before it wrote the file: the file holds its old contents whole
  kCutShort,    // its save stopped while writing: the file holds part of the new contents
};

struct SaveCopy {
  std::filesystem::path path;    // the copy
  std::filesystem::path target;  // the file it is a save of
  SaveCopyState state = SaveCopyState::kRunning;
  unsigned saver = 0;        // the user who saved
  std::string saverName;     // that user's login name (the number when the system has none)
  std::int64_t savedAt = 0;  // when, in seconds since 1970
  std::uint64_t size = 0;    // the saved contents' length
};

// The copies of saves of `target` (the file a save through the name
// writes, links followed) that did not end: beside it, and the user's own
// in the work folder. Copies of saves that ended, and of a file that has
// been replaced or rewritten since, are taken away (DismissSaveCopy) and
// not listed.
std::vector<SaveCopy> FindUnfinishedSaves(const std::filesystem::path& target);

// The copies in the work folder (the user's own saves of files in folders
// where the user could make no file) that did not end, whatever their
// file; the others there go.
std::vector<SaveCopy> FindUnfinishedSavesInWorkFolder();

// Ends the save of a copy that did not end: its contents go into the file
// in place (the file keeps its owner, group and mode), synced, and the copy
// goes. A save of the file under way is waited for; a copy whose save runs
// is refused (busy).
std::error_code RestoreFromSaveCopy(const SaveCopy& copy);

// Writes the saved contents of a copy to `to`, a new file of the user's
// alone.
std::error_code ExtractSaveCopy(const SaveCopy& copy, const std::filesystem::path& to);

// Takes a copy away that no running save holds: removes it where the user
// may, else empties it where the user may write it (an empty copy tells
// nothing and is removed by its maker later). True when it no longer
// tells anything.
bool DismissSaveCopy(const std::filesystem::path& copy);

// Takes away the copies of `target` that no running save holds: after a
// save of the file has ended, none of them tells anything any more.
void DismissSaveCopiesOf(const std::filesystem::path& target);

// Copies of files' old or new contents that saves in place of older
// versions of the program left in the work folder (".<name>.saving-XXXXXX",
// of files that are not the folder's own): the user's own that no running
// save holds. The temporaries of the folder's own files ("EFAD..." and
// ".TMP" files, and those of files that are there) that killed writes left
// go.
std::vector<std::filesystem::path> FindLeftSavingCopies(const std::filesystem::path& workFolder);

namespace save_copy {

// For the save itself (SafeFile): appends the record to the copy open as
// `copy`, whose first `size` bytes are the new contents of `target` (open
// as `file`, locked); the record holds what `file` holds now.
std::error_code AppendRecord(int copy, std::uint64_t size, int file, const std::filesystem::path& target);
// Writes the first `size` bytes of `copy` over `file` from its start and
// cuts it there, passing the save's stop points; not synced.
std::error_code WriteContents(int copy, std::uint64_t size, int file);
// Room on the disk for `size` bytes of `file` before it is written: a save
// that cannot have it stops before it writes anything.
std::error_code ReserveRoom(int file, std::uint64_t size);

}  // namespace save_copy

}  // namespace platform
