// Process rows BB<km>.DAT from the distribution program's process table.
#include <gtest/gtest.h>

#include "platform/prompter.h"
#include "script_test_util.h"
#include "zentrix/scripts/job_files.h"
#include "zentrix/scripts/process_data.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// Pads a UTF-8 text to `chars` characters (each code point counts one, as a
// GBK character does).
// A process line: station (positions 2 to 20), machine cell and the 13 value
// columns at their widths, each followed by a rule character.
std::string ProcessLine(const std::string& station, const std::string& machine, std::vector<std::string> values) {
  // Widths run parallel to the 13 value columns, with a rule character after each. A caller's
  // shorter list is filled up with empty texts, so {"10", "5", "30"} still gives a full line whose
  // last ten columns are blank, and no column shifts.
  static const std::size_t kWidths[13] = {12, 12, 8, 12, 12, 12, 8, 8, 12, 12, 12, 12, 12};
  values.resize(13);
  std::string line = "│" + Pad(station, 19) + "│";
  // One rule, 19 station characters and a second rule put the machine cell at position 22. A
  // three-character name and its rule end at 25, the four-character truck name and its rule end at
  // 26, and an empty name gets a wider cell ending at 29. That is why the values start at a
  // different position in each branch.
  if (machine == "推土机" || machine == "铲运机") {
    line += machine + "│";  // values from 26
  } else if (machine == "汽  车") {
    line += machine + "│";  // values from 27
  } else if (machine.empty()) {
    line += "│      │";  // values from 30
  } else {
    line += machine + "  │";
  }
  for (std::size_t i = 0; i < 13; ++i) line += Pad(values[i], kWidths[i], true) + "│";
  return line + "\r\n";
}

// Each chainage, cut to whole metres, becomes the first field of a row; the other fields are fixed
// filler. The chainages set which kilometres the tests look for, as 11500 to 13500 does for BB11
// to BB13.
std::string StationRows(std::initializer_list<double> chainages) {
  std::string out;
  for (double c : chainages) out += std::to_string(static_cast<long long>(c)) + ",\"K\",1,2,,,,0,,0,,0,,0,,0,,0,\r\n";
  return out;
}

// Gives each test a fresh job folder and a scripted prompter, so that a failure can be judged both
// by the files left behind and by the messages asked.
class ScriptProcessData : public ::testing::Test {
 protected:
  void SetUp() override { dir = FreshJobFolder(); }
  // Reads one result file as records of 18 fields and fails the test if the last record is cut
  // short. A file that can't be read comes back as no rows, just like an empty one, so a test that
  // cares about the difference must also call Exists.
  std::vector<Record> BB(long long km) {
    bool cut = false;
    auto r = ReadRecords(dir, KmFileName("BB", km, ".DAT"), 18, &cut);
    EXPECT_FALSE(cut);
    return r.value_or(std::vector<Record>{});
  }
  std::filesystem::path dir;
  // Must stay declared before scopedPrompter_, which is built from a reference to it and has to be
  // destroyed first.
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scopedPrompter_{prompter};
};

