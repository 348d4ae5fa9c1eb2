#include "editing/block_delete.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit_test_support.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "table_checker.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using edittest::CheckTables;
using platform::G;

using edittest::Bold;

// The ruled fixture: lines 1..7 a thin table, 9..16 a heavy-bordered one
// whose wide column holds a paragraph over three rows.
class BlockDeleteTest : public edittest::EditFixture {
 protected:
  void LoadTables() { SetStoredLines(edittest::SplitFixtureLines(edittest::ReadFixture("ruled_tables.gbk"))); }
  void SetBlock(int type, int first, int count, int start, int end) {
    doc.m_blockType = static_cast<std::uint8_t>(type);
    doc.m_blockFirstLine = first;
    doc.m_blockLineCount = count;
    doc.m_blockStartColumn = start;
    doc.m_blockEndColumn = end;
  }
  std::vector<std::string> StoredLines() const { return {doc.m_lines.begin(), doc.m_lines.end()}; }
  // Runs the operation in its undo record, then checks that one undo gives
  // back the exact lines and the block.
  void RunAndCheckUndo(const std::function<void()>& operation, const std::function<void()>& check) {
    const std::vector<std::string> before = StoredLines();
    const auto type = doc.m_blockType;
    const auto first = doc.m_blockFirstLine, count = doc.m_blockLineCount;
    const auto start = doc.m_blockStartColumn, end = doc.m_blockEndColumn;
    Command(operation);
    EXPECT_EQ(doc.m_blockType, document::kNoBlock);
    check();
    std::int32_t l = 0, c = 0;
    doc.Undo(l, c);
    EXPECT_EQ(StoredLines(), before);
    EXPECT_EQ(doc.m_blockType, type);
    EXPECT_EQ(doc.m_blockFirstLine, first);
    EXPECT_EQ(doc.m_blockLineCount, count);
    EXPECT_EQ(doc.m_blockStartColumn, start);
    EXPECT_EQ(doc.m_blockEndColumn, end);
  }
};

// --- character blocks ---

TEST_F(BlockDeleteTest, ACharacterBlockInsideOneCellKeepsTheCellsWidth) {
  LoadTables();
  struct Case {
    const char* name;
    int line, start, end;  // one-line block
    int cursor, cursorAfter;
    const char* expected;  // the line afterwards, UTF-8
  };
  const Case cases[] = {
      // The cell's text after the block moves left, blanks fill its end.
      {"shift", 6, 8, 9, 11, 10, "│葡萄│20          │8.80    │"},
      // Nothing of the cell's text follows: the block becomes blanks.
      {"blank", 4, 8, 10, 9, 8, "│苹果│            │3.50    │"},
      // A double-byte part in the first column.
      {"pair", 5, 2, 4, 4, 2, "│蕉  │7           │2.00    │"},
  };
  for (const Case& c : cases) {
    LoadTables();
    SetBlock(document::kCharBlock, c.line, 1, c.start, c.end);
    int l = c.line, col = c.cursor;
    RunAndCheckUndo([&] { EXPECT_EQ(editing::DeleteCharBlock(doc, l, col, 1, 1), 1); },
                    [&] {
                      EXPECT_EQ(doc.m_lines.Text(c.line), G(c.expected)) << c.name;
                      EXPECT_EQ(l, c.line) << c.name;
                      EXPECT_EQ(col, c.cursorAfter) << c.name;
                      EXPECT_EQ(CheckTables(doc), "") << c.name;
                    });
  }
}

