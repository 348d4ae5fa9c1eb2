// The matchers of the search: each looks forward from a position (line,
// byte column of the line's text) for the next place that matches one kind of
// search, and gives its start and (exclusive) end. The search dialog picks the
// matcher and runs it forward with wrap, or repeatedly for an upward search.
// The code-group matcher is the document's FindSpecialItem.
//
// An include flag of 1 lets a match start at the given position; 0 starts
// after the character there. A start at or past the end of its line goes on
// at the next line (and with include 0 after that line's first character).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// The special items of the search's third page (GBK), item n searched as
// kind n.
extern const std::array<std::string_view, 12> SearchItemTable;

// A line's text as the plain search compares it: codes removed, soft spaces
// made spaces, a broken unit at the end and trailing spaces cut.
std::string PlainSearchText(std::string_view text);

// A string (normalised by the search), across soft returns: codes inside
// the text are passed over, a space joins an ASCII letter or digit at the end
// of a line to one at the start of its continuation. The end may lie on a
// later line.
bool FindPlainText(const document::CEFADDoc& doc, int& line, int& column, int& endLine, int& endColumn,
                   std::string_view pattern, bool ignoreCase, int include);

// A string in a normalised copy of each line (blanks and codes dropped,
// masked ASCII as its character, full-width ASCII as half-width); the match
// stays on its line.
bool FindTextComplementary(const document::CEFADDoc& doc, int& line, int& column, int& endColumn,
                           std::string_view pattern, bool ignoreCase, int include);

// One exact two-byte code, given as its two bytes in memory order (first
// byte low). A match ends two columns after its start.
bool FindCode(const document::CEFADDoc& doc, int& line, int& column, std::uint16_t code, int include);

// One of the twelve special items (1..12): items 1 to 5 match whole lines
// (column 0 to the line's length + 1), items 6 to 12 one character.
bool FindSearchItem(const document::CEFADDoc& doc, int& line, int& column, int& endColumn, int item, int include);

}  // namespace editing
