// The document's text as an array of lines, with the record of which lines
// changed since the views last looked; and the word / dword tables with a
// cheap reset that the line engine refills for every line it measures.
//
// A line
// ------
// Every element of a LineStore is one line held as a byte string (GBK
// bytes, not zero-terminated, may contain any byte, zeros too):
//
//   line[0]     the line-end byte: LineStore::kHardReturn (0x0A) ends a
//               paragraph, LineStore::kSoftReturn (0x0D) is a soft return
//               inside a paragraph;
//   line[1..]   the line's text: GBK bytes with inline print-control codes,
//               at most LineStore::kMaxTextBytes (2010) bytes.
//
// "Column" n of a line is the byte line[1 + n] (the line-end byte is not
// counted). The store checks none of this: it keeps whatever bytes it is
// given, of any length up to kMaxLineBytes. The line primitives of the document enforce the
// 2010-byte limit and whoever builds a line writes its line-end byte.
//
// How the lines are held
// ----------------------
// A text of millions of lines must not cost a heap block per line, nor
// more than a few bytes of bookkeeping per line, so a line is a 4-byte
// record and its bytes live in one of two places:
//
//   - lines appended with Add, as the file readers fill a fresh text line
//     after line, are packed one after another into large blocks of the
//     store's own (kChunkBytes each; a store that already holds
//     kLargeChunksFrom bytes of them takes blocks of kLargeChunkBytes, so
//     that a long text takes few blocks and large pages; a line longer than
//     a quarter of kChunkBytes gets a block of its own). Each packed line
//     is its byte count (one byte below 0x80, else two) followed by its
//     bytes, and its record is where it is among the packed blocks: the
//     blocks are numbered in steps of kUnitBytes, and a record counts the
//     bytes from the start of that numbering. The numbering ends at
//     kPackedRange bytes; once it is used up (a text of some 2 GiB), further
//     lines get blocks of their own;
//   - a line set by SetAt or InsertAt has a heap block of its own (its byte
//     count, 4 bytes, in front of its bytes), freed when the line is
//     replaced or removed; its record is its number in the store's table
//     of such blocks.
//
// In a process that holds long texts in files (SetLongTextsInFiles: a print
// job, which reads its text through once), a text of kInFileFrom bytes and
// more that a reader reserves room for (ReserveBytes, ReserveLinesAndBytes)
// is packed into a block in a file of the program's temporary folder where
// it has one (BulkBytes::AllocateInTempFile), else into memory as any
// other. (A file's pages come one small page at a time, where memory comes
// in large pages: opening such a text in a file takes up to twice as long,
// a price for a job that would otherwise hold it all, not for the windows.)
// Such a text need not stay in memory as a whole: the pages it was written
// to leave memory as it is read in, and LetGoOfResidentText lets go of all
// of them, for work that walks the whole text (laying it out, printing it)
// to call now and then; read again, a line comes back from the file where
// it was, so that nothing changes for the text or for views of it.
//
// A replaced or removed packed line leaves its old bytes unused in their
// block; a block is freed once none of its lines is left (a text replaced
// line by line gives its blocks back as it goes), and all of them when the
// store is emptied (RemoveAll, Detach, TakeOver, every line removed).
//
// Reading gives std::string_view. A view stays good while its line is
// neither replaced nor removed and the store is not emptied; inserting,
// removing or replacing OTHER lines, and moving the gap, never moves a
// line's bytes. A view must not be kept across a change of its own line: to
// change a line, copy it (std::string), change the copy and SetAt it. The
// text given to Add, SetAt and InsertAt may itself be a view of a line of
// the same store. In builds with AddressSanitizer a stale view is reported
// when read: a replaced line's own block is freed at once, and the bytes of
// a replaced packed line, like the unused room of a packed block, are
// marked unreadable.
//
// The modified range
// ------------------
// FirstModifiedLine() / LastModifiedLine() bound the lines changed since the
// last ResetModifiedRange(); the range is empty when first > last (initially
// first = 0x7FFFFFFF, last = INT_MIN). ChangeFlags() has kChangedInPlace (1)
// when a line was replaced and kStructural (2) when lines were inserted or
// removed (lines from the first modified one on may have moved).
//
// Add, SetAt, InsertAt and RemoveAt mark the range themselves. Reading
// (GetSize, GetAt, operator[], Text, LineEnd, begin/end) marks nothing. A
// caller that changes the look of a line without changing its bytes calls
// MarkChanged(index); a caller that changes the look of every line calls
// MarkModified(0, false).
//
// Indexes are 32-bit signed as in the rest of the system; out-of-range indexes
// are the caller's fault (checked by assertions in debug builds only, as with
// any array); RemoveAt never removes past the end and InsertAt past the end
// pads with empty lines. Editing around one place is cheap however long the
// text is: the store keeps its spare room where the last edit happened.
#pragma once

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <compare>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textcore/asan_marks.h"
#include "textcore/bulk_bytes.h"

