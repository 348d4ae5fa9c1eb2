// A group's document in the group's shared folder (set-group and sticky,
// 3775: members make files there, only owners remove them), saved by a
// member who is not its owner: the program writes it in place. The member's
// program, run as that user, is killed at many points of the save of a
// document of 200,000 lines; afterwards the owner and a reader outside the
// group open the file through the program as they would: each gets the old
// or the new contents whole, or is told the save was cut short and given
// the new contents whole. Users and group are made for the test (useradd,
// groupadd) and removed after it; without root the test is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "support/local_users.h"
#include "support/test_support.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

constexpr int kLines = 200000;

// What an open showed: the messages and questions, then the lines.
struct Opened {
  int status = -1;
  std::vector<std::string> messages;
  std::vector<std::string> lines;
};

class SharedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!efadtest::LocalUsers::Available()) GTEST_SKIP() << "only root can make the group's users (useradd, groupadd)";
    users_.emplace("grp", std::vector<std::string>{"owner", "member"}, std::vector<std::string>{"reader"});
    ASSERT_TRUE(users_->Made()) << users_->Error();
    scene_.emplace("efad_group");
    fs::permissions(scene_->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    shared_ = scene_->path() / "projects";
    fs::create_directory(shared_);
    ASSERT_EQ(::chown(shared_.c_str(), users_->Uid("owner"), users_->Group()), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 03775), 0);
    plan_ = shared_ / "plan.vtd";
    for (const char* user : {"owner", "member", "reader"}) {
      const fs::path root = RootOf(user);
      for (const char* sub : {"program", "temp", "instance", "runtime"}) fs::create_directories(root / sub);
      fs::copy_file(fs::path(EFAD_SOURCE_DIR) / "app" / "shipped" / "EFAD2000.PRO", root / "program" / "EFAD2000.PRO");
      for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), users_->Uid(user), users_->Gid(user)), 0);
      ASSERT_EQ(::chown(root.c_str(), users_->Uid(user), users_->Gid(user)), 0);
      fs::permissions(root, fs::perms::owner_all);
      fs::permissions(root / "runtime", fs::perms::owner_all);
    }
  }

  fs::path RootOf(const std::string& user) const { return scene_->path() / user; }

  // The session of the program as the user; its wait status.
  int Session(const std::string& user, const std::vector<std::string>& words, const std::string& answers = {},
              const std::string& stop = {}) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + RootOf(user).string(),
                                    "TMPDIR=" + (RootOf(user) / "temp").string(),
                                    "XDG_RUNTIME_DIR=" + (RootOf(user) / "runtime").string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "LANG=C.UTF-8"};
    const std::string suppressions = std::string(EFAD_SOURCE_DIR) + "/tests/support/lsan_suppressions.txt";
    env.push_back(std::string("LSAN_OPTIONS=") +
                  (std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "suppressions=" + suppressions));
    env.push_back(std::string("ASAN_OPTIONS=") +
                  (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "intercept_tls_get_addr=0"));
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    if (!answers.empty()) env.push_back("EFAD_SESSION_ANSWERS=" + answers);
    if (!stop.empty()) env.push_back("EFAD_TEST_SAVE_STOP=" + stop);
    if (!password_.empty()) env.push_back("EFAD_SESSION_PASSWORD=" + password_);
    std::vector<std::string> argv = {EFAD_SHARED_SESSION, RootOf(user).string(), plan_.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return users_->Run(user, argv, env, RootOf(user), scene_->path() / (user + ".errors"));
  }

  // The member saves the document changed, stopped at `stop` (none: to the
  // end).
  int Save(const std::string& stop) { return Session("member", {"save"}, {}, stop); }

  Opened Open(const std::string& user, const std::string& answers) {
    const fs::path report = RootOf(user) / "report.txt";
    Opened out;
    out.status = Session(user, {"open", report.string()}, answers);
    std::ifstream in(report, std::ios::binary);
    bool text = false;
    for (std::string line; std::getline(in, line);) {
      if (!text && line == "--") text = true;
      else if (text) out.lines.push_back(line);
      else if (line.rfind("? ", 0) == 0) out.messages.push_back(line.substr(2));
    }
    fs::remove(report);
    return out;
  }

  // The group's document, the owner's, as these bytes; nothing else in the
  // folder.
  void MakeDocument(const std::string& bytes) {
    for (const auto& e : fs::directory_iterator(shared_)) fs::remove(e.path());
    efadtest::WriteFile(plan_, bytes);
    ASSERT_EQ(::chown(plan_.c_str(), users_->Uid("owner"), users_->Group()), 0);
    ASSERT_EQ(::chmod(plan_.c_str(), 0664), 0);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(shared_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Errors(const std::string& user) const { return efadtest::ReadFile(scene_->path() / (user + ".errors")); }

  std::string password_;  // typed when a document asks
  std::optional<efadtest::LocalUsers> users_;
  std::optional<efadtest::TempFolder> scene_;
  fs::path shared_;
  fs::path plan_;
};

std::string OldText() {
  std::string text;
  for (int i = 0; i < kLines; ++i)
    text += platform::G("第") + std::to_string(i) + platform::G("行 原来的文字") + "\r\n";
  return text;
}

std::vector<std::string> Utf8Lines(const std::string& gbk) {
  std::vector<std::string> lines;
  std::istringstream in(platform::GbkToUtf8(gbk));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Where an open's text stands: "old", "new" or "other".
std::string Which(const std::vector<std::string>& lines, const std::vector<std::string>& old,
                  const std::vector<std::string>& fresh) {
  return lines == old ? "old" : lines == fresh ? "new" : "other (" + std::to_string(lines.size()) + " lines)";
}

bool Mentions(const std::vector<std::string>& messages, const std::string& words) {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& m) { return m.find(words) != std::string::npos; });
}

