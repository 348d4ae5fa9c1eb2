// Packages: files and folders bundled into one ".vpa" file or a
// self-extracting program, optionally with a password, optionally split
// into volumes of a fixed size. All numbers in the format are little-endian.
//
// Volume 0:  head (84-byte kind-10 coded header, or program image + hole
//            list), the data area (every file coded as its own run of mode-8
//            blocks with the package key), the instruction section, the
//            directory (mode-8 blocks, package key) and the trailer.
// Volume k:  the next part of the data area, the next volume's name or the
//            filler, its 16-bit length, the file checksum.
//
// Entry names are GBK, as the system keeps all text; they become disk names
// (UTF-8) only at the file-system edge (DiskPath).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cfile.h"

namespace document {

// Entry flag bits: the file attribute bits plus the selection bit.
inline constexpr std::uint32_t kPkgReadOnly = 0x01;
inline constexpr std::uint32_t kPkgHidden = 0x02;
inline constexpr std::uint32_t kPkgSystem = 0x04;
inline constexpr std::uint32_t kPkgFolder = 0x10;
inline constexpr std::uint32_t kPkgArchive = 0x20;
inline constexpr std::uint32_t kPkgSelected = 0x8000;

inline constexpr int kPackageVpa = 0;          // ".vpa" package
inline constexpr int kPackageSelfExtract = 1;  // self-extracting program
inline constexpr int kPackageInstaller = 4;    // self-running or self-installing
inline constexpr int kPackageBufferSize = 16382;
inline constexpr std::int64_t kDefaultVolumeSize = 2000000000;
inline constexpr std::int64_t kMinVolumeSize = 100000;
inline constexpr std::uint64_t kPackageMinLength = 100;  // readers refuse shorter files
// The data file that carries the self-extractor program images.
inline constexpr std::string_view kSelfExtractorDataFile = "ZOZAVAV1.OVI";

// One file or folder of the packed tree.
struct PackageFileEntry {
  std::string name;             // GBK; the root: the full path of the packed folder
  std::int32_t size = 0;        // bytes; 0 for a folder as added, -1 once expanded
  std::uint32_t flags = 0;      // attribute bits + kPkgSelected
  std::int32_t dataOffset = 0;  // in the data area; -1 when the file could not be read
  std::int32_t parent = 0;      // 0 for the root and the entries directly below it
  std::uint64_t time = 0;       // system file time (UTC, 100 ns since 1601)
};

// A file or folder found on disk.
struct FoundFile {
  std::string name;  // GBK
  bool folder = false;
  std::int64_t size = 0;
  std::uint32_t attributes = 0;
  std::uint64_t time = 0;  // last write time (folders: the nearest this system keeps)
};

// Disk path of a GBK path (the UTF-8 form this system's file names take).
std::filesystem::path DiskPath(std::string_view gbkPath);
// System file time <-> seconds and nanoseconds since 1970.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
std::int64_t UnixSecondsFromFileTime(std::uint64_t fileTime);
// Last write time of a file as a system file time; 0 when it cannot be read.
std::uint64_t GetFileModifiedTime(const std::filesystem::path& path);
bool SetFileModifiedTime(const std::filesystem::path& path, std::uint64_t fileTime);
// Local time as "%4d-%02d-%02d %02d:%02d".
std::string FormatFileTime(std::uint64_t fileTime);

// The files of folder (GBK) matching pattern ('*' and '?', case ignored).
std::vector<FoundFile> FindMatchingFiles(std::string_view folder, std::string_view pattern);

class PackageFileList {
 public:
  explicit PackageFileList(std::string pattern = "*.*") : pattern_(std::move(pattern)) {}

