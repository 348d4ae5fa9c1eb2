/*
 * Holds the command table to its rules: first those that apply to every row, then lookup by
 * two-character code and by function word, then some help texts word for word. FindCommand gives a
 * row or null; FindCommandRow and FindFunctionWord give an index into CommandTable(), or -1 when
 * nothing matches.
 */
#include "app/profile/command_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/cp936.h"

namespace app {
namespace {

using platform::G;

// Packs the first two characters and ignores the rest, so "010" would give the same code as "01".
CommandCode Code(const char* text) { return MakeCommandCode(text[0], text[1]); }

TEST(CommandTable, CodesAndFunctionWordsAreUniqueAndWellFormed) {
  const auto rows = CommandTable();
  // The count is exact, so adding or removing a command means changing it here too.
  ASSERT_EQ(rows.size(), 236u);
  std::set<CommandCode> codes;
  std::set<std::string> words;
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(std::string(row.functionWord));
    EXPECT_TRUE(codes.insert(row.code).second);
    std::string lower(row.functionWord);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Words are compared in small letters because FindFunctionWord ignores case: two words that
    // differ in case alone would leave one of the rows out of its reach.
    EXPECT_TRUE(words.insert(lower).second);
    for (char c : CommandCodeText(row.code)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
    EXPECT_FALSE(row.menuText.empty());
    EXPECT_NE(row.flags & (kAppliesInTextWindow | kAppliesInPageWindow), 0);
    // Only the three low bits may be set; a flag of 8 or more fails here.
    EXPECT_EQ(row.flags & ~7, 0);
    // A switch tells its state in its help text's icon.
    if (row.flags & kIsSwitch) {
      EXPECT_TRUE(row.helpText.starts_with("^8"));
    }
    // Help texts are one line.
    EXPECT_EQ(row.helpText.find_first_of("\r\n"), std::string_view::npos);
  }
}

TEST(CommandTable, OnlyTheMovementAndMarkerRowsLackAHelpText) {
  const std::set<std::string> without = {"01", "02", "03", "04", "05", "06", "51", "C9", "E8", "GB", "JV", "JW"};
  // Equality works both ways: a listed row that gains a help text fails just as an unlisted row
  // that loses its own.
  for (const CommandRow& row : CommandTable())
    EXPECT_EQ(row.HasHelpText(), !without.contains(CommandCodeText(row.code))) << row.functionWord;
}

TEST(CommandTable, LookupByCode) {
  struct Case {
    const char* code;
    const char* word;
    const char* menuText;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"01", "Dn", "↓", 3},
      {"17", "Code-tog", "显示控制码", 7},
      {"31", "Def-blk", "定义/撤销", 1},
      {"E6", "Paste-Special", "选择性粘贴", 2},
      {"I9", "String", "插入字串:", 3},
      {"LK", "Pic-Process", "BMP图象效果处理", 3},
      {"LN", "Passwd-Table", "个人密码表管理", 3},
  };
  for (const Case& c : cases) {
    const CommandRow* row = FindCommand(Code(c.code));
    ASSERT_NE(row, nullptr) << c.code;
    EXPECT_EQ(row->functionWord, c.word);
    EXPECT_EQ(row->menuText, G(c.menuText));
    EXPECT_EQ(row->flags, c.flags) << c.code;
  }
  EXPECT_EQ(Code("I9"), kStringCommand);
  for (const char* none : {"00", "ZZ", "18", "80"}) EXPECT_EQ(FindCommand(Code(none)), nullptr) << none;
  // A code of zero must give -1, as 0 is the index of a real row.
  EXPECT_EQ(FindCommandRow(0), -1);
  // "12" stands before "11"; nothing relies on the order of the codes.
  EXPECT_LT(FindCommandRow(Code("12")), FindCommandRow(Code("11")));
}

TEST(CommandTable, LookupByFunctionWordComparesWholeWithoutCase) {
  struct Case {
    const char* name;
    const char* code;  // nullptr: no row
  };
  // The closing signs are part of the word: "Deal--" is 41 and "deal-|" is 46, while "Deal-" and
  // "Deal---" find nothing. Matching by prefix or trimming the name, as for "Dn ", would break
  // these cases.
  const Case cases[] = {
      {"Deal--", "41"},         {"deal-|", "46"},   {"DEL--", "59"},      {"Short--", "A9"}, {"short-|", "AA"},
      {"Blk-Erase-Line", "94"}, {"Deal-", nullptr}, {"Deal---", nullptr}, {"Del-", nullptr}, {"Template-Manger", "E2"},
      {"jamp-RT", "15"},        {"", nullptr},      {"Dn ", nullptr},
  };
  for (const Case& c : cases) {
    const int row = FindFunctionWord(c.name);
    if (!c.code) {
      EXPECT_EQ(row, -1) << c.name;
      continue;
    }
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(CommandTable()[static_cast<std::size_t>(row)].code, Code(c.code)) << c.name;
  }
  // Every row is found by its own word, as written, in capitals and in
  // small letters.
  const auto rows = CommandTable();
  // The index is compared, not just the word, so a row hidden behind an earlier one of the same
  // word fails.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string upper(rows[i].functionWord), lower(rows[i].functionWord);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& word : {std::string(rows[i].functionWord), upper, lower})
      EXPECT_EQ(FindFunctionWord(word), static_cast<int>(i)) << word;
  }
}

TEST(CommandTable, QuotedHelpTexts) {
  struct Case {
    const char* code;
    const char* help;
  };
  // A "^" and digit in front belong to the stored text; the last three cases have none.
  const Case cases[] = {
      {"52", "^8切换字符插入与改写状态"},
      {"D8", "^6退出当前编辑的文件,如未存盘,将有提示"},
      {"G9", "^1显示关于EFAD2000软件的版权信息"},
      {"41", "改变表格中一条横线粗细(复按可拆分),或插入一条或逐行插入(若定义了范围)表格横线"},
      {"31", "定义EFAD文字块的块首或块尾或撤消其定义"},
      {"LI", "将EFAD2000的键盘操作命令列表到一临时文件"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindCommand(Code(c.code))->helpText, G(c.help)) << c.code;
}

}  // namespace
}  // namespace app
