// The Dbf-File command: moving, appending, writing and searching through the
// record entry dialog's callbacks on tables written by python3-dbf, the
// value lists of character fields, and the command's loop of file choice and
// dialog.
#include "app/commands/database_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using dialogs::RecordEntryDialog;
using dialogs::RecordEntryRequest;

using platform::G;
const fs::path kTables = fs::path(EFAD_SOURCE_DIR) / "tests" / "database" / "data";

class DatabaseCommands : public ::testing::Test {
 protected:
  void SetUp() override { efadtest::EnsureQtApp(); }
  fs::path Copy(const char* name, const char* memo = nullptr) {
    fs::copy_file(kTables / name, folder_ / name);
    if (memo) fs::copy_file(kTables / memo, folder_ / memo);
    return folder_ / name;
  }
  std::string Gbk(const fs::path& p) { return platform::Utf8ToGbk(p.string()); }
  // Runs `act` on the record entry dialog once it shows (the command's
  // loop shows it modally).
  void OnRecordDialog(std::function<void(RecordEntryDialog&)> act) {
    dialogAction_ = std::move(act);
    QTimer::singleShot(0, [this] { WaitForRecordDialog(); });
  }
  // The first field of the table's first record as the file holds it.
  static std::string FirstName(const fs::path& path) {
    platform::CFile file;
    database::DbfTable table(path);
    std::string name = "(unread)";
    if (file.Open(path, platform::CFile::modeRead) && table.ReadHeader(file) == 0 && table.ReadRecord(0) == 0)
      table.GetFieldText(0, name);
    return name;
  }

  efadtest::TempFolder folder_{"dbcmd"};
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
  document::RecordingShell shell_;
  document::ScopedShell scopedShell_{shell_};

 private:
  void WaitForRecordDialog() {
    auto* d = dynamic_cast<RecordEntryDialog*>(QApplication::activeModalWidget());
    if (!d) {
      QTimer::singleShot(10, [this] { WaitForRecordDialog(); });
      return;
    }
    dialogAction_(*d);
  }
  std::function<void(RecordEntryDialog&)> dialogAction_;
};

TEST_F(DatabaseCommands, NextPastTheLastRecordPreparesAnAppend) {
  const fs::path path = Copy("plain.dbf", "plain.dbt");
  platform::CFile file;
  ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
  database::DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  ASSERT_EQ(table.ReadRecord(0), 0);
  RecordEntryDialog dialog("1/3  " + Gbk(path), nullptr, table, 0, nullptr, nullptr);
  dialog.SetTitle("1/3  " + Gbk(path));
  RecordEntryRequest r;
  r.dialog = &dialog;
  r.record = &table;
  auto run = [&](int code, int current) {
    r.code = code;
    r.currentRecord = current;
    return app::OnTableRecordRequest(table, r);
  };
  EXPECT_EQ(run(2, 0), 1);
  EXPECT_EQ(dialog.Title(), "2/3  " + Gbk(path));
  EXPECT_EQ(run(2, 2), 3);
  ASSERT_EQ(shell_.beeps.size(), 1u);
  EXPECT_EQ(shell_.beeps[0].frequency, 2000);
  EXPECT_EQ(dialog.Title(), "New!4/3  " + Gbk(path));
  EXPECT_EQ(run(2, 3), 3) << "already at the new-record place";
  EXPECT_EQ(run(1, 3), 2);
  EXPECT_EQ(Gbk(path).empty(), false);

  // Writing at the new-record place appends.
  table.SetFieldText(0, "appended");
  EXPECT_EQ(run(-1, 3), 3);
  EXPECT_EQ(table.RecordCount(), 4u);
  EXPECT_EQ(dialog.Title(), "4/4  " + Gbk(path));
  EXPECT_EQ(run(3, 3), -1) << "the report button ends the dialog";

  // Search by example: a part of the name, in another case.
  table.SetFieldText(0, "STE");
  r.searchMask = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(run(4, 0), 1);
  std::string name;
  table.GetFieldText(0, name);
  EXPECT_EQ(name, "steel");
  table.SetFieldText(0, "zz");
  r.searchMask = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(run(4, 1), 1);
  EXPECT_EQ(dialog.m_searchFailed, 1);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("数据库中未找到"));
  table.SetFieldText(0, G("水"));
  r.searchMask = {1, 0, 0, 0, 0, 0};
  r.searching = 1;
  EXPECT_EQ(run(1, 3), 0) << "upward from the record before";
  EXPECT_EQ(run(2, 0), 0);
  EXPECT_EQ(prompter_.asked().back().text, G("向下搜索:未找到"));
}

TEST_F(DatabaseCommands, ExtendedTablesAreNeverWritten) {
  const fs::path path = Copy("vfp.dbf", "vfp.fpt");
  const std::string before = efadtest::ReadFile(path);
  platform::CFile file;
  ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
  database::DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  ASSERT_EQ(table.ReadRecord(0), 0);
  table.SetFieldText(0, "changed");
  RecordEntryRequest r;
  r.code = -1;
  r.record = &table;
  EXPECT_EQ(app::OnTableRecordRequest(table, r), 0);
  file.Close();
  EXPECT_EQ(efadtest::ReadFile(path), before);
}

