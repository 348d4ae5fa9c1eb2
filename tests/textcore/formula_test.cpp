#include "textcore/formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>

#include "platform/cp936.h"
#include "textcore/numbers.h"

using platform::G;
using namespace textcore;

namespace {

std::string Evaluate(std::string formula, int decimals = -1) {
  MarkFunctionCalls(formula);
  EvaluateExpression(formula, decimals);
  return formula;
}

}  // namespace

TEST(FormulaMark, RewritesInPlaceWithSameLength) {
  std::string s = "SIN(30)";
  MarkFunctionCalls(s);
  EXPECT_EQ(s, "{20,30}");
  s = "ROUND(X,2)";
  MarkFunctionCalls(s);
  EXPECT_EQ(s, "{5DDD,X,2}");
  s = "ASIN(1)+SIN(2)+LOG10(3)+LOG(4)";
  MarkFunctionCalls(s);
  EXPECT_EQ(s, "{10D,1}+{20,2}+{65DD,3}+{70,4}");
  s = "SQRT(4";  // no closing bracket: left alone
  MarkFunctionCalls(s);
  EXPECT_EQ(s, "SQRT(4");
  s = "SQRT(4)";  // the closing bracket beyond n: left alone
  MarkFunctionCalls(s, 6);
  EXPECT_EQ(s, "SQRT(4)");
  s = "PAI()";
  MarkFunctionCalls(s);
  EXPECT_EQ(s, "{99,}");
}

TEST(FormulaBrackets, FindAndBalance) {
  EXPECT_EQ(FindClosingBracket("(a(b)c)", 0), 6u);
  EXPECT_EQ(FindClosingBracket("(a(b)c", 0), std::string_view::npos);
  // A ")" as the trail byte of a two-byte unit does not count.
  const std::string withTrail = "(\x81)x)";
  EXPECT_EQ(FindClosingBracket(withTrail, 0), 4u);
  EXPECT_TRUE(BracketsBalanced("(1+2)*(3)"));
  EXPECT_FALSE(BracketsBalanced("(1+2)*(3"));
  EXPECT_TRUE(BracketsBalanced("(1+2)*(3", 5));
  EXPECT_EQ(SkipChars("  12x", " 0123456789"), 4u);
}

TEST(FormulaEvaluate, PrecedenceAndValues) {
  struct Case {
    const char* formula;
    const char* result;
  } cases[] = {
      {"2^3^2", "=64"},
      {"8/4*2", "=4"},
      {"10-2+3", "=11"},
      {"SQRT(16)+1", "=5"},
      {"1000000.1-1000000", "=0.1"},
      {"0.1+0.2", "=0.3"},
      {"INT(3.999)", "=4"},
      {"INT(-2.5)", "=-2"},
      {"2*(3+4)", "=14"},
      {"-(2+3)*2", "=-10"},
      {"2*-3", "=-6"},
      {"2^-1", "=0.5"},
      {"-2^2", "=-4"},
      {"3-2^2", "=-1"},
      {"1-10-2", "=-11"},
      {"2-(0-3)", "=5"},
      {"((2))", "=2"},
      {"1.5E2+1", "=151"},
      {"1D3/4", "=250"},
      {"2E-3*1000", "=2"},
      {"ROUND(2.345,1)*2", "=4.6"},
      {"ROUND(1/3,20)", "=0.33333333333333"},
      {"FABS(-2)+CABS(3,4)", "=7"},
      {"FMOD(7,4)", "=3"},
      {"PN0(-1)+PN0(0)", "=1"},
      {"CUT(-5)+CUT(2)", "=2"},
      {"SIND(30)", "=0.5"},
      {"COSD(60)", "=0.5"},
      {"LOG10(1000)", "=3"},
      {"EXP(0)", "=1"},
      {"PAI()", "=3.1415926535898"},
      {"ATAN2(1,1)*4", "=3.1415926535898"},
      {"SQRT(SQRT(16))", "=2"},
      {" 3 + 4 ", "=7"},
      {".5+.5", "=1"},
      {"-(2)+1", "=-1"},
      {"-(2)-1", "=-3"},
      {"10-(2)+1", "=9"},
      {"2*-(3+4)", "=-14"},
      {"-(2)^2", "=-4"},
      {"5.*2", "=10"},
      {"1E+5/1E5", "=1"},
      {"2.5D-1*4", "=1"},
      // A bracket that holds one number, however nested or signed, is that
      // number to the operators beside it (table formulas put every cell
      // value in brackets: C3=(C1)*2 becomes ((12))*2).
      {"((12))*2", "=24"},
      {"2*(-(3+4))", "=-14"},
      {"(SQRT(16))+1", "=5"},
      {"((12))+((-3))", "=9"},
      {"-((2))*3", "=-6"},
      {"(-(-(5)))", "=5"},
      {"(+(4))^2", "=16"},
      {"(1)-((2))", "=-1"},
      {"2^((3))", "=8"},
      {"((1.5E2))/(((3)))", "=50"},
      // ROUND rounds half away from zero on the decimal text.
      {"ROUND(2.5,0)", "=3"},
      {"ROUND(-2.5,0)", "=-3"},
      {"ROUND(1.005,2)", "=1.01"},
      {"ROUND(0.125,2)*2", "=0.26"},
  };
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.formula), c.result) << c.formula;
  EXPECT_EQ(Evaluate("10/4", 3), "=2.500");
  EXPECT_EQ(Evaluate("-0.0001", 2), "=0.00");
  EXPECT_EQ(Evaluate("0.125", 2), "=0.13");
  EXPECT_EQ(Evaluate("-1/8", 2), "=-0.13");
}

