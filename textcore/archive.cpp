/*
 * Moves bytes between callers and a platform::CFile through a single buffer, and builds counts,
 * strings, string lists and object copies on that. The buffer is described by two indexes: a
 * loading archive has read ahead the bytes from begin_ to end_, while a storing one keeps begin_
 * at 0 and has end_ bytes waiting. The file's own position therefore differs from the archive's,
 * so position queries correct for the gap and moves call Flush first unless they stay within the
 * bytes read ahead. The blob functions need no archive.
 */
#include "textcore/archive.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/byte_order.h"

namespace textcore {

namespace {

const char* CauseText(CArchiveException::Cause cause) {
  switch (cause) {
    case CArchiveException::none: return "no archive error";
    case CArchiveException::generic: return "archive error";
    case CArchiveException::readOnly: return "write to a loading archive";
    case CArchiveException::endOfFile: return "unexpected end of archive data";
    case CArchiveException::writeOnly: return "read from a storing archive";
    case CArchiveException::badIndex: return "bad count or length in archive";
    case CArchiveException::badClass: return "unexpected object class in archive";
    case CArchiveException::badSchema: return "unknown object version in archive";
  }
  return "archive error";
}

std::string FileNameOf(const platform::CFile& file) { return file.GetFilePath().string(); }

}  // namespace

CArchiveException::CArchiveException(Cause cause, std::string fileName)
    : std::runtime_error(fileName.empty() ? std::string(CauseText(cause))
                                          : std::string(CauseText(cause)) + ": " + fileName),
      m_cause(cause),
      m_strFileName(std::move(fileName)) {}

Archive::Archive(platform::CFile& file, Mode mode, std::size_t bufferSize)
    : file_(&file), mode_(mode), buffer_(std::max<std::size_t>(bufferSize, 16)) {}

Archive::~Archive() {
  if (closed_ || mode_ != store || end_ == 0) return;
  try {
    file_->Write(buffer_.data(), end_);
  } catch (...) {
    // Nothing can be reported from here; Close() is the way to learn of it.
  }
}

void Archive::CheckOpen() const {
  if (closed_) throw CArchiveException(CArchiveException::generic, FileNameOf(*file_));
}

void Archive::FillBuffer() {
  // Keep what is unread, then top the buffer up from the file.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // One read may bring fewer bytes than asked for, so the loop goes on until the buffer is full or
  // a read brings nothing, which counts as the end of the data.
  while (end_ < buffer_.size()) {
    std::size_t got = file_->Read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) break;
    end_ += got;
  }
}

std::size_t Archive::Read(void* buffer, std::size_t size) {
  CheckOpen();
  if (mode_ != load) throw CArchiveException(CArchiveException::writeOnly, FileNameOf(*file_));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (begin_ == end_) {
      std::size_t want = size - done;
      // The direct read happens only with the buffer empty, which keeps the bytes in order. With a
      // 4096-byte buffer, 100 bytes unread and 10000 requested, 100 are copied first and 9900
      // asked of the file; if it gives 8000, the last 1900 come through the buffer.
      if (want >= buffer_.size()) {
        // A large read goes straight to the file.
        std::size_t got = file_->Read(out + done, want);
        if (got == 0) break;
        done += got;
        continue;
      }
      begin_ = end_ = 0;
      FillBuffer();
      if (begin_ == end_) break;
    }
    std::size_t n = std::min(size - done, end_ - begin_);
    std::memcpy(out + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
  }
  return done;
}

void Archive::ReadExact(void* buffer, std::size_t size) {
  if (Read(buffer, size) != size) throw CArchiveException(CArchiveException::endOfFile, FileNameOf(*file_));
}

