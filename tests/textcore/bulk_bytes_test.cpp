#include "textcore/bulk_bytes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace textcore {
namespace {

constexpr std::size_t kSmall = 1000;
constexpr std::size_t kMapped = BulkBytes::kMappedBytes + 12345;
constexpr std::size_t kLarge = 3 * BulkBytes::kLargePageBytes + 777;

// The byte a buffer holds at each offset after Fill.
std::uint8_t Pattern(std::size_t at) { return static_cast<std::uint8_t>(at * 131 + 7) | 1; }

void Fill(BulkBytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes.get()[i] = Pattern(i);
}

// The first offset in [from, to) whose byte is not what it should be, or
// `to` when all are.
std::size_t FirstWrong(const BulkBytes& bytes, std::size_t from, std::size_t to, bool zero) {
  for (std::size_t i = from; i < to; ++i)
    if (bytes.get()[i] != (zero ? 0 : Pattern(i))) return i;
  return to;
}

TEST(BulkBytes, AllocateGivesZerosHeldAsTheSizeAsks) {
  for (const std::size_t size : {std::size_t{1}, kSmall, kMapped, kLarge}) {
    SCOPED_TRACE(size);
    BulkBytes bytes;
    ASSERT_TRUE(bytes.Allocate(size));
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(bytes.IsMapped(), size >= BulkBytes::kMappedBytes);
    EXPECT_EQ(FirstWrong(bytes, 0, size, true), size);
    Fill(bytes);
    // Allocating again gives zeros again, whatever the buffer held.
    ASSERT_TRUE(bytes.Allocate(size));
    EXPECT_EQ(FirstWrong(bytes, 0, size, true), size);
  }
  BulkBytes none;
  EXPECT_TRUE(none.Allocate(0));
  EXPECT_FALSE(none);
  EXPECT_EQ(none.size(), 0u);
}

// Every way a buffer can go, between heap and mapped and across large
// pages, in steps: the bytes it had up to the new size stay, every byte
// after them is zero, also where a smaller size had left bytes written
// before it in the same page. With ReallocateMapped a buffer of any size
// goes into pages of its own and stays there.
TEST(BulkBytes, ReallocateKeepsTheBytesAndZerosTheRest) {
  struct Case {
    const char* name;
    std::size_t sizes[4];
    bool alwaysMapped;
  };
  // clang-format off
  const Case cases[] = {
    {"heap growing",                      {kSmall, 2 * kSmall, 5 * kSmall, 40 * kSmall}, false},
    {"heap into mapped",                  {kSmall, kMapped, kLarge, 2 * kLarge}, false},
    {"mapped into large pages",           {kMapped, BulkBytes::kLargePageBytes - 1, kLarge, kLarge + 1}, false},
    {"mapped shrinking inside a page",    {kMapped, kMapped - 100, kMapped - 50, kMapped}, false},
    {"large shrinking, then growing",     {kLarge, kMapped + 5, kLarge, 2 * kLarge + 3}, false},
    {"mapped back to heap, and mapped",   {kLarge, kSmall, kMapped, kSmall}, false},
    {"down to nothing and up again",      {kMapped, 0, kSmall, kLarge}, false},
    {"small, into pages of its own",      {kSmall, 2 * kSmall, 5 * kSmall, 40 * kSmall}, true},
    {"own pages, same size",              {kSmall, kSmall, kSmall + 1, kSmall}, true},
    {"own pages across large pages",      {kSmall, kLarge, kSmall / 2, kMapped}, true},
    {"own pages shrinking inside a page", {3 * kSmall, 2 * kSmall, 3 * kSmall, 4100}, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkBytes bytes;
    ASSERT_TRUE(bytes.Allocate(c.sizes[0]));
    Fill(bytes);
    // The bytes that still hold the pattern from the start.
    std::size_t kept = c.sizes[0];
    for (std::size_t step = 1; step < 4; ++step) {
      const std::size_t size = c.sizes[step];
      SCOPED_TRACE(size);
      const bool wasMapped = bytes.IsMapped();
      ASSERT_TRUE(c.alwaysMapped ? bytes.ReallocateMapped(size) : bytes.Reallocate(size));
      ASSERT_EQ(bytes.size(), size);
      // A mapped buffer becomes a heap block again only when far smaller.
      EXPECT_EQ(bytes.IsMapped(), c.alwaysMapped || size >= BulkBytes::kMappedBytes ||
                                      (wasMapped && size >= BulkBytes::kMappedBytes / 2));
      kept = std::min(kept, size);
      EXPECT_EQ(FirstWrong(bytes, 0, kept, false), kept);
      EXPECT_EQ(FirstWrong(bytes, kept, size, true), size);
    }
  }
}

TEST(BulkBytes, MovedBuffersChangeHands) {
  for (const std::size_t size : {kSmall, kLarge}) {
    SCOPED_TRACE(size);
    BulkBytes a;
    ASSERT_TRUE(a.Allocate(size));
    Fill(a);
    const std::uint8_t* data = a.get();
    BulkBytes b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.get(), data);
    BulkBytes c;
    ASSERT_TRUE(c.Allocate(kMapped));
    c = std::move(b);  // c's own buffer is given back
    EXPECT_EQ(c.get(), data);
    EXPECT_EQ(c.size(), size);
    EXPECT_EQ(FirstWrong(c, 0, size, false), size);
    c.Free();
    EXPECT_FALSE(c);
  }
}

// Whether every page of the buffer is in memory already (written before),
// seen without touching it.
bool AllPagesPresent(const BulkBytes& bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> present((bytes.size() + page - 1) / page);
  if (mincore(bytes.get(), bytes.size(), present.data()) != 0) return false;
  return std::all_of(present.begin(), present.end(), [](unsigned char p) { return (p & 1) != 0; });
}

// The pages of a mapped buffer given back are those of the next one mapped
// (no fresh pages to fault in), and it holds zeros all the same, whatever
// the one before held; also when the kept pages are more than it needs.
TEST(BulkBytes, PagesGivenBackAreReusedCleared) {
  struct Case {
    const char* name;
    std::size_t first;
    std::size_t second;
    bool mapped;  // by AllocateMapped
  };
  // clang-format off
  const Case cases[] = {
    {"same size",                  kMapped,     kMapped,                    false},
    {"smaller",                    4 * kMapped, kMapped + 1,                false},
    {"large pages",                kLarge,      kLarge,                     false},
    {"large pages, then smaller",  kLarge,      BulkBytes::kLargePageBytes, false},
    {"small, mapped",              64 * kSmall, 64 * kSmall,                true},
    {"small, mapped, smaller",     64 * kSmall, 3 * kSmall,                 true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkBytes::ReleaseKeptPages();  // those of other tests
    BulkBytes first;
    ASSERT_TRUE(c.mapped ? first.AllocateMapped(c.first) : first.Allocate(c.first));
    EXPECT_TRUE(first.IsMapped());
    Fill(first);
    first.Free();
    BulkBytes second;
    ASSERT_TRUE(c.mapped ? second.AllocateMapped(c.second) : second.Allocate(c.second));
    EXPECT_TRUE(second.IsMapped());
    EXPECT_TRUE(AllPagesPresent(second));
    EXPECT_EQ(FirstWrong(second, 0, c.second, true), c.second);
    // Grown, it keeps its bytes and has zeros after them as any other.
    Fill(second);
    ASSERT_TRUE(second.Reallocate(2 * c.second));
    EXPECT_EQ(FirstWrong(second, 0, c.second, false), c.second);
    EXPECT_EQ(FirstWrong(second, c.second, 2 * c.second, true), 2 * c.second);
  }
}

// Whether any page of [data, data + n) is in memory, seen without touching it.
bool AnyPagePresent(const std::uint8_t* data, std::size_t n) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> present((n + page - 1) / page);
  if (mincore(const_cast<std::uint8_t*>(data), n, present.data()) != 0) return true;
  return std::any_of(present.begin(), present.end(), [](unsigned char p) { return (p & 1) != 0; });
}

// A small buffer growing into pages of its own touches none of its new
// room until it is written, and growing again moves its pages without
// touching the room either: a table appended to step by step pays only for
// the pages it fills.
TEST(BulkBytes, GrowingInOwnPagesTouchesOnlyWhatIsWritten) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  BulkBytes::ReleaseKeptPages();  // fresh pages, not those of other tests
  BulkBytes bytes;
  ASSERT_TRUE(bytes.Allocate(kSmall));
  EXPECT_FALSE(bytes.IsMapped());
  Fill(bytes);
  for (const std::size_t size : {16 * page, 40 * page + 10, 100 * page}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(bytes.ReallocateMapped(size));
    EXPECT_TRUE(bytes.IsMapped());
    EXPECT_EQ(FirstWrong(bytes, 0, kSmall, false), kSmall);
    EXPECT_FALSE(AnyPagePresent(bytes.get() + page, size - page));
  }
  EXPECT_EQ(FirstWrong(bytes, kSmall, bytes.size(), true), bytes.size());
}

