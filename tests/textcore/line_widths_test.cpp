#include "textcore/line_widths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace textcore {
namespace {

// Widths on both sides of what 16 bits hold, negative widths (as the
// layout stores them) among them.
// clang-format off
const std::uint32_t kWidthsToTry[] = {
    0, 1, 4960, 0xFFFD, 0xFFFE,                      // kept in 16 bits
    0xFFFF, 0x10000, 0x12345, 0x7FFFFFFF,            // kept aside
    0x80000000, static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-4960),
};
// clang-format on

int WideIn(const std::vector<std::uint32_t>& model) {
  return static_cast<int>(std::count_if(model.begin(), model.end(), [](std::uint32_t w) { return w >= 0xFFFF; }));
}

// Adding, setting, cutting back and growing again with widths of every
// kind, in random order: every width reads back as it was given (a line a
// larger size adds reads 0), and the side table holds just the widths that
// do not fit in 16 bits.
TEST(LineWidthTable, EveryWidthReadsBackThroughAddsSetsAndCuts) {
  std::mt19937 rng(45);
  auto anyWidth = [&] { return kWidthsToTry[rng() % std::size(kWidthsToTry)]; };
  LineWidthTable table;
  table.SetSize(0, 100);
  std::vector<std::uint32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const unsigned what = rng() % 10;
    if (what < 6 || model.empty()) {
      model.push_back(anyWidth());
      table.Add(model.back());
    } else if (what < 9) {
      const int at = static_cast<int>(rng() % model.size());
      model[static_cast<std::size_t>(at)] = anyWidth();
      table.SetAt(at, model[static_cast<std::size_t>(at)]);
    } else {
      // The layout cuts the tables back to the first line it lays out
      // again; a larger size brings lines back within the table's room.
      const auto to = rng() % (model.size() + 50);
      model.resize(to);
      table.SetSize(static_cast<int>(to));
    }
    ASSERT_EQ(table.GetSize(), static_cast<int>(model.size())) << step;
    if (step % 101 == 0 || step > 19900) {
      for (int i = 0; i < table.GetSize(); ++i) ASSERT_EQ(table[i], model[static_cast<std::size_t>(i)]) << step;
      ASSERT_EQ(table.WideCount(), WideIn(model)) << step;
    }
  }
}

TEST(LineWidthTable, CopiesAndEmptiesWithTheirSideTable) {
  LineWidthTable table;
  for (std::uint32_t w : kWidthsToTry) table.Add(w);
  const LineWidthTable copy = table;
  table.RemoveAll();
  EXPECT_EQ(table.GetSize(), 0);
  EXPECT_EQ(table.WideCount(), 0);
  ASSERT_EQ(copy.GetSize(), static_cast<int>(std::size(kWidthsToTry)));
  for (int i = 0; i < copy.GetSize(); ++i) EXPECT_EQ(copy[i], kWidthsToTry[i]);
}

}  // namespace
}  // namespace textcore
