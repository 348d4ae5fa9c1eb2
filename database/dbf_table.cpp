// DbfTable: the table file, its descriptors, records, extended values and
// memo texts.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

#include "database/dbf_table.h"
#include "document/files/coded_file_stream.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "platform/files.h"
#include "textcore/dates.h"
#include "textcore/gbk_text.h"
#include "textcore/numbers.h"

namespace database {

namespace fs = std::filesystem;
using platform::CFile;

namespace {

// Reads and writes dBASE tables and turns the binary values of extended tables into plain text.
// ReadHeader or WriteHeader must come first: they set the lengths, the record count and the file
// pointer from which the other methods work out where a value lies. ReadRecord loads values
// through ReadField, and WriteRecord puts the fields back or appends them. Memo texts lie in a
// second file that ReadMemo opens when first needed; those of an extended table are read from a
// temporary copy. File exceptions are caught and become result codes.
constexpr int kDescriptorSize = 32;
constexpr int kMaxDescriptors = 128;
// The widest value a dBASE III descriptor can hold: its width is one byte.
constexpr int kMaxStoredWidth = 254;
constexpr std::size_t kMemoBufferSize = 1024;

// Reads exactly `size` bytes at the file's position; false on a short read
// or a file error.
bool ReadExactly(CFile& file, void* buffer, std::size_t size) {
  try {
    return file.Read(buffer, size) == size;
  } catch (const platform::CFileException&) {
    return false;
  }
}

// A file error becomes false, so that the caller can answer with a result code instead of an
// exception.
bool WriteAll(CFile& file, const void* buffer, std::size_t size) {
  try {
    file.Write(buffer, size);
    return true;
  } catch (const platform::CFileException&) {
    return false;
  }
}

// A negative position is refused before the file is asked, and the position reached must be the
// one wanted.
bool SeekTo(CFile& file, std::int64_t position) {
  try {
    return position >= 0 && file.Seek(position, CFile::begin) == static_cast<std::uint64_t>(position);
  } catch (const platform::CFileException&) {
    return false;
  }
}

// Unlike a number set in a record, a text that is too long keeps its first bytes here instead of
// turning into stars.
std::string RightAlignedCut(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

// The display form of an extended table's stored value by its kind.
std::string DecodeExtended(const DbfField& f, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t width = f.width;
  const std::string raw(reinterpret_cast<const char*>(bytes), count);
  // The kind is the letter that tells how the value is stored; the field's type tells how it is
  // treated once decoded. Where fewer bytes came than a binary form needs, they are returned as
  // they are.
  switch (f.kind) {
    // These two kinds show a fixed label; their content is not read.
    case '8': return platform::Utf8ToGbk("二进制记忆");
    case 'G': return platform::Utf8ToGbk("通用型字段");
    case 'B': {
      if (count < 8) return raw;
      double v = 0;
      // The eight bytes are put together as a little-endian integer and copied into the double bit
      // by bit, which does not depend on the byte order of the machine.
      const std::uint64_t bits = platform::LoadLe64(bytes);
      std::memcpy(&v, &bits, sizeof v);
      return RightAlignedCut(textcore::FormatFixed(v, f.decimals), width);
    }
    case 'I': {
      if (count < 4) return raw;
      const auto v = static_cast<std::int32_t>(platform::LoadLe32(bytes));
      return RightAlignedCut(std::to_string(v), width);
    }
    case 'M': {
      // Four bytes hold the block number in binary. It becomes decimal text, so that ReadMemo can
      // parse it just as it parses the ten-byte number of a plain table.
      if (count != 4) return raw;
      const auto block = static_cast<std::int32_t>(platform::LoadLe32(bytes));
      return block < 0 ? std::string("-1") : std::to_string(block);
    }
    case 'T': {
      if (count < 8) return raw;
      // A date with time is a Julian day number followed by the milliseconds since midnight.
      const auto julian = static_cast<std::int32_t>(platform::LoadLe32(bytes));
      const auto ms = platform::LoadLe32(bytes + 4);
      // Subtracting 1721059 turns the Julian day into the day numbers of DayNumberToDate: 2451545,
      // which is 1 January 2000, becomes 730486. Days that would come out below 1 give an empty
      // text.
      if (julian < 1721060) return std::string();
      int year = 0, month = 0, day = 0, weekday = 0;
      textcore::DayNumberToDate(julian - 1721059, year, month, day, weekday);
      const std::uint32_t seconds = ms / 1000;
      char buf[64];
      // 45296000 milliseconds are 45296 seconds, shown as 12:34:56. With a year of four digits the
      // text has 19 bytes and fits the field's 20.
      std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", year, month, day,
                    static_cast<int>(seconds / 3600 % 100), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60));
      return buf;
    }
    case 'Y': {
      if (count < 8) return raw;
      // Currency is a whole number of ten-thousandths: 12345678 stands for 1234.5678.
      const auto v = static_cast<std::int64_t>(platform::LoadLe64(bytes));
      // Four decimals from the integer itself, exactly.
      const bool negative = v < 0;
      // The lowest 64-bit value has no positive counterpart; adding 1 before the change of sign
      // and again afterwards avoids the overflow.
      const std::uint64_t magnitude =
          negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
      char buf[40];
      std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                    static_cast<unsigned long long>(magnitude / 10000),
                    static_cast<unsigned long long>(magnitude % 10000));
      return RightAlignedCut(buf, width);
    }
    default: return raw;
  }
}