// A mapped buffer from kLargePagesFrom on takes whole large pages, from a
// large-page boundary: it grows within its last one without moving (and
// without touching the room), shrinks and grows back with zeros after its
// bytes, and gives its pages back whole for the next buffer.
TEST(BulkBytes, BuffersFromHalfALargePageTakeWholeLargePages) {
  const std::size_t large = BulkBytes::kLargePageBytes;
  struct Case {
    const char* name;
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
    {"half a large page",       BulkBytes::kLargePagesFrom},
    {"a byte more",             BulkBytes::kLargePagesFrom + 1},
    {"a byte less than one",    large - 1},
    {"more than two",           2 * large + 5},
  };
  // clang-format on
  const auto aligned = [&](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % large == 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkBytes::ReleaseKeptPages();
    BulkBytes bytes;
    ASSERT_TRUE(bytes.AllocateMapped(c.size));
    EXPECT_TRUE(aligned(bytes.get()));
    Fill(bytes);
    // Up to the end of its last large page, in place, the room untouched.
    const std::size_t whole = (c.size + large - 1) / large * large;
    const std::uint8_t* data = bytes.get();
    ASSERT_TRUE(bytes.Reallocate(whole));
    EXPECT_EQ(bytes.get(), data);
    EXPECT_EQ(FirstWrong(bytes, 0, c.size, false), c.size);
    EXPECT_EQ(FirstWrong(bytes, c.size, whole, true), whole);
    // Smaller and back: what was cut off comes back as zeros.
    Fill(bytes);
    ASSERT_TRUE(bytes.Reallocate(c.size / 2));
    ASSERT_TRUE(bytes.Reallocate(whole + 3));
    EXPECT_EQ(FirstWrong(bytes, 0, c.size / 2, false), c.size / 2);
    EXPECT_EQ(FirstWrong(bytes, c.size / 2, whole + 3, true), whole + 3);
    // Given back whole: the next buffer of the same size takes the pages.
    bytes.Free();
    BulkBytes next;
    ASSERT_TRUE(next.AllocateMapped(c.size));
    EXPECT_TRUE(aligned(next.get()));
    EXPECT_TRUE(AllPagesPresent(next));
    EXPECT_EQ(FirstWrong(next, 0, c.size, true), c.size);
  }
}

// The last pages of a mapped buffer split off as a buffer of their own: each
// keeps its bytes, grows, shrinks and is freed on its own, the other's bytes
// staying as they were. A buffer that is not mapped, whose size is not whole
// pages, or that would keep no page is not split.
TEST(BulkBytes, SplitOffTailMakesTwoBuffers) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* name;
    std::size_t size;
    bool mapped;
    std::size_t tail;
    bool split;
  };
  // clang-format off
  const Case cases[] = {
    {"a page of many",          8 * page,                    true,  page,         true},
    {"part of a page",          8 * page,                    true,  100,          true},
    {"pages and a part",        8 * page,                    true,  3 * page - 5, true},
    {"off large pages",         BulkBytes::kLargePageBytes,  true,  5 * page + 1, true},
    {"all the pages",           8 * page,                    true,  8 * page,     false},
    {"nothing",                 8 * page,                    true,  0,            false},
    {"not whole pages",         8 * page + 1,                true,  page,         false},
    {"a heap block",            8 * page,                    false, page,         false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BulkBytes head;
    ASSERT_TRUE(c.mapped ? head.AllocateMapped(c.size) : head.Allocate(c.size));
    Fill(head);
    const std::uint8_t* data = head.get();
    BulkBytes tail;
    ASSERT_EQ(head.SplitOffTail(c.tail, tail), c.split);
    if (!c.split) {
      EXPECT_EQ(head.size(), c.size);
      EXPECT_FALSE(tail);
      continue;
    }
    const std::size_t kept = c.size - BulkBytes::PageLength(c.tail);
    ASSERT_EQ(head.size(), kept);
    ASSERT_EQ(tail.size(), c.tail);
    EXPECT_TRUE(tail.IsMapped());
    EXPECT_EQ(tail.get(), data + kept);
    for (std::size_t i = 0; i < c.tail; ++i) ASSERT_EQ(tail.get()[i], Pattern(kept + i)) << i;
    // The head grows past where the tail begins: it moves, the tail stays.
    ASSERT_TRUE(head.Reallocate(kept + 3 * page));
    EXPECT_EQ(FirstWrong(head, 0, kept, false), kept);
    EXPECT_EQ(FirstWrong(head, kept, head.size(), true), head.size());
    for (std::size_t i = 0; i < c.tail; ++i) ASSERT_EQ(tail.get()[i], Pattern(kept + i)) << i;
    // The tail grows and shrinks with its bytes, zeros after them.
    ASSERT_TRUE(tail.Reallocate(c.tail + 4 * page));
    for (std::size_t i = 0; i < c.tail; ++i) ASSERT_EQ(tail.get()[i], Pattern(kept + i)) << i;
    EXPECT_EQ(FirstWrong(tail, c.tail, tail.size(), true), tail.size());
    ASSERT_TRUE(tail.Reallocate(c.tail / 2 + 1));
    for (std::size_t i = 0; i < tail.size(); ++i) ASSERT_EQ(tail.get()[i], Pattern(kept + i)) << i;
    tail.Free();
    EXPECT_EQ(FirstWrong(head, 0, kept, false), kept);
  }
}


// A buffer in a file of the program's temporary folder: zeros at first; its
// bytes stay through letting its pages go and through DiscardPages; it
// cannot be split, and Reallocate, up or down, copies it into memory of its
// own with its bytes. Without a temporary folder there is no such buffer,
// and the one asking keeps what it had.
TEST(BulkBytes, ABufferInAFileKeepsItsBytesWhereverItsPagesGo) {
  efadtest::TempFolder folder("efad_bulk_file");
  for (const std::size_t size : {kSmall, kMapped, kLarge}) {
    SCOPED_TRACE(size);
    {
      const efadtest::ScopedTempFolder none({});
      BulkBytes kept;
      ASSERT_TRUE(kept.Allocate(kSmall));
      EXPECT_FALSE(kept.AllocateInTempFile(size));
      EXPECT_EQ(kept.size(), kSmall);
      EXPECT_FALSE(kept.InFile());
    }
    const efadtest::ScopedTempFolder temp(folder.path());
    for (const std::size_t grown : {size / 2, size * 2}) {
      BulkBytes bytes;
      ASSERT_TRUE(bytes.AllocateInTempFile(size));
      EXPECT_TRUE(bytes.InFile());
      EXPECT_TRUE(bytes.IsMapped());
      EXPECT_EQ(FirstWrong(bytes, 0, size, true), size);
      Fill(bytes);
      bytes.LetGoOfPages();
      EXPECT_EQ(FirstWrong(bytes, 0, size, false), size);
      bytes.DiscardPages(0, size);
      EXPECT_EQ(FirstWrong(bytes, 0, size, false), size);
      BulkBytes tail;
      EXPECT_FALSE(bytes.SplitOffTail(BulkBytes::PageBytes(), tail));
      EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
      ASSERT_TRUE(bytes.Reallocate(grown));
      EXPECT_FALSE(bytes.InFile());
      const std::size_t kept = std::min(size, grown);
      EXPECT_EQ(FirstWrong(bytes, 0, kept, false), kept);
      EXPECT_EQ(FirstWrong(bytes, kept, grown, true), grown);
    }
  }
}

}  // namespace
}  // namespace textcore
