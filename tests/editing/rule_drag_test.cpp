#include "editing/rule_drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_test_support.h"
#include "platform/cp936.h"
#include "table_checker.h"

namespace {

using edittest::CheckTables;
using platform::G;

class RuleDragTest : public edittest::EditFixture {
 protected:
  void LoadTables() { SetStoredLines(edittest::SplitFixtureLines(edittest::ReadFixture("ruled_tables.gbk"))); }
  void SetUtf8(const std::vector<const char*>& lines) {
    std::vector<std::string> texts;
    for (const char* l : lines) texts.push_back(G(l));
    SetTexts(texts);
  }
  std::vector<std::string> Utf8Texts() const {
    std::vector<std::string> out;
    for (const std::string& t : Texts()) out.push_back(platform::GbkToUtf8(t));
    return out;
  }
};

TEST_F(RuleDragTest, TheExtentOfTheRuleUnderThePosition) {
  // The thin table of the fixture: lines 1..7, vertical rules at display
  // columns 0, 6, 20 and 30.
  LoadTables();
  struct Case {
    const char* name;
    int line, offset, result;
    editing::TableRuleExtent expected;
  };
  const Case cases[] = {
      {"top rule", 1, 2, 0, {1, 1, 0, 30, 1, 1, 0, 0}},
      {"junction of the top rule", 1, 6, 0, {1, 7, 0, 30, 1, 1, 2, 6}},
      {"vertical rule in a row", 4, 6, 0, {1, 7, 6, 6, 0, 0, 2, 6}},
      {"middle rule", 3, 12, 0, {3, 3, 0, 30, 1, 3, 0, 0}},
      {"no line", 99, 0, -2, {99, 99, 0, 0, 0, 0, 0, 0}},
      {"past the end", 4, 40, -2, {4, 4, 40, 40, 0, 0, 0, 0}},
      {"second byte", 4, 7, -2, {4, 4, 7, 7, 0, 0, 0, 0}},
      {"no table line", 4, 2, -2, {4, 4, 2, 2, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    editing::TableRuleExtent e;
    EXPECT_EQ(editing::GetTableRuleExtent(doc, c.line, c.offset, 1, e), c.result) << c.name;
    EXPECT_EQ(e.firstLine, c.expected.firstLine) << c.name;
    EXPECT_EQ(e.lastLine, c.expected.lastLine) << c.name;
    EXPECT_EQ(e.startOffset, c.expected.startOffset) << c.name;
    EXPECT_EQ(e.endOffset, c.expected.endOffset) << c.name;
    EXPECT_EQ(e.rowsAbove, c.expected.rowsAbove) << c.name;
    EXPECT_EQ(e.rowsBelow, c.expected.rowsBelow) << c.name;
    EXPECT_EQ(e.columnsLeft, c.expected.columnsLeft) << c.name;
    EXPECT_EQ(e.columnsRight, c.expected.columnsRight) << c.name;
  }
  // A lone vertical character is no rule; a rule running off its line is
  // malformed.
  SetUtf8({"x", "│", "y", "├──"});
  editing::TableRuleExtent e;
  EXPECT_EQ(editing::GetTableRuleExtent(doc, 1, 0, 1, e), -1);
  EXPECT_EQ(editing::GetTableRuleExtent(doc, 3, 2, 1, e), -3);
}

TEST_F(RuleDragTest, AHorizontalRuleMovesByEmptyRows) {
  SetUtf8({"┌─┬─┐", "│ab│cd│", "│  │  │", "│  │  │", "├─┼─┤", "│ef│gh│", "└─┴─┘"});
  const std::vector<std::string> before = Texts();
  // Three rows up: the two empty rows go, the row with text stops it.
  Command([&] { editing::MoveTableRule(doc, 4, 0, 0, -3); });
  EXPECT_EQ(Utf8Texts(), (std::vector<std::string>{"┌─┬─┐", "│ab│cd│", "├─┼─┤", "│ef│gh│", "└─┴─┘"}));
  // Two rows down: empty rows come in above it.
  Command([&] { editing::MoveTableRule(doc, 2, 6, 0, 2); });
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(CheckTables(doc), "");
  UndoAll();
  EXPECT_EQ(Texts(), before);
}

TEST_F(RuleDragTest, AVerticalRuleMovesByColumnSteps) {
  SetUtf8({"┌─┬─┐", "│ab│cd│", "├─┼─┤", "│ef│gh│", "└─┴─┘"});
  const std::vector<std::string> before = Texts();
  // The rule at display column 4 (row 1, offset 4) one step right.
  Command([&] { editing::MoveTableRule(doc, 1, 4, 1, 0); });
  EXPECT_EQ(Utf8Texts(), (std::vector<std::string>{"┌──┬─┐", "│ab  │cd│", "├──┼─┤", "│ef  │gh│", "└──┴─┘"}));
  EXPECT_EQ(CheckTables(doc), "");
  // Three steps left: one step back, then the column is as narrow as its
  // text and the move stops without changing the line further.
  Command([&] { editing::MoveTableRule(doc, 1, 6, -3, 0); });
  EXPECT_EQ(Texts(), before);
  EXPECT_TRUE(prompter.asked().empty());
  UndoAll();
  EXPECT_EQ(Texts(), before);
  // A position on no rule character changes nothing.
  Command([&] { editing::MoveTableRule(doc, 1, 2, 1, 1); });
  EXPECT_EQ(Texts(), before);
}

}  // namespace
