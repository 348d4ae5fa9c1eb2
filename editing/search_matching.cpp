#include "editing/search_matching.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace editing {

// clang-format off
const std::array<std::string_view, 12> SearchItemTable = {
    "01: \xb3\xa4\xb6\xc8\xce\xaa\xc1\xe3\xb5\xc4\xbf\xd5\xd0\xd0",  // 01: 长度为零的空行
    "02: \xbf\xd5\xc4\xda\xc8\xdd\xd0\xd0(\xc3\xbb\xd3\xd0\xbf\xc9\xd3\xa1\xb3\xf6\xb5\xc4\xce\xc4\xd7\xd6)",  // 02: 空内容行(没有可印出的文字)
    "03: \xd3\xb2\xbb\xd8\xb3\xb5",  // 03: 硬回车
    "04: \xc8\xed\xbb\xd8\xb3\xb5",  // 04: 软回车
    "05: \xb1\xbb\xc6\xc1\xb1\xce\xb5\xc4\xd0\xd0",  // 05: 被屏蔽的行
    "06: \xc8\xed\xbf\xd5\xb8\xf1",  // 06: 软空格
    "07: \xc8\xed\xbf\xd5\xb8\xf1\xbb\xf2\xd3\xb2\xbf\xd5\xb8\xf1",  // 07: 软空格或硬空格
    "08: \xbf\xc9\xc6\xc1\xb1\xce\xb5\xc4\xbf\xd8\xd6\xc6\xc2\xeb",  // 08: 可屏蔽的控制码
    "09: \xbf\xc9\xd3\xa1\xb3\xf6\xb5\xc4\xce\xc4\xd7\xd6",  // 09: 可印出的文字
    "10: \xbf\xc9\xd3\xa1\xb3\xf6\xb5\xc4\xc8\xab\xbd\xc7\xce\xc4\xd7\xd6",  // 10: 可印出的全角文字
    "11: \xbf\xc9\xd3\xa1\xb3\xf6\xb5\xc4\xb0\xeb\xbd\xc7\xce\xc4\xd7\xd6",  // 11: 可印出的半角文字
    "12: GBK\xc0\xa9\xd5\xb9\xd7\xd6\xbc\xaf",  // 12: GBK扩展字集
};
// clang-format on

// One pass and one allocation: a replace-all reduces every line it passes
// on its way to the next match.
std::string PlainSearchText(std::string_view text) {
  text = textcore::Terminated(text);
  std::string out(text.size(), '\0');
  std::size_t n = 0;
  std::size_t end = 0;  // after the last unit that is not a space
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!textcore::IsTextLeadByte(b)) {
      const char c = b == textcore::kSoftSpace ? ' ' : static_cast<char>(b);
      out[n++] = c;
      if (c != ' ') end = n;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;  // a broken unit at the end
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (!textcore::IsControlCode(b, b1)) {
      out[n++] = static_cast<char>(b);
      out[n++] = static_cast<char>(b1);
      end = n;
    }
    i += 2;
  }
  out.resize(end);
  return out;
}

