#include "textcore/line_break.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/cp936.h"

using platform::G;
using namespace textcore;

namespace {

bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

int Columns(std::string_view s) {
  int w = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80 && i + 1 < s.size()) {
      const auto t = static_cast<unsigned char>(s[i + 1]);
      if (!(t >= 0x21 && t <= 0x3F)) w += 2;
      i += 2;
    } else {
      ++w;
      ++i;
    }
  }
  return w;
}

// The last unit of a piece (1 or 2 bytes).
std::string_view LastUnit(std::string_view s) {
  std::size_t i = 0;
  std::size_t last = 0;
  while (i < s.size()) {
    last = i;
    i += static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
  }
  return s.substr(last);
}

std::string_view FirstUnit(std::string_view s) {
  return s.substr(0, !s.empty() && static_cast<unsigned char>(s[0]) >= 0x80 ? 2 : 1);
}

std::vector<std::string> Paragraphs() {
  std::ifstream in(EFAD_TEST_DATA "/data/zh_paragraphs.gbk", std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

// Every paragraph at every width, with and without hanging punctuation: the
// pieces give back the paragraph less the removed blanks, fit the width,
// and keep punctuation and numbers where they belong.
TEST(LineBreakParagraphs, RealChineseText) {
  const std::vector<std::string> paragraphs = Paragraphs();
  ASSERT_GT(paragraphs.size(), 50u);
  int breaks = 0;
  for (const std::string& paragraph : paragraphs) {
    for (int width = 10; width <= 80; ++width) {
      for (bool hang : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "width " << width << " hang " << hang << " text " << platform::GbkToUtf8(paragraph));
        std::vector<std::string> pieces;
        std::vector<bool> atBlank;  // the break removed a blank between the pieces
        std::string rest = paragraph;
        std::size_t removed = 0;
        for (int guard = 0; guard < 1000; ++guard) {
          const std::string before = rest;
          const int k = FindLineBreak(rest, width, hang);
          if (k == 0) {
            ASSERT_LE(Columns(rest), width);
            pieces.push_back(rest);
            break;
          }
          ASSERT_GT(k, 0);
          ASSERT_LE(static_cast<std::size_t>(k), rest.size());
          if (rest.size() != before.size()) {
            ASSERT_EQ(before.size(), rest.size() + 1);
            ASSERT_TRUE(before[k] == ' ' || before[k] == 0x7F);
            ASSERT_EQ(before.substr(0, k) + before.substr(k + 1), rest);
            ++removed;
            atBlank.push_back(true);
          } else {
            ASSERT_EQ(before, rest);
            atBlank.push_back(false);
          }
          pieces.push_back(rest.substr(0, k));
          rest.erase(0, k);
          ++breaks;
          if (rest.empty()) break;  // hanging marks took the rest
        }
        std::size_t total = 0;
        for (const std::string& p : pieces) total += p.size();
        ASSERT_EQ(total + removed, paragraph.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          const std::string& piece = pieces[i];
          ASSERT_FALSE(piece.empty());
          ASSERT_LE(Columns(piece), width + (hang ? 6 : 0)) << platform::GbkToUtf8(piece);
          if (i + 1 == pieces.size()) continue;
          const std::string& next = pieces[i + 1];
          // A number is kept whole unless it is longer than half the width.
          const std::string_view a = LastUnit(piece);
          const std::string_view b = FirstUnit(next);
          const bool pointAfterDigit = a == "." && piece.size() > 1 && IsDigitByte(piece[piece.size() - 2]);
          const bool pointBeforeDigit = b == "." && next.size() > 1 && IsDigitByte(next[1]);
          const bool digitsMeet = (IsDigitByte(a[0]) && IsDigitByte(b[0])) || (pointAfterDigit && IsDigitByte(b[0])) ||
                                  (IsDigitByte(a[0]) && pointBeforeDigit);
          if (digitsMeet) {
            std::size_t run = 0;
            while (run < piece.size() &&
                   (IsDigitByte(piece[piece.size() - 1 - run]) || piece[piece.size() - 1 - run] == '.'))
              ++run;
            EXPECT_GT(static_cast<int>(run), width / 2) << platform::GbkToUtf8(piece);
          }
          // Punctuation rules at wide widths; a blank in the text is a break
          // the text itself offers.
          if (width >= 21 && !atBlank[i]) {
            EXPECT_FALSE(IsClosingPunctuation(b) && b[0] != '.')
                << platform::GbkToUtf8(piece) << " | " << platform::GbkToUtf8(next);
            EXPECT_FALSE(IsOpeningPunctuation(a)) << platform::GbkToUtf8(piece) << " | " << platform::GbkToUtf8(next);
          }
        }
      }
    }
  }
  EXPECT_GT(breaks, 10000);
}

TEST(LineBreakFind, Rules) {
  const std::string ten = G("一二三四五六七八九十");
  std::string line = "short line";
  EXPECT_EQ(FindLineBreak(line, 20, true), 0);

  // The first character that overflows a width of 20 is a comma.
  line = ten + G("，后面");
  EXPECT_EQ(FindLineBreak(line, 20, true), 22);  // the comma hangs
  line = ten + G("，后面");
  EXPECT_EQ(FindLineBreak(line, 20, false), 18);  // 十 goes down with it

  // A long word is broken where it overflows, a short one moves whole.
  line = "ab abcdefghijkl";
  EXPECT_EQ(FindLineBreak(line, 10, false), 10);
  line = "abcdef ghij";
  EXPECT_EQ(FindLineBreak(line, 10, false), 6);
  EXPECT_EQ(line, "abcdefghij");  // the blank at the break is gone

  // A decimal number stays whole; its point does not hang.
  line = "abcdefg 3.14";
  EXPECT_EQ(FindLineBreak(line, 10, true), 7);
  EXPECT_EQ(line.substr(7), "3.14");
  line = "abcdefgh 3.1";
  EXPECT_EQ(FindLineBreak(line, 10, true), 8);

  // An opening bracket that would end the line moves down.
  line = ten + G("（注）");
  EXPECT_EQ(FindLineBreak(line, 22, false), 20);
  line = ten + "(ab)";
  EXPECT_EQ(FindLineBreak(line, 21, false), 20);

  // Single-byte closing punctuation hangs; without hanging the word moves.
  line = "abcdefghijklmnopqr jk; more";
  EXPECT_EQ(FindLineBreak(line, 21, true), 22);
  line = "abcdefghijklmnopqr jk; more";
  EXPECT_EQ(FindLineBreak(line, 21, false), 18);
  line = "abcdefghi jk; more";  // narrow widths: the mark may start the line
  EXPECT_EQ(FindLineBreak(line, 12, false), 12);

  // Codes take no columns and stay with their text.
  line = std::string("\x81\x21") + "abc def";
  EXPECT_EQ(FindLineBreak(line, 5, false), 5);

  // Nothing fits: one character still goes on the line.
  line = G("中文");
  EXPECT_EQ(FindLineBreak(line, 1, false), 2);
}

TEST(LineBreakNormalize, Spacing) {
  std::string line = G("中文 （注） 说明， 下一句 English  words here ");
  NormalizeSpacing(line, 0);
  EXPECT_EQ(platform::GbkToUtf8(line), "中文（注）说明，下一句 English words here");

  line =
      "a\x7F"
      "b" +
      G("中\x7F文");
  NormalizeSpacing(line, 0);
  EXPECT_EQ(platform::GbkToUtf8(line), "a b中文");

  line = G("　　缩进") + " ";
  EXPECT_EQ(NormalizeSpacing(line, 0), 4);
  EXPECT_EQ(platform::GbkToUtf8(line), "缩进");

  line = std::string("\x81\x21") + "  text  " + "\x82\x22";
  NormalizeSpacing(line, 1);
  EXPECT_EQ(line, std::string("\x81\x21") + "text" + "\x82\x22");

  // A zero byte and a broken unit at the end (found by fuzzing).
  line = std::string(
      "1\xFF\xE9  \xFF"
      "1%\0 \xFF ",
      12);
  NormalizeSpacing(line, 1);
  EXPECT_EQ(line, std::string("1\xFF\xE9  \xFF"
                              "1%\0 \xFF ",
                              12));  // ends in a two-byte unit
  line = std::string("ab \0  ", 6);
  NormalizeSpacing(line, 1);
  EXPECT_EQ(line, std::string("ab \0", 4));

  line = "say: hello, (world) \"q\" end";
  NormalizeSpacing(line, 0);
  EXPECT_EQ(line, "say:hello,(world)\"q\"end");
}

TEST(LineBreakJustify, Passes) {
  std::string line = "abcdef";
  JustifyLine(line, 10);
  EXPECT_EQ(line, "abcdef    ");

  line = "abc def";
  JustifyLine(line, 10);
  EXPECT_EQ(line,
            "abc \x7F\x7F\x7F"
            "def");

  line = "  ab cd ef";  // the indentation is never widened
  JustifyLine(line, 14);
  EXPECT_EQ(line,
            "  ab \x7F\x7F"
            "cd \x7F\x7F"
            "ef");

  line = "a,b.c 1.5,2";  // "." between single bytes and "," between digits stay tight
  JustifyLine(line, 12);
  EXPECT_EQ(line,
            "a,\x7F"
            "b.c 1.5,2");

  line = "  .a b";  // a blank of the indentation is a single byte before the "."
  JustifyLine(line, 8);
  EXPECT_EQ(line,
            "  .a \x7F\x7F"
            "b");

  line = G("」甲乙");  // a closing mark that opens the line gets nothing
  JustifyLine(line, 8);
  EXPECT_EQ(line, G("」甲乙") + "  ");

  line = G("甲。乙（丙）");
  JustifyLine(line, 14);
  EXPECT_EQ(line, G("甲。") + "\x7F" + G("乙") + "\x7F" + G("（丙）"));

  line = "word";
  JustifyLine(line, 3000);
  EXPECT_EQ(line.size(), 2010u);  // never beyond the capacity
  line = "word";
  JustifyLine(line, 50, 20);
  EXPECT_EQ(line.size(), 20u);
  line = "longer than width";
  JustifyLine(line, 5);
  EXPECT_EQ(line, "longer than width");
}

TEST(LineBreakAlign, ShiftsAndSpreading) {
  int n = -1;
  EXPECT_EQ(AlignmentShift(" abcd", 10, 0, n), 2);
  EXPECT_EQ(n, 5);
  n = -1;
  EXPECT_EQ(AlignmentShift(" abcd  ", 10, 2, n), 5);
  EXPECT_EQ(n, 5);
  n = -1;
  EXPECT_EQ(AlignmentShift("  abcd", 10, 1, n), -2);
  n = -1;
  EXPECT_EQ(AlignmentShift("   ", 10, 0, n), 0);
  n = 0;
  EXPECT_EQ(AlignmentShift("abc", 10, 0, n), 0);
  n = -1;
  EXPECT_EQ(AlignmentShift(" abcdefghijkl", 10, 0, n), -1);

  std::string text = G("甲乙丙");
  EXPECT_EQ(SpreadTextToWidth(text, 10, 0), 1);
  EXPECT_EQ(platform::GbkToUtf8(text), "甲  乙  丙");
  text = G("甲 乙丙");
  EXPECT_EQ(SpreadTextToWidth(text, 12, 0), 1);
  EXPECT_EQ(platform::GbkToUtf8(text), " 甲  乙  丙 ");
  text = G("甲乙丙");
  EXPECT_EQ(SpreadTextToWidth(text, 10, 4), 1);
  EXPECT_EQ(platform::GbkToUtf8(text), "甲乙丙    ");
  text = G("甲a乙");
  EXPECT_EQ(SpreadTextToWidth(text, 10, 0), 0);
  text = G("甲乙丙");
  EXPECT_EQ(SpreadTextToWidth(text, 6, 0), 0);
  text = G("甲");
  EXPECT_EQ(SpreadTextToWidth(text, 6, 0), 1);
  EXPECT_EQ(platform::GbkToUtf8(text), "  甲  ");

  // However wide, the spread text stays within a line of 2010 bytes and no
  // character is cut in half.
  std::string many;
  for (int i = 0; i < 1004; ++i) many += G("字");
  text = many + G("甲");
  EXPECT_EQ(SpreadTextToWidth(text, 1 << 30, 4), 1);
  EXPECT_EQ(text.size(), 2010u);
  EXPECT_EQ(text.substr(0, many.size()), many);
  EXPECT_EQ(text.substr(2008), G("甲"));
  text = many + G("甲");
  EXPECT_EQ(SpreadTextToWidth(text, 100000, 0), 1);
  EXPECT_EQ(text.size(), 2010u);
  // 97990 free columns: gaps of 97 between the 1005 characters, 301 blanks first.
  EXPECT_EQ(text.find_first_not_of(' '), 301u);
  EXPECT_EQ(text.substr(301, 2 + 97 + 2), G("字") + std::string(97, ' ') + G("字"));
  text = G("甲乙");
  EXPECT_EQ(SpreadTextToWidth(text, 100000, 0), 1);
  EXPECT_EQ(text, std::string(2010, ' '));
}

TEST(LineBreakTableDashes, PairsAndCodes) {
  const std::string h = "\xA9\xA4";
  const std::string dash = "\xA1\xAA";
  struct Case {
    std::string in, out;
  } cases[] = {
      {h + h, dash + dash},
      {h + h + h, h + h + h},
      {h + h + h + h, h + h + dash + dash},
      {"a" + h + h + "b", "a" + dash + dash + "b"},
      {h + h + "\xA9\xA6", h + h + "\xA9\xA6"},
  };
  for (Case& c : cases) {
    ConvertBoxDashesToEmDashes(c.in);
    EXPECT_EQ(c.in, c.out);
  }

  std::string line = std::string("    ") + "\x81\x21" + "text";
  MoveCodesBeforeIndent(line);
  EXPECT_EQ(line, std::string("\x81\x21") + "    text");
  line = std::string("   ") + "\x81\x21" + "text";  // three spaces: left alone
  MoveCodesBeforeIndent(line);
  EXPECT_EQ(line, std::string("   ") + "\x81\x21" + "text");
}

// Justifying the broken lines of real paragraphs fills each to the width and
// adds nothing but soft spaces and trailing spaces.
TEST(LineBreakParagraphs, JustifiedLinesKeepTheirText) {
  for (const std::string& paragraph : Paragraphs()) {
    for (int width : {20, 31, 44, 60}) {
      std::string rest = paragraph;
      for (int k; !rest.empty() && (k = FindLineBreak(rest, width, false)) != 0;) {
        const std::string piece = rest.substr(0, static_cast<std::size_t>(k));
        rest.erase(0, static_cast<std::size_t>(k));
        std::string justified = piece;
        JustifyLine(justified, width);
        ASSERT_EQ(justified.size(), std::max<std::size_t>(piece.size(), static_cast<std::size_t>(width)));
        std::string back;
        for (char c : justified) {
          if (c != 0x7F) back.push_back(c);
        }
        while (back.size() > piece.size() && back.back() == ' ') back.pop_back();
        ASSERT_EQ(back, piece) << width << " " << platform::GbkToUtf8(piece);
      }
    }
  }
}

// Codes scattered through real paragraphs take no columns, are never cut in
// half and travel with their text.
TEST(LineBreakParagraphs, CodesInsideTheText) {
  std::mt19937 rng(7);
  for (const std::string& plain : Paragraphs()) {
    std::string paragraph;
    for (std::size_t i = 0; i < plain.size();) {
      if (rng() % 5 == 0) paragraph += std::string("\x81") + static_cast<char>(0x21 + rng() % 31);
      const std::size_t len = static_cast<unsigned char>(plain[i]) >= 0x80 ? 2 : 1;
      paragraph.append(plain, i, len);
      i += len;
    }
    for (int width : {10, 21, 33, 50}) {
      for (bool hang : {false, true}) {
        std::string rest = paragraph;
        std::string joined;
        for (int k; !rest.empty();) {
          k = FindLineBreak(rest, width, hang);
          const std::string piece = k == 0 ? rest : rest.substr(0, static_cast<std::size_t>(k));
          ASSERT_LE(Columns(piece), width + (hang ? 6 : 0));
          // The piece ends on a unit boundary.
          std::size_t i = 0;
          while (i < piece.size()) i += static_cast<unsigned char>(piece[i]) >= 0x80 ? 2 : 1;
          ASSERT_EQ(i, piece.size());
          joined += piece;
          if (k == 0) break;
          rest.erase(0, static_cast<std::size_t>(k));
        }
        std::string expected;  // the paragraph less its blanks
        std::string got;
        for (std::size_t i = 0; i < paragraph.size(); ++i) {
          if (paragraph[i] != ' ') expected.push_back(paragraph[i]);
        }
        for (char c : joined) {
          if (c != ' ') got.push_back(c);
        }
        ASSERT_EQ(got, expected);
      }
    }
  }
}