TEST_F(BlockDeleteTest, ABlockEndingBeforeAVerticalLineIsBlankedUnderTheLineLock) {
  // 苹果│12 on line 4: the block covers a column separator.
  struct Case {
    const char* name;
    int lineLock, returnCaret;
    std::vector<const char*> lines3to5;
    int cursorAfter;
  };
  const Case cases[] = {
      // Kill-blk: everything blank, the ┼ above loses its down arm, the │
      // below (no side arms) stays.
      {"kill", 1, 1, {"├──┴──────┼────┤", "│                  │3.50    │", "│香蕉│7           │2.00    │"}, 25},
      // Typing over it as a temporary block: only the text goes.
      {"typing", 1, 0, {"├──┼──────┼────┤", "│    │            │3.50    │", "│香蕉│7           │2.00    │"}, 2},
      // Without the line lock the bytes go and the line gets shorter.
      {"unlocked", 0, 1, {"├──┼──────┼────┤", "│          │3.50    │", "│香蕉│7           │2.00    │"}, 17},
  };
  for (const Case& c : cases) {
    LoadTables();
    doc.m_lineLock = c.lineLock;
    SetBlock(c.returnCaret ? document::kCharBlock : document::kTemporaryBlock, 4, 1, 2, 10);
    int l = 4, col = 25;
    RunAndCheckUndo([&] { editing::DeleteCharBlock(doc, l, col, c.returnCaret, 1); },
                    [&] {
                      for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.m_lines.Text(3 + i), G(c.lines3to5[i])) << c.name << i;
                      EXPECT_EQ(l, 4) << c.name;
                      EXPECT_EQ(col, c.cursorAfter) << c.name;
                    });
  }
}

TEST_F(BlockDeleteTest, ABlockOverSeveralLinesJoinsItsFirstAndLastLines) {
  struct Case {
    int cursorLine, cursorColumn;
    int lineAfter, columnAfter;
  };
  const Case cases[] = {
      {3, 6, 1, 4},  // after the block on its last line: the same text
      {2, 2, 1, 3},  // inside the deleted text: the block's start
      {1, 5, 1, 3},  // inside on the first line
      {1, 1, 1, 1},  // before the block
      {4, 2, 2, 2},  // below: up by the deleted lines
      {0, 3, 0, 3},  // above
  };
  for (const Case& c : cases) {
    SetStoredLines({"\n" + G("第一行"), "\nabcdefgh", "\n" + G("中间行"), "\rABCDEFGH", "\n" + G("尾行")});
    SetBlock(document::kCharBlock, 1, 3, 3, 5);
    int l = c.cursorLine, col = c.cursorColumn;
    RunAndCheckUndo(
        [&] { editing::DeleteCharBlock(doc, l, col, 1, 1); },
        [&] {
          EXPECT_EQ(StoredLines(), (std::vector<std::string>{"\n" + G("第一行"), "\rabcFGH", "\n" + G("尾行")}));
          EXPECT_EQ(l, c.lineAfter) << c.cursorLine << "," << c.cursorColumn;
          EXPECT_EQ(col, c.columnAfter) << c.cursorLine << "," << c.cursorColumn;
        });
  }
  // Without returning the caret the position is the block's start.
  SetStoredLines({"\nabcdefgh", "\nABCDEFGH   "});
  SetBlock(document::kTemporaryBlock, 0, 2, 2, 4);
  int l = 1, col = 7;
  Command([&] { editing::DeleteCharBlock(doc, l, col, 0, 1); });
  EXPECT_EQ(Texts(), std::vector<std::string>{"abEFGH"});
  EXPECT_EQ(l, 0);
  EXPECT_EQ(col, 2);
}

// Typing or pasting over a temporary block in typeset mode puts its text
// at the block's start after the re-flow: the start stays on its text, also
// when the re-flow moved the text in front of it, and never falls inside a
// double-byte character.
TEST_F(BlockDeleteTest, TheBlocksStartFollowsTheReflowedText) {
  struct Case {
    std::vector<std::string> texts;
    int first, count, start, end;
    std::vector<std::string> after;
    int startAfter;
  };
  const std::vector<Case> cases = {
      // The joined row is re-formed: its cell text moves right.
      {{"│序号│金额    │", "├──┼────┤", "│1   │        │"}, 0, 3, 13, 12, {"│序号│    金额 │"}, 17},
      // The re-flow leaves the text in front of the start alone.
      {{"  金额", "  1  ab"}, 0, 2, 6, 4, {"  金额 ab"}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0]);
    std::vector<std::string> texts;
    for (const std::string& t : c.texts) texts.push_back(G(t));
    SetTexts(texts);
    doc.m_typesetMode = 1;
    doc.m_autoReform = 1;
    doc.m_typesetAutoBounds = 0;
    doc.m_lineLock = 1;
    SetBlock(document::kTemporaryBlock, c.first, c.count, c.start, c.end);
    int l = 0, col = 0;
    Command([&] { editing::DeleteCharBlock(doc, l, col, 0, 1); });
    std::vector<std::string> after;
    for (const std::string& t : c.after) after.push_back(G(t));
    EXPECT_EQ(Texts(), after);
    EXPECT_EQ(l, c.first);
    EXPECT_EQ(col, c.startAfter);
  }
}

