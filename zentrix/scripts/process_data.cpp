#include "zentrix/scripts/process_data.h"

#include <map>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/prompter.h"
#include "zentrix/frontend/progress.h"
#include "zentrix/frontend/record_file.h"
#include "zentrix/scripts/job_files.h"

namespace zentrix::scripts {
namespace {

using platform::G;

constexpr int kValueWidths[13] = {12, 12, 8, 12, 12, 12, 8, 8, 12, 12, 12, 12, 12};

bool HasChar(std::string_view text, std::string_view ch) {
  for (GbkCursor c(text); !c.AtEnd(); c.Next())
    if (c.Char() == ch) return true;
  return false;
}

// Step 1: the process lines of DPGC.OUT as process records (15 texts).
std::vector<Record> ReadProcessTable(const std::filesystem::path& folder) {
  auto lines = LineReader::Open(folder, "DPGC.out");
  if (!lines) throw RunFailure("DPGC.OUT missing");
  const std::string kBar = G("￣");
  const std::string kVertical = G("│");
  const std::string kDozer = G("推"), kScraper = G("铲"), kTruck = G("汽");
  std::vector<Record> records;
  for (long long n = 0; n < 80000000 && !lines->AtEnd(); ++n) {
    if (n % 1024 == 0) Progress();
    std::string line = lines->Next();
    // The line's cells are read left to right with one cursor.
    GbkCursor at(line);
    std::string_view head = GbkLeft(line, 40);
    bool headIsBar = HasChar(head, kBar);
    at.MoveTo(2);
    std::string_view p2 = at.Char();
    std::string_view station = GbkLeft(at.Rest(), 19);
    at.MoveTo(5);
    std::string_view p5 = at.Char();
    at.MoveTo(22);
    std::string_view m = at.Char();
    std::string machine;
    std::size_t start = 0;
    if (m == kDozer) {
      machine = G("推土机"), start = 26;
    } else if (m == kScraper) {
      machine = G("铲运机"), start = 26;
    } else if (m == kTruck) {
      machine = G("汽  车"), start = 27;
    } else if (m == kVertical) {
      if (p2 == "K" && !headIsBar) start = 30;  // a line without machine
    }
    if (p2 != "K" || p5 == " " || headIsBar || head.empty()) continue;
    // A line whose machine cell is none of the known ones carries no values
    // of its own: it gives no record rather than another line's values.
    if (start == 0) continue;
    Record r;
    r.reserve(15);
    r.push_back(Item::MakeText(std::string(TrimBlanks(station))));
    r.push_back(Item::MakeText(machine));
    std::size_t pos = start;
    for (int w : kValueWidths) {
      at.MoveTo(pos);
      r.push_back(Item::MakeText(std::string(TrimBlanks(GbkLeft(at.Rest(), static_cast<std::size_t>(w))))));
      pos += static_cast<std::size_t>(w) + 1;
    }
    records.push_back(std::move(r));
  }
  return records;
}

void Save(const RecordWriter& w, const std::filesystem::path& folder, std::string_view name) {
  if (!w.SaveAs(folder, name, Durability::Work)) throw RunFailure("cannot write work file");
}

std::size_t Digits(long long km) { return std::to_string(km).size(); }

// Step 5 for one record: its process row of BB<km>.DAT.
std::optional<Record> KmRow(const Record& rec, long long km) {
  const std::string& s = rec[0].AsText();
  static const std::string tilde = G("～");
  const std::size_t digits = Digits(km);
  const std::size_t L = digits + 6;
  const double base = static_cast<double>(km) * 1000;
  for (std::size_t p = 1; p <= 50; ++p) {
    Record row;
    if (p == L) {
      if (GbkCharAt(s, L) == tilde) continue;
      row.reserve(18);
      row.push_back(Item::MakeNumber(base + NumericValue(GbkMid(s, L - 3, 3))));
      row.push_back(Item::MakeText(s));
      row.push_back(Item::MakeText(""));
      row.push_back(Item::MakeNumber(99999));
    } else if (p >= 2 && GbkCharAt(s, p - 1) == tilde) {
      row.reserve(18);
      row.push_back(Item::MakeNumber(base + NumericValue(p >= 4 ? GbkMid(s, p - 4, 4) : GbkLeft(s, p - 1))));
      row.push_back(Item::MakeNumber(base + NumericValue(GbkMid(s, p + 1 + digits + 1, 3))));
      row.push_back(Item::MakeText(std::string(GbkLeft(s, p - 2))));
      row.push_back(Item::MakeText(std::string(GbkMid(s, p, 10))));
    } else {
      continue;
    }
    for (std::size_t i = 1; i < 15; ++i) row.push_back(rec[i]);
    return row;
  }
  return std::nullopt;
}

void Prepare(const std::filesystem::path& folder) {
  // Step 1.
  std::vector<Record> process = ReadProcessTable(folder);
  {
    RecordWriter w;
    for (const Record& r : process) w.Write(r);
    Save(w, folder, "DPGC.DAT");
  }
  // Step 2: every kilometre of the station table starts with an empty file.
  auto range = ReadKilometreRange(folder);
  if (!range) throw RunFailure("LJTSFBSJ.DAT missing");
  for (long long km = range->first; km <= range->last; ++km) Save(RecordWriter(), folder, KmFileName("BB", km, ".DAT"));

  // Step 3: kilometre keys.
  struct Keyed {
    long long key;
    const Record* rec;
  };
  std::vector<Keyed> keyed;
  for (const Record& r : process) {
    const std::string& s = r[0].AsText();
    std::size_t plus = 0;
    for (GbkCursor c(s); plus == 0 && !c.AtEnd() && c.Position() <= 7; c.Next())
      if (c.Position() >= 2 && c.Char() == "+") plus = c.Position();
    if (plus == 0) continue;
    keyed.push_back({Int(NumericValue(GbkMid(s, 2, plus - 2))), &r});
  }
  {
    RecordWriter w;
    for (const Keyed& k : keyed) {
      Record line;
      line.reserve(1 + k.rec->size());
      line.push_back(Item::MakeNumber(static_cast<double>(k.key)));
      line.insert(line.end(), k.rec->begin(), k.rec->end());
      w.Write(line);
    }
    Save(w, folder, "SSSS.DAT");
  }
  RemoveFile(folder, "DPGC.DAT");
  if (keyed.empty()) {
    RemoveFile(folder, "SSSS.DAT");
    return;  // no process record: the kilometre files stay empty
  }
  // The kilometres run from the first key to the last; a key that came back
  // out of order widens them, so that every kilometre file made below is
  // turned into its rows and removed.
  long long first = keyed.front().key, last = keyed.back().key;
  for (const Keyed& k : keyed) {
    if (k.key < first) first = k.key;
    if (k.key > last) last = k.key;
  }

  // Step 4: one file a kilometre key. A key that comes back later adds to
  // its file rather than starting it anew.
  std::map<long long, RecordWriter> perKm;
  for (const Keyed& k : keyed) perKm[k.key].Write(*k.rec);
  for (auto& [km, w] : perKm) Save(w, folder, KmFileName("AAA", km, ".DAT"));
  RemoveFile(folder, "SSSS.DAT");

  // Step 5: the kilometre rows.
  for (long long km = first; km <= last; ++km) {
    Progress();
    const std::string aaa = KmFileName("AAA", km, ".DAT");
    bool cutShort = false;
    auto recs = ReadRecords(folder, aaa, 15, &cutShort);
    if (!recs || cutShort) throw RunFailure("AAA file missing");
    if (recs->size() >= 2000) throw RunFailure("too many records in a kilometre");
    RecordWriter w;
    for (const Record& r : *recs)
      if (auto row = KmRow(r, km)) w.Write(*row);
    Save(w, folder, KmFileName("BB", km, ".DAT"));
    RemoveFile(folder, aaa);
  }
}

}  // namespace

bool PrepareProcessData(const std::filesystem::path& folder) {
  // Names are looked up in one listing of the folder for the whole job.
  FolderListing listing(folder);
  try {
    Prepare(folder);
    return true;
  } catch (const RunFailure&) {
    platform::ShowMessage(G("您还没有生成调配信息！"), G("操作错误"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
}

}  // namespace zentrix::scripts
