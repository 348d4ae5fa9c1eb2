// The GBK code page (Windows code page 936): the one conversion between the
// GBK bytes the programs keep in memory and files, and UTF-16/UTF-8 at the
// user-interface edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// One character, given as its GBK bytes. Returns the UTF-16 unit, or
// kNoChar when the bytes form no character of the code page.
inline constexpr char16_t kNoChar = 0xFFFF;

// True for the bytes 0x81..0xFE, which start a two-byte character.
constexpr bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

char16_t Cp936SingleToUnicode(unsigned char b);
inline char16_t Cp936PairToUnicode(unsigned char lead, unsigned char trail);

// UTF-16 unit to GBK: a single byte (0x00..0x80), a two-byte code with the
// lead byte in the high half, or 0 for a character the code page lacks
// (U+0000 itself returns 0 as well; test for it before asking).
std::uint16_t UnicodeToCp936(char16_t u);

// Whole texts. Bytes that form no character become U+FFFD on the way in;
// characters the code page lacks become '?' on the way out, as the system's
// own converter does. A lead byte at the very end stands alone.
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view text);
std::string GbkToUtf8(std::string_view gbk);
// The text of a foreign file in GBK (or in GB18030, its superset) as UTF-8,
// a piece at a time: appends what the piece holds to `out` and returns the
// bytes taken; a character the piece cuts off at its end is left for the
// next piece unless `last`. Each four-byte GB18030 character, which GBK
// cannot hold, becomes one U+FFFD; other bytes go as in GbkToUtf8.
std::size_t AppendForeignGbkAsUtf8(std::string_view gbk, bool last, std::string& out);
// UTF-16 text of a foreign file (without its byte-order mark) as UTF-8, a
// piece at a time as above: an odd byte or the first half of a pair the
// piece cuts off waits for the next piece unless `last`. A half without
// its other half becomes U+FFFD.
std::size_t AppendUtf16AsUtf8(std::string_view bytes, bool bigEndian, bool last, std::string& out);
// Typed text: false (with the first character the code page lacks) when any
// character has no GBK code, so that nothing of it is typed as '?'.
bool TryUtf16ToGbk(std::u16string_view text, std::string& gbk, char16_t& refused);
std::string Utf8ToGbk(std::string_view utf8);

// Literal helper for sources written in UTF-8: G("表格") gives its GBK bytes.
inline std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

// The pair's look-up is inline: printing a page looks up every Chinese
// character of its text.
namespace cp936_pairs {
// The code page's pairs by [lead - 0x81][trail - 0x40]; 0 for a pair of
// the user-defined areas or none.
extern const char16_t (&kForward)[126][191];
// A pair the table leaves out: in the user-defined areas or none.
char16_t OutsideTable(unsigned char lead, unsigned char trail);
}  // namespace cp936_pairs

inline char16_t Cp936PairToUnicode(unsigned char lead, unsigned char trail) {
  if (!IsGbkLeadByte(lead) || trail < 0x40 || trail == 0xFF) return kNoChar;
  const char16_t u = cp936_pairs::kForward[lead - 0x81][trail - 0x40];
  return u != 0 ? u : cp936_pairs::OutsideTable(lead, trail);
}

}  // namespace platform
