// The Doughnut check's colour count (its first stage) over the ring of a 400 x 400 oval object with
// a ring of 8 %: every ring pixel counted and those whose red is above the threshold marked, on a
// field of noise. Against cv::inRange of the red channel and cv::countNonZero under the same ring
// mask on the same picture, both on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "imaging/pixels/pixels.h"
#include "model/model.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kSide = 400;
constexpr int kThreshold = 40;

GWorldPtr newField() {
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, kSide, kSide};
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr || !w) std::abort();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> level(0, 80);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            UInt8* p = pixelAddress(pm, x, y);
            p[0] = 255, p[1] = UInt8(level(rng)), p[2] = UInt8(level(rng)), p[3] = UInt8(level(rng));
        }
    return w;
}

// The object and its ring world, made once.
struct Ring {
    GWorldPtr field = nullptr, ring = nullptr;
    Ring() {
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        OBJ** o = newObj();
        (**o).rect = Rect{0, 0, kSide, kSide};
        initDoughnut(o);
        field = newField();
        ring = q7n::stampkinds::doughnutRingWorld(o);
        if (!ring) std::abort();
    }
};
Ring& ring() {
    static Ring r;
    return r;
}

void BM_Ours_DoughnutColourCount(benchmark::State& s) {
    Ring& r = ring();
    q7n::stampkinds::DoughnutCount n;
    for (auto _ : s) {
        n = q7n::stampkinds::doughnutCountColour(r.ring, r.field, 0, kThreshold, false);
        benchmark::DoNotOptimize(n);
    }
    s.counters["ring"] = double(n.ring);
    s.counters["over"] = double(n.over);
}

void BM_OpenCV_InRangeCountNonZero(benchmark::State& s) {
    Ring& r = ring();
    PixMapHandle fp = GetGWorldPixMap(r.field), rp = GetGWorldPixMap(r.ring);
    const cv::Mat field(kSide, kSide, CV_8UC4, GetPixBaseAddr(fp), std::size_t(GetPixRowBytes(fp)));
    const cv::Mat ringWorld(kSide, kSide, CV_8UC4, GetPixBaseAddr(rp), std::size_t(GetPixRowBytes(rp)));
    // The ring mask: the ring world's red byte non-zero.
    cv::Mat mask, over, both;
    cv::inRange(ringWorld, cv::Scalar(0, 1, 0, 0), cv::Scalar(255, 255, 255, 255), mask);
    int ringCount = 0, overCount = 0;
    for (auto _ : s) {
        cv::inRange(field, cv::Scalar(0, kThreshold + 1, 0, 0), cv::Scalar(255, 255, 255, 255), over);
        cv::bitwise_and(over, mask, both);
        ringCount = cv::countNonZero(mask);
        overCount = cv::countNonZero(both);
        benchmark::DoNotOptimize(overCount);
    }
    s.counters["ring"] = double(ringCount);
    s.counters["over"] = double(overCount);
}

} // namespace

BENCHMARK(BM_Ours_DoughnutColourCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_InRangeCountNonZero)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "doughnutCountColour / cv::inRange + cv::countNonZero under the ring mask:   %.2f (aim <= 2)\n",
        reporter.ratio("BM_Ours_DoughnutColourCount", "BM_OpenCV_InRangeCountNonZero"));
    benchmark::Shutdown();
    return 0;
}