TEST_F(BlockDeleteTest, ABlockInOneTableColumnOverThreeRows) {
  // From 单 (line 12) to before 度 (line 14) in the wide text column.
  struct Case {
    const char* name;
    int typeset;
    std::vector<const char*> lines12to15;
    int cursorLine, cursorColumn, lineAfter, columnAfter;
  };
  const Case cases[] = {
      // Typeset: the middle row's cell goes and the cells below move up.
      {"typeset",
       1,
       {"┃1     │表格                ┃", "┃      │度重新折行，不再    ┃", "┃      │  第二段            ┃",
        "┃2     │                    ┃"},
       14,
       18,
       13,
       14},
      // Not typeset: the rows stay, the middle one is blanked.
      {"plain",
       0,
       {"┃1     │表格                ┃", "┃      │                    ┃", "┃      │度重新折行，不再    ┃",
        "┃2     │  第二段            ┃"},
       14,
       18,
       14,
       14},
  };
  for (const Case& c : cases) {
    LoadTables();
    doc.m_typesetMode = static_cast<std::uint8_t>(c.typeset);
    SetBlock(document::kCharBlock, 12, 3, 14, 14);
    int l = c.cursorLine, col = c.cursorColumn;
    RunAndCheckUndo([&] { editing::DeleteCharBlock(doc, l, col, 1, 1); },
                    [&] {
                      for (int i = 0; i < 4; ++i)
                        EXPECT_EQ(doc.m_lines.Text(12 + i), G(c.lines12to15[i])) << c.name << i;
                      EXPECT_EQ(l, c.lineAfter) << c.name;
                      EXPECT_EQ(col, c.columnAfter) << c.name;
                      EXPECT_EQ(CheckTables(doc), "") << c.name;
                    });
  }
}

TEST_F(BlockDeleteTest, BlocksReachingPastTheTextDeleteWhatExists) {
  LoadTables();
  // A character block from line 16 into lines that do not exist.
  SetBlock(document::kCharBlock, 16, 5, 4, 3);
  int l = 17, col = 2;
  RunAndCheckUndo([&] { editing::DeleteCharBlock(doc, l, col, 1, 0); },
                  [&] {
                    ASSERT_EQ(doc.m_lines.GetSize(), 17);
                    EXPECT_EQ(doc.m_lines.Text(16), G("┗━"));
                    EXPECT_EQ(l, 16);
                    EXPECT_EQ(col, 4);
                  });
  // A line block of which only two lines exist.
  SetBlock(document::kLineBlock, 16, 5, 0, 0);
  RunAndCheckUndo([&] { editing::DeleteLineBlock(doc); },
                  [&] {
                    ASSERT_EQ(doc.m_lines.GetSize(), 16);
                    EXPECT_EQ(doc.m_lines.Text(15), G("┃2     │  第二段            ┃"));
                  });
  // A block whose first line does not exist is simply dropped.
  SetBlock(document::kCharBlock, 30, 2, 0, 1);
  l = 3;
  col = 4;
  Command([&] { EXPECT_EQ(editing::DeleteCharBlock(doc, l, col, 1, 1), 1); });
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(col, 4);
  // Other block types are not character blocks.
  SetBlock(document::kLineBlock, 2, 1, 0, 0);
  EXPECT_EQ(editing::DeleteCharBlock(doc, l, col, 1, 1), 0);
  EXPECT_EQ(doc.m_blockType, document::kLineBlock);
}

