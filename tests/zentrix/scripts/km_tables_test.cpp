// Kilometre distribution table files and the script driver.
#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "script_test_util.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/frontend/commands.h"
#include "zentrix/scripts/distribution_script.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// Builds a line in the source's form with the label in the first cell. The text is UTF-8 until
// PutUtf8 writes it.
std::string StationLine(const std::string& label) { return "│" + Pad(label, 14) + "│      │\r\n"; }

// Builds a line of 28 cells. A shorter list is filled up with empty values, so a test names only
// the leading cells it cares about.
std::string ValueLine(std::vector<std::string> values) {
  // One width for each cell. The array, the resize and the loop bound must all stay at 28, because
  // the loop indexes both lists.
  static const std::size_t kWidths[28] = {6, 6, 8, 8, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6,
                                          4, 6, 8, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
  values.resize(28);
  std::string line = "┠───────┤";
  for (std::size_t i = 0; i < 28; ++i) line += Pad(values[i], kWidths[i], true) + "│";
  return line + "\r\n";
}

// These lines hold no plus sign and make no record. They serve to push the lines after them to a
// chosen line number.
std::string Filler(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "│ 说明                │\r\n";
  return out;
}

// Each test gets a new folder, so its DP files and the tables made from them do not meet those of
// another test.
class ScriptKmTables : public ::testing::Test {
 protected:
  void SetUp() override { dir = FreshJobFolder(); }
  std::vector<KmDistributionRow> Table(long long km) { return ReadKmTable(dir, km); }
  std::filesystem::path dir;
};

// K99+000 does not occur in the source, so the table is closed by K13+000. That station becomes
// the third record and the page end, and the values line with 9 after it is left out.
TEST_F(ScriptKmTables, StationAndValueLinesBecomeRecords) {
  PutUtf8(dir, "DP12.OUT",
          Filler(3) + StationLine("K12+000") + ValueLine({"1.5", "", "120", "-3"}) + StationLine("K12+020.5") +
              ValueLine({"2", "x"}) + StationLine("K13+000") + ValueLine({"9"}));
  EXPECT_EQ(PrepareKilometreTables(dir, 12, 12, "K99+000"), 1);
  auto t = Table(12);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].label, "K12+000");
  EXPECT_EQ(t[0].values[0], "1.5");
  EXPECT_EQ(t[0].values[1], "");
  EXPECT_EQ(t[0].values[2], "120");
  EXPECT_EQ(t[0].values[3], "-3");
  EXPECT_EQ(t[1].label, "K12+020.5");
  EXPECT_EQ(t[1].values[1], "x");
  EXPECT_EQ(t[2].label, "K13+000");  // the next kilometre's first station closes the table
  EXPECT_TRUE(t[2].IsPageEnd());
  // The page end carries a single blank in its last value, unlike an empty cell, which is read as
  // an empty string.
  EXPECT_EQ(t[2].values[27], " ");
}

TEST_F(ScriptKmTables, PageEndsAtFixedLinesAndPageCountOverKilometres) {
  // Station lines at 71 in both sources: line 72 is a page end; each closes
  // with the next kilometre's first station or the road's last station.
  for (int km : {12, 13}) {
    std::string src = Filler(36);  // lines 1 to 36
    int station = 0;
    while (true) {  // pairs at 37/38 ... 69/70, then a station at 71
      src += StationLine("K" + std::to_string(km) + "+" + std::to_string(100 + station * 10));
      ++station;
      if (station == 18) break;
      src += ValueLine({std::to_string(station)});
    }
    src += "│ 第 1 页 │\r\n";  // line 72
    src += Filler(2) + StationLine("K" + std::to_string(km) + "+900") + ValueLine({"5"});
    // Kilometre 12 is closed by the first station of the next one. Kilometre 13 is the last, so it
    // is closed by the road's last label, the one passed to PrepareKilometreTables.
    src += StationLine(km == 12 ? "K13+000" : "K13+999");
    PutUtf8(dir, "DP" + std::to_string(km) + ".OUT", src);
  }
  EXPECT_EQ(PrepareKilometreTables(dir, 12, 13, "K13+999"), 4);
  for (int km : {12, 13}) {
    auto t = Table(km);
    ASSERT_EQ(t.size(), 20u) << km;
    EXPECT_TRUE(t[17].IsPageEnd());
    EXPECT_FALSE(t[16].IsPageEnd());
    EXPECT_TRUE(t.back().IsPageEnd());
  }
}

