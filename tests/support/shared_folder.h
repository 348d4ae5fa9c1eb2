// The scene of tests of what one user can do to another: under a fresh
// folder everybody may pass through, "shared", a folder everybody may write
// in with the sticky bit (as /tmp), and "victim", the home of kVictim.
#pragma once

#include <filesystem>

#include "support/test_support.h"

namespace efadtest {

struct SharedFolderScene {
  SharedFolderScene() {
    namespace fs = std::filesystem;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory(home);
    kVictim.Own(home);
  }
  // A link in the shared folder to `target`, made by `owner`.
  std::filesystem::path Plant(const std::filesystem::path& target, const char* name, const OtherUser& owner) const {
    std::filesystem::create_symlink(target, shared / name);
    owner.Own(shared / name);
    return shared / name;
  }
  TempFolder root{"efad_shared"};
  std::filesystem::path shared = root / "shared";
  std::filesystem::path home = root / "victim";
};

}  // namespace efadtest
