/*
 * Feeds RTF text to the reader and compares the lines it stores, either as raw bytes with their
 * control codes or as plain text with the codes stripped. Most cases go through ReadRtf, which
 * runs one reader over a string into a fresh line store and copies the lines out. The first byte
 * of a stored line tells how that line ends, so the helpers step over it before they look at the
 * text. Expected bytes are put together from Code and Masked, or from UTF-8 literals converted to
 * GBK. The cases share no state; the later ones build on the column widths worked out in the
 * earlier ones.
 */
#include "document/import/rtf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace rtf_reader_cases {

namespace {

using document::RtfReader;
using textcore::LineStore;

// The longest value includes the line-end byte and the codes, so it is compared with the full size
// of a stored line, not with its text.
struct ReadResult {
  int error = 0;
  int longest = 0;
  std::vector<std::string> lines;  // line-end byte first, as stored
};

// The reader's scope closes before the lines are copied, so the result is taken once nothing else
// uses the store. The lines are copied into strings because the store goes away when this returns.
ReadResult ReadRtf(std::string_view rtf, int mode = RtfReader::kKeepHighBytes) {
  LineStore store;
  ReadResult r;
  r.longest = 0;
  {
    RtfReader reader(nullptr, nullptr, store, &r.longest, mode, rtf);
    r.error = reader.Read();
  }
  for (int i = 0; i < store.GetSize(); ++i) r.lines.emplace_back(store.GetAt(i));
  return r;
}

// A code in its stored form.
std::string Code(int cls, int parameter) {
  // Parameters from 0x80 up do not fit a signed char; the casts keep their low eight bits, which
  // is the byte wanted. The stored pair has no terminating zero, hence the explicit length of 2
  // below.
  const char decoded[2] = {static_cast<char>(cls), static_cast<char>(parameter)};
  char stored[2];
  textcore::ConvertOldCode(stored, decoded);
  return std::string(stored, 2);
}
// Each character becomes a code of class 0x89 with its high bit set: '^' (0x5E) gives the
// parameter 0xDE. The ten characters of ^#fts(7,4) therefore take 20 stored bytes, and none of
// them shows up in Plain.
std::string Masked(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += Code(0x89, static_cast<unsigned char>(c) | 0x80);
  return out;
}
// The line must hold at least its line-end byte: substr(1) throws on an empty view.
std::string Plain(std::string_view line) {
  std::string out;
  textcore::StripControlCodes(out, line.substr(1), true);
  return out;
}
// The newline after each line keeps a search from matching a word that is split over two lines.
std::string AllText(const ReadResult& r) {
  std::string all;
  for (const std::string& l : r.lines) all += Plain(l) + "\n";
  return all;
}
// The leading newline is the hard line end of the stored line. With an empty name this gives the
// start shared by all error lines, which the prefix test relies on.
std::string ErrorLine(std::string_view name) { return "\n" + platform::G("文件读取错误:") + std::string(name); }

TEST(RtfReaderKeywords, TableIsSortedAndEveryKeywordIsFound) {
  const document::RtfKeyword* table = document::RtfKeywordTableBegin();
  for (int i = 1; i < document::kRtfKeywordCount; ++i) {
    EXPECT_LT(table[i - 1].keyword, table[i].keyword) << i;
  }
  for (int i = 0; i < document::kRtfKeywordCount; ++i) {
    // Addresses are compared, so the lookup must return the table's own entry and not merely one
    // with the same text.
    EXPECT_EQ(document::FindRtfKeyword(table[i].keyword), &table[i]) << table[i].keyword;
  }
  // Words without an entry give null, and so does the empty word. "rtf" is one of them, although
  // the RTF strings here begin with it.
  EXPECT_EQ(document::FindRtfKeyword("rtf"), nullptr);
  EXPECT_EQ(document::FindRtfKeyword("ba"), nullptr);
  EXPECT_EQ(document::FindRtfKeyword(""), nullptr);
}

TEST(RtfReaderText, OneGroupGivesOneSoftLine) {
  // There is no \par, so the text left over at the end of the input is stored with a soft line
  // end.
  const ReadResult r = ReadRtf("{\\rtf1 abc}");
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0][0], LineStore::kSoftReturn);
  // The default size (24 half-points) differs from the starting 21.
  EXPECT_EQ(r.lines[0], "\r" + Code(0x92, 0x89) + "abc");
  // 1 line-end byte + 2 bytes of size code + 3 letters = 6.
  EXPECT_EQ(r.longest, static_cast<int>(r.lines[0].size()));
}

// The mark at the front of a line describes the end of that same line: "a" is closed by \par and
// gets the hard one, "b" runs into the end of the input and gets the soft one.
TEST(RtfReaderText, ParagraphEndsWithHardReturn) {
  const ReadResult r = ReadRtf("{\\rtf1 a\\par b}");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0][0], LineStore::kHardReturn);
  EXPECT_EQ(Plain(r.lines[0]), "a");
  EXPECT_EQ(r.lines[1][0], LineStore::kSoftReturn);
  EXPECT_EQ(Plain(r.lines[1]), "b");
}

TEST(RtfReaderText, EscapedLineEndsAndSymbols) {
  // A backslash before a line feed ends the line hard, one before a carriage return ends it soft.
  // The blank after \ldblquote closes the keyword and is not text, and both typographic quotes
  // come out as the plain ASCII quote.
  const ReadResult r = ReadRtf("{\\rtf1 a\\\nb\\\rc \\{\\}\\\\\\ldblquote q\\rdblquote}");
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0][0], LineStore::kHardReturn);
  EXPECT_EQ(r.lines[1][0], LineStore::kSoftReturn);
  EXPECT_EQ(Plain(r.lines[0]), "a");
  EXPECT_EQ(Plain(r.lines[1]), "b");
  EXPECT_EQ(Plain(r.lines[2]), "c {}\\\"q\"");
}

