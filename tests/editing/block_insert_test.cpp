#include "editing/block_insert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "edit_test_support.h"
#include "editing/block_copy_move.h"
#include "editing/block_model.h"
#include "editing_test_support.h"
#include "platform/cp936.h"
#include "table_checker.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using edittest::CheckTables;
using platform::G;

using edittest::Bold;

class BlockInsertTest : public edittest::EditFixture {
 protected:
  ~BlockInsertTest() override {
    document::TheBlockClipboard().Clear();
    document::BlockOwner = nullptr;
  }
  void LoadTables() { SetStoredLines(edittest::SplitFixtureLines(edittest::ReadFixture("ruled_tables.gbk"))); }
  // The clipboard's lines: line-end byte first.
  static void SetClipboard(int type, std::vector<std::string> lines) {
    document::BlockClipboard& clip = document::TheBlockClipboard();
    clip.Clear();
    clip.m_blockType = static_cast<std::uint8_t>(type);
    clip.m_lines = std::move(lines);
  }
  std::vector<std::string> StoredLines() const { return {doc.m_lines.begin(), doc.m_lines.end()}; }
  // Pastes in one undo record and checks that undo gives the text back.
  int Paste(int& l, int& c, bool textOnly = false, bool fromClipboard = true, bool paste = true) {
    const std::vector<std::string> before = StoredLines();
    int result = -1;
    Command([&] { result = editing::InsertBlock(doc, l, c, fromClipboard, textOnly, paste, false); });
    after_ = StoredLines();
    afterTexts_ = Texts();
    std::int32_t ul = 0, uc = 0;
    doc.Undo(ul, uc);
    EXPECT_EQ(StoredLines(), before);
    // Redo the paste for the checks that follow.
    std::int32_t rl = 0, rc = 0;
    doc.Redo(rl, rc);
    EXPECT_EQ(StoredLines(), after_);
    return result;
  }
  std::vector<std::string> after_;
  std::vector<std::string> afterTexts_;
};

TEST_F(BlockInsertTest, ALineBlockGoesBelowTheCursorLine) {
  SetTexts({"one", "two"});
  SetClipboard(document::kLineBlock, {"\nnew a", "\rnew b"});
  int l = 0, c = 2;
  EXPECT_EQ(Paste(l, c), editing::kInsertedText);
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"\none", "\nnew a", "\rnew b", "\ntwo"}));
  EXPECT_EQ(l, 0);
  EXPECT_EQ(c, 2);
  // Below the end of the text.
  SetTexts({"one"});
  l = 3;
  c = 0;
  Paste(l, c);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"one", "", "", "", "new a", "new b"}));
}

TEST_F(BlockInsertTest, CopyingALineBlockIntoItselfKeepsItsLines) {
  struct Case {
    int first, count, cursor;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, 3, 1, {"a", "b", "a", "b", "c", "c", "d"}},  // the cursor inside the block
      {0, 2, 3, {"a", "b", "c", "d", "a", "b"}},       // the block above
      {2, 2, 0, {"a", "c", "d", "b", "c", "d"}},       // the block below
  };
  for (const Case& k : cases) {
    SetTexts({"a", "b", "c", "d"});
    doc.m_blockType = document::kLineBlock;
    doc.m_blockFirstLine = k.first;
    doc.m_blockLineCount = k.count;
    int l = k.cursor, c = 0;
    EXPECT_EQ(Paste(l, c, false, false, false), editing::kInsertedText);
    EXPECT_EQ(Texts(), k.expected) << k.first << "," << k.cursor;
  }
}

TEST_F(BlockInsertTest, ARectangleGoesColumnByColumnIntoTheLinesBelow) {
  SetTexts({"0123456789abcdef", "short", "0123456789ABCDEF"});
  SetClipboard(document::kRectBlock, {"\nXY", "\nZW", "\n" + G("表格")});
  int l = 0, c = 10;
  EXPECT_EQ(Paste(l, c), editing::kInsertedText);
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"0123456789XYabcdef", "short     ZW", "0123456789" + G("表格") + "ABCDEF"}));
  EXPECT_EQ(l, 0);
  EXPECT_EQ(c, 10);
  // On the last line the missing lines are appended; a line with a code
  // before the column gets the text at the same screen column.
  SetTexts({"ab" + Bold() + "cdef"});
  l = 0;
  c = 5;  // display column 3
  Paste(l, c);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"ab" + Bold() + "cXYdef", "   ZW", "   " + G("表格")}));
}