// A unique temporary file with the prefix in the temporary folder.
std::optional<fs::path> MakeTempCopyName(std::string_view prefix) {
  std::string pattern = (platform::TempFolder() / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp writes the final name over the X characters, so it needs a writable buffer that ends
  // in a zero.
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  // The empty file stays on disk and keeps the name taken until the copy is written into it.
  close(fd);
  return fs::path(name.data());
}

}  // namespace

DbfTable::DbfTable(fs::path fileName) : fileName_(std::move(fileName)) {}

// The streams hold plain pointers to the files, so they go first. The temporary copy is removed
// once it is closed, and a failure to remove it is ignored.
DbfTable::~DbfTable() {
  copyStream_.reset();
  copyFile_.reset();
  memoStream_.reset();
  memoFile_.reset();
  if (!copyPath_.empty()) {
    std::error_code ec;
    fs::remove(copyPath_, ec);
  }
}

// The memo file has the table's name with another extension, looked for in any case of letters.
// When none is found the wanted name is returned, and opening it then fails in ReadMemo.
fs::path DbfTable::MemoFileName() const {
  fs::path wanted = fileName_;
  wanted.replace_extension(extended_ ? ".FPT" : ".DBT");
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  if (auto found = platform::FindFileNoCase(folder, wanted.filename().string())) return *found;
  return wanted;
}

