// The table-line characters 0xA9A4..0xA9EF with their four arms, from which
// the word processor's tables are drawn into the text: reading the arms,
// composing a character from arms, finding table-line characters and cells,
// classifying and merging rule lines, and drawing vertical rules. Texts,
// offsets and columns follow the rules of gbk_text.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textcore/line_store.h"

namespace textcore {

// Arms of the characters 0xA9A4..0xA9EF, one byte per second byte: bits 0-1
// right, 2-3 up, 4-5 left, 6-7 down (0 none, 1 thin, 2 thick).
extern const std::array<std::uint8_t, 76> TableLineArmTable;

enum TableLineDirection : int { kArmAny = 0, kArmRight = 1, kArmUp = 2, kArmLeft = 3, kArmDown = 4 };

constexpr bool IsTableLineChar(unsigned char b0, unsigned char b1) {
  return b0 == 0xA9 && ((b1 >= 0xA4 && b1 <= 0xA7) || (b1 >= 0xB0 && b1 <= 0xEF));
}
inline bool IsTableLineChar(const char* p) {
  return IsTableLineChar(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]));
}
// True when a whole table-line character starts at offset i of the text.
inline bool IsTableLineCharAt(std::string_view text, std::size_t i) {
  return i + 1 < text.size() &&
         IsTableLineChar(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
}
// Direction 0: 1 for a table-line character; 1..4: that arm's weight.
int TableLineArm(const char* p, int direction);
// The same for the unit at the offset; 0 outside the text or off a boundary.
int TableLineArmAt(std::string_view text, int offset, int direction);
// Writes the character with these arms into out[0..1]; false (nothing
// written) when no character has them. A single arm makes a straight line
// when `extend` is set (else nothing is written); of two opposite arms the
// right takes the left's weight and the up the down's.
bool ComposeTableLineChar(char* out, int right, int up, int left, int down, bool extend);
// 1-based index of the byte in the table, 0 if absent.
int FindByte(std::string_view table, unsigned char b);
// Direction 0: any table-line character, +d one with an arm in direction d,
// -d one without. Forward (n >= 0): offset from `at` of the first match
// within n bytes; backward (n < 0): distance back from `at` of the last
// match within the -n bytes before `at`. -1 when none. The walk stays
// inside the text.
int FindTableLineChar(std::string_view text, int at, int n, int direction);
// 1-based position of the first / last 0xA9 unit whose second byte lies in
// [first, last]; 0 if none.
int FindFirstTableLineChar(std::string_view text, unsigned char first, unsigned char last);
int FindLastTableLineChar(std::string_view text, unsigned char first, unsigned char last);
// Offset of the first table-line character within n bytes that is not a
// horizontal line; -1 if none.
int FindColumnSeparator(std::string_view text, int n);
// Display width of the cell at the 1-based column (codes hidden), 0 when the
// column lies in no cell; the cell's start offset and byte length.
int GetTableCell(std::string_view line, int column, int* start, int* length);
// 1-based ordinal of the cell (wider than one column) at the column, or 0.
int CountTableCells(std::string_view line, int column);
// Width and place of the n-th cell (1-based) of the line; 0 when fewer.
int FindTableCellByIndex(std::string_view line, int n, int* startColumn, int* startOffset, int* length);

// Kinds of ClassifyTableRow.
enum TableRowKind : int {
  kRowNoTable = 0,
  kRowOther = 1,
  kRowTopRule = 2,
  kRowMixedRule = 3,
  kRowMiddleRule = 4,
  kRowBottomRule = 5,
  kRowEmpty = 6,
  kRowText = 7,
  kRowMixedText = 8,
};
int ClassifyTableRow(std::string_view line, int* cellCount);
// The row's visible text with each run of vertical lines between cells as
// one tab (written to `out` when given); its length, or -1 for a rule line.
int TableRowToTabText(std::string_view row, std::string* out);
// Every table-line character becomes the dash 0xA1AA; returns the length.
int BlankTableLines(std::string& text);
// The skeleton of the vertical lines that continue below the line.
void KeepVerticalTableLines(std::string_view line, std::string& out);
// The rule line between `upper` and `lower` (weight 0..2, else chosen),
// written into `out` (blanks where no character stands) up to `capacity`
// bytes. Returns the length of `out`.
int MergeRuleLines(std::string& out, std::size_t capacity, std::string_view upper, std::string_view lower, int weight);
// The longest line the line store keeps, in bytes.
inline constexpr int kMaxRuleLineBytes = LineStore::kMaxTextBytes;
// Draws a vertical rule of `width` columns at the 1-based column (a top
// border when `top`). Returns 1 when drawn, 0 when refused.
int InsertVerticalRule(std::string& line, int width, int column, bool top);

}  // namespace textcore