// Blanks stand freely between operators, brackets and numbers. A blank
// between two characters of one number makes the text no number at all: the
// cell reader gives 0, the number test -1 and the formula "=Error", and no
// number is ever dropped from a sum ("1 2 + 3" once gave 4, "1 000 + 5" 6).
TEST(FormulaEvaluate, ABlankInsideANumberIsAnError) {
  struct Case {
    std::string text;
    double value;        // ParseNumericText
    int scan;            // ScanNumber
    const char* result;  // the formula
  } cases[] = {
      {"12 34", 0, -1, "=Error"},
      {"1 2", 0, -1, "=Error"},
      {"1 2 + 3", 0, -1, "=Error"},
      {"1 000 + 5", 0, -1, "=Error"},
      {"5 + 1 000", 0, -1, "=Error"},
      {"(1 2)+3", 0, -1, "=Error"},
      {"1 2 3", 0, -1, "=Error"},
      {"1 .5", 0, -1, "=Error"},
      {"1.5 E2", 0, -1, "=Error"},
      {"3E + 1", 0, -1, "=Error"},  // "3E" is no number
      {"3E+1", 30, -1, "=30"},
      {" 3 + 4 ", 7, -1, "=7"},
      {"2 * ( 3 + 4 )", 14, -1, "=14"},
      {"- 5", -5, -1, "=-5"},
      {"12  ", 12, 0, "=12"},
      {"  12.5", 12.5, 1, "=12.5"},
      {"1 +2", 3, -1, "=3"},
      {std::string("12\x7F") + "34", 0, -1, "=Error"},  // the soft blank
  };
  for (Case& c : cases) {
    EXPECT_DOUBLE_EQ(ParseNumericText(c.text), c.value) << c.text;
    EXPECT_EQ(ScanNumber(c.text), c.scan) << c.text;
    EXPECT_EQ(Evaluate(c.text), c.result) << c.text;
  }
  EXPECT_DOUBLE_EQ(ParseNumericText(G("12　34")), 0);  // the full-width blank too
  EXPECT_DOUBLE_EQ(ParseNumericText(G("12　+ 34")), 46);
}

// Random formulas with nested and signed brackets against the values of an
// evaluator written apart (tools/formula/gen_random_formulas.py).
TEST(FormulaEvaluate, RandomBracketedFormulasAgreeWithTheReference) {
  std::ifstream in(EFAD_TEST_DATA "/data/random_formulas.txt");
  ASSERT_TRUE(in);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << line;
    const std::string formula = line.substr(0, tab1);
    const double expected = std::stod(line.substr(tab1 + 1, tab2 - tab1 - 1));
    const double scale = std::stod(line.substr(tab2 + 1));
    const std::string result = Evaluate(formula);
    ASSERT_NE(result, "=Error") << formula;
    EXPECT_NEAR(std::stod(result.substr(1)), expected, 1e-10 * std::max(1.0, scale)) << formula;
    ++count;
  }
  EXPECT_EQ(count, 400);
}

