/*
 * Copies, moves and overlays blocks at the cursor, choosing the path by whether the edit could
 * disturb the block before it has been read. Where it could not, the text comes straight from the
 * block; otherwise the block is first copied to the program-wide block clipboard, replacing what
 * that held, and written from there. A moved line block needs neither, because its lines are
 * shifted one at a time. Widths and character counts are taken while the text they describe still
 * stands. Inserting and erasing can change or drop the document's block members, so these are set
 * again afterwards to cover the new text.
 */
#include "editing/block_copy_move.h"
#include "editing/line_access.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "editing/block_clipboard.h"
#include "editing/block_delete.h"
#include "editing/block_insert.h"
#include "editing/block_model.h"
#include "platform/cp936.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

// The block members, saved around an operation that must not move them.
struct SavedBlock {
  // Takes a snapshot only; nothing is put back until Restore is called.
  explicit SavedBlock(const CEFADDoc& doc)
      : type(doc.m_blockType),
        first(doc.m_blockFirstLine),
        count(doc.m_blockLineCount),
        start(doc.m_blockStartColumn),
        end(doc.m_blockEndColumn) {}
  void Restore(CEFADDoc& doc) const {
    doc.m_blockType = type;
    doc.m_blockFirstLine = first;
    doc.m_blockLineCount = count;
    doc.m_blockStartColumn = start;
    doc.m_blockEndColumn = end;
  }
  std::uint8_t type;
  std::int32_t first, count, start, end;
};

// Writes the members unchecked. For a rectangle the end column is the last byte inside it; for a
// character block it is one past the last.
void SetBlock(CEFADDoc& doc, int type, int first, int count, int start, int end) {
  doc.m_blockType = static_cast<std::uint8_t>(type);
  doc.m_blockFirstLine = first;
  doc.m_blockLineCount = count;
  doc.m_blockStartColumn = start;
  doc.m_blockEndColumn = end;
}

int LastLine(const CEFADDoc& doc) { return doc.m_blockFirstLine + doc.m_blockLineCount - 1; }

// Whether the rows from the cursor line on, as many as the block has,
// share a line with the block.
bool RowsOverlap(const CEFADDoc& doc, int line) {
  return LastLine(doc) >= line && line + doc.m_blockLineCount - 1 >= doc.m_blockFirstLine;
}

// The byte range of a rectangle's row.
void RectRowRange(const CEFADDoc& doc, int row, int& start, int& end) {
  // The block's edges are fetched first and then fitted to the row, whose byte offsets can differ
  // from those of other rows. The end is exclusive, so end - start is the row's length in bytes.
  end = 0;
  start = GetBlockColumns(doc, end);
  GetRectBlockRowRange(doc, row, start, end);
}

// The block of the document, or without one the block owner's.
const CEFADDoc& SourceDocument(const CEFADDoc& doc) {
  if (BlockTypeOf(doc) != document::kNoBlock || !document::BlockOwner) return doc;
  return *document::BlockOwner;
}

// After a character copy was inserted at the cursor: the copy becomes the
// block (no block when it ends at or before its start).
void BlockTheInsertedCharacters(CEFADDoc& doc, int line, int column, int mode, int count) {
  int endLine = line, endColumn = column;
  FindEndAfterCharacters(doc, mode, count, endLine, endColumn);
  SetBlock(doc, document::kCharBlock, line, endLine - line + 1, column, endColumn);
  if (endLine == line && endColumn <= column) doc.m_blockType = document::kNoBlock;
}

int MoveLineBlock(CEFADDoc& doc, int& line) {
  const int first = doc.m_blockFirstLine;
  const int count = doc.m_blockLineCount;
  // The block goes behind the cursor line, so the line just before the block is refused as well:
  // moving there would leave the order unchanged.
  if (line <= LastLine(doc) && line >= first - 1) {
    doc.ShowCommandMessage(platform::G("无意义的行块移动"));
    return 0;
  }
  doc.m_blockType = document::kNoBlock;
  if (first < line) {
    for (int i = 0; i < count; ++i) doc.MoveLine(first, line + 1);
    line -= count;
  } else {
    for (int i = 0; i < count; ++i) doc.MoveLine(first + i, line + 1 + i);
  }
  SetBlock(doc, document::kLineBlock, line + 1, count, doc.m_blockStartColumn, doc.m_blockEndColumn);
  return 1;
}

