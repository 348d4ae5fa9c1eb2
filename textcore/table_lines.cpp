/*
 * Reads, builds and edits the box-drawing characters of GBK text (lead byte 0xA9), which form the
 * tables in a line. Each such character is seen as four arms with a weight of 0 to 2; one array
 * gives the arms of a character and is searched the other way to find the character for given
 * arms. The cell functions use the arms to tell a cell's side from a rule, and the row functions
 * use them to join lines. Scans go from the start of the text in whole units, because a byte alone
 * does not show whether it is the first or second half of a character.
 */
#include "textcore/table_lines.h"

#include <algorithm>
#include <limits>

#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace textcore {
namespace {

using UC = unsigned char;

// Bytes of the unit at i: 1, 2, or 0 for a broken unit (a lead byte at the
// end) or the end itself.
inline int UnitAt(std::string_view s, std::size_t i) { return static_cast<int>(WholeUnitLength(s, i)); }

}  // namespace

// The arms of the character 0xA9 xx stand at index xx - 0xA4, two bits each: right lowest, then
// up, left and down. 0xB0 holds 0x41, so right 1 and down 1, a top left corner. Zero marks a code
// with no arms.
constinit const std::array<std::uint8_t, 76> TableLineArmTable = {
    0x11, 0x22, 0x44, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // A4..AF
    0x41, 0x42, 0x81, 0x82, 0x50, 0x60, 0x90, 0xA0, 0x05, 0x06, 0x09, 0x0A, 0x14, 0x24, 0x18, 0x28,  // B0..BF
    0x45, 0x46, 0x49, 0x85, 0x89, 0x4A, 0x86, 0x8A, 0x54, 0x64, 0x58, 0x94, 0x98, 0x68, 0xA4, 0xA8,  // C0..CF
    0x51, 0x61, 0x52, 0x62, 0x91, 0xA1, 0x92, 0xA2, 0x15, 0x25, 0x16, 0x26, 0x19, 0x29, 0x1A, 0x2A,  // D0..DF
    0x55, 0x65, 0x56, 0x66, 0x59, 0x95, 0x99, 0x69, 0x5A, 0xA5, 0x96, 0x6A, 0xA6, 0xA9, 0x9A, 0xAA,  // E0..EF
};

namespace {
// Arm weight of a table-line character {b0, b1} in direction 1..4; 0 for
// anything else.
inline int Arm(UC b0, UC b1, int direction) {
  // The index below is valid only for second bytes 0xA4..0xEF, so this test has to come first.
  if (!IsTableLineChar(b0, b1)) return 0;
  return (TableLineArmTable[b1 - 0xA4] >> (2 * (direction - 1))) & 3;
}
}  // namespace

// Needs two readable bytes at p. For kArmAny the answer is just 1 for a line character, not a
// weight; a direction outside 1..4 gives 0.
int TableLineArm(const char* p, int direction) {
  UC b0 = static_cast<UC>(p[0]), b1 = static_cast<UC>(p[1]);
  if (!IsTableLineChar(b0, b1)) return 0;
  if (direction == kArmAny) return 1;
  if (direction < 1 || direction > 4) return 0;
  return Arm(b0, b1, direction);
}

int TableLineArmAt(std::string_view text, int offset, int direction) {
  text = Terminated(text);
  // An offset in the second half of a character is refused, as its byte and the next one could
  // look like a line character.
  if (offset < 0 || static_cast<std::size_t>(offset) + 1 >= text.size() || !IsCharBoundary(text, offset)) return 0;
  return TableLineArm(text.data() + offset, direction);
}

// Packs the four weights into one byte and looks for it in the arm table. When no character has
// these arms it returns false and leaves out as it was, so callers put blanks there beforehand.
bool ComposeTableLineChar(char* out, int right, int up, int left, int down, bool extend) {
  int arms[4] = {right, up, left, down};
  for (int a : arms)
    if (a < 0 || a > 3) return false;
  int set = (right != 0) + (up != 0) + (left != 0) + (down != 0);
  if (set == 0) return false;
  // No character has a single arm. With extend the arm is drawn through to the other side: right 1
  // alone becomes 0x11, the character 0xA9A4.
  if (set == 1) {
    if (!extend) return false;
    if (right || left) right = left = right | left;
    if (up || down) up = down = up | down;
  } else if (set == 2) {
    // A straight line has one weight throughout, so the left or the lower arm decides: right 1
    // with left 2 becomes 0x22, which is 0xA9A5. Corners pass unchanged.
    if (right && left) right = left;
    if (up && down) up = down;
  }
  const int value = right | up << 2 | left << 4 | down << 6;
  for (std::size_t k = 0; k < TableLineArmTable.size(); ++k) {
    if (TableLineArmTable[k] == value) {
      out[0] = static_cast<char>(0xA9);
      out[1] = static_cast<char>(0xA4 + k);
      return true;
    }
  }
  return false;
}

