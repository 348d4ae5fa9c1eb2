#include "textcore/line_metrics.h"

#include <algorithm>
#include <cassert>

namespace textcore {

namespace {

// The side table's entry of the line, or the place it goes.
template <typename Others>
auto OtherEntry(Others& others, int index) {
  return std::lower_bound(others.begin(), others.end(), index,
                          [](const std::pair<int, std::uint16_t>& entry, int line) { return entry.first < line; });
}

}  // namespace

std::uint8_t LineMetricTable::CodeOf(std::uint16_t value) {
  if (values_[lastCode_] == value) return lastCode_;
  const auto known = std::find(values_.begin(), values_.end(), value);
  if (known != values_.end()) {
    lastCode_ = static_cast<std::uint8_t>(known - values_.begin());
    return lastCode_;
  }
  if (values_.size() >= kOther) return kOther;
  values_.push_back(value);
  lastCode_ = static_cast<std::uint8_t>(values_.size() - 1);
  return lastCode_;
}

std::uint16_t LineMetricTable::OtherAt(int index) const {
  const auto entry = OtherEntry(others_, index);
  assert(entry != others_.end() && entry->first == index);
  return entry != others_.end() && entry->first == index ? entry->second : 0;
}

void LineMetricTable::Put(int index, std::uint16_t value) {
  const std::uint8_t code = CodeOf(value);
  // A line set again may hold a side entry: it is replaced or goes.
  const auto entry = OtherEntry(others_, index);
  const bool held = entry != others_.end() && entry->first == index;
  if (code == kOther) {
    if (held) entry->second = value;
    else others_.insert(entry, {index, value});
  } else if (held) {
    others_.erase(entry);
  }
  codes_.SetAt(index, code);
}

void LineMetricTable::SetAt(int index, std::uint16_t value) { Put(index, value); }

void LineMetricTable::AddOther(std::uint16_t value) {
  // A line after the last: no side entry holds it, and the one it may
  // need goes after all the others.
  const std::uint8_t code = CodeOf(value);
  if (code == kOther) others_.emplace_back(codes_.GetSize(), value);
  codes_.Add(code);
}

void LineMetricTable::SetSize(int newSize, int growBy) {
  const int oldSize = codes_.GetSize();
  const int size = std::max(newSize, 0);
  // The dropped lines' side entries go; the lines added read value 0.
  if (size < oldSize) others_.erase(OtherEntry(others_, size), others_.end());
  codes_.SetSize(size, growBy);
  for (int i = oldSize; i < size; ++i) codes_.SetAt(i, 0);
}

void LineMetricTable::RemoveAll() {
  codes_.RemoveAll();
  values_.assign(1, 0);
  lastCode_ = 0;
  others_.clear();
}

}  // namespace textcore
