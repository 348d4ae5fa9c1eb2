/*
 * Runs the search dialog's requests: finding a match, selecting it, replacing it, and filling the
 * dialog's lists and options. SearchDialogCallback picks the handler by the request's kind; the
 * handlers put texts, direction and options into the one SearchState, and its Find leaves the
 * match's range and the found flag there. ReplaceMatch works on that stored range, so it needs a
 * successful Find before it, and its callers clear found afterwards because the range no longer
 * fits the text. The dialog's line and column carry the position from one search to the next. The
 * dialog window, the text pane, the pause and the user's input are reached through hooks that may
 * be unset.
 */
#include "editing/search_replace.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/search_matching.h"
#include "editing/user_input.h"
#include "editing/words_reflow.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

using document::CEFADDoc;
using textcore::IsControlCodeAt;

// In bytes. ReplaceMatch works out the finished line's length against this before it touches the
// document.
constexpr int kLineLimit = textcore::LineStore::kMaxTextBytes;
// The longest text taken from the cursor into the search box.
constexpr std::size_t kPrefillLimit = 58;

// A line number outside the document gives false, so a caller may ask about the line before the
// first one.
bool EndsSoftLine(const CEFADDoc& doc, int line) {
  return line >= 0 && line <= doc.m_lines.GetUpperBound() &&
         textcore::LineStore::IsSoftReturn(doc.m_lines.LineEnd(line));
}

// The messages, written here in UTF-8 and shown in GBK.
std::string Msg(const char* utf8) { return platform::G(utf8); }

const char* const kWrapped = "搜索至文件尾后又回绕";
const char* const kNotFoundWrap = "向下搜索并回绕全文:未找到";
const char* const kNotFoundDown = "向下搜索:未找到";
const char* const kNotFoundUp = "向上搜索:未找到";
const char* const kReplaceFailed = "替换时候出错";
const char* const kTooManyOnLine = "在本行上替换次数太多,怀疑有问题而中止!";
const char* const kUpwardDone = "向上替换完毕";

void RefreshStatus() { document::CurrentShell().SetStatusText(document::CommandStatusText()); }

// The search text is a code's display name: that code, else 0.
std::uint16_t CodeOfName(std::string_view text) { return text.empty() ? 0 : textcore::ControlCodeFromName(text); }

// Only ASCII letters are folded: "ABCdef" begins with "abc". An empty text begins every item, so
// callers must not pass one; StoreSearchTexts checks for that.
bool CaseFreeStartsWith(std::string_view item, std::string_view text) {
  if (item.size() < text.size()) return false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char a = textcore::ByteAt(item, i);
    const unsigned char b = textcore::ByteAt(text, i);
    if (a >= 0x80 || b >= 0x80) {
      // A double-byte character compares whole.
      const std::size_t w = textcore::UnitLength(text, i);
      // If only one of the two has a high byte here, the pieces already differ in their first byte
      // and the answer is false.
      if (item.substr(i, w) != text.substr(i, w)) return false;
      i += w;
      continue;
    }
    if (std::tolower(a) != std::tolower(b)) return false;
    ++i;
  }
  return true;
}

// Moves the text to the top of a list: an item that begins with it (looked
// for after the first item, wrapping round to it) goes unless it is the
// first, and the text is put first.
void MoveToTop(SearchDialogControls& dialog, SearchList list, const std::string& text) {
  std::vector<std::string> items = dialog.ListItems(list);
  int found = -1;
  const int n = static_cast<int>(items.size());
  for (int k = 1; k <= n && found < 0; ++k) {
    // With three items the order is 1, 2, 0. With an empty list the loop does not run, so there is
    // no division by zero.
    const int i = k % n;
    if (CaseFreeStartsWith(items[static_cast<std::size_t>(i)], text)) found = i;
  }
  if (found == 0) return;
  // The old item goes out before the text goes in, since an insertion at the front would shift
  // found by one.
  if (found > 0) items.erase(items.begin() + found);
  items.insert(items.begin(), text);
  dialog.SetListItems(list, items);
}

// Cuts a taken text to the prefill limit without splitting a character,
// then its trailing blanks.
void CutPrefill(std::string& text) {
  if (text.size() > kPrefillLimit) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t w = textcore::UnitLength(text, at);
      // With 57 bytes taken, a two-byte character would reach 59, so the cut falls at 57.
      if (at + w > kPrefillLimit) break;
      at += w;
    }
    text.resize(at);
  }
  while (!text.empty() && textcore::IsBlank(static_cast<unsigned char>(text.back()))) text.pop_back();
}

