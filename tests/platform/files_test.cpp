#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>

#include "platform/cp936.h"
#include "platform/files.h"
#include "support/shared_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  int FileCount() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), {})); }
  efadtest::TempFolder folder_{"efad_files"};
  const fs::path dir_ = folder_.path();
};

TEST_F(FilesTest, SafeWriteReplacesWholeAndLeavesNoTemporary) {
  fs::path f = dir_ / "a.dat";
  ASSERT_FALSE(platform::WriteFileSafely(f, "first"));
  ASSERT_FALSE(platform::WriteFileSafely(f, std::string(100000, 'x')));
  EXPECT_EQ(platform::ReadWholeFile(f), std::string(100000, 'x'));
  EXPECT_EQ(FileCount(), 1);
}

TEST_F(FilesTest, FailedWriteKeepsOldFile) {
  fs::path f = dir_ / "a.dat";
  ASSERT_FALSE(platform::WriteFileSafely(f, "old"));
  if (::geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(platform::WriteFileSafely(f, "new"));
    fs::permissions(dir_, fs::perms::owner_all);
  }
  // A writer abandoned half way (a failed operation) leaves the old content.
  {
    platform::SafeFile file(f);
    ASSERT_TRUE(file.IsOpen());
    file.Write("half");
  }
  EXPECT_EQ(platform::ReadWholeFile(f), "old");
  EXPECT_EQ(FileCount(), 1);
  // Writing into a folder that does not exist reports the failure.
  EXPECT_TRUE(platform::WriteFileSafely(dir_ / "missing" / "b.dat", "x"));
}

