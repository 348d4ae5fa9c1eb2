// Line-Record's record routine (writing a row back, stepping, appending a
// row past the table, searching) and To-dbf (a new table made from a text
// table, rows of a second table under its own header, appending to an
// existing table that does not agree).
#include "app/commands/table_record_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/table_records.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::G;

class TableRecordCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    efadtest::EnsureQtApp();
    document::CommandStatusText() = document::ReadyStatusText();
    SetText({G("┌──┬──┬───┐"), G("│姓名│年龄│年龄  │"), G("├──┼──┼───┤"), G("│张三│  31│  2.50│"),
             G("│李四│  42│ 10.25│"), G("└──┴──┴───┘")});
  }
  void SetText(const std::vector<std::string>& texts) {
    doc_.m_lines.RemoveAll();
    for (const std::string& t : texts) doc_.m_lines.Add("\n" + t);
    doc_.m_lines.ResetModifiedRange();
  }
  std::string Text(int line) { return std::string(doc_.m_lines.Text(line)); }

  document::CEFADDoc doc_;
  efadtest::TempFolder folder_{"todbf"};
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
  document::RecordingShell shell_;
  document::ScopedShell scopedShell_{shell_};
};

TEST_F(TableRecordCommands, RecordRoutineWritesStepsAndAppends) {
  database::DbfRecord record;
  ASSERT_TRUE(editing::BuildRowRecord(doc_, 3, record));
  std::string row = Text(3);
  ASSERT_EQ(record.ExchangeTableRow(row, 1), 0);
  std::vector<int> shown;
  auto show = [&](int line) { shown.push_back(line); };
  dialogs::RecordEntryRequest r;
  r.record = &record;
  auto run = [&](int code, int line) {
    r.code = code;
    r.currentRecord = line;
    return app::RecordEntryAction(doc_, r, show);
  };
  // Write: the row takes the field's value, as one undo record.
  record.SetFieldText(1, "35");
  EXPECT_EQ(run(-1, 3), 3);
  EXPECT_EQ(Text(3), G("│张三│  35│  2.50│"));
  EXPECT_EQ(doc_.m_blockType, document::kTemporaryBlock) << "the row shown";
  // Next, then Next past the last row: an empty row is added and shown.
  EXPECT_EQ(run(2, 3), 4);
  std::string name;
  record.GetFieldText(0, name);
  EXPECT_EQ(name, G("李四"));
  EXPECT_EQ(run(2, 4), 5);
  EXPECT_EQ(doc_.m_lines.GetSize(), 7);
  EXPECT_EQ(Text(5), G("│    │    │      │"));
  EXPECT_EQ(Text(6), G("└──┴──┴───┘"));
  // Previous from the first data row stays there.
  EXPECT_EQ(run(1, 3), 3);
  // Find from the top.
  record.SetFieldText(0, G("李"));
  r.searchMask = {1, 0, 0};
  EXPECT_EQ(run(4, 3), 4);
  record.SetFieldText(0, G("王"));
  EXPECT_EQ(run(4, 4), 4);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("全文中未找到"));
  EXPECT_FALSE(shown.empty());
}

// The empty row that Next appends past the last data row is an undo record
// of its own: undoing everything gives the table back, redoing everything
// gives the row and the data written into it.
TEST_F(TableRecordCommands, AppendedRowHasAnUndoRecordOfItsOwn) {
  database::DbfRecord record;
  ASSERT_TRUE(editing::BuildRowRecord(doc_, 4, record));
  std::string row = Text(4);
  ASSERT_EQ(record.ExchangeTableRow(row, 1), 0);
  dialogs::RecordEntryRequest r;
  r.record = &record;
  auto run = [&](int code, int line) {
    r.code = code;
    r.currentRecord = line;
    return app::RecordEntryAction(doc_, r, {});
  };
  auto lines = [&] { return std::vector<std::string>(doc_.m_lines.begin(), doc_.m_lines.end()); };
  const std::vector<std::string> before = lines();
  EXPECT_EQ(run(2, 4), 5);
  record.SetFieldText(0, G("王五"));
  record.SetFieldText(1, "9");
  EXPECT_EQ(run(-1, 5), 5);
  EXPECT_EQ(Text(5).substr(0, G("│王五│").size()), G("│王五│"));
  const std::vector<std::string> after = lines();
  ASSERT_NE(after, before);
  std::int32_t line = 0, column = 0;
  while (doc_.CanUndo()) doc_.Undo(line, column);
  EXPECT_EQ(lines(), before);
  while (doc_.CanRedo()) doc_.Redo(line, column);
  EXPECT_EQ(lines(), after);
}

