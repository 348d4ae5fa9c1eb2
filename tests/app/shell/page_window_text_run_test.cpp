// The page window's text through the program's own windows (offscreen):
// the page caret (the marker while a text window has the focus) stands
// where the text window's caret is, in the line and column the text has;
// the pages after a page setup to landscape show what a fresh layout
// shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <string>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "dialogs/page/page_setup_dialog.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view.h"
#include "platform/save_file_chooser.h"
#include "textcore/line_renderer.h"

namespace {

using pageview::CMainView;

class PageWindowTextRunTest : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
    app_->MainFrame()->resize(1000, 900);
    app_->MainFrame()->show();
    QApplication::processEvents();
  }
  app::CChildFrame* WindowOf(const document::CEFADDoc* doc) { return app_->MainFrame()->WindowOf(doc); }
  // Waits (at most two seconds) until the page window has laid out and
  // moved its caret where it was asked to, and `also` holds.
  static void Settle(
      CMainView* view, const std::function<bool()>& also = [] { return true; }) {
    for (int i = 0; i < 200 && (view->m_nPendingLayout != 0 || !also()); ++i) QTest::qWait(10);
    QTest::qWait(20);
  }
  // The titles the 窗口 menu lists, as the user opens it.
  QStringList WindowList() {
    QStringList out;
    for (QAction* a : app_->MainFrame()->menuBar()->actions()) {
      if (!a->menu() || !a->text().contains(QString::fromUtf8("窗口"))) continue;
      emit a->menu()->aboutToShow();
      for (QAction* b : a->menu()->actions())
        if (b->property("efadWindowList").toBool() && !b->isSeparator()) out << b->text();
    }
    return out;
  }
  // The pixels of the window as the screen shows them.
  static QImage ScreenImage(QWidget* w) {
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
  }
  static std::string BoxText(const pageview::CTextBox& box) {
    std::string out;
    for (const std::string& line : box.m_lines) out += platform::GbkToUtf8(line.substr(1)) + "|";
    return out;
  }
};

// --- the page caret ----------------------------------------------------------------------------

TEST_F(PageWindowTextRunTest, PageCaretStandsWhereTheTextWindowsCaretIs) {
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  app::CChildFrame* frame = WindowOf(doc);
  CMainView* view = frame->PageView();
  app::CEFADView* text = frame->FirstTextView();
  frame->SetActiveView(text);
  Settle(view);
  const std::string first(doc->m_lines.Text(0));
  const int codes = static_cast<int>(first.size());  // the new document's codes

  // The caret's cell in the window against the line's laid-out cells: its
  // left edge is the right edge of the characters before its column.
  const auto expectAt = [&](int line, int column, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(view->m_nCaretLine, line);
    EXPECT_EQ(view->m_nCaretColumn, column);
    textcore::LineRenderer& r = *doc->MeasuringEngine();
    ASSERT_TRUE(doc->MeasureLineOnPage(r, line));
    int i = 0;
    while (i <= r.LastCellIndex() && r.Cell(i).column < column) ++i;
    if (i <= r.LastCellIndex()) {
      EXPECT_EQ(view->m_rectCaret.left, r.Cell(i).x) << "on the character at the column";
    } else {
      // Past the text: at most a blank beyond its last character.
      const int end = i > 0 ? r.Cell(i - 1).x + r.Cell(i - 1).width : 0;
      EXPECT_GE(view->m_rectCaret.left, end);
      EXPECT_LT(view->m_rectCaret.left, end + 70);
    }
    // The marker (the text window has the focus) stands on the caret.
    platform::Rect caret{};
    ASSERT_TRUE(view->GetCaretRectInView(caret));
    if (text->hasFocus()) {
      EXPECT_TRUE(view->m_bCaretMarkerShown);
      EXPECT_EQ(view->m_rectCaretMarker.left, caret.left);
      EXPECT_EQ(view->m_rectCaretMarker.bottom, caret.bottom);
    }
  };
  expectAt(0, codes, "a new document");

  QTest::keyClicks(text, "UNTITLEDWORD ");
  Settle(view, [&] { return view->m_nCaretColumn == doc->m_caretOffset; });
  expectAt(0, codes + 13, "typed in the text window");
  for (auto [key, column] : {std::pair{Qt::Key_Home, codes}, std::pair{Qt::Key_Right, codes + 1}}) {
    QTest::keyClick(text, key);
    Settle(view, [&] { return view->m_nCaretColumn == doc->m_caretOffset; });
    expectAt(0, column, "Home, Right");
  }
  QTest::keyClick(text, Qt::Key_End);
  Settle(view, [&] { return view->m_nCaretColumn == doc->m_caretOffset; });
  expectAt(0, doc->m_caretOffset, "End");
  EXPECT_GE(doc->m_caretOffset, codes + 12);
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "second");
  Settle(view, [&] { return view->m_nCaretLine == 1 && view->m_nCaretColumn == doc->m_caretOffset; });
  const std::string second(doc->m_lines.Text(1));
  ASSERT_TRUE(second.ends_with("second")) << second;
  expectAt(1, static_cast<int>(second.size()), "on the second line");
  const int start = static_cast<int>(second.size()) - 6;

  // Typing in the page window itself.
  frame->SetActiveView(view);
  QApplication::processEvents();
  QTest::keyClick(view, Qt::Key_End);
  QTest::keyClicks(view, "ABC");
  Settle(view);
  EXPECT_TRUE(std::string(doc->m_lines.Text(1)).ends_with("secondABC"));
  expectAt(1, start + 9, "typed in the page window");
  QTest::keyClick(view, Qt::Key_Home);
  Settle(view);
  expectAt(1, start, "Home in the page window");
}

