/*
 * Tests the repair of ruled tables whose lines were broken or shifted, first through its building
 * blocks and then as a whole. FindTableRule locates a top rule, JoinRuleLines puts its pieces on
 * one line and RebuildTableSection refits each row below to it. The fixture tests compare small
 * tables with results written out by hand. The last test breaks larger tables with seeded random
 * edits and compares CorrectTables with a plain version built here from the same blocks, which
 * repeats each search on the current text.
 */
#include "editing/table_correction.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "editing/line_commands.h"
#include "platform/cp936.h"

namespace {

using platform::G;

class TableCorrection : public ::testing::Test {
 protected:
  // Lines given in UTF-8, stored in GBK with hard returns.
  void Lines(const std::vector<std::string>& lines) {
    doc_.m_lines.RemoveAll();
    // Added straight to the line array with the line-end byte in front; columns in these tests
    // count from the first byte after it.
    for (const std::string& l : lines) doc_.m_lines.Add("\n" + G(l));
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc_.m_lines.GetSize(); ++i) out.push_back(platform::GbkToUtf8(doc_.m_lines.Text(i)));
    return out;
  }
  // Runs the command in its undo record, as the executors do.
  void Correct() {
    doc_.BeginUndoRecord(0, 0);
    editing::CorrectTables(doc_, 0, 0);
    doc_.EndUndoRecord(0, 0);
  }
  document::CEFADDoc doc_;
};

TEST_F(TableCorrection, FindsARuleBrokenOverTwoLines) {
  Lines({"text", "  ┌──┬─", "─┐", "│ab│cd│"});
  // line and column go in as the place to start searching and come back as the start of the rule.
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(endLine, 2);
  // The end column is one past the rule: "─┐" is two characters of two bytes each.
  EXPECT_EQ(endColumn, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(width, 2 + 14) << "the indentation counts when nothing of a table precedes the rule";
}

TEST_F(TableCorrection, SideBySideTablesAreOneRule) {
  Lines({"┌─┐  ┌─┐", "│a│  │b│"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), 0);
  EXPECT_EQ(count, 2);
  // Each rule is three characters, 6 columns, and the two blanks between them are not counted: 6 +
  // 6 = 12.
  EXPECT_EQ(width, 12);
  EXPECT_EQ(endLine, 0);
}

TEST_F(TableCorrection, TextInsideAnIncompleteRuleAbandonsIt) {
  Lines({"┌──x┬──┐"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), -1);
}

TEST_F(TableCorrection, PieceBeforeTheRuleIsReported) {
  Lines({"│ ┌─┐", "│ │a│"});
  int line = 0, column = 0, endLine = 0, endColumn = 0, count = 0, width = 0;
  // A result of 1 tells the caller that a piece of a table stands before the rule on its line.
  // Here "│" and a blank take 3 columns, and the width of 6 covers the rule alone.
  EXPECT_EQ(editing::FindTableRule(doc_, line, column, endLine, endColumn, count, width), 1);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(width, 6);
}

TEST_F(TableCorrection, JoiningMovesTextInsideTheRuleBehindIt) {
  Lines({"┌──x  y┬", "──┐"});
  std::string out;
  editing::JoinRuleLines(doc_, out, 0, 1);
  // The rule's characters close up in order and the letters follow behind it; the blanks between x
  // and y are dropped.
  EXPECT_EQ(platform::GbkToUtf8(out), "┌──┬──┐xy");
}

TEST_F(TableCorrection, BrokenTopRuleAndShiftedRowAreRepaired) {
  Lines({"┌──┬─", "─┐", "│ab│cd│", "└──┴──┘"});
  Correct();
  // Two dashes make a cell 4 columns wide, so "ab" and "cd" each get two blanks.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌──┬──┐", "│ab  │cd  │", "└──┴──┘"}));
  // One undo record restores the broken table.
  int line = 0, column = 0;
  doc_.Undo(line, column);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌──┬─", "─┐", "│ab│cd│", "└──┴──┘"}));
}

TEST_F(TableCorrection, RowBrokenOverTwoLinesIsJoined) {
  Lines({"┌───┬───┐", "│abc│d", "ef│", "└───┴───┘"});
  Correct();
  // The line break fell inside the second cell, so "d" and "ef" become "def" before being padded
  // to 6 columns.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"┌───┬───┐", "│abc   │def   │", "└───┴───┘"}));
}

TEST_F(TableCorrection, TextWiderThanItsCellKeepsEveryCharacter) {
  Lines({"┌─┬─┐", "│abcd│x│", "└─┴─┘"});
  Correct();
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "│ab│x │cd") << "what does not fit moves behind the row";
}

