// Commands reach the window that has the focus, whichever kind it is: key
// macros with literal text, run-time menu macros, menu items and their
// states, tool-bar and format-bar buttons, the zoom bar and Alt with a
// letter, in the page window and in the text window of the real document
// window; the view state of the page window kept by a save for the next
// open.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <memory>
#include <string>

#include "app/shell/child_frame.h"
#include "app/profile/key_bindings.h"
#include "app/shell/main_frame.h"
#include "app/shell/menu_item_state.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "app/shell/zoom_bar.h"
#include "app/app_test_support.h"
#include "dialogs/text/find_replace_dialog.h"
#include "document/efad_doc.h"
#include "document/files/settings_blobs.h"
#include "pageview/main_view.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "platform/qt/qt_key_codes.h"
#include "platform/save_file_chooser.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using app::CChildFrame;
using app::CEFADView;
using pageview::CMainView;
using platform::G;

class PageRoutingTest : public AppFixture {
 protected:
  void TearDown() override {
    if (app_ && app_->MainFrame()) app_->MainFrame()->hide();
    AppFixture::TearDown();
  }
  // Starts on a document of numbered lines, with the main window shown so
  // that both kinds of window have their sizes.
  document::CEFADDoc* StartOn(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    WriteFile(work_ / "doc.txt", text);
    if (!Start({(work_ / "doc.txt").string()})) return nullptr;
    app_->MainFrame()->resize(1000, 800);
    app_->MainFrame()->show();
    QApplication::processEvents();
    if (!Frame() || !Frame()->PageView() || !Frame()->FirstTextView()) return nullptr;
    // Both windows shown together.
    Frame()->StaticSplitter()->SetViewMode(1);
    QApplication::processEvents();
    return app_->MainFrame()->ActiveDocument();
  }
  CChildFrame* Frame() const { return app_->MainFrame()->ActiveChildFrame(); }
  CMainView* Page() const { return Frame()->PageView(); }
  CEFADView* Text() const { return Frame()->FirstTextView(); }
  document::CEFADDoc* Doc() const { return Frame()->Document(); }
  std::string Line(int n) const { return std::string(Doc()->m_lines.Text(n)); }
  void FocusPage() { Frame()->SetActiveView(Page(), true); }
  // A left click in the page window, through the application as a user's.
  void Click(QPoint at) {
    const QPointF global = Page()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Page(), &release);
    QApplication::processEvents();
  }
  void FocusText() { Frame()->SetActiveView(Text(), true); }
  // The command id of the first menu item whose macro is the single code.
  static int ItemOf(std::uint32_t code) {
    for (int i = 0; i <= app::theMenuItems.GetLastIndex(); ++i) {
      const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
      if (!item->macro || item->macro->size() < 2) continue;
      const std::uint32_t first = (*item->macro)[0] | ((*item->macro)[1] << 8);
      const bool single = item->macro->size() < 4 || ((*item->macro)[2] == 0 && (*item->macro)[3] == 0);
      if (single && first == code && item->commandId >= 40000 && item->commandId < 42000)
        return static_cast<int>(item->commandId);
    }
    return 0;
  }
};

