#include "editing/words_reflow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editing/block_model.h"
#include "editing_test_support.h"
#include "support/qt_app.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using document::CEFADDoc;
using platform::G;

using edittest::Bold;

class WordsTest : public edittest::EditingFixture {
 protected:
  CEFADDoc doc;
  // The next word start from (line, column).
  std::pair<int, int> Next(int line, int column, bool join, bool codesShown = false) {
    editing::FindNextWordStart(doc, line, column, codesShown, join);
    return {line, column};
  }
  std::pair<int, int> Previous(int line, int column) {
    editing::FindPrevWordStart(doc, line, column, false);
    return {line, column};
  }
};

TEST_F(WordsTest, NextWordStopsAtWordsAndMarksByClass) {
  struct Case {
    std::string text;
    int column;
    bool join;
    int expected;
  };
  const std::vector<Case> cases = {
      {"Hello, world", 0, true, 7},   // the comma joins the word, the blank is passed
      {"Hello, world", 0, false, 5},  // the comma starts a word of its own
      {G("中文。中文"), 0, true, 6},
      {G("中文。中文"), 0, false, 4},
      {"3.14 x", 0, false, 5},  // a number is one word
      {"a.b", 0, false, 1},
      {"a.b", 1, false, 2},
      {"a.b", 0, true, 2},
      {"ab" + Bold() + "cd ef", 0, false, 7},  // a hidden code does not split a word
      {G("中文abc"), 0, true, 4},              // Chinese and English are different words
      {G("文字（括号）"), 0, true, 4},
  };
  for (const Case& c : cases) {
    SetText(doc, {c.text});
    EXPECT_EQ(Next(0, c.column, c.join), std::make_pair(0, c.expected)) << c.text << " from " << c.column;
  }
  // Shown codes are a word of their own.
  SetText(doc, {"ab" + Bold() + Bold() + "cd"});
  EXPECT_EQ(Next(0, 0, false, true), std::make_pair(0, 2));
  EXPECT_EQ(Next(0, 2, false, true), std::make_pair(0, 6));
}

TEST_F(WordsTest, AWordRunsOnOverASoftReturnButAnEnglishWordEndsAtTheLineEnd) {
  SetLines(doc, {"\r" + G("中文句子"), "\n" + G("继续。下一句"), "\rabc", "\ndef ghi"});
  EXPECT_EQ(Next(0, 0, true), std::make_pair(1, 6));  // through 继续。 to 下
  EXPECT_EQ(Next(2, 0, true), std::make_pair(3, 0));
  // Blanks at the end of a line go on to the next line's first word.
  SetText(doc, {"abc   ", "  ", "   xyz"});
  EXPECT_EQ(Next(0, 0, true), std::make_pair(2, 3));
  // Past the last line.
  int line = 3, column = 0;
  EXPECT_EQ(editing::FindNextWordStart(doc, line, column, false, true), -1);
  line = 2;
  column = 3;
  EXPECT_EQ(editing::FindNextWordStart(doc, line, column, false, true), 1);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 0);
}

TEST_F(WordsTest, ATableLineCharacterAfterBlanksIsAWordStart) {
  SetText(doc, {G("ab  │cd")});
  int line = 0, column = 0;
  EXPECT_EQ(editing::FindNextWordStart(doc, line, column, false, true), 1);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(Next(0, 4, true), std::make_pair(0, 6));  // the table-line character is a word by itself
}

TEST_F(WordsTest, PreviousWordStartsAndTheTextStart) {
  SetText(doc, {"alpha beta", "gamma delta"});
  EXPECT_EQ(Previous(1, 8), std::make_pair(1, 6));  // inside delta: its start
  EXPECT_EQ(Previous(1, 6), std::make_pair(1, 0));  // at a word start: the word before
  EXPECT_EQ(Previous(1, 0), std::make_pair(0, 6));
  EXPECT_EQ(Previous(0, 3), std::make_pair(0, 0));  // the first word of the text
  // Far below: the search looks back a few lines only, but finds the word.
  std::vector<std::string> texts(12, "");
  texts[0] = "first";
  texts[11] = "   last";
  SetText(doc, texts);
  // From the line five above, the first step already passes the position:
  // the search restarts once, five lines further up, and its first step
  // passes that line's start too, so the restart's start is the answer.
  EXPECT_EQ(Previous(11, 3), std::make_pair(1, 0));
  EXPECT_EQ(Previous(11, 5), std::make_pair(11, 3));
}

