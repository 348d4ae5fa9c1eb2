// The block model: the one block a document holds (its type and extent are
// the document's m_block* members), the rule that only one document of the
// program holds a block (BlockOwner), converting between block types, and
// the geometry every block command shares: which bytes of each line a block
// covers, how a rectangle maps onto lines with double-byte characters and
// codes, whether a block lies inside one table column, and reading a row of
// a block (or of the block clipboard) as text. Beside them the small position
// operations on the document's lines that many editing commands use.
//
// Positions are a line index and a byte column into the line's text (the
// line-end byte not counted). Display columns count a single byte 1, a
// double-byte character 2 and a two-byte code 0.
//
// A character or temporary block runs from m_blockStartColumn on its first
// line up to, not including, m_blockEndColumn on its last line (on a one-line
// block the smaller column starts it); a rectangle includes both corner
// characters; a line block ignores its columns. A line count below 1 means
// no block: every operation that may change the block then sets the type to
// 0 first, and the queries answer as for no block.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// --- block state and ownership ---

// The block type a query goes by: 0 when the line count is below 1.
int BlockTypeOf(const document::CEFADDoc& doc);

// Makes the document the BlockOwner; the previous owner loses its block (its
// type becomes 0) and its text windows are repainted.
void TakeBlockOwnership(document::CEFADDoc& doc);

// Installed by the text windows: repaints the first text window (with a
// client area) of a document whose block another document took.
std::function<void(document::CEFADDoc&)>& BlockLostRepaint();

// Chg-blk ("改变块类型"): line, character, rectangle, line; a temporary
// block becomes a line block. The new type; 0 without a block.
int CycleBlockType(document::CEFADDoc& doc);

// Converts the block to type 1..4 by cycling; the type it had (0 without a
// block; for a type outside 1..4 nothing changes).
int ConvertBlockType(document::CEFADDoc& doc, int type);

// --- geometry (each answers 0 for a block not of the type it serves) ---

// The rectangle's edges: on one line byte columns [start, end); over several
// lines display columns [start, end] (the end inclusive). Returns start.
int GetBlockColumns(const document::CEFADDoc& doc, int& end);

// In: the edges from GetBlockColumns; out: the byte range [start, end) of
// row `row` (0-based in the block). 1, or 0 unless a rectangle holds the row.
int GetRectBlockRowRange(const document::CEFADDoc& doc, int row, int& start, int& end);

// The byte range [start, end) of a row of a character or temporary block;
// every row but the last includes its line end (end = length + 1).
// cellColumn: -1 asks whether the block lies in one table column; out 0
// (it does not) or the 1-based display column of that column's cells.
int GetCharBlockRowRange(const document::CEFADDoc& doc, int row, int& start, int& end, int& cellColumn);

// 1 when the line lock is on and the block's start, end and middle lines
// lie inside cells of one table column; cellColumn receives the 0-based
// display column where the cells' text begins.
int BlockInOneTableColumn(const document::CEFADDoc& doc, int& cellColumn);

// For a temporary block: where the cursor goes at the block's start, kept
// inside the cell text or the line. 1, or 0 for another type.
int TempBlockCaretPosition(const document::CEFADDoc& doc, int& line, int& column);

// One row of a block source.
struct BlockRowText {
  std::string text;
  // 0x0A hard return; 0x0D soft return (the text continues on the line it is
  // inserted into); 0 nothing.
  int lineEnd = 0;
};
// Reads row `row` of the document's block (fromClipboard false) or of the
// block clipboard (types 1 to 4); textOnly drops the codes of clipboard
// rows.
BlockRowText GetBlockRowText(const document::CEFADDoc& doc, int row, bool fromClipboard, bool textOnly);

// The block clipboard's type, or the document's block type.
int GetBlockSourceType(const document::CEFADDoc& doc, bool fromClipboard);
// The index of the source's last row.
int GetBlockSourceLastRow(const document::CEFADDoc& doc, bool fromClipboard);
// 1 when the character text to be inserted holds a table-line character with
// an up or a down arm.
int BlockHasVerticalLines(const document::CEFADDoc& doc, bool fromClipboard);
// Characters of a character or temporary block (a double-byte pair counts
// one, blanks none); -1 for other types.
int CountBlockCharacters(const document::CEFADDoc& doc);
// Moves the position forward over `count` characters; mode 2 keeps to the
// table cell of the start's display column on each line.
void FindEndAfterCharacters(const document::CEFADDoc& doc, int mode, int count, int& line, int& column);
// The byte column in line line + rows - 1 at the display column of byte
// `column` of line `line`.
int CorrespondingColumn(const document::CEFADDoc& doc, int line, int column, int rows);

// --- position operations ---

// Back to a character boundary, then past the codes that start there.
int SkipControlCodes(const document::CEFADDoc& doc, int line, int column);
// The column after the character at the column.
int NextCharOffset(const document::CEFADDoc& doc, int line, int column);
// The start of the character before the column.
int PreviousCharBoundary(const document::CEFADDoc& doc, int line, int column);
// The byte column of a display column of the line (codes hidden, or as wide
// as their names with showCodes); the display column itself for a missing
// line.
int ColumnToOffset(const document::CEFADDoc& doc, int line, int displayColumn, bool showCodes);
// Display width of the table cell around byte `column`, 0 when none; column
// becomes the byte offset of the cell's text and length its byte length.
// Looks only with the line lock on or with `force`.
int FindTableCell(const document::CEFADDoc& doc, int line, int& column, int& length, bool force);
// From the start of `line` (the column is set to 0) over `count` characters
// (a pair counts one, a non-blank byte one, blanks none and are passed, also
// after the count is reached), on over line ends. The position of the first
// character after them; the end of the line when the count ends there; the
// line after the last, column 0, when the text ends first.
void AdvanceOverChars(const document::CEFADDoc& doc, int& line, int& column, int count);
// In line-draw mode: the line-drawing hint on the status line.
void ShowLineDrawHint(const document::CEFADDoc& doc);

// The text indent of a table cell: the leading blanks and codes of the cell
// text plus one; 0 for an empty cell.
int CellTextIndent(std::string_view line, int cellStart, int cellLength);

}  // namespace editing
