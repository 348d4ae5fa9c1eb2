// What the drawing steps share: label chainages, volume items, the
// kilometre range and the coefficients.
#include <gtest/gtest.h>

#include <limits>

#include "script_test_util.h"
#include "zentrix/scripts/job_files.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// The number before the plus counts thousands and the whole metres after it are added, with the
// fraction cut off and not rounded: K12+999.99 gives 12999. With two plus signs the part after the
// last one is used, so K1+2+30 gives 1000 + 30. Without a plus there is no chainage, and
// full-width digits count as no number.
TEST(ScriptJobFiles, LabelChainage) {
  struct Case {
    const char* label;
    std::optional<double> chainage;
  };
  const Case cases[] = {{"K12+345.678", 12345}, {"K12+000", 12000},    {"K0+020", 20},       {"K12 +360.000", 12360},
                        {"K1+2+30", 1030},      {"K12", std::nullopt}, {"", std::nullopt},   {"+500", 500},
                        {"K12+", 12000},        {"K１２+300", 300},    {"K12+345.5", 12345}, {"K12+999.99", 12999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LabelChainage(G(c.label)), c.chainage);
  }
}

// Floor goes down for negatives too, so -0.5 gives -1. Values beyond long long are held at its
// limits, and NaN gives 0.
TEST(ScriptJobFiles, IntIsTheFloorHeldToWholeNumbers) {
  EXPECT_EQ(Int(12.999), 12);
  EXPECT_EQ(Int(-0.5), -1);
  EXPECT_EQ(Int(-2.5 + 0.5), -2);
  EXPECT_EQ(Int(1e300), std::numeric_limits<long long>::max());
  EXPECT_EQ(Int(-1e300), std::numeric_limits<long long>::min());
  EXPECT_EQ(Int(std::numeric_limits<double>::quiet_NaN()), 0);
  // Labels and long-haul chainages far out of range give no fault.
  EXPECT_TRUE(LabelChainage("K99999999999999999+1").has_value());
  EXPECT_EQ(HaulStationText(0), "K0+00");
  EXPECT_FALSE(HaulStationText(1e300).empty());
  EXPECT_EQ(ExtraHaulUnits(1e300, FreeHaul{20, 10}), static_cast<double>(std::numeric_limits<long long>::max()));
}

// The first number is read before the bracket and the second inside it; a missing number is 0, but
// both brackets must be found within the first 20 characters. After 17 digits the closing bracket
// is the 20th character and counts; after 19 digits it is the 22nd and does not.
TEST(ScriptJobFiles, VolumeAmounts) {
  struct Case {
    const char* item;
    bool has;
    double outer, bracketed;
  };
  const Case cases[] = {{"96(120)", true, 96, 120},
                        {"1.5(2)", true, 1.5, 2},
                        {"12", false, 0, 0},
                        {"(5", false, 0, 0},
                        {"5)", false, 0, 0},
                        {"(7)", true, 0, 7},
                        {" 3 ( 4 ) (9)", true, 3, 4},
                        {"", false, 0, 0},
                        {"1234567890123456789(1)", false, 0, 0},  // ")" after the 20th character
                        {"12345678901234567(1)", true, 12345678901234567.0, 1},
                        // Brackets after Chinese ("表" in GBK) count each
                        // character once.
                        {"\xB1\xED\xB1\xED\xB1\xED(4)", true, 0, 4},
                        {"1\xB1\xED(2)", true, 1, 2},
                        // A lead byte swallows the bracket after it.
                        {"3\xB1(5)", false, 0, 0},
                        {"3(\xB1)", false, 0, 0},
                        {"3(5\xB1", false, 0, 0},
                        {"3(5)\xB1", true, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto a = VolumeAmounts(c.item);
    ASSERT_EQ(a.has_value(), c.has);
    // For items without amounts the two numbers in the row are fillers and are not compared.
    if (!a) continue;
    EXPECT_EQ(a->outer, c.outer);
    EXPECT_EQ(a->bracketed, c.bracketed);
  }
}

// A road that ends exactly on a kilometre does not open the next one: an end at 1000 gives last 0,
// while 1000.5 gives 1. An empty table gives 0 to -1, a range that a loop from first to last
// skips.
TEST(ScriptJobFiles, KilometreRangeAndCoefficients) {
  auto dir = FreshJobFolder();
  struct Case {
    const char* rows;
    long long first, last;
  };
  const Case cases[] = {{"", 0, -1},
                        {"500,\"A\",,,,,,,,,,,,,,,,,\r\n", 0, 0},
                        {"0,\"A\",,,,,,,,,,,,,,,,,\r\n1000,\"B\",,,,,,,,,,,,,,,,,\r\n", 0, 0},
                        {"0,\"A\",,,,,,,,,,,,,,,,,\r\n1000.5,\"B\",,,,,,,,,,,,,,,,,\r\n", 0, 1},
                        {"10500,\"A\",,,,,,,,,,,,,,,,,\r\n13999.5,\"B\",,,,,,,,,,,,,,,,,\r\n", 10, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    PutUtf8(dir, "LJTSFBSJ.DAT", c.rows);
    auto r = ReadKilometreRange(dir);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->first, c.first);
    EXPECT_EQ(r->last, c.last);
  }
  PutUtf8(dir, "LJTSFBSJ.DAT", "500,\"A\",,,\r\n");  // cut short
  EXPECT_FALSE(ReadKilometreRange(dir).has_value());

  // The fresh folder has no SJZL.DAT yet, so this is the missing file's result.
  EXPECT_FALSE(ReadCoefficients(dir).has_value());
  PutUtf8(dir, "SJZL.DAT", "1.16,1.09,1.26,1.3,1.31\r\n20,100,1000\r\n");
  auto c = ReadCoefficients(dir);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ((*c)[4], 1.31);
  // One entry that is not a number fails the whole read; no partial set is returned.
  PutUtf8(dir, "SJZL.DAT", "1.16,1.09,x,1.3,1.31\r\n20,100,1000\r\n");
  EXPECT_FALSE(ReadCoefficients(dir).has_value());
  // The five coefficients are complete here, but the second line is required as well.
  PutUtf8(dir, "SJZL.DAT", "1.16,1.09,1.2,1.3,1.31\r\n");
  EXPECT_FALSE(ReadCoefficients(dir).has_value());
}

}  // namespace
}  // namespace zentrix::scripts
