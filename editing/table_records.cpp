// Table rows as records.
#include "editing/table_records.h"

#include <algorithm>
#include <chrono>

#include "database/dbf_search.h"
#include "database/dbf_table.h"
#include "document/efad_doc.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

// Counted in bytes, not characters, so a double-byte character uses two of them;
// CollectColumnTitle must cut at a character boundary.
constexpr std::size_t kMaxTitleBytes = 32;

std::string_view Body(const document::CEFADDoc& doc, int line) { return doc.m_lines.Text(line); }

int Kind(const document::CEFADDoc& doc, int line) {
  int cells = 0;
  return textcore::ClassifyTableRow(Body(doc, line), &cells);
}

std::string Squeezed(std::string_view text) {
  std::string s(text);
  textcore::SqueezeText(s);
  return s;
}

// The cell of the line at the 1-based display column with exactly this
// start and width: its text, or nothing.
bool SameCell(std::string_view line, int column, int width, std::string& text) {
  // The width test comes first because it is cheap. The walk over the cells by index then finds
  // the one at the same byte offset, which gives the start column that GetTableCell does not
  // deliver. On false, text is left untouched.
  int start = 0, length = 0;
  const int w = textcore::GetTableCell(line, column, &start, &length);
  if (w != width) return false;
  int startColumn = 0, startOffset = 0, len = 0;
  for (int n = 1;; ++n) {
    const int cw = textcore::FindTableCellByIndex(line, n, &startColumn, &startOffset, &len);
    if (cw < 1) return false;
    if (startOffset == start) {
      // startColumn counts from 0 and column from 1: a cell with startColumn 4 matches only column
      // 5. A column inside the cell but not at its start is refused.
      if (startColumn + 1 != column) return false;
      break;
    }
  }
  text.assign(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
  return true;
}

}  // namespace

TableHeader FindTableHeader(const document::CEFADDoc& doc, int row) {
  int first = row;
  for (int line = row - 1; line >= 0; --line) {
    const int kind = Kind(doc, line);
    if (kind < 3 || kind == textcore::kRowBottomRule) break;
    first = line;
  }
  int end = -1;
  for (int line = first; line < row; ++line) {
    if (Kind(doc, line) == textcore::kRowMiddleRule) {
      end = line;
      break;
    }
  }
  // Without a middle rule within three lines of the top, the header is taken to be three lines
  // long, but it must stay above the row itself.
  if (end < 0 || end > first + 3) end = first + 3;
  if (end >= row) end = row - 1;
  return {first, end};
}

