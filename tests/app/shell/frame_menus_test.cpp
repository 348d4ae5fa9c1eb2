// The main window at run time: which profile menu items are enabled and
// checked, the menu loop, the keys the program filters before its windows,
// the zoom bar, floating bars, the splash window, the printer of the
// command line, Shift at exit and the status icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <map>
#include <memory>
#include <vector>

#include "app/app_test_support.h"
#include "app/profile/key_bindings.h"
#include "app/shell/app_event_filter.h"
#include "app/shell/child_frame.h"
#include "app/shell/dock_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/menu_item_state.h"
#include "app/shell/splash_window.h"
#include "app/shell/status_bar.h"
#include "app/shell/zoom_bar.h"
#include "dialogs/files/file_dialog.h"
#include "platform/save_file_chooser.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "document/app_services.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/printer.h"
#include "support/test_support.h"

namespace apptest {
namespace {

using app::ActiveViewKind;
using platform::G;

TEST(MenuItemRules, CodesRoutedToWindowCommands) {
  struct Case {
    std::uint32_t code;
    ActiveViewKind view;
    int id;
  };
  const Case cases[] = {
      {Code("F0"), ActiveViewKind::kText, 59392}, {Code("F1"), ActiveViewKind::kPage, 59393},
      {Code("E3"), ActiveViewKind::kText, 57612}, {Code("66"), ActiveViewKind::kPage, 57643},
      {Code("72"), ActiveViewKind::kText, 57637}, {Code("72"), ActiveViewKind::kPage, 57637},
      {Code("EE"), ActiveViewKind::kPage, 32781}, {Code("EE"), ActiveViewKind::kText, 0},
      {Code("17"), ActiveViewKind::kText, 32772}, {Code("17"), ActiveViewKind::kPage, 0},
      {Code("97"), ActiveViewKind::kText, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(app::FrameCommandOfMenuCode(c.code, c.view), c.id) << std::hex << c.code;
}

TEST(MenuItemRules, BlockJumpAndUndoRules) {
  app::MenuStateContext c;
  c.view = ActiveViewKind::kPage;
  // A dragged selection rectangle in a page window counts as block state 2.
  c.blockState = 2;
  EXPECT_EQ(app::MenuCodeRule(Code("97"), c, false), true) << "Kill-blk";
  EXPECT_EQ(app::MenuCodeRule(Code("A7"), c, false), true) << "Sort";
  c.blockState = 1;  // a whole-line drag
  EXPECT_EQ(app::MenuCodeRule(Code("77"), c, false), true) << "Move-L-blk";
  EXPECT_EQ(app::MenuCodeRule(Code("A7"), c, true), false);
  c.blockState = 0;
  EXPECT_EQ(app::MenuCodeRule(Code("32"), c, true), false) << "Chg-blk without a block";

  c.ownerBlockType = 3;
  c.ownerBlockLineCount = 1;
  EXPECT_EQ(app::MenuCodeRule(Code("76"), c, false), true) << "Overlay: a character block of one line";
  c.ownerBlockLineCount = 2;
  EXPECT_EQ(app::MenuCodeRule(Code("76"), c, true), false) << "... but not of two";
  c.ownerBlockType = 2;
  EXPECT_EQ(app::MenuCodeRule(Code("76"), c, false), true) << "a rectangle block";
  EXPECT_EQ(app::MenuCodeRule(Code("95"), c, false), true) << "Copy-blk while a document holds a block";

  EXPECT_EQ(app::MenuCodeRule(Code("68"), c, true), false) << "Blk-Reform needs typesetting";
  c.typesetMode = 1;
  c.blockState = 4;
  EXPECT_EQ(app::MenuCodeRule(Code("68"), c, false), true);
  EXPECT_EQ(app::MenuCodeRule(Code("50"), c, false), true) << "Reform";

  EXPECT_EQ(app::MenuCodeRule(Code("IE"), c, true), false) << "no jump back";
  c.jumpBack = true;
  EXPECT_EQ(app::MenuCodeRule(Code("IG"), c, false), true);
  EXPECT_EQ(app::MenuCodeRule(Code("IH"), c, true), false);
  EXPECT_EQ(app::MenuCodeRule(Code("A1"), c, true), false) << "Last-Pos without an undo step";
  EXPECT_EQ(app::MenuCodeRule(Code("JP"), c, true), false) << "no recent-file menu";

  // Obj-Property only lowers: it stays off where the flags refused it.
  c.singlePropertyObject = true;
  EXPECT_EQ(app::MenuCodeRule(Code("KA"), c, false), false);
  EXPECT_EQ(app::MenuCodeRule(Code("KA"), c, true), true);
  c.view = ActiveViewKind::kText;
  EXPECT_EQ(app::MenuCodeRule(Code("KA"), c, true), false);
  EXPECT_EQ(app::MenuCodeRule(Code("30"), c, true), std::nullopt) << "a code without a rule";
}

class FrameMenusTest : public AppFixture {
 protected:
  // The command id of the first menu item whose macro is the single code.
  static std::uint32_t ItemOf(std::uint32_t code) {
    for (int i = 0; i <= app::theMenuItems.GetLastIndex(); ++i) {
      const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
      if (!item->macro || item->macro->size() < 2) continue;
      const std::uint32_t first = (*item->macro)[0] | ((*item->macro)[1] << 8);
      const bool single = item->macro->size() < 4 || ((*item->macro)[2] == 0 && (*item->macro)[3] == 0);
      if (single && first == code && item->commandId >= 40000 && item->commandId < 42000) return item->commandId;
    }
    return 0;
  }
  document::CEFADDoc* StartOnDocument() {
    WriteFile(work_ / "doc.txt", "one\r\ntwo\r\n");
    if (!Start({(work_ / "doc.txt").string()})) return nullptr;
    // The text window takes the commands.
    app::CChildFrame* frame = app_->MainFrame()->ActiveChildFrame();
    if (!frame || !frame->FirstTextView()) return nullptr;
    frame->SetActiveView(frame->FirstTextView(), false);
    return app_->MainFrame()->ActiveDocument();
  }
};

TEST_F(FrameMenusTest, ToolBarItemShowsItsCheckMarkAndToggles) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  const std::uint32_t id = ItemOf(Code("F0"));
  ASSERT_NE(id, 0u) << "the shipped menus hold Tool-Bar";
  frame->Bar(app::kToolBarId)->setVisible(true);
  auto state = frame->RunTimeMenuItemState(id);
  EXPECT_TRUE(state.enabled);
  EXPECT_TRUE(state.checkable);
  EXPECT_TRUE(state.checked);
  frame->OnCommand(static_cast<int>(id));
  EXPECT_TRUE(frame->Bar(app::kToolBarId)->isHidden());
  state = frame->RunTimeMenuItemState(id);
  EXPECT_TRUE(state.enabled);
  EXPECT_FALSE(state.checked);
}

// The text link bar starts hidden as a floating bar near the top of the
// screen and shows there; the bars docked in the window are not moved by it.
TEST_F(FrameMenusTest, TextLinkBarStartsFloatingAndHidden) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  QToolBar* link = frame->Bar(app::kTextLinkBarId);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->isHidden());
  EXPECT_TRUE(link->isFloating());
  EXPECT_EQ(link->windowTitle(), QString::fromUtf8("文本链接条"));
  const QRect toolBar = frame->Bar(app::kToolBarId)->geometry();
  link->setVisible(!link->isVisibleTo(frame));
  EXPECT_TRUE(link->isVisible());
  EXPECT_EQ(link->pos(), QPoint(550, 30));
  EXPECT_EQ(frame->Bar(app::kToolBarId)->geometry(), toolBar);
  link->setVisible(!link->isVisibleTo(frame));
  EXPECT_TRUE(link->isHidden());
}

TEST_F(FrameMenusTest, BlockCommandsFollowTheDocumentsBlock) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  const std::uint32_t kill = ItemOf(Code("97"));
  const std::uint32_t overlay = ItemOf(Code("76"));
  ASSERT_NE(kill, 0u);
  ASSERT_NE(overlay, 0u);
  EXPECT_FALSE(frame->RunTimeMenuItemState(kill).enabled);
  doc->m_blockType = document::kCharBlock;
  doc->m_blockFirstLine = 0;
  doc->m_blockLineCount = 1;
  EXPECT_TRUE(frame->RunTimeMenuItemState(kill).enabled);
  EXPECT_TRUE(frame->RunTimeMenuItemState(overlay).enabled);
  doc->m_blockLineCount = 2;
  EXPECT_FALSE(frame->RunTimeMenuItemState(overlay).enabled);