TEST_F(BlockInsertTest, CharacterTextBreaksTheLine) {
  struct Case {
    const char* name;
    std::vector<std::string> clip;
    std::vector<std::string> expected;
    int lineAfter, columnAfter;
  };
  const Case cases[] = {
      {"one row", {"\rXYZ"}, {"\nabcXYZdef", "\nnext"}, 0, 6},
      {"two rows", {"\nXY", "\rZW"}, {"\nabcXY", "\nZWdef", "\nnext"}, 1, 2},
      {"three rows", {"\rX1", "\nX2  ", "\rX3  "}, {"\rabcX1", "\nX2", "\nX3  def", "\nnext"}, 2, 4},
  };
  for (const Case& k : cases) {
    SetTexts({"abcdef", "next"});
    SetClipboard(document::kCharBlock, k.clip);
    int l = 0, c = 3;
    EXPECT_EQ(Paste(l, c), editing::kInsertedText) << k.name;
    EXPECT_EQ(StoredLines(), k.expected) << k.name;
    EXPECT_EQ(l, k.lineAfter) << k.name;
    EXPECT_EQ(c, k.columnAfter) << k.name;
  }
}

TEST_F(BlockInsertTest, TextOnlyDropsTheCodes) {
  SetTexts({"abc"});
  SetClipboard(document::kCharBlock, {"\r" + Bold() + "XY" + Bold()});
  int l = 0, c = 1;
  Paste(l, c, true);
  EXPECT_EQ(Texts(), std::vector<std::string>{"aXYbc"});
  EXPECT_EQ(c, 3);
}

TEST_F(BlockInsertTest, TextIntoATableCell) {
  struct Case {
    const char* name;
    int typeset;
    std::vector<std::string> clip;  // UTF-8
    int line, column;
    std::vector<const char*> lines4to6;
    int columnAfter;
  };
  const Case cases[] = {
      // Typeset: a word taken by the cell's trailing blanks.
      {"typeset word",
       1,
       {"西瓜"},
       4,
       8,
       {"│苹果│西瓜12      │3.50    │", "│香蕉│7           │2.00    │", "│葡萄│120         │8.80    │"},
       12},
      // Not typeset: the cell keeps its width and loses what does not fit.
      {"fixed",
       0,
       {"一二三四五六"},
       4,
       10,
       {"│苹果│12一二三四五│3.50    │", "│香蕉│7           │2.00    │", "│葡萄│120         │8.80    │"},
       20},
      {"fixed two rows",
       0,
       {"ab", "cd"},
       5,
       8,
       {"│苹果│12          │3.50    │", "│香蕉│ab cd7      │2.00    │", "│葡萄│120         │8.80    │"},
       13},
  };
  for (const Case& k : cases) {
    LoadTables();
    doc.m_typesetMode = static_cast<std::uint8_t>(k.typeset);
    std::vector<std::string> clip;
    for (std::size_t i = 0; i < k.clip.size(); ++i) clip.push_back("\r" + G(k.clip[i]));
    SetClipboard(document::kCharBlock, clip);
    int l = k.line, c = k.column;
    EXPECT_EQ(Paste(l, c), editing::kInsertedIntoCell) << k.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.m_lines.Text(4 + i), G(k.lines4to6[i])) << k.name << i;
    EXPECT_EQ(CheckTables(doc), "") << k.name;
    EXPECT_EQ(c, k.columnAfter) << k.name;
  }
}

