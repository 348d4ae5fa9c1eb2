// Choosing what to pack: the chooser lists a folder and hands back the
// folders and files chosen in it; one folder alone becomes the package's
// root, several items become its top level.
#include "app/commands/package_commands.h"
#include "dialogs/packing/folder_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "platform/cp936.h"
#include "support/test_support.h"
#include "tests/support/qt_app.h"

namespace {

namespace fs = std::filesystem;
using platform::G;

class PackChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    fs::create_directories(dir_ / "one" / "inner");
    fs::create_directories(dir_ / "two");
    std::ofstream(dir_ / "one" / "a.txt") << "a";
    std::ofstream(dir_ / "one" / "inner" / "b.txt") << "bb";
    std::ofstream(dir_ / "two" / "c.txt") << "ccc";
    std::ofstream(dir_ / platform::GbkToUtf8(G("说明.txt"))) << "d";
  }
  // Answers the next chooser that opens: checks the folder it starts in,
  // moves to another one when asked, chooses names and presses OK, or
  // cancels when names is empty.
  void AnswerChooser(std::vector<std::string> names, std::string startsIn = {}, std::string moveTo = {}) {
    QTimer::singleShot(0, [names, startsIn, moveTo] {
      auto* chooser = qobject_cast<dialogs::FolderChooser*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      if (!startsIn.empty()) {
        EXPECT_EQ(chooser->folder(), startsIn);
      }
      if (!moveTo.empty()) {
        EXPECT_TRUE(chooser->SetFolder(moveTo));
      }
      if (names.empty()) {
        chooser->reject();
        return;
      }
      chooser->Choose(names);
      chooser->accept();
    });
  }
  std::vector<std::string> Names(const document::PackageFileList& list) {
    std::vector<std::string> names;
    for (int i = 1; i <= list.GetLastIndex(); ++i) names.push_back(list.GetEntryPath(i, true));
    return names;
  }
  efadtest::TempFolder folder_{"efad_chooser"};
  const fs::path dir_ = folder_.path();
};

TEST_F(PackChooserTest, OneFolderBecomesTheRootSeveralItemsTheTopLevel) {
  document::PackageFileList list;
  list.AddRoot(dir_.string());
  AnswerChooser({"one"}, dir_.string());
  ASSERT_EQ(app::ChoosePackageFiles(list), 1);
  EXPECT_EQ(list.GetEntry(0).name, (dir_ / "one").string());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.txt", "inner", "inner/b.txt"}));

  // The chooser starts in the folder packed last.
  AnswerChooser({"one", "two", G("说明.txt")}, (dir_ / "one").string(), dir_.string());
  ASSERT_EQ(app::ChoosePackageFiles(list), 1);
  EXPECT_EQ(list.GetEntry(0).name, dir_.string());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"one", "two", G("说明.txt"), "one/a.txt", "one/inner", "two/c.txt",
                                                   "one/inner/b.txt"}));
}

TEST_F(PackChooserTest, CancelOrNothingChosenGivesZero) {
  document::PackageFileList list;
  AnswerChooser({});
  EXPECT_EQ(app::ChoosePackageFiles(list), 0);
  AnswerChooser({"no such name"});
  EXPECT_EQ(app::ChoosePackageFiles(list), 0);
}

}  // namespace
