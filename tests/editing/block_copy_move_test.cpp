/*
 * Checks the commands that copy, move, overlay and paste a marked block, for whole lines,
 * rectangles and character text. The usual path is that Own marks a block and makes its document
 * the owner, the command runs inside Recorded, the lines and the block are compared, and UndoAll
 * has to bring the old text back. A paste takes the longer way through ExportBlockToClipboard,
 * FetchClipboardData and an insert, in that order, because the clipboards lie between the two
 * documents. MoveBlock can change the cursor line handed to it, so a test that goes on with the
 * same variables sets the line again first.
 */
#include "editing/block_copy_move.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "document/links.h"
#include "editing/block_clipboard.h"
#include "editing/block_insert.h"
#include "editing/block_model.h"
#include "editing_test_support.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/text_box.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "support/test_support.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"

namespace {

using document::CEFADDoc;
using platform::G;

using edittest::Bold;

// Holds the five block fields as one value, so a test compares them in one step and a failure
// shows them together.
struct BlockState {
  int type, first, count, start, end;
  friend bool operator==(const BlockState&, const BlockState&) = default;
};

// The members are all ints, so a swapped pair would compile unnoticed; the order here has to match
// BlockState.
BlockState StateOf(const CEFADDoc& doc) {
  return {doc.m_blockType, doc.m_blockFirstLine, doc.m_blockLineCount, doc.m_blockStartColumn, doc.m_blockEndColumn};
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// BlockState. Without it a failed comparison would print raw bytes.
void PrintTo(const BlockState& s, std::ostream* os) {
  *os << "{type " << s.type << ", first " << s.first << ", count " << s.count << ", " << s.start << ".." << s.end
      << "}";
}

class BlockCopyMoveTest : public edittest::EditingFixture {
 protected:
  // system is declared before the scope that installs it, so it is ready when the scope begins and
  // still there when it ends.
  BlockCopyMoveTest() : clipboardScope_(system) {}

  // The paste commands' document side: the clipboard fetched and inserted at
  // the cursor, in one undo record.
  void Paste(CEFADDoc& target, int line, int column) {
    // A failed ASSERT_EQ leaves this helper but not the test that called it; the comparison of
    // lines afterwards then shows the missing paste as well.
    ASSERT_EQ(editing::FetchClipboardData(target, false, false), 1);
    Recorded(
        target, [&] { editing::InsertBlock(target, line, column, true, false, true, false); }, line, column);
  }
  void Own(CEFADDoc& d, int type, int first, int count, int start, int end) {
    // A command in a document without a block works on the block of the owner, so ownership is
    // taken together with setting the fields.
    editing::TakeBlockOwnership(d);
    SetBlock(d, type, first, count, start, end);
  }

  CEFADDoc doc;
  platform::RecordingClipboard system;

 private:
  platform::ScopedClipboard clipboardScope_;
};

// --- copy and paste through the clipboards ---

struct RoundTrip {
  const char* name;
  int type, first, count, start, end;
  std::vector<std::string> target;  // the document pasted into
  int line, column;
  std::vector<std::string> expected;  // its lines afterwards
};

TEST_F(BlockCopyMoveTest, CopyThenPasteKeepsTheExactBytesBetweenDocuments) {
  const std::vector<std::string> source{"\nab" + Bold() + G("中文") + "cd", "\rsoft " + Bold() + "mid",
                                        "\n" + G("末行") + "xyz", "\nlast"};
  const RoundTrip cases[] = {
      {"line block below the cursor line",
       document::kLineBlock,
       0,
       2,
       0,
       0,
       {"\none", "\ntwo"},
       0,
       1,
       {"\none", source[0], source[1], "\ntwo"}},
      {"rectangle column by column",
       document::kRectBlock,
       2,
       2,
       0,
       1,
       {"\n0123456789", "\nabcdefghij"},
       0,
       4,
       {"\n0123" + G("末") + "456789", "\nabcdlaefghij"}},
      {"character text with codes into a line",
       document::kCharBlock,
       0,
       3,
       2,
       4,
       {"\nXY", "\nend"},
       0,
       1,
       {"\nX" + Bold() + G("中文") + "cd", "\rsoft " + Bold() + "mid", "\n" + G("末行") + "Y", "\nend"}},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each row keeps the undo records of one row out of the next.
    CEFADDoc target;
    SetLines(doc, source);
    SetLines(target, c.target);
    Own(doc, c.type, c.first, c.count, c.start, c.end);
    ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
    Paste(target, c.line, c.column);
    EXPECT_EQ(Lines(target), c.expected);
    EXPECT_EQ(Lines(doc), source);  // the source is untouched
    UndoAll(target);
    EXPECT_EQ(Lines(target), c.target);
  }
}

TEST_F(BlockCopyMoveTest, CopyThenPasteInsideOneDocument) {
  SetLines(doc, {"\nab" + Bold() + "cd", "\nxyz"});
  Own(doc, document::kCharBlock, 0, 1, 1, 5);  // "b", the code, "c"
  ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
  Paste(doc, 1, 1);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nab" + Bold() + "cd", "\nxb" + Bold() + "cyz"}));
  UndoAll(doc);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"\nab" + Bold() + "cd", "\nxyz"}));
}

