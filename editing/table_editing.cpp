#include "editing/table_editing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/line_access.h"
#include "editing/block_model.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_break.h"
#include "textcore/table_lines.h"

namespace editing {

using document::CEFADDoc;

namespace {

int DisplayColumn(std::string_view text, int column) { return textcore::DisplayWidth(text, std::max(column, 0)); }

// A table cell located in a row: byte start and length, display column of
// its start and display width.
struct RowCell {
  int start = 0;
  int length = 0;
  int column = 0;
  int width = 0;
};

// The cell that holds the 0-based display column, or none (width 0).
RowCell CellAt(std::string_view text, int displayColumn) {
  RowCell cell;
  cell.width = textcore::GetTableCell(text, displayColumn + 1, &cell.start, &cell.length);
  if (cell.width > 0) cell.column = DisplayColumn(text, cell.start);
  return cell;
}

// The cell of another row that forms one table column with `cell`.
bool MatchingCell(std::string_view text, const RowCell& cell, RowCell& out) {
  out = CellAt(text, cell.column);
  return out.width == cell.width && out.column == cell.column;
}

// The offset of the character before `at` and of the character at or
// after it, passing print-control codes (they take no column); -1 when
// there is none.
int CharBefore(std::string_view text, int at) {
  int found = -1;
  for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < at; i += textcore::UnitLength(text, i))
    if (!textcore::IsControlCodeAt(text, i)) found = static_cast<int>(i);
  return found;
}
int CharFrom(std::string_view text, int at) {
  std::size_t i = static_cast<std::size_t>(std::max(at, 0));
  while (i < text.size() && textcore::IsControlCodeAt(text, i)) i += 2;
  return i < text.size() ? static_cast<int>(i) : -1;
}

bool HoldsOnlyBlanksAndCodes(std::string_view text) {
  return textcore::SkipBlanksAndCodes(text) >= static_cast<int>(text.size());
}

}  // namespace

int ShiftTextInLine(CEFADDoc& doc, int line, int start, int count, int distance) {
  return doc.ShiftTextInLine(line, start, count, distance);
}

int GetRuleSpan(const CEFADDoc& doc, int line, int direction, int* first) {
  if (first) *first = -1;
  if (!LineExists(doc, line)) return 0;
  const std::string_view text = LineText(doc, line);
  int end = 0;
  int column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = textcore::UnitLength(text, i);
    if (n == 2 && textcore::IsTableLineCharAt(text, i) && textcore::TableLineArm(text.data() + i, direction) > 0) {
      if (first && *first < 0) *first = column;
      end = column + 2;
    }
    if (!(n == 2 && textcore::IsControlCodeAt(text, i))) column += static_cast<int>(n);
    i += n;
  }
  return end;
}

void InsertTableRow(CEFADDoc& doc, int line, int weight, int edgeFlag) {
  if (line < 0) return;
  int firstBelow = -1, firstAbove = -1;
  const int endBelow = GetRuleSpan(doc, line, textcore::kArmUp, &firstBelow);
  const int endAbove = GetRuleSpan(doc, line - 1, textcore::kArmDown, &firstAbove);
  doc.InsertLine(line);
  const int above = line - 1;
  const int below = line + 1;
  const int wider = std::max(endBelow, endAbove);
  if (wider <= 1) {
    if (above >= 0) doc.SetLineEndKind(line, static_cast<unsigned char>(doc.m_lines.LineEnd(above)) & 0x0F);
    return;
  }
  int start = firstBelow < 0 ? firstAbove : (firstAbove < 0 ? firstBelow : std::min(firstBelow, firstAbove));
  start = std::max(start, 0);
  // The span both neighbours share.
  const bool shared = firstBelow >= 0 && firstAbove >= 0;
  const int sharedFirst = std::max(firstBelow, firstAbove);
  const int sharedEnd = std::min(endBelow, endAbove);
  std::string row(static_cast<std::size_t>(wider), ' ');
  int previousWeight = 0;
  for (int x = start; x + 1 < wider; x += 2) {
    int horizontal = 0;
    if (shared && x >= sharedFirst && x < sharedEnd) horizontal = weight;
    else horizontal = edgeFlag > 0 ? 2 : previousWeight;
    const int up = doc.GetTableLineArm(above, x, textcore::kArmDown);
    // A negative edge flag continues the lines that go down from the row
    // above, whatever lies below; a corner that closes a line above (an up
    // arm without a down arm) gets no line under it.
    const int down = edgeFlag < 0 ? up : doc.GetTableLineArm(below, x, textcore::kArmUp);
    const int left = x > start ? previousWeight : 0;
    const int right = x + 2 < wider ? horizontal : 0;
    char composed[2];
    if (textcore::ComposeTableLineChar(composed, right, up, left, down, true)) {
      row[static_cast<std::size_t>(x)] = composed[0];
      row[static_cast<std::size_t>(x) + 1] = composed[1];
    }
    previousWeight = right;
  }
  doc.InsertText(line, 0, row);
}

