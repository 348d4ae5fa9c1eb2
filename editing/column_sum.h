// Sum: adds up the numbers of one table column over the rows of the block
// and writes the total into the cell at the cursor, widening the table
// column when the total does not fit. Make-Total uses it for every column of
// a subtotal or total row.
#pragma once

#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// The hidden marker of a subtotal row, "^@小计行不参与再求和" in GBK: column
// sums leave such rows out, and the next Make-Total ends its range there.
inline constexpr std::string_view kSubtotalMarker =
    "^@\xD0\xA1\xBC\xC6\xD0\xD0\xB2\xBB\xB2\xCE\xD3\xEB\xD4\xD9\xC7\xF3\xBA\xCD";

// CEFADDoc::SumColumn: without a block (of lines, characters or a
// rectangle) nothing happens; the block becomes a line block.
void SumColumn(document::CEFADDoc& doc, int line, int column);

}  // namespace editing
