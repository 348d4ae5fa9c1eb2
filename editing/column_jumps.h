// The cursor commands of table columns and lines: Jamp-Rt and Jamp-Lt from
// table cell to table cell (or from tab stop to tab stop outside tables),
// Line-Bgn and Line-End to the start or the end of the line's text (or of
// the table cell's text while typing in tables), and Copy-char and
// Copy-half-line, which copy from the line above and number headings on the
// way.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// CEFADDoc::FindLineStart: in a table cell (typeset mode, insert mode and
// the line lock on, the cursor at least two bytes before the line end, a
// cell wider than one column) to the cell's text start, or from between the
// cell start and the text start to the cell start; elsewhere to the line's
// first non-blank byte, or to column 0 from at or before it (so presses
// alternate). The table column number when it stopped in a cell, else 0.
int FindLineStart(const document::CEFADDoc& doc, int line, int& column);
// CEFADDoc::FindLineEnd: to the end of the cell's text without trailing
// blanks under the same condition, else to the end of the line's text.
int FindLineEnd(const document::CEFADDoc& doc, int line, int& column);

// CEFADDoc::JumpColumnRight (Jamp-Rt, "跳到右列"): behind the next vertical
// table line within 20 display columns (the cell being left is finished
// first), else to the next tab stop. The table column number of the cell
// reached, or 0 after a tab-stop move. With codesShown the display columns
// count the codes as wide as their names.
int JumpColumnRight(document::CEFADDoc& doc, int line, int& column, bool codesShown);
// CEFADDoc::JumpColumnLeft (Jamp-Lt, "跳到左列"): to the start of the cell,
// or from a cell's start to the start of the cell to its left; else to the
// tab stop more than one column to the left.
int JumpColumnLeft(document::CEFADDoc& doc, int line, int& column, bool codesShown);

// Modes of CopyFromLineAbove.
inline constexpr int kCopyChar = 0;      // Copy-char ("拷贝上行字符")
inline constexpr int kCopyHalfLine = 1;  // Copy-half-line ("拷贝上行后半行")
// CEFADDoc::CopyFromLineAbove: the character (Copy-char, typed at the cursor,
// a Chinese heading number counted one up) or the rest of the line
// (Copy-half-line, over the rest of the cursor line; the cursor stays) of
// the nearest line above that has no horizontal table line at the cursor's
// display column. Opens no undo record.
void CopyFromLineAbove(document::CEFADDoc& doc, int& line, int& column, int mode, bool codesShown);

}  // namespace editing
