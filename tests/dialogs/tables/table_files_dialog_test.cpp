/*
 * Tests the choice of table files through the program's own file dialog: the labels taken from a
 * filter string, cancelling, and choosing two files at once. A queued timer acts on the dialog
 * while ChooseTableFiles blocks, and captured variables carry its title and folder out to the
 * checks.
 */
#include "dialogs/tables/table_files_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <fstream>

#include "dialogs/files/file_dialog.h"
#include "platform/cp936.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

TEST(TableFilesDialog, FilterPairsAndCancel) {
  efadtest::EnsureQtApp();
  const QStringList filters = dialogs::NameFiltersFromPairs(platform::G("EFAD文件(*.vtd)|*.vtd|所有文件(*.*)|*.*||"));
  EXPECT_EQ(filters, (QStringList{QString::fromUtf8("EFAD文件(*.vtd)"), QString::fromUtf8("所有文件(*.*)")}));

  QString title;
  QTimer::singleShot(0, [&] {
    auto* modal = qobject_cast<dialogs::CMyFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr) << "the program's own file dialog";
    title = modal->windowTitle();
    EXPECT_EQ(modal->fileMode(), QFileDialog::ExistingFiles);
    modal->reject();
  });
  // A cancelled dialog gives an empty result, which tests as false.
  EXPECT_FALSE(dialogs::ChooseTableFiles(platform::G("请选择 参与叠加的表格 文件(一次可多选):"),
                                         platform::G("EFAD文件(*.vtd)|*.vtd||"), ""));
  EXPECT_EQ(title, QString::fromUtf8("请选择 参与叠加的表格 文件(一次可多选):"));
}

// Two files chosen at once come back in the order chosen, from the folder
// the dialog started in.
TEST(TableFilesDialog, SeveralFilesChosenTogether) {
  efadtest::EnsureQtApp();
  efadtest::TempFolder folder;
  // The files must exist because the dialog runs in the mode that accepts existing files. Each
  // stream closes at the end of its statement.
  for (const char* name : {"a.vtd", "b.vtd"}) std::ofstream(folder.path() / name) << "x";
  QString directory;
  QTimer::singleShot(0, [&] {
    auto* modal = qobject_cast<dialogs::CMyFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    directory = modal->directory().absolutePath();
    // Several names go into one string, each in quotes and separated by a space.
    modal->selectFile(QStringLiteral("\"a.vtd\" \"b.vtd\""));
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(modal)->accept();
  });
  const auto chosen = dialogs::ChooseTableFiles(platform::G("请选择 参与叠加的表格 文件(一次可多选):"),
                                                platform::G("EFAD文件(*.vtd)|*.vtd|所有文件(*.*)|*.*||"),
                                                platform::Utf8ToGbk(folder.path().string()));
  EXPECT_EQ(directory, QString::fromStdString(folder.path().string()));
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->size(), 2u);
  // The paths come back complete and in GBK, so the expected ones are converted too.
  EXPECT_EQ((*chosen)[0], platform::Utf8ToGbk((folder.path() / "a.vtd").string()));
  EXPECT_EQ((*chosen)[1], platform::Utf8ToGbk((folder.path() / "b.vtd").string()));
}

}  // namespace
