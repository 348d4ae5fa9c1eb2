// Memory of opening a long HTML page through the office converter: a GBK
// page without a declaration (the sample text in paragraphs) of 64 and of
// 256 MiB, its character set found, handed to the converter as UTF-8 and the
// converter's RTF read into the line store, as the open command does it.
// The converter is a stand-in on the same terms as the suite (a program run
// with the suite's arguments, writing its RTF into the output folder) that
// writes the page back as RTF, so that only this program's own memory is
// measured. Counter: the largest resident set of the run over the file's
// size (peak_per_file_byte); the whole page is never held here, only its
// lines.
//
// Run: bench_html_conversion; or, for the whole process,
//   /usr/bin/time -v bench_html_conversion --benchmark_filter=/256
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/import/rtf_reader.h"
#include "document/import/text_converter_file.h"
#include "document/import/utf8_text.h"
#include "platform/cp936.h"
#include "platform/process_memory.h"
#include "platform/text_converter.h"
#include "textcore/line_store.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
  const fs::path folder = fs::temp_directory_path() / "bench_html_conversion";
  fs::create_directories(folder);
  return folder;
}

// The page of `mib` MiB in the temporary folder.
fs::path Page(std::size_t mib) {
  const fs::path path = Folder() / ("page_" + std::to_string(mib) + ".htm");
  if (fs::exists(path) && fs::file_size(path) >= mib << 20) return path;
  const std::vector<std::string> pieces = benchsupport::SamplePieces(200);
  std::ofstream out(path, std::ios::binary);
  out << "<html><head><title>t</title></head><body>\r\n";
  std::size_t written = 0;
  for (std::size_t i = 0; written < mib << 20; ++i) {
    const std::string p = "<p>" + pieces[i % pieces.size()] + "</p>\r\n";
    out << p;
    written += p.size();
  }
  out << "</body></html>\r\n";
  return path;
}

// The stand-in converter: the page's text as RTF, its UTF-8 as \u escapes
// left to the reader's byte folding, a paragraph a line.
fs::path StandIn() {
  const fs::path path = Folder() / "soffice";
  std::ofstream(path) << "#!/bin/sh\n"
                         "out=''\nprev=''\nfor a in \"$@\"; do\n"
                         "  if [ \"$prev\" = --outdir ]; then out=$a; fi\n  prev=$a\ndone\n"
                         "base=$(basename \"$prev\")\n"
                         "{ printf '{\\\\rtf1\\\\ansi '; sed -e 's/<[^>]*>//g' -e 's/$/\\\\par/' \"$prev\"; "
                         "printf '}'; } > \"$out/${base%.*}.rtf\"\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

void BM_HtmlThroughConverter(benchmark::State& state) {
  const fs::path page = Page(static_cast<std::size_t>(state.range(0)));
  platform::OfficeTextConverter converter(StandIn(), std::chrono::seconds(3600));
  double peak = 0;
  std::size_t lineCount = 0;
  for (auto _ : state) {
    platform::ResetPeakResident();
    textcore::LineStore lines;
    int longest = 0;
    document::TextConverterFile file(converter, 4096);
    if (!document::HtmlFileDeclaredCharset(page)) file.textCharacterSet = document::IsUtf8File(page) ? "UTF-8" : "GBK";
    if (!file.Open(page)) {
      state.SkipWithError("the page cannot be converted");
      return;
    }
    document::RtfReader reader(nullptr, &file, lines, &longest, document::RtfReader::kFoldHighBytes);
    reader.Read();
    if (file.Failed()) {
      state.SkipWithError(platform::GbkToUtf8(file.Message()).c_str());
      return;
    }
    lineCount = static_cast<std::size_t>(lines.GetSize());
    peak = static_cast<double>(platform::PeakResidentBytes());
  }
  state.counters["lines"] = static_cast<double>(lineCount);
  state.counters["peak_MiB"] = peak / (1 << 20);
  state.counters["peak_per_file_byte"] = peak / static_cast<double>(fs::file_size(page));
}
BENCHMARK(BM_HtmlThroughConverter)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
