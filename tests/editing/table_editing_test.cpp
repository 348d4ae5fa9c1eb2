#include "editing/table_editing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "edit_test_support.h"
#include "editing/typing.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "table_checker.h"
#include "textcore/codes.h"

namespace {

using edittest::CheckTables;
using platform::G;

std::vector<std::string> GbkLines(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(G(s));
  return out;
}

class TableEditingTest : public edittest::EditFixture {
 protected:
  void SetUp() override {
    editing::TheTableShapeDialog() = [](document::CEFADDoc&, editing::TableShape& shape) {
      shape.rows = 2;
      shape.linesPerRow = 1;
      shape.widths = {2, 3};
      return true;
    };
  }
  void TearDown() override { editing::TheTableShapeDialog() = nullptr; }
  // The lines from `first` on, as UTF-8 for readable failures.
  std::vector<std::string> Shown(int first, int count) const {
    std::vector<std::string> out;
    for (int i = first; i < first + count && i <= doc.m_lines.GetUpperBound(); ++i)
      out.push_back(platform::GbkToUtf8(doc.m_lines.Text(i)));
    return out;
  }
};

// Make-table 2 x (2, 3), then every table command on it, each in its undo
// record: the tables stay sound, the bytes are the expected ones, and
// undoing everything gives the starting text back.
TEST_F(TableEditingTest, WalkThrough) {
  SetTexts({G("表格："), "end"});
  const std::string original = SavedBytes();
  int result = 0;
  Command([&] { result = editing::MakeTable(doc, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(doc.m_lineLock, 1);
  EXPECT_EQ(SavedBytes(), edittest::ReadFixture("make_table_built.gbk"));
  EXPECT_EQ(CheckTables(doc), "");

  // En-wide in the first column.
  line = 2;
  column = 2;
  Command([&] { editing::ResizeTableColumn(doc, line, column, 0, 1); });
  EXPECT_EQ(Shown(1, 5),
            (std::vector<std::string>{"┏━━━┯━━━┓", "┃      │      ┃", "┠───┼───┨", "┃      │      ┃", "┗━━━┷━━━┛"}));
  EXPECT_EQ(CheckTables(doc), "");

  // Cells written through the column cells: a full one and a number.
  std::string cell = G("工程量");
  Command([&] { EXPECT_EQ(editing::AccessColumnCell(doc, cell, 0, 1, 1, 2), 1); });
  cell = "12";
  Command([&] { EXPECT_EQ(editing::AccessColumnCell(doc, cell, 0, -2, 1, 4), 1); });
  EXPECT_EQ(Shown(2, 3), (std::vector<std::string>{"┃工程量│      ┃", "┠───┼───┨", "┃      │    12┃"}));

  // Un-wide would squeeze text out of the full cell: Cancel keeps every byte.
  const std::string beforeNarrowing = SavedBytes();
  prompter.Answer(platform::IDCANCEL);
  Command([&] { editing::ResizeTableColumn(doc, line, column, 1, 1); });
  EXPECT_EQ(SavedBytes(), beforeNarrowing);
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("警告: 列中有文字将被压缩掉! 请确认继续。"));
  // OK squeezes the last character out and says so.
  prompter.Answer(platform::IDOK);
  document::CommandStatusText().clear();
  Command([&] { editing::ResizeTableColumn(doc, line, column, 1, 1); });
  EXPECT_EQ(prompter.asked().size(), 2u);  // asked once
  EXPECT_EQ(document::CommandStatusText(), G("警告: 列中有文字被压缩掉了!"));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(Shown(1, 5),
            (std::vector<std::string>{"┏━━┯━━━┓", "┃工程│      ┃", "┠──┼───┨", "┃    │    12┃", "┗━━┷━━━┛"}));
  EXPECT_EQ(CheckTables(doc), "");

  // Deal-| four times in the middle of the second column.
  const std::vector<std::vector<std::string>> dealt = {
      {"┏━━┯━┯━━┓", "┃工程│  │    ┃", "┠──┼─┼──┨", "┃    │  │  12┃", "┗━━┷━┷━━┛"},
      {"┏━━┯━┳━━┓", "┃工程│  ┃    ┃", "┠──┼─╂──┨", "┃    │  ┃  12┃", "┗━━┷━┻━━┛"},
      {"┏━━┯━━━┓", "┃工程│      ┃", "┠──┼───┨", "┃    │    12┃", "┗━━┷━━━┛"},
      {"┏━━┯━┓┏━━┓", "┃工程│  ┃┃    ┃", "┠──┼─┨┠──┨", "┃    │  ┃┃  12┃", "┗━━┷━┛┗━━┛"},
  };
  for (int press = 0; press < 4; ++press) {
    SCOPED_TRACE(press);
    line = 2;
    column = 10;
    Command([&] { editing::DealVerticalLine(doc, line, column, press); });
    EXPECT_EQ(Shown(1, 5), dealt[static_cast<std::size_t>(press)]);
    EXPECT_EQ(CheckTables(doc), "");
  }

  // Deal-- three times on the thin rule.
  const std::vector<std::vector<std::string>> ruled = {
      {"┃工程│  ┃┃    ┃", "┣━━┿━┫┠──┨", "┃    │  ┃┃  12┃"},
      {"┃工程│  ┃┃    ┃", "┠──┼─┨┠──┨", "┃    │  ┃┃  12┃"},
      {"┃工程│  ┃┃    ┃", "┗━━┷━┻┻━━┛", "┏━━┯━┓┏━━┓", "┃    │  ┃┃  12┃"},
  };
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    Command([&] { editing::DealHorizontalLine(doc, 3, 2, press); });
    EXPECT_EQ(Shown(2, static_cast<int>(ruled[static_cast<std::size_t>(press)].size())),
              ruled[static_cast<std::size_t>(press)]);
    EXPECT_EQ(CheckTables(doc), "");
  }

  // Ins-line in the lower table: a row whose vertical lines connect.
  Command([&] { editing::InsertTableRow(doc, 5, 0, 0); });
  EXPECT_EQ(Shown(5, 2), (std::vector<std::string>{"┃    │  ┃┃    ┃", "┃    │  ┃┃  12┃"}));
  EXPECT_EQ(CheckTables(doc), "");

  // Data-set three times on the number: right, centre, left.
  const std::vector<std::string> aligned = {"┃    │  ┃┃  12┃", "┃    │  ┃┃ 12 ┃", "┃    │  ┃┃12  ┃"};
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    Command([&] { editing::AlignData(doc, 6, 16, press); });
    EXPECT_EQ(Shown(6, 1)[0], aligned[static_cast<std::size_t>(press)]);
  }
  EXPECT_EQ(CheckTables(doc), "");
  EXPECT_EQ(SavedBytes(), edittest::ReadFixture("make_table_final.gbk"));

  UndoAll();
  EXPECT_EQ(SavedBytes(), original);
}

TEST_F(TableEditingTest, InsertTableRowOutsideATableTakesTheLineEndAbove) {
  SetStoredLines({"\rsoft", "\nnext"});
  Command([&] { editing::InsertTableRow(doc, 1, 0, 0); });
  ASSERT_EQ(doc.m_lines.GetSize(), 3);
  EXPECT_EQ(doc.m_lines[1], "\r");
}

TEST_F(TableEditingTest, BuildTableRefusesATableWiderThanALine) {
  SetTexts({"a"});
  int result = 1;
  Command([&] { result = editing::BuildTable(doc, 1, 1900, 2, 1, {50, 60}, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a"}));
  ASSERT_EQ(prompter.asked().size(), 1u);
  // The widest table that fits is built whole.
  Command([&] { result = editing::BuildTable(doc, 1, 2010 - 2 - 2 * 50 - 2, 1, 1, {50}, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(doc.m_lines.Text(1).size(), 2010u);
  EXPECT_EQ(CheckTables(doc), "");
}

TEST_F(TableEditingTest, HeaderOnlyTableRulesOffTheFirstRow) {
  SetTexts({""});
  Command([&] { editing::BuildTable(doc, 0, 0, 3, 1, {1, 1}, 1); });
  // The rules below the other rows are text rows instead.
  EXPECT_EQ(Shown(0, 8),
            (std::vector<std::string>{"┏━┯━┓", "┃  │  ┃", "┠─┼─┨", "┃  │  ┃", "┃  │  ┃", "┃  │  ┃", "┗━┷━┛", ""}));
  EXPECT_EQ(CheckTables(doc), "");
}

// Narrowing takes two columns from every row of the table column or from
// none: a row with nothing to give (here the empty first column of the
// upper rows) leaves the whole table as it was, with a beep.
TEST_F(TableEditingTest, NarrowingThatSomeRowCannotFollowChangesNoRow) {
  SetTexts(GbkLines({"┏┯━━┓", "┃│abcd┃", "┠┴──┨", "┃      ┃", "┗━━━┛"}));
  const std::vector<std::string> before = Texts();
  ASSERT_EQ(CheckTables(doc), "");
  line = 1;
  column = 2;  // on the inner vertical line
  Command([&] { editing::ResizeTableColumn(doc, line, column, 1, 1); });
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(shell.beeps.size(), 1u);
  // A column every row can narrow still narrows.
  SetTexts(GbkLines({"┏━━┯━━━┓", "┃ab  │cd    ┃", "┗━━┷━━━┛"}));
  line = 1;
  column = 4;
  Command([&] { editing::ResizeTableColumn(doc, line, column, 1, 1); });
  EXPECT_EQ(Shown(0, 3), (std::vector<std::string>{"┏━┯━━━┓", "┃ab│cd    ┃", "┗━┷━━━┛"}));
  EXPECT_EQ(CheckTables(doc), "");
}

// Deal-- pressed the third time splits a table at a rule between two of its
// parts. A rule whose corners belong to the upper part alone (here the
// bottom rule of a table that a second table touches) is no such rule:
// nothing changes and the command beeps.
TEST_F(TableEditingTest, SplittingARuleWhoseCornersCloseTheUpperPartChangesNothing) {
  SetTexts(GbkLines({"┏━━━━┯━━━┯━━┑", "┠────┼───┼──┤", "┗━┯━━┷━━━┷━━┙", "┏━┿┯━━━┓", "┠─┼┾━━━┫", "┃  ││      ┃",
                     "┠─┴┼───┨", "┗━━┷━━━┛"}));
  ASSERT_EQ(CheckTables(doc), "");
  const std::vector<std::string> before = Texts();
  line = 2;
  column = 14;
  Command([&] { editing::DealHorizontalLine(doc, line, column, 2); });
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(shell.beeps.size(), 1u);
  // A middle rule still splits its table in two.
  SetTexts(GbkLines({"┏━┯━┓", "┃ab│cd┃", "┠─┼─┨", "┃ef│gh┃", "┗━┷━┛"}));
  line = 2;
  column = 2;
  Command([&] { editing::DealHorizontalLine(doc, line, column, 2); });
  EXPECT_EQ(Shown(0, 6), (std::vector<std::string>{"┏━┯━┓", "┃ab│cd┃", "┗━┷━┛", "┏━┯━┓", "┃ef│gh┃", "┗━┷━┛"}));
  EXPECT_EQ(CheckTables(doc), "");
}

// En-wide on the left border of a table that touches another one puts two
// blanks between them; where the two tables share a row below (here row 3,
// whose cell runs under both), the blanks would open a hole in the rule
// above that cell: nothing changes and the command beeps. Tables that only
// stand side by side move apart.
TEST_F(TableEditingTest, WideningBetweenTouchingTablesNeverOpensARule) {
  SetTexts(GbkLines({"┏━┓┏━━┓", "┃  ┃┃    ┃", "┗━┫┗━━┫", "    ┃    ab┃", "    ┗━━━┛"}));
  ASSERT_EQ(CheckTables(doc), "");
  const std::vector<std::string> before = Texts();
  line = 1;
  Command([&] { editing::ResizeTableColumn(doc, line, 6, 0, 1); });
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(shell.beeps.size(), 1u);

  SetTexts(GbkLines({"┏━┓┏━━┓", "┃  ┃┃    ┃", "┗━┛┃    ┃", "      ┗━━┛"}));
  line = 1;
  Command([&] { editing::ResizeTableColumn(doc, line, 6, 0, 1); });
  EXPECT_EQ(Shown(0, 4), (std::vector<std::string>{"┏━┓  ┏━━┓", "┃  ┃  ┃    ┃", "┗━┛  ┃    ┃", "        ┗━━┛"}));
  EXPECT_EQ(CheckTables(doc), "");
}

// En-wide and Un-wide over a block of plain lines (no table-line character
// behind the cursor) put or take two blanks at the column in each line of
// the block; under the line lock the table rows inside the block keep their
// borders.
TEST_F(TableEditingTest, BlockColumnWidthLeavesTableRowsUnderTheLineLock) {
  SetTexts(GbkLines({"ab  cd", "┏━━━┓", "┃      ┃", "┗━━━┛", "ef  gh"}));
  ASSERT_EQ(CheckTables(doc), "");
  const std::vector<std::string> table = Shown(1, 3);
  const struct {
    int narrow;
    std::vector<std::string> plain;
  } cases[] = {{1, {"abcd", "efgh"}}, {0, {"ab    cd", "ef    gh"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.narrow);
    doc.m_lineLock = 1;
    doc.m_blockType = document::kRectBlock;
    doc.m_blockFirstLine = 0;
    doc.m_blockLineCount = 5;
    doc.m_blockStartColumn = 2;
    doc.m_blockEndColumn = 3;
    line = 4;
    Command([&] { editing::ResizeTableColumn(doc, line, 2, c.narrow, 1); });
    EXPECT_EQ(Shown(0, 1)[0], c.plain[0]);
    EXPECT_EQ(Shown(4, 1)[0], c.plain[1]);
    EXPECT_EQ(Shown(1, 3), table);
    EXPECT_EQ(CheckTables(doc), "");
    UndoAll();
  }
}

// A print-control code inside a rule takes no column: Deal-- switches the
// whole rule segment across it, on both sides of the code, and the code
// keeps its place.
TEST_F(TableEditingTest, RuleWeightSwitchesAcrossACodeInsideTheRule) {
  const std::uint16_t code = textcore::MakeControlCode(0x83, 0x81);
  const std::string bold{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  SetTexts({G("┏━┯━━┓"), G("┃ab│cd  ┃"), G("┠─┼─") + bold + G("─┨"), G("┃ef│gh  ┃"), G("┗━┷━━┛")});
  ASSERT_EQ(CheckTables(doc), "");
  const std::vector<std::string> before = Texts();
  for (const int at : {2, 10, 12}) {  // before the code, just after it, at the right end
    SCOPED_TRACE(at);
    Command([&] { editing::DealHorizontalLine(doc, 2, at, 0); });
    EXPECT_EQ(doc.m_lines.Text(2), G("┣━┿━") + bold + G("━┫"));
    EXPECT_EQ(CheckTables(doc), "");
    UndoAll();
    EXPECT_EQ(Texts(), before);
  }
}

// Deal-| pressed the third time on a rule that cannot go: an outer line of
// the table leaves its rules open, and where a rule is thick on one side
// and thin on the other no character would join the two. Nothing changes
// and the command beeps.
TEST_F(TableEditingTest, RemovingARuleThatCannotGoChangesNothing) {
  struct Case {
    const char* name;
    int column;  // byte column in line 1
  };
  const std::vector<Case> cases = {{"the outer line", 0}, {"between a thick and a thin rule", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTexts(GbkLines({"┏━┯━┓", "┃ab│cd┃", "┣━┽─┨", "┃ef│gh┃", "┗━┷━┛"}));
    ASSERT_EQ(CheckTables(doc), "");
    const std::vector<std::string> before = Texts();
    shell.beeps.clear();
    line = 1;
    column = c.column;
    Command([&] { editing::DealVerticalLine(doc, line, column, 2); });
    EXPECT_EQ(Texts(), before);
    EXPECT_EQ(shell.beeps.size(), 1u);
  }
}

// Deal-| puts a rule whose arms join the rule characters beside it on the
// screen, across a print-control code that stands between them.
TEST_F(TableEditingTest, NewVerticalRuleJoinsTheRuleAcrossACode) {
  const std::uint16_t code = textcore::MakeControlCode(0x83, 0x81);
  const std::string bold{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  SetTexts({G("┏━━━━┓"), G("┃ab      ┃"), G("┗━━") + bold + G("━━┛")});
  ASSERT_EQ(CheckTables(doc), "");
  line = 1;
  column = 6;
  Command([&] { editing::DealVerticalLine(doc, line, column, 0); });
  EXPECT_EQ(Shown(0, 2), (std::vector<std::string>{"┏━━┯━━┓", "┃ab  │    ┃"}));
  EXPECT_EQ(doc.m_lines.Text(2), G("┗━━") + bold + G("┷━━┛"));
  EXPECT_EQ(CheckTables(doc), "");
}

// Deal-- pressed the third time on a rule whose upper part reaches it by a
// single vertical line: the thick rule that would close that part would be
// one character with its arm hanging. Nothing changes and the command
// beeps.
TEST_F(TableEditingTest, SplittingUnderASingleVerticalLineChangesNothing) {
  SetTexts(GbkLines({"┌┬┐", "│││", "└┼┘", "┌┼┐", "│││", "└┴┘"}));
  ASSERT_EQ(CheckTables(doc), "");
  const std::vector<std::string> before = Texts();
  Command([&] { editing::DealHorizontalLine(doc, 3, 2, 2); });
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(shell.beeps.size(), 1u);
}

// A split cell whose column is full down to its end grows the column by a
// row below it. That row continues the vertical lines that go down from the
// row above, and only those: where the row above closes a part of the table
// (a corner), no line is drawn under it, and the cell's text keeps its
// place even where the new row has no border for it.
TEST_F(TableEditingTest, SplittingAFullColumnAddsARowThatContinuesTheLinesAbove) {
  struct Case {
    std::vector<std::string> before;
    int line, position;  // split there (1-based byte position)
    std::vector<std::string> after;
    bool sound;  // else the table was broken before, and no character may be cut
  };
  const std::vector<Case> cases = {
      {GbkLines({"┏━┯━┓", "┃ab│cd┃", "┃ef│gh┃", "┗━┷━┛"}), 1, 4,
       GbkLines({"┏━┯━┓", "┃a │cd┃", "┃b │gh┃", "┃ef│  ┃", "┗━┷━┛"}), true},
      // The column's last row ends the inner vertical line in a corner.
      {GbkLines({"┏━┯━┓", "┃ab│cd┃", "┃ef└─┨", "┃gh    ┃", "┗━━━┛"}), 1, 4,
       GbkLines({"┏━┯━┓", "┃a │cd┃", "┃b └─┨", "┃ef    ┃", "┃gh    ┃", "┗━━━┛"}), true},
      // Nothing continues on the cell's right: the row has no border there.
      {GbkLines({"┏━┳━┓", "┃ab┃cd┃", "┃ef┗━┛", "┃gh", "┣━┓", "┃  ┃", "┗━┛"}), 1, 4,
       GbkLines({"┏━┳━┓", "┃a ┃cd┃", "┃b ┗━┛", "┃ef", "┃gh", "┣━┓", "┃  ┃", "┗━┛"}), true},
      // A cell on an odd column: the lines the new row continues overlap its
      // place and give way whole.
      {GbkLines({"┃a│中├─┐"}), 0, 6, GbkLines({"┃a│  ├─┐", "┃   中   │"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::GbkToUtf8(c.before[c.line]));
    SetTexts(c.before);
    if (c.sound) {
      ASSERT_EQ(CheckTables(doc), "");
    }
    int result = 0;
    Command([&] { result = editing::SplitTableCell(doc, c.line, c.position); });
    EXPECT_EQ(result, 1);
    std::vector<std::string> expected;
    for (const std::string& l : c.after) expected.push_back(platform::GbkToUtf8(l));
    EXPECT_EQ(Shown(0, doc.m_lines.GetSize()), expected);
    const std::string faults = CheckTables(doc);
    if (c.sound) EXPECT_EQ(faults, "");
    else EXPECT_EQ(faults.find("pair"), std::string::npos) << faults;
    UndoAll();
    EXPECT_EQ(Texts(), c.before);
  }
}

// Data-set moves a cell's text together with the codes in front of it and
// passes over blanks only: no code is lost and the borders stay.
TEST_F(TableEditingTest, AligningACellKeepsTheCodesBeforeItsText) {
  const std::uint16_t code = textcore::MakeControlCode(0x83, 0x81);
  const std::string bold{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  const struct {
    int press;
    std::string cell;
  } cases[] = {
      {0, "      " + bold + "ab"},
      {1, "   " + bold + "ab"},
      {2, bold + "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    SetTexts({G("┏━━━━┓"), G("┃  ") + bold + G("ab    ┃"), G("┗━━━━┛")});
    Command([&] { editing::AlignData(doc, 1, 4, c.press); });
    const std::string shown(doc.m_lines.Text(1));
    std::string want = G("┃") + c.cell;
    want.resize(shown.size() - 2, ' ');
    EXPECT_EQ(shown, want + G("┃"));
    EXPECT_EQ(CheckTables(doc), "");
  }
}

TEST_F(TableEditingTest, PickNarrowingBytesPrefersBlanksBeforeTheBorder) {
  struct Case {
    const char* name;
    std::string row;
    int first, second, state;
  };
  const std::string bar = G("┃");
  const std::vector<Case> cases = {
      {"two blanks before the border", bar + "ab  " + bar, 5, 6, 0},
      {"the blank before it and the first blank", bar + "a b " + bar, 4, 6, 0},
      {"any two blanks", bar + " a b" + bar, 3, 5, 0},
      {"a double-byte character squeezed", bar + G("工程") + bar, 5, 0, editing::kNarrowSqueezed},
      {"two single bytes squeezed", bar + "abcd" + bar, 5, 6, editing::kNarrowSqueezed},
      {"the one blank first", bar + "a bc" + bar, 4, 6, editing::kNarrowSqueezed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int second = -1, state = 0;
    EXPECT_EQ(editing::PickNarrowingBytes(c.row, static_cast<int>(c.row.size()) - 1, &second, &state), c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(state, c.state);
  }
}

TEST_F(TableEditingTest, ColumnCellsReadAndWrite) {
  SetTexts(GbkLines({"┏━━━┯━━┓", "┃abc   │    ┃", "┗━━━┷━━┛"}));
  std::string buffer;
  EXPECT_EQ(editing::AccessColumnCell(doc, buffer, 100, 1, 0, 1), 1);
  EXPECT_EQ(buffer, "abc   ");
  EXPECT_EQ(editing::AccessColumnCell(doc, buffer, 3, 1, 0, 1), 1);
  EXPECT_EQ(buffer, "ab");
  EXPECT_EQ(editing::AccessColumnCell(doc, buffer, 100, 3, 0, 1), 0);
  buffer = "123456";
  Command([&] { EXPECT_EQ(editing::AccessColumnCell(doc, buffer, 0, 2, 0, 1), 1); });
  EXPECT_EQ(Shown(1, 1)[0], "┃abc   │****┃");
  EXPECT_EQ(CheckTables(doc), "");
}

TEST_F(TableEditingTest, AlignPlainLinesWithTheLineAlignmentCode) {
  SetTexts({"  text"});
  doc.m_typesetAutoBounds = 1;
  Command([&] { editing::AlignData(doc, 0, 0, 1); });
  EXPECT_EQ(Texts()[0], "  text\x9D\x34");
  Command([&] { editing::AlignData(doc, 0, 0, 0); });
  EXPECT_EQ(Texts()[0], "  text\x9E\x34");
  Command([&] { editing::AlignData(doc, 0, 0, 2); });
  EXPECT_EQ(Texts()[0], "text");
  doc.m_typesetAutoBounds = 0;
  doc.m_leftMargin = 3;
  doc.m_rightMargin = 12;
  Command([&] { editing::AlignData(doc, 0, 0, 0); });
  EXPECT_EQ(Texts()[0], "        text");
}

TEST_F(TableEditingTest, MakeTableCancelledChangesNothing) {
  editing::TheTableShapeDialog() = [](document::CEFADDoc&, editing::TableShape&) { return false; };
  SetTexts({"x"});
  int result = 1;
  Command([&] { result = editing::MakeTable(doc, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"x"}));
}

}  // namespace

namespace {

// Typing meets the table commands: widening a full column and splitting a
// full cell in typeset mode leave sound tables, and undo gives the text back.
TEST_F(TableEditingTest, TypingWidensAndSplitsThroughTheTableCommands) {
  const std::vector<std::string> start = GbkLines({"┏━━┯━━┓", "┃abcd│    ┃", "┠──┼──┨", "┃    │    ┃", "┗━━┷━━┛"});
  SetTexts(start);
  doc.m_autoWiden = 1;
  doc.m_autoCalc = 0;
  line = 1;
  column = 4;  // between b and c
  std::string typed = "x";
  Command([&] { editing::TypeText(doc, typed, line, column); });
  EXPECT_EQ(CheckTables(doc), "");
  EXPECT_EQ(Shown(1, 1)[0].substr(0, 8), "┃abxcd");
  EXPECT_GT(doc.m_lines.Text(0).size(), start[0].size());  // the column grew on every row
  UndoAll();
  EXPECT_EQ(Texts(), start);

  doc.m_autoWiden = 0;
  doc.m_typesetMode = 2;
  line = 1;
  column = 4;
  typed = "x";
  Command([&] { editing::TypeText(doc, typed, line, column); });
  EXPECT_EQ(CheckTables(doc), "");
  UndoAll();
  EXPECT_EQ(Texts(), start);
}

}  // namespace

namespace {

// Data-set over a one-line temporary block across two cells aligns both
// cells and leaves the temporary block as it was.
TEST_F(TableEditingTest, DataSetOverATemporaryBlockAlignsItsCells) {
  SetTexts(GbkLines({"┏━━┯━━┓", "┃1   │2   ┃", "┗━━┷━━┛"}));
  doc.m_blockType = document::kTemporaryBlock;
  doc.m_blockFirstLine = 1;
  doc.m_blockLineCount = 1;
  doc.m_blockStartColumn = 2;
  doc.m_blockEndColumn = 10;
  Command([&] { editing::AlignData(doc, 1, 2, 0); });
  EXPECT_EQ(Shown(1, 1)[0], "┃   1│   2┃");
  EXPECT_EQ(CheckTables(doc), "");
  EXPECT_EQ(doc.m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc.m_blockStartColumn, 2);
  EXPECT_EQ(doc.m_blockEndColumn, 10);
}

}  // namespace