TEST(RtfReaderText, RawLineEndsInTheSourceAreIgnored) {
  // Without a backslash, line ends are just layout of the RTF source, so "ab" and "cd" join with
  // no blank between them.
  const ReadResult r = ReadRtf("{\\rtf1 ab\r\ncd\n}");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(Plain(r.lines[0]), "abcd");
}

// An error does not discard what was read: the text before the damage stays, and a line naming the
// error follows it as the last one. Input that stops inside a hex escape counts as a missing
// brace, while a lone backslash or a number cut after its minus sign counts as end of file.
TEST(RtfReaderErrors, DamagedInputEndsWithTheErrorLine) {
  struct Case {
    const char* rtf;
    int error;
    const char* name;
  };
  const Case cases[] = {
      {"{\\rtf1 abc", document::ecUnmatchedBrace, "ecUnmatchedBrace"},
      {"{\\rtf1 abc}}", document::ecStackUnderflow, "ecStackUnderflow"},
      {"{\\rtf1 abc\\'zz}", document::ecInvalidHex, "ecInvalidHex"},
      {"{\\rtf1 abc\\'4", document::ecUnmatchedBrace, "ecUnmatchedBrace"},
      {"{\\rtf1 abc\\", document::ecEndOfFile, "ecEndOfFile"},
      {"{\\rtf1 abc\\fs-", document::ecEndOfFile, "ecEndOfFile"},
      {"{\\rtf1 abc\\trowd\\cellx1000\\trowd}", document::ecNoEndTabRow, "ecNoEndTabRow"},
      {"{\\rtf1 abc\\intbl x\\cell}", document::ecUseCellBeforeDef, "ecUseCellBeforeDef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const ReadResult r = ReadRtf(c.rtf);
    EXPECT_EQ(r.error, c.error);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), ErrorLine(c.name));
    EXPECT_NE(AllText(r).find("abc"), std::string::npos);
  }
  // A number without a name of its own falls back to "OtherError".
  EXPECT_EQ(document::RtfErrorName(8), "OtherError");
  EXPECT_EQ(document::RtfErrorName(document::ecBadTable), "ecBadTable");
}

// The counts have more digits than a 64-bit integer can hold, and one keyword is far longer than a
// real one. The error value is left open; what matters is that reading ends, leaves some text and
// keeps to the line limit.
TEST(RtfReaderErrors, TruncatedBinaryAndHugeNumbersStayInsideTheInput) {
  for (const char* rtf :
       {"{\\rtf1 a\\bin99999999999999999999 xy", "{\\rtf1 a\\bin-5 xy}",
        "{\\rtf1\\fs999999999999999999999999 a\\li-99999999999999999 b\\tab c}",
        "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz123456789012345678901234567890 x}"}) {
    SCOPED_TRACE(rtf);
    const ReadResult r = ReadRtf(rtf);
    ASSERT_FALSE(r.lines.empty());
    for (const std::string& l : r.lines) EXPECT_LE(l.size(), 1u + 2010u);
  }
  // A negative count takes nothing.
  EXPECT_NE(AllText(ReadRtf("{\\rtf1 a\\bin-5 xy}")).find("xy"), std::string::npos);
}

// Bold is switched off twice, by the group end and by \b0, but a single off code comes out. It
// stands directly before "x", behind the blank that follows the group, and the bold code precedes
// the size code.
TEST(RtfReaderCodes, BoldIsWrittenOnlyOnChange) {
  const ReadResult r = ReadRtf("{\\rtf1\\plain {\\b bo} \\b0 x}");
  ASSERT_EQ(r.lines.size(), 1u);
  const std::string expected = "\r" + Code(0x88, 0xFE) + Code(0x92, 0x89) + "bo " + Code(0x88, 0xFF) + "x";
  EXPECT_EQ(r.lines[0], expected);
}

// Sizes that have a code use class 0x92: 24 half-points after \plain, then 21. For 1000
// half-points, and for 21 at double width, the size is written out as a masked ^#fts text instead.
TEST(RtfReaderCodes, SizeCodes) {
  const ReadResult r = ReadRtf("{\\rtf1\\plain a\\fs21 b\\fs1000 c\\fs21\\charscalex200 d}");
  ASSERT_EQ(r.lines.size(), 1u);
  const std::string expected = "\r" + Code(0x92, 0x89) + "a" + Code(0x92, 0x8A) + "b" + Masked("^#fts(176,176)") + "c" +
                               Masked("^#fts(7,4)") + "d";
  EXPECT_EQ(r.lines[0], expected);
}

TEST(RtfReaderCodes, ColoursNearThePaletteUseItsCodes) {
  const textcore::PaletteColor p = textcore::ColorPalette[5];
  // Moves red by 2, downwards where there is room and upwards otherwise, so the value stays a
  // valid colour part and the entry is close to the palette colour without being equal to it.
  const int red = p.red >= 2 ? p.red - 2 : p.red + 2;
  const std::string rtf = "{\\rtf1{\\colortbl;\\red2\\green2\\blue2;\\red" + std::to_string(red) + "\\green" +
                          std::to_string(p.green) + "\\blue" + std::to_string(p.blue) +
                          ";\\red1\\green77\\blue201;}\\plain\\fs21 \\cf1 a\\cf2 b\\cf3 c\\cf9 d\\cf0 e}";
  // The empty entry before the first semicolon is colour 0, so the table holds colours 0 to 3.
  // \cf9 lies past its end and writes no code, which is why "c" and "d" stand together in the
  // expected bytes.
  const ReadResult r = ReadRtf(rtf);
  ASSERT_EQ(r.lines.size(), 1u);
  // (2,2,2) is within 2 of black.
  std::string expected = "\r" + Code(0x81, 0x80) + "a" + Code(0x81, 0x85) + "b" + Masked("^#fc((1,77,201))") + "cd" +
                         Code(0x81, 0x80) + "e";
  // The expected bytes take palette entry 0 for black, judged by its red part; with another
  // palette the comparison is skipped instead of failing.
  if (textcore::ColorPalette[0].red != 0) GTEST_SKIP() << "palette entry 0 is not black";
  EXPECT_EQ(r.lines[0], expected);
}

