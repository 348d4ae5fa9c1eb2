// The table creation dialog: the column editor, the width limits, the
// refusals that keep it open, and the separators of clipboard data.
#include "dialogs/tables/table_create_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"

namespace {

using dialogs::TableCreateDialog;

// Drives the dialog without showing it: the tests fill its fields, call its methods directly and
// read the public results after accept. Messages go to a scripted prompter, so a refusal is
// recorded instead of waiting for a user.
class TableCreateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { efadtest::EnsureQtApp(); }
  static void Set(QLineEdit* field, int value) { field->setText(QString::number(value)); }
  // Sends Return straight to the field, so the dialog's key handling runs without a visible window
  // or keyboard focus.
  static void Enter(QLineEdit* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
  }
  // Sets the width of every column 1..30 through the column editor.
  static void SetAllWidths(TableCreateDialog& d, int width) {
    // Setting the text does not by itself apply the count, so ApplyColumnCount follows. ShowWidth
    // then loads the width of column 1 before the loop starts.
    Set(d.ColumnCountField(), 30);
    d.ApplyColumnCount(30);
    Set(d.ColumnField(), 1);
    d.ShowWidth();
    for (int c = 1; c <= 30; ++c) {
      // StepColumn stores the typed width in the column being left before it moves on, so the
      // width must be set first.
      Set(d.WidthField(), width);
      d.StepColumn(1);
    }
    d.StoreWidth();
  }
  // Prompts are recorded in GBK and the expected texts are UTF-8, hence the conversion. The result
  // is empty if nothing was asked.
  std::string LastMessage() const {
    return prompter.asked().empty() ? std::string() : platform::GbkToUtf8(prompter.asked().back().text);
  }

  // Declared before the scope that refers to it, so it is built first and destroyed last.
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scope{prompter};
};

TEST_F(TableCreateDialogTest, StartsWithSixColumnsOfFourAndTenRows) {
  TableCreateDialog d(false, false);
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("表格创建对话框"));
  EXPECT_EQ(d.RowsField()->text(), "10");
  EXPECT_EQ(d.LinesField()->text(), "1");
  EXPECT_EQ(d.ColumnCountField()->text(), "6");
  EXPECT_EQ(d.WidthField()->text(), "4");
  EXPECT_FALSE(d.ClipboardBox()->isEnabled()) << "no text on the clipboard";
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.useClipboard);
  EXPECT_EQ(d.rows, 10);
  EXPECT_EQ(d.columnCount, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.widths[static_cast<std::size_t>(i)], 4);
}

TEST_F(TableCreateDialogTest, ZeroWidthColumnIsLeftOut) {
  TableCreateDialog d(false, false);
  // Columns 1 to 6 get the widths 2, 3, 0, 5, 6 and 7. Accepting drops the zero and closes the
  // gap, which leaves five widths in their order.
  for (int c = 1; c <= 6; ++c) {
    Set(d.WidthField(), c == 3 ? 0 : c + 1);
    d.StepColumn(1);
  }
  d.accept();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(d.columnCount, 5);
  const int expected[] = {2, 3, 5, 6, 7};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.widths[static_cast<std::size_t>(i)], expected[i]) << i;
}

TEST_F(TableCreateDialogTest, WidthLimitsAndRefusals) {
  {
    TableCreateDialog d(false, false);
    SetAllWidths(d, 32);  // 30 x 66 + 2 = 1982 bytes a line
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.columnCount, 30);
  }
  {
    TableCreateDialog d(false, false);
    // A column takes twice its width plus 2 bytes, so 30 x 68 + 2 = 2042. The limit lies between
    // this and the 1982 accepted above.
    SetAllWidths(d, 33);  // 2042 bytes
    d.accept();
    // The result of a dialog starts as Rejected, so it stays there when accept refuses to close.
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(LastMessage(), "所定义表格太宽.");
  }
  {
    TableCreateDialog d(false, false);
    Set(d.WidthField(), 300);
    d.StoreWidth();
    EXPECT_EQ(d.widths[0], 250) << "a width is at most 250";
  }
  struct Refusal {
    int rows, lines, count;
    const char* message;
  };
  // Each case sets one value to zero and keeps the others valid, so the message can be tied to
  // that value.
  const Refusal refusals[] = {
      {0, 1, 6, "表格行数必须大于零."}, {5, 0, 6, "两表格行间汉字行数必须大于零."}, {5, 1, 0, "未定义有效表格列."}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    TableCreateDialog d(false, false);
    Set(d.RowsField(), r.rows);
    Set(d.LinesField(), r.lines);
    Set(d.ColumnCountField(), r.count);
    d.ApplyColumnCount(r.count);  // the count field left
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The prompter is shared by the whole test and keeps earlier messages, so the last one is
    // compared.
    EXPECT_EQ(LastMessage(), r.message);
  }
}

TEST_F(TableCreateDialogTest, EnterStepsColumnsAndAnEmptyWidthCloses) {
  TableCreateDialog d(false, false);
  Set(d.WidthField(), 7);
  // With a width in the field, Enter stores it and moves to the next column instead of closing the
  // dialog.
  Enter(d.WidthField());
  EXPECT_EQ(d.ColumnField()->text(), "2");
  EXPECT_EQ(d.widths[0], 7);
  d.WidthField()->clear();
  // With the field empty, Enter accepts the dialog. Column 2 then counts as zero wide, so five of
  // the six default columns remain.
  Enter(d.WidthField());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.columnCount, 5) << "column 2 emptied";
}

TEST_F(TableCreateDialogTest, ClipboardModeGivesTheSeparatorOfTheList) {
  {
    TableCreateDialog own(true, true);
    EXPECT_EQ(own.SeparatorList()->currentIndex(), 1) << "the program's own block: the vertical bar";
  }
  // Ordered like the entries of the list, so index i must give expected[i].
  const char expected[] = {'\t', '|', ';', ',', ':', '\\', '/', '`', '\'', '"', '~', '-', '_', '+', '=', ' '};
  TableCreateDialog probe(true, false);
  ASSERT_EQ(probe.SeparatorList()->count(), 16);
  EXPECT_EQ(probe.SeparatorList()->itemText(0), QString::fromUtf8("Tab  制表符"));
  // The list shows two backslashes, but the separator it stands for is a single one.
  EXPECT_EQ(probe.SeparatorList()->itemText(5), QString::fromUtf8("\\\\    反斜杠"));
  EXPECT_EQ(probe.SeparatorList()->itemText(15), QString::fromUtf8("Space 空格"));
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    TableCreateDialog d(true, false);
    EXPECT_EQ(d.SeparatorList()->currentIndex(), 0);
    EXPECT_FALSE(d.SeparatorList()->isEnabled());
    // Ticking the box switches to clipboard mode, which enables the separator list and disables
    // the row count.
    d.ClipboardBox()->click();
    EXPECT_TRUE(d.SeparatorList()->isEnabled());
    EXPECT_FALSE(d.RowsField()->isEnabled());
    d.SeparatorList()->setCurrentIndex(i);
    // Zero rows are refused in the ordinary mode, so being accepted here shows that the field is
    // ignored.
    Set(d.RowsField(), 0);  // not read in clipboard mode
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.useClipboard);
    EXPECT_EQ(d.separator, expected[i]);
  }
}

}  // namespace
