// What a print job puts on paper is what the program draws itself: a few
// documents (Chinese text with Latin words, a ruled table under header and
// footer lines, a landscape page, a page with a background picture, boxes
// and a text box) are printed into a PDF file the way the print-to switch
// prints, every page of the file is rendered by pdftoppm at 150 dots an
// inch, and each must agree with the same sheet drawn by the sheet renderer
// into an image of the paper at 150 dots an inch, up to the pixels that
// antialiasing and the two glyph rasterisers put differently. How the PDF
// file is written does not matter here, only what it shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/shell/main_frame.h"
#include "app/textview/text_view.h"
#include "document/print/sheet_render.h"
#include "pageobjects/text_box.h"
#include "pageview/main_view_print_job.h"
#include "platform/cp936.h"
#include "platform/printer.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_printer.h"
#include "support/tool_output.h"
#include "tests/app/app_test_support.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace apptest {
namespace {

using platform::G;
using platform::Rect;

constexpr int kDpi = 150;

// Gray as pdftoppm's gray output computes it from red, green and blue.
int PopplerGray(QRgb p) { return (qRed(p) * 0x4D + qGreen(p) * 0x97 + qBlue(p) * 0x1D) >> 8; }

// One page picture as gray levels, 0 black to 255 white.
struct GrayPage {
  int width = 0, height = 0;
  std::vector<unsigned char> gray;
  int At(int x, int y) const { return gray[static_cast<std::size_t>(y) * width + x]; }
};

GrayPage GrayOf(const QImage& image) {
  GrayPage page;
  page.width = image.width();
  page.height = image.height();
  page.gray.resize(static_cast<std::size_t>(page.width) * page.height);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < page.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < page.width; ++x)
      page.gray[static_cast<std::size_t>(y) * page.width + x] = static_cast<unsigned char>(PopplerGray(row[x]));
  }
  return page;
}

// How two pictures of one page differ.
struct PageDifference {
  int inked = 0;          // pixels darker than mid-gray in either picture
  int unmatched = 0;      // of those, pixels with no ink near them in the other picture
  int blocks = 0;         // blocks of the page
  int grayBlocks = 0;     // blocks whose mean gray differs much
  double inkRatio = 1.0;  // ink (255 - gray summed) of b over that of a
  bool Agrees() const { return unmatched <= 20 + inked / 1000 && grayBlocks <= 2 + blocks / 2000; }
};

// Ink is a pixel darker than 128. A pixel of ink in one picture is matched
// when the other picture has a pixel darker than 192 within `reach` pixels:
// the glyph stems and thin rules that the two rasterisers put a pixel apart
// or spread over two pixels. Areas (fills, pictures) are compared by the
// mean gray of blocks of 16 x 16 pixels, which antialiasing hardly moves.
PageDifference Compare(const GrayPage& a, const GrayPage& b, int reach) {
  PageDifference d;
  const int w = std::min(a.width, b.width);
  const int h = std::min(a.height, b.height);
  const auto inkNear = [&](const GrayPage& p, int x, int y) {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int ox = x + dx, oy = y + dy;
        if (ox >= 0 && oy >= 0 && ox < w && oy < h && p.At(ox, oy) < 192) return true;
      }
    return false;
  };
  long long inkA = 0, inkB = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int ga = a.At(x, y), gb = b.At(x, y);
      inkA += 255 - ga;
      inkB += 255 - gb;
      if (ga >= 128 && gb >= 128) continue;
      ++d.inked;
      if ((ga < 128 && !inkNear(b, x, y)) || (gb < 128 && !inkNear(a, x, y))) ++d.unmatched;
    }
  d.inkRatio = inkA == 0 ? (inkB == 0 ? 1.0 : 0.0) : static_cast<double>(inkB) / static_cast<double>(inkA);
  constexpr int kBlock = 16;
  for (int by = 0; by + kBlock <= h; by += kBlock)
    for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
      int sa = 0, sb = 0;
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x) {
          sa += a.At(x, y);
          sb += b.At(x, y);
        }
      ++d.blocks;
      if (std::abs(sa - sb) > 40 * kBlock * kBlock) ++d.grayBlocks;
    }
  return d;
}