int MoveRectBlock(CEFADDoc& doc, int& line, int& column) {
  const int count = doc.m_blockLineCount;
  int s = 0, e = 0;
  if (!RowsOverlap(doc, line)) {
    // No line is shared, so the block can be read in place and erased afterwards. The last row is
    // measured between the two steps, while the block still exists.
    InsertBlock(doc, line, column, false, false, false, false);
    RectRowRange(doc, count - 1, s, e);
    EraseRectBlock(doc, 0);
  } else {
    if (line != doc.m_blockFirstLine) {
      doc.ShowCommandMessage(platform::G("源与目标交错! 不能移动矩形块"));
      return 0;
    }
    RectRowRange(doc, 0, s, e);
    if (column >= s && column <= e) {
      doc.ShowCommandMessage(platform::G("无意义的矩形块移动"));
      return 0;
    }
    CopyBlockToClipboard(doc, false);
    // Erasing closes the gap in this row, so a cursor to the right moves left by the row's width:
    // with s = 4 and e = 8, column 12 becomes 8.
    if (column > e) column -= e - s;
    RectRowRange(doc, count - 1, s, e);
    EraseRectBlock(doc, 0);
    InsertBlock(doc, line, column, true, false, false, false);
  }
  // The erasure dropped the block. The new last column is inclusive: a last row starting at byte
  // 10 and 4 bytes long ends at 13.
  SetBlock(doc, document::kRectBlock, line, count, column, CorrespondingColumn(doc, line, column, count) + (e - s) - 1);
  return 1;
}

// Whether a character block's move to the cursor lands inside the block.
bool TargetInsideCharBlock(const CEFADDoc& doc, int line, int column) {
  const int first = doc.m_blockFirstLine;
  const int last = LastLine(doc);
  if (line < first || line > last) return false;
  int cellColumn = -1, s0 = 0, e0 = 0;
  GetCharBlockRowRange(doc, 0, s0, e0, cellColumn);
  int sL = 0, eL = 0, lastCell = cellColumn;
  GetCharBlockRowRange(doc, doc.m_blockLineCount - 1, sL, eL, lastCell);
  bool inside;
  // Both edges count as inside, since text dropped at its own start or end would not move.
  if (doc.m_blockLineCount == 1) inside = column >= s0 && column <= e0;
  else if (line == first) inside = column >= s0;
  else if (line == last) inside = column <= eL;
  else inside = true;
  if (!inside || cellColumn <= 0) return inside;
  // In a table column only the block's own cell counts.
  int blockCell = s0, blockLength = 0;
  const int blockWidth = FindTableCell(doc, first, blockCell, blockLength, true);
  int targetCell = column, targetLength = 0;
  const int targetWidth = FindTableCell(doc, line, targetCell, targetLength, false);
  if (targetWidth < 2 || targetWidth != blockWidth) return false;
  // cellColumn is 1-based while the width in front of the cell counts from 0: a cell at column 11
  // has 10 columns before it.
  return textcore::DisplayWidth(LineText(doc, line), targetCell) == cellColumn - 1;
}

int MoveCharBlock(CEFADDoc& doc, int& line, int& column) {
  const bool inside = TargetInsideCharBlock(doc, line, column);
  if (!inside && !doc.m_typesetMode && doc.m_lineLock) {
    int cell = column, length = 0;
    if (FindTableCell(doc, line, cell, length, false) > 1) {
      doc.ShowCommandMessage(platform::G("非排版状态无法正常执行的字符块移动"));
      return 0;
    }
  }
  if (inside) {
    doc.ShowCommandMessage(platform::G("无意义的字符块移动"));
    return 0;
  }
  const int count = CountBlockCharacters(doc);
  int mode = 0;
  if (line > LastLine(doc)) {
    // The target lies below the block, so inserting first leaves the block's own lines in place.
    // The saved members then name the old text again for the deletion, which also carries the
    // cursor back to the copy's new position.
    const SavedBlock saved(doc);
    mode = InsertBlock(doc, line, column, false, false, false, false);
    saved.Restore(doc);
    DeleteCharBlock(doc, line, column, 1, 1);
  } else {
    // Here an insertion could shift the block, so it is copied, deleted, and inserted at the
    // cursor as the deletion adjusted it.
    CopyBlockToClipboard(doc, false);
    DeleteCharBlock(doc, line, column, 1, 1);
    mode = InsertBlock(doc, line, column, true, false, false, false);
  }
  BlockTheInsertedCharacters(doc, line, column, mode, count);
  return 1;
}

