// A helper program run under its keeper ends with the program that
// started it, however that program ends, and its folder goes; its time
// limit holds; one that cannot start says so.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/bound_child.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class BoundChildTest : public ::testing::Test {
 protected:
  fs::path Script(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    efadtest::WriteFile(path, text);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  efadtest::TempFolder folder_{"efad_bound_child"};
  const fs::path dir_ = folder_.path();
};

// Waits until the file is there (the helper writes it as it starts); a
// helper that never starts ends the wait with the program that runs it.
bool WaitForFile(const fs::path& file, pid_t runner) {
  while (!fs::exists(file)) {
    if (::waitpid(runner, nullptr, WNOHANG) == runner) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits for a process that is not a child of this one to end.
void WaitForEnd(int pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;  // already gone
  pollfd gone{fd, POLLIN, 0};
  while (::poll(&gone, 1, -1) < 0 && errno == EINTR) {}
  ::close(fd);
}

// The program that started the helper is killed: the helper and the
// process it started end, and the folder of the run goes (its lock is
// held until then, so that no start takes it meanwhile).
TEST_F(BoundChildTest, TheHelperEndsWithTheKilledProgramAndItsFolderGoes) {
  const fs::path pids = dir_ / "pids";
  const fs::path helper = Script("helper", "#!/bin/sh\nsleep 300 &\necho $$ $! > '" + pids.string() + ".new'\nmv '" +
                                               pids.string() + ".new' '" + pids.string() + "'\nwait\n");
  const fs::path work = dir_ / "work";
  fs::create_directory(work);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    platform::RunFolder folder(work, "run-");
    efadtest::WriteFile(folder.Path() / "in", "a copy of the document");
    platform::BoundChildRun run;
    run.program = helper;
    run.log = folder.Path() / "log";
    run.limit = std::chrono::hours(1);
    run.folder = folder.Path();
    run.folderLock = folder.LockDescriptor();
    ::_exit(platform::RunBoundChild(run) == 0 ? 0 : 1);
  }
  ASSERT_TRUE(WaitForFile(pids, program));
  int shell = 0, sleeper = 0;
  std::ifstream(pids) >> shell >> sleeper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  const std::vector<fs::path> runs = {fs::directory_iterator(work), fs::directory_iterator()};
  ASSERT_EQ(runs.size(), 1u);
  const int lock = ::open(runs[0].c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  WaitForEnd(shell);
  WaitForEnd(sleeper);
  // The keeper holds the folder until it has removed it.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  ::close(lock);
  EXPECT_FALSE(fs::exists(runs[0]));
  EXPECT_TRUE(fs::is_empty(work));
}

// A helper ended within its limit gives its exit status; one that runs
// too long is stopped with everything it started; one that is not there
// does not start.
TEST_F(BoundChildTest, StatusLimitAndAHelperThatCannotStart) {
  platform::BoundChildRun run;
  run.log = dir_ / "log";
  run.program = Script("three", "#!/bin/sh\necho out\nexit 3\n");
  EXPECT_EQ(platform::RunBoundChild(run), 3);
  EXPECT_EQ(efadtest::ReadFile(dir_ / "log"), "out\n");

  const fs::path pids = dir_ / "slow.pid";
  run.program = Script("slow", "#!/bin/sh\nsleep 300 &\necho $! > '" + pids.string() + "'\nwait\n");
  run.limit = std::chrono::seconds(1);
  EXPECT_EQ(platform::RunBoundChild(run), platform::kBoundChildTimeLimit);
  int sleeper = 0;
  std::ifstream(pids) >> sleeper;
  ASSERT_GT(sleeper, 0);
  WaitForEnd(sleeper);  // ended by the keeper, else the test waits for ever

  run.program = dir_ / "missing";
  EXPECT_EQ(platform::RunBoundChild(run), platform::kBoundChildNotStarted);
}

}  // namespace
