#include "platform/save_copies.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/files.h"
#include "platform/termination.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::error_code CopyError() { return {errno, std::generic_category()}; }

// The copy's record, after the saved contents: the old contents' block
// hashes, the file's path, then a fixed tail.
constexpr std::size_t kBlock = 1 << 16;
constexpr char kMagic[9] = "EFADSCP1";
constexpr std::size_t kTailBytes = 8 + 8 * 8 + 4 * 4 + 8;

struct Record {
  std::uint64_t size = 0;     // of the saved contents
  std::uint64_t hash = 0;     // of the saved contents
  std::uint64_t oldSize = 0;  // of the file before the save
  std::uint64_t device = 0;   // the file's
  std::uint64_t inode = 0;
  std::uint64_t saver = 0;
  std::int64_t savedAt = 0;
  std::uint64_t reserved = 0;
  std::vector<std::uint64_t> oldBlocks;
  std::string target;  // absolute
};

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint64_t GetU64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
  return h;
}

// The hash of one block of bytes.
std::uint64_t BlockHash(const char* data, std::size_t size) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, data + i, 8);
    h = ((h ^ w) << 29 | (h ^ w) >> 35) * 0xBF58476D1CE4E5B9ull;
  }
  std::uint64_t w = 0;
  for (std::size_t k = 0; i + k < size; ++k)
    w |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i + k])) << (8 * k);
  h = ((h ^ w) << 29 | (h ^ w) >> 35) * 0xBF58476D1CE4E5B9ull;
  return Mix(h);
}

// Reads up to `size` bytes at `offset`, as many as there are.
std::size_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset, std::error_code& error) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = CopyError();
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The hash of the first `size` bytes of a file: of the hashes of its blocks.
std::uint64_t ContentsHash(int fd, std::uint64_t size, std::error_code& error) {
  std::vector<char> block(kBlock);
  std::string hashes;
  for (std::uint64_t at = 0; at < size && !error; at += kBlock) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
    if (ReadAt(fd, block.data(), want, at, error) != want && !error) error = std::make_error_code(std::errc::io_error);
    PutU64(hashes, BlockHash(block.data(), want));
  }
  return BlockHash(hashes.data(), hashes.size());
}

std::optional<Record> ReadRecord(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto total = static_cast<std::uint64_t>(st.st_size);
  if (total < kTailBytes) return std::nullopt;
  char tail[kTailBytes];
  std::error_code ec;
  if (ReadAt(fd, tail, kTailBytes, total - kTailBytes, ec) != kTailBytes) return std::nullopt;
  if (std::memcmp(tail, kMagic, 8) != 0 || std::memcmp(tail + kTailBytes - 8, kMagic, 8) != 0) return std::nullopt;
  Record r;
  const char* p = tail + 8;
  r.size = GetU64(p);
  r.hash = GetU64(p + 8);
  r.oldSize = GetU64(p + 16);
  r.device = GetU64(p + 24);
  r.inode = GetU64(p + 32);
  r.saver = GetU64(p + 40);
  r.savedAt = static_cast<std::int64_t>(GetU64(p + 48));
  r.reserved = GetU64(p + 56);
  const std::uint32_t blockSize = GetU32(p + 64);
  const std::uint32_t blocks = GetU32(p + 68);
  const std::uint32_t pathBytes = GetU32(p + 72);
  if (blockSize != kBlock || blocks != (r.oldSize + kBlock - 1) / kBlock || pathBytes > 65536) return std::nullopt;
  const std::uint64_t recordBytes = std::uint64_t{blocks} * 8 + pathBytes + kTailBytes;
  if (r.size > total || total - r.size != recordBytes) return std::nullopt;
  std::string rest(static_cast<std::size_t>(recordBytes - kTailBytes), '\0');
  if (ReadAt(fd, rest.data(), rest.size(), r.size, ec) != rest.size()) return std::nullopt;
  for (std::uint32_t i = 0; i < blocks; ++i) r.oldBlocks.push_back(GetU64(rest.data() + 8 * i));
  r.target = rest.substr(std::size_t{blocks} * 8);
  return r;
}

// How the file stands against a copy's record.
enum class Standing { kEnded, kNotWritten, kCutShort, kChanged, kBroken };