void Archive::Write(const void* buffer, std::size_t size) {
  CheckOpen();
  if (mode_ != store) throw CArchiveException(CArchiveException::readOnly, FileNameOf(*file_));
  // Nothing to write (an empty record may come without a buffer at all).
  if (size == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // With 4000 of 4096 bytes waiting, 200 more do not fit: the 4000 are written first, then the 200
  // are copied to the front. Waiting bytes also go out before a large block is written directly,
  // or the file would get them in the wrong order.
  if (end_ + size > buffer_.size()) {
    if (end_ > 0) {
      file_->Write(buffer_.data(), end_);
      end_ = 0;
    }
    if (size >= buffer_.size()) {
      file_->Write(in, size);
      return;
    }
  }
  std::memcpy(buffer_.data() + end_, in, size);
  end_ += size;
}

void Archive::WriteCount(std::uint32_t count) {
  // 0xFFFF marks the long form, so 65535 itself must use it: 65534 takes 2 bytes, 65535 takes 2 +
  // 4.
  if (count < 0xFFFF) {
    *this << static_cast<std::uint16_t>(count);
  } else {
    *this << static_cast<std::uint16_t>(0xFFFF);
    *this << count;
  }
}

std::uint32_t Archive::ReadCount() {
  std::uint16_t small = 0;
  *this >> small;
  if (small != 0xFFFF) return small;
  std::uint32_t count = 0;
  *this >> count;
  return count;
}

void Archive::Flush() {
  CheckOpen();
  if (mode_ == store) {
    if (end_ > 0) {
      std::size_t n = end_;
      // Cleared before the write, so that after a failed one the destructor finds nothing waiting
      // and does not write the same bytes again.
      end_ = 0;
      file_->Write(buffer_.data(), n);
    }
    file_->Flush();
  } else {
    std::size_t unread = end_ - begin_;
    begin_ = end_ = 0;
    if (unread > 0) file_->Seek(-static_cast<std::int64_t>(unread), platform::CFile::current);
  }
}

void Archive::Close() {
  if (closed_) return;
  // If Flush throws, closed_ stays false and the archive still counts as open.
  Flush();
  closed_ = true;
}

void Archive::Abort() {
  closed_ = true;
  begin_ = end_ = 0;
}

// A storing file at 4096 with 10 bytes waiting gives 4106; a loading file at 4096 with 3096 bytes
// unread gives 1000.
std::uint64_t Archive::GetPosition() const {
  if (mode_ == store) return file_->GetPosition() + end_;
  return file_->GetPosition() - (end_ - begin_);
}

void Archive::Seek(std::uint64_t position) {
  // Waiting bytes belong at the old position and bytes read ahead would be stale at the new one,
  // so the buffer is emptied before the move.
  Flush();
  file_->Seek(static_cast<std::int64_t>(position), platform::CFile::begin);
}

void Archive::Skip(std::int64_t count) {
  if (count < 1) return;
  if (mode_ == load && static_cast<std::uint64_t>(count) <= end_ - begin_) {
    begin_ += static_cast<std::size_t>(count);  // inside what was read ahead
    return;
  }
  // Flush puts the file at the logical position, from which the relative move counts: with 100
  // bytes unread and a count of 300, the file goes back 100 and then forward 300.
  Flush();
  file_->Seek(count, platform::CFile::current);
}

std::uint64_t Archive::BytesLeft() const {
  std::uint64_t length = file_->GetLength();
  std::uint64_t position = GetPosition();
  // The comparison keeps the unsigned subtraction from wrapping when the position lies past the
  // end.
  return position < length ? length - position : 0;
}

std::uint64_t GetArchivePosition(const Archive& ar) { return ar.GetPosition(); }
void SeekArchive(Archive& ar, std::uint64_t position) { ar.Seek(position); }
void SkipArchiveBytes(Archive& ar, std::int64_t count) { ar.Skip(count); }

std::uint32_t SerializeString(std::string& text, Archive& ar) {
  if (ar.IsStoring()) {
    auto length = static_cast<std::uint32_t>(text.size());
    ar << length;
    if (length > 0) ar.WriteString(text);
    return length + 4;
  }
  text.clear();
  std::uint32_t length = 0;
  ar >> length;
  // A length of 32766 is still read, 32767 is stepped over. ReadExact throws when the data ends
  // inside the string.
  if (length >= 1 && length <= kMaxStoredStringLength) {
    text.resize(length);
    ar.ReadExact(text.data(), length);
  } else if (length > kMaxStoredStringLength) {
    // Too long to be one of ours: step over it rather than read its bytes
    // as whatever follows, but never beyond the end of the file.
    ar.Skip(static_cast<std::int64_t>(std::min<std::uint64_t>(length, ar.BytesLeft())));
  }
  return length + 4;
}

void SerializeStringArray(std::vector<std::string>& strings, Archive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<std::uint32_t>(strings.size()));
    for (auto& s : strings) SerializeString(s, ar);
    return;
  }
  // With 12 bytes left a count of 3 passes and 4 is refused. The product is taken in 64 bits,
  // since 0x40000000 * 4 would wrap to 0 in 32.
  std::uint32_t count = ar.ReadCount();
  // Every element takes at least its 4 length bytes: a count the data
  // cannot hold is damage, not a reason to allocate gigabytes.
  if (static_cast<std::uint64_t>(count) * 4 > ar.BytesLeft())
    throw CArchiveException(CArchiveException::badIndex, ar.GetFile().GetFilePath().string());
  strings.assign(count, std::string());
  for (auto& s : strings) SerializeString(s, ar);
}

int ReadLengthPrefixedString(platform::CFile& file, std::string& text) {
  text.clear();
  try {
    std::uint8_t bytes[4];
    std::size_t got = 0;
    while (got < 4) {
      std::size_t n = file.Read(bytes + got, 4 - got);
      if (n == 0) break;
      got += n;
    }
    if (got < 4) return 0;
    std::uint32_t length = platform::LoadLe32(bytes);
    if (length >= 1 && length <= kMaxStoredStringLength) {
      text.resize(length);
      std::size_t have = 0;
      while (have < length) {
        std::size_t n = file.Read(text.data() + have, length - have);
        if (n == 0) break;
        have += n;
      }
      // A string cut off by the end of the file keeps the bytes that came and still gives 1, where
      // SerializeString would throw.
      text.resize(have);
    } else if (length > kMaxStoredStringLength) {
      std::uint64_t position = file.GetPosition();
      std::uint64_t end = file.GetLength();
      std::uint64_t skip = position < end ? std::min<std::uint64_t>(length, end - position) : 0;
      file.Seek(static_cast<std::int64_t>(skip), platform::CFile::current);
    }
    return 1;
  } catch (const platform::CFileException&) {
    text.clear();
    return 0;
  }
}

