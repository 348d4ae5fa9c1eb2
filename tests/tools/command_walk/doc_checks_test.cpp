#include "tools/command_walk/doc_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace walk {
namespace {

struct ChangedLine {
  const char* what;
  std::string before;
  std::string after;
  bool fault;
};

// "中文a" is d6 d0 ce c4 61; "中文字" d6 d0 ce c4 d7 d6.
const ChangedLine kChangedLines[] = {
    {"a pair's first byte lost before a letter",
     "\xd6\xd0\xce\xc4"
     "a",
     "\xd6\xd0\xc4"
     "a",
     true},
    {"a pair's second byte lost before a pair",
     "\xd6\xd0\xce\xc4\xd7\xd6"
     "ab",
     "\xd6\xd0\xce\xd7\xd6"
     "ab",
     true},
    {"a letter put inside a pair",
     "\xd6\xd0\xce\xc4"
     "ab",
     "\xd6\xd0\xce"
     "x"
     "\xc4"
     "ab",
     true},
    {"a whole character deleted", "\xd6\xd0\xce\xc4\xd7\xd6", "\xd6\xd0\xd7\xd6", false},
    {"a character for one of the same second byte",
     "\xd6\xd0\xce\xc4"
     "a",
     "\xd6\xd0\xba\xc4"
     "a",
     false},
    {"a character for one of the same first byte",
     "\xd6\xd0\xce\xc4"
     "a",
     "\xd6\xd0\xce\xc5"
     "a",
     false},
    {"a letter over a pair, padded with a blank", "a\xba\xf3\xb5\xc4", "ac \xb5\xc4", false},
    {"a character typed over a letter", "abc",
     "a\xd6\xd0"
     "c",
     false},
    {"a line unchanged",
     "\xd6\xd0"
     "a",
     "\xd6\xd0"
     "a",
     false},
};

TEST(ScanChangedLineTest, FindsAChangeThatCutsAPair) {
  for (const ChangedLine& c : kChangedLines) EXPECT_EQ(!ScanChangedLine(c.before, c.after).empty(), c.fault) << c.what;
}

}  // namespace
}  // namespace walk
