// Saves written in place (another member's document in a group's shared
// folder) stopped at every point of their writing, as a kill, a crash or
// a lost power stops them: afterwards every member who looks at the file
// finds it whole (old or new), or finds the save's copy that tells it was
// cut short and holds the whole new contents. Points of the writing are
// chosen by the save's stop points (EFAD_TEST_SAVE_STOP), never by time.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/save_copies.h"
#include "platform/termination.h"
#include "support/shared_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs `work` in a child process as `uid` with the group `gid` (also its
// only further group); the child's wait status.
int StatusAs(unsigned uid, unsigned gid, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const gid_t groups[] = {gid};
    if (::setgroups(1, groups) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(255);
    ::umask(022);
    ::_exit(work());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

// The result of `work` as that user (-1: the child did not end normally).
int ResultAs(unsigned uid, unsigned gid, const std::function<int()>& work) {
  const int status = StatusAs(uid, gid, work);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the file holds exactly these bytes (a failure names sizes, not
// the bytes).
::testing::AssertionResult Holds(const fs::path& file, const std::string& bytes) {
  const std::optional<std::string> now = platform::ReadWholeFile(file);
  if (now == bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file << " holds " << (now ? std::to_string(now->size()) : "no")
                                       << " bytes, not the " << bytes.size() << " expected";
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Text of lines, numbered, so that every block of it differs.
std::string Lines(const char* word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(word) + " " + std::to_string(i) + "\r\n";
  return text;
}

// How a member finds the file: 1 whole old, 2 whole new (no copy tells
// anything), 3 cut short with the whole new contents in its copy, 4 not
// written with the new contents in its copy; for 3 and 4 the save is then
// finished from the copy and the file holds the new contents. 0 anything
// else.
int HowTheFileStands(const fs::path& file, const std::string& old, const std::string& fresh) {
  const std::vector<platform::SaveCopy> copies = platform::FindUnfinishedSaves(file);
  const std::optional<std::string> now = platform::ReadWholeFile(file);
  if (!now) return 0;
  if (copies.empty()) return *now == old ? 1 : *now == fresh ? 2 : 0;
  if (copies.size() != 1) return 0;
  const platform::SaveCopy& copy = copies.front();
  const fs::path extracted = fs::path(platform::TempFolder()) / "extracted";
  fs::remove(extracted);
  if (platform::ExtractSaveCopy(copy, extracted) || platform::ReadWholeFile(extracted) != fresh) return 0;
  fs::remove(extracted);
  int result = 0;
  if (copy.state == platform::SaveCopyState::kCutShort && *now != old && *now != fresh) result = 3;
  if (copy.state == platform::SaveCopyState::kNotWritten && *now == old) result = 4;
  if (result == 0 || platform::RestoreFromSaveCopy(copy)) return 0;
  if (platform::ReadWholeFile(file) != fresh || !platform::FindUnfinishedSaves(file).empty()) return 0;
  return result;
}

class SaveInPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!efadtest::OtherUser::Available()) GTEST_SKIP() << "only root can act as two users";
    scene_.emplace();
    work_ = scene_->home / "work";
    fs::create_directory(work_);
    efadtest::kVictim.Own(work_);
    for (unsigned user : {kOwner, kThird}) {
      const fs::path folder = WorkOf(user);
      fs::create_directory(folder);
      efadtest::OtherUser{user}.Own(folder);
    }
  }
  fs::path WorkOf(unsigned user) const {
    return user == kMember ? work_ : scene_->root / ("work-" + std::to_string(user));
  }
  // `work` as one of the users, in a work folder of the user's own.
  int As(unsigned user, const std::function<int()>& work) {
    return ResultAs(user, user == kThird && !thirdInGroup_ ? user : kGroup, [&] {
      platform::SetTempFolder(WorkOf(user));
      return work();
    });
  }
  // The group's document: the owner's (kIntruder), its group the member's.
  void MakeDocument(const fs::path& file, const std::string& bytes) {
    fs::remove(file);
    efadtest::WriteFile(file, bytes);
    ASSERT_EQ(::chown(file.c_str(), kOwner, kGroup), 0);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read);
  }
  // The member's save, stopped at `point` (none: to its end); the wait
  // status of the saving process.
  int SaveAsMember(const fs::path& file, const std::string& bytes, const std::string& point) {
    return StatusAs(kMember, kGroup, [&] {
      platform::SetTempFolder(work_);
      platform::InstallTerminationCleanup();
      if (!point.empty()) ::setenv("EFAD_TEST_SAVE_STOP", point.c_str(), 1);
      return platform::WriteFileSafely(file, bytes) ? 1 : 0;
    });
  }
  static constexpr unsigned kMember = efadtest::kVictim.id;
  static constexpr unsigned kOwner = efadtest::kIntruder.id;
  static constexpr unsigned kGroup = efadtest::kVictim.id;
  // A third user, a member of the group or outside it.
  static constexpr unsigned kThird = 47103;
  bool thirdInGroup_ = true;
  std::optional<efadtest::SharedFolderScene> scene_;
  fs::path work_;
};

struct StopCase {
  std::string point;
  int stands;
};

// The stop points of a save of `size` new bytes and the standing each
// leaves (HowTheFileStands): every step, and bytes all along the writing
// (`parts` of it, and at the edges of its first blocks).
std::vector<StopCase> StopCases(std::size_t size, int parts = 8) {
  std::vector<StopCase> cases = {{"temporary", 1}, {"copied", 1}, {"published", 4}, {"write:0", 4}};
  for (std::size_t at : {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, size - 1})
    cases.push_back({"write:" + std::to_string(at), 3});
  for (int part = 1; part < parts; ++part) cases.push_back({"write:" + std::to_string(size * part / parts), 3});
  cases.push_back({"written", 2});
  cases.push_back({"synced", 2});
  cases.push_back({"", 2});
  return cases;
}

// A member's save of the group's document killed at each point: the owner,
// who may not remove the member's files, and the member find the file
// whole or the copy that gives the whole new contents back; finished from
// the copy the file is new and keeps its owner, group and mode; nothing
// stays beside it nor in the member's work folder once the member has
// looked.
TEST_F(SaveInPlaceTest, AKilledSaveLeavesTheFileWholeOrACopyThatTellsIt) {
  const fs::path plan = scene_->shared / "plan.vtd";
  // A document of 200,000 lines saved longer; one of 30,000 saved shorter.
  for (const auto& texts : {std::pair{Lines("old line", 200000), Lines("new longer line", 200000)},
                            std::pair{Lines("old line", 30000), Lines("new", 12000)}}) {
    const std::string& old = texts.first;
    const std::string& fresh = texts.second;
    for (const StopCase& c : StopCases(fresh.size(), fresh.size() > old.size() ? 8 : 2)) {
      SCOPED_TRACE((fresh.size() > old.size() ? "longer, " : "shorter, ") + (c.point.empty() ? "whole" : c.point));
      MakeDocument(plan, old);
      const int status = SaveAsMember(plan, fresh, c.point);
      if (c.point.empty()) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      }
      // The owner looks first, the member then; the file is then whole.
      const unsigned first = c.point.size() % 2 == 0 ? kOwner : kMember;
      EXPECT_EQ(As(first, [&] { return HowTheFileStands(plan, old, fresh); }), c.stands);
      EXPECT_EQ(As(kMember, [&] { return HowTheFileStands(plan, old, c.stands == 1 ? old : fresh); }),
                c.stands == 1 ? 1 : 2);
      struct stat st {};
      ASSERT_EQ(::stat(plan.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOwner);
      EXPECT_EQ(st.st_gid, kGroup);
      EXPECT_EQ(st.st_mode & 07777, 0664u);
      EXPECT_EQ(FolderNames(scene_->shared), std::vector<std::string>{"plan.vtd"});
      EXPECT_TRUE(FolderNames(work_).empty());
    }
  }
}

// The copy beside the file is readable by those who may read the file and
// by nobody else, and is the file's coded bytes as the save wrote them.
TEST_F(SaveInPlaceTest, TheCopyHasTheFilesGroupAndNoMoreAccess) {
  const fs::path plan = scene_->shared / "plan.vtd";
  const std::string coded = std::string("\x1A\xEF\xAD coded", 9) + std::string(70000, '\xC5');
  struct Case {
    const char* what;
    mode_t mode;
  };
  for (const Case& c : {Case{"group and others read", 0664}, Case{"group alone", 0660}}) {
    SCOPED_TRACE(c.what);
    MakeDocument(plan, "old");
    ASSERT_EQ(::chmod(plan.c_str(), c.mode), 0);
    EXPECT_TRUE(WIFSIGNALED(SaveAsMember(plan, coded, "published")));
    std::vector<std::string> names = FolderNames(scene_->shared);
    ASSERT_EQ(names.size(), 2u);
    const fs::path copy = scene_->shared / names.front();
    EXPECT_EQ(names.front().rfind(".plan.vtd.recover-", 0), 0u) << names.front();
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kMember);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(platform::ReadWholeFile(copy)->substr(0, coded.size()), coded);
    // Someone outside the group reads nothing of it when the file is the
    // group's alone.
    thirdInGroup_ = false;
    const int outsider = As(kThird, [&] { return platform::ReadWholeFile(copy) ? 1 : 0; });
    thirdInGroup_ = true;
    EXPECT_EQ(outsider, c.mode & 04 ? 1 : 0);
    ASSERT_EQ(As(kMember, [&] { return HowTheFileStands(plan, "old", coded); }), 4);
  }
}

// A save stopped while it writes (not killed): whoever opens the file then
// is given the whole new contents from the copy, which its save holds; the
// copy is neither emptied nor taken for one of a killed save. Once the
// save goes on, it ends as any save.
TEST_F(SaveInPlaceTest, ASaveUnderWayIsToldByItsCopy) {
  const fs::path plan = scene_->shared / "plan.vtd";
  const std::string old = Lines("old", 20000);
  const std::string fresh = Lines("new", 25000);
  MakeDocument(plan, old);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    const gid_t groups[] = {kGroup};
    if (::setgroups(1, groups) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
        ::setresuid(kMember, kMember, kMember) != 0)
      ::_exit(255);
    platform::SetTempFolder(work_);
    ::setenv("EFAD_TEST_SAVE_STOP", ("write:" + std::to_string(fresh.size() / 2) + "/STOP").c_str(), 1);
    ::_exit(platform::WriteFileSafely(plan, fresh) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, WUNTRACED), saver);
  ASSERT_TRUE(WIFSTOPPED(status));
  const int seen = As(kOwner, [&] {
    const std::vector<platform::SaveCopy> copies = platform::FindUnfinishedSaves(plan);
    if (copies.size() != 1 || copies[0].state != platform::SaveCopyState::kRunning) return 1;
    if (platform::DismissSaveCopy(copies[0].path)) return 2;
    const fs::path extracted = fs::path(platform::TempFolder()) / "running";
    fs::remove(extracted);
    if (platform::ExtractSaveCopy(copies[0], extracted) || platform::ReadWholeFile(extracted) != fresh) return 3;
    fs::remove(extracted);
    return platform::RestoreFromSaveCopy(copies[0]) == std::errc::device_or_resource_busy ? 0 : 4;
  });
  EXPECT_EQ(seen, 0);
  ::kill(saver, SIGCONT);
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Holds(plan, fresh));
  EXPECT_EQ(FolderNames(scene_->shared), std::vector<std::string>{"plan.vtd"});
}

