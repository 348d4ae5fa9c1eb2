// The program's archive: a buffered, typed byte stream over a platform::CFile
// (a disk file or a CMemFile) that either stores or loads, with the forms the
// document, settings and page-object formats share:
//
//   * numbers little-endian in their natural width (operator<< / operator>>);
//   * the element count form: a 16-bit count, or 0xFFFF then a 32-bit count
//     (WriteCount / ReadCount);
//   * the length-prefixed string: a 32-bit byte count, then the bytes, no
//     terminator; writers write any length, readers take the bytes only for
//     counts 1 to 0x7FFE (SerializeString and friends below).
//
// Errors are typed exceptions: CArchiveException for archive misuse and for
// reading past the end of the data, platform::CFileException for failures of
// the file underneath. The few operations that must not throw catch them and
// say so in their comment.
//
// A storing archive keeps up to the buffer size in memory: call Close() (or
// Flush()) to learn about write errors. The destructor of an archive that was
// not closed flushes as well as it can, but it cannot report a failure.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/cfile.h"

namespace textcore {

class CArchiveException : public std::runtime_error {
 public:
  enum Cause {
    none = 0,
    generic,
    readOnly,   // a write on a loading archive
    endOfFile,  // a typed read ran past the end of the data
    writeOnly,  // a read on a storing archive
    badIndex,   // a count or length that cannot be right
    badClass,   // an object of an unexpected class
    badSchema,  // an object of an unknown version
  };
  explicit CArchiveException(Cause cause, std::string fileName = {});
  Cause m_cause;
  std::string m_strFileName;
};

// Numbers the archive writes in their natural width. `long` is left out on
// purpose: it is 8 bytes here and 4 bytes in the stored formats.
template <typename T>
concept ArchiveNumber = std::is_arithmetic_v<T> && !std::same_as<T, long> && !std::same_as<T, unsigned long> &&
                        !std::same_as<T, bool> && !std::same_as<T, long double>;

class Archive {
 public:
  enum Mode { store = 0, load = 1 };
  static constexpr std::size_t kDefaultBufferSize = 4096;

  // The file must outlive the archive. A storing archive starts writing at
  // the file's current position, a loading archive reads from it.
  Archive(platform::CFile& file, Mode mode, std::size_t bufferSize = kDefaultBufferSize);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsLoading() const { return mode_ == load; }
  bool IsStoring() const { return mode_ == store; }
  platform::CFile& GetFile() const { return *file_; }

