// The document's binary part: writing the segments after the text part (or
// into an embedding container's storage), reading them back tolerantly, the
// template trailer, and the view state the file carries.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "document/files/coded_file_stream.h"
#include "document/files/doc_text_part.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/object_classes.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "platform/prompter.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"

namespace document {

namespace {

using textcore::Archive;

constexpr std::size_t kFlatPageFormatStored = 392;  // bytes 392 to 511 are written as zero
constexpr std::size_t kOldFlatPageFormatSize = 408;
constexpr std::size_t kOldViewStateSize = 188;
constexpr std::size_t kCodedBufferSize = 16382;
// The unpacked size comes from the file, so the buffer grows by pieces actually decoded instead of
// being allocated at once.
constexpr std::size_t kUnpackPiece = 0x10000;
constexpr int kMarkerScanLimit = 30;

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) { platform::AppendLe32(out, v); }

// One segment: its data made through an archive of its own in a memory file;
// a segment whose data came out empty is left out.
template <class Fill>
void AppendSegment(std::vector<std::uint8_t>& body, std::uint32_t tag, Fill fill) {
  // On disk a segment is tag, data length, data, so the seed segment takes 4 + 4 + 4 = 12 bytes.
  // The length is known only once the data is made, hence the detour through memory.
  platform::CMemFile memory;
  {
    Archive ar(memory, Archive::store);
    fill(ar);
    // The archive must be closed before memory.Data() is read, or bytes still in its buffer would
    // be left out.
    ar.Close();
  }
  const std::vector<std::uint8_t>& data = memory.Data();
  if (data.empty()) return;
  AppendLe32(body, tag);
  AppendLe32(body, static_cast<std::uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());
}

// Adds an embedded item read from the file: the next front layer and the
// next free item number when it has none.
void AddReadItem(CEFADDoc& doc, pageview::StoredOleItem item) {
  doc.AssignItemLayer(&item);
  if (item.m_itemNumber == 0) {
    // Numbers are not reused from gaps: after items 1, 2 and 5 the next one is 6, and the first
    // item of an empty list gets 1.
    std::int32_t highest = 0;
    for (const pageview::StoredOleItem& i : doc.m_oleItems) highest = std::max(highest, i.m_itemNumber);
    item.m_itemNumber = highest + 1;
  }
  doc.m_oleItems.push_back(std::move(item));
}

// ---------------------------------------------------------------------------
// Reading

class BodyReader {
 public:
  // Reads the segments in a loop driven by tags. Each handler reads its data and then the tag
  // behind it, and puts the data into the document only when that tag is valid, because a valid
  // tag shows that the data ended where it should. A failure therefore keeps what was read before
  // it.
  BodyReader(CEFADDoc& doc, Archive& ar) : doc_(doc), ar_(ar) {}

  void Run();

 private:
  enum State { kReading, kEnd, kError };

  bool FindMagic();
  void OpenSource();
  bool ReadNextTag();
  bool HaveBytes(std::uint64_t n) const { return src_->BytesLeft() >= n; }
  // Skips the data of a segment; false (state error) when it runs past the
  // end of the data.
  bool SkipData(std::uint32_t length);
  void Warn(int id) { warning_ = id; }
  std::uint32_t ReadLength();
  void HandleTag(std::uint32_t tag);

  void ReadSeed();
  void CheckPlainBody();
  void ReadPageObject();
  void ReadOleItem();
  // A fixed-size record coded with the seed: the old layout holds oldSize
  // bytes and no length, the current one a length equal to the record's
  // size. True when it was read and a tag follows it.
  bool ReadFixedRecord(std::span<std::uint8_t> bytes, std::size_t oldSize);
  // The length of a segment's data; 0 when it has none (the next tag is
  // then read) or when the file cannot hold that much (the read fails).
  std::uint32_t ReadDataLength();
  void ReadFlatPageFormat();
  template <class Record, class Apply>
  void ReadRecordSegment(Record temp, Apply apply, bool lengthInOldLayout);
  void ReadViewState();
  void ReadTemplateTrailerSegment();
  void SkipUnknown();
  // After a segment's data: continue at its end (the part an older reader
  // does not know is passed over); false when the data ran past it.
  bool SeekSegmentEnd(std::uint64_t end);
  void Report();

