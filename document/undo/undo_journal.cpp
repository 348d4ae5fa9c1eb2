// The undo journal: records, items, packed texts, undo, redo, merging of
// typed characters and dropping of the oldest records.
#include "document/undo/undo_journal.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "platform/prompter.h"
#include "textcore/bulk_bytes.h"
#include "textcore/codes.h"

namespace document {

// ---------------------------------------------------------------------------
// The window

namespace {

// Windows of closed stores, kept for the next store of the same size: a
// document opened after another one closed clears a window it takes back
// instead of having fresh pages mapped (and unmapped at its close) again.
struct SpareWindows {
  // At most this many windows are held for all stores together. One more that is given back goes
  // to munmap.
  static constexpr std::size_t kKept = 2;
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, std::uint8_t*>> windows;
};

// Never destroyed: a store closed while the program ends still finds it.
SpareWindows& Spares() {
  static SpareWindows* const spares = new SpareWindows;
  return *spares;
}

// Only a window of exactly the asked size is taken, since the size is also the length it is later
// cleared and unmapped with. The entry leaves the list under the lock, so a window belongs either
// to the list or to one store. Null means that none matched.
std::uint8_t* TakeSpareWindow(std::uint32_t size) {
  SpareWindows& spares = Spares();
  std::lock_guard lock(spares.mutex);
  for (auto it = spares.windows.begin(); it != spares.windows.end(); ++it) {
    if (it->first != size) continue;
    std::uint8_t* window = it->second;
    spares.windows.erase(it);
    return window;
  }
  return nullptr;
}

// Makes a window all zeros again without touching the pages it never
// wrote: the whole pages inside it are given back to the system (they read
// as zeros and come back as they are written), the bytes before and after
// them are cleared. A journal writes a few records into its half-megabyte
// window; clearing all of it would touch every page of it.
void ClearWindow(std::uint8_t* window, std::uint32_t size) {
  const std::uintptr_t page = textcore::BulkBytes::PageBytes();
  const auto start = reinterpret_cast<std::uintptr_t>(window);
  const std::uintptr_t end = start + size;
  // The start is rounded up and the end rounded down to whole pages. With pages of 4096 bytes, a
  // window from 0x1800 to 0x4800 gives back 0x2000 to 0x4000, and the two halves of 0x800 bytes
  // outside are cleared by hand.
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  // Pages given back this way read as zeros because the mapping is private and anonymous. A window
  // with no whole page inside, or a refused call, falls back to clearing every byte.
  if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
    std::memset(window, 0, first - start);
    std::memset(reinterpret_cast<void*>(last), 0, end - last);
  } else {
    std::memset(window, 0, size);
  }
}

// A window of its own pages, all zeros: fresh pages read as zeros and are
// only made the process's own as the journal writes them. (A block from the
// allocator may be taken from memory freed before, which it would have to
// clear whole.) A window of no bytes still has an address of its own.
std::size_t MappedBytes(std::uint32_t size) { return std::max<std::size_t>(size, 1); }

// mmap refuses a length of zero, so the length goes through MappedBytes. UnmapWindow must use the
// same function to name the same range.
std::uint8_t* MapWindow(std::uint32_t size) {
  void* window = mmap(nullptr, MappedBytes(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return window == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(window);
}

void UnmapWindow(std::uint8_t* window, std::uint32_t size) { munmap(window, MappedBytes(size)); }

// Spare windows are kept cleared.
void ReturnWindow(std::uint8_t* window, std::uint32_t size) {
  SpareWindows& spares = Spares();
  bool room = false;
  {
    // The first look at the list only decides whether clearing is worth the work. The clearing
    // runs outside the lock so that other stores don't wait for it.
    std::lock_guard lock(spares.mutex);
    room = spares.windows.size() < SpareWindows::kKept;
  }
  if (room) {
    ClearWindow(window, size);
    std::lock_guard lock(spares.mutex);
    // Another thread may have filled the list while this window was being cleared, so the room is
    // tested again. If it is gone, the window is unmapped below like any other.
    if (spares.windows.size() < SpareWindows::kKept) {
      spares.windows.emplace_back(size, window);
      return;
    }
  }
  UnmapWindow(window, size);
}

}  // namespace

// Any window held before is given up first, so a failed Create leaves the store closed with size
// 0. Both failures run the callback, if one is set, and return 0.
int UndoJournalStore::Create(std::uint32_t size, int heapAllowed) {
  Close();
  if (!heapAllowed) {
    if (failureCallback) failureCallback();
    return 0;
  }
  if (std::uint8_t* spare = TakeSpareWindow(size)) {
    view_ = spare;  // cleared when it was given back
  } else {
    view_ = MapWindow(size);
  }
  if (!view_) {
    if (failureCallback) failureCallback();
    return 0;
  }
  mode_ = kHeapBlock;
  size_ = size;
  return 1;
}

// A store of size 0 yields null even though it may hold an address, so callers treat it as having
// no window.
std::uint8_t* UndoJournalStore::Map() {
  if (mode_ == kNoWindow || size_ == 0) return nullptr;
  return view_;
}

void UndoJournalStore::Close() {
  // The window must go back with the size it was made with, so size_ is cleared after this. The
  // exchange leaves view_ null, which makes a second Close harmless.
  if (view_) ReturnWindow(std::exchange(view_, nullptr), size_);
  mode_ = kNoWindow;
  size_ = 0;
}

// ---------------------------------------------------------------------------
// Packed texts

int PackUndoText(std::string_view text, std::string& out) {
  // The result tells how to read the bytes: 0 means out is the plain text, 1 means it is packed
  // and the caller must store its length negated. A packed text is always shorter than the plain
  // one, so room counted by the plain length is enough.
  out.clear();
  if (text.empty()) return 0;
  const std::size_t n = text.size();
  // Both runs stop at 127 because each count has to fit a signed byte, whose sign tells 0x7F bytes
  // from spaces. Of 200 bytes of 0x7F, 127 become the count and 73 follow as they are.
  std::size_t c = 0;
  while (c < n && c < 127 && text[c] == 0x7F) ++c;
  std::size_t d = 0;
  while (c + d < n && d < 127 && text[c + d] == ' ') ++d;
  // One or two spaces save nothing once the count and the zero byte are written, so they count as
  // ordinary text. The same goes for one or two 0x7F bytes with no run of spaces behind them.
  if (d < 3) d = 0;
  if (c <= 2 && d == 0) c = 0;
  const bool rest = c + d < n;
  // The packed form has room for two runs, or for one run and a remainder, but not for both runs
  // and a remainder. Such a text stays plain, as does one with no run.
  if ((c && d && rest) || (!c && !d)) {
    out.assign(text);
    return 0;
  }
  // Two 0x7F bytes and five spaces become the bytes -2 and 5. Five spaces and "ab" become 5, 0,
  // 'a', 'b': the zero says that plain text follows instead of a run of spaces.
  if (c) out.push_back(static_cast<char>(-static_cast<int>(c)));
  if (d) out.push_back(static_cast<char>(d));
  if (rest) {
    out.push_back('\0');
    out.append(text.substr(c + d));
  }
  return 1;
}

// The sign of n selects the form: n plain bytes when positive, a packed text of -n bytes once
// unpacked when negative. The result is the number of stored bytes used, or -1 when they would
// pass the available ones. With a null out the text is only measured, which is how the journal
// steps over it.
int UnpackUndoText(std::string* out, const std::uint8_t* stored, int n, std::size_t available) {
  if (out) out->clear();
  if (n == 0) return 0;
  if (n > 0) {
    if (static_cast<std::size_t>(n) > available) return -1;
    if (out) out->assign(reinterpret_cast<const char*>(stored), static_cast<std::size_t>(n));
    return n;
  }
  // The widening to long long comes before the negation, so the smallest int can be negated
  // without overflow.
  const std::size_t total = static_cast<std::size_t>(-static_cast<long long>(n));
  if (available < 1) return -1;
  const auto first = static_cast<std::int8_t>(stored[0]);
  std::size_t run = first < 0 ? static_cast<std::size_t>(-first) : static_cast<std::size_t>(first);
  // The length from the item outranks the count byte: a count larger than the whole text is cut
  // down, so the subtraction below can't wrap.
  run = std::min(run, total);
  if (out) out->append(run, first < 0 ? '\x7F' : ' ');
  std::size_t remaining = total - run;
  if (remaining == 0) return 1;
  if (available < 2) return -1;
  // A nonzero second byte means that all the rest is spaces. Their number comes from the length,
  // not from this byte.
  if (stored[1] != 0) {
    if (out) out->append(remaining, ' ');
    return 2;
  }
  if (available < 2 + remaining) return -1;
  if (out) out->append(reinterpret_cast<const char*>(stored + 2), remaining);
  return static_cast<int>(2 + remaining);
}

// ---------------------------------------------------------------------------
// Writing into the window

namespace {

const std::string& TooLargeMessage() {
  static const std::string text = platform::G("警告:此步操作的数据量太大! 无法恢复!");
  return text;
}

// Several items keep columns and lengths in sixteen signed bits, where a negative length marks a
// packed text. Recorders of such items test here first, because Write16 would silently cut a
// larger value.
bool FitsInt16(int v) { return v >= -0x8000 && v <= 0x7FFF; }

// Record header fields.
constexpr std::uint32_t kHdrBack = 0, kHdrCaretLine = 4, kHdrBlockFirst = 8, kHdrBlockCount = 12, kHdrBlockStart = 16,
                        kHdrBlockEnd = 18, kHdrBlockType = 20, kHdrCaretColumn = 22, kHdrSize = 24;

// The distance to the item before takes 24 bits: the high byte at 1, the low two at 2 and 3. A
// distance of 70000 is stored as 1 and 4464, since 65536 + 4464 = 70000.
std::uint32_t ItemBack(const std::uint8_t* item) {
  return static_cast<std::uint32_t>(item[1]) << 16 | platform::LoadLe16(item + 2);
}

}  // namespace

bool CEFADDoc::MapJournal() {
  undoWindow_ = m_journal.Map();
  return undoWindow_ != nullptr;
}

// undoWindow_ keeps its value here. A later test of it for null therefore tells whether the last
// MapJournal succeeded, not whether a record is open.
void CEFADDoc::UnmapJournal() { m_journal.Unmap(); }

// Nothing is checked here or in Write16 and Write32: the room must have been secured before,
// normally by AppendUndoItem. All three advance undoWritePos_, so the order of the calls is the
// layout of the item.
void CEFADDoc::WriteUndoData(const void* bytes, std::uint32_t size) {
  std::memcpy(undoWindow_ + undoWritePos_, bytes, size);
  undoWritePos_ += size;
}

void CEFADDoc::Write16(std::int32_t v) {
  platform::StoreLe16(undoWindow_ + undoWritePos_, static_cast<std::uint16_t>(v));
  undoWritePos_ += 2;
}

void CEFADDoc::Write32(std::int32_t v) {
  platform::StoreLe32(undoWindow_ + undoWritePos_, static_cast<std::uint32_t>(v));
  undoWritePos_ += 4;
}

// The span runs to the end of the redoable records, so after an undo it also holds bytes beyond
// undoWritePos_.
std::span<const std::uint8_t> CEFADDoc::JournalBytes() const {
  if (!undoWindow_) return {};
  return {undoWindow_, undoRedoEnd_};
}

void CEFADDoc::ShowCommandMessage(std::string_view text) {
  // The first message of a command stays on the status line; later ones only beep. BeginUndoRecord
  // clears the flag again.
  if (!m_messageShown) CommandStatusText() = std::string(text);
  CurrentShell().Beep(2000, 200);
  m_messageShown = 1;
}

// The text counts as unmodified exactly when as many records are applied as were at the last save.
// A clean depth of -1 equals no such number, so it stands for a saved state that can't be reached
// by undo or redo.
void CEFADDoc::UpdateModifiedFromJournal() { SetModifiedFlag(undoDepth_ != undoCleanDepth_); }

void CEFADDoc::OnDocumentSaved() {
  undoCleanDepth_ = undoDepth_;
  SetModifiedFlag(false);
}

// This is for a change that no record holds. Undoing everything then doesn't lead back to the
// starting text, so the saved state is given up and Undo will not clear m_edited at the oldest
// record.
void CEFADDoc::MarkModifiedNoUndo() {
  m_historyIncomplete = 1;
  undoCleanDepth_ = -1;
  SetModifiedFlag(true);
}

void CEFADDoc::ReportJournalError() {
  platform::AfxMessageBox(platform::G("Undo 数据错!"), platform::MB_OK | platform::MB_ICONSTOP);
}

// ---------------------------------------------------------------------------
// Records

void CEFADDoc::BeginUndoRecord(std::int32_t caretLine, std::int16_t caretColumn) {
  m_recording = 1;
  if (!MapJournal()) {
    m_recording = 0;  // nothing may be written; the failure was reported
    return;
  }
  const std::uint32_t size = m_journal.GetSize();
  // Room is needed for the header and the spare bytes. DiscardOldestUndo removes old records but
  // keeps the newest, so the test is repeated after the loop.
  if (undoWritePos_ + kUndoHeaderSize + kUndoSpare > size) {
    m_historyIncomplete = 1;
    while (undoWritePos_ + kUndoHeaderSize + kUndoSpare > size && DiscardOldestUndo()) {}
    if (undoWritePos_ + kUndoHeaderSize + kUndoSpare > size) {
      // Not even the newest record leaves room: the history goes.
      undoWritePos_ = undoCurrentRecord_ = undoLastItem_ = undoRedoEnd_ = 0;
      undoCanUndo_ = 0;
      undoDepth_ = 0;
      undoCleanDepth_ = -1;
    }
  }
  std::uint8_t* h = undoWindow_ + undoWritePos_;
  std::memset(h, 0, kUndoHeaderSize);
  // The distance back is taken before undoCurrentRecord_ moves on to this record. For a record at
  // offset 0 both values are 0, and so is the distance.
  platform::StoreLe32(h + kHdrBack, undoWritePos_ - undoCurrentRecord_);
  platform::StoreLe32(h + kHdrCaretLine, static_cast<std::uint32_t>(caretLine));
  // While the temporary block flag is set, the block fields keep the zeros from the memset, and
  // undo restores those instead of the temporary block.
  if (!m_temporaryBlockFlag) {
    platform::StoreLe32(h + kHdrBlockFirst, static_cast<std::uint32_t>(m_blockFirstLine));
    platform::StoreLe32(h + kHdrBlockCount, static_cast<std::uint32_t>(m_blockLineCount));
    platform::StoreLe16(h + kHdrBlockStart, static_cast<std::uint16_t>(m_blockStartColumn));
    platform::StoreLe16(h + kHdrBlockEnd, static_cast<std::uint16_t>(m_blockEndColumn));
    platform::StoreLe16(h + kHdrBlockType, m_blockType);
  }
  platform::StoreLe16(h + kHdrCaretColumn, static_cast<std::uint16_t>(caretColumn));
  // undoRedoEnd_ is left alone until EndUndoRecord, although the new header may already lie over
  // redoable records.
  undoCurrentRecord_ = undoWritePos_;
  undoWritePos_ += kUndoHeaderSize;
  m_messageShown = 0;
  BlockMarkingStep = 0;
}

void CEFADDoc::EndUndoRecord(std::int32_t caretLine, std::int32_t caretColumn) {
  if (!undoWindow_) return;
  // With five records at the save and two undone, the depth is 3. A new record leads to a
  // different fourth and fifth state, so depth 5 no longer means the saved text. An empty record
  // has the same effect, as its header has overwritten the redoable ones.
  if (undoCleanDepth_ > undoDepth_) undoCleanDepth_ = -1;  // the saved state lay among the redoable records
  // A record without items is taken back, so a command that changed nothing leaves no undo step.
  // The link in its header leads to the previous record, except at offset 0, where there is none.
  if (undoWritePos_ == undoCurrentRecord_ + kUndoHeaderSize) {
    undoWritePos_ = undoCurrentRecord_;
    if (undoCurrentRecord_ != 0) undoCurrentRecord_ -= platform::LoadLe32(undoWindow_ + undoCurrentRecord_ + kHdrBack);
    undoRedoEnd_ = undoWritePos_;
    UnmapJournal();
    return;
  }
  undoCanUndo_ = 1;
  undoRedoEnd_ = undoWritePos_;
  // The size is known only now. It has to be in place before MergeTypingRecords, which reads it;
  // Redo and the discarding of records also step by it.
  platform::StoreLe32(undoWindow_ + undoCurrentRecord_ + kHdrSize, undoWritePos_ - undoCurrentRecord_);
  // A header holds the state before its record, so the state after the newest record stands in no
  // header. It is kept here for Redo.
  undoEndState_.caretLine = caretLine;
  undoEndState_.caretColumn = caretColumn;
  undoEndState_.blockFirstLine = m_blockFirstLine;
  undoEndState_.blockLineCount = m_blockLineCount;
  undoEndState_.blockStartColumn = static_cast<std::int16_t>(m_blockStartColumn);
  undoEndState_.blockEndColumn = static_cast<std::int16_t>(m_blockEndColumn);
  undoEndState_.blockType = m_blockType;
  // The depth is raised before the merge, which compares it with the clean depth and lowers it
  // again when two records become one.
  ++undoDepth_;
  MergeTypingRecords();
  if (!m_messageShown) OnTextChanged();
  UpdateModifiedFromJournal();
  m_edited = 1;
  // A read-only document can still be edited and undone; the user is only told that the changes
  // can't be saved.
  if (m_readOnly)
    platform::AfxMessageBox(platform::G("警告！本文档属于只读型，所有改动均无法存盘!!!"), platform::MB_OK);
  UnmapJournal();
}

// This secures the room and writes the item's four-byte header; the caller then writes the data.
// It may discard old records, which moves undoWritePos_, so a caller must take offsets into the
// window only after this call. It may also stop the recording, which is why callers test
// m_recording again.
void CEFADDoc::AppendUndoItem(int kind, std::uint32_t dataSize) {
  if (!m_recording || !undoWindow_) {
    m_recording = 0;
    return;
  }
  const std::uint32_t size = m_journal.GetSize();
  // The sum is made in 64 bits so that a huge dataSize can't wrap and appear to fit. The item's
  // header isn't in dataSize and has to come out of the spare bytes.
  auto fits = [&] { return static_cast<std::uint64_t>(undoWritePos_) + dataSize + kUndoSpare <= size; };
  if (!fits()) {
    m_historyIncomplete = 1;
    while (!fits() && DiscardOldestUndo()) {}
  }
  if (!fits()) {
    AbandonRecordTooLarge();
    return;
  }
  std::uint8_t* item = undoWindow_ + undoWritePos_;
  // The previous item may have been dropped with the oldest records; the
  // first item of a record is never walked back from.
  const std::uint32_t back = undoLastItem_ < undoWritePos_ ? undoWritePos_ - undoLastItem_ : 0;
  item[0] = static_cast<std::uint8_t>(kind);
  item[1] = static_cast<std::uint8_t>(back >> 16);
  platform::StoreLe16(item + 2, static_cast<std::uint16_t>(back));
  undoLastItem_ = undoWritePos_;
  undoWritePos_ += kUndoItemHeaderSize;
}

void CEFADDoc::AbandonRecordTooLarge() {
  // Everything older goes as well: what it would restore no longer follows.
  while (DiscardOldestUndo()) {}
  ShowCommandMessage(TooLargeMessage());
  // The other recorders of this command now return at once, until BeginUndoRecord switches
  // recording on again.
  m_recording = 0;
  // Only the bare header is left, so EndUndoRecord finds an empty record and removes it.
  undoWritePos_ = undoCurrentRecord_ + kUndoHeaderSize;
  undoLastItem_ = undoRedoEnd_ = undoCurrentRecord_;
  undoCanUndo_ = 0;
  undoDepth_ = 0;
  undoCleanDepth_ = -1;
  m_historyIncomplete = 1;
  // These flags are set here because EndUndoRecord returns early for the emptied record and
  // doesn't reach its own updates.
  SetModifiedFlag(true);
  m_edited = 1;
}

// The caller has already written the length and must overwrite it with the negated one when this
// returns 1. An empty text writes nothing and returns 0.
int CEFADDoc::StoreUndoText(int length, const char* bytes) {
  if (length <= 0) return 0;
  std::string packed;
  const int result = PackUndoText(std::string_view(bytes, static_cast<std::size_t>(length)), packed);
  WriteUndoData(packed.data(), static_cast<std::uint32_t>(packed.size()));
  return result;
}

// ---------------------------------------------------------------------------
// Recorders

void CEFADDoc::RecordDeletedText(int line, int column, int length, const char* bytes) {
  if (!m_recording || length <= 0) return;
  // The data is line, column and length of four bytes each, then the text from offset 12. Ten
  // deleted spaces ask for 22 bytes, but take 13: the length becomes -10 and the text is the
  // single byte 10.
  AppendUndoItem(kUndoTextDeleted, 12 + static_cast<std::uint32_t>(length));
  if (!m_recording) return;
  Write32(line);
  Write32(column);
  const std::uint32_t lengthAt = undoWritePos_;
  Write32(length);
  if (StoreUndoText(length, bytes)) platform::StoreLe32(undoWindow_ + lengthAt, static_cast<std::uint32_t>(-length));
}

void CEFADDoc::RecordInsertedText(int line, int column, int length, const char* bytes) {
  RecordTextAt(kUndoTextInserted, line, column, length, bytes);
}

// The cut shares the layout of an inserted text, with the kept length standing in the column's
// place.
void CEFADDoc::RecordLineCut(int line, int keptLength, std::string_view text) {
  RecordTextAt(kUndoLineCut, line, keptLength, static_cast<int>(text.size()), text.data());
}

void CEFADDoc::RecordTextAt(int kind, int line, int column, int length, const char* bytes) {
  if (!m_recording || length <= 0) return;
  if (!FitsInt16(column) || !FitsInt16(length)) {
    AbandonRecordTooLarge();
    return;
  }
  // The data is line (4 bytes), column (2) and length (2), with the text from offset 8. Undo and
  // redo read these same offsets.
  AppendUndoItem(kind, 8 + static_cast<std::uint32_t>(length));
  if (!m_recording) return;
  Write32(line);
  Write16(column);
  const std::uint32_t lengthAt = undoWritePos_;
  Write16(length);
  if (StoreUndoText(length, bytes)) platform::StoreLe16(undoWindow_ + lengthAt, static_cast<std::uint16_t>(-length));
}

void CEFADDoc::RecordReplacedText(int line, int column, int oldLength, const char* oldBytes, int newLength,
                                  const char* newBytes) {
  if (!m_recording || (oldLength <= 0 && newLength <= 0)) return;
  if (!FitsInt16(column) || !FitsInt16(oldLength) || !FitsInt16(newLength)) {
    AbandonRecordTooLarge();
    return;
  }
  // The two lengths stand at offsets 6 and 8, followed by two zero bytes, with the texts from
  // offset 12, old before new. Each length carries its own sign, since one text may be packed and
  // the other not.
  AppendUndoItem(kUndoTextReplaced, 12 + static_cast<std::uint32_t>(oldLength + newLength));
  if (!m_recording) return;
  Write32(line);
  Write16(column);
  const std::uint32_t lengthsAt = undoWritePos_;
  Write16(oldLength);
  Write16(newLength);
  Write16(0);
  if (StoreUndoText(oldLength, oldBytes))
    platform::StoreLe16(undoWindow_ + lengthsAt, static_cast<std::uint16_t>(-oldLength));
  if (StoreUndoText(newLength, newBytes))
    platform::StoreLe16(undoWindow_ + lengthsAt + 2, static_cast<std::uint16_t>(-newLength));
}

// A shift overwrites as many bytes as its distance, and these are what is stored. No separate
// length is needed for them: it is the distance without its sign.
void CEFADDoc::RecordShiftedText(int line, int column, int spanLength, int distance, const char* overwritten) {
  if (!m_recording || spanLength == 0 || distance == 0) return;
  const int n = distance < 0 ? -distance : distance;
  if (!FitsInt16(column) || !FitsInt16(spanLength) || !FitsInt16(distance)) {
    AbandonRecordTooLarge();
    return;
  }
  AppendUndoItem(kUndoTextShifted, 12 + static_cast<std::uint32_t>(n));
  if (!m_recording) return;
  Write32(line);
  Write16(column);
  const std::uint32_t spanAt = undoWritePos_;
  Write16(spanLength);
  Write16(distance);
  Write16(0);
  // The sign of the distance already means the direction, so the sign of the span tells whether
  // the overwritten bytes are packed.
  if (StoreUndoText(n, overwritten)) platform::StoreLe16(undoWindow_ + spanAt, static_cast<std::uint16_t>(-spanLength));
}

void CEFADDoc::RecordLineItem(int kind, std::int32_t line, std::int32_t second) {
  if (!m_recording) return;
  // Three kinds carry a second number. RedoItem returns fixed sizes of 8 and 4 for these items, so
  // both places must agree for the walk to find the next item.
  const bool two = kind == kUndoLinesAppended || kind == kUndoLineMoved || kind == kUndoLineCopied;
  AppendUndoItem(kind, two ? 8 : 4);
  if (!m_recording) return;
  Write32(line);
  if (two) Write32(second);
}

void CEFADDoc::RecordLineEndChange(std::int32_t line, char before, char after) {
  if (!m_recording) return;
  AppendUndoItem(kUndoLineEndChanged, 8);
  if (!m_recording) return;
  Write32(line);
  // Undo puts back the byte at offset 4 and redo the one at offset 5; two zeros fill the item to
  // eight bytes.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(before), static_cast<std::uint8_t>(after), 0, 0};
  WriteUndoData(bytes, 4);
}

void CEFADDoc::RecordLineText(int kind, int line, char lineEnd, std::string_view text) {
  if (!m_recording) return;
  // An empty text is recorded under the kind for empty lines, whatever kind was asked for, so a
  // line-deleted item always has text. The line end byte stands at offset 4 in both kinds, which
  // lets undo share its code.
  if (kind == kUndoEmptyLineDeleted || text.empty()) {
    AppendUndoItem(kUndoEmptyLineDeleted, 8);
    if (!m_recording) return;
    Write32(line);
    const std::uint8_t rest[4] = {static_cast<std::uint8_t>(lineEnd), 0, 0, 0};
    WriteUndoData(rest, 4);
    return;
  }
  const int length = static_cast<int>(text.size());
  if (!FitsInt16(length)) {
    AbandonRecordTooLarge();
    return;
  }
  AppendUndoItem(kUndoLineDeleted, 8 + static_cast<std::uint32_t>(length));
  if (!m_recording) return;
  Write32(line);
  const std::uint8_t end[2] = {static_cast<std::uint8_t>(lineEnd), 0};
  WriteUndoData(end, 2);
  const std::uint32_t lengthAt = undoWritePos_;
  Write16(length);
  if (StoreUndoText(length, text.data()))
    platform::StoreLe16(undoWindow_ + lengthAt, static_cast<std::uint16_t>(-length));
}

// ---------------------------------------------------------------------------
// Undo and redo of items

void CEFADDoc::UndoItem(int kind, const std::uint8_t* d) {
  // d points just behind the item's header. The bytes from there to the end of the window bound
  // what may be unpacked.
  const std::size_t room = undoWindow_ + m_journal.GetSize() - d;
  std::string text;
  switch (kind) {
    case kUndoTextMoved:
      // The source and target positions trade places, while the value at offset 6 stays the same.
      MoveTextToLine(platform::LoadLeInt32(d + 8), platform::LoadLeInt16(d + 12), platform::LoadLeInt16(d + 6),
                     platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4));
      break;
    case kUndoTextDeleted:
      if (UnpackUndoText(&text, d + 12, platform::LoadLeInt32(d + 8), room - 12) < 0) return ReportJournalError();
      InsertText(platform::LoadLeInt32(d), platform::LoadLeInt32(d + 4), text);
      break;
    case kUndoTextInserted: {
      // The inserted text isn't unpacked: taking it out needs only its length, without the sign
      // that marks packing.
      const int n = platform::LoadLeInt16(d + 6);
      DeleteText(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4), n < 0 ? -n : n);
      break;
    }
    case kUndoTextReplaced: {
      const int oldN = platform::LoadLeInt16(d + 6), newN = platform::LoadLeInt16(d + 8);
      const int used = UnpackUndoText(&text, d + 12, oldN, room - 12);
      if (used < 0) return ReportJournalError();
      // The old text is read from offset 12, while the new one is needed only by its length. The
      // stored column goes to ReplaceText raised by one, here and in redo alike.
      ReplaceText(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4) + 1, newN < 0 ? -newN : newN, text.data(),
                  static_cast<int>(text.size()));
      break;
    }
    case kUndoLineInserted: DeleteLine(platform::LoadLeInt32(d), 0); break;
    case kUndoLinesAppended: {
      const int line = platform::LoadLeInt32(d);
      const int count = platform::LoadLeInt32(d + 4);
      for (int k = 0; k < count; ++k) DeleteLine(line - k, 0);
      break;
    }
    case kUndoTextShifted: {
      const int line = platform::LoadLeInt32(d), column = platform::LoadLeInt16(d + 4),
                span = platform::LoadLeInt16(d + 6), distance = platform::LoadLeInt16(d + 8);
      const int n = distance < 0 ? -distance : distance;
      if (UnpackUndoText(&text, d + 12, span < 0 ? -n : n, room - 12) < 0) return ReportJournalError();
      const int spanLength = span < 0 ? -span : span;
      // With column 10, span 5 and distance -3, the text now stands at 7. Putting the three lost
      // bytes back at 7 pushes it to 10, and the three surplus bytes then at 15 are deleted.
      if (distance <= 0) {
        InsertText(line, column + distance, text);
        DeleteText(line, column + spanLength, -distance);
      } else {
        // With distance 3 the same text stands at 13. Deleting three bytes at 10 brings it back
        // there, and the lost bytes go in behind it at 15. The deletion must come first for column
        // plus span to be the right place.
        DeleteText(line, column, distance);
        InsertText(line, column + spanLength, text);
      }
      break;
    }
    case kUndoLineEndChanged: PutLineEndByte(platform::LoadLeInt32(d), static_cast<char>(d[4])); break;
    case kUndoEmptyLineDeleted:
    case kUndoLineDeleted: {
      const int line = platform::LoadLeInt32(d);
      InsertLine(line);
      PutLineEndByte(line, static_cast<char>(d[4]));
      if (kind == kUndoLineDeleted) {
        if (UnpackUndoText(&text, d + 8, platform::LoadLeInt16(d + 6), room - 8) < 0) return ReportJournalError();
        InsertText(line, 0, text);
      }
      break;
    }
    case kUndoLineMoved: {
      const int from = platform::LoadLeInt32(d), to = platform::LoadLeInt32(d + 4);
      // The target is counted with the line still in its old place. A line moved from 2 to 5 ends
      // up at 4 and goes back with MoveLine(4, 2); one moved from 5 to 2 goes back with
      // MoveLine(2, 6).
      if (from < to) MoveLine(to - 1, from);
      else MoveLine(to, from + 1);
      break;
    }
    case kUndoLineCopied: DeleteLine(platform::LoadLeInt32(d + 4), 0); break;
    case kUndoLineCut: {
      if (UnpackUndoText(&text, d + 8, platform::LoadLeInt16(d + 6), room - 8) < 0) return ReportJournalError();
      // The walk's tests: the cut bytes put back one byte short.
      if (!text.empty() && platform::IsPlanted("line-cut-undo-short")) text.pop_back();
      PutLineCut(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4), text);
      break;
    }
    default:
      if (kind >= kUndoFirstObjectKind && kind <= kUndoLastObjectKind) UndoObjectItem(kind, d);
      else ReportJournalError();
      break;
  }
}

