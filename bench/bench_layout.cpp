// Layout of a long document: a 100,000-line GBK text with codes and ruled
// table rows (about 3.5 MB) opened from its file and laid out into pages,
// cold, and the same text 2,000,000 lines long (the cost of a line should not
// grow with the length); then one typed character in the middle and the
// layout brought up to date again, as the page window does after every key.
// The memory counter is the growth of the resident set while the document
// is open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "platform/cp936.h"
#include "platform/qt/qt_platform.h"

namespace {

using benchsupport::Code;

// The sample text (a program's message catalogue in Chinese) cut into lines
// of at most 36 bytes, with size, font and colour codes, table rows and
// page-number marks mixed in as documents have them.
std::string MakeText(std::size_t count) {
  const std::vector<std::string> sample = benchsupport::SamplePieces(36);
  const std::string rule = platform::G("┣━━━━━━╋━━━━━━╋━━━━━━┫");
  const std::string bar = platform::G("┃");
  std::string text;
  text.reserve(count * 40);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& t = sample[i % sample.size()];
    switch (i % 10) {
      case 0: text += Code(0x92, 0x85) + t; break;
      case 1:
        text += "^#FC((200,0,0))" + t.substr(0, 12) + "^#-FC()" + t.substr(std::min<std::size_t>(12, t.size()));
        break;
      case 2: text += rule; break;
      case 3: text += bar + t.substr(0, 12) + bar + t.substr(std::min<std::size_t>(12, t.size()), 12) + bar; break;
      case 4: text += Code(0x92, 0x8A) + t; break;
      default: text += t; break;
    }
    text += "\r\n";
  }
  return text;
}

// The sample text of `lines` lines in a file (written when it is not there).
std::filesystem::path SampleFile(std::size_t lines = 100000) {
  const auto path = std::filesystem::temp_directory_path() / ("bench_layout_" + std::to_string(lines) + ".txt");
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << MakeText(lines);
  return path;
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

document::DocumentList& Documents() {
  static document::DocumentList list{[] { return std::make_unique<document::CEFADDoc>(); }};
  return list;
}

void BM_OpenAndLayOutEveryPage(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_layout");
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string path = SampleFile(lines).string();
  long memory = 0;
  int pages = 0;
  for (auto _ : state) {
    const long before = ResidentKiB();
    auto* doc = static_cast<document::CEFADDoc*>(Documents().OpenDocumentFile(path, false));
    if (!doc) {
      state.SkipWithError("the sample cannot be opened");
      return;
    }
    doc->LayOutAll();
    pages = doc->GetPageCount();
    // The first opening shows the growth; later ones reuse what the
    // allocator kept from it.
    memory = std::max(memory, ResidentKiB() - before);
    state.PauseTiming();
    Documents().Close(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["open_document_MiB"] = static_cast<double>(memory) / 1024.0;
  // The cost of a line, to compare short and long documents: the layout is
  // linear when it stays the same.
  state.counters["us_per_line"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (lines > 100000) std::filesystem::remove(path);  // 80 MB
}
BENCHMARK(BM_OpenAndLayOutEveryPage)->Unit(benchmark::kMillisecond)->Arg(100000)->Iterations(3);
BENCHMARK(BM_OpenAndLayOutEveryPage)->Unit(benchmark::kMillisecond)->Arg(2000000)->Iterations(1);

void BM_LayoutAfterOneTypedCharacter(benchmark::State& state) {
  benchsupport::OffscreenQtApp("bench_layout");
  auto* doc = static_cast<document::CEFADDoc*>(Documents().OpenDocumentFile(SampleFile().string(), false));
  if (!doc) {
    state.SkipWithError("the sample cannot be opened");
    return;
  }
  doc->LayOutAll();
  const int line = doc->m_lines.GetSize() / 2 + 5;
  const std::string typed = platform::G("字");
  bool insert = true;
  for (auto _ : state) {
    // Typing and deleting by turns keeps the text as it was.
    if (insert) doc->InsertText(line, 4, typed);
    else doc->DeleteText(line, 4, 2);
    insert = !insert;
    doc->RelayoutChangedLines();
    doc->LayOutTo(line, 1);
    benchmark::DoNotOptimize(doc->GetLastLaidOutLine());
  }
  Documents().Close(doc);
}
BENCHMARK(BM_LayoutAfterOneTypedCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
