// The first templates of a report: a ruled table template checked line by
// line, aliases of references too wide for their columns, the question of
// the space line, and a card template of boxes read back as a template.
#include "database/report_writers.h"

#include <gtest/gtest.h>

#include "database/dbf_table.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/test_support.h"
#include "textcore/table_lines.h"

namespace {

using database::ReportColumns;
using database::ReportSettings;

using platform::G;

// What follows the last CRLF is kept as a line too, even when empty. A file that ends in CRLF
// therefore gives an empty last element, which the index arithmetic of the card test counts on.
std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  lines.push_back(bytes.substr(at));
  return lines;
}

// scoped_ puts the scripted prompter in place for the test. It refers to prompter_, so it must be
// declared after it, to be destroyed first.
class ReportWriters : public ::testing::Test {
 protected:
  efadtest::TempFolder folder_{"tpl"};
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scoped_{prompter_};
};

TEST_F(ReportWriters, TableTemplateLineByLine) {
  database::DbfRecord fields;
  fields.AddField("NAME", 8, 'C', 0);
  fields.AddField("PAY", 10, 'N', 2);
  ReportSettings s;
  s.reportType = database::kPaySlipReport;
  // Entry 0 of both lists is the record number and the fields follow from 1. Its width is given as
  // 0, yet the column comes out 6 bytes wide, the length of its heading 记录号.
  const ReportColumns columns{{1, 1, 1}, {0, 8, 10}};
  ASSERT_EQ(database::WriteTableTemplate("D:\\PAY.DBF", folder_ / "PAY.SAM", fields, columns, s), 1);
  EXPECT_TRUE(prompter_.asked().empty()) << "a pay slip without wrapped fields asks nothing";
  const std::string bytes = efadtest::ReadFile(folder_ / "PAY.SAM");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\x1A');
  // The closing 0x1A, the DOS end-of-file character, is cut off so that it does not join the last
  // line.
  const auto lines = FileLines(bytes.substr(0, bytes.size() - 1));
  // The table is 32 bytes wide: columns of 6, 8 and 10 and four borders of 2. The other lines are
  // filled to that width before their marker. The title text has 21 bytes, so 11 blanks are split
  // into 5 and 6, and the end text of 8 gets 12 on each side.
  const std::vector<std::string> want = {
      "D:\\PAY.DBF",
      "/TP=1/LM=0/PL=60/TT=1/WK=0/GY=0/TD=1/TZ=0/B=1/E=0",
      std::string(5, ' ') + G("D:\\PAY.DBF 数据库报表") + std::string(6, ' ') + "&title",
      std::string(32, ' ') + "&title",
      G("┏━━━┯━━━━┯━━━━━┓&head"),
      G("┃记录号│  NAME  │   PAY    ┃&head"),
      G("┠───┼────┼─────┨&head &inter"),
      G("┃*0    │*1      │*2        ┃&field"),
      G("┃      │        │          ┃&spaceline"),
      G("┗━━━┷━━━━┷━━━━━┛&bottom"),
      "*#" + std::string(21, ' ') + "*^" + std::string(7, ' ') + "&bottom",
      std::string(12, ' ') + G("-- 完 --") + std::string(12, ' ') + "&end",
      "",
  };
  EXPECT_EQ(lines, want);

  // Read back as a template.
  std::vector<std::string> read;
  ReportSettings back;
  int body = 0;
  ASSERT_TRUE(database::ReadReportOptions(folder_ / "PAY.SAM", read, body, back));
  EXPECT_EQ(body, 2);
  EXPECT_EQ(back.reportType, 1);
  std::string out;
  EXPECT_GT(database::FillMarkerLine(out, "&FIELD", "", body, static_cast<int>(read.size()) - 1, 1, read, true), 0);
  EXPECT_EQ(out, G("┃*0    │*1      │*2        ┃"));
}

