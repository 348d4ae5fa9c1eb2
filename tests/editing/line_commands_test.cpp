/*
 * Runs Del, Del-back, Enter, Kill-line and the deletions of part of a line on a document, and
 * compares texts, line ends, caret and returned code with what is expected. A test fills the
 * document with SetTexts or SetStoredLines, puts the caret in line and column, and calls the
 * command inside Command so that undo can take it back. The commands move the caret through
 * references, so a test sets it again where a new starting place matters. Insert mode, line lock
 * and typeset mode are fields of the document and have to be set before the command runs.
 */
#include "editing/line_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit_test_support.h"
#include "editing/edit_hooks.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "table_checker.h"

namespace {

using edittest::CheckTables;
using platform::G;

class LineCommandsTest : public edittest::EditFixture {};

// The line commands on a real ruled table with the line lock on, each in
// its undo record: the table stays sound after every command, the result
// is saved byte for byte, and undoing everything gives the original bytes.
TEST_F(LineCommandsTest, RuledTableUnderTheLineLock) {
  const std::string original = edittest::ReadFixture("ruled_table.gbk");
  SetStoredLines(edittest::SplitFixtureLines(original));
  ASSERT_EQ(doc.m_lines.GetSize(), 8);
  ASSERT_EQ(CheckTables(doc), "");
  ASSERT_EQ(doc.m_lineLock, 1);
  // Line and column are packed into one number, line * 1000 + column, and a later call overwrites
  // an earlier one. The -1 remains if the hook is not called at all.
  int cellColumnSeen = -1;
  efadtest::ScopedValue<decltype(editing::EditHooks::onCellEdited)> hook(
      editing::TheEditHooks().onCellEdited, [&](document::CEFADDoc&, int l, int c) { cellColumnSeen = l * 1000 + c; });

  struct Step {
    const char* name;
    int line, column;
    std::function<int(int&, int&)> run;
    int expectLine, expectColumn, expectResult;
  };
  using editing::DeleteAtCaret;
  const std::vector<Step> steps = {
      {"Del in a cell", 4, 12,
       [&](int& l, int& c) {
         DeleteAtCaret(doc, l, c);
         return 0;
       },
       4, 12, 0},
      {"Del on a rule", 3, 2,
       [&](int& l, int& c) {
         DeleteAtCaret(doc, l, c);
         return 0;
       },
       3, 2, 0},
      {"Del-back in a cell", 5, 15,
       [&](int& l, int& c) {
         editing::DeleteBackward(doc, l, c, 0);
         return 0;
       },
       5, 14, 0},
      {"Del-Rt in a cell", 2, 4,
       [&](int& l, int& c) { return editing::DeleteLinePart(doc, l, c, editing::kDeleteRight, 0); }, 2, 4, 2},
      {"Enter over a rule", 2, 2, [&](int& l, int& c) { return editing::NewLineAtCaret(doc, l, c); }, 4, 2, 1},
      {"Del at a table line's end", 5, 26,
       [&](int& l, int& c) {
         DeleteAtCaret(doc, l, c);
         return 0;
       },
       5, 26, 0},
      {"Del-- on a middle rule", 3, 0,
       [&](int& l, int&) { return editing::KillLine(doc, l, editing::kDeleteRuleLine, 0); }, 3, 0, 1},
      {"Del-- on the top rule", 1, 0,
       [&](int& l, int&) { return editing::KillLine(doc, l, editing::kDeleteRuleLine, 0); }, 2, 0, 0},
      {"Del-- on the bottom rule", 5, 0,
       [&](int& l, int&) { return editing::KillLine(doc, l, editing::kDeleteRuleLine, 0); }, 6, 0, 0},
      {"Kill-line", 0, 0, [&](int& l, int&) { return editing::KillLine(doc, l, editing::kKillLine, 0); }, 0, 0, 1},
      {"Enter in plain text", 5, 4, [&](int& l, int& c) { return editing::NewLineAtCaret(doc, l, c); }, 6, 0, 0},
      {"Del-back at a line start", 6, 0,
       [&](int& l, int& c) {
         editing::DeleteBackward(doc, l, c, 0);
         return 0;
       },
       5, 4, 0},
      {"Del-back at a cell start", 2, 2,
       [&](int& l, int& c) {
         editing::DeleteBackward(doc, l, c, 0);
         return 0;
       },
       2, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Only the caret starts afresh in each step; the document carries over.
    line = s.line;
    column = s.column;
    int result = -1;
    Command([&] { result = s.run(line, column); });
    EXPECT_EQ(line, s.expectLine);
    EXPECT_EQ(column, s.expectColumn);
    EXPECT_EQ(result, s.expectResult);
    EXPECT_EQ(CheckTables(doc), "");
  }
  EXPECT_EQ(cellColumnSeen, 2002);  // Enter finished the cell it left
  ASSERT_TRUE(doc.m_lastKilledLine.has_value());
  // A killed line is kept in its stored form, with the line end as the first byte and the text
  // after it.
  EXPECT_EQ(*doc.m_lastKilledLine, "\n" + G("标题行：工程量表"));
  EXPECT_EQ(SavedBytes(), edittest::ReadFixture("ruled_table_edited.gbk"));

  // Seven steps alter text: Del, Del-back and Del-Rt in a cell, Del-- on the middle rule,
  // Kill-line, Enter in plain text and the Del-back that joins the two halves again. The others
  // only move the caret or leave everything alone, and must not add an undo step.
  EXPECT_EQ(UndoAll(), 7);  // the commands that changed something
  EXPECT_EQ(SavedBytes(), original);
}

TEST_F(LineCommandsTest, EnterSplitsAndAppends) {
  doc.m_lineLock = 0;
  SetStoredLines({"\nabc", "\rdef", "\nghi"});
  line = 1;
  column = 1;
  Command([&] { editing::NewLineAtCaret(doc, line, column); });
  EXPECT_EQ(Texts(), (std::vector<std::string>{"abc", "d", "ef", "ghi"}));
  EXPECT_EQ(doc.m_lines.LineEnd(1), '\n');  // the first part gets the hard return
  EXPECT_EQ(doc.m_lines.LineEnd(2), '\r');  // the new line keeps the old end
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 0);

  // Column 3 is the length of "ghi", so Enter at the very end of the document has nothing to carry
  // over and appends an empty line, taking the count from 4 to 5.
  line = 3;
  column = 3;
  Command([&] { editing::NewLineAtCaret(doc, line, column); });
  EXPECT_EQ(doc.m_lines.GetSize(), 5);
  EXPECT_EQ(Texts().back(), "");
  EXPECT_EQ(line, 4);
}

// Enter on a plain line in every combination of insert mode, line lock and
// typeset mode.
TEST_F(LineCommandsTest, EnterInEveryMode) {
  struct Case {
    int insert, lock, typeset;
    std::vector<std::string> after;
    int line, column;
  };
  // In overwrite mode Enter leaves the text alone and only takes the caret to the next line.
  const std::vector<std::string> same = {"abcdef", "next"};
  const std::vector<std::string> split = {"abc", "def", "next"};
  // With typeset mode 2 the part after the split starts a paragraph: it gets four blanks, and the
  // caret stands behind them at column 4 instead of 0.
  const std::vector<std::string> indented = {"abc", "    def", "next"};
  // All eight combinations of the three modes. The second row repeats the first with the lock on
  // and expects the same results, because the lock must make no difference to Enter on a line
  // outside a table.
  const std::vector<Case> cases = {
      {0, 0, 0, same, 1, 0}, {1, 0, 0, split, 1, 0}, {0, 0, 2, same, 1, 0}, {1, 0, 2, indented, 1, 4},
      {0, 1, 0, same, 1, 0}, {1, 1, 0, split, 1, 0}, {0, 1, 2, same, 1, 0}, {1, 1, 2, indented, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "insert " << c.insert << " lock " << c.lock << " typeset " << c.typeset);
    doc.m_insertMode = c.insert;
    doc.m_lineLock = c.lock;
    doc.m_typesetMode = static_cast<std::uint8_t>(c.typeset);
    // The split changes the document, so every case needs the two lines put back.
    SetTexts({"abcdef", "next"});
    line = 0;
    column = 3;
    Command([&] { editing::NewLineAtCaret(doc, line, column); });
    EXPECT_EQ(Texts(), c.after);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
  }
  // Overwrite mode in typeset mode before a blank line: the first-line
  // indent column.
  doc.m_insertMode = 0;
  doc.m_lineLock = 0;
  doc.m_typesetMode = 2;
  SetTexts({"abcdef", "", "next"});
  line = 0;
  column = 3;
  Command([&] { editing::NewLineAtCaret(doc, line, column); });
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 4);
}

