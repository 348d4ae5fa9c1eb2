/*
 * Checks the window helpers, first the plain shift arithmetic and then calls on real Qt widgets.
 * The arithmetic needs no application object, while the widget tests make sure of one before they
 * build anything. The widgets live on the stack or belong to a Qt parent that does, so they go
 * when the test ends.
 */
#include "platform/qt/qt_window_util.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "support/qt_app.h"
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

namespace {

// An application made earlier stays in place; if it is a bare QCoreApplication the cast gives
// null, and the caller can skip, since Qt aborts when a widget is made without a QApplication.
bool EnsureWidgetApp() {
  if (!QCoreApplication::instance()) efadtest::EnsureQtApp();
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

TEST(WindowUtil, ScreenShiftKeepsWindowsOnTheScreen) {
  using platform::Point;
  using platform::Rect;
  EXPECT_EQ(platform::ScreenShift(Rect{-40, 10, 60, 110}, 800, 600), (Point{40, 0}));
  EXPECT_EQ(platform::ScreenShift(Rect{10, 530, 110, 630}, 800, 600), (Point{0, -30}));
  // Both axes at once: the right edge 850 is 50 past 800, and the top is 5 above 0.
  EXPECT_EQ(platform::ScreenShift(Rect{750, -5, 850, 95}, 800, 600), (Point{-50, 5}));
  EXPECT_EQ(platform::ScreenShift(Rect{0, 0, 800, 600}, 800, 600), (Point{0, 0}));
}

TEST(WindowUtil, CombosTextsAndDocumentSwitching) {
  if (!EnsureWidgetApp()) GTEST_SKIP() << "no widget application";
  QComboBox combo;
  combo.addItems({"a", "b", "c"});
  EXPECT_EQ(platform::SelectComboIndex(&combo, -1), 0);
  EXPECT_EQ(platform::SelectComboIndex(&combo, 2), 2);
  EXPECT_EQ(combo.currentIndex(), 2);
  // An index past the three items answers 3 and leaves item 2 selected.
  EXPECT_EQ(platform::SelectComboIndex(&combo, 7), 3);
  EXPECT_EQ(combo.currentIndex(), 2);

  QLabel label;
  platform::SetWindowTextIfChanged(&label, "\xD6\xD0\xCE\xC4");  // 中文
  EXPECT_EQ(label.text(), QString::fromUtf8("中文"));

  QMdiArea area;
  area.addSubWindow(new QLabel("one"))->show();
  area.addSubWindow(new QLabel("two"))->show();
  area.show();
  QMdiSubWindow* before = area.activeSubWindow();
  platform::ActivateNextDocumentWindow(&area);
  EXPECT_EQ(platform::SwitchingDocumentWindow, 0);
  EXPECT_NE(area.activeSubWindow(), before);

  QWidget window;
  window.resize(100, 80);
  window.show();
  platform::MoveWindowOnScreen(&window, -40, 10);
  EXPECT_GE(window.frameGeometry().left(), 0);
  EXPECT_TRUE(platform::PumpAllMessages());
  platform::PumpPaintMessages();
  EXPECT_FALSE(platform::IsPrimaryButtonDown());
}

// A dialog shown without an owner named is owned by the active window, but
// never by one that deletes itself when it closes (the splash window on
// its timer): the dialog would go with it while its caller still holds it.
TEST(WindowUtil, DialogParentIsNoWindowThatDeletesItself) {
  efadtest::EnsureQtApp();
  QWidget frame;
  frame.show();
  auto* splash = new QWidget(&frame, Qt::SplashScreen);
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  QApplication::setActiveWindow(splash);
  // If the splash were not active, the next check could pass without trying the rule.
  ASSERT_EQ(QApplication::activeWindow(), splash);
  EXPECT_EQ(platform::DialogParent(), &frame);
  QApplication::setActiveWindow(&frame);
  EXPECT_EQ(platform::DialogParent(), &frame);
  splash->close();
}
