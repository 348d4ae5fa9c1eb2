#include "editing/search_matching.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using platform::G;

// A two-byte code in its stored form from its class and parameter.
using edittest::Code;
std::string Masked(std::string caret) {
  textcore::MaskAsciiAsCodes(caret);
  return caret;
}
const std::string kBold = Code(0x88, 0xFE);
const std::string kRed = Code(0x81, 0x81);  // a font colour (group 10)

// Lines with their line-end byte first: "\n" a hard return, "\r" a soft one.
class Search : public ::testing::Test {
 protected:
  void Lines(const std::vector<std::string>& lines) {
    doc_.m_lines.RemoveAll();
    for (const std::string& l : lines) doc_.m_lines.Add(l);
  }
  struct Hit {
    bool found;
    int line, column, endLine, endColumn;
  };
  Hit Plain(std::string_view pattern, int line = 0, int column = 0, bool ignoreCase = false, int include = 1) {
    Hit h{};
    h.line = line;
    h.column = column;
    h.found = editing::FindPlainText(doc_, h.line, h.column, h.endLine, h.endColumn, pattern, ignoreCase, include);
    return h;
  }
  Hit Complementary(std::string_view pattern, int line = 0, int column = 0, bool ignoreCase = false, int include = 1) {
    Hit h{};
    h.line = line;
    h.column = column;
    h.found = editing::FindTextComplementary(doc_, h.line, h.column, h.endColumn, pattern, ignoreCase, include);
    h.endLine = h.line;
    return h;
  }
  Hit Item(int item, int line = 0, int column = 0, int include = 1) {
    Hit h{};
    h.line = line;
    h.column = column;
    h.found = editing::FindSearchItem(doc_, h.line, h.column, h.endColumn, item, include);
    h.endLine = h.line;
    return h;
  }
  Hit Group(int group, int line = 0, int column = 0, int include = 1, int lastLine = -1) {
    Hit h{};
    h.line = line;
    h.column = column;
    h.found = doc_.FindSpecialItem(h.line, h.column, h.endColumn, group, include, lastLine);
    h.endLine = h.line;
    return h;
  }
  document::CEFADDoc doc_;
};

void ExpectHit(const auto& h, int line, int column, int endLine, int endColumn) {
  ASSERT_TRUE(h.found);
  EXPECT_EQ(h.line, line);
  EXPECT_EQ(h.column, column);
  EXPECT_EQ(h.endLine, endLine);
  EXPECT_EQ(h.endColumn, endColumn);
}

// The plain search's copy of a line is the text with its codes stripped and
// trimmed as the text core does it, on lines made of every kind of unit:
// characters, codes (masked ones too), soft spaces, spaces, a zero byte and
// a broken unit at the end.
TEST(PlainSearchText, IsTheLineStrippedAndTrimmed) {
  const std::vector<std::string> units{"a", " ", "\x7f", "\x01", G("公"), "\xa1\xa1", std::string("\x80\x21"),
                                       std::string("\xc1\x29"), std::string("\xff\x3f"), std::string("\x90\x40"),
                                       std::string(1, '\0')};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 4000; ++round) {
    std::string line;
    const int count = static_cast<int>(next() % 9);
    for (int i = 0; i < count; ++i) line += units[next() % units.size()];
    if (next() % 4 == 0) line += "\xb0";  // a lead byte with nothing after it
    std::string expected = line;
    textcore::StripCodesAndTrim(expected, static_cast<int>(expected.size()));
    EXPECT_EQ(editing::PlainSearchText(line), expected) << testing::PrintToString(line);
  }
}

TEST_F(Search, PlainTextCrossesSoftReturnsOnly) {
  Lines({"\rxx" + G("公路"), "\r  " + kBold + G("设计") + "yy", "\n" + G("公路"), "\n" + G("设计")});
  // Broken by a soft return: the continuation's blanks and codes are skipped.
  ExpectHit(Plain(G("公路设计")), 0, 2, 1, 8);
  // Across a hard return it is not found.
  EXPECT_FALSE(Plain(G("公路设计"), 2, 0).found);
}

TEST_F(Search, PlainTextJoinsLettersWithASpace) {
  Lines({"\rzz ab", "\rcd ee", "\nend"});
  ExpectHit(Plain("ab cd"), 0, 3, 1, 2);
  EXPECT_FALSE(Plain("abcd").found);
  // The count back from the joining space starts on the next line.
  ExpectHit(Plain(" cd"), 1, 0, 1, 2);
}

TEST_F(Search, PlainTextPassesCodesAndNeverStartsOnOne) {
  Lines({"\nxx" + kBold + "a" + kRed + "b"});
  ExpectHit(Plain("ab"), 0, 4, 0, 8);
  // A trailing space is never part of a match: stored lines do not keep it,
  // and a soft space at the end counts as a cut blank.
  Lines({"\nab\x7f"});
  EXPECT_FALSE(Plain("ab ").found);
  ExpectHit(Plain("AB", 0, 0, true), 0, 0, 0, 2);
}