  // The menu that opens gets the states.
  QAction* action = nullptr;
  for (QAction* top : frame->menuBar()->actions())
    for (QAction* a : top->menu() ? frame->FilledMenu(top->menu())->actions() : QList<QAction*>())
      if (a->data().toInt() == static_cast<int>(kill)) action = a;
  ASSERT_NE(action, nullptr);
  doc->m_blockType = document::kNoBlock;
  frame->UpdateMenuPopup(qobject_cast<QMenu*>(action->parent()));
  EXPECT_FALSE(action->isEnabled());
}

// The tool bar's 复制 and 重复 follow the document in both windows: copy
// waits for a block (without one it would replace what another program
// left on the system clipboard), redo for something undone.
TEST_F(FrameMenusTest, ToolBarCopyAndRedoWaitForSomethingToDo) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  app::CChildFrame* child = frame->ActiveChildFrame();
  const auto button = [frame](int id) -> QAction* {
    for (QAction* a : frame->Bar(app::kToolBarId)->actions())
      if (a->data().toInt() == id) return a;
    return nullptr;
  };
  QAction* copy = button(57634);
  QAction* redo = button(57644);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(redo, nullptr);
  for (const bool page : {false, true}) {
    SCOPED_TRACE(page ? "page window" : "text window");
    if (page) {
      child->StaticSplitter()->SetViewMode(1);
      child->SetActiveView(child->PageView(), false);
    } else {
      child->SetActiveView(child->FirstTextView(), false);
    }
    doc->m_blockType = document::kNoBlock;
    doc->m_blockLineCount = 0;
    frame->UpdateBarStates();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    doc->m_blockType = document::kCharBlock;
    doc->m_blockFirstLine = 0;
    doc->m_blockLineCount = 1;
    doc->m_blockStartColumn = 0;
    doc->m_blockEndColumn = 2;
    frame->UpdateBarStates();
    EXPECT_TRUE(copy->isEnabled());
    doc->m_blockType = document::kNoBlock;
    doc->m_blockLineCount = 0;

    // An edit undone can be redone, once.
    const std::string before(doc->m_lines.Text(0));
    doc->BeginUndoRecord(0, 0);
    doc->InsertText(0, 0, std::string_view("x"));
    doc->EndUndoRecord(0, 1);
    frame->UpdateBarStates();
    EXPECT_FALSE(redo->isEnabled()) << "nothing undone yet";
    frame->OnCommand(57643);  // 撤消
    frame->UpdateBarStates();
    EXPECT_TRUE(redo->isEnabled());
    frame->OnCommand(57644);  // 重复
    EXPECT_EQ(std::string(doc->m_lines.Text(0)), "x" + before);
    frame->UpdateBarStates();
    EXPECT_FALSE(redo->isEnabled()) << "all redone";
  }
}

// A key sequence begun with Ctrl+K shows that it waits on the status line;
// a key that ends it without a binding takes the waiting text away, in
// both windows.
TEST_F(FrameMenusTest, WaitingKeysTextEndsWithTheSequence) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  app::CChildFrame* child = frame->ActiveChildFrame();
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
  };
  const Case ends[] = {{Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier, ""}, {Qt::Key_Z, Qt::NoModifier, "z"}};
  for (const bool page : {false, true}) {
    for (const Case& c : ends) {
      SCOPED_TRACE(std::string(page ? "page " : "text ") + std::to_string(c.key));
      QWidget* view = page ? static_cast<QWidget*>(child->PageView()) : child->FirstTextView();
      if (page) child->StaticSplitter()->SetViewMode(1);
      child->SetActiveView(view, false);
      const auto send = [view](int key, Qt::KeyboardModifiers mods, const char* text) {
        QKeyEvent press(QEvent::KeyPress, key, mods, QString::fromLatin1(text));
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString::fromLatin1(text));
        QApplication::sendEvent(view, &release);
      };
      send(Qt::Key_K, Qt::ControlModifier, "");
      EXPECT_NE(app_->GetStatusText().find(G(" 还需继续敲键")), std::string::npos);
      send(c.key, c.mods, c.text);
      EXPECT_EQ(app_->GetStatusText().find(G(" 还需继续敲键")), std::string::npos)
          << platform::GbkToUtf8(app_->GetStatusText());
    }
  }
}