TEST(RtfReaderDestinations, StarredUnknownGroupsAreSkipped) {
  // The star decides for unknown keywords: with it the whole group goes, without it just the
  // keyword goes and the text stays. \info is dropped although it has no star.
  const ReadResult r = ReadRtf("{\\rtf1 a{\\*\\unknownthing hidden}b{\\unknownthing kept}c{\\info{\\title T}}d}");
  EXPECT_EQ(Plain(r.lines.at(0)), "abkeptcd");
}

TEST(RtfReaderDestinations, BinarySkipsItsBytesEvenInSkippedGroups) {
  // The blank after the number ends the keyword; the five bytes after it go.
  EXPECT_EQ(Plain(ReadRtf("{\\rtf1 a\\bin5 }{x\\b c}").lines.at(0)), "a c");
  // The five bytes are "}}}{z", so the brace after them closes the starred group and "b" is text
  // again. If those bytes were read as RTF, the braces would no longer balance and the error would
  // not be 0.
  const ReadResult r = ReadRtf("{\\rtf1 a{\\*\\foo\\bin5 }}}{z}b}");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(Plain(r.lines.at(0)), "ab");
}

TEST(RtfReaderDestinations, HiddenTextIsDropped) {
  // Hiding ends with the group in the first case and with \v0 in the second.
  EXPECT_EQ(Plain(ReadRtf("{\\rtf1 a{\\v secret}b\\v c\\v0 d}").lines.at(0)), "abd");
}

// A run without blanks offers no place to wrap and is cut by its stored size, at most 2008 bytes
// after the line-end byte with codes included. 3000 letters thus need two lines, and joining them
// must give back the text with nothing lost at the cut.
TEST(RtfReaderText, LongParagraphIsSplitAtTheLineLimit) {
  const std::string text(3000, 'x');
  const ReadResult r = ReadRtf("{\\rtf1 " + text + "}");
  ASSERT_EQ(r.lines.size(), 2u);
  std::string joined;
  for (const std::string& l : r.lines) {
    EXPECT_EQ(l[0], LineStore::kSoftReturn);
    EXPECT_LE(l.size(), 1u + 2008u);
    joined += Plain(l);
  }
  EXPECT_EQ(joined, text);
}

TEST(RtfReaderText, LongTextWithBlanksWrapsAtThePaperWidth) {
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word ";
  const ReadResult r = ReadRtf("{\\rtf1\\paperw12240\\margl1800\\margr1800 " + words + "\\par}");
  ASSERT_GT(r.lines.size(), 1u);
  EXPECT_EQ(r.lines.front()[0], LineStore::kSoftReturn);
  EXPECT_EQ(r.lines.back()[0], LineStore::kHardReturn);
  std::string joined;
  for (const std::string& l : r.lines) {
    // (12240 - 3600 - 1200) / 2 twips at 120 twips a character.
    EXPECT_LE(textcore::DisplayWidth(l.substr(1)), 40);
    joined += Plain(l) + " ";
  }
  // "word" has one w, so 100 of them mean that no word was lost or doubled. Counting letters
  // leaves open what happens to the blanks at a wrap.
  EXPECT_EQ(std::count(joined.begin(), joined.end(), 'w'), 100);
}

TEST(RtfReaderText, DoubleByteTextAndFolding) {
  // 啊 = B0 A1 in GBK.
  const std::string gbk = "\\'b0\\'a1";
  EXPECT_NE(ReadRtf("{\\rtf1 " + gbk + "}").lines.at(0).find("\xB0\xA1"), std::string::npos);
  // A second single-byte font gets the Western slot 52: high bytes fold in mode 1.
  const std::string fonts = "{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1 Arial;}}";
  const std::string rtf = "{\\rtf1" + fonts + "\\f1 \\'e9\\'93x}";
  // In the Western font E9 and 93 are two characters, folded to "i" and a plain quote. The keep
  // mode below stores the same two bytes unchanged.
  EXPECT_EQ(Plain(ReadRtf(rtf, RtfReader::kFoldHighBytes).lines.at(0)), "i\"x");
  EXPECT_NE(ReadRtf(rtf, RtfReader::kKeepHighBytes).lines.at(0).find("\xE9\x93"), std::string::npos);
  // A lead byte cut by a paragraph end is completed with a space.
  const ReadResult cut = ReadRtf("{\\rtf1 a\\'b0\\par b}");
  ASSERT_EQ(cut.lines.size(), 2u);
  EXPECT_EQ(cut.lines[1][0], LineStore::kSoftReturn);
  EXPECT_EQ(Plain(cut.lines[1]), "b");
}

TEST(RtfReaderFonts, ChineseFontSelectsItsSlot) {
  const std::string simsun = platform::G("宋体");
  std::string hex;
  // The loop variable must be unsigned: a signed CB would be widened to FFFFFFCB and print eight
  // digits, where the escape takes two.
  for (unsigned char c : simsun) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", c);
    hex += buf;
  }
  const int slot = textcore::ClassifyChineseFont(simsun);
  // The slot is asserted first because the expected code adds it to 0x80. For slot 0 no font code
  // is expected at all.
  ASSERT_LE(slot, 25);
  const ReadResult r = ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 " + hex + ";}}\\plain\\fs21\\f1 \\'b0\\'a1}");
  // A Chinese font's Western slot is 10.
  const std::string expected = "\r" + (slot ? Code(0x91, 0x80 + slot) : "") + Code(0x96, 0x8A) + "\xB0\xA1";
  EXPECT_EQ(r.lines.at(0), expected);
}

