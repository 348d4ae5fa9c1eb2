// Report generators and column texts.
#include "database/report_generators.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>

#include "database/dbf_table.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_break.h"

namespace database {

namespace {

// Turns a template's marked lines and the records of a DBF table into report lines, written to a
// document or to a text file. Two of the reports share a setup that scans the "&FIELD" line into
// columns and a blanked copy of that line. Each record is read first, then its field texts are
// made from the table's current record, placed into copies of the blanked line and written between
// the template's sections. The count of lines written and the page number pass through these
// steps, so page ends and the closing "&END" lines follow from them. The card report instead
// copies a whole card for each step of records and replaces the references inside it.
constexpr std::size_t kMaxColumns = 256;

// Cuts only the space character; tabs and control codes at the end stay.
void CutTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The lines of a report: into its document, or into a text file.
class ReportOutput {
 public:
  // A document takes precedence: the path is then not opened and ok_ stays false, so the
  // destructor leaves the file alone. Without a document, a failed Open leaves stream_ null and
  // Ok() false, and the reports return 0 before they write a line.
  ReportOutput(const std::filesystem::path& path, document::CEFADDoc* doc) : doc_(doc) {
    if (doc_) return;
    ok_ = file_.Open(path, platform::CFile::modeCreate | platform::CFile::modeWrite);
    if (ok_) stream_ = std::make_unique<document::CodedFileStream>(4096, &file_);
  }
  ~ReportOutput() {
    if (stream_) {
      // The end mark must go in before the flush, and the stream must be gone before the file it
      // points to is given up below.
      stream_->WriteEndMark();
      stream_->Flush();
      stream_.reset();
    }
    if (ok_) file_.Abort();
  }
  bool Ok() const { return doc_ || ok_; }
  // WriteReportLine.
  void Write(std::string_view text) {
    if (doc_) AppendGeneratedLine(*doc_, text, index_);
    else if (stream_) stream_->WriteLine(text, 0);
  }

