// Line-Record and To-dbf: table rows of the text as records.
#include "app/commands/table_record_commands.h"

#include <QComboBox>
#include <algorithm>
#include <filesystem>

#include "app/commands/database_commands.h"
#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/table_editing.h"
#include "editing/table_records.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "textcore/dates.h"
#include "textcore/gbk_text.h"
#include "textcore/numbers.h"
#include "textcore/table_lines.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using database::DbfRecord;

// The document's five block fields kept together, so that a command can mark a row or clear the
// block for a while and then put the earlier block back.
struct BlockState {
  std::uint8_t type;
  int firstLine, lineCount, startColumn, endColumn;
};

BlockState SaveBlock(const document::CEFADDoc& doc) {
  return {doc.m_blockType, doc.m_blockFirstLine, doc.m_blockLineCount, doc.m_blockStartColumn, doc.m_blockEndColumn};
}

void RestoreBlock(document::CEFADDoc& doc, const BlockState& b) {
  doc.m_blockType = b.type;
  doc.m_blockFirstLine = b.firstLine;
  doc.m_blockLineCount = b.lineCount;
  doc.m_blockStartColumn = b.startColumn;
  doc.m_blockEndColumn = b.endColumn;
}

// The row as the temporary block, from its first byte to its end.
void MarkRow(document::CEFADDoc& doc, int line) {
  doc.m_blockType = document::kTemporaryBlock;
  doc.m_blockFirstLine = line;
  doc.m_blockLineCount = 1;
  doc.m_blockStartColumn = 0;
  doc.m_blockEndColumn = static_cast<int>(doc.m_lines.Text(line).size());
}

// Mode 1 of ExchangeTableRow carries the row's cells into the record. It is given a copy, so the
// document's text stays as it is. False means a line outside the document or a row the record did
// not take.
bool ReadsInto(const document::CEFADDoc& doc, int line, DbfRecord& record) {
  if (line < 0 || line >= doc.m_lines.GetSize()) return false;
  std::string copy(doc.m_lines.Text(line));
  return record.ExchangeTableRow(copy, 1) == 0;
}

// Whether the line would read into the record, tried on a record of the
// same fields so that a row that does not fit changes nothing.
bool Fits(const document::CEFADDoc& doc, int line, const DbfRecord& record) {
  // Only the field descriptions are copied, not the values, so the caller's record keeps its
  // contents while line after line is tried.
  DbfRecord scratch;
  for (int i = 0; i < record.GetFieldCount(); ++i)
    scratch.AddField(record.GetFieldName(i), record.GetFieldWidth(i), record.GetFieldType(i),
                     record.GetFieldDecimals(i), -1, 'C', 8);
  return ReadsInto(doc, line, scratch);
}

int Kind(const document::CEFADDoc& doc, int line) {
  int cells = 0;
  return textcore::ClassifyTableRow(doc.m_lines.Text(line), &cells);
}

void Message(const char* utf8, unsigned style = platform::MB_OK | platform::MB_ICONEXCLAMATION) {
  platform::AfxMessageBox(platform::Utf8ToGbk(utf8), style);
}

// The values of a text row's fields into the table's fields, each by the
// table field's own type: the same bytes where type, width and decimals
// agree, else the value's text converted. A text that is no number for a
// numeric field, no date for a date field, or a number too wide for its
// field refuses the row: the 1-based number of that field; 0 when every
// field took its value.
int TakeRowIntoTable(database::DbfRecord& list, database::DbfTable& table) {
  // Both records are indexed by the same i, so the caller must first make sure that the field
  // counts agree. A refusal leaves the earlier fields already filled; the table's buffer must then
  // not be written as a record.
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const char type = table.GetFieldType(i);
    const int width = table.GetFieldWidth(i);
    if (type == list.GetFieldType(i) && width == list.GetFieldWidth(i) &&
        table.GetFieldDecimals(i) == list.GetFieldDecimals(i)) {
      std::copy_n(list.GetFieldBuffer(i), width, table.GetFieldBuffer(i));
      continue;
    }
    // The trimmed view serves the checks only; SetFieldText below receives the untrimmed text. A
    // blank number passes the check, while a blank date is handled apart because IsDateText would
    // have nothing to test.
    std::string text;
    list.GetFieldText(i, text);
    std::string_view value(text);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (type == 'N' && !value.empty() && textcore::ScanNumber(value) < 0) return i + 1;
    if (type == 'D') {
      if (value.empty()) {
        std::fill_n(table.GetFieldBuffer(i), width, ' ');  // an empty date
        continue;
      }
      if (!textcore::IsDateText(value)) return i + 1;
    }
    table.SetFieldText(i, text);
    // This test must follow SetFieldText: an asterisk in the first byte of the filled buffer is
    // the sign that the number did not fit the width.
    if (type == 'N' && table.GetFieldBuffer(i)[0] == '*') return i + 1;
  }
  return 0;
}

}  // namespace

