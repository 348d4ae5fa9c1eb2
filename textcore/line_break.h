// Line breaking and justification for paragraph reform and report fields:
// where a line may be broken under the rules of Chinese typesetting (no
// closing punctuation at a line start, no opening bracket at a line end,
// words and numbers kept together, optional hanging punctuation), the
// spacing clean-up before re-flow, stretching a line to full width with soft
// spaces (0x7F), and centring, right-aligning or spreading short texts.
//
// Lines are GBK bytes with inline two-byte print-control codes. Widths and
// positions are display columns (single byte 1, two-byte character 2, code
// 0), which for text without codes equal bytes.
#pragma once

#include <string>
#include <string_view>

namespace textcore {

// Punctuation that may not start a line / may not end one.
bool IsClosingPunctuation(std::string_view unit);
bool IsOpeningPunctuation(std::string_view unit);

// True when a line must not be broken between the single bytes a and b:
// both are ASCII letters, digits or the apostrophe, or one is "." and the
// other a digit.
bool IsWordJoin(unsigned char a, unsigned char b);

// Cleans the spacing of a line before re-flow: full-width spaces become two
// spaces, leading and trailing blanks go, soft spaces become spaces between
// two ASCII letters or digits and vanish elsewhere. Mode bit 0 set: only the
// blanks after the leading codes and before the trailing ones also go.
// Otherwise spaces after closing and before opening punctuation, and runs of
// spaces, are removed too. Returns the new length.
int NormalizeSpacing(std::string& line, int mode);

// The byte offset at which the line is to be broken for the width, 0 when
// the whole line fits. A blank at the break is removed from the line. With
// `hang` closing punctuation may hang past the width. At least one unit
// always stays on the line, so a caller that breaks repeatedly advances.
int FindLineBreak(std::string& line, int width, bool hang);

// Stretches the line to `width` bytes with soft spaces: after punctuation,
// around brackets, then after blanks from the end backwards, then spaces at
// the end; the indentation is never widened. The line never grows beyond
// `capacity` bytes (the width is cut to it); a line already as wide is left.
void JustifyLine(std::string& line, int width, int capacity = 2010);

// Columns by which to move the first n bytes of the text (n < 0: all) to
// centre them (mode 0), right-align them (2) or left-align them (else);
// negative moves left. n receives the length without trailing blanks.
int AlignmentShift(std::string_view text, int width, int mode, int& n);

// Spreads a text of two-byte characters, codes and blanks over the width:
// mode 4 packs the characters and pads at the end; other modes space them
// evenly with the rest split between the margins. Returns 1 when spread, 0
// when the text holds another byte, no character, or is already as wide.
int SpreadTextToWidth(std::string& text, int width, int mode);

// Pairs of thin horizontal line characters not followed by another table
// character become two dashes 0xA1AA.
void ConvertBoxDashesToEmDashes(std::string& line);

// Codes that follow an indentation of more than 3 spaces are moved before it.
void MoveCodesBeforeIndent(std::string& line);

}  // namespace textcore
