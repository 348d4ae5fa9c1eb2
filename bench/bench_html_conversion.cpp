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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/import/rtf_reader.h"
#include "document/import/text_converter_file.h"
#include "document/import/utf8_text.h"
#include "platform/cp936.h"
#include "platform/files.h"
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
    file.textCharacterSet = document::HtmlPageCharacterSet(page);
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

// The RTF source the reader reads, noting when the converter's first byte
// came: what the open takes after it is the reading side's own time.
class FirstByteClock : public document::RtfByteSource {
 public:
  explicit FirstByteClock(document::TextConverterFile& file) : file_(file) {}
  std::uint8_t ReadByte() override {
    const std::uint8_t byte = file_.ReadByte();
    if (!seen_) {
      seen_ = true;
      first_ = std::chrono::steady_clock::now();
    }
    return byte;
  }
  void UnreadByte() override { file_.UnreadByte(); }
  std::chrono::steady_clock::time_point First() const { return first_; }

 private:
  document::TextConverterFile& file_;
  bool seen_ = false;
  std::chrono::steady_clock::time_point first_;
};

// Opening a converted page against the converter's own time: the office
// suite itself (soffice on PATH) converts a GBK page of 8 MiB (and, for the
// long run, 400 MiB), once alone (its RTF taken and dropped as it comes)
// and once as the open command reads it (the page handed over in UTF-8,
// the RTF through the converter file into the line store while the
// reading side keeps the windows painted). Counters: converter_s, open_s
// and open_per_converter (the goal: at most 1.2); reading_after_s, what the
// open took after the converter's first RTF byte came, and
// reading_per_converter, the converter's time alone with that added (a
// loaded machine varies the converter's own time from run to run).
//
// Run: bench_html_conversion --benchmark_filter=OpenAgainstConverter/8/
//      bench_html_conversion --benchmark_filter=OpenAgainstConverter/400/   (long)
void BM_OpenAgainstConverter(benchmark::State& state) {
  platform::OfficeTextConverter converter({}, std::chrono::hours(4));
  if (converter.Program().empty()) {
    state.SkipWithError("soffice is not installed");
    return;
  }
  const fs::path page = Page(static_cast<std::size_t>(state.range(0)));
  const std::string set = document::HtmlPageCharacterSet(page);
  platform::SetTempFolder(Folder());
  double alone = 0, open = 0, reading = 0;
  std::size_t lineCount = 0;
  for (auto _ : state) {
    {
      platform::ConversionOptions options;
      options.textCharacterSet = set;
      std::string message;
      std::size_t rtfBytes = 0;
      const auto start = std::chrono::steady_clock::now();
      const bool ok = converter.ConvertToRtfPieces(
          page, options,
          [&rtfBytes](std::string_view piece) {
            rtfBytes += piece.size();
            return true;
          },
          message);
      alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        state.SkipWithError(platform::GbkToUtf8(message).c_str());
        return;
      }
      state.counters["rtf_MiB"] = static_cast<double>(rtfBytes) / (1 << 20);
    }
    const auto start = std::chrono::steady_clock::now();
    textcore::LineStore lines;
    int longest = 0;
    int painted = 0;
    document::TextConverterFile file(converter, 4096);
    file.whileWaiting = [&painted] { ++painted; };
    file.textCharacterSet = set;
    if (!file.Open(page)) {
      state.SkipWithError("the page cannot be converted");
      return;
    }
    FirstByteClock clock(file);
    document::RtfReader reader(nullptr, &clock, lines, &longest, document::RtfReader::kFoldHighBytes);
    reader.Read();
    const auto end = std::chrono::steady_clock::now();
    open = std::chrono::duration<double>(end - start).count();
    reading = std::chrono::duration<double>(end - clock.First()).count();
    if (file.Failed()) {
      state.SkipWithError(platform::GbkToUtf8(file.Message()).c_str());
      return;
    }
    lineCount = static_cast<std::size_t>(lines.GetSize());
    state.counters["paint_calls"] = painted;
  }
  platform::SetTempFolder({});
  state.counters["lines"] = static_cast<double>(lineCount);
  state.counters["converter_s"] = alone;
  state.counters["open_s"] = open;
  state.counters["open_per_converter"] = open / alone;
  // The same without the converter's own run-to-run variation: its time
  // alone and what the open added after the converter's first byte.
  state.counters["reading_after_s"] = reading;
  state.counters["reading_per_converter"] = (alone + reading) / alone;
}
BENCHMARK(BM_OpenAgainstConverter)->Arg(8)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
