/*
 * Exercises a store of byte blocks reached by numeric handles, using Google Test. The cases follow
 * a block from creation through byte edits, keyed entries and the stored forms, and end with long
 * random runs compared with plain standard containers. Small helpers build a block from bytes,
 * copy its content out and catch what an archive writes, so expectations compare whole byte
 * sequences. Each test makes its own stores, so no state passes between tests; inside a test the
 * order matters, because later lines rely on the handles, flags and reference counts left by
 * earlier ones.
 */
#include "textcore/data_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "textcore/archive.h"

namespace textcore {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that tables can list values such as 0xFF without a narrowing error. Each is cut to
// its low 8 bits.
Bytes Of(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Returns a copy, so the result stays valid after later edits move the block. A handle without
// storage gives an empty vector, which the random test relies on.
Bytes Content(const CDataManger& store, BlockHandle h) {
  auto bytes = store.GetBytes(h);
  return Bytes(bytes.begin(), bytes.end());
}

// A shared block has to receive its bytes at creation because Append refuses it afterwards. With
// kShared the result may be an existing handle whose content is equal, with its reference count
// raised.
BlockHandle BlockWith(CDataManger& store, const Bytes& bytes, std::uint16_t flags = 0) {
  if (flags & BlockFlags::kShared) return store.CreateBlockFrom(flags, bytes);
  BlockHandle h = store.CreateBlock(flags);
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
  // that returns a handle.
  EXPECT_TRUE(store.Append(h, bytes));
  return h;
}

// Stores through an archive into memory and returns the bytes written.
template <typename F>
Bytes StoreWithArchive(F&& f) {
  platform::CMemFile file;
  {
    Archive ar(file, Archive::store);
    f(ar);
    // The archive is closed, and its scope ended, before the file's bytes are read below, so the
    // result holds everything that f stored.
    ar.Close();
  }
  return file.Data();
}

// --- handles, flags and storage -------------------------------------------

TEST(DataManagerHandles, NewBlockHasNoStorageUntilTheFirstInsertion) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(0);
  // Numbering starts at 1, which leaves 0 free to mean "no block".
  EXPECT_EQ(h, 1u);
  // Starting from -1 shows that GetData writes the size even when it returns null.
  int size = -1;
  EXPECT_EQ(store.GetData(h, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(store.GetFlags(h), BlockFlags::kNoStorage);
  ASSERT_TRUE(store.Append(h, Of({1, 2, 3})));
  // The first insertion clears the no-storage bit by itself; the caller does not touch the flags.
  EXPECT_EQ(store.GetFlags(h), 0);
  EXPECT_EQ(store.GetSize(h), 3);
  EXPECT_EQ(Content(store, h), Of({1, 2, 3}));
}

TEST(DataManagerHandles, AppendOfNothingGivesStorageOfSizeZero) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(0x40);
  ASSERT_TRUE(store.Append(h, nullptr, 0));
  // Size 0 with storage and no storage at all are different states: here the pointer is not null,
  // while a newly created block gives null.
  EXPECT_NE(store.GetData(h), nullptr);
  EXPECT_EQ(store.GetSize(h), 0);
  EXPECT_EQ(store.GetFlags(h), 0x40);  // the owner's bit stays
}

TEST(DataManagerHandles, ReleasedHandleNumbersAreNeverIssuedAgain) {
  CDataManger store;
  BlockHandle a = BlockWith(store, Of({1}));
  BlockHandle b = BlockWith(store, Of({2}));
  // Releasing the highest number is the telling case: a store that took the next number from its
  // current last block would hand b out again.
  store.ReleaseBlock(b);  // the newest handle, with storage
  BlockHandle c = store.CreateBlock(0);
  EXPECT_NE(c, b);
  EXPECT_GT(c, b);
  // The stale handle reaches nothing.
  EXPECT_FALSE(store.IsKnown(b));
  EXPECT_EQ(store.GetData(b), nullptr);
  EXPECT_FALSE(store.Append(b, Of({9})));
  EXPECT_EQ(store.GetSize(c), 0);
  // A block that never had storage does not bring its number back either.
  store.ReleaseBlock(c);
  // c had no storage when it was released, so the numbering cannot depend on storage alone.
  EXPECT_GT(store.CreateBlock(0), c);
  EXPECT_EQ(Content(store, a), Of({1}));
  // The allocator alone keeps to the same rule.
  BlockHandle d = store.AllocateNewBlock(4);
  store.FreeBlock(d);
  EXPECT_GT(store.AllocateNewBlock(4), d);
}

TEST(DataManagerHandles, ReferenceCountsAndUnknownHandles) {
  CDataManger store;
  BlockHandle h = BlockWith(store, Of({7, 7}), BlockFlags::kShared);
  EXPECT_EQ(store.GetRefCount(h), 1);
  EXPECT_EQ(store.GetFlags(h), BlockFlags::kShared);
  // Equal content under kShared finds the existing block: no second block is made and the count
  // goes from 1 to 2. Duplicating a shared block likewise only counts, giving 3, so it takes three
  // releases to remove it.
  BlockHandle again = store.CreateBlockFrom(BlockFlags::kShared, Of({7, 7}));
  EXPECT_EQ(again, h);
  EXPECT_EQ(store.GetRefCount(h), 2);
  EXPECT_EQ(store.DuplicateBlock(h), h);
  EXPECT_EQ(store.GetRefCount(h), 3);
  store.ReleaseBlock(h);
  store.ReleaseBlock(h);
  EXPECT_TRUE(store.IsKnown(h));
  store.ReleaseBlock(h);
  EXPECT_FALSE(store.IsKnown(h));
  EXPECT_EQ(store.GetData(h), nullptr);
  // Neither call has an expectation of its own. Releasing 0 or a number that was never issued must
  // simply do nothing.
  store.ReleaseBlock(0);
  store.ReleaseBlock(12345);
  // On an unknown handle the flag calls answer 0 and the edits answer false; no block comes into
  // being as a side effect.
  EXPECT_EQ(store.GetFlags(12345), 0);
  EXPECT_EQ(store.SetFlags(12345, 8), 0);
  EXPECT_FALSE(store.InsertBytes(12345, 0, "x", 1));
  EXPECT_FALSE(store.SetSize(12345, 3));
  EXPECT_FALSE(store.Empty(12345, true));
}

TEST(DataManagerHandles, DuplicateGivesAnIndependentCopy) {
  CDataManger store;
  BlockHandle a = BlockWith(store, Of({1, 2, 3}), 0x100);
  // Without kShared a duplicate is a new block with its own number and a copy of bytes and flags,
  // so the append to b below leaves a as it was.
  BlockHandle b = store.DuplicateBlock(a);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(store.SameContent(a, b));
  EXPECT_EQ(store.GetFlags(b), 0x100);
  store.Append(b, Of({4}));
  EXPECT_FALSE(store.SameContent(a, b));
  EXPECT_EQ(Content(store, a), Of({1, 2, 3}));
  // Null data or a length of 0 creates nothing and answers 0, unlike CreateBlock, which gives a
  // handle without storage.
  EXPECT_EQ(store.CreateBlockFrom(0, nullptr, 3), 0u);
  EXPECT_EQ(store.CreateBlockFrom(0, "abc", 0), 0u);
}

TEST(DataManagerHandles, StorageFlagFollowsTheStorageWhateverTheCaller) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(0);
  store.SetFlags(h, BlockFlags::kKeyed);  // would clear "no storage"
  // The store keeps the no-storage bit in step with the real storage. Callers can set and clear
  // the other bits, but in this one their value is overridden in both directions.
  EXPECT_EQ(store.GetFlags(h), BlockFlags::kKeyed | BlockFlags::kNoStorage);
  ASSERT_TRUE(store.Append(h, Of({5})));
  store.AddFlags(h, BlockFlags::kNoStorage);  // would claim none
  EXPECT_EQ(store.GetFlags(h), BlockFlags::kKeyed);
  ASSERT_TRUE(store.Append(h, Of({6})));
  EXPECT_EQ(Content(store, h), Of({5, 6}));
  EXPECT_EQ(store.RemoveFlags(h, BlockFlags::kKeyed), BlockFlags::kKeyed);
  EXPECT_EQ(store.GetFlags(h), 0);
}

TEST(DataManagerHandles, AdoptGivesAllocatorBlocksAState) {
  CDataManger store;
  BlockHandle shared = BlockWith(store, Of({1, 2}), BlockFlags::kShared);
  // The allocator hands out storage without flags or a reference count. AdoptBlock adds those, so
  // the bytes can be filled in directly first.
  BlockHandle raw = store.AllocateNewBlock(2);
  std::uint8_t* data = store.FindBlock(raw);
  data[0] = 1;
  data[1] = 2;
  // The raw bytes equal those of the shared block, so adopting returns that block's handle, raises
  // its count to 2 and frees the raw storage.
  EXPECT_EQ(store.AdoptBlock(BlockFlags::kShared, raw), shared);
  EXPECT_EQ(store.GetRefCount(shared), 2);
  EXPECT_EQ(store.FindBlock(raw), nullptr);
  BlockHandle raw2 = store.AllocateNewBlock(1);
  // Nothing is looked up without kShared: the block keeps its number and starts with one
  // reference.
  EXPECT_EQ(store.AdoptBlock(0x10, raw2), raw2);
  EXPECT_EQ(store.GetFlags(raw2), 0x10);
  EXPECT_EQ(store.GetRefCount(raw2), 1);
  EXPECT_EQ(store.AdoptBlock(0x10, raw2), 0u);  // already has a state
  EXPECT_EQ(store.AdoptBlock(0, 999), 0u);      // no storage
}

// --- byte edits ------------------------------------------------------------

TEST(DataManagerBytes, DeleteReplaceAndInsertOnKnownBytes) {
  CDataManger store;
  // The letters A to F, so each expected row can be read as text: 0x78 to 0x7A are x to z, and
  // 0x70, 0x71 are p, q.
  const Bytes abcdef = Of({0x41, 0x42, 0x43, 0x44, 0x45, 0x46});
  struct Case {
    const char* what;
    std::function<bool(CDataManger&, BlockHandle)> edit;
    Bytes expected;
  };
  // Counts that run past the end are clamped: replacing 9 at offset 4 of 6 bytes removes only E
  // and F. Offsets past the end are filled up for an insertion: at offset 8, two zeros go in first
  // and the result has 9 bytes. A null source inserts zeros.
  const std::vector<Case> cases = {
      {"delete 2 at 1", [](CDataManger& s, BlockHandle h) { return s.DeleteBytes(h, 1, 2); },
       Of({0x41, 0x44, 0x45, 0x46})},
      {"delete 10 at 4", [](CDataManger& s, BlockHandle h) { return s.DeleteBytes(h, 4, 10); },
       Of({0x41, 0x42, 0x43, 0x44})},
      {"replace 1 at 2 by 3", [](CDataManger& s, BlockHandle h) { return s.ReplaceBytes(h, 2, 1, "xyz", 3); },
       Of({0x41, 0x42, 0x78, 0x79, 0x7A, 0x44, 0x45, 0x46})},
      {"replace 1 at 2 by none", [](CDataManger& s, BlockHandle h) { return s.ReplaceBytes(h, 2, 1, nullptr, 0); },
       Of({0x41, 0x42, 0x44, 0x45, 0x46})},
      {"replace 3 at 1 by 1", [](CDataManger& s, BlockHandle h) { return s.ReplaceBytes(h, 1, 3, "z", 1); },
       Of({0x41, 0x7A, 0x45, 0x46})},
      {"replace 9 at 4 by 2 (clamped)", [](CDataManger& s, BlockHandle h) { return s.ReplaceBytes(h, 4, 9, "pq", 2); },
       Of({0x41, 0x42, 0x43, 0x44, 0x70, 0x71})},
      {"replace at the end inserts", [](CDataManger& s, BlockHandle h) { return s.ReplaceBytes(h, 6, 2, "!", 1); },
       Of({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x21})},
      {"insert 2 at 0", [](CDataManger& s, BlockHandle h) { return s.InsertBytes(h, 0, "01", 2); },
       Of({0x30, 0x31, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46})},
      {"insert zeros at 3", [](CDataManger& s, BlockHandle h) { return s.InsertBytes(h, 3, nullptr, 2); },
       Of({0x41, 0x42, 0x43, 0, 0, 0x44, 0x45, 0x46})},
      {"insert past the end fills the gap with zeros",
       [](CDataManger& s, BlockHandle h) { return s.InsertBytes(h, 8, "z", 1); },
       Of({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0, 0, 0x7A})},
      {"set size smaller", [](CDataManger& s, BlockHandle h) { return s.SetSize(h, 2); }, Of({0x41, 0x42})},
      {"set size larger", [](CDataManger& s, BlockHandle h) { return s.SetSize(h, 8); },
       Of({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0, 0})},
      {"set size 0", [](CDataManger& s, BlockHandle h) { return s.SetSize(h, 0); }, Bytes{}},
      {"empty with shrink", [](CDataManger& s, BlockHandle h) { return s.Empty(h, true); }, Bytes{}},
  };
  for (const Case& c : cases) {
    // A fresh block for each case, so the rows do not depend on their order.
    BlockHandle h = BlockWith(store, abcdef);
    EXPECT_TRUE(c.edit(store, h)) << c.what;
    EXPECT_EQ(Content(store, h), c.expected) << c.what;
    store.ReleaseBlock(h);
  }
}

TEST(DataManagerBytes, RefusedEditsChangeNothing) {
  CDataManger store;
  const Bytes abc = Of({0x41, 0x42, 0x43});
  // Sharers see one block, so an edit through one handle would change it for the others. Every
  // edit tried here is refused and the bytes are compared afterwards.
  BlockHandle shared = BlockWith(store, abc, BlockFlags::kShared);
  EXPECT_FALSE(store.InsertBytes(shared, 0, "x", 1));
  EXPECT_FALSE(store.ReplaceBytes(shared, 0, 1, "x", 1));
  EXPECT_FALSE(store.DeleteBytes(shared, 0, 1));
  EXPECT_FALSE(store.Append(shared, Of({1})));
  EXPECT_FALSE(store.Empty(shared, false));
  EXPECT_EQ(Content(store, shared), abc);

  BlockHandle h = BlockWith(store, abc);
  // Offset 3 is the size of the block. Insertion is possible there, but there is no byte to
  // delete, so a deletion of 1 fails.
  EXPECT_FALSE(store.DeleteBytes(h, 3, 1));   // at the end
  EXPECT_FALSE(store.DeleteBytes(h, -1, 1));  // negative
  EXPECT_FALSE(store.InsertBytes(h, -2, "x", 1));
  EXPECT_FALSE(store.InsertBytes(h, 0, "x", -1));
  EXPECT_FALSE(store.ReplaceBytes(h, 1, -1, "x", 1));
  // The offset itself is within the limit, but with the byte added the block would be larger than
  // the maximum, so nothing is allocated or filled.
  EXPECT_FALSE(store.InsertBytes(h, CStorageAllocer::kMaxBlockSize, "x", 1));
  // Deleting no bytes succeeds and changes nothing; only the negative or out-of-range requests
  // above are failures.
  EXPECT_TRUE(store.DeleteBytes(h, 1, 0));
  EXPECT_EQ(Content(store, h), abc);
  BlockHandle none = store.CreateBlock(0);
  // Without storage there is nothing to delete, which is an error, while emptying such a block is
  // already fulfilled and succeeds.
  EXPECT_FALSE(store.DeleteBytes(none, 0, 1));
  EXPECT_TRUE(store.Empty(none, true));
}

TEST(DataManagerBytes, SourceInsideTheSameBlockSurvivesTheMove) {
  CDataManger store;
  BlockHandle h = BlockWith(store, Of({1, 2, 3, 4}));
  // The reserve is the slack added when storage grows; 0 asks for none. The qualified name calls
  // the base class's version directly.
  store.CStorageAllocer::SetGrowReserve(h, 0);
  // The block must reallocate; the source pointer points into it.
  ASSERT_TRUE(store.InsertBytes(h, 0, store.GetData(h), 4));
  EXPECT_EQ(Content(store, h), Of({1, 2, 3, 4, 1, 2, 3, 4}));
  // The source is bytes 4 to 7, behind the replaced byte. Replacing 1 byte by 4 shifts them by 3,
  // so they must be taken before the tail moves: 1 2 3 4, then the old bytes from offset 1 on, 11
  // in all.
  ASSERT_TRUE(store.ReplaceBytes(h, 0, 1, store.GetData(h) + 4, 4));
  EXPECT_EQ(Content(store, h), Of({1, 2, 3, 4, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(DataManagerBytes, GrowingBySmallStepsReallocatesOncePerReserve) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(0);
  // The setter returns the previous reserve. On a block without storage it also creates storage of
  // size 0, which is why the next line finds 8 allocated bytes, the header alone.
  EXPECT_EQ(store.SetGrowReserve(h, 150), CStorageAllocer::kDefaultReserve);
  EXPECT_EQ(store.GetAllocatedSize(h), 8);  // storage of size 0
  int reallocations = 0;
  const std::uint8_t* last = store.GetData(h);
  for (int i = 0; i < 1500; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(store.Append(h, &b, 1));
    // A move shows as a changed data address. Storage that grows at the same address is not
    // counted.
    if (store.GetData(h) != last) {
      ++reallocations;
      last = store.GetData(h);
    }
  }
  // Each growth leaves room for 150 further bytes, so it serves 151 appends, and 1500 appends need
  // 10 growths. One growth per append would give up to 1500 moves.
  EXPECT_LE(reallocations, 11);
  // Allocation minus the 8 header bytes minus the size is the slack, which must not exceed the
  // reserve.
  EXPECT_EQ(store.GetAllocatedSize(h) - 8 - store.GetSize(h) <= 150, true);
  // Deleting most of it gives memory back.
  ASSERT_TRUE(store.SetSize(h, 10));
  EXPECT_LE(store.GetAllocatedSize(h), 8 + 10 + 150);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(store.GetBytes(h)[static_cast<std::size_t>(i)], i);
}

// A block appended to without end (the layout's attribute records) is
// copied a bounded number of times per byte when it grows in proportion to
// its size: with a fixed reserve the copies grow with the square of the size.
TEST(DataManagerBytes, ProportionalGrowthCopiesEachByteAFewTimes) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(0);
  store.SetGrowReserve(h, 100);
  // Returns the previous setting, so false here shows that proportional growth is off by default;
  // the call that switches it off later returns true.
  EXPECT_FALSE(store.SetProportionalGrowth(h, true));
  long long copied = 0;
  const std::uint8_t* last = store.GetData(h);
  const std::vector<std::uint8_t> piece(37, 0x5A);
  for (int i = 0; i < 20000; ++i) {
    const int before = store.GetSize(h);
    ASSERT_TRUE(store.Append(h, piece));
    if (store.GetData(h) != last) {
      // A move copies what the block held before the append, so that size is added and not the new
      // one.
      copied += before;
      last = store.GetData(h);
    }
  }
  const int size = store.GetSize(h);
  EXPECT_EQ(size, 20000 * 37);
  // Growing by a quarter makes the sizes at successive moves a geometric series: 1 + 0.8 + 0.64
  // and so on comes to 5 times the last size, here at most 3,700,000 bytes. With a fixed reserve
  // of 100 every third append would move the block, about 2.5 billion bytes in total.
  EXPECT_LE(copied, 5LL * size);
  // The slack stays within a quarter of the size.
  EXPECT_LE(store.GetAllocatedSize(h) - 8 - size, size / 4 + 100);
  const auto bytes = store.GetBytes(h);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0x5A; }));
  // Cut to a tenth, the block gives its memory back; cut a little, it keeps it.
  ASSERT_TRUE(store.SetSize(h, size - 1000));
  EXPECT_EQ(store.GetData(h), last);
  ASSERT_TRUE(store.SetSize(h, size / 10));
  // With 740,000 bytes before the cut, the bound is 8 + 74,000 + 18,500 + 1 = 92,509: the header,
  // the new size, a quarter of it as slack and one for rounding.
  EXPECT_LE(store.GetAllocatedSize(h), 8 + size / 10 + size / 40 + 1);
  // Switched off, the fixed reserve rules again.
  EXPECT_TRUE(store.SetProportionalGrowth(h, false));
  ASSERT_TRUE(store.Append(h, piece));
  // The larger slack allowed under proportional growth must be gone after the next append, not
  // only kept from growing.
  EXPECT_LE(store.GetAllocatedSize(h) - 8 - store.GetSize(h), 100);
}

