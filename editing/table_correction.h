// Correct-BG ("纠正乱表格"): repairs text tables that another editor broke,
// rules split over several lines and vertical lines no longer standing under
// the column boundaries. It works on the whole document from its first line,
// inside the caller's undo record.
//
// A rule is a horizontal table line from an opening piece (a table-line
// character with a right arm and no left arm) to a closing piece (a left arm
// and no right arm). A piece's kind is 2 without an up arm, 5 with an up arm
// and no down arm, 3 with both.
#pragma once

#include <string>

namespace document {
class CEFADDoc;
}

namespace editing {

// Searches a rule from (line, column) (later lines from their start). On
// success line and column give its opening piece, endLine and endColumn its
// end, `count` the tables side by side on it and `width` the bytes of its
// table-line characters (from the line start when nothing of a table stands
// before it). -1 none, else 1 when table-line characters stand before the
// opening piece on its line, 0 otherwise.
int FindTableRule(const document::CEFADDoc& doc, int& line, int& column, int& endLine, int& endColumn, int& count,
                  int& width);

// The lines first..last joined into one: table-line characters and codes in
// place, the text that stood inside the rule moved behind it. Returns the
// length.
int JoinRuleLines(const document::CEFADDoc& doc, std::string& out, int first, int last);

// Rebuilds the row that follows the rule on `line` against the rule's
// columns. On success `line` and `column` give where the text was consumed
// to; returns the length of the rebuilt line, -1 when nothing (more) can be
// rebuilt.
int RebuildTableSection(const document::CEFADDoc& doc, std::string& out, int& line, int& column, int count, int width);

// Corrects every table of the document; says "无须或无法纠正" when there is
// none. The cursor is left as it is.
void CorrectTables(document::CEFADDoc& doc, int line, int column);

}  // namespace editing