TEST(RtfReaderParagraphs, IndentAndAlignmentCodes) {
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21\\li1050\\qc ab\\par}");
  ASSERT_EQ(r.lines.size(), 1u);
  const std::string& l = r.lines[0];
  // w = 105 twips: m = (52 + 1050) / 105 = 10 columns.
  EXPECT_EQ(l.substr(0, 3), "\n" + Code(0x8E, 0x8A));
  // The indent is stored twice over, as the column number in the code (0x80 + 10) and as ten real
  // blanks before the text. The half width of 52 in the sum above rounds to the nearest column.
  EXPECT_EQ(l.substr(3, 12), "          ab");
  // The code for centring comes at the end of the line, behind the text.
  EXPECT_EQ(l.substr(l.size() - 2), Code(0x94, 0x9D));
}

TEST(RtfReaderParagraphs, SpaceBetweenParagraphsBecomesAnEmptyLine) {
  // \sa200 puts one empty line between the paragraphs, with a size code of its own. None follows
  // "b", since no further paragraph comes after it.
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21\\sa200 a\\par b\\par}");
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(Plain(r.lines[0]), "a");
  EXPECT_EQ(Plain(r.lines[1]), "");
  EXPECT_NE(r.lines[1].find(Code(0x92, 0x8F)), std::string::npos);
  EXPECT_EQ(Plain(r.lines[2]), "b");
}

TEST(RtfReaderTabs, RightTabPadsBeforeTheText) {
  // Stop at 2100 twips = column 20 at 105 twips a character.
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21\\tqr\\tx2100 ab\\tab 12\\par}");
  ASSERT_EQ(r.lines.size(), 1u);
  std::string text = Plain(r.lines[0]);
  EXPECT_EQ(text, "ab" + std::string(16, ' ') + "12");
  const ReadResult left = ReadRtf("{\\rtf1\\plain\\fs21\\tldot\\tx2100 ab\\tab 12\\par}");
  EXPECT_EQ(Plain(left.lines.at(0)), "ab" + std::string(18, '.') + "12");
}

TEST(RtfReaderTables, RowsBecomeTableLines) {
  const std::string row =
      "\\trowd\\trleft0\\cellx1920\\cellx3840\\intbl Name\\cell Value\\cell\\row"
      "\\trowd\\trleft0\\cellx1920\\cellx3840\\intbl alpha\\cell 12\\cell\\row";
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21 Before\\par " + row + "\\pard After\\par}");
  EXPECT_EQ(r.error, 0);
  std::vector<std::string> text;
  for (const std::string& l : r.lines) text.push_back(Plain(l));
  // Before, top rule, row, middle rule, row, bottom rule, After.
  ASSERT_EQ(text.size(), 7u) << AllText(r);
  EXPECT_EQ(text[0], "Before");
  EXPECT_EQ(text[6], "After");
  // A table of two rows gives three rules, so rules and rows alternate at indexes 1 to 5.
  EXPECT_EQ(textcore::ClassifyTableRow(r.lines[1].substr(1), nullptr), textcore::kRowTopRule);
  EXPECT_EQ(textcore::ClassifyTableRow(r.lines[3].substr(1), nullptr), textcore::kRowMiddleRule);
  EXPECT_EQ(textcore::ClassifyTableRow(r.lines[5].substr(1), nullptr), textcore::kRowBottomRule);
  // Cells of 20 columns: 18 columns of text between the verticals.
  EXPECT_EQ(text[2], "\xA9\xA7Name" + std::string(14, ' ') + "\xA9\xA6Value" + std::string(13, ' ') + "\xA9\xA7");
  // The literals are split on purpose: a hex escape takes as many hex digits as follow, so an "a"
  // or a "1" written straight after the wall bytes would become part of the escape.
  EXPECT_EQ(text[4],
            "\xA9\xA7"
            "alpha" +
                std::string(13, ' ') +
                "\xA9\xA6"
                "12" +
                std::string(16, ' ') + "\xA9\xA7");
  for (const std::string& l : r.lines) EXPECT_LE(l.size(), 1u + 2010u);
}

TEST(RtfReaderTables, LongCellTextWrapsWithinItsCell) {
  // 960 twips make a cell of 10 columns, which leaves 8 for text beside its vertical.
  const ReadResult r = ReadRtf("{\\rtf1\\trowd\\trleft0\\cellx960\\intbl one two three four\\cell\\row}");
  std::vector<std::string> rows;
  for (const std::string& l : r.lines) {
    if (textcore::ClassifyTableRow(l.substr(1), nullptr) >= textcore::kRowEmpty) rows.push_back(Plain(l));
  }
  ASSERT_GE(rows.size(), 2u) << AllText(r);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 2u + 8u + 2u) << row;
  std::string joined;
  // Cuts the 8 text columns out between the two-byte walls. The blank added after each row means a
  // word split over two rows would not be found, so "three" and "four" must have stayed whole.
  for (const std::string& row : rows) joined += row.substr(2, 8) + " ";
  EXPECT_NE(joined.find("three"), std::string::npos);
  EXPECT_NE(joined.find("four"), std::string::npos);
}