void TrimBlanksBothEnds(std::string& text) {
  while (!text.empty() && textcore::IsBlank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t lead = 0;
  while (lead < text.size() && textcore::IsBlank(static_cast<unsigned char>(text[lead]))) ++lead;
  text.erase(0, lead);
}

// The text taken at the cursor when the dialog opens (rules 3 and 4 of the
// prefill); empty when none.
std::string TextAtCursor(CEFADDoc& doc, int line, int column, int& prefillLine, int& prefillColumn) {
  // A one-line temporary block.
  if (doc.m_blockType == document::kTemporaryBlock && doc.m_blockLineCount == 1 &&
      doc.m_blockFirstLine <= doc.m_lines.GetUpperBound()) {
    const std::string_view text = doc.m_lines.Text(doc.m_blockFirstLine);
    // The block's two columns may stand in either order, so the smaller is taken as the start;
    // both are then held to the text's length, as a column may lie past the line's end.
    std::size_t start = static_cast<std::size_t>(std::max(0, std::min(doc.m_blockStartColumn, doc.m_blockEndColumn)));
    std::size_t end = static_cast<std::size_t>(std::max(0, std::max(doc.m_blockStartColumn, doc.m_blockEndColumn)));
    start = std::min(start, text.size());
    end = std::min(end, text.size());
    std::string taken(text.substr(start, end - start));
    textcore::RemoveSoftSpaces(taken);
    TrimBlanksBothEnds(taken);
    // A block that holds nothing but blanks is passed over, and the word at the position is tried
    // instead.
    if (!taken.empty()) {
      CutPrefill(taken);
      prefillLine = doc.m_blockFirstLine;
      // This is the block's start before trimming, so a forward search from here still reaches the
      // text behind any blanks cut from its front.
      prefillColumn = static_cast<int>(start);
      return taken;
    }
  }
  // The word at the position.
  const bool codesShown = doc.m_showCodes != 0;
  int endLine = line;
  int endColumn = column;
  int result = 0;
  // A result of 0 is tried again from where endLine and endColumn now stand, and only 1 counts as
  // a word start. The guard keeps the loop finite should the result stay 0.
  for (int guard = 0; guard < 100000; ++guard) {
    result = FindNextWordStart(doc, endLine, endColumn, codesShown, false);
    if (result != 0) break;
  }
  if (result != 1) return {};
  int startLine = endLine;
  int startColumn = endColumn;
  // Stepping back from the next word's start gives the start of the word at the position; if the
  // step does not move, there is no word to take.
  FindPrevWordStart(doc, startLine, startColumn, codesShown);
  if (startLine == endLine && startColumn == endColumn) return {};
  std::string taken;
  bool placed = false;
  for (int l = startLine; l <= endLine && l <= doc.m_lines.GetUpperBound() && taken.size() < kPrefillLimit; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    std::size_t at = l == startLine ? static_cast<std::size_t>(std::max(0, startColumn)) : 0;
    const std::size_t stop = l == endLine ? std::min(text.size(), static_cast<std::size_t>(endColumn)) : text.size();
    while (at < stop && taken.size() < kPrefillLimit) {
      if (IsControlCodeAt(text, at)) {
        at += 2;
        continue;
      }
      // The first character that is not a code fixes the position, so codes in front of the word
      // do not count as its start.
      if (!placed) {
        prefillLine = l;
        prefillColumn = static_cast<int>(at);
        placed = true;
      }
      const std::size_t w = textcore::UnitLength(text, at);
      // A two-byte character is copied whole, 0x7F goes in as an ordinary space, and other control
      // bytes below 0x20 are left out.
      const unsigned char b = textcore::ByteAt(text, at);
      if (w == 2) taken.append(text.substr(at, 2));
      else if (b == 0x7F) taken += ' ';
      else if (b >= 0x20) taken += static_cast<char>(b);
      at += w;
    }
  }
  TrimBlanksBothEnds(taken);
  return taken;
}

}  // namespace

// ---------------------------------------------------------------------------
// The state

SearchState& TheSearchState() {
  // One state serves every document, so a search begun in one can be continued in another.
  static SearchState state;
  return state;
}

SearchWindows& TheSearchWindows() {
  static SearchWindows windows;
  return windows;
}

