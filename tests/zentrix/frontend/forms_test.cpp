// The forms toolkit pieces the Zentrix windows stand on: the file list's
// pattern without regard to case, folder changes, and timers whose first
// tick runs a job once. (The QApplication comes from main_window_test.cpp's
// test environment.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include "platform/qt/qt_forms.h"
#include "zx_test_support.h"

namespace {

TEST(Forms, FileListMatchesThePatternWithoutRegardToCase) {
  zxtest::TempFolder dir;
  for (const char* name : {"road.tsf", "ROAD2.TSF", "x.Tsf", "a.csv", "tsf"}) zxtest::WriteFile(dir / name, "");
  std::filesystem::create_directories(dir / "sub");
  zxtest::WriteFile(dir / "sub" / "inner.TSF", "");
  platform::FileListPanel panel(QStringLiteral("*.TSF"), nullptr);
  panel.SetFolder(dir.path());
  EXPECT_EQ(panel.FileNames(), (QStringList{"ROAD2.TSF", "road.tsf", "x.Tsf"}));
  ASSERT_EQ(panel.folders()->count(), 2);  // ".." and "sub"
  EXPECT_EQ(panel.folders()->item(1)->text(), QStringLiteral("sub"));

  QStringList activated;
  QObject::connect(&panel, &platform::FileListPanel::fileActivated, [&](const QString& p) { activated << p; });
  EXPECT_TRUE(panel.ActivateFile(QStringLiteral("x.Tsf")));
  EXPECT_FALSE(panel.ActivateFile(QStringLiteral("a.csv")));
  ASSERT_EQ(activated.size(), 1);
  EXPECT_EQ(activated[0].toStdString(), (dir / "x.Tsf").string());

  // Entering a folder through Dir1, then back up.
  emit panel.folders()->itemActivated(panel.folders()->item(1));
  EXPECT_EQ(panel.FileNames(), QStringList{"inner.TSF"});
  emit panel.folders()->itemActivated(panel.folders()->item(0));
  EXPECT_EQ(panel.Folder(), dir.path());
  // A folder that is not there leaves the lists as they were.
  panel.SetFolder(dir / "missing");
  EXPECT_EQ(panel.Folder(), dir.path());
}

TEST(Forms, FirstTickRunsTheJobOnce) {
  platform::FormTimer timer;
  int runs = 0;
  timer.RunOnFirstTick([&] { ++runs; }, 1);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(timer.IsActive());

  int ticks = 0;
  timer.Start(1, [&] {
    if (++ticks == 3) timer.Stop();
  });
  clock.restart();
  while (clock.elapsed() < 200 && timer.IsActive()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(ticks, 3);
}

TEST(Forms, PicturesAreDrawn) {
  QPixmap b = platform::MakeButtonPicture(platform::ButtonPicture::Exit, 40);
  EXPECT_EQ(b.size(), QSize(40, 40));
  QImage img = b.toImage();
  EXPECT_NE(img.pixelColor(20, 30), img.pixelColor(0, 0)) << "the button is drawn, its corner transparent";
  QPixmap bg1 = platform::MakeBackground(QSize(200, 100), 0), bg2 = platform::MakeBackground(QSize(200, 100), 1);
  EXPECT_NE(bg1.toImage(), bg2.toImage());
}

}  // namespace