namespace {

using textcore::IsControlCodeAt;

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool IsBlank(unsigned char b) { return b == 0x20 || b == 0x7F; }
bool IsAsciiAlnum(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// A line continues on the next one (soft return).
bool EndsSoft(const document::CEFADDoc& doc, int line) {
  return textcore::LineStore::IsSoftReturn(doc.m_lines.LineEnd(line));
}

// Bytes of the character at `at` as the searches step over it: a pair for a
// byte of 0x80 or above followed by a nonzero byte, else one.
std::size_t Step(std::string_view text, std::size_t at) {
  return At(text, at) >= 0x80 && at + 1 < text.size() && text[at + 1] != 0 ? 2 : 1;
}

// A GBK character that is not a code starts at `at`.
bool IsGbkCharAt(std::string_view text, std::size_t at) {
  return At(text, at) >= 0x80 && at + 1 < text.size() && text[at + 1] != 0 && !IsControlCodeAt(text, at);
}

// The masked ASCII character of the code at `at`, or -1.
int MaskedCharAt(std::string_view text, std::size_t at) {
  if (!IsControlCodeAt(text, at)) return -1;
  char decoded[2];
  textcore::DecodeControlCode(decoded, text.data() + at);
  if (static_cast<unsigned char>(decoded[0]) != textcore::kMaskedClass) return -1;
  return static_cast<unsigned char>(decoded[1]) & 0x7F;
}

// Where a forward search begins: the given position, or the next line's start
// when the column is at or past the end (`lastByte`: also on the line's last
// byte); with include 0 after the character there. False past the text.
bool StartPosition(const document::CEFADDoc& doc, int& line, std::size_t& column, int include, bool lastByte) {
  const int last = doc.m_lines.GetUpperBound();
  if (line < 0 || line > last) return false;
  std::string_view text = doc.m_lines.Text(line);
  if (column >= text.size() || (lastByte && column + 1 >= text.size())) {
    if (++line > last) return false;
    column = 0;
    text = doc.m_lines.Text(line);
  }
  if (!include && column < text.size()) column += Step(text, column);
  return true;
}

// ---------------------------------------------------------------------------
// Plain text

// The first character of a continued line that is neither blank nor code.
std::size_t FirstTextColumn(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsControlCodeAt(text, at)) at += 2;
    else if (IsBlank(At(text, at))) ++at;
    else break;
  }
  return at;
}

// The column after passing `count` bytes of reduced text from `from`: a GBK
// character counts 2, a code nothing, any other byte 1.
std::size_t WalkReduced(std::string_view text, std::size_t from, std::ptrdiff_t count) {
  std::size_t at = from;
  while (count > 0 && at < text.size()) {
    if (IsControlCodeAt(text, at)) {
      at += 2;
      continue;
    }
    const std::size_t w = Step(text, at);
    at += w;
    count -= static_cast<std::ptrdiff_t>(w);
  }
  return std::min(at, text.size());
}

std::size_t PassCodes(std::string_view text, std::size_t at) {
  while (IsControlCodeAt(text, at)) at += 2;
  return at;
}

// One line's part of the joined text: where in the line it starts, where in
// the joined text (negative once the front was dropped), and whether a space
// was put before it.
struct Piece {
  int line;
  std::size_t from;
  std::ptrdiff_t offset;
  bool spaceBefore;
};

}  // namespace

