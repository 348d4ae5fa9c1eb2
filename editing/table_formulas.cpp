/*
 * Calculates the column and row formulas and the plain expressions typed into table text, and
 * writes each result back into the document. A formula is located in the text with its control
 * codes stripped, its row numbers are resolved through labels to present lines, and its C or L
 * references are replaced by bracketed cell values. The expression evaluator then does the
 * arithmetic, and the result goes into the target cell. Row numbers and table columns are 1-based
 * in formulas, while document lines are 0-based, hence the many "- 1". Resolving a label can
 * itself append text to a row, so views of line text must not be kept across it.
 */
#include "editing/table_formulas.h"
#include "editing/line_access.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/block_model.h"
#include "editing/table_editing.h"
#include "platform/cp936.h"
#include "textcore/dates.h"
#include "textcore/formula.h"
#include "textcore/gbk_text.h"
#include "textcore/numbers.h"
#include "textcore/table_lines.h"

namespace editing {

using document::CEFADDoc;

namespace {

// A cell value is read into at most this many bytes (the last kept for the
// terminator of the stored form).
constexpr int kCellReadSize = 60;
// The longest expression after "=" Caculate and Cacu-All take.
constexpr int kMaxExpressionAtCaret = 200;
constexpr int kMaxExpressionStored = 199;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at p (no sign); -1 when none stands there.
int ReadDigits(std::string_view s, std::size_t& p) {
  // -1 sets "no digits" apart from a written 0, and callers that require a number refuse both by
  // testing for less than 1.
  if (p >= s.size() || !IsDigit(s[p])) return -1;
  long long n = 0;
  while (p < s.size() && IsDigit(s[p])) {
    // The value stops growing at nine digits, so it fits an int, but the remaining digits are
    // still passed over: "1234567890123" gives 123456789 with p behind the last 3.
    if (n < 100000000) n = n * 10 + (s[p] - '0');
    ++p;
  }
  return static_cast<int>(n);
}

// A decimal integer as the C library reads one: an optional sign, then
// digits; 0 when no digit follows.
int ReadSigned(std::string_view s, std::size_t& p) {
  bool negative = false;
  std::size_t q = p;
  if (q < s.size() && (s[q] == '+' || s[q] == '-')) negative = s[q++] == '-';
  if (q >= s.size() || !IsDigit(s[q])) return 0;
  // p moves only once a digit is certain. For a bare "C" or "C+" it stays right behind the letter,
  // and the caller sees 0.
  p = q;
  const int n = ReadDigits(s, p);
  return negative ? -n : n;
}

// The next single byte c at or after `from`, passing over two-byte units.
std::size_t FindSingleByte(std::string_view s, char c, std::size_t from) {
  // The walk starts at 0 even for a later `from`, because the second byte of a two-byte character
  // can equal an ASCII letter such as 'C' or 'L'. Only counting units from the beginning tells the
  // two apart.
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      i += 2;
      continue;
    }
    if (i >= from && s[i] == c) return i;
    ++i;
  }
  return std::string_view::npos;
}

// The mode of a column or row range: "." sums, "E" means, "D" root mean
// squares.
enum RangeMode { kSum = 0, kMean = 1, kRootMeanSquare = 2 };

int RangeModeOf(char c) { return c == '.' ? kSum : c == 'E' ? kMean : kRootMeanSquare; }

double FinishRange(double sum, int count, int mode) {
  // For a root mean square the sum already holds squares: 3 and 4 give 25, divided by 2 is 12.5,
  // and the root is about 3.54. The test on count also keeps an empty range from dividing by zero.
  if (mode != kSum && count > 1) sum /= count;
  if (mode == kRootMeanSquare) sum = std::sqrt(sum);
  return sum;
}

// A reference's value as it stands in the expression: "(" number ")".
std::string BracketedValue(double value) {
  // The brackets keep a negative value one operand: with the values 3 and -5, "C1-C2" becomes
  // "(3)-(-5)".
  std::string bracketed = "(";
  return bracketed.append(textcore::FormatNumberShort(value, 15)).append(")");
}