// A write that fails is shown, and the dialog stays open with the values the
// user entered, still to be written; the failure once went unreported and
// the edit was lost on the next move.
TEST_F(DatabaseCommands, FailedWriteIsShownAndTheDialogKeepsTheValues) {
  const fs::path path = Copy("plain.dbf", "plain.dbt");
  const fs::path aside = folder_ / "aside.dbf";
  shell_.fileAnswers = {Gbk(path), std::nullopt};
  int step = 0;
  bool keptOpen = false;
  QString kept;
  std::size_t asked = 0;
  OnRecordDialog([&](RecordEntryDialog& d) {
    d.Box(0)->setEditText(QStringLiteral("changed"));
    // The table can no longer be opened for writing: a folder took its name.
    fs::rename(path, aside);
    fs::create_directory(path);
    d.ButtonWidget(1)->click();
    asked = prompter_.asked().size();
    keptOpen = d.isVisible();
    kept = d.Box(0)->currentText();
    // Writable again: the values are written on the next try.
    fs::remove(path);
    fs::rename(aside, path);
    d.ButtonWidget(1)->click();
    step = 1;
    d.OnCancel();
  });
  document::CEFADDoc doc;
  app::OpenDatabaseTable(doc, {}, {});
  ASSERT_EQ(step, 1);
  ASSERT_GE(asked, 1u);
  EXPECT_EQ(prompter_.asked()[asked - 1].text, G("写数据库记录时出错,当前记录没有保存!"));
  EXPECT_TRUE(keptOpen);
  EXPECT_EQ(kept, QStringLiteral("changed"));
  EXPECT_EQ(FirstName(path), "changed");
}

TEST_F(DatabaseCommands, CharacterFieldListsHoldEachValueOnceSorted) {
  const fs::path path = Copy("plain.dbf", "plain.dbt");
  platform::CFile file;
  ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
  database::DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  QComboBox box;
  box.addItem(QStringLiteral("steel"));
  dialogs::RecordEntryFillRequest r;
  r.field = 0;
  app::FillTableFieldList(table, box, r);
  ASSERT_EQ(box.count(), 3);
  // By GBK bytes: "steel" (0x73), 砂石料 (0xC9B0), 水泥 (0xCBAE).
  EXPECT_EQ(box.itemText(0), QStringLiteral("steel"));
  EXPECT_EQ(box.itemText(1), QString::fromUtf8("砂石料"));
  EXPECT_EQ(box.itemText(2), QString::fromUtf8("水泥"));
}

TEST_F(DatabaseCommands, CommandAsksForTablesUntilCancelled) {
  const fs::path path = Copy("plain.dbf", "plain.dbt");
  // An empty table shows nothing and the file choice comes back.
  const fs::path empty = folder_ / "empty.dbf";
  {
    database::DbfTable t(empty);
    t.AddField("A", 4, 'C', 0);
    platform::CFile f;
    ASSERT_TRUE(f.Open(empty, platform::CFile::modeCreate | platform::CFile::modeReadWrite));
    ASSERT_EQ(t.WriteHeader(f), 0);
  }
  shell_.fileAnswers = {Gbk(empty), Gbk(path), std::nullopt};
  int dialogs = 0;
  QString title;
  std::function<void()> closeDialog = [&] {
    if (auto* d = dynamic_cast<RecordEntryDialog*>(QApplication::activeModalWidget())) {
      ++dialogs;
      title = d->windowTitle();
      EXPECT_TRUE(d->ButtonWidget(1)->isVisible());
      EXPECT_EQ(d->ButtonWidget(8)->text(), QString::fromUtf8("报表(&T)"));
      d->OnCancel();
    } else {
      QTimer::singleShot(10, closeDialog);
    }
  };
  QTimer::singleShot(0, closeDialog);
  document::CEFADDoc doc;
  app::OpenDatabaseTable(doc, {}, {});
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(title, QString::fromUtf8("1/3  ") + QString::fromStdString(path.string()));
  EXPECT_EQ(shell_.fileDialogTitles.size(), 3u);
}