// Lines of the GBK sample (a program's message catalogue in Chinese, Latin
// words among the characters), at most `width` bytes each, cut on character
// boundaries; lines with control bytes or the code mark '^' are left out.
std::vector<std::string> SampleLines(std::size_t count, std::size_t width) {
  std::ifstream in(std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "document" / "data" / "zh_cn_coreutils.gbk",
                   std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (lines.size() < count && start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('^') != std::string::npos ||
        std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      continue;
    std::size_t cut = 0;
    while (cut < line.size()) {
      const std::size_t n = static_cast<unsigned char>(line[cut]) >= 0x81 ? 2 : 1;
      if (cut + n > width) break;
      cut += n;
    }
    line.resize(cut);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A table row: the cells' GBK texts padded with blanks to their widths (in
// display columns, a double-byte character two) between the rules.
std::string TableRow(const std::string& rule, const std::vector<std::string>& cells, const std::vector<int>& widths) {
  std::string row = rule;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::string cell = cells[i];
    cell.resize(static_cast<std::size_t>(widths[i]), ' ');
    row += cell + rule;
  }
  return row;
}
// A rule line: corner, runs of the horizontal piece and crossings.
std::string TableRule(const char* left, const char* across, const char* cross, const char* right,
                      const std::vector<int>& widths) {
  std::string line = G(left);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    for (int k = 0; k < widths[i] / 2; ++k) line += G(across);
    line += G(i + 1 < widths.size() ? cross : right);
  }
  return line;
}

class PrintRender : public AppFixture {
 protected:
  // A new document in the program's window, holding `lines`.
  document::CEFADDoc* NewDocument(const std::vector<std::string>& lines) {
    if (!app_ && !Start()) return nullptr;
    if (app_->ExecuteFrameCommand(0x4444) != 1) return nullptr;  // DD: a new document
    document::CEFADDoc* doc = app_->MainFrame()->ActiveDocument();
    if (!doc) return nullptr;
    doc->m_lines.RemoveAll();
    for (const std::string& line : lines) doc->m_lines.Add("\x0A" + line);
    doc->m_lines.RequestFullLayout();
    doc->ResetLayout();
    return doc;
  }

  // The document printed on the PDF printer into a file, as the print-to
  // switch prints it (no dialog, the document's paper); then each page of
  // the file against the sheet drawn by the program.
  void PrintAndCompare(document::CEFADDoc& doc, const std::string& name) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
    app::CChildFrame* frame = app_->MainFrame()->WindowOf(&doc);
    ASSERT_NE(frame, nullptr);
    const std::string pdf = (work_ / (name + ".pdf")).string();
    ASSERT_TRUE(pageview::PrintFromTextView(doc, frame->FirstTextView(), 0, true, nullptr, pdf,
                                            std::string(platform::QtPrinterAccess::kPdfDevice)));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const int sheets = doc.GetSheetCount();
    ASSERT_GE(sheets, 1);
    std::vector<GrayPage> printed, drawn;
    for (int sheet = 0; sheet < sheets; ++sheet) {
      SCOPED_TRACE(sheet);
      const std::string prefix = (work_ / (name + "-" + std::to_string(sheet + 1))).string();
      const QString page = QString::number(sheet + 1);
      efadtest::ToolOutput(
          pdftoppm, {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"), QStringLiteral("-f"), page,
                     QStringLiteral("-l"), page, QStringLiteral("-singlefile"), QString::fromStdString(pdf),
                     QString::fromStdString(prefix)});
      const QImage paper(QString::fromStdString(prefix + ".pgm"));
      ASSERT_FALSE(paper.isNull()) << "the file has a page " << sheet + 1;
      printed.push_back(GrayOf(paper));
      const QImage own = Drawn(doc, sheet);
      EXPECT_NEAR(paper.width(), own.width(), 2);
      EXPECT_NEAR(paper.height(), own.height(), 2);
      drawn.push_back(GrayOf(own));
      const PageDifference d = Compare(printed.back(), drawn.back(), 2);
      // A line of text missing or moved by half a line is thousands of
      // pixels of ink; a box or picture missing, hundreds of blocks. The
      // glyph edges the two rasterisers smooth differently are a few, and
      // thin rules come out a little heavier or lighter.
      EXPECT_TRUE(d.Agrees()) << name << " page " << sheet + 1 << ": " << d.unmatched << " of " << d.inked
                              << " inked pixels unmatched, " << d.grayBlocks << " of " << d.blocks
                              << " blocks of another gray";
      EXPECT_NEAR(d.inkRatio, 1.0, 0.15) << name << " page " << sheet + 1;
      EXPECT_GT(d.inked, 2000) << "the page is not blank";
      if (!d.Agrees()) {
        // The two pictures where the test looks at them afterwards.
        const std::filesystem::path keep =
            std::filesystem::temp_directory_path() / ("print_render_" + name + "_" + std::to_string(sheet + 1));
        paper.save(QString::fromStdString(keep.string() + "_printed.png"));
        own.save(QString::fromStdString(keep.string() + "_drawn.png"));
      }
    }
    // The comparison tells pages apart: a page against the next one fails.
    if (sheets > 1) {
      EXPECT_FALSE(Compare(printed[0], drawn[1], 2).Agrees()) << name;
    }
  }

  // The sheet as the print job draws it, into a white image of the paper.
  QImage Drawn(document::CEFADDoc& doc, int sheet) {
    const int width = (doc.m_pageFormat.m_paperWidth * kDpi + 127) / 254;
    const int height = (doc.m_pageFormat.m_paperHeight * kDpi + 127) / 254;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
    doc.m_zoomX = doc.m_zoomY = 1000;
    {
      platform::QtImageDeviceContext dc(image, kDpi);
      textcore::SetTenthMmMapping(dc);
      document::RenderSheet(doc, dc, 0, 0, sheet, Rect{}, -1);
    }
    return image;
  }

  void SetUp() override {
    AppFixture::SetUp();
    printers_ = std::make_unique<platform::ScopedPrinterAccess>(qtPrinters_);
  }
  void TearDown() override {
    AppFixture::TearDown();
    printers_.reset();
  }

 private:
  platform::QtPrinterAccess qtPrinters_;
  std::unique_ptr<platform::ScopedPrinterAccess> printers_;
};

