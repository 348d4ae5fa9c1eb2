// The pack settings dialog: what it shows, what it refuses and the settings
// it leaves; the same-name question's buttons and answers.
#include "dialogs/packing/pack_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

#include "dialogs/files/password_dialogs.h"
#include "document/packages/package_packing.h"
#include "document/packages/package_reader.h"
#include "document/packages/package_unpack.h"
#include "support/test_support.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "tests/support/qt_app.h"

namespace {

using dialogs::PackDialog;
using dialogs::SameNameDialog;
using dialogs::SetPasswordDialog;
using platform::G;

// Works the pack settings dialog and the same-name question through their child widgets, found by
// an object name of "c" plus the control id, and ends with a real pack and unpack. Hooks stand in
// for the windows the dialog would open: one answers the output file question, another fills in
// and accepts the password dialog, and a scripted prompter records the messages. A test sets
// controls, calls accept(), then reads result() and settings(). Only after an accepted result are
// the settings checked or passed on to PackFiles.
template <class T>
T* Find(QWidget& w, int id) {
  return w.findChild<T*>(QStringLiteral("c%1").arg(id));
}

class PackDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    list_.AddRoot("/src");
    auto& folder = list_.AddEntry();
    folder.name = "docs";
    folder.flags = document::kPkgFolder;
    auto& e = list_.AddEntry();
    e.name = "a.txt";
    e.size = 500;
    // Entries count from 1, so parent 1 is the "docs" folder added just before, and the file is
    // listed as docs/a.txt.
    e.parent = 1;
  }
  // A dialog whose output question answers output (none: cancelled).
  std::unique_ptr<PackDialog> Make(std::optional<std::string> output = std::string("/tmp/p.exe")) {
    auto d = std::make_unique<PackDialog>(list_);
    // The hook holds its own copy of output because it runs after Make has returned. It notes its
    // arguments in the fixture, so the fixture must outlive the dialog.
    d->askOutputFile = [this, output](int kind, std::string_view proposed) {
      askedKind_ = kind;
      proposed_ = std::string(proposed);
      return output;
    };
    return d;
  }
  document::PackageFileList list_;
  int askedKind_ = -1;
  std::string proposed_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scope_{prompter_};
};

TEST_F(PackDialogTest, OpensWithTheListAndTheDefaults) {
  auto d = Make();
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("文件压缩打包对话框"));
  auto* view = Find<QListWidget>(*d, PackDialog::kList);
  // Four rows: the root, the summary, the folder and the file. The summary counts files only,
  // hence 1 for two entries.
  ASSERT_EQ(view->count(), 4);
  EXPECT_EQ(view->item(0)->text(), "/src/");
  EXPECT_EQ(view->item(1)->text(), QString(26, '=') + QString::fromUtf8(" 共 1 个文件, 500 字节 ========="));
  EXPECT_EQ(view->item(2)->text(), QString::fromUtf8("docs  <目录>"));
  EXPECT_EQ(view->item(3)->text(), QString::fromUtf8("docs/a.txt  [500字节]"));
  EXPECT_TRUE(Find<QRadioButton>(*d, PackDialog::kExe)->isChecked());  // kind 1 by default
  EXPECT_EQ(Find<QRadioButton>(*d, PackDialog::kVpa)->text(), QString::fromUtf8("生成.VPA压缩包"));
  EXPECT_EQ(Find<QRadioButton>(*d, PackDialog::kInstaller)->text(), QString::fromUtf8("软件产品自运行或自释放安装包"));
  EXPECT_TRUE(Find<QRadioButton>(*d, PackDialog::kKeepDate)->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*d, PackDialog::kSplitSize)->text(), "2000000000");
  EXPECT_FALSE(Find<QCheckBox>(*d, PackDialog::kNoSeparateRelease)->isEnabled());
  EXPECT_EQ(Find<QLabel>(*d, PackDialog::kPreset)->text(), "/src");
  // Changing the kind updates the other controls at once, without accept(): the check box becomes
  // available and the preset label gains its hint about run.
  Find<QRadioButton>(*d, PackDialog::kInstaller)->setChecked(true);
  EXPECT_TRUE(Find<QCheckBox>(*d, PackDialog::kNoSeparateRelease)->isEnabled());
  EXPECT_EQ(Find<QLabel>(*d, PackDialog::kPreset)->text(), QString::fromUtf8("/src (若为run则产生自运行文件)"));
  EXPECT_EQ(Find<QPushButton>(*d, 1)->text(), QString::fromUtf8("开始打包"));
}

