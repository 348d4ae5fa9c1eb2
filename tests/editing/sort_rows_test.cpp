/*
 * Runs the row sort on small documents held in memory and compares the lines it leaves, converted
 * back to UTF-8. The options dialog is replaced by a function that hands over the fixture's own
 * options, so a test loads lines, marks the key columns as a rectangular block, sets options and
 * calls Run. Block and options outlast a run, and several tests use this to sort again without
 * marking anew. The key builder is also called directly, to check how it treats cut characters,
 * codes and missing text.
 */
#include "editing/sort_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "support/test_support.h"

namespace {

using platform::G;

class Sort : public ::testing::Test {
 protected:
  void SetUp() override {
    // Options are copied each time the dialog is asked for, so a test can change options_ between
    // two runs.
    editing::TheSortOptionsDialog() = [this](document::CEFADDoc&, editing::SortOptions& o) {
      ++asked_;
      o = options_;
      return !cancel_;
    };
  }
  // The stored function holds a pointer to this fixture, which is destroyed after the test; it
  // must not stay behind for a later sort to call.
  void TearDown() override { editing::TheSortOptionsDialog() = nullptr; }

  void Lines(const std::vector<std::string>& lines) {
    doc_.m_lines.RemoveAll();
    // The leading "\n" is the line-end byte, which Text() leaves out, so Shown() gives back
    // exactly the strings passed in here.
    for (const std::string& l : lines) doc_.m_lines.Add("\n" + G(l));
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc_.m_lines.GetSize(); ++i) out.push_back(platform::GbkToUtf8(doc_.m_lines.Text(i)));
    return out;
  }
  void Rect(int first, int count, int start, int end) {
    doc_.m_blockType = document::kRectBlock;
    doc_.m_blockFirstLine = first;
    doc_.m_blockLineCount = count;
    doc_.m_blockStartColumn = start;
    doc_.m_blockEndColumn = end;
  }
  // Runs the command in its undo record, as the executors do; returns the
  // cursor line it leaves.
  int Run() {
    int line = 0;
    doc_.BeginUndoRecord(0, 0);
    editing::SortRows(doc_, line, 0);
    doc_.EndUndoRecord(0, 0);
    return line;
  }

  document::RecordingShell shell_;
  // Must stay below shell_: members are built in this order and destroyed in reverse, so the shell
  // outlives the scope that refers to it.
  document::ScopedShell scoped_{shell_};
  document::CEFADDoc doc_;
  editing::SortOptions options_;
  bool cancel_ = false;
  int asked_ = 0;
};

TEST_F(Sort, RefusesWithoutAUsableRectangle) {
  Lines({"b", "a"});
  Run();
  EXPECT_EQ(document::CommandStatusText(), G("未将排序关键字定义成矩形块"));
  doc_.m_blockType = document::kLineBlock;
  doc_.m_blockLineCount = 2;
  doc_.m_messageShown = 0;
  Run();
  EXPECT_EQ(document::CommandStatusText(), G("未将排序关键字定义成矩形块"));
  Rect(1, 1, 0, 0);
  Run();
  EXPECT_EQ(document::CommandStatusText(), G("排序关键字的矩形块无效"));
  EXPECT_EQ(asked_, 0);
  // The rectangle is usable this time, so it is the cancelled dialog that has to keep the lines in
  // their order.
  cancel_ = true;
  Rect(0, 2, 0, 0);
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(Sort, CharactersBlankKeysFirstEqualKeysKeepTheirOrder) {
  Lines({"x b1", "x", "x a2", "x b3", "x a4", "end"});
  // Column 2 alone is the key: "x b1" gives "b", and the bare "x" has nothing there and counts as
  // blank.
  Rect(0, 5, 2, 2);
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"x", "x a2", "x a4", "x b1", "x b3", "end"}));
  EXPECT_EQ(doc_.m_blockType, document::kRectBlock) << "the block comes back";
  EXPECT_EQ(doc_.m_blockFirstLine, 0);
  EXPECT_EQ(doc_.m_blockLineCount, 5);

  // No new Rect call: this run relies on the block that the first sort restored.
  Lines({"x b1", "x", "x a2", "x b3", "x a4", "end"});
  // Descending puts the b rows first and the blank key last, yet "x b1" still precedes "x b3":
  // equal keys are not reversed along with the rest.
  options_.direction = 1;
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"x b1", "x b3", "x a2", "x a4", "x", "end"}));
}