// Both the finished cell and the one still open when the input stops must turn up in the output,
// though the row was not ended.
TEST(RtfReaderTables, UnfinishedRowKeepsItsText) {
  const ReadResult r = ReadRtf("{\\rtf1\\trowd\\cellx1000\\intbl lost?\\cell more");
  EXPECT_EQ(r.error, document::ecUnmatchedBrace);
  const std::string all = AllText(r);
  EXPECT_NE(all.find("lost?"), std::string::npos);
  EXPECT_NE(all.find("more"), std::string::npos);
}

// A document that cannot be read gives an empty string; the formatting and table document tests
// stop on that before they read.
std::string Fixture(const char* name) {
  const auto data = platform::ReadWholeFile(std::filesystem::path(EFAD_TEST_DATA) / "data" / "rtf" / name);
  return data ? *data : std::string();
}

TEST(RtfReaderFixtures, WriterFormattingDocument) {
  const std::string rtf = Fixture("lo_formatting.rtf");
  ASSERT_FALSE(rtf.empty());
  const ReadResult r = ReadRtf(rtf);
  EXPECT_EQ(r.error, 0);
  const std::string all = AllText(r);
  EXPECT_NE(all.find("Plain text line"), std::string::npos) << all;
  EXPECT_NE(all.find("Bold and italic and red"), std::string::npos) << all;
  EXPECT_NE(all.find("%lu"), std::string::npos) << all;
  // The raw lines are joined with their codes so that the distance between a code and its text can
  // be checked in bytes.
  std::string codes;
  for (const std::string& l : r.lines) codes += l;
  const std::size_t bold = codes.find(Code(0x88, 0xFE));
  ASSERT_NE(bold, std::string::npos);
  EXPECT_EQ(codes.find("Bold"), bold + 4);  // bold, then the size code
  // The off code is two bytes long and must stand directly before "and ".
  EXPECT_EQ(codes.find(Code(0x88, 0xFF)), codes.find("and ") - 2);
  EXPECT_NE(codes.find(Code(0x94, 0x8F)), std::string::npos);  // italic
  // Nothing of the font table, style sheet or page styles leaks into the text.
  EXPECT_EQ(all.find("Times New Roman"), std::string::npos);
  EXPECT_EQ(all.find("Default Page Style"), std::string::npos);
}

TEST(RtfReaderFixtures, WriterTableDocument) {
  const std::string rtf = Fixture("lo_table.rtf");
  ASSERT_FALSE(rtf.empty());
  const ReadResult r = ReadRtf(rtf);
  EXPECT_EQ(r.error, 0);
  const std::string all = AllText(r);
  const std::size_t before = all.find("Before"), name = all.find("Name"), value = all.find("Value"),
                    alpha = all.find("alpha"), twelve = all.find("12"), after = all.find("After");
  // npos is the largest possible position. Once "After" is found, the chain of comparisons below
  // also proves that the other words were found, and in reading order.
  ASSERT_NE(after, std::string::npos) << all;
  EXPECT_LT(before, name);
  EXPECT_LT(name, value);
  EXPECT_LT(value, alpha);
  EXPECT_LT(alpha, twelve);
  EXPECT_LT(twelve, after);
  int rows = 0;
  for (const std::string& l : r.lines) rows += textcore::ClassifyTableRow(l.substr(1), nullptr) != 0;
  // Two rows with the rules above, between and below them make five table lines.
  EXPECT_GE(rows, 5);
}

// Cutting the document at steps of 13 bytes makes it end in many different states, such as inside
// keywords, groups and rows. Whatever error results, the last line must begin like an error line;
// the empty prefix is exempt from that.
TEST(RtfReaderFixtures, EveryPrefixOfADocumentReadsSafely) {
  const std::string rtf = Fixture("lo_table.rtf");
  for (std::size_t n = 0; n < rtf.size(); n += 13) {
    const ReadResult r = ReadRtf(std::string_view(rtf).substr(0, n));
    for (const std::string& l : r.lines) ASSERT_LE(l.size(), 1u + 2010u);
    if (n > 0 && r.error != 0) {
      ASSERT_FALSE(r.lines.empty());
      EXPECT_EQ(r.lines.back().substr(0, ErrorLine("").size()), ErrorLine(""));
    }
  }
}

// No RTF text is passed, so the bytes come from the stream. The file is declared before the stream
// built on it and so outlives it.
TEST(RtfReaderSources, ReadsFromACodedFileStream) {
  const std::string rtf = "{\\rtf1 from\\par stream}";
  platform::CMemFile file(std::vector<std::uint8_t>(rtf.begin(), rtf.end()));
  document::CodedFileStream stream(64, &file);
  LineStore store;
  int longest = 0;
  RtfReader reader(&stream, nullptr, store, &longest, RtfReader::kKeepHighBytes);
  EXPECT_EQ(reader.Read(), 0);
  ASSERT_EQ(store.GetSize(), 2);
  EXPECT_EQ(Plain(store.GetAt(0)), "from");
  EXPECT_EQ(Plain(store.GetAt(1)), "stream");
}

// Stands in for a converter as byte source. Past its end ReadByte returns 26 as often as it is
// asked and does not move on.
class StringSource : public document::RtfByteSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  std::uint8_t ReadByte() override { return pos_ < text_.size() ? static_cast<std::uint8_t>(text_[pos_++]) : 26; }
  // At the start there is nothing to step back over, and the position stays 0.
  void UnreadByte() override {
    if (pos_ > 0) --pos_;
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

TEST(RtfReaderSources, SourceTextWinsOverTheConverterAndAZeroByteEndsIt) {
  StringSource converter("{\\rtf1 converter}");
  LineStore store;
  // The explicit length of 20 keeps the zero byte and "tail" inside the view: 14 bytes of RTF, the
  // zero, 4 letters and the literal's own end. A view made from the bare literal would stop at the
  // first zero. The length result may be left out by passing null.
  RtfReader reader(nullptr, &converter, store, nullptr, RtfReader::kKeepHighBytes,
                   std::string_view("{\\rtf1 memory}\0tail", 20));
  EXPECT_EQ(reader.Read(), 0);
  ASSERT_EQ(store.GetSize(), 1);
  EXPECT_EQ(Plain(store.GetAt(0)), "memory");

  // Without source text the same kind of converter is read, which shows that the first case really
  // made a choice between two usable inputs.
  StringSource only("{\\rtf1 converter}");
  LineStore store2;
  RtfReader reader2(nullptr, &only, store2, nullptr, RtfReader::kKeepHighBytes);
  EXPECT_EQ(reader2.Read(), 0);
  EXPECT_EQ(Plain(store2.GetAt(0)), "converter");
}

}  // namespace

