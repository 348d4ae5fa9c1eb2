/*
 * Packs a folder tree into a package, optionally split into volumes or put behind a self-extractor
 * image, and unpacks such packages. The tree is a flat list in which a parent stands before its
 * children and entry 0 is the root. PackFiles writes coded file data, then instructions,
 * directory, trailer and checksum; because the trailer is found from the end of the file,
 * ReadPackageDirectory walks backwards from there. UnpackPackage first joins scattered data in a
 * temporary file, then extracts entry by entry. Strings hold GBK text and are converted on their
 * way to the disk.
 */
#include "document/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "document/block_codecs.h"
#include "document/coded_file_stream.h"
#include "document/coded_header.h"
#include "document/lzhuf.h"
#include "platform/cp936.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "textcore/conversions.h"
#include "textcore/gbk_text.h"

namespace document {

namespace fs = std::filesystem;
using platform::CFile;
using platform::G;

namespace {

constexpr std::int64_t kFileTimeEpochSeconds = 11644473600;  // 1601 to 1970
constexpr std::size_t kPiece = 4096;
constexpr std::size_t kCopyPiece = 8192;

// Appends the low byte first: value 0x1234 with bytes 2 gives 34 12. Bits above the requested
// width are dropped silently, so callers must know that the value fits the field.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Starts at the highest byte so that each shift makes room for the next lower one: 34 12 gives
// 0x1234. The caller must have at least the given number of bytes at p.
std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// One Read may return fewer bytes than asked for, so reading goes on until count is reached or
// Read gives 0. A result below count therefore means the end of the data. Exceptions from Read
// pass through to the caller.
std::size_t ReadFull(CFile& file, void* to, std::size_t count) {
  auto* p = static_cast<std::uint8_t*>(to);
  std::size_t done = 0;
  while (done < count) {
    std::size_t n = file.Read(p + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Seeks and reads exactly count bytes at position; false when either fails.
bool ReadAt(CFile& file, std::int64_t position, void* to, std::size_t count) {
  // Positions are often worked out by subtracting sizes found in the file from its length, so a
  // short or damaged file can give a negative one. It is refused here, before the cast to unsigned
  // would turn it into a huge offset.
  if (position < 0) return false;
  try {
    if (file.Seek(position, CFile::begin) != static_cast<std::uint64_t>(position)) return false;
    return ReadFull(file, to, count) == count;
  } catch (const platform::CFileException&) {
    return false;
  }
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The longest prefix of at most limit bytes that does not split a character.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit) {
  // With limit 3 and text of two double-byte characters, i moves to 2, the next step would reach
  // 4, and 2 is returned. Cutting at 3 would leave a lone lead byte that joins with whatever
  // follows it.
  if (text.size() <= limit) return text.size();
  std::size_t i = 0;
  while (i < limit) {
    std::size_t step = (platform::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// The file-name part of a path (after the last separator).
std::string_view FileNamePart(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Replaces each %d with the next value and %% with one percent sign. A %d with no value left is
// copied as it stands. Scanning single bytes works for GBK text because the second byte of a
// character is 0x40 or more and so is never a percent sign, 0x25.
std::string Format(std::string_view utf8Template, std::initializer_list<std::int64_t> values) {
  std::string pattern = G(utf8Template);
  std::string out;
  auto it = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (pattern[i + 1] == 'd' && it != values.end()) {
        out += std::to_string(*it++);
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// A display form of a path for the progress list: at most 50 bytes.
std::string ShortPath(std::string_view path) {
  if (path.size() <= 49) return std::string(path);
  std::size_t start = path.size() - 50;
  // Do not begin with the second byte of a character.
  std::size_t i = 0;
  while (i < start) i += (platform::IsGbkLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ? 2 : 1;
  return "..." + std::string(path.substr(i));
}

// A temporary file "EFAD......" in the temporary folder.
std::optional<fs::path> MakeTempFile() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  std::string pattern = (folder / "EFADXXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp replaces the six X characters in place, so it needs a writable buffer ending in a zero
  // byte.
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  // The empty file stays on disk and keeps the name reserved. Callers open it again by path and
  // have to remove it themselves when they are done.
  close(fd);
  return fs::path(name.data());
}

// Turns an exception from Open into false, so callers have a single failure case to test.
bool OpenFile(CFile& file, const fs::path& path, unsigned flags) {
  try {
    return file.Open(path, flags);
  } catch (const platform::CFileException&) {
    return false;
  }
}

// Resolves links and relative parts, also for a path that does not exist yet, and falls back to
// the path as given. UnpackPackage compares the results to notice that a volume has been read
// before under another spelling.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p : c;
}

// Builds a header without a password once and keeps its first 16 bytes. IsPackageFile compares
// them with a file's header before any password is known, so these bytes must depend on the kind
// of file and not on the password.
std::span<const std::uint8_t> PackageMark() {
  static const std::array<std::uint8_t, 16> mark = [] {
    std::array<std::uint8_t, 84> header{};
    std::array<std::uint8_t, 16> key{};
    MakeCodedHeader(header, kCodedKindPackage, kNoPassword, {}, key);
    std::array<std::uint8_t, 16> m{};
    std::copy_n(header.begin(), 16, m.begin());
    return m;
  }();
  return mark;
}

}  // namespace

// ---------------------------------------------------------------------------
// Times and paths

fs::path DiskPath(std::string_view gbkPath) { return fs::path(platform::GbkToUtf8(gbkPath)); }

// Counts 100-nanosecond ticks since 1601, so Unix second 0 becomes 116444736000000000. A time
// before 1601 gives 0, the same value GetFileModifiedTime returns when the file cannot be
// examined.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  std::int64_t s = seconds + kFileTimeEpochSeconds;
  if (s < 0) return 0;
  return static_cast<std::uint64_t>(s) * 10000000ULL + static_cast<std::uint64_t>(nanoseconds / 100);
}

// Drops the part below a second; a file time of 0 gives -11644473600.
std::int64_t UnixSecondsFromFileTime(std::uint64_t fileTime) {
  return static_cast<std::int64_t>(fileTime / 10000000ULL) - kFileTimeEpochSeconds;
}

std::uint64_t GetFileModifiedTime(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool SetFileModifiedTime(const fs::path& path, std::uint64_t fileTime) {
  struct timeval times[2];
  std::int64_t seconds = UnixSecondsFromFileTime(fileTime);
  // The remainder is in ticks of 100 nanoseconds, ten to a microsecond: 1234567 ticks become
  // 123456 microseconds.
  long micro = static_cast<long>((fileTime % 10000000ULL) / 10);
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_usec = micro;
  // The first element is the access time and the second the modified time; both get the same
  // value.
  times[1] = times[0];
  return utimes(path.c_str(), times) == 0;
}

std::string FormatFileTime(std::uint64_t fileTime) {
  time_t t = static_cast<time_t>(UnixSecondsFromFileTime(fileTime));
  struct tm local {};
  localtime_r(&t, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return buffer;
}

// Lists one folder without descending into it. A folder that cannot be opened gives an empty
// result, and an error on the way ends the listing with what was gathered up to then.
std::vector<FoundFile> FindMatchingFiles(std::string_view folder, std::string_view pattern) {
  std::vector<FoundFile> found;
  std::error_code ec;
  fs::directory_iterator it(DiskPath(folder), ec), end;
  std::vector<fs::directory_entry> items;
  for (; !ec && it != end; it.increment(ec)) items.push_back(*it);
  // Directory order is arbitrary. Sorting by name makes the order of entries, and with it the
  // layout of a package, repeatable.
  std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename() < b.path().filename();
  });
  for (const auto& item : items) {
    std::string name = platform::Utf8ToGbk(item.path().filename().string());
    if (name == "." || name == "..") continue;
    // The pattern *.* is taken in its DOS sense of any name, so that names without a dot match as
    // well.
    if (!platform::WildcardMatchNoCase(pattern == "*.*" ? "*" : pattern, name)) continue;
    struct stat lst {};
    if (lstat(item.path().c_str(), &lst) != 0) continue;
    // Starts with the status of the item itself; for a link the call below replaces it by that of
    // the file the link names, so size, time and write permission come from there.
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
      // A link to a folder is not followed (it could lead back up the tree);
      // a link to a file packs the file it names.
      if (stat(item.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    FoundFile f;
    f.name = name;
    f.folder = S_ISDIR(st.st_mode);
    if (!f.folder && !S_ISREG(st.st_mode)) continue;  // devices, pipes, sockets
    f.size = f.folder ? 0 : static_cast<std::int64_t>(st.st_size);
    f.attributes = f.folder ? kPkgFolder : kPkgArchive;
    // Only the owner's write bit decides; the group and other bits have no influence. Unpacking
    // such an entry removes all three write bits.
    if (!(st.st_mode & S_IWUSR)) f.attributes |= kPkgReadOnly;
    if (!name.empty() && name[0] == '.') f.attributes |= kPkgHidden;
    f.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    found.push_back(std::move(f));
  }
  return found;
}

// Mode 2 makes the path end in a separator; other modes take one trailing separator off. So "/tmp"
// with mode 2 becomes "/tmp/" and "/tmp/" with mode 1 becomes "/tmp". An empty path or a bare
// drive such as "c:" gets a slash for any mode but 0. Returns the new length.
std::size_t NormalizeFolderPath(std::string& path, int mode) {
  if (path.empty() || (path.size() == 2 && path[1] == ':' && static_cast<unsigned char>(path[0]) < 0x80)) {
    if (mode != 0) path += '/';
    return path.size();
  }
  // Is the last byte the second byte of a double-byte character?
  std::size_t i = 0;
  // The text has to be walked from its start: a last byte of 0x5C may be a backslash or the second
  // half of a character, and the byte before it does not settle which.
  bool lastIsTrail = false;
  while (i < path.size()) {
    if (platform::IsGbkLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      lastIsTrail = (i + 2 == path.size());
      i += 2;
    } else {
      lastIsTrail = false;
      ++i;
    }
  }
  char last = path.back();
  bool endsWithSeparator = !lastIsTrail && (last == '/' || last == '\\');
  // The path ends in a double-byte character, so a final 0x5C is part of a name. Mode 2 still has
  // to add a separator, and the other modes must not cut the character in half.
  if (lastIsTrail) {
    if (mode == 2) path += '/';
  } else if (mode == 2) {
    if (!endsWithSeparator) path += '/';
  } else if (endsWithSeparator && path.size() > 1) {
    // A single separator is removed, and the size test above keeps a lone "/", which would
    // otherwise turn into an empty path.
    path.pop_back();
  }
  return path.size();
}

// Returns the length of the root part: 1 for "/home", 2 for "c:\x" and 10 for "\\srv\data\x",
// where the root runs up to the separator after the share name. Relative paths, paths starting
// with "//" and share names that do not begin with a letter have no root here.
std::optional<std::size_t> FindPathRootEnd(std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (path[0] == '/' && (path.size() < 2 || path[1] != '/')) return 1;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return 2;
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    std::size_t server = path.find('\\', 2);
    if (server == std::string_view::npos || server == 2) return std::nullopt;
    if (server + 1 >= path.size() || !std::isalpha(static_cast<unsigned char>(path[server + 1]))) return std::nullopt;
    std::size_t share = path.find('\\', server + 1);
    return share == std::string_view::npos ? path.size() : share;
  }
  return std::nullopt;
}

void CreateFolderPath(std::string_view path) {
  auto root = FindPathRootEnd(path);
  // A relative path is left alone, so no folders appear under whatever the current folder happens
  // to be. Errors of the creation below are dropped as well; they show up when a file is opened in
  // the folder.
  if (!root) return;
  std::error_code ec;
  fs::create_directories(DiskPath(path), ec);
}

namespace {
bool OnFloppyDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && (path[0] == 'a' || path[0] == 'A' || path[0] == 'b' || path[0] == 'B');
}
}  // namespace

void CheckFloppySpace(std::string_view path) {
  if (!OnFloppyDrive(path)) return;
  // Measures again after each Yes, so the user can change the disk and go on. Any other answer
  // returns too: this check warns but does not stop the packing. CheckPackSettings limits volumes
  // on these drives to the same number of bytes.
  for (;;) {
    std::int32_t free = GetFreeDiskBytes(DiskPath(path.substr(0, 2)));
    if (free >= 1457664) return;
    std::string text = G("注意!磁盘空间=") + std::to_string(free) +
                       G("字节 不足1457664字节\n\n    可能已有内容或有坏道!\n\n    您需要更换磁盘? 或者已做处理了吗?");
    if (platform::AfxMessageBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) return;
  }
}

// ---------------------------------------------------------------------------
// The file list

void PackageFileList::AddRoot(std::string_view path) {
  // The list must be empty at this point, because other methods take index 0 for the root. The
  // root's name is a whole path, while the other entries hold a single name each.
  PackageFileEntry& e = AddEntry();
  e.name = std::string(path);
  e.flags = kPkgFolder;
  e.size = 0;
  e.parent = 0;
}

// Entries are held by pointer, so a reference returned here stays valid when later additions make
// the vector move its elements.
PackageFileEntry& PackageFileList::AddEntry() {
  entries_.push_back(std::make_unique<PackageFileEntry>());
  return *entries_.back();
}

void PackageFileList::AddFound(const FoundFile& found, int parent) {
  if (found.name == "." || found.name == "..") return;
  PackageFileEntry& e = AddEntry();
  e.name = found.name;
  e.parent = parent;
  e.flags = found.attributes & (kPkgFolder | kPkgReadOnly | kPkgSystem | kPkgHidden | kPkgArchive);
  if (found.folder) e.flags |= kPkgFolder;
  // Sizes are 32-bit in the list and in the package. Clamping keeps a huge file from getting a
  // negative size; WritePackageBody then refuses a file beyond that limit when it opens it.
  // Folders get 0 because ExpandFolder uses their size as a mark.
  e.size = (found.folder || (e.flags & kPkgFolder))
               ? 0
               : static_cast<std::int32_t>(std::min<std::int64_t>(found.size, 0x7FFFFFFF));
  e.time = found.time;
}

void PackageFileList::AddMatches(std::string_view pathPattern) {
  std::size_t slash = pathPattern.find_last_of('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view(".") : pathPattern.substr(0, slash);
  // For "/x" the part before the slash is empty and would not name the root folder. The other
  // cases are "a/b*", which searches "a" for "b*", and "x", which searches the current folder.
  if (slash == 0) folder = "/";
  std::string_view pattern = slash == std::string_view::npos ? pathPattern : pathPattern.substr(slash + 1);
  for (const FoundFile& f : FindMatchingFiles(folder, pattern)) AddFound(f, 0);
}

void PackageFileList::ExpandFolder(int index) {
  if (index < 0 || index > GetLastIndex()) return;
  PackageFileEntry& e = GetEntry(index);
  if (!(e.flags & kPkgFolder) || e.size == -1) return;
  // The value -1 marks the folder as expanded, so a second call returns early and does not list
  // its contents twice. A folder's size is not written to the package, so the mark stays in
  // memory.
  e.size = -1;
  // Found items are appended to the end of the list, so their index is above that of their folder.
  // GetEntryPath, SelectEntry and the package reader rely on this order.
  for (const FoundFile& f : FindMatchingFiles(GetEntryPath(index, false), pattern_)) AddFound(f, index);
}

int PackageFileList::ExpandAll() {
  // The last index is read anew on each turn because expanding adds entries; folders found on the
  // way are expanded in their turn, level by level. The root is left out: BuildPackageList expands
  // it itself when its whole contents are wanted.
  for (int i = 1; i <= GetLastIndex(); ++i) ExpandFolder(i);
  return GetLastIndex();
}

// Climbs from the entry to the root, then joins the names in reverse. With root "/a", entry 1 "b"
// below it and entry 2 "c" below that, index 2 gives "/a/b/c", or "b/c" when relative. A root of
// "/" gets no second slash, and a bad index gives an empty path.
std::string PackageFileList::GetEntryPath(int index, bool relative) const {
  if (index < 0 || index > GetLastIndex()) return {};
  std::vector<int> chain;
  int i = index;
  // Parents always have smaller indexes; the bound guards a damaged list.
  for (int guard = 0; guard <= Count(); ++guard) {
    if (relative && i == 0) break;
    chain.push_back(i);
    if (i == 0) break;
    int parent = GetEntry(i).parent;
    // A parent that does not come before its child would make the climb go round in circles. The
    // path is ended there and, when a full path is wanted, hung directly below the root.
    if (parent < 0 || parent >= i) {
      if (!relative) chain.push_back(0);
      break;
    }
    i = parent;
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += GetEntry(*it).name;
  }
  return path;
}

// The outer call passes false for below and also marks the folders above the entry, since
// UnpackPackage creates only marked folders. The recursive calls pass true: their ancestors are
// already dealt with.
void PackageFileList::SelectEntry(int index, bool below) {
  if (index <= 0 || index > GetLastIndex()) return;
  PackageFileEntry& e = GetEntry(index);
  e.flags |= kPkgSelected;
  if (!below) {
    int p = e.parent;
    while (p > 0 && p < index) {
      GetEntry(p).flags |= kPkgSelected;
      int next = GetEntry(p).parent;
      // The climb goes on only to a smaller index, which guarantees an end even if the parents are
      // inconsistent.
      if (next >= p) break;
      p = next;
    }
  }
  if (e.flags & kPkgFolder) {
    // Children have larger indexes than their folder, so the search can start behind it. For the
    // same reason the recursion moves forward only and ends.
    for (int i = index + 1; i <= GetLastIndex(); ++i)
      if (GetEntry(i).parent == index) SelectEntry(i, true);
  }
}

// A single chosen folder becomes the root itself, so its contents are the top level of the
// package, and an empty one still counts as success. Otherwise the containing folder is the root
// and just the chosen names are matched below it; false means that nothing was found.
bool BuildPackageList(PackageFileList& list, std::string folder, const std::vector<std::string>& folders,
                      const std::vector<std::string>& files) {
  NormalizeFolderPath(folder, 1);
  // Keeps the file system root from turning into "//", which FindPathRootEnd would not accept as a
  // root.
  std::string base = folder == "/" ? folder : folder + "/";
  list.Clear();
  if (folders.size() == 1 && files.empty()) {
    list.AddRoot(base + folders[0]);
    list.ExpandFolder(0);
    list.ExpandAll();
    return true;
  }
  list.AddRoot(folder);
  for (const auto& name : folders) list.AddMatches(base + name);
  for (const auto& name : files) list.AddMatches(base + name);
  list.ExpandAll();
  return list.GetLastIndex() > 0;
}

// ---------------------------------------------------------------------------
// Self-extractor records

std::span<const std::uint8_t, 16> SelfExtractorRecordKey() {
  static const std::array<std::uint8_t, 16> key = {0x5A, 0x4F, 0x5A, 0x41, 0x56, 0x41, 0x56, 0x31,
                                                   0x2E, 0x4F, 0x56, 0x49, 0x91, 0xE3, 0x27, 0x6C};
  return key;
}

// Unpacks a record made of a 2-byte checksum, a 4-byte plain size and coded bytes. The plain bytes
// hold a 4-byte image size, the image and a list of holes, which are places in the image where
// package data may be stored. Any inconsistency gives an empty result.
std::optional<SelfExtractorImage> DecodeSelfExtractorRecord(std::span<const std::uint8_t> record) {
  if (record.size() < 6) return std::nullopt;
  std::uint16_t check = static_cast<std::uint16_t>(GetLe(record.data(), 2));
  if (BlockChecksum16(record.subspan(2), 0) != check) return std::nullopt;
  std::uint32_t plain = static_cast<std::uint32_t>(GetLe(record.data() + 2, 4));
  // The size comes from the record, so it is bounded before memory is reserved for it. The lower
  // bound also makes the subtraction of 4 and the read of the image size below valid.
  if (plain < 8 || plain > 64u * 1024 * 1024) return std::nullopt;
  std::vector<std::uint8_t> bytes(plain);
  LzhufDecoder decoder;
  if (decoder.Decode(record.subspan(6), bytes, plain, SelfExtractorRecordKey()) != 1) return std::nullopt;
  SelfExtractorImage image;
  image.imageSize = static_cast<std::uint32_t>(GetLe(bytes.data(), 4));
  if (image.imageSize > plain - 4 || image.imageSize < 84) return std::nullopt;
  image.imageAndHoles.assign(bytes.begin() + 4, bytes.end());
  std::size_t holeBytes = image.imageAndHoles.size() - image.imageSize;
  // Each hole takes 4 bytes, 2 for its offset and 2 for its length, and the closing pair must be
  // present. Other sizes mean that the image size and the list do not agree.
  if (holeBytes % 4 != 0 || holeBytes < 4) return std::nullopt;
  std::uint32_t dataStart = static_cast<std::uint32_t>(image.imageAndHoles.size());
  for (std::size_t at = image.imageSize; at + 4 <= image.imageAndHoles.size(); at += 4) {
    std::uint16_t offset = static_cast<std::uint16_t>(GetLe(&image.imageAndHoles[at], 2));
    std::uint16_t length = static_cast<std::uint16_t>(GetLe(&image.imageAndHoles[at + 2], 2));
    if (length == 0) {
      // A length of 0 closes the list, and its offset repeats where the package data begin, just
      // behind the list. UnpackPackage finds the end of the list in a finished file by the same
      // rule.
      if (offset != dataStart || at + 4 != image.imageAndHoles.size()) return std::nullopt;
      return image;
    }
    // The sum is taken in 32 bits; in 16 bits a hole near the end could wrap round and pass the
    // test.
    if (std::uint32_t{offset} + length > image.imageSize) return std::nullopt;
    image.holes.emplace_back(offset, length);
  }
  // Reached when the list has no closing pair.
  return std::nullopt;
}

// Builds the form DecodeSelfExtractorRecord reads. The offsets and lengths given must lie inside
// the image, which is checked on decoding and not here.
std::vector<std::uint8_t> MakeSelfExtractorRecord(std::span<const std::uint8_t> image,
                                                  std::span<const std::pair<std::uint16_t, std::uint16_t>> holes) {
  std::vector<std::uint8_t> plain;
  PutLe(plain, image.size(), 4);
  plain.insert(plain.end(), image.begin(), image.end());
  for (auto [offset, length] : holes) {
    PutLe(plain, offset, 2);
    PutLe(plain, length, 2);
  }
  // The closing pair states the size of image and list together: an image of 1000 bytes with 2
  // holes has a list of 12 bytes, so 1012 is written. The field has 2 bytes and decoding compares
  // it with the full size, so both together must stay below 65536 bytes.
  PutLe(plain, image.size() + 4 * (holes.size() + 1), 2);
  PutLe(plain, 0, 2);
  LzhufEncoder encoder;
  std::vector<std::uint8_t> coded = encoder.EncodeRun(plain, SelfExtractorRecordKey());
  // The checksum covers the plain size as well as the coded bytes, so these are joined first and
  // the checksum is placed in front of them.
  std::vector<std::uint8_t> rest;
  PutLe(rest, plain.size(), 4);
  rest.insert(rest.end(), coded.begin(), coded.end());
  std::vector<std::uint8_t> record;
  PutLe(record, BlockChecksum16(rest, 0), 2);
  record.insert(record.end(), rest.begin(), rest.end());
  return record;
}

// ---------------------------------------------------------------------------
// Writer pieces

int PackageTrailerSize(int kind) { return kind != kPackageVpa ? 106 : 18; }

// Sums the first length bytes from the start of the file, feeding the sum of one piece into the
// next. It stops early if the file is shorter, and leaves the file position behind the last byte
// read.
std::uint16_t ComputeFileChecksum(CFile& file, std::uint64_t length,
                                  const std::function<void(std::uint64_t)>& perPiece) {
  std::uint16_t sum = 0;
  std::vector<std::uint8_t> piece(kPiece);
  file.Seek(0, CFile::begin);
  std::uint64_t done = 0;
  while (done < length) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    std::size_t got = ReadFull(file, piece.data(), want);
    if (got == 0) break;
    sum = BlockChecksum16(std::span<const std::uint8_t>(piece.data(), got), sum);
    done += got;
    if (perPiece) perPiece(done);
    if (got < want) break;
  }
  return sum;
}

// Reads the file back from the beginning, so it must be open for reading as well as writing. It
// has to be the last write: a later change, even in the image at the front, would no longer match
// the sum.
void AppendFileChecksum(CFile& file) {
  std::uint64_t length = file.GetLength();
  std::uint16_t sum = ComputeFileChecksum(file, length);
  file.Seek(0, CFile::end);
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8)};
  file.Write(bytes, 2);
}

// Overwrites the last two characters of the name. Up to 99 they are digits, so 7 gives "07"; from
// 100 on the second is a letter, so 100 gives "3W" from 100 / 26 = 3 and 100 % 26 = 22. The letter
// keeps these apart from the digit forms.
void SetVolumeSuffix(std::string& fileName, int k) {
  if (fileName.size() < 2) return;
  std::size_t at = fileName.size() - 2;
  if (k < 100) {
    fileName[at] = static_cast<char>('0' + k / 10);
    fileName[at + 1] = static_cast<char>('0' + k % 10);
  } else {
    fileName[at] = static_cast<char>('0' + k / 26);
    fileName[at + 1] = static_cast<char>('A' + k % 26);
  }
}

// From 260 on the first character passes '9' and becomes a colon or another sign that does not
// belong in a name. Since PackFiles tests each number up to the one it needs, 259 continuation
// volumes are the practical limit.
bool VolumeSuffixUsable(int k) {
  if (k < 1) return false;
  std::string suffix = "xx";
  SetVolumeSuffix(suffix, k);
  return std::all_of(suffix.begin(), suffix.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && std::isalnum(u);
  });
}

std::int64_t ContinuationVolumeCount(std::int64_t left, std::int64_t volumeSize, std::size_t nameLength) {
  // Each continuation volume ends with a 2-byte name length and a 2-byte checksum, which makes the
  // 4. Volumes that are followed by another lose the bytes of its name too. With volumeSize
  // 100004, a 10-byte name and 250000 bytes left, two volumes take 99990 each and a third the
  // remaining 50020.
  const std::int64_t full = volumeSize - 4;
  const std::int64_t named = full - static_cast<std::int64_t>(nameLength);
  if (left <= 0) return 0;
  // A volume without room for data would never bring the remainder down; -1 tells the caller that
  // no number of volumes suffices.
  if (named <= 0) return -1;
  if (left <= full) return 1;
  // Every volume but the last names the next one; the last holds up to full.
  return (left - full + named - 1) / named + 1;
}

namespace {

// Writes the instruction section; returns false when the instructions were
// faulty (reported already).
void WriteInstructions(CFile& file, const PackSettings& settings, const std::string& program) {
  // The section starts with a marker byte: 1 means there are no instructions, 0 that coded lines
  // follow. Each line is a length byte and its text, and a length of 0xFF ends the section.
  std::vector<std::string> lines;
  bool readable = false;
  if (!settings.instructionFile.empty()) {
    CFile in;
    if (OpenFile(in, DiskPath(settings.instructionFile), CFile::modeRead)) {
      readable = true;
      CodedFileStream reader(kPackageBufferSize, &in);
      std::string line;
      while (lines.size() < 8000 && reader.ReadTextLine(line, false) >= 0) lines.push_back(line);
    }
  }
  const std::uint8_t zero = 0, one = 1, end = 0xFF;
  if (!readable && !settings.runMode) {
    file.Write(&one, 1);
    return;
  }
  file.Write(&zero, 1);
  // This stream is given no key, unlike the file data and the directory, so the instructions can
  // be read without the password.
  CodedFileStream out(kPackageBufferSize, &file, kCodingLzhuf);
  auto record = [&out](std::string_view text) {
    // The length has one byte and 0xFF is the end mark, so a text must stay below 255 bytes. The
    // cuts to 235 and 240 bytes further down see to that.
    std::uint8_t n = static_cast<std::uint8_t>(text.size());
    out.Write(&n, 1);
    out.Write(text);
  };
  if (!readable) {
    // WritePackageBody passes an empty name when it met no top-level .EXE and "_" when it met
    // several. In both cases it is unclear which program should run, and the user is told before
    // the script is written regardless.
    if (program.size() < 2)
      platform::AfxMessageBox(G("无法决定执行文件，打包结果可能无用!\n\n请用安装说明文件解决。"),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    for (std::string_view text : {"##!! 7", "!0", "a", "!8"}) record(text);
    record("!##\\" + program.substr(0, 235));
    record("!9");
  } else {
    const bool installer = settings.kind == kPackageInstaller;
    int highest = -1;
    bool faulty = false;
    for (std::size_t i = 0; i < lines.size() && !faulty; ++i) {
      std::string text;
      textcore::StripControlCodes(text, lines[i], true);
      if (i == 0) {
        // An installer's file must begin with the mark. For other kinds a file without it is plain
        // text, and setting highest to 10 lets its lines through the filter further down.
        if (!StartsWith(text, "##!!")) {
          if (installer) faulty = true;
          else highest = 10;
        } else if (installer) {
          // The first line is rewritten to say where the text after the last "!9" line begins. If
          // that line has index 6, "##!! 8" is stored, and UnpackPackage subtracts 1 and shows the
          // lines from index 7.
          std::optional<std::size_t> lastNine;
          for (std::size_t j = 0; j < lines.size(); ++j) {
            std::string stripped;
            textcore::StripControlCodes(stripped, lines[j], true);
            if (StartsWith(stripped, "!9")) lastNine = j;
          }
          if (!lastNine) faulty = true;
          else text = "##!! " + std::to_string(*lastNine + 2);
        }
      } else if (installer && highest < 9 && text.size() >= 2 && text[0] == '!' &&
                 std::isdigit(static_cast<unsigned char>(text[1]))) {
        // A command line is an exclamation mark and a digit, and the digits must rise: a repeated
        // or lower one makes the file faulty. After 9 the test is no longer applied, so free text
        // may contain such lines.
        text.resize(2);
        int d = text[1] - '0';
        if (d <= highest) faulty = true;
        else highest = d;
      }
      if (faulty) break;
      // In a package that is no installer, the lines of a file that does begin with the mark are
      // left out; the section then holds just its end mark.
      if (!(installer || highest > 9)) continue;
      if (settings.runMode && highest == 8 && (text.empty() || text[0] != '!')) text = "!" + text;
      text.resize(CutAtCharacter(text, 240));
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      // The lines of commands 1 to 7 are blanked but still recorded, because the number in the
      // first line counts records.
      if (settings.runMode && highest > 0 && highest < 8) text.clear();
      record(text);
    }
    if (faulty) platform::AfxMessageBox(G("解包说明文件有错"));
  }
  // The end mark follows even after a fault, so the reader can still find its way to the directory
  // behind the section.
  out.Write(&end, 1);
  // The directory is written to the same file by another stream, so what this one has buffered
  // must be out first.
  out.Flush();
}

}  // namespace

// Writes data, instructions and directory in this order from the current position. Data offsets
// are relative to that position, so the same body can go straight into a package or into a
// temporary file first. Returns the size of the data alone, from which the caller works out where
// the instructions and directory begin.
std::int64_t WritePackageBody(CFile& file, PackageFileList& list, PackageProgress* progress, int lastIndex,
                              std::span<const std::uint8_t, 16> key, std::int64_t totalBytes,
                              const PackSettings& settings) {
  const std::uint64_t start = file.GetPosition();
  std::string program;
  std::int64_t readTotal = 0;
  int fileNumber = 0;
  std::vector<std::uint8_t> piece(kPiece);
  lastIndex = std::min(lastIndex, list.GetLastIndex());
  for (int i = 0; i <= lastIndex; ++i) {
    PackageFileEntry& e = list.GetEntry(i);
    if (e.flags & kPkgFolder) continue;
    ++fileNumber;
    std::string path = list.GetEntryPath(i, false);
    // Remembers the name of the sole .EXE at the top level; a second one turns it into "_", which
    // stands for undecided.
    if (e.parent == 0 && e.name.size() > 4 && platform::EqualsNoCase(e.name.substr(e.name.size() - 4), ".EXE"))
      program = program.empty() ? e.name : "_";
    CFile in;
    // A file beyond 2 GB, or one whose data would start beyond 2 GB of the
    // data area, cannot be described by the directory's 32-bit numbers: it
    // is reported and packed without data rather than recorded wrongly.
    if (!OpenFile(in, DiskPath(path), CFile::modeRead) || in.GetLength() > 0x7FFFFFFFu ||
        file.GetPosition() - start > 0x7FFFFFFFu) {
      // The entry stays in the directory so that the indexes of the others do not shift;
      // ExtractPackageEntry recognises the negative offset and gives up on it.
      e.dataOffset = -1;
      platform::AfxMessageBox(path + G("打开失败!"));
      continue;
    }
    const std::uint64_t before = file.GetPosition();
    e.dataOffset = static_cast<std::int32_t>(before - start);
    // Each file gets a fresh stream, so unpacking can seek to one entry's offset and decode it
    // without the entries before it.
    CodedFileStream out(kPackageBufferSize, &file, kCodingLzhuf, key);
    std::int64_t done = 0;
    int line = -1;
    // The listed size is kept for the progress display, because e.size is replaced after the loop
    // by the number of bytes read.
    const std::int64_t expected = e.size;
    for (;;) {
      std::size_t got = 0;
      try {
        got = in.Read(piece.data(), piece.size());
      } catch (const platform::CFileException&) {
        // A read error counts as the end of the file, and the bytes read before it are packed.
        got = 0;
      }
      if (got == 0) break;
      if (done + static_cast<std::int64_t>(got) > 0x7FFFFFFF) break;
      if (done == 0 && progress) {
        progress->SetStatus(2, Format("当前第 %d 个文件 %d 字节", {fileNumber, expected}));
        line = progress->AddLine(ShortPath(path));
      }
      out.Write(piece.data(), got);
      done += static_cast<std::int64_t>(got);
      readTotal += static_cast<std::int64_t>(got);
      if (progress) {
        progress->SetBar(1, platform::MulDiv(readTotal, 100, std::max<std::int64_t>(totalBytes, 1)));
        progress->SetBar(2, platform::MulDiv(done, 100, std::max<std::int64_t>(expected, 1)));
      }
    }
    // The coded size is measured by the file position, so buffered bytes have to be written before
    // it is taken. The next entry's offset depends on this too.
    out.Flush();
    // The size stored is the size packed, even when the file changed since
    // it was listed, so that the reader finds exactly the bytes there are.
    e.size = static_cast<std::int32_t>(done);
    // A file of 1000 bytes coded into 400 is shown as 60 percent compressed. No figure is shown
    // when coding did not shrink the data.
    const std::int64_t coded = static_cast<std::int64_t>(file.GetPosition() - before);
    if (progress && line >= 0 && coded < done)
      progress->SetLine(line, ShortPath(path) + Format("   [%d%%被压缩]", {platform::MulDiv(done - coded, 100, done)}));
  }
  const std::int64_t dataSize = static_cast<std::int64_t>(file.GetPosition() - start);

  WriteInstructions(file, settings, program);

  CodedFileStream dir(kPackageBufferSize, &file, kCodingLzhuf, key);
  std::vector<std::uint8_t> bytes;
  const bool common = settings.fixedDate;
  std::string preset = settings.presetFolder.substr(0, CutAtCharacter(settings.presetFolder, 255));
  bytes.push_back(common ? 1 : 0);
  // The block length counts the two bytes that follow it plus the folder, so a preset of "abc"
  // gives 5. A reader can then step over a block longer than it knows.
  PutLe(bytes, preset.size() + 2, 2);
  // A package that runs its program is opened by its own self-extractor only.
  bytes.push_back(static_cast<std::uint8_t>(settings.selfExtractorOnly || settings.runMode ? 1 : 0));
  bytes.push_back(static_cast<std::uint8_t>(preset.size()));
  bytes.insert(bytes.end(), preset.begin(), preset.end());
  for (int i = 0; i <= lastIndex; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    PutLe(bytes, e.flags & 0xFFFF, 2);
    PutLe(bytes, static_cast<std::uint32_t>(e.parent) & 0xFFFFFF, 3);
    // With a fixed date the time is stored once, at the root, and the reader copies it to the
    // others. Otherwise each entry has its own, and the root gets 0.
    if (!common || i == 0) PutLe(bytes, common ? settings.givenTime : (i == 0 ? 0 : e.time), 8);
    // Folders have neither size nor offset in the directory. The reader decides by the same flag
    // whether to expect these 8 bytes, so the flag must be right when written.
    if (!(e.flags & kPkgFolder)) {
      PutLe(bytes, static_cast<std::uint32_t>(e.size), 4);
      PutLe(bytes, static_cast<std::uint32_t>(e.dataOffset), 4);
    }
    // The length is stored in one byte, so names are limited to 255 bytes. The root may be a long
    // path and is shortened at a character boundary.
    std::size_t n = std::min<std::size_t>(e.name.size(), 255);
    if (i == 0) n = CutAtCharacter(e.name, 255);
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.insert(bytes.end(), e.name.begin(), e.name.begin() + static_cast<std::ptrdiff_t>(n));
    if (bytes.size() >= 8192) {
      dir.Write(bytes.data(), bytes.size());
      bytes.clear();
    }
  }
  dir.Write(bytes.data(), bytes.size());
  dir.Flush();
  return dataSize;
}

// The fixed parts are 12 bytes of numbers, 2 for extensions, 2 for the name length and 2 of
// checksum, 18 in total; other kinds than kPackageVpa add 4 for the image size and 84 for the
// header, making 106. Parts of varying length stand before their own length, because the reader
// comes from the end.
void WritePackageTrailer(CFile& file, int lastIndex, int kind, std::int32_t dataStart, std::int32_t directoryStart,
                         std::int32_t imageSize, std::span<const std::uint8_t> header84,
                         std::optional<std::string_view> nextName, int extraBytes) {
  std::vector<std::uint8_t> t;
  PutLe(t, static_cast<std::uint32_t>(lastIndex + 1), 4);
  PutLe(t, static_cast<std::uint32_t>(dataStart), 4);
  PutLe(t, static_cast<std::uint32_t>(directoryStart), 4);
  PutLe(t, 0, 2);  // no extension bytes
  if (nextName) {
    t.insert(t.end(), nextName->begin(), nextName->end());
    PutLe(t, nextName->size(), 2);
  } else {
    int n = std::clamp(extraBytes, 0, 255);
    // Extra bytes are a run of counting values followed by their number: 3 gives 01 02 03 03, then
    // a name length of 0. That zero tells the reader that this is the last volume and that a count
    // byte stands before it.
    for (int i = 1; i <= n; ++i) t.push_back(static_cast<std::uint8_t>(i));
    t.push_back(static_cast<std::uint8_t>(n));
    PutLe(t, 0, 2);
  }
  if (kind != kPackageVpa) {
    PutLe(t, static_cast<std::uint32_t>(imageSize), 4);
    t.insert(t.end(), header84.begin(),
             header84.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(84, header84.size())));
    // The reader finds the header and the image size at fixed distances from the end, so a shorter
    // header is filled up to 84 bytes.
    for (std::size_t i = header84.size(); i < 84; ++i) t.push_back(0);
  }
  file.Write(t.data(), t.size());
  AppendFileChecksum(file);
}

// Stores the beginning of the package data in the holes of the image already written to output.
// The data file's position moves on by what was used, and CopyVolumeData continues from there.
// Returns the bytes still to be placed, 0 when the holes took everything.
std::int64_t FillStubHoles(CFile& data, CFile& output, std::span<const std::pair<std::uint16_t, std::uint16_t>> holes,
                           std::int64_t dataLength) {
  // A hole's length is a 16-bit number, so this buffer is large enough for the longest.
  std::vector<std::uint8_t> piece(65536);
  for (auto [offset, length] : holes) {
    if (dataLength <= 0) break;
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(length, dataLength));
    std::size_t got = ReadFull(data, piece.data(), n);
    output.Seek(offset, CFile::begin);
    output.Write(piece.data(), got);
    dataLength -= static_cast<std::int64_t>(n);
  }
  return dataLength;
}

std::int64_t CopyVolumeData(CFile& data, CFile& output, std::int64_t left, std::int64_t room) {
  // A negative room counts as none, and the last volume takes just what is left.
  std::int64_t count = std::max<std::int64_t>(0, std::min(left, room));
  std::vector<std::uint8_t> piece(kCopyPiece);
  std::int64_t done = 0;
  while (done < count) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyPiece, count - done));
    std::size_t got = ReadFull(data, piece.data(), want);
    if (got == 0) break;
    output.Write(piece.data(), got);
    done += static_cast<std::int64_t>(got);
  }
  return left - count;
}

void CopyFileTail(CFile& data, CFile& output, std::uint64_t start) {
  // The position is put back afterwards because data for later volumes are still to be read from
  // it, while the tail copied here lies behind them in the same file.
  std::uint64_t keep = data.GetPosition();
  data.Seek(static_cast<std::int64_t>(start), CFile::begin);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    std::size_t got = ReadFull(data, piece.data(), piece.size());
    if (got == 0) break;
    output.Write(piece.data(), got);
  }
  data.Seek(static_cast<std::int64_t>(keep), CFile::begin);
}

// Returns an empty string when packing may begin, otherwise the message to show. It also completes
// the settings, so it must run before PackFiles. Run mode is worked out first because the rules
// after it depend on it.
std::string CheckPackSettings(PackSettings& settings, std::int64_t totalBytes) {
  if (totalBytes > 1000000000) return G("所选内容超过1000兆");
  const bool installer = settings.kind == kPackageInstaller;
  settings.runMode = installer && platform::EqualsNoCase(settings.presetFolder, "run");
  if (settings.runMode) settings.selfExtractorOnly = 1;
  if (!installer) settings.selfExtractorOnly = 0;
  if (installer && !settings.runMode) {
    if (settings.instructionFile.empty()) return G("没有解包说明文件名");
    // A path of up to 3 bytes, such as "c:\", names no more than a drive.
    if (settings.presetFolder.size() <= 3) return G("没有正确预置安装路径");
  }
  if (settings.output.empty()) return G("没有输出文件名");
  if (settings.volumeSize < kMinVolumeSize || settings.volumeSize > kDefaultVolumeSize)
    return G("压缩包的切割尺寸应在 100000 至 2000000000 之内");
  const std::string& out = settings.output;
  if (out.size() >= 2 && out[1] == ':' && (out[0] == 'a' || out[0] == 'A' || out[0] == 'b' || out[0] == 'B'))
    settings.volumeSize = std::min<std::int64_t>(settings.volumeSize, 1457664);
  // Run mode does without a password, so one that was entered is replaced here; PackFiles applies
  // the same rule when it makes the header.
  if (settings.password.empty() || settings.runMode) settings.password = std::string(kNoPassword);
  settings.extraBytes = std::clamp(settings.extraBytes, 0, 255);
  return {};
}

// ---------------------------------------------------------------------------
// Packing

namespace {

// A volume written under a temporary name beside its real one and renamed
// into place once complete, so an old file of that name is never lost to a
// failed run.
class VolumeFile {
 public:
  explicit VolumeFile(fs::path path) : path_(std::move(path)) {}
  // An early return or an exception before Commit ends here, and the unfinished temporary file is
  // removed while the real name stays untouched.
  ~VolumeFile() {
    if (!committed_) {
      file_.Abort();
      if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
      }
    }
  }
  // Makes the temporary file under a name no file has (never taking over
  // one that exists, which may be the user's).
  bool Open() {
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
      // The temporary file lies in the folder of the real one, so renaming it stays within one
      // file system and puts the finished file in place in a single step.
      fs::path candidate = path_;
      candidate += ".efad" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
      // O_EXCL makes the creation fail if the name exists, with no gap between testing and
      // creating. A taken name leads to the next counter value, while another error, such as a
      // missing folder, ends the attempt.
      int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      ::close(fd);
      temp_ = candidate;
      return OpenFile(file_, temp_, CFile::modeCreate | CFile::modeReadWrite);
    }
    return false;
  }
  CFile& file() { return file_; }
  // Gives the new file the permissions of the one it replaces.
  void KeepPermissionsOf(const fs::path& existing) {
    std::error_code ec;
    auto perms = fs::status(existing, ec).permissions();
    if (!ec && !temp_.empty()) fs::permissions(temp_, perms, ec);
  }
  bool Commit() {
    try {
      // Closing comes before the rename, so that a write error reported at closing keeps an
      // incomplete file from taking the real name.
      file_.Close();
    } catch (const platform::CFileException&) {
      return false;
    }
    std::error_code ec;
    fs::rename(temp_, path_, ec);
    if (ec) return false;
    committed_ = true;
    return true;
  }

