// The main window of a start without a document file, shown off-screen:
// what the user sees of it (menus, bars, the page window with its rulers and
// the text window), pixel for pixel, compared with a stored rendering
// (EFAD_UPDATE_RENDERINGS=1 writes it anew).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "pageview/main_view.h"

namespace {

class StartWindow : public apptest::AppFixture {
 protected:
  // Starts without a document file, the main window shown and active, and
  // lets the start settle: the first paints (the first paint of the page window puts
  // its caret where the document's view state says), what was posted, and
  // the bars' states, which an idle moment brings up to date.
  app::CChildFrame* StartShown() {
    app::StartOptions o = Options();
    o.showMainWindow = true;
    if (!Start({}, std::move(o))) return nullptr;
    app::CMainFrame* main = app_->MainFrame();
    if (!main) return nullptr;
    // The page window shows its caret only while it has the focus, which
    // comes when the platform makes the window active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    document::CEFADDoc* doc = main->ActiveDocument();
    app::CChildFrame* child = doc ? main->WindowOf(doc) : nullptr;
    pageview::CMainView* view = child ? child->PageView() : nullptr;
    if (!view) return nullptr;
    // Settled: the page window has put its caret where the view state said,
    // the layout is whole and no caret move or re-layout waits (the idle
    // steps of the page window do them, whenever the machine gets to them).
    const auto settle = [&] {
      QApplication::processEvents();
      main->repaint();
      Pump();
      main->UpdateBarStates();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          settle();
          return view->m_bInitialUpdateDone && doc->m_viewState.m_pageCaretColumn == -1 && doc->IsLayoutComplete() &&
                 view->GetUpdateFlags() == 0;
        },
        20000));
    settle();
    QApplication::processEvents();
    return child;
  }
};

// The pixels differing between two images of one size, and the rectangle
// that holds them.
int DifferingPixels(const QImage& a, const QImage& b, QRect* where) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        ++n;
        *where = where->united(QRect(x, y, 1, 1));
      }
  return n;
}

// Run by the case below in a process of its own.
TEST_F(StartWindow, TheWholeWindowMatchesItsStoredRendering) {
  if (std::getenv("EFAD_START_WINDOW_ALONE") == nullptr) GTEST_SKIP() << "run in a process of its own";
  ASSERT_NE(StartShown(), nullptr);
  const auto grab = [this] { return app_->MainFrame()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const auto stored = std::filesystem::path(EFAD_TEST_DATA) / "data" / "start_window.png";
  if (std::getenv("EFAD_UPDATE_RENDERINGS") != nullptr) {
    ASSERT_TRUE(grab().save(QString::fromStdString(stored.string())));
    return;
  }
  const QImage want = QImage(QString::fromStdString(stored.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(want.isNull()) << stored;
  // The text window's caret blinks: the stored rendering holds one of its
  // two states, and on a busy machine the grab may meet the other. Grabs
  // over two blinks give it the chance to be met; nothing else may differ.
  QRect where;
  int differing = 0;
  for (int grabs = 0; grabs < 8; ++grabs) {
    if (grabs > 0) QTest::qWait(250);
    const QImage shown = grab();
    ASSERT_EQ(shown.size(), want.size());
    where = QRect();
    differing = DifferingPixels(shown, want, &where);
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0) << stored << ": differing within " << where.x() << "," << where.y() << " " << where.width()
                          << "x" << where.height();
}

// A start is the first thing its process does: the window is made in a
// process of its own (this test program again, given the case above
// alone), so that what earlier cases of a process left behind (the
// program-wide state of their documents and windows) cannot change what
// it shows.
TEST(StartWindowAlone, TheWholeWindowMatchesItsStoredRendering) {
  efadtest::EnsureQtApp();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  env.insert(QStringLiteral("EFAD_START_WINDOW_ALONE"), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--gtest_filter=StartWindow.TheWholeWindowMatchesItsStoredRendering")});
  ASSERT_TRUE(child.waitForFinished(300000));
  const std::string out = child.readAll().toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace
