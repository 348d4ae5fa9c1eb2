/*
 * Carries text between the document, the block clipboard held in memory and the clipboard of the
 * platform. Going out, the marked block becomes entries of the block clipboard, the page objects
 * and embedded items anchored in it are added, and a mark is set last. Coming in, that mark is
 * looked for first; without a usable one, a single foreign format is chosen and converted into
 * entries, or, when a line is given, into table rows inserted straight into the document. Pasting
 * reads the shared block clipboard, so it has to be filled by a copy or a read beforehand. Object
 * ids in its lines are remapped around the insertion.
 */
#include "editing/block_clipboard.h"
#include "editing/line_access.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/import/rtf_reader.h"
#include "document/import/text_converter_file.h"
#include "document/import/utf8_text.h"
#include "document/links.h"
#include "editing/block_insert.h"
#include "editing/block_model.h"
#include "editing/clipboard_html.h"
#include "editing/table_editing.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/object_equality.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/clipboard.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/text_converter.h"
#include "textcore/archive.h"
#include "textcore/codes.h"
#include "textcore/conversions.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"
#include "textcore/numbers.h"
#include "textcore/table_lines.h"
#include "editing/line_bytes.h"

namespace editing {

using document::CEFADDoc;

namespace {

// Looked up in ProgramFolderPath(), both by LoadBig5Table and by the RTF reader when it reads with
// big5 set.
constexpr std::string_view kConversionFile = "ZOZAVAV1.OVI";
constexpr int kBig5Table = 1;

// A line whose stored end is 0 counts as ending hard, so that the first byte of a clipboard entry
// is a real line end.
char LineEndByte(const CEFADDoc& doc, int line) {
  const char end = doc.m_lines.LineEnd(line);
  return end ? end : textcore::LineStore::kHardReturn;
}

// Builds the stored form of a line: byte 0 is the line end and the text starts at byte 1. An empty
// line is therefore an entry of size 1, and code that looks at the text has to skip the first
// byte.
std::string Entry(char lineEnd, std::string_view text) {
  std::string entry(1, lineEnd);
  entry += text;
  return entry;
}

// The mark of ours on the clipboard entry, when it carries one.
std::optional<std::uint32_t> MarkOf(const platform::ClipboardData& data) {
  // Fewer than four bytes count as no mark, since the load below reads exactly four.
  if (!data.own || data.own->size() < 4) return std::nullopt;
  return platform::LoadLe32(data.own->data());
}

std::filesystem::path ProgramFolderPath() {
  // The configured folder is GBK text and needs converting before it can serve as a path; the
  // platform's own folder stands in when none is configured.
  const std::string& folder = document::TheProgramFolders().programFolder;
  if (!folder.empty()) return std::filesystem::path(platform::GbkToUtf8(folder));
  return platform::ProgramFolder();
}

// The BIG5 table of the conversion data file; empty when it cannot be read.
textcore::CodeConvTable LoadBig5Table() {
  textcore::CodeConvTable table;
  table.Load(ProgramFolderPath(), kConversionFile, kBig5Table);
  return table;
}

void ReportReplacedCharacters(CEFADDoc& doc, int replaced) {
  if (replaced <= 0) return;
  doc.ShowCommandMessage(platform::G("^6剪贴板中有") + std::to_string(replaced) +
                         platform::G("个字符不能转换为GBK码, 已用\"?\"代替."));
}

// Unicode text as UTF-16 little-endian bytes for the line reader; a
// character GBK cannot hold becomes "?" and is counted.
std::string UnicodeBytes(std::u16string_view text, int& replaced) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  // Writes the low byte first: U+4E2D becomes 2D 4E.
  auto put = [&bytes](char16_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // U+1F600 arrives as D83D DE00 and gives one "?" and a count of 1, because the second half is
    // skipped. A half without its partner also gives one "?", and the index check keeps a lone
    // half at the end from reading past the text.
    if (u >= 0xD800 && u <= 0xDFFF) {
      // A character beyond the basic plane: its two halves are one "?".
      if (u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
      put(u'?');
      ++replaced;
    } else if (u != 0 && platform::UnicodeToCp936(u) == 0) {
      put(u'?');
      ++replaced;
    } else {
      // A zero unit comes here too. The lookup returns 0 for a character without a GBK code, so
      // zero is kept out of that test and passes through uncounted.
      put(u);
    }
  }
  return bytes;
}

// One imported text line as the block clipboard keeps it.
void AddImportedLine(document::BlockClipboard& clip, std::string text, bool soft, const textcore::CodeConvTable* big5) {
  // The conversion comes before the cleaning steps, which then work on converted text. A null or
  // empty table leaves the bytes as they were read, so a conversion file that cannot be loaded
  // does not stop the import.
  if (big5 && !big5->empty()) textcore::ConvertBig5Text(text, *big5, false);
  textcore::ExpandTabs(text, 500);
  textcore::CleanImportedLine(text);
  textcore::StripCodesAndTrim(text);
  textcore::CutTrailingBlanks(text);
  clip.m_lines.push_back(Entry(soft ? textcore::LineStore::kSoftReturn : textcore::LineStore::kHardReturn, text));
}

// Reads one line of clipboard text (Unicode or GBK): 1 soft, 0 hard, -1 at
// the end.
int ReadTextLine(std::string& line, int capacity, std::string_view& input, bool unicode) {
  // The reader moves `input` past what it has read, so callers repeat the call on the same view
  // until the result is negative.
  return unicode ? textcore::ReadUnicodeLineFromMemory(line, capacity, input)
                 : textcore::ReadGbkLineFromMemory(line, capacity, input);
}

// --- table rows from clipboard text ---

struct ImportCell {
  std::string text;       // without the blanks around it
  bool indented = false;  // blanks stood before the text
  // In display columns, from ImportWidth; the widest cell of a column sets that column's width.
  int width = 0;
};

// The display width of a cell's text as the table import counts it.
int ImportWidth(std::string_view text) {
  // A two-byte character counts 2, a printable ASCII byte 1, and a control byte or a lone high
  // byte at the end 0. The bytes D6 D0 41 09 thus measure 3.
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80 && i + 1 < text.size()) {
      width += 2;
      i += 2;
    } else {
      if (b >= 0x20 && b <= 0x7E) ++width;
      ++i;
    }
  }
  return width;
}