TEST_F(PageRoutingTest, KeyMacroWithLiteralTextTypesInTheFocusedWindow) {
  ASSERT_NE(StartOn(20), nullptr);
  // F11 bound to the text "ab" (I9, count 2, the bytes).
  const app::Macro* macro = app::theMacros.Add(std::vector<std::uint8_t>{0x39, 0x49, 2, 0, 'a', 'b'});
  QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  app::KeySequence keys{platform::KeyCodeFromEvent(f11) & 0xFFFFF, 0, 0, 0};
  // The key alone is this test's (the profile binds it otherwise).
  app::theKeyBindings.Clear();
  ASSERT_EQ(app::theKeyBindings.AddBinding(keys, macro, -1), 1);

  FocusPage();
  ASSERT_EQ(Page()->SetCaret(3, 2), 1);
  QApplication::sendEvent(Page(), &f11);
  EXPECT_EQ(Line(3), "liabne 3") << "typed at the page window's caret";

  FocusText();
  Text()->SetCaretPosition(0, 7);
  QKeyEvent again(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  QApplication::sendEvent(Text(), &again);
  EXPECT_EQ(Line(7), "abline 7") << "typed at the text window's caret";
}

TEST_F(PageRoutingTest, MenuMacrosAndItemsActOnTheFocusedWindow) {
  ASSERT_NE(StartOn(40), nullptr);
  const int killLine = ItemOf(Code("57"));
  ASSERT_NE(killLine, 0);
  FocusPage();
  ASSERT_EQ(Page()->SetCaret(5, 0), 1);
  Text()->SetCaretPosition(0, 20);
  app_->MainFrame()->OnCommand(killLine);
  EXPECT_EQ(Line(5), "line 6") << "the page window's caret line went";
  EXPECT_EQ(Line(20), "line 21");
  // The page window paints from the text as it is now.
  Page()->RenderNow();

  FocusText();
  Text()->SetCaretPosition(0, 10);
  app_->MainFrame()->OnCommand(killLine);
  EXPECT_EQ(Line(10), "line 12") << "the text window's caret line went";
  FocusPage();
  Page()->RenderNow();

  // Many lines killed from the text window while the page window shows
  // their pages: painting never reads lines that are gone.
  FocusText();
  Text()->SetCaretPosition(0, 0);
  for (int i = 0; i < 30; ++i) app_->MainFrame()->OnCommand(killLine);
  Page()->RenderNow();
  Page()->repaint();
  EXPECT_LE(Doc()->m_lines.GetSize(), 10);
}

TEST_F(PageRoutingTest, MenuStatesFollowTheFocusedWindow) {
  ASSERT_NE(StartOn(20), nullptr);
  app::CMainFrame* main = app_->MainFrame();
  const int cut = ItemOf(Code("71"));
  const int textBox = ItemOf(Code("F7"));
  const int pageSetup = ItemOf(Code("E0"));
  const int printSettings = ItemOf(Code("E1"));
  ASSERT_NE(cut, 0);
  ASSERT_NE(pageSetup, 0);
  ASSERT_NE(printSettings, 0);

  // Page setup and print settings with a document.
  FocusText();
  EXPECT_TRUE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(pageSetup)).enabled);
  EXPECT_TRUE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(printSettings)).enabled);

  // Cut in the text window: with a block only.
  EXPECT_FALSE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(cut)).enabled);
  Text()->ExecuteCommand(static_cast<app::CommandCode>(Code("CB")));
  EXPECT_TRUE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(cut)).enabled);

  // In the page window: the page window's own rule (its temporary block).
  FocusPage();
  EXPECT_FALSE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(cut)).enabled);
  Page()->ExecuteCommand(static_cast<pageview::CommandCode>(Code("CB")));
  EXPECT_TRUE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(cut)).enabled);
  // Paste in both windows: with text of another program on the clipboard
  // only.
  const int paste = ItemOf(Code("72"));
  ASSERT_NE(paste, 0);
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scoped(clipboard);
  for (const bool page : {true, false}) {
    SCOPED_TRACE(page ? "page window" : "text window");
    if (page) FocusPage();
    else FocusText();
    clipboard.data = {};
    document::CEFADDoc::ClearBlockClipboard();
    EXPECT_FALSE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(paste)).enabled);
    clipboard.data.text = "pasted";
    EXPECT_TRUE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(paste)).enabled);
  }
  FocusPage();
  if (textBox != 0) {
    EXPECT_TRUE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(textBox)).enabled) << "the page window's item";
    FocusText();
    EXPECT_FALSE(main->RunTimeMenuItemState(static_cast<std::uint32_t>(textBox)).enabled);
  }
}

TEST_F(PageRoutingTest, BarButtonsReachTheFocusedWindow) {
  ASSERT_NE(StartOn(20), nullptr);
  app::CMainFrame* main = app_->MainFrame();
  // 32961 of the format bar: the horizontal positioning code at the caret.
  FocusText();
  Text()->SetCaretPosition(2, 4);
  main->OnCommand(32961);
  EXPECT_EQ(Line(4), std::string("li\x80\x37ne 4"));
  FocusPage();
  ASSERT_EQ(Page()->SetCaret(6, 1), 1);
  main->OnCommand(32961);
  EXPECT_EQ(Line(6), std::string("l\x80\x37ine 6"));
  // Undo of the tool bar, in the page window.
  main->OnCommand(57643);
  EXPECT_EQ(Line(6), "line 6");

  // Copy and cut of the tool bar in the text window: a block is taken.
  FocusText();
  Text()->SetCaretPosition(0, 8);
  Text()->ExecuteCommand(static_cast<app::CommandCode>(Code("31")));
  Text()->SetCaretPosition(0, 9);
  Text()->ExecuteCommand(static_cast<app::CommandCode>(Code("31")));
  main->UpdateBarStates();
  QAction* cutButton = nullptr;
  for (QAction* a : main->Bar(app::kToolBarId)->actions())
    if (a->data().toInt() == 57635) cutButton = a;
  ASSERT_NE(cutButton, nullptr);
  EXPECT_TRUE(cutButton->isEnabled());
  const int before = Doc()->m_lines.GetSize();
  cutButton->trigger();
  EXPECT_LT(Doc()->m_lines.GetSize(), before);
  main->UpdateBarStates();
  EXPECT_FALSE(cutButton->isEnabled()) << "no block any more";
}

