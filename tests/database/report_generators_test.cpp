// Report generators: the pay-slip report of a python3-dbf table through a
// small template, with wrapped values, header and footer around every
// record, the hard page break, and the column texts of each field type.
#include "database/report_generators.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database/dbf_table.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using database::ReportSettings;
namespace fs = std::filesystem;

using platform::G;

// Every line starts with "\n", the form in which template lines are held. Index 0 is the table's
// path and index 1 the option line, so the tests pass 2 to the generators as the start of the
// body.
std::vector<std::string> Template(std::initializer_list<const char*> texts) {
  std::vector<std::string> lines;
  for (const char* t : texts) lines.push_back("\n" + G(t));
  return lines;
}

// Each test gets its own copy of plain.dbf with its header already read, a fixed date and a
// document of one line. A failed ASSERT in SetUp keeps the test body from running on a table that
// did not open.
class ReportGenerators : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(EFAD_TEST_DATA) / "data" / "plain.dbf", folder_ / "plain.dbf");
    fs::copy_file(fs::path(EFAD_TEST_DATA) / "data" / "plain.dbt", folder_ / "plain.dbt");
    ASSERT_TRUE(file_.Open(folder_ / "plain.dbf", platform::CFile::modeRead));
    ASSERT_EQ(table_.ReadHeader(file_), 0);
    settings_.recordCount = static_cast<int>(table_.RecordCount());
    // A fixed date, so that the text put in place of *# is known: 2000年1月5日.
    settings_.year = 2000;
    settings_.month = 1;
    settings_.day = 5;
    doc_.m_lines.RemoveAll();
    doc_.m_lines.Add("\nreport");
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int i = 1; i < doc_.m_lines.GetSize(); ++i) out.emplace_back(doc_.m_lines.Text(i));
    return out;
  }

  // Declaration order matters here: table_ builds its path from folder_, so folder_ must be
  // constructed first. Members are destroyed in reverse, so the file closes before the folder
  // object goes.
  efadtest::TempFolder folder_{"rpt"};
  platform::CFile file_;
  database::DbfTable table_{folder_ / "plain.dbf"};
  ReportSettings settings_;
  document::CEFADDoc doc_;
};

// The &title and &end lines come once for the report, the &head and &bottom lines once for each
// record. The title's *^ leaves no page text in this report, and the blanks around it go too.
TEST_F(ReportGenerators, PaySlipsWrapValuesAndRepeatHeaderAndFooter) {
  settings_.linesPerPage = 20;
  const auto lines = Template(
      {"D:\\T.DBF", "/TP=1/PL=20", "Title *^ &title", "┏━━┓&head", "┃*1  ┃&field", "┗━━┛&bottom", "end *# &end"});
  ASSERT_EQ(database::GeneratePaySlipReport({}, lines, 2, table_, settings_, &doc_), 1);
  std::vector<std::string> want = {G("Title")};
  // Builds the six lines of one slip: head, four field rows, bottom. The callers give the first
  // two field rows; the other two stay empty for these values, yet they are printed, so all slips
  // have the same height.
  auto slip = [&](const char* a, const char* b) {
    want.push_back(G("┏━━┓"));
    want.push_back(G(a));
    want.push_back(G(b));
    want.push_back(G("┃    ┃"));
    want.push_back(G("┃    ┃"));
    want.push_back(G("┗━━┛"));
  };
  // The box is 4 bytes wide and a Chinese character takes 2. 水泥 fills one row exactly, steel
  // splits into "stee" and "l", and the 6 bytes of 砂石料 split into 4 and 2.
  slip("┃水泥┃", "┃    ┃");
  slip("┃stee┃", "┃l   ┃");
  slip("┃砂石┃", "┃料  ┃");
  want.push_back(G("end 2000年1月5日"));
  EXPECT_EQ(Texts(), want);
}

