// Deleting and erasing the document's block while keeping ruled tables
// intact: a character or temporary block is deleted (its first and last
// lines joined, or cell by cell when it lies inside one table column), a
// rectangle is deleted or erased in one of three ways, a line block loses its
// lines, and the table-line characters next to a blanked line get their
// vertical arms repaired.
//
// Every change goes through the document's recorded line primitives inside
// the caller's undo record; none of these operations opens one. Each ends
// with the block gone (type 0) when it did its work.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// Deletes a character or temporary block (0 for any other type). line and
// column are the cursor on input; on output the cursor after the deletion
// (on the same text) when returnCaret is set, else the block's start. With
// reflow a typeset paragraph is re-flowed from the block's start. 1 when
// done; 0 for another type, and 0 with a beep and nothing changed when the
// joined line would pass the line limit.
int DeleteCharBlock(document::CEFADDoc& doc, int& line, int& column, int returnCaret, int reflow);

// Deletes a character or temporary block so that the text after it keeps
// the attributes it had: the codes that give them back are put at the
// block's start. A block inside one table column is deleted cell by cell
// (its result is DeleteCharBlock's); otherwise the result is 0. The cursor
// is handed back (flag 1) or put at the block's start (flag 0). Nothing for
// other block types.
int DeleteBlockKeepAttributes(document::CEFADDoc& doc, int& line, int& column, int flag);

// Modes of EraseRectBlock.
inline constexpr int kEraseDelete = 0;      // the rectangle's bytes go
inline constexpr int kEraseBlank = 1;       // everything becomes blanks
inline constexpr int kEraseText = 2;        // the text becomes blanks, table lines stay
inline constexpr int kEraseTableLines = 3;  // the table lines become blanks, text stays
// Deletes or erases a rectangular block (nothing for another type or when
// its first line does not exist). Two-byte codes inside the rectangle go in
// every mode.
void EraseRectBlock(document::CEFADDoc& doc, int mode);

// Deletes the lines of a line block (those that exist).
void DeleteLineBlock(document::CEFADDoc& doc);

// Gives the down arms (fromBelow 1) or the up arms (fromBelow 0) of the
// table-line characters of `line` the weights of the arms that point at them
// from the line below or above. 1 when a character changed.
int MatchVerticalArms(document::CEFADDoc& doc, int line, int fromBelow);

}  // namespace editing
