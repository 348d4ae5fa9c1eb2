// The Dbf-File command and the record entry dialog's callbacks for a table.
#include "app/commands/database_commands.h"

#include <QComboBox>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/commands/database_report_commands.h"
#include "database/dbf_search.h"
#include "database/dbf_table.h"
#include "dialogs/database/record_entry_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"

namespace app {

namespace {

using platform::HostPath;

// "n/count  path": the part from the caption's first blank is kept.
std::string CaptionFor(int record, std::uint32_t count, bool fresh, std::string_view rest) {
  // Record is zero-based and shown one-based: record 0 of 25 gives "1/25". At the append place,
  // record 25 of 25, the fresh flag makes it "New!26/25".
  std::string caption = fresh ? "New!" : "";
  caption += std::to_string(record + 1) + "/" + std::to_string(count);
  return caption + std::string(rest);
}

// The result keeps its leading blank, so "3/25  C:\A.DBF" gives "  C:\A.DBF" and CaptionFor can
// put a new counter in front without the old one piling up. A title without a blank gives an empty
// rest.
std::string CaptionRest(const std::string& title) {
  std::string t = title.substr(0, 180);
  const auto blank = t.find(' ');
  if (blank == std::string::npos) return {};
  return t.substr(blank, 150);
}

// The folder part of a table path, up to and including its last '\\', '/'
// or ':'.
std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// MakeDatabaseReport takes the table path in GBK, while the table holds it as a host path, hence
// the conversion here.
void Report(document::CEFADDoc& doc, database::DbfTable& table, const std::string& samplePath) {
  MakeDatabaseReport(doc, platform::Utf8ToGbk(table.FileName().string()), table, samplePath);
}

}  // namespace

// Returned by reference, so a caller can put another command in place of Report; both report
// starts in OpenDatabaseTable go through it.
DatabaseReportCommand& TheDatabaseReportCommand() {
  static DatabaseReportCommand command = Report;
  return command;
}

RecordWriteWatcher& TheRecordWriteWatcher() {
  static RecordWriteWatcher watcher;
  return watcher;
}

// Returns the zero-based record the dialog is to stand on. The record count itself is a valid
// result and means the append place; -1 means leave for the report.
int OnTableRecordRequest(database::DbfTable& table, dialogs::RecordEntryRequest& r) {
  const int count = static_cast<int>(table.RecordCount());
  int current = r.currentRecord;
  const int before = current;
  const std::uint32_t countBefore = table.RecordCount();
  // After a failed search or read the table's buffer is loaded again for the position that is
  // kept. The append place has no record to read, so nothing happens there.
  auto reread = [&] {
    if (current < count) table.ReadRecord(current);
  };
  auto notFound = [](const char* utf8) {
    platform::AfxMessageBox(platform::Utf8ToGbk(utf8), platform::MB_OK | platform::MB_ICONEXCLAMATION);
  };
  switch (r.code) {
    case -1:
      // A failed write is reported by the dialog, which keeps the values.
      if (!table.IsExtended() && table.WriteRecord(current, false) != database::kDbfOk) r.writeFailed = 1;
      // Called after a failed write too, with r.writeFailed already set.
      if (const RecordWriteWatcher& watcher = TheRecordWriteWatcher()) watcher(table, r);
      break;
    case 1:
      if (r.searching) {
        // The search starts one record before the current one, so a current record that matches is
        // not found again.
        const int found = database::SearchTableRecords(current - 1, 0, -1, r.searchMask, table);
        if (found < 0) {
          notFound("向上搜索:未找到");
          reread();
        } else {
          current = found;
        }
      } else if (current > 0) {
        // The position moves only when the read succeeded, so that it and the record in the buffer
        // stay in step.
        if (table.ReadRecord(current - 1) == database::kDbfOk) --current;
        else reread();
      }
      break;
    case 2:
      if (r.searching) {
        const int found = database::SearchTableRecords(current + 1, count - 1, 1, r.searchMask, table);
        if (found < 0) {
          notFound("向下搜索:未找到");
          reread();
        } else {
          current = found;
        }
      } else if (current + 1 >= count) {
        if (current < count) {
          document::CurrentShell().Beep(2000, 200);
          current = count;  // the new-record place: the values shown wait to be appended
        }
      } else if (table.ReadRecord(current + 1) == database::kDbfOk) {
        ++current;
      } else {
        reread();
      }
      break;
    case 3: return -1;
    case 4: {
      // Searches the whole table from its first record, wherever the user stands. An empty table
      // has no valid range and counts as not found.
      const int found = count > 0 ? database::SearchTableRecords(0, count - 1, 1, r.searchMask, table) : -1;
      if (found < 0) {
        notFound("数据库中未找到");
        if (r.dialog) r.dialog->m_searchFailed = 1;
        reread();
      } else {
        current = found;
      }
      break;
    }
    default: break;
  }
  // The count is compared as well as the position: an append at position 25 leaves the position at
  // 25 but raises the count to 26, and "New!26/25" has to become "26/26".
  if (r.dialog && (current != before || table.RecordCount() != countBefore)) {
    const bool fresh = static_cast<std::uint32_t>(current) >= table.RecordCount();
    r.dialog->SetTitle(CaptionFor(current, table.RecordCount(), fresh, CaptionRest(r.dialog->Title())));
  }
  return current;
}

// Adds to the box the field's values it lacks and leaves the entries it already has in place.
void FillTableFieldList(database::DbfTable& table, QComboBox& box, const dialogs::RecordEntryFillRequest& r) {
  std::vector<std::string> values;
  for (int i = 0; i < box.count(); ++i) values.push_back(platform::ToGbk(box.itemText(i)));
  std::vector<std::string> found;
  database::CollectFieldValues(table, r.field, found);
  for (const std::string& v : found) {
    if (std::find(values.begin(), values.end(), v) != values.end()) continue;
    // Placed among the list's entries by the same order.
    std::vector<std::string> sorted = values;
    database::InsertSortedUnique(sorted, v);
    // The place in the sorted copy serves as the box index, which holds only while values mirrors
    // the box entry for entry. With A and C listed, B goes to index 1.
    const auto at = std::find(sorted.begin(), sorted.end(), v) - sorted.begin();
    box.insertItem(static_cast<int>(at), platform::FromGbk(v));
    values = std::move(sorted);
  }
}

void WarnOfMissingRecords(const database::DbfTable& table) {
  const std::string warning = table.RecordCountWarning();
  if (!warning.empty()) platform::AfxMessageBox(warning, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void OpenDatabaseTable(document::CEFADDoc& doc, const std::string& tablePath, const std::string& samplePath,
                       QWidget* parent) {
  // With both paths given, the report starts without a dialog, and a table that cannot be read
  // ends the call silently.
  if (!tablePath.empty() && !samplePath.empty()) {
    // The report named at start-up.
    platform::CFile file;
    if (!file.Open(HostPath(tablePath), platform::CFile::modeRead)) return;
    database::DbfTable table(HostPath(tablePath));
    if (table.ReadHeader(file) != database::kDbfOk || table.ReadRecord(0) != database::kDbfOk) return;
    WarnOfMissingRecords(table);
    std::string sample = samplePath;
    // A bare sample name is looked for beside the table: "A.SAM" with "C:\DATA\A.DBF" becomes
    // "C:\DATA\A.SAM".
    if (sample.find_first_of("\\:/") == std::string::npos) sample = FolderOf(tablePath) + sample;
    TheDatabaseReportCommand()(doc, table, sample);
    return;
  }
  // Static, so the next call's file chooser starts in the folder used last, even if the file
  // chosen there could not be read.
  static std::string rememberedFolder;
  for (;;) {
    std::string path = tablePath;
    if (path.empty()) {
      auto chosen = document::CurrentShell().ChooseFileToOpen({}, platform::Utf8ToGbk("数据库文件(*.dbf)|*.dbf||"),
                                                              rememberedFolder);
      if (!chosen) return;
      path = *chosen;
      rememberedFolder = FolderOf(path);
    }
    // A table named by the caller is tried once. Without a name the loop asks for another table
    // after each one, until the user cancels or a report was started.
    bool stop = !tablePath.empty();
    {
      // The file is declared before the table and so outlives it; both are gone before the next
      // file is asked for.
      platform::CFile file;
      if (file.Open(HostPath(path), platform::CFile::modeRead)) {
        database::DbfTable table(HostPath(path));
        if (table.ReadHeader(file) == database::kDbfOk && table.ReadRecord(0) == database::kDbfOk) {
          WarnOfMissingRecords(table);
          // The callbacks hold the table by reference, which is valid because the dialog is
          // destroyed first. The blanks before the path are what CaptionRest later looks for.
          dialogs::RecordEntryDialog dialog(
              CaptionFor(0, table.RecordCount(), false, "  " + path), &doc, table, 0,
              [&table](void*, dialogs::CArrowMoveComboBox& box, dialogs::RecordEntryFillRequest& r) {
                FillTableFieldList(table, box, r);
              },
              [&table](void*, dialogs::RecordEntryRequest& r) { return OnTableRecordRequest(table, r); }, parent);
          dialog.SetButton(8, true, platform::Utf8ToGbk("报表(&T)"));
          dialog.SetButton(6, true);
          dialog.SetButton(7, true);
          dialog.SetButton(10, true);
          // Follows the rule in OnTableRecordRequest, which does not write extended tables.
          dialog.SetButton(1, !table.IsExtended());
          dialog.m_closeAfterWrite = 0;
          dialog.m_minWidth = 10;
          dialog.exec();
          // A negative record is the request for the report. The table is still open here, and the
          // empty sample path makes the report command ask for a sample.
          if (dialog.m_currentRecord < 0) {
            TheDatabaseReportCommand()(doc, table, {});
            stop = true;
          }
        }
      }
    }
    if (stop) return;
  }
}

}  // namespace app
