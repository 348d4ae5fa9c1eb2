// The main window as a start shows it: the buttons of its bars (text, tip,
// command, the bar they are on), and the whole window's pixels under the
// program's style, which keeps the icons of the window furniture, against
// the same window under the style below it alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <utility>

#include "app/app_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/zoom_bar.h"
#include "support/kept_icons_grabs.h"

namespace apptest {
namespace {

class MainWindowLook : public AppFixture {
 protected:
  // The main window of a start that shows it, grabbed once it is active
  // and its bars' states are up to date (as an idle moment brings them),
  // whenever the platform gets to either.
  QImage StartAndGrab() {
    app::StartOptions o = Options();
    o.showMainWindow = true;
    EXPECT_TRUE(Start({}, o));
    app::CMainFrame* frame = app_->MainFrame();
    if (!frame) return {};
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    QApplication::processEvents();
    frame->UpdateBarStates();
    const QImage image = frame->grab().toImage();
    frame->hide();
    app_.reset();
    return image;
  }
};

TEST_F(MainWindowLook, TheBarsButtonsShowTheirTextTipAndCommand) {
  ASSERT_TRUE(Start());
  app::CMainFrame* frame = app_->MainFrame();
  struct Bar {
    int id;
    int buttons;  // separators left out
    int first;    // the command of the first button
    const char* firstText;
  };
  const Bar bars[] = {{app::kToolBarId, 24, 57600, "新建"},
                      {app::kFormatBarId, 22, 32857, "中文字体"},
                      {app::kTextLinkBarId, 7, 32896, "到前跳转位置"}};
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.id);
    QToolBar* bar = frame->Bar(b.id);
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      SCOPED_TRACE(a->text().toStdString());
      if (buttons++ == 0) {
        EXPECT_EQ(a->data().toInt(), b.first);
        EXPECT_EQ(a->text(), QString::fromUtf8(b.firstText));
      }
      EXPECT_EQ(a->parent(), bar);
      EXPECT_NE(a->data().toInt(), 0);
      EXPECT_EQ(a->toolTip(), a->text());
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), a->text());
      EXPECT_EQ(button->toolTip(), a->text());
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    }
    EXPECT_EQ(buttons, b.buttons);
  }
}

// The zoom box against a box made editable before it has a size of its own,
// each in a bar of its own in one window: the same size and place in the
// bar, the same pixels, empty and showing a zoom, enabled or not.
TEST(ZoomBox, LooksAsABoxSizedByItsEditField) {
  efadtest::EnsureQtApp();
  QMainWindow window;
  window.setCentralWidget(new QWidget(&window));
  auto make = [&window](bool ours) {
    auto* bar = new QToolBar(QStringLiteral("zoom"), &window);
    QComboBox* box = nullptr;
    if (ours) {
      box = new app::ZoomComboBox(bar);
    } else {
      box = new QComboBox(bar);
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
      box->setFixedWidth(app::ZoomComboBox::kWidth);
      box->setMaxVisibleItems(7);
      box->lineEdit()->setMaxLength(15);
      for (int p : {10, 25, 50, 75, 100, 150, 200}) box->addItem(QString::asprintf("%d.0", p));
      box->setCurrentIndex(-1);
    }
    bar->addWidget(box);
    bar->addAction(QStringLiteral("scale"));
    window.addToolBarBreak();
    window.addToolBar(bar);
    return std::make_pair(bar, box);
  };
  const auto old = make(false);
  const auto ours = make(true);
  window.resize(300, 160);
  window.show();
  QApplication::processEvents();
  QComboBox* oldBox = old.second;
  QComboBox* newBox = ours.second;
  EXPECT_EQ(newBox->sizeHint(), oldBox->sizeHint());
  EXPECT_EQ(newBox->geometry(), oldBox->geometry());
  EXPECT_EQ(newBox->lineEdit()->geometry(), oldBox->lineEdit()->geometry());
  EXPECT_EQ(ours.first->size(), old.first->size());
  auto compare = [&](const char* what) {
    SCOPED_TRACE(what);
    for (QComboBox* box : {oldBox, newBox}) box->clearFocus();
    EXPECT_TRUE(newBox->grab().toImage() == oldBox->grab().toImage());
    // The bars but their edge lines, which follow the line of bars each is
    // on.
    const QRect inside(QPoint(0, 0), old.first->size() - QSize(0, 2));
    EXPECT_TRUE(ours.first->grab(inside).toImage() == old.first->grab(inside).toImage());
  };
  compare("empty");
  for (QComboBox* box : {oldBox, newBox}) box->setEditText(QStringLiteral("150.0/100.0"));
  compare("a zoom of its own");
  for (QComboBox* box : {oldBox, newBox}) box->setCurrentIndex(4);
  compare("an item");
  for (QComboBox* box : {oldBox, newBox}) box->setEnabled(false);
  compare("disabled");
}

TEST_F(MainWindowLook, TheWindowLooksAsUnderTheStyleAlone) {
  efadtest::ExpectSameGrabsWithKeptIcons([this] { return StartAndGrab(); });
}

}  // namespace
}  // namespace apptest
