// Table formulas on a real GBK ruled table: plain expressions at the cursor,
// column and row formulas with their ranges, labels and stored automatic
// form, recalculation (also after lines were inserted above), formula
// bodies, typed numbers formatted when a cell is left, and undo.
#include "editing/table_formulas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/edit_hooks.h"
#include "editing/line_commands.h"
#include "editing/typing.h"
#include "editing_test_support.h"
#include "platform/cp936.h"

namespace {

using document::CEFADDoc;
using platform::G;

// Lines of formula_table.gbk (0-based): 4, 5, 6 are the data rows
// (number, quantity, unit price, amount), 8 an empty line under the table.
constexpr int kFirstRow = 4;
constexpr int kFreeLine = 8;

class TableFormulas : public edittest::EditingFixture {
 protected:
  TableFormulas() {
    LoadFixture(doc, "formula_table.gbk");
    original = Lines(doc);
  }
  std::string U(int line) const { return platform::GbkToUtf8(doc.m_lines.Text(line)); }
  // The line's text set (or added) without recording.
  void Put(int line, std::string_view utf8) {
    while (doc.m_lines.GetUpperBound() < line) doc.m_lines.Add("\n");
    doc.m_lines.SetAt(line, "\n" + G(utf8));
    doc.m_lines.ResetModifiedRange();
  }
  // Caculate at the end of a line, in its undo record; the caret column.
  int EvaluateAtEnd(int line) {
    int column = static_cast<int>(doc.m_lines.Text(line).size());
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    editing::EvaluateExpressionAtCaret(doc, line, column);
    doc.EndUndoRecord(line, column);
    return column;
  }
  void CalculateAll(int line) {
    Recorded(
        doc, [&] { editing::CalculateAllFormulas(doc, line); }, line, 0);
  }
  // Types into its own record, as the text window does.
  void Type(std::string_view typed, int& line, int& column) {
    std::string text(typed);
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    editing::TypeText(doc, text, line, column);
    doc.EndUndoRecord(line, column);
  }
  void Enter(int& line, int& column) {
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    editing::NewLineAtCaret(doc, line, column);
    doc.EndUndoRecord(line, column);
  }
  // The amount column of the data rows (0-based lines).
  std::vector<std::string> Amounts(int first = kFirstRow) const {
    std::vector<std::string> cells;
    for (int line = first; line < first + 3; ++line) {
      const std::string text = platform::GbkToUtf8(doc.m_lines.Text(line));
      // │n   │q     │p     │amount  │ : the amount cell is the fourth.
      std::size_t at = 0;
      for (int bar = 0; bar < 4; ++bar) at = text.find("│", at) + std::string("│").size();
      cells.push_back(text.substr(at, text.find("│", at) - at));
    }
    return cells;
  }