// One row of character text put into a table cell in typeset mode: only the
// blanks behind the cursor make room for it. Pasted, copied or moved, the
// row keeps its borders and every double-byte character stays whole, and
// undo gives the exact bytes back.
TEST_F(BlockInsertTest, OneRowIntoACellCountsTheBlanksBehindTheCursor) {
  const std::vector<std::string> table = {G("┏━━━┳━━━┓"), G("┃      ┃      ┃"), G("┗━━━┻━━━┛"), G("ate 不 and more")};
  const std::string pasted = G("ate 不");
  enum Way { kPaste, kCopy, kMove };
  for (int typeset = 1; typeset <= 2; ++typeset) {
    for (Way way : {kPaste, kCopy, kMove}) {
      for (int cursor : {2, 3}) {  // the cell's first and second column
        SCOPED_TRACE(testing::Message() << "typeset " << typeset << " way " << way << " cursor " << cursor);
        SetTexts(table);
        doc.m_typesetMode = static_cast<std::uint8_t>(typeset);
        const std::vector<std::string> before = StoredLines();
        if (way == kPaste) {
          SetClipboard(document::kCharBlock, {"\r" + pasted});
        } else {
          editing::TakeBlockOwnership(doc);
          doc.m_blockType = document::kCharBlock;
          doc.m_blockFirstLine = 3;
          doc.m_blockLineCount = 1;
          doc.m_blockStartColumn = 0;
          doc.m_blockEndColumn = static_cast<int>(pasted.size());
        }
        line = 1;
        column = cursor;
        Command([&] {
          if (way == kPaste) editing::InsertBlock(doc, line, column, true, false, true, false);
          else if (way == kCopy) editing::CopyBlock(doc, line, column);
          else editing::MoveBlock(doc, line, column);
        });
        EXPECT_EQ(CheckTables(doc), "");
        std::string written;
        for (const std::string& t : Texts()) {
          int start = 0, length = 0;
          if (textcore::GetTableCell(t, 3, &start, &length) == 6) written += t.substr(start, length);
        }
        std::erase(written, ' ');
        EXPECT_EQ(written, G("ate不"));
        if (cursor == 2) {
          EXPECT_EQ(doc.m_lines.Text(1), G("┃ate 不┃      ┃"));
        }
        const std::vector<std::string> after = StoredLines();
        std::int32_t l = 0, c = 0;
        doc.Undo(l, c);
        EXPECT_EQ(StoredLines(), before);
        doc.Redo(l, c);
        EXPECT_EQ(StoredLines(), after);
        document::BlockOwner = nullptr;
      }
    }
  }
}

// Text flowing down a table column in typeset mode: a character wider than
// the room left behind the cell's text goes to the next row; the cell never
// grows and its border stays on its column.
TEST_F(BlockInsertTest, FlowingTextNeverWidensACell) {
  SetTexts({G("┏━┓┏━━┯━━━━━━━━━━┓"), G("┃编┃┃号  │说明                ┃"), G("┠─┨┠──┼──────────┨"),
            G("┃1 ┃┃    │表格单元里的文字也是┃"), G("┗━┛┗━━┷━━━━━━━━━━┛")});
  doc.m_typesetMode = 1;
  SetClipboard(document::kCharBlock, {"\r" + G("品清单如下:"), "\r" + G("ate 不")});
  int l = 1, c = 11;  // the second blank after 号: one column of room
  EXPECT_EQ(Paste(l, c), editing::kInsertedIntoCell);
  const std::vector<std::string> expected = {"┏━┓┏━━┯━━━━━━━━━━┓",
                                             "┃编┃┃号  │说明                ┃",
                                             "┃  ┃┃品清│                    ┃",
                                             "┃  ┃┃单如│                    ┃",
                                             "┃  ┃┃下: │                    ┃",
                                             "┃  ┃┃ate │                    ┃",
                                             "┃  ┃┃不  │                    ┃",
                                             "┠─┨┠──┼──────────┨",
                                             "┃1 ┃┃    │表格单元里的文字也是┃",
                                             "┗━┛┗━━┷━━━━━━━━━━┛"};
  std::vector<std::string> texts;
  for (const std::string& t : afterTexts_) texts.push_back(platform::GbkToUtf8(t));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(CheckTables(doc), "");
}

