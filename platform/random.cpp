#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace platform {

void SecureRandomBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kernels without the call: the device gives the same source.
      std::ifstream dev("/dev/urandom", std::ios::binary);
      if (!dev.read(reinterpret_cast<char*>(out.data() + done), static_cast<std::streamsize>(out.size() - done)))
        throw std::runtime_error("no secure random source");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

std::uint8_t SecureRandomByte() {
  std::uint8_t b = 0;
  SecureRandomBytes(std::span<std::uint8_t>(&b, 1));
  return b;
}

void SecureWipe(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  std::memset(data, 0, size);
  // Keeps the stores: the compiler must assume the memory is read here.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace platform
