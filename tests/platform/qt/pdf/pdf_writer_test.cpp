// The PDF file a print job writes page by page: the text a reader rebuilds
// is the text drawn (Latin words whole, every character in order, blanks
// between words), every glyph stands where the screen's drawing puts it,
// clips that cut something off stay, lines, rectangles and pictures print,
// no character becomes a picture, and the file is well formed.
#include "platform/qt/pdf/pdf_writer.h"

#include "platform/qt/pdf/pdf_font_file.h"
#include "platform/qt/pdf/pdf_file.h"
#include "platform/qt/pdf/pdf_fonts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "support/pdf_font_programs.h"
#include "support/pdf_readings.h"
#include "support/qt_app.h"
#include "support/tool_output.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> LatinWords(const std::string& text) {
  static const std::regex word("[A-Za-z0-9]+");
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back(it->str());
  return words;
}

// A4 at 600 dots an inch, the PDF printer's page.
platform::PrinterPageCaps A4(bool landscape = false) {
  platform::PrinterPageCaps caps;
  caps.logPixelsX = caps.logPixelsY = 600;
  caps.physicalWidth = caps.horzRes = landscape ? 7016 : 4961;
  caps.physicalHeight = caps.vertRes = landscape ? 4961 : 7016;
  return caps;
}

// 0.1 mm, y downward.
void TenthMm(platform::DeviceContext& dc) {
  dc.SetMapMode(platform::MM_LOMETRIC);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  const platform::Size ext = dc.GetWindowExt();
  dc.SetWindowExt(ext.cx, -ext.cy);
  dc.SetBkMode(platform::TRANSPARENT);
}

using PageDrawing = std::function<void(platform::DeviceContext&, int page)>;

// Writes `pages` pages drawn by `draw` into a PDF file.
void WritePdf(const fs::path& pdf, int pages, const PageDrawing& draw, bool landscape = false) {
  platform::PdfJob job;
  ASSERT_TRUE(job.Open(QString::fromStdString(pdf.string()), QStringLiteral("test")));
  for (int page = 0; page < pages; ++page) {
    platform::DeviceContext* dc = job.StartPage(A4(landscape));
    ASSERT_NE(dc, nullptr);
    TenthMm(*dc);
    draw(*dc, page);
    ASSERT_TRUE(job.EndPage());
  }
  ASSERT_TRUE(job.Close());
}

// The top of the first page as the screen's drawing makes it, at 600 dots
// an inch, in grey.
QImage DrawOnImage(const PageDrawing& draw, int width = 4000) {
  QImage image(width, 2900, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::QtImageDeviceContext dc(image, 600);
    TenthMm(dc);
    draw(dc, 0);
  }
  return image.convertToFormat(QImage::Format_Grayscale8);
}

// Lines of Latin words whose letters stand in cells wider than the letters
// (as the line engine lays out a proportional Western font: a narrow letter
// gets part of the room it lacks), with Chinese characters between, each
// line clipped to its band as the line painter does. The Chinese font is
// narrowed a little, as a fixed cell narrows it; a character after a
// "|" is drawn on its own, as a character with an effect is, and one after
// a "~" in red. A blank ends a run, as the line painter's runs end there.
PageDrawing Lines(const std::vector<std::string>& lines, int pages) {
  return [lines, pages](platform::DeviceContext& dc, int page) {
    platform::FontSpec latin;
    latin.height = -35;
    latin.faceName = "Times New Roman";
    platform::FontSpec chinese = latin;
    chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
    chinese.width = 17;
    int y = 100;
    std::vector<std::string> numbered = lines;
    if (pages > 2) numbered.push_back("page " + std::to_string(page + 1));
    for (const std::string& line : numbered) {
      const int saved = dc.SaveDC();
      // A line marked "cut:" runs on past its clip.
      dc.IntersectClipRect(platform::Rect{90, y - 12, line.rfind("cut:", 0) == 0 ? 700 : 1900, y + 62});
      int x = 100;
      for (std::size_t at = 0; at < line.size();) {
        if (line[at] == ' ') {
          x += 17;
          ++at;
          continue;
        }
        const bool alone = line[at] == '|' || line[at] == '~';
        if (alone) {
          dc.SetTextColor(line[at] == '~' ? platform::RGB(200, 0, 0) : platform::RGB(0, 0, 0));
          ++at;
        }
        if (at == line.size()) break;
        const bool wide = static_cast<unsigned char>(line[at]) >= 0x80;
        std::size_t end = at;
        while (end < line.size() && (static_cast<unsigned char>(line[end]) >= 0x80) == wide && line[end] != '|' &&
               line[end] != '~' && line[end] != ' ' && (!alone || end == at))
          end += wide ? 2 : 1;
        const std::string piece = line.substr(at, end - at);
        dc.SelectFont(wide ? chinese : latin);
        std::vector<int> advances;
        for (std::size_t k = 0; k < piece.size(); k += wide ? 2 : 1) {
          const int natural = dc.GetTextExtent(piece.substr(k, wide ? 2 : 1)).cx;
          // The room a narrow letter gets, and a little for the measuring
          // grid: a tenth of the size and more for the narrowest letters;
          // every third cell a unit wider, as the grid carries fractions.
          advances.push_back((wide ? 37 : natural + (35 - natural) / 5 + 2) + (k % 3 == 1 ? 1 : 0));
        }
        if (alone) {
          dc.TextOut(x, y, piece);
          dc.SetTextColor(platform::RGB(0, 0, 0));
        } else {
          dc.TextOutWithAdvances(x, y, piece, advances);
        }
        for (int a : advances) x += a;
        at = end;
      }
      dc.RestoreDC(saved);
      y += 60;
    }
  };
}

std::string PdfText(const fs::path& pdf) {
  const fs::path txt = fs::path(pdf).replace_extension(".txt");
  const std::string command = "pdftotext -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return ReadBytes(txt);
}

// How many times a piece stands in the text, none overlapping.
std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// The top of the first page at 600 dots an inch, in grey.
QImage RenderFirstPage(const fs::path& pdf, int width = 4000) {
  const fs::path stem = fs::path(pdf).replace_extension("");
  const std::string command = "pdftoppm -r 600 -gray -f 1 -l 1 -x 0 -y 0 -W " + std::to_string(width) +
                              " -H 2900 -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return QImage(QString::fromStdString(stem.string() + ".pgm"));
}

// The dots of solid ink in `from` with no ink within `reach` dots in `in`;
// `ink` counts the dots of solid ink.
int Strays(const QImage& from, const QImage& in, int& ink, int reach = 1) {
  int stray = 0;
  for (int y = reach; y + reach < from.height(); ++y) {
    for (int x = reach; x + reach < from.width(); ++x) {
      if (qGray(from.pixel(x, y)) >= 64) continue;
      ++ink;
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; ++dy)
        for (int dx = -reach; dx <= reach && !near; ++dx) near = qGray(in.pixel(x + dx, y + dy)) < 160;
      stray += !near;
    }
  }
  return stray;
}

// The content of a PDF file's pages as qpdf writes them out plain, one
// after the other; empty without qpdf.
std::string PageContents(const fs::path& pdf) {
  if (!Have("qpdf")) return {};
  const fs::path plain = fs::path(pdf).replace_extension(".qdf.pdf");
  const std::string command =
      "qpdf --qdf --object-streams=disable '" + pdf.string() + "' '" + plain.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  const std::string file = ReadBytes(plain);
  std::string contents;
  for (std::size_t at = file.find("%% Contents for page"); at != std::string::npos;
       at = file.find("%% Contents for page", at + 1)) {
    const std::size_t begin = file.find("stream\n", at);
    const std::size_t end = begin == std::string::npos ? begin : file.find("endstream", begin);
    if (end == std::string::npos) break;
    contents.append(file, begin + 7, end - begin - 7);
  }
  return contents;
}

// The moves of the pen inside the strings of text of a PDF file's pages
// (the numbers of its TJ arrays).
int PenMoves(const fs::path& pdf) {
  const std::string file = PageContents(pdf);
  // Numbers between '[' and "]TJ", past the strings (<hex> or (literal)).
  int moves = 0;
  int inArray = -1;  // the numbers of the array being read; -1 outside
  for (std::size_t k = 0; k < file.size(); ++k) {
    const char c = file[k];
    if (c == '[') {
      inArray = 0;
    } else if (inArray < 0) {
      continue;
    } else if (c == '<') {
      k = file.find('>', k);
      if (k == std::string::npos) break;
    } else if (c == '(') {
      for (int depth = 1; depth > 0 && ++k < file.size();) {
        if (file[k] == '\\') ++k;
        else if (file[k] == '(') ++depth;
        else if (file[k] == ')') --depth;
      }
    } else if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
      ++inArray;
      while (k + 1 < file.size() && (file[k + 1] == '.' || (file[k + 1] >= '0' && file[k + 1] <= '9'))) ++k;
    } else if (c == ']') {
      std::size_t next = k + 1;
      while (next < file.size() && std::isspace(static_cast<unsigned char>(file[next]))) ++next;
      if (file.compare(next, 2, "TJ") == 0) moves += inArray;
      inArray = -1;
    }
  }
  return moves;
}

// How many times a PDF file's pages set where the next text stands (Td,
// Tm).
int TextPlacings(const fs::path& pdf) {
  const std::string file = PageContents(pdf);
  int placings = 0;
  for (std::size_t k = 1; k + 2 <= file.size(); ++k) {
    if (file[k] != 'T' || (file[k + 1] != 'd' && file[k + 1] != 'm')) continue;
    const bool alone =
        std::isspace(static_cast<unsigned char>(file[k - 1])) &&
        (k + 2 == file.size() || std::isspace(static_cast<unsigned char>(file[k + 2])) || file[k + 2] == '[');
    placings += alone;
  }
  return placings;
}

