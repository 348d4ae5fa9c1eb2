// GBK text lines: classes, trimming, searching, display columns, plain text
// and memory line readers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "textcore/gbk_text.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace gbk_text_cases {

using platform::G;
using namespace textcore;

namespace {

// Builds GBK byte strings, many with two-byte control codes between the characters, runs them
// through the line functions and compares returned lengths, positions and bytes. The real-text
// tests read a sample file and work out the expected values with plain loops or iconv; the later
// ones use short strings whose offsets can be counted by hand. Many of the functions take a
// parameter that is both input and output, so the tests set it again before a call that depends on
// it. The tests share only constants and helpers and can run in any order.
std::string Pair(int b0, int b1) { return std::string{static_cast<char>(b0), static_cast<char>(b1)}; }
// The parameter byte comes first and the class byte second, lowered by 0x60: Code(0x81, 0x80) is
// the bytes 0x80 0x21. Classes 0x81 to 0x9F give second bytes 0x21 to 0x3F, below 0x40 where GBK
// trail bytes begin, so a code cannot be mistaken for a character.
std::string Code(int cls, int par) { return Pair(par, cls - 0x60); }
const std::string kV = Pair(0xA9, 0xA6);  // │, a table-line character
const std::string kH = Pair(0xA9, 0xA4);  // ─

// Gives an empty list when the file cannot be read, so callers must check the result before
// looping over it. Lines are split at the newline alone.
std::vector<std::string> SampleLines() {
  auto data = platform::ReadWholeFile(std::string(EFAD_TEST_DATA) + "/data/zh_CN_sample.gbk");
  std::vector<std::string> lines;
  if (!data) return lines;
  std::istringstream in(*data);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// Real text holds no codes: the code and column functions leave it as it is.

TEST(GbkRealText, PassesUnchangedThroughCodeAndColumnFunctions) {
  auto lines = SampleLines();
  // Without this a missing sample file would let the loop run zero times and check nothing.
  ASSERT_GT(lines.size(), 300u);
  int checked = 0;
  for (const auto& line : lines) {
    SCOPED_TRACE(platform::GbkToUtf8(line));
    // A real character may look like a code of the old kind. Such a line skips only the old-code
    // conversion check below, because that conversion could rightly change it.
    bool holdsCodeLike = false;
    for (std::size_t i = 0; i < line.size();) {
      unsigned char b = line[i];
      if (b < 0x80) {
        ++i;
        continue;
      }
      // When the lead byte is the last one, line[i + 1] is the terminating null, which std::string
      // allows to be read.
      if (CodeGroupOf(b, static_cast<unsigned char>(line[i + 1])) != 0 || b == 0x89) holdsCodeLike = true;
      ASSERT_FALSE(IsControlCode(line.data() + i));
      i += 2;
    }
    const int size = static_cast<int>(line.size());
    if (!holdsCodeLike) {
      ++checked;
      std::string copy = line;
      // Starts at -1 so that the 0 expected afterwards proves the function wrote it.
      int count = -1;
      EXPECT_EQ(ConvertOldCodesInLine(copy, &count), size);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(copy, line);
    }
    std::string stripped;
    EXPECT_EQ(StripControlCodes(stripped, line, true), size);
    EXPECT_EQ(stripped, line);
    // On input n is the number of bytes to measure, -1 for the whole line; on output it is the
    // width with codes shown, while the return value is the width with codes hidden. Without codes
    // both equal the byte count.
    int n = -1;
    EXPECT_EQ(MeasureDisplayWidth(line, n), size);
    EXPECT_EQ(n, size);
    EXPECT_EQ(DisplayWidth(line), size);
    std::size_t end = line.find_last_not_of(' ');
    EXPECT_EQ(TrimmedLength(line), end == std::string::npos ? 0 : static_cast<int>(end) + 1);
    EXPECT_EQ(VisibleTrimmedLength(line), TrimmedLength(line));
    EXPECT_EQ(LeadingRunLength(line, -1) > 0, !line.empty());
    // Columns are bytes: every boundary maps to itself.
    std::u16string wide = platform::GbkToUtf16(line);
    // Each two-byte character of the code page is one UTF-16 unit, so the characters counted here
    // must equal the length of the converted text.
    int chars = 0, nonBlank = 0;
    for (int o = 0; o < size;) {
      int w = static_cast<unsigned char>(line[o]) >= 0x80 ? 2 : 1;
      int off = o;
      EXPECT_EQ(OffsetToColumn(line, off), o);
      EXPECT_EQ(ColumnToOffset(line, o, false), o);
      EXPECT_EQ(ColumnToOffset(line, o, true), o);
      // Positions count from 1 and offsets from 0, hence the + 1 on both sides.
      EXPECT_EQ(ColumnToPosition(line, o + 1), o + 1);
      EXPECT_TRUE(IsCharBoundary(line, o));
      if (w == 2) {
        EXPECT_FALSE(IsCharBoundary(line, o + 1));
      }
      ++chars;
      // Only the one-byte space is left out; a full-width space counts as a character.
      if (!(w == 1 && line[o] == ' ')) ++nonBlank;
      o += w;
    }
    EXPECT_EQ(chars, static_cast<int>(wide.size()));
    EXPECT_EQ(CountCharacters(line, -1), nonBlank);
    std::string trimmed = line;
    TrimBlanks(trimmed);
    EXPECT_EQ(static_cast<int>(trimmed.size()), TrimmedLength(line));
  }
  // Makes sure the lines skipped as code-like did not leave the conversion check with too little
  // to test.
  EXPECT_GT(checked, 300);
}

// The whole-text conversion the programs use at the user-interface edge
// agrees with the C library's iconv on real text, and with the per-pair
// conversion on random bytes.
TEST(GbkRealText, WholeTextConversionAgreesWithIconv) {
  std::string text;
  for (const auto& l : SampleLines()) text += l + "\n";
  ASSERT_FALSE(text.empty());
  const auto bytes = efadtest::ConvertByIconv("UTF-16LE", "CP936", text);
  ASSERT_TRUE(bytes.has_value());
  std::u16string ref(bytes->size() / 2, u'\0');
  // The iconv result is little-endian bytes, copied unchanged into UTF-16 units, so the comparison
  // expects a little-endian machine.
  std::memcpy(ref.data(), bytes->data(), ref.size() * 2);
  EXPECT_EQ(platform::GbkToUtf16(text), ref);

  // The standard fixes the sequence of mt19937 for a given seed, so the noise is the same on each
  // run and a failure can be repeated.
  std::mt19937 rng(936);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
  std::u16string expected;
  for (std::size_t i = 0; i < noise.size();) {
    unsigned char b = noise[i];
    // A pair is consumed only if it maps to a character. Otherwise the lead byte is converted
    // alone, to U+FFFD if it has no mapping, and the next byte is looked at afresh, since it may
    // begin a pair itself.
    if (b >= 0x81 && b <= 0xFE && i + 1 < noise.size()) {
      char16_t u = platform::Cp936PairToUnicode(b, static_cast<unsigned char>(noise[i + 1]));
      if (u != platform::kNoChar) {
        expected += u;
        i += 2;
        continue;
      }
    }
    char16_t u = platform::Cp936SingleToUnicode(b);
    expected += u == platform::kNoChar ? u'\uFFFD' : u;
    ++i;
  }
  EXPECT_EQ(platform::GbkToUtf16(noise), expected);
}

// ---------------------------------------------------------------------------
// Edge cases

TEST(GbkColumns, OffsetAndColumnConversions) {
  // The text is three bytes, with the two-byte character in columns 0 and 1. The function returns
  // the first column of the character at the offset and sets off to its last: offsets 0 and 1 both
  // give 0 and 1, offset 2 gives 2 and 2.
  const std::string zh = G("中") + "a";
  int off = 0;
  EXPECT_EQ(OffsetToColumn(zh, off), 0);
  EXPECT_EQ(off, 1);
  off = 1;
  EXPECT_EQ(OffsetToColumn(zh, off), 0);
  EXPECT_EQ(off, 1);
  off = 2;
  EXPECT_EQ(OffsetToColumn(zh, off), 2);
  EXPECT_EQ(off, 2);
  off = 6;  // beyond the end pads
  EXPECT_EQ(OffsetToColumn(zh, off), 6);
  EXPECT_EQ(off, 6);

  // Columns count from 1 here. Column 2 is the second half of the first character and stays 2,
  // while -2 asks for the next character's start, 3. Beyond the end positions simply go on.
  EXPECT_EQ(ColumnToPosition(zh, 2), 2);
  EXPECT_EQ(ColumnToPosition(zh, -2), 3);
  EXPECT_EQ(ColumnToPosition(zh, 3), 3);
  EXPECT_EQ(ColumnToPosition(zh, 1), 1);
  EXPECT_EQ(ColumnToPosition(zh, 4), 4);
  EXPECT_EQ(ColumnToPosition(zh, 7), 7);
  // Bytes 1 and 2 are the character, 3 and 4 the code, and 5 the letter, which stands in visible
  // column 3.
  const std::string coded = G("中") + Code(0x81, 0x80) + "a";
  EXPECT_EQ(ColumnToPosition(coded, 3), 5);  // the code is skipped
  EXPECT_EQ(ColumnToPosition(coded, -2), 5);
  // The extreme columns stay within range.
  constexpr int kMaxInt = std::numeric_limits<int>::max();
  constexpr int kMinInt = std::numeric_limits<int>::min();
  EXPECT_EQ(ColumnToPosition(zh, kMaxInt), kMaxInt);
  // The smallest int has no positive counterpart, so this column cannot simply be negated; the
  // result is held at the largest int.
  EXPECT_EQ(ColumnToPosition(zh, kMinInt), kMaxInt);
  // An offset among the codes that end a text is the column after it.
  off = 6;
  // Offset 6 is the second byte of the first trailing code. The visible text fills columns 0 to 2,
  // so the answer is 3.
  EXPECT_EQ(OffsetToColumn(coded + Code(0x81, 0x80) + Code(0x81, 0x80), off), 3);
  EXPECT_EQ(off, 3);
  off = 1;
  EXPECT_EQ(OffsetToColumn(Code(0x81, 0x80) + Code(0x81, 0x80), off), 0);
  EXPECT_EQ(off, 0);
  off = kMinInt;  // before the start of a text of codes only
  EXPECT_EQ(OffsetToColumn(Code(0x81, 0x80), off), kMinInt);
  EXPECT_EQ(off, kMinInt);
  EXPECT_EQ(ColumnToOffset(zh, kMaxInt, false), kMaxInt);
  int wide = kMaxInt;
  // The text has four bytes, two of them visible, and the rest of the count is padding: 2 + (max -
  // 4) is max - 2. The width with codes shown would be 8 + (max - 4), past the range, and is held
  // at the maximum.
  EXPECT_EQ(MeasureDisplayWidth(Code(0x81, 0x80) + "ab", wide), kMaxInt - 2);
  EXPECT_EQ(wide, kMaxInt);

  // With codes shown, a column inside a code's name gives its second byte.
  const std::string named = Code(0x81, 0x80) + "ab";  // 黑色字: 6 columns
  EXPECT_EQ(ColumnToOffset(named, 2, true), 1);
  EXPECT_EQ(ColumnToOffset(named, 6, true), 2);
  EXPECT_EQ(ColumnToOffset(named, 0, false), 0);
  // With the code hidden, column 1 is the "b" at byte 3. Column 5 lies three past the two visible
  // columns and so three past the four bytes, giving 7.
  EXPECT_EQ(ColumnToOffset(named, 1, false), 3);
  EXPECT_EQ(ColumnToOffset(named, 5, false), 7);
  EXPECT_EQ(ColumnToOffset(zh, 1, false), 1);

  int n = -1;
  EXPECT_EQ(MeasureDisplayWidth(named, n), 2);
  EXPECT_EQ(n, 8);
  n = 3;
  // Three bytes cover the code and the "a": one column hidden, 6 + 1 shown.
  EXPECT_EQ(MeasureDisplayWidth(named, n), 1);
  EXPECT_EQ(n, 7);
  n = 10;
  // Ten bytes are six more than the text has, and both widths grow by six: 2 to 8 and 8 to 14.
  EXPECT_EQ(MeasureDisplayWidth(named, n), 8);
  EXPECT_EQ(n, 14);
  n = -1;
  EXPECT_EQ(MeasureDisplayWidth("ab\xB0", n), 2);  // a broken unit counts nothing
  EXPECT_EQ(DisplayWidth(named, 10), 8);
  // A masked caret code is hidden like any code and shown as its characters.
  const std::string masked = "a" + Code(0x89, 0xDE) + Code(0x89, 0xDE) + "b";
  // 0xDE is the caret, 0x5E, with the high bit set. Shown, the text reads as four columns; hidden,
  // only the two letters remain.
  n = -1;
  EXPECT_EQ(MeasureDisplayWidth(masked, n), 2);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ColumnToOffset(masked, 2, true), 3);
  EXPECT_EQ(ColumnToOffset(masked, 1, false), 1);
  EXPECT_EQ(ColumnToPosition(masked, 2), 6);
  // A byte count that ends inside a two-byte character still counts that character's full width.
  EXPECT_EQ(DisplayWidth(zh, 1), 2);
}

// Pins down results that differ between similar functions, above all for empty and all-blank text:
// an empty run counts as 1, LeadingBlankLength gives 0 when nothing follows the blanks, and
// SkipBlanksAndCodes gives their full length.
TEST(GbkSmall, ClassesAndRuns) {
  EXPECT_TRUE(IsAsciiAlnum('a'));
  EXPECT_FALSE(IsAsciiAlnum(0xB0));
  EXPECT_TRUE(IsBlank(0x7F));
  EXPECT_FALSE(IsBlank('\t'));
  EXPECT_EQ(CountRunOfFirstByte("aaab", -1), 3);
  EXPECT_EQ(CountRunOfFirstByte("aaab", 2), 2);
  EXPECT_EQ(CountRunOfFirstByte("", 5), 1);
  const std::string run = "ab" + G("中文") + kV;
  // A run ends where the kind of character changes: letters, then Chinese characters, then table
  // lines, which form a kind of their own although they are two bytes wide too.
  EXPECT_EQ(LeadingRunLength(run, -1), 2);
  EXPECT_EQ(LeadingRunLength(run.substr(2), -1), 4);
  EXPECT_EQ(LeadingRunLength(kV + kH + "a", -1), 4);
  // Blank, tab, the two code bytes and the soft blank make 5. The tab counts here although IsBlank
  // rejects it.
  EXPECT_EQ(LeadingBlankLength(" \t" + Code(0x81, 0x80) +
                               "\x7F"
                               "a"),
            5);
  EXPECT_EQ(LeadingBlankLength("  "), 0);
  EXPECT_EQ(LeadingBlankLength(" \xB0"), 0);
  EXPECT_EQ(SkipBlanksAndCodes(" " + Code(0x81, 0x80) + "x"), 3);
  EXPECT_EQ(SkipBlanksAndCodes("  "), 2);
  int count = -1;
  EXPECT_EQ(SkipControlCodes(Code(0x81, 0x80) + Code(0x94, 0x80) + "x", &count), 4);
  EXPECT_EQ(count, 4);
  // Two digits and the terminator, which the string comparison below relies on.
  char hex[3] = {};
  FormatHexByte(hex, 0xA9);
  EXPECT_STREQ(hex, "A9");
  std::uint16_t words[4];
  FillWords(words, 4, 7);
  words[2] = 9;
  EXPECT_EQ(FindWord(words, 4, 9), words + 2);
  // The 9 is at index 2, outside the first two words, so the search must not find it.
  EXPECT_EQ(FindWord(words, 2, 9), nullptr);
  std::string buf = "n=";
  EXPECT_EQ(AppendNumber(buf, -42), 5);
  EXPECT_EQ(AppendText(buf, "!"), 6);
  EXPECT_EQ(buf, "n=-42!");
}

// The table checks both sides of each limit of the code space. The loop then checks one direction
// only: a pair the code page maps must be accepted, while an accepted pair need not have a
// mapping.
TEST(GbkSmall, ValidGbkCharMatchesTheCodeSpace) {
  struct Case {
    int lead, second;
    bool valid;
  } cases[] = {{0x81, 0x40, true},  {0x80, 0x40, false}, {0xFF, 0x40, false}, {0x81, 0x7F, false}, {0x81, 0xFF, false},
               {0x81, 0x3F, false}, {0xF8, 0xA1, false}, {0xF7, 0xA1, true},  {0xAA, 0xA1, false}, {0xAA, 0xA0, true},
               {0xA1, 0xA0, false}, {0xA1, 0xA1, true},  {0xD7, 0xF9, true},  {0xD7, 0xFA, false}, {0xB0, 0xA1, true}};
  for (const auto& c : cases) EXPECT_EQ(IsValidGbkChar(c.lead, c.second), c.valid) << c.lead << " " << c.second;
  // Every character of the code page outside its user-defined areas is
  // accepted.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int second = 0x40; second <= 0xFE; ++second) {
      char16_t u = platform::Cp936PairToUnicode(lead, second);
      // U+E000 to U+F8FF is the private use area, where user-defined characters are mapped; the
      // function may refuse those.
      if (u == platform::kNoChar || (u >= 0xE000 && u <= 0xF8FF)) continue;
      ASSERT_TRUE(IsValidGbkChar(lead, second)) << lead << " " << second;
    }
  }
}

