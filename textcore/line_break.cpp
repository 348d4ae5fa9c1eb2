/*
 * Cleans, breaks, stretches and aligns lines of GBK bytes with two-byte control codes in them. All
 * work goes unit by unit from the start of the line, because a byte alone does not tell whether it
 * is a character or the second half of a pair. The small predicates at the top classify the unit
 * at an offset, and the public functions build on them together with SkipCodes and UnitStarts.
 * Nothing is kept between calls: each function edits the string it is given or returns an offset
 * into it.
 */
#include "textcore/line_break.h"

#include <algorithm>
#include <vector>

#include "textcore/char_attributes.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"

namespace textcore {

namespace {

constexpr std::string_view kClosingSingle = ".,:;!?)]}>";
constexpr std::string_view kOpeningSingle = "<[{(";

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Judges a byte, not a unit. Scans that run backwards pair it with IsUnitStart, so that the second
// half of a pair is not taken for a blank.
bool IsBlankByte(unsigned char c) { return c == 0x20 || c == 0x7F; }
bool IsAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A whole two-byte unit starts at i (not a broken lead byte at the end).
bool IsPairAt(std::string_view s, std::size_t i) { return i + 1 < s.size() && IsTextLeadByte(At(s, i)); }
// A pair that prints, two columns wide; a control code is a pair too but takes no column.
bool IsDoubleCharAt(std::string_view s, std::size_t i) { return IsPairAt(s, i) && !IsControlCodeAt(s, i); }

bool IsClosingAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return false;
  if (!IsTextLeadByte(At(s, i))) return kClosingSingle.find(s[i]) != std::string_view::npos;
  return IsDoubleCharAt(s, i) && IsClosingPunctuation(At(s, i), At(s, i + 1));
}
bool IsOpeningAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return false;
  if (!IsTextLeadByte(At(s, i))) return kOpeningSingle.find(s[i]) != std::string_view::npos;
  return IsDoubleCharAt(s, i) && IsOpeningPunctuation(At(s, i), At(s, i + 1));
}
bool IsClosingDoubleAt(std::string_view s, std::size_t i) { return IsPairAt(s, i) && IsClosingAt(s, i); }
bool IsOpeningDoubleAt(std::string_view s, std::size_t i) { return IsPairAt(s, i) && IsOpeningAt(s, i); }

std::size_t SkipCodes(std::string_view s, std::size_t i) {
  while (IsControlCodeAt(s, i)) i += 2;
  return i;
}

// Offsets at which units start; a lead byte at the very end is left out.
std::vector<std::size_t> UnitStarts(std::string_view s) {
  // The offsets describe the text as it is now. After an insertion or erasure, those behind the
  // edit no longer hold and the list has to be built again.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size();) {
    if (IsTextLeadByte(At(s, i)) && i + 1 >= s.size()) break;
    starts.push_back(i);
    i += UnitLength(s, i);
  }
  return starts;
}

// The walks here cover the whole line, a zero byte included, so the
// boundary test (IsUnitStart) and the width are taken over the same bytes.

// Display width with codes hidden; a broken unit at the end counts nothing.
int Columns(std::string_view s) {
  int w = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (IsTextLeadByte(At(s, i))) {
      if (i + 1 >= s.size()) break;
      if (!IsControlCodeAt(s, i)) w += 2;
      i += 2;
    } else {
      ++w;
      ++i;
    }
  }
  return w;
}

}  // namespace

// Only the first unit of the view is judged; an empty view is neither closing nor opening.
bool IsClosingPunctuation(std::string_view unit) { return !unit.empty() && IsClosingAt(unit, 0); }
bool IsOpeningPunctuation(std::string_view unit) { return !unit.empty() && IsOpeningAt(unit, 0); }

// Symmetric in a and b, so callers may pass them in either order. In "3.14" both the pair 3 and
// "." and the pair "." and 1 join, which keeps the whole number together.
bool IsWordJoin(unsigned char a, unsigned char b) {
  auto wordChar = [](unsigned char c) { return IsAlnum(c) || c == '\''; };
  if (wordChar(a) && wordChar(b)) return true;
  return (a == '.' && IsDigit(b)) || (b == '.' && IsDigit(a));
}

