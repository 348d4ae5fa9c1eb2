#include "textcore/line_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace textcore {
namespace {

std::string Line(int n, char end = LineStore::kHardReturn) { return std::string(1, end) + "line " + std::to_string(n); }

void Fill(LineStore& store, int n) {
  for (int i = 0; i < n; ++i) store.Add(Line(i));
  store.ResetModifiedRange();
}

TEST(LineStoreRange, AddToEmptyStoreMarksTheNewLineStructural) {
  LineStore store;
  EXPECT_FALSE(store.HasModifiedRange());
  EXPECT_EQ(store.FirstModifiedLine(), INT_MAX);
  EXPECT_EQ(store.LastModifiedLine(), INT_MIN);
  EXPECT_EQ(store.Add("\n\xB0\xA1"), 0);
  EXPECT_EQ(store.FirstModifiedLine(), 0);
  EXPECT_EQ(store.LastModifiedLine(), 0);
  EXPECT_EQ(store.ChangeFlags(), LineStore::kStructural);
  EXPECT_EQ(store.Add("\rx"), 1);
  EXPECT_EQ(store.FirstModifiedLine(), 0);
  EXPECT_EQ(store.LastModifiedLine(), 1);
}

TEST(LineStoreRange, MarkModifiedOnEmptyStoreClampsToMinusOne) {
  LineStore store;
  store.MarkModified(5, true);
  EXPECT_EQ(store.FirstModifiedLine(), -1);
  EXPECT_EQ(store.LastModifiedLine(), -1);
  EXPECT_EQ(store.ChangeFlags(), LineStore::kChangedInPlace);
}

TEST(LineStoreRange, SetAtThenRemoveAtCombineFlags) {
  LineStore store;
  Fill(store, 20);
  store.SetAt(5, "\nchanged");
  EXPECT_EQ(store.FirstModifiedLine(), 5);
  EXPECT_EQ(store.LastModifiedLine(), 5);
  EXPECT_EQ(store.ChangeFlags(), 1);
  store.RemoveAt(9, 1);
  EXPECT_EQ(store.FirstModifiedLine(), 5);
  EXPECT_EQ(store.LastModifiedLine(), 9);
  EXPECT_EQ(store.ChangeFlags(), 3);
  EXPECT_EQ(store.GetSize(), 19);
  EXPECT_EQ(store.GetAt(9), Line(10));
}

TEST(LineStoreRange, RemovingTheLastLinesMarksTheNewLastLine) {
  LineStore store;
  Fill(store, 10);
  store.RemoveAt(8, 2);
  EXPECT_EQ(store.GetSize(), 8);
  EXPECT_EQ(store.FirstModifiedLine(), 7);
  EXPECT_EQ(store.LastModifiedLine(), 7);
  EXPECT_EQ(store.ChangeFlags(), 2);
}

TEST(LineStoreRange, InsertAtMarksFromTheIndexAndCopiesTheText) {
  LineStore store;
  Fill(store, 4);
  store.InsertAt(2, "\rnew", 3);
  ASSERT_EQ(store.GetSize(), 7);
  EXPECT_EQ(store.GetAt(1), Line(1));
  for (int i = 2; i < 5; ++i) EXPECT_EQ(store.GetAt(i), "\rnew");
  EXPECT_EQ(store.GetAt(5), Line(2));
  EXPECT_EQ(store.FirstModifiedLine(), 2);
  EXPECT_EQ(store.LastModifiedLine(), 2);
  EXPECT_EQ(store.ChangeFlags(), 2);
  store.InsertAt(store.GetSize(), "\nend");  // at the end appends
  EXPECT_EQ(store.GetAt(7), "\nend");
  EXPECT_EQ(store.LastModifiedLine(), 7);
}

TEST(LineStoreRange, ReadingMarksNothingAndInPlaceNeedsMarkChanged) {
  LineStore store;
  Fill(store, 3);
  EXPECT_EQ(store.LineEnd(1), '\n');
  EXPECT_EQ(store.Text(1), "line 1");
  EXPECT_EQ(store[2], Line(2));
  EXPECT_FALSE(store.HasModifiedRange());
  store.ElementAt(1) += "!";
  EXPECT_FALSE(store.HasModifiedRange());
  store.MarkChanged(1);
  EXPECT_EQ(store.FirstModifiedLine(), 1);
  EXPECT_EQ(store.LastModifiedLine(), 1);
  EXPECT_EQ(store.Text(1), "line 1!");
}

TEST(LineStoreRange, FullLayoutRequestAndReset) {
  LineStore store;
  Fill(store, 5);
  store.SetAt(3, "\nx");
  store.RequestFullLayout();
  EXPECT_EQ(store.FirstModifiedLine(), 0);
  EXPECT_EQ(store.LastModifiedLine(), 3);
  EXPECT_EQ(store.ChangeFlags(), 3);
  store.ResetModifiedRange();
  EXPECT_EQ(store.FirstModifiedLine(), INT_MAX);
  EXPECT_EQ(store.LastModifiedLine(), INT_MIN);
  EXPECT_EQ(store.ChangeFlags(), 0);
}

TEST(LineStoreRange, TakeOverMovesLinesRangeAndFlags) {
  LineStore doc;
  Fill(doc, 3);
  doc.SetAt(0, "\nold");
  LineStore temp;
  temp.Add("\nA");
  temp.Add("\rB");
  temp.SetAt(1, "\nB");
  doc.TakeOver(temp);
  EXPECT_EQ(temp.GetSize(), 0);
  EXPECT_TRUE(temp.begin() == temp.end());
  ASSERT_EQ(doc.GetSize(), 2);
  EXPECT_EQ(doc.GetAt(0), "\nA");
  EXPECT_EQ(doc.GetAt(1), "\nB");
  EXPECT_EQ(doc.FirstModifiedLine(), 0);
  EXPECT_EQ(doc.LastModifiedLine(), 1);
  EXPECT_EQ(doc.ChangeFlags(), 3);
  // The source keeps its range and flags until it is reset or reused.
  EXPECT_EQ(temp.ChangeFlags(), 3);
  doc.ResetModifiedRange();
  EXPECT_FALSE(doc.HasModifiedRange());
  temp.Add("\nreuse");
  EXPECT_EQ(temp.GetSize(), 1);
}

TEST(LineStoreContent, KeepsAnyBytesIncludingZerosAndLongLines) {
  LineStore store;
  std::string binary("\n\0\xFF\x80\x7F", 5);
  std::string lng(1, '\r');
  lng.append(5000, '\xB0');
  store.Add(binary);
  store.Add(lng);
  store.Add("");
  EXPECT_EQ(store.GetAt(0), binary);
  EXPECT_EQ(store.GetAt(1).size(), 5001u);
  EXPECT_EQ(store.LineEnd(2), '\0');
  EXPECT_EQ(store.Text(2), "");
}

TEST(LineStoreContent, RemoveAtClampsACountPastTheEnd) {
  LineStore store;
  Fill(store, 5);
  store.RemoveAt(3, 10);
  EXPECT_EQ(store.GetSize(), 3);
  EXPECT_EQ(store.LastModifiedLine(), 2);
}

// A long random sequence of edits against a plain vector and a plain model of
// the modified range.
TEST(LineStoreModel, RandomEditsMatchAPlainVector) {
  std::mt19937 rng(20261212);
  LineStore store;
  std::vector<std::string> model;
  long long first = INT_MAX, last = INT_MIN;
  int flags = 0;
  auto mark = [&](long long index, bool inPlace) {
    last = std::max(last, index);
    first = std::min(first, index);
    const long long upper = static_cast<long long>(model.size()) - 1;
    last = std::min(last, upper);
    first = std::min(first, upper);
    flags |= inPlace ? 1 : 2;
  };
  auto randomLine = [&]() {
    std::string s(1, (rng() & 1) ? '\n' : '\r');
    const int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(rng() & 0xFF));
    return s;
  };
  for (int step = 0; step < 20000; ++step) {
    const int size = static_cast<int>(model.size());
    const unsigned op = rng() % 100;
    if (op < 25 || size == 0) {
      std::string s = randomLine();
      model.push_back(s);
      EXPECT_EQ(store.Add(s), size);
      mark(static_cast<long long>(model.size()), false);
    } else if (op < 45) {
      const int index = static_cast<int>(rng() % static_cast<unsigned>(size + 1));
      const int count = static_cast<int>(rng() % 4);
      std::string s = randomLine();
      model.insert(model.begin() + index, static_cast<std::size_t>(count), s);
      store.InsertAt(index, s, count);
      mark(index, false);
    } else if (op < 70) {
      const int index = static_cast<int>(rng() % static_cast<unsigned>(size));
      std::string s = randomLine();
      model[static_cast<std::size_t>(index)] = s;
      store.SetAt(index, s);
      mark(index, true);
    } else if (op < 90) {
      const int index = static_cast<int>(rng() % static_cast<unsigned>(size));
      const int count = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(5, size - index)));
      model.erase(model.begin() + index, model.begin() + index + count);
      store.RemoveAt(index, count);
      mark(index, false);
    } else if (op < 95) {
      const int index = static_cast<int>(rng() % static_cast<unsigned>(size));
      store.ElementAt(index).push_back('z');
      model[static_cast<std::size_t>(index)].push_back('z');
      store.MarkChanged(index);
      mark(index, true);
    } else {
      store.ResetModifiedRange();
      first = INT_MAX;
      last = INT_MIN;
      flags = 0;
    }
    ASSERT_EQ(store.GetSize(), static_cast<int>(model.size())) << "step " << step;
    ASSERT_EQ(store.FirstModifiedLine(), first) << "step " << step;
    ASSERT_EQ(store.LastModifiedLine(), last) << "step " << step;
    ASSERT_EQ(store.ChangeFlags(), flags) << "step " << step;
  }
  ASSERT_TRUE(std::equal(store.begin(), store.end(), model.begin(), model.end()));
  LineStore other;
  other.TakeOver(store);
  EXPECT_TRUE(std::equal(other.begin(), other.end(), model.begin(), model.end()));
  EXPECT_EQ(store.GetSize(), 0);
}

