// Packages: a folder tree packed and released again byte for byte, with and
// without a password, split into volumes and as a self-extracting program;
// damaged volumes, wrong passwords and hostile entry names.
#include "document/packages/package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/block_codecs.h"
#include "platform/cp936.h"
#include "document/packages/package_unpack.h"
#include "platform/prompter.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using document::PackageFileList;
using platform::G;

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Every file below root by its relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    files[rel] = e.is_directory() ? std::string("<dir>") : ReadBytes(e.path());
  }
  return files;
}

bool HasFileStartingWith(const fs::path& folder, std::string_view start) {
  for (auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(start, 0) == 0) return true;
  return false;
}

class RecordingProgress : public document::PackageProgress {
 public:
  void SetStatus(int line, std::string_view text) override { status[line] = std::string(text); }
  int AddLine(std::string_view text) override {
    lines.emplace_back(text);
    return static_cast<int>(lines.size()) - 1;
  }
  void SetLine(int index, std::string_view text) override {
    lines.at(static_cast<std::size_t>(index)) = std::string(text);
  }
  bool HasLineContaining(std::string_view utf8) const {
    std::string g = G(utf8);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(g) != std::string::npos; });
  }
  std::map<int, std::string> status;
  std::vector<std::string> lines;
};

class PackageTest : public ::testing::Test {
 protected:
  void MakeSampleTree() {
    WriteBytes(source_ / "readme.txt", "A package holds files.\r\n");
    WriteBytes(source_ / "empty.dat", "");
    std::string text;
    for (int i = 0; i < 3000; ++i) text += G("土方调配 第") + std::to_string(i) + G("行\r\n");
    WriteBytes(source_ / "docs" / "long.txt", text);
    WriteBytes(source_ / "docs" / "deep" / "noise.bin", RandomBytes(40000, 7));
    WriteBytes(source_ / platform::GbkToUtf8(G("中文名.txt")), G("内容"));
    fs::create_directories(source_ / "emptyfolder");
  }

  // Packs the whole of source_ (its contents become the top level).
  document::PackResult Pack(document::PackSettings settings, PackageFileList& list) {
    EXPECT_TRUE(document::BuildPackageList(list, source_.parent_path().string(), {source_.filename().string()}, {}));
    if (settings.output.empty()) settings.output = (dir_ / "pack.vpa").string();
    return document::PackFiles(list, settings, &packProgress_, {}, dir_);
  }

  document::UnpackResult Unpack(const fs::path& package, std::string_view password, document::SameNameAsker ask = {}) {
    std::array<std::uint8_t, 16> key{};
    EXPECT_TRUE(document::CheckPackagePassword(package, password, key));
    document::UnpackHooks hooks;
    hooks.progress = &unpackProgress_;
    hooks.askSameName = std::move(ask);
    hooks.chooseTarget = [this](PackageFileList& list, std::string_view) {
      for (int i = 1; i <= list.GetLastIndex(); ++i) list.SelectEntry(i, true);
      return target_.string();
    };
    hooks.showInstructions = [this](std::string_view, const std::vector<std::string>& lines) { shown_ = lines; };
    hooks.showStatus = [this](std::string_view text) { statuses_.emplace_back(text); };
    return document::UnpackPackage(package, key, hooks);
  }

  // Removed with everything in it, read-only entries included.
  efadtest::TempFolder folder_{"efad_pkg"};
  const fs::path dir_ = folder_.path();
  const fs::path source_ = dir_ / "src";
  fs::path target_ = dir_ / "out";
  RecordingProgress packProgress_, unpackProgress_;
  std::vector<std::string> shown_;
  std::vector<std::string> statuses_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scope_{prompter_};
};

TEST_F(PackageTest, RoundTripWithoutPassword) {
  MakeSampleTree();
  PackageFileList list;
  auto packed = Pack({}, list);
  ASSERT_TRUE(packed.done);
  ASSERT_EQ(packed.volumes.size(), 1u);
  const fs::path package = dir_ / "pack.vpa";
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(package)), packed.writtenBytes);
  EXPECT_FALSE(HasFileStartingWith(dir_, "pack.vpa."));  // no temporary file left
  auto result = Unpack(package, "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(Tree(target_), Tree(source_));
  EXPECT_EQ(result.counters.created, 5);
  EXPECT_EQ(result.selectedFiles, 5);
  EXPECT_EQ(unpackProgress_.status[3], G("改名 0 个,失败或未释放 0 个"));
  // Released files carry their packed times.
  EXPECT_EQ(document::GetFileModifiedTime(target_ / "docs" / "long.txt") / 10000000,
            document::GetFileModifiedTime(source_ / "docs" / "long.txt") / 10000000);
  // Releasing again finds every file the same.
  auto again = Unpack(package, "@");
  EXPECT_EQ(again.counters.same, 5);
  EXPECT_EQ(again.counters.created, 0);
}

// The layout of a package of one empty file, byte for byte where it does
// not depend on the password's random salt.
TEST_F(PackageTest, OneEmptyFileLayout) {
  WriteBytes(source_ / "empty.dat", "");
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"empty.dat"}));
  document::PackSettings settings;
  settings.output = (dir_ / "e.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  EXPECT_EQ(list.GetEntry(1).dataOffset, 0);
  EXPECT_EQ(list.GetEntry(1).size, 0);
  std::string b = ReadBytes(dir_ / "e.vpa");
  ASSERT_GE(b.size(), 84u + 1 + 18);
  EXPECT_EQ(b.substr(0, 20), "\x07\x07Packed-by-EFAD2000");
  EXPECT_EQ(b[84], '\x01');  // no instructions, right after the (empty) data area
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
                                      static_cast<std::uint8_t>(b[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24);
  };
  // count, data start, directory start, X = 0, the filler count N = 0, the
  // name length 0 and the checksum: 19 bytes for a last volume.
  const std::size_t t = b.size() - 19;
  EXPECT_EQ(u32(t), 2u);       // root and the file
  EXPECT_EQ(u32(t + 4), 84u);  // data start
  EXPECT_EQ(u32(t + 8), 84u);  // directory start: the instruction section
  EXPECT_EQ(b.substr(t + 12, 5), std::string("\0\0\0\0\0", 5));
  auto result = Unpack(dir_ / "e.vpa", "@");
  EXPECT_EQ(result.counters.created, 1);
  EXPECT_TRUE(fs::exists(target_ / "empty.dat"));
  EXPECT_EQ(fs::file_size(target_ / "empty.dat"), 0u);
}

TEST_F(PackageTest, TopLevelFoldersAndWhereTheExplorerOpens) {
  WriteBytes(source_ / "one" / "a.txt", "a");
  WriteBytes(source_ / "two" / "b.txt", "b");
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string() + "/", {"one", "two"}, {}));
  EXPECT_EQ(list.GetEntryPath(list.GetLastIndex(), true), "two/b.txt");
  document::PackSettings settings;
  settings.output = (dir_ / "two.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  auto both = Unpack(dir_ / "two.vpa", "@");
  EXPECT_EQ(both.explorePath, target_.string() + "/");
  EXPECT_EQ(ReadBytes(target_ / "two" / "b.txt"), "b");
  // One chosen folder: its contents are packed, not the folder itself.
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {"one"}, {}));
  EXPECT_EQ(list.GetLastIndex(), 1);
  EXPECT_EQ(list.GetEntryPath(1, true), "a.txt");
  // A package with one top-level folder opens the explorer inside it.
  list.Clear();
  ASSERT_TRUE(document::BuildPackageList(list, dir_.string(), {}, {"src"}));
  settings.output = (dir_ / "one.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  auto one = Unpack(dir_ / "one.vpa", "@");
  EXPECT_EQ(one.explorePath, target_.string() + "/src/");
}

