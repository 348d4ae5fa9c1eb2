/*
 * Checks how a byte buffer grows: a request that fits leaves the capacity alone, one past it gets
 * a larger block with the old bytes kept, and one too large returns null and changes nothing.
 */
#include "app/profile/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace app {
namespace {

TEST(ByteBuffer, GrowsByItsNeedAndKeepsItsBytes) {
  ByteBuffer buffer(4);
  ASSERT_NE(buffer.WriteAt(0, "abcd", 4), nullptr);
  EXPECT_EQ(buffer.capacity(), 4u);
  // Room within the capacity: no growth.
  EXPECT_EQ(buffer.Reserve(2, 2), buffer.data() + 2);
  EXPECT_EQ(buffer.capacity(), 4u);
  // Past it: offset + length + 1024, the old bytes copied.
  std::uint8_t* at = buffer.WriteAt(10, "xyz", 3);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, buffer.data() + 10);
  EXPECT_EQ(buffer.capacity(), 13u + 1024);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "abcd");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 10), 3), "xyz");
}

TEST(ByteBuffer, AnEmptyBufferGivesRoomAndARequestTooLargeGivesNone) {
  ByteBuffer empty;
  EXPECT_NE(empty.Reserve(0, 0), nullptr);
  ByteBuffer buffer(8);
  buffer.WriteAt(0, "kept", 4);
  // 0xFFFFFF00 + 0x100 is 2^32, which a 32-bit sum turns into 0, seemingly well within the 8
  // bytes.
  EXPECT_EQ(buffer.Reserve(0xFFFFFF00u, 0x100), nullptr);
  EXPECT_EQ(buffer.capacity(), 8u);
  EXPECT_EQ(std::memcmp(buffer.data(), "kept", 4), 0);
}

}  // namespace
}  // namespace app