// A slip has 3 head lines, 4 field rows and 1 bottom line. Two slips take 16 of the 20 lines and a
// third would need 24, so it starts a new page.
TEST_F(ReportGenerators, FullPageEndsWithAHardBreak) {
  settings_.linesPerPage = 20;
  const auto lines =
      Template({"D:\\T.DBF", "/TP=1", "┏━━┓&head", "┃名称┃&head", "┠──┨&head", "┃*1  ┃&field", "┗━━┛&bottom"});
  ASSERT_EQ(database::GeneratePaySlipReport({}, lines, 2, table_, settings_, &doc_), 1);
  const auto texts = Texts();
  // 8 lines a slip: the second slip's footer ends the page.
  ASSERT_EQ(texts.size(), 24u);
  // Index 15 is the last line of the second slip (2 * 8 - 1). The break mark ^^ is appended to
  // that line and takes no line of its own, so the total stays at 24.
  EXPECT_EQ(texts[15], G("┗━━┛^^"));
  EXPECT_EQ(texts[7], G("┗━━┛"));
  EXPECT_EQ(texts[23], G("┗━━┛")) << "the last page has no break";

  // Blank lines between pages instead: the page is padded, then 2 more.
  doc_.m_lines.RemoveAll();
  doc_.m_lines.Add("\nreport");
  // The 16 lines of the first two slips are filled up to 20, then 2 blank lines follow, then the 8
  // lines of the third slip: 30 in all.
  settings_.pageBlankLines = 2;
  ASSERT_EQ(database::GeneratePaySlipReport({}, lines, 2, table_, settings_, &doc_), 1);
  EXPECT_EQ(Texts().size(), 20u + 2 + 8);
}

TEST_F(ReportGenerators, TwoDimensionalPagesOfRowsRuledApart) {
  // Ten records of one narrow field.
  const fs::path path = folder_ / "ten.dbf";
  {
    // The inner block ends the writing table and its file before the same path is opened again for
    // reading.
    database::DbfTable t(path);
    t.AddField("NAME", 4, 'C', 0);
    platform::CFile f;
    ASSERT_TRUE(f.Open(path, platform::CFile::modeCreate | platform::CFile::modeReadWrite));
    ASSERT_EQ(t.WriteHeader(f), 0);
    for (int i = 1; i <= 10; ++i) {
      // DbfTable counts its fields from 0, while the template's *1 means the first field, since *0
      // is the record number. Records are also counted from 0 here, so "r1" is record 0.
      t.SetFieldText(0, "r" + std::to_string(i));
      ASSERT_EQ(t.WriteRecord(i - 1, true), 0);
    }
  }
  platform::CFile f;
  ASSERT_TRUE(f.Open(path, platform::CFile::modeRead));
  database::DbfTable ten(path);
  ASSERT_EQ(ten.ReadHeader(f), 0);
  settings_.reportType = database::kTwoDimensionalReport;
  settings_.linesPerPage = 20;
  const auto lines =
      Template({"D:\\T.DBF", "/TP=2/PL=20", "┏━━┓&head", "┃名称┃&head", "┠──┨&head &inter", "┃*1  ┃&field",
                "┃    ┃&_spaceline", "┗━━┛&bottom", "*#            *^&bottom", "end&end"});
  ASSERT_EQ(database::GenerateTwoDimensionalReport({}, lines, 2, ten, settings_, &doc_), 1);
  const auto texts = Texts();
  // Page one has 3 head lines, 8 rows with 7 rules between them and 2 footer lines, 20 in all. A
  // ninth row with its rule would make 22. Page two has 3 + 3 + 2 lines, and the end line brings
  // the total to 29.
  ASSERT_EQ(texts.size(), 29u);
  // Page one: the header, eight rows ruled apart, the footer with its break.
  EXPECT_EQ(texts[0], G("┏━━┓"));
  EXPECT_EQ(texts[3], G("┃r1  ┃"));
  EXPECT_EQ(texts[4], G("┠──┨"));
  EXPECT_EQ(texts[17], G("┃r8  ┃"));
  EXPECT_EQ(texts[18], G("┗━━┛"));
  // From *# to *^ the template has 14 bytes. The date text takes 12 of them, so two blanks remain
  // before the page text and the columns keep their places.
  EXPECT_EQ(texts[19], G("2000年1月5日  第 1 页^^"));
  // Page two: not padded, no break in its footer, then the end line.
  EXPECT_EQ(texts[20], G("┏━━┓"));
  EXPECT_EQ(texts[23], G("┃r9  ┃"));
  EXPECT_EQ(texts[25], G("┃r10 ┃"));
  EXPECT_EQ(texts[27], G("2000年1月5日  第 2 页"));
  EXPECT_EQ(texts[28], "end");

  // Page-end blank rows fill the last page with empty rows.
  doc_.m_lines.RemoveAll();
  doc_.m_lines.Add("\nreport");
  settings_.pageEndBlank = 2;
  ASSERT_EQ(database::GenerateTwoDimensionalReport({}, lines, 2, ten, settings_, &doc_), 1);
  const auto padded = Texts();
  ASSERT_EQ(padded.size(), 20u + 20u + 1u);
  // The second page starts at index 20 and its rows stand at 23, 25 and so on. After r9 and r10,
  // six empty rows with their rules fill indices 26 to 37, which leaves 38 and 39 for the footer.
  EXPECT_EQ(padded[37], G("┃    ┃"));
  EXPECT_EQ(padded[39], G("2000年1月5日  第 2 页^^")) << "a full page breaks before the end lines";
  EXPECT_EQ(padded[40], "end");
}

