// The length measurement's pass at the end of a run on a large board: 20,000 objects, 10,000 of
// them targets linked each to one fiducial among the other 10,000, every object finished and found
// a pixel off. Timed in one run:
//  - the identifier index of the pass (built over the side) and its 10,000 look-ups, against a
//    std::unordered_map keyed by the 16-byte identifier built over the same objects and asked as
//    many times (aim <= 3);
//  - the whole pass (index, each target's and fiducial's archive read, the measurement, each
//    target's archive written back) against the same map, for scale;
//  - the partners found by a walk of the side per link, which the index replaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "checks/measure/length_measure.h"
#include "files/model_variation.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "platform/toolbox/memory.h"

namespace {

using namespace q7n::measure;

constexpr int kObjects = 20000;
constexpr int kLinks = 10000;

struct KeyHash {
    std::size_t operator()(const std::array<std::uint8_t, 16>& id) const noexcept {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, id.data(), 8);
        std::memcpy(&b, id.data() + 8, 8);
        return std::hash<std::uint64_t>()(a) ^ (std::hash<std::uint64_t>()(b) << 1);
    }
};

struct Board {
    Board() {
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        q7n::bench::fixMemory(kBudget, std::uint64_t(kBudget - (std::int64_t(1) << 40)));
        q7n::model::resetProgramState();
        std::mt19937 rng(5);
        for (int i = 0; i < kObjects; ++i) {
            OBJ** o = newObj();
            const short top = short(20 + (i % 97) * 4), left = short(30 + (i % 89) * 6);
            (**o).rect = Rect{top, left, short(top + 20), short(left + 30)};
            (**o).moveX = SInt32(1000 * (i / 100));
            (**o).moveY = SInt32(800 * (i % 100));
            (**o).inspected = 1;
            q7n::obj::setChipFoundOffset(o, q7n::obj::MeasureOffset{int(rng() % 3) - 1, int(rng() % 3) - 1});
            q7n::files::addObjectId(o);
            objects.push_back(o);
        }
        // Target k is linked to fiducial kLinks + k, the fiducials scattered along the side.
        std::vector<int> order(kLinks);
        for (int k = 0; k < kLinks; ++k) order[std::size_t(k)] = k;
        std::shuffle(order.begin(), order.end(), rng);
        for (int k = 0; k < kLinks; ++k) {
            OBJ** target = objects[std::size_t(k)];
            OBJ** fiducial = objects[std::size_t(kLinks + order[std::size_t(k)])];
            LMSetting s;
            s.distanceX = 1.0f;
            s.distanceY = 1.0f;
            s.allowanceX = -0.5f;
            s.allowanceX2 = 0.5f;
            s.allowanceY = -0.5f;
            s.allowanceY2 = 0.5f;
            setArrayToObj(fiducial, {makeSettingEntry(objIdOf(target), s)});
            setArrayToObj(target, {makeResultEntry(objIdOf(fiducial))});
            wanted.push_back(objIdOf(fiducial));
        }
    }
    std::vector<OBJ**> objects;
    std::vector<ObjIdBytes> wanted; // the fiducial of each link
};

Board& board() {
    static Board b;
    return b;
}

void BM_PassIndex(benchmark::State& s) {
    Board& b = board();
    long found = 0;
    for (auto _ : s) {
        const LMObjIndex index = LMObjIndex::ofCurrentSide();
        for (const ObjIdBytes& id : b.wanted) found += index.find(id) != nullptr;
    }
    if (found != long(s.iterations()) * kLinks) s.SkipWithError("a fiducial was not found");
}

void BM_UnorderedMap(benchmark::State& s) {
    Board& b = board();
    long found = 0;
    for (auto _ : s) {
        std::unordered_map<std::array<std::uint8_t, 16>, OBJ**, KeyHash> map;
        map.reserve(kObjects);
        for (OBJ** o : b.objects) map.try_emplace(q7n::files::objectIdOf(o), o);
        for (const ObjIdBytes& id : b.wanted) found += map.find(id) != map.end();
    }
    if (found != long(s.iterations()) * kLinks) s.SkipWithError("a fiducial was not found");
}

void BM_WholePass(benchmark::State& s) {
    board();
    for (auto _ : s) LengthMeasure_InspectionObjects();
}

void BM_WalkPerLink(benchmark::State& s) {
    Board& b = board();
    long found = 0;
    for (auto _ : s)
        for (const ObjIdBytes& id : b.wanted) found += findLengthMeasureObject(id) != nullptr;
    benchmark::DoNotOptimize(found);
}

BENCHMARK(BM_PassIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkPerLink)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "pass index and 10,000 look-ups / unordered_map of 20,000 and 10,000 look-ups: %.2f (aim <= 3)\n",
        reporter.ratio("BM_PassIndex", "BM_UnorderedMap"));
    std::printf("whole end-of-run pass / unordered_map: %.2f (archives read and written per link)\n",
                reporter.ratio("BM_WholePass", "BM_UnorderedMap"));
    std::printf("walk of the side per link / unordered_map: %.2f\n",
                reporter.ratio("BM_WalkPerLink/iterations:2", "BM_UnorderedMap"));
    benchmark::Shutdown();
    return 0;
}
