// The main window through its real widgets, offscreen: hover colours,
// press and release borders, the windows each control opens, and one whole
// job from a TSF file to the three documents with a stand-in distribution
// program.
#include "zentrix/frontend/windows/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>
#include <chrono>
#include <thread>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_launcher.h"
#include "support/qt_app.h"
#include "zentrix/frontend/windows/list_window.h"
#include "zentrix/frontend/windows/params_window.h"
#include "zentrix/frontend/zx_test_support.h"

namespace zentrix {
namespace {

using platform::FormLabel;
using zxtest::Gbk;

// Widgets need a QApplication, and GoogleTest runs an environment's SetUp before the first test.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Set before the application is created, since Qt picks its platform plugin then. A value
    // already in the environment wins, so the tests can also be run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    efadtest::EnsureQtApp();
  }
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Sends one event to the middle of the widget. sendEvent delivers it before returning, so the
// effects can be checked on the next line. The held buttons are those after the event: the pressed
// one for a press, none for a release or a move.
void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button) {
  QPointF local(w->width() / 2.0, w->height() / 2.0);
  Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
  QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Hover(QWidget* w) { SendMouse(w, QEvent::MouseMove, Qt::NoButton); }
void Press(QWidget* w) { SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton); }
void Release(QWidget* w) { SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton); }

// Records what a message box showed together with the status label's text
// at that moment.
class WatchingPrompter : public platform::ScriptedPrompter {
 public:
  std::function<void()> onBox;
  platform::MessageResult MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    // Runs before the box is recorded and answered, so the hook sees the window as it stands while
    // the message would be up.
    if (onBox) onBox();
    return ScriptedPrompter::MessageBox(text, caption, style);
  }
};

// Puts a real main window on a temporary job folder, with prompts and program starts recorded.
// Modal windows go to a runner that notes them and returns at once, so no test waits for a user; a
// test that wants to work inside such a window sets onModal_.
class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the window is made and put back after it is gone, because the runner
    // captures this fixture.
    oldRunner_ = platform::SetModalRunner([this](platform::FormWindow& w) {
      opened_.push_back(w.objectName() + "|" + w.windowTitle());
      if (onModal_) onModal_(w);
      return 0;
    });
    window_ = std::make_unique<MainWindow>(job_.path());
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    platform::SetModalRunner(oldRunner_);
  }
  FormLabel* C(const char* name) {
    FormLabel* c = window_->Control(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // A full click: the border is sunk between press and release and flat afterwards. The control's
  // action runs within the release, so windows, prompts and files it brings about are there when
  // this returns.
  void PressRelease(const char* name) {
    Press(C(name));
    EXPECT_EQ(C(name)->borderStyle(), 1) << name;
    Release(C(name));
    EXPECT_EQ(C(name)->borderStyle(), 0) << name;
  }
  bool IsRed(const char* name) { return C(name)->foreColor() == QColor(255, 0, 0); }

  zxtest::TempFolder job_;
  WatchingPrompter prompter_;
  platform::RecordingLauncher launcher_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
  platform::ScopedLauncher scopedLauncher_{launcher_};
  std::unique_ptr<MainWindow> window_;
  // One "object name|title" entry for each modal window, in the order they were opened.
  std::vector<QString> opened_;
  std::function<void(platform::FormWindow&)> onModal_;
  platform::ModalRunner oldRunner_;
};

TEST_F(MainWindowFixture, CaptionAndStartState) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Zentrix Ver4.12"));
  EXPECT_FALSE(C("Label1")->isVisible());
  EXPECT_TRUE(C("Image2")->isVisible());
  EXPECT_EQ(C("Label8")->toolTip(), QStringLiteral("现在是北京时间"));
  // The clock text has a fixed length, so its size can be checked without knowing the time.
  EXPECT_EQ(C("Label8")->text().size(), 10) << "hh:mm:ss A/P";
  EXPECT_EQ(C("Image5")->toolTip(), QStringLiteral("调配参数设置"));
  EXPECT_EQ(C("Label5")->text(), QStringLiteral("路基土石方调配过程表"));
}

