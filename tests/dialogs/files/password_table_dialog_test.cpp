// The password table dialog shows the table's rows and runs its commands.
#include "dialogs/files/password_table_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "document/files/coded_header.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "tests/support/qt_app.h"

namespace {

using dialogs::PasswordTableDialog;
using document::thePasswordTable;
using platform::G;

// Fills the shared password table before a test and empties it afterwards. Entries go in pairs, a
// password and then its remark, behind an empty pair at 0 and 1, so list row r stands for table
// entry 2 + 2 * r: row 1 is "TWO" at entry 4.
class PasswordTableDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    thePasswordTable.Clear();
    thePasswordTable.Add("");
    thePasswordTable.Add("");
    for (const char* p : {"ONE", "TWO", "THREE"}) {
      thePasswordTable.Add(p);
      // The space is a literal of its own because a hex escape takes in the hex digits that follow
      // it: "\x20for" would begin with \x20f. The list shows the remark without this space.
      thePasswordTable.Add(std::string("\x20") + "for " + p);
    }
  }
  void TearDown() override { thePasswordTable.Clear(); }
  platform::ScriptedPrompter prompter;
  // Declared after the prompter because it refers to it: members are built in order and destroyed
  // in reverse.
  platform::ScopedPrompter scope{prompter};
};

TEST_F(PasswordTableDialogTest, ListsEveryPasswordMaskedAndAnEmptyRow) {
  PasswordTableDialog dialog({}, document::kCodedKindDocument, nullptr, nullptr);
  QTreeWidget* list = dialog.list();
  ASSERT_EQ(list->topLevelItemCount(), 4);
  // The mask is 32 stars for the three letters of ONE, so its width does not give away how long
  // the password is.
  EXPECT_EQ(list->topLevelItem(0)->text(0), QString(32, QLatin1Char('*')));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("for TWO"));
  EXPECT_EQ(list->topLevelItem(2)->text(2), QString::fromUtf8("(未用)"));
  EXPECT_TRUE(list->topLevelItem(3)->text(0).isEmpty());
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("c1"))->isEnabled());

  // Making the second row the default shows it in its state column.
  list->setCurrentItem(list->topLevelItem(1));
  dialog.RunCommand(PasswordTableDialog::kDefault);
  EXPECT_EQ(dialog.list()->topLevelItem(1)->text(2), QString::fromUtf8("加密时的默认密码"));
  // OK chooses the selected password and closes.
  dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
  dialog.RunCommand(1);
  EXPECT_EQ(dialog.Result(), 4);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Managing an empty table: the dialog opens first, and the file chooser of
// the table to read in comes up over it, not before it; cancelling the
// chooser leaves the dialog open for the user's own commands.
TEST_F(PasswordTableDialogTest, ManagingAnEmptyTableShowsTheDialogBeforeTheFileChooser) {
  thePasswordTable.Clear();
  dialogs::InstallPasswordTableDialog(nullptr);
  bool chooserSeen = false;
  bool dialogShownUnderChooser = false;
  bool dialogOpenAfterChooser = false;
  QTimer poll;
  // RunPasswordTableDialog does not return until its dialog closes, so this timer plays the user
  // from inside that call. It closes the dialog only once the chooser has been seen; closing it
  // earlier could keep the chooser from coming up at all.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
      chooserSeen = true;
      auto* owner = qobject_cast<PasswordTableDialog*>(chooser->parentWidget());
      dialogShownUnderChooser = owner && owner->isVisible();
      chooser->reject();
      return;
    }
    if (auto* dialog = qobject_cast<PasswordTableDialog*>(modal); dialog && chooserSeen) {
      dialogOpenAfterChooser = dialog->isVisible();
      static_cast<QDialog*>(dialog)->reject();
    }
  });
  poll.start(5);
  EXPECT_EQ(document::RunPasswordTableDialog(document::kCodedKindDocument), -1);
  poll.stop();
  document::SetPasswordTableDialog(nullptr);
  EXPECT_TRUE(chooserSeen);
  EXPECT_TRUE(dialogShownUnderChooser);
  EXPECT_TRUE(dialogOpenAfterChooser);
}

TEST_F(PasswordTableDialogTest, UnlockModeHidesTheEncryptButton) {
  std::array<std::uint8_t, 16> key{};
  std::vector<std::uint8_t> header(84);
  // The 84 bytes are room to write in; the call returns the length of the finished header, and the
  // buffer is cut to it.
  header.resize(document::MakeCodedHeader(header, document::kCodedKindDocument, "TWO", {}, key));
  std::array<std::uint8_t, 16> found{};
  PasswordTableDialog dialog(header, document::kCodedKindDocument, &found, nullptr);
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("c1"))->isHidden());
  dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
  dialog.session().ToggleOpening(1);
  EXPECT_TRUE(dialog.session().closed);
  EXPECT_EQ(dialog.Result(), 4);
  EXPECT_EQ(found, key);
}

}  // namespace
