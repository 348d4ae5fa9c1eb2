// Editing a long document's line store: inserting, replacing and deleting
// lines in the middle of 200,000 lines, with std::vector<std::string> as the
// plain yardstick. Also the block store's small appends and keyed lookups.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "textcore/data_manager.h"
#include "textcore/line_store.h"

namespace {

constexpr int kLines = 200000;

std::string MakeLine(int n) {
  // A typical line: hard return, some GBK text and ASCII.
  std::string line(1, textcore::LineStore::kHardReturn);
  for (int i = 0; i < 20; ++i) line += "\xD6\xD0\xCE\xC4";
  line += " line ";
  line += std::to_string(n);
  return line;
}

void FillStore(textcore::LineStore& store) {
  // Asks for 64 lines more than are added, so the tests that insert one line and then remove one
  // stay within the request; the 1,000-line paste goes beyond it.
  store.Reserve(kLines + 64);
  for (int i = 0; i < kLines; ++i) store.Add(MakeLine(i));
  store.ResetModifiedRange();
}

// Each edit falls at index 100,000, so this gives the cost of working on in one place, not of
// moving to another.
void BM_LineStoreInsertMiddle(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  const std::string line = MakeLine(-1);
  for (auto _ : state) {
    store.InsertAt(kLines / 2, line);
    // Taking the line out again keeps the store at 200,000 lines however many passes run. Pausing
    // and resuming the timer has a cost of its own, which weighs on an operation this short; the
    // pair test below does without it.
    state.PauseTiming();
    store.RemoveAt(kLines / 2, 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LineStoreInsertMiddle);

void BM_LineStoreDeleteMiddle(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  const std::string line = MakeLine(-1);
  for (auto _ : state) {
    store.RemoveAt(kLines / 2, 1);
    state.PauseTiming();
    // The line is put back after the timed delete, so each pass starts with a full store. From the
    // second pass on, the line deleted is the one inserted here.
    store.InsertAt(kLines / 2, line);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LineStoreDeleteMiddle);

// Insert and delete together, no paused timing: one typing of Enter and its undo.
void BM_LineStoreInsertDeletePair(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  const std::string line = MakeLine(-1);
  int at = 0;
  for (auto _ : state) {
    store.InsertAt(at, line);
    store.RemoveAt(at, 1);
    // 7919 shares no factor with 200,000, so the walk visits every index once before it repeats.
    // After 25 steps it is at 197,975, and the next step wraps to 5,894.
    at = (at + 7919) % kLines;
  }
}
BENCHMARK(BM_LineStoreInsertDeletePair);

void BM_VectorInsertDeletePair(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(MakeLine(i));
  const std::string line = MakeLine(-1);
  int at = 0;
  for (auto _ : state) {
    // begin() is taken afresh for each call because an insert may reallocate and invalidate older
    // iterators. At index 0 both calls shift all 200,000 other strings; near the end they shift
    // few.
    lines.insert(lines.begin() + at, line);
    lines.erase(lines.begin() + at);
    at = (at + 7919) % kLines;
  }
}
BENCHMARK(BM_VectorInsertDeletePair);

// Insert and delete at unrelated random places: the gap travels far each time.
void BM_LineStoreInsertDeleteRandom(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  const std::string line = MakeLine(-1);
  std::mt19937 rng(1);
  for (auto _ : state) {
    store.InsertAt(static_cast<int>(rng() % kLines), line);
    // The store holds 200,001 lines here, so a draw from 0 to 199,999 is always a valid index, and
    // the count returns to 200,000 for the next pass.
    store.RemoveAt(static_cast<int>(rng() % kLines), 1);
  }
}
BENCHMARK(BM_LineStoreInsertDeleteRandom);

void BM_VectorInsertDeleteRandom(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(MakeLine(i));
  const std::string line = MakeLine(-1);
  // The same seed and the same order of draws as in the line store test, so both work through the
  // same sequence of places.
  std::mt19937 rng(1);
  for (auto _ : state) {
    lines.insert(lines.begin() + static_cast<long>(rng() % kLines), line);
    lines.erase(lines.begin() + static_cast<long>(rng() % kLines));
  }
}
BENCHMARK(BM_VectorInsertDeleteRandom);

// Pasting 1,000 lines one by one into the middle.
void BM_LineStorePasteLines(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  const std::string line = MakeLine(-1);
  for (auto _ : state) {
    // Counting i upwards puts the new lines side by side at 100,000 to 100,999, so the one
    // RemoveAt below takes out just these. That removal is part of the measured time.
    for (int i = 0; i < 1000; ++i) store.InsertAt(kLines / 2 + i, line);
    store.RemoveAt(kLines / 2, 1000);
  }
}
BENCHMARK(BM_LineStorePasteLines)->Unit(benchmark::kMicrosecond);

void BM_LineStoreReplace(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  const std::string line = MakeLine(-1);
  int at = 0;
  for (auto _ : state) {
    store.SetAt(at, line);
    at = (at + 7919) % kLines;
  }
}
BENCHMARK(BM_LineStoreReplace);

void BM_LineStoreInPlaceEdit(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  int at = 0;
  for (auto _ : state) {
    // Edits a copy of its own and hands it back. The two bytes go in at index 1, behind the
    // leading return, and come out again, so the stored text stays the same from pass to pass.
    std::string line(store.GetAt(at));
    line.insert(1, "\xB0\xA1");
    line.erase(1, 2);
    store.SetAt(at, line);
    at = (at + 7919) % kLines;
  }
}
BENCHMARK(BM_LineStoreInPlaceEdit);

// Reading every line in order, as layout and saving do, and lines at
// random places, as painting and the caret do.
void BM_LineStoreReadInOrder(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  for (auto _ : state) {
    // The sum takes in both the text size and the line end, so neither read can be dropped as
    // unused.
    std::size_t bytes = 0;
    for (int i = 0; i < store.GetSize(); ++i)
      bytes += store.GetAt(i).size() + static_cast<unsigned char>(store.LineEnd(i));
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LineStoreReadInOrder)->Unit(benchmark::kMicrosecond);

void BM_LineStoreReadRandom(benchmark::State& state) {
  textcore::LineStore store;
  FillStore(store);
  int at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.GetAt(at).size());
    at = (at + 7919) % kLines;
  }
}
BENCHMARK(BM_LineStoreReadRandom);

void BM_LineStoreFill(benchmark::State& state) {
  const std::string line = MakeLine(1);
  for (auto _ : state) {
    // A new store for each pass, without Reserve, so growing it and destroying it are both timed;
    // the vector test below is built the same way.
    textcore::LineStore store;
    for (int i = 0; i < kLines; ++i) store.Add(line);
    benchmark::DoNotOptimize(store.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LineStoreFill)->Unit(benchmark::kMillisecond);

void BM_VectorFill(benchmark::State& state) {
  const std::string line = MakeLine(1);
  for (auto _ : state) {
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) lines.emplace_back(line);
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_VectorFill)->Unit(benchmark::kMillisecond);

void BM_FastDWordArrayResetAndFill(benchmark::State& state) {
  textcore::FastDWordArray table;
  for (auto _ : state) {
    // The table outlives the loop and goes back to size 0 before each 200 values, so constructing
    // and destroying it is not measured.
    table.SetSize(0, 50);
    for (std::uint32_t i = 0; i < 200; ++i) table.Add(i);
    benchmark::DoNotOptimize(table.GetData());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_FastDWordArrayResetAndFill);

void BM_BlockStoreSmallAppends(benchmark::State& state) {
  textcore::CDataManger store;
  for (auto _ : state) {
    textcore::BlockHandle h = store.CreateBlock(0);
    store.SetGrowReserve(h, 150);
    for (int i = 0; i < 100; ++i) store.Append(h, "0123456789abcdef", 16);
    // The store is kept for the whole run, so without this release each pass would leave another
    // block of 1,600 appended bytes in it.
    store.ReleaseBlock(h);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BlockStoreSmallAppends);

void BM_BlockStoreKeyedLookup(benchmark::State& state) {
  textcore::CDataManger store;
  textcore::BlockHandle h = store.CreateBlock(textcore::BlockFlags::kKeyed);
  for (std::uint16_t k = 0; k < 32; ++k) store.SetEntry(h, k, "value-of-entry", 14, true);
  std::uint16_t key = 0;
  for (auto _ : state) {
    const std::uint8_t* data = nullptr;
    benchmark::DoNotOptimize(store.GetEntry(h, key, &data));
    // 5 shares no factor with 32, so the keys run 0, 5, 10 up to 30, then 3, and all 32 come up.
    // Each was entered above, so no lookup is for a missing key.
    key = static_cast<std::uint16_t>((key + 5) % 32);
  }
}
BENCHMARK(BM_BlockStoreKeyedLookup);

}  // namespace

BENCHMARK_MAIN();
