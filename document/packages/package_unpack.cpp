#include "document/packages/package_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "document/files/block_codecs.h"
#include "document/files/coded_file_stream.h"
#include "document/packages/package_io.h"
#include "document/packages/package_paths.h"
#include "document/packages/package_reader.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/prompter.h"

namespace document {

namespace fs = std::filesystem;
using platform::CFile;
using platform::G;
using namespace package_io;

namespace {

void ApplyEntryFileStatus(const fs::path& path, const PackageFileEntry& entry) {
  SetFileModifiedTime(path, entry.time);
  if (entry.flags & kPkgReadOnly) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  }
}

// Reads size decoded bytes from the stream at the data file's position into
// out; 1 when the packed data ended early (what was decoded stays written).
int ExtractEntryData(CFile& output, CFile& data, std::span<const std::uint8_t, 16> key, PackageProgress* progress,
                     std::int64_t size, std::string& line, int lineIndex) {
  CodedFileStream in(kPackageBufferSize, &data, kCodingLzhuf, key);
  std::vector<std::uint8_t> piece(kPiece);
  std::int64_t done = 0;
  while (done < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, size - done));
    std::size_t got = in.Read(piece.data(), want);
    output.Write(piece.data(), got);
    done += static_cast<std::int64_t>(got);
    if (progress) progress->SetBar(2, platform::MulDiv(done, 100, std::max<std::int64_t>(size, 1)));
    if (got < want) {
      // The packed data end early: stop here rather than pad the file out
      // to a size that a damaged directory may put at gigabytes.
      line += G(" 原包数据长度不够!");
      if (progress) progress->SetLine(lineIndex, line);
      return 1;
    }
  }
  return 0;
}

int CompareEntryData(const fs::path& existing, CFile& data, std::span<const std::uint8_t, 16> key, std::int64_t size,
                     std::string& line) {
  std::error_code ec;
  auto length = fs::file_size(existing, ec);
  if (ec || static_cast<std::int64_t>(length) != size) return -9;
  CFile file;
  if (!OpenFile(file, existing, CFile::modeRead)) return -9;
  CodedFileStream in(kPackageBufferSize, &data, kCodingLzhuf, key);
  std::vector<std::uint8_t> packed(kPiece), disk(kPiece);
  std::int64_t done = 0;
  while (done < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, size - done));
    std::size_t got = in.Read(packed.data(), want);
    if (got < want) {
      line += G(" 原包数据错!");
      return 1;
    }
    if (ReadFull(file, disk.data(), want) < want || std::memcmp(packed.data(), disk.data(), want) != 0) return -9;
    done += static_cast<std::int64_t>(want);
  }
  return 0;
}

