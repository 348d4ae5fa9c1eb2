// The main window: its status bar (icons, panes, the nested progress
// display), the frame command fallback, stored messages and the close
// requests of documents.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTimer>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/app_test_support.h"
#include "app/profile/key_bindings.h"
#include "app/shell/main_frame.h"
#include "app/shell/status_bar.h"
#include "app/shell/tip_window.h"
#include "app/shell/child_frame.h"
#include "app/textview/text_view.h"
#include "database/dbf_table.h"
#include "database/report_generators.h"
#include "document/app_services.h"
#include "platform/cfile.h"
#include "platform/qt/qt_font_faces.h"

namespace apptest {
namespace {

TEST(StatusBar, IconPrefixes) {
  struct Case {
    const char* text;
    int icon;
    const char* rest;
  };
  const Case cases[] = {{"^7error", 7, "error"}, {"^1", 1, ""},         {"^9nine", 0, "^9nine"},
                        {"^", 0, "^"},           {"plain", 0, "plain"}, {"^0x", 0, "^0x"}};
  for (const Case& c : cases) {
    std::string_view rest;
    EXPECT_EQ(app::MainStatusBar::SplitIcon(c.text, rest), c.icon) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(StatusBar, NestedAndDelayedProgress) {
  efadtest::EnsureQtApp();
  app::MainStatusBar bar;
  bar.resize(800, 22);
  std::uint32_t now = 0;
  bar.tickCount = [&now] { return now; };

  // Delayed: nothing shows before the delay has passed.
  bar.BeginProgress(platform::G("正在读"), 500, false);
  now = 100;
  bar.SetProgress(40);
  EXPECT_FALSE(bar.ProgressShown());
  now = 600;
  bar.SetProgress(40);
  EXPECT_TRUE(bar.ProgressShown());
  EXPECT_EQ(bar.ProgressValue(), 0) << "the display starts at 0";
  EXPECT_TRUE(bar.Pane(0)->isHidden());
  bar.SetProgress(130);
  EXPECT_EQ(bar.ProgressValue(), 30);
  bar.SetProgress(-5);
  EXPECT_EQ(bar.ProgressValue(), 0);

  // A nested begin changes nothing; its end only counts down.
  bar.BeginProgress("inner", 0, false);
  bar.SetProgress(70);
  EXPECT_EQ(bar.ProgressValue(), 0) << "deeper levels are ignored";
  bar.EndProgress();
  EXPECT_TRUE(bar.ProgressShown());
  bar.EndProgress();
  EXPECT_FALSE(bar.ProgressShown());
  EXPECT_FALSE(bar.Pane(0)->isHidden());
  bar.EndProgress();  // more ends than begins
  EXPECT_EQ(bar.NestingCount(), 0);

  // A delayed display that never showed ends without a trace.
  bar.BeginProgress("quick", 1000, false);
  bar.EndProgress();
  EXPECT_FALSE(bar.ProgressShown());
}

TEST(StatusBar, ProgressControlsAreMadeForTheFirstLongOperation) {
  efadtest::EnsureQtApp();
  app::MainStatusBar bar;
  bar.resize(800, 22);
  bar.show();
  // A bar that never shows progress makes no progress bar or stop button.
  EXPECT_EQ(bar.findChild<QProgressBar*>(), nullptr);
  EXPECT_EQ(bar.findChildren<QToolButton*>().size(), 5) << "the five panes only";
  // A delayed display that never showed makes none either.
  bar.BeginProgress("quick", 1000, false);
  bar.EndProgress();
  EXPECT_EQ(bar.findChild<QProgressBar*>(), nullptr);

  bar.BeginProgress(platform::G("正在读"), 0, false);
  QProgressBar* progress = bar.findChild<QProgressBar*>();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress, bar.ProgressControl());
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->value(), 0);
  EXPECT_TRUE(bar.StopButton()->isHidden());
  // Below the panes, beside the text, as when they were made with the bar.
  const QObjectList& children = bar.children();
  EXPECT_LT(children.indexOf(progress), children.indexOf(bar.Pane(0)));
  EXPECT_LT(children.indexOf(bar.StopButton()), children.indexOf(bar.Pane(0)));
  EXPECT_EQ(progress->geometry().top(), 2);
  EXPECT_EQ(bar.StopButton()->geometry().left(), progress->geometry().left() + 206);
  bar.EndProgress();
  EXPECT_TRUE(progress->isHidden());
  EXPECT_EQ(bar.findChildren<QProgressBar*>().size(), 1) << "made once";
  bar.BeginProgress("again", 0, false);
  EXPECT_EQ(bar.findChildren<QProgressBar*>().size(), 1);
  bar.EndProgress();
}

TEST(StatusBar, PanesSitAtTheRightEnd) {
  efadtest::EnsureQtApp();
  app::MainStatusBar bar;
  bar.show();
  bar.resize(900, 24);
  EXPECT_EQ(bar.Pane(4)->geometry().right() + 1, 900 - 4);
  EXPECT_EQ(bar.Pane(4)->width(), 74);
  EXPECT_EQ(bar.Pane(3)->geometry().right() + 2, bar.Pane(4)->geometry().left());
  EXPECT_EQ(bar.Pane(2)->width(), 58);
  EXPECT_EQ(bar.Pane(0)->width(), 42);
  bar.HidePanes();
  EXPECT_TRUE(bar.Pane(2)->isHidden());
  bar.ShowPanes();
  EXPECT_FALSE(bar.Pane(2)->isHidden());
}

class Frame : public AppFixture {};

// The main window's bars draw their text in the family the application's
// font is drawn in, named so, while the application's font keeps its own
// name; what they draw is what the application's font draws, pixel for
// pixel (a font of another family draws otherwise: the test tells faces
// apart).
TEST_F(Frame, BarsDrawInTheFamilyTheApplicationFontIsDrawnIn) {
  const QFont appFont = QApplication::font();
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(QApplication::font().family(), appFont.family()) << "the application's font keeps its name";
  const QString drawn = platform::ProgramFontFacts().DrawnFamily(appFont);
  EXPECT_EQ(drawn.compare(QFontInfo(appFont).family(), Qt::CaseInsensitive), 0);
  EXPECT_EQ(frame->font().family(), drawn);
  EXPECT_EQ(frame->font().pointSizeF(), appFont.pointSizeF());
  EXPECT_EQ(frame->menuBar()->font().family(), drawn);
  EXPECT_EQ(frame->statusBar()->font().family(), drawn);
  const QList<QToolBar*> bars = frame->findChildren<QToolBar*>();
  ASSERT_FALSE(bars.isEmpty());
  for (QToolBar* bar : bars)
    for (QWidget* w : bar->findChildren<QWidget*>())
      if (w->window() == frame) {
        EXPECT_EQ(w->font().family(), drawn) << w->metaObject()->className();
      }

  // The same part of each bar, laid out anew for the font it is drawn in.
  frame->resize(900, 600);
  auto image = [frame](QWidget* w) {
    frame->layout()->activate();
    QCoreApplication::processEvents();
    QImage picture(600, 24, QImage::Format_RGB32);
    picture.fill(Qt::white);
    w->render(&picture, QPoint(), QRegion(0, 0, 600, 24));
    return picture;
  };
  // The application's font named on the widget itself, so that it is not
  // taken from the frame.
  QFont alias = appFont;
  alias.setFamilies(appFont.families());
  alias.setPointSizeF(appFont.pointSizeF());
  QFont other = appFont;
  other.setFamilies({QStringLiteral("Liberation Serif")});
  for (QWidget* w : {static_cast<QWidget*>(frame->menuBar()), static_cast<QWidget*>(frame->statusBar())}) {
    SCOPED_TRACE(w->metaObject()->className());
    const QImage ours = image(w);
    w->setFont(alias);
    EXPECT_EQ(w->font().family(), appFont.family());
    EXPECT_TRUE(image(w) == ours);
    w->setFont(other);
    EXPECT_FALSE(image(w) == ours) << "a test that tells faces apart";
  }
}

// A window of the main window that runs work with the program's progress
// display while it paints, as the page window lays out the pages it is
// about to show.
class WorkWhilePainting : public QWidget {
 public:
  using QWidget::QWidget;
  int painted = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    document::ShellServices& shell = document::CurrentShell();
    shell.BeginProgress(platform::G("正在计算当前页面显示数据,请稍候..."), 0, 1);
    shell.SetProgress(50);
    shell.EndProgress();
    ++painted;
  }
};

// The progress display shown while another window of the main window
// paints is drawn with the next paint instead of inside the other's: no
// window surface is drawn on twice at once (Qt's backing store would warn).
TEST_F(Frame, ProgressDuringAnotherWindowsPaintWaitsForItsOwnPaint) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  frame->resize(900, 700);
  frame->show();
  QApplication::processEvents();
  auto* work = new WorkWhilePainting(frame->centralWidget());
  work->setGeometry(10, 10, 200, 100);
  work->show();
  QApplication::processEvents();
  efadtest::QtMessages messages;
  const int before = work->painted;
  work->repaint();
  QApplication::processEvents();
  EXPECT_GT(work->painted, before);
  for (const std::string& text : messages.texts) EXPECT_EQ(text.find("QBackingStore"), std::string::npos) << text;
  EXPECT_FALSE(frame->StatusBar()->ProgressShown());
}