  CEFADDoc doc;
  std::vector<std::string> original;
};

TEST_F(TableFormulas, PlainExpressionsInsertTheirResultAtTheCaret) {
  struct Case {
    const char* beforeCaret;  // the text, the caret behind this part
    const char* afterCaret;
    const char* expectedBefore;  // the text afterwards, likewise
    const char* expectedAfter;
  };
  const std::vector<Case> cases = {
      {"12*3", "", "12*3=36", ""},
      {"12*3,2", "", "12*3,2=36.00", ""},
      {"金额 2+3*4^2", "", "金额 2+3*4^2=50", ""},
      {"1/0", "", "1/0=Error", ""},  // division by zero
      {"(2+3)/(1-1)", "", "(2+3)/(1-1)=Error", ""},
      {"12*3", " 以后", "12*3=36", " 以后"},  // inside a line
      {"sqrt(16)+1", "", "sqrt(16)+1=5", ""},
      {"1+2=", "", "1+2==3", ""},        // "=" before the caret is passed over
      {"2*(3", "", "2*(3", ""},          // unbalanced: nothing
      {"x12+4", "", "x12+4", ""},        // a letter before it: nothing
      {"12", "", "12", ""},              // too short
      {"C3=L1+C2", "", "C3=L1+C2", ""},  // mixed references: no formula
      {"L3=C1+L2", "", "L3=C1+L2", ""},
  };
  for (const Case& c : cases) {
    Put(kFreeLine, std::string(c.beforeCaret) + c.afterCaret);
    int line = kFreeLine;
    int column = static_cast<int>(G(c.beforeCaret).size());
    Recorded(doc, [&] { editing::EvaluateExpressionAtCaret(doc, line, column); });
    EXPECT_EQ(U(kFreeLine), std::string(c.expectedBefore) + c.expectedAfter) << c.beforeCaret;
    EXPECT_EQ(column, static_cast<int>(G(c.expectedBefore).size())) << c.beforeCaret;
    EXPECT_EQ(line, kFreeLine);
  }
}

// Under the line lock a result before a table line takes the place of the
// blanks in front of it, so the table line keeps its column; without room
// for it nothing goes in and the command beeps. Unlocked, it pushes.
TEST_F(TableFormulas, PlainExpressionResultsLeaveTableLinesWhereTheyAreUnderTheLineLock) {
  struct Case {
    const char* beforeCaret;
    const char* afterCaret;
    int lineLock;
    const char* expected;
    bool beeps;
  };
  const std::vector<Case> cases = {
      {"  12.5", "      │", 1, "  12.5=12.5 │", false},
      {"  12.5", "     │", 1, "  12.5=12.5│", false},
      {"  12.5", "    │", 1, "  12.5    │", true},
      {"12*3", "  x  │", 1, "12*3  x  │", true},
      {"2024.1.5,0", "         ┃", 1, "2024.1.5,0=24.01.05┃", false},
      {"  12.5", "    │", 0, "  12.5=12.5    │", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.beforeCaret) + c.afterCaret);
    Put(kFreeLine, std::string(c.beforeCaret) + c.afterCaret);
    const auto before = Lines(doc);
    doc.m_lineLock = c.lineLock;
    shell.beeps.clear();
    int line = kFreeLine;
    int column = static_cast<int>(G(c.beforeCaret).size());
    Recorded(doc, [&] { editing::EvaluateExpressionAtCaret(doc, line, column); });
    EXPECT_EQ(U(kFreeLine), c.expected);
    EXPECT_EQ(shell.beeps.size(), c.beeps ? 1u : 0u);
    std::int32_t l = 0, k = 0;
    doc.Undo(l, k);
    EXPECT_EQ(Lines(doc), before);
  }
}

TEST_F(TableFormulas, DatesTimesAndAmountsInWordsKeepTheCaret) {
  struct Case {
    const char* text;
    const char* expected;
    bool caretMoves;
  };
  const std::vector<Case> cases = {
      {"2024.1.5,0", "2024.1.5,0=24.01.05", false},
      {"2024.1.5", "2024.1.5=2024年1月5日 星期五 兔年冬月廿四", false},
      {"1:30,10", "1:30,10=1小时30分钟0秒", false},
      {"12.5,21", "12.5,21(十二元五角整)", false},
      {"12.5,22", "12.5,22(拾贰元伍角整)", false},
      {"2+3,20", "2+3,20(五)", false},
      {"2+3,", "2+3,=5", true},
  };
  for (const Case& c : cases) {
    Put(kFreeLine, c.text);
    const int before = static_cast<int>(doc.m_lines.Text(kFreeLine).size());
    const int caret = EvaluateAtEnd(kFreeLine);
    EXPECT_EQ(U(kFreeLine), c.expected) << c.text;
    EXPECT_EQ(caret != before, c.caretMoves) << c.text;
  }
}

