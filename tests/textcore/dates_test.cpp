/*
 * Checks conversion between calendar dates, day numbers, Chinese lunar dates and text, and the
 * parsing and formatting of times. Day numbers link the date tests: DateToDayNumber makes one, and
 * DayNumberToDate, DayNumberToLunar and FormatDayNumber read it back. Two tests walk fixture files
 * under EFAD_TEST_DATA, while the others use literal cases. Formatted text is GBK and the literals
 * here are UTF-8, so a comparison converts one side, with U on the result or G on the expected
 * text.
 */
#include "textcore/dates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/cp936.h"

using platform::G;
using namespace textcore;

namespace {

// Converting the result instead of the expected text lets a failure print readable UTF-8.
std::string U(const std::string& gbk) { return platform::GbkToUtf8(gbk); }

}  // namespace

// Day numbers are Python's date.toordinal() + 366 (day 1 is 1 January of
// year 0, a leap year); the fixture was written by tools/dates.
TEST(DatesDayNumber, AgreesWithPythonOrdinals) {
  std::ifstream in(EFAD_TEST_DATA "/data/ordinals.txt");
  ASSERT_TRUE(in);
  int lines = 0;
  int year;
  long long jan1, mar1, dec31;
  int pyWeekday;
  // Extraction ends silently at the first malformed row, so the row count checked after the loop
  // is what shows a truncated fixture.
  while (in >> year >> jan1 >> mar1 >> dec31 >> pyWeekday) {
    ++lines;
    EXPECT_EQ(DateToDayNumber(year, 1, 1), jan1 + 366) << year;
    EXPECT_EQ(DateToDayNumber(year, 3, 1), mar1 + 366) << year;
    EXPECT_EQ(DateToDayNumber(year, 12, 31), dec31 + 366) << year;
    // This entry changes with the year, so it is read only after the conversions for this row. In
    // a leap year mar1 - jan1 is 60, which leaves 29.
    EXPECT_EQ(MonthDaysTable[1], mar1 - jan1 - 31) << year;  // February of that year
    int y, m, d, w;
    DayNumberToDate(mar1 + 366 - 1, y, m, d, w);  // the last day of February
    EXPECT_EQ(y, year);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, mar1 - jan1 - 31);
    DayNumberToDate(dec31 + 366, y, m, d, w);
    // Packing the date into one integer compares all three parts at once: 31 December 1999 becomes
    // 19991231.
    EXPECT_EQ(y * 10000 + m * 100 + d, year * 10000 + 1231);
    DayNumberToDate(jan1 + 366, y, m, d, w);
    EXPECT_EQ(y * 10000 + m * 100 + d, year * 10000 + 101);
    // Sunday is 6 in Python and becomes 7 % 7 = 0; Monday becomes 1.
    EXPECT_EQ(w, (pyWeekday + 1) % 7) << year;  // Python: Monday 0; here Sunday 0
  }
  EXPECT_GT(lines, 1000);
  // Year 0 and the first day.
  EXPECT_EQ(DateToDayNumber(0, 1, 1), 1);
  // Year 0 has 366 days, so 1 January of year 1 is day 367, its ordinal 1 plus the offset 366.
  EXPECT_EQ(DateToDayNumber(0, 12, 31), 366);
  int y, m, d, w;
  DayNumberToDate(1, y, m, d, w);
  EXPECT_EQ(y * 10000 + m * 100 + d, 101);
  // 695400, which is 10 December 1903.
  DayNumberToDate(1900 * 366, y, m, d, w);  // round trip somewhere in between
  EXPECT_EQ(DateToDayNumber(y, m, d), 1900 * 366);
  // Day numbers far outside any calendar are held at its ends.
  DayNumberToDate(-5, y, m, d, w);
  EXPECT_EQ(y * 10000 + m * 100 + d, 101);
  DayNumberToDate(INT64_MAX, y, m, d, w);
  // The year is checked apart from month and day because 2000000000 * 10000 would overflow a
  // 32-bit int.
  EXPECT_EQ(y, 2000000000);
  EXPECT_EQ(m * 100 + d, 1231);
  // The formatter has a nearer limit than DayNumberToDate: year 9999, not 2000000000.
  EXPECT_EQ(FormatDayNumber(INT64_MAX, 1), "9999.12.31");
}