namespace {

TEST(RtfReaderTables, VerticallyMergedCellsHaveNoRuleBetweenTheirRows) {
  // \clvmgf starts a merge and \clvmrg in the next row continues it, so "merged" belongs to both
  // rows, and the lower row's own first cell is empty.
  const ReadResult r = ReadRtf(
      "{\\rtf1\\trowd\\trleft0\\clvmgf\\cellx960\\cellx1920\\intbl merged\\cell b\\cell\\row"
      "\\trowd\\trleft0\\clvmrg\\cellx960\\cellx1920\\intbl\\cell d\\cell\\row}");
  EXPECT_EQ(r.error, 0);
  std::vector<std::string> text;
  for (const std::string& l : r.lines) text.push_back(Plain(l));
  // Empty first line, top rule, row, middle rule, row, bottom rule.
  ASSERT_EQ(text.size(), 6u) << AllText(r);
  EXPECT_EQ(text[0], "");
  const std::string middle = text[3];
  // Under the merged cell: the thick outer vertical goes straight through, then blanks.
  EXPECT_EQ(middle.substr(0, 2 + 8), "\xA9\xA7" + std::string(8, ' '));
  EXPECT_EQ(middle.substr(10, 2), "\xA9\xC0");  // the rule starts at the next vertical
  // The merged text is not repeated in the second row. The "d" has its own literal because it is a
  // hex digit and would otherwise join the escape before it.
  EXPECT_EQ(text[4], "\xA9\xA7" + std::string(8, ' ') +
                         "\xA9\xA6"
                         "d" +
                         std::string(7, ' ') + "\xA9\xA7");
  EXPECT_EQ(textcore::ClassifyTableRow(r.lines[1].substr(1), nullptr), textcore::kRowTopRule);
}

}  // namespace

namespace {

// The depth of open groups is bounded: 100000 more braces end in an error, and the text read
// before them is kept.
TEST(RtfReaderErrors, VeryDeepNestingIsRefused) {
  const std::string rtf = "{\\rtf1 abc" + std::string(100000, '{');
  const ReadResult r = ReadRtf(rtf);
  EXPECT_EQ(r.error, document::ecStackOverflow);
  EXPECT_EQ(r.lines.back(), ErrorLine("ecStackOverflow"));
  EXPECT_NE(AllText(r).find("abc"), std::string::npos);
}

// "two" comes after the one cell that is defined, and "three" is in a row with no definition of
// its own. Both must survive, and "three" must still come before the text that follows the table.
TEST(RtfReaderTables, TextOutsideTheCellDefinitionsIsKept) {
  const std::string all =
      AllText(ReadRtf("{\\rtf1\\trowd\\cellx1000\\intbl one\\cell two\\row\\intbl three\\row after\\par}"));
  for (const char* word : {"one", "two", "three", "after"}) EXPECT_NE(all.find(word), std::string::npos) << word;
  EXPECT_LT(all.find("three"), all.find("after"));
}

}  // namespace

namespace {

TEST(RtfReaderText, Big5TextIsConvertedWithTheConversionTable) {
  const std::filesystem::path folder = std::filesystem::path(EFAD_TEST_DATA) / "../../textcore/data";
  // 中文 in BIG5: A4A4 A4E5.
  const std::string rtf = "{\\rtf1 \\'a4\\'a4\\'a4\\'e5 x\\par}";
  LineStore store;
  RtfReader reader(nullptr, nullptr, store, nullptr, RtfReader::kFoldHighBytes, rtf);
  // This form of Read also takes the name and folder of a conversion table. The check after it
  // gives missing data a message of its own, ahead of the comparison of the text.
  EXPECT_EQ(reader.Read("ZOZAVAV1.OVI", folder), 0);
  ASSERT_FALSE(reader.empty()) << "conversion data missing";
  ASSERT_EQ(store.GetSize(), 1);
  EXPECT_EQ(Plain(store.GetAt(0)), platform::G("中文") + " x");
}

}  // namespace

