// The undo journal of a document: a fixed window of 0x80000 bytes in which
// every editing command leaves one record, a 28-byte header followed by the
// typed items the line primitives and the page-object operations write.
//
// Window layout (little-endian). Records lie back to back from offset 0;
// those before the write position can be undone, those between the write
// position and the redo end redone.
//
//   record header (28 bytes)
//     0 u32 back offset: distance from the previous record's header
//     4 i32 caret line when the record was opened
//     8 i32 block first line      12 i32 block line count
//    16 i16 block start column    18 i16 block end column
//    20 i16 block type (0 with 8..19 unfilled for a temporary block)
//    22 i16 caret column when the record was opened
//    24 u32 record size (header and items), set when the record closes
//
//   item header (4 bytes)
//     0 u8  kind 1..23
//     1 u8  high byte of the back offset (0 unless the previous item lies
//           64 KB or more before this one)
//     2 u16 back offset, low 16 bits: distance from the previous item
//
// Texts of items are stored whole, or packed when they begin with long runs
// of soft spaces or spaces (StoreUndoText); their length field is then
// negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textcore/archive.h"

namespace document {

inline constexpr std::uint32_t kUndoWindowSize = 0x80000;
inline constexpr std::uint32_t kUndoHeaderSize = 28;
inline constexpr std::uint32_t kUndoItemHeaderSize = 4;
// Room an item must leave at the end of the window.
inline constexpr std::uint32_t kUndoSpare = 20;
// The oldest records are dropped at least this many bytes at a time.
inline constexpr std::uint32_t kUndoDiscardChunk = 0x8000;

// The values of an embedded item that an item of kind 22 changes.
enum OleItemValue : std::uint16_t {
  kOleItemLayer = 0,
  kOleItemFlags = 1,  // the flags word (lock, layout position)
};

enum UndoItemKind : std::uint8_t {
  kUndoTextMoved = 1,
  kUndoTextDeleted = 2,
  kUndoTextInserted = 3,
  kUndoTextReplaced = 4,
  kUndoLineInserted = 5,
  kUndoLinesAppended = 6,
  kUndoTextShifted = 7,
  kUndoLineEndChanged = 8,
  kUndoEmptyLineDeleted = 9,
  kUndoLineDeleted = 10,
  kUndoLineMoved = 11,
  kUndoLineCopied = 12,
  kUndoFirstObjectKind = 13,
  // A value of an embedded item: u16 registry id, u16 the value
  // (OleItemValue), i32 old value, i32 new value.
  kUndoOleItemValue = 22,
  kUndoLastObjectKind = 22,
  // The text the line limit cut off the end of a line: i32 line, i16 the
  // length the line kept, i16 length (negative when packed), text. It
  // follows the item of the change that made the line too long; undo puts
  // the text back at the end of the line, so that undoing that change finds
  // the line as the change left it before the cut.
  kUndoLineCut = 23,
  kUndoLastKind = 23,
};

// The memory window of an undo store. This platform keeps it as one block
// of memory of its own, reserved whole when the store is created (mode 2);
// the window is always addressable, so Map gives the same address every
// time.
class UndoJournalStore {
 public:
  enum Mode { kNoWindow = 0, kFileMapping = 1, kHeapBlock = 2 };

  UndoJournalStore() = default;
  ~UndoJournalStore() { Close(); }
  UndoJournalStore(const UndoJournalStore&) = delete;
  UndoJournalStore& operator=(const UndoJournalStore&) = delete;

  // 1 created, 0 failed (the failure callback was called).
  int Create(std::uint32_t size, int heapAllowed);
  // The window's address, or null.
  std::uint8_t* Map();
  void Unmap() {}
  void Close();

  int GetMode() const { return mode_; }
  std::uint32_t GetSize() const { return size_; }
  std::function<void()> failureCallback;