TEST_F(PackageTest, PasswordIsNeededAndWrongKeyReleasesNothing) {
  MakeSampleTree();
  PackageFileList list;
  document::PackSettings settings;
  settings.password = "Secret7";
  ASSERT_TRUE(Pack(settings, list).done);
  const fs::path package = dir_ / "pack.vpa";
  std::array<std::uint8_t, 16> key{};
  EXPECT_FALSE(document::CheckPackagePassword(package, "secret8", key));
  EXPECT_FALSE(document::CheckPackagePassword(package, "@", key));
  // A wrong key cannot read the directory: nothing is released.
  document::UnpackHooks hooks;
  bool asked = false;
  hooks.chooseTarget = [&](PackageFileList&, std::string_view) {
    asked = true;
    return target_.string();
  };
  std::array<std::uint8_t, 16> wrong{};
  auto refused = document::UnpackPackage(package, wrong, hooks);
  EXPECT_FALSE(refused.released);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(fs::exists(target_));
  auto result = Unpack(package, "Secret7");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(Tree(target_), Tree(source_));
}

TEST_F(PackageTest, SplitIntoVolumesAndJoinedAgain) {
  WriteBytes(source_ / "a.bin", RandomBytes(150000, 1));
  WriteBytes(source_ / "sub" / "b.bin", RandomBytes(90000, 2));
  WriteBytes(source_ / "sub" / "c.txt", "small");
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 100000;
  settings.extraBytes = 3;
  settings.password = "pw";
  auto packed = Pack(settings, list);
  ASSERT_TRUE(packed.done);
  ASSERT_EQ(packed.volumes.size(), 3u);
  EXPECT_EQ(fs::file_size(dir_ / "pack.vpa"), 100000u);
  EXPECT_EQ(fs::file_size(dir_ / "pack.v01"), 100000u);
  std::string last = ReadBytes(dir_ / "pack.v02");
  ASSERT_GT(last.size(), 8u);
  EXPECT_EQ(last.substr(last.size() - 8, 6), std::string("\x01\x02\x03\x03\x00\x00", 6));
  // Each volume ends with the checksum of all its other bytes.
  for (const auto& name : {"pack.vpa", "pack.v01", "pack.v02"}) {
    std::string bytes = ReadBytes(dir_ / name);
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < bytes.size() - 2; at += 4096) {
      std::size_t n = std::min<std::size_t>(4096, bytes.size() - 2 - at);
      sum = document::BlockChecksum16(
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n), sum);
    }
    EXPECT_EQ(sum, static_cast<std::uint8_t>(bytes[bytes.size() - 2]) |
                       (static_cast<std::uint8_t>(bytes[bytes.size() - 1]) << 8))
        << name;
  }
  auto result = Unpack(dir_ / "pack.vpa", "pw");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(Tree(target_), Tree(source_));
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(PackageTest, VolumesTooSmallForAnyDataEndTheCommand) {
  WriteBytes(source_ / "a.bin", RandomBytes(5000, 6));
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 10;
  EXPECT_FALSE(Pack(settings, list).done);
  EXPECT_EQ(prompter_.asked().size(), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "pack.v02"));
}

// What packing reports: the files and bytes, each file's path (long ones by
// their last 50 bytes, one fewer rather than half a character) with how much
// was saved, the files written and the summary.
TEST_F(PackageTest, PackingProgressLinesAndSummary) {
  const std::string split = std::string(60, 'x') + G("土") + std::string(45, 'y') + ".txt";  // 49 bytes after
  const std::string whole = std::string(60, 'x') + G("土") + std::string(44, 'z') + ".txt";  // 48 bytes after
  WriteBytes(source_ / platform::GbkToUtf8(split), std::string(20000, 'a'));
  WriteBytes(source_ / platform::GbkToUtf8(whole), RandomBytes(100, 3));
  WriteBytes(source_ / "empty", "");
  PackageFileList list;
  auto packed = Pack({}, list);
  ASSERT_TRUE(packed.done);
  EXPECT_EQ(packProgress_.status[1], G("3 个文件 20100 字节"));
  const auto& lines = packProgress_.lines;
  ASSERT_EQ(lines.size(), 4u);  // the empty file is not listed
  const std::string splitShown = "..." + std::string(45, 'y') + ".txt";
  const std::string wholeShown = "..." + G("土") + std::string(44, 'z') + ".txt";
  auto shownAs = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(shownAs(splitShown + G("   [")));                                   // shrank: how much is appended
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), wholeShown) != lines.end());  // grew: nothing appended
  EXPECT_EQ(lines[2], G("====打包产生以下文件===="));
  EXPECT_EQ(lines[3], (dir_ / "pack.vpa").string());
  const std::int64_t written = static_cast<std::int64_t>(fs::file_size(dir_ / "pack.vpa"));
  EXPECT_EQ(packProgress_.status[3], G("压缩后: ") + std::to_string(written) + G(" 字节"));
  EXPECT_EQ(packProgress_.status[2], G("压缩掉: ") + std::to_string(20100 - written) + G(" 字节"));
  // Rounded to the nearest percent.
  EXPECT_EQ(packProgress_.status[4], std::to_string(((20100 - written) * 100 + 10050) / 20100) + G("% 被压缩掉"));
}

// A head and directory that alone exceed the volume size would make volume 0
// longer than the volumes after it, which the reader refuses: the command
// ends instead of writing a package that cannot be read back.
TEST_F(PackageTest, DirectoryLargerThanTheVolumeEndsTheCommand) {
  WriteBytes(source_ / "a.bin", RandomBytes(120000, 11));
  std::mt19937 rng(12);
  std::string notes;
  for (int line = 0; line < 600; ++line) {
    for (int i = 0; i < 240; ++i) notes += static_cast<char>(0x21 + rng() % 94);
    notes += "\r\n";
  }
  WriteBytes(dir_ / "notes.txt", notes);
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 100000;
  settings.instructionFile = (dir_ / "notes.txt").string();
  EXPECT_FALSE(Pack(settings, list).done);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, (dir_ / "pack.vpa").string() + G("无法建立!"));
  EXPECT_FALSE(fs::exists(dir_ / "pack.vpa"));
  EXPECT_FALSE(fs::exists(dir_ / "pack.v01"));
}

// A volume of an existing name is moved aside; when every new name is taken
// it is neither moved nor overwritten.
TEST_F(PackageTest, ExistingVolumeIsKeptWhenNoNewNameIsFree) {
  WriteBytes(source_ / "a.bin", RandomBytes(150000, 13));
  WriteBytes(dir_ / "pack.v01", "old");
  for (int n = 1; n <= 9998; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "pack_%04d.v01", n);
    std::ofstream(dir_ / name).put('x');
  }
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 100000;
  EXPECT_FALSE(Pack(settings, list).done);
  EXPECT_EQ(ReadBytes(dir_ / "pack.v01"), "old");
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, (dir_ / "pack.v01").string() + G("无法建立!"));
  // With one name free the old volume is moved there and the package made.
  fs::remove(dir_ / "pack_0777.v01");
  prompter_.Clear();
  PackageFileList again;
  ASSERT_TRUE(Pack(settings, again).done);
  EXPECT_EQ(ReadBytes(dir_ / "pack_0777.v01"), "old");
  auto result = Unpack(dir_ / "pack.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(ReadBytes(target_ / "a.bin"), ReadBytes(source_ / "a.bin"));
}

