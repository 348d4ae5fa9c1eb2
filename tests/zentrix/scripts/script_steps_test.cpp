// The drawing steps against the worked examples, line by line (trailing
// blanks and empty lines included), and their edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "script_test_util.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/script_numbers.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// Each test writes the input files of one step into a fresh folder, runs the step on a
// DistributionScriptRun and compares the script lines collected so far. A run keeps its script,
// totals and page counters between steps, so cases that must not affect each other use a new run.
class ScriptSteps : public ::testing::Test {
 protected:
  void SetUp() override { dir = FreshJobFolder(); }
  std::vector<std::string> ScriptLines(DistributionScriptRun& run) { return Lines(run.Script().Bytes()); }
  std::filesystem::path dir;
};

// ---- Table rows and sheets --------------------------------------------------

TEST_F(ScriptSteps, TableRowWritesLabelAndValueCells) {
  // The three values are a number, an empty text and a single blank, the cases the cell writer has
  // to tell apart.
  PutUtf8(dir, "公里调配表12.DAT", TableRecord("K12+000", {"12.5", "", " "}));
  DistributionScriptRun run(dir);
  run.WriteKilometreTable(12);
  auto lines = ScriptLines(run);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "color 7");
  EXPECT_EQ(lines[1], "TEXT 1,-6 2.5 0 K12+000");
  // Every MTEXT takes two script lines, the text and an empty line that ends the command. Line
  // indices therefore advance by two per cell throughout these tests.
  EXPECT_EQ(lines[2], "MTEXT 29,-7 J MC H 2.5 42,-7 12.5 ");
  EXPECT_EQ(lines[3], "");
  // An empty value gets nothing; a value of one blank is not empty.
  EXPECT_EQ(lines[4], "MTEXT 53,-7 J MC H 2.5 68,-7   ");
  EXPECT_EQ(lines[5], "");
  // Then the kilometre totals row (40 lines) and the closing style line.
  ASSERT_EQ(lines.size(), 6u + 40 + 1);
  EXPECT_EQ(lines[6], "MTEXT 53,-242 J MC H 2.3 68,-245  0 ");
  EXPECT_EQ(lines.back(), G("style ST 宋体     "));
}

// Follows one sheet from its records to its page end. Values 3, 4 and 6 feed the first three
// subtotal columns, and "x7" shows that a value which is no number adds nothing.
TEST_F(ScriptSteps, PageEndRecordWritesSubtotalsFrameTitleAndPageNumbers) {
  PutUtf8(dir, "SJCSZL.DAT", "\"某某公路土石方调配表\",1,2,3,4,5,6,7,8\r\n");
  PutUtf8(dir, "公里调配表12.DAT",
          TableRecord("K12+000", {"", "", "1000", "2", "", "x7"}) + TableRecord("K12+020", {"", "", "234.5", "-0.5"}) +
              PageEndRecord("K12+040"));
  DistributionScriptRun run(dir);
  run.pageCount = 9;
  // The number is raised before it is written, so a run standing at 3 prints 4 on this sheet and
  // is left at 4.
  run.pageNumber = 3;
  run.WriteKilometreTable(12);
  auto lines = ScriptLines(run);
  // Record 1: color, label, cells of values 3, 4 and 6; record 2: color,
  // label, cells of values 3 and 4.
  std::size_t at = 2 + 3 * 2 + 2 + 2 * 2;
  ASSERT_GT(lines.size(), at + 40 + 6);
  // The first subtotal is 1000 + 234.5 = 1234.5 and the second 2 - 0.5 = 1.5; negative values are
  // subtracted.
  EXPECT_EQ(lines[at], "MTEXT 52,-233 J MC H 2.3 69,-236 1234.5 ");
  EXPECT_EQ(lines[at + 1], "");
  EXPECT_EQ(lines[at + 2], "MTEXT 70,-233 J MC H 2.3 81,-236 1.5 ");
  EXPECT_EQ(lines[at + 4], "MTEXT 93,-233 J MC H 2.3 103,-236 0 ");  // a text value counts 0
  // Skips the subtotal row, 20 cells of two lines each.
  at += 40;
  const std::vector<std::string> expected = GbkLines({
      "TEXT 1,-23 2.5 0 K12+040",
      "style ST 宋体     ",
      "INSERT 路基土石方数量计算表调配用_TK 0,0   ",
      "TEXT 9,33 3.5 0 某某公路土石方调配表",
      "TEXT 446,33 3 0 4",
      "TEXT 465,33 3 0 9",
  });
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[at + k], expected[k]) << k;
  EXPECT_EQ(run.pageNumber, 4);
  EXPECT_EQ(run.completedSheets, 0);
  EXPECT_DOUBLE_EQ(run.kmTotals[0], 1234.5);
  EXPECT_DOUBLE_EQ(run.kmTotals[1], 1.5);
  // The page end has moved the sheet's sums into the kilometre totals. Were they not back at zero,
  // the end of the table would add them a second time.
  EXPECT_DOUBLE_EQ(run.sheetSums[0], 0);
}

// The sheet of a subtotal row comes from the record number of the page end, in steps of 27. These
// tables hold no earlier page end, and record 120 still uses the fourth row.
TEST_F(ScriptSteps, SubtotalRowFollowsTheRecordNumberOfItsPageEnd) {
  struct Case {
    int pageEndAt;
    const char* firstCell;
  };
  const Case cases[] = {{1, "MTEXT 52,-233 J MC H 2.3 69,-236 0 "},    {27, "MTEXT 52,-233 J MC H 2.3 69,-236 0 "},
                        {28, "MTEXT 52,-595 J MC H 2.3 69,-598 0 "},   {81, "MTEXT 52,-957 J MC H 2.3 69,-960 0 "},
                        {82, "MTEXT 52,-1317 J MC H 2.3 69,-1320 0 "}, {120, "MTEXT 52,-1317 J MC H 2.3 69,-1320 0 "}};
  PutUtf8(dir, "SJCSZL.DAT", "\"T\",,,,,,,,\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageEndAt);
    std::string table;
    // Records without values write two lines each, colour and label, so the first subtotal cell is
    // found at line (pageEndAt - 1) * 2.
    for (int i = 1; i < c.pageEndAt; ++i) table += TableRecord("K1+" + std::to_string(100 + i));
    table += PageEndRecord("K1+999");
    PutUtf8(dir, "公里调配表1.DAT", table);
    DistributionScriptRun run(dir);
    run.WriteKilometreTable(1);
    auto lines = ScriptLines(run);
    const std::size_t at = static_cast<std::size_t>(c.pageEndAt - 1) * 2;
    ASSERT_GT(lines.size(), at);
    EXPECT_EQ(lines[at], c.firstCell);
  }
}