// --- brackets ---

TEST_F(WordsTest, MatchingBracketsFromEitherEndBlockTheSameText) {
  SetText(doc, {"f(a(b)c)"});
  ASSERT_EQ(editing::BlockMatchingBrackets(doc, 0, 1, document::kCharBlock), 1);
  EXPECT_EQ(document::BlockOwner, &doc);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, "(a(b)c)");
  doc.m_blockType = 0;
  ASSERT_EQ(editing::BlockMatchingBrackets(doc, 0, 7, document::kCharBlock), 1);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, "(a(b)c)");
  ASSERT_EQ(editing::BlockMatchingBrackets(doc, 0, 5, document::kCharBlock), 1);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, "(b)");
  // No partner, no bracket: nothing.
  SetText(doc, {"f(a(b c"});
  doc.m_blockType = 0;
  EXPECT_EQ(editing::BlockMatchingBrackets(doc, 0, 1, document::kCharBlock), 0);
  EXPECT_EQ(editing::BlockMatchingBrackets(doc, 0, 0, document::kCharBlock), 0);
  EXPECT_EQ(doc.m_blockType, 0);
}

TEST_F(WordsTest, ChineseBracketsPairAcrossLinesAndOnlyWithTheirOwnKind) {
  SetText(doc, {G("说明（见【附表）一"), G("和（二）】完")});
  // 【 at byte 8 pairs with 】 on the next line, not with the ）.
  ASSERT_EQ(editing::BlockMatchingBrackets(doc, 0, 8, document::kCharBlock), 1);
  EXPECT_EQ(doc.m_blockFirstLine, 0);
  EXPECT_EQ(doc.m_blockLineCount, 2);
  EXPECT_EQ(doc.m_blockStartColumn, 8);
  EXPECT_EQ(doc.m_blockEndColumn, 10);
  // From the closing （ ）pair of the second line back to its opening.
  ASSERT_EQ(editing::BlockMatchingBrackets(doc, 1, 6, document::kCharBlock), 1);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, G("（二）"));
  // The ） of the first line closes the （ before 见.
  ASSERT_EQ(editing::BlockMatchingBrackets(doc, 0, 14, document::kCharBlock), 1);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, G("（见【附表）"));
}

// --- table regions (the ruled fixture) ---

class TableRegionTest : public WordsTest {
 protected:
  void SetUp() override { LoadFixture(doc, "ruled_tables.gbk"); }
};

TEST_F(TableRegionTest, AMiddleRulePieceBlocksTheRuleAndTheRowsBelowIt) {
  ASSERT_EQ(editing::BlockTableRegion(doc, 3, 2), 1);
  EXPECT_EQ(doc.m_blockType, document::kLineBlock);
  EXPECT_EQ(doc.m_blockFirstLine, 3);
  EXPECT_EQ(doc.m_blockLineCount, 4);
  EXPECT_EQ(document::BlockOwner, &doc);
}

TEST_F(TableRegionTest, TheBottomRuleBlocksTheWholeTable) {
  ASSERT_EQ(editing::BlockTableRegion(doc, 7, 2), 1);
  EXPECT_EQ(doc.m_blockType, document::kRectBlock);
  EXPECT_EQ(doc.m_blockFirstLine, 1);
  EXPECT_EQ(doc.m_blockLineCount, 7);
  EXPECT_EQ(doc.m_blockStartColumn, 0);
  EXPECT_EQ(doc.m_blockEndColumn, 30);
  EXPECT_EQ(editing::GetBlockRowText(doc, 3, false, false).text, std::string(doc.m_lines.Text(4)));
}

TEST_F(TableRegionTest, ACrossBlocksThePartRightOfAndBelowIt) {
  ASSERT_EQ(editing::BlockTableRegion(doc, 3, 6), 1);  // ┼ of the middle rule
  EXPECT_EQ(doc.m_blockType, document::kRectBlock);
  EXPECT_EQ(doc.m_blockFirstLine, 3);
  EXPECT_EQ(doc.m_blockLineCount, 5);
  EXPECT_EQ(doc.m_blockStartColumn, 6);
  EXPECT_EQ(doc.m_blockEndColumn, 30);
  EXPECT_EQ(editing::GetBlockRowText(doc, 1, false, false).text, G("│12          │3.50    │"));
}