// The first option that applies chooses the matcher: special item, code group, complementary text
// that names a code, other complementary text, plain text. A miss leaves found at 0 and the
// previously stored range as it was, so the range may be used only while found is set.
bool SearchState::Find(CEFADDoc& doc, int line, int column, int include) {
  enum Kind { kItem, kGroup, kCode, kComplementary, kPlain };
  Kind kind = kPlain;
  std::uint16_t code = 0;
  if (specialItem >= 0) kind = kItem;
  else if (codeGroup >= 0) kind = kGroup;
  else if (complementary && (code = CodeOfName(searchText)) != 0) kind = kCode;
  else if (complementary) kind = kComplementary;
  // Items, groups and codes do not need a text to compare, but an empty string has nothing to
  // match.
  if ((kind == kPlain || kind == kComplementary) && searchText.empty()) {
    found = 0;
    return false;
  }

  // One forward search from (l, c); the match in (l, c) to (el, ec).
  auto forwardSearch = [&](int& l, int& c, int& el, int& ec, int inc) {
    bool hit = false;
    switch (kind) {
      // specialItem and codeGroup count from 0 with -1 for none, while the matchers count from 1,
      // so entry 0 is searched as item 1.
      case kItem: hit = FindSearchItem(doc, l, c, ec, specialItem + 1, inc); break;
      case kGroup: hit = doc.FindSpecialItem(l, c, ec, codeGroup + 1, inc, -1); break;
      case kCode:
        hit = FindCode(doc, l, c, code, inc);
        ec = c + 2;
        break;
      case kComplementary: hit = FindTextComplementary(doc, l, c, ec, searchText, ignoreCase != 0, inc); break;
      // Returns at once because only a plain match may end on a later line and sets el itself; for
      // the other kinds el is set to the start line below.
      case kPlain: return FindPlainText(doc, l, c, el, ec, searchText, ignoreCase != 0, inc);
    }
    el = l;
    return hit;
  };

  found = 0;
  int l = line, c = column, el = 0, ec = 0;
  if (forward) {
    if (!forwardSearch(l, c, el, ec, include)) {
      if (!wrap) return false;
      doc.ShowCommandMessage(Msg(kWrapped));
      RefreshStatus();
      l = 0;
      c = 0;
      if (!forwardSearch(l, c, el, ec, 1)) return false;
    }
  } else {
    // Upward: the last match that starts before the position, found by
    // searching forward from the top.
    bool have = false;
    // The last match accepted so far; sl and sc are where the next forward search begins.
    int bl = 0, bc = 0, bel = 0, bec = 0;
    int sl = 0, sc = 0;
    int inc = 1;
    for (;;) {
      int tl = sl, tc = sc, tel = 0, tec = 0;
      if (!forwardSearch(tl, tc, tel, tec, inc)) break;
      // With matches at columns 2, 6 and 10 of a line and the position at column 10, the one at 10
      // ends the loop and the one at 6 is the result.
      if (tl > line || (tl == line && tc >= column)) break;
      if (have && (tl < bl || (tl == bl && tc <= bc))) break;  // no progress
      have = true;
      bl = tl, bc = tc, bel = tel, bec = tec;
      // The next search starts one character after this match's start, not at its end, so
      // overlapping matches count: "aa" in "aaaa" is met at 0, 1 and 2. Only the first search uses
      // include 1, to allow a match at the top.
      sl = tl, sc = tc, inc = 0;
    }
    if (!have) return false;
    l = bl, c = bc, el = bel, ec = bec;
  }
  matchStartLine = l;
  matchStartColumn = c;
  matchEndLine = el;
  matchEndColumn = ec;
  found = 1;
  return true;
}

void SearchState::SelectMatch(CEFADDoc& doc) {
  SelectRange(doc, matchStartLine, matchStartColumn, matchEndLine, matchEndColumn);
}

// ---------------------------------------------------------------------------
// Document operations

void SelectRange(CEFADDoc& doc, int startLine, int startColumn, int endLine, int endColumn) {
  TakeBlockOwnership(doc);
  doc.m_blockType = document::kTemporaryBlock;
  doc.m_blockFirstLine = startLine;
  // A match within one line gives a count of 1, which is the case TextAtCursor takes as the
  // prefill when the dialog next opens.
  doc.m_blockLineCount = endLine - startLine + 1;
  doc.m_blockStartColumn = startColumn;
  doc.m_blockEndColumn = endColumn;
}

// Returns 0 when no hook is set, which FindAndShow takes as having no pane to move the dialog away
// from.
int ShowMatchInTextPane(CEFADDoc& doc, int line, int column, int& screenY) {
  screenY = 0;
  const auto& show = TheSearchWindows().showMatch;
  return show ? show(doc, line, column, screenY) : 0;
}

// Turns the display of codes on when the position holds a code and codes are hidden, so that the
// match can be seen. It does not turn it off again, and the result is 1 either way.
int RevealCodeAt(CEFADDoc& doc, int line, int column) {
  if (line >= 0 && line <= doc.m_lines.GetUpperBound() && column >= 0 && !doc.m_showCodes &&
      IsControlCodeAt(doc.m_lines.Text(line), static_cast<std::size_t>(column)))
    doc.m_showCodes = 1;
  return 1;
}

// The wording follows the stored direction and wrap flag, so both must be set before the search.
// Upward searches do not wrap and have a single message.
void ReportNotFound(CEFADDoc& doc) {
  const SearchState& s = TheSearchState();
  if (s.forward) {
    // The not-found message replaces the wrap message.
    doc.m_messageShown = 0;
    doc.ShowCommandMessage(Msg(s.wrap ? kNotFoundWrap : kNotFoundDown));
  } else {
    doc.ShowCommandMessage(Msg(kNotFoundUp));
  }
  RefreshStatus();
}

// ---------------------------------------------------------------------------
// Replacing

