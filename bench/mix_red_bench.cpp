// The mixed red world of the DOAL worlds on a 2048 x 1088 frame against cv::add of two CV_8UC4
// images of the same size (saturating per-channel add, OpenCV's own threads), in one run. Ours
// runs on the worker pool and also copies the result into its board-view twin (1024 x 544), as the
// world kind 8 asks. The ratio (ours / reference) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>

#include <cstdio>

#include <sched.h>

#include "camera/doal_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 2048;
constexpr short kHeight = 1088;
const Rect kFrame{0, 0, kHeight, kWidth};
const Rect kView{0, 0, kHeight / 2, kWidth / 2};

struct World {
    GWorldPtr w = nullptr;
    World(const Rect& r, int seed) {
        NewGWorld(&w, 32, &r, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        auto* p = reinterpret_cast<unsigned char*>(pm.baseAddr);
        for (long i = 0; i < long(pm.rowBytes & 0x3FFF) * (r.bottom - r.top); ++i)
            p[i] = static_cast<unsigned char>(i * 131 + seed);
    }
    ~World() { DisposeGWorld(w); }
    cv::Mat mat() const {
        PixMap& pm = **GetGWorldPixMap(w);
        const Rect& b = pm.bounds;
        return cv::Mat(b.bottom - b.top, b.right - b.left, CV_8UC4, pm.baseAddr,
                       std::size_t(GetPixRowBytes(GetGWorldPixMap(w))));
    }
};

void BM_MakeMixRedWorld32(benchmark::State& state) {
    World main(kFrame, 7), side(kFrame, 91), target(kFrame, 3), twin(kView, 5);
    gDOAL_Worlds[1] = main.w;
    gDOAL_Worlds[4] = side.w;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeMixRedWorld32(target.w, twin.w));
        benchmark::ClobberMemory();
    }
    gDOAL_Worlds[1] = gDOAL_Worlds[4] = nullptr;
}

// The two parts of ours: the merge over the pool, and the copy into the board-view twin.
void BM_mixRedMerge(benchmark::State& state) {
    World main(kFrame, 7), side(kFrame, 91), target(kFrame, 3);
    for (auto _ : state) {
        q7n::tasks::runJob(kMPJobMixRed, [&](MPTaskRec& rec, int i) {
            rec.world1 = main.w;
            rec.world2 = side.w;
            rec.world3 = target.w;
            rec.rect1 = q7n::tasks::bandOf(kFrame, int(numProcessors), i);
        });
        benchmark::ClobberMemory();
    }
}

void BM_twinCopy(benchmark::State& state) {
    World target(kFrame, 3), twin(kView, 5);
    for (auto _ : state) {
        VDWorld2World(target.w, twin.w);
        benchmark::ClobberMemory();
    }
}

void BM_cvAdd(benchmark::State& state) {
    World a(kFrame, 7), b(kFrame, 91), out(kFrame, 3);
    cv::Mat ma = a.mat(), mb = b.mat(), mo = out.mat();
    for (auto _ : state) {
        cv::add(ma, mb, mo);
        benchmark::DoNotOptimize(mo.data);
        benchmark::ClobberMemory();
    }
}

// The mixed world against cv::add of the same two worlds with alpha 255, as the mix sets it.
bool mixEqualsAdd() {
    World main(kFrame, 7), side(kFrame, 91), target(kFrame, 3), twin(kView, 5);
    gDOAL_Worlds[1] = main.w;
    gDOAL_Worlds[4] = side.w;
    MakeMixRedWorld32(target.w, twin.w);
    gDOAL_Worlds[1] = gDOAL_Worlds[4] = nullptr;
    cv::Mat sum;
    cv::add(main.mat(), side.mat(), sum);
    for (int y = 0; y < sum.rows; ++y)
        for (int x = 0; x < sum.cols; ++x) sum.at<cv::Vec4b>(y, x)[0] = 255;
    return cv::norm(sum, target.mat(), cv::NORM_INF) == 0;
}

BENCHMARK(BM_MakeMixRedWorld32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_mixRedMerge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_twinCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cvAdd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Both sides use the processors this run may use (taskset narrows them): our pool one task per
    // processor, OpenCV as many threads.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    q7n::tasks::setScheduledProcessors(processors);
    cv::setNumThreads(processors);
    q7n::camera::registerMixRedJob();
    OpenMPTasks();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("MakeMixRedWorld32 (with its twin) / cv::add CV_8UC4: %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_MakeMixRedWorld32/real_time", "BM_cvAdd/real_time"));
    std::printf("the merge alone / cv::add CV_8UC4:                   %.2f\n",
                reporter.ratio("BM_mixRedMerge/real_time", "BM_cvAdd/real_time"));
    std::printf("the mixed world %s cv::add's\n", mixEqualsAdd() ? "equals" : "DIFFERS FROM");
    benchmark::Shutdown();
    StopMPTasks();
    return 0;
}
