// Formulas written into table text: the function table, the rewriting of
// function calls into their marked form, the evaluator with its fixed
// precedence, the location of a formula in a cell line, and the reading of a
// cell's numeric value; also amounts in Chinese words.
//
// Precedence of the evaluator: "^" first (left-associative), then "/", then
// "*", then "-", then "+", each from the left. A "-" at the start, after an
// operator or after an exponent letter is a sign. "D" is an exponent letter
// like "E". Texts grow as evaluation needs; nothing is cut at a fixed size.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace textcore {

struct FormulaFunction {
  std::string_view name;  // with its opening parenthesis, e.g. "SIN("
  int argumentCount;
  int id;
};

// Searched in this order: a longer name that ends in a shorter one comes first.
extern const std::span<const FormulaFunction> FormulaFunctionTable;

// The characters a table formula consists of.
inline constexpr std::string_view kFormulaChars = "^:*+/-{}()0987654321.,DECL=";

// Offset of the first byte at or after `from` that is not in the set.
std::size_t SkipChars(std::string_view text, std::string_view set, std::size_t from = 0);

// Offset of the bracket that closes the one at `open` (two-byte units are
// skipped), or npos.
std::size_t FindClosingBracket(std::string_view text, std::size_t open, char opening = '(', char closing = ')');

// True when every "(" within the first n bytes (n < 0: all) has its ")".
bool BracketsBalanced(std::string_view text, int n = -1);

// Rewrites, within the first n bytes (n < 0: all), every call of a table
// function whose "(" has a matching ")" into its marked form of the same
// length: SIN(30) becomes {20,30}, ROUND(X,2) becomes {5DDD,X,2}.
void MarkFunctionCalls(std::string& text, int n = -1);

// Evaluates an arithmetic expression (numbers, + - * / ^, parentheses) in
// place; true with the value, false when it is no valid expression or a step
// overflows to positive infinity.
bool EvaluateArithmetic(std::string& expression, double& value);

// Evaluates a formula with marked function calls. Returns 1 with the text
// replaced by "=" and the result (14 significant digits when decimals < 0,
// else that many decimals), or 0 with the text "=Error".
int EvaluateExpression(std::string& formula, int decimals);

// The value of a cell's text: codes dropped, "$" and thousands separators
// removed, function calls evaluated; 0 when it does not evaluate.
double ParseNumericText(std::string_view cell);

// A formula found in a cell line by LocateFormula.
struct FormulaLocation {
  int kind = -1;          // 0 bare expression, 1 line target, 2 column target
  std::size_t start = 0;  // offset of the formula in the (changed) line
  std::size_t length = 0;
  std::size_t expression = 0;  // offset of the expression; of the "=" for kinds 1, 2
  int decimals = -1;           // -1: none given
  int flag = 0;                // set by ",," and by the decimals 20, 21, 22
  int number = 0;              // target line or column number
  int first = 0;               // target range, 0 without parentheses
  int last = 0;
};

// Finds, checks and splits the formula of a table cell. The line is turned
// into upper case, its function calls marked and the decimals part cut off.
// position 0: the formula starts the line; otherwise it is the 1-based end of
// the formula (trailing "=" and blanks are passed over) and receives the end
// of the formula found. Returns the kind 0..2, or -1.
int LocateFormula(std::string& line, int& position, FormulaLocation& out);

// Adds the cells of a source table row into the number cells of a target
// row, cell by cell, each sum written right-aligned to the cell's width
// ("*"s when it does not fit; `decimals` < 0: 14 significant digits). The
// cell starting at `keptColumn` (0-based display column; negative: none)
// stays; with a kept column, cells that hold no number become dashes and
// the text after the row's last line character counts the rows added in.
// That text names instead the first cell without a matching source cell
// ("第%d列曾有不匹配"). Returns that cell number, 0 when all matched.
int AddTableRowValues(std::string& target, std::string_view source, int keptColumn, int decimals);

// Writes an amount in Chinese words over the number the text holds. Styles 0
// and 1 use 一二三 with 十百千, style 2 and above 壹贰叁 with 拾佰仟; style 0
// reads the part below the unit as a decimal fraction. False (text
// unchanged) for amounts above 9999999999999.99 or at most -0.01.
bool AmountInWords(std::string& text, int style);

}  // namespace textcore
