#include "zentrix/scripts/script_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace zentrix::scripts {
namespace {

// Decimal text of v rounded to 15 significant digits, always positional
// (never an exponent), trailing zeros removed.
std::string Decimal(double v, bool zeroBeforePoint) {
  if (!std::isfinite(v)) return "0";
  if (v == 0) return "0";  // also -0
  char buf[64];
  // d.dddddddddddddde±xx: 15 significant digits and the exponent.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";

  std::string out;
  if (negative) out.push_back('-');
  int pointAfter = exponent + 1;  // digits before the decimal point
  if (pointAfter <= 0) {
    if (zeroBeforePoint) out.push_back('0');
    out.push_back('.');
    out.append(static_cast<size_t>(-pointAfter), '0');
    out += digits;
  } else if (static_cast<size_t>(pointAfter) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(pointAfter) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(pointAfter));
    out.push_back('.');
    out += digits.substr(static_cast<size_t>(pointAfter));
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
