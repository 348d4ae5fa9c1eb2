/*
 * Drives two modal dialogs, the decimals and zero display settings and the list viewer, by finding
 * their controls through numeric object names. A modal call blocks, so a test first queues its
 * actions with OnModal and then starts the dialog, whose event loop runs them. What the dialog
 * returns or stores in the document is checked afterwards. The list viewer is reached through a
 * global handler that its tests install and clear again at the end.
 */
#include "dialogs/tables/auto_calc_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QAbstractSpinBox>
#include <QTimer>
#include <functional>

#include "dialogs/tables/list_viewer_dialog.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "support/qt_app.h"

namespace {

using efadtest::Child;

// Runs `act` on the modal dialog once it shows.
void OnModal(std::function<void(QDialog*)> act) {
  // The action is captured by value because the timer fires after OnModal has returned. It must
  // close the dialog, or the blocking call that follows never comes back.
  QTimer::singleShot(0, [act] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

TEST(AutoCalcDialog, ShowsTheSettingsAndLimitsTheDecimals) {
  efadtest::EnsureQtApp();
  {
    // Decimals of -1 mean that automatic calculation is off, so the field starts disabled and
    // empty.
    dialogs::AutoCalcDialog off(-1, 0, nullptr);
    EXPECT_EQ(off.windowTitle(), QString::fromUtf8("设定自动计算/小数位"));
    EXPECT_FALSE(Child<QCheckBox>(&off, "1219")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(&off, "1037")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(&off, "1037")->text().isEmpty());
    EXPECT_FALSE(Child<QCheckBox>(&off, "1220")->isChecked());
    Child<QCheckBox>(&off, "1219")->setChecked(true);  // checking enables the field
    EXPECT_TRUE(Child<QLineEdit>(&off, "1037")->isEnabled());
  }
  // One run of the dialog: the starting decimals, the state of the check box, the text typed, the
  // signed number of spin steps and the decimals expected after OK.
  struct Case {
    int decimals;
    bool check;
    const char* typed;  // null: leave the field
    int spinSteps;
    int expected;
  };
  // Results stay within 0 to 18: a typed 25 becomes 18, 17 with three steps up stops at 18, and 1
  // with three steps down stops at 0. Empty text counts as 0, and an unchecked box gives -1
  // whatever the field holds.
  const Case cases[] = {
      {2, true, nullptr, 0, 2},   {2, true, "25", 0, 18},          {2, true, "", 0, 0},
      {2, false, nullptr, 0, -1}, {-1, true, "7", 0, 7},           {17, true, nullptr, 3, 18},
      {1, true, nullptr, -3, 0},  {2, true, "\xEF\xBC\x97", 0, 7},  // a full-width digit
  };
  for (const Case& c : cases) {
    dialogs::AutoCalcDialog dialog(c.decimals, 1, nullptr);
    EXPECT_EQ(Child<QCheckBox>(&dialog, "1219")->isChecked(), c.decimals >= 0);
    Child<QCheckBox>(&dialog, "1219")->setChecked(c.check);
    if (c.typed) Child<QLineEdit>(&dialog, "1037")->setText(QString::fromUtf8(c.typed));
    // The sign of spinSteps gives the direction and its size the number of steps, so -3 steps down
    // three times.
    for (int i = 0; i < (c.spinSteps < 0 ? -c.spinSteps : c.spinSteps); ++i) {
      if (c.spinSteps > 0) Child<QAbstractSpinBox>(&dialog, "1036")->stepUp();
      else Child<QAbstractSpinBox>(&dialog, "1036")->stepDown();
    }
    dialog.accept();
    EXPECT_EQ(dialog.Decimals(), c.expected) << c.decimals << " " << (c.typed ? c.typed : "-") << " " << c.spinSteps;
    // The zero display setting went in as 1 and must come back unchanged by edits to the decimals.
    EXPECT_EQ(dialog.ShowZero(), 1);
  }
}

TEST(AutoCalcDialog, AutoDeciStoresBothSettingsOnOkOnly) {
  efadtest::EnsureQtApp();
  document::CEFADDoc doc;
  ASSERT_EQ(doc.AutoDecimals(), 2);
  OnModal([](QDialog* d) {
    Child<QCheckBox>(d, "1219")->setChecked(false);
    Child<QCheckBox>(d, "1220")->setChecked(false);
    d->accept();
  });
  EXPECT_TRUE(dialogs::RunAutoCalcDialog(doc, nullptr));
  EXPECT_EQ(doc.AutoDecimals(), -1);
  EXPECT_EQ(doc.m_showZeroResults, 0);

  // The same edit is made twice, first cancelled and then accepted. After the cancel the document
  // still holds the -1 stored above; after OK it holds 4.
  OnModal([](QDialog* d) {
    Child<QCheckBox>(d, "1219")->setChecked(true);
    Child<QLineEdit>(d, "1037")->setText(QStringLiteral("4"));
    d->reject();
  });
  EXPECT_FALSE(dialogs::RunAutoCalcDialog(doc, nullptr));
  EXPECT_EQ(doc.AutoDecimals(), -1);

  OnModal([](QDialog* d) {
    Child<QCheckBox>(d, "1219")->setChecked(true);
    Child<QLineEdit>(d, "1037")->setText(QStringLiteral("4"));
    d->accept();
  });
  EXPECT_TRUE(dialogs::RunAutoCalcDialog(doc, nullptr));
  EXPECT_EQ(doc.AutoDecimals(), 4);
}

TEST(ListViewerDialog, ChoosingSavingAndCancelling) {
  efadtest::EnsureQtApp();
  dialogs::InstallListViewerDialog();
  document::CEFADDoc doc;
  editing::ListViewerRequest request;
  request.caption = platform::G("本列已有内容如下,供选择来代替光标所在单元");
  request.items = {{platform::G("钢材"), 4}, {platform::G("木材"), 5}, {platform::G("水泥"), 7}};
  request.offerSave = true;

  OnModal([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("本列已有内容如下,供选择来代替光标所在单元"));
    auto* list = Child<QListWidget>(d, "1013");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("木材"));
    list->setCurrentRow(2);
    // OK is found by its caption here, not by an object name.
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("确定")) b->click();
  });
  editing::ListViewerAnswer answer = editing::TheListViewer()(doc, request);
  EXPECT_EQ(answer.index, 2);
  EXPECT_EQ(answer.line, 7);

