#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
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
