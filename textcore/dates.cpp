/*
 * Converts dates between text, day numbers, Gregorian parts and Chinese lunar dates, and writes
 * dates and times in numbered styles. Parsed parts become a day number, and a day number turns
 * back into Gregorian parts or a lunar date; the writers take their Chinese wording from one
 * shared set of GBK strings. Both Gregorian conversions set February in the shared MonthDaysTable
 * before they walk it. The date writer works out a missing weekday or day number itself, and looks
 * up the lunar date only for styles above 11.
 */
#include "textcore/dates.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/cp936.h"
#include "textcore/numbers.h"

namespace textcore {

namespace {
#include "textcore/lunar_tables.inc"

// This is 21 December 1900: 693961 days lie before 1900, and the 21st is day 355 of that year.
constexpr std::int64_t kLunarStartDay = 694316;  // the day before lunar 1900-11-01

constexpr std::array<std::string_view, 12> kEnglishMonths = {"January",   "February", "March",    "April",
                                                             "May",       "June",     "July",     "August",
                                                             "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kEnglishWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                              "Thursday", "Friday", "Saturday"};

// The GBK texts, made once.
struct ChineseTexts {
  // The index is the number itself, with 冬 and 腊 as the lunar months 11 and 12, so the order must
  // not change.
  std::string dateDigits = platform::G("○一二三四五六七八九十冬腊");
  std::string figures = platform::G("零一二三四五六七八九");
  std::string stems = platform::G("甲乙丙丁戊己庚辛壬癸");
  std::string branches = platform::G("子丑寅卯辰巳午未申酉戌亥");
  // Runs parallel to branches: FormatDate uses one index for both.
  std::string animals = platform::G("鼠牛虎兔龙蛇马羊猴鸡狗猪");
  std::string periods = platform::G("凌晨早晨上午中午下午晚上午夜");
  std::string year = platform::G("年"), month = platform::G("月"), day = platform::G("日");
  std::string week = platform::G("星期"), sky = platform::G("天");
  std::string yuan = platform::G("元"), ten = platform::G("十"), first = platform::G("正");
  std::string leap = platform::G("闰"), early = platform::G("初"), twenty = platform::G("廿");
  std::string dian = platform::G("点"), fen = platform::G("分"), miao = platform::G("秒");
  std::string shi = platform::G("时"), zheng = platform::G("整"), ban = platform::G("半");
  std::string hours = platform::G("小时"), minutes = platform::G("分钟"), secondsLong = platform::G("秒钟");
};

const ChineseTexts& Texts() {
  static const ChineseTexts texts;
  return texts;
}

// A GBK character takes two bytes, so index 3 is bytes 6 and 7. The list must hold two-byte
// characters only.
std::string Pick(const std::string& list, int index) { return list.substr(2 * index, 2); }

std::string Printf(const char* format, auto... args) {
  char buf[96];
  // snprintf returns the length the full text would have had, or a negative number on failure; the
  // clamp below makes these at most 95 characters or an empty string.
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The table is shared and keeps the February of the last conversion, so code that walks it has to
// call this first for its own year.
void SetFebruary(int year) { MonthDaysTable[1] = IsLeapYear(year) ? 29 : 28; }

constexpr std::int64_t DaysBeforeYear(std::int64_t year) {
  std::int64_t days = year * 365;
  // Adds the leap days of years 0 to year - 1; the leading 1 is year 0, itself a leap year. For
  // 2000: 730000 + 1 + 499 - 19 + 4 = 730485, so 1 January 2000 is day 730486.
  if (year >= 1) days += 1 + (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400;
  return days;
}

// One bit per month, lowest first, beginning at bit 1: month 0 reads bit 1 of byte 0, month 7
// reads bit 0 of byte 1. A set bit means 29 days.
int LunarMonthLength(int k) { return (LunarMonthTable[(k + 1) / 8] >> ((k + 1) % 8)) & 1 ? 29 : 30; }

// The month that is followed by its leap twin, or 0 for none and for years outside the table.
int LeapMonthOf(int year) { return year >= 1900 && year <= 2100 ? LeapMonthTable[year - 1900] : 0; }

// Reads an unsigned decimal of at most maxDigits digits; false without a digit.
bool ReadDigits(std::string_view text, std::size_t& i, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  // Digits past maxDigits are consumed but no longer added, so value cannot overflow and the read
  // still fails.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (digits < maxDigits) value = value * 10 + (text[i] - '0');
    ++digits;
    ++i;
  }
  return digits > 0 && digits <= maxDigits;
}

std::size_t SkipLeadingBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == 0x7F)) ++i;
  return i;
}

// Chinese numeral for 0..99 as the time styles write it.
std::string ChineseNumber(int n, bool leadingZero) {
  const ChineseTexts& t = Texts();
  std::string out;
  const int tens = n / 10;
  const int units = n % 10;
  if (tens > 1) out += Pick(t.dateDigits, tens);
  if (tens >= 1) out += t.ten;
  // 5 gives 零五. 0 is left out because the next line writes its 零.
  if (tens == 0 && leadingZero && n != 0) out += Pick(t.figures, 0);
  if (units != 0 || n == 0) out += Pick(t.figures, units);
  return out;
}

std::string PeriodWord(int hour) {
  const ChineseTexts& t = Texts();
  int index;
  // Hour 0 takes the last word of the list, 午夜; the later hours take the others in order.
  if (hour == 0) index = 6;
  else if (hour <= 4) index = 0;
  else if (hour <= 7) index = 1;
  else if (hour <= 11) index = 2;
  else if (hour == 12) index = 3;
  else if (hour <= 17) index = 4;
  else index = 5;
  return t.periods.substr(4 * index, 4);
}

std::string LunarMonthDayText(const LunarDate& lunar) {
  const ChineseTexts& t = Texts();
  std::string out;
  if (lunar.leap) out += t.leap;
  out += lunar.month == 1 ? t.first : Pick(t.dateDigits, lunar.month);
  out += t.month;
  const int d = lunar.day;
  // Day 10 gives 初十, 15 十五, 20 二十, 25 廿五 and 30 三十.
  if (d <= 10) out += t.early + Pick(t.dateDigits, d);
  else if (d < 20) out += t.ten + Pick(t.dateDigits, d - 10);
  else if (d == 20) out += Pick(t.dateDigits, 2) + t.ten;
  else if (d < 30) out += t.twenty + Pick(t.dateDigits, d - 20);
  else out += Pick(t.dateDigits, 3) + t.ten;
  return out;
}

std::string Style6(int y, int m, int d) {
  const ChineseTexts& t = Texts();
  return Printf("%d", y) + t.year + Printf("%d", m) + t.month + Printf("%d", d) + t.day;
}

std::string Style7(int y, int m, int d) {
  const ChineseTexts& t = Texts();
  std::string out;
  // The year is spelled digit by digit: 1998 gives 一九九八. It must not be negative, since a minus
  // sign would give Pick a negative index.
  const std::string digits = Printf("%04d", y);
  for (char c : digits) out += Pick(t.dateDigits, c - '0');
  out += t.year;
  if (m == 1) {
    out += t.yuan;
  } else {
    if (m >= 10) out += t.ten;
    if (m % 10) out += Pick(t.dateDigits, m % 10);
  }
  out += t.month;
  if (d / 10 > 1) out += Pick(t.dateDigits, d / 10);
  if (d >= 10) out += t.ten;
  if (d % 10) out += Pick(t.dateDigits, d % 10);
  return out + t.day;
}

std::string WeekdayChar(int weekday, bool skyForSunday) {
  const ChineseTexts& t = Texts();
  if (weekday == 0) return skyForSunday ? t.sky : t.day;
  return Pick(t.dateDigits, weekday);
}

}  // namespace

