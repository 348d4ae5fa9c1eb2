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
// 64 MiB of free memory at its top is kept. Call once, first thing in main.
void KeepFreedMemoryForReuse();

// The bytes the allocator has handed out and not got back (0 where the
// allocator cannot tell).
std::size_t HeapBytesInUse();
// The largest resident set of the process so far, in bytes (0 where the
// system cannot tell), and a new start for it: from then on the largest
// resident set counts from the present one.
std::size_t PeakResidentBytes();
void ResetPeakResident();

}  // namespace platform
