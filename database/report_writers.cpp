// The report template writers.
#include "database/report_writers.h"

#include <algorithm>

#include "database/dbf_table.h"
#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/table_lines.h"

namespace database {

namespace {

// Writes a new report template for the chosen fields of a table, either as a ruled table with one
// column per field or as a card of boxes 76 bytes wide. Both writers lay out their rows in memory
// as byte strings of fixed length, put a reference such as "*3" where each value belongs, and use
// Aliases for a reference too long for its place. They then send the head, the body and the alias
// block through TemplateFile in that order. Column 0 is the record number, so field i is read from
// the record as i - 1.
constexpr int kMaxTableWidth = 1960;
constexpr int kCardWidth = 76;
constexpr const char* kAliasRule = "&---------------";

using platform::G;
// Rounds up to an even width, 5 to 6 and 6 to 6, because the box-drawing characters take two bytes
// each and could not line up with an odd one.
int Even(int n) { return (n + 1) / 2 * 2; }

// Aliases of too-narrow references, lettered A..Z then a..z (the 52nd
// letter stands for every further one).
class Aliases {
 public:
  std::string Add(int column) {
    if (count_ < 52) ++count_;
    // Counts 1 to 26 give 'A' to 'Z' and 27 to 52 give 'a' to 'z', so the returned reference is
    // two bytes long, the least width a table column can have.
    const char letter = static_cast<char>(count_ <= 26 ? 'A' + count_ - 1 : 'a' + count_ - 27);
    const std::string line = std::string("*") + letter + "=*" + std::to_string(column);
    // The first time the count reaches 52 there are 51 lines stored and the new one is appended;
    // from then on the last line is replaced.
    if (count_ == 52 && lines_.size() == 52) lines_.back() = line;
    else lines_.push_back(line);
    return std::string("*") + letter;
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  int count_ = 0;
  std::vector<std::string> lines_;
};

// The file: lines ending in CR LF, one Ctrl-Z at the end.
class TemplateFile {
 public:
  explicit TemplateFile(const std::filesystem::path& path) {
    ok_ = file_.Open(path, platform::CFile::modeCreate | platform::CFile::modeWrite | platform::CFile::shareExclusive);
    if (ok_) stream_ = std::make_unique<document::CodedFileStream>(4096, &file_);
  }
  ~TemplateFile() {
    // The stream holds a pointer to the file, so it has to go before the file is aborted or
    // closed.
    stream_.reset();
    if (ok_) file_.Abort();
  }
  bool Ok() const { return ok_; }
  void Line(std::string_view text) {
    if (stream_) stream_->WriteLine(text, 0);
  }
  // Must be called once after the last line. Without it the destructor aborts the file, which is
  // what happens on the early returns of the writers.
  bool Finish() {
    if (!stream_) return false;
    const bool written = stream_->WriteEndMark() && stream_->Flush();
    stream_.reset();
    try {
      file_.Close();
    } catch (const platform::CFileException&) {
      return false;
    }
    // Tells the destructor that the file is already closed. When Close throws, the flag stays set
    // and the destructor still aborts the file.
    ok_ = false;
    return written;
  }

