/*
 * Drives a tip window with a fake cursor, clock and button state, so its timing can be checked
 * without waiting. A test puts the cursor somewhere, advances the clock in timer steps and calls
 * the timer handler by hand; the tip window then sends a text question to the widget under the
 * cursor. Small answering widgets reply by writing into that event, and the tests look at
 * visibility, text, position and the number of questions.
 */
#include "app/shell/tip_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "support/qt_app.h"

namespace {

// A window that answers the tip question with a fixed text (GBK), counting
// the questions.
class Answering : public QWidget {
 public:
  explicit Answering(std::string text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {}
  int asked = 0;
  QPoint askedAt;

 protected:
  // The reply travels back inside the event itself, so the asker can read it once the send
  // returns. Other events must reach the base class, or the widget would stop working as a normal
  // window.
  bool event(QEvent* e) override {
    if (e->type() == app::NeedTipTextEvent::Type()) {
      auto* q = static_cast<app::NeedTipTextEvent*>(e);
      ++asked;
      askedAt = q->pos;
      q->text = text_;
      return true;
    }
    return QWidget::event(e);
  }

 private:
  std::string text_;
};

// A disabled button that still answers.
class AnsweringButton : public QPushButton {
 public:
  explicit AnsweringButton(QWidget* parent) : QPushButton(parent) {}

 protected:
  bool event(QEvent* e) override {
    if (e->type() == app::NeedTipTextEvent::Type()) {
      static_cast<app::NeedTipTextEvent*>(e)->text = "button";
      return true;
    }
    return QPushButton::event(e);
  }
};

class TipWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is built. That is why the owner
    // window is held by pointer and made here, not as a direct member, which would be constructed
    // before this runs.
    efadtest::EnsureQtApp();
    ownerWindow_ = std::make_unique<Answering>("\xcc\xe1\xca\xbe");  // 提示
    owner().setGeometry(100, 100, 400, 300);
    owner().show();
    // The lambdas read the fixture's fields at each call, so a test changes the simulated input
    // just by assigning to them.
    tip_ = std::make_unique<app::TipWindow>(
        app::TipWindow::Sources{[this] { return cursor_; }, [this] { return now_; }, [this] { return held_; }});
    tip_->Create(&owner());
  }
  void TearDown() override {
    tip_.reset();
    ownerWindow_.reset();
  }

  // Ticks of the 200 ms timer with the cursor where it is.
  void Tick(int n = 1) {
    // The clock moves before the handler runs, so each call sees a time 200 ms later than the
    // last.
    for (int i = 0; i < n; ++i) {
      now_ += 200;
      tip_->OnTimer();
    }
  }
  void RestAt(QPoint p) {
    cursor_ = p;
    Tick();  // sees the move
  }

  std::unique_ptr<Answering> ownerWindow_;
  Answering& owner() { return *ownerWindow_; }
  std::unique_ptr<app::TipWindow> tip_;
  QPoint cursor_{0, 0};
  std::uint32_t now_ = 1000;
  bool held_ = false;
};

TEST_F(TipWindowTest, ShowsAtTheSecondRestingTickAndHidesAfterFourSeconds) {
  RestAt({150, 150});
  EXPECT_FALSE(tip_->IsTipVisible());
  Tick();  // 200 ms of rest: too early
  EXPECT_FALSE(tip_->IsTipVisible());
  EXPECT_EQ(owner().asked, 0);
  Tick();  // 400 ms
  ASSERT_TRUE(tip_->IsTipVisible());
  EXPECT_EQ(owner().asked, 1);
  EXPECT_EQ(owner().askedAt, QPoint(50, 50));  // client coordinates
  EXPECT_EQ(tip_->Text(), "\xcc\xe1\xca\xbe");
  // The tip's corner lies 25 pixels below the cursor: 150 + 25 = 175.
  EXPECT_EQ(tip_->pos(), QPoint(150, 175));
  Tick(19);  // 3.8 s
  EXPECT_TRUE(tip_->IsTipVisible());
  Tick();  // 4 s
  EXPECT_FALSE(tip_->IsTipVisible());
  EXPECT_TRUE(tip_->IsSuppressed());
  Tick(10);  // resting on: no tip again
  EXPECT_FALSE(tip_->IsTipVisible());
  EXPECT_EQ(owner().asked, 1);
  RestAt({160, 150});  // moving with nothing held arms it again
  Tick(2);
  EXPECT_TRUE(tip_->IsTipVisible());
}

TEST_F(TipWindowTest, KeyOrButtonPressHidesUntilAFreeMove) {
  RestAt({150, 150});
  Tick(2);
  ASSERT_TRUE(tip_->IsTipVisible());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(&owner(), &key);
  EXPECT_FALSE(tip_->IsTipVisible());
  Tick(5);
  EXPECT_FALSE(tip_->IsTipVisible());

  // A drag with the button held never shows a tip.
  held_ = true;
  // The move is made with the button held, so three ticks, one more than a tip normally needs,
  // still show nothing.
  RestAt({170, 150});
  Tick(3);
  EXPECT_FALSE(tip_->IsTipVisible());
  held_ = false;
  RestAt({171, 150});
  Tick(2);
  EXPECT_TRUE(tip_->IsTipVisible());

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(71, 50), QPointF(171, 150), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&owner(), &press);
  EXPECT_FALSE(tip_->IsTipVisible());
  EXPECT_TRUE(tip_->IsSuppressed());
}

TEST_F(TipWindowTest, EmptyAnswerShowsNothingAndIsAskedAgainEverySecondTick) {
  // As a child at (200, 0) of an owner at (100, 100), it covers screen x 300 to 399 and y 100 to
  // 199, which contains the cursor. Being local, it is destroyed before the owner and leaves its
  // parent's child list by itself.
  Answering quiet("", &owner());
  quiet.setGeometry(200, 0, 100, 100);
  quiet.show();
  RestAt({350, 150});
  Tick(2);
  EXPECT_FALSE(tip_->IsTipVisible());
  EXPECT_EQ(quiet.asked, 1);
  Tick(2);
  EXPECT_EQ(quiet.asked, 2);
  Tick(2);
  EXPECT_EQ(quiet.asked, 3);
  EXPECT_EQ(owner().asked, 0);
}

TEST_F(TipWindowTest, DisabledButtonStillShowsItsTip) {
  // The owner deletes the button as its child. On the screen it starts at (100, 300), so (120,
  // 320) falls inside it.
  auto* button = new AnsweringButton(&owner());
  button->setGeometry(0, 200, 100, 40);
  button->setEnabled(false);
  button->show();
  EXPECT_EQ(app::TipWindow::FindWindowUnder({120, 320}), button);
  RestAt({120, 320});
  Tick(2);
  ASSERT_TRUE(tip_->IsTipVisible());
  EXPECT_EQ(tip_->Text(), "button");
}

TEST_F(TipWindowTest, StaysOnTheScreenAtTheRightAndBottomEdges) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->geometry();
  owner().setGeometry(area.right() - 60, area.bottom() - 60, 60, 60);
  RestAt({area.right() - 5, area.bottom() - 5});
  Tick(2);
  ASSERT_TRUE(tip_->IsTipVisible());
  // QRect::right() is the last column inside the screen, so a tip flush with the edge ends at
  // right() + 1.
  EXPECT_EQ(tip_->x() + tip_->width(), area.right() + 1);
  // Near the bottom the tip goes above the cursor instead, with its top 30 pixels higher than the
  // cursor.
  EXPECT_EQ(tip_->y(), area.bottom() - 5 - 30);
}

}  // namespace