// Cuts a line into cells at the separator and at table-line characters with
// a vertical arm; codes and other table-line characters are left out.
std::vector<ImportCell> SplitImportCells(std::string_view line, char separator) {
  // Starting with one open cell means n cuts give n + 1 cells. A line framed by verticals, such as
  // │a│b│, gives four: an empty one, "a", "b" and another empty one.
  std::vector<ImportCell> cells(1);
  std::string raw;
  auto close = [&] {
    ImportCell& cell = cells.back();
    std::size_t begin = 0;
    // Both the single space and the two-byte blank A0 A0 are trimmed, and either one in front
    // marks the cell as indented.
    while (begin < raw.size() && (raw[begin] == ' ' || (raw.compare(begin, 2, "\xA0\xA0") == 0))) {
      begin += raw[begin] == ' ' ? 1 : 2;
      cell.indented = true;
    }
    std::size_t end = raw.size();
    while (end > begin && (raw[end - 1] == ' ' || (end - begin >= 2 && raw.compare(end - 2, 2, "\xA0\xA0") == 0)))
      end -= raw[end - 1] == ' ' ? 1 : 2;
    cell.text = raw.substr(begin, end - begin);
    // A cell of nothing but blanks counts as empty, and an empty cell has no indentation to keep.
    if (cell.text.empty()) cell.indented = false;
    cell.width = ImportWidth(cell.text);
    raw.clear();
  };
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    // Single bytes, and a high byte left without a partner at the end, are handled one at a time;
    // only here can the separator match, so it is not found inside a two-byte character.
    if (b < 0x80 || i + 1 >= line.size()) {
      if (line[i] == separator) {
        close();
        cells.emplace_back();
      } else {
        raw += line[i];
      }
      ++i;
      continue;
    }
    const std::string_view unit = line.substr(i, 2);
    if (textcore::IsControlCodeAt(line, i)) {
      // codes are left out
    } else if (textcore::IsTableLineCharAt(line, i)) {
      // A character with an arm up or down cuts, while a purely horizontal one is dropped. The
      // rule line ├─┼─┤ thus gives four empty cells, and ImportTableRows skips such a row.
      if (textcore::TableLineArmAt(line, static_cast<int>(i), textcore::kArmUp) ||
          textcore::TableLineArmAt(line, static_cast<int>(i), textcore::kArmDown)) {
        close();
        cells.emplace_back();
      }
    } else {
      raw += unit;
    }
    i += 2;
  }
  // The last cell has no cut after it, so it is closed here.
  close();
  return cells;
}

