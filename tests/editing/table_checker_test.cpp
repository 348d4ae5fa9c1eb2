/*
 * Gives CheckTables small drawn tables, sound and broken, and looks in its report for part of the
 * expected fault. Sound tables must give an empty report, so the checker is tested for false
 * alarms as well as for missed faults.
 */
#include "table_checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp936.h"

namespace {

// The checker reads byte pairs, and in GBK a box character takes two bytes and two columns, so the
// drawings are converted first.
std::vector<std::string> Gbk(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(platform::G(s));
  return out;
}

// The checker must catch the faults a table command can make, or its
// passing says nothing.
TEST(TableChecker, FindsBrokenTables) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* fault;  // part of the report; null for a sound table
  };
  // With the lost blank, the edge takes columns 0 and 1 and three blanks follow, so the inner
  // border lands on column 5, which is odd. In the cut pair, 0xBC is followed by a blank, 0x20,
  // one below the range of code bytes, so it counts as broken and not as a code.
  const std::vector<Case> cases = {
      {"sound", Gbk({"┏━━┯━━━┓", "┃    │      ┃", "┠──┼───┨", "┃工程│      ┃", "┗━━┷━━━┛"}), nullptr},
      {"border moved by a lost blank", Gbk({"┏━━┯━━━┓", "┃   │      ┃", "┗━━┷━━━┛"}), "odd column"},
      {"a row one column short", Gbk({"┏━━┯━━━┓", "┃    │    ┃", "┗━━┷━━━┛"}), "does not meet"},
      {"thin meets thick", Gbk({"┏━━┯━━━┓", "┃    ┃      ┃", "┗━━┷━━━┛"}), "up arm"},
      {"rule broken", Gbk({"┏━━┯━  ┓", "┃    │      ┃", "┗━━┷━━━┛"}), "right arm"},
      {"open at the bottom", Gbk({"┏━━┯━━━┓", "┃    │      ┃"}), "down arm"},
      {"cell widths differ", Gbk({"┃  ┃    ┃", "┃    ┃  ┃"}), "cell width"},
      // Rows of different widths where a border stops are sound.
      {"tables one below the other", Gbk({"┏━┓    ┏━┓", "┗━┛    ┗━┛", "┏━┓  ┏┓", "┗━┛  ┗┛"}), nullptr},
      {"a partial rule in a merged cell", Gbk({"┏━━━━┓", "┃        ┃", "┃    ┏━┫", "┃    ┃  ┃", "┗━━┻━┛"}), nullptr},
      {"a corner closes a column", Gbk({"┏━┯━┓", "┃ab│cd┃", "┃ef└─┨", "┃gh    ┃", "┗━━━┛"}), nullptr},
      {"codes do not count", {platform::G("┃") + "\x88\x2A" + platform::G("ab┃")}, "up arm"},
      {"a pair cut by inserted text",
       {"\xBC"
        " 0.00 "
        "\xC6\xA1"},
       "broken double-byte pair"},
      {"a lone lead byte at the end", {"ab\xB2"}, "lead byte"},
      {"codes and characters are whole", {"\x88\x2A" + platform::G("合计")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = edittest::CheckTables(c.lines);
    // A broken table needs only to contain its fault, since one defect often shows from both
    // sides, as an up arm and a down arm.
    if (!c.fault) EXPECT_EQ(report, "");
    else EXPECT_NE(report.find(c.fault), std::string::npos) << report;
  }
}

}  // namespace