// A block given room for what is to come (the layout's attribute records,
// as the lines still to lay out are expected to need) grows into it in
// place, keeps it when cut, and grows past it and gives memory back as
// before once the room is taken away; its bytes read as they were written
// and bytes that come into view again are zero. Both ways of growing.
TEST(DataManagerBytes, RoomIsGrownIntoInPlaceAndKeptUntilTakenAway) {
  for (const bool proportional : {true, false}) {
    SCOPED_TRACE(proportional ? "in proportion" : "fixed reserve");
    CDataManger store;
    BlockHandle h = store.CreateBlock(0);
    store.SetGrowReserve(h, 100);
    store.SetProportionalGrowth(h, proportional);
    const int room = 2 * 1024 * 1024;
    ASSERT_TRUE(store.SetRoom(h, room));
    // Room is capacity, not content: the size stays 0 and appended bytes start at offset 0.
    EXPECT_EQ(store.GetSize(h), 0);
    const std::uint8_t* data = store.GetData(h);
    std::vector<std::uint8_t> written;
    // Fills the room with whole pieces: 56,679 of them make 2,097,123 of the 2,097,152 bytes, so
    // the last 29 stay unused and the block never has to grow past its room here.
    for (int i = 0; static_cast<int>(written.size()) + 37 <= room; ++i) {
      std::vector<std::uint8_t> piece(37, static_cast<std::uint8_t>(i));
      ASSERT_TRUE(store.Append(h, piece));
      written.insert(written.end(), piece.begin(), piece.end());
    }
    // The address taken before the first append still holds, so none of the appends moved the
    // block.
    EXPECT_EQ(store.GetData(h), data);
    EXPECT_EQ(store.GetAllocatedSize(h), 8 + room);
    // Cut to almost nothing, it keeps its room; grown again, the new bytes
    // are zero.
    ASSERT_TRUE(store.SetSize(h, 50));
    EXPECT_EQ(store.GetAllocatedSize(h), 8 + room);
    ASSERT_TRUE(store.SetSize(h, 5000));
    EXPECT_EQ(store.GetData(h), data);
    // Bytes 50 to 4999 held non-zero pieces before the cut. Reading zeros there shows that growing
    // again clears old bytes and does not just uncover them.
    for (int i = 0; i < 5000; ++i)
      ASSERT_EQ(store.GetBytes(h)[static_cast<std::size_t>(i)], i < 50 ? written[static_cast<std::size_t>(i)] : 0) << i;
    // Past its room it grows as any block does.
    ASSERT_TRUE(store.SetSize(h, room + 1000));
    EXPECT_GE(store.GetAllocatedSize(h), 8 + room + 1000);
    // The last byte of the enlarged block, well past what was written, must be zero too.
    EXPECT_EQ(store.GetBytes(h)[room + 999], 0);
    // Without room, a cut block gives its memory back.
    EXPECT_TRUE(store.SetRoom(h, 0));
    ASSERT_TRUE(store.SetSize(h, 10));
    EXPECT_LE(store.GetAllocatedSize(h), 8 + 10 + 100);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(store.GetBytes(h)[static_cast<std::size_t>(i)], written[static_cast<std::size_t>(i)]);
  }
  CDataManger store;
  // The room must lie between 0 and the maximum block size; one step outside on either side is
  // refused.
  EXPECT_FALSE(store.SetRoom(store.AllocateNewBlock(4), -1));
  EXPECT_FALSE(store.SetRoom(store.AllocateNewBlock(4), CStorageAllocer::kMaxBlockSize + 1));
}

