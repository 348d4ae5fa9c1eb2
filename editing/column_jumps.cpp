#include "editing/column_jumps.h"

#include <string_view>

#include "document/efad_doc.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

// The cell the cursor types into, when the line-start and line-end keys keep
// to it; its width (0 when they do not), start byte and byte length.
int TypingCell(const document::CEFADDoc& doc, std::string_view body, int column, int& start, int& length) {
  if (!doc.m_typesetMode || !doc.m_insertMode || !doc.m_lineLock) return 0;
  if (column + 2 > static_cast<int>(body.size())) return 0;
  const int width = textcore::GetTableCell(body, textcore::DisplayWidth(body, column) + 1, &start, &length);
  return width > 1 ? width : 0;
}

int FirstNonBlank(std::string_view body, int from, int to) {
  for (int i = from; i < to; ++i)
    if (!textcore::IsBlank(static_cast<unsigned char>(body[static_cast<std::size_t>(i)]))) return i;
  return -1;
}

}  // namespace

int FindLineStart(const document::CEFADDoc& doc, int line, int& column) {
  if (line < 0 || line > doc.m_lines.GetUpperBound()) {
    column = 0;
    return 0;
  }
  const std::string_view body = doc.m_lines.Text(line);
  int start = 0, length = 0;
  if (TypingCell(doc, body, column, start, length)) {
    const int at = textcore::DisplayWidth(body, column) + 1;
    const int found = FirstNonBlank(body, start, start + length);
    const int textStart = found < 0 ? start : found;
    column = column > textStart || column <= start ? textStart : start;
    return textcore::CountTableCells(body, at);
  }
  const int found = FirstNonBlank(body, 0, static_cast<int>(body.size()));
  const int first = found < 0 ? static_cast<int>(body.size()) : found;
  column = column != 0 && column <= first ? 0 : first;
  return 0;
}

int FindLineEnd(const document::CEFADDoc& doc, int line, int& column) {
  if (line < 0 || line > doc.m_lines.GetUpperBound()) {
    column = 0;
    return 0;
  }
  const std::string_view body = doc.m_lines.Text(line);
  int start = 0, length = 0;
  if (TypingCell(doc, body, column, start, length)) {
    const int at = textcore::DisplayWidth(body, column) + 1;
    column = start + textcore::TrimmedLengthN(body.substr(static_cast<std::size_t>(start)), length);
    return textcore::CountTableCells(body, at);
  }
  column = static_cast<int>(body.size());
  return 0;
}

}  // namespace editing
