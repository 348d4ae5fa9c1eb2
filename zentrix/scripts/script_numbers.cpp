#include "zentrix/scripts/script_numbers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace zentrix::scripts {
namespace {

// Decimal text of v rounded to 15 significant digits, always positional
// (never an exponent), trailing zeros removed. Built in place: a script
// writes several numbers on most of its lines.
std::string Decimal(double v, bool zeroBeforePoint) {
  if (!std::isfinite(v)) return "0";
  if (v == 0) return "0";  // also -0
  char sci[32];
  // d.dddddddddddddde±xx: 15 significant digits and the exponent.
  const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 14);
  const char* at = sci;
  const bool negative = *at == '-';
  if (negative) ++at;
  char digits[16];
  std::size_t count = 0;
  for (; at < res.ptr && *at != 'e'; ++at)
    if (*at != '.' && count < sizeof digits) digits[count++] = *at;
  int exponent = 0;
  if (at < res.ptr) {
    ++at;  // the 'e'
    const bool below = at < res.ptr && *at == '-';
    if (at < res.ptr && (*at == '-' || *at == '+')) ++at;
    std::from_chars(at, res.ptr, exponent);
    if (below) exponent = -exponent;
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  if (count == 1 && digits[0] == '0') return "0";

  const int pointAfter = exponent + 1;  // digits before the decimal point
  const std::string_view kept(digits, count);
  std::string out;
  if (pointAfter <= 0) {
    out.reserve(3 + static_cast<std::size_t>(-pointAfter) + count);
    if (negative) out.push_back('-');
    if (zeroBeforePoint) out.push_back('0');
    out.push_back('.');
    out.append(static_cast<std::size_t>(-pointAfter), '0');
    out.append(kept);
  } else if (static_cast<std::size_t>(pointAfter) >= count) {
    out.reserve(1 + static_cast<std::size_t>(pointAfter));
    if (negative) out.push_back('-');
    out.append(kept);
    out.append(static_cast<std::size_t>(pointAfter) - count, '0');
  } else {
    out.reserve(2 + count);
    if (negative) out.push_back('-');
    out.append(kept.substr(0, static_cast<std::size_t>(pointAfter)));
    out.push_back('.');
    out.append(kept.substr(static_cast<std::size_t>(pointAfter)));
  }
  return out;
}

}  // namespace

std::string PlainNumber(double v) { return Decimal(v, true); }
std::string CompactNumber(double v) { return Decimal(v, false); }

std::string SignedCompactNumber(double v) {
  std::string text = CompactNumber(v);
  if (text.front() != '-') text.insert(text.begin(), ' ');
  return text;
}

}  // namespace zentrix::scripts