// Carries out one request of the entry dialog, chosen by r.code: -1 writes the record back into
// its row, 1 and 2 step or search up and down, 3 inserts a row, 4 searches the whole text. The
// returned line is the one the record now stands for; it equals the old line when nothing was
// found. A line outside the document or a null record changes nothing.
int RecordEntryAction(document::CEFADDoc& doc, dialogs::RecordEntryRequest& r, const ShowRecordRow& show) {
  int line = r.currentRecord;
  if (line < 0 || line >= doc.m_lines.GetSize() || !r.record) return line;
  DbfRecord& record = *r.record;
  const int before = line;
  bool changed = false;
  // Brings the record back to the row still current, for the cases where a search or a trial read
  // may have left other values in it.
  auto reload = [&] { ReadsInto(doc, line, record); };
  const int last = doc.m_lines.GetSize() - 1;
  switch (r.code) {
    case -1: {
      std::string copy(doc.m_lines.Text(line));
      // Mode 0 goes the other way, from the record into the copied row. The document is touched
      // only when this succeeds, and then the whole row is replaced in one undo record.
      if (record.ExchangeTableRow(copy, 0) == 0) {
        const BlockState kept = SaveBlock(doc);
        // The replacement runs with no block set, and the row's temporary block comes back after
        // the undo record is closed.
        doc.m_blockType = document::kNoBlock;
        doc.BeginUndoRecord(line, 0);
        doc.ReplaceText(line, 1, static_cast<int>(doc.m_lines.Text(line).size()), copy.data(),
                        static_cast<int>(copy.size()));
        doc.EndUndoRecord(line, 0);
        RestoreBlock(doc, kept);
        changed = true;
      }
      break;
    }
    case 1:
      if (r.searching) {
        const int found = editing::FindRecordRow(doc, line, line - 1, 0, -1, r.searchMask, record);
        if (found < 0) {
          Message("向上搜索:未找到");
          reload();
        } else {
          line = found;
        }
      } else {
        // Data rows only: the table's header rows are no records.
        const int headerEnd = editing::FindTableHeader(doc, line).end;
        int k = line - 1;
        while (k > headerEnd && !Fits(doc, k, record)) --k;
        if (k > headerEnd) line = k;
        else reload();
      }
      break;
    case 2:
      if (r.searching) {
        const int found = editing::FindRecordRow(doc, line, line + 1, last, 1, r.searchMask, record);
        if (found < 0) {
          Message("向下搜索:未找到");
          reload();
        } else {
          line = found;
        }
      } else {
        // Going down there is no header to stop at, so the walk runs to the document's last line
        // and may reach a fitting row of a later table.
        int k = line + 1;
        while (k <= last && !Fits(doc, k, record)) ++k;
        if (k <= last) {
          line = k;
        } else {
          // Past the table's last row: an empty row to fill in, inside an
          // undo record of its own (the block set aside meanwhile).
          const BlockState kept = SaveBlock(doc);
          doc.m_blockType = document::kNoBlock;
          doc.BeginUndoRecord(line, 0);
          editing::InsertTableRow(doc, line + 1, 0, 0);
          doc.EndUndoRecord(line + 1, 0);
          RestoreBlock(doc, kept);
          // The new row becomes current only if it reads as a record; otherwise the old row stays
          // current and its values are loaded again.
          if (ReadsInto(doc, line + 1, record)) line = line + 1;
          else reload();
          changed = true;
        }
      }
      break;
    case 3:
      doc.BeginUndoRecord(line, 0);
      editing::InsertTableRow(doc, line, 0, 0);
      doc.EndUndoRecord(line, 0);
      changed = true;
      // The insertion is made at the current index, so this reads whatever line stands there now.
      // If it does not read as a record, the next line is taken instead.
      if (!ReadsInto(doc, line, record)) {
        ++line;
        reload();
      }
      break;
    case 4: {
      const int found = editing::FindRecordRow(doc, line, 0, last, 1, r.searchMask, record);
      if (found < 0) {
        Message("全文中未找到");
        if (r.dialog) r.dialog->m_searchFailed = 1;
        reload();
      } else {
        line = found;
      }
      break;
    }
    default: break;
  }
  // A move to another row loads that row here, for all cases alike. The block is marked and the
  // windows are refreshed also when the line stayed but the text changed, since the row's length
  // may be different.
  if (line != before) ReadsInto(doc, line, record);
  if (line != before || changed) {
    MarkRow(doc, line);
    if (show) show(line);
  }
  return line;
}