// --- copy ---

TEST_F(BlockCopyMoveTest, CopyLinesInsideTheBlockPutsTheCopyBelowTheCursorLine) {
  SetText(doc, {"a", "b", "c", "d"});
  Own(doc, document::kLineBlock, 0, 3, 0, 0);
  int line = 1, column = 0;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::CopyBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"a", "b", "a", "b", "c", "c", "d"}));
  EXPECT_EQ(StateOf(doc), (BlockState{document::kLineBlock, 2, 3, 0, 0}));
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(StateOf(doc), (BlockState{document::kLineBlock, 0, 3, 0, 0}));
}

TEST_F(BlockCopyMoveTest, ADocumentWithoutABlockCopiesTheOwnersBlock) {
  CEFADDoc owner;
  SetText(owner, {"one two", "three"});
  SetText(doc, {"xy"});
  Own(owner, document::kCharBlock, 0, 1, 4, 7);  // "two"
  int line = 0, column = 1;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::CopyBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), std::vector<std::string>{"xtwoy"});
  // Neither document's block changes: the owner keeps its marks and doc gets none. A copy within
  // one document differs, as there the copy becomes the block.
  EXPECT_EQ(owner.m_blockType, document::kCharBlock);
  EXPECT_EQ(doc.m_blockType, document::kNoBlock);
}

TEST_F(BlockCopyMoveTest, ARectangleCopiedOntoItsOwnRowsBecomesTheCopy) {
  SetText(doc, {"ab", "cd"});
  // Equal columns make a rectangle of one column, since both edges are included; in a character
  // block the same pair would be empty.
  Own(doc, document::kRectBlock, 0, 2, 0, 0);  // "a", "c"
  int line = 0, column = 2;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::CopyBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"aba", "cdc"}));
  // The marks have left column 0 and lie on the copy in column 2, on the same two rows.
  EXPECT_EQ(StateOf(doc), (BlockState{document::kRectBlock, 0, 2, 2, 2}));
}

// --- move ---

TEST_F(BlockCopyMoveTest, LineBlocksMoveUpAndDownAndRefuseToMoveIntoThemselves) {
  SetText(doc, {"0", "1", "2", "3", "4", "5"});
  Own(doc, document::kLineBlock, 1, 2, 0, 0);
  int line = 4, column = 0;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::MoveBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"0", "3", "4", "1", "2", "5"}));
  EXPECT_EQ(StateOf(doc).first, 3);
  // The cursor stays on the line "4": two lines above it were taken away, so 4 becomes 2.
  EXPECT_EQ(line, 2);
  line = 0;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::MoveBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(StateOf(doc), (BlockState{document::kLineBlock, 1, 2, 0, 0}));

  for (int target : {0, 1, 2}) {  // the line before the block, or inside it
    doc.m_messageShown = 0;
    document::CommandStatusText().clear();
    line = target;
    EXPECT_EQ(editing::MoveBlock(doc, line, column), 0);
    EXPECT_EQ(document::CommandStatusText(), G("无意义的行块移动"));
  }
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(BlockCopyMoveTest, ARectangleMovedRightOnItsFirstLineLandsWhereTheCursorPointed) {
  SetText(doc, {"abcdef", "ghijkl"});
  Own(doc, document::kRectBlock, 0, 2, 1, 2);  // "bc", "hi"
  // Column 5 is counted in the text before the move. Taking out two columns to the left of it
  // shifts the target to 3, so "ade" is followed by "bc" and then "f", and the block covers
  // columns 3 and 4.
  int line = 0, column = 5;                    // before "f"
  Recorded(
      doc, [&] { EXPECT_EQ(editing::MoveBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"adebcf", "gjkhil"}));
  EXPECT_EQ(StateOf(doc), (BlockState{document::kRectBlock, 0, 2, 3, 4}));

  struct Refusal {
    int line, column;
    const char* message;
  } refusals[] = {{1, 0, "源与目标交错! 不能移动矩形块"}, {0, 3, "无意义的矩形块移动"}, {0, 5, "无意义的矩形块移动"}};
  for (const Refusal& r : refusals) {
    doc.m_messageShown = 0;
    line = r.line;
    column = r.column;
    EXPECT_EQ(editing::MoveBlock(doc, line, column), 0);
    EXPECT_EQ(document::CommandStatusText(), G(r.message));
  }
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abcdef", "ghijkl"}));
}

