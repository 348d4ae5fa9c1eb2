// The document window: its static splitter's three editing modes and two
// arrangements, the 2 x 2 text splitter whose panes scroll together per row
// and column, the text windows' scroll bars, the display toggles and the
// title markers of coded documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "dialogs/controls/bmp_button.h"
#include "dialogs/controls/control_messages.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/launcher.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "textcore/codes.h"
#include "zentrix/frontend/documents.h"

namespace apptest {
namespace {

using app::CChildFrame;
using app::CEFADView;
using app::CMySplitterWnd;
using app::CStaticSplitterWnd;
using platform::G;

// A two-byte print-control code as the text stores it.
std::string StoredCode(int codeClass, int parameter) {
  // The parameter byte comes first and the class byte second, lowered by 0x60: class 0x92 with
  // parameter 0x85 is stored as the bytes 0x85, 0x32.
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

// ---------------------------------------------------------------------------
// Scroll bar settings.

struct VerticalCase {
  // The input of one row of the table below; expected holds the bar's lowest value, highest value,
  // page size and thumb position, in that order.
  int lastLine;
  int visibleRows;
  int topLine;
  int factor;
  app::ScrollBarSetting expected;
};

TEST(TextViewScrollBars, VerticalBarCountsInStepsOfTheFactor) {
  // The rows sit on both sides of the steps of the factor, which fits lastLine / 32000 + 1: 31999
  // still gives 1, 32000 gives 2. The highest value is rounded up (99999 / 4 gives 25000), the
  // thumb position down (4001 / 4 gives 1000). The page fits visibleRows - 1 divided by the factor
  // and rounded up, so 30 rows give 29 / 4, that is 8, and 2 rows still give a page of 1.
  const VerticalCase cases[] = {
      {0, 20, 0, 1, {0, 0, 19, 0}},
      {31999, 20, 100, 1, {0, 31999, 19, 100}},
      {32000, 20, 100, 2, {0, 16000, 10, 50}},
      {99999, 30, 4001, 4, {0, 25000, 8, 1000}},
      {99999, 2, 0, 4, {0, 25000, 1, 0}},
      {128000, 42, 128000, 5, {0, 25600, 9, 25600}},
  };
  for (const VerticalCase& c : cases) {
    SCOPED_TRACE(c.lastLine);
    EXPECT_EQ(app::VerticalScrollFactor(c.lastLine), c.factor);
    EXPECT_EQ(app::VerticalScrollSetting(c.lastLine, c.visibleRows, c.topLine), c.expected);
  }
  // A thumb position p of a 100,000-line document stands for line 4p.
  EXPECT_EQ(app::ThumbPositionToLine(0, 99999), 0);
  EXPECT_EQ(app::ThumbPositionToLine(1234, 99999), 4936);
  EXPECT_EQ(app::ThumbPositionToLine(25000, 99999), 100000);
}

TEST(TextViewScrollBars, HorizontalBarRunsToTheWidestLinePlusTwo) {
  EXPECT_EQ(app::HorizontalScrollSetting(120, 80, 6), (app::ScrollBarSetting{0, 122, 80, 6}));
}

TEST(SplitterLayout, IdealSizesMeanNoSpaceOrAllSpace) {
  // An ideal size of -1 gives the first pane nothing. The bar still takes its thickness at
  // position 0, so the second pane gets 600 less the bar and not the full 600.
  const app::TwoPaneLayout none = app::LayOutTwoPanes(600, -1);
  EXPECT_FALSE(none.firstShown);
  EXPECT_TRUE(none.secondShown);
  EXPECT_EQ(none.barPos, 0);
  EXPECT_EQ(none.secondSize, 600 - app::kSplitterBarSize);
  // The opposite extreme: a size no window can have gives the first pane everything but the bar,
  // which then lies at the far edge and stays within reach of the mouse.
  const app::TwoPaneLayout all = app::LayOutTwoPanes(600, app::kLargestInt);
  EXPECT_TRUE(all.firstShown);
  EXPECT_FALSE(all.secondShown);
  EXPECT_EQ(all.barPos, 600 - app::kSplitterBarSize);
  // With an ordinary size the first pane gets just what it asks for, and the bar and the second
  // pane share the rest, so that the three together fill the 600 pixels without a gap.
  const app::TwoPaneLayout half = app::LayOutTwoPanes(600, 300);
  EXPECT_TRUE(half.firstShown && half.secondShown);
  EXPECT_EQ(half.firstSize, 300);
  EXPECT_EQ(half.secondPos, 300 + app::kSplitterBarSize);
  EXPECT_EQ(half.secondPos + half.secondSize, 600);
}

// ---------------------------------------------------------------------------
// A document window on a sized main window area.

class ChildFrameTest : public ::testing::Test {
 protected:
  // Dragging or switching the panes stores the layout the next window
  // starts with; every case starts from the same one.
  efadtest::ScopedValue<std::int32_t> layout_{document::theAppSettings.windowLayout,
                                              document::theAppSettings.windowLayout};

  // The application object has to exist before any widget is made. The window itself is left to
  // Open(), so a case can change settings or lines first and have the new window start from them.
  void SetUp() override {
    efadtest::EnsureQtApp();
    doc_ = std::make_unique<document::CEFADDoc>();
    doc_->SetTitle("plan.vtd");
    SetLineCount(200);
  }
  // The window was built on a reference to the document, so the area, which owns the window, has
  // to go before the document does.
  void TearDown() override {
    area_.reset();
    doc_.reset();
  }

  void SetLineCount(int n) {
    doc_->m_lines.RemoveAll();
    // The text of a line starts after one leading byte, here 0x0A; a test that writes a line
    // itself has to put that byte in front too.
    for (int i = 0; i < n; ++i) doc_->m_lines.Add("\x0A" + std::string("line ") + std::to_string(i));
    doc_->m_lines.ResetModifiedRange();
  }

  // Opens the document's window, filling an area of the given size.
  CChildFrame* Open(int width = 900, int height = 700) {
    // A second call in the same case replaces the area and with it the earlier window, so pointers
    // to the old window or its panes must not be used after it.
    area_ = std::make_unique<QMdiArea>();
    area_->resize(width, height);
    // Made without a parent and then handed to the area, which owns it from addSubWindow on;
    // frame_ only points to it and must not be deleted.
    frame_ = new CChildFrame(*doc_);
    area_->addSubWindow(frame_);
    area_->show();
    frame_->showMaximized();
    // Showing and maximizing take effect through events. They are handled here so that the sizes
    // the cases read and halve are the final ones.
    QApplication::processEvents();
    return frame_;
  }

  // This and Text() go through frame_, so they can be used only after Open().
  CStaticSplitterWnd& Static() { return *frame_->StaticSplitter(); }
  CMySplitterWnd& Text() { return *frame_->TextSplitter(); }

  // Splits the text windows into two rows and two columns.
  void SplitFour() {
    // The positions are taken from the present size, so the split depends on the window having
    // been laid out. Panes are addressed as (row, column) from here on.
    ASSERT_TRUE(Text().SplitRow(Text().height() / 2));
    ASSERT_TRUE(Text().SplitColumn(Text().width() / 2));
    QApplication::processEvents();
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) ASSERT_NE(Text().GetPane(r, c), nullptr);
  }

  // Declared before the area, so that even without TearDown() the reverse order of destruction
  // would take the window away before its document.
  std::unique_ptr<document::CEFADDoc> doc_;
  std::unique_ptr<QMdiArea> area_;
  CChildFrame* frame_ = nullptr;
};

TEST_F(ChildFrameTest, StartsWithTheTextPaneOnlyAfterADragThatLeftText) {
  // The value has to be in place before Open(), since the new window chooses its starting mode
  // from it. The scoped object puts the old value back when the case ends.
  efadtest::ScopedValue<std::int32_t> flag(document::theAppSettings.windowLayout, 0);
  Open();
  // The modes as these cases show them: 1 is page and text together, 2 the page alone, 3 the text
  // alone. The stored layout 0 starts in mode 3.
  EXPECT_EQ(Static().GetViewMode(), 3);
  EXPECT_FALSE(frame_->PageFrame()->isVisible());
  EXPECT_TRUE(frame_->TextSplitter()->isVisible());
  EXPECT_EQ(frame_->GetActiveView(), frame_->FirstTextView());
}

TEST_F(ChildFrameTest, PageOnlyStartShowsThePagePane) {
  efadtest::ScopedValue<std::int32_t> flag(document::theAppSettings.windowLayout, 1);
  Open();
  EXPECT_NE(Static().GetViewMode(), 3);
  EXPECT_TRUE(frame_->PageFrame()->isVisible());
  // Opening a window reads the stored layout and leaves it as it was; it is dragging or switching
  // the panes that writes it.
  EXPECT_EQ(document::theAppSettings.windowLayout, 1);
}

TEST_F(ChildFrameTest, DragWithinFortyPixelsOfAnEdgeHidesThatPane) {
  efadtest::ScopedValue<std::int32_t> flag(document::theAppSettings.windowLayout, 0);
  Open();
  const int h = Static().height();
  // The height must be well over twice the 40 pixel margin, or the positions near the top, in the
  // middle and near the bottom would run into each other.
  ASSERT_GT(h, 200);
  Static().SetViewMode(1);
  EXPECT_EQ(Static().GetViewMode(), 1);
  EXPECT_TRUE(frame_->PageFrame()->isVisible() && frame_->TextSplitter()->isVisible());
  EXPECT_EQ(Static().BarRect().top(), h / 2);

  // Near the bottom: the text pane goes, the next window starts page only.
  Static().TrackRowSize(h - 39, 0);
  // 39 pixels are left below the bar, one less than the 40 a pane needs, so the text pane is
  // hidden and the mode becomes 2. The active view has to move to the page with it, since a hidden
  // pane cannot take the keys.
  EXPECT_EQ(Static().GetViewMode(), 2);
  EXPECT_FALSE(frame_->TextSplitter()->isVisible());
  EXPECT_EQ(document::theAppSettings.windowLayout, 1);
  EXPECT_EQ(frame_->GetActiveView(), frame_->PageView());

  // 40 pixels away from the bottom both stay.
  Static().TrackRowSize(h - 40, 0);
  EXPECT_EQ(Static().GetViewMode(), 1);
  // The stored value only tells whether the text was left out: it goes back to 0 for the combined
  // view, just as it is 0 for the text alone.
  EXPECT_EQ(document::theAppSettings.windowLayout, 0);

  // Near the top: the page pane goes.
  Static().TrackRowSize(39, 0);
  EXPECT_EQ(Static().GetViewMode(), 3);
  EXPECT_FALSE(frame_->PageFrame()->isVisible());
  EXPECT_EQ(document::theAppSettings.windowLayout, 0);
  EXPECT_EQ(frame_->GetActiveView(), frame_->FirstTextView());
}

TEST_F(ChildFrameTest, MouseDragOfTheBarToTheTopLeavesTheTextPane) {
  // Starts from 1 so that the 0 expected at the end can only have been written by the drag.
  efadtest::ScopedValue<std::int32_t> flag(document::theAppSettings.windowLayout, 1);
  Open();
  Static().SetViewMode(1);
  // The middle of the bar is asked for instead of computed, so the press lands on it whatever its
  // thickness is. The hit test confirms it before the drag relies on it.
  const QPoint onBar = Static().BarRect().center();
  ASSERT_EQ(Static().HitTest(onBar), app::kHitRowBar);
  EXPECT_FALSE(Static().NeedTipText(onBar).empty());
  EXPECT_TRUE(Static().NeedTipText(QPoint(5, 5)).empty());
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, Static().mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&Static(), &e);
  };
  // Press, move and release have to come in this order for the splitter to see a drag. The release
  // carries no held buttons, as Qt reports it once the button is up. Position 12 lies within the
  // 40 pixels at the top, so the page pane goes.
  send(QEvent::MouseButtonPress, onBar, Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(onBar.x(), 12), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(onBar.x(), 12), Qt::NoButton);
  EXPECT_EQ(Static().GetViewMode(), 3);
  EXPECT_EQ(document::theAppSettings.windowLayout, 0);
}

