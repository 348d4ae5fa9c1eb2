// Secure random bytes and the wiping of secrets.
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

TEST(PlatformRandom, BytesDifferBetweenDraws) {
  std::array<std::uint8_t, 32> a{}, b{};
  platform::SecureRandomBytes(a);
  platform::SecureRandomBytes(b);
  EXPECT_NE(a, b);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) seen.insert(platform::SecureRandomByte());
  EXPECT_GT(seen.size(), 200u);  // nearly every value turns up
}

TEST(PlatformRandom, WipeClearsTheBytes) {
  std::array<std::uint8_t, 40> secret{};
  secret.fill(0xA5);
  platform::SecureWipe(secret.data(), secret.size());
  for (std::uint8_t b : secret) EXPECT_EQ(b, 0);
  platform::SecureWipe(nullptr, 10);  // nothing to do
}

}  // namespace
