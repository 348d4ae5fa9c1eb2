/*
 * Works out arithmetic written in the text of a line or a table cell by rewriting the string until
 * one number is left. LocateFormula finds a formula in a line and marks its function calls,
 * turning NAME(...) into {id,...} of the same length. EvaluateExpression replaces the innermost
 * marked call by its value until none is left, and EvaluateArithmetic does the same with
 * parentheses and operators. Calls must be marked, in upper-case text, before EvaluateExpression
 * runs, since it knows functions by id alone. ParseNumericText takes a cell through these steps,
 * and AddTableRowValues uses it to add one table row to another. AmountInWords stands apart: it
 * reads its number directly and spells it in Chinese.
 */
#include "textcore/formula.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/dates.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/numbers.h"

namespace textcore {

namespace {

constexpr double kPi = 3.1415926535898;

// The order is the order of marking: a name that ends in another name must come first, so ASIN( is
// marked before SIN( could match inside it. The id has to fit into the name's length less two,
// because the mark takes the place of the name byte for byte. FunctionValue and EvaluateExpression
// use the ids as literals.
constexpr std::array<FormulaFunction, 25> kFunctions{{
    {"ROUND(", 2, 5}, {"ASIN(", 1, 10},  {"SINH(", 1, 15}, {"SIND(", 1, 18}, {"SIN(", 1, 20},
    {"ACOS(", 1, 25}, {"COSH(", 1, 30},  {"COSD(", 1, 32}, {"COS(", 1, 35},  {"ATAN2(", 2, 40},
    {"ATAN(", 1, 45}, {"TANH(", 1, 50},  {"TAND(", 1, 52}, {"TAN(", 1, 55},  {"SQRT(", 1, 60},
    {"PN0(", 1, 62},  {"LOG10(", 1, 65}, {"LOG(", 1, 70},  {"FABS(", 1, 75}, {"FMOD(", 2, 80},
    {"CABS(", 2, 85}, {"CUT(", 1, 87},   {"INT(", 1, 90},  {"EXP(", 1, 95},  {"PAI(", 0, 99},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigitOrPoint(char c) { return IsDigit(c) || c == '.'; }
// Upper case only: callers raise the text to upper case before numbers are scanned.
bool IsExponentLetter(char c) { return c == 'E' || c == 'D'; }
bool IsBlankByte(char c) { return c == ' ' || c == 0x7F; }

// Upper case for the single-byte characters; two-byte units stay as they are.
void UpperCaseSingleBytes(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      // The trail byte of a GBK character can lie in the range a..z, and changing it would turn
      // the character into another one.
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      text[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
}

// Offset of the first byte outside two-byte units that equals c, from `from`.
std::size_t FindSingle(std::string_view text, char c, std::size_t from, std::size_t to) {
  // The walk begins at 0 rather than at `from`, because only from the start of the text is it
  // known which bytes are trail bytes.
  for (std::size_t i = 0; i < to && i < text.size();) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      i += 2;
      continue;
    }
    if (i >= from && text[i] == c) return i;
    ++i;
  }
  return std::string_view::npos;
}

// Reads a decimal floating-point number ("D" as exponent letter) from the text.
bool ToDouble(std::string_view text, double& value) {
  // std::from_chars knows neither "D" as an exponent letter nor a leading "+", so the copy is
  // adjusted for both. The whole text must be used up: "1.2.3" gives false, and so does a number
  // out of range.
  std::string copy(text);
  for (char& c : copy) {
    if (c == 'D') c = 'E';
  }
  const char* first = copy.data();
  const char* last = first + copy.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  auto res = std::from_chars(first, last, value);
  return res.ec == std::errc() && res.ptr == last;
}

// Extent of an unsigned number from `i`: digits and ".", then an exponent
// letter with the character after it and more digits. Returns its end.
std::size_t ScanNumberForward(std::string_view s, std::size_t i, std::size_t end) {
  while (i < end && IsDigitOrPoint(s[i])) ++i;
  if (i < end && IsExponentLetter(s[i]) && i + 1 < end) {
    i += 2;
    while (i < end && IsDigit(s[i])) ++i;
  }
  return i;
}

bool HasDigit(std::string_view s) {
  for (char c : s) {
    if (IsDigit(c)) return true;
  }
  return false;
}

// The operator to work on next inside [from, to), or npos.
std::size_t FindOperator(std::string_view s, std::size_t from, std::size_t to, char& op) {
  // One operator at a time over the whole range, leftmost first: 2^3^2 is (2^3)^2 = 64. Doing "/"
  // before "*" turns 2*6/3 into 2*2, which gives the same value.
  for (char candidate : {'^', '/', '*'}) {
    for (std::size_t i = from; i < to; ++i) {
      if (s[i] == candidate) {
        op = candidate;
        return i;
      }
    }
  }
  // "-" goes before "+", which works because ApplyOperator takes the sign in front of its left
  // operand along: 1+2-3 becomes 1-1, then 0.
  for (char candidate : {'-', '+'}) {
    // A sign is an operator only after a digit, "." or "]". At the start of the group, after
    // another operator or after an exponent letter (1E-5) it belongs to the number.
    for (std::size_t i = from + 1; i < to; ++i) {
      const char prev = s[i - 1];
      if (s[i] == candidate && (IsDigitOrPoint(prev) || prev == ']')) {
        op = candidate;
        return i;
      }
    }
  }
  return std::string_view::npos;
}

// Significant-digit count for a sum or difference: fewer digits when the
// result is much smaller than the larger operand, hiding floating-point noise.
int SumDigitsAdjustment(double result, double a, double b) {
  const double larger = std::max(std::fabs(a), std::fabs(b));
  double r = std::fabs(result);
  int count = 0;
  // Counts how often the result can be multiplied by ten and stay below the larger operand. For
  // 100.3-100.2 that is three times, so the count is -3 and -2 is returned; 5-2 gives 0, which the
  // caller turns into 15 digits.
  for (int i = 0; i < 15; ++i) {
    r *= 10;
    if (!(r < larger)) break;
    --count;
  }
  if (count < 0) ++count;
  return count;
}

// One operator step inside the group [gs, ge); ge is moved by the change in length.
bool ApplyOperator(std::string& s, std::size_t gs, std::size_t& ge, std::size_t op, char opChar) {
  // Right operand.
  std::size_t rightStart = op + 1;
  std::size_t rightEnd;
  double b = 0;
  // A sign may stand before a bracketed operand too: 2*-(3+4).
  const bool signedBracket =
      rightStart + 1 < ge && (s[rightStart] == '-' || s[rightStart] == '+') && s[rightStart + 1] == '[';
  if (signedBracket || (rightStart < ge && s[rightStart] == '[')) {
    const std::size_t open = signedBracket ? rightStart + 1 : rightStart;
    const std::size_t close = s.find(']', open);
    // The bracket has to close inside the group, or the operand would reach into text that is not
    // being worked on.
    if (close == std::string::npos || close >= ge) return false;
    if (!ToDouble(std::string_view(s).substr(open + 1, close - open - 1), b)) return false;
    if (signedBracket && s[rightStart] == '-') b = -b;
    rightEnd = close + 1;
  } else {
    std::size_t i = rightStart;
    // One sign may belong to the right operand, as in 2*-3.
    if (i < ge && (s[i] == '+' || s[i] == '-')) ++i;
    rightEnd = ScanNumberForward(s, i, ge);
    const std::string_view text = std::string_view(s).substr(rightStart, rightEnd - rightStart);
    if (!HasDigit(text) || !ToDouble(text, b)) return false;
  }
  // Left operand.
  std::size_t leftStart;
  std::size_t operandStart;  // where its number or bracket begins, signs aside
  double a = 0;
  if (op > gs && s[op - 1] == ']') {
    const std::size_t open = s.rfind('[', op - 1);
    if (open == std::string::npos || open < gs) return false;
    if (!ToDouble(std::string_view(s).substr(open + 1, op - 1 - open - 1), a)) return false;
    leftStart = open;
    operandStart = open;
    // As with a plain number, a "-" in front belongs to the operand, except
    // for "^", which binds tighter: -[2]-1 is -3, -[2]^2 is -4.
    if (opChar != '^' && leftStart > gs && s[leftStart - 1] == '-') {
      a = -a;
      --leftStart;
    }
  } else {
    std::size_t i = op;
    // Walks back over the number, which may hold an exponent. In 1.5E-3*2 it passes the 3, steps
    // over "E-" because a digit stands before the letter, and goes on through 1.5; without this
    // the left operand would be just 3.
    for (;;) {
      while (i > gs && IsDigitOrPoint(s[i - 1])) --i;
      // An exponent: "E5" or "E-5" after a mantissa.
      if (i > gs + 1 && IsExponentLetter(s[i - 1]) && IsDigitOrPoint(s[i - 2])) {
        i -= 1;
        continue;
      }
      if (i > gs + 2 && (s[i - 1] == '+' || s[i - 1] == '-') && IsExponentLetter(s[i - 2]) &&
          IsDigitOrPoint(s[i - 3])) {
        i -= 2;
        continue;
      }
      break;
    }
    operandStart = i;
    // For "^" the minus stays outside: -2^2 computes 4 here and gets its sign back below, giving
    // -4.
    if (opChar != '^' && i > gs && s[i - 1] == '-') --i;
    const std::string_view text = std::string_view(s).substr(i, op - i);
    if (!HasDigit(text) || !ToDouble(text, a)) return false;
    leftStart = i;
  }
  // Operands stand between operators: "(5)3" or "3(5)" is no expression.
  if (operandStart > gs && (s[operandStart - 1] == ']' || IsDigitOrPoint(s[operandStart - 1]))) return false;
  // The same rule for the right side: a number or bracket that follows at once has no operator in
  // between.
  if (rightEnd < ge && (s[rightEnd] == '[' || IsDigitOrPoint(s[rightEnd]))) return false;
  double result = 0;
  switch (opChar) {
    case '^': result = std::pow(a, b); break;
    case '/': result = a / b; break;
    case '*': result = a * b; break;
    case '-': result = a - b; break;
    default: result = a + b; break;
  }
  if (std::isinf(result) && result > 0) return false;
  // A sign just before the left operand is taken into the replaced text.
  if (leftStart > gs && (s[leftStart - 1] == '+' || s[leftStart - 1] == '-')) {
    // In 5-2^2 the minus was not part of the operand, so 4 becomes -4 here. In 5--2*3 the second
    // minus is already in the operand and the first one turns -6 into 6.
    if (s[leftStart - 1] == '-') result = -result;
    --leftStart;
  }
  // Cancellation happens in sums and differences alone, so products, quotients and powers keep 15
  // digits.
  const int digits = (opChar == '+' || opChar == '-') ? SumDigitsAdjustment(result, a, b) : 15;
  std::string text = FormatNumberShort(result, digits == 0 ? 15 : digits);
  // Something still stands before the result, so a sign has to separate them. For 5+2*3 the "+"
  // went into the replaced text, and 6 is written as "+6" to give 5+6. After a remaining "-", a
  // positive result goes in as it is, while a negative one loses its sign and turns that "-" into
  // "+".
  if (leftStart > gs) {
    const char before = s[leftStart - 1];
    if (text[0] != '-') {
      if (before != '-') text.insert(0, 1, '+');
    } else if (before == '-') {
      text.erase(0, 1);
      s[leftStart - 1] = '+';
    }
  }
  s.replace(leftStart, rightEnd - leftStart, text);
  ge = ge + text.size() - (rightEnd - leftStart);
  return true;
}

// Ids 5 and 90 pass x through unchanged: their rounding and cutting happen when EvaluateExpression
// writes the value as text. Arguments that a function does not take arrive as 0. A result that is
// not a number, such as the root of -1, gives false.
bool FunctionValue(const FormulaFunction& f, double x, double y, double& v) {
  switch (f.id) {
    case 5: v = x; break;
    case 10: v = std::asin(x); break;
    case 15: v = std::sinh(x); break;
    case 18: v = std::sin(x / 180 * kPi); break;
    case 20: v = std::sin(x); break;
    case 25: v = std::acos(x); break;
    case 30: v = std::cosh(x); break;
    case 32: v = std::cos(x / 180 * kPi); break;
    case 35: v = std::cos(x); break;
    case 40: v = std::atan2(x, y); break;
    case 45: v = std::atan(x); break;
    case 50: v = std::tanh(x); break;
    case 52: v = std::tan(x / 180 * kPi); break;
    case 55: v = std::tan(x); break;
    case 60: v = std::sqrt(x); break;
    // A step function: 1 from zero upward, 0 below. The tolerance of 1e-15 lets a tiny negative
    // remainder count as zero.
    case 62: v = x >= -1e-15 ? 1 : 0; break;
    case 65: v = std::log10(x); break;
    case 70: v = std::log(x); break;
    case 75: v = std::fabs(x); break;
    case 80: v = std::fmod(x, y); break;
    case 85: v = std::sqrt(x * x + y * y); break;
    case 87: v = x >= 1e-15 ? x : 0; break;
    case 90: v = x; break;
    case 95: v = std::exp(x); break;
    case 99: v = kPi; break;
    default: return false;
  }
  return !std::isnan(v) && !(std::isinf(v) && v > 0);
}

// Rewrites calls whose brackets close before `to`: SIN(30) becomes {20,30} and ROUND(2.5,0)
// becomes {5DDD,2.5,0}. The length never changes, so offsets that callers hold stay valid. A call
// that closes later or not at all stays as it is.
void MarkFunctionCallsIn(std::string& text, std::size_t from, std::size_t to) {
  to = std::min(to, text.size());
  for (const FormulaFunction& f : kFunctions) {
    std::size_t pos = text.find(f.name, from);
    while (pos != std::string::npos && pos + f.name.size() <= to) {
      const std::size_t paren = pos + f.name.size() - 1;
      const std::size_t close = FindClosingBracket(text, paren);
      // A match may begin on the trail byte of a GBK character, which is no function name.
      if (IsUnitStart(text, pos) && close != std::string::npos && close < to) {
        std::string mark(1, '{');
        mark += std::to_string(f.id);
        // "D" fills the room the name leaves; the evaluator stops reading the id at the first
        // non-digit. The count is unsigned, so an id too long for its name would wrap round.
        mark.append(paren - pos - mark.size(), 'D');
        mark.push_back(',');
        text.replace(pos, mark.size(), mark);
        text[close] = '}';
      }
      pos = text.find(f.name, pos + 1);
    }
  }
}

}  // namespace

const std::span<const FormulaFunction> FormulaFunctionTable(kFunctions);

std::size_t SkipChars(std::string_view text, std::string_view set, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && set.find(text[i]) != std::string_view::npos) ++i;
  // A `from` beyond the end of the text comes back as the text's size.
  return std::min(i, text.size());
}

// Gives npos when no opening bracket stands at `open` or it never closes. Two-byte units are
// skipped whole, because a trail byte can equal a brace or a square bracket.
std::size_t FindClosingBracket(std::string_view text, std::size_t open, char opening, char closing) {
  if (open >= text.size() || text[open] != opening) return std::string_view::npos;
  int depth = 0;
  for (std::size_t i = open; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      i += 2;
      continue;
    }
    if (c == opening) {
      ++depth;
    } else if (c == closing) {
      if (--depth == 0) return i;
    }
    ++i;
  }
  return std::string_view::npos;
}