 private:
  document::CEFADDoc* doc_;
  // Passed by reference to AppendGeneratedLine, which moves it on by one for each line, so the
  // lines land in the order they are written.
  int index_ = 1;  // line 0 holds the report's first line
  platform::CFile file_;
  std::unique_ptr<document::CodedFileStream> stream_;
  bool ok_ = false;
};

// The progress display of a report over more than 200 records, from which
// the user may stop the report: At answers false once asked to stop, and
// the report ends with the records written so far.
class ReportProgress {
 public:
  ReportProgress(int first, int last) : first_(first), last_(last) {
    // Begun here and ended in the destructor, so the display also closes when a report leaves its
    // loop early.
    document::CurrentShell().BeginProgress(platform::Utf8ToGbk("正在生成报表,请稍候..."), 2000, 0);
  }
  ~ReportProgress() { document::CurrentShell().EndProgress(); }
  bool At(int record) {
    // The stop is latched: once asked for, later calls answer false without asking the shell
    // again, and Stopped() tells the report which result to return.
    if (stopped_) return false;
    if (static_cast<long long>(last_) - first_ > 200) {
      // Worked in 64 bits because the difference times 100 could overflow an int. With first 1,
      // last 401 and record 201 it gives 200 * 100 / 400 = 50.
      const auto percent =
          static_cast<int>((static_cast<long long>(record) - first_) * 100 / (static_cast<long long>(last_) - first_));
      // The shell is called only when the whole percent changes. shown_ starts at -1, so 0 percent
      // is shown too.
      if (percent != shown_) document::CurrentShell().SetProgress(shown_ = percent);
    }
    stopped_ = document::CurrentShell().ProgressStopRequested();
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  int first_, last_, shown_ = -1;
  bool stopped_ = false;
};

// The "&END" lines: a full page closes before the next one, with a hard
// break or the blank lines between pages.
void WriteEndLines(ReportOutput& out, const std::vector<std::string>& lines, int bodyStart, std::string_view date,
                   const ReportSettings& settings, int& written, int& page) {
  // All the "&END" lines are filled before the first is written, since a page may close only when
  // another line follows. With 60 lines a page and 58 already written, four end lines give 59 and
  // 60, then a page end, then 1 and 2 on the next page.
  std::string text;
  std::vector<std::string> ends;
  const int lastLine = static_cast<int>(lines.size()) - 1;
  for (int at = bodyStart; (at = FillMarkerLine(text, "&END", date, at, lastLine, page, lines, false)) >= 0;)
    ends.push_back(text);
  for (std::size_t k = 0; k < ends.size(); ++k) {
    std::string line = ends[k];
    ++written;
    const bool closes = written >= settings.linesPerPage && k + 1 < ends.size();
    // A pageBlankLines of -1 asks for a hard break at the end of the line itself; the loop below
    // then runs zero times. With 0 or more the pages are parted by that many empty lines.
    if (closes && settings.pageBlankLines == -1) line += "^^";
    out.Write(line);
    if (closes) {
      for (int b = 0; b < settings.pageBlankLines; ++b) out.Write({});
      written = 0;
      ++page;
    }
  }
}

int CountMarked(const std::vector<std::string>& lines, int bodyStart, std::string_view marker) {
  int n = 0;
  // A negative bodyStart would turn into a huge index in the cast, so it is raised to 0 first.
  for (std::size_t k = static_cast<std::size_t>(std::max(bodyStart, 0)); k < lines.size(); ++k)
    if (FindMarker(lines[k], marker) != std::string_view::npos) ++n;
  return n;
}

// The last line holding the marker, or -1.
int LastMarked(const std::vector<std::string>& lines, int bodyStart, std::string_view marker) {
  int found = -1;
  for (std::size_t k = static_cast<std::size_t>(std::max(bodyStart, 0)); k < lines.size(); ++k)
    if (FindMarker(lines[k], marker) != std::string_view::npos) found = static_cast<int>(k);
  return found;
}

// Tells whether a line is the rule that opens or closes the alias block. Blanks, 0x7F bytes and
// two-byte control codes before it are skipped; then "&" and eight dashes must follow. Only that
// beginning is compared, so a longer rule counts as well.
bool IsAliasRule(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == 0x7F) ++i;
    else if (textcore::IsControlCodeAt(text, i)) i += 2;
    else break;
  }
  return text.substr(i).substr(0, 9) == "&--------";
}

// The field an alias letter names in the alias block, or -1.
int LookUpAlias(char letter, const std::vector<std::string>& lines, int bodyStart, int fieldCount,
                bool allowRecordAlias) {
  bool inside = false;
  for (std::size_t k = static_cast<std::size_t>(std::max(bodyStart, 0)); k < lines.size(); ++k) {
    // The first byte of a template line is not part of its text, and an empty line has none to
    // drop, where substr(1) would throw.
    const std::string_view text = lines[k].empty() ? std::string_view() : std::string_view(lines[k]).substr(1);
    if (IsAliasRule(text)) {
      // The second rule closes the block, so a letter not found by then has no alias. Without a
      // closing rule the search runs to the last line.
      if (inside) return -1;
      inside = true;
      continue;
    }
    // An alias line starts with "*" and the letter, matched with its case, and has the number
    // after a second "*". For example "*A name *12" makes A stand for field 12.
    if (!inside || text.size() < 2 || text[0] != '*' || text[1] != letter) continue;
    const std::size_t star = text.find('*', 2);
    if (star == std::string_view::npos || star + 1 >= text.size() ||
        !std::isdigit(static_cast<unsigned char>(text[star + 1])))
      continue;
    int number = 0;
    // The loop ends once the number reaches 100000, which keeps it from overflowing; so large a
    // number would have to be within fieldCount to be taken.
    for (std::size_t i = star + 1;
         i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && number < 100000; ++i)
      number = number * 10 + (text[i] - '0');
    // A number out of range does not end the search; a later line of the block may still name the
    // letter.
    if ((number >= 1 && number <= fieldCount) || (allowRecordAlias && number == 0)) return number;
  }
  return -1;
}

// The record's lines: copies of the blanked field line with the values in
// their columns.
class RecordLines {
 public:
  // Keeps a reference, not a copy: the blanked line must outlive this object and be complete
  // before the first line is asked for.
  explicit RecordLines(const std::string& blanked) : blanked_(blanked) {}
  void Clear() { lines_.clear(); }
  // Adds blanked copies until line k exists. Adding may move the vector's strings, so a reference
  // from an earlier call must not be used after a call that grows it.
  std::string& Line(std::size_t k) {
    while (lines_.size() <= k) lines_.push_back(blanked_);
    return lines_[k];
  }
  // Puts a value into its column, going down one line for each piece that is too wide. Even an
  // empty text reaches the last Put, so the column's first line comes into being.
  void Place(const ReportColumn& c, std::string text, bool compress) {
    const auto width = static_cast<std::size_t>(c.width);
    // A text that is too wide only because of its leading blanks is set right-aligned on one line
    // instead of being broken. With width 5, five blanks and "123" become two blanks and "123".
    if (compress && text.size() > width) {
      std::size_t lead = 0;
      while (lead < text.size() && text[lead] == ' ') ++lead;
      if (text.size() - lead <= width) {
        text = std::string(width - (text.size() - lead), ' ') + text.substr(lead);
      }
    }
    std::size_t k = 0;
    while (text.size() > width && width > 0) {
      std::size_t n = width;
      // A piece must not end inside a two-byte character. With width 5, three such characters are
      // cut into 4 and 2 bytes.
      if (!textcore::IsUnitStart(text, n)) --n;
      // In a column one byte wide, a two-byte character leaves n at 0. Taking both bytes keeps the
      // loop moving, at the price of one byte beyond the column.
      if (n == 0) n = std::min<std::size_t>(2, text.size());
      Put(Line(k), c.position, std::string_view(text).substr(0, n));
      text.erase(0, n);
      ++k;
    }
    Put(Line(k), c.position, text);
  }
  // Only adds lines; a record that is already taller keeps its height.
  void PadTo(std::size_t rows) {
    if (rows > 0) Line(rows - 1);
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  static void Put(std::string& line, int at, std::string_view text) {
    const auto a = static_cast<std::size_t>(at);
    // The line is lengthened with blanks first, since replace throws when the position lies beyond
    // the end and would lengthen the line when the text runs over it.
    if (line.size() < a + text.size()) line.resize(a + text.size(), ' ');
    line.replace(a, text.size(), text);
  }
  const std::string& blanked_;
  std::vector<std::string> lines_;
};

}  // namespace

// Inserts one line at index and moves index past it, also when the text is empty. Longer text is
// cut to the line store's limit in bytes.
void AppendGeneratedLine(document::CEFADDoc& doc, std::string_view text, int& index) {
  doc.InsertLine(index);
  if (!text.empty()) doc.InsertText(index, 0, text.substr(0, textcore::LineStore::kMaxTextBytes));
  ++index;
}

// A year outside 1980 to 2080 means that no date was set, and today's local date is used whole.
// Otherwise a bad month or day becomes 1 by itself: year 2024, month 13, day 31 gives January 31,
// 2024. The text is in GBK, with no leading zeros.
std::string ReportDateText(const ReportSettings& s) {
  int year = s.year, month = s.month, day = s.day;
  if (year < 1980 || year > 2080) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    year = t.tm_year + 1900;
    month = t.tm_mon + 1;
    day = t.tm_mday;
  } else {
    if (month < 1 || month > 12) month = 1;
    if (day < 1 || day > 31) day = 1;
  }
  return std::to_string(year) + platform::Utf8ToGbk("年") + std::to_string(month) + platform::Utf8ToGbk("月") +
         std::to_string(day) + platform::Utf8ToGbk("日");
}