TEST_F(ScriptKmTables, EdgeCases) {
  // A source ending before the next kilometre: no closing page end.
  PutUtf8(dir, "DP1.OUT", StationLine("K1+000") + ValueLine({"1"}));
  // Zero pages does not mean an empty table: the one station is still written as a record.
  EXPECT_EQ(PrepareKilometreTables(dir, 1, 1, "K2+500"), 0);
  EXPECT_EQ(Table(1).size(), 1u);
  // A last label with a blank the source lacks never matches.
  PutUtf8(dir, "DP2.OUT", StationLine("K2+000") + ValueLine({"1"}) + StationLine("K2+500") + ValueLine({"1"}));
  EXPECT_EQ(PrepareKilometreTables(dir, 2, 2, "K2 +500"), 0);
  // The same source with the exact label now closes at K2+500, giving one page.
  EXPECT_EQ(PrepareKilometreTables(dir, 2, 2, "K2+500"), 1);
  EXPECT_EQ(Table(2).size(), 2u);
  // A "+" at position 2 is a failure, not a crash.
  PutUtf8(dir, "DP3.OUT", StationLine("K3+000") + "│+\r\n");
  EXPECT_THROW(PrepareKilometreTables(dir, 3, 3, "X"), RunFailure);
  // Also when a later "+" follows it on the same line.
  PutUtf8(dir, "DP3.OUT", StationLine("K3+000") + "K+3+100\r\n");
  EXPECT_THROW(PrepareKilometreTables(dir, 3, 3, "X"), RunFailure);
  // Missing source.
  EXPECT_THROW(PrepareKilometreTables(dir, 4, 4, "X"), RunFailure);
  // Short and odd lines are skipped.
  PutUtf8(dir, "DP5.OUT", "\r\n│\r\nK\r\n" + StationLine("K5+000") + ValueLine({}));
  // Only the station line makes a record; the empty line, the lone bar and the lone K before it
  // are passed over without a failure.
  EXPECT_EQ(PrepareKilometreTables(dir, 5, 5, "X"), 0);
  EXPECT_EQ(Table(5).size(), 1u);
}

TEST_F(ScriptKmTables, ClosingStationOnLine72WinsOverThePageEnd) {
  std::string src = Filler(69) + StationLine("K7+000") + ValueLine({"1"}) + StationLine("K8+000");  // line 72
  PutUtf8(dir, "DP7.OUT", src);
  EXPECT_EQ(PrepareKilometreTables(dir, 7, 7, "X"), 1);
  auto t = Table(7);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].label, "K8+000");
  EXPECT_TRUE(t[1].IsPageEnd());
}

