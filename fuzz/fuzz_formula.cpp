// Formulas, numbers and dates read from arbitrary cell text: no input may
// crash, hang or read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "textcore/dates.h"
#include "textcore/formula.h"
#include "textcore/numbers.h"

// Results are dropped here, so a failure shows only as a crash, a hang or a sanitizer report. The
// length and first four bytes also supply the numeric arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(fuzzing::Bytes(data, size));

  std::string formula = text;
  textcore::MarkFunctionCalls(formula);
  // Sees the text as MarkFunctionCalls left it. The last argument is -1 for lengths divisible by
  // 3, else 0 to 16: 20 bytes give 3.
  textcore::EvaluateExpression(formula, size % 3 == 0 ? -1 : static_cast<int>(size % 17));
  textcore::ParseNumericText(text);
  textcore::ScanNumber(text);
  textcore::ParseIntWide(text);
  textcore::BracketsBalanced(text);

  std::string line = text;
  int position = 0;
  textcore::FormulaLocation where;
  textcore::LocateFormula(line, position, where);
  line = text;
  // Second search, from the very end of a restored line; where still holds the first result.
  position = static_cast<int>(text.size());
  textcore::LocateFormula(line, position, where);

  std::string amount = text;
  textcore::AmountInWords(amount, static_cast<int>(size % 3));

  std::string row = text;
  const std::size_t half = text.size() / 2;
  // The view is cut from text, not row, so it stays valid while row changes.
  textcore::AddTableRowValues(row, std::string_view(text).substr(half), static_cast<int>(size % 40) - 1,
                              static_cast<int>(size % 5) - 1);

  int y, m, d;
  std::int64_t seconds;
  textcore::ParseDate(text, y, m, d);
  textcore::ParseTime(text, seconds);
  // Guards data[3]. Months reach 13 and days 32, so impossible dates are formatted too.
  if (size >= 4) {
    const int style = data[0] % 16;
    textcore::FormatDate(data[1] * 40, data[2] % 14, data[3] % 33, style);
    textcore::FormatDuration(static_cast<std::int64_t>(data[1]) * 1000 + data[2] * 7, style);
    textcore::FormatDayNumber(static_cast<std::int64_t>(data[1]) * 10000 + data[2] * 97, style);
  }
  return 0;
}