  CEFADDoc& doc_;
  Archive& ar_;
  // Where the segments are read from: the caller's archive, or unpackedArchive_ once a coded body
  // has been decoded.
  Archive* src_ = nullptr;
  // Declared before the archive that reads from it, so that it is destroyed after it.
  std::unique_ptr<platform::CMemFile> unpacked_;
  std::unique_ptr<Archive> unpackedArchive_;
  State state_ = kReading;
  // Holds the last warning only; Report gives the damage message precedence over it.
  int warning_ = 0;
  // Set for the magics whose segments mostly carry no length. Unknown or broken data cannot be
  // passed over there, so several handlers stop with an error where the current layout only warns.
  bool oldLayout_ = false;
  std::uint32_t magic_ = 0;
  // Zero until the seed segment has been read; the records coded with it must therefore come later
  // in the file.
  std::uint32_t seed_ = 0;
  // The tag a handler read behind its own segment, waiting for Run to dispatch it.
  std::optional<std::uint32_t> pending_;
};

// Passes over marker bytes; the first other byte must begin the magic, stored low byte first
// (0xEFADD0C3 is C3 D0 AD EF). On failure the position goes back to where it was, and Run treats
// the document as one without a binary part.
bool BodyReader::FindMagic() {
  const std::uint64_t start = ar_.GetPosition();
  try {
    for (int i = 0; i < kMarkerScanLimit; ++i) {
      std::uint8_t b = 0;
      if (ar_.Read(&b, 1) != 1) break;
      if (b == kBinaryPartMarker) continue;
      std::uint8_t rest[3];
      if (ar_.Read(rest, 3) != 3) break;
      const std::uint32_t v =
          b | (std::uint32_t{rest[0]} << 8) | (std::uint32_t{rest[1]} << 16) | (std::uint32_t{rest[2]} << 24);
      if (!IsFormatMagic(v)) break;
      magic_ = v;
      return true;
    }
  } catch (const std::exception&) {}
  ar_.Seek(start);
  return false;
}

void BodyReader::OpenSource() {
  src_ = &ar_;
  if (!doc_.m_packedBody) return;
  const std::uint64_t before = ar_.GetPosition();
  // Too few bytes for a tag is no error here; the loop in Run meets the end itself and reports it.
  if (!HaveBytes(4)) return;
  std::uint32_t tag = 0;
  ar_ >> tag;
  if (tag != kTagPackedBody) {
    // The document is marked as packed but its body is not, so the tag is given back and read as
    // an ordinary segment.
    ar_.Seek(before);
    return;
  }
  std::uint32_t length = 0, stored = 0, plusHeader = 0;
  // The same four values SerializeBody writes: tag, the constant 8, the coded size on disk, and
  // the size of header and body once decoded.
  ar_ >> length >> stored >> plusHeader;
  // Without coding the body follows as it is, and the archive already stands at its start.
  if (doc_.m_fileCoding == kCodingPlain) return;

  // The coded bytes decode into memory; what follows them (a template
  // trailer) is appended unpacked.
  ar_.Flush();
  // The coded stream works on the file itself, so its start is taken from the file, after the
  // archive has been flushed.
  platform::CFile& file = ar_.GetFile();
  const std::uint64_t codedStart = file.GetPosition();
  const std::uint64_t fileLength = file.GetLength();
  std::vector<std::uint8_t> plain;
  {
    CodedFileStream stream(static_cast<int>(kCodedBufferSize), &file, doc_.m_fileCoding, doc_.m_fileKey);
    std::uint64_t left = plusHeader;
    std::vector<std::uint8_t> piece;
    while (left > 0) {
      // For 100000 bytes the pieces are 65536 and 34464.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kUnpackPiece));
      piece.resize(want);
      const std::size_t got = stream.Read(piece.data(), want);
      plain.insert(plain.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
      // A damaged block ends the decoding but keeps what came before it, so the segments up to
      // there can still be read.
      if (got < want || stream.dataError) break;
      left -= got;
    }
  }
  // The stored size is limited to the file's end, which keeps the subtraction below from wrapping:
  // start 1000, stored 5000 and length 4000 give 4000 and an empty rest.
  const std::uint64_t after = std::min<std::uint64_t>(codedStart + stored, fileLength);
  file.Seek(static_cast<std::int64_t>(after), platform::CFile::begin);
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(fileLength - after));
  rest.resize(file.Read(rest.data(), rest.size()));
  plain.insert(plain.end(), rest.begin(), rest.end());
  unpacked_ = std::make_unique<platform::CMemFile>(std::move(plain));
  unpackedArchive_ = std::make_unique<Archive>(*unpacked_, Archive::load);
  src_ = unpackedArchive_.get();
}

// Reads the tag behind a segment into pending_. A short read or an unknown number that is no valid
// tag ends the reading with the error state.
bool BodyReader::ReadNextTag() {
  std::uint32_t tag = 0;
  if (!CEFADDoc::ReadSegmentTag(*src_, tag)) {
    state_ = kError;
    return false;
  }
  pending_ = tag;
  return true;
}

std::uint32_t BodyReader::ReadLength() {
  std::uint32_t length = 0;
  *src_ >> length;
  return length;
}

bool BodyReader::SkipData(std::uint32_t length) {
  if (!HaveBytes(length)) {
    state_ = kError;
    return false;
  }
  src_->Skip(length);
  return true;
}

// Being past the end means the data was misread and the caller drops the record; stopping short of
// it is fine, the remainder is skipped.
bool BodyReader::SeekSegmentEnd(std::uint64_t end) {
  const std::uint64_t at = src_->GetPosition();
  if (at > end) return false;
  if (at < end) src_->Seek(end);
  return true;
}

void BodyReader::ReadSeed() {
  if (!oldLayout_) {
    const std::uint32_t length = ReadLength();
    // A seed of another size is skipped, leaving seed_ at zero.
    if (length != 4) {
      Warn(kMsgUnknownSegment);
      if (SkipData(length)) ReadNextTag();
      return;
    }
  }
  *src_ >> seed_;
  ReadNextTag();
}

void BodyReader::CheckPlainBody() {
  if (!oldLayout_) {
    const std::uint32_t length = ReadLength();
    // The 8 counts only the size and the checksum. The body they describe follows as further
    // segments and is not part of this one.
    if (length != 8) {
      Warn(kMsgUnknownSegment);
      if (SkipData(length)) ReadNextTag();
      return;
    }
  }
  std::uint32_t plainSize = 0, checksum = 0;
  *src_ >> plainSize >> checksum;
  // Holding Shift passes over the size and checksum test, so a body that fails it is still read as
  // far as its segments make sense.
  if (!platform::IsShiftKeyDown()) {
    // The size comes from the file: it must lie within what is left of it.
    if (!HaveBytes(plainSize)) {
      state_ = kError;
      return;
    }
    const std::uint64_t at = src_->GetPosition();
    std::vector<std::uint8_t> bytes(plainSize);
    src_->ReadExact(bytes.data(), bytes.size());
    // Back to the start of the body: the bytes just summed are read again as segments.
    src_->Seek(at);
    if (XorFoldChecksum(bytes) != checksum) {
      state_ = kError;
      return;
    }
  }
  ReadNextTag();
}

void BodyReader::ReadPageObject() {
  if (oldLayout_) {
    std::uint32_t key = 0;
    *src_ >> key;
    const pageview::ObjectClass* cls = pageview::FindObjectClass(key);
    std::unique_ptr<pageview::CBaseCom> object = cls && cls->m_create ? cls->m_create() : nullptr;
    // With no length to skip by, an object that cannot be made ends the reading of an old file.
    if (!object) {
      state_ = kError;
      return;
    }
    object->Serialize(*src_);
    if (ReadNextTag()) doc_.AddPageObject(std::move(object));
    return;
  }
  const std::uint32_t length = ReadLength();
  // Four bytes of class key and at least one of data.
  if (length < 5) {
    Warn(kMsgUnknownSegment);
    if (SkipData(length)) ReadNextTag();
    return;
  }
  if (!HaveBytes(length)) {
    state_ = kError;
    return;
  }
  const std::uint64_t end = src_->GetPosition() + length;
  std::uint32_t key = 0;
  *src_ >> key;
  const pageview::ObjectClass* cls = pageview::FindObjectClass(key);
  std::unique_ptr<pageview::CBaseCom> object;
  if (!cls) {
    // A class this build cannot make: the object is kept as it was stored.
    std::vector<std::uint8_t> stream(length - 4);
    src_->ReadExact(stream.data(), stream.size());
    object = std::make_unique<pageview::StoredPageObject>(key, stream);
  } else {
    object = cls->m_create ? cls->m_create() : nullptr;
    if (!object) {
      // The class is known but gave no object; its data is passed over and the rest of the
      // document is read.
      Warn(kMsgObjectsNotCreated);
      src_->Seek(end);
      ReadNextTag();
      return;
    }
    bool read = true;
    try {
      object->Serialize(*src_);
    } catch (const std::exception&) {
      read = false;
    }
    // A failed or overlong read costs only this object: its length still tells where the next tag
    // is.
    if (!read || !SeekSegmentEnd(end)) {
      Warn(kMsgUnknownSegment);
      src_->Seek(end);
      ReadNextTag();
      return;
    }
  }
  // The object joins the document only when a valid tag follows. Otherwise it is destroyed here
  // and the reading ends.
  if (ReadNextTag()) {
    doc_.AddPageObject(std::move(object));
  } else {
    Warn(kMsgUnknownSegment);
  }
}

void BodyReader::ReadOleItem() {
  pageview::StoredOleItem item;
  if (oldLayout_) {
    // Without a length the item ends with its record, the first one a
    // segment tag follows.
    const std::uint64_t at = src_->GetPosition();
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(src_->BytesLeft()));
    // All that is left is taken in, because the item's end can only be found by looking for a
    // valid tag behind it.
    src_->ReadExact(rest.data(), rest.size());
    std::optional<pageview::OldLayoutItem> split = pageview::SplitOldLayoutItem(rest, &IsValidSegmentTag);
    if (!split) {
      state_ = kError;
      return;
    }
    // Gives back what was read beyond the item, so that ReadNextTag finds the tag that ended it.
    src_->Seek(at + split->consumed);
    item.m_storedBytes = std::move(split->bytes);
  } else {
    const std::uint32_t length = ReadDataLength();
    if (length == 0) return;
    item.m_storedBytes.resize(length);
    src_->ReadExact(item.m_storedBytes.data(), length);
  }
  // The item's place and number as stored (items without a record keep
  // theirs unset and are placed and numbered like new ones).
  pageview::ReadEmbeddedItemRecord(item);
  if (ReadNextTag()) {
    AddReadItem(doc_, std::move(item));
  } else {
    Warn(kMsgUnknownSegment);
  }
}

