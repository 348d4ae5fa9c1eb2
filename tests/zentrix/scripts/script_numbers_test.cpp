#include <gtest/gtest.h>

#include "zentrix/scripts/script_numbers.h"

namespace zentrix::scripts {
namespace {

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PlainNumber(c.value), c.plain);
    EXPECT_EQ(CompactNumber(c.value), c.compact);
    EXPECT_EQ(SignedCompactNumber(c.value), c.signedCompact);
  }
}

}  // namespace
}  // namespace zentrix::scripts