TEST_F(TableFormulas, ColumnFormulaTakesItsRangeFromTheBlockAndLabelsItsEnds) {
  Put(kFreeLine, "c4=c2*c3");  // lower case is read like upper case
  const auto before = Lines(doc);
  SetBlock(doc, document::kCharBlock, kFirstRow, 3, 2, 4);
  const int caret = EvaluateAtEnd(kFreeLine);
  EXPECT_EQ(U(kFreeLine), "^@_c4(5.7)=c2*c3");
  EXPECT_EQ(caret, static_cast<int>(std::string("^@_c4(5.7)=c2*c3").size()));
  EXPECT_EQ(doc.m_blockType, document::kLineBlock);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"      42", "      14", "    1056"}));
  EXPECT_TRUE(U(kFirstRow).ends_with("│ ^@L5")) << U(kFirstRow);
  EXPECT_TRUE(U(kFirstRow + 1).ends_with("│")) << U(kFirstRow + 1);
  EXPECT_TRUE(U(kFirstRow + 2).ends_with("│ ^@L7")) << U(kFirstRow + 2);

  // One Caculate is one undo step back to the bytes it began with.
  std::int32_t line = 0, column = 0;
  doc.Undo(line, column);
  EXPECT_EQ(Lines(doc), before);
}

TEST_F(TableFormulas, FormulaWithoutRangeOrBlockOnlyBecomesAutomatic) {
  Put(kFreeLine, "C4=C2*C3,2");
  EvaluateAtEnd(kFreeLine);
  EXPECT_EQ(U(kFreeLine), "^@_C4=C2*C3,2");
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"        ", "        ", "        "}));
  // Cacu-All passes over a stored formula without a range.
  CalculateAll(kFreeLine);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"        ", "        ", "        "}));
}

TEST_F(TableFormulas, StoredFormulasFollowTheirRowsWhenLinesAreInsertedAbove) {
  Put(kFreeLine, "C4=C2*C3,2");
  SetBlock(doc, document::kLineBlock, kFirstRow, 3, 0, 0);
  EvaluateAtEnd(kFreeLine);
  Put(kFreeLine + 1, "C1=C0");
  SetBlock(doc, document::kLineBlock, kFirstRow, 3, 0, 0);
  EvaluateAtEnd(kFreeLine + 1);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"   42.00", "   14.00", " 1056.00"}));

  // Two lines above the table and a new quantity in the first row.
  Recorded(doc, [&] {
    doc.InsertLine(0);
    doc.InsertLine(0);
  });
  const int row = kFirstRow + 2;
  std::string first = U(row);
  Put(row, first.replace(first.find("│12    │"), std::string("│12    │").size(), "│10    │"));
  CalculateAll(row);
  EXPECT_EQ(Amounts(row), (std::vector<std::string>{"   35.00", "   14.00", " 1056.00"}));
  // C0 counts from the label of the range's first row: still 5, 6, 7.
  std::vector<std::string> numbers;
  for (int r = 0; r < 3; ++r) numbers.push_back(U(row + r).substr(std::string("│").size(), 4));
  EXPECT_EQ(numbers, (std::vector<std::string>{"   5", "   6", "   7"}));
  // The two formula lines moved down with the text and are still there.
  EXPECT_EQ(U(kFreeLine + 2), "^@_C4(5.7)=C2*C3,2");
  EXPECT_EQ(U(kFreeLine + 3), "^@_C1(5.7)=C0");
}

TEST_F(TableFormulas, RelativeRowsStepOverARuledLine) {
  // C4=C2(-1): the first data row's row above is the rule, so the header
  // row above it is read (its text is no number: 0).
  struct Case {
    int showZero;
    std::vector<std::string> amounts;
  };
  for (const Case& c : {Case{1, {"       0", "      12", "       7"}}, Case{0, {"        ", "      12", "       7"}}}) {
    SetLines(doc, original);
    doc.m_showZeroResults = c.showZero;
    Put(kFreeLine, "C4(5.7)=C2(-1)");
    EvaluateAtEnd(kFreeLine);
    EXPECT_EQ(Amounts(), c.amounts) << c.showZero;
  }
}

TEST_F(TableFormulas, RowFormulasSumAndAverageLabelledRows) {
  struct Case {
    const char* formula;
    const char* row7;  // the third data row afterwards, label cut off
  };
  const std::vector<Case> cases = {
      {"L7(2.3)=L5.6", "│3   │    19│   5.5│        │"},
      {"L7(2.3)=L5E6", "│3   │   9.5│  2.75│        │"},
      {"L7(2.2)=L5+L6(+1)", "│3   │    14│8.8   │        │"},  // column 2 of row 5, column 3 of row 6
      {"L7(3.4)=L0*10", "│3   │120   │    30│      40│"},
  };
  for (const Case& c : cases) {
    SetLines(doc, original);
    Put(kFreeLine, c.formula);
    EvaluateAtEnd(kFreeLine);
    std::string row = U(kFirstRow + 2);
    row = row.substr(0, row.rfind("│") + std::string("│").size());
    EXPECT_EQ(row, c.row7) << c.formula;
    EXPECT_EQ(U(kFreeLine), std::string("^@_") + c.formula) << c.formula;
  }
}

