#include "textcore/numbers.h"

#include <gtest/gtest.h>

#include "platform/cp936.h"

using platform::G;
using namespace textcore;

TEST(NumbersParseIntWide, FullWidthDigitsDashAndEnd) {
  EXPECT_EQ(ParseIntWide(G("１２３")), 123);
  EXPECT_EQ(ParseIntWide(G("－１２３")), -123);
  EXPECT_EQ(ParseIntWide("\xA1\xAA" + G("４５")), -45);  // the dash 0xA1AA
  EXPECT_EQ(ParseIntWide(G("１２３米")), 123);
  EXPECT_EQ(ParseIntWide("  -42abc"), -42);
  EXPECT_EQ(ParseIntWide(G("１2３")), 123);
  EXPECT_EQ(ParseIntWide(""), 0);
  EXPECT_EQ(ParseIntWide("abc"), 0);
  // Only the first 18 characters are read.
  EXPECT_EQ(ParseIntWide("1234567890123456789"), 123456789012345678);
  // A lead byte at the very end is no crash.
  EXPECT_EQ(ParseIntWide("12\xA3"), 12);
}

TEST(NumbersScanNumber, Cases) {
  struct Case {
    std::string text;
    int expected;
  } cases[] = {
      {"1,234.50", 2}, {"1,2", 0},   {"12a", -1},   {"12 34", -1}, {"5.", 0},      {"-3.125", 3},
      {"  7  ", 0},    {"1..2", -1}, {"3-4", -1},   {",12", -1},   {"12,", -1},    {"1.5,3", 2},
      {"+0.1", 1},     {"", 0},      {"12\x7F", 0}, {"1.2.3", -1}, {"1 ,234", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanNumber(c.text), c.expected) << c.text;
  // Codes inside the number are passed over; a Chinese character is no number.
  EXPECT_EQ(ScanNumber(std::string("12\x81\x21.5")), 1);
  EXPECT_EQ(ScanNumber(G("12元")), -1);
  EXPECT_EQ(ScanNumber(G("　12　")), 0);  // full-width blanks around it
  EXPECT_EQ(ScanNumber("1\xB0"), -1);     // broken unit
}

TEST(NumbersFormat, ShortFixedAndGrouped) {
  EXPECT_EQ(FormatNumberShort(0.1 + 0.2, 15), "0.3");
  EXPECT_EQ(FormatNumberShort(64, 14), "64");
  EXPECT_EQ(FormatNumberShort(1e20, 15), "1E+20");
  EXPECT_EQ(FormatNumberShort(2.5e-7, 15), "2.5E-07");
  EXPECT_EQ(FormatNumberShort(1.0 / 3, 0), "0.333333333333333");
  EXPECT_EQ(FormatNumberShort(1.0 / 3, -20), "0.33");  // at least 2 digits
  EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
  EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
  EXPECT_EQ(FormatFixed(-1.5, 0), "-2");
  EXPECT_EQ(FormatFixed(2, 40), "2.000000000000000");  // clamped to 15
  EXPECT_EQ(FormatFixed(2, -3), "2");

  struct Case {
    std::string in, out;
  } groups[] = {
      {"123", "123"},
      {"1234", "1,234"},
      {"-123", "-123"},
      {"-1234567", "-1,234,567"},
      {"1234567.5", "1,234,567.5"},
      {"1.2345678", "1.234,567,8"},
      {"1234.", "1,234."},
      {"123456", "123,456"},
  };
  for (Case& c : groups) {
    std::string s = c.in;
    InsertThousandsSeparators(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// Fixed decimals round half away from zero, decided on the decimal text the
// value is written with, not on the binary value nearest to it.
TEST(NumbersFormat, FixedRoundsHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},
      {1.005, 2, "1.01"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {2.675, 2, "2.68"},
      {9.995, 2, "10.00"},
      {-0.005, 2, "-0.01"},
      {1.0049, 2, "1.00"},
      {0.0004, 3, "0.000"},
      {-0.0004, 3, "0.000"},
      {999.9995, 3, "1000.000"},
      {1e21, 2, "1000000000000000000000.00"},
      {123.456, 15, "123.456000000000000"},
      {0.1 + 0.2, 2, "0.30"},
      {3.5, 0, "4"},
      {4.5, 0, "5"},
      {1e-300, 2, "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(NumbersFormat, ZeroPaddedKeepsEveryDigit) {
  EXPECT_EQ(FormatZeroPaddedNumber(42, 5), "00042");
  EXPECT_EQ(FormatZeroPaddedNumber(0, 3), "000");
  // More digits than the width: nothing is dropped.
  EXPECT_EQ(FormatZeroPaddedNumber(123456, 3), "123456");
  EXPECT_EQ(FormatZeroPaddedNumber(-7, 4), "-007");
  EXPECT_EQ(DecimalLength(0), 1);
  EXPECT_EQ(DecimalLength(-120), 4);
  EXPECT_EQ(DecimalLength(INT64_MIN), 20);
}
