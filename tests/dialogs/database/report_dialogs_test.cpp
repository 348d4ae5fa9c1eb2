// The report dialogs: the report type, the check list with its single-choice
// mode and the callback's two phases, and the report options with their
// visibility by report type, enable states, spins and refusals.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <climits>

#include "database/dbf_table.h"
#include "database/report_template.h"
#include "dialogs/controls/number_edit.h"
#include "dialogs/database/report_dialog.h"
#include "dialogs/database/report_field_dialog.h"
#include "dialogs/database/report_type_dialog.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"

namespace {

using database::ReportSettings;
using dialogs::ReportDialog;

// Finds a control by its number, which the dialogs use as the object name. The result is null if
// no child has both that name and the type T, so the wrong type fails just like a wrong number.
template <typename T>
T* Child(QWidget* w, int id) {
  return w->findChild<T*>(QString::number(id));
}

TEST(ReportTypeDialog, PresetsAndReadsTheType) {
  efadtest::EnsureQtApp();
  struct Case {
    int given;
    int checkedId;  // 0: none
    int clickId;    // 0: leave
    int result;
  };
  // The button numbers do not follow the types: 1118 is type 1, 1116 is type 2 and 1117 is type 3.
  // An unknown type such as 6 checks no button and yields 1 on accept.
  const Case cases[] = {
      {1, 1118, 0, 1}, {2, 1116, 0, 2}, {3, 1117, 0, 3}, {6, 0, 0, 1}, {2, 1116, 1117, 3}, {3, 1117, 1118, 1},
  };
  for (const Case& c : cases) {
    dialogs::ReportTypeDialog dialog(c.given);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("报表类型选择对话框"));
    for (int id : {1116, 1117, 1118})
      EXPECT_EQ(Child<QRadioButton>(&dialog, id)->isChecked(), id == c.checkedId) << c.given << " " << id;
    if (c.clickId) Child<QRadioButton>(&dialog, c.clickId)->setChecked(true);
    // The checked button is turned into the type on accept, so Type() is read only after it.
    dialog.accept();
    EXPECT_EQ(dialog.Type(), c.result) << c.given;
  }
}

class ReportFieldDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    fields_.AddField("NAME", 10, 'C', 0);
    fields_.AddField("QTY", 6, 'N', 0);
  }
  database::DbfRecord fields_;
  document::CEFADDoc doc_;
};

TEST_F(ReportFieldDialogTest, TheCallbackFillsOnInitialisationAndReadsOnOkOnly) {
  std::vector<int> phases;
  // The sevens are marks that show which bytes were written. There are three bytes for two fields,
  // so the last must keep its 7 even after OK.
  std::vector<std::uint8_t> buffer = {7, 7, 7};
  auto callback = [&](document::CEFADDoc& d, dialogs::ReportFieldDialogStep& step) {
    EXPECT_EQ(&d, &doc_);
    phases.push_back(step.phase);
    // In a lambda a failed ASSERT leaves only the lambda. That is enough to keep the lines below
    // from using a null button.
    ASSERT_NE(step.ok, nullptr);
    EXPECT_EQ(step.ok->text(), QString::fromUtf8("确定(&O）"));
    EXPECT_EQ(step.cancel->text(), QString::fromUtf8("取消(&C)"));
    // Phase 1 comes while the dialog is set up and fills the list; phase 2 comes on OK and turns
    // the checks into bytes of the dialog's buffer.
    if (step.phase == 1) {
      step.list->AddEntry("a", true);
      step.list->AddEntry("b", false);
    } else {
      for (int i = 0; i < 2; ++i) step.dialog->Buffer()[i] = step.list->GetCheck(i) ? 1 : 0;
    }
  };
  {
    dialogs::ReportFieldDialog dialog(doc_, callback, fields_, buffer);
    // exec() blocks, so the steps inside the dialog are queued beforehand and run once its event
    // loop starts. With the dialog as context the call is dropped if the dialog is gone.
    QTimer::singleShot(0, &dialog, [&dialog] {
      EXPECT_EQ(dialog.List()->count(), 2);
      EXPECT_EQ(dialog.List()->objectName(), QStringLiteral("1034"));
      dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  }
  EXPECT_EQ(phases, std::vector<int>{1});
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{7, 7, 7})) << "Cancel leaves the caller's buffer";
  {
    dialogs::ReportFieldDialog dialog(doc_, callback, fields_, buffer);
    QTimer::singleShot(0, &dialog, [&dialog] {
      // Entry 0 was added checked and entry 1 is checked here, so both bytes become 1.
      dialog.List()->SetCheck(1, true);
      dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  }
  // The first 1 is from the cancelled dialog, which never reached phase 2; the accepted one added
  // 1 and 2.
  EXPECT_EQ(phases, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 1, 7}));
}

