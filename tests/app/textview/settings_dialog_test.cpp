// The system settings dialog: what it shows of the settings, what OK stores
// and Cancel keeps, its steps and enabling, the profile-file list and the
// restart notice, and the command Set-Sys of the text window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>

#include "app/app_test_support.h"
#include "app/shell/child_frame.h"
#include "app/textview/splitters.h"
#include "app/textview/text_view.h"
#include "dialogs/program/settings_dialog.h"
#include "document/files/settings_blobs.h"
#include "platform/qt/qt_text.h"

namespace apptest {
namespace {

using dialogs::SystemSettingsDialog;
using platform::G;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Finds a control by its number, which the dialog gives its widgets as object name. T may be a
// base class: findChild also matches derived types, so QWidget serves where ids of different kinds
// share a loop. A missing id or wrong type is reported with the id but does not stop the test, and
// callers use the pointer at once, so each id has to exist with a matching type.
template <class T>
T* Control(const QDialog& d, int id) {
  T* w = d.findChild<T*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

class SettingsDialogTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(Start());
    // Copied after Start, so TearDown brings back the state the started application had, not the
    // one before it. The tests write to these program-wide objects directly, and a later test in
    // the same process would otherwise inherit their values.
    savedSettings_ = document::theAppSettings;
    savedRecent_ = document::theRecentStrings;
  }
  void TearDown() override {
    document::theAppSettings = savedSettings_;
    document::theRecentStrings = savedRecent_;
    AppFixture::TearDown();
  }
  // Puts a file into the program folder, where the dialog looks for profile files. The tests call
  // it before they construct the dialog, whose list is filled by then.
  void Profile(const char* name, const std::string& bytes) { WriteFile(program_ / name, bytes); }

