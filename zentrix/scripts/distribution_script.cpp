/*
 * Turns the kilometre tables, process rows and long-haul records of a job folder into one script
 * of drawing commands and a summary file. For each kilometre the driver writes the table first,
 * because it leaves the totals and last sheet number that later blocks need. The haul diagram,
 * long-haul lines, end marks, distribution block and machine totals follow; the totals read and
 * then remove the split files made for the long-haul lines. Sheets run downward, so heights come
 * from a row number and the pages ended before it. A RunFailure on the way ends the run before
 * either output takes its name.
 */
#include "zentrix/scripts/distribution_script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "zentrix/frontend/commands.h"
#include "zentrix/frontend/progress.h"
#include "zentrix/scripts/script_numbers.h"

namespace zentrix::scripts {
namespace {

using platform::G;

std::string T(double v) { return PlainNumber(v); }
std::string CT(double v) { return CompactNumber(v); }

// Left and right x of a cell. MTEXT gets them as two opposite corners and centres the text between
// them, so a wrong pair shifts the text out of its column.
struct Cols {
  int x1, x2;
};

// Value cells of a table row, values 1 to 28.
constexpr Cols kValueCells[28] = {{29, 42},   {40, 53},   {53, 68},   {70, 81},   {83, 92},   {93, 104},  {105, 115},
                                  {116, 128}, {129, 137}, {139, 149}, {151, 160}, {162, 172}, {174, 183}, {185, 197},
                                  {198, 206}, {208, 218}, {220, 234}, {235, 247}, {249, 260}, {262, 274}, {276, 288},
                                  {290, 302}, {304, 317}, {318, 330}, {332, 344}, {345, 357}, {360, 371}, {373, 385}};
// Page subtotal cells, in the order of the 20 subtotalled values.
constexpr Cols kSubtotalCells[20] = {{52, 69},   {70, 81},   {93, 103},  {116, 128}, {139, 149}, {162, 172}, {185, 197},
                                     {207, 219}, {220, 234}, {235, 247}, {249, 260}, {262, 274}, {276, 288}, {290, 302},
                                     {304, 317}, {318, 330}, {332, 344}, {345, 357}, {360, 371}, {373, 385}};
// Kilometre totals cells: sheets 1, 2 and 4, and sheet 3.
constexpr Cols kTotalsCells[20] = {{53, 68},   {68, 82},   {93, 103},  {116, 128}, {139, 149}, {162, 172}, {185, 197},
                                   {207, 219}, {220, 234}, {235, 247}, {249, 260}, {262, 274}, {276, 288}, {290, 302},
                                   {304, 317}, {318, 330}, {332, 344}, {345, 357}, {360, 371}, {373, 385}};
// Used when the totals land on exactly the third sheet; a sheet after the fourth goes back to
// kTotalsCells.
constexpr Cols kTotalsCellsSheet3[20] = {{53, 69},   {66, 83},   {91, 104},  {114, 129}, {137, 150},
                                         {160, 173}, {183, 198}, {205, 220}, {218, 235}, {233, 248},
                                         {247, 261}, {260, 275}, {274, 289}, {288, 303}, {302, 318},
                                         {316, 331}, {330, 345}, {343, 358}, {358, 372}, {371, 386}};

// How the haul diagram and the end marks draw a process row's machine.
struct ProcessMachine {
  const char* name;    // as the process rows write it
  const char* color;   // colour line
  const char* leg;     // run from x 386.1824 to the machine's column
  const char* column;  // column text of the arrow
  const char* head;    // end stub head
  const char* word;    // label word
};
// The order is part of the contract: 0 is the dozer, 1 the scraper, 2 the truck, and the code
// below tests these indexes directly. Leg and column must agree, since the leg starts at x
// 386.1824: 386.1824 + 34 = 420.1824 for the dozer, and likewise + 39 and + 42.
constexpr ProcessMachine kProcessMachines[3] = {
    {"推土机", "color 2", "@34,0 ", "420.1824,", "LINE 420.1824,", "推至"},
    {"铲运机", "color 3", "@39,0 ", "425.1824,", "LINE 425.1824,", "铲运机运至"},
    {"汽  车", "color 6", "@42,0 ", "428.1824,", "LINE 428.1824,", "汽车运至"},
};
// Index of a process row's machine; -1 for any other text (the row is not drawn).
int ProcessMachineIndex(std::string_view machine) {
  // The names in the code page, made once: rows are matched for every
  // record of the table.
  static const std::string kNames[3] = {G(kProcessMachines[0].name), G(kProcessMachines[1].name),
                                        G(kProcessMachines[2].name)};
  // The match is exact, blanks included: the process rows write the truck with two blanks inside
  // its name.
  for (int m = 0; m < 3; ++m)
    if (machine == kNames[m]) return m;
  return -1;
}

// How the long-haul lines draw a long-haul record's machine.
struct HaulMachine {
  const char* name;
  const char* color;
  const char* run;
  const char* arrowColumn;
  const char* outgoingWord;
  const char* markHead;  // "(推)"
};
// Same order as kProcessMachines, but the truck's name has no blanks here, so the two kinds of
// record need separate lookups.
constexpr HaulMachine kHaulMachines[3] = {
    {"推土机", "color 2", "@34,0 ", "420.1824,", "推土机推至", "(推)"},
    {"铲运机", "color 3", "@39,0 ", "425.1824,", "铲运机运至", "(铲)"},
    {"汽车", "color 6", "@42,0 ", "428.1824,", "汽车运至", "(汽)"},
};
int HaulMachineIndex(std::string_view machine) {
  static const std::string kNames[3] = {G(kHaulMachines[0].name), G(kHaulMachines[1].name), G(kHaulMachines[2].name)};
  for (int m = 0; m < 3; ++m)
    if (machine == kNames[m]) return m;
  return -1;
}

// Sheets 1 to 4 lie a sheet's pitch apart in the drawing; a line given for
// each of them lies that much lower on every sheet after the fourth.
constexpr int kSheetPitch = 362;
int SheetY(const int (&y)[4], int sheet) {
  // The sheet number counts from 1; 0 would read before the table.
  if (sheet <= 4) return y[sheet - 1];
  // With y[3] = -1317, sheet 5 gives -1317 - 362 = -1679 and sheet 6 gives -2041.
  return y[3] - kSheetPitch * (sheet - 4);
}

// The j of a whole chainage a in the interval (c0, c0 + d]; 0 when none.
long long IntervalStep(double a, double c0, double d) {
  // For c0 = 1000 and d = 20, a = 1005 gives 5 and a = 1020 gives 20, while a = 1000 gives 0
  // because it belongs to the interval before. A row with d = 0 matches nothing, which also keeps
  // callers from dividing by zero when they compute j / d.
  double j = a - c0;
  if (d < 1 || j < 1 || j > d || std::floor(j) != j) return 0;
  return static_cast<long long>(j);
}

// An empty sum means that no record added to it, which differs from a sum of 0: the distribution
// block prints empty brackets for the first and a number for the second.
void Add(std::optional<double>& sum, double v) { sum = sum.value_or(0) + v; }

// The value of a number as its plain text reads back.
double ValueOfText(double v) { return std::strtod(T(v).c_str(), nullptr); }

}  // namespace

DistributionScriptRun::DistributionScriptRun(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Keeps one kilometre's table in memory. The reference stays good only until another kilometre is
// read, because the next read assigns to the same vector.
const std::vector<KmDistributionRow>& DistributionScriptRun::Table(long long km) {
  if (!haveTable_ || tableKm_ != km) {
    table_ = ReadKmTable(folder_, km);
    tableKm_ = km;
    haveTable_ = true;
  }
  return table_;
}

std::span<const Record> DistributionScriptRun::ProcessRows(long long km, std::size_t limit) {
  // The kilometre's rows are read once for the table, the haul diagram, the
  // distribution block and the haul totals; a wider limit reads them again.
  if (!haveRows_ || rowsKm_ != km || rowsLimit_ < limit) {
    // Cleared before the read, so a read that fails cannot leave the old rows marked as valid for
    // a later call.
    haveRows_ = false;
    bool cutShort = false;
    auto rows = ReadRecords(folder_, KmFileName("BB", km, ".DAT"), 18, &cutShort, limit);
    if (!rows) throw RunFailure("process rows missing");
    rows_ = std::move(*rows);
    rowsCutShort_ = cutShort;
    rowsLimit_ = limit;
    rowsKm_ = km;
    haveRows_ = true;
  }
  // A row cut short among the first `limit` fails whichever limit read it.
  if (rowsCutShort_ && rows_.size() < limit) throw RunFailure("process row cut short");
  // The span looks into rows_ and ends with the next read. After the haul diagram has read up to
  // 3000 rows, a call with limit 300 gets the first 300 of them without touching the file.
  return std::span<const Record>(rows_).first(std::min(limit, rows_.size()));
}

// Read at the first page end of the run and then kept. A missing title ends the run, but only once
// a sheet needs it.
const std::string& DistributionScriptRun::Title() {
  if (!title_) {
    title_ = ReadTableTitle(folder_);
    if (!title_) throw RunFailure("table title missing");
  }
  return *title_;
}

// Returns the interval length of each row and fills RecordChainage as a side effect, so it must
// run before any IntervalStep on that table. Both count rows from 1, to match the row numbers in
// the height formulas.
std::vector<double> DistributionScriptRun::WalkChainages(const std::vector<KmDistributionRow>& table) {
  if (table.size() > 80000) throw RunFailure("kilometre table beyond the chainage table");
  // The table grows but does not shrink: entries past the current row count may come from a longer
  // kilometre and must not be read.
  if (RecordChainage.size() < table.size() + 1) RecordChainage.resize(table.size() + 1, 0.0);
  std::vector<double> d(table.size() + 1, 0.0);
  for (std::size_t i = 1; i <= table.size(); ++i) {
    auto c = LabelChainage(table[i - 1].label);
    // A label without "+" has no chainage of its own: it keeps the one
    // before it and gets no interval.
    RecordChainage[i] = c ? *c : (i > 1 ? RecordChainage[i - 1] : 0.0);
    // Lengths are rounded to whole units: chainages 1000 and 1019.6 give 19.6 + 0.5 = 20.1, so 20.
    // The first row has no row before it in this table, so its length is 0 and no haul can match
    // it.
    d[i] = (i == 1 || !c) ? 0.0 : static_cast<double>(Int(RecordChainage[i] - RecordChainage[i - 1] + 0.5));
  }
  return d;
}

// ---- Table rows and sheets -------------------------------------------------

void DistributionScriptRun::WriteKilometreTable(long long km) {
  // Writes the rows of the kilometre's table and closes a sheet at each page end with subtotals,
  // frame and headings. The sums of the 20 subtotalled values go from sheetSums to kmTotals, which
  // the caller must have cleared.
  const auto& table = Table(km);
  // With no page end in the kilometre this stays 0, and LastSheetOf then goes by the record count.
  lastSheet_ = 0;
  ScriptText& s = script_;
  long long i = 0;
  for (const KmDistributionRow& rec : table) {
    ++i;
    const double n = completedSheets;
    // Rows are 8.5 apart, and each finished page adds a gap of 132 for labels and 133 for values.
    // The first record gives 2.5 - 8.5 = -6 and 1.5 - 8.5 = -7. With 27 records on a page, 27 *
    // 8.5 + 132 = 361.5, which nearly fills the sheet pitch of 362.
    const double yL = 2.5 - 8.5 * static_cast<double>(i) - 132 * n;
    const double yV = 1.5 - 8.5 * static_cast<double>(i) - 133 * n;
    if (!rec.IsPageEnd()) {
      s.Line("color 7");
      s.Line({"TEXT 1,", T(yL), " 2.5 0 ", rec.label});
      const std::string y = CT(yV);
      for (std::size_t v = 0; v < 28; ++v) {
        if (rec.values[v].empty()) continue;
        s.Line({"MTEXT ", std::to_string(kValueCells[v].x1), ",", y, " J MC H 2.5 ", std::to_string(kValueCells[v].x2),
                ",", y, " ", rec.values[v], " "});
        // The empty line ends the text input of MTEXT; without it the next command would be taken
        // as more text.
        s.Line("");
      }
      // kSubtotalledValues holds value numbers counted from 1, hence the - 1 into the array.
      // Page-end records skip this step, so their own values do not enter the sums.
      for (std::size_t k = 0; k < 20; ++k)
        sheetSums[k] += NumericValue(rec.values[static_cast<std::size_t>(kSubtotalledValues[k] - 1)]);
      continue;
    }
    static constexpr int kYa[4] = {-233, -595, -957, -1317};
    static constexpr int kYb[4] = {-236, -598, -960, -1320};
    // The first four pages of a kilometre put their subtotal rows on the
    // sheet of their record number; a fifth page and every later one on its
    // own sheet, each a sheet's pitch below the one before, so no two rows
    // are written over each other.
    const int sheet = completedSheets >= 4 ? completedSheets + 1 : SheetOf(i);
    // Kept for the blocks written after the table, when completedSheets is back at 0.
    lastSheet_ = sheet;
    const std::string ya = std::to_string(SheetY(kYa, sheet)), yb = std::to_string(SheetY(kYb, sheet));
    for (std::size_t k = 0; k < 20; ++k) {
      s.Line({"MTEXT ", std::to_string(kSubtotalCells[k].x1), ",", ya, " J MC H 2.3 ",
              std::to_string(kSubtotalCells[k].x2), ",", yb, " ", CT(sheetSums[k]), " "});
      s.Line("");
    }
    s.Line("TEXT 1," + T(yL) + " 2.5 0 " + rec.label);
    // The printed page number runs on through the kilometres, while completedSheets starts again
    // with each one, since each kilometre has its own drawing.
    ++pageNumber;
    ++completedSheets;
    const std::string& title = Title();
    // completedSheets already counts the page just ended: the first sheet has its frame at 362 -
    // 362 = 0 and its headings at 395 - 362 = 33, the second has them at -362 and -329.
    const double yF = 362 - 362.0 * completedSheets;
    const double yH = 395 - 362.0 * completedSheets;
    s.Line(G("style ST 宋体     "));
    // The trailing blanks act as Enter in a script and accept the default scale and rotation of
    // the inserted block. They must not be trimmed.
    s.Line(G("INSERT 路基土石方数量计算表调配用_TK 0,") + T(yF) + "   ");
    s.Line("TEXT 9," + T(yH) + " 3.5 0 " + title);
    s.Line("TEXT 446," + T(yH) + " 3 0 " + CT(pageNumber));
    s.Line("TEXT 465," + T(yH) + " 3 0 " + CT(pageCount));
    for (std::size_t k = 0; k < 20; ++k) {
      kmTotals[k] += sheetSums[k];
      sheetSums[k] = 0;
    }
  }
  // Rows after the kilometre's last page end belong to this kilometre too:
  // every sheet sum joins its total, none runs on into the next kilometre.
  for (std::size_t k = 0; k < 20; ++k) {
    kmTotals[k] += sheetSums[k];
    sheetSums[k] = 0;
  }
  // The totals are written after the leftover sums have joined them, so they include rows behind
  // the last page end.
  test1(i, kmTotals);
  completedSheets = 0;
  s.Line(G("style ST 宋体     "));
}

// Past four sheets the sheet recorded by the table counts; up to four it follows from the number
// of records. WriteKilometreTable must therefore have run for the same kilometre.
int DistributionScriptRun::LastSheetOf(long long count) const { return lastSheet_ > 4 ? lastSheet_ : SheetOf(count); }

// Writes the 20 kilometre totals below the subtotals of the last sheet, 9 units lower on sheet 1
// (-242 against -233).
void DistributionScriptRun::test1(long long count, const KmTotals& totals) {
  static constexpr int kYa[4] = {-242, -604, -966, -1329};
  static constexpr int kYb[4] = {-245, -607, -969, -1332};
  const int sheet = LastSheetOf(count);
  const Cols* cols = sheet == 3 ? kTotalsCellsSheet3 : kTotalsCells;
  const std::string ya = std::to_string(SheetY(kYa, sheet)), yb = std::to_string(SheetY(kYb, sheet));
  for (std::size_t k = 0; k < 20; ++k) {
    script_.Line({"MTEXT ", std::to_string(cols[k].x1), ",", ya, " J MC H 2.3 ", std::to_string(cols[k].x2), ",", yb,
                  " ", SignedCompactNumber(totals[k]), " "});
    script_.Line("");
  }
}

// ---- Haul diagram -----------------------------------------------------------

void DistributionScriptRun::WriteHaulDiagram(long long km) {
  // Draws each process row at its start: a line to the height of its end, an arrow where the haul
  // crosses sheets, and a label with the volumes. Row i gives the start and row e the end, both
  // found through the intervals of the table.
  const auto& table = Table(km);
  const std::vector<double> d = WalkChainages(table);
  const std::span<const Record> rows = ProcessRows(km, 3000);
  const auto R = static_cast<long long>(table.size());
  // The end search walks the same table: its chainages are those of the
  // start walk.
  if (EndRecordChainage.size() < RecordChainage.size()) EndRecordChainage.resize(RecordChainage.size(), 0.0);
  std::copy(RecordChainage.begin(), RecordChainage.begin() + R + 1, EndRecordChainage.begin());
  ScriptText& s = script_;
  // Pages ended before row i. It goes into each height, as completedSheets does in the table.
  long long n = 0;
  for (long long i = 1; i <= R; ++i) {
    for (const Record& row : rows) {
      const double from = row[0].Value();
      // Rows with this text in item 3 are left out here and in WriteHaulEndMarks; the two must
      // agree, or an arrow would lack its line.
      if (TrimBlanks(row[3].AsText()) == "99999") continue;
      const long long j = IntervalStep(from, RecordChainage[i - 1], d[i]);
      if (j == 0) continue;
      const int m = ProcessMachineIndex(row[4].AsText());
      if (m < 0) continue;  // no machine of its own: nothing to draw it with
      const ProcessMachine& pm = kProcessMachines[m];
      const double to = row[1].Value();
      const double t = static_cast<double>(j) / d[i];
      // t lies in (0, 1] and moves the line down within its row. In row 2 of the first page, t =
      // 0.5 gives -17 + 4.25 = -12.75 and t = 1 gives -17.
      const double yS = ((-8.5 * i) - 132.0 * n + 4.25) + (0.5 - t) * 8.5;
      s.Line(pm.color);
      for (long long e = 1; e <= R; ++e) {
        const long long je = IntervalStep(to, EndRecordChainage[e - 1], d[e]);
        if (je == 0 || from == to) continue;
        const double u = static_cast<double>(je) / d[e];
        const int sheetS = SheetOf(i), sheetE = SheetOf(e);
        // Pages before the end row, worked out from the sheet difference: with n = 2 and an end
        // one sheet earlier, mm is 1.
        const double mm = static_cast<double>(n + (sheetE - sheetS));
        // Ends are spread over 9.75 instead of the row height of 8.5: row 2 of the first page
        // gives -11.5 at u = 0.5 and -16.375 at u = 1. The end marks use the same formula, so a
        // line ends where its arrow is drawn.
        const double yE = ((-8.5 * e) - 132.0 * mm + 5.5) - (u - 0.5) * 9.75;
        if (sheetE == sheetS) {
          // Both heights are negative, because row 1 has no interval, so this difference equals yE
          // - yS: 12.75 - 28.5 = -15.75 leads from -12.75 down to -28.5. It is taken from the
          // printed texts so that the relative step lands on the printed end.
          const double dy = std::fabs(ValueOfText(yS)) - std::fabs(ValueOfText(yE));
          s.Line({"LINE 386.1824,", T(yS), " ", pm.leg, "@0,", T(dy), " "});
        } else if (from > to && sheetE < sheetS) {
          // A haul to another sheet is not drawn through the space between them: the start and the
          // end each get a stub of 10 units. This branch runs backward, toward smaller chainages
          // and so up the drawing.
          s.Line({"LINE 386.1824,", T(yS), " ", pm.leg, "@0,10 "});
          s.Line({pm.head, T(yE), " ", "@0,-10 "});
          s.Line({"INSERT Jiantous ", pm.column, T(yS + 10), "   "});
        } else if (from < to && sheetE > sheetS) {
          s.Line({"LINE 386.1824,", T(yS), " ", pm.leg, "@0,-10 "});
          s.Line({pm.head, T(yE), " ", "@0,10 "});
          s.Line({"INSERT Jiantoux ", pm.column, T(yS - 8), "   "});
        }
        // An end on a sheet against the haul's direction (records out of
        // chainage order) gets no line.
      }
      // Collects the classes that have a volume. Items 7 and 11 lie between and after them and are
      // left out here; WriteHaulEndMarks prints those.
      std::string v;
      static constexpr std::pair<int, const char*> kParts[5] = {
          {5, "普:"}, {6, " 硬:"}, {8, " 软:"}, {9, " 次:"}, {10, " 坚:"}};
      for (const auto& [item, prefix] : kParts)
        if (!row[static_cast<std::size_t>(item)].AsText().empty())
          v += G(prefix) + row[static_cast<std::size_t>(item)].AsText();
      // When the first class is empty, the text would begin with the blank of the next prefix.
      v = std::string(TrimBlanks(v));
      const std::string label = row[2].AsText() + G(pm.word) + row[3].AsText();
      // A backward haul leaves upward and has its texts above the line; the others have them
      // below, along the downward line.
      if (from > to) {
        s.Line("TEXT 387," + T(yS + 0.5) + " 2 0 " + label);
        s.Line("MTEXT 387.1," + T(yS + 2.6) + " J BL H 2.0 @35,8.2" + " " + v + "  ");
      } else {
        s.Line("TEXT 387," + T(yS - 2.5) + " 2 0 " + label);
        s.Line("MTEXT 387.1," + T(yS - 2.8) + " J TL H 2.0 @35,-8.3" + " " + v + "  ");
      }
      s.Line("");
    }
    // Counted after the row is drawn, because the page-end row still belongs to the page it ends.
    if (table[static_cast<std::size_t>(i - 1)].IsPageEnd()) ++n;
  }
}

// ---- Long-haul records ---------------------------------------------------------

void DistributionScriptRun::IndexHaulRecords() {
  if (haulIndexed_) return;
  // Set before the read, so a missing file is not looked for again with each kilometre. It then
  // counts as a job without long hauls.
  haulIndexed_ = true;
  // YYJJFZL.DAT is read once a run and its records indexed by the kilometre
  // of their start and of their end. Every record is read: the number of
  // long hauls a job has is not bounded.
  bool cutShort = false;
  haulRecords_ = ReadRecords(folder_, "YYJJFZL.DAT", 9, &cutShort).value_or(std::vector<Record>{});
  for (std::size_t i = 0; i < haulRecords_.size(); ++i) {
    const Record& r = haulRecords_[i];
    // A record whose chainages are not numbers has no kilometre.
    if (!IsNumberText(r[1].AsText()) || !IsNumberText(r[2].AsText())) continue;
    // A haul from 12300 to 14100 is entered under 12 as a start and under 14 as an end; a haul
    // inside one kilometre is entered in both maps. The maps hold positions in haulRecords_, so
    // that vector must stay unchanged afterwards.
    startsIn_[Int(r[1].Value() / 1000)].push_back(i);
    endsIn_[Int(r[2].Value() / 1000)].push_back(i);
  }
}

// Writes the kilometre's records to two files, DC for those that start in it and DY for those that
// end in it. Both are written even when empty, because KmHaulTotals treats a missing one as a
// failure.
std::vector<std::string> DistributionScriptRun::SplitHaulRecords(long long km) {
  IndexHaulRecords();
  RecordWriter dc, dy;
  if (auto it = startsIn_.find(km); it != startsIn_.end())
    for (std::size_t i : it->second) dc.Write(haulRecords_[i]);
  if (auto it = endsIn_.find(km); it != endsIn_.end())
    for (std::size_t i : it->second) dy.Write(haulRecords_[i]);
  const std::string dcName = KmFileName("DC", km, ".DAT"), dyName = KmFileName("DY", km, ".DAT");
  if (!dc.SaveAs(folder_, dcName, Durability::Work) || !dy.SaveAs(folder_, dyName, Durability::Work))
    throw RunFailure("cannot write long-haul files");
  std::vector<std::string> made = {dcName, dyName};
  // Remembered so that KmHaulTotals, or the driver after a failure, can remove the files.
  for (const auto& name : made) madeHaulFiles_.push_back(name);
  return made;
}

// ---- Long-haul, waste and borrow lines -------------------------------------------

void DistributionScriptRun::YYJJF(long long km, HaulVolumes& v) {
  // The split files must exist before they are read back below. The rest is two passes over the
  // table: DC for what leaves the kilometre and DY for what comes in, with the volumes added to v
  // for the distribution block.
  SplitHaulRecords(km);
  const Coefficients& c = coefficients;
  const std::vector<KmDistributionRow>* table = nullptr;
  try {
    table = &Table(km);
  } catch (const RunFailure&) {
    // Without a table nothing is drawn. Incoming volumes become 0 and the other sums stay empty,
    // as they would with no records.
    v.haulIn = {0.0, 0.0, 0.0, 0.0, 0.0};
    return;
  }
  const std::vector<double> d = WalkChainages(*table);
  bool cutShort = false;
  const auto dc = ReadRecords(folder_, KmFileName("DC", km, ".DAT"), 9, &cutShort).value_or(std::vector<Record>{});
  const auto dy = ReadRecords(folder_, KmFileName("DY", km, ".DAT"), 9, &cutShort).value_or(std::vector<Record>{});
  ScriptText& s = script_;
  const auto R = static_cast<long long>(table->size());

  // One long-haul record made ready for drawing: machine, free-haul rule, distance, volumes by
  // class and the finished texts. Both passes share it, so a haul reads the same at its start and
  // its end.
  struct Found {
    const HaulMachine* hm;
    FreeHaul rule;
    double from, to, dist, units, soil, rock;
    std::array<double, 5> vol;
    std::string F, G, VT, mark;
    bool longHaul;
  };
  auto describe = [&](const Record& r) -> std::optional<Found> {
    const int m = HaulMachineIndex(r[3].AsText());
    if (m < 0) return std::nullopt;  // unknown machine: not drawn, not added
    Found f;
    f.hm = &kHaulMachines[m];
    // The result is used without a test, so FreeHaulOf must know each name that HaulMachineIndex
    // accepts. A new machine has to be added to both.
    f.rule = *FreeHaulOf(r[3].AsText());
    f.from = r[1].Value();
    f.to = r[2].Value();
    f.dist = std::fabs(f.to - f.from);
    f.units = ExtraHaulUnits(f.dist, f.rule);
    f.longHaul = true;
    // A single negative volume marks the record as a waste instead of a long haul. The sums and
    // texts below use the absolute values, so the sign does not show in the drawing.
    for (std::size_t k = 0; k < 5; ++k) {
      f.vol[k] = r[4 + k].Value();
      if (f.vol[k] < 0) f.longHaul = false;
    }
    f.soil = std::fabs(f.vol[0]) + std::fabs(f.vol[1]);
    f.rock = std::fabs(f.vol[2]) + std::fabs(f.vol[3]) + std::fabs(f.vol[4]);
    f.F = HaulStationText(f.from);
    f.G = HaulStationText(f.to);
    static constexpr const char* kPrefix[5] = {"普:", " 硬:", " 软:", " 次:", " 坚:"};
    for (std::size_t k = 0; k < 5; ++k) {
      if (f.vol[k] == 0) continue;
      const double a = std::fabs(f.vol[k]);
      // The volume divided by its class coefficient and rounded comes first, the volume itself in
      // brackets: 116 with a coefficient of 1.16 gives 100(116).
      f.VT += G(kPrefix[k]) + T(static_cast<double>(Int(a / c[k] + 0.5))) + "(" + T(a) + ")";
    }
    f.mark = G(f.hm->markHead);
    // Beyond the free length the extra-haul units follow the machine mark, so 3 units for a dozer
    // read (推)/3.
    if (f.dist > f.rule.freeLength) f.mark += "/" + T(f.units);
    return f;
  };
  // The machine's extra-haul cells on the row at y.
  auto cells = [&](const Found& f, double y, bool borrow) {
    // Within the free length the plain volumes are written; beyond it they are multiplied by the
    // extra-haul units. The truck shows its plain volumes either way and gets a second cell at
    // 481.5 for the products.
    const bool beyond = f.dist > f.rule.freeLength;
    auto cell = [&](const char* x, const std::string& value) {
      s.Line(std::string("TEXT ") + x + "," + T(y) + " 2.5 0 " + value);
    };
    if (f.hm == &kHaulMachines[0]) {
      cell("432", T(beyond ? f.soil * f.units : f.soil));
      cell("443", T(beyond ? f.rock * f.units : f.rock));
    } else if (f.hm == &kHaulMachines[1]) {
      cell("453", T(beyond && !borrow ? f.soil * f.units : f.soil));
    } else {
      cell("464", T(f.soil) + "/" + T(f.rock));
      if (beyond) cell("481.5", T(f.soil * f.units) + "/" + T(f.rock * f.units));
    }
  };
  // The stations of the last record a pass reads (one text each, not one a
  // record and table row).
  auto lastStations = [&](const std::vector<Record>& recs) {
    if (R < 1 || recs.empty()) return;
    // The DY pass runs second and replaces the stations of the DC pass, unless it has no records.
    v.fromStation = HaulStationText(recs.back()[1].Value());
    v.toStation = HaulStationText(recs.back()[2].Value());
  };
  // Outgoing pass: long hauls and wastes that start in the kilometre.
  lastStations(dc);
  long long k = 0;
  for (long long r = 1; r <= R; ++r) {
    for (const Record& rec : dc) {
      const long long j = IntervalStep(rec[1].Value(), RecordChainage[r - 1], d[r]);
      // A first item of 1 stands for a long haul or a waste. The other records are borrows, which
      // the incoming pass draws.
      if (j == 0 || rec[0].Value() != 1) continue;
      auto f = describe(rec);
      if (!f) continue;
      const double t = static_cast<double>(j) / d[r];
      const double y = ((-8.5 * r) - 132.0 * k + 5.5) - (t - 0.5) * 9.75;
      // yC is the row's own height, without the shift inside the interval, so the cells line up
      // with the table and not with the line.
      const double yC = -8.5 * r - 132.0 * k;
      if (f->longHaul) {
        // The sums are optional, so a class is set from the first outgoing record on, even when
        // its volume is 0.
        for (std::size_t q = 0; q < 5; ++q) Add(v.haulOut[q], std::fabs(f->vol[q]));
        s.Line(f->hm->color);
        if (f->from > f->to) {
          s.Line("LINE 386.1824," + T(y) + " " + f->hm->run + "@0,10 ");
          s.Line(std::string("INSERT JiantouS ") + f->hm->arrowColumn + T(y + 10) + "   ");
          s.Line("TEXT 387," + T(y + 0.5) + " 2.0 0 " + f->F + G(f->hm->outgoingWord) + f->G);
          s.Line("MTEXT 387," + T(y + 2.5) + " J BL H 2.0 @38,10 " + f->VT);
        } else {
          s.Line("LINE 386.1824," + T(y) + " " + f->hm->run + "@0,-10 ");
          s.Line(std::string("INSERT JiantouX ") + f->hm->arrowColumn + T(y - 10) + "   ");
          s.Line("TEXT 387," + T(y - 2.5) + " 2.0 0 " + f->F + G(f->hm->outgoingWord) + f->G);
          s.Line("MTEXT 387," + T(y - 3) + " J TL H 2.0 @38,-10 " + f->VT);
        }
        s.Line("");
      } else {
        // Waste volumes may be negative, and the distribution block prints them as positive
        // amounts.
        for (std::size_t q = 0; q < 5; ++q) Add(v.waste[q], std::fabs(f->vol[q]));
        if (f->hm == &kHaulMachines[0]) s.Line("COLOR 4");
        cells(*f, yC, false);
        s.Line("color 4");
        s.Line("LINE 386.1824," + T(y) + " " + "@37,0 ");
        s.Line("INSERT JiantouL 423," + T(y) + "   ");
        s.Line("TEXT 387," + T(y + 0.5) + " 2.0 0 " + f->F + G("弃于") + f->G + " " + f->mark);
        s.Line("MTEXT 387," + T(y - 0.5) + " J TL H 2.0 @40,-8.3 " + f->VT);
        s.Line("");
      }
    }
    if ((*table)[static_cast<std::size_t>(r - 1)].IsPageEnd()) ++k;
  }

  // Incoming pass: long hauls and borrows that end in the kilometre.
  v.haulIn = {0.0, 0.0, 0.0, 0.0, 0.0};
  lastStations(dy);
  k = 0;
  for (long long r = 1; r <= R; ++r) {
    for (const Record& rec : dy) {
      const long long j = IntervalStep(rec[2].Value(), RecordChainage[r - 1], d[r]);
      if (j == 0) continue;
      auto f = describe(rec);
      if (!f) continue;
      const double t = static_cast<double>(j) / d[r];
      const double y = ((-8.5 * r) - 132.0 * k + 5.5) - (t - 0.5) * 9.75;
      const double yC = -8.5 * r - 132.0 * k;
      if (rec[0].Value() == 1) {
        if (!f->longHaul) continue;  // a waste is drawn where it starts
        s.Line(f->hm->color);
        // The stub points to where the material comes from: a start at a larger chainage lies
        // lower on the drawing, so the line goes down. The outgoing pass draws the opposite
        // direction for the same record.
        if (f->from > f->to) {
          s.Line("LINE 386.1824," + T(y) + " " + f->hm->run + "@0,-10 ");
          s.Line("INSERT JiantouR 386.1824," + T(y) + "   ");
          s.Line("TEXT 390," + T(y - 2.5) + " 2.0 0 " + f->G + G("(由") + f->F + G("调入)"));
          s.Line("MTEXT 387," + T(y - 2.5) + " J TL H 2.0 @38,-10 " + f->VT);
        } else {
          s.Line("LINE 386.1824," + T(y) + " " + f->hm->run + "@0,10 ");
          s.Line("INSERT JiantouR 386.1824," + T(y) + "   ");
          s.Line("TEXT 390," + T(y + 0.3) + " 2.0 0 " + f->G + G("(由") + f->F + G("调入)"));
          s.Line("MTEXT 387," + T(y + 2.5) + " J BL H 2.0 @38,11 " + f->VT);
        }
        s.Line("");
        // No absolute value is needed, since a record with a negative volume was skipped above.
        for (std::size_t q = 0; q < 5; ++q) Add(v.haulIn[q], f->vol[q]);
        cells(*f, yC, false);
        if (f->dist > f->rule.freeLength) {
          // The upright texts stand beside the stub, so they start 16 below the line when it runs
          // down and 3 above it when it runs up.
          const double y2 = f->from > f->to ? y - 16 : y + 3;
          auto upright = [&](const char* x, const char* word, double q) {
            s.Line(std::string("TEXT ") + x + "," + T(y2) + " 2.0 90 " + G(word) + T(q) + ")/" + T(f->units));
          };
          if (f->hm == &kHaulMachines[0]) {
            upright("416", "土:(", f->soil);
            upright("419.5", "石:(", f->rock);
          } else if (f->hm == &kHaulMachines[1]) {
            upright("424", "土:(", f->soil);
          } else {
            upright("424", "土:(", f->soil);
            upright("427", "石:(", f->rock);
          }
        }
      } else {
        s.Line("color 7");
        if (f->hm == &kHaulMachines[0]) s.Line("COLOR 4");
        // A borrow's cells go one row height, 8.5, above the place a long haul's cells take.
        cells(*f, yC + 8.5, true);
        s.Line("COLOR 7");
        s.Line("LINE 386.1824," + T(y) + " @41,0 ");
        s.Line("INSERT JiantouR 386.1824," + T(y) + "   ");
        s.Line("TEXT 390," + T(y + 0.3) + " 2.0 0 " + f->G + G("(从") + f->F + G("借方)") + f->mark);
        s.Line("MTEXT 387," + T(y - 0.5) + " J TL H 2.0 @40,-8.3 " + f->VT);
        s.Line("");
        for (std::size_t q = 0; q < 5; ++q) Add(v.borrow[q], std::fabs(f->vol[q]));
      }
    }
    if ((*table)[static_cast<std::size_t>(r - 1)].IsPageEnd()) ++k;
  }
}

// ---- Haul end marks ----------------------------------------------------------------

long long DistributionScriptRun::WriteHaulEndMarks(long long km) {
  // Marks each process row at its end with an arrow, the end text and the extra-haul figures. It
  // returns the number of table rows, from which the caller finds the last sheet. Rows past the
  // first 300 are not marked.
  const auto& table = Table(km);
  const std::vector<double> d = WalkChainages(table);
  const std::span<const Record> rows = ProcessRows(km, 300);
  const auto R = static_cast<long long>(table.size());
  ScriptText& s = script_;
  // An item may hold an outer amount with a second one in brackets; then the bracketed amount
  // counts. Otherwise the text is read as a plain number.
  auto volume = [](const Item& item) {
    auto a = VolumeAmounts(item.AsText());
    return a ? a->bracketed : NumericValue(item.AsText());
  };
  long long b = 0;
  for (long long i = 1; i <= R; ++i) {
    for (const Record& row : rows) {
      const double to = row[1].Value();
      const long long j = IntervalStep(to, RecordChainage[i - 1], d[i]);
      if (j == 0 || TrimBlanks(row[3].AsText()) == "99999") continue;
      const int m = ProcessMachineIndex(row[4].AsText());
      if (m < 0) continue;  // no machine of its own: no mark
      const ProcessMachine& pm = kProcessMachines[m];
      const double from = row[0].Value();
      const double u = static_cast<double>(j) / d[i];
      const double Y = ((-8.5 * i) - 132.0 * b + 5.5) - (u - 0.5) * 9.75;
      // Comes to -8.5 * i - 132 * b + 8.5, one row height above the row's base: -8.5 for row 2 of
      // the first page. The figures keep to the table grid while Y follows the end station.
      const double Yr = ((-8.5 * i) + 2.5) - 132.0 * b + 6;
      s.Line(pm.color);
      s.Line("LINE 386.1824," + T(Y) + " " + pm.leg);
      s.Line("INSERT Jiantour 386.1824," + T(Y) + "   ");
      s.Line("TEXT 400," + T(from < to ? Y + 0.3 : Y - 2) + " 2.0 0 " + row[3].AsText());
      const std::string& item8 = row[7].AsText();
      const std::string& item12 = row[11].AsText();
      if (m == 0) {
        s.Line("TEXT 432," + T(Yr) + " 2.5 0 " + item8);
        s.Line("TEXT 443," + T(Yr) + " 2.5 0 " + item12);
      } else if (m == 1) {
        s.Line("TEXT 454," + T(Yr) + " 2.5 0 " + item8);
      } else {
        s.Line("TEXT 465," + T(Yr) + " 2.5 0 " + item8 + "/" + item12);
      }
      // The upright soil and rock texts are drawn for dozers and scrapers, not for trucks.
      if (m == 2) continue;
      const double D = from < to ? Y + 2 : Y - 18;
      const double soil = volume(row[5]) + volume(row[6]);
      const double rock = volume(row[8]) + volume(row[9]) + volume(row[10]);
      // The volume must be above 0 because it is the divisor. With 600 in item 7 and a volume of
      // 200 the text ends in 600 / 200 = 3.
      if (!item8.empty() && soil > 0)
        s.Line(std::string("TEXT ") + (m == 0 ? "416.8" : "424") + "," + T(D) + " 2.0 90 " + G("土:(") + CT(soil) +
               ")/" + CT(NumericValue(item8) / soil));
      if (m == 0 && !item12.empty() && rock > 0)
        s.Line("TEXT 419.5," + T(D) + " 2.0 90 " + G("石:(") + CT(rock) + ")/" + CT(NumericValue(item12) / rock));
    }
    if (table[static_cast<std::size_t>(i - 1)].IsPageEnd()) ++b;
  }
  return R;
}

// ---- Distribution block ------------------------------------------------------------

void DistributionScriptRun::glndy(long long km, const KmTotals& totals) {
  // Writes the block of incoming, outgoing, waste and borrow volumes, then the three machine
  // lines, and adds the kilometre to the summary. YYJJF must come first, as it fills v and makes
  // the files KmHaulTotals reads later.
  HaulVolumes v;
  YYJJF(km, v);
  const long long n = WriteHaulEndMarks(km);

  // Machine sums of the process rows: outer and bracketed amounts by class.
  std::array<double, 5> dozerO{}, dozerB{}, scraperO{}, scraperB{}, truckO{}, truckB{};
  static constexpr std::size_t kClassItems[5] = {5, 6, 8, 9, 10};
  for (const Record& row : ProcessRows(km, 300)) {
    const int m = ProcessMachineIndex(row[4].AsText());
    if (m < 0) continue;
    // Scraper rows count for the two soil classes only, which is why the rock sum below has no
    // scraper part.
    const std::size_t classes = m == 1 ? 2 : 5;
    auto& outer = m == 0 ? dozerO : m == 1 ? scraperO : truckO;
    auto& br = m == 0 ? dozerB : m == 1 ? scraperB : truckB;
    for (std::size_t q = 0; q < classes; ++q) {
      // Items that do not parse as amounts add nothing, so an empty class is simply passed over.
      if (auto a = VolumeAmounts(row[kClassItems[q]].AsText())) {
        outer[q] += a->outer;
        br[q] += a->bracketed;
      }
    }
  }
  ScriptText& s = script_;
  s.Line("COLOR 7");
  const Coefficients& c = coefficients;
  const int sheet = LastSheetOf(n);
  static constexpr int kY[4][4] = {
      {-260, -264, -267, -270}, {-622, -625, -629, -633}, {-985, -990, -994, -998}, {-1348, -1352, -1355, -1359}};
  static constexpr int kMachineY[4][3] = {
      {-263, -267, -271}, {-625, -629, -633}, {-990, -994, -998}, {-1352, -1356, -1360}};
  // Below a fifth sheet or later: sheet 4's lines a sheet's pitch lower each.
  const int below = sheet > 4 ? kSheetPitch * (sheet - 4) : 0;
  int yLines[4], myLines[3];
  // Sheets past the fourth start from the fourth's heights: sheet 6 is 2 * 362 = 724 lower, so its
  // first line is at -1348 - 724 = -2072.
  for (int k = 0; k < 4; ++k) yLines[k] = kY[std::min(sheet, 4) - 1][k] - below;
  for (int k = 0; k < 3; ++k) myLines[k] = kMachineY[std::min(sheet, 4) - 1][k] - below;
  const int* y = yLines;
  auto head = [](int x, int yy) { return "TEXT " + std::to_string(x) + "," + std::to_string(yy) + " "; };
  static constexpr const char* kNames[5] = {"普土:", " 硬土:", " 软石:", " 次坚石:", " 坚石:"};
  auto classList = [&](const ClassVolumes& q) {
    std::string out;
    for (std::size_t j = 0; j < 5; ++j) {
      // The first class name is skipped because the line's head already ends with it; adding it
      // here would print it twice.
      if (j > 0) out += G(kNames[j]);
      // The same form as on the haul lines, rounded quotient and then volume in brackets. A class
      // without any record has 0 before its brackets and nothing inside.
      out += T(static_cast<double>(Int(q[j].value_or(0) / c[j] + 0.5))) + "(" + (q[j] ? T(*q[j]) : "") + ")";
    }
    return out;
  };
  const std::string valueHead = G("2.5 0         普土:");
  s.Line(head(10, y[0]) + G("2.5 0 本公里调"));
  s.Line(head(190, y[0]) + G("2.5 0 调    进"));
  s.Line(head(190, y[1]) + valueHead + classList(v.haulIn));
  s.Line(head(190, y[2]) + G("2.5 0 调    出"));
  s.Line(head(190, y[3]) + valueHead + classList(v.haulOut));
  s.Line(head(345, y[0]) + G("2.5 0 弃　　方"));
  s.Line(head(345, y[1]) + valueHead + classList(v.waste));
  s.Line(head(345, y[2]) + G("2.5 0 借　　方"));
  s.Line(head(345, y[3]) + valueHead + classList(v.borrow));

  const int* my = myLines;
  auto machineHead = [&](int line) {
    std::string h = head(10, my[line]);
    // From the fourth sheet on, the first machine line is written 2.0 high instead of 2.50.
    return h + (sheet >= 4 && line == 0 ? "2.0 0 " : "2.50 0 ");
  };
  std::string dozer = G("  推土机  普土:");
  for (std::size_t j = 0; j < 5; ++j) {
    // Takes totals 9 to 13, counted from 0, as the five classes and adds the bracketed dozer
    // amounts. The order of kSubtotalledValues must keep these five together.
    const double V = totals[9 + j] + dozerB[j];
    if (j > 0) dozer += G(kNames[j]);
    dozer += CT(static_cast<double>(Int(V / c[j] + 0.5))) + "(" + CT(V) + ")";
  }
  // Scraper and truck amounts are printed as they were summed, outer before bracketed, with no
  // division by the coefficients.
  auto sums = [&](const char* name, const std::array<double, 5>& o, const std::array<double, 5>& b, std::size_t n5) {
    std::string text = G(name);
    for (std::size_t j = 0; j < n5; ++j) {
      if (j > 0) text += G(kNames[j]);
      text += CT(o[j]) + "(" + CT(b[j]) + ")";
    }
    return text;
  };
  s.Line(machineHead(0) + dozer);
  s.Line(machineHead(1) + sums("  铲运机  普土:", scraperO, scraperB, 2));
  s.Line(machineHead(2) + sums("  汽　车  普土:", truckO, truckB, 5));

  // The record has 23 items: the kilometre, its 20 totals, and the outer soil and rock amounts of
  // the machines. It stays in memory until the driver writes the summary file.
  Record row;
  row.push_back(Item::MakeNumber(static_cast<double>(km)));
  for (double t : totals) row.push_back(Item::MakeNumber(t));
  const double soil = dozerO[0] + dozerO[1] + scraperO[0] + scraperO[1] + truckO[0] + truckO[1];
  const double rock = dozerO[2] + dozerO[3] + dozerO[4] + truckO[2] + truckO[3] + truckO[4];
  row.push_back(Item::MakeNumber(soil));
  row.push_back(Item::MakeNumber(rock));
  summary_.Write(row);
}

// ---- Haul totals ---------------------------------------------------------------------

void DistributionScriptRun::KmHaulTotals(long long km) {
  // Sums the figures of the process rows and of the long-haul files by machine and writes them
  // under the last sheet. It needs the DC and DY files from SplitHaulRecords and removes them at
  // the end.
  const long long n = static_cast<long long>(Table(km).size());
  double dozerSoil = 0, dozerRock = 0, scraperSoil = 0, truckRowSoil = 0, truckRowRock = 0;
  for (const Record& row : ProcessRows(km, 300)) {
    const double q8 = row[7].Value(), q12 = row[11].Value();
    switch (ProcessMachineIndex(row[4].AsText())) {
      case 0: dozerSoil += q8, dozerRock += q12; break;
      case 1: scraperSoil += q8; break;
      case 2: truckRowSoil += q8, truckRowRock += q12; break;
      default: break;
    }
  }
  double dozerExtraSoil = 0, dozerExtraRock = 0, scraperExtra = 0, truckSoil = 0, truckRock = 0, truckExtraSoil = 0,
         truckExtraRock = 0;
  auto apply = [&](const Record& r) {
    const double d = std::fabs(r[2].Value() - r[1].Value());
    const double soil = std::fabs(r[4].Value()) + std::fabs(r[5].Value());
    const double rock = std::fabs(r[6].Value()) + std::fabs(r[7].Value()) + std::fabs(r[8].Value());
    const int m = HaulMachineIndex(r[3].AsText());
    if (m < 0) return;
    // The extra haul is units times volume. For trucks the plain volumes are summed as well, since
    // they have cells of their own.
    const double u = ExtraHaulUnits(d, *FreeHaulOf(r[3].AsText()));
    if (m == 0) {
      dozerExtraSoil += u * soil, dozerExtraRock += u * rock;
    } else if (m == 1) {
      scraperExtra += u * soil;
    } else {
      truckSoil += soil, truckRock += rock;
      truckExtraSoil += u * soil, truckExtraRock += u * rock;
    }
  };
  auto readHaul = [&](const char* prefix) {
    bool cutShort = false;
    auto recs = ReadRecords(folder_, KmFileName(prefix, km, ".DAT"), 9, &cutShort);
    // YYJJF reads the same files and takes a missing one as empty; a total from incomplete data
    // would be wrong without notice, so here the run ends.
    if (!recs || cutShort) throw RunFailure("long-haul file missing or cut short");
    return std::move(*recs);
  };
  // Records with no negative volume count where they end, records with a negative one where they
  // start. A record inside one kilometre is in both files, and these opposite tests keep it from
  // being added twice.
  for (const Record& r : readHaul("DY")) {
    bool counted = true;
    for (std::size_t q = 4; q < 9; ++q) counted &= r[q].Value() >= 0;
    if (counted) apply(r);
  }
  for (const Record& r : readHaul("DC")) {
    bool counted = false;
    for (std::size_t q = 4; q < 9; ++q) counted |= r[q].Value() < 0;
    if (counted) apply(r);
  }
  static constexpr int kY[4] = {-245, -606, -970, -1331};
  const std::string y = std::to_string(SheetY(kY, LastSheetOf(n)));
  ScriptText& s = script_;
  s.Line("color 7");
  // Each dozer and scraper figure joins the process rows with the extra haul from the long-haul
  // files. The truck's extra haul comes from the long-haul files alone.
  s.Line("TEXT 432," + y + " 2.5 0 " + CT(dozerSoil + dozerExtraSoil));
  s.Line("TEXT 442.5," + y + " 2.5 0 " + CT(dozerRock + dozerExtraRock));
  s.Line("TEXT 453," + y + " 2.5 0 " + CT(scraperSoil + scraperExtra));
  s.Line("TEXT 464," + y + " 2.0 0 " + CT(truckRowSoil + truckSoil) + "/" + CT(truckRowRock + truckRock));
  s.Line("TEXT 481.5," + y + " 2.0 0 " + CT(truckExtraSoil) + "/" + T(truckExtraRock));
  // The long-haul files this run made go again; files of the same pattern
  // that the run did not make are not touched.
  for (const std::string& name : madeHaulFiles_) RemoveFile(folder_, name);
  madeHaulFiles_.clear();
}

// ---- Driver ----------------------------------------------------------------------------

bool DistributionScriptRun::WriteDistributionTableScript() {
  // Shared end of the failure paths: it shows the message, makes the same closing CAD call as a
  // successful run, and gives the false to return.
  auto failure = [&](const char* text, const char* title) {
    platform::ShowMessage(G(text), G(title), platform::MB_OK | platform::MB_ICONSTOP);
    zentrix::CAD(folder_);
    return false;
  };
  // Names are looked up in one listing of the folder for the whole run.
  FolderListing listing(folder_);
  auto range = ReadKilometreRange(folder_);
  // A station table without a kilometre (an empty LJTSFBSJ.DAT) would give a
  // script of its first line only: it is the same failure as a missing one,
  // and no script is written.
  if (!range || range->last < range->first) return failure("没有找到文件“LJTSFBSJ.DAT”请点击转换键", "打开文件错误");
  // Every converted quantity divides by the loose-volume coefficients: a
  // missing sjzl.dat or a coefficient of 0 ends the run before anything is
  // written, with the run's own message.
  auto coeff = ReadCoefficients(folder_);
  if (!coeff) return failure("您还没有生成调配信息！", "操作错误");
  coefficients = *coeff;

  try {
    // The tables of the whole range are prepared before the first sheet, because each sheet prints
    // the total page count beside its own number.
    pageCount = PrepareKilometreTables(folder_, range->first, range->last, range->lastLabel);
    ScriptText& s = script_;
    s.Line(G("SHELL MD 土石方数量调配表 "));
    completedSheets = 0;
    for (long long km = range->first; km <= range->last; ++km) {
      Progress();
      const std::string D = std::to_string(km) + "--" + std::to_string(km + 1) + G("公里土石方数量调配表");
      const std::string dwg = G("土石方数量调配表\\") + D;
      s.Line("LIMITS -780,-1200 10,297 ZOOM ALL");
      s.Line("color 4");
      s.Line(G("style ST 宋体     "));
      s.Line("IMAGE A B rmtopic 650,-1100 500 0");
      s.Line("TEXT 666,-880 25 0 Zentrix Ver4.12 ");
      // WriteKilometreTable only adds to these totals, so without the reset a kilometre would
      // include the ones before it.
      kmTotals = {};
      haveTable_ = false;
      haveRows_ = false;
      // An old drawing of the same name is deleted first, so SAVE does not stop the script to ask
      // about replacing it.
      s.Line("DEL " + dwg + ".DWG");
      s.Line("SAVE " + dwg + ".DWG");
      // The order matters: the table sets kmTotals and the last sheet, glndy prints those totals
      // and makes the long-haul files, and KmHaulTotals reads and removes them.
      WriteKilometreTable(km);
      WriteHaulDiagram(km);
      glndy(km, kmTotals);
      KmHaulTotals(km);
      // The window covers the points where the picture and the text were placed at the start of
      // this kilometre.
      s.Line("_erase 620,-700 1200,-1120 ");
      s.Line("ZOOM E");
      s.Line("SAVEAS r14 " + dwg + ".DWG");
      s.Line("DEL " + dwg + ".BAK");
      // The last drawing stays open; between kilometres the script starts a new one.
      if (km != range->last) s.Line("NEW   ");
      completedSheets = 0;
    }
    // The script and the summary are the files the user keeps: both are
    // whole on disk before either takes its name.
    OutputSet kept;
    script_.WriteTo(kept.Add(folder_, G("土石方数量调配表.SCR"), Durability::Kept));
    kept.Add(folder_, G("每公里土石方数量汇总数据.dat"), Durability::Kept).Write(summary_.Bytes());
    if (!kept.Commit()) throw RunFailure("cannot write the script and the summary");
  } catch (const RunFailure&) {
    // A failure between the split and KmHaulTotals leaves files on the list, and they are removed
    // here.
    for (const std::string& name : madeHaulFiles_) RemoveFile(folder_, name);
    madeHaulFiles_.clear();
    return failure("您还没有生成调配信息！", "操作错误");
  }
  // The working tables and process rows are deleted only after the commit; a failed run leaves
  // them in the folder.
  DeleteMatching(folder_, G("公里调配表*.dat"));
  DeleteMatching(folder_, "BB*.DAT");
  zentrix::CAD(folder_);
  return true;
}

}  // namespace zentrix::scripts
