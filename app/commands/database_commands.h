// The Dbf-File command: a dBASE table chosen by the user (or named by the
// caller) shown record by record in the record entry dialog, where records
// are read, written, appended and searched, and from which the database
// report starts.
#pragma once

#include <functional>
#include <string>

class QComboBox;
class QWidget;

namespace database {
class DbfTable;
}
namespace dialogs {
struct RecordEntryRequest;
struct RecordEntryFillRequest;
}  // namespace dialogs
namespace document {
class CEFADDoc;
}

namespace app {

// CEFADDoc::OpenDatabaseTable: tablePath and samplePath are GBK; an empty
// table path asks for tables until the user cancels; a sample path with a
// table path starts the report at once.
void OpenDatabaseTable(document::CEFADDoc& doc, const std::string& tablePath, const std::string& samplePath,
                       QWidget* parent = nullptr);

// CEFADDoc::OnTableRecordRequest: the dialog's navigation and writing.
int OnTableRecordRequest(database::DbfTable& table, dialogs::RecordEntryRequest& request);

// Told after each write the record entry dialog asked for, with the table
// and the request (the record written and the dialog, which still shows the
// values it wrote): a tool that follows the writes (the command walk)
// compares each one when it happens. Unset by default.
using RecordWriteWatcher = std::function<void(const database::DbfTable&, const dialogs::RecordEntryRequest&)>;
RecordWriteWatcher& TheRecordWriteWatcher();

// Tells the user when the table's header claims more records than its file
// holds (the table then has only those it holds).
void WarnOfMissingRecords(const database::DbfTable& table);
// CEFADDoc::FillTableFieldList: a character field's distinct values.
void FillTableFieldList(database::DbfTable& table, QComboBox& box, const dialogs::RecordEntryFillRequest& request);

// The database report of an open table (with a sample file, or none).
using DatabaseReportCommand =
    std::function<void(document::CEFADDoc& doc, database::DbfTable& table, const std::string& samplePath)>;
DatabaseReportCommand& TheDatabaseReportCommand();

}  // namespace app