// Finds the "*" references of the field line. A column runs from its "*" over the digits or letter
// and the blanks after them, so the template's spacing sets the width: "*3   |" gives position 0,
// width 5, field 3. The blanked copy has the same length, with these stretches emptied and all
// other text kept.
std::vector<ReportColumn> ScanFieldLine(std::string_view text, const std::vector<std::string>& lines, int bodyStart,
                                        int fieldCount, std::string& blanked, bool allowRecordAlias) {
  std::vector<ReportColumn> columns;
  blanked.assign(text);
  for (std::size_t i = 0; i < text.size() && columns.size() < kMaxColumns;) {
    if (text[i] != '*') {
      // Steps by whole units, so that the second byte of a two-byte unit is not taken for a "*".
      i += textcore::UnitLength(text, i);
      continue;
    }
    std::size_t end = i + 1;
    int field = -1;
    // A zero directly after the "*" is complete by itself and stands for the record number; digits
    // after it stay as plain text.
    if (end < text.size() && text[end] == '0') {
      field = 0;
      ++end;
    } else if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      int number = 0;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        // The value stops growing at 100000 or above, but the remaining digits are still passed
        // over, so they belong to the reference.
        if (number < 100000) number = number * 10 + (text[end] - '0');
        ++end;
      }
      if (number >= 1 && number <= fieldCount) field = number;
    } else if (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) {
      field = LookUpAlias(text[end], lines, bodyStart, fieldCount, allowRecordAlias);
      ++end;
    }
    // A "*" that names no valid field is ordinary text: it stays in the blanked line and the scan
    // goes on just after it.
    if (field < 0) {
      ++i;
      continue;
    }
    while (end < text.size() && textcore::IsBlank(static_cast<unsigned char>(text[end]))) ++end;
    columns.push_back({static_cast<int>(i), static_cast<int>(end - i), field});
    std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(i), blanked.begin() + static_cast<std::ptrdiff_t>(end),
              ' ');
    i = end;
  }
  return columns;
}

// Makes the text of one column from the table's current record, so the caller must have read that
// record. Field 0 is the record number and fields count from 1, while the table counts from 0.
// Character and date texts may come back wider than the column; breaking them is left to the
// caller.
std::string FieldValueText(DbfTable& table, int field, int width, int record, const ReportSettings& s) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (field == 0) {
    const std::string number = std::to_string(record);
    // A number that would fill the column counts as too wide, so at least one blank stands before
    // it. In width 4, record 123 gives " 123" and record 1234 gives "****".
    if (number.size() >= w) return std::string(w, '*');
    return std::string(w - number.size(), ' ') + number;
  }
  const int index = field - 1;
  std::string text;
  switch (table.GetFieldType(index)) {
    case 'N': {
      table.GetFieldText(index, text);
      // The test is on the number, not the text, so "0.00" is blanked as well.
      if (s.zeroAsBlank && table.GetFieldNumber(index) == 0) text.clear();
      CutTrailingBlanks(text);
      if (text.size() > w) {
        std::size_t lead = 0;
        while (lead < text.size() && text[lead] == ' ') ++lead;
        // Digits are not cut, since a shortened number would read as a different value. Either the
        // number fits without its leading blanks, or asterisks fill the column.
        text = text.size() - lead <= w ? text.substr(lead) : std::string(w, '*');
      }
      return text;
    }
    case 'D':
      if (width == 8) {
        if (s.dateFields) {
          table.GetFieldText(index, text);
          // Leaves out the first two bytes of the date text; a text of two bytes or fewer gives an
          // empty value.
          return text.size() > 2 ? text.substr(2) : std::string();
        }
        // The length is given because the field's bytes are taken straight from the record,
        // without relying on a terminator.
        return std::string(table.GetFieldBuffer(index), 8);
      }
      table.GetFieldText(index, text);
      return text;
    // Memos have no text here. The table and card reports read them line by line with ReadMemo; in
    // a pay slip a memo column stays blank.
    case 'M': return {};
    default:
      table.GetFieldText(index, text);
      textcore::StripCodesAndTrim(text);
      return text;
  }
}

namespace {

// What both table reports take from the template, the table, the settings
// and the template's field line.
struct TableReportSetup {
  // fieldLine must be the index of a line that holds "&FIELD", as LastMarked returns it; the body
  // is taken without a check for an empty line. The template is kept by reference and must outlive
  // the setup.
  TableReportSetup(const std::vector<std::string>& lines, int bodyStart, int fieldLine, DbfTable& table,
                   const ReportSettings& settings)
      : lines(lines),
        bodyStart(bodyStart),
        date(ReportDateText(settings)),
        first(std::max(settings.firstRecord, 1)),
        lastLine(static_cast<int>(lines.size()) - 1),
        bottoms(CountMarked(lines, bodyStart, "&BOTTOM")) {
    const int count = static_cast<int>(table.RecordCount());
    // Below 1, or beyond the table, the last record means the end of the table. When first is
    // greater than last, the record loops run zero times.
    last = settings.lastRecord < 1 || settings.lastRecord > count ? count : settings.lastRecord;
    const std::string_view body = std::string_view(lines[static_cast<std::size_t>(fieldLine)]).substr(1);
    columns =
        ScanFieldLine(body.substr(0, FindMarker(body, "&FIELD")), lines, bodyStart, table.GetFieldCount(), blanked);
    for (const ReportColumn& c : columns) {
      if (c.field < 1 || table.GetFieldType(c.field - 1) != 'C' || c.width < 2) continue;
      const int fw = table.GetFieldWidth(c.field - 1);
      // The height is the field width divided by the column width less one, rounded up, because
      // each piece may lose a byte to a two-byte character that does not fit. A field of 20 in a
      // column of 8 needs (20 + 6) / 7 = 3 lines. Widths below 2 are passed over above, which also
      // rules out dividing by zero.
      if (c.width < fw) rowHeight = std::max(rowHeight, (fw + c.width - 2) / (c.width - 1));
    }
  }
  // Writes a section: the template's lines holding the marker, filled with
  // the date and the page number (its page text shown when showPage), the
  // last with a hard break when asked; each counts as a written line.
  void WriteSection(ReportOutput& out, std::string_view marker, int page, bool showPage, bool hardBreakOnLast,
                    int& written) const {
    std::string text;
    std::vector<std::string> section;
    for (int at = bodyStart; (at = FillMarkerLine(text, marker, date, at, lastLine, page, lines, showPage)) >= 0;)
      section.push_back(text);
    // The lines were gathered first so that the last one is known when the hard break has to be
    // added.
    for (std::size_t k = 0; k < section.size(); ++k) {
      std::string line = section[k];
      if (hardBreakOnLast && k + 1 == section.size()) line += "^^";
      out.Write(line);
      ++written;
    }
  }