// The highlight is not simply one red entry at a time: what a hover clears depends on the control
// hovered. Label11 and Label2 leave Label14 red, and Label14 leaves Label2 red, whereas Label5
// clears all the others listed and Image2 clears Label5.
TEST_F(MainWindowFixture, HoverColoursFollowTheMenuTable) {
  Hover(C("Label14"));
  EXPECT_TRUE(IsRed("Label14"));
  Hover(C("Label11"));
  EXPECT_TRUE(IsRed("Label11"));
  EXPECT_TRUE(IsRed("Label14")) << "a hover over Label11 leaves Label14";
  Hover(C("Label2"));
  EXPECT_TRUE(IsRed("Label2"));
  EXPECT_FALSE(IsRed("Label11"));
  EXPECT_TRUE(IsRed("Label14"));
  Hover(C("Label14"));
  EXPECT_TRUE(IsRed("Label2")) << "a hover over Label14 leaves Label2";
  Hover(C("Label5"));
  for (const char* n : {"Label2", "Label3", "Label6", "Label7", "Label10", "Label11", "Label12", "Label13", "Label14"})
    EXPECT_FALSE(IsRed(n)) << n;
  EXPECT_TRUE(IsRed("Label5"));
  Hover(C("Image2"));
  EXPECT_FALSE(IsRed("Label5"));
}

TEST_F(MainWindowFixture, PressAndReleaseOpenTheRightWindows) {
  PressRelease("Label10");
  PressRelease("Label11");
  PressRelease("Label12");
  PressRelease("Label14");
  PressRelease("Label2");
  zxtest::WriteFile(job_ / "sjzl.dat", "1,1,1,1,1\r\n2,2,2\r\n");
  PressRelease("Image5");
  EXPECT_EQ(opened_, (std::vector<QString>{
                         QStringLiteral("WINRCAD数据转换|WinRCAD土石方数据文件"),
                         QStringLiteral("海地数据转换|海地土石方数据文件"),
                         QStringLiteral("纬地数据转换|纬地土石方数据文件"),
                         QStringLiteral("路线大师数据转换|路线大师数据转换"),
                         QStringLiteral("转换目录|转换文件"),
                         QStringLiteral("调配参数设置|调配参数设置"),
                     }));
  int drawing = 0, quantity = 0;
  // These two controls call hooks, so the test counts the calls. The drawing hook also checks that
  // it is given the main window as parent.
  window_->SetDistributionDrawingHook([&](QWidget* parent) {
    EXPECT_EQ(parent, window_.get());
    ++drawing;
  });
  window_->SetPerKmQuantityScriptHook([&](QWidget*) { ++quantity; });
  PressRelease("Image8");
  PressRelease("Image12");
  EXPECT_EQ(drawing, 1);
  EXPECT_EQ(quantity, 1);
  // Image13 is a picture only: press and release do nothing.
  Press(C("Image13"));
  EXPECT_EQ(C("Image13")->borderStyle(), 0);
  Release(C("Image13"));
  PressRelease("Image3");
  // The only prompt so far, so the clicks before it raised no message.
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("请您查看有关的手册或向作者询问"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("使用帮助"));
  PressRelease("Label13");
  ASSERT_EQ(launcher_.started().size(), 1u);
  EXPECT_EQ(launcher_.started()[0].program, "EFAD2000.EXE");
  // Started from the menu, the word processor gets no document; the document entries pass one
  // argument.
  EXPECT_TRUE(launcher_.started()[0].args.empty());
}

