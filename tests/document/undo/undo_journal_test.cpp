#include "document/undo/undo_journal.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/doc_test_support.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "textcore/gbk_units.h"

namespace {

using doctest::ReadJournal;
using document::CEFADDoc;
using platform::G;

// A window given back by a closed store and taken by the next one comes
// clear, whoever wrote into it before: written all over, or only here and
// there (the pages it never wrote are not cleared again), of a size in
// whole pages or not.
TEST(UndoJournalStoreTest, AWindowTakenBackComesClear) {
  for (const std::uint32_t size : {std::uint32_t{0x1000}, std::uint32_t{0x12345}, document::kUndoWindowSize}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << "size " << size << " round " << round);
      std::vector<document::UndoJournalStore> stores(3);
      for (auto& store : stores) {
        ASSERT_EQ(store.Create(size, 1), 1);
        std::uint8_t* window = store.Map();
        ASSERT_NE(window, nullptr);
        for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(window[i], 0) << "byte " << i;
        if (round % 2 == 0) {
          std::fill_n(window, size, std::uint8_t{0xA5});
        } else {
          for (std::uint32_t i = 0; i < size; i += 0x3001) window[i] = 0xA5;
          window[size - 1] = 0xA5;
        }
      }
      stores[1].Close();
      EXPECT_EQ(stores[1].Map(), nullptr);
      ASSERT_EQ(stores[1].Create(size, 1), 1);
      EXPECT_EQ(std::count(stores[1].Map(), stores[1].Map() + size, 0), static_cast<long>(size));
    }
  }
}

