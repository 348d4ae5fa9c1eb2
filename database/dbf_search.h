// Finding records of a dBASE table by example and collecting the distinct
// values of a field, for the record entry dialog of the table browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace database {

class DbfTable;

// The first record from `first` in steps of `step` (+1 or -1), not past
// `last`, whose masked fields each hold the table's current value of that
// field (blanks and codes squeezed out, ASCII case ignored, found at a
// character boundary); it is loaded with ReadRecord. -1 when none. A mask
// byte whose search value squeezes to nothing is cleared; with no masked
// field the first record of the range is the result.
int SearchTableRecords(int first, int last, int step, std::vector<std::uint8_t>& mask, DbfTable& table);

// Adds the field's distinct non-empty values (codes removed, trailing blanks
// cut) to `list`, kept sorted by bytes (a prefix first), from the first
// record on until a read fails, the last record was read or `budget` has
// passed.
void CollectFieldValues(DbfTable& table, int field, std::vector<std::string>& list,
                        std::chrono::milliseconds budget = std::chrono::milliseconds(500));

// The matching rule of search by example on squeezed values: an equal
// length must be equal, a longer value must hold the wanted one at a
// character boundary; ASCII letters in any case.
bool MatchesSearchValue(std::string_view value, std::string_view wanted);

// Where `value` belongs in a list kept in that order: false when it is there
// already.
bool InsertSortedUnique(std::vector<std::string>& list, const std::string& value);

}  // namespace database