// The first page of `pdf` as poppler renders it beside the same drawing on
// the screen, both `width` dots across; `comparable` when both were made and
// are of one size.
struct PrintedBesideShown {
  QImage printed;
  QImage shown;
  bool comparable = false;
};
PrintedBesideShown RenderBeside(const fs::path& pdf, const PageDrawing& draw, int width = 4000) {
  PrintedBesideShown pair{RenderFirstPage(pdf, width), DrawOnImage(draw, width)};
  pair.comparable = !pair.printed.isNull() && pair.printed.size() == pair.shown.size();
  EXPECT_TRUE(pair.comparable) << pdf << " renders at " << pair.printed.width() << "x" << pair.printed.height()
                               << ", the screen's drawing is " << pair.shown.width() << "x" << pair.shown.height();
  return pair;
}

// Each picture's ink has ink of the other within `reach` dots, but for one
// dot in `perStray`; gives back the first picture's ink.
int ExpectInkAlike(const QImage& a, const QImage& b, int reach, int perStray) {
  int ink = 0;
  const int strays = Strays(a, b, ink, reach);
  EXPECT_LE(strays, ink / perStray);
  int inkB = 0;
  const int straysB = Strays(b, a, inkB, reach);
  EXPECT_LE(straysB, inkB / perStray);
  return ink;
}

// The pictures of a PDF file as pdfimages lists them: one line each.
QStringList Images(const fs::path& pdf) {
  const QString list = efadtest::ToolOutput("pdfimages", {"-list", QString::fromStdString(pdf.string())});
  return list.split('\n', Qt::SkipEmptyParts).mid(2);
}

// qpdf's check where it is installed, else pdfinfo without complaints.
void ExpectWellFormed(const fs::path& pdf) {
  if (Have("qpdf")) {
    const std::string command = "qpdf --check '" + pdf.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << pdf;
  } else if (Have("pdfinfo")) {
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>&1 >/dev/null | grep -q .";
    EXPECT_NE(std::system(command.c_str()), 0) << pdf;
  }
}

fs::path Folder() {
  const fs::path dir = fs::path(EFAD_TEST_BINARY_DIR) / "pdf_writer";
  fs::create_directories(dir);
  return dir;
}

const std::vector<std::string> kLines = {
    "\"Report-Msgid-Bugs-To: bug-coreutils@gnu.org\\n\"",
    "\"Project-Id-Version: coreutils 9.1-pre1\\n\"",
    "\xD6\xD0\xCE\xC4 Language-Team: Chinese (simplified) \xB1\xED\xB8\xF1",
    "\xD6\xD0|\xA3\xBA\xCE\xC4 ~A b words \xB1\xED~\xB8\xF1|\xA1\xA3",
    "\"Plural-Forms: nplurals=1; plural=0;\\n\"",
    "minimum illicit filling million lilliput",
    "12.5% of /usr/share is well-known re-entrant text",
};