TEST_F(BlockCopyMoveTest, ACharacterBlockMovedBehindItsEndIsInsertedThenDeleted) {
  SetText(doc, {"one two three", "four"});
  // The end is exclusive, so bytes 0 to 3 move, the blank included; that blank does not show at
  // the end of the expected line. Deleting the source afterwards takes no whole line away, so the
  // cursor line stays 1.
  Own(doc, document::kCharBlock, 0, 1, 0, 4);  // "one "
  int line = 1, column = 4;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::MoveBlock(doc, line, column), 1); }, line, column);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"two three", "fourone"}));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(StateOf(doc).type, document::kCharBlock);
  EXPECT_EQ(StateOf(doc).first, 1);
  EXPECT_EQ(StateOf(doc).start, 4);

  // Into itself, and into a table cell with typeset mode off.
  doc.m_messageShown = 0;
  line = 1;
  column = 5;
  EXPECT_EQ(editing::MoveBlock(doc, line, column), 0);
  EXPECT_EQ(document::CommandStatusText(), G("无意义的字符块移动"));
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"one two three", "four"}));
}

// --- overlay and overwrite ---

TEST_F(BlockCopyMoveTest, OverlayWritesARectangleOverTheText) {
  SetText(doc, {"abcdef", "ghijkl", "", "0123456789", G("中文字符号"), "tail"});
  Own(doc, document::kRectBlock, 0, 2, 1, 2);  // "bc", "hi"
  int line = 3, column = 3;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::OverlayBlock(doc, line, column), 1); }, line, column);
  // Row 2 starts in the second half of 文 and ends in the first half of 字:
  // both characters go, blanks keep the columns.
  EXPECT_EQ(Texts(doc)[3], "012bc56789");
  // The line keeps its ten bytes: 中 at 0 and 1, a blank at 2, "hi" at 3 and 4, a blank at 5, then
  // 符号 from 6 to 9.
  EXPECT_EQ(Texts(doc)[4], G("中") + " hi " + G("符号"));
  EXPECT_EQ(StateOf(doc), (BlockState{document::kRectBlock, 0, 2, 1, 2}));  // the block stays
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abcdef", "ghijkl", "", "0123456789", G("中文字符号"), "tail"}));
}

TEST_F(BlockCopyMoveTest, OverwritingFromTheClipboardPadsLinesThatAreShort) {
  SetText(doc, {"abcdef", "x"});
  document::BlockClipboard& clip = document::TheBlockClipboard();
  // The clipboard is filled by hand to give three rows for a document of two lines. The short line
  // "x" is padded to column 3 before "ZW" goes in, and a third line is added for "UV".
  clip.m_blockType = document::kRectBlock;
  clip.m_lines = {"\nXY", "\nZW", "\nUV"};
  int last = 0;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::OverwriteWithBlock(doc, 0, 3, true, last), 1); }, 0, 3);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abcXYf", "x  ZW", "   UV"}));
  // The last column written: start column 3 plus width 2, minus 1.
  EXPECT_EQ(last, 4);
  clip.m_blockType = document::kCharBlock;  // two rows of character text: refused
  clip.m_lines = {"\rab", "\ncd"};
  EXPECT_EQ(editing::OverwriteWithBlock(doc, 0, 0, true, last), 0);
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"abcdef", "x"}));
}

