#include "textcore/line_store.h"

#include <algorithm>

namespace textcore {

void LineStore::OpenGap(int index, int room) {
  const int size = GetSize();
  if (room > gap_length_) {
    // Too small: one new buffer with the gap at the index and some slack,
    // so that the next insertions there need no new buffer.
    const int slack = std::max(16, size / 2);
    const std::size_t total =
        static_cast<std::size_t>(size) + static_cast<std::size_t>(room) + static_cast<std::size_t>(slack);
    const int newGap = static_cast<int>(total) - size;
    std::vector<std::string> fresh;
    fresh.reserve(total);
    for (int i = 0; i < index; ++i) fresh.push_back(std::move(buffer_[Slot(i)]));
    fresh.resize(static_cast<std::size_t>(index + newGap));
    for (int i = index; i < size; ++i) fresh.push_back(std::move(buffer_[Slot(i)]));
    buffer_ = std::move(fresh);
    gap_start_ = index;
    gap_length_ = newGap;
    return;
  }
  if (gap_length_ == 0) {
    // No gap to move: moving the lines onto themselves would empty them.
    gap_start_ = index;
    return;
  }
  auto base = buffer_.begin();
  if (index < gap_start_) {
    // Lines [index, gap start) move behind the gap.
    std::move_backward(base + index, base + gap_start_, base + gap_start_ + gap_length_);
  } else if (index > gap_start_) {
    // Lines after the gap up to the index move in front of it.
    std::move(base + gap_start_ + gap_length_, base + index + gap_length_, base + gap_start_);
  }
  gap_start_ = index;
}

void LineStore::Reserve(int n) {
  const int size = GetSize();
  if (n > size) OpenGap(size, n - size);
}

int LineStore::Add(std::string_view text) { return Add(std::string(text)); }

int LineStore::Add(std::string&& text) {
  const int index = GetSize();
  OpenGap(index, 1);
  buffer_[static_cast<std::size_t>(gap_start_)] = std::move(text);
  ++gap_start_;
  --gap_length_;
  // The new count, clamped by MarkModified to the new last line.
  MarkModified(GetSize(), false);
  return index;
}

void LineStore::SetAt(int index, std::string_view text) {
  assert(index >= 0 && index < GetSize());
  buffer_[Slot(index)].assign(text.data(), text.size());
  MarkChanged(index);
}

void LineStore::SetAt(int index, std::string&& text) {
  assert(index >= 0 && index < GetSize());
  buffer_[Slot(index)] = std::move(text);
  MarkChanged(index);
}

void LineStore::InsertAt(int index, std::string_view text, int count) {
  assert(index >= 0 && count >= 0);
  if (index < 0) return;
  if (count > 0) {
    // An index past the end first grows the store with empty lines.
    const int size = GetSize();
    const int padding = index > size ? index - size : 0;
    OpenGap(std::min(index, size), padding + count);
    for (int i = 0; i < padding; ++i) buffer_[static_cast<std::size_t>(gap_start_ + i)].clear();
    for (int i = 0; i < count; ++i) buffer_[static_cast<std::size_t>(gap_start_ + padding + i)].assign(text);
    gap_start_ += padding + count;
    gap_length_ -= padding + count;
  }
  MarkModified(index, false);
}

void LineStore::RemoveAt(int index, int count) {
  assert(index >= 0 && index <= GetSize() && count >= 0);
  if (index < 0 || index > GetSize() || count < 0) return;
  if (count > GetSize() - index) count = GetSize() - index;  // no removal past the end
  if (count > 0) {
    OpenGap(index, 0);
    // The removed lines join the gap; their memory is given back.
    for (int i = 0; i < count; ++i) std::string().swap(buffer_[static_cast<std::size_t>(gap_start_ + gap_length_ + i)]);
    gap_length_ += count;
  }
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
  buffer_ = std::move(other.buffer_);
  gap_start_ = other.gap_start_;
  gap_length_ = other.gap_length_;
  first_ = other.first_;
  last_ = other.last_;
  flags_ = other.flags_;
  other.Detach();
}

}  // namespace textcore
