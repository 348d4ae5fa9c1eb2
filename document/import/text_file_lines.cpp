// Text files of any form the document reader recognises, as lines.
#include "document/import/text_file_lines.h"

#include <algorithm>

#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "platform/cfile.h"
#include "textcore/line_store.h"

namespace document {

// Both ways out after the open put WindowsSizeTableFlag back. `lines` is cleared only after a full
// read, so a failed one leaves the caller's lines as they were.
bool ReadTextFileLines(const std::filesystem::path& path, std::vector<std::string>& lines, std::size_t limit,
                       std::vector<bool>* split) {
  platform::CFile file;
  if (!file.Open(path, platform::CFile::modeRead)) return false;
  textcore::LineStore store;
  // The reader's program-wide flag belongs to the document being loaded,
  // not to this file.
  const std::uint8_t sizeTableFlag = WindowsSizeTableFlag;
  std::vector<bool> pieces;
  try {
    std::vector<std::uint8_t> first(1024);
    std::size_t got = 0;
    // One Read may give fewer bytes than asked for, so the block is filled until it is full or the
    // file ends; a short file leaves a shorter `first`.
    while (got < first.size()) {
      const std::size_t n = file.Read(first.data() + got, first.size() - got);
      if (n == 0) break;
      got += n;
    }
    first.resize(got);
    CodedFileStream stream(4096, &file);
    LegacyDocReader reader(store, stream, file, 0, 1);
    int type = 0;
    reader.ReadDocument(first, type, false);
    pieces = reader.splitLines();
  } catch (const platform::CFileException&) {
    WindowsSizeTableFlag = sizeTableFlag;
    return false;
  }
  WindowsSizeTableFlag = sizeTableFlag;
  lines.clear();
  const auto count = std::min(static_cast<std::size_t>(store.GetSize()), limit);
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) lines.emplace_back(store.GetAt(static_cast<int>(i)));
  if (split) {
    // The reader may have flagged fewer lines than the store holds; the rest count as not split.
    // With 5 stored lines, 2 flags and a limit of 3, the flags grow to 5 and the first 3 are
    // given.
    pieces.resize(store.GetSize(), false);
    split->assign(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return true;
}

}  // namespace document