// Reads every clipboard text line for the table import.
std::vector<std::string> ReadImportLines(std::string_view data, bool unicode, const textcore::CodeConvTable* big5) {
  std::vector<std::string> lines;
  std::string line;
  // Soft and hard line ends are treated alike: each line read becomes one candidate row.
  while (ReadTextLine(line, textcore::LineStore::kMaxTextBytes, data, unicode) >= 0) {
    if (big5 && !big5->empty()) textcore::ConvertBig5Text(line, *big5, false);
    lines.push_back(line);
  }
  return lines;
}

// Works in two passes, because a cell can be padded only once the widest cell of its column is
// known. The first pass splits the lines and collects the widths, the second builds and inserts
// the rows. The result is the number of rows inserted.
int ImportTableRows(CEFADDoc& doc, std::string_view data, bool unicode, int line, bool big5) {
  const textcore::CodeConvTable table = big5 ? LoadBig5Table() : textcore::CodeConvTable();
  const char separator = ClipboardTableSeparator();
  constexpr std::size_t kMaxColumns = 512;
  constexpr int kMaxCellWidth = 254;
  std::vector<std::vector<ImportCell>> rows;
  std::vector<int> widths;
  for (const std::string& text : ReadImportLines(data, unicode, &table)) {
    std::vector<ImportCell> cells = SplitImportCells(text, separator);
    // Cells beyond the column limit are dropped, while the rest of the row is kept.
    if (cells.size() > kMaxColumns) cells.resize(kMaxColumns);
    if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // One cell that is too wide refuses the whole import. This happens before the first
      // insertion, so the document is still unchanged.
      if (cells[k].width > kMaxCellWidth) return 0;
      widths[k] = std::max(widths[k], cells[k].width);
    }
    rows.push_back(std::move(cells));
  }
  while (!widths.empty() && widths.back() == 0) widths.pop_back();
  if (widths.empty()) return 0;
  // Widths are rounded up to even, 3 to 4 for example, so that the verticals, which are two
  // columns wide, stay on even columns. A width of 0 stays 0.
  for (int& w : widths)
    if (w % 2) ++w;
  int inserted = 0;
  for (const std::vector<ImportCell>& cells : rows) {
    // Rows without text, such as horizontal rules and blank lines, insert nothing and do not
    // count.
    if (std::none_of(cells.begin(), cells.end(), [](const ImportCell& c) { return !c.text.empty(); })) continue;
    std::string row = "\xA9\xA7";  // heavy vertical
    for (std::size_t k = 0; k < widths.size(); ++k) {
      const int width = widths[k];
      // A column empty in every row is left out altogether. This also removes the empty cell that
      // the left frame of a drawn table produces.
      if (width == 0) continue;
      std::string cell;
      if (k < cells.size() && !cells[k].text.empty()) {
        const ImportCell& c = cells[k];
        // Cannot be negative, because the column is at least as wide as its widest cell. In a
        // column of width 6, the number "123" gets 3 blanks in front and none behind; an indented
        // "ab" gets 2 on each side; an unindented "ab" gets all 4 behind.
        const int free = width - c.width;
        int before = 0;
        if (textcore::ScanNumber(c.text) >= 0) before = free;
        else if (c.indented) before = free / 2;
        cell.assign(static_cast<std::size_t>(before), ' ');
        cell += c.text;
        cell.append(static_cast<std::size_t>(free - before), ' ');
      } else {
        cell.assign(static_cast<std::size_t>(width), ' ');
      }
      // The two extra bytes are the vertical after the cell. When the next cell would reach the
      // line's limit, the row ends here and its remaining columns are left out.
      if (Length(row) + Length(cell) + 2 >= textcore::LineStore::kMaxTextBytes) break;
      row += cell;
      row += "\xA9\xA6";  // thin vertical
    }
    // The last vertical becomes the heavy right frame. The row holds at least the two bytes of its
    // left frame, so the position cannot fall below zero.
    row.replace(row.size() - 2, 2, "\xA9\xA7");
    doc.InsertLine(line);
    doc.InsertText(line, 0, row);
    // Moving on by one line keeps the rows in clipboard order.
    ++line;
    ++inserted;
  }
  return inserted;
}

