// The line commands: Enter, Del, Del-back, Kill-line, Del--, Del-empty,
// Del-Rt, Del-Lt and Erase-Lt, with the small services they share. Each runs
// inside the caller's undo record (BeginUndoRecord .. EndUndoRecord) and
// changes the text only through the document's line primitives. With the
// line lock on they keep tables intact: a deletion inside a table cell
// shifts the cell's text and never moves a table-line character.
//
// Positions are a line index and a byte column (0-based offset into the
// line's text, without the line-end byte); a cursor may stand beyond a
// line's end, since stored lines never end in blanks.
#pragma once

#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// Enter. Moves the cursor (and splits the line in insert mode, a table cell
// in typeset mode under the line lock). The table column number of the
// cell the cursor lands in, else 0 (the view shows "表格列号=%d").
int NewLineAtCaret(document::CEFADDoc& doc, int& line, int& column);

// Splits the line at the byte column: indent mode 0 none, 1 the left
// margin, 2 the left margin and the first-line indent; `lineEnd` is the
// line-end byte of the first part. 1, or 0 for a missing line.
int SplitLine(document::CEFADDoc& doc, int line, int column, int indentMode, int lineEnd);

// Del: deletes the character at the cursor or joins the next line.
void DeleteAtCaret(document::CEFADDoc& doc, int& line, int& column);
// Del-back: deletes the character before the cursor or joins the line
// above; codesShown counts two-byte codes as characters.
void DeleteBackward(document::CEFADDoc& doc, int& line, int& column, int codesShown);

// Kill-line (kind 0), Del-- (kind 1) and Del-empty (kind 2). With `keep`
// the line is marked as a temporary block instead of being deleted (the
// page window deletes it itself). 1 when a line was removed or marked.
inline constexpr int kKillLine = 0;
inline constexpr int kDeleteRuleLine = 1;
inline constexpr int kDeleteEmptyLine = 2;
int KillLine(document::CEFADDoc& doc, int& line, int kind, int keep);

// Del-Rt (mode 0), Del-Lt (1) and Erase-Lt (2). 0 missing line, 1 nothing
// to delete, 2 done inside a table cell, 3 done, 8/9/10 the part was marked
// as a temporary block instead (with `mark`).
inline constexpr int kDeleteRight = 0;
inline constexpr int kDeleteLeft = 1;
inline constexpr int kEraseLineLeft = 2;
int DeleteLinePart(document::CEFADDoc& doc, int line, int& column, int mode, int mark);

// The line-end kind of a line: 0x0A hard, 0x0D soft, 15 for a "^@" marker
// line or a missing line. `length` receives the text length, negative when
// the line holds a table-line character other than a horizontal one or is
// one character repeated more than 6 times.
int GetLineType(const document::CEFADDoc& doc, int line, int* length = nullptr);

// Adds a deleted character (1 or 2 bytes) to the Back-char buffer.
void RememberDeletedChar(document::CEFADDoc& doc, std::string_view character);

// Empties the cell at the display column (1-based) of the line and pulls
// the cells of that table column below it up by one row.
void PullColumnCellsUp(document::CEFADDoc& doc, int line, int displayColumn);

}  // namespace editing
