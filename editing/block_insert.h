// Inserting a block of text at the cursor: the block clipboard (the paste
// commands) or a document's current block (copying and moving), possibly
// the block of another document (the block owner). Whole lines go below the
// cursor line, a rectangle column by column into the lines below, character
// text into the line (breaking it), into one table cell (keeping the cell's
// width, or flowing down the table column in typeset mode), or re-flowed as
// a paragraph in typeset mode. An attribute block on the clipboard is
// applied instead of inserted.
//
// The operation opens no undo record: its callers do.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// Results of InsertBlock.
inline constexpr int kInsertedNothing = 0;
inline constexpr int kInsertedText = 1;
inline constexpr int kInsertedIntoCell = 2;
inline constexpr int kAppliedAttributes = 5;

// Inserts the block source at the cursor (line, column; in/out, moved only
// where a paste asks for it). fromClipboard takes the block clipboard, else
// this document's block or, without one, the block owner's. textOnly drops
// the codes of clipboard rows. paste moves the cursor behind inserted
// character text and lets an attribute block apply. keepAttributes puts the
// codes that keep the attributes of the text behind the insertion.
int InsertBlock(document::CEFADDoc& doc, int& line, int& column, bool fromClipboard, bool textOnly, bool paste,
                bool keepAttributes);

}  // namespace editing
