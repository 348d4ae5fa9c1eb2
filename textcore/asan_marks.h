// Memory the text core manages itself (packed line chunks, mapped buffers
// and the pages kept for them), as AddressSanitizer sees it: EFAD_ASAN is 1
// in builds with it (GCC and clang tell it apart) and 0 in others, and
// bytes are marked unreadable and readable again for it (nothing without
// it), so that a read of memory given up is reported as a read of a freed
// heap block would be.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define EFAD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EFAD_ASAN 1
#endif
#endif
#ifndef EFAD_ASAN
#define EFAD_ASAN 0
#endif

#if EFAD_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace textcore {

#if EFAD_ASAN
inline void MakeUnreadable(const void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void MakeReadable(const void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
inline void MakeUnreadable(const void*, std::size_t) {}
inline void MakeReadable(const void*, std::size_t) {}
#endif

}  // namespace textcore
