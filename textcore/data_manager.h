// The block store: variable-length byte blocks kept by number.
//
// The rest of the program never holds a pointer to such data for long; it
// holds a BlockHandle and asks the store for the bytes when it needs them.
// Documents keep their attribute blob here, page objects their data and
// keyed properties, borders two blocks each, the line engine its per-line
// range parameters and column attribute changes. There is one store for the
// whole run, `theDataManager`.
//
// Two layers:
//   CStorageAllocer  allocates, resizes and frees blocks and maps handles to
//                    data; each block is an 8-byte header (stored size,
//                    growth reserve) followed by the data, with slack behind.
//   CDataManger      adds per-handle flags and reference counts, handles that
//                    exist before they have storage, byte edits, keyed
//                    entries inside a block, de-duplicated shared blocks and
//                    the serialised form of one block.
//
// Handles are issued from 1 upward and never issued twice during a run, so a
// stale handle can never reach another owner's block. 0 means "no block".
//
// Data pointers (GetData, FindBlock, GetEntry) stay valid only until the next
// operation that resizes that block. Sizes and offsets are 32-bit signed, as
// in the stored forms; negative values are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "textcore/archive.h"
#include "textcore/bulk_bytes.h"

namespace textcore {

using BlockHandle = std::uint32_t;

// The 16 flag bits of a block. Bits not named here belong to the block's
// owner: they are kept and stored with the block.
struct BlockFlags {
  static constexpr std::uint16_t kNoStorage = 2;  // handle exists, no bytes allocated yet
  static constexpr std::uint16_t kShared = 4;     // de-duplicated and read-only
  static constexpr std::uint16_t kKeyed = 8;      // holds a sequence of KeyedEntry records
};

// A keyed block is a packed sequence of entries: 16-bit key, 16-bit length,
// then length data bytes. Lengths 0xFFFD..0xFFFF mark a marker entry (no data
// bytes); the store writes 0xFFFE (a flag that is set).
struct KeyedEntry {
  static constexpr std::uint16_t kMaxDataLength = 0xFFFC;
  static constexpr std::uint16_t kMarkerFirst = 0xFFFD;
  static constexpr std::uint16_t kMarkerSet = 0xFFFE;
  static constexpr int kHeaderSize = 4;
};

class CStorageAllocer : public CObject {
 public:
  static constexpr int kHeaderSize = 8;
  static constexpr std::uint16_t kDefaultReserve = 10;
  // The largest stored size a block may have.
  static constexpr int kMaxBlockSize = 0x7FFE0000;

  CStorageAllocer();
  ~CStorageAllocer() override;
  CStorageAllocer(const CStorageAllocer&) = delete;
  CStorageAllocer& operator=(const CStorageAllocer&) = delete;

  // A zeroed block of size bytes under the handle (replacing any storage the
  // handle had); the data pointer, or null when it cannot be allocated.
  std::uint8_t* AllocateBlock(BlockHandle handle, int size);
  // AllocateBlock under a newly issued handle; the handle, or 0.
  BlockHandle AllocateNewBlock(int size);
  // Data pointer and stored size; null (size 0) when the handle has no storage.
  std::uint8_t* FindBlock(BlockHandle handle, int* size = nullptr) const;
  // The handle whose data starts at the pointer; 0 when none.
  BlockHandle FindHandle(const void* data) const;
  // Size of the allocation including the header; 0 when none.
  int GetAllocatedSize(BlockHandle handle) const;
  // Stored size; 0 when none.
  int GetBlockSize(BlockHandle handle) const;
  // reallocate: Resize, true when it succeeded. Otherwise writes the size
  // into the header when it fits the allocation (1), else 0.
  bool SetBlockSize(BlockHandle handle, int size, bool reallocate);
  // Sets the growth reserve (slack kept when reallocating); the previous one.
  std::uint16_t SetGrowReserve(BlockHandle handle, std::uint16_t reserve);
  // A block that grows in proportion to its size keeps a quarter of its
  // size as slack when it reallocates (at least its reserve) and gives
  // memory back only when the slack passes half its size: a block appended
  // to all the time is then copied a bounded number of times per byte,
  // however large it grows. Its bytes are held in pages of their own from
  // its first reallocation on, which grow without being copied. Not stored
  // with the block. The previous setting.
  bool SetProportionalGrowth(BlockHandle handle, bool on);
  // Room for `bytes` bytes of data that the block keeps from now on,
  // however small it is, until given another room (0: none): a block about
  // to grow by an amount that can be told beforehand grows into it without
  // reallocating. A block that grows in proportion takes it in pages of its
  // own, which take no memory until written. Not stored with the block.
  // False (the room still set, the block as it was) when there is no memory
  // for it, or for a handle without storage or a size out of range.
  bool SetRoom(BlockHandle handle, int bytes);
  // New stored size; reallocates when the block is too small or keeps more
  // slack than its reserve (new bytes zeroed). The data pointer or null.
  std::uint8_t* Resize(BlockHandle handle, int size);
  // Frees the block. Its handle number is not issued again.
  void FreeBlock(BlockHandle handle);
  // The last handle issued.
  BlockHandle LastHandle() const { return counter_; }
  int BlockCount() const { return static_cast<int>(blocks_.size()); }