bool FindPlainText(const document::CEFADDoc& doc, int& line, int& column, int& endLine, int& endColumn,
                   std::string_view pattern, bool ignoreCase, int include) {
  const std::size_t n = pattern.size();
  if (n == 0) return false;
  int l = line;
  std::size_t c = static_cast<std::size_t>(std::max(column, 0));
  if (!StartPosition(doc, l, c, include, false)) return false;
  const int last = doc.m_lines.GetUpperBound();

  std::string buffer = PlainSearchText(doc.m_lines.Text(l).substr(std::min(c, doc.m_lines.Text(l).size())));
  std::vector<Piece> pieces{{l, c, 0, false}};
  int found = -1;
  while ((found = textcore::FindText(buffer, pattern, ignoreCase)) < 0) {
    if (l >= last) return false;
    const bool keepTail = EndsSoft(doc, l) && n > 1;
    ++l;
    const std::string_view text = doc.m_lines.Text(l);
    if (!keepTail) {
      buffer = PlainSearchText(text);
      pieces.assign({{l, 0, 0, false}});
      continue;
    }
    // Keep what a match running into this line could begin with.
    if (buffer.size() >= n) {
      std::size_t cut = buffer.size() - (n - 1);
      if (!textcore::IsUnitStart(buffer, cut)) ++cut;
      buffer.erase(0, cut);
      for (Piece& p : pieces) p.offset -= static_cast<std::ptrdiff_t>(cut);
      while (pieces.size() > 1 && pieces[1].offset <= 0) pieces.erase(pieces.begin());
    }
    const std::size_t from = FirstTextColumn(text);
    const std::string appended = PlainSearchText(text.substr(from));
    const bool space = !buffer.empty() && IsAsciiAlnum(At(buffer, buffer.size() - 1)) && !appended.empty() &&
                       IsAsciiAlnum(At(appended, 0));
    if (space) buffer += ' ';
    pieces.push_back({l, from, static_cast<std::ptrdiff_t>(buffer.size()), space});
    buffer += appended;
  }

  const auto k = static_cast<std::ptrdiff_t>(found);
  // The end lies on the last line joined.
  const Piece& tail = pieces.back();
  endLine = tail.line;
  endColumn = static_cast<int>(
      WalkReduced(doc.m_lines.Text(tail.line), tail.from, k + static_cast<std::ptrdiff_t>(n) - tail.offset));
  // The start: the piece that holds offset k (a joining space starts at the
  // following line's first character).
  int startLine = pieces.front().line;
  std::size_t startColumn = pieces.front().from;
  for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
    const std::string_view text = doc.m_lines.Text(p->line);
    if (p->spaceBefore && k == p->offset - 1) {
      startLine = p->line;
      startColumn = p->from;
      break;
    }
    if (k >= p->offset || p + 1 == pieces.rend()) {
      startLine = p->line;
      startColumn = PassCodes(text, WalkReduced(text, p->from, k - p->offset));
      break;
    }
  }
  // The start never moves before the given position.
  if (startLine > line) {
    line = startLine;
    column = static_cast<int>(startColumn);
  } else if (startLine == line) {
    column = std::max(column, static_cast<int>(startColumn));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Complementary search

namespace {

// What one character of a line becomes in the normalised copy: the bytes it
// adds (0 when dropped) and the byte when it is a single one.
struct Normalised {
  std::size_t length;  // bytes of the line it takes
  int weight;          // bytes in the copy
  char single;         // the byte for weight 1
};

Normalised NormaliseAt(std::string_view text, std::size_t at) {
  const unsigned char b = At(text, at);
  if (IsControlCodeAt(text, at)) {
    const int ch = MaskedCharAt(text, at);
    if (ch >= 0x20 && ch <= 0x7E) return {2, 1, static_cast<char>(ch)};
    return {2, 0, 0};
  }
  if (b < 0x80) {
    if (b > 0x20 && b != 0x7F) return {1, 1, static_cast<char>(b)};
    return {1, 0, 0};
  }
  if (at + 1 >= text.size() || text[at + 1] == 0) return {1, 0, 0};
  const unsigned char b1 = At(text, at + 1);
  if (b == 0xA3 && b1 >= 0xA1 && b1 <= 0xFE) return {2, 1, static_cast<char>(b1 - 0x80)};
  return {2, 2, 0};
}

std::string NormalisedCopy(std::string_view text, std::size_t from) {
  std::string out;
  for (std::size_t at = from; at < text.size();) {
    const Normalised u = NormaliseAt(text, at);
    if (u.weight == 1) out += u.single;
    else if (u.weight == 2) out.append(text.substr(at, 2));
    at += u.length;
  }
  return out;
}

// The column after `count` normalised bytes from `from`; with `toNext` the
// dropped items that follow are passed too, so that a start lands on its
// first character.
std::size_t WalkNormalised(std::string_view text, std::size_t from, std::ptrdiff_t count, bool toNext) {
  std::size_t at = from;
  while (at < text.size()) {
    const Normalised u = NormaliseAt(text, at);
    if (count <= 0 && (!toNext || u.weight > 0)) break;
    at += u.length;
    count -= u.weight;
  }
  return std::min(at, text.size());
}

}  // namespace

bool FindTextComplementary(const document::CEFADDoc& doc, int& line, int& column, int& endColumn,
                           std::string_view pattern, bool ignoreCase, int include) {
  if (pattern.empty()) return false;
  int l = line;
  std::size_t c = static_cast<std::size_t>(std::max(column, 0));
  if (!StartPosition(doc, l, c, include, false)) return false;
  for (const int last = doc.m_lines.GetUpperBound(); l <= last; ++l, c = 0) {
    const std::string_view text = doc.m_lines.Text(l);
    if (c >= text.size() || text.size() - c < pattern.size()) continue;
    const int k = textcore::FindText(NormalisedCopy(text, c), pattern, ignoreCase);
    if (k < 0) continue;
    const std::size_t start = WalkNormalised(text, c, k, true);
    line = l;
    column = static_cast<int>(start);
    endColumn = static_cast<int>(WalkNormalised(text, start, static_cast<std::ptrdiff_t>(pattern.size()), false));
    return true;
  }
  return false;
}

bool FindCode(const document::CEFADDoc& doc, int& line, int& column, std::uint16_t code, int include) {
  int l = line;
  std::size_t c = static_cast<std::size_t>(std::max(column, 0));
  if (!StartPosition(doc, l, c, include, true)) return false;
  for (const int last = doc.m_lines.GetUpperBound(); l <= last; ++l, c = 0) {
    const std::string_view text = doc.m_lines.Text(l);
    for (std::size_t at = c; at < text.size();) {
      if (At(text, at) < 0x80) {
        ++at;
        continue;
      }
      if (at + 1 < text.size() && (At(text, at) | (At(text, at + 1) << 8)) == code) {
        line = l;
        column = static_cast<int>(at);
        return true;
      }
      at += 2;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Special items

namespace {

bool LineMatches(const document::CEFADDoc& doc, int line, int item) {
  const std::string_view text = doc.m_lines.Text(line);
  switch (item) {
    case 1: return std::all_of(text.begin(), text.end(), [](char b) { return IsBlank(static_cast<unsigned char>(b)); });
    case 2:
      for (std::size_t at = 0; at < text.size();) {
        if (IsControlCodeAt(text, at)) {
          at += 2;
          continue;
        }
        const unsigned char b = At(text, at);
        if (b > 0x20 && b != 0x7F) return false;
        ++at;
      }
      return true;
    case 3: return !EndsSoft(doc, line);
    case 4: return EndsSoft(doc, line);
    case 5: {
      std::size_t at = 0;
      for (const char want : {'^', '@'}) {
        if (at >= text.size()) return false;
        if (text[at] == want) {
          ++at;
        } else if (MaskedCharAt(text, at) == want) {
          at += 2;
        } else {
          return false;
        }
      }
      return true;
    }
    default: return false;
  }
}

bool CharMatches(std::string_view text, std::size_t at, int item) {
  const unsigned char b = At(text, at);
  const bool single = Step(text, at) == 1;
  switch (item) {
    case 6: return b == 0x7F;
    case 7: return IsBlank(b);
    case 8: return IsControlCodeAt(text, at);
    case 9: return IsGbkCharAt(text, at) || (single && b > 0x20 && b < 0x7F);
    case 10: return IsGbkCharAt(text, at);
    case 11: return single && b > 0x20 && b < 0x7F;
    case 12: return IsGbkCharAt(text, at) && (b <= 0xA0 || At(text, at + 1) <= 0xA0);
    default: return false;
  }
}

}  // namespace

bool FindSearchItem(const document::CEFADDoc& doc, int& line, int& column, int& endColumn, int item, int include) {
  if (item < 1 || item > 12 || line < 0) return false;
  const int last = doc.m_lines.GetUpperBound();
  if (item <= 5) {
    for (int l = include ? line : line + 1; l <= last; ++l) {
      if (!LineMatches(doc, l, item)) continue;
      line = l;
      column = 0;
      endColumn = static_cast<int>(doc.m_lines.Text(l).size()) + 1;
      return true;
    }
    return false;
  }
  int l = line;
  std::size_t c = static_cast<std::size_t>(std::max(column, 0));
  if (!StartPosition(doc, l, c, include, false)) return false;
  for (; l <= last; ++l, c = 0) {
    const std::string_view text = doc.m_lines.Text(l);
    for (std::size_t at = c; at < text.size(); at += IsControlCodeAt(text, at) ? 2 : Step(text, at)) {
      if (!CharMatches(text, at, item)) continue;
      line = l;
      column = static_cast<int>(at);
      endColumn = static_cast<int>(at + (IsControlCodeAt(text, at) ? 2 : Step(text, at)));
      return true;
    }
  }
  return false;
}

}  // namespace editing