// The position counts from 1, which leaves 0 free for a byte that is not in the table.
int FindByte(std::string_view table, unsigned char b) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<UC>(table[i]) == b) return static_cast<int>(i) + 1;
  return 0;
}

namespace {
// Direction 0 accepts any line character, a positive one asks for an arm on that side, and a
// negative one asks that there be none.
bool MatchesDirection(std::string_view s, std::size_t i, int direction) {
  if (!IsTableLineCharAt(s, i)) return false;
  if (direction == 0) return true;
  UC b0 = static_cast<UC>(s[i]), b1 = static_cast<UC>(s[i + 1]);
  if (direction > 0) return direction <= 4 && Arm(b0, b1, direction) != 0;
  return -direction <= 4 && Arm(b0, b1, -direction) == 0;
}
}  // namespace

// Looks through n bytes from at onwards, or through the -n bytes before it, and gives the distance
// to the nearest match, or -1. Forwards a match at the position itself gives 0; backwards the
// distance runs to the first byte of the match, so it is at least 1.
int FindTableLineChar(std::string_view text, int at, int n, int direction) {
  text = Terminated(text);
  if (at < 0 || static_cast<std::size_t>(at) > text.size()) return -1;
  if (n >= 0) {
    std::size_t end = std::min(text.size(), static_cast<std::size_t>(at) + static_cast<std::size_t>(n));
    for (std::size_t i = static_cast<std::size_t>(at); i < end;) {
      if (MatchesDirection(text, i, direction)) return static_cast<int>(i) - at;
      i += IsTextLeadByte(text[i]) ? 2 : 1;
    }
    return -1;
  }
  // Backwards: walk the bytes before `at` from their start, bounded by the
  // start of the text.
  long back = std::min<long>(-static_cast<long>(n), at);
  // Each later match replaces the earlier one, which leaves the match nearest to the position.
  int found = -1;
  for (std::size_t i = static_cast<std::size_t>(at - back); i < static_cast<std::size_t>(at);) {
    if (MatchesDirection(text, i, direction)) found = at - static_cast<int>(i);
    i += IsTextLeadByte(text[i]) ? 2 : 1;
  }
  return found;
}

// Gives the byte position counted from 1, so that 0 can mean none. The scan ends at a broken unit.
int FindFirstTableLineChar(std::string_view text, unsigned char first, unsigned char last) {
  text = Terminated(text);
  for (std::size_t i = 0; i < text.size();) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    if (w == 2 && static_cast<UC>(text[i]) == 0xA9 && static_cast<UC>(text[i + 1]) >= first &&
        static_cast<UC>(text[i + 1]) <= last)
      return static_cast<int>(i) + 1;
    i += static_cast<std::size_t>(w);
  }
  return 0;
}

int FindLastTableLineChar(std::string_view text, unsigned char first, unsigned char last) {
  text = Terminated(text);
  // The last match is also sought from the front, to stay on character boundaries.
  int found = 0;
  for (std::size_t i = 0; i < text.size();) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    if (w == 2 && static_cast<UC>(text[i]) == 0xA9 && static_cast<UC>(text[i + 1]) >= first &&
        static_cast<UC>(text[i + 1]) <= last)
      found = static_cast<int>(i) + 1;
    i += static_cast<std::size_t>(w);
  }
  return found;
}

int FindColumnSeparator(std::string_view text, int n) {
  text = TextPrefix(Terminated(text), n);
  for (std::size_t i = 0; i < text.size();) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    // The limit leaves out 0xA4 and 0xA5, the horizontal lines, which do not separate columns.
    if (w == 2 && IsTableLineCharAt(text, i) && static_cast<UC>(text[i + 1]) >= 0xA6) return static_cast<int>(i);
    i += static_cast<std::size_t>(w);
  }
  return -1;
}

