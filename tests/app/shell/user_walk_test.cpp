// EFAD2000 as a user meets it in the first hour, through its real windows:
// the 文件 menu and the keys with no document open, the recent files in the
// menu, the status bar's panes, the window title, the 窗口 menu's list of
// documents, the help commands, the save question of an untitled document
// and the system settings dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include "app/shell/child_frame.h"
#include "app/profile/command_table.h"
#include "app/profile/key_bindings.h"
#include "app/shell/main_frame.h"
#include "app/shell/status_bar.h"
#include "app/textview/text_view.h"
#include "pageview/main_view.h"
#include "app/app_test_support.h"
#include "platform/qt/qt_printer.h"
#include "editing/user_input.h"
#include "platform/save_file_chooser.h"
#include "support/qt_widget_checks.h"

namespace apptest {
namespace {

using platform::G;

constexpr std::uint32_t Code(const char* s) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 8) | static_cast<unsigned char>(s[1]);
}

class UserWalk : public AppFixture {
 protected:
  // The command id of the first menu item whose macro is the single code.
  static std::uint32_t ItemOf(std::uint32_t code) {
    for (int i = 0; i <= app::theMenuItems.GetLastIndex(); ++i) {
      const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
      if (!item->macro || item->macro->size() < 2) continue;
      const std::uint32_t first = (*item->macro)[0] | ((*item->macro)[1] << 8);
      const bool single = item->macro->size() < 4 || ((*item->macro)[2] == 0 && (*item->macro)[3] == 0);
      if (single && first == code) return item->commandId;
    }
    return 0;
  }
  // The menu of the menu bar whose title holds the text, opened as the user
  // opens it.
  QMenu* OpenMenu(const char* title) {
    for (QAction* a : app_->MainFrame()->menuBar()->actions()) {
      if (a->menu() && a->text().contains(QString::fromUtf8(title))) {
        emit a->menu()->aboutToShow();
        return a->menu();
      }
    }
    ADD_FAILURE() << "no menu " << title;
    return nullptr;
  }
  static QAction* ActionOf(QMenu* menu, std::uint32_t id) {
    for (QAction* a : menu->actions())
      if (a->data().toInt() == static_cast<int>(id)) return a;
    return nullptr;
  }
  document::CEFADDoc* Open(const std::filesystem::path& p) {
    return app_->OpenDocumentFile(platform::Utf8ToGbk(p.string()));
  }
  static void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &release);
  }
};

// With every document closed the commands of the program itself stay: new,
// open, the template library, exit, the bars; the document's commands go.
TEST_F(UserWalk, FileMenuAndKeysWithoutADocument) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  app_->Documents().CloseAll();
  ASSERT_EQ(app_->Documents().GetCount(), 0);
  QMenu* file = OpenMenu("文件");
  ASSERT_NE(file, nullptr);
  for (const char* code : {"DD", "30", "E5", "E2"}) {
    QAction* a = ActionOf(file, ItemOf(Code(code)));
    ASSERT_NE(a, nullptr) << code;
    EXPECT_TRUE(a->isEnabled()) << code;
  }
  for (const char* code : {"DB", "DC", "E0"}) {
    QAction* a = ActionOf(file, ItemOf(Code(code)));
    ASSERT_NE(a, nullptr) << code;
    EXPECT_FALSE(a->isEnabled()) << code << " needs a document";
  }
  EXPECT_TRUE(frame->RunTimeMenuItemState(ItemOf(Code("F0"))).enabled) << "the tool bar";
  EXPECT_FALSE(frame->RunTimeMenuItemState(ItemOf(Code("66"))).enabled) << "undo";

  // Ctrl+N of the profile in the main window makes a new document.
  const int dialogsBefore = templateDialogs_;
  Key(frame, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(templateDialogs_, dialogsBefore + 1);
  EXPECT_EQ(app_->Documents().GetCount(), 1);
}

