// Correcting disordered tables (纠正乱表格) on documents of 400 lines near the
// line limit: a wide ruled table broken up by many random edits, as a table
// becomes after long work in another editor. The yardstick is well under
// 0.1 s for any such document; a plain ruled table of the same size is the
// floor beside it.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/efad_doc.h"
#include "editing/table_correction.h"
#include "platform/cp936.h"

namespace {

constexpr int kLines = 400;
constexpr std::size_t kLimit = 2008;

// The pieces in GBK.
std::string P(const char* utf8) { return platform::G(utf8); }

// A ruled table of kLines lines, its rows as wide as the limit allows.
std::vector<std::string> RuledTable() {
  const std::string h = P("─"), v = P("│");
  const int cells = 95;  // 95 cells of 8 columns and their pieces: 1,900 bytes
  auto rule = [&](const char* l, const char* m, const char* r) {
    std::string s = P(l);
    for (int c = 0; c < cells; ++c) {
      for (int k = 0; k < 4; ++k) s += h;
      s += c + 1 < cells ? P(m) : P(r);
    }
    return s;
  };
  std::vector<std::string> lines;
  lines.push_back(rule("┌", "┬", "┐"));
  while (static_cast<int>(lines.size()) < kLines - 1) {
    std::string row = v;
    for (int c = 0; c < cells; ++c) row += P("数ab") + "12" + v;
    lines.push_back(row);
    lines.push_back(rule("├", "┼", "┤"));
  }
  lines.push_back(rule("└", "┴", "┘"));
  return lines;
}

// The table after `edits` random edits: units typed, deleted, lines split
// and joined, pieces of rules typed into rows, each within the line limit.
std::vector<std::string> EditedTable(unsigned seed, int edits) {
  std::vector<std::string> lines = RuledTable();
  std::mt19937 rng(seed);
  const std::vector<std::string> units = {P("─"), P("│"), P("┌"), P("┐"), P("├"), P("┤"), P("└"),  P("┘"),
                                          P("┬"), P("┴"), P("┼"), " ",    "x",    "7",    P("土"), "  "};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto evenPos = [&](const std::string& s) { return s.empty() ? 0 : 2 * pick(static_cast<int>(s.size() / 2) + 1); };
  for (int e = 0; e < edits; ++e) {
    const int l = pick(static_cast<int>(lines.size()));
    std::string& s = lines[l];
    switch (pick(8)) {
      case 0:
      case 1:
      case 2: {  // type a unit
        const std::string& u = units[pick(static_cast<int>(units.size()))];
        if (s.size() + u.size() <= kLimit) s.insert(std::min<std::size_t>(evenPos(s), s.size()), u);
        break;
      }
      case 3:
      case 4: {  // delete a two-byte unit
        if (s.size() >= 2) s.erase(std::min<std::size_t>(evenPos(s), s.size() - 2), 2);
        break;
      }
      case 5: {  // split
        if (lines.size() < kLines + 40) {
          const std::size_t at = std::min<std::size_t>(evenPos(s), s.size());
          std::string tail = s.substr(at);
          s.erase(at);
          lines.insert(lines.begin() + l + 1, tail);
        }
        break;
      }
      default: {  // join with the next line
        if (l + 1 < static_cast<int>(lines.size()) && s.size() + lines[l + 1].size() <= kLimit) {
          s += lines[l + 1];
          lines.erase(lines.begin() + l + 1);
        }
        break;
      }
    }
  }
  return lines;
}

std::unique_ptr<document::CEFADDoc> MakeDocument(const std::vector<std::string>& lines) {
  auto doc = std::make_unique<document::CEFADDoc>();
  for (const std::string& l : lines) doc->m_lines.Add("\n" + l);
  doc->m_lines.ResetModifiedRange();
  return doc;
}

void Correct(benchmark::State& state, const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size();
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument(lines);
    state.ResumeTiming();
    doc->BeginUndoRecord(0, 0);
    editing::CorrectTables(*doc, 0, 0);
    doc->EndUndoRecord(0, 0);
    benchmark::DoNotOptimize(doc->m_lines.GetSize());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_CorrectRuledTable(benchmark::State& state) { Correct(state, RuledTable()); }
BENCHMARK(BM_CorrectRuledTable)->Unit(benchmark::kMillisecond);

// Seeds and edit counts: the argument pair.
void BM_CorrectEditedTable(benchmark::State& state) {
  Correct(state, EditedTable(static_cast<unsigned>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_CorrectEditedTable)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {200, 2000, 6000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
