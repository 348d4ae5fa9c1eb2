/*
 * Writes files under temporary names and moves them into place, and keeps an index of a folder's
 * names in memory. An OutputFile gathers bytes in a buffer and holds on to its first error;
 * Write(), Finish() and Rename() work in that order only. OutputSet drives these steps for several
 * files, finishing them all before it renames the first. The listings form a chain from g_listing
 * through outer_, and a rename that succeeds reports its name there, so that later lookups in the
 * folder find the new file.
 */
#include "zentrix/frontend/job_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files.h"
#include "zentrix/frontend/record_file.h"

namespace zentrix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// Reads errno, so it has to be called straight after the call that failed.
std::error_code LastError() { return {errno, std::generic_category()}; }

// The temporary file stands in the folder of its final name, so the rename stays within one file
// system. Process id and counter keep the names apart, as in "sjzl.dat.tmp4711_0".
fs::path TempPathFor(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  return tmp;
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z and stay as they are.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

FolderListing* g_listing = nullptr;

// Works on the text of the path alone: "job/./a" and "job/a" give one key, but a symbolic link is
// not followed. An empty folder, the parent of a bare file name, counts as ".".
std::string FolderKey(const fs::path& folder) {
  fs::path p = folder.empty() ? fs::path(".") : folder;
  return p.lexically_normal().native();
}

}  // namespace

// ---- OutputFile --------------------------------------------------------------

