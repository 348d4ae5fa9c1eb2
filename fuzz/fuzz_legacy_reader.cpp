// The old-version document reader on arbitrary file contents. The last byte
// of the input steers what the file itself cannot: the answers to the two
// questions, asking at all, notes kept, a byte limit, BIG5 import, reading
// as UTF-8 whatever the bytes, and a direct run of the correction list over
// a few lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "document/import/utf8_text.h"
#include "platform/cfile.h"
#include "platform/prompter.h"
#include "textcore/line_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t steer = data[size - 1];
  std::vector<std::uint8_t> bytes(data, data + size - 1);

  platform::ScriptedPrompter prompter;
  prompter.Answer(steer & 1 ? platform::IDYES : platform::IDNO);
  prompter.Answer(steer & 2 ? platform::IDYES : platform::IDNO);
  platform::ScopedPrompter scope(prompter);

  if ((steer & 0xF0) == 0xF0) {
    // The correction list alone, bounded by a record whose length is huge.
    textcore::LineStore lines;
    lines.Add("\nABC DEF GHI");
    lines.Add("\n");
    lines.Add("\r0123456789");
    std::uint8_t record[128] = {};
    record[124] = record[125] = record[126] = record[127] = 0xFF;
    platform::CMemFile file(bytes);
    document::ReadOldBinaryDocument(file, lines, std::span<const std::uint8_t, 128>(record, 128));
    for (int i = 0; i < lines.GetSize(); ++i) {
      if (lines.GetAt(i).size() > 1 + 2010) __builtin_trap();
    }
    return 0;
  }

  platform::CMemFile file(std::move(bytes));
  std::vector<std::uint8_t> first(1024);
  first.resize(file.Read(first.data(), first.size()));
  document::CodedFileStream stream(4096, &file);
  textcore::LineStore lines;
  document::LegacyDocReader reader(lines, stream, file, steer & 4 ? 1 : 0, steer & 8 ? 5000 : 0);
  reader.SetUtf8((steer & 0x40) != 0);
  static_cast<void>(document::HtmlDeclaresUtf8(std::span(data, size - 1)));
  int type = 0;
  std::array<std::uint8_t, 128> record{};
  std::int64_t result =
      reader.ReadDocument(first, type, steer & 0x10, &record, ".", steer & 0x20 ? "ZOZAVAV1.OVI" : "");
  if (result > static_cast<std::int64_t>(file.GetLength())) __builtin_trap();  // never beyond the file
  for (int i = 0; i < lines.GetSize(); ++i) {
    const std::string_view line = lines.GetAt(i);
    if (line.empty() || (line[0] != '\n' && line[0] != '\r')) __builtin_trap();
    if (line.size() > 1 + 2010) __builtin_trap();
  }
  return 0;
}
