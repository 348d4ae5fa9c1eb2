// Table data tools and column sums on a real GBK table of kinds and
// amounts: walking a column to the same or a different cell, the column
// sum into a cell, subtotal and total rows, ruled lines over a temporary
// block, restoring killed lines, and the list commands with their list
// viewer and list document; undo restores the bytes.
#include "editing/table_data_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/column_sum.h"
#include "editing/line_commands.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using document::CEFADDoc;
using platform::G;

// totals_table.gbk (0-based lines): 1 top rule, 2 header, 3 middle rule,
// 4..7 the rows 钢材 100, 木材 20.5, 钢 材 30, 水泥 7, 8 bottom rule.
// Columns start at display columns 2 (kind, 6 wide), 10 (name, 6 wide) and
// 18 (amount, 8 wide); the table holds no codes, so these are byte columns
// too.
constexpr int kKindColumn = 2;
constexpr int kNameColumn = 10;
constexpr int kAmountColumn = 18;

class TableDataTools : public edittest::EditingFixture {
 protected:
  TableDataTools() : prompterScope_(prompter) {
    LoadFixture(doc, "totals_table.gbk");
    original = Lines(doc);
    editing::TheListViewer() = [this](CEFADDoc&, const editing::ListViewerRequest& request) {
      requests.push_back(request);
      return answer;
    };
    editing::TheListDocumentOpener() = [this](CEFADDoc&) { return &listDoc; };
  }
  ~TableDataTools() override {
    editing::TheListViewer() = nullptr;
    editing::TheListDocumentOpener() = [](CEFADDoc& d) { return d.OpenHelperDocument("EFADLIST.TMP", 1); };
  }
  std::string U(int line) const { return platform::GbkToUtf8(doc.m_lines.Text(line)); }
  std::vector<std::string> UtfTexts(const CEFADDoc& d) const {
    std::vector<std::string> out;
    for (int i = 0; i < d.m_lines.GetSize(); ++i) out.push_back(platform::GbkToUtf8(d.m_lines.Text(i)));
    return out;
  }
  void Put(int line, std::string_view utf8) {
    doc.m_lines.SetAt(line, "\n" + G(utf8));
    doc.m_lines.ResetModifiedRange();
  }
  std::vector<std::string> ItemTexts(int request = 0) const {
    std::vector<std::string> out;
    for (const auto& item : requests.at(request).items) out.push_back(platform::GbkToUtf8(item.text));
    return out;
  }

  platform::ScriptedPrompter prompter;
  CEFADDoc doc;
  CEFADDoc listDoc;
  std::vector<std::string> original;
  std::vector<editing::ListViewerRequest> requests;
  editing::ListViewerAnswer answer;

 private:
  platform::ScopedPrompter prompterScope_;
};

TEST_F(TableDataTools, NextSameAndDifferentRowsWalkDownTheColumn) {
  struct Case {
    const char* name;
    int line, column, wanted;
    int result, expectLine, expectColumn;
    const char* message;  // UTF-8, empty for none
  };
  const std::vector<Case> cases = {
      {"same, blanks between Chinese characters ignored", 4, kKindColumn + 2, 0, 1, 6, kKindColumn, ""},
      {"same on the last such row", 6, kKindColumn, 0, 0, 6, kKindColumn, "未找到"},
      {"different", 4, kKindColumn, 1, 1, 5, kKindColumn, ""},
      {"different in the amount column", 5, kAmountColumn + 3, 1, 3, 6, kAmountColumn, ""},
      {"different on the last row", 7, kKindColumn, 1, 0, 7, kKindColumn, "未找到"},
      {"outside a cell", 0, 0, 0, 0, 0, 0, "光标不在表格列中"},
  };
  for (const Case& c : cases) {
    document::CommandStatusText() = document::ReadyStatusText();
    doc.m_messageShown = 0;
    int line = c.line, column = c.column;
    EXPECT_EQ(editing::NextSameOrDifferentRow(doc, line, column, c.wanted), c.result) << c.name;
    EXPECT_EQ(line, c.expectLine) << c.name;
    EXPECT_EQ(column, c.expectColumn) << c.name;
    if (*c.message) EXPECT_EQ(document::CommandStatusText(), G(c.message)) << c.name;
    else EXPECT_EQ(document::CommandStatusText(), document::ReadyStatusText()) << c.name;
  }
  EXPECT_EQ(Lines(doc), original);

  // A row laid out differently in that column stops Next-DL.
  Put(5, "│钢材  │乙    │20.5    │");
  Put(6, "│钢材    │丙  │30      │");
  int line = 4, column = kKindColumn;
  EXPECT_EQ(editing::NextSameOrDifferentRow(doc, line, column, 1), 1);
  EXPECT_EQ(line, 6);
}

