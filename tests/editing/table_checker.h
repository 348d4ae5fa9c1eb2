// A checker of ruled tables in GBK lines, independent of the table
// commands: every arm of a table-line character meets the opposite arm of
// the same weight in its neighbour (two display columns to the side, or the
// same display column in the line above or below), table-line characters
// stand on even display columns, cells that start at the same display
// column in consecutive rows have the same width where the narrower one's
// right border goes on into the other row, and every byte of 0x80 or
// more starts a whole pair (a GBK character or a two-byte code): no pair is
// cut and no line ends in a lone lead byte.
#pragma once

#include <string>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace edittest {

// The faults found (one line each, naming line and display column); empty
// when the tables are sound. `texts` are the lines' texts without their
// line-end bytes.
std::string CheckTables(const std::vector<std::string>& texts);
std::string CheckTables(const document::CEFADDoc& doc);

}  // namespace edittest