// Reads from the file's current position, which must be its start. The descriptors replace the
// fields held before. The file is kept for later reads once all checks have passed, so after a
// failure the table is not ready for use.
int DbfTable::ReadHeader(CFile& file) {
  std::array<std::uint8_t, kDescriptorSize> head{};
  if (!ReadExactly(file, head.data(), head.size())) return kDbfShortHeader;
  // The numbers of the header are little-endian: the record count at byte 4, the header length at
  // 8, the record length at 10.
  recordCount_ = platform::LoadLe32(head.data() + 4);
  headerLength_ = platform::LoadLe16(head.data() + 8);
  recordLength_ = platform::LoadLe16(head.data() + 10);
  fields_.clear();
  extended_ = false;
  currentRecord_ = 0;

  int storedSum = 0;
  // The list ends at its terminator, or after 128 descriptors without one.
  for (int n = 0; n < kMaxDescriptors; ++n) {
    std::array<std::uint8_t, kDescriptorSize> d{};
    std::size_t got = 0;
    try {
      got = file.Read(d.data(), d.size());
    } catch (const platform::CFileException&) {
      got = 0;
    }
    // The terminator may be the file's last byte: a table without records
    // ends right after it.
    if (got >= 1 && d[0] == 0x0D) break;
    if (got != d.size()) return kDbfShortHeader;
    const char* raw = reinterpret_cast<const char*>(d.data());
    // A name of full length has no zero behind its 10 bytes within the limit, so the length is
    // bounded here.
    const std::string name(raw, strnlen(raw, 10));
    const char stored = static_cast<char>(d[11]);
    const int offset = platform::LoadLe16(d.data() + 12);
    const int storedWidth = d[16];
    const int storedDecimals = static_cast<std::int8_t>(d[17]);
    const bool flagged = d[18] != 0;
    char type = stored;
    int width = storedWidth;
    int decimals = 0;
    char kind = stored;
    // Type, width and decimals are set to how the value is shown, while `kind` and the stored
    // width keep how it lies in the file. Letters beyond the plain dBASE III types also mark the
    // table as extended, which changes how ReadField and ReadMemo work.
    switch (stored) {
      case 'C':
        if (flagged) {
          kind = '2';
          extended_ = true;
        }
        break;
      case 'D':
        if (storedWidth != 8) return kDbfBadWidth;
        break;
      case 'L':
        if (storedWidth != 1) return kDbfBadWidth;
        break;
      case 'M':
        if (storedWidth == 10) break;
        // A four-byte memo keeps its block number in binary. It is shown 10 wide because AddField
        // turns a memo of another width into text.
        if (storedWidth != 4) return kDbfBadWidth;
        extended_ = true;
        width = 10;
        if (flagged) {
          type = 'C';
          kind = '8';
        }
        break;
      case 'N':
        // Widths from 21 to 28 are accepted here, but AddField makes such a field text.
        if (storedWidth > 28) return kDbfBadWidth;
        decimals = storedDecimals;
        break;
      case 'Y':
        type = 'N';
        width = 18;
        decimals = 4;
        extended_ = true;
        break;
      case 'F':
        type = 'N';
        decimals = storedDecimals;
        extended_ = true;
        break;
      case 'T':
        type = 'C';
        width = 20;
        extended_ = true;
        break;
      case 'B':
        type = 'N';
        // 20 is the widest field that AddField leaves a number.
        width = 20;
        decimals = storedDecimals;
        extended_ = true;
        break;
      case 'I':
        type = 'N';
        width = 12;
        decimals = 0;
        extended_ = true;
        break;
      case 'G':
        type = 'C';
        width = 10;
        extended_ = true;
        break;
      // A letter that AddField does not know either ends the reading with kDbfBadRecord.
      default: extended_ = true; break;
    }
    if (!AddField(name, width, type, decimals, offset, kind, storedWidth)) return kDbfBadRecord;
    storedSum += storedWidth;
  }
  // One byte for the deletion mark plus the stored widths must give the record length exactly, or
  // values would be looked for in the wrong place. The test also keeps the record length above 0
  // for the division further down.
  if (1 + storedSum != recordLength_) return kDbfBadRecord;
  // Offsets counted from elsewhere are moved so that the first value is at 1.
  int smallest = std::numeric_limits<int>::max();
  for (const DbfField& f : fields_) smallest = std::min(smallest, static_cast<int>(f.offset));
  // Offsets 5 and 15 become 1 and 11. A smallest offset of 0 is not moved; it fails the comparison
  // below, and the widths are used.
  if (!fields_.empty() && smallest >= 1 && smallest <= 65535) {
    for (DbfField& f : fields_) f.offset -= smallest - 1;
  }
  // Values lie one after the other in descriptor order. A dBASE III writer
  // leaves a memory address where later tables keep the offset; an offset
  // that is not where the widths before it put the value would read another
  // field's bytes, so then every value is found by the widths.
  int expected = 1;
  bool offsetsAgree = true;
  for (const DbfField& f : fields_) {
    if (f.offset != expected) offsetsAgree = false;
    expected += f.storedWidth;
  }
  if (!offsetsAgree) {
    // 0 tells ValuePosition to add up the stored widths instead.
    for (DbfField& f : fields_) f.offset = 0;
  }
  // The records the file can hold after its header: a count beyond them
  // would have every report and search run over records that are not
  // there.
  claimedRecordCount_ = recordCount_;
  std::uint64_t length = 0;
  try {
    length = file.GetLength();
  } catch (const platform::CFileException&) {
    length = 0;
  }
  // A file of 1000 bytes with a header of 97 and records of 30 has 903 bytes left, which is 30
  // whole records; the incomplete rest does not count.
  const std::uint64_t held = length > headerLength_ ? (length - headerLength_) / recordLength_ : 0;
  // Records are numbered with int, so the count must not go beyond its range.
  const std::uint64_t limit =
      std::min<std::uint64_t>(held, static_cast<std::uint64_t>(std::numeric_limits<int>::max()));
  if (recordCount_ > limit) recordCount_ = static_cast<std::uint32_t>(limit);
  // The file still belongs to the caller and must outlive the reads and writes of this table.
  file_ = &file;
  return kDbfOk;
}