 private:
  fs::path path_;
  fs::path temp_;
  CFile file_;
  bool committed_ = false;
};

void RenameAside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove(to, ec);
  fs::rename(from, to, ec);
}

}  // namespace

// Writes the package to volume 0 and, if needed, further volumes. The result's done flag is set at
// the very end, so the early returns report failure; its list of volumes may still name those
// already finished.
PackResult PackFiles(PackageFileList& list, const PackSettings& settings, PackageProgress* progress,
                     const SameNameAsker& askSameName, const fs::path& selfExtractorFolder) {
  PackResult result;
  // Takes the place of an absent progress display, so the calls below need no test for null.
  PackageProgress none;
  if (!progress) progress = &none;
  const int lastIndex = list.GetLastIndex();
  std::int64_t total = 0;
  int files = 0;
  for (int i = 0; i <= lastIndex; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    if (e.flags & kPkgFolder) continue;
    total += e.size;
    ++files;
  }
  const fs::path outPath = DiskPath(settings.output);
  std::error_code ec;
  CheckFloppySpace(settings.output);
  auto volume = std::make_unique<VolumeFile>(outPath);
  if (!volume->Open()) {
    platform::AfxMessageBox(settings.output + G("无法建立!"));
    return result;
  }
  // The name recorded for the next volume is the file name only: the reader
  // looks for it beside the volume it read. (Taking the part after the last
  // '.' of a path without folder would record a name no volume has.)
  const std::string name = std::string(FileNamePart(settings.output));
  // A plain package has its 84-byte header at the front where a self-extractor has its image, so
  // the size computation below can treat both alike.
  std::int32_t imageSize = 84;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes;
  std::int32_t holeListSize = 0;
  CFile& out = volume->file();
  try {
    if (settings.kind != kPackageVpa) {
      textcore::CodeConvTable record;
      std::optional<SelfExtractorImage> image;
      if (record.Load(selfExtractorFolder, kSelfExtractorDataFile, settings.kind == kPackageInstaller ? 3 : 2))
        image = DecodeSelfExtractorRecord(record.bytes());
      if (!image) {
        platform::AfxMessageBox(G("EFAD2000数据文件错，不能创建.EXE压缩包"), platform::MB_OK | platform::MB_ICONSTOP);
        return result;
      }
      imageSize = static_cast<std::int32_t>(image->imageSize);
      holeListSize = static_cast<std::int32_t>(image->holeListSize());
      holes = image->holes;
      // The hole list is written together with the image and stays in the file, since
      // UnpackPackage needs it to collect the data again. The package data start behind it.
      out.Write(image->imageAndHoles.data(), image->imageAndHoles.size());
    }
    std::array<std::uint8_t, 84> header{};
    std::array<std::uint8_t, 16> key{};
    std::string password =
        (settings.password.empty() || settings.runMode) ? std::string(kNoPassword) : settings.password;
    // Besides the header this fills in the key, which the body needs for data and directory, so it
    // must come before WritePackageBody.
    if (MakeCodedHeader(header, kCodedKindPackage, password, {}, key) != 84) {
      platform::AfxMessageBox(settings.output + G("无法建立!"));
      return result;
    }
    // Self-extractors begin with their image and carry the header in the trailer instead.
    if (settings.kind == kPackageVpa) out.Write(header.data(), header.size());
    progress->SetStatus(1, Format("%d 个文件 %d 字节", {files, total}));
    const std::int32_t dataStart = static_cast<std::int32_t>(out.GetPosition());
    auto applyDate = [&](const fs::path& p) {
      if (settings.fixedDate) SetFileModifiedTime(p, settings.givenTime);
    };
    std::int64_t written = 0;
    // A plain package is written directly if the volume size is at least about 120 percent of the
    // listed bytes: for 1000000 bytes, from 1200000 up. The margin leaves room for data that do
    // not shrink and for the directory.
    if (settings.kind == kPackageVpa && settings.volumeSize >= (total / 5) * 6) {
      std::int64_t a = WritePackageBody(out, list, progress, lastIndex, key, total, settings);
      WritePackageTrailer(out, lastIndex, kPackageVpa, dataStart, static_cast<std::int32_t>(dataStart + a), 84, header,
                          std::nullopt, settings.extraBytes);
      written = static_cast<std::int64_t>(out.GetLength());
      if (!volume->Commit()) {
        platform::AfxMessageBox(settings.output + G("无法建立!"));
        return result;
      }
      applyDate(outPath);
      progress->AddLine(G("====打包产生以下文件===="));
      progress->AddLine(settings.output);
      result.volumes.push_back(settings.output);
    } else {
      // Volume 0 holds the directory as well as the first data, so how much data fits is known
      // only once the directory has been coded. The body therefore goes to a temporary file and is
      // distributed from there.
      auto tempPath = MakeTempFile();
      CFile temp;
      if (!tempPath || !OpenFile(temp, *tempPath, CFile::modeCreate | CFile::modeReadWrite)) {
        platform::AfxMessageBox((tempPath ? tempPath->string() : std::string("EFAD")) +
                                G("\n临时文件无法建立,打包失败!"));
        return result;
      }
      struct TempRemover {
        fs::path p;
        ~TempRemover() {
          std::error_code e;
          fs::remove(p, e);
        }
      } remover{*tempPath};
      const std::int64_t a = WritePackageBody(temp, list, progress, lastIndex, key, total, settings);
      // This is the size of instructions and directory together, which must fit into volume 0
      // undivided.
      const std::int64_t e = static_cast<std::int64_t>(temp.GetLength()) - a;
      temp.Seek(0, CFile::begin);
      std::int64_t r = FillStubHoles(temp, out, holes, a);
      out.Seek(dataStart, CFile::begin);
      // With volumeSize 1000000, a header of 84, 2000 bytes of instructions and directory and a
      // trailer of 18, a plain package has room for 997898 bytes of data. If more is left, the
      // name of the next volume is stored too, and an 11-byte name lowers this to 997887.
      std::int64_t room = settings.volumeSize - imageSize - e - holeListSize - PackageTrailerSize(settings.kind);
      if (r > 0 && r > room) room -= static_cast<std::int64_t>(name.size());
      if (r > 0 && room < 0) {
        // The head, directory and trailer alone exceed the volume size: volume
        // 0 would come out longer than the volumes after it, and the reader
        // takes a volume of another length for one of a different package.
        platform::AfxMessageBox(settings.output + G("无法建立!"));
        return result;
      }
      // Continues behind the data already placed in the holes, and leaves in r what the
      // continuation volumes must take.
      r = CopyVolumeData(temp, out, r, room);
      if (r > 0) {
        // Volumes whose names cannot be made or read back are not begun.
        const std::int64_t count = ContinuationVolumeCount(r, settings.volumeSize, name.size());
        bool usable = count > 0;
        for (int k = 1; usable && k <= count; ++k) usable = VolumeSuffixUsable(k);
        if (!usable) {
          platform::AfxMessageBox(settings.output + G("无法建立!"));
          return result;
        }
      }
      // The directory position recorded is that in volume 0, right behind the part of the data
      // stored there, not that in the joined data.
      const std::int32_t dirStart = static_cast<std::int32_t>(out.GetPosition());
      CopyFileTail(temp, out, static_cast<std::uint64_t>(a));
      if (r > 0 && (name.size() <= 4 || name.size() >= 255)) {
        // A volume name of this length cannot be read back from a trailer.
        platform::AfxMessageBox(settings.output + G("无法建立!"));
        return result;
      }
      std::string next = name;
      SetVolumeSuffix(next, 1);
      WritePackageTrailer(out, lastIndex, settings.kind, dataStart, dirStart, imageSize, header,
                          r > 0 ? std::optional<std::string_view>(next) : std::nullopt, settings.extraBytes);
      written += static_cast<std::int64_t>(out.GetLength());
      // Volume 0 is put in place before the others are begun, so a failure further on leaves it on
      // disk.
      if (!volume->Commit()) {
        platform::AfxMessageBox(settings.output + G("无法建立!"));
        return result;
      }
      progress->AddLine(G("====打包产生以下文件===="));
      progress->AddLine(settings.output);
      // The date is set after the file has been closed and renamed, since later writing would
      // change it again.
      applyDate(outPath);
      result.volumes.push_back(settings.output);
      // Declared outside the loop, so an answer given for all files holds for the remaining
      // volumes.
      SameNamePolicy policy = SameNamePolicy::Ask;
      for (int k = 1; r > 0; ++k) {
        // The path on disk keeps the folder of the output, while the name recorded inside a volume
        // is the bare file name.
        std::string volumeName = settings.output;
        SetVolumeSuffix(volumeName, k);
        const fs::path volumePath = DiskPath(volumeName);
        if (OnFloppyDrive(volumeName)) platform::AfxMessageBox(G("请更换一张已格式化的软盘，以备产生\n") + volumeName);
        if (fs::exists(volumePath, ec) && policy != SameNamePolicy::OverwriteAll) {
          // The new name is worked out before the question so that it can be shown to the user.
          auto newName = MakeUniqueFileName(volumeName, nullptr, 0);
          // If there is nobody to ask, or renaming was chosen for all, the existing file is moved
          // aside and not replaced.
          SameNameAnswer answer = SameNameAnswer::Rename;
          if (policy != SameNamePolicy::RenameAll && askSameName) {
            SameNameQuestion q;
            q.path = volumeName;
            q.newName = newName ? *newName : std::string();
            q.existingSize = static_cast<std::int64_t>(fs::file_size(volumePath, ec));
            q.existingTime = GetFileModifiedTime(volumePath);
            answer = askSameName(q);
          }
          if (answer == SameNameAnswer::Stop) {
            platform::AfxMessageBox(G("用户中止操作!"));
            return result;
          }
          if (!newName && answer != SameNameAnswer::OverwriteThis && answer != SameNameAnswer::OverwriteAll) {
            // Every new name is taken: the existing file cannot be moved
            // aside and is not overwritten unasked.
            platform::AfxMessageBox(volumeName + G("无法建立!"));
            return result;
          }
          if (answer == SameNameAnswer::OverwriteAll) policy = SameNamePolicy::OverwriteAll;
          if (answer == SameNameAnswer::RenameAll) policy = SameNamePolicy::RenameAll;
          if (answer != SameNameAnswer::OverwriteThis && answer != SameNameAnswer::OverwriteAll && newName)
            RenameAside(volumePath, DiskPath(*newName));
        }
        if (settings.volumeSize - 4 - static_cast<std::int64_t>(name.size()) <= 0) {
          // No room for data in a volume: more volumes would never finish.
          platform::AfxMessageBox(volumeName + G("无法建立!"));
          return result;
        }
        CheckFloppySpace(volumeName);
        VolumeFile part(volumePath);
        if (!part.Open()) {
          // The volume cannot be made: end the command rather than try the
          // same file without end.
          platform::AfxMessageBox(volumeName + G("无法建立!"));
          return result;
        }
        CFile& v = part.file();
        // Data, next name, name length and checksum add up to exactly volumeSize in a volume that
        // has a successor. The reader depends on this: it refuses such a volume if its length
        // differs from that of volume 0.
        std::int64_t roomK = settings.volumeSize - 4;
        if (r > roomK) roomK -= static_cast<std::int64_t>(name.size());
        r = CopyVolumeData(temp, v, r, roomK);
        std::vector<std::uint8_t> tail;
        if (r > 0) {
          std::string nextName = name;
          // Volume k names volume k + 1, so the reader follows a chain; a volume without a name
          // ends it and has the extra bytes and their count in that place.
          SetVolumeSuffix(nextName, k + 1);
          tail.insert(tail.end(), nextName.begin(), nextName.end());
          PutLe(tail, nextName.size(), 2);
        } else {
          int n = std::clamp(settings.extraBytes, 0, 255);
          for (int i = 1; i <= n; ++i) tail.push_back(static_cast<std::uint8_t>(i));
          tail.push_back(static_cast<std::uint8_t>(n));
          PutLe(tail, 0, 2);
        }
        v.Write(tail.data(), tail.size());
        AppendFileChecksum(v);
        written += static_cast<std::int64_t>(v.GetLength());
        if (!part.Commit()) {
          platform::AfxMessageBox(volumeName + G("无法建立!"));
          return result;
        }
        applyDate(volumePath);
        progress->AddLine(volumeName);
        result.volumes.push_back(volumeName);
      }
      temp.Close();
    }
    result.writtenBytes = written;
    progress->SetStatus(3, Format("压缩后: %d 字节", {written}));
    progress->SetStatus(2, Format("压缩掉: %d 字节", {total - written}));
    // Files may all be empty, so a total of 0 is replaced by 1 as the divisor.
    progress->SetStatus(4, Format("%d%% 被压缩掉", {platform::MulDiv(total - written, 100, total == 0 ? 1 : total)}));
    progress->Finish();
    result.done = true;
  } catch (const platform::CFileException&) {
    platform::AfxMessageBox(settings.output + G("无法建立!"));
  }
  return result;
}

