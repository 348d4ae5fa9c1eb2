/*
 * Keeps byte blocks under numbered handles and edits, shares and serialises them. CStorageAllocer
 * owns the memory: a block begins with a header holding its size and grow reserve, and callers get
 * pointers just past it. CDataManger adds a state word per handle for flags and reference count,
 * and a handle can be known there before it has storage. Edits may move a block, so a pointer from
 * FindBlock holds only until the next change to that block. Keyed entries are built on the byte
 * edits, and the sequential reader and writer share one cursor.
 */
#include "textcore/data_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/byte_order.h"

namespace textcore {

// Being a global, it may not be constructed yet when the constructors of globals in other source
// files run, so those must not use it.
CDataManger theDataManager;

namespace {

// Stands in the size field of a stored record for "no block". Real sizes are limited by
// kMaxBlockSize, so the two cannot be confused.
constexpr std::uint32_t kNoBlockSize = 0xFFFFFFFFu;
// A state word has the flags in its low 16 bits and the reference count in its high 16 bits.
// Adding this value adds one reference and leaves the flags alone: two references read as 2 after
// a shift by 16.
constexpr std::uint32_t kOneReference = 1u << 16;
// One reference more would carry out of the 32-bit word and lose the count, so FindSharedBlock
// passes over blocks that have reached this.
constexpr std::uint32_t kMaxReferences = 0xFFFFu;

}  // namespace

// ---------------------------------------------------------------------------
// CStorageAllocer

CStorageAllocer::CStorageAllocer() { blocks_.reserve(512); }

CStorageAllocer::~CStorageAllocer() = default;

// The size is the first field of the block's own header and counts the data without that header.
// Keeping it in the memory lets Serialize write header and data in one piece.
int CStorageAllocer::StoredSize(const Block& b) { return static_cast<int>(platform::LoadLe32(b.memory.get())); }

void CStorageAllocer::SetStoredSize(Block& b, int size) {
  platform::StoreLe32(b.memory.get(), static_cast<std::uint32_t>(size));
}

std::uint16_t CStorageAllocer::Reserve(const Block& b) { return platform::LoadLe16(b.memory.get() + 4); }

// Uses up a number at once, whether or not a block follows. At the top of the range it returns 0
// instead of wrapping round to numbers already given out.
BlockHandle CStorageAllocer::IssueHandle() {
  if (counter_ == std::numeric_limits<BlockHandle>::max()) return 0;
  return ++counter_;
}

// Puts a block under a number the caller chose and replaces one already stored there. It does not
// touch the counter, so the number should come from IssueHandle or AllocateNewBlock.
std::uint8_t* CStorageAllocer::AllocateBlock(BlockHandle handle, int size) {
  if (handle == 0 || size < 0 || size > kMaxBlockSize) return nullptr;
  const std::size_t total = static_cast<std::size_t>(size) + kHeaderSize;
  Block block;
  if (!block.memory.Allocate(total)) return nullptr;
  block.allocated = static_cast<int>(total);
  SetStoredSize(block, size);
  platform::StoreLe16(block.memory.get() + 4, kDefaultReserve);
  // Taken before the block moves into the map: the move hands over the ownership, and the returned
  // pointer relies on the bytes staying where they are.
  std::uint8_t* data = block.memory.get() + kHeaderSize;
  blocks_[handle] = std::move(block);
  return data;
}

// Unlike IssueHandle, this raises the counter after the allocation has succeeded, so a failure
// uses up no number.
BlockHandle CStorageAllocer::AllocateNewBlock(int size) {
  if (size < 0 || size > kMaxBlockSize || counter_ == std::numeric_limits<BlockHandle>::max()) return 0;
  const BlockHandle handle = counter_ + 1;
  if (!AllocateBlock(handle, size)) return 0;
  counter_ = handle;
  return handle;
}

// An unknown handle gives nullptr and size 0, while an empty block gives a pointer and size 0.
// Callers tell the two apart by the pointer.
std::uint8_t* CStorageAllocer::FindBlock(BlockHandle handle, int* size) const {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = StoredSize(it->second);
  return it->second.memory.get() + kHeaderSize;
}

// Searches all blocks and accepts a pointer to the first data byte; one further into the data
// gives 0.
BlockHandle CStorageAllocer::FindHandle(const void* data) const {
  if (!data) return 0;
  for (const auto& [handle, block] : blocks_)
    if (block.memory.get() + kHeaderSize == data) return handle;
  return 0;
}

// Tests the whole allocation, header and slack included, because all of it moves or goes when the
// block is reallocated. The function objects are used since plain < on pointers into different
// allocations has no specified result.
bool CStorageAllocer::PointsInto(BlockHandle handle, const void* p) const {
  auto it = blocks_.find(handle);
  if (it == blocks_.end() || !p) return false;
  const auto* begin = it->second.memory.get();
  const auto* q = static_cast<const std::uint8_t*>(p);
  return std::less_equal<const std::uint8_t*>()(begin, q) &&
         std::less<const std::uint8_t*>()(q, begin + it->second.allocated);
}

// Counts the header and the slack as well, so it is larger than GetBlockSize.
int CStorageAllocer::GetAllocatedSize(BlockHandle handle) const {
  auto it = blocks_.find(handle);
  return it == blocks_.end() ? 0 : it->second.allocated;
}

int CStorageAllocer::GetBlockSize(BlockHandle handle) const {
  auto it = blocks_.find(handle);
  return it == blocks_.end() ? 0 : StoredSize(it->second);
}

// With reallocate on this is Resize. Without it, just the stored size changes: the memory stays
// where it is and the data bytes are not touched.
bool CStorageAllocer::SetBlockSize(BlockHandle handle, int size, bool reallocate) {
  if (reallocate) return Resize(handle, size) != nullptr;
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) return false;
  // The header may only claim bytes that the allocation holds.
  if (size < 0 || size > it->second.allocated - kHeaderSize) return false;
  SetStoredSize(it->second, size);
  return true;
}