namespace textcore {

class LineStore {
 public:
  static constexpr char kHardReturn = 0x0A;
  static constexpr char kSoftReturn = 0x0D;
  static constexpr int kMaxTextBytes = 2010;

  // Whether a line-end byte ends its line softly: 0x0D, or a byte of the
  // older forms whose low four bits are 0xD.
  static constexpr bool IsSoftReturn(char lineEnd) { return (static_cast<unsigned char>(lineEnd) & 0x0F) == 0x0D; }

  static constexpr int kEmptyFirst = INT_MAX;  // 0x7FFFFFFF
  static constexpr int kEmptyLast = INT_MIN;   // 0x80000000
  static constexpr int kChangedInPlace = 1;
  static constexpr int kStructural = 2;

  // The size of a block of packed lines; once the blocks held take
  // kLargeChunksFrom bytes, new ones take kLargeChunkBytes. A block made
  // for ReserveBytes of kLargeChunkBytes / 2 or more is rounded up to whole
  // large pages.
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  static constexpr std::size_t kLargeChunkBytes = BulkBytes::kLargePageBytes;
  static constexpr std::size_t kLargeChunksFrom = 8 * 1024 * 1024;
  // Room reserved for this many bytes of text and more is taken in a file
  // where long texts are held in files and the program has a temporary
  // folder; as lines are packed into it, what they were written to leaves
  // memory every kLetGoStep bytes.
  static constexpr std::size_t kInFileFrom = 32 * 1024 * 1024;
  static constexpr std::size_t kLetGoStep = 4 * 1024 * 1024;
  // The longest line the store holds (2 GiB less one byte).
  static constexpr std::size_t kMaxLineBytes = 0x7FFFFFFF;
  // The steps in which packed blocks are numbered, and the bytes the
  // numbering reaches: the most packed blocks can hold together.
  static constexpr std::size_t kUnitBytes = 64 * 1024;
  static constexpr std::size_t kPackedRange = std::size_t{1} << 31;

  class const_iterator;

  LineStore() = default;
  // A store whose packed blocks hold at most about `packedBytes` bytes (in
  // whole kUnitBytes, kPackedRange at most): lines beyond them get blocks
  // of their own, as in a store whose text has used up kPackedRange.
  explicit LineStore(std::size_t packedBytes)
      : unitLimit_(static_cast<std::uint32_t>(std::min(packedBytes, kPackedRange) / kUnitBytes)) {}
  ~LineStore() { FreeLines(); }
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  // --- reading (marks nothing) ---------------------------------------------
  int GetSize() const { return static_cast<int>(buffer_.size()) - gap_length_; }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return GetSize() == 0; }
  std::string_view GetAt(int index) const {
    assert(index >= 0 && index < GetSize());
    return View(buffer_[Slot(index)]);
  }
  std::string_view operator[](int index) const { return GetAt(index); }
  // The line-end byte of a line (0 for an empty element).
  char LineEnd(int index) const {
    const std::string_view s = GetAt(index);
    return s.empty() ? '\0' : s[0];
  }
  // The text after the line-end byte.
  std::string_view Text(int index) const {
    const std::string_view s = GetAt(index);
    return s.empty() ? s : s.substr(1);
  }
  // All lines in order, for loops and algorithms (random access).
  const_iterator begin() const;
  const_iterator end() const;

  // --- changing (each marks the modified range) -----------------------------
  // Appends a copy of the text, packed with the lines added before it;
  // returns its index. Marks it as structural.
  int Add(std::string_view text);
  int Add(const char* text) { return Add(std::string_view(text)); }
  // Add of the line-end byte followed by the text, without first putting
  // them together.
  int Add(char lineEnd, std::string_view text);
  // Replaces the line at the index with a copy of the text; marks it changed.
  void SetAt(int index, std::string_view text);
  void SetAt(int index, const char* text) { SetAt(index, std::string_view(text)); }
  // Gives the line at the index a new line-end byte (an empty line stays
  // empty); marks it changed.
  void SetLineEnd(int index, char lineEnd);
  // Inserts count copies of the text before the index (index == GetSize()
  // appends); marks structural from the index.
  void InsertAt(int index, std::string_view text, int count = 1);
  // Removes count lines from the index on (fewer when the store ends
  // before); marks structural from the index.
  void RemoveAt(int index, int count = 1);

