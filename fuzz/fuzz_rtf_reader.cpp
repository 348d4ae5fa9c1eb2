// The RTF reader on arbitrary input. The last byte steers what the input
// cannot: folding or keeping high bytes, and reading from memory or through
// a coded file stream.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/import/rtf_reader.h"
#include "platform/cfile.h"
#include "textcore/line_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t steer = data[size - 1];
  const int mode = steer & 1 ? document::RtfReader::kFoldHighBytes : document::RtfReader::kKeepHighBytes;
  // A copy of exactly the input, so that reading past it is caught.
  std::vector<char> bytes(data, data + size - 1);
  textcore::LineStore lines;
  int longest = 0;
  if (steer & 2) {
    platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    document::CodedFileStream stream(64, &file);
    document::RtfReader reader(&stream, nullptr, lines, &longest, mode);
    reader.Read();
  } else {
    document::RtfReader reader(nullptr, nullptr, lines, &longest, mode, std::string_view(bytes.data(), bytes.size()));
    reader.Read();
  }
  for (int i = 0; i < lines.GetSize(); ++i) {
    const std::size_t n = lines.GetAt(i).size();
    if (n > 1 + 2010 || static_cast<int>(n) > longest) __builtin_trap();
  }
  return 0;
}
