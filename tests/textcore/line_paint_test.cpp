// Painting measured lines: a page of ruled table lines with effects drawn on
// the screen (an image) and printed (a PDF rendered back with pdftoppm) must
// agree except for what only the screen shows; rules are continuous; a
// negative clip start is clipped; anchored objects are drawn or queued.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "tests/support/qt_app.h"
#include "tests/textcore/fake_engine_document.h"
#include "textcore/line_renderer.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace line_paint_cases {

namespace {

using platform::G;
using textcore::CarriedAttrState;
using textcore::CharAttributes;
using textcore::LineDescriptor;
using textcore::LineRenderer;

constexpr int kDpi = 150;
constexpr int kPageWidthMm = 100;
constexpr int kPageHeightMm = 80;
constexpr int kTop = 40;
constexpr int kLineGap = 80;  // 0.1 mm left between the table and the lines after it

// Where each line of the page was painted: top and bottom in 0.1 mm.
struct Band {
  int top = 0;
  int bottom = 0;
};
std::vector<Band> bands;

std::string Code(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}

// The page: ruled table lines with effects, then the lines only the screen shows.
std::vector<std::string> PageLines() {
  return {
      G("┏━━┳━━┓"),
      G("┃") + Code(0x88, 0xFE) + G("中文") + Code(0x88, 0xFF) + G("┃") + Code(0x94, 0x93) + G("测试") +
          Code(0x94, 0x9A) + G("┃"),
      G("┣━━╋━━┫"),
      G("┃") + Code(0x95, 0x81) + G("表格") + Code(0x95, 0x87) + G("┃") + Code(0x94, 0x82) + G("方框") +
          Code(0x94, 0x83) + G("┃"),
      G("┗━━┻━━┛"),
      Code(0x99, 0xD0) + G("————"),
      "^#TC((108,72,222))" + G("┏━━━━━┓") + "^#-TC()",      // 6: a screen-only rule colour
      Code(0x94, 0xA4) + G("不印的字") + Code(0x94, 0xA5),  // 7: cells that do not print
      Code(0x94, 0xA0) + G("┃　　┃") + Code(0x94, 0xA1),    // 8: an open table: faint thick rules
  };
}
constexpr int kFirstScreenOnlyLine = 6;

// Paints the page's lines onto a device context already in 0.1 mm units.
void PaintPage(platform::DeviceContext& dc, textcore::EngineDocument* document) {
  LineRenderer engine(dc, dc);
  CarriedAttrState state{};
  CharAttributes::InitCarried(state);
  const std::vector<std::string> lines = PageLines();
  bands.assign(lines.size(), Band{});
  int y = 0;  // dots below the first line's top
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string stored = "\x0A" + lines[i];
    LineDescriptor d;
    d.m_line = static_cast<int>(i);
    d.m_textWidth = textcore::TenthMmToDots(900);
    d.m_attrState = &state;
    d.m_text = stored;
    engine.SetLine(d, 1);
    if (i == 5) y += textcore::TenthMmToDots(kLineGap);
    const int top = kTop + textcore::DotsToTenthMm(y);
    engine.Paint(0, 1000, top, 50, 0, document);
    bands[i] = {top, top + textcore::DotsToTenthMm(engine.LineHeight())};
    engine.CarryAttrState();
    textcore::AdvanceLinePosition(y, engine.LineHeight(), engine.LineSpacing());
    if (i >= 5) y += textcore::TenthMmToDots(kLineGap);
  }
}

QImage ScreenImage(textcore::EngineDocument* document) {
  efadtest::EnsureQtApp();
  QImage image(kPageWidthMm * kDpi * 10 / 254, kPageHeightMm * kDpi * 10 / 254, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::QtImageDeviceContext dc(image, kDpi);
    textcore::SetTenthMmMapping(dc);
    textcore::ScopedOutputTarget target(textcore::kOutputScreen);
    PaintPage(dc, document);
  }
  return image;
}