TEST_F(Sort, NumbersAndDatesByValueTextByBytes) {
  Lines({"10", "9", "100", "end"});
  Rect(0, 3, 0, 2);
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"10", "100", "9", "end"}));
  // As text "100" comes before "9" because "1" is the smaller byte; by value 9 comes first. The
  // dates below are sorted with this scheme still set.
  options_.scheme = 1;
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"9", "10", "100", "end"}));
  Lines({"2001.2.3", "1999.12.31", "2000.1.1", "end"});
  Rect(0, 3, 0, 9);
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1999.12.31", "2000.1.1", "2001.2.3", "end"}));
}

TEST_F(Sort, RuledTableSortsRowsWithTheirRulesFromEitherStart) {
  const std::vector<std::string> table = {"┌──┐", "│c │", "├──┤", "│a │", "├──┤", "│b │", "└──┘"};
  const std::vector<std::string> sorted = {"┌──┐", "│a │", "├──┤", "│b │", "├──┤", "│c │", "└──┘"};
  Lines(table);
  Rect(0, 7, 2, 3);  // from the top rule
  Run();
  EXPECT_EQ(Shown(), sorted);
  Lines(table);
  // These five lines run from row c to row b, leaving both outer rules outside the block, and the
  // result must be the same.
  Rect(1, 5, 2, 3);  // from the first row
  Run();
  EXPECT_EQ(Shown(), sorted);
  // One undo record puts the rows back.
  int line = 0, column = 0;
  doc_.Undo(line, column);
  EXPECT_EQ(Shown(), table);
}

TEST_F(Sort, RowsWithoutRulesSortLineByLine) {
  Lines({"┌──┐", "│c │", "│a │", "│b │", "└──┘"});
  Rect(1, 3, 2, 3);
  Run();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌──┐", "│a │", "│b │", "│c │", "└──┘"}));
}

TEST_F(Sort, KeyTakesTheWholeCutCharacterAndSkipsCodes) {
  Lines({"a" + std::string("中"), "end"});
  // Column 2 is the second half of 中: the key starts on its first byte.
  EXPECT_EQ(editing::GetSortKey(doc_, 0, 2, 2).substr(0, 2), G("中"));
  // The literal is split after \x28 and \x7f because a hex escape takes in every hex digit that
  // follows, and "c" and "e" are hex digits.
  doc_.m_lines.SetAt(0, std::string("\nab") + "\xfe\x28" + "cd\x7f" + "e");
  EXPECT_EQ(editing::GetSortKey(doc_, 0, 0, 4).substr(0, 7), "abcd   ");
  EXPECT_EQ(editing::GetSortKey(doc_, 0, 9, 10), std::string(67, ' ')) << "a key past the end is blank";
  EXPECT_EQ(editing::GetSortKey(doc_, 5, 0, 1), "");
}

TEST_F(Sort, LongSortsShowTheirProgress) {
  std::vector<std::string> lines;
  // Fills in 1150 down to 1001, the reverse of the sorted order. All have four digits, so text
  // order and number order agree.
  for (int i = 150; i > 0; --i) lines.push_back(std::to_string(1000 + i));
  lines.push_back("end");
  Lines(lines);
  Rect(0, 150, 0, 3);
  Run();
  const std::vector<std::string> shown = Shown();
  EXPECT_EQ(shown.front(), "1001");
  EXPECT_EQ(shown[149], "1150");
  ASSERT_FALSE(shell_.progress.empty());
  EXPECT_EQ(shell_.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(shell_.progress.begin(), shell_.progress.end()));
  EXPECT_EQ(shell_.progressDepth, 0);
}

}  // namespace