OutputFile::OutputFile(fs::path path, Durability durability)
    : path_(std::move(path)), temp_(TempPathFor(path_)), durability_(durability) {
  // O_EXCL refuses a name that already exists instead of writing into that file.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = LastError();
  // The buffer grows with what is written: most outputs are a few lines.
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Drain() {
  if (!error_) error_ = platform::WriteAllToDescriptor(fd_, buffer_);
  // Emptied after a failure too; the error stays in error_ and no later write gets through.
  buffer_.clear();
  return !error_;
}

bool OutputFile::Write(std::string_view bytes) {
  if (error_ || finished_) {
    if (!error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // With 60000 bytes waiting, a piece of 10000 would reach 70000, over the limit of 65536: the
  // 60000 go out first and the 10000 start a new buffer.
  if (buffer_.size() + bytes.size() < kBufferSize) {
    buffer_.append(bytes);
    return true;
  }
  // A large piece goes to the file as it is, after what was buffered.
  if (!Drain()) return false;
  if (bytes.size() < kBufferSize) {
    buffer_.append(bytes);
    return true;
  }
  error_ = platform::WriteAllToDescriptor(fd_, bytes);
  return !error_;
}

bool OutputFile::Finish() {
  // A second call writes nothing and gives the state of the file again.
  if (finished_) return !error_;
  finished_ = true;
  if (!error_) Drain();
  if (!error_ && durability_ == Durability::Kept && ::fsync(fd_) != 0) error_ = LastError();
  if (fd_ >= 0) {
    // Closing can still report a failed write, so its result counts unless an earlier error is
    // kept.
    if (::close(fd_) != 0 && !error_) error_ = LastError();
    fd_ = -1;
  }
  // Swapping gives the memory back, which clear() need not do; a set holds its finished files
  // until it ends.
  std::string().swap(buffer_);
  return !error_;
}

bool OutputFile::Rename() {
  if (!finished_ || error_ || renamed_) return false;
  std::error_code ec;
  fs::rename(temp_, path_, ec);
  if (ec) {
    error_ = ec;
    return false;
  }
  renamed_ = true;
  NoteAdded(path_);
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Marks the descriptor as closed, so that the destructor, which comes here again, does not
    // close it twice.
    fd_ = -1;
  }
  // After a rename the temporary name no longer exists and the file belongs to the user.
  if (!renamed_) {
    std::error_code ignore;
    fs::remove(temp_, ignore);
  }
  finished_ = true;
}

// ---- OutputSet ----------------------------------------------------------------

OutputSet::~OutputSet() {
  if (!committed_)
    for (auto& f : files_) f->Abandon();
}

OutputFile& OutputSet::Add(const fs::path& folder, std::string_view name, Durability durability) {
  files_.push_back(std::make_unique<OutputFile>(FileInFolder(folder, name), durability));
  return *files_.back();
}

bool OutputSet::Commit() {
  bool whole = true;
  // Finish() stands before "&& whole" so that it runs for each file, even after one has failed.
  for (auto& f : files_) whole = f->Finish() && whole;
  // A folder standing where a file goes would refuse its rename after the
  // others had taken their names: it fails the set before any rename.
  for (auto& f : files_) {
    std::error_code ec;
    if (fs::is_directory(f->Path(), ec)) whole = false;
  }
  if (whole) {
    // Here "whole" stands first: after a failed rename no further file is renamed.
    for (auto& f : files_) whole = whole && f->Rename();
  }
  if (!whole) {
    for (auto& f : files_) f->Abandon();
    return false;
  }
  committed_ = true;
  return true;
}

bool WriteWholeFile(const fs::path& folder, std::string_view name, std::string_view bytes, Durability durability) {
  OutputSet set;
  // The result of Write() can be dropped because the file keeps its error and Commit() reports it.
  set.Add(folder, name, durability).Write(bytes);
  return set.Commit();
}

// ---- FolderListing -------------------------------------------------------------

FolderListing::FolderListing(fs::path folder) : folder_(std::move(folder)), outer_(g_listing) {
  canonical_ = FolderKey(folder_);
  std::error_code ec;
  for (fs::directory_iterator it(folder_.empty() ? fs::path(".") : folder_, ec), end; !ec && it != end;
       it.increment(ec))
    Added(it->path().filename().native());
  g_listing = this;
}

// Puts back the listing that was in force before; listings must therefore end in the reverse order
// of their making.
FolderListing::~FolderListing() { g_listing = outer_; }

FolderListing* FolderListing::For(const fs::path& folder) {
  // A run names its folder the way it was given, nearly always: that path
  // is found as it is, and only another spelling is brought to its normal
  // form (once, whatever the number of listings).
  std::optional<std::string> key;
  for (FolderListing* l = g_listing; l; l = l->outer_) {
    if (l->folder_.native() == folder.native()) return l;
    if (!key) key = FolderKey(folder);
    if (l->canonical_ == *key) return l;
  }
  return nullptr;
}

std::optional<std::string> FolderListing::Find(std::string_view utf8Name) const {
  auto [from, to] = names_.equal_range(LowerAscii(utf8Name));
  if (from == to) return std::nullopt;
  for (auto it = from; it != to; ++it)
    if (it->second == utf8Name) return it->second;
  // Without an exact match the spelling noted first wins, as a multimap keeps equal keys in the
  // order of insertion.
  return from->second;
}

std::vector<std::string> FolderListing::Names() const {
  std::vector<std::string> out;
  out.reserve(names_.size());
  for (const auto& [key, name] : names_) out.push_back(name);
  return out;
}

void FolderListing::Added(const std::string& utf8Name) {
  // A file that replaces one of the same name is reported again; the check keeps the name from
  // standing twice.
  auto [from, to] = names_.equal_range(LowerAscii(utf8Name));
  for (auto it = from; it != to; ++it)
    if (it->second == utf8Name) return;
  names_.emplace(LowerAscii(utf8Name), utf8Name);
}

void FolderListing::Removed(const std::string& utf8Name) {
  auto [from, to] = names_.equal_range(LowerAscii(utf8Name));
  for (auto it = from; it != to; ++it) {
    if (it->second == utf8Name) {
      // Erasing makes the iterator invalid, so the loop has to be left here.
      names_.erase(it);
      return;
    }
  }
}

void NoteAdded(const fs::path& path) {
  if (FolderListing* l = FolderListing::For(path.parent_path())) l->Added(path.filename().native());
}

void NoteRemoved(const fs::path& path) {
  if (FolderListing* l = FolderListing::For(path.parent_path())) l->Removed(path.filename().native());
}

}  // namespace zentrix
