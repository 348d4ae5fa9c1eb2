// A start measured with EFAD2000_CLOSE_WHEN_SHOWN closes the window the
// user would see: on the screen and painted, and a window whose first paint
// asks for another (as the page window's does when it places its caret) is
// painted again before it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

// Asked for at once after show(), before the window is on the screen (a
// repaint then paints nothing): the window closes only once it has come on
// the screen, painted whole, and what that paint asked for is painted too,
// and nothing is painted twice besides.
TEST(CloseWhenShown, TheWindowClosesPaintedWholeWithWhatItsPaintAskedFor) {
  efadtest::EnsureQtApp();
  QWidget window;
  window.resize(200, 120);
  auto* inner = new PaintsTwice;
  inner->setParent(&window);
  inner->setGeometry(10, 10, 100, 60);
  inner->armed = true;
  window.show();
  ASSERT_FALSE(window.windowHandle()->isExposed());
  app::PaintWholeAndClose(window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
  EXPECT_EQ(inner->paints, 2);
}

}  // namespace
