/*
 * Draws, thickens, thins and erases table lines made of two-byte characters whose four arms each
 * have a weight: 0 none, 1 thin, 2 thick. Each tool finds the stretch to change, then gives its
 * inner arms the new weight, while the outward arms at both ends and the arms across the line come
 * from what already stands there, so joins survive. Horizontal changes are built as one string and
 * put in with a single edit; vertical ones go line by line through PlaceVertical. Cells are two
 * display columns wide, but horizontal edits need byte offsets, and control codes take bytes
 * without taking a column. DrawLinesByBlock can also insert or delete a diagonal code.
 */
#include "editing/ruled_line_tools.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/efad_doc.h"
#include "editing/line_access.h"
#include "editing/line_drawing.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

using textcore::kArmDown;
using textcore::kArmLeft;
using textcore::kArmRight;
using textcore::kArmUp;

// Tells the user that some text was covered by newly added table lines.
constexpr std::string_view kCoveredText = "有文字被新增的表格线覆盖了";

void ReportCoveredText(document::CEFADDoc& doc) { doc.ShowCommandMessage(platform::G(kCoveredText)); }

// Both bytes of a code must lie inside the text, so a negative index or the line's last byte gives
// false.
bool IsCodeAt(std::string_view text, int i) {
  return i >= 0 && static_cast<std::size_t>(i) + 1 < text.size() && textcore::IsControlCode(text.data() + i);
}

// Takes a byte offset into the given text, whereas doc.GetTableLineArm takes a display column of
// the document's current line. The two numbers differ as soon as codes stand in front.
int Arm(std::string_view text, int i, int direction) { return textcore::TableLineArmAt(text, i, direction); }

// The thin, thick, none steps of a toggled arm.
int StepArm(int weight, int step) {
  if (step == 2) return 0;
  // Swaps thin and thick. A missing arm stays 0, so stepping an existing line never grows a branch
  // that was not there.
  return weight == 1 ? 2 : weight == 2 ? 1 : weight;
}

// A weight applied to an existing arm: 0 toggles, 1 or 2 set, negative
// erases.
int ApplyWeight(int arm, int weight) {
  if (weight < 0) return 0;
  // Repeated toggling runs 0, 1, 2, 0: a blank arm becomes thin, then thick, then goes away.
  if (weight == 0) return (arm + 1) % 3;
  return weight;
}

// The two bytes of a table-line character with these arms; two blanks when
// none has them.
std::string Compose(int right, int up, int left, int down, bool extend) {
  char out[2];
  // The arms go in as right, up, left, down. The result is two bytes in either case, so a cell
  // keeps its width even when its last arm is erased.
  if (textcore::ComposeTableLineChar(out, right, up, left, down, extend)) return std::string(out, 2);
  return "  ";
}

// The unit after the codes that start at i; the text's end when none.
int SkipCodesForward(std::string_view text, int i) {
  while (IsCodeAt(text, i)) i += 2;
  return i;
}

// The start of the unit before i that is not a code; -1 when none.
int PreviousNonCode(std::string_view text, int i) {
  while (i > 0) {
    // Steps back one byte, and a second one when that lands inside a two-byte character, so that p
    // is the start of a unit.
    int p = i - 1;
    if (p > 0 && !textcore::IsCharBoundary(text, p)) --p;
    if (!IsCodeAt(text, p)) return p;
    i = p;
  }
  return -1;
}

// Nearest table-line character before the offset and at or after `from`.
int PreviousTableLineChar(std::string_view text, int at) {
  // The negative length searches backwards, and the result is a distance back from `at`, not an
  // offset.
  const int back = textcore::FindTableLineChar(text, at, -at, textcore::kArmAny);
  return back < 0 ? -1 : at - back;
}
int NextTableLineChar(std::string_view text, int from) {
  if (from >= static_cast<int>(text.size())) return -1;
  const int found = textcore::FindTableLineChar(text, from, static_cast<int>(text.size()) - from, textcore::kArmAny);
  return found < 0 ? -1 : from + found;
}

