// The layout's tables of line heights, line spacings and layout flags: per
// laid-out line a 16-bit height, a 16-bit spacing and an 8-bit set of
// flags, each read back as it was given.
//
// A text has few different lines in this sense however many lines it has
// (the same height, spacing and flags line after line), so the table keeps
// one byte a line for all three: the number of the line's values in a
// small list of the values it has met (0 is always all three 0). Once that
// list is full, values not in it are kept in a side table of their own,
// marked by the number 0xFF; the list starts afresh when the table is
// emptied. LineCodeTable is that table for any kind of value: a value with
// a 32-bit key, CodeTableKey(value), equal for equal values.
//
// The three values are read as three tables of their own
// (LineHeightColumn, LineSpacingColumn, LineFlagColumn), views of the one
// table that read as the layout's other tables do (FastArray); a line's
// values are added and set together, through the table.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "textcore/line_store.h"

namespace textcore {

// The key a value of a LineCodeTable is found by.
constexpr std::uint32_t CodeTableKey(std::uint16_t value) { return value; }

template <typename V>
class LineCodeTable {
 public:
  LineCodeTable() { ForgetValues(); }

  int GetSize() const { return codes_.GetSize(); }
  int GetCount() const { return codes_.GetSize(); }
  int GetUpperBound() const { return codes_.GetUpperBound(); }
  bool IsEmpty() const { return codes_.IsEmpty(); }
  int GetCapacity() const { return codes_.GetCapacity(); }
  int GetGrowBy() const { return codes_.GetGrowBy(); }

  V GetAt(int index) const {
    const std::uint8_t code = codes_.GetAt(index);
    return code != kOther ? values_[code] : OtherAt(index);
  }
  V operator[](int index) const { return GetAt(index); }
  void SetAt(int index, const V& value) {
    const std::uint8_t code = CodeOf(value);
    // A line set again may hold a side entry: it is replaced or goes.
    const auto entry = OtherEntry(index);
    const bool held = entry != others_.end() && entry->first == index;
    if (code == kOther) {
      if (held) entry->second = value;
      else others_.insert(entry, {index, value});
    } else if (held) {
      others_.erase(entry);
    }
    codes_.SetAt(index, code);
  }
  void Add(const V& value) {
    // Most lines repeat the values the line before had. A line after the
    // last holds no side entry, and the one it may need goes after all
    // the others.
    const std::uint8_t code = values_[lastCode_] == value ? lastCode_ : CodeOf(value);
    if (code == kOther) others_.emplace_back(codes_.GetSize(), value);
    codes_.Add(code);
  }

  // As FastArray::SetSize, except that the lines a larger size adds always
  // read as V{}.
  void SetSize(int newSize, int growBy = -1) {
    const int oldSize = codes_.GetSize();
    const int size = std::max(newSize, 0);
    // The dropped lines' side entries go; with no line left, the list of
    // values starts afresh.
    if (size < oldSize) others_.erase(OtherEntry(size), others_.end());
    if (size == 0) ForgetValues();
    codes_.SetSize(size, growBy);
    for (int i = oldSize; i < size; ++i) codes_.SetAt(i, 0);
  }
  void Reserve(int n) { codes_.Reserve(n); }
  void RemoveAll() {
    codes_.RemoveAll();
    ForgetValues();
  }

  // How many lines the side table holds, and how many values the list.
  int OtherCount() const { return static_cast<int>(others_.size()); }
  int ValueCount() const { return static_cast<int>(values_.size()); }

  static constexpr int kMaxValues = 255;

 private:
  static constexpr std::uint8_t kOther = 0xFF;
  using Others = std::vector<std::pair<int, V>>;

