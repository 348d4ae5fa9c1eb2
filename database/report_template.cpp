// Report templates: options and section lines.
#include "database/report_template.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "document/import/text_file_lines.h"
#include "platform/cp936.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "platform/files.h"

namespace database {

namespace {

// Reads the settings of a report template and hands out the printable text of its section lines.
// ReadReportOptions loads the file, and ParseReportOptions applies the first line that holds an
// option and returns the index where the body begins. From there FillMarkerLine finds one line of
// a section at a time, cuts it at its marker and puts the page and date text in. No state is kept
// between calls: the lines, the settings and the position in a section all belong to the caller.
constexpr std::size_t kMaxTemplateLines = 20000;

std::string Trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

// Trims twice because cutting half a character off the end can uncover further blanks before it.
void CutTrailingBlanksAndBrokenUnit(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  textcore::CutBrokenUnit(s);
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Applies one option; false when the key is none of the template's.
bool ApplyOption(std::string_view key, bool valid, long long value, ReportSettings& s) {
  auto in = [&](long long lo, long long hi) { return valid && value >= lo && value <= hi; };
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  // A missing or out-of-range value leaves the field as it was, yet the key still counts as
  // recognised. So "/TP=9" changes nothing but still makes its line the option line.
  auto set = [&](std::int32_t& field, long long lo, long long hi) {
    if (in(lo, hi)) field = static_cast<std::int32_t>(value);
  };
  if (key.size() == 2) {
    if (platform::EqualsNoCase(key, "TP")) set(s.reportType, 1, 3);
    else if (platform::EqualsNoCase(key, "ST")) set(s.recordStep, 1, 16);
    else if (platform::EqualsNoCase(key, "LM")) set(s.leftBlank, 0, 200);
    else if (platform::EqualsNoCase(key, "PM")) set(s.pageBlankLines, -1, 40);
    else if (platform::EqualsNoCase(key, "YM")) set(s.firstPage, 1, kMax);
    else if (platform::EqualsNoCase(key, "PL")) set(s.linesPerPage, 20, kMax);
    else if (platform::EqualsNoCase(key, "TT")) set(s.compress, 0, 1);
    else if (platform::EqualsNoCase(key, "GY")) set(s.crossPages, 0, 1);
    else if (platform::EqualsNoCase(key, "TD")) set(s.dateFields, 0, 1);
    else if (platform::EqualsNoCase(key, "TZ")) set(s.zeroAsBlank, 0, 1);
    else if (platform::EqualsNoCase(key, "PR")) set(s.recordsPerPage, 1, kMax);
    else if (platform::EqualsNoCase(key, "WK")) set(s.pageEndBlank, 0, 2);
    else return false;
    return true;
  }
  if (key.size() != 1) return false;
  switch (std::toupper(static_cast<unsigned char>(key[0]))) {
    case 'B':
      set(s.firstRecord, 1, s.recordCount);
      // `recordCount` must be filled in before the options are parsed. With an empty table the
      // range 1..0 admits no value, and this line brings the default 1 down to 0.
      if (s.firstRecord > s.recordCount) s.firstRecord = s.recordCount;
      return true;
    case 'E': set(s.lastRecord, 0, kMax); return true;
    case 'Y': set(s.year, 1901, 2089); return true;
    case 'M': set(s.month, 1, 12); return true;
    case 'D': set(s.day, 1, 31); return true;
    // Accepted without effect, so a line holding just these keys still ends the search for the
    // option line.
    case 'O':
    case 'S': return true;
    default: return false;
  }
}

// The options of one line (its text without the line-end byte); true when
// it holds at least one.
bool ParseOptionLine(std::string_view text, ReportSettings& settings) {
  bool marked = false;
  for (std::size_t i = 0; i < text.size(); i += textcore::UnitLength(text, i)) {
    if (text[i] != '/') continue;
    // The key is whatever lies between this "/" and the next "=", and the scan then resumes just
    // after the "/", not after the value. In "/A/TP=2" the first try gives the key "A/TP", which
    // is refused, and the second "/" gives "TP".
    const std::size_t eq = text.find('=', i + 1);
    if (eq == std::string_view::npos) continue;
    const std::string key = Trimmed(text.substr(i + 1, eq - i - 1));
    std::size_t v = eq + 1;
    // Blanks around the key are trimmed, but the value must follow "=" at once: "/TP= 2" is not
    // valid and leaves the report type alone.
    const bool valid = v < text.size() && (std::isdigit(static_cast<unsigned char>(text[v])) || text[v] == '-');
    long long value = 0;
    if (valid) {
      const bool negative = text[v] == '-';
      if (negative) ++v;
      // Stopping at 2^40 keeps the next multiplication by ten far from overflow. A number cut
      // short here is already above the 32-bit limit, so the range check refuses it.
      while (v < text.size() && std::isdigit(static_cast<unsigned char>(text[v])) && value < (1LL << 40))
        value = value * 10 + (text[v++] - '0');
      if (negative) value = -value;
    }
    if (ApplyOption(key, valid, value, settings)) marked = true;
  }
  return marked;
}

// Places `value` at the first "*^" or "*#" (`code`) of the text: a plain
// end when only blanks follow it, else over its room (the two characters
// and the blanks after them), cut to the room.
void PlaceAt(std::string& text, std::string_view code, std::string_view value) {
  const std::size_t at = text.find(code);
  if (at == std::string::npos) return;
  std::size_t after = at + code.size();
  std::size_t blanks = 0;
  while (after + blanks < text.size() && textcore::IsBlank(static_cast<unsigned char>(text[after + blanks]))) ++blanks;
  // At the end of the line nothing to the right has to keep its column, so the value goes in
  // whole, even when it is longer than the blanks it replaces.
  if (after + blanks >= text.size()) {
    text.resize(at);
    text += value;
    return;
  }
  // For "*^   abc" the room is 2 + 3 = 5 bytes. The value is cut or padded to exactly 5, so "abc"
  // stays in its column.
  const std::size_t room = code.size() + blanks;
  std::string put(value);
  if (put.size() > room) {
    std::size_t cut = room;
    // Steps back one byte rather than leave half of a two-byte character; the padding below fills
    // the gap.
    if (!textcore::IsUnitStart(put, cut)) --cut;
    put.resize(cut);
  }
  put.resize(room, ' ');
  text.replace(at, room, put);
}

}  // namespace

int ParseReportOptions(const std::vector<std::string>& lines, ReportSettings& settings) {
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // The first byte of a stored line is its line-end byte, not text.
    const std::string_view text = lines[n].empty() ? std::string_view() : std::string_view(lines[n]).substr(1);
    // Later lines are not looked at, so all options have to stand on one line. The result n + 1 is
    // also the 0-based index of the line after it: an option line at index 2 gives 3.
    if (ParseOptionLine(text, settings)) return static_cast<int>(n) + 1;
  }
  return 0;
}

bool ReadReportOptions(const std::filesystem::path& path, std::vector<std::string>& lines, int& bodyStart,
                       ReportSettings& settings) {
  // When reading fails, `bodyStart` and `settings` keep their old values.
  if (!document::ReadTextFileLines(path, lines, kMaxTemplateLines)) return false;
  bodyStart = ParseReportOptions(lines, settings);
  return true;
}

std::size_t FindMarker(std::string_view line, std::string_view marker) {
  if (marker.empty() || line.size() < marker.size()) return std::string_view::npos;
  // The marker must match letter for letter, which is how "&_inter" switches a line off: the
  // underscore keeps it from matching "&inter".
  for (std::size_t i = 0; i + marker.size() <= line.size(); ++i)
    if (platform::EqualsNoCase(line.substr(i, marker.size()), marker)) return i;
  return std::string_view::npos;
}

int FillMarkerLine(std::string& out, std::string_view marker, std::string_view date, int first, int last, int page,
                   const std::vector<std::string>& lines, bool showPage) {
  first = std::max(first, 0);
  // With no lines at all `last` becomes -1, the loop does not run and -1 is returned with `out`
  // untouched.
  last = std::min(last, static_cast<int>(lines.size()) - 1);
  for (int n = first; n <= last; ++n) {
    const std::string& line = lines[static_cast<std::size_t>(n)];
    const std::string_view text = line.empty() ? std::string_view() : std::string_view(line).substr(1);
    std::size_t at = FindMarker(text, marker);
    if (at == std::string_view::npos) continue;
    // The rule under the header that is also the rule between records.
    if (platform::EqualsNoCase(marker, "&INTER")) at = std::min(at, FindMarker(text, "&HEAD"));
    out.assign(text.substr(0, at));
    // Blanks before the marker go first, so that a "*^" or "*#" followed by nothing else counts as
    // the end of the line in PlaceAt.
    CutTrailingBlanksAndBrokenUnit(out);
    if (out.find("*^") != std::string::npos) {
      if (!showPage) PlaceAt(out, "*^", "  ");
      else PlaceAt(out, "*^", platform::Utf8ToGbk("第 ") + std::to_string(page) + platform::Utf8ToGbk(" 页"));
    }
    PlaceAt(out, "*#", date);
    CutTrailingBlanksAndBrokenUnit(out);
    // Passing this result back as `first` continues with the line after the one just used.
    return n + 1;
  }
  return -1;
}

}  // namespace database