TEST(DataManagerBytes, AllocatorHeaderSizeStaysInsideTheAllocation) {
  CDataManger store;
  BlockHandle h = store.AllocateNewBlock(4);
  // 4 bytes of data and 8 of header.
  EXPECT_EQ(store.GetAllocatedSize(h), 12);
  // The last argument says whether the storage may grow. With false only sizes that fit the 4
  // allocated bytes are accepted, so 5 fails and 2 succeeds; with true the size of 100 is reached
  // by enlarging.
  EXPECT_FALSE(store.SetBlockSize(h, 5, false));
  EXPECT_TRUE(store.SetBlockSize(h, 2, false));
  EXPECT_EQ(store.GetBlockSize(h), 2);
  EXPECT_TRUE(store.SetBlockSize(h, 100, true));
  EXPECT_EQ(store.GetBlockSize(h), 100);
  EXPECT_EQ(store.FindHandle(store.FindBlock(h)), h);
  // Only the exact start of a block's data maps back to its handle; a pointer into the middle
  // gives 0.
  EXPECT_EQ(store.FindHandle(store.FindBlock(h) + 1), 0u);
  // Bytes that come into view are zero.
  for (std::uint8_t b : std::span(store.FindBlock(h), 100)) EXPECT_EQ(b, 0);
}

