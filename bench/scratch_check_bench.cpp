// The Scratch check's regular method over a 1024 x 1024 object: blurs, grey, the automatic level
// from the two edge pictures, binarising, the minority grown and every blob labelled by the
// toolkit's seed fill and measured, on a textured board with 64 dark flaws of which some are too large.
// Against cv::threshold of the grey picture and cv::connectedComponentsWithStats (4-connected) on one thread;
// the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "model/model.h"
#include "model/objects/scratch_fields.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kSide = 1024;

struct ScratchScene {
    GWorldPtr picture = nullptr;
    OBJ** obj = nullptr;
    cv::Mat grey;
    ScratchScene() {
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        q7n::prefs::write<SInt32>(kPrefResolution, 1000);
        myConfig[3] = 1; // retries on: no NG picture is kept outside a repeat pass
        iniDiffCell();
        const Rect bounds{0, 0, kSide, kSide};
        if (NewGWorld(&picture, 32, &bounds, nullptr, nullptr, 0) != noErr || !picture) std::abort();
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> n(-5, 5);
        PixMapHandle pm = GetGWorldPixMap(picture);
        grey.create(kSide, kSide, CV_8UC1);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // 8 x 8 flaws, 10 to 80 pixels across, one in every 128-pixel cell.
                const int cx = x % 128, cy = y % 128, size = 10 + ((x / 128 + y / 128 * 8) % 8) * 10;
                const bool flaw = cx >= 20 && cx < 20 + size && cy >= 30 && cy < 30 + size / 2;
                UInt8* p = pixelAddress(pm, x, y);
                const UInt8 v = UInt8((flaw ? 50 : 160) + n(rng));
                p[0] = 255, p[1] = p[2] = p[3] = v;
                grey.at<UInt8>(y, x) = v;
            }
        obj = newObj();
        (**obj).rect = bounds;
        initScratch(obj, 0);
        q7n::obj::set<SInt16>(obj, q7n::obj::scratch::kMin, 10);
        q7n::obj::set<SInt16>(obj, q7n::obj::scratch::kMax, 50);
        (**obj).worldNo = 0;
    }
};
ScratchScene& scene() {
    static ScratchScene s;
    return s;
}

void BM_Ours_ScratchRegular(benchmark::State& s) {
    ScratchScene& sc = scene();
    for (auto _ : s) benchmark::DoNotOptimize(CheckScratch(nullptr, sc.picture, sc.obj, 0));
    s.counters["ng"] = ((**sc.obj).flags & kObjFlagNG) ? 1 : 0;
    s.counters["result"] = (**sc.obj).score;
}

void BM_OpenCV_ThresholdComponents(benchmark::State& s) {
    ScratchScene& sc = scene();
    cv::Mat bw, labels, stats, centroids;
    int n = 0;
    for (auto _ : s) {
        cv::threshold(sc.grey, bw, 100, 255, cv::THRESH_BINARY_INV);
        n = cv::connectedComponentsWithStats(bw, labels, stats, centroids, 4, CV_16U);
        benchmark::DoNotOptimize(stats.data);
    }
    s.counters["blobs"] = n - 1;
}

} // namespace

BENCHMARK(BM_Ours_ScratchRegular)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_ThresholdComponents)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("CheckScratch (regular) / cv::threshold + cv::connectedComponentsWithStats, 1024 x 1024: "
                "%.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_ScratchRegular", "BM_OpenCV_ThresholdComponents"));
    benchmark::Shutdown();
    return 0;
}
