// Pages of text into a PDF file: the print job's PDF writer (each page
// written once, in its final form) against Qt's own PDF writer drawn through
// the same device context, on the same generated pages (60 lines of Chinese
// and Latin text a page, in runs of characters at measured advances, each
// line clipped to its band as the line painter does). Reports pages a
// second and the file's size a page, and the job's pages again with every
// character drawn on its own. Apart, the end of a job whose pages
// show every character of the first level of GB2312 in 宋体 (some 3,755,
// the subset of a large part of the face): how much the resident set grows
// while the job's file is finished (its fonts subset). And the peak
// resident size of a job of ten lines in 宋体, with and without one
// character the song face lacks (drawn by a large fallback face, whose
// tables the file embeds a subset of).
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/pdf/pdf_writer.h"
#include "platform/process_memory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLinesPerPage = 60;

const std::vector<std::string>& PageLines() {
  static const std::vector<std::string> lines = [] {
    const std::vector<std::string> samples = {
        platform::G("\"Report-Msgid-Bugs-To: bug-coreutils@gnu.org\\n\""),
        platform::G("msgstr \"数据在 12.5% 的位置被截断, 请检查 /usr/share 下的文件\""),
        platform::G("\"Language-Team: Chinese (simplified) <i18n-zh@googlegroups.com>\\n\""),
        platform::G("msgid \"write error: well-known re-entrant function failed\""),
        platform::G("msgstr \"写入错误: 可重入函数调用失败, 共计 1024 个字节\""),
    };
    std::vector<std::string> out;
    for (int k = 0; k < kLinesPerPage; ++k) out.push_back(samples[static_cast<std::size_t>(k) % samples.size()]);
    return out;
  }();
  return lines;
}

// One page of text in 0.1 mm, y downward, as the line painter draws it:
// runs of one kind of character at measured advances, broken at blanks;
// with `alone`, every character on its own, as the line painter draws
// punctuation and characters with effects of their own.
void DrawPage(platform::DeviceContext& dc, bool alone = false) {
  dc.SetMapMode(platform::MM_LOMETRIC);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  const platform::Size ext = dc.GetWindowExt();
  dc.SetWindowExt(ext.cx, -ext.cy);
  dc.SetBkMode(platform::TRANSPARENT);
  platform::FontSpec chinese;
  chinese.height = -35;
  chinese.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  platform::FontSpec latin = chinese;
  latin.faceName = "Times New Roman";
  int y = 150;
  for (const std::string& line : PageLines()) {
    const int saved = dc.SaveDC();
    dc.IntersectClipRect({100, y - 10, 2000, y + 42});
    int x = 150;
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == ' ') {
        x += 17;
        ++at;
        continue;
      }
      const bool wide = static_cast<unsigned char>(line[at]) >= 0x80;
      std::size_t end = at;
      while (end < line.size() && line[end] != ' ' && (static_cast<unsigned char>(line[end]) >= 0x80) == wide)
        end += wide ? 2 : 1;
      dc.SelectFont(wide ? chinese : latin);
      std::vector<int> advances;
      for (std::size_t k = at; k < end; k += wide ? 2 : 1) advances.push_back(wide ? 35 : 18);
      if (alone) {
        int cx = x;
        for (std::size_t k = at, n = 0; k < end; k += wide ? 2 : 1, ++n) {
          dc.TextOut(cx, y, line.substr(k, wide ? 2 : 1));
          cx += advances[n];
        }
      } else {
        dc.TextOutWithAdvances(x, y, line.substr(at, end - at), advances);
      }
      for (int a : advances) x += a;
      at = end;
    }
    dc.RestoreDC(saved);
    y += 45;
  }
}

platform::PrinterPageCaps A4() {
  platform::PrinterPageCaps caps;
  caps.logPixelsX = caps.logPixelsY = 600;
  caps.physicalWidth = caps.horzRes = 4961;
  caps.physicalHeight = caps.vertRes = 7016;
  return caps;
}

