// The work folder: chosen by one rule, held by the program that works in
// it, never in a folder another user may move it out of, and what crashed
// runs left in the user's other work folders found again.
#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

mode_t WorkFolderModeOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Everybody may pass through the test's folder (another user's tests).
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(home_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::create_directories(tmp_);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit);
  }
  efadtest::TempFolder folder_{"efad_work_folder"};
  const fs::path dir_ = folder_.path();
  const fs::path home_ = dir_ / "home";
  const fs::path runtime_ = dir_ / "runtime";
  const fs::path tmp_ = dir_ / "tmp";
  efadtest::ScopedEnv homeEnv_{"HOME", home_.c_str()};
  efadtest::ScopedEnv cacheEnv_{"XDG_CACHE_HOME", nullptr};
  efadtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.c_str()};
  efadtest::ScopedEnv tmpEnv_{"TMPDIR", tmp_.c_str()};
  const std::string uid_ = std::to_string(::geteuid());
};

std::error_code FolderTestPasses(const fs::path&) { return {}; }

// The names in their order: the cache folder (on the disk), the session's
// runtime folder, the one named for the user in the temporary folder.
TEST_F(WorkFolderTest, NamesComeCacheFirst) {
  EXPECT_EQ(platform::WorkFolderNames(),
            (std::vector<fs::path>{home_ / ".cache" / "efad2000", runtime_ / "efad2000", tmp_ / ("efad2000-" + uid_)}));
  efadtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  efadtest::ScopedEnv named("XDG_CACHE_HOME", (dir_ / "cache").c_str());
  EXPECT_EQ(platform::WorkFolderNames(),
            (std::vector<fs::path>{dir_ / "cache" / "efad2000", tmp_ / ("efad2000-" + uid_)}));
  EXPECT_EQ(platform::FreshWorkFolderPrefix(), "efad2000-" + uid_ + "-");
}

// A folder on the way that another user may write in without the sticky
// bit, or that another user owns, lets that user move the work folder away
// and put one of theirs in its place: it is found, wherever it stands (as
// written or where a link leads). A sticky folder of root's or the user's
// (as /tmp) and the user's own folders are no such folder.
TEST_F(WorkFolderTest, FolderAnotherUserMayWriteInIsFoundOnTheWay) {
  const bool root = efadtest::OtherUser::Available();
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<fs::path(const fs::path&)> make;  // the work folder's name; the foreign folder is "x"
    bool foreign;
  };
  const fs::perms open = fs::perms::all;
  const fs::perms usual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
  const Case cases[] = {
      {"folders of the user's", false,
       [&](const fs::path& at) {
         fs::create_directories(at / "x" / "cache");
         fs::permissions(at / "x", usual);
         return at / "x" / "cache" / "efad2000";
       },
       false},
      {"a folder open to all, not sticky", false,
       [&](const fs::path& at) {
         fs::create_directories(at / "x");
         fs::permissions(at / "x", open);
         return at / "x" / "efad2000";
       },
       true},
      {"a folder open to all above, not sticky", false,
       [&](const fs::path& at) {
         fs::create_directories(at / "x" / "mine" / "cache");
         fs::permissions(at / "x", open);
         fs::permissions(at / "x" / "mine", fs::perms::owner_all);
         return at / "x" / "mine" / "cache" / "efad2000";
       },
       true},
      {"a sticky folder open to all, as /tmp", false,
       [&](const fs::path& at) {
         fs::create_directories(at / "x");
         fs::permissions(at / "x", open | fs::perms::sticky_bit);
         return at / "x" / "efad2000";
       },
       false},
      {"a link to a folder open to all", false,
       [&](const fs::path& at) {
         fs::create_directories(at / "x" / "cache");
         fs::permissions(at / "x", open);
         fs::create_directory_symlink(at / "x", at / "link");
         return at / "link" / "cache" / "efad2000";
       },
       true},
      {"a folder of another user", true,
       [&](const fs::path& at) {
         fs::create_directories(at / "x" / "cache");
         fs::permissions(at / "x", usual);
         efadtest::kVictim.Own(at / "x");
         return at / "x" / "cache" / "efad2000";
       },
       true},
      {"a sticky folder open to all of another user", true,
       [&](const fs::path& at) {
         fs::create_directories(at / "x");
         fs::permissions(at / "x", open | fs::perms::sticky_bit);
         efadtest::kVictim.Own(at / "x");
         return at / "x" / "efad2000";
       },
       true},
      {"a folder a group of others may write in", true,
       [&](const fs::path& at) {
         fs::create_directories(at / "x");
         fs::permissions(at / "x", usual | fs::perms::group_write);
         EXPECT_EQ(::chown((at / "x").c_str(), 0, efadtest::kVictim.id), 0);
         return at / "x" / "efad2000";
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    const fs::path at = dir_ / ("case" + std::to_string(n++));
    fs::create_directory(at);
    const fs::path name = c.make(at);
    const fs::path found = platform::ForeignWritableFolderAbove(name);
    if (c.foreign) {
      EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(at / "x"));
    } else {
      EXPECT_TRUE(found.empty()) << found;
    }
  }
}

