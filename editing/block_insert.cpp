/*
 * Inserts a block's text at the cursor, taking the source from the clipboard, from this document,
 * or from the document that owns the block. InsertBlock settles the source, reads its rows into
 * memory, and then picks a route by block type: whole lines, a rectangle, or character text.
 * Character text goes into a table cell, into a typeset paragraph that is re-flowed, or plainly
 * into the line. The line length checks run before the first change on the routes that have them,
 * so a refusal leaves the text as it was. The cursor comes in by reference and moves behind the
 * inserted text mainly when paste is set.
 */
#include "editing/block_insert.h"
#include "editing/line_access.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "document/app_services.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/line_commands.h"
#include "editing/paragraph_reform.h"
#include "editing/table_editing.h"
#include "editing/typing.h"
#include "editing/words_reflow.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_break.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

// The two line-end kinds written here. A hard end closes a paragraph, while a soft end lets the
// text run on into the next line. Source rows with an end other than kSoft are treated as hard.
constexpr int kHard = 0x0A;
constexpr int kSoft = 0x0D;

std::string Trimmed(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(textcore::TrimmedLength(text))));
}

bool IsAlnumByte(char c) { return textcore::IsAsciiAlnum(static_cast<unsigned char>(c)); }

// Swaps a value for the duration of a scope.
template <typename T>
class Forced {
 public:
  // The old value is saved before the new one is stored and comes back when the scope is left,
  // early returns included. The field must outlive the object, since just a reference to it is
  // held.
  Forced(T& field, T value) : field_(field), saved_(field) { field_ = value; }
  ~Forced() { field_ = saved_; }
  Forced(const Forced&) = delete;
  Forced& operator=(const Forced&) = delete;

 private:
  T& field_;
  T saved_;
};

// The table cell around the cursor (line lock on).
struct CursorCell {
  // The width counts display columns, while start and length count bytes of the line. The two
  // differ as soon as the cell holds control codes, which take bytes but no columns. A width of 0
  // means that no cell was found.
  int width = 0;
  int start = 0;
  int length = 0;
  int End() const { return start + length; }
};

CursorCell CellAround(const CEFADDoc& doc, int line, int column) {
  CursorCell cell;
  // FindTableCell takes the cursor column in through start and hands the cell's first byte back
  // through it. Without a cell the result keeps its zeros, which callers test through the width.
  int start = column, length = 0;
  cell.width = FindTableCell(doc, line, start, length, false);
  if (cell.width > 0) {
    cell.start = start;
    cell.length = length;
  }
  return cell;
}

// Blanks at the end of the cell behind byte `from`.
int TrailingBlanks(std::string_view text, int from, int end) {
  int n = 0;
  // Counts backwards from the cell's end and stops at the first non-blank. If the end lies behind
  // the line's last byte, the count is 0 at once, so a cut-off cell offers no room.
  for (int i = end - 1; i >= from && i < Length(text) && textcore::IsBlank(static_cast<unsigned char>(text[i])); --i)
    ++n;
  return n;
}

// Splits the line at the column, a line being added when the column stands
// at the end of the last line.
void SplitOff(CEFADDoc& doc, int line, int column, int lineEnd) {
  // Decided before the split, because SplitLine changes the line that both tests look at.
  const bool append = line == doc.m_lines.GetUpperBound() && column >= Length(LineText(doc, line));
  SplitLine(doc, line, column, 0, lineEnd);
  if (append) {
    doc.InsertLine(line + 1);
    doc.SetLineEndKind(line, lineEnd);
  }
}

// True (with a beep) when `added` bytes put into the line at the column
// would make it longer than a line may be.
bool PassesLineLimit(const CEFADDoc& doc, int line, int column, int added, int rest = -1) {
  constexpr int kMaxLineBytes = textcore::LineStore::kMaxTextBytes;
  const std::string_view text = LineText(doc, line);
  // The bytes that stay in the line are its trimmed length unless the caller passes its own count
  // in rest. A cursor behind the text counts as padding: 10 bytes of text, column 30 and 5 added
  // bytes make 35, not 15.
  const int kept = rest >= 0 ? rest : textcore::TrimmedLength(text);
  if (added <= 0 || std::max(kept, column) + added <= kMaxLineBytes) return false;
  document::CurrentShell().Beep(2000, 200);
  return true;
}