// Reads the cell of table column `column` (counted on the column row) of a
// row; false when there is none.
bool ReadCellValue(CEFADDoc& doc, int column, int columnRow, int row, double& value) {
  // `row` and `columnRow` are 0-based lines while `column` is 1-based. Relative references can run
  // off the top or the left edge, and these tests turn that into "no value".
  if (column < 1 || row < 0 || columnRow < 0) return false;
  std::string cell;
  if (!AccessColumnCell(doc, cell, kCellReadSize, column, columnRow, row)) return false;
  value = textcore::ParseNumericText(cell);
  return true;
}

// Writes the result of a formula into a target cell: a zero result is left
// out unless zero results are shown; amounts in words are left-aligned,
// numbers right-aligned.
void WriteResult(CEFADDoc& doc, const std::string& evaluated, int thousands, int decimals, int column, int columnRow,
                 int row) {
  std::string result = evaluated.substr(1);  // behind the "="
  // This test comes before the branch for amounts in words, so a zero amount is blanked there too.
  // Writing an empty string pads the cell with blanks and so removes an earlier result.
  if (!doc.m_showZeroResults && std::strtod(result.c_str(), nullptr) == 0) {
    std::string empty;
    AccessColumnCell(doc, empty, 0, -column, columnRow, row);
    return;
  }
  // Decimals of 20, 21 and 22 are codes for an amount in words, passed on as 0, 1 and 2.
  if (decimals >= 20 && decimals <= 22) {
    textcore::AmountInWords(result, decimals - 20);
    AccessColumnCell(doc, result, 0, column, columnRow, row);
    return;
  }
  if (thousands) textcore::InsertThousandsSeparators(result);
  AccessColumnCell(doc, result, 0, -column, columnRow, row);
}

// Used where a reference has no value or the evaluation fails, so that no result of an earlier
// calculation stays behind looking current.
void EmptyCell(CEFADDoc& doc, int column, int columnRow, int row) {
  std::string empty;
  AccessColumnCell(doc, empty, 0, -column, columnRow, row);
}

// Values above 15 are not numbers of decimals but codes such as 20 to 22 for words, so the
// arithmetic is then done with 2 decimals.
int EvaluationDecimals(int decimals) { return decimals > 15 ? 2 : decimals; }

// The row label references of a table row: true when the row carries a
// table-line character without a left arm and, at least two bytes behind
// it, one without a right arm.
bool IsTableDataRow(std::string_view text) {
  const int n = static_cast<int>(text.size());
  const int left = textcore::FindTableLineChar(text, 0, n, -textcore::kArmLeft);
  if (left < 0) return false;
  // The search resumes two bytes on, behind the first table-line character, so that one character
  // cannot serve as both borders.
  return textcore::FindTableLineChar(text, left + 2, n - (left + 2), -textcore::kArmRight) >= 0;
}

// Resolves the two ends of a column formula's range and gives the shift
// of its first row.
void ResolveColumnRange(CEFADDoc& doc, int& first, int& last, int& shift, int bodyFirst, int bodyLast) {
  int a = first;
  ResolveRowLabel(doc, a, bodyFirst, bodyLast);
  const int shiftA = first - a;
  int b = a;
  int shiftB = shiftA;
  if (last != first) {
    b = last;
    ResolveRowLabel(doc, b, bodyFirst, bodyLast);
    shiftB = last - b;
  }
  // Labelled rows may have changed places, so the ends are ordered only after resolving, and the
  // shift goes with whichever end is now on top.
  if (a > b) {
    first = b;
    last = a;
    shift = shiftB;
    return;
  }
  first = a;
  last = b;
  shift = shiftA;
}

