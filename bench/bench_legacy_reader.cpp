// The old-version document reader on a 100,000-line file held in memory:
// plain GBK text, an earthwork document with old-form codes (converted
// without asking) and UTF-16 text. As a yardstick, glibc's iconv turns the
// same GBK bytes into UTF-8 and the result is split at its line ends.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "textcore/line_store.h"

namespace {

constexpr int kLines = 100000;

std::vector<std::string> SampleLines() {
  std::ifstream in(std::string(EFAD_SOURCE_DIR) + "/tests/document/data/legacy/zh_cn_crlf.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  if (lines.empty()) lines.push_back(platform::G("文件控制：打印前面的行上下文"));
  return lines;
}

std::string GbkFile(bool oldCodes) {
  const auto sample = SampleLines();
  std::string out;
  for (int i = 0; i < kLines; ++i) {
    out += sample[i % sample.size()];
    if (oldCodes && i % 3 == 0) out += "\x91\x81\x92\x8A";
    out += "\r\n";
  }
  return out;
}

std::string Utf16File() {
  std::u16string text = platform::GbkToUtf16(GbkFile(false));
  std::string out = "\xFF\xFE";
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

void ReadWith(benchmark::State& state, const std::string& bytes, int ask) {
  // The file's bytes are in memory before the timing starts, as the
  // yardstick's are: each pass rewinds the same file instead of copying it.
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  int lines = 0;
  for (auto _ : state) {
    file.Seek(0, platform::CFile::begin);
    std::vector<std::uint8_t> first(1024);
    first.resize(file.Read(first.data(), first.size()));
    document::CodedFileStream stream(4096, &file);
    textcore::LineStore store;
    document::LegacyDocReader reader(store, stream, file, ask, 0);
    int type = 0;
    benchmark::DoNotOptimize(reader.ReadDocument(first, type, false));
    lines = store.GetSize();
  }
  state.counters["lines"] = lines;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_LegacyReaderGbkText(benchmark::State& state) {
  static const std::string file = GbkFile(false);
  ReadWith(state, file, 1);
}
BENCHMARK(BM_LegacyReaderGbkText)->Unit(benchmark::kMillisecond);

void BM_LegacyReaderEarthworkDocument(benchmark::State& state) {
  static const std::string file = GbkFile(true);
  ReadWith(state, file, 0);
}
BENCHMARK(BM_LegacyReaderEarthworkDocument)->Unit(benchmark::kMillisecond);

void BM_LegacyReaderUtf16Text(benchmark::State& state) {
  static const std::string file = Utf16File();
  ReadWith(state, file, 1);
}
BENCHMARK(BM_LegacyReaderUtf16Text)->Unit(benchmark::kMillisecond);

// The plain GBK text read from a file on disk (in the system's cache after
// the first pass), as the document loader opens it.
void BM_LegacyReaderGbkTextFromDisk(benchmark::State& state) {
  static const std::string bytes = GbkFile(false);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_legacy_reader_gbk.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int lines = 0;
  for (auto _ : state) {
    platform::CFile file;
    if (!file.Open(path, platform::CFile::modeRead | platform::CFile::typeBinary)) {
      state.SkipWithError("cannot open the text file");
      break;
    }
    std::vector<std::uint8_t> first(1024);
    first.resize(file.Read(first.data(), first.size()));
    document::CodedFileStream stream(4096, &file);
    textcore::LineStore store;
    document::LegacyDocReader reader(store, stream, file, 1, 0);
    int type = 0;
    benchmark::DoNotOptimize(reader.ReadDocument(first, type, false));
    lines = store.GetSize();
  }
  std::filesystem::remove(path);
  state.counters["lines"] = lines;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LegacyReaderGbkTextFromDisk)->Unit(benchmark::kMillisecond);

// Yardstick: iconv GBK -> UTF-8 of the same file, then one string per line.
void BM_IconvGbkToUtf8AndSplit(benchmark::State& state) {
  static const std::string file = GbkFile(false);
  std::string out(file.size() * 2, '\0');
  int lines = 0;
  for (auto _ : state) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    char* in = const_cast<char*>(file.data());
    size_t inLeft = file.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    std::string_view text(out.data(), out.size() - outLeft);
    std::vector<std::string> split;
    split.reserve(kLines);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string_view::npos) end = text.size();
      split.emplace_back(text.substr(at, end - at));
      at = end + 2;
    }
    lines = static_cast<int>(split.size());
    benchmark::DoNotOptimize(split.data());
  }
  state.counters["lines"] = lines;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_IconvGbkToUtf8AndSplit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
