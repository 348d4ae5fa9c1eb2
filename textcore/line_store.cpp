#include "textcore/line_store.h"

#include <algorithm>

namespace textcore {

namespace {

#if EFAD_ASAN
// Packed lines start on 8-byte boundaries with at least one unreadable byte
// after each, so that AddressSanitizer (which tracks readability in 8-byte
// units) reports a read past a line's end as well as a read of a line given
// up.
constexpr std::size_t PackedRoom(std::size_t size) { return (size + 8) & ~std::size_t{7}; }
#else
constexpr std::size_t PackedRoom(std::size_t size) { return size; }
#endif

// Chunks are ordered by address, so that the chunk of a packed line is
// found from the line's bytes.
std::uintptr_t ChunkAddress(const char* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

void LineStore::OpenGap(int index, int room) {
  const int size = GetSize();
  if (room > gap_length_) {
    // Too small: one new buffer with the gap at the index and some slack,
    // so that the next insertions there need no new buffer.
    const int slack = GapSlack(size);
    const std::size_t total =
        static_cast<std::size_t>(size) + static_cast<std::size_t>(room) + static_cast<std::size_t>(slack);
    const int newGap = static_cast<int>(total) - size;
    if (index == size && (gap_length_ == 0 || gap_start_ == size)) {
      // Appending, with the gap (if any) at the end already: the buffer
      // grows where it is, and a long one's elements are not copied into
      // fresh memory each time it fills.
      buffer_.Grow(total);
      gap_start_ = index;
      gap_length_ = newGap;
      return;
    }
    Slots fresh;
    fresh.Allocate(total);
    for (int i = 0; i < index; ++i) fresh[static_cast<std::size_t>(i)] = buffer_[Slot(i)];
    for (int i = index; i < size; ++i) fresh[static_cast<std::size_t>(i + newGap)] = buffer_[Slot(i)];
    buffer_ = std::move(fresh);
    gap_start_ = index;
    gap_length_ = newGap;
    return;
  }
  if (gap_length_ == 0) {
    // No gap to move.
    gap_start_ = index;
    return;
  }
  auto base = buffer_.begin();
  if (index < gap_start_) {
    // Lines [index, gap start) move behind the gap.
    std::copy_backward(base + index, base + gap_start_, base + gap_start_ + gap_length_);
  } else if (index > gap_start_) {
    // Lines after the gap up to the index move in front of it.
    std::copy(base + gap_start_ + gap_length_, base + index + gap_length_, base + gap_start_);
  }
  gap_start_ = index;
}

void LineStore::Slots::Allocate(std::size_t n) {
#if EFAD_ASAN
  std::vector<Line>(n).swap(lines_);
#else
  if (!bytes_.Allocate(n * sizeof(Line))) throw std::bad_alloc();
#endif
}

void LineStore::Slots::Grow(std::size_t n) {
#if EFAD_ASAN
  lines_.resize(n);
#else
  if (!bytes_.Reallocate(n * sizeof(Line))) throw std::bad_alloc();
#endif
}

void LineStore::Slots::DiscardFrom(std::size_t n) {
#if EFAD_ASAN
  (void)n;  // heap elements, kept as they are
#else
  bytes_.DiscardPages(n * sizeof(Line), bytes_.size());
#endif
}

void LineStore::GiveBackSpareRoom() {
  if (chunkBase_ && chunkRoom_ > 0) {
    Chunk& chunk = chunks_[ChunkOf(chunkBase_)];
    const auto used = static_cast<std::size_t>(chunkNext_ - chunk.Begin());
    chunk.bytes.DiscardPages(used, chunk.Size());
  }
  // The gap's elements hold nothing; only a gap at the end is room of a
  // reservation (elsewhere it is where editing goes on).
  if (gap_length_ > 0 && static_cast<std::size_t>(gap_start_) + static_cast<std::size_t>(gap_length_) == buffer_.size())
    buffer_.DiscardFrom(static_cast<std::size_t>(gap_start_));
}

char* LineStore::NewOwnBytes(std::size_t size) {
  if (size < kLongSize) return new char[size];
  // The count in front of the bytes.
  char* block = new char[sizeof(std::uint64_t) + size];
  const std::uint64_t count = size;
  std::memcpy(block, &count, sizeof count);
  return block + sizeof count;
}

void LineStore::DeleteOwnBytes(const Line& line) {
  char* data = line.Data();
  if (line.Size() < kLongSize) delete[] data;
  else delete[](data - sizeof(std::uint64_t));
}

void LineStore::Slots::Free() {
#if EFAD_ASAN
  std::vector<Line>().swap(lines_);
#else
  bytes_.Free();
#endif
}

LineStore::Line LineStore::OwnLine(std::string_view text, std::string_view head) {
  const std::size_t size = head.size() + text.size();
  if (size == 0) return Line();
  assert(size <= kMaxLineBytes);
  char* block = NewOwnBytes(size);
  if (!head.empty()) std::memcpy(block, head.data(), head.size());
  if (!text.empty()) std::memcpy(block + head.size(), text.data(), text.size());
  return Line::Own(block, size);
}

LineStore::Line LineStore::PackedLine(std::string_view text, std::string_view head) {
  const std::size_t size = head.size() + text.size();
  if (size == 0) return Line();
  // A long line would waste much of a chunk at its end: it gets a block of
  // its own.
  if (size > kChunkBytes / 4) return OwnLine(text, head);
  const std::size_t room = PackedRoom(size);
  if (room > chunkRoom_) {
    // A long text goes on in large chunks (large pages where the system
    // has them): the unused end of the last one is then small beside the
    // text already held.
    OpenChunk(chunkBytesHeld_ < kLargeChunksFrom ? kChunkBytes : kLargeChunkBytes);
  }
  char* at = chunkNext_;
  MakeReadable(at, size);
  if (!head.empty()) std::memcpy(at, head.data(), head.size());
  if (!text.empty()) std::memcpy(at + head.size(), text.data(), text.size());
  chunkNext_ += room;
  chunkRoom_ -= room;
  ++chunkLines_;
  return Line::Packed(at, size);
}

void LineStore::OpenChunk(std::size_t bytes) {
  CloseChunk();
  // In pages of its own: a text read after another one was closed takes
  // the pages that one's chunks gave back.
  BulkBytes memory;
  if (!memory.AllocateMapped(bytes)) throw std::bad_alloc();
  OpenChunk(std::move(memory));
}

void LineStore::CloseChunk() {
  // The rest of the current chunk stays unused; the chunk goes at once if
  // its lines are gone already.
  if (chunkBase_) {
    const std::size_t current = ChunkOf(chunkBase_);
    if (chunkLines_ == 0) {
      DropChunk(current);
    } else {
      chunks_[current].lines = chunkLines_;
    }
  }
  chunkBase_ = nullptr;
  chunkNext_ = nullptr;
  chunkRoom_ = 0;
  chunkLines_ = 0;
}

void LineStore::OpenChunk(BulkBytes memory) {
  CloseChunk();
  const std::size_t bytes = memory.size();
  Chunk chunk{std::move(memory), 0};
  chunkNext_ = chunk.Begin();
  chunkBase_ = chunkNext_;
  chunkRoom_ = bytes;
  chunkLines_ = 0;
  chunkBytesHeld_ += bytes;
  MakeUnreadable(chunkNext_, bytes);
  const auto at = std::upper_bound(chunks_.begin(), chunks_.end(), ChunkAddress(chunkBase_),
                                   [](std::uintptr_t a, const Chunk& c) { return a < ChunkAddress(c.Begin()); });
  chunks_.insert(at, std::move(chunk));
}

void LineStore::ReserveBytes(std::size_t n) {
  // Room that is there already, or too little asked for to be worth a
  // chunk of its own, changes nothing.
  if (n <= chunkRoom_ || n <= kChunkBytes) return;
  // A chunk that takes large pages is made of whole ones, so that its last
  // one is a large page too: a fresh small page costs as much as clearing
  // some 40 KB of a large one on some virtual machines, and the unused end
  // is less than a large page. Below half a large page the text takes
  // small pages, the chunk rounded up to a whole chunk's size.
  OpenChunk(ReservedChunkBytes(n));
}

std::size_t LineStore::ReservedChunkBytes(std::size_t n) {
  const std::size_t unit = n >= kLargeChunkBytes / 2 ? kLargeChunkBytes : kChunkBytes;
  return (n + unit - 1) / unit * unit;
}

void LineStore::ReserveLinesAndBytes(int lines, std::size_t n) {
#if !EFAD_ASAN
  // The text's block is rounded up to whole large pages, whose last one the
  // text leaves partly unused: the records of an empty store go there, as
  // many as Reserve would make, the block made as many large pages larger
  // as they need beyond that room. They then take no small pages of their
  // own, each a fault of its own the first time it is touched. (With
  // AddressSanitizer the records stay on the heap, where its leak checker
  // looks.)
  if (lines > 0 && GetSize() == 0 && Capacity() == 0 && chunkRoom_ == 0 && n >= kLargeChunkBytes / 2) {
    const std::size_t count = static_cast<std::size_t>(lines) + static_cast<std::size_t>(GapSlack(0));
    const std::size_t recordBytes = count * sizeof(Line);
    if (count < static_cast<std::size_t>(INT_MAX)) {
      const std::size_t block = ReservedChunkBytes(n + BulkBytes::PageLength(recordBytes));
      BulkBytes memory;
      BulkBytes records;
      if (!memory.AllocateMapped(block)) throw std::bad_alloc();
      if (memory.SplitOffTail(recordBytes, records)) {
        buffer_.Adopt(std::move(records));
        gap_start_ = 0;
        gap_length_ = static_cast<int>(count);
        OpenChunk(std::move(memory));
        return;
      }
    }
  }
#endif
  Reserve(lines);
  ReserveBytes(n);
}

std::size_t LineStore::ChunkOf(const char* data) const {
  // The last chunk that starts at or before the bytes.
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), ChunkAddress(data),
                                      [](std::uintptr_t a, const Chunk& c) { return a < ChunkAddress(c.Begin()); });
  assert(after != chunks_.begin());
  return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

void LineStore::DropChunk(std::size_t index) {
  Chunk& chunk = chunks_[index];
  MakeReadable(chunk.Begin(), chunk.Size());
  chunkBytesHeld_ -= chunk.Size();
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(index));
}

void LineStore::Release(const Line& line) {
  if (!line.Data()) return;
  if (!line.IsPacked()) {
    DeleteOwnBytes(line);
    return;
  }
  MakeUnreadable(line.Data(), line.Size());
  // A chunk none of whose lines is left goes, unless lines are still being
  // packed into it.
  const std::size_t chunk = ChunkOf(line.Data());
  Chunk& held = chunks_[chunk];
  if (held.Begin() == chunkBase_) {
    --chunkLines_;
  } else if (--held.lines == 0) {
    DropChunk(chunk);
  }
}

void LineStore::FreeLines() {
  const int size = GetSize();
  for (int i = 0; i < size; ++i) {
    const Line& line = buffer_[Slot(i)];
    if (line.Data() && !line.IsPacked()) DeleteOwnBytes(line);
  }
  buffer_.Free();
  gap_start_ = gap_length_ = 0;
  for (const Chunk& chunk : chunks_) MakeReadable(chunk.Begin(), chunk.Size());
  std::vector<Chunk>().swap(chunks_);
  chunkBytesHeld_ = 0;
  chunkBase_ = nullptr;
  chunkNext_ = nullptr;
  chunkRoom_ = 0;
  chunkLines_ = 0;
}

int LineStore::ChunksHeld() const { return static_cast<int>(chunks_.size()); }

void LineStore::Reserve(int n) {
  const int size = GetSize();
  if (n > size) OpenGap(size, n - size);
}

int LineStore::Add(std::string_view text) { return Add(std::string_view(), text); }

int LineStore::Add(char lineEnd, std::string_view text) { return Add(std::string_view(&lineEnd, 1), text); }

int LineStore::Add(std::string_view head, std::string_view text) {
  const int index = GetSize();
  // Packed before the gap may move: the text may be a line of this store.
  const Line line = PackedLine(text, head);
  OpenGap(index, 1);
  buffer_[static_cast<std::size_t>(gap_start_)] = line;
  ++gap_start_;
  --gap_length_;
  // The new count, clamped by MarkModified to the new last line.
  MarkModified(GetSize(), false);
  return index;
}

void LineStore::SetAt(int index, std::string_view text) {
  assert(index >= 0 && index < GetSize());
  // The copy first: the text may be a part of the line it replaces.
  const Line line = OwnLine(text);
  Line& slot = buffer_[Slot(index)];
  Release(slot);
  slot = line;
  MarkChanged(index);
}

void LineStore::SetLineEnd(int index, char lineEnd) {
  assert(index >= 0 && index < GetSize());
  const Line& line = buffer_[Slot(index)];
  if (char* data = line.Data()) data[0] = lineEnd;
  MarkChanged(index);
}

void LineStore::InsertAt(int index, std::string_view text, int count) {
  assert(index >= 0 && count >= 0);
  if (index < 0) return;
  if (count > 0) {
    // An index past the end first grows the store with empty lines.
    const int size = GetSize();
    const int padding = index > size ? index - size : 0;
    // Copied before any line is touched: the text may be one of them.
    std::vector<Line> copies;
    copies.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) copies.push_back(OwnLine(text));
    OpenGap(std::min(index, size), padding + count);
    for (int i = 0; i < padding; ++i) buffer_[static_cast<std::size_t>(gap_start_ + i)] = Line();
    std::copy(copies.begin(), copies.end(), buffer_.begin() + gap_start_ + padding);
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
    if (count == GetSize()) {
      // Nothing is left: every block goes back at once.
      FreeLines();
    } else {
      OpenGap(index, 0);
      // The removed lines join the gap; their memory is given back.
      for (int i = 0; i < count; ++i) Release(buffer_[static_cast<std::size_t>(gap_start_ + gap_length_ + i)]);
      gap_length_ += count;
    }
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
  FreeLines();
  buffer_ = std::move(other.buffer_);
  gap_start_ = other.gap_start_;
  gap_length_ = other.gap_length_;
  chunks_ = std::move(other.chunks_);
  chunkBytesHeld_ = other.chunkBytesHeld_;
  chunkBase_ = other.chunkBase_;
  chunkNext_ = other.chunkNext_;
  chunkLines_ = other.chunkLines_;
  chunkRoom_ = other.chunkRoom_;
  first_ = other.first_;
  last_ = other.last_;
  flags_ = other.flags_;
  other.buffer_.Free();
  other.chunks_.clear();
  other.chunkBytesHeld_ = 0;
  other.gap_start_ = other.gap_length_ = 0;
  other.chunkBase_ = nullptr;
  other.chunkNext_ = nullptr;
  other.chunkLines_ = 0;
  other.chunkRoom_ = 0;
}

}  // namespace textcore