  // --- modified range -------------------------------------------------------
  // Widens the range to the index (clamped to the last line) and sets
  // kChangedInPlace when inPlace, else kStructural.
  void MarkModified(int index, bool inPlace);
  void MarkChanged(int index) { MarkModified(index, true); }
  void ResetModifiedRange() {
    first_ = kEmptyFirst;
    last_ = kEmptyLast;
    flags_ = 0;
  }
  // The layout's request to lay out everything again: first = 0, flags = 3.
  void RequestFullLayout() {
    first_ = 0;
    flags_ = kChangedInPlace | kStructural;
  }
  int FirstModifiedLine() const { return first_; }
  int LastModifiedLine() const { return last_; }
  int ChangeFlags() const { return flags_; }
  bool HasModifiedRange() const { return first_ <= last_; }

  // --- hand-over ------------------------------------------------------------
  // Frees all own lines and takes the other store's lines, modified range and
  // change flags; the other store is left empty (its range and flags stay).
  void TakeOver(LineStore& other);
  // Empties the store and releases its element buffer and its blocks of
  // lines; range and flags stay.
  void Detach() { FreeLines(); }

  // Empties the store without marking anything (a fresh text follows).
  void RemoveAll() { Detach(); }
  // Makes room for n lines in all (no change of content).
  void Reserve(int n);
  // Makes room for about n bytes of lines to be added with Add in one block
  // (a reader that knows how long its text is says so before it adds the
  // lines): a long text then takes one block in large pages instead of
  // many in small ones. Lines that do not fit go into blocks as usual.
  void ReserveBytes(std::size_t n);
  // Reserve(lines) and ReserveBytes(n) at once, for a reader that knows
  // both before it adds its lines. An empty store whose text takes whole
  // large pages puts the lines' records into the end of its last one, the
  // text's block made as many large pages larger as they need beyond the
  // room the text leaves there: the records then take no pages of their
  // own. Records that outgrow it move out as any others.
  void ReserveLinesAndBytes(int lines, std::size_t n);
  // Gives the system back the pages of the room a reservation made that no
  // line has taken yet (the rest of the block new lines go to, the records
  // after the last line): a reader calls it when its text is in. The room
  // stays the store's; lines added later take fresh pages there.
  void GiveBackSpareRoom();
  // The room left in the block new lines go to.
  std::size_t PackedRoomLeft() const { return chunkRoom_; }
  // Whether texts of kInFileFrom bytes and more are held in files from now
  // on, in every store of the process (off at start).
  static void SetLongTextsInFiles(bool on);
  static bool LongTextsInFiles();
  // The pages of the text held in a file leave memory (see above). Nothing
  // else changes; does nothing when no text is held in a file.
  void LetGoOfResidentText() const;
  // For a walk through the whole text, at each line it reads: every
  // kLinesBetweenLettingGo lines the text held in a file leaves memory, so
  // that the walk does not keep all it read.
  void PassingLine(int index) const {
    if (HoldsTextInFile() && index % kLinesBetweenLettingGo == 0) LetGoOfResidentText();
  }
  static constexpr int kLinesBetweenLettingGo = 65536;
  // Whether some of the text is held in a file.
  bool HoldsTextInFile() const { return chunksInFile_ != 0; }
  // How many blocks of packed lines the store holds, and how many lines
  // have a heap block of their own.
  int ChunksHeld() const;
  int OwnLinesHeld() const { return static_cast<int>(own_.size() - freeOwn_.size()); }
  // The elements the store has room for (its lines and the gap), and the
  // bytes their records take.
  int Capacity() const { return static_cast<int>(buffer_.size()); }
  std::size_t RecordBytes() const { return buffer_.size() * sizeof(Line); }
  // Where the records are (none before the first line or reservation).
  const void* RecordsAddress() const { return buffer_.size() ? buffer_.begin() : nullptr; }