// The reserve lives in the header and takes effect at the next reallocation in Resize. An unknown
// handle returns 0, which a previous reserve of 0 returns too.
std::uint16_t CStorageAllocer::SetGrowReserve(BlockHandle handle, std::uint16_t reserve) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) return 0;
  const std::uint16_t previous = Reserve(it->second);
  platform::StoreLe16(it->second.memory.get() + 4, reserve);
  return previous;
}

bool CStorageAllocer::SetProportionalGrowth(BlockHandle handle, bool on) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) return false;
  const bool previous = it->second.proportional;
  it->second.proportional = on;
  return previous;
}

bool CStorageAllocer::SetRoom(BlockHandle handle, int bytes) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end() || bytes < 0 || bytes > kMaxBlockSize) return false;
  Block& block = it->second;
  // Recorded before the allocation is tried, so if that fails Resize still allocates at least this
  // much when the block next has to grow. A smaller room than before frees nothing here.
  block.room = bytes;
  if (block.allocated - kHeaderSize >= bytes) return true;
  const std::size_t total = static_cast<std::size_t>(bytes) + kHeaderSize;
  if (!(block.proportional ? block.memory.ReallocateMapped(total) : block.memory.Reallocate(total))) return false;
  block.allocated = static_cast<int>(total);
  return true;
}

// Reallocates when the block is too small or has too much slack, otherwise just sets the size. In
// proportional mode with a reserve below 250 and no larger room, growing to 1000 bytes allocates
// 1250, and a block resized to 1000 is kept until its slack exceeds 500. The gap between the two
// limits keeps small changes of size from reallocating again and again.
std::uint8_t* CStorageAllocer::Resize(BlockHandle handle, int size) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end() || size < 0 || size > kMaxBlockSize) return nullptr;
  Block& block = it->second;
  const int oldSize = StoredSize(block);
  // The slack a reallocation leaves, and the most slack kept without one.
  long long reserve = Reserve(block);
  long long kept = reserve;
  if (block.proportional) {
    // Never past the largest allocation a block may have.
    const long long ceiling = static_cast<long long>(kMaxBlockSize) - size;
    reserve = std::min(std::max(reserve, static_cast<long long>(size) / 4), std::max(0LL, ceiling));
    kept = std::max(kept, static_cast<long long>(size) / 2);
  }
  const long long slack = static_cast<long long>(block.allocated) - size - kHeaderSize;
  // A block is not made smaller than its room.
  if (slack < 0 || (slack > kept && block.allocated - kHeaderSize > block.room)) {
    // What the block held stays, the rest of the new allocation is zero. A
    // large block, and one that grows in proportion, keeps its pages (moved,
    // not copied) and touches none of its new slack yet.
    const std::size_t total =
        static_cast<std::size_t>(std::max(static_cast<long long>(size) + reserve, static_cast<long long>(block.room))) +
        kHeaderSize;
    if (block.proportional ? block.memory.ReallocateMapped(total) : block.memory.Reallocate(total)) {
      block.allocated = static_cast<int>(total);
    } else if (slack < 0) {
      return nullptr;  // too small and no memory to grow
    }
    // Too much slack but no memory for a smaller copy: keep the block.
  }
  // Fetched after the reallocation, which may have moved the block; pointers from before are no
  // longer valid.
  std::uint8_t* data = block.memory.get() + kHeaderSize;
  // Bytes that come into view are always zero, never old slack.
  if (size > oldSize && oldSize >= 0) std::memset(data + oldSize, 0, static_cast<std::size_t>(size - oldSize));
  SetStoredSize(block, size);
  return data;
}

void CStorageAllocer::FreeBlock(BlockHandle handle) {
  // The handle number stays used: a stale handle must never reach a block
  // that someone else was given later.
  blocks_.erase(handle);
}

void CStorageAllocer::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    std::vector<BlockHandle> handles;
    handles.reserve(blocks_.size());
    for (const auto& entry : blocks_) handles.push_back(entry.first);
    // The map has no fixed order, so the handles are sorted to make equal contents give equal
    // bytes.
    std::sort(handles.begin(), handles.end());
    ar << static_cast<std::uint32_t>(handles.size());
    for (BlockHandle handle : handles) {
      const Block& block = blocks_.at(handle);
      const int size = StoredSize(block);
      ar << static_cast<std::uint32_t>(handle) << static_cast<std::uint32_t>(size + kHeaderSize);
      // Writes the header and the data in use but not the slack, so a loaded block is exactly
      // full. The proportional and room settings are not in the record and start afresh on
      // loading.
      ar.Write(block.memory.get(), static_cast<std::size_t>(size) + kHeaderSize);
    }
    return;
  }
  std::uint32_t count = 0;
  ar >> count;
  // A record takes at least two 32-bit fields and a header, so a count that the remaining bytes
  // cannot hold is refused before the loop starts.
  if (count > ar.BytesLeft() / (8 + kHeaderSize)) throw CArchiveException(CArchiveException::badIndex);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t handle = 0, length = 0;
    ar >> handle >> length;
    if (handle == 0 || length < static_cast<std::uint32_t>(kHeaderSize) ||
        length > static_cast<std::uint32_t>(kMaxBlockSize) + kHeaderSize || length > ar.BytesLeft())
      throw CArchiveException(CArchiveException::badIndex);
    Block block;
    if (!block.memory.Allocate(length)) throw std::bad_alloc();
    ar.ReadExact(block.memory.get(), length);
    block.allocated = static_cast<int>(length);
    const int size = StoredSize(block);
    // The size inside the header comes from the archive too and has to fit the bytes just read, or
    // later accesses would run past the allocation.
    if (size < 0 || size > block.allocated - kHeaderSize) throw CArchiveException(CArchiveException::badIndex);
    blocks_[handle] = std::move(block);
    // Keeps later handles above the loaded ones. Blocks already present stay, except where a
    // loaded handle replaces them.
    RaiseCounter(handle);
  }
}

// ---------------------------------------------------------------------------
// CDataManger: handles, flags and references

CDataManger::CDataManger() { states_.reserve(512); }

CDataManger::~CDataManger() = default;

// The handle starts with one reference and no memory. The first insertion, even of zero bytes,
// allocates the storage.
BlockHandle CDataManger::CreateBlock(std::uint16_t flags) {
  const BlockHandle handle = IssueHandle();
  if (handle == 0) return 0;
  states_[handle] = (flags | BlockFlags::kNoStorage) | kOneReference;
  return handle;
}

// A shared request first looks for an equal block and adds a reference to it, so the returned
// handle may already have other owners. Each successful call needs its own ReleaseBlock. Empty
// data is refused with 0.
BlockHandle CDataManger::CreateBlockFrom(std::uint16_t flags, const void* data, int size) {
  if (!data || size <= 0) return 0;
  if (flags & BlockFlags::kShared) {
    if (BlockHandle shared = FindSharedBlock(flags, data, size)) {
      states_[shared] += kOneReference;
      return shared;
    }
  }
  // InsertBytes rejects shared blocks, so the flag is left out while the content is filled in and
  // set once it is complete.
  const BlockHandle handle = CreateBlock(static_cast<std::uint16_t>(flags & ~BlockFlags::kShared));
  if (handle == 0) return 0;
  if (!Append(handle, data, size)) {
    ReleaseBlock(handle);
    return 0;
  }
  if (flags & BlockFlags::kShared) AddFlags(handle, BlockFlags::kShared);
  return handle;
}

// A shared block comes back as a handle with one more reference when an equal one can still take
// it; others get a real copy. A block that is empty or has no storage gives 0.
BlockHandle CDataManger::DuplicateBlock(BlockHandle handle) {
  if (!IsKnown(handle)) return 0;
  int size = 0;
  const std::uint8_t* data = FindBlock(handle, &size);
  return CreateBlockFrom(GetFlags(handle), data, size);
}

// Gives a block that was made in the allocator alone its state word and first reference. If an
// equal shared block exists, the given one is freed, so the caller must go on with the returned
// handle. A result of 0 leaves the block as it was.
BlockHandle CDataManger::AdoptBlock(std::uint16_t flags, BlockHandle handle) {
  int size = 0;
  const std::uint8_t* data = FindBlock(handle, &size);
  if (!data || IsKnown(handle)) return 0;
  if (flags & BlockFlags::kShared) {
    if (BlockHandle shared = FindSharedBlock(flags, data, size)) {
      FreeBlock(handle);
      states_[shared] += kOneReference;
      return shared;
    }
  }
  states_[handle] = static_cast<std::uint16_t>(flags & ~BlockFlags::kNoStorage) | kOneReference;
  return handle;
}

// Compares flags, size and content over all known handles, so the cost grows with the number of
// blocks. The flags must be equal as a whole, not just in the shared bit.
BlockHandle CDataManger::FindSharedBlock(std::uint16_t flags, const void* data, int size) const {
  if (size < 0 || (size > 0 && !data)) return 0;
  BlockHandle best = 0;
  for (const auto& [handle, state] : states_) {
    if (GetFlags(handle) != flags || (state >> 16) >= kMaxReferences) continue;
    int blockSize = 0;
    const std::uint8_t* bytes = FindBlock(handle, &blockSize);
    if (!bytes || blockSize != size || (size > 0 && std::memcmp(bytes, data, static_cast<std::size_t>(size)) != 0))
      continue;
    // The lowest such handle, so that the choice does not depend on hashing.
    if (best == 0 || handle < best) best = handle;
  }
  return best;
}

// Each owner calls this once. While other references remain just the count drops; the last one
// frees the storage and forgets the handle.
void CDataManger::ReleaseBlock(BlockHandle handle) {
  auto it = states_.find(handle);
  if (handle == 0 || it == states_.end()) return;
  if ((it->second >> 16) > 1) {
    it->second -= kOneReference;
    return;
  }
  if (HasStorage(handle)) FreeBlock(handle);
  states_.erase(it);
  // The cursor must not go on working with a handle that no longer exists; clearing cursor_ok_
  // makes further reads and writes do nothing.
  if (cursor_handle_ == handle) {
    cursor_handle_ = 0;
    cursor_ok_ = false;
  }
}

// A view into the block, not a copy: it ends with the next edit or release. An unknown handle and
// a block without storage both give an empty view.
std::span<const std::uint8_t> CDataManger::GetBytes(BlockHandle handle) const {
  int size = 0;
  const std::uint8_t* data = FindBlock(handle, &size);
  if (!data) return {};
  return {data, static_cast<std::size_t>(size)};
}

int CDataManger::GetRefCount(BlockHandle handle) const {
  auto it = states_.find(handle);
  return it == states_.end() ? 0 : static_cast<int>(it->second >> 16);
}

// The kNoStorage bit is worked out from whether memory exists, and the bit in the state word is
// ignored. It therefore stays right when the first insertion creates storage without updating the
// state.
std::uint16_t CDataManger::GetFlags(BlockHandle handle) const {
  auto it = states_.find(handle);
  if (it == states_.end()) return 0;
  std::uint16_t flags = static_cast<std::uint16_t>(it->second & ~BlockFlags::kNoStorage);
  if (!HasStorage(handle)) flags |= BlockFlags::kNoStorage;
  return flags;
}

std::uint16_t CDataManger::SetFlags(BlockHandle handle, std::uint16_t flags) {
  auto it = states_.find(handle);
  if (it == states_.end()) return 0;
  const std::uint16_t previous = GetFlags(handle);
  // Replaces the low half and keeps the reference count in the high half. Callers cannot set
  // kNoStorage, since GetFlags derives it.
  it->second = (it->second & 0xFFFF0000u) | static_cast<std::uint16_t>(flags & ~BlockFlags::kNoStorage);
  return previous;
}

// Returns the flags from before the change, as SetFlags does, so a caller can put them back.
std::uint16_t CDataManger::AddFlags(BlockHandle handle, std::uint16_t bits) {
  return SetFlags(handle, static_cast<std::uint16_t>(GetFlags(handle) | bits));
}

std::uint16_t CDataManger::RemoveFlags(BlockHandle handle, std::uint16_t bits) {
  return SetFlags(handle, static_cast<std::uint16_t>(GetFlags(handle) & ~bits));
}

std::uint16_t CDataManger::SetGrowReserve(BlockHandle handle, std::uint16_t reserve) {
  // Appending nothing creates the storage if there is none yet; without it there would be no
  // header to hold the reserve.
  Append(handle, nullptr, 0);
  return CStorageAllocer::SetGrowReserve(handle, reserve);
}

bool CDataManger::SetProportionalGrowth(BlockHandle handle, bool on) {
  Append(handle, nullptr, 0);
  return CStorageAllocer::SetProportionalGrowth(handle, on);
}

bool CDataManger::SetRoom(BlockHandle handle, int bytes) {
  // The room belongs to the allocated block, so as with the reserve, storage has to exist first.
  Append(handle, nullptr, 0);
  return CStorageAllocer::SetRoom(handle, bytes);
}

// ---------------------------------------------------------------------------
// Byte edits

bool CDataManger::InsertBytes(BlockHandle handle, int offset, const void* data, int count) {
  // Shared blocks are read-only here, because a change would show through every reference to them.
  if (!IsKnown(handle) || (GetFlags(handle) & BlockFlags::kShared)) return false;
  if (offset < 0 || count < 0) return false;
  if (static_cast<long long>(offset) + count > kMaxBlockSize) return false;
  // The first insertion allocates exactly offset + count bytes, so the block ends with the
  // inserted bytes.
  if (!HasStorage(handle)) {
    std::uint8_t* block = AllocateBlock(handle, offset + count);
    if (!block) return false;
    if (data && count > 0) std::memcpy(block + offset, data, static_cast<std::size_t>(count));
    return true;
  }
  // Inserting nothing into existing storage changes nothing, even when the offset lies past the
  // end.
  if (count == 0) return true;
  // Bytes taken from this same block would move with it: copy them first.
  std::vector<std::uint8_t> copy;
  if (data && PointsInto(handle, data)) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    copy.assign(p, p + count);
    data = copy.data();
  }
  const int oldSize = GetBlockSize(handle);
  // An offset past the end first extends the block. With size 10, offset 15 and count 3 the gap is
  // 5 and the new size 18; Resize zeroes the bytes from 10 on, so the gap reads as zero.
  const int gap = offset > oldSize ? offset - oldSize : 0;
  if (static_cast<long long>(oldSize) + gap + count > kMaxBlockSize) return false;
  std::uint8_t* block = Resize(handle, oldSize + gap + count);
  if (!block) return false;
  if (offset < oldSize)
    std::memmove(block + offset + count, block + offset, static_cast<std::size_t>(oldSize - offset));
  // Without data the inserted bytes are cleared explicitly, because after the move they may still
  // hold part of the old tail.
  if (data) std::memcpy(block + offset, data, static_cast<std::size_t>(count));
  else std::memset(block + offset, 0, static_cast<std::size_t>(count));
  return true;
}

bool CDataManger::ReplaceBytes(BlockHandle handle, int offset, int oldCount, const void* data, int newCount) {
  if (!IsKnown(handle)) return false;
  if (offset < 0 || oldCount < 0 || newCount < 0) return false;
  int size = GetBlockSize(handle);
  // With nothing to replace this is an insertion, and a missing or empty replacement is a
  // deletion. Both helpers do their own checks for shared blocks.
  if (oldCount == 0 || offset >= size) return InsertBytes(handle, offset, data, newCount);
  if (!data || newCount == 0) return DeleteBytes(handle, offset, oldCount);
  const std::uint16_t flags = GetFlags(handle);
  if (flags & (BlockFlags::kShared | BlockFlags::kNoStorage)) return false;
  std::vector<std::uint8_t> copy;
  if (PointsInto(handle, data)) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    copy.assign(p, p + newCount);
    data = copy.data();
  }
  // A range that runs past the end is cut to it, so that tail cannot become negative.
  oldCount = std::min(oldCount, size - offset);
  const int tail = size - offset - oldCount;
  std::uint8_t* block = FindBlock(handle);
  if (newCount > oldCount) {
    if (static_cast<long long>(size) + newCount - oldCount > kMaxBlockSize) return false;
    // Growing needs the room before the tail can move up. With size 10, offset 2, 3 old and 5 new
    // bytes, the block grows to 12 and the 5 tail bytes move from 5 to 7.
    block = Resize(handle, size + newCount - oldCount);
    if (!block) return false;
    std::memmove(block + offset + newCount, block + offset + oldCount, static_cast<std::size_t>(tail));
  } else if (newCount < oldCount) {
    // Shrinking works the other way round: the tail moves down first, since Resize may move the
    // block to a smaller allocation and drop what lies behind the new size.
    std::memmove(block + offset + newCount, block + offset + oldCount, static_cast<std::size_t>(tail));
    block = Resize(handle, size - (oldCount - newCount));  // shrinking cannot fail
  }
  std::memcpy(block + offset, data, static_cast<std::size_t>(newCount));
  return true;
}

bool CDataManger::DeleteBytes(BlockHandle handle, int offset, int count) {
  if (!IsKnown(handle) || (GetFlags(handle) & BlockFlags::kShared)) return false;
  if (offset < 0 || count < 0) return false;
  if (count == 0) return true;
  int size = 0;
  std::uint8_t* block = FindBlock(handle, &size);
  if (!block || offset >= size) return false;
  // Compares with the bytes left instead of adding offset and count, which could overflow.
  // Deleting 100 bytes at offset 8 of a 10-byte block removes 2.
  const int removed = count < size - offset ? count : size - offset;
  const int tail = size - offset - removed;
  std::memmove(block + offset, block + offset + removed, static_cast<std::size_t>(tail));
  return Resize(handle, size - removed) != nullptr;  // shrinking cannot fail
}

// A handle without storage has size 0, so this insertion at 0 also creates its memory.
bool CDataManger::Append(BlockHandle handle, const void* data, int count) {
  return InsertBytes(handle, GetBlockSize(handle), data, count);
}

// Size 0 empties the block but keeps its allocation for later use, a smaller size cuts off the
// end, and a larger one adds zero bytes. Shared blocks refuse any change, though asking for their
// present nonzero size succeeds.
bool CDataManger::SetSize(BlockHandle handle, int size) {
  if (!IsKnown(handle) || size < 0) return false;
  if (size == 0) return Empty(handle, false);
  const int current = GetBlockSize(handle);
  if (size < current) return DeleteBytes(handle, size, current - size);
  if (size > current) return Append(handle, nullptr, size - current);
  return true;
}

bool CDataManger::Empty(BlockHandle handle, bool shrink) {
  if (!IsKnown(handle) || (GetFlags(handle) & BlockFlags::kShared)) return false;
  if (!HasStorage(handle)) return true;
  // Resize may give memory back, subject to the block's reserve and room; the other path keeps the
  // allocation as it is.
  if (shrink) return Resize(handle, 0) != nullptr;
  return SetBlockSize(handle, 0, false);
}

// Compares bytes and not flags. A known handle without storage equals an empty block, but an
// unknown handle equals nothing.
bool CDataManger::SameContent(BlockHandle a, BlockHandle b) const {
  if (!IsKnown(a) || !IsKnown(b)) return false;
  const auto x = GetBytes(a);
  const auto y = GetBytes(b);
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
}

