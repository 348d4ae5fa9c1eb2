// The word processor's print-control codes that Zentrix writes into its
// table documents, in their two-byte old form (class byte 0x81..0x9F, then
// the parameter byte 0x80..0xFF), which the word processor converts when it
// opens the document, and its hard page break "^^".
#pragma once

#include <string>

namespace zentrix::codes {

inline std::string Pair(unsigned char cls, unsigned char param) {
  return std::string{static_cast<char>(cls), static_cast<char>(param)};
}

// Character size: entry (0..15) of the document's font-size table; entry 10
// is the default size.
inline std::string SizeCode(int entry) { return Pair(0x92, static_cast<unsigned char>(0x80 + (entry & 0x0F))); }
// Character spacing n points, -63..64.
inline std::string CharSpacingCode(int n) { return Pair(0x99, static_cast<unsigned char>(n + 191)); }
// Line spacing n points, 0..127.
inline std::string LineSpacingCode(int n) { return Pair(0x9B, static_cast<unsigned char>(n + 128)); }
// Line spacing -n points, n 1..64.
inline std::string NegativeLineSpacingCode(int n) { return Pair(0x88, static_cast<unsigned char>(n + 127)); }
// Western font slot (10 is the first monospaced Western font).
inline std::string WesternFontCode(int slot) { return Pair(0x96, static_cast<unsigned char>(slot + 128)); }
// Superscript and subscript: 0x86 superscript on, 0x88 subscript on, 0x87
// and 0x89 back to normal.
inline std::string SuperSubscriptCode(unsigned char param) { return Pair(0x94, param); }
inline std::string SuperscriptOn() { return SuperSubscriptCode(0x86); }
inline std::string SuperscriptOff() { return SuperSubscriptCode(0x87); }
// Hard page break: the line holding it ends its page.
inline const std::string HardPageBreak = "^^";

// The sequences of the table documents.
inline std::string TitleSize() { return SizeCode(3); }
inline std::string TitleOn() { return SizeCode(5); }
inline std::string TitleOff() { return SizeCode(10); }
inline std::string TableStart() { return CharSpacingCode(-3) + NegativeLineSpacingCode(4); }
inline std::string TextSet() { return SizeCode(10) + CharSpacingCode(2) + LineSpacingCode(0); }
inline std::string GridSet() { return WesternFontCode(10) + CharSpacingCode(-4) + NegativeLineSpacingCode(1); }
inline std::string SummaryText() { return SizeCode(10) + CharSpacingCode(2); }
inline std::string SummaryGrid() { return CharSpacingCode(-4) + LineSpacingCode(0); }

}  // namespace zentrix::codes
