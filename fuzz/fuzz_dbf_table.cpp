// dBASE tables fed arbitrary bytes: the header and descriptors, every value
// of the first records (extended kinds included) and the memo reader with
// no memo file; the same bytes as a cell text and as a table row given to a
// record of every field type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "database/dbf_table.h"
#include "platform/cfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    platform::CMemFile file(std::vector<std::uint8_t>(data, data + size));
    database::DbfTable table("/nonexistent-efad-fuzz/table.dbf");
    if (table.ReadHeader(file) == 0) {
      const int records = static_cast<int>(std::min<std::uint32_t>(table.RecordCount(), 16));
      for (int r = 0; r < records; ++r) {
        table.ReadRecord(r);
        for (int f = 0; f < table.GetFieldCount(); ++f) {
          std::string out;
          table.ReadField(out, r, f);
          std::string text;
          table.GetFieldText(f, text);
          table.GetFieldNumber(f);
          table.ReadMemo(out, r, f);
        }
      }
    }
  }
  const std::string text(fuzzing::Bytes(data, size));
  database::DbfRecord record;
  record.AddField("C", 8, 'C', 0);
  record.AddField("N", 10, 'N', 3);
  record.AddField("D", 8, 'D', 0);
  record.AddField("L", 1, 'L', 0);
  record.AddField(text.substr(0, 40), 6, 'N', 1);
  for (int f = 0; f < record.GetFieldCount(); ++f) record.SetFieldText(f, text);
  record.NormalizeFieldNames();
  std::string row = text;
  record.ExchangeTableRow(row, 1);
  record.ExchangeTableRow(row, 0);
  record.SetFieldFromCell(text, 3, 0);
  return 0;
}
