// Copying the active cell into a grid: N sources over a side × side grid of cells (every cell in
// use, snapping on) against as many std::vector appends of plain copies of the sources' records.
// The ratio (cell copy / appends) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bench/fixed_memory.h"
#include "editor/tools/edit/dup_cell.h"
#include "model/model.h"

namespace {

// N parts of the active cell, 2 mm apart, as the operator taught them in the first circuit.
void teachCell(long sources) {
    q7n::model::resetProgramState();
    for (long i = 0; i < sources; ++i) {
        OBJ** o = newObj();
        (**o).kind = 0;
        (**o).rect = Rect{10, 10, 30, 40};
        (**o).moveX = SInt32(100000 + 200 * (i % 20));
        (**o).moveY = SInt32(100000 + 200 * (i / 20));
        (**o).flags |= kObjFlagActiveCell;
    }
}

void BM_dupWith(benchmark::State& state) {
    q7n::bench::fixMemory(std::int64_t(1) << 40);
    const long sources = state.range(0), side = state.range(1);
    q7n::edit::DupCellSettings s;
    s.xnum = s.ynum = side - 1;
    s.xpich = s.ypich = 5000;
    q7n::edit::DupCellQuestions ask;
    long made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        teachCell(sources);
        state.ResumeTiming();
        made = q7n::edit::dupWith(s, q7n::edit::DupMapImage{}, false, false, ask);
    }
    // The timing ended with the loop: the side is dropped outside it.
    q7n::model::resetProgramState();
    state.counters["copies"] = double(made);
    q7n::bench::releaseMemory();
}

void BM_vectorAppends(benchmark::State& state) {
    const long sources = state.range(0), side = state.range(1);
    const long copies = sources * (side * side - 1);
    OBJ record{};
    record.kind = 0;
    record.rect = Rect{10, 10, 30, 40};
    for (auto _ : state) {
        std::vector<OBJ> out;
        for (long k = 0; k < copies; ++k) {
            out.push_back(record);
            out.back().moveX = SInt32(100000 + k);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_dupWith)->Args({20, 10})->Args({200, 40})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_vectorAppends)->Args({20, 10})->Args({200, 40})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* args : {"20/10", "200/40"}) {
        const std::string suffix = std::string("/") + args + "/iterations:1";
        std::printf("cell copy %s / vector appends: %.2f (aim <= 5)\n", args,
                    reporter.ratio(("BM_dupWith" + suffix).c_str(), ("BM_vectorAppends" + suffix).c_str()));
    }
    benchmark::Shutdown();
    return 0;
}
