// The shortest-tour choice of the next cell over 5,000 candidate objects (walking the side's
// list, scoring, ordering, dropping equal scores and weighing the border) against std::sort of
// the same 20-byte entries in the same run. The choice runs once per cell, so its cost beside a
// plain sort of what it must order is what matters; the ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "inspection/run/cell_order.h"
#include "model/model.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"

namespace {

constexpr int kCandidates = 5000;

// A board of kCandidates objects spread over 300 x 200 mm, the same every run.
struct Board {
    Board() {
        q7n::bench::fixProcessMemory();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        UInt32 seed = 12345;
        auto nextRandom = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return SInt32((seed >> 8) & 0xFFFFFF);
        };
        for (int i = 0; i < kCandidates; ++i) {
            OBJ** o = newObj();
            (**o).moveX = nextRandom() % 30000;
            (**o).moveY = nextRandom() % 20000;
        }
        // The entries std::sort orders: the same scores, from the same point.
        SInt32 seq = 0;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            const SInt64 dx = std::abs(SInt64((**o).moveX) - from.h) >> 3;
            const SInt64 dy = std::abs(SInt64((**o).moveY) - from.v) >> 3;
            entries.push_back(TSPEntry{0, (**o).moveX, (**o).moveY, SInt32(dx * dx + dy * dy), ++seq});
        }
    }
    ~Board() {
        clearObjHiSpeed();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        q7n::memory::setMemorySource(nullptr);
    }
    LongPoint from{15000, 10000};
    std::vector<TSPEntry> entries;
};

// Made in main and cleared before the process ends, while the handle table still lives.
Board* theBoard = nullptr;
Board& board() {
    return *theBoard;
}

void BM_getNextInspectPos_TSP(benchmark::State& state) {
    Board& b = board();
    for (auto _ : state) {
        LongPoint cell{-1, -1};
        OBJ** cellObj = nullptr;
        benchmark::DoNotOptimize(getNextInspectPos_TSP(getHeadObj(), &cell, &cellObj, b.from));
        benchmark::DoNotOptimize(cellObj);
    }
}
BENCHMARK(BM_getNextInspectPos_TSP)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_stdSortEntries(benchmark::State& state) {
    Board& b = board();
    std::vector<TSPEntry> work;
    for (auto _ : state) {
        work = b.entries;
        std::sort(work.begin(), work.end(), [](const TSPEntry& l, const TSPEntry& r) {
            return l.score != r.score ? l.score < r.score : l.seq < r.seq;
        });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_stdSortEntries)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    Board b;
    theBoard = &b;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    theBoard = nullptr;
    std::printf(
        "getNextInspectPos_TSP / std::sort of the same %d entries: %.2f (aim <= 3)\n", kCandidates,
        reporter.ratio("BM_getNextInspectPos_TSP/min_time:1.000", "BM_stdSortEntries/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