TEST_F(PageRoutingTest, ZoomBarDrivesTheActivePageWindow) {
  ASSERT_NE(StartOn(20), nullptr);
  app::ZoomBar* bar = app_->MainFrame()->GetZoomBar();
  FocusPage();
  bar->UpdateState();
  EXPECT_TRUE(bar->Combo()->isEnabled());
  EXPECT_EQ(bar->Combo()->GetText(), app::ZoomBar::FactorsText(Page()->m_nZoomX, Page()->m_nZoomY));
  bar->ApplyText("150");
  EXPECT_EQ(Page()->m_nZoomX, 1500);
  EXPECT_EQ(Page()->m_nZoomY, 1500);
  FocusText();
  bar->UpdateState();
  EXPECT_FALSE(bar->Combo()->isEnabled()) << "no active page window";
}

// A click into the page window while the zoom box is edited only takes the
// focus (and the zoom box's text is applied); the same click again places
// the caret.
TEST_F(PageRoutingTest, ClickWhileTheZoomBoxIsEditedOnlyTakesTheFocus) {
  ASSERT_NE(StartOn(40), nullptr);
  app::ZoomBar* bar = app_->MainFrame()->GetZoomBar();
  FocusPage();
  ASSERT_EQ(Page()->SetCaret(0, 0), 1);
  Page()->UpdateCaret();
  platform::Rect caret{};
  ASSERT_EQ(Page()->GetCaretRectInView(caret), 1);
  // A point five lines below the caret.
  const QPoint below((caret.left + caret.right) / 2, caret.bottom + 5 * (caret.bottom - caret.top));
  app_->MainFrame()->activateWindow();
  bar->UpdateState();
  bar->Combo()->lineEdit()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(bar->Combo()->lineEdit()->hasFocus());
  EXPECT_EQ(Page()->m_bZoomBarEditing, 1);
  Click(below);
  EXPECT_TRUE(Page()->hasFocus());
  EXPECT_EQ(Page()->m_bZoomBarEditing, 0);
  const int afterFirst = Page()->m_nCaretLine;
  Click(below);
  EXPECT_GE(Page()->m_nCaretLine, 4) << "the second click places the caret";
  EXPECT_NE(afterFirst, Page()->m_nCaretLine) << "the first click only took the focus";
}

