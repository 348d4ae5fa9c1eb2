/*
 * Carries out the editing keys that work on lines: splitting at Enter, deleting forwards and
 * backwards, killing a line and clearing one side of the cursor. With the line lock on, text
 * inside a table cell is handled by display width, so removed columns are made up with blanks and
 * the borders stay in line; elsewhere text moves freely and may be re-flowed. Backward deletion
 * places the cursor and then runs the forward deletion, which joins lines or cells at the end of
 * their text. Offsets count bytes, while GetTableCell takes a 1-based display column, hence the +
 * 1 after a 0-based DisplayColumn.
 */
#include "editing/line_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "editing/line_access.h"
#include "editing/block_model.h"
#include "editing/edit_hooks.h"
#include "editing/paragraph_reform.h"
#include "editing/words_reflow.h"
#include "editing/table_editing.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

using document::CEFADDoc;

namespace {

constexpr char kHardReturn = 0x0A;
constexpr char kSoftReturn = 0x0D;

// The display column (1-based) of the first non-blank character of a line.
int LineIndent(const CEFADDoc& doc, int line) {
  int displayColumn = 0, length = 0, margin = 0, width = 0;
  return GetLineIndent(doc, line, displayColumn, length, margin, width);
}

// -------------------------------------------------------------------------------

int LineLength(const CEFADDoc& doc, int line) { return static_cast<int>(LineText(doc, line).size()); }

// 0-based display column of a byte column (codes hidden; past the end the
// gap counts).
int DisplayColumn(std::string_view text, int column) { return textcore::DisplayWidth(text, std::max(column, 0)); }

// A line, with the line lock on, that holds a table-line character with an
// up or a down arm.
bool IsTableLine(const CEFADDoc& doc, int line) {
  if (!doc.m_lineLock || !LineExists(doc, line)) return false;
  const std::string_view text = LineText(doc, line);
  const int n = static_cast<int>(text.size());
  return textcore::FindTableLineChar(text, 0, n, textcore::kArmUp) >= 0 ||
         textcore::FindTableLineChar(text, 0, n, textcore::kArmDown) >= 0;
}

// The tab stop at or left of a display column (0 before the first stop).
int TabColumnAt(const CEFADDoc& doc, int displayColumn) {
  // The loop relies on ascending stops. With a last stop of 24, column 27 gives 24 and column 47
  // gives 47 - (47 - 30) % 10 = 40; without stops column 25 gives 20.
  int stop = 0;
  int last = 0;
  for (std::uint16_t s : doc.m_tabStops) {
    if (s > displayColumn) return stop;
    stop = s;
    last = s;
  }
  // Beyond the last stop: every 10 columns from the first multiple of 10
  // above it.
  const int first = (last / 10 + 1) * 10;
  if (displayColumn < first) return stop;
  return displayColumn - (displayColumn - first) % 10;
}

// This is the column where SplitLine starts the continuation for indent mode 2, so the cursor
// lands on its first character: with left margin 5 both give 8. The two must change together.
int FirstLineIndentColumn(const CEFADDoc& doc) { return doc.m_typesetAutoBounds ? 4 : doc.m_leftMargin + 3; }

bool IsBlankLine(const CEFADDoc& doc, int line) {
  return !LineExists(doc, line) || textcore::TrimmedLength(LineText(doc, line)) == 0;
}

// The byte length of the character (or two-byte code) at the column.
int CharLengthAt(std::string_view text, int column) {
  return static_cast<int>(textcore::UnitLength(text, static_cast<std::size_t>(column)));
}

void MakeTemporaryBlock(CEFADDoc& doc, int line, int lineCount, int first, int last) {
  TakeBlockOwnership(doc);
  doc.m_blockType = document::kTemporaryBlock;
  doc.m_blockFirstLine = line;
  doc.m_blockLineCount = lineCount;
  doc.m_blockStartColumn = first;
  doc.m_blockEndColumn = last;
}

// Where a block position ends up after a split of `line` at `offset` with
// the continuation indented by `indent`.
void MoveBlockPositionForSplit(int& line, std::int32_t& column, int splitLine, int offset, int indent, bool isStart) {
  // Split at offset 10 with indent 4, a position at column 12 goes to column 6 of the new line. A
  // block start exactly on the split goes along with the text behind it, while an end there stays,
  // since the text before it stays.
  if (line > splitLine) {
    ++line;
  } else if (line == splitLine && (isStart ? column >= offset : column > offset)) {
    ++line;
    column = column - offset + indent;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Splitting

int SplitLine(CEFADDoc& doc, int line, int column, int indentMode, int lineEnd) {
  if (!LineExists(doc, line)) return 0;
  std::string_view text = LineText(doc, line);
  const int length = static_cast<int>(text.size());
  column = std::max(column, 0);
  if (column < length && !textcore::IsCharBoundary(text, column)) --column;  // never inside a character
  // In typeset mode blanks at the split stay on the upper line, so the continuation begins with
  // text at its indent. A soft return with indent mode 0 is left out: it splits exactly at the
  // given column.
  if (doc.m_typesetMode != 0 && !(indentMode == 0 && lineEnd == kSoftReturn)) {
    while (column < length && textcore::IsBlank(static_cast<unsigned char>(text[static_cast<std::size_t>(column)])))
      ++column;
  }
  int indent = 0;
  // Left margin 5 gives 4 for mode 1 and 8 for mode 2; with automatic bounds the results are 0 and
  // 4.
  if (indentMode == 1 || indentMode == 2) indent = doc.m_typesetAutoBounds ? 0 : std::max(doc.m_leftMargin - 1, 0);
  const int softPart = indent;
  if (indentMode == 2) indent += 4;

  // The block keeps covering the same text, except a temporary block, a
  // character block inside one table column over several lines and a
  // rectangle the split cuts through.
  document::DocEditingState saved = doc;
  bool keepBlock = doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0;
  if (keepBlock) {
    const int first = doc.m_blockFirstLine;
    const int last = first + doc.m_blockLineCount - 1;
    int cell = 0;
    if (doc.m_blockType == document::kTemporaryBlock) keepBlock = false;
    else if (doc.m_blockType == document::kCharBlock && doc.m_blockLineCount > 1 && doc.BlockInOneTableColumn(&cell))
      keepBlock = false;
    else if (doc.m_blockType == document::kRectBlock && line >= first && line <= last) keepBlock = false;
  }
  if (keepBlock) {
    // The new position is worked out in the copy before the edit and written back after it, so
    // nothing the line edits do to the block fields counts.
    int first = saved.m_blockFirstLine;
    int last = first + saved.m_blockLineCount - 1;
    if (saved.m_blockType == document::kLineBlock) {
      if (first > line) ++first;
      if (last >= line) ++last;
    } else if (saved.m_blockType == document::kRectBlock) {
      if (first > line) ++first, ++last;
    } else {
      MoveBlockPositionForSplit(first, saved.m_blockStartColumn, line, column, indent, true);
      MoveBlockPositionForSplit(last, saved.m_blockEndColumn, line, column, indent, false);
    }
    saved.m_blockFirstLine = first;
    saved.m_blockLineCount = last - first + 1;
  }

  const bool textFollows = column < length;
  // At the end of the last line nothing is inserted, though 1 is still returned; Enter appends its
  // own empty line in that case.
  if (textFollows || line < doc.m_lines.GetUpperBound()) {
    const int oldEnd = static_cast<unsigned char>(doc.m_lines.LineEnd(line)) & 0x0F;
    doc.InsertLine(line + 1);
    // The new line inherits the old line end and the upper line gets the requested one, so a
    // paragraph still ends where it ended before.
    doc.SetLineEndKind(line + 1, oldEnd);
    doc.SetLineEndKind(line, lineEnd);
    if (textFollows) {
      doc.MoveTextToLine(line, column, length - column, line + 1, indent);
      if (softPart > 1) doc.ReplaceText(line + 1, -1, softPart - 1, nullptr, softPart - 1);
    }
  }
  if (keepBlock) {
    doc.m_blockType = saved.m_blockType;
    doc.m_blockFirstLine = saved.m_blockFirstLine;
    doc.m_blockLineCount = saved.m_blockLineCount;
    doc.m_blockStartColumn = saved.m_blockStartColumn;
    doc.m_blockEndColumn = saved.m_blockEndColumn;
  } else {
    doc.DropBlock();
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Enter

namespace {

// Splits with a new line appended when the cursor stood at the end of the
// last line; the cursor goes to `newColumn` of the next line.
void SplitAndMoveDown(CEFADDoc& doc, int& line, int& column, int indentMode, int newColumn) {
  if (LineExists(doc, line)) {
    const bool appendLine = line == doc.m_lines.GetUpperBound() && column >= LineLength(doc, line);
    SplitLine(doc, line, column, indentMode, kHardReturn);
    if (appendLine) doc.InsertLine(line + 1);
  }
  ++line;
  column = newColumn;
}

// The walk down the lines below at the cursor's display column (line lock
// on): to the same cell of the next text row, over rule rows.
int WalkToNextCell(CEFADDoc& doc, int& line, int& column, int displayColumn, int tabColumn) {
  // Each line below is judged at the cursor's display column. A border to the left on a text row
  // means a cell was reached; a rule piece at the cursor means the walk goes on; a line that is
  // too short, or has neither, ends the walk with 0. Past the last line the cursor is left one
  // line beyond the text.
  const bool insert = doc.m_insertMode != 0;
  for (int l = line + 1;; ++l) {
    if (!LineExists(doc, l)) {
      line = l;
      column = insert ? 0 : tabColumn;
      return 0;
    }
    const std::string_view text = LineText(doc, l);
    const int n = static_cast<int>(text.size());
    bool endWalk = textcore::DisplayWidth(text) <= displayColumn;
    if (!endWalk) {
      const int at = textcore::ColumnToOffset(text, displayColumn, false);
      const int before = at > 0 ? static_cast<int>(textcore::UnitStartAt(text, static_cast<std::size_t>(at - 1))) : -1;
      int after = at;
      if (after < n) after += textcore::SkipControlCodes(text.substr(static_cast<std::size_t>(after)));
      const auto byteAt = [&](int i) { return i >= 0 && i < n ? static_cast<unsigned char>(text[i]) : 0; };
      const int back = at > 0 ? textcore::FindTableLineChar(text, at, -at, -textcore::kArmRight) : -1;
      if ((byteAt(before) != 0xA9 || byteAt(after) != 0xA9) && back >= 0) {
        line = l;
        // back is the distance to the border and 2 its byte length: with at 20 and back 6 the
        // border starts at 14 and the cell at 16.
        column = at - back + 2;
        return textcore::CountTableCells(text, displayColumn + 1);
      }
      const auto isRulePiece = [&](int i) {
        return i >= 0 && i + 1 < n && byteAt(i) == 0xA9 && (byteAt(i + 1) == 0xA4 || byteAt(i + 1) == 0xA5);
      };
      if (isRulePiece(after) || isRulePiece(before)) continue;
    }
    line = l;
    column = insert ? 0 : textcore::ColumnToOffset(text, tabColumn, false);
    return 0;
  }
}

}  // namespace

int NewLineAtCaret(CEFADDoc& doc, int& line, int& column) {
  const bool insert = doc.m_insertMode != 0;
  const bool lock = doc.m_lineLock != 0;
  const bool typeset = doc.m_typesetMode != 0;
  const std::string_view text = LineText(doc, line);
  // The display column and tab stop are taken now, because after a split the line no longer holds
  // the text to measure them by.
  const int displayColumn = DisplayColumn(text, column);
  int tabColumn = TabColumnAt(doc, displayColumn);
  const bool tableLine = IsTableLine(doc, line);

  if (!insert && !lock && !typeset) {
    ++line;
    column = 0;
    return 0;
  }
  if (!typeset && insert && (!lock || !tableLine)) {
    SplitAndMoveDown(doc, line, column, 0, 0);
    return 0;
  }
  if (typeset && !lock) {
    if (insert) {
      SplitAndMoveDown(doc, line, column, 2, FirstLineIndentColumn(doc));
    } else {
      ++line;
      column = IsBlankLine(doc, line) ? FirstLineIndentColumn(doc) : 0;
    }
    return 0;
  }
  if (typeset && insert) {
    if (!tableLine) {
      SplitAndMoveDown(doc, line, column, 2, FirstLineIndentColumn(doc));
      // The cursor line is now the continuation. It is re-flowed only when it has text and ends in
      // a soft return, that is, when more lines of the paragraph follow.
      if (doc.m_autoReform && GetLineType(doc, line) == kSoftReturn && !IsBlankLine(doc, line))
        ReflowAtCaret(doc, line, column, 0);
      return 0;
    }
    int start = 0, cellLength = 0;
    const int width = textcore::GetTableCell(text, displayColumn + 1, &start, &cellLength);
    if (width >= 2 && column < static_cast<int>(text.size())) {
      // SplitTableCell takes a 1-based position. On 0 nothing was split, so the cursor stays;
      // otherwise the cell below is looked up by display column, because its byte offset can
      // differ where one line holds codes.
      if (SplitTableCell(doc, line, column + 1) == 0) return 0;
      ++line;
      const std::string_view below = LineText(doc, line);
      int belowStart = 0;
      if (textcore::GetTableCell(below, displayColumn + 1, &belowStart, nullptr) >= 2) {
        column = belowStart;
        return textcore::CountTableCells(below, displayColumn + 1);
      }
      column = 0;
      return 0;
    }
  }
  if (typeset && !insert && tabColumn == 0 && IsBlankLine(doc, line + 1)) tabColumn = FirstLineIndentColumn(doc);
  // The line lock is on and the cursor leaves a table cell (or moves on in
  // overwrite mode): the cell is finished, then the cursor walks down.
  OnCellEdited(doc, line, column);
  return WalkToNextCell(doc, line, column, displayColumn, tabColumn);
}

// ---------------------------------------------------------------------------
// Line type and the Back-char buffer

int GetLineType(const CEFADDoc& doc, int line, int* length) {
  // A caller that asks for the length gets it negated when the line holds a column separator or
  // has a repeated-character count above 6, so the sign has to be tested before the value is used
  // as a length.
  int n = 0;
  const int kind = doc.GetLineType(line, &n);
  if (length) {
    const std::string_view text = LineText(doc, line);
    if (LineExists(doc, line) && (textcore::FindColumnSeparator(text, n) >= 0 || textcore::RepeatedCharCount(text) > 6))
      n = -n;
    *length = LineExists(doc, line) ? n : 0;
  }
  return kind;
}

void RememberDeletedChar(CEFADDoc& doc, std::string_view character) {
  auto& buffer = doc.m_deletedText;
  using Buffer = document::DocEditingState::DeletedTextBuffer;
  // Flags of 0 switch the recording off. The first character after the run flag was cleared
  // replaces the old text, and later ones extend it.
  if (buffer.flags == 0 || character.empty()) return;
  if (!(buffer.flags & Buffer::kHoldsRun)) {
    buffer.text.assign(character);
    buffer.flags |= Buffer::kHoldsRun;
    return;
  }
  while (!buffer.text.empty() && buffer.text.size() + character.size() > Buffer::kCapacity)
    buffer.text.erase(0, textcore::UnitLength(buffer.text, 0));
  // Text order is kept either way: deleting c, b, a backwards puts each in front and gives abc.
  if (buffer.flags & Buffer::kDeletingForward) buffer.text.append(character);
  else buffer.text.insert(0, character);
}

// ---------------------------------------------------------------------------
// Pulling a table column up

void PullColumnCellsUp(CEFADDoc& doc, int line, int displayColumn) {
  // The cell at displayColumn (1-based) is dropped and the cells under it move up one row each.
  // The run ends at the first line whose cell has another width or start column.
  if (!LineExists(doc, line)) return;
  int start = 0, length = 0;
  const int width = textcore::GetTableCell(LineText(doc, line), displayColumn, &start, &length);
  if (width < 1) return;
  const int cellColumn = DisplayColumn(LineText(doc, line), start);
  // The rows of the same table column below, found before anything moves.
  struct Row {
    int start, length;
  };
  std::vector<Row> rows{{start, length}};
  for (int l = line + 1; LineExists(doc, l); ++l) {
    int s = 0, n = 0;
    const std::string_view text = LineText(doc, l);
    if (textcore::GetTableCell(text, displayColumn, &s, &n) != width || DisplayColumn(text, s) != cellColumn) break;
    rows.push_back({s, n});
  }
  // The top cell is emptied first, then each row fills the gap left by the one before. rows[k -
  // 1].start is still valid there, since only bytes from that offset on have been removed.
  if (rows[0].length > 0) doc.DeleteText(line, rows[0].start, rows[0].length);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const int l = line + static_cast<int>(k);
    if (rows[k].length > 0) doc.MoveTextToLine(l, rows[k].start, rows[k].length, l - 1, rows[k - 1].start);
  }
  const int last = line + static_cast<int>(rows.size()) - 1;
  // The last row has given its text away, so blanks of the full cell width put its right border
  // back in place.
  doc.InsertSpaces(last, rows.back().start, width);
}

// ---------------------------------------------------------------------------
// Del

namespace {

// Del inside a table cell in typeset mode at the end of the cell's text:
// the start of the same cell in the next line comes up to the cursor.
void JoinCellWithNext(CEFADDoc& doc, int line, int column, int cellStart, int cellLength) {
  const std::string_view text = LineText(doc, line);
  const int cellEnd = cellStart + cellLength;
  const int cellColumn = DisplayColumn(text, cellStart);
  const int cellWidth = textcore::DisplayWidth(text.substr(static_cast<std::size_t>(cellStart)), cellLength);
  const int below = line + 1;
  if (!LineExists(doc, below)) return;
  const std::string_view lower = LineText(doc, below);
  int lowerStart = 0, lowerLength = 0;
  // The two cells must have the same width and start column; otherwise they are not one table
  // column and nothing is joined.
  if (textcore::GetTableCell(lower, cellColumn + 1, &lowerStart, &lowerLength) != cellWidth ||
      DisplayColumn(lower, lowerStart) != cellColumn)
    return;
  const int room = DisplayColumn(text, cellEnd) - DisplayColumn(text, column);
  // The leading characters of the lower cell that fit, with their codes.
  const std::string_view cell =
      lower.substr(static_cast<std::size_t>(lowerStart), static_cast<std::size_t>(lowerLength));
  // Codes take bytes but no room, so take counts bytes and width counts columns: two letters and
  // one two-byte code give take 4 and width 2.
  int take = 0, width = 0;
  for (std::size_t i = 0; i < cell.size();) {
    const int n = static_cast<int>(textcore::UnitLength(cell, i));
    const int w = textcore::IsControlCodeAt(cell, i) ? 0 : n;
    if (width + w > room) break;
    width += w;
    i += static_cast<std::size_t>(n);
    take = static_cast<int>(i);
  }
  if (width == 0) return;
  // The upper cell gives up bytes of the same width after the cursor.
  int give = 0, given = 0;
  while (given < width && column + give < cellEnd) {
    const int n = CharLengthAt(text, column + give);
    given += textcore::IsControlCodeAt(text, static_cast<std::size_t>(column + give)) ? 0 : n;
    give += n;
  }
  // Room is cleared before the text comes in, and the lower cell is filled up at its end: with 6
  // columns of room and a lower cell of 10, 6 move up, 4 slide left and 6 blanks follow. Both
  // right borders keep their column.
  doc.DeleteText(line, column, give);
  doc.MoveTextToLine(below, lowerStart, take, line, column);
  doc.InsertSpaces(below, lowerStart + lowerLength - take, width);
  const std::string_view rest =
      LineText(doc, below)
          .substr(static_cast<std::size_t>(lowerStart), static_cast<std::size_t>(lowerLength - take + width));
  if (textcore::SkipBlanksAndCodes(rest) >= static_cast<int>(rest.size()))
    PullColumnCellsUp(doc, below, cellColumn + 1);
}

// Joins the next line to the cursor at the end of the cursor line's text.
void JoinNextLine(CEFADDoc& doc, int& line, int& column) {
  const bool typeset = doc.m_typesetMode != 0;
  bool reflow = typeset && doc.m_autoReform;
  // When neither line ends in a soft return, the join is re-flowed only if the cursor line's text
  // starts at display column 1 or 5.
  if (reflow && GetLineType(doc, line) != kSoftReturn && GetLineType(doc, line + 1) != kSoftReturn) {
    const int indent = LineIndent(doc, line);
    reflow = indent == 1 || indent == 5;
  }
  const std::string_view text = LineText(doc, line);
  const std::string_view next = LineText(doc, line + 1);
  const int nextEnd = textcore::TrimmedLength(next);
  int from = 0;
  bool keepBlank = false;
  if (typeset) {
    from = textcore::LeadingBlankLength(next);
    if (column > 0 && from < nextEnd) {
      // The next line's indent is dropped, which would run two words together: "the" and "cat"
      // need a blank between them, while two Chinese characters do not. Codes before the first
      // letter are looked through.
      const int before = static_cast<int>(textcore::UnitStartAt(text, static_cast<std::size_t>(column - 1)));
      const int first = from + textcore::SkipControlCodes(next.substr(static_cast<std::size_t>(from)));
      keepBlank = textcore::IsAsciiAlnum(static_cast<unsigned char>(text[static_cast<std::size_t>(before)])) &&
                  first < nextEnd && textcore::IsAsciiAlnum(static_cast<unsigned char>(next[first]));
    }
  }
  if (textcore::TrimmedLength(text) == 0 && column == 0) {
    doc.DeleteLine(line, 1);
    return;
  }
  // Read before the next line goes: the joined line has to end the way that line did, or the
  // paragraph would run on or break at the wrong place.
  const int nextKind = static_cast<unsigned char>(doc.m_lines.LineEnd(line + 1)) & 0x0F;
  const int at = column;
  if (keepBlank) doc.InsertText(line, column, " ");
  if (nextEnd > from) doc.MoveTextToLine(line + 1, from, nextEnd - from, line, column + (keepBlank ? 1 : 0));
  doc.SetLineEndKind(line, nextKind);
  doc.DeleteLine(line + 1, 1);
  column = at;
  if (reflow && column > 0) ReflowAtCaret(doc, line, column, 'A');
}

}  // namespace

void DeleteAtCaret(CEFADDoc& doc, int& line, int& column) {
  if (!LineExists(doc, line)) return;
  std::string_view text = LineText(doc, line);
  const int end = textcore::TrimmedLength(text);
  if (column > 0 && column < end && !textcore::IsCharBoundary(text, column)) --column;
  // Beyond the text the first press only brings the cursor back to its end; the next one joins.
  if (column > end) {
    column = end;
    return;
  }
  const bool tableLine = IsTableLine(doc, line);
  if (column < end) {
    const int length = static_cast<int>(text.size());
    if (tableLine) {
      const int upBorder = textcore::FindTableLineChar(text, column, end - column, textcore::kArmUp);
      const int downBorder = textcore::FindTableLineChar(text, column, end - column, textcore::kArmDown);
      int border = upBorder < 0 ? downBorder : (downBorder < 0 ? upBorder : std::min(upBorder, downBorder));
      if (border >= 0) {
        if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(column))) return;
        if (doc.m_typesetMode != 0) {
          int cellStart = 0, cellLength = 0;
          if (textcore::GetTableCell(text, DisplayColumn(text, column) + 1, &cellStart, &cellLength) >= 2) {
            const std::string_view cell =
                text.substr(static_cast<std::size_t>(cellStart), static_cast<std::size_t>(cellLength));
            const int textEnd = cellStart + textcore::TrimmedLength(cell);
            // At or behind the text of the cell: behind it the cursor first goes back to the text
            // end; in an empty cell or at the text end the cell below is joined.
            if (column >= textEnd) {
              if (column > textEnd && textEnd > cellStart) {
                column = textEnd;
                return;
              }
              JoinCellWithNext(doc, line, column, cellStart, cellLength);
              return;
            }
          }
        }
        const int n = CharLengthAt(text, column);
        RememberDeletedChar(doc, text.substr(static_cast<std::size_t>(column), static_cast<std::size_t>(n)));
        // A code has no display width, so taking out its two bytes moves no border and needs no
        // shift.
        if (n == 2 && textcore::IsControlCodeAt(text, static_cast<std::size_t>(column))) {
          doc.DeleteText(line, column, 2);
        } else {
          // Everything up to the next table-line character moves left, so
          // the cell's right border stays where it is.
          const int next = textcore::FindTableLineChar(text, column, length - column, textcore::kArmAny);
          const int stop = next < 0 ? length : column + next;
          doc.ShiftTextInLine(line, column + n, stop - column - n, -n);
        }
        return;
      }
    }
    // A plain character (only the first byte of a caret code).
    const int n = CharLengthAt(text, column);
    // A copy, because its first byte is still needed after the line has changed.
    const std::string deleted(text.substr(static_cast<std::size_t>(column), static_cast<std::size_t>(n)));
    int codeLength = 0;
    // The code is parsed while it is still whole, since deleting a byte of a caret code makes the
    // rest plain text. Its group decides how far the layout changes: groups 3, 4 and 6 (2 is
    // treated as 3) reach to the next code of the group, group 8 only over this line.
    int group = textcore::ParseControlCode(text.substr(static_cast<std::size_t>(column)), &codeLength);
    if (group >= textcore::kCaretCodeBase) group -= textcore::kCaretCodeBase;
    if (group == 2) group = 3;
    RememberDeletedChar(doc, deleted);
    doc.DeleteText(line, column, n);
    if (group == 3 || group == 4 || group == 6) {
      int l = line, c = column;
      ReformRange(doc, line, FindSpecialItemLine(doc, group, line, column), l, c);
      line = l;
      column = c;
    } else if (group == 8) {
      ReformRange(doc, line, line, line, column);
    } else if (doc.m_typesetMode != 0 && doc.m_autoReform &&
               !textcore::IsBlank(static_cast<unsigned char>(deleted[0])) && GetLineType(doc, line) == kSoftReturn) {
      ReflowAtCaret(doc, line, column, static_cast<unsigned char>(deleted[0]));
    }
    return;
  }
  // At the end of the line's text: join the next line.
  if (tableLine || !LineExists(doc, line + 1) || IsTableLine(doc, line + 1)) return;
  JoinNextLine(doc, line, column);
}

// ---------------------------------------------------------------------------
// Del-back

void DeleteBackward(CEFADDoc& doc, int& line, int& column, int codesShown) {
  // Outside the text there is nothing to delete, so only the cursor moves: left along the line,
  // then up to the end of the line above.
  if (!LineExists(doc, line)) {
    if (column > 0) {
      --column;
    } else if (line > 0) {
      --line;
      column = textcore::TrimmedLength(LineText(doc, line));
    }
    return;
  }
  if (column <= 0) {
    if (line == 0) return;
    --line;
    column = textcore::TrimmedLength(LineText(doc, line));
    DeleteAtCaret(doc, line, column);
    return;
  }
  const std::string_view text = LineText(doc, line);
  const int end = textcore::TrimmedLength(text);
  if (column > end) {
    column = end;
    return;
  }
  // The character before the cursor, stepping over codes when they are hidden.
  int previous = static_cast<int>(textcore::UnitStartAt(text, static_cast<std::size_t>(column - 1)));
  if (!codesShown) {
    // Hidden codes are stepped over and survive: the character before them is the one deleted, and
    // the codes stay in the text.
    while (textcore::IsControlCodeAt(text, static_cast<std::size_t>(previous))) {
      if (previous == 0) return;  // only codes before the cursor
      previous = static_cast<int>(textcore::UnitStartAt(text, static_cast<std::size_t>(previous - 1)));
    }
  }
  if (doc.m_lineLock && doc.m_typesetMode != 0 && doc.m_insertMode) {
    // At the start of a table cell: the cell above takes the join.
    const int back = textcore::FindTableLineChar(text, column, -column, textcore::kArmAny);
    if (back >= 0) {
      const int border = column - back;
      const int cellStart = border + 2;
      const std::string_view between =
          text.substr(static_cast<std::size_t>(cellStart), static_cast<std::size_t>(std::max(column - cellStart, 0)));
      // The cursor stands at the cell start when only codes lie between border and cursor, that
      // is, when their bytes fill the whole distance.
      int codes = 0;
      textcore::SkipControlCodes(between, &codes);
      int cellLength = 0, foundStart = 0;
      const int width = textcore::GetTableCell(text, DisplayColumn(text, cellStart) + 1, &foundStart, &cellLength);
      if (column >= cellStart && codes == column - cellStart && width >= 2 && foundStart == cellStart) {
        if (line == 0) return;
        const std::string_view above = LineText(doc, line - 1);
        const int cellColumn = DisplayColumn(text, cellStart);
        int aboveStart = 0, aboveLength = 0;
        if (textcore::GetTableCell(above, cellColumn + 1, &aboveStart, &aboveLength) != width ||
            DisplayColumn(above, aboveStart) != cellColumn)
          return;
        const std::string_view aboveCell =
            above.substr(static_cast<std::size_t>(aboveStart), static_cast<std::size_t>(aboveLength));
        const int aboveTextEnd = aboveStart + textcore::TrimmedLength(aboveCell);
        const int room = DisplayColumn(above, aboveStart + aboveLength) - DisplayColumn(above, aboveTextEnd);
        const std::string_view lowerCell =
            text.substr(static_cast<std::size_t>(cellStart), static_cast<std::size_t>(cellLength));
        const int first = textcore::SkipControlCodes(lowerCell);
        const int firstWidth = first < static_cast<int>(lowerCell.size())
                                   ? static_cast<int>(textcore::UnitLength(lowerCell, static_cast<std::size_t>(first)))
                                   : 0;
        // Without room above for the first character, the key does nothing. With a cell of 10
        // columns and 9 of text, room is 1 and a double-byte character stays below; with 8 of text
        // it moves up.
        if (firstWidth == 0 || room < firstWidth) return;
        --line;
        column = aboveTextEnd;
        DeleteAtCaret(doc, line, column);
        return;
      }
    }
  }
  column = previous;
  DeleteAtCaret(doc, line, column);
}

// ---------------------------------------------------------------------------
// Kill-line, Del-- and Del-empty

int KillLine(CEFADDoc& doc, int& line, int kind, int keep) {
  if (line < 0) {
    line = 0;
    return 0;
  }
  const int upper = doc.m_lines.GetUpperBound();
  if (line > upper) {
    line = std::max(std::min(line - 1, upper), 0);
    return 0;
  }
  const std::string_view text = LineText(doc, line);
  if (kind == kKillLine) {
    // The killed line is kept as its line-end byte followed by the text without trailing blanks,
    // so byte 0 must not be taken for text.
    std::string copy(1, doc.m_lines.LineEnd(line));
    copy.append(text.substr(0, static_cast<std::size_t>(textcore::TrimmedLength(text))));
    doc.m_lastKilledLine = std::move(copy);
    // The block runs from the start of this line to the start of the next. The last line has no
    // next one and is deleted even with keep set.
    if (keep && line < upper) {
      MakeTemporaryBlock(doc, line, 2, 0, 0);
      return 1;
    }
    doc.DeleteLine(line, 1);
    if (line == upper && line > 0) --line;
    return 1;
  }
  bool hasText = false;
  int rulePieces = 0;
  if (kind == kDeleteRuleLine) {
    // Top and bottom rules count as text here, so Del-- leaves the outer frame of a table alone.
    const int row = textcore::ClassifyTableRow(text, nullptr);
    if (row == textcore::kRowTopRule || row == textcore::kRowBottomRule) hasText = true;
  }
  for (std::size_t i = 0; i < text.size() && !hasText;) {
    const std::size_t n = textcore::UnitLength(text, i);
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (textcore::IsBlank(b0)) {
      ++i;
      continue;
    }
    if (n == 2 && textcore::IsTableLineCharAt(text, i)) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      // Upright pieces count neither way, so a table row with empty cells is still empty for
      // Del-empty, while Del-- needs at least one other piece.
      if (b1 == 0xA6 || b1 == 0xA7) {
      } else if (kind == kDeleteRuleLine && b1 != 0xBF) {
        ++rulePieces;
      } else {
        hasText = true;
      }
    } else {
      hasText = true;
    }
    i += n;
  }
  const bool deletable = !hasText && (kind == kDeleteRuleLine ? rulePieces > 0 : true);
  if (!deletable) {
    // The cursor moves on even when the line stays, so repeated presses pass over lines that are
    // kept.
    ++line;
    return 0;
  }
  if (keep && line < upper) {
    MakeTemporaryBlock(doc, line, 2, 0, 0);
    return 1;
  }
  doc.DeleteLine(line, 1);
  if (line > doc.m_lines.GetUpperBound()) line = std::max(doc.m_lines.GetUpperBound(), 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Del-Rt, Del-Lt and Erase-Lt

int DeleteLinePart(CEFADDoc& doc, int line, int& column, int mode, int mark) {
  if (!LineExists(doc, line)) {
    if (mode == kDeleteLeft) column = 0;
    return 0;
  }
  const std::string_view text = LineText(doc, line);
  const int length = static_cast<int>(text.size());
  column = std::max(column, 0);
  if (column > 0 && column < length && !textcore::IsCharBoundary(text, column)) --column;
  // 1 means nothing was changed; 2 says a table cell was handled, 3 a change outside one, and 8 to
  // 10 tell which range was only marked.
  if (mode == kDeleteRight && column >= length) return 1;
  if (mode != kDeleteRight && column == 0) return 1;

  if (doc.m_lineLock && column < length) {
    int cellStart = 0, cellLength = 0;
    const int width = textcore::GetTableCell(text, DisplayColumn(text, column) + 1, &cellStart, &cellLength);
    if (width >= 2 && column >= cellStart) {
      const int cellEnd = cellStart + cellLength;
      if (mode == kDeleteRight) {
        const int n = cellEnd - column;
        // n counts bytes and w display columns. They differ when the part holds codes, and it is w
        // that keeps the right border in place.
        const int w = textcore::DisplayWidth(text.substr(static_cast<std::size_t>(column)), n);
        if (n > 0) doc.ReplaceText(line, column + 1, n, nullptr, -w);
      } else {
        const int n = column - cellStart;
        const int w = textcore::DisplayWidth(text.substr(static_cast<std::size_t>(cellStart)), n);
        // With a cell from 10 to 30 and the cursor at 16, 6 bytes go at 10, the rest slides left,
        // and blanks go in at 24 to hold the border.
        if (n > 0 && mode == kDeleteLeft) {
          doc.DeleteText(line, cellStart, n);
          doc.InsertSpaces(line, cellEnd - n, w);
          column = cellStart;
        } else if (n > 0) {
          doc.ReplaceText(line, cellStart + 1, n, nullptr, -w);
          column = cellStart + w;
        }
      }
      return 2;
    }
  }

  // Under the line lock table-line characters are never deleted.
  if (doc.m_lineLock) {
    const int from = mode == kDeleteRight ? column : 0;
    const int to = mode == kDeleteRight ? length : std::min(column, length);
    if (textcore::FindTableLineChar(text, from, to - from, textcore::kArmAny) >= 0) return 1;
  }
  if (mode == kDeleteRight) {
    if (mark) {
      MakeTemporaryBlock(doc, line, 1, column, length);
      column = length;
      return 8;
    }
    doc.DeleteText(line, column, length - column);
  } else if (mode == kDeleteLeft) {
    const int n = std::min(column, length);
    if (mark) {
      MakeTemporaryBlock(doc, line, 1, 0, n);
      column = 0;
      return 9;
    }
    doc.DeleteText(line, 0, n);
    column = 0;
  } else {
    // With no text behind the cursor there is nothing to hold in place, so the line is emptied
    // rather than filled with blanks.
    if (column >= length) {
      if (mark) {
        MakeTemporaryBlock(doc, line, 1, 0, length);
        column = 0;
        return 10;
      }
      doc.DeleteText(line, 0, length);
      column = 0;
      return 3;
    }
    if (mark) {
      // Codes stay in their order, characters become blanks of their width,
      // control bytes go.
      std::string rebuilt;
      for (std::size_t i = 0; i < static_cast<std::size_t>(column);) {
        const std::size_t n = textcore::UnitLength(text, i);
        const auto b = static_cast<unsigned char>(text[i]);
        if (n == 2 && textcore::IsControlCodeAt(text, i)) rebuilt.append(text.substr(i, 2));
        else if (n == 2) rebuilt.append("  ");
        else if (b >= 0x20) rebuilt.push_back(' ');
        i += n;
      }
      doc.ReplaceText(line, 1, column, rebuilt.data(), static_cast<int>(rebuilt.size()));
      // The cursor stays before the same character: two double-byte characters and one code give 4
      // blanks and 2 code bytes, so column 6.
      column = static_cast<int>(rebuilt.size());
    } else {
      const int w = textcore::DisplayWidth(text, column);
      doc.ReplaceText(line, 1, column, nullptr, -w);
      column = w;
    }
    return 3;
  }
  // Only real deletions outside a cell get here; marking and erasing have returned before.
  if (doc.m_autoReform && GetLineType(doc, line) == kSoftReturn) {
    int l = line;
    ReflowAtCaret(doc, l, column, 0);
  }
  return 3;
}

}  // namespace editing
