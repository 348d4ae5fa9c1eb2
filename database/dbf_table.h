// dBASE tables and their records.
//
// DbfRecord is an ordered list of typed fields of fixed width, each holding
// its value in table form (character values left-aligned and blank-padded,
// numbers right-aligned, dates "yyyymmdd", logicals one letter). It is one
// row of a table file, one row of a ruled table in a document, or any set of
// labelled values the record entry dialog shows.
//
// DbfTable adds the table file: header and field descriptors, records and
// single values, the extended field types of Visual FoxPro tables, memo texts
// from DBT and FPT memo files, a new table's header, and records overwritten
// or appended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class CFile;
}
namespace document {
class CodedFileStream;
}

namespace database {

// Results of DbfTable (0 is success).
enum DbfError : int {
  kDbfOk = 0,
  kDbfBadRecord = -1,     // record out of range, widths against record length, refused field, failed write or seek
  kDbfBadWidth = -2,      // a width that does not suit its type; a value not read in full
  kDbfRecordRange = -3,   // record out of range in ReadField
  kDbfShortHeader = -4,   // header or descriptor not read in full; field out of range in ReadField
  kDbfReopenFailed = -6,  // the table file cannot be reopened for writing
  kDbfMemoFailedBefore = -9,
  kDbfNotMemo = -10,
  kDbfMemoOpen = -11,
  kDbfMemoPosition = -12,  // no block number, or the memo position cannot be reached
};

struct DbfField {
  std::string name;              // at most 33 bytes, never empty
  std::uint16_t width = 0;       // bytes of the value
  std::int8_t decimals = 0;      // numeric fields only
  char type = 'C';               // 'C', 'N', 'D', 'L' or 'M'
  char kind = 'C';               // the stored type letter, '2' or '8' (see ReadField)
  std::uint8_t storedWidth = 8;  // bytes the value takes in the table file
  std::int32_t offset = -1;      // of the value in a record; <= 0: by the widths before it
  std::string value;             // exactly `width` bytes
};

class DbfRecord {
 public:
  DbfRecord();
  virtual ~DbfRecord();
  DbfRecord(const DbfRecord&) = delete;
  DbfRecord& operator=(const DbfRecord&) = delete;

  // Appends a field after correcting its type, width and decimals; an empty
  // value by its type. 1, or 0 when refused (width 0, an unknown type).
  int AddField(std::string_view name, int width, char type, int decimals, int offset = -1, char kind = 'C',
               int storedWidth = 8);
  int AddIntegerField(std::string_view name, long long value, int width, char type, int decimals);
  int AddTextField(std::string_view name, std::string_view text, int width, char type, int decimals);

  int GetFieldCount() const { return static_cast<int>(fields_.size()); }
  std::string_view GetFieldName(int index) const;
  int GetFieldWidth(int index) const;
  int GetFieldDecimals(int index) const;
  char GetFieldType(int index) const;
  char GetFieldKind(int index) const;
  int GetStoredWidth(int index) const;
  int GetFieldOffset(int index) const;
  // The value itself: width bytes and a zero; null for a bad index.
  char* GetFieldBuffer(int index);
  const DbfField* Field(int index) const;

  // The text converted by the field's type into its value; the width, 0 for
  // a bad index.
  int SetFieldText(int index, std::string_view text);
  int SetFieldInteger(int index, long long value);
  // The value as display text (a date as "yyyy.mm.dd", trailing blanks cut);
  // the width, 0 for a bad index.
  int GetFieldText(int index, std::string& out) const;
  // A logical 1 or 0, a date its day number, others the number at the start
  // of the text; 0 for a bad index.
  double GetFieldNumber(int index) const;
  // Every name a valid, unique table field name of at most 10 bytes.
  void NormalizeFieldNames();
  // direction 1: the cells of the table line into the fields; 0: the fields
  // into the cells (the line changes). 0 when every field was exchanged,
  // else the 1-based number of the field that failed.
  int ExchangeTableRow(std::string& line, int direction);
  // The field from the cell of the line that covers the 1-based display
  // column; 0, or -1 when there is no cell there or the value was refused.
  int SetFieldFromCell(std::string_view line, int column, int index);

 protected:
  DbfField* MutableField(int index);
  std::vector<DbfField> fields_;
};

class DbfTable : public DbfRecord {
 public:
  explicit DbfTable(std::filesystem::path fileName);
  ~DbfTable() override;

  // Reads header and descriptors from the open table file and builds the
  // fields; the file is remembered (the caller opens and closes it). The
  // record count is the header's, but never more records than the file's
  // length holds after the header (ClaimedRecordCount keeps the header's).
  int ReadHeader(platform::CFile& file);
  // Writes header, descriptors and terminator of the current fields to a
  // file open for writing; record count and current record become 0.
  int WriteHeader(platform::CFile& file);
  // The display form of one stored value, blank-padded to the width.
  int ReadField(std::string& out, int record, int field);
  // Every field's value of the record; the current record becomes it.
  int ReadRecord(int record);
  // The next line of the memo of the record's field: 0 hard line end, 1
  // soft, -1 no more text, or a DbfError. Successive calls for one record and
  // field give the memo's successive lines.
  int ReadMemo(std::string& out, int record, int field);
  // The fields' values as record n (n equal to the count appends). Without
  // keepOpen the file is reopened for writing and back for reading.
  int WriteRecord(int record, bool keepOpen);

  std::uint16_t RecordLength() const { return recordLength_; }
  std::uint32_t RecordCount() const { return recordCount_; }
  // The count the header states; more than RecordCount when the file is
  // shorter than the header says.
  std::uint32_t ClaimedRecordCount() const { return claimedRecordCount_; }
  // The warning for a header that claims more records than the file holds
  // (GBK); empty when it claims no more.
  std::string RecordCountWarning() const;
  std::uint16_t HeaderLength() const { return headerLength_; }
  bool IsExtended() const { return extended_; }
  int CurrentRecord() const { return currentRecord_; }
  const std::filesystem::path& FileName() const { return fileName_; }
  // The memo file the table reads: its own name with the extension DBT, or
  // FPT for an extended table, looked up without regard to case.
  std::filesystem::path MemoFileName() const;

 private:
  enum class MemoState { kClosed, kOpen, kFailed };
  std::int64_t ValuePosition(int record, int field) const;
  int PositionMemo(int block);

  std::uint16_t recordLength_ = 0;
  std::uint32_t recordCount_ = 0;
  std::uint32_t claimedRecordCount_ = 0;
  std::uint16_t headerLength_ = 0;
  bool extended_ = false;
  int currentRecord_ = 0;
  std::filesystem::path fileName_;
  platform::CFile* file_ = nullptr;

  MemoState memoState_ = MemoState::kClosed;
  std::unique_ptr<platform::CFile> memoFile_;
  std::unique_ptr<document::CodedFileStream> memoStream_;
  std::unique_ptr<platform::CFile> copyFile_;
  std::unique_ptr<document::CodedFileStream> copyStream_;
  std::filesystem::path copyPath_;
  int memoBlockSize_ = 64;
  int memoRecord_ = -1;
  int memoField_ = -1;
};

}  // namespace database
