// A start measured with EFAD2000_CLOSE_WHEN_SHOWN closes the window the
// user would see: a window whose first paint asks for another (as the page
// window's does when it places its caret) is painted again before it
// closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/shell/program.h"
#include "support/qt_app.h"

namespace {

// Counts its paints once armed; the first of them asks for another.
class PaintsTwice : public QWidget {
 public:
  bool armed = false;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (armed && ++paints == 1) update();
  }
};

TEST(CloseWhenShown, WhatTheFirstPaintAskedForIsPaintedBeforeTheWindowCloses) {
  efadtest::EnsureQtApp();
  QWidget window;
  window.resize(200, 120);
  auto* inner = new PaintsTwice;
  inner->setParent(&window);
  inner->setGeometry(10, 10, 100, 60);
  window.show();
  // Shown and painted as a start's window is when its event loop runs.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  inner->armed = true;
  app::PaintWholeAndClose(window);
  EXPECT_EQ(inner->paints, 2);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
