// What the drawing steps share about a job folder: the file names of a
// kilometre, the kilometre range of the station table, the loose-volume
// coefficients, the table title, the chainage of a station label, the
// volumes of a process row and the script being written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/frontend/record_file.h"

namespace zentrix::scripts {

// A failure that ends a script run; the run's edge shows its message.
struct RunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A kilometre's file name: prefix, the kilometre's decimal digits and the
// suffix ("BB", 12, ".DAT" gives BB12.DAT). Names are GBK.
std::string KmFileName(std::string_view prefix, long long km, std::string_view suffix);

// The floor of a value as a whole number.
long long Int(double v);

// The job's kilometres from the station table LJTSFBSJ.DAT: from the
// kilometre of the first row's chainage to that of the last row's, one less
// when the last chainage is a whole number of kilometres.
struct KmRange {
  long long first = 0;
  long long last = -1;    // last < first: no kilometre
  std::string lastLabel;  // item 2 of the last row
};
// No value when the table is missing or a row is cut short.
std::optional<KmRange> ReadKilometreRange(const std::filesystem::path& folder);

// The five loose-volume coefficients (普土, 硬土, 软石, 次坚石, 坚石) of
// sjzl.dat; no value when the file is missing, short of items or holds a
// coefficient of 0 (every converted quantity divides by them).
using Coefficients = std::array<double, 5>;
std::optional<Coefficients> ReadCoefficients(const std::filesystem::path& folder);

// Item 1 of SJCSZL.DAT, the table title; no value when the file is missing or
// has fewer than nine items.
std::optional<std::string> ReadTableTitle(const std::filesystem::path& folder);

// Trims blanks at both ends.
std::string_view TrimBlanks(std::string_view s);

// The whole-metre chainage of a station label: the last "+" among its first
// 20 characters splits kilometres and metres (K12+345.678 gives 12345). No
// value when the label has no "+" there.
std::optional<double> LabelChainage(std::string_view label);

// The amounts of a volume item written A(B): the outer amount A and the
// bracketed amount B. No value when the item has no "(" followed by a ")"
// within its first 20 characters.
struct BracketAmounts {
  double outer = 0;
  double bracketed = 0;
};
std::optional<BracketAmounts> VolumeAmounts(std::string_view item);

// Station text of a chainage as the long-haul drawings write it: "K", the
// kilometre, "+", the metres (a "0" in front below 100): 12345 gives
// K12+345, 12045 K12+045, 12005 K12+05.
std::string HaulStationText(double chainage);

// Free-haul rule of the drawings for the long-haul machine names.
struct FreeHaul {
  double freeLength = 0;
  double unitLength = 0;
};
std::optional<FreeHaul> FreeHaulOf(std::string_view haulMachine);
// Extra-haul units of a haul of length d: Int((d - F) / U + 1) beyond F, else 0.
double ExtraHaulUnits(double d, const FreeHaul& rule);

// A script being written: one line per Line(), each ended by CR LF. The
// lines are kept in pieces of about a megabyte, so a long script grows
// without being copied again and again.
class ScriptText {
 public:
  void Line(std::string_view text) {
    // A piece grows as lines come, up to its whole size: most scripts are
    // a few lines.
    if (pieces_.empty() || pieces_.back().size() + text.size() + 2 > kPiece) pieces_.emplace_back();
    pieces_.back().append(text);
    pieces_.back().append("\r\n");
    size_ += text.size() + 2;
  }
  // One line given as its parts, joined straight into the script: the lines
  // of numbers and cells need no text of their own first.
  void Line(std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (std::string_view part : parts) length += part.size();
    if (pieces_.empty() || pieces_.back().size() + length + 2 > kPiece) pieces_.emplace_back();
    std::string& piece = pieces_.back();
    for (std::string_view part : parts) piece.append(part);
    piece.append("\r\n");
    size_ += length + 2;
  }
  std::size_t Size() const { return size_; }
  // The whole script as one text (joined when asked for).
  const std::string& Bytes() const;
  // Writes the script into a file being written.
  bool WriteTo(OutputFile& out) const;

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
  mutable std::string joined_;
};

// Reads every record of n items of a file; `cutShort` tells whether the file
// ended inside a record. No value when the file is missing.
std::optional<std::vector<Record>> ReadRecords(const std::filesystem::path& folder, std::string_view name,
                                               std::size_t n, bool* cutShort = nullptr,
                                               std::size_t limit = static_cast<std::size_t>(-1));

// Deletes one file of the folder (name matched without regard to case).
void RemoveFile(const std::filesystem::path& folder, std::string_view name);

}  // namespace zentrix::scripts
