// How the process keeps the memory it frees, and how much it holds.
#pragma once

#include <cstddef>

namespace platform {

// Lets freed memory stay with the process for the next use instead of going
// back to the system at once. Printing builds and drops a page's worth of
// buffers for every page, and the threads that pack the pages do the same;
// with the allocator's starting limits every page paid again for fresh
// memory (tens of thousands of page faults for a long document). The limits
// set here are the highest the allocator would reach by itself after
// freeing large blocks: blocks under 32 MiB come from the heap, and up to
// 64 MiB of free memory at its top is kept. Where the process's address
// space is limited, all threads allocate from one heap. Call once, first
// thing in main, before any thread starts.
void KeepFreedMemoryForReuse();
// True when the process's address space or data size has a limit.
bool AddressSpaceLimited();
// Makes the next `bytes` of the heap ready before they are first written: a
// block that size is taken from the heap, the system maps its pages in one
// call, and the block goes back to the heap, where the next allocations
// find it. Otherwise the first write to each page costs a page fault, and
// on a virtual machine each costs tens of microseconds: a start writes a
// few thousand pages. With `inBackground` the pages are mapped on a thread
// of its own while the caller goes on; allocations may already use them,
// as mapping a page ahead never changes what it holds. Call after
// KeepFreedMemoryForReuse, which keeps the freed block with the heap. Does
// nothing where the system cannot map pages ahead.
void PrefaultHeap(std::size_t bytes, bool inBackground);

// The bytes the allocator has handed out and not got back (0 where the
// allocator cannot tell).
std::size_t HeapBytesInUse();
// The largest resident set of the process so far, in bytes (0 where the
// system cannot tell), and a new start for it: from then on the largest
// resident set counts from the present one.
std::size_t PeakResidentBytes();
void ResetPeakResident();
// The address space the process holds now, in bytes (0 where the system
// cannot tell).
std::size_t AddressSpaceBytes();

// True when `bytes` more of address space can be had now. The libraries
// below the program (Qt's drawing, fontconfig) do not survive an allocation
// that fails; work that needs much memory at once looks first, and stops
// with its message while it still can.
bool HasRoomFor(std::size_t bytes);

// Address space held back for the way out of a job that runs short of
// memory: given back (Release) before the job says it stops, so that the
// message and what the job lets go on the way can still be made.
class MemoryReserve {
 public:
  explicit MemoryReserve(std::size_t bytes);
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  void Release();
  bool Held() const { return block_ != nullptr; }

 private:
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace platform
