// Painting of a text window: a 100,000-line GBK document (Chinese text,
// print-control codes, ruled table rows) in a text window of 1920 × 1080
// pixels. A full repaint composes every visible row from the document and
// paints it into the window's backing image; the page scroll goes from the
// first line to the last a page at a time. Both report frames a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/textview/text_view.h"
#include "bench_support.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_platform.h"

namespace {

using Window = benchsupport::DocumentWindow<app::CEFADView>;

Window& TheWindow() {
  return benchsupport::KeptWindow<app::CEFADView>(4, true, [](document::CEFADDoc& doc) {
    doc.m_showCodes = 1;
    auto view = std::make_unique<app::CEFADView>(doc, nullptr);
    view->m_screen.SetDisplay(QSize(1920, 1080), 32);
    view->m_screen.CreateCellFont(app::kDefaultCellFontCode);
    view->resize(1920, 1080);
    view->OnPaint();
    return view;
  });
}

void BM_FullRepaint(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_text_view_paint");
  Window& w = TheWindow();
  w.doc->m_paneTopLine[0] = 50000;
  for (auto _ : state) w.view->RedrawTextPanes(1);  // recompose every row, repaint every row
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows"] = w.view->Screen().visibleRows;
  state.counters["columns"] = w.view->Screen().visibleColumns;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_ScrollFirstToLastByPages(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_text_view_paint");
  Window& w = TheWindow();
  long pages = 0;
  for (auto _ : state) {
    w.view->SetScrollPositions(0, 0, false);
    const int page = std::max(1, w.view->Screen().visibleRows - 1);
    while (w.view->Screen().topLine + w.view->Screen().visibleRows <= w.doc->m_lines.GetUpperBound() + 1) {
      w.view->ScrollTextPane(0, page);
      ++pages;
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollFirstToLastByPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