  // Reads up to size bytes; returns how many were read (fewer only at the
  // end of the data). Throws writeOnly on a storing archive.
  std::size_t Read(void* buffer, std::size_t size);
  // Reads exactly size bytes or throws CArchiveException::endOfFile.
  void ReadExact(void* buffer, std::size_t size);
  void Write(const void* buffer, std::size_t size);
  void Write(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  void WriteString(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  template <ArchiveNumber T>
  Archive& operator<<(T value) {
    std::uint8_t bytes[sizeof(T)];
    StoreLittleEndian(value, bytes);
    Write(bytes, sizeof(T));
    return *this;
  }
  template <ArchiveNumber T>
  Archive& operator>>(T& value) {
    std::uint8_t bytes[sizeof(T)];
    ReadExact(bytes, sizeof(T));
    value = LoadLittleEndian<T>(bytes);
    return *this;
  }

  // The element count form of collections.
  void WriteCount(std::uint32_t count);
  std::uint32_t ReadCount();

  // Storing: writes the buffer to the file. Loading: gives the bytes read
  // ahead back to the file, so the file stands at the logical position.
  void Flush();
  // Flushes and detaches; further use of the archive throws.
  void Close();
  // Detaches without writing and without throwing.
  void Abort();

  // The logical position: where the next byte would be read or written.
  std::uint64_t GetPosition() const;
  // Flushes and moves to an absolute position.
  void Seek(std::uint64_t position);
  // Flushes and moves count bytes forward; nothing for a count below 1.
  void Skip(std::int64_t count);
  // Bytes left between the logical position and the end of the file
  // (loading archives; 0 when the position is at or past the end).
  std::uint64_t BytesLeft() const;

 private:
  template <typename T>
  static void StoreLittleEndian(T value, std::uint8_t* out) {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                 std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    static_assert(sizeof(U) == sizeof(T));
    U bits;
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  template <typename T>
  static T LoadLittleEndian(const std::uint8_t* in) {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                 std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
  }
  void CheckOpen() const;
  void FillBuffer();

  platform::CFile* file_;
  Mode mode_;
  bool closed_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // loading: next unread byte
  std::size_t end_ = 0;    // loading: end of the bytes read ahead; storing: bytes waiting
};

// GetArchivePosition / SeekArchive / SkipArchiveBytes: the archive's logical
// position, going to an absolute position, and skipping bytes.
std::uint64_t GetArchivePosition(const Archive& ar);
void SeekArchive(Archive& ar, std::uint64_t position);
void SkipArchiveBytes(Archive& ar, std::int64_t count);

// The longest string the readers accept.
inline constexpr std::uint32_t kMaxStoredStringLength = 0x7FFE;

// Storing: the 32-bit length, then the bytes. Loading: the string is emptied
// and for lengths 1 to 0x7FFE that many bytes become the string; a longer
// stored string is skipped (as far as the file reaches) and the string stays
// empty. Returns length + 4. Archive and file exceptions propagate.
std::uint32_t SerializeString(std::string& text, Archive& ar);
inline std::uint32_t SerializedStringSize(std::string_view text) { return static_cast<std::uint32_t>(text.size() + 4); }
// The count in the archive's count form, then SerializeString per element.
void SerializeStringArray(std::vector<std::string>& strings, Archive& ar);

// Directly on a file, without an archive. The reader empties the string and
// reads the 4 length bytes; lengths 1 to 0x7FFE bring their bytes, longer
// ones are skipped as far as the file reaches. 1 when the 4 length bytes were
// read, 0 when fewer were read or the file failed (the exception is caught).
int ReadLengthPrefixedString(platform::CFile& file, std::string& text);
// Writes the length and the bytes; returns length + 4; file errors propagate.
std::uint32_t WriteLengthPrefixedString(platform::CFile& file, std::string_view text);

// A memory blob of length-prefixed strings. A count outside 0 to 0x7FFF, or
// one that runs past the blob's end, gives none (and an empty string);
// otherwise the position after the string.
std::optional<std::size_t> ReadStringFromBlob(std::string& text, std::span<const std::uint8_t> blob,
                                              std::size_t position);
// A 32-bit element count 0 to 0x7FFF, then the strings; stops at the first
// string that fails (the array keeps the ones before it) and gives none.
std::optional<std::size_t> ReadStringArrayFromBlob(std::vector<std::string>& strings,
                                                   std::span<const std::uint8_t> blob, std::size_t position);
// The writing side of the blob forms.
void AppendStringToBlob(std::vector<std::uint8_t>& blob, std::string_view text);
void AppendStringArrayToBlob(std::vector<std::uint8_t>& blob, std::span<const std::string> strings);

// The framework's serialisable object: anything that stores and loads itself
// through an archive and can make an empty object of its own class.
class CObject {
 public:
  virtual ~CObject() = default;
  virtual void Serialize(Archive& ar) = 0;
  // A new, empty object of the same run-time class (none when the class
  // cannot be made dynamically).
  virtual std::unique_ptr<CObject> CreateObject() const = 0;
};

// Stores the source into a memory file and loads the target from it.
// true on success; false when any exception occurred (caught).
bool CopyObjectBySerialize(CObject& target, CObject& source);
// A new object of the source's class filled by CopyObjectBySerialize; none
// (and nothing kept) when creation or copying fails.
std::unique_ptr<CObject> CloneObject(CObject& source);

// A counted list record: a 32-bit value, a 32-bit count, then count values.
// Equal when the first values, the counts and all counted values are equal;
// a record shorter than its count says is never equal.
bool CountedIntListEquals(std::span<const std::int32_t> a, std::span<const std::int32_t> b);

}  // namespace textcore