// --- page setup to landscape ---------------------------------------------------------------------

TEST_F(PageWindowTextRunTest, PagesAfterPageSetupShowWhatAFreshLayoutShows) {
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  app::CChildFrame* frame = WindowOf(doc);
  app::CEFADView* text = frame->FirstTextView();
  frame->SetActiveView(text);
  QTest::keyClicks(text, "TITLE OF THE REPORT");
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "line of the report with some words in it");
  }
  CMainView* view = frame->PageView();
  frame->SetActiveView(view);
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  Settle(view);

  // What the screen shows of the window equals the pages laid out anew and
  // painted whole (the caret left out). After a scroll by part of a window
  // the moved pixels may stand a pixel off a fresh paint at this zoom: there
  // the page text must show as much ink.
  const auto expectFresh = [&](const char* where, bool exact) {
    SCOPED_TRACE(where);
    Settle(view, [&] { return doc->IsLayoutComplete() != 0; });
    QApplication::processEvents();
    const QImage shown = ScreenImage(view);
    const QRect caret = view->CaretRectOnScreen();
    doc->ResetLayout(0);
    doc->LayOutAll();
    view->RenderNow();
    const QImage fresh = view->BackingImage().convertToFormat(shown.format());
    ASSERT_EQ(shown.size(), fresh.size());
    int differing = 0, inkShown = 0, inkFresh = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (caret.contains(x, y)) continue;
        if (shown.pixel(x, y) != fresh.pixel(x, y)) ++differing;
        if (qGray(shown.pixel(x, y)) < 100) ++inkShown;
        if (qGray(fresh.pixel(x, y)) < 100) ++inkFresh;
      }
    }
    ASSERT_GT(inkFresh, 2000) << "the window shows the page text";
    if (exact) EXPECT_EQ(differing, 0) << "pixels the window shows otherwise than a fresh layout";
    EXPECT_NEAR(inkShown, inkFresh, inkFresh / 50);
    Settle(view);
  };
  for (const char* orientation : {"1189", "1188"}) {
    SCOPED_TRACE(orientation);
    apptest::WhenModal<dialogs::PageFormatDialog>([orientation](dialogs::PageFormatDialog& setup) {
      setup.findChild<QRadioButton*>(QString::fromUtf8(orientation))->click();
      setup.Confirm(1488);  // 确定 并 退出对话框
    });
    ASSERT_TRUE(app_->MainFrame()->OnCommand(32797));
    EXPECT_EQ(doc->m_pageFormat.m_paperWidth > doc->m_pageFormat.m_paperHeight, orientation[3] == '9');
    expectFresh("after the page setup", true);
    // Scrolling down a little moves what is shown and paints the rest.
    view->OnScrollBy(0, 60, true);
    expectFresh("after scrolling", false);
  }
}

}  // namespace
