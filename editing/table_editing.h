// Table line editing: the commands that build and change the ruled
// structure of tables drawn with table-line characters (one every two
// display columns, on even 0-based columns), so that with the line lock on
// no editing command breaks them: Ins-line, En-wide and Un-wide,
// Make-table, Deal-| and Deal--, Data-set and Center-Space, and the shared
// services that keep a cell's border fixed while its text moves.
//
// Every change goes through the document's line primitives; the caller
// wraps each command in an undo record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace editing {

// Ins-line: inserts a row at `line` built against its neighbours: the
// vertical lines of the rows above and below continue through it, with
// horizontal arms of `weight` (0 none, 1 thin, 2 thick) where both
// neighbours share the table, and thick ones outside it with a positive
// edge flag. A negative edge flag continues the row above's vertical lines
// even where nothing lies below. Without a table around, a plain empty line
// with the line-end kind of the line above.
void InsertTableRow(document::CEFADDoc& doc, int line, int weight, int edgeFlag);

// The display column (0-based) just after the last table-line character of
// the line with an arm in `direction` (2 up, 4 down); 0 when none or the
// line is missing. `first` receives the display column of the first such
// character, or -1.
int GetRuleSpan(const document::CEFADDoc& doc, int line, int direction, int* first);

// Moves bytes inside a line without changing its length (the document's
// primitive; see CEFADDoc::ShiftTextInLine).
int ShiftTextInLine(document::CEFADDoc& doc, int line, int start, int count, int distance);

// Splits the table cell at the 1-based byte position into the next row:
// the cell's text from the position on moves into the same cell of the
// row below, the cells below move down as far as the first empty cell at
// the column's bottom (a row is inserted when there is none). 1 when split,
// 0 when the position is not in a cell at least 2 columns wide.
int SplitTableCell(document::CEFADDoc& doc, int line, int position);

}  // namespace editing

namespace editing {

// En-wide (narrow 0) and Un-wide (narrow 1): widens or narrows the table
// column under the cursor by one Chinese character on every row of the
// table, or by two blanks at the column on the lines of a block that holds
// the cursor line when no table-line character follows the cursor. Before
// narrowing squeezes text out of a cell, `confirm` asks once; Cancel leaves
// the text exactly as it was. After narrowing the cursor line is the last
// row whose text was squeezed.
void ResizeTableColumn(document::CEFADDoc& doc, int& line, int column, int narrow, int confirm);

// What PickNarrowingBytes's confirm state holds: ask before squeezing text
// out (in), the question was cancelled (out), text was squeezed (out).
inline constexpr int kNarrowAsk = 1;
inline constexpr int kNarrowCancelled = 2;
inline constexpr int kNarrowSqueezed = 4;
// Chooses the two bytes of a text row to delete so that the cell whose
// right border stands at the 1-based byte position becomes one Chinese
// character narrower: two blanks before the border; else the blank before it
// and the first blank of the cell; else any two blanks; else the last
// character before the border (squeezed out, after the question when asked).
// The 1-based position of the first byte; `second` receives the position of
// the second (0 when the first names a two-byte character); 0 when nothing
// is deleted (cancelled, or no cell).
int PickNarrowingBytes(std::string_view row, int borderPosition, int* second, int* confirmState);

// Builds a table at `line`: `indent` blanks, `rows` rows of `linesPerRow`
// text lines, one column per entry of `widths` (in Chinese characters),
// thick outer rules, thin inner ones; with `headerOnly` only the first row
// is ruled off. The line lock goes on. Refused (with a message, nothing
// changed) when the table would be wider than a line can hold. 1 when
// built.
int BuildTable(document::CEFADDoc& doc, int line, int indent, int rows, int linesPerRow, const std::vector<int>& widths,
               int headerOnly);

// The table creation dialog's values.
struct TableShape {
  int rows = 10;
  int linesPerRow = 1;
  std::vector<int> widths = std::vector<int>(6, 4);
  bool fromClipboard = false;  // build the table from clipboard data
  char separator = '\t';       // the column separator of that data
};
// The table creation dialog: fills the shape, false when cancelled. The
// windows install it; without one Make-table is cancelled.
using TableShapeDialog = bool (*)(document::CEFADDoc& doc, TableShape& shape);
TableShapeDialog& TheTableShapeDialog();
// Reads the clipboard as table rows at the line (split at the column
// separator); the lines added. Installed by the clipboard exchange; without
// one nothing comes from the clipboard.
using ClipboardRowReader = int (*)(document::CEFADDoc& doc, int line);
ClipboardRowReader& TheClipboardRowReader();
// The column separator of clipboard tables (initially Tab).
char& ClipboardTableSeparator();

// Make-table: asks the table's shape and builds it below the cursor line.
// 1 when a table was made.
int MakeTable(document::CEFADDoc& doc, int line);

// Deal-| (press 0 to 3): a vertical rule at the cursor's column is made
// thick or thin (presses 0, 1, 3) or deleted (press 2); where none is, one
// is inserted (press 3: two thick ones that split the table in two).
void DealVerticalLine(document::CEFADDoc& doc, int& line, int& column, int press);
// Deal-- (press 0 to 2): off a rule a thin rule row is inserted above the
// cursor line; on one its segment under the cursor is made thick or thin
// (presses 0, 1) or the table is split at it (press 2).
void DealHorizontalLine(document::CEFADDoc& doc, int line, int column, int press);

// Data-set (modes 0 right, 1 centre, 2 left) and Center-Space (3 spread
// centred, 4 spread from the left): aligns the cell's text at the cursor
// (or the cells of a block) without moving the cell's borders; on plain
// lines aligns the line.
void AlignData(document::CEFADDoc& doc, int line, int column, int mode);

// Reads (size > 0: at most size - 1 bytes into `buffer`) or writes (size
// <= 0: `buffer` into the cell, padded to its width, right-aligned for a
// negative column number, "*" when too wide) the cell of table column
// |columnNumber| of `line`, the columns being counted in `headerLine`.
// 1 done, 0 not found.
int AccessColumnCell(document::CEFADDoc& doc, std::string& buffer, int size, int columnNumber, int headerLine,
                     int line);

}  // namespace editing
