// The line engine over real GBK text: 100,000 lines with codes and ruled
// table lines measured (SetLine with measuring, as the layout does), and
// 1,000 of them painted into an A4 page image at 150 dpi. Both report lines
// per second (items_per_second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/line_renderer.h"
#include "textcore/units.h"

namespace {

using benchsupport::Code;

// Lines of the GBK sample text (a program's message catalogue in Chinese),
// cut to at most 60 bytes on character boundaries, with codes and table rows
// mixed in as documents have them.
std::vector<std::string> Lines(std::size_t count) {
  const std::vector<std::string> sample = benchsupport::SamplePieces(60);
  const std::string rule = platform::G("┣━━━━━━╋━━━━━━╋━━━━━━┫");
  const std::string bar = platform::G("┃");
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& text = sample[i % sample.size()];
    // One byte goes ahead of the text, 0x0A on every ninth line and 0x0D otherwise. As 9 and 8
    // share no factor, 0x0A meets each of the eight shapes below once in 72 lines.
    std::string stored = i % 9 == 8 ? "\x0A" : "\x0D";
    switch (i % 8) {
      case 0: stored += Code(0x92, 0x85) + text; break;
      case 1:
        // substr throws when its start lies past the end, so a short piece starts its second part
        // at its own size: a 15-byte piece goes wholly between the two codes and leaves an empty
        // tail.
        stored += "^#FC((200,0,0))" + text.substr(0, 20) + "^#-FC()" + text.substr(20 < text.size() ? 20 : text.size());
        break;
      case 2: stored += rule; break;
      case 3:
        // Two cells of at most 12 bytes: a 30-byte piece gives bytes 0 to 11 and 12 to 23 and
        // drops the rest, while one of 12 bytes or fewer leaves the second cell empty.
        stored += bar + text.substr(0, 12) + bar + text.substr(12 < text.size() ? 12 : text.size(), 12) + bar;
        break;
      case 4: stored += Code(0x94, 0x93) + text + Code(0x94, 0x9A); break;
      case 5: stored += Code(0x99, 0xC2) + Code(0x88, 0xFE) + text + Code(0x88, 0xFF); break;
      default: stored += text; break;
    }
    lines.push_back(std::move(stored));
  }
  return lines;
}

struct Page {
  // The comma expression sets up the Qt application before the image is constructed. A4 is 210 by
  // 297 mm, which at 150 dpi gives 1240 by 1754 pixels.
  Page() : image((benchsupport::OffscreenQtApp("bench_line_renderer"), 1240), 1754, QImage::Format_RGB32) {
    image.fill(Qt::white);
    dc = std::make_unique<platform::QtImageDeviceContext>(image, 150);
    textcore::SetTenthMmMapping(*dc);
  }
  QImage image;
  // Declared after image, so it is destroyed first, while the image it was built on still exists.
  std::unique_ptr<platform::QtImageDeviceContext> dc;
};

void BM_MeasureLines(benchmark::State& state) {
  Page page;
  const std::vector<std::string> lines = Lines(100000);
  textcore::LineRenderer engine(*page.dc, *page.dc);
  textcore::InlineItemList items;
  textcore::PageMarkList marks;
  for (auto _ : state) {
    // Set up again for each pass; otherwise a pass would begin with the attributes left by the
    // last line of the pass before.
    textcore::CarriedAttrState carried{};
    textcore::CharAttributes::InitCarried(carried);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      textcore::LineDescriptor d;
      d.m_line = static_cast<int>(i);
      d.m_inlineItems = &items;
      d.m_pageMarks = &marks;
      d.m_textWidth = textcore::TenthMmToDots(1600);
      d.m_attrState = &carried;
      d.m_text = lines[i];
      engine.SetLine(d, 1);
      engine.BuildAttributeDeltas();
      // Has to follow SetLine for this line and precede the next, since all lines share the one
      // carried state.
      engine.CarryAttrState();
      benchmark::DoNotOptimize(engine.LineHeight());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_MeasureLines)->Unit(benchmark::kMillisecond);

void BM_PaintLines(benchmark::State& state) {
  Page page;
  const std::vector<std::string> lines = Lines(1000);
  textcore::LineRenderer engine(*page.dc, *page.dc);
  for (auto _ : state) {
    // Clearing the page is inside the timed loop, so its cost is spread over the 1,000 lines.
    page.image.fill(Qt::white);
    textcore::CarriedAttrState carried{};
    textcore::CharAttributes::InitCarried(carried);
    int y = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      textcore::LineDescriptor d;
      d.m_line = static_cast<int>(i);
      d.m_textWidth = textcore::TenthMmToDots(1600);
      d.m_attrState = &carried;
      d.m_text = lines[i];
      engine.SetLine(d, 1);
      // y is kept in dots and converted here to tenths of a millimetre; the added 100 starts the
      // text 10 mm down.
      engine.Paint(0, 1800, 100 + textcore::DotsToTenthMm(y), 100, 0, nullptr);
      engine.CarryAttrState();
      textcore::AdvanceLinePosition(y, engine.LineHeight(), engine.LineSpacing());
      // Past 270 mm the next line goes back to the top and paints over earlier ones, so all 1,000
      // lines fit one image.
      if (y > textcore::TenthMmToDots(2700)) y = 0;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_PaintLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