// Bursts of edits around one place and then far away, as typing and pasting
// do, checked against a plain vector after every burst.
TEST(LineStoreModel, EditBurstsAtMovingPlaces) {
  LineStore store;
  std::vector<std::string> model;
  for (int i = 0; i < 1000; ++i) {
    store.Add(Line(i));
    model.push_back(Line(i));
  }
  std::mt19937 rng(7);
  for (int burst = 0; burst < 200; ++burst) {
    int at = static_cast<int>(rng() % static_cast<unsigned>(model.size() + 1));
    const int n = 1 + static_cast<int>(rng() % 60);
    if (rng() % 2) {
      for (int i = 0; i < n; ++i, ++at) {  // lines pasted one after another
        const std::string s = Line(100000 + burst * 100 + i, LineStore::kSoftReturn);
        store.InsertAt(at, s);
        model.insert(model.begin() + at, s);
      }
    } else {
      for (int i = 0; i < n && at > 0; ++i) {  // backspacing over whole lines
        --at;
        store.RemoveAt(at);
        model.erase(model.begin() + at);
      }
    }
    ASSERT_TRUE(std::equal(store.begin(), store.end(), model.begin(), model.end())) << burst;
  }
  // The iterator serves the standard algorithms.
  EXPECT_EQ(store.end() - store.begin(), store.GetSize());
  EXPECT_EQ(std::count_if(store.begin(), store.end(), [](const std::string& l) { return l[0] == '\r'; }),
            std::count_if(model.begin(), model.end(), [](const std::string& l) { return l[0] == '\r'; }));
  auto it = std::find(store.begin(), store.end(), model[model.size() / 2]);
  EXPECT_EQ(it.Index(),
            static_cast<int>(std::find(model.begin(), model.end(), model[model.size() / 2]) - model.begin()));
}