namespace {

TEST(RtfReaderCodes, CharacterEffectsAndSizes) {
  struct Case {
    const char* rtf;  // between "\plain\fs21 " and "x"
    std::string codes;
  };
  const Case cases[] = {
      {"\\i ", Code(0x94, 0x8F)},
      {"\\outl ", Code(0x94, 0x80)},
      {"\\super ", Code(0x94, 0x86)},
      {"\\sub ", Code(0x94, 0x88)},
      {"\\shad ", Code(0x95, 0x89)},
      {"\\ul ", Code(0x94, 0x94)},
      {"\\expnd8 ", Code(0x99, 191 + 5)},
      {"\\expnd-3 ", Code(0x99, 191 - 2)},
      {"\\expnd80 ", ""},  // beyond the spacing codes
      {"\\charscalex80 ", Code(0x92, 0x9F - 5)},
      {"\\charscalex50 ", Masked("^#fts(2,4)")},
      {"\\fs60 ", Code(0x92, 0x8F - 13)},
      {"\\fs100 ", Code(0x82, 0xE0 + 2)},
      {"\\fs100\\charscalex150 ", Code(0x83, 0xE0 + 2)},
      {"\\super a\\nosupersub ", Code(0x94, 0x86) + "a" + Code(0x94, 0x87)},
      {"\\sub a\\sub0 ", Code(0x94, 0x88) + "a" + Code(0x94, 0x89)},
      {"\\ul a\\ul0 ", Code(0x94, 0x94) + "a" + Code(0x94, 0x9A)},
      {"{\\i a}", Code(0x94, 0x8F) + "a" + Code(0x94, 0x90)},
      {"\\tx1000 a\\tab ", "a" + std::string(9, ' ') + Code(0x97, 0x80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    // \plain with \fs21 returns to the starting size, so no size code gets in front of the codes
    // under test. An effect ends by its own keyword, by a parameter of 0 or with its group, and
    // the code for that comes before the next character. In the tab case 1000 twips round to
    // column 10 at 105 twips a character: "a" and 9 blanks.
    const ReadResult r = ReadRtf(std::string("{\\rtf1\\plain\\fs21 ") + c.rtf + "x}");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "\r" + c.codes + "x");
  }
}

TEST(RtfReaderCodes, LineSpacingIsWrittenAtTheLineEndWhenItChanges) {
  // In whole numbers 480 * 15600 / 1728 is 4333, less 1458 is 2875, and times 12 / 1000 is 34. The
  // spacing still holds for "b", whose line gets no code; \pard returns to automatic spacing, so
  // "c" writes one again.
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21\\sl480 a\\par b\\par\\pard c\\par}");
  ASSERT_EQ(r.lines.size(), 3u);
  // (480 * 15600 / 1728 - 1458) * 12 / 1000 = 34; automatic spacing at 21 half-points gives 3.
  EXPECT_EQ(r.lines[0], "\na" + Code(0x9B, 0x80 + 34));
  EXPECT_EQ(r.lines[1], "\nb");
  EXPECT_EQ(r.lines[2], "\nc" + Code(0x9B, 0x83));
}

}  // namespace

namespace {

TEST(RtfReaderDestinations, StylesApplyTheirParagraphProperties) {
  // The indent comes from the style alone: 1050 twips are 10 columns at size 21. \pard and \s0
  // take it away again, and the names in the style sheet do not reach the text.
  const ReadResult r =
      ReadRtf("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\li1050 Indented;}}\\plain\\fs21\\s1 a\\par\\pard\\s0 b\\par}");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].substr(0, 3), "\n" + Code(0x8E, 0x8A));
  EXPECT_EQ(Plain(r.lines[0]), std::string(10, ' ') + "a");
  EXPECT_EQ(Plain(r.lines[1]), "b");
  EXPECT_EQ(AllText(r).find("Normal"), std::string::npos);
}

TEST(RtfReaderFonts, FlatFontTableAndVerticalFonts) {
  // Entries without their own groups, the last one a vertical Chinese font.
  const ReadResult r =
      ReadRtf("{\\rtf1{\\fonttbl\\f0 Arial;\\f1 @\\'cb\\'ce\\'cc\\'e5;}\\plain\\fs21\\f1 \\'b0\\'a1\\f0 x}");
  ASSERT_EQ(r.lines.size(), 1u);
  const std::string& l = r.lines[0];
  const std::size_t vertical = l.find(Code(0x94, 0x8A));
  ASSERT_NE(vertical, std::string::npos);
  EXPECT_LT(vertical, l.find("\xB0\xA1"));
  EXPECT_NE(l.find(Code(0x96, 0x8A)), std::string::npos);  // a Chinese font's Western slot
  EXPECT_EQ(Plain(l), "\xB0\xA1x");
}

}  // namespace

namespace {

// Counts occurrences that do not overlap. The part must not be empty, as the search would then
// stop moving forward and the loop would not end.
std::size_t CountOf(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(RtfReaderParagraphs, LineBreakIndentsAndTheParagraphStartStillRuns) {
  // w = 105 twips: the indent of 210 twips is 2 columns.
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21\\li210 a\\line b\\par}");
  ASSERT_EQ(r.lines.size(), 2u);
  // The first line end also writes the line spacing for size 21.
  EXPECT_EQ(r.lines[0], "\n" + Code(0x8E, 0x82) + "  a" + Code(0x9B, 0x83));
  // The indent stands twice, once from the line break and once from the paragraph start that runs
  // for "b": each writes the code and its two blanks.
  EXPECT_EQ(r.lines[1], "\n" + Code(0x8E, 0x82) + "  " + Code(0x8E, 0x82) + "  b");
  // Without an indent the code still marks the column.
  const ReadResult flat = ReadRtf("{\\rtf1\\plain\\fs21 a\\line b\\par}");
  ASSERT_EQ(flat.lines.size(), 2u);
  EXPECT_EQ(flat.lines[1], "\n" + Code(0x8E, 0x80) + "b");
  // The space between paragraphs also comes after a line break.
  const ReadResult spaced = ReadRtf("{\\rtf1\\plain\\fs21\\sb200 a\\line b\\par}");
  ASSERT_EQ(spaced.lines.size(), 4u);
  EXPECT_EQ(Plain(spaced.lines[0]), "");
  EXPECT_EQ(Plain(spaced.lines[1]), "a");
  EXPECT_EQ(Plain(spaced.lines[2]), "");
  EXPECT_EQ(Plain(spaced.lines[3]), "b");
}

TEST(RtfReaderTabs, StopsJustLeftOfThePositionStillPlaceTheText) {
  // 21 letters at 105 twips end at 2205 twips: the left stop at 2050 and the
  // right stop at 2160 are both 0 cells away, so the left one sets the
  // positioning mark and the right one writes it; the default stop at 2880
  // then takes 6 cells and marks the next character again.
  const ReadResult r = ReadRtf("{\\rtf1\\plain\\fs21\\tx2050\\tqr\\tx2160 abcdefghijklmnopqrstu\\tab x\\par}");
  ASSERT_EQ(r.lines.size(), 1u);
  // 21 letters and 6 blanks put "x" at column 27, which is 2880 twips at 105 twips a character,
  // rounded down.
  EXPECT_EQ(Plain(r.lines[0]), "abcdefghijklmnopqrstu      x");
  EXPECT_EQ(CountOf(r.lines[0], Code(0x97, 0x80)), 2u);
}

}  // namespace

