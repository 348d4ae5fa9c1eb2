// A growable byte buffer that owns its bytes: the profile loader assembles
// each statement in one, and the search state keeps its texts in them.
// Growing never throws: when memory runs out the caller gets no address.
#pragma once

#include <cstdint>
#include <memory>

namespace app {

class ByteBuffer {
 public:
  explicit ByteBuffer(std::uint32_t capacity = 0);
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Makes room for offset + length bytes and returns the address of the byte
  // at offset, or nullptr when memory runs out (the contents then stay). A
  // buffer that grows takes its need plus 1024 bytes and keeps its contents.
  std::uint8_t* Reserve(std::uint32_t offset, std::uint32_t length);
  // Reserves the room and copies length bytes there; the address written,
  // or nullptr.
  std::uint8_t* WriteAt(std::uint32_t offset, const void* source, std::uint32_t length);

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::uint32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t capacity_ = 0;
};

}  // namespace app
