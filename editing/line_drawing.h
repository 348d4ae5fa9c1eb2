// Line drawing with the cursor keys (Draw-tog, "画线"): each step puts one
// table-line character into the text, joined to the table-line characters
// around it, or erases the arm of one.
#pragma once

#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// Steps of DrawLineSegment: 0 right, 1 up, 2 left, 3 down draw an arm in
// that direction with the weight of the document's line-draw mode (1 thin,
// 2 thick); 4 to 7 erase the arm in the direction step - 4.
inline constexpr int kDrawRight = 0;
inline constexpr int kDrawUp = 1;
inline constexpr int kDrawLeft = 2;
inline constexpr int kDrawDown = 3;
inline constexpr int kEraseRightArm = 4;
inline constexpr int kEraseUpArm = 5;
inline constexpr int kEraseLeftArm = 6;
inline constexpr int kEraseDownArm = 7;

// CEFADDoc::DrawLineSegment: drawing replaces the two display columns at the
// cursor's display column (rounded up to even) by the table-line character
// whose arms join its neighbours (right, above, left, below) with the drawn
// arm set; a lone arm becomes a straight line. Erasing acts only on a
// table-line character at the cursor and leaves two blanks when no arm (or
// a lone one) is left. Opens no undo record.
void DrawLineSegment(document::CEFADDoc& doc, int line, int column, int step);

// Puts a piece of two display columns at the even display column of the
// line: what covered those columns goes (half of a double-byte character cut
// by them becomes a blank), codes standing before the column stay; past the
// end of the line the piece is written after blanks. True when text other
// than blanks and table lines was covered.
bool PutAtDisplayColumn(document::CEFADDoc& doc, int line, int displayColumn, std::string_view piece);
// True for text that a table line covers: a character that is neither a
// blank, a table-line character nor a code.
bool IsCoveredText(std::string_view unit);

}  // namespace editing