// Whether the program's text converter reads HTML here.
bool ConverterReadsHtml(platform::TextConverter& converter) {
  for (const platform::ConverterFormat& f : converter.Formats()) {
    // The blanks put around the list make the search match whole extensions only, so that " htm "
    // is not found inside "shtm" or "html".
    const std::string list = " " + f.extensions + " ";
    if (list.find(" htm ") != std::string::npos || list.find(" html ") != std::string::npos) return true;
  }
  return false;
}

// An "HTML Format" entry read through the text converter that reads HTML:
// the fragment between StartHTML and EndHTML, its title replaced by "分",
// goes through a file of the program's own temporary folder to the
// converter, whose RTF fills the block clipboard. False when the entry is
// not read so (no converter for HTML, unusable offsets, the converter
// refuses the fragment or fails); the block clipboard is then untouched.
bool ReadHtmlThroughConverter(const std::string& entry, bool big5) {
  platform::TextConverter& converter = platform::CurrentTextConverter();
  if (!ConverterReadsHtml(converter)) return false;
  const std::string_view fragmentView = HtmlClipboardFragment(entry);
  if (fragmentView.data() == entry.data() && fragmentView.size() == entry.size()) return false;  // no usable offsets
  std::string fragment(fragmentView);
  // Only upper-case tags are recognised; without both of them the fragment goes to the converter
  // as it is.
  if (const std::size_t open = fragment.find("<TITLE>"); open != std::string::npos) {
    const std::size_t from = open + 7;
    if (const std::size_t close = fragment.find("</TITLE>", from); close != std::string::npos)
      fragment.replace(from, close - from, "\xE5\x88\x86");
  }
  const std::filesystem::path file = platform::TempFolder() / "HTMLCTF.TMP";
  {
    // The stream lives in a block of its own, so the file is flushed and closed before the
    // converter opens it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.write(fragment.data(), static_cast<std::streamsize>(fragment.size()))) return false;
  }
  // The converter's lines are gathered here first and reach the block clipboard only after
  // success.
  textcore::LineStore lines;
  bool ok = false;
  try {
    document::TextConverterFile source(converter, 4096);
    if (source.IsFormatCorrect(file, "htm") && source.Open(file)) {
      document::RtfReader reader(nullptr, &source, lines, nullptr, document::RtfReader::kKeepHighBytes);
      const int error = big5 ? reader.Read(kConversionFile, ProgramFolderPath()) : reader.Read();
      // Reaching the end of the stream counts as success as well, but only while the converter
      // itself reports no failure.
      ok = !source.Failed() && (error == document::ecOK || error == document::ecEndOfFile);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  std::error_code ec;
  // The overload with an error code is used so that a temporary file that cannot be deleted does
  // not raise an exception.
  std::filesystem::remove(file, ec);
  if (!ok) return false;
  CEFADDoc::ClearBlockClipboard();
  document::BlockClipboard& clip = document::TheBlockClipboard();
  // A line of the store is already a line-end byte followed by the text, the form Entry builds, so
  // it is copied unchanged.
  for (const std::string_view stored : lines) clip.m_lines.emplace_back(stored);
  clip.m_blockType = clip.m_lines.empty() ? 0 : document::kCharBlock;
  return true;
}

// Reads the clipboard: the kind found; with a line, `rows` receives the rows
// inserted.
int ReadClipboardInto(CEFADDoc& doc, int line, bool textOnly, bool big5, int* rows) {
  // Table rows can be made from plain text only, so a given line rules out RTF and HTML.
  if (line >= 0) textOnly = true;
  const std::optional<platform::ClipboardData> data = platform::CurrentClipboard().Read();
  if (!data) return kClipboardNothing;
  const document::BlockClipboard& clip = document::TheBlockClipboard();
  // The table import always takes the text: our own block data is no rows.
  const std::optional<std::uint32_t> mark = line >= 0 ? std::nullopt : MarkOf(*data);
  // The mark says only that the entry is ours. If the block clipboard has been emptied since, the
  // entry is read like one from another program.
  if (mark == document::kMarkBlockData && clip.m_blockType != 0) return kClipboardOwnBlock;
  if (mark == document::kMarkPageObjects && !clip.m_objects.empty()) return kClipboardOwnObjects;

  int kind = kClipboardNothing;
  std::string bytes;
  int replaced = 0;
  // This helper and the next change `kind` and `bytes` only when their format is present, so they
  // can be tried one after the other.
  auto takeUnicode = [&] {
    if (!data->unicodeText) return false;
    kind = kClipboardUnicodeText;
    bytes = UnicodeBytes(*data->unicodeText, replaced);
    return true;
  };
  auto takeText = [&] {
    if (!data->text) return false;
    kind = kClipboardText;
    bytes = *data->text;
    return true;
  };
  if (textOnly) {
    // With big5 the byte text comes first, since that is what the Big5 table converts; otherwise
    // Unicode comes first. The second format is tried only when the first is absent.
    if (big5 ? !takeText() && !takeUnicode() : !takeUnicode() && !takeText()) return kClipboardNothing;
  } else if (data->rtf) {
    // Formats are tried from the richest down: RTF, HTML through the converter, HTML as plain
    // text, Unicode text, byte text.
    kind = kClipboardRtf;
    bytes = *data->rtf;
  } else if (data->html && ReadHtmlThroughConverter(*data->html, big5)) {
    return kClipboardHtml;
  } else if (data->html && !HtmlToPlainText(HtmlClipboardFragment(*data->html)).empty()) {
    // Without a converter for HTML, the page's text as our own reader
    // takes it.
    const std::string plain = HtmlToPlainText(HtmlClipboardFragment(*data->html));
    document::BlockClipboard& target = document::TheBlockClipboard();
    CEFADDoc::ClearBlockClipboard();
    const textcore::CodeConvTable table = big5 ? LoadBig5Table() : textcore::CodeConvTable();
    document::Utf8LineReader reader(plain);
    std::string text;
    for (int r; (r = reader.ReadLine(text, 400)) != document::kLineNone;)
      AddImportedLine(target, text, r == document::kLineSoft, &table);
    target.m_blockType = target.m_lines.empty() ? 0 : document::kCharBlock;
    ReportReplacedCharacters(doc, reader.replaced());
    return kClipboardHtml;
  } else if (!takeUnicode() && !takeText()) {
    return kClipboardNothing;
  }
  const int count = ImportClipboardData(doc, bytes, kind, line, big5);
  // The early returns above leave `rows` alone, so the caller has to set it beforehand.
  if (rows) *rows = count;
  ReportReplacedCharacters(doc, replaced);
  return kind;
}

}  // namespace

// Fills the block clipboard from the marked block and returns 1 when there is something to paste.
// Each block type has its own way of cutting rows; the attribute codes in force at the edges are
// added afterwards, in one place for line and character blocks.
int CopyBlockToClipboard(CEFADDoc& doc, bool withAttributes) {
  if (doc.m_blockLineCount < 1) doc.m_blockType = document::kNoBlock;
  const int type = doc.m_blockType;
  if (type < document::kLineBlock || type > document::kTemporaryBlock) return 0;
  CEFADDoc::ClearBlockClipboard();
  document::BlockClipboard& clip = document::TheBlockClipboard();
  const int first = doc.m_blockFirstLine;
  const int count = doc.m_blockLineCount;
  const int last = first + count - 1;
  std::string leading, trailing;
  bool codes = false;
  int clipType = type;
  switch (type) {
    case document::kLineBlock:
      // Whole lines are covered by ending the range at column 0 of the line after the last.
      if (withAttributes) codes = doc.GetBlockAttributeCodes(first, 0, last + 1, 0, leading, trailing);
      for (int l = first; l <= last; ++l)
        clip.m_lines.push_back(LineExists(doc, l) ? std::string(doc.m_lines.GetAt(l))
                                                  : std::string(1, textcore::LineStore::kHardReturn));
      break;
    case document::kRectBlock:
      for (int row = 0; row < count; ++row)
        clip.m_lines.push_back(Entry(textcore::LineStore::kHardReturn, GetBlockRowText(doc, row, false, false).text));
      break;
    default: {
      int cellColumn = -1, start = 0, end = 0;
      // The first row alone decides whether the block lies within one table column; a cell column
      // above 0 sends all rows the cell way.
      GetCharBlockRowRange(doc, 0, start, end, cellColumn);
      if (cellColumn > 0) {
        // One table column: the cell texts, with the paragraph rule's line
        // ends; the copy ends hard.
        for (int row = 0; row < count; ++row) {
          BlockRowText r = GetBlockRowText(doc, row, false, false);
          if (row == count - 1) r.lineEnd = textcore::LineStore::kHardReturn;
          clip.m_lines.push_back(Entry(static_cast<char>(r.lineEnd), r.text));
        }
        clipType = document::kTemporaryBlock;
        break;
      }
      if (withAttributes) {
        int lastStart = 0, lastEnd = 0, none = 0;
        // The last row is asked for separately because the codes need the block's start in the
        // first row and its end in the last.
        GetCharBlockRowRange(doc, count - 1, lastStart, lastEnd, none);
        codes = doc.GetBlockAttributeCodes(first, start, last, lastEnd, leading, trailing);
      }
      for (int row = 0; row < count; ++row) {
        const int l = first + row;
        if (!LineExists(doc, l)) {
          // A row beyond the document still gives an empty line, so the copy keeps the block's row
          // count.
          clip.m_lines.emplace_back(1, textcore::LineStore::kHardReturn);
          continue;
        }
        int s = 0, e = 0, none = 0;
        GetCharBlockRowRange(doc, row, s, e, none);
        const std::string_view text = doc.m_lines.Text(l);
        // The block may reach past the end of the text. With 5 bytes of text and a block from 8 to
        // 12, the end becomes 5, which lies before the start, and the row is empty.
        e = std::min(e, Length(text));
        const std::string_view part =
            s < e ? text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)) : std::string_view();
        clip.m_lines.push_back(Entry(LineEndByte(doc, l), part));
      }
      clipType = document::kCharBlock;
      break;
    }
  }
  if (codes && !clip.m_lines.empty()) {
    std::string& front = clip.m_lines.front();
    // Inserted at 1 to stay behind the line-end byte, which the - 1 leaves out of the length.
    // Codes that would make the line too long are left out. In a one-line copy front and back are
    // the same entry, so the second test already counts the leading codes.
    if (Length(front) - 1 + Length(leading) < textcore::LineStore::kMaxTextBytes) front.insert(1, leading);
    std::string& back = clip.m_lines.back();
    if (Length(back) - 1 + Length(trailing) < textcore::LineStore::kMaxTextBytes) back += trailing;
  }
  clip.m_blockType = static_cast<std::uint8_t>(clipType);
  // A single entry of one byte is an empty line; the block clipboard is cleared rather than left
  // holding it.
  if (clip.m_lines.empty()) clip.m_blockType = 0;
  else if (clip.m_lines.size() == 1 && clip.m_lines.front().size() <= 1) CEFADDoc::ClearBlockClipboard();
  return clip.m_blockType != 0 ? 1 : 0;
}