TEST_F(Search, PlainTextStartRules) {
  Lines({"\nabc", "\nabc"});
  ExpectHit(Plain("abc", 0, 0, false, 1), 0, 0, 0, 3);
  // Include 0 skips the character at the position.
  ExpectHit(Plain("abc", 0, 0, false, 0), 1, 0, 1, 3);
  // A start past the line end goes on at the next line; with include 0 after
  // that line's first character.
  ExpectHit(Plain("bc", 0, 3, false, 0), 1, 1, 1, 3);
  EXPECT_FALSE(Plain("abc", 1, 3).found);
}

TEST_F(Search, PlainTextMatchSpanningThreeShortLines) {
  Lines({"\rab", "\rc", "\rde", "\nf"});
  ExpectHit(Plain("ab c de f"), 0, 0, 3, 1);
  ExpectHit(Plain("c de"), 1, 0, 2, 2);
}

TEST_F(Search, ComplementaryNormalisesEachLine) {
  Lines({"\nx " + G("ＡＢＣ") + " y", "\na b" + Masked("C") + "d"});
  ExpectHit(Complementary("ABC"), 0, 2, 0, 8);
  EXPECT_FALSE(Complementary("abc").found);
  ExpectHit(Complementary("abc", 0, 0, true), 0, 2, 0, 8);
  // Blanks are ignored and a masked ASCII code counts as its character.
  ExpectHit(Complementary("abCd"), 1, 0, 1, 6);
  // The match stays on one line.
  Lines({"\rab", "\ncd"});
  EXPECT_FALSE(Complementary("abcd").found);
}

TEST_F(Search, CodeMatchesTheExactPair) {
  Lines({"\na" + G("中") + kRed, "\n" + kBold});
  int line = 0, column = 0;
  const auto value = [](const std::string& c) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(c[0]) | (static_cast<unsigned char>(c[1]) << 8));
  };
  ASSERT_TRUE(editing::FindCode(doc_, line, column, value(kRed), 1));
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 3);
  // On the line's last byte the search goes on at the next line.
  line = 0;
  column = 4;
  ASSERT_TRUE(editing::FindCode(doc_, line, column, value(kBold), 1));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 0);
}

TEST_F(Search, SpecialItems) {
  Lines({"\nab", "\n  ", "\n" + kBold + " \x7f", "\rsoft", "\n" + Masked("^") + "@hidden", "\n" + G("丂") + "x"});
  // 1: empty or blank lines only; 2: also codes and blanks.
  ExpectHit(Item(1), 1, 0, 1, 3);
  EXPECT_EQ(Item(1, 2).found, false);
  ExpectHit(Item(2, 2), 2, 0, 2, 5);
  ExpectHit(Item(3, 3), 4, 0, 4, 10);
  ExpectHit(Item(4), 3, 0, 3, 5);
  ExpectHit(Item(5), 4, 0, 4, 10);
  // With include 0 the whole-line items start at the next line.
  EXPECT_FALSE(Item(4, 3, 0, 0).found);
}

struct CharItemCase {
  int item;
  int line, column;  // expected start
  int endColumn;
};

TEST_F(Search, CharacterItemsTable) {
  Lines({"\n" + kBold + "a b\x7f" + G("中") + G("丂") + G("ａ")});
  // columns: code 0-1, a 2, space 3, b 4, soft space 5, 中 6-7, 丂 8-9, ａ 10-11
  const CharItemCase cases[] = {
      {6, 0, 5, 6}, {7, 0, 3, 4}, {8, 0, 0, 2}, {9, 0, 2, 3}, {10, 0, 6, 8}, {11, 0, 2, 3}, {12, 0, 8, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ExpectHit(Item(c.item), c.line, c.column, c.line, c.endColumn);
  }
  // Item 12 finds no GB2312 character.
  Lines({"\n" + G("中文ａ")});
  EXPECT_FALSE(Item(12).found);
}

TEST_F(Search, CodeGroupFindsCaretCodesPlainOrMaskedAndWholeCodes) {
  Lines({"\nab^#fc(3)cd", "\n" + Masked("^#FC(12)") + "x", "\nz" + kRed + "y"});
  ExpectHit(Group(10), 0, 2, 0, 9);
  ExpectHit(Group(10, 0, 2, 0), 1, 0, 1, 16);
  ExpectHit(Group(10, 1, 1), 2, 1, 2, 3);
  // The last line bounds the search; one below the start means the document's end.
  EXPECT_FALSE(Group(10, 1, 1, 1, 1).found);
  EXPECT_TRUE(Group(10, 1, 1, 1, 0).found);
  EXPECT_FALSE(Group(49).found);
}

TEST_F(Search, CodeGroupPageBreakNeedsTwoCarets) {
  Lines({"\na^b", "\nx^^"});
  ExpectHit(Group(31), 1, 1, 1, 3);
}

}  // namespace