  const std::vector<std::string>& lines;
  int bodyStart;
  std::string date;
  int first;
  int last = 0;
  int lastLine;
  // The "&BOTTOM" lines in the template; the page checks keep this many lines free for them.
  int bottoms;
  std::vector<ReportColumn> columns;
  std::string blanked;
  // The lines a record is expected to take, set by the narrowest fit of a character field.
  int rowHeight = 1;
};

}  // namespace

// Writes the title once, then gives every record its own "&HEAD" lines, its values and its
// "&BOTTOM" lines. Returns 0 when the template has no "&FIELD" line, tested before the output is
// opened, or when the output fails to open. Returns kReportStopped after a stop by the user, else
// 1, also when an unreadable record ended the loop.
int GeneratePaySlipReport(const std::filesystem::path& outputPath, const std::vector<std::string>& lines, int bodyStart,
                          DbfTable& table, const ReportSettings& settings, document::CEFADDoc* doc) {
  const int fieldLine = LastMarked(lines, bodyStart, "&FIELD");
  if (fieldLine < 0) return 0;
  ReportOutput out(outputPath, doc);
  if (!out.Ok()) return 0;
  const TableReportSetup setup(lines, bodyStart, fieldLine, table, settings);
  const int heads = CountMarked(lines, bodyStart, "&HEAD");
  ReportProgress progress(setup.first, setup.last);
  const int perPage = settings.linesPerPage;
  int written = 0;
  int page = settings.firstPage;
  auto write = [&](std::string_view text) {
    out.Write(text);
    ++written;
  };
  // Page numbers show as the template has them.
  auto writeSection = [&](std::string_view marker, bool hardBreakOnLast) {
    setup.WriteSection(out, marker, page, false, hardBreakOnLast, written);
  };
  auto endPage = [&] {
    if (settings.pageBlankLines >= 0) {
      while (written < perPage) write({});
      // These lines part the pages and belong to neither, so they bypass the count, which starts
      // again at 0 below.
      for (int k = 0; k < settings.pageBlankLines; ++k) out.Write({});
    }
    written = 0;
    ++page;
  };
  // A slip is checked as a whole before its first line. With two head lines, one bottom line and
  // height 1 it takes four lines, so a page of 20 without a title holds five.
  auto fits = [&] { return static_cast<long long>(written) + heads + setup.bottoms + setup.rowHeight <= perPage; };

  writeSection("&TITLE", false);
  RecordLines record(setup.blanked);
  bool pageUsed = false;
  for (int r = setup.first; r <= setup.last; ++r) {
    if (!progress.At(r)) break;
    if (table.ReadRecord(r - 1) != kDbfOk) break;
    if (!fits()) {
      // A page that holds nothing yet can never take the record.
      if (!pageUsed) break;
      endPage();
      pageUsed = false;
      // Takes back the loop's increment, so the same record is tried again on the new page.
      // pageUsed is false by then, so a second failure ends the loop instead of turning pages
      // forever.
      --r;
      continue;
    }
    writeSection("&HEAD", false);
    record.Clear();
    for (const ReportColumn& c : setup.columns)
      record.Place(c, FieldValueText(table, c.field, c.width, r, settings), settings.compress != 0);
    record.PadTo(static_cast<std::size_t>(setup.rowHeight));
    // Copies each line, because the trailing blanks are cut only for the output.
    for (std::string line : record.Lines()) {
      CutTrailingBlanks(line);
      write(line);
    }
    const bool more = r < setup.last;
    const bool breakAfter = settings.pageBlankLines == -1 && more && !fits();
    writeSection("&BOTTOM", breakAfter);
    pageUsed = true;
  }
  // A page that is exactly full is closed first, so the end lines start on a new one.
  if (written >= perPage) endPage();
  WriteEndLines(out, lines, bodyStart, setup.date, settings, written, page);
  return progress.Stopped() ? kReportStopped : 1;
}

