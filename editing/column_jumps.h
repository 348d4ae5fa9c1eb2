// Line-Bgn and Line-End: the cursor to the start or the end of the line's
// text, or of the table cell's text while typing in tables.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// CEFADDoc::FindLineStart: in a table cell (typeset mode, insert mode and
// the line lock on, the cursor at least two bytes before the line end, a
// cell wider than one column) to the cell's text start, or from between the
// cell start and the text start to the cell start; elsewhere to the line's
// first non-blank byte, or to column 0 from at or before it (so presses
// alternate). The table column number when it stopped in a cell, else 0.
int FindLineStart(const document::CEFADDoc& doc, int line, int& column);
// CEFADDoc::FindLineEnd: to the end of the cell's text without trailing
// blanks under the same condition, else to the end of the line's text.
int FindLineEnd(const document::CEFADDoc& doc, int line, int& column);

}  // namespace editing