// A path an entry may be written to: a full path (from the root), no folder
// named "." or "..", and ending in the entry's own name, which must be a
// plain name.
bool IsEntryTargetPath(std::string_view path, std::string_view entryName) {
  if (!FindPathRootEnd(path) || !IsSafeEntryName(entryName)) return false;
  if (path.size() <= entryName.size() || path.substr(path.size() - entryName.size()) != entryName ||
      path[path.size() - entryName.size() - 1] != '/')
    return false;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Releasing one file entry; each step of the procedure is one method.
class EntryExtraction {
 public:
  EntryExtraction(std::string_view targetPath, CFile& data, PackageFileList& list, int index,
                  std::span<const std::uint8_t, 16> key, PackageProgress* progress, SameNamePolicy& policy,
                  UnpackCounters& counters, std::int64_t dataStart, const SameNameAsker& askSameName)
      : targetPath_(targetPath),
        target_(DiskPath(targetPath)),
        data_(data),
        list_(list),
        index_(index),
        e_(list.GetEntry(index)),
        key_(key),
        progress_(progress),
        policy_(policy),
        counters_(counters),
        at_(dataStart + e_.dataOffset),
        askSameName_(askSameName),
        line_(targetPath) {}

  int Run(int fileNumber);

 private:
  int Release(int fileNumber);
  enum Outcome { kNew, kRenamed, kOverwritten, kDecided };
  // Appends a message (UTF-8) to the entry's progress line.
  void Say(std::string_view utf8) { SayGbk(G(utf8)); }
  void SayGbk(std::string_view gbk) {
    line_ += gbk;
    ShowLine();
  }
  void ShowLine() {
    if (progress_) progress_->SetLine(lineIndex_, line_);
  }
  bool SeekData();
  // An existing target: compared, and as the policy or the user decides
  // left, renamed aside or overwritten. kDecided when result_ is final.
  Outcome ResolveExisting();
  int WriteReplacement();
  int WriteNew(Outcome outcome);

  std::string_view targetPath_;
  const fs::path target_;
  CFile& data_;
  PackageFileList& list_;
  int index_;
  PackageFileEntry& e_;
  std::span<const std::uint8_t, 16> key_;
  PackageProgress* progress_;
  SameNamePolicy& policy_;
  UnpackCounters& counters_;
  const std::int64_t at_;
  const SameNameAsker& askSameName_;
  std::string line_;
  int lineIndex_ = 0;
  int result_ = 0;
};

bool EntryExtraction::SeekData() {
  try {
    return data_.Seek(at_, CFile::begin) == static_cast<std::uint64_t>(at_) &&
           static_cast<std::uint64_t>(at_) <= data_.GetLength();
  } catch (const platform::CFileException&) {
    return false;
  }
}

EntryExtraction::Outcome EntryExtraction::ResolveExisting() {
  if (policy_ == SameNamePolicy::OverwriteAll) return kOverwritten;
  std::string compareLine;
  int cmp = CompareEntryData(target_, data_, key_, e_.size, compareLine);
  if (cmp == 0) {
    ApplyEntryFileStatus(target_, e_);
    Say(" 与原文件内容相同!");
    ++counters_.same;
    result_ = 0;
    return kDecided;
  }
  if (cmp == 1) {
    SayGbk(compareLine);
    result_ = 1;
    return kDecided;
  }
  auto newName = MakeUniqueFileName(targetPath_, &list_, index_);
  SameNameAnswer answer = SameNameAnswer::Rename;
  if (policy_ != SameNamePolicy::RenameAll) {
    if (askSameName_) {
      std::error_code ec;
      SameNameQuestion q;
      q.path = std::string(targetPath_);
      q.newName = newName ? *newName : std::string();
      q.existingSize = static_cast<std::int64_t>(fs::file_size(target_, ec));
      q.existingTime = GetFileModifiedTime(target_);
      q.entrySize = e_.size;
      q.entryTime = e_.time;
      answer = askSameName_(q);
    }
    if (answer == SameNameAnswer::OverwriteAll) policy_ = SameNamePolicy::OverwriteAll;
    if (answer == SameNameAnswer::RenameAll) policy_ = SameNamePolicy::RenameAll;
    if (answer == SameNameAnswer::Stop) policy_ = SameNamePolicy::Stopped;
    if (answer == SameNameAnswer::Skip || answer == SameNameAnswer::Stop) {
      Say(" 文件未被释放!");
      result_ = 0;
      return kDecided;
    }
  }
  Outcome outcome = kOverwritten;
  if (answer == SameNameAnswer::Rename || answer == SameNameAnswer::RenameAll) {
    if (!newName) {
      // Every new name is taken: the existing file stays as it is.
      Say(" 文件未被释放!");
      result_ = 0;
      return kDecided;
    }
    RenameAside(target_, DiskPath(*newName));
    outcome = kRenamed;
    line_ += G(" 原有文件已改名: ") + std::string(FileNamePart(*newName)).substr(0, 5) + "...";
  }
  if (!SeekData()) {
    Say(" 原包数据坏!");
    result_ = -2;
    return kDecided;
  }
  return outcome;
}

// The existing file is replaced only by complete data: the packed data go
// to a file beside it that takes its name once they are all there, so
// damaged data or a full disk leave the old file as it was.
int EntryExtraction::WriteReplacement() {
  if (access(target_.c_str(), W_OK) != 0) {
    Say(" 无法创建!");
    return -1;
  }
  VolumeFile replacement(target_);
  if (!replacement.Open()) {
    Say(" 无法创建!");
    return -1;
  }
  int result = 0;
  try {
    result = ExtractEntryData(replacement.file(), data_, key_, progress_, e_.size, line_, lineIndex_);
  } catch (const platform::CFileException&) {
    Say(" 无法创建!");
    return -1;
  }
  if (result != 0) return result;
  replacement.KeepPermissionsOf(target_);
  if (!replacement.Commit()) {
    Say(" 无法创建!");
    return -1;
  }
  Say(" 原有文件已被覆盖!");
  ++counters_.overwritten;
  ApplyEntryFileStatus(target_, e_);
  return 0;
}

int EntryExtraction::WriteNew(Outcome outcome) {
  CFile out;
  if (!OpenFile(out, target_, CFile::modeCreate | CFile::modeWrite)) {
    Say(" 无法创建!");
    return -1;
  }
  int result = 0;
  try {
    result = ExtractEntryData(out, data_, key_, progress_, e_.size, line_, lineIndex_);
    out.Close();
  } catch (const platform::CFileException&) {
    out.Abort();
    Say(" 无法创建!");
    return -1;
  }
  if (result == 0) {
    if (outcome == kNew) {
      Say(" 新建文件!");
      ++counters_.created;
    } else {
      ShowLine();
      ++counters_.renamed;
    }
  }
  ApplyEntryFileStatus(target_, e_);
  return result;
}

int EntryExtraction::Run(int fileNumber) {
  try {
    return Release(fileNumber);
  } catch (const platform::CFileException&) {
    // A file that could not be read or written midway.
    Say(" 文件未被释放!");
    return -1;
  }
}

int EntryExtraction::Release(int fileNumber) {
  if (progress_) {
    progress_->SetStatus(2, Format("当前第 %d 个文件 %d 字节", {fileNumber, e_.size}));
    lineIndex_ = progress_->AddLine(line_);
  }
  // Whoever calls, nothing is written but the entry's own file below a full
  // target path: the caller's checks are not trusted to have been made.
  if (!IsEntryTargetPath(targetPath_, e_.name)) {
    Say(" 文件名非法，未释放!");
    return -1;
  }
  if (e_.dataOffset < 0) return -2;
  if (!SeekData()) {
    Say(" 原包数据坏!");
    return -2;
  }
  std::error_code ec;
  auto status = fs::symlink_status(target_, ec);
  if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_regular_file(status))) {
    // Never write through a link or over a folder or device.
    Say(" 无法创建!");
    return -1;
  }
  Outcome outcome = fs::exists(status) ? ResolveExisting() : kNew;
  if (outcome == kDecided) return result_;
  return outcome == kOverwritten ? WriteReplacement() : WriteNew(outcome);
}

}  // namespace

