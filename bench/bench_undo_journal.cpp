// Recorded editing of a 100,000-line document: single typed characters, each
// one command with its undo record, then undoing and redoing all of them.
// The yardstick is the goal of well under 10 µs for each recorded edit and
// each undo or redo step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "document/efad_doc.h"

namespace {

constexpr int kLines = 100000;
constexpr int kEdits = 100000;

std::unique_ptr<document::CEFADDoc> MakeDocument() {
  auto doc = std::make_unique<document::CEFADDoc>();
  doc->m_lines.Reserve(kLines + 16);
  for (int i = 0; i < kLines; ++i)
    doc->m_lines.Add("\n\xD6\xD0\xCE\xC4 a line of text " + std::to_string(i) + " \xD6\xD0\xCE\xC4");
  doc->m_lines.ResetModifiedRange();
  return doc;
}

// Where the i-th typed character goes: runs of 40 characters at the start of
// lines spread over the whole document, as a user types here and there.
struct Caret {
  int line;
  int column;
};
Caret TypingPosition(int i) { return {(i / 40) * 37 % kLines, i % 40}; }

void Type(document::CEFADDoc& doc, int i) {
  const Caret c = TypingPosition(i);
  doc.BeginUndoRecord(c.line, static_cast<std::int16_t>(c.column));
  doc.InsertText(c.line, c.column, std::string_view(&"abcdefghijklmnopqrstuvwxyz"[i % 26], 1));
  doc.EndUndoRecord(c.line, c.column + 1);
}

// Recorded edits: typed characters (merged 16 to a record).
void BM_RecordedTyping(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument();
    state.ResumeTiming();
    for (int i = 0; i < kEdits; ++i) Type(*doc, i);
    benchmark::DoNotOptimize(doc->m_lines.GetSize());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["edits/s"] = benchmark::Counter(static_cast<double>(kEdits) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordedTyping)->Unit(benchmark::kMillisecond)->Iterations(3);

// Recorded edits at scattered places: no merging, so the window fills and
// the oldest records are dropped as the edits go on.
void BM_RecordedScatteredInserts(benchmark::State& state) {
  std::mt19937 rng(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument();
    state.ResumeTiming();
    for (int i = 0; i < kEdits; ++i) {
      const int line = static_cast<int>(rng() % kLines);
      const int column = static_cast<int>(rng() % 20);
      doc->BeginUndoRecord(line, static_cast<std::int16_t>(column));
      doc->InsertText(line, column, "x");
      doc->EndUndoRecord(line, column + 1);
    }
    benchmark::DoNotOptimize(doc->m_lines.GetSize());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["edits/s"] = benchmark::Counter(static_cast<double>(kEdits) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordedScatteredInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Undoing every record of the typing above, then redoing every one.
void BM_UndoRedoAll(benchmark::State& state) {
  std::int64_t undoSteps = 0, redoSteps = 0;
  double undoSeconds = 0, redoSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeDocument();
    for (int i = 0; i < kEdits; ++i) Type(*doc, i);
    state.ResumeTiming();
    std::int32_t line = 0, column = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (doc->CanUndo()) {
      doc->Undo(line, column);
      ++undoSteps;
    }
    auto t1 = std::chrono::steady_clock::now();
    while (doc->CanRedo()) {
      doc->Redo(line, column);
      ++redoSteps;
    }
    auto t2 = std::chrono::steady_clock::now();
    undoSeconds += std::chrono::duration<double>(t1 - t0).count();
    redoSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["undo steps"] = static_cast<double>(undoSteps) / static_cast<double>(state.iterations());
  state.counters["undo/s"] = static_cast<double>(undoSteps) / undoSeconds;
  state.counters["redo/s"] = static_cast<double>(redoSteps) / redoSeconds;
  state.counters["chars undone/s"] = 100000.0 * static_cast<double>(state.iterations()) / undoSeconds;
}
BENCHMARK(BM_UndoRedoAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