// Looks at the first n bytes, or at the whole text when n is negative or too large. Pairs are
// followed from their opening side, so a lone ")" passes here; EvaluateArithmetic refuses it
// later.
bool BracketsBalanced(std::string_view text, int n) {
  if (n >= 0 && static_cast<std::size_t>(n) < text.size()) text = text.substr(0, n);
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = FindSingle(text, '(', from, text.size());
    if (open == std::string_view::npos) return true;
    const std::size_t close = FindClosingBracket(text, open);
    if (close == std::string_view::npos) return false;
    from = close + 1;
  }
}

void MarkFunctionCalls(std::string& text, int n) {
  MarkFunctionCallsIn(text, 0, n < 0 ? text.size() : static_cast<std::size_t>(n));
}

namespace {

// Reads a group's text that holds one number, however bracketed or signed
// ("[12]", "-[7]", "+[-3]", "[[5]]"): the number's text with its sign, or
// false when the text holds anything else.
bool ReadSingleNumber(std::string_view s, std::string& number) {
  std::size_t i = 0;
  // Signs in front and inside brackets are counted together, and an odd number of minus signs
  // makes the number negative: "-[-3]" is 3.
  int minus = 0;
  int open = 0;
  while (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == '[')) {
    if (s[i] == '-') ++minus;
    if (s[i] == '[') ++open;
    ++i;
  }
  std::size_t end = ScanNumberForward(s, i, s.size());
  const std::string_view digits = s.substr(i, end - i);
  int closed = 0;
  while (end < s.size() && s[end] == ']') {
    ++end;
    ++closed;
  }
  double check = 0;
  if (end != s.size() || closed != open || !HasDigit(digits) || !ToDouble(digits, check)) return false;
  number.assign(minus % 2 ? "-" : "");
  number += digits;
  return true;
}

