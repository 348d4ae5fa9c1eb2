// The checks the command walk makes of a document after every step: the
// line store (every line has its line-end byte and fits), the double-byte
// pairs (no pair cut by a control byte or the line's end), the page objects
// (no null entry, each id once, text boxes with whole pairs) and the undo
// journal (the depth not negative, every object the
// journal counts as present is in the document). And the end-of-walk
// round trips: undoing everything and redoing it again, saving and reading
// back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace walk {

// The faults found, one line each; empty when the document is sound.
std::vector<std::string> CheckDocument(const document::CEFADDoc& doc);

// The first pair of the text that is neither a GBK character nor a code the
// readers take back (a lead byte at the end included); empty when there is
// none.
std::string ScanPairs(std::string_view text);

// The stored lines of a document, line-end bytes included.
std::vector<std::string> StoredLines(const document::CEFADDoc& doc);

// Where two states of the lines differ first (for a fault report); empty
// when they are equal.
std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got);

// Undoes every record, then redoes every one: each redo must give the
// stored bytes the matching undo started from, and the end the bytes of the
// start. The faults found.
std::vector<std::string> CheckUndoRedo(document::CEFADDoc& doc);

}  // namespace walk
