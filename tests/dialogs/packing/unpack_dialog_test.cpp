// The unpack dialog over a package list: what it shows, the target check on
// OK, which entries it selects, and the integrity check of the package.
#include "dialogs/packing/unpack_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "document/files/block_codecs.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "tests/support/qt_app.h"

namespace {

using document::kPkgFolder;
using document::kPkgSelected;
using platform::G;

class UnpackDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    list_.AddRoot("/src");
    Add(G("资料"), kPkgFolder, 0, 0);  // 1
    Add("a.txt", 0x20, 1, 120);        // 2
    Add("b.txt", 0x20, 0, 30);         // 3
    Add("c.txt", 0x20, 1, 5);          // 4
  }
  void Add(const std::string& name, std::uint32_t flags, int parent, std::int32_t size) {
    auto& e = list_.AddEntry();
    e.name = name;
    e.flags = flags;
    e.parent = parent;
    e.size = size;
  }
  template <class T>
  T* Find(dialogs::UnpackDialog& d, int id) {
    return d.findChild<T*>(QStringLiteral("c%1").arg(id));
  }

  document::PackageFileList list_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scope_{prompter_};
};

TEST_F(UnpackDialogTest, ShowsEntriesAndTitle) {
  dialogs::UnpackDialog d(list_, "/tmp/p.vpa", nullptr, "/opt/x");
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("/tmp/p.vpa 包含3个文件共155字节:"));
  auto* view = Find<QTreeWidget>(d, dialogs::UnpackDialog::kList);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->topLevelItemCount(), 4);
  EXPECT_EQ(view->topLevelItem(0)->text(1), QString::fromUtf8("<目录>"));
  EXPECT_EQ(view->topLevelItem(1)->text(0), QString::fromUtf8("资料/a.txt"));
  EXPECT_EQ(view->topLevelItem(1)->text(1), "120");
  EXPECT_EQ(Find<QLabel>(d, dialogs::UnpackDialog::kTopLevel)->text(),
            QString::fromUtf8("“[资料]目录, b.txt ...”或所选择的内容"));
  EXPECT_EQ(Find<QLineEdit>(d, dialogs::UnpackDialog::kTarget)->text(), "/opt/x");
  EXPECT_TRUE(Find<QRadioButton>(d, dialogs::UnpackDialog::kReleaseAll)->isChecked());
}

TEST_F(UnpackDialogTest, OkNeedsAFullPathAndSelectsChosenEntries) {
  dialogs::UnpackDialog d(list_, "/tmp/p.vpa", nullptr, "relative/x");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("未给出目标全路径!"));
  Find<QLineEdit>(d, dialogs::UnpackDialog::kTarget)->setText("  /home/user/out  ");
  Find<QRadioButton>(d, dialogs::UnpackDialog::kReleaseChosen)->setChecked(true);
  Find<QTreeWidget>(d, dialogs::UnpackDialog::kList)->topLevelItem(1)->setSelected(true);  // 资料/a.txt
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.targetFolder(), "/home/user/out");
  EXPECT_TRUE(list_.GetEntry(1).flags & kPkgSelected);  // its folder
  EXPECT_TRUE(list_.GetEntry(2).flags & kPkgSelected);
  EXPECT_FALSE(list_.GetEntry(3).flags & kPkgSelected);
  EXPECT_FALSE(list_.GetEntry(4).flags & kPkgSelected);
}

// Folders of another system, typed or preset by a package made there, are
// not full paths here and are refused rather than taken as relative.
TEST_F(UnpackDialogTest, DriveAndNetworkFoldersAreNotFullPaths) {
  for (const char* folder : {"D:\\out", "C:/out", "\\\\server\\share", "out"}) {
    prompter_.Clear();
    dialogs::UnpackDialog d(list_, "/tmp/p.vpa", nullptr, folder);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected) << folder;
    ASSERT_EQ(prompter_.asked().size(), 1u) << folder;
    EXPECT_EQ(prompter_.asked()[0].text, G("未给出目标全路径!"));
  }
}

// Choosing the top folder of a deeply nested tree selects everything below
// it without recursing once per level.
TEST(UnpackDialogDeepTest, ChoosingTheTopOfADeepTreeSelectsItAll) {
  efadtest::EnsureQtApp();
  document::PackageFileList list;
  list.AddRoot("/src");
  const int depth = 200000;
  for (int i = 1; i <= depth; ++i) {
    auto& e = list.AddEntry();
    e.name = "d";
    e.flags = kPkgFolder;
    e.parent = i - 1;
  }
  list.SelectEntry(1, false);
  EXPECT_TRUE(list.GetEntry(depth).flags & kPkgSelected);
}