int ExtractPackageEntry(std::string_view targetPath, CFile& data, PackageFileList& list, int index,
                        std::span<const std::uint8_t, 16> key, PackageProgress* progress, SameNamePolicy& policy,
                        UnpackCounters& counters, std::int64_t dataStart, int fileNumber,
                        const SameNameAsker& askSameName) {
  return EntryExtraction(targetPath, data, list, index, key, progress, policy, counters, dataStart, askSameName)
      .Run(fileNumber);
}

namespace {

// The volume's data from offset 0 to dataEnd go to the temporary file; the
// checksum over all but its last 2 bytes is compared with the stored one.
void VerifyVolume(CFile& volume, std::uint16_t stored, std::string_view shownPath, CFile& temp, std::int64_t dataEnd) {
  std::int64_t length = static_cast<std::int64_t>(volume.GetLength());
  std::vector<std::uint8_t> piece(kPiece);
  std::uint16_t sum = 0;
  std::int64_t done = 0;
  volume.Seek(0, CFile::begin);
  while (done < length - 2) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, length - 2 - done));
    std::size_t got = ReadFull(volume, piece.data(), want);
    if (got == 0) break;
    sum = BlockChecksum16(std::span<const std::uint8_t>(piece.data(), got), sum);
    if (done < dataEnd)
      temp.Write(piece.data(),
                 static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(got), dataEnd - done)));
    done += static_cast<std::int64_t>(got);
  }
  if (sum != stored) platform::AfxMessageBox(std::string(shownPath) + G(" 没有通过完整性校验!"));
}

class FolderHandles;

