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

using Window = benchsupport::DocumentWindow<pageview::CMainView>;

Window& TheWindow() {
  return benchsupport::KeptWindow<pageview::CMainView>(3, false, [](document::CEFADDoc& doc) {
    doc.m_busy = 0;
    auto view = std::make_unique<pageview::CMainView>(doc);
    view->resize(820, 1140);
    view->OnInitialUpdate();
    view->ScrollToPosition(50000, 0);
    return view;
  });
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