// The row text to write over the line: with `front` a blank put before it
// to cover half of a double-byte character.
int WriteRowOver(CEFADDoc& doc, int line, int position, std::string text) {
  const std::string_view old = LineText(doc, line);
  if (position >= Length(old)) {
    doc.InsertText(line, position, text);
    return position;
  }
  if (!textcore::IsCharBoundary(old, position)) {
    --position;
    text.insert(0, 1, ' ');
  }
  const std::string_view rest = old.substr(static_cast<std::size_t>(position));
  // The stretch replaced is as wide on screen as the new text. If "abc" ends at offset 3, halfway
  // through the second of two double-byte characters, 4 bytes are replaced by "abc" and a blank.
  int count = textcore::ColumnToOffset(rest, textcore::DisplayWidth(text), false);
  if (count < Length(rest) && !textcore::IsCharBoundary(rest, count)) {
    // The text ends inside a double-byte character: the whole character
    // goes and a blank keeps the columns.
    ++count;
    text += ' ';
  }
  count = std::min(count, Length(rest));
  doc.ReplaceText(line, position + 1, count, text.data(), Length(text));  // a 1-based position
  return position;
}

}  // namespace

int CopyBlock(CEFADDoc& doc, int& line, int& column) {
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  const int type = doc.m_blockType;
  const int first = doc.m_blockFirstLine;
  const int count = doc.m_blockLineCount;
  // With the cursor on the block's last line the copy lands behind the block, so that case needs
  // no clipboard and falls through to the end.
  if (type == document::kLineBlock && first <= line && line < LastLine(doc)) {
    CopyBlockToClipboard(doc, false);
    if (InsertBlock(doc, line, column, true, false, false, false) == kInsertedNothing) {
      doc.m_blockType = document::kNoBlock;
      return 0;
    }
    // The copy becomes the block, with the count it had (the inserted lines
    // widened the block they went into).
    doc.m_blockType = document::kLineBlock;
    doc.m_blockFirstLine = line + 1;
    doc.m_blockLineCount = count;
    return 1;
  }
  if (type == document::kRectBlock && RowsOverlap(doc, line)) {
    CopyBlockToClipboard(doc, false);
    int s = 0, e = 0;
    RectRowRange(doc, count - 1, s, e);
    // Measured before the insertion, while the block's rows and the text at the cursor are still
    // as they were.
    const int lastColumn = CorrespondingColumn(doc, line, column, count) + (e - s) - 1;
    InsertBlock(doc, line, column, true, false, false, false);
    SetBlock(doc, document::kRectBlock, line, count, column, lastColumn);
    return 1;
  }
  if (type == document::kCharBlock || type == document::kTemporaryBlock) {
    const int characters = CountBlockCharacters(doc);
    int mode = 0;
    if (line < first || line > LastLine(doc)) {
      mode = InsertBlock(doc, line, column, false, false, false, false);
      // If the insertion left a block in force, that one stays; otherwise the copy becomes the
      // block below.
      if (BlockTypeOf(doc) != document::kNoBlock) return 1;
    } else {
      CopyBlockToClipboard(doc, false);
      mode = InsertBlock(doc, line, column, true, false, false, false);
    }
    BlockTheInsertedCharacters(doc, line, column, mode, characters);
    return 1;
  }
  return InsertBlock(doc, line, column, false, false, false, false) != kInsertedNothing ? 1 : 0;
}

int MoveBlock(CEFADDoc& doc, int& line, int& column) {
  switch (BlockTypeOf(doc)) {
    case document::kLineBlock: return MoveLineBlock(doc, line);
    case document::kRectBlock: return MoveRectBlock(doc, line, column);
    case document::kCharBlock: return MoveCharBlock(doc, line, column);
    default: return 0;
  }
}

