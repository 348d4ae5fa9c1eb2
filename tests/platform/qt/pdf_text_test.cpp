// The rewrite of the pages of a PDF file written by Qt: the text a reader
// rebuilds keeps Latin words whole, every character stays where it was
// drawn, and a file of another form is left alone.
#include "platform/qt/qt_pdf_text.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/qt/qt_device_context.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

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

// Lines of Latin words whose letters stand in cells wider than the letters
// (as the line engine lays out a proportional Western font: a narrow letter
// gets part of the room it lacks), with Chinese characters between, each
// line clipped to its band as the line painter does. The Chinese font is
// narrowed a little, as a fixed cell narrows it; a character after a
// "|" is drawn on its own, as a character with an effect is, and one after
// a "~" in red.
void WritePages(const fs::path& pdf, const std::vector<std::string>& lines, int pages = 2) {
  QPdfWriter writer(QString::fromStdString(pdf.string()));
  writer.setResolution(600);
  QPainter painter(&writer);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(writer, true));
  // 0.1 mm, y downward.
  dc.SetMapMode(platform::MM_LOMETRIC);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  const platform::Size ext = dc.GetWindowExt();
  dc.SetWindowExt(ext.cx, -ext.cy);
  dc.SetBkMode(platform::TRANSPARENT);
  platform::FontSpec latin;
  latin.height = -35;
  latin.faceName = "Times New Roman";
  platform::FontSpec chinese = latin;
  chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  chinese.width = 17;
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    int y = 100;
    std::vector<std::string> numbered = lines;
    if (pages > 2) numbered.push_back("page " + std::to_string(page + 1));
    for (const std::string& line : numbered) {
      const int saved = dc.SaveDC();
      // A line marked "cut:" runs on past its clip.
      dc.IntersectClipRect(platform::Rect{90, y - 12, line.rfind("cut:", 0) == 0 ? 700 : 1900, y + 62});
      int x = 100;
      for (std::size_t at = 0; at < line.size();) {
        const bool alone = line[at] == '|' || line[at] == '~';
        if (alone) {
          dc.SetTextColor(line[at] == '~' ? platform::RGB(200, 0, 0) : platform::RGB(0, 0, 0));
          ++at;
        }
        if (at == line.size()) break;
        const bool wide = static_cast<unsigned char>(line[at]) >= 0x80;
        std::size_t end = at;
        while (end < line.size() && (static_cast<unsigned char>(line[end]) >= 0x80) == wide && line[end] != '|' &&
               line[end] != '~' && (!alone || end == at))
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
  }
}

// The top of the first page at 600 dots an inch, in grey.
QImage RenderFirstPage(const fs::path& dir, const std::string& name) {
  const std::string command = "pdftoppm -r 600 -gray -f 1 -l 1 -x 0 -y 0 -W 4000 -H 1300 -singlefile '" +
                              (dir / (name + ".pdf")).string() + "' '" + (dir / name).string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return QImage(QString::fromStdString((dir / (name + ".pgm")).string()));
}

// The dots of solid ink in `from` with no ink within a dot in `in`; `ink`
// counts the dots of solid ink.
int Strays(const QImage& from, const QImage& in, int& ink) {
  int stray = 0;
  for (int y = 1; y + 1 < from.height(); ++y) {
    for (int x = 1; x + 1 < from.width(); ++x) {
      if (qGray(from.pixel(x, y)) >= 64) continue;
      ++ink;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = qGray(in.pixel(x + dx, y + dy)) < 160;
      stray += !near;
    }
  }
  return stray;
}

const std::vector<std::string> kLines = {
    "\"Report-Msgid-Bugs-To: bug-coreutils@gnu.org\\n\"",
    "\"Project-Id-Version: coreutils 9.1-pre1\\n\"",
    "\xD6\xD0\xCE\xC4 Language-Team: Chinese (simplified) \xB1\xED\xB8\xF1",
    "\xD6\xD0|\xA3\xBA\xCE\xC4 ~A b words \xB1\xED~\xB8\xF1|\xA1\xA3",
    "\"Plural-Forms: nplurals=1; plural=0;\\n\"",
    "minimum illicit filling million lilliput",
};