TEST_F(BlockCopyMoveTest, MovingOverTheTextBlanksTheOldPlace) {
  SetText(doc, {"ab" + Bold() + "cdef", "ghijkl"});
  Own(doc, document::kRectBlock, 0, 2, 4, 3);  // "cd" (after the code), "ij"
  int line = 0, column = 7;                    // on "f"
  Recorded(
      doc, [&] { EXPECT_EQ(editing::MoveBlockOverwrite(doc, line, column), 1); }, line, column);
  // The code in front of the cursor does not shift the target.
  EXPECT_EQ(Texts(doc)[0], "ab" + Bold() + "  ecd");
  // i and j leave two blanks in columns 2 and 3, k stays at 4, and the moved pair covers l at 5
  // and makes the line one column longer.
  EXPECT_EQ(Texts(doc)[1], "gh  kij");
  EXPECT_EQ(StateOf(doc).type, document::kRectBlock);
  EXPECT_EQ(StateOf(doc).start, 7);
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"ab" + Bold() + "cdef", "ghijkl"}));
}

// --- moving inside a table ---

TEST_F(BlockCopyMoveTest, ARectangleMovedOverItsCellsKeepsTheTableLines) {
  LoadFixture(doc, "ruled_tables.gbk");
  const std::vector<std::string> before = Texts(doc);
  Own(doc, document::kRectBlock, 4, 3, 8, 10);  // "12 ", "7  ", "120"
  int line = 4, column = 14;
  Recorded(
      doc, [&] { EXPECT_EQ(editing::MoveBlockOverwrite(doc, line, column), 1); }, line, column);
  // The new place overlaps neither the old one nor a table line. Six blanks, the three moved
  // columns and three more blanks fill the cell's twelve columns, so the line on its right stays
  // where it was.
  EXPECT_EQ(Texts(doc)[4], G("│苹果│      12    │3.50    │"));
  EXPECT_EQ(Texts(doc)[5], G("│香蕉│      7     │2.00    │"));
  EXPECT_EQ(Texts(doc)[6], G("│葡萄│      120   │8.80    │"));
  EXPECT_EQ(StateOf(doc).first, 4);
  EXPECT_EQ(StateOf(doc).count, 3);
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), before);
}

TEST_F(BlockCopyMoveTest, CharactersAreNotMovedIntoACellOutsideTypesetMode) {
  LoadFixture(doc, "ruled_tables.gbk");
  const std::vector<std::string> before = Texts(doc);
  Own(doc, document::kCharBlock, 0, 1, 0, 4);  // 商品
  doc.m_typesetMode = 0;
  doc.m_lineLock = 1;
  int line = 4, column = 10;
  EXPECT_EQ(editing::MoveBlock(doc, line, column), 0);
  EXPECT_EQ(document::CommandStatusText(), G("非排版状态无法正常执行的字符块移动"));
  EXPECT_EQ(Texts(doc), before);
}

// --- page objects pasted with their lines ---

TEST_F(BlockCopyMoveTest, PageObjectsCopiedWithABlockComeBackWithFreshIds) {
  CEFADDoc target;
  // The widths 100 and 101 tell the source objects apart. Those of the target are 500 and more, so
  // none counts as equal and both pasted objects must be added.
  for (int i = 0; i < 2; ++i) {
    auto object = std::make_unique<pageview::CBaseCom>();
    object->m_rect = platform::Rect{0, 0, 100 + i, 100};
    doc.AddPageObject(std::move(object));  // ids 1 and 2
  }
  for (int i = 0; i < 3; ++i) {
    auto object = std::make_unique<pageview::CBaseCom>();
    object->m_rect = platform::Rect{0, 0, 500 + i, 50};
    target.AddPageObject(std::move(object));  // ids 1 to 3, other sizes
  }
  // The anchors name id 2 before id 1. New ids are given in this order, so the object of width 101
  // becomes 4 and the other 5, and the anchors in the pasted lines are rewritten to match.
  SetText(doc, {"a" + pageview::MakeObjectAnchorCode(2, 0), "b" + pageview::MakeObjectAnchorCode(1, 0)});
  SetText(target, {"x"});
  Own(doc, document::kLineBlock, 0, 2, 0, 0);
  ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
  ASSERT_EQ(editing::FetchClipboardData(target, false, false), 1);
  int line = 0, column = 0;
  Recorded(target, [&] { editing::PasteBlockWithObjects(target, line, column, false); });
  ASSERT_EQ(target.m_objects.size(), 5u);
  EXPECT_EQ(target.m_objects[3]->m_id, 4);
  EXPECT_EQ(target.m_objects[3]->m_rect.Width(), 101);  // the object of id 2
  EXPECT_EQ(target.m_objects[4]->m_id, 5);
  ASSERT_EQ(target.m_lines.GetSize(), 3);
  auto anchorId = [&](int l) {
    // The stored line begins with its line-end byte, so the anchor code is looked for from byte 1.
    // A line without an anchor gives -1, which is none of the ids used here.
    const std::string_view text = target.m_lines.Text(l);
    const auto anchor = pageview::ParseObjectAnchorCode(text.substr(1));
    return anchor ? anchor->id : -1;
  };
  EXPECT_EQ(anchorId(1), 4);
  EXPECT_EQ(anchorId(2), 5);
  // The source keeps its own ids.
  EXPECT_EQ(Lines(doc)[0], "\na" + pageview::MakeObjectAnchorCode(2, 0));

  // Pasting again finds the equal objects: no more objects are added.
  Recorded(target, [&] { editing::PasteBlockWithObjects(target, line, column, false); });
  EXPECT_EQ(target.m_objects.size(), 5u);
  // The second paste still adds its two lines; just the objects are shared.
  EXPECT_EQ(target.m_lines.GetSize(), 5);
  UndoAll(target);
  // Undo has to remove the added objects along with the lines that anchor them.
  EXPECT_EQ(target.m_objects.size(), 3u);
  EXPECT_EQ(Texts(target), std::vector<std::string>{"x"});
}

