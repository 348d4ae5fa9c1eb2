/*
 * Adds the tables of chosen files, number by number, into the tables of the current document.
 * SumOfTables gets the paths and hands them one by one to AddTablesFromFile, which opens the file
 * and keeps the change in one undo record. AddTableData then walks both documents in step, pairing
 * tables and rows, and AddTableRows adds the cells of one row, with ClassifyNumericCell deciding
 * which cells may be added. Outcomes travel back as return codes: a row result of -1 or above 60
 * stops the file, and a stopped file ends the command. Sums written before a stop stay in the
 * document.
 */
#include "editing/table_sum.h"
#include "editing/line_access.h"

#include "editing/table_records.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"
#include "textcore/formula.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/numbers.h"
#include "textcore/table_lines.h"

namespace editing {

using document::CEFADDoc;

namespace {

// The text must end in "C": NoteErrorColumn takes the last byte of the marker as the start of its
// list of columns.
const std::string& ErrorColumnMarker() {
  static const std::string text = platform::G("错误列:C");
  return text;
}

// The row kind for pairing two tables: 3 counts as 8 and 6 as 7.
int PairKind(std::string_view line) {
  // The mapping lets an empty row pair with a filled one. A mixed rule comes out as mixed text, so
  // AddTableData adds its cells too.
  const int kind = textcore::ClassifyTableRow(line, nullptr);
  if (kind == textcore::kRowMixedRule) return textcore::kRowMixedText;
  if (kind == textcore::kRowEmpty) return textcore::kRowText;
  return kind;
}

void Message(const std::string& text) { platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION); }

std::string Missing(std::string_view path) { return std::string(path) + platform::G(" 文件不存在!"); }

// The n-th cell (1-based) of a row: width, start and byte length.
struct RowCell {
  // AddTableRows takes a width below 2 as "no such cell". The width pads the sum, while start and
  // length cut the cell's bytes out of the row.
  int width = 0;
  int start = 0;
  int length = 0;
};
RowCell NthCell(std::string_view row, int n) {
  RowCell c;
  int startColumn = 0;
  c.width = textcore::FindTableCellByIndex(row, n, &startColumn, &c.start, &c.length);
  return c;
}

}  // namespace

// The one shared chooser starts empty and is returned by reference, so assigning to the result
// installs a dialog.
TableFilesChooser& TheTableFilesChooser() {
  static TableFilesChooser chooser;
  return chooser;
}

int ClassifyNumericCell(std::string_view cell) {
  std::string text(cell);
  textcore::StripControlCodes(text, false);
  static constexpr std::string_view kNumberChars = "$0123456789.,+-";
  bool number = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (textcore::IsBlank(b)) continue;
    if (b >= 0x80) return -1;
    if (kNumberChars.find(static_cast<char>(b)) != std::string_view::npos) {
      number = true;
      continue;
    }
    // The exponent letter needs a sign right after it: "1E+5" gives 1, but "1E5" gives -1.
    const bool exponent = (b == 'E' || b == 'D' || b == 'e' || b == 'd') && i + 1 < text.size() &&
                          (text[i + 1] == '+' || text[i + 1] == '-');
    if (!exponent) return -1;
  }
  return number ? 1 : 0;
}

void NoteErrorColumn(std::string& row, int column) {
  // Only the note is dropped for so long a row; AddTableRows still counts the mismatch.
  if (row.size() > 1998) return;
  std::string item = "C";
  item += std::to_string(column);
  const std::size_t marker = row.find(ErrorColumnMarker());
  if (marker == std::string::npos) {
    row += ErrorColumnMarker() + std::to_string(column);
    return;
  }
  // Already noted?
  const std::size_t listStart = marker + ErrorColumnMarker().size() - 1;  // at the first "C"
  // Whole items are compared, so with "C12" in the list column 1 is still new and is added as
  // ",C1".
  std::size_t at = listStart;
  while (at < row.size()) {
    std::size_t end = row.find(',', at);
    if (end == std::string::npos) end = row.size();
    if (row.compare(at, end - at, item) == 0) return;
    if (end >= row.size()) break;
    at = end + 1;
  }
  row += "," + item;
}

void AddCellValue(std::string& target, std::string_view source, int width, int sign) {
  const double sum = textcore::ParseNumericText(target) + sign * textcore::ParseNumericText(source);
  std::string text = textcore::FormatNumberShort(sum, 15);
  // A negative width would turn into a huge size in the casts below.
  width = std::max(width, 0);
  // A sum of four characters becomes "***" in width 3 and gets two leading blanks in width 6.
  if (static_cast<int>(text.size()) > width) text.assign(static_cast<std::size_t>(width), '*');
  else text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  target = std::move(text);
}