TEST_F(TableRegionTest, AnInnerVerticalLineBlocksItsColumn) {
  ASSERT_EQ(editing::BlockTableRegion(doc, 5, 6), 1);  // │ between 香蕉 and 7
  EXPECT_EQ(doc.m_blockType, document::kRectBlock);
  EXPECT_EQ(doc.m_blockFirstLine, 1);
  EXPECT_EQ(doc.m_blockLineCount, 7);
  EXPECT_EQ(editing::GetBlockRowText(doc, 3, false, false).text, G("│12          "));
  // Without a top rule the region starts at the table's first line.
  doc.m_lines.SetAt(1, "\n");
  doc.m_blockType = 0;
  ASSERT_EQ(editing::BlockTableRegion(doc, 5, 6), 1);
  EXPECT_EQ(doc.m_blockFirstLine, 2);
  EXPECT_EQ(doc.m_blockLineCount, 6);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, G("│数量        "));
}

TEST_F(TableRegionTest, TextIsNoTableRegion) {
  EXPECT_EQ(editing::BlockTableRegion(doc, 4, 2), 0);  // 苹 is no table-line character
  EXPECT_EQ(editing::BlockTableRegion(doc, 0, 0), 0);
  EXPECT_EQ(doc.m_blockType, 0);
}

// A row that runs on past the rows above and below it (a wide quantity
// table whose station rows are short): its vertical lines beyond their
// right border start no column region, as the top row has nothing there
// to end one (nor is anything looked at past the top row's end).
TEST_F(WordsTest, AVerticalLinePastTheTopRowIsNoTableRegion) {
  const std::string edge = G("│") + std::string(40, ' ') + G("│");
  const std::string row = edge + "ab" + G("│");
  SetText(doc, {edge, row, edge});
  // Each line in a block of its own length, as an edited line is kept.
  for (int l = 0; l < doc.m_lines.GetSize(); ++l) doc.m_lines.SetAt(l, std::string(doc.m_lines.GetAt(l)));
  const int last = static_cast<int>(row.size()) - 2;  // the last │
  EXPECT_EQ(editing::BlockTableRegion(doc, 1, last), 0);
  EXPECT_EQ(doc.m_blockType, 0);
}

// --- typeset re-flow after an edit ---

class ReflowTest : public edittest::EditingFixture {
 protected:
  CEFADDoc doc;
  void SetUp() override {
    // One soft paragraph broken at column 20, then another paragraph.
    SetLines(doc, {"\r" + G("第一段的文字从这里开"), "\r" + G("始，一直写到这一行的"), "\n" + G("末尾。"),
                   "\n" + G("第二段")});
    doc.m_leftMargin = 1;
    doc.m_rightMargin = 20;
    doc.m_typesetAutoBounds = 0;
  }
  std::string Visible() const {
    std::string out;
    for (int l = 0; l < doc.m_lines.GetSize(); ++l)
      for (char ch : doc.m_lines.Text(l))
        if (ch != ' ' && ch != 0x7F) out += ch;
    return out;
  }
};