TEST(FormulaEvaluate, Errors) {
  const char* cases[] = {
      "{33,1}",    // id not in the table
      "1/0",       // positive infinity
      "SQRT(-1)",  // not a number
      "LOG(0)",    // minus infinity cannot be written back
      "(1+2",      // unbalanced
      "1+2)",      //
      "2*",        // operand missing
      "*2",        //
      "",          //
      "ABC",       //
      "5(3)",      // no operator between numbers
      "(5)3*2",    //
      "2*3(5)",    //
      "2*3.4.5",   //
      "FMOD(1)",   // wrong number of arguments
      "1}",        // closing mark without opening one
      "10^400",    // overflow
      "1E+",       // exponent without digits
      "1E",        //
      "3..4",      //
  };
  for (const char* c : cases) EXPECT_EQ(Evaluate(c), "=Error") << c;
  std::string chinese = G("1+二");
  EXPECT_EQ(EvaluateExpression(chinese, -1), 0);
  EXPECT_EQ(chinese, "=Error");
}

TEST(FormulaEvaluate, TextGrowsBeyondAnyFixedSize) {
  // Each PAI() grows by ten bytes when it is written back.
  std::string formula;
  for (int i = 0; i < 300; ++i) formula += "PAI()+";
  formula += "0";
  ASSERT_GT(formula.size(), 1800u);
  MarkFunctionCalls(formula);
  EXPECT_EQ(EvaluateExpression(formula, 2), 1);
  EXPECT_EQ(formula, "=942.48");
}

TEST(FormulaParseNumericText, CellTexts) {
  EXPECT_DOUBLE_EQ(ParseNumericText("  1,234.5  "), 1234.5);
  EXPECT_DOUBLE_EQ(ParseNumericText("$12"), 12);
  EXPECT_DOUBLE_EQ(ParseNumericText(std::string("1\x81\x22") + "2"), 12);  // code dropped
  EXPECT_DOUBLE_EQ(ParseNumericText("round(1234.567,1)"), 1234.6);
  EXPECT_DOUBLE_EQ(ParseNumericText("fmod(7,4)"), 3);
  EXPECT_DOUBLE_EQ(ParseNumericText("sqrt(9)"), 3);   // "," kept after "("
  EXPECT_DOUBLE_EQ(ParseNumericText(G("12元")), 12);  // Chinese text ends the copy
  EXPECT_DOUBLE_EQ(ParseNumericText("abc"), 0);
  EXPECT_DOUBLE_EQ(ParseNumericText(""), 0);
  EXPECT_DOUBLE_EQ(ParseNumericText(G("　-5　")), -5);
}

TEST(FormulaLocate, FormulaAtLineStart) {
  std::string line = "C3=C1+C2,2";
  int position = 0;
  FormulaLocation loc;
  EXPECT_EQ(LocateFormula(line, position, loc), 2);
  EXPECT_EQ(loc.number, 3);
  EXPECT_EQ(loc.decimals, 2);
  EXPECT_EQ(loc.flag, 0);
  EXPECT_EQ(line.substr(loc.start, loc.length), "C3=C1+C2");
  EXPECT_EQ(line.substr(loc.expression + 1, loc.length - loc.expression - 1), "C1+C2");

  line = G("合计C3=C1+C2,2");
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), -1);

  line = "l2(1.4)=l1*2,,21";
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), 1);
  EXPECT_EQ(loc.number, 2);
  EXPECT_EQ(loc.first, 1);
  EXPECT_EQ(loc.last, 4);
  EXPECT_EQ(loc.decimals, 21);
  EXPECT_EQ(loc.flag, 1);
  EXPECT_EQ(line, "L2(1.4)=L1*2");

  line = "C3=L1+C2";  // a column formula may not name lines
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), -1);
  line = "C0=C1";  // target numbers start at 1
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), -1);
  line = "C2=ROUND(C1,2)";  // a "," inside a call is no decimals part
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), 2);
  EXPECT_EQ(loc.decimals, -1);
  line = "C2=(C1,-3";
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), -1);  // unbalanced
  line = "C2=C1,-3";
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), 2);
  EXPECT_EQ(loc.decimals, 0);
  line = "C2=C1,40";
  position = 0;
  EXPECT_EQ(LocateFormula(line, position, loc), 2);
  EXPECT_EQ(loc.decimals, 15);
}