void FinishLastLine(CEFADDoc& doc) {
  const int last = doc.m_lines.GetUpperBound();
  if (last >= 0) doc.SetLineEndKind(last, kHard);
}

// The inserted range's attribute codes; the bytes they added before the end.
int KeepAttributes(CEFADDoc& doc, bool keep, int l1, int c1, int l2, int c2) {
  // Must run after the text is in, since the range it takes is the inserted one. The result is
  // used to move the cursor past the added codes.
  return keep ? doc.KeepAttributesAroundInsert(l1, c1, l2, c2) : 0;
}

// --- line blocks and rectangles ---

void InsertLines(CEFADDoc& doc, const CEFADDoc* own, const std::vector<BlockRowText>& rows, int cursorLine,
                 bool keepAttributes) {
  const int count = static_cast<int>(rows.size());
  // A non-null own means that the block lies in the document being changed, so its lines are
  // copied within the document instead of being rebuilt from the row texts.
  const int blockFirst = own ? own->m_blockFirstLine : 0;  // the block moves as lines go in
  int at = cursorLine + 1;
  if (at > doc.m_lines.GetSize()) {
    // Below the text: empty lines up to the cursor line first.
    doc.InsertText(cursorLine, 0, std::string_view());
    at = cursorLine + 1;
  }
  for (int i = 0; i < count; ++i) {
    if (own) {
      // The block's own lines, whole: a source line behind the insertion
      // point has moved down by the lines inserted so far.
      const int original = blockFirst + i;
      doc.CopyLine(original + (original > cursorLine ? i : 0), at + i);
    } else {
      doc.InsertLine(at + i);
      doc.SetLineEndKind(at + i, rows[static_cast<std::size_t>(i)].lineEnd == kSoft ? kSoft : kHard);
      doc.InsertText(at + i, 0, rows[static_cast<std::size_t>(i)].text);
    }
  }
  KeepAttributes(doc, keepAttributes, at, 0, at + count, 0);
}

bool InsertRectangle(CEFADDoc& doc, const std::vector<BlockRowText>& rows, int line, int column) {
  // The rectangle's left edge is kept as a display column, because the same byte offset can stand
  // at a different place on the screen in each line.
  const int displayColumn = LineExists(doc, line) ? textcore::DisplayWidth(LineText(doc, line), column) : column;
  // A first pass over all rows just checks the lengths. Inserting during this pass could leave
  // half a rectangle behind when a later line turns out too long.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const int target = line + i;
    const int at = i == 0 ? column : ColumnToOffset(doc, target, displayColumn, false);
    if (PassesLineLimit(doc, target, at, Length(rows[static_cast<std::size_t>(i)].text), Length(LineText(doc, target))))
      return false;
  }
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const std::string& text = rows[static_cast<std::size_t>(i)].text;
    // An empty row changes nothing but still uses up its line, so the rows after it keep their
    // distance from the first.
    if (text.empty()) continue;
    const int target = line + i;
    int at = displayColumn;
    if (!LineExists(doc, target)) {
      at = displayColumn;  // the new line is padded with blanks
    } else if (i == 0) {
      at = column;
    } else {
      const std::string_view t = LineText(doc, target);
      at = textcore::ColumnToOffset(t, displayColumn, false);
      // When the edge falls between the two bytes of a character, the text goes in before that
      // character instead of tearing it apart.
      if (at > 0 && at < Length(t) && !textcore::IsCharBoundary(t, at)) --at;
    }
    doc.InsertText(target, at, text);
  }
  return true;
}

// --- character text into a table cell ---