TEST(PdfWriter, WordsComeBackWholeAndEveryCharacterStandsWhereTheScreenDrawsIt) {
  if (!Have("pdftotext") || !Have("pdftoppm")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  const fs::path pdf = Folder() / "words.pdf";
  WritePdf(pdf, 2, Lines(kLines, 2));
  ExpectWellFormed(pdf);
  std::vector<std::string> expected;
  for (int page = 0; page < 2; ++page)
    for (const std::string& line : kLines)
      for (const std::string& w : LatinWords(line)) expected.push_back(w);
  const std::string text = PdfText(pdf);
  EXPECT_EQ(LatinWords(text), expected) << text;
  EXPECT_NE(text.find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos) << text;  // 中文
  // Blanks between words come back as blanks, and nothing else does.
  for (const char* piece : {"12.5% of /usr/share is well-known re-entrant text", "minimum illicit filling",
                            "Project-Id-Version: coreutils 9.1-pre1"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  EXPECT_TRUE(Images(pdf).isEmpty());

  // The page looks as the screen's drawing: every glyph where it was, to a
  // dot (the file leaves a character up to 1.2 dots off its place rather
  // than write an adjustment for it), and renderers' edges (sub-pixel
  // steps, hinting) may fall a dot apart: solid ink has ink within two dots
  // in the other picture, and no more.
  const auto [a, b, comparable] = RenderBeside(pdf, Lines(kLines, 2));
  ASSERT_TRUE(comparable);
  const int ink = ExpectInkAlike(a, b, 2, 500);
  EXPECT_GT(ink, 2000);
}

// A long word whose letters step by cells the layout measures in printer
// dots and places on whole tenths of a millimetre, so that a letter's step
// jitters by a tenth of a millimetre about its true step: the file moves
// the pen for few of its letters, and the last letters stand where the
// screen draws them as the first do (the small offsets left in place do
// not add up along the word), and the word comes back whole.
TEST(PdfWriter, ALongWordWhoseStepJittersTakesFewMovesAndEndsInPlace) {
  if (!Have("pdftotext") || !Have("pdftoppm") || !Have("qpdf")) GTEST_SKIP() << "poppler's tools or qpdf missing";
  efadtest::EnsureQtApp();
  std::string word;
  for (int k = 0; k < 200; ++k) word += static_cast<char>('a' + (k * 7) % 26);
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    platform::FontSpec latin;
    latin.height = -20;
    latin.faceName = "Liberation Serif";
    dc.SelectFont(latin);
    // Each letter's cell in printer dots (600 an inch), a little wider than
    // the letter; the steps on whole tenths of a millimetre carry the rest.
    std::vector<int> advances;
    double carried = 0;
    for (char c : word) {
      const int dots = static_cast<int>(std::lround(dc.GetTextExtent(std::string(1, c)).cx * 600 / 254.0)) + 3;
      const double exact = dots * 254 / 600.0 + carried;
      advances.push_back(static_cast<int>(exact));
      carried = exact - advances.back();
    }
    for (int line = 0; line < 4; ++line) dc.TextOutWithAdvances(100, 100 + 60 * line, word, advances);
  };
  const fs::path pdf = Folder() / "long_word.pdf";
  WritePdf(pdf, 1, draw, true);
  ExpectWellFormed(pdf);
  EXPECT_EQ(LatinWords(PdfText(pdf)), std::vector<std::string>(4, word));
  // A move for one letter in ten at most (a move for each step that
  // jitters would be one for every second or third letter).
  const int moves = PenMoves(pdf);
  EXPECT_LE(moves, 4 * 200 / 10);

  constexpr int kWidth = 7000;
  const auto [a, b, comparable] = RenderBeside(pdf, draw, kWidth);
  ASSERT_TRUE(comparable);
  // The whole word, and its last letters alone.
  ExpectInkAlike(a, b, 2, 500);
  int right = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (qGray(b.pixel(x, y)) < 64) right = std::max(right, x);
  ASSERT_GT(right, 4000);
  const QRect end(right - 300, 0, 310, b.height());
  const int ink = ExpectInkAlike(a.copy(end), b.copy(end), 2, 500);
  EXPECT_GT(ink, 1000);
}

// Chinese characters, each shown once on a page, in cells of one width
// that the layout measures in printer dots and places on whole tenths of a
// millimetre: each takes the cell, the step the face's characters share,
// as its advance, not the one step the page shows it by, so that on the
// next page, where each stands in another place of the same cells, the
// file moves the pen for few of them; every character stands where the
// screen draws it.
TEST(PdfWriter, ChineseCharactersShownOnceStepByTheirFacesCell) {
  if (!Have("pdftotext") || !Have("pdftoppm") || !Have("qpdf")) GTEST_SKIP() << "poppler's tools or qpdf missing";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  // Rows B0 to B5 of the code page, 40 characters a line; the second page
  // has each line backwards.
  std::vector<std::string> lines[2];
  std::string expected;
  for (int row = 0xB0; row <= 0xB5; ++row) {
    for (int cell = 0xA1; cell + 40 <= 0xFF; cell += 40) {
      std::string line, backwards;
      for (int k = 0; k < 40; ++k) {
        line += {static_cast<char>(row), static_cast<char>(cell + k)};
        backwards += {static_cast<char>(row), static_cast<char>(cell + 39 - k)};
      }
      lines[0].push_back(line);
      lines[1].push_back(backwards);
    }
  }
  for (const auto& page : lines)
    for (const std::string& line : page) expected += platform::GbkToUtf8(line);
  const PageDrawing draw = [&](platform::DeviceContext& dc, int page) {
    platform::FontSpec chinese;
    chinese.height = -35;
    chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
    dc.SelectFont(chinese);
    int y = 100;
    for (const std::string& line : lines[page]) {
      // A cell of 88 printer dots (600 an inch) a character.
      std::vector<int> advances;
      double carried = 0;
      for (int k = 0; k < 40; ++k) {
        const double exact = 88 * 254 / 600.0 + carried;
        advances.push_back(static_cast<int>(exact));
        carried = exact - advances.back();
      }
      dc.TextOutWithAdvances(100, y, line, advances);
      y += 50;
    }
  };
  const fs::path pdf = Folder() / "chinese_cells.pdf";
  WritePdf(pdf, 2, draw);
  ExpectWellFormed(pdf);
  std::string text;
  for (char c : PdfText(pdf))
    if (c != ' ' && c != '\n' && c != '\f') text += c;
  EXPECT_EQ(text, expected);
  // A move for one character in ten at most.
  EXPECT_LE(PenMoves(pdf), 2 * static_cast<int>(lines[0].size()) * 40 / 10);
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  EXPECT_GT(ExpectInkAlike(a, b, 2, 500), 10000);
}

// Lines of Chinese characters and Latin words one after the other, the
// Latin ones on a baseline of their own: each piece goes on from where the
// last one left the pen (raised or lowered to its baseline), so that the
// file places the text once a line; every glyph stands where the screen
// draws it and the text comes back.
TEST(PdfWriter, PiecesOfALineGoOnFromTheLastPiece) {
  if (!Have("pdftotext") || !Have("pdftoppm") || !Have("qpdf")) GTEST_SKIP() << "poppler's tools or qpdf missing";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  const std::string chinese[] = {"\xD6\xD0\xCE\xC4", "\xB1\xED\xB8\xF1", "\xCA\xFD\xBE\xDD"};  // 中文 表格 数据
  const std::string latin[] = {"Report", "bugs", "to", "coreutils", "9.1", "x-y"};
  std::vector<std::string> lines;
  std::vector<std::string> words;
  for (int n = 0; n < 12; ++n) {
    std::string line;
    for (int k = 0; k < 6; ++k) {
      line += chinese[(n + k) % 3];
      line += latin[(n + k) % 6];
      for (const std::string& w : LatinWords(latin[(n + k) % 6])) words.push_back(w);
    }
    lines.push_back(line);
  }
  const fs::path pdf = Folder() / "pieces.pdf";
  WritePdf(pdf, 1, Lines(lines, 1));
  ExpectWellFormed(pdf);
  const std::string text = PdfText(pdf);
  EXPECT_EQ(LatinWords(text), words) << text;
  EXPECT_NE(text.find("\xE8\xA1\xA8\xE6\xA0\xBC"), std::string::npos) << text;  // 表格
  // Once a line, and a few more at most (a piece after a letter whose
  // advance the page has not told yet).
  EXPECT_LE(TextPlacings(pdf), static_cast<int>(lines.size()) * 3 / 2);
  const auto [a, b, comparable] = RenderBeside(pdf, Lines(lines, 1));
  ASSERT_TRUE(comparable);
  EXPECT_GT(ExpectInkAlike(a, b, 2, 500), 5000);
}

// Latin text goes one byte a glyph (its glyphs are the face's first 256),
// and a piece with a glyph further on in the face two bytes a glyph: the
// text of both comes back.
TEST(PdfWriter, LatinLettersTakeOneByteEach) {
  if (!Have("pdftotext") || !Have("qpdf")) GTEST_SKIP() << "poppler's tools or qpdf missing";
  efadtest::EnsureQtApp();
  const std::vector<std::string> lines = {"The quick brown fox jumps over the lazy dog 0123456789",
                                          "alpha \xA6\xC1 beta \xA6\xC2 pi \xA6\xD0"};  // α β π
  const fs::path pdf = Folder() / "one_byte.pdf";
  WritePdf(pdf, 2, [&](platform::DeviceContext& dc, int page) {
    platform::FontSpec latin;
    latin.height = -35;
    latin.faceName = "Liberation Serif";
    dc.SelectFont(latin);
    int x = 100;
    const std::string& line = lines[static_cast<std::size_t>(page)];
    for (std::size_t at = 0; at < line.size();) {
      std::size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(at, end - at);
      std::vector<int> advances;
      for (std::size_t k = 0; k < word.size(); k += static_cast<unsigned char>(word[k]) >= 0x80 ? 2 : 1)
        advances.push_back(dc.GetTextExtent(word.substr(k, static_cast<unsigned char>(word[k]) >= 0x80 ? 2 : 1)).cx +
                           2);
      dc.TextOutWithAdvances(x, 100, word, advances);
      for (int a : advances) x += a;
      x += 17;
      at = end + 1;
    }
  });
  ExpectWellFormed(pdf);
  std::string text;
  for (char c : PdfText(pdf))
    if (c != ' ' && c != '\n' && c != '\f') text += c;
  std::string expected;
  for (const std::string& line : lines)
    for (char c : platform::GbkToUtf8(line))
      if (c != ' ') expected += c;
  EXPECT_EQ(text, expected);
  // The first page's strings: a byte a letter.
  const std::string contents = PageContents(pdf);
  const std::size_t second = contents.find("BT", contents.find("ET"));
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < second; ++at) {
    if (contents[at] == '<') {
      const std::size_t end = contents.find('>', at);
      bytes += (end - at - 1) / 2;
      at = end;
    } else if (contents[at] == '(') {
      for (++at; at < second && contents[at] != ')'; ++at) {
        if (contents[at] == '\\' && ++at < second && contents[at] >= '0' && contents[at] <= '7')
          while (at + 1 < second && contents[at + 1] >= '0' && contents[at + 1] <= '7') ++at;
        ++bytes;
      }
    }
  }
  // A byte a character, the blanks between the words too.
  EXPECT_EQ(bytes, lines[0].size());
}

// The compact codes a font's strings show its glyphs by, in the order they
// are numbered: single bytes first (none a string escapes), then two bytes,
// then three.
TEST(PdfWriter, CompactCodesRunFromOneByteToThree) {
  struct Case {
    std::uint32_t n;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {0, {0x01}},
      {11, {0x0C}},
      {12, {0x0E}},
      {38, {0x2A}},
      {85, {0x59}},
      {186, {0xBF}},
      {187, {0xC0, 0x00}},
      {187 + 0x28, {0xC0, 0x28}},
      {187 + 0x3EFF, {0xFE, 0xFF}},
      {187 + 0x3F00, {0xFF, 0x00, 0x00}},
      {187 + 0x3F00 + 0xFFFF, {0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    unsigned char bytes[3] = {};
    const int count = platform::pdf::CompactCodeBytes(c.n, bytes);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + count), c.bytes) << c.n;
  }
  // Every single byte but 00 and those a string escapes, each once.
  std::vector<bool> seen(256, false);
  for (std::uint32_t n = 0; n < 187; ++n) {
    unsigned char bytes[3] = {};
    ASSERT_EQ(platform::pdf::CompactCodeBytes(n, bytes), 1);
    EXPECT_FALSE(seen[bytes[0]]) << n;
    seen[bytes[0]] = true;
    EXPECT_TRUE(bytes[0] != 0 && bytes[0] != '(' && bytes[0] != ')' && bytes[0] != '\\' && bytes[0] != '\r') << n;
  }
}

// Hundreds of Chinese characters and Latin words over two pages: the
// strings show the glyphs by compact codes of one byte and, past the
// first 187 glyphs of a face, of two (some of whose bytes a string
// escapes); every reader reads the text back whole and in order, and
// MuPDF's search finds words shown by codes of either length.
TEST(PdfWriter, GlyphsShownByCompactCodesReadBackInEveryReader) {
  if (!Have("pdftotext") || !Have("qpdf")) GTEST_SKIP() << "poppler's tools or qpdf missing";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  // Rows B0 to B5 of the code page, 40 characters a line, a Latin word
  // after each line's first ten.
  std::vector<std::string> lines;
  std::string expected;
  for (int row = 0xB0; row <= 0xB5; ++row) {
    for (int cell = 0xA1; cell + 40 <= 0xFF; cell += 40) {
      std::string line;
      for (int k = 0; k < 40; ++k) {
        line += {static_cast<char>(row), static_cast<char>(cell + k)};
        if (k == 9) line += " Word" + std::to_string(row * 256 + cell) + " ";
      }
      lines.push_back(line);
      expected += platform::GbkToUtf8(line);
    }
  }
  const fs::path pdf = Folder() / "compact_codes.pdf";
  WritePdf(pdf, 2, Lines(lines, 2));
  ExpectWellFormed(pdf);
  auto squeezed = [](const std::string& text) {
    std::string out;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
  };
  for (const auto& [reader, text] : efadtest::PdfReadings(pdf)) {
    EXPECT_EQ(squeezed(text.toStdString()), squeezed(expected + expected)) << reader;
    EXPECT_EQ(LatinWords(text.toStdString()), LatinWords(expected + expected)) << reader;
  }
  // 啊阿埃 (the first glyphs shown), 场尝常 (past the first 187), and a
  // Latin word.
  const std::vector<std::string> searched = {"\xE5\x95\x8A\xE9\x98\xBF\xE5\x9F\x83",
                                             "\xE5\x9C\xBA\xE5\xB0\x9D\xE5\xB8\xB8", "Word45217"};
  const std::vector<int> finds = efadtest::MuPdfFinds(pdf, searched);
  if (!finds.empty()) {
    EXPECT_EQ(finds, std::vector<int>(searched.size(), 2));
  }
}

// A letter that a page shows only before a blank keeps its advance open
// until a page shows it stepping to a letter: its later uses inside words
// come back whole, with no blank where it steps wider than its own
// advance.
TEST(PdfWriter, ALetterFirstShownBeforeABlankStepsAsInsideWords) {
  if (!Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const std::vector<std::vector<std::string>> pages = {{"abc7 xyz", "de7 uvw"}, {"x0177y 2147483647 0777 a7b7c7d7e"}};
  const fs::path pdf = Folder() / "open_advance.pdf";
  WritePdf(pdf, 2, [&](platform::DeviceContext& dc, int page) {
    platform::FontSpec latin;
    latin.height = -35;
    latin.faceName = "Liberation Serif";
    dc.SelectFont(latin);
    int y = 100;
    for (const std::string& line : pages[static_cast<std::size_t>(page)]) {
      int x = 100;
      for (std::size_t at = 0; at < line.size();) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(at, end - at);
        // Cells wider than the letters by a good part of a blank.
        std::vector<int> advances;
        for (char c : word) advances.push_back(dc.GetTextExtent(std::string(1, c)).cx + 7);
        dc.TextOutWithAdvances(x, y, word, advances);
        for (int a : advances) x += a;
        x += 17;
        at = end + 1;
      }
      y += 60;
    }
  });
  std::vector<std::string> expected;
  for (const auto& lines : pages)
    for (const std::string& line : lines)
      for (const std::string& w : LatinWords(line)) expected.push_back(w);
  const std::string text = PdfText(pdf);
  EXPECT_EQ(LatinWords(text), expected) << text;
}

// A clip that cuts text off stays where the clips that cut nothing go: the
// text past it stays unseen.
TEST(PdfWriter, ClipsThatCutTextOffStay) {
  if (!Have("pdftoppm")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const fs::path pdf = Folder() / "cut_off.pdf";
  const std::vector<std::string> lines = {"whole", "cut: a line that runs on past the edge of its clip", "whole again"};
  WritePdf(pdf, 1, Lines(lines, 1));
  const auto [a, b, comparable] = RenderBeside(pdf, Lines(lines, 1));
  ASSERT_TRUE(comparable);
  const int ink = ExpectInkAlike(a, b, 2, 500);
  EXPECT_GT(ink, 200);
  // Past the clip's edge (x 700, 0.1 mm) nothing shows.
  int past = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 1700; x < a.width(); ++x) past += qGray(a.pixel(x, y)) < 128;
  EXPECT_EQ(past, 0);
}

// Each page comes in its place.
// The file's streams, written one after another into the buffer the file
// keeps for them: small, then larger than the room it keeps, then small
// and middling again; each reads back whole through zlib's inflate, and
// its length is the bytes that stand there.
// Every writer of the content's whole numbers spells them as the standard
// conversion does, at each change in the count of digit pairs and at both
// ends of the range.
TEST(PdfFile, WholeNumbersSpelledAsTheStandardConversionDoes) {
  constexpr long long kMin = std::numeric_limits<long long>::min();
  constexpr long long kMax = std::numeric_limits<long long>::max();
  for (const long long v : {0LL, 7LL, 9LL, 10LL, 99LL, 100LL, 999LL, 1000LL, 9999LL, 10000LL, 123456789LL, -1LL,
                            -10LL, -100LL, -9999LL, -10000LL, -987654321LL, kMax, kMin, kMin + 1}) {
    char expected[32];
    const auto r = std::to_chars(expected, expected + sizeof expected, v);
    const std::string want(expected, r.ptr);
    std::string appended = "x";
    platform::pdf::AppendInt(appended, v);
    EXPECT_EQ(appended, "x" + want) << v;
    char room[platform::pdf::kIntRoom];
    char* const end = room + sizeof room;
    EXPECT_EQ(std::string(platform::pdf::WriteIntBefore(end, v), end), want) << v;
  }
}

TEST(PdfFile, StreamsOfEverySizeReadBackWhole) {
  std::mt19937 random(99);
  auto noise = [&](std::size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
  };
  const std::vector<std::string> streams = {
      "BT /F1 12 Tf (a) Tj ET", noise(5u << 20), std::string(300000, 'q'), "", noise(70000), "0 0 m 10 10 l S"};
  const fs::path path = fs::temp_directory_path() / "efad_pdf_file_streams.pdf";
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    platform::pdf::PdfFile file;
    ASSERT_TRUE(file.Open(fileno(out)));
    std::fclose(out);
    for (const std::string& data : streams) file.Stream(file.Reserve(), "", data);
    const int root = file.Reserve();
    file.Object(root, "<</Type/Catalog>>");
    const int info = file.Reserve();
    file.Object(info, "<<>>");
    ASSERT_TRUE(file.Finish(root, info));  // and closes the file
  }
  const std::string bytes = ReadBytes(path);
  fs::remove(path);
  std::size_t at = 0;
  for (const std::string& data : streams) {
    SCOPED_TRACE(data.size());
    const std::string head = "<</Length ";
    at = bytes.find(head, at);
    ASSERT_NE(at, std::string::npos);
    at += head.size();
    const std::size_t length = std::stoul(bytes.substr(at, 20));
    const std::string rest = "/Filter/FlateDecode>>stream\n";
    at = bytes.find(rest, at);
    ASSERT_NE(at, std::string::npos);
    at += rest.size();
    ASSERT_EQ(bytes.compare(at + length, 10, "\nendstream"), 0);
    std::string plain(data.size() + 1, '\0');
    uLongf plainSize = static_cast<uLongf>(plain.size());
    uLong packedSize = static_cast<uLong>(length);
    ASSERT_EQ(uncompress2(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
                          reinterpret_cast<const Bytef*>(bytes.data() + at), &packedSize),
              Z_OK);
    EXPECT_EQ(packedSize, length);
    plain.resize(plainSize);
    EXPECT_TRUE(plain == data);
    at += length;
  }
}