// One column formula row: the references of the expression replaced by
// their values. 1 done, 0 a reference without a value (the row gets no
// result), -1 a malformed reference (the whole evaluation ends).
int FillColumnReferences(CEFADDoc& doc, std::string& e, int row, int first, int shift, int bodyFirst, int bodyLast) {
  for (std::size_t i = 0; (i = FindSingleByte(e, 'C', i)) != std::string::npos;) {
    std::size_t p = i + 1;
    const int n = ReadSigned(e, p);
    if (n < 0) return -1;
    double value = 0;
    if (n == 0) {
      // C0, or C without a number, stands for the row's own number in the numbering the formula
      // was written in, not for its present line.
      value = row + shift;
    } else {
      int m = n;
      int mode = kSum;
      // "C2.5" is the sum of columns 2 to 5, "C2E5" their mean and "C2D5" their root mean square.
      // The second column is mandatory once the letter or point is there.
      if (p < e.size() && (e[p] == '.' || e[p] == 'E' || e[p] == 'D')) {
        mode = RangeModeOf(e[p]);
        ++p;
        m = ReadDigits(e, p);
        if (m < 1) return -1;
      }
      int from = std::min(n, m);
      int to = std::max(n, m);
      int distance = 0;
      bool labelled = false;
      int label = 0;
      // The bracket chooses another row: "C3(+1)" reads column 3 one row below, "C3(7)" reads it
      // in the row labelled 7.
      if (p < e.size() && e[p] == '(') {
        ++p;
        char sign = 0;
        if (p < e.size() && (e[p] == '+' || e[p] == '-')) sign = e[p++];
        const int k = ReadDigits(e, p);
        if (k < 1 || p >= e.size() || e[p] != ')') return -1;
        ++p;
        if (sign) distance = sign == '+' ? k : -k;
        else {
          labelled = true;
          label = k;
        }
      }
      int readRow = row - 1 + distance;
      // Columns are counted on the first row of the range, so they mean the same cells for its
      // other rows. A labelled row is counted on itself instead.
      int columnRow = first - 1;
      if (labelled) {
        ResolveRowLabel(doc, label, bodyFirst, bodyLast);
        readRow = columnRow = label - 1;
      }
      double sum = 0;
      int count = 0;
      for (int column = from; column <= to; ++column) {
        double v = 0;
        bool read = ReadCellValue(doc, column, columnRow, readRow, v);
        if (!read && distance != 0) {
          // A relative row that cannot be read: one line further for a
          // distance of 1 (over a ruled line), one line back for 2.
          const int away = distance > 0 ? 1 : -1;
          if (distance == 1 || distance == -1) {
            // The moved readRow stays in force for the remaining columns of the range, so they are
            // read from the new row as well.
            readRow += away;
            read = ReadCellValue(doc, column, columnRow, readRow, v);
          } else if (distance == 2 || distance == -2) {
            readRow -= away;
            read = ReadCellValue(doc, column, columnRow, readRow, v);
          }
        }
        // One cell that cannot be read leaves the whole row without a result. Row formulas differ:
        // they pass over such cells.
        if (!read) return 0;
        sum += mode == kRootMeanSquare ? v * v : v;
        ++count;
      }
      value = FinishRange(sum, count, mode);
    }
    const std::string replacement = BracketedValue(value);
    e.replace(i, p - i, replacement);
    // The search goes on behind the inserted value, so replaced text is not scanned again and the
    // loop comes to an end.
    i += replacement.size();
  }
  return 1;
}

