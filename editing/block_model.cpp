/*
 * Works out which bytes of which lines a document's block covers, and reads a block or the block
 * clipboard row by row as text. The geometry starts from the block's first line, line count and
 * two corner columns, which live in the document; taking ownership and changing the type are the
 * operations here that write block state. A rectangle is read in two steps: edges for the whole
 * block, then each row's bytes from those edges. A character block is first tested for lying in
 * one table column, because its rows are then cut to the cell text and not to the whole line. Each
 * row leaves with a line end that says whether its text breaks there or runs on.
 */
#include "editing/block_model.h"
#include "editing/line_access.h"

#include <algorithm>
#include <utility>

#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

// The cast keeps bytes from 0x80 up positive for the comparisons below. The index is not checked,
// so callers test it against the length first.
unsigned char ByteAt(std::string_view text, int i) {
  return static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
}

// A column inside the text that is the second byte of a pair moves back one.
int BackToBoundary(std::string_view text, int column) {
  // Columns at or behind the end of the text, and negative ones, pass through unchanged; a caller
  // that needs a column inside the line has to clamp it as well.
  if (column > 0 && column < Length(text) && !textcore::IsCharBoundary(text, column)) return column - 1;
  return column;
}

std::string TrimmedCopy(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(textcore::TrimmedLength(text))));
}

// The low four bits hold the kind of line end; the upper bits are masked off so that the result
// compares directly with 0x0A and 0x0D.
int LineEndKind(const CEFADDoc& doc, int line) { return static_cast<unsigned char>(doc.m_lines.LineEnd(line)) & 0x0F; }

// The cell of a line at a 1-based display column: its start, byte length and
// the end of its text without trailing blanks.
struct BlockCell {
  // Zero means no cell was found, and textEnd then stays 0 too; test the width before using the
  // other fields.
  int width = 0;
  int start = 0;
  int length = 0;
  int textEnd = 0;
  int End() const { return start + length; }
};
BlockCell BlockCellAt(std::string_view text, int column) {
  BlockCell c;
  c.width = textcore::GetTableCell(text, column, &c.start, &c.length);
  // textEnd is an offset into the line, not into the cell: a cell starting at byte 10 with length
  // 8 and three bytes of text gets 13, while End() is 18.
  if (c.width > 0)
    c.textEnd = c.start + textcore::TrimmedLengthN(text.substr(static_cast<std::size_t>(c.start)), c.length);
  return c;
}

// Counts one character at `column` (a pair one, a non-blank byte one) and
// moves past it.
bool CountOne(std::string_view text, int& column) {
  const unsigned char b = ByteAt(text, column);
  if (textcore::IsTextLeadByte(b)) {
    // A lead byte that is the last byte of the text moves one byte, so the column never passes the
    // end of the text.
    column += column + 1 < Length(text) ? 2 : 1;
    return true;
  }
  ++column;
  return !textcore::IsBlank(b);
}

}  // namespace

