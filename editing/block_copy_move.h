// Copying, moving and overlaying blocks: the copy of a block inserted at the
// cursor, a block moved to the cursor, a rectangle written over the text at
// the cursor (from the block or from the block clipboard), and a rectangle
// moved over the text with its old place blanked. A copy can come from
// another document: a document without a block of its own copies the block
// owner's block. After a copy or a move the new text becomes the block, so
// that the next command works on it. The commands' handlers run these inside
// an undo record.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// Copy-blk, Copy-L-blk, Copy-B-blk, Copy-C-blk: inserts a copy of the block
// at the cursor (line and column in/out as for InsertBlock). 1, or 0 when
// nothing was inserted.
int CopyBlock(document::CEFADDoc& doc, int& line, int& column);

// Move-blk, Move-L-blk, Move-B-blk, Move-C-blk: moves the document's own
// line, rectangular or character block to the cursor. 0 with a message when
// the move means nothing or cannot be done.
int MoveBlock(document::CEFADDoc& doc, int& line, int& column);

// Overlay: writes a copy of a rectangle over the text at the cursor.
int OverlayBlock(document::CEFADDoc& doc, int& line, int& column);

// Writes a rectangle, or one row of character text, from the block clipboard
// or from the block over the text whose top-left corner is the cursor;
// lastColumn receives the byte column of the last written character of the
// last row. 1, or 0 for a source of another kind.
int OverwriteWithBlock(document::CEFADDoc& doc, int line, int column, bool fromClipboard, int& lastColumn);

// MOver-B-blk: moves a rectangle over the text at the cursor and blanks its
// old place.
int MoveBlockOverwrite(document::CEFADDoc& doc, int& line, int& column);

}  // namespace editing
