/*
 * Converts between GBK number text and values with plain byte tests and std::to_chars, so the
 * locale has no say in the result. The functions share no state and can be called in any order.
 * Reading walks the bytes once from the left; writing makes the digits first and then edits the
 * text, for rounding, grouping or padding.
 */
#include "textcore/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "textcore/codes.h"

namespace textcore {

std::int64_t ParseIntWide(std::string_view text) {
  // Bring the first 18 characters down to single bytes.
  std::string narrow;
  // Eighteen digits stay below 10^18, so the sum built further down cannot overflow 64 bits. A
  // full-width digit counts once here though it takes two bytes.
  for (std::size_t i = 0; i < text.size() && narrow.size() < 18;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) break;
    if (b < 0x80) {
      narrow.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const auto t = static_cast<unsigned char>(text[i + 1]);
    if (b == 0xA3) {
      // The full-width five, 0xA3 0xB5, becomes 0x35, which is "5".
      narrow.push_back(static_cast<char>(t & 0x7F));
    } else if (b == 0xA1 && t == 0xAA) {
      narrow.push_back('-');
    } else {
      break;
    }
    i += 2;
  }
  std::size_t i = 0;
  while (i < narrow.size() && (narrow[i] == ' ' || (narrow[i] >= '\t' && narrow[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < narrow.size() && (narrow[i] == '+' || narrow[i] == '-')) {
    negative = narrow[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < narrow.size() && narrow[i] >= '0' && narrow[i] <= '9'; ++i) value = value * 10 + (narrow[i] - '0');
  return negative ? -value : value;
}

// Checks the form in one pass and counts the digits after the point: "1,234.50" gives 2. Once
// blanks follow the number, a further digit, point or comma makes the result -1, so "12 3" is
// refused. An empty or blank text gives 0.
int ScanNumber(std::string_view text) {
  char prev = '9';
  int count = 0;   // number characters so far
  int blanks = 0;  // blank columns after the number began
  int decimals = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) break;
    if (b >= 0x80) {
      if (i + 1 >= text.size()) return -1;
      // A code leaves count, blanks and prev alone, so the digits on both sides of it still form
      // one number.
      if (IsControlCodeAt(text, i)) {
        ++i;
        continue;
      }
      if (b == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1) {
        if (count > 0) blanks += 2;
        ++i;
        continue;
      }
      return -1;
    }
    const char c = static_cast<char>(b);
    if (c == ' ' || b == 0x7F) {
      if (count > 0) ++blanks;
      continue;
    }
    if (c == ',') {
      // The comma is also accepted among the decimals and is not counted as one: "0.123,456" gives
      // 6.
      const bool digitAfter = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
      if (count == 0 || blanks != 0 || !(prev >= '0' && prev <= '9') || !digitAfter) return -1;
    } else if (c == '.') {
      if (blanks != 0 || decimals >= 0) return -1;
      decimals = 0;
    } else if (c == '+' || c == '-') {
      if (count != 0) return -1;
    } else if (c >= '0' && c <= '9') {
      if (blanks != 0) return -1;
      if (decimals >= 0) ++decimals;
    } else {
      return -1;
    }
    ++count;
    prev = c;
  }
  return decimals < 0 ? 0 : decimals;
}

std::string FormatNumberShort(double value, int digits) {
  // A count of 0 means 15 digits, -3 means 12, and -20 stops at 2.
  if (digits <= 0) digits = std::max(2, 15 + digits);
  digits = std::min(digits, 17);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  std::string out(buf, res.ptr);
  // This turns "1e+20" into "1E+20"; an infinity comes out as "INF" in the same way.
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string FormatFixed(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  // Rounded on the value's shortest decimal text, half away from zero: 2.5
  // gives 3, 0.125 gives 0.13 and 1.005 gives 1.01, as one reads them,
  // whatever binary value lies nearest to them.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out;
  if (res.ec != std::errc()) {
    out = FormatNumberShort(value, 15);  // only values near the limits of double
  } else if (!std::isfinite(value)) {
    out.assign(buf, res.ptr);
  } else {
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view magnitude = text.substr(negative ? 1 : 0);
    const std::size_t point = magnitude.find('.');
    std::string digits(magnitude.substr(0, point));  // integer digits, then the kept decimals
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : magnitude.substr(point + 1);
    for (int k = 0; k < decimals; ++k) {
      digits.push_back(static_cast<std::size_t>(k) < fraction.size() ? fraction[static_cast<std::size_t>(k)] : '0');
    }
    // The first dropped digit alone decides the rounding. For 9.996 with 2 decimals the digits are
    // "999" and the next one is 6: the carry turns all three to "000", a "1" goes in front, and
    // "1000" is written as "10.00".
    if (static_cast<std::size_t>(decimals) < fraction.size() && fraction[static_cast<std::size_t>(decimals)] >= '5') {
      std::size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) {
        digits.insert(digits.begin(), '1');
      } else {
        ++digits[k - 1];
      }
    }
    if (negative) out.push_back('-');
    out.append(digits, 0, digits.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
      out.push_back('.');
      out.append(digits, digits.size() - static_cast<std::size_t>(decimals));
    }
  }
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Tested on the finished text, because a value such as -0.004 becomes zero only by rounding to 2
  // decimals.
  if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) {
    out.erase(0, 1);
  }
  return out;
}

// The fraction goes first, since commas put into the integer part would shift the point.
// "1234567.1234" becomes "1,234,567.123,4".
void InsertThousandsSeparators(std::string& number) {
  if (number.size() <= 3) return;
  std::size_t point = number.find('.');
  if (point == std::string::npos || point + 1 == number.size()) {
    point = point == std::string::npos ? number.size() : point;
  } else {
    // Group the fraction in threes from the point.
    std::string fraction = number.substr(point + 1);
    if (fraction.size() > 3) {
      std::string grouped;
      for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (i > 0 && i % 3 == 0) grouped.push_back(',');
        grouped.push_back(fraction[i]);
      }
      number.replace(point + 1, std::string::npos, grouped);
    }
  }
  // The integer part from its end, three digits at a time.
  for (std::size_t end = point; end > 3;) {
    end -= 3;
    // For "-123456" the second step would put a comma right behind the sign, so the loop ends at
    // "-123,456".
    if (number[end - 1] == '-' || number[end - 1] == '+') break;
    number.insert(end, 1, ',');
  }
}

int DecimalLength(std::int64_t value) {
  // The longest value, the lowest 64-bit integer, takes 20 characters.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return static_cast<int>(res.ptr - buf);
}

std::string FormatZeroPaddedNumber(std::int64_t value, int width) {
  char buf[24];
  const bool negative = value < 0;
  // Negated as unsigned, because the lowest 64-bit integer has no positive counterpart in the
  // signed type.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
  std::string digits(buf, res.ptr);
  // The sign uses up one place of the width: -5 at width 3 gives "-05".
  const int room = width - (negative ? 1 : 0);
  if (room > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(room) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

}  // namespace textcore
