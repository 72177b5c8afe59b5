// Stamp lookup by name with 20,000 stamps: the store's batch path (the name table built once,
// then findStampName_fromTable) against a std::unordered_map from name to stamp on the same
// names, and the linear findStampName for scale. Each lookup asks for a different stamp, in a
// scattered order, as a library read does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "model/model.h"

namespace {

constexpr int kStamps = 20000;

struct StampSide {
    std::vector<std::string> names;
    StampSide() {
        q7n::bench::fixProcessMemory();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefSeparatorChar, ':');
        SideScope side(kSideStamp);
        OBJ** tail = nullptr;
        for (int i = 0; i < kStamps; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "LIB%02d:R%04d_%05d", i % 37, (i * 7919) % 10000, i);
            names.emplace_back(text);
            OBJ** s = appendObj(tail);
            (**s).stampNo = SInt16(i % 32000 + 1);
            Handle h = NewHandleClear(long(names.back().size()) + 1);
            std::memcpy(*h, text, names.back().size());
            (**s).dataHandle = q7n::HandleToId(h);
            tail = s;
        }
        updatePrevious();
    }
};

StampSide& side() {
    static StampSide s;
    return s;
}

// A scattered visiting order over the names.
std::size_t nextIndex(std::size_t i) {
    return (i + 7919) % kStamps;
}

void BM_findStampName_fromTable(benchmark::State& state) {
    auto& s = side();
    findStampName_makeTable(kSideStamp);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findStampName_fromTable(s.names[i].c_str()));
        i = nextIndex(i);
    }
    findStampName_clearTable();
}

void BM_unordered_map(benchmark::State& state) {
    auto& s = side();
    std::unordered_map<std::string, OBJ**> map;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = q7n::obj::next(o)) {
        Handle h = q7n::obj::dataHandle(o);
        map.emplace(std::string(*h), o);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // The same C-string key the store is given.
        benchmark::DoNotOptimize(map.find(s.names[i].c_str()));
        i = nextIndex(i);
    }
}

void BM_findStampName_linear(benchmark::State& state) {
    auto& s = side();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findStampName(s.names[i].c_str()));
        i = nextIndex(i);
    }
}

void BM_findStampName_makeTable(benchmark::State& state) {
    side();
    for (auto _ : state) {
        findStampName_makeTable(kSideStamp);
        benchmark::DoNotOptimize(sFindStampNameTable);
    }
    findStampName_clearTable();
}

BENCHMARK(BM_findStampName_fromTable)->MinTime(1.0);
BENCHMARK(BM_unordered_map)->MinTime(1.0);
BENCHMARK(BM_findStampName_linear)->MinTime(0.5);
BENCHMARK(BM_findStampName_makeTable)->MinTime(0.5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto a = reporter.times.find("BM_findStampName_fromTable/min_time:1.000");
    auto b = reporter.times.find("BM_unordered_map/min_time:1.000");
    const double ratio = (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                             ? a->second / b->second
                             : 0.0;
    std::printf("findStampName_fromTable / unordered_map, %d stamps: %.2f (aim <= 2)\n", kStamps, ratio);
    benchmark::Shutdown();
    return 0;
}
