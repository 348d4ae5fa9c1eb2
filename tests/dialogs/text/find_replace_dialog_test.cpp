/*
 * Tests the find and replace dialog in two ways. The first test gives it a callback that records
 * requests, and checks which kind each button sends and when the dialog ends. The second installs
 * it as the front end of SearchReplace and runs a real search over three lines, checking the
 * position and history left behind. In both, a queued timer presses the buttons while the dialog
 * blocks.
 */
#include "dialogs/text/find_replace_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/search_replace.h"
#include "platform/cp936.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"

namespace {

using efadtest::Child;

TEST(FindReplaceDialog, PagesButtonsAndRequests) {
  efadtest::EnsureQtApp();
  document::CEFADDoc doc;
  std::vector<editing::FindReplaceRequest> requests;
  // The callback's return value decides whether the dialog goes on: 1 keeps it open and 0 ends it.
  // Kinds 0 and 1, opening and closing, are answered with 1 regardless.
  int answer = 1;
  dialogs::FindReplaceDialog dialog(
      doc,
      [&](editing::FindReplaceRequest& r) {
        requests.push_back(r);
        return r.kind <= 1 ? 1 : answer;
      },
      3, 7);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("查询替换对话框"));
  QTimer::singleShot(0, [&] {
    // Opening sent its request; "向下" and "忽略半角大小写" are checked.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 0);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "1118")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "1106")->isChecked());
    // Upward disables wrapping.
    Child<QRadioButton>(&dialog, "1117")->setChecked(true);
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "1107")->isEnabled());
    Child<QRadioButton>(&dialog, "1118")->setChecked(true);
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "1107")->isEnabled());
    // The replace buttons work on the string page only.
    for (int page : {1, 2}) {
      dialog.ShowPage(page);
      for (const char* id : {"4", "3", "1211"}) EXPECT_FALSE(Child<QPushButton>(&dialog, id)->isEnabled()) << id;
    }
    // Find on the code page without a group chosen sends nothing.
    dialog.ShowPage(1);
    // The count stays at 1, which is the opening request alone.
    Child<QPushButton>(&dialog, "1")->click();
    EXPECT_EQ(requests.size(), 1u);
    // The string page: find, complementary find, replace.
    dialog.ShowPage(0);
    Child<QComboBox>(&dialog, "1177")->setEditText(QString::fromUtf8("道路"));
    Child<QComboBox>(&dialog, "1178")->setEditText(QStringLiteral("x"));
    Child<QPushButton>(&dialog, "1")->click();
    // With this box checked the same find button sends kind 3 instead of 2, and the replace that
    // follows carries the flag as well.
    Child<QCheckBox>(&dialog, "1105")->setChecked(true);
    Child<QPushButton>(&dialog, "1")->click();
    Child<QPushButton>(&dialog, "4")->click();
    // The opening request plus the three clicks above make four.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].kind, 2);
    EXPECT_EQ(requests[1].searchText, platform::G("道路"));
    EXPECT_EQ(requests[1].replacementText, "x");
    EXPECT_EQ(requests[1].direction, 1);
    EXPECT_EQ(requests[2].kind, 3);
    EXPECT_EQ(requests[3].kind, 5);
    EXPECT_EQ(requests[3].complementary, 1);
    // When the callback is done, a close request follows and the dialog
    // ends with OK.
    answer = 0;
    Child<QPushButton>(&dialog, "3")->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  ASSERT_EQ(requests.size(), 6u);
  // Button 3 sent kind 6, was answered with 0, and the closing request of kind 1 came last.
  EXPECT_EQ(requests[4].kind, 6);
  EXPECT_EQ(requests[5].kind, 1);
  EXPECT_EQ(dialog.line, 3);
  EXPECT_EQ(dialog.column, 7);
}

TEST(FindReplaceDialog, RunsTheSearchAndHandsBackThePosition) {
  efadtest::EnsureQtApp();
  document::RecordingShell shell;
  document::ScopedShell scope(shell);
  // The search state is global, so it is reset here to start without history from other tests, and
  // again at the end.
  editing::TheSearchState() = editing::SearchState{};
  dialogs::InstallFindReplaceDialog();
  document::CEFADDoc doc;
  doc.m_lines.RemoveAll();
  // Stored lines begin with a newline character, which is not counted in columns.
  for (const char* t : {"first line", "the road here", "road again"}) doc.m_lines.Add("\n" + std::string(t));
  QTimer::singleShot(0, [] {
    auto* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    // The cursor stood on "first": the word is taken.
    EXPECT_EQ(Child<QComboBox>(dialog, "1177")->currentText(), QStringLiteral("first"));
    // The code groups and special items are listed.
    EXPECT_EQ(Child<QComboBox>(dialog, "1190")->count(), 48);
    EXPECT_EQ(Child<QComboBox>(dialog, "1213")->count(), 12);
    Child<QComboBox>(dialog, "1177")->setEditText(QStringLiteral("ROAD"));
    Child<QPushButton>(dialog, "1")->click();
    Child<QPushButton>(dialog, "1")->click();
    Child<QPushButton>(dialog, "2")->click();
  });
  int line = 0, column = 0;
  EXPECT_EQ(editing::SearchReplace(doc, line, column), 1);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 0);
  // Searching twice for the same text leaves one entry in the history.
  EXPECT_EQ(editing::TheSearchState().searchHistory, std::vector<std::string>{"ROAD"});
  // The search leaves a temporary block set in the document.
  EXPECT_EQ(doc.m_blockType, document::kTemporaryBlock);
  // Removes the installed dialog from the global table so that later tests do not open it.
  editing::TheSearchWindows() = editing::SearchWindows{};
  editing::TheSearchState() = editing::SearchState{};
}

}  // namespace