  // Whole-store form: 32-bit block count, then per block the 32-bit handle,
  // the 32-bit length (stored size + 8), the header and the data. Loading
  // replaces blocks of the same handles and raises the handle counter; a
  // record that cannot be right throws CArchiveException(badIndex).
  void Serialize(Archive& ar) override;
  std::unique_ptr<CObject> CreateObject() const override { return std::make_unique<CStorageAllocer>(); }

 protected:
  // Issues the next handle number; 0 when the numbers are used up.
  BlockHandle IssueHandle();
  bool HasStorage(BlockHandle handle) const { return blocks_.count(handle) != 0; }
  // True when the pointer lies inside the handle's allocation.
  bool PointsInto(BlockHandle handle, const void* p) const;
  // Makes sure the handle is never issued again.
  void RaiseCounter(BlockHandle handle) {
    if (handle > counter_) counter_ = handle;
  }

 private:
  struct Block {
    BulkBytes memory;           // header, data, slack
    int allocated = 0;          // bytes of memory
    bool proportional = false;  // see SetProportionalGrowth
    int room = 0;               // see SetRoom
  };
  static int StoredSize(const Block& b);
  static void SetStoredSize(Block& b, int size);
  static std::uint16_t Reserve(const Block& b);

  BlockHandle counter_ = 0;
  std::unordered_map<BlockHandle, Block> blocks_;
};

class CDataManger : public CStorageAllocer {
 public:
  CDataManger();
  ~CDataManger() override;

  // A new handle with the flags (and kNoStorage) and reference count 1.
  BlockHandle CreateBlock(std::uint16_t flags);
  // A block holding a copy of the bytes; with kShared an identical shared
  // block is reused (one more reference). Empty data gives 0.
  BlockHandle CreateBlockFrom(std::uint16_t flags, const void* data, int size);
  BlockHandle CreateBlockFrom(std::uint16_t flags, std::span<const std::uint8_t> bytes) {
    return CreateBlockFrom(flags, bytes.data(), static_cast<int>(bytes.size()));
  }
  // A copy of the block under a new handle, or the same shared handle with
  // one more reference.
  BlockHandle DuplicateBlock(BlockHandle handle);
  // Gives a block allocated directly by the allocator a state (reference
  // count 1); with kShared and an identical shared block present, frees this
  // storage and returns the shared handle. 0 when the handle has no storage
  // or already has a state.
  BlockHandle AdoptBlock(std::uint16_t flags, BlockHandle handle);
  // The first shared candidate whose 16 flag bits equal the flags and whose
  // bytes equal the data; 0 when none.
  BlockHandle FindSharedBlock(std::uint16_t flags, const void* data, int size) const;
  // Drops one reference; the last one frees the storage and forgets the handle.
  void ReleaseBlock(BlockHandle handle);

  bool IsKnown(BlockHandle handle) const { return states_.count(handle) != 0; }
  std::uint8_t* GetData(BlockHandle handle, int* size = nullptr) const { return FindBlock(handle, size); }
  // The stored bytes (empty when none).
  std::span<const std::uint8_t> GetBytes(BlockHandle handle) const;
  int GetSize(BlockHandle handle) const { return GetBlockSize(handle); }
  int GetRefCount(BlockHandle handle) const;
  std::uint16_t GetFlags(BlockHandle handle) const;
  // Replace / set / clear flag bits; return the previous flags. kNoStorage
  // always tells whether the block has storage and is not changed by these.
  std::uint16_t SetFlags(BlockHandle handle, std::uint16_t flags);
  std::uint16_t AddFlags(BlockHandle handle, std::uint16_t bits);
  std::uint16_t RemoveFlags(BlockHandle handle, std::uint16_t bits);
  // Gives the block storage if it has none, then sets its growth reserve.
  std::uint16_t SetGrowReserve(BlockHandle handle, std::uint16_t reserve);
  // Gives the block storage if it has none, then sets how it grows.
  bool SetProportionalGrowth(BlockHandle handle, bool on);
  // Gives the block storage if it has none, then sets its room.
  bool SetRoom(BlockHandle handle, int bytes);

