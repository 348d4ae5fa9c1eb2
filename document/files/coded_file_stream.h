// The one buffered byte stream through which the programs read and write
// their own files on top of an already opened CFile: a read buffer with one
// byte of push-back, line reading with the programs' line-end conventions,
// and block coding in one of three modes (0 plain, 8 LZHUF blocks, any
// other value DOS-compatible blocks; the programs use 6).
//
// The stream owns neither the file nor its position: callers open, seek and
// close the file; after every seek they call DiscardBuffer.
//
// Mode-8 block on disk (16-bit values little-endian): the block of
// LzhufEncoder::EncodeBlock, then BlockChecksum16 of all its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/files/line_scan.h"
#include "platform/cfile.h"

namespace document {

class LzhufEncoder;
class LzhufDecoder;

inline constexpr unsigned kCodingPlain = 0;
inline constexpr unsigned kCodingDos = 6;
inline constexpr unsigned kCodingLzhuf = 8;

// Line results of the line readers.
inline constexpr int kLineHard = 0;
inline constexpr int kLineSoft = 1;
inline constexpr int kLineNone = -1;

// The longest line ReadTextLine and ReadCodedLine deliver.
inline constexpr std::size_t kMaxReadLine = 2008;
// The line-end argument of WriteLine that writes no line end.
inline constexpr int kNoLineEnd = 9999;

// Writes through the file and reports a file error as false (never throws).
bool SafeWrite(platform::CFile& file, const void* data, std::size_t count);

// Free bytes on the file system of the path, at most 0x7FFFFFFF; 1 when
// they cannot be found.
std::int32_t GetFreeDiskBytes(const std::filesystem::path& path);

class CodedFileStream {
 public:
  CodedFileStream(int bufferSize, platform::CFile* file, unsigned codingMode = kCodingPlain);
  CodedFileStream(int bufferSize, platform::CFile* file, unsigned codingMode, std::span<const std::uint8_t, 16> key);
  // Does not write pending data: writers call Flush first.
  ~CodedFileStream();
  CodedFileStream(const CodedFileStream&) = delete;
  CodedFileStream& operator=(const CodedFileStream&) = delete;

  void SetCoding(unsigned codingMode, std::span<const std::uint8_t, 16> key);
  unsigned CodingMode() const { return mode_; }
  // Empties the buffer and clears the end flag; used after every seek.
  void DiscardBuffer();
  // Where the next byte comes from: the file position less what the buffer
  // still holds (plain mode).
  std::uint64_t ReadPosition() const;

  // Next byte of the file, never decoded; 0x1A at the end.
  std::uint8_t ReadRawByte();
  // Next decoded byte; 0x1A at the end or after a damaged block.
  std::uint8_t ReadByte();
  // Up to count decoded bytes; fewer at the end.
  std::size_t Read(void* destination, std::size_t count);
  void UngetByte();

  // One GBK line of at most 2008 bytes from the raw bytes into out: 0 hard
  // line end, 1 soft, -1 nothing left (out then unchanged).
  int ReadTextLine(std::string& out, bool oldSoftReturns);
  // The same rules over the decoded bytes, old-form soft returns always on.
  int ReadCodedLine(std::string& out);
  // UTF-16LE straight from the file, converted to GBK; the line ends soft
  // once at least maxBytes are stored.
  int ReadUtf16Line(std::string& out, std::size_t maxBytes);

  // Plain mode: straight to the file. Coded modes: collected and written
  // block by block. A failure is kept and reported by Flush.
  void Write(const void* source, std::size_t count);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Codes and writes what was collected. False when any write of this
  // stream has failed so far (a full disk never passes for a saved file).
  bool Flush();
  // Straight to the file. lineEnd < 0: text is a line-store line (its first
  // byte the line-end byte), written with CR LF, or CR CR when the byte's low
  // nibble is 0xD; 9999: no line end; 0: CR LF; other values CR CR.
  bool WriteLine(std::string_view text, int lineEnd);
  bool WriteEndMark();
  bool HasWriteError() const { return writeError_; }

  // Set once a read found no more data; cleared by DiscardBuffer and callers.
  int endFlag = 0;
  // Set by ReadTextLine when it met an old-form soft return 0x8D/0x8C 0x8A.
  int oldSoftReturnSeen = 0;
  // Set by the line readers when the line they gave ends soft because it
  // reached their length limit (the file's line goes on in the next one),
  // cleared for every other line end.
  bool lastLineSplit = false;
  // Set by ReadTextLine when the line it gave is the bytes lastLineScan
  // looked at, up to the control byte that ends them (none of them below
  // 0x20); cleared for a line read otherwise.
  bool lastLineScanned = false;
  LineScan lastLineScan;
  // Set when the last coded block read could not be delivered.
  int dataError = 0;

 private:
  std::size_t RefillRaw(std::size_t limit);
  bool RefillCoded();
  bool ReadLzhufBlock();
  bool ReadDosSubBlock(bool shortIsError);
  std::size_t KeepLastByte();
  void WriteCollected();
  void WriteLzhufBlocks(const std::uint8_t* from, std::size_t blocks, std::size_t blockSize);
  void WriteBytes(const void* data, std::size_t count);
  template <class Next>
  int ReadLine(std::string& out, bool oldSoftReturns, bool setFlag, Next next);

  std::vector<std::uint8_t> buffer_;
  std::size_t bufferSize_;
  std::size_t current_ = 0;
  std::size_t available_ = 0;
  unsigned mode_ = kCodingPlain;
  std::array<std::uint8_t, 16> key_{};
  std::vector<std::uint8_t> work_;
  std::unique_ptr<LzhufEncoder> encoder_;
  std::vector<std::unique_ptr<LzhufEncoder>> helperEncoders_;  // one per helper thread
  std::unique_ptr<LzhufDecoder> decoder_;
  platform::CFile* file_;
  bool writeError_ = false;
};

}  // namespace document
