// Typing: the one place that decides how typed text meets the document's
// editing modes (insert or overwrite, the line lock that protects the table
// lines, automatic widening of tables, automatic calculation, typeset mode
// with its margins and automatic re-flow).
#pragma once

#include <string>

namespace document {
class CEFADDoc;
}

namespace editing {

// CEFADDoc::TypeText: puts `text` (a typed character of one byte or a GBK
// pair, a two-byte print-control code, or a short run such as a symbol or a
// macro's literal text) at the cursor (line, column). The text may be
// rewritten: the full-width space becomes a space, overwrite mode keeps its
// first two bytes. On return the cursor stands after the typed text, or,
// when the text was refused, where the refusal moved it. 0 when the text went
// in (or there was nothing to do), 1 when it was refused (with a beep).
// Opens no undo record: the caller brackets it.
int TypeText(document::CEFADDoc& doc, std::string& text, int& line, int& column);

// The wrap column of a line in typeset mode: the page's when the margins are
// automatic, else the right margin.
int WrapColumn(document::CEFADDoc& doc, int line);

}  // namespace editing
