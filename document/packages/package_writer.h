// The pack settings and the pieces the packer writes a package with: the
// data area, instruction section and directory, the trailer and checksum,
// the self-extractor's holes and the volumes' data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/packages/package_list.h"
#include "document/packages/package_progress.h"
#include "platform/cfile.h"

namespace document {

// Settings as the pack settings dialog leaves them.
struct PackSettings {
  int kind = kPackageVpa;
  std::int64_t volumeSize = kDefaultVolumeSize;
  bool fixedDate = false;
  std::uint64_t givenTime = 0;
  int extraBytes = 0;  // 0..255 filler bytes at the end of the last volume
  int selfExtractorOnly = 0;
  bool runMode = false;
  std::string output;           // GBK path of volume 0
  std::string instructionFile;  // GBK path, may be empty
  std::string password = "@";
  std::string presetFolder;  // at most 255 bytes
};

// Completes and checks the settings as the pack settings dialog leaves
// them for totalBytes chosen: run mode from the preset folder "run" (kind 4,
// any case), self-extractor only in run mode, the password "@" when none is
// set or in run mode, the volume size capped to a floppy disk on drive A or
// B. Returns the refusal (GBK), empty when the settings can be used.
std::string CheckPackSettings(PackSettings& settings, std::int64_t totalBytes);

int PackageTrailerSize(int kind);
// BlockChecksum16 over the first length bytes of the file in pieces of 4096,
// the running value carried as the seed. perPiece gets the bytes done.
std::uint16_t ComputeFileChecksum(platform::CFile& file, std::uint64_t length,
                                  const std::function<void(std::uint64_t)>& perPiece = {});
void AppendFileChecksum(platform::CFile& file);
void SetVolumeSuffix(std::string& fileName, int k);
// True when the suffix of volume k is made of letters and digits (from
// volume 260 on it would take characters a file name cannot carry).
bool VolumeSuffixUsable(int k);
// The number of volumes after volume 0 that left bytes of data take, with
// volumes of volumeSize and volume names of nameLength; -1 when a volume
// has no room for data.
std::int64_t ContinuationVolumeCount(std::int64_t left, std::int64_t volumeSize, std::size_t nameLength);
// The instruction file's lines (at most 8000), read by the document's own
// reader (plain or UTF-16 text, the own and the coded forms, old code text
// with its codes converted, ...); a coded file asks for its password first.
// No value when it cannot be read.
std::optional<std::vector<std::string>> ReadInstructionLines(const PackSettings& settings);
// The instruction file's lines as records: the whole text of a plain
// package, the sections of an installer script. Faulty instructions end
// the records and are reported.
void WriteInstructionRecords(CodedFileStream& out, const std::vector<std::string>& lines, const PackSettings& settings);
// Writes the data area, the instruction section and the directory at the
// file's position: the size of the data area, or -1 when the file could not
// be written (a full disk).
std::int64_t WritePackageBody(platform::CFile& file, PackageFileList& list, PackageProgress* progress, int lastIndex,
                              std::span<const std::uint8_t, 16> key, std::int64_t totalBytes,
                              const PackSettings& settings);
void WritePackageTrailer(platform::CFile& file, int lastIndex, int kind, std::int32_t dataStart,
                         std::int32_t directoryStart, std::int32_t imageSize, std::span<const std::uint8_t> header84,
                         std::optional<std::string_view> nextName, int extraBytes);
std::int64_t FillStubHoles(platform::CFile& data, platform::CFile& output,
                           std::span<const std::pair<std::uint16_t, std::uint16_t>> holes, std::int64_t dataLength);
std::int64_t CopyVolumeData(platform::CFile& data, platform::CFile& output, std::int64_t left, std::int64_t room);
void CopyFileTail(platform::CFile& data, platform::CFile& output, std::uint64_t start);

}  // namespace document
