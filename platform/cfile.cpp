/*
 * Puts the system's calls on a descriptor behind a file object whose failures travel as
 * exceptions. Open reports a failed open by its result and an optional error object; on a file
 * that is not open, reading, writing and positioning throw invalidFile. Error numbers are first
 * sorted into a few causes. The in-memory variant keeps its own position over a byte vector and
 * uses no descriptor.
 */
#include "platform/cfile.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

CFileException::Cause CauseOf(int err) {
  switch (err) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS: return CFileException::accessDenied;
    case ENOSPC:
    case EDQUOT: return CFileException::diskFull;
    default: return CFileException::generic;
  }
}

}  // namespace

CFileException::CFileException(Cause cause, std::string fileName, int osError)
    : std::runtime_error("file error " + std::to_string(cause) + ": " + fileName),
      m_cause(cause),
      m_strFileName(std::move(fileName)),
      m_lOsError(osError) {}

// A failing close is ignored here, since an exception leaving a destructor would end the program;
// only Close reports it.
CFile::~CFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool CFile::Open(const std::filesystem::path& path, unsigned flags, CFileException* error) {
  // A descriptor still held is given up first, so a failed open leaves the object closed.
  if (fd_ >= 0) Abort();
  int oflags = O_CLOEXEC;
  // modeRead is zero and cannot be tested as a bit, so reading is what remains when neither write
  // flag is set.
  if (flags & modeReadWrite) oflags |= O_RDWR;
  else if (flags & modeWrite) oflags |= O_WRONLY;
  else oflags |= O_RDONLY;
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  // The program's work files are for the user alone; other new files get
  // what the file-creation mask leaves of read and write for everybody.
  const mode_t mode = (flags & modeCreate) && IsInTempFolder(path) ? 0600 : 0666;
  int fd;
  do {
    fd = ::open(path.c_str(), oflags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error) *error = CFileException(CauseOf(errno), path.string(), errno);
    return false;
  }
  // The system opens a folder for reading without an error, so it is turned away here, before fd_
  // is set.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (error) *error = CFileException(CFileException::accessDenied, path.string(), EISDIR);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void CFile::Throw(CFileException::Cause cause, int osError) const {
  throw CFileException(cause, path_.string(), osError);
}

void CFile::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Forgotten before the close, so that a throw leaves the object closed and the destructor does
  // not close the same number again.
  fd_ = -1;
  if (::close(fd) != 0) Throw(CauseOf(errno), errno);
}

void CFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::size_t CFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) Throw(CFileException::invalidFile, EBADF);
  auto* p = static_cast<char*>(buffer);
  std::size_t got = 0;
  // One read may return less than asked, so this goes on until the buffer is full or the file
  // ends; a short count therefore means the end.
  while (got < size) {
    ssize_t n = ::read(fd_, p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(CauseOf(errno), errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void CFile::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0) Throw(CFileException::invalidFile, EBADF);
  const auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(CauseOf(errno), errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void CFile::Flush() {
  // EINVAL and EROFS mean that the descriptor cannot be synced, which is not taken as a failure; a
  // closed file is passed over silently.
  if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Throw(CauseOf(errno), errno);
}

std::uint64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
  if (fd_ < 0) Throw(CFileException::invalidFile, EBADF);
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) Throw(CFileException::badSeek, errno);
  return static_cast<std::uint64_t>(r);
}

std::uint64_t CFile::GetPosition() const {
  if (fd_ < 0) Throw(CFileException::invalidFile, EBADF);
  off_t r = ::lseek(fd_, 0, SEEK_CUR);
  if (r < 0) Throw(CFileException::badSeek, errno);
  return static_cast<std::uint64_t>(r);
}

std::uint64_t CFile::GetLength() const {
  if (fd_ < 0) Throw(CFileException::invalidFile, EBADF);
  struct stat st;
  if (::fstat(fd_, &st) != 0) Throw(CauseOf(errno), errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void CFile::SetLength(std::uint64_t length) {
  if (fd_ < 0) Throw(CFileException::invalidFile, EBADF);
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) Throw(CauseOf(errno), errno);
}

std::size_t CMemFile::Read(void* buffer, std::size_t size) {
  // Seek may have put the position past the end, where the subtraction below would wrap around.
  if (pos_ >= data_.size()) return 0;
  const std::size_t n = std::min(size, data_.size() - pos_);
  if (n == 0) return 0;  // a read of nothing may come with no buffer
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void CMemFile::Write(const void* buffer, std::size_t size) {
  if (size == 0) return;
  // Growing fills any gap with zeros: with 10 bytes held and the position at 12, writing 3 makes
  // 15, and bytes 10 and 11 are zero.
  if (pos_ + size > data_.size()) data_.resize(pos_ + size);
  std::memcpy(data_.data() + pos_, buffer, size);
  pos_ += size;
}

std::uint64_t CMemFile::Seek(std::int64_t offset, SeekPosition from) {
  std::int64_t base = from == begin     ? 0
                      : from == current ? static_cast<std::int64_t>(pos_)
                                        : static_cast<std::int64_t>(data_.size());
  std::int64_t target = base + offset;
  if (target < 0) throw CFileException(CFileException::badSeek, "<memory>");
  pos_ = static_cast<std::size_t>(target);
  return pos_;
}

void CMemFile::SetLength(std::uint64_t length) {
  data_.resize(static_cast<std::size_t>(length));
  // After a cut the position moves back to the new end; growing leaves it alone.
  if (pos_ > data_.size()) pos_ = data_.size();
}

}  // namespace platform
