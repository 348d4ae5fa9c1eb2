// The job windows 调配过程数据 and CAD表格, offscreen: each runs its job on
// its first timer tick and closes itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "platform/qt/qt_forms.h"
#include "tests/support/qt_app.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/frontend/windows/main_window.h"
#include "zentrix/scripts/script_test_util.h"
#include "zentrix/scripts/windows/cad_window.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// Every test gets an emptied job folder, a prompter that collects messages and a launcher that
// records starts, so the tests can check what a job said and launched. Windows opened through the
// modal runner are logged in `opened`, in the order they were opened.
class ScriptWindows : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is constructed; one for the whole
  // suite is enough.
  static void SetUpTestSuite() { efadtest::EnsureQtApp(); }
  void SetUp() override {
    dir = FreshJobFolder();
    // The entry is logged before exec() blocks, so a window that opens another from inside its own
    // loop still stands first in the list.
    oldRunner = platform::SetModalRunner([this](platform::FormWindow& w) {
      opened.push_back(w.objectName().toStdString() + "|" + w.windowTitle().toStdString());
      return w.exec();  // the window's own timer ends it
    });
  }
  // The installed lambda holds this fixture's pointer and must not outlive it.
  void TearDown() override { platform::SetModalRunner(oldRunner); }
  std::filesystem::path dir;
  platform::ScriptedPrompter prompter;
  platform::RecordingLauncher launcher;
  // Declared after the prompter and launcher they refer to, the scoped objects are destroyed
  // before them.
  platform::ScopedPrompter scopedPrompter_{prompter};
  platform::ScopedLauncher scopedLauncher_{launcher};
  platform::ModalRunner oldRunner;
  std::vector<std::string> opened;
};

// Counts the paints a widget has had.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget, which still paints itself.
    return false;
  }
};

// Notes how often the window had been painted when the job's message came.
class PaintNotingPrompter : public platform::ScriptedPrompter {
 public:
  const PaintCounter* counter = nullptr;
  // Stays -1 when no message comes. The test asks for more than 0, so it fails both without a
  // message and with one that came before the first paint (0).
  int paintsAtMessage = -1;
  platform::MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    paintsAtMessage = counter->paints;
    return ScriptedPrompter::MessageBox(text, caption, style);
  }
};

// The window and its text "正在生成调配过程数据,请稍候..." are painted before the
// job starts (here the job fails at once, without DPGC.OUT).
TEST_F(ScriptWindows, ProcessDataWindowIsPaintedBeforeItsJob) {
  PaintNotingPrompter noting;
  platform::ScopedPrompter scoped(noting);
  ProcessDataWindow w(dir);
  PaintCounter counter;
  // Installed before show(), so that the very first paint is counted too.
  w.installEventFilter(&counter);
  noting.counter = &counter;
  w.show();
  // Called directly instead of through the timer. The test runs no event loop of its own in
  // between, so a paint counted at the message happened inside show() or this call.
  w.PrepareProcessDataJob();
  ASSERT_EQ(noting.asked().size(), 1u);
  EXPECT_GT(noting.paintsAtMessage, 0);
}

TEST_F(ScriptWindows, ProcessDataOpensCadTableWhichWritesTheScript) {
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(EFAD_TEST_DATA) / "data" / "road"))
    std::filesystem::copy_file(e.path(), dir / e.path().filename());
  OpenProcessDataWindow(dir, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"调配过程数据|调配过程数据",
                                              "CAD表格|Kelvadra(DOS扩充版）Ver2.13之路基土石方调配"}));
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_TRUE(Exists(dir, "土石方数量调配表.SCR"));
  EXPECT_EQ(launcher.started().size(), 1u);
  // The launcher's list keeps growing: one start after the distribution table, two after this.
  RunPerKmQuantityScript(dir, nullptr);
  EXPECT_TRUE(Exists(dir, "路基每公里土石方数量计算表.scr"));
  EXPECT_EQ(launcher.started().size(), 2u);
}

TEST_F(ScriptWindows, FailedPreparationClosesWithoutCadTable) {
  // The folder is still empty here, so preparation stops with one message and the second window is
  // never opened.
  OpenProcessDataWindow(dir, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"调配过程数据|调配过程数据"}));
  ASSERT_EQ(prompter.asked().size(), 1u);
  EXPECT_EQ(prompter.asked()[0].text, G("您还没有生成调配信息！"));
  EXPECT_TRUE(launcher.started().empty());
}

// Sends one half of a left click to the widget's centre, (20, 10) for a 40 by 20 widget. sendEvent
// delivers synchronously, so whatever the handler does directly is finished on return.
void SendMouse(QWidget* w, QEvent::Type type) {
  QPointF local(w->width() / 2.0, w->height() / 2.0);
  // Qt reports the buttons held after the event: left for a press, none for a release.
  Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons();
  QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST_F(ScriptWindows, MainWindowButtonsWriteBothScripts) {
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(EFAD_TEST_DATA) / "data" / "road"))
    std::filesystem::copy_file(e.path(), dir / e.path().filename());
  zentrix::MainWindow window(dir);
  ConnectDrawingButtons(window);
  window.show();
  for (const char* button : {"Image8", "Image12"}) {
    QWidget* c = window.Control(button);
    ASSERT_NE(c, nullptr) << button;
    SendMouse(c, QEvent::MouseButtonPress);
    SendMouse(c, QEvent::MouseButtonRelease);
  }
  EXPECT_TRUE(prompter.asked().empty());
  EXPECT_EQ(launcher.started().size(), 2u);
  auto distribution = scriptcheck::CheckScriptFile(dir / "土石方数量调配表.SCR");
  EXPECT_TRUE(distribution.ok()) << distribution.ProblemsText();
  // The road data covers two kilometres: the distribution script makes a drawing for each, the
  // quantity script one drawing for both.
  EXPECT_EQ(distribution.drawings.size(), 2u);
  auto quantity = scriptcheck::CheckScriptFile(dir / "路基每公里土石方数量计算表.scr");
  EXPECT_TRUE(quantity.ok()) << quantity.ProblemsText();
  EXPECT_EQ(quantity.drawings.size(), 1u);
}

TEST_F(ScriptWindows, CadTableShowsItsCaptionAndLabels) {
  CadTableWindow w(dir);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Kelvadra(DOS扩充版）Ver2.13之路基土石方调配"));
  QStringList texts;
  for (auto* l : w.findChildren<QLabel*>())
    if (l->objectName().startsWith(QStringLiteral("Label3"))) texts << l->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Zentrix"), QStringLiteral("(Ver4.12)")}));
  // A child of a hidden window is never visible, so the Drive1 check below only means something
  // once the window is shown.
  w.show();
  auto* drive1 = w.findChild<QWidget*>(QStringLiteral("Drive1"));
  ASSERT_NE(drive1, nullptr);
  EXPECT_FALSE(drive1->isVisible());
  const QImage shot = w.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(QString::fromStdString((std::filesystem::path(EFAD_TEST_BINARY_DIR) / "cad_table_window.png").string()));
  // Not shown long enough for its timer: no job has run.
  EXPECT_FALSE(w.Succeeded());
  EXPECT_TRUE(launcher.started().empty());
}

}  // namespace
}  // namespace zentrix::scripts
