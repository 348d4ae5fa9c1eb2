// The table-line characters with their four arms: the arm table against the
// Unicode names of the characters, composing, finding, cells, rows, rule
// lines and vertical rules.
#include "textcore/table_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "textcore/gbk_text.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace table_lines_cases {

using platform::G;
using namespace textcore;

namespace {

std::string Pair(int b0, int b1) { return std::string{static_cast<char>(b0), static_cast<char>(b1)}; }
std::string Code(int cls, int par) { return Pair(par, cls - 0x60); }
std::string Tl(int second) { return Pair(0xA9, second); }  // a table-line character

const std::string kV = Tl(0xA6);  // │
const std::string kH = Tl(0xA4);  // ─

// The arm table against the Unicode names of the decoded pairs

struct ArmRow {
  int second, right, up, left, down;
  bool dashed;
  std::string name;
};

std::vector<ArmRow> ArmFixture() {
  std::ifstream in(std::string(EFAD_TEST_DATA) + "/data/table_line_arms.txt");
  std::vector<ArmRow> rows;
  std::string code, cp;
  ArmRow r;
  int dashed;
  while (in >> code >> cp >> r.right >> r.up >> r.left >> r.down >> dashed) {
    std::getline(in, r.name);
    r.second = std::stoi(code.substr(2), nullptr, 16);
    r.dashed = dashed != 0;
    rows.push_back(r);
  }
  return rows;
}

TEST(GbkTableLine, ArmTableAgreesWithUnicodeNames) {
  auto rows = ArmFixture();
  ASSERT_EQ(rows.size(), 76u);
  for (const auto& r : rows) {
    std::string ch = Tl(r.second);
    SCOPED_TRACE(r.name);
    int expected = r.dashed ? 0 : r.right | r.up << 2 | r.left << 4 | r.down << 6;
    EXPECT_EQ(TableLineArmTable[r.second - 0xA4], expected);
    EXPECT_EQ(IsTableLineChar(ch.data()), !r.dashed);
    EXPECT_EQ(TableLineArm(ch.data(), kArmAny), r.dashed ? 0 : 1);
    if (r.dashed) continue;
    EXPECT_EQ(TableLineArm(ch.data(), kArmRight), r.right);
    EXPECT_EQ(TableLineArm(ch.data(), kArmUp), r.up);
    EXPECT_EQ(TableLineArm(ch.data(), kArmLeft), r.left);
    EXPECT_EQ(TableLineArm(ch.data(), kArmDown), r.down);
    // Composing the four arms gives the character back.
    char out[2] = {' ', ' '};
    EXPECT_TRUE(ComposeTableLineChar(out, r.right, r.up, r.left, r.down, false));
    EXPECT_EQ(std::string(out, 2), ch);
  }
}

TEST(GbkTableLine, EveryArmCombinationComposesToAtMostOneCharacter) {
  std::set<std::string> made;
  int composed = 0;
  for (int r = 0; r <= 2; ++r)
    for (int u = 0; u <= 2; ++u)
      for (int l = 0; l <= 2; ++l)
        for (int d = 0; d <= 2; ++d) {
          char out[2] = {' ', ' '};
          if (ComposeTableLineChar(out, r, u, l, d, false)) {
            ++composed;
            made.insert(std::string(out, 2));
            EXPECT_TRUE(IsTableLineChar(out));
          } else {
            EXPECT_EQ(std::string(out, 2), "  ");
          }
        }
  // Everything but the single arms (8) and no arm (1); the straight lines of
  // mixed weight fold into the equal ones.
  EXPECT_EQ(composed, 81 - 9);
  EXPECT_EQ(made.size(), 68u);
}

TEST(GbkTableLine, ComposeEdgeCases) {
  struct Case {
    int r, u, l, d;
    bool extend;
    std::string expected;  // empty: nothing written
  } cases[] = {
      {1, 0, 2, 0, false, Tl(0xA5)}, {1, 0, 0, 2, false, Tl(0xB2)}, {0, 1, 0, 0, false, ""},
      {0, 1, 0, 0, true, Tl(0xA6)},  {0, 0, 2, 0, true, Tl(0xA5)},  {0, 2, 0, 1, false, Tl(0xA6)},
      {0, 0, 0, 0, true, ""},        {2, 2, 2, 2, false, Tl(0xEF)}, {3, 0, 0, 1, false, ""},
  };
  for (const auto& c : cases) {
    char out[2] = {' ', ' '};
    bool wrote = ComposeTableLineChar(out, c.r, c.u, c.l, c.d, c.extend);
    EXPECT_EQ(wrote, !c.expected.empty()) << c.r << c.u << c.l << c.d;
    EXPECT_EQ(std::string(out, 2), c.expected.empty() ? "  " : c.expected);
  }
}

TEST(GbkTableLine, FindingLineCharacters) {
  const std::string row = "ab" + kV + G("中") + Tl(0xC0) + "x" + kH;  // a b │ 中 ├ x ─
  EXPECT_EQ(FindTableLineChar(row, 0, -1 + 100, kArmAny), 2);
  EXPECT_EQ(FindTableLineChar(row, 0, 100, kArmRight), 6);
  EXPECT_EQ(FindTableLineChar(row, 0, 100, -kArmDown), 9);
  EXPECT_EQ(FindTableLineChar(row, 0, 2, kArmAny), -1);
  EXPECT_EQ(FindTableLineChar(row, 0, 3, kArmAny), 2);
  // Backwards from the end: the distance back to the last match.
  EXPECT_EQ(FindTableLineChar(row, 11, -11, -kArmRight), 9);
  EXPECT_EQ(FindTableLineChar(row, 11, -11, kArmAny), 2);
  // A backward walk longer than the text stays inside it.
  EXPECT_EQ(FindTableLineChar(row, 4, -1000, kArmAny), 2);
  EXPECT_EQ(FindTableLineChar(row, 2, -1000, kArmAny), -1);

  EXPECT_EQ(FindFirstTableLineChar(row, 0xA4, 0xEF), 3);
  EXPECT_EQ(FindLastTableLineChar(row, 0xA4, 0xEF), 10);
  EXPECT_EQ(FindLastTableLineChar(row, 0xA6, 0xCF), 7);
  EXPECT_EQ(FindColumnSeparator(kH + kH + kV, -1), 4);
  EXPECT_EQ(FindColumnSeparator(kH + kH + kV, 4), -1);
  EXPECT_EQ(TableLineArmAt(row, 6, kArmRight), 1);
  EXPECT_EQ(TableLineArmAt(row, 7, kArmAny), 0);
  EXPECT_EQ(TableLineArmAt(row, 40, kArmAny), 0);
  EXPECT_EQ(FindByte("abc", 'c'), 3);
  EXPECT_EQ(FindByte("abc", 'd'), 0);
}

TEST(GbkTableLine, Cells) {
  // │ab中│  │x│
  const std::string row = kV + "ab" + G("中") + kV + "  " + kV + "x" + kV;
  int start = -1, length = -1;
  EXPECT_EQ(GetTableCell(row, 3, &start, &length), 4);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(GetTableCell(row, 6, &start, &length), 4);  // inside 中
  // On the right line of the first cell: that cell.
  EXPECT_EQ(GetTableCell(row, 7, &start, &length), 4);
  EXPECT_EQ(start, 2);
  // On the first line: no cell to its left.
  EXPECT_EQ(GetTableCell(row, 1, &start, &length), 0);
  EXPECT_EQ(GetTableCell(row, 9, &start, &length), 2);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(GetTableCell(row, 13, &start, &length), 1);
  EXPECT_EQ(GetTableCell(row, 40, &start, &length), 0);
  EXPECT_EQ(GetTableCell(row, std::numeric_limits<int>::max(), &start, &length), 0);
  EXPECT_EQ(GetTableCell(row, std::numeric_limits<int>::min(), &start, &length), 0);
  // A rule line has no cells.
  const std::string rule = Tl(0xC0) + kH + kH + Tl(0xC8);
  EXPECT_EQ(GetTableCell(rule, 3, &start, &length), 0);
  // Codes inside a cell take no column.
  const std::string coded = kV + Code(0x81, 0x80) + "ab" + kV;
  EXPECT_EQ(GetTableCell(coded, 3, &start, &length), 2);
  EXPECT_EQ(length, 4);
  // So do masked caret codes.
  const std::string masked = kV + Code(0x89, 0xDE) + Code(0x89, 0xDE) + "ab" + kV + "cd" + kV;
  EXPECT_EQ(GetTableCell(masked, 3, &start, &length), 2);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(GetTableCell(masked, 6, &start, &length), 2);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(CountTableCells(masked, 6), 2);
  int maskedColumn = -1;
  EXPECT_EQ(FindTableCellByIndex(masked, 2, &maskedColumn, &start, &length), 2);
  EXPECT_EQ(maskedColumn, 6);
  EXPECT_EQ(start, 10);

  EXPECT_EQ(CountTableCells(row, 3), 1);
  EXPECT_EQ(CountTableCells(row, 9), 2);
  EXPECT_EQ(CountTableCells(row, 13), 0);  // one column wide
  int col = -1;
  EXPECT_EQ(FindTableCellByIndex(row, 1, &col, &start, &length), 4);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(FindTableCellByIndex(row, 2, &col, &start, &length), 2);
  EXPECT_EQ(col, 8);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(FindTableCellByIndex(row, 3, &col, &start, &length), 0);
}

TEST(GbkTableLine, ClassifyRows) {
  struct Case {
    std::string line;
    int kind, cells;
  } cases[] = {
      {"plain", 0, 1},
      {Tl(0xB0) + kH + kH + Tl(0xB4), 2, 1},
      {Tl(0xB0) + kH + Tl(0xD0) + kH + Tl(0xB4), 2, 2},
      {Tl(0xB8) + kH + Tl(0xBC), 5, 1},
      {Tl(0xC0) + kH + Tl(0xE0) + kH + Tl(0xC8), 4, 2},
      {Tl(0xC0) + "  " + kH + Tl(0xC8), 3, 1},
      {kV + "    " + kV, 6, 1},
      {kV + "  " + kV + "  " + kV, 6, 2},
      {kV + " ab " + kV, 7, 1},
      {kV + kH + kH + kV, 3, 1},
      {kV + "a " + kH + kV, 8, 1},
      {Tl(0xC0) + kH + kH + kV, 3, 1},
      {kV + "   " + kV, 1, 1},  // the right line at an odd distance
      {kV + kV, 1, 1},
      {kH + kH, 1, 1},
      {"ab" + kV + "  " + kV + "cd", 6, 1},
      // Codes, plain or masked, take no part in the row's kind.
      {kV + Code(0x89, 0xDE) + Code(0x89, 0xDE) + "  " + kV, 6, 1},
      {kV + Code(0x81, 0x80) + "  " + kV + Code(0x89, 0xC1) + "a " + kV, 7, 2},
      {kV + Code(0x81, 0x80) + "  " + kV + Code(0x89, 0xC1) + "  " + kV, 6, 2},
      {Tl(0xC0) + Code(0x89, 0xDE) + kH + Tl(0xC8), 4, 1},
  };
  for (const auto& c : cases) {
    int cells = -1;
    EXPECT_EQ(ClassifyTableRow(c.line, &cells), c.kind) << platform::GbkToUtf8(c.line);
    EXPECT_EQ(cells, c.cells) << platform::GbkToUtf8(c.line);
  }
}

TEST(GbkTableLine, RowTextAndSkeletons) {
  std::string out;
  const std::string row = kV + "ab" + Code(0x81, 0x80) + kV + kV + G("中") + kV;
  EXPECT_EQ(TableRowToTabText(row, &out), 5);
  EXPECT_EQ(out, "ab\t" + G("中"));
  EXPECT_EQ(TableRowToTabText(row, nullptr), 5);
  EXPECT_EQ(TableRowToTabText(Tl(0xC0) + kH + Tl(0xC8), &out), -1);
  // Only the first line character decides.
  EXPECT_EQ(TableRowToTabText(kV + kH + "a" + kV, &out), 1);
  EXPECT_EQ(out, "a");

  std::string blanked = "a" + kV + G("中") + Tl(0xEF) + "\x81";
  EXPECT_EQ(BlankTableLines(blanked), 7);
  EXPECT_EQ(blanked, "a" + Pair(0xA1, 0xAA) + G("中") + Pair(0xA1, 0xAA));

  // ┌─┬─┐ keeps thin verticals where arms go down; text becomes blanks.
  KeepVerticalTableLines(Tl(0xB0) + kH + Tl(0xD0) + kH + Tl(0xB3) + "ab", out);
  EXPECT_EQ(out, kV + "  " + kV + "  " + Tl(0xA7));
  // A line character at an odd column does not continue.
  KeepVerticalTableLines("a" + kV + Code(0x81, 0x80) + kV, out);
  EXPECT_EQ(out, "");
  KeepVerticalTableLines("ab" + kV, out);
  EXPECT_EQ(out, "  " + kV);
}

TEST(GbkTableLine, MergeRuleLines) {
  // Two rows of cells: the rule between them gets tees and a cross.
  const std::string upper = kV + "  " + kV + "  " + kV;
  const std::string lower = kV + "  " + kV + "  " + kV;
  std::string out;
  EXPECT_EQ(MergeRuleLines(out, 100, upper, lower, 1), 10);
  EXPECT_EQ(out, Tl(0xC0) + kH + Tl(0xE0) + kH + Tl(0xC8));
  // The bottom of a table (no lower line): a bottom rule, thick by default.
  EXPECT_EQ(MergeRuleLines(out, 100, upper, "", -1), 10);
  EXPECT_EQ(out, Tl(0xB9) + Tl(0xA5) + Tl(0xDB) + Tl(0xA5) + Tl(0xBD));
  // The output stops at its capacity.
  EXPECT_EQ(MergeRuleLines(out, 5, upper, lower, 1), 4);
  EXPECT_EQ(out, Tl(0xC0) + kH);
  // Weight 0: only the verticals go through.
  EXPECT_EQ(MergeRuleLines(out, 100, upper, lower, 0), 10);
  EXPECT_EQ(out, kV + "  " + kV + "  " + kV);
}

TEST(GbkTableLine, InsertVerticalRule) {
  std::string line = "abcdefgh";
  EXPECT_EQ(InsertVerticalRule(line, 4, 3, false), 1);
  EXPECT_EQ(line, "a" + kV + "    " + kV);
  std::string top = "";
  EXPECT_EQ(InsertVerticalRule(top, 2, 3, true), 1);
  EXPECT_EQ(top, " " + Tl(0xB0) + kH + Tl(0xB4));
  // Refused: column 1, a split two-byte unit, a line that would grow too long.
  std::string refused = "abc";
  EXPECT_EQ(InsertVerticalRule(refused, 2, 1, false), 0);
  std::string split = G("中文字");
  EXPECT_EQ(InsertVerticalRule(split, 2, 3, false), 0);
  EXPECT_EQ(split, G("中文字"));
  std::string mixed = "a" + G("中") + "bcdef";
  EXPECT_EQ(InsertVerticalRule(mixed, 2, 2, false), 0);
  EXPECT_EQ(mixed, "a" + G("中") + "bcdef");
  std::string longLine(2005, 'x');
  EXPECT_EQ(InsertVerticalRule(longLine, 4, 2006, false), 0);
  EXPECT_EQ(longLine, std::string(2005, 'x'));  // left as it was
  // Widths and columns far beyond a line are refused.
  std::string huge = "abcdefgh";
  EXPECT_EQ(InsertVerticalRule(huge, std::numeric_limits<int>::max(), 3, false), 0);
  EXPECT_EQ(InsertVerticalRule(huge, 4, std::numeric_limits<int>::max(), false), 0);
  EXPECT_EQ(huge, "abcdefgh");
  std::string empty;
  EXPECT_EQ(InsertVerticalRule(empty, 2, 2008, false), 0);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(InsertVerticalRule(empty, 2, 2006, false), 1);
  EXPECT_EQ(empty.size(), 2010u);
}

}  // namespace

}  // namespace table_lines_cases
