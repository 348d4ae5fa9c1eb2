/*
 * Re-breaks paragraphs between the left and right margins and checks the result by its text, line
 * widths, indents and line ends. ReformParagraph works on the paragraph or table cell at the caret
 * and moves the line past it, ReformAll goes through the document or a marked block, and
 * WrapLongLine splits one line. Within a paragraph lines end in a soft return (0x0D), and the last
 * one in a hard return (0x0A). Margin indents are written as 0x7F bytes and one blank, so the
 * helpers count both as blanks. Typeset sets mode and margins and has to come before the call.
 */
#include "editing/paragraph_reform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/block_model.h"
#include "editing_test_support.h"
#include "textcore/gbk_text.h"

namespace {

using document::CEFADDoc;
using platform::G;

// The text without any blanks (spaces and soft spaces): what a reader sees
// of it, whatever the line breaks and justification.
std::string Visible(const CEFADDoc& doc, int first = 0, int last = -1) {
  if (last < 0) last = doc.m_lines.GetUpperBound();
  // Going byte by byte does not split a Chinese character, because neither 0x20 nor 0x7F occurs as
  // the second byte of a GBK pair.
  std::string out;
  for (int l = first; l <= last; ++l)
    for (char ch : doc.m_lines.Text(l))
      if (ch != ' ' && ch != 0x7F) out += ch;
  return out;
}

// Counts ordinary blanks and soft spaces alike, since an indent mixes them: with left margin 5 it
// is 4 for a following line and 8 for a first line.
int LeadingBlanks(std::string_view text) {
  int n = 0;
  while (n < static_cast<int>(text.size()) &&
         (text[static_cast<std::size_t>(n)] == ' ' || text[static_cast<std::size_t>(n)] == 0x7F))
    ++n;
  return n;
}

// The cast avoids a negative value where char is signed, so the result compares directly with 0x0D
// and 0x0A.
int LineEnd(const CEFADDoc& doc, int line) { return static_cast<unsigned char>(doc.m_lines.LineEnd(line)); }

class ParagraphReformTest : public edittest::EditingFixture {
 protected:
  CEFADDoc doc;
  void Typeset(int mode, int left, int right) {
    doc.m_typesetMode = static_cast<std::uint8_t>(mode);
    doc.m_leftMargin = left;
    doc.m_rightMargin = right;
    // Automatic bounds are off so that the tests work with the fixed margins they pass.
    doc.m_typesetAutoBounds = 0;
  }
};

// --- indentation ---

TEST_F(ParagraphReformTest, LineIndentsOfTextRepeatsCellsAndMissingLines) {
  LoadFixture(doc, "ruled_tables.gbk");
  doc.m_lines.Add("\n  " + std::string(9, '=') + "  ");
  doc.m_lines.Add(
      "\n\x7f\x7f"
      " text");
  int column = 0, length = 0, margin = 0, width = 0;
  EXPECT_EQ(editing::GetLineIndent(doc, 17, column, length, margin, width), 1);
  EXPECT_EQ(width, 12);
  EXPECT_EQ(editing::GetLineIndent(doc, 18, column, length, margin, width), 0);  // a rule of one character
  // The result is the 1-based column of the first character: two soft spaces and one blank put it
  // at 4.
  EXPECT_EQ(editing::GetLineIndent(doc, 19, column, length, margin, width), 4);
  EXPECT_EQ(editing::GetLineIndent(doc, 20, column, length, margin, width), -12);
  column = 15;  // display column (1-based) inside the cell "  第二段" of line 15
  EXPECT_EQ(editing::GetLineIndent(doc, 15, column, length, margin, width), 3);
  // The border takes two bytes, the first cell six and the next border two, which puts the start
  // of the second cell at byte 10. Column goes in as a display position and comes back as this
  // byte.
  EXPECT_EQ(column, 10);  // the cell's start byte
  EXPECT_EQ(length, 20);
  EXPECT_EQ(margin, 10);
  EXPECT_EQ(width, 20);
  column = 3;  // the 编号 column is only 6 wide: fine; a border is no cell
  EXPECT_EQ(editing::GetLineIndent(doc, 15, column, length, margin, width), 1);
  column = 1;
  // Display column 1 is on the left border, which belongs to no cell. Negative results are
  // refusals, with a different value for a missing line (-12).
  EXPECT_EQ(editing::GetLineIndent(doc, 15, column, length, margin, width), -24);
}

// --- the engine on plain text ---

TEST_F(ParagraphReformTest, AnEmptyHardReturnLineIsSkippedUnchanged) {
  SetText(doc, {"", "abc"});
  Typeset(2, 1, 20);
  int line = 0, column = 0;
  // An empty line counts as a paragraph that is already done: the result is 0 and the line moves
  // on, so a caller that loops makes progress.
  EXPECT_EQ(editing::ReformParagraph(doc, line, column), 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"", "abc"}));
  doc.m_typesetMode = 0;
  line = 1;
  EXPECT_EQ(editing::ReformParagraph(doc, line, column), -1);  // typeset mode off
}