namespace {

// One run of bytes to delete from a line.
struct Cut {
  int line;
  int column;
  int length;
};

// Which bytes of a match go: kPlain takes characters but leaves codes, kComplementary also takes
// codes that mask an ASCII character but leaves blanks, and kCode takes just the code searched
// for.
enum class ReplaceMode { kPlain, kComplementary, kCode };

// What the replacement deletes between the match's start and end, line by
// line, in the lines' present columns; the display width of the deleted
// characters that are not codes.
std::vector<Cut> PlanDeletions(const CEFADDoc& doc, const SearchState& s, ReplaceMode mode, std::uint16_t code,
                               int& deletedWidth) {
  std::vector<Cut> cuts;
  deletedWidth = 0;
  for (int l = s.matchStartLine; l <= s.matchEndLine; ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    std::size_t at = l == s.matchStartLine ? static_cast<std::size_t>(std::max(0, s.matchStartColumn)) : 0;
    const std::size_t stop = l == s.matchEndLine
                                 ? std::min(text.size(), static_cast<std::size_t>(std::max(0, s.matchEndColumn)))
                                 : text.size();
    // True for a line that follows a soft return inside the match; its leading blanks are layout
    // rather than matched text.
    const bool continued = l > s.matchStartLine && EndsSoftLine(doc, l - 1);
    bool deletedOnLine = false;
    auto remove = [&](std::size_t column, int length, int width) {
      deletedWidth += width;
      deletedOnLine = true;
      // Neighbouring pieces become one cut: column 4 with length 1 and then column 5 with length 2
      // give column 4 with length 3. Pieces with a kept code or blank between them stay apart.
      if (!cuts.empty() && cuts.back().line == l && cuts.back().column + cuts.back().length == static_cast<int>(column))
        cuts.back().length += length;
      else cuts.push_back({l, static_cast<int>(column), length});
    };
    while (at < stop) {
      const unsigned char b = textcore::ByteAt(text, at);
      if (IsControlCodeAt(text, at)) {
        bool del = false;
        if (mode == ReplaceMode::kComplementary) {
          char decoded[2];
          textcore::DecodeControlCode(decoded, text.data() + at);
          const int ch = static_cast<unsigned char>(decoded[1]) & 0x7F;
          // The code must be of the masked class and stand for a character from 0x20 to 0x7E;
          // other codes inside the match are kept.
          del = static_cast<unsigned char>(decoded[0]) == textcore::kMaskedClass && ch >= 0x20 && ch <= 0x7E;
        } else if (mode == ReplaceMode::kCode) {
          // The first byte is the low one, as in FindCode: bytes 0x12 0x34 make 0x3412.
          del = (textcore::ByteAt(text, at) | (textcore::ByteAt(text, at + 1) << 8)) == code;
        }
        if (del) remove(at, 2, 0);
        at += 2;
        continue;
      }
      if (b >= 0x80) {
        if (at + 1 >= text.size()) {
          // A first byte without its second: it goes alone and ends the line.
          if (mode != ReplaceMode::kCode) remove(at, 1, 1);
          break;
        }
        if (mode != ReplaceMode::kCode) remove(at, 2, 2);
        at += 2;
        continue;
      }
      bool del = false;
      if (mode == ReplaceMode::kPlain) {
        // Leading blanks of a continued line stay until something of it goes.
        del = !(textcore::IsBlank(b) && continued && !deletedOnLine);
      } else if (mode == ReplaceMode::kComplementary) {
        // The space (0x20) and 0x7F lie outside this range and stay, because the complementary
        // matcher drops blanks and they are not part of what was searched.
        del = b >= 0x21 && b <= 0x7E;
      }
      if (del) remove(at, 1, 1);
      ++at;
    }
  }
  return cuts;
}

}  // namespace

