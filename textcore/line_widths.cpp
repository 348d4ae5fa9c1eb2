/*
 * Keeps one width per line in 16 bits and puts those that do not fit into a vector sorted by line,
 * where a binary search finds them. The marker in the narrow table and an entry in the vector
 * stand or fall together, so a change to one is matched in the other.
 */
#include "textcore/line_widths.h"

#include <algorithm>
#include <cassert>

namespace textcore {

namespace {

// The side table's entry of the line, or the place it goes.
template <typename Wide>
auto WideEntry(Wide& wide, int index) {
  return std::lower_bound(wide.begin(), wide.end(), index,
                          [](const std::pair<int, std::uint32_t>& entry, int line) { return entry.first < line; });
}

}  // namespace

std::uint32_t LineWidthTable::WideAt(int index) const {
  const auto entry = WideEntry(wide_, index);
  assert(entry != wide_.end() && entry->first == index);
  return entry != wide_.end() && entry->first == index ? entry->second : 0;
}

void LineWidthTable::SetAt(int index, std::uint32_t width) {
  const bool wasWide = narrow_.GetAt(index) == kWide;
  if (Fits(width)) {
    // The marker means that an entry exists, so the search lands on it.
    if (wasWide) wide_.erase(WideEntry(wide_, index));
    narrow_.SetAt(index, static_cast<std::uint16_t>(width));
    return;
  }
  const auto entry = WideEntry(wide_, index);
  if (wasWide) entry->second = width;
  else wide_.insert(entry, {index, width});
  narrow_.SetAt(index, kWide);
}

void LineWidthTable::AddWide(std::uint32_t width) {
  const int index = narrow_.GetSize();
  narrow_.Add(kWide);
  // The new line has the highest index, so appending keeps the vector sorted.
  wide_.emplace_back(index, width);
}

void LineWidthTable::SetSize(int newSize, int growBy) {
  const int oldSize = narrow_.GetSize();
  const int size = std::max(newSize, 0);
  // The dropped lines' wide widths go.
  if (size < oldSize) wide_.erase(WideEntry(wide_, size), wide_.end());
  narrow_.SetSize(size, growBy);
  for (int i = oldSize; i < size; ++i) narrow_.SetAt(i, 0);
}

}  // namespace textcore
