// The folder chooser: what it lists and in which order, moving between
// folders, and what it hands back with and without files.
#include "dialogs/packing/folder_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/cp936.h"
#include "tests/support/qt_app.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using dialogs::FolderChooser;
using platform::G;

// Checks the folder chooser against a real temporary folder holding two subfolders and four files,
// and the modal folder picker through timers. The names and sizes are picked so that a wrong sort
// order shows: mixed case, a missing extension, and sizes of 9 and 10 bytes. Tests move the
// chooser with SetFolder and GoToParent, mark entries with Choose, and read the outcome after
// accept(). The constructor's last argument decides whether files are listed beside the folders.
class FolderChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    fs::create_directories(dir_ / "Beta");
    fs::create_directories(dir_ / "alpha" / "inner");
    std::ofstream(dir_ / "ten.dat") << std::string(10, 'x');
    std::ofstream(dir_ / "Nine.txt") << std::string(9, 'x');
    std::ofstream(dir_ / "README") << "r";
    // The name on disk is UTF-8, while the chooser is given and hands back the G() form, so the
    // tests cover the conversion both ways.
    std::ofstream(dir_ / platform::GbkToUtf8(G("说明.txt"))) << "d";
  }
  static std::vector<QString> Column(const FolderChooser& c, int column) {
    std::vector<QString> out;
    for (int i = 0; i < c.list()->topLevelItemCount(); ++i) out.push_back(c.list()->topLevelItem(i)->text(column));
    return out;
  }
  template <class T>
  static T* Find(QWidget& w, int id) {
    // Controls carry the object name "c" followed by their id; findChild gives null when there is
    // no such child of type T.
    return w.findChild<T*>(QStringLiteral("c%1").arg(id));
  }
  efadtest::TempFolder folder_{"efad_folders"};
  // Initialised from folder_, so it has to stay declared after it.
  const fs::path dir_ = folder_.path();
};

TEST_F(FolderChooserTest, FoldersFirstThenFilesSortedWithoutCase) {
  FolderChooser c({}, dir_.string(), true);
  EXPECT_EQ(c.windowTitle(), QString::fromUtf8("请选择目录及文件："));
  EXPECT_EQ(c.list()->headerItem()->text(0), QString::fromUtf8("名称"));
  // Names appear without their extension, which goes to the type column. Plain byte order would
  // put "Beta" before "alpha".
  EXPECT_EQ(Column(c, FolderChooser::kName),
            (std::vector<QString>{"alpha", "Beta", "Nine", "README", "ten", QString::fromUtf8("说明")}));
  EXPECT_EQ(Column(c, FolderChooser::kType), (std::vector<QString>{"", "", "txt", "", "dat", "txt"}));
  EXPECT_EQ(Find<QLabel>(c, FolderChooser::kCurrent)->text(), QString::fromStdString(dir_.string()));
  EXPECT_EQ(c.ChoiceText(), QString::fromUtf8("无"));
  // By size, 9 comes before 10; folders stay first.
  c.SortBy(FolderChooser::kSize);
  // Rows 0 and 1 are the folders, so the files start at row 2: the two one-byte files, then 9,
  // then 10. Sorted as text, "10" would come before "9".
  EXPECT_EQ(Column(c, FolderChooser::kSize)[2], "1");
  EXPECT_EQ(Column(c, FolderChooser::kSize)[4], "9");
  EXPECT_EQ(Column(c, FolderChooser::kSize)[5], "10");
  EXPECT_EQ(Column(c, FolderChooser::kName)[0], "alpha");
}

TEST_F(FolderChooserTest, HandsBackFoldersAndFiles) {
  FolderChooser c(G("请选择参与压缩打包的文件(一次可多选):"), dir_.string(), true);
  EXPECT_EQ(c.windowTitle(), QString::fromUtf8("请选择参与压缩打包的文件(一次可多选):"));
  c.Choose({"alpha", "Beta", "ten.dat", "README", G("说明.txt")});
  EXPECT_EQ(c.ChoiceText(), QString::fromStdString(dir_.string() + "/") + QString::fromUtf8("\n选择的项目数=5"));
  c.accept();
  EXPECT_EQ(c.chosen().folder, dir_.string() + "/");
  EXPECT_EQ(c.chosen().folders, (std::vector<std::string>{"alpha", "Beta"}));
  // The files come back in sorted order, not in the order given to Choose, where ten.dat stood
  // before README.
  EXPECT_EQ(c.chosen().files, (std::vector<std::string>{"README", "ten.dat", G("说明.txt")}));
}

TEST_F(FolderChooserTest, OneFolderAndMovingAround) {
  FolderChooser c({}, dir_.string(), false);
  EXPECT_EQ(c.windowTitle(), QString::fromUtf8("请选择目录："));
  EXPECT_EQ(c.list()->headerItem()->text(0), QString::fromUtf8("目录名称"));
  EXPECT_EQ(c.list()->topLevelItemCount(), 2);  // folders only
  EXPECT_EQ(c.ChoiceText(), QString::fromStdString(dir_.string()));
  EXPECT_TRUE(c.SetFolder((dir_ / "alpha").string()));
  c.GoToParent();
  EXPECT_EQ(c.folder(), dir_.string());
  // A folder that cannot be listed leaves the one shown.
  EXPECT_FALSE(c.SetFolder((dir_ / "missing").string()));
  EXPECT_EQ(c.folder(), dir_.string());
  c.Choose({"Beta"});
  EXPECT_EQ(c.ChoiceText(), QString::fromStdString((dir_ / "Beta").string()));
  c.accept();
  // With folders only, the marked entry is joined to the shown folder and handed back as one path,
  // without the closing slash that chosen().folder has.
  EXPECT_EQ(c.chosenFolder(), (dir_ / "Beta").string());
  // At the root there is no folder above.
  FolderChooser root({}, "/", false);
  root.GoToParent();
  EXPECT_EQ(root.folder(), "/");
  EXPECT_EQ(Find<QPushButton>(root, FolderChooser::kParent)->text(), QString::fromUtf8("返回父目录(&P)"));
}

// The folder picker answers with the folder chosen, and Cancel leaves the
// caller's path as it was.
TEST_F(FolderChooserTest, PickFolderHandsBackTheChosenFolderOrNothing) {
  const fs::path chosen = dir_ / "alpha" / "inner";
  std::string path = "unchanged";
  // PickFolder blocks in its own event loop, so the step that answers it must be queued
  // beforehand; the timer fires once that loop runs.
  QTimer::singleShot(0, [&] {
    auto* picker = dynamic_cast<dialogs::FolderPickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    picker->selectFile(QString::fromStdString(chosen.string()));
    // Called by name through the meta-object, which works whatever access the class gives the
    // slot.
    QMetaObject::invokeMethod(picker, "accept");
  });
  EXPECT_EQ(dialogs::PickFolder(nullptr, path), 1);
  EXPECT_EQ(path, chosen.string());

  QTimer::singleShot(0, [] {
    auto* picker = dynamic_cast<dialogs::FolderPickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    picker->reject();
  });
  EXPECT_EQ(dialogs::PickFolder(nullptr, path), 0);
  // The path still holds the first pick, since the same variable was passed again and a cancelled
  // picker does not write to it.
  EXPECT_EQ(path, chosen.string());
}

}  // namespace
