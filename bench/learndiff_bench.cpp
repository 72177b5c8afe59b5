// The learned-difference node against OpenCV on the same images.
//
// The two-sided learn update of a 2048 x 2048 32-bit image (mean, envelopes and difference values,
// banded over the worker pool) against the nearest OpenCV work: cv::accumulateWeighted for the
// mean, cv::absdiff for the deviation and cv::compare against the envelope. Benchmarks added
// below register their own ratio lines (addRatioLine); all are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/learndiff/learndiff_update.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/toolbox/quickdraw.h"

namespace {

struct RatioLine {
    std::string text, ours, reference;
};

std::vector<RatioLine>& ratioLines() {
    static std::vector<RatioLine> lines;
    return lines;
}

constexpr short kSide = 2048;

GWorldPtr world32(unsigned seed, int base, int spread) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kSide, kSide};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < kSide; ++v) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int i = 0; i < kSide * 4; ++i) p[i] = UInt8(base + int(rng() % unsigned(spread)));
    }
    return w;
}

void copyWorld(GWorldPtr from, GWorldPtr to) {
    PixMapHandle a = GetGWorldPixMap(from), b = GetGWorldPixMap(to);
    std::memcpy(GetPixBaseAddr(b), GetPixBaseAddr(a), std::size_t(kSide) * std::size_t(GetPixRowBytes(a)));
}

// A learning image against a learned mean: the target close to the mean with a few strong pixels,
// envelopes of about ten levels.
void BM_Ours_LearnUpdateTwoSided(benchmark::State& s) {
    q7n::learndiff::registerPoolJobs();
    OpenMPTasks();
    GWorldPtr learned = world32(1, 100, 20), target = world32(2, 95, 30), keepTarget = world32(2, 95, 30);
    GWorldPtr d = world32(3, 8, 6), d2 = world32(4, 8, 6);
    q7n::learndiff::MakeLearnDiffParamRec p;
    p.learned = learned;
    p.target = target;
    p.difference = d;
    p.difference2 = d2;
    p.learnCount = 50;
    p.appliedLearnWeight = 0.9f;
    for (auto _ : s) {
        s.PauseTiming();
        copyWorld(keepTarget, target);
        s.ResumeTiming();
        q7n::learndiff::MP_MakeLearnDiff(p);
    }
    for (GWorldPtr w : {learned, target, keepTarget, d, d2}) DisposeGWorld(w);
}

void BM_OpenCV_AccumulateAbsdiffCompare(benchmark::State& s) {
    std::mt19937 rng(1);
    cv::Mat target(kSide, kSide, CV_8UC4), learned8(kSide, kSide, CV_8UC4), envelope(kSide, kSide, CV_8UC4);
    cv::randu(target, 95, 125);
    cv::randu(learned8, 100, 120);
    cv::randu(envelope, 8, 14);
    cv::Mat mean;
    learned8.convertTo(mean, CV_32FC4);
    cv::Mat dev, mask;
    for (auto _ : s) {
        cv::accumulateWeighted(target, mean, 1.0 / 51.0);
        cv::absdiff(target, learned8, dev);
        cv::compare(dev, envelope, mask, cv::CMP_GT);
        benchmark::DoNotOptimize(mask.data);
    }
}

[[maybe_unused]] const bool kUpdateRatio = [] {
    ratioLines().push_back({"two-sided learn update / accumulateWeighted + absdiff + compare (aim <= 1.5)",
                            "BM_Ours_LearnUpdateTwoSided", "BM_OpenCV_AccumulateAbsdiffCompare"});
    return true;
}();

} // namespace

BENCHMARK(BM_Ours_LearnUpdateTwoSided)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_AccumulateAbsdiffCompare)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const RatioLine& l : ratioLines())
        std::printf("%s:   %.2f\n", l.text.c_str(), reporter.ratio(l.ours.c_str(), l.reference.c_str()));
    benchmark::Shutdown();
    return 0;
}

// Further benchmarks of the node go below, each adding its line with ratioLines().
