// The text part of a document file: the forms its lines are written in (the
// own text form with its DOS settings record, the separated form with its
// code stream, the DOS-compatible and the LZHUF coded forms, the plain and
// Unicode exports) and the foreign text forms the document reads directly
// (raw RTF and HTML text, URL-encoded form data, a hexadecimal view). The
// document's SerializeText and LoadTextBody choose among them; the pieces
// here are the byte-level parts, usable on their own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "document/doc_groups.h"
#include "textcore/line_store.h"

namespace platform {
class CFile;
}

namespace document {

class CodedFileStream;

// Extension classes of the file being opened.
enum FileExtensionClass : int {
  kExtensionOther = 0,
  kExtensionHtml = 1,  // htm, html, htx, asp
  kExtensionRtf = 2,
  kExtensionDoc = 3,
  kExtensionAtt = 4,
};
// The class of a file name by its extension (letter case ignored).
int ExtensionClassOf(std::string_view fileName);

// The read options of the file dialog and the open routing that the text
// reader consults; the routing sets them before a document is opened.
struct TextReadOptions {
  bool binaryView = false;           // "以二进制方式读取文档"
  bool plainText = false;            // "以纯文本方式读取文档"
  bool convertBig5 = false;          // "读文档时转换BIG5码"
  int rtfMode = 1;                   // the RTF reader's mode: 0 no Chinese, 1 automatic, 2 irregular
  bool typesetAfterForeign = false;  // "读RTF、DOC、HTM等文档后自动排版"
  bool previewing = false;           // a file dialog preview: no questions, no reports
  int extensionClass = -1;           // -1: taken from the file's own name
  bool converterOutput = false;      // the lines came from an external text converter
  std::string converterName;         // that converter's name
};
TextReadOptions& TheTextReadOptions();

// The storage modes of saving (formats 0 and 2).
enum StorageMode : int {
  kStorageSeparated = 0,  // "文本控制分离模式"
  kStorageNormal = 1,     // "普通模式"
  kStorageDosCoded = 2,   // "原DOS版EFAD压缩或加密模式"
  kStorageLzhufCoded = 3  // "EFAD2000压缩或加密模式 (推荐)"
};

// The DOS settings record: the end mark 0x1A and the DOS version's 128-byte
// settings header, from its fixed template.
inline constexpr std::size_t kDosSettingsRecordSize = 129;
using DosSettingsRecord = std::array<std::uint8_t, kDosSettingsRecordSize>;
// Flags at record offset 116.
inline constexpr std::uint8_t kRecordBuiltInSizes = 0x01;  // the font-size table is the built-in one
inline constexpr std::uint8_t kRecordSizePairs = 0x02;     // the size pairs differ from the built-in ones
// The template with the line count at 3, the type byte at 5, the flags at
// 116 and the 32-bit value at 125.
DosSettingsRecord MakeDosSettingsRecord(std::uint16_t lineCount, std::uint8_t type, std::uint8_t flags,
                                        std::uint32_t following);
// The record flags of a document's font-size table and size pairs.
std::uint8_t DosRecordFlags(const FontSizeTable& fontSizes, const FontSizeTable& sizePairs);

// The code stream of the separated form, line by line: what stripping the
// codes took out of each line, so that the text can be put back together.
class SeparatedCodeStream {
 public:
  // Appends the items of one saved line (line-end byte first) and returns the
  // line without its codes (soft spaces as blanks).
  std::string AddLine(std::string_view line);
  const std::string& bytes() const { return bytes_; }

 private:
  void AddLineEnd(bool soft);
  std::string bytes_;
  std::size_t lastLineEnd_ = std::string::npos;  // offset of the last line-end item
};

// The foreign text readers. Each reads the stream's raw bytes from its
// position to the end (or a 0x1A) and appends hard- or soft-return lines;
// the longest line's length is raised in longestLine.
void ReadRawRtfText(CodedFileStream& stream, textcore::LineStore& lines, std::int32_t& longestLine);
void ReadRawHtmlText(CodedFileStream& stream, textcore::LineStore& lines, std::int32_t& longestLine, bool convertBig5);
// HTML already turned into GBK (read as UTF-8, converted from BIG5) read by
// the same line rules, when it starts with a tag as the HTML route of a GBK
// file asks (after at most 1000 bytes of blanks and control bytes, more than
// 12 bytes); false, and nothing read, otherwise.
bool ReadRawHtmlBytes(std::string_view gbk, textcore::LineStore& lines, std::int32_t& longestLine);
void ReadFormDataText(CodedFileStream& stream, textcore::LineStore& lines, std::int32_t& longestLine);
// The hexadecimal view of the whole file, 16 bytes a line.
void ReadHexView(platform::CFile& file, textcore::LineStore& lines);

// The status texts of the writers.
enum class SavedForm { kOwnWithLayout, kOwnPlain, kSeparated, kDosCoded, kLzhufCoded };
std::string SaveStatusMessage(SavedForm form, bool extensionText, bool hasCodes, bool noPassword);

}  // namespace document