  void AddRoot(std::string_view path);
  PackageFileEntry& AddEntry();
  void AddFound(const FoundFile& found, int parent);
  // Every match of "folder/pattern" (a GBK path whose last part is the pattern).
  void AddMatches(std::string_view pathPattern);
  void ExpandFolder(int index);
  int ExpandAll();
  // The names of the entry and its ancestors joined with '/'; relative
  // stops below the root (the path inside the package).
  std::string GetEntryPath(int index, bool relative) const;
  PackageFileEntry& GetEntry(int index) { return *entries_[static_cast<std::size_t>(index)]; }
  const PackageFileEntry& GetEntry(int index) const { return *entries_[static_cast<std::size_t>(index)]; }
  int GetLastIndex() const { return static_cast<int>(entries_.size()) - 1; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Sets the selected bit; below = false selects the ancestors (not the
  // root) too; a folder selects everything beneath it.
  void SelectEntry(int index, bool below);
  void Clear() { entries_.clear(); }
  const std::string& pattern() const { return pattern_; }

 private:
  std::string pattern_;
  std::vector<std::unique_ptr<PackageFileEntry>> entries_;
};

// The progress dialog as the packer and unpacker drive it. Status lines are
// numbered 1 to 4, bars 1 and 2. The default does nothing.
class PackageProgress {
 public:
  virtual ~PackageProgress() = default;
  virtual void SetStatus(int /*line*/, std::string_view /*text*/) {}
  // Appends a line to the list; returns its index.
  virtual int AddLine(std::string_view /*text*/) { return 0; }
  virtual void SetLine(int /*index*/, std::string_view /*text*/) {}
  virtual void SetBar(int /*bar*/, int /*percent*/) {}
  // Beep, "完成", and wait for the user.
  virtual void Finish() {}
};

// Answers of the same-name dialog.
enum class SameNameAnswer { Rename, OverwriteThis, OverwriteAll, RenameAll, Skip, Stop };
struct SameNameQuestion {
  std::string path;     // GBK
  std::string newName;  // GBK, the name the existing file would get
  std::int64_t existingSize = 0;
  std::uint64_t existingTime = 0;
  std::int64_t entrySize = -1;  // -1 when not an entry (volumes)
  std::uint64_t entryTime = 0;
};
using SameNameAsker = std::function<SameNameAnswer(const SameNameQuestion&)>;

// Same-name policy of a run.
enum class SameNamePolicy { Ask = 0, RenameAll = 1, OverwriteAll = 2, Stopped = 3 };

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

// A self-extractor program image with its hole list.
struct SelfExtractorImage {
  std::uint32_t imageSize = 0;                                 // M
  std::vector<std::uint8_t> imageAndHoles;                     // M image bytes then the hole list
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes;  // {offset, length}, no end pair
  std::uint32_t holeListSize() const { return static_cast<std::uint32_t>(imageAndHoles.size() - imageSize); }
};
// The fixed key of the coded self-extractor records.
std::span<const std::uint8_t, 16> SelfExtractorRecordKey();
// Decodes a record (check value, plain length, coded bytes); no value when
// damaged or inconsistent (the hole list must end with the data start).
std::optional<SelfExtractorImage> DecodeSelfExtractorRecord(std::span<const std::uint8_t> record);
// The record for an image and its hole list (the end pair is added).
std::vector<std::uint8_t> MakeSelfExtractorRecord(std::span<const std::uint8_t> image,
                                                  std::span<const std::pair<std::uint16_t, std::uint16_t>> holes);

// Writer pieces.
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

// Folder paths (GBK, '/' separated; "X:" and "\\server\share" roots are
// recognised as well).
std::size_t NormalizeFolderPath(std::string& path, int mode);
std::optional<std::size_t> FindPathRootEnd(std::string_view path);
void CreateFolderPath(std::string_view path);
// For a path on drive A or B: while the disk has less than 1457664 bytes
// free, asks whether the disk was changed (Yes measures again, No goes on).
void CheckFloppySpace(std::string_view path);

// Packing: settings and list given (the choosing and the settings dialog
// already done). Writes every volume and reports through the prompter and
// the progress. selfExtractorFolder holds ZOZAVAV1.OVI. Returns the
// volumes written (GBK paths); empty when the command ended early.
struct PackResult {
  bool done = false;
  std::vector<std::string> volumes;
  std::int64_t writtenBytes = 0;
};
PackResult PackFiles(PackageFileList& list, const PackSettings& settings, PackageProgress* progress,
                     const SameNameAsker& askSameName, const std::filesystem::path& selfExtractorFolder);
// The list for a chosen folder and chosen names: one folder alone becomes
// the root; otherwise the chosen items become top-level entries.
bool BuildPackageList(PackageFileList& list, std::string folder, const std::vector<std::string>& folders,
                      const std::vector<std::string>& files);

// ---------------------------------------------------------------------------
// Reading

// True for a file starting with the package mark, or an ".EXE" whose 84
// bytes 86 before its end start with it. header receives those 84 bytes.
bool IsPackageFile(const std::filesystem::path& path, bool* selfExtracting = nullptr,
                   std::array<std::uint8_t, 84>* header = nullptr);
// Checks the password against the package's header and gives its key.
bool CheckPackagePassword(const std::filesystem::path& path, std::string_view password,
                          std::span<std::uint8_t, 16> key);

struct PackageInfo {
  bool selfExtracting = false;
  std::uint16_t storedChecksum = 0;
  std::int32_t imageSize = 0;
  std::int32_t entryCount = 0;
  std::int32_t dataStart = 0;
  std::int32_t directoryStart = 0;
  std::string nextVolume;  // GBK name of volume 1, empty when none
  std::vector<std::string> instructions;
  std::string presetFolder;
  int selfExtractorOnly = 0;
  PackageFileList list;
};
enum class PackageReadStatus { Ok, Unreadable, TooNew, SelfExtractorOnly };
// Reads trailer, instructions and directory of volume 0. instructionsRead
// is called once the instructions and the head of the directory have read
// back, before the rest of the directory is read.
PackageReadStatus ReadPackageDirectory(platform::CFile& file, bool selfExtracting,
                                       std::span<const std::uint8_t, 16> key, PackageInfo& info,
                                       const std::function<void(const PackageInfo&)>& instructionsRead = {});
// Compares the checksum over all but the last 2 bytes of the file with the
// one stored there; percent gets the progress after every piece.
bool VerifyPackageChecksum(platform::CFile& file, const std::function<void(int)>& percent = {});
// The top-level entries for the unpack dialog: the first two (a folder as
// "[name]目录") between quotes, then " ...”或所选择的内容".
std::string DescribeTopLevel(const PackageFileList& list);
// Position of the volume name before the length word at position, or of
// the length word when there is no name; -1 when unreadable.
std::int64_t ReadVolumeName(platform::CFile& file, std::int64_t position, std::string& name);
// A new name for path: "_0001" .. "_9998" before the last '.' of the file
// name. With a list, also free among the later entries of the same parent.
// No value when every number is taken.
std::optional<std::string> MakeUniqueFileName(std::string_view path, const PackageFileList* list, int index);
// True when an entry name can be used as one file or folder name below the
// target: not empty, not "." or "..", no separator, drive or control byte.
bool IsSafeEntryName(std::string_view name);

struct UnpackCounters {
  std::int32_t same = 0;
  std::int32_t created = 0;
  std::int32_t overwritten = 0;
  std::int32_t renamed = 0;
};

// What the unpacker asks of its windows.
struct UnpackHooks {
  PackageProgress* progress = nullptr;
  SameNameAsker askSameName;
  // Instruction text: caption and lines.
  std::function<void(std::string_view, const std::vector<std::string>&)> showInstructions;
  // The unpack dialog: returns the target folder (GBK), empty when
  // cancelled; selects the entries to release in the list.
  std::function<std::string(PackageFileList&, std::string_view presetFolder)> chooseTarget;
  // The path of the next volume when the recorded one cannot be opened;
  // no value when cancelled.
  std::function<std::optional<std::string>(std::string_view offered)> askVolumePath;
  // Opens the file explorer on a folder.
  std::function<void(std::string_view folder)> explore;
  // The status bar's progress display while a volume is read and checked:
  // its text, then an empty text when done.
  std::function<void(std::string_view text)> showStatus;
};

struct UnpackResult {
  bool released = false;  // the entries were gone through
  UnpackCounters counters;
  std::int32_t selectedFiles = 0;
  std::int64_t selectedBytes = 0;
  std::string explorePath;
};

// The whole unpacking of the package at path with the package key.
UnpackResult UnpackPackage(const std::filesystem::path& path, std::span<const std::uint8_t, 16> key,
                           const UnpackHooks& hooks);

// Releases the entry (a file) to target: 0 done or skipped, -1 the target
// could not be created, -2 no data or the data cannot be reached, 1 the
// packed data is damaged.
int ExtractPackageEntry(std::string_view targetPath, platform::CFile& data, PackageFileList& list, int index,
                        std::span<const std::uint8_t, 16> key, PackageProgress* progress, SameNamePolicy& policy,
                        UnpackCounters& counters, std::int64_t dataStart, int fileNumber,
                        const SameNameAsker& askSameName);

}  // namespace document