// ---------------------------------------------------------------------------
// Reading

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
  // A successful probe leaves the 84 header bytes in the shared buffer, from where they are handed
  // to the caller.
  auto matches = [&](std::int64_t at) {
    return ReadAt(file, at, bytes.data(), bytes.size()) && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  bool self = false;
  if (matches(0)) {
    self = false;
  } else {
    // A header at the end is looked for only in a file named .EXE. It starts 86 bytes before the
    // end: 84 for itself and 2 for the checksum behind it.
    std::string name = path.filename().string();
    if (name.size() < 4 || !platform::EqualsNoCase(name.substr(name.size() - 4), ".EXE") || length < 86 ||
        !matches(static_cast<std::int64_t>(length) - 86))
      return false;
    self = true;
  }
  if (selfExtracting) *selfExtracting = self;
  if (header) *header = bytes;
  return true;
}

// Fills key for the later reading of data and directory; false means either that the file is no
// package or that the password does not fit.
bool CheckPackagePassword(const fs::path& path, std::string_view password, std::span<std::uint8_t, 16> key) {
  std::array<std::uint8_t, 84> header{};
  if (!IsPackageFile(path, nullptr, &header)) return false;
  return CheckPassword(header, password, kCodedKindPackage, key);
}

// Takes the position of the 2-byte name length and returns where the part before it ends. For a
// length of 11 at position 1000 the name is read from 989 and 989 is returned. A length of 0 gives
// the position itself and an empty name; -1 means unreadable.
std::int64_t ReadVolumeName(CFile& file, std::int64_t position, std::string& name) {
  std::uint8_t lengthBytes[2];
  name.clear();
  if (!ReadAt(file, position, lengthBytes, 2)) return -1;
  std::size_t n = lengthBytes[0] | (lengthBytes[1] << 8);
  if (n == 0) return position;
  // PackFiles refuses names outside this range when a next volume is needed, so another length
  // points to damage.
  if (n <= 4 || n >= 255) return -1;
  name.resize(n);
  if (!ReadAt(file, position - static_cast<std::int64_t>(n), name.data(), n)) {
    name.clear();
    return -1;
  }
  return position - static_cast<std::int64_t>(n);
}