QImage PrintedImage(textcore::EngineDocument* document) {
  efadtest::EnsureQtApp();
  // One folder a process: ctest runs the cases of this suite side by side.
  const std::filesystem::path dir =
      std::filesystem::path(EFAD_TEST_BINARY_DIR) / ("line_paint_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path pdf = dir / "page.pdf";
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setPageSize(QPageSize(QSizeF(kPageWidthMm, kPageHeightMm), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(600);
    QPainter painter(&writer);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(writer, true));
    textcore::SetTenthMmMapping(dc);
    textcore::ScopedOutputTarget target(textcore::kOutputPrinter);
    textcore::PrinterResolution = 150;
    PaintPage(dc, document);
    textcore::PrinterResolution = 0;
  }
  const std::string command = "pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + pdf.string() + "' '" +
                              (dir / "page").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString((dir / "page.png").string())).convertToFormat(QImage::Format_RGB32);
}

bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 160; }
bool NotWhite(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }

// Pixel rows of line i.
int BandTop(int i) { return bands[static_cast<std::size_t>(i)].top * kDpi / 254; }
int BandBottom(int i) { return (bands[static_cast<std::size_t>(i)].bottom * kDpi + 253) / 254; }

// The longest run of dark pixels on any row of the band; seams of up to two
// pixels where the smoothed ends of two glyphs meet do not end a run.
int LongestDarkRun(const QImage& image, int line) {
  int best = 0;
  for (int y = BandTop(line); y < BandBottom(line) && y < image.height(); ++y) {
    int start = -1;
    int lastDark = -100;
    for (int x = 0; x < image.width(); ++x) {
      if (!Dark(image, x, y)) continue;
      if (x - lastDark > 3) start = x;
      lastDark = x;
      best = std::max(best, x - start + 1);
    }
  }
  return best;
}

int CountInBand(const QImage& image, int line, bool (*test)(const QImage&, int, int)) {
  int n = 0;
  for (int y = BandTop(line); y < BandBottom(line) && y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += test(image, x, y) ? 1 : 0;
  return n;
}

class LinePaintPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return;
    screen_ = new QImage(ScreenImage(&document_));
    screen_->save(
        QString::fromStdString((std::filesystem::path(EFAD_TEST_BINARY_DIR) / "line_paint" / "screen.png").string()));
    printed_ = new QImage(PrintedImage(&document_));
  }
  static void TearDownTestSuite() {
    delete screen_;
    delete printed_;
  }
  void SetUp() override {
    if (!screen_ || printed_->isNull()) GTEST_SKIP() << "pdftoppm is not installed";
    // The renderer rounds the page up to whole pixels.
    ASSERT_LE(std::abs(screen_->width() - printed_->width()), 1);
    ASSERT_LE(std::abs(screen_->height() - printed_->height()), 1);
  }
  static inline efadtest::FakeEngineDocument document_;
  static inline QImage* screen_ = nullptr;
  static inline QImage* printed_ = nullptr;
};

TEST_F(LinePaintPage, ScreenAndPrintAgreeOnThePrintedLines) {
  // Blocks of 4 x 4 pixels with ink in one picture and none near them in the
  // other are counted; glyph edges may differ between the two rasterisers.
  int inked = 0;
  int mismatched = 0;
  const int block = 4;
  auto hasInk = [](const QImage& image, int bx, int by, int grow) {
    for (int y = by - grow; y < by + 4 + grow; ++y)
      for (int x = bx - grow; x < bx + 4 + grow; ++x)
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && Dark(image, x, y)) return true;
    return false;
  };
  for (int by = 0; by < BandTop(kFirstScreenOnlyLine) - block; by += block) {
    for (int bx = 0; bx < screen_->width(); bx += block) {
      const bool a = hasInk(*screen_, bx, by, 0);
      const bool b = hasInk(*printed_, bx, by, 0);
      if (!a && !b) continue;
      ++inked;
      if ((a && !hasInk(*printed_, bx, by, 2)) || (b && !hasInk(*screen_, bx, by, 2))) ++mismatched;
    }
  }
  EXPECT_GT(inked, 400);
  EXPECT_LE(mismatched * 100, inked * 3) << mismatched << " of " << inked << " blocks differ";
}