int MonthDaysTable[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Text after the time is ignored. 8:05 gives 8 * 3600 + 5 * 60 = 29100.
bool ParseTime(std::string_view text, std::int64_t& seconds) {
  seconds = -1;
  std::size_t i = SkipLeadingBlanks(text);
  int h = 0, m = 0, s = 0, n = 0;
  if (!ReadDigits(text, i, 6, h, n) || h > 500000) return false;
  if (i >= text.size() || text[i] != ':') return false;
  ++i;
  if (!ReadDigits(text, i, 2, m, n) || m > 59) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!ReadDigits(text, i, 2, s, n) || s > 59) return false;
  }
  seconds = static_cast<std::int64_t>(h) * 3600 + m * 60 + s;
  return true;
}

// Parts are stored as they are read, so after a failure the earlier ones keep their values. Text
// after the day is not looked at.
bool ParseDate(std::string_view text, int& year, int& month, int& day) {
  year = month = day = 0;
  std::size_t i = SkipLeadingBlanks(text);
  int v = 0, n = 0;
  if (!ReadDigits(text, i, 4, v, n) || v > 5000) return false;
  // The number of digits decides: 98 gives 1998 and 05 gives 2005, but 098 has three digits and
  // stays year 98.
  year = n <= 2 ? (v < 20 ? 2000 + v : 1900 + v) : v;
  if (i >= text.size() || (text[i] != '.' && text[i] != '/')) {
    year = 0;
    return false;
  }
  const char separator = text[i++];
  if (!ReadDigits(text, i, 2, v, n) || v < 1 || v > 12) return false;
  month = v;
  if (i >= text.size() || text[i] != separator) {
    month = 0;
    return false;
  }
  ++i;
  if (!ReadDigits(text, i, 2, v, n) || v < 1 || v > 31) return false;
  day = v;
  return true;
}