Standing Compare(int file, int copy, const Record& r) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return Standing::kChanged;
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  std::vector<char> ours(kBlock), saved(kBlock);
  std::string savedHashes;
  std::error_code ec;
  // The first byte where the file and the saved contents differ, and
  // which of the file's blocks hold the old contents.
  std::uint64_t differAt = std::min(fileSize, r.size);
  bool differs = false;
  std::vector<bool> oldBlock;
  const std::uint64_t end = std::max(fileSize, r.size);
  for (std::uint64_t at = 0; at < end; at += kBlock) {
    const std::size_t fileWant =
        at < fileSize ? static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, fileSize - at)) : 0;
    const std::size_t savedWant =
        at < r.size ? static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, r.size - at)) : 0;
    if (ReadAt(file, ours.data(), fileWant, at, ec) != fileWant ||
        ReadAt(copy, saved.data(), savedWant, at, ec) != savedWant)
      return ec ? Standing::kBroken : Standing::kChanged;
    if (savedWant > 0) PutU64(savedHashes, BlockHash(saved.data(), savedWant));
    if (fileWant > 0) {
      const std::size_t index = static_cast<std::size_t>(at / kBlock);
      oldBlock.push_back(index < r.oldBlocks.size() && BlockHash(ours.data(), fileWant) == r.oldBlocks[index]);
    }
    if (!differs) {
      const std::size_t both = std::min(fileWant, savedWant);
      const auto mismatch =
          std::mismatch(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(both), saved.begin());
      if (mismatch.first != ours.begin() + static_cast<std::ptrdiff_t>(both)) {
        differs = true;
        differAt = at + static_cast<std::uint64_t>(mismatch.first - ours.begin());
      }
    }
  }
  if (BlockHash(savedHashes.data(), savedHashes.size()) != r.hash) return Standing::kBroken;
  if (!differs && fileSize == r.size) return Standing::kEnded;
  const bool allOld = std::all_of(oldBlock.begin(), oldBlock.end(), [](bool b) { return b; });
  if (fileSize == r.oldSize && allOld) return Standing::kNotWritten;
  // Cut short while writing: the new contents up to where the save
  // stopped, then the old ones. Past the old length the file is the new
  // contents' beginning; within it, every block after the one the save
  // stopped in holds the old contents.
  if (fileSize > r.oldSize) return !differs && fileSize < r.size ? Standing::kCutShort : Standing::kChanged;
  if (fileSize == r.oldSize && differAt > 0) {
    const std::size_t stoppedIn = static_cast<std::size_t>(differAt / kBlock);
    bool rest = true;
    for (std::size_t i = stoppedIn + 1; i < oldBlock.size(); ++i) rest = rest && oldBlock[i];
    if (rest) return Standing::kCutShort;
  }
  return Standing::kChanged;
}

// Whether a record names the file (a copy in the work folder may be of
// another file of the same name).
bool IsRecordOf(const Record& record, const fs::path& file) {
  std::error_code ec;
  return fs::path(record.target) == fs::absolute(file, ec).lexically_normal();
}