// Typeset mode off: the cell keeps its width; what no longer fits is lost.
void InsertIntoCellFixed(CEFADDoc& doc, const std::vector<BlockRowText>& rows, int line, int& column,
                         const CursorCell& cell, bool paste) {
  // From the cursor to the cell's end the content is rebuilt to exactly the old display width, so
  // the border keeps its place. With 10 columns of room holding "defghijklm", pasting "abc" gives
  // "abcdefghij", and "klm" is lost.
  const std::string_view text = LineText(doc, line);
  const int from = std::min(column, cell.End());
  const int room = textcore::DisplayWidth(text.substr(static_cast<std::size_t>(from)), cell.End() - from);
  std::string joined;
  for (const BlockRowText& row : rows) {
    // Rows are joined without their line ends, so a blank is put in where two words would
    // otherwise run together.
    if (!joined.empty() && !row.text.empty() && IsAlnumByte(joined.back()) && IsAlnumByte(row.text.front()))
      joined.push_back(' ');
    joined += row.text;
    // Joining stops at the first row that does not end softly. Later paragraphs of the block do
    // not enter the cell.
    if (row.lineEnd != kSoft) break;
  }
  // The pasted characters while they fit, codes always.
  std::string content;
  int width = 0;
  for (std::size_t i = 0; i < joined.size();) {
    const std::size_t n = textcore::UnitLength(joined, i);
    if (n == 2 && textcore::IsControlCodeAt(joined, i)) {
      // Control codes are copied without adding to the width, since they take no display column.
      content.append(joined, i, 2);
    } else {
      if (width + static_cast<int>(n) > room) break;
      content.append(joined, i, n);
      width += static_cast<int>(n);
    }
    i += n;
  }
  textcore::CutTrailingBlanks(content);
  // Measured again, because cutting the trailing blanks may have freed columns that the cell's own
  // text can now use.
  width = textcore::DisplayWidth(content);
  const int inserted = Length(content);
  // Then the cell's own text from the cursor while it fits.
  const std::string_view own = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(cell.End() - from));
  for (std::size_t i = 0; i < own.size() && width < room;) {
    const std::size_t n = textcore::UnitLength(own, i);
    if (n == 2 && textcore::IsControlCodeAt(own, i)) {
      content.append(own, i, 2);
    } else if (width + static_cast<int>(n) > room) {
      // A two-column character with a single column left is replaced by one blank, which fills the
      // room and ends the loop.
      content.push_back(' ');
      ++width;
    } else {
      content.append(own, i, n);
      width += static_cast<int>(n);
    }
    i += n;
  }
  if (width < room) content.append(static_cast<std::size_t>(room - width), ' ');
  // ReplaceText counts its column from 1, hence the added one. The old and new byte counts may
  // differ because of codes, but the display width is the same.
  doc.ReplaceText(line, from + 1, cell.End() - from, content.data(), Length(content));
  if (paste) column = from + inserted;
}