TEST_F(LineCommandsTest, TypesetSplitIndentsWithSoftSpaces) {
  doc.m_typesetMode = 2;
  doc.m_typesetAutoBounds = 0;
  // Left margin 7 means that six columns lie before the text, which the expected indent fills with
  // five 0x7F bytes and one ordinary blank.
  doc.m_leftMargin = 7;
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    SetTexts({"first part second", "next"});
    // Column 10 is the blank between "part" and "second". The last argument becomes the line end
    // of the first part, while the second part keeps the hard return the whole line had.
    Command([&] { editing::SplitLine(doc, 0, 10, mode, 0x0D); });
    // Mode 2 adds the four blanks of a first line to the margin indent; mode 1 has the margin
    // indent alone.
    const std::string indent = std::string(5, '\x7F') + " " + (mode == 2 ? "    " : "");
    // The blank at the split stays behind (and is cut as a trailing blank).
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first part", indent + "second", "next"}));
    EXPECT_EQ(doc.m_lines.LineEnd(0), '\r');
    EXPECT_EQ(doc.m_lines.LineEnd(1), '\n');
  }
}

TEST_F(LineCommandsTest, EnterInOverwriteModeGoesToTheSameCellBelow) {
  doc.m_insertMode = 0;
  SetStoredLines(edittest::SplitFixtureLines(edittest::ReadFixture("ruled_table.gbk")));
  // Overwrite mode must only move the caret, so the lines are kept for comparison.
  const std::vector<std::string> before = Texts();
  line = 2;
  column = 14;  // in the second cell of the header row
  int result = 0;
  Command([&] { result = editing::NewLineAtCaret(doc, line, column); });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 12);
  EXPECT_EQ(Texts(), before);
  // From the last text row the walk ends on the bottom rule: the tab column.
  line = 5;
  column = 14;
  Command([&] { result = editing::NewLineAtCaret(doc, line, column); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(line, 7);  // past the bottom rule, at the tab column
  EXPECT_EQ(column, 10);
}

TEST_F(LineCommandsTest, DeletionsInsideACellKeepItsBorders) {
  // A border character takes two bytes, so the first cell covers bytes 2 to 7.
  SetTexts({G("┌───┬─┐"), G("│abc   │xy│"), G("└───┴─┘")});
  line = 1;
  column = 3;  // on b
  Command([&] { editing::DeleteAtCaret(doc, line, column); });
  // The cell is closed up by one byte and filled with a blank before its right border. Without
  // that blank the border and the cell "xy" would slide to the left, out of line with the rules.
  EXPECT_EQ(Texts()[1], G("│ac    │xy│"));
  column = 2;
  // Del-Rt from the first byte of the cell stops at the cell's border; it does not run on to the
  // end of the line as it does outside a table.
  Command([&] { editing::DeleteLinePart(doc, line, column, editing::kDeleteRight, 0); });
  EXPECT_EQ(Texts()[1], G("│      │xy│"));
  EXPECT_EQ(CheckTables(doc), "");
  // Del at the end of a line before a table line does nothing.
  SetTexts({"text", G("┃ab┃")});
  line = 0;
  // Column 4 is the end of "text", where Del would otherwise join the next line and so pull a
  // table line out of its place.
  column = 4;
  Command([&] { editing::DeleteAtCaret(doc, line, column); });
  EXPECT_EQ(Texts(), (std::vector<std::string>{"text", G("┃ab┃")}));
}

TEST_F(LineCommandsTest, DelOnACaretCodeTakesOneByte) {
  SetTexts({"x^#FC(1)y"});
  line = 0;
  column = 1;
  Command([&] { editing::DeleteAtCaret(doc, line, column); });
  // Only the '^' goes; the bytes that followed it stay in the line as they are.
  EXPECT_EQ(Texts()[0], "x#FC(1)y");
}

TEST_F(LineCommandsTest, BackCharCollectsARunInReadingOrder) {
  using Buffer = document::DocEditingState::DeletedTextBuffer;
  SetTexts({"xabcy"});
  // Clearing the flags ends the earlier run, so the next deletion starts the buffer anew. That is
  // why the second half of the test expects "abc" again and not "abcabc".
  doc.m_deletedText.flags = 0;
  line = 0;
  column = 1;
  for (int k = 0; k < 3; ++k) {
    // The direction is set before each deletion, and kHoldsRun is carried over from the one
    // before; if it were dropped, each deletion would start a new run and only the last character
    // would remain.
    doc.m_deletedText.flags = (doc.m_deletedText.flags & Buffer::kHoldsRun) | Buffer::kDeletingForward;
    Command([&] { editing::DeleteAtCaret(doc, line, column); });
  }
  EXPECT_EQ(Texts()[0], "xy");
  EXPECT_EQ(doc.m_deletedText.text, "abc");

  SetTexts({"xabcy"});
  doc.m_deletedText.flags = 0;
  column = 4;
  for (int k = 0; k < 3; ++k) {
    // Deleting backward meets c, b and a in that order, so each character has to go in front of
    // those already held to give "abc".
    doc.m_deletedText.flags = (doc.m_deletedText.flags & Buffer::kHoldsRun) | Buffer::kDeletingBackward;
    Command([&] { editing::DeleteBackward(doc, line, column, 0); });
  }
  EXPECT_EQ(Texts()[0], "xy");
  EXPECT_EQ(doc.m_deletedText.text, "abc");
  EXPECT_EQ(column, 1);

  // The buffer keeps the last 124 bytes, dropping whole characters.
  doc.m_deletedText.flags = Buffer::kDeletingForward;
  doc.m_deletedText.text.clear();
  // 70 characters of two bytes make 140 bytes, more than the buffer holds. 62 of them fill the 124
  // bytes exactly, so the single byte "z" forces out a whole pair and not half of one. An odd cut
  // would show in the first two bytes, checked below.
  for (int k = 0; k < 70; ++k) editing::RememberDeletedChar(doc, G("字"));
  editing::RememberDeletedChar(doc, "z");
  EXPECT_LE(doc.m_deletedText.text.size(), 124u);
  EXPECT_EQ(doc.m_deletedText.text.back(), 'z');
  EXPECT_EQ(doc.m_deletedText.text.substr(0, 2), G("字"));
}

TEST_F(LineCommandsTest, KillLineOnTheOnlyLineEmptiesIt) {
  SetTexts({"only line"});
  line = 0;
  int result = 0;
  Command([&] { result = editing::KillLine(doc, line, editing::kKillLine, 0); });
  EXPECT_EQ(result, 1);
  // The document keeps at least one line, so killing the only one empties its text and leaves the
  // line in place.
  EXPECT_EQ(doc.m_lines.GetSize(), 1);
  EXPECT_EQ(Texts()[0], "");
  EXPECT_EQ(*doc.m_lastKilledLine, "\nonly line");
  // With the keep flag a line is marked as a two-line temporary block.
  SetTexts({"a", "b"});
  line = 0;
  Command([&] { result = editing::KillLine(doc, line, editing::kKillLine, 1); });
  // The result is 1 here too, although the line is only marked and both lines are still there.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(doc.m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc.m_blockLineCount, 2);
  EXPECT_EQ(doc.m_lines.GetSize(), 2);
}

TEST_F(LineCommandsTest, DelEmptyDeletesOnlyBlankLines) {
  SetTexts({"a", "   ", G("│  │"), G("├─┤"), "b"});
  line = 1;
  int result = 0;
  Command([&] { result = editing::KillLine(doc, line, editing::kDeleteEmptyLine, 0); });
  EXPECT_EQ(result, 1);
  Command([&] { result = editing::KillLine(doc, line, editing::kDeleteEmptyLine, 0); });
  EXPECT_EQ(result, 1);  // only vertical lines
  Command([&] { result = editing::KillLine(doc, line, editing::kDeleteEmptyLine, 0); });
  EXPECT_EQ(result, 0);  // a rule counts as text
  EXPECT_EQ(line, 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", G("├─┤"), "b"}));
}

TEST_F(LineCommandsTest, LinePartsOutsideTables) {
  struct Case {
    const char* name;
    int mode, mark, column;
    std::string after;
    // The result is a code and not a byte count: Del-Lt takes away four bytes and gives 3, Del-Rt
    // at the end takes none and gives 1, and marking gives 8.
    int result, columnAfter;
  };
  // The text has seven bytes, two letters, one two-byte character and three letters, so column 4
  // is just before "def". Del-Lt moves "def" to the line start, while Erase-Lt puts four blanks in
  // place of the bytes and keeps "def" at its column. Erasing from beyond the end leaves nothing
  // but blanks, which are cut, so the line is empty and the column 0.
  const std::vector<Case> cases = {
      {"Del-Rt", editing::kDeleteRight, 0, 4, "ab" + G("中"), 3, 4},
      {"Del-Rt at the end", editing::kDeleteRight, 0, 20, "ab" + G("中") + "def", 1, 20},
      {"Del-Lt", editing::kDeleteLeft, 0, 4, "def", 3, 0},
      {"Erase-Lt", editing::kEraseLineLeft, 0, 4, "    def", 3, 4},
      {"Erase-Lt past the end", editing::kEraseLineLeft, 0, 30, "", 3, 0},
      {"Del-Rt marked", editing::kDeleteRight, 1, 4, "ab" + G("中") + "def", 8, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTexts({"ab" + G("中") + "def"});
    // A block left by an earlier case would satisfy the checks after the loop. They look at the
    // last case, so the marked one has to stay last in the table.
    doc.m_blockType = document::kNoBlock;
    int col = c.column;
    int result = 0;
    Command([&] { result = editing::DeleteLinePart(doc, 0, col, c.mode, c.mark); });
    EXPECT_EQ(Texts()[0], c.after);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(col, c.columnAfter);
  }
  EXPECT_EQ(doc.m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc.m_blockStartColumn, 4);
  // Column 7 is the length of the text, so the block reaches to its end; the caret of the marked
  // case ends there too.
  EXPECT_EQ(doc.m_blockEndColumn, 7);
}

TEST_F(LineCommandsTest, TypesetDelJoinsACellWithTheCellBelow) {
  doc.m_typesetMode = 2;
  const std::string top = G("┏━━━━┳━┓"), bottom = G("┗━━━━┻━┛");
  SetTexts({top, G("┃ab      ┃xx┃"), G("┃cdef    ┃yy┃"), G("┃gh      ┃zz┃"), G("┃        ┃ww┃"), bottom});
  line = 1;
  column = 4;  // at the end of "ab"
  Command([&] { editing::DeleteAtCaret(doc, line, column); });
  // Only the left column moves. "cdef" joins "ab" in a cell eight bytes wide, "gh" comes up one
  // row, and a blank cell fills the gap below it. The right column keeps xx, yy, zz and ww in
  // their rows, and no row is removed.
  EXPECT_EQ(Texts(), (std::vector<std::string>{top, G("┃abcdef  ┃xx┃"), G("┃gh      ┃yy┃"), G("┃        ┃zz┃"),
                                               G("┃        ┃ww┃"), bottom}));
  EXPECT_EQ(CheckTables(doc), "");
  UndoAll();
  EXPECT_EQ(Texts()[1], G("┃ab      ┃xx┃"));
  EXPECT_EQ(Texts()[2], G("┃cdef    ┃yy┃"));
}

TEST_F(LineCommandsTest, TypesetEnterSplitsATableCell) {
  doc.m_typesetMode = 2;
  SetTexts({G("┏━━━━┓"), G("┃abcd    ┃"), G("┃efgh    ┃"), G("┗━━━━┛")});
  line = 1;
  column = 4;  // after "ab"
  int result = 0;
  Command([&] { result = editing::NewLineAtCaret(doc, line, column); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 2);
  // The split needs one more row: "cd" takes the row below "ab" and "efgh" moves down, so the
  // table grows from two text rows to three. The caret goes to byte 2, just behind the border.
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{G("┏━━━━┓"), G("┃ab      ┃"), G("┃cd      ┃"), G("┃efgh    ┃"), G("┗━━━━┛")}));
  EXPECT_EQ(CheckTables(doc), "");
}

TEST_F(LineCommandsTest, ShiftInsideALineIsUndoneAndRedone) {
  struct Case {
    int start, count, distance;
    std::string after;
  };
  // The line keeps its ten bytes in every case. Start 3, count 3, distance -2 moves "def" to byte
  // 1 over "bc" and blanks bytes 4 and 5, where it no longer stands. With a count of 0 nothing is
  // moved and the distance alone is blanked: 3 clears bytes 4 to 6, and -2 clears bytes 2 and 3,
  // in front of the start.
  const std::vector<Case> cases = {
      {3, 3, -2, "adef  ghij"},
      {2, 3, 2, "ab  cdehij"},
      {4, 0, 3, "abcd   hij"},
      {4, 0, -2, "ab  efghij"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    SetTexts({"abcdefghij"});
    int result = 0;
    Command([&] { result = doc.ShiftTextInLine(0, c.start, c.count, c.distance); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Texts()[0], c.after);
    std::int32_t l = 0, col = 0;
    doc.Undo(l, col);
    EXPECT_EQ(Texts()[0], "abcdefghij");
    doc.Redo(l, col);
    EXPECT_EQ(Texts()[0], c.after);
  }
  SetTexts({"abc"});
  // Two bytes from column 1 moved by one would end at byte 4 of a three-byte line, so the shift is
  // refused. A distance of 0 is accepted as done.
  EXPECT_EQ(doc.ShiftTextInLine(0, 1, 2, 1), 0);  // would leave the line
  EXPECT_EQ(doc.ShiftTextInLine(0, 1, 2, 0), 1);
}

}  // namespace

namespace {

// In typeset mode a deletion in a paragraph that goes on in the next line
// re-flows it, and undo gives the lines back.
TEST_F(LineCommandsTest, TypesetDeletionReflowsTheParagraph) {
  doc.m_typesetMode = 2;
  doc.m_typesetAutoBounds = 0;
  doc.m_leftMargin = 1;
  doc.m_rightMargin = 20;
  doc.m_lineLock = 0;
  // The soft return on the first line makes both lines one paragraph; with a hard return there
  // would be nothing to re-flow. After the deletion the text fits between margins 1 and 20, so a
  // single line remains.
  SetStoredLines({"\raa bb", "\ncc dd"});
  line = 0;
  column = 0;
  Command([&] { editing::DeleteAtCaret(doc, line, column); });
  ASSERT_EQ(doc.m_lines.GetSize(), 1);
  EXPECT_NE(Texts()[0].find("cc dd"), std::string::npos);
  EXPECT_EQ(Texts()[0].substr(0, 4), "a bb");
  UndoAll();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"aa bb", "cc dd"}));
}

}  // namespace
