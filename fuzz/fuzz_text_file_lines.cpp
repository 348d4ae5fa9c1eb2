// Text files read as lines (the profile file, report templates and the
// other texts the programs read line by line) fed arbitrary bytes, in every
// form the document reader recognises: GBK, UTF-16, UTF-8, older versions'
// text and coded files. A limit keeps the first lines of the whole reading,
// and the split flags are one a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "document/import/text_file_lines.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzzing::PutFile("lines.txt", fuzzing::Bytes(data, size));
  std::vector<std::string> lines;
  std::vector<bool> split;
  if (!document::ReadTextFileLines(file, lines, std::numeric_limits<std::size_t>::max(), &split)) return 0;
  fuzzing::Check(split.size() == lines.size());

  std::vector<std::string> first;
  fuzzing::Check(document::ReadTextFileLines(file, first, 3));
  fuzzing::Check(first.size() == std::min<std::size_t>(lines.size(), 3));
  for (std::size_t i = 0; i < first.size(); ++i) fuzzing::Check(first[i] == lines[i]);
  return 0;
}
