/*
 * Sorts a file before it is opened, from bytes and names the caller has already read; nothing here
 * touches the disk or keeps state. One path matches the head, then for .EXE names the tail,
 * against fixed marks; the other cuts the extension from a path and maps it to a number.
 */
#include "app/shell/file_sniff.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace app {

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view mark, std::size_t n) {
  return bytes.size() >= n && mark.size() >= n && std::memcmp(bytes.data(), mark.data(), n) == 0;
}

constexpr std::string_view kPackageMark = "\x07\x07Packed-by-EFAD2000";
constexpr std::string_view kOldDosMark = "\x07\x07WARN : Don't modify this file ! ";
// Split in two because E, F, A and D are hex digits and would otherwise be read into the \x07
// escape.
constexpr std::string_view kDosMark =
    "\x07\x07"
    "EFAD-Zip-file";
constexpr std::string_view kPackedMark =
    "\x07\x07\x07"
    "EFAD2000-Zip-file";

bool EndsWithExe(std::string_view name) {
  return name.size() >= 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".EXE");
}

}  // namespace

int SniffKindOf(std::span<const std::uint8_t> head, std::string_view fileName, std::span<const std::uint8_t> tail) {
  const std::size_t read = head.size();
  if (read >= 2 && head[0] >= 1 && head[0] <= 4 && head[1] == 0xFF) {
    // A head of 733 bytes or fewer does not reach this flag byte and counts as plain.
    const bool encrypted = read > 733 && head[733] != 0;
    return encrypted ? kSniffEncryptedWps : kSniffPlain;
  }
  if (read > 21 && StartsWith(head, kPackageMark, 16)) return kSniffPackage;
  if (read > 36 && StartsWith(head, kOldDosMark, 6)) return kSniffOldDosPacked;
  if (read > 17 && StartsWith(head, kDosMark, 6)) return kSniffDosPacked;
  if (read > 21 && StartsWith(head, kPackedMark, 16)) return kSniffPacked;
  const bool exe = EndsWithExe(fileName);
  // Must precede the bad-package test: an .EXE name never yields kSniffBadPackage, even when its
  // head starts with 07 07.
  if (exe) {
    if (tail.size() > 21 && StartsWith(tail, kPackageMark, 16)) return kSniffSelfExtracting;
    return kSniffPlain;
  }
  if (read > 21 && head[0] == 0x07 && head[1] == 0x07) return kSniffBadPackage;
  return kSniffPlain;
}

std::string LowerExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(path.substr(dot + 1));
  // The last dot was in a folder name: "/a.b/file" gives "b/file", so there is no extension.
  if (ext.find_first_of("/\\") != std::string::npos) return {};
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext;
}

// Compares exactly, so pass LowerExtension's result; "RTF" would give 0.
int OpenFileKindOf(std::string_view extension) {
  if (extension == "htm" || extension == "html" || extension == "htx" || extension == "asp") return 1;
  if (extension == "rtf") return 2;
  if (extension == "doc") return 3;
  if (extension == "att") return 4;
  return 0;
}

}  // namespace app
