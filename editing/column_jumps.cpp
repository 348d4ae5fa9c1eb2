#include "editing/column_jumps.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "document/efad_doc.h"
#include "editing/edit_hooks.h"
#include "editing/typing.h"
#include "platform/cp936.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

// The cell the cursor types into, when the line-start and line-end keys keep
// to it; its width (0 when they do not), start byte and byte length.
int TypingCell(const document::CEFADDoc& doc, std::string_view body, int column, int& start, int& length) {
  if (!doc.m_typesetMode || !doc.m_insertMode || !doc.m_lineLock) return 0;
  if (column + 2 > static_cast<int>(body.size())) return 0;
  const int width = textcore::GetTableCell(body, textcore::DisplayWidth(body, column) + 1, &start, &length);
  return width > 1 ? width : 0;
}

int FirstNonBlank(std::string_view body, int from, int to) {
  for (int i = from; i < to; ++i)
    if (!textcore::IsBlank(static_cast<unsigned char>(body[static_cast<std::size_t>(i)]))) return i;
  return -1;
}

// The cursor's display column: codes hidden, or as wide as their names.
int CursorDisplayColumn(std::string_view body, int column, bool codesShown) {
  int n = column;
  const int hidden = textcore::MeasureDisplayWidth(body, n);
  return codesShown ? n : hidden;
}

// The byte column of a display column, on the first byte of a character.
int DisplayToByteColumn(std::string_view body, int display, bool codesShown) {
  int at =
      codesShown ? textcore::ColumnToOffset(body, display, true) : textcore::ColumnToPosition(body, display + 1) - 1;
  if (at > 0 && at < static_cast<int>(body.size()) && !textcore::IsCharBoundary(body, at)) --at;
  return at;
}

// The tab stops: the document's 30, then one every 10 columns.
int NextTabStop(const document::CEFADDoc& doc, int display) {
  for (const std::uint16_t stop : doc.m_tabStops)
    if (stop > display) return stop;
  const int last = doc.m_tabStops.back();
  return last + 10 * ((display - last) / 10 + 1);
}

int PreviousTabStop(const document::CEFADDoc& doc, int display) {
  const int limit = display - 1;  // a stop more than one column to the left
  const int last = doc.m_tabStops.back();
  if (limit > last) return last + 10 * ((limit - last - 1) / 10);
  int found = 0;
  for (const std::uint16_t stop : doc.m_tabStops)
    if (stop < limit) found = stop;
  return found;
}

// Goes to a tab stop: the byte column of the stop on an existing line, the
// stop itself on a missing one.
int GoToTabStop(const document::CEFADDoc& doc, int line, int& column, int stop, bool codesShown) {
  stop = std::min(stop, 2009);
  if (line >= 0 && line <= doc.m_lines.GetUpperBound())
    column = DisplayToByteColumn(doc.m_lines.Text(line), stop, codesShown);
  else column = stop;
  return 0;
}

// The table column number of the cell that starts at the byte column.
int CellNumberAt(std::string_view body, int column) {
  return textcore::CountTableCells(body, textcore::DisplayWidth(body, column) + 1);
}

// The vertical table line (no right arm) at or after the column, as an
// offset into the line; -1 when none.
int NextColumnLine(std::string_view body, int column) {
  if (column < 0 || column + 2 > static_cast<int>(body.size())) return -1;
  const int found =
      textcore::FindTableLineChar(body, column, static_cast<int>(body.size()) - column, -textcore::kArmRight);
  return found < 0 ? -1 : column + found;
}

// The nearest vertical table line before the character before the column.
int PreviousColumnLine(std::string_view body, int column) {
  int p = std::min(column, static_cast<int>(body.size()));
  --p;
  if (p > 0 && !textcore::IsCharBoundary(body, p)) --p;
  if (p <= 0) return -1;
  const int back = textcore::FindTableLineChar(body, p, -p, -textcore::kArmRight);
  return back < 0 ? -1 : p - back;
}

}  // namespace

int JumpColumnRight(document::CEFADDoc& doc, int line, int& column, bool codesShown) {
  const bool exists = line >= 0 && line <= doc.m_lines.GetUpperBound();
  if (exists && NextColumnLine(doc.m_lines.Text(line), column) >= 0) {
    // The cell being left is finished first; it may rewrite its text.
    OnCellEdited(doc, line, column);
    const std::string_view body = doc.m_lines.Text(line);
    const int at = NextColumnLine(body, column);
    if (at >= 0 && textcore::DisplayWidth(body.substr(static_cast<std::size_t>(column)), at - column) <= 20) {
      column = at + 2;
      return CellNumberAt(body, column);
    }
  }
  const int display = exists ? CursorDisplayColumn(doc.m_lines.Text(line), column, codesShown) : column;
  return GoToTabStop(doc, line, column, NextTabStop(doc, display), codesShown);
}

