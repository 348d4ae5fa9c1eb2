// Print-control codes: forms, tables, classification, names and parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "textcore/codes.h"

using platform::G;
using namespace textcore;

namespace {

// A brace list keeps zero bytes, which the walk over the whole two-byte space passes in.
std::string Pair(int b0, int b1) { return std::string{static_cast<char>(b0), static_cast<char>(b1)}; }
// The current form of {class, parameter}.
std::string Code(int cls, int par) { return Pair(par, cls - 0x60); }
// Every character of an ASCII text masked.
std::string Masked(std::string_view ascii) {
  std::string out;
  // Class 0x89 carries the character with its top bit set as the parameter: 'A' (0x41) gives
  // parameter 0xC1 and the bytes 0xC1 0x29.
  for (char c : ascii) out += Code(0x89, static_cast<unsigned char>(c) | 0x80);
  return out;
}

TEST(CodesForms, RecognisesCurrentAndOldForms) {
  // Classes 0x81 to 0x9F put the second byte in 0x21 to 0x3F. That is below 0x40, where GBK trail
  // bytes start, so a current-form code cannot be taken for a GBK character. The old form has no
  // such gap.
  EXPECT_TRUE(IsControlCode(0x80, 0x21));
  EXPECT_FALSE(IsControlCode(0x80, 0x20));
  EXPECT_FALSE(IsControlCode(0x80, 0x40));
  EXPECT_FALSE(IsControlCode(0x7F, 0x21));
  EXPECT_TRUE(IsControlCode(0xFF, 0x3F));
  EXPECT_FALSE(IsControlCode(0xB0, 0xA1));
  EXPECT_FALSE(IsOldFormCode(0xB0, 0xA1));
  EXPECT_TRUE(IsOldFormCode(0x81, 0x80));
  EXPECT_FALSE(IsOldFormCode(0x81, 0x7F));
  EXPECT_FALSE(IsOldFormCode(0xA0, 0x80));

  char out[2];
  std::string c = Code(0x81, 0x80);
  EXPECT_TRUE(DecodeControlCode(out, c.data()));
  EXPECT_EQ(std::string(out, 2), Pair(0x81, 0x80));
  std::string plain = "ab";
  // Bytes that are no code are still copied to the output, so a caller may use the result without
  // looking at the return value.
  EXPECT_FALSE(DecodeControlCode(out, plain.data()));
  EXPECT_EQ(std::string(out, 2), "ab");
}

// Over the whole two-byte space of the old form, converting to the current
// form and decoding again gives the old form back, and nothing else is
// touched.
TEST(CodesForms, OldAndCurrentFormsRoundTripOverTheWholeSpace) {
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      std::string in = Pair(b0, b1);
      char cur[2], back[2];
      bool old = ConvertOldCode(cur, in.data());
      ASSERT_EQ(old, b0 >= 0x81 && b0 <= 0x9F && b1 >= 0x80) << b0 << "," << b1;
      if (!old) {
        ASSERT_EQ(std::string(cur, 2), in);
        continue;
      }
      ASSERT_TRUE(IsControlCode(cur));
      ASSERT_TRUE(DecodeControlCode(back, cur));
      ASSERT_EQ(std::string(back, 2), in);
      // In place as well.
      std::string inPlace = in;
      // Conversion swaps the two positions, so with one buffer for input and output both bytes
      // must be read before either is written.
      ConvertOldCode(inPlace.data(), inPlace.data());
      ASSERT_EQ(inPlace, std::string(cur, 2));
    }
  }
}