// Empty unless ReadHeader had to lower the count. An append in WriteRecord makes both counts
// equal, so the warning has to be fetched before writing.
std::string DbfTable::RecordCountWarning() const {
  if (claimedRecordCount_ <= recordCount_) return {};
  return platform::Utf8ToGbk("数据库文件头记载有") + std::to_string(claimedRecordCount_) +
         platform::Utf8ToGbk("个记录, 但文件只容纳") + std::to_string(recordCount_) +
         platform::Utf8ToGbk("个记录, 文件可能已损坏或不完整. 只使用文件中实有的记录.");
}

// Starts a table without records from the fields added so far, at the file's current position. The
// checks come before the first change, so a refusal leaves this object and the file as they were.
int DbfTable::WriteHeader(CFile& file) {
  // A width is one byte of its descriptor and the record length two bytes of
  // the header: a field that does not fit would leave a table whose values
  // no reader finds. Nothing is written then.
  int length = 1;
  for (const DbfField& f : fields_) {
    if (f.width > kMaxStoredWidth) return kDbfBadWidth;
    length += f.width;
  }
  if (GetFieldCount() > kMaxDescriptors || length > 0xFFFF) return kDbfBadWidth;
  recordLength_ = static_cast<std::uint16_t>(length);
  // One block of 32 bytes for the head, one for each field, and the terminator: 3 fields give 32 *
  // 4 + 1 = 129.
  headerLength_ = static_cast<std::uint16_t>(kDescriptorSize * (GetFieldCount() + 1) + 1);
  recordCount_ = 0;
  claimedRecordCount_ = 0;
  currentRecord_ = 0;
  file_ = &file;
  std::string out(kDescriptorSize, '\0');
  out[0] = 3;
  out[1] = 94;
  out[2] = 11;
  out[3] = 5;
  platform::StoreLe16(out.data() + 8, headerLength_);
  platform::StoreLe16(out.data() + 10, recordLength_);
  int offset = 1;
  for (const DbfField& f : fields_) {
    std::string d(kDescriptorSize, '\0');
    // A longer name is cut at 10 bytes, even inside a pair; NormalizeFieldNames shortens names
    // without splitting one. The byte after the name stays zero and ends it.
    std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d[11] = f.type;
    platform::StoreLe16(d.data() + 12, static_cast<std::uint16_t>(offset));
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    out += d;
    offset += f.width;
  }
  out.push_back('\x0D');
  return WriteAll(file, out.data(), out.size()) ? kDbfOk : kDbfBadRecord;
}

