#include "textcore/line_store.h"

namespace textcore {

int LineStore::Add(std::string_view text) { return Add(std::string(text)); }

int LineStore::Add(std::string&& text) {
  lines_.push_back(std::move(text));
  const int index = GetSize() - 1;
  // The new count, clamped by MarkModified to the new last line.
  MarkModified(GetSize(), false);
  return index;
}

void LineStore::SetAt(int index, std::string_view text) {
  assert(index >= 0 && index < GetSize());
  lines_[static_cast<std::size_t>(index)].assign(text.data(), text.size());
  MarkChanged(index);
}

void LineStore::SetAt(int index, std::string&& text) {
  assert(index >= 0 && index < GetSize());
  lines_[static_cast<std::size_t>(index)] = std::move(text);
  MarkChanged(index);
}

void LineStore::InsertAt(int index, std::string_view text, int count) {
  assert(index >= 0 && count >= 0);
  if (index < 0) return;
  if (count > 0) {
    // An index past the end grows the array with empty lines first.
    if (index > GetSize()) lines_.resize(static_cast<std::size_t>(index));
    lines_.insert(lines_.begin() + index, static_cast<std::size_t>(count), std::string(text));
  }
  MarkModified(index, false);
}

void LineStore::RemoveAt(int index, int count) {
  assert(index >= 0 && index <= GetSize() && count >= 0);
  if (index < 0 || index > GetSize() || count < 0) return;
  if (count > GetSize() - index) count = GetSize() - index;  // no erase past the end
  lines_.erase(lines_.begin() + index, lines_.begin() + index + count);
  MarkModified(index, false);
}

void LineStore::MarkModified(int index, bool inPlace) {
  if (index > last_) last_ = index;
  if (index < first_) first_ = index;
  const int upper = GetSize() - 1;
  if (last_ > upper) last_ = upper;
  if (first_ > upper) first_ = upper;
  flags_ |= inPlace ? kChangedInPlace : kStructural;
}

void LineStore::TakeOver(LineStore& other) {
  if (&other == this) return;
  lines_ = std::move(other.lines_);
  first_ = other.first_;
  last_ = other.last_;
  flags_ = other.flags_;
  other.Detach();
}

}  // namespace textcore