// A file written safely through a link: the link stays and the file it
// names takes the bytes; a new file follows the file-creation mask and a
// replaced one keeps its mode.
TEST_F(FilesTest, SafeWriteKeepsLinksAndModes) {
  fs::create_directory(dir_ / "real");
  ASSERT_FALSE(platform::WriteFileSafely(dir_ / "real" / "settings.ini", "old"));
  fs::permissions(dir_ / "real" / "settings.ini", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real/settings.ini", dir_ / "settings.ini");
  const mode_t oldMask = ::umask(002);
  EXPECT_FALSE(platform::WriteFileSafely(dir_ / "settings.ini", "new"));
  EXPECT_FALSE(platform::WriteFileSafely(dir_ / "fresh.ini", "fresh"));
  ::umask(oldMask);
  EXPECT_TRUE(fs::is_symlink(dir_ / "settings.ini"));
  EXPECT_EQ(platform::ReadWholeFile(dir_ / "real" / "settings.ini"), "new");
  EXPECT_EQ(fs::status(dir_ / "real" / "settings.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir_ / "fresh.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                fs::perms::others_read);
  EXPECT_EQ(FileCount(), 3) << "no temporary left";
}

// The work files lie in a folder of the user's own, never in the shared
// temporary folder: on the disk, in the user's cache folder, made with
// access for the user alone, an existing one closed to others, and one
// that is a link or belongs to someone else never used. Where the cache
// folder cannot be had the runtime folder serves, then a folder named for
// the user in the temporary folder, and when another user made that one
// first, a folder of a name nobody could make before: no other user keeps
// the program from having one. Files made there are the user's alone.
TEST_F(FilesTest, PrivateTempFolderIsTheUsersAlone) {
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  const fs::path home = dir_ / "home";
  const fs::path runtime = dir_ / "runtime";
  const fs::path shared = dir_ / "shared";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::create_directories(shared);
  efadtest::ScopedEnv homeEnv("HOME", home.c_str());
  efadtest::ScopedEnv cacheEnv("XDG_CACHE_HOME", nullptr);
  efadtest::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
  efadtest::ScopedEnv tmp("TMPDIR", shared.c_str());
  std::error_code ec;
  const fs::path cache = home / ".cache" / "efad2000";
  EXPECT_EQ(platform::UserCacheFolder(), cache);
  EXPECT_EQ(platform::PrivateTempFolder(ec), cache);
  EXPECT_EQ(mode(cache), 0700u);
  EXPECT_EQ(mode(home / ".cache"), 0700u) << "a cache folder the user never had is the user's alone";
  // An existing folder that others could enter is closed to them.
  fs::permissions(cache, fs::perms::all);
  EXPECT_EQ(platform::PrivateTempFolder(ec), cache);
  EXPECT_EQ(mode(cache), 0700u);
  {
    efadtest::ScopedEnv named("XDG_CACHE_HOME", (home / "named").c_str());
    EXPECT_EQ(platform::PrivateTempFolder(ec), home / "named" / "efad2000");
  }

  // A link planted under the cache folder's name is never followed: the
  // runtime folder serves.
  fs::remove(cache);
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", cache);
  EXPECT_EQ(platform::PrivateTempFolder(ec), runtime / "efad2000");
  EXPECT_EQ(mode(runtime / "efad2000"), 0700u);
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));

  // Without a runtime folder either: a folder named for the user in the
  // temporary folder.
  const fs::path mine = shared / ("efad2000-" + std::to_string(::geteuid()));
  {
    efadtest::ScopedEnv noXdg("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(platform::PrivateTempFolder(ec), mine);
    EXPECT_EQ(mode(mine), 0700u);
    // Another user made that one first (or planted a link there): a folder
    // of a new name, the user's alone.
    fs::remove(mine);
    fs::create_directory_symlink(dir_ / "elsewhere", mine);
    const fs::path fresh = platform::PrivateTempFolder(ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(fresh.parent_path(), shared);
    EXPECT_EQ(fresh.filename().string().rfind(mine.filename().string() + "-", 0), 0u) << fresh;
    EXPECT_EQ(mode(fresh), 0700u);
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    fs::remove(mine);
  }
  fs::remove(cache);

  // Files made in the program's temporary folder are the user's alone.
  efadtest::ScopedTempFolder temp(runtime / "efad2000");
  ASSERT_FALSE(platform::WriteFileSafely(runtime / "efad2000" / "EFAD20BK.TMP", "backup"));
  EXPECT_EQ(mode(runtime / "efad2000" / "EFAD20BK.TMP"), 0600u);
  platform::CFile file;
  ASSERT_TRUE(
      file.Open(runtime / "efad2000" / "EFADCOPY.TMP", platform::CFile::modeCreate | platform::CFile::modeWrite));
  file.Close();
  EXPECT_EQ(mode(runtime / "efad2000" / "EFADCOPY.TMP"), 0600u);
}

// Folders of the work of one run: made the user's alone, removed when the
// run ends; one a killed run left is taken away by the next tidy-up, a
// living run's stays, and so do other names and other users' folders.
TEST_F(FilesTest, RunFoldersOfKilledRunsAreRemoved) {
  const std::string prefix = "efad-convert-";
  fs::path made;
  {
    platform::RunFolder run(dir_, prefix);
    ASSERT_TRUE(run.IsMade()) << run.Error().message();
    made = run.Path();
    EXPECT_EQ(made.parent_path(), dir_);
    EXPECT_EQ(made.filename().string().size(), prefix.size() + 6);
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    efadtest::WriteFile(made / "in" / "source.htm", "page");
  }
  EXPECT_FALSE(fs::exists(made)) << "gone with its run";

  // A run killed in the middle of its work.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::RunFolder run(dir_, prefix);
    std::ofstream(run.Path() / "killed.rtf") << std::string(100000, 'r');
    std::ofstream(dir_ / "ready") << run.Path().filename().string();
    for (;;) ::pause();
  }
  while (!fs::exists(dir_ / "ready") || efadtest::ReadFile(dir_ / "ready").empty()) ::usleep(1000);
  const fs::path killed = dir_ / efadtest::ReadFile(dir_ / "ready");
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(fs::exists(killed / "killed.rtf"));

  platform::RunFolder living(dir_, prefix);
  ASSERT_TRUE(living.IsMade());
  fs::create_directories(dir_ / (prefix + "older1"));  // an earlier program's, never locked
  fs::create_directories(dir_ / (prefix + "toolong1"));
  fs::create_directories(dir_ / "print-abcdef");
  EXPECT_EQ(platform::RemoveStaleWorkFolders(dir_, prefix), 2);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(dir_ / (prefix + "older1")));
  EXPECT_TRUE(fs::exists(living.Path())) << "a running conversion keeps its folder";
  EXPECT_TRUE(fs::exists(dir_ / (prefix + "toolong1")));
  EXPECT_TRUE(fs::exists(dir_ / "print-abcdef"));
  if (efadtest::OtherUser::Available()) {
    fs::create_directories(dir_ / (prefix + "theirs"));
    efadtest::kIntruder.Own(dir_ / (prefix + "theirs"));
    EXPECT_EQ(platform::RemoveStaleWorkFolders(dir_, prefix), 0);
    EXPECT_TRUE(fs::exists(dir_ / (prefix + "theirs"))) << "another user's folder is left alone";
  }
}

