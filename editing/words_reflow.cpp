/*
 * Finds word starts, matching brackets and table regions in a document stored as lines of mixed
 * one-byte and two-byte characters, turns them into the document's block, and keeps cursor and
 * block in place while typeset text is re-flowed. Positions are a line index and a byte offset,
 * and display columns come in where two lines are compared. FindNextWordStart carries the word
 * code: FindPrevWordStart replays it forward from some lines above, and BlockWordAt uses both. The
 * block functions do their checks before they write the shared m_block fields, so a refusal leaves
 * the old block alone. The re-flow functions count characters before the lines change and find the
 * places again by that count.
 */
#include "editing/words_reflow.h"
#include "editing/line_access.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/paragraph_reform.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

unsigned char ByteAt(std::string_view text, int i) {
  return static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
}

// --- word classes ---

constexpr int kSentenceMark = 131;  // a sentence mark: class 3 with the mark bit

bool IsAsciiMark(unsigned char b) {
  return std::string_view(".,;:?!").find(static_cast<char>(b)) != std::string_view::npos;
}

bool IsGbkMark(unsigned char b0, unsigned char b1) {
  static const std::string marks = platform::G("。，：；！？、");
  // Steps by two so that whole pairs are compared; the second byte of one mark and the first of
  // the next can never pass for a mark.
  for (std::size_t i = 0; i + 1 < marks.size(); i += 2)
    if (static_cast<unsigned char>(marks[i]) == b0 && static_cast<unsigned char>(marks[i + 1]) == b1) return true;
  return false;
}

bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// The class of the unit at `i` (see the header of the classes: 0 a hidden
// code, 1 a shown code, 2 a table-line character, 3 a symbol, 4 a Chinese
// character, 5 a letter or digit, 131 a sentence mark). `previous` is the
// single byte before the unit (0 for none or a double-byte one).
int WordClass(std::string_view text, int i, bool codesShown, unsigned char previous) {
  // The unit must be complete: for a lead byte the next byte is read without a length check, so
  // the caller has to stop at a lone first byte before it asks.
  const unsigned char b = ByteAt(text, i);
  if (textcore::IsTextLeadByte(b)) {
    const unsigned char b1 = ByteAt(text, i + 1);
    if (textcore::IsControlCode(b, b1)) return codesShown ? 1 : 0;
    if (textcore::IsTableLineChar(b, b1)) return 2;
    // This test has to come before the symbol ranges below, because the sentence marks lie inside
    // them and would otherwise come out as plain class 3 without the mark bit.
    if (IsGbkMark(b, b1)) return kSentenceMark;
    if (((b == 0xA8 || b == 0xA9) && b1 >= 0x40) || (b >= 0xA1 && b <= 0xAF && b1 > 0xA0)) return 3;
    return 4;
  }
  if (textcore::IsAsciiAlnum(b) || b == '_') return 5;
  // A point between two digits belongs to the number: in "3.14" the point has '3' before it and
  // '1' after it, so the whole is one class 5 word. In "3. " it falls through and becomes a
  // sentence mark.
  if (b == '.' && IsDigit(previous) && i + 1 < Length(text) && IsDigit(ByteAt(text, i + 1))) return 5;
  if (IsAsciiMark(b)) return kSentenceMark;
  return 3;
}

struct Pos {
  int line = 0;
  int column = 0;
  friend bool operator<(const Pos& a, const Pos& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; }
  friend bool operator==(const Pos&, const Pos&) = default;
};

