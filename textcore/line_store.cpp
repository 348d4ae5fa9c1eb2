#include "textcore/line_store.h"

#include <algorithm>
#include <atomic>

namespace textcore {

namespace {

// The bytes a packed line's count takes in front of it.
constexpr std::size_t CountBytes(std::size_t size) { return size < 0x80 ? 1 : 2; }

#if EFAD_ASAN
// Packed lines start on 8-byte boundaries with at least one unreadable byte
// after each, so that AddressSanitizer (which tracks readability in 8-byte
// units) reports a read past a line's end as well as a read of a line given
// up.
constexpr std::size_t PackedRoom(std::size_t bytes) { return (bytes + 8) & ~std::size_t{7}; }
#else
constexpr std::size_t PackedRoom(std::size_t bytes) { return bytes; }
#endif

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
  if (!bytes_.Allocate(n * sizeof(Line))) throw std::bad_alloc();
}

void LineStore::Slots::Grow(std::size_t n) {
  if (!bytes_.Reallocate(n * sizeof(Line))) throw std::bad_alloc();
}

void LineStore::GiveBackSpareRoom() {
  if (chunkNext_ && chunkRoom_ > 0) {
    Chunk& chunk = chunks_[chunk_];
    const auto used = static_cast<std::size_t>(chunkNext_ - chunk.Begin());
    chunk.bytes.DiscardPages(used, chunk.Size());
  }
  // The gap's elements hold nothing; only a gap at the end is room of a
  // reservation (elsewhere it is where editing goes on).
  if (gap_length_ > 0 && static_cast<std::size_t>(gap_start_) + static_cast<std::size_t>(gap_length_) == buffer_.size())
    buffer_.DiscardFrom(static_cast<std::size_t>(gap_start_));
}

LineStore::Line LineStore::OwnLine(std::string_view text, std::string_view head) {
  const std::size_t size = head.size() + text.size();
  if (size == 0) return Line();
  assert(size <= kMaxLineBytes);
  // The number first, so that nothing is left over when there is no memory.
  if (freeOwn_.empty()) {
    if (own_.size() >= kOwn) throw std::bad_alloc();
    freeOwn_.reserve(freeOwn_.size() + 1);
    own_.push_back(nullptr);
    freeOwn_.push_back(static_cast<std::uint32_t>(own_.size() - 1));
  }
  const auto count = static_cast<std::uint32_t>(size);
  char* block = new char[sizeof count + size];
  std::memcpy(block, &count, sizeof count);
  if (!head.empty()) std::memcpy(block + sizeof count, head.data(), head.size());
  if (!text.empty()) std::memcpy(block + sizeof count + head.size(), text.data(), text.size());
  const std::uint32_t number = freeOwn_.back();
  freeOwn_.pop_back();
  own_[number] = block;
  return Line{kOwn | number};
}

LineStore::Line LineStore::PackedLine(std::string_view text, std::string_view head) {
  const std::size_t size = head.size() + text.size();
  if (size == 0) return Line();
  // A long line would waste much of a chunk at its end: it gets a block of
  // its own.
  if (size > kChunkBytes / 4) return OwnLine(text, head);
  const std::size_t countBytes = CountBytes(size);
  const std::size_t room = PackedRoom(countBytes + size);
  if (room > chunkRoom_) {
    // A long text goes on in large chunks (large pages where the system
    // has them): the unused end of the last one is then small beside the
    // text already held. Once the chunks' numbering is used up, lines
    // get blocks of their own.
    if (!OpenChunk(chunkBytesHeld_ < kLargeChunksFrom ? kChunkBytes : kLargeChunkBytes)) return OwnLine(text, head);
  }
  char* at = chunkNext_;
  MakeReadable(at, countBytes + size);
  if (countBytes == 1) {
    at[0] = static_cast<char>(size);
  } else {
    at[0] = static_cast<char>(0x80 | (size >> 8));
    at[1] = static_cast<char>(size & 0xFF);
  }
  if (!head.empty()) std::memcpy(at + countBytes, head.data(), head.size());
  if (!text.empty()) std::memcpy(at + countBytes + head.size(), text.data(), text.size());
  const Chunk& chunk = chunks_[chunk_];
  const auto offset = static_cast<std::uint32_t>(at - chunk.Begin());
  chunkNext_ += room;
  chunkRoom_ -= room;
  ++chunkLines_;
  if (chunkRoom_ < letGoRoom_) LetGoOfPackedText();
  return Line{(chunk.firstUnit << kUnitShift) + offset};
}

bool LineStore::OpenChunk(std::size_t bytes) {
  const std::size_t unitCount = (bytes + kUnitBytes - 1) / kUnitBytes;
  if (noRunOf_ != 0 && unitCount >= noRunOf_) {
    CloseChunk();
    return false;
  }
  // In pages of its own: a text read after another one was closed takes
  // the pages that one's chunks gave back.
  BulkBytes memory;
  if (!memory.AllocateMapped(bytes)) throw std::bad_alloc();
  return OpenChunk(std::move(memory));
}

void LineStore::CloseChunk() {
  // The rest of the current chunk stays unused; the chunk goes at once if
  // its lines are gone already.
  if (chunkNext_) {
    if (chunkLines_ == 0) {
      DropChunk(chunk_);
    } else {
      chunks_[chunk_].lines = chunkLines_;
    }
  }
  chunk_ = 0;
  chunkNext_ = nullptr;
  chunkRoom_ = 0;
  chunkLines_ = 0;
  letGoRoom_ = 0;
}

void LineStore::LetGoOfPackedText() {
  Chunk& chunk = chunks_[chunk_];
  const auto written = static_cast<std::size_t>(chunkNext_ - chunk.Begin());
  chunk.bytes.LetGoOfPages(letGoneTo_, written);
  letGoneTo_ = written;
  letGoRoom_ = chunkRoom_ > kLetGoStep ? chunkRoom_ - kLetGoStep : 0;
  chunk.bytes.PrepareForWriting(written, written + kLetGoStep);
}

void LineStore::LetGoOfResidentText() const {
  if (chunksInFile_ == 0) return;
  for (const Chunk& chunk : chunks_)
    if (chunk.bytes.InFile()) chunk.bytes.LetGoOfPages();
}

std::uint32_t LineStore::FreeUnits(std::uint32_t count) const {
  const std::uint32_t limit = std::min(unitLimit_, kMaxUnits);
  // Past the units numbered so far, while the numbering reaches.
  const auto numbered = static_cast<std::uint32_t>(std::max<std::size_t>(units_.size(), 1));
  if (count <= limit && numbered <= limit - count) return numbered;
  // Else units given back by chunks freed before.
  std::uint32_t run = 0;
  for (std::uint32_t u = 1; u < numbered; ++u) {
    run = units_[u].base ? 0 : run + 1;
    if (run == count) return u + 1 - count;
  }
  return 0;
}

bool LineStore::OpenChunk(BulkBytes memory) {
  const std::size_t bytes = memory.size();
  const std::size_t unitCount = (bytes + kUnitBytes - 1) / kUnitBytes;
  const std::uint32_t first = unitCount < kMaxUnits ? FreeUnits(static_cast<std::uint32_t>(unitCount)) : 0;
  CloseChunk();
  if (first == 0) {
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(unitCount, kMaxUnits));
    noRunOf_ = noRunOf_ == 0 ? count : std::min(noRunOf_, count);
    return false;
  }
  std::size_t index = 0;
  while (index < chunks_.size() && chunks_[index].bytes) ++index;
  if (index == chunks_.size()) chunks_.emplace_back();
  if (units_.size() < first + unitCount) units_.resize(first + unitCount);
  Chunk& chunk = chunks_[index];
  chunk.bytes = std::move(memory);
  chunk.lines = 0;
  chunk.firstUnit = first;
  chunk.units = static_cast<std::uint32_t>(unitCount);
  for (std::size_t u = 0; u < unitCount; ++u)
    units_[first + u] = Unit{chunk.Begin() + u * kUnitBytes, static_cast<std::uint32_t>(index)};
  chunk_ = index;
  chunkNext_ = chunk.Begin();
  chunkRoom_ = bytes;
  chunkLines_ = 0;
  chunkBytesHeld_ += bytes;
  if (chunk.bytes.InFile()) {
    ++chunksInFile_;
    letGoRoom_ = bytes > kLetGoStep ? bytes - kLetGoStep : 0;
    letGoneTo_ = 0;
    chunk.bytes.PrepareForWriting(0, kLetGoStep);
  }
  MakeUnreadable(chunkNext_, bytes);
  return true;
}