// Finds the cell around a column and gives its width in columns, or 0 with start and length 0 when
// the column is in no cell. A cell lies between the nearest line character on each side, and
// neither may have an arm pointing into it.
int GetTableCell(std::string_view line, int column, int* start, int* length) {
  line = Terminated(line);
  if (start) *start = 0;
  if (length) *length = 0;
  const int len = static_cast<int>(line.size());
  // The column is 1-based; the negated form moves on from inside a
  // two-byte character (kept within int for the lowest column).
  int p = ColumnToPosition(line, column == std::numeric_limits<int>::min() ? column : -column);
  if (p > len || p < 1) return 0;
  const int q = p - 1;
  int d1 = FindTableLineChar(line, q, -(p - 1), -kArmRight);
  // The search for any line character must find the same one. If it finds a nearer one, that one
  // has an arm towards the column, so the column is on a rule.
  if (d1 < 0 || FindTableLineChar(line, q, -(p - 1), kArmAny) != d1) return 0;
  int d3 = FindTableLineChar(line, q, len - p, -kArmLeft);
  if (d3 < 0 || FindTableLineChar(line, q, len - p, kArmAny) != d3) return 0;
  // The two distances add up to the gap between the starts of both lines, which includes the left
  // line's 2 bytes. With a vertical line, "abcd" and another vertical line, p = 4 gives d1 = 3 and
  // d3 = 3, so 4 bytes from offset 2.
  int bytes = std::max(d1 + d3 - 2, 0);
  int first = p + 1 - d1;
  if (start) *start = first;
  if (length) *length = bytes;
  return DisplayWidth(line.substr(static_cast<std::size_t>(first)), bytes);
}

// Tells which cell of the row the column is in, counted from 1, or 0 if there is no cell wider
// than one column. It starts at 1 for the cell itself and adds the cells that open to the left of
// its own left line.
int CountTableCells(std::string_view line, int column) {
  line = Terminated(line);
  int start = 0, bytes = 0;
  int width = GetTableCell(line, column, &start, &bytes);
  if (width <= 1) return 0;
  int count = 1;
  const std::size_t leftLine = static_cast<std::size_t>(std::max(start - 2, 0));
  int col = 0;
  for (std::size_t i = 0; i < leftLine;) {
    int w = UnitAt(line, i);
    if (w == 0) break;
    if (w == 2 && IsControlCodeAt(line, i)) {
      i += 2;
      continue;
    }
    if (w == 2 && IsTableLineCharAt(line, i) &&
        Arm(static_cast<UC>(line[i]), static_cast<UC>(line[i + 1]), kArmRight) == 0) {
      int s = 0;
      // The separator starts at the 0-based column col and is 2 wide, so its cell begins at the
      // 1-based column col + 3. The check of s makes sure the cell found starts right behind this
      // separator.
      int cw = GetTableCell(line, col + 3, &s, nullptr);
      if (cw > 1 && s == static_cast<int>(i) + 2) ++count;
    }
    col += w;
    i += static_cast<std::size_t>(w);
  }
  return count;
}

// Walks the row with a column k and a byte offset i that must advance together, since codes take
// bytes but no columns. An n of 1 or less gives the first cell; 0 comes back when the row has
// fewer cells, and the outputs then stay as they were.
int FindTableCellByIndex(std::string_view line, int n, int* startColumn, int* startOffset, int* length) {
  line = Terminated(line);
  int k = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    int w = UnitAt(line, i);
    if (w == 0) break;
    if (w == 2 && IsControlCodeAt(line, i)) {
      i += 2;
      continue;
    }
    int s = 0, bytes = 0;
    int width = GetTableCell(line, k + 1, &s, &bytes);
    if (width <= 1) {
      k += w;
      i += static_cast<std::size_t>(w);
      continue;
    }
    if (n <= 1) {
      if (startColumn) *startColumn = k;
      if (startOffset) *startOffset = s;
      if (length) *length = bytes;
      return width;
    }
    --n;
    // Both steps pass the cell and its right line, 2 columns and 2 bytes wide. A 4-byte cell at
    // offset 2 is followed by offset 8.
    k += width + 2;
    std::size_t next = static_cast<std::size_t>(s + bytes + 2);
    if (next <= i) next = i + static_cast<std::size_t>(w);  // never walk backwards
    i = next;
  }
  return 0;
}

