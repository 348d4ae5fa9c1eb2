// Shifting a run of bytes inside one line: the cell editing commands move the
// text of a table cell without moving its borders.
#include <string>

#include "document/efad_doc.h"
#include "textcore/gbk_text.h"

namespace document {

namespace {

// A block column on the shifted line: inside the moved span it moves with
// the text; inside the part the span passes over it goes to the span's edge.
void MoveBlockColumn(std::int32_t& column, int start, int count, int distance) {
  const int end = start + count;
  if (column >= start && column < end) {
    column += distance;
  } else if (distance > 0 && column >= end && column < end + distance) {
    column = end + distance;
  } else if (distance < 0 && column >= start + distance && column < start) {
    column = start + distance;
  }
}

}  // namespace

int CEFADDoc::ShiftTextInLine(int line, int start, int count, int distance) {
  if (line < 0 || line > m_lines.GetUpperBound() || start < 0 || count < 0) return 0;
  const std::string_view text = m_lines.Text(line);
  const int length = static_cast<int>(text.size());
  // The span and its destination both lie inside the line.
  if (start + count > length || start + distance < 0 || start + count + distance > length) return 0;
  if (distance == 0) return 1;
  const int n = distance < 0 ? -distance : distance;
  if (m_blockType == kTemporaryBlock) DropBlock();
  if (count == 0) {
    // Nothing moves: the bytes the empty span passes over become blanks.
    const int from = distance > 0 ? start : start + distance;
    ReplaceText(line, from + 1, n, nullptr, -n);
    return 1;
  }
  if (HasBlock()) {
    const int last = m_blockFirstLine + m_blockLineCount - 1;
    if (m_blockFirstLine == line) MoveBlockColumn(m_blockStartColumn, start, count, distance);
    if (last == line) MoveBlockColumn(m_blockEndColumn, start, count, distance);
  }
  // The bytes the span passes over are lost; undo puts them back.
  const int lostAt = distance > 0 ? start + count : start + distance;
  const std::string lost(text.substr(static_cast<std::size_t>(lostAt), static_cast<std::size_t>(n)));
  std::string built(text);
  const std::string span = built.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
  const int blankAt = distance > 0 ? start : start + count + distance;
  built.replace(static_cast<std::size_t>(start + distance), static_cast<std::size_t>(count), span);
  built.replace(static_cast<std::size_t>(blankAt), static_cast<std::size_t>(n),
                std::string(static_cast<std::size_t>(n), ' '));
  // Soft spaces of the old text that now end the line are cut by the store:
  // recorded first, by where they stood before the shift.
  const int kept = textcore::TrimmedLength(built);
  int runFrom = -1, runTo = -1;
  for (int at = kept; at <= static_cast<int>(built.size()); ++at) {
    int origin = -1;  // where the byte stood before the shift; -1 for a new blank
    if (at < static_cast<int>(built.size())) {
      const int moved = start + distance;
      if (at >= moved && at < moved + count) origin = at - distance;
      else if (at < blankAt || at >= blankAt + n) origin = at;
    }
    if (origin >= 0 && origin == runTo) {
      ++runTo;
      continue;
    }
    RecordSoftBlanksCut(line, text, runFrom, runTo);
    runFrom = origin;
    runTo = origin >= 0 ? origin + 1 : -1;
  }
  RecordShiftedText(line, start, count, distance, lost.data());
  StoreLine(line, m_lines.LineEnd(line), built);
  return 1;
}

}  // namespace document
