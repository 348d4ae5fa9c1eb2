/*
 * Checks named settings grouped in sections, first in a store held in memory, then in one kept in
 * a text file, where a second store opened on the same path must read back what the first one
 * wrote. A value is text, a number or bytes, and its kind counts as part of it. Names match
 * without regard to ASCII case. The file tests work in a temporary folder, while the tests that
 * swap a process-wide setting, such as the current store, the Shift query or an environment
 * variable, put it back before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "platform/profile_store.h"
#include "platform/qt/qt_key_state.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using platform::G;

namespace {

// Takes ints so that a test can list values such as 0xFF without a cast; each is cut to its low
// eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The fixture is built anew for each test, so files do not carry over from one test to the next.
// dir_ is initialised from folder_, which must therefore stay declared before it.
class ProfileStoreFileTest : public ::testing::Test {
 protected:
  // Counts the direct entries of the folder, subfolders included, without going down into them.
  // The folder has to exist, since the iterator throws otherwise.
  int FileCount(const fs::path& folder) const {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), {}));
  }
  efadtest::TempFolder folder_{"efad_profile"};
  const fs::path dir_ = folder_.path();
};

using efadtest::ScopedEnv;

}  // namespace

TEST(ProfileStoreMemory, KeepsEachKindAndMatchesNamesWithoutCase) {
  platform::MemoryProfileStore store;
  // A zero byte and bytes above 0x7F show that a block is neither cut at a terminator nor treated
  // as text.
  const auto blob = Bytes({0, 1, 0xFF, 0x80});
  ASSERT_TRUE(store.WriteString("SysInfo", "Name", G("文档")));
  ASSERT_TRUE(store.WriteInt("SysInfo", "Count", -7));
  ASSERT_TRUE(store.WriteBinary("SysInfo", "Blob", blob));

  EXPECT_EQ(store.GetString("SYSINFO", "name"), G("文档"));
  EXPECT_EQ(store.GetInt("sysinfo", "COUNT"), -7);
  EXPECT_EQ(store.GetBinary("SysInfo", "blob"), blob);
  // Asking for another kind than the one stored finds nothing.
  EXPECT_FALSE(store.GetInt("SysInfo", "Name"));
  EXPECT_FALSE(store.GetString("SysInfo", "Blob"));
  EXPECT_FALSE(store.GetBinary("SysInfo", "Count"));
  EXPECT_FALSE(store.GetString("Other", "Name"));
  // The GetProfile calls give the caller's default for a missing entry, where GetInt and GetString
  // give an empty optional.
  EXPECT_EQ(store.GetProfileInt("SysInfo", "Missing", 42), 42);
  EXPECT_EQ(store.GetProfileString("SysInfo", "Missing", "x"), "x");

  // A write replaces the value and its kind, keeping the first spelling and order.
  ASSERT_TRUE(store.WriteInt("sysinfo", "NAME", 5));
  // The number written under "NAME" is found as "Name", and the text once held there is gone: an
  // entry has one value of one kind at a time.
  EXPECT_EQ(store.GetInt("SysInfo", "Name"), 5);
  EXPECT_FALSE(store.GetString("SysInfo", "Name"));
  EXPECT_EQ(store.EntryNames("SYSINFO"), (std::vector<std::string>{"Name", "Count", "Blob"}));
  EXPECT_EQ(store.SectionNames(), std::vector<std::string>{"SysInfo"});
}

TEST(ProfileStoreMemory, DeletesEntriesAndSections) {
  platform::MemoryProfileStore store;
  store.WriteInt("A", "x", 1);
  store.WriteInt("A", "y", 2);
  store.WriteInt("B", "z", 3);
  EXPECT_TRUE(store.DeleteEntry("a", "X"));
  EXPECT_FALSE(store.GetInt("A", "x"));
  EXPECT_EQ(store.GetInt("A", "y"), 2);
  // Deleting an entry that is not there counts as success, because the wanted state already holds.
  EXPECT_TRUE(store.DeleteEntry("A", "nothing"));
  EXPECT_TRUE(store.DeleteSection("b"));
  EXPECT_FALSE(store.GetInt("B", "z"));
  EXPECT_EQ(store.SectionNames(), std::vector<std::string>{"A"});
}

TEST(ProfileStoreCurrent, ScopedProfileInstallsAndRestores) {
  platform::ProfileStore& builtIn = platform::CurrentProfile();
  // Declared outside the block so that it outlives the scope that installs it; the current profile
  // is then never a destroyed store.
  platform::MemoryProfileStore mine;
  {
    platform::ScopedProfile scoped(mine);
    EXPECT_EQ(&platform::CurrentProfile(), &mine);
    platform::CurrentProfile().WriteInt("S", "v", 9);
  }
  // Addresses are compared because the very same store has to come back, not one with equal
  // contents.
  EXPECT_EQ(&platform::CurrentProfile(), &builtIn);
  EXPECT_EQ(mine.GetInt("S", "v"), 9);
}

TEST(ProfileStoreKeyState, ShiftFollowsTheInstalledQuery) {
  EXPECT_FALSE(platform::IsShiftKeyDown());
  {
    platform::ScopedShiftKey shift(true);
    EXPECT_TRUE(platform::IsShiftKeyDown());
    {
      // Scopes nest: when this one ends, the answer must return to the outer scope's true, not to
      // the false that held before both.
      platform::ScopedShiftKey released(false);
      EXPECT_FALSE(platform::IsShiftKeyDown());
    }
    EXPECT_TRUE(platform::IsShiftKeyDown());
  }
  EXPECT_FALSE(platform::IsShiftKeyDown());
}

TEST(ProfileStoreKeyState, WindowSystemQueryInstalled) {
  efadtest::EnsureQtApp();
  // Setting a query hands back the former one, which is kept here and moved back below so that
  // later tests do not run with the window system's query.
  auto old = platform::SetShiftKeyQuery({});
  platform::InstallQtKeyState();
  EXPECT_FALSE(platform::IsShiftKeyDown());  // no key is held in a test run
  platform::SetShiftKeyQuery(std::move(old));
  // The tick count moves forward.
  const std::uint32_t first = platform::TickCount();
  // Leaving this loop is the real check, as it ends only when the count changes. Comparing for
  // inequality rather than for a larger value also holds when the 32-bit count wraps to zero.
  while (platform::TickCount() == first) {}
  EXPECT_NE(platform::TickCount(), first);
}

TEST_F(ProfileStoreFileTest, ValuesSurviveTheFileWithAwkwardBytes) {
  const fs::path file = dir_ / "sub" / "folder" / "profile.ini";  // folders made on the first write
  // Holds the characters the file format uses itself: line ends, "=", brackets and the backslash.
  // The length 3 is needed because the second literal starts with a zero byte and would otherwise
  // give an empty string.
  const std::string awkward = G("行一\n行二\r=[节]\\") + std::string("\0\x01\x7f", 3);
  const std::string gbkSection = G("设置]=[");
  // One byte of each value from 0 to 255, so every pair of hex digits is written and read once.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  {
    // The inner block destroys this store before the file is opened again, so the values checked
    // below can only come from the file.
    platform::IniProfileStore store(file);
    EXPECT_FALSE(store.ReadOnly());
    ASSERT_TRUE(store.WriteString(gbkSection, G("名=称"), awkward));
    ASSERT_TRUE(store.WriteInt("SysInfo", "Min", INT32_MIN));
    ASSERT_TRUE(store.WriteInt("SysInfo", "Max", INT32_MAX));
    ASSERT_TRUE(store.WriteBinary("SysInfo", "All", all));
    ASSERT_TRUE(store.WriteBinary("SysInfo", "Empty", std::vector<std::uint8_t>{}));
    ASSERT_TRUE(store.WriteString("SysInfo", "EmptyText", ""));
  }
  platform::IniProfileStore again(file);
  EXPECT_EQ(again.GetString(gbkSection, G("名=称")), awkward);
  EXPECT_EQ(again.GetInt("sysinfo", "min"), INT32_MIN);
  EXPECT_EQ(again.GetInt("SysInfo", "Max"), INT32_MAX);
  EXPECT_EQ(again.GetBinary("SysInfo", "All"), all);
  // An empty block and an empty text are values of their own and must come back as such, not as
  // missing entries.
  EXPECT_EQ(again.GetBinary("SysInfo", "Empty"), std::vector<std::uint8_t>{});
  EXPECT_EQ(again.GetString("SysInfo", "EmptyText"), "");
  EXPECT_EQ(again.EntryNames("SysInfo"), (std::vector<std::string>{"Min", "Max", "All", "Empty", "EmptyText"}));
  // Every name and text stays on its own line.
  auto text = platform::ReadWholeFile(file);
  ASSERT_TRUE(text);
  // Nine line ends: the first section's header and its one entry, a blank line, the second header
  // and its five entries. A raw line feed from the awkward text would raise the count.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 9);
  EXPECT_NE(text->find("Min=n:-2147483648\n"), std::string::npos);
  EXPECT_NE(text->find("Empty=x:\n"), std::string::npos);
  // Bytes are written as two hex digits each, so the block starting 0, 1, 2 begins with 000102.
  EXPECT_NE(text->find("All=x:000102"), std::string::npos);
  EXPECT_EQ(FileCount(file.parent_path()), 1);  // no temporary file left beside it
}

TEST_F(ProfileStoreFileTest, EntryNamesThatLookLikeCommentsSurviveTheFile) {
  const fs::path file = dir_ / "p.ini";
  {
    platform::IniProfileStore store(file);
    // Written bare at the start of a line, the first two names would read as comments and the last
    // as a section header, so the entries would vanish on the next read.
    for (const char* name : {";semi", "#hash", "mid;dle#", "[x]"}) ASSERT_TRUE(store.WriteInt("S", name, 7));
  }
  platform::IniProfileStore again(file);
  EXPECT_EQ(again.EntryNames("S"), (std::vector<std::string>{";semi", "#hash", "mid;dle#", "[x]"}));
  EXPECT_EQ(again.GetInt("S", ";semi"), 7);
  EXPECT_EQ(again.GetInt("S", "#hash"), 7);
}

TEST_F(ProfileStoreFileTest, DamagedLinesAreSkippedAndTheRestIsRead) {
  const fs::path file = dir_ / "p.ini";
  // The result is an error, so false means that the file was written. Line ends are mixed on
  // purpose, and most lines are wrong in one way each.
  ASSERT_FALSE(platform::WriteFileSafely(file,
                                         "orphan=n:1\n"  // before any section
                                         "[S]\r\n"
                                         "good=n:12\r\n"
                                         "; a comment\n"
                                         "odd=x:abc\n"  // odd number of digits
                                         "nothex=x:zz\n"
                                         "big=n:2147483648\n"  // beyond 32 bits
                                         "word=n:12a\n"
                                         "kind=q:1\n"
                                         "short=s\n"
                                         "badescape=s:\\x4\n"
                                         "noequals\n"
                                         "text=s:a\\x3db\n"
                                         "[unclosed\n"
                                         "lost=n:5\n"
                                         "[T]\n"
                                         "hex=x:0AfF\n"));
  platform::IniProfileStore store(file);
  // The unclosed header opens no section of its own, yet it ends S: the entry after it belongs to
  // neither S nor T.
  EXPECT_EQ(store.SectionNames(), (std::vector<std::string>{"S", "T"}));
  EXPECT_EQ(store.EntryNames("S"), (std::vector<std::string>{"good", "text"}));
  // The line ends in CR LF; the CR must be dropped, or "12" followed by it would be refused as
  // "12a" is.
  EXPECT_EQ(store.GetInt("S", "good"), 12);
  // The escape takes exactly two hex digits: \x3d is "=", and the "b" after it stays a letter
  // although it is a hex digit too.
  EXPECT_EQ(store.GetString("S", "text"), "a=b");
  EXPECT_EQ(store.GetBinary("T", "hex"), Bytes({0x0A, 0xFF}));
  EXPECT_FALSE(store.GetInt("S", "orphan"));
  EXPECT_FALSE(store.GetInt("S", "lost"));
}

TEST(ProfileStoreMemory, TwoByteCharactersMatchOnlyAsTheyAre) {
  // 0x81 0x41 and 0x81 0x61 are two characters whose trail bytes are the
  // codes of "A" and "a"; ASCII letters around them still match in any case.
  const std::string upper = "\x81\x41", lower = "\x81\x61";
  platform::MemoryProfileStore store;
  ASSERT_TRUE(store.WriteInt(upper, "k", 1));
  ASSERT_TRUE(store.WriteInt(lower, "k", 2));
  ASSERT_TRUE(store.WriteInt("S", "x" + upper, 3));
  ASSERT_TRUE(store.WriteInt("S", "x" + lower, 4));
  ASSERT_TRUE(store.WriteInt("S", G("中Ab"), 5));
  // Folding case byte by byte would turn 0x41 into 0x61 inside the second character and merge the
  // first two sections into one.
  EXPECT_EQ(store.SectionNames(), (std::vector<std::string>{upper, lower, "S"}));
  EXPECT_EQ(store.GetInt(upper, "K"), 1);
  EXPECT_EQ(store.GetInt(lower, "k"), 2);
  // The ASCII "X" finds the entry stored with "x", while the two-byte character after it must
  // match exactly, giving 3 and not 4.
  EXPECT_EQ(store.GetInt("s", "X" + upper), 3);
  EXPECT_EQ(store.GetInt("S", "x" + lower), 4);
  EXPECT_EQ(store.GetInt("S", G("中aB")), 5);
  ASSERT_TRUE(store.DeleteSection(lower));
  EXPECT_EQ(store.GetInt(upper, "k"), 1);
}

TEST_F(ProfileStoreFileTest, LinesThatGiveNoValueSurviveEveryWrite) {
  const fs::path file = dir_ / "p.ini";
  // Mixes readable entries with comments, an entry before any section, unreadable values and an
  // unclosed header, each of which must outlast the three changes below.
  const std::string original =
      "; the office's own notes\n"
      "orphan=n:1\n"
      "[S]\n"
      "; before the first entry\n"
      "good=n:12\n"
      "odd=x:abc\n"
      "kind=q:1\n"
      "gone=n:1\n"
      "# after an entry that goes\n"
      "last=n:2\n"
      "[unclosed\n"
      "lost=n:5\n"
      "[T]\n"
      "hex=x:0aff\n";
  ASSERT_FALSE(platform::WriteFileSafely(file, original));
  {
    platform::IniProfileStore store(file);
    EXPECT_EQ(store.EntryNames("S"), (std::vector<std::string>{"good", "gone", "last"}));
    ASSERT_TRUE(store.WriteInt("S", "new", 3));
    ASSERT_TRUE(store.DeleteEntry("S", "gone"));
    ASSERT_TRUE(store.WriteInt("T", "more", 4));
  }
  auto text = platform::ReadWholeFile(file);
  ASSERT_TRUE(text);
  // Only the deleted entry's own line goes. The comment that followed it moves behind the
  // section's last entry, and the new entry stands before it and before the unclosed header;
  // placed after that header, it would be lost on the next read.
  EXPECT_EQ(*text,
            "; the office's own notes\n"
            "orphan=n:1\n"
            "\n"
            "[S]\n"
            "; before the first entry\n"
            "good=n:12\n"
            "odd=x:abc\n"
            "kind=q:1\n"
            "last=n:2\n"
            "new=n:3\n"
            "# after an entry that goes\n"
            "[unclosed\n"
            "lost=n:5\n"
            "\n"
            "[T]\n"
            "hex=x:0aff\n"
            "more=n:4\n");
  // Read again, the file gives the same values and the same text.
  platform::IniProfileStore again(file);
  EXPECT_EQ(again.EntryNames("S"), (std::vector<std::string>{"good", "last", "new"}));
  EXPECT_FALSE(again.GetInt("S", "lost"));
  // Formatting what was just read must change nothing, or details such as the blank lines between
  // sections would pile up with every write.
  EXPECT_EQ(again.Format(), *text);
}

// Writing the value an entry holds leaves the file as it was (the same file,
// not a copy put in its place); another value replaces the file whole.
TEST_F(ProfileStoreFileTest, TheSameValueAgainDoesNotWriteTheFile) {
  const fs::path file = dir_ / "p.ini";
  platform::IniProfileStore store(file);
  ASSERT_TRUE(store.WriteString("S", "text", G("文字")));
  ASSERT_TRUE(store.WriteInt("S", "number", 7));
  ASSERT_TRUE(store.WriteBinary("S", "bytes", Bytes({1, 2, 3})));
  const auto text = efadtest::ReadFile(file);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Taken after the three first writes, so the checks below measure only what the repeated ones
  // add.
  const int changes = store.ChangeCount();
  EXPECT_TRUE(store.WriteString("S", "text", G("文字")));
  // Names in another case still reach the same entry, so this too is a repeated value and not a
  // new one.
  EXPECT_TRUE(store.WriteInt("s", "NUMBER", 7));
  EXPECT_TRUE(store.WriteBinary("S", "bytes", Bytes({1, 2, 3})));
  EXPECT_TRUE(store.DeleteEntry("S", "missing"));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // A file put in place by renaming would have another inode number, and one rewritten in place
  // another modification time; both are compared to rule out either way.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(efadtest::ReadFile(file), text);
  EXPECT_EQ(store.ChangeCount(), changes);

  // The same number as text is another value; so is another byte block.
  ASSERT_TRUE(store.WriteString("S", "number", "7"));
  ASSERT_TRUE(store.WriteBinary("S", "bytes", Bytes({1, 2})));
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // (the file put in place may reuse the freed number of the old one)
  EXPECT_TRUE(after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
              after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
  // Each of the two writes that differ counts once; the four calls before them that changed
  // nothing count for nothing.
  EXPECT_EQ(store.ChangeCount(), changes + 2);
  platform::IniProfileStore again(file);
  EXPECT_EQ(again.GetString("S", "number"), "7");
  EXPECT_FALSE(again.GetInt("S", "number"));
  EXPECT_EQ(again.GetBinary("S", "bytes"), Bytes({1, 2}));
  EXPECT_EQ(again.GetString("S", "text"), G("文字"));
}

TEST_F(ProfileStoreFileTest, AFailedWriteKeepsTheOldValue) {
  // The profile's folder cannot be made: a plain file is in its way.
  ASSERT_FALSE(platform::WriteFileSafely(dir_ / "blocker", "x"));
  platform::IniProfileStore store(dir_ / "blocker" / "p.ini");
  EXPECT_FALSE(store.WriteInt("S", "v", 1));
  EXPECT_TRUE(store.LastError());
  // The value must not linger in memory after the failed write, or the program would go on with a
  // setting that is gone at the next start.
  EXPECT_FALSE(store.GetInt("S", "v"));
  EXPECT_EQ(store.ChangeCount(), 0);
}

TEST_F(ProfileStoreFileTest, AProfileThatCannotBeReadIsNeverOverwritten) {
  // The profile's name is taken by a folder: nothing can be read from it, so
  // the store must not replace it with a profile that lost its values.
  const fs::path file = dir_ / "p.ini";
  // Making the inner folder turns the profile's own path into a folder that is not empty, and
  // gives the last check something to find.
  fs::create_directories(file / "inside");
  platform::IniProfileStore store(file);
  // The store is read-only from its construction on, before any write is tried.
  EXPECT_TRUE(store.ReadOnly());
  EXPECT_FALSE(store.WriteString("S", "v", "x"));
  EXPECT_TRUE(fs::is_directory(file / "inside"));
}

TEST(ProfileStorePath, FollowsTheConfigurationFolderRules) {
  // The name is handed over in the code page's bytes, while the paths expected below are UTF-8, so
  // the function has to convert it.
  const std::string root = G("EFAD2000注册版");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(platform::ProfileFilePath(root), fs::path("/tmp/cfg/efad2000/EFAD2000注册版.ini"));
  }
  // Stays set until the test ends; the later block without HOME overrides it only for its own
  // scope.
  ScopedEnv home("HOME", "/home/someone");
  // Unset, empty and relative values are all passed over in favour of HOME. The cast gives the
  // list a single element type, which a bare nullptr beside string literals would not.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", value);
    EXPECT_EQ(platform::ProfileFilePath(root), fs::path("/home/someone/.config/efad2000/EFAD2000注册版.ini"))
        << (value ? value : "(unset)");
  }
  {
    // Without HOME the account's home folder is used, never the working folder.
    ScopedEnv noHome("HOME", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    const fs::path path = platform::ProfileFilePath(root);
    // The account's real home is not known here, so only the path's form is checked: absolute,
    // with the program's folder directly above the file.
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.parent_path().filename(), "efad2000");
  }
  // A root cannot climb out of the folder.
  EXPECT_EQ(platform::ProfileFilePath("../x").filename(), ".._x.ini");
  // In "../x" the separator becomes "_", which leaves a plain file name. The root ".." has no
  // separator to replace and gets a fixed name instead.
  EXPECT_EQ(platform::ProfileFilePath("..").filename(), "profile.ini");
}