// Returns 0 and the range of the new text, or -1 with the document unchanged. The whole
// replacement goes onto the match's first line, even if the match spanned several. found stays
// set, so the caller must clear it before the old range is used again.
int ReplaceMatch(CEFADDoc& doc, int& startLine, int& startColumn, int& endLine, int& endColumn) {
  SearchState& s = TheSearchState();
  const int last = doc.m_lines.GetUpperBound();
  // Code groups and special items can be searched but not replaced. The line numbers are checked
  // again because the document may have become shorter since the match was found.
  if (s.codeGroup >= 0 || s.specialItem >= 0 || !s.found || s.matchStartLine < 0 || s.matchStartLine > last ||
      s.matchEndLine > last || s.matchEndLine < s.matchStartLine)
    return -1;

  ReplaceMode mode = ReplaceMode::kPlain;
  std::uint16_t code = 0;
  std::string replacement = s.replacementText;
  if (s.complementary) {
    mode = ReplaceMode::kComplementary;
    if ((code = CodeOfName(s.searchText)) != 0) mode = ReplaceMode::kCode;
    // Only in a complementary search does a code's name stand for the code itself; a plain search
    // inserts the name as text. The low byte is written first, so 0x3412 becomes 0x12 0x34.
    if (const std::uint16_t r = CodeOfName(s.replacementText); r != 0)
      replacement = std::string{static_cast<char>(r & 0xFF), static_cast<char>(r >> 8)};
  }

  int deletedWidth = 0;
  const std::vector<Cut> cuts = PlanDeletions(doc, s, mode, code, deletedWidth);
  const int sl = s.matchStartLine;
  const int sc = s.matchStartColumn;
  const int length = static_cast<int>(replacement.size());
  // Width is in display columns and length in bytes: the line limit needs the bytes, the cell's
  // border needs the columns.
  const int width = replacement.empty() ? 0 : textcore::DisplayWidth(replacement);

  // A replacement that would carry its line past the line limit is refused
  // before anything changes: the line primitives would cut the line's end.
  int startLineLength = static_cast<int>(doc.m_lines.Text(sl).size());
  for (const Cut& cut : cuts)
    if (cut.line == sl) startLineLength -= cut.length;
  // The spaces that a table cell may need are counted too. A line of 100 bytes that loses 6
  // one-column characters and gets 2 comes to 94 + 2 + 4 = 100.
  if (startLineLength + length + std::max(0, deletedWidth - width) > kLineLimit) return -1;

  // The mode is 0 during the edits and is put back after them. There is no return in between; a
  // new one would have to restore the mode and end the undo record as well.
  const std::uint8_t typesetMode = doc.m_typesetMode;
  doc.m_typesetMode = 0;
  // The selection is dropped because its columns would no longer fit the text after the edits.
  doc.m_blockType = document::kNoBlock;
  doc.BeginUndoRecord(sl, static_cast<std::int16_t>(sc));
  // Right to left, so that the planned columns stay right.
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) doc.DeleteText(cut->line, cut->column, cut->length);

  // The range of the new text in the line; it moves left when blanks in front of it are removed
  // below.
  int start = sc;
  int end = sc + length;
  const bool oneLine = s.matchStartLine == s.matchEndLine;
  std::string_view text = doc.m_lines.Text(sl);
  int border = -1;  // the cell's right border
  if (oneLine && static_cast<std::size_t>(sc) <= text.size()) {
    // Done on the text after the deletions, so border is a present column. The result counts from
    // sc, and a negative one means that no border follows.
    const int k = textcore::FindTableLineChar(text, sc, static_cast<int>(text.size()) - sc, -3);
    if (k >= 0) border = sc + k;
  }
  // Outside a table cell, or when the widths are equal, nothing has to be evened out.
  if (border < 0 || deletedWidth == width) {
    doc.InsertText(sl, sc, replacement);
  } else if (deletedWidth > width) {
    // The cell's right border keeps its column.
    doc.InsertSpaces(sl, border, deletedWidth - width);
    // The spaces go in at the border first, since inserting the text would shift the border's
    // column. If 4 columns gave way to 2, two spaces and the two-column text bring the border back
    // to where it stood.
    doc.InsertText(sl, sc, replacement);
  } else {
    doc.InsertText(sl, sc, replacement);
    border += length;
    // How many columns the border has been pushed right; if 2 columns gave way to 6, four blanks
    // must go. If the cell has fewer, the border stays shifted by the rest.
    int excess = width - deletedWidth;
    text = doc.m_lines.Text(sl);
    const int back = textcore::FindTableLineChar(text, sc, -sc, -1);
    // The scan starts at the cell's left border, or at the start of the line if there is none
    // before the replacement.
    int at = back >= 0 ? sc - back : 0;
    // The blanks of the cell around the replacement make room for it; the
    // replacement's own text stays as typed.
    while (excess > 0 && at < border) {
      // The text is fetched again on each round because DeleteText changes the line.
      text = doc.m_lines.Text(sl);
      if (static_cast<std::size_t>(at) >= text.size()) break;
      if (at >= start && at < end) {
        at = end;
        continue;
      }
      if (textcore::IsBlank(textcore::ByteAt(text, static_cast<std::size_t>(at)))) {
        // The run stops at the excess, at the right border and at the replacement's start, so
        // neither the cell's frame nor the new text is cut.
        int run = 0;
        while (static_cast<std::size_t>(at + run) < text.size() && run < excess &&
               textcore::IsBlank(textcore::ByteAt(text, static_cast<std::size_t>(at + run))) && at + run < border &&
               !(at + run >= start && at + run < end))
          ++run;
        doc.DeleteText(sl, at, run);
        border -= run;
        excess -= run;
        // Blanks cut in front move the new text left: with start 10 and end 14, three blanks cut
        // at column 5 give 7 and 11. Blanks cut behind it change neither. at stays put, as the
        // following text has moved up to it.
        if (start > at) start = std::max(at, start - run);
        if (end > at) end = std::max(at, end - run);
        continue;
      }
      // Steps by whole characters, so that the second byte of a double-byte character is not
      // examined as a blank.
      at += static_cast<int>(textcore::UnitLength(text, static_cast<std::size_t>(at)));
    }
  }
  doc.EndUndoRecord(sl, start);
  doc.m_typesetMode = typesetMode;
  startLine = endLine = sl;
  startColumn = start;
  endColumn = end;
  return 0;
}

// ---------------------------------------------------------------------------
// The dialog's requests

