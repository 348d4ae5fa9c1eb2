// Table data tools: commands on the data of tables drawn with table-line
// characters, where a column is the stretch between the same two vertical
// rules on every row (cells that start at the same display column and have
// the same width). Next-SL and Next-DL walk down a column to the next same
// or different cell; Caculate inside a cell, Label, Same-Data and Sort-Total
// list rows in the list viewer (or append the list to the temporary list
// document "EFADLIST.TMP"); Make-Total inserts subtotal and total rows;
// Del-- and Deal-- over a temporary block delete or insert ruled lines;
// Resu-line brings back the last killed line.
//
// Cells are compared by their key: the cell's bytes without codes, soft
// spaces and the blanks that do not stand between two letters or digits.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace document {
class CEFADDoc;
}

namespace editing {

// --- the list viewer ---------------------------------------------------------
// One entry of a list: its text and the line index of the row it came from.
struct ListViewerItem {
  std::string text;
  int line = 0;
};
// What the list commands show: the caption, the entries, whether the
// button that saves the list into the list document is offered, and
// whether the viewer shows the entries sorted by their text.
struct ListViewerRequest {
  std::string caption;
  bool offerSave = false;
  bool sorted = false;
  std::vector<ListViewerItem> items;
};
// The list viewer's answer: the chosen index into the request's entries
// (-1 none, -2 the save button), whatever order they were shown in, and the
// chosen entry's line.
struct ListViewerAnswer {
  int index = -1;
  int line = 0;
};
// The list viewer dialog, installed by the windows; without one every list
// is cancelled.
using ListViewer = std::function<ListViewerAnswer(document::CEFADDoc& doc, const ListViewerRequest& request)>;
ListViewer& TheListViewer();
// Where a file-mode list goes: the list document "EFADLIST.TMP" of the
// temporary folder by default (CEFADDoc::OpenHelperDocument); tests put
// their own document in its place.
using ListDocumentOpener = std::function<document::CEFADDoc*(document::CEFADDoc& doc)>;
ListDocumentOpener& TheListDocumentOpener();

// The fill routines. List mode (listDoc null) fills `items`; file mode
// appends the header and the list to `listDoc`.
struct ListFillContext {
  int cellDisplayColumn = 0;  // 0-based display column of the cursor cell's start
  int cellWidth = 0;
  std::string key;         // the cursor cell's key, or the search text
  bool labelMode = false;  // Label with an empty answer
  int firstLine = 0;       // the range of Same-Data and Sort-Total
  int lastLine = 0;
  document::CEFADDoc* listDoc = nullptr;
};
void FillColumnTextList(document::CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context);
void FillLabelList(document::CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context);
void FillSameDataList(document::CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context);
void FillCategoryList(document::CEFADDoc& doc, std::vector<ListViewerItem>& items, const ListFillContext& context);

// --- the commands ------------------------------------------------------------
// Resu-line: a copy of the last killed line goes before the line. 1 when a
// line was restored, 0 when none was killed.
int RestoreKilledLine(document::CEFADDoc& doc, int line);
// Next-SL (wanted 0) and Next-DL (wanted 1): the cursor goes down its column
// to the first cell that is the same as (or different from) its own. The
// cell's column number, 0 when none ("未找到") or outside a cell.
int NextSameOrDifferentRow(document::CEFADDoc& doc, int& line, int& column, int wanted);
// Caculate inside a cell: lists the texts of the cursor's column; the one
// chosen replaces the cursor cell.
void PickColumnText(document::CEFADDoc& doc, int& line, int& column);
// Label: lists the lines holding a text (or the label lines); 1 when the
// cursor is to move to the chosen one.
int GoToLabel(document::CEFADDoc& doc, int& line, int& column);
// Same-Data: lists the rows whose cell in the cursor's column is the same
// as the cursor cell; 1 when the cursor is to move.
int ExtractSameData(document::CEFADDoc& doc, int& line, int& column);
// Sort-Total: sums the rows by the category of the cursor's column; 1 when
// an item was chosen.
int SumByCategory(document::CEFADDoc& doc, int line, int column);
// Make-Total: a subtotal row (a total row on the bottom rule) above the
// cursor line with the sums of the columns right of the cursor. 1 done, 0
// refused.
int MakeTotals(document::CEFADDoc& doc, int& line, int& column);
// Del-- over a temporary block: deletes the inner ruled lines of the block.
void DeleteRulesInBlock(document::CEFADDoc& doc);
// Deal-- over a temporary block: a thin ruled line between every two
// adjacent table rows of the block.
void RuleRowsInBlock(document::CEFADDoc& doc);
// Appends a line (its line-end byte, then the text) at the end.
void AppendLine(document::CEFADDoc& doc, std::string_view line);

}  // namespace editing
