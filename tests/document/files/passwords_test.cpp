// Passwords and the personal password table.
#include "document/files/passwords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/doc_test_support.h"
#include "document/files/coded_header.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"

#include <unistd.h>

using namespace document;
using platform::G;

namespace {

// Each test works on one process-wide table, thePasswordTable, and on a prompter that plays back
// queued answers and records every question and message. The table is a flat list: entry 0 is the
// super password, entry 1 the path of its file, then pairs from entry 2 on, a password at an even
// index and its flags byte with the purpose text behind it at the odd index after it. Many
// expected numbers below are indexes into that list, so the second password is 4 and its flags are
// 5.
class PasswordTest : public doctest::DocFixture {
 protected:
  PasswordTest() {
    thePasswordTable.Clear();
    // The process id and the test's name go into the folder name, so test processes running at the
    // same time do not delete each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("efad_passwords_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // The table and the dialog hook outlive the fixture, so both are reset here; a hook left set
  // would answer for the dialog in a later test.
  ~PasswordTest() override {
    thePasswordTable.Clear();
    SetPasswordTableDialog(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // A table of the super password and passwords with flags and purposes.
  static void FillTable(std::string_view super, std::vector<std::tuple<std::string, int, std::string>> entries) {
    thePasswordTable.Clear();
    // Entries 0 and 1 must be there even when empty, because the pairs are found by their position
    // behind them.
    thePasswordTable.Add(std::string(super));
    thePasswordTable.Add("");
    for (auto& [password, flags, purpose] : entries) {
      thePasswordTable.Add(password);
      // The flags are the first character of the string. A flags value of 0 works too, since
      // std::string keeps a NUL byte and its length counts it.
      thePasswordTable.Add(std::string(1, static_cast<char>(flags)) + purpose);
    }
  }
  static std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (int i = 0; i < thePasswordTable.Size(); ++i) out.push_back(thePasswordTable.At(i));
    return out;
  }
  std::string LastMessage() const { return prompter.asked().empty() ? std::string() : prompter.asked().back().text; }

  std::filesystem::path dir_;
};

// Makes the head of a coded file for the given password and hands back, through key, the key that
// an opener must arrive at. The 84-byte buffer is cut to the length MakeCodedHeader returns.
std::vector<std::uint8_t> Header(int kind, std::string_view password, std::array<std::uint8_t, 16>& key) {
  std::vector<std::uint8_t> header(84);
  header.resize(MakeCodedHeader(header, kind, password, {}, key));
  return header;
}

}  // namespace

TEST_F(PasswordTest, ValidatePasswordRules) {
  struct Case {
    std::string text;
    int minimum, maximum;
    bool accepted;
    std::string result;   // the text afterwards
    std::string message;  // shown when refused
    unsigned icon;
  };
  // The text is turned to upper case even when it is refused, so the refused rows expect changed
  // text as well. The length limits are inclusive at neither failure shown: 2 characters fail a
  // minimum of 8, and 33 fail a maximum of 32.
  const std::vector<Case> cases = {
      {"abc", 1, 32, true, "ABC", "", 0},
      {" abc", 1, 32, false, " ABC", G("密码中只能使用可打印的单字节字符"), platform::MB_ICONSTOP},
      {"abc ", 1, 32, false, "ABC ", G("密码中只能使用可打印的单字节字符"), platform::MB_ICONSTOP},
      {"a\tb", 1, 32, false, "A\tB", G("密码中只能使用可打印的单字节字符"), platform::MB_ICONSTOP},
      {G("密码"), 1, 32, false, G("密码"), G("密码中只能使用可打印的单字节字符"), platform::MB_ICONSTOP},
      {"@", 1, 32, false, "@", G("注意:这个特殊密码相当于没有密码!"), platform::MB_ICONEXCLAMATION},
      {"ab", 8, 32, false, "AB", G("密码太短!"), platform::MB_ICONSTOP},
      {std::string(33, 'x'), 1, 32, false, std::string(33, 'X'), G("密码太长!"), platform::MB_ICONSTOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One prompter serves all the cases; without this the count of exactly one message would
    // include those of earlier rows.
    prompter.Clear();
    std::string text = c.text;
    EXPECT_EQ(ValidatePassword(text, c.minimum, c.maximum), c.accepted);
    EXPECT_EQ(text, c.result);
    if (c.accepted) {
      EXPECT_TRUE(prompter.asked().empty());
    } else {
      ASSERT_EQ(prompter.asked().size(), 1u);
      EXPECT_EQ(prompter.asked()[0].text, c.message);
      EXPECT_EQ(prompter.asked()[0].style & platform::MB_ICONMASK, c.icon);
    }
  }
}

TEST_F(PasswordTest, AskPasswordConfirmsAndAsksAgainOnAMismatch) {
  // The first two entries differ, so the mismatch is reported and the first box comes up again.
  // "@" is refused before any confirmation is asked for. "second" and "SECOND" agree because
  // entries are compared in upper case.
  for (const char* entry : {"first", "other", "@", "second", "SECOND"}) prompter.AnswerInput(std::string(entry));
  std::string out = "old";
  EXPECT_TRUE(AskPassword(out, G("提示"), 1, 32));
  EXPECT_EQ(out, "SECOND");
  std::vector<std::string> seen;
  // Boxes are recorded by caption and messages by text, so one list checks both their kind and
  // their order.
  for (const auto& a : prompter.asked()) seen.push_back(a.isPassword ? "entry:" + a.caption : a.text);
  EXPECT_EQ(seen, (std::vector<std::string>{"entry:" + G("《输入密码》对话框"), "entry:" + G("《复核密码》对话框"),
                                            G("密码复核错！"), "entry:" + G("《输入密码》对话框"),
                                            G("注意:这个特殊密码相当于没有密码!"), "entry:" + G("《输入密码》对话框"),
                                            "entry:" + G("《复核密码》对话框")}));

  prompter.Clear();
  prompter.AnswerInput(std::string());  // nothing entered
  EXPECT_FALSE(AskPassword(out, "", 1, 32));
  prompter.Clear();
  prompter.AnswerInput(std::string("abc"));
  prompter.AnswerInput(std::nullopt);  // the confirmation cancelled
  EXPECT_FALSE(AskPassword(out, "", 1, 32));
  // Neither an empty entry nor a cancelled confirmation touches the caller's string, which still
  // holds the result of the first call.
  EXPECT_EQ(out, "SECOND");
}

TEST_F(PasswordTest, ConfirmPasswordUseWarnsOnlyForRealPasswords) {
  // "@" stands for no password, as the empty string does, so both return at once and leave the
  // prompter unused.
  EXPECT_EQ(ConfirmPasswordUse("@", std::nullopt, platform::MB_YESNO), 5);
  EXPECT_EQ(ConfirmPasswordUse("", std::nullopt, platform::MB_YESNO), 5);
  EXPECT_TRUE(prompter.asked().empty());
  prompter.Answer(platform::IDNO);
  EXPECT_EQ(ConfirmPasswordUse("PW", std::string_view("purpose"), platform::MB_YESNO), platform::IDNO);
  EXPECT_EQ(LastMessage(), G("这是一个128位加密算法! 若忘了密码,\r\r我们开发人员也将爱莫能助,请您务必\r\r记住密码!") +
                               G("\r\r● 现在使用的密码其用途说明是:\r\r") + "purpose");
}

TEST_F(PasswordTest, TableFileRoundTripsOnlyWithItsSuperPassword) {
  FillTable("SUPERPASS", {{"ONE", 0x21, G("银行")}, {"TWO", 0x22, "mail"}, {"THREE", 0x20, std::string(98, 'p')}});
  const std::vector<std::string> written = Entries();
  const std::filesystem::path file = dir_ / "mine.pwd";
  ASSERT_EQ(WritePasswordTableFile(thePasswordTable, file), PasswordFileResult::kDone);
  const std::string bytes = *platform::ReadWholeFile(file);
  EXPECT_EQ(bytes.substr(0, 20), std::string("\x07\x07") + "Passwd-of-Personal");
  // Looks for the super password, a table password and a purpose in the raw file; a field written
  // out unciphered would be found here.
  for (const std::string& secret : {std::string("SUPERPASS"), std::string("THREE"), std::string(98, 'p')})
    EXPECT_EQ(bytes.find(secret), std::string::npos);

  // A wrong super password leaves the table as it was.
  FillTable("", {{"KEEP", 0x20, "kept"}});
  // A copy of the strings, not a reference to the table, so that a read that changed the table
  // before failing would show up.
  const std::vector<std::string> before = Entries();
  EXPECT_EQ(ReadPasswordTableFile(thePasswordTable, file, "WRONGPASS", "x"), PasswordFileResult::kNotAccepted);
  EXPECT_EQ(Entries(), before);

  // The super password is accepted in lower case although the table holds it in upper case.
  EXPECT_EQ(ReadPasswordTableFile(thePasswordTable, file, "superpass", "C:\\mine.pwd"), PasswordFileResult::kDone);
  std::vector<std::string> expected = written;
  // Entry 1 comes from the path given to the read, not from the file, so it is the one entry that
  // differs from what was written.
  expected[1] = "C:\\mine.pwd";
  EXPECT_EQ(Entries(), expected);

  // Not a table file; a damaged one.
  std::ofstream(dir_ / "other.pwd", std::ios::binary) << std::string(200, 'x');
  EXPECT_EQ(ReadPasswordTableFile(thePasswordTable, dir_ / "other.pwd", "superpass", "x"),
            PasswordFileResult::kNotATable);
  std::string damaged = bytes;
  // An XOR with a nonzero value changes the byte whatever it was. The head and the super password
  // still pass, so the result is a data error and not a refused password.
  damaged[90] = static_cast<char>(damaged[90] ^ 0x55);  // inside the padding's first block
  std::ofstream(dir_ / "damaged.pwd", std::ios::binary) << damaged;
  EXPECT_EQ(ReadPasswordTableFile(thePasswordTable, dir_ / "damaged.pwd", "superpass", "x"),
            PasswordFileResult::kDataError);
  EXPECT_EQ(Entries(), expected);
}

TEST_F(PasswordTest, FindTablePasswordTriesOnlyPasswordsFlaggedForOpening) {
  std::array<std::uint8_t, 16> made{}, found{};
  const auto open = Header(kCodedKindDocument, "@", made);
  // This call overwrites the key left by the "@" header, so made holds the key for "TWO" when it
  // is compared below.
  const auto locked = Header(kCodedKindDocument, "TWO", made);
  FillTable("", {{"ONE", 0x21, "a"}, {"TWO", 0x21, "b"}});
  // The result is the index of the password that fits: 0 for a file that "@" opens, 4 for "TWO",
  // and -1 when none does.
  EXPECT_EQ(FindTablePassword(open, kCodedKindDocument, found, nullptr), 0);
  EXPECT_EQ(FindTablePassword(locked, kCodedKindDocument, found, nullptr), 4);
  EXPECT_EQ(found, made);
  // Going from 0x21 to 0x20 clears bit 0x01, which marks a password for opening files. "TWO" would
  // still fit, but it is now passed over and is missing from the tried list.
  thePasswordTable.At(5)[0] = 0x20;
  std::vector<std::string> tried;
  EXPECT_EQ(FindTablePassword(locked, kCodedKindDocument, found, &tried), -1);
  EXPECT_EQ(tried, (std::vector<std::string>{"@", "ONE"}));
}

// Without the window program's dialog the prompter's masked box asks: five
// entries, blanks at both ends dropped, lower case taken as upper case; the
// personal table first when asked to. A leading blank once failed the
// right password.
TEST_F(PasswordTest, AskFilePasswordTriesTheTableThenFiveEntries) {
  std::array<std::uint8_t, 16> made{}, key{};
  const auto locked = Header(kCodedKindDocument, "TWO", made);
  for (const char* entry : {"one", " two "}) prompter.AnswerInput(std::string(entry));
  std::optional<std::string> got = AskFilePassword(locked, kCodedKindDocument, "a.vtd", {}, key);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "TWO");
  EXPECT_EQ(key, made);
  ASSERT_EQ(prompter.asked().size(), 3u);
  EXPECT_TRUE(prompter.asked()[0].isPassword);

  prompter.Clear();
  // Six answers are queued for five permitted entries, so a sixth box would get an answer and be
  // caught by the count.
  for (int i = 0; i < 6; ++i) prompter.AnswerInput(std::string("wrong"));
  EXPECT_FALSE(AskFilePassword(locked, kCodedKindDocument, "a.vtd", {}, key));
  EXPECT_EQ(prompter.asked().back().text, G("密码不正确,您不能如愿进行!"));
  int entries = 0;
  for (const auto& a : prompter.asked()) entries += a.isPassword ? 1 : 0;
  EXPECT_EQ(entries, 5);

  prompter.Clear();
  FillTable("", {{"TWO", 0x21, "b"}});
  // The last argument asks for the table to be tried first; the calls above leave it out and go
  // straight to the box.
  got = AskFilePassword(locked, kCodedKindDocument, "a.vtd", {}, key, true);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "TWO");
  EXPECT_TRUE(prompter.asked().empty()) << "the table's password needs no question";
}

TEST_F(PasswordTest, OneDefaultPasswordAtATime) {
  FillTable("S", {{"A", 0x22, "a"}, {"B", 0x20, "b"}, {"C", 0x00, "c"}, {"D", 0x23, "d"}});
  // Bit 0x02 marks the default password. It is set at entry 5 and cleared in the other pairs with
  // their remaining bits kept: 0x22 becomes 0x20, 0x20 becomes 0x22 and 0x23 becomes 0x21.
  EXPECT_EQ(SetDefaultTablePassword(5), 5);
  std::vector<int> flags;
  for (int j = 3; j <= thePasswordTable.LastIndex(); j += 2) flags.push_back(thePasswordTable.At(j)[0]);
  EXPECT_EQ(flags, (std::vector<int>{0x20, 0x22, 0x00, 0x21}));
  EXPECT_EQ(SetDefaultTablePassword(7), 7);  // a flags byte of 0 stays 0
  EXPECT_EQ(thePasswordTable.At(7)[0], 0);
  EXPECT_EQ(SetDefaultTablePassword(99), -1);
}

TEST_F(PasswordTest, DialogRowsSaveAndLoad) {
  FillTable("", {{"ONE", 0x21, "first"}, {"TWO", 0x23, "second"}, {"THREE", 0x22, "third"}});
  PasswordTableSession session({}, kCodedKindDocument, nullptr, nullptr);
  std::vector<PasswordTableSession::Row> rows = session.Rows();
  // Three passwords give four rows, the last one blank.
  ASSERT_EQ(rows.size(), 4u);
  // The mask is 32 asterisks whatever the length, so a row does not give away that "ONE" has three
  // letters.
  EXPECT_EQ(rows[0].password, std::string(32, '*'));
  EXPECT_EQ(rows[1].purpose, "second");
  EXPECT_EQ(rows[0].state, G("打开文件"));
  EXPECT_EQ(rows[1].state, G("打开文件") + "," + G("加密时的默认密码"));
  EXPECT_EQ(rows[2].state, G("加密时的默认密码"));
  EXPECT_EQ(rows[3].password, "");

  // Saving without a super password asks for one first.
  const std::string path = platform::Utf8ToGbk((dir_ / "table.pwd").string());
  session.chooseFileToSave = [&](std::string_view) { return std::optional<std::string>(path); };
  // The owner is confirmed with the first password, then the super
  // password is entered twice.
  for (const char* entry : {"one", "supersecret", "supersecret"}) prompter.AnswerInput(std::string(entry));
  session.changed = true;
  session.Save();
  EXPECT_FALSE(session.changed);
  EXPECT_EQ(thePasswordTable.At(0), "SUPERSECRET");
  EXPECT_EQ(thePasswordTable.At(1), path);
  EXPECT_EQ(LastMessage().substr(0, G("密码表已被双重加密后保存在文件").size()), G("密码表已被双重加密后保存在文件"));
  const std::vector<std::string> saved = Entries();

  // Unregistering keeps only the path; loading brings the table back.
  prompter.Clear();
  // Only the table in memory is emptied; the file stays, and the path kept in entry 1 is what the
  // next session offers to open.
  session.Unregister();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"", path}));
  PasswordTableSession again({}, kCodedKindDocument, nullptr, nullptr);
  again.chooseFileToOpen = [&](std::string_view name) {
    EXPECT_EQ(name, path);
    return std::optional<std::string>(path);
  };
  // The wrong entry does not end the start of the session; the super password is asked for again
  // and then accepted in mixed case.
  prompter.AnswerInput(std::string("wrong password"));
  prompter.AnswerInput(std::string("SuperSecret"));
  again.Start();
  EXPECT_EQ(Entries(), saved);
  EXPECT_EQ(std::string(theAppSettingsExtra.area88.data()), path);
}

