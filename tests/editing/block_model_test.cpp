#include "editing/block_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editing_test_support.h"
#include "textcore/codes.h"

namespace {

using document::CEFADDoc;
using platform::G;

// A bold code in its stored two-byte form (class 0x83, any parameter).
using edittest::Bold;

class BlockModelTest : public edittest::EditingFixture {
 protected:
  CEFADDoc doc;
};

// --- ownership and the invariant ---

TEST_F(BlockModelTest, ASecondDocumentTakingTheBlockDropsTheFirstOnesBlock) {
  CEFADDoc other;
  std::vector<CEFADDoc*> repainted;
  efadtest::ScopedValue<std::function<void(CEFADDoc&)>> keep(editing::BlockLostRepaint(),
                                                             [&](CEFADDoc& d) { repainted.push_back(&d); });
  SetText(doc, {"abc", "def"});
  SetText(other, {"xyz"});
  editing::TakeBlockOwnership(doc);
  SetBlock(doc, document::kLineBlock, 0, 2, 0, 0);
  editing::TakeBlockOwnership(doc);  // the owner itself: nothing changes
  EXPECT_EQ(doc.m_blockType, document::kLineBlock);
  EXPECT_TRUE(repainted.empty());

  editing::TakeBlockOwnership(other);
  SetBlock(other, document::kCharBlock, 0, 1, 0, 2);
  EXPECT_EQ(document::BlockOwner, &other);
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  ASSERT_EQ(repainted.size(), 1u);
  EXPECT_EQ(repainted[0], &doc);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).lineEnd, 0);  // no block any more
  EXPECT_EQ(editing::GetBlockRowText(other, 0, false, false).text, "xy");
}

TEST_F(BlockModelTest, TheOwnerGoingLeavesNoOwnerBehind) {
  {
    auto owner = std::make_unique<CEFADDoc>();
    editing::TakeBlockOwnership(*owner);
    EXPECT_EQ(document::BlockOwner, owner.get());
  }
  EXPECT_EQ(document::BlockOwner, nullptr);
  editing::TakeBlockOwnership(doc);  // no previous owner to touch
  EXPECT_EQ(document::BlockOwner, &doc);
}

TEST_F(BlockModelTest, ALineCountBelowOneIsNoBlockForEveryOperation) {
  SetText(doc, {"abcdef"});
  for (int count : {0, -3}) {
    SetBlock(doc, document::kCharBlock, 0, count, 1, 4);
    EXPECT_EQ(editing::BlockTypeOf(doc), 0);
    EXPECT_EQ(editing::CountBlockCharacters(doc), -1);
    EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).lineEnd, 0);
    int start = 0, end = 0, cell = -1;
    EXPECT_EQ(editing::GetCharBlockRowRange(doc, 0, start, end, cell), 0);
    EXPECT_EQ(editing::ConvertBlockType(doc, 2), 0);
    EXPECT_EQ(doc.m_blockType, document::kNoBlock);
    SetBlock(doc, document::kRectBlock, 0, count, 1, 4);
    EXPECT_EQ(editing::CycleBlockType(doc), 0);
    EXPECT_EQ(doc.m_blockType, document::kNoBlock);
  }
}

// --- types ---

TEST_F(BlockModelTest, ChgBlkCyclesLineCharacterRectangleKeepingTheEnd) {
  SetText(doc, {G("ab中文字xy")});  // 中 at 2, 文 at 4, 字 at 6, x at 8
  SetBlock(doc, document::kCharBlock, 0, 1, 4, 8);
  EXPECT_EQ(editing::CycleBlockType(doc), document::kRectBlock);
  EXPECT_EQ(doc.m_blockStartColumn, 4);
  EXPECT_EQ(doc.m_blockEndColumn, 6);  // the start of the character before 8
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, G("文字"));
  EXPECT_EQ(editing::CycleBlockType(doc), document::kLineBlock);
  EXPECT_EQ(editing::CycleBlockType(doc), document::kCharBlock);
  EXPECT_EQ(doc.m_blockEndColumn, 8);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, G("文字"));

  // Corners given the other way round: the larger one is the end.
  SetBlock(doc, document::kCharBlock, 0, 1, 8, 4);
  editing::CycleBlockType(doc);
  EXPECT_EQ(doc.m_blockStartColumn, 6);
  EXPECT_EQ(doc.m_blockEndColumn, 4);
  editing::CycleBlockType(doc);
  EXPECT_EQ(doc.m_blockStartColumn, 8);

  // A one-character block keeps its end at least at its start.
  SetBlock(doc, document::kCharBlock, 0, 1, 4, 4);
  editing::CycleBlockType(doc);
  EXPECT_EQ(doc.m_blockEndColumn, 4);
}