TEST_F(BlockCopyMoveTest, EmbeddedItemsAndObjectsCopiedWithABlockArriveInAnotherDocument) {
  // Declared before the scoped folder setting, so the folder still exists when the old setting is
  // put back.
  efadtest::TempFolder temp;
  efadtest::ScopedValue<std::string> folder(document::TheProgramFolders().temporaryFolder,
                                            platform::Utf8ToGbk(temp.path().string() + "/"));
  // The source: a page object and two embedded items, each anchored.
  auto object = std::make_unique<pageview::CBaseCom>();
  object->m_rect = platform::Rect{0, 0, 300, 200};
  doc.AddPageObject(std::move(object));  // id 1
  // The first stored byte repeats the item number, so an item can be recognised after it has been
  // given another number.
  for (int n : {7, 9}) {
    pageview::StoredOleItem item;
    item.m_itemNumber = n;
    item.m_flags = pageview::kObjectAnchored;
    item.m_storedBytes = {std::uint8_t(n), 1, 2, 3, 4};
    doc.m_oleItems.push_back(item);
  }
  // An anchor names an embedded item by 10000 plus its number, so 10007 is item 7, while 1 is a
  // page object. The codes of all three lines thus share one range of ids.
  SetText(doc, {"a" + pageview::MakeObjectAnchorCode(10007, 0), "b" + pageview::MakeObjectAnchorCode(1, 1),
                "c" + pageview::MakeObjectAnchorCode(10009, 1)});
  // The target holds an item of its own numbered 7, and an object that
  // differs from the copied one only in its lock and place.
  CEFADDoc target;
  pageview::StoredOleItem own;
  own.m_itemNumber = 7;
  own.m_storedBytes = {42};
  target.m_oleItems.push_back(own);
  auto locked = std::make_unique<pageview::CBaseCom>();
  // 800 - 500 = 300 and 700 - 500 = 200, the size of the copied object at another place.
  locked->m_rect = platform::Rect{500, 500, 800, 700};
  locked->m_flags = pageview::kObjectLocked;
  target.AddPageObject(std::move(locked));  // id 1
  SetText(target, {"x"});
  Own(doc, document::kLineBlock, 0, 3, 0, 0);
  ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
  // Set here because the block anchors embedded items; a block with page objects alone leaves it
  // false.
  EXPECT_TRUE(document::TheBlockClipboard().m_holdsOleItems);
  ASSERT_EQ(editing::FetchClipboardData(target, false, false), 1);
  int line = 0, column = 0;
  Recorded(target, [&] { editing::PasteBlockWithObjects(target, line, column, false); });
  // Both items arrive with numbers of their own; the object equals the one
  // the target has (its lock and place do not count).
  ASSERT_EQ(target.m_oleItems.size(), 3u);
  // Number 7 is taken by an item with other bytes, so the copied item 7 becomes 8. Its bytes still
  // begin with 7, and its anchor must change to 10008.
  EXPECT_EQ(target.m_oleItems[1].m_itemNumber, 8);
  EXPECT_EQ(target.m_oleItems[1].m_storedBytes, (std::vector<std::uint8_t>{7, 1, 2, 3, 4}));
  EXPECT_EQ(target.m_oleItems[2].m_itemNumber, 9);
  EXPECT_EQ(target.m_objects.size(), 1u);
  auto anchorId = [&](int l) {
    const std::string_view text = target.m_lines.Text(l);
    const auto anchor = pageview::ParseObjectAnchorCode(text.substr(1));
    return anchor ? anchor->id : -1;
  };
  ASSERT_EQ(target.m_lines.GetSize(), 4);
  EXPECT_EQ(anchorId(1), 10008);
  EXPECT_EQ(anchorId(2), 1);
  EXPECT_EQ(anchorId(3), 10009);
  // A second paste finds the items it brought the first time.
  Recorded(target, [&] { editing::PasteBlockWithObjects(target, line, column, false); });
  EXPECT_EQ(target.m_oleItems.size(), 3u);
  EXPECT_EQ(anchorId(1), 10008);
  UndoAll(target);
  // Undo takes out both imported items and leaves the target's own.
  EXPECT_EQ(target.m_oleItems.size(), 1u);
  EXPECT_EQ(Texts(target), std::vector<std::string>{"x"});
}