TEST_F(ReflowTest, InsertionAndDeletionReflowInSoftAndHardModes) {
  for (int mode : {1, 2}) {
    SetUp();
    doc.m_typesetMode = static_cast<std::uint8_t>(mode);
    const std::vector<std::string> original = Lines(doc);
    // Type 新 after 第一 (byte 4 of line 0).
    int line = 0, column = 4;
    Recorded(doc, [&] {
      doc.InsertText(0, 4, G("新"));
      column = 6;
      editing::ReflowAtCaret(doc, line, column, static_cast<unsigned char>(G("新")[0]));
    });
    EXPECT_EQ(Visible(), G("第一新段的文字从这里开始，一直写到这一行的末尾。第二段")) << mode;
    EXPECT_EQ(doc.m_lines.Text(0), G("第一新段的文字从这里")) << mode;
    EXPECT_EQ(doc.m_lines.Text(1), G("开始，一直写到这一行")) << mode;
    EXPECT_EQ(doc.m_lines.Text(2), G("的末尾。")) << mode;
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, 6);                // the cursor stays behind 新
    EXPECT_EQ(doc.m_typesetMode, mode);  // the mode is only lent for the re-flow

    // Delete 一直 from line 1 (bytes 6..9).
    const std::vector<std::string> typed = Lines(doc);
    line = 1;
    column = 6;
    Recorded(doc, [&] {
      doc.DeleteText(1, 6, 4);
      editing::ReflowAtCaret(doc, line, column, 0);
    });
    EXPECT_EQ(Visible(), G("第一新段的文字从这里开始，写到这一行的末尾。第二段")) << mode;
    EXPECT_EQ(doc.m_lines.Text(1), G("开始，写到这一行的末")) << mode;
    EXPECT_EQ(doc.m_lines.Text(2), G("尾。")) << mode;
    EXPECT_EQ(doc.m_lines.Text(3), G("第二段")) << mode;

    std::int32_t l = 0, c = 0;
    doc.Undo(l, c);
    EXPECT_EQ(Lines(doc), typed) << mode;
    doc.Undo(l, c);
    EXPECT_EQ(Lines(doc), original) << mode;
  }
}

TEST_F(ReflowTest, TypingABlankIntoTheIndentationDoesNotReflow) {
  doc.m_typesetMode = 1;
  SetLines(doc, {"\r  " + G("第一段的文字"), "\n" + G("末尾")});
  const std::vector<std::string> before = Lines(doc);
  int line = 0, column = 1;
  editing::ReflowAtCaret(doc, line, column, ' ');
  EXPECT_EQ(Lines(doc), before);
  EXPECT_EQ(column, 1);
  doc.m_typesetMode = 0;  // typeset mode off: nothing at all
  editing::ReflowAtCaret(doc, line, column, 'x');
  EXPECT_EQ(Lines(doc), before);
}

TEST_F(ReflowTest, ReformRangeKeepsTheCursorAndATemporaryBlockOnTheSameText) {
  efadtest::EnsureQtApp();  // the page's width is measured with the line engine
  doc.m_typesetMode = 2;
  doc.m_autoReform = 1;
  doc.m_typesetAutoBounds = 1;
  doc.m_lines.SetAt(0, "\r" + G("第一段的文字从这里开始，一直写到这一行的末尾"));
  doc.m_lines.RemoveAt(1);
  doc.m_lines.SetAt(1, "\n" + G("还有。"));
  SetBlock(doc, document::kTemporaryBlock, 0, 1, 6, 10);  // 的文
  const std::string blockText = editing::GetBlockRowText(doc, 0, false, false).text;
  const std::string visible = Visible();
  int line = 1, column = 2;  // behind 还
  ASSERT_EQ(editing::ReformRange(doc, 0, 1, line, column), 1);
  EXPECT_EQ(Visible(), visible);
  ASSERT_EQ(doc.m_blockType, document::kTemporaryBlock);
  std::string after;
  for (int row = 0; row < doc.m_blockLineCount; ++row) after += editing::GetBlockRowText(doc, row, false, false).text;
  EXPECT_EQ(after, blockText);
  // The cursor is behind 还 again.
  EXPECT_EQ(std::string(doc.m_lines.Text(line).substr(0, static_cast<std::size_t>(column)))
                .substr(static_cast<std::size_t>(column) - 2),
            G("还"));
  doc.m_autoReform = 0;
  EXPECT_EQ(editing::ReformRange(doc, 0, 1, line, column), 0);
}

TEST_F(ReflowTest, TheReflowEndReachesTheNextFontCode) {
  doc.m_typesetMode = 1;
  doc.m_autoReform = 1;
  doc.m_typesetAutoBounds = 1;
  EXPECT_EQ(editing::ReflowEndLine(doc, 7, 0, 0), 3);  // no code follows: the last line
  EXPECT_EQ(editing::FindSpecialItemLine(doc, 4, 1, 0), 3);
  doc.m_autoReform = 0;
  EXPECT_EQ(editing::ReflowEndLine(doc, 7, 1, 0), 1);
  EXPECT_EQ(editing::FindSpecialItemLine(doc, 4, 1, 0), 1);
}

}  // namespace