// One row formula column, likewise.
int FillRowReferences(CEFADDoc& doc, std::string& e, int column, int target, int bodyFirst, int bodyLast) {
  for (std::size_t i = 0; (i = FindSingleByte(e, 'L', i)) != std::string::npos;) {
    std::size_t p = i + 1;
    const int k = ReadSigned(e, p);
    if (k < 0) return -1;
    double value = 0;
    if (k == 0) {
      // L0, or L without a number, gives the number of the column being calculated.
      value = column;
    } else {
      int j = 0;
      int mode = kSum;
      if (p < e.size() && (e[p] == '.' || e[p] == 'E' || e[p] == 'D')) {
        mode = RangeModeOf(e[p]);
        ++p;
        j = ReadDigits(e, p);
        if (j < 1) return -1;
      }
      // Without a bracket the reference reads the column being calculated. "L3.6(+1)" sums rows 3
      // to 6 one column to the right, and "L3(2)" reads column 2 whatever the target column is.
      int readColumn = column;
      bool absolute = false;
      if (p < e.size() && e[p] == '(') {
        ++p;
        char sign = 0;
        if (p < e.size() && (e[p] == '+' || e[p] == '-')) sign = e[p++];
        const int n = ReadDigits(e, p);
        if (n < 1 || p >= e.size() || e[p] != ')') return -1;
        ++p;
        if (sign == '+') readColumn = column + n;
        else if (sign == '-') readColumn = column - n;
        else {
          readColumn = n;
          absolute = true;
        }
      }
      int a = k;
      ResolveRowLabel(doc, a, bodyFirst, bodyLast);
      int b = a;
      if (j > 0) {
        b = j;
        ResolveRowLabel(doc, b, bodyFirst, bodyLast);
        // Labels need not stand in the order of their numbers, so the ends are compared as lines,
        // after both are resolved.
        if (b < a) std::swap(a, b);
      }
      // Relative columns are counted on the target row, the same row the result is written by. An
      // absolute column is counted on the topmost row of the reference.
      const int columnRow = absolute ? a - 1 : target - 1;
      double sum = 0;
      int count = 0;
      for (int row = a; row <= b; ++row) {
        double v = 0;
        // A row without a readable cell is skipped and not counted, so a mean divides only by the
        // cells that were read. If none was, the result cell is emptied.
        if (!ReadCellValue(doc, readColumn, columnRow, row - 1, v)) continue;
        sum += mode == kRootMeanSquare ? v * v : v;
        ++count;
      }
      if (count == 0) return 0;
      value = FinishRange(sum, count, mode);
    }
    const std::string replacement = BracketedValue(value);
    e.replace(i, p - i, replacement);
    i += replacement.size();
  }
  return 1;
}

// The number grammar of a typed cell: sign, digits, an optional fraction
// and an optional exponent with a mandatory sign and 1 to 3 digits.
bool IsTypedNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0 && !point) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
    ++i;
    std::size_t e = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++e;
    if (e < 1 || e > 3) return false;
  }
  // Anything left over makes the cell text: "12 kg" and "3 4" are refused, while "12." and ".5"
  // pass.
  return i == s.size();
}

bool ContainsMarker(std::string_view text, std::string_view marker) {
  return textcore::FindText(text, marker, true) >= 0;
}