TEST(GbkSmall, ExpandTabs) {
  std::string t = "a\tb";
  // A tab is expanded only while length plus tab width stays below the room. Here 3 + 8 is not
  // below 11, so the text is left alone.
  EXPECT_EQ(ExpandTabs(t, 3 + 8, 8), 3);  // room equal to the width: nothing
  EXPECT_EQ(t, "a\tb");
  t = G("中") + "\tb";
  EXPECT_EQ(ExpandTabs(t, 100, 8), 9);
  EXPECT_EQ(t, G("中") + "      b");
  t = "\t\t\t";
  // The room is 19. The length goes from 3 to 10 to 17, and 17 + 8 would pass the room, so the
  // third tab stays.
  EXPECT_EQ(ExpandTabs(t, 3 + 16, 8), 17);  // the second expansion leaves too little room
  EXPECT_EQ(t, std::string(16, ' ') + "\t");
  t = "a\tb";
  EXPECT_EQ(ExpandTabs(t, 100, 99), 9);  // an odd width falls back to 8
  t = "a\t\xB0";
  ExpandTabs(t, 100, 4);
  EXPECT_EQ(t, "a   ");
  // The tab already stands on a tab stop, column 2, and still advances a full width of two blanks.
  t = "ab\tc";
  EXPECT_EQ(ExpandTabs(t, 100, 2), 5);
  EXPECT_EQ(t, "ab  c");
}