int JumpColumnLeft(document::CEFADDoc& doc, int line, int& column, bool codesShown) {
  const bool exists = line >= 0 && line <= doc.m_lines.GetUpperBound();
  if (exists && doc.m_lines.Text(line).size() > 2 && column > 1 &&
      PreviousColumnLine(doc.m_lines.Text(line), column) >= 0) {
    OnCellEdited(doc, line, column);
    const std::string_view body = doc.m_lines.Text(line);
    if (const int at = PreviousColumnLine(body, column); at >= 0) {
      column = at + 2;
      return CellNumberAt(body, column);
    }
  }
  const int display = exists ? CursorDisplayColumn(doc.m_lines.Text(line), column, codesShown) : column;
  return GoToTabStop(doc, line, column, PreviousTabStop(doc, display), codesShown);
}

namespace {

// The numeral string of Chinese heading numbers: ○一二三四五六七八九十冬腊.
constexpr std::string_view kNumerals =
    "\xA1\xF0\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE\xB6\xAC\xC0\xB0";
constexpr std::string_view kTen = "\xCA\xAE";          // 十
constexpr std::string_view kOrdinal = "\xB5\xDA";      // 第
constexpr std::string_view kFullParen = "\xA3\xA8";    // （
constexpr std::string_view kFullBracket = "\xA3\xDB";  // ［

// Index of a double-byte character in the numeral string, or -1.
int NumeralIndex(std::string_view ch) {
  for (std::size_t i = 0; i + 1 < kNumerals.size(); i += 2)
    if (kNumerals.substr(i, 2) == ch) return static_cast<int>(i / 2);
  return -1;
}

// 一 to 十.
bool IsOneToTen(std::string_view ch) {
  const int i = NumeralIndex(ch);
  return i >= 1 && i <= 10;
}

// The next number: circled, parenthesised and Roman numbers, full-width
// digits and letters, and the Chinese numerals up to 十.
bool NextNumber(std::string& ch) {
  const auto b0 = static_cast<unsigned char>(ch[0]);
  const auto b1 = static_cast<unsigned char>(ch[1]);
  if ((b0 == 0xA2 && b1 >= 0xA1 && b1 <= 0xFD) ||
      (b0 == 0xA3 && ((b1 >= 0xB0 && b1 <= 0xB8) || (b1 >= 0xC1 && b1 <= 0xD9) || (b1 >= 0xE1 && b1 <= 0xF9)))) {
    ch[1] = static_cast<char>(b1 + 1);
    return true;
  }
  const int i = NumeralIndex(ch);
  if (i < 0 || i > 9) return false;
  ch = std::string(kNumerals.substr(static_cast<std::size_t>(2 * (i + 1)), 2));
  return true;
}

// Whether the character copied from `source` at `point` counts as a heading
// number that the cursor line continues.
bool ContinuesNumbering(const document::CEFADDoc& doc, std::string_view source, int point, int line, int column,
                        std::string_view ch) {
  const auto at = static_cast<std::size_t>(point);
  if (source.size() >= at + 4 && source.substr(at + 2, 2) == kTen) return false;
  const int index = NumeralIndex(ch);
  if (index == 0 || index == 11 || index == 12) return false;  // ○, 冬, 腊
  const bool numeral = IsOneToTen(ch);
  // Near the start of its cell, or of its line.
  const int back = textcore::FindTableLineChar(source, point, -point, -textcore::kArmRight);
  const int cellStart = back >= 0 ? point - back + 2 : 0;
  const int first = cellStart + textcore::SkipBlanksAndCodes(source.substr(static_cast<std::size_t>(cellStart)));
  if (first > point) return false;
  const int in = textcore::DisplayWidth(source.substr(static_cast<std::size_t>(first)), point - first);
  if (in > (numeral ? 6 : 2)) return false;
  if (first != point) {
    const std::string_view lead = source.substr(static_cast<std::size_t>(first), textcore::UnitLength(source, first));
    if (lead != kOrdinal && lead != kFullBracket && lead != kFullParen && lead != "(" && lead != "[") return false;
  }
  // A paragraph that runs on is no heading.
  for (int l = line - 2; l < line; ++l)
    if (l >= 0 && l <= doc.m_lines.GetUpperBound() && doc.m_lines.LineEnd(l) == 0x0D) return false;
  // Only the heading's opening stands before the cursor.
  const std::string_view body = doc.m_lines.Text(line);
  int from = 0;
  if (column < static_cast<int>(body.size())) {
    int start = 0, length = 0;
    if (textcore::GetTableCell(body, textcore::DisplayWidth(body, column) + 1, &start, &length) >= 2) from = start;
  }
  const int to = std::min(column, static_cast<int>(body.size()));
  bool needsNumeral = false;
  for (int i = from; i < to;) {
    const auto b = static_cast<unsigned char>(body[static_cast<std::size_t>(i)]);
    if (textcore::IsBlank(b) || b == '(') {
      ++i;
      continue;
    }
    if (!textcore::IsTextLeadByte(b) || i + 1 >= static_cast<int>(body.size())) return false;
    const std::string_view pair = body.substr(static_cast<std::size_t>(i), 2);
    if (!textcore::IsTableLineChar(pair.data()) && pair != kFullParen && pair != kOrdinal) needsNumeral = true;
    i += 2;
  }
  return !needsNumeral || numeral;
}

}  // namespace