 private:
  // One line's record: 0 for an empty line; with kOwn set, the number of
  // its own block in own_; else where its byte count and bytes are packed:
  // unit (bits 16 to 30) and byte in the unit (bits 0 to 15).
  struct Line {
    std::uint32_t bits = 0;
  };
  static_assert(sizeof(Line) == 4);
  static constexpr std::uint32_t kOwn = 0x80000000u;
  static constexpr int kUnitShift = 16;
  static constexpr std::uint32_t kInUnit = (1u << kUnitShift) - 1;
  static_assert(kUnitBytes == std::size_t{1} << kUnitShift);
  static constexpr std::uint32_t kMaxUnits = static_cast<std::uint32_t>(kPackedRange / kUnitBytes);
  // A packed line's count takes one byte below this, two bytes up to 0x7FFF.
  static constexpr std::size_t kShortCount = 0x80;
  static_assert(kChunkBytes / 4 <= 0x7FFF);

  // The bytes of a line.
  std::string_view View(Line line) const {
    if (line.bits == 0) return {};
    if (line.bits & kOwn) {
      const char* block = own_[line.bits & ~kOwn];
      std::uint32_t size = 0;
      std::memcpy(&size, block, sizeof size);
      return {block + sizeof size, size};
    }
    const char* at = units_[line.bits >> kUnitShift].base + (line.bits & kInUnit);
    const auto first = static_cast<unsigned char>(at[0]);
    if (first < kShortCount) return {at + 1, first};
    return {at + 2, (static_cast<std::size_t>(first & 0x7F) << 8) | static_cast<unsigned char>(at[1])};
  }

  // The lines are kept with a gap of unused elements at the place of the
  // last insertion or removal, so that editing around one place moves few
  // lines however long the document is. The elements of the gap hold
  // nothing: they may still repeat lines that moved.
  std::size_t Slot(int index) const {
    return static_cast<std::size_t>(index < gap_start_ ? index : index + gap_length_);
  }
  // Appends `head` followed by `text` as one line.
  int Add(std::string_view head, std::string_view text);
  // Moves the gap to start at the index, with at least room elements.
  void OpenGap(int index, int room);
  // A line with a heap block of its own holding a copy of the text (of
  // `head` followed by `text`).
  Line OwnLine(std::string_view text, std::string_view head = {});
  // A line packed into the chunks.
  Line PackedLine(std::string_view text, std::string_view head = {});
  // Makes a new chunk of `bytes` the one new lines go to; the rest of the
  // current one stays unused.
  bool OpenChunk(std::size_t bytes);
  // The bytes of the chunk ReserveBytes makes for n bytes: whole large
  // pages from half a large page on, else whole chunks.
  static std::size_t ReservedChunkBytes(std::size_t n);
  // ReserveBytes, trying a file first only when `mayTakeFile`.
  void ReserveBytes(std::size_t n, bool mayTakeFile);
  // A chunk for n bytes in a file, when n is kInFileFrom or more and the
  // room can be had there; false otherwise, with nothing changed.
  bool ReserveInFile(std::size_t n);
  // Lets go of the pages the lines packed into the open chunk (held in a
  // file) were written to, and sets where the next such step comes.
  void LetGoOfPackedText();
  // OpenChunk with the chunk's (mapped) bytes made already. Both give
  // false, with no chunk open, when the numbering of packed blocks has no
  // room left for the chunk.
  bool OpenChunk(BulkBytes bytes);
  // Leaves the chunk new lines went to: none is then open.
  void CloseChunk();
  // The spare elements the gap gets when a store of `size` lines needs a
  // larger buffer.
  static int GapSlack(int size) { return size / 2 > 16 ? size / 2 : 16; }
  // Gives back what a line holds: its own block, or its packed bytes (and
  // their chunk once it holds no line any more).
  void Release(const Line& line);
  // The first of `count` free units in a row, 0 when there are none.
  std::uint32_t FreeUnits(std::uint32_t count) const;
  // Frees a chunk that holds no line.
  void DropChunk(std::size_t index);
  // Frees every line and chunk; the store is empty after.
  void FreeLines();