// A final dot starts an extension only if at most three bytes and no separator follow it. Thus
// ".text" is kept and the new extension added after it, and the dot in "x.y/a" belongs to the
// directory although just three bytes follow.
TEST(GbkSmall, SetFileExtension) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"report", "report.vtd"},           {"report.txt", "report.vtd"}, {"report.t", "report.vtd"},
      {"report.text", "report.text.vtd"}, {"report.", "report.vtd"},    {"x.y/a", "x.y/a.vtd"},
      {"x.y\\a", "x.y\\a.vtd"},           {"dir.d/a.b", "dir.d/a.vtd"}, {"C:\\x.y\\a.DOC", "C:\\x.y\\a.vtd"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    SetFileExtension(name, "vtd");
    EXPECT_EQ(name, c.expected) << c.name;
  }
  // A trail byte 0x5C is not a separator.
  std::string gbk = "a.b" + Pair(0x81, 0x5C);
  SetFileExtension(gbk, "vtd");
  EXPECT_EQ(gbk, "a.vtd");
}

// A window that does not touch the range stays where it is. One that does keeps its height of 100
// and its left edge and goes to the top or bottom of the work area, one unit inside the edge: 1 to
// 101, or 499 to 599.
TEST(GbkSmall, MoveWindowOutOfRange) {
  const ScreenRect work{0, 0, 800, 600};
  ScreenRect w{10, 100, 210, 200};
  auto same = MoveWindowOutOfRange(w, 300, 20, work);
  EXPECT_EQ(same.top, 100);
  same = MoveWindowOutOfRange(w, 50, 20, work);
  EXPECT_EQ(same.top, 100);
  auto down = MoveWindowOutOfRange(w, 90, 20, work);  // overlaps; no room above
  EXPECT_EQ(down.bottom, 599);
  EXPECT_EQ(down.top, 499);
  auto up = MoveWindowOutOfRange({10, 350, 210, 450}, 400, 20, work);
  EXPECT_EQ(up.top, 1);
  EXPECT_EQ(up.bottom, 101);
  EXPECT_EQ(up.left, 10);
}