TEST_F(TableCorrection, NothingToCorrectIsSaidAndChangesNothing) {
  Lines({"plain text", "more"});
  // Emptied first, so that the message checked below can only come from this run.
  document::CommandStatusText().clear();
  Correct();
  EXPECT_EQ(document::CommandStatusText(), G("无须或无法纠正"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"plain text", "more"}));
  EXPECT_FALSE(doc_.IsModified());
}

TEST_F(TableCorrection, LineLockAndTypesetModeComeBack) {
  Lines({"┌─┐", "│a│", "└─┘"});
  // Values other than 0, so that a correction which left either setting at 0 would be noticed.
  doc_.m_lineLock = 1;
  doc_.m_typesetMode = 2;
  Correct();
  EXPECT_EQ(doc_.m_lineLock, 1);
  EXPECT_EQ(doc_.m_typesetMode, 2);
}

// The correction keeps what its searches found while the text they read
// stays as it was. Tables broken by many random edits are corrected as a
// correction that searches every row afresh corrects them.
namespace fresh {

// Joins a rule into one line, then rebuilds the rows under it one by one until RebuildTableSection
// reports no further row, and goes on to the next rule below. Nothing found for one row is carried
// over to the next, apart from the rule's count and width.
void CorrectTables(document::CEFADDoc& doc) {
  const auto text = [&doc](int l) { return doc.m_lines.Text(l); };
  int sl = 0, sc = 0, el = 0, ec = 0, n = 0, w = 0;
  int found = editing::FindTableRule(doc, sl, sc, el, ec, n, w);
  while (found >= 0) {
    // Walks on from the end of the rule just found. A following rule with another count or a
    // greater width takes its place; one with the same count that is no wider, such as the table's
    // own next rule, ends the walk.
    for (;;) {
      int nl = el, nc = ec, nel = 0, nec = 0, nn = 0, nw = 0;
      const int next = editing::FindTableRule(doc, nl, nc, nel, nec, nn, nw);
      if (next < 0 || (nn == n && nw <= w)) break;
      found = next;
      sl = nl, sc = nc, el = nel, ec = nec, n = nn, w = nw;
    }
    if (el > doc.m_lines.GetUpperBound()) return;
    // Text behind the rule is split off before text in front of it. With both on one line,
    // splitting at sc first would move the rule to the next line and make ec wrong.
    if (ec < static_cast<int>(text(el).size())) editing::SplitLine(doc, el, ec, 0, 0x0A);
    if (found == 1) {
      editing::SplitLine(doc, sl, sc, 0, 0x0A);
      ++sl;
      ++el;
    }
    std::string joined;
    editing::JoinRuleLines(doc, joined, sl, el);
    // Deletes from the bottom up so that the remaining line numbers stay valid. The joined text
    // was built before this, while its source lines still existed.
    for (int k = el; k > sl; --k) doc.DeleteLine(k, 1);
    doc.ReplaceText(sl, 1, static_cast<int>(text(sl).size()), joined.data(), static_cast<int>(joined.size()));
    int current = sl;
    for (;;) {
      // The search starts at the finished line above the row; l and c come back as the place where
      // the row's source text ends.
      int l = current, c = 0;
      std::string row;
      if (editing::RebuildTableSection(doc, row, l, c, n, w) < 0) break;
      if (c == 0 && l > current + 1) {
        --l;
        c = static_cast<int>(text(l).size());
      }
      // Whatever follows the row on its last line gets a line of its own and is the next thing to
      // be rebuilt.
      if (c < static_cast<int>(text(l).size())) editing::SplitLine(doc, l, c, 0, 0x0A);
      for (int k = l; k > current + 1; --k) doc.DeleteLine(k, 1);
      doc.ReplaceText(current + 1, 1, static_cast<int>(text(current + 1).size()), row.data(),
                      static_cast<int>(row.size()));
      ++current;
    }
    sl = current + 1;
    sc = 0;
    if (sl > doc.m_lines.GetUpperBound()) return;
    found = editing::FindTableRule(doc, sl, sc, el, ec, n, w);
  }
}

}  // namespace fresh