// The cause a failed save or print names: the program's words for the
// common ones, the system's own message kept beside them.
TEST(FileErrorCause, NamesTheCauseAndKeepsTheSystemsMessage) {
  struct Case {
    int error;
    const char* cause;  // none: the system's message alone
  };
  const Case cases[] = {
      {ENOSPC, "磁盘已满"},        {EDQUOT, "磁盘配额已用完"}, {EACCES, "没有权限"},  {EPERM, "没有权限"},
      {EROFS, "文件系统是只读的"}, {ENOENT, "文件夹不存在"},   {EIO, "磁盘读写出错"}, {EBUSY, nullptr}};
  for (const Case& c : cases) {
    const std::error_code error(c.error, std::generic_category());
    const std::string said = platform::GbkToUtf8(platform::FileErrorCause(error));
    const std::string system = error.message();
    if (c.cause) EXPECT_EQ(said, std::string(c.cause) + " (" + system + ")");
    else EXPECT_EQ(said, system);
  }
}

TEST_F(FilesTest, MissingFileReadsAsNothing) { EXPECT_FALSE(platform::ReadWholeFile("/nonexistent/file")); }

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
  std::ofstream(dir_ / "Road.TSF") << "x";
  fs::create_directories(dir_ / "Pic");
  std::ofstream(dir_ / "Pic" / "Logo.bmp") << "y";
  auto hit = platform::FindFileNoCase(dir_, "road.tsf");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->filename(), "Road.TSF");
  EXPECT_FALSE(platform::FindFileNoCase(dir_, "road.ts"));
  EXPECT_EQ(platform::ResolvePathNoCase(dir_ / "PIC" / "LOGO.BMP"), dir_ / "Pic" / "Logo.bmp");
  EXPECT_EQ(platform::ResolvePathNoCase(fs::path("PIC") / "logo.BMP", dir_), fs::path("Pic") / "Logo.bmp");
  EXPECT_EQ(platform::ResolvePathNoCase(fs::path("PIC") / "none.bmp", dir_), fs::path("Pic") / "none.bmp");
}

TEST(Wildcard, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.TSF", "road.tsf", true},
      {"*.tsf", "road.tsf.bak", false},
      {"DP*.OUT", "dp12.out", true},
      {"DP?.OUT", "DP12.OUT", false},
      {"*", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"*.*", "noext", false},
      {"?", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::WildcardMatchNoCase(c.pattern, c.name), c.match) << c.pattern << ' ' << c.name;
}

}  // namespace

namespace {

// A file of the user's in her home, and a shared folder where others
// plant links.
class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!efadtest::OtherUser::Available()) GTEST_SKIP() << "only root can act as two users";
    scene_.emplace();
  }
  std::optional<efadtest::SharedFolderScene> scene_;
  const std::string thesis_ = std::string(500, 'T');
};