// ---------------------------------------------------------------------------
// Keyed entries

CDataManger::EntryPos CDataManger::FindEntry(BlockHandle handle, std::uint16_t key) const {
  // Entries lie one after another: 16-bit key, 16-bit length, data. The walk has to start at the
  // front, and the first entry with the key wins. An empty result has a negative offset, which the
  // callers test for.
  if (!(GetFlags(handle) & BlockFlags::kKeyed)) return {};
  int size = 0;
  const std::uint8_t* block = FindBlock(handle, &size);
  if (!block) return {};
  int pos = 0;
  while (size - pos >= KeyedEntry::kHeaderSize) {
    const std::uint16_t entryKey = platform::LoadLe16(block + pos);
    const std::uint16_t length = platform::LoadLe16(block + pos + 2);
    // A length above kMaxDataLength is a marker whose value lies in the length field itself, so no
    // data bytes follow and the walk steps over the header alone.
    const int dataLength = length <= KeyedEntry::kMaxDataLength ? length : 0;
    // An entry that runs past the end of the block ends the walk.
    if (dataLength > size - pos - KeyedEntry::kHeaderSize) return {};
    if (entryKey == key) return {pos, length};
    pos += KeyedEntry::kHeaderSize + dataLength;
  }
  return {};
}

// Returns the raw length field, which for a marker is the marker value and not a byte count; data
// then stays null. The pointer leads into the block and ends with its next edit.
int CDataManger::GetEntry(BlockHandle handle, std::uint16_t key, const std::uint8_t** data) const {
  if (data) *data = nullptr;
  const EntryPos entry = FindEntry(handle, key);
  if (entry.offset < 0) return 0;
  if (data && entry.length <= KeyedEntry::kMaxDataLength)
    *data = FindBlock(handle) + entry.offset + KeyedEntry::kHeaderSize;
  return entry.length;
}

// Copies as much as fits, clears the rest of the buffer and returns the number of bytes copied.
// When the entry is absent or has length 0, the buffer is left as it was.
int CDataManger::GetEntryBytes(BlockHandle handle, std::uint16_t key, std::span<std::uint8_t> buffer) const {
  const std::uint8_t* data = nullptr;
  const int length = GetEntry(handle, key, &data);
  if (length == 0) return 0;
  if (length > KeyedEntry::kMaxDataLength) {
    std::uint8_t value[4] = {};
    // A marker is delivered as a 32-bit number: for a set marker an 8-byte buffer gets 1 followed
    // by seven zero bytes, and the result is 4.
    platform::StoreLe32(value, length == KeyedEntry::kMarkerSet ? 1u : 0u);
    const std::size_t n = std::min<std::size_t>(4, buffer.size());
    std::memcpy(buffer.data(), value, n);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), std::uint8_t{0});
    return static_cast<int>(n);
  }
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size());
  if (n) std::memcpy(buffer.data(), data, n);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), std::uint8_t{0});
  return static_cast<int>(n);
}

int CDataManger::GetEntryString(BlockHandle handle, std::uint16_t key, std::string& text) const {
  // One byte more than the longest accepted entry: an entry over 200 bytes fills all 201 and is
  // refused instead of being cut. Text is unchanged on failure.
  std::uint8_t buffer[201];
  const int n = GetEntryBytes(handle, key, buffer);
  if (n < 1 || n > 200) return 0;
  const auto* end = std::find(buffer, buffer + n, std::uint8_t{0});
  text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(end - buffer));
  // This is the number of entry bytes, which can exceed the length of text when the entry contains
  // a zero byte.
  return n;
}

bool CDataManger::SetEntry(BlockHandle handle, std::uint16_t key, const void* data, int length, bool create) {
  if (length == 0) return DeleteEntry(handle, key);
  // Lengths from kMarkerFirst up are kept for markers; data stored with one would be read back as
  // an entry without data.
  if (length < 0 || length >= KeyedEntry::kMarkerFirst || !IsKnown(handle)) return false;
  const std::uint16_t flags = GetFlags(handle);
  if (!(flags & BlockFlags::kKeyed) || (flags & BlockFlags::kShared)) return false;
  const EntryPos entry = FindEntry(handle, key);
  if (entry.offset >= 0) {
    // An entry keeps its kind. Data replaces data and a marker is set again, but turning one into
    // the other needs DeleteEntry first.
    const bool isData = entry.length <= KeyedEntry::kMaxDataLength;
    if (isData && data) {
      const int dataOffset = entry.offset + KeyedEntry::kHeaderSize;
      if (entry.length == length) {
        // Same length needs no resize. memmove is used because data may point into this very block
        // and overlap the entry.
        std::memmove(FindBlock(handle) + dataOffset, data, static_cast<std::size_t>(length));
        return true;
      }
      // The data first, then the length, so that a failed replacement leaves
      // the entry whole.
      if (!ReplaceBytes(handle, dataOffset, entry.length, data, length)) return false;
      // The block is looked up again, since the replacement may have moved it.
      platform::StoreLe16(FindBlock(handle) + entry.offset + 2, static_cast<std::uint16_t>(length));
      return true;
    }
    if (!isData && !data && length == 1) {
      platform::StoreLe16(FindBlock(handle) + entry.offset + 2, KeyedEntry::kMarkerSet);
      return true;
    }
    return false;
  }
  if (!create) return false;
  std::uint8_t header[KeyedEntry::kHeaderSize];
  platform::StoreLe16(header, key);
  if (data) {
    std::vector<std::uint8_t> copy;
    // Appending the header may already move the block, and the copy that InsertBytes makes would
    // come too late for data lying inside it.
    if (PointsInto(handle, data)) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      copy.assign(p, p + length);
      data = copy.data();
    }
    platform::StoreLe16(header + 2, static_cast<std::uint16_t>(length));
    const int oldSize = GetBlockSize(handle);
    if (!Append(handle, header, KeyedEntry::kHeaderSize)) return false;
    if (!Append(handle, data, length)) {
      // Takes back the header already appended; left alone, it would announce data that is not
      // there and spoil the walk in FindEntry.
      SetSize(handle, oldSize);
      return false;
    }
    return true;
  }
  // Without data a new entry can only be a set marker, which is asked for with length 1.
  if (length != 1) return false;
  platform::StoreLe16(header + 2, KeyedEntry::kMarkerSet);
  return Append(handle, header, KeyedEntry::kHeaderSize);
}