TEST_F(TableRecordCommands, DialogShowsTheRowAndTheBlockComesBack) {
  doc_.m_blockType = document::kLineBlock;
  doc_.m_blockFirstLine = 0;
  doc_.m_blockLineCount = 1;
  QString caption;
  int fields = 0;
  std::uint8_t blockWhileOpen = 0;
  std::function<void()> close = [&] {
    if (auto* d = dynamic_cast<dialogs::RecordEntryDialog*>(QApplication::activeModalWidget())) {
      caption = d->windowTitle();
      fields = d->Box(2) ? 3 : 0;
      blockWhileOpen = doc_.m_blockType;
      d->ButtonWidget(7)->click();  // on to the next row
      d->OnCancel();
    } else {
      QTimer::singleShot(10, close);
    }
  };
  QTimer::singleShot(0, close);
  int line = 3, column = 8;  // in the age cell of the first data row
  app::EnterTableRecords(doc_, line, column, nullptr);
  EXPECT_EQ(caption, QString::fromUtf8("表格格式录入对话框"));
  EXPECT_EQ(fields, 3);
  EXPECT_EQ(blockWhileOpen, document::kTemporaryBlock);
  EXPECT_EQ(line, 4) << "the row last shown";
  EXPECT_EQ(column, 8) << "in the same cell";
  EXPECT_EQ(doc_.m_blockType, document::kLineBlock) << "the user's block back";
}

TEST_F(TableRecordCommands, CursorOutsideATableSaysSo) {
  int line = 0, column = 0;
  app::EnterTableRecords(doc_, line, column, nullptr);
  EXPECT_EQ(shell_.statusText, "");
  EXPECT_EQ(document::CommandStatusText(), G("光标不在表格列中"));
}

TEST_F(TableRecordCommands, TableBecomesANewDbaseTable) {
  // A second table below: its header row is not appended, its data row is.
  std::vector<std::string> texts;
  for (int i = 0; i < doc_.m_lines.GetSize(); ++i) texts.push_back(Text(i));
  for (const char* t : {"┌──┬──┬───┐", "│名字│岁数│分数  │", "├──┼──┼───┤", "│王五│   9│  1.00│", "└──┴──┴───┘"})
    texts.push_back(G(t));
  SetText(texts);
  const fs::path path = folder_ / "people.dbf";
  shell_.fileAnswers = {G("") + path.string()};
  EXPECT_EQ(app::TableToDbf(doc_), 0);
  EXPECT_EQ(document::CommandStatusText(), G("从文件第 4 行开始追加了 3 条记录,数据库中共有 3 条记录!"));

  platform::CFile file;
  ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
  database::DbfTable table(path);
  ASSERT_EQ(table.ReadHeader(file), 0);
  ASSERT_EQ(table.GetFieldCount(), 3);
  EXPECT_EQ(table.GetFieldName(0), G("姓名"));
  EXPECT_EQ(table.GetFieldName(1), G("年龄"));
  EXPECT_EQ(table.GetFieldName(2), G("年龄01"));
  EXPECT_EQ(table.GetFieldType(2), 'N');
  EXPECT_EQ(table.GetFieldDecimals(2), 2);
  ASSERT_EQ(table.RecordCount(), 3u);
  ASSERT_EQ(table.ReadRecord(2), 0);
  std::string name;
  table.GetFieldText(0, name);
  EXPECT_EQ(name, G("王五"));
  file.Close();

  // Appending to it again from a text whose table has two columns.
  SetText({G("┌──┬──┐"), G("│姓名│年龄│"), G("├──┼──┤"), G("│赵六│  20│"), G("└──┴──┘")});
  shell_.fileAnswers = {G("") + path.string()};
  EXPECT_EQ(app::TableToDbf(doc_), -8);
  EXPECT_EQ(prompter_.asked().back().text, G("数据库与表格的字段数目不等"));
  ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
  database::DbfTable again(path);
  ASSERT_EQ(again.ReadHeader(file), 0);
  EXPECT_EQ(again.RecordCount(), 3u);
}