// A report without pages ("不分页") has no last page for blank rows to fill:
// with page-end blank 1 or 2 it once padded toward 2^31 lines and never
// finished.
TEST_F(ReportGenerators, TwoDimensionalReportWithoutPagesGetsNoBlankRows) {
  settings_.reportType = database::kTwoDimensionalReport;
  settings_.linesPerPage = database::kReportWithoutPages;
  const auto lines =
      Template({"D:\\T.DBF", "/TP=2", "┏━━┓&head", "┠──┨&head &inter", "┃*1  ┃&field", "┗━━┛&bottom", "end&end"});
  // All three settings must give the same lines, so each pass starts from a fresh document.
  for (int blank : {0, 1, 2}) {
    SCOPED_TRACE(blank);
    doc_.m_lines.RemoveAll();
    doc_.m_lines.Add("\nreport");
    settings_.pageEndBlank = blank;
    ASSERT_EQ(database::GenerateTwoDimensionalReport({}, lines, 2, table_, settings_, &doc_), 1);
    // The &inter rule separates records, not the rows of one wrapped value: steel and 砂石料 keep
    // their two rows together. Unlike in the pay slips, no unused field rows are printed.
    EXPECT_EQ(Texts(), (std::vector<std::string>{G("┏━━┓"), G("┠──┨"), G("┃水泥┃"), G("┠──┨"), G("┃stee┃"), G("┃l   ┃"),
                                                 G("┠──┨"), G("┃砂石┃"), G("┃料  ┃"), G("┗━━┛"), "end"}));
  }
}

TEST_F(ReportGenerators, CardsOfRecordsSideBySide) {
  settings_.reportType = database::kCardReport;
  // Two records go on one card, and *1+1 takes field 1 of the record after the card's own. The
  // cards therefore start at records 1 and 3. Record 4 does not exist, so its place on the second
  // card stays blank at full width.
  settings_.recordStep = 2;
  settings_.recordsPerPage = 0;
  const auto lines = Template({"D:\\T.DBF", "/TP=3", "A:*1          |B:*1+1        |", "*0 *^"});
  ASSERT_EQ(database::GenerateCardReport({}, lines, 2, table_, settings_, &doc_), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{G("A:水泥        |B:steel       |"), G("1  第 1 页"),
                                               G("A:砂石料      |B:            |"), G("3  第 2 页")}));

  // One card a record, a break after every third card, card numbers from 5.
  doc_.m_lines.RemoveAll();
  doc_.m_lines.Add("\nreport");
  settings_.recordStep = 1;
  settings_.recordsPerPage = 3;
  settings_.firstPage = 5;
  // The lines between the two &--- rules define aliases and are not printed. *B stands for *1-1, a
  // reference too long for many columns. The first card has no record before it, so only its page
  // text is left.
  const auto numbered = Template({"D:\\T.DBF", "/TP=3", "*^        *B", "--------------------", "&---------------",
                                  "*B=*1-1", "&---------------"});
  ASSERT_EQ(database::GenerateCardReport({}, numbered, 2, table_, settings_, &doc_), 1);
  const std::string rule(20, '-');
  EXPECT_EQ(Texts(), (std::vector<std::string>{G("第 5 页"), rule, G("第 6 页   水泥"), rule, G("第 7 页   steel"),
                                               rule + "^^"}))
      << "the alias names the record before; *B takes the card up to its widest line";
}

