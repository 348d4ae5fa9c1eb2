// Line-Bgn and Line-End, Jamp-Rt and Jamp-Lt over ruled tables and tab
// stops, Copy-char with heading numbers and Copy-half-line.
#include "editing/column_jumps.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/efad_doc.h"
#include "editing/edit_hooks.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/gbk_text.h"

namespace {

using efadtest::GbkByIconv;

class ColumnJumpsTest : public ::testing::Test {
 protected:
  void SetText(const std::vector<std::string>& utf8) {
    doc.m_lines.RemoveAll();
    for (const std::string& l : utf8) doc.m_lines.Add("\n" + GbkByIconv(l));
  }
  int At(int line, int displayColumn) const {
    return textcore::ColumnToOffset(doc.m_lines.Text(line), displayColumn, false);
  }
  document::CEFADDoc doc;
};

TEST_F(ColumnJumpsTest, LineStartAlternatesBetweenTheTextAndColumnZero) {
  SetText({"   indented text"});
  int column = 10;
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 0);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 0);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(editing::FindLineEnd(doc, 0, column), 0);
  EXPECT_EQ(column, 16);
  column = 5;
  EXPECT_EQ(editing::FindLineStart(doc, 4, column), 0);  // a missing line
  EXPECT_EQ(column, 0);
}

TEST_F(ColumnJumpsTest, TypesetTypingKeepsToTheCell) {
  SetText({"│ab│  xy  │cd│"});
  doc.m_typesetMode = 2;
  int column = At(0, 9);  // on the y
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 2);
  EXPECT_EQ(column, At(0, 8));  // the cell's text start
  // From the text start to the cell start, and back.
  EXPECT_EQ(editing::FindLineStart(doc, 0, column), 2);
  EXPECT_EQ(column, At(0, 6));
  editing::FindLineStart(doc, 0, column);
  EXPECT_EQ(column, At(0, 8));
  column = At(0, 7);  // between the cell start and its text
  editing::FindLineStart(doc, 0, column);
  EXPECT_EQ(column, At(0, 6));
  column = At(0, 8);
  EXPECT_EQ(editing::FindLineEnd(doc, 0, column), 2);
  EXPECT_EQ(column, At(0, 10));  // after the y, trailing blanks left out
  // Without the line lock the line's own ends count.
  doc.m_lineLock = 0;
  column = At(0, 9);
  EXPECT_EQ(editing::FindLineEnd(doc, 0, column), 0);
  EXPECT_EQ(column, static_cast<int>(doc.m_lines.Text(0).size()));
}

// --- Jamp-Rt and Jamp-Lt --------------------------------------------------------

class ColumnJumpTest : public edittest::EditingFixture {
 protected:
  document::CEFADDoc doc;
};

TEST_F(ColumnJumpTest, JumpsFromCellToCellOfARuledTable) {
  LoadFixture(doc, "ruled_table.gbk");
  // Line 2: ┃桩号    ┃土方量      ┃ (vertical lines at bytes 0, 10 and 24).
  struct Case {
    bool right;
    int from, to, number;
  };
  const Case cases[] = {
      {true, 2, 12, 2},    // from the first cell to the second
      {true, 6, 12, 2},    // from inside the first cell
      {true, 0, 2, 1},     // on the left border: into the first cell
      {false, 16, 12, 2},  // inside the second cell: to its start
      {false, 12, 2, 1},   // at the second cell's start: to the first cell's
  };
  for (const Case& c : cases) {
    int column = c.from;
    const int number =
        c.right ? editing::JumpColumnRight(doc, 2, column, false) : editing::JumpColumnLeft(doc, 2, column, false);
    EXPECT_EQ(column, c.to) << c.right << " from " << c.from;
    EXPECT_EQ(number, c.number) << c.right << " from " << c.from;
  }
  // From the first cell's start there is no cell to the left: tab stop 0.
  int column = 2;
  EXPECT_EQ(editing::JumpColumnLeft(doc, 2, column, false), 0);
  EXPECT_EQ(column, 0);
}