TEST_F(BlockModelTest, ATemporaryBlockLeavesTheCycleAsALineBlock) {
  SetText(doc, {"abcdef", "ghijkl"});
  SetBlock(doc, document::kTemporaryBlock, 0, 2, 1, 3);
  EXPECT_EQ(editing::CycleBlockType(doc), document::kLineBlock);

  SetBlock(doc, document::kLineBlock, 0, 2, 1, 3);
  EXPECT_EQ(editing::ConvertBlockType(doc, 4), document::kLineBlock);
  EXPECT_EQ(doc.m_blockType, document::kTemporaryBlock);
  EXPECT_EQ(doc.m_blockEndColumn, 3);
  EXPECT_EQ(editing::ConvertBlockType(doc, 2), document::kTemporaryBlock);
  EXPECT_EQ(doc.m_blockType, document::kRectBlock);
  EXPECT_EQ(doc.m_blockEndColumn, 2);  // inclusive
  for (int outside : {0, 5, -1}) {
    EXPECT_EQ(editing::ConvertBlockType(doc, outside), document::kRectBlock);
    EXPECT_EQ(doc.m_blockType, document::kRectBlock);
  }
  // Converting back restores the type and the exclusive end.
  EXPECT_EQ(editing::ConvertBlockType(doc, 3), document::kRectBlock);
  EXPECT_EQ(doc.m_blockEndColumn, 3);
}

// --- rectangles ---

TEST_F(BlockModelTest, ARectangleCoversTheSameScreenColumnsOnLinesWithCodes) {
  SetText(doc, {"abcdefgh", Bold() + "abcdefgh"});
  SetBlock(doc, document::kRectBlock, 0, 2, 1, 5);  // from b on line 0 to d (after the code) on line 1
  int end = 0;
  EXPECT_EQ(editing::GetBlockColumns(doc, end), 1);
  EXPECT_EQ(end, 3);
  for (int row : {0, 1}) EXPECT_EQ(editing::GetBlockRowText(doc, row, false, false).text, "bcd");
  int start = 1;
  end = 3;
  ASSERT_EQ(editing::GetRectBlockRowRange(doc, 1, start, end), 1);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 6);
  EXPECT_EQ(editing::GetRectBlockRowRange(doc, 2, start, end), 0);  // outside the block
}

TEST_F(BlockModelTest, ARectangleEdgeInsideADoubleByteCharacterTakesTheWholeCharacter) {
  SetText(doc, {"abcdefgh", G("中文中文"), "a", "abcd"});
  SetBlock(doc, document::kRectBlock, 0, 4, 1, 2);  // display columns 1 to 2: b..c
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, "bc");
  // Both edges fall inside characters: the row takes both whole.
  EXPECT_EQ(editing::GetBlockRowText(doc, 1, false, false).text, G("中文"));
  // A short line is padded with blanks to the rectangle's width.
  EXPECT_EQ(editing::GetBlockRowText(doc, 2, false, false).text, "  ");
  EXPECT_EQ(editing::GetBlockRowText(doc, 3, false, false).text, "bc");
}

TEST_F(BlockModelTest, ARectangleOverLinesThatDoNotExistReadsBlanks) {
  SetText(doc, {"abcdef"});
  SetBlock(doc, document::kRectBlock, 0, 3, 2, 3);
  const editing::BlockRowText missing = editing::GetBlockRowText(doc, 2, false, false);
  EXPECT_EQ(missing.text, "  ");
  EXPECT_EQ(missing.lineEnd, 0x0A);
  EXPECT_EQ(editing::GetBlockRowText(doc, 3, false, false).lineEnd, 0x0A);  // past the block
  EXPECT_EQ(editing::GetBlockRowText(doc, 3, false, false).text, "");
}

TEST_F(BlockModelTest, AOneLineRectangleGoesByBytesWhateverTheCodes) {
  SetText(doc, {"ab" + Bold() + G("中c")});         // code at 2, 中 at 4
  SetBlock(doc, document::kRectBlock, 0, 1, 5, 2);  // a corner inside 中
  int end = 0;
  EXPECT_EQ(editing::GetBlockColumns(doc, end), 2);
  EXPECT_EQ(end, 6);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, Bold() + G("中"));
}

// --- character blocks and rows ---