// The outermost line characters give a first kind, and what stands between them refines it. Text
// before the first one is ignored. Each early return leaves the cell count at 1.
int ClassifyTableRow(std::string_view line, int* cellCount) {
  line = Terminated(line);
  int dummy;
  if (!cellCount) cellCount = &dummy;
  *cellCount = 1;
  int firstPos = FindFirstTableLineChar(line, 0xA4, 0xEF);
  if (firstPos == 0) return kRowNoTable;
  const std::size_t first = static_cast<std::size_t>(firstPos - 1);
  UC a = static_cast<UC>(line[first + 1]);
  enum { TopLeft, BottomLeft, Vertical, LeftTee } kind;
  if (a >= 0xB0 && a <= 0xB3) kind = TopLeft;
  else if (a >= 0xB8 && a <= 0xBB) kind = BottomLeft;
  else if (a == 0xA6 || a == 0xA7) kind = Vertical;
  else if (a >= 0xC0 && a <= 0xC7) kind = LeftTee;
  else return kRowOther;
  std::string_view rest = line.substr(first + 2);
  int lastPos = FindLastTableLineChar(rest, 0xA6, 0xCF);
  if (lastPos == 0) return kRowOther;
  const std::size_t distance = static_cast<std::size_t>(lastPos - 1);
  // Between the two borders there must be an even number of bytes, at least 2, because the row is
  // built from two-byte characters.
  if (distance < 2 || distance % 2 != 0) return kRowOther;
  const std::size_t last = first + 2 + distance;
  UC z = static_cast<UC>(line[last + 1]);
  const bool zVertical = z == 0xA6 || z == 0xA7;
  int result = kRowOther;
  if (kind == TopLeft && z >= 0xB4 && z <= 0xB7) result = kRowTopRule;
  else if (kind == BottomLeft && z >= 0xBC && z <= 0xBF) result = kRowBottomRule;
  else if (kind == LeftTee && z >= 0xC8 && z <= 0xCF) result = kRowMiddleRule;
  else if (kind == Vertical && zVertical) result = kRowEmpty;
  else if ((kind == LeftTee && zVertical) || (kind == Vertical && z >= 0xC8 && z <= 0xCF)) result = kRowMixedRule;
  else return kRowOther;

  bool blank = false, text = false, junction = false;
  int count = 1;
  for (std::size_t i = first + 2; i < last;) {
    UC b = static_cast<UC>(line[i]);
    if (!IsTextLeadByte(b)) {
      if (b == ' ') blank = true;
      else text = true;
      ++i;
      continue;
    }
    UC b1 = static_cast<UC>(line[i + 1]);
    i += 2;
    if (IsControlCode(b, b1)) continue;
    if (!IsTableLineChar(b, b1)) {
      text = true;
    } else if (b1 == 0xA6 || b1 == 0xA7) {
      ++count;
    } else {
      junction = true;
      // Plain horizontals mark a junction but do not divide cells; characters from 0xB0 on do
      // both.
      if (b1 >= 0xB0) ++count;
    }
  }
  // A middle rule is unbroken from side to side, so a blank or text in it makes the row mixed.
  if (result == kRowMiddleRule && (blank || text)) result = kRowMixedRule;
  if (result == kRowEmpty) {
    if (junction) result = kRowMixedRule;
    else if (text) result = kRowText;
  }
  if (result == kRowMixedRule && text) result = kRowMixedText;
  *cellCount = count;
  return result;
}