// Reads the header from the bottom up and puts each part in front, so "Unit" above "price" gives
// "Unitprice". The line headerEnd itself is left out. When space runs out, it is the upper lines
// that are shortened or dropped.
std::string CollectColumnTitle(const document::CEFADDoc& doc, int column, int firstHeaderLine, int headerEnd) {
  std::string title;
  for (int line = headerEnd - 1; line >= firstHeaderLine && line >= 0; --line) {
    int start = 0, length = 0;
    const std::string_view body = Body(doc, line);
    if (textcore::GetTableCell(body, column, &start, &length) < 2) continue;
    std::string text = Squeezed(body.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    // Cannot wrap below zero: each part is cut to the room left, and the loop stops once the title
    // is full.
    const std::size_t room = kMaxTitleBytes - title.size();
    if (text.size() > room) {
      std::size_t cut = room;
      // The cut fell between the two bytes of a character, so the whole character goes.
      if (!textcore::IsUnitStart(text, cut)) --cut;
      text.resize(cut);
    }
    title = text + title;
    if (title.size() >= kMaxTitleBytes) break;
  }
  return title;
}

// Classifies one cell in a single pass: 0 for blank, 'N' for a number, 'D' for a date, 'C' for any
// other text. "12.50" gives 'N' with 2 decimals, "2024.5.1" gives 'D', "12 34" gives 'C'. The
// value in decimals counts only with 'N'; an early return of 'C' can leave a partial count.
char CellFieldType(std::string_view cell, int& decimals) {
  decimals = 0;
  bool content = false, ended = false, sign = false, comma = false, slashDate = false;
  int dots = 0, slashes = 0;
  int digitsSinceMark = 0;  // digits after the last '.', '/' or sign
  int digits = 0;
  bool leadingZero = false, dotAfterZero = false;
  char previous = 0;
  for (std::size_t i = 0; i < cell.size();) {
    const auto b = static_cast<unsigned char>(cell[i]);
    if (b >= 0x80) {
      // Two-byte control codes are passed over without ending a number; any other high byte makes
      // the cell text at once.
      if (textcore::IsControlCodeAt(cell, i)) {
        i += 2;
        continue;
      }
      return 'C';
    }
    const char c = static_cast<char>(b);
    ++i;
    if (c == ' ' || c == 0x7F) {
      // Blanks may stand before or after the value, but not within it: a digit, point, slash or
      // comma after this is refused.
      if (content) ended = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      if (ended) return 'C';
      if (!content && !sign && c == '0') leadingZero = true;
      content = true;
      ++digits;
      ++digitsSinceMark;
      if (dots == 1 && !slashDate) ++decimals;
    } else if (c == '+' || c == '-') {
      if (content) return 'C';
      sign = true;
      content = true;
      digitsSinceMark = 0;
    } else if (c == '.') {
      if (ended || slashes > 0 || previous == '.') return 'C';
      if (leadingZero && dots == 0) dotAfterZero = true;
      if (dots == 0) {
        if (!content) sign = true;  // a leading point counts as a sign and a fraction
        dots = 1;
      } else if (dots == 1) {
        // A second point turns the number into a date, which can have neither sign nor thousands
        // comma. The decimals counted so far were a middle part of the date, so they are reset.
        if (sign || comma) return 'C';
        dots = 2;
        decimals = 0;
      } else {
        return 'C';
      }
      content = true;
      digitsSinceMark = 0;
    } else if (c == '/') {
      if (ended) return 'C';
      if (slashes == 0) {
        if (sign || dots > 0 || comma || digits == 0) return 'C';
      } else if (slashes == 1) {
        if (previous == '/') return 'C';
      } else {
        return 'C';
      }
      ++slashes;
      slashDate = true;
      digitsSinceMark = 0;
    } else if (c == ',') {
      if (!content || ended) return 'C';
      comma = true;
    } else {
      return 'C';
    }
    previous = c;
  }
  if (!content) return 0;
  if (digits == 0) return 'C';  // a sign, point or comma alone
  // Keeps codes such as "007" as text, since a number would lose the zeros; "0.5" passes.
  if (leadingZero && !dotAfterZero) return 'C';
  if (dots == 2 || slashDate) {
    // The last part of a date needs one or two digits, so "2024.5.1" passes while "1.2.2024" and
    // "2024.5." are text.
    if (digitsSinceMark > 2 || digitsSinceMark == 0) return 'C';
    decimals = 0;
    return 'D';
  }
  if (digitsSinceMark > 14) return 'C';
  return 'N';
}

// Lets the cells from the row up to the header vote, over at most 32 lines, including lines whose
// cell does not fit. Blank cells have no vote. Types and decimals must agree: 12.50 and 3.25 give
// 'N' with 2 decimals, 12.50 and 7 give 'C'. A column of blanks is 'C'.
char DetectColumnFieldType(const document::CEFADDoc& doc, int row, int column, int width, int headerEnd,
                           int& decimals) {
  decimals = 0;
  char type = 0;
  int firstDecimals = 0;
  int seen = 0;
  for (int line = row; line >= 0 && line > headerEnd && seen < 32; --line, ++seen) {
    std::string text;
    if (!SameCell(Body(doc, line), column, width, text)) continue;
    int d = 0;
    const char t = CellFieldType(text, d);
    if (t == 0) continue;
    if (type == 0) {
      type = t;
      firstDecimals = d;
    } else if (t != type || (t == 'N' && d != firstDecimals)) {
      return 'C';
    }
    if (type == 'C') return 'C';
  }
  if (type == 0) return 'C';
  if (type == 'N') decimals = firstDecimals;
  return type;
}

// Returns the first text row after a middle rule, or -1. headerCounter carries the state and is
// not reset on entry, so a caller passing -2 gets the first text row met. A top rule sets -1, rows
// before the middle rule count up from there, and the middle rule sets -2.
int FindTableDataRows(const document::CEFADDoc& doc, int& headerCounter, int& firstLine, int& firstTopRule,
                      int& lastLine, bool useBlock) {
  firstLine = 0;
  lastLine = doc.m_lines.GetSize() - 1;
  if (useBlock && doc.m_blockType != document::kNoBlock && doc.m_blockLineCount >= 1) {
    firstLine = doc.m_blockFirstLine;
    lastLine = std::min(lastLine, doc.m_blockFirstLine + doc.m_blockLineCount - 1);
  }
  firstTopRule = -1;
  if (firstLine > lastLine) return -1;
  for (int line = firstLine; line <= lastLine; ++line) {
    switch (Kind(doc, line)) {
      case textcore::kRowTopRule:
        if (firstTopRule < 0) firstTopRule = line;
        headerCounter = -1;
        break;
      case textcore::kRowMiddleRule: headerCounter = -2; break;
      case textcore::kRowText:
        if (headerCounter == -2) return line;
        ++headerCounter;
        break;
      case textcore::kRowMixedRule:
      case textcore::kRowEmpty:
      case textcore::kRowMixedText:
        if (headerCounter != -2) ++headerCounter;
        break;
      default: break;
    }
  }
  return -1;
}

// Makes one field per cell, left to right, until no cell of width 2 or more follows. The title
// comes from the header and the type from the rows above. False means that no field could be
// added.
bool BuildRowRecord(const document::CEFADDoc& doc, int row, database::DbfRecord& record) {
  const TableHeader header = FindTableHeader(doc, row);
  const std::string_view body = Body(doc, row);
  int added = 0;
  for (int n = 1;; ++n) {
    int startColumn = 0, startOffset = 0, length = 0;
    const int width = textcore::FindTableCellByIndex(body, n, &startColumn, &startOffset, &length);
    if (width < 2) break;
    const std::string title = CollectColumnTitle(doc, startColumn + 1, header.firstLine, header.end);
    int decimals = 0;
    const char type = DetectColumnFieldType(doc, row, startColumn + 1, width, header.end, decimals);
    if (record.AddField(title, width, type, decimals, -1, 'C', 8)) ++added;
  }
  return added > 0;
}

int FindRecordRow(const document::CEFADDoc& doc, int currentLine, int start, int end, int direction,
                  const std::vector<std::uint8_t>& flags, const database::DbfRecord& record) {
  // A scratch record of the same fields; the criteria and their places.
  database::DbfRecord scratch;
  for (int i = 0; i < record.GetFieldCount(); ++i)
    scratch.AddField(record.GetFieldName(i), record.GetFieldWidth(i), record.GetFieldType(i),
                     record.GetFieldDecimals(i), -1, 'C', 8);
  // The column is the 1-based display column of the cell in the current line, and the value is
  // already squeezed for the comparison.
  struct Criterion {
    int field;
    int column;
    std::string value;
  };
  std::vector<Criterion> criteria;
  const std::string_view current = Body(doc, currentLine);
  for (int i = 0; i < record.GetFieldCount() && static_cast<std::size_t>(i) < flags.size(); ++i) {
    if (!flags[static_cast<std::size_t>(i)]) continue;
    std::string value = Squeezed(record.Field(i)->value);
    // A flagged field with a blank value restricts nothing. With no criteria left, the first row
    // that passes the exchange below is found.
    if (value.empty()) continue;
    int startColumn = 0, startOffset = 0, length = 0;
    if (textcore::FindTableCellByIndex(current, i + 1, &startColumn, &startOffset, &length) < 2) continue;
    criteria.push_back({i, startColumn + 1, std::move(value)});
  }
  // A step of 0 would keep the loop on the same line for ever.
  if (direction == 0) direction = 1;
  const int last = doc.m_lines.GetSize() - 1;
  for (int line = start; line >= 0 && line <= last && (direction > 0 ? line <= end : line >= end); line += direction) {
    const std::string_view body = Body(doc, line);
    bool match = true;
    for (const Criterion& c : criteria) {
      if (scratch.SetFieldFromCell(body, c.column, c.field) != 0) {
        match = false;
        break;
      }
      if (!database::MatchesSearchValue(Squeezed(scratch.Field(c.field)->value), c.value)) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    // The exchange works on a copy, so the search leaves the document's line as it is. Its result
    // must be 0 too, so meeting the criteria alone is not enough.
    std::string copy(body);
    if (scratch.ExchangeTableRow(copy, 1) == 0) return line;
  }
  return -1;
}

// Gathers the values of one column, field counting from 0, over the whole document. Any table with
// a cell of the same start and width contributes, not only the one around currentLine.
std::vector<std::string> ColumnValueList(const document::CEFADDoc& doc, int currentLine, int field) {
  std::vector<std::string> list;
  int startColumn = 0, startOffset = 0, length = 0;
  const int width =
      textcore::FindTableCellByIndex(Body(doc, currentLine), field + 1, &startColumn, &startOffset, &length);
  if (width < 2) return list;
  const int column = startColumn + 1;
  const auto started = std::chrono::steady_clock::now();
  bool inHeader = false;
  for (int line = 0; line < doc.m_lines.GetSize(); ++line) {
    const int kind = Kind(doc, line);
    // The header rows under a top rule are no values.
    if (kind == textcore::kRowTopRule) inHeader = true;
    else if (kind == textcore::kRowMiddleRule) inHeader = false;
    // A table with a top rule but no middle rule therefore gives no values.
    if (inHeader) continue;
    std::string text;
    if (!SameCell(Body(doc, line), column, width, text)) continue;
    textcore::StripControlCodes(text, false);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) database::InsertSortedUnique(list, text);
    // Limits the wait on long documents to about half a second; the list may then lack values from
    // later lines.
    if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) break;
  }
  return list;
}

}  // namespace editing