// A sequence that completes takes its waiting text off the status line
// before its command runs: Ctrl+K Ctrl+S's Save As dialog is up without it,
// in both windows.
TEST_F(FrameMenusTest, CompletedKeysLeaveTheStatusLineBeforeTheirCommand) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CChildFrame* child = app_->MainFrame()->ActiveChildFrame();
  dialogs::FileDialogSaveChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  std::string whileUp;
  int dialogs = 0;
  chooser.run = [&](dialogs::CMyFileDialog& d) {
    ++dialogs;
    QTimer::singleShot(0, &d, [&] {
      whileUp = app_->GetStatusText();
      d.reject();
    });
    return d.DoModal();
  };
  for (const bool page : {false, true}) {
    SCOPED_TRACE(page ? "page window" : "text window");
    QWidget* view = page ? static_cast<QWidget*>(child->PageView()) : child->FirstTextView();
    if (page) child->StaticSplitter()->SetViewMode(1);
    child->SetActiveView(view, false);
    for (const int key : {Qt::Key_K, Qt::Key_S}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
      QApplication::sendEvent(view, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
      QApplication::sendEvent(view, &release);
    }
    EXPECT_EQ(dialogs, page ? 2 : 1) << "Save As opened";
    EXPECT_EQ(whileUp.find(G(" 还需继续敲键")), std::string::npos) << platform::GbkToUtf8(whileUp);
    EXPECT_EQ(app_->GetStatusText().find(G(" 还需继续敲键")), std::string::npos);
  }
}

// A button of a bar pressed while a key sequence waits ends the sequence
// and its waiting text, in both windows; the next key starts afresh.
TEST_F(FrameMenusTest, BarButtonEndsTheWaitingKeys) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  app::CChildFrame* child = frame->ActiveChildFrame();
  QAction* undo = nullptr;
  for (QAction* a : frame->Bar(app::kToolBarId)->actions())
    if (a->data().toInt() == 57643) undo = a;
  ASSERT_NE(undo, nullptr);
  for (const bool page : {false, true}) {
    SCOPED_TRACE(page ? "page window" : "text window");
    QWidget* view = page ? static_cast<QWidget*>(child->PageView()) : child->FirstTextView();
    if (page) child->StaticSplitter()->SetViewMode(1);
    child->SetActiveView(view, false);
    const auto ctrlK = [view] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
      QApplication::sendEvent(view, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier);
      QApplication::sendEvent(view, &release);
    };
    doc->BeginUndoRecord(0, 0);
    doc->InsertText(0, 0, std::string_view("x"));
    doc->EndUndoRecord(0, 1);
    frame->UpdateBarStates();
    ASSERT_TRUE(undo->isEnabled());
    ctrlK();
    ASSERT_FALSE(app::theKeyBindings.FormatPendingKeys().empty());
    undo->trigger();
    EXPECT_EQ(app_->GetStatusText().find(G(" 还需继续敲键")), std::string::npos)
        << platform::GbkToUtf8(app_->GetStatusText());
    EXPECT_EQ(app::theKeyBindings.FormatPendingKeys(), "");
  }
}

// Without a document only the program's own commands stay: the tool bar
// with its check mark; a document's command such as Kill-blk goes.
TEST_F(FrameMenusTest, NoDocumentDisablesTheDocumentsItems) {
  ASSERT_TRUE(Start());
  app_->Documents().CloseAll();
  const auto bar = app_->MainFrame()->RunTimeMenuItemState(ItemOf(Code("F0")));
  EXPECT_TRUE(bar.enabled);
  EXPECT_TRUE(bar.checkable);
  EXPECT_FALSE(app_->MainFrame()->RunTimeMenuItemState(ItemOf(Code("97"))).enabled);
}

// The ids of the profile's items of a menu and its submenus, in their
// order (the list of open windows left out).
void CollectIds(QMenu* menu, std::vector<int>& ids) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) CollectIds(a->menu(), ids);
    else if (!a->isSeparator() && a->data().isValid()) ids.push_back(a->data().toInt());
  }
}

TEST_F(FrameMenusTest, MenusMakeTheirItemsWhenTheyFirstOpen) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  const QList<QAction*> titles = frame->menuBar()->actions();
  ASSERT_FALSE(titles.isEmpty());
  // The titles are there from the start; the items wait for their menu to
  // open, and their command ids are given out all the same.
  for (QAction* title : titles) {
    ASSERT_NE(title->menu(), nullptr);
    EXPECT_FALSE(title->text().trimmed().isEmpty());
    EXPECT_TRUE(title->menu()->actions().isEmpty()) << title->text().toStdString();
  }
  for (int d = 0; d < 10; ++d) EXPECT_EQ(frame->ContextMenu(d) != nullptr, d <= 2) << d;

  // Each top-level menu of the profile: its items in order, submenus
  // included, with the ids handed out before any menu opened.
  std::vector<std::vector<int>> wanted;
  const int last = std::min(app::theMenuItems.GetLastIndex(), 1999);
  for (int i = 0; i <= last; ++i) {
    const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
    if (item->level == 0) {
      wanted.emplace_back();
      continue;
    }
    const app::MenuItemRecord* next = i + 1 <= last ? app::theMenuItems.GetItem(i + 1) : nullptr;
    if (item->text && !(next && next->level > item->level)) wanted.back().push_back(static_cast<int>(item->commandId));
  }
  // The context menus "#0" to "#2" close the profile's list.
  ASSERT_EQ(wanted.size(), static_cast<std::size_t>(titles.size()) + 3);
  for (int m = 0; m < titles.size(); ++m) {
    QMenu* menu = titles[m]->menu();
    emit menu->aboutToShow();
    std::vector<int> ids;
    CollectIds(menu, ids);
    EXPECT_EQ(ids, wanted[static_cast<std::size_t>(m)]) << titles[m]->text().toStdString();
    for (int id : ids)
      if (id >= 40000 && id < 42000) {
        EXPECT_GE(app::CMainFrame::FindMenuItem(static_cast<std::uint32_t>(id)), 0);
      }
    // Opened again, the menu keeps its one set of items.
    const int count = static_cast<int>(menu->actions().size());
    emit menu->aboutToHide();
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), count);
    emit menu->aboutToHide();
  }
  for (int d = 0; d <= 2; ++d) {
    std::vector<int> ids;
    CollectIds(frame->ContextMenu(d), ids);
    EXPECT_EQ(ids, wanted[static_cast<std::size_t>(titles.size() + d)]) << "#" << d;
  }
}