namespace {

// The text of a template line before its marker (the inter line before its
// "&HEAD" when that stands earlier), trailing blanks cut; written as it
// stands.
std::string SectionText(const std::string& line, std::string_view marker) {
  const std::string_view text = line.empty() ? std::string_view() : std::string_view(line).substr(1);
  std::size_t at = FindMarker(text, marker);
  // A missing marker is npos, the greatest value, so min picks the one that is there; with
  // neither, the whole line is taken.
  if (marker == "&INTER") at = std::min(at, FindMarker(text, "&HEAD"));
  std::string out(text.substr(0, at));
  CutTrailingBlanks(out);
  return out;
}

// A memo line made plain for a report column.
std::string CleanMemoLine(std::string line) {
  textcore::ExpandTabs(line, textcore::LineStore::kMaxTextBytes);
  textcore::CleanImportedLine(line);
  textcore::StripControlCodes(line, false);
  textcore::ConvertOldCodesInLine(line);
  // The second pass works on what the conversion leaves in the line, which the first pass could
  // not see.
  textcore::StripControlCodes(line, false);
  textcore::RemoveSoftSpaces(line);
  CutTrailingBlanks(line);
  return line;
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Writes a table with the "&HEAD" and "&BOTTOM" lines once on each page and the records as rows
// between them. The outer loop makes one page a turn, the inner loop one record. A record's
// unwritten lines wait in pending, so a record can go on over the page end. The results are those
// of the pay slip report, but an unreadable record becomes a blank row and the report goes on.
int GenerateTwoDimensionalReport(const std::filesystem::path& outputPath, const std::vector<std::string>& lines,
                                 int bodyStart, DbfTable& table, const ReportSettings& settings,
                                 document::CEFADDoc* doc) {
  const int fieldLine = LastMarked(lines, bodyStart, "&FIELD");
  if (fieldLine < 0) return 0;
  ReportOutput out(outputPath, doc);
  if (!out.Ok()) return 0;
  const TableReportSetup setup(lines, bodyStart, fieldLine, table, settings);
  const int interLine = LastMarked(lines, bodyStart, "&INTER");
  const int spaceLine = LastMarked(lines, bodyStart, "&SPACELINE");
  const std::string inter = interLine >= 0 ? SectionText(lines[static_cast<std::size_t>(interLine)], "&INTER") : "";
  const std::string space = spaceLine >= 0 ? SectionText(lines[static_cast<std::size_t>(spaceLine)], "&SPACELINE") : "";
  const bool compress = settings.compress != 0;
  const long long perPage = settings.linesPerPage;
  ReportProgress progress(setup.first, setup.last);
  int last = setup.last;  // the last record; earlier when the user stops
  int written = 0;
  int page = settings.firstPage;
  // True until a row is written on the current page. It holds back the inter line before the first
  // row and lets a record too tall for the page be split.
  bool fresh = true;
  RecordLines record(setup.blanked);
  std::vector<std::string> pending;  // the record's lines still to write
  int next = setup.first;
  bool blankRows = false;  // past the last record, filling the last page

  auto write = [&](std::string line) {
    CutTrailingBlanks(line);
    out.Write(line);
    ++written;
  };
  // Page numbers show with their page text.
  auto writeSection = [&](std::string_view marker, bool hardBreakOnLast) {
    setup.WriteSection(out, marker, page, true, hardBreakOnLast, written);
  };
  // Full means that only the bottom lines still have room: with 60 lines a page and one bottom
  // line, at 59 written.
  auto full = [&] { return written + setup.bottoms >= perPage; };
  auto blankRow = [&] {
    record.Clear();
    // Makes sure of one line even when no column places anything.
    record.Line(0);
    if (!compress) record.PadTo(static_cast<std::size_t>(setup.rowHeight));
    pending = record.Lines();
  };
  auto buildRecord = [&](int r) {
    record.Clear();
    record.Line(0);
    for (const ReportColumn& c : setup.columns) {
      if (c.field >= 1 && table.GetFieldType(c.field - 1) == 'M') {
        // The memo's lines, broken to the column and justified.
        const auto width = static_cast<std::size_t>(c.width);
        // The row within this memo column; each piece goes one row further down, beside the other
        // columns' values.
        std::size_t k = 0;
        std::string carried, line;
        auto emit = [&](std::string piece) {
          CutTrailingBlanks(piece);
          record.Line(k);
          std::string& target = record.Line(k);
          if (target.size() < static_cast<std::size_t>(c.position) + piece.size())
            target.resize(static_cast<std::size_t>(c.position) + piece.size(), ' ');
          target.replace(static_cast<std::size_t>(c.position), piece.size(), piece);
          ++k;
        };
        for (int result; (result = table.ReadMemo(line, r - 1, c.field - 1)) >= 0;) {
          std::string text = CleanMemoLine(line);
          // carried holds text only when the memo line before it ran on, so both belong to one
          // paragraph. Leading blanks are dropped, and a blank is set between two letters or
          // digits, so "total" and "amount" join as "total amount".
          if (!carried.empty() && !text.empty() && static_cast<unsigned char>(carried.back()) < 0x80) {
            std::size_t lead = 0;
            while (lead < text.size() && text[lead] == ' ') ++lead;
            text.erase(0, lead);
            if (!text.empty() && IsAlnum(carried.back()) && IsAlnum(text.front())) carried += ' ';
          }
          carried += text;
          while (carried.size() > width && width > 0) {
            std::string rest = carried;
            const int cut = textcore::FindLineBreak(rest, static_cast<int>(width), false);
            // Without a usable break position the loop would not end; the text stays in carried
            // and is written whole later.
            if (cut <= 0) break;
            std::string piece = rest.substr(0, static_cast<std::size_t>(cut));
            CutTrailingBlanks(piece);
            // Only pieces cut from a longer text are justified; the rest of a paragraph is emitted
            // as it stands.
            if (piece.size() < width) textcore::JustifyLine(piece, static_cast<int>(width));
            emit(piece);
            rest.erase(0, static_cast<std::size_t>(cut));
            std::size_t lead = 0;
            while (lead < rest.size() && rest[lead] == ' ') ++lead;
            carried = rest.substr(lead);
          }
          // A result of 0 ends the paragraph, so its rest takes a row now and does not join the
          // next line. An empty memo line takes no row.
          if (result == 0 && !carried.empty()) {
            emit(carried);
            carried.clear();
          }
        }
        if (!carried.empty()) emit(carried);
        continue;
      }
      record.Place(c, FieldValueText(table, c.field, c.width, r, settings), compress);
    }
    if (!compress) record.PadTo(static_cast<std::size_t>(setup.rowHeight));
    pending = record.Lines();
  };
  // Ends the page; true when the report is finished.
  auto endPage = [&]() -> bool {
    // Both tests must come before the bottom lines are written, since full() counts those lines as
    // still to come.
    const bool finished = pending.empty() && next > last;
    const bool isFull = full();
    writeSection("&BOTTOM", settings.pageBlankLines == -1 && (!finished || isFull));
    // A last page with room left stays open, and the end lines follow on it. A full one is closed
    // like any other page, so the end lines go to the next.
    if (finished && !isFull) return true;
    if (settings.pageBlankLines >= 0) {
      while (written < perPage) {
        out.Write({});
        ++written;
      }
      for (int b = 0; b < settings.pageBlankLines; ++b) out.Write({});
    }
    written = 0;
    ++page;
    return finished;
  };

  writeSection("&TITLE", false);
  for (bool done = false; !done;) {
    writeSection("&HEAD", false);
    fresh = true;
    for (;;) {
      if (pending.empty()) {
        if (blankRows || next > last) {
          // Blank rows fill the last page; a report without pages has no
          // page to fill.
          if (settings.pageEndBlank == 0 || fresh || perPage == kReportWithoutPages) break;
          blankRows = true;
          blankRow();
        } else {
          if (!progress.At(next)) {
            // Stopping moves the end of the report to the last record written. The next turn finds
            // next beyond last and takes the normal way out, with blank rows and bottom lines as
            // set.
            last = next - 1;
            continue;
          }
          if (table.ReadRecord(next - 1) == kDbfOk) buildRecord(next);
          else blankRow();
          ++next;
        }
      }
      const auto n = static_cast<long long>(pending.size());
      // With a spacing text, n rows have n - 1 spacing lines between them: three rows take 5
      // lines, and 6 with the inter line before them.
      long long height = space.empty() || spaceLine < 0 ? n : 2 * n - 1;
      if (!fresh && interLine >= 0) ++height;
      const bool taller = n > setup.rowHeight;
      // A record may be split when the settings allow it and rows are compressed, or whenever it
      // is taller than the expected height. Uncompressed records of normal height stay whole.
      bool split = (settings.crossPages && !(!compress && n <= setup.rowHeight)) || taller;
      if (blankRows) split = false;
      if (fresh && !blankRows && written + setup.bottoms + height > perPage) split = true;  // it never fits whole
      if (split || written + setup.bottoms + height <= perPage) {
        if (!fresh && interLine >= 0) {
          // The inter line needs a row after it on the same page. With 60 lines, one bottom line
          // and 58 written, 58 + 1 + 1 reaches 60, so the record waits for the next page.
          if (written + setup.bottoms + 1 >= perPage) {
            if (blankRows) pending.clear();  // blank rows fill this page only
            break;
          }
          write(inter);
        }
        bool ended = false;
        while (!pending.empty()) {
          // The row is written before the page is tested, so a page with a waiting record takes at
          // least one row even when the head and bottom lines leave no room. This guarantees that
          // the report ends.
          write(pending.front());
          pending.erase(pending.begin());
          fresh = false;
          // Lines left in pending at this point are written first on the next page, under its head
          // lines.
          if (full()) {
            ended = true;
            break;
          }
          if (!pending.empty() && spaceLine >= 0) {
            write(space);
            if (full()) {
              ended = true;
              break;
            }
          }
        }
        if (ended || full()) break;
        continue;
      }
      // The record stays whole for the next page.
      if (blankRows) {
        pending.clear();  // the blank row that no longer fits is dropped
        break;
      }
      if (compress && setup.rowHeight > 1)
        while (!full()) write(setup.blanked);
      break;
    }
    done = endPage();
  }
  WriteEndLines(out, lines, bodyStart, setup.date, settings, written, page);
  return progress.Stopped() ? kReportStopped : 1;
}

// Reads the reference at the start of text. Returns 0 for a field, 1 for "*^", 2 for "*#" and -1
// for no reference, when length and width are not set. An offset picks another record: "*12+1   |"
// gives field 12, offset 1, length 5 for the reference itself and width 8 with its blanks.
int ParseReportReference(std::string_view text, int& field, int& length, int& width, int& offset,
                         const std::vector<std::string>& lines, int lastCardLine, int fieldCount) {
  field = 0;
  offset = 0;
  if (text.size() < 2 || text[0] != '*') return -1;
  auto readNumber = [&](std::size_t& i, int& value) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (value < 100000) value = value * 10 + (text[i] - '0');
      ++i;
    }
    return true;
  };
  auto readOffset = [&](std::size_t& i, int& value) {
    // A sign counts only with a digit after it. Otherwise nothing is consumed, and in "*3-" the
    // "-" stays as text of the card.
    if (i + 1 >= text.size() || (text[i] != '+' && text[i] != '-')) return false;
    std::size_t k = i + 1;
    int v = 0;
    if (!readNumber(k, v)) return false;
    value = text[i] == '-' ? -v : v;
    i = k;
    return true;
  };
  int kind = 0;
  std::size_t i = 1;
  if (text[1] == '#' || text[1] == '^') {
    kind = text[1] == '#' ? 2 : 1;
    i = 2;
  } else if (std::isdigit(static_cast<unsigned char>(text[1]))) {
    int number = 0;
    readNumber(i, number);
    if (number > fieldCount) return -1;
    field = number;
    readOffset(i, offset);
  } else if (std::isalpha(static_cast<unsigned char>(text[1]))) {
    const char letter = text[1];
    i = 2;
    // An offset written at the reference wins over the one in the alias block. If A is defined as
    // "*5-1", then "*A" means field 5 one record back and "*A+2" field 5 two records on.
    const bool ownOffset = readOffset(i, offset);
    // The alias block after the card.
    bool inside = false, found = false;
    for (std::size_t k = static_cast<std::size_t>(std::max(lastCardLine + 1, 0)); k < lines.size() && !found; ++k) {
      const std::string_view line = lines[k].empty() ? std::string_view() : std::string_view(lines[k]).substr(1);
      if (IsAliasRule(line)) {
        if (inside) break;
        inside = true;
        continue;
      }
      if (!inside || line.size() < 2 || line[0] != '*' || line[1] != letter) continue;
      const std::size_t star = line.find('*', 2);
      if (star == std::string_view::npos) continue;
      std::size_t at = star + 1;
      int number = 0;
      if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) continue;
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        if (number < 100000) number = number * 10 + (line[at] - '0');
        ++at;
      }
      if (number > fieldCount) continue;
      field = number;
      if (!ownOffset && at + 1 < line.size() && (line[at] == '+' || line[at] == '-') &&
          std::isdigit(static_cast<unsigned char>(line[at + 1]))) {
        int v = 0;
        std::size_t k = at + 1;
        while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) {
          if (v < 100000) v = v * 10 + (line[k] - '0');
          ++k;
        }
        offset = line[at] == '-' ? -v : v;
      }
      found = true;
    }
    if (!found) return -1;
  } else {
    return -1;
  }
  length = static_cast<int>(i);
  std::size_t end = i;
  while (end < text.size() && textcore::IsBlank(static_cast<unsigned char>(text[end]))) ++end;
  // With only blanks up to the end of the line, the width is left open, and the caller works it
  // out from the widest card line.
  width = end >= text.size() ? kToCardEdge : static_cast<int>(end);
  return kind;
}

