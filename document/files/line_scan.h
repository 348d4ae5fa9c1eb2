// One look over the bytes of a text line as the file gives them: where the
// first control byte lies and what the slower checks of the line reader
// would have to look at before it, so that they walk only the lines that
// need it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace document {

struct LineScan {
  // Where the first byte below 0x20 lies (the count of bytes when none).
  std::size_t end = 0;
  // Before end: a byte 0x8A.
  bool has8A = false;
  // Before end: two bytes 0xA1 side by side (at any place: the full-width
  // blank is one of the characters they may be part of).
  bool twoA1 = false;
  // Before end: a byte 0x81 to 0x9F followed by a byte 0x80 or above (at any
  // place: every pair of the old code form is one of them).
  bool oldLeadPair = false;
  // Where the run of lead bytes that ends at end begins, as
  // textcore::LeadRunStart(at, end) finds it.
  std::size_t leadRunStart = 0;
};

// LeadRunStart's answer (a lead byte is one of 0x80 or above) from where
// the last byte below 0x80 before end lies (npos for none).
inline std::size_t LeadRunStartFrom(std::size_t lastSingle) {
  return lastSingle == static_cast<std::size_t>(-1) ? 0 : lastSingle + 1;
}

// Eight bytes a step. In each eight a byte below 0x20 sets the top bit of
// its place; the lowest such place is exact (only places above it can be
// set by a borrow), and the marks found are kept only before it. The other
// marks are exact: 0x8A and 0xA1 by a compare of each place, 0x81 to 0x9F
// as a top bit with its low seven bits 1 to 0x1F, a byte below 0x80 as no
// top bit. A pair across two eights takes the last place of one and the
// first of the next.
inline LineScan ScanLine(const std::uint8_t* at, std::size_t n) {
  LineScan scan;
  std::size_t i = 0;
  std::size_t lastSingle = static_cast<std::size_t>(-1);  // the last byte below 0x80
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kEach = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kTop = ~kLow7;
    const auto equal = [](std::uint64_t w, std::uint64_t bytes) {
      const std::uint64_t x = w ^ bytes;
      return ~(((x & kLow7) + kLow7) | x) & kTop;
    };
    const auto lastPlace = [](std::uint64_t marks) { return 7 - static_cast<std::size_t>(std::countl_zero(marks) >> 3); };
    std::uint64_t marks8A = 0, pairsA1 = 0, pairsOld = 0;
    std::uint64_t lastA1 = 0, lastOld = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step where the processor compares them at once: one
    // bit a place, from the lowest place up; what crosses to the next
    // sixteen is carried as the top place of the eights below.
    {
      const __m128i k1F = _mm_set1_epi8(0x1F), k1E = _mm_set1_epi8(0x1E);
      const __m128i kA1 = _mm_set1_epi8(static_cast<char>(0xA1)), k8A = _mm_set1_epi8(static_cast<char>(0x8A));
      const __m128i k81 = _mm_set1_epi8(static_cast<char>(0x81));
      const auto bits = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
      std::uint32_t carryA1 = 0, carryOld = 0;
      for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
        const std::uint32_t control = bits(_mm_cmpeq_epi8(_mm_min_epu8(v, k1F), v));
        const std::uint32_t high = bits(v);
        const std::uint32_t a1 = bits(_mm_cmpeq_epi8(v, kA1));
        std::uint32_t m8A = bits(_mm_cmpeq_epi8(v, k8A));
        const __m128i lead = _mm_sub_epi8(v, k81);  // 0x81 to 0x9F: 0 to 0x1E
        const std::uint32_t old = bits(_mm_cmpeq_epi8(_mm_min_epu8(lead, k1E), lead));
        std::uint32_t pA1 = (a1 & (a1 >> 1)) | (carryA1 & a1);
        std::uint32_t pOld = (old & (high >> 1)) | (carryOld & high);
        std::uint32_t single = ~high & 0xFFFF;
        if (control != 0) {
          const std::uint32_t before = (std::uint32_t{1} << std::countr_zero(control)) - 1;
          m8A &= before;
          pA1 &= before;
          pOld &= before;
          single &= before;
          if (single != 0) lastSingle = i + 31 - static_cast<std::size_t>(std::countl_zero(single));
          scan.end = i + static_cast<std::size_t>(std::countr_zero(control));
          scan.has8A = marks8A != 0 || m8A != 0;
          scan.twoA1 = pairsA1 != 0 || pA1 != 0;
          scan.oldLeadPair = pairsOld != 0 || pOld != 0;
          scan.leadRunStart = LeadRunStartFrom(lastSingle);
          return scan;
        }
        lastSingle = single != 0 ? i + 31 - static_cast<std::size_t>(std::countl_zero(single)) : lastSingle;
        marks8A |= m8A;
        pairsA1 |= pA1;
        pairsOld |= pOld;
        carryA1 = a1 >> 15;
        carryOld = old >> 15;
      }
      lastA1 = std::uint64_t{carryA1} << 63;
      lastOld = std::uint64_t{carryOld} << 63;
    }