// The fifth field numbers the records so that they can be told apart. DC files take a record by
// the kilometre of its start and DY files by that of its end. Record 1 runs from 12980 to 13020
// and lands in DC12 and DY13, while record 2 stays within kilometre 12 and lands in both of its
// files. Record 5 is in neither, though its end is in kilometre 12, because its start is not a
// number.
TEST_F(ScriptKmTables, LongHaulFilesByKilometreOfStartAndEnd) {
  PutUtf8(dir, "YYJJFZL.DAT",
          "1,12980,13020,\"推土机\",1,0,0,0,0\r\n"
          "1,12480,12620,\"推土机\",2,0,0,0,0\r\n"
          "1,11900,12999.9,\"汽车\",3,0,0,0,0\r\n"
          "1,13000,11000,\"汽车\",4,0,0,0,0\r\n"
          "1,\"x\",12500,\"汽车\",5,0,0,0,0\r\n"
          "1,12500,12600,\"汽车\",6\r\n");  // cut short: no record
  DistributionScriptRun run(dir);
  auto made12 = run.SplitHaulRecords(12);
  EXPECT_EQ(made12, (std::vector<std::string>{"DC12.DAT", "DY12.DAT"}));
  run.SplitHaulRecords(13);
  // A file that cannot be read gives an empty list here, so the comparison below fails instead of
  // the test breaking off.
  auto volumes = [&](const char* name) {
    std::vector<double> out;
    for (const Record& r : ReadRecords(dir, name, 9).value_or(std::vector<Record>{})) out.push_back(r[4].Value());
    return out;
  };
  EXPECT_EQ(volumes("DC12.DAT"), (std::vector<double>{1, 2}));
  EXPECT_EQ(volumes("DY12.DAT"), (std::vector<double>{2, 3}));
  EXPECT_EQ(volumes("DC13.DAT"), (std::vector<double>{4}));
  EXPECT_EQ(volumes("DY13.DAT"), (std::vector<double>{1}));
  // Records are repeated as read: numbers as numbers, the machine quoted.
  EXPECT_EQ(Read(dir, "DY13.DAT"), G("1,12980,13020,\"推土机\",1,0,0,0,0\r\n"));
}

// ---- Driver -------------------------------------------------------------------------------

class ScriptDriver : public ::testing::Test {
 protected:
  // Writes what the runs need besides the road itself: the coefficients and the title. Tests that
  // want these missing or wrong change them afterwards.
  void SetUp() override {
    dir = FreshJobFolder();
    PutUtf8(dir, "sjzl.dat", "1.16,1.09,1.26,1.3,1.31\r\n20,100,1000\r\n");
    PutUtf8(dir, "SJCSZL.DAT", "\"某路土石方\",,,,,,,,\r\n");
  }
  // Writes a road of whole kilometres. The station table has one row more than there are
  // kilometres: Road(10, 12) has rows at 10000, 11000, 12000 and 13000, and the last only marks
  // the end. Each kilometre gets a DP source with two stations and the next kilometre's station to
  // close it, which is one page, and an empty BB file.
  void Road(long long first, long long last) {
    std::string rows;
    for (long long km = first; km <= last + 1; ++km) {
      rows += std::to_string(km * 1000) + ",\"K" + std::to_string(km) + "+000\",,,,,,0,,0,,0,,0,,0,,0,\r\n";
      if (km <= last) {
        PutUtf8(dir, "DP" + std::to_string(km) + ".OUT",
                StationLine("K" + std::to_string(km) + "+000") + ValueLine({"1", "2", "3"}) +
                    StationLine("K" + std::to_string(km) + "+500") + ValueLine({"1", "2", "4"}) +
                    StationLine("K" + std::to_string(km + 1) + "+000"));
        PutUtf8(dir, "BB" + std::to_string(km) + ".DAT", "");
      }
    }
    PutUtf8(dir, "LJTSFBSJ.DAT", rows);
  }
  std::filesystem::path dir;
  platform::ScriptedPrompter prompter;
  platform::RecordingLauncher launcher;
  // The guards come after the prompter and launcher they refer to, since members are destroyed in
  // reverse order.
  platform::ScopedPrompter scopedPrompter_{prompter};
  platform::ScopedLauncher scopedLauncher_{launcher};
};

