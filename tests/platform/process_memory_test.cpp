// Room in the process's address space, asked for before work that needs
// much memory at once.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/process_memory.h"
#include "textcore/asan_marks.h"

namespace {

TEST(ProcessMemory, RoomIsAskedOfTheAddressSpace) {
  EXPECT_TRUE(platform::HasRoomFor(0));
  EXPECT_TRUE(platform::HasRoomFor(std::size_t{64} << 20));
  // More than any address space holds.
  EXPECT_FALSE(platform::HasRoomFor(std::size_t{1} << 62));
}

// The pages of the block made ready are the ones the next allocations get:
// resident before anything writes them.
TEST(ProcessMemory, TheHeapMadeReadyIsResidentBeforeItIsWritten) {
#if EFAD_ASAN
  GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks aside";
#elif !defined(__GLIBC__) || !defined(MADV_POPULATE_WRITE)
  GTEST_SKIP() << "no pages mapped ahead here";
#else
  platform::KeepFreedMemoryForReuse();
  constexpr std::size_t kBytes = std::size_t{8} << 20;
  platform::PrefaultHeap(kBytes, false);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t kUsed = kBytes / 2;
  void* block = std::malloc(kUsed);
  ASSERT_NE(block, nullptr);
  const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const std::size_t pages = (kUsed - page) / page;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(::mincore(reinterpret_cast<void*>(from), pages * page, resident.data()), 0);
  const auto count = static_cast<std::size_t>(
      std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
  std::free(block);
  EXPECT_EQ(count, pages);
#endif
}

TEST(ProcessMemory, ReserveIsHeldUntilReleased) {
  platform::MemoryReserve reserve(std::size_t{16} << 20);
  EXPECT_TRUE(reserve.Held());
  reserve.Release();
  EXPECT_FALSE(reserve.Held());
  reserve.Release();  // once is enough
  platform::MemoryReserve none(std::size_t{1} << 62);
  EXPECT_FALSE(none.Held());
}

}  // namespace
