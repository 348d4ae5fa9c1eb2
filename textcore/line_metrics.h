// The layout's tables of line heights and line spacings: per laid-out line
// a 16-bit value, read back as it was given.
//
// A text has few different heights and spacings however many lines it
// has, so the table keeps one byte a line, the number of the value in a
// small list of the values it has met (0 is always value 0). Once that
// list is full, a value not in it is kept in a side table of its own,
// marked by the number 0xFF. Reading, adding and setting take the same
// calls as the layout's other tables (FastArray), except that the lines a
// larger size adds always read 0.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "textcore/line_store.h"

namespace textcore {

class LineMetricTable {
 public:
  LineMetricTable() { values_.push_back(0); }

  int GetSize() const { return codes_.GetSize(); }
  int GetCount() const { return codes_.GetSize(); }
  int GetUpperBound() const { return codes_.GetUpperBound(); }
  bool IsEmpty() const { return codes_.IsEmpty(); }
  int GetCapacity() const { return codes_.GetCapacity(); }
  int GetGrowBy() const { return codes_.GetGrowBy(); }

  std::uint16_t GetAt(int index) const {
    const std::uint8_t code = codes_.GetAt(index);
    return code != kOther ? values_[code] : OtherAt(index);
  }
  std::uint16_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, std::uint16_t value);
  void Add(std::uint16_t value) {
    // Most lines repeat the value the line before had.
    if (values_[lastCode_] == value) {
      codes_.Add(lastCode_);
    } else {
      AddOther(value);
    }
  }

  void SetSize(int newSize, int growBy = -1);
  void Reserve(int n) { codes_.Reserve(n); }
  void RemoveAll();

  // How many values the side table holds.
  int OtherCount() const { return static_cast<int>(others_.size()); }

 private:
  static constexpr std::uint8_t kOther = 0xFF;
  // The number of a value, kOther when the list is full without it.
  std::uint8_t CodeOf(std::uint16_t value);
  std::uint16_t OtherAt(int index) const;
  // Add of a value other than the last one looked up.
  void AddOther(std::uint16_t value);
  // Writes the code of a value at the index, keeping the side table.
  void Put(int index, std::uint16_t value);

  FastArray<std::uint8_t> codes_;
  std::vector<std::uint16_t> values_;  // by number, at most 255
  std::uint8_t lastCode_ = 0;          // the number last looked up
  // (line, value) of the lines marked kOther, in the order of the lines.
  std::vector<std::pair<int, std::uint16_t>> others_;
};

}  // namespace textcore