std::string SaverName(unsigned uid) {
  if (const passwd* user = ::getpwuid(uid); user != nullptr && user->pw_name != nullptr) return user->pw_name;
  return std::to_string(uid);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool Lock(int fd, int how) {
  for (;;) {
    if (::flock(fd, how) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether `name` is ".<file>.<kind>-XXXXXX".
bool IsCopyName(std::string_view name, std::string_view file, std::string_view kind) {
  const std::size_t fixed = 1 + file.size() + 1 + kind.size() + 1;
  return name.size() == fixed + 6 && name[0] == '.' && name.substr(1, file.size()) == file &&
         name[1 + file.size()] == '.' && name.substr(2 + file.size(), kind.size()) == kind && name[fixed - 1] == '-';
}

// The file a name of that form is of; empty for other names.
std::string FileOfCopyName(std::string_view name, std::string_view kind) {
  std::string marker(kind.size() + 2, '.');
  kind.copy(marker.data() + 1, kind.size());
  marker.back() = '-';
  if (name.size() < 1 + 1 + marker.size() + 6 || name[0] != '.') return {};
  const std::size_t at = name.size() - 6 - marker.size();
  if (name.substr(at, marker.size()) != marker) return {};
  return std::string(name.substr(1, at - 1));
}

std::vector<fs::path> CopiesIn(const fs::path& folder, std::string_view file) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsCopyName(it->path().filename().native(), file, kSaveCopyKind))
      found.push_back(folder / it->path().filename());
  std::sort(found.begin(), found.end());
  return found;
}

// Removes a copy of the user's own, or one in a folder where the user may
// remove other users' files; empties one the user may only write.
bool DismissOpen(const fs::path& path, int fd) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  const int writable = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (writable < 0) return false;
  struct stat a {
  }, b{};
  const bool same = ::fstat(fd, &a) == 0 && ::fstat(writable, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
  const bool emptied = same && ::ftruncate(writable, 0) == 0;
  ::close(writable);
  return emptied;
}

// What a copy tells of `file` (stat `fileStat`), taken away when it tells
// nothing. `byPath`: a copy in the work folder, whose record must name the
// file; one beside the file is of the file by its name.
// `runningOnly`: only a copy whose save runs is looked at (the file is
// being written).
std::optional<SaveCopy> Examine(const fs::path& path, const fs::path& file, const struct stat& fileStat, bool byPath,
                                bool runningOnly = false) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Fd copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy.ok()) return std::nullopt;
  const bool mine = st.st_uid == ::geteuid();
  const bool running = !Lock(copy.get(), LOCK_SH | LOCK_NB);
  if (runningOnly && !running) return std::nullopt;
  const std::optional<Record> record = ReadRecord(copy.get());
  if (!record) {
    // An emptied copy, or one that is no copy at all: its maker's goes.
    if (mine && !running) ::unlink(path.c_str());
    return std::nullopt;
  }
  if (byPath && !IsRecordOf(*record, file)) return std::nullopt;
  const bool sameFile = record->inode == static_cast<std::uint64_t>(fileStat.st_ino) &&
                        (!byPath || record->device == static_cast<std::uint64_t>(fileStat.st_dev));
  SaveCopy out;
  out.path = path;
  out.target = file;
  out.saver = st.st_uid;
  out.saverName = SaverName(st.st_uid);
  out.savedAt = record->savedAt;
  out.size = record->size;
  if (running) {
    if (!sameFile) return std::nullopt;
    out.state = SaveCopyState::kRunning;
    return out;
  }
  if (!sameFile) {
    // The file has been replaced since.
    DismissOpen(path, copy.get());
    return std::nullopt;
  }
  Fd target(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!target.ok()) return std::nullopt;
  switch (Compare(target.get(), copy.get(), *record)) {
    case Standing::kNotWritten: out.state = SaveCopyState::kNotWritten; return out;
    case Standing::kCutShort: out.state = SaveCopyState::kCutShort; return out;
    case Standing::kBroken:
      if (mine) ::unlink(path.c_str());
      return std::nullopt;
    case Standing::kEnded:
    case Standing::kChanged: DismissOpen(path, copy.get()); return std::nullopt;
  }
  return std::nullopt;
}

fs::path RealTarget(const fs::path& target) {
  std::error_code ec;
  fs::path real = SaveTargetOf(target, ec);
  return ec ? target : real;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a.empty() ? fs::path(".") : a, b.empty() ? fs::path(".") : b, ec);
}

}  // namespace

std::vector<SaveCopy> FindUnfinishedSaves(const fs::path& target) {
  std::vector<SaveCopy> found;
  const fs::path file = RealTarget(target);
  // What the user's own killed saves of the file left before their copies
  // were whole (the file was not written) goes.
  const fs::path work = TempFolderIfSet();
  RemoveStaleSavingFiles(file);
  if (!work.empty()) RemoveStaleSavingFiles(work / file.filename(), "pending");
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return found;
  const fs::path folder = file.parent_path();
  const std::string name = file.filename().native();
  std::vector<fs::path> beside = CopiesIn(folder, name);
  std::vector<fs::path> private_;
  if (!work.empty() && !SameFolder(work, folder)) private_ = CopiesIn(work, name);
  if (beside.empty() && private_.empty()) return found;
  // While a save in place writes the file (it holds the file locked), the
  // file is not looked at: the copy of that save tells the contents, and
  // a save that is still making its copy ends before the file is read.
  if (!Lock(fd.get(), LOCK_SH | LOCK_NB)) {
    auto running = [&](const fs::path& path, bool byPath) {
      if (auto copy = Examine(path, file, st, byPath, true)) found.push_back(*copy);
    };
    for (const fs::path& path : beside) running(path, false);
    for (const fs::path& path : private_) running(path, true);
    if (!found.empty()) return found;
    Lock(fd.get(), LOCK_SH);
    ::fstat(fd.get(), &st);
  }
  for (const fs::path& path : beside)
    if (auto copy = Examine(path, file, st, false)) found.push_back(*copy);
  for (const fs::path& path : private_)
    if (auto copy = Examine(path, file, st, true)) found.push_back(*copy);
  return found;
}

