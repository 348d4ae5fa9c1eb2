/*
 * Handles text that mixes single bytes with two-byte GBK units and two-byte control codes: it
 * measures, trims, searches, cleans and converts such text and cuts lines out of memory. Walks go
 * forward from the start, since a byte can be told from the second half of a pair only by stepping
 * unit by unit. Control codes have the shape of pairs but no character width, so the column
 * functions treat them apart. A lead byte with nothing after it is a broken unit, and the walks
 * differ in whether they drop it, stop there or count it. The line readers advance the caller's
 * view, so repeated calls yield successive lines.
 */
#include "textcore/gbk_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "textcore/gbk_units.h"

namespace textcore {
namespace {

using UC = unsigned char;

// Reading past the end gives 0, which lets the line reader look ahead after a CR or a lead byte
// without its own bounds check.
inline UC Byte(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<UC>(s[i]) : 0; }

// Bytes of the unit at i: 1, 2, or 0 for a broken unit (a lead byte at the
// end) or the end itself.
inline int UnitAt(std::string_view s, std::size_t i) { return static_cast<int>(WholeUnitLength(s, i)); }

inline int ToLower(int c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// A result worked out in a wider type, kept within int.
inline int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// End of the last non-blank unit; a broken unit counts its lead byte.
int TrimmedEnd(std::string_view s) {
  // `end` moves only past a non-blank byte or a pair, so "ab  " gives 2 and a text of blanks gives
  // 0.
  std::size_t i = 0, end = 0;
  while (i < s.size()) {
    UC b = static_cast<UC>(s[i]);
    if (!IsTextLeadByte(b)) {
      ++i;
      if (!IsBlank(b)) end = i;
    } else {
      // A pair counts as non-blank whatever it holds, a control code or a full-width space
      // included. The min keeps a lone lead byte at the end from pushing the result past the text.
      i = std::min(i + 2, s.size());
      end = i;
    }
  }
  return static_cast<int>(end);
}

}  // namespace

// ---------------------------------------------------------------------------
// Classification and small operations

bool IsCharBoundary(std::string_view text, int offset) {
  text = ToZero(text);
  // Offsets outside the text count as boundaries; only offsets between two bytes need the walk
  // from the start.
  if (offset < 1 || static_cast<std::size_t>(offset) >= text.size()) return true;
  return IsUnitStart(text, static_cast<std::size_t>(offset));
}

int CountRunOfFirstByte(std::string_view text, int n) {
  text = Terminated(text);
  // The result is at least 1, even for an empty text or n = 0, so stepping by it moves forward.
  // "aaab" gives 3, and 2 when n is 2.
  if (text.empty()) return 1;
  std::size_t limit = n < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(n));
  std::size_t i = 1;
  while (i < limit && text[i] == text[0]) ++i;
  return static_cast<int>(i);
}

int LeadingRunLength(std::string_view text, int n) {
  text = TextPrefix(Terminated(text), n);
  // Three kinds are told apart: 0 for single bytes, 1 for table line characters, 2 for other
  // pairs. The run ends at the first unit of another kind, so "abc" before a Chinese character
  // gives 3.
  auto kind = [&](std::size_t i) {
    if (!IsTextLeadByte(text[i])) return 0;
    return IsTableLineCharAt(text, i) ? 1 : 2;
  };
  std::size_t i = 0;
  int first = -1;
  while (i < text.size()) {
    int w = UnitAt(text, i);
    // A broken unit has width 0; without this exit the loop would not advance, and kind() would
    // look at half a pair.
    if (w == 0) break;
    int k = kind(i);
    if (first < 0) first = k;
    if (k != first) break;
    i += static_cast<std::size_t>(w);
  }
  return static_cast<int>(i);
}

int LeadingBlankLength(std::string_view text) {
  text = Terminated(text);
  std::size_t i = 0;
  while (i < text.size()) {
    UC b = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b)) {
      if (b <= 0x20 || b == 0x7F) {
        ++i;
        continue;
      }
      return static_cast<int>(i);
    }
    // Control codes between the blanks are passed over and counted in the offset. A text that ends
    // before something visible gives 0, not its length, the same result as a text without
    // indentation.
    if (i + 1 >= text.size()) return 0;
    if (!IsControlCodeAt(text, i)) return static_cast<int>(i);
    i += 2;
  }
  return 0;
}

int SkipBlanksAndCodes(std::string_view text) {
  // Unlike LeadingBlankLength, a text made only of blanks and codes gives its full length here.
  text = Terminated(text);
  std::size_t i = 0;
  while (i < text.size()) {
    UC b = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b)) {
      if (!IsBlank(b)) break;
      ++i;
    } else if (IsControlCodeAt(text, i)) {
      i += 2;
    } else {
      break;
    }
  }
  return static_cast<int>(i);
}

int SkipControlCodes(std::string_view text, int* count) {
  text = Terminated(text);
  std::size_t i = 0;
  while (IsControlCodeAt(text, i)) i += 2;
  // Both the result and *count are in bytes, so three codes give 6.
  if (count) *count = static_cast<int>(i);
  return static_cast<int>(i);
}

bool IsValidGbkChar(unsigned char lead, unsigned char second) {
  if (lead < 0x81 || lead == 0xFF) return false;
  if (second < 0x40 || second == 0x7F || second == 0xFF) return false;
  // This line and the next refuse the user-defined areas of GBK: AAA1 to AFFE, F8A1 to FEFE, and
  // A140 to A7A0.
  if (second >= 0xA1 && (lead > 0xF7 || (lead >= 0xAA && lead <= 0xAF))) return false;
  if (second <= 0xA0 && lead >= 0xA1 && lead <= 0xA7) return false;
  // D7FA to D7FE are the unassigned places at the end of the first-level characters of GB2312.
  if (lead == 0xD7 && second > 0xF9) return false;
  return true;
}