TEST_F(BlockDeleteTest, JoiningPastTheLineLimitIsRefused) {
  const std::string head(1500, 'a');
  const std::string tail(1500, 'b');
  SetTexts({head + "xyz", "123" + tail});
  SetBlock(document::kCharBlock, 0, 2, 1500, 3);
  int l = 1, col = 1503;
  const std::vector<std::string> before = StoredLines();
  Command([&] { EXPECT_EQ(editing::DeleteCharBlock(doc, l, col, 1, 1), 0); });
  EXPECT_EQ(StoredLines(), before);
  EXPECT_EQ(doc.m_blockType, document::kCharBlock);  // the block stays
  EXPECT_EQ(l, 1);
  EXPECT_EQ(col, 1503);
  ASSERT_EQ(shell.beeps.size(), 1u);
  EXPECT_TRUE(prompter.asked().empty());
  // Up to the limit the lines join.
  SetTexts({head + "xyz", "123" + std::string(510, 'b')});
  Command([&] { EXPECT_EQ(editing::DeleteCharBlock(doc, l, col, 1, 1), 1); });
  EXPECT_EQ(Texts(), std::vector<std::string>{head + std::string(510, 'b')});
}

// --- rectangles ---

TEST_F(BlockDeleteTest, RectangleModesOverARuledTable) {
  // │12 / │7 / │12 of lines 4..6: display columns 6..9.
  struct Case {
    const char* name;
    int mode;
    std::vector<const char*> lines4to6;
  };
  const Case cases[] = {
      {"Kill-B-blk",
       editing::kEraseDelete,
       {"│苹果          │3.50    │", "│香蕉          │2.00    │", "│葡萄0         │8.80    │"}},
      {"blank",
       editing::kEraseBlank,
       {"│苹果              │3.50    │", "│香蕉              │2.00    │", "│葡萄    0         │8.80    │"}},
      {"Clear-B-blk",
       editing::kEraseText,
       {"│苹果│            │3.50    │", "│香蕉│            │2.00    │", "│葡萄│  0         │8.80    │"}},
      {"Blk-Erase-Line",
       editing::kEraseTableLines,
       {"│苹果  12          │3.50    │", "│香蕉  7           │2.00    │", "│葡萄  120         │8.80    │"}},
  };
  for (const Case& c : cases) {
    LoadTables();
    SetBlock(document::kRectBlock, 4, 3, 6, 9);
    RunAndCheckUndo([&] { editing::EraseRectBlock(doc, c.mode); },
                    [&] {
                      for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.m_lines.Text(4 + i), G(c.lines4to6[i])) << c.name << i;
                      EXPECT_EQ(doc.m_lines.Text(3), G("├──┼──────┼────┤")) << c.name;
                    });
  }
}

TEST_F(BlockDeleteTest, CodesInsideAnErasedRectangleGo) {
  const std::string line = "ab" + Bold() + "cd";
  for (int mode : {editing::kEraseBlank, editing::kEraseText, editing::kEraseTableLines}) {
    SetTexts({line, "xy"});
    SetBlock(document::kRectBlock, 0, 1, 1, 4);  // b, the code and c
    RunAndCheckUndo([&] { editing::EraseRectBlock(doc, mode); },
                    [&] {
                      EXPECT_EQ(doc.m_lines.Text(0), mode == editing::kEraseTableLines ? "abcd" : "a  d") << mode;
                      EXPECT_EQ(doc.m_lines.Text(1), "xy");
                    });
  }
  // A two-line rectangle keeps its screen columns past a code.
  SetTexts({Bold() + "abcdef", "ABCDEF"});
  SetBlock(document::kRectBlock, 0, 2, 4, 3);  // display columns 2..3
  RunAndCheckUndo([&] { editing::EraseRectBlock(doc, editing::kEraseDelete); },
                  [&] {
                    EXPECT_EQ(Texts(), (std::vector<std::string>{Bold() + "abef", "ABEF"}));
                  });
}

// --- line blocks and arms ---

