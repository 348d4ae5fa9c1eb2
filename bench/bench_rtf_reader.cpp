// Cost of reading RTF into lines: a document of formatted paragraphs (runs
// of bold, italic, colour and size changes, Chinese text as hex bytes) and a
// document of table rows, each about 1 MB, read from memory.
#include <benchmark/benchmark.h>

#include <string>

#include "document/import/rtf_reader.h"
#include "textcore/line_store.h"

namespace {

// Leaves the outermost group open; the callers append the closing brace. The colour table begins
// with an empty entry, the default colour, so \cf1 means red.
std::string Header() {
  return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1 Arial;}}"
         "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
}

std::string Paragraphs() {
  std::string rtf = Header();
  // The size is tested before each paragraph, so the text ends up at most one paragraph past
  // 1,000,000 bytes.
  for (int i = 0; rtf.size() < 1000000; ++i) {
    rtf += "\\pard\\plain\\f1\\fs21 Paragraph " + std::to_string(i) + " has {\\b bold}, {\\i italic}, {\\cf1 red} and ";
    // \fs counts half points: 32 is 16 points, against the 10.5 points of \fs21 around it.
    rtf += "{\\fs32 large} words, then {\\f0 \\'d6\\'d0\\'ce\\'c4\\'ce\\'c4\\'b1\\'be} text and a long tail of plain ";
    rtf += "words that wraps at the paper width more than once before the paragraph ends.\\par\n";
  }
  return rtf + "}";
}

std::string Tables() {
  std::string rtf = Header();
  for (int i = 0; rtf.size() < 1000000; ++i) {
    // The three \cellx values are the right edges of the cells in twips, 1500 apart, and each
    // needs its own \cell below.
    rtf += "\\trowd\\trleft0\\cellx1500\\cellx3000\\cellx4500\\pard\\intbl item " + std::to_string(i) +
           "\\cell a longer description that wraps\\cell 12.50\\cell\\row\n";
  }
  // \pard drops the \intbl of the last row, so the closing paragraph lies outside the table.
  return rtf + "\\pard after\\par}";
}

void Read(benchmark::State& state, const std::string& rtf) {
  for (auto _ : state) {
    // A new store for every pass keeps lines from piling up across iterations.
    textcore::LineStore lines;
    int longest = 0;
    document::RtfReader reader(nullptr, nullptr, lines, &longest, document::RtfReader::kKeepHighBytes, rtf);
    benchmark::DoNotOptimize(reader.Read());
    benchmark::DoNotOptimize(lines.GetSize());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
}

void BM_RtfParagraphs(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; a
  // static text is built just once.
  static const std::string rtf = Paragraphs();
  Read(state, rtf);
}
BENCHMARK(BM_RtfParagraphs)->Unit(benchmark::kMillisecond);

void BM_RtfTables(benchmark::State& state) {
  static const std::string rtf = Tables();
  Read(state, rtf);
}
BENCHMARK(BM_RtfTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
