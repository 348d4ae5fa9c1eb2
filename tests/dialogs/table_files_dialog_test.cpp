/*
 * Checks that a filter string of label and pattern pairs yields just its labels, and that
 * cancelling the modal file picker gives a false result.
 */
#include "dialogs/table_files_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "platform/cp936.h"
#include "support/qt_app.h"

namespace {

TEST(TableFilesDialog, FilterPairsAndCancel) {
  efadtest::EnsureQtApp();
  const QStringList filters = dialogs::NameFiltersFromPairs(platform::G("EFAD文件(*.vtd)|*.vtd|所有文件(*.*)|*.*||"));
  EXPECT_EQ(filters, (QStringList{QString::fromUtf8("EFAD文件(*.vtd)"), QString::fromUtf8("所有文件(*.*)")}));

  QString title;
  // ChooseTableFiles blocks until its dialog closes, so this is queued first and runs inside the
  // dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* modal = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    title = modal->windowTitle();
    EXPECT_EQ(modal->fileMode(), QFileDialog::ExistingFiles);
    modal->reject();
  });
  EXPECT_FALSE(dialogs::ChooseTableFiles(platform::G("请选择 参与叠加的表格 文件(一次可多选):"),
                                         platform::G("EFAD文件(*.vtd)|*.vtd||"), ""));
  EXPECT_EQ(title, QString::fromUtf8("请选择 参与叠加的表格 文件(一次可多选):"));
}

}  // namespace