int ExportBlockToClipboard(CEFADDoc& doc, bool withAttributes) {
  // When nothing was copied, the function stops before the mark is placed.
  if (!CopyBlockToClipboard(doc, withAttributes)) return 0;
  document::BlockClipboard& clip = document::TheBlockClipboard();
  // The anchor codes of page objects and embedded items in the copied lines.
  std::vector<int> ids;
  for (const std::string& stored : clip.m_lines) {
    const std::string_view text = stored.empty() ? std::string_view() : std::string_view(stored).substr(1);
    std::size_t at = 0;
    while (text.size() - at > 9) {
      int length = 0;
      const std::string_view rest = text.substr(at);
      const int group = textcore::ParseControlCode(rest, &length);
      if (group == textcore::kCaretCodeBase + 47) {
        int values[4] = {};
        int argsLength = 0;
        textcore::ParseControlCodeArgs(rest, &argsLength, values);
        // Only anchors with an id from 1 to 19999 and plausible values around it are taken; other
        // codes of this group are passed over.
        if (values[0] == 2 && values[1] > 0 && values[1] < 20000 && values[2] >= 0 && values[2] < 10)
          ids.push_back(values[1]);
      }
      // Moves on by at least one byte even where no code was parsed, so the scan cannot stand
      // still.
      at += static_cast<std::size_t>(std::max(length, 1));
    }
  }
  // Every copy brings only its own objects: a paste must not bring back the
  // objects of an earlier copy.
  clip.ClearObjects();
  clip.m_holdsOleItems = false;
  std::string itemFile;
  bool itemsFound = false;
  for (const int id : ids) {
    // The id range tells the two kinds apart: 10003 names embedded item 3, while ids below 10000
    // are page objects. Ids that are not found add nothing.
    if (id >= 10000) {
      if (const pageview::StoredOleItem* item = doc.FindOleItemById(id - 10000)) {
        // Each item: its number, the byte count and its stored bytes.
        const std::vector<std::uint8_t> bytes = pageview::EmbeddedItemBytes(*item);
        // Both numbers are little-endian: item 3 with 300 bytes begins 03 00 00 00 2C 01 00 00.
        char head[8];
        platform::StoreLe32(head, static_cast<std::uint32_t>(item->m_itemNumber));
        platform::StoreLe32(head + 4, static_cast<std::uint32_t>(bytes.size()));
        itemFile.append(head, sizeof head);
        itemFile.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        itemsFound = true;
      }
    } else if (pageview::CBaseCom* object = doc.FindObjectById(id)) {
      std::unique_ptr<textcore::CObject> clone = textcore::CloneObject(*object);
      if (auto* copy = dynamic_cast<pageview::CBaseCom*>(clone.get())) {
        // Ownership passes from `clone` to the clipboard's list. If the cast fails, `clone` keeps
        // the object and frees it.
        clone.release();
        clip.m_objects.emplace_back(copy);
      }
    }
  }
  if (itemsFound) {
    const std::filesystem::path path(platform::GbkToUtf8(document::MakeDataFilePath(document::kClipboardItemFileName)));
    clip.m_holdsOleItems = !platform::WriteFileSafely(path, itemFile);
  }
  // Placed last, because a reader that finds this mark takes the content from the block clipboard,
  // which has to be complete by then.
  CEFADDoc::PutClipboardMark(document::kMarkBlockData);
  return 1;
}