int SplitTableCell(CEFADDoc& doc, int line, int position) {
  if (!LineExists(doc, line)) return 0;
  const std::string_view text = LineText(doc, line);
  int at = std::max(position - 1, 0);
  if (at > 0 && at < static_cast<int>(text.size()) && !textcore::IsCharBoundary(text, at)) --at;
  const RowCell cell = CellAt(text, DisplayColumn(text, at));
  if (cell.width < 2 || at < cell.start || at > cell.start + cell.length) return 0;

  // The rows below that continue the table column, and the trailing run of
  // empty cells among them.
  std::vector<RowCell> rows;
  int firstEmpty = -1;
  for (int l = line + 1; LineExists(doc, l); ++l) {
    RowCell c;
    const std::string_view t = LineText(doc, l);
    if (!MatchingCell(t, cell, c)) break;
    rows.push_back(c);
    const bool empty =
        HoldsOnlyBlanksAndCodes(t.substr(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.length)));
    if (!empty) firstEmpty = -1;
    else if (firstEmpty < 0) firstEmpty = static_cast<int>(rows.size()) - 1;
  }
  if (firstEmpty < 0) {
    // No empty cell at the column's bottom: a row is inserted there.
    const int newRow = line + 1 + static_cast<int>(rows.size());
    InsertTableRow(doc, newRow, 0, -1);
    RowCell c;
    if (!MatchingCell(LineText(doc, newRow), cell, c)) {
      // The row above ends a border of the cell (a corner, or no line goes
      // down there): a border drawn here would meet nothing. The cell's text
      // takes its place in the row without one; the row holds only blanks
      // and table-line characters, so its bytes are its display columns.
      // Characters the place overlaps (lines of a table whose cells stand on
      // odd columns) give way whole.
      const std::string_view row = LineText(doc, newRow);
      const int length = static_cast<int>(row.size());
      int from = cell.column;
      int to = std::min(length, cell.column + cell.width);
      if (from < length) {
        if (from > 0 && !textcore::IsCharBoundary(row, from)) --from;
        if (to < length && !textcore::IsCharBoundary(row, to)) ++to;
        doc.ReplaceText(newRow, from + 1, to - from, nullptr, -(to - from));
      }
      c = RowCell{cell.column, cell.width, cell.column, cell.width};
    }
    rows.push_back(c);
    firstEmpty = static_cast<int>(rows.size()) - 1;
  }
  // Each cell from the receiving row up moves one row down; the row below
  // the split line receives the split part, padded to the cell's width.
  for (int k = firstEmpty; k >= 1; --k) {
    const int l = line + 1 + k;
    const RowCell& from = rows[static_cast<std::size_t>(k - 1)];
    const std::string moved(
        LineText(doc, l - 1).substr(static_cast<std::size_t>(from.start), static_cast<std::size_t>(from.length)));
    const RowCell& to = rows[static_cast<std::size_t>(k)];
    doc.ReplaceText(l, to.start + 1, to.length, moved.data(), static_cast<int>(moved.size()));
  }
  const std::string_view current = LineText(doc, line);
  const int partLength = cell.start + cell.length - at;
  std::string part(current.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(partLength)));
  const int partWidth = textcore::DisplayWidth(part);
  part.append(static_cast<std::size_t>(std::max(cell.width - partWidth, 0)), ' ');
  const RowCell& first = rows[0];
  doc.ReplaceText(line + 1, first.start + 1, first.length, part.data(), static_cast<int>(part.size()));
  if (partLength > 0) doc.ReplaceText(line, at + 1, partLength, nullptr, -partWidth);
  return 1;
}

}  // namespace editing

// ---------------------------------------------------------------------------
// Widening and narrowing a table column

namespace editing {

namespace {

bool IsBlankAt(std::string_view text, int i) {
  return i >= 0 && i < static_cast<int>(text.size()) && textcore::IsBlank(static_cast<unsigned char>(text[i])) &&
         textcore::IsCharBoundary(text, i);
}

const std::string& SqueezeQuestion() {
  static const std::string text = platform::G("警告: 列中有文字将被压缩掉! 请确认继续。");
  return text;
}
const std::string& SqueezedMessage() {
  static const std::string text = platform::G("警告: 列中有文字被压缩掉了!");
  return text;
}

// One change of a planned command, applied through the primitives once the
// whole plan stands.
struct Edit {
  int line;
  int offset;
  int deleteCount;     // bytes deleted at the offset
  std::string insert;  // then inserted there
};

void ApplyEdits(CEFADDoc& doc, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    if (e.deleteCount > 0) doc.DeleteText(e.line, e.offset, e.deleteCount);
    if (!e.insert.empty()) doc.InsertText(e.line, e.offset, e.insert);
  }
}

// The edits that delete the bytes PickNarrowingBytes chose (the later one
// first, so the earlier offset stays right).
void AddNarrowingEdits(std::vector<Edit>& edits, int line, int first, int second) {
  if (second <= 0) {
    edits.push_back({line, first - 1, 2, {}});
    return;
  }
  const int a = std::min(first, second), b = std::max(first, second);
  edits.push_back({line, b - 1, 1, {}});
  edits.push_back({line, a - 1, 1, {}});
}

// The byte offset of a 1-based display column in a row, stepped back from
// the second byte of a two-byte character.
int OffsetOfColumn(std::string_view text, int displayColumn1) {
  int p = textcore::ColumnToPosition(text, displayColumn1) - 1;
  if (p > 0 && p < static_cast<int>(text.size()) && !textcore::IsCharBoundary(text, p)) --p;
  // A column inside the last character of a line that ends in codes names
  // that character, not the codes behind it.
  if (textcore::IsControlCodeAt(text, static_cast<std::size_t>(std::max(p, 0)))) {
    const int before = CharBefore(text, p);
    if (before >= 0) p = before;
  }
  return p;
}

bool HasTableCharFrom(std::string_view text, int offset) {
  const int n = static_cast<int>(text.size());
  return offset < n && textcore::FindTableLineChar(text, std::max(offset, 0), n - std::max(offset, 0), 0) >= 0;
}

// A narrowing that cannot be done beeps and changes nothing.
void Refuse() { document::CurrentShell().Beep(2000, 200); }

bool HoldsArm(std::string_view text, int direction) {
  return textcore::FindTableLineChar(text, 0, static_cast<int>(text.size()), direction) >= 0;
}

}  // namespace

