// GBK text speed: GBK to UTF-16 of a 10 MB buffer of real Chinese text, ours
// against the C library's iconv in the same program, the display width of
// 100,000 document lines, and the punctuation class of every character.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "textcore/char_attributes.h"
#include "textcore/gbk_text.h"

namespace {

const std::string& Sample() {
  static const std::string sample = [] {
    auto data = platform::ReadWholeFile(std::string(EFAD_SOURCE_DIR) + "/tests/textcore/data/zh_CN_sample.gbk");
    return data ? *data : std::string();
  }();
  return sample;
}

// 10 MB of real text: the sample repeated.
const std::string& TenMegabytes() {
  static const std::string text = [] {
    std::string t;
    const std::string& s = Sample();
    if (s.empty()) return t;
    t.reserve(10 << 20);
    while (t.size() + s.size() <= (10u << 20)) t += s;
    return t;
  }();
  return text;
}

void BM_GbkToUtf16_Ours(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  if (text.empty()) {
    state.SkipWithError("sample text missing");
    return;
  }
  for (auto _ : state) {
    std::u16string wide = platform::GbkToUtf16(text);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GbkToUtf16_Ours)->Unit(benchmark::kMillisecond);

void BM_GbkToUtf16_Iconv(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  iconv_t cd = iconv_open("UTF-16LE", "CP936");
  if (text.empty() || cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv or sample text missing");
    return;
  }
  std::u16string wide;
  for (auto _ : state) {
    // Output sized as ours is: one unit a byte at most.
    wide.resize(text.size());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = reinterpret_cast<char*>(wide.data());
    std::size_t outLeft = wide.size() * 2;
    iconv(cd, &in, &inLeft, &out, &outLeft);
    wide.resize((wide.size() * 2 - outLeft) / 2);
    benchmark::DoNotOptimize(wide.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GbkToUtf16_Iconv)->Unit(benchmark::kMillisecond);

// 100,000 lines of real text; every fourth line carries a colour code and a
// size code, as formatted documents do.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> base;
    std::istringstream in(Sample());
    for (std::string line; std::getline(in, line);) base.push_back(line);
    std::vector<std::string> out;
    if (base.empty()) return out;
    out.reserve(100000);
    const std::string colour = {static_cast<char>(0x8C), 0x21};  // class 0x81, parameter 0x8C
    const std::string size = {static_cast<char>(0x84), 0x32};    // class 0x92, parameter 0x84
    for (std::size_t i = 0; out.size() < 100000; ++i) {
      std::string line = base[i % base.size()];
      if (i % 4 == 0) {
        // The second code goes in at a character boundary near the middle.
        std::size_t half = 0;
        while (half < line.size() / 2) half += static_cast<unsigned char>(line[half]) >= 0x80 ? 2 : 1;
        half = std::min(half, line.size());
        line = colour + size + line.substr(0, half) + colour + line.substr(half);
      }
      out.push_back(std::move(line));
    }
    return out;
  }();
  return lines;
}

void BM_MeasureDisplayWidth_100kLines(benchmark::State& state) {
  const auto& lines = Lines();
  if (lines.empty()) {
    state.SkipWithError("sample text missing");
    return;
  }
  int64_t bytes = 0;
  for (const auto& l : lines) bytes += static_cast<int64_t>(l.size());
  for (auto _ : state) {
    long total = 0;
    for (const auto& l : lines) {
      int n = -1;
      total += textcore::MeasureDisplayWidth(l, n) + n;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_MeasureDisplayWidth_100kLines)->Unit(benchmark::kMillisecond);

// The punctuation class the layout asks of every double-byte character
// (closing, then opening), over the 10 MB of real text: beside the iconv
// conversion of the same bytes above, the floor of reading them.
void BM_PunctuationClass_10MB(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  if (text.empty()) {
    state.SkipWithError("sample text missing");
    return;
  }
  for (auto _ : state) {
    long classes = 0;
    for (std::size_t i = 0; i + 1 < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      if (lead < 0x80) {
        ++i;
        continue;
      }
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      if (textcore::IsClosingPunctuation(lead, trail)) classes += 2;
      else if (textcore::IsOpeningPunctuation(lead, trail)) ++classes;
      i += 2;
    }
    benchmark::DoNotOptimize(classes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PunctuationClass_10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