// The first name that can be had and takes the write test is the work
// folder, held by this program: a name under a folder others may write in
// is refused (and told), one whose disk takes no file is passed over, and
// a name another program holds stops the choice there (that program works
// in it). When none serves, a folder of a new name in the temporary folder,
// which goes at the end unless kept.
TEST_F(WorkFolderTest, TakeGoesThroughTheNamesInOrder) {
  const fs::path open = dir_ / "open";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  const fs::path refused = open / "efad2000";
  const fs::path full = dir_ / "full" / "efad2000";
  const fs::path good = dir_ / "good" / "efad2000";
  const auto test = [&full](const fs::path& folder) {
    return folder == full ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  };
  {
    platform::WorkFolder work = platform::WorkFolder::Take({refused, full, good}, true, test);
    ASSERT_EQ(work.GetState(), platform::WorkFolder::State::kOwned);
    EXPECT_EQ(work.Path(), good);
    EXPECT_FALSE(work.IsFresh());
    EXPECT_EQ(WorkFolderModeOf(good), 0700u);
    EXPECT_FALSE(fs::exists(refused)) << "nothing is made where another user could move it";
    ASSERT_EQ(work.Trials().size(), 2u);
    EXPECT_EQ(work.Trials()[0].foreign, open);
    EXPECT_EQ(work.Trials()[1].folder, full);
    EXPECT_TRUE(work.Trials()[1].tested);
    EXPECT_EQ(work.Trials()[1].error, std::errc::no_space_on_device);
    ASSERT_EQ(work.Refusals().size(), 1u);
    EXPECT_EQ(work.Refusals()[0].folder, refused);
    EXPECT_TRUE(platform::IsFolderHeld(good));

    // A second start finds it held and goes no further.
    platform::WorkFolder second = platform::WorkFolder::Take({full, good, dir_ / "later"}, true, test);
    EXPECT_EQ(second.GetState(), platform::WorkFolder::State::kHeldByAnother);
    EXPECT_EQ(second.Path(), good);
    EXPECT_FALSE(fs::exists(dir_ / "later"));
  }
  EXPECT_FALSE(platform::IsFolderHeld(good)) << "the lock goes with the program";

  // Nothing serves: a fresh folder, the user's alone, gone at the end.
  fs::path fresh;
  {
    platform::WorkFolder work = platform::WorkFolder::Take({refused, full}, true, test);
    ASSERT_EQ(work.GetState(), platform::WorkFolder::State::kOwned);
    fresh = work.Path();
    EXPECT_TRUE(work.IsFresh());
    EXPECT_EQ(fresh.parent_path(), tmp_);
    EXPECT_EQ(fresh.filename().string().size(), platform::FreshWorkFolderPrefix().size() + 6);
    EXPECT_EQ(fresh.filename().string().rfind(platform::FreshWorkFolderPrefix(), 0), 0u);
    EXPECT_EQ(WorkFolderModeOf(fresh), 0700u);
    EXPECT_TRUE(platform::IsFolderHeld(fresh));
  }
  EXPECT_FALSE(fs::exists(fresh));
  {
    platform::WorkFolder work = platform::WorkFolder::Take({full}, true, test);
    fresh = work.Path();
    work.Keep();
  }
  EXPECT_TRUE(fs::is_directory(fresh)) << "kept for the next start";
  EXPECT_FALSE(platform::IsFolderHeld(fresh));

  // Without a fresh folder allowed, none: the trials say why.
  platform::WorkFolder none = platform::WorkFolder::Take({refused, full}, false, test);
  EXPECT_EQ(none.GetState(), platform::WorkFolder::State::kNone);
  EXPECT_EQ(none.Trials().size(), 2u);
}