// Adds the column's values to what the box already holds. findText keeps a value from being listed
// twice.
void FillColumnValueList(const document::CEFADDoc& doc, QComboBox& box, int field, int currentLine) {
  for (const std::string& v : editing::ColumnValueList(doc, currentLine, field)) {
    const QString text = platform::FromGbk(v);
    if (box.findText(text) < 0) box.addItem(text);
  }
}

void EnterTableRecords(document::CEFADDoc& doc, int& line, int& column, const ShowRecordRow& show, QWidget* parent) {
  int start = 0, length = 0;
  int bytes = column;
  // The display column counts from 1: a caret at byte 0 has width 0 before it and gives 1. It is
  // remembered because the same cell can begin at another byte offset in another row.
  const int displayColumn =
      line >= 0 && line < doc.m_lines.GetSize() ? textcore::MeasureDisplayWidth(doc.m_lines.Text(line), bytes) + 1 : 0;
  if (line < 2 || line >= doc.m_lines.GetSize() ||
      textcore::GetTableCell(doc.m_lines.Text(line), displayColumn, &start, &length) < 2) {
    doc.ShowCommandMessage(platform::Utf8ToGbk("光标不在表格列中"));
    return;
  }
  DbfRecord record;
  editing::BuildRowRecord(doc, line, record);
  // Saved before MarkRow overwrites it. The dialog's actions move the temporary block from row to
  // row, and the user's own block returns once the dialog has ended.
  const BlockState kept = SaveBlock(doc);
  MarkRow(doc, line);
  if (show) show(line);
  if (ReadsInto(doc, line, record)) {
    // The callbacks hold references to doc and show. This holds good because exec returns only
    // after the dialog is done, while both are still alive.
    dialogs::RecordEntryDialog dialog(
        platform::Utf8ToGbk("表格格式录入对话框"), &doc, record, line,
        [&doc](void*, dialogs::CArrowMoveComboBox& box, dialogs::RecordEntryFillRequest& r) {
          FillColumnValueList(doc, box, r.field, r.currentRecord);
        },
        [&doc, &show](void*, dialogs::RecordEntryRequest& r) { return RecordEntryAction(doc, r, show); }, parent);
    for (int id : {6, 7, 10, 8}) dialog.SetButton(id, true);
    dialog.m_closeAfterWrite = 0;
    dialog.exec();
    if (dialog.m_currentRecord >= 0 && dialog.m_currentRecord < doc.m_lines.GetSize()) {
      line = dialog.m_currentRecord;
      // Finds the byte in the last row that lies at the remembered display column. The position
      // counts from 1 and the caret from 0, hence the subtraction; the next line keeps it from
      // going below 0.
      column = textcore::ColumnToPosition(doc.m_lines.Text(line), displayColumn) - 1;
      column = std::max(column, 0);
    }
  }
  RestoreBlock(doc, kept);
  if (show) show(line);
}