bool IsDateText(std::string_view text) {
  int y, m, d;
  return ParseDate(text, y, m, d);
}

// Only the month is clamped. A day past the month's end runs on into the next: 30 February 2023
// gives the number of 2 March.
std::int64_t DateToDayNumber(int year, int month, int day) {
  SetFebruary(year);
  std::int64_t days = DaysBeforeYear(year);
  for (int k = 0; k < std::clamp(month, 1, 12) - 1; ++k) days += MonthDaysTable[k];
  return days + day;
}

std::int64_t DateTextToDayNumber(std::string_view text) {
  int y, m, d;
  if (!ParseDate(text, y, m, d)) return 0;
  return DateToDayNumber(y, m, d);
}

void DayNumberToDate(std::int64_t dayNumber, int& year, int& month, int& day, int& weekday) {
  // Days before the first one and past the year 2,000,000,000 are taken as
  // those days, so the year always fits and no sum overflows.
  constexpr std::int64_t kLastDayNumber = DaysBeforeYear(2000000001);
  dayNumber = std::clamp<std::int64_t>(dayNumber, 1, kLastDayNumber);
  // A guess from the mean year length, which the loops correct until DaysBeforeYear(y) < dayNumber
  // <= DaysBeforeYear(y + 1). Day 366 first gives year 1, falls back to year 0 and ends as 31
  // December.
  std::int64_t y = static_cast<std::int64_t>(static_cast<double>(dayNumber) / 365.2425);
  while (y > 0 && DaysBeforeYear(y) >= dayNumber) --y;
  while (DaysBeforeYear(y + 1) < dayNumber) ++y;
  year = static_cast<int>(y);
  SetFebruary(year);
  std::int64_t rest = dayNumber - DaysBeforeYear(y);
  month = 1;
  while (month < 12 && rest > MonthDaysTable[month - 1]) rest -= MonthDaysTable[month++ - 1];
  day = static_cast<int>(rest);
  weekday = static_cast<int>((dayNumber + 5) % 7);
}

