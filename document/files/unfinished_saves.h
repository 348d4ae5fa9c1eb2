// Opening a file that a save written in place left unfinished (killed, a
// crash, the power gone): the save's copy beside the file tells how the
// file stands (platform/save_copies.h), and the user who opens it is told
// and given the whole contents back: the save is finished from its copy,
// or the copy's contents are opened in place of the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/save_copies.h"

namespace document {

struct UnfinishedSaveChoice {
  enum Kind {
    kOpenFile,     // the file, whole (or as it is, as the user chose)
    kOpenCopy,     // the saved contents of `copy`, in place of the file
    kOpenNothing,  // the user gave the open up
  };
  Kind kind = kOpenFile;
  platform::SaveCopy copy;
};

// Looks at the saves of the file `path` (GBK) that did not end, before the
// file is read:
// - a save that is writing the file now: its contents are opened, whole;
// - a save cut short while writing: the user is told; a user who may write
//   the file (and `mayRestore`, not a print job) is asked whether the save
//   is finished from its copy (Yes), the file opened as it is, the copy
//   kept for the next open (No), or nothing opened (Cancel); any other
//   user gets the copy's contents;
// - a save stopped before it wrote the file (which is whole): a user who
//   may write the file is asked whether the save is finished from its copy
//   (Yes) or the copy goes (No); any other user opens the file.
UnfinishedSaveChoice SettleUnfinishedSaves(std::string_view path, bool mayRestore);

// The sentence that names a copy of a save in the program's messages (GBK):
// who saved, when, and where the whole contents are.
std::string DescribeSaveCopy(const platform::SaveCopy& copy);

}  // namespace document