  // The save button ends the dialog with index -2, which keeps it apart from a chosen row (0 or
  // more) and from cancel (-1).
  OnModal([](QDialog* d) { Child<QPushButton>(d, "3")->click(); });
  EXPECT_EQ(editing::TheListViewer()(doc, request).index, -2);

  request.offerSave = false;  // a temporary document offers no saving
  OnModal([](QDialog* d) {
    EXPECT_EQ(Child<QPushButton>(d, "3"), nullptr);
    d->reject();
  });
  EXPECT_EQ(editing::TheListViewer()(doc, request).index, -1);
  // The handler is global, so it is cleared to keep the dialog out of tests that run later.
  editing::TheListViewer() = nullptr;
}

// A sorted list shows its rows in the order of their GBK bytes (the order
// of pinyin for the common characters) and answers with the index and line
// of the row chosen as the caller gave it.
TEST(ListViewerDialog, SortedRowsAnswerWithTheirOwnIndex) {
  efadtest::EnsureQtApp();
  dialogs::InstallListViewerDialog();
  document::CEFADDoc doc;
  editing::ListViewerRequest request;
  request.caption = platform::G("列表框");
  request.items = {{platform::G("水泥"), 4}, {platform::G("钢材"), 5}, {platform::G("木材"), 7}, {"abc", 9}};
  request.sorted = true;
  QStringList shown;
  OnModal([&shown](QDialog* d) {
    // A sorted request uses the list named 1014, an unsorted one the list named 1013.
    auto* list = Child<QListWidget>(d, "1014");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    list->setCurrentRow(2);
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("确定")) QTest::mouseClick(b, Qt::LeftButton);
    // If the click did not close the dialog, this ends the modal loop, so the test fails on its
    // checks instead of hanging.
    if (d->isVisible()) d->reject();
  });
  const editing::ListViewerAnswer answer = editing::TheListViewer()(doc, request);
  // The text abc comes first because ASCII bytes are lower than the lead bytes of GBK characters.
  EXPECT_EQ(shown, QStringList({QStringLiteral("abc"), QString::fromUtf8("钢材"), QString::fromUtf8("木材"),
                                QString::fromUtf8("水泥")}));
  EXPECT_EQ(answer.index, 2);
  EXPECT_EQ(answer.line, 7);
  editing::TheListViewer() = nullptr;
}

}  // namespace
