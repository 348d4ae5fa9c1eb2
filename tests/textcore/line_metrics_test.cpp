#include "textcore/line_metrics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace textcore {

namespace {

// The table against a plain array of 16-bit values given the same calls:
// adds, sets, and sizes cut back and grown again within the capacity and
// past it (the lines added read 0), with few values (the usual text) and
// with more values than the list holds.
TEST(LineMetricTable, ReadsAsAPlainArrayGivenTheSameCalls) {
  struct Case {
    const char* name;
    int values;  // how many different values are given
  };
  const Case cases[] = {{"a few values", 4}, {"a full list", 255}, {"more values than the list holds", 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(2026);
    auto anyValue = [&] {
      // Negative spacings are stored as their 16-bit pattern.
      const int n = static_cast<int>(rng() % static_cast<unsigned>(c.values));
      return static_cast<std::uint16_t>(n % 3 == 0 ? -n : n * 37);
    };
    LineMetricTable table;
    std::vector<std::uint16_t> plain;
    table.SetSize(0, 100);
    for (int step = 0; step < 12000; ++step) {
      const unsigned what = rng() % 20;
      if (what < 12 || plain.empty()) {
        const std::uint16_t v = anyValue();
        table.Add(v);
        plain.push_back(v);
      } else if (what < 18) {
        const int at = static_cast<int>(rng() % static_cast<unsigned>(plain.size()));
        const std::uint16_t v = anyValue();
        table.SetAt(at, v);
        plain[static_cast<std::size_t>(at)] = v;
      } else {
        const int to = static_cast<int>(rng() % static_cast<unsigned>(table.GetCapacity() + 50));
        table.SetSize(to);
        plain.resize(static_cast<std::size_t>(to));
      }
      ASSERT_EQ(table.GetSize(), static_cast<int>(plain.size())) << step;
      if (step % 97 == 0 || step > 11900) {
        for (int i = 0; i < table.GetSize(); ++i)
          ASSERT_EQ(table[i], plain[static_cast<std::size_t>(i)]) << step << " line " << i;
      }
    }
    EXPECT_EQ(table.OtherCount() > 0, c.values > 255);
  }
}

TEST(LineMetricTable, CopiesAndEmptiesWithTheirValues) {
  LineMetricTable table;
  for (int i = 0; i < 400; ++i) table.Add(static_cast<std::uint16_t>(i * 3));
  const LineMetricTable copy = table;
  table.RemoveAll();
  EXPECT_EQ(table.GetSize(), 0);
  EXPECT_EQ(table.OtherCount(), 0);
  table.Add(5);
  EXPECT_EQ(table[0], 5);
  ASSERT_EQ(copy.GetSize(), 400);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(copy[i], i * 3) << i;
}

}  // namespace
}  // namespace textcore