// Arguments: the pages, and 1 to draw every character on its own.
void BM_PdfJobPages(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_pdf_writer");
  const int pages = static_cast<int>(state.range(0));
  const bool alone = state.range(1) != 0;
  const fs::path file = fs::temp_directory_path() / "bench_pdf_writer.pdf";
  for (auto _ : state) {
    platform::PdfJob job;
    job.Open(QString::fromStdString(file.string()), QStringLiteral("bench"));
    for (int page = 0; page < pages; ++page) {
      platform::DeviceContext* dc = job.StartPage(A4());
      DrawPage(*dc, alone);
      job.EndPage();
    }
    job.Close();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(fs::file_size(file)) / pages;
  fs::remove(file);
}
BENCHMARK(BM_PdfJobPages)->Args({50, 0})->Args({50, 1})->Unit(benchmark::kMillisecond);

// Pages of the first level of GB2312 (B0A1 to D7F9), 40 characters a line.
void DrawLevelOnePages(platform::PdfJob& job) {
  std::vector<std::string> lines(1);
  for (int row = 0xB0; row <= 0xD7; ++row) {
    for (int col = 0xA1; col <= 0xFE && !(row == 0xD7 && col > 0xF9); ++col) {
      if (lines.back().size() >= 80) lines.emplace_back();
      lines.back() += static_cast<char>(row);
      lines.back() += static_cast<char>(col);
    }
  }
  platform::FontSpec font;
  font.height = -35;
  font.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  for (std::size_t first = 0; first < lines.size(); first += kLinesPerPage) {
    platform::DeviceContext* dc = job.StartPage(A4());
    dc->SetMapMode(platform::MM_LOMETRIC);
    dc->SetMapMode(platform::MM_ANISOTROPIC);
    const platform::Size ext = dc->GetWindowExt();
    dc->SetWindowExt(ext.cx, -ext.cy);
    dc->SetBkMode(platform::TRANSPARENT);
    dc->SelectFont(font);
    int y = 150;
    for (std::size_t k = first; k < lines.size() && k < first + kLinesPerPage; ++k, y += 45) {
      const std::vector<int> advances(lines[k].size() / 2, 35);
      dc->TextOutWithAdvances(150, y, lines[k], advances);
    }
    job.EndPage();
  }
}

void BM_PdfJobCloseGrowth(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_pdf_writer");
  const fs::path file = fs::temp_directory_path() / "bench_pdf_writer_close.pdf";
  double growth = 0;
  for (auto _ : state) {
    platform::PdfJob job;
    job.Open(QString::fromStdString(file.string()), QStringLiteral("bench"));
    DrawLevelOnePages(job);
    state.PauseTiming();
    platform::ResetPeakResident();
    const std::size_t before = platform::PeakResidentBytes();
    state.ResumeTiming();
    job.Close();
    const std::size_t after = platform::PeakResidentBytes();
    growth = after > before ? static_cast<double>(after - before) / (1024.0 * 1024.0) : 0.0;
  }
  state.counters["close_growth_MiB"] = growth;
  state.counters["file_KiB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
  fs::remove(file);
}
BENCHMARK(BM_PdfJobCloseGrowth)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten lines in 宋体; with `fallback`, one of them holds 啰, which the song
// face lacks.
void DrawTenLines(platform::PdfJob& job, bool fallback) {
  platform::DeviceContext* dc = job.StartPage(A4());
  dc->SetMapMode(platform::MM_LOMETRIC);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  const platform::Size ext = dc->GetWindowExt();
  dc->SetWindowExt(ext.cx, -ext.cy);
  dc->SetBkMode(platform::TRANSPARENT);
  platform::FontSpec font;
  font.height = -35;
  font.faceName = "\xCB\xCE\xCC\xE5";  // 宋体
  dc->SelectFont(font);
  for (int k = 0; k < 10; ++k) {
    const std::string line = platform::G(k == 3 && fallback ? "路基土石方调配表啰" : "路基土石方调配表字");
    const std::vector<int> advances(line.size() / 2, 35);
    dc->TextOutWithAdvances(150, 150 + 45 * k, line, advances);
  }
  job.EndPage();
}

void BM_PdfJobTenLinesPeak(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_pdf_writer");
  const fs::path file = fs::temp_directory_path() / "bench_pdf_writer_ten.pdf";
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ResetPeakResident();
    state.ResumeTiming();
    platform::PdfJob job;
    job.Open(QString::fromStdString(file.string()), QStringLiteral("bench"));
    DrawTenLines(job, state.range(0) != 0);
    job.Close();
    peak = std::max(peak, static_cast<double>(platform::PeakResidentBytes()) / (1024.0 * 1024.0));
  }
  state.counters["peak_MiB"] = peak;
  state.counters["file_KiB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
  fs::remove(file);
}
BENCHMARK(BM_PdfJobTenLinesPeak)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QtPdfWriterPages(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_pdf_writer");
  const int pages = static_cast<int>(state.range(0));
  const fs::path file = fs::temp_directory_path() / "bench_pdf_writer.pdf";
  for (auto _ : state) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(600);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(writer, true));
      DrawPage(dc);
    }
    painter.end();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(fs::file_size(file)) / pages;
  fs::remove(file);
}
BENCHMARK(BM_QtPdfWriterPages)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