std::uint32_t BodyReader::ReadDataLength() {
  const std::uint32_t length = ReadLength();
  // Both ways of returning 0 leave nothing for the caller to do: either the next tag is pending or
  // the state is kError.
  if (length == 0) {
    ReadNextTag();
    return 0;
  }
  if (!HaveBytes(length)) {
    state_ = kError;
    return 0;
  }
  return length;
}

bool BodyReader::ReadFixedRecord(std::span<std::uint8_t> bytes, std::size_t oldSize) {
  std::size_t size = oldSize;
  if (!oldLayout_) {
    const std::uint32_t length = ReadLength();
    // A different size means a layout this reader does not know, so the record is skipped whole
    // rather than read in part.
    if (length != bytes.size()) {
      Warn(kMsgUnknownSegment);
      if (SkipData(length)) ReadNextTag();
      return false;
    }
    size = bytes.size();
  }
  if (src_->Read(bytes.data(), size) != size) {
    state_ = kError;
    return false;
  }
  // Only the bytes read are decoded. For an old view state these are the first 188; the others
  // keep the zeros the caller put there.
  XorWithKey(bytes.first(size), seed_);
  return ReadNextTag();
}

void BodyReader::ReadFlatPageFormat() {
  std::array<std::uint8_t, FlatPageFormat::kSize> bytes{};
  if (!ReadFixedRecord(bytes, kOldFlatPageFormatSize)) return;
  FlatPageFormat block = FlatPageFormat::FromBytes(bytes);
  // The 1 converts from the flat block into the page format, the 0 in BuildBody the other way. A
  // page format segment read later replaces this result, and BuildBody writes that one second.
  doc_.m_pageFormat.ConvertFlat(block, 1);
}