// The records of a table as python3-dbf reads them (tools/dump_dbf.py): one
// line a record, values joined by "|", UTF-8.
std::string OutsideReading(const fs::path& table) {
  fs::path root = EFAD_TEST_DATA;
  while (!fs::exists(root / "tools" / "dump_dbf.py") && root != root.parent_path()) root = root.parent_path();
  const auto script = root / "tools" / "dump_dbf.py";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + table.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Rows go into an existing table by the types of its fields: a text where
// the table keeps a number or a date refuses the row, which is named by its
// line. The bytes were once copied whatever the two types, and the table
// held "未知" as a number and "明天" as a date.
TEST_F(TableRecordCommands, RowsThatDoNotSuitTheTablesTypesAreRefused) {
  const fs::path path = folder_ / "ages.dbf";
  {
    database::DbfTable table(path);
    table.AddField("NAME", 4, 'C', 0);
    table.AddField("AGE", 4, 'N', 0);
    table.AddField("DAY", 8, 'D', 0);
    platform::CFile file;
    ASSERT_TRUE(file.Open(path, platform::CFile::modeCreate | platform::CFile::modeReadWrite));
    ASSERT_EQ(table.WriteHeader(file), 0);
  }
  SetText({G("┌──┬──┬─────┐"), G("│姓名│年龄│日期      │"), G("├──┼──┼─────┤"), G("│张三│  31│1999.02.03│"),
           G("│李四│未知│2000.01.05│"), G("│王五│  42│明天      │"), G("│赵六│   7│2001.3.4  │"), G("└──┴──┴─────┘")});
  shell_.fileAnswers = {G("") + path.string()};
  EXPECT_EQ(app::TableToDbf(doc_), 0);
  EXPECT_EQ(document::CommandStatusText(), G("从文件第 4 行开始追加了 2 条记录,数据库中共有 2 条记录!"));
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text,
            G("文件第 5 行第 2 列的数据与数据库字段的类型不符,该行没有追加;共有 2 行没有追加!"));
  EXPECT_EQ(OutsideReading(path), platform::GbkToUtf8(G("张三|31|1999-02-03\n赵六|7|2001-03-04\n")));
}

// A column wider than a table's field can be (254) makes no table: its
// width once went into the descriptor's one byte and the table was damaged.
TEST_F(TableRecordCommands, ColumnWiderThanAFieldMakesNoTable) {
  std::string bar, row;
  for (int i = 0; i < 150; ++i) {
    bar += G("─");
    row += i == 0 ? G("长") : "  ";
  }
  SetText({G("┌") + bar + G("┐"), G("│") + row + G("│"), G("├") + bar + G("┤"), G("│") + row + G("│"),
           G("└") + bar + G("┘")});
  const fs::path path = folder_ / "wide.dbf";
  shell_.fileAnswers = {G("") + path.string()};
  EXPECT_EQ(app::TableToDbf(doc_), -7);
  ASSERT_FALSE(prompter_.asked().empty());
  EXPECT_EQ(prompter_.asked().back().text, G("表格第 1 列宽 300 字符,数据库的字段最宽 254 字符,不能建立数据库!"));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TableRecordCommands, NoTableAndCancelledChoice) {
  SetText({"plain text"});
  EXPECT_EQ(app::TableToDbf(doc_), -1);
  EXPECT_EQ(prompter_.asked().back().text, G("所定义的范围或全文范围内没有找到表格数据行!"));
  SetUp();
  EXPECT_EQ(app::TableToDbf(doc_), -2) << "the file choice cancelled";
}

}  // namespace
