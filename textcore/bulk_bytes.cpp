#include "textcore/bulk_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "platform/files.h"
#include "textcore/asan_marks.h"

namespace textcore {

namespace {

std::size_t RoundedUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// The bytes of the pages n bytes take.
std::size_t PageRounded(std::size_t n) { return RoundedUp(n, BulkBytes::PageBytes()); }

// Whether a mapped buffer of n bytes takes whole large pages.
bool TakesLargePages(std::size_t n) { return n >= BulkBytes::kLargePagesFrom; }

// The bytes a buffer of n bytes is mapped with: whole large pages from
// kLargePagesFrom on (the last one a fault of its own instead of hundreds
// of small ones), else whole pages.
std::size_t MapLength(std::size_t n) {
  return TakesLargePages(n) ? RoundedUp(n, BulkBytes::kLargePageBytes) : PageRounded(n);
}

bool IsLargePageAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % BulkBytes::kLargePageBytes == 0; }

// Asks for large pages over the `length` bytes mapped for a buffer of n;
// only a hint (small pages without).
void OfferLargePages(std::uint8_t* data, std::size_t n, std::size_t length) {
  if (TakesLargePages(n)) madvise(data, length, MADV_HUGEPAGE);
}

// The pages of mapped buffers given back, kept for the buffers mapped next,
// up to kMaxBytes in all: a page the process has already is far cheaper to
// clear than a fresh one is to fault in, so that a document opened after
// another one was closed (or a table freed and built again) reuses the
// memory instead of paying for it again. Each run of pages keeps how far
// it may hold bytes other than zero (a mapped buffer's bytes past its
// size are always zero), so that only those are cleared again.
class KeptPages {
 public:
  static constexpr std::size_t kMaxBytes = 32 * 1024 * 1024;
  static constexpr int kMaxRuns = 64;

  // Takes the pages [data, data + length), whose bytes from `dirty` on are
  // zero; false when enough are kept already (the caller unmaps them).
  bool Keep(std::uint8_t* data, std::size_t length, std::size_t dirty) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kMaxRuns || length > kMaxBytes - bytes_) return false;
    // Unreadable while kept: a read of a buffer given back is reported.
    MakeUnreadable(data, length);
    runs_[count_++] = Run{data, length, std::min(dirty, length)};
    bytes_ += length;
    return true;
  }

  // Unmaps every run.
  void ReleaseAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count_; ++i) {
      MakeReadable(runs_[i].data, runs_[i].length);
      munmap(runs_[i].data, runs_[i].length);
    }
    count_ = 0;
    bytes_ = 0;
  }

  // `length` bytes of zeros in kept pages (on a large-page boundary when
  // `aligned`), the rest of their run given back; null when no run fits.
  std::uint8_t* Take(std::size_t length, bool aligned) {
    Run run{};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      int best = -1;
      for (int i = 0; i < count_; ++i) {
        const Run& r = runs_[i];
        if (r.length < length || (aligned && !IsLargePageAligned(r.data))) continue;
        if (best < 0 || r.length < runs_[best].length) best = i;
      }
      if (best < 0) return nullptr;
      run = runs_[best];
      runs_[best] = runs_[--count_];
      bytes_ -= run.length;
    }
    MakeReadable(run.data, run.length);
    if (run.length > length) munmap(run.data + length, run.length - length);
    std::memset(run.data, 0, std::min(run.dirty, length));
    return run.data;
  }

 private:
  struct Run {
    std::uint8_t* data;
    std::size_t length;
    std::size_t dirty;
  };
  std::mutex mutex_;
  Run runs_[kMaxRuns] = {};
  int count_ = 0;
  std::size_t bytes_ = 0;
};

// Never destroyed: buffers of objects destroyed at exit still give their
// pages back to it.
KeptPages& Kept() {
  static KeptPages* const kept = new KeptPages;
  return *kept;
}

// Gives back the `length` bytes of pages of a mapped buffer of n bytes
// (n > 0).
void UnmapPages(std::uint8_t* data, std::size_t n, std::size_t length) {
  if (!Kept().Keep(data, length, n)) munmap(data, length);
}

// Zero pages for n bytes (n > 0), MapLength(n) of them, starting on a
// large-page boundary when n takes large pages: kept ones when some fit,
// else fresh ones; null when there are none.
std::uint8_t* MapPages(std::size_t n) {
  const std::size_t length = MapLength(n);
  if (std::uint8_t* kept = Kept().Take(length, TakesLargePages(n))) {
    OfferLargePages(kept, n, length);
    return kept;
  }
  constexpr int kProtection = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (!TakesLargePages(n)) {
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
  OfferLargePages(data, n, length);
  return data;
}

}  // namespace

void BulkBytes::ReleaseKeptPages() { Kept().ReleaseAll(); }

BulkBytes::BulkBytes(BulkBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      inFile_(std::exchange(other.inFile_, false)) {}

BulkBytes& BulkBytes::operator=(BulkBytes&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    inFile_ = std::exchange(other.inFile_, false);
  }
  return *this;
}