TEST_F(LinePaintPage, ScreenOnlyItemsAreNotPrinted) {
  // The screen-only rule colour and the non-printing cells.
  EXPECT_GT(CountInBand(*screen_, kFirstScreenOnlyLine, NotWhite), 100);
  EXPECT_EQ(CountInBand(*printed_, kFirstScreenOnlyLine, Dark), 0);
  EXPECT_GT(CountInBand(*screen_, kFirstScreenOnlyLine + 1, Dark), 100);
  EXPECT_EQ(CountInBand(*printed_, kFirstScreenOnlyLine + 1, Dark), 0);
  // The thick rules of an open table are faint on the screen and absent in print.
  auto faint = [](const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0xF7F7F7; };
  EXPECT_GT(CountInBand(*screen_, kFirstScreenOnlyLine + 2, faint), 50);
  EXPECT_LT(CountInBand(*printed_, kFirstScreenOnlyLine + 2, faint), 10);
}

TEST_F(LinePaintPage, RulesAndDashesAreContinuous) {
  // Seven cells of 37 units: from the first cell's middle to the last one's.
  const int rulePixels = 6 * 37 * kDpi / 254;
  EXPECT_GE(LongestDarkRun(*screen_, 0), rulePixels);
  EXPECT_GE(LongestDarkRun(*printed_, 0), rulePixels);
  EXPECT_GE(LongestDarkRun(*screen_, 2), rulePixels);
  // Four dashes with wide spacing: one line from the first to the last.
  const int dashPixels = textcore::DotsToTenthMm(3 * (88 + 112)) * kDpi / 254;
  EXPECT_GE(LongestDarkRun(*screen_, 5), dashPixels);
}

TEST(LinePaint, NegativeClipStartIsClippedAtZero) {
  efadtest::EnsureQtApp();
  QImage image(400, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::QtImageDeviceContext dc(image, kDpi);
    textcore::SetTenthMmMapping(dc);
    dc.SetViewportOrg(100, 0);
    LineRenderer engine(dc, dc);
    CarriedAttrState state{};
    CharAttributes::InitCarried(state);
    const std::string stored = "\x0A" + G("━━━━━━━━");
    LineDescriptor d;
    d.m_textWidth = 4000;
    d.m_attrState = &state;
    d.m_text = stored;
    engine.SetLine(d, 1);
    engine.Paint(-150, 600, 20, -150, 0, nullptr);
  }
  int left = 0;
  int right = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Dark(image, x, y)) (x < 100 ? left : right)++;
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 50);
}

TEST(LinePaint, AnchoredObjectsAreDrawnOnScreenAndQueuedWhenPrinting) {
  efadtest::EnsureQtApp();
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::QtImageDeviceContext dc(image, kDpi);
  textcore::SetTenthMmMapping(dc);
  efadtest::FakeEngineDocument doc;
  doc.objects[5].rect = {10, 20, 110, 70};
  doc.objects[5].frame.frameWidth = 2;
  doc.zoomX = 750;
  LineRenderer engine(dc, dc);
  CarriedAttrState state{};
  CharAttributes::InitCarried(state);
  const std::string stored = "\x0A" + G("中～") + "^#OBJ(5,1)" + G("中");
  LineDescriptor d;
  d.m_document = &doc;
  d.m_textWidth = 4000;
  d.m_attrState = &state;
  d.m_text = stored;
  engine.SetLine(d, 1);
  engine.Paint(0, 2000, 0, 0, 0, &doc);
  ASSERT_EQ(doc.draws.size(), 1u);
  EXPECT_EQ(doc.draws[0].zoomX, 750);
  EXPECT_EQ(doc.draws[0].objectRectDuringDraw, doc.draws[0].rect);
  EXPECT_EQ(doc.objects[5].rect, (platform::Rect{10, 20, 110, 70})) << "the object's rectangle is put back";
  // A frame of 2 leaves 4 x 2 + 4 = 12 units inside the cell on each side.
  EXPECT_EQ(doc.draws[0].rect.Width(), textcore::LineRenderer::SnapLength(dc, engine.Cell(1).width, false) - 24);

  doc.throwOnDraw = true;
  EXPECT_THROW(engine.Paint(0, 2000, 0, 0, 0, &doc), std::runtime_error);
  EXPECT_EQ(doc.objects[5].rect, (platform::Rect{10, 20, 110, 70})) << "put back when drawing fails too";
  doc.throwOnDraw = false;

  textcore::ScopedOutputTarget printing(textcore::kOutputPrinter);
  engine.Paint(0, 2000, 0, 0, 0, &doc);
  ASSERT_EQ(doc.queued.size(), 1u);
  EXPECT_EQ(doc.queued[0].id, 5);
  EXPECT_EQ(doc.draws.size(), 2u);
}