TEST_F(BlockModelTest, CharacterRowsIncludeTheirLineEndsButTheLastEndsSoft) {
  SetLines(doc, {"\nfirst line", "\rmiddle  \x7f", "\nlast line", "\nafter"});
  SetBlock(doc, document::kCharBlock, 0, 3, 6, 4);
  int start = 0, end = 0, cell = -1;
  ASSERT_EQ(editing::GetCharBlockRowRange(doc, 0, start, end, cell), 1);
  EXPECT_EQ(cell, 0);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 11);  // the line end is included
  editing::GetCharBlockRowRange(doc, 2, start, end, cell);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 4);

  const auto row0 = editing::GetBlockRowText(doc, 0, false, false);
  EXPECT_EQ(row0.text, "line");
  EXPECT_EQ(row0.lineEnd, 0x0A);
  const auto row1 = editing::GetBlockRowText(doc, 1, false, false);
  EXPECT_EQ(row1.text, "middle");
  EXPECT_EQ(row1.lineEnd, 0x0D);
  const auto row2 = editing::GetBlockRowText(doc, 2, false, false);
  EXPECT_EQ(row2.text, "last");
  EXPECT_EQ(row2.lineEnd, 0x0D);  // even though the line ends in a hard return
  EXPECT_EQ(editing::CountBlockCharacters(doc), 4 + 6 + 4);
}

TEST_F(BlockModelTest, ARowIsReturnedWholeHoweverLongItIs) {
  const std::string longText = std::string(1990, 'x') + G("中文");
  SetText(doc, {longText, "b"});
  SetBlock(doc, document::kLineBlock, 0, 2, 0, 0);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, longText);
  SetBlock(doc, document::kCharBlock, 0, 2, 3, 1);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, longText.substr(3));
  EXPECT_EQ(editing::CountBlockCharacters(doc), 1987 + 2 + 1);
}

TEST_F(BlockModelTest, ClipboardRowsFollowTheClipboardsType) {
  document::BlockClipboard& clip = document::TheBlockClipboard();
  clip.m_blockType = document::kCharBlock;
  clip.m_lines = {"\n" + Bold() +
                      "ab\x7f"
                      "c  ",
                  "\rmid  ", "\nend"};
  editing::BlockRowText row = editing::GetBlockRowText(doc, 0, true, true);
  EXPECT_EQ(row.text, "abc  ");
  EXPECT_EQ(row.lineEnd, 0x0A);
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, true, false).text, Bold() + "abc  ");
  EXPECT_EQ(editing::GetBlockRowText(doc, 1, true, false).text, "mid");
  EXPECT_EQ(editing::GetBlockRowText(doc, 1, true, false).lineEnd, 0x0D);
  EXPECT_EQ(editing::GetBlockRowText(doc, 2, true, false).lineEnd, 0x0D);
  row = editing::GetBlockRowText(doc, 3, true, false);
  EXPECT_EQ(row.text, "");
  EXPECT_EQ(row.lineEnd, 0);
  EXPECT_EQ(editing::GetBlockSourceType(doc, true), document::kCharBlock);
  EXPECT_EQ(editing::GetBlockSourceLastRow(doc, true), 2);

  clip.m_blockType = document::kLineBlock;
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, true, false).text, Bold() +
                                                                    "ab\x7f"
                                                                    "c");
  clip.m_blockType = document::BlockClipboard::kAttributeBlock;
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, true, false).lineEnd, 0);
}

// --- tables (the ruled fixture: lines 1..7 a thin table, 9..16 a heavy-bordered one) ---

class BlockTableTest : public BlockModelTest {
 protected:
  void SetUp() override { LoadFixture(doc, "ruled_tables.gbk"); }
};

TEST_F(BlockTableTest, TableCellsAreFoundUnderTheLineLockOrByForce) {
  ASSERT_EQ(doc.m_lines.GetSize(), 18);
  int column = 12, length = 0;  // inside "12" and its blanks, line 4
  EXPECT_EQ(editing::FindTableCell(doc, 4, column, length, false), 12);
  EXPECT_EQ(column, 8);
  EXPECT_EQ(length, 12);
  column = 3;  // inside 苹
  EXPECT_EQ(editing::FindTableCell(doc, 4, column, length, false), 4);
  EXPECT_EQ(column, 2);

  doc.m_lineLock = 0;
  column = 12;
  EXPECT_EQ(editing::FindTableCell(doc, 4, column, length, false), 0);
  EXPECT_EQ(column, 12);
  EXPECT_EQ(editing::FindTableCell(doc, 4, column, length, true), 12);
  EXPECT_EQ(column, 8);

  column = 40;  // past the end of the line
  EXPECT_EQ(editing::FindTableCell(doc, 4, column, length, true), 0);
  column = 0;
  EXPECT_EQ(editing::FindTableCell(doc, 0, column, length, true), 0);  // no table line
  EXPECT_EQ(editing::FindTableCell(doc, 99, column, length, true), 0);
}

