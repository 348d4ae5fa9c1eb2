#include "textcore/bulk_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace textcore {

namespace {

std::size_t PageBytes() {
  static const std::size_t bytes = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return bytes;
}

std::size_t RoundedUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// The bytes a mapped buffer of n bytes holds pages for.
std::size_t MapLength(std::size_t n) { return RoundedUp(n, PageBytes()); }

bool IsLargePageAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % BulkBytes::kLargePageBytes == 0; }

// Asks for large pages over the buffer; only a hint (small pages without).
void OfferLargePages(std::uint8_t* data, std::size_t n) {
  if (n >= BulkBytes::kLargePageBytes) madvise(data, MapLength(n), MADV_HUGEPAGE);
}

// Fresh zero pages for n bytes (n > 0), starting on a large-page boundary
// when n is large enough for large pages; null when there are none.
std::uint8_t* MapPages(std::size_t n) {
  const std::size_t length = MapLength(n);
  constexpr int kProtection = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (n < BulkBytes::kLargePageBytes) {
    void* p = mmap(nullptr, length, kProtection, kFlags, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  }
  // Room for one large page more, and what lies before the boundary and
  // after the buffer given back.
  const std::size_t align = BulkBytes::kLargePageBytes;
  void* p = mmap(nullptr, length + align, kProtection, kFlags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = RoundedUp(start, align);
  const std::uintptr_t end = start + length + align;
  if (aligned > start) munmap(p, aligned - start);
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  auto* data = reinterpret_cast<std::uint8_t*>(aligned);
  OfferLargePages(data, n);
  return data;
}

}  // namespace

BulkBytes::BulkBytes(BulkBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

BulkBytes& BulkBytes::operator=(BulkBytes&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void BulkBytes::Free() {
  if (data_) {
    if (mapped_) munmap(data_, MapLength(size_));
    else delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

bool BulkBytes::Allocate(std::size_t n) {
  if (n == 0) {
    Free();
    return true;
  }
  if (n >= kMappedBytes) {
    std::uint8_t* fresh = MapPages(n);
    if (!fresh) return false;
    Free();
    data_ = fresh;
    mapped_ = true;
  } else {
    auto* fresh = new (std::nothrow) std::uint8_t[n]();
    if (!fresh) return false;
    Free();
    data_ = fresh;
  }
  size_ = n;
  return true;
}

bool BulkBytes::Reallocate(std::size_t n) {
  if (n == size_) return true;
  if (n == 0 || !data_) return n == 0 ? (Free(), true) : Allocate(n);

  if (!mapped_ || n < kMappedBytes / 2) {
    // Into a buffer of its own, by copying: a heap buffer, or a mapped one
    // that has become small.
    std::uint8_t* fresh = nullptr;
    const bool map = n >= kMappedBytes;
    if (map) fresh = MapPages(n);
    else fresh = new (std::nothrow) std::uint8_t[n];
    if (!fresh) return false;
    const std::size_t keep = std::min(n, size_);
    std::memcpy(fresh, data_, keep);
    if (!map) std::memset(fresh + keep, 0, n - keep);
    Free();
    data_ = fresh;
    size_ = n;
    mapped_ = map;
    return true;
  }

  // Mapped, staying mapped. The bytes of its pages past its size are
  // always zero, so that growing needs to clear nothing.
  const std::size_t oldLength = MapLength(size_);
  const std::size_t newLength = MapLength(n);
  if (n < size_) {
    std::memset(data_ + n, 0, std::min(size_, newLength) - n);
    if (newLength < oldLength) munmap(data_ + newLength, oldLength - newLength);
    size_ = n;
    return true;
  }
  if (newLength > oldLength) {
    // In place when the addresses after the buffer are free (and large
    // pages would not be lost by it); otherwise the pages move to a fresh
    // place, with nothing copied.
    void* moved = MAP_FAILED;
    if (n < kLargePageBytes || IsLargePageAligned(data_)) moved = mremap(data_, oldLength, newLength, 0);
    if (moved == MAP_FAILED) {
      std::uint8_t* fresh = MapPages(n);
      if (!fresh) return false;
      moved = mremap(data_, oldLength, oldLength, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
      if (moved == MAP_FAILED) {
        munmap(fresh, newLength);
        return false;
      }
    }
    data_ = static_cast<std::uint8_t*>(moved);
    OfferLargePages(data_, n);
  }
  size_ = n;
  return true;
}

}  // namespace textcore