// What a write as the user through a name gives: 0 written, 1 refused as a
// planted link, 2 another failure.
int WriteAsVictim(const fs::path& path, std::string_view bytes) {
  return efadtest::kVictim.Run([&] {
    const std::error_code ec = platform::WriteFileSafely(path, bytes);
    return !ec ? 0 : platform::IsForeignLinkRefusal(ec) ? 1 : 2;
  });
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// In a shared folder a link is followed only when it is the user's own or
// the folder owner's; a link another user planted there (to a file of the
// user's, or to a name where none is yet) is refused and nothing is
// written anywhere. Outside such folders links are followed as before.
TEST_F(SharedFolderTest, LinksOfOtherUsersInASharedFolderAreNotFollowed) {
  struct Case {
    const char* what;
    const char* name;
    const char* target;  // in the user's home
    unsigned owner;
    bool sticky;
    int result;
  };
  const Case cases[] = {
      {"another user's link to the user's file", "report.vtd", "thesis.vtd", efadtest::kIntruder.id, true, 1},
      {"another user's link to a file not there yet", "fresh.vtd", "made.vtd", efadtest::kIntruder.id, true, 1},
      {"the user's own link", "mine.vtd", "thesis.vtd", efadtest::kVictim.id, true, 0},
      {"the folder owner's link", "admin.vtd", "thesis.vtd", 0, true, 0},
      {"another user's link where the folder is not sticky", "open.vtd", "thesis.vtd", efadtest::kIntruder.id, false,
       0},
  };
  const fs::path& shared_ = scene_->shared;
  const fs::path& home_ = scene_->home;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(shared_, c.sticky ? fs::perms::all | fs::perms::sticky_bit : fs::perms::all);
    efadtest::WriteFile(home_ / "thesis.vtd", thesis_);
    efadtest::kVictim.Own(home_ / "thesis.vtd");
    const fs::path link = scene_->Plant(home_ / c.target, c.name, efadtest::OtherUser{c.owner});
    EXPECT_EQ(WriteAsVictim(link, "3 lines"), c.result);
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
    if (c.result == 1) {
      EXPECT_EQ(efadtest::ReadFile(home_ / "thesis.vtd"), thesis_);
      EXPECT_FALSE(fs::exists(home_ / "made.vtd"));
    } else {
      EXPECT_EQ(efadtest::ReadFile(home_ / "thesis.vtd"), "3 lines");
    }
    EXPECT_EQ(Names(home_), std::vector<std::string>{"thesis.vtd"}) << "nothing else written";
    fs::remove(link);
    EXPECT_TRUE(Names(shared_).empty()) << "no temporary left";
  }
}

