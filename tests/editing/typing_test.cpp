// Typing into a document: insert and overwrite, symbols and codes, table
// cells under the line lock (plain, right-aligned numbers, widening), the
// typeset hooks, the cell shift it builds on, and undo of all of it.
#include "editing/typing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/edit_hooks.h"
#include "editing_test_support.h"
#include "platform/prompter.h"
#include "support/test_support.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"

namespace {

using document::CEFADDoc;
using edittest::CodeOfGroup;
using efadtest::GbkByIconv;

// Display columns of the table-line characters of a line: typing under the
// line lock never moves them (except by widening).
std::vector<int> RuleColumns(std::string_view text) {
  std::vector<int> columns;
  int column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t unit = textcore::UnitLength(text, i);
    if (textcore::IsTableLineCharAt(text, i)) columns.push_back(column);
    column += textcore::DisplayWidth(text.substr(i, unit));
    i += unit;
  }
  return columns;
}

class TypingTest : public ::testing::Test {
 protected:
  TypingTest() : shellScope_(shell), prompterScope_(prompter) {}

  // The document's lines from UTF-8 texts, each a hard-return line.
  void SetText(const std::vector<std::string>& utf8) {
    doc.m_lines.RemoveAll();
    for (const std::string& l : utf8) doc.m_lines.Add("\n" + GbkByIconv(l));
    doc.m_lines.ResetModifiedRange();
    original = Lines();
  }
  std::vector<std::string> Lines() const { return {doc.m_lines.begin(), doc.m_lines.end()}; }
  std::string Text(int line) const { return std::string(doc.m_lines.Text(line)); }

  // Types inside its own undo record, as the windows do.
  int Type(std::string_view typed, int& line, int& column) {
    std::string text(typed);
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    const int result = editing::TypeText(doc, text, line, column);
    doc.EndUndoRecord(line, column);
    return result;
  }
  void UndoAll() {
    std::int32_t line = 0, column = 0;
    while (doc.CanUndo()) doc.Undo(line, column);
  }
  int Beeps() const { return static_cast<int>(shell.beeps.size()); }

  document::RecordingShell shell;
  platform::ScriptedPrompter prompter;
  CEFADDoc doc;
  std::vector<std::string> original;

 private:
  document::ScopedShell shellScope_;
  platform::ScopedPrompter prompterScope_;
};

// ---------------------------------------------------------------------------
// Plain text