// Mode 1 applies the item again; with mode 0 these text and line items are only measured, and
// object items receive the mode to act on it. The result is the size of the data without the
// item's header, or 0 when it can't be read.
std::uint32_t CEFADDoc::RedoItem(int kind, const std::uint8_t* d, int mode) {
  const std::size_t room = undoWindow_ + m_journal.GetSize() - d;
  const bool replay = mode == 1;
  std::string text;
  // Measures an item whose text begins at offset fixed and, when replaying, also unpacks it into
  // text.
  auto stored = [&](std::size_t fixed, int n) -> std::uint32_t {
    const int used = UnpackUndoText(replay ? &text : nullptr, d + fixed, n, room - fixed);
    return used < 0 ? 0 : static_cast<std::uint32_t>(fixed + used);
  };
  switch (kind) {
    case kUndoTextMoved:
      if (replay)
        MoveTextToLine(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4), platform::LoadLeInt16(d + 6),
                       platform::LoadLeInt32(d + 8), platform::LoadLeInt16(d + 12));
      return 16;
    case kUndoTextDeleted: {
      const std::uint32_t size = stored(12, platform::LoadLeInt32(d + 8));
      if (replay) DeleteText(platform::LoadLeInt32(d), platform::LoadLeInt32(d + 4), static_cast<int>(text.size()));
      return size;
    }
    case kUndoTextInserted: {
      const std::uint32_t size = stored(8, platform::LoadLeInt16(d + 6));
      if (replay) InsertText(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4), text);
      return size;
    }
    case kUndoTextReplaced: {
      const int oldN = platform::LoadLeInt16(d + 6), newN = platform::LoadLeInt16(d + 8);
      // The new text starts where the stored old one ends, so the old one has to be measured
      // first. Six spaces replaced by "ab" take 1 and 2 bytes, which makes 15 with the fixed part.
      const int usedOld = UnpackUndoText(nullptr, d + 12, oldN, room - 12);
      if (usedOld < 0) return 0;
      const int usedNew = UnpackUndoText(replay ? &text : nullptr, d + 12 + usedOld, newN, room - 12 - usedOld);
      if (usedNew < 0) return 0;
      if (replay)
        ReplaceText(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4) + 1, oldN < 0 ? -oldN : oldN, text.data(),
                    static_cast<int>(text.size()));
      return static_cast<std::uint32_t>(12 + usedOld + usedNew);
    }
    case kUndoLineInserted:
      if (replay) InsertLine(platform::LoadLeInt32(d));
      return 4;
    case kUndoLinesAppended:
      if (replay) InsertLine(platform::LoadLeInt32(d));
      return 8;
    case kUndoTextShifted: {
      const int span = platform::LoadLeInt16(d + 6), distance = platform::LoadLeInt16(d + 8);
      const int n = distance < 0 ? -distance : distance;
      // The overwritten bytes are needed only for the size, since shifting the text again
      // overwrites them anew.
      const std::uint32_t size = stored(12, span < 0 ? -n : n);
      if (replay)
        ShiftTextInLine(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4), span < 0 ? -span : span, distance);
      return size;
    }
    case kUndoLineEndChanged:
      if (replay) PutLineEndByte(platform::LoadLeInt32(d), static_cast<char>(d[5]));
      return 8;
    case kUndoEmptyLineDeleted:
      if (replay) DeleteLine(platform::LoadLeInt32(d), 0);
      return 8;
    case kUndoLineDeleted: {
      const std::uint32_t size = stored(8, platform::LoadLeInt16(d + 6));
      if (replay) DeleteLine(platform::LoadLeInt32(d), 0);
      return size;
    }
    case kUndoLineMoved:
      if (replay) MoveLine(platform::LoadLeInt32(d), platform::LoadLeInt32(d + 4));
      return 8;
    case kUndoLineCopied:
      if (replay) CopyLine(platform::LoadLeInt32(d), platform::LoadLeInt32(d + 4));
      return 8;
    case kUndoLineCut: {
      const std::uint32_t size = stored(8, platform::LoadLeInt16(d + 6));
      if (replay) CutLineAt(platform::LoadLeInt32(d), platform::LoadLeInt16(d + 4));
      return size;
    }
    default:
      if (kind >= kUndoFirstObjectKind && kind <= kUndoLastObjectKind) return RedoObjectItem(kind, d, mode);
      ReportJournalError();
      return 0;
  }
}