  // The number of a value, kOther when the list is full without it.
  std::uint8_t CodeOf(const V& value) {
    if (values_[lastCode_] == value) return lastCode_;
    // The index holds the number of every value of the list at the first
    // free slot from the one its key gives; it is never more than half full.
    std::size_t slot = SlotOf(value);
    std::uint8_t code = index_[slot];
    while (code != kOther && !(values_[code] == value)) {
      slot = (slot + 1) % kIndexSlots;
      code = index_[slot];
    }
    if (code == kOther) {
      if (values_.size() >= static_cast<std::size_t>(kMaxValues)) return kOther;
      values_.push_back(value);
      code = static_cast<std::uint8_t>(values_.size() - 1);
      index_[slot] = code;
    }
    lastCode_ = code;
    return code;
  }
  static std::size_t SlotOf(const V& value) {
    // The key's high bits after a multiplication by an odd constant.
    return static_cast<std::size_t>((CodeTableKey(value) * 0x9E3779B1u) >> (32 - kIndexBits));
  }
  // The side table's entry of the line, or the place it goes.
  typename Others::iterator OtherEntry(int index) {
    return std::lower_bound(others_.begin(), others_.end(), index,
                            [](const std::pair<int, V>& entry, int line) { return entry.first < line; });
  }
  V OtherAt(int index) const {
    const auto entry = std::lower_bound(others_.begin(), others_.end(), index,
                                        [](const std::pair<int, V>& e, int line) { return e.first < line; });
    assert(entry != others_.end() && entry->first == index);
    return entry != others_.end() && entry->first == index ? entry->second : V{};
  }
  void ForgetValues() {
    values_.assign(1, V{});
    index_.fill(kOther);
    index_[SlotOf(V{})] = 0;
    lastCode_ = 0;
    others_.clear();
  }

  FastArray<std::uint8_t> codes_;
  static constexpr int kIndexBits = 9;
  static constexpr std::size_t kIndexSlots = std::size_t{1} << kIndexBits;
  static_assert(kIndexSlots >= 2 * kMaxValues);

  std::vector<V> values_;  // by number, at most kMaxValues
  // The numbers of values_ by their keys (kOther: a free slot).
  std::array<std::uint8_t, kIndexSlots> index_;
  std::uint8_t lastCode_ = 0;  // the number last looked up
  // (line, values) of the lines marked kOther, in the order of the lines.
  Others others_;
};

// What the layout keeps of one line beside its width.
struct LineMetrics {
  std::uint16_t height = 0;
  std::uint16_t spacing = 0;  // a signed value as its 16-bit pattern
  std::uint8_t flags = 0;
  friend bool operator==(const LineMetrics&, const LineMetrics&) = default;
};

constexpr std::uint32_t CodeTableKey(const LineMetrics& m) {
  // Height and spacing side by side, the flags mixed into both.
  return (static_cast<std::uint32_t>(m.height) | static_cast<std::uint32_t>(m.spacing) << 16) ^
         (static_cast<std::uint32_t>(m.flags) * 0x01010100u);
}

using LineMetricTable = LineCodeTable<LineMetrics>;

// One of the values of every line of a LineMetricTable, read as a table of
// its own. A view of the table it is made with, for the life of both.
template <typename T, T LineMetrics::*Field>
class LineMetricColumn {
 public:
  explicit LineMetricColumn(LineMetricTable& table) : table_(&table) {}
  LineMetricColumn(const LineMetricColumn&) = delete;
  LineMetricColumn& operator=(const LineMetricColumn&) = delete;

  int GetSize() const { return table_->GetSize(); }
  int GetCount() const { return table_->GetSize(); }
  int GetUpperBound() const { return table_->GetUpperBound(); }
  bool IsEmpty() const { return table_->IsEmpty(); }
  int GetCapacity() const { return table_->GetCapacity(); }
  int GetGrowBy() const { return table_->GetGrowBy(); }
  T GetAt(int index) const { return table_->GetAt(index).*Field; }
  T operator[](int index) const { return GetAt(index); }
  // The line's other values stay.
  void SetAt(int index, T value) {
    LineMetrics metrics = table_->GetAt(index);
    metrics.*Field = value;
    table_->SetAt(index, metrics);
  }

 private:
  LineMetricTable* table_;
};

using LineHeightColumn = LineMetricColumn<std::uint16_t, &LineMetrics::height>;
using LineSpacingColumn = LineMetricColumn<std::uint16_t, &LineMetrics::spacing>;
using LineFlagColumn = LineMetricColumn<std::uint8_t, &LineMetrics::flags>;

}  // namespace textcore