TEST_F(BlockTableTest, ABlockInOneTableColumnReadsOnlyTheCellTexts) {
  // From 表 (line 12) to after ， (line 14) in the wide text column.
  SetBlock(doc, document::kCharBlock, 12, 3, 10, 26);
  int cellColumn = -1;
  ASSERT_EQ(editing::BlockInOneTableColumn(doc, cellColumn), 1);
  EXPECT_EQ(cellColumn, 10);
  int start = 0, end = 0, cell = -1;
  editing::GetCharBlockRowRange(doc, 1, start, end, cell);
  EXPECT_EQ(cell, 11);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 30);

  const std::vector<std::string> expected = {G("表格单元里的文字也是"), G("一段话，排版时按单元"),
                                             G("的宽度重新折行，")};
  for (int row = 0; row < 3; ++row) {
    const auto text = editing::GetBlockRowText(doc, row, false, false);
    EXPECT_EQ(text.text, expected[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(text.lineEnd, 0x0D) << row;  // the cell text runs on into the next row
  }
  EXPECT_EQ(editing::CountBlockCharacters(doc), 28);
  EXPECT_EQ(editing::BlockHasVerticalLines(doc, false), 0);

  // Without the line lock the same block takes whole line parts, table lines
  // and all.
  doc.m_lineLock = 0;
  EXPECT_EQ(editing::BlockInOneTableColumn(doc, cellColumn), 0);
  const auto middle = editing::GetBlockRowText(doc, 1, false, false);
  EXPECT_EQ(middle.text, G("┃      │一段话，排版时按单元┃"));
  EXPECT_EQ(middle.lineEnd, 0x0A);
  EXPECT_EQ(editing::BlockHasVerticalLines(doc, false), 1);
}

TEST_F(BlockTableTest, ABlockLeavingItsColumnIsNotInOneColumn) {
  SetBlock(doc, document::kCharBlock, 4, 2, 9, 3);  // from the 数量 column into the 名称 column
  int cellColumn = -1;
  EXPECT_EQ(editing::BlockInOneTableColumn(doc, cellColumn), 0);
  SetBlock(doc, document::kCharBlock, 2, 3, 9, 10);  // over the middle rule
  EXPECT_EQ(editing::BlockInOneTableColumn(doc, cellColumn), 0);
  SetBlock(doc, document::kCharBlock, 4, 3, 9, 10);  // three rows of the 数量 column
  ASSERT_EQ(editing::BlockInOneTableColumn(doc, cellColumn), 1);
  EXPECT_EQ(cellColumn, 8);
  // The last row ends at its corner; the rows keep their cell texts.
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).text, "2");
  EXPECT_EQ(editing::GetBlockRowText(doc, 1, false, false).text, "7");
  EXPECT_EQ(editing::GetBlockRowText(doc, 2, false, false).text, "12");
  // Row 0's cell leaves two or more blanks: a hard end.
  EXPECT_EQ(editing::GetBlockRowText(doc, 0, false, false).lineEnd, 0x0A);
}

TEST_F(BlockTableTest, ATemporaryBlocksCaretStaysInsideTheCellText) {
  SetBlock(doc, document::kTemporaryBlock, 15, 1, 24, 26);  // in the blanks after 第二段
  int line = 0, column = 0;
  ASSERT_EQ(editing::TempBlockCaretPosition(doc, line, column), 1);
  EXPECT_EQ(line, 15);
  EXPECT_EQ(column, 18);  // the end of the cell text

  SetBlock(doc, document::kTemporaryBlock, 17, 1, 40, 4);  // plain line, corners reversed
  editing::TempBlockCaretPosition(doc, line, column);
  EXPECT_EQ(column, 4);
  SetBlock(doc, document::kTemporaryBlock, 17, 1, 40, 50);
  editing::TempBlockCaretPosition(doc, line, column);
  EXPECT_EQ(column, static_cast<int>(doc.m_lines.Text(17).size()));
  SetBlock(doc, document::kTemporaryBlock, 17, 1, 3, 6);
  editing::TempBlockCaretPosition(doc, line, column);
  EXPECT_EQ(column, 2);  // back to the start of 后
  SetBlock(doc, document::kCharBlock, 17, 1, 3, 6);
  EXPECT_EQ(editing::TempBlockCaretPosition(doc, line, column), 0);
}