// Reads the trailer backwards from the end of the file to learn where the directory is, then goes
// forward through instructions and entries. Info is filled along the way, so after a failure it
// may hold part of the contents.
PackageReadStatus ReadPackageDirectory(CFile& file, bool selfExtracting, std::span<const std::uint8_t, 16> key,
                                       PackageInfo& info,
                                       const std::function<void(const PackageInfo&)>& instructionsRead) {
  info.selfExtracting = selfExtracting;
  info.list.Clear();
  info.instructions.clear();
  std::int64_t length = 0;
  try {
    length = static_cast<std::int64_t>(file.GetLength());
  } catch (const platform::CFileException&) {
    return PackageReadStatus::Unreadable;
  }
  if (length < static_cast<std::int64_t>(kPackageMinLength)) return PackageReadStatus::Unreadable;
  std::uint8_t b[12];
  std::int64_t p = length - 2;
  if (!ReadAt(file, p, b, 2)) return PackageReadStatus::Unreadable;
  // Kept for the caller; the comparison with the contents is left to VerifyPackageChecksum and its
  // pass over the whole file.
  info.storedChecksum = static_cast<std::uint16_t>(GetLe(b, 2));
  if (selfExtracting) {
    // The image size lies before the header and the checksum: 2 + 84 + 4 = 90 bytes from the end.
    p = length - 90;
    if (!ReadAt(file, p, b, 4)) return PackageReadStatus::Unreadable;
    info.imageSize = static_cast<std::int32_t>(GetLe(b, 4));
  }
  std::int64_t pos = ReadVolumeName(file, p - 2, info.nextVolume);
  if (pos < 0) return PackageReadStatus::Unreadable;
  if (info.nextVolume.empty()) {
    if (!ReadAt(file, pos - 1, b, 1)) return PackageReadStatus::Unreadable;
    // Steps over the count byte and the extra bytes it counts. Should the count be too large, the
    // position becomes negative and the next ReadAt fails.
    pos -= 1 + b[0];
  }
  pos -= 2;
  if (!ReadAt(file, pos, b, 2)) return PackageReadStatus::Unreadable;
  // Skips extension bytes of any number without looking at them, then the 12 bytes that hold the
  // three numbers.
  pos -= static_cast<std::int64_t>(GetLe(b, 2)) + 12;
  if (!ReadAt(file, pos, b, 12)) return PackageReadStatus::Unreadable;
  info.entryCount = static_cast<std::int32_t>(GetLe(b, 4));
  info.dataStart = static_cast<std::int32_t>(GetLe(b + 4, 4));
  info.directoryStart = static_cast<std::int32_t>(GetLe(b + 8, 4));
  // There is at least the root, the data lie before the directory, and the directory starts no
  // later than the trailer. Later reads and the size of the data area depend on this order.
  if (info.entryCount < 1 || info.dataStart < 0 || info.directoryStart < info.dataStart || info.directoryStart > pos)
    return PackageReadStatus::Unreadable;

  std::uint8_t marker = 0;
  if (!ReadAt(file, info.directoryStart, &marker, 1)) return PackageReadStatus::Unreadable;
  if (marker == 0) {
    CodedFileStream in(kPackageBufferSize, &file, kCodingLzhuf);
    for (;;) {
      std::uint8_t n = 0;
      // The length byte and the text are checked separately, so a damaged stream cannot keep this
      // loop going without an end mark.
      if (in.Read(&n, 1) != 1 || in.dataError) return PackageReadStatus::Unreadable;
      if (n == 0xFF) break;
      std::string text(n, '\0');
      if (in.Read(text.data(), n) != n || in.dataError) return PackageReadStatus::Unreadable;
      info.instructions.push_back(std::move(text));
    }
  } else if (marker != 1) {
    return PackageReadStatus::Unreadable;
  }

  // Starts decoding at the file position where the instruction section ended, now with the key.
  CodedFileStream dir(kPackageBufferSize, &file, kCodingLzhuf, key);
  auto read = [&dir](void* to, std::size_t n) { return dir.Read(to, n) == n && !dir.dataError; };
  if (!read(b, 3)) return PackageReadStatus::Unreadable;
  const bool common = b[0] != 0;
  const std::size_t presetBlock = static_cast<std::size_t>(GetLe(b + 1, 2));
  // Called once the first three directory bytes have been decoded, so at this point the entries
  // are not yet in info.
  if (instructionsRead) instructionsRead(info);
  if (presetBlock != 0) {
    if (presetBlock < 2) return PackageReadStatus::Unreadable;
    std::string block(presetBlock, '\0');
    if (!read(block.data(), presetBlock)) return PackageReadStatus::Unreadable;
    std::size_t n = static_cast<std::uint8_t>(block[1]);
    // The folder may be shorter than its block; further bytes are ignored. The flag before it is
    // treated more strictly, and a value above 1 is reported as a newer format.
    if (n > presetBlock - 2) return PackageReadStatus::Unreadable;
    info.presetFolder = block.substr(2, n);
    std::uint8_t only = static_cast<std::uint8_t>(block[0]);
    if (only > 1) return PackageReadStatus::TooNew;
    info.selfExtractorOnly = only;
  }
  std::uint64_t rootTime = 0;
  for (std::int32_t i = 0; i < info.entryCount; ++i) {
    PackageFileEntry e;
    if (!read(b, 5)) return PackageReadStatus::Unreadable;
    e.flags = static_cast<std::uint32_t>(GetLe(b, 2));
    e.parent = static_cast<std::int32_t>(GetLe(b + 2, 3));
    if (!common || i == 0) {
      if (!read(b, 8)) return PackageReadStatus::Unreadable;
      e.time = GetLe(b, 8);
      if (i == 0) rootTime = e.time;
    } else {
      e.time = rootTime;
    }
    if (!(e.flags & kPkgFolder)) {
      if (!read(b, 8)) return PackageReadStatus::Unreadable;
      e.size = static_cast<std::int32_t>(GetLe(b, 4));
      e.dataOffset = static_cast<std::int32_t>(GetLe(b + 4, 4));
    }
    std::uint8_t n = 0;
    if (!read(&n, 1)) return PackageReadStatus::Unreadable;
    e.name.resize(n);
    if (n && !read(e.name.data(), n)) return PackageReadStatus::Unreadable;
    // A tree the writer cannot have made: the root is a folder, a parent
    // comes before its children and is a folder, a file's size is not
    // negative.
    if (i == 0 ? !(e.flags & kPkgFolder) : (e.parent >= i || !(info.list.GetEntry(e.parent).flags & kPkgFolder)))
      return PackageReadStatus::Unreadable;
    if (!(e.flags & kPkgFolder) && e.size < 0) return PackageReadStatus::Unreadable;
    // The selection mark is state for unpacking, so a value stored in the package must not choose
    // entries.
    e.flags &= ~kPkgSelected;
    info.list.AddEntry() = std::move(e);
  }
  if (info.list.Count() == 0) return PackageReadStatus::Unreadable;
  // Reported after the entries have been read, so the caller has the full list even though it may
  // not unpack it.
  if (info.selfExtractorOnly) return PackageReadStatus::SelfExtractorOnly;
  return PackageReadStatus::Ok;
}