TEST_F(BlockDeleteTest, ALineBlockLosesItsLines) {
  LoadTables();
  SetBlock(document::kLineBlock, 8, 9, 3, 1);
  RunAndCheckUndo([&] { editing::DeleteLineBlock(doc); },
                  [&] {
                    ASSERT_EQ(doc.m_lines.GetSize(), 9);
                    EXPECT_EQ(doc.m_lines.Text(7), G("└──┴──────┴────┘"));
                    EXPECT_EQ(doc.m_lines.Text(8), G("表后的文字。"));
                  });
  // Every line of the text: one empty line is left.
  SetTexts({"a", "b"});
  SetBlock(document::kLineBlock, 0, 2, 0, 0);
  Command([&] { editing::DeleteLineBlock(doc); });
  EXPECT_EQ(Texts(), std::vector<std::string>{""});
}

TEST_F(BlockDeleteTest, VerticalArmsFollowTheNeighbourLine) {
  struct Case {
    const char* name;
    std::vector<const char*> lines;
    int line, fromBelow, changed;
    const char* expected;
  };
  const Case cases[] = {
      {"cross loses its down arm", {"├─┼─┤", "│      │"}, 0, 1, 1, "├─┴─┤"},
      {"a plain vertical keeps its arm", {"│  │", "│"}, 0, 1, 0, "│  │"},
      {"the up arm takes the weight above", {"┏━┳━┓", "├─┼─┤"}, 1, 0, 1, "┞─╀─┦"},
      {"nothing above the first line", {"├─┼─┤"}, 0, 0, 0, "├─┼─┤"},
      {"nothing below the last line", {"x", "├─┼─┤"}, 1, 1, 0, "├─┼─┤"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const char* t : c.lines) texts.push_back(G(t));
    SetTexts(texts);
    Command([&] { EXPECT_EQ(editing::MatchVerticalArms(doc, c.line, c.fromBelow), c.changed) << c.name; });
    EXPECT_EQ(doc.m_lines.Text(c.line), G(c.expected)) << c.name;
  }
}

}  // namespace

namespace {

std::string StoredCode(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

class DeleteKeepingAttributesTest : public BlockDeleteTest {
 protected:
  document::AttributesAt At(int l, int c) {
    document::AttributesAt at;
    EXPECT_TRUE(doc.ReadAttributes(l, c, 1, at)) << l << ":" << c;
    return at;
  }
  static bool Same(const document::AttributesAt& a, const document::AttributesAt& b) {
    return a.attrs.ToBytes() == b.attrs.ToBytes() && a.flags == b.flags;
  }
};

TEST_F(DeleteKeepingAttributesTest, TheTextAfterTheBlockKeepsItsAttributes) {
  const std::string on = StoredCode(0x88, 0xFE), off = StoredCode(0x88, 0xFF);
  // "bcd" is bold; the block takes the bold code with "bc".
  SetTexts({"a" + on + "bcd" + off + "e", "next"});
  const document::AttributesAt boldD = At(0, 5);
  const document::AttributesAt plainA = At(0, 0);
  SetBlock(document::kTemporaryBlock, 0, 1, 1, 5);
  int l = 0, c = 6;
  RunAndCheckUndo([&] { EXPECT_EQ(editing::DeleteBlockKeepAttributes(doc, l, c, 1), 0); },
                  [&] {
                    std::string text(doc.m_lines.Text(0));
                    const std::size_t d = text.find('d');
                    ASSERT_NE(d, std::string::npos);
                    EXPECT_TRUE(Same(At(0, static_cast<int>(d)), boldD)) << "d stays bold";
                    EXPECT_TRUE(Same(At(0, 0), plainA));
                    textcore::StripControlCodes(text, false);
                    EXPECT_EQ(text, "ade");
                    EXPECT_EQ(l, 0);
                    EXPECT_EQ(c, static_cast<int>(d) + 1) << "the cursor stays behind d";
                  });
  // The plain deletion loses the bold of "d".
  SetBlock(document::kTemporaryBlock, 0, 1, 1, 5);
  l = 0;
  c = 6;
  Command([&] { editing::DeleteCharBlock(doc, l, c, 1, 1); });
  EXPECT_FALSE(Same(At(0, 1), boldD));
  // Other blocks are left alone.
  SetBlock(document::kRectBlock, 0, 1, 1, 2);
  EXPECT_EQ(editing::DeleteBlockKeepAttributes(doc, l, c, 1), 0);
  EXPECT_EQ(doc.m_blockType, document::kRectBlock);
}

}  // namespace