// The steps depend on their order: full-width spaces become plain ones first so that the trimming
// sees them, and soft spaces are resolved before the mode is looked at, so the later steps need to
// test for ' ' only.
int NormalizeSpacing(std::string& s, int mode) {
  // Full-width spaces become two spaces.
  for (std::size_t i = 0; i < s.size();) {
    if (IsPairAt(s, i)) {
      // Two bytes replace two bytes, so the length and the walk stay in step.
      if (At(s, i) == 0xA1 && At(s, i + 1) == 0xA1) s[i] = s[i + 1] = ' ';
      i += 2;
    } else {
      ++i;
    }
  }
  // Leading and trailing blanks, and a broken unit at the end.
  const std::vector<std::size_t> starts = UnitStarts(s);
  // UnitStarts leaves out a lone lead byte at the end, so the end of its last unit is where the
  // whole units stop.
  std::size_t end = starts.empty() ? 0 : starts.back() + UnitLength(s, starts.back());
  s.resize(end);
  while (!s.empty() && IsBlankByte(At(s, s.size() - 1)) && IsUnitStart(s, s.size() - 1)) s.pop_back();
  std::size_t first = 0;
  while (first < s.size() && IsBlankByte(At(s, first))) ++first;
  s.erase(0, first);

  // Soft spaces: a space between two ASCII letters or digits, else nothing.
  {
    std::string out;
    out.reserve(s.size());
    bool lastAlnum = false;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t len = UnitLength(s, i);
      if (len == 1 && At(s, i) == 0x7F) {
        // Only the last soft space of a run can have a letter or digit on its right, so "a", two
        // soft spaces and "b" give a single space. A code on either side counts as no letter, and
        // the soft space goes.
        const bool rightAlnum = i + 1 < s.size() && IsAlnum(At(s, i + 1));
        if (lastAlnum && rightAlnum) {
          out.push_back(' ');
          lastAlnum = false;
        }
        ++i;
        continue;
      }
      lastAlnum = len == 1 && IsAlnum(At(s, i));
      out.append(s, i, len);
      i += len;
    }
    s = std::move(out);
  }

  if (mode & 1) {
    // Blanks after the leading codes and before the trailing ones.
    const std::size_t afterCodes = SkipCodes(s, 0);
    std::size_t blanksEnd = afterCodes;
    while (blanksEnd < s.size() && IsBlankByte(At(s, blanksEnd))) ++blanksEnd;
    s.erase(afterCodes, blanksEnd - afterCodes);
    const std::vector<std::size_t> units = UnitStarts(s);
    std::size_t k = units.size();
    while (k > 0 && IsControlCodeAt(s, units[k - 1])) --k;
    // An index into units, not a byte offset. For "ab", two spaces and one code, k is 4,
    // blanksStart becomes 2 and codesStart is 4, so the two bytes from offset 2 are erased and the
    // code stays.
    std::size_t blanksStart = k;
    while (blanksStart > 0 && At(s, units[blanksStart - 1]) == ' ') --blanksStart;
    const std::size_t codesStart = k < units.size() ? units[k] : s.size();
    if (blanksStart < k) s.erase(units[blanksStart], codesStart - units[blanksStart]);
    return static_cast<int>(s.size());
  }

  std::string out;
  out.reserve(s.size());
  // The last printed character that was no space; codes do not change it. It starts as a comma so
  // that spaces behind leading codes are removed as if they followed punctuation. It is a view
  // into s, so s must stay untouched until the loop is done.
  std::string_view prev = ",";
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = UnitLength(s, i);
    if (IsControlCodeAt(s, i)) {
      out.append(s, i, 2);
      i += 2;
      continue;
    }
    if (len == 1 && s[i] == ' ') {
      // A full stop is not in this list: "a. b" keeps its space while "a, b" becomes "a,b".
      bool remove = prev == "\"" ||
                    (prev.size() == 1 && std::string_view(":;!?)]}>,").find(prev[0]) != std::string_view::npos) ||
                    (prev.size() == 2 && IsClosingDoubleAt(prev, 0));
      const std::size_t j = SkipCodes(s, i + 1);
      if (prev == "." && j < s.size() && s[j] == ' ') remove = true;
      // A space followed by another one goes, so the last of a run is the one that can stay. Codes
      // between them are looked through, and a space with nothing but codes behind it goes as
      // well.
      if (j >= s.size() || s[j] == ' ' || s[j] == '"' || IsOpeningAt(s, j)) remove = true;
      if (!remove) out.push_back(' ');
      ++i;
      continue;
    }
    out.append(s, i, len);
    prev = std::string_view(s).substr(i, len);
    i += len;
  }
  s = std::move(out);
  return static_cast<int>(s.size());
}