bool VerifyPackageChecksum(CFile& file, const std::function<void(int)>& percent) {
  try {
    const std::uint64_t length = file.GetLength();
    if (length < 2) return false;
    // The last 2 bytes hold the sum and are left out of it. If the file has just these 2, no piece
    // is read and the percentage, whose divisor would be 0, is not computed.
    std::uint16_t sum = ComputeFileChecksum(file, length - 2, [&](std::uint64_t done) {
      if (percent)
        percent(platform::MulDiv(static_cast<std::int64_t>(done), 100, static_cast<std::int64_t>(length - 2)));
    });
    std::uint8_t stored[2];
    if (!ReadAt(file, static_cast<std::int64_t>(length - 2), stored, 2)) return false;
    return sum == (stored[0] | (stored[1] << 8));
  } catch (const platform::CFileException&) {
    return false;
  }
}

std::string DescribeTopLevel(const PackageFileList& list) {
  std::string text = G("“");
  int shown = 0;
  // Names at most the first two top-level entries, with folders in brackets, as a short label for
  // a prompt.
  for (int i = 1; i <= list.GetLastIndex() && shown < 2; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    if (e.parent != 0) continue;
    if (shown++) text += ", ";
    text += (e.flags & kPkgFolder) ? "[" + e.name + G("]目录") : e.name;
  }
  return text + G(" ...”或所选择的内容");
}