int ExpandTabs(std::string& text, int capacity, int tabWidth) {
  text.resize(Terminated(text).size());
  int width = tabWidth;
  // A width outside 2 to 16 falls back to the TabWidth setting, and to 8 when that is out of range
  // as well.
  if (width < 2 || width > 16) width = TabWidth;
  if (width < 2 || width > 16) width = 8;
  // `room` is how far the text may still grow. A tab adds at most width - 1 bytes, so expanding
  // only while room exceeds the width keeps the text within the capacity; tabs met after that stay
  // as they are.
  long room = static_cast<long>(capacity) - static_cast<long>(text.size());
  if (room <= width) return static_cast<int>(text.size());
  std::size_t i = 0;
  int column = 0;
  while (i < text.size()) {
    UC b = static_cast<UC>(text[i]);
    if (IsTextLeadByte(b)) {
      if (i + 1 >= text.size()) {
        text.resize(i);
        break;
      }
      i += 2;
      column += 2;
      continue;
    }
    if (b == '\t') {
      // Fills up to the next tab stop: with width 8, a tab after "ab" stands at column 2 and
      // becomes 6 spaces.
      int w = width - column % width;
      text.replace(i, 1, static_cast<std::size_t>(w), ' ');
      i += static_cast<std::size_t>(w);
      column += w;
      room -= w - 1;
      if (room <= width) break;
      continue;
    }
    ++i;
    ++column;
  }
  return static_cast<int>(text.size());
}

void FormatHexByte(char* out, unsigned char value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Writes exactly two characters and no terminator: 0xA5 gives 'A' and '5'.
  out[0] = kHex[value >> 4];
  out[1] = kHex[value & 15];
}

void FillWords(std::uint16_t* words, int count, std::uint16_t value) {
  for (int i = 0; i < count; ++i) words[i] = value;
}

const std::uint16_t* FindWord(const std::uint16_t* words, int count, std::uint16_t value) {
  for (int i = 0; i < count; ++i)
    if (words[i] == value) return words + i;
  return nullptr;
}

int AppendText(std::string& buffer, std::string_view text) {
  // The buffer is first cut to the part Terminated keeps, so the new text joins directly onto it
  // and not onto bytes behind a terminator.
  buffer.resize(Terminated(buffer).size());
  buffer.append(Terminated(text));
  return static_cast<int>(buffer.size());
}

int AppendNumber(std::string& buffer, long value) {
  buffer.resize(Terminated(buffer).size());
  buffer += std::to_string(value);
  return static_cast<int>(buffer.size());
}

void SetFileExtension(std::string& fileName, std::string_view extension) {
  fileName.resize(Terminated(fileName).size());
  std::string_view name = fileName;
  long dot = -1;
  for (std::size_t i = 0; i < name.size();) {
    UC b = static_cast<UC>(name[i]);
    if (IsTextLeadByte(b)) {
      // The second byte of a GBK character can be 0x5C, the code of a backslash; stepping over
      // pairs keeps it from being taken for a folder separator.
      i += 2;
      continue;
    }
    if (b == '.') dot = static_cast<long>(i);
    if (b == '\\' || b == '/') dot = -1;  // a "." in a folder name does not count
    ++i;
  }
  // Copied before the name is changed, since the extension may be a view into the same string.
  std::string ext(Terminated(extension));
  // Only a short ending, the dot with at most three bytes, is replaced. With "txt", "a.doc"
  // becomes "a.txt", but "a.html" becomes "a.html.txt".
  if (dot >= 0 && static_cast<long>(fileName.size()) - dot <= 4) {
    fileName.resize(static_cast<std::size_t>(dot));
  }
  fileName += '.';
  fileName += ext;
}

ScreenRect MoveWindowOutOfRange(ScreenRect window, int top, int height, ScreenRect workArea) {
  // A window that lies wholly above or below the rows from top to top + height stays put. The sum
  // is taken in 64 bits so that it cannot overflow.
  if (window.bottom <= top || window.top >= static_cast<long long>(top) + height) return window;
  int h = window.bottom - window.top;
  // The window goes to the top of the work area if it ends above `top` there, else to the bottom;
  // its height is kept. With height 100, workArea.top 0 and top 200, 101 < 200 holds and the
  // window takes 1 to 101.
  if (static_cast<long long>(h) + workArea.top + 1 < top) {
    window.top = workArea.top + 1;
    window.bottom = window.top + h;
  } else {
    window.bottom = workArea.bottom - 1;
    window.top = window.bottom - h;
  }
  return window;
}

// ---------------------------------------------------------------------------
// Blanks and trimming

int TrimBlanks(std::string& text) {
  text.resize(Terminated(text).size());
  // Must come before TrimmedEnd, which would count a lone lead byte as text and keep the blanks in
  // front of it.
  CutBrokenUnit(text);
  text.resize(static_cast<std::size_t>(TrimmedEnd(text)));
  // Leading blanks stay in the text; only their number is returned. "  ab  " becomes "  ab" with
  // result 2, and a text of blanks becomes empty with result 0.
  std::size_t i = 0;
  while (i < text.size() && IsBlank(static_cast<UC>(text[i]))) ++i;
  return static_cast<int>(i);
}

void CutTrailingBlanks(std::string& text) { TrimBlanks(text); }

int TrimmedLength(std::string_view text) { return TrimmedEnd(Terminated(text)); }

int TrimmedLengthN(std::string_view text, int n) { return TrimmedEnd(TextPrefix(Terminated(text), n)); }