TEST_F(ChildFrameTest, DoubleClickOnTheBarSwitchesBetweenTextOnlyAndCombined) {
  Open();
  Static().SetViewMode(1);
  Static().OnLButtonDblClk(Static().BarRect().center());
  EXPECT_EQ(Static().GetViewMode(), 3);
  // The bar now lies at the top edge.
  EXPECT_EQ(Static().BarRect().top(), 0);
  // The rectangle is asked for again because the first double click moved the bar; the old centre
  // would miss it.
  Static().OnLButtonDblClk(Static().BarRect().center());
  EXPECT_EQ(Static().GetViewMode(), 1);
  EXPECT_EQ(Static().BarRect().top(), Static().height() / 2);
}

TEST_F(ChildFrameTest, ArrangementPutsTheTextLeftAndThePageRightAndBack) {
  Open();
  Static().SetViewMode(1);
  Static().ToggleArrangement();
  // Turning the arrangement also changes the order of the panes: stacked, the page is the first
  // pane, and side by side the text is. Code that uses GetPane() has to allow for that.
  ASSERT_TRUE(Static().IsSideBySide());
  EXPECT_EQ(Static().GetPane(0, 0), frame_->TextSplitter());
  EXPECT_EQ(Static().GetPane(0, 1), frame_->PageFrame());
  EXPECT_EQ(frame_->TextSplitter()->x(), 0);
  EXPECT_EQ(frame_->TextSplitter()->width(), Static().width() / 2);
  EXPECT_GT(frame_->PageFrame()->x(), frame_->TextSplitter()->width());
  EXPECT_EQ(Static().GetViewMode(), 1);

  // Side by side: the left edge hides the text, the right edge the page.
  const int w = Static().width();
  Static().TrackColumnSize(20, 0);
  // Dragging to the near edge gives mode 2 here but mode 3 in the stacked arrangement. The mode
  // names the pane that is left, not its place, so it follows the swapped order.
  EXPECT_EQ(Static().GetViewMode(), 2);
  EXPECT_EQ(document::theAppSettings.windowLayout, 1);
  Static().TrackColumnSize(w - 20, 0);
  EXPECT_EQ(Static().GetViewMode(), 3);
  EXPECT_EQ(document::theAppSettings.windowLayout, 0);

  // Back to the middle first, so that both panes are shown when the arrangement is turned and the
  // halves can be checked afterwards.
  Static().TrackColumnSize(w / 2, 0);
  Static().ToggleArrangement();
  EXPECT_FALSE(Static().IsSideBySide());
  EXPECT_EQ(Static().GetPane(0, 0), frame_->PageFrame());
  EXPECT_EQ(Static().GetPane(1, 0), frame_->TextSplitter());
  EXPECT_EQ(frame_->PageFrame()->height(), Static().height() / 2);
}