// Accepts a name that is a single path part: "a.txt" passes, while "..", "a/b" and "c:x" do not.
// UnpackPackage applies it to each part of an entry's path and to recorded volume names.
bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    const unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    // A lead byte is paired only with a valid second byte. If a slash, 0x2F, follows it, the pair
    // is not a character and the slash is still found on the next turn.
    if (platform::IsGbkLeadByte(c) && next >= 0x40 && next != 0x7F && next != 0xFF) {
      i += 2;  // the second byte of a character may be 0x5C; it is no separator
      continue;
    }
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    ++i;
  }
  return true;
}

// Puts a number before the last dot of the file name: "a.txt" becomes "a_0001.txt", and a name
// without a dot gets it at the end. A dot in a folder name is not considered. No result means that
// the numbers up to 9998 are taken.
std::optional<std::string> MakeUniqueFileName(std::string_view path, const PackageFileList* list, int index) {
  std::size_t nameStart = path.size() - FileNamePart(path).size();
  std::string_view fileName = path.substr(nameStart);
  std::size_t dot = fileName.rfind('.');
  std::size_t insertAt = nameStart + (dot == std::string_view::npos ? fileName.size() : dot);
  std::error_code ec;
  for (int number = 1; number <= 9998; ++number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "_%04d", number);
    std::string candidate = std::string(path.substr(0, insertAt)) + digits + std::string(path.substr(insertAt));
    // Examines the name itself and does not follow a link, so a link whose target is gone still
    // counts as taken.
    if (fs::exists(fs::symlink_status(DiskPath(candidate), ec))) continue;
    bool taken = false;
    if (list && index >= 0 && index <= list->GetLastIndex()) {
      std::string_view candidateName = FileNamePart(candidate);
      int parent = list->GetEntry(index).parent;
      // A later entry of the same folder may be about to be unpacked under this name, so it is
      // avoided even though nothing exists there yet. Case is ignored in the comparison.
      for (int i = index + 1; i <= list->GetLastIndex() && !taken; ++i)
        taken = list->GetEntry(i).parent == parent && platform::EqualsNoCase(list->GetEntry(i).name, candidateName);
    }
    if (!taken) return candidate;
  }
  return std::nullopt;
}

