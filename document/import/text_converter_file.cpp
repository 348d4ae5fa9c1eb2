#include "document/import/text_converter_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/text_converter.h"

namespace document {

TextConverterFile::TextConverterFile(platform::TextConverter& converter, int readAhead) : converter_(converter) {
  if (readAhead >= 1) readAhead_.resize(static_cast<std::size_t>(readAhead));
}

TextConverterFile::~TextConverterFile() {
  cancel_ = true;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool TextConverterFile::IsFormatCorrect(const std::filesystem::path& file, std::string_view extension) {
  return converter_.IsFormatCorrect(file, extension);
}

bool TextConverterFile::Open(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  if (std::filesystem::file_size(file, ec) == 0 && !ec) return true;  // nothing to convert
  if (started_) return false;
  started_ = true;
  finished_ = false;
  if (convertOnCallingThread) {
    // The whole RTF becomes the transfer buffer's content.
    transfer_.clear();
    Work(file);
    transferCount_ = transfer_.size();
    transferTaken_ = 0;
    return true;
  }
  transfer_.assign(kTransferSize, 0);
  worker_ = std::thread([this, file] { Work(file); });
  return true;
}

void TextConverterFile::Work(std::filesystem::path file) {
  std::string message;
  platform::ConversionOptions options;
  options.textCharacterSet = textCharacterSet;
  options.cancel = &cancel_;
  // Each piece of the converter's RTF goes through the transfer buffer, in
  // turns each taken whole by the reading side before the next.
  const auto hand = [this](std::string_view rtf) {
    std::unique_lock lock(mutex_);
    if (convertOnCallingThread) {
      transfer_.insert(transfer_.end(), rtf.begin(), rtf.end());
      return true;
    }
    for (std::size_t at = 0; at < rtf.size();) {
      changed_.wait(lock, [this] { return stop_ || transferTaken_ == transferCount_; });
      if (stop_) return false;
      const std::size_t n = std::min(kTransferSize, rtf.size() - at);
      std::memcpy(transfer_.data(), rtf.data() + at, n);
      transferCount_ = n;
      transferTaken_ = 0;
      at += n;
      changed_.notify_all();
    }
    return true;
  };
  const bool ok = converter_.ConvertToRtfPieces(file, options, hand, message);
  std::unique_lock lock(mutex_);
  if (ok) {
    if (!stop_) changed_.wait(lock, [this] { return stop_ || transferTaken_ == transferCount_; });
  } else {
    failed_ = true;
    message_ = message;
  }
  finished_ = true;
  changed_.notify_all();
}

std::size_t TextConverterFile::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t copied = 0;
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return transferTaken_ != transferCount_ || finished_; };
  while (copied < count) {
    // whileWaiting runs once an interval has passed since it last ran,
    // whether the reader waits or takes pieces as fast as they come; a
    // piece handed over meanwhile is seen at once: the wait tests the state
    // before it sleeps, and wakes with the worker's notify.
    for (;;) {
      if (whileWaiting && std::chrono::steady_clock::now() - lastWaiting_ >= kWaitingInterval) {
        lock.unlock();
        whileWaiting();
        lock.lock();
        lastWaiting_ = std::chrono::steady_clock::now();
      }
      if (changed_.wait_for(lock, kWaitingInterval, ready)) break;
    }
    if (transferTaken_ == transferCount_) {
      // The worker has ended.
      if (failed_) throw std::runtime_error(message_);
      break;
    }
    const std::size_t n = std::min(count - copied, transferCount_ - transferTaken_);
    std::memcpy(out + copied, transfer_.data() + transferTaken_, n);
    transferTaken_ += n;
    copied += n;
    if (transferTaken_ == transferCount_) changed_.notify_all();
  }
  return copied;
}

std::uint8_t TextConverterFile::ReadByte() {
  if (readAhead_.empty()) {
    endReached_ = true;
    return 26;
  }
  if (available_ == 0) {
    try {
      if (position_ == 0) {
        available_ = Read(readAhead_.data(), readAhead_.size());
      } else {
        // The last byte stays in front, so that one UnreadByte works across
        // a refill.
        readAhead_[0] = readAhead_[position_ - 1];
        available_ = Read(readAhead_.data() + 1, readAhead_.size() - 1);
        position_ = 1;
      }
    } catch (const std::runtime_error&) {
      available_ = 0;
    }
    if (available_ == 0) {
      endReached_ = true;
      return 26;
    }
  }
  --available_;
  return readAhead_[position_++];
}

void TextConverterFile::UnreadByte() {
  if (readAhead_.empty() || endReached_ || position_ == 0) return;
  --position_;
  ++available_;
}

}  // namespace document