// The member's save killed at points all along its writing (its copy made,
// named, the file written from its first byte to its last, synced): the
// owner's open then finds the old or the new text without a word, or is
// told (cut short, or not written) and, answering Yes, gets the new text,
// and the file holds it, kept the owner's with its group and mode; nothing
// else stays in the folder. A reader outside the group who may not write
// the file is told and given the new text, the file staying as it is; an
// owner who answers No opens the file as it is, and the next open asks
// again.
TEST_F(SharedSave, AKilledSaveInPlaceIsToldToWhoeverOpensTheFile) {
  const std::string old = OldText();
  MakeDocument(old);
  ASSERT_EQ(Save(""), 0) << Errors("member");
  const std::string fresh = efadtest::ReadFile(plan_);
  ASSERT_NE(fresh, old);
  const std::vector<std::string> oldLines = Utf8Lines(old);
  std::vector<std::string> newLines = oldLines;
  for (std::string& line : newLines) line = "改" + line;

  struct Case {
    std::string stop;
    const char* said;  // the open's message, none: the file was whole
    const char* text;  // what the owner's open gives
  };
  const std::size_t size = fresh.size();
  // Every point of a save is tried on the file itself by the platform's
  // tests; here the program's open meets each way a save can leave it.
  const std::vector<Case> cases = {
      {"temporary:plan.vtd", nullptr, "old"},
      {"published", "文件还没有写入", "new"},
      {"write:1", "文件内容不完整", "new"},
      {"write:" + std::to_string(size / 3), "文件内容不完整", "new"},
      {"write:" + std::to_string(size - 1), "文件内容不完整", "new"},
      {"written", nullptr, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    MakeDocument(old);
    const int status = Save(c.stop);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << Errors("member");
    const std::string left = efadtest::ReadFile(plan_);
    if (c.said == nullptr || std::string(c.said) == "文件还没有写入") {
      EXPECT_TRUE(left == old || left == fresh);
    } else {
      EXPECT_TRUE(left != old && left != fresh) << "the save was stopped while writing";
    }
    if (c.stop == "write:" + std::to_string(size / 3)) {
      // The reader outside the group: told, given the whole new text, the
      // file not touched.
      const Opened read = Open("reader", "");
      EXPECT_TRUE(Mentions(read.messages, "您不能改写这个文件")) << Errors("reader");
      EXPECT_EQ(Which(read.lines, oldLines, newLines), "new");
      EXPECT_EQ(efadtest::ReadFile(plan_), left);
    }
    if (c.stop == "write:1") {
      // The owner opens the file as it is: the copy stays, and tells again.
      const Opened asIs = Open("owner", "no");
      EXPECT_TRUE(Mentions(asIs.messages, c.said));
      EXPECT_NE(Which(asIs.lines, oldLines, newLines), "new");
      EXPECT_EQ(efadtest::ReadFile(plan_), left);
    }
    const Opened opened = Open("owner", "yes");
    EXPECT_EQ(opened.status, 0) << Errors("owner");
    EXPECT_EQ(opened.messages.size(), c.said ? 1u : 0u);
    if (c.said) {
      EXPECT_TRUE(Mentions(opened.messages, c.said)) << opened.messages.front();
    }
    EXPECT_EQ(Which(opened.lines, oldLines, newLines), c.text);
    EXPECT_TRUE(efadtest::ReadFile(plan_) == (std::string(c.text) == "old" ? old : fresh));
    struct stat st {};
    ASSERT_EQ(::stat(plan_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, users_->Uid("owner"));
    EXPECT_EQ(st.st_gid, users_->Group());
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // The document and its backup (a copy of the old text); of the
    // member's save, nothing but the temporary of a save killed before its
    // copy was whole, which the member's next save or open takes away.
    std::vector<std::string> names = Names();
    std::erase_if(names, [](const std::string& n) { return n.rfind(".plan.vtd.saving-", 0) == 0; });
    EXPECT_TRUE(names == std::vector<std::string>{"plan.vtd"} ||
                names == (std::vector<std::string>{"plan.BAK", "plan.vtd"}))
        << ::testing::PrintToString(Names());
  }
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Every file under a folder that holds the bytes.
std::vector<std::string> FilesHoldingText(const fs::path& folder, const std::string& bytes) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && efadtest::ReadFile(e.path()).find(bytes) != std::string::npos)
      found.push_back(e.path().string());
  }
  return found;
}