TEST_F(TableDataTools, ColumnSumWritesTheTotalIntoTheCursorCell) {
  struct Case {
    const char* name;
    int autoCalc, decimals;
    const char* bottom;  // the row written into, afterwards
  };
  // The sum goes into the cell of a copy of the last row below the block.
  const std::vector<Case> cases = {
      {"two automatic decimals", 1, 2, "│水泥  │丁    │  157.50│"},
      {"automatic calculation off", 0, 2, "│水泥  │丁    │   157.5│"},
      {"no decimals", 1, 0, "│水泥  │丁    │     158│"},
  };
  for (const Case& c : cases) {
    SetLines(doc, original);
    doc.m_autoCalc = c.autoCalc;
    doc.m_autoCalcDecimals = c.decimals;
    Recorded(doc, [&] {
      doc.InsertLine(8);
      doc.InsertText(8, 0, G("│水泥  │丁    │        │"));
    });
    SetBlock(doc, document::kCharBlock, 4, 4, 0, 3);
    Recorded(doc, [&] { editing::SumColumn(doc, 8, kAmountColumn + 1); });
    EXPECT_EQ(U(8), c.bottom) << c.name;
    EXPECT_EQ(doc.m_blockType, document::kLineBlock) << c.name;
  }
  // Without a block nothing happens.
  SetLines(doc, original);
  doc.DropBlock();
  Recorded(doc, [&] { editing::SumColumn(doc, 7, kAmountColumn); });
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(TableDataTools, ColumnSumSkipsSubtotalRowsAndWidensANarrowColumn) {
  // The second row is a subtotal; the name column (6 wide) gets a total of
  // 101233.50, too wide: its 14-digit form 101233.5 is shorter, and the
  // column is widened once by two columns for it.
  Put(5, "│木材  │88888 │20.5    │^@小计行不参与再求和");
  Put(4, "│钢材  │1234.5│100     │");
  Put(6, "│钢 材 │99999 │30      │");
  const auto before = Lines(doc);
  SetBlock(doc, document::kLineBlock, 4, 3, 0, 0);
  Recorded(doc, [&] { editing::SumColumn(doc, 7, kNameColumn); });
  EXPECT_EQ(U(7), "│水泥  │101233.5│7       │");
  EXPECT_EQ(U(4), "│钢材  │1234.5  │100     │");
  EXPECT_EQ(U(8), "└───┴────┴────┘");
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), before);

  // Below a table, outside any cell, the total is inserted at the caret's
  // column with a blank behind it.
  SetLines(doc, original);
  SetBlock(doc, document::kLineBlock, 4, 4, 0, 0);
  Recorded(doc, [&] { editing::SumColumn(doc, 9, kAmountColumn + 1); });
  EXPECT_EQ(U(9), "说明               157.50");
}

// Outside a cell the total goes in at the caret's display column as the line
// stores it: codes before the caret take bytes but no column, so the column
// is no byte offset; the total never lands inside a double-byte character.
TEST_F(TableDataTools, ColumnSumOutsideACellInsertsOnTheCaretsCharacterBoundary) {
  const std::uint16_t boldCode = textcore::MakeControlCode(0x83, 0x81);
  const std::string bold{static_cast<char>(boldCode & 0xFF), static_cast<char>(boldCode >> 8)};
  SetLines(doc, {"\n    12", "\n    30", "\n" + bold + G("合a计")});
  SetBlock(doc, document::kLineBlock, 0, 2, 0, 0);
  // The caret before 计 (byte 5, display column 3).
  Recorded(doc, [&] { editing::SumColumn(doc, 2, 5); });
  EXPECT_EQ(doc.m_lines.Text(2), bold + G("合a42.00 计"));
  UndoAll(doc);
  EXPECT_EQ(Texts(doc)[2], bold + G("合a计"));
}

// Under the line lock a total outside a cell never pushes a table line
// aside: on the bottom rule nothing is written and the command beeps.
// Without the lock the total goes in at the caret.
TEST_F(TableDataTools, ColumnSumOnATableRuleUnderTheLineLockLeavesTheRule) {
  SetBlock(doc, document::kLineBlock, 4, 4, 0, 0);
  Recorded(doc, [&] { editing::SumColumn(doc, 8, kAmountColumn); });
  EXPECT_EQ(Lines(doc), original);
  EXPECT_EQ(shell.beeps.size(), 1u);
  doc.m_lineLock = 0;
  SetBlock(doc, document::kLineBlock, 4, 4, 0, 0);
  Recorded(doc, [&] { editing::SumColumn(doc, 8, kAmountColumn); });
  EXPECT_EQ(U(8), "└───┴───┴157.50 ────┘");
}

