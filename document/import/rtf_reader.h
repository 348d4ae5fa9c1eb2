// The reader of Rich Text Format: documents opened in RTF, RTF from the
// clipboard and RTF delivered by an external text converter become lines of
// GBK text with their line-end byte, in which fonts, sizes, colours,
// spacing, indents, alignment and character effects stand as two-byte
// print-control codes (current form) and caret codes (masked ASCII), and in
// which RTF tables become rows and rules of table-line characters.
//
// The reader is made for one input, read once with Read and destroyed.
// Errors do not stop the caller: everything read stays in the target,
// followed by the line "文件读取错误:" and the error's name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "document/import/rtf_keywords.h"
#include "textcore/conversions.h"
#include "textcore/line_store.h"

namespace document {

class CodedFileStream;

// A byte source other than a file stream or a text in memory, e.g. the
// output buffer of an external text converter. ReadByte gives 26 (0x1A) at
// the end; UnreadByte steps one byte back.
class RtfByteSource {
 public:
  virtual ~RtfByteSource() = default;
  virtual std::uint8_t ReadByte() = 0;
  virtual void UnreadByte() = 0;
};

// Results of RtfReader::Read.
enum RtfError : int {
  ecOK = 0,
  ecStackUnderflow = 1,
  ecStackOverflow = 2,
  ecUnmatchedBrace = 3,
  ecInvalidHex = 4,
  ecBadTable = 5,
  ecAssertion = 6,
  ecEndOfFile = 7,
  ecNoEndTabRow = 9,
  ecUseCellBeforeDef = 10,
};

// "ecStackUnderflow" ... for the codes above, "OtherError" for any other.
std::string_view RtfErrorName(int error);

class RtfReader : public textcore::CodeConvTable {
 public:
  // Folding of single high bytes in a Western font (mode 1) or keeping them
  // (mode 2).
  static constexpr int kFoldHighBytes = 1;
  static constexpr int kKeepHighBytes = 2;

  // Reads from `source` when given, else from `converter` when given, else
  // from `stream`. The lines are appended to `lines`; `longestLine`, when
  // given, is raised to the longest line stored (line-end byte included).
  RtfReader(CodedFileStream* stream, RtfByteSource* converter, textcore::LineStore& lines, int* longestLine, int mode,
            std::optional<std::string_view> source = std::nullopt);
  ~RtfReader();
  RtfReader(const RtfReader&) = delete;
  RtfReader& operator=(const RtfReader&) = delete;

  // Reads the whole input and appends its lines. With both names given,
  // the BIG5 table of the conversion data file in the folder is loaded first
  // and high bytes are kept. Returns 0 or the error (RtfError) that ended
  // the reading; the target holds the error line then.
  int Read(std::string_view conversionName = {}, const std::filesystem::path& folder = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace document