int PickNarrowingBytes(std::string_view row, int borderPosition, int* second, int* confirmState) {
  if (second) *second = 0;
  const int b = borderPosition - 1;
  if (b < 1 || b > static_cast<int>(row.size())) return 0;
  const int back = textcore::FindTableLineChar(row, b, -b, textcore::kArmAny);
  const int cellStart = back < 0 ? 0 : b - back + 2;
  if (b - cellStart < 2) return 0;
  std::vector<int> blanks;
  for (int i = cellStart; i < b;) {
    if (IsBlankAt(row, i)) blanks.push_back(i);
    i += static_cast<int>(textcore::UnitLength(row, static_cast<std::size_t>(i)));
  }
  auto pick = [&](int a, int c) {
    if (second) *second = std::max(a, c) + 1;
    return std::min(a, c) + 1;
  };
  if (IsBlankAt(row, b - 1) && IsBlankAt(row, b - 2)) return pick(b - 2, b - 1);
  if (IsBlankAt(row, b - 1) && blanks.size() >= 2) return pick(blanks.front(), b - 1);
  if (blanks.size() >= 2) return pick(blanks[0], blanks[1]);
  // Text must be squeezed out of the cell.
  if (confirmState && (*confirmState & kNarrowAsk)) {
    if (platform::AfxMessageBox(SqueezeQuestion(), platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) !=
        platform::IDOK) {
      *confirmState |= kNarrowCancelled;
      return 0;
    }
    *confirmState &= ~kNarrowAsk;
  }
  // The units of the cell other than codes, from the border backwards.
  std::vector<int> units;
  for (int i = cellStart; i < b;) {
    if (!textcore::IsControlCodeAt(row, static_cast<std::size_t>(i))) units.push_back(i);
    i += static_cast<int>(textcore::UnitLength(row, static_cast<std::size_t>(i)));
  }
  if (units.empty()) return 0;
  if (confirmState) *confirmState |= kNarrowSqueezed;
  const int last = units.back();
  const bool lastWide = textcore::UnitLength(row, static_cast<std::size_t>(last)) == 2;
  if (lastWide) return last + 1;  // one double-byte character
  // Single bytes: a blank goes first, then the last byte before the border.
  if (blanks.size() == 1 && blanks[0] != last) return pick(blanks[0], last);
  if (units.size() >= 2) {
    const int before = units[units.size() - 2];
    if (textcore::UnitLength(row, static_cast<std::size_t>(before)) == 2) return before + 1;
    return pick(before, last);
  }
  return 0;  // a cell of one single byte cannot lose two columns
}