TEST_F(TableDataTools, TotalOnTheBottomRuleSpansTheLabelOverTheFirstColumns) {
  int line = 8, column = kNameColumn;
  Recorded(doc, [&] { EXPECT_EQ(editing::MakeTotals(doc, line, column), 1); });
  EXPECT_EQ(line, 9);
  const std::vector<std::string> expected = {
      "│水泥  │丁    │7       │", "├───┴───┼────┤", "│   合    计   │  157.50│", "└───────┴────┘", "说明",
  };
  const std::vector<std::string> texts = UtfTexts(doc);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 7, texts.end()), expected);
  EXPECT_EQ(doc.m_blockType, document::kCharBlock);
  EXPECT_EQ(doc.m_blockFirstLine, 2);
  EXPECT_EQ(doc.m_blockLineCount, 6);
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(TableDataTools, SubtotalRowsAreLeftOutOfTheTotal) {
  int line = 6, column = kKindColumn;
  Recorded(doc, [&] { EXPECT_EQ(editing::MakeTotals(doc, line, column), 1); });
  EXPECT_EQ(line, 7);
  EXPECT_EQ(U(6), "├───┼───┼────┤");
  EXPECT_EQ(U(7), "│小  计│  0.00│  120.50│^@小计行不参与再求和");
  EXPECT_EQ(U(8), "├───┼───┼────┤");
  EXPECT_EQ(U(9), "│钢 材 │丙    │30      │");

  doc.DropBlock();
  line = 11;  // the bottom rule
  column = kKindColumn;
  Recorded(doc, [&] { EXPECT_EQ(editing::MakeTotals(doc, line, column), 1); });
  EXPECT_EQ(U(line), "│合  计│  0.00│  157.50│");
}

TEST_F(TableDataTools, MakeTotalRefusesOutsideATable) {
  for (int start : {0, 1, 9}) {
    document::CommandStatusText() = document::ReadyStatusText();
    doc.m_messageShown = 0;
    int line = start, column = 2;
    Recorded(doc, [&] { EXPECT_EQ(editing::MakeTotals(doc, line, column), 0); });
    EXPECT_EQ(document::CommandStatusText(), G("光标不在表格列中")) << start;
  }
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(TableDataTools, RulesOverATemporaryBlockComeAndGo) {
  SetBlock(doc, document::kTemporaryBlock, 2, 6, 0, 0);
  Recorded(doc, [&] { editing::RuleRowsInBlock(doc); });
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  const std::vector<std::string> ruled = UtfTexts(doc);
  ASSERT_EQ(ruled.size(), original.size() + 3);
  for (int line : {5, 7, 9}) EXPECT_EQ(ruled[line], "├───┼───┼────┤") << line;

  SetBlock(doc, document::kTemporaryBlock, 4, 7, 0, 0);
  Recorded(doc, [&] { editing::DeleteRulesInBlock(doc); });
  EXPECT_EQ(Lines(doc), original);
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(TableDataTools, KilledLineComesBackAsOftenAsAsked) {
  int line = 0;
  EXPECT_EQ(editing::RestoreKilledLine(doc, 0), 0);  // nothing killed yet
  line = 5;
  Recorded(doc, [&] { editing::KillLine(doc, line, editing::kKillLine, 0); });
  Recorded(doc, [&] { EXPECT_EQ(editing::RestoreKilledLine(doc, 6), 1); });
  Recorded(doc, [&] { EXPECT_EQ(editing::RestoreKilledLine(doc, 6), 1); });
  const std::vector<std::string> texts = UtfTexts(doc);
  EXPECT_EQ(
      std::vector<std::string>(texts.begin() + 4, texts.end()),
      (std::vector<std::string>{"│钢材  │甲    │100     │", "│钢 材 │丙    │30      │", "│木材  │乙    │20.5    │",
                                "│木材  │乙    │20.5    │", "│水泥  │丁    │7       │", "└───┴───┴────┘", "说明"}));
  EXPECT_EQ(doc.m_lines.LineEnd(7), '\n');
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(TableDataTools, CaculateInACellOffersTheColumnsTextsOnce) {
  answer = {2, 5};  // the third entry: 木材 on line 5
  int line = 7, column = kKindColumn + 2;
  Recorded(doc, [&] { editing::PickColumnText(doc, line, column); });
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(platform::GbkToUtf8(requests[0].caption), "本列已有内容如下,供选择来代替光标所在单元");
  EXPECT_TRUE(requests[0].offerSave);
  // Ascending bytes, each once, without the header under the top rule.
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"钢 材", "钢材", "木材", "水泥"}));
  EXPECT_EQ(requests[0].items[2].line, 5);
  EXPECT_EQ(U(7), "│木材  │丁    │7       │");
  EXPECT_EQ(column, kKindColumn);
}