TEST(GbkTrim, BlanksAndTrimming) {
  std::string t = "  ab \x7F \xB0";
  // The result matches the two leading blanks, which stay. The trailing blanks, the soft blank and
  // the lone lead byte are all cut.
  EXPECT_EQ(TrimBlanks(t), 2);
  EXPECT_EQ(t, "  ab");
  t = G("中") + "  ";
  CutTrailingBlanks(t);
  EXPECT_EQ(t, G("中"));
  EXPECT_EQ(TrimmedLength("ab  "), 2);
  EXPECT_EQ(TrimmedLength("ab \xB0"), 4);  // a broken unit counts its lead byte
  EXPECT_EQ(TrimmedLengthN("ab  cd", 4), 2);
  EXPECT_EQ(TrimmedLength(""), 0);
  // Six bytes. Plain trimming removes only the last blank, because the code before it counts as
  // content; visible trimming looks past the code and the blank before it and reaches 2.
  const std::string coded = "ab " + Code(0x81, 0x80) + " ";
  EXPECT_EQ(TrimmedLength(coded), 5);
  EXPECT_EQ(VisibleTrimmedLength(coded), 2);
  EXPECT_EQ(VisibleTrimmedLengthN(coded, 3), 2);

  int n = -1;
  EXPECT_EQ(FindTrailingBlankRun("ab \x7F  ", n), 2);
  EXPECT_EQ(n, 2);
  n = -1;
  EXPECT_EQ(FindTrailingBlankRun("ab  \x7F", n), 3);
  EXPECT_EQ(n, 2);
  n = -1;
  EXPECT_EQ(FindTrailingBlankRun("ab", n), 0);
  EXPECT_EQ(n, 2);
  // On input n limits the search to the first three bytes, "ab "; on output it is their length
  // without the trailing blank.
  n = 3;
  EXPECT_EQ(FindTrailingBlankRun("ab cd", n), 0);
  EXPECT_EQ(n, 2);

  const std::string full = G("　") + G("　") + "x";
  // With a negative limit blanks are counted, up to its absolute value, and the given character is
  // ignored, so it may be null. With a positive limit repeats of the given character are counted.
  EXPECT_EQ(CountMatchingLead("   ab", 5, nullptr, -2), 2);
  EXPECT_EQ(CountMatchingLead("\x7F\x7F"
                              "a",
                              3, "x", -5),
            2);
  EXPECT_EQ(CountMatchingLead(full, 5, full.data(), 10), 4);
  // Three bytes have room for only one whole full-width space, so the count stops at 2 rather than
  // inside a character.
  EXPECT_EQ(CountMatchingLead(full, 5, full.data(), 3), 2);
  EXPECT_EQ(CountMatchingLead("--a", 3, "-", 10), 2);

  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the \x7F escape.
  t = "a\x7F"
      "b" +
      G("中") + "\x7F\x81";
  RemoveSoftSpaces(t);
  EXPECT_EQ(t, "ab" + G("中"));
  EXPECT_EQ(SkipFullWidthSpaces(full), 0);
  // The position counts from 1: the letter is 1, the full-width space 2 and 3, and the character
  // after it 4. The line above has no such character and gives 0.
  EXPECT_EQ(SkipFullWidthSpaces("a" + G("　") + G("中")), 4);
}