// True when the last character written so far belongs to a number that the
// character c would continue: a digit or "." after a digit or ".", an
// exponent letter after one, a sign or digit after an exponent letter.
bool ContinuesNumber(std::string_view written, char c) {
  if (written.empty()) return false;
  const char p = written.back();
  const bool afterMantissa = IsDigitOrPoint(p);
  const bool afterExponentLetter =
      IsExponentLetter(p) && written.size() >= 2 && IsDigitOrPoint(written[written.size() - 2]);
  const bool afterExponentSign = (p == '+' || p == '-') && written.size() >= 3 &&
                                 IsExponentLetter(written[written.size() - 2]) &&
                                 IsDigitOrPoint(written[written.size() - 3]);
  if (afterMantissa) return IsDigitOrPoint(c) || IsExponentLetter(c);
  if (afterExponentLetter) return IsDigit(c) || c == '+' || c == '-';
  if (afterExponentSign) return IsDigit(c);
  return false;
}

// Removes the blanks that stand between operators, brackets and numbers.
// A blank between two characters of one number ("1 000", "1 2 + 3") leaves
// no way to tell which number was meant: false, and the expression is an
// error rather than a sum that quietly lost a number.
bool DropBlanks(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (!IsBlankByte(s[i])) {
      out.push_back(s[i++]);
      continue;
    }
    while (i < s.size() && IsBlankByte(s[i])) ++i;
    // `out` ends with the last character before the blanks. In "1 + 2" the sign does not continue
    // the 1, so the blank goes; in "2E -3" it would continue the exponent, so the text is refused.
    // Blanks at the very end have nothing after them and are dropped.
    if (i < s.size() && ContinuesNumber(out, s[i])) return false;
  }
  s = std::move(out);
  return true;
}

}  // namespace