TEST(CodesForms, LineConversionTouchesOnlyGroupRangesAndMaskedAscii) {
  // 0x81 0x80 is both an old-form code and a GBK character: converted (it
  // lies in group 10); 0x81 0x40 is a GBK character only.
  std::string line =
      "a" + Pair(0x81, 0x80) + Pair(0x81, 0x40) + Pair(0x89, 0xDE) + Pair(0xB0, 0xA1) + Pair(0x85, 0x90) + "z";
  // Starting at -1 shows that the count is set by the call, not added to. The later calls with the
  // same variable depend on that too.
  int count = -1;
  int n = ConvertOldCodesInLine(line, &count);
  // 1 + 5 * 2 + 1 bytes were walked. Two units changed: 0x81 0x80 and the masked caret 0x89 0xDE.
  // The pair 0x85 0x90 has the old shape but lies in no group, so it stays.
  EXPECT_EQ(n, 12);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(line,
            "a" + Code(0x81, 0x80) + Pair(0x81, 0x40) + Code(0x89, 0xDE) + Pair(0xB0, 0xA1) + Pair(0x85, 0x90) + "z");
  // A unit with the lead byte 0x89 is counted even when its second byte is
  // below 0x80 and nothing changes.
  std::string low = Pair(0x89, 0x41) + Pair(0x81, 0x40);
  EXPECT_EQ(ConvertOldCodesInLine(low, &count), 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(low, Pair(0x89, 0x41) + Pair(0x81, 0x40));
  // Converting again changes nothing.
  std::string again = line;
  ConvertOldCodesInLine(again, &count);
  EXPECT_EQ(again, line);
  EXPECT_EQ(count, 0);

  // This test goes by shape alone and is wider than the conversion, so true does not promise that
  // converting would change anything.
  EXPECT_TRUE(HasOldFormCodes(Pair(0x81, 0x80)));
  EXPECT_TRUE(HasOldFormCodes(line));  // 0x85 0x90 has the old form's shape
  EXPECT_FALSE(HasOldFormCodes("a" + Code(0x81, 0x80) + Pair(0x81, 0x40) + Pair(0xB0, 0xA1)));

  std::string back = line;
  EXPECT_EQ(ConvertCodesToOldForm(back), 12);
  EXPECT_EQ(back,
            "a" + Pair(0x81, 0x80) + Pair(0x81, 0x40) + Pair(0x89, 0xDE) + Pair(0xB0, 0xA1) + Pair(0x85, 0x90) + "z");
}

// Over the whole two-byte space 0x81..0x9F x 0x80..0xFF: a unit converts
// exactly when it lies in a group range (or is masked ASCII).
TEST(CodesForms, LineConversionOverTheWholeOldSpace) {
  for (int cls = 0x81; cls <= 0x9F; ++cls) {
    for (int par = 0x80; par <= 0xFF; ++par) {
      std::string line = Pair(cls, par);
      int count = 0;
      ConvertOldCodesInLine(line, &count);
      // CodeGroupOf gives 0 for masked ASCII, so class 0x89 needs its own condition here although
      // its units do convert.
      bool expected = cls == 0x89 || CodeGroupOf(cls, par) != 0;
      ASSERT_EQ(count, expected ? 1 : 0) << cls << "," << par;
      ASSERT_EQ(line, expected ? Code(cls, par) : Pair(cls, par));
    }
  }
}

TEST(CodesForms, BrokenUnitEndsTheWalk) {
  // A lead byte with nothing after it stops the walk at 2, and the string keeps the dangling byte.
  std::string line = "ab" + std::string(1, '\x81');
  int count = 0;
  EXPECT_EQ(ConvertOldCodesInLine(line, &count), 2);
  EXPECT_EQ(line.size(), 3u);
  // A zero byte ends the text even inside the string.
  std::string z = std::string("a\0", 2) + Pair(0x81, 0x80);
  EXPECT_EQ(ConvertOldCodesInLine(z, &count), 1);
  EXPECT_EQ(count, 0);
}

TEST(CodesMask, MasksCaretTextAndDropsControlBytes) {
  std::string text = "^#jp(a b)";
  // Nine characters, the blank among them, become two bytes each. The length returned is that of
  // the rewritten text.
  EXPECT_EQ(MaskAsciiAsCodes(text), 18);
  EXPECT_EQ(text, Masked("^#jp(a b)"));
  // Tab, 0x01 and 0x7F are dropped, which leaves four characters and 8 bytes.
  std::string tabs = "^\t#\x01(\x7F)";
  EXPECT_EQ(MaskAsciiAsCodes(tabs), 8);
  EXPECT_EQ(tabs, Masked("^#()"));
  // ESC is masked too (parameter 0x9B).
  std::string esc = "\x1b";
  MaskAsciiAsCodes(esc);
  EXPECT_EQ(esc, Code(0x89, 0x9B));
  // Old-form codes are converted, ordinary GBK characters dropped, codes
  // already in the current form kept.
  std::string mixed = "a" + Pair(0x81, 0x80) + G("中") + Code(0x89, 0xE2) + "c";
  MaskAsciiAsCodes(mixed);
  EXPECT_EQ(mixed, Masked("a") + Code(0x81, 0x80) + Masked("bc"));
  // A partly masked code text comes out wholly masked, and masking a masked
  // text again changes nothing.
  std::string partly = "^#jp(a" + Code(0x89, 0xA0) + "b)";
  EXPECT_EQ(MaskAsciiAsCodes(partly), 18);
  EXPECT_EQ(partly, Masked("^#jp(a b)"));
  // Masked units are themselves current-form codes and are therefore kept, which makes the call
  // repeatable.
  std::string twice = partly;
  EXPECT_EQ(MaskAsciiAsCodes(twice), 18);
  EXPECT_EQ(twice, partly);
  int len = 0;
  EXPECT_EQ(ParseControlCode(twice, &len), 172);
  EXPECT_EQ(len, 18);
}

// The names a code carries (a linked file, a prompt, a picture path) keep
// their GBK characters; the masked code still parses whole.
TEST(CodesMask, CaretCodeTextKeepsGbkNames) {
  std::string link = "^#jp(2," + G("报告.vtd") + ")";
  // Unlike MaskAsciiAsCodes, this call leaves double-byte characters in place: 7 masked
  // characters, two GBK characters and 5 masked characters give 14 + 4 + 10 = 28 bytes.
  const int length = MaskCaretCodeText(link);
  const std::string expected = Masked("^#jp(2,") + G("报告") + Masked(".vtd)");
  EXPECT_EQ(link, expected);
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  int len = 0;
  // The ASCII name ab masks to four bytes, as many as the two GBK characters take, so len ends up
  // as 28 whichever of the two calls writes it last. Keep both names equally long when changing
  // them.
  EXPECT_EQ(ParseControlCode(link, &len), ParseControlCode(Masked("^#jp(2,ab.vtd)"), &len));
  EXPECT_EQ(len, static_cast<int>(expected.size()));
  // Control bytes still go; ASCII is masked as before.
  std::string tabs = "^\t#(\x01)";
  std::string same = tabs;
  MaskCaretCodeText(tabs);
  MaskAsciiAsCodes(same);
  EXPECT_EQ(tabs, same);
}

TEST(CodesTables, GroupTableShape) {
  ASSERT_EQ(CodeGroupTable.size(), 48u);
  for (int i = 0; i < 48; ++i) {
    // A group's number is its index plus 1, which leaves 0 free to mean no group.
    EXPECT_EQ(CodeGroupTable[i].Number(), i + 1);
    // A group with neither a range nor a prefix could not be matched by any code.
    EXPECT_FALSE(CodeGroupTable[i].ranges.empty() && CodeGroupTable[i].prefixes.empty()) << i + 1;
  }
  EXPECT_EQ(platform::GbkToUtf8(CodeGroupTable[0].title), "01: 中文字体命令");
  EXPECT_EQ(platform::GbkToUtf8(CodeGroupTable[8].title), "09: 字背景(花样/颜色/渐变/图像)命令");
  EXPECT_EQ(platform::GbkToUtf8(CodeGroupTable[41].title), "42: ASCII命令");
  EXPECT_EQ(platform::GbkToUtf8(CodeGroupTable[47].title), "48: 打印与不打印");
  EXPECT_EQ(CodeGroupTable[3].ranges.size(), 10u);
  EXPECT_EQ(CodeGroupTable[8].prefixes.size(), 6u);

  ASSERT_EQ(CaretCodeTable.size(), 27u);
  EXPECT_EQ(CaretCodeTable[0].name, "FC");
  EXPECT_EQ(CaretCodeTable[2].number, 22);
  EXPECT_EQ(CaretCodeTable[24].name, "OBJ");
  EXPECT_EQ(CaretCodeTable[26].number, 26);
  // The set drops repeats, so its size of 27 proves that no two names share a number.
  std::set<int> numbers;
  for (const auto& e : CaretCodeTable) numbers.insert(e.number);
  EXPECT_EQ(numbers.size(), 27u);
}

// The first matching group wins.
TEST(CodesTables, FirstGroupWins) {
  struct Case {
    int cls, par, group;
  } cases[] = {
      {0x96, 0x8A, 2}, {0x96, 0x94, 2},  {0x96, 0x95, 3},  {0x94, 0x9E, 27}, {0x94, 0x9D, 27}, {0x81, 0x80, 10},
      {0x81, 0xBF, 9}, {0x81, 0xC0, 11}, {0x81, 0xF2, 9},  {0x82, 0xE0, 4},  {0x84, 0xBF, 14}, {0x84, 0x9F, 20},
      {0x88, 0xBF, 5}, {0x88, 0xC0, 0},  {0x88, 0xFC, 30}, {0x88, 0xFF, 29}, {0x8E, 0x80, 46}, {0x94, 0xA5, 48},
      {0x94, 0xA6, 0}, {0x89, 0xC1, 0},  {0x85, 0x80, 0},  {0x9A, 0x80, 0},  {0x91, 0xB4, 0},  {0x93, 0xF7, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeGroupOf(c.cls, c.par), c.group) << std::hex << c.cls << " " << c.par;
    int len = 0;
    std::string code = Code(c.cls, c.par);
    // For a two-byte code the parser returns the bare group number, 0 if it lies in no group, and
    // still reports a length of 2. Caret codes return 128 plus their group instead.
    EXPECT_EQ(ParseControlCode(code, &len), c.group);
    EXPECT_EQ(len, 2);
  }
}

TEST(CodesTables, CaretNames) {
  struct Case {
    const char* text;
    int number, length;
  } cases[] = {
      {"fc((1,2,3))", 1, 2}, {"FCC(1,(0,0,0))", 7, 3}, {"-bcc()", 14, 4}, {"obj(1,2)", 27, 3}, {"Crt(1)", 24, 3},
      {"fc", -1, 0},         {"fcx(", -1, 0},          {"", -1, 0}};
  for (const auto& c : cases) {
    int len = 0;
    // Case is ignored and the name must run right up to the parenthesis: FCC( is not taken for FC,
    // while fcx( and a bare fc find nothing. The length covers the name with its minus sign but
    // not the parenthesis.
    const CaretCodeEntry* e = FindCaretCodeName(c.text, &len);
    EXPECT_EQ(e ? e->number : -1, c.number) << c.text;
    if (e) {
      EXPECT_EQ(len, c.length) << c.text;
    }
  }
}

TEST(CodesTables, CodeNameTableHasExactlyTheFilledRows) {
  // Three classes of 128 rows and the lower half of a fourth, 0x84 0x80 to 0xBF: 3 * 128 + 64 =
  // 448.
  ASSERT_EQ(CodeNameTable.size(), 448u);
  int filled = 0;
  std::vector<int> perClass(4);
  for (int i = 0; i < 448; ++i) {
    const auto& e = CodeNameTable[i];
    // A row carries both a name and a caret text or neither, so testing one of them is enough to
    // tell a filled row.
    EXPECT_EQ(e.name.empty(), e.caret.empty()) << i;
    if (e.name.empty()) continue;
    ++filled;
    ++perClass[i / 128];
    EXPECT_LE(e.name.size(), 12u);
  }
  // 103 + 36 + 64 + 64 over the four classes. The spans below name the rows exactly, so one filled
  // row swapped for an empty one fails even though the total stays the same.
  EXPECT_EQ(filled, 267);
  // Exactly the rows of the colour, gradient, shadow, image and size codes.
  struct Span {
    int cls, first, last;
  } spans[] = {{0x81, 0x80, 0xD2}, {0x81, 0xDF, 0xF1}, {0x81, 0xFF, 0xFF}, {0x82, 0x80, 0x83},
               {0x82, 0x9F, 0xA4}, {0x82, 0xBF, 0xC7}, {0x82, 0xDF, 0xEF}, {0x83, 0x80, 0x8F},
               {0x83, 0xA0, 0xAF}, {0x83, 0xC0, 0xCF}, {0x83, 0xE0, 0xEF}, {0x84, 0x80, 0xBF}};
  std::set<int> expected;
  for (const auto& sp : spans)
    for (int p = sp.first; p <= sp.last; ++p) expected.insert((sp.cls - 0x81) * 128 + p - 0x80);
  for (int i = 0; i < 448; ++i) EXPECT_EQ(!CodeNameTable[i].name.empty(), expected.count(i) == 1) << i;
  EXPECT_EQ(perClass, (std::vector<int>{103, 36, 64, 64}));

  // The index is (class - 0x81) * 128 + parameter - 0x80: 0x84 0xBF gives 384 + 63 = 447, the last
  // row. The lambda does no bounds check, so it must be given pairs inside the table.
  auto row = [](int cls, int par) { return CodeNameTable[(cls - 0x81) * 128 + par - 0x80]; };
  EXPECT_EQ(platform::GbkToUtf8(row(0x81, 0x80).name), "黑色字");
  EXPECT_EQ(row(0x81, 0x80).caret, "fc((0,0,0))");
  EXPECT_EQ(platform::GbkToUtf8(row(0x81, 0xBE).name), "芙红底");
  EXPECT_EQ(row(0x81, 0xBE).caret, "bc((255,128,192))");
  EXPECT_TRUE(row(0x81, 0xD3).name.empty());
  EXPECT_EQ(platform::GbkToUtf8(row(0x81, 0xD0).name), "雾光东照");
  EXPECT_EQ(row(0x81, 0xD0).caret, "FCC(-4,(0,0,0),(128,128,128),(255,255,255))");
  EXPECT_EQ(platform::GbkToUtf8(row(0x82, 0xEF).name), "标100mm");
  EXPECT_EQ(row(0x82, 0xEF).caret, "fts(100)");
  EXPECT_EQ(platform::GbkToUtf8(row(0x83, 0xC4).name), "加长23mm");
  EXPECT_EQ(row(0x83, 0xC4).caret, "fts(15,23)");
  EXPECT_EQ(row(0x83, 0xEF).caret, "fts(150,100)");
  EXPECT_EQ(platform::GbkToUtf8(row(0x84, 0xBF).name), "不打印表格线");
  EXPECT_EQ(row(0x84, 0xBF).caret, "tc((108,72,222))");
  EXPECT_EQ(row(0x82, 0xC2).caret, "BP(10,002)");
  // 0x84 0xC0 would be index 448, one past the end, so the lookup has to return null.
  EXPECT_EQ(FindCodeNameEntry(0x84, 0xC0), nullptr);
  EXPECT_EQ(FindCodeNameEntry(0x85, 0x80), nullptr);
  ASSERT_NE(FindCodeNameEntry(0x84, 0xA0), nullptr);
  EXPECT_EQ(FindCodeNameEntry(0x84, 0xA0)->caret, "tc((0,0,0))");
}

TEST(CodesTables, Palette) {
  // 32 colours of three bytes with no padding between them.
  EXPECT_EQ(sizeof(ColorPalette), 96u);
  EXPECT_EQ(ColorPalette[17].red, 88);
  EXPECT_EQ(ColorPalette[17].green, 48);
  EXPECT_EQ(ColorPalette[17].blue, 224);
  EXPECT_EQ(ColorPalette[31].red, 96);
  EXPECT_EQ(platform::GbkToUtf8(ColorPaletteNames[30]), "芙红");
}

// The result is 128 plus the group for a caret code, the group itself for a two-byte code, -1 for
// a caret that starts no valid code and -2 for ordinary text. The length is how far a walk may
// step; after a failed caret that is 1, so the text behind it is read normally.
struct ParseCase {
  std::string text;
  int result;
  int length;
};

TEST(CodesParse, TableOfCases) {
  // A ^@$ code runs to the end of the text, taking the GBK characters and the blank with it.
  const std::string rest = "^@$" + G("第页") + " end";
  std::vector<ParseCase> cases = {
      {"^#FC((255,0,0))abc", 138, 15},
      {"^#fc((255,0,0))abc", 138, 15},
      {"^#fc(", -1, 1},
      {"^^a", 159, 2},
      {rest, 163, static_cast<int>(rest.size())},
      {"^@_BEGIN", 165, 2},
      {"^@_END", 165, 2},
      {"^@_1+2", 166, 2},
      {"^@%<left", 160, 8},
      {"^@%>right", 161, 9},
      {"^@%x", 162, 4},
      {"^@<", 164, 3},
      {"^@zz", 167, 4},
      {"^@", 168, 2},
      {"^$E$^x", 169, 5},
      {"^$\x1b"
       "E$^",
       -1, 1},
      {"^$^", 169, 3},
      {"^$abc", -1, 1},
      {"^ x", -1, 1},
      {"^", -1, 1},
      {"^x", -1, 1},
      {"a", -2, 1},
      {G("中"), -2, 2},
      {"^#OBJ(12,1)", 175, 11},
      {"^&(a.bmp)", 143, 9},
      {"^*(1,2)", 145, 7},
      {"^\\(1,2)", 146, 7},
      {"^#LN(1)", 146, 7},
      {"^(27,69)", 170, 8},
      {"^#JP(x)", 172, 7},
      {"^#DF(x)", 173, 7},
      {"^#-bc()", 137, 7},
      {"^#FTS((1,2))", 132, 12},
      {"^#FC((1, 2))", -1, 1},
      // An ordinary double-byte character inside the brackets belongs to
      // the code (a name it carries); one outside them ends it.
      {"^#FC((1,2)" + G("中") + ")", 138, 13},
      {"^#FC" + G("中") + "(1)", -1, 1},
      {Code(0x94, 0x9E), 27, 2},
      {Code(0x89, 0xC1), 0, 2},
      {Code(0x85, 0x80), 0, 2},
  };
  for (const auto& c : cases) {
    // The impossible length shows that the parser sets it on failure as well.
    int len = -99;
    EXPECT_EQ(ParseControlCode(c.text, &len), c.result) << c.text;
    EXPECT_EQ(len, c.length) << c.text;
    // The masked form of a caret code gives the same result; each masked
    // character is two bytes.
    bool ascii = true;
    // Blanks pass this test, but ESC and GBK bytes do not: a masked control byte or double-byte
    // character would not be the plain case with doubled lengths that is checked below.
    for (char ch : c.text) ascii = ascii && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F;
    if (c.result <= 128 || !ascii) continue;
    std::string masked = Masked(c.text);
    bool toEnd = c.length == static_cast<int>(c.text.size()) && c.text.rfind("^@", 0) == 0 && c.length > 2;
    EXPECT_EQ(ParseControlCode(masked, &len), c.result) << c.text;
    EXPECT_EQ(len, toEnd ? static_cast<int>(masked.size()) : 2 * c.length) << c.text;
  }
  // A zero byte ends the text.
  int len = 0;
  // The length of 8 carries the zero byte into the string. The code ends before it, so 5 bytes are
  // reported although ^@$ otherwise runs to the end.
  EXPECT_EQ(ParseControlCode(std::string("^@$ab\0cd", 8), &len), 163);
  EXPECT_EQ(len, 5);
  // The closing parenthesis stands behind the zero byte and does not count, so the code is
  // unclosed.
  EXPECT_EQ(ParseControlCode(std::string("^#fc(1\0)", 8), &len), -1);
  EXPECT_EQ(len, 1);
}

TEST(CodesParse, MaskedCaretCodesParseLikeTheirPlainForm) {
  for (std::string plain : {"^#FC((255,0,0))", "^^", "^@_BEGIN", "^$ab$^", "^#obj(3,4)", "^@%<x"}) {
    int plainLen = 0, maskedLen = 0, plainSub = -1, maskedSub = -1;
    int r = ParseControlCode(plain + "tail", &plainLen, &plainSub);
    // Only the code is masked and the tail stays plain, so a length of exactly twice the plain one
    // shows that parsing stopped at the same character.
    std::string masked = Masked(plain) + "tail";
    EXPECT_EQ(ParseControlCode(masked, &maskedLen, &maskedSub), r) << plain;
    EXPECT_EQ(maskedSub, plainSub);
    // These codes run to the end of the text and take in the unmasked tail, so doubling the plain
    // length would be too much.
    if (plain.rfind("^@%", 0) == 0) {
      EXPECT_EQ(maskedLen, static_cast<int>(masked.size()));
    } else {
      EXPECT_EQ(maskedLen, plainLen * 2) << plain;
    }
  }
  // A blank inside the parentheses must be masked.
  int len = 0;
  EXPECT_EQ(ParseControlCode("^#jp(a b)", &len), -1);
  std::string partly = "^#jp(a" + Code(0x89, 0xA0) + "b)";
  EXPECT_EQ(ParseControlCode(partly, &len), 172);
  EXPECT_EQ(len, static_cast<int>(partly.size()));
  // A masked "^" with a plain rest.
  std::string half = Code(0x89, 0xDE) + "^";
  EXPECT_EQ(ParseControlCode(half, &len), 159);
  EXPECT_EQ(len, 3);
}

TEST(CodesParse, SubIndex) {
  int len = 0, sub = -1;
  std::string c = Code(0x82, 0xE0);
  EXPECT_EQ(ParseControlCode(c, &len, &sub), 4);
  // The sub-index counts a group's ranges from 0 and its prefixes after them. Group 4 has ten
  // ranges, so 9 is its last range and 10, for the caret form below, its first prefix.
  EXPECT_EQ(sub, 9);
  EXPECT_EQ(ParseControlCode("^#FTS(1)", &len, &sub), 132);
  EXPECT_EQ(sub, 10);
  EXPECT_EQ(ParseControlCode("^#-BP()", &len, &sub), 137);
  // Four ranges come first, then index 5 among the group's six prefixes.
  EXPECT_EQ(sub, 4 + 5);
}

TEST(CodesParse, FindCodeCovering) {
  // Elements start at 0, 1, 2, 4 and 17: two letters, a two-byte code, a caret code of 13 bytes
  // and one GBK character, ending at 19.
  std::string text = "ab" + Code(0x81, 0x80) + "^#FC((1,2,3))" + G("中");
  int r = 0;
  EXPECT_EQ(FindCodeCovering(text, 0, &r), 0);
  EXPECT_EQ(r, -2);
  EXPECT_EQ(FindCodeCovering(text, 3, &r), 2);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(FindCodeCovering(text, 10, &r), 4);
  EXPECT_EQ(r, 138);
  EXPECT_EQ(FindCodeCovering(text, 18, &r), 17);
  EXPECT_EQ(r, -2);
  // An offset at an element's end belongs to that element.
  EXPECT_EQ(FindCodeCovering(text, 4, &r), 2);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(FindCodeCovering(text, 17, &r), 4);
  EXPECT_EQ(r, 138);
  EXPECT_EQ(FindCodeCovering(text, 19, &r), 17);
  EXPECT_EQ(r, -2);
  // An offset past the end comes back unchanged with the result for ordinary text.
  EXPECT_EQ(FindCodeCovering(text, 40, &r), 40);
  EXPECT_EQ(r, -2);
}

TEST(CodesParse, ArgumentLists) {
  int len = 0;
  int values[4] = {};
  // The first slot receives the number of values and the values follow from index 1. The result is
  // the bare group, 47, where ParseControlCode gives 128 + 47 = 175 for the same text.
  EXPECT_EQ(ParseControlCodeArgs("^#obj(12,1)x", &len, values), 47);
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 12);
  EXPECT_EQ(values[2], 1);
  // Two slots hold the count and a single value. The second argument does not fit, so the call
  // fails but keeps what it had stored.
  int two[2] = {};
  EXPECT_EQ(ParseControlCodeArgs("^#obj(12,1)", &len, two), -1);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 12);
  // Masked, with signs and an empty place.
  std::string masked = Masked("^#obj(-3,,+4)");
  EXPECT_EQ(ParseControlCodeArgs(masked, &len, values), 47);
  // The empty place between the commas is skipped rather than stored as 0, so 4 moves up to the
  // second value.
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], -3);
  EXPECT_EQ(values[2], 4);
  // Nested parentheses and letters are errors.
  EXPECT_EQ(ParseControlCodeArgs("^#fc((1,2,3))", &len, values), -1);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(ParseControlCodeArgs("^#jp(a)", &len, values), -1);
  // Numbers too large for an int are held at its largest value.
  EXPECT_EQ(ParseControlCodeArgs("^#obj(99999999999999999999,-99999999999)", &len, values), 47);
  EXPECT_EQ(values[1], 0x7FFFFFFF);
  // The negative side is held at minus the largest int, which is one above the smallest int.
  EXPECT_EQ(values[2], -0x7FFFFFFF);
  // No parenthesis: the group with no values.
  EXPECT_EQ(ParseControlCodeArgs("^^", &len, values), 31);
  EXPECT_EQ(values[0], 0);
  // A two-byte code gives 0, no code gives its parse result.
  std::string code = Code(0x81, 0x80);
  // 0 here only says that there are no arguments to read; the code itself belongs to group 10.
  EXPECT_EQ(ParseControlCodeArgs(code, &len, values), 0);
  EXPECT_EQ(ParseControlCodeArgs("x", &len, values), -2);
  EXPECT_EQ(ParseControlCodeArgs("^#fc(", &len, values), -1);
}