TEST(FormulaLocate, FormulaEndingAtPosition) {
  std::string line = G("金额 12*3+4=");
  int position = static_cast<int>(line.size());
  FormulaLocation loc;
  EXPECT_EQ(LocateFormula(line, position, loc), 0);
  EXPECT_EQ(line.substr(loc.start, loc.length), "12*3+4");
  EXPECT_EQ(loc.expression, loc.start);

  line = G("表") + "2*SQRT(4)=";  // a two-byte character may stand before it
  position = static_cast<int>(line.size());
  EXPECT_EQ(LocateFormula(line, position, loc), 0);
  std::string expr = line.substr(loc.start, loc.length);
  EXPECT_EQ(expr, "2*{60D,4}");
  EXPECT_EQ(EvaluateExpression(expr, -1), 1);
  EXPECT_EQ(expr, "=4");

  line = "x12+4=";  // a letter directly before the formula
  position = static_cast<int>(line.size());
  EXPECT_EQ(LocateFormula(line, position, loc), -1);
  line = "ab 1+C2=";  // a bare expression may not name columns
  position = static_cast<int>(line.size());
  EXPECT_EQ(LocateFormula(line, position, loc), -1);
  line = "@C4=C1*2";
  position = static_cast<int>(line.size());
  EXPECT_EQ(LocateFormula(line, position, loc), 2);
  EXPECT_EQ(loc.number, 4);
  line = "1=";
  position = 2;
  EXPECT_EQ(LocateFormula(line, position, loc), -1);
}

