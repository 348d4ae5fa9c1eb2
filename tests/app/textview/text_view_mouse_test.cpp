// The text window's left mouse button through QTest on an offscreen window:
// a click places the caret, a drag defines a block of the type the keys held
// at the press choose, the pane scrolls while the pointer stays beyond its
// edge, the typesetting margins are dragged on the column ruler and the line
// ruler picks a colour scheme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTest>
#include <memory>
#include <string>

#include "app/shell/child_frame.h"
#include "app/textview/text_view.h"
#include "app/textview/text_view_handlers.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using app::CEFADView;
using efadtest::GbkByIconv;

class TextViewMouseTest : public ::testing::Test {
 protected:
  TextViewMouseTest() : shellScope_(shell), prompterScope_(prompter) {}

  void SetUp() override {
    efadtest::EnsureQtApp();
    doc_ = std::make_unique<document::CEFADDoc>();
    doc_->SetTitle("mouse.vtd");
  }
  void TearDown() override {
    area_.reset();
    doc_.reset();
    document::BlockOwner = nullptr;
    app::theMouseDragMode = 0;
  }

  void SetText(const std::vector<std::string>& utf8) {
    doc_->m_lines.RemoveAll();
    for (const std::string& l : utf8) doc_->m_lines.Add("\n" + GbkByIconv(l));
    doc_->m_lines.ResetModifiedRange();
  }

  CEFADView& Open() {
    area_ = std::make_unique<QMdiArea>();
    area_->resize(800, 600);
    frame_ = new app::CChildFrame(*doc_);
    area_->addSubWindow(frame_);
    area_->show();
    frame_->showMaximized();
    QApplication::processEvents();
    CEFADView* view = frame_->FirstTextView();
    EXPECT_NE(view, nullptr);
    view->setFocus();
    QApplication::processEvents();
    view->SetCaretPosition(0, 0);
    return *view;
  }

  // The middle of a cell of the pane (column and row relative to the pane).
  static QPoint Cell(const CEFADView& view, int column, int row) {
    const app::TextPaneScreen& s = view.Screen();
    return {s.leftOffset + column * s.cellWidth + s.cellWidth / 2, s.topOffset + row * s.lineHeight + s.lineHeight / 2};
  }
  static std::pair<int, int> Caret(const CEFADView& view) { return {view.CaretLine(), view.CaretByteOffset(nullptr)}; }
  struct Block {
    int type, firstLine, lineCount, start, end;
    friend bool operator==(const Block&, const Block&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Block& b) {
      return os << "{type " << b.type << ", line " << b.firstLine << " x" << b.lineCount << ", " << b.start << ".."
                << b.end << "}";
    }
  };
  Block CurrentBlock() const {
    return {doc_->m_blockType, doc_->m_blockFirstLine, doc_->m_blockLineCount, doc_->m_blockStartColumn,
            doc_->m_blockEndColumn};
  }
  static void Drag(CEFADView& view, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTest::mousePress(&view, Qt::LeftButton, keys, from);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, keys, to);
  }

  document::RecordingShell shell;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<document::CEFADDoc> doc_;
  std::unique_ptr<QMdiArea> area_;
  app::CChildFrame* frame_ = nullptr;

 private:
  document::ScopedShell shellScope_;
  platform::ScopedPrompter prompterScope_;
};

TEST_F(TextViewMouseTest, AClickPlacesTheCaretOnTheCellsCharacter) {
  SetText({"abcdef", "前言中文", "x"});
  CEFADView& view = Open();
  struct Case {
    int column, row;
    std::pair<int, int> caret;
  };
  const Case cases[] = {
      {3, 0, {0, 3}}, {0, 2, {2, 0}},   {5, 1, {1, 4}},  // the second half of 中: its first half
      {4, 1, {1, 4}}, {12, 1, {1, 12}},                  // past the end of the line
  };
  for (const Case& c : cases) {
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, Cell(view, c.column, c.row));
    EXPECT_EQ(Caret(view), c.caret) << c.column << "," << c.row;
    EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
    EXPECT_EQ(app::theMouseDragMode, 0);
  }
  // A move of two pixels or less is still a click.
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, Cell(view, 1, 0));
  QTest::mouseMove(&view, Cell(view, 1, 0) + QPoint(2, 2));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, Cell(view, 1, 0) + QPoint(2, 2));
  EXPECT_EQ(Caret(view), std::make_pair(0, 1));
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
}