// Finishing a save from its copy is itself written in place: killed on the
// way, it leaves the copy, which the next open finds and finishes from.
TEST_F(SaveInPlaceTest, AFinishingKilledOnTheWayIsFinishedByTheNextOpen) {
  const fs::path plan = scene_->shared / "plan.vtd";
  const std::string old = Lines("old", 20000);
  const std::string fresh = Lines("new", 24000);
  MakeDocument(plan, old);
  EXPECT_TRUE(WIFSIGNALED(SaveAsMember(plan, fresh, "write:100000")));
  for (const std::string& stop : {std::string("write:0"), std::string("write:1"),
                                  "write:" + std::to_string(fresh.size() * 2 / 3), std::string("written")}) {
    SCOPED_TRACE(stop);
    const int status = StatusAs(kOwner, kGroup, [&] {
      platform::SetTempFolder(WorkOf(kOwner));
      ::setenv("EFAD_TEST_SAVE_STOP", stop.c_str(), 1);
      const std::vector<platform::SaveCopy> copies = platform::FindUnfinishedSaves(plan);
      if (copies.size() != 1) return 1;
      return platform::RestoreFromSaveCopy(copies[0]) ? 2 : 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    const std::optional<std::string> now = platform::ReadWholeFile(plan);
    EXPECT_NE(now, old);
    if (stop == "written") {
      EXPECT_TRUE(Holds(plan, fresh));
    }
  }
  EXPECT_EQ(As(kOwner, [&] { return HowTheFileStands(plan, old, fresh); }), 2);
  EXPECT_EQ(As(kMember, [&] { return HowTheFileStands(plan, old, fresh); }), 2);
  EXPECT_EQ(FolderNames(scene_->shared), std::vector<std::string>{"plan.vtd"});
}

// Copies that tell nothing go: of a save that ended, of a file replaced or
// written by another save since, of a save emptied by another member; one
// of another user that the user may neither remove nor write stays, but
// tells nothing either.
TEST_F(SaveInPlaceTest, CopiesThatTellNothingGo) {
  const fs::path plan = scene_->shared / "plan.vtd";
  const std::string old = Lines("old", 20000);
  const std::string fresh = Lines("new", 20000);
  auto copies = [&] {
    std::vector<std::string> names = FolderNames(scene_->shared);
    std::erase(names, std::string("plan.vtd"));
    return names;
  };
  // Cut short, then written whole by the owner (a new file by a rename).
  MakeDocument(plan, old);
  EXPECT_TRUE(WIFSIGNALED(SaveAsMember(plan, fresh, "write:70000")));
  ASSERT_EQ(copies().size(), 1u);
  ASSERT_EQ(As(kOwner, [&] { return platform::WriteFileSafely(plan, "owner's") ? 1 : 0; }), 0);
  EXPECT_EQ(As(kOwner, [&] { return static_cast<int>(platform::FindUnfinishedSaves(plan).size()); }), 0);
  EXPECT_EQ(copies().size(), 1u) << "the member's copy stays for the member, telling nothing";
  EXPECT_EQ(As(kMember, [&] { return static_cast<int>(platform::FindUnfinishedSaves(plan).size()); }), 0);
  EXPECT_TRUE(copies().empty()) << "the member's own look takes it away";

  // Cut short, then saved in place by another member: the copy is emptied.
  MakeDocument(plan, old);
  EXPECT_TRUE(WIFSIGNALED(SaveAsMember(plan, fresh, "write:70000")));
  ASSERT_EQ(As(kThird, [&] { return platform::WriteFileSafely(plan, "third member's") ? 1 : 0; }), 0);
  EXPECT_TRUE(Holds(plan, "third member's"));
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_EQ(fs::file_size(scene_->shared / copies().front()), 0u) << "emptied by the member who may not remove it";
  EXPECT_EQ(As(kMember, [&] { return static_cast<int>(platform::FindUnfinishedSaves(plan).size()); }), 0);
  EXPECT_TRUE(copies().empty());

  // Cut short, then changed by a program that knows nothing of copies.
  MakeDocument(plan, old);
  EXPECT_TRUE(WIFSIGNALED(SaveAsMember(plan, fresh, "write:70000")));
  efadtest::WriteFile(plan, "edited by hand");
  EXPECT_EQ(As(kMember, [&] { return static_cast<int>(platform::FindUnfinishedSaves(plan).size()); }), 0);
  EXPECT_TRUE(copies().empty());
}

// Where the member may make no file beside the document, the copy is kept
// in the member's work folder: the member finds it there, by the file's
// path, at the next open of the file or the next start.
TEST_F(SaveInPlaceTest, WithoutRoomBesideTheFileTheCopyIsTheMembersOwn) {
  const fs::path folder = scene_->root / "owners";
  fs::create_directory(folder);
  efadtest::kIntruder.Own(folder);
  const fs::path plan = folder / "plan.vtd";
  const std::string old = Lines("old", 20000);
  const std::string fresh = Lines("new", 26000);
  for (const StopCase& c : StopCases(fresh.size(), 2)) {
    SCOPED_TRACE(c.point.empty() ? "whole" : c.point);
    MakeDocument(plan, old);
    SaveAsMember(plan, fresh, c.point);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"plan.vtd"});
    const bool atStart = c.point.size() % 2 == 0;
    const int stands = As(kMember, [&] {
      platform::SetTempFolder(work_);
      if (!atStart) return HowTheFileStands(plan, old, fresh);
      // A start finds the copies by the files they are of.
      const std::vector<platform::SaveCopy> found = platform::FindUnfinishedSavesInWorkFolder();
      if (found.empty()) {
        const std::optional<std::string> now = platform::ReadWholeFile(plan);
        return now == old ? 1 : now == fresh ? 2 : 0;
      }
      if (found.size() != 1 || found[0].target != plan) return 0;
      return HowTheFileStands(plan, old, fresh);
    });
    EXPECT_EQ(stands, c.stands);
    EXPECT_TRUE(FolderNames(work_).empty());
  }
}

