#include "editing/table_correction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"

namespace {

using platform::G;

class TableCorrection : public ::testing::Test {
 protected:
  // Lines given in UTF-8, stored in GBK with hard returns.
  void Lines(const std::vector<std::string>& lines) {
    doc_.m_lines.RemoveAll();
    for (const std::string& l : lines) doc_.m_lines.Add("\n" + G(l));
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc_.m_lines.GetSize(); ++i) out.push_back(platform::GbkToUtf8(doc_.m_lines.Text(i)));
    return out;
  }
  // Runs the command in its undo record, as the executors do.
  void Correct() {
    doc_.BeginUndoRecord(0, 0);
    editing::CorrectTables(doc_, 0, 0);
    doc_.EndUndoRecord(0, 0);
  }
  document::CEFADDoc doc_;
};

TEST_F(TableCorrection, FindsARuleBrokenOverTwoLines) {
  Lines({"text", "  ┌──┬─", "─┐", "│ab│cd│"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(endLine, 2);
  EXPECT_EQ(endColumn, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(width, 2 + 14) << "the indentation counts when nothing of a table precedes the rule";
}

TEST_F(TableCorrection, SideBySideTablesAreOneRule) {
  Lines({"┌─┐  ┌─┐", "│a│  │b│"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(width, 12);
  EXPECT_EQ(endLine, 0);
}

TEST_F(TableCorrection, TextInsideAnIncompleteRuleAbandonsIt) {
  Lines({"┌──x┬──┐"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), -1);
}

TEST_F(TableCorrection, PieceBeforeTheRuleIsReported) {
  Lines({"│ ┌─┐", "│ │a│"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), 1);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(width, 6);
}

TEST_F(TableCorrection, JoiningMovesTextInsideTheRuleBehindIt) {
  Lines({"┌──x  y┬", "──┐"});
  std::string out;
  editing::JoinRuleLines(doc_, out, 0, 1);
  EXPECT_EQ(platform::GbkToUtf8(out), "┌──┬──┐xy");
}

TEST_F(TableCorrection, BrokenTopRuleAndShiftedRowAreRepaired) {
  Lines({"┌──┬─", "─┐", "│ab│cd│", "└──┴──┘"});
  Correct();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌──┬──┐", "│ab  │cd  │", "└──┴──┘"}));
  // One undo record restores the broken table.
  int line = 0, column = 0;
  doc_.Undo(line, column);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌──┬─", "─┐", "│ab│cd│", "└──┴──┘"}));
}

TEST_F(TableCorrection, RowBrokenOverTwoLinesIsJoined) {
  Lines({"┌───┬───┐", "│abc│d", "ef│", "└───┴───┘"});
  Correct();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌───┬───┐", "│abc   │def   │", "└───┴───┘"}));
}

TEST_F(TableCorrection, TextWiderThanItsCellKeepsEveryCharacter) {
  Lines({"┌─┬─┐", "│abcd│x│", "└─┴─┘"});
  Correct();
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "│ab│x │cd") << "what does not fit moves behind the row";
}

TEST_F(TableCorrection, NothingToCorrectIsSaidAndChangesNothing) {
  Lines({"plain text", "more"});
  document::CommandStatusText().clear();
  Correct();
  EXPECT_EQ(document::CommandStatusText(), G("无须或无法纠正"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"plain text", "more"}));
  EXPECT_FALSE(doc_.IsModified());
}

TEST_F(TableCorrection, LineLockAndTypesetModeComeBack) {
  Lines({"┌─┐", "│a│", "└─┘"});
  doc_.m_lineLock = 1;
  doc_.m_typesetMode = 2;
  Correct();
  EXPECT_EQ(doc_.m_lineLock, 1);
  EXPECT_EQ(doc_.m_typesetMode, 2);
}

}  // namespace