// The expected name is written in UTF-8 and converted to GBK before comparing. The width counts
// GBK bytes, two for each Chinese character.
struct NameCase {
  int cls, par;
  const char* utf8;
  int width;
};

TEST(CodesNames, TableOfCases) {
  // Several classes count around a middle parameter. For 0x98 the value is the parameter minus
  // 0xBF, so 0x80 is 63 down, 0xBF is 0 and 0xFF is 64 up. The line spacing codes of 0x88 start at
  // -1 instead: 0x80 gives -1 and 0xBF gives -64.
  const NameCase cases[] = {
      {0x98, 0x80, "字降63", 6},
      {0x98, 0xFF, "字升64", 6},
      {0x98, 0xBF, "字升0", 5},
      {0x99, 0xBF, "字距0", 5},
      {0x99, 0x80, "字距-63", 7},
      {0x88, 0x80, "行距-1", 6},
      {0x88, 0xBF, "行距-64", 7},
      {0x88, 0xC0, "", 0},
      {0x88, 0xFC, "段齐", 4},
      {0x88, 0xFF, "取消加重", 8},
      {0x92, 0x87, "标小3", 5},
      {0x92, 0x80, "标0", 3},
      {0x92, 0xAF, "扁小7", 5},
      {0x92, 0xB3, "自3", 3},
      {0x92, 0xC1, "加长小0", 7},
      {0x92, 0xD2, "加宽1", 5},
      {0x92, 0xB8, "", 0},
      {0x9D, 0x80, "统1/3*136", 9},
      {0x9C, 0x87, "统3/1*8", 7},
      {0x94, 0x9F, "", 0},
      {0x94, 0x80, "空心", 4},
      {0x94, 0x89, "标结", 4},
      {0x94, 0x98, "波纹下线", 8},
      {0x94, 0xA5, "打印", 4},
      {0x94, 0xA6, "", 0},
      {0x95, 0x86, "反视背景", 8},
      {0x95, 0x8A, "阴影3", 5},
      {0x95, 0x8F, "取消阴影", 8},
      {0x95, 0x91, "竖线前景", 8},
      {0x96, 0x83, "变西体3", 7},
      {0x96, 0x8A, "标准西体", 8},
      {0x96, 0x94, "定西体J", 7},
      {0x96, 0x98, "西体符号4", 9},
      {0x97, 0x80, "定位", 4},
      {0x97, 0x85, "字退5", 5},
      {0x9B, 0x90, "行距16", 6},
      {0x8E, 0x8A, "左界10", 6},
      {0x91, 0x83, "黑", 2},
      {0x91, 0x99, "粗园", 4},
      {0x91, 0x88, "细园", 4},
      {0x91, 0x9A, "字体27", 6},
      {0x93, 0x80, "特8", 3},
      {0x93, 0xF6, "特480", 5},
      {0x89, 0xC1, "A", 1},
      {0x89, 0x9B, "\x1b", 1},
      {0x89, 0xA0, "", 0},
      {0x81, 0x80, "黑色字", 6},
      {0x81, 0xD3, "", 0},
      {0x81, 0xDF, "取消前景渐变", 12},
      {0x83, 0xE2, "加宽18mm", 8},
      {0x85, 0x80, "", 0},
      {0x9A, 0x90, "", 0},
  };
  for (const auto& c : cases) {
    std::string code = Code(c.cls, c.par);
    char out[16];
    int w = ControlCodeName(out, code.data());
    EXPECT_EQ(w, c.width) << std::hex << c.cls << " " << c.par;
    EXPECT_EQ(std::string(out), G(c.utf8)) << std::hex << c.cls << " " << c.par;
    EXPECT_EQ(ControlCodeName(code.data()), G(c.utf8));
    // Takes the two stored bytes, parameter first, not the class and parameter of the table above.
    EXPECT_EQ(ControlCodeNameWidth(code[0], code[1]), c.width);
    // The old form is named like its current form.
    std::string old = Pair(c.cls, c.par);
    EXPECT_EQ(ControlCodeName(old.data()), G(c.utf8));
  }
  // An ordinary character names itself; a single byte has no name.
  std::string zhong = G("中");
  EXPECT_EQ(ControlCodeName(zhong.data()), zhong);
  EXPECT_EQ(ControlCodeName("ab"), "");
}

