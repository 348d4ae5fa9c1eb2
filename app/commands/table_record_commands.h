// Line-Record: the table row at the cursor shown as a record in the record
// entry dialog ("表格格式录入对话框"), where rows are edited and written back,
// stepped through, inserted, appended past the table's end and found by
// example; the row shown is the temporary block. To-dbf: the table's data
// rows appended to a dBASE table.
#pragma once

#include <functional>
#include <string>

class QComboBox;
class QWidget;

namespace database {
class DbfRecord;
}
namespace dialogs {
struct RecordEntryRequest;
}
namespace document {
class CEFADDoc;
}

namespace app {

// Shows the row `line` of the document in its windows (block and caret).
using ShowRecordRow = std::function<void(int line)>;

// CEFADDoc::EnterTableRecords: line and column (in/out) end on the cell of
// the row last shown.
void EnterTableRecords(document::CEFADDoc& doc, int& line, int& column, const ShowRecordRow& show,
                       QWidget* parent = nullptr);
// CEFADDoc::RecordEntryAction: the line now current.
int RecordEntryAction(document::CEFADDoc& doc, dialogs::RecordEntryRequest& request, const ShowRecordRow& show);
// CEFADDoc::FillColumnValueList.
void FillColumnValueList(const document::CEFADDoc& doc, QComboBox& box, int field, int currentLine);

// CEFADDoc::TableToDbf: 0 done, -1 no table rows, -2 cancelled, -3 the
// table cannot be opened, -4 header error or no write permission, -5 the
// file cannot be created, -7 the header cannot be written, -8 the field
// lists do not agree.
int TableToDbf(document::CEFADDoc& doc);
// CEFADDoc::ChooseTargetTable: 1 an existing file, 2 a new name, -1
// cancelled; the chosen path (GBK) in `result`.
int ChooseTargetTable(const document::CEFADDoc& doc, const std::string& initialName, std::string& result);

}  // namespace app