// The recent files are listed by name in the 文件 menu, newest first, and
// each opens its file.
TEST_F(UserWalk, RecentFilesAreListedByName) {
  ASSERT_TRUE(Start());
  WriteFile(work_ / "first.txt", "first\r\n");
  WriteFile(work_ / "second.txt", "second\r\n");
  ASSERT_NE(Open(work_ / "first.txt"), nullptr);
  ASSERT_NE(Open(work_ / "second.txt"), nullptr);
  app_->Documents().CloseAll();

  QMenu* file = OpenMenu("文件");
  ASSERT_NE(file, nullptr);
  QAction* newest = ActionOf(file, 57616);
  QAction* older = ActionOf(file, 57617);
  ASSERT_NE(newest, nullptr);
  ASSERT_NE(older, nullptr);
  EXPECT_TRUE(newest->text().startsWith(QStringLiteral("&1 "))) << newest->text().toStdString();
  EXPECT_TRUE(newest->text().endsWith(QStringLiteral("second.txt"))) << newest->text().toStdString();
  EXPECT_TRUE(older->text().startsWith(QStringLiteral("&2 ")));
  EXPECT_TRUE(older->text().endsWith(QStringLiteral("first.txt")));
  EXPECT_TRUE(older->isEnabled());
  older->trigger();
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(LinesOf(*doc), std::vector<std::string>{"first"});
  // The list shows the new order the next time the menu opens, once.
  file = OpenMenu("文件");
  EXPECT_TRUE(ActionOf(file, 57616)->text().endsWith(QStringLiteral("first.txt")));
  int entries = 0;
  for (QAction* a : file->actions()) entries += a->data().toInt() >= 57616 && a->data().toInt() <= 57631;
  EXPECT_EQ(entries, 2);
}