TEST_F(ReportGenerators, CardValueContinuesInTheBoxBelow) {
  settings_.reportType = database::kCardReport;
  // The report starts at record 3, whose 砂石料 is longer than one box. Repeating *1 in the box below
  // continues the value where the box above stopped, and a box with nothing left to show is blank.
  settings_.firstRecord = 3;
  const auto lines = Template({"D:\\T.DBF", "/TP=3", "┃*1  ┃", "┃*1  ┃", "┃*1  ┃"});
  ASSERT_EQ(database::GenerateCardReport({}, lines, 2, table_, settings_, &doc_), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{G("┃砂石┃"), G("┃料  ┃"), G("┃    ┃^^")}));
  int field = 0, length = 0, width = 0, offset = 0;
  // The length counts the reference's own characters, 5 for "*3+12". The width also takes the
  // blanks after it, here one, up to the x, and is the room its value may fill.
  EXPECT_EQ(database::ParseReportReference("*3+12 x", field, length, width, offset, lines, 4, 6), 0);
  EXPECT_EQ(field, 3);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(database::ParseReportReference("*9", field, length, width, offset, lines, 4, 6), -1);
  // A result of 2 marks the date reference, where 0 marked a field and -1 no valid reference. Only
  // blanks follow it, so the width is the special value and not a count.
  EXPECT_EQ(database::ParseReportReference("*#   ", field, length, width, offset, lines, 4, 6), 2);
  EXPECT_EQ(width, database::kToCardEdge);
}

using Generator = int (*)(const fs::path&, const std::vector<std::string>&, int, database::DbfTable&,
                          const ReportSettings&, document::CEFADDoc*);

// The three generators share one signature, so a single loop can run the same check on each with a
// template of its own kind.
struct GeneratorCase {
  const char* name;
  Generator generate;
  std::vector<std::string> lines;
};

// Every template prints *1, so the name of the first record can be looked for in each report.
std::vector<GeneratorCase> EveryGenerator() {
  return {
      {"pay slips", database::GeneratePaySlipReport,
       Template({"D:\\T.DBF", "/TP=1", "┏━━┓&head", "┃*1  ┃&field", "┗━━┛&bottom"})},
      {"two-dimensional", database::GenerateTwoDimensionalReport,
       Template({"D:\\T.DBF", "/TP=2", "┏━━┓&head", "┃*1  ┃&field", "┗━━┛&bottom"})},
      {"cards", database::GenerateCardReport, Template({"D:\\T.DBF", "/TP=3", "A:*1          |", "*0 *^"})},
  };
}

