// Memory of a long print job outside the printer's own writer: a GBK text
// of 100,000 and of 2,000,000 lines (the sample text cut into lines of at
// most 48 bytes, as the printing comparison prints it) opened from its
// file, laid out into pages, and, for the shorter one, every sheet drawn as
// the print job draws it (onto one page image used again for every page, so
// that only what the drawing keeps from page to page adds up). Counters:
// the heap the line store and the layout hold per line, what drawing every
// sheet leaves behind, and the largest resident set of the whole run. The
// 2,000,000-line text runs twice: as the print job runs, with a temporary
// folder and long texts held in files (the text then stays in memory only
// as far as the work reads it), and held in memory.
#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "document/print/sheet_render.h"
#include "platform/files.h"
#include "platform/process_memory.h"
#include "platform/qt/qt_device_context.h"
#include "textcore/line_store.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace {

// The text of `lines` lines in a file of the temporary folder.
std::filesystem::path TextFile(std::size_t lines) {
  const auto path = std::filesystem::temp_directory_path() / ("bench_print_memory_" + std::to_string(lines) + ".txt");
  if (std::filesystem::exists(path)) return path;
  const std::vector<std::string> pieces = benchsupport::SamplePieces(48);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < lines; ++i) out << pieces[i % pieces.size()] << "\r\n";
  return path;
}

document::DocumentList& Documents() {
  static document::DocumentList list{[] { return std::make_unique<document::CEFADDoc>(); }};
  return list;
}

double PerLine(std::size_t after, std::size_t before, std::size_t lines) {
  return after > before ? static_cast<double>(after - before) / static_cast<double>(lines) : 0.0;
}

void BM_PrintPathMemory(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_print_memory");
  const auto lines = static_cast<std::size_t>(state.range(0));
  const bool drawSheets = state.range(1) != 0;
  // As the program runs, with a temporary folder for a long text to be held
  // in a file; else the text is held in memory.
  const bool withTempFolder = state.range(2) != 0;
  const auto tempFolder = std::filesystem::temp_directory_path() / "bench_print_memory_work";
  if (withTempFolder) {
    std::filesystem::create_directories(tempFolder);
    platform::SetTempFolder(tempFolder);
    textcore::LineStore::SetLongTextsInFiles(true);
  }
  const std::string path = TextFile(lines).string();
  double storeBytes = 0, layoutBytes = 0, drawingKept = 0, peak = 0;
  int pages = 0;
  for (auto _ : state) {
    const std::size_t start = platform::HeapBytesInUse();
    platform::ResetPeakResident();
    const std::size_t residentStart = platform::PeakResidentBytes();
    auto* doc = static_cast<document::CEFADDoc*>(Documents().OpenDocumentFile(path, false));
    if (!doc) {
      state.SkipWithError("the text cannot be opened");
      return;
    }
    const std::size_t opened = platform::HeapBytesInUse();
    doc->LayOutAll();
    const std::size_t laidOut = platform::HeapBytesInUse();
    pages = doc->GetPageCount();
    std::size_t drawn = laidOut;
    if (drawSheets && doc->BuildSheetOrder(0) > 0) {
      // A page image at 30 dots an inch: the drawing, not the pixels, is
      // what is measured.
      const textcore::ScopedOutputTarget printer(textcore::kOutputPrinter);
      doc->m_zoomX = doc->m_zoomY = 1000;
      QImage image(doc->m_pageFormat.m_paperWidth * 30 / 254, doc->m_pageFormat.m_paperHeight * 30 / 254,
                   QImage::Format_RGB32);
      for (int sheet = 0; sheet < doc->GetSheetCount(); ++sheet) {
        image.fill(Qt::white);
        platform::QtImageDeviceContext dc(image, 30);
        textcore::SetTenthMmMapping(dc);
        document::RenderSheet(*doc, dc, 0, 0, sheet, platform::Rect{}, -1);
      }
      drawn = platform::HeapBytesInUse();
    }
    storeBytes = PerLine(opened, start, lines);
    layoutBytes = PerLine(laidOut, opened, lines);
    drawingKept = drawn > laidOut ? static_cast<double>(drawn - laidOut) / (1024.0 * 1024.0) : 0.0;
    const std::size_t residentPeak = platform::PeakResidentBytes();
    peak = residentPeak > residentStart ? static_cast<double>(residentPeak - residentStart) / (1024.0 * 1024.0) : 0.0;
    state.PauseTiming();
    Documents().Close(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["text_bytes_per_line"] = storeBytes;
  state.counters["layout_bytes_per_line"] = layoutBytes;
  state.counters["drawing_kept_MiB"] = drawingKept;
  state.counters["peak_growth_MiB"] = peak;
  if (withTempFolder) {
    textcore::LineStore::SetLongTextsInFiles(false);
    platform::SetTempFolder({});
    std::filesystem::remove_all(tempFolder);
  }
  if (lines > 100000 && !withTempFolder) std::filesystem::remove(path);
}
BENCHMARK(BM_PrintPathMemory)->Unit(benchmark::kMillisecond)->Args({100000, 1, 0})->Iterations(1);
BENCHMARK(BM_PrintPathMemory)->Unit(benchmark::kMillisecond)->Args({2000000, 0, 1})->Iterations(1);
BENCHMARK(BM_PrintPathMemory)->Unit(benchmark::kMillisecond)->Args({2000000, 0, 0})->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