TEST(CodesNames, ShortOutputStaysTerminated) {
  std::string code = Code(0x81, 0xDF);
  char out[5];
  // The filling makes sure that the terminator checked below was written by the call.
  std::memset(out, 'x', sizeof out);
  // The return value is the full width of 12, not the number of bytes stored, so a caller can tell
  // that the name was cut. Five bytes hold two GBK characters and the terminator.
  EXPECT_EQ(ControlCodeName(out, code.data()), 12);
  EXPECT_EQ(out[4], '\0');
  EXPECT_EQ(std::string(out), G("取消前景渐变").substr(0, 4));
  // An empty span has no room even for a terminator, yet the width is still reported.
  EXPECT_EQ(ControlCodeName(std::span<char>(), code.data()), 12);
}

// Every named code is found again by its name, except where an earlier code
// in the search order (class up, parameter down) carries the same name.
TEST(CodesNames, FromNameRoundTripsOverTheWholeSpace) {
  int named = 0, duplicates = 0;
  std::set<std::string> seen;
  for (int cls = 0x81; cls <= 0x9F; ++cls) {
    // The parameter must run downwards as in the search itself; otherwise the first code seen with
    // a shared name would not be the one the search returns.
    for (int par = 0xFF; par >= 0x80; --par) {
      std::string code = Code(cls, par);
      std::string name = ControlCodeName(code.data());
      // Names that are a single byte or start with ASCII come from masked characters. They cannot
      // be looked up by name, so they are only checked for their class.
      if (name.size() < 2 || static_cast<unsigned char>(name[0]) < 0x80) {
        if (!name.empty()) {
          EXPECT_EQ(cls, 0x89);
        }
        continue;
      }
      ++named;
      std::uint16_t found = ControlCodeFromName(name);
      std::uint16_t self = MakeControlCode(cls, par);
      // The insertion succeeds for the first code with a given name, and that code must be found.
      // A later code with the same name must lead back to an earlier one, never to itself.
      if (seen.insert(name).second) {
        EXPECT_EQ(found, self) << std::hex << cls << " " << par;
      } else {
        ++duplicates;
        EXPECT_NE(found, self);
      }
    }
  }
  EXPECT_GT(named, 1000);
  // 标结 and 取消阴影 twice, three image names in both image rows.
  EXPECT_EQ(duplicates, 5);
  EXPECT_EQ(ControlCodeFromName(G("标结")), MakeControlCode(0x94, 0x89));
  EXPECT_EQ(ControlCodeFromName(G("水波荡漾")), MakeControlCode(0x82, 0xC5));
  EXPECT_EQ(ControlCodeFromName(G("茵茵绿草")), MakeControlCode(0x82, 0xC6));
  EXPECT_EQ(ControlCodeFromName(G("碧叶连天")), MakeControlCode(0x82, 0xC7));
  // 0 means that no code has this name.
  EXPECT_EQ(ControlCodeFromName("ab"), 0);
  EXPECT_EQ(ControlCodeFromName(G("中")), 0);
  EXPECT_EQ(ControlCodeFromName(G("字降63")), MakeControlCode(0x98, 0x80));
  EXPECT_EQ(ControlCodeFromName(G("统1/3*136")), MakeControlCode(0x9D, 0x80));
}