void InitSearchDialog(CEFADDoc& doc, FindReplaceRequest& request) {
  SearchState& s = TheSearchState();
  SearchDialogControls& dialog = *request.dialog;
  // Any earlier match is forgotten, so a first request to replace one match searches before it
  // changes anything.
  s.found = 0;
  std::vector<std::string> items(SearchItemTable.begin(), SearchItemTable.end());
  dialog.SetListItems(SearchList::kSpecialItems, items);
  dialog.SelectItem(SearchList::kSpecialItems, 0);
  items.clear();
  for (const textcore::CodeGroup& group : textcore::CodeGroupTable) items.emplace_back(group.title);
  dialog.SetListItems(SearchList::kCodeGroups, items);
  dialog.SelectItem(SearchList::kCodeGroups, 0);
  dialog.SetListItems(SearchList::kSearchText, s.searchHistory);
  // Starting values only; a code under the cursor or the texts of the last search may set the
  // checks differently below.
  dialog.SetCheck(SearchCheck::kIgnoreCase, true);
  dialog.SetCheck(SearchCheck::kWrap, true);
  dialog.SetCheck(SearchCheck::kComplementary, false);

  const int line = dialog.line;
  const int column = dialog.column;
  bool taken = false;
  if (line >= 0 && line <= doc.m_lines.GetUpperBound()) {
    const std::string_view text = doc.m_lines.Text(line);
    const auto at = static_cast<std::size_t>(std::max(0, column));
    const bool none =
        at >= text.size() || textcore::IsBlank(textcore::ByteAt(text, at)) || textcore::IsTableLineCharAt(text, at);
    if (!none && IsControlCodeAt(text, at)) {
      const std::string name = textcore::ControlCodeName(text.data() + at);
      // A code with a longer display name is offered by that name, and the complementary check is
      // turned on because only such a search reads the name as a code. Otherwise the word at the
      // cursor is tried.
      if (name.size() > 1) {
        dialog.SetEditText(SearchList::kSearchText, name, true);
        dialog.SetCheck(SearchCheck::kComplementary, true);
        dialog.SetCheck(SearchCheck::kIgnoreCase, true);
        taken = true;
      }
    }
    if (!none && !taken) {
      int prefillLine = line, prefillColumn = column;
      std::string word = TextAtCursor(doc, line, column, prefillLine, prefillColumn);
      if (!word.empty()) {
        s.prefillText = word;
        s.prefillLine = prefillLine;
        s.prefillColumn = prefillColumn;
        // Tells StoreSearchTexts that the text came from the document, so that the first search
        // may start at the word itself.
        s.prefilled = 1;
        dialog.SetEditText(SearchList::kSearchText, word, true);
        taken = true;
      }
    }
  }
  // The last search comes back only when nothing was taken at the cursor, together with its
  // options and its replacement.
  if (!taken && !s.searchText.empty()) {
    dialog.SetEditText(SearchList::kSearchText, s.searchText, true);
    dialog.SetCheck(SearchCheck::kComplementary, s.complementary != 0);
    dialog.SetCheck(SearchCheck::kIgnoreCase, s.ignoreCase != 0);
    if (!s.replacementText.empty()) dialog.SetEditText(SearchList::kReplacement, s.replacementText, false);
  }
  dialog.SetListItems(SearchList::kReplacement, s.replacementHistory);
}

// Keeps the lists in the order that MoveToTop gave them; InitSearchDialog fills the next dialog
// from them.
void SaveSearchHistory(FindReplaceRequest& request) {
  SearchState& s = TheSearchState();
  s.searchHistory = request.dialog->ListItems(SearchList::kSearchText);
  s.replacementHistory = request.dialog->ListItems(SearchList::kReplacement);
  s.prefilled = 0;
}

// Returns 1 if either text differs from the stored one. The find requests pass this on as include:
// a new text may match at the current position, while an unchanged one must move on past the match
// already shown.
int StoreSearchTexts(CEFADDoc&, FindReplaceRequest& request) {
  SearchState& s = TheSearchState();
  SearchDialogControls& dialog = *request.dialog;
  // Holds only if the user left the prefilled text as it was. The flag is cleared right after, so
  // later requests go on from the dialog's own position.
  if (s.prefilled && request.searchText == s.prefillText) {
    // The word at the cursor is found first, at its own start.
    dialog.line = s.prefillLine;
    dialog.column = s.prefillColumn;
  }
  s.prefilled = 0;
  int changed = 0;
  std::string text = request.searchText;
  textcore::ExtractPlainText(text, request.complementary != 0);
  // Compared after the extraction, because the stored text went through it too.
  if (text != s.searchText) changed = 1;
  s.searchText = text;
  std::string replacement = request.replacementText;
  textcore::ExtractPlainText(replacement, request.complementary != 0);
  if (replacement != s.replacementText) changed = 1;
  s.replacementText = replacement;
  s.ignoreCase = request.ignoreCase ? 1 : 0;
  s.wrap = request.wrap ? 1 : 0;
  s.complementary = request.complementary ? 1 : 0;
  s.forward = request.direction > 0 ? 1 : 0;
  if (!s.searchText.empty()) {
    MoveToTop(dialog, SearchList::kSearchText, s.searchText);
    if (!s.replacementText.empty()) MoveToTop(dialog, SearchList::kReplacement, s.replacementText);
  }
  return changed;
}

// Returns 0 only when a search was made and found nothing; an empty text gives 1 without a search.
// With show at 0 the position still moves on, but the selection and the dialog window are left
// alone.
int FindAndShow(CEFADDoc& doc, FindReplaceRequest& request, int include, int show) {
  SearchState& s = TheSearchState();
  SearchDialogControls& dialog = *request.dialog;
  if (s.searchText.empty()) return 1;
  if (!s.Find(doc, dialog.line, dialog.column, include)) {
    ReportNotFound(doc);
    return 0;
  }
  dialog.line = s.matchStartLine;
  dialog.column = s.matchStartColumn;
  if (!show) return 1;
  s.SelectMatch(doc);
  int screenY = 0;
  const int height = ShowMatchInTextPane(doc, s.matchStartLine, s.matchStartColumn, screenY);
  // Without a text pane that has a size, the match stays selected and the
  // dialog open, unscrolled.
  if (height > 0) dialog.MoveOutOfRange(screenY, height);
  return 1;
}

