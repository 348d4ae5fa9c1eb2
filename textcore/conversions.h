// Character-level conversions between the program's GBK text and other
// encodings and vocabularies: UTF-16LE text output, cleaning of imported byte
// text, font face names to the program's font numbers, the print-control
// codes of a font size, font and colour taken from foreign formats, and the
// conversion tables of the conversion data file "ZOZAVAV1.OVI" (BIG5 to GBK,
// simplified and traditional characters).
//
// Texts are GBK byte strings (std::string, no terminator needed); where the
// classic zero-terminated rules speak of "the terminator", the end of the
// string (or an embedded 0 byte) plays its part.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"

namespace platform {
class CFile;
}

namespace textcore {

// Chinese font table: 26 rows, index = Chinese font number. A row is a type
// letter ('J' simplified, 'F' traditional, 'R'), comma-separated face-name
// fragments and optionally ';' and comma-separated exclusions. GBK bytes.
const std::array<std::string, 26>& ChineseFontTable();
// Western font table: 10 rows of comma-separated face names.
extern const std::array<std::string_view, 10> WesternFontTable;
// Font sizes in points, index 0 to 15 (the RTF reader uses it too).
inline constexpr std::array<int, 16> PointSizeTable = {10, 11, 13, 15, 18, 21, 24, 28, 30, 32, 36, 44, 48, 52, 72, 84};

// The name of the conversion data file in the program folder.
inline constexpr std::string_view kConversionDataFile = "ZOZAVAV1.OVI";
// Table numbers in the conversion data file.
enum CodeConvTableNumber : int {
  kSimplifiedTraditionalTable = 0,
  kBig5Table = 1,
  kPackageStubTable1 = 2,
  kPackageStubTable2 = 3,
};

// Writes each character of the GBK text as one UTF-16LE unit; characters
// that do not convert are left out, a lead byte at the end ends the text.
// False when the file could not be written (the error is not swallowed).
bool WriteTextAsUnicode(std::string_view text, platform::CFile& file);
// 0xFF 0xFE.
bool WriteUnicodeBom(platform::CFile& file);
// 0x0D 0x00 0x0A 0x00.
bool WriteUnicodeLineEnd(platform::CFile& file);

// Removes, in place, every byte below 0x20 except ESC and every pair whose
// second byte is below 0x40 unless it is a current-form print-control code;
// a lead byte at the end is cut off. Returns the new length.
std::size_t RemoveInvalidBytes(std::string& text);

// Chinese font number 0 to 25 of a face name, or 50 when no row matches.
int ClassifyChineseFont(std::string_view faceName);
// Western font number 0 to 9 of a face name; 0 also when no row matches.
int ClassifyWesternFont(std::string_view faceName);

// The print-control codes (current form) of a font of height and width
// (negative height: its absolute value for both), Chinese font number and
// colour (red in the low byte): a size code, a font code and, when a palette
// colour is near, a colour code; 4 or 6 bytes.
std::string MakeFontControlCodes(int height, int width, int chineseFont, std::uint32_t colour);

// One table of the conversion data file.
class CodeConvTable {
 public:
  CodeConvTable() = default;  // no table

  // Loads table `number` of folder/name (the name matched without regard to
  // case). A missing or damaged file leaves the table empty; returns whether
  // a table was loaded.
  bool Load(const std::filesystem::path& folder, std::string_view name, int number);
  void Free();

  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // The 16-bit entry i (first byte in the low byte); no bounds check.
  std::uint16_t Entry(std::size_t i) const { return platform::LoadLe16(bytes_.data() + 2 * i); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// BIG5 pair to GBK in place through table 1: 1 when converted, 0 otherwise
// (outside the table's range, or an entry of 0: no GBK equivalent).
int Big5CharToGb(std::span<std::uint8_t, 2> pair, const CodeConvTable& table);
// Converts every pair of a BIG5 text in place; with drop on, pairs whose
// second byte is below 0x40 are removed. Single bytes stay.
void ConvertBig5Text(std::string& text, const CodeConvTable& table, bool drop);

// Simplified (GB2312) to traditional and back in place through table 0:
// 1 when converted, 0 otherwise.
int SimplifiedToTraditionalChar(std::span<std::uint8_t, 2> pair, const CodeConvTable& table);
int TraditionalToSimplifiedChar(std::span<std::uint8_t, 2> pair, const CodeConvTable& table);

}  // namespace textcore