// --- keyed entries ---------------------------------------------------------

TEST(DataManagerKeyed, EntriesAndMarkersHaveTheStoredLayout) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(BlockFlags::kKeyed);
  ASSERT_TRUE(store.SetEntry(h, 7, "abc", 3, true));
  // An entry is a 2-byte key, a 2-byte length and then the data, with both numbers stored low byte
  // first: key 7 and length 3 take 7 bytes with "abc".
  EXPECT_EQ(Content(store, h), Of({0x07, 0x00, 0x03, 0x00, 'a', 'b', 'c'}));
  // Null data with length 1 writes a marker: the length field holds 0xFFFE and no data follows, so
  // the entry is 4 bytes long.
  ASSERT_TRUE(store.SetEntry(h, 9, nullptr, 1, true));
  EXPECT_EQ(Content(store, h), Of({0x07, 0x00, 0x03, 0x00, 'a', 'b', 'c', 0x09, 0x00, 0xFE, 0xFF}));
  // A non-null start value, never dereferenced, so the null found below must have been written by
  // GetEntry.
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(1);
  EXPECT_EQ(store.GetEntry(h, 9, &data), 0xFFFE);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(store.GetEntry(h, 7, &data), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 3), "abc");
  ASSERT_TRUE(store.DeleteEntry(h, 7));
  EXPECT_EQ(Content(store, h), Of({0x09, 0x00, 0xFE, 0xFF}));
  EXPECT_FALSE(store.DeleteEntry(h, 7));
}

