/*
 * Reads a table file with 32-byte field descriptors into memory and tests its bytes without going
 * through the database code that wrote them. ReadTableImage must run first and leave the error
 * empty, because it fills the records only after the header, widths and file size agree.
 * CheckStoredRecord then judges whether each value fits its field's type. CheckWrittenRecord goes
 * further and rebuilds the bytes a record should hold from a base record and the texts shown. Both
 * return the first fault as text, or an empty string.
 */
#include "tools/command_walk/table_checks.h"

#include <algorithm>

#include <cstring>
#include <fstream>
#include <iterator>

#include "database/dbf_table.h"
#include "platform/cp936.h"
#include "textcore/gbk_units.h"
#include "tools/command_walk/doc_checks.h"

namespace walk {
namespace {

// Low byte first, with no bounds check: the caller makes sure that at + 1 lies inside the bytes.
unsigned Le16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Le16(bytes, at)) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

// Tells only that a byte is 0x80 or above, not that the pairs are well formed; callers add
// ScanPairs where that matters.
bool HasDoubleByte(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool AllOf(std::string_view value, char c) { return value.find_first_not_of(c) == std::string_view::npos; }

// A number as the tables store it: blanks, then an optional minus, digits
// and at most one point, up to the field's end.
bool IsStoredNumber(std::string_view value) {
  // Blanks may lead but not follow: "  -12.5" passes, "12 " fails. An empty or all-blank value
  // passes as a number not filled in, while "-" or "." fails for want of a digit.
  std::size_t at = value.find_first_not_of(' ');
  if (at == std::string_view::npos) return true;
  if (value[at] == '-') ++at;
  bool digit = false, point = false;
  for (; at < value.size(); ++at) {
    if (value[at] >= '0' && value[at] <= '9') digit = true;
    else if (value[at] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

// A value for a fault report: its text in UTF-8 between brackets.
std::string Shown(std::string_view value) {
  std::string shown = "[";
  return shown.append(platform::GbkToUtf8(value)).append("]");
}

}  // namespace

// The view points into the image's own record, so it must not outlive the image. Neither index is
// checked here.
std::string_view TableImage::Value(std::size_t record, std::size_t field) const {
  const Field& f = fields[field];
  return std::string_view(records[record])
      .substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
}

TableImage ReadTableImage(const std::filesystem::path& path) {
  TableImage t;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.size() < 32) {
    t.error = "the file holds " + std::to_string(bytes.size()) + " bytes, less than a header";
    return t;
  }
  t.recordCount = Le32(bytes, 4);
  t.headerLength = static_cast<int>(Le16(bytes, 8));
  t.recordLength = static_cast<int>(Le16(bytes, 10));
  // The descriptors, 32 bytes each, up to the terminator; each value takes
  // its width after the ones before it.
  int offset = 1;
  std::size_t at = 32;
  // Stops at the 0x0D terminator, at 255 fields, or where no whole descriptor is left. The check
  // after the loop then needs 0x0D exactly here, so a 256th descriptor counts as a missing
  // terminator.
  for (; at + 32 <= bytes.size() && bytes[at] != '\x0D' && t.fields.size() < 255; at += 32) {
    TableImage::Field f;
    f.name = bytes.substr(at, 11);
    // Cuts the 11-byte name at its first NUL, so that the padding doesn't get into fault reports.
    f.name.resize(std::strlen(f.name.c_str()));
    f.type = bytes[at + 11];
    f.width = static_cast<unsigned char>(bytes[at + 16]);
    f.decimals = static_cast<unsigned char>(bytes[at + 17]);
    f.offset = offset;
    offset += f.width;
    t.fields.push_back(f);
  }
  if (at >= bytes.size() || bytes[at] != '\x0D') {
    t.error = "the field descriptors have no terminator";
    return t;
  }
  // Offsets start at 1 because byte 0 of a record is its deletion mark. Widths 10 and 8 give
  // offsets 1 and 11 and a record length of 19. Passing this also means that a record is never
  // empty, which the later reads of bytes[0] rely on.
  if (offset != t.recordLength) {
    t.error = "the fields' widths add up to " + std::to_string(offset) + " bytes a record, the header says " +
              std::to_string(t.recordLength);
    return t;
  }
  if (t.headerLength < static_cast<int>(at) + 1) {
    t.error =
        "the header is " + std::to_string(t.headerLength) + " bytes, its descriptors end at " + std::to_string(at + 1);
    return t;
  }
  // Worked out in 64 bits, since count times length can exceed 32. A 97-byte header and 3 records
  // of 19 bytes end at 154, so the file may hold 154 bytes, or 155 with the mark.
  const std::uint64_t end =
      static_cast<std::uint64_t>(t.headerLength) + static_cast<std::uint64_t>(t.recordCount) * t.recordLength;
  // The records, then nothing or an end-of-file mark.
  if (bytes.size() < end || bytes.size() > end + 1 || (bytes.size() == end + 1 && bytes.back() != '\x1A')) {
    t.error = "the file holds " + std::to_string(bytes.size()) + " bytes, its header " + std::to_string(end);
    return t;
  }
  for (std::uint32_t r = 0; r < t.recordCount; ++r)
    t.records.push_back(bytes.substr(static_cast<std::size_t>(t.headerLength) + std::size_t{r} * t.recordLength,
                                     static_cast<std::size_t>(t.recordLength)));
  return t;
}

std::string CheckStoredRecord(const TableImage& table, std::size_t record, const std::set<int>& asText) {
  const std::string& bytes = table.records[record];
  const std::string where = "record " + std::to_string(record);
  if (bytes[0] != ' ' && bytes[0] != '*') return where + " has the deletion mark " + Shown(bytes.substr(0, 1));
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    const TableImage::Field& f = table.fields[i];
    const std::string_view v = table.Value(record, i);
    bool sound = true;
    // Chinese text typed into a number or a date is stored as characters
    // (the record takes the field as a character field from then on).
    const bool chineseText = HasDoubleByte(v) && ScanPairs(v).empty();
    // Fields listed in asText may hold plain characters whatever their type, as long as ScanPairs
    // finds no fault in them.
    const bool text = asText.count(static_cast<int>(i)) != 0 && ScanPairs(v).empty();
    switch (f.type) {
      // Asterisks are the usual dBASE filling for a number too wide for its field.
      case 'N':
      case 'F': sound = AllOf(v, '*') || IsStoredNumber(v) || chineseText || text; break;
      case 'D':
        // Only the form is tested, blanks or eight digits; a month of 13 would pass.
        sound = AllOf(v, ' ') || (v.size() == 8 && v.find_first_not_of("0123456789") == std::string_view::npos) ||
                chineseText || text;
        break;
      case 'L': sound = v.size() == 1 && std::string_view("TtFfYyNn? ").find(v[0]) != std::string_view::npos; break;
      // A memo field holds a block number, so a sign or a point that IsStoredNumber would allow is
      // refused.
      case 'M': sound = IsStoredNumber(v) && v.find_first_of(".-") == std::string_view::npos; break;
      default:
        if (std::string pairs = ScanPairs(v); !pairs.empty())
          return where + " field " + f.name + " " + Shown(v) + ": " + pairs;
    }
    if (!sound) return where + " field " + f.name + " (" + f.type + ") holds " + Shown(v);
  }
  return {};
}

// Drops trailing blanks, keeps the whole units that fit and pads with blanks. Three two-byte
// characters in a width of 5 leave two characters and one blank, never half a pair.
std::string TextAsStored(std::string_view text, int width) {
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::size_t end = 0;
  while (end < t.size()) {
    const std::size_t n = textcore::UnitLength(t, end);
    if (end + n > static_cast<std::size_t>(width)) break;
    end += n;
  }
  t.resize(end);
  t.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
  return t;
}

std::string CheckWrittenRecord(const TableImage& table, std::size_t record, std::string_view base,
                               const ShownRecord& shown, const std::set<int>& asText) {
  const std::string where = "record " + std::to_string(record);
  const std::string& bytes = table.records[record];
  // Stricter than CheckStoredRecord: a record just written may not be marked as deleted.
  if (bytes[0] != ' ') return where + " was written with the deletion mark " + Shown(bytes.substr(0, 1));
  // The program's own record, for the conversion of a text into a value.
  database::DbfRecord values;
  // Added in the table's order, so one index names the same field in both.
  for (const TableImage::Field& f : table.fields) values.AddField(f.name, f.width, f.type, f.decimals);
  for (std::size_t i = 0; i < table.fields.size() && i < shown.texts.size(); ++i) {
    const TableImage::Field& f = table.fields[i];
    const int n = static_cast<int>(i);
    // The copy and the comparison below use the file's width, so a field that the program's record
    // took with another type or width is passed over, as are memos.
    if (f.type == 'M' || values.GetFieldType(n) != f.type || values.GetFieldWidth(n) != f.width) continue;
    const std::string& typed = shown.texts[i];
    const std::string_view got = table.Value(record, i);
    const bool numberOrDate = f.type == 'N' || f.type == 'F' || f.type == 'D';
    const std::string asCharacters = TextAsStored(typed, f.width);
    if (numberOrDate && HasDoubleByte(typed)) {
      if (got != asCharacters)
        return where + " field " + f.name + " holds " + Shown(got) + ", the Chinese text typed was " + Shown(typed) +
               ": stored as typed it is " + Shown(asCharacters);
      continue;
    }
    // The base bytes go in first, and the text is converted only if it differs from what they read
    // as. A field left alone must therefore keep its bytes exactly. The base must reach to the end
    // of each field compared.
    std::memcpy(values.GetFieldBuffer(n), base.data() + f.offset, static_cast<std::size_t>(f.width));
    std::string text;
    values.GetFieldText(n, text);
    if (typed != text) values.SetFieldText(n, typed);
    const std::string_view want(values.GetFieldBuffer(n), static_cast<std::size_t>(f.width));
    if (got == want) continue;
    // A number or a date the record keeps as characters now.
    if (numberOrDate && asText.count(n) && got == asCharacters) continue;
    return where + " field " + f.name + " holds " + Shown(got) + ", the dialog wrote " + Shown(want) + " (shown " +
           Shown(typed) + ")";
  }
  return {};
}

}  // namespace walk
