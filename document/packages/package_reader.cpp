/*
 * Recognises packages and decodes their trailer, instruction records and directory into a
 * PackageInfo. ReadPackageDirectory controls the order: the trailer, found by counting back from
 * the end of the file, gives the directory start; the instruction section there leaves the file
 * where the keyed directory stream begins; the preset block and entries then come from that one
 * stream and must be read in stored order. Entries may only point to parents already in the list,
 * so each is checked and appended before the next is read. The password, checksum and naming
 * helpers are separate calls that the directory reader does not make.
 */
#include "document/packages/package_reader.h"

#include <climits>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/packages/package_io.h"
#include "document/packages/package_writer.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/device_context.h"
#include "platform/files.h"

namespace document {

namespace fs = std::filesystem;
using platform::CFile;
using platform::G;
using namespace package_io;

bool IsPackageFile(const fs::path& path, bool* selfExtracting, std::array<std::uint8_t, 84>* header) {
  CFile file;
  if (!OpenFile(file, path, CFile::modeRead)) return false;
  std::array<std::uint8_t, 84> bytes{};
  std::uint64_t length = 0;
  try {
    length = file.GetLength();
  } catch (const platform::CFileException&) {
    return false;
  }
  auto mark = PackageMark();
  // Each try fills the same buffer, so after a match bytes holds the header that matched, whether
  // from the start or the end of the file.
  auto matches = [&](std::int64_t at) {
    return ReadAt(file, at, bytes.data(), bytes.size()) && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  bool self = false;
  if (matches(0)) {
    self = false;
  } else {
    std::string name = path.filename().string();
    // The length test keeps the offset from going negative. The header copy ends just before the 2
    // checksum bytes: in a file of 1000 bytes it covers 914 to 997.
    if (name.size() < 4 || !platform::EqualsNoCase(name.substr(name.size() - 4), ".EXE") || length < 86 ||
        !matches(static_cast<std::int64_t>(length) - 86))
      return false;
    self = true;
  }
  // Both results are optional and are written only once the file is known to be a package; on
  // failure the caller's values stay as they were.
  if (selfExtracting) *selfExtracting = self;
  if (header) *header = bytes;
  return true;
}

bool CheckPackagePassword(const fs::path& path, std::string_view password, std::span<std::uint8_t, 16> key) {
  std::array<std::uint8_t, 84> header{};
  if (!IsPackageFile(path, nullptr, &header)) return false;
  return CheckPassword(header, password, kCodedKindPackage, key);
}

// The name lies directly before its length word, so the file is read backwards. With position 1000
// and a length of 12 the name covers 988 to 999 and 988 is returned. A length of 0 succeeds with
// an empty name; otherwise only 5 to 254 is accepted, and name is empty on every failure.
std::int64_t ReadVolumeName(CFile& file, std::int64_t position, std::string& name) {
  std::uint8_t lengthBytes[2];
  name.clear();
  if (!ReadAt(file, position, lengthBytes, 2)) return -1;
  std::size_t n = platform::LoadLe16(lengthBytes);
  if (n == 0) return position;
  if (n <= 4 || n >= 255) return -1;
  name.resize(n);
  if (!ReadAt(file, position - static_cast<std::int64_t>(n), name.data(), n)) {
    name.clear();
    return -1;
  }
  return position - static_cast<std::int64_t>(n);
}

namespace {

// The trailer of volume 0: stored checksum, image size, next volume's name,
// entry count, data start and directory start.
bool ReadTrailer(CFile& file, PackageInfo& info) {
  std::int64_t length = 0;
  try {
    length = static_cast<std::int64_t>(file.GetLength());
  } catch (const platform::CFileException&) {
    return false;
  }
  if (length < static_cast<std::int64_t>(kPackageMinLength)) return false;
  std::uint8_t b[12];
  std::int64_t p = length - 2;
  if (!ReadAt(file, p, b, 2)) return false;
  info.storedChecksum = platform::LoadLe16(b);
  // A self-extracting package has the image size in the 4 bytes before its header copy. Moving p
  // there puts the volume name's length word at length - 92; in a plain package it is at length -
  // 4.
  if (info.selfExtracting) {
    p = length - 90;
    if (!ReadAt(file, p, b, 4)) return false;
    info.imageSize = static_cast<std::int32_t>(platform::LoadLe32(b));
  }
  std::int64_t pos = ReadVolumeName(file, p - 2, info.nextVolume);
  if (pos < 0) return false;
  // Without a next volume, the byte before the length word counts the fill bytes lying ahead of
  // it. With pos 1000 and a count of 10, pos becomes 989.
  if (info.nextVolume.empty()) {
    if (!ReadAt(file, pos - 1, b, 1)) return false;
    pos -= 1 + b[0];
  }
  pos -= 2;
  if (!ReadAt(file, pos, b, 2)) return false;
  // The word just read is the size of a variable block before it, and the 12 fixed bytes come
  // before that block. With the word at 987 holding 30, the fixed fields start at 945.
  pos -= static_cast<std::int64_t>(platform::LoadLe16(b)) + 12;
  if (!ReadAt(file, pos, b, 12)) return false;
  info.entryCount = static_cast<std::int32_t>(platform::LoadLe32(b));
  info.dataStart = static_cast<std::int32_t>(platform::LoadLe32(b + 4));
  info.directoryStart = static_cast<std::int32_t>(platform::LoadLe32(b + 8));
  // Later steps rely on this order: the data size is directoryStart - dataStart and must not be
  // negative, and the directory cannot start beyond the trailer's fixed fields.
  return !(info.entryCount < 1 || info.dataStart < 0 || info.directoryStart < info.dataStart ||
           info.directoryStart > pos);
}

// The instruction section at the directory start; the file is left at the
// directory.
bool ReadInstructionRecords(CFile& file, PackageInfo& info) {
  std::uint8_t marker = 0;
  if (!ReadAt(file, info.directoryStart, &marker, 1)) return false;
  // Marker 1 means there are no instructions, and the directory follows this byte. Marker 0 starts
  // a coded stream, which gets no key, unlike the directory's.
  if (marker == 1) return true;
  if (marker != 0) return false;
  CodedFileStream in(kPackageBufferSize, &file, kCodingLzhuf);
  for (;;) {
    std::uint8_t n = 0;
    if (in.Read(&n, 1) != 1 || in.dataError) return false;
    // 0xFF ends the list and is no length, so a record holds at most 254 bytes.
    if (n == 0xFF) return true;
    std::string text(n, '\0');
    if (in.Read(text.data(), n) != n || in.dataError) return false;
    info.instructions.push_back(std::move(text));
  }
}

// Reads exactly n bytes of the directory stream.
bool ReadDirectoryBytes(CodedFileStream& dir, void* to, std::size_t n) {
  return dir.Read(to, n) == n && !dir.dataError;
}

// The preset block: the self-extractor-only byte and the preset folder.
PackageReadStatus ReadPresetBlock(CodedFileStream& dir, std::size_t presetBlock, PackageInfo& info) {
  if (presetBlock == 0) return PackageReadStatus::Ok;
  if (presetBlock < 2) return PackageReadStatus::Unreadable;
  std::string block(presetBlock, '\0');
  // The whole block is read, even what lies behind the folder name, so that the stream stands at
  // the first entry afterwards.
  if (!ReadDirectoryBytes(dir, block.data(), presetBlock)) return PackageReadStatus::Unreadable;
  std::size_t n = static_cast<std::uint8_t>(block[1]);
  // The name must fit behind the two leading bytes: a block of 10 allows at most 8.
  if (n > presetBlock - 2) return PackageReadStatus::Unreadable;
  info.presetFolder = block.substr(2, n);
  std::uint8_t only = static_cast<std::uint8_t>(block[0]);
  if (only > 1) return PackageReadStatus::TooNew;
  info.selfExtractorOnly = only;
  return PackageReadStatus::Ok;
}

// Reads entry i into e; false on a short read, a data error or a tree the
// writer cannot have made.
bool ReadEntry(CodedFileStream& dir, std::int32_t i, bool common, std::uint64_t& rootTime, const PackageFileList& list,
               PackageFileEntry& e) {
  std::uint8_t b[8];
  if (!ReadDirectoryBytes(dir, b, 5)) return false;
  e.flags = platform::LoadLe16(b);
  // The parent index has 24 bits, low byte first, so it cannot be negative: 10 27 01 gives
  // 0x012710, or 75536.
  e.parent = static_cast<std::int32_t>(platform::LoadLe16(b + 2) | (std::uint32_t{b[4]} << 16));
  // With a common time only the root stores one. The caller keeps rootTime between calls for the
  // entries that follow.
  if (!common || i == 0) {
    if (!ReadDirectoryBytes(dir, b, 8)) return false;
    e.time = platform::LoadLe32(b) | (std::uint64_t{platform::LoadLe32(b + 4)} << 32);
    if (i == 0) rootTime = e.time;
  } else {
    e.time = rootTime;
  }
  if (!(e.flags & kPkgFolder)) {
    if (!ReadDirectoryBytes(dir, b, 8)) return false;
    e.size = static_cast<std::int32_t>(platform::LoadLe32(b));
    e.dataOffset = static_cast<std::int32_t>(platform::LoadLe32(b + 4));
  }
  std::uint8_t n = 0;
  if (!ReadDirectoryBytes(dir, &n, 1)) return false;
  e.name.resize(n);
  if (n && !ReadDirectoryBytes(dir, e.name.data(), n)) return false;
  // A tree the writer cannot have made: the root is a folder, a parent
  // comes before its children and is a folder, a file's size is not
  // negative.
  if (i == 0 ? !(e.flags & kPkgFolder) : (e.parent >= i || !(list.GetEntry(e.parent).flags & kPkgFolder))) return false;
  if (!(e.flags & kPkgFolder) && e.size < 0) return false;
  // A stored selection bit is dropped, so nothing starts out selected because the package says so.
  e.flags &= ~kPkgSelected;
  return true;
}

}  // namespace

// PATH_MAX counts the terminating null byte, which is not part of the path.
std::size_t MaxEntryPathLength() { return PATH_MAX - 1; }

PackageReadStatus ReadPackageDirectory(CFile& file, bool selfExtracting, std::span<const std::uint8_t, 16> key,
                                       PackageInfo& info,
                                       const std::function<void(const PackageInfo&)>& instructionsRead) {
  // Must be set before ReadTrailer, which uses it to find the fields.
  info.selfExtracting = selfExtracting;
  info.list.Clear();
  info.instructions.clear();
  if (!ReadTrailer(file, info) || !ReadInstructionRecords(file, info)) return PackageReadStatus::Unreadable;

  CodedFileStream dir(kPackageBufferSize, &file, kCodingLzhuf, key);
  std::uint8_t head[3];
  if (!ReadDirectoryBytes(dir, head, 3)) return PackageReadStatus::Unreadable;
  const bool common = head[0] != 0;
  const std::size_t presetBlock = platform::LoadLe16(head + 1);
  // At this point info has the trailer fields and instructions, but its list is still empty and
  // the preset folder has not been read.
  if (instructionsRead) instructionsRead(info);
  if (PackageReadStatus status = ReadPresetBlock(dir, presetBlock, info); status != PackageReadStatus::Ok)
    return status;
  std::uint64_t rootTime = 0;
  // The length of each entry's path inside the package, from its parent's:
  // a nesting that no file system holds is refused as it is read, before
  // anything is built over it.
  std::vector<std::size_t> pathLength;
  for (std::int32_t i = 0; i < info.entryCount; ++i) {
    PackageFileEntry e;
    if (!ReadEntry(dir, i, common, rootTime, info.list, e)) return PackageReadStatus::Unreadable;
    // The root's name does not count, and its children get no separator. A folder "docs" in the
    // root has length 4, and "a.txt" inside it 4 + 1 + 5 = 10.
    const std::size_t length =
        i == 0 ? 0 : (e.parent == 0 ? 0 : pathLength[static_cast<std::size_t>(e.parent)] + 1) + e.name.size();
    if (length > MaxEntryPathLength()) return PackageReadStatus::Damaged;
    pathLength.push_back(length);
    info.list.AddEntry() = std::move(e);
  }
  if (info.list.Count() == 0) return PackageReadStatus::Unreadable;
  // Tested after the loop, so the list is complete even when this status is returned.
  if (info.selfExtractorOnly) return PackageReadStatus::SelfExtractorOnly;
  return PackageReadStatus::Ok;
}

bool VerifyPackageChecksum(CFile& file, const std::function<void(int)>& percent) {
  try {
    const std::uint64_t length = file.GetLength();
    // Without this test the unsigned length - 2 would wrap to a huge count.
    if (length < 2) return false;
    std::uint16_t sum = ComputeFileChecksum(file, length - 2, [&](std::uint64_t done) {
      if (percent)
        percent(platform::MulDiv(static_cast<std::int64_t>(done), 100, static_cast<std::int64_t>(length - 2)));
    });
    std::uint8_t stored[2];
    if (!ReadAt(file, static_cast<std::int64_t>(length - 2), stored, 2)) return false;
    return sum == platform::LoadLe16(stored);
  } catch (const platform::CFileException&) {
    return false;
  }
}

std::string DescribeTopLevel(const PackageFileList& list) {
  std::string text = G("“");
  int shown = 0;
  // Index 0 is the root itself. A folder docs and a file a.txt give “[docs]目录, a.txt ...”或所选择的内容.
  for (int i = 1; i <= list.GetLastIndex() && shown < 2; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    if (e.parent != 0) continue;
    if (shown++) text += ", ";
    text += (e.flags & kPkgFolder) ? "[" + e.name + G("]目录") : e.name;
  }
  return text + G(" ...”或所选择的内容");
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    const unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    // A lead byte followed by anything else is stepped over alone, so the next byte is still
    // tested: in 0x81 0x2F the '/' is found and the name refused.
    if (platform::IsGbkLeadByte(c) && next >= 0x40 && next != 0x7F && next != 0xFF) {
      i += 2;  // the second byte of a character may be 0x5C; it is no separator
      continue;
    }
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    ++i;
  }
  return true;
}

std::optional<std::string> MakeUniqueFileName(std::string_view path, const PackageFileList* list, int index) {
  std::size_t nameStart = path.size() - FileNamePart(path).size();
  std::string_view fileName = path.substr(nameStart);
  // Only the file name is searched, so dots in folder names do not matter: "/d.x/a.txt" becomes
  // "/d.x/a_0001.txt". Without a dot the number goes at the end.
  std::size_t dot = fileName.rfind('.');
  std::size_t insertAt = nameStart + (dot == std::string_view::npos ? fileName.size() : dot);
  std::error_code ec;
  for (int number = 1; number <= 9998; ++number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%04d", number);
    std::string candidate = std::string(path.substr(0, insertAt)) + digits + std::string(path.substr(insertAt));
    // symlink_status does not follow links, so a link with a missing target also counts as taken.
    if (fs::exists(fs::symlink_status(DiskPath(candidate), ec))) continue;
    bool taken = false;
    // Later entries may still be written to this folder, so a name one of them will use is passed
    // over. Without a list or a valid index only the disk decides.
    if (list && index >= 0 && index <= list->GetLastIndex()) {
      std::string_view candidateName = FileNamePart(candidate);
      int parent = list->GetEntry(index).parent;
      for (int i = index + 1; i <= list->GetLastIndex() && !taken; ++i)
        taken = list->GetEntry(i).parent == parent && platform::EqualsNoCase(list->GetEntry(i).name, candidateName);
    }
    if (!taken) return candidate;
  }
  return std::nullopt;
}

}  // namespace document