// ---------------------------------------------------------------------------
// The text splitter.

TEST_F(ChildFrameTest, SplitPanesShowTheSameDocumentAndFindTheirSiblings) {
  Open();
  SplitFour();
  CEFADView* p00 = Text().GetPane(0, 0);
  CEFADView* p11 = Text().GetPane(1, 1);
  EXPECT_EQ(p11->GetDocument(), doc_.get());
  int rows = 0, cols = 0, row = 0, col = 0;
  // The four results come back through the references: the number of rows and columns first, then
  // the place of the pane, both counted from 0.
  frame_->FindTextPane(p11, rows, cols, row, col);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  // The flag picks the direction: false gives the pane beside it in the same row, true the one
  // above or below in the same column.
  EXPECT_EQ(frame_->GetSiblingTextPane(p00, false), Text().GetPane(0, 1));
  EXPECT_EQ(frame_->GetSiblingTextPane(p00, true), Text().GetPane(1, 0));
  // A window that is not a pane of ours is found in no row.
  CEFADView stranger(*doc_, nullptr);
  frame_->FindTextPane(&stranger, rows, cols, row, col);
  // A row equal to the number of rows means not found, so a caller has to compare the two before
  // it uses the row as an index.
  EXPECT_EQ(row, rows);
  EXPECT_EQ(frame_->GetSiblingTextPane(&stranger, false), nullptr);
}

TEST_F(ChildFrameTest, ScrollingLinesMovesTheRowSiblingAndColumnsTheColumnSibling) {
  Open();
  SplitFour();
  CEFADView* p00 = Text().GetPane(0, 0);
  CEFADView* p01 = Text().GetPane(0, 1);
  CEFADView* p10 = Text().GetPane(1, 0);
  CEFADView* p11 = Text().GetPane(1, 1);

  // The first argument counts columns, the second lines, and the result 1 says that something
  // moved. Top lines are kept in the document by pane row and left columns by pane column, which
  // is why panes in one row share their line.
  EXPECT_EQ(p00->ScrollTextPane(0, 5), 1);
  EXPECT_EQ(doc_->m_paneTopLine[0], 5);
  EXPECT_EQ(doc_->m_paneTopLine[1], 0);
  // The pane beside it was repainted at the new line; the row below not.
  EXPECT_EQ(p00->Screen().topLine, 5);
  EXPECT_EQ(p01->Screen().topLine, 5);
  EXPECT_EQ(p10->Screen().topLine, 0);
  EXPECT_EQ(p11->Screen().topLine, 0);

  EXPECT_EQ(p00->ScrollTextPane(4, 0), 1);
  EXPECT_EQ(doc_->m_paneLeftColumn[0], 4);
  // The sibling below shares left column 0 and follows, while both panes of the right column keep
  // their own value.
  EXPECT_EQ(p10->Screen().leftColumn, 4);
  EXPECT_EQ(p01->Screen().leftColumn, 0);
  EXPECT_EQ(p11->Screen().leftColumn, 0);

  // A scroll that changes nothing reports it.
  EXPECT_EQ(p00->ScrollTextPane(-20, 0) + p00->ScrollTextPane(-4, 0), 1);
  // Of the two calls above just one can move the pane, from column 4 to 0, so their results add up
  // to 1 in whichever order they run. At column 0 a further step to the left has nowhere to go.
  EXPECT_EQ(p00->ScrollTextPane(-2, 0), 0);
}