int VisibleTrimmedLengthN(std::string_view text, int n) {
  text = TextPrefix(Terminated(text), n);
  // Codes are taken out before trimming, so blanks in front of a trailing code are trimmed too:
  // "ab", a space and a code give 2, where TrimmedLengthN gives 5. The result is a length in the
  // text without codes, not an offset into `text`.
  std::string copy;
  copy.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    if (IsControlCodeAt(text, i)) {
      i += 2;
      continue;
    }
    // A broken unit has width 0; taking it as 1 keeps the loop moving and carries the lead byte
    // into the copy.
    int w = std::max(UnitAt(text, i), 1);
    copy.append(text.substr(i, static_cast<std::size_t>(w)));
    i += static_cast<std::size_t>(w);
  }
  return TrimmedEnd(copy);
}

int VisibleTrimmedLength(std::string_view text) { return VisibleTrimmedLengthN(text, -1); }

int FindTrailingBlankRun(std::string_view text, int& n) {
  // `n` comes in as the length limit and goes out as the start of the trailing blank run, or as
  // the end of the walk when there is none. The result is the length of that run without the
  // ordinary spaces that close it: after "ab", one other blank and two spaces, n becomes 2 and the
  // result is 1.
  text = TextPrefix(Terminated(text), n);
  std::size_t i = 0;
  std::size_t runStart = 0, realStart = 0;
  bool inRun = false, lastReal = false;
  while (i < text.size()) {
    UC b = static_cast<UC>(text[i]);
    if (IsTextLeadByte(b)) {
      // Leaves inRun as it is, so blanks just before a broken unit still count as trailing.
      if (i + 1 >= text.size()) break;
      inRun = lastReal = false;
      i += 2;
      continue;
    }
    if (IsBlank(b)) {
      if (!inRun) {
        inRun = true;
        runStart = i;
      }
      if (b == ' ') {
        // Marks where the latest unbroken stretch of ordinary spaces began; another kind of blank
        // resets it through lastReal.
        if (!lastReal) realStart = i;
        lastReal = true;
      } else {
        lastReal = false;
      }
    } else {
      inRun = lastReal = false;
    }
    ++i;
  }
  if (inRun) {
    n = static_cast<int>(runStart);
    return static_cast<int>(lastReal ? realStart - runStart : i - runStart);
  }
  n = static_cast<int>(i);
  return 0;
}

int CountMatchingLead(std::string_view text, int length, const char* pattern, int n) {
  text = Terminated(text);
  std::size_t limit = std::min(text.size(), static_cast<std::size_t>(std::max(length, 0)));
  if (!pattern || n < 0) {
    // Without a pattern, ordinary spaces are counted; with a pattern but negative n, soft spaces
    // are counted and the pattern's content is ignored. In both cases the limit is the absolute
    // value of n.
    UC want = pattern ? kSoftSpace : ' ';
    limit = std::min(limit, static_cast<std::size_t>(std::abs(static_cast<long>(n))));
    std::size_t i = 0;
    while (i < limit && static_cast<UC>(text[i]) == want) ++i;
    return static_cast<int>(i);
  }
  limit = std::min(limit, static_cast<std::size_t>(n));
  // For a two-byte pattern only whole pairs count, so the result is even: a limit of 5 gives at
  // most 4.
  UC p0 = static_cast<UC>(pattern[0]);
  std::size_t i = 0;
  if (!IsTextLeadByte(p0)) {
    while (i < limit && static_cast<UC>(text[i]) == p0) ++i;
  } else {
    while (i + 2 <= limit && text[i] == pattern[0] && text[i + 1] == pattern[1]) i += 2;
  }
  return static_cast<int>(i);
}

void RemoveSoftSpaces(std::string& text) {
  text.resize(Terminated(text).size());
  // With the broken unit gone, the pair branch below can read its second byte without a check.
  CutBrokenUnit(text);
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size();) {
    UC b = static_cast<UC>(text[i]);
    if (IsTextLeadByte(b)) {
      // Pairs are copied whole, so a second byte that happens to equal the soft space survives.
      // `o` does not pass `i`, which makes compacting in place possible.
      text[o++] = text[i++];
      text[o++] = text[i++];
    } else {
      if (b != kSoftSpace) text[o++] = static_cast<char>(b);
      ++i;
    }
  }
  text.resize(o);
}