TEST(FieldCheckList, SingleChoiceKeepsExactlyOneEntryChecked) {
  efadtest::EnsureQtApp();
  dialogs::FieldCheckList list;
  for (const char* t : {"a", "b", "c"}) list.AddEntry(t, false);
  list.SetCheck(1, true);
  list.resize(200, 200);
  list.show();
  // Toggles the item's check state, which makes the list report a changed item. A single-choice
  // rule that reacts to that report is exercised without working out where the box is drawn.
  auto clickBox = [&](int row) {
    // The user's click on the entry's check box.
    QListWidgetItem* item = list.item(row);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  };
  // Without single choice it is a plain check list.
  clickBox(2);
  EXPECT_TRUE(list.GetCheck(1));
  EXPECT_TRUE(list.GetCheck(2));
  // Unchecks the entry again, so that single choice starts with exactly one entry checked.
  clickBox(2);

  list.SetSingleChoice(true);
  clickBox(1);  // unchecking the checked entry: it stays checked
  EXPECT_TRUE(list.GetCheck(1));
  EXPECT_EQ(list.FirstChecked(), 1);
  clickBox(0);  // another entry: the one before gives way
  EXPECT_TRUE(list.GetCheck(0));
  EXPECT_FALSE(list.GetCheck(1));
  clickBox(2);
  EXPECT_FALSE(list.GetCheck(0));
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(list.FirstChecked(), 2);
  // Space on the current entry toggles it through the view as well.
  list.setCurrentRow(0);
  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Space);
  // The key takes the same path as a change of the item: the entry toggled becomes the only one
  // checked, and entry 2 gives way.
  EXPECT_TRUE(list.GetCheck(0));
  EXPECT_FALSE(list.GetCheck(2));
}

class ReportDialogTest : public ::testing::Test {
 protected:
  // Thirty records is the upper bound that the record fields are checked against in the tests
  // below.
  void SetUp() override {
    efadtest::EnsureQtApp();
    settings_.recordCount = 30;
  }
  dialogs::NumberEdit* Edit(ReportDialog& d, int id) { return d.Edit(id); }
  // The prompter holds the messages in GBK. They are converted so that they compare with the UTF-8
  // literals in this file.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& a : prompter_.asked()) out.push_back(platform::GbkToUtf8(a.text));
    return out;
  }

  ReportSettings settings_;
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scoped_{prompter_};
};

TEST_F(ReportDialogTest, ShowsTheControlsOfTheReportType) {
  // Types 1 and 2 share the page controls, and type 3 has the card controls in their place.
  // Controls 1109 and 1215 belong to type 2 alone.
  const int pageIds[] = {1211, 1053, 1054, 1208, 1212, 1055, 1056, 1207, 1108};
  const int cardIds[] = {1213, 1057, 1058, 1214, 1059, 1060};
  for (int type : {1, 2, 3}) {
    settings_.reportType = type;
    ReportDialog dialog(settings_);
    // The dialog is never shown, so isVisible() would be false for every control. isHidden() tells
    // whether the control itself was hidden.
    for (int id : pageIds)
      EXPECT_EQ(!dialog.findChild<QWidget*>(QString::number(id))->isHidden(), type != 3) << type << " " << id;
    for (int id : cardIds)
      EXPECT_EQ(!dialog.findChild<QWidget*>(QString::number(id))->isHidden(), type == 3) << type << " " << id;
    EXPECT_EQ(!dialog.findChild<QWidget*>(QStringLiteral("1109"))->isHidden(), type == 2);
    EXPECT_EQ(!dialog.findChild<QWidget*>(QStringLiteral("1215"))->isHidden(), type == 2);
  }
}