bool DayNumberToLunar(std::int64_t dayNumber, LunarDate& out) {
  // Each lunar month of the table with its first day number, its lunar year
  // and its place in that year (1..12, or 1..13 in a year with a leap month).
  struct MonthStart {
    std::int64_t firstDay;
    int year;
    int place;
  };
  // Built once on first use; the running sum keeps it sorted by firstDay, as the binary search
  // needs.
  static const std::vector<MonthStart> months = [] {
    std::vector<MonthStart> list;
    list.reserve(kLunarMonthCount);
    std::int64_t first = kLunarStartDay + 1;
    int year = 1900;
    int place = 11;
    for (int k = 0; k < kLunarMonthCount; ++k) {
      list.push_back({first, year, place});
      first += LunarMonthLength(k);
      if (++place > (LeapMonthOf(year) ? 13 : 12)) {
        place = 1;
        ++year;
      }
    }
    return list;
  }();
  // Finds the first month that starts after the day; the one before it is the candidate.
  auto it = std::upper_bound(months.begin(), months.end(), dayNumber,
                             [](std::int64_t day, const MonthStart& m) { return day < m.firstDay; });
  if (it == months.begin()) return false;
  --it;
  const auto k = static_cast<int>(it - months.begin());
  const std::int64_t day = dayNumber - it->firstDay + 1;
  if (day > LunarMonthLength(k)) return false;  // past the end of the table
  out.year = it->year;
  out.leap = false;
  int month = it->place;
  const int leap = LeapMonthOf(out.year);
  // Places after the leap month are one too high. With leap month 4, place 4 is month 4, place 5
  // is leap month 4 and place 6 is month 5.
  if (leap && month > leap) {
    --month;
    out.leap = month == leap;
  }
  out.month = month;
  out.day = static_cast<int>(day);
  return true;
}

std::string FormatDate(int year, int month, int day, int style, int weekday, std::int64_t dayNumber) {
  year = std::clamp(year, 0, 9999);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, 31);
  // Weekday 0 also leads here, and the passed day number is then replaced too. A caller may pass 7
  // for Sunday, which the modulo below turns into 0.
  if (weekday < 1 || dayNumber < 1) {
    dayNumber = DateToDayNumber(year, month, day);
    weekday = static_cast<int>((dayNumber + 5) % 7);
  }
  weekday %= 7;
  LunarDate lunar;
  // The year test comes before the lookup, and a failure of either selects style 9, the default
  // case.
  if (style > 11 && (year < kFirstLunarYear || year > kLastLunarYear || !DayNumberToLunar(dayNumber, lunar))) style = 9;
  const ChineseTexts& t = Texts();
  switch (style) {
    case 0: return Printf("%02d.%02d.%02d", year % 100, month, day);
    case 1: return Printf("%04d.%02d.%02d", year, month, day);
    case 2: return Printf("%04d/%02d/%02d", year, month, day);
    case 3: return Printf("%02d-%02d-%04d", month, day, year);
    case 4: return Printf("%d.%d.%d", year % 100, month, day);
    case 5: return Printf("%d.%d.%d", year, month, day);
    case 6: return Style6(year, month, day);
    case 7: return Style7(year, month, day);
    case 8: return Printf("%d ", day) + std::string(kEnglishMonths[month - 1]) + Printf(", %d", year);
    case 10: return Style7(year, month, day) + " " + t.week + WeekdayChar(weekday, false);
    case 11:
      return std::string(kEnglishWeekdays[weekday]) + ", " + std::string(kEnglishMonths[month - 1]) +
             Printf(" %d, %d", day, year);
    case 12: {
      // Both cycles start in 1984, where the two remainders are 0 and give 甲子 and 鼠. The lunar
      // year counts, so days before the lunar new year belong to the year before.
      const int stem = (lunar.year + 6) % 10;
      const int branch = (lunar.year + 8) % 12;
      return Pick(t.stems, stem) + Pick(t.branches, branch) + Printf("(%d", lunar.year) + Pick(t.animals, branch) +
             ")" + t.year + LunarMonthDayText(lunar);
    }
    case 13:
      return Style6(year, month, day) + " " + t.week + WeekdayChar(weekday, true) + " " +
             Pick(t.animals, (lunar.year + 8) % 12) + t.year + LunarMonthDayText(lunar);
    case 14: return Printf("%lld", static_cast<long long>(dayNumber));
    default: return Style6(year, month, day) + "(" + t.week + WeekdayChar(weekday, false) + ")";
  }
}