TEST_F(DatabaseCommands, ReportButtonStartsTheReportAndEndsTheCommand) {
  const fs::path path = Copy("plain.dbf", "plain.dbt");
  shell_.fileAnswers = {Gbk(path), Gbk(path)};
  const app::DatabaseReportCommand saved = app::TheDatabaseReportCommand();
  int reports = 0;
  std::string lastSample = "none";
  app::TheDatabaseReportCommand() = [&](document::CEFADDoc&, database::DbfTable& table, const std::string& sample) {
    ++reports;
    EXPECT_EQ(table.RecordCount(), 3u);
    lastSample = sample;
  };
  std::function<void()> press = [&] {
    if (auto* d = dynamic_cast<RecordEntryDialog*>(QApplication::activeModalWidget())) d->ButtonWidget(8)->click();
    else QTimer::singleShot(10, press);
  };
  QTimer::singleShot(0, press);
  document::CEFADDoc doc;
  app::OpenDatabaseTable(doc, {}, {});
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(lastSample, "");
  EXPECT_EQ(shell_.fileDialogTitles.size(), 1u) << "no second table is asked for";

  // A table and a sample named at start-up: the report at once, the sample
  // beside the table.
  app::OpenDatabaseTable(doc, Gbk(path), "pay.sam");
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(lastSample, Gbk(folder_.path()) + "/pay.sam");
  app::OpenDatabaseTable(doc, Gbk(path), "/else/where.sam");
  EXPECT_EQ(lastSample, "/else/where.sam");
  app::TheDatabaseReportCommand() = saved;
}

// The report button with a record edited and not written: the save question
// comes before the dialog ends, and once more as it ends when the answer was
// No. A Yes to either writes the record shown (the second once named no
// record, and the write was refused with "写数据库记录时出错,当前记录没有保存!");
// Cancel keeps the dialog on the record. The report runs on the table as
// written.
TEST_F(DatabaseCommands, RecordEditedBeforeTheReportButtonIsWrittenOnYes) {
  using platform::IDCANCEL;
  using platform::IDNO;
  using platform::IDYES;
  struct Case {
    const char* name;
    std::vector<platform::MessageResult> answers;
    bool written;  // record 0 holds the edit afterwards
    std::size_t questions;
  };
  const Case cases[] = {
      {"yes", {IDYES}, true, 1},
      {"no, then yes", {IDNO, IDYES}, true, 2},
      {"no, no", {IDNO, IDNO}, false, 2},
      {"no, cancel, and the button again: yes", {IDNO, IDCANCEL, IDYES}, true, 3},
  };
  const app::DatabaseReportCommand saved = app::TheDatabaseReportCommand();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Copy("plain.dbf", "plain.dbt");
    const std::string stored = c.written ? std::string("changed") : FirstName(path);
    ASSERT_NE(stored, "(unread)");
    shell_.fileAnswers = {Gbk(path)};
    prompter_.Clear();
    for (platform::MessageResult a : c.answers) prompter_.Answer(a);
    std::string reported;
    app::TheDatabaseReportCommand() = [&](document::CEFADDoc&, database::DbfTable& table, const std::string&) {
      table.ReadRecord(0);
      table.GetFieldText(0, reported);
    };
    bool stayed = false, stuck = false;
    int recordWhenStayed = -1;
    OnRecordDialog([&](RecordEntryDialog& d) {
      d.Box(0)->setEditText(QStringLiteral("changed"));
      d.ButtonWidget(8)->click();
      if (d.isVisible()) {
        stayed = true;
        recordWhenStayed = d.m_currentRecord;
        d.ButtonWidget(8)->click();
      }
      if (d.isVisible()) {
        stuck = true;
        d.done(QDialog::Rejected);
      }
    });
    document::CEFADDoc doc;
    app::OpenDatabaseTable(doc, {}, {});
    std::vector<std::string> asked;
    for (const auto& q : prompter_.asked()) asked.push_back(platform::GbkToUtf8(q.text));
    EXPECT_EQ(asked, std::vector<std::string>(c.questions, "当前记录已被修改,需要保存吗?"));
    EXPECT_FALSE(stuck) << "the dialog ends";
    EXPECT_EQ(stayed, c.answers.size() == 3);
    if (stayed) {
      EXPECT_EQ(recordWhenStayed, 0);
    }
    EXPECT_EQ(FirstName(path), stored);
    EXPECT_EQ(reported, stored) << "the report reads the table as written";
    fs::remove(path);
    fs::remove(folder_.path() / "plain.dbt");
  }
  app::TheDatabaseReportCommand() = saved;
}

// A table whose header claims 2^31-1 records, named at start-up with a
// sample: the user is told, and the report gets the three records the file
// holds.
TEST_F(DatabaseCommands, HeaderClaimingMoreRecordsThanTheFileHoldsIsToldOf) {
  const fs::path path = Copy("plain.dbf", "plain.dbt");
  std::string bytes = efadtest::ReadFile(path);
  bytes.replace(4, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  efadtest::WriteFile(path, bytes);
  const app::DatabaseReportCommand saved = app::TheDatabaseReportCommand();
  std::uint32_t records = 0;
  app::TheDatabaseReportCommand() = [&](document::CEFADDoc&, database::DbfTable& table, const std::string&) {
    records = table.RecordCount();
  };
  document::CEFADDoc doc;
  app::OpenDatabaseTable(doc, Gbk(path), "pay.sam");
  app::TheDatabaseReportCommand() = saved;
  EXPECT_EQ(records, 3u);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_NE(prompter_.asked()[0].text.find("2147483647"), std::string::npos);
  EXPECT_NE(prompter_.asked()[0].text.find(G("只容纳3个记录")), std::string::npos);
}

}  // namespace