TEST_F(PackageTest, SplitPackageWithUnreadableVolumeNameIsRefused) {
  WriteBytes(source_ / "a.bin", RandomBytes(150000, 5));
  WriteBytes(dir_ / "a.vp", "kept");
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 100000;
  settings.output = (dir_ / "a.vp").string();
  EXPECT_FALSE(Pack(settings, list).done);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(ReadBytes(dir_ / "a.vp"), "kept");  // the old file is not lost
  EXPECT_FALSE(fs::exists(dir_ / "a.01"));
}

TEST_F(PackageTest, DamagedVolumeIsReported) {
  WriteBytes(source_ / "a.bin", RandomBytes(180000, 3));
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 100000;
  ASSERT_TRUE(Pack(settings, list).done);
  std::string v1 = ReadBytes(dir_ / "pack.v01");
  v1[5000] = static_cast<char>(v1[5000] ^ 0x40);
  WriteBytes(dir_ / "pack.v01", v1);
  statuses_.clear();
  auto result = Unpack(dir_ / "pack.vpa", "@");
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked()[0].text, (dir_ / "pack.v01").string() + G(" 没有通过完整性校验!"));
  EXPECT_EQ(statuses_, (std::vector<std::string>{G("正在读取并校验文件 ") + (dir_ / "pack.v01").string(), ""}));
  // The damaged block cannot be decoded: the file is reported, not counted new.
  EXPECT_EQ(result.counters.created, 0);
  EXPECT_TRUE(unpackProgress_.HasLineContaining(" 原包数据长度不够!"));
}

TEST_F(PackageTest, MissingVolumeIsAskedForAndCancelReleasesNothing) {
  WriteBytes(source_ / "a.bin", RandomBytes(120000, 4));
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 100000;
  ASSERT_TRUE(Pack(settings, list).done);
  fs::rename(dir_ / "pack.v01", dir_ / "moved.v01");
  auto result = Unpack(dir_ / "pack.vpa", "@");
  EXPECT_FALSE(result.released);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_TRUE(prompter_.asked()[0].isInput);
  EXPECT_FALSE(fs::exists(target_ / "a.bin"));
  // Given the moved volume, the package releases.
  prompter_.Clear();
  prompter_.AnswerInput((dir_ / "moved.v01").string());
  result = Unpack(dir_ / "pack.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(ReadBytes(target_ / "a.bin"), ReadBytes(source_ / "a.bin"));
}

// A tree whose entry names reach outside the folder they are released to.
TEST_F(PackageTest, HostileNamesAreRefused) {
  const fs::path root = source_ / "inner";
  WriteBytes(source_ / "victim.txt", "outside 1");
  WriteBytes(root / "x" / "placeholder", "");
  WriteBytes(root / "..\\back.txt", "backslash");
  WriteBytes(root / "good.txt", "good");
  WriteBytes(dir_ / "victim2.txt", "outside 2");
  PackageFileList list;
  list.AddRoot(root.string());
  auto& up = list.AddEntry();  // ".." as a folder
  up.name = "..";
  up.flags = document::kPkgFolder;
  auto& victim = list.AddEntry();
  victim.name = "victim.txt";
  victim.parent = 1;
  victim.size = 9;
  auto& slashed = list.AddEntry();
  slashed.name = "x/../../../victim2.txt";
  slashed.size = 9;
  auto& back = list.AddEntry();
  back.name = "..\\back.txt";
  back.size = 9;
  auto& good = list.AddEntry();
  good.name = "good.txt";
  good.size = 4;
  document::PackSettings settings;
  settings.output = (dir_ / "evil.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  EXPECT_TRUE(prompter_.asked().empty());  // every file was read

  fs::create_directories(target_ / "deeper");
  target_ = target_ / "deeper";
  auto result = Unpack(dir_ / "evil.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(result.counters.created, 1);
  EXPECT_EQ(ReadBytes(target_ / "good.txt"), "good");
  EXPECT_EQ(Tree(target_.parent_path()).size(), 2u);  // deeper and deeper/good.txt
  EXPECT_EQ(ReadBytes(dir_ / "victim2.txt"), "outside 2");
  EXPECT_TRUE(unpackProgress_.HasLineContaining(" 文件名非法，未释放!"));
  EXPECT_EQ(unpackProgress_.status[3], G("改名 0 个,失败或未释放 3 个"));
}

// The function that writes one entry checks the target itself: a full path
// without "." or ".." folders that ends in the entry's own plain name.
// Whatever its caller hands it otherwise, nothing is written.
TEST_F(PackageTest, EntryIsWrittenOnlyBelowAFullTargetPath) {
  fs::create_directories(dir_ / "sub");
  platform::CMemFile data(std::vector<std::uint8_t>(64, 0x55));
  struct Case {
    std::string entry;
    std::string target;
    fs::path mustNotExist;
  } cases[] = {
      {"escaped.txt", (dir_ / "sub" / ".." / "escaped.txt").string(), dir_ / "escaped.txt"},
      {"escaped.txt", "sub/escaped.txt", fs::path("sub") / "escaped.txt"},
      {"escaped.txt", (dir_ / "sub" / "other.txt").string(), dir_ / "sub" / "other.txt"},
      {"../escaped.txt", (dir_ / "sub" / ".." / "escaped.txt").string(), dir_ / "escaped.txt"},
      {"a/b.txt", (dir_ / "sub" / "a" / "b.txt").string(), dir_ / "sub" / "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    PackageFileList list;
    list.AddRoot(dir_.string());
    auto& e = list.AddEntry();
    e.name = c.entry;
    e.size = 5;
    e.dataOffset = 0;
    e.flags = document::kPkgSelected;
    RecordingProgress progress;
    document::SameNamePolicy policy = document::SameNamePolicy::OverwriteAll;
    document::UnpackCounters counters;
    const std::array<std::uint8_t, 16> key{};
    EXPECT_EQ(document::ExtractPackageEntry(c.target, data, list, 1, key, &progress, policy, counters, 0, 1, {}), -1);
    EXPECT_FALSE(fs::exists(c.mustNotExist));
    EXPECT_TRUE(progress.HasLineContaining(" 文件名非法，未释放!"));
    EXPECT_EQ(counters.created + counters.overwritten, 0);
  }
}

TEST_F(PackageTest, ReleaseDoesNotFollowLinksOutOfTheTarget) {
  WriteBytes(source_ / "sub" / "f.txt", "packed");
  PackageFileList list;
  ASSERT_TRUE(Pack({}, list).done);
  fs::create_directories(target_);
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", target_ / "sub");
  auto result = Unpack(dir_ / "pack.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "f.txt"));
  EXPECT_EQ(result.counters.created, 0);
}

TEST_F(PackageTest, SameNamesAreRenamedPastTakenNumbers) {
  WriteBytes(source_ / "a.txt", "new text");
  WriteBytes(source_ / "a_0001.txt", "packed neighbour");
  WriteBytes(source_ / "same.txt", "same");
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"same.txt", "a.txt", "a_0001.txt"}));
  document::PackSettings settings;
  settings.output = (dir_ / "p.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  WriteBytes(target_ / "a.txt", "old text");
  WriteBytes(target_ / "same.txt", "same");
  fs::permissions(target_ / "same.txt", fs::perms::owner_read | fs::perms::owner_write);
  int asked = 0;
  auto result = Unpack(dir_ / "p.vpa", "@", [&](const document::SameNameQuestion& q) {
    ++asked;
    EXPECT_EQ(fs::path(q.newName).filename(), "a_0002.txt");
    return document::SameNameAnswer::RenameAll;
  });
  ASSERT_TRUE(result.released);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadBytes(target_ / "a_0002.txt"), "old text");
  EXPECT_EQ(ReadBytes(target_ / "a.txt"), "new text");
  EXPECT_EQ(ReadBytes(target_ / "a_0001.txt"), "packed neighbour");
  EXPECT_EQ(result.counters.same, 1);
  EXPECT_EQ(result.counters.renamed, 1);
  EXPECT_EQ(result.counters.created, 1);
}

// Each answer to the same-name question: how often it is asked, what
// happens to the existing files, the progress lines and the summary.
TEST_F(PackageTest, SameNameAnswers) {
  using A = document::SameNameAnswer;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteBytes(source_ / name, std::string("packed ") + name);
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"a.txt", "b.txt", "c.txt"}));
  document::PackSettings settings;
  settings.output = (dir_ / "p.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  struct Case {
    A answer;
    int asked;
    const char* content;  // of a.txt .. c.txt afterwards: "old" or "packed"
    const char* note;     // appended to each asked file's line
    int overwritten, renamed, notReleased;
  } cases[] = {
      {A::Skip, 3, "old", " 文件未被释放!", 0, 0, 3},
      {A::Stop, 1, "old", " 文件未被释放!", 0, 0, 3},
      {A::OverwriteThis, 3, "packed", " 原有文件已被覆盖!", 3, 0, 0},
      {A::OverwriteAll, 1, "packed", " 原有文件已被覆盖!", 3, 0, 0},
      {A::Rename, 3, "packed", " 原有文件已改名: a_000...", 0, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    fs::remove_all(target_);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteBytes(target_ / name, std::string("old ") + name);
    unpackProgress_ = {};
    int asked = 0;
    auto result = Unpack(dir_ / "p.vpa", "@", [&](const document::SameNameQuestion& q) {
      ++asked;
      EXPECT_EQ(q.existingSize, 9);
      EXPECT_EQ(q.entrySize, 12);
      return c.answer;
    });
    ASSERT_TRUE(result.released);
    EXPECT_EQ(asked, c.asked);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      EXPECT_EQ(ReadBytes(target_ / name), std::string(c.content) + " " + name);
    EXPECT_EQ(result.counters.overwritten, c.overwritten);
    EXPECT_EQ(result.counters.renamed, c.renamed);
    if (c.renamed) {
      EXPECT_EQ(ReadBytes(target_ / "a_0001.txt"), "old a.txt");
      EXPECT_EQ(ReadBytes(target_ / "c_0001.txt"), "old c.txt");
    }
    ASSERT_FALSE(unpackProgress_.lines.empty());
    EXPECT_EQ(unpackProgress_.lines[0], (target_ / "a.txt").string() + G(c.note));
    // Stop ends the run at once; every other answer goes on to all three.
    EXPECT_EQ(unpackProgress_.lines.size(), c.answer == A::Stop ? 1u : 3u);
    EXPECT_EQ(unpackProgress_.status[2], G("新建 0 个，覆盖 ") + std::to_string(c.overwritten) + G(" 个"));
    EXPECT_EQ(unpackProgress_.status[3], G("改名 ") + std::to_string(c.renamed) + G(" 个,失败或未释放 ") +
                                             std::to_string(c.notReleased) + G(" 个"));
  }
}

