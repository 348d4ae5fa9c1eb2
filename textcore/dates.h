// Dates and times in text: day numbers, the Gregorian and Chinese lunar
// calendars, reading dates and times, and writing them in the styles the
// date, time and duration commands offer.
//
// A day number counts days from 1 January of year 0 (day 1) in the Gregorian
// calendar carried back; its weekday is (day number + 5) mod 7, 0 = Sunday.
// The lunar calendar is known from the eleventh lunar month of 1900 to the end
// of lunar year 2100.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textcore {

// Month lengths; February is set to 28 or 29 for the year of the last day
// number computation.
extern int MonthDaysTable[12];

// First and last Gregorian year of the lunar date styles.
inline constexpr int kFirstLunarYear = 1901;
inline constexpr int kLastLunarYear = 2100;

// hh:mm[:ss] after leading blanks (hours 0..500000, minutes and seconds
// 0..59): true and the seconds, or false and -1.
bool ParseTime(std::string_view text, std::int64_t& seconds);

// year.month.day or year/month/day after leading blanks (year 0..5000, a
// two-digit year below 20 meaning 20xx, else 19xx; any day 1..31). On
// failure the part that failed is set to 0.
bool ParseDate(std::string_view text, int& year, int& month, int& day);
bool IsDateText(std::string_view text);

std::int64_t DateToDayNumber(int year, int month, int day);
// The day number of the date text, 0 when the text is no date.
std::int64_t DateTextToDayNumber(std::string_view text);
void DayNumberToDate(std::int64_t dayNumber, int& year, int& month, int& day, int& weekday);

// A lunar date: year (the Gregorian year in which the lunar year begins),
// month 1..12, leap flag, day 1..30. False outside the known range.
struct LunarDate {
  int year = 0;
  int month = 0;
  bool leap = false;
  int day = 0;
};
bool DayNumberToLunar(std::int64_t dayNumber, LunarDate& out);

// Writes a date in one of the styles 0..14. A weekday or day number below 1
// is computed from the date. The lunar styles 12..14 need a year in
// kFirstLunarYear..kLastLunarYear, else style 9 is used.
std::string FormatDate(int year, int month, int day, int style, int weekday = -1, std::int64_t dayNumber = 0);
std::string FormatDayNumber(std::int64_t dayNumber, int style);

// A time of day (styles 0..8, hours taken mod 24) or a duration (10..14);
// other styles and 9 become 7.
std::string FormatDuration(std::int64_t seconds, int style);

// Month 1..12 of an English month name at the start of the text (case
// ignored; the ninth month also in its old spelling "Septemper"), else 0.
int EnglishMonthAt(std::string_view text);

}  // namespace textcore
