// Copying and pasting through the two clipboards: the program-wide block
// clipboard (document/block_clipboard.h), which keeps the copied lines with
// their codes, and the system clipboard, which carries our mark for them and
// the same text in plain form for other programs. Pasting takes the block
// clipboard while the system clipboard still carries the mark; otherwise it
// imports what another program put there (Rich Text Format, HTML, Unicode
// text, plain text) as block clipboard lines, or as ruled table rows for the
// table creation command.
#pragma once

#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// What ReadClipboard found.
enum ClipboardDataKind : int {
  kClipboardNothing = -1,  // nothing usable, or the clipboard would not open
  kClipboardText = 1,      // plain GBK text
  kClipboardOwnBlock = 2,  // the block clipboard's own data
  kClipboardOwnObjects = 4,
  kClipboardUnicodeText = 8,
  kClipboardRtf = 16,
  kClipboardHtml = 32,
};

// Flags of CanPaste.
inline constexpr int kPasteOtherPrograms = 1;
inline constexpr int kPasteOwnBlock = 2;
inline constexpr int kPasteOwnObjects = 4;

// Replaces the block clipboard by the document's block (types 1 to 4): each
// line as its line-end byte and its bytes, a rectangle's rows padded to its
// width, a table column's cell texts with the paragraph rule's line ends.
// withAttributes puts the codes of the attributes in force around the
// copied text. 1, or 0 when there is no block or the copy is empty.
int CopyBlockToClipboard(document::CEFADDoc& doc, bool withAttributes);

// Copy-To-Clip and Cut-To-Clip with a block: CopyBlockToClipboard, clones of
// the page objects anchored in the copied lines, the embedded items into
// the clipboard file, then the mark on the system clipboard. 1, or 0.
int ExportBlockToClipboard(document::CEFADDoc& doc, bool withAttributes);

// Whether something can be pasted: kPasteOwnBlock own block data,
// kPasteOwnObjects own page objects, kPasteOtherPrograms data of other
// programs. 1 or 0.
int CanPaste(int flags);

// Reads the system clipboard (a ClipboardDataKind). line -1 reads into the
// block clipboard; a line index imports the text as ruled table rows
// inserted there (textOnly is then forced on). textOnly takes only Unicode
// and plain text; big5 converts BIG5 text to GBK.
int ReadClipboard(document::CEFADDoc& doc, int line, bool textOnly, bool big5);

// ReadClipboard into the block clipboard; 1 when block data or text came.
int FetchClipboardData(document::CEFADDoc& doc, bool textOnly, bool big5);

// Converts clipboard data of a kind (kClipboardRtf, kClipboardUnicodeText as
// UTF-16 little-endian bytes, kClipboardText as GBK bytes) into block
// clipboard lines (line < 0), or into table rows inserted at the line. The
// lines read, or the rows inserted.
int ImportClipboardData(document::CEFADDoc& doc, std::string_view data, int kind, int line, bool big5);

// The table creation command's reader of clipboard rows: the rows inserted
// at the line.
int ReadClipboardTableRows(document::CEFADDoc& doc, int line);

// The page window's paste of block data: the page objects the block
// clipboard brought are added with new ids (an equal object of the document
// lends its id instead), the anchor codes of the pasted lines name them, and
// the lines go in at the cursor with their attributes kept. InsertBlock's
// result.
int PasteBlockWithObjects(document::CEFADDoc& doc, int& line, int& column, bool textOnly);

// Installs the clipboard exchange where other commands reach it (the table
// creation command's row reader).
void InstallClipboardExchange();

}  // namespace editing