// Short-- on a horizontal line: the piece between its junctions.
int ToggleExistingHorizontal(document::CEFADDoc& doc, int line, int column, int step) {
  const std::string text(doc.m_lines.Text(line));
  int first = column;
  int last = column;  // offset of the last character of the range
  if (Arm(text, column, kArmLeft)) {
    for (int p = column;;) {
      const int q = PreviousNonCode(text, p);
      // Two characters belong to one line only when their arms face each other. Codes between them
      // were skipped and do not break it.
      if (q < 0 || !textcore::IsTableLineCharAt(text, static_cast<std::size_t>(q)) || !Arm(text, q, kArmRight)) break;
      first = q;
      // A junction or a loose end is still part of the range, as its last character, because its
      // inward arm has to change too.
      if (!Arm(text, q, kArmLeft) || Arm(text, q, kArmUp) || Arm(text, q, kArmDown)) break;
      p = q;
    }
  }
  if (Arm(text, column, kArmRight)) {
    for (int p = column;;) {
      const int q = SkipCodesForward(text, p + 2);
      if (!textcore::IsTableLineCharAt(text, static_cast<std::size_t>(q)) || !Arm(text, q, kArmLeft)) break;
      last = q;
      if (!Arm(text, q, kArmRight) || Arm(text, q, kArmUp) || Arm(text, q, kArmDown)) break;
      p = q;
    }
  }
  std::string rebuilt;
  for (int i = first; i < last + 2;) {
    const std::size_t length = textcore::UnitLength(text, static_cast<std::size_t>(i));
    if (length == 2 && textcore::IsTableLineCharAt(text, static_cast<std::size_t>(i))) {
      // The outward arms of the two end characters belong to the neighbouring pieces and stay. In
      // ├──┬ with step 2, ├ loses only its right arm and ┬ only its left one, while the two
      // between become blanks.
      const int left = i == first ? Arm(text, i, kArmLeft) : StepArm(Arm(text, i, kArmLeft), step);
      const int right = i == last ? Arm(text, i, kArmRight) : StepArm(Arm(text, i, kArmRight), step);
      rebuilt += Compose(right, Arm(text, i, kArmUp), left, Arm(text, i, kArmDown), false);
    } else {
      rebuilt.append(text, static_cast<std::size_t>(i), length);
    }
    i += static_cast<int>(length);
  }
  // ReplaceText is given the offset plus one, whereas InsertText and DeleteText in this file are
  // given the plain offset.
  doc.ReplaceText(line, first + 1, last + 2 - first, rebuilt.data(), static_cast<int>(rebuilt.size()));
  return 1;
}

// Short-- elsewhere: a new line between the nearest table-line characters.
int NewHorizontal(document::CEFADDoc& doc, int line, int column) {
  const std::string text(doc.m_lines.Text(line));
  const int here = column < static_cast<int>(text.size()) ? column : -1;
  const bool onTableLine = here >= 0 && textcore::IsTableLineCharAt(text, static_cast<std::size_t>(here));
  const int left = PreviousTableLineChar(text, column);
  const int after =
      here >= 0 ? here + static_cast<int>(textcore::UnitLength(text, static_cast<std::size_t>(here))) : column;
  const int right = NextTableLineChar(text, after);
  if (left < 0 && right < 0) return 0;
  // With a table-line character on one side only, the character at the position must serve as the
  // other end; otherwise there is nothing to draw to.
  if ((left < 0 || right < 0) && !onTableLine) return 0;
  // Thin unless an end already has a horizontal arm. The arm facing the gap counts before the one
  // facing away, and the right end overrides the left.
  int weight = 1;
  if (left >= 0) {
    if (const int r = Arm(text, left, kArmRight)) weight = r;
    else if (const int l = Arm(text, left, kArmLeft)) weight = l;
  }
  if (right >= 0) {
    if (const int l = Arm(text, right, kArmLeft)) weight = l;
    else if (const int r = Arm(text, right, kArmRight)) weight = r;
  }
  const int start = left >= 0 ? left : column;
  const int end = right >= 0 ? right + 2 : after;
  // Codes stay in front; table lines and blanks go; other text is covered.
  std::string codes;
  bool covered = false;
  // Counts display columns, so codes are left out. It fixes how many cells replace the old
  // stretch.
  int width = 0;
  for (int i = start; i < end;) {
    const std::size_t length = textcore::UnitLength(text, static_cast<std::size_t>(i));
    const std::string_view unit = std::string_view(text).substr(static_cast<std::size_t>(i), length);
    if (length == 2 && textcore::IsControlCode(unit.data())) codes += unit;
    else width += static_cast<int>(length);
    if (IsCoveredText(unit)) covered = true;
    i += static_cast<int>(length);
  }
  const int startColumn = textcore::DisplayWidth(text, start);
  // With startColumn 4 and width 6 the cells are at 4, 6 and 8, so lastCell is 4 + (3 - 1) * 2 =
  // 8.
  const int lastCell = startColumn + (width / 2 - 1) * 2;
  // With an odd width of 7 from column 4, the closing character starts at column 9 while lastCell
  // is 8, so its outward arm is read from its own offset rather than by column.
  const int ownRightOfLast = right >= 0 ? Arm(text, right, kArmRight) : doc.GetTableLineArm(line, lastCell, kArmRight);
  std::string built = codes;
  for (int c = startColumn; c + 1 < startColumn + width; c += 2) {
    const int l = c == startColumn ? doc.GetTableLineArm(line, c, kArmLeft) : weight;
    const int r = c == lastCell ? ownRightOfLast : weight;
    // A line above that points down, or one below that points up, gets a matching arm here, which
    // turns a plain cell into a junction. The document must still be unedited while these arms are
    // read.
    built += Compose(r, doc.GetTableLineArm(line - 1, c, kArmDown), l, doc.GetTableLineArm(line + 1, c, kArmUp), true);
  }
  // The cells cover an even number of columns; the blank fills the odd one, so the text behind
  // does not shift.
  if (width % 2) built += ' ';
  doc.ReplaceText(line, start + 1, end - start, built.data(), static_cast<int>(built.size()));
  if (covered) ReportCoveredText(doc);
  return 1;
}

