// Database reports: the report settings an option line of a report template
// fills, the report types, and the two readings every report generator
// shares: the template's options and the next line of a section.
//
// A template is a GBK text file: an optional old-text-form marker line, the
// table's path, the option line ("/KEY=value" items), then the body with its
// section markers ("&TITLE", "&HEAD", "&INTER", "&FIELD", "&SPACELINE",
// "&BOTTOM", "&END"), its references ("*12", "*A", "*#", "*^", "*0") and an
// alias block between two "&--------" lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace database {

enum ReportType : std::int32_t {
  kPaySlipReport = 1,         // "工资条报表"
  kTwoDimensionalReport = 2,  // "二维报表"
  kCardReport = 3,            // "三维报表"
};

// The lines per page of a report without pages ("不分页").
inline constexpr std::int32_t kReportWithoutPages = 0x7FFFFFFF;

struct ReportSettings {
  std::int32_t recordCount = 0;
  std::int32_t reportType = 6;  // any value but 1..3: still to be chosen
  std::int32_t firstRecord = 1;
  std::int32_t lastRecord = 0;  // 0: up to the table's last record
  std::int32_t firstPage = 1;
  std::int32_t zeroAsBlank = 0;
  std::int32_t dateFields = 1;
  std::int32_t year = 0;  // year, month and day 0: today
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t leftBlank = 0;
  std::int32_t pageBlankLines = -1;  // -1: a hard page break ends each page
  std::int32_t linesPerPage = 60;    // kReportWithoutPages: no pages
  std::int32_t compress = 1;
  std::int32_t crossPages = 0;
  std::int32_t pageEndBlank = 0;
  std::int32_t recordStep = 1;
  std::int32_t recordsPerPage = 1;
};

// Applies the option items of the lines (each a line-end byte and its
// text) from the first line that holds one; returns the body start: the
// 1-based number of that option line, 0 when no line holds an option.
int ParseReportOptions(const std::vector<std::string>& lines, ReportSettings& settings);

// Reads the template (at most 20000 lines) and its options. False when the
// file cannot be read.
bool ReadReportOptions(const std::filesystem::path& path, std::vector<std::string>& lines, int& bodyStart,
                       ReportSettings& settings);

// The next line of a section: the first line from `first` to `last` that
// holds the marker (any case), cut at the marker, with its page text ("*^")
// and date text ("*#") placed. The index after it, or -1 when none.
int FillMarkerLine(std::string& out, std::string_view marker, std::string_view date, int first, int last, int page,
                   const std::vector<std::string>& lines, bool showPage);

// Where the marker stands in the line (any case), as a section marker: not
// when "&_" spells it. npos when it is not there.
std::size_t FindMarker(std::string_view line, std::string_view marker);

}  // namespace database
