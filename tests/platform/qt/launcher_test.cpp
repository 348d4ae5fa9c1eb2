/*
 * Checks how a program name asked for by a job becomes an executable on disk, and how that program
 * is started. The fixture builds throwaway shell scripts in a temporary folder and points PATH and
 * ZENTRIX_ACAD at them, so name lookup is tested against known files. One test then runs such a
 * script for real and reads back the folder and arguments it saw. The last test starts no process:
 * a recording launcher stands in for the current one within a scope.
 */
#include "platform/launcher.h"
#include "platform/qt/qt_launcher.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace platform {
namespace {

class LauncherFixture : public ::testing::Test {
 protected:
  std::filesystem::path Script(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
    std::filesystem::create_directories(folder);
    auto p = folder / name;
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before it is made executable or run.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
  }
  // The tests change both; they are put back when the test ends.
  efadtest::ScopedEnv path_{"PATH", std::getenv("PATH")};
  efadtest::ScopedEnv acad_{"ZENTRIX_ACAD", std::getenv("ZENTRIX_ACAD")};
  efadtest::TempFolder folder_{"launch"};
  // Must stay declared after folder_, since members are initialised in declaration order and this
  // one reads folder_'s path.
  const std::filesystem::path dir_ = folder_.path();
};

TEST_F(LauncherFixture, DistributionProgramInAnyCaseInFolderOrOnPath) {
  auto job = dir_ / "job";
  std::filesystem::create_directories(job);
  // PATH is still the machine's own here, so this expects no morvex to be installed on it.
  EXPECT_FALSE(ResolveProgram("morvex.exe", job));
  auto onPath = Script(dir_ / "bin", "morvex", "true");
  ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  EXPECT_EQ(ResolveProgram("morvex.exe", job), onPath);
  auto local = Script(job, "MorVex.EXE", "true");
  EXPECT_EQ(ResolveProgram("morvex.exe", job), local) << "the job folder comes first";
  // A file that cannot be run is not the program.
  std::filesystem::permissions(local, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ResolveProgram("morvex.exe", job), onPath);
}

// Only the distribution program is the job's own. The helpers of the system
// come from PATH's absolute folders alone, by their exact names: a job
// folder (or a current folder named on PATH) that ships one runs nothing.
TEST_F(LauncherFixture, HelpersComeFromPathAloneNeverFromTheJobFolder) {
  auto job = dir_ / "job";
  for (const char* name : {"xdg-open", "soffice", "wine", "browser", "Firefox", "morvex"}) Script(job, name, "true");
  std::ofstream(job / "viewer.exe") << "MZ windows program";
  // The current folder belongs to the whole process; the checks up to the restoring line are
  // EXPECTs, which carry on after a failure, so the folder is still put back.
  const auto home = std::filesystem::current_path();
  std::filesystem::current_path(job);
  ::setenv("PATH", (".:" + (dir_ / "bin").string() + "::./").c_str(), 1);
  // PATH now holds ".", the bin folder, an empty entry and "./"; all but bin mean the current
  // folder, which is the job folder.
  for (const char* name :
       {"xdg-open", "soffice", "wine", "browser", "firefox", "viewer.exe", "viewer", "./browser", "../job/browser"}) {
    EXPECT_FALSE(ResolveProgram(name, job)) << name;
  }
  EXPECT_FALSE(FindProgramOnPath("soffice"));
  std::string missing;
  EXPECT_FALSE(PlanStart(job / "viewer.exe", {}, &missing)) << "wine is not taken from the current folder";
  EXPECT_EQ(missing, "wine");
  EXPECT_EQ(ResolveProgram("morvex.exe", job), job / "morvex") << "the distribution program is";
  auto opener = Script(dir_ / "bin", "xdg-open", "true");
  EXPECT_EQ(ResolveProgram("xdg-open", job), opener);
  EXPECT_EQ(ResolveProgram(opener.string(), job), opener) << "a full path names its program";
  std::filesystem::current_path(home);
}

TEST_F(LauncherFixture, AutoCadPathMapsToTheNamedProgram) {
  const char* acadPath = "C:\\Program Files\\AutoCAD R14\\acad.exe";
  ::unsetenv("ZENTRIX_ACAD");
  ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  EXPECT_FALSE(ResolveProgram(acadPath, dir_));
  auto acad = Script(dir_ / "bin", "acad", "true");
  EXPECT_EQ(ResolveProgram(acadPath, dir_), acad);
  auto other = Script(dir_ / "cad", "mycad", "true");
  ::setenv("ZENTRIX_ACAD", other.c_str(), 1);
  EXPECT_EQ(ResolveProgram(acadPath, dir_), other);
  ::setenv("ZENTRIX_ACAD", (dir_ / "none").c_str(), 1);
  // The acad script is still in PATH's folder, so a ZENTRIX_ACAD that names no file does not fall
  // back to it.
  EXPECT_FALSE(ResolveProgram(acadPath, dir_));
}

TEST_F(LauncherFixture, StartsWithoutWaitingInTheFolderWithArgumentsAsGiven) {
  auto job = dir_ / "job";
  // The flag is created last, so once it exists out.txt is complete; the brackets show where each
  // argument begins and ends.
  Script(job, "morvex", "pwd > out.txt; for a in \"$@\"; do echo \"[$a]\" >> out.txt; done; touch done.flag");
  ProcessLauncher launcher;
  ASSERT_TRUE(launcher.Start("morvex.exe", {"a b", "$(x);'\"", "路基.VTD"}, job));
  // Start does not wait for the script, so poll for at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(job / "done.flag"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(job / "done.flag"));
  EXPECT_EQ(efadtest::ReadFile(job / "out.txt"),
            std::filesystem::canonical(job).string() + "\n[a b]\n[$(x);'\"]\n[路基.VTD]\n");
  EXPECT_FALSE(launcher.Start("nosuchprogram.exe", {}, job));
}

TEST(Launcher, RecordingDoubleAndScopedInstall) {
  RecordingLauncher rec;
  // Set in capitals but started in lower case below, so the match has to ignore case.
  rec.SetMissing("EFAD2000.EXE");
  {
    ScopedLauncher scope(rec);
    EXPECT_FALSE(CurrentLauncher().Start("efad2000.exe", {}, "/tmp"));
    EXPECT_TRUE(CurrentLauncher().Start("morvex.exe", {"x"}, "/tmp"));
  }
  EXPECT_NE(&CurrentLauncher(), &rec);
  // Two starts were asked for, but the one that failed as missing is not recorded.
  ASSERT_EQ(rec.started().size(), 1u);
  EXPECT_EQ(rec.started()[0].program, "morvex.exe");
  EXPECT_EQ(rec.started()[0].args, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace platform