// A table-line character at display column c with the arms of its
// neighbours two columns away; true when text was covered.
bool PlaceVertical(document::CEFADDoc& doc, int line, int c, int up, int down, bool extend) {
  // The side arms follow the neighbours, not the old character: a ┼ with a line to its left and a
  // blank to its right comes out as ┤.
  const int left = c >= 2 ? doc.GetTableLineArm(line, c - 2, kArmRight) : 0;
  const int right = doc.GetTableLineArm(line, c + 2, kArmLeft);
  return PutAtDisplayColumn(doc, line, c, Compose(right, up, left, down, extend));
}

}  // namespace

int ToggleShortHorizontalLine(document::CEFADDoc& doc, int line, int& column, int step) {
  if (!LineExists(doc, line)) return 0;
  const std::string_view text = doc.m_lines.Text(line);
  if (column < 0 || column >= static_cast<int>(text.size())) return 0;
  // The caller's column moves past the codes even when nothing is drawn afterwards.
  column = SkipCodesForward(text, column);
  // A character with only vertical arms does not count as an existing horizontal line; it can
  // become an end or a crossing of a new one.
  if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(column)) &&
      (Arm(text, column, kArmLeft) || Arm(text, column, kArmRight)))
    return ToggleExistingHorizontal(doc, line, column, step);
  return NewHorizontal(doc, line, column);
}

int ToggleShortVerticalLine(document::CEFADDoc& doc, int line, int& column, int step) {
  if (!LineExists(doc, line) || column < 0) return 0;
  std::string_view text = doc.m_lines.Text(line);
  int up = 0, down = 0;
  if (column < static_cast<int>(text.size())) {
    const int at = SkipCodesForward(text, column);
    // Only a table-line character at an even offset is taken as the line to toggle. Otherwise up
    // and down stay 0 and the code below tries to draw a new line.
    if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(at)) && at % 2 == 0) {
      column = at;
      up = Arm(text, at, kArmUp);
      down = Arm(text, at, kArmDown);
    }
  }
  int c = textcore::DisplayWidth(text, column);
  if (up || down) {
    // The vertical line between its junctions.
    int first = line, last = line;
    if (up) {
      // Climbs while the line above points down at column c, and stops on the first junction or
      // loose end, which is included.
      for (int l = line - 1; l >= 0 && doc.GetTableLineArm(l, c, kArmDown); --l) {
        first = l;
        if (doc.GetTableLineArm(l, c, kArmLeft) || doc.GetTableLineArm(l, c, kArmRight) ||
            !doc.GetTableLineArm(l, c, kArmUp))
          break;
      }
    }
    if (down) {
      for (int l = line + 1; LineExists(doc, l) && doc.GetTableLineArm(l, c, kArmUp); ++l) {
        last = l;
        if (doc.GetTableLineArm(l, c, kArmLeft) || doc.GetTableLineArm(l, c, kArmRight) ||
            !doc.GetTableLineArm(l, c, kArmDown))
          break;
      }
    }
    // The end cells take their outward arms from the lines just outside the range, so a line going
    // on past a junction stays connected and keeps its weight.
    const int above = doc.GetTableLineArm(first - 1, c, kArmDown);
    const int below = doc.GetTableLineArm(last + 1, c, kArmUp);
    for (int l = first; l <= last; ++l) {
      if (!doc.GetTableLineArm(l, c, textcore::kArmAny)) continue;
      const int u = l == first ? above : StepArm(doc.GetTableLineArm(l, c, kArmUp), step);
      const int d = l == last ? below : StepArm(doc.GetTableLineArm(l, c, kArmDown), step);
      PlaceVertical(doc, l, c, u, d, true);
    }
    return 1;
  }
  // A new line between the nearest table-line characters above and below.
  if (c % 2) {
    // Cells start at even columns, so an odd position moves one to the right, and the caller's
    // column moves with it.
    ++c;
    ++column;
  }
  int top = -1, bottom = -1;
  for (int l = line - 1; l >= 0 && top < 0; --l)
    if (doc.GetTableLineArm(l, c, textcore::kArmAny)) top = l;
  for (int l = line + 1; l <= doc.m_lines.GetUpperBound() && bottom < 0; ++l)
    if (doc.GetTableLineArm(l, c, textcore::kArmAny)) bottom = l;
  const bool own = doc.GetTableLineArm(line, c, textcore::kArmAny) != 0;
  if (top < 0 && bottom < 0) return 0;
  if ((top < 0 || bottom < 0) && !own) return 0;
  // The new line continues the weight of the line above the top end, else of the one below the
  // bottom end, else it is thin.
  int weight = 1;
  if (top >= 0 && doc.GetTableLineArm(top, c, kArmUp)) weight = doc.GetTableLineArm(top, c, kArmUp);
  else if (bottom >= 0 && doc.GetTableLineArm(bottom, c, kArmDown)) weight = doc.GetTableLineArm(bottom, c, kArmDown);
  const int first = top >= 0 ? top : line;
  const int last = bottom >= 0 ? bottom : line;
  bool covered = false;
  for (int l = first; l <= last; ++l) {
    const int u = l == first ? doc.GetTableLineArm(l - 1, c, kArmDown) : weight;
    const int d = l == last ? doc.GetTableLineArm(l + 1, c, kArmUp) : weight;
    if (PlaceVertical(doc, l, c, u, d, true)) covered = true;
  }
  if (covered) ReportCoveredText(doc);
  return 1;
}