TEST_F(Frame, SameStatusTextDoesNotRedraw) {
  ASSERT_TRUE(Start());
  app::MainStatusBar* bar = app_->MainFrame()->StatusBar();
  app_->SetStatusText(platform::G("^4提示"));
  const int changes = bar->MessageChanges();
  app_->SetStatusText(platform::G("^4提示"));
  EXPECT_EQ(bar->MessageChanges(), changes);
  EXPECT_EQ(app_->GetStatusText(), platform::G("^4提示"));
}

// A report run in the program stops from the main window's progress
// display, by its stop button or by Esc; other input waits meanwhile and
// the window does not close under it.
TEST_F(Frame, ReportStopsFromTheProgressDisplay) {
  ASSERT_TRUE(Start());
  app::MainStatusBar* bar = app_->MainFrame()->StatusBar();
  bar->tickCount = [this] { return now_ += 5000; };  // past the display's delay at once
  int paneClicks = 0;
  bar->onPaneClicked = [&paneClicks](int) { ++paneClicks; };
  const std::filesystem::path table =
      std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "database" / "data" / "plain.dbf";
  struct Case {
    const char* name;
    std::function<void()> stop;
  };
  const Case cases[] = {
      {"stop button", [bar] { QTest::mouseClick(bar->StopButton(), Qt::LeftButton); }},
      {"Esc", [this] { QTest::keyClick(app_->MainFrame(), Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::CFile file;
    ASSERT_TRUE(file.Open(table, platform::CFile::modeRead));
    database::DbfTable dbf(table);
    ASSERT_EQ(dbf.ReadHeader(file), 0);
    document::CEFADDoc report;
    report.m_lines.RemoveAll();
    report.m_lines.Add("\nreport");
    database::ReportSettings settings;
    bool stopShown = false, closed = true;
    QTimer::singleShot(0, [&] {
      stopShown = !bar->StopButton()->isHidden();
      QTest::mouseClick(bar->Pane(0), Qt::LeftButton);
      closed = app_->MainFrame()->close();
      c.stop();
    });
    const std::vector<std::string> lines = {"\nD:\\T.DBF", "\n/TP=3", "\nA:*1          |"};
    EXPECT_EQ(database::GenerateCardReport({}, lines, 2, dbf, settings, &report), database::kReportStopped);
    EXPECT_TRUE(stopShown) << "the stop button shows beside the progress bar";
    EXPECT_EQ(paneClicks, 0) << "other input waits";
    EXPECT_FALSE(closed);
    EXPECT_EQ(report.m_lines.GetSize(), 1) << "stopped before the first card";
    EXPECT_FALSE(bar->ProgressShown());
    EXPECT_TRUE(bar->StopButton()->isHidden());
  }
  // Without a progress display nothing asks to stop.
  EXPECT_FALSE(document::CurrentShell().ProgressStopRequested());
}

TEST_F(Frame, OwnsTheProgramsTipWindowWhichHidesOnAKeyPress) {
  ASSERT_TRUE(Start());
  app::TipWindow* tips = app_->MainFrame()->Tips();
  ASSERT_NE(tips, nullptr);
  tips->ShowTip("tip");
  EXPECT_TRUE(tips->IsTipVisible());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(app_->MainFrame(), &key);
  EXPECT_FALSE(tips->IsTipVisible());
  EXPECT_TRUE(tips->IsSuppressed());
}

// Closes the modal dialog that opens next, keeping what a test reads of it.
template <class Read>
void CloseNextModal(Read read) {
  QTimer::singleShot(0, [read] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    read(modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
  });
}

TEST_F(Frame, AboutShowsTheProgramPathAndUserNoticeItsText) {
  ASSERT_TRUE(Start());
  QString caption, path;
  CloseNextModal([&](QWidget* w) {
    caption = w->windowTitle();
    if (auto* field = w->findChild<QLabel*>(QStringLiteral("1387"))) path = field->text();
  });
  EXPECT_EQ(app_->ExecuteFrameCommand(0x4739), 1);  // G9: About
  EXPECT_EQ(caption, QString::fromUtf8("关于EFAD2000"));
  EXPECT_EQ(path, QDir::toNativeSeparators(QApplication::applicationFilePath()));

  bool readOnly = false;
  QString notice;
  CloseNextModal([&](QWidget* w) {
    caption = w->windowTitle();
    if (auto* edit = w->findChild<QPlainTextEdit*>(QStringLiteral("1037"))) {
      readOnly = edit->isReadOnly();
      notice = edit->toPlainText();
    }
  });
  EXPECT_EQ(app_->ExecuteFrameCommand(0x4741), 1);  // GA: User-Info
  EXPECT_EQ(caption, QString::fromUtf8("敬告用户信息"));
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(notice.startsWith(QString::fromUtf8("敬告用户")));
}

TEST_F(Frame, CommandFallbackReachesTheMainWindow) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  frame->show();
  QToolBar* tools = frame->Bar(app::kToolBarId);
  const bool before = tools->isVisible();
  EXPECT_EQ(app_->ExecuteFrameCommand(0x4630), 1);  // F0: the tool bar
  EXPECT_EQ(tools->isVisible(), !before);
  EXPECT_EQ(app_->ExecuteFrameCommand(0x4631), 1);  // F1: the status bar
  EXPECT_FALSE(frame->StatusBar()->isVisible());
  EXPECT_EQ(app_->ExecuteFrameCommand(0x3939), 0) << "a code the table lacks sends nothing";
  const int docs = app_->Documents().GetCount();
  EXPECT_EQ(app_->ExecuteFrameCommand(0x4444), 1);  // DD: new document
  EXPECT_EQ(app_->Documents().GetCount(), docs + 1);
}

TEST_F(Frame, MenuBarComesFromTheProfileAndItsItemsRunTheirMacros) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(prompter_.asked().empty()) << "the shipped profile loads clean";
  app::CMainFrame* frame = app_->MainFrame();
  EXPECT_FALSE(frame->menuBar()->actions().isEmpty());
  // The item whose macro is the single command DD (New-File) runs it.
  int newFile = -1;
  for (int i = 0; i <= app::theMenuItems.GetLastIndex(); ++i) {
    const app::MenuItemRecord* item = app::theMenuItems.GetItem(i);
    if (item->macro && item->macro->size() >= 2 && (*item->macro)[0] == 'D' && (*item->macro)[1] == 'D' &&
        (item->macro->size() < 4 || (*item->macro)[2] == 0)) {
      newFile = i;
      break;
    }
  }
  ASSERT_GE(newFile, 0);
  const std::uint32_t id = app::theMenuItems.GetItem(newFile)->commandId;
  EXPECT_EQ(id, 40000u + static_cast<std::uint32_t>(newFile));
  EXPECT_EQ(app::CMainFrame::FindMenuItem(id), newFile);
  const int docs = app_->Documents().GetCount();
  EXPECT_TRUE(frame->OnCommand(static_cast<int>(id)));
  EXPECT_EQ(app_->Documents().GetCount(), docs + 1);
}

TEST_F(Frame, StoredMessagesFillInOnlyTheNumber) {
  EXPECT_EQ(app::CMainFrame::FormatStoredMessage("%s and %x, %d%%d", 7), "%s and %x, 7%7");
  EXPECT_EQ(app::CMainFrame::FormatStoredMessage("no number", 7), "no number");
  ASSERT_TRUE(Start());
  auto& state = document::TheAppState();
  state.newerVersionMessageId = 164;
  state.newerVersionStyle = platform::MB_OK | platform::MB_ICONEXCLAMATION;
  state.newerVersionDistance = 3;
  document::TheMainWindowQueue().PostCommand(document::kCommandReportNewerVersion);
  Pump();
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(platform::GbkToUtf8(prompter_.asked()[0].text),
            "当前文档为新版本的EFAD所生成,文档中的某些数据将不能被读入,文档与当前EFAD的版本差异值为3.");
}

// The loader's warnings reach the user: a segment of a newer version that
// was skipped (and is dropped by the next save), page objects or embedded
// items that could not be made. Each once showed nothing at all.
TEST_F(Frame, LoadWarningsOfTheBinaryPartAreShown) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {161, "文档中发现当前版本EFAD不能解释的数据段,该数据已被忽略,您应尝试用更新版本的EFAD来打开本文档."},
      {162, "由于内存不足,文档中的某些对象不能被创建."},
      {163, "由于内存不足或当前EFAD版本不能识别或者其它原因,文档中的某些OLE对象不能被创建."},
      {158, "文档被损坏或当前EFAD版本不能识别,只能读出部分数据!"},
  };
  ASSERT_TRUE(Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    prompter_.Clear();
    auto& state = document::TheAppState();
    state.loadProblemMessageId = c.id;
    state.loadProblemStyle = platform::MB_OK | platform::MB_ICONEXCLAMATION;
    document::TheMainWindowQueue().PostCommand(document::kCommandReportLoadProblem);
    Pump();
    ASSERT_EQ(prompter_.asked().size(), 1u);
    EXPECT_EQ(platform::GbkToUtf8(prompter_.asked()[0].text), c.text);
    EXPECT_EQ(prompter_.asked()[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
}

TEST_F(Frame, CloseRequestsAreCarriedOutByTheTimer) {
  WriteFile(work_ / "a.txt", "a\r\n");
  ASSERT_TRUE(Start({(work_ / "a.txt").string()}));
  auto* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  doc->OnFileClose();
  EXPECT_EQ(app_->Documents().GetCount(), 1) << "never closed inside its own command";
  Pump();
  QApplication::processEvents();
  EXPECT_EQ(app_->Documents().GetCount(), 0);
  EXPECT_TRUE(app_->MainFrame()->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(app_->MainFrame()->windowTitle(), "EFAD2000");
}

// A close asked for while a dialog of the document's window is open (a
// macro that closes the file and then opens a dialog) waits until the
// dialog has ended: the window and the dialog it owns stay whole.
TEST_F(Frame, CloseRequestsWaitForAnOpenDialog) {
  WriteFile(work_ / "a.txt", "a\r\n");
  ASSERT_TRUE(Start({(work_ / "a.txt").string()}));
  auto* doc = app_->MainFrame()->ActiveDocument();
  ASSERT_NE(doc, nullptr);
  app::CEFADView* view = app_->MainFrame()->ActiveChildFrame()->FirstTextView();
  ASSERT_NE(view, nullptr);
  int openWhileTheDialogWas = -1;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    doc->OnFileClose();
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    openWhileTheDialogWas = app_->Documents().GetCount();
    dialog->reject();
  });
  view->ExecuteCommand(app::MakeCommandCode('E', 'D'));  // the text window's font dialog
  EXPECT_EQ(openWhileTheDialogWas, 1);
  // The dialog answered, the queue runs before the dialog's loop has
  // returned: the document stays until the command that showed it is done.
  int openWhenTheCommandEnded = -1;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    doc->OnFileClose();
    dialog->reject();
    Pump();
  });
  view->ExecuteCommand(app::MakeCommandCode('E', 'D'));
  openWhenTheCommandEnded = app_->Documents().GetCount();
  EXPECT_EQ(openWhenTheCommandEnded, 1);
  // Once the dialog is gone the close is carried out.
  QElapsedTimer waited;
  waited.start();
  while (app_->Documents().GetCount() > 0 && waited.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    Pump();
  }
  EXPECT_EQ(app_->Documents().GetCount(), 0);
}

}  // namespace
}  // namespace apptest
