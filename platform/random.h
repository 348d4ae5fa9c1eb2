// Random bytes from the operating system's secure source, and wiping of
// secrets (typed passwords, derived keys) that must not linger in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// Fills the bytes from the system's secure random source. Blocks only until
// the source is seeded at start-up.
void SecureRandomBytes(std::span<std::uint8_t> out);

// One random byte.
std::uint8_t SecureRandomByte();

// Overwrites the bytes with zeros in a way the compiler may not drop.
void SecureWipe(void* data, std::size_t size);

}  // namespace platform
