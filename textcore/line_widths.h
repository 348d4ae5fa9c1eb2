// The layout's table of line widths: per laid-out line the right edge of
// its last cell, as the line engine measured it (a 32-bit value, read back
// as it was given).
//
// A width is almost always a few thousand dots, so the table keeps 16 bits
// a line and puts the rare value that does not fit (0xFFFF and above, or a
// negative width given as its 32-bit pattern) in a side table of its own,
// marked by 0xFFFF in the 16-bit table. Reading, adding and setting take
// the same calls as the layout's other tables (FastArray).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "textcore/line_store.h"

namespace textcore {

class LineWidthTable {
 public:
  int GetSize() const { return narrow_.GetSize(); }
  int GetCount() const { return narrow_.GetSize(); }
  int GetUpperBound() const { return narrow_.GetUpperBound(); }
  bool IsEmpty() const { return narrow_.IsEmpty(); }
  int GetCapacity() const { return narrow_.GetCapacity(); }
  int GetGrowBy() const { return narrow_.GetGrowBy(); }

  std::uint32_t GetAt(int index) const {
    const std::uint16_t width = narrow_.GetAt(index);
    return width != kWide ? width : WideAt(index);
  }
  std::uint32_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, std::uint32_t width);
  void Add(std::uint32_t width) {
    if (Fits(width)) {
      narrow_.Add(static_cast<std::uint16_t>(width));
    } else {
      AddWide(width);
    }
  }

  // As FastArray::SetSize, except that the lines a larger size adds always
  // read 0.
  void SetSize(int newSize, int growBy = -1);
  void Reserve(int n) { narrow_.Reserve(n); }
  void RemoveAll() {
    narrow_.RemoveAll();
    wide_.clear();
  }

  // How many widths the side table holds.
  int WideCount() const { return static_cast<int>(wide_.size()); }

 private:
  static constexpr std::uint16_t kWide = 0xFFFF;
  static bool Fits(std::uint32_t width) { return width < kWide; }
  void AddWide(std::uint32_t width);
  std::uint32_t WideAt(int index) const;

  FastWordArray narrow_;
  // (line, width) of the widths that do not fit, in the order of the lines.
  std::vector<std::pair<int, std::uint32_t>> wide_;
};

}  // namespace textcore
