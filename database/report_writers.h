// The first report template of a table, written for the user when the
// chosen template file does not exist yet: a ruled table with one column a
// field (pay-slip and two-dimensional reports) or record cards drawn as
// boxes (three-dimensional report). The user may edit it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "database/report_template.h"

namespace database {

class DbfRecord;

// The columns offered: index 0 the record number, index i field i.
struct ReportColumns {
  std::vector<std::uint8_t> chosen;  // non-zero: in the report
  std::vector<std::uint16_t> widths;
};

// WriteTableTemplate: 1 when written; 0 when the file cannot be created or
// no column was chosen (the created file stays empty). Asks whether a
// wrapped field gets a space line, or whether records are ruled apart.
// tablePath is GBK; the template is written at templatePath.
int WriteTableTemplate(const std::string& tablePath, const std::filesystem::path& templatePath, const DbfRecord& fields,
                       const ReportColumns& columns, const ReportSettings& settings);

// WriteCardTemplate: the same results; memo fields take the width 680.
int WriteCardTemplate(const std::string& tablePath, const std::filesystem::path& templatePath, const DbfRecord& fields,
                      ReportColumns columns, const ReportSettings& settings);

}  // namespace database