TEST_F(ReportDialogTest, FillsTheControlsFromTheSettings) {
  settings_.reportType = 2;
  settings_.firstRecord = 3;
  // A last record of 0 means up to the end: the field stays empty, box 1209 is checked, and the
  // field and its spin are disabled.
  settings_.lastRecord = 0;
  settings_.firstPage = 5;
  settings_.leftBlank = 4;
  settings_.zeroAsBlank = 1;
  settings_.dateFields = 0;
  settings_.year = 2001;
  settings_.month = 2;
  settings_.day = 3;
  // The largest int stands for a report without pages. It is not shown as a number: field 1053 is
  // empty and disabled, and box 1208 is checked.
  settings_.linesPerPage = INT_MAX;
  settings_.pageBlankLines = 2;
  settings_.pageEndBlank = 1;
  ReportDialog dialog(settings_);
  EXPECT_EQ(Edit(dialog, 1037)->text(), QStringLiteral("3"));
  EXPECT_TRUE(Edit(dialog, 1038)->text().isEmpty());
  EXPECT_TRUE(dialog.Check(1209)->isChecked());
  EXPECT_FALSE(Edit(dialog, 1038)->isEnabled());
  EXPECT_FALSE(dialog.Spin(1039)->isEnabled());
  EXPECT_EQ(Edit(dialog, 1040)->text(), QStringLiteral("5"));
  EXPECT_EQ(Edit(dialog, 1042)->text(), QStringLiteral("4"));
  EXPECT_TRUE(dialog.Check(1105)->isChecked());
  EXPECT_FALSE(dialog.Check(1106)->isChecked());
  EXPECT_FALSE(dialog.Check(1216)->isChecked());
  EXPECT_EQ(Edit(dialog, 1044)->text(), QStringLiteral("2001"));
  EXPECT_TRUE(Edit(dialog, 1044)->isEnabled());
  EXPECT_TRUE(Edit(dialog, 1053)->text().isEmpty());
  EXPECT_TRUE(dialog.Check(1208)->isChecked());
  EXPECT_FALSE(Edit(dialog, 1053)->isEnabled());
  EXPECT_EQ(Edit(dialog, 1055)->text(), QStringLiteral("2"));
  EXPECT_FALSE(dialog.Check(1207)->isChecked());
  EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("1118"))->isChecked());

  // Today's date with year, month and day 0, its fields disabled.
  settings_.year = settings_.month = settings_.day = 0;
  ReportDialog today(settings_);
  EXPECT_TRUE(today.Check(1216)->isChecked());
  // The settings hold zeros, yet the disabled fields show the current date.
  EXPECT_EQ(Edit(today, 1044)->GetInt(), QDate::currentDate().year());
  EXPECT_EQ(Edit(today, 1210)->GetInt(), QDate::currentDate().day());
  EXPECT_FALSE(Edit(today, 1046)->isEnabled());
  EXPECT_FALSE(today.Spin(1051)->isEnabled());
  // A click on the check box enables them again.
  today.Check(1216)->click();
  EXPECT_TRUE(Edit(today, 1046)->isEnabled());
}

TEST_F(ReportDialogTest, OkWritesEveryControlBack) {
  settings_.reportType = 2;
  ReportDialog dialog(settings_);
  Edit(dialog, 1037)->SetInt(2);
  // Turns off "up to the last record", so that the number set in 1038 on the next line counts.
  dialog.Check(1209)->click();
  Edit(dialog, 1038)->SetInt(9);
  Edit(dialog, 1040)->SetInt(7);
  Edit(dialog, 1042)->SetInt(3);
  // Turns off today's date; otherwise the year, month and day set below would not be the ones
  // stored.
  dialog.Check(1216)->click();
  Edit(dialog, 1044)->SetInt(1999);
  Edit(dialog, 1046)->SetInt(12);
  Edit(dialog, 1210)->SetInt(31);
  Edit(dialog, 1053)->SetInt(40);
  // With this box off, the blank lines between pages come from field 1055.
  dialog.Check(1207)->click();
  Edit(dialog, 1055)->SetInt(3);
  dialog.Check(1108)->setChecked(false);
  dialog.Check(1109)->setChecked(true);
  dialog.findChild<QRadioButton*>(QStringLiteral("1117"))->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(settings_.firstRecord, 2);
  EXPECT_EQ(settings_.lastRecord, 9);
  EXPECT_EQ(settings_.firstPage, 7);
  EXPECT_EQ(settings_.leftBlank, 3);
  EXPECT_EQ(settings_.year, 1999);
  EXPECT_EQ(settings_.month, 12);
  EXPECT_EQ(settings_.day, 31);
  EXPECT_EQ(settings_.linesPerPage, 40);
  EXPECT_EQ(settings_.pageBlankLines, 3);
  EXPECT_EQ(settings_.compress, 0);
  EXPECT_EQ(settings_.crossPages, 1);
  // The two radio buttons map to 1 for 1118, as in the test above, and 2 for 1117.
  EXPECT_EQ(settings_.pageEndBlank, 2);
}