TEST_F(TextViewMouseTest, TheKeysHeldAtThePressChooseTheBlockType) {
  SetText({"abcdefgh", "ijklmnop", "qrstuvwx", "yz"});
  CEFADView& view = Open();
  struct Case {
    Qt::KeyboardModifiers keys;
    Block block;
  };
  // From column 1 of line 0 to column 4 of line 2.
  const Case cases[] = {
      {Qt::AltModifier, {document::kRectBlock, 0, 3, 1, 4}},
      {Qt::ShiftModifier, {document::kLineBlock, 0, 3, 1, 4}},
      {Qt::ControlModifier, {document::kCharBlock, 0, 3, 1, 5}},  // through the pointer's character
      {Qt::AltModifier | Qt::ShiftModifier, {document::kRectBlock, 0, 3, 1, 4}},
      {Qt::NoModifier, {document::kTemporaryBlock, 0, 3, 1, 5}},
  };
  for (const Case& c : cases) {
    Drag(view, Cell(view, 1, 0), Cell(view, 4, 2), c.keys);
    EXPECT_EQ(CurrentBlock(), c.block) << c.keys.toInt();
    EXPECT_EQ(document::BlockOwner, doc_.get());
  }
  // The temporary block ends the drag with the caret at its start and goes
  // with the next command.
  EXPECT_EQ(Caret(view), std::make_pair(0, 1));
  view.ExecuteCommand(app::MakeCommandCode('0', '4'));
  EXPECT_EQ(doc_->m_blockType, document::kNoBlock);
  // Upward: the pointer's line starts the block.
  Drag(view, Cell(view, 4, 2), Cell(view, 1, 0), Qt::ControlModifier);
  EXPECT_EQ(CurrentBlock(), (Block{document::kCharBlock, 0, 3, 1, 5}));
}

TEST_F(TextViewMouseTest, OneLineDragsKeepTheAnchorsCharacter) {
  SetText({"abcdef", "前言中文说明"});
  CEFADView& view = Open();
  struct Case {
    int row, from, to;
    Qt::KeyboardModifiers keys;
    int start, end;
  };
  const Case cases[] = {
      {0, 4, 1, Qt::ControlModifier, 1, 5},  // to the left: the anchor's character stays in
      {0, 1, 4, Qt::ControlModifier, 5, 1},  // to the right: through the pointer's character
      {0, 4, 1, Qt::AltModifier, 1, 4},      // a rectangle holds both corners
      {1, 5, 0, Qt::ControlModifier, 0, 6},  // the anchor on the second half of 中
      {1, 2, 9, Qt::ControlModifier, 10, 2},
  };
  for (const Case& c : cases) {
    Drag(view, Cell(view, c.from, c.row), Cell(view, c.to, c.row), c.keys);
    EXPECT_EQ(CurrentBlock(), (Block{c.keys == Qt::AltModifier ? document::kRectBlock : document::kCharBlock, c.row, 1,
                                     c.start, c.end}))
        << c.row << ": " << c.from << " -> " << c.to;
  }
}

