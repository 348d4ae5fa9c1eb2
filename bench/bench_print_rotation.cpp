// Printing one A4 page turned (or mirrored) at 600 dots per inch into a PDF
// file: the page is drawn into a one-bit image of the whole paper, turned and
// sent to the printer. Reports the time a page, the peak resident memory of
// the program while the page is printed and its growth over the resident
// memory before the job (the page image and its turned copy: about 4.4 MB
// each at this resolution; the goal is under 40 MB for the page image).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageview/main_view_print_job.h"
#include "platform/qt/qt_printer.h"

namespace {

// Resident memory now and its high-water mark since the last reset, KiB.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == field) {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// Lets the high-water mark start again from the present resident set.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void PrintTurnedPage(benchmark::State& state, std::uint32_t flag) {
  benchsupport::OffscreenQtApp("bench_print_rotation");
  // About one page of the sample text with codes and ruled rows.
  std::unique_ptr<document::CEFADDoc> doc = benchsupport::MixedDocument(40, 3, false);
  doc->m_busy = 0;
  doc->m_printInfo.m_flags |= flag;
  pageview::CMainView view(*doc);
  view.resize(600, 800);
  view.OnInitialUpdate();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_print_rotation.pdf";
  platform::QtPrinterAccess printers;
  long peak = 0;
  long highWater = 0;
  for (auto _ : state) {
    std::unique_ptr<platform::PrinterDC> pdf = printers.CreateDC("Qt", "PDF", "FILE:", nullptr);
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    if (!pageview::PrintFromTextView(*doc, &view, 0, true, std::move(pdf), file.string())) {
      state.SkipWithError("the page did not print");
      break;
    }
    const long hwm = StatusKiB("VmHWM:");
    peak = std::max(peak, hwm - before);
    highWater = std::max(highWater, hwm);
  }
  state.counters["peak_growth_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(highWater) / 1024.0;
  state.counters["pdf_KiB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
  std::filesystem::remove(file);
}

void BM_RotatedA4PageAt600Dpi(benchmark::State& state) { PrintTurnedPage(state, document::kPrintRotate); }
BENCHMARK(BM_RotatedA4PageAt600Dpi)->Unit(benchmark::kMillisecond);

void BM_MirroredA4PageAt600Dpi(benchmark::State& state) { PrintTurnedPage(state, document::kPrintMirror); }
BENCHMARK(BM_MirroredA4PageAt600Dpi)->Unit(benchmark::kMillisecond);

void BM_PlainA4PageAt600Dpi(benchmark::State& state) { PrintTurnedPage(state, 0); }
BENCHMARK(BM_PlainA4PageAt600Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
