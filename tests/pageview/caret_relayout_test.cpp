// The caret of the page window (by lines, within lines, at a point, past
// the line end), its key sequences, and the re-layout after an edit: lines
// measured again in place repaint only their strips, other edits lay out
// again from the page of the change and keep the pages before it; the rest
// of the document is paginated in idle steps that give way to input.
#include <gtest/gtest.h>

#include <QApplication>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "pageview_test_support.h"
#include "platform/cp936.h"
#include "platform/screen_context.h"
#include "textcore/line_records.h"

namespace pagetest {
namespace {

using pageview::CMainView;

class CaretTest : public PageWindowFixture {
 protected:
  CMainView& OpenNumbered(int lines) {
    SmallPages();
    NumberedLines(lines);
    return Open(420, 700);
  }
};

TEST_F(CaretTest, StartsOnTheFirstLineAndMovesByLines) {
  CMainView& v = OpenNumbered(40);
  EXPECT_EQ(v.m_nCaretLine, 0);
  EXPECT_EQ(v.m_nCaretCell, 0);
  EXPECT_EQ(v.m_nCaretColumn, 0);
  EXPECT_EQ(v.m_nCaretPage, 0);
  struct Move {
    int direction;
    int result;
    int line;
  };
  const Move moves[] = {{1, 1, 1}, {1, 1, 2}, {-1, 1, 1}, {-1, 1, 0}, {-1, 0, 0}};
  for (const Move& m : moves) {
    EXPECT_EQ(v.MoveCaretToNextLine(m.direction), m.result);
    EXPECT_EQ(v.m_nCaretLine, m.line);
  }
  // Down to the last line, onto the second page, and no further.
  for (int i = 0; i < 39; ++i) ASSERT_EQ(v.MoveCaretToNextLine(1), 1) << i;
  EXPECT_EQ(v.m_nCaretLine, 39);
  EXPECT_EQ(v.m_nCaretPage, 1);
  EXPECT_EQ(v.m_nRulerPage, 1);
  EXPECT_EQ(v.MoveCaretToNextLine(1), 0);
  EXPECT_EQ(v.m_nCaretLine, 39);
}

TEST_F(CaretTest, CellsColumnsAndVirtualCells) {
  CMainView& v = OpenNumbered(10);
  // "line 5": one cell a byte; cells past the end stand for blanks.
  struct Case {
    int cell;
    int column;
  };
  const Case cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, 6}, {10, 10}};
  int previousLeft = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    ASSERT_EQ(v.SetCaret(5, c.cell), 1);
    EXPECT_EQ(v.m_nCaretColumn, c.column);
    EXPECT_GT(v.m_rectCaret.left, previousLeft);
    EXPECT_GT(v.m_rectCaret.Height(), 0);
    previousLeft = v.m_rectCaret.left;
  }
  ASSERT_EQ(v.MoveCaretToLineEnd(5), 1);
  EXPECT_EQ(v.m_nCaretCell, 6);
  EXPECT_EQ(v.m_nCaretColumn, 6);
  EXPECT_EQ(v.SetCaret(-1, 0), 0);
  EXPECT_EQ(v.SetCaret(5, -1), 0);
  // The caret keeps its x when it moves to the next line.
  ASSERT_EQ(v.SetCaret(2, 4), 1);
  const int x = v.m_rectCaret.left;
  ASSERT_EQ(v.MoveCaretToNextLine(1), 1);
  EXPECT_EQ(v.m_nCaretLine, 3);
  EXPECT_EQ(v.m_nCaretCell, 4);
  EXPECT_EQ(v.m_rectCaret.left, x);
  // A point far right lands on a virtual cell, never beyond cell 2009.
  int page = 0, column = 0, cell = 0;
  platform::Rect rect{};
  ASSERT_EQ(v.CellFromX(3, 1000000, &page, &column, &cell, &rect), 1);
  EXPECT_EQ(cell, 2009);
  ASSERT_EQ(v.CellFromX(3, -50, &page, &column, &cell, &rect), 1);
  EXPECT_EQ(cell, 0);
}

