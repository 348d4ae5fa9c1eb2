/*
 * Runs the line editing operations of CEFADDoc and checks the line text, the undo journal and the
 * block fields they leave. A stored line is one string: first the line-end byte, '\n' for a hard
 * end or '\r' for a soft one, then the GBK text. Most cases set the lines, run a command between
 * BeginUndoRecord and EndUndoRecord, read the recorded items byte by byte, and then undo and redo.
 * A table of cases checks how a marked block follows edits. The last test drives CEFADDoc and
 * LineModel, a plain vector of strings, through the same random operations and compares them after
 * every step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "doc_test_support.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "textcore/gbk_text.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace line_primitives_cases {

namespace {

using doctest::JournalItem;
using doctest::ReadJournal;
using document::CEFADDoc;
using platform::G;

// Item data is little-endian. The length of d is not checked here, so the item must hold at least
// four bytes from at on.
std::int32_t I32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::int32_t>(platform::LoadLe32(d.data() + at));
}
std::int16_t I16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::int16_t>(platform::LoadLe16(d.data() + at));
}
// Copies n raw bytes, so recorded text is compared byte for byte, with cut halves of double-byte
// characters kept as they are.
std::string Bytes(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t n) {
  return std::string(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + n));
}

class LinePrimitivesTest : public doctest::DocFixture {
 protected:
  CEFADDoc doc;
  // Runs one recorded command and gives the items it left.
  template <typename F>
  std::vector<JournalItem> Recorded(F&& command) {
    // The record must be open before the command and closed before the journal is read, so that
    // all the command's items land in one record.
    doc.BeginUndoRecord(0, 0);
    command();
    doc.EndUndoRecord(0, 0);
    auto records = ReadJournal(doc);
    // An empty result stands for an empty journal or an incomplete history. A command that records
    // nothing adds no record, so if an earlier one exists its items are returned; a check for
    // "nothing recorded" needs a journal without records.
    if (records.empty() || doc.m_historyIncomplete) return {};
    return records.back().items;
  }
  // Undoes one record and drops the caret position that doc.Undo gives back.
  void Undo() {
    std::int32_t line = 0, column = 0;
    doc.Undo(line, column);
  }
};

TEST_F(LinePrimitivesTest, InsertTextPadsPastTheEnd) {
  SetLines(doc, {"\nab"});
  // Column 5 lies three past the end of "ab", so three spaces go in before the X. The item keeps
  // column 5 and length 1 and leaves the padding out of its bytes.
  auto items = Recorded([&] { doc.InsertText(0, 5, "X"); });
  EXPECT_EQ(doc.m_lines[0], "\nab   X");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoTextInserted);
  // Layout of an insertion item: the line as 32 bits at 0, the column as 16 bits at 4, the byte
  // count as 16 bits at 6, the text from 8.
  EXPECT_EQ(I32(items[0].data, 0), 0);
  EXPECT_EQ(I16(items[0].data, 4), 5);
  EXPECT_EQ(I16(items[0].data, 6), 1);
  EXPECT_EQ(Bytes(items[0].data, 8, 1), "X");
}

TEST_F(LinePrimitivesTest, InsertTextBeyondTheLastLineAppendsLinesFirst) {
  SetLines(doc, {"\na", "\nb", "\nc"});
  auto items = Recorded([&] { doc.InsertText(10, 0, "t"); });
  ASSERT_EQ(doc.m_lines.GetSize(), 11);
  for (int i = 3; i < 10; ++i) EXPECT_EQ(doc.m_lines[i], "\n");
  EXPECT_EQ(doc.m_lines[10], "\nt");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, document::kUndoLinesAppended);
  // The item holds the last line appended, 10, and the number of appended lines: 11 lines now less
  // the 3 before gives 8.
  EXPECT_EQ(I32(items[0].data, 0), 10);
  EXPECT_EQ(I32(items[0].data, 4), 8);
  EXPECT_EQ(items[1].kind, document::kUndoTextInserted);
  // One undo takes back both items of the record, the text and the eight appended lines.
  Undo();
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\na", "\nb", "\nc"}));
}

TEST_F(LinePrimitivesTest, TrailingBlanksAreCutButRecorded) {
  SetLines(doc, {"\nab"});
  // Column 2 is the end of "ab", so both spaces become trailing blanks and are cut again at once.
  // The item still counts 2 inserted bytes.
  auto items = Recorded([&] { doc.InsertSpaces(0, 2, 2); });
  EXPECT_EQ(doc.m_lines[0], "\nab");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoTextInserted);
  EXPECT_EQ(I16(items[0].data, 6), 2);
  // A count of 0 or a negative line does nothing.
  doc.InsertSpaces(0, 0, 0);
  doc.InsertSpaces(-1, 0, 3);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nab"}));
  // Negative counts insert soft spaces.
  doc.InsertSpaces(0, 1, -2);
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the \x7F escape. Other literals here are split for the same reason.
  EXPECT_EQ(doc.m_lines[0],
            "\na\x7F\x7F"
            "b");
}

// A line holds at most 2010 text bytes. With 2010 letters the added Z is byte 2011 and is lost
// alone. With 2009 letters and a pair, a cut at 2010 would halve the pair, so 2009 bytes stay and
// the pair and the Z are lost, three bytes in all.
TEST_F(LinePrimitivesTest, LongLinesAreCutAtTheLimit) {
  struct Case {
    std::string text;  // the line before inserting one more byte at its end
    std::size_t kept;  // bytes kept
  };
  const std::string pair = G("中");
  std::string ascii(2010, 'a');
  std::string splitPair = std::string(2009, 'a') + pair;  // byte 2010 is the second byte of the pair
  for (const Case& c : {Case{ascii, 2010}, Case{splitPair, 2009}}) {
    // A temporary document cuts and records just like a normal one, but shows no message.
    for (bool temporary : {false, true}) {
      SCOPED_TRACE(c.kept);
      CEFADDoc d;
      // The second case starts with 2011 bytes, already over the limit. SetLines has to store it
      // uncut, since undo is later expected to give back that same text.
      SetLines(d, {"\n" + c.text});
      d.m_docFlags = temporary ? document::DocStateFlags::kTemporaryDocument : 0;
      // The prompter belongs to the fixture and outlives each round, so messages of the round
      // before must go before they are counted.
      prompter.Clear();
      d.BeginUndoRecord(0, 0);
      d.InsertText(0, static_cast<int>(c.text.size()), "Z");
      d.EndUndoRecord(0, 0);
      ASSERT_EQ(d.m_lines.GetSize(), 1);
      EXPECT_EQ(d.m_lines.Text(0), std::string_view(c.text).substr(0, c.kept));
      EXPECT_EQ(d.m_longestLine, static_cast<int>(c.kept));
      EXPECT_EQ(prompter.asked().size(), temporary ? 0u : 1u);
      if (!temporary) {
        EXPECT_EQ(prompter.asked()[0].text, G("本操作引起行长超界,丢失文字了,请撤销操作!"));
      }
      // The cut is recorded after the insertion, with the length the line
      // kept and the text it lost.
      const auto records = ReadJournal(d);
      ASSERT_EQ(records.size(), 1u);
      ASSERT_EQ(records[0].items.size(), 2u);
      EXPECT_EQ(records[0].items[0].kind, document::kUndoTextInserted);
      const JournalItem& cut = records[0].items[1];
      EXPECT_EQ(cut.kind, document::kUndoLineCut);
      EXPECT_EQ(I32(cut.data, 0), 0);
      EXPECT_EQ(I16(cut.data, 4), static_cast<int>(c.kept));
      // The number of lost bytes is at 6 and the bytes themselves start at 8. For the split pair
      // these are the two bytes of the pair followed by the Z that was just inserted.
      EXPECT_EQ(Bytes(cut.data, 8, static_cast<std::size_t>(I16(cut.data, 6))), c.text.substr(c.kept) + "Z");
      // Undo gives back the line as it was; redo cuts it again.
      std::int32_t line = 0, column = 0;
      d.Undo(line, column);
      ASSERT_EQ(d.m_lines.GetSize(), 1);
      EXPECT_EQ(d.m_lines.Text(0), c.text);
      d.Redo(line, column);
      ASSERT_EQ(d.m_lines.GetSize(), 1);
      EXPECT_EQ(d.m_lines.Text(0), std::string_view(c.text).substr(0, c.kept));
    }
  }
}

TEST_F(LinePrimitivesTest, DeleteLineOfTheOnlyLineEmptiesIt) {
  SetLines(doc, {"\rtext"});
  // A document keeps at least one line here: the text goes, but the line and its soft end byte
  // stay, and the call still returns 1. Line numbers outside the document return 0.
  EXPECT_EQ(doc.DeleteLine(0, 1), 1);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\r"}));
  EXPECT_EQ(doc.DeleteLine(1, 1), 0);
  EXPECT_EQ(doc.DeleteLine(-1, 1), 0);
}

TEST_F(LinePrimitivesTest, DeleteLineRecordsItsTextOnlyWhenAsked) {
  SetLines(doc, {"\na", "\rbc", "\n"});
  // Both deletions pass 1 as the second argument. Which kind of item is left depends on the line:
  // one with text records its end byte at 4 and its text from 8, an empty one gets a kind of its
  // own.
  auto items = Recorded([&] { doc.DeleteLine(1, 1); });
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoLineDeleted);
  EXPECT_EQ(items[0].data[4], '\r');
  EXPECT_EQ(Bytes(items[0].data, 8, 2), "bc");
  items = Recorded([&] { doc.DeleteLine(1, 1); });  // the empty line
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoEmptyLineDeleted);
  // Each Recorded call made its own record, so two undos are needed, the empty line coming back
  // first.
  Undo();
  Undo();
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\na", "\rbc", "\n"}));
}

TEST_F(LinePrimitivesTest, LineEndKindTogglesAndTablesEndHard) {
  SetLines(doc, {"\ntext", "\r" + G("│ab│"), "\n" + G("├──┤")});
  // Only the low four bits of the kind count. 0x7F gives 0x0F, which is neither 0x0A nor 0x0D, so
  // the end is toggled: hard to soft here, and back to hard on the next call.
  doc.SetLineEndKind(0, 0x7F);
  EXPECT_EQ(doc.m_lines.LineEnd(0), '\r');
  doc.SetLineEndKind(0, 0x7F);
  EXPECT_EQ(doc.m_lines.LineEnd(0), '\n');
  doc.SetLineEndKind(1, 0x7F);
  EXPECT_EQ(doc.m_lines.LineEnd(1), '\n');
  // A soft end is asked for, but the line is a table row and stays hard.
  doc.SetLineEndKind(2, 0x0D);
  EXPECT_EQ(doc.m_lines.LineEnd(2), '\n');
  doc.SetLineEndKind(7, 0x0D);                                  // no such line
  auto items = Recorded([&] { doc.SetLineEndKind(0, 0x1D); });  // low four bits: soft
  EXPECT_EQ(doc.m_lines.LineEnd(0), '\r');
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoLineEndChanged);
}

// A line-end change records the byte before and after it; undo and redo put
// back exactly that byte, also on a table row, which every forward change
// makes hard.
TEST_F(LinePrimitivesTest, LineEndChangesAreUndoneToTheExactByte) {
  // SetLines can store a table row with a soft end, which SetLineEndKind would not produce. Undo
  // therefore has to put back the recorded byte and not apply the table rule again.
  SetLines(doc, {"\r" + G("│ab│"), "\ntext"});
  auto items = Recorded([&] { doc.SetLineEndKind(0, 0x0A); });
  EXPECT_EQ(doc.m_lines.LineEnd(0), '\n');
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoLineEndChanged);
  // The line number takes bytes 0 to 3, the end byte before the change is at 4 and the one after
  // it at 5.
  ASSERT_EQ(items[0].data.size(), 8u);
  EXPECT_EQ(items[0].data[4], '\r');
  EXPECT_EQ(items[0].data[5], '\n');
  Undo();
  EXPECT_EQ(doc.m_lines.LineEnd(0), '\r');
  std::int32_t line = 0, column = 0;
  doc.Redo(line, column);
  EXPECT_EQ(doc.m_lines.LineEnd(0), '\n');
  // A toggle, then the line becoming a table row in the same command.
  Recorded([&] {
    // The toggle comes while the line is still plain text, so it becomes soft. The later
    // replacement makes it a table row without touching the end byte, and redo must arrive at the
    // same soft row.
    doc.SetLineEndKind(1, 0x7F);
    doc.ReplaceText(1, 1, 4, G("│cd│").data(), static_cast<int>(G("│cd│").size()));
  });
  EXPECT_EQ(doc.m_lines[1], "\r" + G("│cd│"));
  Undo();
  EXPECT_EQ(doc.m_lines[1], "\ntext");
  doc.Redo(line, column);
  EXPECT_EQ(doc.m_lines[1], "\r" + G("│cd│"));
}

// Soft spaces that a change leaves at the end of a line are cut there; undo
// brings them back as soft spaces.
TEST_F(LinePrimitivesTest, SoftSpacesCutAtTheLineEndComeBackOnUndo) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // The change captures the fixture's doc by reference, so it acts on whatever lines were set
    // just before it is called.
    std::function<void()> change;
    std::vector<std::string> after;
  };
  // In the first case position 3 counts the end byte, so it is the b. A length of -2 with no bytes
  // asks for two spaces in place of "bX"; these and the soft space before them are then trailing
  // blanks, and just "a" remains.
  const std::vector<Case> cases = {
      {"replaced by blanks",
       {"\na\x7F"
        "bX"},
       [&] { doc.ReplaceText(0, 3, 2, nullptr, -2); },
       {"\na"}},
      {"replaced by nothing",
       {"\na \x7F"
        "bX"},
       [&] { doc.ReplaceText(0, 4, 2, "", 0); },
       {"\na"}},
      {"replaced equal length",
       {"\nx\x7F\x7F"
        "ab"},
       [&] { doc.ReplaceText(0, 4, 2, "  ", 2); },
       {"\nx"}},
      {"moved off the end",
       {"\nab\x7F"
        "cd",
        "\nxy"},
       [&] { doc.MoveTextToLine(0, 3, 2, 1, 0); },
       {"\nab", "\ncdxy"}},
      {"moved with blanks to the end of another line",
       {"\nab\x7F\x7F"
        "cd",
        "\nxy"},
       [&] { doc.MoveTextToLine(0, 1, 3, 1, 2); },
       {"\nacd", "\nxyb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lines are set anew for each case, since the redo of the case before left doc in its
    // changed state.
    SetLines(doc, c.lines);
    Recorded(c.change);
    EXPECT_EQ(Lines(doc), c.after);
    Undo();
    EXPECT_EQ(Lines(doc), c.lines);
    std::int32_t line = 0, column = 0;
    doc.Redo(line, column);
    EXPECT_EQ(Lines(doc), c.after);
  }
}

// Moving or copying a line to a place past the end appends the empty lines
// before it in an item of their own, so that undo takes them away again.
TEST_F(LinePrimitivesTest, MovingOrCopyingALinePastTheEndIsUndoneExactly) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"move", [&] { doc.MoveLine(1, 6); }, {"\na", "\nc", "\n", "\n", "\n", "\nb"}},
      {"copy", [&] { doc.CopyLine(0, 5); }, {"\na", "\nb", "\nc", "\n", "\n", "\na"}},
      {"move a missing line", [&] { doc.MoveLine(7, 1); }, {"\na", "\n", "\nb", "\nc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = {"\na", "\nb", "\nc"};
    SetLines(doc, before);
    Recorded(c.change);
    EXPECT_EQ(Lines(doc), c.after);
    Undo();
    EXPECT_EQ(Lines(doc), before);
    std::int32_t line = 0, column = 0;
    doc.Redo(line, column);
    EXPECT_EQ(Lines(doc), c.after);
  }
}

// A span that runs past the end of the line is refused (it once threw from
// inside the shift and ended the program).
TEST_F(LinePrimitivesTest, AShiftWhoseSpanLeavesTheLineIsRefused) {
  SetLines(doc, {"\nabcdefgh"});
  const std::vector<std::string> original = Lines(doc);
  doc.BeginUndoRecord(0, 0);
  // The text has 8 bytes, and the four spans end at 11, 11, 10 and 9. The last one passes the end
  // by a single byte and is refused as well.
  EXPECT_EQ(doc.ShiftTextInLine(0, 5, 6, -4), 0);
  EXPECT_EQ(doc.ShiftTextInLine(0, 6, 5, -3), 0);
  EXPECT_EQ(doc.ShiftTextInLine(0, 9, 1, -1), 0);
  EXPECT_EQ(doc.ShiftTextInLine(0, 6, 3, 1), 0);
  doc.EndUndoRecord(0, 0);
  EXPECT_EQ(Lines(doc), original);
  // A record that is opened and closed without an item must not become an undo step.
  EXPECT_FALSE(doc.CanUndo());
}

// Soft spaces that a shift leaves at the end of the line are cut there; undo
// brings them back as soft spaces, not as spaces.
TEST_F(LinePrimitivesTest, UndoOfAShiftBringsBackTheSoftSpacesTheLineEndCut) {
  struct Case {
    const char* name;
    std::string line;
    int start, count, distance;
    std::string after;
  };
  // A shift overwrites what lies in its way and fills the gap behind it with spaces. In the first
  // case "cd" and its two soft spaces move from column 3 to 5 over "ef"; columns 3 and 4 become
  // spaces, and the soft spaces, now last, are cut.
  const Case cases[] = {
      {"span ending in soft spaces pushed to the end",
       "ab cd\x7F\x7F"
       "ef",
       3, 4, 2, "ab   cd"},
      {"soft and plain spaces mixed",
       "a\x7F \x7F"
       "bc",
       0, 4, 2, "  a"},
      {"span of blanks only",
       "x\x7F\x7F"
       "yz",
       1, 2, 2, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines(doc, {"\n" + c.line});
    const std::vector<std::string> before = Lines(doc);
    doc.BeginUndoRecord(0, 0);
    EXPECT_EQ(doc.ShiftTextInLine(0, c.start, c.count, c.distance), 1);
    doc.EndUndoRecord(0, 0);
    EXPECT_EQ(std::string(doc.m_lines.Text(0)), c.after);
    std::int32_t line = 0, column = 0;
    doc.Undo(line, column);
    EXPECT_EQ(Lines(doc), before);
    doc.Redo(line, column);
    EXPECT_EQ(std::string(doc.m_lines.Text(0)), c.after);
  }
}

TEST_F(LinePrimitivesTest, MoveLineAndCopyLine) {
  const std::vector<std::string> start = {"\n0", "\n1", "\n2", "\n3", "\n4", "\n5"};
  SetLines(doc, start);
  EXPECT_TRUE(Recorded([&] { doc.MoveLine(3, 4); }).empty());
  EXPECT_EQ(Lines(doc), start);
  auto items = Recorded([&] { doc.MoveLine(2, 5); });
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\n0", "\n1", "\n3", "\n4", "\n2", "\n5"}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoLineMoved);
  Undo();
  EXPECT_EQ(Lines(doc), start);
  Recorded([&] { doc.MoveLine(5, 1); });
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\n0", "\n5", "\n1", "\n2", "\n3", "\n4"}));
  Undo();
  EXPECT_EQ(Lines(doc), start);
  items = Recorded([&] { doc.CopyLine(4, 1); });
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\n0", "\n4", "\n1", "\n2", "\n3", "\n4", "\n5"}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoLineCopied);
  Undo();
  EXPECT_EQ(Lines(doc), start);
}

TEST_F(LinePrimitivesTest, ReplaceTextSkipsWhatAlreadyMatches) {
  SetLines(doc, {"\nabcd"});
  auto items = Recorded([&] { doc.ReplaceText(0, 1, 4, "abXd", 4); });
  EXPECT_EQ(doc.m_lines[0], "\nabXd");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoTextReplaced);
  // The common start "ab" is skipped, so the item begins at column 2 and both lengths are 2. The
  // equal "d" at the end is not skipped: from byte 12 the old "cd" and then the new "Xd" are
  // stored.
  EXPECT_EQ(I16(items[0].data, 4), 2);
  EXPECT_EQ(I16(items[0].data, 6), 2);
  EXPECT_EQ(I16(items[0].data, 8), 2);
  EXPECT_EQ(Bytes(items[0].data, 12, 4), "cdXd");
  // Nothing to change: nothing recorded.
  const std::size_t records = ReadJournal(doc).size();
  // Equal text returns 0 and adds no record, which is different from the -1 for a negative line.
  doc.BeginUndoRecord(0, 0);
  EXPECT_EQ(doc.ReplaceText(0, 1, 4, "abXd", 4), 0);
  doc.EndUndoRecord(0, 0);
  EXPECT_EQ(ReadJournal(doc).size(), records);
  EXPECT_EQ(doc.ReplaceText(-1, 1, 1, "x", 1), -1);
}

TEST_F(LinePrimitivesTest, ReplaceTextCases) {
  struct Case {
    const char* name;
    std::string before;
    // The position counts the line-end byte, so 1 is the first text byte, one more than the column
    // InsertText or DeleteText would take. A negative position selects soft spaces for a fill
    // without bytes.
    int position, oldLength;
    const char* bytes;
    int newLength;
    std::string after;
  };
  // In the first case position 6 is column 5, so "ab" gets three spaces before "xy". The old
  // length 9 in a later case is cut to the one byte left in the line. Without bytes, a new length
  // of -3 fills with three plain spaces.
  const std::vector<Case> cases = {
      {"past the end inserts with padding", "\nab", 6, 2, "xy", 2, "\nab   xy"},
      {"shorter", "\nabcdef", 2, 3, "X", 1, "\naXef"},
      {"longer", "\nabc", 2, 1, "XYZ", 3, "\naXYZc"},
      {"to nothing", "\nabc", 2, 1, nullptr, 0, "\nac"},
      {"old length cut at the end", "\nabc", 3, 9, "Q", 1, "\nabQ"},
      {"space fill", "\nabcdef", 2, 3, nullptr, -3, "\na   ef"},
      {"soft-space fill", "\nabcdef", -2, 2, nullptr, 2,
       "\na\x7F\x7F"
       "def"},
      {"blanks at the end are cut", "\nabcd", 3, 2, "  ", 2, "\nab"},
      {"double-byte matched whole", "\n" + G("中文"), 1, 4, "\xD6\xD0X ", 4, "\n" + G("中") + "X"},
      {"missing line inserts", "\na", 1, 0, "new", 3, "\na"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc d;
    SetLines(d, {c.before});
    d.BeginUndoRecord(0, 0);
    d.ReplaceText(std::string(c.name) == "missing line inserts" ? 2 : 0, c.position, c.oldLength, c.bytes, c.newLength);
    d.EndUndoRecord(0, 0);
    EXPECT_EQ(d.m_lines[0], c.after);
    std::int32_t line = 0, column = 0;
    d.Undo(line, column);
    EXPECT_EQ(d.m_lines[0], c.before);
  }
}

TEST_F(LinePrimitivesTest, DeletingTheLastWordKeepsTheSoftSpacesForUndo) {
  SetLines(doc, {"\na\x7F\x7Fword"});
  // With "word" gone the soft spaces are trailing and are cut too. Undo pads with plain spaces, so
  // it could not restore them unless the recorded range began at column 1 instead of 3.
  auto items = Recorded([&] { doc.DeleteText(0, 3, 4); });
  EXPECT_EQ(doc.m_lines[0], "\na");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoTextDeleted);
  EXPECT_EQ(I32(items[0].data, 4), 1);  // the range starts at the soft spaces
  Undo();
  EXPECT_EQ(doc.m_lines[0], "\na\x7F\x7Fword");
  // Plain spaces come back through the padding and are not recorded.
  SetLines(doc, {"\na  word"});
  // The count 9 runs past the end, and the four bytes that are there are deleted. The two plain
  // spaces before them are cut as well, though the recorded range still begins at column 3.
  items = Recorded([&] { doc.DeleteText(0, 3, 9); });
  EXPECT_EQ(doc.m_lines[0], "\na");
  EXPECT_EQ(I32(items[0].data, 4), 3);
  Undo();
  EXPECT_EQ(doc.m_lines[0], "\na  word");
}

// A range that cuts a double-byte character leaves bytes that pair up anew,
// and a lead byte left at the end of the line goes with it; undo gives back
// the line as it was and redo the line the delete left, for every range.
TEST_F(LinePrimitivesTest, DeletingARangeThatCutsACharacterIsUndoneExactly) {
  // In the second case the bytes are D6 D0 CE C4 D7 D6. Without the first they pair up as D0 CE
  // and C4 D7, and the D6 left over is a lead byte with nothing after it, so it is dropped.
  struct Case {
    const char* name;
    std::string before;
    int column, count;
    std::string after;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"lead byte left at the end", "\nab" + G("中"), 3, 1, "\nab"},
      {"tail shifts, last lead byte goes", "\n" + G("中文字"), 0, 1, "\n\xD0\xCE\xC4\xD7"},
      {"halves of two characters join", "\n" + G("中文"), 1, 2, "\n\xD6\xC4"},
      {"soft spaces before the cut lead byte", "\na\x7F\x7F" + G("中"), 4, 1, "\na"},
      {"end inside a character", "\nx " + G("中文"), 0, 3, "\n\xD0\xCE"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines(doc, {c.before});
    Recorded([&] { doc.DeleteText(0, c.column, c.count); });
    EXPECT_EQ(doc.m_lines[0], c.after);
    Undo();
    EXPECT_EQ(doc.m_lines[0], c.before);
    std::int32_t line = 0, column = 0;
    doc.Redo(line, column);
    EXPECT_EQ(doc.m_lines[0], c.after);
  }
  // Every range of a few lines of mixed text.
  for (const std::string& before :
       {"\nab" + G("中文") + "c" + G("字"), "\n" + G("中") + "  \x7F" + G("文") + "d", "\n\x7F" + G("中文字")}) {
    // The end byte is not part of the text, so it is left out of the length.
    const int length = static_cast<int>(before.size()) - 1;
    for (int column = 0; column < length; ++column) {
      for (int count = 1; column + count <= length; ++count) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(before) << " at " << column << " count " << count);
        SetLines(doc, {before});
        Recorded([&] { doc.DeleteText(0, column, count); });
        const std::string after(doc.m_lines[0]);
        // The expected line is built apart from the document: a plain erase of the bytes, then the
        // same cutting of the end as in LineModel::Clamp.
        std::string text = before.substr(1);
        text.erase(static_cast<std::size_t>(column), static_cast<std::size_t>(count));
        textcore::CutTrailingBlanks(text);
        ASSERT_EQ(after, "\n" + text);
        Undo();
        ASSERT_EQ(doc.m_lines[0], before);
        std::int32_t line = 0, caret = 0;
        doc.Redo(line, caret);
        ASSERT_EQ(doc.m_lines[0], after);
      }
    }
  }
}

TEST_F(LinePrimitivesTest, MoveTextToLine) {
  SetLines(doc, {"\nhello world", "\nxy"});
  // The length 99 is cut to the five bytes of "world", and that is what the item holds at 6. The
  // space left after "hello" is cut, and "xy" is padded with three spaces up to column 5.
  auto items = Recorded([&] { doc.MoveTextToLine(0, 6, 99, 1, 5); });
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nhello", "\nxy   world"}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, document::kUndoTextMoved);
  EXPECT_EQ(I16(items[0].data, 6), 5);
  Undo();
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nhello world", "\nxy"}));
  // Same line, bad lines, nothing to move: no change.
  doc.MoveTextToLine(0, 0, 3, 0, 4);
  doc.MoveTextToLine(0, 0, 3, 5, 0);
  doc.MoveTextToLine(0, 40, 3, 1, 0);
  doc.MoveTextToLine(0, 0, 0, 1, 0);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nhello world", "\nxy"}));
}

TEST_F(LinePrimitivesTest, TableLineArmAtADisplayColumn) {
  SetLines(doc, {"\nab" + G("┼")});
  // The cross takes columns 2 and 3 after "ab". Asking at 2 finds its right arm, while 3 is inside
  // it and moves on to the next character, of which there is none.
  EXPECT_EQ(doc.GetTableLineArm(0, 2, textcore::kArmRight), 1);
  EXPECT_EQ(doc.GetTableLineArm(0, 3, textcore::kArmUp), 0);  // inside the pair: the next character
  EXPECT_EQ(doc.GetTableLineArm(0, 0, textcore::kArmRight), 0);
  EXPECT_EQ(doc.GetTableLineArm(-1, 0, 1), 0);
  EXPECT_EQ(doc.GetTableLineArm(0, -1, 1), 0);
  EXPECT_EQ(doc.GetTableLineArm(3, 0, 1), 0);
}

// ---------------------------------------------------------------------------
// The block follows the text

struct BlockCase {
  const char* name;
  // The cases use 1 for whole lines, 2 for a rectangle, 3 for a run of characters and 4 for a
  // temporary block; 0 means no block.
  std::uint8_t type;
  // The end column is the first one after the block. For a run of characters the start column
  // belongs to its first line and the end column to its last, so an edit on the first of two lines
  // moves just the start.
  int first, count, start, end;
  std::function<void(CEFADDoc&)> edit;
  std::uint8_t typeAfter;
  int firstAfter, countAfter, startAfter, endAfter;
};

TEST_F(LinePrimitivesTest, BlockAdjustments) {
  // An insertion right at the start pushes a one-line rectangle along, 2 to 4 becoming 4 to 6, but
  // is taken into a character block, which becomes 2 to 6. Deleting columns 0 to 3 before a
  // character block of 2 to 6 takes two bytes ahead of it and two of its own, which leaves 0 to 2.
  const std::vector<BlockCase> cases = {
      {"rect: insert after keeps", 2, 0, 1, 2, 4, [](CEFADDoc& d) { d.InsertText(0, 6, "xx"); }, 2, 0, 1, 2, 4},
      {"rect: insert at start moves", 2, 0, 1, 2, 4, [](CEFADDoc& d) { d.InsertText(0, 2, "xx"); }, 2, 0, 1, 4, 6},
      {"rect: insert before moves", 2, 0, 1, 2, 4, [](CEFADDoc& d) { d.InsertText(0, 0, "x"); }, 2, 0, 1, 3, 5},
      {"rect: covering delete drops", 2, 0, 1, 2, 4, [](CEFADDoc& d) { d.DeleteText(0, 1, 5); }, 0, 0, 1, 2, 4},
      {"char: insert at start keeps start", 3, 0, 1, 2, 4, [](CEFADDoc& d) { d.InsertText(0, 2, "xx"); }, 3, 0, 1, 2,
       6},
      {"char: delete before shifts", 3, 0, 1, 4, 6, [](CEFADDoc& d) { d.DeleteText(0, 0, 2); }, 3, 0, 1, 2, 4},
      {"char: delete into block", 3, 0, 1, 2, 6, [](CEFADDoc& d) { d.DeleteText(0, 0, 4); }, 3, 0, 1, 0, 2},
      {"char: delete tail of block", 3, 0, 1, 2, 6, [](CEFADDoc& d) { d.DeleteText(0, 4, 4); }, 3, 0, 1, 2, 4},
      {"line: insert line before moves", 1, 2, 2, 0, 0, [](CEFADDoc& d) { d.InsertLine(1); }, 1, 3, 2, 0, 0},
      {"line: insert line inside grows", 1, 1, 2, 0, 0, [](CEFADDoc& d) { d.InsertLine(2); }, 1, 1, 3, 0, 0},
      {"line: delete line before", 1, 2, 2, 0, 0, [](CEFADDoc& d) { d.DeleteLine(0, 1); }, 1, 1, 2, 0, 0},
      {"line: delete last line", 1, 2, 2, 0, 0, [](CEFADDoc& d) { d.DeleteLine(3, 1); }, 1, 2, 1, 0, 0},
      {"char: delete last line ends on the line before", 3, 1, 2, 1, 2, [](CEFADDoc& d) { d.DeleteLine(2, 1); }, 3, 1,
       1, 1, 8},
      {"char: delete first line starts at column 0", 3, 1, 2, 3, 2, [](CEFADDoc& d) { d.DeleteLine(1, 1); }, 3, 1, 1, 0,
       2},
      {"temporary block is dropped", 4, 0, 1, 0, 2, [](CEFADDoc& d) { d.InsertText(0, 0, "x"); }, 0, 0, 1, 0, 2},
      {"char: first line of longer block", 3, 0, 2, 4, 2, [](CEFADDoc& d) { d.InsertText(0, 1, "xy"); }, 3, 0, 2, 6, 2},
      {"rect: a code before the start of a longer block drops it", 2, 0, 2, 4, 2,
       [](CEFADDoc& d) { d.InsertText(0, 1, "\x88\x32"); }, 0, 0, 2, 4, 2},
      {"rect: a character as wide as its bytes keeps the longer block", 2, 0, 2, 4, 2,
       [](CEFADDoc& d) { d.InsertText(0, 1, "\xD6\xD0"); }, 2, 0, 2, 4, 2},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    CEFADDoc d;
    SetLines(d, {"\n0123456789", "\nabcdefgh", "\nABCDEFGH", "\nlast"});
    d.m_blockType = c.type;
    d.m_blockFirstLine = c.first;
    d.m_blockLineCount = c.count;
    d.m_blockStartColumn = c.start;
    d.m_blockEndColumn = c.end;
    c.edit(d);
    EXPECT_EQ(d.m_blockType, c.typeAfter);
    // A dropped block is known by its type alone; the fields it leaves behind are not checked.
    if (c.typeAfter != 0) {
      EXPECT_EQ(d.m_blockFirstLine, c.firstAfter);
      EXPECT_EQ(d.m_blockLineCount, c.countAfter);
      EXPECT_EQ(d.m_blockStartColumn, c.startAfter);
      EXPECT_EQ(d.m_blockEndColumn, c.endAfter);
    }
  }
}

// ---------------------------------------------------------------------------
// Differential test: the primitives against a plain vector of strings

class LineModel {
 public:
  std::vector<std::string> lines;

  // Applies the rules for a line end after each text change: trailing blanks go, and at most 2010
  // bytes stay. The end byte is set aside first, so it is not counted or cut as a blank.
  static void Clamp(std::string& line) {
    std::string text = line.substr(1);
    textcore::CutTrailingBlanks(text);
    if (text.size() > 2010) {
      // Characters take one or two bytes, so if 2010 is not a boundary, 2009 is.
      text.resize(textcore::IsCharBoundary(text, 2010) ? 2010 : 2009);
      // The cut can leave blanks that were inside the line at its end, so they are cut once more.
      textcore::CutTrailingBlanks(text);
    }
    line = line.substr(0, 1) + text;
  }
  int Upper() const { return static_cast<int>(lines.size()) - 1; }
  void InsertLine(int line) {
    if (line <= Upper()) lines.insert(lines.begin() + line, "\n");
    else lines.resize(static_cast<std::size_t>(line) + 1, "\n");
  }
  void InsertText(int line, int column, const std::string& bytes) {
    // This test comes first, so inserting nothing on a missing line does not append lines.
    if (bytes.empty()) return;
    if (line > Upper()) InsertLine(line);
    std::string& l = lines[static_cast<std::size_t>(line)];
    const std::size_t at = static_cast<std::size_t>(column) + 1;
    if (at < l.size()) l.insert(at, bytes);
    else l += std::string(at - l.size(), ' ') + bytes;
    Clamp(l);
  }
  void DeleteText(int line, int column, int count) {
    if (line > Upper()) return;
    std::string& l = lines[static_cast<std::size_t>(line)];
    const int length = static_cast<int>(l.size()) - 1;
    // Returning before Clamp leaves a line that lost nothing as it was.
    if (column >= length || count <= 0) return;
    l.erase(static_cast<std::size_t>(column) + 1, static_cast<std::size_t>(std::min(count, length - column)));
    Clamp(l);
  }
  void ReplaceText(int line, int column, int oldLength, const std::string& bytes) {
    if (line <= Upper()) {
      std::string& l = lines[static_cast<std::size_t>(line)];
      const int length = static_cast<int>(l.size()) - 1;
      // Without old text to replace, because the line is missing, the column is at or past the end
      // or the length is 0, the call becomes an insertion, with padding and new lines where
      // needed.
      if (column < length && oldLength > 0) {
        l.replace(static_cast<std::size_t>(column) + 1, static_cast<std::size_t>(std::min(oldLength, length - column)),
                  bytes);
        Clamp(l);
        return;
      }
    }
    InsertText(line, column, bytes);
  }
  void DeleteLine(int line) {
    if (line > Upper()) return;
    // The only line keeps its end byte and loses its text, as in DeleteLineOfTheOnlyLineEmptiesIt.
    if (Upper() == 0) lines[0].resize(1);
    else lines.erase(lines.begin() + line);
  }
  void SetLineEnd(int line, int kind) {
    if (line > Upper()) return;
    char& end = lines[static_cast<std::size_t>(line)][0];
    kind &= 0x0F;
    // Any other kind toggles the end. There is no rule for table rows here, because RandomText
    // makes no box-drawing characters.
    if (kind != 0x0D && kind != 0x0A) kind = (end & 0x0F) == 0x0A ? 0x0D : 0x0A;
    end = static_cast<char>(kind);
  }
  void MoveText(int source, int sourceColumn, int length, int target, int targetColumn) {
    if (source > Upper() || target > Upper() || source == target || length < 1) return;
    std::string& s = lines[static_cast<std::size_t>(source)];
    const int sourceLength = static_cast<int>(s.size()) - 1;
    if (sourceColumn >= sourceLength) return;
    length = std::min(length, sourceLength - sourceColumn);
    // Copied before the erase. Source and target are different lines and the vector does not
    // change size, so both references stay valid.
    const std::string moved = s.substr(static_cast<std::size_t>(sourceColumn) + 1, static_cast<std::size_t>(length));
    s.erase(static_cast<std::size_t>(sourceColumn) + 1, static_cast<std::size_t>(length));
    Clamp(s);
    std::string& t = lines[static_cast<std::size_t>(target)];
    const std::size_t at = static_cast<std::size_t>(targetColumn) + 1;
    if (at < t.size()) t.insert(at, moved);
    else t += std::string(at - t.size(), ' ') + moved;
    Clamp(t);
  }
  void MoveLine(int from, int to) {
    if (to == from || to == from + 1) return;
    const bool exists = from <= Upper();
    // A copy, as DeleteLine and InsertLine move the strings. A missing source gives an empty hard
    // line, which is then inserted without taking anything out.
    const std::string copy = exists ? lines[static_cast<std::size_t>(from)] : "\n";
    if (exists) {
      DeleteLine(from);
      if (from < to) --to;
    }
    InsertLine(to);
    lines[static_cast<std::size_t>(to)] = copy;
  }
  void CopyLine(int from, int to) {
    // Taken before InsertLine, which shifts the source when the target is at or above it.
    const std::string copy = from <= Upper() ? lines[static_cast<std::size_t>(from)] : "\n";
    InsertLine(to);
    lines[static_cast<std::size_t>(to)] = copy;
  }
};

// Random text: ASCII, blanks, soft spaces and double-byte characters.
std::string RandomText(std::mt19937& rng, int maxUnits) {
  // The space is listed twice, so it comes up twice as often as any other unit, which makes
  // trailing blanks and their cutting frequent.
  static const std::vector<std::string> units = {"a", "b", "c", " ", " ", "\x7F", "\xD6\xD0", "\xCE\xC4"};
  std::string out;
  const int n = std::uniform_int_distribution<int>(1, maxUnits)(rng);
  for (int i = 0; i < n; ++i) out += units[std::uniform_int_distribution<std::size_t>(0, units.size() - 1)(rng)];
  return out;
}

TEST_F(LinePrimitivesTest, RandomPrimitivesAgreeWithAVectorOfStrings) {
  // A fixed seed repeats the same steps on each run with the same standard library, so a reported
  // step can be found again. The distributions may give other values with another library.
  std::mt19937 rng(12345);
  LineModel model;
  model.lines = {"\nstart", "\n", "\rsoft"};
  SetLines(doc, model.lines);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int step = 0; step < 10000; ++step) {
    const int upper = model.Upper();
    // One past the last line is allowed, so operations on a missing line are drawn too.
    const int line = pick(0, upper + 1);
    const int length = line <= upper ? static_cast<int>(model.lines[static_cast<std::size_t>(line)].size()) - 1 : 0;
    // Up to three past the end of the line, to reach the padding.
    const int column = pick(0, length + 3);
    // Now and then a long text that runs into the line limit.
    const int op = step % 97 == 0 ? 11 : pick(0, 10);
    // 900 units make at most 1800 bytes, which is below the limit of 2010. It is crossed only
    // together with text or padding already on the line.
    std::string text = RandomText(rng, op == 11 ? 900 : 4);
    switch (op) {
      case 0:
      case 11:
        doc.InsertText(line, column, text);
        model.InsertText(line, column, text);
        break;
      case 1: {
        const int count = pick(1, 4);
        doc.InsertSpaces(line, column, count);
        model.InsertText(line, column, std::string(static_cast<std::size_t>(count), ' '));
        break;
      }
      case 2: {
        const int count = pick(1, 6);
        doc.DeleteText(line, column, count);
        model.DeleteText(line, column, count);
        break;
      }
      case 3: {
        const int oldLength = pick(0, 5);
        // ReplaceText of the document counts the end byte, the model does not, hence the + 1.
        doc.ReplaceText(line, column + 1, oldLength, text.data(), static_cast<int>(text.size()));
        model.ReplaceText(line, column, oldLength, text);
        break;
      }
      case 4:
        // Stops plain line insertions and copies at 60 lines, which bounds the comparison after
        // each step. Text inserted on the missing line can still add one.
        if (model.lines.size() < 60) {
          doc.InsertLine(line);
          model.InsertLine(line);
        }
        break;
      case 5:
        doc.DeleteLine(line, 1);
        model.DeleteLine(line);
        break;
      case 6: {
        const int kind = std::vector<int>{0x0A, 0x0D, 0x7F}[static_cast<std::size_t>(pick(0, 2))];
        doc.SetLineEndKind(line, kind);
        model.SetLineEnd(line, kind);
        break;
      }
      case 7: {
        // The target exists, but the source may be missing or the same line; both sides must then
        // change nothing.
        const int target = pick(0, upper);
        const int targetLength = static_cast<int>(model.lines[static_cast<std::size_t>(target)].size()) - 1;
        const int targetColumn = pick(0, targetLength + 2);
        const int count = pick(1, 5);
        doc.MoveTextToLine(line, column, count, target, targetColumn);
        model.MoveText(line, column, count, target, targetColumn);
        break;
      }
      case 8: {
        const int to = pick(0, upper + 1);
        doc.MoveLine(line, to);
        model.MoveLine(line, to);
        break;
      }
      case 9:
        if (model.lines.size() < 60) {
          const int to = pick(0, upper + 1);
          doc.CopyLine(line, to);
          model.CopyLine(line, to);
        }
        break;
      case 10: {
        const int count = pick(1, 3);
        doc.InsertSpaces(line, column, -count);
        model.InsertText(line, column, std::string(static_cast<std::size_t>(count), '\x7F'));
        break;
      }
    }
    // All lines are compared after every step, so a difference is reported at the operation that
    // caused it.
    bool same = doc.m_lines.GetSize() == static_cast<int>(model.lines.size());
    for (int i = 0; same && i < doc.m_lines.GetSize(); ++i)
      same = doc.m_lines[i] == model.lines[static_cast<std::size_t>(i)];
    if (!same) {
      // Lists each differing line up to the shorter count before FAIL ends the test with the
      // operation and its arguments.
      for (std::size_t i = 0; i < model.lines.size() && i < Lines(doc).size(); ++i)
        if (Lines(doc)[i] != model.lines[i])
          ADD_FAILURE() << "line " << i << ": " << testing::PrintToString(Lines(doc)[i]) << " vs "
                        << testing::PrintToString(model.lines[i]);
      FAIL() << "step " << step << " op " << op << " line " << line << " column " << column << " text "
             << testing::PrintToString(text) << " lines " << Lines(doc).size() << " vs " << model.lines.size();
    }
  }
}

}  // namespace

}  // namespace line_primitives_cases