// The target row sets how many cells are visited; further source cells are ignored. On -1 the
// cells before the missing one have already been added.
int AddTableRows(std::string& target, std::string_view source, int sign) {
  int mismatches = 0;
  int cells = 0;
  for (int n = 1;; ++n) {
    // Looked up afresh on each turn, because a replaced cell can change its byte length and move
    // the cells after it.
    const RowCell t = NthCell(target, n);
    if (t.width < 2) break;
    ++cells;
    const RowCell s = NthCell(source, n);
    if (s.width < 2) {
      NoteErrorColumn(target, n);
      return -1;
    }
    const std::string_view targetCell =
        std::string_view(target).substr(static_cast<std::size_t>(t.start), static_cast<std::size_t>(t.length));
    const std::string_view sourceCell =
        source.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length));
    const int tc = ClassifyNumericCell(targetCell);
    const int sc = ClassifyNumericCell(sourceCell);
    // Nothing to add: neither cell is a number, or a number meets an empty source. An empty target
    // with a numeric source goes on and receives the number.
    if ((tc <= 0 && sc <= 0) || (tc == 1 && sc == 0)) continue;
    if ((tc == 1 && sc == -1) || (tc == -1 && sc == 1)) {
      NoteErrorColumn(target, n);
      ++mismatches;
      continue;
    }
    if (tc < 0 || sc != 1) continue;
    std::string sum(targetCell);
    AddCellValue(sum, sourceCell, t.width, sign);
    // The cell's codes stay where they stand; the sum takes the place of
    // its first other character and the rest of the old text goes.
    std::string rebuilt;
    bool placed = false;
    for (std::size_t i = 0; i < targetCell.size();) {
      // Stepping by whole characters keeps the second byte of a pair from being read as the start
      // of a code.
      const std::size_t len = textcore::UnitLength(targetCell, i);
      if (len == 2 && textcore::IsControlCodeAt(targetCell, i)) {
        rebuilt.append(targetCell.substr(i, 2));
      } else if (!placed) {
        rebuilt += sum;
        placed = true;
      }
      i += len;
    }
    // The cell was empty or held codes only, so the sum goes behind them.
    if (!placed) rebuilt += sum;
    target.replace(static_cast<std::size_t>(t.start), static_cast<std::size_t>(t.length), rebuilt);
  }
  if (mismatches == 0) return 0;
  // Rows of one or two cells give 1, which marks an error but can't reach the caller's limit of
  // 60.
  if (cells < 3) return 1;
  // The divisor is one more than the cell count: 2 mismatches in 4 cells give 200 / 5 = 40, and 4
  // in 4 give 80.
  return static_cast<int>(std::lround(mismatches * 100.0 / (cells + 1)));
}

int AddTableData(CEFADDoc& doc, const CEFADDoc& other, std::string& message, std::string_view path) {
  bool stopped = false;
  bool errors = false;
  int otherLine = 0;
  for (int l = 0; l < doc.m_lines.GetSize() && !stopped; ++l) {
    if (textcore::ClassifyTableRow(LineText(doc, l), nullptr) != textcore::kRowTopRule) continue;
    // The other document's next table.
    int ol = otherLine;
    while (LineExists(other, ol) && textcore::ClassifyTableRow(LineText(other, ol), nullptr) != textcore::kRowTopRule)
      ++ol;
    // When the other document runs out of tables, the remaining ones here stay as they are, and
    // this isn't a stop.
    if (!LineExists(other, ol)) break;
    int tl = l + 1, sl = ol + 1;
    for (; LineExists(doc, tl) && LineExists(other, sl); ++tl, ++sl) {
      const int tk = PairKind(LineText(doc, tl));
      const int sk = PairKind(LineText(other, sl));
      if (tk != sk) {
        message = platform::G(" 表格行数不匹配!");
        stopped = true;
        break;
      }
      // Both rows have the same kind here, so one test ends both tables.
      if (tk < textcore::kRowMixedRule || tk > textcore::kRowMixedText || tk == textcore::kRowBottomRule) break;
      if (tk != textcore::kRowText && tk != textcore::kRowMixedText) continue;
      std::string row(LineText(doc, tl));
      const int result = AddTableRows(row, LineText(other, sl), 1);
      const int length = static_cast<int>(LineText(doc, tl).size());
      // Written back before the result is examined, so the error-column note and partial sums are
      // kept even when the row stops the file.
      doc.ReplaceText(tl, 1, length, row.data(), static_cast<int>(row.size()));
      if (result == -1) {
        message = platform::G(" 表格少列!");
        stopped = true;
        break;
      }
      if (result > 60) {
        message = platform::G(" 有太多的数据类型不匹配!");
        stopped = true;
        break;
      }
      if (result > 0) errors = true;
    }
    // Both searches resume behind the rows just walked, which pairs the first table with the
    // first, the second with the second.
    otherLine = sl + 1;
    l = tl;
  }
  std::string report(path);
  report += stopped ? platform::G(" 只叠加一半.") : platform::G(" 已加入此文件.");
  if (!stopped && errors) report += platform::G("有错误列");
  textcore::ExtractPlainText(report, false);
  // Appended after the walk, so the report isn't scanned as part of the tables.
  doc.InsertText(doc.m_lines.GetSize(), 0, report);
  return stopped ? 1 : 0;
}

