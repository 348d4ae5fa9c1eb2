/*
 * Owns a byte array that grows on demand: WriteAt goes through Reserve, which replaces the array
 * when the requested range does not fit, so addresses obtained earlier are then dead.
 */
#include "app/profile/byte_buffer.h"

#include <cstring>
#include <limits>
#include <new>

namespace app {

ByteBuffer::ByteBuffer(std::uint32_t capacity) {
  if (capacity == 0) return;
  data_.reset(new (std::nothrow) std::uint8_t[capacity]);
  if (data_) capacity_ = capacity;
}

std::uint8_t* ByteBuffer::Reserve(std::uint32_t offset, std::uint32_t length) {
  // Added in 64 bits: two large 32-bit values would otherwise wrap to a small need and pass the
  // test.
  const std::uint64_t need = std::uint64_t{offset} + length;
  // Without an array even a need of 0 allocates, so nullptr means failure alone.
  if (!data_ || need > capacity_) {
    const std::uint64_t grown = need + 1024;
    if (grown > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[grown]);
    if (!bigger) return nullptr;
    if (capacity_ > 0) std::memcpy(bigger.get(), data_.get(), capacity_);
    data_ = std::move(bigger);
    capacity_ = static_cast<std::uint32_t>(grown);
  }
  return data_.get() + offset;
}

std::uint8_t* ByteBuffer::WriteAt(std::uint32_t offset, const void* source, std::uint32_t length) {
  std::uint8_t* at = Reserve(offset, length);
  if (at && length > 0) std::memcpy(at, source, length);
  return at;
}

}  // namespace app
