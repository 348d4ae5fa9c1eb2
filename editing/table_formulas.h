// Table formulas: a small spreadsheet on tables drawn with table-line
// characters. Caculate evaluates the expression left of the cursor, or a
// column formula ("C" target "=" expression) or row formula ("L" target "="
// expression) over a range of table cells, which it then keeps in the text
// as an automatic formula behind the hidden marker "^@_". Cacu-All and the
// finishing of an edited cell recalculate every automatic formula of the
// formula body around the cursor.
//
// Hidden markers (each runs to the end of its line):
//   "^@_" formula       an automatic formula
//   " ^@L" n            row label n, appended behind a table row
//   "^@_BEGIN" "^@_END" the lines that bound a formula body
//
// Line numbers inside formulas, row labels and ranges are 1-based; lines
// passed to the functions are 0-based indexes, columns byte offsets. Every
// change goes through the document's recorded primitives inside the caller's
// undo record.
#pragma once

#include <string_view>

namespace document {
class CEFADDoc;
}

namespace editing {

// The hidden markers.
inline constexpr std::string_view kAutoFormulaMarker = "^@_";
inline constexpr std::string_view kRowLabelMarker = "^@L";
inline constexpr std::string_view kBodyBeginMarker = "^@_BEGIN";
inline constexpr std::string_view kBodyEndMarker = "^@_END";

// The kinds of EvaluateFormula.
inline constexpr int kRowFormula = 1;
inline constexpr int kColumnFormula = 2;

// Caculate outside a table cell: evaluates the formula that ends at the
// cursor. A plain expression (or a date or a time) gets "=" and its result
// inserted at the cursor; a row or column formula fills its range and
// becomes an automatic formula. The cursor column moves behind inserted
// text.
void EvaluateExpressionAtCaret(document::CEFADDoc& doc, int& line, int& column);

// Fills the target cells of a row formula (kind 1: for each column of
// [first, last], into the row on 1-based line `target`) or a column formula
// (kind 2: for each 1-based line of [first, last], into column `target`).
// `expression` is the text after "="; decimals -1 keeps 14 significant
// digits, 20 to 22 write the amount in words; `shift` is added to a line
// number to give its row number (C0). References to labels are looked up in
// the formula body [bodyFirst, bodyLast] (0-based lines).
void EvaluateFormula(document::CEFADDoc& doc, std::string_view expression, int kind, int thousands, int decimals,
                     int first, int last, int target, int bodyFirst, int bodyLast, int shift);

// Cacu-All: recalculates every automatic formula with a range in the
// formula body around the line.
void CalculateAllFormulas(document::CEFADDoc& doc, int line);

// The table formulas' side of CEFADDoc::OnCellEdited: when the cell at the
// column holds the last change, its number is formatted with the automatic
// decimals and the automatic formulas are recalculated.
void FinishEditedCell(document::CEFADDoc& doc, int line, int column);

// Rewrites a typed number of a cell (start offset, byte length, display
// width) with the automatic number of decimals, right-aligned, when it fits.
// True when the cell held a number.
bool FormatCellNumber(document::CEFADDoc& doc, int line, int cellStart, int cellLength, int cellWidth);

// Looks for the row label n on the lines [first, last]: true with n set to
// the 1-based number of the line that carries it. Otherwise the table row on
// line n (when there is one) receives the label n, and false is returned
// with n unchanged.
bool ResolveRowLabel(document::CEFADDoc& doc, int& n, int first, int last);

// The nearest line from `start` (included) down or up whose text holds the
// marker without regard to case; the last line (down) or 0 (up) when none.
int FindMarkerLine(const document::CEFADDoc& doc, int start, std::string_view marker, bool down);

// The formula body around the line: from the nearest "^@_BEGIN" line above
// to the nearest "^@_END" line below, the whole text without markers.
bool FindFormulaBody(const document::CEFADDoc& doc, int line, int& first, int& last);

}  // namespace editing