// A save told to end (SIGTERM, SIGINT, SIGHUP) while it makes its
// temporary leaves none and the old file; one told while it writes a file
// in place ends its writing first, the file whole and new.
TEST_F(SaveInPlaceTest, ASaveToldToEndLeavesNoTemporaryAndNoHalfFile) {
  const fs::path own = scene_->shared / "own.pdf";
  const fs::path plan = scene_->shared / "plan.vtd";
  const std::string old = Lines("old", 20000);
  const std::string fresh = Lines("new", 20000);
  for (const char* sig : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(sig);
    const int number = std::string(sig) == "TERM" ? SIGTERM : std::string(sig) == "INT" ? SIGINT : SIGHUP;
    efadtest::WriteFile(own, "old pdf");
    efadtest::kVictim.Own(own);
    int status = SaveAsMember(own, "new pdf", std::string("temporary:own.pdf/") + sig);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    EXPECT_TRUE(Holds(own, "old pdf"));
    MakeDocument(plan, old);
    status = SaveAsMember(plan, fresh, "write:" + std::to_string(fresh.size() / 3) + "/" + sig);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    EXPECT_TRUE(Holds(plan, fresh));
    EXPECT_EQ(FolderNames(scene_->shared), (std::vector<std::string>{"own.pdf", "plan.vtd"}));
  }
}

}  // namespace