// The first click on Image11 leaves Image2 showing; only the second swaps it for Image9.
TEST_F(MainWindowFixture, BackgroundSwitchAndReset) {
  PressRelease("Image11");
  EXPECT_TRUE(C("Image2")->isVisible());
  EXPECT_FALSE(C("Image9")->isVisible());
  PressRelease("Image11");
  EXPECT_FALSE(C("Image2")->isVisible());
  EXPECT_TRUE(C("Image9")->isVisible());
  // The job folder is empty, so the reset has nothing to delete and says so.
  PressRelease("Image6");
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("系统已经是初始状态"));
  // A release away from the control is no click.
  Press(C("Image11"));
  QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-5, -5), QPointF(-5, -5), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(C("Image11"), &away);
  // The count stays at the two full clicks above, though the border still goes flat on a release
  // outside.
  EXPECT_EQ(window_->ToggleCount(), 2);
  EXPECT_EQ(C("Image11")->borderStyle(), 0);
}

TEST_F(MainWindowFixture, DistributionStartWithTheProgramMissing) {
  launcher_.SetMissing("morvex.exe");
  // A start value the label never shows, so a hook that was not run cannot pass for a blank label.
  QString labelAtBox = "unset";
  prompter_.onBox = [&] { labelAtBox = C("Label9")->text(); };
  PressRelease("Label3");
  EXPECT_EQ(labelAtBox, QStringLiteral(" "));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("调配文件找不到，请重新安装系统"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("执行文件错误"));
  // The failed start leaves a single blank in Label9; moving over the background empties it.
  Hover(C("Image9"));
  EXPECT_EQ(C("Label9")->text(), QString());
}

TEST_F(MainWindowFixture, ParametersDialogSavesAndKeeps) {
  zxtest::WriteFile(job_ / "SJZL.DAT", "1.30,1.2,1.1,1.05,1\r\n20,100,1000\r\n");
  onModal_ = [](platform::FormWindow& w) {
    auto& d = dynamic_cast<ParamsDialog&>(w);
    EXPECT_EQ(d.box(0)->text(), QStringLiteral("1.3"));
    // isVisibleTo asks whether the label would show if the dialog did. isVisible would be false
    // throughout, as the runner does not put the dialog on screen.
    EXPECT_FALSE(d.findChild<FormLabel*>("Image2")->isVisibleTo(&d));
    Hover(d.findChild<FormLabel*>("Label3"));
    EXPECT_TRUE(d.findChild<FormLabel*>("Image2")->isVisibleTo(&d));
    // Text that is no number is saved as 0, which is the second value in the file below.
    d.box(1)->setText(QStringLiteral("abc"));
    d.box(7)->setText(QStringLiteral("1500"));
    Press(d.findChild<FormLabel*>("Image2"));
    Release(d.findChild<FormLabel*>("Image2"));
  };
  PressRelease("Image5");
  EXPECT_EQ(zxtest::ReadFile(job_ / "SJZL.DAT"), "1.3,0,1.1,1.05,1\r\n20,100,1500\r\n");

  // Second opening: the 9 typed into the first box is dropped, and Image3 writes back what the
  // file already held.
  onModal_ = [](platform::FormWindow& w) {
    auto& d = dynamic_cast<ParamsDialog&>(w);
    d.box(0)->setText(QStringLiteral("9"));
    Hover(d.findChild<FormLabel*>("Label4"));
    Press(d.findChild<FormLabel*>("Image3"));
    Release(d.findChild<FormLabel*>("Image3"));
  };
  PressRelease("Image5");
  EXPECT_EQ(zxtest::ReadFile(job_ / "SJZL.DAT"), "1.3,0,1.1,1.05,1\r\n20,100,1500\r\n");
}