// A kilometre of five full pages: every page's subtotal row on its own sheet,
// the fifth a sheet's pitch below the fourth, and the kilometre totals row,
// the distribution block and the haul totals below the fifth sheet; no two
// multi-line texts of the drawing stand at the same place.
TEST_F(ScriptSteps, FifthPageOfAKilometreGetsASheetOfItsOwn) {
  // Five pages of 26 records and a page end make 135 records. The sheets are 362 apart, which puts
  // the fifth subtotal row at -1317 - 362 = -1679 and the kilometre totals row at -1329 - 362 =
  // -1691.
  PutUtf8(dir, "SJCSZL.DAT", "\"T\",,,,,,,,\r\n");
  PutUtf8(dir, "BB1.DAT", "");
  std::string table;
  int chainage = 1000;
  for (int page = 0; page < 5; ++page) {
    for (int r = 0; r < 26; ++r, chainage += 5)
      table += TableRecord("K1+" + std::to_string(chainage - 1000 + 100), {"1", "2", "3"});
    // The page end doesn't advance the chainage, so it carries the same label as the first record
    // of the next page. The offsets keep the metres between 100 and 750, three digits throughout.
    table += PageEndRecord("K1+" + std::to_string(chainage - 1000 + 100));
  }
  PutUtf8(dir, "公里调配表1.DAT", table);
  DistributionScriptRun run(dir);
  run.coefficients = {1, 1, 1, 1, 1};
  run.WriteKilometreTable(1);
  run.WriteHaulDiagram(1);
  // The block takes the totals that WriteKilometreTable has filled, so the table step has to come
  // first.
  run.glndy(1, run.kmTotals);
  run.KmHaulTotals(1);

  auto checked = scriptcheck::CheckScript(run.Script().Bytes());
  ASSERT_EQ(checked.drawings.size(), 1u);
  const scriptcheck::Drawing& d = checked.drawings[0];
  std::map<double, int> subtotalRows;  // y -> cells of height 2.3
  std::set<std::pair<double, double>> places;
  for (const auto& m : d.mtexts) {
    EXPECT_TRUE(places.insert({m.corner1.x, m.corner1.y}).second)
        << "two texts at " << m.corner1.x << "," << m.corner1.y << " (line " << m.line << ")";
    // A height of 2.3 marks the cells of subtotal and totals rows; ordinary value cells are
    // written at 2.5 and haul texts at 2.0.
    if (m.height == 2.3) ++subtotalRows[m.corner1.y];
  }
  // Five page subtotal rows and the totals row, 20 cells each.
  const std::map<double, int> expected = {{-233, 20}, {-595, 20}, {-957, 20}, {-1317, 20}, {-1679, 20}, {-1691, 20}};
  EXPECT_EQ(subtotalRows, expected);
  std::vector<double> frames;
  for (const auto& ins : d.inserts) frames.push_back(ins.at.y);
  EXPECT_EQ(frames, (std::vector<double>{0, -362, -724, -1086, -1448}));
  auto lines = ScriptLines(run);
  EXPECT_NE(std::find(lines.begin(), lines.end(), G("TEXT 10,-1710 2.5 0 本公里调")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 432,-1693 2.5 0 0"), lines.end());
}

// The table ends without a page end record. What the open sheet has summed must still reach the
// kilometre totals, and the sums must be cleared for the next kilometre.
TEST_F(ScriptSteps, SheetSumsOfAnOpenLastSheetJoinTheKilometreTotals) {
  PutUtf8(dir, "公里调配表5.DAT",
          TableRecord("K5+000", {"", "", "10", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "7"}));
  DistributionScriptRun run(dir);
  run.WriteKilometreTable(5);
  EXPECT_DOUBLE_EQ(run.kmTotals[0], 10);
  EXPECT_DOUBLE_EQ(run.kmTotals[9], 7);  // value 18
  for (double s : run.sheetSums) EXPECT_EQ(s, 0);
}

// A table file that exists but is empty is valid: 20 zero cells of two lines and the style line
// make 41 lines.
TEST_F(ScriptSteps, EmptyTableWritesTotalsRowAndStyleOnly) {
  PutUtf8(dir, "公里调配表3.DAT", "");
  DistributionScriptRun run(dir);
  run.WriteKilometreTable(3);
  auto lines = ScriptLines(run);
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[0], "MTEXT 53,-242 J MC H 2.3 68,-245  0 ");
  EXPECT_EQ(lines[38], "MTEXT 373,-242 J MC H 2.3 385,-245  0 ");
}

// A label followed by just two values is an incomplete record. It must stop the run with
// RunFailure, not be taken as a row with blanks.
TEST_F(ScriptSteps, TableCutShortFails) {
  PutUtf8(dir, "公里调配表3.DAT", "\"K3+000\"\r\n\"1\",\"2\"\r\n");
  DistributionScriptRun run(dir);
  EXPECT_THROW(run.WriteKilometreTable(3), RunFailure);
}

// ---- Kilometre totals row -----------------------------------------------------

TEST_F(ScriptSteps, TotalsRowSheetsColumnsAndSignedNumbers) {
  DistributionScriptRun run(dir);
  KmTotals t{};
  t[0] = 1234.5;
  t[1] = -12;
  t[2] = 0.25;
  t[3] = -0.5;
  // The first argument is the record count, which picks the sheet. The step doesn't read a table
  // file, so any count can be tried without input.
  run.test1(0, t);
  auto lines = ScriptLines(run);
  ASSERT_EQ(lines.size(), 40u);
  // A number that isn't negative carries a blank in place of its sign, so two blanks stand before
  // 1234.5 and one before -12.
  EXPECT_EQ(lines[0], "MTEXT 53,-242 J MC H 2.3 68,-245  1234.5 ");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "MTEXT 68,-242 J MC H 2.3 82,-245 -12 ");
  EXPECT_EQ(lines[4], "MTEXT 93,-242 J MC H 2.3 103,-245  .25 ");
  EXPECT_EQ(lines[6], "MTEXT 116,-242 J MC H 2.3 128,-245 -.5 ");

  struct Case {
    long long count;
    const char* first;
    const char* last;
  };
  // Both sides of each sheet boundary are tried: 27 and 28, 54 and 55, 81 and 82. The third sheet
  // has slightly different cell edges, such as 69 instead of 68, so its columns can't be derived
  // from the others. A count of 500 still lands in the fourth row.
  const Case cases[] = {
      {27, "MTEXT 53,-242 J MC H 2.3 68,-245  0 ", "MTEXT 373,-242 J MC H 2.3 385,-245  0 "},
      {28, "MTEXT 53,-604 J MC H 2.3 68,-607  0 ", "MTEXT 373,-604 J MC H 2.3 385,-607  0 "},
      {54, "MTEXT 53,-604 J MC H 2.3 68,-607  0 ", "MTEXT 373,-604 J MC H 2.3 385,-607  0 "},
      {55, "MTEXT 53,-966 J MC H 2.3 69,-969  0 ", "MTEXT 371,-966 J MC H 2.3 386,-969  0 "},
      {81, "MTEXT 53,-966 J MC H 2.3 69,-969  0 ", "MTEXT 371,-966 J MC H 2.3 386,-969  0 "},
      {82, "MTEXT 53,-1329 J MC H 2.3 68,-1332  0 ", "MTEXT 373,-1329 J MC H 2.3 385,-1332  0 "},
      {500, "MTEXT 53,-1329 J MC H 2.3 68,-1332  0 ", "MTEXT 373,-1329 J MC H 2.3 385,-1332  0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    DistributionScriptRun r(dir);
    r.test1(c.count, KmTotals{});
    auto l = ScriptLines(r);
    ASSERT_EQ(l.size(), 40u);
    EXPECT_EQ(l[0], c.first);
    EXPECT_EQ(l[38], c.last);
  }
}

// ---- Haul diagram ----------------------------------------------------------------

std::string BBRow(std::string_view from, std::string_view to, std::string_view s1, std::string_view s2,
                  std::string_view machine, std::vector<std::string> values) {
  // Five leading fields and 13 values give the 18 fields of a process row. The values are filled
  // up with empty texts, so a case names just the ones it needs. The two chainages are written
  // without quotes, which lets a single-station row carry a station text as its second field.
  values.resize(13);
  std::string line = std::string(from) + "," + std::string(to) + ",\"" + std::string(s1) + "\",\"" + std::string(s2) +
                     "\",\"" + std::string(machine) + "\"";
  for (const auto& v : values) line += ",\"" + v + "\"";
  return line + "\r\n";
}

// A chainage is placed between two records, 8.5 units per record. 12110 lies halfway from record 4
// to record 5, giving 4.5 * 8.5 = 38.25. 12180 lies halfway from record 7 to record 8, at 63.75,
// and the line stops 1.25 above that, hence its drop of 24.25.
TEST_F(ScriptSteps, HaulDiagramOneSheetWorkedExample) {
  std::string table;
  for (const char* l : {"K12+040", "K12+060", "K12+080", "K12+100", "K12+120", "K12+140", "K12+160", "K12+200"})
    table += TableRecord(l, {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "BB12.DAT", BBRow("12110", "12180", "K12+110", "K12+180", "推土机", {"120"}));
  DistributionScriptRun run(dir);
  run.WriteHaulDiagram(12);
  EXPECT_EQ(ScriptLines(run), GbkLines({
                                  "color 2",
                                  "LINE 386.1824,-38.25 @34,0 @0,-24.25 ",
                                  "TEXT 387,-40.75 2 0 K12+110推至K12+180",
                                  "MTEXT 387.1,-41.05 J TL H 2.0 @35,-8.3 普:120  ",
                                  "",
                              }));
  // The chainage arrays are indexed by record number starting at 1, so the eighth record, K12+200,
  // is at index 8.
  EXPECT_DOUBLE_EQ(run.RecordChainage[8], 12200);
  EXPECT_DOUBLE_EQ(run.EndRecordChainage[8], 12200);
}

// The haul runs backwards over a page end. 12585 lies a quarter of the way from record 29 to
// record 30: 29.25 * 8.5 = 248.625, plus 132 for the page end passed, gives 380.625. Ends on
// different sheets aren't joined by one line; each gets a short piece of 10 units.
TEST_F(ScriptSteps, HaulDiagramTwoSheetsWorkedExample) {
  std::string table;
  for (int i = 1; i <= 32; ++i) {
    std::string label = "K12+" + std::to_string(20 * i);
    if (20 * i < 100) label = "K12+0" + std::to_string(20 * i);
    table += i == 27 ? PageEndRecord(label) : TableRecord(label, {"1"});
  }
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "BB12.DAT", BBRow("12585", "12395", "K12+585", "K12+395", "铲运机", {"", "30"}));
  DistributionScriptRun run(dir);
  run.WriteHaulDiagram(12);
  EXPECT_EQ(ScriptLines(run), GbkLines({
                                  "color 3",
                                  "LINE 386.1824,-380.625 @39,0 @0,10 ",
                                  "LINE 425.1824,-166.9375 @0,-10 ",
                                  "INSERT Jiantous 425.1824,-370.625   ",
                                  "TEXT 387,-380.125 2 0 K12+585铲运机运至K12+395",
                                  "MTEXT 387.1,-378.025 J BL H 2.0 @35,8.2 硬:30  ",
                                  "",
                              }));
}

TEST_F(ScriptSteps, HaulDiagramEdgeCases) {
  std::string table;
  for (const char* l : {"K12+000", "K12+100", "K12+200", "K12+300"}) table += TableRecord(l, {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  // Pairs one process row with the complete script it must give. An empty list means that the row
  // is skipped altogether, without even a colour line.
  struct Case {
    const char* what;
    std::string row;
    std::vector<std::string> expected;  // UTF-8
  };
  // Three outcomes occur: nothing at all when the start or the machine can't be used, colour and
  // label without a line when just the end can't be placed, and the full drawing. A start at
  // 12200, exactly on record 3, counts as the end of that record, 3 * 8.5 = 25.5. The process rows
  // write the truck as "汽  车"; "汽车" without blanks is unknown here.
  const std::vector<Case> cases = {
      {"starts at the first station", BBRow("12000", "12200", "A", "B", "推土机", {}), {}},
      {"single station", BBRow("12150", "K12+150", "", "99999", "推土机", {}), {}},
      {"start not whole", BBRow("12150.5", "12200", "A", "B", "推土机", {}), {}},
      {"no machine", BBRow("12150", "12250", "A", "B", "", {"5"}), {}},
      {"unknown machine", BBRow("12150", "12250", "A", "B", "汽车", {"5"}), {}},
      {"start exactly at a station: t = 1 of that record",
       BBRow("12200", "12250", "A", "B", "推土机", {}),
       {"color 2", "LINE 386.1824,-25.5 @34,0 @0,-3 ", "TEXT 387,-28 2 0 A推至B",
        "MTEXT 387.1,-28.3 J TL H 2.0 @35,-8.3   ", ""}},
      {"end not whole: colour and label only",
       BBRow("12150", "12250.5", "A", "B", "汽  车", {}),
       {"color 6", "TEXT 387,-23.75 2 0 A汽车运至B", "MTEXT 387.1,-24.05 J TL H 2.0 @35,-8.3   ", ""}},
      {"end outside the kilometre",
       BBRow("12150", "13050", "A", "B", "推土机", {}),
       {"color 2", "TEXT 387,-23.75 2 0 A推至B", "MTEXT 387.1,-24.05 J TL H 2.0 @35,-8.3   ", ""}},
      {"start equals end",
       BBRow("12150", "12150", "A", "B", "推土机", {"", "30"}),
       {"color 2", "TEXT 387,-23.75 2 0 A推至B", "MTEXT 387.1,-24.05 J TL H 2.0 @35,-8.3 硬:30  ", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutUtf8(dir, "BB12.DAT", c.row);
    DistributionScriptRun run(dir);
    run.WriteHaulDiagram(12);
    std::vector<std::string> expected;
    for (const auto& l : c.expected) expected.push_back(G(l));
    EXPECT_EQ(ScriptLines(run), expected);
  }
}

// Every page end passed adds 132, and a page end record itself still belongs to the sheet it
// closes. Record 60 has two before it: 60 * 8.5 + 264 = 774. Record 90 has three: 90 * 8.5 + 396 =
// 1161.
TEST_F(ScriptSteps, HaulDiagramAcrossSeveralSheets) {
  // Records 1 to 100 at chainage 12000 + 5 i, page ends at 27, 54 and 81.
  std::string table;
  for (int i = 1; i <= 100; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "K12+%03d", 5 * i);
    table += (i == 27 || i == 54 || i == 81) ? PageEndRecord(label) : TableRecord(label, {"1"});
  }
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "BB12.DAT",
          BBRow("12050", "12405", "A", "B", "推土机", {}) +      // record 10 to 81
              BBRow("12300", "12450", "C", "D", "汽  车", {}) +  // record 60 to 90
              BBRow("12450", "12300", "E", "F", "铲运机", {}));  // record 90 up to 60
  DistributionScriptRun run(dir);
  run.WriteHaulDiagram(12);
  EXPECT_EQ(ScriptLines(run), GbkLines({
                                  "color 2",
                                  "LINE 386.1824,-85 @34,0 @0,-10 ",
                                  "LINE 420.1824,-951.875 @0,10 ",
                                  "INSERT Jiantoux 420.1824,-93   ",
                                  "TEXT 387,-87.5 2 0 A推至B",
                                  "MTEXT 387.1,-87.8 J TL H 2.0 @35,-8.3   ",
                                  "",
                                  "color 6",
                                  "LINE 386.1824,-774 @42,0 @0,-10 ",
                                  "LINE 428.1824,-1160.375 @0,10 ",
                                  "INSERT Jiantoux 428.1824,-782   ",
                                  "TEXT 387,-776.5 2 0 C汽车运至D",
                                  "MTEXT 387.1,-776.8 J TL H 2.0 @35,-8.3   ",
                                  "",
                                  "color 3",
                                  "LINE 386.1824,-1161 @39,0 @0,10 ",
                                  "LINE 425.1824,-773.375 @0,-10 ",
                                  "INSERT Jiantous 425.1824,-1151   ",
                                  "TEXT 387,-1160.5 2 0 E铲运机运至F",
                                  "MTEXT 387.1,-1158.4 J BL H 2.0 @35,8.2   ",
                                  "",
                              }));
}

// A missing file of process rows is a failure, whereas an empty one simply draws nothing.
TEST_F(ScriptSteps, HaulDiagramMissingProcessRowsFails) {
  PutUtf8(dir, "公里调配表12.DAT", TableRecord("K12+000"));
  DistributionScriptRun run(dir);
  EXPECT_THROW(run.WriteHaulDiagram(12), RunFailure);
}

// The steps of a kilometre share one reading of its process rows: a row cut
// short after the 300th fails the haul diagram, which reads up to 3000 rows,
// but not the haul totals, which read 300, whichever step comes first; one
// cut short among the first 300 fails both.
TEST_F(ScriptSteps, ProcessRowCutShortFailsTheStepsThatReachIt) {
  PutUtf8(dir, "公里调配表12.DAT", TableRecord("K12+000") + TableRecord("K12+500"));
  PutUtf8(dir, "DY12.DAT", "");
  PutUtf8(dir, "DC12.DAT", "");
  // Builds a file of the given number of whole rows followed by one with three fields. rows(300)
  // puts the short row at 301, just past what the haul totals read, and rows(299) puts it at 300,
  // the last one they reach.
  auto rows = [](int whole) {
    std::string bytes;
    for (int i = 0; i < whole; ++i) bytes += BBRow("12150", "12250", "A", "B", "推土机", {"1"});
    return bytes + "12150,12250,\"A\"\r\n";
  };
  PutUtf8(dir, "BB12.DAT", rows(300));
  {
    // Totals, diagram and totals again in one run: the failed diagram must not spoil the reading
    // for the step after it. The next block uses a new run to start with the diagram.
    DistributionScriptRun run(dir);
    EXPECT_NO_THROW(run.KmHaulTotals(12));
    EXPECT_THROW(run.WriteHaulDiagram(12), RunFailure);
    EXPECT_NO_THROW(run.KmHaulTotals(12));
  }
  {
    DistributionScriptRun run(dir);
    EXPECT_THROW(run.WriteHaulDiagram(12), RunFailure);
    EXPECT_NO_THROW(run.KmHaulTotals(12));
  }
  PutUtf8(dir, "BB12.DAT", rows(299));
  {
    DistributionScriptRun run(dir);
    EXPECT_THROW(run.KmHaulTotals(12), RunFailure);
    EXPECT_THROW(run.WriteHaulDiagram(12), RunFailure);
  }
}

// ---- Long-haul, waste and borrow lines -----------------------------------------

TEST_F(ScriptSteps, LongHaulWorkedExample) {
  // The haul starts and ends in kilometre 12, so it is drawn twice, once going out at 12480 and
  // once coming in at 12620, and it counts in both haulOut and haulIn.
  std::string table;
  for (const char* l : {"K12+400", "K12+500", "K12+600", "K12+700"}) table += TableRecord(l, {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "YYJJFZL.DAT", "1,12480,12620,\"推土机\",350,0,0,0,0\r\n");
  DistributionScriptRun run(dir);
  // The drawn volume is divided by the coefficient of its soil class and rounded: 350 / 1.16 =
  // 301.7, written as 302(350). The distance of 140 gives 13 extra units for the dozer, so the
  // cell at 432 holds 350 * 13 = 4550.
  run.coefficients = {1.16, 1.09, 1.26, 1.3, 1.31};
  HaulVolumes v;
  run.YYJJF(12, v);
  EXPECT_EQ(ScriptLines(run), GbkLines({
                                  "color 2",
                                  "LINE 386.1824,-14.425 @34,0 @0,-10 ",
                                  "INSERT JiantouX 420.1824,-24.425   ",
                                  "TEXT 387,-16.925 2.0 0 K12+480推土机推至K12+620",
                                  "MTEXT 387,-17.425 J TL H 2.0 @38,-10 普:302(350)",
                                  "",
                                  "color 2",
                                  "LINE 386.1824,-25.575 @34,0 @0,10 ",
                                  "INSERT JiantouR 386.1824,-25.575   ",
                                  "TEXT 390,-25.275 2.0 0 K12+620(由K12+480调入)",
                                  "MTEXT 387,-23.075 J BL H 2.0 @38,11 普:302(350)",
                                  "",
                                  "TEXT 432,-34 2.5 0 4550",
                                  "TEXT 443,-34 2.5 0 0",
                                  "TEXT 416,-22.575 2.0 90 土:(350)/13",
                                  "TEXT 419.5,-22.575 2.0 90 石:(0)/13",
                              }));
  EXPECT_EQ(v.haulOut[0], 350);
  EXPECT_EQ(v.haulIn[0], 350);
  // Waste and borrow stay without a value when no such record occurs, which is not the same as a
  // volume of 0.
  EXPECT_FALSE(v.waste[0].has_value());
  EXPECT_FALSE(v.borrow[0].has_value());
  EXPECT_TRUE(Exists(dir, "DC12.DAT"));
  EXPECT_TRUE(Exists(dir, "DY12.DAT"));
}

// Negative volumes mark the first record as waste, and a leading 2 marks the second as borrow. The
// far end of each lies beyond the last station, 12700, so each is drawn only at the end that can
// be placed.
TEST_F(ScriptSteps, WasteAndBorrowLines) {
  std::string table;
  for (const char* l : {"K12+400", "K12+500", "K12+600", "K12+700"}) table += TableRecord(l, {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "YYJJFZL.DAT",
          "1,12450,12950,\"铲运机\",-100,-20,0,0,0\r\n"  // waste leaving at 12450
          "2,15000,12650,\"汽车\",40,0,0,0,10\r\n"       // borrow arriving at 12650
          "1,12460,12560,\"挖掘机\",10,0,0,0,0\r\n");    // unknown machine: skipped
  DistributionScriptRun run(dir);
  run.coefficients = {1, 1, 1, 1, 1};
  HaulVolumes v;
  run.YYJJF(12, v);
  // The waste cell is (100 + 20) * 9 = 1080. The borrow keeps its 40 and 10 apart as volumes,
  // 40/10, and as volume times units, 120/30.
  EXPECT_EQ(ScriptLines(run), GbkLines({
                                  // Outgoing pass: the waste (d = 500, u = 9).
                                  "TEXT 453,-17 2.5 0 1080",
                                  "color 4",
                                  "LINE 386.1824,-11.5 @37,0 ",
                                  "INSERT JiantouL 423,-11.5   ",
                                  "TEXT 387,-11 2.0 0 K12+450弃于K12+950 (铲)/9",
                                  "MTEXT 387,-12 J TL H 2.0 @40,-8.3 普:100(100) 硬:20(20)",
                                  "",
                                  // Incoming pass: the borrow (d = 2350, u = 3), cells a row higher.
                                  "color 7",
                                  "TEXT 464,-25.5 2.5 0 40/10",
                                  "TEXT 481.5,-25.5 2.5 0 120/30",
                                  "COLOR 7",
                                  "LINE 386.1824,-28.5 @41,0 ",
                                  "INSERT JiantouR 386.1824,-28.5   ",
                                  "TEXT 390,-28.2 2.0 0 K12+650(从K15+00借方)(汽)/3",
                                  "MTEXT 387,-29 J TL H 2.0 @40,-8.3 普:40(40) 坚:10(10)",
                                  "",
                              }));
  // Waste is collected as a positive volume although the file has it negative.
  EXPECT_EQ(v.waste[0], 100);
  EXPECT_EQ(v.waste[1], 20);
  EXPECT_EQ(v.borrow[0], 40);
  EXPECT_EQ(v.borrow[4], 10);
  // The two passes differ here: haulIn holds 0 after a borrow alone, while haulOut has no value
  // after waste alone.
  EXPECT_EQ(v.haulIn[0], 0);
  EXPECT_FALSE(v.haulOut[0].has_value());
}

// The page end is record 2 and both ends of the haul lie in record 3, so the outgoing line, the
// incoming line and the cells are all moved by the same 132.
TEST_F(ScriptSteps, LongHaulAfterAPageEndLies132Lower) {
  PutUtf8(dir, "公里调配表12.DAT",
          TableRecord("K12+400", {"1"}) + PageEndRecord("K12+500") + TableRecord("K12+600", {"1"}));
  PutUtf8(dir, "YYJJFZL.DAT", "1,12550,12580,\"推土机\",10,0,0,0,0\r\n");
  DistributionScriptRun run(dir);
  HaulVolumes v;
  run.YYJJF(12, v);
  auto lines = ScriptLines(run);
  // Start in record 3 at t = 0.5, after one page end: -25.5 - 132 + 5.5.
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[1], "LINE 386.1824,-152 @34,0 @0,-10 ");
  // End in record 3 at t = 0.8; d = 30 gives two units; cells at -25.5 - 132.
  EXPECT_EQ(lines[7], "LINE 386.1824,-154.925 @34,0 @0,10 ");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXT 432,-157.5 2.5 0 20"), lines.end());
}

TEST_F(ScriptSteps, FreeHaulUnitsAndStationTexts) {
  struct Case {
    const char* machine;
    double d;
    double units;
  };
  // Extra units start as soon as the distance exceeds the free haul: a dozer has none at 20, one
  // at 25 and two at 30. The free distance is larger for the scraper and larger again for the
  // truck, which has none at 800.
  const Case cases[] = {{"推土机", 20, 0}, {"推土机", 25, 1}, {"推土机", 30, 2}, {"铲运机", 150, 2},
                        {"汽车", 1500, 2}, {"汽车", 800, 0},  {"汽车", 1200, 1}, {"铲运机", 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(ExtraHaulUnits(c.d, *FreeHaulOf(G(c.machine))), c.units);
  }
  // The long-haul records write the truck as "汽车", and the blank-filled form of the process rows
  // is unknown here, the reverse of the haul diagram.
  EXPECT_FALSE(FreeHaulOf(G("汽  车")).has_value());
  EXPECT_EQ(HaulStationText(12345), "K12+345");
  EXPECT_EQ(HaulStationText(12045), "K12+045");
  // Metres below 100 get a single 0 in front, whatever their length, so 45 becomes 045, 5 becomes
  // 05 and 0 becomes 00. The borrow text K15+00 above is written the same way.
  EXPECT_EQ(HaulStationText(12005), "K12+05");
  EXPECT_EQ(HaulStationText(12000), "K12+00");
}

// 305 records start in kilometre 12 and end in 13, and one lies inside 12. The DC file takes a
// record by its start and the DY file by its end, so the last record goes into both files of
// kilometre 12.
TEST_F(ScriptSteps, LongHaulFilesHoldEveryRecordOfTheirKilometre) {
  std::string all;
  for (int i = 0; i < 305; ++i) all += "1,12980,13020,\"汽车\",1,0,0,0,0\r\n";
  all += "1,12480,12620,\"推土机\",2,0,0,0,0\r\n";
  PutUtf8(dir, "YYJJFZL.DAT", all);
  DistributionScriptRun run(dir);
  run.SplitHaulRecords(12);
  run.SplitHaulRecords(13);
  // Counts 0 for a file that can't be read as well as for an empty one.
  auto count = [&](const char* name) {
    auto recs = ReadRecords(dir, name, 9);
    return recs ? recs->size() : 0u;
  };
  EXPECT_EQ(count("DC12.DAT"), 306u);  // records beyond the 300th are kept
  EXPECT_EQ(count("DY12.DAT"), 1u);
  EXPECT_EQ(count("DY13.DAT"), 305u);
  EXPECT_EQ(count("DC13.DAT"), 0u);
}

// ---- Haul end marks -------------------------------------------------------------

TEST_F(ScriptSteps, HaulEndMarkWorkedExample) {
  std::string table;
  for (const char* l : {"K12+040", "K12+060", "K12+080", "K12+100", "K12+120"}) table += TableRecord(l, {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "BB12.DAT", BBRow("12040", "12110", "K12+040", "K12+110", "推土机", {"96(120)", "", "3600"}));
  DistributionScriptRun run(dir);
  // The step returns the number of table records, five here, and does so even when a row draws
  // nothing, as the edge cases below show.
  EXPECT_EQ(run.WriteHaulEndMarks(12), 5);
  // 12110 lies halfway to record 5, at 4.5 * 8.5 = 38.25, and the mark stands 1.25 above it. The
  // upright label gives the soil from the brackets and the mean number of units: 3600 / 120 = 30.
  EXPECT_EQ(ScriptLines(run), GbkLines({
                                  "color 2",
                                  "LINE 386.1824,-37 @34,0 ",
                                  "INSERT Jiantour 386.1824,-37   ",
                                  "TEXT 400,-36.7 2.0 0 K12+110",
                                  "TEXT 432,-34 2.5 0 3600",
                                  "TEXT 443,-34 2.5 0 ",
                                  "TEXT 416.8,-35 2.0 90 土:(120)/30",
                              }));
}

// Unlike the haul diagram, this step places the end of a haul, so a haul ending at the first
// station is the one that has no position and is skipped.
TEST_F(ScriptSteps, HaulEndMarkEdgeCases) {
  std::string table;
  for (const char* l : {"K12+000", "K12+100", "K12+200"}) table += TableRecord(l, {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  struct Case {
    const char* what;
    std::string row;
    std::vector<std::string> expected;
  };
  // Soil figures without brackets count as they stand: 10 + 5 = 15, and 30 / 15 gives the 2 of the
  // label. With a soil of 0 there is nothing to divide by, so the label is left out while the
  // cells are still written. The truck writes its "/" even when both of its figures are empty.
  const std::vector<Case> cases = {
      {"ends at the first station", BBRow("12100", "12000", "A", "B", "推土机", {}), {}},
      {"single station", BBRow("12150", "K12+150", "", "99999", "推土机", {}), {}},
      {"no machine", BBRow("12050", "12150", "A", "B", "", {"1", "", "5"}), {}},
      {"truck, empty figures",
       BBRow("12050", "12200", "A", "B", "汽  车", {}),
       {"color 6", "LINE 386.1824,-24.875 @42,0 ", "INSERT Jiantour 386.1824,-24.875   ", "TEXT 400,-24.575 2.0 0 B",
        "TEXT 465,-17 2.5 0 /"}},
      {"start the greater: text and labels below",
       BBRow("12180", "12150", "A", "B", "铲运机", {"10", "5", "30"}),
       {"color 3", "LINE 386.1824,-20 @39,0 ", "INSERT Jiantour 386.1824,-20   ", "TEXT 400,-22 2.0 0 B",
        "TEXT 454,-17 2.5 0 30", "TEXT 424,-38 2.0 90 土:(15)/2"}},
      {"soil of 0: no label",
       BBRow("12050", "12150", "A", "B", "推土机", {"0", "", "30", "", "", "", "9"}),
       {"color 2", "LINE 386.1824,-20 @34,0 ", "INSERT Jiantour 386.1824,-20   ", "TEXT 400,-19.7 2.0 0 B",
        "TEXT 432,-17 2.5 0 30", "TEXT 443,-17 2.5 0 9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutUtf8(dir, "BB12.DAT", c.row);
    DistributionScriptRun run(dir);
    EXPECT_EQ(run.WriteHaulEndMarks(12), 3);
    std::vector<std::string> expected;
    for (const auto& l : c.expected) expected.push_back(G(l));
    EXPECT_EQ(ScriptLines(run), expected);
  }
}

// ---- Distribution block ---------------------------------------------------------------

TEST_F(ScriptSteps, DistributionBlockWorkedExample) {
  PutUtf8(dir, "公里调配表12.DAT", TableRecord("K12+000", {"1"}));
  PutUtf8(dir, "BB12.DAT", BBRow("12040", "12110", "K12+040", "K12+110", "推土机", {"16(20)"}));
  DistributionScriptRun run(dir);
  run.coefficients = {1.25, 1, 1, 1, 1};
  KmTotals totals{};
  // These 100 are added to the dozer's soil from the process rows: 16 + 100 / 1.25 = 96, and 20 +
  // 100 = 120 in brackets.
  totals[9] = 100;  // value 18
  run.glndy(12, totals);
  EXPECT_EQ(ScriptLines(run),
            GbkLines({
                "COLOR 7",
                "TEXT 10,-260 2.5 0 本公里调",
                "TEXT 190,-260 2.5 0 调    进",
                "TEXT 190,-264 2.5 0         普土:0(0) 硬土:0(0) 软石:0(0) 次坚石:0(0) 坚石:0(0)",
                "TEXT 190,-267 2.5 0 调    出",
                "TEXT 190,-270 2.5 0         普土:0() 硬土:0() 软石:0() 次坚石:0() 坚石:0()",
                "TEXT 345,-260 2.5 0 弃　　方",
                "TEXT 345,-264 2.5 0         普土:0() 硬土:0() 软石:0() 次坚石:0() 坚石:0()",
                "TEXT 345,-267 2.5 0 借　　方",
                "TEXT 345,-270 2.5 0         普土:0() 硬土:0() 软石:0() 次坚石:0() 坚石:0()",
                "TEXT 10,-263 2.50 0   推土机  普土:96(120) 硬土:0(0) 软石:0(0) 次坚石:0(0) 坚石:0(0)",
                "TEXT 10,-267 2.50 0   铲运机  普土:0(0) 硬土:0(0)",
                "TEXT 10,-271 2.50 0   汽　车  普土:0(0) 硬土:0(0) 软石:0(0) 次坚石:0(0) 坚石:0(0)",
            }));
  auto summary = Lines(run.Summary());
  ASSERT_EQ(summary.size(), 1u);
  // 23 fields: the kilometre, the totals from field 2 on, which puts totals[9] in field 11, and
  // the two machine sums at the end. Field 22 holds the 16 of the process row without the share
  // taken from the totals.
  EXPECT_EQ(summary[0], "12,0,0,0,0,0,0,0,0,0,100,0,0,0,0,0,0,0,0,0,0,16,0");
}

// The record count moves the block from sheet to sheet. Line spacing and text height change as
// well: the dozer line is 3 below the heading on the first two sheets, 5 on the third, and 4 on
// the fourth, where its height is 2.0.
TEST_F(ScriptSteps, DistributionBlockHaulInAndSheets) {
  PutUtf8(dir, "BB12.DAT", "");
  // The haul ends inside the table and starts before its first record. Its volume must still
  // appear in the incoming line, as 1000 / 1.25 = 800(1000).
  PutUtf8(dir, "YYJJFZL.DAT", "1,12150,12250,\"汽车\",1000,0,0,0,0\r\n");
  struct Case {
    int records;
    const char* header;
    const char* dozer;
  };
  const Case cases[] = {{27, "TEXT 10,-260 2.5 0 本公里调", "TEXT 10,-263 2.50 0 "},
                        {28, "TEXT 10,-622 2.5 0 本公里调", "TEXT 10,-625 2.50 0 "},
                        {54, "TEXT 10,-622 2.5 0 本公里调", "TEXT 10,-625 2.50 0 "},
                        {55, "TEXT 10,-985 2.5 0 本公里调", "TEXT 10,-990 2.50 0 "},
                        {82, "TEXT 10,-1348 2.5 0 本公里调", "TEXT 10,-1352 2.0 0 "},
                        {90, "TEXT 10,-1348 2.5 0 本公里调", "TEXT 10,-1352 2.0 0 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::string table;
    for (int i = 0; i < c.records; ++i) table += TableRecord("K12+" + std::to_string(240 + i * 5), {"1"});
    PutUtf8(dir, "公里调配表12.DAT", table);
    DistributionScriptRun run(dir);
    run.coefficients = {1.25, 1, 1, 1, 1};
    run.glndy(12, KmTotals{});
    auto lines = ScriptLines(run);
    // The long-haul lines come before the block and use lower-case "color" for this kind of haul,
    // so the upper-case command finds the start of the block. A borrow record in the input would
    // break this, since its lines contain "COLOR 7" too.
    auto at = std::find(lines.begin(), lines.end(), "COLOR 7");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), G(c.header));
    EXPECT_EQ((at + 3)->substr(0, 9), "TEXT 190,");
    EXPECT_NE((at + 3)->find(G("普土:800(1000) 硬土:0(0)")), std::string::npos);
    EXPECT_EQ((at + 10)->substr(0, std::string(c.dozer).size()), c.dozer);
  }
}

// Tries figures of every form. A plain "12", an unfinished "(5" and the 19-digit number add
// nothing, while "1.5(2)" adds 1.5 and 2.
TEST_F(ScriptSteps, DistributionBlockMachineSums) {
  PutUtf8(dir, "公里调配表12.DAT", TableRecord("K12+000", {"1"}));
  std::string rows;
  rows += BBRow("12040", "12110", "A", "B", "推土机", {"0(0.5)"});
  // The scraper line shows two soil classes, so the figures 7, 8 and 9 in its rock columns must
  // not appear anywhere.
  rows += BBRow("12040", "12110", "A", "B", "铲运机", {"12", "1.5(2)", "", "7(7)", "8(8)", "9(9)"});
  rows += BBRow("12040", "12110", "A", "B", "汽  车", {"(5", "", "", "3(4)", "", "1234567890123456789(1)"});
  rows += BBRow("12040", "12110", "A", "B", "汽车", {"50(50)"});  // counts nowhere
  // Filler that brings the file to 301 rows, so that the next one falls just beyond the reading
  // limit. If it were read, the dozer's soil would show 100.
  for (int i = 0; i < 297; ++i) rows += BBRow("12040", "12110", "A", "B", "推土机", {});
  rows += BBRow("12040", "12110", "A", "B", "推土机", {"100(100)"});  // the 302nd row: not read
  PutUtf8(dir, "BB12.DAT", rows);
  DistributionScriptRun run(dir);
  run.coefficients = {1.25, 1, 1, 1, 1};
  run.glndy(12, KmTotals{});
  auto lines = ScriptLines(run);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[10], G("TEXT 10,-263 2.50 0   推土机  普土:0(.5) 硬土:0(0) 软石:0(0) 次坚石:0(0) 坚石:0(0)"));
  EXPECT_EQ(lines[11], G("TEXT 10,-267 2.50 0   铲运机  普土:0(0) 硬土:1.5(2)"));
  EXPECT_EQ(lines[12], G("TEXT 10,-271 2.50 0   汽　车  普土:0(0) 硬土:0(0) 软石:3(4) 次坚石:0(0) 坚石:0(0)"));
  auto summary = Lines(run.Summary());
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].substr(summary[0].size() - 6), ",1.5,3");  // a22 soil 0 + 1.5, a23 rock 3
}

// ---- Haul totals ---------------------------------------------------------------------------

TEST_F(ScriptSteps, HaulTotalsOfEmptyFiles) {
  PutUtf8(dir, "公里调配表12.DAT", "");
  PutUtf8(dir, "BB12.DAT", "");
  PutUtf8(dir, "DY12.DAT", "");
  PutUtf8(dir, "DC12.DAT", "");
  DistributionScriptRun run(dir);
  run.KmHaulTotals(12);
  EXPECT_EQ(ScriptLines(run),
            GbkLines({"color 7", "TEXT 432,-245 2.5 0 0", "TEXT 442.5,-245 2.5 0 0", "TEXT 453,-245 2.5 0 0",
                      "TEXT 464,-245 2.0 0 0/0", "TEXT 481.5,-245 2.0 0 0/0"}));
}

TEST_F(ScriptSteps, HaulTotalsChargeExtraUnitsAndCleanUpTheirOwnFiles) {
  std::string table;
  // 28 records, one more than the first sheet holds, put the totals row on the second sheet at
  // -606 instead of -245.
  for (int i = 0; i < 28; ++i) table += TableRecord("K12+" + std::to_string(100 + i * 5), {"1"});
  PutUtf8(dir, "公里调配表12.DAT", table);
  PutUtf8(dir, "BB12.DAT",
          BBRow("12100", "12120", "A", "B", "推土机", {"", "", "10", "", "", "", "2"}) +
              BBRow("12100", "12120", "A", "B", "铲运机", {"", "", "7"}) +
              BBRow("12100", "12120", "A", "B", "汽  车", {"", "", "3", "", "", "", "0.25"}) +
              BBRow("12100", "12120", "A", "B", "汽车", {"", "", "1000"}));
  PutUtf8(dir, "YYJJFZL.DAT",
          "1,12100,12125,\"推土机\",1,1,1,0,0\r\n"    // DY: u = 1: soil 2, rock 1
          "1,12100,12120,\"推土机\",5,0,0,0,0\r\n"    // d = 20: nothing
          "1,11000,12200,\"汽车\",1,0,0,0,0.25\r\n"   // d = 1200: u = 1
          "1,11500,12300,\"汽车\",2,0,0,0,0\r\n"      // d = 800: plain volumes only
          "1,12300,12450,\"铲运机\",4,0,0,0,0\r\n"    // d = 150: u = 2
          "1,12400,12100,\"铲运机\",-3,0,0,0,0\r\n"   // DY with a negative volume: ignored
          "1,12500,13000,\"汽  车\",9,0,0,0,0\r\n");  // truck written with blanks: nowhere
  PutUtf8(dir, "DY99.DAT", "left by someone else\r\n");
  DistributionScriptRun run(dir);
  // Has to run first: it writes the DY and DC files that KmHaulTotals evaluates and then removes.
  // Just those of its own kilometre go, so DY99.DAT must survive.
  run.SplitHaulRecords(12);
  run.KmHaulTotals(12);
  // DC12 holds the records starting in 12: the scraper (all >= 0: ignored),
  // the waste-like scraper (-3, d = 300, u = 5: 15) and the blank truck;
  // the scraper arriving from 12300 (d = 150, u = 2: 8) joins its 7.
  EXPECT_EQ(ScriptLines(run),
            GbkLines({"color 7", "TEXT 432,-606 2.5 0 12", "TEXT 442.5,-606 2.5 0 3", "TEXT 453,-606 2.5 0 30",
                      "TEXT 464,-606 2.0 0 6/.5", "TEXT 481.5,-606 2.0 0 1/0.25"}));
  EXPECT_FALSE(Exists(dir, "DY12.DAT"));
  EXPECT_FALSE(Exists(dir, "DC12.DAT"));
  EXPECT_TRUE(Exists(dir, "DY99.DAT"));
}

}  // namespace
}  // namespace zentrix::scripts