int OverlayBlock(CEFADDoc& doc, int& line, int& column) {
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  const int type = doc.m_blockType;
  // Having no block is allowed here, because the source may then be the block owner's document.
  if (type != document::kNoBlock && type != document::kRectBlock) return 0;
  int lastColumn = 0;
  if (type == document::kRectBlock && RowsOverlap(doc, line)) {
    const int count = doc.m_blockLineCount;
    CopyBlockToClipboard(doc, false);
    OverwriteWithBlock(doc, line, column, true, lastColumn);
    SetBlock(doc, document::kRectBlock, line, count, column, lastColumn);
    return 1;
  }
  return OverwriteWithBlock(doc, line, column, false, lastColumn);
}

int OverwriteWithBlock(CEFADDoc& doc, int line, int column, bool fromClipboard, int& lastColumn) {
  const CEFADDoc& source = fromClipboard ? doc : SourceDocument(doc);
  const int type = GetBlockSourceType(source, fromClipboard);
  const int lastRow = GetBlockSourceLastRow(source, fromClipboard);
  const bool charText = type == document::kCharBlock || type == document::kTemporaryBlock;
  if (lastRow < 0 || !(type == document::kRectBlock || (charText && lastRow == 0))) return 0;
  // The source rows first: writing may change the document they come from.
  std::vector<std::string> rows;
  for (int row = 0; row <= lastRow; ++row) rows.push_back(GetBlockRowText(source, row, fromClipboard, false).text);
  // The cursor's screen column, not its byte offset, is what the rows share. On a missing line the
  // column itself stands for it.
  const int display = LineExists(doc, line) ? textcore::DisplayWidth(doc.m_lines.Text(line), column) : column;
  bool armed = false;
  for (int row = 0; row <= lastRow; ++row) {
    std::string text = rows[static_cast<std::size_t>(row)];
    if (text.empty()) continue;
    if (lastRow == 0) {
      const int at = textcore::FindTableLineChar(text, 0, Length(text), textcore::kArmAny);
      if (at >= 0) {
        armed = true;
        // Table lines stand on even display columns.
        if ((textcore::DisplayWidth(text, at) + display) % 2 != 0) {
          if (text[0] == ' ') text.erase(0, 1);
          else text.insert(0, 1, ' ');
        }
      }
    }
    const int target = line + row;
    int position;
    if (!LineExists(doc, target)) {
      position = display;
      doc.InsertText(target, position, text);
    } else {
      position = row == 0 ? column : textcore::ColumnToOffset(doc.m_lines.Text(target), display, false);
      position = WriteRowOver(doc, target, position, text);
    }
    if (row == lastRow) lastColumn = position + Length(text) - 1;
  }
  if (armed) {
    const std::uint8_t type0 = doc.m_blockType;
    // The block is switched off while the arms of the rows above and below are joined to the new
    // row, so that these replacements do not adjust it.
    doc.m_blockType = document::kNoBlock;
    MatchVerticalArms(doc, line - 1, 1);
    MatchVerticalArms(doc, line + 1, 0);
    doc.m_blockType = type0;
  }
  return 1;
}

int MoveBlockOverwrite(CEFADDoc& doc, int& line, int& column) {
  const int type = BlockTypeOf(doc);
  if (type < document::kLineBlock || type > document::kCharBlock) return 0;
  const int count = doc.m_blockLineCount;
  int lastColumn = 0;
  if (!RowsOverlap(doc, line)) {
    // Writing precedes blanking here because the two places share no line. In the other branch
    // blanking must come first, or it would wipe out part of the text just written.
    OverwriteWithBlock(doc, line, column, false, lastColumn);
    EraseRectBlock(doc, 1);
  } else {
    CopyBlockToClipboard(doc, false);
    const bool exists = LineExists(doc, line);
    const int display = exists ? textcore::DisplayWidth(doc.m_lines.Text(line), column) : column;
    EraseRectBlock(doc, 1);
    // Blanking dropped the codes of the rectangle: the same screen column.
    column = LineExists(doc, line) ? textcore::ColumnToPosition(doc.m_lines.Text(line), -(display + 1)) - 1 : display;
    OverwriteWithBlock(doc, line, column, true, lastColumn);
  }
  SetBlock(doc, document::kRectBlock, line, count, column, lastColumn);
  return 1;
}

}  // namespace editing