TEST(LineStoreContent, InsertPastTheEndPadsWithEmptyLines) {
  LineStore store;
  Fill(store, 2);
  store.InsertAt(4, "\nfar", 2);
  ASSERT_EQ(store.GetSize(), 6);
  EXPECT_EQ(store.GetAt(2), "");
  EXPECT_EQ(store.GetAt(3), "");
  EXPECT_EQ(store.GetAt(4), "\nfar");
  EXPECT_EQ(store.GetAt(5), "\nfar");
  store.Reserve(100);
  EXPECT_EQ(store.GetSize(), 6);
  EXPECT_EQ(store.GetAt(1), Line(1));
}

TEST(LineStoreFastArray, ResetKeepsTheBufferAndAddAllocatesNothing) {
  FastDWordArray table;
  for (std::uint32_t i = 0; i < 300; ++i) table.Add(i * 7);
  ASSERT_EQ(table.GetSize(), 300);
  const int capacity = table.GetCapacity();
  const std::uint32_t* buffer = table.GetData();
  table.SetSize(0, 50);
  EXPECT_EQ(table.GetSize(), 0);
  EXPECT_EQ(table.GetData(), buffer);
  for (std::uint32_t i = 0; i < 300; ++i) table.Add(i);
  EXPECT_EQ(table.GetData(), buffer);
  EXPECT_EQ(table.GetCapacity(), capacity);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(table[i], static_cast<std::uint32_t>(i));
}

TEST(LineStoreFastArray, FirstResetAllocatesTheGrowthSetting) {
  FastWordArray table;
  table.SetSize(0, 50);
  EXPECT_EQ(table.GetCapacity(), 50);
  EXPECT_EQ(table.GetSize(), 0);
  EXPECT_NE(table.GetData(), nullptr);
  for (int i = 0; i < 50; ++i) table.Add(static_cast<std::uint16_t>(i));
  EXPECT_EQ(table.GetCapacity(), 50);
  table.Add(50);  // past the capacity: grows by the growth setting
  EXPECT_EQ(table.GetCapacity(), 100);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(table[i], i);
}

