// Painting of the page window: a 100,000-line GBK document (Chinese text,
// size codes, ruled table rows) on A4 pages at 100 %, the window scrolled to
// a page in the middle of the document. One paint composes the whole window
// off screen: desk, paper, frames and shadows, the page text line by line.
// Reports paints a second; the layout up to the page is done once, before.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "platform/cp936.h"

namespace {

using benchsupport::Code;

std::unique_ptr<document::CEFADDoc> MakeDocument(int count) {
  const std::vector<std::string> sample = benchsupport::SamplePieces(60);
  const std::string rule = platform::G("┣━━━━━━━━━━╋━━━━━━━━━━╋━━━━━━━━━━┫");
  const std::string bar = platform::G("┃");
  auto doc = std::make_unique<document::CEFADDoc>();
  doc->m_lines.RemoveAll();
  for (int i = 0; i < count; ++i) {
    const std::string& t = sample[static_cast<std::size_t>(i) % sample.size()];
    std::string text;
    switch (i % 10) {
      case 0: text = Code(0x92, 0x85) + t; break;
      case 2: text = rule; break;
      case 3: text = bar + t.substr(0, 20) + bar + t.substr(std::min<std::size_t>(20, t.size()), 20) + bar; break;
      case 4: text = Code(0x92, 0x8A) + t + Code(0x92, 0x85); break;
      default: text = t; break;
    }
    doc->m_lines.Add(std::string(1, '\x0A') + text);
  }
  doc->m_lines.ResetModifiedRange();
  doc->m_busy = 0;
  return doc;
}

struct Window {
  std::unique_ptr<document::CEFADDoc> doc = MakeDocument(100000);
  std::unique_ptr<pageview::CMainView> view;
  Window() {
    view = std::make_unique<pageview::CMainView>(*doc);
    view->resize(820, 1140);
    view->OnInitialUpdate();
    view->ScrollToPosition(50000, 0);
  }
};

Window& TheWindow() {
  static Window w;
  return w;
}

void BM_PagePaint(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_page_paint");
  Window& w = TheWindow();
  for (auto _ : state) {
    w.view->RenderNow();
    benchmark::DoNotOptimize(w.view->BackingImage().constBits());
  }
  state.counters["paints/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PagePaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