// The message area greets at start; the caret's line and column panes follow
// the caret; with no document the state panes are gone.
TEST_F(UserWalk, StatusBarPanes) {
  WriteFile(work_ / "panes.txt", "one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(Start({(work_ / "panes.txt").string()}));
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  QApplication::processEvents();
  app::MainStatusBar* bar = frame->StatusBar();
  EXPECT_EQ(bar->GetPaneText(0), G("^1您好!"));
  app::CEFADView* view = frame->ActiveChildFrame()->FirstTextView();
  ASSERT_NE(view, nullptr);
  view->setFocus();
  frame->UpdateIdleState();
  EXPECT_EQ(bar->GetPaneText(4), G("1行"));
  EXPECT_EQ(bar->GetPaneText(5), G("1列"));
  Key(view, Qt::Key_Down);
  Key(view, Qt::Key_Right);
  Key(view, Qt::Key_Right);
  // The panes follow at the next idle moment of the event loop.
  QEventLoop idle;
  QTimer::singleShot(1, &idle, &QEventLoop::quit);
  idle.exec();
  EXPECT_EQ(bar->GetPaneText(4), G("2行"));
  EXPECT_EQ(bar->GetPaneText(5), G("3列"));
  for (int pane = 0; pane < 5; ++pane) EXPECT_TRUE(bar->Pane(pane)->isVisible()) << pane;

  app_->Documents().CloseAll();
  frame->UpdateIdleState();
  for (int pane = 0; pane < 5; ++pane) EXPECT_FALSE(bar->Pane(pane)->isVisible()) << pane;
  frame->hide();
}

// With the page window active, the line and column panes show its caret
// (where a click put it and a key moved it), not the text window's.
TEST_F(UserWalk, StatusBarPanesFollowThePageCaret) {
  WriteFile(work_ / "pages.txt", "one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(Start({(work_ / "pages.txt").string()}));
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  QApplication::processEvents();
  app::MainStatusBar* bar = frame->StatusBar();
  app::CChildFrame* child = frame->ActiveChildFrame();
  pageview::CMainView* page = child->PageView();
  ASSERT_NE(page, nullptr);
  page->show();
  QApplication::processEvents();
  // The text window's caret stays on the first line.
  const QRect third = page->GetLineScreenRect(2);
  ASSERT_FALSE(third.isEmpty());
  QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, third.center());
  QApplication::processEvents();
  ASSERT_EQ(child->ActivePageView(), page);
  Key(page, Qt::Key_Right);
  frame->UpdateIdleState();
  EXPECT_EQ(bar->GetPaneText(4), G("3行"));
  EXPECT_EQ(bar->GetPaneText(5), page->ColumnIndicatorText());
  EXPECT_NE(page->ColumnIndicatorText(), G("1列"));
  Key(page, Qt::Key_Up);
  frame->UpdateIdleState();
  EXPECT_EQ(bar->GetPaneText(4), G("2行"));
  frame->hide();
}

// One title: the program's name and the active document's title (its full
// path), however often the document is opened or renamed.
TEST_F(UserWalk, WindowTitleShowsTheDocumentOnce) {
  WriteFile(work_ / "a.vtd", "a\r\n");
  const QString a = QString::fromStdString((work_ / "a.vtd").string());
  const QString b = QString::fromStdString((work_ / "b.vtd").string());
  ASSERT_TRUE(Start({(work_ / "a.vtd").string()}));
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  QApplication::processEvents();
  EXPECT_EQ(frame->windowTitle().toStdString(), ("EFAD2000 - [" + a + "]").toStdString());
  ASSERT_NE(Open(work_ / "a.vtd"), nullptr);  // opened again: the same window
  QApplication::processEvents();
  EXPECT_EQ(frame->windowTitle().toStdString(), ("EFAD2000 - [" + a + "]").toStdString());

  platform::ScriptedSaveFileChooser chooser;
  platform::ScopedSaveFileChooser scoped(chooser);
  chooser.Answer(platform::Utf8ToGbk((work_ / "b.vtd").string()), 1);
  ASSERT_TRUE(frame->OnCommand(57604));
  QApplication::processEvents();
  EXPECT_EQ(frame->windowTitle().toStdString(), ("EFAD2000 - [" + b + "]").toStdString());

  // A window that is not maximised: the title names the document without
  // brackets.
  frame->ActiveChildFrame()->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(frame->windowTitle().toStdString(), ("EFAD2000 - " + b).toStdString());
  app_->Documents().CloseAll();
  QApplication::processEvents();
  EXPECT_EQ(frame->windowTitle().toStdString(), "EFAD2000");
  frame->hide();
}

// The title stays while the program waits behind another program's window
// or behind a window of its own: the main window does not give its title
// to the window manager over and over meanwhile, whether its document
// window is maximised or not.
TEST_F(UserWalk, WindowTitleStaysWhileAnotherWindowIsActive) {
  WriteFile(work_ / "a.vtd", "a\r\n");
  const QString a = QString::fromStdString((work_ / "a.vtd").string());
  ASSERT_TRUE(Start({(work_ / "a.vtd").string()}));
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  frame->activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), frame);

  struct TitleChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::WindowTitleChange;
      return false;
    }
  } changes;
  frame->installEventFilter(&changes);
  const struct {
    bool maximised;
    bool otherProgram;
    QString title;
  } kCases[] = {
      {true, true, "EFAD2000 - [" + a + "]"},
      {true, false, "EFAD2000 - [" + a + "]"},
      {false, true, "EFAD2000 - " + a},
      {false, false, "EFAD2000 - " + a},
  };
  for (const auto& c : kCases) {
    const std::string name = std::string(c.maximised ? "maximised" : "normal") +
                             (c.otherProgram ? ", behind another program" : ", behind a window of its own");
    if (c.maximised) frame->ActiveChildFrame()->showMaximized();
    else frame->ActiveChildFrame()->showNormal();
    QApplication::processEvents();
    ASSERT_EQ(frame->windowTitle().toStdString(), c.title.toStdString()) << name;

    QWidget other;
    changes.count = 0;
    if (c.otherProgram) {
      // What the window system tells the program when the user turns to
      // another program.
      QEvent deactivate(QEvent::ApplicationDeactivate);
      QApplication::sendEvent(qApp, &deactivate);
    } else {
      other.show();
      other.activateWindow();
    }
    // Many rounds of the event loop, as while the user works elsewhere.
    for (int round = 0; round < 50; ++round) QApplication::processEvents();
    EXPECT_EQ(frame->windowTitle().toStdString(), c.title.toStdString()) << name;
    EXPECT_LE(changes.count, 2) << "the title went back and forth while the window waited: " << name;
    other.hide();
    QEvent activate(QEvent::ApplicationActivate);
    QApplication::sendEvent(qApp, &activate);
    frame->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(frame->windowTitle().toStdString(), c.title.toStdString()) << name;
  }
  frame->removeEventFilter(&changes);
  frame->hide();
}