std::string FolderOf(std::string_view path) {
  std::size_t at = path.find_last_of("/\\:");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

// One unpacking run; each step of the command is one method. A step that
// ends the command returns false (with its message, where it has one).
class UnpackRun {
 public:
  UnpackRun(const fs::path& path, std::span<const std::uint8_t, 16> key, const UnpackHooks& hooks)
      : path_(path),
        key_(key),
        hooks_(hooks),
        progress_(hooks.progress ? hooks.progress : &none_),
        packagePath_(platform::Utf8ToGbk(path.string())) {}

  UnpackResult Run();

 private:
  bool ReadDirectory();
  void ShowInstructions(const PackageInfo& read);
  bool ChooseTarget();
  bool ReadDataExtents();
  bool GatherData();
  // Opens the continuation volume named current, asking for it when it
  // cannot be found or does not belong to the package; fills its data end
  // and the next volume's name. False when the user cancels or gives up.
  bool OpenVolume(const std::string& current, CFile& volume, std::string& volumePath, std::uint8_t (&last)[4],
                  std::int64_t& dataEnd, std::string& next);
  void ReleaseEntries();
  void ReleaseFolder(const PackageFileEntry& e, std::size_t at, std::size_t parent, const std::string& entryPath,
                     FolderHandles& handles, std::vector<char>& usable);
  void ShowSummary();

  const fs::path& path_;
  std::span<const std::uint8_t, 16> key_;
  const UnpackHooks& hooks_;
  PackageProgress none_;
  PackageProgress* progress_;
  const std::string packagePath_;
  bool selfExtracting_ = false;
  std::unique_ptr<CFile> package_;
  PackageInfo info_;
  std::string target_;
  std::vector<std::pair<std::int64_t, std::int64_t>> extents_;
  CFile* data_ = nullptr;
  std::int64_t dataStart_ = 0;
  CFile temp_;
  std::optional<fs::path> tempPath_;
  std::int64_t volume0Length_ = 0;
  std::set<fs::path> seen_;
  int topLevel_ = 0;
  int topCount_ = 0;
  std::string base_;
  UnpackResult result_;
};

// The instructions are shown as soon as they have been read, before the
// entries (which may yet turn out damaged).
void UnpackRun::ShowInstructions(const PackageInfo& read) {
  if (read.instructions.empty() || !hooks_.showInstructions) return;
  int first = 0;
  if (StartsWith(read.instructions[0], "##!!"))
    first = std::max(first, std::atoi(read.instructions[0].c_str() + 4) - 1);
  if (static_cast<int>(read.instructions.size()) - 1 >= first)
    hooks_.showInstructions(packagePath_ + G(" 中的文字说明:"),
                            std::vector<std::string>(read.instructions.begin() + first, read.instructions.end()));
}

bool UnpackRun::ReadDirectory() {
  if (!IsPackageFile(path_, &selfExtracting_)) {
    std::string name = path_.filename().string();
    selfExtracting_ = name.size() > 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".EXE");
  }
  package_ = std::make_unique<CFile>();
  if (!OpenFile(*package_, path_, CFile::modeRead)) return false;
  PackageReadStatus status = ReadPackageDirectory(*package_, selfExtracting_, key_, info_,
                                                  [this](const PackageInfo& read) { ShowInstructions(read); });
  if (status == PackageReadStatus::Unreadable) return false;
  if (status == PackageReadStatus::Damaged) {
    platform::AfxMessageBox(G(" 原包数据错!"));
    return false;
  }
  if (status == PackageReadStatus::TooNew) {
    platform::AfxMessageBox(G("你用EFAD软件已很陈旧,不足以解压此包，请升级!"));
    return false;
  }
  if (status == PackageReadStatus::SelfExtractorOnly) {
    platform::AfxMessageBox(G("EFAD无法解压此安装包!"));
    return false;
  }
  return true;
}

bool UnpackRun::ChooseTarget() {
  if (!hooks_.chooseTarget) return false;
  target_ = hooks_.chooseTarget(info_.list, info_.presetFolder);
  if (target_.empty()) return false;
  const PackageFileList& list = info_.list;
  for (int i = 1; i <= list.GetLastIndex(); ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    if ((e.flags & kPkgSelected) && !(e.flags & kPkgFolder)) {
      ++result_.selectedFiles;
      result_.selectedBytes += e.size;
    }
  }
  CreateFolderPath(target_);
  return true;
}

