// Paragraph reform: in typeset mode a paragraph stays between the typeset
// margins (or within the page's text width when the margins are automatic)
// by breaking it into lines that end in soft returns (0x0D), stretching full
// lines with soft spaces (0x7F); its last line ends in a hard return. The
// text of one table column's cells in consecutive rows is one paragraph too.
//
// A written line indented to left margin m starts with m - 2 soft spaces and
// one space (four more spaces for a first-line indent); with automatic
// margins no margin indent is written.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// The indentation of a line (or, on a table line, of the cell at the 1-based
// display column `displayColumn`): the 1-based display column of the first
// non-blank character; 0 when there is none or for a line of one character
// repeated 7 or more times; -12 for a missing line; -24 for a cell narrower
// than 3 columns or longer than 200 bytes. displayColumn receives the cell's
// start byte on a table line, else 0; length the text (or cell) byte length;
// margin the cell's display start on a table line, else the parameter of the
// paragraph left-margin code (& 0x7F, bit 15 set by a back-step code of
// parameter 0x80); width the display width of the line or cell.
int GetLineIndent(const document::CEFADDoc& doc, int line, int& displayColumn, int& length, int& margin, int& width);

// The reform engine: reforms the paragraph at the line (cursor byte column
// `column`); bodyColumn is -1, or the body indent in blanks that ReformAll
// found. -1 when nothing can be reformed here; 0 otherwise, with the line set
// to the line after the paragraph (or the next line when the cursor line
// was skipped) and the column to the cursor's display column there.
int ReformFromLine(document::CEFADDoc& doc, int& line, int& column, int bodyColumn);

// Reform and Blk-Reform: the engine from the cursor.
int ReformParagraph(document::CEFADDoc& doc, int& line, int& column);

// ReformAll: every paragraph of the text, or of the temporary block, with
// the body and first-line indents its indent histogram shows.
void ReformAll(document::CEFADDoc& doc, int& line, int& column);

// Wraps one over-long line while typing (typeset mode): the pieces that do
// not fit go into new soft-return lines above it. The length of the last
// written line, which the column receives too.
int WrapLongLine(document::CEFADDoc& doc, int& line, int& column);

}  // namespace editing
