/*
 * Opens the job's data files in a given folder and reads records of a fixed number of values from
 * them: table rows, the kilometre range, coefficients and the title. A file that cannot be opened
 * gives an empty optional. The text helpers take chainages and volumes out of labels by character
 * position, and the chainage and haul unit sums round down through Int. ScriptText keeps its
 * output as pieces and joins them only when one string is asked for.
 */
#include "zentrix/scripts/job_files.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "platform/cp936.h"
#include "zentrix/frontend/station_table.h"
#include "zentrix/scripts/script_numbers.h"

namespace zentrix::scripts {

std::string KmFileName(std::string_view prefix, long long km, std::string_view suffix) {
  std::string name(prefix);
  name += std::to_string(km);
  name += suffix;
  return name;
}

long long Int(double v) {
  // Numbers read from the job's files may be anything a text can hold
  // (1e300): the floor is held to the range of a whole number, and a value
  // that is not a number counts 0.
  const double f = std::floor(v);
  if (std::isnan(f)) return 0;
  if (f <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
  // As a double this literal rounds to 2^63, one above the largest long long, so the test must be
  // >=: with > that value would reach the cast, whose result is undefined for it.
  if (f >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
  return static_cast<long long>(f);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A short record ends the reading but keeps the records before it, so only cutShort tells a cut
// file from a complete one. Stopping at the limit leaves cutShort false, whatever follows in the
// file.
std::optional<std::vector<Record>> ReadRecords(const std::filesystem::path& folder, std::string_view name,
                                               std::size_t n, bool* cutShort, std::size_t limit) {
  auto reader = RecordReader::Open(folder, name);
  if (!reader) return std::nullopt;
  std::vector<Record> records;
  if (cutShort) *cutShort = false;
  while (records.size() < limit && !reader->AtEnd()) {
    auto r = reader->ReadRecord(n);
    if (!r) {
      if (cutShort) *cutShort = true;
      break;
    }
    records.push_back(std::move(*r));
  }
  return records;
}

// The range needs the first value of the first and last rows, so the rows are walked in turn, with
// first set once and last and the label overwritten each time. A file without rows passes two
// unset values to KmRangeOf.
std::optional<KmRange> ReadKilometreRange(const std::filesystem::path& folder) {
  auto reader = RecordReader::Open(folder, "LJTSFBSJ.DAT");
  if (!reader) return std::nullopt;
  KmRange range;
  std::optional<double> first, last;
  for (long row = 0; row < 8000000 && !reader->AtEnd(); ++row) {
    auto r = reader->ReadRecord(19);
    if (!r) return std::nullopt;  // a row cut short
    if (!first) first = (*r)[0].Value();
    last = (*r)[0].Value();
    range.lastLabel = (*r)[1].AsText();
  }
  const zentrix::KmRange km = KmRangeOf(first, last);  // the station table's rule
  range.first = km.first;
  range.last = km.last;
  return range;
}

std::optional<Coefficients> ReadCoefficients(const std::filesystem::path& folder) {
  auto reader = RecordReader::Open(folder, "SJZL.DAT");
  if (!reader) return std::nullopt;
  auto r = reader->ReadRecord(8);  // five coefficients, then three haul distances
  if (!r) return std::nullopt;
  Coefficients c{};
  for (int i = 0; i < 5; ++i) {
    c[i] = (*r)[i].Value();
    // One zero or non-finite coefficient rejects the whole set, so a caller never gets a partly
    // filled one.
    if (c[i] == 0 || !std::isfinite(c[i])) return std::nullopt;
  }
  return c;
}

std::optional<std::string> ReadTableTitle(const std::filesystem::path& folder) {
  auto reader = RecordReader::Open(folder, "SJCSZL.DAT");
  if (!reader) return std::nullopt;
  auto r = reader->ReadRecord(9);
  if (!r) return std::nullopt;
  return (*r)[0].AsText();
}

// The last plus sign within the first 20 characters splits the label; without one there is no
// chainage. Kilometres 12 and metres 345.6 give 12345, as the fraction is dropped.
std::optional<double> LabelChainage(std::string_view label) {
  std::size_t plus = 0;
  for (GbkCursor c(label); !c.AtEnd() && c.Position() <= 20; c.Next())
    if (c.Char() == "+") plus = c.Position();
  if (plus == 0) return std::nullopt;
  double km = NumericValue(TrimBlanks(GbkMid(label, 2, plus - 1)));
  double m = NumericValue(TrimBlanks(GbkMid(label, plus + 1, 7)));
  return static_cast<double>(Int(km * 1000 + m));
}

// For "120(35)" open is 4 and close is 7, giving 120 outside and 35 inside. A closing bracket
// before the opening one is passed over, and one beyond character 20 gives no amounts.
std::optional<BracketAmounts> VolumeAmounts(std::string_view item) {
  std::size_t open = 0, close = 0;
  for (GbkCursor at(item); !at.AtEnd(); at.Next()) {
    std::string_view c = at.Char();
    if (c == "(" && open == 0) open = at.Position();
    if (c == ")" && open != 0) {
      close = at.Position();
      break;
    }
  }
  if (open == 0 || close == 0 || close > 20) return std::nullopt;
  BracketAmounts a;
  a.outer = NumericValue(TrimBlanks(GbkLeft(item, open - 1)));
  a.bracketed = NumericValue(TrimBlanks(GbkMid(item, open + 1, close - open - 1)));
  return a;
}

// Chainage 12050 splits into kilometre 12 and 50 metres, and the added zero makes it K12+050.
std::string HaulStationText(double c) {
  long long km = Int(c / 1000);
  double m = c - 1000.0 * static_cast<double>(km);
  std::string text = "K" + PlainNumber(static_cast<double>(km)) + "+";
  if (m < 100) text += "0";
  text += PlainNumber(m);
  return text;
}

std::optional<FreeHaul> FreeHaulOf(std::string_view machine) {
  if (machine == platform::G("推土机")) return FreeHaul{20, 10};
  if (machine == platform::G("铲运机")) return FreeHaul{100, 50};
  if (machine == platform::G("汽车")) return FreeHaul{1000, 500};
  return std::nullopt;
}

// A started unit counts whole, and an exact multiple already starts the next. With a free length
// of 100 and a unit of 50, 100 gives 0, 149 gives 1 and 150 gives 2.
double ExtraHaulUnits(double d, const FreeHaul& rule) {
  if (d <= rule.freeLength) return 0;
  return static_cast<double>(Int((d - rule.freeLength) / rule.unitLength + 1));
}

const std::string& ScriptText::Bytes() const {
  if (pieces_.size() == 1) return pieces_.front();
  // The joined copy is rebuilt only when its length differs from size_, so a change to the pieces
  // that kept the total length would go unnoticed.
  if (joined_.size() != size_) {
    joined_.clear();
    joined_.reserve(size_);
    for (const std::string& p : pieces_) joined_ += p;
  }
  return joined_;
}

// Writes the pieces in order without building the joined copy. It stops at the first failed write,
// when earlier pieces may already be in the file.
bool ScriptText::WriteTo(OutputFile& out) const {
  for (const std::string& p : pieces_)
    if (!out.Write(p)) return false;
  return true;
}

void RemoveFile(const std::filesystem::path& folder, std::string_view name) { RemoveFileNoCase(folder, name); }

}  // namespace zentrix::scripts