TEST_F(TypingTest, InsertModePutsBytesAndPairsAtTheCursor) {
  SetText({"abcd"});
  int line = 0, column = 2;
  EXPECT_EQ(Type("x", line, column), 0);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(Type(GbkByIconv("中"), line, column), 0);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(Text(0), "abx" + GbkByIconv("中") + "cd");
  // Past the end the line is padded, and a missing line is made.
  line = 2, column = 3;
  EXPECT_EQ(Type("z", line, column), 0);
  EXPECT_EQ(doc.m_lines.GetSize(), 3);
  EXPECT_EQ(Text(2), "   z");
  EXPECT_EQ(Beeps(), 0);
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

TEST_F(TypingTest, FullWidthSpaceIsTypedAsASpace) {
  SetText({"ab"});
  int line = 0, column = 1;
  Type("\xA1\xA1", line, column);
  EXPECT_EQ(Text(0), "a b");
  EXPECT_EQ(column, 2);
}

TEST_F(TypingTest, OverwriteReplacesWholeCharacters) {
  doc.m_insertMode = 0;
  doc.m_lineLock = 0;
  SetText({"abcd", "中文ab"});
  int line = 0, column = 1;
  // A pair over two letters takes both.
  Type(GbkByIconv("中"), line, column);
  EXPECT_EQ(Text(0), "a" + GbkByIconv("中") + "d");
  EXPECT_EQ(column, 3);
  // A byte over a pair leaves the byte and a blank in its second column.
  line = 1, column = 0;
  Type("x", line, column);
  EXPECT_EQ(Text(1), "x " + GbkByIconv("文") + "ab");
  EXPECT_EQ(column, 1);
  // At the end the text is appended.
  column = static_cast<int>(Text(1).size());
  Type("yz", line, column);
  EXPECT_EQ(Text(1), "x " + GbkByIconv("文") + "ab" + "yz");
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

// A text of several characters typed in overwrite mode covers as many
// characters, one by one; none is lost and no pair is cut.
TEST_F(TypingTest, OverwriteOfSeveralCharactersIsCharacterSafe) {
  doc.m_insertMode = 0;
  doc.m_lineLock = 0;
  struct Case {
    const char* name;
    const char* line;  // UTF-8
    int column;
    const char* typed;  // UTF-8
    const char* after;  // UTF-8
    int columnAfter;
  };
  const Case cases[] = {
      {"letter then pair over letters", "abcdefg", 1, "x中", "ax中efg", 4},
      {"pairs over pairs", "中文字符", 0, "汉语", "汉语字符", 4},
      {"letters over a pair", "中文", 0, "xy", "xy文", 2},
      {"pair then letter", "abcd", 0, "中x", "中xd", 3},
      {"past the line end", "ab", 1, "文字", "a文字", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText({c.line});
    int line = 0, column = c.column;
    EXPECT_EQ(Type(GbkByIconv(c.typed), line, column), 0);
    EXPECT_EQ(Text(0), GbkByIconv(c.after));
    EXPECT_EQ(column, c.columnAfter);
    UndoAll();
    EXPECT_EQ(Lines(), original);
  }
  // A cursor on the second byte of a pair overwrites the whole pair.
  SetText({"中文"});
  int line = 0, column = 1;
  Type("x", line, column);
  EXPECT_EQ(Text(0), "x " + GbkByIconv("文"));
  // A lead byte without its second byte is not typed.
  SetText({"abc"});
  line = 0, column = 0;
  EXPECT_EQ(Type("x\xD6", line, column), 0);
  EXPECT_EQ(Text(0), "xbc");
}

TEST_F(TypingTest, OverwriteKeepsTheCodesItPasses) {
  const std::string code = CodeOfGroup(4);
  ASSERT_EQ(code.size(), 2u);
  doc.m_insertMode = 0;
  SetText({"ab"});
  doc.m_lines.SetAt(0, "\na" + code + "b" + code + "cd");
  doc.m_lines.ResetModifiedRange();
  original = Lines();
  int line = 0, column = 1;
  // A pair covers "b" and "c"; both codes on the way stay in front of it.
  Type(GbkByIconv("中"), line, column);
  EXPECT_EQ(Text(0), "a" + code + code + GbkByIconv("中") + "d");
  EXPECT_EQ(column, 1 + 4 + 2);
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

TEST_F(TypingTest, OverwriteKeepsEveryCodeHoweverMany) {
  // More than 200 bytes of codes between the cursor and the next character:
  // none of them is lost.
  const std::string code = CodeOfGroup(4);
  std::string codes;
  for (int i = 0; i < 150; ++i) codes += code;
  doc.m_insertMode = 0;
  SetText({""});
  doc.m_lines.SetAt(0, "\n" + codes + "xy");
  int line = 0, column = 0;
  Type("Q", line, column);
  EXPECT_EQ(Text(0), codes + "Qy");
  EXPECT_EQ(column, 301);
}

TEST_F(TypingTest, LetterBetweenMaskedAsciiCodesIsMasked) {
  SetText({""});
  // The masked letters A, B and C.
  doc.m_lines.SetAt(0, std::string("\n\xC1\x29\xC2\x29\xC3\x29", 7));
  int line = 0, column = 2;
  Type("x", line, column);
  EXPECT_EQ(Text(0), std::string("\xC1\x29\xF8\x29\xC2\x29\xC3\x29", 8));
  EXPECT_EQ(column, 4);
}

TEST_F(TypingTest, CodeGoesInInEveryModeAndDropsTheBlock) {
  const std::string code = CodeOfGroup(4);
  doc.m_insertMode = 0;
  SetText({"abc"});
  doc.m_blockType = document::kCharBlock;
  doc.m_blockFirstLine = 0;
  doc.m_blockLineCount = 1;
  doc.m_blockStartColumn = 0;
  doc.m_blockEndColumn = 2;
  int seenFirst = -1, seenLast = -1;
  efadtest::ScopedValue<decltype(editing::EditHooks::reformRange)> reform(
      editing::TheEditHooks().reformRange, [&](CEFADDoc&, int first, int last, int&, int&) {
        seenFirst = first;
        seenLast = last;
        return 1;
      });
  efadtest::ScopedValue<decltype(editing::EditHooks::findSpecialItemLine)> find(
      editing::TheEditHooks().findSpecialItemLine, [](CEFADDoc&, int, int, int) { return 7; });
  int line = 0, column = 1;
  Type(code, line, column);
  EXPECT_EQ(Text(0), "a" + code + "bc");
  EXPECT_EQ(column, 3);
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  // A type face and size code re-flows the typeset text up to its next
  // code of that group.
  EXPECT_EQ(seenFirst, 0);
  EXPECT_EQ(seenLast, 7);
}

// ---------------------------------------------------------------------------
// Table cells under the line lock

class CellTypingTest : public TypingTest {
 protected:
  CellTypingTest() {
    doc.m_autoCalc = 0;
    SetText({
        "┌──┬────┬────┐",
        "│ab│1234│  12│",
        "├──┼────┼────┤",
        "│  │ab  │    │",
        "└──┴────┴────┘",
    });
  }
  // Byte column of the display column (0-based) on a line.
  int At(int line, int displayColumn) const {
    return textcore::ColumnToOffset(doc.m_lines.Text(line), displayColumn, false);
  }
  void ExpectRulesKept() const {
    for (int i = 0; i < doc.m_lines.GetSize(); ++i)
      EXPECT_EQ(RuleColumns(doc.m_lines.Text(i)), RuleColumns(std::string_view(original[i]).substr(1))) << "line " << i;
  }
};

TEST_F(CellTypingTest, PlainPolicyLosesTheLastCharacterOfAFullCell) {
  int line = 1, column = At(1, 6);  // on the 1 of 1234
  EXPECT_EQ(Type("9", line, column), 0);
  EXPECT_EQ(Text(1), GbkByIconv("│ab│9123│  12│"));
  EXPECT_EQ(column, At(1, 7));
  EXPECT_EQ(Beeps(), 1) << "the lost 4 is heard";
  ExpectRulesKept();
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

TEST_F(CellTypingTest, PairPushesTheCellTextRightInsideTheCell) {
  int line = 3, column = At(3, 6);  // the start of "ab  "
  EXPECT_EQ(Type(GbkByIconv("中"), line, column), 0);
  EXPECT_EQ(Text(3), GbkByIconv("│  │中ab│    │"));
  // A full cell gives up its last characters for the pair.
  line = 1, column = At(1, 2);
  EXPECT_EQ(Type(GbkByIconv("文"), line, column), 0);
  EXPECT_EQ(Text(1), GbkByIconv("│文│1234│  12│"));
  ExpectRulesKept();
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

TEST_F(CellTypingTest, TooNarrowCellRefusesAndStepsPastTheBorder) {
  int line = 1, column = At(1, 9);  // on the 4: one column left
  EXPECT_EQ(Type(GbkByIconv("中"), line, column), 1);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(shell.beeps[0].frequency, 2000);
  EXPECT_EQ(shell.beeps[0].durationMs, 200);
  EXPECT_EQ(column, At(1, 12));  // just past the border
  EXPECT_EQ(Lines(), original);
}

TEST_F(CellTypingTest, OverwriteOnATableLineRefusesAndStepsOverIt) {
  doc.m_insertMode = 0;
  int line = 1, column = At(1, 4);  // on the border after "ab"
  EXPECT_EQ(Type("x", line, column), 1);
  EXPECT_EQ(column, At(1, 6));
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Lines(), original);
  // Overwriting text in a cell stops at the border too.
  column = At(1, 3);
  EXPECT_EQ(Type(GbkByIconv("中"), line, column), 1);
  EXPECT_EQ(Lines(), original);
}

// Overwrite under the line lock keeps the cell's right border where it is,
// whatever the widths of the typed and the covered characters.
TEST_F(CellTypingTest, OverwriteKeepsTheRightBorderInPlace) {
  struct Case {
    const char* row;
    int at;  // display column typed at
    std::vector<const char*> typed;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"  │，但是没用│", 4, {"1", "中"}, "  │1中 是没用│"}, {"  │，但是没用│", 4, {"1"}, "  │1 但是没用│"},
      {"  │，但是没用│", 4, {"中"}, "  │中但是没用│"},      {"  │ab但是没用│", 4, {"中"}, "  │中但是没用│"},
      {"  │ab但是没用│", 4, {"x", "中"}, "  │x中 是没用│"}, {"  │ab但是没用│", 5, {"中"}, "  │a中 是没用│"},
      {"  │abcdefghij│", 4, {"x", "中"}, "  │x中defghij│"}, {"  │，但是没用│", 12, {"中"}, "  │，但是没中│"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    SetText({c.row});
    doc.m_insertMode = 0;
    int line = 0, column = At(0, c.at);
    for (const char* typed : c.typed) Type(GbkByIconv(typed), line, column);
    EXPECT_EQ(Text(0), GbkByIconv(c.expected));
    EXPECT_EQ(RuleColumns(Text(0)), RuleColumns(GbkByIconv(c.row)));
    UndoAll();
    EXPECT_EQ(Lines(), original);
  }
}

TEST_F(CellTypingTest, RightAlignedNumbersGrowToTheLeft) {
  doc.m_autoCalc = 1;
  int line = 1, column = At(1, 16);  // at the right border of "  12"
  EXPECT_EQ(Type("3", line, column), 0);
  EXPECT_EQ(Text(1), GbkByIconv("│ab│1234│ 123│"));
  EXPECT_EQ(column, At(1, 16));
  EXPECT_EQ(Type("4", line, column), 0);
  EXPECT_EQ(Text(1), GbkByIconv("│ab│1234│1234│"));
  ExpectRulesKept();
  // The cell is full now: the next digit is refused.
  EXPECT_EQ(Type("5", line, column), 1);
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

// A number typed among the leading blanks of a cell that must grow to the
// left: the text slides left under the cursor, which stays at its screen
// column on a whole character (the start of a pair slid under it).
TEST_F(CellTypingTest, RightAlignedGrowthKeepsTheCursorOnWholeCharacters) {
  struct Case {
    const char* row;
    int at;  // display column typed at
    const char* typed;
    const char* expected;
    int after;  // display column of the cursor afterwards
  };
  const std::vector<Case> cases = {
      {"┃      小│", 5, "12.5", "┃  12.5小│", 8},
      {"┃      ab│", 3, "12.5", "┃ 12.5 ab│", 7},
      {"┃     小a│", 4, "12.5", "┃ 12.5小a│", 7},
      {"┃      小│", 4, "12.5", "┃  12.5小│", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " at " + std::to_string(c.at));
    SetText({c.row});
    doc.m_autoCalc = 1;
    int line = 0, column = At(0, c.at);
    EXPECT_EQ(Type(c.typed, line, column), 0);
    EXPECT_EQ(Text(0), GbkByIconv(c.expected));
    EXPECT_EQ(column, At(0, c.after));
    EXPECT_EQ(RuleColumns(Text(0)), RuleColumns(GbkByIconv(c.row)));
    UndoAll();
    EXPECT_EQ(Lines(), original);
  }
}

// A stand-in for the column widening of the table commands: two blanks (or a
// horizontal line on a rule) before the first table-line character at or
// after the cursor's display column, on every line of the table.
void WidenByTwo(CEFADDoc& doc, int& line, int column, int narrow, int) {
  ASSERT_EQ(narrow, 0);
  const int dc = textcore::DisplayWidth(doc.m_lines.Text(line), column);
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view text = doc.m_lines.Text(i);
    const int at = textcore::ColumnToOffset(text, dc, false);
    const int found = textcore::FindTableLineChar(text, at, static_cast<int>(text.size()) - at, textcore::kArmAny);
    if (found < 0) continue;
    const int border = at + found;
    const int left = textcore::TableLineArmAt(text, border, textcore::kArmLeft);
    if (left == 0) doc.InsertSpaces(i, border, 2);
    else doc.InsertText(i, border, left == 2 ? "\xA9\xA5" : "\xA9\xA4");
  }
}

TEST_F(CellTypingTest, WideningMakesRoomOnEveryRow) {
  doc.m_autoWiden = 1;
  efadtest::ScopedValue<decltype(editing::EditHooks::resizeTableColumn)> widen(
      editing::TheEditHooks().resizeTableColumn, WidenByTwo);
  int line = 1, column = At(1, 10);  // at the end of "1234"
  EXPECT_EQ(Type(GbkByIconv("中"), line, column), 0);
  EXPECT_EQ(Text(0), GbkByIconv("┌──┬─────┬────┐"));
  EXPECT_EQ(Text(1), GbkByIconv("│ab│1234中│  12│"));
  EXPECT_EQ(Text(3), GbkByIconv("│  │ab    │    │"));
  EXPECT_EQ(Text(4), GbkByIconv("└──┴─────┴────┘"));
  EXPECT_EQ(column, At(1, 12));
  EXPECT_EQ(Beeps(), 0);
  UndoAll();
  EXPECT_EQ(Lines(), original);
}

TEST_F(CellTypingTest, WideningThatMakesNoRoomStopsWithABeep) {
  doc.m_autoWiden = 1;
  int calls = 0;
  efadtest::ScopedValue<decltype(editing::EditHooks::resizeTableColumn)> widen(
      editing::TheEditHooks().resizeTableColumn, [&](CEFADDoc&, int&, int, int, int) { ++calls; });
  int line = 1, column = At(1, 10);
  EXPECT_EQ(Type("x", line, column), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Lines(), original);
}

TEST_F(CellTypingTest, WideningStopsAtTheLineLimit) {
  // A table row of 2010 bytes: widening it would cut its end off.
  doc.m_autoWiden = 1;
  const std::string row = GbkByIconv("│ab│") + std::string(2002, 'z') + GbkByIconv("│");
  ASSERT_EQ(row.size(), 2010u);
  doc.m_lines.RemoveAll();
  doc.m_lines.Add("\n" + row);
  doc.m_lines.ResetModifiedRange();
  original = Lines();
  int calls = 0;
  efadtest::ScopedValue<decltype(editing::EditHooks::resizeTableColumn)> widen(
      editing::TheEditHooks().resizeTableColumn, [&](CEFADDoc& d, int& l, int c, int n, int f) {
        ++calls;
        WidenByTwo(d, l, c, n, f);
      });
  int line = 0, column = 4;  // at the end of the full cell "ab"
  EXPECT_EQ(Type("x", line, column), 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_TRUE(prompter.asked().empty());  // no text was cut
  EXPECT_EQ(Lines(), original);
}

TEST_F(CellTypingTest, TypesetFullCellSplitsItsTextIntoTheRowBelow) {
  doc.m_typesetMode = 2;
  std::vector<int> positions;
  int answer = 0;
  efadtest::ScopedValue<decltype(editing::EditHooks::splitTableCell)> split(
      editing::TheEditHooks().splitTableCell, [&](CEFADDoc& d, int line, int position) {
        positions.push_back(position);
        if (answer) {
          // The cell's text from the position on leaves for the row below.
          const std::string_view text = d.m_lines.Text(line);
          const int border = static_cast<int>(text.find('\xA9', static_cast<std::size_t>(position - 1)));
          d.ReplaceText(line, position, border - position + 1, nullptr, -(border - position + 1));
        }
        return answer;
      });
  int line = 1, column = At(1, 7);  // on the 2 of the full cell 1234
  // A cell that cannot be split refuses the text.
  EXPECT_EQ(Type("x", line, column), 1);
  EXPECT_EQ(positions, std::vector<int>{At(1, 7) + 1});
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Lines(), original);
  answer = 1;
  EXPECT_EQ(Type("x", line, column), 0);
  EXPECT_EQ(Text(1), GbkByIconv("│ab│1x  │  12│"));
  EXPECT_EQ(column, At(1, 8));
  ExpectRulesKept();
}

// ---------------------------------------------------------------------------
// Typeset mode

TEST_F(TypingTest, TypesetTypingInASoftReturnParagraphReflows) {
  doc.m_typesetMode = 2;
  doc.m_lineLock = 0;
  doc.m_typesetAutoBounds = 0;
  SetText({"abc def", "ghi"});
  doc.m_lines.SetAt(0, "\rabc def");
  int calls = 0;
  efadtest::ScopedValue<decltype(editing::EditHooks::reflowAtCaret)> reflow(
      editing::TheEditHooks().reflowAtCaret, [&](CEFADDoc& d, int& line, int& column, int typed) {
        ++calls;
        EXPECT_EQ(typed, 'A');
        // The re-flow justifies: blanks stand before the cursor.
        d.InsertSpaces(line, column, 2);
        column += 2;
      });
  int line = 0, column = 3;
  EXPECT_EQ(Type("x", line, column), 0);
  EXPECT_EQ(calls, 1);
  // The cursor goes back behind the typed letter.
  EXPECT_EQ(column, 4);
}

TEST_F(TypingTest, TypesetTypingPastTheWrapColumnWrapsTheLine) {
  doc.m_typesetMode = 2;
  doc.m_lineLock = 0;
  doc.m_autoReform = 0;
  doc.m_typesetAutoBounds = 0;
  doc.m_rightMargin = 10;
  SetText({"0123456789"});
  int wraps = 0, splits = 0;
  efadtest::ScopedValue<decltype(editing::EditHooks::wrapLongLine)> wrap(editing::TheEditHooks().wrapLongLine,
                                                                         [&](CEFADDoc&, int&, int&) { ++wraps; });
  efadtest::ScopedValue<decltype(editing::EditHooks::splitLine)> split(
      editing::TheEditHooks().splitLine, [&](CEFADDoc&, int, int column, int indent, char end) {
        ++splits;
        EXPECT_EQ(column, 6);
        EXPECT_EQ(indent, 1);
        EXPECT_EQ(end, '\r');
        return 1;
      });
  int line = 0, column = 10;
  Type("a", line, column);
  EXPECT_EQ(wraps, 1);
  EXPECT_EQ(splits, 0);
  // Blanks do not wrap.
  Type(" ", line, column);
  EXPECT_EQ(wraps, 1);
  // Inside the text, past the wrap column: the line is split there.
  doc.m_rightMargin = 6;
  line = 0, column = 5;
  Type("b", line, column);
  EXPECT_EQ(splits, 1);
}

// ---------------------------------------------------------------------------
// The cell shift

class ShiftTest : public TypingTest {};

TEST_F(ShiftTest, MovesASpanAndBlanksWhatItLeaves) {
  SetText({"abcdefgh"});
  doc.BeginUndoRecord(0, 0);
  EXPECT_EQ(doc.ShiftTextInLine(0, 2, 3, 2), 1);  // cde over fg
  EXPECT_EQ(Text(0), "ab  cdeh");
  EXPECT_EQ(doc.ShiftTextInLine(0, 4, 3, -3), 1);  // cde over b and the blanks
  EXPECT_EQ(Text(0), "acde   h");
  EXPECT_EQ(doc.ShiftTextInLine(0, 0, 0, 2), 1);  // an empty span only blanks
  EXPECT_EQ(Text(0), "  de   h");
  // Destinations outside the line are refused.
  EXPECT_EQ(doc.ShiftTextInLine(0, 6, 2, 1), 0);
  EXPECT_EQ(doc.ShiftTextInLine(0, 1, 2, -2), 0);
  EXPECT_EQ(doc.ShiftTextInLine(3, 0, 1, 1), 0);
  EXPECT_EQ(doc.ShiftTextInLine(0, 1, 2, 0), 1);
  doc.EndUndoRecord(0, 0);
  EXPECT_EQ(Text(0), "  de   h");
  std::int32_t line = 0, column = 0;
  doc.Undo(line, column);
  EXPECT_EQ(Lines(), original);
  doc.Redo(line, column);
  EXPECT_EQ(Text(0), "  de   h");
}

TEST_F(ShiftTest, BlockColumnsMoveWithTheSpan) {
  SetText({"abcdefgh"});
  doc.m_blockType = document::kCharBlock;
  doc.m_blockFirstLine = 0;
  doc.m_blockLineCount = 1;
  doc.m_blockStartColumn = 3;  // inside the moved span
  doc.m_blockEndColumn = 6;    // in the part it passes over
  doc.ShiftTextInLine(0, 2, 3, 2);
  EXPECT_EQ(doc.m_blockStartColumn, 5);
  EXPECT_EQ(doc.m_blockEndColumn, 7);
  doc.m_blockType = document::kTemporaryBlock;
  doc.ShiftTextInLine(0, 2, 3, 1);
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
}

}  // namespace