// The header holds the state before its record. Undo therefore passes the record it took back, and
// Redo the one after the record it applied.
void CEFADDoc::RestoreStateFromHeader(std::uint32_t header, std::int32_t& caretLine, std::int32_t& caretColumn) {
  const std::uint8_t* h = undoWindow_ + header;
  caretLine = platform::LoadLeInt32(h + kHdrCaretLine);
  caretColumn = platform::LoadLeInt16(h + kHdrCaretColumn);
  m_blockFirstLine = platform::LoadLeInt32(h + kHdrBlockFirst);
  m_blockLineCount = platform::LoadLeInt32(h + kHdrBlockCount);
  m_blockStartColumn = platform::LoadLeInt16(h + kHdrBlockStart);
  m_blockEndColumn = platform::LoadLeInt16(h + kHdrBlockEnd);
  m_blockType = static_cast<std::uint8_t>(platform::LoadLeInt16(h + kHdrBlockType));
}

void CEFADDoc::Undo(std::int32_t& caretLine, std::int32_t& caretColumn) {
  // Recording is off while items are taken back, so these edits don't enter the journal
  // themselves. Every way out of Undo and Redo switches it on again.
  m_recording = 0;
  if (!undoCanUndo_) {
    ShowCommandMessage(platform::G("没有可供撤销的操作了"));
    m_recording = 1;
    return;
  }
  m_lineDrawMode = 0;
  if (!MapJournal()) {
    m_recording = 1;
    return;
  }
  m_blockType = document::kNoBlock;
  const std::uint32_t record = undoCurrentRecord_;
  const std::uint32_t first = record + kUndoHeaderSize;
  std::uint32_t item = undoLastItem_;
  undoReplaying_ = true;
  undoImageLost_ = false;
  undoCarriedEditorLines_.clear();
  // Items are undone from last to first, because each one's positions hold only for the text as it
  // was right after that item.
  while (item >= first && item < undoWritePos_) {
    UndoItem(undoWindow_[item], undoWindow_ + item + kUndoItemHeaderSize);
    if (item == first) break;
    const std::uint32_t back = ItemBack(undoWindow_ + item);
    if (back == 0 || back > item - first) break;  // a damaged journal: stop at the record
    item -= back;
  }
  undoReplaying_ = false;
  undoCarriedEditorLines_.clear();
  // The first item's link reaches across the record's header to the last item of the record
  // before, where the next undo has to start.
  const std::uint32_t firstBack = ItemBack(undoWindow_ + first);
  undoLastItem_ = firstBack <= first ? first - firstBack : 0;
  // Only the write position goes back. The bytes stay in the window up to undoRedoEnd_, and that
  // is what Redo works from.
  undoWritePos_ = record;
  --undoDepth_;
  if (record == 0) {
    // Undoing the oldest record restores the starting text only if no record was dropped and no
    // change went unrecorded.
    if (!m_historyIncomplete) m_edited = 0;
    undoCanUndo_ = 0;
  } else {
    undoCurrentRecord_ = record - platform::LoadLe32(undoWindow_ + record + kHdrBack);
  }
  // This has to come before DropRecordsBefore, which moves the header to the start of the window.
  RestoreStateFromHeader(record, caretLine, caretColumn);
  // An object this record should have brought back is gone for good: the
  // older records may name it (an anchor code put back would name nothing),
  // so the history ends here.
  if (undoImageLost_) DropRecordsBefore(record);
  UpdateModifiedFromJournal();
  OnTextChanged();
  UnmapJournal();
  m_recording = 1;
}

