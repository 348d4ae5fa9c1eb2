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
// GBK pairs. A number or a date given Chinese text holds it as characters;
// fields in `asText` (numbers and dates the record may keep as characters,
// having been given Chinese text) may hold any text of whole pairs. The
// first fault, or empty.
std::string CheckStoredRecord(const TableImage& table, std::size_t record, const std::set<int>& asText = {});

// What the record entry dialog held when it wrote a record: the record's
// number and the text of each field's box (GBK).
struct ShownRecord {
  int record = 0;
  std::vector<std::string> texts;
};

// A text stored as characters in a field of this width: blanks at its end
// cut, cut at the width on a whole character, padded with blanks.
std::string TextAsStored(std::string_view text, int width);

// The record the dialog wrote, against what its boxes held: it starts from
// the record's values before (`base`, a record's bytes as the table stores
// them) and takes each box whose text differs from its value's shown form,
// converted by the field's type, as the program's records do. Chinese text
// typed into a number or a date must be stored as it was typed, as
// characters; a field in `asText` (one the record may keep as characters
// since it was given Chinese text) may hold its box's text either way. Memo
// fields are not compared. The first difference, or empty.
std::string CheckWrittenRecord(const TableImage& table, std::size_t record, std::string_view base,
                               const ShownRecord& shown, const std::set<int>& asText);

}  // namespace walk