TEST(FormulaAmountInWords, Styles) {
  struct Case {
    const char* number;
    int style;
    const char* words;
  } cases[] = {
      {"100.50", 1, "一百元零五角整"},
      {"123.45", 1, "一百二十三元四角五分"},
      {"123.45", 0, "一百二十三点四五"},
      {"10005", 2, "壹万零伍元整"},
      {"0", 1, "零元零角零分"},
      {"10", 2, "拾元整"},
      {"100.05", 1, "一百元零五分"},
      {"110", 1, "一百一十元整"},
      {"1005", 1, "一千零五元整"},
      {"12", 0, "十二"},
      {"100.5", 0, "一百点五"},
      {"10.5", 0, "十点五"},
      {"0.5", 0, "零点五"},
      {"0.05", 0, "零点零五"},
      {"0", 0, "零"},
      {"0.5", 1, "零元五角整"},
      {"100000000", 1, "一亿元整"},
      {"100005000", 1, "一亿零五千元整"},
      {"100001000", 1, "一亿零一千元整"},
      {"101000000", 1, "一亿零一百万元整"},
      {"1000000000000", 2, "壹万亿元整"},
      {"9999999999999.99", 2, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
  };
  for (const Case& c : cases) {
    std::string text = c.number;
    EXPECT_TRUE(AmountInWords(text, c.style)) << c.number;
    EXPECT_EQ(platform::GbkToUtf8(text), c.words) << c.number << " style " << c.style;
  }
  for (const char* out : {"10000000000000", "-1", "abc"}) {
    std::string text = out;
    EXPECT_FALSE(AmountInWords(text, 1));
    EXPECT_EQ(text, out);
  }
}

TEST(FormulaAddTableRow, AddsCellByCell) {
  const std::string v = "\xA9\xA6";  // thin vertical line
  const std::string target = v + "  10" + v + "   1.5" + v + G("小计") + v;
  const std::string source = v + "   5" + v + "  2.25" + v + G("其他") + v;

  std::string row = target;
  EXPECT_EQ(AddTableRowValues(row, source, -1, 2), 0);
  EXPECT_EQ(row, v + "  15" + v + "  3.75" + v + G("小计") + v);

  // Keeping the label column: the rest are added, the row counts its additions.
  row = target;
  EXPECT_EQ(AddTableRowValues(row, source, 16, -1), 0);
  EXPECT_EQ(row, v + "  15" + v + "  3.75" + v + G("小计") + v + "2");
  EXPECT_EQ(AddTableRowValues(row, source, 16, -1), 0);
  EXPECT_EQ(row, v + "  20" + v + "     6" + v + G("小计") + v + "3");

  // Keeping the first column: a cell without a number becomes dashes.
  row = target;
  AddTableRowValues(row, source, 2, 0);
  EXPECT_EQ(row, v + "  10" + v + "     4" + v + "\xA1\xAA\xA1\xAA" + v + "2");

  // A source row with fewer cells, and a source cell that is no number.
  row = target;
  EXPECT_EQ(AddTableRowValues(row, v + "   5" + v + "  2.25" + v, -1, 1), 3);
  EXPECT_EQ(row, v + "15.0" + v + "   3.8" + v + G("小计") + v + G("第3列曾有不匹配"));
  row = target;
  EXPECT_EQ(AddTableRowValues(row, v + " abc" + v + "     1" + v + "  " + v, -1, -1), 1);
  EXPECT_EQ(row, v + "  10" + v + "   2.5" + v + G("小计") + v + G("第1列曾有不匹配"));

  // Cells whose text evaluates are numbers too; text that does not is kept.
  row = v + " $12" + v + " 1+2" + v + " N/A" + v;
  EXPECT_EQ(AddTableRowValues(row, v + "  $3" + v + "  $1" + v + "   5" + v, -1, -1), 0);
  EXPECT_EQ(row, v + "  15" + v + "   4" + v + " N/A" + v);

  // A sum wider than its cell, codes inside a cell, a date cell.
  row = v + "999" + v + std::string("\x81\x21") + " 1" + v + "2003.1.2" + v;
  AddTableRowValues(row, v + "  5" + v + " 2" + v + "       1" + v, -1, -1);
  EXPECT_EQ(row, v + "***" + v + " 3" + v + "2003.1.2" + v);
}

namespace {

// A reference evaluator with the usual precedence ("^" binds tighter than a
// leading "-", "*" and "/" before "+" and "-", all from the left). For
// these operators it gives the same values as the table evaluator's own
// order, up to rounding. `largest` receives the largest magnitude met.
struct Reference {
  std::string_view s;
  std::size_t i = 0;
  double largest = 0;
  bool overflowed = false;  // a step gave an infinity
  double cancellation = 1;  // largest operand / result of a sum or difference

  double Note(double v) {
    largest = std::max(largest, std::fabs(v));
    overflowed = overflowed || !std::isfinite(v);
    return v;
  }
  double Number() {
    if (s[i] == '(') {
      ++i;
      const double v = Expression();
      ++i;  // ')'
      return v;
    }
    std::size_t end = i;
    while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.')) ++end;
    const double v = std::stod(std::string(s.substr(i, end - i)));
    i = end;
    return Note(v);
  }
  double Power() {
    double v = Number();
    while (i < s.size() && s[i] == '^') {
      ++i;
      v = Note(std::pow(v, Number()));
    }
    return v;
  }
  double Unary() {
    if (s[i] == '-') {
      ++i;
      return -Unary();
    }
    return Power();
  }
  double Term() {
    double v = Unary();
    while (i < s.size() && (s[i] == '*' || s[i] == '/')) {
      const char op = s[i++];
      const double r = Unary();
      v = Note(op == '*' ? v * r : v / r);
    }
    return v;
  }
  double Expression() {
    double v = Term();
    while (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      const char op = s[i++];
      const double r = Term();
      const double sum = op == '+' ? v + r : v - r;
      cancellation = std::max(cancellation, std::max(std::fabs(v), std::fabs(r)) / std::fabs(sum));
      v = Note(sum);
    }
    return v;
  }
};

std::string RandomExpression(std::mt19937& rng, int depth) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto operand = [&]() -> std::string {
    if (depth > 0 && pick(4) == 0) return "(" + RandomExpression(rng, depth - 1) + ")";
    std::string number = std::to_string(1 + pick(99));
    if (pick(3) == 0) number += "." + std::to_string(pick(10)) + std::to_string(1 + pick(9));
    if (pick(6) == 0) number += "^" + std::to_string(pick(4));
    return number;
  };
  std::string text = pick(8) == 0 ? "-" : "";
  text += operand();
  const int terms = 1 + pick(5);
  for (int k = 0; k < terms; ++k) {
    text += "+-*/"[pick(4)];
    if (pick(10) == 0) text += "-";
    text += operand();
  }
  return text;
}

}  // namespace

TEST(FormulaEvaluate, AgreesWithTheUsualPrecedenceOnRandomExpressions) {
  std::mt19937 rng(20260101);
  for (int n = 0; n < 5000; ++n) {
    const std::string formula = RandomExpression(rng, 3);
    Reference reference{formula};
    const double expected = reference.Expression();
    // A division by zero is an error here; a sum that cancels to nothing
    // leaves only the rounding of 15-digit intermediate texts.
    if (reference.overflowed || !std::isfinite(reference.cancellation)) continue;
    std::string text = formula;
    ASSERT_EQ(EvaluateExpression(text, -1), 1) << formula;
    double value = 0;
    ASSERT_TRUE(EvaluateArithmetic(text.erase(0, 1), value)) << formula;
    // Intermediate results are written with 15 significant digits, so a sum
    // that cancels loses digits that later steps may magnify.
    EXPECT_NEAR(value, expected, 1e-13 * std::max(1.0, reference.largest) * reference.cancellation) << formula;
  }
}