// Typeset mode on: the text flows down the table column, the cell being
// split into the rows below as needed.
void InsertIntoCellFlowing(CEFADDoc& doc, const std::vector<BlockRowText>& rows, int& line, int& column,
                           const CursorCell& startCell, bool paste) {
  const std::string_view text = LineText(doc, line);
  // The cell's first display column, counted from 1. It finds the same table column again in the
  // rows below, where byte offsets can differ. It is worked out before the split changes the line.
  const int cellColumn = textcore::DisplayWidth(text, startCell.start) + 1;
  const int cellWidth = startCell.width;
  SplitTableCell(doc, line, column + 1);
  int row = line;
  // Counts bytes from the cell's start in the current row, so it goes back to 0 with each step
  // down.
  int offset = column - startCell.start;
  auto cellOf = [&](int l) {
    CursorCell c;
    const std::string_view t = LineText(doc, l);
    int start = 0, length = 0;
    c.width = textcore::GetTableCell(t, cellColumn, &start, &length);
    c.start = start;
    c.length = length;
    return c;
  };
  auto nextRow = [&](int splitAt) {
    // The cell is looked up afresh, because earlier writes may have changed the line's byte
    // offsets. The current cell is split behind the written text before row moves down.
    const CursorCell c = cellOf(row);
    if (c.width > 1) SplitTableCell(doc, row, c.start + splitAt + 1);
    ++row;
    offset = 0;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string piece = rows[r].text;
    while (!piece.empty()) {
      const CursorCell c = cellOf(row);
      // Two columns are the least that is accepted. An empty cell of that size still takes a
      // two-column character, so the loop makes progress on it.
      if (c.width <= 1) {
        piece.clear();  // no cell to write into: the rest stays out
        break;
      }
      const std::string_view t = LineText(doc, row);
      // An untouched cell offers its full width. Once something has been written, just the blanks
      // behind it count.
      const int room = offset == 0 ? c.width : TrailingBlanks(t, c.start + offset, c.End());
      if (offset > 0 && room == 0) {
        nextRow(offset);
        continue;
      }
      const int width = textcore::DisplayWidth(piece);
      if (width > room) {
        std::string head = piece;
        int brk = textcore::FindLineBreak(head, room, false);
        // Without a usable break the whole piece is taken for now. The width test further down
        // then sends it to the next row or cuts it.
        if (brk <= 0) brk = Length(piece);
        const bool splitsWord = brk < Length(piece) && brk > 0 &&
                                IsAlnumByte(piece[static_cast<std::size_t>(brk - 1)]) &&
                                IsAlnumByte(piece[static_cast<std::size_t>(brk)]);
        // A word is split here when at least a third of the cell is still free. In a cell of 30
        // columns, 9 free ones move the piece to the next row (27 < 30), while 10 let it break
        // here.
        if (splitsWord && room * 3 < cellWidth) {
          nextRow(offset);
          continue;
        }
        std::string written = piece.substr(0, static_cast<std::size_t>(brk));
        std::string rest = piece.substr(static_cast<std::size_t>(brk));
        // One blank at the break is dropped, so that the next row does not begin with the gap
        // between two words.
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        textcore::CutTrailingBlanks(written);
        if (textcore::DisplayWidth(written) > room) {
          // Not even the first character fits behind the cell's text: the
          // piece goes to the next row. In an empty cell a word wider than
          // the cell is cut where the cell ends.
          if (offset > 0) {
            nextRow(offset);
            continue;
          }
          std::size_t fits = 0;
          for (int width = 0; fits < piece.size();) {
            const std::size_t n = textcore::UnitLength(piece, fits);
            const int w = textcore::DisplayWidth(std::string_view(piece).substr(fits, n));
            if (width + w > room) break;
            width += w;
            fits += n;
          }
          written = piece.substr(0, fits);
          rest = piece.substr(fits);
          textcore::CutTrailingBlanks(written);
        }
        const int w = textcore::DisplayWidth(written);
        // Replaces as many bytes of blanks as the text has display columns. A blank is one byte
        // and one column, so the border stays in place even when the text carries codes.
        doc.ReplaceText(row, c.start + offset + 1, std::min(w, c.length - offset), written.data(), Length(written));
        offset += Length(written);
        nextRow(offset);
        piece = rest;
        continue;
      }
      doc.ReplaceText(row, c.start + offset + 1, width, piece.data(), Length(piece));
      offset += Length(piece);
      piece.clear();
    }
    const bool lastRow = r + 1 == rows.size();
    if (lastRow) break;
    // After a hard end the next source row starts in a new table row. After a soft end it carries
    // on in the same cell.
    if (rows[r].lineEnd != kSoft) {
      nextRow(offset);
    } else if (offset > 0) {
      const std::string& next = rows[r + 1].text;
      const std::string_view t = LineText(doc, row);
      const CursorCell c = cellOf(row);
      if (!next.empty() && c.start + offset - 1 < Length(t) &&
          IsAlnumByte(t[static_cast<std::size_t>(c.start + offset - 1)]) && IsAlnumByte(next.front()))
        ++offset;  // one blank between two words
    }
  }
  // The cursor at the end of the last row's cell text; the text split off
  // at the start joins it.
  const CursorCell last = cellOf(row);
  // Trailing blanks of the cell do not count, so the cursor lands right behind the text. The
  // position is taken before the join, which would put more text behind it.
  int endColumn = last.start + textcore::TrimmedLengthN(LineText(doc, row).substr(static_cast<std::size_t>(last.start)),
                                                        last.length);
  {
    Forced<std::int32_t> lock(doc.m_lineLock, 1);
    Forced<std::uint8_t> typeset(doc.m_typesetMode, doc.m_typesetMode ? doc.m_typesetMode : 1);
    Forced<std::int32_t> insert(doc.m_insertMode, 1);
    // Copies are passed so that whatever DeleteAtCaret does to its cursor does not reach the
    // caller's.
    int l = row, c = endColumn;
    DeleteAtCaret(doc, l, c);
  }
  if (paste) {
    line = row;
    column = endColumn;
  }
}

