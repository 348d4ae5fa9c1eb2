// Text links ("^#jp(n,name)" before the linked text, "^#jp()" after it) and
// jump targets ("^#df(n)" at the start of a line), written with their ASCII
// characters masked and read plain or masked, letters without regard to case.
#include <algorithm>
#include <cctype>

#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"

namespace document {

namespace {

// Reads a stored line character by character, masked ASCII unmasked; the
// end of the line reads as 0.
class UnmaskedReader {
 public:
  // `at` must be where a character begins, or the bytes are paired wrongly from there on.
  UnmaskedReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}
  // The next character; double-byte characters other than masked ASCII
  // give their lead byte and are passed over whole (0 when the trail byte
  // is missing).
  unsigned char Next() {
    if (at_ >= text_.size()) return 0;
    const auto b0 = static_cast<unsigned char>(text_[at_]);
    if (b0 < 0x80) {
      ++at_;
      return b0;
    }
    if (at_ + 1 >= text_.size()) {
      at_ = text_.size();
      return 0;
    }
    const auto b1 = static_cast<unsigned char>(text_[at_ + 1]);
    at_ += 2;
    if (b1 == 0) return 0;
    // '^' is 0x5E and is stored masked as 0xDE followed by the class byte; taking off 0x80 gives
    // the character back.
    if (b1 == textcore::kMaskedClass - 0x60) return static_cast<unsigned char>(b0 - 0x80);
    return b0;
  }
  // Counts stored bytes, so a masked character adds two and a plain one adds one.
  std::size_t Position() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_;
};

// True when the reader's next characters are `word` (letters without case).
bool ReadWord(UnmaskedReader& reader, std::string_view word) {
  // A mismatch leaves the reader partly advanced, so another attempt needs a new reader. The 0
  // read at the end of the line matches no letter, so a line that is too short fails here.
  for (char expected : word) {
    const unsigned char c = reader.Next();
    if (std::tolower(c) != std::tolower(static_cast<unsigned char>(expected))) return false;
  }
  return true;
}

std::string Masked(std::string text) {
  textcore::MaskAsciiAsCodes(text);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Links

bool CEFADDoc::IsBalancedLinkName(std::string_view name) {
  // GetLinkCodeLength finds the end of a code by counting parentheses, so an unbalanced name would
  // end it too early or too late. "a(b)" passes; "a)(" fails at its second character, although its
  // totals match.
  int depth = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      ++i;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

// Number 3 without a name gives "^#jp(3)", with the name "a" it gives "^#jp(3,a)", and number 0
// without a name keeps the comma: "^#jp(0,)". An empty result means the name was refused, and
// callers must test for it.
std::string CEFADDoc::BuildLinkCode(const textcore::LinkItem& item) {
  if (!IsBalancedLinkName(item.m_linkName)) return {};
  std::string code = "^#jp(" + std::to_string(item.m_linkNumber);
  if (item.m_linkNumber <= 0 || !item.m_linkName.empty()) code += "," + item.m_linkName;
  code += ")";
  // The name keeps its GBK characters: a linked file, a prompt text.
  textcore::MaskCaretCodeText(code);
  return code;
}

// `position` counts the line-end byte, and the result is in stored bytes: the closing code
// "^#jp()" measures 6 when plain and 12 when fully masked. A code that isn't closed before the
// line ends gives -1.
int CEFADDoc::GetLinkCodeLength(int line, int position) const {
  if (line < 0 || line > m_lines.GetUpperBound()) return -1;
  const std::string_view stored = m_lines.GetAt(line);
  if (position < 0 || static_cast<std::size_t>(position) >= stored.size()) return -1;
  UnmaskedReader reader(stored, static_cast<std::size_t>(position));
  if (!ReadWord(reader, "^#jp(")) return -1;
  int depth = 1;
  while (depth > 0) {
    const unsigned char c = reader.Next();
    if (c == 0) return -1;
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  return static_cast<int>(reader.Position()) - position;
}

int CEFADDoc::ReplaceLinkCode(const textcore::LinkItem& item, int& cursorColumn) {
  const int oldLength = GetLinkCodeLength(item.m_line, item.m_column);
  const std::string code = BuildLinkCode(item);
  // Both the old code and the new one are checked before the text is touched, so a refusal leaves
  // the line as it was.
  if (oldLength < 0 || code.empty()) return 0;
  // Item columns count the line-end byte, while the editing calls count from the first text byte.
  const int column = item.m_column - 1;
  const int line = item.m_line;
  DeleteText(line, column, oldLength);
  InsertText(line, column, code);
  if (column < cursorColumn) cursorColumn += static_cast<int>(code.size()) - oldLength;
  return 1;
}

namespace {

// The link items of a line, in list order.
std::vector<const textcore::LinkItem*> LinksOfLine(textcore::InlineItemList& items, int line) {
  // The pointers lead into the item list and hold only as long as the list keeps those items.
  std::vector<const textcore::LinkItem*> links;
  for (const textcore::InlineItem* item : items.ItemsOfLine(line))
    if (item->m_type == textcore::kItemLink) links.push_back(static_cast<const textcore::LinkItem*>(item));
  return links;
}

}  // namespace

// With `remove` 1 the links touching the range are taken out first, then `item`, if given, is set
// around what is left. `from` and `to` are line positions counting the line-end byte. An empty
// range with an item returns 0, even if links were removed before that.
int CEFADDoc::SetTextLink(int line, int from, int to, const textcore::LinkItem* item, int remove, int& cursorColumn) {
  if (to < from) return 0;
  LayOutTo(line, 1);
  if (remove == 1) {
    const std::vector<const textcore::LinkItem*> links = LinksOfLine(m_inlineObjects, line);
    std::vector<int> marked;
    for (const textcore::LinkItem* link : links) {
      // Number -1 marks a closing code, which is handled together with its opening.
      if (link->m_linkNumber == -1) continue;
      // A link reaches to the nearest link code after it, opening or closing; without one it runs
      // to the end of the line.
      int end = 0xFFFF;
      const textcore::LinkItem* atEnd = nullptr;
      for (const textcore::LinkItem* other : links) {
        if (other != link && other->m_column > link->m_column && other->m_column < end) {
          end = other->m_column;
          atEnd = other;
        }
      }
      if (from < end && to >= link->m_column) {
        marked.push_back(link->m_column);
        // If the next code is another opening, it belongs to a different link and is not marked
        // here.
        if (atEnd && atEnd->m_linkNumber == -1) marked.push_back(end);
      }
    }
    for (std::size_t i = 0; i < marked.size(); ++i) {
      const int position = marked[i];
      const int length = GetLinkCodeLength(line, position);
      if (length <= 0) continue;
      for (std::size_t k = i + 1; k < marked.size(); ++k)
        if (marked[k] > position) marked[k] -= length;
      if (position < from) from -= length;
      if (position < to) to -= length;
      // A cursor inside the deleted code lands where the code began, not before it.
      if (position - 1 < cursorColumn) cursorColumn = std::max(position - 1, cursorColumn - length);
      DeleteText(line, position - 1, length);
    }
  }
  if (!item) return 1;
  if (from == to) return 0;
  const std::string opening = BuildLinkCode(*item);
  const std::string closing = Masked("^#jp()");
  if (opening.empty() || closing.empty()) return 0;
  InsertText(line, from - 1, opening);
  // The opening is already in the line and has pushed the range along: with `from` 3, `to` 7 and a
  // 14-byte opening, the codes go in at columns 2 and 20.
  InsertText(line, to + static_cast<int>(opening.size()) - 1, closing);
  if (from - 1 < cursorColumn) cursorColumn += static_cast<int>(opening.size() + closing.size());
  return 1;
}

// Drops the codes behind `position`; an opening that then has no code after it is still open
// there. With an opening at 1 and its closing at 31, position 20 finds the link and position 40
// finds none.
const textcore::LinkItem* CEFADDoc::FindLinkAt(int line, int position) {
  LayOutTo(line, 1);
  std::vector<const textcore::LinkItem*> links = LinksOfLine(m_inlineObjects, line);
  std::erase_if(links, [position](const textcore::LinkItem* l) { return l->m_column > position; });
  for (const textcore::LinkItem* link : links) {
    if (link->m_linkNumber == -1) continue;
    const bool followed = std::any_of(links.begin(), links.end(), [link](const textcore::LinkItem* other) {
      return other != link && other->m_column > link->m_column;
    });
    if (!followed) return link;
  }
  return nullptr;
}

// Moves both positions to cell boundaries in place. `start` is already replaced if looking up
// `end` then fails.
int CEFADDoc::GetLinkSpan(int line, int& start, int& end) {
  textcore::LineRenderer* renderer = MeasuringEngine();
  if (!renderer || !MeasureLineOnPage(*renderer, line)) return 0;
  const int last = renderer->LastCellIndex();
  const int first = CellIndexAtOffset(*renderer, start - 1);
  if (first < 0 || first > last) return 0;
  start = renderer->Cell(first).column + 1;
  const int k = CellIndexAtOffset(*renderer, end - 1);
  if (k < 0) return 0;
  if (k <= last) {
    end = renderer->Cell(k).column + 1;
  } else {
    const textcore::LineCell& cell = renderer->Cell(last);
    // Past the last cell the span ends right behind it: a two-byte character at column 6 gives
    // position 9.
    end = cell.column + 2 + (static_cast<unsigned char>(renderer->Text()[cell.column]) >= 0x80 ? 1 : 0);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Jump targets

int CEFADDoc::GetJumpTarget(int line, int* length) const {
  if (line < 0 || line > m_lines.GetUpperBound()) return -1;
  const std::string_view stored = m_lines.GetAt(line);
  // The shortest target, "^#df(n)" in plain characters, takes 7 bytes, and the line-end byte makes
  // 8.
  if (stored.size() < 8) return -1;
  UnmaskedReader reader(stored, 1);
  if (!ReadWord(reader, "^#df(")) return -1;
  int n = 0;
  unsigned char c = reader.Next();
  for (; c >= '0' && c <= '9'; c = reader.Next()) {
    n = n * 10 + (c - '0');
    // The limit also stops a long row of digits from overflowing the number.
    if (n > 9999) return -1;
  }
  if (c != ')') return -1;
  // The line-end byte is taken off, so the length can be deleted from text column 0.
  if (length) *length = static_cast<int>(reader.Position()) - 1;
  return n;
}

int CEFADDoc::InsertJumpTarget(int line) {
  // Numbering starts at 11 in a document without targets; with 11 and 15 present the new one is
  // 16. All lines are searched so that the number is not used twice.
  int highest = 10;
  for (int j = 0; j < m_lines.GetSize(); ++j) {
    const int n = GetJumpTarget(j);
    if (n < 0) continue;
    if (j == line) {
      platform::AfxMessageBox(platform::G("指定行已存在文本链接跳转地址."), platform::MB_OK | platform::MB_ICONSTOP);
      return 0;
    }
    highest = std::max(highest, n);
  }
  const std::string code = Masked("^#df(" + std::to_string(highest + 1) + ")");
  if (code.empty()) return 0;
  InsertText(line, 0, code);
  return 1;
}

int CEFADDoc::DeleteJumpTarget(int line) {
  int length = 0;
  // `length` is filled in only when a target is found, so the deletion must wait for this check.
  if (GetJumpTarget(line, &length) < 0) {
    platform::AfxMessageBox(platform::G("指定行不存在文本链接跳转地址."), platform::MB_OK | platform::MB_ICONSTOP);
    return 0;
  }
  DeleteText(line, 0, length);
  return 1;
}

}  // namespace document