// Reading mode serves the events between its steps; a close of the
// document that comes among them (asked for before the reading began) ends
// the reading, and the closed document is not read on.
TEST_F(UserWalk, ReadingModeEndsWhenItsDocumentCloses) {
  WriteFile(work_ / "read.txt", std::string(60, 'a') + "\r\n" + std::string(60, 'b') + "\r\n");
  ASSERT_TRUE(Start({(work_ / "read.txt").string()}));
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  QApplication::processEvents();
  document::CEFADDoc* doc = frame->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  QPointer<app::CEFADView> view = frame->ActiveChildFrame()->FirstTextView();
  ASSERT_NE(view, nullptr);
  // Every character is read without a pause.
  editing::UserInputHooks& hooks = editing::TheUserInputHooks();
  const auto sleep = hooks.sleep;
  hooks.sleep = [](int) {};
  QTimer::singleShot(0, [doc] { doc->OnFileClose(); });
  view->ExecuteCommand(app::MakeCommandCode('C', '7'));
  hooks.sleep = sleep;
  QApplication::processEvents();
  EXPECT_EQ(app_->Documents().GetCount(), 0) << "the document closed during the reading";
  EXPECT_EQ(editing::TheUserInputHooks().takeInput != nullptr, true) << "the reading's own hook is gone again";
  frame->hide();
}

// The 窗口 menu lists the open documents, the active one checked; choosing
// one activates its window.
TEST_F(UserWalk, WindowMenuListsTheOpenDocuments) {
  WriteFile(work_ / "one.txt", "1\r\n");
  WriteFile(work_ / "two.txt", "2\r\n");
  ASSERT_TRUE(Start({(work_ / "one.txt").string()}));
  ASSERT_NE(Open(work_ / "two.txt"), nullptr);
  QMenu* window = OpenMenu("窗口");
  ASSERT_NE(window, nullptr);
  QAction* one = nullptr;
  QAction* two = nullptr;
  for (QAction* a : window->actions()) {
    if (a->text() == "&1 " + QString::fromStdString((work_ / "one.txt").string())) one = a;
    if (a->text() == "&2 " + QString::fromStdString((work_ / "two.txt").string())) two = a;
  }
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(two->isChecked());
  EXPECT_FALSE(one->isChecked());
  one->trigger();
  EXPECT_EQ(platform::GbkToUtf8(app_->MainFrame()->ActiveDocument()->GetTitle()), (work_ / "one.txt").string());
  // Opening the menu again lists them once.
  window = OpenMenu("窗口");
  int listed = 0;
  for (QAction* a : window->actions()) listed += a->text().endsWith(QStringLiteral(".txt"));
  EXPECT_EQ(listed, 2);
}