// Neither index is checked here; ReadField does that first. With a header of 97 and records of 30,
// the value at offset 11 of record 2 lies at 97 + 60 + 11 = 168. The product is taken in 64 bits,
// since a large table exceeds an int.
std::int64_t DbfTable::ValuePosition(int record, int field) const {
  const DbfField& f = fields_[static_cast<std::size_t>(field)];
  std::int64_t position = headerLength_ + static_cast<std::int64_t>(record) * recordLength_;
  if (f.offset > 0) return position + f.offset;
  // Steps over the deletion mark, the first byte of a record.
  position += 1;
  for (int k = 0; k < field; ++k) position += fields_[static_cast<std::size_t>(k)].storedWidth;
  return position;
}

// Reads one value straight from the file and leaves the field's current value alone, which the
// search relies on. `out` changes only on success.
int DbfTable::ReadField(std::string& out, int record, int field) {
  if (record < 0 || static_cast<std::uint32_t>(record) >= recordCount_) return kDbfRecordRange;
  const DbfField* f = Field(field);
  if (!f) return kDbfShortHeader;
  if (!file_ || !SeekTo(*file_, ValuePosition(record, field))) return kDbfBadRecord;
  const std::size_t width = f->width;
  std::string text;
  if (!extended_) {
    text.resize(width);
    if (!ReadExactly(*file_, text.data(), width)) return kDbfBadWidth;
  } else {
    // The bytes in the file are counted by the stored width; the decoded text may be longer or
    // shorter and is brought to the shown width below.
    std::vector<std::uint8_t> bytes(f->storedWidth);
    if (!ReadExactly(*file_, bytes.data(), bytes.size())) return kDbfBadWidth;
    text = DecodeExtended(*f, bytes.data(), bytes.size());
  }
  if (text.size() > width) text.resize(width);
  textcore::StripControlCodes(text, false);
  // Removing codes can shorten the text, so it is filled up again to the width that the rest of
  // the class counts on.
  text.resize(width, ' ');
  out = std::move(text);
  return kDbfOk;
}

// Loads a record into the fields. When a field fails, those before it already hold the new values,
// but the current record number stays the old one.
int DbfTable::ReadRecord(int record) {
  if (record < 0 || static_cast<std::uint32_t>(record) >= recordCount_) return kDbfBadRecord;
  for (int i = 0; i < GetFieldCount(); ++i) {
    std::string value;
    if (const int r = ReadField(value, record, i); r != kDbfOk) return r;
    DbfField& f = fields_[static_cast<std::size_t>(i)];
    // A memo shows a label of 10 bytes, the width of the field. Its block number is not kept, so
    // ReadMemo fetches it from the file again.
    f.value = f.type == 'M' ? platform::Utf8ToGbk("记忆型字段") : std::move(value);
    f.value.resize(f.width, ' ');
  }
  currentRecord_ = record;
  return kDbfOk;
}