// Overwriting with packed data that turn out damaged keeps the existing
// file; a file not yet there is released as far as the data go.
TEST_F(PackageTest, DamagedDataDoNotReplaceAnExistingFile) {
  WriteBytes(source_ / "a.bin", RandomBytes(30000, 21));
  WriteBytes(source_ / "b.bin", RandomBytes(30000, 22));
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"a.bin", "b.bin"}));
  document::PackSettings settings;
  settings.output = (dir_ / "p.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  std::string bytes = ReadBytes(dir_ / "p.vpa");
  bytes[84 + 5000] = static_cast<char>(bytes[84 + 5000] ^ 0x21);  // inside a.bin's data
  WriteBytes(dir_ / "p.vpa", bytes);
  WriteBytes(target_ / "a.bin", "the user's own a.bin");
  WriteBytes(target_ / "b.bin", "the user's own b.bin");
  const auto runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(target_ / "b.bin", runnable);
  auto result = Unpack(dir_ / "p.vpa", "@",
                       [](const document::SameNameQuestion&) { return document::SameNameAnswer::OverwriteAll; });
  EXPECT_EQ(fs::status(target_ / "b.bin").permissions(), runnable);  // replaced, its permissions kept
  ASSERT_TRUE(result.released);
  EXPECT_EQ(ReadBytes(target_ / "a.bin"), "the user's own a.bin");
  EXPECT_TRUE(ReadBytes(target_ / "b.bin") == ReadBytes(source_ / "b.bin"));
  EXPECT_EQ(result.counters.overwritten, 1);
  EXPECT_TRUE(unpackProgress_.HasLineContaining(" 原包数据长度不够!"));
  EXPECT_EQ(unpackProgress_.status[3], G("改名 0 个,失败或未释放 1 个"));
  EXPECT_FALSE(HasFileStartingWith(target_, "a.bin."));
  EXPECT_FALSE(HasFileStartingWith(target_, "b.bin."));
  // A read-only existing file is not replaced (a user who may write
  // anywhere can replace it, as any program of theirs could).
  if (::geteuid() == 0) return;
  fs::remove_all(target_);
  WriteBytes(target_ / "b.bin", "kept");
  fs::permissions(target_ / "b.bin", fs::perms::owner_read);
  unpackProgress_ = {};
  result = Unpack(dir_ / "p.vpa", "@",
                  [](const document::SameNameQuestion&) { return document::SameNameAnswer::OverwriteThis; });
  EXPECT_EQ(ReadBytes(target_ / "b.bin"), "kept");
  EXPECT_TRUE(unpackProgress_.HasLineContaining(" 无法创建!"));
}

TEST_F(PackageTest, SelectingOneNestedFileCreatesItsFolders) {
  MakeSampleTree();
  PackageFileList list;
  ASSERT_TRUE(Pack({}, list).done);
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(document::CheckPackagePassword(dir_ / "pack.vpa", "@", key));
  document::UnpackHooks hooks;
  hooks.chooseTarget = [&](PackageFileList& l, std::string_view) {
    for (int i = 1; i <= l.GetLastIndex(); ++i)
      if (l.GetEntry(i).name == "noise.bin") l.SelectEntry(i, false);
    return target_.string();
  };
  auto result = document::UnpackPackage(dir_ / "pack.vpa", key, hooks);
  ASSERT_TRUE(result.released);
  EXPECT_EQ(result.selectedFiles, 1);
  auto tree = Tree(target_);
  EXPECT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree["docs/deep/noise.bin"], ReadBytes(source_ / "docs" / "deep" / "noise.bin"));
}