// Works in three stages: find the first character that does not fit, move that break back or
// forward by the typesetting rules, then settle blanks, hanging marks and the one-character
// minimum. Throughout, k is the break offset and w the columns before it.
int FindLineBreak(std::string& s, int width, bool hang) {
  const std::size_t n = s.size();
  // The first character that does not fit.
  std::size_t k = std::string::npos;
  int w = 0;
  for (std::size_t i = 0; i < n;) {
    if (IsTextLeadByte(At(s, i))) {
      if (i + 1 >= n) break;  // a broken unit ends the line
      if (IsControlCodeAt(s, i)) {
        i += 2;
        continue;
      }
      if (w + 2 > width) {
        k = i;
        break;
      }
      w += 2;
      i += 2;
    } else {
      if (w + 1 > width) {
        k = i;
        break;
      }
      ++w;
      ++i;
    }
  }
  if (k == std::string::npos) return 0;

  // Stays valid through the search, since the string is changed only by the erasure just before
  // the return.
  const std::vector<std::size_t> starts = UnitStarts(s);
  auto previousChar = [&](std::size_t at) -> std::ptrdiff_t {
    for (auto it = std::lower_bound(starts.begin(), starts.end(), at); it != starts.begin();) {
      --it;
      if (!IsControlCodeAt(s, *it)) return static_cast<std::ptrdiff_t>(*it);
    }
    return -1;
  };
  // The search gives up once half the width or less would remain, so a long word cannot leave a
  // nearly empty line.
  const int half = width / 2;
  bool decided = false;
  std::size_t kBeforeWord = std::string::npos;
  while (!decided && w > half) {
    if (k >= n) {
      decided = true;
      break;
    }
    const std::ptrdiff_t pAt = previousChar(k);
    if (pAt < 0) {
      decided = true;
      break;
    }
    const auto p = static_cast<std::size_t>(pAt);
    // Includes codes lying between the two characters, so moving k back by d lands on the previous
    // character itself and those codes go down with it.
    const std::size_t d = k - p;
    const bool pDouble = IsTextLeadByte(At(s, p));
    const unsigned char pc = At(s, p);
    const unsigned char c = At(s, k);
    if (!IsPairAt(s, k)) {
      if (hang) {
        if (c == '"' || std::string_view(":;!?)]}>").find(static_cast<char>(c)) != std::string_view::npos) {
          k = SkipCodes(s, k + 1);
          ++w;
          decided = true;
          break;
        }
        if (c == '.' || c == ',') {
          const std::size_t next = SkipCodes(s, k + 1);
          // The point or comma in "3.14" or "1,000" may not hang, as that would split the number.
          const bool betweenDigits = !pDouble && IsDigit(pc) && next < n && IsDigit(At(s, next));
          if (!betweenDigits) {
            k = next;
            ++w;
            decided = true;
            break;
          }
        }
      }
      if (width >= 21) {
        // A closing mark may not start the next line, so the character before it goes down too;
        // the loop then tests the break in front of that one.
        if (kClosingSingle.find(static_cast<char>(c)) != std::string_view::npos) {
          k -= d;
          w -= pDouble ? 2 : 1;
          continue;
        }
        if (!pDouble && kOpeningSingle.find(static_cast<char>(pc)) != std::string_view::npos) {
          k -= d;
          w -= 1;
          decided = true;
          break;
        }
        if (pDouble && IsOpeningDoubleAt(s, p)) {
          k -= d;
          w -= 2;
          decided = true;
          break;
        }
      }
      // 0x80 stands in for a two-byte neighbour: it is no letter or digit, so a word may always be
      // parted from a two-byte character.
      if (!IsWordJoin(c, pDouble ? 0x80 : pc)) {
        decided = true;
        break;
      }
      // Keeps the first break found inside a word, the one that fills the line best, for when the
      // search ends undecided.
      if (kBeforeWord == std::string::npos) kBeforeWord = k;
      k -= d;
      w -= 1;
      continue;
    }
    // A two-byte character at k.
    if (width < 20) {
      decided = true;
      break;
    }
    if (IsOpeningAt(s, p)) {
      k -= d;
      decided = true;
      break;
    }
    if (!IsClosingDoubleAt(s, k)) {
      decided = true;
      break;
    }
    if (!hang) {
      k -= d;
      w -= pDouble ? 2 : 1;
      continue;
    }
    k = SkipCodes(s, k + 2);
    if (IsClosingDoubleAt(s, k)) k = SkipCodes(s, k + 2);
    decided = true;
  }
  // A word longer than half the width is broken where it does not fit.
  if (!decided && kBeforeWord != std::string::npos) k = kBeforeWord;

  // Steps back over one blank so that it stands at the break and is erased below. "hello world" at
  // width 10 first breaks at 10, moves back to 6, then to 5; the blank goes, and "hello" and
  // "world" remain.
  if (k > 1 && IsBlankByte(At(s, k - 1)) && IsUnitStart(s, k - 1)) --k;
  if (hang) {
    while (k < n && IsClosingAt(s, k)) k = SkipCodes(s, k + UnitLength(s, k));
  }
  // At least one character stays on the line.
  const std::size_t firstChar = SkipCodes(s, 0);
  // Leading codes alone do not count as progress. Without this, a two-byte character at width 1
  // would give 0, which tells the caller that the line fits.
  if (k <= firstChar && firstChar < n) k = SkipCodes(s, firstChar + UnitLength(s, firstChar));
  if (k < n && IsBlankByte(At(s, k))) s.erase(k, 1);
  return static_cast<int>(k);
}

