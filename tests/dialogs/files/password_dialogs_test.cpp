// The password check dialog asks for a coded file's password (masked, five
// entries, the personal table first); the password setting dialog takes a
// password typed twice or one of the table by its purpose.
#include "dialogs/files/password_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "document/files/coded_header.h"
#include "document/files/passwords.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "tests/support/qt_app.h"
#include "support/qt_widget_checks.h"

namespace {

using dialogs::PasswordCheckDialog;
using dialogs::SetPasswordDialog;
using document::PasswordTable;
using document::thePasswordTable;
using platform::G;

using efadtest::Find;

// Builds a coded file's header for the password and hands back its key through the second
// argument, so a test can compare it with the key the dialog works out.
std::vector<std::uint8_t> HeaderFor(std::string_view password, std::array<std::uint8_t, 16>& key) {
  std::vector<std::uint8_t> header(84);
  // The buffer is first filled at its full 84 bytes, then resized to the length MakeCodedHeader
  // returns.
  header.resize(document::MakeCodedHeader(header, document::kCodedKindDocument, password, {}, key));
  return header;
}

// The password table is global and a dialog consults it while being constructed, so it is cleared
// before and after each test; a leftover entry could let the next dialog accept without asking.
class PasswordDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    thePasswordTable.Clear();
  }
  void TearDown() override { thePasswordTable.Clear(); }
  // A table with the passwords and flags given.
  void FillTable(std::initializer_list<std::pair<const char*, std::string>> rows) {
    // Two empty entries come first, so the rows start at index 2: row 0 has its password at 2 and
    // its flags at 3, row 1 at 4 and 5.
    thePasswordTable.Add("");
    thePasswordTable.Add("");
    for (const auto& [password, flags] : rows) {
      thePasswordTable.Add(password);
      // The first byte of this string holds the flags, and the purpose text follows it.
      thePasswordTable.Add(flags);
    }
  }
  platform::ScriptedPrompter prompter;
  // Declared after the prompter it refers to, so it is destroyed first and never outlives it.
  platform::ScopedPrompter scope{prompter};
};

TEST_F(PasswordDialogsTest, CheckDialogMasksTheEntryAndTakesTheRightPasswordInUpperCase) {
  std::array<std::uint8_t, 16> key{};
  const auto header = HeaderFor("SECRET", key);
  PasswordCheckDialog dialog(document::kCodedKindDocument, "a.vtd", header, std::nullopt, true);
  // Checked before any entry: the constructor has already tried the table by now.
  EXPECT_FALSE(dialog.Accepted()) << "the empty table has no password for it";
  auto* edit = Find<QLineEdit>(dialog, PasswordCheckDialog::kEdit);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->maxLength(), 32);
  EXPECT_FALSE(Find<QPushButton>(dialog, PasswordCheckDialog::kTable)->isHidden());
  // The spaces are trimmed and the letters raised, so " secret " matches the header made for
  // "SECRET".
  edit->setText(QStringLiteral(" secret "));
  dialog.accept();
  EXPECT_TRUE(dialog.Accepted());
  EXPECT_EQ(dialog.Password(), "SECRET");
  EXPECT_EQ(dialog.Key(), key);
  EXPECT_TRUE(edit->text().isEmpty()) << "the typed text does not stay in the window";
  EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(PasswordDialogsTest, CheckDialogAllowsFiveEntries) {
  std::array<std::uint8_t, 16> key{};
  const auto header = HeaderFor("SECRET", key);
  PasswordCheckDialog dialog(document::kCodedKindDocument, "a.vtd", header, std::nullopt, false);
  EXPECT_TRUE(Find<QPushButton>(dialog, PasswordCheckDialog::kTable)->isHidden());
  auto* edit = Find<QLineEdit>(dialog, PasswordCheckDialog::kEdit);
  // Entries one to four are refused with the same message and the dialog stays open. The first is
  // empty and counts as a wrong entry too.
  for (int i = 0; i < 4; ++i) {
    edit->setText(i == 0 ? QString() : QStringLiteral("WRONG"));
    dialog.accept();
    EXPECT_EQ(dialog.WrongEntries(), i + 1);
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "stays open after entry " << i + 1;
    ASSERT_EQ(prompter.asked().size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(prompter.asked().back().text, G("密码输入错,请重新输入!"));
  }
  edit->setText(QStringLiteral("WRONG"));
  dialog.accept();
  EXPECT_EQ(prompter.asked().back().text, G("密码不正确,您不能如愿进行!"));
  // The fifth wrong entry closes the dialog with the result Accepted although no password was
  // found. Only Accepted() tells whether the file may be opened, so a caller must not go by
  // result().
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Accepted());
}