// A header claiming 2^31-1 records over a file of three: the table has the
// three the file holds and says so, and every report covers those three.
TEST_F(ReportGenerators, HeaderClaimingMoreRecordsThanTheFileHoldsIsBounded) {
  // Bytes 4 to 7 of a dBASE header hold the record count, lowest byte first, so FF FF FF 7F reads
  // as 0x7FFFFFFF, or 2147483647. The size check before it keeps the replacement inside the
  // string.
  std::string bytes = efadtest::ReadFile(folder_ / "plain.dbf");
  ASSERT_GT(bytes.size(), 8u);
  const char claim[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
  bytes.replace(4, 4, claim, 4);
  efadtest::WriteFile(folder_ / "claims.dbf", bytes);
  platform::CFile file;
  ASSERT_TRUE(file.Open(folder_ / "claims.dbf", platform::CFile::modeRead));
  database::DbfTable claims(folder_ / "claims.dbf");
  ASSERT_EQ(claims.ReadHeader(file), 0);
  EXPECT_EQ(claims.ClaimedRecordCount(), 0x7FFFFFFFu);
  EXPECT_EQ(claims.RecordCount(), table_.RecordCount());
  EXPECT_NE(claims.RecordCountWarning().find("2147483647"), std::string::npos);
  EXPECT_TRUE(table_.RecordCountWarning().empty()) << "a sound header gives no warning";

  settings_.linesPerPage = 20;
  // Each generator runs first on the sound table and then on the claiming one, with the same
  // settings. The first result is the expectation, so no report text has to be written out here.
  for (const GeneratorCase& c : EveryGenerator()) {
    SCOPED_TRACE(c.name);
    doc_.m_lines.RemoveAll();
    doc_.m_lines.Add("\nreport");
    ASSERT_EQ(c.generate({}, c.lines, 2, table_, settings_, &doc_), 1);
    const std::vector<std::string> sound = Texts();
    doc_.m_lines.RemoveAll();
    doc_.m_lines.Add("\nreport");
    ASSERT_EQ(c.generate({}, c.lines, 2, claims, settings_, &doc_), 1);
    EXPECT_EQ(Texts(), sound) << "the same report as the table's true records give";
  }
}

// The progress display's stop ends every report after the records written
// so far.
TEST_F(ReportGenerators, EveryReportStopsWhenTheUserAsks) {
  // The recording shell takes the place of the application's shell, counts the questions whether
  // to stop and answers them. It serves all three generators, so its counters are set back before
  // each run.
  document::RecordingShell shell;
  document::ScopedShell scoped(shell);
  settings_.linesPerPage = 20;
  for (const GeneratorCase& c : EveryGenerator()) {
    SCOPED_TRACE(c.name);
    doc_.m_lines.RemoveAll();
    doc_.m_lines.Add("\nreport");
    // With -1 the report is never stopped, which gives the full length to compare the stopped one
    // with.
    shell.stopAfter = -1;
    shell.stopQuestions = 0;
    ASSERT_EQ(c.generate({}, c.lines, 2, table_, settings_, &doc_), 1);
    const std::vector<std::string> whole = Texts();
    doc_.m_lines.RemoveAll();
    doc_.m_lines.Add("\nreport");
    shell.stopAfter = 1;  // stop when the second record is due
    shell.stopQuestions = 0;
    EXPECT_EQ(c.generate({}, c.lines, 2, table_, settings_, &doc_), database::kReportStopped);
    const std::vector<std::string> part = Texts();
    EXPECT_LT(part.size(), whole.size());
    // The first question lets record 1 through and the second stops the report before record 2. A
    // third would mean that the generator went on after the answer.
    EXPECT_EQ(shell.stopQuestions, 2) << "no question after the answer to stop";
    EXPECT_EQ(shell.progressDepth, 0) << "the display ends";
    const auto hasFirst = [](const std::string& line) { return line.find(G("水泥")) != std::string::npos; };
    EXPECT_TRUE(std::any_of(part.begin(), part.end(), hasFirst)) << "the first record is in";
  }
}

TEST_F(ReportGenerators, ColumnTextsByFieldType) {
  // Field 0 is the record number, passed as the fourth argument. Fields from 1 on take their
  // values from the record that ReadRecord loaded last, so the record must be read before the
  // calls.
  ASSERT_EQ(table_.ReadRecord(0), 0);
  EXPECT_EQ(database::FieldValueText(table_, 0, 6, 123456, settings_), "******");
  EXPECT_EQ(database::FieldValueText(table_, 0, 6, 12, settings_), "    12");
  EXPECT_EQ(database::FieldValueText(table_, 3, 8, 1, settings_), "    3.50");
  EXPECT_EQ(database::FieldValueText(table_, 3, 4, 1, settings_), "3.50") << "fits without its blanks";
  // A number that does not fit even without its leading blanks becomes asterisks, because cut
  // digits would read as another number.
  EXPECT_EQ(database::FieldValueText(table_, 3, 3, 1, settings_), "***");
  // The width picks the form of a date: 10 bytes hold the full year, 8 only its last two digits.
  // With dateFields at 0 the eight digits come out without points.
  EXPECT_EQ(database::FieldValueText(table_, 4, 8, 1, settings_), "99.02.03");
  EXPECT_EQ(database::FieldValueText(table_, 4, 10, 1, settings_), "1999.02.03");
  settings_.dateFields = 0;
  EXPECT_EQ(database::FieldValueText(table_, 4, 8, 1, settings_), "19990203");
  EXPECT_EQ(database::FieldValueText(table_, 6, 10, 1, settings_), "") << "memos print nothing here";
  ASSERT_EQ(table_.ReadRecord(2), 0);
  settings_.zeroAsBlank = 1;
  EXPECT_EQ(database::FieldValueText(table_, 3, 8, 3, settings_), "") << "zero as blank";

  std::string blanked;
  const auto lines = Template({"/TP=1", "&---------------", "*A=*99", "*A=*2", "&---------------"});
  // *1 starts at position 1 and runs 4 bytes to the next bar. *A skips its first definition, since
  // there is no field 99, and takes *2. *7 and *x are not valid references and stay as text.
  const auto columns = database::ScanFieldLine("|*1  |*A |*0|*7|*x|", lines, 1, 6, blanked);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].position, 1);
  EXPECT_EQ(columns[0].width, 4);
  EXPECT_EQ(columns[1].field, 2) << "the first valid line of the alias";
  EXPECT_EQ(columns[1].width, 3);
  EXPECT_EQ(columns[2].field, 0);
  // Each reference found is overwritten with blanks of its own width, so the line keeps its length
  // and the positions in columns still fit it.
  EXPECT_EQ(blanked, "|    |   |  |*7|*x|");
  EXPECT_EQ(database::ReportDateText(settings_), G("2000年1月5日"));
}

}  // namespace
