// The station table LJTSFBSJ.DAT (one EarthworkStationRow a station) made by
// the conversion window 转换目录 from a package CSV file and the chainage
// list ZDMDMXZL.DAT beside it, and the kilometre range of a job that every
// per-kilometre step takes from it.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "zentrix/frontend/record_file.h"

namespace zentrix {

// One record line of LJTSFBSJ.DAT: item 1 the chainage, item 2 the station
// label, items 3 to 19 the station's earthwork values.
using EarthworkStationRow = std::array<Item, 19>;

// The station table holds at most this many stations.
inline constexpr std::size_t kMaxStations = 2000;

// Kilometres first to last of a job; no kilometre when last < first.
struct KmRange {
  long long first = 0;
  long long last = -1;
  bool Empty() const { return last < first; }
};

// The kilometre of a chainage: Int(c / 1000), Int the floor.
long long KmOfChainage(double chainage);

// The kilometre range from the chainages of the first and the last row: the
// last kilometre is one less when the last chainage is a whole number of
// kilometres. An empty table has no kilometre.
KmRange KmRangeOf(std::optional<double> firstChainage, std::optional<double> lastChainage);

// Reads LJTSFBSJ.DAT of the job folder row by row (19 items, at most
// `maxRows` rows) and gives its kilometre range; no value when the file is
// missing or unreadable.
std::optional<KmRange> ReadKmRange(const std::filesystem::path& jobFolder, std::size_t maxRows = 300000);

// ConvertPackageCsv: turns the package CSV file `csvPath` and the
// ZDMDMXZL.DAT of its folder into LJTSFBSJ.DAT in the job folder. A failure
// shows its message and leaves an earlier LJTSFBSJ.DAT as it was.
bool ConvertPackageCsv(const std::filesystem::path& csvPath, const std::filesystem::path& jobFolder);

}  // namespace zentrix
