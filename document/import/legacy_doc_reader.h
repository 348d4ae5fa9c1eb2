// The reader of document text parts that are not in the program's own coded
// form: text files of older versions (the DOS code text with its 1024-byte
// header block, EFAD98's marked text, the DOS binary document with its
// 128-byte header record and correction list), plain GBK text, UTF-16LE
// text, UTF-8 text, BIG5 text and the text documents of the earthwork program (GBK lines
// with print-control codes in the old two-byte form). It decides the form
// from the first bytes, reads the lines through a CodedFileStream into the
// document's LineStore, converts old-form codes to the current form, and
// tells the loader where a binary part follows and whether the document's
// font-size table must become the DOS table.
//
// One reader serves one file: the loader constructs it, reads the first 1024
// bytes of the file itself and hands them to ReadDocument, takes over the
// longest line and the DOS table, then destroys the reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cfile.h"
#include "textcore/line_store.h"

namespace document {

class CodedFileStream;

// Program-wide: set to 1 when the reader starts, cleared when the text came
// from the DOS world. When it is 0 after reading, the loader switches the
// document to the DOS font-size table.
extern std::uint8_t WindowsSizeTableFlag;

// Results of ReadDocument besides a binary part's position (0 or more).
inline constexpr std::int64_t kWholeFileText = -2;
inline constexpr std::int64_t kAskedAboutCodes = -1;

// The 16 values of a document's DOS table.
using DosSizeTable = std::array<std::int32_t, 16>;
// The table a document has when its file names none.
inline constexpr DosSizeTable kDefaultDosSizeTable = {304, 304, 278, 278, 252, 252, 226, 226,
                                                      200, 200, 174, 174, 148, 148, 122, 122};

// The first line of the text-box note section of EFAD2000 text files starts
// with these 44 bytes.
std::string_view TextBoxNoteMarker();
// The first line of the old text form (EFAD98's marked text); a file that
// starts with it is read as old text and its codes converted.
std::string_view OldTextMarkerLine();

class LegacyDocReader {
 public:
  // ask: 1 asks the user when codes are ambiguous, 0 converts without
  // asking. Lines are added only while the bytes read are below byteLimit
  // (10 or less: no limit). `file` is the file the stream reads.
  LegacyDocReader(textcore::LineStore& lines, CodedFileStream& stream, platform::CFile& file, int ask, int byteLimit);
  ~LegacyDocReader();
  LegacyDocReader(const LegacyDocReader&) = delete;
  LegacyDocReader& operator=(const LegacyDocReader&) = delete;

  // Reads the text part. firstBlock: the first up to 1024 bytes of the file
  // (the file positioned behind them). type receives the type byte of a
  // valid old header record, -1 otherwise. record, when given, receives the
  // last 128 bytes read after the text. conversionName (with its folder) is
  // given when the user chose BIG5 import and names the conversion data
  // file. Returns where a binary part starts (0 or more), kWholeFileText, or
  // kAskedAboutCodes when the user was asked about ambiguous codes.
  std::int64_t ReadDocument(std::span<const std::uint8_t> firstBlock, int& type, bool keepNotes,
                            std::array<std::uint8_t, 128>* record = nullptr,
                            const std::filesystem::path& conversionFolder = {}, std::string_view conversionName = {});

  // Reads the text as UTF-8 whatever its first bytes (for HTML that says it
  // is UTF-8, see HtmlDeclaresUtf8). Set before ReadDocument.
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  // Characters of UTF-8 text that GBK cannot hold and that were read as "?".
  int replacedCharacters() const { return replacedCharacters_; }

  // One flag a line read: true when the reader split a longer line of the
  // file there, so that the next line goes on with the same line of the
  // file (lines of more than 2008 bytes, UTF-16 and UTF-8 pieces). A soft
  // return written in the file is a line end of its own and is not marked.
  const std::vector<bool>& splitLines() const { return split_; }

  int longestLine() const { return longestLine_; }
  std::int64_t bytesRead() const { return bytesRead_; }
  // The DOS table read from the file, or nullptr; the loader may take it.
  const DosSizeTable* dosTable() const { return dosTable_.get(); }
  std::unique_ptr<DosSizeTable> TakeDosTable() { return std::move(dosTable_); }

 private:
  enum class Path { OldCodeText, Utf16Text, MarkedText, GeneralText, Big5Text };

