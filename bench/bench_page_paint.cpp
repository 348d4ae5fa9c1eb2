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
  auto doc = benchsupport::MixedDocument(count, 3, false);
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