  // The elements, in memory of their own: a long text's elements are
  // mapped pages (large ones where the system has them) that are touched
  // only as lines fill them.
  class Slots {
   public:
    // n empty elements instead of the present ones; throws when there is
    // no memory.
    void Allocate(std::size_t n);
    // n elements, the first ones kept and the others empty (a long
    // buffer's pages moved, not copied); throws when there is no memory.
    void Grow(std::size_t n);
    void Free() { bytes_.Free(); }
    // Takes a mapped buffer of zeros as its elements.
    void Adopt(BulkBytes bytes) { bytes_ = std::move(bytes); }
    // Gives back the pages of the elements from the n-th on (they hold
    // nothing and read as empty after).
    void DiscardFrom(std::size_t n) { bytes_.DiscardPages(n * sizeof(Line), bytes_.size()); }
    std::size_t size() const { return bytes_.size() / sizeof(Line); }
    Line* begin() const { return reinterpret_cast<Line*>(bytes_.get()); }
    Line& operator[](std::size_t i) const { return begin()[i]; }

   private:
    BulkBytes bytes_;
  };
  Slots buffer_;  // lines and gap
  int gap_start_ = 0;
  int gap_length_ = 0;
  int first_ = kEmptyFirst;
  int last_ = kEmptyLast;
  int flags_ = 0;
  // The blocks of lines of their own, by number (none for a free number),
  // and the free numbers.
  std::vector<char*> own_;
  std::vector<std::uint32_t> freeOwn_;
  // The chunks of packed lines, each with the count of lines it holds (a
  // chunk without lines is freed at once, unless it is the one new lines go
  // to, whose count is chunkLines_) and the units it is numbered by; an
  // entry without bytes is free for the next chunk.
  struct Chunk {
    BulkBytes bytes;
    std::uint32_t lines = 0;
    std::uint32_t firstUnit = 0;
    std::uint32_t units = 0;
    char* Begin() const { return reinterpret_cast<char*>(bytes.get()); }
    std::size_t Size() const { return bytes.size(); }
  };
  std::vector<Chunk> chunks_;
  // Per unit the address it stands for and its chunk; unit 0 stands for
  // none, so that no packed line's record is 0.
  struct Unit {
    const char* base = nullptr;
    std::uint32_t chunk = 0;
  };
  std::vector<Unit> units_;
  std::uint32_t unitLimit_ = kMaxUnits;
  // The fewest units in a row a chunk found none of (0 when none was
  // refused since a chunk last gave units back): lines then go to blocks
  // of their own without a look for units each.
  std::uint32_t noRunOf_ = 0;
  std::size_t chunkBytesHeld_ = 0;  // the sizes of the chunks together
  std::size_t chunk_ = 0;           // the chunk new lines go to, when chunkNext_ is set
  char* chunkNext_ = nullptr;       // its free room
  std::uint32_t chunkLines_ = 0;    // and the lines it holds
  std::size_t chunkRoom_ = 0;
  // The open chunk's room below which LetGoOfPackedText comes next (0 but
  // for a chunk held in a file), where in it the last one ended, and the
  // chunks held in files.
  std::size_t letGoRoom_ = 0;
  std::size_t letGoneTo_ = 0;
  std::uint32_t chunksInFile_ = 0;
};

class LineStore::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using reference = std::string_view;

  const_iterator() = default;
  const_iterator(const LineStore* store, int index) : store_(store), index_(index) {}
  reference operator*() const { return store_->GetAt(index_); }
  reference operator[](difference_type n) const { return store_->GetAt(index_ + static_cast<int>(n)); }
  const_iterator& operator++() {
    ++index_;
    return *this;
  }
  const_iterator operator++(int) {
    auto t = *this;
    ++index_;
    return t;
  }
  const_iterator& operator--() {
    --index_;
    return *this;
  }
  const_iterator operator--(int) {
    auto t = *this;
    --index_;
    return t;
  }
  const_iterator& operator+=(difference_type n) {
    index_ += static_cast<int>(n);
    return *this;
  }
  const_iterator& operator-=(difference_type n) {
    index_ -= static_cast<int>(n);
    return *this;
  }
  friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
  friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
  friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.index_ - b.index_; }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
  friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }
  int Index() const { return index_; }

 private:
  const LineStore* store_ = nullptr;
  int index_ = 0;
};

inline LineStore::const_iterator LineStore::begin() const { return {this, 0}; }
inline LineStore::const_iterator LineStore::end() const { return {this, GetSize()}; }