TEST_F(ColumnJumpTest, ThreeCellsAndTheCellBeingLeftIsFinished) {
  SetText(doc, {GbkByIconv("│ab│cd│ef│")});
  std::vector<int> finished;
  efadtest::ScopedValue<std::function<void(document::CEFADDoc&, int, int)>> hook(
      editing::TheEditHooks().onCellEdited, [&](document::CEFADDoc&, int, int column) { finished.push_back(column); });
  int column = 2;
  EXPECT_EQ(editing::JumpColumnRight(doc, 0, column, false), 2);
  EXPECT_EQ(column, 6);
  EXPECT_EQ(editing::JumpColumnRight(doc, 0, column, false), 3);
  EXPECT_EQ(column, 10);
  EXPECT_EQ(editing::JumpColumnLeft(doc, 0, column, false), 2);
  EXPECT_EQ(column, 6);
  EXPECT_EQ(finished, (std::vector<int>{2, 6, 10}));
}

TEST_F(ColumnJumpTest, WithoutANearVerticalLineTheCursorGoesByTabStops) {
  SetText(doc, {GbkByIconv("标题行：工程量表"), "x", GbkByIconv("│") + std::string(30, 'a') + GbkByIconv("│")});
  struct Case {
    int line, from, to;
  };
  const Case right[] = {
      {0, 0, 10},       // a text without table lines: stop 10 (byte 10)
      {0, 10, 20},      // and on to the next stop, past the line's end
      {1, 295, 300},    // past the 30th stop a stop every 10 columns
      {2, 2, 10},       // the next vertical line lies more than 20 columns away
      {9, 2005, 2009},  // a missing line: the stop itself, never beyond 2009
  };
  for (const Case& c : right) {
    int column = c.from;
    EXPECT_EQ(editing::JumpColumnRight(doc, c.line, column, false), 0);
    EXPECT_EQ(column, c.to) << "line " << c.line << " from " << c.from;
  }
  const Case left[] = {
      {0, 10, 0},  // the stop 10 lies not more than one column left
      {0, 12, 10}, {1, 11, 0}, {9, 305, 300}, {9, 315, 310},
  };
  for (const Case& c : left) {
    int column = c.from;
    EXPECT_EQ(editing::JumpColumnLeft(doc, c.line, column, false), 0);
    EXPECT_EQ(column, c.to) << "line " << c.line << " from " << c.from;
  }
}

// --- Copy-char and Copy-half-line ----------------------------------------------------

class CopyFromLineAboveTest : public edittest::EditingFixture {
 protected:
  // Copies into the last line at the display column; the texts in UTF-8.
  std::string CopyChar(const std::vector<std::string>& utf8, int column = 0, int mode = editing::kCopyChar) {
    std::vector<std::string> texts;
    for (const std::string& t : utf8) texts.push_back(GbkByIconv(t));
    SetText(doc, texts);
    int line = static_cast<int>(texts.size()) - 1;
    column_ = column;
    Recorded(
        doc, [&] { editing::CopyFromLineAbove(doc, line, column_, mode, false); }, line, column);
    return platform::GbkToUtf8(doc.m_lines.Text(line));
  }
  document::CEFADDoc doc;
  int column_ = 0;
};

TEST_F(CopyFromLineAboveTest, CopyCharNumbersHeadings) {
  struct Case {
    std::vector<std::string> lines;
    int column;
    std::string expected;
  };
  const Case cases[] = {
      {{"一、概述", ""}, 0, "二"},
      {{"九、附录", ""}, 0, "十"},
      {{"十、结论", ""}, 0, "十"},    // 十 has no successor
      {{"十一、其他", ""}, 0, "十"},  // a 十 that a numeral follows
      {{"①总则", ""}, 0, "②"},
      {{"○号", ""}, 0, "○"},
      {{"１．范围", ""}, 0, "２"},         // full-width digits
      {{"Ａ．范围", ""}, 0, "Ｂ"},         // and letters
      {{"第一章 总则", "第"}, 2, "第二"},  // behind its 第
      {{"（三）其他", "（"}, 2, "（四"},
      {{"  三、说明", ""}, 2, "  四"},               // counted from the first non-blank
      {{"总则一", ""}, 4, "    一"},                 // behind other text
      {{"第        八", "第"}, 10, "第        八"},  // too far from the line's start
      {{"第一章", "ab"}, 2, "ab一"},                 // other text before the cursor
      {{"a、b", ""}, 0, "a"},                        // single bytes stay
      {{"│ab│", "xy"}, 0, " xy"},                    // a table line is typed as a space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyChar(c.lines, c.column), c.expected) << c.lines[0];
  }
}