namespace {

// The same reference (field and offset) within three lines below: first at
// the first "*" at or after the column when it lies less than the width to
// its right, else at the last "*" before the column. The line's index (the
// column and width updated), or 0.
int FindReferenceContinuation(int line, int& column, int& width, int field, int offset,
                              const std::vector<std::string>& cardLines, const std::vector<std::string>& lines,
                              int lastCardLine, int fieldCount) {
  // The search reads the card as given, not the working copy. 0 can stand for "none" because a
  // line below has an index of at least 1.
  for (int below = line + 1; below <= line + 3 && below < static_cast<int>(cardLines.size()); ++below) {
    const std::string& text = cardLines[static_cast<std::size_t>(below)];
    auto matches = [&](std::size_t at, int& w) {
      int f = 0, len = 0, off = 0;
      return ParseReportReference(std::string_view(text).substr(at), f, len, w, off, lines, lastCardLine, fieldCount) ==
                 0 &&
             f == field && off == offset;
    };
    const std::size_t from = std::min(static_cast<std::size_t>(column), text.size());
    const std::size_t after = text.find('*', from);
    int w = 0;
    // With column 10 and width 8, a "*" at 17 still counts as below the piece and one at 18 does
    // not. If this "*" is not the same reference, the one to the left is tried.
    if (after != std::string::npos && static_cast<int>(after) - column < width && matches(after, w)) {
      column = static_cast<int>(after);
      width = w;
      return below;
    }
    const std::size_t before = from == 0 ? std::string::npos : text.rfind('*', from - 1);
    if (before != std::string::npos && matches(before, w)) {
      column = static_cast<int>(before);
      width = w;
      return below;
    }
  }
  return 0;
}

}  // namespace