TEST_F(BlockInsertTest, LongTextFlowsDownATableColumnInTypesetMode) {
  LoadTables();
  doc.m_typesetMode = 1;
  // Into the wide column after 表格 (line 12), 12 characters more than the
  // rest of the cell holds.
  const std::string pasted = G("新的文字一二三四五六七八九十甲乙");
  SetClipboard(document::kCharBlock, {"\r" + pasted});
  int l = 12, c = 14;
  EXPECT_EQ(Paste(l, c), editing::kInsertedIntoCell);
  EXPECT_EQ(CheckTables(doc), "");
  // The column's text, read down its cells, holds the pasted text in place
  // and all of the cell text that was there.
  std::string column;
  for (int i = 12; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view text = doc.m_lines.Text(i);
    int start = 0, length = 0;
    if (textcore::GetTableCell(text, 11, &start, &length) != 20) break;
    std::string cell(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    std::erase(cell, ' ');
    column += cell;
  }
  EXPECT_EQ(column, G("表格") + pasted + G("单元里的文字也是一段话，排版时按单元的宽度重新折行，不再第二段"));
  EXPECT_GT(doc.m_lines.GetSize(), 18);  // rows were added to the table
}

TEST_F(BlockInsertTest, TextWithVerticalLinesIsPlainTextInACell) {
  LoadTables();
  doc.m_typesetMode = 1;
  SetClipboard(document::kCharBlock, {"\r" + G("│x")});
  int l = 4, c = 8;
  EXPECT_EQ(Paste(l, c), editing::kInsertedText);
  EXPECT_EQ(doc.m_lines.Text(4), G("│苹果││x12          │3.50    │"));
}

TEST_F(BlockInsertTest, TypesetParagraphTakesTheText) {
  doc.m_typesetMode = 1;
  doc.m_typesetAutoBounds = 0;
  doc.m_rightMargin = 20;
  const std::string para = G("这是一段文字");
  SetStoredLines({"\n    " + para, "\nnext"});
  // A short text fits: inserted as it is.
  SetClipboard(document::kCharBlock, {"\r" + G("短")});
  int l = 0, c = 6;
  EXPECT_EQ(Paste(l, c), editing::kInsertedText);
  EXPECT_EQ(doc.m_lines.Text(0), "    " + G("这短是一段文字"));
  EXPECT_EQ(c, 8);
  // A long one flows: the paragraph is re-formed within the margins.
  SetStoredLines({"\n    " + para, "\nnext"});
  const std::string longText = G("插入的很长很长的一段文字要折行");
  SetClipboard(document::kCharBlock, {"\r" + longText});
  l = 0;
  c = 6;
  EXPECT_EQ(Paste(l, c), editing::kInsertedText);
  std::string joined;
  for (int i = 0; i + 1 < doc.m_lines.GetSize(); ++i) {
    std::string t(doc.m_lines.Text(i));
    EXPECT_LE(textcore::DisplayWidth(t), 20) << i;
    textcore::RemoveSoftSpaces(t);
    t.erase(0, t.find_first_not_of(' '));
    textcore::CutTrailingBlanks(t);
    joined += t;
  }
  EXPECT_EQ(joined, G("这") + longText + G("是一段文字"));
  EXPECT_EQ(doc.m_lines.Text(doc.m_lines.GetUpperBound()), "next");
  EXPECT_GT(doc.m_lines.GetSize(), 2);
  // The cursor stands behind the pasted text.
  int end = 0;
  for (int i = 0; i < l; ++i) end += textcore::CountCharacters(doc.m_lines.Text(i), -1);
  end += textcore::CountCharacters(doc.m_lines.Text(l), c);
  EXPECT_EQ(end, 1 + textcore::CountCharacters(longText, -1));
}

TEST_F(BlockInsertTest, NothingToInsertAndTheLineLimit) {
  SetTexts({"abc"});
  int l = 0, c = 1;
  Command([&] { EXPECT_EQ(editing::InsertBlock(doc, l, c, true, false, true, false), editing::kInsertedNothing); });
  EXPECT_EQ(Texts(), std::vector<std::string>{"abc"});
  // Text that would make a line longer than a line may be is refused with
  // a beep, whatever way it goes in.
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> clip;
    int line, column;
  };
  const Case cases[] = {
      {"one row", document::kCharBlock, {"\r" + std::string(30, 'x')}, 1, 1000},
      {"first of two rows", document::kCharBlock, {"\n" + std::string(30, 'x'), "\ry"}, 1, 1995},
      {"last of two rows", document::kCharBlock, {"\ny", "\r" + std::string(30, 'x')}, 1, 5},
      {"rectangle", document::kRectBlock, {"\nxx", "\n" + std::string(30, 'x')}, 0, 1000},
  };
  for (const Case& k : cases) {
    SetTexts({"short", std::string(2000, 'a'), "end"});
    const std::vector<std::string> before = StoredLines();
    SetClipboard(k.type, k.clip);
    shell.beeps.clear();
    l = k.line;
    c = k.column;
    Command([&] { EXPECT_EQ(editing::InsertBlock(doc, l, c, true, false, true, false), 0) << k.name; });
    EXPECT_EQ(StoredLines(), before) << k.name;
    ASSERT_EQ(shell.beeps.size(), 1u) << k.name;
    EXPECT_EQ(shell.beeps[0].frequency, 2000) << k.name;
  }
  EXPECT_TRUE(prompter.asked().empty());
}

}  // namespace
