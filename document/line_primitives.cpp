// The line primitives: every change of a document's lines goes through these
// methods, which keep the 2010-byte line limit, keep the current block right
// as text moves, and record one undo item each while recording is on.
#include <algorithm>
#include <cstring>

#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace document {

namespace {

using textcore::LineStore;

// InsertSpaces writes this byte for a negative count and ReplaceText for a negative position. It
// is told apart from ' ' because gaps are padded with plain spaces: a cut run of plain ones can be
// made again from a column alone, a run holding soft ones cannot.
constexpr char kSoftSpaceChar = 0x7F;

// Drops a block of type 4 or without lines; true when a block is left.
bool CheckBlock(document::DocEditingState& s) {
  // The test also writes: a block that fails it has its type cleared on the spot, while its line
  // and column fields keep their old values.
  if (s.m_blockType == document::kTemporaryBlock || s.m_blockLineCount <= 0) s.m_blockType = document::kNoBlock;
  return s.m_blockType != document::kNoBlock;
}

// Whether the text ends in a lead byte without its second byte (walking
// units from the start).
bool EndsInBrokenUnit(std::string_view text) {
  std::size_t i = 0;
  std::size_t last = 0;
  // The walk has to begin at the front, since the second byte of a GBK pair may have a value that
  // is also a lead byte. B0 A1 ends with a step of 2, so it is whole; 41 B0 ends with a step of 1
  // on a lead byte, so it is broken.
  while (i < text.size()) {
    last = textcore::UnitLength(text, i);
    i += last;
  }
  return last == 1 && !text.empty() && textcore::IsTextLeadByte(text.back());
}

const std::string& LineLimitWarning() {
  // Built on the first call and kept. The message says that the operation made a line too long,
  // that text was lost and that the user should undo it.
  static const std::string text = platform::G("本操作引起行长超界,丢失文字了,请撤销操作!");
  return text;
}

// The start of the run of blanks that ends at `end`.
int BlankRunStart(std::string_view text, int end) {
  while (end > 0 && textcore::IsBlank(static_cast<unsigned char>(text[static_cast<std::size_t>(end - 1)]))) --end;
  return end;
}

}  // namespace

// ---------------------------------------------------------------------------
// Soft spaces a change leaves at the end of its line

void CEFADDoc::RecordSoftBlanksCut(int line, std::string_view old, int from, int to) {
  // An empty or out-of-range run records nothing, so callers can pass BlankRunStart's result as it
  // is: with no blank before the column, from equals to.
  if (!m_recording || from < 0 || from >= to || to > static_cast<int>(old.size())) return;
  const std::string_view run = old.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  if (run.find(kSoftSpaceChar) == std::string_view::npos) return;
  // The run is recorded as replaced by as many plain spaces, not as deleted. This shifts no
  // column, so the positions in the change's own item, which the callers record next, still fit
  // the line.
  const std::string spaces(run.size(), ' ');
  RecordReplacedText(line, from, to - from, run.data(), to - from, spaces.data());
}

// ---------------------------------------------------------------------------
// Storing a built line

void CEFADDoc::StoreLine(int line, char lineEnd, std::string_view text) {
  // A stored line is one line-end byte followed by the text, so text column c is index c + 1 of
  // the stored string.
  std::string built;
  built.reserve(text.size() + 1);
  built.push_back(lineEnd);
  built.append(text);
  ClampLineLength(line, std::move(built));
}

