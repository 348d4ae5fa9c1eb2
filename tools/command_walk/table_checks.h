// The command walk's reading of the dBASE tables the program writes: a
// reader of its own (not the program's), which takes the header and the
// field descriptors and cuts each record into its values at the places the
// widths give, and the checks of the records a step wrote: every stored
// value in the form of its type, and each record the record entry dialog
// wrote holding the values the dialog showed as the dialog stores them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace walk {

struct TableImage {
  struct Field {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    // Of the value in a record: the deletion mark is byte 0.
    int offset = 0;
  };
  std::uint32_t recordCount = 0;
  int headerLength = 0;
  int recordLength = 0;
  std::vector<Field> fields;
  // Each record's bytes, the deletion mark first.
  std::vector<std::string> records;
  // Why the file does not read as a table; empty when it does.
  std::string error;

  // The bytes of a field of a record.
  std::string_view Value(std::size_t record, std::size_t field) const;
};

// Reads a table file whole.
TableImage ReadTableImage(const std::filesystem::path& path);

// Every value of the record in the form of its field's type: a deletion
// mark of ' ' or '*', numbers right-aligned (or a field of '*'), dates of
// eight digits or blanks, a logical's one letter, character values of whole
// GBK pairs. The first fault, or empty.
std::string CheckStoredRecord(const TableImage& table, std::size_t record);

// What the record entry dialog showed before the answer that wrote a
// record: its record number and the text of each field's box (GBK).
struct ShownRecord {
  int record = 0;
  std::vector<std::string> texts;
};

// The record the dialog wrote, against what it showed: it starts from the
// record's values before (`base`, a record's bytes as the table stores them)
// and takes each box whose text differs from its value's shown form,
// converted by the field's type, as the program's records do. Fields in
// `uncertain` (numbers or dates given a double-byte text, which the record
// keeps as text from then on) and memo fields are not compared. The first
// difference, or empty.
std::string CheckWrittenRecord(const TableImage& table, std::size_t record, std::string_view base,
                               const ShownRecord& shown, const std::set<int>& uncertain);

}  // namespace walk