TEST_F(TableFormulas, RowLabelFollowedByItsFormulaKeepsTheLabel) {
  const std::string row = U(kFirstRow + 2) + " ^@L7(2.3)=L5.6";
  Put(kFirstRow + 2, row);
  EvaluateAtEnd(kFirstRow + 2);
  EXPECT_EQ(U(kFirstRow + 2), "│3   │    19│   5.5│        │ ^@L7(2.3)^@_L7(2.3)=L5.6");
}

TEST_F(TableFormulas, MalformedReferencesLeaveTheCellsAlone) {
  for (const char* formula : {"C4(5.7)=C2.*3", "C4(5.7)=C2(+)", "C4(5.7)=C-2"}) {
    SetLines(doc, original);
    Put(kFreeLine, formula);
    EvaluateAtEnd(kFreeLine);
    EXPECT_EQ(Amounts(), (std::vector<std::string>{"        ", "        ", "        "})) << formula;
  }
  // A reference to a column the rows do not have empties the target.
  SetLines(doc, original);
  Put(kFirstRow, U(kFirstRow).replace(U(kFirstRow).rfind("        "), 8, "99      "));
  Put(kFreeLine, "C4(5.7)=C9");
  EvaluateAtEnd(kFreeLine);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"        ", "        ", "        "}));
}

TEST_F(TableFormulas, FormulaBodiesKeepTheirFormulasAndLabelsApart) {
  // Two copies of the table, each in its own body with its own formula.
  // Both name their first and last rows 5 and 7; each finds its own.
  const std::vector<std::string> texts = Texts(doc);
  std::vector<std::string> two;
  for (const char* formula : {"^@_c4(5.7)=c2*c3", "^@_C4(5.7)=C2+C3"}) {
    two.push_back("^@_BEGIN");
    two.insert(two.end(), texts.begin() + 1, texts.begin() + 8);  // the table's rules and rows
    two[two.size() - 4] += " ^@L5";
    two[two.size() - 2] += " ^@L7";
    two.push_back(formula);
    two.push_back(two.size() < 10 ? "^@_end" : "^@_END");
  }
  SetText(doc, two);

  CalculateAll(13);  // inside the second body: only its formula
  EXPECT_EQ(Amounts(4), (std::vector<std::string>{"        ", "        ", "        "}));
  EXPECT_EQ(Amounts(14), (std::vector<std::string>{"    15.5", "       9", "   128.8"}));
  CalculateAll(1);
  EXPECT_EQ(Amounts(4), (std::vector<std::string>{"      42", "      14", "    1056"}));
}

TEST_F(TableFormulas, FindsBodiesAndMarkers) {
  SetText(doc, {"a", "^@_begin", "b", "^@_END", "c", "^@_BEGIN", "d", "e", "^@_END", "f"});
  struct Case {
    int line, first, last;
  };
  for (const Case& c : {Case{2, 1, 3}, Case{4, 3, 5}, Case{7, 5, 8}, Case{0, 0, 1}, Case{9, 8, 9}}) {
    int first = -1, last = -1;
    EXPECT_TRUE(editing::FindFormulaBody(doc, c.line, first, last));
    EXPECT_EQ(first, c.first) << c.line;
    EXPECT_EQ(last, c.last) << c.line;
  }
  EXPECT_EQ(editing::FindMarkerLine(doc, 4, "^@_end", true), 8);
  EXPECT_EQ(editing::FindMarkerLine(doc, 9, "^@_xyz", true), 9);
  EXPECT_EQ(editing::FindMarkerLine(doc, 9, "^@_xyz", false), 0);
}

TEST_F(TableFormulas, TypedNumbersAreFormattedWhenTheCellIsLeft) {
  struct Case {
    const char* typed;
    int autoCalc;
    const char* cell;  // the amount cell of the first data row afterwards
  };
  const std::vector<Case> cases = {
      {"1234", 1, " 1234.00"},    {"1E+3", 1, " 1000.00"},   {"1E3", 1, "1E3     "},  {"12ab", 1, "12ab    "},
      {"1,234.5", 1, " 1234.50"}, {"-0.004", 1, "    0.00"}, {"1234", 0, "1234    "},
  };
  for (const Case& c : cases) {
    SetLines(doc, original);
    doc.m_autoCalc = c.autoCalc;
    int line = kFirstRow;
    int column = static_cast<int>(G("│1   │12    │3.5   │").size());
    Type(c.typed, line, column);
    Enter(line, column);
    EXPECT_EQ(Amounts()[0], c.cell) << c.typed << " " << c.autoCalc;
    EXPECT_EQ(line, kFirstRow + 1) << c.typed;
  }
}

TEST_F(TableFormulas, LeavingAnEditedCellRecalculatesTheFormulas) {
  Put(kFreeLine, "C4(5.7)=C2*C3,1");
  EvaluateAtEnd(kFreeLine);
  ASSERT_EQ(Amounts(), (std::vector<std::string>{"    42.0", "    14.0", "  1056.0"}));
  const auto before = Lines(doc);

  // A new quantity in the second row: the amount follows on Enter.
  int line = kFirstRow + 1;
  int column = static_cast<int>(G("│2   │").size());
  Type("1", line, column);  // 7 becomes 17
  Enter(line, column);
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"    42.0", "    34.0", "  1056.0"}));
  EXPECT_TRUE(U(kFirstRow + 1).starts_with("│2   │ 17.00│")) << U(kFirstRow + 1);

  // Leaving a cell that was not the last one changed does nothing.
  std::vector<std::string> now = Lines(doc);
  line = kFirstRow;
  column = static_cast<int>(G("│1   │").size());
  Recorded(doc, [&] { editing::OnCellEdited(doc, line, column); });
  EXPECT_EQ(Lines(doc), now);

  // Undo takes back the Enter (with its recalculation), then the typing.
  std::int32_t l = 0, c = 0;
  doc.Undo(l, c);
  doc.Undo(l, c);
  EXPECT_EQ(Lines(doc), before);
}

TEST_F(TableFormulas, RangeThatCollidesWithALabelIsReported) {
  // Row 6 already carries the label 5: a block over rows 5..7 collides.
  Put(kFirstRow + 1, U(kFirstRow + 1) + " ^@L5");
  Put(kFreeLine, "C4=C2");
  SetBlock(doc, document::kLineBlock, kFirstRow, 3, 0, 0);
  EvaluateAtEnd(kFreeLine);
  EXPECT_EQ(document::CommandStatusText(), G("! 计算范围与行标号冲突,再次计算时范围可能出错"));
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  EXPECT_EQ(U(kFreeLine), "^@_C4(5.7)=C2");
  // The calculation still went over the block's rows.
  EXPECT_EQ(Amounts(), (std::vector<std::string>{"      12", "       7", "     120"}));
}

TEST_F(TableFormulas, ResolvesLabelsAndLabelsTableRows) {
  Put(kFirstRow + 2, U(kFirstRow + 2) + " ^@l 12");
  int n = 12;
  EXPECT_TRUE(editing::ResolveRowLabel(doc, n, 0, 100));
  EXPECT_EQ(n, kFirstRow + 3);
  n = 6;  // no such label: the table row on line 6 gets it
  EXPECT_FALSE(editing::ResolveRowLabel(doc, n, 0, 100));
  EXPECT_EQ(n, 6);
  EXPECT_TRUE(U(5).ends_with("│ ^@L6"));
  n = 1;  // line 1 is no table row: nothing is appended
  EXPECT_FALSE(editing::ResolveRowLabel(doc, n, 0, 100));
  EXPECT_EQ(U(0), "工程量计算表");
}

}  // namespace