void CEFADDoc::Redo(std::int32_t& caretLine, std::int32_t& caretColumn) {
  m_recording = 0;
  // Between these two positions lie the redoable records; when they are equal there are none.
  if (undoRedoEnd_ == undoWritePos_) {
    ShowCommandMessage(platform::G("已到达最后修改处"));
    m_recording = 1;
    return;
  }
  m_blockType = document::kNoBlock;
  if (!MapJournal()) {
    m_recording = 1;
    return;
  }
  const std::uint32_t record = undoWritePos_;
  std::uint32_t size = platform::LoadLe32(undoWindow_ + record + kHdrSize);
  if (size < kUndoHeaderSize || record + size > undoRedoEnd_) size = undoRedoEnd_ - record;  // damaged
  undoCurrentRecord_ = record;
  undoWritePos_ = record + size;
  std::uint32_t item = record + kUndoHeaderSize;
  undoReplaying_ = true;
  undoImageLost_ = false;
  undoCarriedEditorLines_.clear();
  while (item + kUndoItemHeaderSize <= undoWritePos_) {
    const std::uint32_t n = RedoItem(undoWindow_[item], undoWindow_ + item + kUndoItemHeaderSize, 1);
    // After the loop this names the record's last item, ready for the next undo.
    undoLastItem_ = item;
    item += kUndoItemHeaderSize + n;
  }
  // The walk's tests: a redo that leaves out the record's last item (of a
  // record of several).
  if (undoLastItem_ > record + kUndoHeaderSize && platform::IsPlanted("redo-last-item"))
    UndoItem(undoWindow_[undoLastItem_], undoWindow_ + undoLastItem_ + kUndoItemHeaderSize);
  undoReplaying_ = false;
  undoCarriedEditorLines_.clear();
  // If a redoable record follows, its header holds the state after this one. Otherwise the state
  // saved by EndUndoRecord applies.
  if (undoWritePos_ != undoRedoEnd_) {
    RestoreStateFromHeader(undoWritePos_, caretLine, caretColumn);
  } else {
    caretLine = undoEndState_.caretLine;
    caretColumn = undoEndState_.caretColumn;
    m_blockFirstLine = undoEndState_.blockFirstLine;
    m_blockLineCount = undoEndState_.blockLineCount;
    m_blockStartColumn = undoEndState_.blockStartColumn;
    m_blockEndColumn = undoEndState_.blockEndColumn;
    m_blockType = static_cast<std::uint8_t>(undoEndState_.blockType);
  }
  if (undoImageLost_ && undoWritePos_ != undoRedoEnd_) {
    // The later records may name the object this one could not bring back:
    // they go, and this record is the newest.
    undoRedoEnd_ = undoWritePos_;
    // With the later records gone, this record is the newest, and the old end state belonged to
    // one of them. It is replaced by the state just read from the next header.
    undoEndState_ = {caretLine,
                     caretColumn,
                     m_blockFirstLine,
                     m_blockLineCount,
                     static_cast<std::int16_t>(m_blockStartColumn),
                     static_cast<std::int16_t>(m_blockEndColumn),
                     static_cast<std::int16_t>(m_blockType)};
    // The depth is raised only below, hence the + 1. With a depth of 3 before this redo, a clean
    // depth of 4 is still reached, while 6 lay among the dropped records.
    if (undoCleanDepth_ > undoDepth_ + 1) undoCleanDepth_ = -1;
    m_historyIncomplete = 1;
  }
  undoCanUndo_ = 1;
  ++undoDepth_;
  UpdateModifiedFromJournal();
  m_edited = 1;
  OnTextChanged();
  UnmapJournal();
  m_recording = 1;
}