namespace {

std::vector<std::string> PlainLines(const ReadResult& r) {
  std::vector<std::string> out;
  for (const std::string& l : r.lines) out.push_back(Plain(l));
  return out;
}
// Lets the expected tables be written as they look. The literals are UTF-8 and the stored text is
// GBK, where a box character takes two bytes and two columns, so four dashes span the 8 text
// columns of a cell.
std::vector<std::string> GbkLines(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* l : utf8) out.push_back(platform::G(l));
  return out;
}

TEST(RtfReaderTables, CellsBesideAMergedCellRiseIntoItsRows) {
  // The merged cell is four lines high: the next row's other cells start
  // below the text above them, under a rule of their own.
  const ReadResult r = ReadRtf(
      "{\\rtf1\\trowd\\trleft0\\clvmgf\\cellx960\\cellx1920\\cellx2880\\intbl one two three four five six\\cell b\\cell"
      " c\\cell\\row\\trowd\\trleft0\\clvmrg\\cellx960\\cellx1920\\cellx2880\\intbl\\cell d\\cell e\\cell\\row"
      "\\trowd\\trleft0\\cellx960\\cellx1920\\cellx2880\\intbl x\\cell y\\cell z\\cell\\row} after\\par");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(PlainLines(r), GbkLines({"", "┏━━━━┯━━━━┯━━━━┓", "┃one two │b       │c       ┃", "┃three   ├────┼────┨",
                                     "┃four    │d       │e       ┃", "┃five six│        │        ┃", "┠────┼────┼────┨",
                                     "┃x       │y       │z       ┃", "┗━━━━┷━━━━┷━━━━┛", " after"}));
}

TEST(RtfReaderTables, TextBesideAMergedCellGoesOnBelowIt) {
  // More text than the merged rows hold continues in the row's own lines;
  // a merge that continues into a row written already leaves its rule open.
  const ReadResult r = ReadRtf(
      "{\\rtf1\\trowd\\trleft0\\clvmgf\\cellx960\\cellx1920\\intbl one two three four five six\\cell b\\cell\\row"
      "\\trowd\\trleft0\\clvmrg\\cellx960\\cellx1920\\intbl\\cell d1 d2 d3 d4 d5 d6 d7\\cell\\row"
      "\\trowd\\trleft0\\clvmrg\\cellx960\\cellx1920\\intbl\\cell e\\cell\\row}");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(PlainLines(r), GbkLines({"", "┏━━━━┯━━━━┓", "┃one two │b       ┃", "┃three   ├────┨", "┃four    │d1 d2 d3┃",
                                     "┃five six│d4 d5 d6┃", "┃        │d7      ┃", "┃        ├────┨",
                                     "┃        │e       ┃", "┗━━━━┷━━━━┛"}));
}

TEST(RtfReaderTables, RowsHeldForAMergeAreWrittenWhenTheInputEnds) {
  // The last row starts a merge that never continues: nothing is lost.
  const ReadResult r = ReadRtf(
      "{\\rtf1 before\\par\\trowd\\trleft0\\clvmgf\\cellx960\\cellx1920\\intbl a\\cell b\\cell\\row"
      "\\trowd\\trleft0\\clvmgf\\cellx960\\cellx1920\\intbl c\\cell d\\cell\\row}");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(PlainLines(r), GbkLines({"before", "┏━━━━┯━━━━┓", "┃a       │b       ┃", "┠────┼────┨",
                                     "┃c       │d       ┃", "┗━━━━┷━━━━┛"}));
  // Text after held rows comes after the table.
  const std::string all =
      AllText(ReadRtf("{\\rtf1\\trowd\\trleft0\\clvmgf\\cellx960\\cellx1920\\intbl a\\cell b\\cell\\row after\\par}"));
  EXPECT_LT(all.find('b'), all.find("after"));
}

}  // namespace

namespace {

TEST(RtfReaderTables, TablesAsWideAsALineStayWithinTheLineLimit) {
  // A last cell reaching past the line limit: the rule lines carry the
  // table's codes too, and no stored line may grow past 2010 bytes.
  const ReadResult r = ReadRtf(
      "{\\rtf1\\trowd\\trleft0\\cellx960\\cellx1920\\cellx191920\\intbl a\\cell b\\cell c\\cell\\row"
      "\\trowd\\trleft0\\cellx960\\cellx1920\\cellx191920\\intbl d\\cell e\\cell f\\cell\\row} after\\par");
  EXPECT_EQ(r.error, 0);
  for (const std::string& l : r.lines) EXPECT_LE(l.size(), 1u + 2010u);
  // The longest value counts the line-end byte as well, hence the same bound as for the stored
  // lines.
  EXPECT_LE(r.longest, 1 + 2010);
  const std::string all = AllText(r);
  for (const char* word : {"a", "b", "d", "e", "after"}) EXPECT_NE(all.find(word), std::string::npos) << word;
}

}  // namespace

}  // namespace rtf_reader_cases