// Every day from 1901 to 2100 against the reference lunar months: published
// month names, month starts from the astronomical new moon in Beijing time
// (written by tools/lunar/dump_reference.py).
TEST(DatesLunar, EveryDayAgreesWithTheReference) {
  std::ifstream in(EFAD_TEST_DATA "/data/lunar_months.txt");
  ASSERT_TRUE(in);
  std::string date;
  int lunarYear, month, leap, length;
  int months = 0;
  long long checked = 0;
  // Each row is one lunar month: the calendar date of its first day, lunar year, month number,
  // leap flag and length in days.
  while (in >> date >> lunarYear >> month >> leap >> length) {
    ++months;
    // The fixed offsets need a four-digit year and zero-padded month and day, with one separator
    // character between them.
    const int y = std::stoi(date.substr(0, 4));
    const int m = std::stoi(date.substr(5, 2));
    const int d = std::stoi(date.substr(8, 2));
    const std::int64_t start = DateToDayNumber(y, m, d);
    for (int k = 0; k < length; ++k) {
      LunarDate lunar;
      // ASSERT ends the test at the first wrong day; a shifted month table would otherwise report
      // thousands of failures.
      ASSERT_TRUE(DayNumberToLunar(start + k, lunar)) << date;
      ASSERT_EQ(lunar.year, lunarYear) << date << "+" << k;
      ASSERT_EQ(lunar.month, month) << date << "+" << k;
      ASSERT_EQ(lunar.leap, leap != 0) << date << "+" << k;
      ASSERT_EQ(lunar.day, k + 1) << date << "+" << k;
      ++checked;
    }
  }
  EXPECT_EQ(months, 2475);
  // Guards against rows with short lengths, which the month count alone would miss.
  EXPECT_GT(checked, 200 * 365);
  LunarDate lunar;
  // Outside the supported span the conversion returns false; callers must check that before using
  // the result.
  EXPECT_FALSE(DayNumberToLunar(DateToDayNumber(1900, 12, 21), lunar));
  EXPECT_FALSE(DayNumberToLunar(DateToDayNumber(2200, 1, 1), lunar));
}

// Months whose new moon falls within minutes of midnight, Beijing time: each
// starts on the day the new moon falls on, and the day before it is the last
// day of the month before.
TEST(DatesLunar, MonthsStartingNearMidnight) {
  struct Case {
    int y, m, d;  // first day
    // The lunar year can lag behind y: 17 January 1999 still belongs to lunar 1998, month 12.
    int lunarYear, month;
    const char* style12;  // of the first day
  } cases[] = {
      {1954, 2, 3, 1954, 1, "甲午(1954马)年正月初一"},    // new moon 23:56
      {1955, 2, 22, 1955, 2, "乙未(1955羊)年二月初一"},   // 23:55
      {1999, 1, 17, 1998, 12, "戊寅(1998虎)年腊月初一"},  // 23:47
      {2012, 8, 17, 2012, 7, "壬辰(2012龙)年七月初一"},   // 23:55
      {2018, 11, 8, 2018, 10, "戊戌(2018狗)年十月初一"},  // 00:03
      {2027, 2, 6, 2027, 1, "丁未(2027羊)年正月初一"},    // 23:57
      {2030, 2, 3, 2030, 1, "庚戌(2030狗)年正月初一"},    // 00:08
      {2070, 3, 12, 2070, 2, "庚寅(2070虎)年二月初一"},   // 23:53
  };
  for (const Case& c : cases) {
    const std::int64_t first = DateToDayNumber(c.y, c.m, c.d);
    LunarDate lunar;
    ASSERT_TRUE(DayNumberToLunar(first, lunar));
    EXPECT_EQ(lunar.year, c.lunarYear) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(lunar.month, c.month) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_FALSE(lunar.leap);
    EXPECT_EQ(lunar.day, 1) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(FormatDayNumber(first, 12), G(c.style12));
    ASSERT_TRUE(DayNumberToLunar(first - 1, lunar));
    // Lunar months have 29 or 30 days, so either is a valid last day.
    EXPECT_GE(lunar.day, 29) << c.y << "-" << c.m << "-" << c.d;
  }
}