// Returns a 1-based indent so that 0 can mean "no text": text at the very start of the cell gives
// 1, two blanks before it give 3. Codes are stepped over by their two bytes without adding to the
// indent.
int CellTextIndent(std::string_view line, int cellStart, int cellLength) {
  if (cellStart < 0 || cellStart >= Length(line) || cellLength <= 0) return 0;
  // A line can end before its cell does, so the length is cut to what the line really holds.
  const std::string_view cell = line.substr(static_cast<std::size_t>(cellStart),
                                            static_cast<std::size_t>(std::min(cellLength, Length(line) - cellStart)));
  int i = 0, blanks = 0;
  while (i < Length(cell)) {
    if (textcore::IsControlCodeAt(cell, static_cast<std::size_t>(i))) {
      i += 2;
    } else if (textcore::IsBlank(ByteAt(cell, i))) {
      ++blanks;
      ++i;
    } else {
      return blanks + 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Block state and ownership

int BlockTypeOf(const CEFADDoc& doc) { return doc.m_blockLineCount < 1 ? 0 : doc.m_blockType; }

std::function<void(CEFADDoc&)>& BlockLostRepaint() {
  // A static inside the function is built on first use, so the text windows can assign the
  // callback through the returned reference whatever the initialisation order of the modules.
  static std::function<void(CEFADDoc&)> repaint;
  return repaint;
}

void TakeBlockOwnership(CEFADDoc& doc) {
  CEFADDoc* previous = document::BlockOwner;
  // Without this return a document that already owns the block would go on to clear its own block
  // type.
  if (previous == &doc) return;
  document::BlockOwner = &doc;
  if (!previous) return;
  // The type is cleared, and the new owner recorded, before the callback runs, so a repaint of the
  // previous document already finds it without a block. Its line count and columns keep their old
  // values.
  previous->m_blockType = document::kNoBlock;
  if (auto& repaint = BlockLostRepaint()) repaint(*previous);
}

int CycleBlockType(CEFADDoc& doc) {
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  const int type = doc.m_blockType;
  if (type == document::kNoBlock) return 0;
  const int last = doc.m_blockFirstLine + doc.m_blockLineCount - 1;
  const bool oneLine = doc.m_blockLineCount == 1;
  // The corner that ends the block on its last line.
  auto endCorner = [&]() -> int& {
    // On one line the corners may stand in either order, and the larger column is the end. With
    // start 8 and end 3 the reference is to the start column, so the adjustments below change the
    // right member.
    return oneLine && doc.m_blockEndColumn < doc.m_blockStartColumn ? doc.m_blockStartColumn : doc.m_blockEndColumn;
  };
  // Rectangles count the end corner's character in, the other types do not. The shift here and the
  // opposite one further down keep the same characters covered: with single-byte text, end column
  // 5 of a rectangle becomes 6 for the line and character types and 5 again on returning to a
  // rectangle.
  if (type == document::kRectBlock) {  // inclusive end corner to exclusive
    int& corner = endCorner();
    corner = NextCharOffset(doc, last, corner);
  }
  int next = document::kLineBlock;
  switch (type) {
    case document::kLineBlock: next = document::kCharBlock; break;
    case document::kCharBlock: next = document::kRectBlock; break;
    default: next = document::kLineBlock; break;  // rectangle, temporary, anything else
  }
  doc.m_blockType = static_cast<std::uint8_t>(next);
  if (next == document::kRectBlock) {  // exclusive end corner to inclusive
    if (!oneLine) {
      // Over several lines the end corner may lie left of the start corner, so it is not compared
      // with the start column.
      doc.m_blockEndColumn = PreviousCharBoundary(doc, last, doc.m_blockEndColumn);
    } else {
      int& corner = endCorner();
      // Taken before the corner moves. An empty one-line block at column 4 would otherwise get its
      // end corner at 3, left of its start, and cover a different character; the maximum holds it
      // at 4.
      const int smaller = std::min(doc.m_blockStartColumn, doc.m_blockEndColumn);
      corner = std::max(PreviousCharBoundary(doc, last, corner), smaller);
    }
  }
  return next;
}

int ConvertBlockType(CEFADDoc& doc, int type) {
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  const int previous = doc.m_blockType;
  if (previous == document::kNoBlock) return 0;
  if (type < 1 || type > 4) return previous;
  // The cycle never produces a temporary block, so the conversion goes to a character block, which
  // uses its columns the same way, and the type is overwritten at the end. A rectangle thus passes
  // through line and character before it becomes temporary.
  const int target = type == document::kTemporaryBlock ? document::kCharBlock : type;
  // Every type reaches every other of the cycle within three steps.
  for (int step = 0; step < 4 && doc.m_blockType != target; ++step) CycleBlockType(doc);
  if (type == document::kTemporaryBlock) doc.m_blockType = document::kTemporaryBlock;
  return previous;
}

// ---------------------------------------------------------------------------
// Geometry

int GetBlockColumns(const CEFADDoc& doc, int& end) {
  if (BlockTypeOf(doc) != document::kRectBlock) return 0;
  const int first = doc.m_blockFirstLine;
  const int last = first + doc.m_blockLineCount - 1;
  if (doc.m_blockLineCount == 1) {
    const std::string_view text = LineText(doc, first);
    // The start moves back to the first byte of its character and the end moves past its
    // character, so pairs are taken whole: both corners on a pair at bytes 4 and 5 give [4, 6).
    const int start = BackToBoundary(text, std::min(doc.m_blockStartColumn, doc.m_blockEndColumn));
    end = NextCharOffset(doc, first, std::max(doc.m_blockStartColumn, doc.m_blockEndColumn));
    return start;
  }
  // Display columns where a corner character begins and where its last cell
  // is; a corner on a missing line gives its raw column to both.
  auto corner = [&](int line, int column, int& begin, int& lastCell) {
    if (!LineExists(doc, line)) {
      begin = lastCell = column;
      return;
    }
    // OffsetToColumn writes the last display cell back into its argument, so it gets a copy and
    // the corner column stays intact.
    int offset = column;
    begin = textcore::OffsetToColumn(doc.m_lines.Text(line), offset);
    lastCell = offset;
  };
  int b1 = 0, e1 = 0, b2 = 0, e2 = 0;
  corner(first, doc.m_blockStartColumn, b1, e1);
  corner(last, doc.m_blockEndColumn, b2, e2);
  // The corners can be crossed, so the extremes of both are taken. A start corner on a pair at
  // display columns 10 and 11 with an end corner on a single byte at 4 gives the edges 4 and 11.
  end = std::max(e1, e2);
  return std::min(b1, b2);
}

// The edges are overwritten by the row's byte range, so a loop over rows has to hand in fresh
// values from GetBlockColumns for each row. When the answer is 0 they are left unchanged.
int GetRectBlockRowRange(const CEFADDoc& doc, int row, int& start, int& end) {
  if (BlockTypeOf(doc) != document::kRectBlock || row < 0 || row >= doc.m_blockLineCount) return 0;
  const int line = doc.m_blockFirstLine + row;
  if (!LineExists(doc, line)) {
    end += 1;  // an inclusive display edge becomes exclusive
  } else if (doc.m_blockLineCount > 1) {
    const std::string_view text = doc.m_lines.Text(line);
    const int length = Length(text);
    // ColumnToPosition counts from 1 on both sides, hence the added and subtracted ones. Display
    // columns are converted for each line separately, because codes and pairs put the same column
    // at different bytes.
    int s = textcore::ColumnToPosition(text, start + 1) - 1;
    int e = textcore::ColumnToPosition(text, end + 1) - 1;
    // A pair cut by an edge is taken whole, so a row can be wider than the rectangle. With pairs
    // at bytes 2-3 and 4-5, a start at 3 moves to 2, an end at 5 moves to 4 and then past the pair
    // to 6: [2, 6).
    if (s < length && !textcore::IsCharBoundary(text, s)) --s;
    if (e < length) {
      if (!textcore::IsCharBoundary(text, e)) --e;
      e += ByteAt(text, e) >= 0x80 ? 2 : 1;
    } else {
      e += 1;
    }
    start = s;
    end = e;
  }
  // A row covers at least one byte, even where the edges fall together.
  if (start >= end) end = start + 1;
  return 1;
}

int BlockInOneTableColumn(const CEFADDoc& doc, int& cellColumn) {
  if (!doc.m_lineLock || BlockTypeOf(doc) == document::kNoBlock) return 0;
  const int first = doc.m_blockFirstLine;
  const int last = first + doc.m_blockLineCount - 1;
  if (!LineExists(doc, first) || !LineExists(doc, last)) return 0;
  // The cell at a corner: the corner must lie before the last byte.
  auto cornerCell = [&](int line, int column, BlockCell& cell, int& textColumn) {
    // Tests one corner and gives the display column where its cell begins. Display columns are
    // compared and not byte offsets, because codes in earlier cells shift the bytes without moving
    // the cell on screen.
    const std::string_view text = doc.m_lines.Text(line);
    if (column < 0 || column + 1 >= Length(text)) return false;
    column = BackToBoundary(text, column);
    cell = BlockCellAt(text, textcore::DisplayWidth(text, column) + 1);
    if (cell.width <= 1) return false;
    textColumn = textcore::DisplayWidth(text, cell.start);
    return true;
  };
  BlockCell top, bottom;
  int column = 0, bottomColumn = 0;
  if (!cornerCell(first, doc.m_blockStartColumn, top, column)) return 0;
  if (!cornerCell(last, doc.m_blockEndColumn, bottom, bottomColumn)) return 0;
  if (bottom.width != top.width || bottomColumn != column) return 0;
  // The lines between the corners are probed at the column found on the first line. One line whose
  // cell has another width or start, or that has no cell there, makes the whole block count as
  // ordinary text. cellColumn is written only on success.
  for (int line = first + 1; line < last; ++line) {
    const std::string_view text = doc.m_lines.Text(line);
    const BlockCell cell = BlockCellAt(text, column + 1);
    if (cell.width != top.width || textcore::DisplayWidth(text, cell.start) != column) return 0;
  }
  cellColumn = column;
  return 1;
}

int GetCharBlockRowRange(const CEFADDoc& doc, int row, int& start, int& end, int& cellColumn) {
  const int type = BlockTypeOf(doc);
  if ((type != document::kCharBlock && type != document::kTemporaryBlock) || row < 0 || row >= doc.m_blockLineCount)
    return 0;
  // The table test walks all lines of the block, so a caller reading many rows passes -1 once and
  // hands the returned value back for the others. A value of 0 or more is taken without testing
  // again.
  if (cellColumn < 0) {
    int column = 0;
    cellColumn = BlockInOneTableColumn(doc, column) ? column + 1 : 0;
  }
  if (!doc.m_lineLock) cellColumn = 0;
  const int line = doc.m_blockFirstLine + row;
  const bool firstRow = row == 0;
  const bool lastRow = row == doc.m_blockLineCount - 1;
  const bool oneLine = doc.m_blockLineCount == 1;
  const int smaller = std::min(doc.m_blockStartColumn, doc.m_blockEndColumn);
  const int larger = std::max(doc.m_blockStartColumn, doc.m_blockEndColumn);
  const std::string_view text = LineText(doc, line);
  const BlockCell cell = cellColumn > 0 && LineExists(doc, line) ? BlockCellAt(text, cellColumn) : BlockCell{};
  int s = 0, e = 0;
  if (cell.width > 0) {
    if (oneLine) {
      s = smaller;
      e = larger;
      if (cell.textEnd < s) {
        // The block starts behind the cell's text: the range becomes one blank after the text, or
        // empty when the text fills the cell. For a cell [10, 20) with text up to 14, a block from
        // 16 to 18 gives [14, 15).
        s = e = cell.textEnd;
        if (e + 1 <= cell.End()) ++e;
      } else {
        s = BackToBoundary(text, s);
        if (e > cell.textEnd) e = cell.textEnd;
        else e = BackToBoundary(text, e);
      }
    } else {
      // Over several lines the first row starts at the block's start column and the others at the
      // cell start; each ends with the cell text, the last one earlier if the end column comes
      // first.
      s = firstRow ? BackToBoundary(text, doc.m_blockStartColumn) : cell.start;
      e = cell.textEnd;
      if (lastRow) e = std::min(e, BackToBoundary(text, doc.m_blockEndColumn));
      // Rows without covered text get one blank if the cell has room. A last row whose end column
      // lies before the text end does not qualify and may stay empty.
      if (s >= e && e == cell.textEnd) {
        s = e;
        if (e + 1 <= cell.End()) ++e;
      }
    }
  } else if (!LineExists(doc, line)) {
    // A missing line counts as an empty one: just its line end.
    s = 0;
    e = 1;
  } else {
    const int length = Length(text);
    s = 0;
    e = length + 1;  // the line end is included
    if (firstRow) {
      s = oneLine ? smaller : doc.m_blockStartColumn;
      // A start behind the text leaves the line end alone: length 5 and start 9 give [5, 6).
      s = std::min(BackToBoundary(text, s), length);
    }
    // The end column is not limited to the line's length here, so a caller that copies bytes must
    // cut it to the text, as it must for the line end counted in above.
    if (lastRow) e = BackToBoundary(text, oneLine ? larger : doc.m_blockEndColumn);
  }
  if (e < s) e = s;
  start = s;
  end = e;
  return 1;
}

int TempBlockCaretPosition(const CEFADDoc& doc, int& line, int& column) {
  if (BlockTypeOf(doc) != document::kTemporaryBlock) return 0;
  line = doc.m_blockFirstLine;
  column = doc.m_blockLineCount == 1 ? std::min(doc.m_blockStartColumn, doc.m_blockEndColumn) : doc.m_blockStartColumn;
  int cellColumn = 0;
  if (BlockInOneTableColumn(doc, cellColumn)) {
    BlockCell cell = BlockCellAt(doc.m_lines.Text(line), cellColumn + 1);
    if (column >= cell.textEnd) {
      // When the text fills the cell there is no room behind it for the cursor, so it goes to the
      // same cell one line down, which the column test has already found to exist. On a one-line
      // block it stays at the end of the text.
      if (cell.textEnd == cell.End() && doc.m_blockLineCount >= 2) {
        ++line;
        cell = BlockCellAt(doc.m_lines.Text(line), cellColumn + 1);
        column = cell.start;
      } else {
        column = cell.textEnd;
      }
    }
    column = std::max(column, cell.start);
    column = BackToBoundary(doc.m_lines.Text(line), column);
    return 1;
  }
  if (!LineExists(doc, line)) {
    column = 0;
  } else {
    const std::string_view text = doc.m_lines.Text(line);
    // The column equal to the length is allowed: it is the place behind the last character.
    if (column > Length(text)) column = Length(text);
    else column = BackToBoundary(text, column);
  }
  return 1;
}

namespace {

// A row of a character block lying in one table column, as the block
// clipboard copies a table column: the part of the cell text inside the row's
// range, and the line end the paragraph rule gives (hard where the cell text
// ends a paragraph, soft where it continues in the next row).
BlockRowText TableColumnRow(const CEFADDoc& doc, int row, int cellColumn) {
  BlockRowText result;
  const int first = doc.m_blockFirstLine;
  const int count = doc.m_blockLineCount;
  auto indentOf = [&](int r) {
    const std::string_view text = LineText(doc, first + r);
    const BlockCell cell = BlockCellAt(text, cellColumn);
    return cell.width > 0 ? CellTextIndent(text, cell.start, cell.length) : 0;
  };
  // One above the largest indent accepted, so it can never be mistaken for a real one. The
  // smallest indent of all rows stands for the left edge of the paragraphs in the cell.
  int smallest = 201;  // no indent found
  for (int r = 0; r < count; ++r) {
    const int indent = indentOf(r);
    if (indent >= 1 && indent <= 200) smallest = std::min(smallest, indent);
  }
  const std::string_view text = LineText(doc, first + row);
  const BlockCell cell = BlockCellAt(text, cellColumn);
  int start = 0, end = 0, column = cellColumn;
  GetCharBlockRowRange(doc, row, start, end, column);
  if (cell.width <= 0) {
    result.lineEnd = 0x0A;
    return result;
  }
  // The row range can include one blank for a row without text; cutting it to the cell text leaves
  // such a row empty.
  start = std::max(start, cell.start);
  end = std::min(end, cell.textEnd);
  if (end > start)
    result.text.assign(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  const bool lastRow = row == count - 1;
  // Two or more free bytes mean that another pair would have fitted, so the text ended there by
  // itself; one free byte may just be what a pair that did not fit left over. The last row is
  // settled here too, which keeps the look at the next row inside the block.
  bool hard = cell.End() - cell.textEnd >= 2 || smallest == 201 || lastRow;
  if (!hard) {
    const int next = indentOf(row + 1);
    // The next row starts a paragraph when it is empty or indented more than two columns beyond
    // the smallest indent. With a smallest indent of 1, a next indent of 5 gives a hard return and
    // one of 3 a soft one.
    hard = next < 1 || next > smallest + 2;
  }
  result.lineEnd = hard ? 0x0A : 0x0D;
  // This overrides the paragraph rule: the last row runs on into the text at the place of
  // insertion.
  if (lastRow) result.lineEnd = 0x0D;
  if (row != 0 && !lastRow) result.text = TrimmedCopy(result.text);
  textcore::RemoveSoftSpaces(result.text);
  return result;
}

BlockRowText ClipboardRow(int row, bool textOnly) {
  BlockRowText result;
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  const int type = clip.m_blockType;
  if (type < 1 || type > 4) return result;
  if (row < 0 || row >= static_cast<int>(clip.m_lines.size())) return result;
  const std::string& stored = clip.m_lines[static_cast<std::size_t>(row)];
  // A stored row is its line-end byte followed by the text. A wholly empty string counts as an
  // empty row with a hard return, and has to be tested first because substr(1) on it would throw.
  const std::string_view text = stored.empty() ? std::string_view() : std::string_view(stored).substr(1);
  result.lineEnd = stored.empty() ? 0x0A : static_cast<unsigned char>(stored[0]) & 0x0F;
  const bool charText = type == document::kCharBlock || type == document::kTemporaryBlock;
  result.text.assign(text);
  // Soft spaces go before the codes are stripped, which would make them
  // ordinary spaces.
  if (charText) textcore::RemoveSoftSpaces(result.text);
  if (textOnly) textcore::StripControlCodes(result.text, false);
  const bool lastRow = row == static_cast<int>(clip.m_lines.size()) - 1;
  if (type == document::kLineBlock) {
    // Rectangle rows are not trimmed in any branch, since their trailing blanks give the rectangle
    // its width.
    result.text = TrimmedCopy(result.text);
  } else if (charText) {
    if (lastRow) result.lineEnd = 0x0D;
    // The first and last rows keep their trailing blanks because they join the text around the
    // insertion; the rows between stand as lines of their own.
    if (row != 0 && !lastRow) result.text = TrimmedCopy(result.text);
  }
  return result;
}

}  // namespace

BlockRowText GetBlockRowText(const CEFADDoc& doc, int row, bool fromClipboard, bool textOnly) {
  if (fromClipboard) return ClipboardRow(row, textOnly);
  BlockRowText result;
  const int type = BlockTypeOf(doc);
  if (type == document::kNoBlock || row < 0) return result;
  // From here an empty answer still means a row with a hard return, as for a row beyond the block
  // or a missing line; a negative row or no block gives line end 0 above.
  result.lineEnd = 0x0A;
  if (row >= doc.m_blockLineCount) return result;
  const int line = doc.m_blockFirstLine + row;
  const bool exists = LineExists(doc, line);
  const std::string_view text = LineText(doc, line);
  switch (type) {
    case document::kLineBlock:
      if (exists) {
        result.text = TrimmedCopy(text);
        result.lineEnd = LineEndKind(doc, line);
      }
      return result;
    case document::kRectBlock: {
      // The edges are worked out anew on each call because the row range overwrites them.
      int end = 0;
      int start = GetBlockColumns(doc, end);
      GetRectBlockRowRange(doc, row, start, end);
      const int width = end - start;
      // Bytes behind the end of the line become blanks: a range [2, 8) on a line of 5 bytes gives
      // three bytes of text and three blanks.
      for (int i = start; i < end; ++i)
        result.text += i >= 0 && i < Length(text) ? text[static_cast<std::size_t>(i)] : ' ';
      result.text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
      return result;
    }
    case document::kCharBlock:
    case document::kTemporaryBlock: {
      if (!exists) return result;
      int cellColumn = 0;
      if (BlockInOneTableColumn(doc, cellColumn)) return TableColumnRow(doc, row, cellColumn + 1);
      // The table column was ruled out just above, so 0 is passed to keep the row range from
      // testing it again.
      int start = 0, end = 0, noCell = 0;
      GetCharBlockRowRange(doc, row, start, end, noCell);
      const bool lastRow = row == doc.m_blockLineCount - 1;
      // The first row is tested before the last, so a one-row block keeps the line end of its own
      // line and does not get the soft return of a last row.
      if (row == 0) {
        end = std::min(end, Length(text));
        if (end > start)
          result.text.assign(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        result.lineEnd = LineEndKind(doc, line);
      } else if (lastRow) {
        end = std::min(end, Length(text));
        result.text.assign(text.substr(0, static_cast<std::size_t>(std::max(end, 0))));
        result.lineEnd = 0x0D;
      } else {
        result.text = TrimmedCopy(text);
        result.lineEnd = LineEndKind(doc, line);
      }
      textcore::RemoveSoftSpaces(result.text);
      return result;
    }
    default: return BlockRowText{};
  }
}

int GetBlockSourceType(const CEFADDoc& doc, bool fromClipboard) {
  return fromClipboard ? document::TheBlockClipboard().m_blockType : BlockTypeOf(doc);
}

int GetBlockSourceLastRow(const CEFADDoc& doc, bool fromClipboard) {
  // An empty clipboard gives -1, so a loop from 0 to the last row does not run.
  if (fromClipboard) return static_cast<int>(document::TheBlockClipboard().m_lines.size()) - 1;
  return doc.m_blockLineCount - 1;
}

int BlockHasVerticalLines(const CEFADDoc& doc, bool fromClipboard) {
  auto hasVertical = [](std::string_view text) {
    const int n = Length(text);
    return textcore::FindTableLineChar(text, 0, n, textcore::kArmUp) >= 0 ||
           textcore::FindTableLineChar(text, 0, n, textcore::kArmDown) >= 0;
  };
  if (fromClipboard) {
    const document::BlockClipboard& clip = document::TheBlockClipboard();
    if (clip.m_blockType != document::kCharBlock && clip.m_blockType != document::kTemporaryBlock) return 0;
    for (const std::string& stored : clip.m_lines)
      if (!stored.empty() && hasVertical(std::string_view(stored).substr(1))) return 1;
    return 0;
  }
  const int type = BlockTypeOf(doc);
  int cellColumn = 0;
  // Rows of a block inside one table column are cut to the cell text, so the borders at the sides
  // of the cells are not part of what gets inserted.
  if ((type != document::kCharBlock && type != document::kTemporaryBlock) || BlockInOneTableColumn(doc, cellColumn))
    return 0;
  for (int row = 0; row < doc.m_blockLineCount; ++row) {
    const std::string_view text = LineText(doc, doc.m_blockFirstLine + row);
    int start = 0, end = 0, noCell = 0;
    GetCharBlockRowRange(doc, row, start, end, noCell);
    end = std::min(end, Length(text));
    // Table-line characters are double-byte, so a range of fewer than two bytes cannot hold one.
    // The line end is cut off first so that it does not count as a byte.
    if (end - start > 1 &&
        hasVertical(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))))
      return 1;
  }
  return 0;
}

int CountBlockCharacters(const CEFADDoc& doc) {
  const int type = BlockTypeOf(doc);
  if (type != document::kCharBlock && type != document::kTemporaryBlock) return -1;
  int count = 0;
  // Counts the rows as they would be read for insertion, so soft spaces and text outside a table
  // column's cells are left out.
  for (int row = 0; row < doc.m_blockLineCount; ++row)
    count += textcore::CountCharacters(GetBlockRowText(doc, row, false, false).text, -1);
  return count;
}

void FindEndAfterCharacters(const CEFADDoc& doc, int mode, int count, int& line, int& column) {
  if (!LineExists(doc, line)) return;
  const std::string_view startText = doc.m_lines.Text(line);
  // Stays -1 when the start is not on the line's text. Mode 2 then has no cell to follow and
  // leaves the position as it was; the other modes go on with the next lines.
  int displayColumn = -1;
  if (column >= 0 && column < textcore::TrimmedLength(startText))
    displayColumn = textcore::DisplayWidth(startText, column);
  else if (mode == 2) return;
  int counted = 0;
  // This pair moves only when a character is counted, so the result lies directly behind the last
  // one and not behind blanks after it. In "ab  cd" three characters from column 0 end at column
  // 5. If the text runs out first, the position stays behind the last character found.
  int atLine = line, atColumn = std::max(column, 0);
  const int lines = doc.m_lines.GetSize();
  if (mode == 2) {
    for (int l = line; l < lines && counted < count; ++l) {
      const std::string_view text = doc.m_lines.Text(l);
      const BlockCell cell = BlockCellAt(text, displayColumn + 1);
      // The table ends here or the column is no longer a cell; counting stops even if characters
      // are left.
      if (cell.width <= 1) break;
      int c = l == line ? std::max(column, cell.start) : cell.start;
      while (c < cell.End() && c < Length(text) && counted < count) {
        if (CountOne(text, c)) {
          ++counted;
          atLine = l;
          atColumn = c;
        }
      }
    }
  } else {
    for (int l = line; l < lines && counted < count; ++l) {
      const std::string_view text = doc.m_lines.Text(l);
      const int end = textcore::TrimmedLength(text);
      int c = l == line ? std::max(column, 0) : 0;
      while (c < end && counted < count) {
        if (CountOne(text, c)) {
          ++counted;
          atLine = l;
          atColumn = c;
        }
      }
    }
  }
  line = atLine;
  column = atColumn;
}

int CorrespondingColumn(const CEFADDoc& doc, int line, int column, int rows) {
  if (rows <= 1) return column;
  // The way goes through display columns because the two lines can hold different codes: byte 6
  // behind one two-byte code is display column 4, which is byte 4 in a last line without codes.
  const int width = LineExists(doc, line) ? textcore::DisplayWidth(doc.m_lines.Text(line), column) : column;
  const int last = line + rows - 1;
  if (!LineExists(doc, last)) return width;
  const std::string_view text = doc.m_lines.Text(last);
  return BackToBoundary(text, textcore::ColumnToOffset(text, width, false));
}

// ---------------------------------------------------------------------------
// Position operations

int SkipControlCodes(const CEFADDoc& doc, int line, int column) {
  if (!LineExists(doc, line)) return column;
  const std::string_view text = doc.m_lines.Text(line);
  // A column outside the text is returned unchanged, the end of the line included.
  if (column < 0 || column >= Length(text)) return column;
  column = BackToBoundary(text, column);
  while (textcore::IsControlCodeAt(text, static_cast<std::size_t>(column))) column += 2;
  return column;
}

int NextCharOffset(const CEFADDoc& doc, int line, int column) {
  // On a missing line each column counts as one single-byte character, so positions can still move
  // there.
  if (!LineExists(doc, line)) return column + 1;
  const std::string_view text = doc.m_lines.Text(line);
  // A double-byte character starts at the column when the byte after it is
  // not a boundary (a column on a second byte moves one byte only).
  if (column >= 0 && column + 1 < Length(text) && !textcore::IsCharBoundary(text, column + 1)) return column + 2;
  return column + 1;
}

int PreviousCharBoundary(const CEFADDoc& doc, int line, int column) {
  if (!LineExists(doc, line)) return std::max(column - 1, 0);
  return doc.PreviousCharBoundary(line, column);
}

int ColumnToOffset(const CEFADDoc& doc, int line, int displayColumn, bool showCodes) {
  if (!LineExists(doc, line)) return displayColumn;
  return textcore::ColumnToOffset(doc.m_lines.Text(line), displayColumn, showCodes);
}

int FindTableCell(const CEFADDoc& doc, int line, int& column, int& length, bool force) {
  if (!doc.m_lineLock && !force) return 0;
  if (!LineExists(doc, line)) return 0;
  const std::string_view text = doc.m_lines.Text(line);
  if (column < 0 || column >= Length(text)) return 0;
  // The cell is read into locals so that the caller's column and length stay untouched when there
  // is none.
  int start = 0, bytes = 0;
  const int width = textcore::GetTableCell(text, textcore::DisplayWidth(text, column) + 1, &start, &bytes);
  if (width == 0) return 0;
  column = start;
  length = bytes;
  return width;
}

void AdvanceOverChars(const CEFADDoc& doc, int& line, int& column, int count) {
  // The incoming column is ignored; counting starts at the beginning of the line.
  column = 0;
  int counted = 0;
  const int lines = doc.m_lines.GetSize();
  for (int l = std::max(line, 0); l < lines; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    int c = 0;
    while (c < Length(text)) {
      // Blanks are passed before the count is checked, so the cursor lands on the next character
      // and not on the blank before it: in "ab cd" a count of 2 stops at column 3.
      if (textcore::IsBlank(ByteAt(text, c))) {
        ++c;
        continue;
      }
      if (counted >= count) {
        line = l;
        column = c;
        return;
      }
      CountOne(text, c);
      ++counted;
    }
    // The first condition keeps a count of 0 from stopping on a blank line; the search then goes
    // on to the first character of a later line. At this point c has also passed trailing blanks,
    // so the column is the full length of the line.
    if (counted > 0 && counted >= count) {
      // The count ended on this line: the cursor stays behind its text.
      line = l;
      column = c;
      return;
    }
  }
  line = lines;
  column = 0;
}

void ShowLineDrawHint(const CEFADDoc& doc) {
  if (doc.m_lineDrawMode == 0) return;
  // Mode 2 announces thick lines, every other non-zero mode thin ones; the key list is the same.
  const std::string text = doc.m_lineDrawMode == 2 ? platform::G("→↓←↑画粗线,PgUp,PgDn,Home,End上下左右抹线")
                                                   : platform::G("→↓←↑画细线,PgUp,PgDn,Home,End上下左右抹线");
  document::CurrentShell().SetStatusText(text);
}

}  // namespace editing