// The instructions are shown once they have been read, even when the
// entries after them turn out damaged; nothing is released then.
TEST_F(PackageTest, InstructionsAreShownBeforeDamagedEntries) {
  for (int i = 0; i < 1500; ++i) WriteBytes(source_ / ("file_with_a_longer_name_" + std::to_string(i)), "");
  WriteBytes(dir_ / "notes.txt", "Read me first\r\n");
  PackageFileList list;
  document::PackSettings settings;
  settings.instructionFile = (dir_ / "notes.txt").string();
  ASSERT_TRUE(Pack(settings, list).done);
  std::string bytes = ReadBytes(dir_ / "pack.vpa");
  const std::size_t at = bytes.size() - 19 - 40;  // in the directory's last block
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  WriteBytes(dir_ / "pack.vpa", bytes);
  auto result = Unpack(dir_ / "pack.vpa", "@");
  EXPECT_FALSE(result.released);
  EXPECT_EQ(shown_, std::vector<std::string>{"Read me first"});
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(PackageTest, InstructionsArePackedAndShown) {
  WriteBytes(source_ / "f.txt", "x");
  WriteBytes(dir_ / "notes.txt", "First line\r\nSecond   \r\n");
  PackageFileList list;
  document::PackSettings settings;
  settings.instructionFile = (dir_ / "notes.txt").string();
  settings.presetFolder = "/opt/where";
  ASSERT_TRUE(Pack(settings, list).done);
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(document::CheckPackagePassword(dir_ / "pack.vpa", "@", key));
  platform::CFile file;
  ASSERT_TRUE(file.Open(dir_ / "pack.vpa", platform::CFile::modeRead));
  document::PackageInfo info;
  ASSERT_EQ(document::ReadPackageDirectory(file, false, key, info), document::PackageReadStatus::Ok);
  EXPECT_EQ(info.instructions, (std::vector<std::string>{"First line", "Second"}));
  EXPECT_EQ(info.presetFolder, "/opt/where");
  Unpack(dir_ / "pack.vpa", "@");
  EXPECT_EQ(shown_, info.instructions);
}

// The instruction file is read as the word processor reads a document: a
// document of its own form gives its lines without the binary part after
// them, and a document coded with a password gives its lines once the
// password is entered.
TEST_F(PackageTest, InstructionFilesAreReadAsDocuments) {
  WriteBytes(source_ / "f.txt", "x");
  auto instructionsOf = [&](const fs::path& notes) -> std::optional<std::vector<std::string>> {
    PackageFileList list;
    document::PackSettings settings;
    settings.instructionFile = notes.string();
    if (!Pack(settings, list).done) return std::nullopt;
    std::array<std::uint8_t, 16> key{};
    EXPECT_TRUE(document::CheckPackagePassword(dir_ / "pack.vpa", "@", key));
    platform::CFile file;
    EXPECT_TRUE(file.Open(dir_ / "pack.vpa", platform::CFile::modeRead));
    document::PackageInfo info;
    EXPECT_EQ(document::ReadPackageDirectory(file, false, key, info), document::PackageReadStatus::Ok);
    return info.instructions;
  };
  auto saveDocument = [&](const fs::path& path, std::uint32_t coding, const char* password) {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    doc.m_lines.Add(std::string("\n") + G("安装说明"));
    doc.m_lines.Add("\nStep two");
    doc.m_fileCoding = coding;
    doc.m_password = {};
    std::copy_n(password, std::strlen(password), doc.m_password.begin());
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
  };
  const std::vector<std::string> expected = {G("安装说明"), "Step two"};

  saveDocument(dir_ / "own.vtd", 0, "");
  EXPECT_EQ(instructionsOf(dir_ / "own.vtd"), expected);

  saveDocument(dir_ / "coded.vtd", 8, "OPENME");
  const std::string bytes = ReadBytes(dir_ / "coded.vtd");
  ASSERT_EQ(bytes.find("Step two"), std::string::npos) << "the file is coded";
  prompter_.AnswerInput("wrong");
  prompter_.AnswerInput("openme");
  EXPECT_EQ(instructionsOf(dir_ / "coded.vtd"), expected);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_TRUE(prompter_.asked()[0].isPassword);
  EXPECT_FALSE(document::TheAppState().preparedCoding.has_value()) << "nothing is left for the next open";
}

TEST_F(PackageTest, SelfExtractingWithoutProgramImageEndsWithMessage) {
  WriteBytes(source_ / "f.txt", "x");
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"f.txt"}));
  document::PackSettings settings;
  settings.kind = document::kPackageSelfExtract;
  settings.output = (dir_ / "setup.exe").string();
  // No program image in the data file: the command ends with its message
  // and leaves no file behind.
  auto packed = document::PackFiles(list, settings, nullptr, {}, dir_);
  EXPECT_FALSE(packed.done);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("EFAD2000数据文件错，不能创建.EXE压缩包"));
  EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  EXPECT_FALSE(fs::exists(dir_ / "setup.exe"));
  EXPECT_FALSE(HasFileStartingWith(dir_, "setup.exe"));
}

// A data file carrying a program image with two holes as records 2 and 3.
void WriteSelfExtractorData(const fs::path& folder, const std::vector<std::uint8_t>& record) {
  std::vector<std::uint8_t> file;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t length = static_cast<std::uint32_t>(record.size() + 4);
  put32(20);
  put32(20);
  put32(20);
  put32(20 + length);
  put32(20 + 2 * length);
  for (int copy = 0; copy < 2; ++copy) {
    std::uint64_t p = file.size();
    put32(length);
    p += 4;
    for (std::uint8_t b : record) file.push_back(static_cast<std::uint8_t>(b ^ ((p++ & 0xFF) ^ 0x3D)));
  }
  WriteBytes(folder / "ZOZAVAV1.OVI", std::string(file.begin(), file.end()));
}

TEST_F(PackageTest, SelfExtractingProgramFillsHolesAndReleases) {
  std::vector<std::uint8_t> image(400);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes = {{100, 50}, {200, 30}};
  WriteSelfExtractorData(dir_, document::MakeSelfExtractorRecord(image, holes));
  WriteBytes(source_ / "one.txt", RandomBytes(3000, 9));
  WriteBytes(source_ / "two" / "t.txt", "second file");
  PackageFileList list;
  document::PackSettings settings;
  settings.kind = document::kPackageSelfExtract;
  settings.output = (dir_ / "setup.exe").string();
  settings.password = "k";
  auto packed = Pack(settings, list);
  ASSERT_TRUE(packed.done);
  std::string exe = ReadBytes(dir_ / "setup.exe");
  ASSERT_GT(exe.size(), 600u);
  // Outside the holes the image is unchanged.
  for (std::size_t i : {0u, 99u, 150u, 199u, 230u, 399u}) EXPECT_EQ(static_cast<std::uint8_t>(exe[i]), image[i]) << i;
  bool self = false;
  ASSERT_TRUE(document::IsPackageFile(dir_ / "setup.exe", &self));
  EXPECT_TRUE(self);
  auto result = Unpack(dir_ / "setup.exe", "k");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(Tree(target_), Tree(source_));
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(PackageTest, RunModePackageIsRefusedForUnpacking) {
  std::vector<std::uint8_t> image(200, 0x90);
  WriteSelfExtractorData(dir_, document::MakeSelfExtractorRecord(image, {}));
  WriteBytes(source_ / "a.exe", "MZ");
  WriteBytes(source_ / "b.exe", "MZ");
  PackageFileList list;
  document::PackSettings settings;
  settings.kind = document::kPackageInstaller;
  settings.runMode = true;
  settings.selfExtractorOnly = 1;
  settings.output = (dir_ / "run.exe").string();
  ASSERT_TRUE(Pack(settings, list).done);
  // Two programs at the top: the package cannot know which one to run.
  ASSERT_GE(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("无法决定执行文件，打包结果可能无用!\n\n请用安装说明文件解决。"));
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(document::CheckPackagePassword(dir_ / "run.exe", "@", key));
  platform::CFile file;
  ASSERT_TRUE(file.Open(dir_ / "run.exe", platform::CFile::modeRead));
  document::PackageInfo info;
  EXPECT_EQ(document::ReadPackageDirectory(file, true, key, info), document::PackageReadStatus::SelfExtractorOnly);
  EXPECT_EQ(info.instructions, (std::vector<std::string>{"##!! 7", "!0", "a", "!8", "!##\\_", "!9"}));
  prompter_.Clear();
  auto result = Unpack(dir_ / "run.exe", "@");
  EXPECT_FALSE(result.released);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("EFAD无法解压此安装包!"));
}