TEST(GbkSearch, FindingText) {
  // 0x5C and 0x41 may be trail bytes: 怖 is 0xB2 0x5C, 丂 is 0x81 0x41.
  const std::string t = G("怖") + "\\" + Pair(0x81, 0x41) + "A" + "aBc";
  // Two conventions meet in this test. FindChar, FindLastChar and FindText count from 0 and give
  // -1 for a miss; FindAsciiChar, FindCharPosition, FindDoubleByteChar and FindTextPosition count
  // from 1 and give 0. The same "A" is therefore 5 for one and 6 for another.
  EXPECT_EQ(FindChar(t, '\\'), 2);
  EXPECT_EQ(FindChar(t, 'A'), 5);
  EXPECT_EQ(FindChar(t, 'z'), -1);
  EXPECT_EQ(FindLastChar("a\\b\\", '\\', -1), 3);
  EXPECT_EQ(FindLastChar("a\\b\\", '\\', 3), 1);
  EXPECT_EQ(FindAsciiChar(t, 'A', -1), 6);
  EXPECT_EQ(FindAsciiChar(t, 'A', 5), 0);
  EXPECT_EQ(FindCharPosition(t, '\\'), 3);
  const std::string digits = G("零一二三");
  const std::string two = G("二");
  EXPECT_EQ(FindDoubleByteChar(digits, two.data()), 5);
  EXPECT_EQ(FindDoubleByteChar(digits, G("四").data()), 0);
  EXPECT_EQ(FindText(t, "abc", true), 6);
  EXPECT_EQ(FindText(t, "abc", false), -1);
  EXPECT_EQ(FindText(t, "\\A", false), -1);  // would start inside 丂
  EXPECT_EQ(FindText(t, "", false), 0);
  EXPECT_EQ(FindText(G("中文中文"), G("文"), false), 2);
  EXPECT_EQ(FindTextPosition("xxab", "ab"), 3);
  EXPECT_EQ(FindTextPosition("xxab", "ba"), 0);
  int distance = -1;
  const std::string last = "a" + G("中") + Code(0x81, 0x80);
  // The character starts at offset 1 of five bytes, and the distance of 4 runs from there to the
  // end, including the code behind it.
  EXPECT_EQ(LastCharStart(last, &distance), 1);
  EXPECT_EQ(distance, 4);
  EXPECT_EQ(LastCharStart(Code(0x81, 0x80), &distance), -1);
  EXPECT_EQ(CountCharacters("a b" + G("中"), -1), 3);
  // Four bytes end in the middle of the last character, which is then not counted.
  EXPECT_EQ(CountCharacters("a b" + G("中"), 4), 2);
}

