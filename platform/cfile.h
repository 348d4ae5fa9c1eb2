// A binary file with the programs' classic interface: opened by mode flags,
// read, written and positioned, failures thrown as CFileException (callers
// that must not throw catch it at the operation's edge, as SafeWrite does).
// CMemFile is the same interface over a growable byte buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class CFileException : public std::runtime_error {
 public:
  enum Cause {
    none = 0,
    generic,
    fileNotFound,
    badPath,
    accessDenied,
    invalidFile,
    diskFull,
    endOfFile,
    badSeek,
  };
  CFileException(Cause cause, std::string fileName, int osError = 0);
  Cause m_cause;
  std::string m_strFileName;
  int m_lOsError;
};

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    shareDenyNone = 0x0040,  // accepted, no effect here
    shareDenyWrite = 0x0020,
    shareExclusive = 0x0010,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens the file; false (and the cause in *error when given) on failure.
  virtual bool Open(const std::filesystem::path& path, unsigned flags, CFileException* error = nullptr);
  virtual void Close();
  // Closes without throwing, whatever state the file is in.
  virtual void Abort();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to size bytes; returns the count read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t size);
  virtual void Write(const void* buffer, std::size_t size);
  virtual void Flush();
  virtual std::uint64_t Seek(std::int64_t offset, SeekPosition from);
  std::uint64_t SeekToBegin() { return Seek(0, begin); }
  std::uint64_t SeekToEnd() { return Seek(0, end); }
  virtual std::uint64_t GetPosition() const;
  virtual std::uint64_t GetLength() const;
  virtual void SetLength(std::uint64_t length);
  const std::filesystem::path& GetFilePath() const { return path_; }

 protected:
  [[noreturn]] void Throw(CFileException::Cause cause, int osError) const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  explicit CMemFile(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
  bool Open(const std::filesystem::path&, unsigned, CFileException* = nullptr) override { return true; }
  void Close() override {}
  void Abort() override {}
  std::size_t Read(void* buffer, std::size_t size) override;
  void Write(const void* buffer, std::size_t size) override;
  void Flush() override {}
  std::uint64_t Seek(std::int64_t offset, SeekPosition from) override;
  std::uint64_t GetPosition() const override { return pos_; }
  std::uint64_t GetLength() const override { return data_.size(); }
  void SetLength(std::uint64_t length) override;
  const std::vector<std::uint8_t>& Data() const { return data_; }
  std::vector<std::uint8_t> Detach() {
    pos_ = 0;
    return std::move(data_);
  }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace platform
