// dBASE memo files (DBT of dBASE III tables, FPT of Visual FoxPro tables)
// fed arbitrary contents with the table that names their blocks, given as
// one input split at a line "@@": the table, then the memo file. Every memo
// of the first records is read line by line as the record entry dialog and
// the reports read it; a line is never longer than the memo's bytes, and a
// memo ends. The table's folder (and the temporary folder an FPT memo is
// copied out to) is the target's own, in memory, emptied before each input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "database/dbf_table.h"
#include "platform/cfile.h"
#include "platform/files.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    platform::SetTempFolder(fuzzing::ScratchFolder());
    return true;
  }();
  (void)once;
  fuzzing::EmptyScratchFolder();
  std::string_view parts[2];
  fuzzing::SplitFiles(fuzzing::Bytes(data, size), parts);
  const std::filesystem::path tablePath = fuzzing::PutFile("TABLE.DBF", parts[0]);
  fuzzing::PutFile("TABLE.DBT", parts[1]);
  fuzzing::PutFile("TABLE.FPT", parts[1]);

  platform::CFile file;
  if (!file.Open(tablePath, platform::CFile::modeRead)) return 0;
  {
    database::DbfTable table(tablePath);
    if (table.ReadHeader(file) == 0) {
      const int records = static_cast<int>(std::min<std::uint32_t>(table.RecordCount(), 8));
      for (int r = 0; r < records; ++r) {
        for (int f = 0; f < table.GetFieldCount(); ++f) {
          if (table.GetFieldType(f) != 'M') continue;
          std::size_t total = 0;
          for (int line = 0; line < 4096; ++line) {
            std::string out;
            const int result = table.ReadMemo(out, r, f);
            if (result != 0 && result != 1) break;
            total += out.size();
            fuzzing::Check(total <= parts[1].size());
          }
        }
      }
    }
  }
  file.Close();
  return 0;
}