// Kind 4 searches a code group, the other kind a special item. The index not in use is set to -1,
// since Find would otherwise prefer a special item left from before. The result is 0 whether or
// not a match was found.
int FindCodeOrItem(CEFADDoc& doc, FindReplaceRequest& request) {
  SearchState& s = TheSearchState();
  SearchDialogControls& dialog = *request.dialog;
  int include = 0;
  if (request.kind == 4) {
    s.specialItem = -1;
    // Must be compared before the new group is stored: a newly chosen group may match at the
    // current position, the same one again goes on after it.
    include = s.codeGroup != request.codeGroup ? 1 : 0;
    s.codeGroup = request.codeGroup;
  } else {
    s.codeGroup = -1;
    include = s.specialItem != request.specialItem ? 1 : 0;
    s.specialItem = request.specialItem;
  }
  s.wrap = request.wrap ? 1 : 0;
  s.forward = request.direction > 0 ? 1 : 0;
  if (!s.Find(doc, dialog.line, dialog.column, include)) {
    ReportNotFound(doc);
    return 0;
  }
  s.SelectMatch(doc);
  dialog.line = s.matchStartLine;
  dialog.column = s.matchStartColumn;
  RevealCodeAt(doc, s.matchStartLine, s.matchStartColumn);
  return 0;
}

int ReplaceOnce(CEFADDoc& doc, FindReplaceRequest& request) {
  SearchState& s = TheSearchState();
  SearchDialogControls& dialog = *request.dialog;
  StoreSearchTexts(doc, request);
  // Without a current match the request only finds and shows one; the next request replaces it.
  if (!s.found) return FindAndShow(doc, request, 0, 1);
  int sl = 0, sc = 0, el = 0, ec = 0;
  if (ReplaceMatch(doc, sl, sc, el, ec) < 0) {
    doc.ShowCommandMessage(Msg(kReplaceFailed));
    return 0;
  }
  s.found = 0;
  int include = 0;
  // Downward, the search goes on at the end of the new text with include 1. So replacing "a" by
  // "aa" does not meet its own result, and a match directly behind it still counts. Upward, the
  // position stays at the match's start, and only earlier ones are looked for.
  if (s.forward) {
    dialog.line = el;
    dialog.column = ec;
    include = 1;
  }
  return FindAndShow(doc, request, include, 1);
}

// With shown set, each match is displayed and the run pauses before replacing it; a key or button
// stops it with result 1. Otherwise it runs through without pausing. The other endings return 0.
int ReplaceAll(CEFADDoc& doc, FindReplaceRequest& request, bool shown) {
  SearchState& s = TheSearchState();
  SearchDialogControls& dialog = *request.dialog;
  StoreSearchTexts(doc, request);
  const int savedWrap = s.wrap;
  // An upward run must not take the wrap branch below, which moves the position to the top, where
  // nothing lies above it.
  if (!s.forward) s.wrap = 0;
  const int show = shown ? 1 : 0;
  int replaced = 0;
  bool failed = false;
  auto finish = [&](int result) {
    // The wrap flag is changed during the run, so each exit has to go through finish.
    s.wrap = savedWrap;
    // A run that ended as it should tells how many were replaced, after the
    // message that ended it; a refusal keeps its message alone.
    if (replaced > 0 && !failed) {
      std::string& status = document::CommandStatusText();
      const std::string count = Msg("共替换了") + std::to_string(replaced) + Msg("处");
      status = doc.m_messageShown ? status + "," + count : "^1" + count;
      doc.m_messageShown = 1;
      RefreshStatus();
    }
    return result;
  };
  if (s.searchText.empty()) return finish(0);
  // With wrap the run starts at the top and covers the whole text in one pass. Wrap is then
  // switched off, so that the run ends at the last match instead of coming round to text already
  // replaced.
  if (s.wrap) {
    dialog.line = 0;
    dialog.column = 0;
    s.found = 0;
    if (!FindAndShow(doc, request, 1, show)) return finish(0);
    s.wrap = 0;
  } else if (!s.found) {
    if (!FindAndShow(doc, request, 1, show)) return finish(0);
  }

  // In milliseconds; mouse movement changes it during the run.
  int delay = 300;
  int sameLineCount = 0;
  int lastLine = -1;
  bool haveMove = false;
  int lastX = 0;
  int lastDirection = 0;
  // One replacement at the current match; false when the run ends.
  auto replaceHere = [&](int& include) {
    int sl = 0, sc = 0, el = 0, ec = 0;
    if (ReplaceMatch(doc, sl, sc, el, ec) < 0) {
      doc.ShowCommandMessage(Msg(kReplaceFailed));
      failed = true;
      return false;
    }
    s.found = 0;
    ++replaced;
    include = 0;
    if (s.forward) {
      dialog.line = el;
      dialog.column = ec;
      include = 1;
    }
    if (dialog.line == lastLine) {
      // The first replacement on a line sets the count to 0, so the run stops after the 202nd in a
      // row on that line. That last one has been made and stays.
      if (++sameLineCount > 200) {
        doc.ShowCommandMessage(Msg(kTooManyOnLine));
        failed = true;
        return false;
      }
    } else {
      sameLineCount = 0;
      lastLine = dialog.line;
    }
    return true;
  };

  for (;;) {
    if (shown) {
      SleepMs(delay);
      const PendingInput input = TakePendingInput(false);
      if (input.keyPressed || input.buttonPressed) return finish(1);
      if (input.moved) {
        // The first movement only records a place to compare with. Moving right shortens the pause
        // (300 to 262), moving left lengthens it (300 to 344), and a change of direction goes back
        // to 300. The + 1 lets a pause that has shrunk to 0 grow again.
        if (haveMove && input.x != lastX) {
          const int direction = input.x > lastX ? 1 : -1;
          if (lastDirection != 0 && direction != lastDirection) delay = 300;
          else if (direction > 0) delay = delay * 7 / 8;
          else delay = (delay + 1) * 8 / 7;
          lastDirection = direction;
        }
        haveMove = true;
        lastX = input.x;
      }
    }
    // Taken before the next search overwrites the stored match.
    const int replacedLine = s.matchStartLine;
    int include = 0;
    if (!replaceHere(include)) return finish(0);
    if (!FindAndShow(doc, request, include, show)) return finish(0);
    // Each upward search scans from the top of the document, so repeating it for every match would
    // be slow. Once the next match lies on a higher line, the line just done is finished and all
    // that remains is on that line or above.
    if (!shown && !s.forward && s.matchStartLine < replacedLine) {
      // Upward quick replace: the lines above are done in one downward pass.
      const int top = s.matchStartLine;
      s.forward = 1;
      s.wrap = 0;
      dialog.line = 0;
      dialog.column = 0;
      s.found = 0;
      int inc = 1;
      for (;;) {
        // A match below top ends the pass, because those lines were already handled on the way up
        // or lie outside the run.
        if (!FindAndShow(doc, request, inc, 0) || s.matchStartLine > top) {
          dialog.line = 0;
          dialog.column = 0;
          // Cleared so that the closing message takes the place of a not-found message from the
          // last search.
          doc.m_messageShown = 0;
          doc.ShowCommandMessage(Msg(kUpwardDone));
          break;
        }
        if (!replaceHere(inc)) break;
      }
      // Puts back the upward direction, which was changed only for this pass.
      s.forward = 0;
      return finish(0);
    }
  }
}