// A text box copied with its line arrives laid out: its text shows at once.
TEST_F(BlockCopyMoveTest, ATextBoxPastedWithABlockArrivesLaidOut) {
  auto box = std::make_unique<pageview::CTextBox>();
  box->m_rect = platform::Rect{0, 0, 400, 200};
  // Lines of a box also begin with their line-end byte. The hex escape ends at the s of "second"
  // because that is no hex digit; a line starting with a digit or a letter from a to f would need
  // its literal split.
  box->m_lines = {"\x0A" + G("框内文字"), "\x0Asecond line"};
  doc.AddPageObject(std::move(box));  // id 1
  SetText(doc, {"a" + pageview::MakeObjectAnchorCode(1, 0)});
  CEFADDoc target;
  SetText(target, {"x"});
  Own(doc, document::kLineBlock, 0, 1, 0, 0);
  ASSERT_EQ(editing::ExportBlockToClipboard(doc, false), 1);
  ASSERT_EQ(editing::FetchClipboardData(target, false, false), 1);
  int line = 0, column = 0;
  Recorded(target, [&] { editing::PasteBlockWithObjects(target, line, column, false); });
  ASSERT_EQ(target.m_objects.size(), 1u);
  auto* pasted = pageview::AsTextBox(target.m_objects[0].get());
  // A null pointer here would mean that the copy lost its type on the way and arrived as a plain
  // object.
  ASSERT_NE(pasted, nullptr);
  ASSERT_EQ(pasted->m_lines.size(), 2u);
  ASSERT_EQ(pasted->m_lineHeights.GetSize(), 2) << "each line of the box is laid out";
  // The heights come from the layout and not from the text, so values above zero show that it was
  // done during the paste.
  EXPECT_GT(pasted->m_lineHeights.GetAt(0), 0);
  EXPECT_GT(pasted->m_lineHeights.GetAt(1), 0);
}

}  // namespace

// A rectangle whose last corner lies on a line of codes alone: the codes
// have no width, so the rectangle starts at the left edge and no row of it
// cuts a two-byte character; undo gives the text back byte for byte.
TEST_F(BlockCopyMoveTest, ARectangleEndingOnALineOfCodesMovesWholeCharactersAndUndoes) {
  const std::string codes = Bold() + Bold() + Bold();
  const std::vector<std::string> before = {G("┃  ┃"), G("┗━━┛"), codes, "ab"};
  SetText(doc, before);
  doc.m_insertMode = 0;
  Own(doc, document::kRectBlock, 0, 3, 3, 0);
  int line = 3, column = 1;
  // The result of the move is not compared: the checks ask that no character is cut and that undo
  // restores the text.
  Recorded(
      doc, [&] { editing::MoveBlock(doc, line, column); }, line, column);
  // The walk goes from unit to unit, so a half character left behind would put the steps out of
  // line with the real boundaries.
  for (const std::string& text : Texts(doc))
    for (std::size_t i = 0; i < text.size(); i += textcore::UnitLength(text, i))
      EXPECT_TRUE(textcore::IsCharBoundary(text, static_cast<int>(i))) << platform::GbkToUtf8(text);
  // The characters in this row take two bytes each, so an odd size would mean that one of them
  // lost a half.
  EXPECT_EQ(Texts(doc)[1].size() % 2, 0u) << "a table-line character was cut";
  UndoAll(doc);
  EXPECT_EQ(Texts(doc), before);
}