void JustifyLine(std::string& s, int width, int capacity) {
  width = std::min(width, capacity);
  if (width <= 0 || static_cast<int>(s.size()) >= width) return;
  // Asked again before each one-byte insertion, so the line cannot pass the width. It counts
  // bytes, codes included.
  auto full = [&] { return static_cast<int>(s.size()) >= width; };
  std::size_t indent = 0;
  while (indent < s.size() && (IsBlankByte(At(s, indent)) || IsControlCodeAt(s, indent)))
    indent += UnitLength(s, indent);

  // One forward pass: `where` tells, for a unit, the offset to insert at or npos.
  auto pass = [&](auto where) {
    for (std::size_t i = indent; i < s.size() && !full();) {
      const std::size_t len = UnitLength(s, i);
      const std::size_t at = where(i, len);
      if (at != std::string::npos) {
        s.insert(at, 1, static_cast<char>(kSoftSpace));
        // Continues behind both the unit and the new soft space. With a one-byte unit at 5,
        // inserting at 5 or at 6 both go on at 7; otherwise an opening bracket would be met again
        // and again.
        i = std::max(at + 1, i + len + (at <= i ? 1 : 0));
        continue;
      }
      i += len;
    }
  };
  constexpr std::size_t none = std::string::npos;
  // 1. After single-byte punctuation followed by a non-blank.
  pass([&](std::size_t i, std::size_t len) -> std::size_t {
    if (len != 1 || kClosingSingle.find(s[i]) == std::string_view::npos) return none;
    const std::size_t j = SkipCodes(s, i + 1);
    if (j >= s.size() || IsBlankByte(At(s, j))) return none;
    const bool prevSingle = i > 0 && !IsTextLeadByte(At(s, i - 1)) && IsUnitStart(s, i - 1);
    const bool nextSingle = !IsTextLeadByte(At(s, j));
    // Leaves "a.b" closed up; the next test does the same for a comma or colon between digits, as
    // in "1,000" or "12:30".
    if (s[i] == '.' && prevSingle && nextSingle) return none;
    if ((s[i] == '.' || s[i] == ',' || s[i] == ':') && prevSingle && IsDigit(At(s, i - 1)) && IsDigit(At(s, j)))
      return none;
    return i + 1;
  });
  // 2. Before single-byte opening brackets.
  pass([&](std::size_t i, std::size_t len) -> std::size_t {
    if (len != 1 || i == indent || kOpeningSingle.find(s[i]) == std::string_view::npos) return none;
    return i;
  });
  // 3. After two-byte closing marks, except one that opens the line.
  pass([&](std::size_t i, std::size_t len) -> std::size_t {
    if (len != 2 || i == 0 || !IsClosingDoubleAt(s, i) || i + 2 >= s.size()) return none;
    return i + 2;
  });
  // 4. Before two-byte opening marks.
  pass([&](std::size_t i, std::size_t len) -> std::size_t {
    if (len != 2 || i == indent || !IsOpeningDoubleAt(s, i)) return none;
    return i;
  });
  // 5. After the blanks, sweeping from the end back to the indentation.
  while (!full()) {
    // Rebuilt for each sweep. Within a sweep the insertions fall behind the offsets still to be
    // visited, so those stay right.
    const std::vector<std::size_t> starts = UnitStarts(s);
    int added = 0;
    for (std::size_t u = starts.size(); u > 0 && !full();) {
      --u;
      const std::size_t i = starts[u];
      if (i < indent) break;
      if (!IsBlankByte(At(s, i)) || UnitLength(s, i) != 1) continue;
      s.insert(i + 1, 1, static_cast<char>(kSoftSpace));
      ++added;
      // Skips the rest of the run, so each gap grows by one per sweep. "a b c" stretched to 8 gets
      // one soft space in both gaps, then a second one in the right gap.
      while (u > 0 && starts[u - 1] >= indent && IsBlankByte(At(s, starts[u - 1])) && UnitLength(s, starts[u - 1]) == 1)
        --u;
    }
    // With no blank to widen, further sweeps would never end.
    if (added == 0) break;
  }
  // 6. Spaces at the end.
  if (!full()) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
}

