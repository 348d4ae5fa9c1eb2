// Sort ("将文本行依照矩形块范围内的数据进行排序"): the lines a rectangular
// block spans are reordered by the text the block covers on each, by
// characters or by value, ascending or descending. A table whose data rows
// are separated by ruled lines is sorted row by row, each row keeping the
// ruled line below it.
#pragma once

#include <functional>
#include <string>

namespace document {
class CEFADDoc;
}

namespace editing {

struct SortOptions {
  int direction = 0;  // 0 ascending, 1 descending
  int scheme = 0;     // 0 by characters, 1 by numeric value
};

// Asks for the sort options; false when cancelled. The windows install the
// sort options dialog; without one the sort is cancelled.
using SortOptionsDialog = std::function<bool(document::CEFADDoc& doc, SortOptions& options)>;
SortOptionsDialog& TheSortOptionsDialog();

// CEFADDoc::SortRows: the command, run inside the caller's undo record. The
// cursor line receives the last place the search looked at (the line behind
// where the range's first item went).
void SortRows(document::CEFADDoc& doc, int& cursorLine, int cursorColumn);

// CEFADDoc::GetSortKey: the key of a line from the block's start and end
// columns, taken as display columns (blank-filled to at least 67 bytes);
// empty when the line does not exist.
std::string GetSortKey(const document::CEFADDoc& doc, int line, int start, int end);

}  // namespace editing
