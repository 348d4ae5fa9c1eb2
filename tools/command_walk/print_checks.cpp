#include "tools/command_walk/print_checks.h"

#include <algorithm>
#include <optional>

#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace walk {
namespace {

// The code that switches printing off (parameter 0xA4) or on (0xA5).
constexpr unsigned char kPrintCodeClass = 0x94;
constexpr unsigned char kPrintOff = 0xA4;
constexpr unsigned char kPrintOn = 0xA5;
// What a character on the paper's edge may take of it.
constexpr int kEdgeTenthMm = 30;

// The first line of `lines` whose letters are not found
// in `text` after the line before them; -1 when all are.
int FirstMissing(const std::vector<int>& lines, const std::vector<QString>& letters, const QString& text) {
  qsizetype at = 0;
  for (int line : lines) {
    const QString& want = letters[static_cast<std::size_t>(line)];
    if (want.isEmpty()) continue;
    const qsizetype found = text.indexOf(want, at);
    if (found < 0) return line;
    at = found + want.size();
  }
  return -1;
}

}  // namespace

QString LettersAndDigits(const QString& text) {
  QString out;
  for (QChar ch : text)
    if (ch.isLetterOrNumber() || (ch.unicode() >= 0x2500 && ch.unicode() <= 0x257F)) out += ch;
  return out;
}

std::vector<QString> PrintedLetters(document::CEFADDoc& doc, int paperWidth) {
  std::vector<QString> out;
  textcore::LineRenderer* engine = doc.MeasuringEngine();
  const document::PageFormat& format = doc.m_pageFormat;
  bool printing = true;
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) {
    const std::string_view text = doc.m_lines.Text(i);
    // Which bytes print, by the codes before them.
    std::vector<bool> prints(text.size() + 1, false);
    for (std::size_t k = 0; k < text.size();) {
      const std::size_t n = std::min(textcore::UnitLength(text, k), text.size() - k);
      if (n == 2 && textcore::IsControlCodeAt(text, k)) {
        char decoded[2];
        textcore::DecodeControlCode(decoded, &text[k]);
        if (static_cast<unsigned char>(decoded[0]) == kPrintCodeClass) {
          if (static_cast<unsigned char>(decoded[1]) == kPrintOff) printing = false;
          if (static_cast<unsigned char>(decoded[1]) == kPrintOn) printing = true;
        }
      } else {
        prints[k] = printing;
      }
      k += n;
    }
    // The characters printed: the page's text is cut at the text area's
    // right edge, and the paper at its own (less the text's left edge, the
    // larger of the two margins where they swap on even pages): a cell's
    // right edge, from the line's left edge, within both.
    std::vector<bool> onPaper(text.size() + 1, true);
    int page = 0;
    if (engine && doc.MeasureLineOnPage(*engine, i, &page)) {
      int left = doc.GetTextAreaRect(page).left;
      if (format.m_mirrorMargins) left += std::max(0, format.m_rightMargin - format.m_leftMargin);
      const int shown = paperWidth > 0 ? std::min(paperWidth, format.m_paperWidth) : format.m_paperWidth;
      const int room = std::min(doc.GetTextAreaSize().cx, shown - left - kEdgeTenthMm);
      std::fill(onPaper.begin(), onPaper.end(), false);
      for (const textcore::LineCell& cell : engine->Cells())
        if (cell.column < text.size() && textcore::DotsToTenthMm(cell.Right()) <= room) onPaper[cell.column] = true;
    }
    std::string shown;
    for (std::size_t k = 0; k < text.size();) {
      const std::size_t n = std::min(textcore::UnitLength(text, k), text.size() - k);
      if (prints[k] && onPaper[k]) shown.append(text.substr(k, n));
      k += n;
    }
    out.push_back(LettersAndDigits(QString::fromStdString(platform::GbkToUtf8(shown))));
  }
  return out;
}

std::vector<std::vector<int>> LinesOfSheets(const document::CEFADDoc& doc) {
  std::vector<std::vector<int>> sheets;
  for (int s = 0; s < doc.GetSheetCount(); ++s) {
    std::vector<int>& lines = sheets.emplace_back();
    for (int slot = 0; slot < 2; ++slot) {
      const int page = doc.GetSheetPage(s, slot);
      if (page < 0 || page >= doc.GetPageCount()) continue;
      const int last = std::min(doc.GetPageLastLine(page), doc.m_lines.GetUpperBound());
      for (int line = doc.m_pages[static_cast<std::size_t>(page)]->m_firstLine; line <= last; ++line)
        lines.push_back(line);
    }
  }
  return sheets;
}

std::string ComparePrintedPages(const std::vector<std::vector<int>>& linesOfPage, const std::vector<QString>& letters,
                                const QStringList& pages, const std::function<QStringList()>& otherOrder) {
  std::optional<QStringList> drawn;
  for (std::size_t p = 0; p < linesOfPage.size(); ++p) {
    const std::vector<int>& lines = linesOfPage[p];
    if (lines.empty()) continue;
    if (p >= static_cast<std::size_t>(pages.size()))
      return "the PDF has " + std::to_string(pages.size()) + " pages, the print " + std::to_string(linesOfPage.size());
    const int missing = FirstMissing(lines, letters, pages[static_cast<qsizetype>(p)]);
    if (missing < 0) continue;
    if (!drawn) drawn = otherOrder();
    if (p < static_cast<std::size_t>(drawn->size()) &&
        FirstMissing(lines, letters, (*drawn)[static_cast<qsizetype>(p)]) < 0)
      continue;
    const bool elsewhere = pages[static_cast<qsizetype>(p)].contains(letters[static_cast<std::size_t>(missing)]);
    return "line " + std::to_string(missing) + " \"" + letters[static_cast<std::size_t>(missing)].toStdString() +
           "\" is not in the text of PDF page " + std::to_string(p + 1) +
           (elsewhere ? " after the line before it" : "");
  }
  return {};
}

}  // namespace walk