TEST_F(ScriptDriver, OneKilometreRoad) {
  Road(0, 0);
  PutUtf8(dir, "公里调配表7.DAT", "");  // a kilometre table of an earlier job
  DistributionScriptRun run(dir);
  ASSERT_TRUE(run.WriteDistributionTableScript());
  EXPECT_TRUE(prompter.asked().empty());
  auto lines = Lines(Read(dir, "土石方数量调配表.SCR"));
  // More than 12 lines are needed so that the slices taken below, the first eight lines and the
  // last four, exist and do not overlap.
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[0], G("SHELL MD 土石方数量调配表 "));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8),
            GbkLines({"LIMITS -780,-1200 10,297 ZOOM ALL", "color 4", "style ST 宋体     ",
                      "IMAGE A B rmtopic 650,-1100 500 0", "TEXT 666,-880 25 0 Zentrix Ver4.12 ",
                      "DEL 土石方数量调配表\\0--1公里土石方数量调配表.DWG",
                      "SAVE 土石方数量调配表\\0--1公里土石方数量调配表.DWG"}));
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 4, lines.end()),
      GbkLines({"_erase 620,-700 1200,-1120 ", "ZOOM E", "SAVEAS r14 土石方数量调配表\\0--1公里土石方数量调配表.DWG",
                "DEL 土石方数量调配表\\0--1公里土石方数量调配表.BAK"}));
  // NEW stands between two drawings, so a road of one kilometre has none.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "NEW   "), 0);
  auto checked = scriptcheck::CheckScriptFile(dir / "土石方数量调配表.SCR");
  EXPECT_TRUE(checked.ok()) << checked.ProblemsText();
  ASSERT_EQ(launcher.started().size(), 1u);
  // The working files must be gone after a good run, among them the table of kilometre 7, which
  // this road does not have.
  for (const auto& name : FileNames(dir)) {
    EXPECT_EQ(name.find("BB"), std::string::npos) << name;
    EXPECT_EQ(name.find("公里调配表"), std::string::npos) << name;
    EXPECT_EQ(name.find("DC"), std::string::npos) << name;
    EXPECT_EQ(name.find("DY"), std::string::npos) << name;
  }
}

// Each kilometre becomes a drawing of its own, saved under its start and end kilometre.
TEST_F(ScriptDriver, KilometresTenToTwelve) {
  Road(10, 12);
  DistributionScriptRun run(dir);
  ASSERT_TRUE(run.WriteDistributionTableScript());
  auto checked = scriptcheck::CheckScriptFile(dir / "土石方数量调配表.SCR");
  ASSERT_TRUE(checked.ok()) << checked.ProblemsText();
  ASSERT_EQ(checked.drawings.size(), 3u);
  const char* names[] = {"10--11", "11--12", "12--13"};
  for (int d = 0; d < 3; ++d)
    EXPECT_EQ(checked.drawings[d].savedAs, G("土石方数量调配表\\") + names[d] + G("公里土石方数量调配表.DWG"));
  // Page numbers run on: one page a kilometre, page count 3.
  auto lines = Lines(Read(dir, "土石方数量调配表.SCR"));
  // The number at 446,33 is the page's own, so 3 stands there once, on the last page. The number
  // at 465,33 is the page count, so 3 stands there on all three pages.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "TEXT 446,33 3 0 3"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "TEXT 465,33 3 0 3"), 3);
  auto summary = Lines(Read(dir, "每公里土石方数量汇总数据.dat"));
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0].substr(0, 8), "10,7,0,0");  // value 3 summed: 3 + 4
}

// The failure comes after kilometre 10 is done. Its table stays in the folder, but the script of
// an earlier run must keep its bytes.
TEST_F(ScriptDriver, MissingSourceOfSecondKilometreKeepsOldScript) {
  Road(10, 11);
  std::filesystem::remove(dir / "DP11.OUT");
  PutUtf8(dir, "土石方数量调配表.SCR", "old\r\n");
  DistributionScriptRun run(dir);
  EXPECT_FALSE(run.WriteDistributionTableScript());
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("您还没有生成调配信息！"));
  EXPECT_EQ(prompter.asked()[0].caption, G("操作错误"));
  EXPECT_EQ(launcher.started().size(), 1u);  // AutoCAD is started all the same
  EXPECT_TRUE(Exists(dir, "公里调配表10.DAT"));
  EXPECT_EQ(Read(dir, "土石方数量调配表.SCR"), "old\r\n");
}

// The DP sources are whole here and the run stops later, at the BB file of the second kilometre.
// The haul file DC11.DAT must not stay behind.
TEST_F(ScriptDriver, FailureInsideAKilometreLeavesNoCutShortScript) {
  Road(10, 11);
  std::filesystem::remove(dir / "BB11.DAT");
  PutUtf8(dir, "土石方数量调配表.SCR", "old\r\n");
  DistributionScriptRun run(dir);
  EXPECT_FALSE(run.WriteDistributionTableScript());
  EXPECT_EQ(Read(dir, "土石方数量调配表.SCR"), "old\r\n");
  EXPECT_FALSE(Exists(dir, "DC11.DAT"));
}

