// The database report command: the report of an open dBASE table made from
// a sample template (chosen, or written for the table when new), with the
// user's report options, into a numbered temporary document "EFADDB??.TMP"
// that the user sees as an ordinary document window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace database {
class DbfTable;
class DbfRecord;
}  // namespace database
namespace dialogs {
struct ReportFieldDialogStep;
}
namespace document {
class CEFADDoc;
}

namespace app {

// CEFADDoc::MakeDatabaseReport: tablePath and samplePath are GBK (an empty
// sample path lets the user choose one). -1 when the sample chooser was
// cancelled, else 0; the report is the open temporary document.
int MakeDatabaseReport(document::CEFADDoc& doc, const std::string& tablePath, database::DbfTable& table,
                       const std::string& samplePath, QWidget* parent = nullptr);

// The field-dialog callbacks: which fields go into the report (the buffer
// holds one byte a column, index 0 the record number), and how character
// fields wrap (the first checked entry of six: 0 the user sets the widths,
// n = 1..5 wrap into n lines). tableWidths holds the table width of each
// wrap choice 1..5.
void SelectReportFields(document::CEFADDoc& doc, dialogs::ReportFieldDialogStep& step);
void ChooseFieldWrapping(document::CEFADDoc& doc, dialogs::ReportFieldDialogStep& step,
                         const std::vector<int>& tableWidths);

// The width rules of a new template.
// A character field wider than 3 bytes is wide.
bool IsWideCharacterField(const database::DbfRecord& fields, int field);
// Column widths: the record number 6, each field its width, date fields 10,
// memo fields 40.
std::vector<int> ReportColumnWidths(const database::DbfRecord& fields);
// 2 (10 with the record-number column) plus the even width + 2 of every
// chosen column.
int ReportTableWidth(const std::vector<std::uint8_t>& chosen, const std::vector<int>& widths);
// The width of a wide field wrapped into at most n lines (n >= 2).
int WrappedFieldWidth(int width, int lines);

// The sample name proposed for a table: its file name with the extension
// "SAM"; empty when the path names no folder.
std::string ProposedSampleName(const std::string& tablePath);
// The first "EFADDB01.TMP" .. "EFADDB99.TMP" in the folder that is not open
// as a document; empty when all are.
std::filesystem::path ReportTempName(const document::CEFADDoc& doc, const std::filesystem::path& folder);

}  // namespace app