bool CDataManger::DeleteEntry(BlockHandle handle, std::uint16_t key) {
  if (!IsKnown(handle) || (GetFlags(handle) & BlockFlags::kShared)) return false;
  const EntryPos entry = FindEntry(handle, key);
  if (entry.offset < 0) return false;
  // For a marker the header is all there is to remove; its length value must not be taken as a
  // number of bytes.
  const int dataLength = entry.length <= KeyedEntry::kMaxDataLength ? entry.length : 0;
  return DeleteBytes(handle, entry.offset, KeyedEntry::kHeaderSize + dataLength);
}

// ---------------------------------------------------------------------------
// Serialised form of one block

template <typename ReadFn>
bool CDataManger::LoadBody(BlockHandle& handle, std::uint32_t size, std::uint16_t flags, ReadFn&& read) {
  // A record of "no block" gives up the caller's reference and sets the handle to 0, which counts
  // as success.
  if (size == kNoBlockSize) {
    if (handle != 0) ReleaseBlock(handle);
    handle = 0;
    return true;
  }
  if (size > static_cast<std::uint32_t>(kMaxBlockSize)) return false;
  // The body is read into a buffer before the caller's block is touched, so a failed read leaves
  // the old block and handle intact.
  std::vector<std::uint8_t> bytes(size);
  if (size > 0 && !read(bytes.data(), bytes.size())) return false;
  // A loaded block is the loader's own: it is filled, so it cannot start
  // read-only; storage follows from its content.
  flags = static_cast<std::uint16_t>(flags & ~(BlockFlags::kShared | BlockFlags::kNoStorage));
  // A block that is not shared is refilled under its own number, so everyone holding that handle
  // sees the new content. Otherwise the caller gets a new handle.
  const bool reuse = handle != 0 && IsKnown(handle) && !(GetFlags(handle) & BlockFlags::kShared);
  if (reuse) {
    Empty(handle, true);
    SetFlags(handle, flags);
  } else {
    if (handle != 0 && IsKnown(handle)) ReleaseBlock(handle);  // a shared block stays its other owners'
    handle = CreateBlock(flags);
    if (handle == 0) return false;
  }
  if (size == 0) return true;
  return Append(handle, bytes.data(), static_cast<int>(size));
}

bool CDataManger::SerializeHandle(BlockHandle& handle, Archive& ar) {
  if (ar.IsStoring()) {
    std::vector<std::uint8_t> record;
    // The whole record is built first, so header and data go to the archive in one write.
    StoreHandleBytes(handle, record);
    try {
      ar.Write(record.data(), record.size());
    } catch (const CArchiveException&) {
      return false;
    } catch (const platform::CFileException&) {
      return false;
    }
    return true;
  }
  std::uint32_t size = 0;
  std::uint16_t flags = 0;
  ar >> size >> flags;
  // Checked before LoadBody allocates a buffer, so a damaged size cannot ask for more than the
  // archive still holds.
  if (size != kNoBlockSize && size > ar.BytesLeft()) return false;
  return LoadBody(handle, size, flags, [&ar](std::uint8_t* out, std::size_t n) {
    try {
      ar.ReadExact(out, n);
      return true;
    } catch (const CArchiveException&) {
      return false;
    } catch (const platform::CFileException&) {
      return false;
    }
  });
}

void CDataManger::StoreHandleBytes(BlockHandle handle, std::vector<std::uint8_t>& out) const {
  int size = 0;
  const std::uint8_t* data = handle != 0 ? FindBlock(handle, &size) : nullptr;
  std::uint8_t header[6];
  // A handle without storage is written like handle 0: its flags are lost, and it loads as 0. An
  // empty block with storage is written with size 0 and keeps its flags.
  if (!data) {
    platform::StoreLe32(header, kNoBlockSize);
    platform::StoreLe16(header + 4, 0);
    out.insert(out.end(), header, header + 6);
    return;
  }
  platform::StoreLe32(header, static_cast<std::uint32_t>(size));
  platform::StoreLe16(header + 4, GetFlags(handle));
  out.insert(out.end(), header, header + 6);
  out.insert(out.end(), data, data + size);
}