// Whole records are dropped from the start until a chunk is reached, so the rest isn't moved for
// each small record. The current record always stays. The result is 0 when nothing could be
// dropped, which ends the callers' loops.
int CEFADDoc::DiscardOldestUndo() {
  if (undoCurrentRecord_ == 0 || !undoWindow_) return 0;
  std::uint32_t taken = 0;
  int records = 0;
  while (taken < kUndoDiscardChunk && taken != undoCurrentRecord_) {
    const std::uint32_t size = platform::LoadLe32(undoWindow_ + taken + kHdrSize);
    if (size < kUndoHeaderSize || taken + size > undoCurrentRecord_) break;  // damaged
    // Releasing reads the items, so it must happen before the move overwrites them.
    ReleaseRecords(taken, taken + size);
    taken += size;
    ++records;
  }
  if (taken == 0) return 0;
  // Only the bytes up to the write position are moved. Redoable records beyond it don't come
  // along, which is why undoRedoEnd_ is cut back below.
  std::memmove(undoWindow_, undoWindow_ + taken, undoWritePos_ - taken);
  undoWritePos_ -= taken;
  undoCurrentRecord_ -= taken;
  undoLastItem_ = undoLastItem_ >= taken ? undoLastItem_ - taken : 0;
  undoRedoEnd_ = undoRedoEnd_ >= taken ? undoRedoEnd_ - taken : 0;
  if (undoRedoEnd_ > undoWritePos_) undoRedoEnd_ = undoWritePos_;
  undoDepth_ -= records;
  if (undoCleanDepth_ >= 0) {
    // The clean depth is counted from the oldest kept record. If three records go, a clean depth
    // of 5 becomes 2, and 3 becomes 0, still reachable by undoing all; 2 is lost and becomes -1.
    undoCleanDepth_ -= records;
    if (undoCleanDepth_ < 0) undoCleanDepth_ = -1;
  }
  m_historyIncomplete = 1;
  return 1;
}

