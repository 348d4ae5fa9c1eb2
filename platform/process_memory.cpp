#include "platform/process_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

bool AddressSpaceLimited() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  constexpr int kMiB = 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
  // Every thread that allocates would otherwise get a heap of its own, and
  // each such heap takes 64 MiB of address space at once, however little
  // of it is used: eight threads hold half a gigabyte. Under a limit that
  // space is what the fonts, the pictures and the pages need.
  if (AddressSpaceLimited()) mallopt(M_ARENA_MAX, 1);
#endif
}

void PrefaultHeap(std::size_t bytes, bool inBackground) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
  std::free(block);
  if (to <= from) return;
  auto populate = [from, to] { ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); };
  if (inBackground) {
    try {
      std::thread(populate).detach();
      return;
    } catch (const std::system_error&) {
      // No thread to spare: the pages are mapped here.
    }
  }
  populate();
#else
  (void)bytes;
  (void)inBackground;
#endif
}

std::size_t HeapBytesInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

namespace {

// A figure of the process's status table given in KiB ("VmHWM:", "VmSize:"),
// in bytes; 0 where the system does not show it.
std::size_t StatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      std::size_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

}  // namespace

std::size_t PeakResidentBytes() { return StatusBytes("VmHWM:"); }

std::size_t AddressSpaceBytes() { return StatusBytes("VmSize:"); }

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

namespace {

// Address space only: nothing is touched, so nothing becomes resident.
void* MapAddressSpace(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

bool HasRoomFor(std::size_t bytes) {
  if (bytes == 0) return true;
  void* p = MapAddressSpace(bytes);
  if (!p) return false;
  ::munmap(p, bytes);
  return true;
}

MemoryReserve::MemoryReserve(std::size_t bytes) : block_(bytes ? MapAddressSpace(bytes) : nullptr), bytes_(bytes) {}

MemoryReserve::~MemoryReserve() { Release(); }

void MemoryReserve::Release() {
  if (block_) ::munmap(block_, bytes_);
  block_ = nullptr;
}

}  // namespace platform