TEST_F(FrameMenusTest, MenusOpenedFromTheKeyboardShowTheirItems) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  QMenuBar* bar = frame->menuBar();
  ASSERT_GE(bar->actions().size(), 2);
  // Alt with the first title's letter, as the user presses it in the text
  // window: the popup that opens is that menu, with its items laid out.
  QAction* first = bar->actions().at(0);
  const QKeySequence mnemonic = QKeySequence::mnemonic(first->text());
  ASSERT_FALSE(mnemonic.isEmpty());
  QWidget* focus = frame->ActiveChildFrame()->FirstTextView();
  frame->show();
  focus->setFocus();
  const Qt::Key letter = static_cast<Qt::Key>(mnemonic[0].key());
  QKeyEvent alt(QEvent::KeyPress, letter, Qt::AltModifier, QString(QChar(letter)).toLower());
  QApplication::sendEvent(focus, &alt);
  QApplication::processEvents();
  EXPECT_EQ(bar->activeAction(), first);
  auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open, first->menu());
  EXPECT_FALSE(open->actions().isEmpty());
  EXPECT_GT(open->sizeHint().height(), 2 * open->fontMetrics().height());
  // Right arrow walks to the next title's menu, which fills as it opens.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(open, &right);
  QApplication::processEvents();
  auto* next = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next, bar->actions().at(1)->menu());
  EXPECT_FALSE(next->actions().isEmpty());
  next->close();
  bar->setActiveAction(nullptr);
  QApplication::processEvents();
}

TEST_F(FrameMenusTest, RecentFileRulesHoldBeforeTheirMenuOpens) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  // Remove-All-MRU follows the recent-file item's presence in the menus,
  // not whether its menu has been opened yet.
  EXPECT_TRUE(frame->MenuContext().recentFilesMenu);
  const std::uint32_t removeAll = ItemOf(Code("JP"));
  ASSERT_NE(removeAll, 0u);
  EXPECT_TRUE(frame->RunTimeMenuItemState(removeAll).enabled);
  // The file menu lists the recent files once it opens.
  QMenu* file = frame->menuBar()->actions().at(0)->menu();
  emit file->aboutToShow();
  bool first = false;
  for (QAction* a : file->actions()) first = first || a->data().toInt() == 57616;
  EXPECT_TRUE(first);
  emit file->aboutToHide();
}

TEST_F(FrameMenusTest, MenuLoopBookkeeping) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  frame->StatusBar()->show();
  frame->StatusBar()->ShowPanes();
  doc->m_lineDrawMode = 1;
  app_->m_menuEscFlag = 1;
  app_->m_menuLeftCount = 2;
  document::CommandStatusText() = "x";

  // The third menu of the bar opens.
  QMenu* third = frame->menuBar()->actions().at(2)->menu();
  ASSERT_NE(third, nullptr);
  emit third->aboutToShow();
  EXPECT_EQ(frame->MenuLoop(), 1);
  EXPECT_EQ(doc->m_lineDrawMode, 0);
  EXPECT_EQ(app_->m_menuEscFlag, 0);
  EXPECT_EQ(app_->m_menuLeftCount, 0);
  EXPECT_EQ(frame->PopupIndex(), 2);
  EXPECT_TRUE(frame->StatusBar()->Pane(0)->isHidden());
  EXPECT_EQ(document::CommandStatusText(), document::ReadyStatusText());
  EXPECT_EQ(frame->CountMenuTitles(), frame->menuBar()->actions().size());

  frame->OnExitMenuLoop(false);
  EXPECT_EQ(frame->MenuLoop(), 0);
  EXPECT_FALSE(frame->StatusBar()->Pane(0)->isHidden());
  EXPECT_EQ(frame->PopupIndex(), 2) << "remembered for the next opening from the keyboard";
}

TEST_F(FrameMenusTest, TemplateManagerCommandManagesTheLibrary) {
  document::CEFADDoc* doc = StartOnDocument();
  ASSERT_NE(doc, nullptr);
  app::StartOptions o = Options();
  int mode = 0;
  document::CEFADDoc* given = nullptr;
  app_.reset();
  o.runTemplateManager = [&](dialogs::TemplateManagerDialog& d) {
    mode = d.Mode();
    given = d.ActiveDocument();
    return 0;
  };
  ASSERT_TRUE(Start({(work_ / "doc.txt").string()}, o));
  EXPECT_EQ(app_->ExecuteFrameCommand(Code("E2")), 1);
  EXPECT_EQ(mode, dialogs::TemplateManagerDialog::kManage);
  EXPECT_EQ(given, app_->MainFrame()->ActiveDocument());
}

TEST_F(FrameMenusTest, AltAloneIsSwallowed) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::AppEventFilter filter(*app_);
  QWidget target;
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QKeyEvent altF(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  EXPECT_TRUE(filter.PreTranslate(&target, &altDown));
  EXPECT_TRUE(filter.PreTranslate(&target, &altUp));
  EXPECT_FALSE(filter.PreTranslate(&target, &altF)) << "Alt with a key goes on";
  EXPECT_FALSE(filter.PreTranslate(&target, &letter));
}