template <class Record, class Apply>
void BodyReader::ReadRecordSegment(Record temp, Apply apply, bool lengthInOldLayout) {
  // Without a length an exception from Serialize goes up to Run and ends the reading; with one it
  // costs only this record.
  if (oldLayout_ && !lengthInOldLayout) {
    temp.Serialize(*src_);
    if (ReadNextTag()) apply(temp);
    return;
  }
  const std::uint32_t length = ReadDataLength();
  if (length == 0) return;
  const std::uint64_t end = src_->GetPosition() + length;
  bool read = true;
  try {
    temp.Serialize(*src_);
  } catch (const std::exception&) {
    read = false;
  }
  // temp is a copy, so a record that failed halfway leaves the document's own unchanged.
  if (!read || !SeekSegmentEnd(end)) {
    Warn(kMsgUnknownSegment);
    src_->Seek(end);
    ReadNextTag();
    return;
  }
  if (ReadNextTag()) apply(temp);
}

void BodyReader::ReadViewState() {
  std::array<std::uint8_t, ViewState::kSize> bytes{};
  if (!ReadFixedRecord(bytes, kOldViewStateSize)) return;
  // The bytes read over the start of a cleared record.
  doc_.m_viewState = ViewState::FromBytes(bytes);
  doc_.ApplyViewState();
}

// This segment has no length in either layout: info block, four strings, then the trailer's total
// size. The first two strings and the total are read only to get past them.
void BodyReader::ReadTemplateTrailerSegment() {
  TemplateInfo info{};
  src_->ReadExact(info.data(), info.size());
  std::string strings[4];
  for (std::string& s : strings) textcore::SerializeString(s, *src_);
  std::uint32_t total = 0;
  *src_ >> total;
  if (!ReadNextTag()) return;
  doc_.m_templateTitle = strings[2];
  doc_.m_templateFile = strings[3];
  // The stored first four bytes of the info block are not kept; in memory they are set to 1.
  platform::StoreLe32(info.data(), 1);
  doc_.m_templateInfo = info;
  doc_.m_saveFormat = 2;
}

void BodyReader::SkipUnknown() {
  // An unknown tag is taken to have a length behind it, in old files too.
  const std::uint32_t length = ReadLength();
  Warn(kMsgUnknownSegment);
  if (SkipData(length)) ReadNextTag();
}

void BodyReader::HandleTag(std::uint32_t tag) {
  switch (tag) {
    case kTagSeed: ReadSeed(); break;
    case kTagPlainBody: CheckPlainBody(); break;
    case kTagPageObject: ReadPageObject(); break;
    case kTagOleItem: ReadOleItem(); break;
    case kTagFlatPageFormat: ReadFlatPageFormat(); break;
    case kTagPageFormat:
      ReadRecordSegment(
          PageFormat(), [this](PageFormat& f) { doc_.m_pageFormat = f; }, true);
      break;
    case kTagPrintInfo:
      ReadRecordSegment(
          CDocPrintInfo(), [this](CDocPrintInfo& p) { doc_.m_printInfo = p; }, false);
      break;
    case kTagViewState: ReadViewState(); break;
    case kTagTemplateInfo: ReadTemplateTrailerSegment(); break;
    case kTagTemplateEnd:
      // The template end tag alone is enough to mark the document as a template, so it is saved
      // with a trailer again.
      doc_.m_saveFormat = 2;
      state_ = kEnd;
      break;
    case kTagBodyEnd: state_ = kEnd; break;
    default: SkipUnknown(); break;
  }
}

void BodyReader::Report() {
  // A file dialog's preview reads a file the user has not opened: its
  // problems are not reported.
  if (TheTextReadOptions().previewing) return;
  ApplicationState& app = TheAppState();
  const unsigned style = platform::MB_OK | platform::MB_ICONEXCLAMATION;
  const int message = state_ == kError ? kMsgDocumentDamaged : warning_;
  // Nothing is shown while reading. The message number goes into the application state and a
  // posted command tells the main window to report it; both reports may be posted for the same
  // file.
  if (message) {
    app.loadProblemMessageId = message;
    app.loadProblemStyle = style;
    TheMainWindowQueue().PostCommand(kCommandReportLoadProblem);
  }
  const int distance = NewerVersionDistance(magic_);
  if (distance >= 1) {
    app.newerVersionMessageId = kMsgNewerVersion;
    app.newerVersionStyle = style;
    app.newerVersionDistance = distance;
    TheMainWindowQueue().PostCommand(kCommandReportNewerVersion);
  }
}