// The pages of [data, data + size) the process holds.
int ResidentPages(const std::uint8_t* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data) / page * page;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) / page * page;
  std::vector<unsigned char> resident((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return -1;
  return static_cast<int>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// A new document's journal and object store cost no memory before they are
// written, even when memory just freed, written all over, could have held
// their windows: a window is not cleared page by page up front.
TEST(UndoJournalStoreTest, ANewWindowHoldsNoPagesUntilWritten) {
  // A large block freed makes the allocator keep blocks of the window's size
  // in memory it reuses; one written all over and freed is such memory.
  for (const std::size_t bytes : {std::size_t{4} << 20, std::size_t{2} << 20}) {
    auto* block = static_cast<char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
  }
  document::UndoJournalStore journal;
  document::UndoObjectStore objects;
  ASSERT_EQ(journal.Create(document::kUndoWindowSize, 1), 1);
  ASSERT_EQ(objects.Create(document::kUndoWindowSize, 1), 1);
  for (document::UndoJournalStore* store : {&journal, static_cast<document::UndoJournalStore*>(&objects)}) {
    std::uint8_t* window = store->Map();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ResidentPages(window, document::kUndoWindowSize), 0);
    // Written, the window holds the pages written, and reads zeros elsewhere.
    window[0x12345] = 7;
    EXPECT_EQ(ResidentPages(window, document::kUndoWindowSize), 1);
    EXPECT_EQ(std::count(window, window + document::kUndoWindowSize, 0),
              static_cast<long>(document::kUndoWindowSize) - 1);
  }
}

TEST(PackedUndoText, Table) {
  struct Case {
    std::string text;
    std::string stored;
    int packed;
  };
  const std::string soft3 = "\x7F\x7F\x7F";
  const std::vector<Case> cases = {
      {"", "", 0},
      {"abc", "abc", 0},
      {soft3 + "ab", std::string("\xFD\0ab", 4), 1},
      {"\x7F\x7F"
       "ab",
       "\x7F\x7F"
       "ab",
       0},                              // a short soft run alone is not packed
      {"\x7F\x7F    ", "\xFE\x04", 1},  // ... but is before a space run
      {"     x", std::string("\x05\0x", 3), 1},
      {"  x", "  x", 0},
      {soft3 + "   x", soft3 + "   x", 0},  // both runs and more: stored as it is
      {soft3, "\xFD", 1},
      {"   ", "\x03", 1},
      {std::string(130, '\x7F'), std::string("\x81\0", 2) + std::string(3, '\x7F'), 1},
      {std::string(200, ' '), std::string("\x7F\0", 2) + std::string(73, ' '), 1},
      {soft3 + "    ", "\xFD\x04", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string stored;
    EXPECT_EQ(document::PackUndoText(c.text, stored), c.packed);
    EXPECT_EQ(stored, c.stored);
    const int n = c.packed ? -static_cast<int>(c.text.size()) : static_cast<int>(c.text.size());
    std::string back;
    EXPECT_EQ(document::UnpackUndoText(&back, reinterpret_cast<const std::uint8_t*>(stored.data()), n, stored.size()),
              static_cast<int>(stored.size()));
    EXPECT_EQ(back, c.text);
    EXPECT_EQ(document::UnpackUndoText(nullptr, reinterpret_cast<const std::uint8_t*>(stored.data()), n, stored.size()),
              static_cast<int>(stored.size()));
  }
  // Too few stored bytes for the length field.
  const std::uint8_t two[2] = {5, 0};
  EXPECT_EQ(document::UnpackUndoText(nullptr, two, -9, 2), -1);
  EXPECT_EQ(document::UnpackUndoText(nullptr, two, 3, 2), -1);
}

class UndoJournalTest : public doctest::DocFixture {
 protected:
  CEFADDoc doc;
  std::int32_t caretLine = 0, caretColumn = 0;

  void Type(int line, int column, std::string_view text) {
    doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
    doc.InsertText(line, column, text);
    doc.EndUndoRecord(line, column + static_cast<int>(text.size()));
  }
  void Undo() { doc.Undo(caretLine, caretColumn); }
  void Redo() { doc.Redo(caretLine, caretColumn); }
  void RunRandomCommands(unsigned seed, int steps, int longEvery, int leastUndone);
  std::vector<int> InsertedLengths() {
    std::vector<int> out;
    for (const auto& r : ReadJournal(doc)) {
      EXPECT_EQ(r.items.size(), 1u);
      EXPECT_TRUE(r.itemsFillRecord);
      const int n = static_cast<std::int16_t>(platform::LoadLe16(r.items[0].data.data() + 6));
      out.push_back(n < 0 ? -n : n);
    }
    return out;
  }
};

TEST_F(UndoJournalTest, TypingMergesIntoRecordsOfSixteenBytes) {
  SetLines(doc, {"\n"});
  for (int i = 0; i < 20; ++i) Type(0, i, std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(InsertedLengths(), (std::vector<int>{16, 4}));
  Undo();
  EXPECT_EQ(doc.m_lines[0], "\nabcdefghijklmnop");
  EXPECT_EQ(caretColumn, 16);  // where the undone record was opened
  Undo();
  EXPECT_EQ(doc.m_lines[0], "\n");
  EXPECT_FALSE(doc.IsModified());
  Redo();
  Redo();
  EXPECT_EQ(doc.m_lines[0], "\nabcdefghijklmnopqrst");
  EXPECT_EQ(caretColumn, 20);  // the newest record: where the command left the caret
}

TEST_F(UndoJournalTest, DoubleByteCharactersMergeLikeTwoAsciiCharacters) {
  SetLines(doc, {"\n"});
  const std::string zhong = G("中");
  for (int i = 0; i < 9; ++i) Type(0, 2 * i, zhong);
  EXPECT_EQ(InsertedLengths(), (std::vector<int>{16, 2}));
}

TEST_F(UndoJournalTest, MergingStopsAtCodesAndCaretJumps) {
  SetLines(doc, {"\n"});
  Type(0, 0, "a");
  Type(0, 1, "\x88\x32");  // a size code starts a record of its own
  Type(0, 3, "b");
  Type(0, 4, "\xC1\x29");  // masked ASCII merges
  Type(0, 9, "c");         // not where the last one ended
  EXPECT_EQ(InsertedLengths(), (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(UndoJournalTest, NothingToUndoOrRedo) {
  SetLines(doc, {"\nx"});
  Undo();
  EXPECT_EQ(document::CommandStatusText(), G("没有可供撤销的操作了"));
  EXPECT_EQ(shell.beeps.size(), 1u);
  document::CommandStatusText() = document::ReadyStatusText();
  doc.m_messageShown = 0;
  Redo();
  EXPECT_EQ(document::CommandStatusText(), G("已到达最后修改处"));
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nx"}));
  EXPECT_EQ(doc.m_recording, 1);
}

TEST_F(UndoJournalTest, AnEmptyCommandLeavesNoRecordAndEndsRedo) {
  SetLines(doc, {"\n"});
  Type(0, 0, "a");
  Type(0, 5, "b");
  Undo();
  EXPECT_TRUE(doc.CanRedo());
  doc.BeginUndoRecord(0, 0);
  doc.EndUndoRecord(0, 0);
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(ReadJournal(doc).size(), 1u);
  Undo();
  EXPECT_EQ(doc.m_lines[0], "\n");
  EXPECT_FALSE(doc.CanUndo());
}

TEST_F(UndoJournalTest, OnlyTheFirstMessageOfACommandIsKept) {
  SetLines(doc, {"\n"});
  doc.BeginUndoRecord(0, 0);
  doc.ShowCommandMessage("first");
  doc.ShowCommandMessage("second");
  doc.EndUndoRecord(0, 0);
  EXPECT_EQ(document::CommandStatusText(), "first");
  EXPECT_EQ(shell.beeps.size(), 2u);
  EXPECT_EQ(shell.beeps[0].frequency, 2000);
  EXPECT_EQ(shell.beeps[0].durationMs, 200);
}

TEST_F(UndoJournalTest, ReadOnlyDocumentsWarnOnEveryChange) {
  SetLines(doc, {"\n"});
  doc.m_readOnly = 1;
  Type(0, 0, "a");
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("警告！本文档属于只读型，所有改动均无法存盘!!!"));
  EXPECT_EQ(prompter.asked()[0].style, 0u);
  EXPECT_EQ(doc.m_lines[0], "\na");
}

TEST_F(UndoJournalTest, UndoRestoresCaretAndBlockOfTheRecord) {
  SetLines(doc, {"\nabc", "\ndef"});
  doc.m_blockType = document::kCharBlock;
  doc.m_blockFirstLine = 0;
  doc.m_blockLineCount = 2;
  doc.m_blockStartColumn = 1;
  doc.m_blockEndColumn = 2;
  doc.BeginUndoRecord(1, 3);
  doc.DeleteLine(0, 1);
  doc.EndUndoRecord(0, 0);
  EXPECT_EQ(doc.m_blockLineCount, 1);
  Undo();
  EXPECT_EQ(caretLine, 1);
  EXPECT_EQ(caretColumn, 3);
  EXPECT_EQ(doc.m_blockType, document::kCharBlock);
  EXPECT_EQ(doc.m_blockLineCount, 2);
  EXPECT_EQ(doc.m_blockStartColumn, 1);
  // A temporary block turned into another type restores no block.
  doc.m_temporaryBlockFlag = 1;
  Type(0, 0, "x");
  doc.m_temporaryBlockFlag = 0;
  Undo();
  EXPECT_EQ(doc.m_blockType, 0);
}

TEST_F(UndoJournalTest, FullWindowDropsTheOldestRecords) {
  SetLines(doc, {"\n"});
  const std::string text(1000, 'x');
  int commands = 0;
  while (!doc.m_historyIncomplete) {
    doc.BeginUndoRecord(commands, 0);
    doc.InsertText(commands, 0, text);
    doc.EndUndoRecord(commands, 0);
    ++commands;
  }
  auto records = ReadJournal(doc);
  ASSERT_FALSE(records.empty());
  // At least 0x8000 bytes went: the oldest records are gone.
  const int dropped = commands - static_cast<int>(records.size());
  EXPECT_GE(dropped * 1044, 0x8000);
  EXPECT_EQ(static_cast<std::int32_t>(platform::LoadLe32(records[0].header.data() + 4)), dropped);
  // Undo everything that is left: the document stays modified and edited.
  int undone = 0;
  while (doc.CanUndo()) {
    Undo();
    ++undone;
  }
  EXPECT_EQ(undone, static_cast<int>(records.size()));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.m_edited, 1);
  EXPECT_EQ(doc.m_lines.GetSize(), dropped);  // the lines the dropped commands added stay
}

TEST_F(UndoJournalTest, AHeaderNeverRunsPastTheWindow) {
  SetLines(doc, std::vector<std::string>(10000, "\n"));
  // Records of 16 bytes of text until the window is nearly full, then one
  // whose item ends 16 bytes before the end: the next header needs room.
  int line = 0;
  auto used = [&] { return static_cast<std::uint32_t>(doc.JournalBytes().size()); };
  while (used() + 56 + 200 < document::kUndoWindowSize) {
    doc.BeginUndoRecord(line, 0);
    doc.InsertText(line, 0, std::string(16, static_cast<char>('a' + line % 20)));
    doc.EndUndoRecord(line, 0);
    ++line;
  }
  // Header, item header, fixed fields and the 20 spare bytes: the item just fits.
  const int rest = static_cast<int>(document::kUndoWindowSize - used() - 28 - 8 - 20);
  ASSERT_GT(rest, 0);
  doc.BeginUndoRecord(line, 0);
  doc.InsertText(line, 0, std::string(static_cast<std::size_t>(rest), 'z'));
  doc.EndUndoRecord(line, 0);
  ASSERT_FALSE(doc.m_historyIncomplete);
  EXPECT_EQ(used(), document::kUndoWindowSize - 16);
  ++line;
  doc.BeginUndoRecord(line, 0);
  doc.InsertText(line, 0, "q");
  doc.EndUndoRecord(line, 0);
  EXPECT_TRUE(doc.m_historyIncomplete);
  EXPECT_LT(used(), document::kUndoWindowSize - 0x8000 + 64);
  Undo();
  EXPECT_EQ(doc.m_lines.Text(line), "");
  Undo();
  EXPECT_EQ(doc.m_lines.Text(line - 1), "");
  EXPECT_EQ(doc.m_lines.Text(line - 2), std::string(16, static_cast<char>('a' + (line - 2) % 20)));
}

TEST_F(UndoJournalTest, ACommandLargerThanTheWindowLosesItsUndo) {
  SetLines(doc, {"\n"});
  Type(0, 0, "kept");
  const std::string text(2000, 'w');
  doc.BeginUndoRecord(0, 0);
  for (int i = 1; i <= 300; ++i) doc.InsertText(i, 0, text);
  doc.EndUndoRecord(0, 0);
  EXPECT_EQ(document::CommandStatusText(), G("警告:此步操作的数据量太大! 无法恢复!"));
  EXPECT_EQ(doc.m_lines.GetSize(), 301);
  EXPECT_EQ(doc.m_lines.Text(300), text);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_TRUE(doc.IsModified());
  Undo();
  EXPECT_EQ(doc.m_lines.GetSize(), 301);
  // Later commands record again.
  Type(0, 4, "!");
  Undo();
  EXPECT_EQ(doc.m_lines[0], "\nkept");
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(UndoJournalTest, UndoingPastASaveLeavesTheDocumentModified) {
  SetLines(doc, {"\n"});
  Type(0, 0, "a");
  Type(0, 5, "b");
  doc.OnDocumentSaved();
  EXPECT_FALSE(doc.IsModified());
  Type(0, 9, "c");
  EXPECT_TRUE(doc.IsModified());
  Undo();
  EXPECT_FALSE(doc.IsModified());
  Undo();
  Undo();
  EXPECT_TRUE(doc.IsModified());  // differs from the saved file
  EXPECT_EQ(doc.m_edited, 0);
  Redo();
  Redo();
  EXPECT_FALSE(doc.IsModified());
  // Typing right after the save does not merge into the saved record.
  CEFADDoc d;
  SetLines(d, {"\n"});
  d.BeginUndoRecord(0, 0);
  d.InsertText(0, 0, "a");
  d.EndUndoRecord(0, 1);
  d.OnDocumentSaved();
  d.BeginUndoRecord(0, 1);
  d.InsertText(0, 1, "b");
  d.EndUndoRecord(0, 2);
  std::int32_t l = 0, c = 0;
  d.Undo(l, c);
  EXPECT_EQ(d.m_lines[0], "\na");
  EXPECT_FALSE(d.IsModified());
  // An edit after undoing past the save makes the saved state unreachable.
  d.Undo(l, c);
  d.BeginUndoRecord(0, 0);
  d.InsertText(0, 0, "z");
  d.EndUndoRecord(0, 1);
  d.Undo(l, c);
  EXPECT_TRUE(d.IsModified());
}

// A document whose page objects record items of their own (kind 19 here),
// large enough that the next item lies more than 64 KB behind.
class ObjectDoc : public CEFADDoc {
 public:
  std::vector<std::string> calls;
  void RecordBigItem(std::uint32_t size) {
    AppendUndoItem(19, size);
    std::vector<std::uint8_t> data(size, 0xAB);
    platform::StoreLe32(data.data(), size);
    WriteUndoData(data.data(), size);
  }

 protected:
  void UndoObjectItem(int kind, const std::uint8_t* data) override {
    calls.push_back("undo " + std::to_string(kind) + " " + std::to_string(platform::LoadLe32(data)));
  }
  std::uint32_t RedoObjectItem(int kind, const std::uint8_t* data, int mode) override {
    calls.push_back("redo " + std::to_string(kind) + " " + std::to_string(mode));
    return platform::LoadLe32(data);
  }
};

TEST_F(UndoJournalTest, ItemsMoreThan64KBApartAreStillWalked) {
  ObjectDoc d;
  SetLines(d, {"\n"});
  d.BeginUndoRecord(0, 0);
  d.RecordBigItem(70000);
  d.InsertLine(1);
  d.EndUndoRecord(0, 0);
  EXPECT_EQ(d.m_lines.GetSize(), 2);
  std::int32_t l = 0, c = 0;
  d.Undo(l, c);
  EXPECT_EQ(d.m_lines.GetSize(), 1);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"undo 19 70000"}));
  d.Redo(l, c);
  EXPECT_EQ(d.m_lines.GetSize(), 2);
  EXPECT_EQ(d.calls.back(), "redo 19 1");
}

TEST_F(UndoJournalTest, UnknownKindsAreReported) {
  SetLines(doc, {"\n"});
  doc.BeginUndoRecord(0, 0);
  doc.AppendUndoItem(document::kUndoLastKind + 1, 4);
  const std::uint8_t four[4] = {};
  doc.WriteUndoData(four, 4);
  doc.InsertLine(1);
  doc.EndUndoRecord(0, 0);
  Undo();
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("Undo 数据错!"));
  EXPECT_EQ(doc.m_lines.GetSize(), 1);
}

// ---------------------------------------------------------------------------
// 10,000 random recorded commands

// Random recorded commands; every `longEvery`-th inserts a text long enough
// to run lines into the line limit (0: never). Undoing gives back each
// record's state in turn, redoing each again.
void UndoJournalTest::RunRandomCommands(unsigned seed, int steps, int longEvery, int leastUndone) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const std::vector<std::string> units = {"a", "b", "c", "d", " ", "\x7F", "\xD6\xD0", "\xCE\xC4"};
  auto text = [&](int most) {
    std::string out;
    for (int n = pick(1, most); n > 0; --n) out += units[static_cast<std::size_t>(pick(0, 7))];
    return out;
  };
  // A column on a character boundary of the line (or up to 2 cells past its end).
  auto boundary = [&](int line) {
    if (line > doc.m_lines.GetUpperBound()) return pick(0, 2);
    std::vector<int> starts;
    std::string_view t = doc.m_lines.Text(line);
    for (std::size_t i = 0; i <= t.size();) {
      starts.push_back(static_cast<int>(i));
      if (i == t.size()) break;
      i += textcore::IsTextLeadByte(t[i]) && i + 1 < t.size() ? 2 : 1;
    }
    const int k = pick(0, static_cast<int>(starts.size()) + 1);
    return k < static_cast<int>(starts.size()) ? starts[static_cast<std::size_t>(k)]
                                               : static_cast<int>(t.size()) + k - static_cast<int>(starts.size()) + 1;
  };
  // Bytes from a boundary column to another boundary at most `units` characters on.
  auto span = [&](int line, int column, int most) {
    std::string_view t = doc.m_lines.Text(line);
    std::size_t i = static_cast<std::size_t>(column);
    for (int n = pick(1, most); n > 0 && i < t.size(); --n)
      i += textcore::IsTextLeadByte(t[i]) && i + 1 < t.size() ? 2 : 1;
    return static_cast<int>(i) - column;
  };

  SetLines(doc, {"\nthe first line", "\rsecond", "\n", "\nfourth " + G("中文")});
  const std::vector<std::string> original = Lines(doc);
  // The state each record left (typed insertions may merge into the record
  // before).
  std::vector<std::vector<std::string>> states = {original};
  for (int step = 0; step < steps; ++step) {
    const int upper = doc.m_lines.GetUpperBound();
    const int line = pick(0, upper);
    const bool longText = longEvery > 0 && step % longEvery == 0;
    doc.BeginUndoRecord(line, 0);
    switch (longText ? pick(0, 2) : pick(0, 9)) {
      case 0: {
        // Drawn one after the other, so that every compiler makes the same
        // commands.
        const int target = pick(0, upper + 2);
        const int column = boundary(target);
        doc.InsertText(target, column, text(longText ? 800 : 3));
        break;
      }
      case 1: {
        const int column = boundary(line);
        doc.DeleteText(line, column, span(line, column, 3));
        break;
      }
      case 2: {
        const int column = boundary(line);
        const std::string t = text(longText ? 800 : 3);
        doc.ReplaceText(line, column + 1, span(line, column, 3), t.data(), static_cast<int>(t.size()));
        break;
      }
      case 3: {
        const int column = boundary(line);
        doc.InsertSpaces(line, column, pick(1, 3));
        break;
      }
      case 4:
        if (upper < 60) doc.InsertLine(pick(0, upper + 3));
        break;
      case 5: doc.DeleteLine(line, 1); break;
      case 6: doc.SetLineEndKind(line, std::vector<int>{0x0A, 0x0D, 0x7F}[static_cast<std::size_t>(pick(0, 2))]); break;
      case 7: {
        const int target = pick(0, upper);
        const int column = boundary(line);
        const int length = span(line, column, 3);
        // Blanks moved to the end of a line, where they are cut, come back too.
        doc.MoveTextToLine(line, column, length, target, boundary(target));
        break;
      }
      case 8:
        if (upper > 0) doc.MoveLine(line, pick(0, upper + 1));
        break;
      case 9:
        if (upper < 60) {
          const int from = pick(0, upper + 1);
          doc.CopyLine(from, pick(0, upper + 1));
        }
        break;
    }
    doc.EndUndoRecord(line, 0);
    if (doc.undoDepth_ + 1 > static_cast<int>(states.size())) states.push_back(Lines(doc));
    else states.back() = Lines(doc);
  }
  ASSERT_FALSE(doc.m_historyIncomplete) << "the journal overflowed; the test needs smaller commands";
  ASSERT_EQ(doc.undoDepth_ + 1, static_cast<int>(states.size()));
  const std::vector<std::string> final = Lines(doc);
  // The line limit warned while the commands ran; undo and redo warn no more.
  const std::size_t warned = prompter.asked().size();
  int undone = 0;
  while (doc.CanUndo()) {
    Undo();
    ++undone;
    ASSERT_EQ(Lines(doc), states[states.size() - 1 - static_cast<std::size_t>(undone)]) << "undo " << undone;
  }
  EXPECT_GT(undone, leastUndone);
  EXPECT_EQ(Lines(doc), original);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.m_edited, 0);
  for (std::size_t k = 1; doc.CanRedo(); ++k) {
    Redo();
    ASSERT_EQ(Lines(doc), states[k]) << "redo " << k;
  }
  EXPECT_EQ(Lines(doc), final);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(prompter.asked().size(), warned);
}

TEST_F(UndoJournalTest, RandomCommandsUndoAndRedoExactly) { RunRandomCommands(777, 10000, 0, 5000); }

TEST_F(UndoJournalTest, RandomCommandsAtTheLineLimitUndoAndRedoExactly) {
  prompter.Clear();
  RunRandomCommands(2010, 1200, 4, 600);
  EXPECT_GT(prompter.asked().size(), 50u) << "too few commands reached the line limit";
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) EXPECT_LE(doc.m_lines.Text(i).size(), 2010u);
}

}  // namespace