// The dialog's paths are each built from the parent's, as GetEntryPath
// builds them one at a time.
TEST_F(UnpackDialogTest, EntryPathsMatchOneByOne) {
  Add("d.txt", 0x20, 4, 1);  // a list read from a damaged package may hang entries below a file
  const auto paths = list_.GetEntryPaths(true);
  const auto full = list_.GetEntryPaths(false);
  ASSERT_EQ(paths.size(), 6u);
  for (int i = 0; i <= list_.GetLastIndex(); ++i) {
    EXPECT_EQ(paths[static_cast<std::size_t>(i)], list_.GetEntryPath(i, true)) << i;
    EXPECT_EQ(full[static_cast<std::size_t>(i)], list_.GetEntryPath(i, false)) << i;
  }
}

TEST_F(UnpackDialogTest, VerifyReportsTheChecksum) {
  std::vector<std::uint8_t> bytes(10000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 4096)
    sum = document::BlockChecksum16(
        std::span<const std::uint8_t>(bytes).subspan(at, std::min<std::size_t>(4096, bytes.size() - at)), sum);
  bytes.push_back(static_cast<std::uint8_t>(sum));
  bytes.push_back(static_cast<std::uint8_t>(sum >> 8));
  platform::CMemFile good(bytes);
  dialogs::UnpackDialog d(list_, "p.vpa", &good, "");
  d.Verify();
  bytes[7] ^= 1;
  platform::CMemFile bad(bytes);
  dialogs::UnpackDialog d2(list_, "p.vpa", &bad, "");
  d2.Verify();
  ASSERT_EQ(prompter_.asked().size(), 2u);
  EXPECT_EQ(prompter_.asked()[0].text, G("p.vpa 通过了完整性校验!"));
  EXPECT_EQ(prompter_.asked()[1].text, G("p.vpa 没有通过完整性校验!"));
}

}  // namespace

#include "dialogs/packing/pack_progress_dialog.h"

namespace {

TEST(PackProgressDialogTest, KeepsStatusLinesAndFinishes) {
  efadtest::EnsureQtApp();
  dialogs::PackProgressDialog w;
  w.SetStatus(9, "any other kind writes the first line");
  EXPECT_EQ(w.StatusText(1), QString::fromUtf8("any other kind writes the first line"));
  w.SetStatus(1, G("3 个文件 10 字节"));
  int line = w.AddLine("/a/b.txt");
  w.SetLine(line, G("/a/b.txt 新建文件!"));
  w.SetLine(7, "no such line");
  // Without append the last line is replaced; on an empty list it is added.
  EXPECT_EQ(w.ShowLine("/a/c.txt", true), 1);
  EXPECT_EQ(w.ShowLine("/a/d.txt", false), 1);
  EXPECT_EQ(w.LineText(1), QString::fromUtf8("/a/d.txt"));
  dialogs::PackProgressDialog empty;
  EXPECT_EQ(empty.ShowLine("first", false), 0);
  w.SetBar(1, 250);
  EXPECT_EQ(w.StatusText(1), QString::fromUtf8("3 个文件 10 字节"));
  EXPECT_EQ(w.LineCount(), 2);
  EXPECT_EQ(w.LineText(0), QString::fromUtf8("/a/b.txt 新建文件!"));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("进程显示对话框"));
  // The summary texts 3 and 4 take the places of the bars.
  EXPECT_TRUE(w.BarShown(1));
  EXPECT_TRUE(w.BarShown(2));
  w.SetStatus(3, G("压缩后: 5 字节"));
  EXPECT_FALSE(w.BarShown(1));
  EXPECT_TRUE(w.BarShown(2));
  w.SetStatus(4, G("50% 被压缩掉"));
  EXPECT_FALSE(w.BarShown(2));
  EXPECT_EQ(w.StatusText(4), QString::fromUtf8("50% 被压缩掉"));
  EXPECT_FALSE(w.finished());
  EXPECT_EQ(w.ButtonText(), QString::fromUtf8("进行中"));
  w.Finish();
  EXPECT_TRUE(w.finished());
  EXPECT_EQ(w.ButtonText(), QString::fromUtf8("完成"));
}

// The progress window is shown while the files are packed and then waits
// for "完成": while it waits it is the modal window, so the document windows
// behind it take no commands and whoever answers dialogs finds it.
TEST(PackProgressDialogTest, WaitsForItsButtonAsTheModalWindow) {
  efadtest::EnsureQtApp();
  dialogs::PackProgressDialog w;
  w.CreateModeless();
  w.Finish();
  QWidget* modal = nullptr;
  QTimer::singleShot(0, &w, [&w, &modal] {
    modal = QApplication::activeModalWidget();
    w.reject();
  });
  w.WaitForUser();
  EXPECT_EQ(modal, &w);
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
