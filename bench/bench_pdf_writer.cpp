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
// tables the file embeds a subset of). And the compression of a job's
// streams, as the file's writer hands them over, by zlib at level 6 (the
// compressor the writer had) and by the writer's whole-buffer compressor at
// its levels: bytes in a second and the size out.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/cp936.h"
#include "platform/flate.h"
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

// The streams of a PDF file our writer wrote, inflated back to the bytes the
// writer compressed: each "/Length n ... >>stream\n" followed by n bytes.
std::vector<std::string> InflatedStreams(const fs::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> streams;
  const std::string marker = ">>stream\n";
  for (std::size_t at = file.find(marker); at != std::string::npos; at = file.find(marker, at)) {
    const std::size_t length = file.rfind("/Length ", at);
    const std::size_t dictionary = file.rfind("<<", at);
    at += marker.size();
    if (length == std::string::npos || length < dictionary) continue;
    const std::size_t n = std::strtoull(file.c_str() + length + 8, nullptr, 10);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) continue;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at));
    z.avail_in = static_cast<uInt>(std::min(n, file.size() - at));
    std::string plain;
    int status = Z_OK;
    char chunk[1 << 16];
    while (status == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      status = inflate(&z, Z_NO_FLUSH);
      plain.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    if (status == Z_STREAM_END) streams.push_back(std::move(plain));
    at += n;
  }
  return streams;
}

// The streams the compressors are measured on: those of the PDF file that
// EFAD_BENCH_PDF names, when it is one of ours (say, the 100,000-line file
// of compare_pdf.sh, kept), else those of a job of 200 of the pages above.
const std::vector<std::string>& JobStreams() {
  static const std::vector<std::string> streams = [] {
    if (const char* named = std::getenv("EFAD_BENCH_PDF"); named && *named) return InflatedStreams(named);
    benchsupport::OffscreenQtApp("bench_pdf_writer");
    const fs::path file = fs::temp_directory_path() / "bench_pdf_writer_streams.pdf";
    {
      platform::PdfJob job;
      job.Open(QString::fromStdString(file.string()), QStringLiteral("bench"));
      for (int page = 0; page < 200; ++page) {
        platform::DeviceContext* dc = job.StartPage(A4());
        DrawPage(*dc);
        job.EndPage();
      }
      job.Close();
    }
    std::vector<std::string> out = InflatedStreams(file);
    fs::remove(file);
    return out;
  }();
  return streams;
}

// Compresses every stream with `compress`; counts the bytes in and the
// size out against them.
template <typename Compress>
void CompressJobStreams(benchmark::State& state, Compress compress) {
  const std::vector<std::string>& streams = JobStreams();
  std::size_t in = 0, out = 0;
  for (const std::string& s : streams) in += s.size();
  std::string packed;
  for (auto _ : state) {
    out = 0;
    for (const std::string& s : streams) {
      if (!compress(s, packed)) state.SkipWithError("compression failed");
      out += packed.size();
    }
    benchmark::DoNotOptimize(packed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(in) * state.iterations());
  state.counters["streams"] = static_cast<double>(streams.size());
  state.counters["in_KiB"] = static_cast<double>(in) / 1024.0;
  state.counters["out_KiB"] = static_cast<double>(out) / 1024.0;
  state.counters["out_%"] = in ? 100.0 * static_cast<double>(out) / static_cast<double>(in) : 0.0;
}

// zlib at level 6, a fresh stream each time, as the writer used to compress.
void BM_ZlibJobStreams(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  CompressJobStreams(state, [level](const std::string& in, std::string& out) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END;
  });
}
BENCHMARK(BM_ZlibJobStreams)->Arg(6)->Unit(benchmark::kMillisecond);

// The writer's compressor at the level given; 0 for the level the writer
// uses.
void BM_FlateJobStreams(benchmark::State& state) {
  const int level = state.range(0) == 0 ? platform::kFlateLevel : static_cast<int>(state.range(0));
  CompressJobStreams(
      state, [level](const std::string& in, std::string& out) { return platform::ZlibCompress(in, out, level); });
}
BENCHMARK(BM_FlateJobStreams)->Arg(0)->DenseRange(1, 12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