int AddTablesFromFile(CEFADDoc& doc, std::string_view path, int& line, int& column) {
  document::DocumentList* list = doc.GetDocList();
  if (!list) {
    Message(Missing(path));
    return 0;
  }
  // A document the user has open stays open afterwards.
  const bool wasOpen = list->FindDocument(path) != nullptr;
  document::ApplicationState& app = document::TheAppState();
  const bool wasOpeningHelper = app.openingHelperDocument;
  // Set only while the file opens; the former value is put back afterwards, which keeps nested use
  // intact.
  app.openingHelperDocument = true;
  auto* other = dynamic_cast<CEFADDoc*>(list->OpenDocumentFile(path, false));
  app.openingHelperDocument = wasOpeningHelper;
  if (!other) {
    Message(Missing(path));
    return 0;
  }
  other->m_addToRecentList = 0;
  // The current document can't be added to itself; returning 0 lets the next file go on.
  if (other == &doc) return 0;
  std::string message;
  doc.BeginUndoRecord(line, static_cast<std::int16_t>(column));
  const int stopped = AddTableData(doc, *other, message, path);
  // Read after the report line was appended, so the cursor and the undo record end on that line.
  line = doc.m_lines.GetUpperBound();
  column = 0;
  doc.EndUndoRecord(line, column);
  if (stopped) {
    other->ResetLayout();
    Message(std::string(path) + message);
  }
  // A document the user had open, or one with changes, is left open.
  if (!wasOpen && !other->IsModified()) list->Close(other);
  return stopped;
}

void SumOfTables(CEFADDoc& doc, int& line, int& column) {
  int counter = 0, first = 0, topRule = 0, last = 0;
  // At least one data row must exist here before any file is asked for.
  if (FindTableDataRows(doc, counter, first, topRule, last, false) < 0) {
    Message(platform::G("当前文件中没有表格! \r\r应先调入其中的一个文件并改名存盘."));
    return;
  }
  const std::string title = platform::G("请选择 参与叠加的表格 文件(一次可多选):");
  const std::string filter = platform::G("EFAD文件(*.vtd)|*.vtd|所有文件(*.*)|*.*||");
  std::string folder;
  if (!doc.GetPathName().empty()) {
    const std::filesystem::path p(platform::GbkToUtf8(doc.GetPathName()));
    folder = platform::Utf8ToGbk(p.parent_path().string());
  }
  std::optional<std::vector<std::string>> files;
  // An empty chooser tests false, and the shell's dialog then supplies a single path.
  if (TableFilesChooser& chooser = TheTableFilesChooser()) {
    files = chooser(title, filter, folder);
  } else if (auto one = document::CurrentShell().ChooseFileToOpen(title, filter, folder)) {
    files = std::vector<std::string>{*one};
  }
  if (!files) return;
  for (const std::string& path : *files) {
    std::error_code ec;
    // With the error code the check doesn't throw; a failed check counts as missing. Files added
    // before this one keep their effect.
    if (!std::filesystem::exists(std::filesystem::path(platform::GbkToUtf8(path)), ec)) {
      Message(Missing(path));
      return;
    }
    if (AddTablesFromFile(doc, path, line, column)) break;
  }
  line = doc.m_lines.GetUpperBound();
  column = 0;
}

}  // namespace editing
