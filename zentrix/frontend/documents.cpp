/*
 * Converts the distribution program's text tables line by line into word processor documents. Each
 * writer recognises a source line by its leading characters or by text at a fixed character
 * position, replaces the old print notation with the codes of the new format, and collects the
 * result in a RecordWriter. Nothing is saved until the whole input has been read; SaveAndOpen then
 * stores the document and starts the word processor on it. A failure at any stage shows one
 * message and returns false.
 */
#include "zentrix/frontend/documents.h"

#include <optional>
#include <string_view>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "zentrix/frontend/commands.h"
#include "zentrix/frontend/print_codes.h"
#include "zentrix/frontend/record_file.h"
#include "zentrix/frontend/station_table.h"

namespace zentrix {

using platform::G;
namespace c = codes;

std::string ProcessTableDocumentName() { return G("路基土石方调配过程表.VTD"); }
std::string QuantityTableDocumentName() { return G("路基土石方数量计算表(含调配示意).VTD"); }
std::string PerKmTableDocumentName() { return G("路基公里土石方数量表.vtd"); }

namespace {

// A line positioned so that its content begins at print column `column`.
std::string Positioned(std::size_t column, std::string_view content) {
  // Columns count from 1; 0 would wrap around in the unsigned subtraction. Column 3 puts two
  // blanks before the content.
  return std::string(column - 1, ' ') + std::string(content);
}

// Writes the document under a temporary name, renames it into place and
// starts the word processor on its full path.
bool SaveAndOpen(const std::filesystem::path& jobFolder, const std::string& name, const RecordWriter& doc) {
  if (!doc.SaveAs(jobFolder, name)) return false;
  std::error_code ec;
  // The word processor runs with the job folder as its current directory, so a relative path would
  // be resolved from there a second time.
  auto full = std::filesystem::absolute(FileInFolder(jobFolder, name), ec);
  if (ec) return false;
  // When only this start fails, the document is already in place and stays there, though the
  // caller reports a failure.
  return platform::CurrentLauncher().Start(kWordProcessorProgram, {full.lexically_normal().string()}, jobFolder);
}

// Returns false so that a writer can report and leave in one statement. The quantity table uses
// the same message.
bool ProcessTableFailed() {
  platform::ShowMessage(G("请先点击“调配”键，生成调配信息后才可输出表格"), G("打开文件错误"),
                        platform::MB_OK | platform::MB_ICONSTOP);
  return false;
}

bool PerKmTableFailed() {
  platform::ShowMessage(G("请运行213生成公里土石方数据后才输出表格"), G("打开文件错误"),
                        platform::MB_OK | platform::MB_ICONSTOP);
  return false;
}

// Left(L, n) = text, compared as whole texts.
bool LeftIs(std::string_view line, std::size_t n, std::string_view text) { return GbkLeft(line, n) == text; }

}  // namespace

bool WriteProcessTableDocument(const std::filesystem::path& jobFolder) {
  auto in = LineReader::Open(jobFolder, "DPGC.OUT");
  if (!in) return ProcessTableFailed();
  const std::string bottom = G("┗");
  const std::string top = G("┏");
  const std::string titleText = G("调  配  过  程  表");
  // This text has 63 characters and is compared with the first 68 of a line, so it matches only a
  // line that ends right after it.
  const std::string titleLine = "`@D&9`" + std::string(37, ' ') + titleText + "`@A&17`";
  RecordWriter doc;
  for (std::size_t n = 1;; ++n) {
    if (in->AtEnd()) break;
    // Exactly kMaxProcessLines lines pass; the first line beyond them fails the whole document.
    if (n > kMaxProcessLines) return ProcessTableFailed();
    const std::string line = in->Next();
    std::string_view first = GbkCharAt(line, 1);
    if (first == bottom) {
      // The bottom border closes a table, so the page ends here and the source's own page break
      // lines can be dropped.
      doc.WriteLine(line + c::HardPageBreak);
    } else if (line.empty() || LeftIs(line, 2, "  ")) {
      // blank lines of the character-printer layout
    } else if (LeftIs(line, 2, "^^")) {
      // the distribution program's own page breaks
    } else if (GbkLeft(line, 68) == titleLine) {
      // n counts source lines, skipped ones included. A title within the first ten is taken as the
      // first page's and gets 59 + 1 = 60 blanks before its codes; later ones get 79 + 2 = 81.
      std::string title = n > 10 ? std::string(2, ' ') : std::string(1, ' ');
      title.append(c::TitleOn()).append(titleText).append(c::TitleOff());
      doc.WriteLine(Positioned(n > 10 ? 80 : 60, title));
    } else if (first == top) {
      doc.WriteLine(c::TableStart() + top + std::string(GbkMid(line, 2, 310)));
    } else {
      doc.WriteLine(line);
    }
  }
  if (!SaveAndOpen(jobFolder, ProcessTableDocumentName(), doc)) return ProcessTableFailed();
  return true;
}

bool WriteQuantityTableDocument(const std::filesystem::path& jobFolder) {
  auto range = ReadKmRange(jobFolder, 300000);
  if (!range) return ProcessTableFailed();
  const std::string dozer = G("推土机");
  const std::string scraper = G("铲运机");
  const std::string truck = G("汽  车");
  const std::string title = G("路 基 土 石 方 数 量 计 算 表");
  const std::string extraHaul = G("第1Km 增运");
  RecordWriter doc;
  for (long long k = range->first; k <= range->last; ++k) {
    auto in = LineReader::Open(jobFolder, "DP" + std::to_string(k) + ".OUT");
    // One missing kilometre file gives up the whole document, including the kilometres already
    // converted in memory.
    if (!in) return ProcessTableFailed();
    std::string P;
    bool pending = false;  // P holds a machine block not yet written
    for (std::size_t count = 1; !in->AtEnd(); ++count) {
      const std::string L = in->Next();
      const std::string_view L3 = GbkLeft(L, 3), L4 = GbkLeft(L, 4);
      const std::string L30(GbkLeft(L, 30));
      // These are views into P, taken afresh for each line, because assigning or extending P can
      // invalidate them. They must not be read after P has changed.
      const std::string_view P3 = GbkLeft(P, 3), P4 = GbkLeft(P, 4);
      // The machine rows: one line each from the first 30 characters of
      // their lines.
      if (L3 == dozer) {
        P = L30;
        pending = true;
        continue;
      }
      if (P3 == dozer && L3 != scraper) {
        // While a dozer block is open, lines other than dozer or scraper lines add their first 30
        // characters to it, even a truck line.
        P += L30;
        continue;
      }
      if (L3 == scraper) {
        // A scraper line completes the dozer block, which must be written before P is reused. The
        // truck line below does the same for a scraper block.
        if (P3 == dozer) doc.WriteLine(P);
        P = L30;
        pending = true;
        continue;
      }
      if (P3 == scraper && L4 != truck) {
        P += L30;
        continue;
      }
      if (L4 == truck) {
        if (P3 == scraper) doc.WriteLine(P);
        P = L30;
        pending = true;
        continue;
      }
      if (P4 == truck) {
        P += L30;
        continue;
      }
      if (L.empty() || LeftIs(L, 8, std::string(8, ' ')) || LeftIs(L, 7, "`@A&17`")) continue;

      pending = false;
      // The rules below are not exclusive: each one that matches rebuilds P from L, so the last
      // match wins and their order matters.
      bool built = false;
      const bool backquote = GbkCharAt(L, 1) == "`";
      // A notation of seven characters, such as "`@D&18`", is cut off and the text from character
      // 8 is kept.
      if (backquote && GbkCharAt(L, 7) == "`") {
        P = std::string(GbkMid(L, 8, 310));
        built = true;
      }
      if (backquote && GbkCharAt(L, 6) == "`") {
        P = c::TextSet() + std::string(GbkMid(L, 7, 310));
        built = true;
      }
      if (L4 == "`@A`") {
        P = c::TextSet() + std::string(GbkMid(L, 5, 310));
        built = true;
      }
      if (!backquote) {
        P = c::GridSet() + std::string(GbkLeft(L, 310)) + c::GridSet();
        built = true;
      }
      if (GbkMid(L, 245, 7) == extraHaul) {
        // The searched text fills characters 245 to 251. Keeping 249 and continuing at 252 swaps
        // only its last two characters, so "第1Km 增运" becomes "第1Km 增 0".
        P = c::GridSet() + std::string(GbkLeft(L, 249)) + G("增 0") + std::string(GbkMid(L, 252, 310)) + c::GridSet();
        built = true;
      }
      if (GbkMid(L, 191, 5) == "`+3!`") {
        P = std::string(GbkLeft(L, 190)) + c::SuperscriptOn() + "3" + c::SuperscriptOff() +
            std::string(GbkMid(L, 196, 30));
        built = true;
      }
      // The notation here is six characters long, so the rule for a backquote at character 6 has
      // matched too; this one must come later to replace its text codes with the grid codes.
      if (GbkLeft(L, 9) == "`@S&1`" + G("┏━━")) {
        P = c::GridSet() + std::string(GbkMid(L, 7, 310)) + c::GridSet();
        built = true;
      }

      const bool isTitle = GbkMid(L, 47, 29) == title;
      // A title on the third line of a file opens that kilometre and gets no page break; one
      // further down begins a new page of the same kilometre. The indent is 70 blanks for the
      // first kilometre and 105 for the others.
      if (isTitle && count == 3) {
        P = std::string(k == range->first ? 70 : 105, ' ') + c::TitleSize() + title + c::TextSet();
        doc.WriteLine(P);
        doc.WriteLine("");
      } else if (isTitle && count > 3) {
        doc.WriteLine(c::HardPageBreak);
        P = std::string(60, ' ') + c::TitleSize() + title + c::TextSet();
        doc.WriteLine(P);
        doc.WriteLine("");
      } else if (built) {
        doc.WriteLine(P);
      }
      // A backquote line with a notation of no rule adds no line.
    }
    // A machine block still pending at the end of the file is its last line.
    if (pending) doc.WriteLine(P);
  }
  if (!SaveAndOpen(jobFolder, QuantityTableDocumentName(), doc)) return ProcessTableFailed();
  return true;
}

bool WritePerKmTableDocument(const std::filesystem::path& jobFolder) {
  auto in = LineReader::Open(jobFolder, "dygltsfb.out");
  if (!in) return PerKmTableFailed();
  const std::string title = G("路 基 每 公 里 土 石 方 数 量 计 算 表");
  std::string rule;
  for (int i = 0; i < 20; ++i) rule += G("━");
  RecordWriter doc;
  while (!in->AtEnd()) {
    const std::string L = in->Next();
    if (LeftIs(L, 4, "`@A`")) {
      doc.WriteLine(c::SummaryText());
    } else if (LeftIs(L, 5, "`<%0`") || LeftIs(L, 6, "`@A&8`") || LeftIs(L, 7, "`@D&18`")) {
      // notation only
    } else if (LeftIs(L, 6, "`@S&1`")) {
      // Drops the six characters of the notation and keeps the table line behind it.
      doc.WriteLine(c::SummaryGrid() + std::string(GbkMid(L, 7, 330)));
    } else if (GbkMid(L, 38, 38) == title) {
      doc.WriteLine(Positioned(80, c::TitleSize() + title));
    } else if (GbkMid(L, 37, 40) == rule) {
      // The title and rule tests come before the one for seven leading blanks, which would
      // otherwise take such lines when they are indented.
      doc.WriteLine("");
    } else if (LeftIs(L, 7, std::string(7, ' '))) {
      doc.WriteLine(c::SummaryText() + L);
    } else if (GbkCharAt(L, 1) == "`") {
      // Any other notation ends the table, and what follows is not read. The notations handled
      // above must therefore be tested first. The document so far is still saved.
      break;
    } else {
      doc.WriteLine(c::SummaryGrid() + L);
    }
  }
  if (!SaveAndOpen(jobFolder, PerKmTableDocumentName(), doc)) return PerKmTableFailed();
  return true;
}

}  // namespace zentrix