// Three runs share one prompter and one launcher, so the messages add up and each run is judged by
// the newest entry.
TEST_F(ScriptDriver, MissingStationTableOrCoefficients) {
  DistributionScriptRun run(dir);
  EXPECT_FALSE(run.WriteDistributionTableScript());
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("没有找到文件“LJTSFBSJ.DAT”请点击转换键"));
  EXPECT_EQ(prompter.asked()[0].caption, G("打开文件错误"));
  EXPECT_EQ(prompter.asked()[0].style, platform::MB_OK | platform::MB_ICONSTOP);
  Road(3, 3);
  // The zero in second place is a valid number, yet it ends the run with the same message as a
  // missing file does.
  PutUtf8(dir, "sjzl.dat", "1.16,0,1.26,1.3,1.31\r\n20,100,1000\r\n");
  DistributionScriptRun run2(dir);
  EXPECT_FALSE(run2.WriteDistributionTableScript());
  ASSERT_EQ(prompter.asked().size(), 2u);
  EXPECT_EQ(prompter.asked()[1].text, G("您还没有生成调配信息！"));
  EXPECT_EQ(prompter.asked()[1].caption, G("操作错误"));
  EXPECT_FALSE(Exists(dir, "土石方数量调配表.SCR"));
  // A missing sjzl.dat ends the run the same way.
  std::filesystem::remove(dir / "sjzl.dat");
  DistributionScriptRun run3(dir);
  EXPECT_FALSE(run3.WriteDistributionTableScript());
  ASSERT_EQ(prompter.asked().size(), 3u);
  EXPECT_EQ(prompter.asked()[2].text, G("您还没有生成调配信息！"));
  EXPECT_EQ(prompter.asked()[2].caption, G("操作错误"));
  EXPECT_EQ(launcher.started().size(), 3u);  // AutoCAD is started after every failure
  EXPECT_FALSE(Exists(dir, "土石方数量调配表.SCR"));
}

// A station table without a kilometre is the missing table's failure: no
// script is written, and AutoCAD is started as after every failure.
TEST_F(ScriptDriver, EmptyStationTableWritesNoScript) {
  Road(3, 3);
  // Road has written all the other files, so the empty station table is the one thing that can
  // stop this run.
  PutUtf8(dir, "LJTSFBSJ.DAT", "");
  PutUtf8(dir, "土石方数量调配表.SCR", "old\r\n");
  DistributionScriptRun run(dir);
  EXPECT_FALSE(run.WriteDistributionTableScript());
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("没有找到文件“LJTSFBSJ.DAT”请点击转换键"));
  EXPECT_EQ(prompter.asked()[0].caption, G("打开文件错误"));
  EXPECT_EQ(launcher.started().size(), 1u);
  EXPECT_EQ(Read(dir, "土石方数量调配表.SCR"), "old\r\n");
}

TEST_F(ScriptDriver, AutoCadMissingWarnsAfterTheScriptIsWhole) {
  Road(1, 1);
  // The program must be marked as missing before the run, because the run itself tries to start
  // it.
  launcher.SetMissing(std::string(zentrix::kAcadProgram));
  DistributionScriptRun run(dir);
  // The result tells whether the script was written, not whether AutoCAD started. The message is
  // therefore a warning, and the working file BB1.DAT is removed as after any good run.
  EXPECT_TRUE(run.WriteDistributionTableScript());
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("请先安装AutoCAD R14，路径为“C:\\Program Files\\AutoCAD R14\\”"));
  EXPECT_EQ(prompter.asked()[0].caption, G("链接错误"));
  EXPECT_EQ(prompter.asked()[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  EXPECT_TRUE(Exists(dir, "土石方数量调配表.SCR"));
  EXPECT_FALSE(Exists(dir, "BB1.DAT"));
}

}  // namespace
}  // namespace zentrix::scripts
