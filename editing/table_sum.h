// Sum-Of-Tables ("将一个或多个文件中的表格数据叠加到当前文件的表格中"):
// the table data of other documents is added, cell by cell, into the tables
// of the current document: the tables are paired in order and the numbers
// of every data row are added into the matching row. A line reporting each
// file and its outcome is appended to the current document.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace editing {

// The command: asks for the files and adds each; afterwards the cursor is
// on the last line, column 0.
void SumOfTables(document::CEFADDoc& doc, int& line, int& column);

// The file choice of the command (several files at once): the chosen paths
// (GBK), none when cancelled. The windows install a dialog; without one the
// shell's single-file dialog answers.
using TableFilesChooser = std::function<std::optional<std::vector<std::string>>(
    std::string_view title, std::string_view filter, std::string_view initialFolder)>;
TableFilesChooser& TheTableFilesChooser();

// Opens the file as a document and adds its tables into this one, in one
// undo record; non-zero when they were added only in part (the remaining
// files are then left out).
int AddTablesFromFile(document::CEFADDoc& doc, std::string_view path, int& line, int& column);

// Adds the tables of `other` into this document's tables and appends the
// report line. 1 when the addition stopped early (`message` says why).
int AddTableData(document::CEFADDoc& doc, const document::CEFADDoc& other, std::string& message, std::string_view path);

// Adds (sign 1) or subtracts (-1) the cells of row `source` to those of row
// `target`: 0 when every cell was done; -1 when the source row has fewer
// cells; else the share of mismatched cells in per cent.
int AddTableRows(std::string& target, std::string_view source, int sign);

// Writes target + sign * source into the target cell text, right-aligned in
// `width` columns ("*" all over when the sum does not fit).
void AddCellValue(std::string& target, std::string_view source, int width, int sign);

// Appends the error-column note "错误列:C<n>" (or ",C<n>") to the row.
void NoteErrorColumn(std::string& row, int column);

// -1 text, 0 empty or blank, 1 a number ("$0123456789.,+-" and exponents).
int ClassifyNumericCell(std::string_view cell);

}  // namespace editing