std::vector<SaveCopy> FindUnfinishedSavesInWorkFolder() {
  std::vector<SaveCopy> found;
  const fs::path work = TempFolder();
  std::error_code ec;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path());
  std::sort(names.begin(), names.end());
  for (const fs::path& path : names) {
    const std::string leaf = path.filename().native();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!FileOfCopyName(leaf, "pending").empty()) {
      // A save in place that stopped before its copy was whole: the file
      // was not written.
      Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (fd.ok() && Lock(fd.get(), LOCK_EX | LOCK_NB)) ::unlink(path.c_str());
      continue;
    }
    if (FileOfCopyName(leaf, kSaveCopyKind).empty()) continue;
    std::optional<Record> record;
    {
      Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!fd.ok() || !Lock(fd.get(), LOCK_SH | LOCK_NB)) continue;  // its save runs
      record = ReadRecord(fd.get());
    }
    if (!record) {
      ::unlink(path.c_str());
      continue;
    }
    const fs::path file = record->target;
    struct stat fileStat {};
    if (::stat(file.c_str(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) {
      // The file is gone: nothing to write the copy into.
      ::unlink(path.c_str());
      continue;
    }
    if (auto copy = Examine(path, file, fileStat, true)) found.push_back(*copy);
  }
  return found;
}

std::error_code RestoreFromSaveCopy(const SaveCopy& saved) {
  TerminationHold hold;
  Fd file(::open(saved.target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!file.ok()) return CopyError();
  Fd copy(::open(saved.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!copy.ok()) return CopyError();
  // The copy's own save, if it runs, holds the copy (and the file); another
  // save in place of the file ends first.
  if (!Lock(copy.get(), LOCK_SH | LOCK_NB)) return std::make_error_code(std::errc::device_or_resource_busy);
  if (!Lock(file.get(), LOCK_EX)) return CopyError();
  const std::optional<Record> record = ReadRecord(copy.get());
  struct stat st {};
  if (!record || ::fstat(file.get(), &st) != 0) return std::make_error_code(std::errc::invalid_argument);
  if (record->inode != static_cast<std::uint64_t>(st.st_ino)) return std::make_error_code(std::errc::invalid_argument);
  const Standing standing = Compare(file.get(), copy.get(), *record);
  if (standing == Standing::kBroken || standing == Standing::kChanged)
    return std::make_error_code(std::errc::invalid_argument);
  if (standing != Standing::kEnded) {
    std::error_code ec = save_copy::ReserveRoom(file.get(), record->size);
    if (!ec) ec = save_copy::WriteContents(copy.get(), record->size, file.get());
    SaveStopPoint("written");
    if (!ec && ::fsync(file.get()) != 0) ec = CopyError();
    if (ec) return ec;
    SaveStopPoint("synced");
  }
  DismissOpen(saved.path, copy.get());
  return {};
}

std::error_code ExtractSaveCopy(const SaveCopy& saved, const fs::path& to) {
  Fd copy(::open(saved.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!copy.ok()) return CopyError();
  const std::optional<Record> record = ReadRecord(copy.get());
  if (!record) return std::make_error_code(std::errc::invalid_argument);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return CopyError();
  std::vector<char> block(kBlock);
  std::error_code ec;
  for (std::uint64_t at = 0; at < record->size && !ec; at += kBlock) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, record->size - at));
    if (ReadAt(copy.get(), block.data(), want, at, ec) != want) {
      if (!ec) ec = std::make_error_code(std::errc::io_error);
      break;
    }
    ec = WriteAllToDescriptor(out.get(), std::string_view(block.data(), want));
  }
  return ec;
}

bool DismissSaveCopy(const fs::path& path) {
  Fd copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy.ok()) return errno == ENOENT;
  if (!Lock(copy.get(), LOCK_EX | LOCK_NB)) return false;
  return DismissOpen(path, copy.get());
}

void DismissSaveCopiesOf(const fs::path& target) {
  const fs::path file = RealTarget(target);
  const fs::path folder = file.parent_path();
  const std::string name = file.filename().native();
  for (const fs::path& path : CopiesIn(folder, name)) DismissSaveCopy(path);
  const fs::path work = TempFolderIfSet();
  if (work.empty() || SameFolder(work, folder)) return;
  for (const fs::path& path : CopiesIn(work, name)) {
    Fd copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!copy.ok() || !Lock(copy.get(), LOCK_EX | LOCK_NB)) continue;
    const std::optional<Record> record = ReadRecord(copy.get());
    if (!record || IsRecordOf(*record, file)) ::unlink(path.c_str());
  }
}