TEST_F(FrameMenusTest, EscInAMenuLeavesTheMenuBarWithOnePress) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  app::AppEventFilter filter(*app_);
  QMenu* menu = frame->menuBar()->actions().at(0)->menu();
  frame->OnEnterMenuLoop(false);
  QKeyEvent escDown(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent escUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(filter.PreTranslate(menu, &escDown)) << "the press closes one level as usual";
  EXPECT_EQ(app_->m_menuEscFlag, 1);
  EXPECT_TRUE(filter.PreTranslate(menu, &escUp)) << "the release closes the next";
  EXPECT_EQ(app_->m_menuEscFlag, 0);
  QKeyEvent downArrow(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  app_->m_menuEscFlag = 1;
  EXPECT_FALSE(filter.PreTranslate(menu, &downArrow));
  EXPECT_EQ(app_->m_menuEscFlag, 0) << "any other key forgets the Esc";
}

TEST_F(FrameMenusTest, EscWithNoDocumentOpensTheMenuBar) {
  ASSERT_TRUE(Start());
  app::AppEventFilter filter(*app_);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  ASSERT_GT(app_->Documents().GetCount(), 0);
  EXPECT_FALSE(filter.PreTranslate(app_->MainFrame(), &esc)) << "a document is open";
  app_->Documents().CloseAll();
  EXPECT_TRUE(filter.PreTranslate(app_->MainFrame(), &esc));
}

TEST_F(FrameMenusTest, MenuCommandOpensTheMenuBarAndEndsLineDrawing) {
  ASSERT_TRUE(Start());
  app_->MainFrame()->show();
  QApplication::processEvents();
  auto* frame = qobject_cast<app::CChildFrame*>(app_->MainFrame()->MdiArea()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  app::CEFADView* view = frame->FirstTextView();
  ASSERT_NE(view, nullptr);
  view->GetDocument()->m_lineDrawMode = 1;
  view->ExecuteCommand(app::MakeCommandCode('C', '9'));
  QApplication::processEvents();
  EXPECT_EQ(view->GetDocument()->m_lineDrawMode, 0);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "a menu of the menu bar is open";
  menu->close();
}

// Esc is bound to the menu bar (the shipped profile). An Esc pressed in an
// open menu closes it; held down, its repeats reach the text window, which
// does not take them for a new Esc: the menu stays closed, and the keys are
// the text window's again. A fresh Esc opens the menu bar once more.
TEST_F(FrameMenusTest, EscThatClosedAMenuDoesNotReopenIt) {
  ASSERT_NE(StartOnDocument(), nullptr);
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  QApplication::setActiveWindow(frame);
  QApplication::processEvents();
  app::CEFADView* view = frame->ActiveChildFrame()->FirstTextView();
  ASSERT_NE(view, nullptr);
  view->setFocus();
  QApplication::processEvents();
  auto esc = [](QWidget* target, bool repeat) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(target, &press);
    QApplication::processEvents();
  };
  esc(view, false);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "Esc opens the menu bar";
  esc(menu, false);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Esc in the menu closes it";
  for (int i = 0; i < 3; ++i) esc(view, true);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the held Esc does not open it again";
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), view);
  esc(view, false);
  menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "a new Esc opens it";
  menu->close();
  QApplication::processEvents();
  frame->hide();
}

TEST_F(FrameMenusTest, PackingCommandAsksForTheFilesFirst) {
  ASSERT_TRUE(Start());
  auto* frame = qobject_cast<app::CChildFrame*>(app_->MainFrame()->MdiArea()->activeSubWindow());
  ASSERT_NE(frame, nullptr);
  QString title;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      title = w->windowTitle();
      w->close();
    }
  });
  frame->FirstTextView()->ExecuteCommand(app::MakeCommandCode('L', 'M'));
  EXPECT_FALSE(title.isNull()) << "the file choice came up and was cancelled";
}

// A page window stand-in: zoom factors in per mille, texts checked as the
// page window checks them.
struct FakePageWindow {
  int x = 1000, y = 1000;
  bool active = true;
  std::vector<int> codes;
  int operator()(int code, std::string_view text, int& outX, int& outY) {
    codes.push_back(code);
    if (!active) return app::kZoomNoPageView;
    switch (code) {
      case app::kZoomGetFactors:
        outX = x;
        outY = y;
        return app::kZoomDone;
      case app::kZoomSetText: {
        const std::string t(text);
        double a = 0, b = 0;
        const int n = std::sscanf(t.c_str(), "%lf/%lf", &a, &b);
        if (n < 1) return app::kZoomBadValue;
        if (n == 1) b = a;
        const int nx = static_cast<int>(a * 10 + 0.5), ny = static_cast<int>(b * 10 + 0.5);
        if (nx < 100 || nx > 2000 || ny < 100 || ny > 2000) return app::kZoomBadValue;
        x = nx;
        y = ny;
        return app::kZoomDone;
      }
      default: return app::kZoomDone;
    }
  }
};

TEST_F(FrameMenusTest, ZoomBarShowsAndSetsThePageWindowsZoom) {
  ASSERT_TRUE(Start());
  app::ZoomBar* bar = app_->MainFrame()->GetZoomBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->objectName(), QStringLiteral("121"));
  ASSERT_EQ(bar->Combo()->count(), 7);
  EXPECT_EQ(bar->Combo()->itemText(0), QStringLiteral("10.0"));
  EXPECT_EQ(bar->Combo()->itemText(6), QStringLiteral("200.0"));

  FakePageWindow page;
  app_->pageZoomHandler = std::ref(page);
  bar->UpdateState();
  EXPECT_TRUE(bar->Combo()->isEnabled());
  EXPECT_EQ(bar->Combo()->GetText(), "100.0");
  EXPECT_EQ(bar->Combo()->currentIndex(), 4) << "the list item is selected";

  bar->ApplyText("150/100");
  EXPECT_EQ(page.x, 1500);
  EXPECT_EQ(page.y, 1000);
  EXPECT_EQ(bar->Combo()->GetText(), "150.0/100.0");
  EXPECT_EQ(bar->Combo()->currentIndex(), -1);

  bar->ApplyText("5");  // refused: the old zoom is shown again
  EXPECT_EQ(page.x, 1500);
  EXPECT_EQ(bar->Combo()->GetText(), "150.0/100.0");

  bar->ApplyText("200.0");
  EXPECT_EQ(page.x, 2000);
  EXPECT_EQ(bar->Combo()->GetText(), "200.0");

  // Enter in the box gives the page window the focus.
  page.codes.clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(bar->Combo()->lineEdit(), &enter);
  ASSERT_FALSE(page.codes.empty());
  EXPECT_EQ(page.codes.front(), app::kZoomTakeFocus);

  // No page window: empty and disabled.
  page.active = false;
  bar->UpdateState();
  EXPECT_FALSE(bar->Combo()->isEnabled());
  EXPECT_EQ(bar->Combo()->GetText(), "");
  app_->pageZoomHandler = nullptr;
}