int CanPaste(int flags) {
  const std::optional<platform::ClipboardData> data = platform::CurrentClipboard().Read();
  if (!data) return 0;
  // An exact comparison: only when other programs' data is the sole thing asked for is our mark
  // ignored.
  if (flags != kPasteOtherPrograms) {
    if (const std::optional<std::uint32_t> mark = MarkOf(*data)) {
      const document::BlockClipboard& clip = document::TheBlockClipboard();
      if (*mark == document::kMarkBlockData) {
        // When the block is gone or not wanted, control falls through and the entry may still be
        // accepted for its other formats.
        if (clip.m_blockType != 0 && (flags & kPasteOwnBlock)) return 1;
      } else if (*mark == document::kMarkPageObjects) {
        if (!clip.m_objects.empty() && (flags & kPasteOwnObjects)) return 1;
      } else {
        // A mark of a kind not known here refuses the paste, whatever formats the entry carries.
        return 0;
      }
    }
  }
  if (!(flags & kPasteOtherPrograms)) return 0;
  return data->rtf || data->html || data->unicodeText || data->text ? 1 : 0;
}

int ReadClipboard(CEFADDoc& doc, int line, bool textOnly, bool big5) {
  return ReadClipboardInto(doc, line, textOnly, big5, nullptr);
}

