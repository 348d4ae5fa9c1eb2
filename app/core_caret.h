// The text window's caret against a line's text: the caret rests on display
// cells (one per single byte, two per double-byte character, none per
// print-control code while codes are hidden, the length of its display name
// while they are shown; cells past the end count as blanks), the editing
// commands take byte offsets.
#pragma once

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

}  // namespace app
