#include "document/packages/package_packing.h"

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>

#include "document/files/coded_header.h"
#include "document/packages/package_io.h"
#include "document/packages/package_paths.h"
#include "document/packages/package_reader.h"
#include "document/packages/package_self_extractor.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/device_context.h"
#include "platform/prompter.h"
#include "textcore/conversions.h"

namespace document {

namespace fs = std::filesystem;
using platform::CFile;
using platform::G;
using namespace package_io;

namespace {

// One packing run; each step of the command is one method. A step that
// ends the command shows its message and returns false.
class PackRun {
 public:
  PackRun(PackageFileList& list, const PackSettings& settings, PackageProgress* progress,
          const SameNameAsker& askSameName, const fs::path& selfExtractorFolder)
      : list_(list),
        settings_(settings),
        progress_(progress ? progress : &none_),
        askSameName_(askSameName),
        selfExtractorFolder_(selfExtractorFolder),
        lastIndex_(list.GetLastIndex()),
        outPath_(DiskPath(settings.output)),
        // The name recorded for the next volume is the file name only: the
        // reader looks for it beside the volume it read. (Taking the part
        // after the last '.' of a path without folder would record a name
        // no volume has.)
        name_(FileNamePart(settings.output)) {}

  PackResult Run();

 private:
  bool Fail(std::string_view path) {
    platform::AfxMessageBox(std::string(path) + G("无法建立!"));
    return false;
  }
  void CountFiles();
  bool CreateOutput();
  bool WriteSelfExtractor();
  bool WriteHead();
  bool WriteDirect();
  bool WriteVolumes();
  bool WriteFirstVolume(CFile& temp, std::int64_t dataSize, std::int64_t& left);
  // Moves an existing file of a continuation volume's name aside as the
  // user answers; false when the command ends.
  bool ResolveVolumeConflict(const std::string& volumeName, SameNamePolicy& policy);
  bool WriteContinuationVolume(CFile& temp, int k, std::int64_t& left);
  void ListVolume(const std::string& volumeName, const fs::path& path, bool first);
  void ShowSummary();