  // Byte edits. Data null means zero bytes (insert) or a deletion (replace).
  // Each returns false and changes nothing for a handle without state, a
  // shared block, a negative offset or count, or memory exhaustion.
  bool InsertBytes(BlockHandle handle, int offset, const void* data, int count);
  bool ReplaceBytes(BlockHandle handle, int offset, int oldCount, const void* data, int newCount);
  bool DeleteBytes(BlockHandle handle, int offset, int count);
  bool Append(BlockHandle handle, const void* data, int count);
  bool Append(BlockHandle handle, std::span<const std::uint8_t> bytes) {
    return Append(handle, bytes.data(), static_cast<int>(bytes.size()));
  }
  bool SetSize(BlockHandle handle, int size);
  // Stored size 0; shrink reallocates down to the reserve. Refused for
  // shared blocks; true for a block without storage.
  bool Empty(BlockHandle handle, bool shrink);
  bool SameContent(BlockHandle a, BlockHandle b) const;

  // Keyed entries (blocks with kKeyed). A walk stops at the block's end: an
  // entry whose length runs past the end ends the walk.
  //
  // Length of the entry with the key (0 when absent; 0xFFFD..0xFFFF for a
  // marker). *data is set to the entry's bytes, or null for a marker.
  int GetEntry(BlockHandle handle, std::uint16_t key, const std::uint8_t** data = nullptr) const;
  // Copies at most buffer.size() bytes of the entry, zero-fills the rest of
  // the buffer and returns the count copied. A marker writes the 32-bit value
  // 1 (0xFFFE) or 0 (other markers), as much of it as fits, zero-fills the
  // rest and returns the count written. 0 when absent.
  int GetEntryBytes(BlockHandle handle, std::uint16_t key, std::span<std::uint8_t> buffer) const;
  // An entry of 1 to 200 bytes read as zero-terminated text into text, and
  // its length returned; otherwise 0 and text untouched.
  int GetEntryString(BlockHandle handle, std::uint16_t key, std::string& text) const;
  // Sets the entry's data (or a marker: no data and length 1). A new entry
  // is appended only with create. Length 0 deletes the entry.
  bool SetEntry(BlockHandle handle, std::uint16_t key, const void* data, int length, bool create);
  bool DeleteEntry(BlockHandle handle, std::uint16_t key);

  // One block in its serialised form: 32-bit stored size (0xFFFFFFFF = no
  // block: handle 0 or no storage), 16-bit flags, the bytes. Storing never
  // changes the handle. Loading replaces the handle's content (a held
  // handle is emptied and refilled, handle 0 gets a new block, a record
  // without a block releases the held handle and sets 0); a size larger than
  // the bytes left in the file is refused before anything changes. true on
  // success. Archive exceptions while reading size and flags propagate;
  // those while writing or reading the bytes give false.
  bool SerializeHandle(BlockHandle& handle, Archive& ar);
  // The same record as bytes, without an archive.
  void StoreHandleBytes(BlockHandle handle, std::vector<std::uint8_t>& out) const;
  // Loads one record from bytes[position..]; the position after it, or -1
  // when the record is truncated or cannot be right (nothing changed).
  long long LoadHandleBytes(BlockHandle& handle, std::span<const std::uint8_t> bytes, std::size_t position = 0);

  // Whole-store form: the allocator's form, then the state map (count in the
  // archive's count form, then handle and state pairs).
  void Serialize(Archive& ar) override;
  std::unique_ptr<CObject> CreateObject() const override { return std::make_unique<CDataManger>(); }

  // A sequential reader and writer over one block.
  void BeginWrite(BlockHandle handle);
  void WriteBytes(const void* data, int count);
  void BeginRead(BlockHandle handle);
  void ReadBytes(void* buffer, int count);
  void ReadString(std::string& text);
  bool CursorOk() const { return cursor_ok_; }

 private:
  struct EntryPos {
    int offset = -1;  // of the entry's header
    std::uint16_t length = 0;
  };
  EntryPos FindEntry(BlockHandle handle, std::uint16_t key) const;
  // Loads a record after size and flags were read; bytes come from read.
  template <typename ReadFn>
  bool LoadBody(BlockHandle& handle, std::uint32_t size, std::uint16_t flags, ReadFn&& read);

  std::unordered_map<BlockHandle, std::uint32_t> states_;  // low 16 flags, high 16 count
  BlockHandle cursor_handle_ = 0;
  int cursor_position_ = 0;
  bool cursor_reading_ = false;
  bool cursor_ok_ = false;
};

// The program's one block store.
extern CDataManger theDataManager;

}  // namespace textcore
