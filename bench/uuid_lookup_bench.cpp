// Stamp lookup by uuid with 20,000 stamps: the sorted 44-byte uuid table (built once, then
// search_uuid_fromTable) against a std::unordered_map from uuid text to stamp on the same keys,
// and the table's build for scale. Each lookup asks for a different stamp, in a scattered order,
// as the stamp database does when it completes the records it inserts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "files/stamp_identity.h"
#include "model/model.h"

namespace {

constexpr int kStamps = 20000;

struct UuidSide {
    std::vector<std::string> uuids;
    UuidSide() {
        q7n::bench::fixProcessMemory();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        SideScope side(kSideStamp);
        OBJ** tail = nullptr;
        for (int i = 0; i < kStamps; ++i) {
            uuids.push_back(newUuidText());
            OBJ** s = appendObj(tail);
            (**s).stampNo = SInt16(i % 32000 + 1);
            std::memcpy((**s).uuid, uuids.back().data(), kUuidLength);
            tail = s;
        }
        updatePrevious();
    }
};

UuidSide& side() {
    static UuidSide s;
    return s;
}

std::size_t nextIndex(std::size_t i) {
    return (i + 7919) % kStamps;
}

void BM_search_uuid_fromTable(benchmark::State& state) {
    auto& s = side();
    search_uuid_makeTable(kSideStamp);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search_uuid_fromTable(s.uuids[i].c_str()));
        i = nextIndex(i);
    }
    search_uuid_clearTable();
}

void BM_unordered_map(benchmark::State& state) {
    auto& s = side();
    std::unordered_map<std::string, OBJ**> map;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = q7n::obj::next(o))
        map.emplace(std::string((**o).uuid), o);
    std::size_t i = 0;
    for (auto _ : state) {
        // The same C-string key the table is given.
        benchmark::DoNotOptimize(map.find(s.uuids[i].c_str()));
        i = nextIndex(i);
    }
}

void BM_search_uuid_makeTable(benchmark::State& state) {
    side();
    for (auto _ : state) {
        search_uuid_makeTable(kSideStamp);
        benchmark::DoNotOptimize(sSearchUUIDTable);
    }
    search_uuid_clearTable();
}

BENCHMARK(BM_search_uuid_fromTable)->MinTime(1.0);
BENCHMARK(BM_unordered_map)->MinTime(1.0);
BENCHMARK(BM_search_uuid_makeTable)->MinTime(0.5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio =
        reporter.ratio("BM_search_uuid_fromTable/min_time:1.000", "BM_unordered_map/min_time:1.000");
    std::printf("search_uuid_fromTable / unordered_map, %d stamps: %.2f (aim <= 2)\n", kStamps, ratio);
    benchmark::Shutdown();
    return 0;
}