 private:
  platform::CFile file_;
  std::unique_ptr<document::CodedFileStream> stream_;
  bool ok_ = false;
};

std::string DateOptions(const ReportSettings& s) {
  // A year of 0 stands for today, so no date items are written and the settings read back keep
  // their zeros.
  if (s.year <= 1900) return {};
  return "/Y=" + std::to_string(s.year) + "/M=" + std::to_string(s.month) + "/D=" + std::to_string(s.day);
}

bool ChosenNamesHoldOldCodes(const DbfRecord& fields, const ReportColumns& columns) {
  // Starts at 1 because the record number has no field name to check.
  for (int i = 1; i <= fields.GetFieldCount() && static_cast<std::size_t>(i) < columns.chosen.size(); ++i)
    if (columns.chosen[static_cast<std::size_t>(i)] && textcore::HasOldFormCodes(fields.GetFieldName(i - 1)))
      return true;
  return false;
}

// Overwrites bytes in place and never changes the length of the line. Text that would pass the end
// is dropped, and a position outside the line does nothing, so the borders to the right keep their
// columns.
void Put(std::string& line, int at, std::string_view text) {
  if (at < 0) return;
  const auto a = static_cast<std::size_t>(at);
  if (a >= line.size()) return;
  line.replace(a, std::min(text.size(), line.size() - a), text.substr(0, line.size() - a));
}

// The first `n` bytes of `text`, one less when the cut would split a pair.
std::size_t PieceLength(std::string_view text, std::size_t n) {
  if (text.size() <= n) return text.size();
  // For "A汉字", 5 bytes, and n = 4 the cut would fall inside the last character, so the answer is
  // 3.
  return textcore::IsUnitStart(text, n) ? n : n - 1;
}

}  // namespace

int WriteTableTemplate(const std::string& tablePath, const std::filesystem::path& templatePath, const DbfRecord& fields,
                       const ReportColumns& columns, const ReportSettings& settings) {
  TemplateFile out(templatePath);
  if (!out.Ok()) return 0;
  // 1. The columns that fit 1960 bytes.
  struct Column {
    int index;  // 0 the record number, else the field's number
    int width;
    int start;  // byte of its first character in a line
  };
  std::vector<Column> cols;
  // Begins after the two bytes of the left border, and each column then adds its own width and the
  // two-byte border on its right. A record number (6) and a field of width 5 (made 6) start at
  // bytes 2 and 10 and give a line of 2 + 8 + 8 = 18 bytes.
  int width = 2;
  const int offered = std::min<int>(fields.GetFieldCount() + 1, static_cast<int>(columns.chosen.size()));
  for (int i = 0; i < offered; ++i) {
    if (!columns.chosen[static_cast<std::size_t>(i)]) continue;
    const int requested = static_cast<std::size_t>(i) < columns.widths.size() ? columns.widths[i] : 0;
    const int w = i == 0 ? 6 : std::max(2, Even(requested));
    // Ends the selection at the first column that does not fit; narrower ones after it are not
    // tried.
    if (width + w + 2 > kMaxTableWidth) break;
    cols.push_back({i, w, width});
    width += w + 2;
  }
  // The narrowest column takes the width from 2 to 6, so less than 6 means that no column was
  // taken.
  if (width < 6) return 0;
  // 2. Wrapping columns and the one question.
  bool wraps = false;
  for (const Column& c : cols)
    if (c.index > 0 && (c.width < fields.GetFieldWidth(c.index - 1) || fields.GetFieldType(c.index - 1) == 'M'))
      wraps = true;
  // At most one question is asked, and wrapping comes first. Whichever line is not asked about
  // stays switched on.
  bool spaceLine = true, interLine = true;
  if (wraps) {
    spaceLine = platform::AfxMessageBox(G("字段折行时是否插入空行?"), platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                platform::IDYES;
  } else if (settings.reportType == kTwoDimensionalReport) {
    interLine = platform::AfxMessageBox(G("记录之间是否需要用横线隔开?"),
                                        platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
  }
  // 3. and 4. The twelve lines.
  const std::string blank(static_cast<std::size_t>(width), ' ');
  auto frame = [&](const char* left, const char* fill, const char* between, const char* right) {
    std::string line = G(left);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      // Each step writes one two-byte piece, so the column widths must be even for the line to
      // come out exactly `width` bytes long.
      for (int b = 0; b < cols[k].width; b += 2) line += G(fill);
      line += G(k + 1 < cols.size() ? between : right);
    }
    return line;
  };
  auto framed = [&] {
    std::string line = frame("┃", "  ", "│", "┃");
    return line;
  };
  std::string title = tablePath + G(" 数据库报表");
  // The added text of the title is 11 bytes, one blank and five two-byte characters, so this asks
  // whether the whole title is narrower than the table.
  const bool centred = static_cast<int>(tablePath.size()) + 11 < width;
  if (centred) {
    std::string t = blank;
    Put(t, (width - static_cast<int>(title.size())) / 2, title);
    title = t;
  } else if (static_cast<int>(title.size()) < width) {
    // A title that is wider than the table is left at its full length.
    title.resize(static_cast<std::size_t>(width), ' ');
  }
  std::string upper = framed(), names = framed(), lower = framed(), fieldLine = framed();
  bool split = false;
  Aliases aliases;
  for (const Column& c : cols) {
    const std::string name = c.index == 0 ? G("记录号") : std::string(fields.GetFieldName(c.index - 1));
    // A name that fits goes in the middle line alone, leaving the upper and lower lines blank in
    // this column. An 8-byte name in a column of 4 makes two pieces, one in the upper and one in
    // the lower line.
    if (static_cast<int>(name.size()) <= c.width) {
      Put(names, c.start + (c.width - static_cast<int>(name.size())) / 2, name);
    } else {
      split = true;
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < name.size();) {
        // At least one byte is taken each time, otherwise the loop could stand still.
        const std::size_t n = std::max<std::size_t>(1, PieceLength(std::string_view(name).substr(at), c.width));
        pieces.push_back(name.substr(at, n));
        at += n;
      }
      Put(upper, c.start, pieces.front());
      const std::string& last = pieces.back();
      Put(lower, c.start + (c.width - static_cast<int>(last.size())) / 2, last);
      for (std::size_t k = 1; k + 1 < pieces.size(); ++k) Put(names, c.start, pieces[k]);
    }
    std::string reference = "*" + std::to_string(c.index);
    // "*12" needs 3 bytes and does not fit a column of 2. It becomes "*A", and the alias block
    // gets the line "*A=*12".
    if (static_cast<int>(reference.size()) > c.width) reference = aliases.Add(c.index);
    Put(fieldLine, c.start, reference);
  }
  std::string dateLine = blank, endLine = blank;
  if (centred) {
    Put(dateLine, 0, "*#");
    // Nine bytes hold the page text up to page 999: three bytes on either side of the number and
    // three digits. In a narrow table these lines stay blank, since the texts could run into each
    // other.
    Put(dateLine, width - 9, "*^");
    Put(endLine, (width - 8) / 2, G("-- 完 --"));
  }
  // The head.
  if (ChosenNamesHoldOldCodes(fields, columns)) out.Line(document::OldTextMarkerLine());
  out.Line(tablePath);
  const ReportSettings& s = settings;
  std::string options = "/TP=" + std::to_string(s.reportType) + "/LM=" + std::to_string(s.leftBlank);
  // -1 is the default and stands for a hard page break, so it is expressed by leaving the item
  // out.
  if (s.pageBlankLines >= 0) options += "/PM=" + std::to_string(s.pageBlankLines);
  options += "/PL=" + std::to_string(s.linesPerPage) + "/TT=" + std::to_string(s.compress) +
             "/WK=" + std::to_string(s.pageEndBlank) + "/GY=" + std::to_string(s.crossPages) +
             "/TD=" + std::to_string(s.dateFields) + "/TZ=" + std::to_string(s.zeroAsBlank) +
             "/B=" + std::to_string(s.firstRecord) + "/E=" + std::to_string(s.lastRecord) + DateOptions(s);
  out.Line(options);
  // The marker follows the full-width text. FillMarkerLine cuts the line there, so the marker
  // itself is not printed.
  out.Line(title + "&title");
  out.Line(blank + "&title");
  std::string top = frame("┏", "━", "┯", "┓");
  out.Line(top + "&head");
  if (split) out.Line(upper + "&head");
  out.Line(names + "&head");
  if (split) out.Line(lower + "&head");
  // One line serves two sections, the rule under the header and the rule between records. The
  // underscore in "&_inter" takes it out of the second and leaves it in the first.
  out.Line(frame("┠", "─", "┼", "┨") + (interLine ? "&head &inter" : "&head &_inter"));
  out.Line(fieldLine + "&field");
  out.Line(framed() + (spaceLine ? "&spaceline" : "&_spaceline"));
  out.Line(frame("┗", "━", "┷", "┛") + "&bottom");
  out.Line(dateLine + "&bottom");
  out.Line(endLine + "&end");
  // 5. The alias block.
  if (!aliases.Lines().empty()) {
    out.Line(kAliasRule);
    for (const std::string& l : aliases.Lines()) out.Line(l);
    out.Line(kAliasRule);
  }
  return out.Finish() ? 1 : 0;
}

int WriteCardTemplate(const std::string& tablePath, const std::filesystem::path& templatePath, const DbfRecord& fields,
                      ReportColumns columns, const ReportSettings& settings) {
  // `columns` is a copy, so the wide setting for memo fields does not reach the caller. It is what
  // makes them spread over several rows below.
  for (int i = 1; i <= fields.GetFieldCount(); ++i)
    if (fields.GetFieldType(i - 1) == 'M' && static_cast<std::size_t>(i) < columns.widths.size())
      columns.widths[static_cast<std::size_t>(i)] = 680;
  TemplateFile out(templatePath);
  if (!out.Ok()) return 0;
  // 1. The chosen columns.
  std::vector<int> chosen;
  const int offered = std::min<int>(fields.GetFieldCount() + 1, static_cast<int>(columns.chosen.size()));
  for (int i = 0; i < offered; ++i)
    if (columns.chosen[static_cast<std::size_t>(i)]) chosen.push_back(i);
  if (chosen.empty()) return 0;

  // 74 blanks and the two-byte right border make 76 bytes, so boxes have to stay within the first
  // 74.
  const std::string emptyRow = std::string(kCardWidth - 2, ' ') + G("┃");
  std::vector<std::string> rows;  // finished rows, in order
  // Runs parallel to `rows`: whatever adds a row must add an entry here as well.
  std::vector<bool> ruleAbove;    // a rule line above the row
  std::string row;
  int position = 0;  // where the next box starts in the current row
  bool rowHasBoxes = false;
  Aliases aliases;
  auto finishRow = [&] {
    // Lets the function be called at any time without producing an empty row.
    if (!rowHasBoxes) return;
    rows.push_back(row);
    ruleAbove.push_back(true);
    row.clear();
    rowHasBoxes = false;
    position = 0;
  };
  for (int column : chosen) {
    const bool numberColumn = column == 0;
    const std::string name = numberColumn ? G("记录号") : std::string(fields.GetFieldName(column - 1));
    const int n = numberColumn ? 6 : Even(static_cast<int>(name.size()));
    const int f = numberColumn ? 6 : Even(fields.GetFieldWidth(column - 1));
    const int w = numberColumn ? 6 : std::max(f, Even(columns.widths[static_cast<std::size_t>(column)]));
    const char type = numberColumn ? 'N' : fields.GetFieldType(column - 1);
    const std::string reference = "*" + std::to_string(column);
    // A box needs 4 bytes for its two borders besides the name and the value. Where the requested
    // width does not fit, the field's own width is enough, except for date and memo fields.
    auto fits = [&](int room) { return room >= n + 4 + w || (room >= n + 4 + f && type != 'D' && type != 'M'); };
    // The first attempt may find a started row without enough room; it closes that row, and the
    // second begins an empty one. A column that does not fit an empty row is spread, so two
    // attempts are enough.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!rowHasBoxes) {
        row = emptyRow;
        position = 0;
      }
      const int room = kCardWidth - 2 - position;
      if (fits(room)) {
        Put(row, position, G("┃"));
        Put(row, position + 2, name);
        Put(row, position + 2 + n, G("│"));
        const int valueAt = position + 4 + n;
        const int after = room - (4 + n + f);
        std::string ref = reference;
        // A reference longer than its field may run into the blanks behind it when 2 to 6 bytes
        // are left, as no further box can start there: the smallest takes 8. With less room it
        // would reach the border, and with more the next box could overwrite it, so both cases use
        // an alias.
        if (static_cast<int>(ref.size()) > f && (after < 2 || after > 6)) ref = aliases.Add(column);
        Put(row, valueAt, ref);
        // The box takes the field's own width f, not w, which only decides whether it fits. A
        // 4-byte name and a field of 10 move the position by 2 + 4 + 2 + 10 = 18.
        position += 2 + n + 2 + f;
        rowHasBoxes = true;
        break;
      }
      if (rowHasBoxes) {
        finishRow();
        continue;
      }
      // 5. Spread over several rows.
      const int r = kCardWidth - 6 - n;
      // Estimates the number of rows in order to see how finely the name must be divided. A memo
      // of 680 with an 8-byte name gives r = 62 and k = 742 / 66 = 11, so p = 8 / 11 = 0 is raised
      // to 2, one Chinese character per row.
      const int k = std::max(1, (w + r) / (r + 4));
      int p = n / k;
      if (p < 1) p = 2;
      p = Even(p);
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < name.size();) {
        std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(p), name.size() - at);
        // Takes one byte more instead of splitting a character, so a piece can be longer than p.
        // That is why the name's width m is measured from the finished pieces.
        if (at + len < name.size() && !textcore::IsUnitStart(std::string_view(name).substr(at), len)) ++len;
        pieces.push_back(name.substr(at, len));
        at += len;
      }
      int m = 2;
      for (const std::string& piece : pieces) m = std::max(m, Even(static_cast<int>(piece.size())));
      const int perRow = std::max(1, kCardWidth - 6 - m);
      // Rounds up so that the last part of the value gets a row too. In the memo example m is 2, a
      // row holds 68 bytes, and (680 + 67) / 68 gives 10 rows, the first four with a piece of the
      // name.
      const int lines = std::max(1, (w + perRow - 1) / perRow);
      for (int line = 0; line < lines; ++line) {
        std::string spread = emptyRow;
        Put(spread, 0, G("┃"));
        Put(spread, 2 + m, G("│"));
        if (static_cast<std::size_t>(line) < pieces.size()) {
          const std::string& piece = pieces[static_cast<std::size_t>(line)];
          Put(spread, 2 + (m - static_cast<int>(piece.size())) / 2, piece);
        }
        Put(spread, 4 + m, reference);
        rows.push_back(spread);
        // Just the first row gets a rule above it, which joins the spread rows into one box.
        ruleAbove.push_back(line == 0);
      }
      break;
    }
  }
  // The last row is still open unless the final column was spread.
  finishRow();

  // The head, then the rows with their rule lines composed from the rows
  // around them.
  if (ChosenNamesHoldOldCodes(fields, columns)) out.Line(document::OldTextMarkerLine());
  out.Line(tablePath);
  const ReportSettings& s = settings;
  // Holds the step and the records per page, which the table template leaves out, and omits that
  // template's page layout items.
  out.Line("/TP=" + std::to_string(s.reportType) + "/ST=" + std::to_string(s.recordStep) +
           "/LM=" + std::to_string(s.leftBlank) + "/PR=" + std::to_string(s.recordsPerPage) +
           "/TD=" + std::to_string(s.dateFields) + "/TZ=" + std::to_string(s.zeroAsBlank) +
           "/B=" + std::to_string(s.firstRecord) + "/E=" + std::to_string(s.lastRecord) + DateOptions(s));
  std::string previous;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (ruleAbove[k]) {
      std::string rule;
      // Rules can be composed only now, because each depends on the row above and the row below
      // it. For the first one `previous` is still empty, which makes it the top edge of the card.
      textcore::MergeRuleLines(rule, textcore::LineStore::kMaxTextBytes, previous, rows[k], 9);
      out.Line(rule);
    }
    out.Line(rows[k]);
    // Kept up to date for rows without a rule too, so the next rule meets the borders of the row
    // directly above it.
    previous = rows[k];
  }
  std::string bottom;
  // No row follows, so the closing edge is composed from the last row alone.
  textcore::MergeRuleLines(bottom, textcore::LineStore::kMaxTextBytes, previous, {}, 9);
  out.Line(bottom);
  if (!aliases.Lines().empty()) {
    out.Line(kAliasRule);
    for (const std::string& l : aliases.Lines()) out.Line(l);
    out.Line(kAliasRule);
  }
  return out.Finish() ? 1 : 0;
}

}  // namespace database