int FetchClipboardData(CEFADDoc& doc, bool textOnly, bool big5) {
  // Page objects of our own give 0 just as an empty clipboard does, since they bring no block to
  // insert.
  switch (ReadClipboard(doc, -1, textOnly, big5)) {
    case kClipboardText:
    case kClipboardOwnBlock:
    case kClipboardUnicodeText:
    case kClipboardRtf:
    case kClipboardHtml: return 1;
    default: return 0;
  }
}

int ImportClipboardData(CEFADDoc& doc, std::string_view data, int kind, int line, bool big5) {
  // HTML is turned into lines in ReadClipboardInto and does not come through here.
  if (kind == kClipboardHtml) return 0;
  document::BlockClipboard& clip = document::TheBlockClipboard();
  // Data announced as RTF that lacks this opening falls through and is read as byte text.
  if (kind == kClipboardRtf && data.substr(0, 5) == "{\\rtf") {
    if (line >= 0) return 0;
    CEFADDoc::ClearBlockClipboard();
    textcore::LineStore lines;
    document::RtfReader reader(nullptr, nullptr, lines, nullptr, document::RtfReader::kFoldHighBytes, data);
    if (big5) reader.Read(kConversionFile, ProgramFolderPath());
    else reader.Read();
    for (const std::string_view stored : lines) clip.m_lines.emplace_back(stored);
    clip.m_blockType = clip.m_lines.empty() ? 0 : document::kCharBlock;
    return static_cast<int>(clip.m_lines.size());
  }
  const bool unicode = kind == kClipboardUnicodeText;
  // Stands before the clearing below, so a table import leaves the block clipboard as it was.
  if (line >= 0) return ImportTableRows(doc, data, unicode, line, big5);
  CEFADDoc::ClearBlockClipboard();
  const textcore::CodeConvTable table = big5 ? LoadBig5Table() : textcore::CodeConvTable();
  std::string text;
  for (int r; (r = ReadTextLine(text, unicode ? 400 : 200, data, unicode)) >= 0;)
    AddImportedLine(clip, text, r == 1, &table);
  // Text that held no line leaves nothing to paste.
  clip.m_blockType = clip.m_lines.empty() ? 0 : document::kCharBlock;
  return static_cast<int>(clip.m_lines.size());
}