TEST(GbkPlain, StrippingCodes) {
  const std::string masked = Code(0x89, 0xDE) + Code(0x89, 0xDE);  // masked "^^"
  const std::string t = "a" + Code(0x81, 0x80) + "\x7F" + masked + G("中");
  std::string out;
  // The flag decides about masked codes: false drops them with the others, true writes out the
  // characters they stand for. The soft blank becomes a plain one either way.
  EXPECT_EQ(StripControlCodes(out, t, false), 4);
  EXPECT_EQ(out, "a " + G("中"));
  EXPECT_EQ(StripControlCodes(out, t, true), 6);
  EXPECT_EQ(out, "a ^^" + G("中"));
  std::string same = t;
  StripControlCodes(same, true);
  EXPECT_EQ(same, "a ^^" + G("中"));

  std::string s = "ab" + Code(0x81, 0x80) + " \x7F  \xB0";
  EXPECT_EQ(StripCodesAndTrim(s, static_cast<int>(s.size())), 2);
  // A damaged unit whose second byte is 0x20 stays whole.
  s = "ab" + Pair(0xB0, 0x20) + "  ";
  EXPECT_EQ(StripCodesAndTrim(s, static_cast<int>(s.size())), 4);
  EXPECT_EQ(s, "ab" + Pair(0xB0, 0x20));
  s = "ab" + Code(0x81, 0x80) + " \x7F";
  // A length of -1 removes the codes but trims nothing, so both blanks remain, the soft one as a
  // plain blank.
  EXPECT_EQ(StripCodesAndTrim(s, -1), 4);
  EXPECT_EQ(s, "ab  ");

  s = "  Hello   " + Code(0x81, 0x80) + "world  " + G("中") + "  x \x7F";
  // Blanks between one-byte words shrink to a single one, even with a code among them; blanks next
  // to a two-byte character and at the ends go entirely. That leaves 11 + 2 + 1 bytes.
  EXPECT_EQ(SqueezeText(s), 14);
  EXPECT_EQ(s, "Hello world" + G("中") + "x");

  s = "a\x01 " + kV + Code(0x81, 0x80) + Pair(0xA3, 0xC1) + "\x7F" + G("中");
  std::string keep = s;
  // The first mode drops the control byte, the table line and the code but keeps blanks and the
  // full-width letter. The second also drops both kinds of blank and turns the full-width letter,
  // 0xA3 0xC1, into plain "A", 0x41.
  EXPECT_EQ(ExtractPlainText(keep, false), 7);
  EXPECT_EQ(keep, "a " + Pair(0xA3, 0xC1) + "\x7F" + G("中"));
  EXPECT_EQ(ExtractPlainText(s, true), 4);
  EXPECT_EQ(s, "aA" + G("中"));

  s = G("　") +
      "a\x1e"
      "b\x01\x1b" +
      G("中") + "\xB0";
  // The full-width space becomes two blanks and 0x1E a hyphen; 0x01 and the lone lead byte
  // disappear, while 0x1B is kept.
  EXPECT_EQ(CleanImportedLine(s), 8);
  EXPECT_EQ(s, "  a-b\x1b" + G("中"));

  unsigned char lastByte = 0;
  std::string copied;
  // The soft blank at the end is reported through lastByte as a plain blank but is neither copied
  // nor counted. The output string is optional, as the null in the next call shows.
  EXPECT_EQ(CopyVisibleText("\x01"
                            "ab" +
                                Code(0x81, 0x80) + G("中") + "\x7F",
                            &lastByte, &copied),
            4);
  EXPECT_EQ(copied, "ab" + G("中"));
  EXPECT_EQ(lastByte, ' ');
  EXPECT_EQ(CopyVisibleText("x" + G("中") + "y", &lastByte, nullptr), 4);
  EXPECT_EQ(lastByte, 'y');

  EXPECT_EQ(FirstVisibleChar(Code(0x81, 0x80) + "\x01"
                                                "a"),
            'a');
  // A two-byte character is reported as a blank, so this result cannot be told apart from that of
  // an empty text.
  EXPECT_EQ(FirstVisibleChar(G("中") + "a"), ' ');
  EXPECT_EQ(FirstVisibleChar(""), ' ');

  // The count is of characters, not bytes, and is nonzero only if one character fills the text.
  // Blanks around it and codes anywhere are passed over, but a blank between the characters gives
  // 0.
  EXPECT_EQ(RepeatedCharCount("  ---  "), 3);
  EXPECT_EQ(RepeatedCharCount(Code(0x81, 0x80) + "==" + Code(0x81, 0x80) + "="), 3);
  EXPECT_EQ(RepeatedCharCount(G("＝＝")), 2);
  EXPECT_EQ(RepeatedCharCount("-- -"), 0);
  EXPECT_EQ(RepeatedCharCount("-+"), 0);
  EXPECT_EQ(RepeatedCharCount("   "), 0);
}

