// The archive's readers fed arbitrary bytes: length-prefixed strings, string
// arrays in the archive and in memory blobs, counts, positions and skips, in
// an order the bytes themselves choose.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "platform/cfile.h"
#include "textcore/archive.h"

// Three passes go over the same bytes. An exception of either caught type is an ordinary end of
// the first pass, while a failed Check aborts and so cannot be swallowed by those handlers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  const std::span<const std::uint8_t> blob(bytes);

  // Through a loading archive, the operations chosen by the data.
  try {
    platform::CMemFile file(bytes);
    textcore::Archive ar(file, textcore::Archive::load, 64);
    // The cap is needed because a seek may go backwards and replay the same operations without
    // end.
    for (int step = 0; step < 64; ++step) {
      std::uint8_t op = 0;
      ar >> op;
      switch (op % 8) {
        case 0: {
          std::string s;
          std::uint32_t stored = textcore::SerializeString(s, ar);
          fuzzing::Check(s.size() <= textcore::kMaxStoredStringLength);
          // The return value is four more than the text's length, so 10 bytes of text must give
          // 14; for an empty string it is left unchecked.
          fuzzing::Check(s.empty() || stored == s.size() + 4);
          break;
        }
        case 1: {
          std::vector<std::string> strings;
          textcore::SerializeStringArray(strings, ar);
          for (const auto& s : strings) fuzzing::Check(s.size() <= textcore::kMaxStoredStringLength);
          break;
        }
        case 2: (void)ar.ReadCount(); break;
        case 3: {
          std::uint16_t to = 0;
          ar >> to;
          // Adding 8 keeps the divisor above zero and lets a target lie up to 7 bytes past the
          // end: with 10 bytes of input, 35 becomes 35 % 18 = 17.
          textcore::SeekArchive(ar, to % (size + 8));
          fuzzing::Check(textcore::GetArchivePosition(ar) == to % (size + 8));
          break;
        }
        case 4: {
          std::int16_t count = 0;
          ar >> count;
          std::uint64_t before = ar.GetPosition();
          textcore::SkipArchiveBytes(ar, count);
          // The count is signed, so zero and negative values occur, and these must leave the
          // position where it was.
          fuzzing::Check(ar.GetPosition() == (count < 1 ? before : before + static_cast<std::uint64_t>(count)));
          break;
        }
        case 5: {
          std::uint32_t a = 0;
          double d = 0;
          ar >> a >> d;
          break;
        }
        case 6: {
          std::uint8_t buffer[40];
          (void)ar.Read(buffer, op % 41);
          break;
        }
        // The comparison also catches a remainder that wrapped round to a huge unsigned value, for
        // instance after a seek past the end.
        default: fuzzing::Check(ar.BytesLeft() <= size); break;
      }
    }
  } catch (const textcore::CArchiveException&) {
  } catch (const platform::CFileException&) {}

  // Directly on a file.
  {
    platform::CMemFile file(bytes);
    std::string s;
    for (int i = 0; i < 16 && textcore::ReadLengthPrefixedString(file, s) == 1; ++i)
      fuzzing::Check(s.size() <= textcore::kMaxStoredStringLength);
  }

  // Memory blobs from every starting position of the first bytes.
  for (std::size_t position = 0; position < std::min<std::size_t>(size, 16); ++position) {
    std::vector<std::string> strings;
    auto end = textcore::ReadStringArrayFromBlob(strings, blob, position);
    // An empty result means the read failed; otherwise the returned end may equal the blob's size
    // but not pass it.
    fuzzing::Check(!end || *end <= size);
    std::string s;
    auto after = textcore::ReadStringFromBlob(s, blob, position);
    fuzzing::Check(!after || (*after <= size && s.size() <= 0x7FFF));
  }
  return 0;
}