TEST_F(CaretTest, PointsFindTheirText) {
  CMainView& v = OpenNumbered(40);
  ASSERT_EQ(v.SetCaret(7, 3), 1);
  platform::Rect onScreen{};
  ASSERT_EQ(v.GetCaretRectInView(onScreen), 1);
  // The middle of the caret's cell is the caret's place.
  platform::Rect rect{};
  int page = -1, line = -1, cell = -1, column = -1;
  ASSERT_EQ(v.HitTestText((onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2, &rect, &page,
                          &line, &cell, &column, 0),
            1);
  EXPECT_EQ(line, 7);
  EXPECT_EQ(cell, 3);
  EXPECT_EQ(column, 3);
  // In the margin only the nearest mode answers; below the last line of a
  // page the caret goes into the page's end line.
  EXPECT_EQ(v.HitTestText(5, 5, &rect, &page, &line, &cell, &column, 0), 0);
  // The nearest mode moves the point one scroll unit (20 pixels) into the
  // text area: 5.3 mm down, in the second line (lines are 108 dots, 4.6 mm,
  // apart), and 5.3 mm to the right, past its first characters.
  ASSERT_EQ(doc->m_lineHeights[0] + static_cast<std::int16_t>(doc->m_lineSpacings[0]), 108);
  ASSERT_EQ(v.HitTestText(5, 5, &rect, &page, &line, &cell, &column, 1), 1);
  EXPECT_EQ(line, 1);
  EXPECT_GT(cell, 2);
  ASSERT_EQ(v.HitTestText(100, 489, &rect, &page, &line, &cell, &column, 0), 1);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(line, doc->GetPageEndLine(0));
  // A click puts the caret there.
  ASSERT_EQ(v.PlaceCaretAtPoint((onScreen.left + onScreen.right) / 2, onScreen.top + 1, 1), 1);
  EXPECT_EQ(v.m_nCaretLine, 7);
}

TEST_F(CaretTest, KeySequencesGoThroughTheBindings) {
  CMainView& v = OpenNumbered(5);
  int answer = -1;
  std::vector<int> frameCodes;
  pageview::PageWindowHost& host = pageview::ThePageWindowHost();
  host.matchKey = [&answer](CMainView&, std::uint32_t) { return answer; };
  host.pendingKeysText = [] { return std::string("Ctrl+K"); };
  host.executeFrameCommand = [&frameCodes](CMainView&, pageview::CommandCode code) {
    frameCodes.push_back(code);
    return true;
  };
  answer = 2;
  EXPECT_TRUE(v.PreTranslateMessage(0x2254B));
  EXPECT_EQ(shell.statusText, platform::G("^4Ctrl+K 还需继续敲键[可选数=2]"));
  answer = -1;
  EXPECT_FALSE(v.PreTranslateMessage(0x1E41));
  answer = 0;
  document::CommandStatusText() = "done";
  EXPECT_TRUE(v.PreTranslateMessage(0x1E41));
  EXPECT_EQ(shell.statusText, "done");
  // Shift+Insert without a scan code is "Ins-Clip" at once.
  answer = -1;
  EXPECT_TRUE(v.PreTranslateMessage(0x4002D));
  EXPECT_EQ(v.m_nLastCommand, '7' << 8 | '2');
  // The page window runs it and the caret movements itself.
  v.ExecuteCommand('0' << 8 | '1');
  EXPECT_EQ(v.m_nCaretLine, 1);
  EXPECT_TRUE(frameCodes.empty());
}

// ---------------------------------------------------------------------------
// Re-layout after an edit

class RelayoutTest : public CaretTest {
 protected:
  std::vector<const textcore::PageRecord*> PageRecords() const {
    std::vector<const textcore::PageRecord*> records;
    for (const auto& p : doc->m_pages) records.push_back(p.get());
    return records;
  }
  void Edit(const std::function<void()>& change) {
    doc->BeginUndoRecord(0, 0);
    change();
    doc->EndUndoRecord(0, 0);
  }
};

TEST_F(RelayoutTest, AnEditInPlaceRepaintsOnlyItsLine) {
  CMainView& v = OpenNumbered(80);
  doc->LayOutAll();
  const auto before = PageRecords();
  ASSERT_GE(before.size(), 3u);
  const int line = doc->m_pages[1]->m_firstLine + 2;
  Edit([&] { doc->InsertText(line, 0, "x"); });
  v.MoveCaretTo(line, 1);
  EXPECT_EQ(v.LastRepaintedLines(), std::make_pair(line, line));
  EXPECT_EQ(v.m_nPendingLayout, 0);
  EXPECT_EQ(PageRecords(), before) << "no page was laid out again";
  EXPECT_TRUE(doc->IsLayoutComplete());
  EXPECT_EQ(v.m_nCaretLine, line);
  EXPECT_EQ(v.m_nCaretColumn, 1);
}

TEST_F(RelayoutTest, InsertedLinesLayOutFromTheirPage) {
  CMainView& v = OpenNumbered(80);
  doc->LayOutAll();
  const auto before = PageRecords();
  const int pageFirst = doc->m_pages[1]->m_firstLine;
  const int line = pageFirst + 3;
  Edit([&] { doc->InsertLine(line); });
  v.MoveCaretTo(line, 0);
  EXPECT_EQ(v.LastRepaintedLines(), std::make_pair(-1, -1));
  EXPECT_EQ(v.m_nRedrawFromLine, pageFirst);
  EXPECT_EQ(v.m_nPendingLayout, 0);
  const auto after = PageRecords();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]) << "the page before the change is kept";
  EXPECT_EQ(doc->m_pages[1]->m_firstLine, pageFirst);
  EXPECT_EQ(v.m_nCaretLine, line);
  // The rest follows on idle.
  for (int i = 0; i < 1000 && !doc->IsLayoutComplete(); ++i) v.OnIdleUpdateCmdUI();
  EXPECT_TRUE(doc->IsLayoutComplete());
  EXPECT_EQ(doc->GetPageCount(), static_cast<int>(before.size()));
}