// Uses s as its working space, so callers that still need the text must pass a copy. In 2*(3+4)
// the group becomes 7, then "[7]", and 2*[7] gives 14. Empty text gives false.
bool EvaluateArithmetic(std::string& s, double& value) {
  UpperCaseSingleBytes(s);
  if (!DropBlanks(s)) return false;
  int depth = 0;
  for (char c : s) {
    // With two-byte units refused here, the steps below can look at single bytes without walking
    // units.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (c == '(') ++depth;
    // A depth that never falls below zero ensures that each ")" has a "(" before it, on which the
    // search for the group's start relies.
    if (c == ')' && --depth < 0) return false;
  }
  if (depth != 0) return false;

  // A round reduces the innermost group and turns its parentheses into square brackets; the round
  // that finds no ")" works on the whole text and is the last.
  for (std::size_t guard = 0; guard < 4 * s.size() + 16; ++guard) {
    const std::size_t close = s.find(')');
    std::size_t gs = 0;
    std::size_t ge = s.size();
    if (close != std::string::npos) {
      gs = s.rfind('(', close) + 1;
      ge = close;
    }
    for (;;) {
      char op = 0;
      const std::size_t at = FindOperator(s, gs, ge, op);
      if (at == std::string::npos) break;
      if (!ApplyOperator(s, gs, ge, at, op)) return false;
    }
    if (close == std::string::npos) break;
    // A group left with one number, however bracketed or signed, becomes
    // that number in brackets: ((12)) and (-(7)) are numbers to the
    // operators around them.
    std::string number;
    // Operators that could not be applied, or an empty pair "()", leave something other than one
    // number and end up here.
    if (!ReadSingleNumber(std::string_view(s).substr(gs, ge - gs), number)) return false;
    s.replace(gs - 1, ge - gs + 2, "[" + number + "]");
  }
  // The bound on the rounds can end the loop with parentheses still in the text.
  if (s.find_first_of("()") != std::string::npos) return false;

  std::size_t i = 0;
  int minus = 0;
  while (i < s.size() && (s[i] == '+' || s[i] == '[' || s[i] == '-')) {
    if (s[i] == '-') ++minus;
    ++i;
  }
  std::size_t end = ScanNumberForward(s, i, s.size());
  const std::string_view number = std::string_view(s).substr(i, end - i);
  while (end < s.size() && s[end] == ']') ++end;
  if (end != s.size() || !HasDigit(number) || !ToDouble(number, value)) return false;
  if (minus % 2) value = -value;
  return true;
}