int SkipFullWidthSpaces(std::string_view text) {
  text = Terminated(text);
  for (std::size_t i = 0; i < text.size();) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    // Single bytes are passed over whatever they hold; the walk stops at the first pair other than
    // A1A1, the full-width space. The result is 1-based: "a", a full-width space and another
    // character give 4, and 0 means no such pair.
    if (w == 2 && !(static_cast<UC>(text[i]) == 0xA1 && static_cast<UC>(text[i + 1]) == 0xA1))
      return static_cast<int>(i) + 1;
    i += static_cast<std::size_t>(w);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Searching

int FindChar(std::string_view text, unsigned char c) {
  text = Terminated(text);
  for (std::size_t i = 0; i < text.size();) {
    UC b = static_cast<UC>(text[i]);
    if (IsTextLeadByte(b)) {
      // Skipping the whole pair keeps a second byte such as 0x5C or 0x7C from matching an ASCII
      // character. It also means that a lead byte value is not found.
      i += 2;
      continue;
    }
    if (b == c) return static_cast<int>(i);
    ++i;
  }
  return -1;
}

int FindLastChar(std::string_view text, unsigned char c, int n) {
  // Walks forward even though the last match is wanted, because from the end a second byte cannot
  // be told from a single one.
  text = TextPrefix(Terminated(text), n);
  int found = -1;
  for (std::size_t i = 0; i < text.size();) {
    UC b = static_cast<UC>(text[i]);
    if (IsTextLeadByte(b)) {
      i += 2;
      continue;
    }
    if (b == c) found = static_cast<int>(i);
    ++i;
  }
  return found;
}

int FindAsciiChar(std::string_view text, unsigned char c, int n) {
  // Turns the 0-based offset into a 1-based position, which frees 0 to mean "not found".
  int at = FindChar(TextPrefix(Terminated(text), n), c);
  return at < 0 ? 0 : at + 1;
}

int FindCharPosition(std::string_view text, unsigned char c) {
  int at = FindChar(text, c);
  return at < 0 ? 0 : at + 1;
}

int FindDoubleByteChar(std::string_view chars, const char* ch) {
  chars = Terminated(chars);
  for (std::size_t i = 0; i < chars.size();) {
    int w = UnitAt(chars, i);
    if (w == 0) break;
    // `ch` needs two readable bytes but no terminator. Comparing unit by unit prevents matches
    // across two characters: in B0A1 B0A2 the pair A1B0 is not found.
    if (w == 2 && chars[i] == ch[0] && chars[i + 1] == ch[1]) return static_cast<int>(i) + 1;
    i += static_cast<std::size_t>(w);
  }
  return 0;
}

int FindText(std::string_view text, std::string_view pattern, bool ignoreCase) {
  text = Terminated(text);
  pattern = Terminated(pattern);
  // An empty pattern matches at offset 0, so FindTextPosition gives 1 for it even in an empty
  // text.
  if (pattern.empty()) return 0;
  for (std::size_t i = 0; i + pattern.size() <= text.size();) {
    bool match = true;
    for (std::size_t k = 0; k < pattern.size() && match;) {
      UC a = static_cast<UC>(text[i + k]), b = static_cast<UC>(pattern[k]);
      // Pairs must match exactly even when case is ignored, since a second byte such as 0x41 is no
      // letter. A pattern that ends in a lone lead byte matches nowhere.
      if (IsTextLeadByte(b)) {
        match = a == b && k + 1 < pattern.size() && text[i + k + 1] == pattern[k + 1];
        k += 2;
      } else {
        match = ignoreCase ? ToLower(a) == ToLower(b) : a == b;
        ++k;
      }
    }
    if (match) return static_cast<int>(i);
    // Stepping by units lets a match begin only where a character begins.
    i += IsTextLeadByte(text[i]) ? 2 : 1;
  }
  return -1;
}

int FindTextPosition(std::string_view text, std::string_view pattern) {
  int at = FindText(text, pattern, false);
  return at < 0 ? 0 : at + 1;
}

int LastCharStart(std::string_view text, int* distance) {
  text = Terminated(text);
  int last = -1;
  for (std::size_t i = 0; i < text.size();) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    // Control codes do not move `last`, but they count in the distance: for "a", a Chinese
    // character and a code, the result is 1 and the distance 4. Without a character the result is
    // -1 and the distance 0.
    if (!(w == 2 && IsControlCodeAt(text, i))) last = static_cast<int>(i);
    i += static_cast<std::size_t>(w);
  }
  if (distance) *distance = last < 0 ? 0 : static_cast<int>(text.size()) - last;
  return last;
}

int CountCharacters(std::string_view text, int n) {
  text = Terminated(text);
  std::size_t limit = n < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(n));
  int count = 0;
  for (std::size_t i = 0; i < limit;) {
    UC b = static_cast<UC>(text[i]);
    if (IsTextLeadByte(b)) {
      // A pair counts as one character, and one split by the limit counts as none: "a" and a pair
      // with n = 2 give 1.
      if (i + 2 <= limit) ++count;
      i += 2;
    } else {
      if (!IsBlank(b)) ++count;
      ++i;
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Display columns

int MeasureDisplayWidth(std::string_view text, int& n) {
  text = Terminated(text);
  const bool whole = n < 0;
  long remaining = whole ? static_cast<long>(text.size()) : n;
  // Two widths are summed in one walk: `hidden` leaves control codes out and is returned, `shown`
  // adds the width of their displayed names and goes out through `n`.
  long hidden = 0, shown = 0;
  const char* p = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (remaining > 0 && i < size) {
    UC b = static_cast<UC>(p[i]);
    if (!IsTextLeadByte(b)) {
      ++hidden;
      ++shown;
      ++i;
      --remaining;
      continue;
    }
    if (i + 1 >= size) {  // a broken unit ends the text
      // When the whole text is measured, a broken unit adds nothing; with a given n, the rest is
      // added after the loop.
      if (whole) remaining = 0;
      break;
    }
    UC b1 = static_cast<UC>(p[i + 1]);
    if (IsControlCode(b, b1)) {
      shown += ControlCodeNameWidth(b, b1);
    } else {
      hidden += 2;
      shown += 2;
    }
    i += 2;
    // May reach -1 when n ends inside a pair, which then counts with its full width.
    remaining -= 2;
  }
  // Bytes asked for past the end count one column apiece: "ab" with n = 5 gives 5 for both widths.
  if (remaining > 0) {
    hidden += remaining;
    shown += remaining;
  }
  n = ClampToInt(shown);
  return ClampToInt(hidden);
}

int DisplayWidth(std::string_view text, int n) {
  text = Terminated(text);
  // Gives the same width that MeasureDisplayWidth returns, without working out the widths of code
  // names.
  const bool whole = n < 0;
  long remaining = whole ? static_cast<long>(text.size()) : n;
  long width = 0;
  std::size_t i = 0;
  while (remaining > 0 && i < text.size()) {
    UC b = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b)) {
      ++width;
      ++i;
      --remaining;
      continue;
    }
    if (i + 1 >= text.size()) {
      if (whole) remaining = 0;
      break;
    }
    if (!IsControlCode(b, static_cast<UC>(text[i + 1]))) width += 2;
    i += 2;
    remaining -= 2;
  }
  if (remaining > 0) width += remaining;
  return static_cast<int>(width);
}

