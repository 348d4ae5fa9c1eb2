/*
 * Checks the three ways the scripts write a double as text. All of them round to 15 significant
 * digits, drop trailing zeros and write the digits out without an exponent. The compact form also
 * drops the 0 before the decimal point, and the signed form puts a blank where a negative number
 * has its minus. A table of values covers the ordinary cases, negative zero, NaN and the
 * infinities, which come out as zero; a second test takes the largest and smallest doubles.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "zentrix/scripts/script_numbers.h"

namespace zentrix::scripts {
namespace {

// One value with its text in each form, so a row shows how the forms differ: 0.5 gives "0.5", ".5"
// and " .5".
struct NumberCase {
  double value;
  const char* plain;
  const char* compact;
  const char* signedCompact;
};

TEST(ScriptNumbers, PlainAndCompactForms) {
  const NumberCase cases[] = {
      {0, "0", "0", " 0"},
      {-0.0, "0", "0", " 0"},
      {0.5, "0.5", ".5", " .5"},
      {-0.5, "-0.5", "-.5", "-.5"},
      {1.0 / 3, "0.333333333333333", ".333333333333333", " .333333333333333"},
      {-2.0 / 3, "-0.666666666666667", "-.666666666666667", "-.666666666666667"},
      {1234.50, "1234.5", "1234.5", " 1234.5"},
      {-12, "-12", "-12", "-12"},
      {0.25, "0.25", ".25", " .25"},
      {-14.425000000000001, "-14.425", "-14.425", "-14.425"},
      {12345, "12345", "12345", " 12345"},
      {1e15, "1000000000000000", "1000000000000000", " 1000000000000000"},
      {123456789012345678.0, "123456789012346000", "123456789012346000", " 123456789012346000"},
      {1.5e-7, "0.00000015", ".00000015", " .00000015"},
      {-3e-12, "-0.000000000003", "-.000000000003", "-.000000000003"},
      {0.1 + 0.2, "0.3", ".3", " .3"},
      {99999.99999999999, "100000", "100000", " 100000"},
      {-1, "-1", "-1", "-1"},
      {1, "1", "1", " 1"},
      {1e21, "1000000000000000000000", "1000000000000000000000", " 1000000000000000000000"},
      {0.000123456789012345678, "0.000123456789012346", ".000123456789012346", " .000123456789012346"},
      {-9.87654321098765e-5, "-0.0000987654321098765", "-.0000987654321098765", "-.0000987654321098765"},
      {123456789.123456789, "123456789.123457", "123456789.123457", " 123456789.123457"},
      {2.5e-15, "0.0000000000000025", ".0000000000000025", " .0000000000000025"},
      {std::numeric_limits<double>::quiet_NaN(), "0", "0", " 0"},
      {std::numeric_limits<double>::infinity(), "0", "0", " 0"},
      {-std::numeric_limits<double>::infinity(), "0", "0", " 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PlainNumber(c.value), c.plain);
    EXPECT_EQ(CompactNumber(c.value), c.compact);
    EXPECT_EQ(SignedCompactNumber(c.value), c.signedCompact);
  }
}

// The ends of the double range stay positional: every digit written out.
TEST(ScriptNumbers, EndsOfTheRangeWrittenOut) {
  const double largest = std::numeric_limits<double>::max();
  // The 15 significant digits are followed by 294 zeros, which makes the 309 digits of a number
  // near 1.8e308.
  EXPECT_EQ(PlainNumber(largest), "179769313486232" + std::string(294, '0'));
  EXPECT_EQ(SignedCompactNumber(-largest), "-179769313486232" + std::string(294, '0'));
  const double smallest = std::numeric_limits<double>::denorm_min();
  // The smallest double is about 4.9e-324, so 323 zeros stand between the point and its first
  // significant digit.
  EXPECT_EQ(PlainNumber(smallest), "0." + std::string(323, '0') + "494065645841247");
  EXPECT_EQ(CompactNumber(-smallest), "-." + std::string(323, '0') + "494065645841247");
}

}  // namespace
}  // namespace zentrix::scripts