// A large table grows by half its capacity: a million elements added one by
// one take a few dozen buffers, not ten thousand.
TEST(LineStoreFastArray, LargeTablesGrowGeometrically) {
  FastDWordArray table;
  table.SetSize(0, 100);
  int buffers = 0;
  const std::uint32_t* last = nullptr;
  for (std::uint32_t i = 0; i < 1000000; ++i) {
    table.Add(i);
    if (table.GetData() != last) {
      ++buffers;
      last = table.GetData();
    }
  }
  EXPECT_LT(buffers, 40);
  EXPECT_EQ(table.GetGrowBy(), 100);
  for (int i : {0, 99, 100, 150, 999999}) EXPECT_EQ(table[i], static_cast<std::uint32_t>(i));
}

TEST(LineStoreFastArray, ReservedRoomIsTakenWithoutAnotherBuffer) {
  FastWordArray table;
  for (std::uint16_t i = 0; i < 3; ++i) table.Add(static_cast<std::uint16_t>(i + 7));
  table.Reserve(1000);
  EXPECT_EQ(table.GetSize(), 3);
  EXPECT_EQ(table.GetCapacity(), 1000);
  const std::uint16_t* buffer = table.GetData();
  table.SetSize(1000);
  EXPECT_EQ(table.GetData(), buffer);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i], i + 7);
  for (int i : {3, 500, 999}) EXPECT_EQ(table[i], 0) << i;
  table.Reserve(10);  // less than it has: nothing changes
  EXPECT_EQ(table.GetCapacity(), 1000);
}

TEST(LineStoreFastArray, GrowingPastCapacityClearsTheNewElements) {
  FastDWordArray table;
  table.SetSize(0, 4);
  for (int i = 0; i < 4; ++i) table.Add(0xFFFFFFFFu);
  table.SetSize(10);
  EXPECT_EQ(table.GetSize(), 10);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(table[i], 0xFFFFFFFFu);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(table[i], 0u);
}

TEST(LineStoreFastArray, DefaultGrowthStepIsAnEighthAtLeast4OrHalfTheCapacity) {
  FastDWordArray table;  // growth setting 0
  table.Add(1);
  EXPECT_EQ(table.GetCapacity(), 4);
  for (int i = 0; i < 3; ++i) table.Add(1);
  table.Add(1);  // size 4 -> step 4
  EXPECT_EQ(table.GetCapacity(), 8);
  table.SetSize(20000);
  EXPECT_EQ(table.GetCapacity(), 20000);
  table.Add(2);  // half of the capacity is more than an eighth of the size
  EXPECT_EQ(table.GetCapacity(), 30000);
  EXPECT_EQ(table[20000], 2u);
}

TEST(LineStoreFastArray, NegativeSizeIsTakenAsZero) {
  FastDWordArray table;
  table.SetSize(0, 8);
  table.Add(5);
  table.SetSize(-3);
  EXPECT_EQ(table.GetSize(), 0);
  table.Add(6);
  EXPECT_EQ(table.GetSize(), 1);
  EXPECT_EQ(table[0], 6u);
}

}  // namespace
}  // namespace textcore

// Inserting, removing and replacing lines anywhere, the gap used up and
// moved in every way, keeps the same lines as a plain vector.
TEST(LineStoreEdits, RandomEditsAgreeWithAVector) {
  std::mt19937 rng(1);
  for (int trial = 0; trial < 20; ++trial) {
    textcore::LineStore s;
    std::vector<std::string> v;
    for (int step = 0; step < 300; ++step) {
      const int n = static_cast<int>(v.size());
      const std::string t = "\nS" + std::to_string(step);
      switch (rng() % 4) {
        case 0: {
          const int at = static_cast<int>(rng() % static_cast<unsigned>(n + 3));
          const int count = 1 + static_cast<int>(rng() % 3);
          s.InsertAt(at, t, count);
          if (at > n) v.resize(static_cast<std::size_t>(at));
          v.insert(v.begin() + at, static_cast<std::size_t>(count), t);
          break;
        }
        case 1:
          if (n > 0) {
            const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
            s.RemoveAt(at);
            v.erase(v.begin() + at);
          }
          break;
        case 2:
          if (n > 0) {
            const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
            s.SetAt(at, t);
            v[static_cast<std::size_t>(at)] = t;
          }
          break;
        default:
          s.Add(t);
          v.push_back(t);
          break;
      }
      ASSERT_EQ(std::vector<std::string>(s.begin(), s.end()), v) << "trial " << trial << " step " << step;
    }
  }
}