// Makes the stream that ReadMemo uses stand at the start of a memo. The memo file must be open.
int DbfTable::PositionMemo(int block) {
  try {
    if (!extended_) {
      // A DBT memo is read where it lies, in blocks of 512 bytes: block 3 begins at 1536. The
      // stream's buffer still holds text from the old place and has to be dropped.
      memoFile_->Seek(static_cast<std::int64_t>(block) * 512, CFile::begin);
      memoStream_->DiscardBuffer();
      return kDbfOk;
    }
    // Block 8 with blocks of 64 bytes gives 512, and 4 more to pass the type bytes and reach the
    // length.
    memoFile_->Seek(static_cast<std::int64_t>(block) * memoBlockSize_ + 4, CFile::begin);
  } catch (const platform::CFileException&) {
    return kDbfMemoPosition;
  }
  // An FPT memo is copied out whole, so that its text ends where its length
  // says: 32 bits, most significant byte first, after the 4 type bytes. A
  // length beyond the file's end is cut to what the file holds.
  std::uint8_t lengthBytes[4] = {0, 0, 0, 0};
  if (!ReadExactly(*memoFile_, lengthBytes, 4)) return kDbfMemoPosition;
  std::uint64_t length = std::uint64_t{lengthBytes[0]} << 24 | std::uint64_t{lengthBytes[1]} << 16 |
                         std::uint64_t{lengthBytes[2]} << 8 | lengthBytes[3];
  try {
    const std::uint64_t here = memoFile_->GetPosition();
    const std::uint64_t size = memoFile_->GetLength();
    // The comparison comes before the subtraction because both numbers are unsigned and would wrap
    // around. Cutting the length here also keeps a wrong one from asking for gigabytes of memory
    // below.
    length = std::min<std::uint64_t>(length, size > here ? size - here : 0);
  } catch (const platform::CFileException&) {
    return kDbfMemoPosition;
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  // A failed read gives an empty memo rather than an error code.
  const std::size_t got = [&] {
    try {
      return memoFile_->Read(text.data(), text.size());
    } catch (const platform::CFileException&) {
      return std::size_t{0};
    }
  }();
  text.resize(got);
  // The previous memo's copy is closed, stream before file, and then removed, so at most one copy
  // exists at a time.
  copyStream_.reset();
  copyFile_.reset();
  if (!copyPath_.empty()) {
    std::error_code ec;
    fs::remove(copyPath_, ec);
    copyPath_.clear();
  }
  auto path = MakeTempCopyName("VFP");
  if (!path) return kDbfMemoOpen;
  // Noted before anything is written, so that the file is removed later even if the writing fails.
  copyPath_ = *path;
  if (platform::WriteFileSafely(copyPath_, text)) return kDbfMemoOpen;
  copyFile_ = std::make_unique<CFile>();
  if (!copyFile_->Open(copyPath_, CFile::modeRead)) {
    copyFile_.reset();
    return kDbfMemoOpen;
  }
  copyStream_ = std::make_unique<document::CodedFileStream>(static_cast<int>(kMemoBufferSize), copyFile_.get());
  return kDbfOk;
}

// Hands out a memo one line for each call. The first call for a record and field goes to the start
// of the memo, and further calls with the same pair continue there. When the stream answers -1,
// `out` is left as it was.
int DbfTable::ReadMemo(std::string& out, int record, int field) {
  // A memo file that could not be opened is not tried again during the life of this object.
  if (memoState_ == MemoState::kFailed) return kDbfMemoFailedBefore;
  const DbfField* f = Field(field);
  if (!f || f->type != 'M') {
    // Forgetting the pair makes the next call position the stream anew.
    memoRecord_ = memoField_ = -1;
    return kDbfNotMemo;
  }
  std::string value;
  if (const int r = ReadField(value, record, field); r != kDbfOk) {
    memoRecord_ = memoField_ = -1;
    return r;
  }
  const long block = std::strtol(value.c_str(), nullptr, 10);
  if (block <= 0) return kDbfMemoPosition;
  // Opened at the first memo that is read, so a table whose memo file is absent can still be used
  // for its other fields.
  if (memoState_ == MemoState::kClosed) {
    memoFile_ = std::make_unique<CFile>();
    if (!memoFile_->Open(MemoFileName(), CFile::modeRead)) {
      memoFile_.reset();
      memoState_ = MemoState::kFailed;
      return kDbfMemoOpen;
    }
    memoStream_ = std::make_unique<document::CodedFileStream>(static_cast<int>(kMemoBufferSize), memoFile_.get());
    memoState_ = MemoState::kOpen;
    if (extended_) {
      // The block size an FPT file was made with stands in its header; 64
      // when the header gives none.
      std::uint8_t head[8] = {};
      memoBlockSize_ = 64;
      if (ReadExactly(*memoFile_, head, sizeof head) && platform::LoadBe16(head + 6) != 0)
        memoBlockSize_ = platform::LoadBe16(head + 6);
    }
  }
  if (record != memoRecord_ || field != memoField_) {
    // WriteRecord fills the memo field of a new record with nines; 9999999999 is above the 32-bit
    // limit, so such a record ends here as having no memo.
    if (block > std::numeric_limits<std::int32_t>::max()) return kDbfMemoPosition;
    if (const int r = PositionMemo(static_cast<int>(block)); r != kDbfOk) {
      memoRecord_ = memoField_ = -1;
      return r;
    }
    memoRecord_ = record;
    memoField_ = field;
    memoStream_->DiscardBuffer();
  }
  // The copy made by PositionMemo for an extended table, the memo file itself for a plain one.
  document::CodedFileStream* stream = extended_ ? copyStream_.get() : memoStream_.get();
  if (!stream) return kDbfMemoOpen;
  std::string line;
  const int r = stream->ReadTextLine(line, true);
  if (r != -1) out = std::move(line);
  return r;
}

// Writes the current field values over a record, or appends them when `record` equals the count.
// With keepOpen the file must already be open for writing and is neither flushed nor reopened;
// otherwise it is opened for writing here and is back to reading afterwards.
int DbfTable::WriteRecord(int record, bool keepOpen) {
  if (record < 0 || static_cast<std::uint32_t>(record) > recordCount_ || !file_) return kDbfBadRecord;
  if (!keepOpen) {
    file_->Abort();
    if (!file_->Open(fileName_, CFile::modeReadWrite)) {
      // If the table cannot be opened for writing, it is opened for reading again, so that it can
      // still be shown.
      file_->Open(fileName_, CFile::modeRead);
      return kDbfReopenFailed;
    }
  }
  const bool append = static_cast<std::uint32_t>(record) == recordCount_;
  // The walk's tests: a write that fails.
  if (platform::IsPlanted("dbf-write-fails")) return kDbfBadRecord;
  int result = kDbfOk;
  bool shifted = false;
  try {
    const std::int64_t position = headerLength_ + static_cast<std::int64_t>(record) * recordLength_;
    auto length = static_cast<std::int64_t>(file_->GetLength());
    // A file that ends before the record's place is filled up with blanks: at 900 bytes with the
    // record due at 1000, 100 are added.
    if (length < position) {
      file_->Seek(0, CFile::end);
      const std::string blanks(512, ' ');
      while (length < position) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(512, position - length));
        file_->Write(blanks.data(), n);
        length += static_cast<std::int64_t>(n);
      }
    }
    file_->Seek(position, CFile::begin);
    // A blank deletion mark means a live record, so writing over a deleted one brings it back.
    file_->Write(" ", 1);
    for (const DbfField& f : fields_) {
      // The field's value is just the label that ReadRecord put there; writing it would destroy
      // the link to the memo text.
      if (f.type == 'M' && !append) {
        file_->Seek(f.width, CFile::current);  // the stored block number stays
      } else if (f.type == 'M') {
        const std::string nines(f.width, '9');
        file_->Write(nines.data(), nines.size());
      } else if (!shifted && f.width > 1 && platform::IsPlanted("dbf-field-byte-off")) {
        // The walk's tests: the first value written a byte to the right.
        shifted = true;
        const std::string moved = " " + f.value.substr(0, static_cast<std::size_t>(f.width) - 1);
        file_->Write(moved.data(), moved.size());
      } else {
        // Relies on the value being at least as long as the field is wide, which the setters and
        // ReadRecord see to.
        file_->Write(f.value.data(), f.width);
      }
    }
    // The count at byte 4 is raised after the whole record is written, so a failure before that
    // leaves the old count, and the record does not show up half written.
    if (append) {
      std::uint8_t count[4];
      platform::StoreLe32(count, recordCount_ + 1);
      file_->Seek(4, CFile::begin);
      file_->Write(count, 4);
      claimedRecordCount_ = ++recordCount_;
    }
    // Flushed inside the try block, so that a late write error still reaches the result.
    if (!keepOpen) file_->Flush();
  } catch (const platform::CFileException&) {
    result = kDbfBadRecord;
  }
  // Done after a failed write as well, so that the table can be read again in either case.
  if (!keepOpen) {
    file_->Abort();
    file_->Open(fileName_, CFile::modeRead);
  }
  return result;
}

}  // namespace database