int SearchDialogCallback(CEFADDoc& doc, FindReplaceRequest& request) {
  SearchState& s = TheSearchState();
  // The handlers use the dialog without checking it, so a request without one ends here.
  if (!request.dialog) return 0;
  switch (request.kind) {
    case 0: InitSearchDialog(doc, request); return 1;
    case 1: SaveSearchHistory(request); return 1;
    case 2:
    case 3: {
      // The text requests clear both indices, as Find would otherwise search for the item or group
      // chosen earlier.
      s.codeGroup = s.specialItem = -1;
      const int include = StoreSearchTexts(doc, request);
      return FindAndShow(doc, request, include, 1);
    }
    case 4:
    case 8: return FindCodeOrItem(doc, request);
    case 5: s.codeGroup = s.specialItem = -1; return ReplaceOnce(doc, request);
    case 6: s.codeGroup = s.specialItem = -1; return ReplaceAll(doc, request, true);
    case 7: s.codeGroup = s.specialItem = -1; return ReplaceAll(doc, request, false);
    default: return 1;
  }
}

// The result is the found flag once runDialog has returned, or 0 when no dialog hook is set. The
// callback holds the document by reference, so the document must outlive its use by the dialog.
int SearchReplace(CEFADDoc& doc, int& line, int& column) {
  const auto& run = TheSearchWindows().runDialog;
  if (!run) return 0;
  run(
      doc, [&doc](FindReplaceRequest& request) { return SearchDialogCallback(doc, request); }, line, column);
  return TheSearchState().found;
}

// Repeats the last search without the dialog, with its stored direction and options. Include 0
// starts after the position, so a match standing there is not found again. On a miss, line and
// column stay as they were.
int ContinueSearch(CEFADDoc& doc, int& line, int& column) {
  SearchState& s = TheSearchState();
  if (s.codeGroup < 0 && s.specialItem < 0 && s.searchText.empty()) return 0;
  if (!s.Find(doc, line, column, 0)) {
    ReportNotFound(doc);
    return 0;
  }
  s.SelectMatch(doc);
  line = s.matchStartLine;
  column = s.matchStartColumn;
  RevealCodeAt(doc, line, column);
  return 1;
}

// ---------------------------------------------------------------------------
// The long loops' input

UserInputHooks& TheUserInputHooks() {
  static UserInputHooks hooks;
  return hooks;
}

// Returns at once when no hook is set, so a shown run then goes on without pauses.
void SleepMs(int ms) {
  if (const auto& sleep = TheUserInputHooks().sleep) sleep(ms);
}

// Without a hook a default PendingInput is returned in place of real input.
PendingInput TakePendingInput(bool leaveStops) {
  const auto& take = TheUserInputHooks().takeInput;
  return take ? take(leaveStops) : PendingInput{};
}

}  // namespace editing