// Step 4 of the word search: the first word start on the lines after
// `line`; past the last line, the line after it at column 0.
int NextLineWordStart(const CEFADDoc& doc, int& line, int& column, bool codesShown, int result) {
  // Blank lines, and lines holding nothing but hidden codes, are passed over. Landing on a
  // table-line character gives 1 even if the caller had passed nothing yet; otherwise the caller's
  // result is handed back.
  const int lines = doc.m_lines.GetSize();
  for (int l = line + 1; l < lines; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    int i = 0;
    while (i < Length(text)) {
      if (textcore::IsBlank(ByteAt(text, i))) {
        ++i;
      } else if (!codesShown && textcore::IsControlCodeAt(text, static_cast<std::size_t>(i))) {
        i += 2;
      } else {
        break;
      }
    }
    if (i < Length(text)) {
      line = l;
      column = i;
      return textcore::IsTableLineCharAt(text, static_cast<std::size_t>(i)) ? 1 : result;
    }
  }
  line = lines;
  column = 0;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Words

int FindNextWordStart(const CEFADDoc& doc, int& line, int& column, bool codesShown, bool joinPunctuation) {
  // Walks unit by unit until the class changes, and moves line and column to the start of the next
  // word. Returns 1 when something visible was passed or a table-line character was reached, 0
  // when there were only blanks or hidden codes on the way, and -1, with the position untouched,
  // when the line does not exist. At the end of the text the position becomes the line after the
  // last one, column 0.
  if (line < 0 || line >= doc.m_lines.GetSize()) return -1;
  int result = 0;
  int wordClass = 0;  // none yet
  bool markTaken = false;
  int l = line;
  int i = std::max(column, 0);
  std::string_view text = doc.m_lines.Text(l);
  // A start in the middle of a number still needs the digit before it, or the point in "3.14"
  // would be classed as a mark when the search begins on it. The boundary test keeps the second
  // byte of a pair from being taken for a single character.
  unsigned char previous = i > 0 && i <= Length(text) && textcore::IsCharBoundary(text, i - 1) &&
                                   !textcore::IsTextLeadByte(ByteAt(text, i - 1))
                               ? ByteAt(text, i - 1)
                               : ' ';
  for (;;) {
    while (i < Length(text)) {
      const unsigned char b = ByteAt(text, i);
      if (textcore::IsBlank(b)) {
        // Behind a shown code or a table-line character the blank itself is the stop; behind other
        // words the blanks are skipped along with the word.
        if (wordClass == 1 || wordClass == 2) {
          line = l;
          column = i;
          return result;
        }
        int j = i;
        while (j < Length(text) && textcore::IsBlank(ByteAt(text, j))) ++j;
        if (j >= Length(text)) {
          line = l;
          return NextLineWordStart(doc, line, column, codesShown, result);
        }
        // Reaching a table line counts as progress even when only blanks were passed, so a caller
        // that repeats on 0 stops here.
        if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(j))) result = 1;
        line = l;
        column = j;
        return result;
      }
      // Leaves the inner loop, so the broken pair is treated as the end of the line and WordClass
      // never reads past the text.
      if (textcore::IsTextLeadByte(b) && i + 1 >= Length(text)) break;  // a first byte without its second
      const int c = WordClass(text, i, codesShown, previous);
      const int width = textcore::IsTextLeadByte(b) ? 2 : 1;
      // Hidden codes have class 0: they neither begin nor end a word and do not count as something
      // passed.
      if (c != 0) {
        // Dropping the mark bit turns 131 into 3, so symbols and sentence marks in a row form one
        // word. The full value c is still needed below to tell a mark from another symbol.
        const int base = c & 0x7F;
        if (wordClass == 0) {
          wordClass = base;
        } else if (markTaken) {
          if (c != kSentenceMark) {
            line = l;
            column = i;
            return result;
          }
        } else if (base != wordClass) {
          // With joinPunctuation the marks after a word stay with it: from column 0 of "ab,.cd"
          // the search stops at column 4, while without it the stop is at column 2. Once a mark is
          // taken, anything but another mark ends the word.
          if (joinPunctuation && (wordClass == 4 || wordClass == 5) && c == kSentenceMark) {
            markTaken = true;
          } else {
            line = l;
            column = i;
            return result;
          }
        }
        result = 1;
      }
      previous = width == 1 ? b : 0;
      i += width;
    }
    // The end of the line: a word that runs on over a soft return goes on
    // on the next line, unless it is an English word.
    const bool soft = textcore::LineStore::IsSoftReturn(doc.m_lines.LineEnd(l));
    // A class 5 word that already has its marks does run on, so further marks at the start of the
    // next line still join it. With no word begun, NextLineWordStart does the work instead.
    if (soft && wordClass != 0 && !(wordClass == 5 && !markTaken) && l + 1 < doc.m_lines.GetSize()) {
      ++l;
      i = 0;
      previous = ' ';
      text = doc.m_lines.Text(l);
      continue;
    }
    line = l;
    return NextLineWordStart(doc, line, column, codesShown, result);
  }
}