// A context that prints (on a surface that keeps text) and records the
// unseen text written on it.
class UnseenTextContext : public platform::QtImageDeviceContext {
 public:
  UnseenTextContext(QImage& image, int dpi, bool printing) : QtImageDeviceContext(image, dpi), printing_(printing) {}
  platform::DeviceCaps GetDeviceCaps() const override {
    platform::DeviceCaps caps = QtImageDeviceContext::GetDeviceCaps();
    caps.isPrinter = printing_;
    return caps;
  }
  void TextOutUnseen(int, int, std::string_view gbk) override { singles.emplace_back(gbk); }
  void TextOutUnseenWithAdvances(int x, int, std::string_view gbk, std::span<const int> advances) override {
    runs.push_back({std::string(gbk), x, std::vector<int>(advances.begin(), advances.end())});
  }
  struct Run {
    std::string text;
    int x = 0;
    std::vector<int> advances;
  };
  std::vector<Run> runs;
  std::vector<std::string> singles;

 private:
  bool printing_;
};

// Characters drawn as something else than text (patterned, turned) write
// their text where the surface keeps text: once a run of them, each word
// at once with the steps of its cells, never a character at a time; the
// screen gets none.
TEST(LinePaint, CharactersDrawnAsShapesWriteTheirTextARunAtATime) {
  efadtest::EnsureQtApp();
  const std::string stored = "\x0A" + G("前") + Code(0x95, 0x90) + G("网点字") + "Dots 10:30" + Code(0x95, 0x97) +
                             G("后") + Code(0x94, 0x8A) + G("左转字") + Code(0x94, 0x8D) + G("完");
  for (const bool printing : {true, false}) {
    SCOPED_TRACE(printing ? "printed" : "on the screen");
    QImage image(1200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    UnseenTextContext dc(image, kDpi, printing);
    textcore::SetTenthMmMapping(dc);
    LineRenderer engine(dc, dc);
    CarriedAttrState state{};
    CharAttributes::InitCarried(state);
    LineDescriptor d;
    d.m_textWidth = 8000;
    d.m_attrState = &state;
    d.m_text = stored;
    engine.SetLine(d, 1);
    textcore::ScopedOutputTarget target(printing ? textcore::kOutputPrinter : textcore::kOutputScreen);
    engine.Paint(0, 4000, 0, 0, 0, nullptr);
    EXPECT_TRUE(dc.singles.empty());
    if (!printing) {
      EXPECT_TRUE(dc.runs.empty());
      continue;
    }
    std::vector<std::string> texts;
    for (const auto& run : dc.runs) texts.push_back(run.text);
    EXPECT_EQ(texts, (std::vector<std::string>{G("网点字"), "Dots", "10:30", G("左转字")}));
    // Each run at its first cell, stepping as its cells do.
    for (const auto& run : dc.runs) {
      int cell = 0;
      while (cell < engine.CellCount() &&
             engine.Text().substr(engine.Cell(cell).column).substr(0, run.text.size()) != run.text)
        ++cell;
      ASSERT_LT(cell, engine.CellCount()) << run.text;
      EXPECT_EQ(run.x, LineRenderer::SnapLength(dc, engine.Cell(cell).x, false)) << run.text;
      const int characters = static_cast<int>(run.advances.size());
      ASSERT_LT(cell + characters - 1, engine.CellCount());
      const int span = engine.Cell(cell + characters - 1).x - engine.Cell(cell).x;
      int stepped = 0;
      for (int k = 0; k + 1 < characters; ++k) stepped += run.advances[static_cast<std::size_t>(k)];
      EXPECT_LE(std::abs(stepped - textcore::DotsToTenthMm(span)), 1) << run.text;
    }
  }
}

// A context that records where each character of the text goes, written
// one at a time or in runs at given advances, printing or not.
class PlacedTextContext : public platform::QtImageDeviceContext {
 public:
  PlacedTextContext(QImage& image, int dpi, bool printing) : QtImageDeviceContext(image, dpi), printing_(printing) {}
  platform::DeviceCaps GetDeviceCaps() const override {
    platform::DeviceCaps caps = QtImageDeviceContext::GetDeviceCaps();
    caps.isPrinter = printing_;
    return caps;
  }
  void TextOut(int x, int y, std::string_view gbk) override {
    ++calls;
    placed.push_back({std::string(gbk), x, y, GetFont().faceName, GetTextColor()});
  }
  void TextOutWithAdvances(int x, int y, std::string_view gbk, std::span<const int> advances) override {
    ++calls;
    std::size_t k = 0;
    for (std::size_t at = 0; at < gbk.size(); ++k) {
      const std::size_t length = static_cast<unsigned char>(gbk[at]) >= 0x80 ? 2 : 1;
      placed.push_back({std::string(gbk.substr(at, length)), x, y, GetFont().faceName, GetTextColor()});
      x += k < advances.size() ? advances[k] : 0;
      at += length;
    }
  }
  struct Placed {
    std::string bytes;
    int x = 0;
    int y = 0;
    std::string face;
    platform::ColorRef color = 0;
    bool operator==(const Placed&) const = default;
    friend void PrintTo(const Placed& p, std::ostream* os) {
      *os << platform::GbkToUtf8(p.bytes) << " at (" << p.x << ", " << p.y << ") in " << platform::GbkToUtf8(p.face)
          << " colour " << p.color;
    }
  };
  std::vector<Placed> placed;
  int calls = 0;

 private:
  bool printing_;
};

// On paper full-width punctuation goes in the run of the characters around
// it, and a character alone as a run of its own, each character at the
// place and in the font it has when drawn by itself (as on the screen): an
// opening mark squeezed after a closing one stands left of its cell as
// ever, the text of a line stretched to its width where its cells are.
TEST(LinePaint, PrintedRunsGoOnOverPunctuationAtTheirOwnPlaces) {
  efadtest::EnsureQtApp();
  const std::string text =
      G("（如果）字节数有前缀，则将其视为数。（十六进制）") + "KiB=K" + G("、以此类推。") + " a " + G("即") + " -t";
  // A line as it is, and stretched to its width as a paragraph's lines are.
  for (const char* lineEnd : {"\x0A", "\x0D"}) {
    SCOPED_TRACE(lineEnd[0] == 0x0A ? "as it is" : "stretched");
    const std::string stored = lineEnd + text;
    std::vector<PlacedTextContext::Placed> screen;
    for (const bool printing : {false, true}) {
      SCOPED_TRACE(printing ? "printed" : "on the screen");
      QImage image(2400, 200, QImage::Format_RGB32);
      image.fill(Qt::white);
      PlacedTextContext dc(image, kDpi, printing);
      textcore::SetTenthMmMapping(dc);
      LineRenderer engine(dc, dc);
      CarriedAttrState state{};
      CharAttributes::InitCarried(state);
      LineDescriptor d;
      d.m_textWidth = 16000;
      d.m_attrState = &state;
      d.m_text = stored;
      engine.SetLine(d, 1);
      textcore::ScopedOutputTarget target(printing ? textcore::kOutputPrinter : textcore::kOutputScreen);
      engine.Paint(0, 8000, 0, 0, 0, nullptr);
      if (!printing) {
        // The stretched line has what the case is about: an opening mark
        // inside the text squeezed into less than its width.
        bool squeezedOpening = false;
        for (int i = 1; i < engine.CellCount(); ++i)
          squeezedOpening |=
              (engine.Cell(i).effects & textcore::effect::kOpeningPunct) && engine.Cell(i).width < engine.Cell(1).width;
        EXPECT_EQ(squeezedOpening, lineEnd[0] == 0x0D);
        screen = dc.placed;
        continue;
      }
      EXPECT_EQ(dc.placed, screen);
      // Chinese text and its punctuation, then the Latin word, the mark and
      // the words after it, a run each.
      EXPECT_EQ(dc.calls, 6);
    }
  }
}

}  // namespace

}  // namespace line_paint_cases