// A job (a print job) works in a locked folder of its own inside the first
// name that can be had, a program working there or not, and leaves nothing.
TEST_F(WorkFolderTest, AJobWorksInAFolderOfItsOwn) {
  const fs::path cache = home_ / ".cache" / "efad2000";
  for (const bool programRuns : {false, true}) {
    SCOPED_TRACE(programRuns ? "beside a program" : "alone");
    std::optional<platform::WorkFolder> program;
    if (programRuns) {
      program = platform::WorkFolder::Take(platform::WorkFolderNames(), true, FolderTestPasses);
      ASSERT_EQ(program->Path(), cache);
    }
    fs::path job;
    {
      platform::WorkFolder work =
          platform::WorkFolder::TakeForJob(platform::WorkFolderNames(), true, FolderTestPasses, "print-");
      ASSERT_EQ(work.GetState(), platform::WorkFolder::State::kOwned);
      job = work.Path();
      EXPECT_EQ(job.parent_path(), cache);
      EXPECT_EQ(job.filename().string().rfind("print-", 0), 0u);
      EXPECT_EQ(work.BesideAnother(), programRuns);
      EXPECT_EQ(platform::IsFolderHeld(cache), programRuns) << "the job does not take the program's place";
    }
    EXPECT_FALSE(fs::exists(job));
  }
}