void LineStore::ReserveBytes(std::size_t n) { ReserveBytes(n, true); }

void LineStore::ReserveBytes(std::size_t n, bool mayTakeFile) {
  // Room that is there already, or too little asked for to be worth a
  // chunk of its own, changes nothing.
  if (n <= chunkRoom_ || n <= kChunkBytes) return;
  if (mayTakeFile && ReserveInFile(n)) return;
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

namespace {

std::atomic<bool> longTextsInFiles{false};

}  // namespace

void LineStore::SetLongTextsInFiles(bool on) { longTextsInFiles.store(on, std::memory_order_relaxed); }

bool LineStore::LongTextsInFiles() { return longTextsInFiles.load(std::memory_order_relaxed); }

bool LineStore::ReserveInFile(std::size_t n) {
  if (n < kInFileFrom || !LongTextsInFiles()) return false;
  BulkBytes memory;
  return memory.AllocateInTempFile(ReservedChunkBytes(n)) && OpenChunk(std::move(memory));
}

void LineStore::ReserveLinesAndBytes(int lines, std::size_t n) {
  // A text held in a file keeps its records in memory of their own: they
  // change as lines are edited, and are read far more often than lines.
  if (n > chunkRoom_ && ReserveInFile(n)) {
    Reserve(lines);
    return;
  }
  // The text's block is rounded up to whole large pages, whose last one the
  // text leaves partly unused: the records of an empty store go there, as
  // many as Reserve would make, the block made as many large pages larger
  // as they need beyond that room. They then take no small pages of their
  // own, each a fault of its own the first time it is touched.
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
  Reserve(lines);
  ReserveBytes(n, false);
}

void LineStore::DropChunk(std::size_t index) {
  Chunk& chunk = chunks_[index];
  MakeReadable(chunk.Begin(), chunk.Size());
  chunkBytesHeld_ -= chunk.Size();
  if (chunk.bytes.InFile()) --chunksInFile_;
  for (std::uint32_t u = 0; u < chunk.units; ++u) units_[chunk.firstUnit + u] = Unit{};
  if (chunk.units > 0) noRunOf_ = 0;
  // The units at the end of the numbering are numbered afresh.
  while (units_.size() > 1 && !units_.back().base) units_.pop_back();
  chunk.bytes.Free();
  chunk.lines = chunk.firstUnit = chunk.units = 0;
}

void LineStore::Release(const Line& line) {
  if (line.bits == 0) return;
  if (line.bits & kOwn) {
    const std::uint32_t number = line.bits & ~kOwn;
    delete[] own_[number];
    own_[number] = nullptr;
    freeOwn_.push_back(number);
    return;
  }
  const Unit& unit = units_[line.bits >> kUnitShift];
  const char* at = unit.base + (line.bits & kInUnit);
  const std::size_t size = View(line).size();
  MakeUnreadable(at, CountBytes(size) + size);
  // A chunk none of whose lines is left goes, unless lines are still being
  // packed into it.
  const std::size_t chunk = unit.chunk;
  if (chunkNext_ && chunk == chunk_) {
    --chunkLines_;
  } else if (--chunks_[chunk].lines == 0) {
    DropChunk(chunk);
  }
}

void LineStore::FreeLines() {
  for (char* block : own_) delete[] block;
  std::vector<char*>().swap(own_);
  std::vector<std::uint32_t>().swap(freeOwn_);
  buffer_.Free();
  gap_start_ = gap_length_ = 0;
  for (const Chunk& chunk : chunks_)
    if (chunk.bytes) MakeReadable(chunk.Begin(), chunk.Size());
  std::vector<Chunk>().swap(chunks_);
  std::vector<Unit>().swap(units_);
  noRunOf_ = 0;
  chunkBytesHeld_ = 0;
  chunk_ = 0;
  chunkNext_ = nullptr;
  chunkRoom_ = 0;
  chunkLines_ = 0;
  letGoRoom_ = 0;
  chunksInFile_ = 0;
}

int LineStore::ChunksHeld() const {
  return static_cast<int>(std::count_if(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return bool(c.bytes); }));
}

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
  // The store's own bytes: a packed line's in its chunk, an own line's in
  // its block.
  const std::string_view line = View(buffer_[Slot(index)]);
  if (!line.empty()) const_cast<char&>(line[0]) = lineEnd;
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
  own_ = std::move(other.own_);
  freeOwn_ = std::move(other.freeOwn_);
  chunks_ = std::move(other.chunks_);
  units_ = std::move(other.units_);
  unitLimit_ = other.unitLimit_;
  noRunOf_ = other.noRunOf_;
  chunkBytesHeld_ = other.chunkBytesHeld_;
  chunk_ = other.chunk_;
  chunkNext_ = other.chunkNext_;
  chunkLines_ = other.chunkLines_;
  chunkRoom_ = other.chunkRoom_;
  letGoRoom_ = other.letGoRoom_;
  letGoneTo_ = other.letGoneTo_;
  chunksInFile_ = other.chunksInFile_;
  first_ = other.first_;
  last_ = other.last_;
  flags_ = other.flags_;
  other.buffer_.Free();
  other.own_.clear();
  other.freeOwn_.clear();
  other.chunks_.clear();
  other.units_.clear();
  other.noRunOf_ = 0;
  other.chunkBytesHeld_ = 0;
  other.gap_start_ = other.gap_length_ = 0;
  other.chunk_ = 0;
  other.chunkNext_ = nullptr;
  other.chunkLines_ = 0;
  other.chunkRoom_ = 0;
  other.letGoRoom_ = 0;
  other.chunksInFile_ = 0;
}

}  // namespace textcore