// 使用帮助 and 搜寻帮助 open the help document; 搜寻帮助 then asks what to
// look for in it.
TEST_F(UserWalk, HelpCommandsOpenTheHelpDocument) {
  std::filesystem::copy_file(std::filesystem::path(EFAD_SOURCE_DIR) / "app" / "shipped" / "EFAD2HLP.VTD",
                             program_ / "EFAD2HLP.VTD");
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_TRUE(frame->OnCommand(57668));
  document::CEFADDoc* help = frame->ActiveDocument();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(std::filesystem::path(platform::GbkToUtf8(help->GetTitle())).filename(), "EFAD2HLP.VTD");
  EXPECT_TRUE(help->m_readOnly);

  QString searchTitle;
  QTimer::singleShot(0, [&searchTitle] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    searchTitle = modal->windowTitle();
    qobject_cast<QDialog*>(modal)->reject();
  });
  ASSERT_TRUE(frame->OnCommand(57667));
  EXPECT_EQ(frame->ActiveDocument(), help) << "the help document already open";
  EXPECT_EQ(searchTitle, QString::fromUtf8("查询替换对话框"));
}

// Closing an untitled, changed document asks about it by the name its
// window shows.
TEST_F(UserWalk, SaveQuestionNamesTheUntitledDocumentAsItsTitle) {
  ASSERT_TRUE(Start());
  document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(platform::GbkToUtf8(doc->GetTitle()).rfind("一未命名文件", 0), 0u);
  doc->InsertText(0, 0, std::string_view("x"));
  doc->SetModifiedFlag(true);
  prompter_.Answer(platform::IDNO);
  app_->MainFrame()->ActiveChildFrame()->close();
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked()[0].text, G("是否保存对 一未命名文件 的修改?"));
}

// The system settings dialog: its step arrows are drawn whole, and it keeps
// its size while the tabs are switched.
TEST_F(UserWalk, SystemSettingsDialogKeepsItsSize) {
  ASSERT_TRUE(Start());
  app_->MainFrame()->show();
  QApplication::processEvents();
  app::CEFADView* view = app_->MainFrame()->ActiveChildFrame()->FirstTextView();
  ASSERT_NE(view, nullptr);
  std::vector<QSize> sizes;
  std::vector<std::string> clipped;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* tabs = dialog->findChild<QTabBar*>(QStringLiteral("1200"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    clipped = efadtest::SpinBoxesWithClippedArrows(*dialog);
    for (int i = 0; i < 6; ++i) {
      tabs->setCurrentIndex(i % 2);
      QApplication::processEvents();
      sizes.push_back(dialog->size());
    }
    dialog->reject();
  });
  view->ExecuteCommand(app::MakeCommandCode('L', 'C'));
  EXPECT_EQ(clipped, std::vector<std::string>{}) << "the arrows are drawn whole";
  ASSERT_EQ(sizes.size(), 6u);
  for (const QSize& s : sizes) EXPECT_EQ(s, sizes[0]);
  app_->MainFrame()->hide();
}

// The print-to switch names the program's own PDF printer, which the print
// dialog lists: it is taken. A port that names no file asks nothing of a
// job from the command line (nobody may be there to answer): the job says
// it cannot start and ends with exit code 1.
TEST_F(UserWalk, PrintToThePdfPrinterFromTheCommandLine) {
  platform::QtPrinterAccess printers;
  platform::ScopedPrinterAccess scoped(printers);
  WriteFile(work_ / "print.txt", "to print\r\n");
  bool asked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    asked = true;
    modal->close();
  });
  poll.start(5);
  EXPECT_FALSE(Start({(work_ / "print.txt").string(), "/pt", "PDF", "Qt", "FILE:"}));
  poll.stop();
  EXPECT_FALSE(asked) << "no window waits for an answer";
  EXPECT_EQ(app_->m_printerName, "PDF");
  EXPECT_EQ(app_->StartExitCode(), 1);
  std::vector<std::string> said;
  for (const auto& a : prompter_.asked()) said.push_back(platform::GbkToUtf8(a.text));
  EXPECT_EQ(said, std::vector<std::string>{"不能开始打印."});
  EXPECT_FALSE(std::filesystem::exists(work_ / "print.pdf"));
}

}  // namespace
}  // namespace apptest