TEST_F(ChildFrameTest, ScrollBarsOfARowAndAColumnMoveTheirPanes) {
  Open();
  SplitFour();
  // True asks for the vertical bar of a row, false for the horizontal bar of a column; the number
  // is that of the row or column.
  QScrollBar* row1 = Text().ScrollBar(true, 1);
  ASSERT_NE(row1, nullptr);
  ASSERT_TRUE(Text().GetScrollStyle() & app::kStyleVScroll);
  row1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(doc_->m_paneTopLine[1], 1);
  EXPECT_EQ(doc_->m_paneTopLine[0], 0);
  EXPECT_EQ(Text().GetPane(1, 1)->Screen().topLine, 1);
  EXPECT_EQ(row1->value(), 1);

  QScrollBar* col1 = Text().ScrollBar(false, 1);
  col1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // One step of the horizontal bar moves two columns, while one step of the vertical bar above
  // moved a single line.
  EXPECT_EQ(doc_->m_paneLeftColumn[1], 2);
  EXPECT_EQ(Text().GetPane(0, 1)->Screen().leftColumn, 2);
  EXPECT_EQ(Text().GetPane(1, 1)->Screen().leftColumn, 2);
  EXPECT_EQ(doc_->m_paneLeftColumn[0], 0);
}

TEST_F(ChildFrameTest, ThumbOfALongDocumentScrollsToFourTimesItsPosition) {
  // Set before the window is opened. The last line is 99999, which gives a factor of 4 and so a
  // highest value of 25000.
  SetLineCount(100000);
  Open();
  CEFADView* view = frame_->FirstTextView();
  view->RedrawTextPanes(1);
  QScrollBar* bar = Text().ScrollBar(true, 0);
  ASSERT_TRUE(bar->isVisible());
  // Qt's range ends at the thumb's last position: 25,000 + 1 - page.
  EXPECT_EQ(bar->maximum() + bar->pageStep() - 1, 25000);
  bar->setSliderPosition(1234);
  EXPECT_EQ(doc_->m_paneTopLine[0], 4936);
  EXPECT_EQ(view->Screen().topLine, 4936);
  EXPECT_EQ(bar->value(), 1234);
}

TEST_F(ChildFrameTest, PagingStopsNearTheEndWhileSingleLinesGoOn) {
  SetLineCount(50);
  Open();
  CEFADView* view = frame_->FirstTextView();
  view->RedrawTextPanes(1);
  const int rows = view->Screen().visibleRows;
  ASSERT_GT(rows, 10);
  // The last line is 49, and paging stops where three lines more than that would fill the window:
  // with 30 rows the end is 49 + 3 - 30 = 22. In a window taller than the text the limit is 0.
  const int end = std::max(0, 49 + 3 - rows);
  // Many more pages than 50 lines can need, so the loop surely ends at the limit and not short of
  // it.
  for (int i = 0; i < 20; ++i) view->OnVScroll(app::kScrollPageDown, 0);
  EXPECT_EQ(doc_->m_paneTopLine[0], end);
  view->OnVScroll(app::kScrollLineDown, 0);
  EXPECT_EQ(doc_->m_paneTopLine[0], end + 1);
  // Paging never goes back.
  view->OnVScroll(app::kScrollPageDown, 0);
  EXPECT_EQ(doc_->m_paneTopLine[0], end + 1);
  view->OnVScroll(app::kScrollPageUp, 0);
  EXPECT_EQ(doc_->m_paneTopLine[0], std::max(0, end + 1 + (1 - rows) / 2));
}

TEST_F(ChildFrameTest, LeftColumnStopsBeforeTheLastReachableColumn) {
  Open();
  CEFADView* view = frame_->FirstTextView();
  view->RedrawTextPanes(1);
  const int columns = view->Screen().visibleColumns;
  view->SetScrollPositions(5000, -99, false);
  // A position far too large is brought back to the last one that still fills the window with
  // columns. The relative scroll that follows meets the same limit and changes nothing.
  EXPECT_EQ(doc_->m_paneLeftColumn[0], app::kLastDisplayColumn - columns);
  view->ScrollTextPane(100, 0);
  EXPECT_EQ(doc_->m_paneLeftColumn[0], app::kLastDisplayColumn - columns);
  // The horizontal thumb lands on even columns.
  view->OnHScroll(app::kScrollThumbTrack, 37);
  EXPECT_EQ(doc_->m_paneLeftColumn[0], 36);
}

TEST_F(ChildFrameTest, RowOrColumnDraggedBelowItsMinimumGoes) {
  // Started on the text windows, one of which stays active.
  efadtest::ScopedValue<std::int32_t> flag(document::theAppSettings.windowLayout, 0);
  Open();
  SplitFour();
  // Different top lines for the two rows, so that it can be told afterwards which row's position
  // was kept.
  doc_->m_paneTopLine = {3, 9};
  Text().TrackRowSize(2, 0);
  EXPECT_EQ(Text().GetRowCount(), 1);
  // The lower row moved up with its position.
  EXPECT_EQ(doc_->m_paneTopLine[0], 9);
  EXPECT_EQ(Text().GetColumnCount(), 2);
  Text().TrackColumnSize(Text().width() - 5, 0);
  EXPECT_EQ(Text().GetColumnCount(), 1);
  // Checked for null first, as the comparison below would also hold if both pointers were null.
  EXPECT_NE(frame_->GetActiveView(), nullptr);
  EXPECT_EQ(frame_->GetActiveView(), Text().GetPane(0, 0));
}