int ReadClipboardTableRows(CEFADDoc& doc, int line) {
  int rows = 0;
  // A negative line would select the import into the block clipboard, so it is raised to 0 to make
  // sure rows are inserted.
  ReadClipboardInto(doc, line < 0 ? 0 : line, true, false, &rows);
  return rows;
}

namespace {

// An object of the document that a pasted copy equals: the same class, the
// same size and the same content whatever its place, flags, id and layer.
bool SameObject(pageview::CBaseCom& existing, pageview::CBaseCom& copy) {
  return existing.GetTypeCode() == copy.GetTypeCode() && existing.m_rect.Width() == copy.m_rect.Width() &&
         existing.m_rect.Height() == copy.m_rect.Height() && pageview::ArePageObjectsEqual(copy, existing);
}

}  // namespace

int PasteBlockWithObjects(CEFADDoc& doc, int& line, int& column, bool textOnly) {
  document::BlockClipboard& clip = document::TheBlockClipboard();
  // Has to come first: the loop below finds and remaps objects by id, which is of use only when
  // each id names one object.
  doc.MakeObjectIdsUnique();
  std::vector<std::uint16_t> oldIds, newIds;
  for (std::unique_ptr<pageview::CBaseCom>& entry : clip.m_objects) {
    if (!entry) continue;
    // The document gets a clone, so the clipboard keeps its own object for another paste.
    std::unique_ptr<textcore::CObject> clone = textcore::CloneObject(*entry);
    auto* object = dynamic_cast<pageview::CBaseCom*>(clone.get());
    if (!object) continue;
    clone.release();
    std::unique_ptr<pageview::CBaseCom> copy(object);
    const int oldId = entry->m_id;
    int newId = 0;
    for (const auto& existing : doc.m_objects)
      if (existing && SameObject(*existing, *copy)) {
        // An equal object already in the document is reused: nothing is added or recorded, and the
        // pasted anchor will name the existing one.
        newId = existing->m_id;
        break;
      }
    if (newId == 0) {
      // Id 0 asks for a fresh one; the id given is read back from the added object below.
      copy->m_id = 0;
      // Recorded before the move, after which `copy` no longer holds the object.
      doc.RecordObjectInsertion(*copy);
      const int index = doc.AddPageObject(std::move(copy));
      pageview::CBaseCom* added = doc.m_objects[static_cast<std::size_t>(index)].get();
      newId = added->m_id;
      // A copy carries a text box's lines, not their layout.
      if (pageview::CTextBox* box = pageview::AsTextBox(added)) doc.LayOutTextBox(*box);
    }
    // The two lists run in parallel: entry k of one is replaced by entry k of the other.
    oldIds.push_back(static_cast<std::uint16_t>(oldId));
    newIds.push_back(static_cast<std::uint16_t>(newId));
    entry->m_id = newId;
  }
  // Embedded items copied with the block come back from the copy file.
  doc.PasteItemsFromCopyFile(oldIds, newIds);
  // Done before the insertion, so that the anchors entering the document already carry ids valid
  // there.
  document::RemapObjectIdsInClipboard(clip.m_lines, oldIds, newIds, true);
  const int result = InsertBlock(doc, line, column, true, textOnly, true, true);
  document::RemapObjectIdsInClipboard(clip.m_lines, newIds, oldIds, false);
  return result;
}

void InstallClipboardExchange() {
  // A reader that is already installed stays, so repeated calls change nothing.
  if (!TheClipboardRowReader()) TheClipboardRowReader() = ReadClipboardTableRows;
}

}  // namespace editing
