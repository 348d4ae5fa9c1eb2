// DbfRecord: typed fields of fixed width and their values in table form.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "database/dbf_table.h"
#include "platform/cp936.h"
#include "platform/fault_plants.h"
#include "textcore/dates.h"
#include "textcore/formula.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/numbers.h"
#include "textcore/table_lines.h"
#include "textcore/text_utils.h"

namespace database {

namespace {

// Holds the fields of one record in memory, each with its name, its type letter and a value kept
// as GBK text of exactly the field's width. AddField settles type and width first; the setters
// then bring a value into the form of that type: padded text, a right-aligned number, T or F, or a
// date of eight digits. The getters turn the stored form back into text or a number.
// ExchangeTableRow and SetFieldFromCell carry values between the fields and the cells of a table
// line through the same setters and getters.
constexpr std::size_t kMaxNameBytes = 33;

// The local date, which stands in where no usable date was given. tm counts years from 1900 and
// months from 0, hence the additions.
void Today(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

// The stored form of a date, year first: 2024, 3, 5 gives "20240305". The cut keeps it at 8 bytes
// when a year has more than four digits.
std::string DateValue(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  return std::string(buf).substr(0, 8);
}

// In GBK a byte from 0x80 up begins a pair, so one such byte is enough to tell that the text is
// not plain ASCII.
bool HasDoubleByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// `text` right-aligned in `width` bytes; a longer one fills the field with
// '*'.
std::string RightAligned(std::string_view text, std::size_t width) {
  // A number with digits cut off would read as another number, so stars take its place: "123456"
  // in 4 bytes gives "****", which GetFieldNumber reads as 0.
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + std::string(text);
}

// Cut at `width` bytes, a pair cut in two losing its first byte to a blank.
void CutAtWidth(std::string& text, std::size_t width) {
  if (text.size() <= width) return;
  // Asked before the resize, while the byte at `width` is still there. "ab" and one Chinese
  // character cut at 3 would end in half a pair, so the result is "ab" and a blank.
  const bool split = !textcore::IsUnitStart(text, width);
  text.resize(width);
  if (split && width > 0) text[width - 1] = ' ';
}

void TrimTrailingBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// Start of the cut of a name at `limit` bytes: one less when it would split
// a pair.
std::size_t NameCut(std::string_view name, std::size_t limit) {
  // A short name gives its own length, so that resizing a name to this result never lengthens it.
  if (name.size() <= limit) return name.size();
  return textcore::IsUnitStart(name, limit) ? limit : limit - 1;
}

// The characters the suffixes of repeated names run through: digits first.
char SuffixChar(int n) { return static_cast<char>(n < 10 ? '0' + n : 'A' + (n - 10)); }

}  // namespace

DbfRecord::DbfRecord() = default;
DbfRecord::~DbfRecord() = default;

// The one place where an index is checked. Outside the fields the result is null, which the
// getters turn into 0, an empty text or a zero character.
const DbfField* DbfRecord::Field(int index) const {
  return index >= 0 && index < GetFieldCount() ? &fields_[static_cast<std::size_t>(index)] : nullptr;
}

DbfField* DbfRecord::MutableField(int index) {
  return index >= 0 && index < GetFieldCount() ? &fields_[static_cast<std::size_t>(index)] : nullptr;
}

// Adds a field at the end and returns 1, or 0 with nothing added when the width is outside 1 to
// 65535 or the type letter is unknown. A type that its width cannot carry becomes 'C', so callers
// must read the type back instead of relying on the one they passed.
int DbfRecord::AddField(std::string_view name, int width, char type, int decimals, int offset, char kind,
                        int storedWidth) {
  if (width <= 0 || width > 0xFFFF) return 0;
  type = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
  if (std::string_view("CMLND").find(type) == std::string_view::npos || type == '\0') return 0;
  switch (type) {
    case 'C': decimals = 0; break;
    case 'D':
      // Eight digits need eight bytes: a narrower date field becomes text, a wider one is narrowed
      // to 8.
      if (width < 8) type = 'C';
      else width = 8;
      decimals = 0;
      break;
    case 'L':
      width = 1;
      decimals = 0;
      break;
    case 'M':
      if (width != 10) type = 'C';
      decimals = 0;
      break;
    case 'N':
      if (decimals < 0) decimals = 0;
      // Besides its decimals a number needs room for a digit and the point: 3 decimals fit a width
      // of 5, but with a width of 4 the field becomes text.
      if (width > 20 || decimals > 15 || width < decimals + 2) {
        type = 'C';
        decimals = 0;
      }
      break;
    default: break;
  }
  DbfField f;
  std::string trimmed(name);
  textcore::TrimString(trimmed);
  trimmed.resize(NameCut(trimmed, kMaxNameBytes));
  // The new field is not in the list yet, so its number is the count plus one: the third field is
  // named 第3列.
  if (trimmed.empty()) {
    trimmed = platform::Utf8ToGbk("第") + std::to_string(GetFieldCount() + 1) + platform::Utf8ToGbk("列");
  }
  f.name = std::move(trimmed);
  f.width = static_cast<std::uint16_t>(width);
  f.decimals = static_cast<std::int8_t>(decimals);
  f.type = type;
  f.kind = kind;
  // The bytes the value takes in the file, which can differ from the width it is shown with: a
  // four-byte integer is shown 12 wide.
  f.storedWidth = static_cast<std::uint8_t>(std::clamp(storedWidth, 0, 255));
  f.offset = offset;
  // The blanks give the value its full length at once. For a memo they stay, as SetFieldText
  // leaves memo values alone.
  f.value.assign(static_cast<std::size_t>(width), ' ');
  fields_.push_back(std::move(f));
  // The field must be in the list before this call, which finds it by index. An empty text becomes
  // the type's own empty value, such as F for a logical field.
  SetFieldText(GetFieldCount() - 1, "");
  return 1;
}

// The offset -1 says that no place in a file is known; ValuePosition uses offsets above 0 and
// otherwise adds up widths. The value goes to the last index, where AddField has just put the
// field.
int DbfRecord::AddIntegerField(std::string_view name, long long value, int width, char type, int decimals) {
  if (!AddField(name, width, type, decimals, -1, 'C', 8)) return 0;
  return SetFieldInteger(GetFieldCount() - 1, value);
}

int DbfRecord::AddTextField(std::string_view name, std::string_view text, int width, char type, int decimals) {
  if (!AddField(name, width, type, decimals, -1, 'C', 8)) return 0;
  return SetFieldText(GetFieldCount() - 1, text);
}

// The view points into the field's own name, so it must not be kept across a change of the name or
// of the field list.
std::string_view DbfRecord::GetFieldName(int index) const {
  const DbfField* f = Field(index);
  return f ? std::string_view(f->name) : std::string_view();
}
int DbfRecord::GetFieldWidth(int index) const { return Field(index) ? Field(index)->width : 0; }
int DbfRecord::GetFieldDecimals(int index) const { return Field(index) ? Field(index)->decimals : 0; }
char DbfRecord::GetFieldType(int index) const { return Field(index) ? Field(index)->type : '\0'; }
char DbfRecord::GetFieldKind(int index) const { return Field(index) ? Field(index)->kind : '\0'; }
int DbfRecord::GetStoredWidth(int index) const { return Field(index) ? Field(index)->storedWidth : 0; }
int DbfRecord::GetFieldOffset(int index) const { return Field(index) ? Field(index)->offset : 0; }

// Gives the stored bytes themselves, as many as the field is wide. The pointer ends with the next
// setter call on the field, which may replace the string; null for an index outside the fields.
char* DbfRecord::GetFieldBuffer(int index) {
  DbfField* f = MutableField(index);
  return f ? f->value.data() : nullptr;
}

// Cleans the text, may change the field's type, then stores the value in the form of that type.
// The result is the field's width, which AddField keeps above 0, so 0 means that there is no such
// field.
int DbfRecord::SetFieldText(int index, std::string_view input) {
  DbfField* f = MutableField(index);
  if (!f) return 0;
  const std::size_t width = f->width;
  // 1. A clean working copy.
  std::string text;
  textcore::StripControlCodes(text, input, false);
  textcore::ExpandTabs(text, static_cast<int>(width) + 48);
  textcore::CleanImportedLine(text);
  // 2. A number or a date cannot hold Chinese text: the field takes it as
  // characters.
  if ((f->type == 'N' || f->type == 'D') && HasDoubleByte(text) && !platform::IsPlanted("dbf-number-text")) {
    f->type = 'C';
    f->decimals = 0;
  }
  switch (f->type) {
    case 'C': {
      TrimTrailingBlanks(text);
      CutAtWidth(text, width);
      // After the cut the text is at most `width` long, so this resize can add blanks but not
      // split a pair.
      text.resize(width, ' ');
      f->value = std::move(text);
      break;
    }
    case 'N': {
      // The number is written anew with the field's own decimals: 12.5 with 2 decimals in 8 bytes
      // becomes three blanks and "12.50".
      const double v = textcore::ParseNumericText(text);
      f->value = RightAligned(textcore::FormatFixed(v, f->decimals), width);
      break;
    }
    case 'L': {
      std::size_t i = 0;
      while (i < text.size() && text[i] == ' ') ++i;
      // The first character that is not blank decides; an empty text or an unknown character means
      // F.
      char letter = 'F';
      if (i + 1 < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
        // Each of these characters is two bytes in GBK, so stepping by two compares whole
        // characters and cannot match across two neighbours.
        static const std::string yes = platform::Utf8ToGbk("ｙｔＴＹ是对好男");
        const std::string_view pair = std::string_view(text).substr(i, 2);
        for (std::size_t k = 0; k + 1 < yes.size(); k += 2) {
          if (std::string_view(yes).substr(k, 2) == pair) letter = 'T';
        }
      } else if (i < text.size()) {
        const char c = text[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') letter = 'T';
      }
      f->value.assign(width, ' ');
      f->value[0] = letter;
      break;
    }
    case 'D': {
      int year = 0, month = 0, day = 0;
      if (!textcore::ParseDate(text, year, month, day)) {
        // What ParseDate could read before it failed is kept and the rest filled in: no year gives
        // today, a year alone its 1 January, and 2024 with month 3 gives "20240301".
        if (year == 0) {
          Today(year, month, day);
        } else if (month == 0) {
          month = 1;
          day = 1;
        } else {
          day = 1;
        }
      }
      f->value = DateValue(year, month, day);
      f->value.resize(width, ' ');
      break;
    }
    default: break;  // a memo keeps its block number
  }
  return static_cast<int>(width);
}

// Stores a whole number without the cleaning and type change of SetFieldText. In a text field it
// is aligned right, so 42 in 5 bytes gets three blanks before it; a memo is left as it is.
int DbfRecord::SetFieldInteger(int index, long long value) {
  DbfField* f = MutableField(index);
  if (!f) return 0;
  const std::size_t width = f->width;
  switch (f->type) {
    case 'C': f->value = RightAligned(std::to_string(value), width); break;
    case 'N': f->value = RightAligned(textcore::FormatFixed(static_cast<double>(value), f->decimals), width); break;
    case 'L':
      f->value.assign(width, ' ');
      f->value[0] = value != 0 ? 'T' : 'F';
      break;
    case 'D': {
      int year = 0, month = 0, day = 0, weekday = 0;
      // For a date the value is a day number, the same count that GetFieldNumber returns. Outside
      // 1 to 1098000 today's date is stored instead.
      if (value >= 1 && value <= 1098000) textcore::DayNumberToDate(value, year, month, day, weekday);
      else Today(year, month, day);
      f->value = DateValue(year, month, day);
      f->value.resize(width, ' ');
      break;
    }
    default: break;
  }
  return static_cast<int>(width);
}

// The text for display: "20240305" becomes "2024.03.05", two bytes longer than the field. Leading
// blanks of a number stay. The result is the field's width, not the length of the text; 0 leaves
// `out` unchanged.
int DbfRecord::GetFieldText(int index, std::string& out) const {
  const DbfField* f = Field(index);
  if (!f) return 0;
  out = f->value;
  if (f->type == 'D' && out.size() >= 8) out = out.substr(0, 4) + "." + out.substr(4, 2) + "." + out.substr(6);
  TrimTrailingBlanks(out);
  return f->width;
}

// A date gives its day number, so two dates can be subtracted. Other types give the number their
// text starts with after blanks, or 0 when there is none.
double DbfRecord::GetFieldNumber(int index) const {
  const DbfField* f = Field(index);
  if (!f) return 0;
  if (f->type == 'L') return f->value[0] == 'T' ? 1 : 0;
  if (f->type == 'D') {
    // AddField makes a date field 8 bytes wide, which keeps these three cuts inside the value.
    const std::string v = f->value;
    const int year = std::atoi(v.substr(0, 4).c_str());
    const int month = std::atoi(v.substr(4, 2).c_str());
    const int day = std::atoi(v.substr(6, 2).c_str());
    return static_cast<double>(textcore::DateToDayNumber(year, month, day));
  }
  return std::strtod(f->value.c_str(), nullptr);
}

// Works from the first field to the last and compares a name with those before it, which are final
// by then. The first of two equal names stays and the later one gets a suffix: A and A become A
// and A01.
void DbfRecord::NormalizeFieldNames() {
  for (std::size_t n = 0; n < fields_.size(); ++n) {
    const std::string& old = fields_[n].name;
    // 1. Chinese characters of the common pages, digits and capitals only.
    std::string name;
    for (std::size_t i = 0; i < old.size();) {
      const auto b = static_cast<unsigned char>(old[i]);
      if (b >= 0x80) {
        // Half a pair at the end of a name is dropped.
        if (i + 1 >= old.size()) break;
        const auto b2 = static_cast<unsigned char>(old[i + 1]);
        // Lead bytes B0 to F7 are the Chinese characters of GB2312 and A2 to A8 its signs and
        // letters. Other pairs, such as the punctuation under A1, are skipped whole, so that their
        // second byte is not read as a character.
        if (((b >= 0xB0 && b <= 0xF7) || (b >= 0xA2 && b <= 0xA8)) && b2 >= 0xA1 && b2 <= 0xFE) {
          name.append(old, i, 2);
        }
        i += 2;
        continue;
      }
      const char c = static_cast<char>(std::toupper(b));
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) name.push_back(c);
      ++i;
    }
    // 2. At most 10 bytes; an empty name by the field's number.
    name.resize(NameCut(name, 10));
    if (name.empty()) name = "F" + std::to_string(n + 1);
    // 3. A repeated name takes the first free two-character suffix.
    auto taken = [&](std::string_view candidate) {
      for (std::size_t k = 0; k < n; ++k)
        if (fields_[k].name == candidate) return true;
      return false;
    };
    if (taken(name)) {
      // Eight bytes leave room for the suffix within the limit of 10: of five Chinese characters
      // the first four stay.
      const std::string stem = name.substr(0, NameCut(name, 8));
      // The suffixes run from 01 by way of 0Z and 10 to ZZ. If all were taken, the name would stay
      // as it is.
      for (int s = 1; s < 36 * 36; ++s) {
        std::string candidate = stem;
        candidate.push_back(SuffixChar(s / 36));
        candidate.push_back(SuffixChar(s % 36));
        if (!taken(candidate)) {
          name = std::move(candidate);
          break;
        }
      }
    }
    // 4.
    if (name != old) fields_[n].name = std::move(name);
  }
}

// With direction 1 the cells go into the fields, with another value the fields into the cells. The
// result is 0, or the number from 1 of the first field whose cell does not suit; the fields before
// it are exchanged already.
int DbfRecord::ExchangeTableRow(std::string& line, int direction) {
  for (int i = 0; i < GetFieldCount(); ++i) {
    DbfField& f = fields_[static_cast<std::size_t>(i)];
    int startColumn = 0, start = 0, length = 0;
    // Looked up anew for each field, since writing a value can change the length of the line and
    // move the cells after it.
    const int width = textcore::FindTableCellByIndex(line, i + 1, &startColumn, &start, &length);
    if (width < 2 || width > length) return i + 1;
    // Text and numbers want a cell of the field's width or one more: a width of 7 takes cells of 7
    // or 8. A date needs 8.
    const bool suits = f.type == 'D' ? width >= 8 : f.type == 'L' ? true : width == f.width || width == f.width + 1;
    if (!suits) return i + 1;
    if (direction == 1) {
      if (SetFieldText(
              i, std::string_view(line).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length))) == 0)
        return i + 1;
      continue;
    }
    // The cell's text: after its leading codes, up to its last character.
    const std::string_view cell =
        std::string_view(line).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    const std::size_t from = static_cast<std::size_t>(textcore::SkipControlCodes(cell));
    std::size_t to = from;
    // `to` ends behind the last character that is no control code, so codes at either end of the
    // cell survive the replacement; codes between characters are replaced with the text.
    for (std::size_t k = from; k < cell.size();) {
      const std::size_t unit = textcore::UnitLength(cell, k);
      if (!(unit == 2 && textcore::IsControlCodeAt(cell, k))) to = k + unit;
      k += unit;
    }
    std::string text;
    GetFieldText(i, text);
    textcore::BlankTableLines(text);
    const auto cellWidth = static_cast<std::size_t>(width);
    // A cell too narrow for the full date drops the century: "2024.03.05" becomes "24.03.05".
    if (f.type == 'D' && text.size() > cellWidth && text.size() >= 10) text.erase(0, 2);
    CutAtWidth(text, cellWidth);
    if (text.size() < cellWidth) {
      const std::string pad(cellWidth - text.size(), ' ');
      text = f.type == 'N' ? pad + text : text + pad;
    }
    line.replace(static_cast<std::size_t>(start) + from, to - from, text);
  }
  return 0;
}

// Finds the cell by a column of the line, not by its number as ExchangeTableRow does. Returns 0
// when the value was stored and -1 otherwise, unlike SetFieldText, where 0 is the failure.
int DbfRecord::SetFieldFromCell(std::string_view line, int column, int index) {
  int start = 0, length = 0;
  if (textcore::GetTableCell(line, column, &start, &length) < 2) return -1;
  const std::string_view cell = line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  return SetFieldText(index, cell) == 0 ? -1 : 0;
}

}  // namespace database