TEST_F(PackageTest, InstallerScriptOutOfOrderIsFaulty) {
  std::vector<std::uint8_t> image(200, 0x90);
  WriteSelfExtractorData(dir_, document::MakeSelfExtractorRecord(image, {}));
  WriteBytes(source_ / "f.txt", "x");
  WriteBytes(dir_ / "script.txt", "##!!\r\n!0 start\r\n!3\r\n!2\r\n!9\r\n");
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"f.txt"}));
  document::PackSettings settings;
  settings.kind = document::kPackageInstaller;
  settings.instructionFile = (dir_ / "script.txt").string();
  settings.output = (dir_ / "setup.exe").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("解包说明文件有错"));
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(document::CheckPackagePassword(dir_ / "setup.exe", "@", key));
  platform::CFile file;
  ASSERT_TRUE(file.Open(dir_ / "setup.exe", platform::CFile::modeRead));
  document::PackageInfo info;
  ASSERT_EQ(document::ReadPackageDirectory(file, true, key, info), document::PackageReadStatus::Ok);
  // The records end before the section that came out of order.
  EXPECT_EQ(info.instructions, (std::vector<std::string>{"##!! 6", "!0", "!3"}));
}

// The instruction records as each kind of package stores them.
TEST_F(PackageTest, InstructionRecordsByKind) {
  std::vector<std::uint8_t> image(200, 0x90);
  WriteSelfExtractorData(dir_, document::MakeSelfExtractorRecord(image, {}));
  WriteBytes(source_ / "f.txt", "x");
  const std::string script = "##!!\r\n!0 begin\r\nkeep\r\n!1\r\nhidden\r\n!8\r\nprog.exe\r\n!9\r\n";
  // A line of 250 bytes whose character at bytes 239 and 240 would be split.
  const std::string longLine = std::string(239, 'a') + G("土") + std::string(9, 'b');
  struct Case {
    int kind;
    bool runMode;
    std::string text;
    std::vector<std::string> records;
  } cases[] = {
      // An install script given for a plain package writes no record.
      {document::kPackageVpa, false, script, {}},
      {document::kPackageSelfExtract, false, script, {}},
      // Plain text: every line, cut without splitting a character, trailing
      // blanks removed.
      {document::kPackageVpa, false, "note\r\n" + longLine + "\r\n  x  \r\n", {"note", std::string(239, 'a'), "  x"}},
      // An install script: the first line names the line after the last "!9";
      // section commands are cut to two characters.
      {document::kPackageInstaller, false, script, {"##!! 9", "!0", "keep", "!1", "hidden", "!8", "prog.exe", "!9"}},
      // Run mode: sections 1 to 7 are emptied, section 8 lines become commands.
      {document::kPackageInstaller, true, script, {"##!! 9", "!0", "keep", "", "", "!8", "!prog.exe", "!9"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    WriteBytes(dir_ / "script.txt", c.text);
    PackageFileList list;
    ASSERT_TRUE(document::BuildPackageList(list, source_.string(), {}, {"f.txt"}));
    document::PackSettings settings;
    settings.kind = c.kind;
    settings.runMode = c.runMode;
    settings.selfExtractorOnly = c.runMode ? 1 : 0;
    settings.instructionFile = (dir_ / "script.txt").string();
    settings.output =
        (dir_ / ("p" + std::to_string(n++) + (c.kind == document::kPackageVpa ? ".vpa" : ".exe"))).string();
    ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
    EXPECT_TRUE(prompter_.asked().empty());
    std::array<std::uint8_t, 16> key{};
    ASSERT_TRUE(document::CheckPackagePassword(settings.output, "@", key));
    platform::CFile file;
    ASSERT_TRUE(file.Open(settings.output, platform::CFile::modeRead));
    document::PackageInfo info;
    document::ReadPackageDirectory(file, c.kind != document::kPackageVpa, key, info);
    EXPECT_EQ(info.instructions, c.records);
  }
}

TEST(PackageSettings, RefusalsAndCompletion) {
  struct Case {
    int kind;
    const char* preset;
    const char* instructions;
    const char* output;
    std::int64_t volume;
    std::int64_t total;
    const char* refusal;  // UTF-8, empty when accepted
  } cases[] = {
      {0, "", "", "/o.vpa", 2000000000, 1000000001, "所选内容超过1000兆"},
      {4, "/opt/x", "", "/o.exe", 2000000000, 10, "没有解包说明文件名"},
      {4, "/op", "/i.txt", "/o.exe", 2000000000, 10, "没有正确预置安装路径"},
      {4, "RUN", "", "/o.exe", 2000000000, 10, ""},
      {0, "", "", "", 2000000000, 10, "没有输出文件名"},
      {0, "", "", "/o.vpa", 99999, 10, "压缩包的切割尺寸应在 100000 至 2000000000 之内"},
      {1, "", "", "/o.exe", 100000, 10, ""},
  };
  for (const auto& c : cases) {
    document::PackSettings s;
    s.kind = c.kind;
    s.presetFolder = c.preset;
    s.instructionFile = c.instructions;
    s.output = c.output;
    s.volumeSize = c.volume;
    s.password = "secret";
    EXPECT_EQ(document::CheckPackSettings(s, c.total), G(c.refusal)) << c.kind << " " << c.preset;
  }
  document::PackSettings run;
  run.kind = document::kPackageInstaller;
  run.presetFolder = "Run";
  run.output = "/o.exe";
  run.password = "secret";
  ASSERT_EQ(document::CheckPackSettings(run, 1), "");
  EXPECT_TRUE(run.runMode);
  EXPECT_EQ(run.selfExtractorOnly, 1);
  EXPECT_EQ(run.password, "@");
  document::PackSettings floppy;
  floppy.output = "a:\\pack.vpa";
  floppy.password = "";
  ASSERT_EQ(document::CheckPackSettings(floppy, 1), "");
  EXPECT_EQ(floppy.volumeSize, 1457664);
  EXPECT_EQ(floppy.password, "@");
}

TEST(PackageFloppy, LowSpaceIsAskedUntilTheUserGoesOn) {
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope(prompter);
  document::CheckFloppySpace("/tmp/x.vpa");  // not a floppy drive: nothing asked
  EXPECT_TRUE(prompter.asked().empty());
  prompter.Answer(platform::IDYES);
  prompter.Answer(platform::IDNO);
  document::CheckFloppySpace("a:\\x.vpa");  // no such drive here: no free bytes found
  ASSERT_EQ(prompter.asked().size(), 2u);
  EXPECT_EQ(prompter.asked()[0].text.rfind(G("注意!磁盘空间="), 0), 0u);
}

TEST(PackageNames, VolumeSuffixes) {
  struct Case {
    int k;
    const char* name;
  } cases[] = {{1, "pack.v01"}, {42, "pack.v42"}, {99, "pack.v99"}, {100, "pack.v3W"}, {255, "pack.v9V"}};
  for (const auto& c : cases) {
    std::string name = "pack.vpa";
    document::SetVolumeSuffix(name, c.k);
    EXPECT_EQ(name, c.name) << c.k;
  }
}

TEST(PackageNames, VolumeCountAndUsableSuffixes) {
  // Volume by volume as the packer fills them.
  auto simulate = [](std::int64_t left, std::int64_t size, std::int64_t name) {
    std::int64_t k = 0;
    while (left > 0) {
      std::int64_t room = size - 4;
      if (left > room) room -= name;
      left -= std::min(left, room);
      ++k;
    }
    return k;
  };
  for (std::int64_t left : {1, 99990, 99996, 99997, 199983, 199984, 199985, 1000000, 7654321})
    EXPECT_EQ(document::ContinuationVolumeCount(left, 100000, 8), simulate(left, 100000, 8)) << left;
  EXPECT_EQ(document::ContinuationVolumeCount(0, 100000, 8), 0);
  EXPECT_EQ(document::ContinuationVolumeCount(5, 12, 8), -1);  // no room for data beside the name
  for (int k : {1, 9, 10, 99, 100, 259}) EXPECT_TRUE(document::VolumeSuffixUsable(k)) << k;
  // 260 would give ':', 1144 a backslash, 5408 a zero byte.
  for (int k : {0, 260, 441, 1144, 5408, 6630}) EXPECT_FALSE(document::VolumeSuffixUsable(k)) << k;
}

TEST_F(PackageTest, MoreVolumesThanNamesCanCarryEndTheCommand) {
  WriteBytes(source_ / "a.bin", RandomBytes(300000, 31));
  WriteBytes(dir_ / "pack.vpa", "kept");
  PackageFileList list;
  document::PackSettings settings;
  settings.volumeSize = 1000;  // over 300 volumes: names past "pack.v9Z" cannot be made
  EXPECT_FALSE(Pack(settings, list).done);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, (dir_ / "pack.vpa").string() + G("无法建立!"));
  EXPECT_EQ(ReadBytes(dir_ / "pack.vpa"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "pack.v01"));
}

TEST(PackageNames, FolderPathsAndRoots) {
  struct Case {
    const char* path;
    int mode;
    const char* expected;
  } cases[] = {{"", 1, "/"},         {"", 0, ""},          {"C:", 2, "C:/"},
               {"/a/b/", 1, "/a/b"}, {"/a/b", 2, "/a/b/"}, {"/a/b/", 2, "/a/b/"}};
  for (const auto& c : cases) {
    std::string p = c.path;
    document::NormalizeFolderPath(p, c.mode);
    EXPECT_EQ(p, c.expected) << c.path << " " << c.mode;
  }
  // A path ending in a character whose second byte is a backslash.
  std::string gbk = G("目录") + "\x95\x5C";
  std::string kept = gbk;
  document::NormalizeFolderPath(kept, 1);
  EXPECT_EQ(kept, gbk);
  EXPECT_EQ(document::FindPathRootEnd("/home/x"), 1u);
  // Drives and network paths name nothing on this system.
  EXPECT_EQ(document::FindPathRootEnd("c:\\x"), std::nullopt);
  EXPECT_EQ(document::FindPathRootEnd("D:\\out"), std::nullopt);
  EXPECT_EQ(document::FindPathRootEnd("\\\\srv\\share\\x"), std::nullopt);
  EXPECT_EQ(document::FindPathRootEnd("relative/x"), std::nullopt);
}

TEST(PackageNames, SafeEntryNames) {
  for (std::string_view bad : {"", ".", "..", "a/b", "a\\b", "c:x", "/etc", "\x81/x"})
    EXPECT_FALSE(document::IsSafeEntryName(bad)) << bad;
  EXPECT_TRUE(document::IsSafeEntryName(".hidden"));
  EXPECT_TRUE(document::IsSafeEntryName("a..b"));
  EXPECT_TRUE(document::IsSafeEntryName(std::string("\x95\x5C.txt")));  // second byte 0x5C inside a character
}

TEST(PackageRecords, SelfExtractorRecordRefusesDamage) {
  std::vector<std::uint8_t> image(300, 1);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes = {{10, 20}};
  auto record = document::MakeSelfExtractorRecord(image, holes);
  auto decoded = document::DecodeSelfExtractorRecord(record);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->imageSize, 300u);
  EXPECT_EQ(decoded->holes, holes);
  record[record.size() / 2] ^= 1;
  EXPECT_FALSE(document::DecodeSelfExtractorRecord(record));
  // A hole reaching past the image is refused.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> outside = {{290, 20}};
  EXPECT_FALSE(document::DecodeSelfExtractorRecord(document::MakeSelfExtractorRecord(image, outside)));
}

