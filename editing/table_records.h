// Table rows as records: the header rows and column titles of a ruled
// table, the field type a column's cells show, the first data row of a
// table, the record of a row and the rows that match search values. The
// Line-Record command shows the records in the record entry dialog; the
// To-dbf command appends them to a dBASE table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace database {
class DbfRecord;
}
namespace document {
class CEFADDoc;
}

namespace editing {

// The header of the table above `row`: the first header line and the
// header end (the header rows are the lines from the first up to, not
// including, the end).
struct TableHeader {
  int firstLine = 0;
  int end = 0;
};
TableHeader FindTableHeader(const document::CEFADDoc& doc, int row);

// Columns are 1-based display columns of a cell's first character.
//
// CEFADDoc::CollectColumnTitle: the squeezed texts of the column's cells in
// the header rows, the upper line's first, at most 32 bytes.
std::string CollectColumnTitle(const document::CEFADDoc& doc, int column, int firstHeaderLine, int headerEnd);

// CEFADDoc::DetectColumnFieldType: 'N' (with its decimals), 'D' or 'C' by
// the cells of the column (same start and width) in at most 32 rows from
// `row` upward, not above the header end.
char DetectColumnFieldType(const document::CEFADDoc& doc, int row, int column, int width, int headerEnd, int& decimals);
// The type one cell text shows: 'N' with its decimals, 'D', 'C', or 0 for an
// empty cell.
char CellFieldType(std::string_view text, int& decimals);

// CEFADDoc::FindTableDataRows: the first data row below a middle rule in the
// block's lines (useBlock and a block) or the whole text; -1 when none.
// firstLine and lastLine receive the range searched, firstTopRule the first
// top rule's line (-1 when none).
int FindTableDataRows(const document::CEFADDoc& doc, int& headerCounter, int& firstLine, int& firstTopRule,
                      int& lastLine, bool useBlock);

// The fields of the row's cells (title, width, type and decimals), for the
// record entry of `row`. False when the row has no cell.
bool BuildRowRecord(const document::CEFADDoc& doc, int row, database::DbfRecord& record);

// CEFADDoc::FindRecordRow: the first line from `start` towards `end` (step
// +1 or -1) whose cells at the criteria fields' places (taken from the
// current line) hold the record's squeezed values (ASCII case ignored, a
// longer cell containing them) and that reads whole into the record's
// fields; -1 when none.
int FindRecordRow(const document::CEFADDoc& doc, int currentLine, int start, int end, int direction,
                  const std::vector<std::uint8_t>& flags, const database::DbfRecord& record);

// The distinct texts of the field's column (the cell at that place of the
// current line) over the document, sorted by bytes; stops after 500 ms.
std::vector<std::string> ColumnValueList(const document::CEFADDoc& doc, int currentLine, int field);

}  // namespace editing