// The words 确定 and 退出 beside the pictures act as the pictures do: a click
// on 确定 saves the boxes, a click on 退出 writes the stored values back.
TEST_F(MainWindowFixture, ParametersDialogWordsAreButtons) {
  zxtest::WriteFile(job_ / "SJZL.DAT", "1.30,1.2,1.1,1.05,1\r\n20,100,1000\r\n");
  bool closed = false;
  onModal_ = [&closed](platform::FormWindow& w) {
    auto& d = dynamic_cast<ParamsDialog&>(w);
    FormLabel* ok = d.findChild<FormLabel*>("Label3");
    EXPECT_EQ(ok->cursor().shape(), Qt::PointingHandCursor);
    d.box(7)->setText(QStringLiteral("1500"));
    Press(ok);
    EXPECT_EQ(ok->borderStyle(), 1);
    Release(ok);
    EXPECT_EQ(ok->borderStyle(), 0);
    // Read inside the runner, since the dialog is only certain to exist during this call.
    closed = d.result() == QDialog::Accepted;
  };
  PressRelease("Image5");
  EXPECT_TRUE(closed);
  EXPECT_EQ(zxtest::ReadFile(job_ / "SJZL.DAT"), "1.3,1.2,1.1,1.05,1\r\n20,100,1500\r\n");

  closed = false;
  onModal_ = [&closed](platform::FormWindow& w) {
    auto& d = dynamic_cast<ParamsDialog&>(w);
    d.box(0)->setText(QStringLiteral("9"));
    FormLabel* quit = d.findChild<FormLabel*>("Label4");
    Press(quit);
    Release(quit);
    // 退出 ends with Accepted as well, so the result does not tell saving from keeping; only the
    // file contents do.
    closed = d.result() == QDialog::Accepted;
  };
  PressRelease("Image5");
  EXPECT_TRUE(closed);
  EXPECT_EQ(zxtest::ReadFile(job_ / "SJZL.DAT"), "1.3,1.2,1.1,1.05,1\r\n20,100,1500\r\n");
}

// The stand-in distribution program leaves these result tables.
void WriteResults(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The blank third line is there to be dropped: in the finished document │甲│ is followed directly
  // by ┗━┛.
  zxtest::WriteFile(folder / "DPGC.OUT", Gbk("┏━┓\r\n│甲│\r\n\r\n┗━┛\r\n"));
  zxtest::WriteFile(folder / "DP1.OUT", Gbk("│K1+100│～│12│\r\n"));
  zxtest::WriteFile(folder / "dygltsfb.out", Gbk("│1│～│\r\n"));
}