#endif
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, at + i, 8);
      const std::uint64_t below = (w - kEach * 0x20) & ~w & kTop;
      const std::uint64_t a1 = equal(w, kEach * 0xA1);
      const std::uint64_t high = w & kTop;
      const std::uint64_t low7 = w & kLow7;
      // Low seven bits v not zero (v + 0x7F keeps a top bit) and below 0x20
      // (0x9F - v keeps one); neither carries into the next place.
      const std::uint64_t old = high & (low7 + kLow7) & (kEach * 0x9F - low7);
      std::uint64_t m8A = equal(w, kEach * 0x8A);
      std::uint64_t pA1 = (a1 & (a1 >> 8)) | (lastA1 >> 56 & a1);
      std::uint64_t pOld = (old & (high >> 8)) | (lastOld >> 56 & high);
      std::uint64_t single = high ^ kTop;
      if (below != 0) {
        const int first = std::countr_zero(below);
        const std::uint64_t before = (std::uint64_t{1} << first) - 1;  // only the places before it
        // A pair's mark sits at its second byte's place when the pair crosses
        // from the eight before, else at its first byte's; a pair whose
        // second byte is the control byte is no pair.
        m8A &= before;
        pA1 &= before;
        pOld &= before;
        single &= before;
        if (single != 0) lastSingle = i + lastPlace(single);
        scan.end = i + static_cast<std::size_t>(first >> 3);
        scan.has8A = (marks8A | m8A) != 0;
        scan.twoA1 = (pairsA1 | pA1) != 0;
        scan.oldLeadPair = (pairsOld | pOld) != 0;
        scan.leadRunStart = LeadRunStartFrom(lastSingle);
        return scan;
      }
      lastSingle = single != 0 ? i + lastPlace(single) : lastSingle;
      marks8A |= m8A;
      pairsA1 |= pA1;
      pairsOld |= pOld;
      lastA1 = a1;
      lastOld = old;
    }
    scan.has8A = marks8A != 0;
    scan.twoA1 = pairsA1 != 0 || (i < n && (lastA1 >> 63) != 0 && at[i] == 0xA1);
    scan.oldLeadPair = pairsOld != 0 || (i < n && (lastOld >> 63) != 0 && at[i] >= 0x80);
  }
  for (; i < n; ++i) {
    const std::uint8_t b = at[i];
    if (b < 0x20) break;
    if (b < 0x80) lastSingle = i;
    scan.has8A = scan.has8A || b == 0x8A;
    if (i + 1 < n) {
      const std::uint8_t c = at[i + 1];
      scan.twoA1 = scan.twoA1 || (b == 0xA1 && c == 0xA1);
      scan.oldLeadPair = scan.oldLeadPair || (b >= 0x81 && b <= 0x9F && c >= 0x80);
    }
  }
  scan.end = i;
  scan.leadRunStart = LeadRunStartFrom(lastSingle);
  return scan;
}

}  // namespace document