// What crashed runs left: a backup in a fresh folder or in another name of
// the user's is found and held; a fresh folder with nothing to offer goes.
// Never a folder a live program holds, nor one that is not the user's alone
// (open to others, a link, another user's), nor a backup another start
// holds, nor the program's own folder.
TEST_F(WorkFolderTest, WhatCrashedRunsLeftIsFoundAndEmptyFreshFoldersGo) {
  const std::string prefix = platform::FreshWorkFolderPrefix();
  auto fresh = [&](const char* tail, mode_t mode, bool backup) {
    const fs::path f = tmp_ / (prefix + tail);
    fs::create_directory(f);
    ::chmod(f.c_str(), mode);
    efadtest::WriteFile(f / "EFADTEST.TMP", std::string(4, '\0'));
    if (backup) efadtest::WriteFile(f / "EFAD20BK.TMP", std::string("backup of ") + tail);
    return f;
  };
  const fs::path crashed = fresh("Crash1", 0700, true);
  const fs::path empty = fresh("Empty1", 0700, false);
  const fs::path open = fresh("Open11", 0755, true);
  const fs::path live = fresh("Live11", 0700, true);
  const fs::path claimed = fresh("Claim1", 0700, true);
  // Names that only look like a fresh folder's: too short, too long, a
  // character no fresh name holds.
  const fs::path shortName = tmp_ / (prefix + "abc");
  const fs::path longName = tmp_ / (prefix + "Long123");
  const fs::path oddName = tmp_ / (prefix + "Odd-11");
  for (const fs::path& f : {shortName, longName, oddName}) {
    fs::create_directory(f);
    fs::permissions(f, fs::perms::owner_all);
  }
  fs::create_directories(dir_ / "elsewhere");
  efadtest::WriteFile(dir_ / "elsewhere" / "EFAD20BK.TMP", "planted");
  fs::permissions(dir_ / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(dir_ / "elsewhere", tmp_ / (prefix + "Link11"));
  fs::path foreign;
  if (efadtest::OtherUser::Available()) {
    foreign = fresh("Other1", 0700, true);
    efadtest::kVictim.Own(foreign);
    efadtest::kVictim.Own(foreign / "EFAD20BK.TMP");
  }
  // A program works in one; another start offers the backup of another.
  const platform::FolderLock liveProgram(live);
  ASSERT_TRUE(liveProgram.IsHeld());
  std::unique_ptr<platform::HeldBackup> otherStart = platform::HeldBackup::Hold(claimed, "EFAD20BK.TMP", true);
  ASSERT_TRUE(otherStart);
  // The runtime folder held a crashed run's backup; this program works in
  // the cache folder, with a backup of its own.
  const fs::path runtimeFolder = runtime_ / "efad2000";
  fs::create_directory(runtimeFolder);
  fs::permissions(runtimeFolder, fs::perms::owner_all);
  efadtest::WriteFile(runtimeFolder / "EFAD20BK.TMP", "backup in the runtime folder");
  const fs::path own = home_ / ".cache" / "efad2000";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  efadtest::WriteFile(own / "EFAD20BK.TMP", "own backup");

  std::vector<std::unique_ptr<platform::HeldBackup>> found = platform::FindLeftBackups(own, "EFAD20BK.TMP");
  std::vector<fs::path> files;
  for (const auto& held : found) files.push_back(held->File());
  std::sort(files.begin(), files.end());
  std::vector<fs::path> expected = {crashed / "EFAD20BK.TMP", runtimeFolder / "EFAD20BK.TMP"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  EXPECT_FALSE(fs::exists(empty)) << "a fresh folder with nothing to offer goes";
  for (const fs::path& stays : {open, live, claimed, shortName, longName, oddName, dir_ / "elsewhere"})
    EXPECT_TRUE(fs::exists(stays)) << stays;
  EXPECT_TRUE(fs::exists(open / "EFAD20BK.TMP"));
  EXPECT_TRUE(fs::exists(claimed / "EFAD20BK.TMP"));
  EXPECT_TRUE(fs::exists(live / "EFAD20BK.TMP"));
  if (!foreign.empty()) {
    EXPECT_TRUE(fs::exists(foreign / "EFAD20BK.TMP"));
  }

  // While they are held no other start finds them.
  EXPECT_TRUE(platform::FindLeftBackups(own, "EFAD20BK.TMP").empty());

  // Removed at the end: the fresh folder with all it holds, the backup of a
  // name alone; a backup a program has taken up meanwhile stays.
  for (auto& held : found) {
    if (held->IsFresh()) {
      held->Remove();
      EXPECT_FALSE(fs::exists(crashed));
    } else {
      const platform::FolderLock newProgram(runtimeFolder);
      held->Remove();
      EXPECT_TRUE(fs::exists(runtimeFolder / "EFAD20BK.TMP")) << "a program works there now";
    }
  }
  found.clear();
  found = platform::FindLeftBackups(own, "EFAD20BK.TMP");
  ASSERT_EQ(found.size(), 1u);
  found[0]->Remove();
  EXPECT_FALSE(fs::exists(runtimeFolder / "EFAD20BK.TMP"));
  EXPECT_TRUE(fs::is_directory(runtimeFolder)) << "a named folder stays";
  EXPECT_EQ(efadtest::ReadFile(own / "EFAD20BK.TMP"), "own backup");
}

// A backup another start holds (it offers it) is not removed at exit.
// A start with no named folder to work in looks for a program that works in
// a fresh folder: one held with its socket there, never its own, one
// without a socket (a start that looks in passing, a print job) or one
// others have access to.
TEST_F(WorkFolderTest, AProgramInAFreshFolderIsFound) {
  const std::string prefix = platform::FreshWorkFolderPrefix();
  auto fresh = [&](const char* tail, mode_t mode, bool socket) {
    const fs::path f = tmp_ / (prefix + tail);
    fs::create_directory(f);
    ::chmod(f.c_str(), mode);
    if (socket) efadtest::WriteFile(f / "efad2000.socket", "");
    return f;
  };
  const fs::path own = fresh("Own111", 0700, true);
  const fs::path open = fresh("Open11", 0755, true);
  const fs::path quiet = fresh("Quiet1", 0700, false);
  const fs::path ended = fresh("Ended1", 0700, true);
  const platform::FolderLock ownLock(own), openLock(open), quietLock(quiet);
  EXPECT_EQ(platform::LiveFreshWorkFolder(own, "efad2000.socket"), fs::path()) << "none but the start's own";

  const fs::path live = fresh("Live11", 0700, true);
  std::optional<platform::FolderLock> program(std::in_place, live);
  ASSERT_TRUE(program->IsHeld());
  EXPECT_EQ(platform::LiveFreshWorkFolder(own, "efad2000.socket"), live);
  program.reset();
  EXPECT_EQ(platform::LiveFreshWorkFolder(own, "efad2000.socket"), fs::path()) << "the program ended";
  EXPECT_TRUE(fs::exists(ended) && fs::exists(live)) << "nothing removed";
}

TEST_F(WorkFolderTest, ABackupAnotherStartHoldsIsNotRemoved) {
  const fs::path folder = dir_ / "work";
  fs::create_directory(folder);
  efadtest::WriteFile(folder / "EFAD20BK.TMP", "offered elsewhere");
  {
    std::unique_ptr<platform::HeldBackup> held = platform::HeldBackup::Hold(folder, "EFAD20BK.TMP", false);
    ASSERT_TRUE(held);
    EXPECT_FALSE(platform::HeldBackup::Hold(folder, "EFAD20BK.TMP", false)) << "one start at a time";
    platform::RemoveUnlessHeld(folder / "EFAD20BK.TMP");
    EXPECT_TRUE(fs::exists(folder / "EFAD20BK.TMP"));
  }
  platform::RemoveUnlessHeld(folder / "EFAD20BK.TMP");
  EXPECT_FALSE(fs::exists(folder / "EFAD20BK.TMP"));
  // A link in the backup's place is neither held nor followed.
  efadtest::WriteFile(dir_ / "target", "x");
  fs::create_symlink(dir_ / "target", folder / "EFAD20BK.TMP");
  EXPECT_FALSE(platform::HeldBackup::Hold(folder, "EFAD20BK.TMP", false));
}

}  // namespace
