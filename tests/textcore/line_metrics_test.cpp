#include "textcore/line_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace textcore {

namespace {

// A table of 16-bit values against a plain array given the same calls:
// adds, sets, and sizes cut back and grown again within the capacity and
// past it (the lines added read 0), with two values (as a table's rules and
// rows), few values (the usual text) and with more values than the
// list holds.
TEST(LineCodeTable, ReadsAsAPlainArrayGivenTheSameCalls) {
  struct Case {
    const char* name;
    int values;  // how many different values are given
  };
  const Case cases[] = {
      {"two values", 2}, {"a few values", 4}, {"a full list", 255}, {"more values than the list holds", 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(2026);
    auto anyValue = [&] {
      // Negative spacings are stored as their 16-bit pattern.
      const int n = static_cast<int>(rng() % static_cast<unsigned>(c.values));
      return static_cast<std::uint16_t>(n % 3 == 0 ? -n : n * 37);
    };
    LineCodeTable<std::uint16_t> table;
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

TEST(LineCodeTable, CopiesAndEmptiesWithTheirValues) {
  LineCodeTable<std::uint16_t> table;
  for (int i = 0; i < 400; ++i) table.Add(static_cast<std::uint16_t>(i * 3));
  const LineCodeTable<std::uint16_t> copy = table;
  table.RemoveAll();
  EXPECT_EQ(table.GetSize(), 0);
  EXPECT_EQ(table.OtherCount(), 0);
  table.Add(5);
  EXPECT_EQ(table[0], 5);
  ASSERT_EQ(copy.GetSize(), 400);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(copy[i], i * 3) << i;
}

// A table emptied by a size of 0 (as a layout started afresh) starts its
// list of values again: values met before take no place in it, and a full
// list of new ones needs no side table.
TEST(LineCodeTable, EmptiedTableStartsItsValuesAfresh) {
  LineCodeTable<std::uint16_t> table;
  for (int i = 1; i <= 300; ++i) table.Add(static_cast<std::uint16_t>(i));
  ASSERT_GT(table.OtherCount(), 0);
  table.SetSize(0);
  EXPECT_EQ(table.OtherCount(), 0);
  EXPECT_EQ(table.ValueCount(), 1);
  for (int i = 0; i < LineCodeTable<std::uint16_t>::kMaxValues - 1; ++i)
    table.Add(static_cast<std::uint16_t>(1000 + i));
  EXPECT_EQ(table.OtherCount(), 0);
  for (int i = 0; i < table.GetSize(); ++i) ASSERT_EQ(table[i], 1000 + i) << i;
  // Cut back to some lines: the values stay known.
  table.SetSize(10);
  EXPECT_EQ(table.ValueCount(), LineCodeTable<std::uint16_t>::kMaxValues);
}

// Height, spacing and flags of a line under one code, read through the
// three column views: each reads back what was added or set, whether the
// line's values are in the list or, past its 255 entries, in the side
// table; setting one value of a line keeps its other two, and a line set
// back to values of the list leaves the side table.
TEST(LineMetricTable, ColumnsReadEachValueOfEveryLine) {
  struct Case {
    const char* name;
    int heights;   // different heights given
    int spacings;  // different spacings given
    int flagSets;  // different flags given
  };
  const Case cases[] = {
      {"one height and spacing", 1, 1, 2},
      {"a few of each", 3, 4, 6},
      {"more combinations than the list holds", 40, 20, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(90);
    LineMetricTable table;
    LineHeightColumn heights(table);
    LineSpacingColumn spacings(table);
    LineFlagColumn flags(table);
    std::vector<LineMetrics> plain;
    auto any = [&] {
      LineMetrics m;
      m.height = static_cast<std::uint16_t>(88 + 12 * static_cast<int>(rng() % static_cast<unsigned>(c.heights)));
      m.spacing = static_cast<std::uint16_t>(
          static_cast<std::int16_t>(-5 + static_cast<int>(rng() % static_cast<unsigned>(c.spacings))));
      m.flags = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(c.flagSets));
      if (rng() % 8 == 0) m = LineMetrics{};  // a line of no height
      return m;
    };
    table.SetSize(0, 100);
    for (int step = 0; step < 6000; ++step) {
      const unsigned what = rng() % 16;
      if (what < 10 || plain.empty()) {
        plain.push_back(any());
        table.Add(plain.back());
      } else {
        const int at = static_cast<int>(rng() % static_cast<unsigned>(plain.size()));
        LineMetrics& m = plain[static_cast<std::size_t>(at)];
        const LineMetrics other = any();
        switch (what) {
          case 10:
            m.height = other.height;
            heights.SetAt(at, m.height);
            break;
          case 11:
            m.spacing = other.spacing;
            spacings.SetAt(at, m.spacing);
            break;
          case 12:
            m.flags = other.flags;
            flags.SetAt(at, m.flags);
            break;
          case 13:
            m = other;
            table.SetAt(at, m);
            break;
          default: {
            // Cut back by a few lines, or grown by a few that read 0.
            const int to = std::max(0, static_cast<int>(plain.size()) - static_cast<int>(rng() % 8) + 2);
            table.SetSize(to);
            plain.resize(static_cast<std::size_t>(to));
          }
        }
      }
      ASSERT_EQ(heights.GetSize(), static_cast<int>(plain.size()));
      if (step % 101 == 0 || step > 5950) {
        for (int i = 0; i < heights.GetSize(); ++i) {
          const LineMetrics& m = plain[static_cast<std::size_t>(i)];
          ASSERT_EQ(heights[i], m.height) << step << " line " << i;
          ASSERT_EQ(static_cast<std::int16_t>(spacings[i]), static_cast<std::int16_t>(m.spacing)) << i;
          ASSERT_EQ(flags[i], m.flags) << i;
        }
      }
    }
    EXPECT_EQ(table.OtherCount() > 0, c.heights * c.spacings * c.flagSets > 255);
    EXPECT_EQ(flags.GetGrowBy(), 100);
  }
}

}  // namespace
}  // namespace textcore