namespace {

// Must come after the file has been closed or renamed into place, since writing to it would set a
// new modified time.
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

// Returns 0 for equal contents, 1 if the packed data end early and -9 if the files differ or the
// existing one cannot be read. It moves the data file's position, so the caller must seek again
// before extracting.
int CompareEntryData(const fs::path& existing, CFile& data, std::span<const std::uint8_t, 16> key, std::int64_t size,
                     std::string& line) {
  std::error_code ec;
  auto length = fs::file_size(existing, ec);
  // Different sizes settle the matter without decoding anything.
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

// True when path lies inside folder once links are resolved.
bool InsideFolder(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path f = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  // Compares whole path components, so "/a/bc" is not taken to lie in "/a/b" although the text
  // begins the same.
  auto [fEnd, pIt] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  (void)pIt;
  // The folder must be matched to its end; a trailing slash yields one last empty component, which
  // is let pass. The folder itself counts as inside, which entries at the top level need, because
  // their parent is the target folder.
  return fEnd == f.end() || (std::next(fEnd) == f.end() && fEnd->empty());
}

}  // namespace

// Returns 0 when the entry was written, found equal or skipped, 1 when its packed data are short,
// -1 when the target cannot be made and -2 when its data cannot be found. A counter is raised for
// an entry only on success; UnpackPackage gets the failures by subtraction.
int ExtractPackageEntry(std::string_view targetPath, CFile& data, PackageFileList& list, int index,
                        std::span<const std::uint8_t, 16> key, PackageProgress* progress, SameNamePolicy& policy,
                        UnpackCounters& counters, std::int64_t dataStart, int fileNumber,
                        const SameNameAsker& askSameName) {
  PackageFileEntry& e = list.GetEntry(index);
  std::string line(targetPath);
  int lineIndex = 0;
  if (progress) {
    progress->SetStatus(2, Format("当前第 %d 个文件 %d 字节", {fileNumber, e.size}));
    lineIndex = progress->AddLine(line);
  }
  auto say = [&](std::string_view utf8) {
    line += G(utf8);
    if (progress) progress->SetLine(lineIndex, line);
  };
  if (e.dataOffset < 0) return -2;
  const std::int64_t at = dataStart + e.dataOffset;
  auto seekData = [&]() {
    try {
      // An offset equal to the length is accepted, since an empty file at the end of the data area
      // has nothing to read.
      return data.Seek(at, CFile::begin) == static_cast<std::uint64_t>(at) &&
             static_cast<std::uint64_t>(at) <= data.GetLength();
    } catch (const platform::CFileException&) {
      return false;
    }
  };
  if (!seekData()) {
    say(" 原包数据坏!");
    return -2;
  }
  const fs::path target = DiskPath(targetPath);
  std::error_code ec;
  auto status = fs::symlink_status(target, ec);
  if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_regular_file(status))) {
    // Never write through a link or over a folder or device.
    say(" 无法创建!");
    return -1;
  }
  enum { kNew, kRenamed, kOverwritten } outcome = kNew;
  if (fs::exists(status)) {
    outcome = kOverwritten;
    if (policy != SameNamePolicy::OverwriteAll) {
      std::string compareLine;
      int cmp = CompareEntryData(target, data, key, e.size, compareLine);
      if (cmp == 0) {
        // The contents are left alone, but time and write protection are still set to those of the
        // entry.
        ApplyEntryFileStatus(target, e);
        say(" 与原文件内容相同!");
        ++counters.same;
        return 0;
      }
      // The comparison already showed that the packed data are incomplete, so the existing file is
      // kept and the user is not asked.
      if (cmp == 1) {
        line += compareLine;
        if (progress) progress->SetLine(lineIndex, line);
        return 1;
      }
      auto newName = MakeUniqueFileName(targetPath, &list, index);
      SameNameAnswer answer = SameNameAnswer::Rename;
      if (policy != SameNamePolicy::RenameAll) {
        if (askSameName) {
          SameNameQuestion q;
          q.path = std::string(targetPath);
          q.newName = newName ? *newName : std::string();
          q.existingSize = static_cast<std::int64_t>(fs::file_size(target, ec));
          q.existingTime = GetFileModifiedTime(target);
          q.entrySize = e.size;
          q.entryTime = e.time;
          answer = askSameName(q);
        }
        // The policy belongs to the caller, so these answers also govern later entries; Stopped
        // ends the caller's loop.
        if (answer == SameNameAnswer::OverwriteAll) policy = SameNamePolicy::OverwriteAll;
        if (answer == SameNameAnswer::RenameAll) policy = SameNamePolicy::RenameAll;
        if (answer == SameNameAnswer::Stop) policy = SameNamePolicy::Stopped;
        if (answer == SameNameAnswer::Skip || answer == SameNameAnswer::Stop) {
          say(" 文件未被释放!");
          return 0;
        }
      }
      if (answer == SameNameAnswer::Rename || answer == SameNameAnswer::RenameAll) {
        if (!newName) {
          // Every new name is taken: the existing file stays as it is.
          say(" 文件未被释放!");
          return 0;
        }
        // This frees the target name, and the entry is then created by the path for new files
        // below.
        RenameAside(target, DiskPath(*newName));
        outcome = kRenamed;
        line += G(" 原有文件已改名: ") + std::string(FileNamePart(*newName)).substr(0, 5) + "...";
      }
      // The comparison has read on in the data file, so the position must be set back to the start
      // of the entry.
      if (!seekData()) {
        say(" 原包数据坏!");
        return -2;
      }
    }
  }
  if (outcome == kOverwritten) {
    // The existing file is replaced only by complete data: the packed data
    // go to a file beside it that takes its name once they are all there,
    // so damaged data or a full disk leave the old file as it was.
    if (access(target.c_str(), W_OK) != 0) {
      // Renaming over a file asks for write permission on its folder and not on the file, so a
      // write-protected target has to be tested for separately.
      say(" 无法创建!");
      return -1;
    }
    VolumeFile replacement(target);
    if (!replacement.Open()) {
      say(" 无法创建!");
      return -1;
    }
    int result = 0;
    try {
      result = ExtractEntryData(replacement.file(), data, key, progress, e.size, line, lineIndex);
    } catch (const platform::CFileException&) {
      say(" 无法创建!");
      return -1;
    }
    // Returning here destroys the replacement, which removes its temporary file and leaves the old
    // one in place.
    if (result != 0) return result;
    replacement.KeepPermissionsOf(target);
    if (!replacement.Commit()) {
      say(" 无法创建!");
      return -1;
    }
    say(" 原有文件已被覆盖!");
    ++counters.overwritten;
    ApplyEntryFileStatus(target, e);
    return 0;
  }
  CFile out;
  if (!OpenFile(out, target, CFile::modeCreate | CFile::modeWrite)) {
    say(" 无法创建!");
    return -1;
  }
  int result = 0;
  try {
    result = ExtractEntryData(out, data, key, progress, e.size, line, lineIndex);
    // Closing stands inside the try block, so a write error that appears only then is reported as
    // a failure to create the file.
    out.Close();
  } catch (const platform::CFileException&) {
    out.Abort();
    say(" 无法创建!");
    return -1;
  }
  if (result == 0) {
    if (outcome == kNew) {
      say(" 新建文件!");
      ++counters.created;
    } else {
      if (progress) progress->SetLine(lineIndex, line);
      ++counters.renamed;
    }
  }
  // Also reached when the packed data ended early, so the partial file gets the entry's time and
  // protection as well.
  ApplyEntryFileStatus(target, e);
  return result;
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
  // Summing and copying share one pass, so a volume is read once. The pieces run up to the
  // checksum, while copying stops at dataEnd: with 4096 bytes done and dataEnd 5000, 904 bytes of
  // the next piece are copied.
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
  // A wrong sum gives a warning and unpacking goes on with the data as they are.
  if (sum != stored) platform::AfxMessageBox(std::string(shownPath) + G(" 没有通过完整性校验!"));
}

std::string FolderOf(std::string_view path) {
  // Keeps the separator, so a volume name can be appended directly; a path without a folder gives
  // an empty string and thus the current folder.
  std::size_t at = path.find_last_of("/\\:");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

}  // namespace