TEST_F(ScriptProcessData, LinesBecomeKilometreRows) {
  std::string table = "│ 调配过程表                                        │\r\n";
  table += "│￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣￣\r\n";
  table += ProcessLine("K12+345", "推土机", {"96(120)", "", "3600", "", "", "", "12"});
  table += ProcessLine("K12+345～K12+400", "铲运机", {"10", "5", "30"});
  table += ProcessLine("K12+500～K12+450", "汽  车", {"", "7", "", "8", "", "", "9"});
  table += ProcessLine("K12+600", "", {"1", "2", "3"});
  table += ProcessLine("K12+700", "挖", {"4", "5", "6"});  // unknown machine: no row
  table += ProcessLine("K12 +800", "推土机", {"1"});       // blank at position 5
  table += " K12+900  │推土机│\r\n";                       // position 2 is not K
  PutUtf8(dir, "DPGC.OUT", table);
  PutUtf8(dir, "LJTSFBSJ.DAT", StationRows({11500, 12000, 13500}));
  ASSERT_TRUE(PrepareProcessData(dir));
  EXPECT_TRUE(prompter.asked().empty());

  auto rows = BB(12);
  // Nine lines go in and four rows come out: the heading, the rule line and the three malformed or
  // unknown process lines are dropped without a message.
  ASSERT_EQ(rows.size(), 4u);
  // Fields 0 and 1 hold the chainages in metres, 12 * 1000 + 345 here. A line with a single
  // station has the station text in field 1, an empty field 2 and 99999 in field 3.
  EXPECT_EQ(rows[0][0].Value(), 12345);
  EXPECT_EQ(rows[0][1].AsText(), "K12+345");
  EXPECT_EQ(rows[0][2].AsText(), "");
  EXPECT_EQ(rows[0][3].AsText(), "99999");
  EXPECT_EQ(rows[0][4].AsText(), G("推土机"));
  EXPECT_EQ(rows[0][5].AsText(), "96(120)");
  EXPECT_EQ(rows[0][7].AsText(), "3600");
  // Value column i, counted from 0, lands in field 5 + i: the "12" given as values[6] is found in
  // field 11.
  EXPECT_EQ(rows[0][11].AsText(), "12");

  EXPECT_EQ(rows[1][0].Value(), 12345);
  EXPECT_EQ(rows[1][1].Value(), 12400);
  EXPECT_EQ(rows[1][2].AsText(), "K12+345");
  EXPECT_EQ(rows[1][3].AsText(), "K12+400");
  EXPECT_EQ(rows[1][4].AsText(), G("铲运机"));
  EXPECT_EQ(rows[1][7].AsText(), "30");

  // Start and end keep the order of the line even when the haul runs backwards; later steps tell
  // the direction from it.
  EXPECT_EQ(rows[2][0].Value(), 12500);
  EXPECT_EQ(rows[2][1].Value(), 12450);
  EXPECT_EQ(rows[2][4].AsText(), G("汽  车"));
  EXPECT_EQ(rows[2][6].AsText(), "7");
  EXPECT_EQ(rows[2][8].AsText(), "8");
  EXPECT_EQ(rows[2][11].AsText(), "9");

  EXPECT_EQ(rows[3][0].Value(), 12600);
  EXPECT_EQ(rows[3][4].AsText(), "");
  EXPECT_EQ(rows[3][5].AsText(), "1");
  EXPECT_EQ(rows[3][7].AsText(), "3");

  // Kilometres of the station table outside the process table stay empty.
  EXPECT_TRUE(Exists(dir, "BB11.DAT"));
  EXPECT_TRUE(BB(11).empty());
  EXPECT_TRUE(BB(13).empty());
  // The work files are gone.
  for (const char* f : {"DPGC.DAT", "SSSS.DAT", "AAA12.DAT"}) EXPECT_FALSE(Exists(dir, f)) << f;
}

// With a one-digit kilometre each station is a character shorter, so the second station of the
// range starts earlier in the line than it does for K12.
TEST_F(ScriptProcessData, OneDigitKilometreRange) {
  PutUtf8(dir, "DPGC.OUT", ProcessLine("K3+020～K3+140", "推土机", {"5"}));
  PutUtf8(dir, "LJTSFBSJ.DAT", StationRows({3000, 3900}));
  ASSERT_TRUE(PrepareProcessData(dir));
  auto rows = BB(3);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].Value(), 3020);
  EXPECT_EQ(rows[0][1].Value(), 3140);
  EXPECT_EQ(rows[0][2].AsText(), "K3+020");
  EXPECT_EQ(rows[0][3].AsText(), "K3+140");
}