struct TransformCase {
  std::string in;
  // Modes 2 and 3 change to the small and capital form, 6 and 7 step to the next and previous
  // character. Adding 0x20 leaves control codes alone.
  int mode;
  int result;
  std::string out;
};

// Plain characters and GBK pairs step in a ring: "~" goes to "!", and 0xFE 0xFE to 0x81 0x40.
// Control codes carry from parameter to class, so (0x81, 0xFF) goes to (0x82, 0x80), but they stop
// at both ends and give 0 there. Where the result is 0 the output still holds the input character.
TEST(GbkPlain, TransformCharacter) {
  const std::vector<TransformCase> cases = {
      {"~", 6, 1, "!"},
      {"a", 6, 1, "b"},
      {" ", 6, 0, " "},
      {"!", 7, 1, "~"},
      {"b", 7, 1, "a"},
      {"A", 2, 1, "a"},
      {"a", 3, 1, "A"},
      {"1", 2, 0, "1"},
      {Pair(0xA3, 0xC1), 2, 1, Pair(0xA3, 0xE1)},
      {Pair(0xA3, 0xE1), 3, 1, Pair(0xA3, 0xC1)},
      {G("壹"), 2, 1, G("一")},
      {G("。"), 2, 1, G("．")},
      {G("千"), 3, 1, G("仟")},
      {G("九"), 6, 1, G("十")},
      {G("玖"), 6, 1, G("拾")},
      {G("壬"), 6, 1, G("癸")},
      {G("戌"), 6, 1, G("亥")},
      {G("亥"), 6, 1, Pair(0xBA, 0xA6)},  // 亥 is 0xBA 0xA5: its GBK code is stepped
      {G("十"), 7, 1, G("九")},
      {G("乙"), 7, 1, G("甲")},
      {G("○"), 7, 1, Pair(0xA1, 0xEF)},
      {Pair(0x81, 0xFE), 6, 1, Pair(0x82, 0x40)},
      {Pair(0xFE, 0xFE), 6, 1, Pair(0x81, 0x40)},
      {Pair(0x81, 0x40), 7, 1, Pair(0xFE, 0xFE)},
      {Pair(0x81, 0xFF), 6, 0, Pair(0x81, 0xFF)},
      {Pair(0x81, 0x7E), 6, 1, Pair(0x81, 0x80)},  // never the pair 0x81 0x7F
      {Pair(0x81, 0x80), 7, 1, Pair(0x81, 0x7E)},
      {Code(0x81, 0x80), 6, 1, Code(0x81, 0x81)},
      {Code(0x81, 0xFF), 6, 1, Code(0x82, 0x80)},
      {Code(0x9F, 0xFF), 6, 0, Code(0x9F, 0xFF)},
      {Code(0x82, 0x80), 7, 1, Code(0x81, 0xFF)},
      {Code(0x81, 0x80), 7, 0, Code(0x81, 0x80)},
      {Code(0x81, 0x80), 6 + 0x20, 0, Code(0x81, 0x80)},
      {"a", 9, 0, "a"},
  };
  for (const auto& c : cases) {
    // Filled with "x" so that the comparison as a string succeeds only if the function writes the
    // terminator, after one byte or two.
    char out[3] = {'x', 'x', 'x'};
    EXPECT_EQ(TransformCharacter(c.in.data(), out, c.mode), c.result) << platform::GbkToUtf8(c.in) << " " << c.mode;
    EXPECT_EQ(std::string(out), c.out) << platform::GbkToUtf8(c.in) << " " << c.mode;
  }
}

// ---------------------------------------------------------------------------
// Memory line readers

struct ReadCase {
  std::string input;
  int capacity;
  // A result of 1 means the text goes on in the next line, after a soft return or because the line
  // was full; 0 means a real end of line or of the input.
  std::vector<std::pair<int, std::string>> lines;  // result and line, until -1
  // An end mark, 0x1A or a zero byte, is not consumed, so it stays at the front of this rest and
  // further calls keep returning -1.
  std::string left;                                // what stays unread
};