// Reads the directory, lets the caller choose target and entries, joins the data if they are
// scattered and then extracts. The result's released flag is set after the entry loop, even if
// single entries failed, and stays unset on the returns before it.
UnpackResult UnpackPackage(const fs::path& path, std::span<const std::uint8_t, 16> key, const UnpackHooks& hooks) {
  UnpackResult result;
  PackageProgress none;
  PackageProgress* progress = hooks.progress ? hooks.progress : &none;
  const std::string packagePath = platform::Utf8ToGbk(path.string());
  bool selfExtracting = false;
  // If the mark is not found, the file extension decides which trailer layout is tried.
  if (!IsPackageFile(path, &selfExtracting)) {
    std::string name = path.filename().string();
    selfExtracting = name.size() > 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".EXE");
  }
  auto package = std::make_unique<CFile>();
  if (!OpenFile(*package, path, CFile::modeRead)) return result;
  PackageInfo info;
  // The instructions are shown as soon as they have been read, before the
  // entries (which may yet turn out damaged).
  auto showInstructions = [&](const PackageInfo& read) {
    if (read.instructions.empty() || !hooks.showInstructions) return;
    int first = 0;
    if (StartsWith(read.instructions[0], "##!!"))
      first = std::max(first, std::atoi(read.instructions[0].c_str() + 4) - 1);
    if (static_cast<int>(read.instructions.size()) - 1 >= first)
      hooks.showInstructions(packagePath + G(" 中的文字说明:"),
                             std::vector<std::string>(read.instructions.begin() + first, read.instructions.end()));
  };
  PackageReadStatus status = ReadPackageDirectory(*package, selfExtracting, key, info, showInstructions);
  if (status == PackageReadStatus::Unreadable) return result;
  if (status == PackageReadStatus::TooNew) {
    platform::AfxMessageBox(G("你用EFAD软件已很陈旧,不足以解压此包，请升级!"));
    return result;
  }
  if (status == PackageReadStatus::SelfExtractorOnly) {
    platform::AfxMessageBox(G("EFAD无法解压此安装包!"));
    return result;
  }
  if (!hooks.chooseTarget) return result;
  // Reading the directory has cleared the selection marks, so the entries to unpack must be marked
  // during this call. An empty answer means that the user gave up.
  std::string target = hooks.chooseTarget(info.list, info.presetFolder);
  if (target.empty()) return result;
  PackageFileList& list = info.list;
  for (int i = 1; i <= list.GetLastIndex(); ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    if ((e.flags & kPkgSelected) && !(e.flags & kPkgFolder)) {
      ++result.selectedFiles;
      result.selectedBytes += e.size;
    }
  }
  CreateFolderPath(target);

  // The extents of the data area.
  std::vector<std::pair<std::int64_t, std::int64_t>> extents;
  // Rebuilds the order in which the packer stored the data: first the holes as listed behind the
  // image, then the area after the list. Another order would mix up the entries' offsets.
  if (selfExtracting) {
    std::int64_t at = info.imageSize;
    std::uint8_t pair[4];
    for (;;) {
      // The list ends where the data start, so going beyond that without a closing pair means
      // damage; the test also bounds the loop.
      if (at + 4 > info.dataStart || !ReadAt(*package, at, pair, 4)) {
        platform::AfxMessageBox(G(" 原包数据错!"));
        return result;
      }
      std::uint16_t offset = static_cast<std::uint16_t>(GetLe(pair, 2));
      std::uint16_t length = static_cast<std::uint16_t>(GetLe(pair + 2, 2));
      at += 4;
      if (length == 0) {
        if (offset != info.dataStart) {
          platform::AfxMessageBox(G(" 原包数据错!"));
          return result;
        }
        break;
      }
      extents.emplace_back(offset, length);
    }
  }
  extents.emplace_back(info.dataStart, info.directoryStart - info.dataStart);

  // A plain package in one volume is read in place, with offsets counted from its data start.
  // Otherwise data and dataStart are switched below to the joined copy, which begins at 0.
  CFile* data = package.get();
  std::int64_t dataStart = info.dataStart;
  CFile temp;
  std::optional<fs::path> tempPath;
  struct TempRemover {
    // Holds a pointer because the path is set only later, and not at all if no temporary file is
    // needed.
    std::optional<fs::path>* p;
    ~TempRemover() {
      if (*p) {
        std::error_code e;
        fs::remove(**p, e);
      }
    }
  } remover{&tempPath};
  if (selfExtracting || !info.nextVolume.empty()) {
    tempPath = MakeTempFile();
    if (!tempPath || !OpenFile(temp, *tempPath, CFile::modeCreate | CFile::modeReadWrite)) {
      platform::AfxMessageBox(G("无法创建临时文件:\n\n") + (tempPath ? tempPath->string() : std::string("EFAD")) +
                              G("\n\n解压失败!"));
      return result;
    }
    try {
      std::vector<std::uint8_t> piece(kPiece);
      for (auto [offset, length] : extents) {
        // With a count of 0 this merely moves the file to the start of the extent.
        if (!ReadAt(*package, offset, piece.data(), 0)) continue;
        std::int64_t left = length;
        while (left > 0) {
          std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, left));
          std::size_t got = ReadFull(*package, piece.data(), want);
          if (got == 0) break;
          temp.Write(piece.data(), got);
          left -= static_cast<std::int64_t>(got);
        }
      }
      // Taken before the package is closed; volumes that have a successor must be as long as this
      // one.
      const std::int64_t volume0Length = static_cast<std::int64_t>(package->GetLength());
      package->Close();
      std::string current = info.nextVolume;
      // Volumes already read are remembered by their resolved paths, so a volume that names itself
      // or an earlier one cannot make the loop endless.
      std::set<fs::path> seen{Canonical(path)};
      while (!current.empty()) {
        // A recorded name that is not a plain file name is dropped. The path is then only a
        // folder, and the user can be asked for the file.
        std::string volumePath = FolderOf(packagePath) + (IsSafeEntryName(current) ? current : std::string());
        CFile volume;
        std::uint8_t last[4];
        std::int64_t length = 0, dataEnd = 0;
        std::string next;
        bool found = false;
        // A volume that cannot be opened or does not belong to this package
        // is asked for again, a bounded number of times.
        for (int tries = 0; tries < 16 && !found; ++tries) {
          if (tries > 0 || !OpenFile(volume, DiskPath(volumePath), CFile::modeRead)) {
            std::optional<std::string> answer;
            if (hooks.askVolumePath) answer = hooks.askVolumePath(volumePath);
            else answer = platform::CurrentPrompter().InputBox(G("请确定压缩包的下一个子包文件名:"), "", volumePath);
            if (!answer) return result;
            volumePath = *answer;
            if (!OpenFile(volume, DiskPath(volumePath), CFile::modeRead)) continue;
          }
          // The last 4 bytes hold the name length and the checksum. They are read before anything
          // is copied, so a volume that does not fit leaves no data in the temporary file.
          length = static_cast<std::int64_t>(volume.GetLength());
          if (seen.count(Canonical(DiskPath(volumePath))) || !ReadAt(volume, length - 4, last, 4)) {
            volume.Close();
            continue;
          }
          std::size_t n = last[0] | (last[1] << 8);
          next.clear();
          if (n == 0) {
            std::uint8_t fill = 0;
            if (!ReadAt(volume, length - 5, &fill, 1) || length - 5 - fill < 0) {
              volume.Close();
              continue;
            }
            // In the last volume the data end before the 4 closing bytes, the count byte and the
            // extra bytes: a length of 5000 with 3 extra bytes gives 4992.
            dataEnd = length - 4 - 1 - fill;
          } else {
            // Names in a chain differ only in their last two characters, so their lengths must
            // agree, and a volume with a successor is as long as volume 0. Otherwise it belongs to
            // another package.
            if (n != current.size() || length != volume0Length || length - 4 - static_cast<std::int64_t>(n) < 0) {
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
          found = true;
        }
        if (!found) {
          platform::AfxMessageBox(volumePath + G(" 原包数据错!"));
          return result;
        }
        seen.insert(Canonical(DiskPath(volumePath)));
        if (hooks.showStatus) hooks.showStatus(G("正在读取并校验文件 ") + volumePath);
        VerifyVolume(volume, static_cast<std::uint16_t>(last[2] | (last[3] << 8)), volumePath, temp, dataEnd);
        if (hooks.showStatus) hooks.showStatus({});
        volume.Close();
        current = next;
      }
    } catch (const platform::CFileException&) {
      platform::AfxMessageBox(G("无法创建临时文件:\n\n") + tempPath->string() + G("\n\n解压失败!"));
      return result;
    }
    data = &temp;
    dataStart = 0;
  }

  progress->SetStatus(1, Format("%d 个文件共 %d 字节", {result.selectedFiles, result.selectedBytes}));
  SameNamePolicy policy = SameNamePolicy::Ask;
  std::string base = target;
  NormalizeFolderPath(base, 2);
  const fs::path targetDisk = DiskPath(target);
  int topLevel = 0, topCount = 0;
  int fileNumber = 0;
  std::int64_t handled = 0;
  for (int i = 1; i <= list.GetLastIndex() && policy != SameNamePolicy::Stopped; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    // Counted before the selection is tested, so the figures describe the top level of the package
    // and not the user's choice.
    if (e.parent == 0) {
      if (topCount++ == 0) topLevel = i;
    }
    if (!(e.flags & kPkgSelected)) continue;
    // Every part of the path must be a plain name: nothing from the package
    // may reach outside the target folder.
    bool safe = true;
    // Climbs to the root without testing it, because the root's name is a path from the computer
    // where the package was made and is not used for the target.
    for (int j = i; j > 0 && safe; j = list.GetEntry(j).parent) safe = IsSafeEntryName(list.GetEntry(j).name);
    std::string entryPath = base + list.GetEntryPath(i, true);
    // Names that pass may still lead through a link that exists in the target folder, so the
    // resolved location is compared as well.
    if (safe) safe = InsideFolder(DiskPath(entryPath).parent_path(), targetDisk);
    if (e.flags & kPkgFolder) {
      if (safe) {
        // Creates one level only. The folder above has a smaller index, so if it is selected its
        // turn came earlier.
        std::error_code ec;
        fs::create_directory(DiskPath(entryPath), ec);
      }
      continue;
    }
    ++fileNumber;
    if (!safe) {
      int line = progress->AddLine(entryPath);
      progress->SetLine(line, entryPath + G(" 文件名非法，未释放!"));
    } else {
      try {
        ExtractPackageEntry(entryPath, *data, list, i, key, progress, policy, result.counters, dataStart, fileNumber,
                            hooks.askSameName);
      } catch (const platform::CFileException&) {}
    }
    // Failed and skipped entries are counted too, so the bar still reaches its end.
    handled += e.size;
    progress->SetBar(1, platform::MulDiv(handled, 100, std::max<std::int64_t>(result.selectedBytes, 1)));
  }
  const UnpackCounters& c = result.counters;
  progress->SetStatus(4, Format("与原文件相同 %d 个", {c.same}));
  progress->SetStatus(2, Format("新建 %d 个，覆盖 %d 个", {c.created, c.overwritten}));
  // What was selected but is in none of the four counters was skipped or failed.
  progress->SetStatus(3, Format("改名 %d 个,失败或未释放 %d 个",
                                {c.renamed, result.selectedFiles - c.created - c.overwritten - c.renamed - c.same}));
  progress->Finish();
  result.released = true;
  result.explorePath = base;
  if (topCount == 1 && IsSafeEntryName(list.GetEntry(topLevel).name))
    result.explorePath += list.GetEntryPath(topLevel, true) + "/";
  if (hooks.explore) hooks.explore(result.explorePath);
  return result;
}

}  // namespace document
