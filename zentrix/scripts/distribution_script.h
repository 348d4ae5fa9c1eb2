// CAD表格: the distribution drawing script 土石方数量调配表.SCR, one AutoCAD
// drawing a kilometre: the kilometre's distribution table with its sheets and
// totals, the haul diagram, the long-haul, waste and borrow lines, the haul
// end marks, the distribution block and the haul totals. The run also writes
// the per-kilometre summary 每公里土石方数量汇总数据.dat.
//
// The steps are members of one run object, which holds what the steps share:
// the script, the summary, the page number and page count, the sheet sums,
// the kilometre totals and the record chainage table.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zentrix/frontend/record_file.h"
#include "zentrix/scripts/job_files.h"

namespace zentrix::scripts {

// One record of a kilometre table 公里调配表<km>.DAT: a label and 28 values;
// a page-end record has "SSS" as value 1.
struct KmDistributionRow {
  std::string label;
  std::array<std::string, 28> values;
  bool IsPageEnd() const { return values[0] == "SSS"; }
};

// The 20 subtotalled values of a table row, in column order: values 3, 4, 6,
// 8, 10, 12, 14, 16 and 17 to 28.
inline constexpr std::array<int, 20> kSubtotalledValues = {3,  4,  6,  8,  10, 12, 14, 16, 17, 18,
                                                           19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
using KmTotals = std::array<double, 20>;

// Sheet of a record number or record count: 27 records a sheet, four sheets.
int SheetOf(long long i);

// Turns every kilometre's DP<km>.OUT into 公里调配表<km>.DAT with its
// page-end records; returns the page count T. Throws RunFailure on a missing
// source, an unwritable table or a line it cannot read.
int PrepareKilometreTables(const std::filesystem::path& folder, long long kFirst, long long kLast,
                           const std::string& lastLabel);

// Reads a kilometre table. Throws RunFailure when it is missing or ends
// inside a record.
std::vector<KmDistributionRow> ReadKmTable(const std::filesystem::path& folder, long long km);

// Volumes by class (普土, 硬土, 软石, 次坚石, 坚石); an unset value is one
// that nothing was added to.
using ClassVolumes = std::array<std::optional<double>, 5>;

// 调配: the long-haul volumes of one kilometre handed back by YYJJF.
struct HaulVolumes {
  std::string fromStation, toStation;  // work texts: stations of the last record read
  ClassVolumes haulIn, waste, haulOut, borrow;
};

class DistributionScriptRun {
 public:
  explicit DistributionScriptRun(std::filesystem::path folder);

  // The whole job of CAD表格's first timer tick: writes the script and the
  // summary, removes the work files and starts AutoCAD. Failures show their
  // message (and AutoCAD is started all the same); returns success.
  bool WriteDistributionTableScript();

  // The steps, public for the tests. They append to Script().
  void WriteKilometreTable(long long km);               // table rows and sheets
  void test1(long long count, const KmTotals& totals);  // kilometre totals row
  void WriteHaulDiagram(long long km);                  // haul diagram
  void YYJJF(long long km, HaulVolumes& v);             // long-haul, waste, borrow lines
  void glndy(long long km, const KmTotals& totals);     // distribution block
  long long WriteHaulEndMarks(long long km);            // haul end marks; returns the record count
  void KmHaulTotals(long long km);                      // 公里土石方运量汇总: haul totals

  // The long-haul record files of `km` (DC<km>.DAT, DY<km>.DAT), split from
  // YYJJFZL.DAT, which a run reads once; every record is read. Returns the
  // names made.
  std::vector<std::string> SplitHaulRecords(long long km);

  // Shared state.
  ScriptText& Script() { return script_; }
  const std::string& Summary() const { return summary_.Bytes(); }
  int pageNumber = 0;       // P
  int pageCount = 0;        // T
  int completedSheets = 0;  // n
  KmTotals sheetSums{};
  KmTotals kmTotals{};
  // Entries 0 to the longest kilometre table walked (at most 80,000): a
  // run of short kilometres keeps short tables.
  std::vector<double> RecordChainage;
  std::vector<double> EndRecordChainage;  // the haul diagram's end search, as long
  Coefficients coefficients{1, 1, 1, 1, 1};

 private:
  const std::vector<KmDistributionRow>& Table(long long km);
  // The first `limit` process rows of the kilometre (BB<km>.DAT).
  std::span<const Record> ProcessRows(long long km, std::size_t limit);
  const std::string& Title();
  // Fills RecordChainage from the table; returns the interval lengths.
  std::vector<double> WalkChainages(const std::vector<KmDistributionRow>& table);

  std::filesystem::path folder_;
  ScriptText script_;
  RecordWriter summary_;
  long long tableKm_ = 0;
  bool haveTable_ = false;
  std::vector<KmDistributionRow> table_;
  long long rowsKm_ = 0;
  bool haveRows_ = false;
  std::size_t rowsLimit_ = 0;
  bool rowsCutShort_ = false;  // a row after those held is cut short
  std::vector<Record> rows_;
  std::optional<std::string> title_;
  std::vector<std::string> madeHaulFiles_;
  // The sheet of the kilometre's last page subtotal row (0 before the first).
  // The kilometre's totals row, distribution block and haul totals go on
  // the sheet of its record count, or below a fifth sheet or later.
  int lastSheet_ = 0;
  int LastSheetOf(long long count) const;
  // The records of YYJJFZL.DAT and, by kilometre, which of them start and
  // which end there.
  void IndexHaulRecords();
  bool haulIndexed_ = false;
  std::vector<Record> haulRecords_;
  std::unordered_map<long long, std::vector<std::size_t>> startsIn_, endsIn_;
};

}  // namespace zentrix::scripts
