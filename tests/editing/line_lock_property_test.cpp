// Under the line lock no line or table command may break a table: random
// commands at random places of a ruled table, in every editing mode, each
// in its undo record; the table checker passes after every one, each is
// undone and redone exactly, and undoing them all gives the original bytes
// back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "edit_test_support.h"
#include "editing/line_commands.h"
#include "editing/table_editing.h"
#include "platform/cp936.h"
#include "table_checker.h"

namespace {

using edittest::CheckTables;

// The parameter is the seed of the random sequence, so a failing run can be repeated by its
// number.
class LineLockProperty : public edittest::EditFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LineLockProperty, RandomCommandsKeepTablesSound) {
  const std::string original = edittest::ReadFixture("ruled_table.gbk");
  SetStoredLines(edittest::SplitFixtureLines(original));
  std::mt19937 random(static_cast<unsigned>(GetParam()));
  // Taking the remainder instead of a standard distribution keeps the sequence for a seed the same
  // with every standard library. n must not be 0.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  doc.m_lineLock = 1;
  for (int step = 0; step < 200; ++step) {
    doc.m_insertMode = pick(2);
    doc.m_typesetMode = static_cast<std::uint8_t>(pick(3));
    // The line may be one past the last, and the column up to two bytes past the end of the text,
    // so the commands also meet carets outside the text. The length is taken as 0 for the missing
    // line, since it has no text to ask for.
    line = pick(doc.m_lines.GetSize() + 1);
    const int length = line <= doc.m_lines.GetUpperBound() ? static_cast<int>(doc.m_lines.Text(line).size()) : 0;
    column = pick(length + 3);
    const int command = pick(8);
    SCOPED_TRACE(testing::Message() << "step " << step << " command " << command << " at " << line << "," << column
                                    << " insert " << doc.m_insertMode << " typeset " << int(doc.m_typesetMode));
    const std::vector<std::string> before = Texts();
    Command([&] {
      switch (command) {
        case 0: editing::DeleteAtCaret(doc, line, column); break;
        case 1: editing::DeleteBackward(doc, line, column, 0); break;
        case 2: editing::DeleteLinePart(doc, line, column, editing::kDeleteRight, 0); break;
        case 3: editing::DeleteLinePart(doc, line, column, editing::kDeleteLeft, 0); break;
        case 4: editing::DeleteLinePart(doc, line, column, editing::kEraseLineLeft, 0); break;
        case 5: editing::NewLineAtCaret(doc, line, column); break;
        case 6: editing::KillLine(doc, line, editing::kDeleteRuleLine, 0); break;
        case 7: editing::KillLine(doc, line, editing::kDeleteEmptyLine, 0); break;
      }
    });
    const std::string faults = CheckTables(doc);
    // Stops at the first broken table, as every later step would only build on the damage.
    ASSERT_EQ(faults, "");
    const std::vector<std::string> after = Texts();
    // A command that changed nothing may have left no record, and Undo would then take back an
    // earlier step. After the redo the document is again as the command left it, so the walk goes
    // on from there.
    if (after != before) {
      std::int32_t l = 0, c = 0;
      doc.Undo(l, c);
      ASSERT_EQ(Texts(), before) << "undo";
      doc.Redo(l, c);
      ASSERT_EQ(Texts(), after) << "redo";
    }
  }
  UndoAll();
  doc.m_typesetMode = 0;  // a typeset document would save its modes too
  EXPECT_EQ(SavedBytes(), original);
}

// Range leaves out its upper end, so the seeds are 1 to 24.
INSTANTIATE_TEST_SUITE_P(Seeds, LineLockProperty, ::testing::Range(1, 25));

}  // namespace

namespace {

// The bar at the end of each line makes trailing blanks visible in a failure message.
std::string Dump(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += platform::GbkToUtf8(l) + "|\n";
  return out;
}

// Seeded in the same way as LineLockProperty.
class TableCommandProperty : public edittest::EditFixture, public ::testing::WithParamInterface<int> {};

// The table commands at random places of a ruled table keep it sound, and
// each is undone and redone exactly.
TEST_P(TableCommandProperty, RandomTableCommandsKeepTablesSound) {
  const std::string original = edittest::ReadFixture("ruled_table.gbk");
  SetStoredLines(edittest::SplitFixtureLines(original));
  std::mt19937 random(static_cast<unsigned>(GetParam()));
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 60; ++step) {
    // Unlike in the test above, the line exists and the column is at most the length of its text,
    // so the length can be read without a check.
    line = pick(doc.m_lines.GetSize());
    const int length = static_cast<int>(doc.m_lines.Text(line).size());
    column = pick(length + 1);
    const int command = pick(7);
    // One random number serves several commands: DealVerticalLine gets 0 to 3, and those that take
    // press % 3 get 0 to 2, with 0 twice as often.
    const int press = pick(4);
    SCOPED_TRACE(testing::Message() << "step " << step << " command " << command << " press " << press << " at " << line
                                    << "," << column);
    const std::vector<std::string> before = Texts();
    Command([&] {
      switch (command) {
        case 0: editing::ResizeTableColumn(doc, line, column, 0, 0); break;
        case 1: editing::ResizeTableColumn(doc, line, column, 1, 0); break;
        case 2: editing::DealVerticalLine(doc, line, column, press); break;
        case 3: editing::DealHorizontalLine(doc, line, column, press % 3); break;
        case 4: editing::AlignData(doc, line, column, press % 3); break;
        case 5: editing::SplitTableCell(doc, line, column + 1); break;
        case 6: editing::InsertTableRow(doc, line, 0, 0); break;
      }
    });
    // On failure both tables are printed, the one before the command and the broken one, since the
    // random table cannot be looked up anywhere.
    ASSERT_EQ(CheckTables(doc), "") << Dump(before) << "----\n" << Dump(Texts());
    const std::vector<std::string> after = Texts();
    if (after != before) {
      std::int32_t l = 0, c = 0;
      doc.Undo(l, c);
      ASSERT_EQ(Texts(), before) << "undo";
      doc.Redo(l, c);
      ASSERT_EQ(Texts(), after) << "redo";
    }
  }
  UndoAll();
  EXPECT_EQ(SavedBytes(), original);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TableCommandProperty, ::testing::Range(1, 25));

}  // namespace
