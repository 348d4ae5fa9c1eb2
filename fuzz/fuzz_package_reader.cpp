// Reads arbitrary bytes as a package (plain and self-extracting form): the
// trailer, the instruction records, the directory and every file's packed
// data must never crash, overrun or loop, and no entry that passes the name
// check may name anything but one plain file or folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/packages/package.h"
#include "platform/cfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool selfExtracting = (data[0] & 1) != 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  // The key of a package without password, from the header where it would be.
  std::array<std::uint8_t, 16> key{};
  if (bytes.size() >= 86) {
    std::size_t at = selfExtracting ? bytes.size() - 86 : 0;
    document::CheckPassword(std::span<const std::uint8_t>(bytes.data() + at, 84), document::kNoPassword,
                            document::kCodedKindPackage, key);
  }
  platform::CMemFile file(bytes);
  document::PackageInfo info;
  if (document::ReadPackageDirectory(file, selfExtracting, key, info) == document::PackageReadStatus::Unreadable)
    return 0;
  const auto& list = info.list;
  // Every path at once, each built from its parent's, as the package
  // dialogs list them; one stream reads every file's blocks, as its blocks
  // are coded each on its own.
  const std::vector<std::string> paths = list.GetEntryPaths(true);
  static std::vector<std::uint8_t> piece(4096);
  document::CodedFileStream in(document::kPackageBufferSize, &file, document::kCodingLzhuf, key);
  for (int i = 1; i <= list.GetLastIndex(); ++i) {
    const auto& e = list.GetEntry(i);
    if (e.parent >= i) __builtin_trap();
    if (!paths[static_cast<std::size_t>(i)].ends_with(e.name)) __builtin_trap();
    if (document::IsSafeEntryName(e.name) && (e.name == ".." || e.name.find('/') != std::string::npos))
      __builtin_trap();
    if ((e.flags & document::kPkgFolder) || e.dataOffset < 0) continue;
    std::int64_t at = static_cast<std::int64_t>(info.dataStart) + e.dataOffset;
    if (at > static_cast<std::int64_t>(bytes.size())) continue;
    file.Seek(at, platform::CFile::begin);
    in.DiscardBuffer();
    std::int64_t left = std::min<std::int64_t>(e.size, 1 << 20);
    while (left > 0) {
      std::size_t got = in.Read(piece.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, 4096)));
      if (got == 0) break;
      left -= static_cast<std::int64_t>(got);
    }
  }
  return 0;
}