TEST_F(ParagraphReformTest, SoftModeRebreaksASoftParagraphAtTheRightMargin) {
  SetLines(doc, {"\r" + G("第一行的文字"), "\r" + G("第二行"), "\r" + G("第三行的文字比较长一些"),
                 "\n" + G("最后一行。"), "\n" + G("下一段")});
  Typeset(1, 1, 16);
  const std::string before = Visible(doc, 0, 3);
  int line = 0, column = 0;
  ASSERT_EQ(editing::ReformParagraph(doc, line, column), 0);
  const int paragraphEnd = line;  // the line after the paragraph
  // The number of lines may change, so the comparison runs to the new end of the paragraph. Equal
  // visible text means that no character was lost, doubled or moved.
  EXPECT_EQ(Visible(doc, 0, paragraphEnd - 1), before);
  for (int l = 0; l < paragraphEnd; ++l) {
    const int width = textcore::DisplayWidth(doc.m_lines.Text(l));
    if (l + 1 < paragraphEnd) {
      EXPECT_EQ(LineEnd(doc, l), 0x0D) << l;
      EXPECT_GE(width, 16) << l;  // full lines are stretched to the margin
      // 18 is the right margin plus one two-column punctuation mark.
      EXPECT_LE(width, 18) << l;  // (a closing mark may hang)
    } else {
      EXPECT_EQ(LineEnd(doc, l), 0x0A);
      EXPECT_LE(width, 18);
    }
  }
  EXPECT_EQ(doc.m_lines.Text(paragraphEnd), G("下一段"));
}

TEST_F(ParagraphReformTest, FixedMarginsIndentWithSoftSpacesAndAFirstLineIndent) {
  SetText(doc, {"", G("        这是一段用来检查缩进的中文文字，它应当被折成几行。")});
  Typeset(2, 5, 30);
  int line = 1, column = 0;
  ASSERT_EQ(editing::ReformParagraph(doc, line, column), 0);
  ASSERT_GE(line, 3);
  const std::string first(doc.m_lines.Text(1));
  // Left margin 5 gives four columns, three soft spaces and a blank; the first-line indent adds
  // four more blanks. The ninth byte must therefore be text already.
  EXPECT_EQ(first.substr(0, 8),
            "\x7f\x7f\x7f"
            "     ");  // margin indent and four more blanks
  EXPECT_NE(first[8], ' ');
  for (int l = 2; l < line; ++l) {
    const std::string text(doc.m_lines.Text(l));
    EXPECT_EQ(text.substr(0, 4), "\x7f\x7f\x7f ") << l;
    EXPECT_NE(text[4], ' ') << l;
  }
}

TEST_F(ParagraphReformTest, AOneLineParagraphAtTheMarginStaysAndOneAtTheIndentIsRewritten) {
  Typeset(1, 5, 40);
  // Four blanks put the text at column 5, exactly the left margin.
  SetText(doc, {"    short text"});  // starts at the left margin: left alone
  int line = 0, column = 0;
  editing::ReformParagraph(doc, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"    short text"}));
  // Eight blanks put it at column 9. The rewritten line is as wide as before, but its first three
  // blanks have become soft spaces.
  SetText(doc, {"        short text"});  // at the margin + 4: a proper first-line indent
  line = 0;
  editing::ReformParagraph(doc, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"\x7f\x7f\x7f     short text"}));
}