// A document of a group in a folder where only owners may replace their
// files (the sticky bit, as /tmp): a member of the group saves it. The new
// contents go into the file itself, which keeps its owner, group and mode;
// no temporary stays beside it nor in the member's work folder. A file the
// member may not write is not saved, and says why.
TEST_F(SharedFolderTest, AGroupMemberSavesAGroupDocumentInAStickyFolder) {
  const fs::path& shared = scene_->shared;
  const fs::path work = scene_->home / "work";
  fs::create_directory(work);
  efadtest::kVictim.Own(work);
  const fs::path plan = shared / "plan.vtd";
  struct Case {
    const char* what;
    fs::perms mode;
    std::string bytes;
    int result;  // 0 saved, else the error's number
  };
  using P = fs::perms;
  const P groupDocument = P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read;
  const Case cases[] = {
      {"longer contents", groupDocument, std::string(200000, 'n'), 0},
      {"shorter contents", groupDocument, "short", 0},
      {"a file only its owner may write", P::owner_read | P::owner_write | P::group_read, "refused", EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    efadtest::WriteFile(plan, std::string(50000, 'o'));
    ASSERT_EQ(::chown(plan.c_str(), efadtest::kIntruder.id, efadtest::kVictim.id), 0);
    fs::permissions(plan, c.mode);
    const int result = efadtest::kVictim.Run([&] {
      platform::SetTempFolder(work);
      const std::error_code ec = platform::WriteFileSafely(plan, c.bytes);
      return ec ? (ec.value() == EACCES ? EPERM : ec.value()) : 0;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(efadtest::ReadFile(plan), c.result == 0 ? c.bytes : std::string(50000, 'o'));
    struct stat st {};
    ASSERT_EQ(::stat(plan.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, efadtest::kIntruder.id) << "the owner stays";
    EXPECT_EQ(st.st_gid, efadtest::kVictim.id) << "the group stays";
    EXPECT_EQ(fs::status(plan).permissions() & P::all, c.mode);
    EXPECT_EQ(Names(shared), std::vector<std::string>{"plan.vtd"}) << "no temporary left beside it";
    EXPECT_TRUE(Names(work).empty()) << "nor in the work folder";
  }
}

// A group member's save in place cut short by a full disk: the old contents
// go back into the file and the failure is the system's.
TEST_F(SharedFolderTest, AGroupMembersSaveCutShortKeepsTheOldContents) {
  const fs::path small = scene_->root / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=200k,mode=1777") != 0) GTEST_SKIP() << "no tmpfs to mount";
  const fs::path work = scene_->home / "work";
  fs::create_directory(work);
  efadtest::kVictim.Own(work);
  const fs::path plan = small / "plan.vtd";
  const std::string old(100000, 'o');
  efadtest::WriteFile(plan, old);
  ASSERT_EQ(::chown(plan.c_str(), efadtest::kIntruder.id, efadtest::kVictim.id), 0);
  fs::permissions(plan,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  const int result = efadtest::kVictim.Run([&] {
    platform::SetTempFolder(work);
    platform::SafeFile file(plan);
    if (!file.InPlace()) return 1;
    file.Write(std::string(300000, 'n'));
    const std::error_code ec = file.Commit();
    if (!file.KeptCopy().empty()) return 2;
    return ec.value();
  });
  EXPECT_EQ(result, ENOSPC);
  EXPECT_EQ(efadtest::ReadFile(plan), old);
  EXPECT_EQ(Names(small), std::vector<std::string>{"plan.vtd"});
  EXPECT_TRUE(Names(work).empty());
  ::umount(small.c_str());
}

// A relative link under a folder reached through a link is read from where
// the folder link leads, as the system reads it: ".." goes up from the real
// folder. The save lands in the file that reading the name shows.
TEST_F(FilesTest, RelativeLinkUnderALinkedFolderSavesIntoTheFileItNames) {
  fs::create_directories(dir_ / "data" / "projects" / "proj");
  fs::create_directories(dir_ / "data" / "projects" / "shared");
  fs::create_directories(dir_ / "home" / "shared");
  efadtest::WriteFile(dir_ / "data" / "projects" / "shared" / "doc.vtd", "old");
  efadtest::WriteFile(dir_ / "home" / "shared" / "doc.vtd", "another file");
  fs::create_directory_symlink("../data/projects/proj", dir_ / "home" / "proj");
  fs::create_symlink("../shared/doc.vtd", dir_ / "data" / "projects" / "proj" / "doc.vtd");
  const fs::path name = dir_ / "home" / "proj" / "doc.vtd";

  std::error_code ec;
  EXPECT_EQ(platform::SaveTargetOf(name, ec), dir_ / "data" / "projects" / "shared" / "doc.vtd");
  EXPECT_FALSE(ec);
  ASSERT_FALSE(platform::WriteFileSafely(name, "new"));
  EXPECT_EQ(efadtest::ReadFile(name), "new") << "read back through the name, the new text";
  EXPECT_EQ(efadtest::ReadFile(dir_ / "home" / "shared" / "doc.vtd"), "another file");
  EXPECT_TRUE(fs::is_symlink(dir_ / "data" / "projects" / "proj" / "doc.vtd"));

  // Relative to the working folder, through the same links.
  const fs::path before = fs::current_path();
  fs::current_path(dir_ / "home");
  EXPECT_FALSE(platform::WriteFileSafely("proj/doc.vtd", "newer"));
  fs::current_path(before);
  EXPECT_EQ(efadtest::ReadFile(name), "newer");
  EXPECT_EQ(efadtest::ReadFile(dir_ / "home" / "shared" / "doc.vtd"), "another file");
}

// A second name of a file replaces whatever had the name in one step: a
// link there is replaced, not written through.
TEST_F(FilesTest, SecondNameReplacesALinkInsteadOfWritingThroughIt) {
  efadtest::WriteFile(dir_ / "doc.vtd", "document");
  efadtest::WriteFile(dir_ / "precious", "precious");
  fs::create_symlink(dir_ / "precious", dir_ / "doc.BAK");
  ASSERT_FALSE(platform::ReplaceWithSecondName(dir_ / "doc.vtd", dir_ / "doc.BAK"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "doc.BAK"));
  EXPECT_TRUE(fs::equivalent(dir_ / "doc.BAK", dir_ / "doc.vtd"));
  EXPECT_EQ(efadtest::ReadFile(dir_ / "precious"), "precious");
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"doc.BAK", "doc.vtd", "precious"}));
}
