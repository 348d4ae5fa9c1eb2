// The document's file forms as far as they are built: the text part is read
// by the reader of plain and older texts and written as plain lines; the
// binary part of tagged segments is left to its own reader and writer.
#include <algorithm>
#include <vector>

#include "document/coded_file_stream.h"
#include "document/efad_doc.h"
#include "document/legacy_doc_reader.h"
#include "textcore/archive.h"

namespace document {

int CEFADDoc::SerializeText(textcore::Archive& ar) {
  platform::CFile& file = ar.GetFile();
  ar.Flush();
  if (ar.IsStoring()) {
    for (const std::string& line : m_lines) {
      if (line.size() > 1) file.Write(line.data() + 1, line.size() - 1);
      file.Write("\r\n", 2);
    }
    return -2;
  }
  std::vector<std::uint8_t> first(1024);
  first.resize(file.Read(first.data(), first.size()));
  CodedFileStream stream(4096, &file);
  std::int64_t result;
  int type = -1;
  {
    LegacyDocReader reader(m_lines, stream, file, 1, 0);
    result = reader.ReadDocument(first, type, false);
    m_longestLine = std::max(m_longestLine, reader.longestLine());
    if (const DosSizeTable* table = reader.dosTable()) {
      for (std::size_t i = 0; i < table->size(); ++i)
        if ((*table)[i] >= 30 && (*table)[i] <= 1199) m_dosTable[i] = (*table)[i];
    }
  }
  if (WindowsSizeTableFlag == 0) m_fontSizeTable = kDosFontSizes;
  if (result == kAskedAboutCodes) return -2;
  return static_cast<int>(std::min<std::int64_t>(result, 0x7FFFFFFF));
}

void CEFADDoc::SerializeBody(textcore::Archive&) {}

}  // namespace document