// Covers the kinds of line end, bytes that are dropped inside a line, and full lines. Capacity
// counts bytes and a character is never split: with room for 2, a letter followed by two Chinese
// characters gives three lines, and with room for 3 only two.
TEST(GbkRead, GbkLinesFromMemory) {
  const std::string zh = G("中文");
  const std::vector<ReadCase> cases = {
      {"abc\r\r\nmore", 100, {{1, "abc"}, {0, "more"}}, ""},
      {"\x1a"
       "abc",
       100,
       {},
       "\x1a"
       "abc"},
      {"a\r\nb\nc\rd", 100, {{0, "a"}, {0, "b"}, {0, "c"}, {0, "d"}}, ""},
      {"a\r\r\rb", 100, {{1, "a"}, {0, "b"}}, ""},
      {"a\x0c"
       "b\x0c\nc",
       100,
       {{0, "ab"}, {0, "c"}},
       ""},
      {"a\x0c\x1a", 100, {{0, "a"}}, "\x1a"},
      {"ab\x1a"
       "cd",
       100,
       {{0, "ab"}},
       "\x1a"
       "cd"},
      {std::string("ab\0cd", 5), 100, {{0, "ab"}}, std::string("\0cd", 3)},
      {"a\x8d\nb\x8c\nc", 100, {{1, "a"}, {1, "b"}, {0, "c"}}, ""},
      {"\x8d"
       "A"
       "x",
       100,
       {{0,
         "\x8d"
         "Ax"}},
       ""},
      // An old soft-return lead before any other control byte is dropped: the
      // control byte never lands inside a line, and an end mark still ends.
      {"a\x8d\r\nb", 100, {{0, "a"}, {0, "b"}}, ""},
      {"a\x8c\x1a"
       "b",
       100,
       {{0, "a"}},
       "\x1a"
       "b"},
      {"a\x8d", 100, {{0, "a"}}, ""},
      {"a\x01\x02\tb\x1b", 100, {{0, "a\tb\x1b"}}, ""},
      {"\xB0\n"
       "x",
       100,
       {{0, ""}, {0, "x"}},
       ""},
      {"abcdef", 4, {{1, "abcd"}, {0, "ef"}}, ""},
      {"a" + zh, 2, {{1, "a"}, {1, zh.substr(0, 2)}, {0, zh.substr(2)}}, ""},
      {"a" + zh, 3, {{1, "a" + zh.substr(0, 2)}, {0, zh.substr(2)}}, ""},
      {"", 10, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string_view in = c.input;
    // One string serves all calls of a case, so text left over from an earlier line would show up
    // in the comparison.
    std::string line;
    for (const auto& [result, text] : c.lines) {
      EXPECT_EQ(ReadGbkLineFromMemory(line, c.capacity, in), result);
      EXPECT_EQ(line, text);
    }
    std::string_view before = in;
    EXPECT_EQ(ReadGbkLineFromMemory(line, c.capacity, in), -1);
    // The pointer is compared too: a call that finds nothing to read must leave the view exactly
    // where it was.
    EXPECT_EQ(in.data(), before.data());
    EXPECT_EQ(std::string(in), c.left);
  }
}

// Writes the low byte first whatever the machine's own byte order. A character outside the basic
// plane is two units and so becomes four bytes.
std::string Utf16Le(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST(GbkRead, UnicodeLinesFromMemory) {
  std::string bytes = Utf16Le(
      u"ab\r\ncd\r\r\n中文\U0001F600x\x0c\nend\x1a"
      u"after");
  std::string_view in = bytes;
  std::string line;
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 100, in), 0);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 100, in), 1);
  EXPECT_EQ(line, "cd");
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 100, in), 0);
  EXPECT_EQ(line, G("中文") + "x");  // the emoji has no GBK form
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 100, in), 0);
  EXPECT_EQ(line, "end");
  // The end mark and the five letters after it, twelve bytes, must stay unread, which makes the
  // next call return -1.
  EXPECT_EQ(in.size(), Utf16Le(u"\x1a"
                               u"after")
                           .size());
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 100, in), -1);

  std::string narrow = Utf16Le(u"a中b");
  in = narrow;
  // The capacity counts GBK bytes, not UTF-16 units: the letter and the Chinese character would
  // need three, so the line ends after the letter and 1 reports that more follows.
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 2, in), 1);
  EXPECT_EQ(line, "a");
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 2, in), 1);
  EXPECT_EQ(line, G("中"));
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 2, in), 0);
  EXPECT_EQ(line, "b");
  // An odd byte at the end is no unit.
  std::string odd = Utf16Le(u"a") + "b";
  in = odd;
  EXPECT_EQ(ReadUnicodeLineFromMemory(line, 10, in), 0);
  EXPECT_EQ(line, "a");
}

TEST(GbkRead, SingleCharacterConversions) {
  // Has no room for a terminator: the function writes only the bytes it counts, so the two-byte
  // result is compared with an explicit length.
  char out[2];
  EXPECT_EQ(UnicodeCharToGbk(out, u'A'), 1);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(UnicodeCharToGbk(out, 0x4E2D), 2);
  EXPECT_EQ(std::string(out, 2), "\xD6\xD0");
  EXPECT_EQ(UnicodeCharToGbk(out, 0x20AC), 0);  // the euro sign is one byte in the code page
  EXPECT_EQ(UnicodeCharToGbk(out, 0xD83D), 0);
  char16_t u = 0;
  EXPECT_EQ(GbkCharToUnicode(u, "\xD6\xD0"), 2);
  EXPECT_EQ(u, 0x4E2D);
  // The result is 2 for a one-byte character as well, so it cannot be used to step through the GBK
  // text. Pairs without a mapping give 0.
  EXPECT_EQ(GbkCharToUnicode(u, "A"), 2);
  EXPECT_EQ(u, u'A');
  EXPECT_EQ(GbkCharToUnicode(u, "\x80\x40"), 0);
  EXPECT_EQ(GbkCharToUnicode(u, "\xFF\x40"), 0);
  EXPECT_EQ(GbkCharToUnicode(u, "\x81\x7F"), 0);
}

}  // namespace

}  // namespace gbk_text_cases
