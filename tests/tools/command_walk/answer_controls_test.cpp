// The walk's answerer finds the controls a dialog draws itself, of the
// program's own classes whether or not they declare a meta-object, and
// leaves Qt's own controls to its other answers.
#include "tools/command_walk/answer_controls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <map>
#include <string>
#include <vector>

#include "support/qt_app.h"

namespace {

// A preview of its own drawing, as the dialogs make them: no meta-object.
class DrawnPreview : public QLabel {
 public:
  int paints = 0;
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::blue);
    ++paints;
  }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// An owner-drawn list, no meta-object either.
class DrawnList : public QComboBox {};

struct Dialog {
  QDialog window;
  std::vector<std::string> log;
  std::map<std::string, int> reached;
  Dialog() {
    window.setWindowTitle(QStringLiteral("preview"));
    new QVBoxLayout(&window);
    window.resize(200, 150);
  }
  void Add(QWidget* w) {
    w->setMinimumSize(60, 30);
    window.layout()->addWidget(w);
  }
  bool Act(std::map<std::string, int>* counts = nullptr) {
    return walk::ActOnTreeOrDrawnControl(
        window, [](int n) { return n / 2; }, [this](const std::string& t) { log.push_back(t); }, counts);
  }
};

class AnswerControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { efadtest::EnsureQtApp(); }
};

TEST_F(AnswerControlsTest, AControlOfTheProgramsOwnDrawingIsDrawnAndClicked) {
  Dialog d;
  auto* preview = new DrawnPreview;
  d.Add(preview);
  d.window.show();
  ASSERT_TRUE(d.Act());
  EXPECT_GE(preview->paints, 1);
  EXPECT_EQ(preview->presses, 1);
  ASSERT_EQ(d.log.size(), 1u);
  EXPECT_NE(d.log[0].find("DrawnPreview"), std::string::npos) << d.log[0];
}

TEST_F(AnswerControlsTest, QtsOwnControlsAreNoneOfThem) {
  Dialog d;
  d.Add(new QLabel(QStringLiteral("text")));
  auto* list = new QComboBox;
  list->addItems({QStringLiteral("a"), QStringLiteral("b")});
  d.Add(list);
  d.window.show();
  EXPECT_FALSE(d.Act());
  EXPECT_TRUE(d.log.empty());
}

TEST_F(AnswerControlsTest, AnOwnerDrawnListIsKeyedAndCountedByItsClass) {
  Dialog d;
  auto* list = new DrawnList;
  list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  list->setCurrentIndex(0);
  d.Add(list);
  d.window.show();
  std::map<std::string, int> counts;
  ASSERT_TRUE(d.Act(&counts));
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_NE(counts.begin()->first.find("DrawnList"), std::string::npos);
  EXPECT_EQ(counts.begin()->second, 1);
  EXPECT_EQ(walk::OwnClassName(*list), counts.begin()->first);
  EXPECT_TRUE(walk::OwnClassName(QLabel()).empty());
}

}  // namespace