// --- character text as a typeset paragraph ---

int InsertParagraph(CEFADDoc& doc, std::vector<BlockRowText> rows, int& line, int& column, bool paste,
                    bool keepAttributes) {
  // First tries the short way: a single row that leaves the line within its wrap column goes in
  // without a reflow. Otherwise the rows are inserted as lines, the paragraphs are reformed, and
  // the cursor is found again by counting characters.
  const bool oneRow = rows.size() == 1;
  const std::string first = Trimmed(rows[0].text);
  const int firstWidth = textcore::DisplayWidth(first);
  const int indent = doc.m_typesetAutoBounds ? 4 : doc.m_leftMargin + 3;
  const std::string_view text = LineText(doc, line);
  const int textEnd = textcore::TrimmedLength(text);
  const int textWidth = textcore::DisplayWidth(text.substr(0, static_cast<std::size_t>(textEnd)));
  const int cursorWidth = LineExists(doc, line) ? textcore::DisplayWidth(text, column) : column;
  if (oneRow) {
    int width = 0;
    int at = column;
    if (!LineExists(doc, line)) {
      width = firstWidth;
    } else if (textEnd > 0) {
      width = textWidth + firstWidth;
      // A cursor well behind the text is pulled back to leave one blank. With text 10 columns
      // wide, the cursor at 20 and 5 new columns, the line becomes 16 wide, not 25.
      if (cursorWidth > textWidth + 1) {
        ++width;
        at = textEnd + 1;
      }
    } else {
      at = std::min(indent, column);
      width = at + firstWidth;
    }
    // An empty row needs no room, whatever the line already holds.
    if (firstWidth == 0) width = 0;
    if (width <= WrapColumn(doc, line)) {
      if (PassesLineLimit(doc, line, at, Length(first))) return kInsertedNothing;
      doc.InsertText(line, at, first);
      const int added = KeepAttributes(doc, keepAttributes, line, at, line, at + Length(first));
      if (paste) column = at + Length(first) + added;
      return kInsertedText;
    }
  }
  // The text flows.
  if (!LineExists(doc, line)) doc.InsertText(line, 0, std::string_view());
  if (textEnd == 0) {
    column = std::max(column, indent);
  } else if (cursorWidth > textWidth + 1) {
    column = textEnd + 1;
  }
  // An empty last row means that the block ended with a line end. The text split off at the cursor
  // then serves as that row, and no line is added for it.
  const bool lastHasText = !rows.back().text.empty();
  // Text behind the cursor is split off softly, so it stays part of the paragraph. At the text's
  // end a split is needed just when the last row has text.
  if (column < textEnd) SplitOff(doc, line, column, kSoft);
  else if (lastHasText) SplitOff(doc, line, column, kHard);
  // A reflow moves text between lines, so a line and column would not survive it. The number of
  // characters from the start of the first line does, and it includes the pasted ones when the
  // cursor is to end behind them.
  int characters = textcore::CountCharacters(LineText(doc, line), column);
  if (paste)
    for (const BlockRowText& row : rows) characters += textcore::CountCharacters(row.text, -1);
  const int firstLine = line;
  doc.InsertText(line, column, rows[0].text);
  doc.SetLineEndKind(line, rows[0].lineEnd == kSoft ? kSoft : kHard);
  int at = line;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ++at;
    const bool lastRow = r + 1 == rows.size();
    if (!(lastRow && rows[r].text.empty())) doc.InsertLine(at);
    doc.InsertText(at, 0, rows[r].text);
    if (!(lastRow && rows[r].text.empty())) doc.SetLineEndKind(at, rows[r].lineEnd == kSoft ? kSoft : kHard);
  }
  FinishLastLine(doc);
  const int lastLine = at;
  if (keepAttributes) {
    const int lastColumn = rows.size() == 1 ? column + Length(rows[0].text) : Length(rows.back().text);
    const int added = doc.KeepAttributesAroundInsert(firstLine, column, lastLine, lastColumn);
    // A code is two bytes but counts as one character, so the added bytes are halved.
    if (paste) characters += added / 2;
  }
  {
    Forced<std::uint8_t> typeset(doc.m_typesetMode, 1);
    if (doc.m_typesetAutoBounds && doc.m_autoReform) {
      int cl = -1, cc = 0;
      ReformRange(doc, firstLine, lastLine, cl, cc);
    } else {
      if (doc.m_typesetAutoBounds) doc.GetFitLengthCached(-1, std::nullopt, 0);
      // Runs from the bottom up, because reforming a paragraph can add or remove lines below its
      // start. The numbers of the paragraphs above stay valid that way.
      for (int l = lastLine; l >= firstLine; --l) {
        // A paragraph starts at the first inserted line or behind a hard end. Just the low four
        // bits of the stored line end are compared.
        const bool starts =
            l == firstLine ||
            (LineExists(doc, l - 1) && (static_cast<unsigned char>(doc.m_lines.LineEnd(l - 1)) & 0x0F) == kHard);
        if (!starts) continue;
        int rl = l, rc = 0;
        ReformFromLine(doc, rl, rc, -1);
      }
    }
  }
  int l = firstLine, c = 0;
  AdvanceOverChars(doc, l, c, characters);
  // When the block ended with a line end, the cursor belongs at the start of the following line,
  // not at the end of the one before.
  if (!lastHasText && LineExists(doc, l) && c >= Length(LineText(doc, l))) {
    ++l;
    c = 0;
  }
  line = l;
  column = c;
  return kInsertedText;
}

}  // namespace