TEST(PdfWriter, ManyPagesKeepTheirOrder) {
  if (!Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  constexpr int kPages = 70;
  const fs::path pdf = Folder() / "many.pdf";
  WritePdf(pdf, kPages, Lines({kLines[0]}, kPages));
  const std::string text = PdfText(pdf);
  std::size_t at = 0;
  for (int page = 1; page <= kPages; ++page) {
    const std::string mark = "page " + std::to_string(page) + "\n";
    const std::size_t found = text.find(mark, at);
    ASSERT_NE(found, std::string::npos) << mark << text.substr(at, 200);
    at = found + mark.size();
  }
  ExpectWellFormed(pdf);
}

// Every character of the GBK symbol rows and Latin text comes back from
// the text layer, in order, none of them a picture.
TEST(PdfWriter, EverySymbolOfTheGbkSymbolRowsComesBackAsText) {
  if (!Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  // Rows A1 to A9, each character the code page has, 32 a line.
  std::vector<std::string> lines;
  std::string expected;
  for (int row = 0xA1; row <= 0xA9; ++row) {
    std::string line;
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      const std::string gbk{static_cast<char>(row), static_cast<char>(cell)};
      const std::string utf8 = platform::GbkToUtf8(gbk);
      // None, or the ideographic blank.
      if (utf8.empty() || utf8 == "?" || utf8 == "\xEF\xBF\xBD" || utf8 == "\xE3\x80\x80") continue;
      if (utf8.size() >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEE) continue;  // private use
      line += gbk;
      expected += utf8;
      if (line.size() == 64) {
        lines.push_back(line);
        line.clear();
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  lines.push_back("Latin text (with signs): 0-9 + a/b = 12.5%; Report");
  expected += "Latin text (with signs): 0-9 + a/b = 12.5%; Report";
  const fs::path pdf = Folder() / "symbols.pdf";
  WritePdf(pdf, 1, [&](platform::DeviceContext& dc, int) {
    platform::FontSpec chinese;
    chinese.height = -35;
    chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
    dc.SelectFont(chinese);
    int y = 100;
    for (const std::string& line : lines) {
      std::vector<int> advances;
      for (std::size_t k = 0; k < line.size();) {
        const std::size_t n = static_cast<unsigned char>(line[k]) >= 0x80 ? 2 : 1;
        advances.push_back(n == 2 ? 40 : 20);
        k += n;
      }
      dc.TextOutWithAdvances(100, y, line, advances);
      y += 50;
    }
  });
  std::string text = PdfText(pdf);
  std::string plain;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f') plain += c;
  std::string want;
  for (char c : expected)
    if (c != ' ') want += c;
  EXPECT_EQ(plain, want);
  EXPECT_TRUE(Images(pdf).isEmpty());
  ExpectWellFormed(pdf);
}

// Text in every kind of Chinese face and in faces of either outline form
// (quadratic, as TrueType draws, and cubic, as CFF does), bold and
// narrowed, italic: each face is embedded with the glyphs used and every glyph
// looks as the screen draws it.
TEST(PdfWriter, EveryFaceLooksAsOnTheScreen) {
  if (!Have("pdftoppm") || !Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  const std::vector<std::string> faces = {"\xCB\xCE\xCC\xE5",  // 宋体
                                          "\xBA\xDA\xCC\xE5",  // 黑体
                                          "\xBF\xAC\xCC\xE5",  // 楷体
                                          "\xB7\xC2\xCB\xCE",  // 仿宋
                                          "Noto Sans CJK SC", "Noto Serif CJK SC", "DejaVu Sans", "Liberation Serif"};
  const std::string line = "\xD6\xD0\xCE\xC4\xB1\xED\xB8\xF1 Report 12.5%";  // 中文表格
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    int y = 80;
    for (const std::string& face : faces) {
      for (int kind = 0; kind < 3; ++kind) {
        platform::FontSpec font;
        font.height = -30;
        font.weight = kind == 1 ? platform::FW_BOLD : platform::FW_NORMAL;
        font.italic = kind == 2;
        font.faceName = face;
        if (kind == 1) font.width = 12;  // narrowed
        dc.SelectFont(font);
        dc.TextOut(100, y, line);
        y += 45;
      }
    }
  };
  const fs::path pdf = Folder() / "faces.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  // Text the painter lays out (TextOut) takes the printer's unhinted
  // advances where the screen rounds them: a character may stand a few
  // dots (a tenth of a millimetre) off the screen's.
  const int ink = ExpectInkAlike(a, b, 4, 200);
  EXPECT_GT(ink, 10000);
  const std::string text = PdfText(pdf);
  EXPECT_EQ(Occurrences(text, "Report 12.5%"), faces.size() * 3) << text;
  EXPECT_TRUE(Images(pdf).isEmpty());
}

// Letters that a face makes of other glyphs (pinyin's toned vowels in
// DejaVu Sans and Liberation Serif: the base letter and the mark above it)
// print whole, base and mark, where the screen draws them, and come back as
// text.
TEST(PdfWriter, LettersMadeOfOtherGlyphsPrintWhole) {
  if (!Have("pdftoppm") || !Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const std::string line = "\xA8\xA2\xA8\xA4\xA8\xA3\xA8\xA5 \xA8\xA6\xA8\xB9\xA8\xB6\xA8\xBA";  // áàǎē éüǘê
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    int y = 80;
    for (const char* face : {"DejaVu Sans", "Liberation Serif"}) {
      platform::FontSpec font;
      font.height = -60;
      font.faceName = face;
      dc.SelectFont(font);
      dc.TextOut(100, y, line);
      y += 90;
    }
  };
  const fs::path pdf = Folder() / "marks.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  const int ink = ExpectInkAlike(a, b, 4, 200);
  EXPECT_GT(ink, 2000);
  const std::string text = PdfText(pdf);
  EXPECT_EQ(Occurrences(text, "\xC3\xA9\xC3\xBC\xC7\x98\xC3\xAA"), 2u) << text;  // éüǘê
}

// Lines, rectangles and a picture print: ink where they stand, the picture
// as one picture, in a landscape page when the page is landscape.
TEST(PdfWriter, RulesRectanglesAndPicturesPrint) {
  if (!Have("pdftoppm")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const fs::path pdf = Folder() / "rules.pdf";
  platform::Bitmap picture(40, 20, 0x00FF0000);                 // red
  for (int x = 0; x < 40; ++x) picture.At(x, 10) = 0x000000FF;  // a blue line
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    // A ruled table: three rows, three columns, as the table painter draws
    // its lines.
    platform::PenSpec pen;
    pen.width = 3;
    dc.SelectPen(pen);
    for (int row = 0; row <= 3; ++row) {
      dc.MoveTo(100, 200 + row * 100);
      dc.LineTo(1300, 200 + row * 100);
    }
    for (int column = 0; column <= 3; ++column) dc.FillSolidRect({100 + column * 400, 200, 103 + column * 400, 500}, 0);
    platform::BrushSpec brush;
    brush.style = platform::BS_NULL;
    dc.SelectBrush(brush);
    dc.Rectangle({1500, 200, 1900, 500});
    dc.StretchBlt({2000, 200, 2400, 400}, picture, {0, 0, 40, 20}, platform::SRCCOPY);
  };
  WritePdf(pdf, 1, draw, true);
  ExpectWellFormed(pdf);
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  const int ink = ExpectInkAlike(a, b, 1, 200);
  EXPECT_GT(ink, 10000);
  // The rules' ink: every row's line across the table.
  const double dots = 600 / 254.0;
  for (int row = 0; row <= 3; ++row) {
    const int y = static_cast<int>((200 + row * 100 + 1) * dots);
    int dark = 0;
    for (int x = static_cast<int>(150 * dots); x < static_cast<int>(1250 * dots); ++x)
      dark += qGray(a.pixel(x, y)) < 128 || qGray(a.pixel(x, y + 2)) < 128 || qGray(a.pixel(x, y - 2)) < 128;
    EXPECT_GT(dark, static_cast<int>(1000 * dots)) << row;
  }
  EXPECT_EQ(Images(pdf).size(), 1);
  const QString info = efadtest::ToolOutput("pdfinfo", {QString::fromStdString(pdf.string())});
  EXPECT_TRUE(info.contains("841.92 x 595.32")) << info.toStdString();
}

// The text MuPDF rebuilds from a PDF file; empty without mutool.
std::string MuPdfText(const fs::path& pdf) {
  return efadtest::ToolOutput("mutool", {"draw", "-F", "txt", "-o", "-", QString::fromStdString(pdf.string())})
      .toStdString();
}

// The fonts of a PDF file as pdffonts lists them, one line each: whether
// each is embedded.
std::vector<bool> FontsEmbedded(const fs::path& pdf) {
  const QStringList lines =
      efadtest::ToolOutput("pdffonts", {QString::fromStdString(pdf.string())}).split('\n', Qt::SkipEmptyParts).mid(2);
  static const QRegularExpression row(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
  std::vector<bool> embedded;
  for (const QString& line : lines) embedded.push_back(row.match(line).captured(1) == QStringLiteral("yes"));
  return embedded;
}

// A line squeezed into the page's width (its letters stand at less than
// half their own steps) beside ordinary lines: the fonts' advances are
// the ordinary lines' steps, so that their words come back whole, and the
// squeezed line's words come back in order (poppler; MuPDF, which reads
// these lines' wide cells as blanks, for the squeezed line).
TEST(PdfWriter, ALineSqueezedIntoItsWidthLeavesTheOtherLinesWordsWhole) {
  if (!Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  constexpr int kSqueezed = 30;
  const PageDrawing ordinary = Lines(kLines, 1);
  const PageDrawing draw = [&](platform::DeviceContext& dc, int page) {
    ordinary(dc, page);
    platform::FontSpec latin;
    latin.height = -35;
    latin.faceName = "Times New Roman";
    dc.SelectFont(latin);
    // Each word a run of its own, as the line painter draws them.
    int x = 100;
    const int y = 100 + 60 * static_cast<int>(kLines.size() + 1);
    for (int word = 0; word < kSqueezed; ++word) {
      std::vector<int> advances;
      for (char c : std::string("Report")) advances.push_back(dc.GetTextExtent(std::string(1, c)).cx * 45 / 100);
      dc.TextOutWithAdvances(x, y, "Report", advances);
      for (int a : advances) x += a;
      x += dc.GetTextExtent(" ").cx * 45 / 100;
    }
  };
  const fs::path pdf = Folder() / "squeezed.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  std::vector<std::string> want;
  for (const std::string& line : kLines)
    for (const std::string& w : LatinWords(line)) want.push_back(w);
  const std::string text = PdfText(pdf);
  std::vector<std::string> words = LatinWords(text);
  ASSERT_GE(words.size(), want.size()) << text;
  words.resize(want.size());
  EXPECT_EQ(words, want) << text;
  const std::string mu = MuPdfText(pdf);
  if (!mu.empty()) {
    EXPECT_GE(Occurrences(mu, "Report"), static_cast<std::size_t>(kSqueezed)) << mu;
  }
  // The squeezed line's glyphs step by other advances than the ordinary
  // lines' glyphs, in the same font program: one a face.
  const std::map<QString, int> programs = efadtest::FontProgramsByFace(QString::fromStdString(pdf.string()));
  if (Have("qpdf")) {
    EXPECT_FALSE(programs.empty());
  }
  for (const auto& [face, count] : programs) EXPECT_EQ(count, 1) << face.toStdString();
}

// Lines whose letters stand further apart than their advances by other
// amounts on each line (lines spread to their width, a tenth of a
// millimetre or more a letter): poppler's own reading order, which takes a
// gap of a tenth of an em between two letters for the end of a word, reads
// every word of every line whole, as its raw order and MuPDF do.
TEST(PdfWriter, LinesSpreadByOtherAmountsReadWholeInEveryOrder) {
  if (!Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const std::string line = "Price: $12.50, discount 3.5%, mail a.b@c.de, time 12:30:45; 2026-12-14";
  constexpr int kLinesDrawn = 24;
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    platform::FontSpec latin;
    latin.height = -35;
    latin.faceName = "Times New Roman";
    dc.SelectFont(latin);
    for (int n = 0; n < kLinesDrawn; ++n) {
      // Most lines as their letters' advances, some 2 or 3 tenths of a
      // millimetre further apart a letter and a tenth more every other
      // letter.
      const int spread = n % 6 < 4 ? 0 : n % 6 - 2;
      int x = 100;
      const int y = 100 + 60 * n;
      std::size_t at = 0;
      while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        std::vector<int> advances;
        for (std::size_t k = 0; k < word.size(); ++k)
          advances.push_back(dc.GetTextExtent(word.substr(k, 1)).cx + spread + (spread > 0 && k % 2 == 1 ? 1 : 0));
        dc.TextOutWithAdvances(x, y, word, advances);
        for (int a : advances) x += a;
        x += dc.GetTextExtent(" ").cx + 2 * spread;
        at = end + 1;
      }
    }
  };
  const fs::path pdf = Folder() / "spread.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  std::vector<std::string> want;
  for (int n = 0; n < kLinesDrawn; ++n)
    for (const QString& w : QString::fromStdString(line).split(' ')) want.push_back(w.toStdString());
  auto words = [](const QString& text) {
    std::vector<std::string> out;
    for (const QString& w : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
      out.push_back(w.toStdString());
    return out;
  };
  const QString file = QString::fromStdString(pdf.string());
  EXPECT_EQ(words(QString::fromStdString(PdfText(pdf))), want) << PdfText(pdf);
  EXPECT_EQ(words(efadtest::ToolOutput("pdftotext", {"-raw", "-enc", "UTF-8", file, "-"})), want);
  if (Have("mutool")) {
    EXPECT_EQ(words(QString::fromStdString(MuPdfText(pdf))), want) << MuPdfText(pdf);
  }
}

// A character the face lacks falls back to a face of outlines only (℅ from
// a Chinese face to a Type 1 face, whose tables the font engine does not
// give): that face is embedded as its outlines, so that every reader
// draws the character as the screen does and reads it back.
TEST(PdfWriter, AFaceOfOutlinesOnlyIsEmbeddedAsItsOutlines) {
  if (!Have("pdftoppm") || !Have("pdftotext") || !Have("pdffonts")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const std::string line = "\xA8\x47 12.5% \xA8\x47\xA8\x47";  // ℅ 12.5% ℅℅
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    platform::FontSpec chinese;
    chinese.height = -60;
    chinese.faceName = "AR PL SungtiL GB";  // a GB2312 face, without ℅
    dc.SelectFont(chinese);
    dc.TextOut(100, 100, line);
    dc.TextOut(100, 200, "\xA8\x47");
    dc.TextOutWithAdvances(100, 300, line, std::vector<int>{60, 25, 30, 30, 15, 30, 50, 25, 60, 60});
  };
  const fs::path pdf = Folder() / "outlines.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const std::vector<bool> embedded = FontsEmbedded(pdf);
  EXPECT_GE(embedded.size(), 2u);
  EXPECT_EQ(std::count(embedded.begin(), embedded.end(), false), 0);
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  ExpectInkAlike(a, b, 4, 200);
  // The line of ℅ alone (0.1 mm a unit: rows 470 to 610) has its ink.
  auto inkOfLineTwo = [](const QImage& page) {
    int ink = 0;
    for (int y = 470; y < 610; ++y)
      for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 128;
    return ink;
  };
  EXPECT_GT(inkOfLineTwo(b), 500);
  EXPECT_GT(inkOfLineTwo(a), inkOfLineTwo(b) / 2);
  const std::string percent = "\xE2\x84\x85";  // ℅
  EXPECT_EQ(Occurrences(PdfText(pdf), percent), 7u) << PdfText(pdf);
  const std::string mu = MuPdfText(pdf);
  if (!mu.empty()) {
    EXPECT_EQ(Occurrences(mu, percent), 7u) << mu;
  }
}

// Text drawn a character at a time (as the line painter draws characters
// with effects of their own): each piece of one or two bytes reads back as
// the text's decoding gives it, a byte alone (a letter, the euro sign, a
// lead byte standing alone) as well as a pair of the code page, and pieces
// that are two characters or none go the painter's way and come back too;
// each is drawn where the screen draws it.
TEST(PdfWriter, CharactersDrawnOneAtATimeReadBackAsTheirBytesDecode) {
  if (!Have("pdftoppm") || !Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  struct Piece {
    std::string gbk;
    const char* utf8;  // what a reader gives back
  };
  // clang-format off
  const Piece pieces[] = {
      {"A", "A"},
      {"\xD6\xD0", "\xE4\xB8\xAD"},      // 中
      {"\xA3\xBA", "\xEF\xBC\x9A"},      // full-width colon
      {"\x80", "\xE2\x82\xAC"},          // the euro sign, a byte alone
      {"ab", "ab"},                       // two characters
      {"\xD6" "A", "A"},                   // a lead byte before a letter: no pair
  };
  // clang-format on
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    platform::FontSpec chinese;
    chinese.height = -50;
    chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
    dc.SelectFont(chinese);
    int y = 100;
    for (const Piece& p : pieces) {
      dc.TextOut(100, y, p.gbk);
      y += 80;
    }
  };
  const fs::path pdf = Folder() / "one_at_a_time.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const std::string text = PdfText(pdf);
  for (const Piece& p : pieces) EXPECT_GE(Occurrences(text, p.utf8), 1u) << p.utf8 << " in " << text;
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  ExpectInkAlike(a, b, 4, 200);
}

// Runs with a character their face lacks (啰, from another face) and,
// after it, a pair of bytes that is no character: the run goes the
// painter's way whole, and nothing of it is shown before that is known.
// Each character reads back once, and the page looks as the screen.
TEST(PdfWriter, ARunWithNoCharacterAfterAFallbackCharacterIsDrawnOnce) {
  if (!Have("pdftoppm") || !Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  struct Run {
    std::string gbk;
    std::vector<const char*> utf8;  // characters that read back once each
  };
  const Run runs[] = {
      {platform::G("\u8def\u57fa\u5570\u571f"), {"\xE8\xB7\xAF", "\xE5\x9F\xBA", "\xE5\x9C\x9F"}},  // 路基啰土
      {platform::G("\u4e2d\u6587\u5570") + "\xFF\x41" + platform::G("\u65b9"),
       {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE6\x96\xB9"}},  // 中文啰, no character, 方
  };
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    platform::FontSpec chinese;
    chinese.height = -50;
    chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
    dc.SelectFont(chinese);
    int y = 100;
    for (const Run& run : runs) {
      std::vector<int> advances;
      for (std::size_t k = 0; k < run.gbk.size(); k += static_cast<unsigned char>(run.gbk[k]) >= 0x80 ? 2 : 1)
        advances.push_back(60);
      dc.TextOutWithAdvances(100, y, run.gbk, advances);
      y += 100;
    }
  };
  const fs::path pdf = Folder() / "fallback_then_none.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const std::string text = PdfText(pdf);
  for (const Run& run : runs)
    for (const char* character : run.utf8) EXPECT_EQ(Occurrences(text, character), 1u) << character << " in " << text;
  EXPECT_EQ(Occurrences(text, "\xE5\x95\xB0"), 2u) << text;  // 啰
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  ExpectInkAlike(a, b, 4, 200);
}

// The top of the first page at 600 dots an inch, in colour.
QImage RenderFirstPageInColour(const fs::path& pdf, int width = 4000) {
  const fs::path stem = fs::path(pdf).replace_extension("");
  const std::string command = "pdftoppm -r 600 -f 1 -l 1 -x 0 -y 0 -W " + std::to_string(width) +
                              " -H 2900 -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return QImage(QString::fromStdString(stem.string() + ".ppm"));
}

// Runs of characters among drawings that change what the page draws with:
// a run under a clip that cuts it, runs in colour between rules of another
// colour, a run on a turned page, one drawn narrower, one in a font drawn
// underlined, one on an opaque background, one with a character its face
// lacks. Each prints as the screen draws it, in its colour, each rule in
// its own, and every word comes back as text.
TEST(PdfWriter, RunsAmongOtherDrawingsKeepTheirPlacesColoursAndClips) {
  if (!Have("pdftoppm") || !Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  platform::FontSpec latin;
  latin.height = -40;
  latin.faceName = "DejaVu Sans";
  platform::FontSpec chinese = latin;
  chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  const auto advances = [](std::string_view text, int each) {
    std::vector<int> out;
    for (std::size_t k = 0; k < text.size(); k += static_cast<unsigned char>(text[k]) >= 0x80 ? 2 : 1)
      out.push_back(static_cast<unsigned char>(text[k]) >= 0x80 ? 2 * each : each);
    return out;
  };
  const auto rule = [](platform::DeviceContext& dc, int y, platform::ColorRef colour) {
    platform::PenSpec pen;
    pen.width = 8;
    pen.color = colour;
    dc.SelectPen(pen);
    dc.MoveTo(100, y);
    dc.LineTo(1500, y);
  };
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    dc.SelectFont(latin);
    // Cut off at x 400 by its clip; the next run, in no clip, whole.
    int saved = dc.SaveDC();
    dc.IntersectClipRect({90, 80, 400, 160});
    dc.TextOutWithAdvances(100, 100, "Clipped words run past", advances("Clipped words run past", 30));
    dc.RestoreDC(saved);
    dc.TextOutWithAdvances(100, 180, "Unclipped", advances("Unclipped", 30));
    // Colours: a blue run between a red rule and a green one.
    rule(dc, 270, platform::RGB(255, 0, 0));
    dc.SetTextColor(platform::RGB(0, 0, 255));
    dc.TextOutWithAdvances(100, 290, "Blue", advances("Blue", 30));
    rule(dc, 360, platform::RGB(0, 160, 0));
    dc.SetTextColor(platform::RGB(0, 0, 0));
    // Narrower by half, then a run on its own after it.
    dc.TextOutScaled(100, 400, "Narrow", 0.5);
    dc.TextOutWithAdvances(600, 400, "Beside", advances("Beside", 30));
    // Underlined, then on a grey background.
    platform::FontSpec underlined = latin;
    underlined.underline = true;
    dc.SelectFont(underlined);
    dc.TextOutWithAdvances(100, 480, "Underlined", advances("Underlined", 30));
    dc.SelectFont(latin);
    dc.SetBkMode(platform::OPAQUE);
    dc.SetBkColor(platform::RGB(160, 160, 160));
    dc.TextOutWithAdvances(100, 560, "Shaded", advances("Shaded", 30));
    dc.SetBkMode(platform::TRANSPARENT);
    // Chinese with a character the song face lacks (啰), from another face.
    dc.SelectFont(chinese);
    const std::string mixed = platform::G("路基啰土方");
    dc.TextOutWithAdvances(100, 640, mixed, advances(mixed, 20));
    // Turned a quarter about (1600, 500): the run goes down the page.
    saved = dc.SaveDC();
    const platform::Point pivot = dc.LPtoDP(platform::Point{1600, 500});
    dc.SetWorldTransform({0, 1, -1, 0, static_cast<double>(pivot.x + pivot.y), static_cast<double>(pivot.y - pivot.x)});
    dc.SelectFont(latin);
    dc.TextOutWithAdvances(1600, 500, "Turned", advances("Turned", 30));
    dc.RestoreDC(saved);
  };
  const fs::path pdf = Folder() / "among.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const auto [a, b, comparable] = RenderBeside(pdf, draw);
  ASSERT_TRUE(comparable);
  const int ink = ExpectInkAlike(a, b, 3, 200);
  EXPECT_GT(ink, 5000);
  // Nothing of the clipped run past its clip (x 400, 0.1 mm).
  const double dots = 600 / 254.0;
  int past = 0;
  for (int y = static_cast<int>(80 * dots); y < static_cast<int>(160 * dots); ++y)
    for (int x = static_cast<int>(402 * dots); x < static_cast<int>(1600 * dots); ++x)
      past += qGray(a.pixel(x, y)) < 128;
  EXPECT_EQ(past, 0);
  // The colours: the rules' and the blue run's.
  const QImage colour = RenderFirstPageInColour(pdf);
  ASSERT_FALSE(colour.isNull());
  const auto count = [&](int top, int bottom, const std::function<bool(QRgb)>& is) {
    int n = 0;
    for (int y = static_cast<int>(top * dots); y < static_cast<int>(bottom * dots); ++y)
      for (int x = static_cast<int>(100 * dots); x < static_cast<int>(1500 * dots); ++x) n += is(colour.pixel(x, y));
    return n;
  };
  const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
  const auto green = [](QRgb p) { return qGreen(p) > 120 && qRed(p) < 60 && qBlue(p) < 60; };
  const auto blue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };
  const auto black = [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; };
  EXPECT_GT(count(260, 280, red), 1000);
  EXPECT_GT(count(290, 340, blue), 500);
  EXPECT_EQ(count(290, 340, black), 0);
  EXPECT_GT(count(350, 370, green), 1000);
  EXPECT_EQ(count(350, 370, red) + count(350, 370, blue), 0);
  const std::string text = PdfText(pdf);
  EXPECT_GE(Occurrences(text, "Clipped"), 1u) << text;
  for (const char* word : {"Unclipped", "Blue", "Narrow", "Beside", "Underlined", "Shaded", "Turned"})
    EXPECT_EQ(Occurrences(text, word), 1u) << word << "\n" << text;
  EXPECT_EQ(Occurrences(text, "\xE8\xB7\xAF\xE5\x9F\xBA\xE5\x95\xB0\xE5\x9C\x9F\xE6\x96\xB9"), 1u)
      << text;  // 路基啰土方
}

// A run drawn in colour, one drawn unseen and one drawn as shapes, each
// the context places past the painter: the coloured run shows its colour
// and reads back, the unseen one reads back and leaves no ink, the one
// drawn as shapes shows its colour and gives no text.
TEST(PdfWriter, RunsSeenUnseenOrAsShapesKeepTheirInkAndTheirText) {
  if (!Have("pdftoppm") || !Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  platform::FontSpec latin;
  latin.height = -40;
  latin.faceName = "DejaVu Sans";
  struct Run {
    const char* word;
    int y;  // 0.1 mm
    enum { kSeen, kUnseen, kShapes } how;
    bool ink;   // red ink in its band
    bool text;  // the word reads back
  };
  const std::vector<Run> runs = {
      {"Seenred", 100, Run::kSeen, true, true},
      {"Unseenword", 200, Run::kUnseen, false, true},
      {"Shapeword", 300, Run::kShapes, true, false},
      {"Seenagain", 400, Run::kSeen, true, true},
  };
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    dc.SelectFont(latin);
    dc.SetTextColor(platform::RGB(255, 0, 0));
    for (const Run& run : runs) {
      const std::string_view word = run.word;
      const std::vector<int> advances(word.size(), 30);
      if (run.how == Run::kUnseen) {
        dc.TextOutUnseenWithAdvances(100, run.y, word, advances);
      } else {
        if (run.how == Run::kShapes) dc.SetCharactersAsShapes(true);
        dc.TextOutWithAdvances(100, run.y, word, advances);
        if (run.how == Run::kShapes) dc.SetCharactersAsShapes(false);
      }
    }
  };
  const fs::path pdf = Folder() / "seen_unseen_shapes.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const QImage colour = RenderFirstPageInColour(pdf);
  ASSERT_FALSE(colour.isNull());
  const double dots = 600 / 254.0;
  const std::string text = PdfText(pdf);
  for (const Run& run : runs) {
    int red = 0, other = 0;
    for (int y = static_cast<int>(run.y * dots); y < static_cast<int>((run.y + 60) * dots); ++y)
      for (int x = static_cast<int>(100 * dots); x < static_cast<int>(800 * dots); ++x) {
        const QRgb p = colour.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++red;
        else if (qRed(p) < 100 && qGray(p) < 128) ++other;  // ink of no red
      }
    EXPECT_EQ(red > 100, run.ink) << run.word << ": " << red;
    EXPECT_EQ(other, 0) << run.word;
    EXPECT_EQ(Occurrences(text, run.word), run.text ? 1u : 0u) << run.word << "\n" << text;
  }
}

// Runs of characters go to the page under the context's clip past the
// painter, which takes a clip only when it draws: a rule drawn after such
// runs takes the clip as the context holds it then, not the one the runs
// were drawn under, however the clip came back (restored to none, reset,
// restored to an outer clip, a clip of its own set after).
TEST(PdfWriter, ShapesAfterClippedRunsTakeTheClipAsItStandsThen) {
  if (!Have("pdftoppm")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  platform::FontSpec latin;
  latin.height = -40;
  latin.faceName = "DejaVu Sans";
  const std::vector<int> advances(4, 30);
  // The run's clip: x 90 to 400 (0.1 mm).
  const auto clippedRun = [&](platform::DeviceContext& dc, int y) {
    dc.IntersectClipRect({90, y - 20, 400, y + 60});
    dc.TextOutWithAdvances(100, y, "Runs", advances);
  };
  struct Case {
    const char* name;
    std::function<void(platform::DeviceContext&, int y)> before;
    int from, to;  // where the rule after shows (0.1 mm across)
  };
  const std::vector<Case> cases = {
      {"restored to no clip",
       [&](platform::DeviceContext& dc, int y) {
         const int saved = dc.SaveDC();
         clippedRun(dc, y);
         dc.RestoreDC(saved);
       },
       100, 1500},
      {"clip reset",
       [&](platform::DeviceContext& dc, int y) {
         clippedRun(dc, y);
         dc.ResetClip();
       },
       100, 1500},
      {"restored to an outer clip",
       [&](platform::DeviceContext& dc, int y) {
         dc.IntersectClipRect({600, y - 40, 1200, y + 140});
         const int saved = dc.SaveDC();
         dc.ResetClip();
         clippedRun(dc, y);
         dc.RestoreDC(saved);
       },
       600, 1200},
      {"runs under two clips, then a clip of the rule's own",
       [&](platform::DeviceContext& dc, int y) {
         const int saved = dc.SaveDC();
         clippedRun(dc, y);
         dc.RestoreDC(saved);
         dc.IntersectClipRect({1000, y - 20, 1400, y + 60});
         dc.TextOutWithAdvances(1010, y, "Runs", advances);
         dc.ResetClip();
         dc.IntersectClipRect({300, y - 40, 900, y + 140});
       },
       300, 900},
  };
  const auto rule = [](platform::DeviceContext& dc, int y) {
    platform::PenSpec pen;
    pen.width = 8;
    dc.SelectPen(pen);
    dc.MoveTo(100, y);
    dc.LineTo(1500, y);
  };
  const PageDrawing draw = [&](platform::DeviceContext& dc, int) {
    dc.SelectFont(latin);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const int y = 100 + 200 * static_cast<int>(k);
      const int saved = dc.SaveDC();
      cases[k].before(dc, y);
      rule(dc, y + 100);
      dc.RestoreDC(saved);
    }
  };
  const fs::path pdf = Folder() / "clip-after-runs.pdf";
  WritePdf(pdf, 1, draw);
  ExpectWellFormed(pdf);
  const QImage page = RenderFirstPage(pdf);
  ASSERT_FALSE(page.isNull());
  const double dots = 600 / 254.0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    const int y = static_cast<int>((200 + 200 * static_cast<int>(k)) * dots);
    // The rule's extent across, where it is inked.
    int first = -1, last = -1;
    for (int x = 0; x < page.width(); ++x) {
      if (qGray(page.pixel(x, y)) >= 128) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0) << "no rule";
    EXPECT_NEAR(first / dots, cases[k].from, 3);
    EXPECT_NEAR(last / dots, cases[k].to, 3);
  }
}

// Wider advances given to glyphs of a font file reach the glyphs whose
// advance the file keeps only once, for all the glyphs after the last that
// has its own (a fixed-pitch face gives four glyphs of 3,377 their own);
// every other glyph keeps its advance, and the font engine still takes the
// file. A file whose metrics are cut short is left as it is.
TEST(PdfFontFile, WiderAdvancesReachEveryGlyphAndLeaveTheOthers) {
  efadtest::EnsureQtApp();
  const fs::path path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!fs::exists(path)) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  const std::string original = ReadBytes(path);
  constexpr int kEm = 2048;
  auto advances = [&](const std::string& file, const QList<quint32>& glyphs) {
    const QRawFont raw(QByteArray(file.data(), static_cast<qsizetype>(file.size())), kEm, QFont::PreferNoHinting);
    QList<double> out;
    if (!raw.isValid()) return out;
    for (const QPointF& a : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics)) out.push_back(a.x());
    return out;
  };
  const QRawFont face(QByteArray(original.data(), static_cast<qsizetype>(original.size())), kEm,
                      QFont::PreferNoHinting);
  ASSERT_TRUE(face.isValid());
  const QList<quint32> glyphs = face.glyphIndexesForString(QStringLiteral("AB"));
  ASSERT_EQ(glyphs.size(), 2);
  ASSERT_GT(glyphs[0], 3u) << "a glyph past those with an advance of their own";
  const QList<double> before = advances(original, {0, 1, glyphs[0], glyphs[1], 3376});
  ASSERT_EQ(before.size(), 5);

  std::string file = original;
  ASSERT_TRUE(platform::pdf::SetGlyphAdvances(file, {{1, 3000}, {glyphs[0], 2466}, {3376, 1500}, {5000, 9}}));
  const QList<double> after = advances(file, {0, 1, glyphs[0], glyphs[1], 3376});
  ASSERT_EQ(after.size(), 5) << "the font engine takes the file";
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], 3000);
  EXPECT_EQ(after[2], 2466);
  EXPECT_EQ(after[3], before[3]);
  EXPECT_EQ(after[4], 1500);

  // The metrics table cut short: its length in the table directory.
  std::string cut = original;
  const unsigned tables = (static_cast<unsigned char>(cut[4]) << 8) | static_cast<unsigned char>(cut[5]);
  for (unsigned i = 0; i < tables; ++i) {
    const std::size_t entry = 12 + 16 * std::size_t{i};
    if (cut.compare(entry, 4, "hmtx") != 0) continue;
    for (int k = 12; k < 16; ++k) cut[entry + k] = 0;
    cut[entry + 15] = 8;
  }
  const std::string kept = cut;
  EXPECT_FALSE(platform::pdf::SetGlyphAdvances(cut, {{glyphs[0], 2466}}));
  EXPECT_EQ(cut, kept);
}

// Copies of glyphs added to a font file draw their glyphs (a glyph of
// contours, one made of other glyphs, a blank) under numbers of their own
// after the file's last glyph, each with its own advance; the glyphs
// copied keep theirs, and the font engine takes the file. Copies that
// would take the glyph count past what a font file numbers leave the file
// as it is.
TEST(PdfFontFile, CopiesOfGlyphsDrawThemWithAdvancesOfTheirOwn) {
  efadtest::EnsureQtApp();
  const fs::path path = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
  if (!fs::exists(path)) GTEST_SKIP() << "Liberation Serif is not installed";
  const std::string original = ReadBytes(path);
  constexpr int kEm = 2048;
  auto load = [](const std::string& file) {
    return QRawFont(QByteArray(file.data(), static_cast<qsizetype>(file.size())), kEm, QFont::PreferNoHinting);
  };
  const QRawFont face = load(original);
  ASSERT_TRUE(face.isValid());
  // "é" is made of "e" and an accent in this face.
  const QList<quint32> glyphs = face.glyphIndexesForString(QStringLiteral("A\u00e9 "));
  ASSERT_EQ(glyphs.size(), 3);
  std::string file = original;
  const std::optional<std::vector<quint32>> copies =
      platform::pdf::AddGlyphCopies(file, {{glyphs[0], 1500}, {glyphs[1], 700}, {glyphs[2], 300}, {glyphs[0], 900}});
  ASSERT_TRUE(copies.has_value());
  const QRawFont copied = load(file);
  ASSERT_TRUE(copied.isValid()) << "the font engine takes the file";
  const auto first = static_cast<quint32>(platform::pdf::ReadFaceMetrics(face).glyphCount);
  const QList<quint32> numbers = {first, first + 1, first + 2, first + 3};
  EXPECT_EQ(*copies, std::vector<quint32>(numbers.begin(), numbers.end())) << "after the last glyph, in order";
  const QList<QPointF> advances = copied.advancesForGlyphIndexes(numbers, QRawFont::UseDesignMetrics);
  ASSERT_EQ(advances.size(), 4);
  EXPECT_EQ(advances[0].x(), 1500);
  EXPECT_EQ(advances[1].x(), 700);
  EXPECT_EQ(advances[2].x(), 300);
  EXPECT_EQ(advances[3].x(), 900);
  EXPECT_EQ(copied.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics),
            face.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics));
  const QList<quint32> sources = {glyphs[0], glyphs[1], glyphs[2], glyphs[0]};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(copied.pathForGlyph(numbers[k]).boundingRect(), face.pathForGlyph(sources[k]).boundingRect()) << k;
    EXPECT_EQ(copied.pathForGlyph(numbers[k]).elementCount(), face.pathForGlyph(sources[k]).elementCount()) << k;
  }
  EXPECT_TRUE(copied.pathForGlyph(numbers[2]).isEmpty()) << "a blank's copy draws nothing";

  std::string full = original;
  const std::vector<std::pair<quint32, unsigned>> tooMany(65535, {glyphs[0], 500});
  EXPECT_FALSE(platform::pdf::AddGlyphCopies(full, tooMany).has_value());
  EXPECT_EQ(full, original);
}