TEST_F(PrintRender, ChineseTextWithLatinWordsOnTwoPages) {
  document::CEFADDoc* doc = NewDocument(SampleLines(70, 60));
  ASSERT_NE(doc, nullptr);
  PrintAndCompare(*doc, "text");
}

TEST_F(PrintRender, RuledTableUnderHeaderAndFooterLines) {
  const std::vector<int> widths = {12, 20, 14};
  std::vector<std::string> lines = {G("土石方数量表 Earthwork table")};
  lines.push_back(TableRule("┌", "─", "┬", "┐", widths));
  lines.push_back(TableRow(G("│"), {G(" 桩号"), G(" 挖方 cut m3"), G(" 填方 fill")}, widths));
  lines.push_back(TableRule("┝", "━", "┿", "┥", widths));
  for (int i = 0; i < 12; ++i) {
    lines.push_back(TableRow(G("│"),
                             {" K1+" + std::to_string(100 + 20 * i), " " + std::to_string(1200 + 37 * i) + ".50",
                              " " + std::to_string(800 + 11 * i)},
                             widths));
    lines.push_back(TableRule(i == 11 ? "└" : "├", "─", i == 11 ? "┴" : "┼", i == 11 ? "┘" : "┤", widths));
  }
  document::CEFADDoc* doc = NewDocument(lines);
  ASSERT_NE(doc, nullptr);
  for (document::LineStyle* style : {&doc->m_pageFormat.m_headerLine, &doc->m_pageFormat.m_footerLine}) {
    style->m_type = 1;
    style->m_width = 1.0;
    style->m_color = 0;
  }
  PrintAndCompare(*doc, "table");
}

TEST_F(PrintRender, LandscapePage) {
  document::CEFADDoc* doc = NewDocument(SampleLines(20, 90));
  ASSERT_NE(doc, nullptr);
  document::PageFormat& f = doc->m_pageFormat;
  f.m_orientation = document::PageFormat::kLandscape;
  std::swap(f.m_paperWidth, f.m_paperHeight);
  doc->ResetLayout();
  PrintAndCompare(*doc, "landscape");
  EXPECT_GT(f.m_paperWidth, f.m_paperHeight);
}

TEST_F(PrintRender, BackgroundPictureBoxesAndATextBox) {
  document::CEFADDoc* doc = NewDocument(SampleLines(12, 60));
  ASSERT_NE(doc, nullptr);
  document::PageFormat& f = doc->m_pageFormat;
  f.m_backgroundMode = 1;
  // In the middle of the paper at its own size (tiles are whole device
  // pixels each, and so drift apart from one resolution to another).
  f.m_picturePlacement = 5;
  f.SetPictureFile(platform::Utf8ToGbk(
      (std::filesystem::path(EFAD_SOURCE_DIR) / "tests" / "pageobjects" / "data" / "quad.gif").string()));
  doc->m_printInfo.m_flags |= 0x1;  // the paper's background is printed
  const auto box = [doc](int layer, platform::ColorRef colour, Rect rect) {
    auto o = std::make_unique<pageview::CTextBox>();
    o->m_page = 0;
    o->m_rect = rect;
    o->m_fillKind = pageview::kFillColour;
    o->m_fillColor = colour;
    pageview::CTextBox* raw = o.get();
    doc->AddPageObject(std::move(o));
    raw->m_layer = layer;
    return raw;
  };
  box(-1, platform::RGB(200, 200, 200), Rect{300, 900, 1200, 1300});
  box(1, platform::RGB(0, 0, 160), Rect{1300, 1000, 1800, 1400});
  auto text = std::make_unique<pageview::CTextBox>();
  text->m_page = 0;
  text->m_rect = Rect{300, 1600, 1500, 2000};
  text->m_lines = {"\x0A" + G("文本框里的字 text box"), "\x0A" + G("第二行 second line")};
  doc->LayOutTextBox(*text);
  pageview::CTextBox* raw = text.get();
  doc->AddPageObject(std::move(text));
  raw->m_layer = 2;
  PrintAndCompare(*doc, "objects");
}

}  // namespace
}  // namespace apptest