void ResizeTableColumn(CEFADDoc& doc, int& line, int column, int narrow, int confirm) {
  if (!LineExists(doc, line)) return;
  const std::string_view cursorText = LineText(doc, line);
  const bool tableCharAfter = HasTableCharFrom(cursorText, column);
  const int blockFirst = doc.m_blockFirstLine;
  const int blockLast = blockFirst + doc.m_blockLineCount - 1;
  const bool blockMode = !tableCharAfter && doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0 &&
                         line >= blockFirst && line <= blockLast;
  if (!blockMode && !tableCharAfter) return;
  if (blockMode) doc.m_blockType = document::kLineBlock;
  const int columnOneBased = DisplayColumn(cursorText, column) + 1;

  std::vector<int> rows;
  if (blockMode) {
    for (int r = line; r <= blockLast && LineExists(doc, r); ++r) rows.push_back(r);
    for (int r = line - 1; r >= blockFirst && r >= 0; --r) rows.push_back(r);
  } else {
    for (int r = line; LineExists(doc, r); ++r) {
      const std::string_view t = LineText(doc, r);
      if (r != line && !HasTableCharFrom(t, OffsetOfColumn(t, columnOneBased))) break;
      rows.push_back(r);
      if (!HoldsArm(t, textcore::kArmDown)) break;
    }
    for (int r = line - 1; r >= 0; --r) {
      const std::string_view t = LineText(doc, r);
      if (!HasTableCharFrom(t, OffsetOfColumn(t, columnOneBased))) break;
      rows.push_back(r);
      if (!HoldsArm(t, textcore::kArmUp)) break;
    }
  }

  // Plan every row first: a cancelled question leaves the text untouched.
  std::vector<Edit> edits;
  struct Widened {
    int row;
    int display;  // where the two columns go
    bool gap;     // between two rule characters that touch
  };
  std::vector<Widened> widened;
  int state = confirm ? kNarrowAsk : 0;
  int lastSqueezed = -1;
  bool squeezed = false;
  for (int r : rows) {
    const std::string_view t = LineText(doc, r);
    const int p = OffsetOfColumn(t, columnOneBased);
    if (blockMode) {
      // Under the line lock a row whose table-line characters stand behind
      // the column keeps them where they are: two blanks more or less
      // there would move its borders away from the rows around it.
      if (doc.m_lineLock && HasTableCharFrom(t, p)) continue;
      if (!narrow) edits.push_back({r, p, 0, "  "});
      else if (IsBlankAt(t, p) && IsBlankAt(t, p + 1)) edits.push_back({r, p, 2, {}});
      continue;
    }
    const int n = static_cast<int>(t.size());
    const int found = textcore::FindTableLineChar(t, p, n - p, 0);
    if (found < 0) continue;
    const int border = p + found;
    const auto second = static_cast<unsigned char>(t[static_cast<std::size_t>(border) + 1]);
    if (!narrow) {
      const int leftArm = textcore::TableLineArm(t.data() + border, textcore::kArmLeft);
      if (leftArm > 0) edits.push_back({r, border, 0, leftArm == 1 ? "\xA9\xA4" : "\xA9\xA5"});
      else edits.push_back({r, border, 0, "  "});
      const int before = CharBefore(t, border);
      const bool gap = leftArm == 0 && before >= 0 && textcore::IsTableLineCharAt(t, static_cast<std::size_t>(before));
      widened.push_back({r, DisplayColumn(t, border), gap});
      continue;
    }
    if (second == 0xA4 || second == 0xA5) {
      edits.push_back({r, border, 2, {}});
      continue;
    }
    // A junction of a rule row gives up the horizontal piece before it, as
    // widening puts one there.
    if (textcore::TableLineArm(t.data() + border, textcore::kArmLeft) > 0) {
      bool piece = false;
      if (border >= 2 && textcore::IsTableLineCharAt(t, static_cast<std::size_t>(border - 2))) {
        const auto before = static_cast<unsigned char>(t[static_cast<std::size_t>(border) - 1]);
        piece = before == 0xA4 || before == 0xA5;
        if (piece) edits.push_back({r, border - 2, 2, {}});
      }
      // A row that has no two columns to give narrows no row at all: the
      // table would come apart.
      if (!piece) return Refuse();
      continue;
    }
    int rowState = state & ~kNarrowSqueezed;
    int secondPosition = 0;
    const int first = PickNarrowingBytes(t, border + 1, &secondPosition, &rowState);
    if (rowState & kNarrowCancelled) return;  // Cancel: nothing was changed
    if (rowState & kNarrowSqueezed) {
      lastSqueezed = r;
      squeezed = true;
    }
    state = rowState & ~kNarrowSqueezed;
    if (first <= 0) return Refuse();  // no two columns to give in this row
    AddNarrowingEdits(edits, r, first, secondPosition);
  }
  // Two blanks between two rule characters that touch (two tables side by
  // side) open a gap in the rules; the rows above and below must open it
  // at the same place, or the gap would be a hole in the rule over their
  // cells.
  for (const Widened& w : widened) {
    if (!w.gap) continue;
    for (const Widened& n : widened)
      if ((n.row == w.row - 1 || n.row == w.row + 1) && n.display != w.display) return Refuse();
  }
  ApplyEdits(doc, edits);
  if (squeezed) {
    doc.ShowCommandMessage(SqueezedMessage());
    line = lastSqueezed;
  }
}

}  // namespace editing

// ---------------------------------------------------------------------------
// Making tables