void FindPrevWordStart(const CEFADDoc& doc, int& line, int& column, bool codesShown) {
  // Words can only be searched forward, so this starts up to five lines above and remembers the
  // last word start before the given position. In "ab, cd" with the cursor at column 5 the walk
  // goes 0, then 4, then past the target, so 4 is the answer.
  const int lines = doc.m_lines.GetSize();
  if (lines == 0) return;
  const Pos given{line, column};
  const int lastLine = lines - 1;
  const Pos endOfLast{lastLine, Length(doc.m_lines.Text(lastLine))};
  // Walks word starts from column 0 of `start`; the last start before the
  // target. `first` tells whether the first step already reached it;
  // false when the walk had to stop without change.
  auto scan = [&](int start, Pos target, Pos& found, bool& first) {
    Pos at{start, 0};
    found = at;
    first = true;
    for (int guard = 0; guard < 1000000; ++guard) {
      Pos next = at;
      // Punctuation is joined here just as in BlockWordAt; with different settings the two would
      // disagree on where a word starts.
      FindNextWordStart(doc, next.line, next.column, codesShown, true);
      if (next.line > lastLine) {
        // Running off the text is first taken as reaching the end of the last line, which then
        // serves as a stop like a word start. A second run from there gives up, and the caller's
        // position stays as it was.
        if (at < endOfLast) next = endOfLast;
        else return false;
      }
      if (!(next < target)) return true;
      if (next == at) return true;  // no progress: the text ends here
      found = next;
      at = next;
      first = false;
    }
    return true;
  };
  const int start = std::max(line - 5, 0);
  Pos found;
  bool first = false;
  if (!scan(start, given, found, first)) return;
  if (first && start > 0) {
    const int again = std::max(start - 5, 0);
    if (!scan(again, Pos{start, 0}, found, first)) return;
  }
  line = found.line;
  column = found.column;
}

// ---------------------------------------------------------------------------
// Brackets

namespace {

// Holds both halves of one kind of bracket. ascii tells how to read them and keeps a one-byte
// bracket from being matched with its full-width counterpart.
struct BracketPair {
  int opening;  // a byte, or a double-byte value
  int closing;
  bool ascii;
};

// The bracket at the position: its pair and whether it opens.
bool BracketAt(std::string_view text, int i, BracketPair& pair, bool& opens) {
  // The two lists run in parallel: the pair at offset k of one belongs to the pair at offset k of
  // the other, so a bracket must be added to both at the same place. The one-byte lists below
  // follow the same rule.
  static const std::string openings = platform::G("‘“〔〈［｛（「『〖【《");
  static const std::string closings = platform::G("’”〕〉］｝）」』〗】》");
  const unsigned char b = ByteAt(text, i);
  if (!textcore::IsTextLeadByte(b)) {
    const std::string_view asciiOpen = "([{<", asciiClose = ")]}>";
    const auto o = asciiOpen.find(static_cast<char>(b));
    const auto c = asciiClose.find(static_cast<char>(b));
    if (o == std::string_view::npos && c == std::string_view::npos) return false;
    const std::size_t k = o != std::string_view::npos ? o : c;
    pair = {static_cast<unsigned char>(asciiOpen[k]), static_cast<unsigned char>(asciiClose[k]), true};
    opens = o != std::string_view::npos;
    return true;
  }
  if (i + 1 >= Length(text)) return false;
  const int value = b * 256 + ByteAt(text, i + 1);
  for (std::size_t k = 0; k + 1 < openings.size(); k += 2) {
    const int open = static_cast<unsigned char>(openings[k]) * 256 + static_cast<unsigned char>(openings[k + 1]);
    const int close = static_cast<unsigned char>(closings[k]) * 256 + static_cast<unsigned char>(closings[k + 1]);
    if (value == open || value == close) {
      pair = {open, close, false};
      opens = value == open;
      return true;
    }
  }
  return false;
}

}  // namespace