int ChooseTargetTable(const document::CEFADDoc& doc, const std::string& initialName, std::string& result) {
  std::string folder = doc.GetPathName();
  const auto cut = folder.find_last_of("\\/");
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  auto chosen =
      document::CurrentShell().ChooseFileToOpen(platform::Utf8ToGbk("请选择  目 标 数 据 库  文件:"),
                                                platform::Utf8ToGbk("数据库文件(*.dbf)|*.dbf||"), folder + initialName);
  if (!chosen) return -1;
  result = *chosen;
  // With an error code, exists does not throw; a path that cannot be examined counts as a new name
  // and gives 2.
  std::error_code ec;
  return fs::exists(fs::path(platform::GbkToUtf8(result)), ec) ? 1 : 2;
}

// Builds a field list from one sample row, opens or creates the target table, then reads each data
// row into the list and hands it to the table. The checks that refuse the whole job come before
// the first record is written; values that do not fit refuse only their own row.
int TableToDbf(document::CEFADDoc& doc) {
  // 1. The first data row.
  int counter = 0, first = 0, topRule = -1, last = 0;
  const int firstRow = editing::FindTableDataRows(doc, counter, first, topRule, last, true);
  if (firstRow < 0) {
    Message("所定义的范围或全文范围内没有找到表格数据行!", platform::MB_OK);
    return -1;
  }
  // 2. The sample row: the last data row of the first table.
  const int top = topRule >= 0 ? topRule : first;
  int sample = firstRow;
  for (int line = firstRow; line <= last && line <= top + 300; ++line) {
    const int kind = Kind(doc, line);
    if (kind == textcore::kRowText) sample = line;
    else if (kind != textcore::kRowMiddleRule && kind != textcore::kRowEmpty) break;
  }
  // 3. and 4. The field list from the sample row and the header above it.
  DbfRecord list;
  editing::BuildRowRecord(doc, sample, list);
  list.NormalizeFieldNames();
  // 5. The default table name: the document's with the extension DBF.
  std::string name = doc.GetPathName();
  if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name = name.substr(slash + 1);
  if (!name.empty()) {
    const auto dot = name.rfind('.');
    // An extension of up to four characters is replaced, a longer one is kept as part of the name:
    // "report.txt" becomes "report.DBF", "notes.backup" becomes "notes.backup.DBF". An empty name
    // stays empty.
    if (dot != std::string::npos && name.size() - dot - 1 < 5) name = name.substr(0, dot + 1) + "DBF";
    else name += ".DBF";
  }
  // 6.
  std::string path;
  const int choice = ChooseTargetTable(doc, name, path);
  if (choice < 0) return -2;
  const fs::path host(platform::GbkToUtf8(path));
  database::DbfTable table(host);
  platform::CFile file;
  if (choice == 1) {
    // 7. An existing table takes the rows if its fields agree.
    if (!file.Open(host, platform::CFile::modeRead)) {
      Message("数据库文件无法打开", platform::MB_OK);
      return -3;
    }
    if (table.ReadHeader(file) != database::kDbfOk) {
      file.Abort();
      Message("数据库头读错", platform::MB_OK);
      return -4;
    }
    WarnOfMissingRecords(table);
    // The file is closed and opened again for writing only after its header was read. In this way
    // a table that cannot be opened at all and one without write permission get different messages
    // and results.
    file.Abort();
    if (!file.Open(host, platform::CFile::modeReadWrite)) {
      Message("数据库数据库没有写权限", platform::MB_OK);
      return -4;
    }
    // Equal counts are what TakeRowIntoTable relies on. Names are not compared, so columns go to
    // fields by position; apart from memo fields, differing types are left to be judged row by
    // row.
    if (table.GetFieldCount() != list.GetFieldCount()) {
      file.Abort();
      Message("数据库与表格的字段数目不等", platform::MB_OK);
      return -8;
    }
    for (int i = 0; i < table.GetFieldCount(); ++i) {
      if (table.GetFieldType(i) == 'M') {
        file.Abort();
        Message("数据库与表格的字段类型与长度差距太大", platform::MB_OK);
        return -8;
      }
    }
  } else {
    // 8. A new table of the list's fields. A column wider than a field of a
    // table can be is refused before any file is made.
    for (int i = 0; i < list.GetFieldCount(); ++i) {
      // A width of 254 passes and 255 is refused. The test must stay ahead of modeCreate, which
      // would empty or create the file.
      if (list.GetFieldWidth(i) <= 254) continue;
      platform::AfxMessageBox(platform::Utf8ToGbk("表格第 ") + std::to_string(i + 1) + platform::Utf8ToGbk(" 列宽 ") +
                                  std::to_string(list.GetFieldWidth(i)) +
                                  platform::Utf8ToGbk(" 字符,数据库的字段最宽 254 字符,不能建立数据库!"),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return -7;
    }
    if (!file.Open(host, platform::CFile::modeCreate | platform::CFile::modeReadWrite)) {
      Message("创建文件时出错", platform::MB_OK);
      return -5;
    }
    // The new table gets the list's own types, widths and decimals, so its rows later take the
    // plain byte copy in TakeRowIntoTable.
    for (int i = 0; i < list.GetFieldCount(); ++i)
      table.AddField(list.GetFieldName(i), list.GetFieldWidth(i), list.GetFieldType(i), list.GetFieldDecimals(i), -1,
                     'C', 8);
    if (table.WriteHeader(file) != database::kDbfOk) {
      file.Abort();
      Message("写数据库头时出错", platform::MB_OK);
      return -7;
    }
  }
  // 9. and 10. The data rows, the header rows of a following table passed over.
  document::ShellServices& shell = document::CurrentShell();
  shell.BeginProgress(platform::Utf8ToGbk("正在追加记录,请稍候..."), 2000, 0);
  // True at the start because firstRow is already a data row. A top rule switches it off, so the
  // header rows of the next table are skipped, and the middle rule below that header switches it
  // on again.
  bool appending = true;
  int appended = 0;
  int lastPercent = -1;
  int refused = 0;
  int firstRefusedLine = -1, firstRefusedColumn = 0;
  for (int line = firstRow; line <= last; ++line) {
    const int kind = Kind(doc, line);
    if (kind == textcore::kRowTopRule) appending = false;
    else if (kind == textcore::kRowMiddleRule) appending = true;
    else if (kind == textcore::kRowText && appending) {
      std::string copy(doc.m_lines.Text(line));
      // A row that does not read into the list is passed over silently; it counts neither as
      // appended nor as refused.
      if (list.ExchangeTableRow(copy, 1) == 0) {
        const int column = TakeRowIntoTable(list, table);
        if (column > 0) {
          // A value the table's field cannot hold: the row is not appended.
          if (refused++ == 0) {
            firstRefusedLine = line;
            firstRefusedColumn = column;
          }
        } else {
          // Records are numbered from 0, so the record count is the index just past the last one:
          // a table of 12 records gets its next at 12. A failed write ends the loop, and the
          // closing message counts the rows appended until then.
          if (table.WriteRecord(static_cast<int>(table.RecordCount()), true) != database::kDbfOk) break;
          ++appended;
        }
      }
    }
    if (last - firstRow > 200) {
      const int percent = (line - firstRow) * 100 / (last - firstRow);
      if (percent != lastPercent) shell.SetProgress(lastPercent = percent);
    }
  }
  shell.EndProgress();
  file.Close();
  // 11.
  doc.ShowCommandMessage(platform::Utf8ToGbk("从文件第 ") + std::to_string(firstRow + 1) +
                         platform::Utf8ToGbk(" 行开始追加了 ") + std::to_string(appended) +
                         platform::Utf8ToGbk(" 条记录,数据库中共有 ") + std::to_string(table.RecordCount()) +
                         platform::Utf8ToGbk(" 条记录!"));
  if (refused > 0) {
    std::string text = platform::Utf8ToGbk("文件第 ") + std::to_string(firstRefusedLine + 1) +
                       platform::Utf8ToGbk(" 行第 ") + std::to_string(firstRefusedColumn) +
                       platform::Utf8ToGbk(" 列的数据与数据库字段的类型不符,该行没有追加");
    if (refused > 1)
      text += platform::Utf8ToGbk(";共有 ") + std::to_string(refused) + platform::Utf8ToGbk(" 行没有追加");
    platform::AfxMessageBox(text + "!", platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return 0;
}

}  // namespace app