TEST_F(CopyFromLineAboveTest, ARunningParagraphIsNoHeading) {
  SetLines(doc, {"\r" + GbkByIconv("一、概述"), "\n"});
  int line = 1, column = 0;
  Recorded(
      doc, [&] { editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, false); }, 1, 0);
  EXPECT_EQ(doc.m_lines.Text(1), GbkByIconv("一"));
  EXPECT_EQ(column, 2);
}

TEST_F(CopyFromLineAboveTest, NumbersInsideATableCell) {
  EXPECT_EQ(CopyChar({"│一、│", "│    │"}, 2).substr(0, 6), "│二");
}

TEST_F(CopyFromLineAboveTest, TheSourceIsTheNearestLineWithoutAHorizontalLine) {
  EXPECT_EQ(CopyChar({"abcd", "────", ""}, 2), "  c");
  // A line on the way too short to reach the column stops the copy.
  EXPECT_EQ(CopyChar({"abcdef", "ab", "xy"}, 4), "xy");
  EXPECT_EQ(column_, 4);
}

// Copy-char types the character it copies, so copies one after another
// along a line merge into one undo step as typed characters do; a copy on
// another line starts a step of its own.
TEST_F(CopyFromLineAboveTest, CopiesAlongALineUndoAsOneStepLikeTyping) {
  SetText(doc, {"0.5", "", "ab"});
  const int depth = doc.undoDepth_;
  int line = 1, column = 0;
  for (int press = 0; press < 2; ++press) {
    const int at = column;
    Recorded(
        doc, [&] { editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, false); }, line, at);
  }
  EXPECT_EQ(doc.m_lines.Text(1), "0.");
  EXPECT_EQ(doc.undoDepth_, depth + 1);
  line = 2;
  column = 1;
  Recorded(
      doc, [&] { editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, false); }, 2, 1);
  EXPECT_EQ(doc.m_lines.Text(2), "a.b");
  EXPECT_EQ(doc.undoDepth_, depth + 2);
  std::int32_t undoLine = 0, undoColumn = 0;
  doc.Undo(undoLine, undoColumn);
  EXPECT_EQ(doc.m_lines.Text(2), "ab");
  EXPECT_EQ(doc.m_lines.Text(1), "0.");
  doc.Undo(undoLine, undoColumn);
  EXPECT_EQ(doc.m_lines.Text(1), "");
  EXPECT_FALSE(doc.CanUndo());
}

TEST_F(CopyFromLineAboveTest, CopyHalfLineReplacesTheRestAndKeepsTheCursor) {
  EXPECT_EQ(CopyChar({"abc def", "12345678"}, 4, editing::kCopyHalfLine), "1234def");
  EXPECT_EQ(column_, 4);
  EXPECT_EQ(CopyChar({"abc def", "12"}, 4, editing::kCopyHalfLine), "12  def");
  EXPECT_EQ(CopyChar({"前言：中文", "12"}, 6, editing::kCopyHalfLine), "12    中文");
  std::int32_t undoLine = 0, undoColumn = 0;
  doc.Undo(undoLine, undoColumn);
  EXPECT_EQ(doc.m_lines.Text(1), "12");
}

TEST_F(CopyFromLineAboveTest, FirstLineAndLinesBelowTheEnd) {
  SetText(doc, {"abc"});
  int line = 0, column = 0;
  editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, false);
  EXPECT_EQ(doc.m_lines.GetSize(), 1);
  line = 2;
  editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, false);
  EXPECT_EQ(doc.m_lines.GetSize(), 1);
  // Just below the end the line is made first.
  line = 1;
  column = 1;
  Recorded(
      doc, [&] { editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, false); }, 1, 1);
  ASSERT_EQ(doc.m_lines.GetSize(), 2);
  EXPECT_EQ(doc.m_lines.Text(1), " b");
  EXPECT_EQ(column, 2);
}

TEST_F(CopyFromLineAboveTest, CodesAtTheColumnFollowTheCodesDisplay) {
  const std::string code = "\x81\x29";
  for (const bool shown : {false, true}) {
    SetText(doc, {code + "abc", ""});
    int line = 1, column = 0;
    Recorded(
        doc, [&] { editing::CopyFromLineAbove(doc, line, column, editing::kCopyChar, shown); }, 1, 0);
    EXPECT_EQ(doc.m_lines.Text(1), shown ? code : std::string("a")) << shown;
  }
}

}  // namespace
