// The text window's caret against a line's text: the caret rests on display
// cells (one per single byte, two per double-byte character, none per
// print-control code while codes are hidden, the length of its display name
// while they are shown; cells past the end count as blanks), the editing
// commands take byte offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The byte offset of the character or code that holds display column
// `column` of the line (CaretByteOffset); `inside` receives how many cells
// into it the column lies. Past the end every cell counts as a byte.
int CaretByteOffset(std::string_view body, int column, bool showCodes, int* inside = nullptr);

// The display column at which the character at byte offset `offset` begins
// (past the end, the distance past it is added).
int CaretColumnOfOffset(std::string_view body, int offset, bool showCodes);

// The width in cells of the character covering display column `column` (1
// or 2; a shown code its name's length; 1 past the end) and how many cells
// into it the column lies (CEFADView::GetCellWidthAt).
int CellWidthAt(std::string_view body, int column, bool showCodes, int* inside = nullptr);

// --- typed characters -----------------------------------------------------------
// What a character message asks for.
enum class TypedChar { kNothing, kType, kEnter };

// Pairs the bytes of character messages: a byte 0x80..0xFE waits for its
// second byte (0x40..0xFE other than 0x7F); a carriage return runs Enter; any
// other byte of 0x20 or more is typed alone (a waiting lead byte is dropped).
// Controls, 0x7F and 0xFF are ignored. `typed` receives the text to type.
TypedChar PairTypedByte(std::uint8_t& pendingLead, std::uint8_t byte, std::string& typed);

// The input method's text as GBK characters. False (with the first
// character GBK cannot hold) when one cannot be typed; nothing is converted
// then.
bool InputTextToGbk(std::u16string_view text, std::string& gbk, char16_t& refused);

}  // namespace app