TEST(ZoomBar, FactorsText) {
  EXPECT_EQ(app::ZoomBar::FactorsText(1000, 1000), "100.0");
  EXPECT_EQ(app::ZoomBar::FactorsText(1500, 1000), "150.0/100.0");
  EXPECT_EQ(app::ZoomBar::FactorsText(125, 125), "12.5");
}

TEST(FloatingBars, SnapBackOntoTheScreen) {
  const QRect screen(0, 0, 1024, 768);
  EXPECT_EQ(app::CDockFrameWnd::Clamp({-30, -5}, screen), QPoint(0, 0));
  EXPECT_EQ(app::CDockFrameWnd::Clamp({2000, 900}, screen), QPoint(974, 718));
  EXPECT_EQ(app::CDockFrameWnd::Clamp({500, 300}, screen), QPoint(500, 300));

  efadtest::EnsureQtApp();
  QWidget floating(nullptr, Qt::Tool);
  floating.resize(120, 30);
  app::CDockFrameWnd keeper;
  floating.installEventFilter(&keeper);
  floating.show();
  floating.move(-200, 5000);
  QApplication::processEvents();
  const QRect s = floating.screen()->geometry();
  EXPECT_GE(floating.x(), s.left());
  EXPECT_LE(floating.x(), s.right() + 1 - 50);
  EXPECT_GE(floating.y(), s.top());
  EXPECT_LE(floating.y(), s.bottom() + 1 - 50);
}

TEST(Splash, ShownClosedByAKeyAndByItsTimer) {
  efadtest::EnsureQtApp();
  app::SplashWindow::EnableSplashScreen(false);
  app::SplashWindow::ShowSplashScreen(nullptr);
  EXPECT_EQ(app::SplashWindow::Current(), nullptr) << "not enabled";

  app::SplashWindow::EnableSplashScreen(true);
  app::SplashWindow::ShowSplashScreen(nullptr);
  app::SplashWindow* splash = app::SplashWindow::Current();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->size(), QSize(536, 347));
  EXPECT_TRUE(splash->TimerRunning());
  app::SplashWindow::PreTranslateAppMessage(QEvent::MouseMove);
  EXPECT_NE(app::SplashWindow::Current(), nullptr) << "moving the mouse keeps it";
  app::SplashWindow::PreTranslateAppMessage(QEvent::KeyPress);
  EXPECT_EQ(app::SplashWindow::Current(), nullptr);
  app::SplashWindow::EnableSplashScreen(false);
}

// Showing the splash window runs the events that wait (Qt shows a splash
// window at once that way): one of them may close it before it is painted.
TEST(Splash, ClosedWhileItIsShownIsNotPainted) {
  efadtest::EnsureQtApp();
  app::SplashWindow::EnableSplashScreen(true);
  bool ran = false;
  QTimer::singleShot(0, [&ran] {
    ran = true;
    app::SplashWindow::HideSplashScreen();
  });
  app::SplashWindow::ShowSplashScreen(nullptr);
  EXPECT_TRUE(ran) << "the events waiting ran as the window was shown";
  EXPECT_EQ(app::SplashWindow::Current(), nullptr);
  QApplication::processEvents();
  app::SplashWindow::EnableSplashScreen(false);
}

// The sizes a window is painted at.
class PaintSizes : public QWidget {
 public:
  std::vector<QSize> sizes;

 protected:
  void paintEvent(QPaintEvent*) override { sizes.push_back(size()); }
};

// Counts the paints of splash windows.
class SplashPaints : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && qobject_cast<app::SplashWindow*>(watched)) ++paints;
    return false;
  }
};

// Shown over a main window not yet shown, the splash window leaves that
// window off the screen: shown maximised later, it comes up once, at its
// full size, and is painted at no other. The splash window is painted once
// as it comes on, and goes when its owner goes.
TEST(Splash, OverAWindowNotYetShownWhichThenComesUpOnceAtItsFullSize) {
  efadtest::EnsureQtApp();
  app::SplashWindow::EnableSplashScreen(true);
  SplashPaints splashPaints;
  qApp->installEventFilter(&splashPaints);
  auto owner = std::make_unique<PaintSizes>();
  owner->resize(300, 200);
  app::SplashWindow::ShowSplashScreen(owner.get());
  ASSERT_NE(app::SplashWindow::Current(), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(owner->windowHandle(), nullptr) << "the owner's window is not made before the owner is shown";
  EXPECT_EQ(splashPaints.paints, 1);
  qApp->removeEventFilter(&splashPaints);

  owner->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
  QApplication::processEvents();
  ASSERT_FALSE(owner->sizes.empty());
  const QSize full = owner->size();
  EXPECT_NE(full, QSize(300, 200));
  for (const QSize& s : owner->sizes) EXPECT_EQ(s, full);

  owner.reset();
  EXPECT_EQ(app::SplashWindow::Current(), nullptr) << "gone with its owner";
  QApplication::processEvents();
  app::SplashWindow::EnableSplashScreen(false);
}

// The splash window going while no other window is shown (its owner not
// yet, a dialog of the start over it) is not the program's last window
// closing: the program goes on.
TEST(Splash, ItsClosingIsNotTheLastWindowClosing) {
  efadtest::EnsureQtApp();
  app::SplashWindow::EnableSplashScreen(true);
  QWidget owner;
  bool lastClosed = false;
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&lastClosed] { lastClosed = true; });
  const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // The signal comes only while the event loop runs.
  QTimer::singleShot(0, [&owner] {
    app::SplashWindow::ShowSplashScreen(&owner);
    app::SplashWindow::HideSplashScreen();
    QTimer::singleShot(50, qApp, &QCoreApplication::quit);
  });
  QApplication::exec();
  QObject::disconnect(watch);
  QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
  app::SplashWindow::EnableSplashScreen(false);
  EXPECT_FALSE(lastClosed);
}

