/*
 * Checks the defaults of the sort options dialog, then runs it through the global handler that the
 * sort calls. OK must copy the chosen radio buttons into the options, and cancel must return
 * false. Queued timers operate the dialog while the handler blocks.
 */
#include "dialogs/tables/sort_options_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "document/efad_doc.h"
#include "editing/sort_rows.h"
#include "support/qt_app.h"

namespace {

TEST(SortOptionsDialog, DefaultsAndAnswersReachTheSort) {
  efadtest::EnsureQtApp();
  dialogs::SortOptionsDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("排序选项对话框"));
  EXPECT_EQ(dialog.Direction(), 0);
  EXPECT_EQ(dialog.Scheme(), 0);

  dialogs::InstallSortOptionsDialog();
  document::CEFADDoc doc;
  editing::SortOptions options;
  // Descending by value, then OK.
  QTimer::singleShot(0, [] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    // Checking 1002 turns the direction from 0 to 1, and checking 1006 does the same for the
    // scheme.
    modal->findChild<QRadioButton*>(QStringLiteral("1002"))->setChecked(true);
    modal->findChild<QRadioButton*>(QStringLiteral("1006"))->setChecked(true);
    modal->accept();
  });
  ASSERT_TRUE(editing::TheSortOptionsDialog()(doc, options));
  EXPECT_EQ(options.direction, 1);
  EXPECT_EQ(options.scheme, 1);
  // Cancel stops the sort.
  QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
  EXPECT_FALSE(editing::TheSortOptionsDialog()(doc, options));
  // Clears the global handler so that later tests do not open this dialog.
  editing::TheSortOptionsDialog() = nullptr;
}

}  // namespace
