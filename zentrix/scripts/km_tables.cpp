// Kilometre distribution table files 公里调配表<km>.DAT, made from the
// distribution program's quantity tables DP<km>.OUT.
#include <algorithm>
#include <array>

#include "platform/cp936.h"
#include "zentrix/frontend/progress.h"
#include "zentrix/scripts/distribution_script.h"

namespace zentrix::scripts {
namespace {

using platform::G;

// Positions count characters from 1, and each start is the one before it plus that cell's width
// plus one skipped character: 10 + 6 + 1 = 17. Changing a width therefore shifts the starts after
// it.
constexpr std::array<int, 28> kStarts = {10,  17,  24,  33,  42,  47,  54,  59,  66,  71,  78,  83,  90,  95,
                                         102, 107, 114, 123, 130, 137, 144, 151, 158, 165, 172, 179, 186, 193};
constexpr std::array<int, 28> kWidths = {6, 6, 8, 8, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6,
                                         4, 6, 8, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

static_assert(std::is_sorted(kStarts.begin(), kStarts.end()), "cells are read left to right");

// The record has 28 items like a row of cells, so ReadKmTable can take it as the values half of a
// label and values pair; the "SSS" in its first item tells it apart.
Record PageEndRecord() {
  Record r;
  r.push_back(Item::MakeText("SSS"));
  for (int i = 0; i < 27; ++i) r.push_back(Item::MakeText(" "));
  return r;
}

}  // namespace

// A sheet takes 27: 27 gives 1 and 28 gives 2. From 82 on the result stays 4, and 0 or less gives
// 1.
int SheetOf(long long i) {
  if (i <= 27) return 1;
  if (i <= 54) return 2;
  if (i <= 81) return 3;
  return 4;
}

// Returns the number of page ends written over the whole range, 0 when kLast is below kFirst. A
// missing source or a failed save throws, and the tables already saved for earlier kilometres
// stay.
int PrepareKilometreTables(const std::filesystem::path& folder, long long kFirst, long long kLast,
                           const std::string& lastLabel) {
  const std::string kRule = G("┠───────┤");
  int T = 0;
  std::string kmText;  // carried from line to line, also across files
  for (long long km = kFirst; km <= kLast; ++km) {
    Progress();
    auto src = LineReader::Open(folder, KmFileName("DP", km, ".OUT"));
    if (!src) throw RunFailure("kilometre table source missing");
    // After DP12 ends at K13, kmText still holds K13 when DP13 is opened; that does not end the
    // new table, which waits for K14.
    std::string nextKm = "K";
    nextKm += std::to_string(km + 1);
    RecordWriter w;
    for (long n = 1; n <= 8000000 && !src->AtEnd(); ++n) {
      std::string line = src->Next();
      std::string_view mark = TrimBlanks(GbkMid(line, 2, 1));
      std::string label(TrimBlanks(GbkMid(line, 2, 14)));
      std::string_view rule = TrimBlanks(GbkMid(line, 1, 9));
      // A "+" at position 2 leaves no kilometre digits before it: the line
      // cannot be read, whatever else stands after it.
      if (GbkCharAt(line, 2) == "+") throw RunFailure("station line with \"+\" at position 2");
      std::size_t plus = 0;
      GbkCursor at(line);
      for (at.MoveTo(3); !at.AtEnd() && at.Position() <= 21; at.Next())
        if (at.Char() == "+") plus = at.Position();
      // In a line with K at position 2, K12+345 has its "+" at 5, so the two characters from 3 on
      // give K12. A line without "+" keeps the earlier kilometre.
      if (plus >= 3) {
        std::string marked = "K";
        marked.append(TrimBlanks(GbkMid(line, 3, plus - 3)));
        kmText = std::move(marked);
      }

      // Without the empty test a blank line, whose label also trims to nothing, would match an
      // empty lastLabel and end the table at once.
      if ((!lastLabel.empty() && label == lastLabel) || kmText == nextKm) {
        w.Write({Item::MakeText(label)});
        ++T;
        w.Write(PageEndRecord());
        break;
      }
      if (n == 72 || n == 149 || n == 226 || n == 303) {
        ++T;
        w.Write(PageEndRecord());
        continue;
      }
      if (mark == "K") {
        w.Write({Item::MakeText(label)});
      } else if (rule == kRule) {
        // The cells stand left to right: one cursor reads them all.
        Record values;
        values.reserve(28);
        GbkCursor cell(line);
        for (std::size_t v = 0; v < 28; ++v) {
          cell.MoveTo(static_cast<std::size_t>(kStarts[v]));
          values.push_back(
              Item::MakeText(std::string(TrimBlanks(GbkLeft(cell.Rest(), static_cast<std::size_t>(kWidths[v]))))));
        }
        w.Write(values);
      }
    }
    if (!w.SaveAs(folder, KmFileName(G("公里调配表"), km, ".DAT"), Durability::Work))
      throw RunFailure("cannot write kilometre table");
  }
  return T;
}

// Page ends come back as ordinary rows with "SSS" in values[0], in file order. An empty file gives
// no rows.
std::vector<KmDistributionRow> ReadKmTable(const std::filesystem::path& folder, long long km) {
  auto reader = RecordReader::Open(folder, KmFileName(G("公里调配表"), km, ".DAT"));
  if (!reader) throw RunFailure("kilometre table missing");
  std::vector<KmDistributionRow> rows;
  while (!reader->AtEnd()) {
    auto label = reader->ReadRecord(1);
    auto values = label ? reader->ReadRecord(28) : std::nullopt;
    if (!values) throw RunFailure("kilometre table ends inside a record");
    KmDistributionRow row;
    row.label = (*label)[0].AsText();
    for (std::size_t v = 0; v < 28; ++v) row.values[v] = (*values)[v].AsText();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zentrix::scripts
