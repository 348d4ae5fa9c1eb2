// Formula evaluation over a table of 1,000 rows: each row's formula with its
// cell values filled in, the column total as one long sum, reading the
// numbers of the cells back, and locating the formulas in their lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "textcore/formula.h"

namespace {

// Rows in the table and also the item count of one pass in each benchmark, so the reported rates
// are per row, term, cell or line.
constexpr int kRows = 1000;

struct Table {
  std::vector<double> a, b, c;
};

// Built on the first call and then shared; the fixed seed gives every benchmark and every run the
// same numbers.
const Table& TheTable() {
  static const Table table = [] {
    Table t;
    unsigned seed = 12345;
    auto next = [&seed] {
      // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The shift
      // drops the low bits, which repeat quickly in such a generator; the result lies between 0.00
      // and 9999.99.
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 8) % 1000000) / 100.0;
    };
    for (int i = 0; i < kRows; ++i) {
      t.a.push_back(next());
      t.b.push_back(next());
      t.c.push_back(next() + 1);
    }
    return t;
  }();
  return table;
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The formula of each row, "C4=C1*C2+ROUND(C3/7,2)-SQRT(C1)" with values in.
std::vector<std::string> RowFormulas() {
  const Table& t = TheTable();
  std::vector<std::string> rows;
  for (int i = 0; i < kRows; ++i) {
    // Only the right side of the formula is written: 2, 3 and 7 give
    // "2.00*3.00+ROUND(7.00/7,2)-SQRT(2.00)". Column a is never negative, so the root is always
    // defined.
    rows.push_back(Number(t.a[i]) + "*" + Number(t.b[i]) + "+ROUND(" + Number(t.c[i]) + "/7,2)-SQRT(" + Number(t.a[i]) +
                   ")");
  }
  return rows;
}

void BM_EvaluateRowFormulas(benchmark::State& state) {
  const std::vector<std::string> rows = RowFormulas();
  for (auto _ : state) {
    for (const std::string& row : rows) {
      // A fresh copy each time, so that no change made to the text reaches the next pass; the
      // copying is part of the measured time.
      std::string text = row;
      textcore::MarkFunctionCalls(text);
      benchmark::DoNotOptimize(textcore::EvaluateExpression(text, 2));
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EvaluateRowFormulas);

// The same arithmetic with the C library reading the numbers, as a floor.
void BM_RowFormulasWithStrtod(benchmark::State& state) {
  const Table& t = TheTable();
  std::vector<std::string> cells;
  for (int i = 0; i < kRows; ++i) {
    cells.push_back(Number(t.a[i]));
    cells.push_back(Number(t.b[i]));
    cells.push_back(Number(t.c[i]));
  }
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kRows; ++i) {
      // Cells lie flat, three to a row: row 2 takes entries 6, 7 and 8.
      const double a = std::strtod(cells[3 * i].c_str(), nullptr);
      const double b = std::strtod(cells[3 * i + 1].c_str(), nullptr);
      const double c = std::strtod(cells[3 * i + 2].c_str(), nullptr);
      char buf[32];
      // snprintf returns a length, so 1234.50 subtracts 7; using it in the total ties the
      // formatting to the result.
      total += a * b + c / 7 - std::snprintf(buf, sizeof buf, "%.2f", a);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowFormulasWithStrtod);

void BM_ColumnTotal(benchmark::State& state) {
  const Table& t = TheTable();
  std::string sum;
  for (int i = 0; i < kRows; ++i) {
    // A plus goes before every term but the first, leaving no operator at either end.
    if (i) sum.push_back('+');
    sum += Number(t.a[i]);
  }
  for (auto _ : state) {
    std::string text = sum;
    benchmark::DoNotOptimize(textcore::EvaluateExpression(text, 2));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ColumnTotal);

void BM_ParseCells(benchmark::State& state) {
  const Table& t = TheTable();
  std::vector<std::string> cells;
  // Scaled and padded before timing starts: 12.34 becomes "1234.00" with two spaces on each side.
  for (int i = 0; i < kRows; ++i) cells.push_back("  " + Number(t.a[i] * 100) + "  ");
  for (auto _ : state) {
    double total = 0;
    for (const std::string& cell : cells) total += textcore::ParseNumericText(cell);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ParseCells);

void BM_LocateFormulas(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < kRows; ++i) lines.push_back("C4=C1*C2+ROUND(C3/7,2)-SQRT(C1)," + std::to_string(i % 5));
  for (auto _ : state) {
    for (const std::string& line : lines) {
      std::string text = line;
      // Position and result start anew for each line, so no search depends on the one before.
      int position = 0;
      textcore::FormulaLocation where;
      benchmark::DoNotOptimize(textcore::LocateFormula(text, position, where));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LocateFormulas);

}  // namespace

BENCHMARK_MAIN();