TEST(DataManagerKeyed, SettingDeletingAndRefusing) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(BlockFlags::kKeyed);
  EXPECT_FALSE(store.SetEntry(h, 1, "a", 1, false));  // no create
  ASSERT_TRUE(store.SetEntry(h, 1, "a", 1, true));
  ASSERT_TRUE(store.SetEntry(h, 2, "hello", 5, true));
  ASSERT_TRUE(store.SetEntry(h, 3, nullptr, 1, true));
  ASSERT_TRUE(store.SetEntry(h, 2, "HELLO", 5, false));  // same length: in place
  ASSERT_TRUE(store.SetEntry(h, 2, "hi", 2, false));     // shorter
  ASSERT_TRUE(store.SetEntry(h, 1, "longer", 6, false));
  // Changing a length moves the later entries but keeps their order: 10 bytes for key 1, 6 for key
  // 2 and 4 for the marker.
  EXPECT_EQ(Content(store, h), Of({1, 0, 6, 0, 'l', 'o', 'n', 'g', 'e', 'r', 2, 0, 2, 0, 'h', 'i', 3, 0, 0xFE, 0xFF}));
  // An entry keeps its kind. Data cannot replace a marker, nor a marker data, unless the entry is
  // deleted first.
  EXPECT_FALSE(store.SetEntry(h, 3, "x", 1, true));      // data on a marker
  EXPECT_FALSE(store.SetEntry(h, 2, nullptr, 1, true));  // no data on a data entry
  // 0xFFFD in the length field reads back as a marker, so it cannot also be the length of real
  // data.
  EXPECT_FALSE(store.SetEntry(h, 4, "x", 0xFFFD, true));
  EXPECT_TRUE(store.SetEntry(h, 2, "x", 0, false));  // length 0 deletes
  EXPECT_EQ(store.GetEntry(h, 2), 0);
  EXPECT_EQ(store.GetEntry(h, 1), 6);

  // These bytes have the form of an entry, but the keyed calls go by the kKeyed flag and not by
  // the content, so nothing is found or set.
  BlockHandle plain = BlockWith(store, Of({1, 0, 1, 0, 'x'}));
  EXPECT_FALSE(store.SetEntry(plain, 5, "a", 1, true));  // not keyed
  EXPECT_EQ(store.GetEntry(plain, 1), 0);
  BlockHandle shared = BlockWith(store, Of({1, 0, 1, 0, 'x'}), BlockFlags::kKeyed | BlockFlags::kShared);
  EXPECT_FALSE(store.SetEntry(shared, 1, "y", 1, false));
  EXPECT_EQ(Content(store, shared), Of({1, 0, 1, 0, 'x'}));
}

TEST(DataManagerKeyed, EntryReadsRespectTheCapacity) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(BlockFlags::kKeyed);
  std::string text(250, 'q');
  ASSERT_TRUE(store.SetEntry(h, 1, text.data(), 250, true));
  ASSERT_TRUE(store.SetEntry(h, 2, "name\0junk", 9, true));
  ASSERT_TRUE(store.SetEntry(h, 3, nullptr, 1, true));

  std::string out = "unchanged";
  // The 250-byte entry is too long for the string read: the answer is 0 and out keeps its former
  // text.
  EXPECT_EQ(store.GetEntryString(h, 1, out), 0);
  EXPECT_EQ(out, "unchanged");
  // The return value is the stored length of 9, while the text ends at the first zero byte. The
  // two differ when bytes follow the terminator.
  EXPECT_EQ(store.GetEntryString(h, 2, out), 9);
  EXPECT_EQ(out, "name");

  std::uint8_t small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // A short buffer receives the first bytes that fit, and the result is the number copied, not the
  // entry's length of 250.
  EXPECT_EQ(store.GetEntryBytes(h, 1, small), 4);
  EXPECT_EQ(small[3], 'q');
  std::uint8_t wide[12];
  std::fill(std::begin(wide), std::end(wide), 0xAA);
  EXPECT_EQ(store.GetEntryBytes(h, 2, wide), 9);
  // The 9 bytes fill indexes 0 to 8, and the rest of the buffer is zeroed, so the 0xAA fill must
  // be gone.
  EXPECT_EQ(wide[9], 0);
  EXPECT_EQ(wide[11], 0);
  std::uint8_t marker[4] = {};
  // A marker has no data of its own, so the read supplies a 4-byte value: 1 for 0xFFFE, and 0 for
  // 0xFFFD as checked in the next test.
  EXPECT_EQ(store.GetEntryBytes(h, 3, marker), 4);
  EXPECT_EQ(marker[0], 1);
  // A marker read into a larger record leaves nothing stale behind its value.
  std::uint8_t record[8];
  std::fill(std::begin(record), std::end(record), 0xAA);
  EXPECT_EQ(store.GetEntryBytes(h, 3, record), 4);
  EXPECT_EQ(Bytes(std::begin(record), std::end(record)), Of({1, 0, 0, 0, 0, 0, 0, 0}));
  std::uint8_t two[2] = {0xAA, 0xAA};
  EXPECT_EQ(store.GetEntryBytes(h, 3, std::span(two)), 2);  // a marker into a short buffer
  EXPECT_EQ(store.GetEntryBytes(h, 42, wide), 0);
}

TEST(DataManagerKeyed, WalksStopAtTheEndOfADamagedBlock) {
  CDataManger store;
  struct Case {
    const char* what;
    Bytes block;
    std::uint16_t key;
    int expected;
  };
  // Each row breaks the walk in its own place. In the second, the first entry ends at offset 5 and
  // the next claims 0x7FFF bytes where one is left, so key 2 is not found. Three stray bytes are
  // too few for a 4-byte header. A length of 0 still steps over its header, so the walk reaches
  // key 2.
  const std::vector<Case> cases = {
      {"length past the end", Of({1, 0, 9, 0, 'a', 'b'}), 1, 0},
      {"second entry past the end", Of({1, 0, 1, 0, 'a', 2, 0, 0xFF, 0x7F, 'b'}), 2, 0},
      {"first entry fine before a damaged one", Of({1, 0, 1, 0, 'a', 2, 0, 0xFF, 0x7F}), 1, 1},
      {"three stray bytes", Of({1, 0, 1, 0, 'a', 2, 0, 0}), 2, 0},
      {"other marker", Of({5, 0, 0xFD, 0xFF}), 5, 0xFFFD},
      {"zero-length entry is stepped over", Of({1, 0, 0, 0, 2, 0, 1, 0, 'z'}), 2, 1},
  };
  for (const Case& c : cases) {
    BlockHandle h = BlockWith(store, c.block, BlockFlags::kKeyed);
    const std::uint8_t* data = nullptr;
    EXPECT_EQ(store.GetEntry(h, c.key, &data), c.expected) << c.what;
    std::uint8_t buffer[8];
    // The result is not compared; the call only has to cope with the damaged block.
    store.GetEntryBytes(h, c.key, buffer);
    // Setting a key behind the damage appends a new entry at the end.
    EXPECT_TRUE(store.SetEntry(h, 77, "n", 1, true)) << c.what;
    // The new entry takes 4 bytes of header and 1 of data. The damaged bytes stay in front of it
    // instead of being cut off.
    EXPECT_EQ(store.GetSize(h), static_cast<int>(c.block.size()) + 5) << c.what;
    store.ReleaseBlock(h);
  }
  std::uint8_t marker[4] = {9, 9, 9, 9};
  BlockHandle h = BlockWith(store, Of({5, 0, 0xFD, 0xFF}), BlockFlags::kKeyed);
  EXPECT_EQ(store.GetEntryBytes(h, 5, marker), 4);
  EXPECT_EQ(marker[0], 0);
}

// --- the serialised form of one block ---------------------------------------