// Writes one tab for each run of line characters between visible characters and none for those
// before the first. A row with the cells "ab" and "cd" gives "ab", a tab and "cd", and returns 5.
// Blanks count as visible, so they are kept; other bytes below 0x20 are dropped.
int TableRowToTabText(std::string_view row, std::string* out) {
  row = Terminated(row);
  std::string result;
  bool visible = false;
  bool inLines = false;
  bool firstLine = true;
  for (std::size_t i = 0; i < row.size();) {
    UC b = static_cast<UC>(row[i]);
    if (!IsTextLeadByte(b)) {
      if (b >= 0x20 && b <= 0x7E) {
        if (inLines) result += '\t';
        inLines = false;
        result += static_cast<char>(b);
        visible = true;
      }
      ++i;
      continue;
    }
    if (i + 1 >= row.size()) break;
    UC b1 = static_cast<UC>(row[i + 1]);
    if (IsTableLineChar(b, b1)) {
      if (!visible) {
        // The first line character decides whether the row is a rule line.
        if (firstLine && Arm(b, b1, kArmRight) != 0) return -1;
        firstLine = false;
      } else {
        inLines = true;
      }
    } else if (!IsControlCode(b, b1)) {
      if (inLines) result += '\t';
      inLines = false;
      result += static_cast<char>(b);
      result += static_cast<char>(b1);
      visible = true;
    }
    i += 2;
  }
  // A run of lines at the end would give a tab at the end: it is left out.
  if (out) *out = result;
  return static_cast<int>(result.size());
}

int BlankTableLines(std::string& text) {
  text.resize(Terminated(text).size());
  // With a lone lead byte gone, the loop may read and write the second byte of every unit.
  CutBrokenUnit(text);
  for (std::size_t i = 0; i < text.size();) {
    if (!IsTextLeadByte(text[i])) {
      ++i;
      continue;
    }
    if (IsTableLineCharAt(text, i)) {
      // The dash 0xA1AA also takes two bytes, so neither the length nor the columns change.
      text[i] = static_cast<char>(0xA1);
      text[i + 1] = static_cast<char>(0xAA);
    }
    i += 2;
  }
  return static_cast<int>(text.size());
}