void CEFADDoc::ReleaseRecords(std::uint32_t start, std::uint32_t end) {
  for (std::uint32_t at = start; at < end;) {
    const std::uint32_t size = platform::LoadLe32(undoWindow_ + at + kHdrSize);
    if (size < kUndoHeaderSize || at + size > end) return;  // damaged
    // Items that hold something release it.
    for (std::uint32_t item = at + kUndoHeaderSize; item + kUndoItemHeaderSize <= at + size;) {
      // Mode 0 leaves the text alone and yields the step to the next item. If an item can't be
      // read, the rest of its record is skipped, and the next record is still found by the size in
      // the header.
      const std::uint32_t n = RedoItem(undoWindow_[item], undoWindow_ + item + kUndoItemHeaderSize, 0);
      if (n == 0) break;
      item += kUndoItemHeaderSize + n;
    }
    at += size;
  }
}

void CEFADDoc::DropRecordsBefore(std::uint32_t record) {
  if (record == 0 || !undoWindow_ || record > undoRedoEnd_) return;
  ReleaseRecords(0, record);
  // Unlike in DiscardOldestUndo, the redoable records are kept and moved. The one that lands at
  // offset 0 keeps its old distance back, so code must test for offset 0 before following that
  // link.
  std::memmove(undoWindow_, undoWindow_ + record, undoRedoEnd_ - record);
  undoRedoEnd_ -= record;
  // Every record before it was an undoable one.
  const std::int32_t dropped = undoDepth_;
  undoWritePos_ = undoCurrentRecord_ = undoLastItem_ = 0;
  undoCanUndo_ = 0;
  undoDepth_ = 0;
  // With four records dropped, a clean depth of 6 becomes 2 and is reached by two redos; one below
  // 4 is lost.
  undoCleanDepth_ = undoCleanDepth_ >= dropped ? undoCleanDepth_ - dropped : -1;
  m_historyIncomplete = 1;
}