int FindClosingBracket(const CEFADDoc& doc, int& line, int& column, int closing, int opening, int closingByte,
                       int openingByte, bool ascii) {
  if (!LineExists(doc, line)) return 0;
  // The position must be on the opening bracket, which is already counted as depth 1 and stepped
  // over. In "(a(b)c)" from column 0 the depth goes to 2 at column 2, back to 1 at column 4 and to
  // 0 at column 6, the partner. The scan runs across lines to the end of the text; if it fails,
  // line and column keep their values.
  int depth = 1;
  int i = column + (ascii ? 1 : 2);
  for (int l = line; l < doc.m_lines.GetSize(); ++l, i = 0) {
    const std::string_view text = doc.m_lines.Text(l);
    while (i < Length(text)) {
      const unsigned char b = ByteAt(text, i);
      // Lead bytes are told apart first, because the second byte of a pair can have the value of a
      // one-byte bracket such as '[' or '{'.
      if (!textcore::IsTextLeadByte(b)) {
        if (ascii && b == openingByte) ++depth;
        if (ascii && b == closingByte && --depth == 0) {
          line = l;
          column = i;
          return 1;
        }
        ++i;
        continue;
      }
      if (i + 1 >= Length(text)) break;  // a first byte without its second
      if (!ascii) {
        const int value = b * 256 + ByteAt(text, i + 1);
        if (value == opening) ++depth;
        if (value == closing && --depth == 0) {
          line = l;
          column = i;
          return 1;
        }
      }
      i += 2;
    }
  }
  return 0;
}

int BlockMatchingBrackets(CEFADDoc& doc, int line, int column, int blockType) {
  if (!LineExists(doc, line)) return 0;
  const std::string_view text = doc.m_lines.Text(line);
  if (column < 0 || column >= Length(text)) return 0;
  BracketPair pair{};
  bool opens = false;
  if (!BracketAt(text, column, pair, opens)) return 0;
  auto partner = [&](int& l, int& c) {
    // The same values go in for both forms; pair.ascii decides which of them the search looks at.
    return FindClosingBracket(doc, l, c, pair.closing, pair.opening, pair.closing, pair.opening, pair.ascii);
  };
  Pos from{line, column}, to{line, column};
  if (opens) {
    if (!partner(to.line, to.column)) return 0;
  } else {
    // Backward: from the first line, each opening bracket of the pair is
    // matched forward; one whose partner is this bracket is the start.
    bool found = false;
    Pos at{0, 0};
    while (!found && at < to) {
      const std::string_view t = doc.m_lines.Text(at.line);
      if (at.column >= Length(t)) {
        ++at.line;
        at.column = 0;
        continue;
      }
      BracketPair here{};
      bool hereOpens = false;
      // A lone lead byte at the end of the line counts as one byte, so the walk still moves on to
      // the next line.
      const int width = textcore::IsTextLeadByte(ByteAt(t, at.column)) && at.column + 1 < Length(t) ? 2 : 1;
      if (BracketAt(t, at.column, here, hereOpens) && hereOpens && here.opening == pair.opening &&
          here.ascii == pair.ascii) {
        Pos end = at;
        if (partner(end.line, end.column)) {
          // For the closing bracket at column 5 of "(a)(b)", the opening one at column 0 has its
          // partner at column 2, so the walk jumps to column 3, whose partner is column 5: the
          // block starts there.
          if (end == to) {
            from = at;
            found = true;
            break;
          }
          if (end < to) {
            // Skip the whole inner pair.
            const std::string_view e = doc.m_lines.Text(end.line);
            at = end;
            at.column += textcore::IsTextLeadByte(ByteAt(e, end.column)) ? 2 : 1;
            continue;
          }
        }
      }
      // An opening bracket with no partner, or with one beyond the target, is stepped into and not
      // skipped, because the wanted bracket may lie inside it.
      at.column += width;
    }
    if (!found) return 0;
  }
  TakeBlockOwnership(doc);
  const std::string_view last = doc.m_lines.Text(to.line);
  doc.m_blockType = static_cast<std::uint8_t>(blockType);
  doc.m_blockFirstLine = from.line;
  doc.m_blockLineCount = to.line - from.line + 1;
  doc.m_blockStartColumn = from.column;
  // The end column lies just past the closing bracket, hence one or two bytes are added.
  doc.m_blockEndColumn = to.column + (textcore::IsTextLeadByte(ByteAt(last, to.column)) ? 2 : 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Table regions

namespace {

int RowKind(const CEFADDoc& doc, int line) {
  return LineExists(doc, line) ? textcore::ClassifyTableRow(doc.m_lines.Text(line), nullptr) : 0;
}

// These are the row kinds that keep the downward search in BlockTableRegion going; a line that
// does not exist has kind 0 and ends it.
bool InRegion(int kind) { return kind >= 3 && kind <= 8; }

// The first table-line character of the line without an arm to the left,
// and the last one without an arm to the right: byte offsets, -1 for none.
int LeftBorder(std::string_view text) {
  for (int i = 0; i + 1 < Length(text);) {
    if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(i)) &&
        textcore::TableLineArmAt(text, i, textcore::kArmLeft) == 0)
      return i;
    i += textcore::IsTextLeadByte(ByteAt(text, i)) ? 2 : 1;
  }
  return -1;
}
int RightBorder(std::string_view text) {
  int found = -1;
  for (int i = 0; i + 1 < Length(text);) {
    if (textcore::IsTableLineCharAt(text, static_cast<std::size_t>(i)) &&
        textcore::TableLineArmAt(text, i, textcore::kArmRight) == 0)
      found = i;
    i += textcore::IsTextLeadByte(ByteAt(text, i)) ? 2 : 1;
  }
  return found;
}

// The unit before / after a byte offset, codes passed over; -1 for none.
int PreviousUnit(std::string_view text, int at) {
  int i = at;
  while (i > 0) {
    i = static_cast<int>(textcore::UnitStartAt(text, static_cast<std::size_t>(i - 1)));
    if (!textcore::IsControlCodeAt(text, static_cast<std::size_t>(i))) return i;
  }
  return -1;
}
int NextUnit(std::string_view text, int at) {
  if (at < 0 || at >= Length(text)) return -1;  // a place past the end (a longer line's column)
  int i = at + (textcore::IsTextLeadByte(ByteAt(text, at)) ? 2 : 1);
  while (i < Length(text) && textcore::IsControlCodeAt(text, static_cast<std::size_t>(i))) i += 2;
  return i < Length(text) ? i : -1;
}

// The two columns are byte offsets on different lines: startColumn belongs to the first line and
// endColumn to the last. The callers pass the offset where the last character begins, not the
// place after it.
void SetRectangle(CEFADDoc& doc, int first, int last, int startColumn, int endColumn) {
  TakeBlockOwnership(doc);
  doc.m_blockType = document::kRectBlock;
  doc.m_blockFirstLine = first;
  doc.m_blockLineCount = last - first + 1;
  doc.m_blockStartColumn = startColumn;
  doc.m_blockEndColumn = endColumn;
}

}  // namespace