 private:
  int mode_ = kNoWindow;
  std::uint32_t size_ = 0;
  std::uint8_t* view_ = nullptr;
};

// The packed form of an undo text written to `out` (cleared first). Returns
// 1 when packed, 0 when stored as its bytes (nothing for an empty text).
int PackUndoText(std::string_view text, std::string& out);
// Expands the stored text of length field n into `out` (when given, else
// only measures). Returns the number of stored bytes, or -1 when the stored
// bytes (at most `available`) are too few for the field.
int UnpackUndoText(std::string* out, const std::uint8_t* stored, int n, std::size_t available);

// UndoObjectStore: the images of page objects and embedded items that left
// the document, keyed records of any size back to back in a second window,
// oldest first. When a new image does not fit, the oldest are dropped.
class UndoObjectStore : public UndoJournalStore {
 public:
  using UndoJournalStore::GetSize;
  // The key of the stored copy; 0 for a size of 0 or one above the window.
  std::uint32_t Store(const std::uint8_t* bytes, std::int64_t size);
  void Remove(std::uint32_t key);
  // The record's size, -1 for key 0 or an unknown key.
  std::int64_t GetSize(std::uint32_t key) const;
  // The record's address in the window (and its index), or null.
  const std::uint8_t* Find(std::uint32_t key, int* index = nullptr);
  int GetCount() const { return static_cast<int>(keys_.size()); }

 private:
  int IndexOf(std::uint32_t key) const;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> sizes_;
  // The last key given: a key whose image was pushed out is never given
  // again, so that an item still holding it finds no image rather than
  // another object's.
  std::uint32_t lastKey_ = 0;
};

// The journal's positions, offsets into the window (the window starts at 0).
struct UndoJournalState {
  UndoJournalStore m_journal;
  UndoObjectStore m_objectStore;
  // UndoObjectRegistry: reference-counted ids by which undo items name page
  // objects and embedded items. An entry names its object by the object's
  // own id (an item by its number), never by address, so that an entry
  // that outlives its object finds nothing rather than freed memory.
  struct UndoObjectEntry {
    std::uint16_t id = 0;
    std::uint16_t references = 0;
    bool oleItem = false;
    std::int32_t objectId = 0;  // the page object's id, or the item's number
    bool inDocument = false;    // the object is in the document now
    // Where the object stood in the document's list when it left: it comes
    // back to the same place, so that undoing gives the same file again.
    std::int32_t listIndex = -1;
    // An empty object of the page object's class: what its image is read
    // back into.
    std::shared_ptr<const textcore::CObject> prototype;
  };
  std::vector<UndoObjectEntry> m_undoObjects;

  std::uint8_t m_recording = 0;
  std::uint32_t undoCurrentRecord_ = 0;
  std::uint32_t undoWritePos_ = 0;
  std::uint32_t undoLastItem_ = 0;
  std::uint32_t undoRedoEnd_ = 0;
  std::uint8_t undoCanUndo_ = 0;
  std::uint8_t m_historyIncomplete = 0;
  // End state: caret and block as the newest record left them.
  struct EndState {
    std::int32_t caretLine = 0;
    std::int32_t caretColumn = 0;
    std::int32_t blockFirstLine = 0;
    std::int32_t blockLineCount = 1;
    std::int16_t blockStartColumn = 0;
    std::int16_t blockEndColumn = 1;
    std::int16_t blockType = 0;
  } undoEndState_;
  // Undoable records in the window, and how many there were when the
  // document was last saved (-1: the saved state cannot be reached by undo
  // or redo any more). The document is modified whenever the two differ.
  std::int32_t undoDepth_ = 0;
  std::int32_t undoCleanDepth_ = 0;
  std::uint8_t m_edited = 0;
  std::uint8_t m_messageShown = 0;
  // Set while undo or redo walks a record: the lines go back exactly to
  // what the journal recorded, and the line limit cuts nothing then (the
  // cut a command made is an item of its own).
  bool undoReplaying_ = false;
  // Set while undo or redo walks a record when an object's image was gone
  // and the object could not be brought back or taken out.
  bool undoImageLost_ = false;
  // While undo or redo walks a record: the lines taken from open editors
  // into text boxes that left, by the boxes' object ids, for an image of
  // the same box the record puts back (a change recorded whole).
  std::vector<std::pair<int, std::vector<std::string>>> undoCarriedEditorLines_;
};

}  // namespace document
