#include "textcore/line_store.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace textcore {
namespace line_store_cases {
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

TEST(LineStoreRange, ReadingMarksNothingAndALineEndChangeMarksTheLine) {
  LineStore store;
  Fill(store, 3);
  EXPECT_EQ(store.LineEnd(1), '\n');
  EXPECT_EQ(store.Text(1), "line 1");
  EXPECT_EQ(store[2], Line(2));
  EXPECT_FALSE(store.HasModifiedRange());
  store.SetLineEnd(1, LineStore::kSoftReturn);
  EXPECT_EQ(store.FirstModifiedLine(), 1);
  EXPECT_EQ(store.LastModifiedLine(), 1);
  EXPECT_EQ(store.ChangeFlags(), LineStore::kChangedInPlace);
  EXPECT_EQ(store.GetAt(1), Line(1, LineStore::kSoftReturn));
  EXPECT_EQ(store.GetAt(0), Line(0));
  EXPECT_EQ(store.GetAt(2), Line(2));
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
      const char lineEnd = (rng() & 1) ? '\n' : '\r';
      store.SetLineEnd(index, lineEnd);
      if (!model[static_cast<std::size_t>(index)].empty()) model[static_cast<std::size_t>(index)][0] = lineEnd;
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
  EXPECT_EQ(std::count_if(store.begin(), store.end(), [](std::string_view l) { return l[0] == '\r'; }),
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

// A line of `size` bytes that no other line of the test repeats: a
// line-end byte, then bytes of every value (zeros too) from a seed.
std::string Bytes(std::size_t size, int seed) {
  std::string s;
  s.reserve(size);
  if (size > 0) s.push_back(seed % 2 ? LineStore::kSoftReturn : LineStore::kHardReturn);
  for (std::size_t i = 1; i < size; ++i)
    s.push_back(static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7) & 0xFF));
  if (size > 4) std::memcpy(s.data() + 1, &seed, 4);
  return s;
}

// Lines of one size added until they fill several blocks of packed lines,
// the last one of each block not fitting: every line keeps its bytes, and
// lines too long for a block are kept too.
TEST(LineStorePacking, LinesAcrossBlockBoundariesKeepTheirBytes) {
  struct Case {
    std::size_t size;
    int lines;
  };
  // clang-format off
  const Case cases[] = {
    {0, 100},          // empty elements
    {1, 70000},        // line-end bytes only, more than one block of them
    {7, 20000}, {8, 20000}, {9, 20000},
    {29, 10000},       // a usual line
    {1000, 300},       // 65 to a block, the 66th goes to the next
    {2011, 100},       // the longest line of a document
    {LineStore::kChunkBytes / 4, 10},
    {LineStore::kChunkBytes / 4 + 1, 10},
    {LineStore::kChunkBytes - 1, 3},
    {LineStore::kChunkBytes, 3},
    {LineStore::kChunkBytes + 1, 3},
    {3 * LineStore::kChunkBytes + 17, 2},  // far longer than a block
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    LineStore store;
    for (int i = 0; i < c.lines; ++i) ASSERT_EQ(store.Add(Bytes(c.size, i)), i);
    ASSERT_EQ(store.GetSize(), c.lines);
    for (int i = 0; i < c.lines; ++i) {
      ASSERT_EQ(store.GetAt(i).size(), c.size) << i;
      ASSERT_EQ(store.GetAt(i), Bytes(c.size, i)) << i;
    }
  }
}

// A line given as its line-end byte and its text is stored as the two
// joined, packed or in a block of its own by the joined size.
TEST(LineStorePacking, LineEndAndTextGivenApartAreStoredJoined) {
  const std::size_t sizes[] = {
      0, 1, 7, 29, 2011, LineStore::kChunkBytes / 4 - 1, LineStore::kChunkBytes / 4, LineStore::kChunkBytes + 3};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    LineStore apart;
    std::vector<std::string> joined;
    for (int i = 0; i < 40; ++i) {
      const char end = i % 2 ? LineStore::kSoftReturn : LineStore::kHardReturn;
      const std::string text = Bytes(size, i);
      joined.push_back(end + text);
      ASSERT_EQ(apart.Add(end, text), i);
    }
    ASSERT_EQ(apart.GetSize(), 40);
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(apart.GetAt(i), joined[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(apart.LineEnd(i), joined[static_cast<std::size_t>(i)][0]) << i;
    }
    // The lines are what Add of the joined text makes of them.
    LineStore together;
    for (const std::string& line : joined) together.Add(line);
    EXPECT_EQ(apart.ChunksHeld(), together.ChunksHeld());
    // Changed and removed again like any other line.
    apart.SetLineEnd(3, LineStore::kSoftReturn);
    EXPECT_EQ(apart.LineEnd(3), LineStore::kSoftReturn);
    apart.RemoveAt(0, 20);
    ASSERT_EQ(apart.GetSize(), 20);
    EXPECT_EQ(apart.GetAt(0), joined[20]);
  }
}

// Lines of mixed sizes, packed ones between long ones.
TEST(LineStorePacking, MixedSizesInOneStore) {
  const std::size_t sizes[] = {1, 30, 0, 2011, 16385, 5, 70000, 64, 1};
  LineStore store;
  std::vector<std::string> model;
  for (int round = 0; round < 40; ++round)
    for (std::size_t size : sizes) {
      model.push_back(Bytes(size, static_cast<int>(model.size())));
      store.Add(model.back());
    }
  ASSERT_TRUE(std::equal(store.begin(), store.end(), model.begin(), model.end()));
}

// Each change of one line, many times over, in a store of packed lines:
// the line has its newest bytes and its neighbours stay as they were.
TEST(LineStorePacking, ALineReplacedManyTimes) {
  enum class Change { kSetAt, kSetLineEnd, kRemoveAndInsert };
  for (Change change : {Change::kSetAt, Change::kSetLineEnd, Change::kRemoveAndInsert}) {
    SCOPED_TRACE(static_cast<int>(change));
    LineStore store;
    Fill(store, 5);
    std::string expected = Line(2);
    for (int n = 0; n < 5000; ++n) {
      switch (change) {
        case Change::kSetAt:
          expected = Bytes(static_cast<std::size_t>(n % 300), n);
          store.SetAt(2, expected);
          break;
        case Change::kSetLineEnd:
          expected[0] = n % 2 ? LineStore::kSoftReturn : LineStore::kHardReturn;
          store.SetLineEnd(2, expected[0]);
          break;
        case Change::kRemoveAndInsert:
          expected = Bytes(static_cast<std::size_t>(1 + n % 40), n);
          store.RemoveAt(2);
          store.InsertAt(2, expected);
          break;
      }
      ASSERT_EQ(store.GetAt(2), expected) << n;
    }
    ASSERT_EQ(store.GetSize(), 5);
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(store.GetAt(i), Line(i));
  }
}

// The text given to a change may be (a part of) a line of the same store,
// the changed line itself included.
TEST(LineStorePacking, ChangesTakeTheirTextFromTheStoreItself) {
  struct Case {
    const char* name;
    void (*change)(LineStore&);
    std::vector<std::string> expected;
  };
  const std::string a = "\naaaa aaaa aaaa aaaa aaaa aaaa";  // longer than a short string holds
  const std::string b = "\rbb";
  const Case cases[] = {
      {"SetAt own text", [](LineStore& s) { s.SetAt(0, s.Text(0)); }, {a.substr(1), b}},
      {"SetAt own tail twice",
       [](LineStore& s) {
         s.SetAt(0, s.GetAt(0).substr(5));
         s.SetAt(0, s.GetAt(0).substr(5));
       },
       {a.substr(10), b}},
      {"SetAt other line", [](LineStore& s) { s.SetAt(1, s.GetAt(0)); }, {a, a}},
      {"InsertAt own line", [](LineStore& s) { s.InsertAt(0, s.GetAt(0), 3); }, {a, a, a, a, b}},
      {"InsertAt past the end", [](LineStore& s) { s.InsertAt(3, s.GetAt(1), 2); }, {a, b, "", b, b}},
      {"Add own line", [](LineStore& s) { s.Add(s.GetAt(0)); }, {a, b, a}},
      {"Add many of own line",
       [](LineStore& s) {
         for (int i = 0; i < 5000; ++i) s.Add(s.GetAt(i));
         s.RemoveAt(2, 5000);
       },
       {a, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineStore store;
    store.Add(a);
    store.Add(b);
    c.change(store);
    EXPECT_EQ(std::vector<std::string>(store.begin(), store.end()), c.expected);
  }
}

// A view of a line stays good while other lines are inserted, removed and
// replaced around it and the element buffer is grown and its gap moved.
TEST(LineStorePacking, ViewsOfOtherLinesSurviveEditsElsewhere) {
  LineStore store;
  Fill(store, 100);
  store.SetAt(50, Bytes(40, 50));  // a line with a block of its own
  const std::string_view packed = store.GetAt(10);
  const std::string_view own = store.GetAt(50);
  const std::string packedCopy(packed), ownCopy(own);
  for (int i = 0; i < 3000; ++i) store.InsertAt(i % 2 ? 0 : store.GetSize(), Line(1000 + i));
  for (int i = 0; i < 1000; ++i) store.RemoveAt(store.GetSize() - 2);
  for (int i = 0; i < 1000; ++i) store.SetAt(i, Line(i));
  store.Reserve(100000);
  EXPECT_EQ(packed, packedCopy);
  EXPECT_EQ(own, ownCopy);
}

// Emptying a store in each way and filling it again.
TEST(LineStorePacking, EmptiedStoresAreFilledAgain) {
  enum class Empty { kRemoveAll, kDetach, kRemoveEveryLine, kTakenOver };
  for (Empty how : {Empty::kRemoveAll, Empty::kDetach, Empty::kRemoveEveryLine, Empty::kTakenOver}) {
    SCOPED_TRACE(static_cast<int>(how));
    LineStore store;
    LineStore taker;
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 5000; ++i) store.Add(Bytes(static_cast<std::size_t>(1 + i % 60), i + round));
      store.SetAt(7, "\nseven");
      switch (how) {
        case Empty::kRemoveAll: store.RemoveAll(); break;
        case Empty::kDetach: store.Detach(); break;
        case Empty::kRemoveEveryLine: store.RemoveAt(0, store.GetSize()); break;
        case Empty::kTakenOver:
          taker.TakeOver(store);
          ASSERT_EQ(taker.GetSize(), 5000);
          EXPECT_EQ(taker.GetAt(7), "\nseven");
          EXPECT_EQ(taker.GetAt(4999), Bytes(1 + 4999 % 60, 4999 + round));
          break;
      }
      ASSERT_EQ(store.GetSize(), 0);
      ASSERT_TRUE(store.begin() == store.end());
      store.Add("\nagain");
      store.InsertAt(0, "\rfirst");
      ASSERT_EQ(std::vector<std::string>(store.begin(), store.end()), (std::vector<std::string>{"\rfirst", "\nagain"}));
      store.RemoveAll();
    }
  }
}

// A block of packed lines is given back once none of its lines is left,
// however they went; the block lines are still packed into stays.
TEST(LineStorePacking, BlocksWithoutLinesAreFreed) {
  struct Case {
    const char* name;
    void (*change)(LineStore&, int lines);
    int chunksLeft;
  };
  const Case cases[] = {
      {"every line replaced",
       [](LineStore& s, int n) {
         for (int i = 0; i < n; ++i) s.SetAt(i, "\nnew");
       },
       1},
      {"every line removed one by one",
       [](LineStore& s, int n) {
         for (int i = 0; i < n - 1; ++i) s.RemoveAt(0);
       },
       1},
      {"all lines removed at once", [](LineStore& s, int n) { s.RemoveAt(0, n); }, 0},
      {"the first half removed", [](LineStore& s, int n) { s.RemoveAt(0, n / 2); }, 5},
      {"every other line removed",
       [](LineStore& s, int n) {
         for (int i = 0; i < n / 2; ++i) s.RemoveAt(i);
       },
       10},
      {"lines of other blocks replaced, then more added",
       [](LineStore& s, int n) {
         for (int i = 0; i < n; ++i) s.SetAt(i, "\nnew");
         for (int i = 0; i < n; ++i) s.Add(Bytes(1000, i));
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineStore store;
    const int n = 650;  // 1000-byte lines, 65 to a block: 10 blocks
    for (int i = 0; i < n; ++i) store.Add(Bytes(1000, i));
    ASSERT_EQ(store.ChunksHeld(), 10);
    std::vector<std::string> before(store.begin(), store.end());
    c.change(store, n);
    EXPECT_EQ(store.ChunksHeld(), c.chunksLeft);
    // What is left reads as it should.
    for (int i = 0; i < store.GetSize(); ++i) {
      const std::string_view line = store.GetAt(i);
      ASSERT_TRUE(line == "\nnew" || std::find(before.begin(), before.end(), line) != before.end() ||
                  line == Bytes(1000, i - n))
          << i;
    }
  }
}

// A long text: once the blocks held take kLargeChunksFrom bytes, lines go
// into blocks of kLargeChunkBytes, which keep every byte of their lines
// (across the boundaries between them too) and are given back with their
// last line as the small ones are.
TEST(LineStorePacking, ALongTextGoesOnInLargeBlocks) {
  constexpr std::size_t kSize = 1000;
  const int small = static_cast<int>(LineStore::kLargeChunksFrom / LineStore::kChunkBytes);
  LineStore store;
  // The first line of each block, seen from the count of blocks.
  std::vector<int> firstOfBlock;
  int n = 0;
  for (int more = 10; more > 0; ++n) {
    const int blocks = store.ChunksHeld();
    ASSERT_EQ(store.Add(Bytes(kSize, n)), n);
    if (store.ChunksHeld() > blocks) firstOfBlock.push_back(n);
    if (firstOfBlock.size() == static_cast<std::size_t>(small) + 4) --more;  // a fourth large one begun
  }
  ASSERT_EQ(store.ChunksHeld(), small + 4);
  const int perSmall = firstOfBlock[1] - firstOfBlock[0];
  for (int b = 1; b < small; ++b) EXPECT_EQ(firstOfBlock[b] - firstOfBlock[b - 1], perSmall) << b;
  const int ratio = static_cast<int>(LineStore::kLargeChunkBytes / LineStore::kChunkBytes);
  for (int b = small; b < small + 3; ++b) {
    const int perLarge = firstOfBlock[b + 1] - firstOfBlock[b];
    EXPECT_GE(perLarge, ratio * perSmall) << b;
    EXPECT_LE(perLarge, ratio * (perSmall + 1)) << b;
  }
  for (int i = 0; i < n; ++i) ASSERT_EQ(store.GetAt(i), Bytes(kSize, i)) << i;
  // The lines of the second large block removed: it goes, the others stay.
  const int from = firstOfBlock[small + 1];
  const int count = firstOfBlock[small + 2] - from;
  store.RemoveAt(from, count);
  EXPECT_EQ(store.ChunksHeld(), small + 3);
  for (int i = 0; i < store.GetSize(); ++i) ASSERT_EQ(store.GetAt(i), Bytes(kSize, i < from ? i : i + count)) << i;
  // Every line replaced: only the block new lines go to is left.
  for (int i = 0; i < store.GetSize(); ++i) store.SetAt(i, "\nnew");
  EXPECT_EQ(store.ChunksHeld(), 1);
  store.Add(Bytes(kSize, -1));
  EXPECT_EQ(store.GetAt(store.GetUpperBound()), Bytes(kSize, -1));
}

// Whether the system was asked for large pages over the memory at p (the
// "hg" flag of its mapping).
bool AdvisedLargePages(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return (" " + line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

// A reader that tells the store how long its text is has it packed into one
// block made for it, in whole large pages when it is long enough for them;
// a short text, or room the store has already, changes nothing, and lines
// past the room asked for go on in blocks as usual.
TEST(LineStorePacking, ReservedBytesTakeOneBlock) {
  constexpr std::size_t kLine = 1000;
  constexpr std::size_t kLarge = LineStore::kLargeChunkBytes;
  struct Case {
    std::size_t reserved;
    std::size_t lines;
    int blocks;        // held after the lines
    std::size_t room;  // at least this much room right after ReserveBytes
    bool largePages;
  };
  const std::vector<Case> cases = {
      {0, 10, 1, 0, false},
      {LineStore::kChunkBytes, 10, 1, 0, false},
      {300 * 1024, 290, 1, 320 * 1024, false},
      {300 * 1024, 350, 2, 320 * 1024, false},
      {kLarge / 2, 900, 1, kLarge, true},
      {3 * kLarge / 2, 1500, 1, kLarge * 2, true},
      {3 * kLarge / 2, 4200, 2, kLarge * 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reserved << " bytes, " << c.lines << " lines");
    // Fresh pages, not ones given back by another test's blocks.
    BulkBytes::ReleaseKeptPages();
    LineStore store;
    store.ReserveBytes(c.reserved);
    EXPECT_EQ(store.ChunksHeld(), c.room > 0 ? 1 : 0);
    EXPECT_GE(store.PackedRoomLeft(), c.room);
    if (c.room > 0) {
      EXPECT_LT(store.PackedRoomLeft(), c.room + LineStore::kChunkBytes);
    }
    for (std::size_t i = 0; i < c.lines; ++i)
      ASSERT_EQ(store.Add(Bytes(kLine, static_cast<int>(i))), static_cast<int>(i));
    EXPECT_EQ(store.ChunksHeld(), c.blocks);
    EXPECT_EQ(AdvisedLargePages(store.GetAt(0).data()), c.largePages);
    for (std::size_t i = 0; i < c.lines; ++i)
      ASSERT_EQ(store.GetAt(static_cast<int>(i)), Bytes(kLine, static_cast<int>(i)));
    // Room enough already: asking again changes nothing.
    const std::size_t room = store.PackedRoomLeft();
    store.ReserveBytes(room);
    EXPECT_EQ(store.PackedRoomLeft(), room);
    EXPECT_EQ(store.ChunksHeld(), c.blocks);
  }
}

// A reader that knows both its lines and its text before it adds them has
// the lines' records put into the end of the text's last large page, the
// block made a large page larger when they do not fit there, so that they
// take no pages of their own; a text too short for large pages, or a store that holds lines already,
// reserves as Reserve and ReserveBytes do. Lines
// past the room asked for go on as usual, their records moving out, and
// every line reads back.
TEST(LineStorePacking, RecordsShareTheTextsLastLargePage) {
  constexpr std::size_t kLarge = LineStore::kLargeChunkBytes;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* name;
    int lines;          // reserved
    std::size_t bytes;  // reserved
    bool heldBefore;    // a line in the store before
    int added;          // lines added, each kLine bytes
    bool shared;
  };
  constexpr std::size_t kLine = 1000;
  // clang-format off
  const std::vector<Case> cases = {
    {"records fit after the text",     1500, 3 * kLarge / 4,                 false, 700,  true},
    {"text in two large pages",        1500, 3 * kLarge / 2,                 false, 1500, true},
    {"more lines than reserved",       100,  3 * kLarge / 4,                 false, 3000, true},
    {"records past the last page",     600,  kLarge - page,                  false, 600,  true},
    {"text too short for large pages", 300,  kLarge / 2 - 1,                 false, 300,  false},
    {"store holds a line",             1500, 3 * kLarge / 4,                 true,  700,  false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkBytes::ReleaseKeptPages();  // fresh pages, not ones of other tests
    LineStore store;
    if (c.heldBefore)
      store.Add(
          "\x0A"
          "first");
    const int before = store.GetSize();
    store.ReserveLinesAndBytes(c.lines, c.bytes);
    EXPECT_GE(store.Capacity(), c.lines);
    EXPECT_GE(store.PackedRoomLeft(), c.bytes);
    for (int i = 0; i < c.added; ++i) ASSERT_EQ(store.Add(Bytes(kLine, i)), before + i);
    const auto* records = static_cast<const char*>(store.RecordsAddress());
    const char* text = store.GetAt(before).data();
    // The block the text and its records take at most.
    const std::size_t recordBytes = (static_cast<std::size_t>(c.lines) + 16) * 4;
    const std::size_t block = (c.bytes + recordBytes + page + kLarge - 1) / kLarge * kLarge;
    const bool inTextBlock = records >= text && records < text + block;
    const bool outgrown = c.added + before > c.lines;
    EXPECT_EQ(inTextBlock, c.shared && !outgrown);
    if (inTextBlock) {
      EXPECT_TRUE(AdvisedLargePages(records));
    }
    for (int i = 0; i < c.added; ++i) ASSERT_EQ(store.GetAt(before + i), Bytes(kLine, i));
    // Lines changed and removed among them, as after any other reading.
    store.SetAt(before,
                "\x0A"
                "changed");
    store.RemoveAt(before + 1, c.added / 2);
    EXPECT_EQ(store.GetAt(before),
              "\x0A"
              "changed");
    EXPECT_EQ(store.GetAt(store.GetUpperBound()), Bytes(kLine, c.added - 1));
  }
}

// Whether the page that holds the byte is in memory.
bool PageResident(const void* p) {
  const std::size_t page = BulkBytes::PageBytes();
  auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / page * page);
  unsigned char in = 0;
  return mincore(start, page, &in) == 0 && (in & 1) != 0;
}

// After a reader's text is in, the room its reservation made beyond the
// lines goes back to the system: every line stays as it was, with the
// text ending anywhere in a page, on a page's edge or filling its block;
// lines of every length up to the longest a line holds, empty ones among
// them, can be added, changed and removed after, past the reserved records
// too; and the pages wholly beyond the last line and the last record are
// not in memory.
TEST(LineStorePacking, SpareRoomGivenBackKeepsEveryLine) {
  const std::size_t kLarge = BulkBytes::kLargePageBytes;
  const std::size_t page = BulkBytes::PageBytes();
  struct Case {
    const char* name;
    int reserved;        // lines reserved
    std::size_t bytes;   // text bytes reserved
    std::size_t filled;  // bytes of lines added (lines of 2011 bytes, the last shorter)
    bool gapInside;      // a line inserted at the start first: the gap is not at the end
  };
  // clang-format off
  const std::vector<Case> cases = {
    {"text ends inside a page",        2000, 3 * kLarge, kLarge + 1234,        false},
    {"text ends on a page's edge",     2000, 3 * kLarge, kLarge + 100 * page,  false},
    {"text fills nearly all its room", 2000, 3 * kLarge, 3 * kLarge - 5,       false},
    {"no line at all",                 2000, 3 * kLarge, 0,                    false},
    {"fewer records reserved",         100,  3 * kLarge, 2 * kLarge,           false},
    {"gap inside the records",         2000, 3 * kLarge, kLarge,               true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkBytes::ReleaseKeptPages();
    LineStore store;
    store.ReserveLinesAndBytes(c.reserved, c.bytes);
    std::vector<std::string> lines;
    constexpr std::size_t kLong = 1 + LineStore::kMaxTextBytes;  // the line-end byte and 2010 bytes
    for (std::size_t left = c.filled; left > 0;) {
      const std::size_t size = std::min(left, kLong);
      lines.push_back(Bytes(size, static_cast<int>(lines.size())));
      store.Add(lines.back());
      left -= size;
    }
    if (c.gapInside) {
      lines.insert(lines.begin(), Line(-1));
      store.InsertAt(0, lines.front());
    }
    store.GiveBackSpareRoom();
    ASSERT_EQ(store.GetSize(), static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(store.GetAt(static_cast<int>(i)), lines[i]) << i;
    if (!lines.empty() && !c.gapInside) {
      const std::string_view last = store.GetAt(store.GetUpperBound());
      const char* roomStart = last.data() + last.size();
      if (store.PackedRoomLeft() > 2 * page) {
        EXPECT_FALSE(PageResident(roomStart + page + page / 2));
      }
      const auto* records = static_cast<const char*>(store.RecordsAddress());
      const std::size_t usedRecords = static_cast<std::size_t>(store.GetSize()) * 4;
      // Records that outgrew the reservation are a small heap block, kept.
      if (store.GetSize() <= c.reserved && static_cast<std::size_t>(store.Capacity()) * 4 > usedRecords + 2 * page) {
        EXPECT_FALSE(PageResident(records + usedRecords + page + page / 2));
      }
    }
    // Lines of every length, an empty one among them, added after, past the
    // reserved records; then lines changed and removed among them.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kLong, std::size_t{40}}) {
      for (int k = 0; k < 1500; ++k) {
        lines.push_back(Bytes(size, static_cast<int>(lines.size())));
        store.Add(lines.back());
      }
    }
    lines[lines.size() / 2] = Line(7, LineStore::kSoftReturn);
    store.SetAt(static_cast<int>(lines.size() / 2), lines[lines.size() / 2]);
    lines.erase(lines.begin() + 1, lines.begin() + 3);
    store.RemoveAt(1, 2);
    ASSERT_EQ(store.GetSize(), static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(store.GetAt(static_cast<int>(i)), lines[i]) << i;
  }
}

// A line's record takes 4 bytes, and a text appended line after line
// leaves at most half as many records unused.
TEST(LineStorePacking, LineRecordsTakeFourBytes) {
  constexpr int kLines = 100000;
  LineStore store;
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(store.Add(Line(i)), i);
  EXPECT_EQ(store.RecordBytes(), 4 * static_cast<std::size_t>(store.Capacity()));
  EXPECT_GE(store.Capacity(), kLines);
  EXPECT_LE(store.Capacity(), kLines + kLines / 2 + 16);
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(store.GetAt(i), Line(i)) << i;
}

// A packed line keeps its byte count in front of its bytes, in one byte up
// to 0x7F and in two from 0x80 to the longest packed line: lines of every
// size at those edges, packed one after another (so that each count sits
// right behind the line before), across the edges of blocks too, read back
// whole, take a new line end and are replaced and removed.
TEST(LineStorePacking, PackedLinesOfEveryCountSize) {
  const std::size_t longest = LineStore::kChunkBytes / 4;
  const std::vector<std::size_t> sizes = {1, 2, 0x7E, 0x7F, 0x80, 0x81, 0xFF, 0x100, 0x101, 2011, longest - 1, longest};
  LineStore store;
  std::vector<std::string> model;
  for (int round = 0; round < 12; ++round) {
    for (const std::size_t size : sizes) {
      model.push_back(Bytes(size, static_cast<int>(model.size())));
      store.Add(model.back());
    }
  }
  EXPECT_EQ(store.OwnLinesHeld(), 0);
  EXPECT_GT(store.ChunksHeld(), 1);
  for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.GetAt(static_cast<int>(i)), model[i]) << i;
  for (int i = 0; i < store.GetSize(); i += 3) {
    store.SetLineEnd(i, LineStore::kSoftReturn);
    model[static_cast<std::size_t>(i)][0] = LineStore::kSoftReturn;
  }
  for (int i = 1; i < store.GetSize(); i += 5) {
    model[static_cast<std::size_t>(i)] = Line(-i);
    store.SetAt(i, model[static_cast<std::size_t>(i)]);
  }
  store.RemoveAt(7, 20);
  model.erase(model.begin() + 7, model.begin() + 27);
  ASSERT_EQ(store.GetSize(), static_cast<int>(model.size()));
  for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.GetAt(static_cast<int>(i)), model[i]) << i;
}

// Packed blocks are numbered in steps of kUnitBytes up to kPackedRange; a
// store whose numbering is used up gives further lines blocks of their own,
// which read back as packed ones do, and takes up packing again in the
// numbers its freed blocks give back (a store limited to a few steps stands
// for a text of some 2 GiB).
TEST(LineStorePacking, LinesPastThePackedRangeGetBlocksOfTheirOwn) {
  struct Case {
    const char* name;
    std::size_t limit;  // bytes the packed blocks may hold
    int lines;          // of 1000 bytes
    int packedBlocks;   // held after them
  };
  const std::size_t unit = LineStore::kUnitBytes;
  const Case cases[] = {
      {"no room at all", 0, 100, 0},
      {"room for one block", 2 * unit, 200, 1},
      {"room for three blocks", 4 * unit, 400, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineStore store(c.limit);
    std::vector<std::string> model;
    for (int i = 0; i < c.lines; ++i) {
      model.push_back(Bytes(1000, i));
      store.Add(model.back());
    }
    EXPECT_EQ(store.ChunksHeld(), c.packedBlocks);
    const int perBlock = static_cast<int>(LineStore::kChunkBytes / 1002);
    EXPECT_EQ(store.OwnLinesHeld(), c.lines - c.packedBlocks * perBlock);
    // A reservation past the range takes no block.
    store.ReserveBytes(10 * unit);
    EXPECT_EQ(store.ChunksHeld(), c.packedBlocks);
    for (int i = 0; i < c.lines; ++i) ASSERT_EQ(store.GetAt(i), model[static_cast<std::size_t>(i)]) << i;
    if (c.packedBlocks == 0) continue;
    // The first block's lines gone, its numbers take the next block.
    store.RemoveAt(0, perBlock);
    model.erase(model.begin(), model.begin() + perBlock);
    const int own = store.OwnLinesHeld();
    for (int i = 0; i < perBlock; ++i) {
      model.push_back(Bytes(1000, -i));
      store.Add(model.back());
    }
    EXPECT_EQ(store.OwnLinesHeld(), own);
    EXPECT_EQ(store.ChunksHeld(), c.packedBlocks);
    ASSERT_EQ(store.GetSize(), static_cast<int>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.GetAt(static_cast<int>(i)), model[i]) << i;
    // Handed over, the store keeps its lines and its limit.
    LineStore taker;
    taker.TakeOver(store);
    taker.Add(Bytes(1000, 7777));
    EXPECT_EQ(taker.GetAt(taker.GetUpperBound()), Bytes(1000, 7777));
    EXPECT_EQ(taker.ChunksHeld(), c.packedBlocks);
  }
}

// Lines of an own block whose byte count is too large for the record keep
// it in front of their bytes: sizes on both sides of that limit, given in
// every way a line can be, read back whole and with a new line end, and
// their blocks are given back whole.
TEST(LineStorePacking, OwnLinesOfEveryLengthKeepTheirCount) {
  const std::size_t sizes[] = {1, 2012, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x10000, 300001};
  LineStore store;
  int n = 0;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string text = Bytes(size, n);
    store.Add(text);
    store.InsertAt(0, text);
    store.Add(Line(n));
    store.SetAt(store.GetUpperBound(), text);
    store.Add(text[0], std::string_view(text).substr(1));
    for (const int at : {0, store.GetUpperBound() - 2, store.GetUpperBound() - 1, store.GetUpperBound()})
      ASSERT_EQ(store.GetAt(at), text) << at;
    store.SetLineEnd(0, LineStore::kSoftReturn);
    EXPECT_EQ(store.GetAt(0).size(), size);
    EXPECT_EQ(store.LineEnd(0), LineStore::kSoftReturn);
    EXPECT_EQ(store.GetAt(0).substr(1), std::string_view(text).substr(1));
    store.RemoveAt(0);
    ++n;
  }
  ASSERT_EQ(store.GetSize(), 3 * n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(store.GetAt(3 * i + 2), Bytes(sizes[i], i)) << i;
  store.RemoveAt(1, store.GetSize() - 2);
  EXPECT_EQ(store.GetAt(1), Bytes(sizes[n - 1], n - 1));
}

// Lines packed into many blocks, of sizes up to the longest packed line and
// beyond it (a block of their own), filling blocks to their last byte, then
// replaced and removed in random order, the store handed over half-way:
// each block goes exactly when its last line goes (the block lines are
// still packed into stays), and every line left keeps its bytes. Which
// block a line went to is seen from the count of blocks as it is added.
TEST(LineStorePacking, EachBlockGoesWithItsLastLineInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;  // taken in turn
    int blocks;
  };
  const std::size_t longest = LineStore::kChunkBytes / 4;
  const Case cases[] = {
      {"usual lines", {29}, 4},
      {"lines that fill a block to its end", {1023}, 20},
      {"the longest packed lines", {longest}, 40},
      {"packed and own lines mixed", {1, longest + 1, 29, 2011, longest, 70000, 0, 1023}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    LineStore first;
    LineStore* store = &first;
    LineStore taker;
    std::vector<std::string> model;
    std::vector<int> blockOf;  // per line, -1: not packed
    int blocks = 0;
    for (int i = 0; blocks < c.blocks; ++i) {
      model.push_back(Bytes(c.sizes[static_cast<std::size_t>(i) % c.sizes.size()], i));
      store->Add(model.back());
      const bool newBlock = store->ChunksHeld() > blocks;
      blocks = store->ChunksHeld();
      const bool packed = !model.back().empty() && model.back().size() <= longest;
      ASSERT_TRUE(packed || !newBlock) << i;
      blockOf.push_back(packed ? blocks - 1 : -1);
    }
    // The lines each block holds; the last block stays while lines can be
    // packed into it.
    const int current = blocks - 1;
    std::vector<int> linesIn(static_cast<std::size_t>(blocks), 0);
    for (int b : blockOf)
      if (b >= 0) ++linesIn[static_cast<std::size_t>(b)];
    int held = blocks;
    auto lineGoes = [&](int at) {
      const int b = blockOf[static_cast<std::size_t>(at)];
      if (b >= 0 && --linesIn[static_cast<std::size_t>(b)] == 0 && b != current) --held;
    };
    for (int step = 0; !model.empty(); ++step) {
      if (store == &first && step >= static_cast<int>(model.size()) / 2) {
        taker.TakeOver(*store);
        store = &taker;
      }
      const int at = static_cast<int>(rng() % model.size());
      if (rng() % 4 == 0) {
        model[static_cast<std::size_t>(at)] = Bytes(40, -step);
        store->SetAt(at, model[static_cast<std::size_t>(at)]);
        lineGoes(at);
        blockOf[static_cast<std::size_t>(at)] = -1;
      } else {
        store->RemoveAt(at);
        lineGoes(at);
        model.erase(model.begin() + at);
        blockOf.erase(blockOf.begin() + at);
      }
      if (model.empty()) break;  // the last removal empties the store
      ASSERT_EQ(store->ChunksHeld(), held) << step;
      if (step % 97 == 0) {
        ASSERT_TRUE(std::equal(store->begin(), store->end(), model.begin(), model.end())) << step;
      }
    }
    EXPECT_EQ(store->GetSize(), 0);
    EXPECT_EQ(store->ChunksHeld(), 0);
  }
}

TEST(LineStorePacking, LineEndOfAnEmptyElementStaysEmpty) {
  LineStore store;
  store.InsertAt(1, "\nx");  // pads index 0 with an empty element
  store.ResetModifiedRange();
  store.SetLineEnd(0, LineStore::kSoftReturn);
  EXPECT_EQ(store.GetAt(0), "");
  EXPECT_EQ(store.FirstModifiedLine(), 0);
  EXPECT_EQ(store.LastModifiedLine(), 0);
  EXPECT_EQ(store.ChangeFlags(), LineStore::kChangedInPlace);
}

#if EFAD_ASAN
#include <sanitizer/lsan_interface.h>
#endif

// With AddressSanitizer a view read after its line was replaced or removed,
// or read past its line's end, is reported, whether the line was packed or
// had a block of its own.
TEST(LineStorePackingDeathTest, StaleViewsAreReported) {
#if !EFAD_ASAN
  GTEST_SKIP() << "needs AddressSanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool ownBlock;
    void (*change)(LineStore&);
    std::size_t readAt;  // in the view taken before the change
  };
  const Case cases[] = {
      {"packed, replaced", false, [](LineStore& s) { s.SetAt(1, "\nnew"); }, 0},
      {"packed, removed", false, [](LineStore& s) { s.RemoveAt(1); }, 3},
      {"own block, replaced", true, [](LineStore& s) { s.SetAt(1, "\nnew"); }, 0},
      {"own block, removed", true, [](LineStore& s) { s.RemoveAt(1); }, 3},
      {"packed, store emptied", false, [](LineStore& s) { s.RemoveAll(); }, 0},
      {"packed, read past the end", false, [](LineStore&) {}, 7},
      {"own block, read past the end", true, [](LineStore&) {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          LineStore store;
          Fill(store, 3);  // "\nline 1" is 7 bytes
          if (c.ownBlock) store.SetAt(1, Line(1));
          const std::string_view view = store.GetAt(1);
          c.change(store);
          volatile char byte = view.data()[c.readAt];
          (void)byte;
        },
        "AddressSanitizer");
  }
#endif
}

// The leak checker finds a line's own block only through a pointer it can
// see: the store's table of own blocks must hold each one's address,
// whichever element the line is.
TEST(LineStorePacking, LeakCheckerSeesEveryLinesOwnBlock) {
#if !EFAD_ASAN
  GTEST_SKIP() << "needs AddressSanitizer";
#else
  auto* store = new LineStore;
  Fill(*store, 8);
  for (int i = 0; i < 8; ++i) store->SetAt(i, Line(100 + i));  // each its own block
  store->InsertAt(3, Line(200), 3);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  delete store;
#endif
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


// A line of `size` bytes (5 or more) made quickly, for texts of tens of
// megabytes: a line-end byte, the seed's four bytes, then one byte over
// and over.
std::string LongLine(std::size_t size, int seed) {
  std::string s(size, static_cast<char>(seed * 37 + 11));
  s[0] = LineStore::kHardReturn;
  std::memcpy(s.data() + 1, &seed, 4);
  return s;
}

// Of `now`, what lies above `before` (0 when nothing).
std::size_t Above(std::size_t now, std::size_t before) { return now > before ? now - before : 0; }

// A long text whose reader says how long it is goes into a file of the
// program's temporary folder (named nowhere: the folder stays empty). As
// lines are packed, what they were written to leaves memory; a walk that
// says which line it passes keeps about kLinesBetweenLettingGo lines in
// memory, not all it read; LetGoOfResidentText lets go of everything.
// Views taken before stay good all along, edits work as in memory, and
// the file goes with the last of its lines.
TEST(LineStoreInFile, ALongTextLeavesMemoryAndEveryLineReadsBack) {
  constexpr std::size_t kLine = 300;
  constexpr int kLines = static_cast<int>(LineStore::kInFileFrom / kLine) + 30000;
  constexpr std::size_t kSlack = 6u << 20;
  efadtest::TempFolder folder("efad_store_file");
  const efadtest::ScopedTempFolder temp(folder.path());
  const efadtest::ScopedLongTextsInFiles inFiles;
  for (const bool linesKnown : {true, false}) {
    SCOPED_TRACE(linesKnown ? "lines and bytes reserved" : "bytes reserved");
    LineStore store;
    const std::size_t text = static_cast<std::size_t>(kLines) * (kLine + 2);
    if (linesKnown) store.ReserveLinesAndBytes(kLines, text);
    else store.ReserveBytes(text);
    ASSERT_TRUE(store.HoldsTextInFile());
    const std::size_t start = efadtest::FilePagesInMemory();
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(store.Add(LongLine(kLine, i)), i);
    EXPECT_LT(Above(efadtest::FilePagesInMemory(), start), 2 * LineStore::kLetGoStep + kSlack);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    const std::vector<int> kept = {0, 1, kLines / 2, kLines - 1};
    std::vector<std::string_view> views;
    for (const int i : kept) views.push_back(store.GetAt(i));
    std::size_t most = 0;
    const std::size_t walkStart = efadtest::FilePagesInMemory();
    for (int i = 0; i < kLines; ++i) {
      store.PassingLine(i);
      ASSERT_EQ(store.GetAt(i), LongLine(kLine, i)) << i;
      if (i % 1000 == 0) most = std::max(most, Above(efadtest::FilePagesInMemory(), walkStart));
    }
    EXPECT_LT(most, LineStore::kLinesBetweenLettingGo * kLine + kSlack);
    EXPECT_GT(most, LineStore::kLinesBetweenLettingGo * kLine / 2);
    store.LetGoOfResidentText();
    EXPECT_LT(Above(efadtest::FilePagesInMemory(), start), kSlack);
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(views[k], LongLine(kLine, kept[k]));

    // Edits: in place, inserted, removed, at both ends and in the middle.
    store.SetAt(kLines / 2, LongLine(50, -1));
    store.InsertAt(1, LongLine(70, -2));
    store.RemoveAt(0);
    store.Add(LongLine(90, -3));
    EXPECT_EQ(store.GetAt(0), LongLine(70, -2));
    EXPECT_EQ(store.GetAt(1), LongLine(kLine, 1));
    EXPECT_EQ(store.GetAt(kLines / 2), LongLine(50, -1));
    EXPECT_EQ(store.GetAt(store.GetUpperBound()), LongLine(90, -3));
    EXPECT_EQ(views[3], LongLine(kLine, kLines - 1));

    // Handed over, the text stays in its file.
    LineStore other;
    other.TakeOver(store);
    EXPECT_FALSE(store.HoldsTextInFile());
    ASSERT_TRUE(other.HoldsTextInFile());
    other.LetGoOfResidentText();
    EXPECT_EQ(other.GetAt(2), LongLine(kLine, 2));
    other.RemoveAt(0, other.GetSize());
    EXPECT_FALSE(other.HoldsTextInFile());
    EXPECT_EQ(other.ChunksHeld(), 0);
  }
}

// Where no file can be had for it, a long text is held in memory as before
// and reads back the same: long texts not held in files (as in the
// windows), no temporary folder set, one that is gone, a file size limit
// below the text (no signal for it), a text too short for a file.
TEST(LineStoreInFile, WithoutAFileTheTextStaysInMemory) {
  constexpr std::size_t kLine = 2000;
  efadtest::TempFolder folder("efad_store_nofile");
  struct Case {
    const char* name;
    bool inFiles;
    std::filesystem::path temp;
    rlim_t fileLimit;
    std::size_t bytes;
    bool inFile;
  };
  const std::vector<Case> cases = {
      {"long texts not held in files", false, folder.path(), RLIM_INFINITY, LineStore::kInFileFrom, false},
      {"no folder", true, {}, RLIM_INFINITY, LineStore::kInFileFrom, false},
      {"a folder that is gone", true, folder / "gone", RLIM_INFINITY, LineStore::kInFileFrom, false},
      {"a file size limit", true, folder.path(), 1u << 20, LineStore::kInFileFrom, false},
      {"a short text", true, folder.path(), RLIM_INFINITY, LineStore::kInFileFrom - 4 * kLine, false},
      {"a long text", true, folder.path(), RLIM_INFINITY, LineStore::kInFileFrom, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const efadtest::ScopedTempFolder temp(c.temp);
    const efadtest::ScopedLongTextsInFiles inFiles(c.inFiles);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = c.fileLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    LineStore store;
    const int lines = static_cast<int>(c.bytes / kLine);
    store.ReserveLinesAndBytes(lines, c.bytes);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(store.HoldsTextInFile(), c.inFile);
    for (int i = 0; i < lines; ++i) store.Add(LongLine(kLine - 2, i));
    store.LetGoOfResidentText();
    for (int i = 0; i < lines; ++i) ASSERT_EQ(store.GetAt(i), LongLine(kLine - 2, i)) << i;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace line_store_cases
}  // namespace textcore

namespace line_store_cases {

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

}  // namespace line_store_cases