bool BlockWordAt(CEFADDoc& doc, int line, int column, bool codesShown, int& firstLine, int& firstColumn) {
  int endLine = line;
  int endColumn = column;
  // A search that passes nothing tries again from where it stopped; a line
  // holds no more words than bytes.
  int result = 0;
  for (int tries = 0; tries <= 4096 && result == 0; ++tries) {
    // A 0 means only blanks or hidden codes were passed: in "  ab cd" from column 0 the first try
    // stops at column 2 with 0, the second at column 5 with 1. The search for the start then goes
    // back to column 2. Once the text has run out, the next try gives -1 and ends the loop.
    result = FindNextWordStart(doc, endLine, endColumn, codesShown, true);
    if (result < 0) return false;
  }
  if (result == 0) return false;
  // When the search has left a line that ends in 0x0A, the block is cut back to the end of that
  // line and does not reach into the next one.
  if (endLine != line && line < doc.m_lines.GetSize() && doc.m_lines.LineEnd(line) == 0x0A) {
    endLine = line;
    endColumn = static_cast<int>(doc.m_lines.Text(line).size());
  }
  int first = endLine;
  int firstCol = endColumn;
  FindPrevWordStart(doc, first, firstCol, codesShown);
  // An unchanged position means no earlier word start was found, and there is nothing to block.
  if (first == endLine && firstCol == endColumn) return false;
  TakeBlockOwnership(doc);
  doc.m_blockType = document::kTemporaryBlock;
  doc.m_blockFirstLine = first;
  doc.m_blockStartColumn = firstCol;
  doc.m_blockEndColumn = endColumn;
  doc.m_blockLineCount = endLine - first + 1;
  firstLine = first;
  firstColumn = firstCol;
  return true;
}

