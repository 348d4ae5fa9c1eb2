/*
 * Wraps the GBK and number routines as zero-based searches, padded numbers and trimmed strings,
 * sorts paths into kinds by extension, and lays bytes out as a hex dump. Path sorting first takes
 * the extension, then scans a constant table in which the first match decides. The dump fills a
 * blank line of fixed width by column and cuts its tail at the end. Nothing is kept between calls.
 */
#include "textcore/text_utils.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "textcore/gbk_text.h"
#include "textcore/numbers.h"

namespace textcore {

namespace {

// Only ever lengthens: digits already at the width, or a width of 0 or less, come back unchanged.
// For example "7" at width 3 becomes "007", while "1234" stays whole.
std::string PadLeft(std::string digits, int width) {
  if (width > 0 && static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

struct FileKindRow {
  const char* extension;
  int kind;
};

// Searched in this order.
constexpr FileKindRow FileTypeTable[] = {
    {"bd", kFileBorder},    {"bmp", kFilePicture}, {"dib", kFilePicture}, {"jpg", kFilePicture}, {"gif", kFilePicture},
    {"emf", kFilePicture},  {"wmf", kFilePicture}, {"ico", kFilePicture}, {"cur", kFilePicture}, {"exe", kFileProgram},
    {"com", kFileProgram},  {"dll", kFileProgram}, {"drv", kFileProgram}, {"lib", kFileProgram}, {"obj", kFileProgram},
    {"pcx", kFileProgram},  {"txt", kFileText},    {"ini", kFileText},    {"pro", kFileText},    {"vtd", kFileDocument},
    {"vtp", kFileDocument},
};

constexpr int kBytesPerLine = 12;
constexpr std::size_t kChunkSize = 1024;
constexpr int kHexColumn = 6;
constexpr int kBarColumn = 43;
constexpr int kTextColumn = 44;

}  // namespace

std::string FormatZeroPadded(int number, int width) { return PadLeft(std::to_string(number), width); }

std::string FormatZeroPaddedHex(std::uint8_t byte, int width) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%X", byte);
  return PadLeft(buffer, width);
}

int TrimString(std::string& text) {
  int first = TrimBlanks(text);
  // The result of TrimBlanks serves as the number of bytes to drop in front, held to the length
  // that is left.
  if (first > 0) text.erase(0, std::min<std::size_t>(static_cast<std::size_t>(first), text.size()));
  return 0;
}

int StringFindChar(std::string_view text, unsigned char c) { return FindChar(text, c); }

int StringReverseFindChar(std::string_view text, unsigned char c) {
  return FindLastChar(text, c, static_cast<int>(text.size()));
}

// The position is 1-based with 0 for absent, so subtracting one yields both the index and the -1.
int StringFindText(std::string_view text, std::string_view pattern) { return FindTextPosition(text, pattern) - 1; }

// Compares raw bytes without stepping over GBK pairs, so a match may be the second byte of a
// character.
std::size_t CharIndex(std::string_view text, char byte) {
  std::size_t at = text.find(byte);
  return at == std::string_view::npos ? text.size() : at;
}

int MeasureDisplayWidthAll(std::string_view text, int& width) {
  // Zero is the caller's request for the whole text and is passed on as -1; the variable is then
  // overwritten with the measured width.
  if (width == 0) width = -1;
  return MeasureDisplayWidth(text, width);
}

bool FileExists(const std::filesystem::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error_code overload does not throw on a file system error; such a path counts as absent.
  return std::filesystem::exists(path, ec);
}

std::string FileExtension(std::string_view path) {
  int dot = FindLastChar(path, '.', static_cast<int>(path.size()));
  if (dot < 0) return {};
  return std::string(path.substr(static_cast<std::size_t>(dot) + 1));
}

int FileTypeByExtension(std::string_view path) {
  std::string extension = FileExtension(path);
  if (extension.empty()) return kFileUnknown;
  for (const auto& row : FileTypeTable)
    if (platform::EqualsNoCase(extension, row.extension)) return row.kind;
  return kFileUnknown;
}

std::string FormatHexDump(std::span<const std::uint8_t> bytes) {
  std::string out;
  bool carryBlank = false;  // the second byte of a pair shown on the line before
  for (std::size_t chunk = 0; chunk < bytes.size(); chunk += kChunkSize) {
    const std::size_t chunkEnd = std::min(bytes.size(), chunk + kChunkSize);
    for (std::size_t lineStart = chunk; lineStart < chunkEnd; lineStart += kBytesPerLine) {
      const std::size_t lineEnd = std::min(chunkEnd, lineStart + kBytesPerLine);
      // Byte 5 lands in column 21 and byte 6, after the gap, in 25; byte 11 ends in 41, short of
      // the bar. The two spare columns take the second half of a pair that begins in the last text
      // column.
      std::string line(kTextColumn + kBytesPerLine + 2, ' ');
      std::string offset = FormatZeroPaddedNumber(static_cast<std::int64_t>(lineStart), 4);
      line.replace(0, offset.size(), offset);
      line[kBarColumn] = '|';
      for (std::size_t i = lineStart; i < lineEnd; ++i) {
        const int j = static_cast<int>(i - lineStart);
        char hex[2];
        FormatHexByte(hex, bytes[i]);
        const int column = kHexColumn + 3 * j + (j >= 6 ? 1 : 0);
        line[static_cast<std::size_t>(column)] = hex[0];
        line[static_cast<std::size_t>(column) + 1] = hex[1];
      }
      for (std::size_t i = lineStart; i < lineEnd; ++i) {
        const auto column = static_cast<std::size_t>(kTextColumn) + (i - lineStart);
        if (i == lineStart && carryBlank) {
          carryBlank = false;
          continue;  // stays a blank
        }
        const std::uint8_t b = bytes[i];
        // The look-ahead is bounded by the whole input, not by the line or chunk, so a pair split
        // across either is still shown whole; the next line then leaves its first text column
        // blank.
        if (i + 1 < bytes.size() && IsValidGbkChar(b, bytes[i + 1])) {
          line[column] = static_cast<char>(b);
          line[column + 1] = static_cast<char>(bytes[i + 1]);
          if (i + 1 >= lineEnd) carryBlank = true;
          ++i;
          continue;
        }
        line[column] = (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
      }
      CutTrailingBlanks(line);
      out += line;
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace textcore