// Takes a line in stored form, and is the last step of the methods here that build a new line.
// They record their own item before calling it, so that the item for a cut comes after theirs.
void CEFADDoc::ClampLineLength(int line, std::string newLine) {
  // Without a line-end byte, substr(1) below would throw, so an empty string becomes an empty line
  // with a hard return.
  if (newLine.empty()) newLine.push_back(LineStore::kHardReturn);
  std::string text = newLine.substr(1);
  textcore::CutTrailingBlanks(text);
  int length = static_cast<int>(text.size());
  // Trailing blanks are already gone here, so blanks alone never push a line over the limit. While
  // undo or redo replays, nothing is cut, because a cut has an undo item of its own.
  if (length > LineStore::kMaxTextBytes && !undoReplaying_) {
    // A limit that falls between the two bytes of a character moves back by one: the cut is then
    // at 2009 instead of 2010.
    const int cut = textcore::IsCharBoundary(text, LineStore::kMaxTextBytes) ? LineStore::kMaxTextBytes
                                                                             : LineStore::kMaxTextBytes - 1;
    std::string whole = text;
    text.resize(static_cast<std::size_t>(cut));
    // The cut can leave new blanks at the end, and these count as lost text too. With 2007
    // letters, three spaces and an "x", the cut at 2010 is trimmed to 2007, and the item below
    // holds all four bytes after the letters.
    textcore::CutTrailingBlanks(text);
    length = static_cast<int>(text.size());
    // Recorded after the change's own item: undo first puts the lost text
    // back at the end of the line, then undoes the change on the whole line.
    RecordLineCut(line, length, std::string_view(whole).substr(static_cast<std::size_t>(length)));
    // A temporary document is cut and recorded in the same way, only without the message.
    if (!IsTemporaryDocument())
      platform::AfxMessageBox(LineLimitWarning(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  // A line undo or redo holds longer for a moment (until the change before
  // its cut is undone, or its cut is redone) widens nothing.
  if (length > m_longestLine) m_longestLine = std::min(length, LineStore::kMaxTextBytes);
  newLine.resize(1);
  newLine.append(text);
  m_lines.SetAt(line, std::move(newLine));
}

// ---------------------------------------------------------------------------
// Inserting

void CEFADDoc::InsertText(int line, int column, std::string_view bytes) {
  InsertText(line, column, bytes.data(), static_cast<int>(bytes.size()));
}

// A negative length means that bytes ends with a NUL, and null then counts as no text. Text of any
// other kind may hold NUL bytes, since the length alone decides.
void CEFADDoc::InsertText(int line, int column, const char* bytes, int length) {
  if (line < 0) return;
  if (column < 0) column = 0;
  // The missing line is made with an undo item of its own, and this happens even if the length
  // then turns out to be 0.
  if (line > m_lines.GetUpperBound()) InsertLine(line);
  if (length < 0) length = bytes ? static_cast<int>(std::strlen(bytes)) : 0;
  if (length == 0) return;
  const std::string_view inserted(bytes, static_cast<std::size_t>(length));
  AdjustBlockForInsert(line, column, length, textcore::DisplayWidth(inserted, length));
  // Recorded with the full length and before the line is stored; if the result is too long,
  // ClampLineLength records the lost tail as a later item.
  RecordInsertedText(line, column, length, bytes);
  const std::string_view old = m_lines.GetAt(line);
  const std::string_view text = std::string_view(old).substr(1);
  const auto at = static_cast<std::size_t>(column);
  std::string built;
  built.reserve(old.size() + inserted.size() + (at > text.size() ? at - text.size() : 0));
  built.push_back(old[0]);
  if (at < text.size()) {
    built.append(text.substr(0, at));
    built.append(inserted);
    built.append(text.substr(at));
  } else {
    built.append(text);
    // A column past the text is reached with plain spaces: "x" at column 5 of "ab" gives "ab",
    // three spaces and "x". The item above does not count this padding; once the "x" is deleted
    // the spaces end the line and are trimmed with it.
    built.append(at - text.size(), ' ');
    built.append(inserted);
  }
  ClampLineLength(line, std::move(built));
}

// The sign of count picks the byte: 3 inserts three plain spaces, -3 three soft ones. Both are one
// byte and one display column wide, so the block adjustment gets n for bytes and width alike.
void CEFADDoc::InsertSpaces(int line, int column, int count) {
  if (line < 0 || count == 0) return;
  if (column < 0) column = 0;
  const int n = count > 0 ? count : -count;
  const std::string run(static_cast<std::size_t>(n), count > 0 ? ' ' : kSoftSpaceChar);
  if (line > m_lines.GetUpperBound()) InsertLine(line);
  AdjustBlockForInsert(line, column, n, n);
  RecordInsertedText(line, column, n, run.data());
  const std::string_view old = m_lines.GetAt(line);
  const std::string_view text = std::string_view(old).substr(1);
  const auto at = static_cast<std::size_t>(column);
  std::string built(1, old[0]);
  if (at < text.size()) {
    built.append(text.substr(0, at));
    built.append(run);
    built.append(text.substr(at));
  } else {
    built.append(text);
    built.append(at - text.size(), ' ');
    // A run placed here ends the line, so ClampLineLength trims it off again together with the
    // padding.
    built.append(run);
  }
  ClampLineLength(line, std::move(built));
}

void CEFADDoc::InsertLine(int line) {
  if (line < 0) return;
  const int upper = m_lines.GetUpperBound();
  if (CheckBlock(*this)) {
    if (upper < m_blockFirstLine) {
      DropBlock();
    } else {
      int last = m_blockFirstLine + m_blockLineCount - 1;
      if (last > upper) {
        m_blockLineCount = upper - m_blockFirstLine + 1;
        last = upper;
      }
      if (m_blockFirstLine >= line) ++m_blockFirstLine;
      else if (last >= line) ++m_blockLineCount;
    }
  }
  if (upper + 1 < line) RecordLineItem(kUndoLinesAppended, line, line - upper);
  else RecordLineItem(kUndoLineInserted, line, 0);
  const std::string empty(1, LineStore::kHardReturn);
  if (upper >= line) m_lines.InsertAt(line, empty);
  else m_lines.InsertAt(upper + 1, empty, line - upper);
}

// ---------------------------------------------------------------------------
// Deleting and replacing

void CEFADDoc::DeleteText(int line, int column, int count) {
  if (line < 0 || line > m_lines.GetUpperBound() || column < 0) return;
  std::string_view text = m_lines.Text(line);
  const int length = static_cast<int>(text.size());
  if (column >= length) return;
  count = std::min(count, length - column);
  if (count <= 0) return;
  // Must run while the line still holds the old text, because it measures the range's width and
  // looks up character boundaries there.
  AdjustBlockForDelete(line, column, count);
  text = m_lines.Text(line);
  if (!textcore::IsUnitStart(text, static_cast<std::size_t>(column)) ||
      !textcore::IsUnitStart(text, static_cast<std::size_t>(column + count))) {
    // The range cuts a character: the bytes left pair up anew, and a lead
    // byte left at the end goes with the line's trailing blanks, so the line
    // loses more than the range. It is recorded from the last character
    // boundary both texts share (before any blanks there, which trimming
    // would take): the old tail deleted, the new one inserted.
    std::string kept(text.substr(0, static_cast<std::size_t>(column)));
    kept.append(text.substr(static_cast<std::size_t>(column + count)));
    textcore::CutTrailingBlanks(kept);
    // The comparison stops at column, as from there on the two texts take their bytes from
    // different places.
    std::size_t same = 0;
    while (same < kept.size() && same < static_cast<std::size_t>(column) && kept[same] == text[same]) ++same;
    // With the bytes B0 A1 41, deleting one byte at column 1 leaves B0 41, which is a new pair.
    // One byte is the same, but it is half a character, so start goes back to 0: all three old
    // bytes are recorded as deleted and the two new ones as inserted.
    int start = static_cast<int>(textcore::UnitStartAt(text, same));
    textcore::FindTrailingBlankRun(text, start);
    RecordDeletedText(line, start, length - start, text.data() + start);
    // The length cannot be negative: same is at most kept.size(), and start only moves back from
    // it.
    RecordInsertedText(line, start, static_cast<int>(kept.size()) - start, kept.data() + start);
    StoreLine(line, m_lines.LineEnd(line), kept);
    return;
  }
  int start = column;
  if (column + count >= textcore::TrimmedLength(text)) {
    // The blanks before the deleted bytes become trailing blanks and go;
    // when they hold soft spaces they are recorded, so undo restores them.
    int runStart = column;
    if (textcore::FindTrailingBlankRun(text, runStart) > 0) start = runStart;
  }
  // For "ab", two soft spaces and "cd", deleting 2 bytes at column 4 makes start 2, so the item
  // holds 4 bytes. The line below is still built from column, and ClampLineLength takes off the
  // soft spaces.
  RecordDeletedText(line, start, column + count - start, text.data() + start);
  std::string built(1, m_lines.LineEnd(line));
  built.reserve(static_cast<std::size_t>(length - count + 1));
  built.append(text.substr(0, static_cast<std::size_t>(column)));
  built.append(text.substr(static_cast<std::size_t>(column + count)));
  ClampLineLength(line, std::move(built));
}

// Position counts from 1, and signs choose a fill instead of bytes: position 5 with newLength -3
// writes three plain spaces at column 4, position -5 with newLength 3 writes three soft ones. If
// both are negative, the soft fill wins. The result is -1 for a negative line and 0 otherwise.
int CEFADDoc::ReplaceText(int line, int position, int oldLength, const char* bytes, int newLength) {
  bool spaceFill = false;
  bool softFill = false;
  if (newLength < 0) {
    newLength = -newLength;
    spaceFill = true;
  }
  if (position < 0) {
    position = -position;
    softFill = true;
    spaceFill = false;
  }
  if (line < 0) return -1;
  const bool fill = spaceFill || softFill;
  const char fillByte = softFill ? kSoftSpaceChar : ' ';
  int column = std::max(position - 1, 0);
  // Null bytes without a fill turn the call into a deletion of the old range.
  if (!fill && !bytes) newLength = 0;
  if (oldLength < 0) oldLength = 0;

  if (line <= m_lines.GetUpperBound()) {
    const std::string_view text = m_lines.Text(line);
    const int length = static_cast<int>(text.size());
    if (column < length) {
      oldLength = std::min(oldLength, length - column);
      if (oldLength > 0 && newLength > 0) {
        // Skip the leading part that already holds the new content.
        const int most = std::min(oldLength, newLength);
        int same = 0;
        if (fill) {
          while (same < most && text[static_cast<std::size_t>(column + same)] == fillByte) ++same;
        } else {
          while (same < most) {
            const char b = bytes[same];
            if (textcore::IsTextLeadByte(b)) {
              // A pair counts as equal only if both its bytes lie in the compared range and both
              // match. The column therefore does not stop between the halves of a new character,
              // and bytes is not read past its length.
              if (same + 2 > most || text[static_cast<std::size_t>(column + same)] != b ||
                  text[static_cast<std::size_t>(column + same + 1)] != bytes[same + 1])
                break;
              same += 2;
            } else {
              if (text[static_cast<std::size_t>(column + same)] != b) break;
              ++same;
            }
          }
        }
        // Replacing "abcd" by "abXY" at column 0 leaves only "cd" to "XY" at column 2, which keeps
        // the undo item small. Replacing "ab" by "abc" leaves no old bytes, so it goes on to the
        // insertion at the end of the method.
        column += same;
        if (!fill) bytes += same;
        oldLength -= same;
        newLength -= same;
        if (oldLength == 0 && newLength == 0) return 0;
      }
      if (oldLength > 0) {
        const std::string content = fill ? std::string(static_cast<std::size_t>(newLength), fillByte)
                                         : std::string(bytes, static_cast<std::size_t>(newLength));
        // The block follows the replacement as a deletion and then an insertion at the same
        // column, both before the line changes.
        AdjustBlockForDelete(line, column, oldLength);
        if (newLength > 0)
          AdjustBlockForInsert(line, column, newLength, fill ? newLength : textcore::DisplayWidth(content, newLength));
        const std::string oldBytes(
            m_lines.Text(line).substr(static_cast<std::size_t>(column), static_cast<std::size_t>(oldLength)));
        if (column + oldLength >= static_cast<int>(m_lines.Text(line).size()) &&
            textcore::TrimmedLength(content) == 0) {
          // The blanks before the column become the line's end and are cut.
          const std::string_view now = m_lines.Text(line);
          RecordSoftBlanksCut(line, now, BlankRunStart(now, column), column);
        }
        // Equal lengths move nothing behind the range and cannot make the line longer, so it is
        // patched in place and takes the way through ClampLineLength only when its end needs
        // trimming.
        if (oldLength == newLength) {
          RecordReplacedText(line, column, oldLength, oldBytes.data(), newLength, content.data());
          std::string stored(m_lines.GetAt(line));
          stored.replace(static_cast<std::size_t>(column) + 1, static_cast<std::size_t>(oldLength), content);
          const std::string_view rest = std::string_view(stored).substr(static_cast<std::size_t>(column) + 1);
          // Blanks at the end, or a pair broken by the new bytes, go.
          if (textcore::TrimmedLength(rest) < length - column || EndsInBrokenUnit(std::string_view(stored).substr(1)))
            ClampLineLength(line, std::move(stored));
          else m_lines.SetAt(line, stored);
          return 0;
        }
        const std::string_view now = m_lines.Text(line);
        std::string built(1, m_lines.LineEnd(line));
        built.append(now.substr(0, static_cast<std::size_t>(column)));
        built.append(content);
        built.append(now.substr(static_cast<std::size_t>(column + oldLength)));
        if (newLength == 0) RecordDeletedText(line, column, oldLength, oldBytes.data());
        else RecordReplacedText(line, column, oldLength, oldBytes.data(), newLength, content.data());
        ClampLineLength(line, std::move(built));
        return 0;
      }
    }
  }
  // Reached when the line is missing, the column is at or past the end of the text, or no old
  // bytes are left to replace. The insert methods create the line or pad it as needed.
  if (newLength > 0) {
    if (spaceFill) InsertSpaces(line, column, newLength);
    else if (softFill) InsertSpaces(line, column, -newLength);
    else InsertText(line, column, bytes, newLength);
  }
  return 0;
}

int CEFADDoc::DeleteLine(int line, int keepText) {
  const int upper = m_lines.GetUpperBound();
  if (line < 0 || line > upper) return 0;
  // The only line is emptied instead of removed, so this method never leaves the store without a
  // line. Its text is recorded by DeleteText whatever keepText says.
  if (upper == 0) {
    DeleteText(0, 0, static_cast<int>(m_lines.Text(0).size()));
    return 1;
  }
  if (CheckBlock(*this)) {
    const int first = m_blockFirstLine;
    const int last = first + m_blockLineCount - 1;
    int cell = 0;
    // Asked before the line count changes, while the block still covers all its lines.
    const bool oneColumn = m_blockType == document::kCharBlock && BlockInOneTableColumn(&cell);
    // Tested before the first line, so a block of one line comes here and is dropped.
    if (line == last) {
      if (--m_blockLineCount == 0) {
        DropBlock();
      } else if (m_blockType == document::kCharBlock) {
        const std::string_view before = m_lines.Text(line - 1);
        int start = 0, length = 0;
        // The end falls back to the line above: to the end of the same table cell if the block lay
        // in one table column, otherwise to the end of that line.
        if (oneColumn && textcore::GetTableCell(before, cell + 1, &start, &length) > 0)
          m_blockEndColumn = start + length;
        else m_blockEndColumn = static_cast<int>(before.size());
      } else if (m_blockType == document::kRectBlock) {
        // The fields hold byte columns, but a rectangle's edge must keep its display column. It is
        // measured on the line that goes and turned into a byte column of the line that takes
        // over; ColumnToPosition counts from 1, hence the + 1 and - 1.
        const int width = textcore::DisplayWidth(m_lines.Text(line), std::max(m_blockEndColumn, 0));
        m_blockEndColumn = textcore::ColumnToPosition(m_lines.Text(line - 1), width + 1) - 1;
      }
    } else if (line == first) {
      // m_blockFirstLine stays as it is, since the next line takes this number after the removal.
      // Only the start column has to be found anew, on that next line.
      if (--m_blockLineCount == 0) {
        DropBlock();
      } else if (m_blockType == document::kCharBlock) {
        int start = 0, length = 0;
        if (oneColumn && line + 1 <= upper &&
            textcore::GetTableCell(m_lines.Text(line + 1), cell + 1, &start, &length) > 0)
          m_blockStartColumn = start;
        else m_blockStartColumn = 0;
      } else if (m_blockType == document::kRectBlock) {
        const int width = textcore::DisplayWidth(m_lines.Text(line), std::max(m_blockStartColumn, 0));
        if (line + 1 <= upper) m_blockStartColumn = textcore::ColumnToPosition(m_lines.Text(line + 1), width + 1) - 1;
        else m_blockStartColumn = width;
      }
    } else if (line < first) {
      --m_blockFirstLine;
    } else if (line < last) {
      if (--m_blockLineCount == 0) DropBlock();
    }
  }
  const std::string_view text = m_lines.Text(line);
  const int trimmed = textcore::TrimmedLength(text);
  // With keepText 0 a line with text is recorded like an empty one, so the item cannot give the
  // text back. MoveLine can use this because it holds a copy and has recording off.
  if (keepText && trimmed > 0)
    RecordLineText(kUndoLineDeleted, line, m_lines.LineEnd(line), text.substr(0, static_cast<std::size_t>(trimmed)));
  else RecordLineText(kUndoEmptyLineDeleted, line, m_lines.LineEnd(line), {});
  m_lines.RemoveAt(line);
  return 1;
}

// ---------------------------------------------------------------------------
// Line ends and moving

void CEFADDoc::SetLineEndKind(int line, int kind) {
  if (line < 0 || line > m_lines.GetUpperBound()) return;
  // Only the low four bits tell the kind. The undo item gets the old byte whole, as SetLineEnd
  // below also overwrites its upper bits.
  const int current = static_cast<unsigned char>(m_lines.LineEnd(line)) & 0x0F;
  kind &= 0x0F;
  // Any other value, such as 0, toggles: 0x0A becomes 0x0D, and everything else becomes 0x0A.
  if (kind != 0x0D && kind != 0x0A) kind = current == 0x0A ? 0x0D : 0x0A;
  const int row = textcore::ClassifyTableRow(m_lines.Text(line), nullptr);
  if (row >= 2 && row <= 8) kind = 0x0A;  // table lines always end hard
  if (current == kind) return;
  const char before = m_lines.LineEnd(line);
  m_lines.SetLineEnd(line, static_cast<char>(kind));
  RecordLineEndChange(line, before, static_cast<char>(kind));
}

// Puts text that a cut took away back at keptLength. It stores with SetAt, past the limit and the
// trimming of ClampLineLength, so the line may be too long for a while. It records nothing and
// leaves the block alone.
void CEFADDoc::PutLineCut(int line, int keptLength, std::string_view text) {
  if (line < 0 || line > m_lines.GetUpperBound() || text.empty()) return;
  const std::string_view now = m_lines.Text(line);
  const auto at = std::min(static_cast<std::size_t>(std::max(keptLength, 0)), now.size());
  std::string whole(1, m_lines.LineEnd(line));
  whole.append(now.substr(0, at));
  whole.append(text);
  whole.append(now.substr(at));
  m_lines.SetAt(line, whole);
}

// Takes off everything from keptLength on, the reverse of PutLineCut. The length is not tested for
// a character boundary, so it must be one that ClampLineLength arrived at.
void CEFADDoc::CutLineAt(int line, int keptLength) {
  if (line < 0 || line > m_lines.GetUpperBound() || keptLength < 0) return;
  const std::string_view now = m_lines.Text(line);
  if (now.size() <= static_cast<std::size_t>(keptLength)) return;
  std::string kept(1, m_lines.LineEnd(line));
  kept.append(now.substr(0, static_cast<std::size_t>(keptLength)));
  m_lines.SetAt(line, kept);
}

// Sets the whole byte and records nothing, unlike SetLineEndKind, which handles the low four bits
// and records the change.
void CEFADDoc::PutLineEndByte(int line, char lineEnd) {
  if (line < 0 || line > m_lines.GetUpperBound() || m_lines.LineEnd(line) == lineEnd) return;
  m_lines.SetLineEnd(line, lineEnd);
}

void CEFADDoc::MoveTextToLine(int sourceLine, int sourceColumn, int length, int targetLine, int targetColumn) {
  const int upper = m_lines.GetUpperBound();
  if (sourceLine < 0 || sourceLine > upper || targetLine < 0 || targetLine > upper || sourceLine == targetLine ||
      length < 1 || sourceColumn < 0)
    return;
  if (targetColumn < 0) targetColumn = 0;
  const std::string_view source = m_lines.Text(sourceLine);
  const int sourceLength = static_cast<int>(source.size());
  if (sourceColumn >= sourceLength) return;
  length = std::min(length, sourceLength - sourceColumn);
  {
    // Blanks that would end the target line are cut there and could not go
    // back: they are deleted from the source instead.
    const std::string_view moved =
        source.substr(static_cast<std::size_t>(sourceColumn), static_cast<std::size_t>(length));
    const int kept = textcore::TrimmedLength(moved);
    if (kept < length && targetColumn >= static_cast<int>(m_lines.Text(targetLine).size())) {
      // Moving "ab" and two blanks to the end of the target deletes the blanks here, in an undo
      // item of their own, and moves only "ab". If all the bytes are blank, the deletion is all
      // that happens. The source line has changed after this, so its text is read again below.
      DeleteText(sourceLine, sourceColumn + kept, length - kept);
      length = kept;
      if (length < 1) return;
    }
  }
  if (sourceColumn + length >= static_cast<int>(m_lines.Text(sourceLine).size())) {
    // The blanks before the moved bytes become the source line's end.
    const std::string_view now = m_lines.Text(sourceLine);
    RecordSoftBlanksCut(sourceLine, now, BlankRunStart(now, sourceColumn), sourceColumn);
  }
  if (m_recording) {
    // The 16 bytes are the fields written below: 4 + 2 + 2 + 4 + 2 + 2. Recording is tested again
    // after the call, so they are written only if it is still on.
    AppendUndoItem(kUndoTextMoved, 16);
    if (m_recording) {
      Write32(sourceLine);
      Write16(sourceColumn);
      Write16(length);
      Write32(targetLine);
      Write16(targetColumn);
      Write16(0);
    }
  }
  // Copied out, because the source line is rewritten before the bytes go into the target.
  const std::string moved(
      m_lines.Text(sourceLine).substr(static_cast<std::size_t>(sourceColumn), static_cast<std::size_t>(length)));
  AdjustBlockForDelete(sourceLine, sourceColumn, length);
  {
    const std::string_view text = m_lines.Text(sourceLine);
    std::string built(1, m_lines.LineEnd(sourceLine));
    built.append(text.substr(0, static_cast<std::size_t>(sourceColumn)));
    built.append(text.substr(static_cast<std::size_t>(sourceColumn + length)));
    ClampLineLength(sourceLine, std::move(built));
  }
  AdjustBlockForInsert(targetLine, targetColumn, length, textcore::DisplayWidth(moved, length));
  const std::string_view text = m_lines.Text(targetLine);
  const auto at = static_cast<std::size_t>(targetColumn);
  std::string built(1, m_lines.LineEnd(targetLine));
  if (at < text.size()) {
    built.append(text.substr(0, at));
    built.append(moved);
    built.append(text.substr(at));
  } else {
    built.append(text);
    built.append(at - text.size(), ' ');
    built.append(moved);
  }
  ClampLineLength(targetLine, std::move(built));
}

int CEFADDoc::MoveLine(int from, int to) {
  // The line goes in front of line to, counted before the move, so its own number and the one
  // after it both mean that it stays in place.
  if (to == from || to == from + 1 || from < 0 || to < 0) return 1;
  // A missing line is an empty line: moving it is inserting one.
  if (from > m_lines.GetUpperBound()) {
    InsertLine(to);
    return 1;
  }
  // The empty lines up to a place past the end are appended first, in an
  // item of their own, so that undo takes them away again.
  if (to > m_lines.GetSize()) InsertLine(to - 1);
  const bool exists = from <= m_lines.GetUpperBound();
  std::string copy = exists ? std::string(m_lines.GetAt(from)) : std::string(1, LineStore::kHardReturn);
  RecordLineItem(kUndoLineMoved, from, to);
  // The one item above stands for the whole move, so the deletion and insertion below must add
  // none. They still keep the block right.
  const std::uint8_t recording = m_recording;
  m_recording = 0;
  if (exists) {
    // This always removes a line: in a document of one line, to is either 0 or 1 and has returned
    // above, or lines have been appended by now.
    DeleteLine(from, 0);
    if (from < to) --to;
  }
  InsertLine(to);
  m_lines.SetAt(to, std::move(copy));
  m_recording = recording;
  return 1;
}

int CEFADDoc::CopyLine(int from, int to) {
  if (from < 0 || to < 0) return 1;
  // Empty lines up to a place past the end go in first (see MoveLine).
  if (to > m_lines.GetSize()) InsertLine(to - 1);
  std::string copy =
      from <= m_lines.GetUpperBound() ? std::string(m_lines.GetAt(from)) : std::string(1, LineStore::kHardReturn);
  RecordLineItem(kUndoLineCopied, from, to);
  const std::uint8_t recording = m_recording;
  m_recording = 0;
  InsertLine(to);
  m_lines.SetAt(to, std::move(copy));
  m_recording = recording;
  return 1;
}

std::uint8_t CEFADDoc::GetTableLineArm(int line, int displayColumn, int direction) const {
  if (line < 0 || line > m_lines.GetUpperBound() || displayColumn < 0) return 0;
  const std::string_view text = m_lines.Text(line);
  // displayColumn counts from 0 and ColumnToPosition from 1, hence the + 1 and - 1.
  const int position = textcore::ColumnToPosition(text, -(displayColumn + 1)) - 1;
  return static_cast<std::uint8_t>(textcore::TableLineArmAt(text, position, direction));
}

// ---------------------------------------------------------------------------
// Keeping the block right

void CEFADDoc::AdjustBlockForInsert(int line, int column, int bytes, int width) {
  // Columns matter only on the block's first and last lines, so an insertion in a line between
  // them changes nothing here, nor does one in a block of whole lines.
  if (!CheckBlock(*this) || m_blockType == document::kLineBlock) return;
  const int first = m_blockFirstLine;
  const int last = first + m_blockLineCount - 1;
  const bool rect = m_blockType == document::kRectBlock;
  if (line == first && m_blockLineCount == 1) {
    // A rectangle's edge at the insertion column moves along, a character block's edge there
    // stays. With columns 3 to 7 and 2 bytes inserted at 3, the rectangle becomes 5 to 9, while
    // the character block becomes 3 to 9 and takes in the new text.
    if (rect) {
      if (m_blockStartColumn >= column) m_blockStartColumn += bytes;
      if (m_blockEndColumn >= column) m_blockEndColumn += bytes;
    } else {
      if (m_blockStartColumn > column) m_blockStartColumn += bytes;
      if (m_blockEndColumn > column) m_blockEndColumn += bytes;
    }
  } else if (line == first) {
    if (!rect) {
      if (m_blockStartColumn > column) m_blockStartColumn += bytes;
    } else if (m_blockStartColumn >= column && width != bytes) {
      DropBlock();
    }
  } else if (line == last) {
    if (!rect) {
      if (m_blockEndColumn > column) m_blockEndColumn += bytes;
    } else if (m_blockEndColumn >= column && width != bytes) {
      DropBlock();
    }
  }
}

void CEFADDoc::AdjustBlockForDelete(int line, int column, int count) {
  if (!CheckBlock(*this)) return;
  const int first = m_blockFirstLine;
  const int last = first + m_blockLineCount - 1;
  if (line != first && line != last) return;
  const int rangeEnd = column + count;
  const std::string_view text = m_lines.Text(line);
  const bool charBlock = m_blockType == document::kCharBlock;
  const bool rect = m_blockType == document::kRectBlock;
  auto width = [&] {
    // substr throws when it starts past the end of the text, so the start is held to its size.
    const std::size_t at = std::min(text.size(), static_cast<std::size_t>(column));
    return textcore::DisplayWidth(text.substr(at), count);
  };
  if (line == first && m_blockLineCount == 1) {
    // On a single line the start may lie behind the end. The references change the right field and
    // keep that direction.
    int& larger = m_blockStartColumn > m_blockEndColumn ? m_blockStartColumn : m_blockEndColumn;
    int& smaller = m_blockStartColumn > m_blockEndColumn ? m_blockEndColumn : m_blockStartColumn;
    const int lo = smaller;
    int hi = larger;
    // A rectangle's end column is that of its last character, so hi is moved behind it to compare
    // like an open end.
    if (rect) hi = NextCharOffset(line, hi);
    // For a character block from 3 to 7: deleting 1 to 3 gives 1 to 5, 4 to 6 gives 3 to 5, 5 to 9
    // gives 3 to 5, 1 to 5 gives 1 to 3, and 3 to 7 drops the block. A deletion from 7 on changes
    // nothing.
    if (rangeEnd <= lo) {
      m_blockStartColumn -= count;
      m_blockEndColumn -= count;
    } else if (column < hi) {
      if (lo >= column && hi <= rangeEnd) {
        DropBlock();
      } else if (lo <= column) {
        if (hi > rangeEnd) larger -= count;
        else larger = rect ? PreviousCharBoundary(line, column) : column;
      } else {
        larger = hi - count;
        smaller = column;
      }
    }
    return;
  }
  if (line == first) {
    if (charBlock) {
      // An edge inside the deleted range falls back to its start: deleting 5 bytes at column 4
      // takes a start of 6 to 4, while deleting 2 bytes at column 1 takes it to 4 by the count.
      if (m_blockStartColumn > column)
        m_blockStartColumn = m_blockStartColumn >= rangeEnd ? m_blockStartColumn - count : column;
    } else if (m_blockStartColumn > column && width() != count) {
      DropBlock();
    }
  } else {
    if (charBlock) {
      if (m_blockEndColumn > column)
        m_blockEndColumn = m_blockEndColumn >= rangeEnd ? m_blockEndColumn - count : column;
    } else if (m_blockEndColumn > column && width() != count) {
      DropBlock();
    }
  }
  (void)rect;
}

}  // namespace document