TEST_F(ChildFrameTest, ScrollBarsOptionOffHidesTheBars) {
  efadtest::ScopedValue<std::int32_t> stored(document::theAppSettingsExtra.textViewToggle80, 1);
  Open();
  CEFADView* view = frame_->FirstTextView();
  view->RedrawTextPanes(1);
  EXPECT_TRUE(Text().GetScrollStyle() & app::kStyleVScroll);
  // The command changes the window's own switch and the stored default together, so windows opened
  // later start without bars too. Setting the option to 1 before Open() makes this command the one
  // that turns it off.
  ASSERT_TRUE(view->OnCommand(32776));
  EXPECT_EQ(frame_->m_textScrollBars, 0);
  EXPECT_EQ(document::theAppSettingsExtra.textViewToggle80, 0);
  EXPECT_EQ(Text().GetScrollStyle(), 0u);
  EXPECT_FALSE(Text().ScrollBar(true, 0)->isVisible());
  EXPECT_EQ(view->CommandCheck(32776), 0);
}

// ---------------------------------------------------------------------------
// Settings, toggles, cursor zones and the title.

TEST_F(ChildFrameTest, NewFrameCopiesTheTextWindowDefaults) {
  auto& extra = document::theAppSettingsExtra;
  efadtest::ScopedValue<std::uint16_t> font(extra.textFontValue1, 530);
  efadtest::ScopedValue<std::int32_t> grid(extra.textViewToggle68, 1);
  efadtest::ScopedValue<std::int32_t> ruler(extra.textViewToggle72, 0);
  efadtest::ScopedValue<std::int32_t> status(extra.textViewToggle76, 0);
  // Pairs of stored and used color schemes: 3, 9 and 15 are taken over as they are, while 0, 10
  // and -2 are replaced by 7. The window is opened anew for each pair because it copies the
  // settings when it is made.
  for (const auto& [stored, used] : {std::pair{3, 3}, {0, 7}, {10, 7}, {15, 15}, {-2, 7}, {9, 9}}) {
    efadtest::ScopedValue<std::int32_t> scheme(extra.textViewSetting64, stored);
    Open();
    EXPECT_EQ(frame_->m_colorScheme, used) << stored;
    EXPECT_EQ(frame_->m_fontCode, 530);
    EXPECT_EQ(frame_->m_grid, 1);
    EXPECT_EQ(frame_->m_textRuler, 0);
    EXPECT_EQ(frame_->m_statusColumn, 0);
    EXPECT_EQ(frame_->m_textRefresh, 0);
  }
}

TEST_F(ChildFrameTest, StatusColumnShowsOnlyInTheRightColumn) {
  efadtest::ScopedValue<std::int32_t> status(document::theAppSettingsExtra.textViewToggle76, 1);
  Open();
  CEFADView* view = frame_->FirstTextView();
  EXPECT_TRUE(view->ShowsStatusColumn());
  view->RedrawTextPanes(1);
  const int w = view->width();
  // Two pixels from the right edge lies in the status column, where the arrow is shown; the middle
  // of the pane is text.
  EXPECT_EQ(view->OnSetCursor(QPoint(w - 2, 40)), Qt::ArrowCursor);
  EXPECT_EQ(view->OnSetCursor(QPoint(w / 2, 40)), Qt::IBeamCursor);
  ASSERT_TRUE(Text().SplitColumn(Text().width() / 2));
  EXPECT_FALSE(view->ShowsStatusColumn());
  EXPECT_TRUE(Text().GetPane(0, 1)->ShowsStatusColumn());
  // After the split the left pane has no status column, so the same distance from its right edge
  // is now text.
  EXPECT_EQ(view->OnSetCursor(QPoint(view->width() - 2, 40)), Qt::IBeamCursor);
  // The toggle turns it off everywhere and keeps the default.
  Text().GetPane(0, 1)->ToggleStatusColumn();
  EXPECT_FALSE(Text().GetPane(0, 1)->ShowsStatusColumn());
  EXPECT_EQ(document::theAppSettingsExtra.textViewToggle76, 0);
}

TEST_F(ChildFrameTest, ShowingCodesKeepsTheCaretOnTheSameCharacter) {
  const std::string code = StoredCode(0x92, 0x85);
  // The columns the code takes when codes are shown; the expected carets are built from it, so
  // they do not depend on the name's length.
  const int name =
      textcore::ControlCodeNameWidth(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]));
  ASSERT_GT(name, 1);
  // The leading byte is a literal of its own because a and b are hexadecimal digits: written
  // together, they would be read as part of the escape.
  doc_->m_lines.SetAt(0,
                      "\x0A"
                      "ab" +
                          code + G("中") + "d");
  Open();
  CEFADView* view = frame_->FirstTextView();
  view->RedrawTextPanes(1);
  doc_->m_showCodes = 0;
  struct Case {
    bool shownBefore;
    int caretBefore;
    int caretAfter;
  };
  // With codes hidden the code takes no column: a and b are at 0 and 1, the double-byte character
  // at 2 and 3, d at 4, and the line ends at 5. Shown, everything after b moves right by the
  // name's width. A caret at 10 is 5 past the end, so it goes to the new end, 2 + name + 3, plus
  // 5.
  const Case cases[] = {
      {false, 2, 2},                  // on the code: its start
      {false, 4, 2 + name + 2},       // on "d"
      {false, 3, 2 + name},           // inside the double-byte character: its start
      {false, 10, 2 + name + 3 + 5},  // past the end: the same distance
      {true, 3, 2},                   // inside the code's name: the code's place
      {true, 2 + name, 2},            // on the character after it
      {true, 2 + name + 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caretBefore);
    // The state is set directly for each case, without moving the caret, so that the toggle below
    // runs in the direction the case wants.
    doc_->m_showCodes = c.shownBefore ? 1 : 0;
    view->Screen().caretColumn = c.caretBefore;
    view->Screen().caretRow = 0;
    view->ToggleShowCodes();
    EXPECT_EQ(doc_->m_showCodes, c.shownBefore ? 0 : 1);
    // The screen's caret column counts from the pane's left edge; the left column is added to get
    // the column in the line, in case the toggle scrolled the pane.
    EXPECT_EQ(view->Screen().caretColumn + doc_->m_paneLeftColumn[0], c.caretAfter);
  }
}