namespace editing {

namespace {

const std::string& TableTooWideMessage() {
  static const std::string text = platform::G("表格太宽: 缩进加表格宽度超过2010字节, 不能生成表格!");
  return text;
}

}  // namespace

TableShapeDialog& TheTableShapeDialog() {
  static TableShapeDialog dialog = nullptr;
  return dialog;
}

ClipboardRowReader& TheClipboardRowReader() {
  static ClipboardRowReader reader = nullptr;
  return reader;
}

char& ClipboardTableSeparator() {
  static char separator = '\t';
  return separator;
}

int BuildTable(CEFADDoc& doc, int line, int indent, int rows, int linesPerRow, const std::vector<int>& widths,
               int headerOnly) {
  if (line < 0 || rows < 1 || linesPerRow < 0 || widths.empty() || indent < 0) return 0;
  long long bytes = static_cast<long long>(indent) + 2;
  for (int w : widths) {
    if (w < 1) return 0;
    bytes += 2LL * w + 2;
  }
  // A wider table would lose the end of its rules to the line limit.
  if (bytes > textcore::kMaxRuleLineBytes) {
    platform::AfxMessageBox(TableTooWideMessage(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  std::string top(static_cast<std::size_t>(indent), ' ');
  top.append("\xA9\xB3");  // heavy down and right
  for (std::size_t k = 0; k < widths.size(); ++k) {
    for (int i = 0; i < widths[k]; ++i) top.append("\xA9\xA5");
    top.append(k + 1 < widths.size() ? "\xA9\xD3" : "\xA9\xB7");  // thin down, heavy horizontal; heavy corner
  }
  doc.InsertLine(line);
  doc.InsertText(line, 0, top);
  InsertTableRow(doc, line + 1, 2, 1);  // the bottom rule
  for (int j = 0; j < linesPerRow; ++j) InsertTableRow(doc, line + 1, 0, 0);
  for (int i = 1; i < rows; ++i) {
    // Rows go in directly below the top rule: the rule inserted last lies
    // below the first row.
    InsertTableRow(doc, line + 1, !headerOnly || i == rows - 1 ? 1 : 0, 0);
    for (int j = 0; j < linesPerRow; ++j) InsertTableRow(doc, line + 1, 0, 0);
  }
  doc.m_lineLock = 1;
  return 1;
}

int MakeTable(CEFADDoc& doc, int line) {
  TableShape shape;
  TableShapeDialog dialog = TheTableShapeDialog();
  if (!dialog || !dialog(doc, shape)) return 0;
  if (shape.fromClipboard) {
    ClipboardRowReader reader = TheClipboardRowReader();
    if (!reader) return 0;
    ClipboardTableSeparator() = shape.separator;
    doc.InsertLine(line + 1);
    const int added = reader(doc, line + 2);
    if (added <= 0) {
      doc.DeleteLine(line + 1, 0);
      return 0;
    }
    InsertTableRow(doc, line + 2 + added, 2, 1);  // below the rows
    InsertTableRow(doc, line + 2, 2, 1);          // above them
    doc.DeleteLine(line + 1, 0);
    if (added > 1) InsertTableRow(doc, line + 3, 1, 0);
    doc.m_lineLock = 1;
    return 1;
  }
  return BuildTable(doc, line + 1, 0, shape.rows, shape.linesPerRow, shape.widths, 0);
}

// ---------------------------------------------------------------------------
// Vertical and horizontal rules

namespace {

// The four arms of the table-line character at an offset (all 0 for none).
struct ArmSet {
  int right = 0, up = 0, left = 0, down = 0;
};
ArmSet ArmsAt(std::string_view text, int offset) {
  ArmSet a;
  if (!textcore::IsTableLineCharAt(text, static_cast<std::size_t>(std::max(offset, 0))) || offset < 0) return a;
  const char* p = text.data() + offset;
  a.right = textcore::TableLineArm(p, textcore::kArmRight);
  a.up = textcore::TableLineArm(p, textcore::kArmUp);
  a.left = textcore::TableLineArm(p, textcore::kArmLeft);
  a.down = textcore::TableLineArm(p, textcore::kArmDown);
  return a;
}

std::string Compose(const ArmSet& a, bool extend) {
  char out[2];
  if (!textcore::ComposeTableLineChar(out, a.right, a.up, a.left, a.down, extend)) return {};
  return std::string(out, 2);
}

int Swap12(int w) { return w == 1 ? 2 : (w == 2 ? 1 : w); }

// A table-line character with an arm in `direction` at or after the offset.
bool HasArmFrom(std::string_view text, int offset, int direction) {
  const int n = static_cast<int>(text.size());
  offset = std::max(offset, 0);
  return offset < n && textcore::FindTableLineChar(text, offset, n - offset, direction) >= 0;
}

}  // namespace

void DealVerticalLine(CEFADDoc& doc, int& line, int& column, int press) {
  if (!LineExists(doc, line)) return;
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount > 0) return;
  const std::string_view cursorText = LineText(doc, line);
  if (!HasTableCharFrom(cursorText, column)) return;
  int column1 = DisplayColumn(cursorText, column) + 1;
  if (column1 % 2 == 0) --column1;  // onto a character position
  const int x = column1 - 1;        // 0-based, even
  const int upper = doc.m_lines.GetUpperBound();

  std::vector<int> rows;
  for (int r = line; r <= upper; ++r) {
    rows.push_back(r);
    const std::string_view t = LineText(doc, r);
    if (!HasArmFrom(t, OffsetOfColumn(t, column1), textcore::kArmDown) || r == upper) break;
  }
  for (int r = line - 1; r >= 0; --r) {
    const std::string_view t = LineText(doc, r);
    const int at = OffsetOfColumn(t, column1);
    if (!HasArmFrom(t, at, textcore::kArmDown)) break;
    rows.push_back(r);
    if (!HasArmFrom(t, at, textcore::kArmUp)) break;
  }

  const int cursorAt = OffsetOfColumn(cursorText, column1);
  const ArmSet cursorArms = ArmsAt(cursorText, cursorAt);
  const bool ruleHere = DisplayColumn(cursorText, cursorAt) == x && (cursorArms.up > 0 || cursorArms.down > 0);
  if (ruleHere && press != 2) {
    for (int r : rows) {
      const std::string_view t = LineText(doc, r);
      const int at = OffsetOfColumn(t, column1);
      if (DisplayColumn(t, at) != x) continue;
      ArmSet a = ArmsAt(t, at);
      if (a.up == 0 && a.down == 0) continue;
      a.up = Swap12(a.up);
      a.down = Swap12(a.down);
      const std::string c = Compose(a, false);
      if (!c.empty()) doc.ReplaceText(r, at + 1, 2, c.data(), 2);
    }
    return;
  }
  if (ruleHere) {
    // An outer vertical line of a table (a corner or an edge junction on
    // some row) cannot go without leaving the rules open, nor one where a
    // rule changes its weight: no character joins a thin and a thick line.
    for (int r : rows) {
      const std::string_view t = LineText(doc, r);
      const int at = OffsetOfColumn(t, column1);
      if (DisplayColumn(t, at) != x) continue;
      const ArmSet a = ArmsAt(t, at);
      if (a.left != a.right) {
        document::CurrentShell().Beep(2000, 200);
        return;
      }
    }
    int state = 0;
    int lastSqueezed = -1;
    for (int r : rows) {
      const std::string_view t = LineText(doc, r);
      const int at = OffsetOfColumn(t, column1);
      if (DisplayColumn(t, at) == x && textcore::IsTableLineCharAt(t, static_cast<std::size_t>(at))) {
        doc.DeleteText(r, at, 2);
        continue;
      }
      const int n = static_cast<int>(t.size());
      const int found = textcore::FindTableLineChar(t, std::max(at, 0), n - std::max(at, 0), 0);
      if (found < 0) continue;
      const int border = at + found;
      const auto b1 = static_cast<unsigned char>(t[static_cast<std::size_t>(border) + 1]);
      if (b1 == 0xA4 || b1 == 0xA5) {
        doc.DeleteText(r, border, 2);
        continue;
      }
      int rowState = 0;
      int second = 0;
      const int first = PickNarrowingBytes(t, border + 1, &second, &rowState);
      if (first <= 0) continue;
      if (rowState & kNarrowSqueezed) {
        state |= kNarrowSqueezed;
        lastSqueezed = r;
      }
      std::vector<Edit> edits;
      AddNarrowingEdits(edits, r, first, second);
      ApplyEdits(doc, edits);
    }
    if (state & kNarrowSqueezed) {
      doc.ShowCommandMessage(SqueezedMessage());
      line = lastSqueezed;
    }
    return;
  }
  // A rule is inserted at the column on every row of the table there. Every
  // row's character is worked out first: where one would stand alone (the
  // column lies outside the table's rules) nothing is inserted at all.
  struct Insertion {
    int row;
    int at;
    bool cutsCharacter;
    std::string bytes;
  };
  std::vector<Insertion> planned;
  for (int r : rows) {
    const std::string_view t = LineText(doc, r);
    if (!HasTableCharFrom(t, OffsetOfColumn(t, column1))) continue;
    int at = textcore::ColumnToPosition(t, column1) - 1;
    bool cuts = false;
    if (at > 0 && at < static_cast<int>(t.size()) && !textcore::IsCharBoundary(t, at)) cuts = true;
    // Its neighbours on the screen, whatever codes stand between.
    const ArmSet after = cuts ? ArmSet{} : ArmsAt(t, CharFrom(t, at));
    const ArmSet before = cuts ? ArmSet{} : ArmsAt(t, CharBefore(t, at));
    ArmSet made;
    made.right = after.left;
    made.left = x >= 2 ? before.right : 0;
    made.up = r > 0 && HasArmFrom(t, at, textcore::kArmUp) ? 1 : 0;
    made.down = r < upper && HasArmFrom(t, at, textcore::kArmDown) ? 1 : 0;
    std::string inserted;
    if (press == 3) {
      const ArmSet leftPart{0, made.up ? 2 : 0, made.left, made.down ? 2 : 0};
      const ArmSet rightPart{made.right, made.up ? 2 : 0, 0, made.down ? 2 : 0};
      const std::string a = Compose(leftPart, false), b = Compose(rightPart, false);
      if (a.empty() || b.empty()) return;
      inserted = a + b;
    } else {
      inserted = Compose(made, false);
      if (inserted.empty()) return;
    }
    planned.push_back({r, cuts ? at - 1 : at, cuts, inserted});
  }
  for (const Insertion& p : planned) {
    if (p.cutsCharacter) {
      // The column cuts a double-byte character: it gives way to blanks.
      doc.ReplaceText(p.row, p.at + 1, 2, nullptr, -2);
      doc.InsertText(p.row, p.at + 1, p.bytes);
    } else {
      doc.InsertText(p.row, p.at, p.bytes);
    }
  }
}

void DealHorizontalLine(CEFADDoc& doc, int line, int column, int press) {
  if (!LineExists(doc, line)) return;
  const std::string_view text = LineText(doc, line);
  const int column1 = DisplayColumn(text, column) + 1;
  const int at = OffsetOfColumn(text, column1);
  const ArmSet here = ArmsAt(text, at);
  if (here.left == 0 && here.right == 0) {
    InsertTableRow(doc, line, 1, 1);
    return;
  }
  if (press == 2) {
    // A rule with nothing of the table below it (a bottom rule) has nothing
    // to split off.
    if (!HoldsArm(text, textcore::kArmDown)) return;
    // The thick rule that closes the upper part runs under its vertical
    // lines; under a single one it would be one character with its arm
    // hanging in the air.
    int firstAbove = -1;
    const int endAbove = GetRuleSpan(doc, line - 1, textcore::kArmDown, &firstAbove);
    if (firstAbove >= 0 && endAbove - firstAbove < 4) {
      Refuse();
      return;
    }
    // The table splits here: this rule becomes the top rule of the lower
    // part and a thick rule closes the upper part.
    std::string rebuilt(text);
    for (std::size_t i = 0; i < rebuilt.size();) {
      const std::size_t n = textcore::UnitLength(rebuilt, i);
      if (n == 2 && textcore::IsTableLineCharAt(rebuilt, i)) {
        ArmSet a = ArmsAt(rebuilt, static_cast<int>(i));
        // A piece that belongs to the upper part alone (a corner or an end
        // with nothing below it) would be left with one arm hanging in the
        // air: such a rule is no rule between two parts of one table.
        const int before = (a.right > 0) + (a.up > 0) + (a.left > 0) + (a.down > 0);
        const int after = before - (a.up > 0);
        if (a.up > 0 && before >= 2 && after == 1) {
          Refuse();
          return;
        }
        a.up = 0;
        if (a.left) a.left = 2;
        if (a.right) a.right = 2;
        const std::string c = Compose(a, true);
        if (!c.empty()) rebuilt.replace(i, 2, c);
      }
      i += n;
    }
    doc.ReplaceText(line, 1, static_cast<int>(text.size()), rebuilt.data(), static_cast<int>(rebuilt.size()));
    InsertTableRow(doc, line, 2, 2);
    return;
  }
  // The segment under the cursor: from the nearest table-line character at
  // or before it without a left arm, rightwards to one without a right arm.
  // Print-control codes take no column: they stand inside the rule and stay
  // where they are.
  std::vector<int> units;
  for (std::size_t i = 0; i < text.size(); i += textcore::UnitLength(text, i)) units.push_back(static_cast<int>(i));
  const auto isCode = [&](int offset) { return textcore::IsControlCodeAt(text, static_cast<std::size_t>(offset)); };
  const auto isRule = [&](int offset) { return textcore::IsTableLineCharAt(text, static_cast<std::size_t>(offset)); };
  std::size_t first = static_cast<std::size_t>(std::lower_bound(units.begin(), units.end(), at) - units.begin());
  if (first >= units.size() || units[first] != at) return;
  for (std::size_t k = first; ArmsAt(text, units[k]).left > 0;) {
    std::size_t previous = k;
    while (previous > 0 && isCode(units[previous - 1])) --previous;
    if (previous == 0 || !isRule(units[previous - 1])) break;
    k = first = previous - 1;
  }
  const int start = units[first];
  int end = start;
  std::string segment;
  for (std::size_t k = first; k < units.size(); ++k) {
    const int offset = units[k];
    if (isCode(offset)) continue;
    if (!isRule(offset)) break;
    ArmSet a = ArmsAt(text, offset);
    const bool last = a.right == 0;
    a.left = Swap12(a.left);
    a.right = Swap12(a.right);
    std::string c = Compose(a, false);
    if (c.empty()) c = std::string(text.substr(static_cast<std::size_t>(offset), 2));
    // The codes passed on the way keep their place.
    segment += text.substr(static_cast<std::size_t>(end), static_cast<std::size_t>(offset - end));
    segment += c;
    end = offset + 2;
    if (last) break;
  }
  if (!segment.empty()) doc.ReplaceText(line, start + 1, end - start, segment.data(), end - start);
}

// ---------------------------------------------------------------------------
// Aligning data

namespace {

// Aligns the text of one cell inside it; the borders stay.
void AlignCell(CEFADDoc& doc, int line, const RowCell& cell, int mode) {
  const std::string_view text = LineText(doc, line);
  const std::string content(text.substr(static_cast<std::size_t>(cell.start), static_cast<std::size_t>(cell.length)));
  if (mode >= 3) {
    std::string spread = content;
    if (textcore::SpreadTextToWidth(spread, cell.width, mode) && spread != content)
      doc.ReplaceText(line, cell.start + 1, cell.length, spread.data(), static_cast<int>(spread.size()));
    return;
  }
  int n = cell.length;
  const int shift = textcore::AlignmentShift(content, cell.width, mode == 0 ? 2 : (mode == 1 ? 0 : 1), n);
  if (shift == 0 || n <= 0) return;
  // The text moves from its first byte that is no blank: codes in front of
  // it go with it, and only blanks are passed over.
  int leading = 0;
  while (leading < n &&
         (content[static_cast<std::size_t>(leading)] == ' ' || content[static_cast<std::size_t>(leading)] == '\x7F'))
    ++leading;
  doc.ShiftTextInLine(line, cell.start + leading, n - leading, shift);
}

// Aligns a plain line between the typeset margins.
void AlignPlainLine(CEFADDoc& doc, int line, int mode) {
  const std::string_view text = LineText(doc, line);
  const int width = doc.m_rightMargin - doc.m_leftMargin + 1;
  const int indent = std::max(doc.m_leftMargin - 1, 0);
  if (mode >= 3) {
    std::string spread(text);
    const int lead = textcore::LeadingBlankLength(spread);
    spread.erase(0, static_cast<std::size_t>(lead));
    if (!textcore::SpreadTextToWidth(spread, width, mode)) return;
    spread.insert(0, static_cast<std::size_t>(indent), ' ');
    if (static_cast<int>(spread.size()) <= textcore::kMaxRuleLineBytes)
      doc.ReplaceText(line, 1, static_cast<int>(text.size()), spread.data(), static_cast<int>(spread.size()));
    return;
  }
  if (doc.m_typesetAutoBounds) {
    // Marked with a line-alignment code: centre or right.
    const char wanted = mode == 1 ? static_cast<char>(0x9D) : static_cast<char>(0x9E);
    std::string rebuilt;
    bool kept = false;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = textcore::UnitLength(text, i);
      const bool align = n == 2 && text[i + 1] == 0x34 &&
                         (static_cast<unsigned char>(text[i]) == 0x9D || static_cast<unsigned char>(text[i]) == 0x9E);
      if (align) {
        if (mode != 2 && !kept) {
          rebuilt.push_back(wanted);
          rebuilt.push_back(0x34);
          kept = true;
        }
      } else {
        rebuilt.append(text.substr(i, n));
      }
      i += n;
    }
    if (mode != 2 && !kept) {
      rebuilt.push_back(wanted);
      rebuilt.push_back(0x34);
    }
    if (mode == 2) rebuilt.erase(0, static_cast<std::size_t>(textcore::LeadingBlankLength(rebuilt)));
    if (rebuilt != text)
      doc.ReplaceText(line, 1, static_cast<int>(text.size()), rebuilt.data(), static_cast<int>(rebuilt.size()));
    return;
  }
  const int lead = textcore::LeadingBlankLength(text);
  const int visible = textcore::DisplayWidth(text) - lead;
  if (visible <= 0) return;
  int target = indent;
  if (visible < width) target += mode == 0 ? width - visible : (mode == 1 ? (width - visible) / 2 : 0);
  if (target > lead) doc.InsertSpaces(line, 0, target - lead);
  else if (target < lead) doc.DeleteText(line, 0, lead - target);
}

}  // namespace

void AlignData(CEFADDoc& doc, int line, int column, int mode) {
  if (!LineExists(doc, line)) return;
  int first = line, last = line;
  bool rect = false;
  int rectLeft = 0, rectRight = 0;  // display columns, inclusive
  const bool inBlock = doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0 &&
                       line >= doc.m_blockFirstLine && line < doc.m_blockFirstLine + doc.m_blockLineCount;
  const document::DocEditingState savedBlock = doc;
  const bool oneLineTemporary = inBlock && doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount == 1;
  if (inBlock) {
    // The block's lines are aligned: over plain lines as a line block; on a
    // table line a one-line character block or a rectangle that covers the
    // cursor gives the cells to align.
    const std::string_view t = LineText(doc, line);
    const bool tableLine = textcore::FindTableLineChar(t, 0, static_cast<int>(t.size()), 0) >= 0;
    const int low = std::min(doc.m_blockStartColumn, doc.m_blockEndColumn);
    const int high = std::max(doc.m_blockStartColumn, doc.m_blockEndColumn);
    const bool covers = doc.m_blockLineCount > 1 || (column >= low && column <= high);
    if (!tableLine) {
      doc.m_blockType = document::kLineBlock;
    } else if ((doc.m_blockType == document::kCharBlock || doc.m_blockType == document::kTemporaryBlock) &&
               doc.m_blockLineCount == 1 && covers) {
      ConvertBlockType(doc, document::kRectBlock);
    } else if (!(doc.m_blockType == document::kRectBlock && covers)) {
      doc.m_blockType = document::kLineBlock;
    }
    first = doc.m_blockFirstLine;
    last = std::min(first + doc.m_blockLineCount - 1, doc.m_lines.GetUpperBound());
    if (doc.m_blockType == document::kRectBlock) {
      rect = true;
      rectLeft = DisplayColumn(LineText(doc, first), std::min(doc.m_blockStartColumn, doc.m_blockEndColumn));
      rectRight = DisplayColumn(LineText(doc, last), std::max(doc.m_blockStartColumn, doc.m_blockEndColumn));
    }
  }
  const std::string_view cursorText = LineText(doc, line);
  const int cursorColumn = DisplayColumn(cursorText, column);
  for (int l = first; l <= last; ++l) {
    const std::string_view t = LineText(doc, l);
    const bool tableLine = textcore::FindTableLineChar(t, 0, static_cast<int>(t.size()), 0) >= 0;
    if (!tableLine) {
      AlignPlainLine(doc, l, mode);
      continue;
    }
    if (rect) {
      std::vector<RowCell> cells;
      for (int c = rectLeft; c <= rectRight;) {
        const RowCell cell = CellAt(t, c);
        if (cell.width < 1) {
          ++c;
          continue;
        }
        if (cell.width >= 2) cells.push_back(cell);
        c = cell.column + cell.width + 2;
      }
      for (auto it = cells.rbegin(); it != cells.rend(); ++it) AlignCell(doc, l, *it, mode);
      continue;
    }
    const RowCell cell = CellAt(t, cursorColumn);
    if (cell.width >= 2) AlignCell(doc, l, cell, mode);
  }
  if (oneLineTemporary) {
    // A one-line temporary block stays what it was.
    doc.m_blockType = document::kTemporaryBlock;
    doc.m_blockFirstLine = savedBlock.m_blockFirstLine;
    doc.m_blockLineCount = 1;
    doc.m_blockStartColumn = savedBlock.m_blockStartColumn;
    doc.m_blockEndColumn = savedBlock.m_blockEndColumn;
  }
}

// ---------------------------------------------------------------------------
// Column cells

int AccessColumnCell(CEFADDoc& doc, std::string& buffer, int size, int columnNumber, int headerLine, int line) {
  const std::string_view header = LineText(doc, headerLine);
  if (header.size() <= 5 || !LineExists(doc, line) || columnNumber == 0) return 0;
  const int k = columnNumber < 0 ? -columnNumber : columnNumber;
  // Cells are counted by the table-line characters with a down arm; one
  // directly after another counts once.
  int count = 0;
  int startColumn = -1;
  int column = 0;
  bool previousCounted = false;
  for (std::size_t i = 0; i < header.size();) {
    const std::size_t n = textcore::UnitLength(header, i);
    const bool down = n == 2 && textcore::IsTableLineCharAt(header, i) &&
                      textcore::TableLineArm(header.data() + i, textcore::kArmDown) > 0;
    if (!(n == 2 && textcore::IsControlCodeAt(header, i))) column += static_cast<int>(n);
    if (down) {
      if (!previousCounted && ++count == k) {
        startColumn = column;
        break;
      }
      previousCounted = true;
    } else if (!(n == 2 && textcore::IsControlCodeAt(header, i))) {
      previousCounted = false;
    }
    i += n;
  }
  if (startColumn < 0) return 0;
  const std::string_view text = LineText(doc, line);
  const RowCell cell = CellAt(text, startColumn);
  if (cell.width < 1 || cell.column != startColumn) return 0;
  if (size > 0) {
    std::string bytes(
        text.substr(static_cast<std::size_t>(cell.start), static_cast<std::size_t>(std::min(cell.length, size - 1))));
    textcore::CutBrokenUnit(bytes);
    buffer = std::move(bytes);
    return 1;
  }
  std::string written = buffer;
  const int width = textcore::DisplayWidth(written);
  if (width > cell.width) {
    written.assign(static_cast<std::size_t>(cell.width), '*');
  } else if (columnNumber < 0) {
    written.insert(0, static_cast<std::size_t>(cell.width - width), ' ');
  } else {
    written.append(static_cast<std::size_t>(cell.width - width), ' ');
  }
  doc.ReplaceText(line, cell.start + 1, cell.length, written.data(), static_cast<int>(written.size()));
  return 1;
}

}  // namespace editing