int OffsetToColumn(std::string_view text, int& offset) {
  text = Terminated(text);
  std::size_t i = 0;
  int column = 0;
  while (i < text.size()) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    if (w == 2 && IsControlCodeAt(text, i)) {
      i += 2;
      continue;
    }
    // Both bytes of a pair lead to its first column, while `offset` receives the column of its
    // last half. For "a" and a pair, offset 2 returns 1 and sets `offset` to 2. Codes are skipped
    // before this test, so an offset on a code gives the column of the character after it.
    if (static_cast<long>(i) + w > offset) {
      offset = w == 2 ? column + 1 : column;
      return column;
    }
    i += static_cast<std::size_t>(w);
    column += w;
  }
  // Past the end a byte is a column; codes at the end have no width, so an
  // offset among them is the column after the text.
  long long beyond = static_cast<long long>(offset) - static_cast<long long>(i);
  if (offset >= 0 && beyond < 0) beyond = 0;
  int result = ClampToInt(static_cast<long long>(column) + beyond);
  offset = result;
  return result;
}

int ColumnToOffset(std::string_view text, int column, bool codesShown) {
  text = Terminated(text);
  std::size_t i = 0;
  int width = 0;
  while (i < text.size()) {
    // Tested before a code is stepped over, so the result lies in front of codes that stand at the
    // wanted column.
    if (width == column) return static_cast<int>(i);
    // The column fell inside the unit just passed, and the result is that unit's last byte: for
    // "a" and a pair, column 2 makes the width jump from 1 to 3 at offset 3, giving 2.
    if (width > column) return static_cast<int>(i) - 1;
    int w = UnitAt(text, i);
    if (w == 0) break;
    if (w == 2 && IsControlCodeAt(text, i)) {
      if (codesShown) width += ControlCodeNameWidth(static_cast<UC>(text[i]), static_cast<UC>(text[i + 1]));
    } else {
      width += w;
    }
    i += static_cast<std::size_t>(w);
  }
  // Past the end a column is one byte, so column 5 of "ab" is offset 5.
  if (width < column) return ClampToInt(static_cast<long long>(i) + column - width);
  if (width > column) return static_cast<int>(i) - 1;
  return static_cast<int>(i);
}

int ColumnToPosition(std::string_view text, int column) {
  text = Terminated(text);
  const bool positive = column > 0;
  // The column is 1-based, and its sign chooses the side when it falls inside a pair. Widening
  // before the negation keeps the smallest int from overflowing.
  const long long c = (column < 0 ? -static_cast<long long>(column) : column) - 1;
  std::size_t o = 0;
  long long k = 0;
  while (o < text.size()) {
    int w = UnitAt(text, o);
    if (w == 0) break;
    if (w == 2 && IsControlCodeAt(text, o)) {
      o += 2;
      continue;
    }
    // For "a", a pair and "b", column 3 is the pair's second half: 3 gives position 3, that second
    // half itself, and -3 gives position 4, the "b" after it.
    if (k >= c) return k > c && positive ? static_cast<int>(o) : static_cast<int>(o) + 1;
    k += w;
    o += static_cast<std::size_t>(w);
  }
  // Past the end the missing columns are added as bytes: column 5 of "ab" gives position 5.
  if (c > k) return ClampToInt(static_cast<long long>(o) + 1 + (c - k));
  if (c < k && positive) return static_cast<int>(o);
  return static_cast<int>(o) + 1;
}

// ---------------------------------------------------------------------------
// Codes and plain text

int StripControlCodes(std::string& out, std::string_view text, bool unmask) {
  text = Terminated(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    UC b = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b)) {
      result += b == kSoftSpace ? ' ' : static_cast<char>(b);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    UC b1 = static_cast<UC>(text[i + 1]);
    if (IsControlCode(b, b1)) {
      // A code of the masked class carries a character in its first byte, raised by 0x80: 0xC1
      // gives back 'A'.
      if (unmask && b1 + 0x60 == kMaskedClass) result += static_cast<char>(b - 0x80);
    } else {
      result += static_cast<char>(b);
      result += static_cast<char>(b1);
    }
    i += 2;
  }
  out = std::move(result);
  return static_cast<int>(out.size());
}

int StripControlCodes(std::string& text, bool unmask) {
  std::string copy = text;
  return StripControlCodes(text, copy, unmask);
}

int StripCodesAndTrim(std::string& text, int length) {
  StripControlCodes(text, false);
  // Only the sign of `length` matters: negative keeps trailing spaces, zero or more cuts them.
  // Soft spaces are cut too, as StripControlCodes has already made them ordinary.
  if (length >= 0) {
    // Walk forward by units: a damaged two-byte unit may end in 0x20, and
    // cutting that byte alone would leave a broken unit behind.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t w = IsTextLeadByte(text[i]) ? 2 : 1;
      if (w == 2 || text[i] != ' ') end = i + w;
      i += w;
    }
    text.resize(end);
  }
  return static_cast<int>(text.size());
}

int SqueezeText(std::string& text) {
  std::string_view in = Terminated(text);
  std::string out;
  out.reserve(in.size());
  bool pendingSpace = false;
  bool afterLetter = false;
  for (std::size_t i = 0; i < in.size();) {
    UC b = static_cast<UC>(in[i]);
    if (IsTextLeadByte(b)) {
      if (i + 1 >= in.size()) break;
      // A dropped code leaves both flags alone, so a space before it can still separate two words.
      if (!IsControlCodeAt(in, i)) {
        out.append(in.substr(i, 2));
        afterLetter = false;
        pendingSpace = false;
      }
      i += 2;
      continue;
    }
    ++i;
    if (b == kSoftSpace) continue;
    if (b == ' ') {
      // A space is only remembered here and written once the next character proves to be an ASCII
      // letter or digit as well: "a  b" becomes "a b", while "a + b" becomes "a+b".
      pendingSpace = afterLetter;
      continue;
    }
    bool letter = IsAsciiAlnum(b);
    if (pendingSpace && letter) out += ' ';
    pendingSpace = false;
    out += static_cast<char>(b);
    afterLetter = letter;
  }
  // `in` is a view into `text`, so the text may be replaced only after the walk has finished.
  text = std::move(out);
  return static_cast<int>(text.size());
}