TEST_F(PackDialogTest, RefusalsKeepTheDialogOpen) {
  // The first two sizes lie one step outside the limits, 99999 and 2000000001. The third is the
  // lower limit itself, 100000, which passes, so that only the cancelled output question is left
  // to refuse it.
  struct Case {
    const char* split;
    std::optional<std::string> output;
    const char* message;
  } cases[] = {
      {"99999", "/tmp/p.exe", "压缩包的切割尺寸应在 100000 至 2000000000 之内"},
      {"2000000001", "/tmp/p.exe", "压缩包的切割尺寸应在 100000 至 2000000000 之内"},
      {"100000", std::nullopt, "没有输出文件名"},
  };
  for (const auto& c : cases) {
    // The prompter is shared by the cases, so it is emptied to let each one expect exactly one
    // message.
    prompter_.Clear();
    auto d = Make(c.output);
    Find<QLineEdit>(*d, PackDialog::kSplitSize)->setText(c.split);
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Rejected) << c.split;
    ASSERT_EQ(prompter_.asked().size(), 1u) << c.split;
    EXPECT_EQ(prompter_.asked()[0].text, G(c.message));
  }
}

TEST_F(PackDialogTest, LeavesTheSettingsOfTheChoices) {
  auto d = Make(std::string("/tmp/out.vpa"));
  Find<QRadioButton>(*d, PackDialog::kVpa)->setChecked(true);
  // The leading number is taken and the text after it ignored, giving 1457664.
  Find<QLineEdit>(*d, PackDialog::kSplitSize)->setText("1457664 bytes");
  // Values above 255 are held to 255, as the settings show below.
  Find<QLineEdit>(*d, PackDialog::kExtraBytes)->setText("300");
  // The password is typed twice in the password setting dialog; a
  // mistyped confirmation is refused there and changes nothing.
  std::string first = "pw", second = "px";
  // Both strings are captured by reference, so assigning second later changes what the next
  // SetPassword() types.
  d->RunPasswordDialog = [&](SetPasswordDialog& dialog) {
    Find<QLineEdit>(dialog, SetPasswordDialog::kPassword)->setText(QString::fromStdString(first));
    Find<QLineEdit>(dialog, SetPasswordDialog::kConfirm)->setText(QString::fromStdString(second));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  d->SetPassword();
  EXPECT_EQ(d->password(), "");
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("密码复核错！"));
  // The first entry is still "pw", so this also shows that the confirmation is compared without
  // regard to case.
  second = "PW";
  d->SetPassword();
  EXPECT_EQ(d->password(), "PW") << "typed in lower case, kept in upper case";
  // A password of two characters is shown as 32 stars, so the label does not give its length away.
  EXPECT_EQ(Find<QLabel>(*d, PackDialog::kPasswordText)->text(), QString(32, '*'));
  EXPECT_EQ(Find<QPushButton>(*d, PackDialog::kPasswordButton)->text(), QString::fromUtf8("更改加密密码"));
  // Cancel ("放弃密码") keeps the password.
  d->RunPasswordDialog = [](SetPasswordDialog&) { return false; };
  d->SetPassword();
  EXPECT_EQ(d->password(), "PW");
  Find<QRadioButton>(*d, PackDialog::kSetDate)->setChecked(true);
  // A month of 13 keeps the month of the opening time.
  Find<QLineEdit>(*d, PackDialog::kDate)->setText("2001-13-05 06:07");
  d->accept();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(askedKind_, document::kPackageVpa);
  // The proposed name is the root "/src" with the extension of the chosen kind; an installer gets
  // .EXE instead.
  EXPECT_EQ(proposed_, "/src.VPA");
  const auto& s = d->settings();
  EXPECT_EQ(s.kind, document::kPackageVpa);
  EXPECT_EQ(s.output, "/tmp/out.vpa");
  EXPECT_EQ(s.volumeSize, 1457664);
  EXPECT_EQ(s.extraBytes, 255);
  EXPECT_EQ(s.password, "PW");
  EXPECT_TRUE(s.fixedDate);
  const std::string shown = document::FormatFileTime(s.givenTime);
  // The year is read from positions 0 to 3 and the rest from position 7, skipping the month: it
  // comes from the time the dialog was opened and differs from run to run.
  EXPECT_EQ(shown.substr(0, 4), "2001");
  EXPECT_EQ(shown.substr(7), "-05 06:07");
}

