/*
 * Converts the earthwork files of four road design packages into a CSV file and the chainage list
 * ZDMDMXZL.DAT. ImportTsfFile opens the source and chooses the path: Haidi and WinRcad files are
 * converted in one reading, the other two go through a work file because a station's second line
 * comes from the station after it. On both paths a label with a "+" marks a station, and the last
 * kilometre seen in a "K" label completes labels that give only metres. The two results are
 * committed together at the end, so a failed import leaves the earlier files in place.
 */
#include "zentrix/frontend/import.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "zentrix/frontend/job_folder.h"
#include "zentrix/frontend/record_file.h"
#include "zentrix/frontend/station_table.h"

namespace zentrix {

using platform::G;

std::string PackageName(Package p) {
  switch (p) {
    case Package::Haidi: return G("海地");
    case Package::WinRcad: return "WinRCAD";
    case Package::Weidi: return G("纬地");
    case Package::LuxianDashi: return G("路线大师");
  }
  return {};
}

std::string PackageCsvName(Package p) { return PackageName(p) + G("土石方数据.CSV"); }

// The number of items read as one record. A wrong count would shift every later label out of the
// first item.
std::size_t PackageRecordLength(Package p) {
  switch (p) {
    case Package::Haidi: return 36;
    case Package::WinRcad: return 32;
    case Package::Weidi: return 32;
    case Package::LuxianDashi: return 49;
  }
  return 0;
}

namespace {

std::string_view SkipLeadingBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

// Byte offsets of the "+" signs among the first `chars` characters.
std::vector<std::size_t> PlusPositions(std::string_view label, std::size_t chars) {
  std::vector<std::size_t> out;
  std::size_t i = 0;
  for (std::size_t c = 0; c < chars && i < label.size(); ++c) {
    if (label[i] == '+') out.push_back(i);
    // Steps over a double-byte character as one, so `chars` counts characters while the offsets
    // stay in bytes. In "K12+345" the offset is 3.
    i += (platform::IsGbkLeadByte(static_cast<unsigned char>(label[i])) && i + 1 < label.size()) ? 2 : 1;
  }
  return out;
}

// Up to seven characters after the "+" at byte offset `plus`.
std::string_view MetresText(std::string_view label, std::size_t plus) { return GbkLeft(label.substr(plus + 1), 7); }

bool IsZeroOrEmpty(const Item& item) {
  return item.kind == ItemKind::Empty || (item.kind == ItemKind::Number && item.number == 0);
}

bool Fail(Package p) {
  platform::ShowMessage(PackageName(p) + G("土石方数据文件格式有错"), G("文件错误"),
                        platform::MB_OK | platform::MB_ICONSTOP);
  return false;
}

std::optional<RecordReader> OpenTsf(const std::filesystem::path& tsfPath) {
  // A bare file name has no parent path, so the current directory is searched.
  auto folder = tsfPath.parent_path().empty() ? std::filesystem::path(".") : tsfPath.parent_path();
  auto found = platform::FindFileNoCase(folder, tsfPath.filename().string());
  if (!found) return std::nullopt;
  return RecordReader::OpenPath(*found);
}

Item ChainageItem(std::optional<double> l) { return l ? Item::MakeNumber(*l) : Item::MakeEmpty(); }

void WriteChainageLine(RecordWriter& zdm, std::optional<double> l) {
  zdm.Write({ChainageItem(l), Item::MakeNumber(999)});
}

// The items first..last (from 1) of a record, empty beyond its end.
void Append(Record& out, const Record& rec, std::size_t first, std::size_t last) {
  // Positions count from 1 as in the file layout, and missing ones are padded, so the lines keep
  // their fixed number of items.
  for (std::size_t i = first; i <= last; ++i) out.push_back(i <= rec.size() ? rec[i - 1] : Item::MakeEmpty());
}

void AppendEmpty(Record& out, std::size_t n) { out.insert(out.end(), n, Item::MakeEmpty()); }

// Writes the outputs' last lines and gives them their names, all or none.
bool SaveOutputs(OutputSet& outputs, RecordWriter& csv, RecordWriter& zdm) {
  bool flushed = csv.Flush();
  // Flush stands first in the expression so that it runs even when the CSV file has already
  // failed.
  flushed = zdm.Flush() && flushed;
  return flushed && outputs.Commit();
}

bool ImportDirect(Package p, RecordReader& tsf, const std::filesystem::path& jobFolder) {
  const std::size_t len = PackageRecordLength(p);
  const bool winrcad = p == Package::WinRcad;
  std::string kmText, currentLabel, previousLabel;
  std::optional<double> l;
  // The last data record read, kept for the closing station even when its own station is not
  // written.
  Record lastB;
  // Both outputs are written under temporary names and replace the earlier
  // files together, only when the import has succeeded.
  OutputSet outputs;
  RecordWriter csv(outputs.Add(jobFolder, PackageCsvName(p), Durability::Kept));
  RecordWriter zdm(outputs.Add(jobFolder, "ZDMDMXZL.DAT", Durability::Kept));
  for (std::size_t count = 1;; ++count) {
    if (tsf.AtEnd()) break;
    if (count > kMaxLabelRecords) return Fail(p);
    auto A = tsf.ReadRecord(len);
    if (!A) return Fail(p);
    const std::string label = (*A)[0].AsText();
    // The label of the label record before this one. Data records read as B do not change it.
    const std::string before = std::exchange(previousLabel, label);
    for (std::size_t plus : PlusPositions(label, 30)) {
      if (!label.empty() && label[0] == 'K') {
        // After "K12+345" kmText is "12", so a following "+400" becomes "K12+400", or "K12 +400"
        // for WinRcad.
        kmText = KilometreText(label, plus);
        currentLabel = label;
      } else {
        currentLabel = "K" + kmText + (winrcad ? " " : "") + label;
      }
    }
    for (std::size_t plus : PlusPositions(label, 8)) {
      l = LabelChainage(kmText, MetresText(label, plus));
      // A station takes two records: its label record A and the data record B behind it. B is read
      // before any test, so the next turn starts at a label again.
      auto B = tsf.ReadRecord(len);
      if (!B) return Fail(p);
      lastB = *B;
      if (winrcad && before == "1") {
        // Crossed station: the values of the label record go to line 2.
        WriteChainageLine(zdm, l);
        Record one{Item::MakeText(currentLabel)};
        Append(one, *A, 2, 3);
        Append(one, *B, 4, 18);
        csv.Write(one);
        Record two;
        Append(two, *B, 1, 3);
        Append(two, *A, 4, 18);
        csv.Write(two);
        break;
      }
      // A station without a fourth value in B is left out of both files, but l and lastB already
      // hold it for the closing lines.
      if (IsZeroOrEmpty((*B)[3])) break;
      WriteChainageLine(zdm, l);
      Record one{Item::MakeText(currentLabel)};
      Append(one, *A, 2, 18);
      csv.Write(one);
      Record two;
      Append(two, *B, 1, 18);
      csv.Write(two);
    }
  }
  // The closing station: the chainage of the last station begun and the
  // record read last.
  double last = l.value_or(0);
  // The chainage is split again for the label: 12345 gives kilometre 12 and 12345 - 12000 = 345,
  // so "K12+345". Without any station it is taken as 0.
  long long k = KmOfChainage(last);
  std::string closing(1, 'K');
  closing.append(FormatNumber(static_cast<double>(k))).append(1, '+');
  closing.append(FormatNumber(last - 1000.0 * static_cast<double>(k)));
  Record one{Item::MakeText(std::move(closing))};
  AppendEmpty(one, 2);
  Append(one, lastB, 4, 18);
  csv.Write(one);
  Record two;
  Append(two, lastB, 1, 18);
  csv.Write(two);
  WriteChainageLine(zdm, l);
  // A read error can look like the end of the file, so it is checked before the outputs replace
  // the earlier ones.
  if (tsf.ReadError() || !SaveOutputs(outputs, csv, zdm)) return Fail(p);
  return true;
}

Item Sum(const Item& a, const Item& b) { return Item::MakeNumber(a.Value() + b.Value()); }

bool ImportTwoPass(Package p, RecordReader& tsf, const std::filesystem::path& jobFolder) {
  const std::size_t len = PackageRecordLength(p);
  const bool weidi = p == Package::Weidi;
  std::string kmText, previousLabel;
  // The chainage list and the CSV file take their names together at the end
  // of the second pass; the work file takes its name when the first pass is
  // complete.
  OutputSet outputs;
  RecordWriter zdm(outputs.Add(jobFolder, "ZDMDMXZL.DAT", Durability::Kept));
  {
    // A set of its own, because the work file must be complete under its name before the second
    // pass, while the chainage list waits for the CSV file. The block ends the writer before the
    // file is read back.
    OutputSet workOutput;
    RecordWriter work(workOutput.Add(jobFolder, G("临时文件.DAT"), Durability::Work));
    // First pass: the chainage list and two work lines a station.
    for (std::size_t i = 1;; ++i) {
      if (tsf.AtEnd()) break;
      if (i > kMaxLabelRecords) return Fail(p);
      auto T = tsf.ReadRecord(len);
      if (!T) return Fail(p);
      const std::string label = (*T)[0].AsText();
      const std::string before = std::exchange(previousLabel, label);
      if (!label.empty() && label[0] == 'K') {
        for (std::size_t plus : PlusPositions(label, 30)) kmText = KilometreText(label, plus);
      }
      for (std::size_t plus : PlusPositions(label, 8)) {
        double l = LabelChainage(kmText, MetresText(label, plus));
        // From the eleventh record on, a station whose preceding label is "1" is left out.
        if (i > 10 && before == "1") break;
        WriteChainageLine(zdm, l);
        const Record& t = *T;
        Record one{Item::MakeText(label), t[1]};
        Record two;
        AppendEmpty(two, 3);
        if (weidi) {
          one.push_back(t[2]);
          Append(two, t, 4, 18);
        } else {
          one.push_back(Sum(t[2], t[3]));
          Append(two, t, 8, 21);
          // Items 22 and 24 are added into one. With three empty items and items 8 to 21 this
          // makes 3 + 14 + 1 = 18, the same width as the Weidi line.
          two.push_back(Sum(t[21], t[23]));
        }
        AppendEmpty(one, 15);
        work.Write(one);
        work.Write(two);
      }
    }
    if (tsf.ReadError() || !work.Flush() || !workOutput.Commit()) return Fail(p);
  }

  // Second pass: line 2 of each station comes from the station after it, so
  // only the station before the one read is held.
  auto back = RecordReader::Open(jobFolder, G("临时文件.dat"));
  if (!back) return Fail(p);
  RecordWriter csv(outputs.Add(jobFolder, PackageCsvName(p), Durability::Kept));
  std::optional<Record> held;
  for (std::size_t count = 0; !back->AtEnd(); ++count) {
    if (count >= kMaxLabelRecords) return Fail(p);
    // Both work lines of a station at once, 18 items each: 1 to 18 are the label line, 19 to 36
    // the figures.
    auto st = back->ReadRecord(36);
    if (!st) return Fail(p);
    (*st)[0] = Item::MakeText((*st)[0].AsText());
    // The held station's label goes out with the figures of the one just read. For stations A, B
    // and C the pairs are A with B's figures, then B with C's; A's own figures are not written.
    if (held) {
      Record one, two;
      Append(one, *held, 1, 3);
      Append(one, *st, 4, 18);
      Append(two, *st, 19, 36);
      csv.Write(one);
      csv.Write(two);
    }
    held = std::move(*st);
  }
  if (back->ReadError()) return Fail(p);
  // The last station has no successor, so its second line is written with 18 empty items; the
  // first three of the figures line are empty already.
  if (held) {
    Record one, two;
    Append(one, *held, 1, 18);
    Append(two, *held, 19, 21);
    AppendEmpty(two, 15);
    csv.Write(one);
    csv.Write(two);
  }
  // Closes the work file before it is deleted below; Windows can refuse to remove an open file.
  back.reset();
  if (!SaveOutputs(outputs, csv, zdm)) return Fail(p);
  RemoveFileNoCase(jobFolder, G("临时文件.dat"));
  return true;
}

}  // namespace

std::string KilometreText(std::string_view label, std::size_t plus) {
  // The text between the first character and the "+": "K 12+345" with plus at 4 gives "12". With
  // nothing between them the result is empty.
  if (label.empty() || plus <= 1) return {};
  return std::string(SkipLeadingBlanks(label.substr(1, plus - 1)));
}

double LabelChainage(std::string_view kmText, std::string_view metres) {
  // Blanks inside the numbers are dropped too, so "1 2" reads as 12. With "12" and "345" the
  // result is 12 * 1000 + 345 = 12345.
  double km = NumericValue(WithoutBlanks(SkipLeadingBlanks(kmText)));
  double m = NumericValue(WithoutBlanks(SkipLeadingBlanks(metres)));
  return km * 1000 + m;
}

bool ImportTsfFile(Package p, const std::filesystem::path& tsfPath, const std::filesystem::path& jobFolder) {
  auto tsf = OpenTsf(tsfPath);
  if (!tsf) return Fail(p);
  if (p == Package::Haidi || p == Package::WinRcad) return ImportDirect(p, *tsf, jobFolder);
  return ImportTwoPass(p, *tsf, jobFolder);
}

}  // namespace zentrix
