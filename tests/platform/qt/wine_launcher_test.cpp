// Windows programs start through wine: a fake Windows executable (its first
// bytes "MZ") and a fake wine on PATH that writes down how it was started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/launcher.h"
#include "platform/qt/qt_launcher.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& bytes, bool executable) {
  std::ofstream(p, std::ios::binary) << bytes;
  if (executable) ::chmod(p.c_str(), 0755);
}

// Polls up to 500 times, 10 ms apart, so about five seconds; a file that never comes reads as an
// empty string. It reads as soon as the name exists, so a writer must put the file there complete.
std::string ReadWhenThere(const fs::path& p) {
  for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WineLauncher : public ::testing::Test {
 protected:
  // PATH holds the test's own bin folder alone, so an installed wine cannot be found and the
  // scripts must name their tools by full path.
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "job");
    ::setenv("PATH", (root_ / "bin").c_str(), 1);
  }
  efadtest::ScopedEnv path_{"PATH", std::getenv("PATH")};
  efadtest::TempFolder folder_{"zxwine"};
  // Stays below folder_: members are initialised in the order declared, and this one reads the
  // folder's path.
  const fs::path root_ = folder_.path();
};

TEST_F(WineLauncher, WindowsProgramsAreKnownByNameOrFirstBytes) {
  Write(root_ / "a.exe", "#!/bin/sh\n", true);
  Write(root_ / "b.EXE", "\x01\x02", false);
  Write(root_ / "c", "MZ\x90\x00", false);
  // The literal is split because the E would otherwise be read as another hex digit of the escape.
  Write(root_ / "d",
        "\x7f"
        "ELF",
        true);
  EXPECT_FALSE(platform::IsWindowsProgram(root_ / "a.exe"));  // a script of this system
  EXPECT_TRUE(platform::IsWindowsProgram(root_ / "b.EXE"));
  EXPECT_TRUE(platform::IsWindowsProgram(root_ / "c"));
  EXPECT_FALSE(platform::IsWindowsProgram(root_ / "d"));
}

TEST_F(WineLauncher, WindowsProgramRunsThroughWineWithItsArgumentsAndFolder) {
  // The explicit length 4 keeps the zero byte, where a plain literal would end. The name is in
  // capitals, yet the start below asks for it in small letters.
  Write(root_ / "job" / "MORVEX.EXE", std::string("MZ\x90\x00", 4) + "not a program of this system", false);
  const fs::path log = root_ / "wine.log";
  // Writes the folder and each argument on its own line to a .part file, then renames it, so the
  // waiting reader never sees half a log.
  Write(root_ / "bin" / "wine",
        "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + log.string() + ".part' && /bin/mv '" + log.string() +
            ".part' '" + log.string() + "'\n",
        true);
  platform::ProcessLauncher launcher;
  ASSERT_TRUE(launcher.Start("morvex.exe", {"a b", "c"}, root_ / "job"));
  EXPECT_EQ(ReadWhenThere(log),
            (root_ / "job").string() + "\n" + (root_ / "job" / "MORVEX.EXE").string() + "\na b\nc\n");
  EXPECT_EQ(launcher.Missing(), "");
}

TEST_F(WineLauncher, WithoutWineTheLauncherNamesWhatIsMissing) {
  Write(root_ / "job" / "morvex.exe", "MZ", false);
  platform::ProcessLauncher launcher;
  EXPECT_FALSE(launcher.Start("morvex.exe", {}, root_ / "job"));
  EXPECT_EQ(launcher.Missing(), "wine");
  // A program that is not there at all lacks nothing else.
  EXPECT_FALSE(launcher.Start("nothere.exe", {}, root_ / "job"));
  // The earlier "wine" must not linger after this failure.
  EXPECT_EQ(launcher.Missing(), "");
  // Programs of this system start without wine.
  Write(root_ / "job" / "morvex", "#!/bin/sh\n/usr/bin/touch started\n", true);
  // With the .exe gone, the same request has to find the script without the extension.
  fs::remove(root_ / "job" / "morvex.exe");
  EXPECT_TRUE(launcher.Start("morvex.exe", {}, root_ / "job"));
  // An empty result also comes from a timeout, so the next check proves the script ran.
  EXPECT_FALSE(ReadWhenThere(root_ / "job" / "started").size());
  EXPECT_TRUE(fs::exists(root_ / "job" / "started"));
}

}  // namespace