int InsertBlock(CEFADDoc& doc, int& line, int& column, bool fromClipboard, bool textOnly, bool paste,
                bool keepAttributes) {
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  // 1. An attribute block is applied, not inserted.
  if (fromClipboard && paste && !textOnly && clip.m_blockType == document::BlockClipboard::kAttributeBlock) {
    const int hints = doc.PasteTextAttributes(line, column, clip.m_objectData);
    if ((hints & 7) != 0 && doc.m_typesetMode != 0 && doc.m_typesetAutoBounds && doc.m_autoReform) {
      if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount > 0) {
        // The range is read out before DropBlock, which ends the block that these fields describe.
        const int first = doc.m_blockFirstLine;
        const int last = first + doc.m_blockLineCount - 1;
        doc.DropBlock();
        ReformRange(doc, first, last, line, column);
      } else {
        if (LineExists(doc, line) && column < Length(LineText(doc, line))) column = SkipControlCodes(doc, line, column);
        const int end = ReflowEndLine(doc, hints, line, column);
        ReformRange(doc, line, end, line, column);
      }
    }
    return kAppliedAttributes;
  }

  // 2. The source.
  const CEFADDoc* source = &doc;
  // When this document has no block of its own, the block of the document registered as owner is
  // used. An own block always comes first.
  if (!fromClipboard && BlockTypeOf(doc) == document::kNoBlock && document::BlockOwner) source = document::BlockOwner;
  const int type = GetBlockSourceType(*source, fromClipboard);
  const int lastRow = GetBlockSourceLastRow(*source, fromClipboard);
  // An attribute block that is not applied has no text to insert.
  if (type == document::kNoBlock || type > document::kTemporaryBlock || lastRow < 0) return kInsertedNothing;
  std::vector<BlockRowText> rows;
  // The rows are collected before the document changes, so inserting into the block's own document
  // does not disturb the text still to be inserted.
  for (int r = 0; r <= lastRow; ++r) rows.push_back(GetBlockRowText(*source, r, fromClipboard, textOnly));
  if (rows.empty()) return kInsertedNothing;

  // 3. Whole lines below the cursor line.
  if (type == document::kLineBlock) {
    // Lines are copied directly just when the block lies in this very document. The clipboard and
    // another document go through the row texts.
    InsertLines(doc, !fromClipboard && source == &doc ? &doc : nullptr, rows, line, keepAttributes);
    return kInsertedText;
  }
  // 4. A rectangle into the lines below.
  if (type == document::kRectBlock) return InsertRectangle(doc, rows, line, column) ? kInsertedText : kInsertedNothing;

  // 5. Character text.
  CursorCell cell;
  bool vertical = false;
  if (doc.m_lineLock) {
    cell = CellAround(doc, line, column);
    // A block that itself holds vertical table lines is kept out of the cell and paragraph routes
    // and is inserted plainly, since flowing it would break up its ruling.
    vertical = BlockHasVerticalLines(*source, fromClipboard) != 0;
  }
  const std::string first = Trimmed(rows[0].text);
  const int firstWidth = textcore::DisplayWidth(first);
  if (cell.width > 1 && !vertical) {
    if (doc.m_typesetMode != 0) {
      const std::string_view text = LineText(doc, line);
      // The text goes in on a character boundary inside the cell.
      int at = std::clamp(column, cell.start, cell.End());
      if (!textcore::IsCharBoundary(text, at)) --at;
      // One row that the blanks behind the cursor make room for: as many of
      // them give way before the border, which stays where it is.
      if (rows.size() == 1 && TrailingBlanks(text, at, cell.End()) >= firstWidth) {
        // With the cell's end at 20 and a row of 6 bytes but 4 columns, the border moves to 26.
        // Deleting the 4 blanks at 22 to 25 brings it to 22, where it shows in its old column, as
        // the 2 extra bytes are codes.
        doc.InsertText(line, at, first);
        doc.DeleteText(line, cell.End() + Length(first) - firstWidth, firstWidth);
        column = paste ? at + Length(first) : at;
        return kInsertedIntoCell;
      }
      InsertIntoCellFlowing(doc, rows, line, column, cell, paste);
      return kInsertedIntoCell;
    }
    InsertIntoCellFixed(doc, rows, line, column, cell, paste);
    return kInsertedIntoCell;
  }
  if (!vertical && doc.m_typesetMode != 0 && doc.m_autoReform)
    return InsertParagraph(doc, rows, line, column, paste, keepAttributes);

  if (rows.size() > 1) {
    // Several rows break the line.
    const int length = Length(LineText(doc, line));
    // The first line keeps what stands before the cursor, and the last row is joined by what stood
    // behind it. For a line of 100 bytes, the cursor at 40, a first row of 30 and a last row of
    // 20, the results are 70 and 80 bytes.
    if (PassesLineLimit(doc, line, column, Length(first), std::min(column, length)) ||
        PassesLineLimit(doc, line, 0, Length(rows.back().text), std::max(length - column, 0)))
      return kInsertedNothing;
    if (!LineExists(doc, line)) doc.InsertText(line, 0, std::string_view());
    // The split comes before the insertion, so the first row ends its line and the rest waits
    // below. The middle rows are then added between the two.
    SplitOff(doc, line, column, rows[0].lineEnd == kSoft ? kSoft : kHard);
    doc.SetLineEndKind(line, rows[0].lineEnd == kSoft ? kSoft : kHard);
    doc.InsertText(line, column, first);
    int at = line;
    for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
      ++at;
      doc.InsertLine(at);
      doc.SetLineEndKind(at, rows[r].lineEnd == kSoft ? kSoft : kHard);
      doc.InsertText(at, 0, rows[r].text);
    }
    ++at;  // the split-off rest
    const std::string& last = rows.back().text;
    // Goes in front of the split-off rest, so the last row and the old end of the line share one
    // line.
    doc.InsertText(at, 0, last);
    FinishLastLine(doc);
    const int added = KeepAttributes(doc, keepAttributes, line, column, at, Length(last));
    if (paste) {
      line = at;
      column = Length(last) + added;
    }
    return kInsertedText;
  }
  // One row into the line.
  if (PassesLineLimit(doc, line, column, Length(first))) return kInsertedNothing;
  doc.InsertText(line, column, first);
  const int added = KeepAttributes(doc, keepAttributes, line, column, line, column + Length(first));
  if (paste) column += Length(first) + added;
  return kInsertedText;
}

}  // namespace editing
