// The page window's text through the program's own windows (offscreen):
// the page caret (the marker while a text window has the focus) stands
// where the text window's caret is, in the line and column the text has;
// the pages after a page setup to landscape show what a fresh layout
// shows; a text box edited in its own window and saved with F2 keeps its
// text and saves the document that holds it.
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
    if (exact) {
      EXPECT_EQ(differing, 0) << "pixels the window shows otherwise than a fresh layout";
    }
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

// --- a text box's editor and F2 ----------------------------------------------------------------

TEST_F(PageWindowTextRunTest, F2InATextBoxEditorSavesTheBoxWithItsDocument) {
  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scopedChooser(chooser);
  // Two documents: an edited one, then the report that gets the box.
  document::CEFADDoc* other = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(other, nullptr);
  QTest::keyClicks(WindowOf(other)->FirstTextView(), "OTHER");
  ASSERT_NE(app_->OnFileNew(), nullptr);
  QApplication::processEvents();
  document::CEFADDoc* report = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(report, other);
  app::CChildFrame* reportWindow = WindowOf(report);
  reportWindow->StaticSplitter()->SetViewMode(2);
  CMainView* page = reportWindow->PageView();
  reportWindow->SetActiveView(page);
  QTest::qWait(50);

  // A text box drawn with the mouse, then double-clicked: its editor.
  page->ExecuteCommand(apptest::PageCode("F7"));
  apptest::MouseDrag(page, QPoint(150, 150), QPoint(450, 300));
  ASSERT_EQ(report->m_objects.size(), 1u);
  auto* box = pageview::AsTextBox(report->m_objects[0].get());
  ASSERT_NE(box, nullptr);
  QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 220));
  QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(300, 220));  // the button comes up
  QApplication::processEvents();
  document::CEFADDoc* editor = app_->MainFrame()->ActiveDocument();
  ASSERT_EQ(editor->m_textBoxOwner, report);
  app::CChildFrame* editorWindow = WindowOf(editor);
  ASSERT_NE(editorWindow, nullptr);
  QWidget* typing = editorWindow->GetActiveView();
  ASSERT_NE(typing, nullptr);
  QInputMethodEvent input;  // typed through the input method
  input.setCommitString(QString::fromUtf8("说明：图为示意"));
  QApplication::sendEvent(typing, &input);
  ASSERT_TRUE(editor->IsModified());

  // F2: the report is saved (its own name proposed), with the box's text.
  const std::filesystem::path saved = work_ / "report.vtd";
  const std::string savedPath = platform::Utf8ToGbk(saved.string());
  chooser.Answer(savedPath, 1);
  QTest::keyClick(typing, Qt::Key_F2);
  QApplication::processEvents();
  ASSERT_EQ(chooser.requests().size(), 1u);
  EXPECT_EQ(chooser.requests()[0].initialPath.find(platform::Utf8ToGbk("说明")), std::string::npos)
      << "the box's text is no name of the report";
  EXPECT_EQ(BoxText(*box), "说明：图为示意|");
  EXPECT_EQ(report->GetPathName(), savedPath);
  EXPECT_FALSE(report->IsModified());
  EXPECT_TRUE(editor->GetPathName().empty()) << "the editor is no document of its own";
  EXPECT_FALSE(editor->IsModified());
  {
    document::CEFADDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(savedPath));
    ASSERT_EQ(reread.m_objects.size(), 1u);
    auto* stored = pageview::AsTextBox(reread.m_objects[0].get());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(BoxText(*stored), "说明：图为示意|");
  }
  // The renamed report's window, its editor's title and the 窗口 menu
  // follow the new name.
  const QString name = QString::fromStdString(saved.string());
  const QString editorTitle = QString::fromUtf8("文本框编辑<所处文档:") + name + '>';
  EXPECT_EQ(reportWindow->windowTitle(), name);
  EXPECT_EQ(editorWindow->windowTitle(), editorTitle);
  const QStringList list = WindowList();
  EXPECT_EQ(list.filter(name).size(), 2) << list.join(QStringLiteral(" ; ")).toStdString();
  EXPECT_EQ(list.filter(editorTitle).size(), 1) << list.join(QStringLiteral(" ; ")).toStdString();

  // More text and a cancelled save (Save As): the box has the text all the
  // same, the report waits to be saved, and its undo takes the text back.
  QTest::keyClicks(typing, QStringLiteral("X"));
  chooser.Answer(std::nullopt);
  ASSERT_TRUE(app_->MainFrame()->OnCommand(apptest::kIdFileSaveAs));
  EXPECT_EQ(chooser.requests().size(), 2u);
  EXPECT_EQ(BoxText(*box), "说明：图为示意X|");
  EXPECT_TRUE(report->IsModified());
  EXPECT_EQ(report->GetPathName(), savedPath);

  // Closing the editor leaves the text in the box and brings the report to
  // the front, not the other document.
  editorWindow->close();
  QApplication::processEvents();
  EXPECT_EQ(app_->Documents().GetCount(), 2);
  EXPECT_EQ(BoxText(*box), "说明：图为示意X|");
  EXPECT_EQ(app_->MainFrame()->ActiveDocument(), report);
  box = pageview::AsTextBox(report->m_objects[0].get());
  page->ExecuteCommand(apptest::PageCode("66"));
  EXPECT_EQ(BoxText(*pageview::AsTextBox(report->m_objects[0].get())), "说明：图为示意|");
}

