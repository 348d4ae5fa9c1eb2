// Room in the process's address space, asked for before work that needs
// much memory at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/process_memory.h"

namespace {

TEST(ProcessMemory, RoomIsAskedOfTheAddressSpace) {
  EXPECT_TRUE(platform::HasRoomFor(0));
  EXPECT_TRUE(platform::HasRoomFor(std::size_t{64} << 20));
  // More than any address space holds.
  EXPECT_FALSE(platform::HasRoomFor(std::size_t{1} << 62));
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
