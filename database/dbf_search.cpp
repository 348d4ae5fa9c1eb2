// Search by example and the value lists of the table browser.
#include "database/dbf_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "database/dbf_table.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "platform/files.h"

namespace database {

namespace {

// Looks for a record by the values standing in the table's own fields, and gathers the distinct
// values of a field into a sorted list. The search squeezes the wanted values once, then reads and
// compares the masked fields of a record until one differs; a record that passes is loaded over
// the wanted values. Both jobs read through the table, whose header must have been read before.
std::string Squeezed(std::string text) {
  textcore::SqueezeText(text);
  return text;
}

// Whether `value` holds `wanted` starting on a character boundary, ASCII
// case ignored.
bool ContainsNoCase(std::string_view value, std::string_view wanted) {
  for (std::size_t i = 0; i + wanted.size() <= value.size(); i += textcore::UnitLength(value, i)) {
    if (platform::EqualsNoCase(value.substr(i, wanted.size()), wanted)) return true;
  }
  return false;
}

// Bytes over the shorter length, then the length.
int CompareValues(const std::string& a, const std::string& b) {
  // memcmp takes bytes as unsigned, so a Chinese character sorts after an ASCII one.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int SearchTableRecords(int first, int last, int step, std::vector<std::uint8_t>& mask, DbfTable& table) {
  const int count = table.GetFieldCount();
  // A mask shorter than the field list is filled up with 0, which leaves those fields out of the
  // search.
  mask.resize(static_cast<std::size_t>(count), 0);
  std::vector<std::string> wanted(static_cast<std::size_t>(count));
  for (int f = 0; f < count; ++f) {
    if (!mask[static_cast<std::size_t>(f)]) continue;
    wanted[static_cast<std::size_t>(f)] = Squeezed(table.Field(f)->value);
    if (wanted[static_cast<std::size_t>(f)].empty()) mask[static_cast<std::size_t>(f)] = 0;
  }
  if (step == 0) step = 1;
  for (int r = first; step > 0 ? r <= last : r >= last; r += step) {
    bool accepted = true;
    for (int f = 0; f < count && accepted; ++f) {
      if (!mask[static_cast<std::size_t>(f)]) continue;
      std::string stored;
      // ReadField does not touch the table's current values. A record that cannot be read counts
      // as no match and the search goes on.
      if (table.ReadField(stored, r, f) != kDbfOk) {
        accepted = false;
        break;
      }
      stored = Squeezed(std::move(stored));
      accepted = MatchesSearchValue(stored, wanted[static_cast<std::size_t>(f)]);
    }
    // A match that fails to load is passed over. The wanted values are copies, so the comparison
    // still holds after the fields were overwritten.
    if (accepted && table.ReadRecord(r) == kDbfOk) return r;
  }
  return -1;
}

bool MatchesSearchValue(std::string_view value, std::string_view wanted) {
  if (value.size() < wanted.size()) return false;
  return value.size() == wanted.size() ? platform::EqualsNoCase(value, wanted) : ContainsNoCase(value, wanted);
}

bool InsertSortedUnique(std::vector<std::string>& list, const std::string& value) {
  // Binary search: the place for `value` stays between lo and hi, and where they meet it is
  // inserted.
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int c = CompareValues(value, list[mid]);
    if (c == 0) return false;
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(lo), value);
  return true;
}

void CollectFieldValues(DbfTable& table, int field, std::vector<std::string>& list, std::chrono::milliseconds budget) {
  // A memo field holds block numbers, not text worth listing.
  if (table.GetFieldType(field) == 'M') return;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; static_cast<std::uint32_t>(r) < table.RecordCount(); ++r) {
    std::string value;
    if (table.ReadField(value, r, field) != kDbfOk) break;
    textcore::StripControlCodes(value, false);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (!value.empty()) InsertSortedUnique(list, value);
    // Checked after a record, so even a budget of 0 takes the first one.
    if (std::chrono::steady_clock::now() - start >= budget) break;
  }
}

}  // namespace database
