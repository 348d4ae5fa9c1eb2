// The main window of a start without a document file, shown off-screen:
// what the user sees of it (menus, bars, the page window with its rulers and
// the text window), pixel for pixel, compared with a stored rendering
// (EFAD_UPDATE_RENDERINGS=1 writes it anew).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"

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
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      main->repaint();
      Pump();
      main->UpdateBarStates();
    }
    QApplication::processEvents();
    document::CEFADDoc* doc = main ? main->ActiveDocument() : nullptr;
    return doc ? main->WindowOf(doc) : nullptr;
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

TEST_F(StartWindow, TheWholeWindowMatchesItsStoredRendering) {
  ASSERT_NE(StartShown(), nullptr);
  const QImage shown = app_->MainFrame()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto stored = std::filesystem::path(EFAD_TEST_DATA) / "data" / "start_window.png";
  if (std::getenv("EFAD_UPDATE_RENDERINGS") != nullptr) {
    ASSERT_TRUE(shown.save(QString::fromStdString(stored.string())));
    return;
  }
  const QImage want = QImage(QString::fromStdString(stored.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(want.isNull()) << stored;
  ASSERT_EQ(shown.size(), want.size());
  QRect where;
  EXPECT_EQ(DifferingPixels(shown, want, &where), 0)
      << stored << ": differing within " << where.x() << "," << where.y() << " " << where.width() << "x"
      << where.height();
}

}  // namespace
