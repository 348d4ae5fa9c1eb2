// What a file is, told by its first bytes (and, for a self-extracting
// package, by the bytes near its end): the coded kinds the open routing
// tells apart before the document reads the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace app {

enum SniffKind : int {
  kSniffPlain = 0,
  kSniffBadPackage = 2,       // a data package that cannot be read: refused
  kSniffEncryptedWps = 3,     // refused
  kSniffOldDosPacked = 5,     // older DOS packed form
  kSniffDosPacked = 6,        // DOS-compatible packed form
  kSniffPacked = 8,           // packed form of this version
  kSniffPackage = 10,         // package
  kSniffSelfExtracting = 138  // self-extracting package (package | 0x80)
};

inline constexpr std::size_t kSniffHeadLength = 1024;
// Bytes read for the self-extracting test: 84 bytes from 86 before the end.
inline constexpr std::size_t kSniffTailOffset = 86;
inline constexpr std::size_t kSniffTailLength = 84;

// The kind of a file from its first bytes (`head`, at most 1024), its name
// and the bytes read from 86 before its end (`tail`, empty when the file is
// shorter than that).
int SniffKindOf(std::span<const std::uint8_t> head, std::string_view fileName, std::span<const std::uint8_t> tail);

// The kind extension of a file being opened: 1 "htm", "html", "htx", "asp";
// 2 "rtf"; 3 "doc"; 4 "att"; 0 any other.
int OpenFileKindOf(std::string_view extension);
// The text after the last "." in lower case (empty without one).
std::string LowerExtension(std::string_view path);

}  // namespace app