int BlockTableRegion(CEFADDoc& doc, int line, int column) {
  if (!LineExists(doc, line)) return 0;
  const std::string_view text = doc.m_lines.Text(line);
  // Works only from a table-line character, whose arms decide what is blocked: a rule with its
  // rows, the part below and right of a cross, one row, one table column or the whole table.
  // Returns 0 and leaves the block alone when the lines do not fit together.
  if (column < 0 || !textcore::IsTableLineCharAt(text, static_cast<std::size_t>(column))) return 0;
  const int kind = RowKind(doc, line);
  if (kind < 2 || kind > 8) return 0;
  auto arm = [](std::string_view t, int at, int direction) { return textcore::TableLineArmAt(t, at, direction); };
  const int lines = doc.m_lines.GetSize();

  // A horizontal piece of a rule inside the table: the rule and the rows
  // below it up to the next rule, as lines.
  if (kind != textcore::kRowTopRule && kind != textcore::kRowBottomRule && arm(text, column, textcore::kArmUp) == 0 &&
      arm(text, column, textcore::kArmDown) == 0) {
    int last = line;
    while (last + 1 < lines) {
      const int k = RowKind(doc, last + 1);
      if (k != 3 && k != 6 && k != 7 && k != 8) break;
      ++last;
    }
    TakeBlockOwnership(doc);
    doc.m_blockType = document::kLineBlock;
    doc.m_blockFirstLine = line;
    doc.m_blockLineCount = last - line + 1;
    doc.m_blockStartColumn = 0;
    doc.m_blockEndColumn = Length(doc.m_lines.Text(last));
    return 1;
  }

  // The horizontal line through the position must be whole.
  for (int at = column; arm(text, at, textcore::kArmLeft) != 0;) {
    // Each neighbour must be a table-line character with an arm pointing back, else the rule is
    // broken and nothing is blocked. A plain vertical line has no side arms, so both walks end at
    // once.
    const int before = PreviousUnit(text, at);
    if (before < 0 || !textcore::IsTableLineCharAt(text, static_cast<std::size_t>(before)) ||
        arm(text, before, textcore::kArmRight) == 0)
      return 0;
    at = before;
  }
  for (int at = column; arm(text, at, textcore::kArmRight) != 0;) {
    const int after = NextUnit(text, at);
    if (after < 0 || !textcore::IsTableLineCharAt(text, static_cast<std::size_t>(after)) ||
        arm(text, after, textcore::kArmLeft) == 0)
      return 0;
    at = after;
  }

  // The region's bottom.
  int bottom = line;
  // Without a bottom rule the region ends before the first row that does not belong to it, or at
  // the last line of the text. The search for the top below works the same way upward.
  if (kind != textcore::kRowBottomRule) {
    bottom = lines - 1;
    for (int l = line + 1; l < lines; ++l) {
      const int k = RowKind(doc, l);
      if (k == textcore::kRowBottomRule) {
        bottom = l;
        break;
      }
      if (!InRegion(k)) {
        bottom = l - 1;
        break;
      }
    }
  }
  const std::string_view bottomText = doc.m_lines.Text(bottom);
  // A full cross takes the rectangle from itself to the right border of the bottom line, and needs
  // neither the top line nor the left border.
  const bool cross = arm(text, column, 1) && arm(text, column, 2) && arm(text, column, 3) && arm(text, column, 4);
  if (cross) {
    const int border = RightBorder(bottomText);
    // Display widths are compared because equal byte offsets on two lines need not stand at the
    // same place on the screen.
    if (border < 0 || textcore::DisplayWidth(text, column) >= textcore::DisplayWidth(bottomText, border)) return 0;
    SetRectangle(doc, line, bottom, column, border);
    return 1;
  }

  // The region's top.
  int top = line;
  if (kind != textcore::kRowTopRule) {
    top = 0;
    for (int l = line - 1; l >= 0; --l) {
      const int k = RowKind(doc, l);
      if (k == textcore::kRowTopRule) {
        top = l;
        break;
      }
      if (k != 3 && k != 4 && k != 6 && k != 7 && k != 8) {
        top = l + 1;
        break;
      }
    }
  }
  const std::string_view topText = doc.m_lines.Text(top);
  const int topLeft = LeftBorder(topText), topRight = RightBorder(topText);
  const int bottomLeft = LeftBorder(bottomText), bottomRight = RightBorder(bottomText);
  if (topLeft < 0 || topRight < 0 || bottomLeft < 0 || bottomRight < 0) return 0;
  const int leftColumn = textcore::DisplayWidth(topText, topLeft);
  const int rightColumn = textcore::DisplayWidth(topText, topRight);
  // The borders of the top and bottom lines must stand at the same display columns; otherwise a
  // rectangle between them would cut through the table.
  if (leftColumn != textcore::DisplayWidth(bottomText, bottomLeft) ||
      rightColumn != textcore::DisplayWidth(bottomText, bottomRight))
    return 0;
  const int at = textcore::DisplayWidth(text, column);
  auto wholeTable = [&] {
    SetRectangle(doc, top, bottom, topLeft, bottomRight);
    return 1;
  };
  if (at == rightColumn || kind == textcore::kRowBottomRule) return wholeTable();
  if (at == leftColumn) {
    // On the left border a plain vertical piece means this one row, from the border to the last
    // right border on the line. A piece with a side arm means the whole table.
    if (arm(text, column, textcore::kArmRight) == 0 && arm(text, column, textcore::kArmLeft) == 0) {
      const int border = RightBorder(text);
      if (border < 0) return 0;
      SetRectangle(doc, line, line, column, border);
      return 1;
    }
    return wholeTable();
  }
  if (arm(text, column, textcore::kArmDown) == 0) return wholeTable();
  // The table column right of the inner vertical line: up to the character
  // before the next one with a down arm on the top line.
  const int startOnTop = textcore::ColumnToOffset(topText, at, false);
  int next = NextUnit(topText, startOnTop);
  while (next >= 0 && !(textcore::IsTableLineCharAt(topText, static_cast<std::size_t>(next)) &&
                        arm(topText, next, textcore::kArmDown) != 0))
    next = NextUnit(topText, next);
  if (next < 0) return 0;
  const int lastOnTop = PreviousUnit(topText, next);
  const int endColumn = textcore::DisplayWidth(topText, lastOnTop);
  int endOnBottom = textcore::ColumnToOffset(bottomText, endColumn, false);
  // The column found may fall on the second byte of a pair on the bottom line; one step back puts
  // it on the first.
  if (!textcore::IsCharBoundary(bottomText, endOnBottom)) --endOnBottom;
  SetRectangle(doc, top, bottom, startOnTop, endOnBottom);
  return 1;
}

