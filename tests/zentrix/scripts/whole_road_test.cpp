// A whole road from the distribution program's results to both scripts:
// data/road was written by tools/make_zentrix_road.py (two kilometres, more
// than 27 records a kilometre, hauls across sheets, a long haul across the
// kilometre boundary, a waste and a borrow), together with what the drawings
// must show (data/road/expected.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "script_test_util.h"
#include "tests/support/qt_app.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"
#include "zentrix/scripts/quantity_script.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

struct ExpectedPage {
  int number = 0;
  int record = 0;
  std::vector<double> sums;
};
struct ExpectedKm {
  long long km = 0;
  int records = 0;
  std::vector<ExpectedPage> pages;
  std::vector<double> totals;
};

std::vector<ExpectedKm> ReadExpected(const std::filesystem::path& file, int* pageCount) {
  std::ifstream in(file);
  std::vector<ExpectedKm> kms;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "km") {
      ExpectedKm k;
      s >> k.km >> word >> k.records;
      kms.push_back(k);
    } else if (word == "page") {
      ExpectedPage p;
      s >> p.number >> word >> p.record >> word;
      double v;
      while (s >> v) p.sums.push_back(v);
      kms.back().pages.push_back(p);
    } else if (word == "totals") {
      long long km;
      s >> km;
      double v;
      while (s >> v) kms.back().totals.push_back(v);
    } else if (word == "pagecount") {
      s >> *pageCount;
    }
  }
  return kms;
}

// The 20 cells of a row of centred texts whose first corners lie at y.
std::vector<double> RowAt(const scriptcheck::Drawing& d, double y) {
  std::map<double, double> byX;
  for (const auto& m : d.mtexts)
    if (m.corner1.y == y && m.justify == "MC") byX[m.corner1.x] = std::strtod(m.text.c_str(), nullptr);
  std::vector<double> out;
  for (const auto& [x, v] : byX) out.push_back(v);
  return out;
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

class ScriptWholeRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshJobFolder();
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(EFAD_TEST_DATA) / "data" / "road"))
      if (e.path().filename() != "expected.txt") std::filesystem::copy_file(e.path(), dir / e.path().filename());
  }
  std::filesystem::path dir;
  platform::ScriptedPrompter prompter;
  platform::RecordingLauncher launcher;
  platform::ScopedPrompter scopedPrompter_{prompter};
  platform::ScopedLauncher scopedLauncher_{launcher};
};