int AlignmentShift(std::string_view text, int width, int mode, int& n) {
  if (n == 0) return 0;
  if (n > 0 && static_cast<std::size_t>(n) < text.size()) text = text.substr(0, static_cast<std::size_t>(n));
  const int measured = Columns(text);
  std::size_t t = text.size();
  if (t > 0 && IsTextLeadByte(At(text, t - 1)) && !IsUnitStart(text, t - 1)) {
  } else if (t > 0 && IsTextLeadByte(At(text, t - 1))) {
    --t;  // a broken unit at the end
  }
  int trailing = 0;
  while (t > 0 && IsBlankByte(At(text, t - 1)) && IsUnitStart(text, t - 1)) {
    --t;
    ++trailing;
  }
  n = static_cast<int>(t);
  if (t == 0) return 0;
  int b = 0;
  while (static_cast<std::size_t>(b) < t && IsBlankByte(At(text, static_cast<std::size_t>(b)))) ++b;
  // Codes count nothing here. For "  ab " and width 10, measured is 5, trailing 1 and b 2, so
  // visible is 2: the shift is 2 when centred, 6 when right-aligned and -2 otherwise.
  const int visible = measured - trailing - b;
  if (visible < 1) return 0;
  if (visible < width) {
    if (mode == 0) return (width - visible) / 2 - b;
    if (mode == 2) return width - visible - b;
  }
  return -b;
}