// What a record can hold is what the end pair of its hole list can name:
// the data start, the image and the hole list together, in 16 bits. Records
// at the bounds decode; a record whose stated plain length lies beyond
// them (a few coded bytes claiming megabytes) is refused before anything is
// decoded.
TEST(PackageRecords, SelfExtractorRecordLengthsAreThoseTheFormatHolds) {
  const auto decodes = [](std::size_t imageBytes) {
    const std::vector<std::uint8_t> image(imageBytes, 0x90);
    const auto decoded = document::DecodeSelfExtractorRecord(document::MakeSelfExtractorRecord(image, {}));
    return decoded && decoded->imageAndHoles.size() == imageBytes + 4;
  };
  EXPECT_TRUE(decodes(84));
  EXPECT_TRUE(decodes(0xFFFF - 4));
  EXPECT_FALSE(decodes(0xFFFF - 3)) << "a data start of 65536 the end pair cannot name";
  EXPECT_FALSE(decodes(83));

  // The record of a 300-byte image stating other plain lengths.
  const std::vector<std::uint8_t> record = document::MakeSelfExtractorRecord(std::vector<std::uint8_t>(300, 1), {});
  const auto stating = [&record](std::uint32_t plain) {
    std::vector<std::uint8_t> changed = record;
    for (int i = 0; i < 4; ++i) changed[2 + i] = static_cast<std::uint8_t>(plain >> (8 * i));
    const std::uint16_t check = document::BlockChecksum16(std::span<const std::uint8_t>(changed).subspan(2), 0);
    changed[0] = static_cast<std::uint8_t>(check);
    changed[1] = static_cast<std::uint8_t>(check >> 8);
    return changed;
  };
  EXPECT_TRUE(document::DecodeSelfExtractorRecord(stating(4 + 300 + 4)));
  for (std::uint32_t plain : {document::kLargestSelfExtractorPlainLength + 1, std::uint32_t{64} << 20, 0xFFFFFFFFu,
                              document::kSmallestSelfExtractorPlainLength - 1, 0u})
    EXPECT_FALSE(document::DecodeSelfExtractorRecord(stating(plain))) << plain;
}

}  // namespace

namespace {

// A file that takes only limit bytes, as a full disk does.
class FullFile : public platform::CMemFile {
 public:
  explicit FullFile(std::size_t limit) : limit_(limit) {}
  void Write(const void* buffer, std::size_t size) override {
    if (GetPosition() + size > limit_) throw platform::CFileException(platform::CFileException::diskFull, "full");
    platform::CMemFile::Write(buffer, size);
  }

 private:
  std::size_t limit_;
};

// A package of 40,000 folders each inside the one before, made by
// tools/make_package_seeds.cpp (fuzz/corpus/package_reader/deep_nesting.bin
// without its first byte).
const fs::path kDeepNesting = fs::path(EFAD_TEST_DATA) / "data/deep_nesting.vpa";

}  // namespace

// A hostile package nesting folders far beyond any path limit is refused as
// its directory is read, with the damaged-package message, before anything
// is built over it.
TEST_F(PackageTest, NestingBeyondThePathLimitIsRefused) {
  bool chosen = false;
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(document::CheckPackagePassword(kDeepNesting, "@", key));
  document::UnpackHooks hooks;
  hooks.chooseTarget = [&](PackageFileList&, std::string_view) {
    chosen = true;
    return target_.string();
  };
  auto result = document::UnpackPackage(kDeepNesting, key, hooks);
  EXPECT_FALSE(result.released);
  EXPECT_FALSE(chosen);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G(" 原包数据错!"));
  EXPECT_FALSE(fs::exists(target_));
}