TEST_F(RelayoutTest, LargeEditsAndChangedHeightsTakeTheSlowPath) {
  struct Case {
    const char* what;
    int first, count;
    std::string text;
  };
  // 32 lines at once; one line that becomes taller (a larger size code,
  // stored as its parameter and its class less 0x60).
  const Case cases[] = {
      {"32 lines", 0, 32, "y"},
      {"a taller line", 30, 1, std::string("\x85\x32") + "BIG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMainView& v = OpenNumbered(80);
    doc->LayOutAll();
    const int page = doc->FindPageOfLine(c.first);
    const int pageFirst = doc->m_pages[static_cast<std::size_t>(page)]->m_firstLine;
    Edit([&] {
      for (int j = c.first; j < c.first + c.count; ++j) doc->InsertText(j, 0, c.text);
    });
    v.MoveCaretTo(c.first, 0);
    EXPECT_EQ(v.LastRepaintedLines(), std::make_pair(-1, -1));
    // From the page that held the change; from the page before when the
    // change starts a page (the line may now fit there).
    const int expected =
        pageFirst == c.first && page > 0 ? doc->m_pages[static_cast<std::size_t>(page - 1)]->m_firstLine : pageFirst;
    EXPECT_EQ(v.m_nRedrawFromLine, expected);
    EXPECT_EQ(v.m_nPendingLayout, 0);
    EXPECT_GE(doc->GetPageCount(), 1);
  }
}

// Keys typed faster than the idle steps: a re-layout is still under way
// when the next change comes, and the layout is laid out again past the
// caret between keys (as the text window's typing does). A key that keeps
// its line's height is measured in place and leaves the layout past the
// caret where it was; a further line break drops it no further back than
// the page before its own line, never to the first change since the
// re-layout began. The repaint still reaches back to that first change, and
// the idle steps end with the layout a fresh one makes.
TEST_F(RelayoutTest, KeysWhileARelayoutWaitsMeasureOnlyTheirOwnChange) {
  CMainView& v = OpenNumbered(300);
  doc->LayOutAll();
  ASSERT_GE(doc->GetPageCount(), 9);
  const int line = doc->m_pages[4]->m_firstLine + 2;
  Edit([&] { doc->InsertLine(line); });
  v.RelayoutChangedLines(line, 0);
  ASSERT_NE(v.m_nPendingLayout & 1, 0) << "an inserted line waits for the idle steps";
  const int redrawFrom = v.m_nRedrawFromLine;
  for (int key = 0; key < 6; ++key) {
    doc->LayOutTo(line + 1, 1);
    const int laidOut = doc->GetLastLaidOutLine();
    Edit([&] { doc->InsertText(line + 1, 0, "x"); });
    v.RelayoutChangedLines(line + 1, key + 1);
    EXPECT_EQ(doc->GetLastLaidOutLine(), laidOut) << "key " << key << " measured in place";
    EXPECT_NE(v.m_nPendingLayout & 1, 0) << "the re-layout still waits";
    EXPECT_EQ(v.m_nRedrawFromLine, redrawFrom) << "the repaint still reaches back";
  }
  // A line break three pages on: the layout keeps the pages before it.
  const int later = line + 80;
  doc->LayOutTo(later, 1);
  const int page = doc->FindPageOfLine(later);
  ASSERT_GE(page, 6);
  const int pageBefore = doc->m_pages[static_cast<std::size_t>(page - 1)]->m_firstLine;
  Edit([&] { doc->InsertLine(later); });
  v.RelayoutChangedLines(later, 0);
  EXPECT_GE(doc->GetLastLaidOutLine() + 1, pageBefore) << "no further back than the page before its own";
  EXPECT_GT(doc->GetLastLaidOutLine(), line + 1) << "not back to the first change";
  EXPECT_EQ(v.m_nRedrawFromLine, redrawFrom);
  // The idle steps finish the layout as a fresh one would.
  for (int i = 0; i < 1000 && (v.m_nPendingLayout & 1); ++i) v.OnIdleUpdateCmdUI();
  doc->LayOutAll();
  std::vector<int> firsts;
  std::vector<int> heights;
  for (const auto& p : doc->m_pages) firsts.push_back(p->m_firstLine);
  for (int j = 0; j <= doc->GetLastLaidOutLine(); ++j) heights.push_back(doc->m_lineHeights[j]);
  doc->ResetLayout(0);
  doc->LayOutAll();
  std::vector<int> fresh;
  std::vector<int> freshHeights;
  for (const auto& p : doc->m_pages) fresh.push_back(p->m_firstLine);
  for (int j = 0; j <= doc->GetLastLaidOutLine(); ++j) freshHeights.push_back(doc->m_lineHeights[j]);
  EXPECT_EQ(firsts, fresh);
  EXPECT_EQ(heights, freshHeights);
}

TEST_F(RelayoutTest, BackgroundLayoutGivesWayToInput) {
  SmallPages();
  NumberedLines(2000);
  CMainView& v = Open(420, 700);
  ASSERT_FALSE(doc->IsLayoutComplete());
  const int pages = doc->GetPageCount();
  // A key waiting: the idle step lays nothing out.
  platform::SetInputPending(true);
  v.OnIdleUpdateCmdUI();
  EXPECT_EQ(doc->GetPageCount(), pages);
  platform::SetInputPending(false);
  // Otherwise one page a step.
  v.OnIdleUpdateCmdUI();
  EXPECT_EQ(doc->GetPageCount(), pages + 1);
  for (int i = 0; i < 5000 && !doc->IsLayoutComplete(); ++i) v.OnIdleUpdateCmdUI();
  EXPECT_TRUE(doc->IsLayoutComplete());
  EXPECT_GT(doc->GetPageCount(), 40);
}

TEST_F(RelayoutTest, ScrollingFarDownLaysOutTheVisiblePages) {
  SmallPages();
  NumberedLines(3000);
  CMainView& v = Open(420, 700);
  // Page 60 of a document paginated only at its start.
  const int before = doc->GetPageCount();
  ASSERT_LT(before, 60);
  ASSERT_EQ(v.ScrollToPosition(1500, 0), 1);
  int first = -1, last = -1;
  v.GetVisiblePageRange(&first, &last, 1);
  EXPECT_GT(first, 40);
  EXPECT_LE(first, doc->FindPageOfLine(1500));
  EXPECT_GE(last, doc->FindPageOfLine(1500));
  EXPECT_EQ(v.m_nCaretLine, 1500);
  EXPECT_GE(doc->GetPageCount(), last + 1);
  // An edit at the top drops the layout: the pages down to the window are
  // laid out again under the progress display.
  shell.progress.clear();
  doc->TruncateLayout(0);
  v.GetVisiblePageRange(&first, &last, 1);
  EXPECT_GT(last, 40);
  EXPECT_GE(doc->GetPageCount(), last + 1);
  EXPECT_FALSE(shell.progress.empty()) << "the progress display ran";
}

TEST_F(RelayoutTest, CaretOnALineWithoutHeightMovesOn) {
  SmallPages();
  NumberedLines(10);
  CMainView& v = Open(420, 700);
  doc->LayOutAll();
  // A line that takes no room (as a line of page codes alone does).
  doc->m_lineHeights.SetAt(4, 0);
  v.SetCaretLineColumn(4, 2);
  EXPECT_EQ(v.m_nCaretLine, 5);
  EXPECT_EQ(v.m_nCaretColumn, 2);
}

}  // namespace
}  // namespace pagetest
