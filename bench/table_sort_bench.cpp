// Sorting a table of 10,000 rows × 20 columns by one column (reading the keys, ordering the rows,
// moving every cell record of every column) against std::stable_sort of the row indices alone
// with the same comparison on keys read beforehand. The sort runs each time an operator asks for
// one, so its cost beside the bare ordering is what matters; the ratios are printed after the
// table.
//
// Columns 1 and 2 hold independent random values, and the iterations alternate between them, so
// that every sort starts from an order unrelated to its key (the reference alternates the same way).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/ui/xy_list.h"

namespace {

constexpr short kRows = 10000;
constexpr short kColumns = 20;

struct Table {
    Table() {
        UInt32 seed = 2024;
        auto nextRandom = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return long((seed >> 8) & 0xFFFFF);
        };
        for (short r = 0; r < kRows; ++r)
            for (short c = 0; c < kColumns; ++c) {
                std::string text = c == 0   ? "STAMP_" + std::to_string(nextRandom() % 5000)
                                   : c <= 2 ? std::to_string(nextRandom() % 100000)
                                            : "P" + std::to_string(nextRandom());
                grid.SetData(c, r, text.data(), c <= 2 ? kXYCellNumeric | kXYCellEditable : kXYCellEditable);
            }
    }
    CXYList grid;
};

Table* theTable = nullptr;

void sortRows(benchmark::State& state, bool numeric) {
    CXYList& grid = theTable->grid;
    long column = 1;
    for (auto _ : state) {
        XYSortRows(grid, column, numeric, false);
        column = 3 - column;
        benchmark::DoNotOptimize(grid.GetNode(0));
    }
}

void stableSortIndices(benchmark::State& state, bool numeric) {
    const XYSortKeys keys[] = {XYSortKeysOf(theTable->grid, 1, numeric, false),
                               XYSortKeysOf(theTable->grid, 2, numeric, false)};
    std::vector<long> order(kRows);
    int which = 0;
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0L);
        const XYSortKeys& k = keys[which];
        std::stable_sort(order.begin(), order.end(), [&k](long a, long b) { return XYRowBefore(k, a, b); });
        which = 1 - which;
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_XYSortRowsNumeric(benchmark::State& state) {
    sortRows(state, true);
}
BENCHMARK(BM_XYSortRowsNumeric)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_stableSortIndicesNumeric(benchmark::State& state) {
    stableSortIndices(state, true);
}
BENCHMARK(BM_stableSortIndicesNumeric)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_XYSortRowsText(benchmark::State& state) {
    sortRows(state, false);
}
BENCHMARK(BM_XYSortRowsText)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_stableSortIndicesText(benchmark::State& state) {
    stableSortIndices(state, false);
}
BENCHMARK(BM_stableSortIndicesText)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    {
        Table table;
        theTable = &table;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        theTable = nullptr;
    }
    std::printf(
        "XYSortRows / std::stable_sort of %d row indices, numeric column: %.2f (aim <= 1.5)\n", kRows,
        reporter.ratio("BM_XYSortRowsNumeric/min_time:1.000", "BM_stableSortIndicesNumeric/min_time:1.000"));
    std::printf(
        "XYSortRows / std::stable_sort of %d row indices, text column: %.2f (aim <= 1.5)\n", kRows,
        reporter.ratio("BM_XYSortRowsText/min_time:1.000", "BM_stableSortIndicesText/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
