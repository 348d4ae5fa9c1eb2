// Reading a document's lines where an index may lie outside the text: an
// index past either end reads as an empty line.
#pragma once

#include <string_view>

#include "document/efad_doc.h"

namespace editing {

inline bool LineExists(const document::CEFADDoc& doc, int line) { return line >= 0 && line < doc.m_lines.GetSize(); }

inline std::string_view LineText(const document::CEFADDoc& doc, int line) {
  return LineExists(doc, line) ? doc.m_lines.Text(line) : std::string_view();
}

}  // namespace editing
