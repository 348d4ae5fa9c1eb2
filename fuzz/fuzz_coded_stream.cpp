// Reads arbitrary bytes through the coded file stream in every mode: text
// lines, UTF-16 lines, decoded lines and block reads must never crash or
// overrun, whatever the file holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "platform/cfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the mode, the buffer size and the key.
  const std::uint8_t control = data[0];
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  static const int kSizes[] = {4, 1024, 4096, 16382};
  const int bufferSize = kSizes[control & 3];
  std::array<std::uint8_t, 16> key{};
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(control * (i + 1));
  std::string line;

  {
    platform::CMemFile file(bytes);
    document::CodedFileStream stream(bufferSize, &file);
    for (int n = 0; n < 100000 && stream.ReadTextLine(line, (control & 4) != 0) >= 0; ++n) {
      if (line.size() > document::kMaxReadLine) __builtin_trap();
    }
  }
  {
    platform::CMemFile file(bytes);
    document::CodedFileStream stream(bufferSize, &file);
    for (int n = 0; n < 100000 && stream.ReadUtf16Line(line, 100) >= 0; ++n) {
      if (line.size() > 101) __builtin_trap();
    }
  }
  for (unsigned mode : {document::kCodingLzhuf, document::kCodingDos}) {
    {
      platform::CMemFile file(bytes);
      document::CodedFileStream stream(bufferSize, &file, mode, key);
      std::vector<std::uint8_t> out(777);
      while (stream.Read(out.data(), out.size()) > 0) {}
    }
    {
      platform::CMemFile file(bytes);
      document::CodedFileStream stream(bufferSize, &file, mode, key);
      for (int n = 0; n < 100000 && stream.ReadCodedLine(line) >= 0; ++n) {}
    }
  }
  // The header as a coded-file header of each kind, with the cheap password.
  for (int kind : {document::kCodedKindDos, document::kCodedKindDocument, document::kCodedKindOldest}) {
    std::array<std::uint8_t, 16> opened{};
    document::CheckPassword(bytes, "@", kind, opened);
  }
  return 0;
}