// Returns the position after the record, or -1. From position 0 a record with 3 data bytes gives 9
// and a "no block" record gives 6, so records can be read one after another.
long long CDataManger::LoadHandleBytes(BlockHandle& handle, std::span<const std::uint8_t> bytes, std::size_t position) {
  if (position > bytes.size() || bytes.size() - position < 6) return -1;
  const std::uint8_t* p = bytes.data() + position;
  const std::uint32_t size = platform::LoadLe32(p);
  const std::uint16_t flags = platform::LoadLe16(p + 4);
  // Moved past the header before the call, because the reading function below takes the body from
  // this position.
  position += 6;
  const std::size_t left = bytes.size() - position;
  if (size != kNoBlockSize && size > left) return -1;
  const bool ok = LoadBody(handle, size, flags, [&](std::uint8_t* out, std::size_t n) {
    std::memcpy(out, bytes.data() + position, n);
    return true;
  });
  if (!ok) return -1;
  return static_cast<long long>(position + (size == kNoBlockSize ? 0 : size));
}

void CDataManger::Serialize(Archive& ar) {
  // Blocks come before states in both directions. The count below goes through WriteCount and
  // ReadCount, unlike the plain 32-bit count of the block part, so the two sides must change
  // together.
  CStorageAllocer::Serialize(ar);
  if (ar.IsStoring()) {
    std::vector<std::pair<BlockHandle, std::uint32_t>> states(states_.begin(), states_.end());
    std::sort(states.begin(), states.end());
    ar.WriteCount(static_cast<std::uint32_t>(states.size()));
    for (const auto& [handle, state] : states) {
      // The kNoStorage bit in memory may be out of date, so the stored word gets it from the
      // actual storage.
      const std::uint32_t stored = (state & ~static_cast<std::uint32_t>(BlockFlags::kNoStorage)) |
                                   (HasStorage(handle) ? 0u : BlockFlags::kNoStorage);
      ar << static_cast<std::uint32_t>(handle) << stored;
    }
    return;
  }
  const std::uint32_t count = ar.ReadCount();
  if (count > ar.BytesLeft() / 8) throw CArchiveException(CArchiveException::badIndex);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t handle = 0, state = 0;
    ar >> handle >> state;
    if (handle == 0) throw CArchiveException(CArchiveException::badIndex);
    states_[handle] = state;
  }
  // Handles named only by the state map must not be issued again either.
  for (const auto& entry : states_) RaiseCounter(entry.first);
}

// ---------------------------------------------------------------------------
// Sequential reader and writer

void CDataManger::BeginWrite(BlockHandle handle) {
  // One cursor serves reading and writing, so starting one ends the other. Writing appends, and
  // what the block already holds stays in front.
  cursor_handle_ = handle;
  cursor_reading_ = false;
  cursor_ok_ = true;
}

void CDataManger::WriteBytes(const void* data, int count) {
  // A failure sticks: after the first failed append later writes do nothing until the next
  // BeginWrite, so a sequence cannot go on with a hole in it.
  if (cursor_reading_ || !cursor_ok_) return;
  cursor_ok_ = Append(cursor_handle_, data, count);
}

void CDataManger::BeginRead(BlockHandle handle) {
  cursor_handle_ = handle;
  cursor_reading_ = true;
  cursor_position_ = 0;
  cursor_ok_ = true;
}

void CDataManger::ReadBytes(void* buffer, int count) {
  if (!cursor_reading_ || !cursor_ok_) return;
  int size = 0;
  const std::uint8_t* data = FindBlock(cursor_handle_, &size);
  // Reads everything or nothing: when too few bytes are left, buffer and position stay unchanged
  // and later reads are skipped.
  if (!data || count < 0 || static_cast<long long>(cursor_position_) + count > size) {
    cursor_ok_ = false;
    return;
  }
  if (count > 0) std::memcpy(buffer, data + cursor_position_, static_cast<std::size_t>(count));
  cursor_position_ += count;
}

void CDataManger::ReadString(std::string& text) {
  if (!cursor_reading_ || !cursor_ok_) return;
  int size = 0;
  const std::uint8_t* data = FindBlock(cursor_handle_, &size);
  if (!data || cursor_position_ >= size) {
    cursor_ok_ = false;
    return;
  }
  const std::uint8_t* begin = data + cursor_position_;
  const std::uint8_t* end = data + size;
  const std::uint8_t* zero = std::find(begin, end, std::uint8_t{0});
  // A string without its zero byte counts as a failure and leaves text unchanged.
  if (zero == end) {
    cursor_ok_ = false;
    return;
  }
  text.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(zero - begin));
  // The zero byte is consumed but not stored: reading "AB" and its terminator from position 0
  // moves the position to 3.
  cursor_position_ += static_cast<int>(zero - begin) + 1;
}

}  // namespace textcore
