#include "tools/command_walk/print_checks.h"

#include <algorithm>
#include <optional>

#include "document/efad_doc.h"
#include "pageobjects/base_com.h"
#include "pageobjects/group.h"
#include "pageobjects/object_text.h"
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

}  // namespace

QString LettersAndDigits(const QString& text) {
  QString out;
  for (QChar ch : text)
    if (ch.isLetterOrNumber() || IsTableLineCharacter(ch)) out += ch;
  return out;
}

namespace {

// The text's units each made UTF-8 on its own, as the program draws them: a
// pair no character stands for stays one unit, where a converter of the
// whole text would take its second byte for the first of the next pair.
QString UnitsAsText(std::string_view gbk) {
  std::string out;
  for (std::size_t k = 0; k < gbk.size();) {
    const std::size_t n = std::min(textcore::UnitLength(gbk, k), gbk.size() - k);
    out += platform::GbkToUtf8(gbk.substr(k, n));
    k += n;
  }
  return QString::fromStdString(out);
}

}  // namespace

std::vector<QString> PrintedLetters(document::CEFADDoc& doc, int paperWidth, std::vector<bool>* squeezed,
                                    std::vector<bool>* movedBack) {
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
      int narrow = 0, cells = 0;
      bool back = false;
      int lastX = 0;
      bool anyBefore = false;
      const auto& all = engine->Cells();
      for (std::size_t c = 0; c < all.size(); ++c) {
        const textcore::LineCell& cell = all[c];
        if (cell.column < text.size() && text[cell.column] != ' ' && prints[cell.column]) {
          if (anyBefore && cell.x < lastX) back = true;
          lastX = cell.x;
          anyBefore = true;
        }
        // A line squeezed into the text area overlaps its characters: each
        // takes no more than its advance.
        int right = cell.Right();
        if (c + 1 < all.size() && all[c + 1].x > cell.x) right = std::min(right, all[c + 1].x);
        else if (c > 0 && cell.x > all[c - 1].x) right = std::min(right, cell.x + (cell.x - all[c - 1].x));
        if (cell.column < text.size() && textcore::DotsToTenthMm(right) <= room) onPaper[cell.column] = true;
        if (cell.height > 0 && c + 1 < all.size() && cell.column < text.size() && text[cell.column] != ' ') {
          ++cells;
          if ((all[c + 1].x - cell.x) * 4 < cell.height) ++narrow;
        }
      }
      if (squeezed) squeezed->push_back(cells > 0 && narrow * 2 > cells);
      if (movedBack) movedBack->push_back(back);
    } else {
      if (squeezed) squeezed->push_back(false);
      if (movedBack) movedBack->push_back(false);
    }
    std::string shown;
    for (std::size_t k = 0; k < text.size();) {
      const std::size_t n = std::min(textcore::UnitLength(text, k), text.size() - k);
      if (prints[k] && onPaper[k]) shown.append(text.substr(k, n));
      k += n;
    }
    out.push_back(LettersAndDigits(UnitsAsText(shown)));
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