// The kilometres alternate 5, 6, 5, 6, so rows for a kilometre already left must be added to its
// earlier ones instead of replacing them. The second run in the same folder must start afresh:
// kilometre 5 has two rows again, not four.
TEST_F(ScriptProcessData, KilometreKeyComingBackKeepsEarlierRecords) {
  std::string table = ProcessLine("K5+100", "推土机", {"1"}) + ProcessLine("K6+100", "推土机", {"2"}) +
                      ProcessLine("K5+200", "推土机", {"3"}) + ProcessLine("K6+300", "推土机", {"4"});
  PutUtf8(dir, "DPGC.OUT", table);
  PutUtf8(dir, "LJTSFBSJ.DAT", StationRows({5000, 6900}));
  ASSERT_TRUE(PrepareProcessData(dir));
  auto five = BB(5);
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[0][0].Value(), 5100);
  EXPECT_EQ(five[1][0].Value(), 5200);
  EXPECT_EQ(BB(6).size(), 2u);
  // The last record back in an earlier kilometre: the later kilometre still
  // gets its rows and no work file stays.
  table = ProcessLine("K5+100", "推土机", {"1"}) + ProcessLine("K6+100", "推土机", {"2"}) +
          ProcessLine("K5+200", "推土机", {"3"});
  PutUtf8(dir, "DPGC.OUT", table);
  ASSERT_TRUE(PrepareProcessData(dir));
  EXPECT_EQ(BB(5).size(), 2u);
  EXPECT_EQ(BB(6).size(), 1u);
  for (const auto& name : FileNames(dir)) {
    EXPECT_EQ(name.find("AAA"), std::string::npos) << name;
    EXPECT_EQ(name.find("SSSS"), std::string::npos) << name;
    EXPECT_EQ(name.find("DPGC.DAT"), std::string::npos) << name;
  }
}

// Kilometre 7 lies inside the station range but has no process line. Kilometres 5 and 6 are
// already converted when the run stops there, and the work file of kilometre 8 is left
// unconverted.
TEST_F(ScriptProcessData, MissingKilometreFailsWithMessage) {
  std::string table = ProcessLine("K5+100", "推土机", {"1"}) + ProcessLine("K5+200", "推土机", {"1"}) +
                      ProcessLine("K6+100", "推土机", {"2"}) + ProcessLine("K8+100", "推土机", {"4"});
  PutUtf8(dir, "DPGC.OUT", table);
  PutUtf8(dir, "LJTSFBSJ.DAT", StationRows({5000, 8900}));
  EXPECT_FALSE(PrepareProcessData(dir));
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("您还没有生成调配信息！"));
  EXPECT_EQ(prompter.asked()[0].caption, G("操作错误"));
  EXPECT_EQ(BB(5).size(), 2u);
  EXPECT_EQ(BB(6).size(), 1u);
  EXPECT_TRUE(BB(7).empty());
  EXPECT_TRUE(Exists(dir, "AAA8.DAT"));  // files written so far stay
}

TEST_F(ScriptProcessData, KilometreOf2000RecordsFails) {
  PutUtf8(dir, "LJTSFBSJ.DAT", StationRows({5000, 5900}));
  // The order of the counts matters because the prompter keeps its messages across both rounds:
  // none after 1999 records, one after 2000.
  for (int count : {1999, 2000}) {
    SCOPED_TRACE(count);
    std::string table;
    for (int i = 0; i < count; ++i) table += ProcessLine("K5+100", "推土机", {"1"});
    PutUtf8(dir, "DPGC.OUT", table);
    const bool ok = PrepareProcessData(dir);
    EXPECT_EQ(ok, count < 2000);
    EXPECT_EQ(prompter.asked().size(), count < 2000 ? 0u : 1u);
    if (ok) {
      EXPECT_EQ(BB(5).size(), 1999u);
    }
  }
}

TEST_F(ScriptProcessData, MissingInputsFail) {
  EXPECT_FALSE(PrepareProcessData(dir));  // no DPGC.OUT
  PutUtf8(dir, "DPGC.OUT", ProcessLine("K5+100", "推土机", {"1"}));
  EXPECT_FALSE(PrepareProcessData(dir));  // no LJTSFBSJ.DAT
  // One message from each of the two failed calls.
  EXPECT_EQ(prompter.asked().size(), 2u);
}

}  // namespace
}  // namespace zentrix::scripts
