#include "editing/column_sum.h"
#include "editing/line_access.h"

#include <string>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/table_editing.h"
#include "textcore/formula.h"
#include "textcore/gbk_text.h"
#include "textcore/line_break.h"
#include "textcore/numbers.h"
#include "textcore/table_lines.h"

namespace editing {

using document::CEFADDoc;

namespace {

// A table column is widened at most this often for one total: a column that
// does not grow stops the widening.
constexpr int kMostWidenings = 64;

}  // namespace

void SumColumn(CEFADDoc& doc, int line, int column) {
  if (doc.m_blockLineCount < 1) doc.DropBlock();
  if (!doc.HasBlock()) return;
  // The caret's 1-based display column.
  const int displayColumn =
      LineExists(doc, line) ? textcore::DisplayWidth(LineText(doc, line), column) + 1 : column + 1;
  ConvertBlockType(doc, document::kLineBlock);

  double sum = 0;
  const int last = doc.m_blockFirstLine + doc.m_blockLineCount - 1;
  for (int l = doc.m_blockFirstLine; l <= last; ++l) {
    if (!LineExists(doc, l)) continue;
    const std::string_view text = LineText(doc, l);
    if (static_cast<int>(text.size()) <= column || textcore::FindText(text, kSubtotalMarker, false) >= 0) continue;
    int start = 0, length = 0;
    if (textcore::GetTableCell(text, displayColumn, &start, &length) > 0) {
      sum += textcore::ParseNumericText(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    } else {
      const int from = textcore::ColumnToOffset(text, displayColumn - 1, false);
      if (from < static_cast<int>(text.size()))
        sum += textcore::ParseNumericText(text.substr(static_cast<std::size_t>(from)));
    }
  }

  const int decimals = doc.AutoDecimals();
  std::string total = decimals >= 0 ? textcore::FormatFixed(sum, decimals) : textcore::FormatNumberShort(sum, 14);
  int start = 0, length = 0;
  int width = LineExists(doc, line) ? textcore::GetTableCell(LineText(doc, line), displayColumn, &start, &length) : 0;
  if (width >= 2) {
    const int needed = textcore::DisplayWidth(total);
    if (needed > width && decimals >= 0) {
      const std::string shorter = textcore::FormatNumberShort(sum, 14);
      if (shorter.size() < total.size()) total = shorter;
    }
    for (int step = 0; step < kMostWidenings && width < textcore::DisplayWidth(total); ++step) {
      int l = line;
      ResizeTableColumn(doc, l, column, 0, 0);
      const int widened = textcore::GetTableCell(LineText(doc, line), displayColumn, &start, &length);
      if (widened <= width) break;
      width = widened;
    }
    // A column that cannot be widened enough keeps its borders.
    if (textcore::DisplayWidth(total) > width) total.assign(static_cast<std::size_t>(width), '*');
    int n = -1;
    const int shift = textcore::AlignmentShift(total, width, 2, n);
    std::string written = total;
    if (shift > 0) written.insert(0, static_cast<std::size_t>(shift), ' ');
    const int writtenWidth = textcore::DisplayWidth(written);
    if (writtenWidth < width) written.append(static_cast<std::size_t>(width - writtenWidth), ' ');
    doc.ReplaceText(line, start + 1, length, written.data(), static_cast<int>(written.size()));
    return;
  }
  // Outside a cell the total goes in at the caret's display column, turned
  // into an offset on the line as it is stored (codes take bytes but no
  // column), never inside a double-byte character.
  int at = displayColumn - 1;
  if (LineExists(doc, line)) {
    const std::string_view text = LineText(doc, line);
    at = textcore::ColumnToOffset(text, displayColumn - 1, false);
    if (at < static_cast<int>(text.size()) && !textcore::IsCharBoundary(text, at)) --at;
    // Under the line lock the total never pushes a table line aside (the
    // caret on a rule or on a border is no place for it).
    const int rest = static_cast<int>(text.size()) - at;
    if (doc.m_lineLock && rest > 0 && textcore::FindTableLineChar(text, at, rest, textcore::kArmAny) >= 0) {
      document::CurrentShell().Beep(2000, 200);
      return;
    }
  }
  doc.InsertText(line, at, total + " ");
}

}  // namespace editing