// On success t holds "=" and the result and 1 is returned; on failure t holds "=Error" and 0 is
// returned. A negative `decimals` asks for the short form with up to 14 digits, otherwise that
// many decimals are written.
int EvaluateExpression(std::string& t, int decimals) {
  auto fail = [&t] {
    t = "=Error";
    return 0;
  };
  // The first "}" and the nearest "{" before it enclose a call with no other call inside.
  // {60D,{85D,3,4}+4} becomes {60D,(5)+4}, then (3).
  for (std::size_t close; (close = t.find('}')) != std::string::npos;) {
    const std::size_t open = t.rfind('{', close);
    if (open == std::string::npos) return fail();
    int id = 0;
    std::size_t i = open + 1;
    if (i >= close || !IsDigit(t[i])) return fail();
    // The limit on the id keeps a long run of digits from overflowing the int.
    for (; i < close && IsDigit(t[i]) && id < 1000; ++i) id = id * 10 + (t[i] - '0');
    const FormulaFunction* f = nullptr;
    for (const FormulaFunction& row : kFunctions) {
      if (row.id == id) f = &row;
    }
    if (f == nullptr) return fail();
    const std::string call = t.substr(open + 1, close - open - 1);
    std::vector<std::size_t> commas;
    for (std::size_t k = 0; k < call.size(); ++k) {
      if (call[k] == ',') commas.push_back(k);
    }
    double x = 0;
    double y = 0;
    if (f->argumentCount == 1) {
      // The comma that ends the mark is counted too, so a function has as many commas as
      // arguments. Those of inner calls are gone by now.
      if (commas.size() != 1) return fail();
      std::string arg = call.substr(commas[0] + 1);
      if (!EvaluateArithmetic(arg, x)) return fail();
    } else if (f->argumentCount == 2) {
      if (commas.size() != 2) return fail();
      std::string a1 = call.substr(commas[0] + 1, commas[1] - commas[0] - 1);
      std::string a2 = call.substr(commas[1] + 1);
      if (!EvaluateArithmetic(a1, x) || !EvaluateArithmetic(a2, y)) return fail();
    }
    double v = 0;
    if (!FunctionValue(*f, x, y, v)) return fail();
    std::string text;
    // Two decimals are written before the fraction is cut off, so 2.999 becomes "3.00" and then 3,
    // while 2.99 gives 2. Negative values are cut toward zero: -2.7 gives -2.
    if (f->id == 90) {
      text = FormatFixed(v, 2);
      text.erase(text.find('.'));
    } else if (f->id == 5) {
      // Converting NaN to int is undefined and clamp would let it through, hence the test. A
      // fractional number of places is cut and a negative one counts as 0.
      const int places = std::isnan(y) ? 0 : static_cast<int>(std::clamp(y, 0.0, 15.0));
      text = FormatFixed(v, places);
    } else {
      text = FormatNumberShort(v, 15);
    }
    // Parentheses keep a negative value one operand, as in 2-(-3), and keep the value from merging
    // with a digit beside it: 2{20,0} becomes 2(0), which is refused.
    text.insert(text.begin(), '(');
    text.push_back(')');
    t.replace(open, close - open + 1, text);
  }
  double value = 0;
  if (!EvaluateArithmetic(t, value)) return fail();
  t.assign(1, '=');
  t += decimals < 0 ? FormatNumberShort(value, 14) : FormatFixed(value, decimals);
  return 1;
}

namespace {

// The value of a cell's text; false when the text does not evaluate.
bool EvaluateCellText(std::string_view cell, double& value) {
  // Set first so that the value is 0 on the failing paths too; ParseNumericText relies on that. A
  // zero byte ends the cell's text.
  value = 0;
  std::size_t b = 0;
  std::size_t e = cell.size();
  const std::size_t nul = cell.find('\0');
  if (nul != std::string_view::npos) e = nul;
  while (b < e && IsBlankByte(cell[b])) ++b;
  // Trailing blanks: walk units so that a trail byte is never taken for one.
  std::size_t visibleEnd = b;
  for (std::size_t i = b; i < e;) {
    const bool two = static_cast<unsigned char>(cell[i]) >= 0x80;
    const std::size_t next = std::min(e, i + (two ? 2 : 1));
    if (two || !IsBlankByte(cell[i])) visibleEnd = next;
    i = next;
  }
  std::string copy;
  copy.reserve(visibleEnd - b);
  bool argumentsBegan = false;
  for (std::size_t i = b; i < visibleEnd;) {
    const auto c = static_cast<unsigned char>(cell[i]);
    if (c >= 0x80) {
      if (i + 1 >= visibleEnd) break;
      if (IsControlCodeAt(cell, i)) {
        i += 2;
        continue;
      }
      // The full-width blank becomes a plain one, so DropBlanks can judge it by its neighbours.
      if (c == 0xA1 && static_cast<unsigned char>(cell[i + 1]) == 0xA1) {
        copy.push_back(' ');
        i += 2;
        continue;
      }
      // Any other two-byte character ends the reading, and what stands before it is evaluated: a
      // number followed by Chinese text counts as the number.
      break;
    }
    if (c == '(') argumentsBegan = true;
    // Before the first "(" a comma is a thousands separator and is dropped, so "$1,200" reads as
    // 1200. After it, commas separate arguments and must stay.
    if (c != '$' && (c != ',' || argumentsBegan)) copy.push_back(static_cast<char>(c));
    ++i;
  }
  UpperCaseSingleBytes(copy);
  MarkFunctionCalls(copy);
  if (!EvaluateExpression(copy, -1)) return false;
  if (ToDouble(std::string_view(copy).substr(1), value)) return true;
  value = 0;
  return false;
}

}  // namespace

// Gives 0 for text that does not evaluate, so a caller that must tell this from a real zero has to
// check the text beforehand.
double ParseNumericText(std::string_view cell) {
  double value = 0;
  EvaluateCellText(cell, value);
  return value;
}