// A ruled table of 12 cells, broken by `edits` random edits: pieces, blanks,
// letters and Chinese typed, units deleted, lines split and joined.
std::vector<std::string> EditedTable(unsigned seed, int edits) {
  const auto rule = [](const char* l, const char* m, const char* r) {
    std::string s = G(l);
    for (int c = 0; c < 12; ++c) s += G("───") + (c < 11 ? G(m) : G(r));
    return s;
  };
  std::vector<std::string> lines{G("说明 ") + G("表一"), rule("┌", "┬", "┐")};
  for (int r = 0; r < 12; ++r) {
    std::string row = G("│");
    // The cell text takes 4 columns where the rules allow 6, so the rows need refitting even
    // before any edit.
    for (int c = 0; c < 12; ++c) row += G("土") + "a1" + G("│");
    lines.push_back(row);
    lines.push_back(r < 11 ? rule("├", "┼", "┤") : rule("└", "┴", "┘"));
  }
  lines.push_back("      ");
  std::mt19937 rng(seed);
  const std::vector<std::string> units = {G("─"), G("│"), G("┌"), G("┐"), G("├"), G("┤"), G("└"), G("┘"),
                                          G("┬"), G("┴"), G("┼"), " ",    "x",    "  ",   G("方")};
  // The standard fixes the numbers std::mt19937 yields but not what its distributions make of
  // them, so a plain remainder gives the same tables for a seed everywhere.
  const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // An even offset from 0 up to the length. Once a single "x" or blank has been typed into a line,
  // even offsets can fall inside a double-byte character, so later edits may cut pairs.
  const auto evenAt = [&](const std::string& s) { return 2 * pick(s.size() / 2 + 1); };
  for (int e = 0; e < edits; ++e) {
    const std::size_t l = pick(lines.size());
    std::string& s = lines[l];
    // Of seven equally likely draws, three insert a unit, one deletes two bytes, one splits the
    // line and two join it with the next.
    switch (pick(7)) {
      case 0:
      case 1:
      case 2: s.insert(std::min(evenAt(s), s.size()), units[pick(units.size())]); break;
      case 3:
        if (s.size() >= 2) s.erase(std::min(evenAt(s), s.size() - 2), 2);
        break;
      case 4: {
        const std::size_t at = std::min(evenAt(s), s.size());
        // The tail is copied and cut off before the insertion, because inserting may move the
        // vector's strings and leave the reference s invalid.
        std::string tail = s.substr(at);
        s.erase(at);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(l) + 1, tail);
        break;
      }
      default:
        // Joining happens only below 2000 bytes in total, and the last line has nothing to join.
        if (l + 1 < lines.size() && s.size() + lines[l + 1].size() < 2000) {
          s += lines[l + 1];
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(l) + 1);
        }
    }
  }
  return lines;
}

TEST(TableCorrectionSearches, EditedTablesAreCorrectedAsRowsSearchedAfreshCorrectThem) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    for (const int edits : {20, 120, 400}) {
      const std::vector<std::string> lines = EditedTable(seed, edits);
      document::CEFADDoc kept, afresh;
      for (const std::string& l : lines) {
        // The lines are already in GBK and may hold cut pairs, so they are stored byte for byte
        // without conversion.
        kept.m_lines.Add("\n" + l);
        afresh.m_lines.Add("\n" + l);
      }
      // The plain version does not touch these settings, so they are cleared here by hand;
      // CorrectTables gets its document with the defaults.
      afresh.m_typesetMode = 0;
      afresh.m_lineLock = 0;
      editing::CorrectTables(kept, 0, 0);
      fresh::CorrectTables(afresh);
      // The seed and number of edits in the message are all that EditedTable needs to build the
      // failing table again.
      ASSERT_EQ(kept.m_lines.GetSize(), afresh.m_lines.GetSize()) << "seed " << seed << ", " << edits << " edits";
      for (int i = 0; i < kept.m_lines.GetSize(); ++i)
        ASSERT_EQ(kept.m_lines.Text(i), afresh.m_lines.Text(i))
            << "seed " << seed << ", " << edits << " edits, line " << i;
    }
  }
}

}  // namespace