void BodyReader::Run() {
  // Stays 0 unless the template tags raise it to 2; SerializeBody writes the trailer for 2 only.
  doc_.m_saveFormat = 0;
  if (!FindMagic()) return;
  doc_.m_formatMagic = magic_;
  oldLayout_ = magic_ >= 0xEFADD0C1 && magic_ <= 0xEFADD0C3;
  try {
    OpenSource();
    while (state_ == kReading) {
      // Only the first tag is normally read here; after that the handlers leave the next one in
      // pending_.
      std::uint32_t tag = 0;
      if (pending_) {
        tag = *pending_;
        pending_.reset();
      } else if (!CEFADDoc::ReadSegmentTag(*src_, tag)) {
        state_ = kError;
        break;
      }
      HandleTag(tag);
    }
  } catch (const std::exception&) {
    // Segments already applied stay in the document, which is why the message speaks of partial
    // data.
    state_ = kError;
  }
  Report();
}

// ---------------------------------------------------------------------------
// Writing

std::vector<std::uint8_t> BuildBody(CEFADDoc& doc) {
  std::vector<std::uint8_t> body;
  // The seed is written first because the reader needs it to decode the flat page format and the
  // view state.
  const std::uint32_t seed = platform::TickCount();
  AppendSegment(body, kTagSeed, [seed](Archive& ar) { ar << seed; });

  std::optional<std::vector<std::uint16_t>> referenced;
  auto isReferenced = [&](int id) {
    // Checked before the cast to 16 bits, which would turn 0x10001 into 1 and match a foreign
    // anchor.
    if (id <= 0 || id > 0xFFFF) return false;  // no anchor code names it
    // The whole text is scanned once, and only if some object is anchored.
    if (!referenced) {
      referenced.emplace();
      doc.CollectReferencedObjectIds(*referenced);
    }
    return std::find(referenced->begin(), referenced->end(), static_cast<std::uint16_t>(id)) != referenced->end();
  };

  for (const auto& object : doc.m_objects) {
    if (!object) continue;
    // An anchored object whose code was deleted from the text is not saved; objects without an
    // anchor are written regardless.
    if (object->IsAnchored() && !isReferenced(object->m_id)) continue;
    std::uint32_t key = object->GetTypeCode();
    // An object of an unknown class goes back under the key it was read with, so a program that
    // knows the class can still make it.
    if (const auto* stored = dynamic_cast<const pageview::StoredPageObject*>(object.get())) key = stored->ClassKey();
    AppendSegment(body, kTagPageObject, [&](Archive& ar) {
      ar << key;
      object->Serialize(ar);
    });
  }
  for (const pageview::StoredOleItem& item : doc.m_oleItems) {
    if (item.m_storedBytes.empty()) continue;  // a blank item
    // Anchors name embedded items by number plus kOleItemIdBase.
    if ((item.m_flags & pageview::kObjectAnchored) && !isReferenced(item.m_itemNumber + pageview::kOleItemIdBase))
      continue;
    AppendSegment(body, kTagOleItem, [&](Archive& ar) { ar.Write(pageview::EmbeddedItemBytes(item)); });
  }

  AppendSegment(body, kTagFlatPageFormat, [&](Archive& ar) {
    FlatPageFormat block;
    doc.m_pageFormat.ConvertFlat(block, 0);
    std::array<std::uint8_t, FlatPageFormat::kSize> bytes = block.ToBytes();
    // Cleared before the coding, so on disk these bytes hold the pattern of the seed, not zeros.
    std::fill(bytes.begin() + kFlatPageFormatStored, bytes.end(), 0);
    XorWithKey(bytes, seed);
    ar.Write(bytes);
  });
  AppendSegment(body, kTagPageFormat, [&](Archive& ar) { doc.m_pageFormat.Serialize(ar); });
  AppendSegment(body, kTagPrintInfo, [&](Archive& ar) { doc.m_printInfo.Serialize(ar); });
  AppendSegment(body, kTagViewState, [&](Archive& ar) {
    // Works on a copy: saving does not change the document's own view state.
    ViewState record = doc.m_viewState;
    doc.CaptureViewState(record);
    std::array<std::uint8_t, ViewState::kSize> bytes = record.ToBytes();
    XorWithKey(bytes, seed);
    ar.Write(bytes);
  });
  // A template gets no end tag here, because its trailer follows as the next segment and carries
  // its own.
  if (doc.m_saveFormat != 2) AppendLe32(body, kTagBodyEnd);
  return body;
}

std::array<std::uint8_t, 16> PlainBodyHeader(std::span<const std::uint8_t> body) {
  // Tag, the constant 8, body size, checksum: the fields CheckPlainBody expects. The sum covers
  // the body without these 16 bytes or a later trailer.
  std::array<std::uint8_t, 16> header{};
  platform::StoreLe32(header.data(), kTagPlainBody);
  platform::StoreLe32(header.data() + 4, 8);
  platform::StoreLe32(header.data() + 8, static_cast<std::uint32_t>(body.size()));
  platform::StoreLe32(header.data() + 12, XorFoldChecksum(body));
  return header;
}

