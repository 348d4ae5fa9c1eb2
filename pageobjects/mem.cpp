/*
 * Keeps one heap block behind a logical size, so that refills reuse it, and moves the size and the
 * bytes through an archive. A load with a positive count goes through Allocate and so reuses or
 * replaces the block just as a direct fill does.
 */
#include "pageobjects/mem.h"

#include <cstring>
#include <new>

namespace pageview {

std::uint8_t* CMem::Allocate(std::uint32_t n, bool zeroFill) {
  if (capacity_ >= n) {
    size_ = n;
    if (zeroFill && n > 0) std::memset(data_.get(), 0, n);
    return data_.get();
  }
  data_.reset();
  capacity_ = size_ = 0;
  // The reserve leaves room for later growth: a first request for 100 bytes takes 612, and
  // requests up to 612 then reuse the block. The sum is 64-bit so that it cannot wrap before the
  // limit check.
  std::uint64_t wanted = static_cast<std::uint64_t>(n) + growthReserve_;
  if (wanted > 0xFFFFFFFFu) return nullptr;
  data_.reset(new (std::nothrow) std::uint8_t[wanted]);
  if (!data_) return nullptr;
  capacity_ = static_cast<std::uint32_t>(wanted);
  size_ = n;
  if (zeroFill) std::memset(data_.get(), 0, n);
  return data_.get();
}

void CMem::Empty() {
  size_ = 0;
  if (capacity_ > keepLimit_) {
    data_.reset();
    capacity_ = 0;
  }
}

void CMem::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSerialTag << size_;
    if (size_ > 0) ar.Write(data_.get(), size_);
    return;
  }
  std::uint16_t tag = 0;
  ar >> tag;
  if (tag != kSerialTag) throw textcore::CArchiveException(textcore::CArchiveException::generic);
  std::int32_t count = 0;
  ar >> count;
  if (count <= 0) return;
  // A count beyond the data is damage: refuse it before allocating.
  if (static_cast<std::uint64_t>(count) > ar.BytesLeft() || !Allocate(static_cast<std::uint32_t>(count), false))
    throw textcore::CArchiveException(textcore::CArchiveException::generic);
  ar.ReadExact(data_.get(), static_cast<std::size_t>(count));
}

}  // namespace pageview