TEST_F(TextViewMouseTest, APointerBeyondTheEdgeScrollsOncePerMoveAndTick) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back("line " + std::to_string(i));
  SetText(lines);
  CEFADView& view = Open();
  view.SetScrollPositions(-1, 50, true);
  QApplication::processEvents();
  ASSERT_EQ(doc_->m_paneTopLine[0], 50);
  const app::TextPaneScreen& s = view.Screen();
  QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier, Cell(view, 2, 3));
  // Above the text area: one line up per move.
  QTest::mouseMove(&view, QPoint(Cell(view, 2, 0).x(), s.topOffset - 4));
  EXPECT_EQ(doc_->m_paneTopLine[0], 49);
  EXPECT_EQ(doc_->m_blockFirstLine, 49);
  // The pointer rests there: each tick of the drag timer scrolls on.
  view.OnTimer(CEFADView::kDragTimerId);
  view.OnTimer(CEFADView::kDragTimerId);
  EXPECT_EQ(doc_->m_paneTopLine[0], 47);
  EXPECT_EQ(doc_->m_blockFirstLine, 47);
  EXPECT_EQ(doc_->m_blockLineCount, 53 - 47 + 1);
  // Inside the area again the ticks do nothing.
  QTest::mouseMove(&view, Cell(view, 2, 1));
  view.OnTimer(CEFADView::kDragTimerId);
  EXPECT_EQ(doc_->m_paneTopLine[0], 47);
  // Below the last row: down one line per tick.
  QTest::mouseMove(&view, QPoint(Cell(view, 2, 0).x(), view.height() + 10));
  EXPECT_EQ(doc_->m_paneTopLine[0], 48);
  view.OnTimer(CEFADView::kDragTimerId);
  EXPECT_EQ(doc_->m_paneTopLine[0], 49);
  // Left of the area on the line-ruler side: two columns left (none left
  // of column 0, so nothing scrolls and the block still follows).
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier, Cell(view, 2, 1));
  EXPECT_EQ(app::theMouseDragMode, 0);
  view.OnTimer(CEFADView::kDragTimerId);  // no drag: nothing happens
  EXPECT_EQ(doc_->m_paneTopLine[0], 49);
}

TEST_F(TextViewMouseTest, MarginsAreDraggedOnTheColumnRuler) {
  SetText({"text"});
  doc_->m_typesetMode = 1;
  doc_->m_typesetAutoBounds = 0;
  doc_->m_leftMargin = 5;
  doc_->m_rightMargin = 40;
  CEFADView& view = Open();
  // Wide enough for column 70 in any character-window font the program has.
  area_->resize(1800, 600);
  QApplication::processEvents();
  const app::TextPaneScreen& s = view.Screen();
  ASSERT_GT(s.topOffset, 0);
  ASSERT_GT(view.width(), s.leftOffset + 71 * s.cellWidth);
  const int y = s.topOffset / 2;
  auto x = [&](int column) { return s.leftOffset + column * s.cellWidth + 1; };
  // The left margin's mark stands before its column.
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x(4), y));
  QTest::mouseMove(&view, QPoint(x(10), y));
  EXPECT_EQ(doc_->m_leftMargin, 11);  // made odd
  QTest::mouseMove(&view, QPoint(x(31), y));
  EXPECT_EQ(doc_->m_leftMargin, 31);
  QTest::mouseMove(&view, QPoint(x(36), y));  // closer than 8 columns to the right margin
  EXPECT_EQ(doc_->m_leftMargin, 31);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x(12), y));
  EXPECT_EQ(doc_->m_leftMargin, 13);
  // The right margin.
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x(40), y));
  QTest::mouseMove(&view, QPoint(x(51), y));
  EXPECT_EQ(doc_->m_rightMargin, 52);         // made even
  QTest::mouseMove(&view, QPoint(x(18), y));  // closer than 8 columns to the left margin
  EXPECT_EQ(doc_->m_rightMargin, 52);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x(60), y));
  EXPECT_EQ(doc_->m_rightMargin, 60);
  // A move without a press drags nothing.
  QTest::mouseMove(&view, QPoint(x(70), y));
  EXPECT_EQ(doc_->m_rightMargin, 60);
  // With automatic margins there are no marks to drag.
  doc_->m_typesetAutoBounds = 1;
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x(60), y));
  QTest::mouseMove(&view, QPoint(x(70), y));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(x(70), y));
  EXPECT_EQ(doc_->m_rightMargin, 60);
}

TEST_F(TextViewMouseTest, TheLineRulerPicksAColourScheme) {
  SetText({"text"});
  CEFADView& view = Open();
  const app::TextPaneScreen& s = view.Screen();
  ASSERT_GT(s.leftOffset, s.cellMargin);
  const int top = s.topOffset;
  const int height = view.height() - 1 - top;
  struct Case {
    int y;
    int scheme;
  };
  const Case cases[] = {{top + 1, 1}, {top + height * 3 / 8 + 2, 4}, {top + height - 1, 9}};
  for (const Case& c : cases) {
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(s.leftOffset / 2, c.y));
    EXPECT_EQ(frame_->m_colorScheme, c.scheme) << c.y;
  }
}

}  // namespace
}  // namespace apptest
