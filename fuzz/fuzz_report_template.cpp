// Database report templates fed arbitrary bytes: the template read as lines
// in any text form, its option line applied to the settings, and the lines
// of each section found and filled with a page number and a date as the
// report generators take them. Options only ever set values the generators
// can use; nothing reads outside the lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "database/report_template.h"
#include "scratch_folder.h"

namespace {

constexpr std::string_view kMarkers[] = {"&TITLE", "&HEAD", "&INTER", "&FIELD", "&SPACELINE", "&BOTTOM", "&END"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzzing::PutFile("report.txt", fuzzing::Bytes(data, size));
  std::vector<std::string> lines;
  int bodyStart = -1;
  database::ReportSettings settings;
  if (!database::ReadReportOptions(file, lines, bodyStart, settings)) return 0;
  fuzzing::Check(lines.size() <= 20000);
  fuzzing::Check(bodyStart >= 0 && static_cast<std::size_t>(bodyStart) <= lines.size());

  // The same lines parsed again give the same settings.
  database::ReportSettings again;
  fuzzing::Check(database::ParseReportOptions(lines, again) == bodyStart);
  fuzzing::Check(std::string_view(reinterpret_cast<const char*>(&again), sizeof again) ==
                 std::string_view(reinterpret_cast<const char*>(&settings), sizeof settings));

  const int last = static_cast<int>(lines.size()) - 1;
  for (std::string_view marker : kMarkers) {
    for (const std::string& line : lines) {
      const std::size_t at = database::FindMarker(line, marker);
      fuzzing::Check(at == std::string_view::npos || at + marker.size() <= line.size());
    }
    std::string out;
    int from = bodyStart;
    for (int guard = 0; from >= 0 && from <= last && guard <= last + 1; ++guard) {
      const int next = database::FillMarkerLine(out, marker, "2026-12-14", from, last, 7, lines, guard % 2 == 0);
      fuzzing::Check(next == -1 || next > from);
      from = next;
    }
  }
  return 0;
}
