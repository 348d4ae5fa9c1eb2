// How the process keeps the memory it frees.
#pragma once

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

}  // namespace platform
