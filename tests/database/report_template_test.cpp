// Report templates: the option line and its ranges, section lines with the
// page and date texts, and a template read from a file.
#include "database/report_template.h"

#include <gtest/gtest.h>

#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using database::ReportSettings;

using platform::G;

std::vector<std::string> Lines(std::initializer_list<const char*> texts) {
  std::vector<std::string> lines;
  for (const char* t : texts) lines.push_back("\n" + G(t));
  return lines;
}

TEST(ReportOptions, KeysValuesAndRanges) {
  struct Case {
    const char* line;
    int bodyStart;  // 2: the line is the option line; 0: no option line
    int ReportSettings::*field;
    int value;
  };
  // A value out of range leaves the field at its default, such as 60 for /PL=10. Blanks are
  // allowed around the key but not after the equals sign: "/TP= 2" is still an option line, yet
  // the type stays 6.
  const Case cases[] = {
      {"/tp=2", 2, &ReportSettings::reportType, 2},
      {"/ TP =2", 2, &ReportSettings::reportType, 2},
      {"/TP= 2", 2, &ReportSettings::reportType, 6},
      {"/TPX=2", 0, &ReportSettings::reportType, 6},
      {"/PL=10", 2, &ReportSettings::linesPerPage, 60},
      {"/PL=2147483647", 2, &ReportSettings::linesPerPage, 2147483647},
      {"/B=500", 2, &ReportSettings::firstRecord, 1},
      {"/B=80", 2, &ReportSettings::firstRecord, 80},
      {"/E=0", 2, &ReportSettings::lastRecord, 0},
      {"/Y=1900", 2, &ReportSettings::year, 0},
      {"/Y=2000 /M=13", 2, &ReportSettings::year, 2000},
      {"/Y=2000 /M=13", 2, &ReportSettings::month, 0},
      {"/ST=20", 2, &ReportSettings::recordStep, 1},
      {"/PM=-1 /pm=40", 2, &ReportSettings::pageBlankLines, 40},
      {"标题/WK=2,/O=7", 2, &ReportSettings::pageEndBlank, 2},
      {"a/b/c", 0, &ReportSettings::reportType, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ReportSettings s;
    // The record count limits /B, so it must be set before parsing: with 120 records 80 is taken,
    // while 500 is refused and the first record stays 1.
    s.recordCount = 120;
    const auto lines = Lines({"D:\\DATA\\PAY.DBF", c.line, "body"});
    EXPECT_EQ(database::ParseReportOptions(lines, s), c.bodyStart);
    EXPECT_EQ(s.*(c.field), c.value);
  }
}

TEST(ReportSections, MarkersPageAndDateTexts) {
  const auto lines = Lines({"table", "/TP=2", "    工资表 *^   &title", "*#  &HEAD &inter", "│*1 │*2  │ &field",
                            "&_spaceline", "页码*^ 1 &Bottom", "*^&end"});
  std::string out;
  EXPECT_EQ(database::FillMarkerLine(out, "&TITLE", "2000.01.05", 2, 7, 1, lines, true), 3);
  EXPECT_EQ(out, G("    工资表 第 1 页"));
  EXPECT_EQ(database::FillMarkerLine(out, "&TITLE", "", 2, 7, 1, lines, false), 3);
  EXPECT_EQ(out, G("    工资表"));
  EXPECT_EQ(database::FillMarkerLine(out, "&inter", "2000.01.05", 2, 7, 1, lines, true), 4);
  EXPECT_EQ(out, "2000.01.05") << "the inter line's text ends before its &HEAD";
  EXPECT_EQ(database::FillMarkerLine(out, "&SPACELINE", "", 2, 7, 1, lines, true), -1) << "&_ spells no marker";
  // A page text longer than its room is cut to the bytes that fit.
  EXPECT_EQ(database::FillMarkerLine(out, "&BOTTOM", "", 2, 7, 12, lines, true), 7);
  EXPECT_EQ(out, G("页码第 1"));
  EXPECT_EQ(database::FillMarkerLine(out, "&END", "", 2, 7, 3, lines, true), 8);
  EXPECT_EQ(out, G("第 3 页"));
  // The &field line has index 4, before the start of this search at 5, so it is not found.
  EXPECT_EQ(database::FillMarkerLine(out, "&FIELD", "", 5, 7, 1, lines, true), -1);
}

TEST(ReportOptions, TemplateReadFromItsFile) {
  efadtest::TempFolder folder("sam");
  efadtest::WriteFile(folder / "PAY.SAM", G("D:\\PAY.DBF\r\n/TP=1 /PL=30\r\n*1 &field\r\n"));
  std::vector<std::string> lines;
  ReportSettings s;
  // Starts at a value that no successful read gives, so the check for 2 shows that the call set
  // it.
  int body = -1;
  ASSERT_TRUE(database::ReadReportOptions(folder / "PAY.SAM", lines, body, s));
  EXPECT_EQ(body, 2);
  EXPECT_EQ(s.reportType, 1);
  EXPECT_EQ(s.linesPerPage, 30);
  ASSERT_GE(lines.size(), 3u);
  // The CRLF of the file is gone and a leading "\n" stands in its place, the same form the Lines
  // helper builds.
  EXPECT_EQ(lines[2], "\n*1 &field");
  EXPECT_FALSE(database::ReadReportOptions(folder / "none.sam", lines, body, s));
}

}  // namespace