// A document saved with a password: the copy of the member's save cut
// short is the coded file the save wrote, so that no file of any user
// holds its text; the owner, typing the password, gets the whole new text.
TEST_F(SharedSave, TheCopyOfACodedDocumentStaysCoded) {
  {
    document::CEFADDoc doc;
    doc.m_lines.RemoveAll();
    for (int i = 0; i < 20000; ++i) doc.m_lines.Add("\nPRIVATEWORD " + std::to_string(i));
    doc.m_fileCoding = 8;
    const std::string password = "SECRET";
    std::copy(password.begin(), password.end(), doc.m_password.begin());
    const fs::path made = scene_->path() / "made.vtd";
    ASSERT_TRUE(doc.OnSaveDocument(platform::Utf8ToGbk(made.string())));
    MakeDocument(efadtest::ReadFile(made));
    fs::remove(made);
  }
  ASSERT_TRUE(FilesHoldingText(scene_->path(), "PRIVATEWORD").empty()) << "the file is coded";
  password_ = "secret";
  const std::size_t size = fs::file_size(plan_);
  const int status = Save("write:" + std::to_string(size / 2));
  ASSERT_TRUE(WIFSIGNALED(status)) << Errors("member");
  EXPECT_EQ(FilesHoldingText(scene_->path(), "PRIVATEWORD"), std::vector<std::string>{});
  const std::vector<std::string> names = Names();
  EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                          [](const std::string& n) { return n.rfind(".plan.vtd.recover-", 0) == 0; }));
  const Opened opened = Open("owner", "yes");
  ASSERT_EQ(opened.status, 0) << Errors("owner");
  EXPECT_TRUE(Mentions(opened.messages, "文件内容不完整"));
  ASSERT_EQ(opened.lines.size(), 20000u);
  EXPECT_EQ(opened.lines.front(), "改PRIVATEWORD 0");
  EXPECT_EQ(opened.lines.back(), "改PRIVATEWORD 19999");
  EXPECT_EQ(FilesHoldingText(scene_->path(), "PRIVATEWORD"), std::vector<std::string>{});
}

}  // namespace
}  // namespace apptest