TEST_F(ChildFrameTest, ActivatingATextPaneEndsLineDrawing) {
  Open();
  ASSERT_TRUE(Text().SplitRow(Text().height() / 2));
  doc_->m_lineDrawMode = 2;
  CEFADView* lower = Text().GetPane(1, 0);
  // Leftovers of half-finished input, set by hand: a remembered command and the first byte of a
  // double-byte character. Activating the pane has to drop both, or the next key would be joined
  // to input from before.
  lower->m_lastCommandCode = 0x3132;
  lower->m_pendingLeadByte = 0xB0;
  frame_->SetActiveView(lower);
  EXPECT_EQ(doc_->m_lineDrawMode, 0);
  EXPECT_EQ(lower->m_lastCommandCode, -1);
  EXPECT_EQ(lower->m_pendingLeadByte, 0);
  EXPECT_EQ(frame_->ActiveTextView(), lower);
  // The window passes its focus on to the active view.
  EXPECT_EQ(frame_->widget()->focusProxy(), lower);
  frame_->SetActiveView(frame_->PageView());
  // The focus proxy changes with the active view, so giving the window the focus sends the keys to
  // the page. No text view is active then, and callers of ActiveTextView() have to expect null.
  EXPECT_EQ(frame_->widget()->focusProxy(), frame_->PageView());
  EXPECT_EQ(frame_->ActiveTextView(), nullptr);
}

TEST_F(ChildFrameTest, ViewArrangementCommands) {
  Open();
  Static().SetViewMode(1);
  // In combined mode 32830 switches the arrangement; elsewhere it restores
  // the combined mode.
  ASSERT_TRUE(frame_->OnCommand(32830));
  EXPECT_TRUE(Static().IsSideBySide());
  ASSERT_TRUE(frame_->OnCommand(32830));
  EXPECT_FALSE(Static().IsSideBySide());
  ASSERT_TRUE(frame_->OnCommand(32827));
  EXPECT_EQ(Static().GetViewMode(), 2);
  EXPECT_EQ(frame_->UpdateCommand(32827, false).check, 1);
  EXPECT_EQ(frame_->UpdateCommand(32828, false).check, 0);
  // Given from the page-only mode, the command just brings back both panes; it takes a second one,
  // from the combined mode, to turn the arrangement.
  ASSERT_TRUE(frame_->OnCommand(32830));
  EXPECT_EQ(Static().GetViewMode(), 1);
  EXPECT_FALSE(Static().IsSideBySide());

  // Switching the editing window: from combined to text only, then page
  // only and back. Text only asks the text window to place its caret.
  doc_->m_caretLine = 120;
  doc_->m_caretOffset = 2;
  ASSERT_TRUE(frame_->OnCommand(32794));
  EXPECT_EQ(Static().GetViewMode(), 3);
  EXPECT_EQ(doc_->m_placeCaretOnSize, 0);  // taken by the size change
  CEFADView* view = frame_->FirstTextView();
  EXPECT_LE(doc_->m_paneTopLine[0], 120);
  EXPECT_GT(doc_->m_paneTopLine[0] + view->Screen().visibleRows, 120);
  // From here the command alternates between modes 3 and 2; the combined mode is a starting point
  // it does not return to.
  ASSERT_TRUE(frame_->OnCommand(32794));
  EXPECT_EQ(Static().GetViewMode(), 2);
  ASSERT_TRUE(frame_->OnCommand(32794));
  EXPECT_EQ(Static().GetViewMode(), 3);
}

TEST_F(ChildFrameTest, StatePanesShowTheEditingSwitches) {
  Open();
  struct Case {
    int id;
    int typeset, insert, lock;
    const char* text;
  };
  // Command 190 goes by the typesetting mode, 191 by the insert mode and 192 by the line lock; the
  // other values in a row are there to fill it.
  const Case cases[] = {
      {190, 0, 1, 1, "不排"}, {190, 1, 1, 1, "排软"},   {190, 2, 1, 1, "排硬"},   {191, 0, 1, 1, "插入"},
      {191, 0, 0, 1, "改写"}, {192, 0, 1, 1, "线保护"}, {192, 0, 1, 0, "不锁线"},
  };
  for (const Case& c : cases) {
    doc_->m_typesetMode = static_cast<std::uint8_t>(c.typeset);
    doc_->m_insertMode = c.insert;
    doc_->m_lineLock = c.lock;
    // True asks on behalf of a status pane and brings a text, false on behalf of a menu and brings
    // a check mark. The text is in GBK and is converted before it is compared with the UTF-8
    // table.
    const CChildFrame::CommandState pane = frame_->UpdateCommand(c.id, true);
    ASSERT_TRUE(pane.hasText);
    EXPECT_EQ(platform::GbkToUtf8(pane.text), c.text);
    const CChildFrame::CommandState menu = frame_->UpdateCommand(c.id, false);
    EXPECT_FALSE(menu.hasText);
    if (c.id == 191) {
      EXPECT_EQ(menu.check, c.insert);
    }
    if (c.id == 192) {
      EXPECT_EQ(menu.check, c.lock);
    }
  }
  // Another typesetting value leaves the pane's text as it was.
  doc_->m_typesetMode = 3;
  // Modes 0, 1 and 2 have a text of their own; for another value hasText is false, and the caller
  // must then leave the pane alone.
  EXPECT_FALSE(frame_->UpdateCommand(190, true).hasText);
}