void CopyFromLineAbove(document::CEFADDoc& doc, int& line, int& column, int mode, bool codesShown) {
  if (line <= 0 || line > doc.m_lines.GetSize()) return;
  if (line == doc.m_lines.GetSize()) doc.InsertLine(line);
  const int display = CursorDisplayColumn(doc.m_lines.Text(line), column, codesShown);
  int source = -1;
  int point = 0;
  int shownPoint = 0;
  for (int l = line - 1; l >= 0 && source < 0; --l) {
    const std::string_view text = doc.m_lines.Text(l);
    int at = textcore::ColumnToOffset(text, display, codesShown);
    if (at >= static_cast<int>(text.size())) return;  // too short to reach the column
    if (at > 0 && !textcore::IsCharBoundary(text, at)) --at;
    const int test = at + textcore::SkipControlCodes(text.substr(static_cast<std::size_t>(at)));
    if (test >= static_cast<int>(text.size())) return;
    const auto b0 = static_cast<unsigned char>(text[static_cast<std::size_t>(test)]);
    const auto b1 = test + 1 < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[test + 1]) : 0;
    if (b0 == 0xA9 && (b1 == 0xA4 || b1 == 0xA5)) continue;  // a horizontal line piece
    source = l;
    point = at;
    // With the codes hidden the character the cursor shows is copied; with
    // them shown a code under the cursor is copied whole.
    shownPoint = codesShown ? at : test;
  }
  if (source < 0) return;
  const std::string src(doc.m_lines.Text(source));
  if (mode == kCopyHalfLine) {
    const std::string rest = src.substr(static_cast<std::size_t>(point));
    const int length = static_cast<int>(doc.m_lines.Text(line).size());
    if (column >= length) doc.InsertText(line, column, rest);
    else doc.ReplaceText(line, column + 1, length - column, rest.data(), static_cast<int>(rest.size()));
    return;
  }
  std::string ch = src.substr(static_cast<std::size_t>(shownPoint), textcore::UnitLength(src, shownPoint));
  if (ch.size() == 2) {
    if (textcore::IsTableLineChar(ch.data())) ch = " ";
    else if (!textcore::IsControlCode(ch.data()) && ContinuesNumbering(doc, src, shownPoint, line, column, ch))
      NextNumber(ch);
  }
  TypeText(doc, ch, line, column);
}

int FindLineStart(const document::CEFADDoc& doc, int line, int& column) {
  if (line < 0 || line > doc.m_lines.GetUpperBound()) {
    column = 0;
    return 0;
  }
  const std::string_view body = doc.m_lines.Text(line);
  int start = 0, length = 0;
  if (TypingCell(doc, body, column, start, length)) {
    const int at = textcore::DisplayWidth(body, column) + 1;
    const int found = FirstNonBlank(body, start, start + length);
    const int textStart = found < 0 ? start : found;
    column = column > textStart || column <= start ? textStart : start;
    return textcore::CountTableCells(body, at);
  }
  const int found = FirstNonBlank(body, 0, static_cast<int>(body.size()));
  const int first = found < 0 ? static_cast<int>(body.size()) : found;
  column = column != 0 && column <= first ? 0 : first;
  return 0;
}

int FindLineEnd(const document::CEFADDoc& doc, int line, int& column) {
  if (line < 0 || line > doc.m_lines.GetUpperBound()) {
    column = 0;
    return 0;
  }
  const std::string_view body = doc.m_lines.Text(line);
  int start = 0, length = 0;
  if (TypingCell(doc, body, column, start, length)) {
    const int at = textcore::DisplayWidth(body, column) + 1;
    column = start + textcore::TrimmedLengthN(body.substr(static_cast<std::size_t>(start)), length);
    return textcore::CountTableCells(body, at);
  }
  column = static_cast<int>(body.size());
  return 0;
}

}  // namespace editing