int ExtractPlainText(std::string& text, bool dropBlanks) {
  std::string_view in = Terminated(text);
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    UC b = static_cast<UC>(in[i]);
    if (!IsTextLeadByte(b)) {
      ++i;
      if (b >= 0x01 && b <= 0x1F) continue;
      if (dropBlanks && IsBlank(b)) continue;
      out += static_cast<char>(b);
      continue;
    }
    if (i + 1 >= in.size()) break;
    UC b1 = static_cast<UC>(in[i + 1]);
    i += 2;
    if (IsControlCode(b, b1) || IsTableLineChar(b, b1)) continue;
    // Full-width forms become their ASCII counterparts by clearing the top bit of the second byte:
    // A3C1 gives 0x41, 'A'. This happens only when blanks are dropped.
    if (dropBlanks && b == 0xA3 && b1 >= 0xA1 && b1 <= 0xFE) {
      out += static_cast<char>(b1 & 0x7F);
      continue;
    }
    out += static_cast<char>(b);
    out += static_cast<char>(b1);
  }
  text = std::move(out);
  return static_cast<int>(text.size());
}

int CleanImportedLine(std::string& text) {
  std::string_view in = Terminated(text);
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    UC b = static_cast<UC>(in[i]);
    if (!IsTextLeadByte(b)) {
      ++i;
      // 0x1E becomes a hyphen; the other bytes below 0x1B are dropped, tabs included.
      if (b == 0x1E) out += '-';
      else if (b >= 0x1B) out += static_cast<char>(b);
      continue;
    }
    if (i + 1 >= in.size()) break;
    // Two ordinary spaces take the same two columns as the full-width space they replace.
    if (b == 0xA1 && static_cast<UC>(in[i + 1]) == 0xA1) out += "  ";
    else out.append(in.substr(i, 2));
    i += 2;
  }
  text = std::move(out);
  return static_cast<int>(text.size());
}

int CopyVisibleText(std::string_view text, unsigned char* lastByte, std::string* out) {
  text = Terminated(text);
  int count = 0;
  UC last = ' ';
  for (std::size_t i = 0; i < text.size();) {
    UC b = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b)) {
      if (b >= 0x20 && b <= 0x7E) {
        // Text is appended to *out without clearing it; with a null `out` the call only counts
        // bytes.
        if (out) *out += static_cast<char>(b);
        ++count;
        last = b;
      }
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    if (!IsControlCodeAt(text, i)) {
      if (out) out->append(text.substr(i, 2));
      count += 2;
      // After a two-byte character the last byte is reported as a space, the same value as for a
      // text with nothing visible.
      last = ' ';
    }
    i += 2;
  }
  if (lastByte) *lastByte = last;
  return count;
}

unsigned char FirstVisibleChar(std::string_view text) {
  text = Terminated(text);
  for (std::size_t i = 0; i < text.size();) {
    UC b = static_cast<UC>(text[i]);
    if (!IsTextLeadByte(b)) {
      if (b >= 0x20 && b <= 0x7E) return b;
      ++i;
      continue;
    }
    // A space as the result can mean a real space, a two-byte character or no visible character at
    // all.
    if (!IsControlCodeAt(text, i)) return ' ';
    i += 2;
  }
  return ' ';
}

int RepeatedCharCount(std::string_view text) {
  text = Terminated(text);
  std::size_t i = 0;
  std::string_view first;
  int count = 0;
  bool trailing = false;
  while (i < text.size()) {
    int w = UnitAt(text, i);
    if (w == 0) break;
    if (w == 2 && IsControlCodeAt(text, i)) {
      i += 2;
      continue;
    }
    std::string_view unit = text.substr(i, static_cast<std::size_t>(w));
    i += static_cast<std::size_t>(w);
    bool blank = w == 1 && IsBlank(static_cast<UC>(unit[0]));
    if (blank) {
      // Blanks may surround the run but not split it: "  ***  " gives 3, "* *" gives 0. Control
      // codes are ignored wherever they stand.
      if (count > 0) trailing = true;
      continue;
    }
    if (trailing) return 0;
    if (count == 0) {
      first = unit;
    } else if (unit != first) {
      return 0;
    }
    ++count;
  }
  return count;
}

namespace {
#include "textcore/code_texts.inc"

// Index of a two-byte character among the first `count` characters of a
// GBK list starting at character `from`, or -1.
int FindInList(std::string_view list, const char* ch, int from, int count) {
  for (int k = from; k < from + count; ++k) {
    std::size_t at = static_cast<std::size_t>(k) * 2;
    // The result is the index in the whole list, not relative to `from`. The bounds test covers a
    // list shorter than the range asked for.
    if (at + 1 < list.size() && list[at] == ch[0] && list[at + 1] == ch[1]) return k;
  }
  return -1;
}

void PutChar(char* out, std::string_view list, int index) {
  out[0] = list[static_cast<std::size_t>(index) * 2];
  out[1] = list[static_cast<std::size_t>(index) * 2 + 1];
  out[2] = '\0';
}
}  // namespace