// The extents of the data area: the holes of a self-extractor's image, then
// the data of volume 0.
bool UnpackRun::ReadDataExtents() {
  if (selfExtracting_) {
    std::int64_t at = info_.imageSize;
    std::uint8_t pair[4];
    for (;;) {
      if (at + 4 > info_.dataStart || !ReadAt(*package_, at, pair, 4)) {
        platform::AfxMessageBox(G(" 原包数据错!"));
        return false;
      }
      std::uint16_t offset = platform::LoadLe16(pair);
      std::uint16_t length = platform::LoadLe16(pair + 2);
      at += 4;
      if (length == 0) {
        if (offset != info_.dataStart) {
          platform::AfxMessageBox(G(" 原包数据错!"));
          return false;
        }
        break;
      }
      extents_.emplace_back(offset, length);
    }
  }
  extents_.emplace_back(info_.dataStart, info_.directoryStart - info_.dataStart);
  return true;
}

bool UnpackRun::OpenVolume(const std::string& current, CFile& volume, std::string& volumePath, std::uint8_t (&last)[4],
                           std::int64_t& dataEnd, std::string& next) {
  volumePath = FolderOf(packagePath_) + (IsSafeEntryName(current) ? current : std::string());
  // A volume that cannot be opened or does not belong to this package is
  // asked for again, a bounded number of times.
  for (int tries = 0; tries < 16; ++tries) {
    if (tries > 0 || !OpenFile(volume, DiskPath(volumePath), CFile::modeRead)) {
      std::optional<std::string> answer;
      if (hooks_.askVolumePath) answer = hooks_.askVolumePath(volumePath);
      else answer = platform::CurrentPrompter().InputBox(G("请确定压缩包的下一个子包文件名:"), "", volumePath);
      if (!answer) return false;
      volumePath = *answer;
      if (!OpenFile(volume, DiskPath(volumePath), CFile::modeRead)) continue;
    }
    const std::int64_t length = static_cast<std::int64_t>(volume.GetLength());
    if (seen_.count(Canonical(DiskPath(volumePath))) || !ReadAt(volume, length - 4, last, 4)) {
      volume.Close();
      continue;
    }
    std::size_t n = platform::LoadLe16(last);
    next.clear();
    if (n == 0) {
      std::uint8_t fill = 0;
      if (!ReadAt(volume, length - 5, &fill, 1) || length - 5 - fill < 0) {
        volume.Close();
        continue;
      }
      dataEnd = length - 4 - 1 - fill;
    } else {
      if (n != current.size() || length != volume0Length_ || length - 4 - static_cast<std::int64_t>(n) < 0) {
        volume.Close();
        continue;
      }
      dataEnd = length - 4 - static_cast<std::int64_t>(n);
      next.resize(n);
      if (!ReadAt(volume, dataEnd, next.data(), n)) {
        volume.Close();
        continue;
      }
    }
    return true;
  }
  platform::AfxMessageBox(volumePath + G(" 原包数据错!"));
  return false;
}

// A self-extracting or split package's data area is gathered into a
// temporary file: the extents of volume 0, then every continuation volume.
bool UnpackRun::GatherData() {
  data_ = package_.get();
  dataStart_ = info_.dataStart;
  if (!selfExtracting_ && info_.nextVolume.empty()) return true;
  tempPath_ = MakeTempFile();
  if (!tempPath_ || !OpenFile(temp_, *tempPath_, CFile::modeCreate | CFile::modeReadWrite)) {
    platform::AfxMessageBox(G("无法创建临时文件:\n\n") + (tempPath_ ? tempPath_->string() : std::string("EFAD")) +
                            G("\n\n解压失败!"));
    return false;
  }
  try {
    std::vector<std::uint8_t> piece(kPiece);
    for (auto [offset, length] : extents_) {
      if (!ReadAt(*package_, offset, piece.data(), 0)) continue;
      std::int64_t left = length;
      while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, left));
        std::size_t got = ReadFull(*package_, piece.data(), want);
        if (got == 0) break;
        temp_.Write(piece.data(), got);
        left -= static_cast<std::int64_t>(got);
      }
    }
    volume0Length_ = static_cast<std::int64_t>(package_->GetLength());
    package_->Close();
    std::string current = info_.nextVolume;
    seen_.insert(Canonical(path_));
    while (!current.empty()) {
      CFile volume;
      std::string volumePath, next;
      std::uint8_t last[4];
      std::int64_t dataEnd = 0;
      if (!OpenVolume(current, volume, volumePath, last, dataEnd, next)) return false;
      seen_.insert(Canonical(DiskPath(volumePath)));
      if (hooks_.showStatus) hooks_.showStatus(G("正在读取并校验文件 ") + volumePath);
      VerifyVolume(volume, platform::LoadLe16(last + 2), volumePath, temp_, dataEnd);
      if (hooks_.showStatus) hooks_.showStatus({});
      volume.Close();
      current = next;
    }
  } catch (const platform::CFileException&) {
    platform::AfxMessageBox(G("无法创建临时文件:\n\n") + tempPath_->string() + G("\n\n解压失败!"));
    return false;
  }
  data_ = &temp_;
  dataStart_ = 0;
  return true;
}

