#include "document/files/coded_file_stream.h"

#include <sched.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

#include "document/files/block_codecs.h"
#include "document/files/lzhuf.h"
#include "textcore/line_store.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/random.h"
#include "textcore/gbk_text.h"
#include "document/files/line_scan.h"
#include "textcore/gbk_units.h"

namespace document {

namespace {

constexpr std::uint8_t kEndByte = 0x1A;
constexpr std::size_t kPlainRefill = 2048;
// Room the DOS-compatible mode needs: a chunk with its spare bytes and the
// byte kept for push-back.
constexpr std::size_t kDosRoom = dosblock::kChunk + dosblock::kChunkSpare + 1;

// The processors this process may run on (at least 1): helper threads on
// a process held to one processor only take turns with it.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// Reads until count bytes came or the file ends; a file error ends it too.
std::size_t ReadFull(platform::CFile& file, std::uint8_t* to, std::size_t count) {
  std::size_t done = 0;
  try {
    while (done < count) {
      std::size_t n = file.Read(to + done, count - done);
      if (n == 0) break;
      done += n;
    }
  } catch (const platform::CFileException&) {}
  return done;
}

}  // namespace

bool SafeWrite(platform::CFile& file, const void* data, std::size_t count) {
  try {
    file.Write(data, count);
    return true;
  } catch (const platform::CFileException&) {
    return false;
  }
}

std::int32_t GetFreeDiskBytes(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path probe = path.empty() ? std::filesystem::path(".") : path;
  // A file about to be made: ask about the nearest folder that exists.
  while (!std::filesystem::exists(probe, ec)) {
    if (!probe.has_parent_path() || probe.parent_path() == probe) return 1;
    probe = probe.parent_path();
  }
  struct statvfs vfs {};
  if (::statvfs(probe.c_str(), &vfs) != 0) return 1;
  unsigned long long bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  // Counted in 512-byte sectors, 0x400000 of them or more is "plenty".
  if (bytes / 512 >= 0x400000ULL) return 0x7FFFFFFF;
  return static_cast<std::int32_t>(bytes);
}

CodedFileStream::CodedFileStream(int bufferSize, platform::CFile* file, unsigned codingMode)
    : bufferSize_(static_cast<std::size_t>(std::max(bufferSize, 4))), mode_(codingMode), file_(file) {
  buffer_.resize(std::max(bufferSize_, kDosRoom));
}

CodedFileStream::CodedFileStream(int bufferSize, platform::CFile* file, unsigned codingMode,
                                 std::span<const std::uint8_t, 16> key)
    : CodedFileStream(bufferSize, file, codingMode) {
  std::copy(key.begin(), key.end(), key_.begin());
}

CodedFileStream::~CodedFileStream() {
  platform::SecureWipe(key_.data(), key_.size());
  // Plain bytes of a coded file stay out of freed memory, also when the
  // stream was switched back to plain.
  if (mode_ != kCodingPlain || encoder_ || decoder_) {
    platform::SecureWipe(buffer_.data(), buffer_.size());
    platform::SecureWipe(work_.data(), work_.size());
  }
}

void CodedFileStream::SetCoding(unsigned codingMode, std::span<const std::uint8_t, 16> key) {
  mode_ = codingMode;
  std::copy(key.begin(), key.end(), key_.begin());
}

void CodedFileStream::DiscardBuffer() {
  available_ = 0;
  current_ = 0;
  endFlag = 0;
}

std::uint64_t CodedFileStream::ReadPosition() const {
  std::uint64_t position = 0;
  try {
    position = file_->GetPosition();
  } catch (const platform::CFileException&) {
    return 0;
  }
  return position >= available_ ? position - available_ : 0;
}

// Moves the last byte handed out to the buffer start so that it can be
// pushed back; returns where new bytes go.
std::size_t CodedFileStream::KeepLastByte() {
  if (current_ == 0) return 0;
  buffer_[0] = buffer_[current_ - 1];
  return 1;
}

std::size_t CodedFileStream::RefillRaw(std::size_t limit) {
  std::size_t keep = KeepLastByte();
  std::size_t want = std::min(limit, bufferSize_ - keep);
  std::size_t got = 0;
  try {
    got = file_->Read(buffer_.data() + keep, want);
  } catch (const platform::CFileException&) {
    got = 0;
  }
  current_ = keep;
  available_ = got;
  if (got == 0) endFlag = 1;
  return got;
}

std::uint8_t CodedFileStream::ReadRawByte() {
  if (available_ == 0 && RefillRaw(bufferSize_) == 0) {
    endFlag = 1;
    return kEndByte;
  }
  --available_;
  return buffer_[current_++];
}

bool CodedFileStream::ReadLzhufBlock() {
  if (!decoder_) decoder_ = std::make_unique<LzhufDecoder>();
  if (work_.empty()) work_.resize(bufferSize_);
  std::size_t keep = KeepLastByte();
  current_ = keep;
  available_ = 0;
  if (ReadFull(*file_, work_.data(), 2) < 2) return false;  // end of the blocks
  dataError = 1;
  int head = static_cast<std::int16_t>(platform::LoadLe16(work_.data()));
  if (head < 2) return false;
  std::size_t body = (head & 0x4000) ? static_cast<std::size_t>(head & 0x3FFF) : static_cast<std::size_t>(head) + 2;
  if (body > 0x4000 || body + 2 > work_.size()) return false;
  if (ReadFull(*file_, work_.data() + 2, body) < body) return false;
  std::uint8_t sum[2];
  if (ReadFull(*file_, sum, 2) < 2) return false;
  std::span<const std::uint8_t> block(work_.data(), body + 2);
  if (BlockChecksum16(block, 0) != platform::LoadLe16(sum)) return false;
  int plain = decoder_->DecodeBlock(block, std::span<std::uint8_t>(buffer_).subspan(keep), key_);
  if (plain < 0) return false;
  available_ = static_cast<std::size_t>(plain);
  dataError = 0;
  return plain > 0;
}

bool CodedFileStream::ReadDosSubBlock(bool shortIsError) {
  std::size_t keep = KeepLastByte();
  current_ = keep;
  available_ = 0;
  std::uint8_t* at = buffer_.data() + keep;
  if (ReadFull(*file_, at, 2) < 2) return false;  // end of the sub-blocks
  std::size_t total = static_cast<std::size_t>(platform::LoadLe16(at) & 0x1FFF);
  if (total < 2 || total > buffer_.size() - keep) {
    dataError = 1;
    return false;
  }
  if (ReadFull(*file_, at + 2, total - 2) < total - 2) {
    if (shortIsError) dataError = 1;
    return false;
  }
  int plain = DecodeDosSubBlock(std::span<std::uint8_t>(buffer_).subspan(keep), key_[0]);
  if (plain < 0) {
    dataError = 1;
    return false;
  }
  available_ = static_cast<std::size_t>(plain);
  return plain > 0;
}

bool CodedFileStream::RefillCoded() {
  // After the end (or a damaged block) nothing further is delivered until
  // the buffer is discarded or the caller clears the end flag.
  if (endFlag) return false;
  return mode_ == kCodingLzhuf ? ReadLzhufBlock() : ReadDosSubBlock(false);
}

std::uint8_t CodedFileStream::ReadByte() {
  if (mode_ == kCodingPlain) return ReadRawByte();
  if (available_ == 0) {
    RefillCoded();
    if (available_ == 0) {
      endFlag = 1;
      return kEndByte;
    }
  }
  --available_;
  return buffer_[current_++];
}

std::size_t CodedFileStream::Read(void* destination, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(destination);
  std::size_t done = 0;
  while (done < count) {
    if (available_ == 0) {
      if (mode_ == kCodingPlain) {
        if (RefillRaw(kPlainRefill) == 0) break;
      } else {
        if (!endFlag) {
          if (mode_ == kCodingLzhuf) ReadLzhufBlock();
          else ReadDosSubBlock(true);
        }
        if (available_ == 0) {
          endFlag = 1;
          break;
        }
      }
    }
    std::size_t n = std::min(available_, count - done);
    std::memcpy(to + done, buffer_.data() + current_, n);
    current_ += n;
    available_ -= n;
    done += n;
  }
  return done;
}

void CodedFileStream::UngetByte() {
  if (endFlag || current_ == 0) return;
  --current_;
  ++available_;
}

template <class Next>
int CodedFileStream::ReadLine(std::string& out, bool oldSoftReturns, bool setFlag, Next next) {
  std::string line;
  bool pendingLead = false;  // the last stored byte starts a pair
  auto store = [&](std::uint8_t b) {
    line.push_back(static_cast<char>(b));
    pendingLead = !pendingLead && textcore::IsTextLeadByte(b);
  };
  auto finish = [&](int result) {
    out = std::move(line);
    return result;
  };
  lastLineSplit = false;
  lastLineScanned = false;
  auto split = [&] {
    lastLineSplit = true;
    return finish(kLineSoft);
  };
  for (;;) {
    std::size_t room = kMaxReadLine - line.size();
    std::uint8_t c = next();
    // No room is left: the line goes on in the next piece, unless its own
    // end follows (a line just as long as the reader takes is one line, not
    // a piece and an empty line after it).
    if (room == 0 && c != 0x0A && c != 0x0D && c != 0x0C && c != kEndByte) {
      UngetByte();
      return split();
    }
    if (room == 1 && textcore::IsTextLeadByte(c) && !pendingLead) {
      // A character that does not fit starts the next piece.
      UngetByte();
      return split();
    }
    if (textcore::IsTextLeadByte(c) && oldSoftReturns) {
      std::uint8_t d = next();
      if (c == 0x8D || c == 0x8C) {
        if (d == 0x0A) return finish(kLineSoft);
        if (d == 0x8A) {
          if (setFlag) oldSoftReturnSeen = 1;
          return finish(kLineSoft);
        }
      } else if (d < 0x20) {
        UngetByte();
        continue;
      }
      store(c);
      // The end of the file is no byte of the pair.
      if (!(d == kEndByte && endFlag)) store(d);
      continue;
    }
    switch (c) {
      case kEndByte:
        if (line.empty()) return kLineNone;
        UngetByte();
        return finish(kLineHard);
      case 0x0C: {
        std::uint8_t d = next();
        if (d == kEndByte) {
          UngetByte();
          return finish(kLineHard);
        }
        if (d == 0x0A || d == 0x0D) return finish(kLineHard);
        UngetByte();
        continue;
      }
      case 0x0D: {
        std::uint8_t d = next();
        if (d == kEndByte) {
          UngetByte();
          return finish(kLineHard);
        }
        if (d == 0x0A) return finish(kLineHard);
        if (d == 0x0D) {
          std::uint8_t e = next();
          if (e != 0x0A && e != 0x0D) UngetByte();
          return finish(kLineSoft);
        }
        UngetByte();
        return finish(kLineHard);
      }
      case 0x0A: return finish(kLineHard);
      default:
        if (c == 0x09 || c >= 0x1B) store(c);
        continue;
    }
  }
}

int CodedFileStream::ReadTextLine(std::string& out, bool oldSoftReturns) {
  if (mode_ == kCodingPlain) {
    // The usual line: characters up to CR LF or LF, all in the buffer. It
    // is taken in one stretch; anything else (control bytes, a line that
    // runs past the buffer or is too long) is read byte by byte below.
    if (available_ == 0) RefillRaw(bufferSize_);
    const std::uint8_t* at = buffer_.data() + current_;
    const std::size_t limit = std::min(available_, kMaxReadLine - 1);
    const LineScan scan = ScanLine(at, limit);
    std::size_t n = scan.end;
    bool walk = false;
    if (oldSoftReturns && n < limit) {
      // Where old soft returns count, a two-byte character is taken whole.
      // The lead bytes just before the control byte are whole characters
      // when there is an even number of them; an odd number leaves a first
      // byte whose second byte is the control byte. Without a byte 0x8A
      // there is no old soft return; with one the characters are walked.
      if (((n - scan.leadRunStart) & 1) != 0) n = limit;  // no end found here
      else walk = scan.has8A;
    }
    if (walk) {
      n = 0;
      // One whose second byte is a control byte or that is an old soft
      // return is left to the byte-by-byte reading.
      while (n < limit && at[n] >= 0x20) {
        if (!textcore::IsTextLeadByte(at[n])) {
          ++n;
          continue;
        }
        const std::uint8_t d = n + 1 < limit ? at[n + 1] : 0;
        if (d < 0x20 || ((at[n] == 0x8C || at[n] == 0x8D) && d == 0x8A)) {
          n = limit;  // no end found here
          break;
        }
        n += 2;
      }
    }
    std::size_t end = 0;
    if (n < available_ && at[n] == 0x0A) end = 1;
    else if (n + 1 < available_ && at[n] == 0x0D && at[n + 1] == 0x0A) end = 2;
    if (end > 0 && n + 1 < kMaxReadLine) {
      out.assign(reinterpret_cast<const char*>(at), n);
      current_ += n + end;
      available_ -= n + end;
      lastLineSplit = false;
      lastLineScan = scan;
      lastLineScanned = true;
      return kLineHard;
    }
  }
  return ReadLine(out, oldSoftReturns, true, [this] { return ReadRawByte(); });
}

int CodedFileStream::ReadCodedLine(std::string& out) {
  return ReadLine(out, true, false, [this] { return ReadByte(); });
}

namespace {

// One UTF-16 unit as GBK: nothing, one byte (a unit below 0x80) or a pair.
// A unit that the code page gives as a single byte of 0x80 or above (the
// euro sign) has no character of its own in GBK text and is dropped.
struct GbkUnit {
  int size = 0;
  std::uint8_t bytes[2] = {0, 0};
};

GbkUnit ToGbkUnit(char16_t u) {
  GbkUnit g;
  if (u < 0x80) {  // ASCII is itself
    g.size = 1;
    g.bytes[0] = static_cast<std::uint8_t>(u);
    return g;
  }
  char out[2] = {0, 0};
  g.size = textcore::UnicodeCharToGbk(out, u);
  g.bytes[0] = static_cast<std::uint8_t>(out[0]);
  g.bytes[1] = static_cast<std::uint8_t>(out[1]);
  return g;
}

}  // namespace

int CodedFileStream::ReadUtf16Line(std::string& out, std::size_t maxBytes) {
  platform::CFile& file = *file_;
  struct Unit {
    std::size_t got;
    GbkUnit gbk;
  };
  // The units come from bytes read ahead, about as many as the longest
  // piece needs; what the line leaves unread (with an odd last byte of
  // the file) is given back to the file when the line ends, so that the
  // file stands right behind the line as when it is read a unit at a time.
  struct ReadAhead {
    platform::CFile& file;
    std::array<std::uint8_t, 4096> bytes;
    std::size_t at = 0;
    std::size_t have = 0;
    ~ReadAhead() {
      if (have == at) return;
      try {
        file.Seek(-static_cast<std::int64_t>(have - at), platform::CFile::current);
      } catch (const platform::CFileException&) {}
    }
  } ahead{file, {}};
  const std::size_t aheadBytes = maxBytes < ahead.bytes.size() / 2 - 4 ? 2 * maxBytes + 8 : ahead.bytes.size();
  auto readUnit = [&]() -> Unit {
    if (ahead.have - ahead.at < 2) {
      const std::size_t keep = ahead.have - ahead.at;
      if (keep > 0) ahead.bytes[0] = ahead.bytes[ahead.at];
      ahead.at = 0;
      ahead.have = keep + ReadFull(file, ahead.bytes.data() + keep, aheadBytes - keep);
      if (ahead.have < 2) return {ahead.have, {}};
    }
    const std::uint8_t* two = ahead.bytes.data() + ahead.at;
    ahead.at += 2;
    return {2, ToGbkUnit(static_cast<char16_t>(platform::LoadLe16(two)))};
  };
  // Only ever the unit just read.
  auto pushBack = [&] { ahead.at -= 2; };
  auto single = [](const Unit& u) { return u.got == 2 && u.gbk.size == 1 ? int{u.gbk.bytes[0]} : -1; };
  auto endsText = [&](const Unit& u) { return single(u) == 0 || single(u) == kEndByte; };

  // The line is built at the end of out, in the room it already has; out
  // keeps what it held when no line comes.
  const std::size_t base = out.size();
  std::string& line = out;
  auto stored = [&] { return line.size() - base; };
  auto finish = [&](int result) {
    if (base > 0) line.erase(0, base);
    return result;
  };
  lastLineSplit = false;
  lastLineScanned = false;
  for (;;) {
    if (stored() >= maxBytes) {
      lastLineSplit = true;
      return finish(kLineSoft);
    }
    Unit u = readUnit();
    if (u.got < 2) return stored() == 0 ? kLineNone : finish(kLineHard);
    if (u.gbk.size == 0) continue;
    if (u.gbk.size == 2) {
      line.push_back(static_cast<char>(u.gbk.bytes[0]));
      line.push_back(static_cast<char>(u.gbk.bytes[1]));
      continue;
    }
    std::uint8_t c = u.gbk.bytes[0];
    if (c == 0 || c == kEndByte) {
      pushBack();
      return stored() == 0 ? kLineNone : finish(kLineHard);
    }
    if (c == 0x0A) return finish(kLineHard);
    if (c == 0x0C) {
      Unit d = readUnit();
      if (d.got < 2) return finish(kLineHard);
      if (endsText(d)) {
        pushBack();
        return finish(kLineHard);
      }
      if (single(d) == 0x0A || single(d) == 0x0D) return finish(kLineHard);
      pushBack();
      continue;
    }
    if (c == 0x0D) {
      Unit d = readUnit();
      if (d.got < 2) return finish(kLineHard);
      if (d.gbk.size == 0) continue;  // CR and the unconvertible unit both go
      if (endsText(d)) {
        pushBack();
        return finish(kLineHard);
      }
      if (single(d) == 0x0A) return finish(kLineHard);
      if (single(d) == 0x0D) {
        Unit e = readUnit();
        if (e.got < 2) return finish(kLineHard);
        if (e.gbk.size == 0) {
          pushBack();
          continue;  // CR CR dropped, the unit read again (and dropped)
        }
        if (single(e) == 0x0A || single(e) == 0x0D) return finish(kLineSoft);
        pushBack();
        return finish(kLineSoft);
      }
      pushBack();
      return finish(kLineHard);
    }
    if (c == 0x09 || c >= 0x1B) line.push_back(static_cast<char>(c));
  }
}

void CodedFileStream::WriteBytes(const void* data, std::size_t count) {
  if (count == 0) return;
  if (!SafeWrite(*file_, data, count)) writeError_ = true;
}

void CodedFileStream::WriteCollected() {
  if (available_ == 0) return;
  if (mode_ == kCodingLzhuf) {
    if (!encoder_) encoder_ = std::make_unique<LzhufEncoder>();
    if (work_.size() < available_ + 6) work_.resize(std::max(bufferSize_, available_ + 6));
    std::size_t n = encoder_->EncodeBlock(std::span<const std::uint8_t>(buffer_.data(), available_), work_, key_);
    if (n == 0) {
      // Nothing a block can hold: the bytes are lost, so the write failed.
      writeError_ = true;
      available_ = 0;
      current_ = 0;
      return;
    }
    std::uint16_t sum = BlockChecksum16(std::span<const std::uint8_t>(work_.data(), n), 0);
    std::uint8_t tail[2];
    platform::StoreLe16(tail, sum);
    WriteBytes(work_.data(), n);
    WriteBytes(tail, 2);
  } else {
    std::vector<std::uint8_t> coded;
    coded.reserve(available_ + dosblock::kChunkSpare);
    EncodeDosBlocks(std::span<const std::uint8_t>(buffer_.data(), available_), key_[0], coded);
    WriteBytes(coded.data(), coded.size());
    platform::SecureWipe(coded.data(), coded.size());
  }
  available_ = 0;
  current_ = 0;
}

// Mode-8 blocks are coded each on its own, so the whole blocks of a long
// write are coded several at once, each helper thread with an encoder of
// its own, and written in their order: the file is the same as when they
// are coded one after the other.
void CodedFileStream::WriteLzhufBlocks(const std::uint8_t* from, std::size_t blocks, std::size_t blockSize) {
  constexpr std::size_t kBlocksAtOnce = 64;
  constexpr unsigned kMostThreads = 4;
  const unsigned helpers = std::min(UsableProcessors(), kMostThreads) - 1;
  if (!encoder_) encoder_ = std::make_unique<LzhufEncoder>();
  while (helperEncoders_.size() < helpers) helperEncoders_.push_back(std::make_unique<LzhufEncoder>());
  const std::size_t slot = blockSize + 6;
  std::vector<std::uint8_t> coded(std::min(blocks, kBlocksAtOnce) * slot);
  std::vector<std::size_t> lengths(std::min(blocks, kBlocksAtOnce));
  for (std::size_t first = 0; first < blocks; first += kBlocksAtOnce) {
    const std::size_t count = std::min(kBlocksAtOnce, blocks - first);
    std::atomic<std::size_t> next{0};
    auto code = [&](LzhufEncoder& encoder) {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
        const std::uint8_t* plain = from + (first + i) * blockSize;
        lengths[i] = encoder.EncodeBlock(std::span<const std::uint8_t>(plain, blockSize),
                                         std::span<std::uint8_t>(coded.data() + i * slot, blockSize + 4), key_);
      }
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min<std::size_t>(helpers, count - 1);
    for (std::size_t t = 0; t < wanted; ++t) {
      try {
        threads.emplace_back(code, std::ref(*helperEncoders_[t]));
      } catch (const std::system_error&) {
        break;  // no more threads: the others code the rest
      }
    }
    code(*encoder_);
    for (std::thread& t : threads) t.join();
    // In order, each block followed by its checksum, in one write.
    std::size_t out = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (lengths[i] == 0) {
        // Nothing a block can hold: the bytes are lost, so the write failed.
        writeError_ = true;
        continue;
      }
      std::memmove(coded.data() + out, coded.data() + i * slot, lengths[i]);
      const std::uint16_t sum = BlockChecksum16(std::span<const std::uint8_t>(coded.data() + out, lengths[i]), 0);
      out += lengths[i];
      platform::StoreLe16(coded.data() + out, sum);
      out += 2;
    }
    WriteBytes(coded.data(), out);
  }
}

