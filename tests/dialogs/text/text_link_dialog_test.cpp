/*
 * Drives the text link dialog without running it modally: the tests click its child controls,
 * found by their numeric names, and read the outcome from Link() or from the record passed in.
 * SetUp builds a small document with one jump target, so rows 0 and 1 of the list are the
 * document's start and end and row 2 is that target. Opened with a null record the dialog makes a
 * new link; opened with a record it edits that one when confirmed and leaves it alone when
 * cancelled. Chosen files come from a recording shell and messages go to a scripted prompter, both
 * installed for a scope.
 */
#include "dialogs/text/text_link_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "textcore/codes.h"

namespace {

using platform::G;

using efadtest::Child;

// Takes its argument by value because MaskAsciiAsCodes works in place; callers can then pass a
// literal.
std::string Masked(std::string text) {
  textcore::MaskAsciiAsCodes(text);
  return text;
}

class TextLinkDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    // This setting outlives a dialog object and one test leaves it at 1, so it is put back before
    // each test.
    dialogs::TextLinkDialog::RecordFullPath() = 0;
    doc.m_lines.RemoveAll();
    // Target 11 has nothing but two spaces after it on its own line, so its list entry has to come
    // from the line below.
    for (const std::string& t :
         {std::string("title"), Masked("^#df(11)") + "  ", std::string("  ") + G("第二节"), std::string("body")})
      doc.m_lines.Add("\n" + t);
  }
  QStringList Entries(QWidget* dialog) {
    QStringList texts;
    auto* list = Child<QListWidget>(dialog, "1034");
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  document::CEFADDoc doc;
  document::RecordingShell shell;
};

TEST_F(TextLinkDialog, ANewLinkChoosesAJumpTargetOfThisDocument) {
  dialogs::TextLinkDialog dialog(doc, nullptr);
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "1228")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "1229")->isChecked());
  EXPECT_FALSE(Child<QPushButton>(&dialog, "1225")->isEnabled());
  // The target's entry is the first line from it with text.
  EXPECT_EQ(Entries(&dialog),
            (QStringList{QString::fromUtf8("<文件首>"), QString::fromUtf8("<文件尾>"), QString::fromUtf8("  第二节")}));
  EXPECT_FALSE(Child<QPushButton>(&dialog, "1")->isEnabled());
  Child<QListWidget>(&dialog, "1034")->setCurrentRow(2);
  EXPECT_TRUE(Child<QPushButton>(&dialog, "1")->isEnabled());
  // The click runs the dialog's handler at once, so result() and Link() can be read on the next
  // lines without exec().
  Child<QPushButton>(&dialog, "1")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Link().m_linkNumber, 11);
  EXPECT_EQ(dialog.Link().m_linkName, "");

  // "<文件尾>" of this document.
  dialogs::TextLinkDialog end(doc, nullptr);
  Child<QListWidget>(&end, "1034")->setCurrentRow(1);
  Child<QPushButton>(&end, "1")->click();
  EXPECT_EQ(end.Link().m_linkNumber, 2);
  EXPECT_EQ(end.Link().m_linkName, "");
}

TEST_F(TextLinkDialog, PromptAndInternetLinksEditTheirText) {
  textcore::LinkItem link;
  link.m_linkNumber = 3;
  link.m_linkName = "mailto:road@example.com";
  {
    dialogs::TextLinkDialog dialog(doc, &link);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "1230")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1222")->text(), QStringLiteral("mailto:road@example.com"));
    EXPECT_EQ(Child<QLabel>(&dialog, "1223")->text(),
              QString::fromUtf8("请输入Internet统一资源定位符或Email信箱地址："));
    // Cancel leaves the record alone.
    Child<QLineEdit>(&dialog, "1222")->setText(QStringLiteral("other"));
    Child<QPushButton>(&dialog, "2")->click();
    EXPECT_EQ(link.m_linkName, "mailto:road@example.com");
  }
  dialogs::TextLinkDialog dialog(doc, &link);
  Child<QRadioButton>(&dialog, "1227")->click();
  EXPECT_EQ(Child<QLabel>(&dialog, "1223")->text(), QString::fromUtf8("请输入提示信息："));
  Child<QLineEdit>(&dialog, "1222")->setText(QString::fromUtf8("见附表"));
  Child<QPushButton>(&dialog, "1")->click();
  // Choosing the prompt kind turned the number from 3 into 0. The name is compared with the bytes
  // G gives, not with the QString typed into the edit.
  EXPECT_EQ(link.m_linkNumber, 0);
  EXPECT_EQ(link.m_linkName, G("见附表"));
  // An empty text cannot be confirmed.
  Child<QLineEdit>(&dialog, "1222")->clear();
  EXPECT_FALSE(Child<QPushButton>(&dialog, "1")->isEnabled());
}

TEST_F(TextLinkDialog, ATargetFileIsNamedByItsNameOrItsPath) {
  efadtest::TempFolder folder;
  const std::filesystem::path file = folder / "A.txt";
  // One target in this file gives three rows again: start, end and the line holding target 12.
  efadtest::WriteFile(file, "first\r\n" + Masked("^#df(12)") + "second\r\n");
  document::ScopedShell scope(shell);
  for (const int full : {0, 1}) {
    dialogs::TextLinkDialog::RecordFullPath() = full;
    // Set before the file button is clicked, since the shell answers the file question from this
    // list.
    shell.fileAnswers = {file.string()};
    dialogs::TextLinkDialog dialog(doc, nullptr);
    // The file button works once "本文件内跳转" is off.
    Child<QCheckBox>(&dialog, "1229")->click();
    Child<QPushButton>(&dialog, "1225")->click();
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "1229")->isChecked());
    EXPECT_EQ(Entries(&dialog).size(), 3);
    Child<QListWidget>(&dialog, "1034")->setCurrentRow(2);
    Child<QPushButton>(&dialog, "1")->click();
    EXPECT_EQ(dialog.Link().m_linkNumber, 12);
    // With 0 the link stores "A.txt", with 1 the whole path that the shell answered.
    EXPECT_EQ(dialog.Link().m_linkName, full ? file.string() : "A.txt");
  }
  // A file that cannot be opened is reported and the list stays.
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter prompterScope(prompter);
  shell.fileAnswers = {(folder / "missing.vtd").string()};
  dialogs::TextLinkDialog dialog(doc, nullptr);
  Child<QCheckBox>(&dialog, "1229")->click();
  Child<QPushButton>(&dialog, "1225")->click();
  EXPECT_EQ(Entries(&dialog).size(), 3);
  // An ASSERT, because back() on an empty container is undefined.
  ASSERT_FALSE(prompter.asked().empty());
  EXPECT_EQ(prompter.asked().back().text, G("不能打开指定的文档!"));
}

}  // namespace
