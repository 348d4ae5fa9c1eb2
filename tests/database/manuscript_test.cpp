// Manuscript paper: preparing document lines into cell text, the proof file
// byte for byte, the grid rows of cells and rules, and the grid pages with
// their borders, titles and footers.
#include "database/manuscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using database::ManuscriptLayout;

using platform::G;

// A code {class, parameter} in the current form, as the text stores it.
std::string Code(int codeClass, int parameter) {
  // The parameter byte comes first and the class is stored less 0x60, so Code(0x88, 0xFE) is the
  // bytes FE 28. The second byte stays below 0x40, where no two-byte GBK character has its second
  // byte, so a code can be told from a character.
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

// Checks the text and the returned flags together. Codes such as 0x88 and 0x81 stay in body text,
// while the alignment codes of class 0x94 leave the text and live on only as a flag. In a header
// line even the 0x88 code goes.
TEST(ManuscriptPreparation, LinesBecomeCellText) {
  struct Case {
    std::string src;
    std::string out;
    int flags;
  };
  const Case cases[] = {
      {G("│ 路基 │ 土方 │"), "", database::kSkipLine},  // a table row
      {G("┌──┬──┐"), "", database::kSkipLine},          // a rule
      {G("──分隔──"), G("——分隔——"), 0},                // horizontal lines become dashes
      {G("a┃b"), "ab", 0},                              // other table characters go
      {Code(0x88, 0xFE) + G("粗") + Code(0x81, 0x84), Code(0x88, 0xFE) + G("粗") + Code(0x81, 0x84), 0},
      {Code(0x92, 0x86) + G("大") + Code(0x88, 0x83), G("大"), 0},  // size and spacing go
      {Code(0x94, 0x9D) + G("标题"), G("标题"), database::kCentredLine},
      {Code(0x94, 0x9E) + G("落款"), G("落款"), database::kRightAlignedLine},
      {G("完^^"), G("完"), database::kPageBreakLine},
      {"^@%<" + G("左页眉"), "^@%<" + G("左页眉"), database::kHeaderLine},
      {"^@%" + G("页眉") + Code(0x88, 0xFE), "^@%" + G("页眉"), database::kHeaderLine},
      {"^@$" + G("页脚"), "^@$" + G("页脚"), database::kFooterLine},
      {"^@<3", "", database::kSkipLine},            // a page-number line
      {"^@" + G("隐藏"), "", database::kSkipLine},  // a half-line mask
      {G("文字^@隐藏"), G("文字"), 0},              // later: the rest goes
      {G("正文^@%页眉"), G("正文"), 0},
  };
  for (const Case& c : cases) {
    // The old content shows that PrepareManuscriptLine replaces its output, also for skipped
    // lines, where the result must be empty.
    std::string out = "junk";
    EXPECT_EQ(database::PrepareManuscriptLine(out, c.src), c.flags) << platform::GbkToUtf8(c.src);
    EXPECT_EQ(out, c.out) << platform::GbkToUtf8(c.src);
  }
}

TEST(ManuscriptPreparation, SpecialCharactersAndCells) {
  // The literals are split because a hex escape takes every hex digit after it: "\x7Fb" would be
  // read as one number. The final \xB0 is the first half of a character without its second half,
  // and it is dropped.
  std::string text = G("甲　乙") + "\x1E" + "a\x01\x7F" + "b\xB0";
  database::BlankSpecialChars(text);
  EXPECT_EQ(text, G("甲  乙") + "-ab");

  struct Case {
    std::string src;
    // Blanks at the end go in either case; only with trim do those at the front go too. So "  ab
    // " gives 1 cell with trim and 2 without, the first being the blank pair.
    bool trim;
    std::string out;
    int cells;
  };
  // A cell is two bytes, and an odd run counts as rounded up. The completing blank is written only
  // when something follows: "abc" alone stays three bytes in 2 cells, but before a Chinese
  // character it becomes "abc ", so that the character starts on a cell boundary.
  const Case cases[] = {
      {G("ab中"), false, G("ab中"), 2},
      {G("abc中"), false, G("abc 中"), 3},  // an odd run is completed
      {G("  ab  "), true, "ab", 1},         // blanks before and after go
      {G("  ab  "), false, "  ab", 2},
      {"a", false, "a", 1},
      {"abc", false, "abc", 2},
      {G("中") + Code(0x88, 0xFE) + G("文"), false, G("中") + Code(0x88, 0xFE) + G("文"), 2},
      {"   ", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(database::LayoutManuscriptCells(out, c.src, c.trim), c.cells) << platform::GbkToUtf8(c.src);
    EXPECT_EQ(out, c.out) << platform::GbkToUtf8(c.src);
  }
  // Ten bytes but only four cells, because the code takes no room. Three cells end after the
  // second Chinese character: 2 + 2 + 2 for the code + 2 = 8 bytes.
  const std::string cells = "ab" + G("中") + Code(0x88, 0xFE) + G("文") + "cd";
  EXPECT_EQ(database::CellsToByteLength(cells, 0), 0u);
  EXPECT_EQ(database::CellsToByteLength(cells, 1), 2u);
  EXPECT_EQ(database::CellsToByteLength(cells, 2), 4u);
  EXPECT_EQ(database::CellsToByteLength(cells, 3), 8u);  // the code goes with the next cell
  // Asking for more cells than there are gives the whole length, not a position past the end.
  EXPECT_EQ(database::CellsToByteLength(cells, 9), cells.size());

  std::string converted = "x";
  // The input here has the class first and the parameter second, with the class unreduced; the
  // output has the form that Code builds. The lone \x99 at the end has no parameter and is
  // dropped, and the text already in the target is kept.
  database::AppendConvertingCodes(converted, std::string{'\x92', '\x8A'} + G("字") + "a\x99");
  EXPECT_EQ(converted, "x" + Code(0x92, 0x8A) + G("字") + "a");
  std::string repeated;
  EXPECT_EQ(database::AppendRepeated(repeated, "ab", 3), 6u);
  // The result is the length of the whole target, not what was added: a negative count adds
  // nothing and still returns 6.
  EXPECT_EQ(database::AppendRepeated(repeated, "ab", -1), 6u);
}

// The proof file of document lines: "\n" hard, "\r" soft line ends.
class ManuscriptProof : public ::testing::Test {
 protected:
  // Only the document's lines are replaced on each call. layout_ keeps its counts and modes, so a
  // test that calls this twice must reset it in between.
  std::string Proof(const std::vector<std::string>& lines) {
    doc_.m_lines.RemoveAll();
    for (const std::string& l : lines) doc_.m_lines.Add(l);
    const auto path = folder_ / "EFADGZXY.TMP";
    {
      platform::CFile file;
      EXPECT_TRUE(file.Open(path, platform::CFile::modeCreate | platform::CFile::modeWrite));
      document::CodedFileStream stream(4096, &file);
      // The range includes its last line, hence GetSize() - 1. The Flush and the end of the block
      // come before ReadFile, so that buffered bytes reach the file before it is read.
      EXPECT_EQ(database::WriteManuscriptProof(doc_, layout_, 0, doc_.m_lines.GetSize() - 1, stream), 1);
      stream.Flush();
    }
    return efadtest::ReadFile(path);
  }
  // The mark stands in front of the stored text but tells how this same line ends: after a Soft
  // line the paragraph runs on into the next one, after a Hard line it stops.
  static std::string Hard(const std::string& text) { return "\n" + text; }
  static std::string Soft(const std::string& text) { return "\r" + text; }

  efadtest::TempFolder folder_{"gz"};
  document::CEFADDoc doc_;
  ManuscriptLayout layout_;
};

TEST_F(ManuscriptProof, ParagraphsFillTheirLines) {
  // 20 cells a line: a soft-return paragraph fills each line, its last line
  // ends hard; a paragraph reaching the end of the range still ends.
  const std::string a = G("一二三四五六七八九十");
  // The first three lines join into one paragraph of 22 + 10 + 1 = 33 cells, and the blanks before
  // the second line are dropped at the joint. The first 20 cells fill a line and end in "\r\r";
  // the other 13 end in "\r\n".
  const std::string proof = Proof({Soft(a + a + G("甲乙")), Soft("  " + a), Hard(G("完")), Hard(""), Soft(G("尾句"))});
  const std::string want = a + a + "\r\r" + G("甲乙") + a + G("完") + "\r\n" + "\r\n" + G("尾句") + "\r\n" + "\x1A";
  EXPECT_EQ(proof, want);
  // The full line, the rest of the paragraph, the empty line and the last sentence. The closing
  // \x1A is not counted.
  EXPECT_EQ(layout_.m_lineCount, 4);
}

// The three table lines leave neither text nor an empty line behind. The two horizontal characters
// before the last text come out as four hyphens, which keeps their width of four bytes.
TEST_F(ManuscriptProof, TablesVanishAndDashesBecomeHyphens) {
  const std::string proof =
      Proof({Hard(G("前文")), Hard(G("┌──┬──┐")), Hard(G("│甲  │乙  │")), Hard(G("└──┴──┘")), Hard(G("──后文"))});
  EXPECT_EQ(proof, G("前文") + "\r\n" + "----" + G("后文") + "\r\n\x1A");
  EXPECT_EQ(layout_.m_lineCount, 2);
}

// With 20 cells a line and 5 cells of text, 15 are free. Right alignment puts all 15 in front, 30
// blanks; centring puts half, rounded down to 7 cells, 14 blanks. The blanks typed before the
// centred text are trimmed first and do not shift it.
TEST_F(ManuscriptProof, CentredAndRightAlignedLines) {
  const std::string five = G("五个汉字呀");
  const std::string proof = Proof({Soft(G("未完")), Hard(Code(0x94, 0x9D) + "  " + five), Hard(Code(0x94, 0x9E) + five),
                                   Hard(Code(0x94, 0x9D) + "   ")});
  // The pending line is written first; the empty centred line is not.
  const std::string want =
      G("未完") + "\r\n" + std::string(14, ' ') + five + "\r\n" + std::string(30, ' ') + five + "\r\n" + "\x1A";
  EXPECT_EQ(proof, want);
  EXPECT_EQ(layout_.m_lineCount, 3);
}

TEST_F(ManuscriptProof, LongCentredLinesAreCutFirst) {
  layout_.m_cellsPerLine = 12;
  const std::string twelve = G("一二三四五六七八九十甲乙");
  // Of 14 cells the first 12 fill a line, which ends in "\r\n" and not in the "\r\r" of a
  // paragraph. The remaining 2 are centred by themselves: (12 - 2) / 2 = 5 cells, 10 blanks.
  const std::string proof = Proof({Hard(Code(0x94, 0x9D) + twelve + G("丙丁"))});
  EXPECT_EQ(proof, twelve + "\r\n" + std::string(10, ' ') + G("丙丁") + "\r\n\x1A");
}

TEST_F(ManuscriptProof, HardPageBreakFillsThePage) {
  std::vector<std::string> lines;
  for (int i = 0; i < 23; ++i) lines.push_back(Hard("x"));
  lines.push_back(Hard("^^"));
  lines.push_back(Hard("y"));
  const std::string proof = Proof(lines);
  std::string want;
  for (int i = 0; i < 23; ++i) want += "x\r\n";
  for (int i = 0; i < 17; ++i) want += "\r\n";
  want += "y\r\n\x1A";
  EXPECT_EQ(proof, want);
  EXPECT_EQ(layout_.m_lineCount, 41);
}

// Whichever kind of title comes first decides: later titles of that kind are kept and those of the
// other kind are dropped. The "<" after the mark does not reach the proof, and title lines are
// left out of m_lineCount.
TEST_F(ManuscriptProof, FirstTitleLineSetsTheMode) {
  const std::string proof =
      Proof({Hard("^@%<" + G("第一章")), Hard(G("正文")), Hard("^@$" + G("页脚")), Hard("^@%" + G("第二章┃"))});
  EXPECT_EQ(proof, "^@%" + G("第一章") + "\r\n" + G("正文") + "\r\n" + "^@%" + G("第二章") + "\r\n\x1A");
  EXPECT_EQ(layout_.m_headerMode, 1);
  EXPECT_EQ(layout_.m_footerMode, 0);
  EXPECT_EQ(layout_.m_lineCount, 1);

  ManuscriptLayout footers;
  // A fresh layout is needed because the first proof has already set the header mode, which would
  // decide the outcome of the second.
  layout_ = footers;
  const std::string other = Proof({Hard("^@$" + G("脚")), Hard("^@%" + G("眉")), Hard("a")});
  EXPECT_EQ(other, "^@$" + G("脚") + "\r\n" + "a\r\n\x1A");
  EXPECT_EQ(layout_.m_footerMode, 1);
}

TEST_F(ManuscriptProof, KeptCodesAndOddLetterRuns) {
  // The odd run "abc" gets its blank before the Chinese character. The 0x81 code stays in place
  // between the characters, while the 0x92 size code is removed.
  const std::string proof = Proof({Hard("abc" + G("中") + Code(0x81, 0x84) + G("文") + Code(0x92, 0x86))});
  EXPECT_EQ(proof, "abc " + G("中") + Code(0x81, 0x84) + G("文") + "\r\n\x1A");
}

// --- grid rows ---------------------------------------------------------------------------

struct Row {
  std::string upper, row, lower;
};

// Type 1 is the first row of a page, type 2 the last and 0 a row between, which decides whether
// the upper or lower rule is drawn as an outer edge. The source is a copy, so the caller's text
// stays as it was.
Row Build(ManuscriptLayout& layout, std::string source, int type) {
  Row r;
  layout.BuildGridRow(source, r.upper, r.row, r.lower, type);
  return r;
}

TEST(ManuscriptGrid, ChineseCellsWithSideBorders) {
  ManuscriptLayout layout;
  layout.m_cellsPerLine = 3;
  const Row r = Build(layout, G("中文"), 0);
  EXPECT_EQ(r.upper, G("┃├─┬─┬─┤┃"));
  EXPECT_EQ(r.lower, G("┃├─┴─┴─┤┃"));
  // The third cell has no text and is filled with two blanks, the bytes of one Chinese character,
  // so the bars stay under the rules. In this row the 0x99 code stands only before a bar that a
  // character follows.
  EXPECT_EQ(r.row, G("┃") + Code(0x99, 0xBB) + G("│") + Code(0x92, 0x86) + G("中") + Code(0x99, 0xBB) + G("│") +
                       Code(0x92, 0x86) + G("文") + G("│") + "  " + G("│┃"));
}

TEST(ManuscriptGrid, RowKindsDrawTheirEdges) {
  struct Case {
    int sides, borders, correction, type;
    const char* upper;
    const char* lower;
  };
  // Side borders add a light frame inside the heavy one. Without top and bottom borders the first
  // and last rows draw the heavy paper edge themselves. A correction column of 2 leaves four
  // blanks before the outer bar, two for each unit.
  const Case cases[] = {
      {1, 1, 0, 1, "┃┌─┬─┐┃", "┃├─┴─┤┃"}, {1, 1, 0, 2, "┃├─┬─┤┃", "┃└─┴─┘┃"},       {1, 0, 0, 1, "┏┯━┯━┯┓", "┃├─┴─┤┃"},
      {1, 0, 0, 2, "┃├─┬─┤┃", "┗┷━┷━┷┛"}, {0, 1, 0, 0, "┠─┬─┨", "┠─┴─┨"},           {0, 0, 0, 1, "┏━┯━┓", "┠─┴─┨"},
      {0, 0, 0, 2, "┠─┬─┨", "┗━┷━┛"},     {0, 1, 2, 0, "┠─┬─┤    ┃", "┠─┴─┤    ┃"}, {0, 0, 1, 1, "┏━┯━┯━┓", "┠─┴─┤  ┃"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    ManuscriptLayout layout;
    layout.m_cellsPerLine = 2;
    layout.m_sideBorders = static_cast<std::uint8_t>(c.sides);
    layout.m_topBottomBorders = static_cast<std::uint8_t>(c.borders);
    layout.m_correctionColumn = static_cast<std::uint16_t>(c.correction);
    layout.m_gridColor = 3;
    const Row r = Build(layout, G("字"), c.type);
    std::string upper = G(c.upper);
    // Without a separate top border, the upper rule of the first row opens the page, so it has to
    // carry the codes that otherwise would not be set yet.
    if (c.type == 1 && !c.borders)
      upper = Code(0x92, 0x8A) + Code(0x99, 0xBF) + Code(0x96, 0x8B) + Code(0x84, 0xA3) + upper;
    EXPECT_EQ(r.upper, upper);
    EXPECT_EQ(r.lower, G(c.lower));
  }
}

TEST(ManuscriptGrid, LettersShareCellsAndWordsShareABox) {
  ManuscriptLayout layout;
  layout.m_cellsPerLine = 5;
  layout.m_sideBorders = 0;
  // Two letters share one cell at small size 3 with spacing +4; a word of 7
  // letters takes 4 cells in one box at size 3 with spacing 0. Each cell
  // starts from size 5 as far as the remembered codes go, so the closing
  // bar writes no size code of its own.
  const Row two = Build(layout, "ab", 0);
  EXPECT_EQ(two.upper, G("┠─┬─┬─┬─┬─┨"));
  EXPECT_EQ(two.row, Code(0x99, 0xBB) + G("┃") + Code(0x92, 0x87) + Code(0x99, 0xC3) + "ab" + Code(0x99, 0xBF) +
                         G("│") + "  " + G("│") + "  " + G("│") + "  " + G("│") + "  " + G("┃") + Code(0x92, 0x86) +
                         " " + Code(0x92, 0x8A));

  // Seven letters round up to 4 cells. The three bars between them disappear, so the box is 4 + 3
  // = 7 characters or 14 bytes wide: "Western " takes 8 of them and 6 blanks fill the rest.
  const Row word = Build(layout, "Western", 0);
  EXPECT_EQ(word.upper, G("┠───────┬─┨"));
  EXPECT_EQ(word.lower, G("┠───────┴─┨"));
  EXPECT_EQ(word.row, Code(0x99, 0xC5) + G("┃") + Code(0x92, 0x86) + Code(0x99, 0xBF) + "Western " +
                          std::string(6, ' ') + G("│") + "  " + G("┃"));
}

TEST(ManuscriptGrid, EmptyCellsAndAttributes) {
  ManuscriptLayout layout;
  layout.m_cellsPerLine = 3;
  layout.m_sideBorders = 0;
  // A pair of blanks is an empty cell; the codes ride along.
  const Row r = Build(layout, "  " + Code(0x88, 0xFE) + G("字"), 0);
  EXPECT_EQ(r.upper, G("┠─┬─┬─┨"));
  EXPECT_EQ(r.row, G("┃") + "  " + Code(0x99, 0xBB) + G("│") + Code(0x88, 0xFE) + Code(0x92, 0x86) + G("字") + G("│") +
                       "  " + G("┃"));

  ManuscriptLayout tracked;
  tracked.m_gridColor = 2;
  // Bold is counted, not just switched: two 0x88 0xFE codes give depth 2, and the restore codes
  // write both again. The reset codes set class 0x81 to 0x82, matching the grid colour 2, and the
  // restore codes bring back 0x85 for text colour 5.
  tracked.TrackCodes(Code(0x88, 0xFE) + Code(0x88, 0xFE) + Code(0x81, 0x85) + Code(0x96, 0x8C) + Code(0x95, 0x89) +
                     Code(0x82, 0x85) + Code(0x91, 0x83));
  EXPECT_EQ(tracked.m_boldDepth, 2);
  EXPECT_EQ(tracked.m_textColor, 5);
  EXPECT_EQ(tracked.m_westernFont, 3);
  EXPECT_EQ(tracked.m_shadow, 13);
  EXPECT_EQ(tracked.m_chineseFont, 3);
  std::string reset, restore;
  tracked.AppendResetCodes(reset);
  tracked.AppendRestoreCodes(restore);
  EXPECT_EQ(reset, Code(0x88, 0xFD) + Code(0x88, 0xFF) + Code(0x95, 0x8F) + Code(0x91, 0x80) + Code(0x81, 0x82) +
                       Code(0x96, 0x8B));
  EXPECT_EQ(restore, Code(0x88, 0xFE) + Code(0x88, 0xFE) + Code(0x96, 0x8C) + Code(0x82, 0x85) + Code(0x81, 0x85) +
                         Code(0x91, 0x83));
  // One 0x88 0xFF ends bold at any depth reached here, taking it from 2 straight to 0.
  tracked.TrackCodes(Code(0x88, 0xFF) + Code(0x96, 0x8B) + Code(0x95, 0x8F));
  EXPECT_EQ(tracked.m_boldDepth, 0);
  EXPECT_EQ(tracked.m_westernFont, 0);
  EXPECT_EQ(tracked.m_shadow, 0);
}

TEST(ManuscriptGrid, RunsAndLetterCells) {
  struct Case {
    const char* text;
    int run;
    int cells;
    const char* completed;
  };
  // A pair of blanks at an even offset ends a run: "ab  cd" stops after 2. In "a  b" the pair
  // starts at an odd offset, so the run goes on to 3 and rounds up to 2 cells. The cell count is 0
  // for a blank pair and -2 for a single blank or the end of the text.
  const Case cases[] = {
      {"ab", 2, 1, "ab"},     {"abc", 3, 2, "abc "},  {"ab  cd", 2, 1, "ab  cd"},
      {"a  b", 3, 2, "a  b"}, {"  x", 0, 0, "  x"},   {" ", 0, -2, "  "},
      {"", 0, -2, ""},        {"ab c", 4, 2, "ab c"},
  };
  for (const Case& c : cases) {
    std::string source = c.text;
    // The run is measured first because CountLetterCells may lengthen the source in place, as when
    // "abc" becomes "abc ".
    EXPECT_EQ(database::SingleByteRunLength(source, 0), c.run) << c.text;
    EXPECT_EQ(database::CountLetterCells(source, 0), c.cells) << c.text;
    EXPECT_EQ(source, c.completed) << c.text;
  }
  std::string chinese = G("中");
  EXPECT_EQ(database::CountLetterCells(chinese, 0), -1);
  std::string row;
  // The leading blank is skipped but still counts: the blank and the "a" are the 2 source bytes
  // used, and the output is padded to its 2 bytes. Without skipping, "x" uses 1 byte and is padded
  // to 4.
  EXPECT_EQ(database::CopyLetterCells(row, " ab", 0, 2, true), 2u);
  EXPECT_EQ(row, "a ");
  row.clear();
  EXPECT_EQ(database::CopyLetterCells(row, "x", 0, 4, false), 1u);
  EXPECT_EQ(row, "x   ");
}

// --- grid pages --------------------------------------------------------------------------------

class ManuscriptPages : public ::testing::Test {
 protected:
  // Fills the target from a proof file of the given lines.
  std::vector<std::string> Fill(const std::vector<std::string>& proofLines) {
    // The proof is written by hand here, so nothing counts its lines: each test has to set
    // m_lineCount itself, leaving out title lines.
    std::string bytes;
    for (const std::string& l : proofLines) bytes += l + "\r\n";
    bytes += "\x1A";
    efadtest::WriteFile(folder_ / "EFADGZXY.TMP", bytes);
    platform::CFile file;
    EXPECT_TRUE(file.Open(folder_ / "EFADGZXY.TMP", platform::CFile::modeRead));
    document::CodedFileStream stream(4096, &file);
    target_.m_lines.RemoveAll();
    // The target starts with one empty line, and the loop below leaves out the last line, so a
    // target that receives nothing gives an empty result.
    target_.m_lines.Add("\n");
    database::FillManuscriptDocument(layout_, stream, target_);
    std::vector<std::string> out;
    for (int i = 0; i + 1 < target_.m_lines.GetSize(); ++i) out.emplace_back(target_.m_lines.Text(i));
    return out;
  }
  // Counts lines that contain the part, not occurrences: a row with the text in several cells adds
  // one.
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  efadtest::TempFolder folder_{"gzp"};
  document::CEFADDoc target_;
  ManuscriptLayout layout_;
};

TEST_F(ManuscriptPages, NoTextGivesNoLines) {
  layout_.m_lineCount = 0;
  EXPECT_TRUE(Fill({}).empty());
}

TEST_F(ManuscriptPages, FortyFiveLinesMakeThreePages) {
  std::vector<std::string> proof;
  for (int i = 0; i < 45; ++i) proof.push_back(G("字"));
  layout_.m_lineCount = 45;
  const std::vector<std::string> lines = Fill(proof);
  // The notice, then per page: top border, 20 rows of three lines, bottom
  // border and footer.
  ASSERT_EQ(lines.size(), 1u + 3 * (1 + 60 + 2));
  EXPECT_EQ(lines[0], G("^@本文件是稿纸打印过程中的临时文件，只供浏览和打印，修改无效"));
  EXPECT_EQ(Count(lines, G("字")), 45 + 3);  // the cells and the footers' "字"
  EXPECT_EQ(Count(lines, G("第 1 页   共 3 页")), 1);
  EXPECT_EQ(Count(lines, G("第 3 页   共 3 页")), 1);
  EXPECT_EQ(Count(lines, "^^"), 3);
  // The third page: 5 rows with text, 15 empty.
  const std::size_t third = 1 + 2 * 63;
  int withText = 0;
  for (int row = 0; row < 20; ++row)
    if (lines[third + 1 + row * 3 + 1].find(G("字")) != std::string::npos) ++withText;
  EXPECT_EQ(withText, 5);
  // The top border is 2C + 1 heavy rules wide with side borders.
  std::string top = G("┏");
  for (int i = 0; i < 41; ++i) top += G("━");
  top += G("┓");
  EXPECT_NE(lines[1].find(top), std::string::npos);
  // The standard footer.
  const std::string& footer = lines[1 + 62];
  EXPECT_NE(footer.find(G("20×20＝400字")), std::string::npos);
  EXPECT_NE(footer.find("EFAD"), std::string::npos);
}

// Empty paper gives one page even with no lines, with blanks in place of the page numbers and no
// page break.
TEST_F(ManuscriptPages, EmptyPaperAndLaterFirstPageNumber) {
  layout_.m_emptyPaper = 1;
  layout_.m_lineCount = 0;
  std::vector<std::string> lines = Fill({});
  ASSERT_EQ(lines.size(), 1u + 63);
  EXPECT_EQ(Count(lines, "^^"), 0);
  EXPECT_EQ(Count(lines, G("第     页   共     页")), 1);

  ManuscriptLayout later;
  // 41 lines need three pages, numbered 5 to 7. With a first number other than 1 the footer leaves
  // out the total.
  later.m_firstPageNumber = 5;
  later.m_lineCount = 41;
  layout_ = later;
  std::vector<std::string> proof(41, "a");
  lines = Fill(proof);
  EXPECT_EQ(Count(lines, G("第 5 页")), 1);
  EXPECT_EQ(Count(lines, G("第 7 页")), 1);
  EXPECT_EQ(Count(lines, G("共")), 0);
}

TEST_F(ManuscriptPages, HeaderModeTopsEveryPageWithTheTitle) {
  layout_.m_headerMode = 1;
  layout_.m_linesPerPage = 6;
  layout_.m_cellsPerLine = 12;
  // Seven lines at six a page make two pages. The title line in the proof is not among the seven,
  // although it is printed on both pages.
  layout_.m_lineCount = 7;
  std::vector<std::string> proof = {"^@%" + G("第一章")};
  for (int i = 0; i < 7; ++i) proof.push_back(G("文"));
  const std::vector<std::string> lines = Fill(proof);
  // Notice; per page: title, top border, 6 rows, bottom border (no footer).
  ASSERT_EQ(lines.size(), 1u + 2 * (1 + 1 + 18 + 1));
  EXPECT_EQ(Count(lines, G("第一章")), 2);
  EXPECT_EQ(Count(lines, G("第 1 页 6×12=72")), 1);
  EXPECT_EQ(Count(lines, G("第 2 页 6×12=72")), 1);
  EXPECT_EQ(Count(lines, G("稿纸规格")), 0);
  EXPECT_EQ(Count(lines, "^^"), 2);
  // Page one fills the indexes 1 to 21: title, top border, 18 lines of rows and the bottom border
  // at 21. With no footer after it, that border has to carry the page break.
  EXPECT_NE(lines[1 + 20].find("^^"), std::string::npos) << "the bottom border ends the page";
}

}  // namespace