TEST_F(ReportDialogTest, RefusesValuesOutOfRangeWithTheirMessage) {
  struct Case {
    int type;
    int editId;
    const char* typed;
    const char* messageUtf8;  // null: accepted
  };
  // The record limits come from the count of 30 set below. An empty field is refused like a number
  // that is too small, as the empty page length shows. A card report does not check the page
  // length, so 5 passes there, and its record step may be 1 to 36.
  const Case cases[] = {
      {2, 1037, "0", "起始记录必须大于等于1并且小于等于30."},
      {2, 1037, "31", "起始记录必须大于等于1并且小于等于30."},
      {2, 1038, "31", "终止记录必须大于等于1并且小于等于30."},
      {2, 1040, "0", "起始页号必须大于等于1."},
      {2, 1046, "13", "月份必须在1-12之间."},
      {2, 1210, "32", "日必须在1-31之间."},
      {1, 1053, "19", "每页行数必须大于等于20."},
      {1, 1053, "", "每页行数必须大于等于20."},
      {3, 1053, "5", nullptr},  // cards have no page length
      {3, 1057, "36", nullptr},
      {3, 1057, "37", "记录跳转步长必须在1-36之间."},
      {3, 1057, "0", "记录跳转步长必须在1-36之间."},
  };
  for (const Case& c : cases) {
    // Each case must count its own messages only.
    prompter_.Clear();
    ReportSettings settings;
    settings.recordCount = 30;
    settings.reportType = c.type;
    // This and the values below are all valid, so the typed text is the only thing that can be
    // refused and exactly one message is expected.
    settings.lastRecord = 20;
    settings.year = 2000;
    settings.month = 1;
    settings.day = 1;
    settings.linesPerPage = 60;
    ReportDialog dialog(settings);
    // Keeps the today's-date box off, so the month and day fields are in use and their ranges are
    // checked.
    if (c.editId == 1046 || c.editId == 1210) dialog.Check(1216)->setChecked(false);
    Edit(dialog, c.editId)->setText(QString::fromLatin1(c.typed));
    dialog.accept();
    if (!c.messageUtf8) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.editId << " " << c.typed;
      EXPECT_TRUE(prompter_.asked().empty());
      continue;
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.editId << " " << c.typed;
    // Makes sure that there is a message before the first one is read; more than one would mean
    // that checking went on after the refusal.
    ASSERT_EQ(Messages().size(), 1u) << c.editId << " " << c.typed;
    EXPECT_EQ(Messages()[0], c.messageUtf8);
    // The mask leaves only the icon bits, so the buttons of the message box do not matter here.
    EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  }
}

TEST_F(ReportDialogTest, UncheckingNoPagesWithAnEmptyFieldIsRefused) {
  settings_.reportType = 2;
  ReportDialog dialog(settings_);
  // The first click checks the box, which disables the page length. The second click, after the
  // field was emptied, enables it again with nothing in it, and OK then reads 0 lines.
  dialog.Check(1208)->click();
  EXPECT_TRUE(dialog.Check(1208)->isChecked());
  EXPECT_FALSE(Edit(dialog, 1053)->isEnabled());
  Edit(dialog, 1053)->clear();
  dialog.Check(1208)->click();
  EXPECT_TRUE(Edit(dialog, 1053)->isEnabled());
  dialog.accept();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "每页行数必须大于等于20.");
  // A refused OK leaves the settings written.
  EXPECT_EQ(settings_.linesPerPage, 0);
  // Blank lines below -1 are taken as hard page breaks.
  Edit(dialog, 1053)->SetInt(30);
  Edit(dialog, 1055)->setEnabled(true);
  dialog.Check(1207)->setChecked(false);
  Edit(dialog, 1055)->SetInt(-4);
  // A refused dialog stays usable: the same one is accepted now, as 30 lines reach the minimum of
  // 20. The -4 is stored as -1.
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.pageBlankLines, -1);
}

TEST_F(ReportDialogTest, SpinsStopAtTheirRanges) {
  settings_.reportType = 3;
  settings_.recordStep = 5;
  ReportDialog dialog(settings_);
  // The spin ends at 6, although OK accepts a typed step of up to 36: 5 goes to 6 and the next
  // step changes nothing.
  dialog.Spin(1058)->stepBy(1);
  EXPECT_EQ(Edit(dialog, 1057)->GetInt(), 6);
  dialog.Spin(1058)->stepBy(1);
  EXPECT_EQ(Edit(dialog, 1057)->GetInt(), 6);
  dialog.Spin(1036)->stepBy(-1);
  EXPECT_EQ(Edit(dialog, 1037)->GetInt(), 1);
  Edit(dialog, 1037)->SetInt(30);
  dialog.Spin(1036)->stepBy(1);
  EXPECT_EQ(Edit(dialog, 1037)->GetInt(), 30) << "the record count bounds the first record";
  // Forty steps would pass the end of the month from any day, so the day must have stopped at 31
  // at the latest.
  dialog.Spin(1052)->stepBy(40);
  EXPECT_LE(Edit(dialog, 1210)->GetInt(), 31);
}

}  // namespace