TEST(PdfText, WordsComeBackWholeAndEveryCharacterStaysWhereItWasDrawn) {
  if (!Have("pdftotext") || !Have("pdftoppm")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) GTEST_SKIP() << "no Chinese font";
  const fs::path dir = fs::path(EFAD_TEST_BINARY_DIR) / "pdf_text";
  fs::create_directories(dir);
  WritePages(dir / "as_written.pdf", kLines);
  std::string bytes = ReadBytes(dir / "as_written.pdf");
  const std::string before = bytes;
  ASSERT_TRUE(platform::TightenPdfText(bytes));
  EXPECT_LT(bytes.size(), before.size());
  WriteBytes(dir / "tight.pdf", bytes);

  auto text = [&](const std::string& name) {
    const std::string command =
        "pdftotext -enc UTF-8 '" + (dir / (name + ".pdf")).string() + "' '" + (dir / (name + ".txt")).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadBytes(dir / (name + ".txt"));
  };
  std::vector<std::string> expected;
  for (int page = 0; page < 2; ++page)
    for (const std::string& line : kLines)
      for (const std::string& w : LatinWords(line)) expected.push_back(w);
  const std::string tight = text("tight");
  EXPECT_EQ(LatinWords(tight), expected) << tight;
  EXPECT_NE(tight.find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos) << tight;  // 中文
  // The file as Qt wrote it breaks words: the case is one that matters.
  EXPECT_NE(LatinWords(text("as_written")), expected);

  // The pages look the same: every glyph where it was. The characters'
  // positions change by far less than a pixel, but a renderer's edges
  // (sub-pixel steps, hinting) may then fall a pixel apart: solid ink has ink
  // within a pixel in the other page (a pixel is a dot of the
  // page here), and no more.
  const QImage a = RenderFirstPage(dir, "as_written"), b = RenderFirstPage(dir, "tight");
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  int ink = 0;
  EXPECT_EQ(Strays(a, b, ink), 0);
  EXPECT_EQ(Strays(b, a, ink), 0);
  EXPECT_GT(ink, 2000);
}

// A clip that cuts text off stays where the clips that cut nothing go: the
// text past it stays unseen.
TEST(PdfText, ClipsThatCutTextOffStay) {
  if (!Have("pdftoppm")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const fs::path dir = fs::path(EFAD_TEST_BINARY_DIR) / "pdf_text";
  fs::create_directories(dir);
  WritePages(dir / "cut_off.pdf", {"whole", "cut: a line that runs on past the edge of its clip", "whole again"});
  std::string bytes = ReadBytes(dir / "cut_off.pdf");
  ASSERT_TRUE(platform::TightenPdfText(bytes));
  WriteBytes(dir / "cut_off_tight.pdf", bytes);
  const QImage a = RenderFirstPage(dir, "cut_off"), b = RenderFirstPage(dir, "cut_off_tight");
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  int ink = 0;
  EXPECT_EQ(Strays(a, b, ink), 0);
  EXPECT_EQ(Strays(b, a, ink), 0);
  EXPECT_GT(ink, 200);
}

// More pages than the threads take at once: each comes back in its place.
TEST(PdfText, ManyPagesKeepTheirOrder) {
  if (!Have("pdftotext")) GTEST_SKIP() << "poppler's tools are not installed";
  efadtest::EnsureQtApp();
  const fs::path dir = fs::path(EFAD_TEST_BINARY_DIR) / "pdf_text";
  fs::create_directories(dir);
  constexpr int kPages = 70;
  WritePages(dir / "many.pdf", {kLines[0]}, kPages);
  std::string bytes = ReadBytes(dir / "many.pdf");
  ASSERT_TRUE(platform::TightenPdfText(bytes));
  WriteBytes(dir / "many_tight.pdf", bytes);
  const std::string command =
      "pdftotext -enc UTF-8 '" + (dir / "many_tight.pdf").string() + "' '" + (dir / "many_tight.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadBytes(dir / "many_tight.txt");
  std::size_t at = 0;
  for (int page = 1; page <= kPages; ++page) {
    const std::string mark = "page " + std::to_string(page) + "\n";
    const std::size_t found = text.find(mark, at);
    ASSERT_NE(found, std::string::npos) << mark << text.substr(at, 200);
    at = found + mark.size();
  }
}

TEST(PdfText, FilesOfAnotherFormAreLeftAlone) {
  for (const std::string& bytes : {std::string(), std::string("not a PDF at all"),
                                   std::string("%PDF-1.4\n1 0 obj\n<< >>\nendobj\nstartxref\n999999\n%%EOF\n"),
                                   std::string("%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\n"
                                               "startxref\n9\n%%EOF\n")}) {
    std::string copy = bytes;
    EXPECT_FALSE(platform::TightenPdfText(copy));
    EXPECT_EQ(copy, bytes);
  }
  // A real file cut short keeps what it has.
  efadtest::EnsureQtApp();
  const fs::path dir = fs::path(EFAD_TEST_BINARY_DIR) / "pdf_text";
  fs::create_directories(dir);
  WritePages(dir / "cut.pdf", {"cut short"});
  std::string bytes = ReadBytes(dir / "cut.pdf");
  for (std::size_t keep : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 40}) {
    std::string cut = bytes.substr(0, keep);
    const std::string copy = cut;
    EXPECT_FALSE(platform::TightenPdfText(cut));
    EXPECT_EQ(cut, copy);
  }
}

}  // namespace