TEST_F(PasswordTest, ATableFileThatCannotBeMadeIsReported) {
  FillTable("SUPERPASS", {{"ONE", 0x21, "first"}});
  PasswordTableSession session({}, kCodedKindDocument, nullptr, nullptr);
  // The parent folder is left unmade on purpose, so the file cannot be created. The table already
  // has a super password, so no entries need to be queued.
  const std::string path = platform::Utf8ToGbk((dir_ / "missing" / "table.pwd").string());
  session.chooseFileToSave = [&](std::string_view) { return std::optional<std::string>(path); };
  session.changed = true;
  session.Save();
  // The flag must survive a failed save, or the session would take the edits as stored.
  EXPECT_TRUE(session.changed);
  ASSERT_FALSE(prompter.asked().empty());
  EXPECT_NE(LastMessage().find(path), std::string::npos);
  EXPECT_EQ(prompter.asked().back().style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(PasswordTest, UnlockModeClosesWhenTheTableOpensTheFile) {
  std::array<std::uint8_t, 16> made{}, key{};
  const auto locked = Header(kCodedKindDocument, "TWO", made);
  FillTable("", {{"ONE", 0x21, "a"}, {"TWO", 0x20, "b"}});
  std::vector<std::string> tried;
  PasswordTableSession session(locked, kCodedKindDocument, &key, &tried);
  EXPECT_TRUE(session.UnlockMode());
  // Row 1 is the pair at entries 4 and 5. Its flags of 0x20 kept it from being tried; switching
  // opening on lets it fit the header, which closes the session with index 4 and fills in the key.
  session.ToggleOpening(1);
  EXPECT_TRUE(session.closed);
  EXPECT_EQ(session.result, 4);
  EXPECT_EQ(key, made);
}

TEST_F(PasswordTest, EncryptingWithATablePassword) {
  FillTable("", {{"ONE", 0x21, "first"}, {"TWO", 0x20, "second"}});
  SetPasswordTableDialog([](int kind) {
    EXPECT_EQ(kind, kCodedKindDocument);
    // The hook stands in for the dialog and returns the index of the chosen password, here "TWO".
    return 4;
  });
  CEFADDoc doc;
  prompter.Answer(platform::IDYES);
  doc.OnPasswordTable();
  EXPECT_EQ(doc.m_fileCoding, 8u);
  EXPECT_EQ(std::string(doc.m_password.data()), "TWO");
  EXPECT_EQ(doc.m_passwordJustSet, 1);
  EXPECT_TRUE(doc.IsModified());
  // The save is queued as a command for the main window, so the test looks at the queue and not at
  // a written file.
  ASSERT_EQ(TheMainWindowQueue().Pending().size(), 1u);
  EXPECT_EQ(TheMainWindowQueue().Pending().front().id, kCommandFileSave);
  EXPECT_NE(LastMessage().find("second" + G("\r\r● 你确定用此密码加密当前文件吗？")), std::string::npos);

  CEFADDoc declined;
  prompter.Answer(platform::IDNO);
  declined.OnPasswordTable();
  EXPECT_EQ(declined.m_fileCoding, 0u);
}

TEST_F(PasswordTest, BackupsBesideAnEncryptedDocumentAreOfferedForDeletion) {
  const std::filesystem::path folder = dir_ / "v1.2";  // a dot in a folder name
  std::filesystem::create_directories(folder);
  for (const char* name : {"report.vtd", "report.BAK", "report.BK3", "report.BK9"}) std::ofstream(folder / name) << "x";
  // The answers are used up in the order the backups are offered: .BAK is deleted, .BK3 kept and
  // .BK9 deleted. Backup names with no file behind them raise no question, hence three in all.
  prompter.Answer(platform::IDYES);
  prompter.Answer(platform::IDNO);
  prompter.Answer(platform::IDYES);
  CEFADDoc doc;
  const std::string path = platform::Utf8ToGbk((folder / "report.vtd").string());
  doc.WarnUnencryptedBackups(path);
  ASSERT_EQ(prompter.asked().size(), 3u);
  // Cuts the four characters of ".vtd", leaving the dot in the folder name alone.
  const std::string base = path.substr(0, path.size() - 4);
  EXPECT_EQ(prompter.asked()[0].text,
            G("提醒您注意: 相关的后备文件\n\n    ") + base + ".BAK" + G("\n\n    可能尚未加密! 您要删除它吗?"));
  EXPECT_FALSE(std::filesystem::exists(folder / "report.BAK"));
  EXPECT_TRUE(std::filesystem::exists(folder / "report.BK3"));
  EXPECT_FALSE(std::filesystem::exists(folder / "report.BK9"));
  EXPECT_TRUE(std::filesystem::exists(folder / "report.vtd"));
}
