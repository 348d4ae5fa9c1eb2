#pragma once
// GBK text walked unit by unit. A unit is one single-byte character or one
// two-byte pair (a GBK character or a two-byte print-control code).
//
// Two rules name what starts a pair:
//  - IsTextLeadByte (0x80..0xFF): the document text's rule. Lines, codes and
//    everything that walks stored lines use it: a code's first byte may be
//    0x80 or 0xFF, which the code page would not call a lead byte.
//  - platform::IsGbkLeadByte (0x81..0xFE): the code page's rule, for text that
//    comes from or goes to outside (file names, converted text, record files).
//
// The walks below stop at the end of the view. Where a text is walked as the
// stored line holds it, a zero byte is an ordinary single-byte unit; the
// variant that treats the first zero as the end is named ...ToZero.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/cp936.h"

namespace textcore {

constexpr bool IsTextLeadByte(unsigned char b) { return b >= 0x80; }
constexpr bool IsTextLeadByte(char b) { return IsTextLeadByte(static_cast<unsigned char>(b)); }

inline unsigned char ByteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Bytes of the unit that starts at `i` by the text rule: 2 for a pair, 1
// otherwise; a lead byte at the very end counts as a unit of 1 (a broken pair).
inline std::size_t UnitLength(std::string_view s, std::size_t i) {
  return IsTextLeadByte(ByteAt(s, i)) && i + 1 < s.size() ? 2 : 1;
}

// Bytes of the unit at `i` when it is whole: 1 or 2 by the text rule; 0 at
// or past the end and for a broken pair (a lead byte at the very end), for
// the walks that stop there.
inline std::size_t WholeUnitLength(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  if (!IsTextLeadByte(ByteAt(s, i))) return 1;
  return i + 1 < s.size() ? 2 : 0;
}

// The first n bytes of a text (n < 0 or beyond the end: the whole text).
inline std::string_view TextPrefix(std::string_view s, int n) {
  return n < 0 || static_cast<std::size_t>(n) >= s.size() ? s : s.substr(0, static_cast<std::size_t>(n));
}

// Where the run of lead bytes (0x80 and above) that ends just before `end`
// begins, found backwards eight bytes a step. The byte before the run, when
// there is one, is below 0x80 and so ends a unit whatever came before it:
// the run is whole pairs when its length is even, and otherwise its last
// byte is a lead byte whose follower is the byte at `end`.
inline std::size_t LeadRunStart(const unsigned char* bytes, std::size_t end) {
  std::size_t at = end;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kTop = 0x8080808080808080ULL;
    while (at >= 8) {
      std::uint64_t w;
      std::memcpy(&w, bytes + at - 8, 8);
      const std::uint64_t single = ~w & kTop;  // the top bit of each byte below 0x80
      if (single != 0) return at - static_cast<std::size_t>(std::countl_zero(single) >> 3);
      at -= 8;
    }
  }
  while (at > 0 && IsTextLeadByte(bytes[at - 1])) --at;
  return at;
}

// Cuts a broken unit at the end of a text (a lead byte left alone).
template <class String>
void CutBrokenUnit(String& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t w = WholeUnitLength(s, i);
    if (w == 0) {
      s.resize(i);
      return;
    }
    i += w;
  }
}

// The same with the code page's rule (0x81..0xFE lead bytes).
inline std::size_t GbkUnitLength(std::string_view s, std::size_t i) {
  return platform::IsGbkLeadByte(ByteAt(s, i)) && i + 1 < s.size() ? 2 : 1;
}

// Whether `offset` falls on the start of a unit, walking from the start of the
// text by the text rule. The end of the text is a start (after a broken pair
// too); an offset past the end is none.
inline bool IsUnitStart(std::string_view s, std::size_t offset) {
  std::size_t i = 0;
  while (i < offset && i < s.size()) i += UnitLength(s, i);
  return i == offset;
}

// Start of the unit that holds byte `offset` (text rule).
inline std::size_t UnitStartAt(std::string_view s, std::size_t offset) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i + UnitLength(s, i);
    if (next > offset) return i;
    i = next;
  }
  return i;
}

// The text up to its first zero byte (the whole view when it holds none).
inline std::string_view ToZero(std::string_view s) {
  std::size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

// Forward iteration over the units of a text (text rule):
//   for (std::string_view unit : Units(line)) ...
class UnitIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::string_view;

  UnitIterator() = default;
  UnitIterator(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  std::string_view operator*() const { return text_.substr(at_, UnitLength(text_, at_)); }
  UnitIterator& operator++() {
    at_ += UnitLength(text_, at_);
    return *this;
  }
  UnitIterator operator++(int) {
    UnitIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const UnitIterator& other) const { return at_ == other.at_; }
  std::size_t Offset() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

class Units {
 public:
  explicit Units(std::string_view text) : text_(text) {}
  UnitIterator begin() const { return UnitIterator(text_, 0); }
  UnitIterator end() const { return UnitIterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

}  // namespace textcore