TEST(Splash, PicturesInFullAndInFlatColours) {
  efadtest::EnsureQtApp();
  QImage flat(536, 347, QImage::Format_RGB32);
  flat.fill(Qt::black);
  {
    QPainter p(&flat);
    app::PaintSplashPicture(p, 0, 0, 8);
  }
  EXPECT_EQ(flat.pixelColor(5, 100), QColor(255, 255, 0)) << "yellow band";
  EXPECT_EQ(flat.pixelColor(400, 60), QColor(255, 0, 0)) << "red upper area";
  EXPECT_EQ(flat.pixelColor(400, 300), QColor(0, 0, 255)) << "blue lower area";
  EXPECT_EQ(flat.pixelColor(335, 140), QColor(255, 255, 0)) << "the yellow circle";

  QImage full(536, 347, QImage::Format_RGB32);
  full.fill(Qt::black);
  {
    QPainter p(&full);
    app::PaintSplashPicture(p, 0, 0, 32);
  }
  const QColor band = full.pixelColor(9, 170);
  EXPECT_GT(band.red(), 100);
  EXPECT_EQ(band.red(), band.green()) << "the frame is shaded yellow";
  EXPECT_LT(band.blue(), 40);
  int cyan = 0;
  for (int y = 144; y < 228; ++y)
    for (int x = 484; x < 508; ++x)
      if (full.pixelColor(x, y) == QColor(0, 255, 255)) ++cyan;
  EXPECT_GT(cyan, 20) << "the edition characters";
}

// The window the splash window covered is painted again when the splash
// window goes, but not when it goes because that window closes.
TEST(Splash, OwnerPaintedAgainUnlessItCloses) {
  efadtest::EnsureQtApp();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  QWidget owner;
  owner.resize(600, 400);
  owner.show();
  QApplication::processEvents();
  PaintCounter counter;
  owner.installEventFilter(&counter);
  app::SplashWindow::EnableSplashScreen(true);
  for (const bool repaintOwner : {true, false}) {
    app::SplashWindow::ShowSplashScreen(&owner);
    ASSERT_NE(app::SplashWindow::Current(), nullptr);
    counter.paints = 0;
    app::SplashWindow::HideSplashScreen(repaintOwner);
    EXPECT_EQ(app::SplashWindow::Current(), nullptr);
    EXPECT_EQ(counter.paints, repaintOwner ? 1 : 0) << "repaint " << repaintOwner;
  }
  app::SplashWindow::EnableSplashScreen(false);
  owner.removeEventFilter(&counter);
}

// The picture drawn at one start is kept among the work files and shown
// from there at the next, the same as drawn; a kept picture that does not
// fit (damaged, or left by another program) is drawn anew and kept again.
TEST(Splash, PictureDrawnOnceIsShownFromItsKeptCopy) {
  efadtest::EnsureQtApp();
  const std::filesystem::path folder = MakeTempFolder("splash");
  const std::filesystem::path kept = folder / app::SplashWindow::kPictureFileName;
  app::SplashWindow::SetPictureFolder(folder);
  app::SplashWindow::EnableSplashScreen(true);
  auto shown = [] {
    app::SplashWindow::ShowSplashScreen(nullptr);
    app::SplashWindow* splash = app::SplashWindow::Current();
    QImage image;
    if (splash) image = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    app::SplashWindow::HideSplashScreen();
    return image;
  };
  QImage drawn(536, 347, QImage::Format_RGB32);
  drawn.fill(QApplication::palette().color(QPalette::Window));
  {
    QPainter p(&drawn);
    app::PaintSplashPicture(p, 0, 0, 32);
  }

  const QImage first = shown();
  EXPECT_TRUE(first == drawn) << "the window shows the picture as drawn";
  ASSERT_TRUE(std::filesystem::exists(kept)) << "the picture is kept";
  const auto keptTime = std::filesystem::last_write_time(kept);
  const auto keptSize = std::filesystem::file_size(kept);

  EXPECT_TRUE(shown() == drawn) << "shown from the kept copy";
  EXPECT_EQ(std::filesystem::last_write_time(kept), keptTime) << "the kept copy is only read";

  for (const std::string& damage : {std::string("EFADSPL1"), std::string(64, '\x7f')}) {
    WriteFile(kept, damage);
    EXPECT_TRUE(shown() == drawn) << damage.size() << " bytes kept";
    EXPECT_EQ(std::filesystem::file_size(kept), keptSize) << "kept anew";
  }
  app::SplashWindow::EnableSplashScreen(false);
  app::SplashWindow::SetPictureFolder({});
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TEST_F(FrameMenusTest, SplashOnlyWithoutANamedFile) {
  app::StartOptions o = Options();
  o.showMainWindow = true;
  ASSERT_TRUE(Start({}, o));
  EXPECT_NE(app::SplashWindow::Current(), nullptr);
  app_.reset();
  EXPECT_EQ(app::SplashWindow::Current(), nullptr);

  WriteFile(work_ / "named.txt", "x\r\n");
  o = Options();
  o.showMainWindow = true;
  ASSERT_TRUE(Start({(work_ / "named.txt").string()}, o));
  EXPECT_EQ(app::SplashWindow::Current(), nullptr);
  app::SplashWindow::EnableSplashScreen(false);
}

TEST(Printer, PrinterNamesOfThePrintToSwitch) {
  app::CommandLineInfo info;
  info.ParseParam("a.vtd", false, false);
  info.ParseParam("pt", true, false);
  info.ParseParam("Laser", false, false);
  info.ParseParam("drv", false, false);
  info.ParseParam("LPT1:", false, true);
  const std::vector<std::uint8_t> block = app::CEFADApp::MakePrinterDevNames(info);
  const std::string expected =
      std::string("\x08\x00\x0C\x00\x12\x00\x00\x00", 8) + std::string("drv\0Laser\0LPT1:\0", 16);
  EXPECT_EQ(std::string(block.begin(), block.end()), expected);
  EXPECT_EQ(block.size(), 3u + 5u + 5u + 11u);
  info.m_strPortName.clear();
  EXPECT_TRUE(app::CEFADApp::MakePrinterDevNames(info).empty()) << "all three names are needed";
}

// The printer the print switches' tests name: "Office", 60 dots per inch.
void AddOfficePrinter(platform::ScriptedPrinterAccess& printers) {
  platform::ScriptedPrinterAccess::Printer office;
  office.device = "Office";
  office.dpi = 60;
  printers.Add(office);
}

// The print switches print the named document without the print dialog and
// end the program; a printer named but missing is reported and nothing is
// printed, on no other printer either: the start ends with exit code 1.
TEST_F(FrameMenusTest, PrintSwitchesPrintTheDocumentAndEnd) {
  platform::ScriptedPrinterAccess printers;
  AddOfficePrinter(printers);
  platform::ScopedPrinterAccess scoped(printers);
  WriteFile(work_ / "print.txt", "to print\r\n");

  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "-p"}));
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0]->pages.size(), 1u);
  EXPECT_TRUE(app_->Documents().Documents().empty()) << "the printed document is closed";
  EXPECT_EQ(app_->StartExitCode(), 0);
  app_.reset();
  prompter_.Clear();

  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "-pt", "No Such Printer 42", "drv", "port"}));
  EXPECT_TRUE(app_->m_printerName.empty());
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_NE(prompter_.asked()[0].text.find("No Such Printer 42"), std::string::npos);
  EXPECT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(app_->StartExitCode(), 1);
}