// Nesting within the limit is released whole, each folder made once.
TEST_F(PackageTest, DeepNestingWithinThePathLimitIsReleased) {
  const int depth = 300;
  fs::path deepest = source_;
  fs::create_directories(deepest);
  for (int i = 0; i < depth; ++i) fs::create_directory(deepest /= "d");
  WriteBytes(deepest / "f.txt", "at the bottom");
  PackageFileList list;
  list.AddRoot(source_.string());
  for (int i = 1; i <= depth; ++i) {
    auto& e = list.AddEntry();
    e.name = "d";
    e.flags = document::kPkgFolder;
    e.parent = i - 1;
  }
  auto& f = list.AddEntry();
  f.name = "f.txt";
  f.size = 13;
  f.parent = depth;
  document::PackSettings settings;
  settings.output = (dir_ / "deep.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, nullptr, {}, dir_).done);
  fs::remove_all(source_);
  auto result = Unpack(dir_ / "deep.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(result.counters.created, 1);
  fs::path released = target_;
  for (int i = 0; i < depth; ++i) released /= "d";
  EXPECT_EQ(ReadBytes(released / "f.txt"), "at the bottom");
}

// A wide tree: more folders than the release keeps open at once, each
// listed before any of their files (as the packer lists a tree, level by
// level), every file released below its own folder.
TEST_F(PackageTest, WideTreeIsReleasedWhole) {
  const int width = 150;
  for (int i = 0; i < width; ++i) WriteBytes(source_ / ("d" + std::to_string(i)) / "sub" / "f.txt", std::to_string(i));
  PackageFileList list;
  ASSERT_TRUE(Pack({}, list).done);
  auto result = Unpack(dir_ / "pack.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(result.counters.created, width);
  EXPECT_EQ(result.counters.failedFolders, 0);
  for (int i = 0; i < width; ++i)
    EXPECT_EQ(ReadBytes(target_ / ("d" + std::to_string(i)) / "sub" / "f.txt"), std::to_string(i)) << i;
}

// What the target holds where a folder entry goes decides whether the
// folder's files are released: nothing or a folder there, they are; a
// file, a link (to a folder or to nothing) or a pipe there, they are not,
// and nothing is written through the link.
TEST_F(PackageTest, FolderEntriesMeetWhatTheTargetHolds) {
  WriteBytes(source_ / "sub" / "inner" / "f.txt", "packed");
  PackageFileList list;
  ASSERT_TRUE(Pack({}, list).done);
  struct Case {
    const char* what;
    std::function<void(const fs::path& sub)> make;
    int created;
  } cases[] = {
      {"nothing", [](const fs::path&) {}, 1},
      {"folder", [](const fs::path& sub) { fs::create_directories(sub / "inner"); }, 1},
      {"file", [](const fs::path& sub) { WriteBytes(sub, "a file"); }, 0},
      {"link to a folder",
       [this](const fs::path& sub) {
         fs::create_directories(dir_ / "elsewhere" / "inner");
         fs::create_directory_symlink(dir_ / "elsewhere", sub);
       },
       0},
      {"link to nothing", [this](const fs::path& sub) { fs::create_symlink(dir_ / "missing", sub); }, 0},
      {"pipe", [](const fs::path& sub) { ASSERT_EQ(::mkfifo(sub.c_str(), 0600), 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target_);
    fs::remove_all(dir_ / "elsewhere");
    fs::create_directories(target_);
    c.make(target_ / "sub");
    auto result = Unpack(dir_ / "pack.vpa", "@");
    ASSERT_TRUE(result.released);
    EXPECT_EQ(result.counters.created, c.created);
    EXPECT_EQ(fs::exists(target_ / "sub" / "inner" / "f.txt"), c.created == 1);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "inner" / "f.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }
}

// The coded stream reports a full disk when it is flushed: the body of a
// package that could not be written whole is a failure, wherever the disk
// filled up (file data, instruction records or directory).
TEST_F(PackageTest, WriteFailuresOfTheBodyAreReported) {
  WriteBytes(source_ / "a.bin", RandomBytes(30000, 3));
  WriteBytes(dir_ / "notes.txt", "Notes\r\n");
  PackageFileList list;
  ASSERT_TRUE(document::BuildPackageList(list, source_.parent_path().string(), {source_.filename().string()}, {}));
  document::PackSettings settings;
  settings.instructionFile = (dir_ / "notes.txt").string();
  std::array<std::uint8_t, 16> key{};
  platform::CMemFile whole;
  const std::int64_t dataSize =
      document::WritePackageBody(whole, list, nullptr, list.GetLastIndex(), key, 30000, settings);
  ASSERT_GT(dataSize, 0);
  const std::size_t length = static_cast<std::size_t>(whole.GetLength());
  for (std::size_t limit : {std::size_t{100}, static_cast<std::size_t>(dataSize) + 1, length - 1}) {
    FullFile full(limit);
    EXPECT_EQ(document::WritePackageBody(full, list, nullptr, list.GetLastIndex(), key, 30000, settings), -1) << limit;
  }
}

// A file that cannot be read to its end is reported and recorded without
// data, so it is not released as if it were whole.
TEST_F(PackageTest, FileThatCannotBeReadIsPackedWithoutData) {
  WriteBytes(source_ / "good.txt", "good");
  fs::create_directories(source_ / "unreadable");
  PackageFileList list;
  list.AddRoot(source_.string());
  auto& good = list.AddEntry();
  good.name = "good.txt";
  good.size = 4;
  auto& bad = list.AddEntry();  // a folder where a file was listed: reading fails
  bad.name = "unreadable";
  bad.size = 10;
  document::PackSettings settings;
  settings.output = (dir_ / "p.vpa").string();
  ASSERT_TRUE(document::PackFiles(list, settings, &packProgress_, {}, dir_).done);
  EXPECT_EQ(list.GetEntry(2).dataOffset, -1);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, list.GetEntryPath(2, false) + G("打开失败!"));
  auto result = Unpack(dir_ / "p.vpa", "@");
  ASSERT_TRUE(result.released);
  EXPECT_EQ(result.counters.created, 1);
  EXPECT_FALSE(fs::exists(target_ / "unreadable"));
  EXPECT_EQ(unpackProgress_.status[3], G("改名 0 个,失败或未释放 1 个"));
}

// A folder that cannot be made gets its line and counts as a failure.
TEST_F(PackageTest, FolderThatCannotBeMadeIsReported) {
  WriteBytes(source_ / "docs" / "x.txt", "x");
  PackageFileList list;
  ASSERT_TRUE(Pack({}, list).done);
  WriteBytes(target_ / "docs", "a file where the folder goes");
  auto result = Unpack(dir_ / "pack.vpa", "@");
  ASSERT_TRUE(result.released);
  const std::string folderLine = platform::Utf8ToGbk((target_ / "docs").string()) + G(" 无法创建!");
  EXPECT_NE(std::find(unpackProgress_.lines.begin(), unpackProgress_.lines.end(), folderLine),
            unpackProgress_.lines.end());
  EXPECT_EQ(unpackProgress_.status[3], G("改名 0 个,失败或未释放 2 个"));
  EXPECT_EQ(ReadBytes(target_ / "docs"), "a file where the folder goes");
}

// The instruction file is read as the document reader reads text: a UTF-16
// file's lines are packed as GBK text.
TEST_F(PackageTest, InstructionFileIsReadAsADocumentText) {
  WriteBytes(source_ / "f.txt", "x");
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"说明第一行\r\nSecond line\r\n")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  WriteBytes(dir_ / "notes.txt", utf16);
  PackageFileList list;
  document::PackSettings settings;
  settings.instructionFile = (dir_ / "notes.txt").string();
  ASSERT_TRUE(Pack(settings, list).done);
  Unpack(dir_ / "pack.vpa", "@");
  EXPECT_EQ(shown_, (std::vector<std::string>{G("说明第一行"), "Second line"}));
}