TEST_F(PageRoutingTest, AltWithALetterOpensTheMenuInBothWindows) {
  ASSERT_NE(StartOn(5), nullptr);
  QMenuBar* bar = app_->MainFrame()->menuBar();
  QAction* file = nullptr;
  for (QAction* a : bar->actions())
    if (QKeySequence::mnemonic(a->text()) == QKeySequence(Qt::ALT | Qt::Key_F)) file = a;
  ASSERT_NE(file, nullptr);
  for (const bool page : {true, false}) {
    SCOPED_TRACE(page ? "page window" : "text window");
    if (page) FocusPage();
    else FocusText();
    QWidget* target = page ? static_cast<QWidget*>(Page()) : Text();
    const std::string before = Line(0);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    QApplication::sendEvent(target, &alt);
    EXPECT_EQ(Line(0), before) << "nothing typed";
    EXPECT_EQ(bar->activeAction(), file);
    if (QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
    bar->setActiveAction(nullptr);
    QApplication::processEvents();
  }
}

TEST_F(PageRoutingTest, ActivatingThePageWindowDropsATextWindowBlock) {
  ASSERT_NE(StartOn(10), nullptr);
  FocusText();
  Text()->ExecuteCommand(static_cast<app::CommandCode>(Code("CB")));
  Doc()->m_lineDrawMode = 1;
  FocusPage();
  EXPECT_EQ(Doc()->m_blockType, document::kNoBlock);
  EXPECT_EQ(Doc()->m_lineDrawMode, 0);
  EXPECT_EQ(Page()->m_nLastCommand, -1);
}

TEST_F(PageRoutingTest, SavedFitModeAndCaretComeBackAtTheNextOpen) {
  // The page window's caret is kept by a document left in the page layout:
  // the program-wide layout says so, whatever an earlier window left there.
  efadtest::ScopedValue<std::int32_t> layout(document::theAppSettings.windowLayout, 1);
  ASSERT_NE(StartOn(300), nullptr);
  FocusPage();
  // A page format of its own makes the file carry its binary part.
  Doc()->m_pageFormat.m_leftMargin += 10;
  Doc()->ResetLayout();
  Page()->m_nFitMode = 1;  // the page's width fits the window
  Page()->ZoomToFit();
  // The caret on page 3.
  Doc()->LayOutAll();
  int line = 0;
  while (line < Doc()->m_lines.GetSize() && Doc()->FindPageOfLine(line, nullptr, nullptr) < 2) ++line;
  ASSERT_LT(line, Doc()->m_lines.GetSize());
  ASSERT_EQ(Page()->SetCaret(line + 3, 2), 1);
  ASSERT_EQ(Page()->m_nCaretPage, 2);
  const int caretLine = Page()->m_nCaretLine;
  // Saved under a new name as an EFAD2000 document, through the save dialog.
  const std::string saved = platform::Utf8ToGbk((work_ / "saved.vtd").string());
  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  chooser.Answer(saved, 1);
  Doc()->OnFileSaveAs();
  ASSERT_EQ(Doc()->GetPathName(), saved);
  Doc()->SetModifiedFlag(false);
  app_->MainFrame()->ActiveChildFrame()->close();
  QApplication::processEvents();
  ASSERT_EQ(app_->MainFrame()->ActiveChildFrame(), nullptr);

  ASSERT_NE(app_->OpenDocumentFile(saved), nullptr);
  QApplication::processEvents();
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(Page()->m_nFitMode, 1);
  Frame()->StaticSplitter()->SetViewMode(2);
  QApplication::processEvents();
  Page()->RenderNow();
  EXPECT_EQ(Page()->m_nCaretLine, caretLine);
  EXPECT_EQ(Page()->m_nCaretCell, 2);
  EXPECT_EQ(Page()->m_nCaretPage, 2);
  // The text window went there too: the page caret, which follows it,
  // stays.
  QTest::qWait(150);
  EXPECT_EQ(Page()->m_nCaretLine, caretLine);
  EXPECT_EQ(Page()->m_nCaretCell, 2);
}

// Ctrl+F in the page window opens the find dialog, as in the text window:
// the search and its continuation start at the page window's caret and leave
// it on the word found.
TEST_F(PageRoutingTest, CtrlFInThePageWindowFindsAChineseWord) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += G("第十二行 道路 设计") + "\r\n" + G("第十三行 道路") + "\r\n";
  WriteFile(work_ / "roads.txt", text);
  ASSERT_TRUE(Start({(work_ / "roads.txt").string()}));
  app_->MainFrame()->resize(1000, 800);
  app_->MainFrame()->show();
  QApplication::processEvents();
  ASSERT_NE(Frame(), nullptr);
  Frame()->StaticSplitter()->SetViewMode(1);
  QApplication::processEvents();
  FocusPage();
  ASSERT_EQ(Page()->SetCaret(2, 0), 1);
  bool shown = false;
  QTimer::singleShot(0, [&shown] {
    auto* dialog = dynamic_cast<dialogs::FindReplaceDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "the find dialog opens";
    shown = true;
    dialog->findChild<QComboBox*>(QStringLiteral("1177"))->setEditText(QString::fromUtf8("道路"));
    dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("2"))->click();
  });
  QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  QApplication::sendEvent(Page(), &ctrlF);
  ASSERT_TRUE(shown);
  EXPECT_EQ(app_->GetStatusText().find(G("本版本尚不能执行命令")), std::string::npos)
      << platform::GbkToUtf8(app_->GetStatusText());
  const int column = static_cast<int>(G("第十二行 ").size());
  EXPECT_EQ(Page()->m_nCaretLine, 12);
  EXPECT_EQ(Page()->m_nCaretColumn, column);
  // Ctrl+L goes on to the next one.
  QKeyEvent ctrlL(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
  QApplication::sendEvent(Page(), &ctrlL);
  EXPECT_EQ(Page()->m_nCaretLine, 13);
  EXPECT_EQ(Page()->m_nCaretColumn, column);
  // The page window alone, its text window hidden: the same.
  Frame()->StaticSplitter()->SetViewMode(2);
  QApplication::processEvents();
  FocusPage();
  ASSERT_EQ(Page()->SetCaret(1, 0), 1);
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<dialogs::FindReplaceDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QComboBox*>(QStringLiteral("1177"))->setEditText(QString::fromUtf8("道路"));
    dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("2"))->click();
  });
  QKeyEvent again(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  QApplication::sendEvent(Page(), &again);
  EXPECT_EQ(Page()->m_nCaretLine, 12);
  EXPECT_EQ(Page()->m_nCaretColumn, column);
}

}  // namespace
}  // namespace apptest