// A port of the print-to switch that is a path names the output file: the
// pages go there and nothing is asked; a device port asks as usual.
TEST_F(FrameMenusTest, PrintToPortThatIsAPathWritesThere) {
  platform::ScriptedPrinterAccess printers;
  AddOfficePrinter(printers);
  platform::ScopedPrinterAccess scoped(printers);
  int asked = 0;
  efadtest::ScopedValue<std::function<std::optional<std::string>(const document::CEFADDoc&)>> ask(
      pageview::ThePrintHost().askOutputFile, [&asked](const document::CEFADDoc&) {
        ++asked;
        return std::optional<std::string>();
      });
  WriteFile(work_ / "print.txt", "to print\r\n");
  const std::string out = (work_ / "pages.pdf").string();
  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "-pt", "Office", "drv", out}));
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0]->outputFile, out);
  EXPECT_TRUE(printers.jobs[0]->ended);
  EXPECT_EQ(asked, 0);
  app_.reset();
  // A relative path is taken from the current folder.
  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "-pt", "Office", "drv", "pages.pdf"}));
  ASSERT_EQ(printers.jobs.size(), 2u);
  EXPECT_EQ(printers.jobs[1]->outputFile, (std::filesystem::current_path() / "pages.pdf").string());
  app_.reset();
  // A device port: no file named.
  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "-pt", "Office", "drv", "LPT1:"}));
  ASSERT_EQ(printers.jobs.size(), 3u);
  EXPECT_TRUE(printers.jobs[2]->outputFile.empty());
}

// A document printed from the command line is opened, printed and closed
// without a window, on the printer the switch names, looked up alone: the
// list of the system's printers (a query of the print service) is not read,
// and no main window is made. A backup a crashed run left is not offered
// (nobody is there to answer) and stays for the next start.
TEST_F(FrameMenusTest, PrintToANamedPrinterMakesNoWindowAndReadsNoPrinterList) {
  platform::ScriptedPrinterAccess printers;
  AddOfficePrinter(printers);
  platform::ScopedPrinterAccess scoped(printers);
  int offered = 0;
  app::StartOptions options = Options();
  options.restoreChoice = [&offered] {
    ++offered;
    return 0;
  };
  const std::filesystem::path backup = options.tempFolder / "EFAD20BK.TMP";
  WriteFile(work_ / "print.txt", "to print\r\n");
  WriteFile(backup, "backup");
  const std::string out = (work_ / "pages.pdf").string();

  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "-pt", "Office", "drv", out}, std::move(options)));
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0]->outputFile, out);
  EXPECT_EQ(printers.jobs[0]->pages.size(), 1u);
  EXPECT_TRUE(printers.jobs[0]->ended);
  EXPECT_EQ(app_->StartExitCode(), 0);
  EXPECT_EQ(app_->MainFrame(), nullptr) << "no main window";
  EXPECT_EQ(printers.listQueries, 0) << "the printer list is not read";
  EXPECT_TRUE(app_->Documents().Documents().empty()) << "the printed document is closed";
  EXPECT_EQ(offered, 0) << "no restore is offered";
  app_->ExitInstance();
  app_.reset();
  EXPECT_TRUE(std::filesystem::exists(backup)) << "the backup stays";
}

TEST_F(FrameMenusTest, ShiftHeldAtCloseKeepsTheBackupThroughTheExit) {
  for (bool shift : {false, true}) {
    ASSERT_TRUE(Start());
    const std::filesystem::path backup = app_->BackupFilePath();
    WriteFile(backup, "backup");
    app_->m_deleteBackupAtExit = 1;
    {
      platform::ScopedShiftKey held(shift);
      app_->MainFrame()->close();
    }
    // Let go before the exit runs.
    app_->ExitInstance();
    EXPECT_EQ(std::filesystem::exists(backup), shift) << "shift " << shift;
    app_.reset();
  }
}

TEST(StatusIcons, EightDistinctPictures) {
  efadtest::EnsureQtApp();
  std::vector<QImage> images;
  for (int n = 1; n <= 8; ++n) {
    const QPixmap& pm = app::MainStatusBar::StatusIcon(n);
    ASSERT_FALSE(pm.isNull()) << n;
    EXPECT_EQ(pm.size(), QSize(15, 15));
    images.push_back(pm.toImage());
  }
  for (std::size_t i = 0; i < images.size(); ++i)
    for (std::size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i], images[j]) << i + 1 << " " << j + 1;
  EXPECT_TRUE(app::MainStatusBar::StatusIcon(0).isNull());
  EXPECT_TRUE(app::MainStatusBar::StatusIcon(9).isNull());
  // The error icon is red, the warning icon yellow.
  const QColor error = images[6].pixelColor(2, 7);
  EXPECT_GT(error.red(), 150);
  EXPECT_LT(error.green(), 60);
  const QColor warning = images[5].pixelColor(4, 12);
  EXPECT_GT(warning.red(), 200);
  EXPECT_GT(warning.green(), 150);
}

TEST(StatusIcons, DrawnBeforeTheMessage) {
  efadtest::EnsureQtApp();
  app::MainStatusBar bar;
  bar.resize(600, 22);
  bar.SetPaneText(0, "^7error");
  const QImage withIcon = bar.grab().toImage();
  bar.SetPaneText(0, "^9error");
  const QImage plain = bar.grab().toImage();
  const int y = (22 - 15) / 2 + 7;
  EXPECT_GT(withIcon.pixelColor(10, y).red(), 150);
  EXPECT_LT(withIcon.pixelColor(10, y).green(), 60);
  EXPECT_NE(plain.pixelColor(10, y), withIcon.pixelColor(10, y));
}

}  // namespace
}  // namespace apptest
