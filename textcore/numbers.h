// Numbers in table text: reading integers written with full-width digits,
// telling whether a cell holds a number, and writing values back in the
// short, fixed and grouped forms the table commands use.
//
// Texts are GBK bytes. Two-byte print-control codes (first byte 0x80 or more,
// second byte 0x21..0x3F) may stand inside a number and are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textcore {

// The integer that the first at most 18 characters of the text give when read
// as a decimal integer: leading blanks, an optional sign, digits up to the
// first other character. A full-width ASCII character (0xA3 xx) counts as the
// byte xx & 0x7F, the dash 0xA1AA as "-"; any other two-byte unit ends the
// text. 0 when no digit stands there.
std::int64_t ParseIntWide(std::string_view text);

// Decimal places of the number the text holds (0 without a decimal point),
// or -1 when the text is not a number. Blanks may surround the number, codes
// may stand inside it, "," must stand between digits.
int ScanNumber(std::string_view text);

// The value with the given number of significant digits in the shortest
// general form, upper-case exponent letter, no trailing ".". A digit count of
// 0 or less means 15 plus that count, at least 2.
std::string FormatNumberShort(double value, int digits);

// The value in fixed notation with 0..15 decimals (clamped), rounded half
// away from zero on its shortest decimal text (0.125 gives "0.13", 1.005
// gives "1.01", -2.5 with 0 decimals "-3"); a negative zero such as "-0.00"
// loses its sign.
std::string FormatFixed(double value, int decimals);

// Groups a number text with ","s: the integer part in threes from its end
// (never between a "-" and the digits), and a fraction of more than three
// digits in threes from the decimal point. Texts of 3 bytes or fewer stay.
void InsertThousandsSeparators(std::string& number);

// Number of characters of the integer's decimal form (a "-" included).
int DecimalLength(std::int64_t value);

// The value as at least width characters: "0"s with the decimal digits at the
// right. A value with more digits than the width is written whole, so no
// digit is ever lost. A negative value keeps its "-" in front.
std::string FormatZeroPaddedNumber(std::int64_t value, int width);

}  // namespace textcore