// Faces of compact outlines take copies too, as the subset the PDF file
// embeds: a face of glyph names and a face of character numbers (a
// collection's), each copy drawing its glyph's outline with an advance of
// its own, the glyphs copied keeping theirs. Compact outlines the reader
// does not know leave the file as it is.
TEST(PdfFontFile, CopiesOfCompactOutlinesDrawThemWithAdvancesOfTheirOwn) {
  efadtest::EnsureQtApp();
  struct Face {
    fs::path path;
    QString text;
  };
  const std::vector<Face> faces = {
      {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", QStringLiteral("Ax2")},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", QStringLiteral("上标x2")},
      {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", QStringLiteral("土方H2")},
  };
  int tried = 0;
  for (const Face& face : faces) {
    SCOPED_TRACE(face.path.string());
    if (!fs::exists(face.path)) continue;
    ++tried;
    const QRawFont raw(QString::fromStdString(face.path.string()), 1000, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    const QList<quint32> glyphs = raw.glyphIndexesForString(face.text);
    ASSERT_EQ(glyphs.size(), face.text.size());
    std::vector<bool> used(static_cast<std::size_t>(*std::max_element(glyphs.begin(), glyphs.end())) + 1, false);
    for (quint32 g : glyphs) used[g] = true;
    const std::string subset = platform::pdf::SubsetFont(raw, {face.path.string(), 0}, true, used);
    auto load = [](const std::string& file, int em) {
      return QRawFont(QByteArray(file.data(), static_cast<qsizetype>(file.size())), em, QFont::PreferNoHinting);
    };
    const QRawFont before = load(subset, raw.unitsPerEm());
    ASSERT_TRUE(before.isValid());
    std::string file = subset;
    const std::vector<std::pair<quint32, unsigned>> copies = {
        {glyphs[0], 1500}, {glyphs[1], 700}, {glyphs[0], 900}, {glyphs[2], 2000}, {0, 1000}};
    const std::optional<std::vector<quint32>> numbers = platform::pdf::AddGlyphCopies(file, copies, used);
    ASSERT_TRUE(numbers.has_value());
    ASSERT_EQ(numbers->size(), copies.size());
    // Glyphs the subset left empty take them: no glyph used, none twice.
    std::set<quint32> distinct(numbers->begin(), numbers->end());
    EXPECT_EQ(distinct.size(), copies.size());
    for (quint32 n : *numbers) EXPECT_TRUE(n != 0 && (n >= used.size() || !used[n])) << n;
    const QRawFont copied = load(file, raw.unitsPerEm());
    ASSERT_TRUE(copied.isValid()) << "the font engine takes the file";
    for (std::size_t k = 0; k < copies.size(); ++k) {
      const quint32 number = (*numbers)[k];
      const quint32 source = copies[k].first;
      const QList<QPointF> advance = copied.advancesForGlyphIndexes({number}, QRawFont::UseDesignMetrics);
      ASSERT_EQ(advance.size(), 1);
      EXPECT_EQ(advance[0].x(), copies[k].second) << k;
      const QPainterPath drawn = copied.pathForGlyph(number), own = before.pathForGlyph(source);
      EXPECT_EQ(drawn.isEmpty(), own.isEmpty()) << k;
      EXPECT_EQ(drawn.boundingRect(), own.boundingRect()) << k;
      EXPECT_EQ(drawn.elementCount(), own.elementCount()) << k;
    }
    EXPECT_EQ(copied.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics),
              before.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics));
    for (quint32 g : glyphs) EXPECT_EQ(copied.pathForGlyph(g).boundingRect(), before.pathForGlyph(g).boundingRect());

    // With every glyph taken, the copies go after the last one.
    std::string full = subset;
    const std::vector<bool> all(static_cast<std::size_t>(platform::pdf::ReadFaceMetrics(before).glyphCount), true);
    const std::optional<std::vector<quint32>> after = platform::pdf::AddGlyphCopies(full, copies, all);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->front(), static_cast<quint32>(all.size()));
    const QRawFont appended = load(full, raw.unitsPerEm());
    ASSERT_TRUE(appended.isValid());
    EXPECT_EQ(appended.pathForGlyph(after->front()).boundingRect(), before.pathForGlyph(glyphs[0]).boundingRect());
    EXPECT_EQ(appended.advancesForGlyphIndexes({after->back()}, QRawFont::UseDesignMetrics).value(0).x(), 1000);

    // Outlines of a version not known: the file stays as it was.
    std::string unknown = subset;
    const std::size_t table = unknown.find("CFF ");
    ASSERT_NE(table, std::string::npos);
    const std::size_t at = (std::size_t{static_cast<unsigned char>(unknown[table + 8])} << 24) |
                           (std::size_t{static_cast<unsigned char>(unknown[table + 9])} << 16) |
                           (std::size_t{static_cast<unsigned char>(unknown[table + 10])} << 8) |
                           static_cast<unsigned char>(unknown[table + 11]);
    ASSERT_LT(at, unknown.size());
    unknown[at] = '\x05';
    const std::string kept = unknown;
    EXPECT_FALSE(platform::pdf::AddGlyphCopies(unknown, {{glyphs[0], 500}}).has_value());
    EXPECT_EQ(unknown, kept);
  }
  if (tried == 0) GTEST_SKIP() << "no face of compact outlines is installed";
}

}  // namespace