  // Reads lines until the stream reports the end; after a text-box note
  // section that is not kept the rest is read and dropped.
  void ReserveLines();
  void ReadLines(Path path, bool oldSoftReturns, bool renumber);
  void Rewind();
  // Rewind, empty the lines and read again as general text without old
  // soft returns.
  void ReReadWithoutOldSoftReturns();
  void ReadBig5Text(const std::filesystem::path& folder, std::string_view name);
  std::string ReadWholeFile();
  // Reads UTF-8 text as GBK lines, as UTF-16 text is read.
  void ReadUtf8Text(std::string_view content);
  // Adds a line. split: the stream cut a longer line of the file there. The
  // text is used up (the caller reuses its buffer for the next line).
  // trimmedEnd: where the text ends without its blanks at the end, when
  // the caller knows it (npos: found here).
  // oldPairPossible: false when the caller knows the text holds no pair of
  // the old code form (see pairChecks_).
  void AddLine(std::string& text, int lineResult, std::int64_t length, bool split,
               std::size_t trimmedEnd = std::string::npos, bool oldPairPossible = true);
  void AddTrimmedLine(const std::string& text, int lineResult, std::int64_t length, bool split, std::size_t end,
                      std::size_t kept = std::string::npos, bool oldPairPossible = true);
  void RemoveLastLine();
  // Returns true when reading goes on after a note marker line (kept).
  // replaced (when given) is set when the text became the kept note line.
  bool HandleNoteMarker(std::string& text, bool* replaced = nullptr);
  int ConvertAllOldCodes();
  std::uint64_t FileSize() const;

  int longestLine_ = 0;
  std::int64_t bytesRead_ = 0;
  std::unique_ptr<DosSizeTable> dosTable_;
  textcore::LineStore& lines_;
  CodedFileStream& stream_;
  platform::CFile& file_;
  int ask_;
  bool keepNotes_ = false;
  std::int64_t byteLimit_;
  int linesRead_ = 0;
  bool skipRest_ = false;
  bool utf8_ = false;
  int replacedCharacters_ = 0;
  std::vector<bool> split_;  // one flag a line of lines_
  // The last line added is a piece the stream cut off at its room (2008
  // bytes): the next piece joins it when both fit a line.
  bool roomPiece_ = false;
  // One flag a line of lines_: whether the line may hold a pair of the old
  // code form, so that the search for one walks only the lines flagged.
  std::vector<bool> pairChecks_;
  // Blanks that ended a piece the reader split: they belong to the text and
  // begin the next piece, as a stored line keeps no blanks at its end.
  std::string carried_;
};

// Flags of SurveyTextEncoding.
enum TextSurveyFlags : std::uint32_t {
  kSurveyCurrentFormCode = 0x01,
  kSurveySecondBlank = 0x02,
  kSurveyLeadFF = 0x04,
  kSurveyLead80 = 0x08,
  kSurveyOldFormPair = 0x10,
  kSurveySecondControl = 0x20,
  kSurveySecond7FOrFF = 0x40,
  kSurveyHighPair = 0x80,
  kSurveyOtherPair = 0x100,
  kSurveySoftReturn = 0x400,
};
// Surveys the pairs of the lines (from each line's first byte when
// noLineEndByte is set, else after its line-end byte) and returns the flags
// seen; stops after the line at which the flags equal target.
std::uint32_t SurveyTextEncoding(const textcore::LineStore& lines, std::uint32_t target, bool noLineEndByte);

// Renumbers old-form size and class codes of the old code text form in
// place: switch on, class 0x92 sizes 0x80..0x97 become 2b - 0x80 and
// 0x98..0x9F become b + 24; switch off, classes 0x9A..0x9E move up one.
void UpgradeOldCodeNumbers(std::string& text, bool renumberSizes);

// The DOS table: the defaults, replaced by each of the 16 three-byte values
// read from the file's current position that lies in 30..1199.
DosSizeTable ReadOldSizePairs(platform::CFile& file);
// The same from 16 values in memory.
DosSizeTable CopyValidSizePairs(std::span<const std::int32_t, 16> source);

// From the current position, skips up to 20 bytes of 0x1A and reads a
// 32-bit value: the magic number of a binary part (0xEFADD000..0xEFADD0FF)
// or -1. The file position is restored.
std::int64_t FindOldTrailer(platform::CFile& file);

// Applies the correction list that follows an old binary document's header
// record (128 bytes; its length field bounds the list) from the file's
// current position to the lines. 1 when something was inserted or masked.
int ReadOldBinaryDocument(platform::CFile& file, textcore::LineStore& lines, std::span<const std::uint8_t, 128> record);

}  // namespace document