// A column of 2 bytes holds "*9" but not "*10", so fields from 10 on get one-letter aliases. A to
// Z cover fields 10 to 35 and the small letters go on from 36.
TEST_F(ReportWriters, NarrowColumnsTakeAliasesAndWrappedFieldsAsk) {
  database::DbfRecord fields;
  ReportColumns columns{{0}, {0}};
  for (int i = 1; i <= 40; ++i) {
    fields.AddField("F" + std::to_string(i), 4, 'C', 0);
    columns.chosen.push_back(1);
    columns.widths.push_back(2);
  }
  ReportSettings s;
  s.reportType = database::kTwoDimensionalReport;
  s.year = 2000;
  s.month = 1;
  s.day = 5;
  // The answer must be queued before the writer runs and asks. No turns the marker into
  // &_spaceline, which a search for &SPACELINE does not match, so the line stays in the template
  // without effect.
  prompter_.Answer(platform::IDNO);
  ASSERT_EQ(database::WriteTableTemplate(G("很长的表路径名称.DBF"), folder_ / "N.SAM", fields, columns, s), 1);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("字段折行时是否插入空行?"));
  const auto lines = FileLines(efadtest::ReadFile(folder_ / "N.SAM"));
  EXPECT_NE(lines[1].find("/Y=2000/M=1/D=5"), std::string::npos);
  const auto field = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    // The length is checked first, because size() - 6 would wrap around on a shorter line.
    return l.size() > 6 && l.compare(l.size() - 6, 6, "&field") == 0;
  });
  ASSERT_NE(field, lines.end());
  EXPECT_NE(field->find("*9"), std::string::npos);
  EXPECT_NE(field->find("*A"), std::string::npos);
  EXPECT_EQ(field->find("*10"), std::string::npos);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "*A=*10"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "*a=*36"), lines.end()) << "the 27th alias";
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("&_spaceline") != std::string::npos; }),
            lines.end());
}

TEST_F(ReportWriters, CardTemplateOfBoxes) {
  database::DbfRecord fields;
  fields.AddField(G("姓名"), 8, 'C', 0);
  fields.AddField(G("日期"), 8, 'D', 0);
  fields.AddField(G("备注"), 10, 'M', 0);
  ReportSettings s;
  s.reportType = database::kCardReport;
  const ReportColumns columns{{1, 1, 1, 1}, {0, 8, 10, 10}};
  ASSERT_EQ(database::WriteCardTemplate("D:\\C.DBF", folder_ / "C.SAM", fields, columns, s), 1);
  const std::string bytes = efadtest::ReadFile(folder_ / "C.SAM");
  const auto lines = FileLines(bytes.substr(0, bytes.size() - 1));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "/TP=3/ST=1/LM=0/PR=1/TD=1/TZ=0/B=1/E=0");
  int cells = 0;
  EXPECT_EQ(textcore::ClassifyTableRow(lines[2], &cells), textcore::kRowTopRule);
  EXPECT_NE(lines[3].find("*0"), std::string::npos);
  EXPECT_NE(lines[3].find(G("记录号")), std::string::npos);
  // The memo is spread over rows of its own, each with its reference.
  int memoRows = 0;
  for (const std::string& l : lines)
    if (l.find("*3") != std::string::npos) ++memoRows;
  EXPECT_GE(memoRows, 2);
  // The last element is the empty text after the final CRLF, so the bottom rule is second from the
  // end and the memo's last row third. The size check above keeps these indices valid.
  const std::string& last = lines[lines.size() - 2];
  EXPECT_EQ(textcore::ClassifyTableRow(last, &cells), textcore::kRowBottomRule) << last;
  EXPECT_NE(lines[lines.size() - 3].find("*3"), std::string::npos) << "the bottom rule follows the memo's last row";

  // Nothing chosen: an empty file and no template.
  const ReportColumns none{{0, 0, 0, 0}, {0, 8, 10, 10}};
  // With no column chosen the result is 0, and the file is created without even the closing 0x1A.
  EXPECT_EQ(database::WriteCardTemplate("D:\\C.DBF", folder_ / "E.SAM", fields, none, s), 0);
  EXPECT_EQ(efadtest::ReadFile(folder_ / "E.SAM"), "");
}

}  // namespace