TEST_F(BlockTableTest, CountingOnInsideACellStaysInTheColumn) {
  // Eleven characters from 表: ten on line 12, then 一 on line 13.
  int line = 12, column = 10;
  editing::FindEndAfterCharacters(doc, 2, 11, line, column);
  EXPECT_EQ(line, 13);
  EXPECT_EQ(column, 12);
  // Without the cell the count runs over the table lines too.
  line = 12;
  column = 10;
  editing::FindEndAfterCharacters(doc, 0, 12, line, column);
  EXPECT_EQ(line, 13);
  EXPECT_EQ(column, 2);  // 是, ┃ then ┃ of line 13
  // A count beyond the text stops after the last character counted.
  line = 16;
  column = 0;
  editing::FindEndAfterCharacters(doc, 0, 1000, line, column);
  EXPECT_EQ(line, 17);
  EXPECT_EQ(column, static_cast<int>(doc.m_lines.Text(17).size()));
}

// --- position operations ---

TEST_F(BlockModelTest, PositionsMoveByCharactersAndCodes) {
  SetText(doc, {"a" + Bold() + Bold() + G("中b"), G("x中文")});
  // Back to a boundary, then past the codes.
  EXPECT_EQ(editing::SkipControlCodes(doc, 0, 1), 5);
  EXPECT_EQ(editing::SkipControlCodes(doc, 0, 6), 5);  // second byte of 中
  EXPECT_EQ(editing::SkipControlCodes(doc, 0, 20), 20);
  EXPECT_EQ(editing::SkipControlCodes(doc, 9, 3), 3);
  EXPECT_EQ(editing::NextCharOffset(doc, 0, 5), 7);
  EXPECT_EQ(editing::NextCharOffset(doc, 0, 7), 8);
  EXPECT_EQ(editing::NextCharOffset(doc, 9, 7), 8);
  EXPECT_EQ(editing::PreviousCharBoundary(doc, 0, 7), 5);
  EXPECT_EQ(editing::PreviousCharBoundary(doc, 0, 6), 3);
  EXPECT_EQ(editing::PreviousCharBoundary(doc, 0, 0), 0);
  EXPECT_EQ(editing::PreviousCharBoundary(doc, 9, 0), 0);
  EXPECT_EQ(editing::PreviousCharBoundary(doc, 9, 4), 3);
  // Display column 3 of line 0 is b (codes hidden); shown, the codes widen it.
  EXPECT_EQ(editing::ColumnToOffset(doc, 0, 3, false), 7);
  EXPECT_GT(editing::ColumnToOffset(doc, 0, 20, true), 7);
  EXPECT_EQ(editing::ColumnToOffset(doc, 7, 12, false), 12);
  // The byte under display column 4 two lines on: inside 文, so its start.
  EXPECT_EQ(editing::CorrespondingColumn(doc, 0, 8, 2), 3);
  EXPECT_EQ(editing::CorrespondingColumn(doc, 0, 8, 1), 8);
  EXPECT_EQ(editing::CorrespondingColumn(doc, 0, 8, 5), 4);  // the last row is missing: the display column
}

TEST_F(BlockModelTest, AdvancingOverCharactersFindsTheSameTextAgain) {
  SetText(doc, {"  \x7f"
                "ab",
                "", G("  中 文c"), "d"});
  int line = 0, column = 7;
  editing::AdvanceOverChars(doc, line, column, 0);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 3);  // the first non-blank
  editing::AdvanceOverChars(doc, line, column, 2);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 5);  // behind b, at the end of its line
  line = 0;
  editing::AdvanceOverChars(doc, line, column, 3);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 5);  // behind 中, blanks passed to 文
  line = 0;
  editing::AdvanceOverChars(doc, line, column, 6);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 1);
  line = 0;
  editing::AdvanceOverChars(doc, line, column, 7);
  EXPECT_EQ(line, 4);  // the text ended first
  EXPECT_EQ(column, 0);
}

TEST_F(BlockModelTest, TheLineDrawHintNamesThinOrThickLines) {
  doc.m_lineDrawMode = 0;
  editing::ShowLineDrawHint(doc);
  EXPECT_EQ(shell.statusText, "");
  doc.m_lineDrawMode = 1;
  editing::ShowLineDrawHint(doc);
  EXPECT_EQ(shell.statusText, G("→↓←↑画细线,PgUp,PgDn,Home,End上下左右抹线"));
  doc.m_lineDrawMode = 2;
  editing::ShowLineDrawHint(doc);
  EXPECT_EQ(shell.statusText, G("→↓←↑画粗线,PgUp,PgDn,Home,End上下左右抹线"));
}

}  // namespace