TEST_F(TableDataTools, LabelListsLabelLinesOrMatchingLines) {
  Put(0, "!label 第一节 ^@注");
  Put(9, "说明 ^@LABEL");
  prompter.AnswerInput(std::string());
  answer = {1, 9};
  int line = 3, column = 4;
  EXPECT_EQ(editing::GoToLabel(doc, line, column), 1);
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"第一节 ", "说明 "}));
  EXPECT_EQ(line, 9);
  EXPECT_EQ(column, 0);

  prompter.AnswerInput(G("木"));
  answer = {-1, 0};
  EXPECT_EQ(editing::GoToLabel(doc, line, column), 0);
  EXPECT_EQ(ItemTexts(1), (std::vector<std::string>{"│木材  │乙    │20.5    │"}));
  prompter.AnswerInput(std::nullopt);  // cancelled: no list
  EXPECT_EQ(editing::GoToLabel(doc, line, column), 0);
  EXPECT_EQ(requests.size(), 2u);
}

TEST_F(TableDataTools, SameDataListsAndExtractsTheSameRows) {
  answer = {1, 6};
  int line = 4, column = kKindColumn;
  EXPECT_EQ(editing::ExtractSameData(doc, line, column), 1);
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"│钢材  │甲    │100     │", "│钢 材 │丙    │30      │"}));
  EXPECT_EQ(line, 6);
  EXPECT_EQ(column, kKindColumn);

  // Saved into the list document: the rows between thick rules, with a total.
  answer = {-2, 0};
  line = 4;
  EXPECT_EQ(editing::ExtractSameData(doc, line, column), 0);
  const std::vector<std::string> list = UtfTexts(listDoc);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], std::string(78, '-'));
  EXPECT_EQ(list[1], "从中提取的同类数据项如下(此文件为临时的,如需保存请改名存盘)^@Label");
  EXPECT_EQ(list[2], std::string(78, '-'));
  // The list document's own total: the label in the column of the category.
  EXPECT_EQ(std::vector<std::string>(list.begin() + 3, list.end()),
            (std::vector<std::string>{"┍━━━┯━━━┯━━━━┑", "│钢材  │甲    │100     │", "│钢 材 │丙    │30      │",
                                      "├───┼───┼────┤", "│合  计│  0.00│  130.00│", "┕━━━┷━━━┷━━━━┙"}));
  EXPECT_TRUE(listDoc.IsTemporaryDocument());
  EXPECT_EQ(Lines(doc), original);
}

TEST_F(TableDataTools, SumByCategoryAddsTheRowsOfEachKind) {
  answer = {-1, 0};
  EXPECT_EQ(editing::SumByCategory(doc, 5, kKindColumn), 0);
  EXPECT_EQ(platform::GbkToUtf8(requests[0].caption), "全文范围内分类统计结果如下");
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"│类别  │名称  │金额    │", "│钢材  │甲    │100     │",
                                                   "│木材  │乙    │20.5    │", "│水泥  │丁    │7       │"}));

  answer = {-2, 0};
  SetBlock(doc, document::kLineBlock, 4, 4, 0, 0);
  EXPECT_EQ(editing::SumByCategory(doc, 5, kKindColumn), 0);
  EXPECT_EQ(platform::GbkToUtf8(requests[1].caption), "行块范围内分类统计结果如下");
  const std::vector<std::string> list = UtfTexts(listDoc);
  // One row a kind: its numbers summed, the other cells dashed, the count
  // of rows behind the right border.
  EXPECT_EQ(std::vector<std::string>(list.begin() + 3, list.end()),
            (std::vector<std::string>{"┍━━━┯━━━┯━━━━┑", "│钢材  │———│  130.00│2", "│木材  │乙    │20.5    │1",
                                      "│水泥  │丁    │7       │1", "┕━━━┷━━━┷━━━━┙"}));

  // The list document itself cannot take a list.
  editing::TheListDocumentOpener() = [](CEFADDoc& d) { return &d; };
  EXPECT_EQ(editing::SumByCategory(doc, 5, kKindColumn), 0);
  EXPECT_EQ(document::CommandStatusText(), G("不可在临时文件中操作此功能"));
  EXPECT_TRUE(doc.IsTemporaryDocument());
  EXPECT_EQ(Lines(doc), original);
}

}  // namespace