TEST_F(ScriptWholeRoad, BothScriptsFromTheResultsOfTwoKilometres) {
  int pageCount = 0;
  auto expected = ReadExpected(std::filesystem::path(EFAD_TEST_DATA) / "data" / "road" / "expected.txt", &pageCount);
  ASSERT_EQ(expected.size(), 2u);

  ASSERT_TRUE(PrepareProcessData(dir));
  ASSERT_TRUE(DistributionScriptRun(dir).WriteDistributionTableScript());
  ASSERT_TRUE(WritePerKmQuantityScript(dir));
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_EQ(launcher.started().size(), 2u);

  // No work file is left behind.
  for (const auto& name : FileNames(dir)) {
    for (const char* work : {"AAA", "BB", "DC", "DY", "SSSS", "DPGC.DAT", "公里调配表", "公里汇总分页"})
      EXPECT_NE(name.rfind(work, 0), 0u) << name;
  }

  auto script = scriptcheck::CheckScriptFile(dir / "土石方数量调配表.SCR");
  ASSERT_TRUE(script.ok()) << script.ProblemsText();
  ASSERT_EQ(script.drawings.size(), expected.size());
  auto lines = Lines(Read(dir, "土石方数量调配表.SCR"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "NEW   "), 1);
  EXPECT_EQ(script.shellCommands, std::vector<std::string>{G("MD 土石方数量调配表 ")});

  static const double kSubtotalY[4] = {-233, -595, -957, -1317};
  static const double kTotalsY[4] = {-242, -604, -966, -1329};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const ExpectedKm& e = expected[k];
    const scriptcheck::Drawing& d = script.drawings[k];
    SCOPED_TRACE(e.km);
    const std::string name = std::to_string(e.km) + "--" + std::to_string(e.km + 1) + G("公里土石方数量调配表");
    EXPECT_EQ(d.savedAs, G("土石方数量调配表\\") + name + ".DWG");
    EXPECT_EQ(d.savedAsR14, G("土石方数量调配表\\") + name + ".DWG");
    EXPECT_TRUE(d.images.empty() || d.erased > 0);

    // One frame and one page number a page; page numbers run on.
    int frames = 0;
    for (const auto& ins : d.inserts) frames += ins.block == G("路基土石方数量计算表调配用_TK");
    EXPECT_EQ(frames, static_cast<int>(e.pages.size()));
    std::vector<std::string> pageNumbers, pageCounts;
    for (const auto& t : d.texts) {
      if (t.at.x == 446) pageNumbers.push_back(t.text);
      if (t.at.x == 465) pageCounts.push_back(t.text);
    }
    ASSERT_EQ(pageNumbers.size(), e.pages.size());
    for (std::size_t p = 0; p < e.pages.size(); ++p) {
      EXPECT_EQ(pageNumbers[p], std::to_string(e.pages[p].number));
      EXPECT_EQ(pageCounts[p], std::to_string(pageCount));
    }

    // Subtotal rows equal the fixture's column sums; the totals row equals
    // the fixture's totals and the sums of its columns in the drawing.
    std::vector<double> columnSums(20, 0.0);
    for (const ExpectedPage& p : e.pages) {
      auto row = RowAt(d, kSubtotalY[SheetOf(p.record) - 1]);
      ASSERT_EQ(row.size(), 20u);
      for (std::size_t c = 0; c < 20; ++c) {
        EXPECT_TRUE(Near(row[c], p.sums[c])) << "page " << p.number << " column " << c << ": " << row[c];
        columnSums[c] += row[c];
      }
    }
    auto totals = RowAt(d, kTotalsY[SheetOf(e.records) - 1]);
    ASSERT_EQ(totals.size(), 20u);
    for (std::size_t c = 0; c < 20; ++c) {
      EXPECT_TRUE(Near(totals[c], e.totals[c])) << "column " << c;
      EXPECT_TRUE(Near(totals[c], columnSums[c])) << "column " << c;
    }

    // The haul diagram and the long-haul lines are there.
    std::map<std::string, int> blocks;
    for (const auto& ins : d.inserts) ++blocks[ins.block];
    EXPECT_GT(blocks["Jiantoux"], 0);  // truck haul down across sheets
    EXPECT_GT(blocks["Jiantous"], 0);  // scraper haul up across sheets
    EXPECT_GT(blocks["Jiantour"], 0);  // end marks
    EXPECT_GT(blocks["JiantouX"], 0);  // long haul leaving
    EXPECT_GT(blocks["JiantouR"], 0);  // long haul and borrow arriving
    EXPECT_GT(blocks["JiantouL"], 0);  // waste
    int haulLines = 0;
    for (const auto& l : d.lines) haulLines += l.a.x == 386.1824;
    EXPECT_GT(haulLines, 5);
  }
  // The long haul across the boundary leaves kilometre 12 and reaches 13.
  // 12850 lies in record 45 (second sheet), 13250 in record 14 of kilometre 13.
  EXPECT_NE(std::find(lines.begin(), lines.end(), G("TEXT 387,-511.5 2.0 0 K12+850汽车运至K13+250")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), G("TEXT 390,-113.2 2.0 0 K13+250(由K12+850调入)")), lines.end());

  // The quantity table: one page, one row a kilometre, a2 as the totals.
  auto quantity = scriptcheck::CheckScriptFile(dir / "路基每公里土石方数量计算表.scr");
  ASSERT_TRUE(quantity.ok()) << quantity.ProblemsText();
  ASSERT_EQ(quantity.drawings.size(), 1u);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const double y = 2 - 8.5 * static_cast<double>(k + 1);
    bool found = false;
    for (const auto& t : quantity.drawings[0].texts)
      if (t.at.x == 36 && t.at.y == y) found = Near(std::strtod(t.text.c_str(), nullptr), expected[k].totals[0]);
    EXPECT_TRUE(found) << k;
  }

  // Pictures for a person to look at.
  efadtest::EnsureQtApp();
  auto pngDir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "road_png";
  std::filesystem::create_directories(pngDir);
  for (std::size_t k = 0; k < script.drawings.size(); ++k)
    EXPECT_TRUE(scriptcheck::RenderDrawingPng(script.drawings[k], pngDir / ("km" + std::to_string(k) + ".png"), 2400));
  EXPECT_TRUE(scriptcheck::RenderDrawingPng(quantity.drawings[0], pngDir / "quantity.png", 2400));
}

}  // namespace
}  // namespace zentrix::scripts