std::uint32_t WriteLengthPrefixedString(platform::CFile& file, std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  std::uint8_t bytes[4];
  platform::StoreLe32(bytes, length);
  file.Write(bytes, 4);
  if (length > 0) file.Write(text.data(), length);
  return length + 4;
}

namespace {

std::optional<std::uint32_t> BlobU32(std::span<const std::uint8_t> blob, std::size_t position) {
  // Testing the position first keeps the subtraction from wrapping.
  if (position > blob.size() || blob.size() - position < 4) return std::nullopt;
  return platform::LoadLe32(blob, position);
}

// Limits string lengths and element counts alike; at 32767 it is one more than
// kMaxStoredStringLength.
constexpr std::uint32_t kMaxBlobCount = 0x7FFF;

}  // namespace

std::optional<std::size_t> ReadStringFromBlob(std::string& text, std::span<const std::uint8_t> blob,
                                              std::size_t position) {
  text.clear();
  auto count = BlobU32(blob, position);
  if (!count || *count > kMaxBlobCount) return std::nullopt;
  position += 4;
  // BlobU32 has found the 4 length bytes, so position is at most blob.size() here and the
  // difference cannot wrap.
  if (blob.size() - position < *count) return std::nullopt;
  text.assign(reinterpret_cast<const char*>(blob.data() + position), *count);
  return position + *count;
}

std::optional<std::size_t> ReadStringArrayFromBlob(std::vector<std::string>& strings,
                                                   std::span<const std::uint8_t> blob, std::size_t position) {
  auto count = BlobU32(blob, position);
  if (!count || *count > kMaxBlobCount) return std::nullopt;
  position += 4;
  // Every string takes at least its 4-byte length: a count the rest of the
  // blob cannot hold is refused before any string is made, the array left
  // as it was.
  if (*count > (blob.size() - position) / 4) return std::nullopt;
  strings.assign(*count, std::string());
  for (auto& s : strings) {
    // Each string starts where the one before it ended. On failure the array still has all its
    // elements, those from the failed string on being empty.
    auto next = ReadStringFromBlob(s, blob, position);
    if (!next) return std::nullopt;
    position = *next;
  }
  return position;
}

void AppendStringToBlob(std::vector<std::uint8_t>& blob, std::string_view text) {
  platform::AppendLe32(blob, static_cast<std::uint32_t>(text.size()));
  blob.insert(blob.end(), text.begin(), text.end());
}

void AppendStringArrayToBlob(std::vector<std::uint8_t>& blob, std::span<const std::string> strings) {
  platform::AppendLe32(blob, static_cast<std::uint32_t>(strings.size()));
  for (const auto& s : strings) AppendStringToBlob(blob, s);
}

bool CopyObjectBySerialize(CObject& target, CObject& source) {
  try {
    platform::CMemFile memory;
    {
      Archive out(memory, Archive::store, Archive::kDefaultBufferSize);
      source.Serialize(out);
      // Close reports a failed write by throwing, which the destructor would swallow, leaving the
      // target to load incomplete data.
      out.Close();
    }
    // Storing left the position at the end, where loading would find no bytes.
    memory.SeekToBegin();
    Archive in(memory, Archive::load, Archive::kDefaultBufferSize);
    target.Serialize(in);
    in.Close();
    return true;
  } catch (const std::exception&) {
    // Archive, file and memory errors, and whatever else an object's own
    // serialisation throws: the copy failed.
    return false;
  }
}

std::unique_ptr<CObject> CloneObject(CObject& source) {
  std::unique_ptr<CObject> copy;
  try {
    copy = source.CreateObject();
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!copy || !CopyObjectBySerialize(*copy, source)) return nullptr;
  return copy;
}

bool CountedIntListEquals(std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
  if (a.size() < 2 || b.size() < 2) return false;
  if (a[0] != b[0] || a[1] != b[1]) return false;
  if (a[1] < 0) return false;
  auto count = static_cast<std::size_t>(a[1]);
  // Both sizes are at least 2 by now, so the subtractions cannot wrap. Elements past the count are
  // ignored: 7, 2, 5, 6 equals 7, 2, 5, 6, 9.
  if (a.size() - 2 < count || b.size() - 2 < count) return false;
  return std::equal(a.begin() + 2, a.begin() + 2 + static_cast<std::ptrdiff_t>(count), b.begin() + 2);
}

}  // namespace textcore