TEST(CodesNames, ReadUnmaskedChar) {
  std::string five = Code(0x89, 0xB5) + "x";
  int counter = 0;
  // '5' is 0x35, masked as parameter 0xB5. A masked character gives its ASCII value and moves the
  // counter by two.
  EXPECT_EQ(ReadUnmaskedChar(five.data(), counter), '5');
  EXPECT_EQ(counter, 2);
  std::string zhong = G("中");
  counter = 0;
  EXPECT_EQ(ReadUnmaskedChar(zhong.data(), counter), static_cast<unsigned char>(zhong[0]));
  EXPECT_EQ(counter, 1);
  std::string other = Code(0x81, 0x80);
  counter = 0;
  // Anything that is not masked ASCII yields its raw first byte and moves the counter by one, even
  // a two-byte code. Here that byte is the parameter, since the current form stores it first.
  EXPECT_EQ(ReadUnmaskedChar(other.data(), counter), 0x80);
  EXPECT_EQ(counter, 1);
}

}  // namespace

TEST(CodesTerminated, EmptyAndUnterminatedViews) {
  EXPECT_EQ(textcore::Terminated(std::string_view()), std::string_view());
  // The view is cut at the first zero byte inside it; a view without one keeps its full length.
  EXPECT_EQ(textcore::Terminated(std::string_view("ab\0cd", 5)), "ab");
  EXPECT_EQ(textcore::Terminated("abc"), "abc");
}