  document::AppSettings savedSettings_;
  document::RecentStringLists savedRecent_;
};

TEST_F(SettingsDialogTest, OpeningShowsTheSettings) {
  struct Case {
    int interval, levels, everySave, textBox, smoothing;
    const char* shownInterval;
    const char* shownLevels;
  };
  // A minute is 60000 ms, so a tenth is 6000: 150000 gives 25 tenths, shown as 2.5, and 65999
  // gives 10 with the rest dropped, shown as 1.0. An interval of 0, or a level count of 0 or less,
  // clears the check box, and its field then shows 8.0 or 1 instead of the stored number.
  const Case cases[] = {
      {480000, 1, 0, 0, 1, "8.0分钟", "1"},  // the defaults
      {0, 0, 1, 1, 0, "8.0分钟", "1"},       // auto-save and backups off
      {150000, 10, 1, 1, 1, "2.5分钟", "10"},
      {65999, -2, 0, 0, 0, "1.0分钟", "1"},  // tenths of a minute, truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownInterval);
    auto& s = document::theAppSettings;
    s.autoSaveIntervalMs = c.interval;
    s.backupCount = c.levels;
    s.backupEverySave = c.everySave;
    dialogs::TextBoxAutoFormatSetting() = c.textBox;
    dialogs::FontSmoothingSetting() = c.smoothing;
    // Constructed only after the settings are in place and never shown or run, so the constructor
    // alone must have filled and enabled the controls.
    SystemSettingsDialog d(app_->m_programFolder);
    EXPECT_EQ(d.windowTitle(), U("系统设置对话框"));
    EXPECT_EQ(Control<QLineEdit>(d, 1311)->text(), U(c.shownInterval));
    EXPECT_EQ(Control<QCheckBox>(d, 1309)->isChecked(), c.interval != 0);
    EXPECT_EQ(Control<QLineEdit>(d, 1311)->isEnabled(), c.interval != 0);
    EXPECT_EQ(Control<QSpinBox>(d, 1310)->isEnabled(), c.interval != 0);
    EXPECT_EQ(Control<QLineEdit>(d, 1313)->text(), U(c.shownLevels));
    EXPECT_EQ(Control<QCheckBox>(d, 1312)->isChecked(), c.levels > 0);
    for (int id : {1313, 1314, 1316, 1317, 1318}) EXPECT_EQ(Control<QWidget>(d, id)->isEnabled(), c.levels > 0) << id;
    EXPECT_EQ(Control<QRadioButton>(d, 1318)->isChecked(), c.everySave == 1);
    EXPECT_EQ(Control<QRadioButton>(d, 1317)->isChecked(), c.everySave != 1);
    EXPECT_EQ(Control<QCheckBox>(d, 1315)->isChecked(), c.textBox == 1);
    EXPECT_EQ(Control<QCheckBox>(d, 1319)->isChecked(), c.smoothing == 1);
  }
}

TEST_F(SettingsDialogTest, OkStoresWhatTheControlsHold) {
  struct Case {
    bool autoSave;
    const char* interval;
    bool backup;
    const char* levels;
    bool everySave, textBox, smoothing;
    int wantInterval, wantLevels;
  };
  // The typed text is read in tenths of a minute and stored in milliseconds: "2.5" is 25 tenths,
  // times 6000 makes 150000. A cleared check box stores 0 whatever its field holds, as with "5"
  // levels in the fourth row and "9.0" minutes in the sixth.
  const Case cases[] = {
      {true, "2.5", true, "3", true, true, false, 150000, 3},
      {true, "8.0分钟", true, "25", false, false, true, 480000, 10},  // levels limited to 10
      {true, "12", true, "-3", false, false, false, 720000, 0},       // and to 0
      {true, "0", false, "5", true, true, true, 0, 0},                // 0 minutes: off as well
      {true, "-4.0分钟", true, "0", false, false, false, 0, 0},       // negative counts as 0
      {false, "9.0", true, "２", false, false, false, 0, 2},          // full-width digits
      {true, "１．５", true, "1", false, false, false, 90000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    // Each dialog opens with what the case before it stored, so the steps below set every control
    // whose result is checked. Setting text from code also works on a field that is disabled at
    // that moment.
    SystemSettingsDialog d(app_->m_programFolder);
    Control<QCheckBox>(d, 1309)->setChecked(c.autoSave);
    Control<QLineEdit>(d, 1311)->setText(U(c.interval));
    Control<QCheckBox>(d, 1312)->setChecked(c.backup);
    Control<QLineEdit>(d, 1313)->setText(U(c.levels));
    // Checks the wanted button instead of clearing the other, because Qt ignores setChecked(false)
    // on the checked button of an exclusive group.
    Control<QRadioButton>(d, c.everySave ? 1318 : 1317)->setChecked(true);
    Control<QCheckBox>(d, 1315)->setChecked(c.textBox);
    Control<QCheckBox>(d, 1319)->setChecked(c.smoothing);
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto& s = document::theAppSettings;
    EXPECT_EQ(s.autoSaveIntervalMs, c.wantInterval);
    EXPECT_EQ(s.backupCount, c.wantLevels);
    EXPECT_EQ(s.backupEverySave, c.everySave ? 1 : 0);
    EXPECT_EQ(dialogs::TextBoxAutoFormatSetting(), c.textBox ? 1 : 0);
    EXPECT_EQ(dialogs::FontSmoothingSetting(), c.smoothing ? 1 : 0);
  }
}

TEST_F(SettingsDialogTest, CancelKeepsEverythingButThePage) {
  dialogs::SettingsPageSetting() = 0;
  const document::AppSettings before = document::theAppSettings;
  const auto recentBefore = document::theRecentStrings.lists[0];
  Profile("OTHER.PRO", "; another profile file\r\n");
  SystemSettingsDialog d(app_->m_programFolder);
  Control<QCheckBox>(d, 1309)->setChecked(false);
  Control<QLineEdit>(d, 1313)->setText("7");
  Control<QCheckBox>(d, 1319)->setChecked(false);
  Control<QTabBar>(d, 1200)->setCurrentIndex(1);
  auto* list = Control<QListWidget>(d, 1034);
  // The names stand in the order of the list's rows, so the position found is the row to select.
  // The begin and end come from separate calls, so ProfileNames has to return a reference to one
  // and the same vector.
  list->setCurrentRow(static_cast<int>(std::find(d.ProfileNames().begin(), d.ProfileNames().end(), "OTHER.PRO") -
                                       d.ProfileNames().begin()));
  d.reject();
  EXPECT_EQ(dialogs::SettingsPageSetting(), 1);  // stored as soon as the tab changed
  // Back to the value it had when the copy was taken, so that the page, which is meant to change,
  // cannot upset the comparison below.
  dialogs::SettingsPageSetting() = 0;
  // Comparing bytes covers every field, including ones added later, but needs AppSettings to stay
  // plain data without strings or containers.
  EXPECT_EQ(std::memcmp(&before, &document::theAppSettings, sizeof before), 0);
  EXPECT_EQ(document::theRecentStrings.lists[0], recentBefore);
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(SettingsDialogTest, PagesShowTheirControls) {
  dialogs::SettingsPageSetting() = 1;
  SystemSettingsDialog d(app_->m_programFolder);
  // Needed for the checks below: isVisible is false for every child of a window that has not been
  // shown.
  d.show();
  EXPECT_EQ(Control<QTabBar>(d, 1200)->count(), 2);
  EXPECT_EQ(Control<QTabBar>(d, 1200)->tabText(1), U("选择系统配置文件"));
  EXPECT_TRUE(Control<QListWidget>(d, 1034)->isVisible());
  EXPECT_FALSE(Control<QCheckBox>(d, 1309)->isVisible());
  Control<QTabBar>(d, 1200)->setCurrentIndex(0);
  EXPECT_EQ(dialogs::SettingsPageSetting(), 0);
  EXPECT_FALSE(Control<QListWidget>(d, 1034)->isVisible());
  for (int id : {1309, 1153, 1311, 1310, 1312, 1154, 1313, 1314, 1315, 1316, 1317, 1318, 1319})
    EXPECT_TRUE(Control<QWidget>(d, id)->isVisible()) << id;
}

TEST_F(SettingsDialogTest, StepsAndEnabling) {
  document::theAppSettings.autoSaveIntervalMs = 480000;
  document::theAppSettings.backupCount = 9;
  SystemSettingsDialog d(app_->m_programFolder);
  auto* interval = Control<QLineEdit>(d, 1311);
  d.OnIntervalDeltaPos(-1);  // up: one minute more
  EXPECT_EQ(interval->text(), U("9.0分钟"));
  // A delta of 0 counts as up too; only a positive one steps down.
  d.OnIntervalDeltaPos(0);
  EXPECT_EQ(interval->text(), U("10.0分钟"));
  interval->setText("0.5");
  d.OnIntervalDeltaPos(1);  // down below 0: refused
  // A refused step leaves the text exactly as typed, without adding the unit. An accepted one
  // rewrites the field, as 1.5 becoming 0.5 with its unit shows below.
  EXPECT_EQ(interval->text(), U("0.5"));
  interval->setText("1.5");
  d.OnIntervalDeltaPos(1);
  EXPECT_EQ(interval->text(), U("0.5分钟"));
  // The arrows of the step control report through the same handler.
  Control<QSpinBox>(d, 1310)->stepUp();
  EXPECT_EQ(interval->text(), U("1.5分钟"));

  auto* levels = Control<QLineEdit>(d, 1313);
  d.OnLevelsDeltaPos(-1);
  EXPECT_EQ(levels->text(), U("10"));
  d.OnLevelsDeltaPos(-1);  // 11: refused
  EXPECT_EQ(levels->text(), U("10"));
  levels->setText("0");
  d.OnLevelsDeltaPos(1);  // -1: refused
  EXPECT_EQ(levels->text(), U("0"));
  Control<QSpinBox>(d, 1314)->stepUp();
  EXPECT_EQ(levels->text(), U("1"));

  auto* autoSave = Control<QCheckBox>(d, 1309);
  autoSave->click();
  EXPECT_FALSE(interval->isEnabled());
  autoSave->click();
  EXPECT_TRUE(interval->isEnabled());
  // The box starts checked because the count was 9 when the dialog opened, so this one click
  // clears it.
  Control<QCheckBox>(d, 1312)->click();
  for (int id : {1313, 1314, 1316, 1317, 1318}) EXPECT_FALSE(Control<QWidget>(d, id)->isEnabled()) << id;
}

TEST_F(SettingsDialogTest, ProfileListAndRestartNotice) {
  Profile("SHORT.PRO", "0123456789");                                  // 10 bytes: not listed
  Profile("TABLES.pro", "NOTE REM: table work\r\nmore lines\r\n");     // described
  Profile("PLAIN.PRO", "no description line here\r\n");                // the name alone
  Profile("LONG.PRO", "Note rem: " + std::string(201, 'x') + "\r\n");  // too long a description
  Profile("EDGE.PRO", "Note rem: " + std::string(200, 'y'));           // ends the file, 200 bytes
  Profile(".HIDDEN.PRO", "Note rem: hidden\r\n");
  Profile("NOTES.TXT", "Note rem: not a profile file\r\n");
  std::filesystem::create_directories(program_ / "FOLDER.PRO");
  // The first entry of this list names the current profile file. It is in lower case here, while
  // the file in the folder is EFAD2000.PRO.
  document::theRecentStrings.lists[0] = {"efad2000.pro"};

  SystemSettingsDialog d(app_->m_programFolder);
  // Sorted by name and spelled as on disk. The extension matches in either case; the hidden file,
  // the text file, the folder and the 10-byte file are left out.
  const std::vector<std::string> names{"EDGE.PRO", "EFAD2000.PRO", "LONG.PRO", "PLAIN.PRO", "TABLES.pro"};
  EXPECT_EQ(d.ProfileNames(), names);
  auto* list = Control<QListWidget>(d, 1034);
  ASSERT_EQ(list->count(), 5);
  // 200 bytes is the longest description shown; with 201, LONG.PRO below appears by name alone.
  EXPECT_EQ(list->item(0)->text(), U("EDGE.PRO (") + QString(200, 'y') + U(")"));
  EXPECT_EQ(list->item(2)->text(), U("LONG.PRO"));
  EXPECT_EQ(list->item(3)->text(), U("PLAIN.PRO"));
  EXPECT_EQ(list->item(4)->text(), U("TABLES.pro (table work)"));
  // The current profile file is selected, its case ignored.
  EXPECT_EQ(list->currentRow(), 1);

  // The same file again: no notice, nothing changes.
  d.OnOK();
  EXPECT_TRUE(prompter_.asked().empty());
  // The entry keeps its lower-case spelling: OK does not replace it with the name from the list
  // when both mean the same file.
  EXPECT_EQ(document::theRecentStrings.lists[0].front(), "efad2000.pro");

  // Another file: it becomes the first entry, with the notice once.
  SystemSettingsDialog other(app_->m_programFolder);
  Control<QListWidget>(other, 1034)->setCurrentRow(4);
  other.OnOK();
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, G("说明:要使所选择的PRO文件有效,必须重启动EFAD2000."));
  EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONINFORMATION);
  EXPECT_EQ(document::theRecentStrings.lists[0].front(), "TABLES.pro");
  // A new dialog finds the stored choice again, in row 4, and confirming it unchanged adds no
  // second notice.
  SystemSettingsDialog again(app_->m_programFolder);
  EXPECT_EQ(Control<QListWidget>(again, 1034)->currentRow(), 4);
  again.OnOK();
  EXPECT_EQ(prompter_.asked().size(), 1u);
}

// When the current entry names no file in the folder, no row is selected, and OK must then keep
// the entry and give no notice.
TEST_F(SettingsDialogTest, NoCurrentProfileLeavesTheListUnselected) {
  document::theRecentStrings.lists[0] = {"GONE.PRO"};
  SystemSettingsDialog d(app_->m_programFolder);
  EXPECT_EQ(Control<QListWidget>(d, 1034)->currentRow(), -1);
  d.OnOK();
  EXPECT_EQ(document::theRecentStrings.lists[0].front(), "GONE.PRO");
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(SettingsDialogTest, SetSysRunsTheDialogFromTheTextWindow) {
  WriteFile(work_ / "a.txt", "text\r\n");
  document::CEFADDoc* doc = app_->OpenDocumentFile(platform::Utf8ToGbk((work_ / "a.txt").string()));
  ASSERT_NE(doc, nullptr);
  app::CEFADView* view = app_->MainFrame()->WindowOf(doc)->FirstTextView();
  ASSERT_NE(view, nullptr);
  document::theAppSettings.backupCount = 4;
  int shown = 0;
  // Polls every 10 ms until the settings dialog is the active modal window, then fills it in and
  // accepts it. It captures itself by reference to queue the next try, so it has to outlive the
  // command below.
  std::function<void()> answer = [&] {
    if (auto* d = qobject_cast<SystemSettingsDialog*>(QApplication::activeModalWidget())) {
      ++shown;
      d->findChild<QLineEdit*>(QStringLiteral("1313"))->setText("6");
      d->OnOK();
    } else {
      QTimer::singleShot(10, answer);
    }
  };
  // Queued before the command, since ExecuteCommand does not return while the modal dialog is
  // open; the timer fires inside the dialog's own event loop.
  QTimer::singleShot(0, answer);
  view->ExecuteCommand(app::MakeCommandCode('L', 'C'));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(document::theAppSettings.backupCount, 6);
}

TEST(SettingsNumbers, TenthsAndIntegersReadAsTheFieldsShowThem) {
  struct Case {
    const char* text;
    int tenths, integer;
  };
  // Reading stops at the first character that does not fit, and extra digits are dropped, not
  // rounded: "7.25" gives 72 tenths. Integers are cut toward zero, so -2.5 gives -2. Leading
  // blanks, full-width digits and the long dash as a minus sign are accepted, and text without a
  // number gives 0.
  const Case cases[] = {
      {"8.0分钟", 80, 8}, {"2.5", 25, 2}, {" 12", 120, 12}, {"-3", -30, -3}, {"—2.5", -25, -2},
      {"３．５", 35, 3},  {"", 0, 0},     {"abc", 0, 0},    {".5", 5, 0},    {"7.25", 72, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialogs::ParseTenths(G(c.text)), c.tenths) << c.text;
    EXPECT_EQ(dialogs::ParseInteger(G(c.text)), c.integer) << c.text;
  }
  EXPECT_EQ(dialogs::FormatTenthsWithUnit(80, G("分钟")), G("8.0分钟"));
  // The unit is appended as given, so an empty one leaves the bare number: 1234 tenths read 123.4.
  EXPECT_EQ(dialogs::FormatTenthsWithUnit(1234, ""), "123.4");
}

}  // namespace
}  // namespace apptest
