// Small shared functions for strings, files and dumps: zero-padded numbers,
// GBK-aware trimming and searching, file kinds by extension and a hex dump.
// (The archive forms of strings and arrays are in textcore/archive.h.)
// Texts are GBK bytes; a byte of 0x80 or more starts a two-byte unit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace textcore {

// "%d" of the number padded on the left with "0" to the width when shorter
// (meant for numbers of 0 or more).
std::string FormatZeroPadded(int number, int width);
// "%X" of the byte padded the same way.
std::string FormatZeroPaddedHex(std::uint8_t byte, int width);

// Removes blanks at both ends and a dangling first byte of a double-byte
// character at the end; returns 0.
int TrimString(std::string& text);
// Index of the first single-byte character c, double-byte characters
// skipped; -1 when absent.
int StringFindChar(std::string_view text, unsigned char c);
// Index of the last such character; -1 when absent.
int StringReverseFindChar(std::string_view text, unsigned char c);
// Index of the first occurrence of the text; -1 when absent.
int StringFindText(std::string_view text, std::string_view pattern);
// Index of the first occurrence of the byte, or the text's length.
std::size_t CharIndex(std::string_view text, char byte);
// The display width of the text with codes hidden; width receives the width
// with codes shown. A width of 0 on entry measures the whole text.
int MeasureDisplayWidthAll(std::string_view text, int& width);

// Kinds of files by extension.
enum FileKind {
  kFileUnknown = 0,
  kFilePicture = 1,   // bmp dib jpg gif emf wmf ico cur
  kFileText = 2,      // txt ini pro
  kFileProgram = 3,   // exe com dll drv lib obj pcx
  kFileDocument = 4,  // vtd vtp
  kFileBorder = 5,    // bd
};
// False for no path; otherwise whether the file exists (opens nothing).
bool FileExists(const std::filesystem::path& path);
// The text after the last "." found as a single-byte character; empty when
// there is none.
std::string FileExtension(std::string_view path);
// The kind of the path's extension, compared without regard to case.
int FileTypeByExtension(std::string_view path);

// A dump of bytes, 12 to a line: the offset (4 digits), the bytes in
// hexadecimal (a wider gap after the sixth), "|" and the bytes as text (GBK
// characters whole, other bytes outside 32..126 as "."); lines end in CR LF.
// The bytes are taken in chunks of 1024, each laid out from a new line.
std::string FormatHexDump(std::span<const std::uint8_t> bytes);

}  // namespace textcore