// ---------------------------------------------------------------------------
// Typeset re-flow

namespace {

// All three settings must be on for ReformRange and the two line searches below; ReflowAtCaret
// asks for typeset mode alone.
bool ReflowOn(const CEFADDoc& doc) { return doc.m_typesetMode != 0 && doc.m_autoReform && doc.m_typesetAutoBounds; }

}  // namespace

void ReflowAtCaret(CEFADDoc& doc, int& line, int& column, int typedChar) {
  if (doc.m_typesetMode == 0 || !LineExists(doc, line)) return;
  const std::string_view text = doc.m_lines.Text(line);
  int count = 0;
  if (typedChar != 0) {
    // Has to be counted before ReformParagraph, which may move the text to other lines.
    // AdvanceOverChars later uses the number to put the cursor behind the same character.
    count = textcore::CountCharacters(text, column);
    // Typing blanks into the indentation does not re-flow.
    if (count == 0 && textcore::IsBlank(static_cast<unsigned char>(typedChar)) &&
        textcore::DisplayWidth(text, column) > 0)
      return;
  }
  const std::uint8_t mode = doc.m_typesetMode;
  // The paragraph is re-formed with the mode set to 1, whatever typeset mode is on, and the old
  // value must be put back afterwards.
  doc.m_typesetMode = 1;
  // Copies are passed, so with typedChar 0 the caller's position stays exactly as it was.
  int l = line, c = column;
  ReformParagraph(doc, l, c);
  doc.m_typesetMode = mode;
  if (typedChar != 0) AdvanceOverChars(doc, line, column, count);
}

int PageWrapColumn(CEFADDoc& doc, int line) {
  std::string text;
  if (LineExists(doc, line)) {
    // A copy is padded with blanks, so that a short line is long enough to be measured against the
    // page width and the document itself stays as it is. A line that does not exist is measured as
    // blanks alone, under the nearest valid line number.
    text.assign(doc.m_lines.Text(line));
    text.append(400, ' ');
  } else {
    text.assign(2410, ' ');
  }
  const int fit = doc.GetFitLength(std::clamp(line, 0, std::max(doc.m_lines.GetSize() - 1, 0)), text, 0);
  const int width = fit > 0 ? textcore::DisplayWidth(text, fit) : 0;
  // If nothing fits, there is no usable page width and the right margin takes its place.
  return width < 1 ? doc.m_rightMargin : width;
}