TEST_F(ChildFrameTest, ForwardedCommandsAreEnabledByTheDocumentsState) {
  Open();
  EXPECT_TRUE(frame_->UpdateCommand(32834, false).enabled);
  EXPECT_FALSE(frame_->UpdateCommand(57643, false).enabled);  // nothing to undo
  EXPECT_FALSE(frame_->UpdateCommand(57644, false).enabled);
  doc_->m_typesetMode = 0;
  EXPECT_FALSE(frame_->UpdateCommand(32925, false).enabled);
  doc_->m_typesetMode = 1;
  EXPECT_TRUE(frame_->UpdateCommand(32926, false).enabled);
  doc_->m_blockType = document::kCharBlock;
  // The kind of block decides here: a character block disables the command, a temporary block
  // enables it.
  EXPECT_FALSE(frame_->UpdateCommand(32927, false).enabled);
  doc_->m_blockType = document::kTemporaryBlock;
  EXPECT_TRUE(frame_->UpdateCommand(32927, false).enabled);
  EXPECT_FALSE(frame_->UpdateCommand(32896, false).enabled);  // no jumps yet
}

TEST_F(ChildFrameTest, PageFrameLaysOutRulersBarsAndThePageWindow) {
  Open(700, 600);
  Static().SetViewMode(1);
  app::CMainViewFrame* page = frame_->PageFrame();
  pageview::CMainView* view = page->PageView();
  const int r = document::theAppSettings.pageFrameRuler;
  const int bar = page->VerticalBar()->width();
  page->UpdateScrollBars();
  // The page is wider than the pane: the horizontal bar shows.
  ASSERT_LT(page->width(), view->GetPageExtent(0).cx);
  EXPECT_EQ(page->m_hBarVisible, 1);
  // The page window gets what the ruler and the bar leave in each direction. With a ruler of 20
  // and a bar of 16, a frame 700 wide would leave 700 - 20 - 16 = 664. The two rulers run along
  // exactly this rectangle, so their scales line up with the page.
  EXPECT_EQ(view->geometry(), QRect(r, r, page->width() - r - bar, page->height() - r - bar));
  EXPECT_EQ(page->HorizontalRuler()->geometry(), QRect(r, 0, page->width() - r - bar, r));
  EXPECT_EQ(page->VerticalRuler()->geometry(), QRect(0, r, r, page->height() - r - bar));
  EXPECT_EQ(page->CornerButton()->geometry().topLeft(), QPoint(page->width() - bar, page->height() - bar));
  // The corner button is the program's bitmap button: bitmap 133 drawn on
  // its face, its tip given to the program's tip window.
  dialogs::CBmpButton* corner = page->CornerButton();
  EXPECT_EQ(corner->ControlId, app::kPageCornerButtonId);
  EXPECT_FALSE(corner->Up.isNull());
  dialogs::NeedTipTextEvent tip(QPoint(1, 1));
  // sendEvent returns after the button has handled the event, so the text it filled in can be read
  // straight away.
  QApplication::sendEvent(corner, &tip);
  EXPECT_EQ(tip.text, G("到上次修改后位置"));

  // Without rulers the page window starts at the frame's corner.
  view->m_bShowRulers = 0;
  // Changing the switch alone moves nothing; the frame lays its windows out again in this call,
  // and likewise in UpdateScrollBars() below.
  page->UpdateRulers();
  EXPECT_FALSE(page->HorizontalRuler()->isVisible());
  EXPECT_EQ(view->geometry().topLeft(), QPoint(0, 0));
  // Without scroll bars it takes the whole frame.
  view->m_bShowScrollBars = 0;
  page->UpdateScrollBars();
  EXPECT_FALSE(page->VerticalBar()->isVisible());
  EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), page->size()));
  EXPECT_EQ(page->UpdateHorizontalScrollBar(), 0);
}

TEST_F(ChildFrameTest, WidenAndCalculationItemsFollowTheDocument) {
  Open();
  doc_->m_autoWiden = 1;
  EXPECT_EQ(frame_->UpdateCommand(152, false).check, 1);
  doc_->m_autoCalc = 0;
  EXPECT_EQ(frame_->UpdateCommand(153, false).check, 0);
  doc_->m_autoCalc = 1;
  EXPECT_EQ(frame_->UpdateCommand(153, false).check, 1);
}

class ChildFrameApp : public AppFixture {};

// A document Zentrix writes, opened by EFAD2000, shown in four text windows
// that scroll together per row and column.
TEST_F(ChildFrameApp, ZentrixDocumentInFourTextWindows) {
  const std::string path = ZentrixQuantityDocument();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(Start({path}));
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  // More than ten lines, so that the scroll by 7 at the end has room.
  ASSERT_GT(doc->m_lines.GetSize(), 10);
  CChildFrame* frame = app_->MainFrame()->WindowOf(doc);
  ASSERT_NE(frame, nullptr);
  app_->MainFrame()->resize(1000, 700);
  app_->MainFrame()->show();
  frame->showMaximized();
  QApplication::processEvents();
  // The text gets the whole window before its height and width are halved, so both parts are large
  // enough to stay as panes.
  frame->StaticSplitter()->SetViewMode(3);
  CMySplitterWnd& text = *frame->TextSplitter();
  ASSERT_TRUE(text.SplitRow(text.height() / 2));
  ASSERT_TRUE(text.SplitColumn(text.width() / 2));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      CEFADView* pane = text.GetPane(r, c);
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(pane->GetDocument(), doc);
      pane->RedrawTextPanes(1);
      // Something of the document is drawn.
      const QImage& shown = pane->BackingImage();
      ASSERT_FALSE(shown.isNull());
      // The bottom left pixel serves as the background color, and pixels that differ from it count
      // as ink. The two cells at the right edge are left out of the count, and more than 100 such
      // pixels are asked for, so a few stray marks do not pass as text.
      const QRgb background = shown.pixel(0, shown.height() - 1);
      int ink = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width() - 2 * pane->Screen().cellWidth; ++x) ink += shown.pixel(x, y) != background;
      EXPECT_GT(ink, 100) << r << c;
    }
  text.GetPane(1, 1)->ScrollTextPane(0, 7);
  EXPECT_EQ(text.GetPane(1, 0)->Screen().topLine, 7);
  EXPECT_EQ(text.GetPane(0, 1)->Screen().topLine, 0);
}