TEST_F(MainWindowFixture, WholeJobFromTsfToDocuments) {
  // The 海地 file of one station.
  std::string tsf = "\"K1+100\",1,2" + std::string(33, ',') + "\r\n" + "\"b\",2,3,4" + std::string(32, ',') + "\r\n";
  // Both lines hold 36 items: three values and 33 empty ones, then four values and 32 empty ones.
  zxtest::WriteFile(job_ / "ROAD.TSF", Gbk(tsf));
  // Serves both list windows that follow, the import and the conversion; each has to offer exactly
  // one file. A failed ASSERT leaves only this lambda, which is enough to keep names[0] from being
  // reached on an empty list.
  onModal_ = [](platform::FormWindow& w) {
    auto& list = dynamic_cast<ListWindow&>(w);
    QStringList names = list.lists()->FileNames();
    ASSERT_EQ(names.size(), 1) << names.join(",").toStdString();
    EXPECT_TRUE(list.lists()->ActivateFile(names[0]));
    EXPECT_TRUE(list.Succeeded());
  };
  PressRelease("Label11");
  PressRelease("Label2");
  // The station K1+100 becomes 1 * 1000 + 100 = 1100, and both rows carry it along with the label,
  // with 19 items in each.
  EXPECT_EQ(zxtest::ReadFile(job_ / "LJTSFBSJ.DAT"),
            "1100,\"K1+100\",2,1,,,,0,,0,,0,,0,,0,,0,\r\n"
            "1100,\"K1+100\",,,4,,,0,,0,,0,,0,,0,,0,\r\n");

  // 调配 through the real launcher: a script named morvex in the job folder.
  WriteResults(job_ / "results");
  // The relative paths work only if the program is started in the job folder. The flag is touched
  // last, so once it exists the copying is over.
  zxtest::WriteFile(job_ / "morvex", "#!/bin/sh\ncp results/* .\ntouch done.flag\n");
  std::filesystem::permissions(job_ / "morvex", std::filesystem::perms::owner_all);
  {
    platform::ProcessLauncher real;
    // Replaces the recording launcher for this block only. The document starts further down are
    // recorded again, and this one is not among the three counted there.
    platform::ScopedLauncher scoped(real);
    PressRelease("Label3");
  }
  EXPECT_TRUE(prompter_.asked().empty());
  // The start does not wait for the program, so the flag is polled, for at most 500 * 10 ms = 5
  // seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(job_ / "done.flag"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(job_ / "done.flag")) << "the distribution program ran";

  PressRelease("Label5");
  PressRelease("Label6");
  PressRelease("Label7");
  EXPECT_TRUE(prompter_.asked().empty());
  // The document on disk holds the old-form codes, class byte first. Here they stand once before
  // the table, while the quantity row below has its codes at both ends.
  EXPECT_EQ(zxtest::ReadFile(job_ / "路基土石方调配过程表.VTD"),
            "\x99\xBC\x88\x83" + Gbk("┏━┓\r\n│甲│\r\n┗━┛") + "^^\r\n");
  EXPECT_EQ(zxtest::ReadFile(job_ / "路基土石方数量计算表(含调配示意).VTD"),
            "\x96\x8A\x99\xBB\x88\x80" + Gbk("│K1+100│～│12│") + "\x96\x8A\x99\xBB\x88\x80\r\n");
  EXPECT_EQ(zxtest::ReadFile(job_ / "路基公里土石方数量表.vtd"), "\x99\xBB\x9B\x80" + Gbk("│1│～│") + "\r\n");
  ASSERT_EQ(launcher_.started().size(), 3u);
  const char* docs[] = {"路基土石方调配过程表.VTD", "路基土石方数量计算表(含调配示意).VTD", "路基公里土石方数量表.vtd"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(launcher_.started()[i].program, "EFAD2000.EXE");
    ASSERT_EQ(launcher_.started()[i].args.size(), 1u);
    // Compared as a normalised path, so the spelling of the argument may differ from the one built
    // here.
    EXPECT_EQ(std::filesystem::path(launcher_.started()[i].args[0]), (job_ / docs[i]).lexically_normal());
  }
}

// The pictures are saved for looking at and are not compared with anything; the test checks the
// size of the first grab and that each save succeeds.
TEST_F(MainWindowFixture, Screenshot) {
  QApplication::processEvents();
  QPixmap shot = window_->grab();
  EXPECT_EQ(shot.size(), window_->size());
  EXPECT_TRUE(shot.save(QString::fromUtf8(EFAD_TEST_BINARY_DIR) + "/zentrix_main_window.png"));
  // The second face with a highlighted entry, and the parameters dialog.
  PressRelease("Image11");
  PressRelease("Image11");
  Hover(C("Label6"));
  EXPECT_TRUE(window_->grab().save(QString::fromUtf8(EFAD_TEST_BINARY_DIR) + "/zentrix_main_window2.png"));
  // Created directly and shown without a modal run, so it can be grabbed while open.
  ParamsDialog dialog(job_.path());
  dialog.show();
  Hover(dialog.findChild<FormLabel*>("Label3"));
  QApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(QString::fromUtf8(EFAD_TEST_BINARY_DIR) + "/zentrix_params_dialog.png"));
  auto* list = MakeImportWindow(Package::Haidi, job_.path(), window_.get());
  list->show();
  QApplication::processEvents();
  EXPECT_TRUE(list->grab().save(QString::fromUtf8(EFAD_TEST_BINARY_DIR) + "/zentrix_import_window.png"));
  // Deleted while its parent still lives, which also takes it off the parent's list of children,
  // so it is not deleted twice.
  delete list;
}

}  // namespace
}  // namespace zentrix
