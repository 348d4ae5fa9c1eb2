// CMem: a growable byte buffer with its own stored form (tag 0x4D59, a
// 32-bit size, the bytes). Small buffers keep their memory when emptied, so
// repeated fills (gradient tiles, dialog scratch) reuse one allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "textcore/archive.h"

namespace pageview {

class CMem : public textcore::CObject {
 public:
  static constexpr std::uint16_t kSerialTag = 0x4D59;
  static constexpr std::uint32_t kDefaultKeepLimit = 10240;
  static constexpr std::uint32_t kDefaultGrowthReserve = 512;

  CMem() = default;
  ~CMem() override = default;
  CMem(const CMem&) = delete;
  CMem& operator=(const CMem&) = delete;

  // Room for n bytes; the old contents are not kept when the buffer grows.
  // Returns the data, or null when memory runs out (the buffer is then
  // empty) or when n is 0 and nothing was ever allocated.
  std::uint8_t* Allocate(std::uint32_t n, bool zeroFill);
  // Size 0; the memory is freed only when the capacity exceeds the keep
  // limit.
  void Empty();
  // The data, or null when the size is 0.
  std::uint8_t* GetData() { return size_ ? data_.get() : nullptr; }
  const std::uint8_t* GetData() const { return size_ ? data_.get() : nullptr; }
  std::uint32_t GetSize() const { return size_; }
  std::uint32_t GetCapacity() const { return capacity_; }
  std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }

  // Loading a count of 0 keeps the old contents; a count larger than the
  // data left, or memory running out, throws the generic archive exception.
  void Serialize(textcore::Archive& ar) override;
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<CMem>(); }

 private:
  std::uint32_t keepLimit_ = kDefaultKeepLimit;
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t capacity_ = 0;
  std::uint32_t size_ = 0;
  std::uint32_t growthReserve_ = kDefaultGrowthReserve;
};

}  // namespace pageview