// With position 0 the formula must begin the line; otherwise it is the one that ends at
// `position`. Returns 1 for a target beginning with L, 2 for one with C, 0 for a bare expression
// and -1 for none. The line is changed even when -1 is returned, but `position` moves to the
// formula's end only on success.
int LocateFormula(std::string& line, int& position, FormulaLocation& out) {
  out = FormulaLocation{};
  UpperCaseSingleBytes(line);
  auto isFormulaChar = [](char c) { return kFormulaChars.find(c) != std::string_view::npos; };
  std::size_t start = 0;
  std::size_t end = 0;
  if (position == 0) {
    std::size_t e = line.size();
    const std::size_t brace1 = FindSingle(line, '{', 0, e);
    const std::size_t brace2 = FindSingle(line, '}', 0, e);
    // npos is the largest value, so the minimum is the line's end when there is no brace. This
    // must come before marking, which writes braces of its own.
    e = std::min({e, brace1, brace2});
    MarkFunctionCallsIn(line, 0, e);
    std::size_t s = 0;
    while (s < e && IsBlankByte(line[s])) ++s;
    std::size_t f = s;
    while (f < e && isFormulaChar(line[f])) ++f;
    if (f - s < 3 || (line[s] != 'L' && line[s] != 'C')) return -1;
    const std::size_t eq = line.find('=', s);
    if (eq == std::string::npos || eq >= f) return -1;
    const std::size_t eq2 = line.find('=', eq + 1);
    // A second "=" ends the formula: L3=1+2=3 is taken as L3=1+2.
    if (eq2 != std::string::npos && eq2 < f) f = eq2;
    start = s;
    end = f;
  } else {
    if (position < 3) return -1;
    std::size_t e = std::min(static_cast<std::size_t>(position), line.size());
    while (e > 3 && (line[e - 1] == '=' || IsBlankByte(line[e - 1]))) --e;
    if (!IsUnitStart(line, e)) ++e;  // never cut a two-byte unit in half
    line.resize(e);
    // The search starts after the last "{" already in the line, so it has to be found before calls
    // are marked.
    std::size_t region = 0;
    for (std::size_t i = 0; i < e;) {
      if (static_cast<unsigned char>(line[i]) >= 0x80) {
        i += 2;
        continue;
      }
      if (line[i] == '{') region = i + 1;
      ++i;
    }
    MarkFunctionCallsIn(line, region, e);
    std::size_t st = e;
    while (st > region && isFormulaChar(line[st - 1])) --st;
    // The backward walk can stop inside a GBK character whose trail byte looks like a formula
    // character; the start moves on past it.
    if (st < e && !IsUnitStart(line, st)) ++st;
    while (st < e && IsExponentLetter(line[st])) ++st;
    if (e - st < 3) return -1;
    if (st > region) {
      const auto before = static_cast<unsigned char>(line[st - 1]);
      // A byte below 0x80 can still be a trail byte, so the value alone does not tell. A formula
      // may follow a two-byte character, a blank, "_" or "@"; anything else in front refuses it.
      const bool twoByte = before >= 0x80 || !IsUnitStart(line, st - 1);
      if (!twoByte && !IsBlankByte(static_cast<char>(before)) && before != '_' && before != '@') return -1;
    }
    const std::size_t eq = line.rfind('=', e - 1);
    if (eq == std::string::npos || eq < st) {
      const std::string_view body = std::string_view(line).substr(st, e - st);
      // Marked calls no longer contain their names, so a C or L left here is a reference or an
      // unclosed call, neither of which a bare expression may hold.
      if (body.find_first_of("CL") != std::string_view::npos) return -1;
      out.kind = 0;
      out.expression = st;
    }
    start = st;
    end = e;
  }

  std::size_t target = std::string::npos;
  if (out.kind != 0) {
    // A formula with "=": find the target in front of it.
    std::size_t eq = std::string::npos;
    for (std::size_t i = start; i < end; ++i) {
      if (line[i] == '=') eq = i;
    }
    if (position == 0) eq = line.find('=', start);
    // Walks back from the "=" through characters a target may contain, such as those of L12(3.5),
    // to the nearest L or C.
    for (std::size_t i = eq; i > start;) {
      --i;
      const char c = line[i];
      if (std::string_view("LC0987654321.()").find(c) == std::string_view::npos) break;
      if (c == 'L' || c == 'C') {
        target = i;
        break;
      }
    }
    if (target != std::string::npos) {
      out.kind = line[target] == 'C' ? 2 : 1;
      out.expression = eq;
      const std::string_view expr = std::string_view(line).substr(eq + 1, end - eq - 1);
      // The expression may not refer to the other letter: a C target allows no L, an L target no
      // C. COS( does not disturb this, as it is already marked.
      if (expr.find(out.kind == 2 ? 'L' : 'C') != std::string_view::npos) return -1;
      if (eq - target < 2) return -1;
    } else {
      if (position == 0) return -1;
      out.kind = 0;
      out.expression = eq + 1;
    }
  }
  // For a target, `expression` is the offset of the "=" itself; for a bare expression it is that
  // of the first character.
  const std::size_t exprStart = out.kind == 0 ? out.expression : out.expression + 1;
  if (!BracketsBalanced(std::string_view(line).substr(exprStart, end - exprStart))) return -1;

  // Decimals after the last "," of the expression.
  const std::size_t comma = line.rfind(',', end - 1);
  if (comma != std::string::npos && comma >= exprStart) {
    const std::string_view rest = std::string_view(line).substr(comma + 1, end - comma - 1);
    // A closing bracket after the comma means that it separates arguments, as in ROUND(1,2); in
    // 1+2,3 it asks for 3 decimals.
    if (rest.find_first_of(")}") == std::string_view::npos) {
      std::size_t cut = comma;
      std::string_view digits = rest;
      // A doubled comma, as in 1+2,,3, sets the flag as well.
      if (cut > exprStart && line[cut - 1] == ',') {
        --cut;
        out.flag = 1;
      }
      bool negative = false;
      if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
      }
      int d = 0;
      for (std::size_t k = 0; k < digits.size() && IsDigit(digits[k]) && d < 1000; ++k) d = d * 10 + (digits[k] - '0');
      if (negative) d = 0;
      // 20 to 22 are kept as they are and set the flag; other values above 15 become 15, and a
      // negative one has become 0.
      if (d >= 20 && d <= 22) {
        out.flag = 1;
      } else if (d > 15) {
        d = 15;
      }
      out.decimals = d;
      // The suffix has to leave the line, since the evaluator would fail on its comma.
      line.erase(cut, end - cut);
      end = cut;
    }
  }

  if (out.kind == 1 || out.kind == 2) {
    std::size_t i = target + 1;
    // Reads a number of at least 1. Stopping at 100000000 keeps the int from overflowing; digits
    // left over then fail the checks on what must follow.
    auto readNumber = [&](int& n) {
      const std::size_t b0 = i;
      n = 0;
      while (i < end && IsDigit(line[i]) && n < 100000000) n = n * 10 + (line[i++] - '0');
      return i > b0 && n >= 1;
    };
    if (!readNumber(out.number)) return -1;
    if (i < end && line[i] == '(') {
      ++i;
      if (!readNumber(out.first)) return -1;
      // C3(2)= covers 2 alone, C3(2.5)= runs from 2 to 5; the point separates two numbers here.
      out.last = out.first;
      if (i < end && line[i] == '.') {
        ++i;
        if (!readNumber(out.last)) return -1;
      }
      if (i >= end || line[i] != ')') return -1;
      ++i;
    }
    if (i >= end || line[i] != '=') return -1;
  }
  out.start = start;
  out.length = end - start;
  position = static_cast<int>(end);
  return out.kind;
}

