// Packages (plain and self-extracting) fed arbitrary bytes and released as
// the unpack command releases them: the package recognised and its password
// checked (none, "@", as a package without password has, or "FUZZ"), its
// checksum verified, then every entry written below a target folder, over
// files of the same name that are already there when the input says so,
// answering the same-name question as the input says. Whatever the package holds,
// nothing is written outside the target folder, and no link is made.
//
// The first byte steers: bit 0 the self-extracting form (a program file),
// bits 1-3 the answer to the same-name question, bit 4 files already in the
// target under the entries' names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check.h"
#include "document/files/coded_header.h"
#include "document/packages/package_reader.h"
#include "document/packages/package_unpack.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Everything below the folder is a plain file or folder, none a link. The
// tree is walked with one open folder at a time, each looked at from its
// parent by name and left by "..", so that a deep tree costs the same at
// every level (its full paths would be looked up again level by level).
void CheckNoLinks(const fs::path& folder) {
  int here = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  fuzzing::Check(here >= 0);
  // The folders still to visit at each level of the walk, below the one open.
  std::vector<std::vector<std::string>> pending;
  for (;;) {
    std::vector<std::string> folders;
    DIR* dir = ::fdopendir(::dup(here));
    fuzzing::Check(dir != nullptr);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      fuzzing::Check(::fstatat(here, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0);
      fuzzing::Check(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
      if (S_ISDIR(st.st_mode)) folders.emplace_back(name);
    }
    ::closedir(dir);
    pending.push_back(std::move(folders));
    while (!pending.empty() && pending.back().empty()) {
      pending.pop_back();
      if (pending.empty()) break;
      const int up = ::openat(here, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      fuzzing::Check(up >= 0);
      ::close(here);
      here = up;
    }
    if (pending.empty()) break;
    const int down = ::openat(here, pending.back().back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    fuzzing::Check(down >= 0);
    pending.back().pop_back();
    ::close(here);
    here = down;
  }
  ::close(here);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompter prompter;
  static const bool once = [] {
    platform::SetTempFolder(fuzzing::ScratchFolder() / "temp");
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  platform::ScopedPrompter scope(prompter);
  fuzzing::EmptyScratchFolder();
  const fs::path& scratch = fuzzing::ScratchFolder();
  fs::create_directories(scratch / "temp");
  fs::create_directories(scratch / "target");
  const fs::path package =
      fuzzing::PutFile((steer & 1) ? "SETUP.EXE" : "FILES.VPA", fuzzing::Bytes(data + 1, size - 1));

  std::array<std::uint8_t, 16> key{};
  if (document::CheckPackagePassword(package, document::kNoPassword, key) ||
      document::CheckPackagePassword(package, "FUZZ", key)) {
    platform::CFile file;
    if (file.Open(package, platform::CFile::modeRead)) {
      (void)document::VerifyPackageChecksum(file);
      file.Close();
    }
    static const document::SameNameAnswer kAnswers[] = {
        document::SameNameAnswer::Rename,       document::SameNameAnswer::OverwriteThis,
        document::SameNameAnswer::OverwriteAll, document::SameNameAnswer::RenameAll,
        document::SameNameAnswer::Skip,         document::SameNameAnswer::Stop,
    };
    const document::SameNameAnswer answer = kAnswers[((steer >> 1) & 7) % 6];
    const std::string target = platform::Utf8ToGbk((scratch / "target").string());
    document::UnpackHooks hooks;
    hooks.askSameName = [answer](const document::SameNameQuestion&) { return answer; };
    hooks.chooseTarget = [&](document::PackageFileList& list, std::string_view) {
      for (int i = 1; i <= list.GetLastIndex(); ++i) {
        list.GetEntry(i).flags |= document::kPkgSelected;
        // A file of the entry's name there already (a plain name only).
        const std::string& name = list.GetEntry(i).name;
        if ((steer & 0x10) && list.GetEntry(i).parent == 0 && document::IsSafeEntryName(name))
          std::ofstream(scratch / "target" / platform::GbkToUtf8(name), std::ios::binary) << "older";
      }
      return target;
    };
    hooks.askVolumePath = [](std::string_view) { return std::optional<std::string>(); };
    (void)document::UnpackPackage(package, key, hooks);
  }
  // Nothing but the package, the temporary folder and the target folder.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch, ec)) {
    const fs::path name = entry.path().filename();
    fuzzing::Check(name == package.filename() || name == "temp" || name == "target");
  }
  CheckNoLinks(scratch);
  prompter.Clear();
  return 0;
}
