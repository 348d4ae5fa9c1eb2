// The table builder of the RTF reader: the rows of an RTF table, with their
// cell definitions and cell text, become rows and rules of table-line
// characters. Rows that start a vertical merge are held until the merge
// ends; the last row line of a table is kept back, without its line end, so
// that the next row shares its rule and the table is closed by ordinary text
// or the end of the input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace document::rtf {

// Table row properties (reset by "trowd").
struct RowProps {
  int gap = 108, left = -108, height = 0, keep = 0;
};
// Properties of the next cell definition (reset after each "cellx").
struct CellProps {
  bool mergeFirst = false, merge = false;
  int direction = 0;
};
struct CellDef {
  CellProps props;
  int right = 0;                     // twips
  int firstLine = 0, lineCount = 0;  // the cell's lines among the row's cell lines
};

// What the table builder asks of the reader's output.
class TableOutput {
 public:
  // The last byte written to the reader's line buffer.
  virtual int LastByte() const = 0;
  virtual void SetLastByte(int c) = 0;
  // A byte into the line buffer: a line end stores the line.
  virtual void LineByte(int c) = 0;
  // Bytes appended to the line buffer as they are.
  virtual void AppendToLine(std::string_view bytes) = 0;
  // A code written through the reader's character output.
  virtual void WriteCode(int cls, int parameter) = 0;
  // A table line stored at once, with a hard return.
  virtual void StoreTableLine(std::string text) = 0;
  // The last row line, kept back in the line buffer without its line end.
  virtual void KeepRowLine(std::string text) = 0;
  virtual bool TargetIsEmpty() const = 0;
  // A cell text line taken from the input, converted as ordinary text is.
  virtual void ConvertCellLine(std::string& text) = 0;
  // The table has been closed: the last written values start again.
  virtual void TableClosed() = 0;

 protected:
  ~TableOutput() = default;
};

class TableBuilder {
 public:
  explicit TableBuilder(TableOutput& out) : out_(out) {}

  bool InRow() const { return inRow_; }
  // Text goes into the cell text ("intbl" came, the row has not ended).
  bool InTable() const { return inTable_; }
  void SetInTable() { inTable_ = true; }
  // The row properties being defined (those of a repeated definition go
  // nowhere: the row keeps its own).
  RowProps& Row() { return redefined_ ? repeatedRow_ : row_; }
  CellProps& Cell() { return cell_; }

  // "trowd": 0, or ecNoEndTabRow while a row is open. Some writers repeat
  // the definition of the open row just before its "row": that is accepted,
  // and until "row" comes, anything else of the row is ecNoEndTabRow.
  int StartRow();
  bool RowRedefined() const { return redefined_; }
  // "cellx": a cell definition ending at `right` twips.
  void DefineCell(int right);
  // "cell": the cell's text ends; 0, ecUseCellBeforeDef or ecNoEndTabRow.
  int EndCell();
  // "row": the row is built and written (or held for a merge).
  void EndRow();

  // A byte of cell text: a tab is a blank, other control bytes are dropped;
  // 0, line feed and carriage return end a cell text line.
  void CellByte(int c);

  // Whether table lines are held or kept back, waiting to be written.
  bool HasPendingOutput() const { return keptPending_ || !heldRows_.empty(); }
  // Writes the held rows and closes the table with its bottom rule.
  void Close();
  // At the end of the input: an unfinished row's text is written as ordinary
  // lines, so that nothing read is lost. True when there was one.
  bool WriteUnfinishedRow();

 private:
  struct Cursor;
  // The next piece of the cell's text fitted to the width, padded by its
  // alignment.
  static std::string NextPiece(Cursor& c, int width);

  void EndCellLine();
  void ClearRow();
  void WriteCellLinesAsText(const std::vector<std::string>& pending);
  void BuildRow();
  void WriteHeldRows();
  void DrawBesideMergedCells(const std::vector<int>& widths, const std::vector<std::pair<int, int>>& walls,
                             const std::vector<bool>& mergedAbove, std::vector<Cursor>& cursors);
  void WriteTableLines(const std::vector<std::string>& rows, const std::vector<std::pair<int, int>>& merged);

  TableOutput& out_;
  bool inRow_ = false;
  bool inTable_ = false;
  bool redefined_ = false;  // the open row's definition came again
  RowProps row_;
  RowProps repeatedRow_;
  CellProps cell_;
  std::vector<CellDef> defs_;
  std::size_t cellsUsed_ = 0;
  int nextUnassigned_ = 0;
  std::vector<std::string> cellLines_;
  std::string cellText_;
  std::size_t cellBytes_ = 0;
  bool keptPending_ = false;  // the last row line waits, without its line end
  std::string keptLine_;
  // Lines of rows that start a vertical merge, held until a row without
  // one, and the columns left open over merged cells above the first of them.
  std::vector<std::string> heldRows_;
  std::vector<std::pair<int, int>> heldMerged_;
  bool closing_ = false;
};

}  // namespace document::rtf