  PackageFileList& list_;
  const PackSettings& settings_;
  PackageProgress none_;
  PackageProgress* progress_;
  const SameNameAsker& askSameName_;
  const fs::path& selfExtractorFolder_;
  const int lastIndex_;
  const fs::path outPath_;
  const std::string name_;
  std::unique_ptr<VolumeFile> volume_;
  std::int64_t total_ = 0;
  int files_ = 0;
  std::int32_t imageSize_ = 84;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes_;
  std::int32_t holeListSize_ = 0;
  std::array<std::uint8_t, 84> header_{};
  std::array<std::uint8_t, 16> key_{};
  std::int32_t dataStart_ = 0;
  std::int64_t written_ = 0;
  PackResult result_;
};

void PackRun::CountFiles() {
  for (int i = 0; i <= lastIndex_; ++i) {
    const PackageFileEntry& e = list_.GetEntry(i);
    if (e.flags & kPkgFolder) continue;
    total_ += e.size;
    ++files_;
  }
}

bool PackRun::CreateOutput() {
  CheckFloppySpace(settings_.output);
  volume_ = std::make_unique<VolumeFile>(outPath_);
  return volume_->Open() || Fail(settings_.output);
}

bool PackRun::WriteSelfExtractor() {
  if (settings_.kind == kPackageVpa) return true;
  textcore::CodeConvTable record;
  std::optional<SelfExtractorImage> image;
  if (record.Load(selfExtractorFolder_, kSelfExtractorDataFile, settings_.kind == kPackageInstaller ? 3 : 2))
    image = DecodeSelfExtractorRecord(record.bytes());
  if (!image) {
    platform::AfxMessageBox(G("EFAD2000数据文件错，不能创建.EXE压缩包"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  imageSize_ = static_cast<std::int32_t>(image->imageSize);
  holeListSize_ = static_cast<std::int32_t>(image->holeListSize());
  holes_ = image->holes;
  volume_->file().Write(image->imageAndHoles.data(), image->imageAndHoles.size());
  return true;
}

bool PackRun::WriteHead() {
  std::string password =
      (settings_.password.empty() || settings_.runMode) ? std::string(kNoPassword) : settings_.password;
  if (MakeCodedHeader(header_, kCodedKindPackage, password, {}, key_) != 84) return Fail(settings_.output);
  CFile& out = volume_->file();
  if (settings_.kind == kPackageVpa) out.Write(header_.data(), header_.size());
  progress_->SetStatus(1, Format("%d 个文件 %d 字节", {files_, total_}));
  dataStart_ = static_cast<std::int32_t>(out.GetPosition());
  return true;
}

void PackRun::ListVolume(const std::string& volumeName, const fs::path& path, bool first) {
  if (first) progress_->AddLine(G("====打包产生以下文件===="));
  progress_->AddLine(volumeName);
  if (settings_.fixedDate) SetFileModifiedTime(path, settings_.givenTime);
  result_.volumes.push_back(volumeName);
}

// A package that fits one volume is written straight into the output.
bool PackRun::WriteDirect() {
  CFile& out = volume_->file();
  std::int64_t a = WritePackageBody(out, list_, progress_, lastIndex_, key_, total_, settings_);
  if (a < 0) return Fail(settings_.output);
  WritePackageTrailer(out, lastIndex_, kPackageVpa, dataStart_, static_cast<std::int32_t>(dataStart_ + a), 84, header_,
                      std::nullopt, settings_.extraBytes);
  written_ = static_cast<std::int64_t>(out.GetLength());
  if (!volume_->Commit()) return Fail(settings_.output);
  if (settings_.fixedDate) SetFileModifiedTime(outPath_, settings_.givenTime);
  progress_->AddLine(G("====打包产生以下文件===="));
  progress_->AddLine(settings_.output);
  result_.volumes.push_back(settings_.output);
  return true;
}

// Volume 0 of a package written through the temporary file: the holes of
// the program image, as much data as the volume has room for, the
// instruction section and directory, the trailer. left gets the data bytes
// still to place.
bool PackRun::WriteFirstVolume(CFile& temp, std::int64_t dataSize, std::int64_t& left) {
  CFile& out = volume_->file();
  const std::int64_t e = static_cast<std::int64_t>(temp.GetLength()) - dataSize;
  temp.Seek(0, CFile::begin);
  std::int64_t r = FillStubHoles(temp, out, holes_, dataSize);
  out.Seek(dataStart_, CFile::begin);
  std::int64_t room = settings_.volumeSize - imageSize_ - e - holeListSize_ - PackageTrailerSize(settings_.kind);
  if (r > 0 && r > room) room -= static_cast<std::int64_t>(name_.size());
  if (r > 0 && room < 0) {
    // The head, directory and trailer alone exceed the volume size: volume
    // 0 would come out longer than the volumes after it, and the reader
    // takes a volume of another length for one of a different package.
    return Fail(settings_.output);
  }
  r = CopyVolumeData(temp, out, r, room);
  if (r > 0) {
    // Volumes whose names cannot be made or read back are not begun.
    const std::int64_t count = ContinuationVolumeCount(r, settings_.volumeSize, name_.size());
    bool usable = count > 0;
    for (int k = 1; usable && k <= count; ++k) usable = VolumeSuffixUsable(k);
    if (!usable) return Fail(settings_.output);
  }
  const std::int32_t dirStart = static_cast<std::int32_t>(out.GetPosition());
  CopyFileTail(temp, out, static_cast<std::uint64_t>(dataSize));
  if (r > 0 && (name_.size() <= 4 || name_.size() >= 255)) {
    // A volume name of this length cannot be read back from a trailer.
    return Fail(settings_.output);
  }
  std::string next = name_;
  SetVolumeSuffix(next, 1);
  WritePackageTrailer(out, lastIndex_, settings_.kind, dataStart_, dirStart, imageSize_, header_,
                      r > 0 ? std::optional<std::string_view>(next) : std::nullopt, settings_.extraBytes);
  written_ += static_cast<std::int64_t>(out.GetLength());
  if (!volume_->Commit()) return Fail(settings_.output);
  ListVolume(settings_.output, outPath_, true);
  left = r;
  return true;
}

bool PackRun::ResolveVolumeConflict(const std::string& volumeName, SameNamePolicy& policy) {
  std::error_code ec;
  const fs::path volumePath = DiskPath(volumeName);
  if (!fs::exists(volumePath, ec) || policy == SameNamePolicy::OverwriteAll) return true;
  auto newName = MakeUniqueFileName(volumeName, nullptr, 0);
  SameNameAnswer answer = SameNameAnswer::Rename;
  if (policy != SameNamePolicy::RenameAll && askSameName_) {
    SameNameQuestion q;
    q.path = volumeName;
    q.newName = newName ? *newName : std::string();
    q.existingSize = static_cast<std::int64_t>(fs::file_size(volumePath, ec));
    q.existingTime = GetFileModifiedTime(volumePath);
    answer = askSameName_(q);
  }
  if (answer == SameNameAnswer::Stop) {
    platform::AfxMessageBox(G("用户中止操作!"));
    return false;
  }
  const bool overwrite = answer == SameNameAnswer::OverwriteThis || answer == SameNameAnswer::OverwriteAll;
  // Every new name is taken: the existing file cannot be moved aside and is
  // not overwritten unasked.
  if (!newName && !overwrite) return Fail(volumeName);
  if (answer == SameNameAnswer::OverwriteAll) policy = SameNamePolicy::OverwriteAll;
  if (answer == SameNameAnswer::RenameAll) policy = SameNamePolicy::RenameAll;
  if (!overwrite && newName) RenameAside(volumePath, DiskPath(*newName));
  return true;
}

bool PackRun::WriteContinuationVolume(CFile& temp, int k, std::int64_t& left) {
  std::string volumeName = settings_.output;
  SetVolumeSuffix(volumeName, k);
  const fs::path volumePath = DiskPath(volumeName);
  // No room for data in a volume: more volumes would never finish.
  if (settings_.volumeSize - 4 - static_cast<std::int64_t>(name_.size()) <= 0) return Fail(volumeName);
  CheckFloppySpace(volumeName);
  VolumeFile part(volumePath);
  // The volume cannot be made: end the command rather than try the same
  // file without end.
  if (!part.Open()) return Fail(volumeName);
  CFile& v = part.file();
  std::int64_t room = settings_.volumeSize - 4;
  if (left > room) room -= static_cast<std::int64_t>(name_.size());
  left = CopyVolumeData(temp, v, left, room);
  std::vector<std::uint8_t> tail;
  if (left > 0) {
    std::string nextName = name_;
    SetVolumeSuffix(nextName, k + 1);
    tail.insert(tail.end(), nextName.begin(), nextName.end());
    platform::AppendLe16(tail, static_cast<std::uint16_t>(nextName.size()));
  } else {
    int n = std::clamp(settings_.extraBytes, 0, 255);
    for (int i = 1; i <= n; ++i) tail.push_back(static_cast<std::uint8_t>(i));
    tail.push_back(static_cast<std::uint8_t>(n));
    platform::AppendLe16(tail, 0);
  }
  v.Write(tail.data(), tail.size());
  AppendFileChecksum(v);
  written_ += static_cast<std::int64_t>(v.GetLength());
  if (!part.Commit()) return Fail(volumeName);
  ListVolume(volumeName, volumePath, false);
  return true;
}

// Every self-extracting package, and ".vpa" packages that may not fit one
// volume: the data area goes to a temporary file first and is then cut into
// volumes.
bool PackRun::WriteVolumes() {
  auto tempPath = MakeTempFile();
  CFile temp;
  if (!tempPath || !OpenFile(temp, *tempPath, CFile::modeCreate | CFile::modeReadWrite)) {
    platform::AfxMessageBox((tempPath ? tempPath->string() : std::string("EFAD")) + G("\n临时文件无法建立,打包失败!"));
    return false;
  }
  struct TempRemover {
    fs::path p;
    ~TempRemover() {
      std::error_code e;
      fs::remove(p, e);
    }
  } remover{*tempPath};
  const std::int64_t dataSize = WritePackageBody(temp, list_, progress_, lastIndex_, key_, total_, settings_);
  if (dataSize < 0) {
    platform::AfxMessageBox(tempPath->string() + G("\n临时文件无法建立,打包失败!"));
    return false;
  }
  std::int64_t left = 0;
  if (!WriteFirstVolume(temp, dataSize, left)) return false;
  SameNamePolicy policy = SameNamePolicy::Ask;
  for (int k = 1; left > 0; ++k) {
    std::string volumeName = settings_.output;
    SetVolumeSuffix(volumeName, k);
    if (OnFloppyDrive(volumeName)) platform::AfxMessageBox(G("请更换一张已格式化的软盘，以备产生\n") + volumeName);
    if (!ResolveVolumeConflict(volumeName, policy)) return false;
    if (!WriteContinuationVolume(temp, k, left)) return false;
  }
  temp.Close();
  return true;
}

void PackRun::ShowSummary() {
  result_.writtenBytes = written_;
  progress_->SetStatus(3, Format("压缩后: %d 字节", {written_}));
  progress_->SetStatus(2, Format("压缩掉: %d 字节", {total_ - written_}));
  progress_->SetStatus(4,
                       Format("%d%% 被压缩掉", {platform::MulDiv(total_ - written_, 100, total_ == 0 ? 1 : total_)}));
  progress_->Finish();
  result_.done = true;
}

PackResult PackRun::Run() {
  CountFiles();
  if (!CreateOutput()) return result_;
  try {
    if (!WriteSelfExtractor() || !WriteHead()) return result_;
    const bool direct = settings_.kind == kPackageVpa && settings_.volumeSize >= (total_ / 5) * 6;
    if (!(direct ? WriteDirect() : WriteVolumes())) return result_;
    ShowSummary();
  } catch (const platform::CFileException&) {
    Fail(settings_.output);
  }
  return result_;
}

}  // namespace

PackResult PackFiles(PackageFileList& list, const PackSettings& settings, PackageProgress* progress,
                     const SameNameAsker& askSameName, const fs::path& selfExtractorFolder) {
  return PackRun(list, settings, progress, askSameName, selfExtractorFolder).Run();
}

}  // namespace document
