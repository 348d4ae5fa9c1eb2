/*
 * Sorts the lines of a rectangular block in place with a binary insertion sort that works from the
 * bottom of the range upwards. SortRows checks the block, asks for the options and decides whether
 * an item is one line or a data line with the ruled line below it. It then takes the lowest
 * unsorted item, reads its key with GetSortKey, and searches the sorted part below for its place.
 * Keys are read from the document again at every comparison, so nothing has to follow the lines as
 * they move. Numeric mode passes each key through KeyValue first.
 */
#include "editing/sort_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/dates.h"
#include "textcore/formula.h"
#include "textcore/gbk_text.h"
#include "textcore/table_lines.h"

namespace editing {

namespace {

using document::CEFADDoc;

// Keys are filled to this length so that a comparison, which reads at most kWidestKey + 2 = 62
// bytes, stays inside both strings.
constexpr int kKeyBuffer = 67;
constexpr int kWidestKey = 60;

// The byte offset where display column `start` begins on a line, moved back
// to the first byte of a cut two-byte character.
int KeyOffset(std::string_view text, int start) {
  int offset = textcore::ColumnToPosition(text, start + 1) - 1;
  if (offset > 0 && offset < static_cast<int>(text.size()) && !textcore::IsCharBoundary(text, offset)) --offset;
  return offset;
}

// The value of a key in numeric mode: a date by its day number, else the
// number the text reads as.
double KeyValue(const std::string& key) {
  std::string_view text(key);
  // For an all-blank key the search gives npos, and npos + 1 wraps to 0, so the text becomes
  // empty; the min in the next step then keeps substr within range.
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  text = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  if (const std::int64_t day = textcore::DateTextToDayNumber(text); day > 0) return static_cast<double>(day);
  return textcore::ParseNumericText(text);
}

}  // namespace

SortOptionsDialog& TheSortOptionsDialog() {
  // Created on first use and empty until a dialog is installed, which SortRows tests before
  // calling it.
  static SortOptionsDialog dialog;
  return dialog;
}

std::string GetSortKey(const CEFADDoc& doc, int line, int start, int end) {
  if (line < 0 || line > doc.m_lines.GetUpperBound()) return {};
  const std::string_view text = doc.m_lines.Text(line);
  int width = std::min(end - start + 1, kWidestKey);
  std::string key;
  int at = textcore::ColumnToPosition(text, start + 1) - 1;
  // A line that ends before the block's left edge gets a key of blanks.
  if (at < 0 || at >= static_cast<int>(text.size())) {
    key.assign(static_cast<std::size_t>(std::max(width + 2, 0)), ' ');
  } else {
    // The block's edge cuts a two-byte character: the key takes it whole, and one more column
    // keeps the right edge where it was.
    if (at > 0 && !textcore::IsCharBoundary(text, at)) {
      --at;
      ++width;
    }
    auto i = static_cast<std::size_t>(at);
    while (i < text.size() && width > 0) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80 && i + 1 < text.size()) {
        // Codes are skipped without using up width, so they do not influence the order.
        if (!textcore::IsControlCodeAt(text, i)) {
          key.append(text.substr(i, 2));
          // A two-byte character across the right edge is taken whole and leaves width at -1; the
          // fill below adds 3 to stay positive.
          width -= 2;
        }
        i += 2;
      } else {
        key += b == textcore::kSoftSpace ? ' ' : static_cast<char>(b);
        --width;
        ++i;
      }
    }
    key.append(static_cast<std::size_t>(std::max(width + 3, 0)), ' ');
  }
  if (key.size() < kKeyBuffer) key.resize(kKeyBuffer, ' ');
  return key;
}

void SortRows(CEFADDoc& doc, int& cursorLine, int /*cursorColumn*/) {
  if (doc.m_blockType != document::kNoBlock && doc.m_blockLineCount <= 0) doc.DropBlock();
  if (doc.m_blockType != document::kRectBlock) {
    doc.ShowCommandMessage(platform::G("未将排序关键字定义成矩形块"));
    return;
  }
  const int upper = doc.m_lines.GetUpperBound();
  int first = doc.m_blockFirstLine;
  // The block may reach past the last line: with upper 9, first 7 and 5 block lines, count is 3.
  int count = std::min(doc.m_blockLineCount, upper - first + 1);
  if (first >= upper || count < 2) {
    doc.ShowCommandMessage(platform::G("排序关键字的矩形块无效"));
    return;
  }
  SortOptions options;
  if (!TheSortOptionsDialog() || !TheSortOptionsDialog()(doc, options)) return;
  const bool descending = options.direction == 1;
  const bool numeric = options.scheme == 1;
  // The rectangle's edges, as display columns on every line.
  int end = 0;
  const int start = GetBlockColumns(doc, end);
  const int keyWidth = std::min(end - start + 1, kWidestKey);

  // A table: ruled lines and data lines strictly alternating at the key.
  int step = 1;
  if (count > 2) {
    bool table = true;
    int previous = -1;  // 1 ruled, 0 data
    for (int l = first; l < first + count && table; ++l) {
      const std::string_view text = doc.m_lines.Text(l);
      const int offset = KeyOffset(text, start);
      if (static_cast<int>(text.size()) <= offset || offset < 0) {
        table = false;
        break;
      }
      const int ruled = textcore::IsTableLineCharAt(text, static_cast<std::size_t>(offset)) ? 1 : 0;
      if (previous == ruled) table = false;
      previous = ruled;
    }
    if (table) {
      // A ruled line on top belongs to no row and stays where it is.
      if (textcore::IsTableLineCharAt(doc.m_lines.Text(first),
                                      static_cast<std::size_t>(KeyOffset(doc.m_lines.Text(first), start)))) {
        ++first;
        --count;
      }
      if (count < 3) return;
      // From here count must be even, because each item is a data line and the line below it.
      if (count % 2) {
        if (first + count <= upper) ++count;  // the ruled line below the last row
        else --count;
      }
      step = 2;
    }
  }

  // The block is set aside while the lines move and comes back on the same
  // line numbers and columns.
  struct {
    std::uint8_t type;
    int firstLine, lineCount, startColumn, endColumn;
  } const saved{doc.m_blockType, doc.m_blockFirstLine, doc.m_blockLineCount, doc.m_blockStartColumn,
                doc.m_blockEndColumn};
  doc.m_blockType = document::kNoBlock;
  document::CurrentShell().BeginProgress(platform::G("正在排序,请稍候..."), 2000, 0);

  const auto compare = [&](const std::string& a, double av, const std::string& b, double bv) {
    int r = 0;
    if (numeric) r = av > bv ? 1 : (av < bv ? -1 : 0);
    else {
      // Compares bytes as unsigned values; the blank filling makes a shorter text sort as if
      // followed by spaces.
      const int c = std::memcmp(a.data(), b.data(), static_cast<std::size_t>(keyWidth + 2));
      r = c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    return descending ? -r : r;
  };

  const int rangeEnd = first + count;
  int unsortedEnd = rangeEnd;  // the sorted part starts here
  int sorted = 0;
  int p = rangeEnd;
  int shownPercent = -1;
  // Before each round the lines from unsortedEnd to rangeEnd are in order and hold `sorted` items
  // of `step` lines. The first round finds that part empty and moves nothing.
  while (unsortedEnd > first) {
    const int itemLast = unsortedEnd - 1;
    const int dataLine = itemLast - (step - 1);
    const std::string key = GetSortKey(doc, dataLine, start, end);
    const double value = numeric ? KeyValue(key) : 0;
    p = unsortedEnd;
    // Looks for the first sorted item that the key does not come after. With 5 items m is 2: a
    // greater key skips 3 and leaves 2, otherwise the first 2 remain. An equal key goes in front,
    // and since items arrive from the bottom up, equal rows keep their order in both directions.
    for (int n = sorted; n > 0;) {
      const int m = n / 2;
      const std::string other = GetSortKey(doc, p + m * step, start, end);
      if (compare(key, value, other, numeric ? KeyValue(other) : 0) > 0) {
        p += (m + 1) * step;
        n -= m + 1;
      } else {
        if (m == 0) break;
        n = m;
      }
    }
    if (p != unsortedEnd) {
      if (step == 1) {
        doc.MoveLine(itemLast, p);
      } else {
        doc.MoveLine(itemLast, p == rangeEnd ? p - 1 : p);
        doc.MoveLine(dataLine, p - 1);
      }
    }
    unsortedEnd -= step;
    ++sorted;
    if (saved.lineCount > 100) {
      const int unsortedLines = unsortedEnd - first;
      // Counts against the block's full line count: 200 lines with 150 unsorted give 25. The
      // display is updated only when the whole percentage changes.
      const int percent = static_cast<int>(std::lround((saved.lineCount - unsortedLines) * 100.0 / saved.lineCount));
      if (percent != shownPercent) {
        shownPercent = percent;
        document::CurrentShell().SetProgress(percent);
      }
    }
  }
  document::CurrentShell().EndProgress();
  doc.m_blockType = saved.type;
  doc.m_blockFirstLine = saved.firstLine;
  doc.m_blockLineCount = saved.lineCount;
  doc.m_blockStartColumn = saved.startColumn;
  doc.m_blockEndColumn = saved.endColumn;
  cursorLine = p;
}

}  // namespace editing