TEST_F(PackDialogTest, InstallerInRunModeNeedsNoDescriptionOrFolder) {
  auto d = Make();
  Find<QRadioButton>(*d, PackDialog::kInstaller)->setChecked(true);
  prompter_.AnswerInput(std::string("/op"));
  d->ChangePresetFolder();
  EXPECT_EQ(prompter_.asked().back().text, G("释放时的预置目录(可不要):  若输入为run则产生自运行文件。"));
  // Neither the description nor the preset path is acceptable yet, and the description is reported
  // first. Once it is set, the unchanged "/op" brings the message about the path.
  d->accept();
  EXPECT_EQ(prompter_.asked().back().text, G("没有解包说明文件名"));
  d->askDescriptionFile = [](std::string_view title, std::string_view) {
    EXPECT_EQ(title, G("请给出解包说明文件:"));
    return std::optional<std::string>("/tmp/notes.txt");
  };
  d->SetDescriptionFile();
  d->accept();
  EXPECT_EQ(prompter_.asked().back().text, G("没有正确预置安装路径"));
  // The word is recognised in capitals too. It takes effect as soon as it is entered: the password
  // button is disabled and the check box ticked before accept() is called.
  prompter_.AnswerInput(std::string("RUN"));
  d->ChangePresetFolder();
  EXPECT_FALSE(Find<QPushButton>(*d, PackDialog::kPasswordButton)->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(*d, PackDialog::kNoSeparateRelease)->isChecked());
  d->accept();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(d->settings().runMode);
  EXPECT_EQ(d->settings().selfExtractorOnly, 1);
  // In run mode the settings carry "@" although no password was entered.
  EXPECT_EQ(d->settings().password, "@");
  EXPECT_EQ(proposed_, "/src.EXE");
}

TEST(SameNameDialogTest, ButtonsAndAnswers) {
  efadtest::EnsureQtApp();
  // Only Rename closes the dialog as Accepted; the other buttons, overwriting and renaming all
  // included, end as Rejected. A caller therefore has to read answer() or resultCode(), since
  // result() cannot tell a stop from an overwrite.
  struct Case {
    int id;
    const char* text;
    document::SameNameAnswer answer;
    QDialog::DialogCode code;
  } cases[] = {
      {SameNameDialog::kRename, "将原文件更名为 (&R)", document::SameNameAnswer::Rename, QDialog::Accepted},
      {SameNameDialog::kStop, "中 止 操 作 (&C)", document::SameNameAnswer::Stop, QDialog::Rejected},
      {SameNameDialog::kOverwrite, "覆 盖 此 文 件 (&O)", document::SameNameAnswer::OverwriteThis, QDialog::Rejected},
      {SameNameDialog::kOverwriteAll, "覆 盖 原 有 的 所 有 文 件 (&A)", document::SameNameAnswer::OverwriteAll,
       QDialog::Rejected},
      {SameNameDialog::kSkip, "跳过(放弃产生)这个文件 (&S)", document::SameNameAnswer::Skip, QDialog::Rejected},
      {SameNameDialog::kRenameAll, "原 文 件 全 部 自 动 更 名 (&N)", document::SameNameAnswer::RenameAll,
       QDialog::Rejected},
  };
  for (const auto& c : cases) {
    SameNameDialog d("/t/a.txt", "/t/a_0001.txt", 10, 20, 0, 0);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("下列同名文件已存在, 且不相同, 请选择:"));
    EXPECT_EQ(d.resultCode(), SameNameDialog::kStop);  // closing the window stops
    auto* button = Find<QPushButton>(d, c.id);
    ASSERT_NE(button, nullptr) << c.id;
    EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
    button->click();
    EXPECT_EQ(d.resultCode(), c.id);
    EXPECT_EQ(d.answer(), c.answer);
    EXPECT_EQ(d.result(), c.code);
  }
  // Without a new file its size, date and the skip button are hidden.
  SameNameDialog volume("/t/p.v01", "/t/p_0001.v01", 10, 0, 0, 0);
  // isHidden() tells whether a widget was hidden explicitly. The dialog is never shown here, so
  // isVisible() would be false for every control and prove nothing.
  EXPECT_TRUE(Find<QPushButton>(volume, SameNameDialog::kSkip)->isHidden());
  EXPECT_TRUE(Find<QLabel>(volume, SameNameDialog::kNewSizeLabel)->isHidden());
  EXPECT_TRUE(Find<QPushButton>(*&volume, SameNameDialog::kRename)->isDefault());
}