int ReformRange(CEFADDoc& doc, int firstLine, int lastLine, int& cursorLine, int& cursorColumn) {
  if (!ReflowOn(doc)) return 0;
  // An existing temporary block takes the place of firstLine and lastLine, which count only when
  // there is none. Either way the range reaches ReformAll through the block fields.
  const bool hadBlock = doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount >= 1;
  int before = 0, blockChars = 0;
  if (hadBlock) {
    const int first = doc.m_blockFirstLine;
    // A block within one line may have been drawn backward, so the smaller column is its start.
    const int start =
        doc.m_blockLineCount == 1 ? std::min(doc.m_blockStartColumn, doc.m_blockEndColumn) : doc.m_blockStartColumn;
    before = LineExists(doc, first) ? textcore::CountCharacters(doc.m_lines.Text(first), start) : 0;
    blockChars = CountBlockCharacters(doc);
  } else {
    doc.m_blockType = document::kTemporaryBlock;
    doc.m_blockFirstLine = firstLine;
    doc.m_blockLineCount = lastLine - firstLine + 1;
    doc.m_blockStartColumn = 0;
    doc.m_blockEndColumn = 1;
  }
  const int blockFirst = doc.m_blockFirstLine;
  // A negative cursorLine means there is no cursor to keep, and both cursor values are left alone.
  const bool cursor = cursorLine >= 0;
  int counted = 0;
  bool cursorPastEnd = false;
  if (cursor) {
    // The cursor is remembered as a number of characters from the first line of the block: with 10
    // and 8 on the two lines above it and 3 before it on its own line, counted is 21. Line and
    // column mean nothing once the lines are broken anew.
    for (int l = blockFirst; l < cursorLine && LineExists(doc, l); ++l)
      counted += textcore::CountCharacters(doc.m_lines.Text(l), -1);
    if (LineExists(doc, cursorLine)) counted += textcore::CountCharacters(doc.m_lines.Text(cursorLine), cursorColumn);
    else cursorPastEnd = true;
  }
  int l = 0, c = 0;
  ReformAll(doc, l, c);
  if (cursor) {
    if (cursorPastEnd) {
      // A cursor on the line after the text goes to the line after the new text, since the number
      // of lines may have changed.
      cursorLine = doc.m_lines.GetSize();
      cursorColumn = 0;
    } else {
      cursorLine = blockFirst;
      AdvanceOverChars(doc, cursorLine, cursorColumn, counted);
    }
  }
  // Removes the block that was set up just for ReformAll. A block that was there before is rebuilt
  // below from its two counts, and stays off if its first line no longer exists.
  doc.m_blockType = document::kNoBlock;
  if (hadBlock) {
    int startLine = blockFirst, startColumn = 0;
    AdvanceOverChars(doc, startLine, startColumn, before);
    int endLine = startLine, endColumn = startColumn;
    FindEndAfterCharacters(doc, 0, blockChars, endLine, endColumn);
    if (LineExists(doc, startLine)) {
      doc.m_blockType = document::kTemporaryBlock;
      doc.m_blockFirstLine = startLine;
      doc.m_blockLineCount = endLine - startLine + 1;
      doc.m_blockStartColumn = startColumn;
      doc.m_blockEndColumn = endColumn;
    }
  }
  return 1;
}

int FindSpecialItemLine(const CEFADDoc& doc, int group, int line, int column) {
  if (!ReflowOn(doc)) return line;
  // Group 2 is searched as group 3.
  if (group == 2) group = 3;
  const int last = doc.m_lines.GetUpperBound();
  int l = line, c = column, end = 0;
  if (doc.FindSpecialItem(l, c, end, group, 1, last)) return l;
  // With nothing found the answer is the last line of the document, so a caller that re-flows up
  // to it covers the rest of the text.
  return last;
}

int ReflowEndLine(const CEFADDoc& doc, int flags, int line, int column) {
  if (!ReflowOn(doc)) return line;
  int result = line;
  // The flag bits do not follow the group numbers: 4 asks for group 3, 1 for group 4 and 2 for
  // group 6. The farthest line wins: with flags 5 and answers 12 and 20 the result is 20, and it
  // is never above the given line.
  if (flags & 4) result = std::max(result, FindSpecialItemLine(doc, 3, line, column));
  if (flags & 1) result = std::max(result, FindSpecialItemLine(doc, 4, line, column));
  if (flags & 2) result = std::max(result, FindSpecialItemLine(doc, 6, line, column));
  return result;
}

}  // namespace editing
