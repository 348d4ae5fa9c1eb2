// The template trailer (the information block at the end of a template
// file that the template library lists) fed arbitrary file contents: read
// from the end of the file, then, as the library renames a template, its
// strings rewritten and read again. A rewritten file keeps every byte before
// the strings and reads back with the strings it was given; a trailer built
// after any bytes reads back as it was built.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "document/files/binary_part.h"
#include "platform/cfile.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace {

bool SameTrailer(const document::TemplateTrailer& a, const document::TemplateTrailer& b) {
  return a.info == b.info && a.pageFormatText == b.pageFormatText && a.printInfoText == b.printInfoText &&
         a.title == b.title && a.fileName == b.fileName;
}

std::optional<document::TemplateTrailer> ReadFrom(const std::string& bytes) {
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  file.Seek(static_cast<std::int64_t>(bytes.size() / 2), platform::CFile::begin);
  std::optional<document::TemplateTrailer> trailer = document::ReadTemplateTrailer(file);
  fuzzing::Check(file.GetPosition() == bytes.size() / 2);  // left where it was
  return trailer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzzing::Bytes(data, size));
  std::optional<document::TemplateTrailer> trailer = ReadFrom(bytes);
  if (trailer) {
    const std::filesystem::path path = fuzzing::PutFile("T.VTP", bytes);
    document::TemplateTrailer renamed = *trailer;
    renamed.title = trailer->fileName + "\xB8\xC4";
    renamed.fileName.clear();
    fuzzing::Check(document::RewriteTemplateTrailer(path, renamed));
    const std::optional<std::string> rewritten = platform::ReadWholeFile(path);
    fuzzing::Check(rewritten.has_value());
    const std::optional<document::TemplateTrailer> again = ReadFrom(*rewritten);
    fuzzing::Check(again && SameTrailer(*again, renamed));
    const std::size_t kept = rewritten->size() - document::BuildTemplateTrailer(renamed).size() + 52;
    fuzzing::Check(kept <= bytes.size() && rewritten->compare(0, kept, bytes, 0, kept) == 0);
  }

  // The bytes as the strings of a trailer built after them.
  document::TemplateTrailer built;
  const std::size_t quarter = bytes.size() / 4;
  built.pageFormatText = bytes.substr(0, quarter);
  built.printInfoText = bytes.substr(quarter, quarter);
  built.title = bytes.substr(2 * quarter, quarter);
  built.fileName = bytes.substr(3 * quarter);
  for (std::size_t i = 0; i < built.info.size() && i < size; ++i) built.info[i] = data[i];
  const std::optional<document::TemplateTrailer> read = ReadFrom(bytes + document::BuildTemplateTrailer(built));
  fuzzing::Check(read && SameTrailer(*read, built));
  return 0;
}