// A table of 32-bit (FastDWordArray) or 16-bit (FastWordArray) elements whose
// SetSize within the capacity neither frees nor clears, so that a table reset
// with SetSize(0, growth) and refilled with Add allocates nothing once it has
// reached its working size. Growing past the capacity clears the new elements
// when a buffer existed, and leaves them unset (zero here) for the first one.
// The capacity grows by the growth setting, or by half of itself once that
// is more.
template <typename T>
class FastArray {
 public:
  FastArray() = default;
  FastArray(const FastArray& other) { *this = other; }
  FastArray& operator=(const FastArray& other) {
    if (this != &other) {
      bytes_.Free();
      size_ = capacity_ = 0;
      grow_by_ = other.grow_by_;
      if (other.size_ > 0 && bytes_.Allocate(sizeof(T) * static_cast<std::size_t>(other.size_))) {
        std::memcpy(bytes_.get(), other.bytes_.get(), sizeof(T) * static_cast<std::size_t>(other.size_));
        size_ = capacity_ = other.size_;
      }
    }
    return *this;
  }

  int GetSize() const { return size_; }
  int GetCount() const { return size_; }
  int GetUpperBound() const { return size_ - 1; }
  int GetCapacity() const { return capacity_; }
  int GetGrowBy() const { return grow_by_; }
  bool IsEmpty() const { return size_ == 0; }
  T GetAt(int index) const {
    assert(index >= 0 && index < size_);
    return Data()[static_cast<std::size_t>(index)];
  }
  void SetAt(int index, T value) {
    assert(index >= 0 && index < size_);
    Data()[static_cast<std::size_t>(index)] = value;
  }
  T& ElementAt(int index) {
    assert(index >= 0 && index < size_);
    return Data()[static_cast<std::size_t>(index)];
  }
  T operator[](int index) const { return GetAt(index); }
  T& operator[](int index) { return ElementAt(index); }
  const T* GetData() const { return Data(); }
  T* GetData() { return Data(); }
  std::span<const T> Elements() const { return {Data(), static_cast<std::size_t>(size_)}; }

  // growBy -1 keeps the current growth setting. A negative size is taken
  // as 0, so that a wrong count can never make later writes land before the
  // buffer.
  void SetSize(int newSize, int growBy = -1) {
    if (newSize < 0) newSize = 0;
    if (growBy != -1) grow_by_ = growBy < 0 ? 0 : growBy;
    if (newSize <= capacity_ && bytes_) {
      size_ = newSize;
      return;
    }
    Grow(newSize);
  }
  // Room for `n` elements at once, zeroed beyond the size, without changing
  // the size: a table that will take a known count is not grown step by
  // step (each step holding the old buffer beside the new). A large table
  // touches its memory only as it is filled.
  void Reserve(int n) {
    if (n <= capacity_) return;
    if (!bytes_.Reallocate(sizeof(T) * static_cast<std::size_t>(n))) throw std::bad_alloc();
    capacity_ = n;
  }
  void Add(T value) {
    const int index = size_;
    if (index < capacity_) {
      ++size_;
    } else {
      Grow(index + 1);
    }
    Data()[static_cast<std::size_t>(index)] = value;
  }
  // Frees the buffer.
  void RemoveAll() {
    bytes_.Free();
    size_ = capacity_ = 0;
  }

 private:
  T* Data() const { return reinterpret_cast<T*>(bytes_.get()); }
  // The growth setting is the smallest step; a table that has grown large
  // grows by half its capacity, so that filling it costs copies of the
  // order of its size, not of its size squared.
  int Step() const {
    int step = grow_by_;
    if (step == 0) {
      step = size_ / 8;
      if (step < 4) step = 4;
    }
    return capacity_ / 2 > step ? capacity_ / 2 : step;
  }
  // Past the capacity: the elements kept, every new one zero.
  void Grow(int newSize) {
    const int step = Step();
    int capacity = capacity_ + step;
    if (capacity < newSize) capacity = newSize;
    if (capacity <= 0) {  // SetSize(0, 0) on an empty array: nothing to hold
      size_ = newSize;
      return;
    }
    if (size_ < capacity_ && bytes_)
      std::memset(Data() + size_, 0, sizeof(T) * static_cast<std::size_t>(capacity_ - size_));
    if (!bytes_.Reallocate(sizeof(T) * static_cast<std::size_t>(capacity))) throw std::bad_alloc();
    capacity_ = capacity;
    size_ = newSize;
  }

  BulkBytes bytes_;
  int size_ = 0;
  int capacity_ = 0;
  int grow_by_ = 0;
};

using FastDWordArray = FastArray<std::uint32_t>;
using FastWordArray = FastArray<std::uint16_t>;

}  // namespace textcore