TEST(DataManagerRecord, NoBlockIsWrittenAsAllOnesAndLoadsAsZero) {
  CDataManger store;
  Bytes out;
  store.StoreHandleBytes(0, out);
  // A record is a 4-byte size, 2 bytes of flags and then the content. The size 0xFFFFFFFF stands
  // for no block.
  EXPECT_EQ(out, Of({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  BlockHandle none = store.CreateBlock(0x20);
  out.clear();
  store.StoreHandleBytes(none, out);
  // A handle without storage is written just like handle 0, so its flag 0x20 is not kept.
  EXPECT_EQ(out, Of({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));

  BlockHandle held = BlockWith(store, Of({1, 2}));
  // Loading "no block" lets go of what the handle held and sets it to 0. The 6 is the number of
  // bytes consumed. The handle without storage still exists, yet the count below is 0, because
  // only blocks with storage are counted.
  EXPECT_EQ(store.LoadHandleBytes(held, out), 6);
  EXPECT_EQ(held, 0u);
  EXPECT_EQ(store.BlockCount(), 0);
}

TEST(DataManagerRecord, ArchiveRoundTripOfSeveralBlocks) {
  CDataManger store;
  BlockHandle a = BlockWith(store, Of({0x41, 0x42, 0x43}), 0x0108);
  BlockHandle empty = store.CreateBlock(0x10);
  store.Append(empty, nullptr, 0);  // storage of size 0
  BlockHandle none = store.CreateBlock(0);
  BlockHandle zero = 0;
  const Bytes bytes = StoreWithArchive([&](Archive& ar) {
    EXPECT_TRUE(store.SerializeHandle(a, ar));
    EXPECT_TRUE(store.SerializeHandle(empty, ar));
    EXPECT_TRUE(store.SerializeHandle(none, ar));
    EXPECT_TRUE(store.SerializeHandle(zero, ar));
  });
  // The flags 0x0108 appear as 0x08, 0x01, low byte first. The empty block has size 0 and keeps
  // its flags, unlike the two "no block" records after it.
  EXPECT_EQ(bytes, Of({3,    0,    0,    0,    0x08, 0x01, 0x41, 0x42, 0x43,  //
                       0,    0,    0,    0,    0x10, 0x00,                    //
                       0xFF, 0xFF, 0xFF, 0xFF, 0,    0,                       //
                       0xFF, 0xFF, 0xFF, 0xFF, 0,    0}));

  CDataManger other;
  platform::CMemFile file(bytes);
  Archive ar(file, Archive::load);
  // Records carry no handle numbers, so loading has to follow the order of storing.
  BlockHandle la = 0, lempty = 0, lnone = 0, lzero = 0;
  ASSERT_TRUE(other.SerializeHandle(la, ar));
  ASSERT_TRUE(other.SerializeHandle(lempty, ar));
  ASSERT_TRUE(other.SerializeHandle(lnone, ar));
  ASSERT_TRUE(other.SerializeHandle(lzero, ar));
  EXPECT_EQ(Content(other, la), Of({0x41, 0x42, 0x43}));
  EXPECT_EQ(other.GetFlags(la), 0x0108);
  // A block of size 0 comes back as a handle without storage.
  EXPECT_NE(lempty, 0u);
  EXPECT_EQ(other.GetFlags(lempty), 0x10 | BlockFlags::kNoStorage);
  EXPECT_EQ(lnone, 0u);
  EXPECT_EQ(lzero, 0u);
}

TEST(DataManagerRecord, LoadingIntoAHeldHandleReplacesItsContent) {
  CDataManger store;
  BlockHandle held = BlockWith(store, Of({9, 9, 9, 9, 9}), 0x40);
  const Bytes record = Of({2, 0, 0, 0, 0x08, 0x00, 0x61, 0x62});
  EXPECT_EQ(store.LoadHandleBytes(held, record), 8);
  // The handle keeps its number, so other holders of the number see the new content. The flags
  // come from the record as well: 0x08 replaces 0x40 and is not added to it.
  EXPECT_EQ(held, 1u);
  EXPECT_EQ(Content(store, held), Of({0x61, 0x62}));
  EXPECT_EQ(store.GetFlags(held), 0x08);
  // Into a handle that exists without storage: it is filled.
  BlockHandle bare = store.CreateBlock(0);
  EXPECT_EQ(store.LoadHandleBytes(bare, record), 8);
  EXPECT_EQ(Content(store, bare), Of({0x61, 0x62}));
  // A shared block held by others is left to them.
  BlockHandle shared = BlockWith(store, Of({5}), BlockFlags::kShared);
  // Raises the count to 2. Loading through one of the two references drops that reference and
  // gives a new block, so the other holder keeps its bytes and a count of 1.
  store.DuplicateBlock(shared);
  BlockHandle mine = shared;
  EXPECT_EQ(store.LoadHandleBytes(mine, record), 8);
  EXPECT_NE(mine, shared);
  EXPECT_EQ(Content(store, shared), Of({5}));
  EXPECT_EQ(store.GetRefCount(shared), 1);
  // A record claiming the shared flag loads as a private, filled block.
  BlockHandle loaded = 0;
  // The shared bit 0x04 is dropped on loading. Kept, it would mark a block as shared that was
  // never matched against the others.
  EXPECT_EQ(store.LoadHandleBytes(loaded, Of({1, 0, 0, 0, 0x04, 0x00, 0x7A})), 7);
  EXPECT_EQ(Content(store, loaded), Of({0x7A}));
  EXPECT_EQ(store.GetFlags(loaded), 0);
}

TEST(DataManagerRecord, TruncatedOrLyingRecordsChangeNothing) {
  CDataManger store;
  BlockHandle held = BlockWith(store, Of({1, 2, 3}), 0x08);
  const Bytes good = Of({4, 0, 0, 0, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4});
  // Compared at the end to show that a failed load does not use up a handle number either.
  const int before = static_cast<int>(store.LastHandle());
  // Tries the 10-byte record cut to each length from 0 to 9, so the cut falls in the size, in the
  // flags and in the content.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The loader may change the handle passed to it, so it gets a copy and held stays the
    // reference value.
    BlockHandle h = held;
    EXPECT_EQ(store.LoadHandleBytes(h, std::span(good.data(), n)), -1) << n;
    EXPECT_EQ(h, held);
    BlockHandle fresh = 0;
    EXPECT_EQ(store.LoadHandleBytes(fresh, std::span(good.data(), n)), -1) << n;
    EXPECT_EQ(fresh, 0u);
  }
  // The sizes claimed are 0xFFFFFFFE, 0x80000000 and 0x00100000. They must be checked against the
  // bytes present before storage is allocated or the old block is given up.
  const std::vector<Bytes> lying = {
      Of({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 1, 2}),  // almost "none"
      Of({0x00, 0x00, 0x00, 0x80, 0, 0}),        // negative as a signed size
      Of({0x00, 0x00, 0x10, 0x00, 0, 0, 1}),     // 1 MiB claimed, 1 byte there
  };
  for (const Bytes& record : lying) {
    BlockHandle h = held;
    EXPECT_EQ(store.LoadHandleBytes(h, record), -1);
    EXPECT_EQ(h, held);
  }
  EXPECT_EQ(Content(store, held), Of({1, 2, 3}));
  EXPECT_EQ(store.GetFlags(held), 0x08);
  EXPECT_EQ(static_cast<int>(store.LastHandle()), before);
  // A start offset of 99 lies beyond the 10 bytes of the record and fails like a truncated one.
  EXPECT_EQ(store.LoadHandleBytes(held, good, 99), -1);
}

TEST(DataManagerRecord, TruncatedRecordThroughAnArchive) {
  CDataManger store;
  BlockHandle held = BlockWith(store, Of({1, 2, 3}));
  {
    // The bytes are missing: refused before anything changes.
    platform::CMemFile file(Of({4, 0, 0, 0, 0x00, 0x00, 0xA1, 0xA2}));
    Archive ar(file, Archive::load);
    // Size and flags can be read in full, but 4 bytes are claimed and 2 are there. That is
    // reported by the return value, whereas an incomplete header throws; callers have to handle
    // both.
    EXPECT_FALSE(store.SerializeHandle(held, ar));
    EXPECT_EQ(Content(store, held), Of({1, 2, 3}));
  }
  {
    // Size and flags are missing: the archive's end-of-file error.
    platform::CMemFile file(Of({4, 0, 0}));
    Archive ar(file, Archive::load);
    EXPECT_THROW(store.SerializeHandle(held, ar), CArchiveException);
    EXPECT_EQ(Content(store, held), Of({1, 2, 3}));
  }
}

// --- whole-store form and the sequential cursor ------------------------------

TEST(DataManagerWholeStore, RoundTripKeepsBlocksStatesAndHandleNumbers) {
  CDataManger store;
  BlockHandle a = BlockWith(store, Of({1, 2, 3}), 0x08);
  BlockHandle b = store.CreateBlock(0x20);
  BlockHandle c = BlockWith(store, Of({4}));
  // A released block must not reappear in the loaded store, which the IsKnown check on c covers.
  store.ReleaseBlock(c);
  store.CStorageAllocer::SetGrowReserve(a, 77);
  const Bytes bytes = StoreWithArchive([&](Archive& ar) { store.Serialize(ar); });

  CDataManger other;
  platform::CMemFile file(bytes);
  Archive ar(file, Archive::load);
  other.Serialize(ar);
  EXPECT_EQ(Content(other, a), Of({1, 2, 3}));
  EXPECT_EQ(other.GetFlags(a), 0x08);
  EXPECT_EQ(other.GetFlags(b), 0x20 | BlockFlags::kNoStorage);
  EXPECT_EQ(other.GetRefCount(b), 1);
  EXPECT_FALSE(other.IsKnown(c));
  // The setter returns the former value, so this reads back the reserve of 77 that travelled with
  // the block.
  EXPECT_EQ(other.CStorageAllocer::SetGrowReserve(a, 10), 77);
  // Numbering goes on above the loaded handles, including b, which has no storage.
  EXPECT_GT(other.CreateBlock(0), b);
}

TEST(DataManagerWholeStore, DamagedFormThrowsTheArchiveError) {
  CDataManger store;
  BlockWith(store, Of({1, 2, 3}));
  const Bytes good = StoreWithArchive([&](Archive& ar) { store.Serialize(ar); });
  std::vector<Bytes> damaged;
  // Each proper prefix of a good form, starting with the empty one, must fail; no cut may pass for
  // a shorter complete store.
  for (std::size_t n = 0; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  Bytes lying = good;
  lying[8] = 0xFF;  // length of the first block
  damaged.push_back(lying);
  Bytes badHeader = good;
  badHeader[12] = 0x40;  // header size larger than the length
  damaged.push_back(badHeader);
  for (const Bytes& bytes : damaged) {
    // A new store for each damaged form, so one failed load cannot influence the next.
    CDataManger other;
    platform::CMemFile file(bytes);
    Archive ar(file, Archive::load);
    EXPECT_THROW(other.Serialize(ar), CArchiveException) << bytes.size();
  }
}

TEST(DataManagerCursor, WritesThenReadsBytesAndStrings) {
  CDataManger store;
  BlockHandle h = store.CreateBlock(0);
  store.BeginWrite(h);
  store.WriteBytes("ab", 2);
  // The length of 5 includes the terminating zero, which ReadString needs to find the end of the
  // text.
  store.WriteBytes("name\0", 5);
  EXPECT_TRUE(store.CursorOk());
  store.BeginRead(h);
  char two[2];
  store.ReadBytes(two, 2);
  EXPECT_EQ(std::string(two, 2), "ab");
  std::string text;
  store.ReadString(text);
  EXPECT_EQ(text, "name");
  EXPECT_TRUE(store.CursorOk());
  // The 7 bytes written are used up by reads of 2 and 5, so one more byte puts the cursor into its
  // failed state. The read itself returns no error; CursorOk has to be asked.
  store.ReadBytes(two, 1);  // nothing left
  EXPECT_FALSE(store.CursorOk());

  BlockHandle noTerminator = BlockWith(store, Of({'x', 'y'}));
  store.BeginRead(noTerminator);
  store.ReadString(text);
  EXPECT_FALSE(store.CursorOk());
  // A string without a terminator is a failure, and the target keeps its old text instead of
  // receiving "xy".
  EXPECT_EQ(text, "name");
  BlockHandle shared = BlockWith(store, Of({1}), BlockFlags::kShared);
  store.BeginWrite(shared);
  store.WriteBytes("z", 1);
  EXPECT_FALSE(store.CursorOk());
}

// --- a long random sequence against a plain model ---------------------------

TEST(DataManagerModel, RandomEditsMatchAPlainMapAndSurviveARoundTrip) {
  // A fixed seed repeats the same sequence on each run, so the step number in a failure message
  // can be found again.
  std::mt19937 rng(48611);
  CDataManger store;
  // Being absent from this map means "no storage", while an empty vector means storage of size 0.
  // The flags map below covers the live handles of both kinds.
  std::map<BlockHandle, Bytes> model;  // blocks with storage
  std::map<BlockHandle, std::uint16_t> flags;
  std::vector<BlockHandle> handles;
  BlockHandle highest = 0;
  auto randomBytes = [&](int n) {
    Bytes b(static_cast<std::size_t>(n));
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  for (int step = 0; step < 30000; ++step) {
    const unsigned op = rng() % 100;
    if (handles.empty() || op < 8) {
      // Gives 0, 0x100, 0x200 or 0x300. None of these contains kShared, whose blocks would refuse
      // the edits that follow.
      const std::uint16_t f = static_cast<std::uint16_t>((rng() % 4) << 8);
      BlockHandle h = store.CreateBlock(f);
      // Compared with the highest number so far, including released ones, so reuse of a number
      // would show here.
      ASSERT_GT(h, highest);
      highest = h;
      handles.push_back(h);
      flags[h] = f;
      continue;
    }
    const BlockHandle h = handles[rng() % handles.size()];
    const bool has = model.count(h) != 0;
    const int size = has ? static_cast<int>(model[h].size()) : 0;
    if (op < 10) {
      store.ReleaseBlock(h);
      model.erase(h);
      flags.erase(h);
      handles.erase(std::find(handles.begin(), handles.end(), h));
      continue;
    }
    if (op < 40) {
      // Reaches up to 2 past the end, so the zero-filled gap is covered as well.
      const int offset = static_cast<int>(rng() % static_cast<unsigned>(size + 3));
      const int count = static_cast<int>(rng() % 20);
      const bool zeros = rng() % 4 == 0;
      Bytes data = zeros ? Bytes(static_cast<std::size_t>(count), 0) : randomBytes(count);
      ASSERT_TRUE(store.InsertBytes(h, offset, zeros ? nullptr : data.data(), count));
      // Holds even if the offset lies past the end: no gap is filled. A block without storage goes
      // on instead. With offset 2 and count 0 it receives storage and two zero bytes, which the
      // model copies by making its entry and resizing it.
      if (count == 0 && has) continue;  // nothing to insert: no change at all
      Bytes& mm = model[h];
      if (offset > static_cast<int>(mm.size())) mm.resize(static_cast<std::size_t>(offset), 0);
      mm.insert(mm.begin() + offset, data.begin(), data.end());
    } else if (op < 60) {
      // A valid offset needs at least one byte, and a remainder by a size of 0 would be undefined.
      if (size == 0) continue;
      const int offset = static_cast<int>(rng() % static_cast<unsigned>(size));
      const int oldCount = 1 + static_cast<int>(rng() % 10);
      const int newCount = 1 + static_cast<int>(rng() % 10);
      Bytes data = randomBytes(newCount);
      ASSERT_TRUE(store.ReplaceBytes(h, offset, oldCount, data.data(), newCount));
      Bytes& mm = model[h];
      // The model clamps in the same way as the store: with size 5 and offset 3, a count of 10
      // removes 2 bytes.
      const int removed = std::min(oldCount, size - offset);
      mm.erase(mm.begin() + offset, mm.begin() + offset + removed);
      mm.insert(mm.begin() + offset, data.begin(), data.end());
    } else if (op < 80) {
      if (size == 0) continue;
      const int offset = static_cast<int>(rng() % static_cast<unsigned>(size));
      const int count = static_cast<int>(rng() % 30);
      ASSERT_TRUE(store.DeleteBytes(h, offset, count));
      Bytes& mm = model[h];
      mm.erase(mm.begin() + offset, mm.begin() + offset + std::min(count, size - offset));
    } else if (op < 90) {
      const int newSize = static_cast<int>(rng() % 200);
      ASSERT_TRUE(store.SetSize(h, newSize));
      // Setting size 0 on a block without storage does not create storage, so no model entry may
      // be made. In the other cases the index operator adds the entry when it is missing.
      if (newSize > 0 || has) model[h].resize(static_cast<std::size_t>(newSize), 0);
    } else if (op < 95) {
      Bytes data = randomBytes(static_cast<int>(rng() % 50));
      // The data can be empty. The append still gives the block storage, and the index operator
      // below adds a matching empty entry.
      ASSERT_TRUE(store.Append(h, data));
      Bytes& mm = model[h];
      mm.insert(mm.end(), data.begin(), data.end());
    } else {
      // Emptying a block without storage leaves it without storage; the clear below would wrongly
      // add it to the model.
      if (!has) continue;
      ASSERT_TRUE(store.Empty(h, rng() % 2 == 0));
      model[h].clear();
    }
    const auto it = model.find(h);
    // Compares only the block just edited, to keep 30,000 steps quick. Damage done to other blocks
    // is found by the full comparison after the loop.
    ASSERT_EQ(Content(store, h), it == model.end() ? Bytes{} : it->second) << "step " << step;
  }
  ASSERT_EQ(store.BlockCount(), static_cast<int>(model.size()));
  for (BlockHandle h : handles) {
    const auto it = model.find(h);
    ASSERT_EQ(Content(store, h), it == model.end() ? Bytes{} : it->second);
    ASSERT_EQ(store.GetFlags(h), flags[h] | (it == model.end() ? BlockFlags::kNoStorage : 0));
  }

  // Every block through its serialised form into a second store.
  const Bytes bytes = StoreWithArchive([&](Archive& ar) {
    for (BlockHandle h : handles) ASSERT_TRUE(store.SerializeHandle(h, ar));
  });
  CDataManger other;
  platform::CMemFile file(bytes);
  Archive ar(file, Archive::load);
  for (BlockHandle h : handles) {
    BlockHandle loaded = 0;
    ASSERT_TRUE(other.SerializeHandle(loaded, ar));
    const auto it = model.find(h);
    if (it == model.end()) {
      // Storage is what decides: a handle without it was written as "no block", so its flags do
      // not come back.
      EXPECT_EQ(loaded, 0u);
    } else {
      EXPECT_EQ(Content(other, loaded), it->second);
      // A block of size 0 loads as a handle without storage, so that bit is masked out before the
      // flags are compared.
      EXPECT_EQ(other.GetFlags(loaded) & ~BlockFlags::kNoStorage, flags[h]);
    }
  }
  // The loads consumed exactly what was stored, so no record was read short or left over.
  EXPECT_EQ(ar.BytesLeft(), 0u);
}

TEST(DataManagerModel, RandomKeyedEntriesMatchAPlainMap) {
  std::mt19937 rng(8);
  CDataManger store;
  BlockHandle h = store.CreateBlock(BlockFlags::kKeyed);
  std::map<std::uint16_t, std::pair<bool, std::string>> model;  // marker?, data
  for (int step = 0; step < 5000; ++step) {
    // With only 24 keys, most steps soon meet an entry that exists, which exercises replacing,
    // refusing and deleting.
    const std::uint16_t key = static_cast<std::uint16_t>(rng() % 24);
    const unsigned op = rng() % 10;
    auto it = model.find(key);
    if (op < 5) {
      // 1 to 40 bytes and never 0, because a length of 0 would delete the entry.
      std::string data(1 + rng() % 40, '\0');
      for (char& c : data) c = static_cast<char>(rng());
      // For op 4 creating is not allowed, so a missing key must fail; an existing entry accepts
      // data unless it is a marker.
      const bool ok = store.SetEntry(h, key, data.data(), static_cast<int>(data.size()), op < 4);
      const bool expected = it == model.end() ? op < 4 : !it->second.first;
      ASSERT_EQ(ok, expected) << step;
      if (ok) model[key] = {false, data};
    } else if (op < 7) {
      const bool ok = store.SetEntry(h, key, nullptr, 1, true);
      // A marker can be set on a missing key or again on a marker, but not over data.
      ASSERT_EQ(ok, it == model.end() || it->second.first) << step;
      if (ok) model[key] = {true, {}};
    } else {
      ASSERT_EQ(store.DeleteEntry(h, key), it != model.end()) << step;
      model.erase(key);
    }
    // All keys are read after each step, since a change of length shifts the entries behind it and
    // a wrong shift would show up under other keys.
    for (std::uint16_t k = 0; k < 24; ++k) {
      const std::uint8_t* data = nullptr;
      const int length = store.GetEntry(h, k, &data);
      auto m = model.find(k);
      if (m == model.end()) {
        ASSERT_EQ(length, 0);
      } else if (m->second.first) {
        ASSERT_EQ(length, 0xFFFE);
      } else {
        ASSERT_EQ(length, static_cast<int>(m->second.second.size()));
        // The data is random and may contain zero bytes, so the string is built with its length
        // and not as a terminated text.
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)), m->second.second);
      }
    }
  }
}

}  // namespace
}  // namespace textcore