// Adds the cells of `source` to those of `target` in place and returns the number, from 1, of a
// cell that did not match, or 0. A negative keptColumn means that no column is kept; otherwise the
// cell starting there stays untouched, and other cells without a number are filled with a rule.
int AddTableRowValues(std::string& target, std::string_view source, int keptColumn, int decimals) {
  // The visible text of a cell: codes dropped, trailing blanks cut.
  auto cellText = [](std::string_view cell) {
    std::string text;
    StripControlCodes(text, cell, false);
    while (!text.empty() && IsBlankByte(text.back()) && IsUnitStart(text, text.size() - 1)) text.pop_back();
    return text;
  };
  auto holdsNumber = [](const std::string& text) {
    // An empty cell counts as a number, namely 0. A leading "*" marks a sum that did not fit
    // earlier and must not be added to. Dates are ruled out because arithmetic would read 2020-1-2
    // as 2017.
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && text[first] == '*') return false;
    if (IsDateText(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) continue;
      if (i + 1 >= text.size() || c != 0xA1 || static_cast<unsigned char>(text[i + 1]) != 0xA1) return false;
      ++i;
    }
    // Beyond that the cell must read as a value ("$12", "1+2", SQRT(4)):
    // a text such as "N/A" is kept rather than overwritten by a sum.
    double value = 0;
    return first == std::string::npos || ScanNumber(text) >= 0 || EvaluateCellText(text, value);
  };
  int mismatch = 0;
  for (int n = 1;; ++n) {
    int column = 0, offset = 0, length = 0;
    // Looked up afresh for each cell, because replacing a cell can change the row's length when it
    // held codes.
    const int width = FindTableCellByIndex(target, n, &column, &offset, &length);
    if (width <= 0) break;
    int sColumn = 0, sOffset = 0, sLength = 0;
    if (FindTableCellByIndex(source, n, &sColumn, &sOffset, &sLength) <= 0) {
      // A source row that runs out of cells ends the adding, and its number replaces a mismatch
      // noted earlier.
      mismatch = n;
      break;
    }
    if (keptColumn >= 0 && column == keptColumn) continue;
    const std::string text = cellText(std::string_view(target).substr(offset, length));
    std::string written;
    if (holdsNumber(text)) {
      const std::string sourceText = cellText(source.substr(sOffset, sLength));
      double add = 0;
      if (holdsNumber(sourceText)) {
        add = ParseNumericText(sourceText);
      } else if (mismatch == 0) {
        // Keeps the first such cell; the target's value is still rewritten, with nothing added.
        mismatch = n;
      }
      const double sum = ParseNumericText(text) + add;
      written = decimals < 0 ? FormatNumberShort(sum, 14) : FormatFixed(sum, decimals);
      // For a width of 4 and two decimals, 12.50 is too long and is written as 12.5. If the short
      // form does not fit either, asterisks fill the cell.
      if (static_cast<int>(written.size()) > width && decimals >= 0) written = FormatNumberShort(sum, 14);
      if (static_cast<int>(written.size()) > width) {
        written.assign(static_cast<std::size_t>(width), '*');
      } else {
        written.insert(0, static_cast<std::size_t>(width) - written.size(), ' ');
      }
    } else if (keptColumn >= 0) {
      // Fills exactly `width` bytes: a width of 5 takes two of these characters and a blank.
      for (int k = 0; k + 1 < width; k += 2) written += "\xA1\xAA";
      if (width % 2) written.push_back(' ');
    } else {
      continue;
    }
    target.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length), written);
  }
  // The note after the row's last line character.
  std::size_t last = std::string::npos;
  // Steps by whole units, so that the second byte of one character and the first of the next are
  // never taken for a table line.
  for (std::size_t i = 0; i + 1 < target.size();) {
    const auto c = static_cast<unsigned char>(target[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (IsTableLineChar(c, static_cast<unsigned char>(target[i + 1]))) last = i;
    i += 2;
  }
  if (last != std::string::npos) {
    const std::size_t after = last + 2;
    if (mismatch != 0) {
      target.replace(after, std::string::npos,
                     platform::G("第") + std::to_string(mismatch) + platform::G("列曾有不匹配"));
    } else if (keptColumn >= 0) {
      const std::int64_t count = ParseIntWide(std::string_view(target).substr(after));
      // The number after the row counts the rows merged so far: none there yet means two, the
      // target and this source, and later calls add one.
      target.replace(after, std::string::npos, std::to_string(count > 0 ? count + 1 : 2));
    }
  }
  return mismatch;
}

// Replaces the number in `text` by its wording; when false is returned the text is unchanged.
// Style 0 reads the decimals after a point and names no money units, 1 adds 元, 角 and 分, and 2 or
// more uses the formal figures too.
bool AmountInWords(std::string& text, int style) {
  if (ScanNumber(text) < 0) return false;
  // The number read whole (not through the evaluator's 14 digits).
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      ++i;  // codes and full-width blanks: ScanNumber let nothing else through
    } else if (c == '-' || c == '+' || c == '.' || IsDigit(static_cast<char>(c))) {
      digits.push_back(static_cast<char>(c));
    }
  }
  double v = 0;
  if (!ToDouble(digits, v)) return false;
  // The upper limit gives 15 digits with the cents, one for each character of kUnits; a larger
  // amount would run past its end. Amounts between -0.01 and 0.01 read as zero.
  if (v > 9999999999999.99 || v <= -0.01) return false;
  if (v < 0.01) v = 0;
  static const std::string kFigures[2] = {platform::G("零一二三四五六七八九"), platform::G("零壹贰叁肆伍陆柒捌玖")};
  static const std::string kUnits[2] = {platform::G("分角元十百千万十百千亿十百千万"),
                                        platform::G("分角元拾佰仟万拾佰仟亿拾佰仟万")};
  static const std::string kPoint = platform::G("点");
  static const std::string kWhole = platform::G("整");
  const int set = style >= 2 ? 1 : 0;
  auto figure = [&](int d) { return kFigures[set].substr(2 * d, 2); };
  auto unit = [&](int i) { return kUnits[set].substr(2 * i, 2); };
  const std::string zero = figure(0);

  // The small addition makes up for binary fractions: 0.29 * 100 falls just below 29 and would
  // lose a cent. Further decimals are cut, so 1.239 gives 123.
  const auto cents = static_cast<std::int64_t>(std::floor(v * 100 + 0.05));
  std::array<int, 20> digit{};
  for (std::int64_t r = cents, k = 0; r > 0 && k < 20; r /= 10, ++k) digit[k] = static_cast<int>(r % 10);

  std::string words;
  bool whole = false;
  int p = 0;
  std::int64_t r = cents;
  // Goes from the cents upward and puts each piece in front; p is the digit one place lower. At
  // least three places are visited, so 0.05 still gets its whole part. With style 1, 1050.20
  // becomes 一千零五十元零二角整.
  for (int i = 0; r >= 1 || i < 3; ++i, r /= 10) {
    const int d = static_cast<int>(r % 10);
    std::string piece;
    if (style == 0 && i < 3) {
      if (i == 1) {
        // The 角 place is also read when it is 0 but the place below is not: 3.05 is 三点零五.
        if (d != 0 || p != 0) piece = kPoint + figure(d);
      } else if (d != 0) {
        piece = figure(d);
      } else if (i == 2 && r < 10) {
        piece = zero;  // no whole part: 0 reads 零 and 0.5 零点五, not nothing and 点五
      }
    } else if (i == 0 && d == 0 && cents != 0) {
      // Closes an amount without 分. A zero amount is left out and reads 零元零角零分.
      piece = kWhole;
      whole = true;
    } else if (i == 1 && d == 0 && whole) {
    } else if (i == 1 && d == 0 && p != 0) {
      // 5.03 reads 五元零三分: the empty 角 place leaves a 零.
      piece = zero;
    } else if (i == 2 && d == 0 && r >= 10) {
      // 元 is written even when its digit is 0, because it closes the whole part; 零 follows when
      // the 角 digit is not 0.
      piece = p == 0 ? unit(2) : unit(2) + zero;
    } else if (i == 10 && d == 0) {
      piece = p == 0 ? unit(10) : unit(10) + zero;
    } else if (i == 6 && d == 0) {
      // 万 is dropped when its four digits are all 0: 100000000 is 一亿元整, with no 万 in it.
      const bool groupEmpty = digit[6] == 0 && digit[7] == 0 && digit[8] == 0 && digit[9] == 0;
      if (groupEmpty) {
        if (p != 0) piece = zero;
      } else {
        piece = p == 0 ? unit(6) : unit(6) + zero;
      }
    } else if (i >= 3 && d == 0) {
      // Writes 零 only above a digit other than 0, so a run of zeros gives one: 1005 is 一千零五元整.
      if (p != 0) piece = zero;
    } else if (d == 1 && (i == 3 || i == 7 || i == 11) && digit[i + 1] == 0) {
      // A 1 in a tens place with 0 above it drops its figure: 12 is 十二元整, but 112 is 一百一十二元整.
      piece = unit(i);
    } else {
      piece = figure(d) + unit(i);
    }
    words.insert(0, piece);
    p = d;
  }
  text = words;
  return true;
}

}  // namespace textcore