int DrawLinesByBlock(document::CEFADDoc& doc, int& line, int& column, int weight, bool alwaysDiagonal, bool upward) {
  if (doc.m_blockType != document::kRectBlock || doc.m_blockLineCount < 1) return kDrewNothing;
  const int count = doc.m_blockLineCount;
  const int firstLine = doc.m_blockFirstLine;
  const int lastLine = firstLine + count - 1;
  const int startColumn = doc.m_blockStartColumn;
  const int endColumn = doc.m_blockEndColumn;
  // The bounds are copied first because the block is gone from here on, even when kDrewNothing is
  // returned further down.
  doc.DropBlock();
  const auto text = [&](int l) { return LineExists(doc, l) ? doc.m_lines.Text(l) : std::string_view(); };

  // A diagonal: the "^\(rows,half width)" code at the block's top left.
  if ((count > 1 && std::abs(endColumn - startColumn) > 1) || alwaysDiagonal) {
    // Four lines give 3 rows, or -3 when upward. With columns 10 and 22, half is 6 and the code
    // reads ^\(3,6); half turns negative when the block's end lies left of its start on the page.
    const int rows = upward ? 1 - count : count - 1;
    int half = std::abs(endColumn - startColumn) / 2;
    if (count > 1 &&
        textcore::DisplayWidth(text(lastLine), endColumn) < textcore::DisplayWidth(text(firstLine), startColumn))
      half = -half;
    if (alwaysDiagonal && count == 1 && half > 1) --half;
    std::string code = "^\\(" + std::to_string(rows) + "," + std::to_string(half) + ")";
    textcore::MaskAsciiAsCodes(code);
    // A view into the document's line, so it must not be read after the insert or delete below.
    const std::string_view body = text(firstLine);
    int at = startColumn;
    if (at > 0 && at < static_cast<int>(body.size()) && !textcore::IsCharBoundary(body, at)) --at;
    at = SkipCodesForward(body, at);
    // The run of codes just before the place.
    int runStart = at;
    while (runStart >= 2 && IsCodeAt(body, runStart - 2) && textcore::IsCharBoundary(body, runStart - 2)) runStart -= 2;
    int found = -1;
    // Looks for the identical code among those standing directly before the place. If it is there,
    // weight 0 or less removes it and a positive weight leaves it; if not, weight 0 or more
    // inserts it.
    for (int i = runStart; i + static_cast<int>(code.size()) <= at; i += 2)
      if (body.substr(static_cast<std::size_t>(i), code.size()) == code) {
        found = i;
        break;
      }
    if (found >= 0) {
      if (weight <= 0) {
        doc.DeleteText(firstLine, found, static_cast<int>(code.size()));
        at = found;
      }
    } else if (weight >= 0) {
      doc.InsertText(firstLine, at, code);
    }
    line = firstLine;
    column = at;
    return kDrewDiagonal;
  }

  bool covered = false;
  if (count > 1) {
    // A vertical line down the block's column.
    int c = textcore::DisplayWidth(text(firstLine), startColumn);
    c += c & 1;
    // The block may end below the last line of the text; the line has to exist before the loop
    // puts a cell on it.
    if (lastLine > doc.m_lines.GetUpperBound()) doc.InsertLine(lastLine);
    const int above = doc.GetTableLineArm(firstLine - 1, c, kArmDown);
    const int below = doc.GetTableLineArm(lastLine + 1, c, kArmUp);
    for (int l = firstLine; l <= lastLine; ++l) {
      // Each arm is toggled or set on its own, so with weight 0 a column of mixed thin and missing
      // arms becomes thick and thin, not uniform.
      const int u = l == firstLine ? above : ApplyWeight(doc.GetTableLineArm(l, c, kArmUp), weight);
      const int d = l == lastLine ? below : ApplyWeight(doc.GetTableLineArm(l, c, kArmDown), weight);
      if (PlaceVertical(doc, l, c, u, d, weight >= 0)) covered = true;
    }
    if (covered) ReportCoveredText(doc);
    return kDrewVertical;
  }

  // A horizontal line along the block's one line.
  if (!LineExists(doc, firstLine)) return kDrewNothing;
  const std::string body(text(firstLine));
  const int smaller = std::min(startColumn, endColumn);
  int larger = std::max(startColumn, endColumn);
  // The character at the block's right edge is included whole.
  if (larger < static_cast<int>(body.size())) larger += static_cast<int>(textcore::UnitLength(body, larger));
  int from = textcore::DisplayWidth(body, smaller);
  int to = textcore::DisplayWidth(body, larger);
  // On plain ASCII text, offsets 3 to 9 become columns 3 to 10 and, rounded up to even, 4 to 10:
  // three cells at 4, 6 and 8. A stretch of a single cell draws nothing.
  from += from & 1;
  to += to & 1;
  if (to - from <= 2) return kDrewNothing;
  const int cells = (to - from) / 2;
  std::string built;
  // The byte range of the display columns, codes kept in front.
  int start = textcore::ColumnToOffset(body, from, false);
  int end = textcore::ColumnToOffset(body, to, false);
  bool leadBlank = false, trailBlank = false;
  // When the first cell would cut a two-byte character in half, the whole character is replaced
  // and a blank stands in for its other half: with one at columns 3 and 4 and from 4, column 3
  // becomes a blank. The end is handled the same way.
  if (start < static_cast<int>(body.size()) && !textcore::IsCharBoundary(body, start)) {
    --start;
    leadBlank = true;
  }
  if (end < static_cast<int>(body.size()) && !textcore::IsCharBoundary(body, end)) {
    ++end;
    trailBlank = true;
  }
  end = std::min(end, static_cast<int>(body.size()));
  for (int i = std::min(start, static_cast<int>(body.size())); i < end;) {
    const std::size_t length = textcore::UnitLength(body, static_cast<std::size_t>(i));
    const std::string_view unit = std::string_view(body).substr(static_cast<std::size_t>(i), length);
    if (length == 2 && textcore::IsControlCode(unit.data())) built += unit;
    if (IsCoveredText(unit)) covered = true;
    i += static_cast<int>(length);
  }
  if (leadBlank) built += ' ';
  for (int k = 0; k < cells; ++k) {
    const int c = from + 2 * k;
    // The outermost arms only answer neighbours that point at the line; the weight applies between
    // cells, so drawing beside blank space leaves no stub.
    const int left = k == 0 ? doc.GetTableLineArm(firstLine, c - 2, kArmRight)
                            : ApplyWeight(doc.GetTableLineArm(firstLine, c, kArmLeft), weight);
    const int right = k == cells - 1 ? doc.GetTableLineArm(firstLine, c + 2, kArmLeft)
                                     : ApplyWeight(doc.GetTableLineArm(firstLine, c, kArmRight), weight);
    built += Compose(right, doc.GetTableLineArm(firstLine - 1, c, kArmDown), left,
                     doc.GetTableLineArm(firstLine + 1, c, kArmUp), weight >= 0);
  }
  if (trailBlank) built += ' ';
  // Beyond the line's text there are no bytes to replace, so the cells are inserted instead.
  if (start >= static_cast<int>(body.size())) doc.InsertText(firstLine, start, built);
  else doc.ReplaceText(firstLine, start + 1, end - start, built.data(), static_cast<int>(built.size()));
  if (covered) ReportCoveredText(doc);
  return kDrewHorizontal;
}

}  // namespace editing