namespace {

// Each letter of `want` once on `page` from `from` on, in whatever order:
// the end of the last one taken (at least `from`), or -1 when one is
// missing; the places taken marked in `taken` when given.
qsizetype TakeLetters(const QString& want, const QString& page, qsizetype from, std::vector<bool>* taken) {
  std::vector<bool> used(static_cast<std::size_t>(page.size()), false);
  qsizetype end = from;
  for (QChar ch : want) {
    qsizetype k = from;
    while (k < page.size() && (page[k] != ch || used[static_cast<std::size_t>(k)])) ++k;
    if (k >= page.size()) return -1;
    used[static_cast<std::size_t>(k)] = true;
    end = std::max(end, k + 1);
  }
  if (taken)
    for (qsizetype k = from; k < end; ++k)
      if (used[static_cast<std::size_t>(k)]) (*taken)[static_cast<std::size_t>(k)] = true;
  return end;
}

// Where a page's letters were taken by its lines: each line found after the
// one before it. -1 when all were found, else the first line missing.
int TakeLines(const std::vector<int>& lines, const PrintedText& text, const QString& page, std::vector<bool>* taken) {
  const auto flagged = [](const std::vector<bool>& flags, int line) {
    return static_cast<std::size_t>(line) < flags.size() && flags[static_cast<std::size_t>(line)];
  };
  qsizetype at = 0;
  for (int line : lines) {
    const QString& want = text.lines[static_cast<std::size_t>(line)];
    if (want.isEmpty()) continue;
    const qsizetype found = page.indexOf(want, at);
    if (found < 0 && flagged(text.movedBack, line)) {
      // Characters printed back over others: each letter once anywhere on
      // the page, and the next line looked for where this one began.
      if (TakeLetters(want, page, 0, taken) < 0) return line;
      continue;
    }
    if (found < 0 && flagged(text.squeezed, line)) {
      // Overlapping characters: the page holds each of the line's letters
      // after the line before, in whatever order; they are taken from there.
      const qsizetype end = TakeLetters(want, page, at, taken);
      if (end < 0) return line;
      at = end;
      continue;
    }
    if (found < 0) return line;
    if (taken)
      for (qsizetype k = found; k < found + want.size(); ++k) (*taken)[static_cast<std::size_t>(k)] = true;
    at = found + want.size();
  }
  return -1;
}

// The texts a page object draws: a text box's lines, a shape's strings, a
// group's members'.
void AddObjectText(const pageview::CBaseCom& object, const std::function<void(std::string_view)>& add) {
  if (const auto* text = dynamic_cast<const pageview::ObjectText*>(&object))
    if (const std::vector<std::string>* lines = text->TextBoxLines())
      for (const std::string& line : *lines) add(line);
  int length = 0;
  if (const std::uint8_t* bytes = object.GetPropertyBlob(pageview::kPropertyShapeTexts, length); bytes && length > 0)
    add(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  if (const auto* group = dynamic_cast<const pageview::CCmbObj*>(&object))
    for (const auto& member : group->m_members)
      if (member) AddObjectText(*member, add);
}

// The first letter outside the lines that the document holds nowhere, with
// a few letters around it; empty when there is none.
std::string StrayText(const std::vector<int>& lines, const PrintedText& text, const QString& page) {
  std::vector<bool> taken(static_cast<std::size_t>(page.size()), false);
  TakeLines(lines, text, page, &taken);
  for (qsizetype k = 0; k < page.size(); ++k) {
    const QChar ch = page[k];
    if (taken[static_cast<std::size_t>(k)] || ch.isDigit() || text.anywhere.count(ch.unicode())) continue;
    const qsizetype from = std::max<qsizetype>(0, k - 6);
    std::string shown = "\"";
    shown.append(page.mid(from, k - from).toStdString()).append("[").append(QString(ch).toStdString());
    return shown.append("]").append(page.mid(k + 1, 6).toStdString()).append("\"");
  }
  return {};
}

}  // namespace

PrintedText TextToPrint(document::CEFADDoc& doc, int paperWidth) {
  PrintedText text;
  text.lines = PrintedLetters(doc, paperWidth, &text.squeezed, &text.movedBack);
  auto add = [&text](std::string_view gbk) {
    for (QChar ch : LettersAndDigits(UnitsAsText(gbk))) text.anywhere.insert(ch.unicode());
  };
  for (int i = 0; i < doc.m_lines.GetSize(); ++i) add(doc.m_lines.Text(i));
  for (const auto& object : doc.m_objects)
    if (object) AddObjectText(*object, add);
  // The frame an embedded item is drawn as.
  add(platform::G("OLE对象"));
  return text;
}

std::string ComparePrintedPage(const std::vector<int>& lines, const PrintedText& text, const QString& page,
                               const std::string& where) {
  const int missing = TakeLines(lines, text, page, nullptr);
  if (missing >= 0) {
    const QString& want = text.lines[static_cast<std::size_t>(missing)];
    const QString shown = want.size() > 48 ? want.left(24) + QStringLiteral("...") + want.right(24) : want;
    return "line " + std::to_string(missing) + " \"" + shown.toStdString() + "\" is not in the text of " + where +
           (page.contains(want) ? " after the line before it" : "");
  }
  if (std::string stray = StrayText(lines, text, page); !stray.empty())
    return where + " shows " + stray + ", which the document holds nowhere";
  return {};
}

std::string ComparePrintedPages(const std::vector<std::vector<int>>& linesOfPage, const PrintedText& text,
                                const QStringList& pages, const std::function<QStringList()>& otherOrder) {
  std::optional<QStringList> drawn;
  for (std::size_t p = 0; p < linesOfPage.size(); ++p) {
    const std::vector<int>& lines = linesOfPage[p];
    if (lines.empty()) continue;
    if (p >= static_cast<std::size_t>(pages.size()))
      return "the PDF has " + std::to_string(pages.size()) + " pages, the print " + std::to_string(linesOfPage.size());
    const std::string where = "PDF page " + std::to_string(p + 1);
    const QString& page = pages[static_cast<qsizetype>(p)];
    std::string fault = ComparePrintedPage(lines, text, page, where);
    if (fault.empty()) continue;
    if (!drawn) drawn = otherOrder();
    if (p < static_cast<std::size_t>(drawn->size()) &&
        ComparePrintedPage(lines, text, (*drawn)[static_cast<qsizetype>(p)], where).empty())
      continue;
    return fault;
  }
  return {};
}

QString RecordedLetters(const std::vector<platform::MetaRecord>& records, bool byPlace) {
  // The copy that thickens a bold character is drawn as shapes: no
  // character of the text.
  std::vector<const platform::MetaRecord*> texts;
  for (const platform::MetaRecord& r : records)
    if (r.op == platform::MetaOp::kTextOut && !r.text.empty() && !r.points.empty() && !r.asShapes) texts.push_back(&r);
  if (byPlace)
    std::stable_sort(texts.begin(), texts.end(), [](const platform::MetaRecord* a, const platform::MetaRecord* b) {
      const platform::Point pa = a->points.empty() ? platform::Point{} : a->points[0];
      const platform::Point pb = b->points.empty() ? platform::Point{} : b->points[0];
      return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
  // A text written unseen holds the characters of what was drawn as
  // something else (hollow or filled characters as outlines or masks):
  // letters of the page like any other. Table lines are drawn as rules and
  // their characters written unseen too, which the lines compared with a
  // recorded page leave out.
  QString out;
  for (const platform::MetaRecord* r : texts) {
    QString letters = LettersAndDigits(QString::fromStdString(platform::GbkToUtf8(r->text)));
    if (r->unseen) letters.removeIf(IsTableLineCharacter);
    out += letters;
  }
  return out;
}

std::string CompareRecordedPage(const std::vector<std::vector<int>>& sheets, const PrintedText& text,
                                const QString& drawn, const QString& byPlace, const std::string& where, int* matched) {
  // The sheet shown whole with the most letters (a sheet of empty lines is
  // shown whole on any page).
  int best = -1;
  qsizetype bestLetters = -1;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    if (TakeLines(sheets[s], text, drawn, nullptr) >= 0 && TakeLines(sheets[s], text, byPlace, nullptr) >= 0) continue;
    qsizetype letters = 0;
    for (int line : sheets[s]) letters += text.lines[static_cast<std::size_t>(line)].size();
    if (letters > bestLetters) {
      best = static_cast<int>(s);
      bestLetters = letters;
    }
  }
  if (matched) *matched = best;
  if (best < 0) {
    // The sheet whose lines come nearest: the most of them found in order.
    std::size_t nearest = 0;
    int nearestFound = -1;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
      int found = 0;
      qsizetype at = 0;
      for (int line : sheets[s]) {
        const QString& want = text.lines[static_cast<std::size_t>(line)];
        if (want.isEmpty()) continue;
        const qsizetype k = drawn.indexOf(want, at);
        if (k < 0) break;
        ++found;
        at = k + want.size();
      }
      if (found > nearestFound) {
        nearest = s;
        nearestFound = found;
      }
    }
    if (sheets.empty()) return where + " was printed from a document with no sheet";
    return where + " shows no sheet of the document whole: nearest sheet " + std::to_string(nearest) + ", " +
           ComparePrintedPage(sheets[nearest], text, drawn, where);
  }
  const std::vector<int>& lines = sheets[static_cast<std::size_t>(best)];
  const QString& page = TakeLines(lines, text, drawn, nullptr) < 0 ? drawn : byPlace;
  return ComparePrintedPage(lines, text, page, where);
}

}  // namespace walk