std::string FileNameOf(std::string_view path) {
  // Both separators count, so "a\b/c.txt" gives "c.txt"; a path without any is returned whole.
  const std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

// ---------------------------------------------------------------------------

bool CEFADDoc::ReadSegmentTag(textcore::Archive& ar, std::uint32_t& tag) {
  std::uint8_t bytes[4];
  if (ar.Read(bytes, 4) != 4) return false;
  tag = platform::LoadLe32(bytes);
  // The tag is set even when it is not valid; callers go by the result.
  return IsValidSegmentTag(tag);
}

int CEFADDoc::GetNewerVersionDistance(std::uint32_t magic) { return NewerVersionDistance(magic); }

// Gathers the ids of object anchors in text order, duplicates included.
void CEFADDoc::CollectReferencedObjectIds(std::vector<std::uint16_t>& ids) const {
  ids.clear();
  constexpr int kAnchorGroup = 47;
  const char maskedCaret = static_cast<char>('^' + 0x80);
  const char maskedSecond = static_cast<char>(textcore::kMaskedClass - 0x60);
  for (int line = 0; line < m_lines.GetSize(); ++line) {
    const std::string_view text = m_lines.Text(line);
    for (std::size_t at = 0; at < text.size();) {
      // The masked caret 0xDE can also begin a Chinese character, so it counts only together with
      // the masked second byte. The test comes before the lead-byte step, which would pass over
      // it.
      const bool caret =
          text[at] == '^' || (text[at] == maskedCaret && at + 1 < text.size() && text[at + 1] == maskedSecond);
      if (!caret) {
        // Double-byte characters are stepped over whole, since a second byte may equal '^'.
        at += textcore::IsTextLeadByte(text[at]) ? 2 : 1;
        continue;
      }
      int length = 1;
      std::array<int, 4> values{};
      const int group = textcore::ParseControlCodeArgs(text.substr(at), &length, values);
      // An anchor is group 47 with first value 2, an id from 1 to 19999 and a third value from 0
      // to 9.
      if (group == kAnchorGroup && values[0] == 2 && values[1] > 0 && values[1] < 20000 && values[2] >= 0 &&
          values[2] < 10)
        ids.push_back(static_cast<std::uint16_t>(values[1]));
      // At least one byte is consumed, so a caret that parses to nothing cannot hold the loop.
      at += static_cast<std::size_t>(std::max(length, 1));
    }
  }
}

void CEFADDoc::CaptureViewState(ViewState& record) const {
  // The first page window stores its values, then the first text window; where both set the same
  // field, the text window's value stays.
  for (DocumentView* view : Views()) {
    if (view->ViewKind() == DocumentView::kPageWindow) {
      view->StoreViewState(record);
      break;
    }
  }
  for (DocumentView* view : Views()) {
    if (view->ViewKind() == DocumentView::kTextWindow) {
      view->StoreViewState(record);
      break;
    }
  }
  record.m_windowLayout = theAppSettings.windowLayout == 1 ? 1 : 0;
  record.m_textAreaOnly = m_textAreaOnly;
  record.m_rightMargin = m_rightMargin;
  record.m_leftMargin = m_leftMargin;
  record.m_editOption1 = m_editOption1;
  record.m_typesetMode = m_typesetMode;
  record.m_editOption3 = m_editOption3;
  record.m_editOption4 = m_editOption4;
  record.m_typesetAutoBounds = m_typesetAutoBounds;
  record.m_autoCalcDecimals = m_autoCalcDecimals;
  record.m_editOption5 = m_editOption5;
  record.m_tabStops = m_tabStops;
  std::uint32_t flags =
      record.m_flags & ~(ViewState::kFlagTypesetStyleZero | ViewState::kFlagReadOnly | ViewState::kFlagAutoCalcOff);
  if (m_typesetStyle == 0) flags |= ViewState::kFlagTypesetStyleZero;
  if (m_readOnly) flags |= ViewState::kFlagReadOnly;
  if (m_autoCalc == 0) flags |= ViewState::kFlagAutoCalcOff;
  record.m_flags = flags;
  record.m_reserved1.fill(0);
  record.m_reserved2.fill(0);
}

void CEFADDoc::ApplyViewState() {
  ViewState& v = m_viewState;
  v.m_applied = 1;
  if (m_isHelpDocument) {
    const ApplicationState& app = TheAppState();
    v.m_windowLayout = 1;
    if (app.helpValuesValid) {
      v.m_textAreaOnly = app.helpTextAreaOnly;
      v.m_pageFitMode = app.helpFitMode;
    }
    v.m_pageCaretColumn = 0;
    v.m_textCaretOffset = 0;
    // The line comes from outside this document: 50 in a text of 10 lines becomes 9, and an empty
    // text gives 0.
    const int line = std::clamp(app.helpLine, 0, std::max(0, m_lines.GetUpperBound()));
    v.m_pageCaretLine = v.m_textCaretLine = line;
  }
  m_textAreaOnly = v.m_textAreaOnly;
  m_rightMargin = v.m_rightMargin;
  m_leftMargin = v.m_leftMargin;
  m_editOption1 = v.m_editOption1;
  // Only the low byte of the stored mode is used.
  m_typesetMode = static_cast<std::uint8_t>(v.m_typesetMode & 0xFF);
  m_editOption3 = v.m_editOption3;
  m_editOption4 = v.m_editOption4;
  m_typesetAutoBounds = v.m_typesetAutoBounds;
  m_autoCalcDecimals = v.m_autoCalcDecimals;
  m_editOption5 = v.m_editOption5;
  m_tabStops = v.m_tabStops;
  m_typesetStyle = (v.m_flags & ViewState::kFlagTypesetStyleZero) ? 0 : 1;
  // A help document keeps the read-only state it already has.
  if (!m_isHelpDocument) m_readOnly = (v.m_flags & ViewState::kFlagReadOnly) ? 1 : 0;
  m_autoCalc = (v.m_flags & ViewState::kFlagAutoCalcOff) ? 0 : 1;
  // The caret position of the window kind not in use is set to -1; for layout 1 this also replaces
  // the 0 set above for help documents.
  if (v.m_windowLayout == 1) v.m_textCaretOffset = -1;
  else v.m_pageCaretColumn = -1;
}

void CEFADDoc::SerializeBody(textcore::Archive& ar) {
  if (ar.IsLoading()) {
    BodyReader(*this, ar).Run();
    m_lines.ResetModifiedRange();
    // The layout of text boxes is never stored: each box read is laid out,
    // once the page format its lines are measured against has been read
    // too (it follows the objects in the file).
    for (const auto& object : m_objects)
      if (pageview::CTextBox* box = pageview::AsTextBox(object.get())) LayOutTextBox(*box);
    return;
  }
  // Other save formats get no binary part at all, not even the marker.
  if (m_saveFormat != 0 && m_saveFormat != 2) return;
  ar << kBinaryPartMarker << kFormatMagic;
  const std::vector<std::uint8_t> body = BuildBody(*this);
  const std::array<std::uint8_t, 16> header = PlainBodyHeader(body);
  if (!m_packedBody) {
    ar.Write(header);
    ar.Write(body);
  } else {
    ar << kTagPackedBody << std::uint32_t{8};
    // The file position is right only when the archive has nothing left in its buffer; the same
    // holds for the second Flush, before the stream writes to the file directly.
    ar.Flush();
    platform::CFile& file = ar.GetFile();
    const std::uint64_t sizes = file.GetPosition();
    // The coded size is not known yet, so a zero holds its place and is overwritten once the
    // stream has finished.
    ar << std::uint32_t{0} << static_cast<std::uint32_t>(body.size() + header.size());
    ar.Flush();
    const std::uint64_t start = file.GetPosition();
    {
      CodedFileStream stream(static_cast<int>(kCodedBufferSize), &file, m_fileCoding, m_fileKey);
      stream.Write(header.data(), header.size());
      stream.Write(body.data(), body.size());
      // Write only remembers a failure, so this is where a full disk shows; without the exception
      // the save would look complete.
      if (!stream.Flush())
        throw platform::CFileException(platform::CFileException::generic, file.GetFilePath().string());
    }
    const std::uint64_t end = file.GetPosition();
    std::uint8_t stored[4];
    platform::StoreLe32(stored, static_cast<std::uint32_t>(end - start));
    // Puts the real size over the zero, then returns to the end, where the trailer or any later
    // data must go.
    file.Seek(static_cast<std::int64_t>(sizes), platform::CFile::begin);
    file.Write(stored, 4);
    file.SeekToEnd();
  }
  // The trailer stays outside the coded body, so ReadTemplateTrailer can find it from the file's
  // end without a key.
  if (m_saveFormat == 2) {
    TemplateTrailer trailer;
    // Only the first 8 bytes of the document's info block go into the trailer.
    std::copy_n(m_templateInfo.begin(), 8, trailer.info.begin());
    m_pageFormat.Describe(trailer.pageFormatText);
    m_printInfo.Describe(trailer.printInfoText);
    trailer.title = m_templateTitle.empty() ? UntitledTemplateTitle() : m_templateTitle;
    trailer.fileName = m_templateFile.empty() ? FileNameOf(savingPath_) : m_templateFile;
    ar.WriteString(BuildTemplateTrailer(trailer));
  }
}

// ---------------------------------------------------------------------------
// Free functions of the binary part

std::string BinaryPartMessageText(int id) {
  // The newer-version text holds a %d for the distance, which whoever shows it has to fill in. An
  // unknown id gives an empty string.
  switch (id) {
    case kMsgDocumentDamaged: return platform::G("文档被损坏或当前EFAD版本不能识别,只能读出部分数据!");
    case kMsgUnknownSegment:
      return platform::G("文档中发现当前版本EFAD不能解释的数据段,该数据已被忽略,您应尝试用更新版本的EFAD来打开本文档.");
    case kMsgObjectsNotCreated: return platform::G("由于内存不足,文档中的某些对象不能被创建.");
    case kMsgOleItemsNotCreated:
      return platform::G("由于内存不足或当前EFAD版本不能识别或者其它原因,文档中的某些OLE对象不能被创建.");
    case kMsgNewerVersion:
      return platform::G("当前文档为新版本的EFAD所生成,文档中的某些数据将不能被读入,文档与当前EFAD的版本差异值为%d.");
    default: return {};
  }
}

int NewerVersionDistance(std::uint32_t magic) {
  if (!IsFormatMagic(magic)) return 0;
  const int b = static_cast<int>(magic & 0xFF);
  // The low byte counts up from above 0xC0 and wraps past 0xFF: 0xC6 gives 2, 0xC4 gives 0, 0xC2
  // gives -2 and 0x05 gives 0x105 - 0xC4 = 65.
  return (b > 0xC0 ? b : b + 0x100) - 0xC4;
}

std::string UntitledTemplateTitle() { return platform::G("无名模板"); }

// Tag, info block, four strings with their lengths in front, total size, end tag. The total and
// the end tag come last so that the trailer can be found backwards from the end of the file.
std::string BuildTemplateTrailer(const TemplateTrailer& trailer) {
  std::string out;
  platform::AppendLe32(out, kTagTemplateInfo);
  out.append(reinterpret_cast<const char*>(trailer.info.data()), trailer.info.size());
  for (const std::string* s : {&trailer.pageFormatText, &trailer.printInfoText, &trailer.title, &trailer.fileName}) {
    platform::AppendLe32(out, static_cast<std::uint32_t>(s->size()));
    out += *s;
  }
  // Counts everything before itself, the tag included: with four empty strings 4 + 48 + 16 = 68,
  // in a trailer of 76 bytes.
  platform::AppendLe32(out, static_cast<std::uint32_t>(out.size()));
  platform::AppendLe32(out, kTagTemplateEnd);
  return out;
}

namespace {

// Where the trailer starts (its tag), or none.
std::optional<std::uint64_t> FindTrailer(platform::CFile& file) {
  const std::uint64_t length = file.GetLength();
  if (length < 16) return std::nullopt;
  std::uint8_t tail[8];
  file.Seek(static_cast<std::int64_t>(length - 8), platform::CFile::begin);
  if (file.Read(tail, 8) != 8) return std::nullopt;
  const std::uint32_t total = platform::LoadLe32(tail);
  // 68 is the size with four empty strings, so a smaller total cannot be a trailer.
  if (platform::LoadLe32(tail + 4) != kTagTemplateEnd || total < 4 + 48 + 16) return std::nullopt;
  // Keeps the unsigned subtraction below from wrapping. In a file of 1000 bytes a total of 100
  // puts the start at 892.
  if (total > length - 8) return std::nullopt;
  const std::uint64_t start = length - 8 - total;
  std::uint8_t tag[4];
  file.Seek(static_cast<std::int64_t>(start), platform::CFile::begin);
  // The end tag could be there by chance; the start tag at the computed place confirms it.
  if (file.Read(tag, 4) != 4 || platform::LoadLe32(tag) != kTagTemplateInfo) return std::nullopt;
  return start;
}

}  // namespace

// Gives the trailer whole or not at all. The file position is restored, also when there is no
// trailer, unless the file throws.
std::optional<TemplateTrailer> ReadTemplateTrailer(platform::CFile& file) {
  std::optional<TemplateTrailer> result;
  std::uint64_t position = 0;
  try {
    position = file.GetPosition();
    if (std::optional<std::uint64_t> start = FindTrailer(file)) {
      const std::uint64_t length = file.GetLength();
      // From the start tag up to the total, so the strings cannot be read into the closing 8
      // bytes.
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length - 8 - *start));
      file.Seek(static_cast<std::int64_t>(*start), platform::CFile::begin);
      if (file.Read(bytes.data(), bytes.size()) == bytes.size()) {
        TemplateTrailer t;
        std::copy_n(bytes.begin() + 4, t.info.size(), t.info.begin());
        std::size_t at = 4 + t.info.size();
        bool ok = true;
        for (std::string* s : {&t.pageFormatText, &t.printInfoText, &t.title, &t.fileName}) {
          // Each string yields the offset of the next; one that does not fit drops the whole
          // result.
          std::optional<std::size_t> next = textcore::ReadStringFromBlob(*s, bytes, at);
          if (!next) {
            ok = false;
            break;
          }
          at = *next;
        }
        if (ok) result = std::move(t);
      }
    }
    file.Seek(static_cast<std::int64_t>(position), platform::CFile::begin);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return result;
}

bool RewriteTemplateTrailer(const std::filesystem::path& path, const TemplateTrailer& trailer) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return false;
  std::optional<std::uint64_t> start;
  try {
    // The search runs over a copy in memory, so the file on disk is not open when it is replaced.
    platform::CMemFile file(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    start = FindTrailer(file);
  } catch (const std::exception&) {
    return false;
  }
  if (!start) return false;
  // The 48 bytes in the file stay; only the strings after them change.
  const std::size_t keep = 4 + trailer.info.size();
  std::string rewritten = bytes->substr(0, static_cast<std::size_t>(*start) + keep);
  // The new trailer's own tag and info block are cut off. Its total still fits, because the 52
  // bytes kept from the file have the same length.
  rewritten += BuildTemplateTrailer(trailer).substr(keep);
  // The result is negated: WriteFileSafely gives a value that tests false when the file was
  // written.
  return !platform::WriteFileSafely(path, rewritten);
}

}  // namespace document
