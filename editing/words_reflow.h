// Words, brackets and table regions, and typeset re-flow after an edit:
// moving a position by words of GBK text with inline codes (Next-Word
// "下一词首", Pre-Word "前一词首"), turning the bracket pair, the table region
// or the word at the cursor into a block (Blk-Word "定义表格/词句"), and
// keeping typeset paragraphs flowing after typing, deleting and block edits.
#pragma once

namespace document {
class CEFADDoc;
}

namespace editing {

// --- words ---

// Moves the position to the next word start. -1 when the line is past the
// last line; else 1 when a word (or a table-line character after blanks) was
// passed, 0 when nothing was. With joinPunctuation a Chinese or English word
// takes in the sentence marks that follow it.
int FindNextWordStart(const document::CEFADDoc& doc, int& line, int& column, bool codesShown, bool joinPunctuation);
// Moves the position to the start of the word that holds it, or of the
// previous word when it already is a word start.
void FindPrevWordStart(const document::CEFADDoc& doc, int& line, int& column, bool codesShown);

// --- brackets and table regions as blocks ---

// 1 when the text from the bracket at the position to its partner became the
// block (of the given type).
int BlockMatchingBrackets(document::CEFADDoc& doc, int line, int column, int blockType);
// From the opening bracket at (line, column): the position of its partner.
// closing and opening are double-byte values (first byte * 256 + second) for
// GBK brackets, closingByte and openingByte the single bytes for ASCII ones
// (ascii set).
int FindClosingBracket(const document::CEFADDoc& doc, int& line, int& column, int closing, int opening, int closingByte,
                       int openingByte, bool ascii);
// 1 when the table region at the table-line character at the position became
// the block.
int BlockTableRegion(document::CEFADDoc& doc, int line, int column);
// The word at or after the position, with the sentence marks that follow
// it, made the temporary block (a word that starts on a later line stops at
// the end of a hard-ended line); the block's first position goes to
// firstLine/firstColumn. False when there is no such word: nothing changes.
bool BlockWordAt(document::CEFADDoc& doc, int line, int column, bool codesShown, int& firstLine, int& firstColumn);

// --- typeset re-flow ---

// After an edit in typeset mode: re-flows the paragraph at the line and,
// with a typed character, puts the cursor back behind the same text.
void ReflowAtCaret(document::CEFADDoc& doc, int& line, int& column, int typedChar);
// The display column at which the line reaches the right edge of the page's
// text area (the right reform bound when that cannot be measured).
int PageWrapColumn(document::CEFADDoc& doc, int line);
// Re-flows the paragraphs of the lines first..last, keeping the cursor (when
// cursorLine >= 0) and a temporary block on the same text. 1, or 0 when
// typeset re-flow is not on.
int ReformRange(document::CEFADDoc& doc, int firstLine, int lastLine, int& cursorLine, int& cursorColumn);
// The line of the next code of the group from the position, or the last
// line (the given line when typeset re-flow is not on).
int FindSpecialItemLine(const document::CEFADDoc& doc, int group, int line, int column);
// The last line a re-flow after an edit of codes of the kinds in flags (4
// English fonts, 1 type face and size, 2 character spacing) must reach.
int ReflowEndLine(const document::CEFADDoc& doc, int flags, int line, int column);

}  // namespace editing
