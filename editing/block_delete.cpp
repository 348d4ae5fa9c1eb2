/*
 * Deletes or blanks the text of a block and keeps the caller's cursor on the text it stood on. The
 * functions share one order: row ranges are read while the block members are still set, the block
 * is then dropped so that the line primitives do not adjust it, and the lines are edited. Whole
 * lines go from the bottom up, which keeps the remaining indices valid. Character blocks inside
 * one table column take a separate path that preserves cell widths, and elsewhere the typeset
 * paragraph may be re-flowed, with positions carried across as character counts. MatchVerticalArms
 * repairs the neighbouring rows' table lines after a change.
 */
#include "editing/block_delete.h"
#include "editing/line_access.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/app_services.h"
#include "document/code_operations.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/line_commands.h"
#include "editing/words_reflow.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"
#include "textcore/line_store.h"

namespace editing {

using document::CEFADDoc;

namespace {

// Both ends are clamped to the text, and an end before the start gives an empty slice, so callers
// may pass ranges that run past a short line.
std::string_view Slice(std::string_view text, int from, int to) {
  from = std::clamp(from, 0, Length(text));
  to = std::clamp(to, from, Length(text));
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The table cell of a line at a 1-based display column.
struct DeletedCell {
  // The width is in display columns, start and length are in bytes; the two differ when the cell
  // holds codes.
  int width = 0;
  int start = 0;
  int length = 0;
  int End() const { return start + length; }
};
DeletedCell DeletedCellAt(std::string_view text, int column) {
  DeletedCell c;
  c.width = textcore::GetTableCell(text, column, &c.start, &c.length);
  // Without a cell the fields are all reset to 0, so End() is 0 and TextAfter finds nothing.
  if (c.width <= 0) c = DeletedCell{};
  return c;
}

// Length of the non-blank text of the cell behind byte `from`.
int TextAfter(std::string_view text, const DeletedCell& cell, int from) {
  if (from >= cell.End()) return 0;
  return textcore::TrimmedLengthN(Slice(text, from, cell.End()), cell.End() - from);
}

// The block part [from, to) of a cell goes so that the cell keeps its width:
// when the part has no codes (its width is its byte count) the cell's text
// behind it moves left and the cell ends in blanks; else the bytes are
// deleted and blanks of the part's width are put at the cell's end.
void RemoveCellPart(CEFADDoc& doc, int line, const DeletedCell& cell, int from, int to) {
  if (to <= from) return;
  const std::string_view text = LineText(doc, line);
  const int bytes = to - from;
  const int width = textcore::DisplayWidth(Slice(text, from, to));
  if (width == bytes) {
    doc.ShiftTextInLine(line, to, cell.End() - to, -bytes);
  } else {
    doc.DeleteText(line, from, bytes);
    // The deletion has already moved the cell's end left. For a cell over bytes 10 to 20, removing
    // 4 bytes that show 2 columns puts 2 blanks at byte 16; the separator then stands at byte 18
    // but in its old screen column.
    if (width > 0) doc.InsertSpaces(line, cell.End() - bytes, width);
  }
}

// True when line `line` has, at the 1-based display column, a cell of the
// width whose text begins at that column.
bool HasColumnCell(const CEFADDoc& doc, int line, int cellColumn, int width) {
  const std::string_view text = LineText(doc, line);
  const DeletedCell cell = DeletedCellAt(text, cellColumn);
  return cell.width == width && textcore::DisplayWidth(text, cell.start) + 1 == cellColumn;
}

// Characters from the start of `first` up to the cursor.
int CharactersUpTo(const CEFADDoc& doc, int first, int line, int column) {
  // Line ends are not counted, so the result still marks the same place after a re-flow has broken
  // the lines elsewhere.
  int count = 0;
  for (int l = first; l < line && LineExists(doc, l); ++l) count += textcore::CountCharacters(LineText(doc, l), -1);
  if (LineExists(doc, line)) {
    const std::string_view text = LineText(doc, line);
    count += textcore::CountCharacters(text, std::min(column, Length(text)));
  }
  return count;
}

// A character block that lies in one table column: the cells lose the
// block's text and keep their widths.
void DeleteInTableColumn(CEFADDoc& doc, int cellColumn, int s0, int e0, int& cursorLine, int& cursorColumn) {
  const int first = doc.m_blockFirstLine;
  const int count = doc.m_blockLineCount;
  const int last = first + count - 1;
  int sL = 0, eL = 0, lastCellColumn = cellColumn;
  // The last row's range depends on the block members, so it must be read before DropBlock.
  if (count > 1) GetCharBlockRowRange(doc, count - 1, sL, eL, lastCellColumn);
  doc.DropBlock();  // the line primitives leave the block alone from here

  const std::string_view text0 = LineText(doc, first);
  const int d0 = e0 - s0;
  const int w0 = textcore::DisplayWidth(Slice(text0, s0, e0));
  const DeletedCell cell0 = DeletedCellAt(text0, cellColumn);
  // Text left behind the block decides below between blanking in place and closing the gap.
  const int r0 = TextAfter(text0, cell0, e0);

  // Whether the cursor is in the block's table column.
  const int L = cursorLine;
  int C = cursorColumn;
  bool sameColumn = false;
  if (L >= first && LineExists(doc, L)) {
    int cellStart = C, cellLength = 0;
    const int width = FindTableCell(doc, L, cellStart, cellLength, false);
    sameColumn = width == cell0.width && textcore::DisplayWidth(LineText(doc, L), cellStart) + 1 == cellColumn;
    // For a cursor on or below the last row, the column must run unbroken from that row to the
    // cursor; a row without a matching cell ends the match, and the cursor is then left alone.
    for (int l = last; sameColumn && l <= L; ++l) sameColumn = HasColumnCell(doc, l, cellColumn, cell0.width);
  }

  if (count == 1) {
    if (sameColumn && L == first) {
      if (C >= e0) C -= d0;
      else if (C >= s0) C = s0;
    }
    // A null text with a negative length writes that many blanks. The count is the display width,
    // not the bytes, so codes in the range vanish without narrowing the cell.
    if (r0 == 0) doc.ReplaceText(first, s0 + 1, d0, nullptr, -w0);
    else RemoveCellPart(doc, first, cell0, s0, e0);
    cursorColumn = C;
    return;
  }

  // Several rows.
  const std::string_view textL = LineText(doc, last);
  const DeletedCell cellL = DeletedCellAt(textL, cellColumn);
  const int rL = TextAfter(textL, cellL, eL);
  doc.ReplaceText(first, s0 + 1, d0, nullptr, -w0);
  int newLine = L;
  if (doc.m_typesetMode != 0) {
    if (sameColumn) {
      if (L == first) {
        if (C > s0) C = s0;
      } else if (L == last) {
        if (rL == 0) C = s0;
        else C = C >= eL ? C - eL : 0;  // the offset in the cell's remaining text, fixed below
      } else if (L < last) {
        C = s0;
      }
      if (L < last) newLine = first;
      else if (L == last) newLine = rL > 0 ? first + 1 : first;
      else newLine = L - count + 1 + (rL > 0 ? 1 : 0);
    }
    // If the last row keeps text, its cell must survive, so only the rows between go; otherwise
    // its cell is pulled away too. A block of 4 rows takes 2 or 3 pulls.
    const int pulls = rL > 0 ? count - 2 : count - 1;
    for (int i = 0; i < pulls; ++i) PullColumnCellsUp(doc, first + 1, cellColumn);
    if (rL > 0) {
      // The last row's cell arrived in the row below the first.
      const DeletedCell arrived = DeletedCellAt(LineText(doc, first + 1), cellColumn);
      // The cell may start at another byte offset in its new row, so the block's end part is
      // located relative to the cell's start. The same holds for the cursor, kept until now as an
      // offset into the remaining text.
      if (arrived.width > 0) {
        RemoveCellPart(doc, first + 1, arrived, arrived.start + (sL - cellL.start),
                       std::min(arrived.start + (eL - cellL.start), arrived.End()));
        if (sameColumn && L == last) C = arrived.start + C;
      }
    }
  } else {
    if (sameColumn && L == last) {
      if (C >= eL) C = C + cellL.start - eL;
      else if (C >= sL) C = cellL.start;  // the start of the cell's remaining text
    }
    // Outside typeset mode no cell changes its row: the last cell closes up over its deleted part
    // and the cells between are blanked.
    RemoveCellPart(doc, last, cellL, sL, eL);
    for (int l = first + 1; l < last; ++l) {
      const DeletedCell cell = DeletedCellAt(LineText(doc, l), cellColumn);
      if (cell.width > 1) doc.ReplaceText(l, cell.start + 1, cell.length, nullptr, -cell.width);
    }
  }
  cursorLine = newLine;
  cursorColumn = C;
}

// Each character of the range that is neither a table-line character nor a
// code becomes blanks of its width; the copy has the range's length.
std::string BlankTextKeepLines(std::string_view range) {
  std::string out;
  out.reserve(range.size());
  for (std::size_t i = 0; i < range.size();) {
    const std::size_t n = textcore::UnitLength(range, i);
    // Keeping codes as well as table lines is what makes the copy exactly as long as the range.
    if (n == 2 && (textcore::IsTableLineCharAt(range, i) || textcore::IsControlCodeAt(range, i)))
      out.append(range.substr(i, 2));
    else out.append(n, ' ');
    i += n;
  }
  return out;
}

}  // namespace

// On return line and column hold the block's start, or with returnCaret the caller's cursor
// carried through the deletion. L and C track that cursor throughout.
int DeleteCharBlock(CEFADDoc& doc, int& line, int& column, int returnCaret, int reflow) {
  const int type = BlockTypeOf(doc);
  if (type != document::kCharBlock && type != document::kTemporaryBlock) {
    if (doc.m_blockLineCount < 1) doc.DropBlock();
    return 0;
  }
  const int L0 = line;
  int L = line, C = column;
  const int first = doc.m_blockFirstLine;
  const int count = doc.m_blockLineCount;
  line = first;
  if (!LineExists(doc, first)) {
    doc.DropBlock();
    if (returnCaret) line = L0;
    return 1;
  }
  const int upper = doc.m_lines.GetUpperBound();
  // The block may reach past the end of the document. Then rows is less than count, and no last
  // line exists whose tail could be joined.
  const int last = std::min(first + count - 1, upper);
  const int rows = last - first + 1;

  int s0 = 0, e0 = 0, cellColumn = -1;
  GetCharBlockRowRange(doc, 0, s0, e0, cellColumn);
  column = s0;

  if (cellColumn > 0) {
    DeleteInTableColumn(doc, cellColumn, s0, e0, L, C);
    if (returnCaret) {
      line = L;
      column = C;
    }
    return 1;
  }

  const std::string_view text0 = LineText(doc, first);
  if (count == 1) {
    doc.DropBlock();
    bool blanked = false;
    if (doc.m_lineLock && e0 < Length(text0)) {
      const int found = textcore::FindTableLineChar(text0, e0, Length(text0) - e0, textcore::kArmAny);
      // A line character with a left arm belongs to a horizontal rule rather than a bare
      // separator, so it does not call for blanking.
      if (found >= 0 && textcore::TableLineArmAt(text0, e0 + found, textcore::kArmLeft) == 0) {
        // A column separator follows: blanking keeps it in its column.
        const std::string_view range = Slice(text0, s0, e0);
        if (returnCaret) {
          doc.ReplaceText(first, s0 + 1, e0 - s0, nullptr, -textcore::DisplayWidth(range));
        } else {
          const std::string copy = BlankTextKeepLines(range);
          doc.ReplaceText(first, s0 + 1, e0 - s0, copy.data(), Length(copy));
        }
        MatchVerticalArms(doc, first - 1, 1);
        MatchVerticalArms(doc, first + 1, 0);
        blanked = true;
      }
    }
    if (!blanked) {
      doc.DeleteText(first, s0, e0 - s0);
      if (L == first) {
        if (C >= e0) C -= e0 - s0;
        else if (C >= s0) C = s0;
      }
    }
  } else {
    int sL = 0, eL = 0, noCell = 0;
    GetCharBlockRowRange(doc, count - 1, sL, eL, noCell);
    const bool lastExists = rows == count;
    if (lastExists) {
      // A joined line past the line limit would lose its end: refused.
      const std::string_view textL = LineText(doc, last);
      // The tail is what the last line holds behind the block, without trailing blanks. The test
      // comes before anything is changed, so a refusal leaves both text and block as they were.
      const int moved = std::max(textcore::TrimmedLength(textL) - std::min(eL, Length(textL)), 0);
      if (moved > 0 && std::min(s0, Length(text0)) + moved > textcore::LineStore::kMaxTextBytes) {
        document::CurrentShell().Beep(2000, 200);
        line = L0;
        column = C;
        return 0;
      }
    }
    doc.DropBlock();
    const int blockLast = first + count - 1;
    if (L == first) {
      if (C > s0) C = s0;
    } else if (L == blockLast && lastExists) {
      // A cursor in the tail follows it to the joined line: with s0 = 10 and eL = 4, column 7
      // becomes 10 + 7 - 4 = 13. One inside the deleted part falls to s0.
      C = std::min(s0 + (C >= eL ? C - eL : 0), textcore::LineStore::kMaxTextBytes);
    } else if (L > first && L <= last) {
      C = s0;
    }
    doc.DeleteText(first, s0, e0 - s0);
    if (lastExists) {
      const std::string_view textL = LineText(doc, last);
      const int end = textcore::TrimmedLength(textL);
      eL = std::min(eL, end);
      if (end > eL) doc.MoveTextToLine(last, eL, end - eL, first, s0);
      // The joined line now ends where the last line ended, so it takes over that line's end kind.
      doc.SetLineEndKind(first, static_cast<unsigned char>(doc.m_lines.LineEnd(last)) & 0x0F);
    }
    for (int l = last; l > first; --l) {
      doc.DeleteLine(l, 1);
      // A cursor on or below a deleted line rises by one each time; one on the block's last line
      // thus arrives at the first.
      if (L >= l) --L;
    }
  }

  // Re-flow the typeset paragraph from the block's start.
  if (doc.m_autoReform && doc.m_typesetMode != 0) {
    if (reflow) {
      // Counted before the re-flow, because the line and column are meaningless once the lines are
      // broken anew.
      const int characters = L >= first ? CharactersUpTo(doc, first, L, C) : 0;
      // The block's start, where the caller puts its text, stays on its text
      // too: a re-flow that changed the line in front of it moves it.
      const std::string_view text = LineText(doc, first);
      // An own copy, since the re-flow may rewrite the line that the view points into.
      const std::string lead(Slice(text, 0, s0));
      const int leadCharacters = CharactersUpTo(doc, first, first, s0);
      int startLine = first, startColumn = s0;
      ReflowAtCaret(doc, startLine, startColumn, 0);
      if (!LineExists(doc, first) || Slice(LineText(doc, first), 0, s0) != lead) {
        int l = first, c = 0;
        AdvanceOverChars(doc, l, c, leadCharacters);
        if (!returnCaret) {
          line = l;
          column = c;
        }
      }
      if (L >= first) {
        L = first;
        AdvanceOverChars(doc, L, C, characters);
      }
    } else {
      // Without the re-flow the cursor is simply put at the block's start;
      // DeleteBlockKeepAttributes relies on this path, adding its codes first and re-flowing
      // itself.
      L = first;
      C = s0;
    }
  }
  if (returnCaret) {
    line = L;
    column = C;
  }
  return 1;
}

int DeleteBlockKeepAttributes(CEFADDoc& doc, int& line, int& column, int flag) {
  const int type = BlockTypeOf(doc);
  if (type != document::kCharBlock && type != document::kTemporaryBlock) return 0;
  int cellColumn = 0;
  if (BlockInOneTableColumn(doc, cellColumn)) return DeleteCharBlock(doc, line, column, flag, 1);
  const int lineCount = doc.m_blockLineCount;
  int l1 = doc.m_blockFirstLine;
  int l2 = l1 + lineCount - 1;
  int c1 = doc.m_blockStartColumn;
  int c2 = doc.m_blockEndColumn;
  // A single-line block may have been marked from right to left, with its start column behind its
  // end.
  if (lineCount == 1 && c1 > c2) std::swap(c1, c2);
  if (!doc.NormalizeRange(l1, l2, c1, c2)) return 0;
  // The attributes the text after the block has now.
  document::AttributesAt after;
  // Must be read before the deletion: codes inside the block may have set these attributes, and
  // they go with it.
  const bool read = doc.ReadAttributes(l2, c2, 1, after);
  int startLine = line, startColumn = column;
  // The re-flow is held back with 0, because the codes below are inserted at l1 and a start column
  // that a re-flow could shift.
  if (!DeleteCharBlock(doc, startLine, startColumn, flag, 0) || !read) {
    line = startLine;
    column = startColumn;
    return 0;
  }
  line = startLine;
  column = startColumn;
  document::AttributesAt start;
  if (doc.ReadAttributes(l1, c1, 1, start)) {
    std::vector<document::AttributeKind> kinds;
    // The codes inserted are those that turn the attributes now in force at the start into the
    // ones read before. If the block switched bold on, the text behind it stays bold.
    document::CEFADDoc::ListAttributeDifferences(kinds, start.attrs, start.flags, after.attrs, after.flags);
    for (document::AttributeKind kind : kinds) {
      const int added = doc.InsertAttributeCode(l1, start.column, document::KindGroup(kind), document::KindSub(kind),
                                                after.attrs, after.flags, after.params);
      // A cursor behind the codes stays on its text.
      if (line == l1 && column >= start.column) column += added;
    }
  }
  if (doc.m_typesetMode != 0 && doc.m_autoReform && LineExists(doc, line)) {
    const bool soft = textcore::LineStore::IsSoftReturn(doc.m_lines.LineEnd(line));
    if (lineCount != 1 || soft || doc.m_typesetMode == 2) {
      const int characters = textcore::CountCharacters(LineText(doc, line), column);
      ReflowAtCaret(doc, line, column, 0);
      AdvanceOverChars(doc, line, column, characters);
    }
  }
  return 0;
}

void EraseRectBlock(CEFADDoc& doc, int mode) {
  if (BlockTypeOf(doc) != document::kRectBlock || !LineExists(doc, doc.m_blockFirstLine)) {
    if (doc.m_blockLineCount < 1) doc.DropBlock();
    return;
  }
  int edgeEnd = 0;
  const int edgeStart = GetBlockColumns(doc, edgeEnd);
  const int first = doc.m_blockFirstLine;
  const int lastRow = std::min(doc.m_blockLineCount - 1, doc.m_lines.GetUpperBound() - first);
  for (int row = lastRow; row >= 0; --row) {
    // The row's range while the block is whole; the primitives then leave
    // the block alone.
    const std::uint8_t savedType = doc.m_blockType;
    const int savedFirst = doc.m_blockFirstLine, savedCount = doc.m_blockLineCount;
    const int savedStart = doc.m_blockStartColumn, savedEnd = doc.m_blockEndColumn;
    int s = edgeStart, e = edgeEnd;
    GetRectBlockRowRange(doc, row, s, e);
    doc.DropBlock();
    const int line = first + row;
    const std::string_view text = LineText(doc, line);
    if (mode == kEraseDelete) {
      doc.DeleteText(line, s, e - s);
    } else if (s < Length(text)) {
      const int to = std::min(e, Length(text));
      const std::string_view range = Slice(text, s, to);
      std::string copy;
      copy.reserve(range.size());
      for (std::size_t i = 0; i < range.size();) {
        const std::size_t n = textcore::UnitLength(range, i);
        if (n == 2 && textcore::IsControlCodeAt(range, i)) {
          // codes go in every mode
        } else if (n == 2 && textcore::IsTableLineCharAt(range, i)) {
          if (mode == kEraseText) copy.append(range.substr(i, 2));
          else copy.append(2, ' ');
        } else if (mode == kEraseTableLines) {
          copy.append(range.substr(i, n));
        } else {
          copy.append(n, ' ');
        }
        i += n;
      }
      // Dropped codes make the copy shorter than the range: 8 bytes with one 2-byte code become 6.
      // What follows moves left in bytes but keeps its screen column.
      doc.ReplaceText(line, s + 1, to - s, copy.data(), Length(copy));
    }
    doc.m_blockType = savedType;
    doc.m_blockFirstLine = savedFirst;
    doc.m_blockLineCount = savedCount;
    doc.m_blockStartColumn = savedStart;
    doc.m_blockEndColumn = savedEnd;
  }
  // The block is gone afterwards, so a caller that wants the rectangle marked at its new place has
  // to set it again.
  doc.DropBlock();
}

void DeleteLineBlock(CEFADDoc& doc) {
  if (BlockTypeOf(doc) != document::kLineBlock || !LineExists(doc, doc.m_blockFirstLine)) {
    if (doc.m_blockLineCount < 1) doc.DropBlock();
    return;
  }
  const int first = doc.m_blockFirstLine;
  // Clipped to the document's last line, as the block may claim more lines than exist.
  const int last = std::min(first + doc.m_blockLineCount - 1, doc.m_lines.GetUpperBound());
  doc.DropBlock();
  for (int l = last; l >= first; --l) doc.DeleteLine(l, 1);
}

int MatchVerticalArms(CEFADDoc& doc, int line, int fromBelow) {
  const int upper = doc.m_lines.GetUpperBound();
  // A line without a neighbour on the asked side is left unchanged.
  if (line < 0 || line > upper || (line == 0 && !fromBelow) || (line == upper && fromBelow)) return 0;
  const int neighbour = fromBelow ? line + 1 : line - 1;
  const int toward = fromBelow ? textcore::kArmDown : textcore::kArmUp;
  const int back = fromBelow ? textcore::kArmUp : textcore::kArmDown;
  int changed = 0;
  int offset = 0, displayColumn = 0;
  for (;;) {
    // Fetched afresh on each pass, because a replacement below changes the line's text.
    const std::string_view text = LineText(doc, line);
    if (offset >= Length(text)) break;
    if (textcore::IsControlCodeAt(text, static_cast<std::size_t>(offset))) {
      // Codes advance the byte offset but not the screen column, which is what pairs a character
      // with the one in the neighbouring line.
      offset += 2;
      continue;
    }
    const std::size_t n = textcore::UnitLength(text, static_cast<std::size_t>(offset));
    if (n == 2 && textcore::IsTableLineCharAt(text, static_cast<std::size_t>(offset))) {
      const char* p = text.data() + offset;
      int arms[5] = {0, textcore::TableLineArm(p, textcore::kArmRight), textcore::TableLineArm(p, textcore::kArmUp),
                     textcore::TableLineArm(p, textcore::kArmLeft), textcore::TableLineArm(p, textcore::kArmDown)};
      const int wanted = doc.GetTableLineArm(neighbour, displayColumn, back);
      // A purely vertical character facing nothing stays as it is; taking its arm could leave it
      // with none.
      const bool keep = wanted == 0 && arms[textcore::kArmLeft] == 0 && arms[textcore::kArmRight] == 0;
      if (arms[toward] != wanted && !keep) {
        arms[toward] = wanted;
        char composed[2] = {p[0], p[1]};
        // Where no character has the wanted arms, the old one stays. Seen from above, a plain
        // horizontal line gains a down arm if the character below has an up arm, and loses it when
        // that one is gone.
        if (textcore::ComposeTableLineChar(composed, arms[1], arms[2], arms[3], arms[4], false) &&
            (composed[0] != p[0] || composed[1] != p[1])) {
          doc.ReplaceText(line, offset + 1, 2, composed, 2);
          changed = 1;
        }
      }
    }
    offset += static_cast<int>(n);
    displayColumn += static_cast<int>(n);
  }
  return changed;
}

}  // namespace editing