// The first loop only checks and counts, so the text is unchanged whenever 0 is returned. Blanks
// in the input are dropped and the spacing is made anew.
int SpreadTextToWidth(std::string& text, int width, int mode) {
  int chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = At(text, i);
    if (IsTextLeadByte(c)) {
      if (i + 1 >= text.size()) return 0;
      if (!IsControlCodeAt(text, i)) ++chars;
      i += 2;
    } else if (IsBlankByte(c)) {
      ++i;
    } else {
      return 0;
    }
  }
  if (chars == 0 || 2 * chars >= width) return 0;
  const int f = width - 2 * chars;
  int gap = 0;
  if (mode != 4) {
    gap = chars > 1 ? f / (chars - 1) : 0;
    // Starts from the widest gap and narrows it until the margins are in proportion and the rest
    // splits evenly. Two characters at width 10 leave f at 6; the gap goes from 6 down to 2,
    // giving margins of 2.
    while (gap > 0) {
      const int rest = f - gap * (chars - 1);
      const int r = rest / 2;
      if ((r + 2 < gap || rest % 2 != 0) && 2 * r < 3 * gap) {
        --gap;
      } else {
        break;
      }
    }
  }
  const int lead = mode == 4 ? 0 : (f - gap * (chars - 1)) / 2;
  // The spread text is never longer than a line (2010 bytes): whatever would
  // go past that is left out, so a huge width costs no huge buffer.
  constexpr std::size_t kMaxSpread = LineStore::kMaxTextBytes;
  std::string out;
  auto blanks = [&out](int count) {
    const auto room = kMaxSpread - out.size();
    out.append(std::min(static_cast<std::size_t>(std::max(count, 0)), room), ' ');
  };
  blanks(lead);
  int seen = 0;
  for (std::size_t i = 0; i < text.size() && out.size() < kMaxSpread;) {
    if (!IsTextLeadByte(At(text, i))) {
      ++i;
      continue;
    }
    if (out.size() + 2 > kMaxSpread) break;  // a character is never cut in half
    out.append(text, i, 2);
    // Codes are copied without a gap, and no gap follows the last character.
    if (!IsControlCodeAt(text, i) && ++seen < chars) blanks(gap);
    i += 2;
  }
  const int used = lead + gap * (chars - 1);
  // The right margin takes whatever is left, including the odd column when the rest does not
  // halve.
  blanks(f - used);
  text = std::move(out);
  return 1;
}

void ConvertBoxDashesToEmDashes(std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    if (i + 3 < line.size() && At(line, i) == 0xA9 && At(line, i + 1) == 0xA4 && At(line, i + 2) == 0xA9 &&
        At(line, i + 3) == 0xA4) {
      if (i + 4 >= line.size() || At(line, i + 4) != 0xA9) {
        line[i] = line[i + 2] = static_cast<char>(0xA1);
        line[i + 1] = line[i + 3] = static_cast<char>(0xAA);
      }
      i += 4;
      continue;
    }
    // Stepping by units keeps a 0xA9 that is the second byte of a pair from being read as a lead
    // byte.
    i += IsTextLeadByte(At(line, i)) ? 2 : 1;
  }
}

void MoveCodesBeforeIndent(std::string& line) {
  std::size_t blanks = 0;
  int spaces = 0;
  while (blanks < line.size() && IsBlankByte(At(line, blanks))) {
    if (line[blanks] == ' ') ++spaces;
    ++blanks;
  }
  const std::size_t codesEnd = SkipCodes(line, blanks);
  // Soft spaces move with the indentation but do not count towards the more than three plain
  // spaces needed.
  if (codesEnd == blanks || spaces <= 3) return;
  const std::string codes = line.substr(blanks, codesEnd - blanks);
  const std::string indent = line.substr(0, blanks);
  line.replace(0, codesEnd, codes + indent);
}

}  // namespace textcore