// Copies the character to `out` first, so a result of 0 leaves it there unchanged, and 1 means it
// was transformed. `out` needs room for three bytes; the second byte of `in` is read only after a
// lead byte.
int TransformCharacter(const char* in, char* out, int mode) {
  const bool codesAsChars = (mode & kTransformCodesAsChars) != 0;
  mode &= ~kTransformCodesAsChars;
  UC b0 = static_cast<UC>(in[0]);
  const bool pair = IsTextLeadByte(b0);
  UC b1 = pair ? static_cast<UC>(in[1]) : 0;
  out[0] = static_cast<char>(b0);
  out[1] = pair ? static_cast<char>(b1) : '\0';
  out[2] = '\0';

  auto single = [&](UC c) {
    out[0] = static_cast<char>(c);
    out[1] = '\0';
    return 1;
  };
  auto twoBytes = [&](UC x, UC y) {
    out[0] = static_cast<char>(x);
    out[1] = static_cast<char>(y);
    out[2] = '\0';
    return 1;
  };

  switch (mode) {
    case kTransformLower:
    case kTransformUpper: {
      const bool lower = mode == kTransformLower;
      if (!pair) {
        if (lower && b0 >= 'A' && b0 <= 'Z') return single(static_cast<UC>(b0 + 0x20));
        if (!lower && b0 >= 'a' && b0 <= 'z') return single(static_cast<UC>(b0 - 0x20));
        return 0;
      }
      // Full-width letters keep the ASCII distance of 0x20 between cases: A3C1 becomes A3E1.
      if (b0 == 0xA3) {
        if (lower && b1 >= 0xC1 && b1 <= 0xDA) return twoBytes(b0, static_cast<UC>(b1 + 0x20));
        if (!lower && b1 >= 0xE1 && b1 <= 0xFA) return twoBytes(b0, static_cast<UC>(b1 - 0x20));
      }
      // Digits are exchanged by index, so both lists must hold the same digits in the same order.
      std::string_view from = lower ? kUpperDigits : kLowerDigits;
      std::string_view to = lower ? kLowerDigits : kUpperDigits;
      int k = FindInList(from, in, 0, static_cast<int>(from.size() / 2));
      if (k < 0) return 0;
      PutChar(out, to, k);
      return 1;
    }
    case kTransformNext:
    case kTransformPrevious: {
      const bool next = mode == kTransformNext;
      if (!pair) {
        if (next) {
          // Visible ASCII forms a ring from '!' to '~'; a space is outside it and stays unchanged.
          if (b0 == '~') return single('!');
          if (b0 >= 0x21 && b0 <= 0x7D) return single(static_cast<UC>(b0 + 1));
        } else {
          if (b0 == '!') return single('~');
          if (b0 >= 0x22 && b0 <= 0x7E) return single(static_cast<UC>(b0 - 1));
        }
        return 0;
      }
      if (!codesAsChars && IsControlCode(b0, b1)) {
        // The second byte holds the class less 0x60, the first the parameter. Stepping works like
        // counting with a carry: after FF 21, class 0x81 with its highest parameter, comes 80 22,
        // class 0x82 with its lowest.
        int cls = b1 + 0x60, par = b0;
        if (next) {
          if (par == 0xFF) {
            if (cls >= 0x9F) return 0;
            ++cls;
            par = 0x80;
          } else {
            ++par;
          }
        } else {
          if (par == 0x80) {
            --cls;
            par = 0xFF;
          } else {
            --par;
          }
        }
        // Stops a backward step below class 0x81, so the first code has no predecessor.
        if (cls < 0x81 || cls > 0x9F) return 0;
        return twoBytes(static_cast<UC>(par), static_cast<UC>(cls - 0x60));
      }
      // 0x80 and 0xFF start no GBK character, so no neighbour exists for them.
      if (b0 < 0x81 || b0 > 0xFE) return 0;
      struct List {
        std::string_view chars;
        int count;
      };
      // Each count is the number of steps, one less than the entries used. Going forward, entries
      // 0 to count - 1 are searched, going back 1 to count, so k + 1 and k - 1 stay within the
      // list.
      const List lists[] = {{kLowerDigits, 10}, {kUpperDigits, 10}, {kHeavenlyStems, 9}, {kEarthlyBranches, 11}};
      for (const List& l : lists) {
        int k = FindInList(l.chars, in, next ? 0 : 1, l.count);
        if (k >= 0) {
          PutChar(out, l.chars, next ? k + 1 : k - 1);
          return 1;
        }
      }
      // The trail byte 0x7F forms no character and is stepped over.
      if (next) {
        if (b1 == 0x7E) return twoBytes(b0, 0x80);
        if (b1 >= 0x40 && b1 <= 0xFD) return twoBytes(b0, static_cast<UC>(b1 + 1));
        // After the last second byte the next lead byte follows, B0FE to B140, and FEFE wraps
        // round to 8140; the backward branch mirrors this.
        if (b1 == 0xFE) return twoBytes(b0 == 0xFE ? 0x81 : static_cast<UC>(b0 + 1), 0x40);
      } else {
        if (b1 == 0x80) return twoBytes(b0, 0x7E);
        if (b1 >= 0x41 && b1 <= 0xFE) return twoBytes(b0, static_cast<UC>(b1 - 1));
        if (b1 == 0x40) return twoBytes(b0 == 0x81 ? 0xFE : static_cast<UC>(b0 - 1), 0xFE);
      }
      return 0;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Reading lines out of memory

int ReadGbkLineFromMemory(std::string& line, int capacity, std::string_view& input) {
  line.clear();
  const std::size_t cap = capacity < 0 ? 0 : static_cast<std::size_t>(capacity);
  auto endMark = [&](std::size_t i) { return i >= input.size() || input[i] == 0x1A || input[i] == 0; };
  // Returns -1 when nothing is left, 0 when the line is finished and 1 when it was cut by the
  // capacity or a soft break. The end mark itself is not consumed, so further calls give -1 again.
  // The capacity must be at least 2: with less, a pair cannot be stored and the input does not
  // advance.
  if (endMark(0)) return -1;
  std::size_t i = 0;
  for (;;) {
    if (endMark(i)) {
      input.remove_prefix(i);
      return 0;
    }
    UC b = static_cast<UC>(input[i]);
    if (!IsTextLeadByte(b)) {
      if (b == '\t' || b >= 0x1B) {
        if (line.size() >= cap) {
          input.remove_prefix(i);
          return 1;
        }
        line += static_cast<char>(b);
        ++i;
      } else if (b == '\n') {
        input.remove_prefix(i + 1);
        return 0;
      } else if (b == '\r') {
        UC c = Byte(input, i + 1);
        // Two CRs, with a CR or LF after them if present, are a soft break: "\r\r\n" is consumed
        // whole and gives 1, whereas "\r\n" gives 0.
        if (c == '\r') {
          i += 2;
          UC d = Byte(input, i);
          if (d == '\r' || d == '\n') ++i;
          input.remove_prefix(i);
          return 1;
        }
        input.remove_prefix(i + (c == '\n' ? 2 : 1));
        return 0;
      } else if (b == 0x0C) {
        UC c = Byte(input, i + 1);
        // A form feed ends the line only before a CR, an LF or the end of the input; elsewhere it
        // is dropped and reading goes on.
        if (c == '\r' || c == '\n') {
          input.remove_prefix(i + 2);
          return 0;
        }
        if (endMark(i + 1)) {
          input.remove_prefix(i + 1);
          return 0;
        }
        ++i;
      } else {
        ++i;  // other control bytes are dropped
      }
      continue;
    }
    UC b1 = Byte(input, i + 1);
    // A pair needs two free bytes; otherwise it stays unread for the next call and is not split
    // between lines.
    if (cap - std::min(cap, line.size()) <= 1) {
      input.remove_prefix(i);
      return 1;
    }
    // These pairs mark a soft break; their second byte, 0x0A, lies below the range of GBK second
    // bytes, so no character is lost.
    if ((b == 0x8D || b == 0x8C) && b1 == '\n') {
      input.remove_prefix(i + 2);
      return 1;
    }
    // Also catches a lead byte at the end of the input, for which Byte gives 0: it is dropped, and
    // the next pass finds the end.
    if (b1 < 0x20) {
      ++i;  // the lead byte goes; the control byte is handled by itself
      continue;
    }
    line += static_cast<char>(b);
    line += static_cast<char>(b1);
    i += 2;
  }
}

int ReadUnicodeLineFromMemory(std::string& line, int capacity, std::string_view& input) {
  line.clear();
  const std::size_t cap = capacity < 0 ? 0 : static_cast<std::size_t>(capacity);
  auto unit = [&](std::size_t i) -> char16_t {
    // Gives 0 past the end, so looking ahead after a CR or form feed needs no check. An odd last
    // byte forms no unit and counts as the end.
    if (i + 1 >= input.size()) return 0;
    return static_cast<char16_t>(platform::LoadLe16(input.data() + i));
  };
  auto endMark = [&](std::size_t i) { return i + 1 >= input.size() || unit(i) == 0x1A || unit(i) == 0; };
  if (endMark(0)) return -1;
  std::size_t i = 0;
  for (;;) {
    if (endMark(i)) {
      input.remove_prefix(std::min(i, input.size()));
      return 0;
    }
    char16_t u = unit(i);
    char g[2];
    int n = UnicodeCharToGbk(g, u);
    // Units without a GBK counterpart are left out of the line.
    if (n == 0) {
      i += 2;
      continue;
    }
    if (n == 2) {
      // The capacity counts GBK bytes of the line, not input units, so a character may need 2 of
      // it.
      if (cap - std::min(cap, line.size()) < 2) {
        input.remove_prefix(i);
        return 1;
      }
      line.append(g, 2);
      i += 2;
      continue;
    }
    UC b = static_cast<UC>(g[0]);
    // From here on the unit is below 0x80, and line ends, soft breaks and form feeds follow the
    // rules of ReadGbkLineFromMemory with steps of two bytes per unit.
    if (b == '\t' || b >= 0x1B) {
      if (line.size() >= cap) {
        input.remove_prefix(i);
        return 1;
      }
      line += static_cast<char>(b);
      i += 2;
    } else if (b == '\n') {
      input.remove_prefix(i + 2);
      return 0;
    } else if (b == '\r') {
      char16_t c = unit(i + 2);
      if (c == '\r') {
        i += 4;
        char16_t d = unit(i);
        if (d == '\r' || d == '\n') i += 2;
        input.remove_prefix(std::min(i, input.size()));
        return 1;
      }
      input.remove_prefix(std::min(i + (c == '\n' ? 4 : 2), input.size()));
      return 0;
    } else if (b == 0x0C) {
      char16_t c = unit(i + 2);
      if (c == '\r' || c == '\n') {
        input.remove_prefix(std::min(i + 4, input.size()));
        return 0;
      }
      if (endMark(i + 2)) {
        input.remove_prefix(std::min(i + 2, input.size()));
        return 0;
      }
      i += 2;
    } else {
      i += 2;
    }
  }
}

int UnicodeCharToGbk(char* out, char16_t unit) {
  if (unit < 0x80) {
    out[0] = static_cast<char>(unit);
    return 1;
  }
  std::uint16_t g = platform::UnicodeToCp936(unit);
  // Only ASCII is written as a single byte; a code page value that fits in one byte is refused.
  // U+4E00 maps to 0xD2BB and is written as D2, BB.
  if (g <= 0xFF) return 0;
  out[0] = static_cast<char>(g >> 8);
  out[1] = static_cast<char>(g & 0xFF);
  return 2;
}

int GbkCharToUnicode(char16_t& out, const char* gbk) {
  UC b0 = static_cast<UC>(gbk[0]);
  if (!IsTextLeadByte(b0)) {
    out = b0;
    // The result is the size in bytes of the UTF-16 unit written, 2 for a single byte too, so it
    // is no step width for the GBK text. On 0, `out` keeps its old value.
    return 2;
  }
  UC b1 = static_cast<UC>(gbk[1]);
  if (b0 < 0x81 || b0 > 0xFE || b1 < 0x40 || b1 == 0x7F || b1 == 0xFF) return 0;
  char16_t u = platform::Cp936PairToUnicode(b0, b1);
  if (u == platform::kNoChar) return 0;
  out = u;
  return 2;
}

}  // namespace textcore
