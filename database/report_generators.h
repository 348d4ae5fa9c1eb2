// The report generators: the records of a table turned into report lines
// by a template, appended to a report document (or written to a text file),
// and the rules that turn a field value into column text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "database/report_template.h"

namespace document {
class CEFADDoc;
}

namespace database {

class DbfTable;

// CEFADDoc::AppendGeneratedLine: an empty line inserted at `index`, the
// text written into it (a line holds at most 2010 bytes), the index
// advanced.
void AppendGeneratedLine(document::CEFADDoc& doc, std::string_view text, int& index);

// The report date: "2000年1月5日" from the settings, or today when the
// settings' year lies outside 1980..2080.
std::string ReportDateText(const ReportSettings& settings);

// One reference of the field line: its byte position, its width (the
// reference and the blanks after it) and its field (0 the record number).
struct ReportColumn {
  int position = 0;
  int width = 0;
  int field = 0;
};

// The references of a field line's template text (at most 256) and the
// line with them blanked. Aliases are looked up in the alias block of the
// lines from `bodyStart` on; `allowRecordAlias` lets an alias name *0.
std::vector<ReportColumn> ScanFieldLine(std::string_view fieldText, const std::vector<std::string>& lines,
                                        int bodyStart, int fieldCount, std::string& blanked,
                                        bool allowRecordAlias = false);

// The text of a field's value for a column of `width` bytes (field 0: the
// record number `record`, 1-based).
std::string FieldValueText(DbfTable& table, int field, int width, int record, const ReportSettings& settings);

// Every report shows the progress display, from which the user may stop it:
// the report then ends after the records written so far and the generator
// answers kReportStopped.
inline constexpr int kReportStopped = 2;

// GeneratePaySlipReport / GenerateTwoDimensionalReport: 1 when written; 0
// when the template has no "&FIELD" line or the output file cannot be made.
// With a document the lines are appended to it from line 1 on; without one
// they go to a text file at outputPath.
int GeneratePaySlipReport(const std::filesystem::path& outputPath, const std::vector<std::string>& lines, int bodyStart,
                          DbfTable& table, const ReportSettings& settings, document::CEFADDoc* doc);
int GenerateTwoDimensionalReport(const std::filesystem::path& outputPath, const std::vector<std::string>& lines,
                                 int bodyStart, DbfTable& table, const ReportSettings& settings,
                                 document::CEFADDoc* doc);

// The three-dimensional report: the card of the template once a step of
// records, its references replaced by values (a field of a record a few
// places away with "+k" or "-k"), "^^" after every page of cards.
int GenerateCardReport(const std::filesystem::path& outputPath, const std::vector<std::string>& lines, int bodyStart,
                       DbfTable& table, const ReportSettings& settings, document::CEFADDoc* doc);

// A reference of a card at the "*" that starts `text`: -1 none, 0 a field
// (0 the record number), 1 the page text, 2 the date text; its length, its
// width (the blanks after it included; 18888 when only blanks follow up to
// the line's end) and its record offset. Aliases are looked up after the
// card's last line.
inline constexpr int kToCardEdge = 18888;
int ParseReportReference(std::string_view text, int& field, int& length, int& width, int& offset,
                         const std::vector<std::string>& lines, int lastCardLine, int fieldCount);

}  // namespace database
