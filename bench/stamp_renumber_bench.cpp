// Stamp renumbering with 5,000 stamps used by 50,000 objects: CleanupZData against the floor of
// the job, one std::sort of the stamps by number plus one std::unordered_map pass rewriting the
// 50,000 object numbers, on the same records in the same run. The scattered numbers are put back
// outside the timed part before every iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "model/model.h"

namespace {

constexpr int kStamps = 5000;
constexpr int kObjects = 50000;

struct Program {
    std::vector<OBJ**> stamps, objects;
    std::vector<SInt16> stampNumbers, objectNumbers;
    Program() {
        q7n::bench::fixProcessMemory();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        // Numbers with gaps, in a scattered list order, as a merge or many deletions leave them.
        OBJ** tail = nullptr;
        {
            SideScope side(kSideStamp);
            for (int i = 0; i < kStamps; ++i) {
                OBJ** s = appendObj(tail);
                stampNumbers.push_back(SInt16(1 + (i * 2654435761u % kStamps) * 6));
                stamps.push_back(s);
                tail = s;
            }
            updatePrevious();
        }
        for (long sideNo : {long(kSideA), long(kSideB)}) {
            SideScope side(sideNo);
            tail = nullptr;
            for (int i = 0; i < kObjects / 2; ++i) {
                OBJ** o = appendObj(tail);
                objectNumbers.push_back(stampNumbers[std::size_t(i * 7919 % kStamps)]);
                objects.push_back(o);
                tail = o;
            }
            updatePrevious();
        }
    }
    void scatter() {
        for (std::size_t i = 0; i < stamps.size(); ++i) (**stamps[i]).stampNo = stampNumbers[i];
        for (std::size_t i = 0; i < objects.size(); ++i) (**objects[i]).stampNo = objectNumbers[i];
    }
};

Program& program() {
    static Program p;
    return p;
}

void BM_CleanupZData(benchmark::State& state) {
    auto& p = program();
    for (auto _ : state) {
        state.PauseTiming();
        p.scatter();
        state.ResumeTiming();
        benchmark::DoNotOptimize(CleanupZData(0));
    }
}

// The floor: sort the stamps by number, map old to new numbers, rewrite every object once.
void BM_sort_and_map(benchmark::State& state) {
    auto& p = program();
    std::vector<OBJ**> sorted;
    for (auto _ : state) {
        state.PauseTiming();
        p.scatter();
        state.ResumeTiming();
        sorted.clear();
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) sorted.push_back(s);
        std::sort(sorted.begin(), sorted.end(),
                  [](OBJ** a, OBJ** b) { return (**a).stampNo < (**b).stampNo; });
        std::unordered_map<SInt16, SInt16> map;
        map.reserve(sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) map.emplace((**sorted[i]).stampNo, SInt16(i + 1));
        for (long side : {long(kSideA), long(kSideB)})
            for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
                auto it = map.find((**o).stampNo);
                if (it != map.end()) (**o).stampNo = it->second;
            }
        for (std::size_t i = 0; i < sorted.size(); ++i) (**sorted[i]).stampNo = SInt16(i + 1);
        benchmark::DoNotOptimize(sorted.data());
    }
}

BENCHMARK(BM_CleanupZData)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sort_and_map)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// CleanupZData's numbers against the floor's (sorted stably), on the same scattered program: every
// stamp and every object must end with the same number.
bool sameNumbersAsTheFloor() {
    auto& p = program();
    auto numbers = [&p] {
        std::vector<SInt16> n;
        for (OBJ** o : p.stamps) n.push_back((**o).stampNo);
        for (OBJ** o : p.objects) n.push_back((**o).stampNo);
        return n;
    };
    p.scatter();
    CleanupZData(0);
    const std::vector<SInt16> ours = numbers();
    p.scatter();
    // Stamps that share a number keep their list order (the scattered numbers repeat some), as the
    // renumbering keeps them: the first of them takes the references.
    std::vector<OBJ**> sorted(p.stamps);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](OBJ** a, OBJ** b) { return (**a).stampNo < (**b).stampNo; });
    std::unordered_map<SInt16, SInt16> map;
    for (std::size_t i = 0; i < sorted.size(); ++i) map.emplace((**sorted[i]).stampNo, SInt16(i + 1));
    for (OBJ** o : p.objects)
        if (auto it = map.find((**o).stampNo); it != map.end()) (**o).stampNo = it->second;
    for (std::size_t i = 0; i < sorted.size(); ++i) (**sorted[i]).stampNo = SInt16(i + 1);
    return numbers() == ours;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.ratio("BM_CleanupZData/min_time:1.000", "BM_sort_and_map/min_time:1.000");
    std::printf("CleanupZData / (sort + unordered_map pass), %d stamps, %d objects: %.2f (aim <= 4)\n",
                kStamps, kObjects, ratio);
    std::printf("CleanupZData's numbers %s those of sort + unordered_map\n",
                sameNumbersAsTheFloor() ? "equal" : "DIFFER FROM");
    benchmark::Shutdown();
    return 0;
}
