// The pack settings dialog: what it refuses and the settings it leaves; the
// same-name question's answers.
#include "dialogs/pack_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "tests/support/qt_app.h"

namespace {

using platform::G;

// Drives the pack settings dialog through its accessors and checks which inputs accept() refuses
// and which settings it leaves behind. The fixture supplies a list with one root and one 500-byte
// file, and a scripted prompter whose record of messages tells why a refusal happened. A refused
// accept() leaves the dialog usable, so a test corrects one field and calls it again on the same
// object.
class PackDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    list_.AddRoot("/src");
    auto& e = list_.AddEntry();
    e.name = "a.txt";
    e.size = 500;
  }
  document::PackageFileList list_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scope_{prompter_};
};

TEST_F(PackDialogTest, RefusesWithoutOutputThenLeavesSettings) {
  dialogs::PackDialog d(list_);
  EXPECT_EQ(d.totalBytes(), 500);
  d.accept();
  // A QDialog that was never finished also reports Rejected, so the recorded message is what
  // proves the refusal.
  EXPECT_EQ(d.result(), QDialog::Rejected);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("没有输出文件名"));
  d.outputEdit()->setText(QString::fromUtf8("/tmp/资料.vpa"));
  d.volumeEdit()->setText("99");
  d.accept();
  EXPECT_EQ(prompter_.asked().back().text, G("压缩包的切割尺寸应在 100000 至 2000000000 之内"));
  d.volumeEdit()->setText("1457664");
  // The surrounding spaces are dropped: " pw " is left in the settings as "pw".
  d.passwordEdit()->setText(" pw ");
  d.extraBytesBox()->setValue(3);
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  const auto& s = d.settings();
  EXPECT_EQ(s.kind, document::kPackageVpa);
  EXPECT_EQ(s.output, G("/tmp/资料.vpa"));
  EXPECT_EQ(s.volumeSize, 1457664);
  EXPECT_EQ(s.password, "pw");
  EXPECT_EQ(s.extraBytes, 3);
}

TEST_F(PackDialogTest, InstallerInRunMode) {
  dialogs::PackDialog d(list_);
  d.kindButton(document::kPackageInstaller)->setChecked(true);
  d.outputEdit()->setText("/tmp/run.exe");
  d.presetEdit()->setText("/opt/x");
  d.accept();
  EXPECT_EQ(prompter_.asked().back().text, G("没有解包说明文件名"));
  // The word "run" as preset lifts the demand for a description file, and the typed "pw" gives way
  // to "@" in the settings.
  d.presetEdit()->setText("run");
  d.passwordEdit()->setText("pw");
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(d.settings().runMode);
  EXPECT_EQ(d.settings().selfExtractorOnly, 1);
  EXPECT_EQ(d.settings().password, "@");
}

TEST_F(PackDialogTest, SameNameAnswers) {
  document::SameNameQuestion q;
  q.path = "/t/a.txt";
  q.newName = "/t/a_0001.txt";
  dialogs::SameNameDialog d(q);
  EXPECT_EQ(d.answer(), document::SameNameAnswer::Stop);  // closing the window stops
  d.Choose(document::SameNameAnswer::RenameAll);
  EXPECT_EQ(d.answer(), document::SameNameAnswer::RenameAll);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace
