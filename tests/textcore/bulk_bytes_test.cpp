#include "textcore/bulk_bytes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
// before it in the same page.
TEST(BulkBytes, ReallocateKeepsTheBytesAndZerosTheRest) {
  struct Case {
    const char* name;
    std::size_t sizes[4];
  };
  // clang-format off
  const Case cases[] = {
    {"heap growing",                      {kSmall, 2 * kSmall, 5 * kSmall, 40 * kSmall}},
    {"heap into mapped",                  {kSmall, kMapped, kLarge, 2 * kLarge}},
    {"mapped into large pages",           {kMapped, BulkBytes::kLargePageBytes - 1, kLarge, kLarge + 1}},
    {"mapped shrinking inside a page",    {kMapped, kMapped - 100, kMapped - 50, kMapped}},
    {"large shrinking, then growing",     {kLarge, kMapped + 5, kLarge, 2 * kLarge + 3}},
    {"mapped back to heap, and mapped",   {kLarge, kSmall, kMapped, kSmall}},
    {"down to nothing and up again",      {kMapped, 0, kSmall, kLarge}},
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
      ASSERT_TRUE(bytes.Reallocate(size));
      ASSERT_EQ(bytes.size(), size);
      // A mapped buffer becomes a heap block again only when far smaller.
      EXPECT_EQ(bytes.IsMapped(),
                size >= BulkBytes::kMappedBytes || (wasMapped && size >= BulkBytes::kMappedBytes / 2));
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

}  // namespace
}  // namespace textcore