std::string FormatDayNumber(std::int64_t dayNumber, int style) {
  int y, m, d, w;
  DayNumberToDate(dayNumber, y, m, d, w);
  return FormatDate(y, m, d, style, w, dayNumber);
}

std::string FormatDuration(std::int64_t seconds, int style) {
  if (style < 0 || style > 14 || style == 9) style = 7;
  if (seconds < 0) seconds = 0;
  const ChineseTexts& t = Texts();
  // Clock styles use hour, duration styles totalHours: 90000 seconds are hour 1 but 25 total
  // hours.
  const std::int64_t totalHours = seconds / 3600;
  const int m = static_cast<int>(seconds / 60 % 60);
  const int s = static_cast<int>(seconds % 60);
  const int hour = static_cast<int>(totalHours % 24);
  // Hours 0 and 12 stay as they are, so style 4 writes 0:05am and 12:05pm.
  const int h12 = hour > 12 ? hour - 12 : hour;
  switch (style) {
    case 0: return Printf("%02d:%02d:%02d", hour, m, s);
    case 1: return Printf("%d:%02d", hour, m);
    case 2: return Printf("%d", hour) + t.dian + Printf("%02d", m) + t.fen;
    case 3: return Printf("%d", hour) + t.dian + Printf("%02d", m) + t.fen + Printf("%02d", s) + t.miao;
    case 4: return Printf("%d:%02d", h12, m) + (hour < 12 ? "am" : "pm");
    case 5:
      return PeriodWord(hour) + Printf("%d", h12) + t.dian + Printf("%02d", m) + t.fen + Printf("%02d", s) + t.miao;
    case 6: return PeriodWord(hour) + Printf("%d", h12) + t.dian + Printf("%02d", m) + t.fen;
    case 8: return PeriodWord(hour) + Printf("%d", h12) + t.shi + Printf("%02d", m) + t.fen;
    case 10:
      return Printf("%lld", static_cast<long long>(totalHours)) + t.hours + Printf("%d", m) + t.minutes +
             Printf("%d", s) + t.miao;
    case 11: return Printf("%lld", static_cast<long long>(totalHours)) + t.hours + Printf("%d", m) + t.minutes;
    case 12: return FormatFixed(static_cast<double>(seconds) / 3600.0, 2) + t.hours;
    case 13: return FormatFixed(static_cast<double>(seconds) / 60.0, 2) + t.minutes;
    case 14: return Printf("%lld", static_cast<long long>(seconds)) + t.secondsLong;
    // Only style 7 arrives here, and seconds are dropped: 15:00 gives 下午三点整, 15:30 下午三点半, 15:05
    // 下午三点零五分.
    default: {
      std::string out = PeriodWord(hour) + ChineseNumber(h12, false) + t.dian;
      if (m == 0) out += t.zheng;
      else if (m == 30) out += t.ban;
      else out += ChineseNumber(m, true) + t.fen;
      return out;
    }
  }
}

int EnglishMonthAt(std::string_view text) {
  auto startsWith = [&](std::string_view name) {
    if (text.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      // Setting bit 0x20 folds ASCII capitals to small letters.
      const char a = static_cast<char>(text[i] | 0x20);
      const char b = static_cast<char>(name[i] | 0x20);
      if (a != b) return false;
    }
    return true;
  };
  for (int i = 0; i < 12; ++i) {
    if (startsWith(kEnglishMonths[i])) return i + 1;
  }
  return startsWith("Septemper") ? 9 : 0;
}

}  // namespace textcore