void CEFADDoc::MergeTypingRecords() {
  const std::uint32_t last = undoCurrentRecord_;
  // The record at the start of the window has no predecessor to merge into.
  if (last == 0) return;
  // The record before the saved state stays whole, so the saved state can
  // still be reached.
  if (undoCleanDepth_ == undoDepth_ - 1) return;
  std::uint8_t* L = undoWindow_ + last;
  const std::uint32_t previous = last - platform::LoadLe32(L + kHdrBack);
  std::uint8_t* P = undoWindow_ + previous;
  const std::uint32_t lastSize = platform::LoadLe32(L + kHdrSize);
  const std::uint32_t prevSize = platform::LoadLe32(P + kHdrSize);
  // The 12 bytes are an item header and the fixed part of an inserted text. The two records must
  // also touch, because the merged one is written across their border.
  if (prevSize < kUndoHeaderSize + 12 || previous + prevSize != last) return;

  // Exactly one item of kind 3 at the record's own caret position.
  auto single = [&](std::uint8_t* h, std::uint32_t size, std::string& text) {
    const std::uint8_t* item = h + kUndoHeaderSize;
    if (size < kUndoHeaderSize + 12 || item[0] != kUndoTextInserted) return false;
    const std::uint8_t* d = item + 4;
    const int used = UnpackUndoText(&text, d + 8, platform::LoadLeInt16(d + 6), size - kUndoHeaderSize - 12);
    // The item has to fill the record exactly, which rules out a second item behind it.
    if (used < 0 || kUndoHeaderSize + 12 + static_cast<std::uint32_t>(used) != size) return false;
    return platform::LoadLeInt32(d) == platform::LoadLeInt32(h + kHdrCaretLine) &&
           platform::LoadLeInt16(d + 4) == platform::LoadLeInt16(h + kHdrCaretColumn);
  };
  std::string lastText, prevText;
  // One typed character takes one or two bytes in code page 936, so a longer insertion isn't taken
  // for typing.
  if (!single(L, lastSize, lastText) || lastText.size() > 2) return;
  if (!single(P, prevSize, prevText)) return;
  for (std::uint32_t field : {kHdrCaretLine, kHdrBlockFirst, kHdrBlockCount})
    if (platform::LoadLeInt32(L + field) != platform::LoadLeInt32(P + field)) return;
  for (std::uint32_t field : {kHdrBlockStart, kHdrBlockEnd, kHdrBlockType})
    if (platform::LoadLeInt16(L + field) != platform::LoadLeInt16(P + field)) return;
  // The new text must start where the earlier one ended: after "abc" at column 5, only an
  // insertion at column 8 is joined.
  if (platform::LoadLeInt16(L + kHdrCaretColumn) !=
      platform::LoadLeInt16(P + kHdrCaretColumn) + static_cast<int>(prevText.size()))
    return;
  // A merged record holds at most 16 bytes, so one undo takes back a short stretch of typing, not
  // a whole line.
  if (lastText.size() + prevText.size() > 16) return;
  // A text that begins with a control code keeps its own record, unless the code's first decoded
  // byte is kMaskedClass.
  auto startsWithCode = [](const std::string& t) {
    if (t.size() < 2) return false;
    char decoded[2];
    return textcore::DecodeControlCode(decoded, t.data()) &&
           static_cast<unsigned char>(decoded[0]) != textcore::kMaskedClass;
  };
  if (startsWithCode(lastText) || startsWithCode(prevText)) return;

  const std::string joined = prevText + lastText;
  std::uint8_t* d = P + kUndoHeaderSize + 4;
  // The joined text is written over the earlier one and may run into the last record's header.
  // That is harmless, since both texts were copied out and the last record ends here.
  undoWritePos_ = previous + kUndoHeaderSize + 4 + 8;
  const int packed = StoreUndoText(static_cast<int>(joined.size()), joined.data());
  const int length = static_cast<int>(joined.size());
  // Joining can change the form: two spaces are stored plain, but with a third they pack into one
  // byte, and the length becomes -3.
  platform::StoreLe16(d + 6, static_cast<std::uint16_t>(packed ? -length : length));
  undoCurrentRecord_ = previous;
  platform::StoreLe32(P + kHdrSize, undoWritePos_ - previous);
  undoLastItem_ = previous + kUndoHeaderSize;
  undoRedoEnd_ = undoWritePos_;
  // Two records became one. The end state saved by EndUndoRecord remains right, as the merged
  // record ends where the last one did.
  --undoDepth_;
}

}  // namespace document