std::vector<fs::path> FindLeftSavingCopies(const fs::path& workFolder) {
  std::vector<fs::path> found;
  std::error_code ec;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path());
  std::sort(names.begin(), names.end());
  for (const fs::path& path : names) {
    const std::string file = FileOfCopyName(path.filename().native(), "saving");
    if (file.empty()) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || !Lock(fd.get(), LOCK_EX | LOCK_NB)) continue;  // a save runs
    // The temporaries of the work folder's own files (the backup of the
    // open documents and the other "EFAD....TMP" files, the kept start-up
    // files) hold nothing that is not elsewhere.
    const bool own = (file.size() >= 4 && EqualsNoCase(std::string_view(file).substr(file.size() - 4), ".TMP")) ||
                     (file.size() >= 4 && EqualsNoCase(std::string_view(file).substr(0, 4), "EFAD"));
    if (own || fs::exists(workFolder / file, ec) || st.st_size == 0) ::unlink(path.c_str());
    else found.push_back(path);
  }
  return found;
}

namespace save_copy {

std::error_code AppendRecord(int copy, std::uint64_t size, int file, const fs::path& target) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return CopyError();
  const auto oldSize = static_cast<std::uint64_t>(st.st_size);
  std::error_code ec;
  std::string hashes;
  std::vector<char> block(kBlock);
  for (std::uint64_t at = 0; at < oldSize && !ec; at += kBlock) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, oldSize - at));
    if (ReadAt(file, block.data(), want, at, ec) != want && !ec) ec = std::make_error_code(std::errc::io_error);
    PutU64(hashes, BlockHash(block.data(), want));
  }
  const std::uint64_t hash = ec ? 0 : ContentsHash(copy, size, ec);
  if (ec) return ec;
  std::string record = hashes;
  const std::string path = fs::absolute(target, ec).lexically_normal().native();
  if (ec) return ec;
  record += path;
  record.append(kMagic, 8);
  PutU64(record, size);
  PutU64(record, hash);
  PutU64(record, oldSize);
  PutU64(record, static_cast<std::uint64_t>(st.st_dev));
  PutU64(record, static_cast<std::uint64_t>(st.st_ino));
  PutU64(record, ::geteuid());
  PutU64(record, static_cast<std::uint64_t>(std::time(nullptr)));
  PutU64(record, 0);
  PutU32(record, static_cast<std::uint32_t>(kBlock));
  PutU32(record, static_cast<std::uint32_t>(hashes.size() / 8));
  PutU32(record, static_cast<std::uint32_t>(path.size()));
  PutU32(record, 0);
  record.append(kMagic, 8);
  if (::ftruncate(copy, static_cast<off_t>(size)) != 0) return CopyError();
  for (std::size_t done = 0; done < record.size();) {
    const ssize_t n = ::pwrite(copy, record.data() + done, record.size() - done, static_cast<off_t>(size + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CopyError();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code WriteContents(int copy, std::uint64_t size, int file) {
  std::vector<char> block(kBlock);
  std::error_code ec;
  std::uint64_t done = 0;
  SaveWriteReached(0);
  while (done < size) {
    const std::size_t want =
        SaveWriteLimit(done, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - done)));
    if (ReadAt(copy, block.data(), want, done, ec) != want) return ec ? ec : std::make_error_code(std::errc::io_error);
    for (std::size_t put = 0; put < want;) {
      const ssize_t n = ::pwrite(file, block.data() + put, want - put, static_cast<off_t>(done + put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return CopyError();
      put += static_cast<std::size_t>(n);
    }
    done += want;
    SaveWriteReached(done);
  }
  if (::ftruncate(file, static_cast<off_t>(size)) != 0) return CopyError();
  return {};
}

std::error_code ReserveRoom(int file, std::uint64_t size) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return CopyError();
  if (static_cast<std::uint64_t>(st.st_size) >= size) return {};
  // The blocks past the end, without changing the length (the file is not
  // written yet); a file system without the call is written as it is.
  if (::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return {};
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return CopyError();
  return {};
}

}  // namespace save_copy

}  // namespace platform