// The folders the release makes, each reached from its parent's open folder
// by its own name: making and checking a folder costs the same at any depth,
// where a path from the root would be looked up again, folder by folder, for
// every level of a deep tree. A folder stays open until its last entry has
// been released, and no more than a few dozen are open at once (the files
// written need descriptors too); where no handle can be had (a folder not
// made, a wide tree's many open) its entries fall back to their full paths.
class FolderHandles {
 public:
  FolderHandles(const PackageFileList& list, const std::string& base) : handles_(Size(list), -1), last_(Size(list), 0) {
    for (int i = 1; i <= list.GetLastIndex(); ++i) {
      const int parent = list.GetEntry(i).parent;
      if (parent >= 0 && parent < i) last_[static_cast<std::size_t>(parent)] = i;
    }
    handles_[0] = ::open(DiskPath(base).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  ~FolderHandles() {
    for (int fd : handles_)
      if (fd >= 0) ::close(fd);
  }
  FolderHandles(const FolderHandles&) = delete;
  FolderHandles& operator=(const FolderHandles&) = delete;

  // The open folder of entry `at`, or -1.
  int Of(std::size_t at) const { return handles_[at]; }
  // Keeps folder `at` (named name inside the open folder parentFd) open for
  // its entries, if it has any.
  void Open(std::size_t at, int parentFd, const std::string& name) {
    if (last_[at] == 0 || open_ >= kMostOpen) return;
    handles_[at] = ::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handles_[at] >= 0) ++open_;
  }
  // Entry `at` has been released: its parent is closed after its last one.
  void Done(std::size_t at, std::size_t parent) {
    if (last_[parent] == static_cast<int>(at) && handles_[parent] >= 0) {
      ::close(handles_[parent]);
      handles_[parent] = -1;
      if (parent != 0) --open_;
    }
  }

 private:
  static std::size_t Size(const PackageFileList& list) { return static_cast<std::size_t>(list.Count()); }
  static constexpr int kMostOpen = 48;
  std::vector<int> handles_;
  std::vector<int> last_;
  int open_ = 0;
};

// What is at `name` in the open folder dirFd (-1: the full path instead),
// without following a link: 0 when it could be looked at, else the error.
int FolderStatus(int dirFd, const std::string& name, const std::string& fullPath, struct stat& st) {
  const int r =
      dirFd >= 0 ? ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) : ::lstat(DiskPath(fullPath).c_str(), &st);
  return r == 0 ? 0 : errno;
}