TEST_F(PasswordDialogsTest, CheckDialogIsNotNeededWhenTheTableHasThePassword) {
  std::array<std::uint8_t, 16> key{};
  const auto header = HeaderFor("TWO", key);
  // The matching password is in the second row, so the search has to go on past "ONE". Both rows
  // carry the opening flag, which makes them candidates.
  FillTable({{"ONE", std::string(1, char(PasswordTable::kNoFlags | PasswordTable::kOpening)) + "one"},
             {"TWO", std::string(1, char(PasswordTable::kNoFlags | PasswordTable::kOpening)) + "two"}});
  PasswordCheckDialog dialog(document::kCodedKindDocument, "a.vtd", header, std::nullopt, true);
  EXPECT_TRUE(dialog.Accepted());
  EXPECT_EQ(dialog.Password(), "TWO");
  // The key is ready as well, though accept() was never called.
  EXPECT_EQ(dialog.Key(), key);

  // Without the opening flag the table's password is not tried.
  thePasswordTable.Clear();
  FillTable({{"TWO", std::string(1, char(PasswordTable::kNoFlags)) + "two"}});
  PasswordCheckDialog asks(document::kCodedKindDocument, "a.vtd", header, std::nullopt, true);
  EXPECT_FALSE(asks.Accepted());

  // A file that needs no password opens with "@".
  std::array<std::uint8_t, 16> none{};
  // The table still holds only "TWO" without the opening flag, so the acceptance below comes from
  // the header and not from a table entry.
  const auto open = HeaderFor(document::kNoPassword, none);
  PasswordCheckDialog needsNone(document::kCodedKindDocument, "b.vtd", open, std::nullopt, true);
  EXPECT_TRUE(needsNone.Accepted());
  EXPECT_EQ(needsNone.Password(), "@");
}

TEST_F(PasswordDialogsTest, SetDialogNeedsTheSamePasswordTwice) {
  struct Case {
    const char* first;
    const char* second;
    bool accepted;
    const char* message;  // the last message shown, or none
    const char* password;
  };
  // The last case shows that two equal entries are not enough: "@" stands for no password and is
  // refused with its own message. Leaving both fields empty is the accepted way to go without one.
  const Case cases[] = {
      {"abc123", "ABC123", true, nullptr, "ABC123"},  // compared without case, kept in upper case
      {"abc123", "abc124", false, "密码复核错！", ""},
      {"", "", true, nullptr, ""},  // compress without a password
      {"@", "@", false, "注意:这个特殊密码相当于没有密码!", ""},
  };
  for (const Case& c : cases) {
    // The prompter keeps its record across the loop, so without this the last message could belong
    // to an earlier case.
    prompter.Clear();
    SetPasswordDialog dialog;
    EXPECT_FALSE(dialog.TableMode()) << "an empty table starts in manual mode";
    auto* first = Find<QLineEdit>(dialog, SetPasswordDialog::kPassword);
    auto* second = Find<QLineEdit>(dialog, SetPasswordDialog::kConfirm);
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);
    first->setText(QString::fromUtf8(c.first));
    second->setText(QString::fromUtf8(c.second));
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.first << "/" << c.second;
    if (c.message) {
      ASSERT_FALSE(prompter.asked().empty()) << c.first;
      EXPECT_EQ(prompter.asked().back().text, G(c.message));
    }
    // The expected password matters only for accepted cases; the empty strings in the refused ones
    // are not compared.
    if (c.accepted) {
      EXPECT_EQ(dialog.Password(), c.password);
      EXPECT_TRUE(dialog.Purpose().empty());
    }
  }
}

TEST_F(PasswordDialogsTest, SetDialogTakesATablePasswordByItsPurpose) {
  FillTable({{"ONE", std::string(1, char(PasswordTable::kNoFlags)) + G("合同")},
             {"TWO", std::string(1, char(PasswordTable::kNoFlags | PasswordTable::kDefault)) + G("账目")}});
  // The table has to be filled before this line, since the starting mode, the list and the
  // preselected default are all checked right after construction.
  SetPasswordDialog dialog;
  EXPECT_TRUE(dialog.TableMode());
  auto* list = Find<QComboBox>(dialog, SetPasswordDialog::kTableList);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentIndex(), 1) << "the default password is chosen first";
  EXPECT_FALSE(Find<QLineEdit>(dialog, SetPasswordDialog::kPassword)->isEnabled());
  // Picks "ONE", which is not the default, so that accepting has to move the default flag to
  // another row.
  list->setCurrentIndex(0);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Password(), "ONE");
  EXPECT_EQ(dialog.Purpose(), G("合同"));
  // Index 3 is the flags string of row 0, after the two leading entries and the password "ONE" at
  // index 2; its first byte held no default flag when the table was filled.
  EXPECT_TRUE(static_cast<std::uint8_t>(thePasswordTable.At(3)[0]) & PasswordTable::kDefault)
      << "the chosen one becomes the default for coding";
}

}  // namespace