// Keeps what continues downwards: a line character with a down arm becomes a vertical line of that
// weight, and other characters become blanks of the same width. The top left corner 0xA9B0 turns
// into 0xA9A6.
void KeepVerticalTableLines(std::string_view line, std::string& out) {
  line = Terminated(line);
  std::string result;
  for (std::size_t i = 0; i < line.size();) {
    UC b = static_cast<UC>(line[i]);
    if (!IsTextLeadByte(b)) {
      result += ' ';
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;
    UC b1 = static_cast<UC>(line[i + 1]);
    i += 2;
    if (IsControlCode(b, b1)) continue;
    // Codes are left out of the result, so its size is the column; a line character at an odd
    // column becomes blanks.
    if (IsTableLineChar(b, b1) && result.size() % 2 == 0) {
      int down = Arm(b, b1, kArmDown);
      if (down == 2) result += "\xA9\xA7";
      else if (down == 1) result += "\xA9\xA6";
      else result += "  ";
    } else {
      result += "  ";
    }
  }
  std::size_t end = result.size();
  while (end > 0 && result[end - 1] == ' ') --end;
  result.resize(end);
  // Moved only at the end, so line may be a view of out.
  out = std::move(result);
}

namespace {
// Walks a line column by column (codes take no column) to read the unit
// that starts exactly at a given column; columns are asked in rising order.
class ColumnCursor {
 public:
  explicit ColumnCursor(std::string_view line) : line_(line) {}
  // The arm in `direction` of the unit starting at `column`; 0 when the line
  // has ended or no unit starts there.
  int ArmAt(int column, int direction) {
    // Codes are skipped before each unit is measured, so the cursor never rests on one. A two-byte
    // unit that covers the column without starting there leaves column_ beyond it, and the answer
    // is 0.
    for (;;) {
      while (IsControlCodeAt(line_, i_)) i_ += 2;
      int w = UnitAt(line_, i_);
      if (w == 0) return 0;
      if (column_ >= column) break;
      column_ += w;
      i_ += static_cast<std::size_t>(w);
    }
    if (column_ != column || UnitAt(line_, i_) != 2) return 0;
    return Arm(static_cast<UC>(line_[i_]), static_cast<UC>(line_[i_ + 1]), direction);
  }

 private:
  std::string_view line_;
  std::size_t i_ = 0;
  int column_ = 0;
};
}  // namespace

// Builds the rule between two rows, two columns at a time. What the upper row sends down becomes
// the up arm, and what the lower row sends up becomes the down arm. With weight 1 and a light
// vertical in both rows, the left end gets 0x45, a left tee. Neither row may be a view of out,
// which is cleared before they are read.
int MergeRuleLines(std::string& out, std::size_t capacity, std::string_view upper, std::string_view lower, int weight) {
  upper = Terminated(upper);
  lower = Terminated(lower);
  const int w = std::max(DisplayWidth(upper), DisplayWidth(lower));
  // A weight outside 0..2 is chosen here: light between two rows, heavy at an edge where one row
  // is empty.
  if (weight < 0 || weight > 2) weight = !upper.empty() && !lower.empty() ? 1 : 2;
  out.clear();
  ColumnCursor up(upper), down(lower);
  bool written = false;
  for (int x = 0; x < w && static_cast<std::size_t>(x) + 2 <= capacity; x += 2) {
    out += "  ";
    int armUp = up.ArmAt(x, kArmDown);
    int armDown = down.ArmAt(x, kArmUp);
    int right = x + 2 >= w ? 0 : weight;
    // No left arm until something has been drawn, so an indentation common to both rows stays
    // blank and the rule begins at the first vertical line.
    int left = written ? weight : 0;
    if (ComposeTableLineChar(&out[static_cast<std::size_t>(x)], right, armUp, left, armDown, false)) written = true;
  }
  return static_cast<int>(out.size());
}

// Draws one line of a box into the text: its top rule, or else its two sides with blanks between
// them. The right side falls on j == width + 2, which only an even width reaches. Returns 1, or 0
// with the line's text left unframed.
int InsertVerticalRule(std::string& line, int width, int column, bool top) {
  line.resize(Terminated(line).size());
  if (column <= 1 || width < 0) return 0;
  const int offset = ColumnToPosition(line, column - 1) - 1;
  if (offset < 0 || !IsCharBoundary(line, offset)) return 0;
  // Work on a copy: a refusal part of the way leaves the line as it was.
  std::string work = line;
  const std::size_t oldLength = work.size();
  if (width > kMaxRuleLineBytes) return 0;  // could never fit
  if (work.size() < static_cast<std::size_t>(offset)) {
    if (static_cast<long long>(offset) + width + 2 >= kMaxRuleLineBytes) return 0;
    work.resize(static_cast<std::size_t>(offset), ' ');
  }
  std::size_t at = static_cast<std::size_t>(offset);
  for (int j = 0; j <= width + 2; j += 2) {
    while (at < oldLength && IsControlCodeAt(work, at)) at += 2;
    if (at + 2 > static_cast<std::size_t>(kMaxRuleLineBytes)) return 0;
    // Overwriting a single byte and the lead byte behind it would tear a character in half.
    if (at < work.size() && !IsTextLeadByte(work[at]) && at + 1 < work.size() && IsTextLeadByte(work[at + 1])) return 0;
    int oldRight = 0, oldUp = 0, oldLeft = 0, oldDown = 0;
    // Arms are read only from the original text, so that the new line joins what it crosses.
    if (at + 1 < work.size() && at < oldLength) {
      UC b0 = static_cast<UC>(work[at]), b1 = static_cast<UC>(work[at + 1]);
      oldRight = Arm(b0, b1, kArmRight);
      oldUp = Arm(b0, b1, kArmUp);
      oldLeft = Arm(b0, b1, kArmLeft);
      oldDown = Arm(b0, b1, kArmDown);
    }
    int right, up, left, down;
    if (j == 0 || j == width + 2) {
      // A side runs through from top to bottom, while the top rule goes up only where a line
      // already came from above.
      up = (oldUp != 0 || top) ? oldUp : 1;
      down = oldDown != 0 ? oldDown : 1;
      if (j == 0) {
        right = top ? 1 : 0;
        left = oldLeft;
      } else {
        left = top ? 1 : 0;
        right = oldRight;
      }
    } else {
      // Between the corners nothing goes down into the box. The top rule keeps arms from above; in
      // a side row all four are 0 and the old text is wiped.
      down = 0;
      left = right = top ? 1 : 0;
      up = top ? oldUp : 0;
    }
    if (work.size() < at + 2) work.resize(at + 2, ' ');
    // The blanks must come first, because composing writes nothing when all arms are 0.
    work[at] = ' ';
    work[at + 1] = ' ';
    ComposeTableLineChar(&work[at], right, up, left, down, false);
    at += 2;
  }
  line = std::move(work);
  return 1;
}

}  // namespace textcore