// The leap months of the published calendar.
TEST(DatesLunar, LeapMonths) {
  // A leap month repeats the number of the month before it, marked with 闰.
  EXPECT_EQ(FormatDayNumber(DateToDayNumber(2006, 8, 24), 12), G("丙戌(2006狗)年闰七月初一"));
  // 冬月 is the eleventh month; its leap month begins in late December yet still counts to lunar
  // 2033.
  EXPECT_EQ(FormatDayNumber(DateToDayNumber(2033, 12, 22), 12), G("癸丑(2033牛)年闰冬月初一"));
  EXPECT_EQ(FormatDayNumber(DateToDayNumber(1987, 7, 26), 12), G("丁卯(1987兔)年闰六月初一"));
  EXPECT_EQ(FormatDayNumber(DateToDayNumber(1917, 3, 23), 12), G("丁巳(1917蛇)年闰二月初一"));
  EXPECT_EQ(FormatDayNumber(DateToDayNumber(1922, 6, 25), 12), G("壬戌(1922狗)年闰五月初一"));
}

// Edge cases in the table: style 7 writes January as 元月; Sunday is 星期日 in style 9 but 星期天 in style
// 13; style 12 falls back to the form of style 9 for the 1900 and 2101 dates; month 13 and day 40
// are held at 12 and 31.
TEST(DatesFormat, Styles) {
  struct Case {
    int y, m, d, style;
    const char* text;
  } cases[] = {
      {2000, 2, 5, 0, "00.02.05"},
      {2000, 2, 5, 1, "2000.02.05"},
      {2000, 2, 5, 2, "2000/02/05"},
      {2000, 2, 5, 3, "02-05-2000"},
      {2003, 2, 5, 4, "3.2.5"},
      {2003, 12, 25, 5, "2003.12.25"},
      {2003, 12, 25, 6, "2003年12月25日"},
      {2003, 12, 25, 7, "二○○三年十二月二十五日"},
      {2000, 1, 10, 7, "二○○○年元月十日"},
      {2000, 11, 30, 7, "二○○○年十一月三十日"},
      {2000, 10, 13, 7, "二○○○年十月十三日"},
      {2000, 9, 9, 8, "9 September, 2000"},
      {2000, 2, 5, 9, "2000年2月5日(星期六)"},
      {2000, 2, 6, 9, "2000年2月6日(星期日)"},
      {2000, 2, 7, 10, "二○○○年二月七日 星期一"},
      {2000, 9, 5, 11, "Tuesday, September 5, 2000"},
      {2000, 1, 15, 12, "己卯(1999兔)年腊月初九"},
      {2000, 2, 5, 12, "庚辰(2000龙)年正月初一"},
      {2001, 5, 23, 12, "辛巳(2001蛇)年闰四月初一"},
      {2023, 3, 22, 12, "癸卯(2023兔)年闰二月初一"},
      {2100, 12, 31, 12, "庚申(2100猴)年腊月初一"},
      {2000, 2, 6, 13, "2000年2月6日 星期天 龙年正月初二"},
      {2000, 2, 5, 14, "730521"},
      {2101, 1, 1, 12, "2101年1月1日(星期六)"},
      {1900, 12, 31, 12, "1900年12月31日(星期一)"},
      {2000, 13, 40, 5, "2000.12.31"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(FormatDate(c.y, c.m, c.d, c.style)), c.text) << c.y << "-" << c.m << "-" << c.d << " " << c.style;
  EXPECT_EQ(FormatDayNumber(DateToDayNumber(2000, 2, 5), 1), "2000.02.05");
}

TEST(DatesFormat, LunarDayNames) {
  // The lunar month beginning 2000-02-05 has 30 days.
  const char* names[] = {"初一", "初十", "十一", "十九", "二十", "廿一", "廿九", "三十"};
  // Paired by index with names, at the points where the wording changes: 初 up to 10, 十 from 11, 廿
  // from 21, with 二十 and 三十 written out.
  const int days[] = {1, 10, 11, 19, 20, 21, 29, 30};
  for (int i = 0; i < 8; ++i) {
    // 5 February is lunar day 1, hence the - 1; day 30 falls on 5 March.
    const std::string text = U(FormatDayNumber(DateToDayNumber(2000, 2, 5) + days[i] - 1, 12));
    EXPECT_EQ(text, std::string("庚辰(2000龙)年正月") + names[i]);
  }
}

TEST(DatesParse, DatesAndTimes) {
  int y, m, d;
  EXPECT_TRUE(ParseDate(" 2003.12.25", y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20031225);
  EXPECT_TRUE(ParseDate("99/1/2", y, m, d));
  EXPECT_EQ(y, 1999);
  EXPECT_TRUE(ParseDate("05/2/31", y, m, d));  // any day 1..31 passes
  EXPECT_EQ(y * 10000 + m * 100 + d, 20050231);
  EXPECT_FALSE(ParseDate("2003.13.01", y, m, d));
  // After a failure the parts already accepted keep their values and the rejected part is 0.
  EXPECT_EQ(y, 2003);
  EXPECT_EQ(m, 0);
  // Both separators must be the same character.
  EXPECT_FALSE(ParseDate("2003.12/01", y, m, d));
  EXPECT_FALSE(ParseDate("6000.1.1", y, m, d));
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(ParseDate("2003.1.32", y, m, d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(IsDateText("abc"));
  EXPECT_TRUE(IsDateText("1.1.1"));
  EXPECT_EQ(DateTextToDayNumber("2000.2.5"), 730521);
  // 0 cannot be mistaken for a date, since day numbers start at 1.
  EXPECT_EQ(DateTextToDayNumber("2000.2"), 0);

  std::int64_t s = 0;
  EXPECT_TRUE(ParseTime(" 15:30", s));
  // 15 * 3600 + 30 * 60.
  EXPECT_EQ(s, 55800);
  EXPECT_TRUE(ParseTime("500000:59:59", s));
  // 500000 is the highest hour accepted, so hours are not limited to a day.
  EXPECT_EQ(s, 500000LL * 3600 + 3599);
  EXPECT_FALSE(ParseTime("500001:00", s));
  // A rejected time sets the output to -1, because 0 is a valid time (midnight).
  EXPECT_EQ(s, -1);
  EXPECT_FALSE(ParseTime("1:60", s));
  EXPECT_FALSE(ParseTime("1:", s));
  EXPECT_FALSE(ParseTime(":30", s));
  EXPECT_FALSE(ParseTime("1:30:61", s));
}

// 90061 seconds is 25:01:01. Style 0 wraps it to the clock time 01:01:01, while styles 10 and 11
// keep all 25 hours. Styles without seconds drop them instead of rounding, and the unlisted style
// 99 gets the wording of style 7.
TEST(DatesDuration, Styles) {
  struct Case {
    std::int64_t seconds;
    int style;
    const char* text;
  } cases[] = {
      {55800, 7, "下午三点半"},
      {55800, 0, "15:30:00"},
      {55800, 4, "3:30pm"},
      {55800, 1, "15:30"},
      {55805, 2, "15点30分"},
      {55805, 3, "15点30分05秒"},
      {55805, 5, "下午3点30分05秒"},
      {55805, 6, "下午3点30分"},
      {55805, 8, "下午3时30分"},
      {8 * 3600, 7, "上午八点整"},
      {8 * 3600 + 5 * 60, 7, "上午八点零五分"},
      {23 * 3600 + 45 * 60, 7, "晚上十一点四十五分"},
      {0, 7, "午夜零点整"},
      {12 * 3600 + 20 * 60, 7, "中午十二点二十分"},
      {3 * 3600, 99, "凌晨三点整"},
      {6 * 3600, 9, "早晨六点整"},
      {90061, 0, "01:01:01"},
      {90061, 10, "25小时1分钟1秒"},
      {90061, 11, "25小时1分钟"},
      {5400, 12, "1.50小时"},
      {90, 13, "1.50分钟"},
      {90, 14, "90秒钟"},
      {11 * 3600, 4, "11:00am"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(FormatDuration(c.seconds, c.style)), c.text) << c.seconds << " style " << c.style;
}

TEST(DatesEnglish, MonthNamesAcceptBothSpellings) {
  EXPECT_EQ(EnglishMonthAt("September 5"), 9);
  EXPECT_EQ(EnglishMonthAt("Septemper 5"), 9);
  EXPECT_EQ(EnglishMonthAt("march"), 3);
  // The name must begin where the text begins; a match further in does not count.
  EXPECT_EQ(EnglishMonthAt("Smarch"), 0);
  // Too short to tell June from July, so no month is reported.
  EXPECT_EQ(EnglishMonthAt("Ju"), 0);
}
