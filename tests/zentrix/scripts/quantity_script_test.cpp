// The per-kilometre quantity table script.
#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "script_test_util.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/scripts/quantity_script.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// Supplies a job folder with valid coefficients and a title, so a test adds just the summary it
// needs or overwrites one input to break it. The launcher is replaced by a recording one, which
// lets the tests count program starts.
class ScriptQuantity : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshJobFolder();
    // The first coefficient, 1.25, divides the summary volumes: a5 = 12.5 becomes 10, and a11 =
    // 13.125 becomes 10.5, which is then rounded to 11.
    PutUtf8(dir, "sjzl.dat", "1.25,1,1,1,1\r\n20,100,1000\r\n");
    PutUtf8(dir, "SJCSZL.DAT", "\"标题\",,,,,,,,\r\n");
  }
  // Summary rows for kilometres first.. with a2 = km, a5 = 12.5, a10 = 5.
  void Summary(int rows) {
    std::string out;
    // Each row has 23 fields: the row number twice, then fields 3 to 23, which are 0 apart from
    // the three the assertions rely on.
    for (int r = 0; r < rows; ++r) {
      out += std::to_string(r) + "," + std::to_string(r);
      for (int a = 3; a <= 23; ++a) out += a == 5 ? ",12.5" : a == 10 ? ",5" : a == 11 ? ",13.125" : ",0";
      out += "\r\n";
    }
    PutUtf8(dir, "每公里土石方数量汇总数据.dat", out);
  }
  std::vector<std::string> ScriptLines() { return Lines(Read(dir, "路基每公里土石方数量计算表.scr")); }
  std::filesystem::path dir;
  platform::ScriptedPrompter prompter;
  platform::RecordingLauncher launcher;
  platform::ScopedPrompter scopedPrompter_{prompter};
  platform::ScopedLauncher scopedLauncher_{launcher};
};

// A summary without rows is not an error: it still yields a full page with title, frame and
// totals.
TEST_F(ScriptQuantity, EmptySummaryGivesOnePageOfZeroTotals) {
  Summary(0);
  PutUtf8(dir, "公里汇总分页3.DAT", "");  // left by an earlier run of three pages
  ASSERT_TRUE(WritePerKmQuantityScript(dir));
  auto lines = ScriptLines();
  std::vector<std::string> expected = GbkLines({
      "SHELL MD 路基每公里土石方数量表 ",
      "DEL 路基每公里土石方数量表\\路基每公里土石方数量表_1.DWG",
      "SAVE 路基每公里土石方数量表\\路基每公里土石方数量表_1.DWG",
      "style ST 宋体     ",
      "TEXT 10,33 3.5 0 标题",
      "TEXT 390,33 3.5 0 1",
      "TEXT 421,33 3.5 0 1",
      "INSERT TK路基每公里土石方数量计算表 0,0   ",
      "ZOOM E",
      "TEXT 33.3,-219 2.5 0 0",
  });
  // Nine heading lines, 20 cells of the totals row and three closing lines. The expected list
  // above covers the heading and the first totals cell.
  ASSERT_EQ(lines.size(), 9u + 20 + 3);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  // With a difference of 0 the cell at 288.2 is written with an empty text and the 0 goes to the
  // cell at 302.
  EXPECT_EQ(lines[9 + 18], "TEXT 288.2,-219 2.5 0 ");
  EXPECT_EQ(lines[9 + 19], "TEXT 302,-219 2.5 0 0");
  EXPECT_EQ(lines[29], "SAVEAS r14  ");
  EXPECT_EQ(lines[30], "");
  EXPECT_EQ(lines[31], "");
  EXPECT_EQ(launcher.started().size(), 1u);
  for (const auto& name : FileNames(dir)) EXPECT_EQ(name.find("公里汇总分页"), std::string::npos) << name;
  auto checked = scriptcheck::CheckScriptFile(dir / "路基每公里土石方数量计算表.scr");
  EXPECT_TRUE(checked.ok()) << checked.ProblemsText();
}

TEST_F(ScriptQuantity, RowsRoundedAndTotalledPerPage) {
  // One row more than the 25 a page holds, so the second page has a single row.
  Summary(26);
  ASSERT_TRUE(WritePerKmQuantityScript(dir));
  auto lines = ScriptLines();
  auto checked = scriptcheck::CheckScript(Read(dir, "路基每公里土石方数量计算表.scr"));
  ASSERT_TRUE(checked.ok()) << checked.ProblemsText();
  ASSERT_EQ(checked.drawings.size(), 2u);
  // Two drawings need one NEW, since the first is drawn without it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "NEW   "), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "TEXT 421,33 3.5 0 2"), 2);
  // Row 1 of page 1: label, a2, the rounded sum, R(a5) = 10, ..., a10,
  // R(a11) = 11 (10.5 rounds up), and D = 10 - 5 = 5 at x 302.
  auto row = std::find(lines.begin(), lines.end(), G("TEXT 3,-6.5 2.5 0 K0+000～K1+000"));
  ASSERT_NE(row, lines.end());
  EXPECT_EQ(row[1], "TEXT 36,-6.5 2.5 0 0");
  EXPECT_EQ(row[2], "TEXT 50,-6.5 2.5 0 10");
  EXPECT_EQ(row[3], "TEXT 82,-6.5 2.5 0 10");
  EXPECT_EQ(row[8], "TEXT 145.5,-6.5 2.5 0 5");
  EXPECT_EQ(row[9], "TEXT 159,-6.5 2.5 0 11");
  EXPECT_EQ(row[19], "TEXT 302,-6.5 2.5 0 5");  // D > 0: no cell at 288.5
  // Page totals: 25 rows on page 1.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 33.3,-219 2.5 0 300"), lines.end());  // 0 + ... + 24
  // 25 rows of 10 give 250, and 25 differences of 5 give 125 below. Totals restart on each page,
  // so page 2 shows 5 and not 130.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 82,-219 2.5 0 250"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 302,-219 2.5 0 125"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 3,-6.5 2.5 0 " + G("K25+000～K26+000")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 302,-219 2.5 0 5"), lines.end());  // page 2
}

// Both failures must come before any output: no script, no program start and no page work files,
// with one message each.
TEST_F(ScriptQuantity, MissingInputsGiveMessagesAndNoScript) {
  EXPECT_FALSE(WritePerKmQuantityScript(dir));  // no summary
  Summary(3);
  PutUtf8(dir, "sjzl.dat", "0,1,1,1,1\r\n20,100,1000\r\n");
  EXPECT_FALSE(WritePerKmQuantityScript(dir));  // zero coefficient
  EXPECT_EQ(prompter.asked().size(), 2u);
  EXPECT_FALSE(Exists(dir, "路基每公里土石方数量计算表.scr"));
  EXPECT_TRUE(launcher.started().empty());
  for (const auto& name : FileNames(dir)) EXPECT_EQ(name.find("公里汇总分页"), std::string::npos) << name;
}

}  // namespace
}  // namespace zentrix::scripts