// Makes folder `name` in the open folder dirFd (-1: the full path instead);
// one there already is kept, a folder or a link to one.
bool MakeFolder(int dirFd, const std::string& name, const std::string& fullPath) {
  const std::string disk = dirFd >= 0 ? std::string() : DiskPath(fullPath).string();
  if ((dirFd >= 0 ? ::mkdirat(dirFd, name.c_str(), 0777) : ::mkdir(disk.c_str(), 0777)) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  const int r = dirFd >= 0 ? ::fstatat(dirFd, name.c_str(), &st, 0) : ::stat(disk.c_str(), &st);
  return r == 0 && S_ISDIR(st.st_mode);
}

void UnpackRun::ReleaseEntries() {
  progress_->SetStatus(1, Format("%d 个文件共 %d 字节", {result_.selectedFiles, result_.selectedBytes}));
  SameNamePolicy policy = SameNamePolicy::Ask;
  PackageFileList& list = info_.list;
  base_ = target_;
  NormalizeFolderPath(base_, 2);
  // Each entry's path and safety come from its parent's, and each folder is
  // made and checked inside its parent's open folder, so the run takes time
  // in proportion to the paths, however deep the tree. Only folders' paths
  // are kept. An entry is written only below folders whose names are plain
  // and that are real folders, not links: nothing from the package reaches
  // outside the target folder.
  const std::size_t count = static_cast<std::size_t>(list.Count());
  std::vector<std::string> folderPaths(count);
  std::vector<char> usable(count, 0);
  usable[0] = 1;
  FolderHandles handles(list, base_);
  int fileNumber = 0;
  std::int64_t handled = 0;
  for (int i = 1; i <= list.GetLastIndex() && policy != SameNamePolicy::Stopped; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    const std::size_t at = static_cast<std::size_t>(i);
    if (e.parent == 0) {
      if (topCount_++ == 0) topLevel_ = i;
    }
    const bool parentKnown = e.parent >= 0 && e.parent < i;
    const std::size_t parent = parentKnown ? static_cast<std::size_t>(e.parent) : 0;
    const bool safe = parentKnown && usable[parent] && IsSafeEntryName(e.name);
    std::string relative = folderPaths[parent];
    if (!relative.empty()) relative += '/';
    relative += e.name;
    const std::string entryPath = base_ + relative;
    if (e.flags & kPkgFolder) {
      folderPaths[at] = std::move(relative);
      if (safe) ReleaseFolder(e, at, parent, entryPath, handles, usable);
      if (parentKnown) handles.Done(at, parent);
      continue;
    }
    if (parentKnown) handles.Done(at, parent);
    if (!(e.flags & kPkgSelected)) continue;
    ++fileNumber;
    if (!safe) {
      int line = progress_->AddLine(entryPath);
      progress_->SetLine(line, entryPath + G(" 文件名非法，未释放!"));
    } else {
      ExtractPackageEntry(entryPath, *data_, list, i, key_, progress_, policy, result_.counters, dataStart_, fileNumber,
                          hooks_.askSameName);
    }
    handled += e.size;
    progress_->SetBar(1, platform::MulDiv(handled, 100, std::max<std::int64_t>(result_.selectedBytes, 1)));
  }
}

// A folder entry of a usable parent: made when selected, and usable for its
// own entries unless something other than a folder is there (a folder not
// there yet may be made by a later entry's parent chain); a link is never
// descended into.
void UnpackRun::ReleaseFolder(const PackageFileEntry& e, std::size_t at, std::size_t parent,
                              const std::string& entryPath, FolderHandles& handles, std::vector<char>& usable) {
  const int parentFd = handles.Of(parent);
  const std::string name = parentFd >= 0 ? platform::GbkToUtf8(e.name) : std::string();
  if ((e.flags & kPkgSelected) && !MakeFolder(parentFd, name, entryPath)) {
    progress_->AddLine(entryPath + G(" 无法创建!"));
    ++result_.counters.failedFolders;
    return;
  }
  struct stat st {};
  const int error = FolderStatus(parentFd, name, entryPath, st);
  usable[at] = error != 0 || S_ISDIR(st.st_mode);
  if (usable[at] && error == 0 && parentFd >= 0) handles.Open(at, parentFd, name);
}

void UnpackRun::ShowSummary() {
  const UnpackCounters& c = result_.counters;
  progress_->SetStatus(4, Format("与原文件相同 %d 个", {c.same}));
  progress_->SetStatus(2, Format("新建 %d 个，覆盖 %d 个", {c.created, c.overwritten}));
  progress_->SetStatus(
      3, Format("改名 %d 个,失败或未释放 %d 个",
                {c.renamed, result_.selectedFiles - c.created - c.overwritten - c.renamed - c.same + c.failedFolders}));
  progress_->Finish();
}

UnpackResult UnpackRun::Run() {
  struct TempRemover {
    std::optional<fs::path>& p;
    ~TempRemover() {
      if (p) {
        std::error_code e;
        fs::remove(*p, e);
      }
    }
  } remover{tempPath_};
  if (!ReadDirectory() || !ChooseTarget() || !ReadDataExtents() || !GatherData()) return result_;
  ReleaseEntries();
  ShowSummary();
  result_.released = true;
  result_.explorePath = base_;
  const PackageFileList& list = info_.list;
  if (topCount_ == 1 && IsSafeEntryName(list.GetEntry(topLevel_).name))
    result_.explorePath += list.GetEntryPath(topLevel_, true) + "/";
  if (hooks_.explore) hooks_.explore(result_.explorePath);
  return result_;
}

}  // namespace

UnpackResult UnpackPackage(const fs::path& path, std::span<const std::uint8_t, 16> key, const UnpackHooks& hooks) {
  return UnpackRun(path, key, hooks).Run();
}

}  // namespace document