void CodedFileStream::Write(const void* source, std::size_t count) {
  if (mode_ == kCodingPlain) {
    WriteBytes(source, count);
    return;
  }
  // A mode-8 block holds buffer size - 6 plain bytes, never more than its
  // head can name.
  const std::size_t block =
      mode_ == kCodingLzhuf ? std::min(bufferSize_ > 7 ? bufferSize_ - 6 : 1, lzhuf::kMaxPlain) : dosblock::kChunk;
  const auto* from = static_cast<const std::uint8_t*>(source);
  while (count > 0) {
    if (mode_ == kCodingLzhuf && available_ == 0 && count >= 2 * block) {
      const std::size_t whole = count / block;
      WriteLzhufBlocks(from, whole, block);
      from += whole * block;
      count -= whole * block;
      continue;
    }
    std::size_t take = std::min(count, block - available_);
    std::memcpy(buffer_.data() + available_, from, take);
    available_ += take;
    current_ = available_;
    from += take;
    count -= take;
    if (available_ >= block) WriteCollected();
  }
}

bool CodedFileStream::Flush() {
  if (mode_ != kCodingPlain && available_ > 0) WriteCollected();
  available_ = 0;
  current_ = 0;
  return !writeError_;
}

bool CodedFileStream::WriteLine(std::string_view text, int lineEnd) {
  std::string bytes;
  bool softReturn = false;
  if (lineEnd < 0) {
    if (!text.empty()) {
      softReturn = textcore::LineStore::IsSoftReturn(text[0]);
      text.remove_prefix(1);
    }
    bytes.assign(text);
    bytes += softReturn ? "\r\r" : "\r\n";
  } else {
    text = text.substr(0, text.find('\0'));
    bytes.assign(text);
    if (lineEnd == 0) bytes += "\r\n";
    else if (lineEnd != kNoLineEnd) bytes += "\r\r";
  }
  if (bytes.empty()) return true;
  bool ok = SafeWrite(*file_, bytes.data(), bytes.size());
  if (!ok) writeError_ = true;
  return ok;
}

bool CodedFileStream::WriteEndMark() {
  std::uint8_t mark = kEndByte;
  bool ok = SafeWrite(*file_, &mark, 1);
  if (!ok) writeError_ = true;
  return ok;
}

}  // namespace document