// The password of a package is typed twice in the password setting dialog:
// a mistyped confirmation sets none; the right one packs a tree that
// unpacks whole with that password and no other.
TEST_F(PackDialogTest, PackedWithAConfirmedPasswordUnpacksTheSameTree) {
  namespace fs = std::filesystem;
  efadtest::TempFolder folder("efad_pack_pw");
  const fs::path src = folder / "src";
  fs::create_directories(src / "sub");
  // Binary mode keeps the line end and the G() bytes exactly as given, which the byte comparison
  // at the end relies on.
  std::ofstream(src / "a.txt", std::ios::binary) << G("土方调配\r\n");
  std::ofstream(src / "sub" / "b.bin", std::ios::binary) << std::string(5000, '\x5A');
  document::PackageFileList list;
  // The list is built from the parent folder and the name "src", so the packed tree begins at src.
  ASSERT_TRUE(document::BuildPackageList(list, folder.path().string(), {"src"}, {}));
  PackDialog d(list);
  const fs::path output = folder / "p.vpa";
  d.askOutputFile = [&](int, std::string_view) { return std::optional<std::string>(output.string()); };
  Find<QRadioButton>(d, PackDialog::kVpa)->setChecked(true);
  // One character short of the "abc123" typed first, so the confirmation fails. The hook reads
  // this variable by reference and picks up the later correction.
  std::string second = "abc12";
  d.RunPasswordDialog = [&](SetPasswordDialog& dialog) {
    Find<QLineEdit>(dialog, SetPasswordDialog::kPassword)->setText(QStringLiteral("abc123"));
    Find<QLineEdit>(dialog, SetPasswordDialog::kConfirm)->setText(QString::fromStdString(second));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  d.SetPassword();
  EXPECT_TRUE(d.password().empty()) << "refused before anything is kept";
  EXPECT_FALSE(fs::exists(output));
  second = "ABC123";
  d.SetPassword();
  EXPECT_EQ(d.password(), "ABC123");
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  // The dialog only supplies the settings; PackFiles writes the package from them and from the
  // same list the dialog was given.
  ASSERT_TRUE(document::PackFiles(list, d.settings(), nullptr, {}, folder.path()).done);

  std::array<std::uint8_t, 16> key{};
  // Two wrong passwords are tried first: "@", which run mode uses, and one differing in the last
  // character only. The right one comes last because the key from that call is what UnpackPackage
  // needs.
  EXPECT_FALSE(document::CheckPackagePassword(output, "@", key));
  EXPECT_FALSE(document::CheckPackagePassword(output, "ABC124", key));
  ASSERT_TRUE(document::CheckPackagePassword(output, "ABC123", key));
  const fs::path target = folder / "out";
  document::UnpackHooks hooks;
  // Stands in for the target question: it marks every entry, counting from 1 up to and including
  // the last index, and returns the folder to unpack into.
  hooks.chooseTarget = [&](document::PackageFileList& l, std::string_view) {
    for (int i = 1; i <= l.GetLastIndex(); ++i) l.SelectEntry(i, true);
    return target.string();
  };
  ASSERT_TRUE(document::UnpackPackage(output, key, hooks).released);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* name : {"a.txt", "sub/b.bin"}) {
    // The tree may be released with or without its src folder, so the file is looked for under
    // both paths before its bytes are compared.
    fs::path got = target / "src" / name;
    if (!fs::exists(got)) got = target / name;
    ASSERT_TRUE(fs::exists(got)) << name;
    EXPECT_EQ(read(got), read(src / name)) << name;
  }
}

}  // namespace