// The nearest line of [from, to] (walking from `from`) holding the marker;
// -1 when none.
int FindMarkerBetween(const CEFADDoc& doc, int from, int to, std::string_view marker) {
  const int step = to >= from ? 1 : -1;
  for (int line = from; step > 0 ? line <= to : line >= to; line += step)
    if (ContainsMarker(LineText(doc, line), marker)) return line;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Labels and bodies

bool ResolveRowLabel(CEFADDoc& doc, int& n, int first, int last) {
  // `n` comes in as the row number written in a formula and leaves as the 1-based line carrying
  // that label. When no label matches it stays unchanged, which makes it a plain line number.
  const int upper = doc.m_lines.GetUpperBound();
  first = std::max(first, 0);
  last = std::min(last, upper);
  for (int line = first; line <= last; ++line) {
    const std::string_view text = LineText(doc, line);
    for (int at = 0;;) {
      const int found = textcore::FindText(text.substr(static_cast<std::size_t>(at)), kRowLabelMarker, true);
      if (found < 0) break;
      std::size_t p = static_cast<std::size_t>(at + found) + kRowLabelMarker.size();
      while (p < text.size() && text[p] == ' ') ++p;
      const std::string_view rest = text.substr(p);
      std::size_t q = 0;
      bool negative = false;
      if (q < rest.size() && (rest[q] == '+' || rest[q] == '-')) negative = rest[q++] == '-';
      if (q < rest.size() && IsDigit(rest[q])) {
        const int value = ReadDigits(rest, q);
        if ((negative ? -value : value) == n) {
          n = line + 1;
          return true;
        }
      }
      // A row may carry several labels, so the search continues behind this marker when its number
      // does not match or is missing.
      at += found + static_cast<int>(kRowLabelMarker.size());
    }
  }
  // The row keeps the name n when lines are inserted above it later.
  const int line = n - 1;
  if (LineExists(doc, line) && IsTableDataRow(LineText(doc, line))) {
    const std::string label = " " + std::string(kRowLabelMarker) + std::to_string(n);
    // The label is added at the line's end, so byte offsets before it still hold, but views of the
    // line's text do not. The return value is still false: n was not found as a label this time,
    // though the next call will find it.
    doc.InsertText(line, static_cast<int>(LineText(doc, line).size()), label);
  }
  return false;
}

int FindMarkerLine(const CEFADDoc& doc, int start, std::string_view marker, bool down) {
  const int upper = doc.m_lines.GetUpperBound();
  const int found = down ? FindMarkerBetween(doc, std::max(start, 0), upper, marker)
                         : FindMarkerBetween(doc, std::min(start, upper), 0, marker);
  // Without a marker the search ends at the document's edge, so a text with no markers at all is
  // one single body. An empty document gives 0.
  if (found >= 0) return found;
  return down ? std::max(upper, 0) : 0;
}

bool FindFormulaBody(const CEFADDoc& doc, int line, int& first, int& last) {
  first = FindMarkerLine(doc, line, kBodyBeginMarker, false);
  last = FindMarkerLine(doc, line, kBodyEndMarker, true);
  // An end marker between the begin marker and the line means that body was already closed. With
  // begin on 10, end on 20 and the line at 25, `first` moves from 10 to 20, so the line is not
  // calculated with the body above.
  if (line - 1 >= first) {
    const int end = FindMarkerBetween(doc, line - 1, first, kBodyEndMarker);
    if (end >= 0) first = end;
  }
  if (line + 1 <= last) {
    const int begin = FindMarkerBetween(doc, line + 1, last, kBodyBeginMarker);
    if (begin >= 0) last = begin;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Evaluation

void EvaluateFormula(CEFADDoc& doc, std::string_view expression, int kind, int thousands, int decimals, int first,
                     int last, int target, int bodyFirst, int bodyLast, int shift) {
  // A column formula has a column as `target` and runs over rows first to last; a row formula has
  // a row as `target` and runs over columns. Each step works on a fresh copy of the expression,
  // since filling in the values overwrites the references.
  if (kind == kColumnFormula) {
    const int columnRow = first - 1;
    // Rows are calculated from top to bottom and written at once, so a row can use the result of
    // the one above: with target column 3, "C3(-1)+C2" makes a running total.
    for (int row = first; row <= last; ++row) {
      if (!LineExists(doc, row - 1)) continue;
      std::string e(expression);
      const int filled = FillColumnReferences(doc, e, row, first, shift, bodyFirst, bodyLast);
      if (filled < 0) return;
      if (filled > 0 && textcore::EvaluateExpression(e, EvaluationDecimals(decimals)))
        WriteResult(doc, e, thousands, decimals, target, columnRow, row - 1);
      else EmptyCell(doc, target, columnRow, row - 1);
    }
    return;
  }
  if (kind != kRowFormula || !LineExists(doc, target - 1)) return;
  for (int column = first; column <= last; ++column) {
    std::string e(expression);
    const int filled = FillRowReferences(doc, e, column, target, bodyFirst, bodyLast);
    if (filled < 0) return;
    if (filled > 0 && textcore::EvaluateExpression(e, EvaluationDecimals(decimals)))
      WriteResult(doc, e, thousands, decimals, column, target - 1, target - 1);
    else EmptyCell(doc, column, target - 1, target - 1);
  }
}

void EvaluateExpressionAtCaret(CEFADDoc& doc, int& line, int& column) {
  if (column < 3 || !LineExists(doc, line)) return;
  // A copy, because insertions further down change the line while offsets and pieces of the old
  // text are still needed.
  const std::string text(LineText(doc, line));
  const int trimmed = textcore::TrimmedLength(text);
  if (trimmed < 3) return;
  column = std::min(column, trimmed);

  // The text left of the caret without its codes: offsets in it are display
  // columns of the line.
  std::string copy;
  textcore::StripControlCodes(copy, std::string_view(text).substr(0, static_cast<std::size_t>(column)), false);
  if (copy.size() < 3) return;
  int position = static_cast<int>(copy.size());
  textcore::FormulaLocation loc;
  const int kind = textcore::LocateFormula(copy, position, loc);
  if (kind < 0) return;
  const int d = loc.decimals;
  const std::size_t end = loc.start + loc.length;

  if (kind == 0) {
    std::string expression = copy.substr(loc.expression, end - loc.expression);
    std::string inserted;
    bool caretStays = false;
    // Dates are tried first, then times, and only what is neither is evaluated as arithmetic. The
    // decimals value is handed to the date formatter when it lies in 0 to 14; otherwise 13 is
    // used.
    if (const std::int64_t day = textcore::DateTextToDayNumber(expression); day > 0) {
      inserted = "=" + textcore::FormatDayNumber(day, d >= 0 && d <= 14 ? d : 13);
      caretStays = true;
    } else if (std::int64_t seconds = 0; textcore::ParseTime(expression, seconds)) {
      inserted = "=" + textcore::FormatDuration(seconds, d);
      caretStays = true;
    } else {
      const int ok = textcore::EvaluateExpression(expression, EvaluationDecimals(d));
      inserted = expression;
      if (ok && d >= 20 && d <= 22) {
        std::string words = expression.substr(1);
        textcore::AmountInWords(words, d - 20);
        inserted = "(" + words + ")";
      }
      caretStays = d > 15;
    }
    const int n = static_cast<int>(inserted.size());
    const std::string_view now = LineText(doc, line);
    const int rest = static_cast<int>(now.size()) - column;
    const int rule =
        doc.m_lineLock && rest > 0 ? textcore::FindTableLineChar(now, column, rest, textcore::kArmAny) : -1;
    if (rule >= 0) {
      // Under the line lock the result never pushes a table line aside: it
      // takes the place of the blanks before the next one, and where they
      // leave no room for it nothing goes in.
      int blanks = 0;
      // Blanks are counted backwards from the table line, so text between the caret and those
      // blanks is kept and merely moves right. The boundary test keeps half of a two-byte
      // character from counting as a blank.
      for (int i = column + rule - 1; i >= column && blanks < n; --i, ++blanks)
        if (!textcore::IsBlank(static_cast<unsigned char>(now[static_cast<std::size_t>(i)])) ||
            !textcore::IsCharBoundary(now, i))
          break;
      if (blanks < n) {
        document::CurrentShell().Beep(2000, 200);
        return;
      }
      doc.InsertText(line, column, inserted);
      // Removing as many bytes before the table line as went in puts it back in place. With the
      // caret at 10, the line at 18 and a result of 6 bytes, the blanks from 12 to 17 move to 18
      // to 23 and are deleted there, and the table line returns from 24 to 18.
      doc.DeleteText(line, column + rule, n);
    } else {
      doc.InsertText(line, column, inserted);
    }
    if (!caretStays) column += n;
    return;
  }

  // Row and column formulas.
  const std::size_t exprStart = loc.expression + 1;
  const std::size_t exprLength = end > exprStart ? end - exprStart : 0;
  if (exprLength < 1 || exprLength > static_cast<std::size_t>(kMaxExpressionAtCaret)) return;
  const std::string expression = copy.substr(exprStart, exprLength);
  const int targetLength = static_cast<int>(loc.expression - loc.start);
  int bodyFirst = 0, bodyLast = 0;
  FindFormulaBody(doc, line, bodyFirst, bodyLast);

  // The formula becomes an automatic formula.
  int start = textcore::ColumnToOffset(text, static_cast<int>(loc.start), false);
  start = std::clamp(start, 0, static_cast<int>(text.size()));
  const std::string_view before = std::string_view(text).substr(0, static_cast<std::size_t>(start));
  // This offset and the caret column must grow with each insertion made before them, or the range
  // would later be written into the middle of the formula.
  int targetEnd = start + targetLength;  // where the stored range goes
  if (before.ends_with(kAutoFormulaMarker)) {
    // already automatic
  } else if (before.ends_with("^@")) {
    if (kind == kRowFormula) {
      // A row label followed by its row formula: the label stays and the
      // formula behind it becomes automatic.
      const std::string copyOfTarget = std::string(kAutoFormulaMarker) + text.substr(start, targetLength);
      // The target text now stands twice: "^@L5=" becomes "^@L5", the automatic marker, then
      // "L5=".
      doc.InsertText(line, start + targetLength, copyOfTarget);
      targetEnd += static_cast<int>(copyOfTarget.size());
      column += static_cast<int>(copyOfTarget.size());
    } else {
      doc.InsertText(line, start, "_");
      targetEnd += 1;
      column += 1;
    }
  } else {
    doc.InsertText(line, start, kAutoFormulaMarker);
    targetEnd += static_cast<int>(kAutoFormulaMarker.size());
    column += static_cast<int>(kAutoFormulaMarker.size());
  }

  int target = loc.number;
  if (kind == kRowFormula) ResolveRowLabel(doc, target, bodyFirst, bodyLast);
  int first = loc.first;
  int last = loc.last;
  int shift = 0;
  if (first == 0) {
    // No range: the block gives it, and it is written into the formula.
    if (doc.m_blockLineCount < 1) doc.DropBlock();
    if (!doc.HasBlock() || !LineExists(doc, doc.m_blockFirstLine)) return;
    if (kind == kColumnFormula) {
      first = doc.m_blockFirstLine + 1;
      last = doc.m_blockFirstLine + doc.m_blockLineCount;
      ConvertBlockType(doc, document::kLineBlock);
      int a = first;
      int b = last;
      const bool aFound = ResolveRowLabel(doc, a, bodyFirst, bodyLast);
      const bool bFound = ResolveRowLabel(doc, b, bodyFirst, bodyLast);
      if ((aFound && a != first) || (bFound && b != last)) {
        doc.DropBlock();
        doc.ShowCommandMessage(platform::G("! 计算范围与行标号冲突,再次计算时范围可能出错"));
      }
    } else {
      if (!LineExists(doc, target - 1)) return;
      ConvertBlockType(doc, document::kRectBlock);
      const std::string_view row = LineText(doc, target - 1);
      // Turns a byte column of the block into a table cell number, first stepping off the second
      // half of a two-byte character. The + 1 makes the display width a 1-based column.
      auto cellNumber = [&](int byteColumn) {
        if (byteColumn > 0 && byteColumn < static_cast<int>(row.size()) && !textcore::IsCharBoundary(row, byteColumn))
          ++byteColumn;
        const int display = textcore::DisplayWidth(row, byteColumn);
        return textcore::CountTableCells(row, display + 1);
      };
      first = cellNumber(doc.m_blockStartColumn);
      last = cellNumber(doc.m_blockEndColumn);
      if (first < 1) first = 1;
      // 99 stands for an open right end; for columns beyond the table no cell is found and nothing
      // is written.
      if (last < 1) last = 99;
    }
    const std::string range = "(" + std::to_string(first) + "." + std::to_string(last) + ")";
    // The range goes between the target and the "=", as in "(5.7)" for rows 5 to 7, so that the
    // formula can later be calculated without a block.
    doc.InsertText(line, targetEnd, range);
    column += static_cast<int>(range.size());
  } else if (kind == kColumnFormula) {
    ResolveColumnRange(doc, first, last, shift, bodyFirst, bodyLast);
  }
  if (first > last) std::swap(first, last);
  EvaluateFormula(doc, expression, kind, loc.flag, d, first, last, target, bodyFirst, bodyLast, shift);
}

void CalculateAllFormulas(CEFADDoc& doc, int line) {
  int bodyFirst = 0, bodyLast = 0;
  FindFormulaBody(doc, line, bodyFirst, bodyLast);
  // Formulas run from the top line down, and from left to right within a line, so one can use
  // results written by those before it but not yet those of later ones.
  for (int l = bodyFirst; l <= bodyLast && LineExists(doc, l); ++l) {
    for (std::size_t from = 0;;) {
      const std::string text(LineText(doc, l));  // read again: a formula may rewrite its own line
      const std::size_t marker = text.find(kAutoFormulaMarker, from);
      if (marker == std::string::npos) break;
      from = marker + kAutoFormulaMarker.size();
      std::string rest;
      textcore::StripControlCodes(rest, std::string_view(text).substr(from), false);
      int position = 0;
      textcore::FormulaLocation loc;
      const int kind = textcore::LocateFormula(rest, position, loc);
      // Plain expressions are left alone here, and so is a formula without a range, since there is
      // no block to take one from.
      if ((kind != kRowFormula && kind != kColumnFormula) || loc.first == 0) continue;
      const std::size_t end = loc.start + loc.length;
      const std::size_t exprStart = loc.expression + 1;
      if (end <= exprStart || end - exprStart > static_cast<std::size_t>(kMaxExpressionStored)) continue;
      const std::string expression = rest.substr(exprStart, end - exprStart);
      int first = loc.first;
      int last = loc.last;
      int shift = 0;
      int target = loc.number;
      // The labels are looked up anew on each run, which lets a stored formula follow its rows
      // after lines were inserted or removed.
      if (kind == kColumnFormula) ResolveColumnRange(doc, first, last, shift, bodyFirst, bodyLast);
      else ResolveRowLabel(doc, target, bodyFirst, bodyLast);
      if (first > last) std::swap(first, last);
      EvaluateFormula(doc, expression, kind, loc.flag, loc.decimals, first, last, target, bodyFirst, bodyLast, shift);
    }
  }
}

// ---------------------------------------------------------------------------
// Typed numbers

bool FormatCellNumber(CEFADDoc& doc, int line, int cellStart, int cellLength, int cellWidth) {
  // A negative number of decimals switches the formatting off. The result tells whether the cell
  // holds a number, not whether the text was changed.
  const int decimals = doc.AutoDecimals();
  if (decimals < 0 || !LineExists(doc, line)) return false;
  const std::string_view text = LineText(doc, line);
  if (cellStart < 0 || cellStart + cellLength > static_cast<int>(text.size())) return false;
  const std::string_view cell = text.substr(static_cast<std::size_t>(cellStart), static_cast<std::size_t>(cellLength));
  std::string number;
  for (std::size_t i = 0; i < cell.size();) {
    if (static_cast<unsigned char>(cell[i]) >= 0x80) {
      // A table-line character ends the cell's text; any other two-byte character means the cell
      // holds words and must stay as typed.
      if (textcore::IsTableLineCharAt(cell, i)) break;
      return false;
    }
    // Thousands separators are dropped for reading, so "1,234.5" counts as 1234.5.
    if (cell[i] != ',') number.push_back(cell[i]);
    ++i;
  }
  const std::size_t b = number.find_first_not_of(" \x7f");
  if (b == std::string::npos) return false;
  const std::size_t e = number.find_last_not_of(" \x7f");
  number = number.substr(b, e - b + 1);
  if (!IsTypedNumber(number)) return false;
  // strtod knows only E as the exponent letter, so "1D+3" is read as "1E+3", that is 1000.
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  const double value = std::strtod(number.c_str(), nullptr);
  std::string written = textcore::FormatFixed(value, decimals);
  const int width = static_cast<int>(written.size());
  // Still true although nothing is rewritten: the typed number is valid, and the caller must
  // recalculate the formulas that use it.
  if (width > cellWidth) return true;  // left as typed
  // The number is right-aligned by filling up to the full cell width: "12.50" in a cell of 10 gets
  // five blanks in front.
  written.insert(0, static_cast<std::size_t>(cellWidth - width), ' ');
  doc.ReplaceText(line, cellStart + 1, cellLength, written.data(), static_cast<int>(written.size()));
  return true;
}

void FinishEditedCell(CEFADDoc& doc, int line, int column) {
  // The end state of the last undo record tells where the last change left the caret. Only when
  // that lies in this same cell was the cell edited, and only then is it formatted.
  const int lastLine = doc.undoEndState_.caretLine;
  const int lastColumn = doc.undoEndState_.caretColumn;
  if (line != lastLine || !LineExists(doc, line) || static_cast<int>(LineText(doc, line).size()) < column) return;
  int start = column;
  int length = 0;
  const int width = FindTableCell(doc, line, start, length, false);
  if (width < 2 || lastColumn < start || lastColumn > start + length) return;
  // Recalculation follows only a number; text typed into a cell leaves the formulas' results as
  // they are.
  if (FormatCellNumber(doc, line, start, length, width)) CalculateAllFormulas(doc, line);
}

}  // namespace editing