// Save All with an editor open saves the box's document once, with the text.
TEST_F(PageWindowTextRunTest, SaveAllTakesTheTextOfAnOpenTextBoxEditor) {
  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scopedChooser(chooser);
  document::CEFADDoc* report = app_->MainFrame()->ActiveDocument();
  app::CChildFrame* reportWindow = WindowOf(report);
  reportWindow->StaticSplitter()->SetViewMode(2);
  CMainView* page = reportWindow->PageView();
  reportWindow->SetActiveView(page);
  QTest::qWait(50);
  page->ExecuteCommand(apptest::PageCode("F7"));
  apptest::MouseDrag(page, QPoint(150, 150), QPoint(450, 300));
  ASSERT_EQ(report->m_objects.size(), 1u);
  page->ExecuteCommand(apptest::PageCode("51"));  // Enter: the selected box is edited
  document::CEFADDoc* editor = app_->MainFrame()->ActiveDocument();
  ASSERT_EQ(editor->m_textBoxOwner, report);
  QTest::keyClicks(WindowOf(editor)->GetActiveView(), QStringLiteral("BOX"));
  const std::string savedPath = platform::Utf8ToGbk((work_ / "all.vtd").string());
  chooser.Answer(savedPath, 1);
  QTest::keyClick(WindowOf(editor)->GetActiveView(), Qt::Key_F2, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(chooser.requests().size(), 1u) << "one document to name";
  EXPECT_EQ(report->GetPathName(), savedPath);
  EXPECT_FALSE(report->IsModified());
  EXPECT_EQ(BoxText(*pageview::AsTextBox(report->m_objects[0].get())), "BOX|");
  document::CEFADDoc reread;
  ASSERT_TRUE(reread.OnOpenDocument(savedPath));
  ASSERT_EQ(reread.m_objects.size(), 1u);
  EXPECT_EQ(BoxText(*pageview::AsTextBox(reread.m_objects[0].get())), "BOX|");
}

// Closing the document (its window, or the program) with its box's editor
// open (typed into, never closed) asks about the box's text too, and its
// save keeps it.
TEST_F(PageWindowTextRunTest, ClosingTheDocumentSavesTheTextOfItsOpenBoxEditor) {
  for (const bool program : {false, true}) {
    SCOPED_TRACE(program ? "the program closes" : "the document's window closes");
    if (program) {  // a program of its own
      app_->ExitInstance();
      app_.reset();
      ASSERT_TRUE(Start());
      app_->MainFrame()->resize(1000, 900);
      app_->MainFrame()->show();
      QApplication::processEvents();
    }
    platform::ScriptedSaveFileChooser chooser;
    platform::ScopedSaveFileChooser scopedChooser(chooser);
    document::CEFADDoc* report = app_->MainFrame()->ActiveDocument();
    app::CChildFrame* reportWindow = WindowOf(report);
    reportWindow->StaticSplitter()->SetViewMode(2);
    CMainView* page = reportWindow->PageView();
    reportWindow->SetActiveView(page);
    QTest::qWait(50);
    page->ExecuteCommand(apptest::PageCode("F7"));
    apptest::MouseDrag(page, QPoint(150, 150), QPoint(450, 300));
    page->ExecuteCommand(apptest::PageCode("51"));
    document::CEFADDoc* editor = app_->MainFrame()->ActiveDocument();
    ASSERT_EQ(editor->m_textBoxOwner, report);
    QTest::keyClicks(WindowOf(editor)->GetActiveView(), QStringLiteral("KEPT"));
    const std::string savedPath = platform::Utf8ToGbk((work_ / (program ? "exit.vtd" : "closed.vtd")).string());
    prompter_.Answer(platform::IDYES);
    chooser.Answer(savedPath, 1);
    if (program) {
      EXPECT_TRUE(app_->MainFrame()->close());
    } else {
      reportWindow->close();
    }
    QApplication::processEvents();
    EXPECT_EQ(chooser.requests().size(), 1u) << "one document to name";
    EXPECT_EQ(app_->Documents().GetCount(), 0) << "the editor closes with its document";
    document::CEFADDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(savedPath));
    ASSERT_EQ(reread.m_objects.size(), 1u);
    EXPECT_EQ(BoxText(*pageview::AsTextBox(reread.m_objects[0].get())), "KEPT|");
    if (program) app_->ExitInstance();
  }
}

}  // namespace