TEST_F(ParagraphReformTest, EnglishWordsAcrossALineEndAreJoinedWithOneBlankChineseWithout) {
  SetLines(doc, {"\rabc", "\rdef " + G("中"), "\n" + G("文")});
  // The wide right margin lets the whole paragraph fit on one line, so only the joins decide the
  // result.
  Typeset(1, 1, 70);
  int line = 0, column = 0;
  editing::ReformParagraph(doc, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abc def " + G("中文")}));
  EXPECT_EQ(LineEnd(doc, 0), 0x0A);
}

// --- ReformAll on real Chinese text ---

class ReformAllTest : public ParagraphReformTest {
 protected:
  void SetUp() override {
    LoadFixture(doc, "zh_article.gbk");
    Typeset(2, 5, 30);
  }
};

TEST_F(ReformAllTest, HardModeKeepsTheTextAndBreaksItBetweenTheMargins) {
  const std::vector<std::string> original = Lines(doc);
  const std::string visible = Visible(doc);
  // A caret in the middle shows that the run does not start there and that it ends at the top.
  int line = 7, column = 3;
  Recorded(doc, [&] { editing::ReformAll(doc, line, column); });
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(Visible(doc), visible);
  int paragraphs = 0;
  for (int l = 0; l < doc.m_lines.GetSize(); ++l) {
    const std::string_view text = doc.m_lines.Text(l);
    const int blanks = LeadingBlanks(text);
    // Four columns of margin and four of first-line indent mark the start of a paragraph; a
    // following line has the margin's four alone.
    const bool starts = blanks == 8;
    if (starts) ++paragraphs;
    ASSERT_TRUE(starts || blanks == 4) << l;
    EXPECT_EQ(text.substr(0, 4), "\x7f\x7f\x7f ") << l;  // the margin indent of column 5
    const int width = textcore::DisplayWidth(text);
    // The last line is recognised from outside, by the next line being a first line or missing, so
    // that its hard return can be checked independently.
    const bool lastOfParagraph = l + 1 == doc.m_lines.GetSize() || LeadingBlanks(doc.m_lines.Text(l + 1)) == 8;
    if (lastOfParagraph) {
      EXPECT_EQ(LineEnd(doc, l), 0x0A) << l;
      EXPECT_LE(width, 34) << l;
    } else {
      EXPECT_EQ(LineEnd(doc, l), 0x0D) << l;
      EXPECT_GE(width, 30) << l;  // stretched to the right margin
      EXPECT_LE(width, 34) << l;  // closing marks may hang past it
    }
  }
  EXPECT_EQ(paragraphs, 6);
  EXPECT_EQ(shell.progressTexts, (std::vector<std::string>{G("正在段重组,请稍候...")}));
  // Every progress display that was opened has been closed again.
  EXPECT_EQ(shell.progressDepth, 0);

  // A second run changes nothing.
  const std::vector<std::string> once = Lines(doc);
  line = 0;
  Recorded(doc, [&] { editing::ReformAll(doc, line, column); });
  // The breaks and stretching of the first run must be read back as the same paragraphs, or
  // repeated runs would keep altering the text.
  EXPECT_EQ(Lines(doc), once);

  UndoAll(doc);
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(ReformAllTest, ATemporaryBlockLimitsTheRangeAndTheCursorEndsBehindIt) {
  // The second paragraph only (the lines of the block).
  int first = 0;
  while (LeadingBlanks(doc.m_lines.Text(++first)) != 8) {}
  int next = first;
  while (LeadingBlanks(doc.m_lines.Text(++next)) != 8) {}
  const std::vector<std::string> before = Lines(doc);
  SetBlock(doc, document::kTemporaryBlock, first, next - first, 0, 1);
  int line = 0, column = 0;
  Recorded(doc, [&] { editing::ReformAll(doc, line, column); });
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  const std::vector<std::string> after = Lines(doc);
  for (int l = 0; l < first; ++l) EXPECT_EQ(after[static_cast<std::size_t>(l)], before[static_cast<std::size_t>(l)]);
  EXPECT_NE(after, before);
  EXPECT_EQ(LeadingBlanks(doc.m_lines.Text(line)), 8);  // the next paragraph, untouched
  // The reformed paragraph may have another number of lines, so the following one is found at the
  // returned line and not at next. The substr drops the line end byte, which Lines includes and
  // Text does not.
  EXPECT_EQ(doc.m_lines.Text(line), std::string_view(before[static_cast<std::size_t>(next)]).substr(1));
}

TEST_F(ParagraphReformTest, ReformAllRefusesTextWhoseParagraphsCannotBeTold) {
  std::vector<std::string> texts;
  // Every fourth line is indented by ten blanks, the others by two, and all of them end in a hard
  // return.
  for (int i = 0; i < 14; ++i) texts.push_back((i % 4 == 0 ? std::string(10, ' ') : std::string(2, ' ')) + G("正文"));
  SetText(doc, texts);
  Typeset(2, 1, 40);
  int line = 5, column = 2;
  Recorded(doc, [&] { editing::ReformAll(doc, line, column); });
  // A refusal changes no line at all; it shows only in the status text and a beep.
  EXPECT_EQ(Texts(doc), texts);
  EXPECT_EQ(document::CommandStatusText(), G("无法识别自然段,请另定块范围"));
  EXPECT_FALSE(shell.beeps.empty());
}

// --- table cells ---

TEST_F(ParagraphReformTest, ACellParagraphThatGrowsTakesANewRowAtTheColumnsBottom) {
  LoadFixture(doc, "ruled_tables.gbk");
  Typeset(2, 1, 70);
  const std::vector<std::string> original = Lines(doc);
  int line = 12, column = 10;
  Recorded(doc, [&] { editing::ReformParagraph(doc, line, column); });
  // The cell is 20 columns wide. Indented by four, the paragraph needs four rows where it had
  // three, so its end takes the place of the next paragraph, which moves to a new row at the
  // bottom. The left column stays put, which is why the end of the text now stands beside the 2.
  const std::vector<std::string> expected = {G("┃1     │    表格单元里的文字┃"), G("┃      │也是一段话，排版时按┃"),
                                             G("┃      │单元的宽度重新折行，┃"), G("┃2     │不再                ┃"),
                                             G("┃      │  第二段            ┃"), G("┗━━━┷━━━━━━━━━━┛")};
  ASSERT_EQ(doc.m_lines.GetSize(), 19);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(doc.m_lines.Text(12 + static_cast<int>(i)), expected[i]) << i;
  EXPECT_EQ(line, 16);  // the row after the paragraph: the cells below moved down one row
  // Every row keeps the table's width.
  for (int l = 9; l <= 17; ++l) EXPECT_EQ(textcore::DisplayWidth(doc.m_lines.Text(l)), 32) << l;
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(ParagraphReformTest, ACellParagraphThatShrinksPullsTheCellsBelowUp) {
  LoadFixture(doc, "ruled_tables.gbk");
  Typeset(2, 1, 70);
  // Shorter text in the three rows of the cell lets the reformed paragraph fit into two.
  doc.m_lines.SetAt(12, "\n" + G("┃1     │表格单元            ┃"));
  doc.m_lines.SetAt(13, "\n" + G("┃      │一段话              ┃"));
  doc.m_lines.SetAt(14, "\n" + G("┃      │折行                ┃"));
  // Taken after the replacements, since undo goes back to this state and not to the fixture.
  const std::vector<std::string> original = Lines(doc);
  int line = 12, column = 10;
  Recorded(doc, [&] { editing::ReformParagraph(doc, line, column); });
  const std::vector<std::string> expected = {G("┃1     │    表格单元一段话折┃"), G("┃      │行                  ┃"),
                                             G("┃      │  第二段            ┃"), G("┃2     │                    ┃"),
                                             G("┗━━━┷━━━━━━━━━━┛")};
  // The cells below come up one row and leave a blank cell at the bottom, but the row itself stays
  // because the left column still uses it.
  ASSERT_EQ(doc.m_lines.GetSize(), 18);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(doc.m_lines.Text(12 + static_cast<int>(i)), expected[i]) << i;
  EXPECT_EQ(line, 14);
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(ParagraphReformTest, ACellIsNotReformedWithoutTheLineLock) {
  LoadFixture(doc, "ruled_tables.gbk");
  Typeset(2, 1, 70);
  doc.m_lineLock = 0;
  int line = 12, column = 10;
  EXPECT_EQ(editing::ReformParagraph(doc, line, column), -1);
  EXPECT_EQ(Texts(doc), edittest::ReadGbkLines("ruled_tables.gbk"));
}

TEST_F(ParagraphReformTest, ReformAllPassesTablesByAndKeepsThem) {
  LoadFixture(doc, "ruled_tables.gbk");
  Typeset(1, 1, 70);
  const std::vector<std::string> original = Texts(doc);
  int line = 0, column = 0;
  editing::ReformAll(doc, line, column);
  // The comparison covers every line, so the text around the tables must come through unchanged as
  // well.
  EXPECT_EQ(Texts(doc), original);
}

// --- wrapping one line while typing ---

TEST_F(ParagraphReformTest, WrapLongLinePutsTheFullPiecesAboveTheLine) {
  SetText(doc, {G("这一行太长了，需要在输入时折成几行才放得下，还要多一些字")});
  Typeset(1, 1, 20);
  int line = 0, column = 0;
  const int length = editing::WrapLongLine(doc, line, column);
  ASSERT_GE(line, 2);
  EXPECT_EQ(length, column);
  // The caret is left at the end of the remaining piece, where typing goes on.
  EXPECT_EQ(column, static_cast<int>(doc.m_lines.Text(line).size()));
  for (int l = 0; l < line; ++l) {
    EXPECT_EQ(LineEnd(doc, l), 0x0D);
    EXPECT_GE(textcore::DisplayWidth(doc.m_lines.Text(l)), 20);
  }
  // The pieces above get soft returns, and the rest keeps the hard return of the line.
  EXPECT_EQ(LineEnd(doc, line), 0x0A);
  EXPECT_EQ(Visible(doc), G("这一行太长了，需要在输入时折成几行才放得下，还要多一些字"));
}

}  // namespace
