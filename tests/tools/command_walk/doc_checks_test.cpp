#include "tools/command_walk/doc_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "document/doc_test_support.h"
#include "document/efad_doc.h"

namespace walk {
namespace {

struct ChangedLine {
  const char* what;
  std::string before;
  std::string after;
  bool fault;
};

// "中文a" is d6 d0 ce c4 61; "中文字" d6 d0 ce c4 d7 d6.
const ChangedLine kChangedLines[] = {
    {"a pair's first byte lost before a letter",
     "\xd6\xd0\xce\xc4"
     "a",
     "\xd6\xd0\xc4"
     "a",
     true},
    {"a pair's second byte lost before a pair",
     "\xd6\xd0\xce\xc4\xd7\xd6"
     "ab",
     "\xd6\xd0\xce\xd7\xd6"
     "ab",
     true},
    {"a letter put inside a pair",
     "\xd6\xd0\xce\xc4"
     "ab",
     "\xd6\xd0\xce"
     "x"
     "\xc4"
     "ab",
     true},
    {"a whole character deleted", "\xd6\xd0\xce\xc4\xd7\xd6", "\xd6\xd0\xd7\xd6", false},
    {"a character for one of the same second byte",
     "\xd6\xd0\xce\xc4"
     "a",
     "\xd6\xd0\xba\xc4"
     "a",
     false},
    {"a character for one of the same first byte",
     "\xd6\xd0\xce\xc4"
     "a",
     "\xd6\xd0\xce\xc5"
     "a",
     false},
    {"a letter over a pair, padded with a blank", "a\xba\xf3\xb5\xc4", "ac \xb5\xc4", false},
    {"a character typed over a letter", "abc",
     "a\xd6\xd0"
     "c",
     false},
    {"a line unchanged",
     "\xd6\xd0"
     "a",
     "\xd6\xd0"
     "a",
     false},
};

TEST(ScanChangedLineTest, FindsAChangeThatCutsAPair) {
  for (const ChangedLine& c : kChangedLines) EXPECT_EQ(!ScanChangedLine(c.before, c.after).empty(), c.fault) << c.what;
}

}  // namespace
}  // namespace walk

namespace walk {
namespace {

class UndoOfStepTest : public doctest::DocFixture {
 protected:
  document::CEFADDoc doc;

  UndoOfStepTest() { SetLines(doc, {"\r"}); }
  void Type(int column, std::string_view text) {
    doc.BeginUndoRecord(0, static_cast<std::int16_t>(column));
    doc.InsertText(0, column, text);
    doc.EndUndoRecord(0, column + static_cast<int>(text.size()));
  }
  void Undo() {
    std::int32_t line = 0, column = 0;
    doc.Undo(line, column);
  }
};

// A step's records undone give the lines before the step only when the
// step wrote them on top of the records it found.
TEST_F(UndoOfStepTest, TellsWhatTheStepsRecordsGiveBack) {
  Type(0, "ab");
  Type(0, "cd");
  {
    const JournalMark mark = MarkJournal(doc);
    Type(0, "ef");
    Type(0, "gh");
    const StepUndo undo = UndoOfStep(mark, doc);
    EXPECT_EQ(undo.gives, StepUndo::kBeforeStep);
    EXPECT_EQ(undo.records, 2);
  }
  {
    // The step undid the newest record and wrote three others: two more
    // than it found, the first of them where the undone one was.
    const JournalMark mark = MarkJournal(doc);
    Undo();
    Type(0, "xy");
    Type(0, "12");
    Type(0, "34");
    EXPECT_EQ(doc.undoDepth_, mark.depth + 2);
    EXPECT_EQ(UndoOfStep(mark, doc).gives, StepUndo::kOnlyRedo);
  }
  {
    // Typing went on in the newest record.
    Type(20, "k");
    const JournalMark mark = MarkJournal(doc);
    Type(21, "l");
    ASSERT_EQ(doc.undoDepth_, mark.depth);
    EXPECT_EQ(UndoOfStep(mark, doc).gives, StepUndo::kRecordStart);
  }
  {
    // The step undid two records and wrote two others.
    const JournalMark mark = MarkJournal(doc);
    Undo();
    Undo();
    Type(0, "mn");
    Type(0, "opq");
    ASSERT_EQ(doc.undoDepth_, mark.depth);
    EXPECT_EQ(UndoOfStep(mark, doc).gives, StepUndo::kOnlyRedo);
  }
}

}  // namespace
}  // namespace walk
