// A foreign-format file read as RTF through the program's text converter:
// the conversion runs on a worker thread, which hands the RTF to the
// reading side in pieces through a 4096-byte transfer buffer; the reading
// side takes the bytes one at a time with one byte of push-back, as the RTF
// reader wants them, and ends with 26.
//
// While the reading side reads it calls `whileWaiting` every
// kWaitingInterval, so that a window program can keep its windows painted
// (and take a cancel); a piece that comes is taken at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/import/rtf_reader.h"

namespace platform {
class TextConverter;
}

namespace document {

class TextConverterFile : public RtfByteSource {
 public:
  static constexpr std::size_t kTransferSize = 4096;
  static constexpr std::chrono::milliseconds kWaitingInterval{20};

  // Reads through `converter`; `readAhead` bytes of read-ahead for ReadByte
  // (none below 1: ReadByte then gives 26 at once).
  TextConverterFile(platform::TextConverter& converter, int readAhead);
  // Cancels a running conversion and lets it end.
  ~TextConverterFile() override;
  TextConverterFile(const TextConverterFile&) = delete;
  TextConverterFile& operator=(const TextConverterFile&) = delete;

  // Whether the converter reads the file as the format of its extension.
  bool IsFormatCorrect(const std::filesystem::path& file, std::string_view extension);
  // Starts the conversion of an existing file; false when it cannot be
  // opened. An empty file starts nothing and reads as empty.
  bool Open(const std::filesystem::path& file);
  // Copies up to `count` RTF bytes; fewer only at the end. Throws
  // std::runtime_error (with the converter's message) when the conversion
  // failed.
  std::size_t Read(void* buffer, std::size_t count);
  // The next byte, or 26 at the end (also after a failure; Failed() tells).
  std::uint8_t ReadByte() override;
  void UnreadByte() override;

  // Ends the running conversion at once (from the reading side, e.g. from
  // whileWaiting): it fails with the converter's cancelled message.
  void Cancel() { cancel_ = true; }
  bool Cancelled() const { return cancel_; }

  bool Failed() const { return failed_; }
  // The converter's message when it failed (GBK).
  const std::string& Message() const { return message_; }
  bool EndReached() const { return endReached_; }

  std::function<void()> whileWaiting;
  // Set before Open: the conversion runs to its end inside Open, on the
  // calling thread, and its RTF is held whole for the reading side, which
  // then never waits. For readers that have no window to keep painted and
  // convert many small files one after the other.
  bool convertOnCallingThread = false;
  // The character set of a text file that names none itself (set before
  // Open): see platform::ConversionOptions.
  std::string textCharacterSet;

 private:
  void Work(std::filesystem::path file);

  platform::TextConverter& converter_;
  std::vector<std::uint8_t> readAhead_;
  std::size_t available_ = 0;
  std::size_t position_ = 0;
  bool endReached_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> transfer_;
  std::size_t transferCount_ = 0;  // bytes waiting in the transfer buffer
  std::size_t transferTaken_ = 0;  // of those, taken by the reading side
  bool finished_ = true;
  bool started_ = false;
  bool failed_ = false;
  bool stop_ = false;
  std::atomic<bool> cancel_{false};
  std::chrono::steady_clock::time_point lastWaiting_ = std::chrono::steady_clock::now();
  std::string message_;
  std::thread worker_;
};

}  // namespace document