void BulkBytes::Free() {
  if (data_) {
    // A file's pages are no fresh memory for other buffers.
    if (inFile_) munmap(data_, mapped_);
    else if (mapped_) UnmapPages(data_, size_, mapped_);
    else delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
  inFile_ = false;
}

bool BulkBytes::AllocateInTempFile(std::size_t n) {
  if (n == 0) return false;
  const std::size_t length = PageRounded(n);
  const int fd = platform::OpenScratchFile(length);
  if (fd < 0) return false;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping keeps the file for as long as it lasts.
  close(fd);
  if (p == MAP_FAILED) return false;
  Free();
  data_ = static_cast<std::uint8_t*>(p);
  size_ = n;
  mapped_ = length;
  inFile_ = true;
  return true;
}

void BulkBytes::AdviseFilePages(std::size_t from, std::size_t to, int advice) const {
  if (!inFile_) return;
  to = std::min(to, size_);
  const std::size_t page = PageBytes();
  const std::size_t first = from / page * page;
  const std::size_t end = std::min(RoundedUp(to, page), mapped_);
  if (first < end) madvise(data_ + first, end - first, advice);
}

void BulkBytes::LetGoOfPages(std::size_t from, std::size_t to) const {
  // Pages of a file's shared mapping only leave the process: their bytes
  // stay in the file (and the system's cache of it).
  AdviseFilePages(from, to, MADV_DONTNEED);
}

void BulkBytes::PrepareForWriting(std::size_t from, std::size_t to) const {
#ifdef MADV_POPULATE_WRITE
  AdviseFilePages(from, to, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

bool BulkBytes::SplitOffTail(std::size_t n, BulkBytes& tail) {
  const std::size_t length = PageRounded(n);
  if (!mapped_ || inFile_ || n == 0 || size_ != mapped_ || size_ % BulkBytes::PageBytes() != 0 || length >= size_ || &tail == this)
    return false;
  tail.Free();
  size_ -= length;
  mapped_ = size_;
  // The tail's bytes past its size are zero, as those of any mapped buffer.
  std::memset(data_ + size_ + n, 0, length - n);
  tail.data_ = data_ + size_;
  tail.size_ = n;
  tail.mapped_ = length;
  return true;
}

void BulkBytes::DiscardPages(std::size_t from, std::size_t to) {
  if (!mapped_) return;
  if (inFile_) {
    LetGoOfPages(from, to);
    return;
  }
  to = std::min(to, size_);
  const std::size_t page = PageBytes();
  const std::size_t first = RoundedUp(from, page);
  const std::size_t end = to / page * page;
  if (first >= end) return;
  // A large page the range covers in part is split by the system: the
  // pages of it outside the range stay as they are.
  madvise(data_ + first, end - first, MADV_DONTNEED);
}

std::size_t BulkBytes::PageLength(std::size_t n) { return PageRounded(n); }

std::size_t BulkBytes::PageBytes() {
  static const std::size_t bytes = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return bytes;
}

bool BulkBytes::Allocate(std::size_t n) { return Allocate(n, n >= kMappedBytes); }

bool BulkBytes::AllocateMapped(std::size_t n) { return Allocate(n, true); }

bool BulkBytes::Allocate(std::size_t n, bool map) {
  if (n == 0) {
    Free();
    return true;
  }
  if (map) {
    std::uint8_t* fresh = MapPages(n);
    if (!fresh) return false;
    Free();
    data_ = fresh;
    mapped_ = MapLength(n);
  } else {
    auto* fresh = new (std::nothrow) std::uint8_t[n]();
    if (!fresh) return false;
    Free();
    data_ = fresh;
  }
  size_ = n;
  return true;
}

bool BulkBytes::Reallocate(std::size_t n) { return Reallocate(n, false); }

bool BulkBytes::ReallocateMapped(std::size_t n) { return Reallocate(n, true); }

bool BulkBytes::Reallocate(std::size_t n, bool alwaysMapped) {
  if (n == size_ && (mapped_ || !alwaysMapped || n == 0)) return true;
  if (n == 0 || !data_) return n == 0 ? (Free(), true) : Allocate(n, alwaysMapped || n >= kMappedBytes);

  if (!mapped_ || inFile_ || (!alwaysMapped && n < kMappedBytes / 2)) {
    // Into a buffer of its own, by copying: a heap buffer, a buffer in a
    // file, or a mapped one that has become small.
    std::uint8_t* fresh = nullptr;
    const bool map = alwaysMapped || n >= kMappedBytes;
    if (map) fresh = MapPages(n);
    else fresh = new (std::nothrow) std::uint8_t[n];
    if (!fresh) return false;
    const std::size_t keep = std::min(n, size_);
    std::memcpy(fresh, data_, keep);
    if (!map) std::memset(fresh + keep, 0, n - keep);
    Free();
    data_ = fresh;
    size_ = n;
    mapped_ = map ? MapLength(n) : 0;
    return true;
  }

  // Mapped, staying mapped. The bytes of its pages past its size are
  // always zero, so that growing needs to clear nothing.
  const std::size_t oldLength = mapped_;
  const std::size_t newLength = MapLength(n);
  if (n < size_) {
    std::memset(data_ + n, 0, std::min(size_, newLength) - n);
    if (newLength < oldLength) {
      munmap(data_ + newLength, oldLength - newLength);
      mapped_ = newLength;
    }
    size_ = n;
    return true;
  }
  if (newLength > oldLength) {
    // In place when the addresses after the buffer are free (and large
    // pages would not be lost by it); otherwise the pages move to a fresh
    // place, with nothing copied.
    void* moved = MAP_FAILED;
    if (!TakesLargePages(n) || IsLargePageAligned(data_)) moved = mremap(data_, oldLength, newLength, 0);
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
    mapped_ = newLength;
    OfferLargePages(data_, n, newLength);
  }
  size_ = n;
  return true;
}

}  // namespace textcore
