/*
 * Builds the table LJTSFBSJ.DAT from a package CSV and the chainage list beside it, and works out
 * which kilometres such a table covers. ConvertPackageCsv reads both inputs in step, two list
 * items and two 18-item CSV records a station, and saves once every station has gone through.
 * ReadKmRange takes only the first item of the first and last rows and leaves the arithmetic to
 * KmRangeOf.
 */
#include "zentrix/frontend/station_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "zentrix/frontend/record_file.h"

namespace zentrix {

using platform::G;

namespace {

// Kilometre numbers of damaged tables are held to a range a long long holds.
long long ClampedKm(double km) {
  // The clamp comes before the cast because converting a double that long long cannot hold is
  // undefined.
  constexpr double kLimit = 1e15;
  if (std::isnan(km)) return 0;
  return static_cast<long long>(std::clamp(km, -kLimit, kLimit));
}

}  // namespace

long long KmOfChainage(double chainage) { return ClampedKm(std::floor(chainage / 1000)); }

KmRange KmRangeOf(std::optional<double> firstChainage, std::optional<double> lastChainage) {
  KmRange range;
  range.first = KmOfChainage(firstChainage.value_or(0));
  double r = lastChainage.value_or(0) / 1000;
  // Rows from 12000 to 15000 give 12 to 14, and an end at 15300 gives 12 to 15. With no rows both
  // values are 0, so the range is 0 to -1, which Empty() reports as empty.
  if (r == std::floor(r)) {
    range.last = ClampedKm(r) - 1;
  } else {
    range.last = ClampedKm(std::floor(r));
  }
  return range;
}

std::optional<KmRange> ReadKmRange(const std::filesystem::path& jobFolder, std::size_t maxRows) {
  auto reader = RecordReader::Open(jobFolder, "LJTSFBSJ.DAT");
  if (!reader) return std::nullopt;
  std::optional<double> first, last;
  for (std::size_t row = 0; row < maxRows && !reader->AtEnd(); ++row) {
    auto rec = reader->ReadRecord(19);
    // A last row cut short is dropped; the range then rests on the complete rows before it.
    if (!rec) break;
    double c = (*rec)[0].Value();
    if (!first) first = c;
    last = c;
  }
  return KmRangeOf(first, last);
}

namespace {

void ShowConversionMessage(std::string_view text) {
  platform::ShowMessage(text, G("打开文件错误"), platform::MB_OK | platform::MB_ICONSTOP);
}

// An item to be divided by 100: empty counts 0; a text must be a number.
std::optional<Item> Hundredth(const Item& item) {
  if (item.kind == ItemKind::Text && !IsNumberText(item.text)) return std::nullopt;
  return Item::MakeNumber(item.Value() / 100);
}

}  // namespace

bool ConvertPackageCsv(const std::filesystem::path& csvPath, const std::filesystem::path& jobFolder) {
  const std::string messageB = G("找不到文件“ZDMDMXZL.DAT”");
  std::optional<RecordReader> csv;
  {
    std::error_code ec;
    auto folder = csvPath.parent_path().empty() ? std::filesystem::path(".") : csvPath.parent_path();
    auto found = platform::FindFileNoCase(folder, csvPath.filename().string());
    if (found && std::filesystem::is_regular_file(*found, ec)) csv = RecordReader::OpenPath(*found);
  }
  if (!csv) {
    ShowConversionMessage(G("找不到文件“LJTSFBSJ.CSV，请先选择数据类型”"));
    return false;
  }
  auto csvFolder = csvPath.parent_path().empty() ? std::filesystem::path(".") : csvPath.parent_path();
  auto chainages = RecordReader::Open(csvFolder, "ZDMDMXZL.DAT");
  if (!chainages) {
    ShowConversionMessage(messageB);
    return false;
  }

  // The second record line of the previous station: its items S4 to S18.
  std::array<Item, 15> previous{};
  // Without an OutputFile the writer keeps its lines in memory, so a return from the loop below
  // has not touched the job folder.
  RecordWriter table;
  for (std::size_t n = 1;; ++n) {
    if (csv->AtEnd()) break;
    auto chain = chainages->ReadRecord(2);
    // Each read depends on the one before, so a missing value in `second` covers a shortage in
    // either file.
    auto first = chain ? csv->ReadRecord(18) : std::nullopt;
    auto second = first ? csv->ReadRecord(18) : std::nullopt;
    if (!second || n > kMaxStations) {
      ShowConversionMessage(messageB);
      return false;
    }
    const Item& c = (*chain)[0];
    const Record& F = *first;
    const Record& S = *second;
    std::string label = F[0].AsText();
    // Label "345.6" at chainage 12345.6 becomes "K12 345.6".
    if (label.empty() || label[0] != 'K') {
      std::string marked = "K";
      marked.append(std::to_string(KmOfChainage(c.Value()))).append(" ").append(label);
      label = std::move(marked);
    }
    // previous[i] is S(i + 4).
    auto S_ = [&](int i) -> const Item& { return previous[static_cast<std::size_t>(i - 4)]; };
    EarthworkStationRow row;
    row[0] = c;
    row[1] = Item::MakeText(label);
    row[2] = F[2];
    row[3] = F[1];
    row[4] = S_(4);
    row[5] = S_(18);
    row[6] = S_(5);
    // With k = 0, S6 / 100 goes to row[7] and S7 unchanged to row[8]; k = 5 ends with S17 in
    // row[18].
    static const int kDivided[] = {6, 8, 10, 12, 14, 16};
    for (int k = 0; k < 6; ++k) {
      int s = kDivided[k];
      auto h = Hundredth(S_(s));
      if (!h) {
        ShowConversionMessage(messageB);
        return false;
      }
      row[static_cast<std::size_t>(7 + 2 * k)] = *h;         // items 8, 10, ..., 18
      row[static_cast<std::size_t>(8 + 2 * k)] = S_(s + 1);  // items 9, 11, ..., 19
    }
    table.Write(row);
    // Copied only after the row is written, so a row joins its own first record to the second
    // record of the station before. The first row gets empty items, and 0 where they are divided.
    for (int i = 4; i <= 18; ++i) previous[static_cast<std::size_t>(i - 4)] = S[static_cast<std::size_t>(i - 1)];
  }
  if (!table.SaveAs(jobFolder, "LJTSFBSJ.DAT")) {
    ShowConversionMessage(messageB);
    return false;
  }
  return true;
}

}  // namespace zentrix