// Fills one copy of the card for every recordStep records; references with offsets reach the other
// records of the same card. Returns 0 for an empty card, before the output is opened, or for an
// output that fails to open, else kReportStopped or 1.
int GenerateCardReport(const std::filesystem::path& outputPath, const std::vector<std::string>& lines, int bodyStart,
                       DbfTable& table, const ReportSettings& settings, document::CEFADDoc* doc) {
  // The card: the body up to the alias block.
  std::vector<std::string> card;
  int lastCardLine = bodyStart - 1;
  for (std::size_t k = static_cast<std::size_t>(std::max(bodyStart, 0)); k < lines.size(); ++k) {
    const std::string_view text = lines[k].empty() ? std::string_view() : std::string_view(lines[k]).substr(1);
    if (IsAliasRule(text)) break;
    card.emplace_back(text);
    lastCardLine = static_cast<int>(k);
  }
  if (card.empty()) return 0;
  ReportOutput out(outputPath, doc);
  if (!out.Ok()) return 0;
  int cardWidth = 0;
  for (const std::string& l : card) cardWidth = std::max(cardWidth, textcore::DisplayWidth(l));
  const std::string date = ReportDateText(settings);
  const int count = static_cast<int>(table.RecordCount());
  int last = settings.lastRecord;
  if (last < 1 || last > count) last = count;
  const int first = std::max(settings.firstRecord, 1);
  const int step = std::max(settings.recordStep, 1);
  const int fieldCount = table.GetFieldCount();
  ReportProgress progress(first, last);
  int cachedRecord = 0;
  bool cachedOk = false;
  // References on one card may name different records, so the table is read again only when the
  // number changes. A failed read is remembered too. Numbers outside the table are refused, and
  // such field references are left blank. cachedRecord starts at 0, which is no valid record.
  auto readRecord = [&](int r) {
    if (r < 1 || r > count) return false;
    if (r != cachedRecord) {
      cachedRecord = r;
      cachedOk = table.ReadRecord(r - 1) == kDbfOk;
    }
    return cachedOk;
  };
  int cardNumber = settings.firstPage;
  int onPage = 0;
  for (int r = first; r <= last; ++cardNumber) {
    if (!progress.At(r)) break;
    // References are looked up in the untouched card and replaced in this copy, so a value that
    // happens to contain a "*" is not read as a reference.
    std::vector<std::string> work = card;
    for (std::size_t li = 0; li < card.size(); ++li) {
      const std::string& source = card[li];
      for (std::size_t at = 0; at < source.size(); at += textcore::UnitLength(source, at)) {
        if (source[at] != '*') continue;
        int field = 0, length = 0, width = 0, offset = 0;
        const int kind = ParseReportReference(std::string_view(source).substr(at), field, length, width, offset, lines,
                                              lastCardLine, fieldCount);
        if (kind < 0) continue;
        // The value and where its pieces go.
        std::string held;
        bool isMemo = false, memoOk = false, mayRead = true, memoEnded = false;
        const int record = r + offset;
        bool readOk = true;
        if (kind == 1) {
          held = platform::Utf8ToGbk("第 ") + std::to_string(cardNumber) + platform::Utf8ToGbk(" 页");
        } else if (kind == 2) {
          held = date;
        } else if (field == 0) {
          held = std::to_string(record);
        } else {
          readOk = readRecord(record);
          isMemo = table.GetFieldType(field - 1) == 'M';
          memoOk = isMemo && readOk;
        }
        int pieceLine = static_cast<int>(li);
        int pieceColumn = static_cast<int>(at);
        // A value too long for its place runs on into the same reference on a line below. The loop
        // ends because each continuation lies further down; text left after the last one is
        // dropped.
        int pieceWidth = width;
        bool firstPiece = true;
        for (;;) {
          std::string& target = work[static_cast<std::size_t>(pieceLine)];
          const std::string& tsource = card[static_cast<std::size_t>(pieceLine)];
          // The working line still holds the reference at its display column.
          const int display = textcore::DisplayWidth(tsource, pieceColumn);
          const int pos1 = textcore::ColumnToPosition(target, -(display + 1));
          const int p = pos1 - 1;
          // A continuation filled from a line above no longer has its "*" in the working copy.
          // When the scan later reaches it in the card, it stops here and the value is not written
          // again.
          if (p < 0 || p >= static_cast<int>(target.size()) || target[static_cast<std::size_t>(p)] != '*') break;
          {
            int f2 = 0, l2 = 0, w2 = 0, o2 = 0;
            const int k2 = ParseReportReference(std::string_view(target).substr(static_cast<std::size_t>(p)), f2, l2,
                                                w2, o2, lines, lastCardLine, fieldCount);
            if (k2 != kind || f2 != field || o2 != offset || w2 != pieceWidth || l2 < length) break;
          }
          // An open width reaches to the card's right edge, but is never less than the reference
          // itself. On a card 80 wide, a reference at column 70 gets 10.
          int w = pieceWidth == kToCardEdge ? std::max(cardWidth - display, length) : pieceWidth;
          // The text is made once, for the first piece, while the record read above is still
          // current; later pieces take what is left in held.
          if (firstPiece && kind == 0 && field > 0 && readOk && !isMemo)
            held = FieldValueText(table, field, w, record, settings);
          firstPiece = false;
          const auto pos = static_cast<std::size_t>(p);
          const auto width_ = static_cast<std::size_t>(w);
          if (target.size() < pos + width_) target.resize(pos + width_, ' ');
          std::fill(target.begin() + static_cast<std::ptrdiff_t>(pos),
                    target.begin() + static_cast<std::ptrdiff_t>(pos + width_), ' ');
          std::string piece;
          if (memoOk) {
            std::string line;
            // Reads only as much of the memo as this piece needs, and stops at a hard end, so two
            // paragraphs do not share a line.
            while (held.size() < width_ && mayRead && !memoEnded) {
              const int res = table.ReadMemo(line, record - 1, field - 1);
              if (res < 0) {
                memoEnded = true;
                break;
              }
              std::string text = CleanMemoLine(line);
              if (!held.empty()) {
                std::size_t lead = 0;
                while (lead < text.size() && text[lead] == ' ') ++lead;
                text.erase(0, lead);
                if (!text.empty() && IsAlnum(held.back()) && IsAlnum(text.front())) held += ' ';
              }
              held += text;
              mayRead = res == 1;
            }
            if (held.size() > width_) {
              std::string rest = held;
              const int cut = textcore::FindLineBreak(rest, w, false);
              // At least one byte is taken even without a break position, so held gets shorter
              // with every piece.
              piece = rest.substr(0, static_cast<std::size_t>(std::max(cut, 1)));
              CutTrailingBlanks(piece);
              if (piece.size() < width_) textcore::JustifyLine(piece, w);
              rest.erase(0, std::min(rest.size(), static_cast<std::size_t>(std::max(cut, 1))));
              std::size_t lead = 0;
              while (lead < rest.size() && rest[lead] == ' ') ++lead;
              held = rest.substr(lead);
            } else {
              piece = held;
              held.clear();
              mayRead = true;  // after a hard end the next piece starts a new memo line
            }
          } else if (kind != 0 || field == 0 || readOk) {
            if (held.size() > width_) {
              std::size_t lead = 0;
              while (lead < held.size() && held[lead] == ' ') ++lead;
              // As in RecordLines::Place, a value too wide only through leading blanks is
              // right-aligned; otherwise it is cut before a two-byte character that would not fit
              // whole.
              if (held.size() - lead <= width_) {
                piece = std::string(width_ - (held.size() - lead), ' ') + held.substr(lead);
                held.clear();
              } else {
                std::size_t n = width_;
                if (!textcore::IsUnitStart(held, n)) --n;
                piece = held.substr(0, n);
                held.erase(0, n);
              }
            } else {
              piece = held;
              held.clear();
            }
          }
          piece.resize(std::min(piece.size(), width_));
          target.replace(pos, piece.size(), piece);
          if (pos1 - 1 + w >= static_cast<int>(tsource.size())) {
            target.resize(pos + width_);
            CutTrailingBlanks(target);
          }
          if (kind != 0) break;
          const int below = FindReferenceContinuation(pieceLine, pieceColumn, pieceWidth, field, offset, card, lines,
                                                      lastCardLine, fieldCount);
          if (below == 0) break;
          pieceLine = below;
        }
      }
    }
    onPage += step;
    // Breaks when the next card's records would go over the limit. With 6 records a page and step
    // 2, the third card gives 6 + 2 > 6 and closes the page. A limit of 0 turns the breaks off.
    const bool pageBreak = settings.recordsPerPage != 0 && onPage + step > settings.recordsPerPage;
    for (std::size_t k = 0; k < work.size(); ++k) {
      std::string line = work[k];
      CutTrailingBlanks(line);
      if (pageBreak && k + 1 == work.size()) line += "^^";
      out.Write(line);
    }
    if (pageBreak) onPage = 0;
    // Tested as a difference before adding, so that a large step cannot overflow r.
    if (last - r < step) break;
    r += step;
  }
  return progress.Stopped() ? kReportStopped : 1;
}

}  // namespace database