TEST_F(ChildFrameTest, SplitCommandMakesFourWindowsAndOneAgain) {
  Open();
  ASSERT_TRUE(frame_->OnCommand(57653));
  EXPECT_EQ(Text().GetRowCount(), 2);
  EXPECT_EQ(Text().GetColumnCount(), 2);
  // The active pane is one of those the next command removes, so the window has to hand the active
  // view to the pane that stays.
  frame_->SetActiveView(Text().GetPane(1, 1));
  ASSERT_TRUE(frame_->OnCommand(57653));
  EXPECT_EQ(Text().GetRowCount(), 1);
  EXPECT_EQ(Text().GetColumnCount(), 1);
  EXPECT_EQ(frame_->GetActiveView(), Text().GetPane(0, 0));
}

TEST_F(ChildFrameTest, CursorZonesOfTheRulersAndMarginMarks) {
  efadtest::ScopedValue<std::int32_t> status(document::theAppSettingsExtra.textViewToggle76, 0);
  Open();
  CEFADView* view = frame_->FirstTextView();
  view->RedrawTextPanes(1);
  // The measures are set by hand after the redraw, so that the mark positions below can be worked
  // out in round numbers whatever font is in use.
  app::TextPaneScreen& s = view->Screen();
  s.topOffset = 12;
  s.leftOffset = 14;
  s.cellWidth = 8;
  doc_->m_typesetMode = 1;
  doc_->m_typesetAutoBounds = 0;
  doc_->m_leftMargin = 5;
  doc_->m_rightMargin = 40;
  // Left mark at (5 - 0 - 1) * 8 + 14 = 46, right mark at 40 * 8 + 14 = 334;
  // each one cell to either side.
  EXPECT_EQ(view->OnSetCursor(QPoint(46, 4)), Qt::SizeHorCursor);
  EXPECT_EQ(view->OnSetCursor(QPoint(38, 4)), Qt::SizeHorCursor);
  // 55 is 9 pixels from the mark at 46, one more than the cell width of 8, while 38 is exactly 8
  // away and still belongs to it.
  EXPECT_EQ(view->OnSetCursor(QPoint(55, 4)), Qt::ArrowCursor);
  EXPECT_EQ(view->OnSetCursor(QPoint(334, 4)), Qt::SizeHorCursor);
  EXPECT_EQ(view->OnSetCursor(QPoint(46, 20)), Qt::IBeamCursor);
  EXPECT_EQ(view->OnSetCursor(QPoint(5, 20)), Qt::ArrowCursor);  // line ruler
  // The marks move with the left column; automatic margins have none.
  doc_->m_paneLeftColumn[0] = 10;
  // With left column 10 the left mark lies at (5 - 10 - 1) * 8 + 14 = -34, outside the pane, and
  // the right mark at (40 - 10) * 8 + 14 = 254.
  EXPECT_EQ(view->OnSetCursor(QPoint(46, 4)), Qt::ArrowCursor);
  EXPECT_EQ(view->OnSetCursor(QPoint(254, 4)), Qt::SizeHorCursor);
  doc_->m_typesetAutoBounds = 1;
  EXPECT_EQ(view->OnSetCursor(QPoint(254, 4)), Qt::ArrowCursor);
}

struct TitleCase {
  std::uint32_t coding;
  const char* password;
  int windows;
  const char* title;
};

TEST(ChildFrameTitle, MarkersOfCodedDocuments) {
  efadtest::EnsureQtApp();
  // Coding 8 puts a diamond in front, 5 and 6 a circle, 0 nothing. The mark is repeated at the end
  // when there is a password other than exactly "@"; otherwise two blanks close the title. With
  // coding 0 the password has no effect. The window's number is added only when the document has
  // more than one window.
  const TitleCase cases[] = {
      {8, "secret", 1, "◆plan.vtd◆"}, {8, "@", 1, "◆plan.vtd  "}, {6, "secret", 1, "●plan.vtd●"},
      {5, "@", 1, "●plan.vtd  "},     {0, "", 1, "plan.vtd  "},   {0, "secret", 1, "plan.vtd  "},
      {0, "", 2, "plan.vtd:2  "},     {8, "@x", 1, "◆plan.vtd◆"},
  };
  for (const TitleCase& c : cases) {
    document::CEFADDoc doc;
    doc.SetTitle("plan.vtd");
    doc.m_fileCoding = c.coding;
    // Cleared first because the copy below brings no closing zero; without this the end of the
    // password would not be marked.
    doc.m_password.fill(0);
    std::copy_n(c.password, std::strlen(c.password), doc.m_password.begin());
    EXPECT_EQ(platform::GbkToUtf8(CChildFrame::BuildFrameTitle(&doc, "", 2, c.windows)), c.title) << c.coding;
  }
  // Without a document the frame's own title is used, closed by the same two blanks.
  EXPECT_EQ(CChildFrame::BuildFrameTitle(nullptr, "frame", 1, 1), "frame  ");
}

TEST_F(ChildFrameTest, WindowTitleFollowsTheDocument) {
  doc_->m_fileCoding = 8;
  doc_->m_password.fill(0);
  doc_->m_password[0] = 'k';
  Open();
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("◆plan.vtd◆"));
  doc_->m_fileCoding = 0;
  // The coding was written straight into the document, which does not tell the window, so the
  // title has to be built again by hand.
  frame_->Refresh();
  // The blanks that close the frame title take no room in a title bar.
  EXPECT_EQ(frame_->windowTitle(), QStringLiteral("plan.vtd"));
}

}  // namespace
}  // namespace apptest
