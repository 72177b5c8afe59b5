// The through-hole check (ThroughHole_Check) of one 300 x 300 joint with its three default items,
// on a generated field (copper ring, bluish solder, a round lead, noise and a dozen dark, bright
// and red voids), against the nearest OpenCV pipeline on the same picture: cv::medianBlur (5),
// grey, an Otsu cv::threshold and cv::connectedComponentsWithStats. Both on one thread; the ratio
// (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "camera/doal_worlds.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/lighting_state.h"
#include "model/model.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kSide = 400, kJoint = 300, kAt = 50;
constexpr int kMain = 1, kSideLight = 4;

GWorldPtr newWorld() {
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, kSide, kSide};
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr || !w) std::abort();
    return w;
}

void put(GWorldPtr w, int x, int y, int r, int g, int b) {
    UInt8* p = pixelAddress(GetGWorldPixMap(w), x, y);
    p[0] = 255, p[1] = UInt8(std::clamp(r, 0, 255)), p[2] = UInt8(std::clamp(g, 0, 255)),
    p[3] = UInt8(std::clamp(b, 0, 255));
}

// The joint's field in the main lighting's world, the red voids bright in the side lighting's.
void field(GWorldPtr main, GWorldPtr side) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-6, 6);
    const double c = kAt + kJoint / 2.0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            int r = 100, g = 110, b = 200, sideB = 0;
            if (d > 0.45 * kJoint) r = 200, g = 120, b = 60;
            if (d <= 36) r = 210, g = 210, b = 190;
            // Twelve voids round the lead, 14 pixels square, four of each kind.
            for (int k = 0; k < 12; ++k) {
                const double a = k * M_PI / 6;
                const int vx = int(c + 90 * std::cos(a)) - 7, vy = int(c + 90 * std::sin(a)) - 7;
                if (x < vx || x >= vx + 14 || y < vy || y >= vy + 14) continue;
                if (k % 3 == 0) r = 5, g = 5, b = 10;
                if (k % 3 == 1) r = 245, g = 245, b = 235;
                if (k % 3 == 2) r = 110, g = 40, b = 60, sideB = 200;
            }
            put(main, x, y, r + noise(rng), g + noise(rng), b + noise(rng));
            put(side, x, y, 0, 0, sideB);
        }
}

// The check prints its time on every call; the benchmark keeps that out of its report.
struct QuietStdout {
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        if (FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    int saved = -1;
};

void BM_Ours_ThroughHoleCheck(benchmark::State& s) {
    q7n::memory::setBudget(std::int64_t(1) << 40);
    gPreH = NewHandleClear(kPrefersSize);
    q7n::prefs::write<SInt32>(kPrefResolution, 333); // 30 um a pixel
    GWorldPtr board = newWorld();
    gWorld = gVDWorld = board;
    gDOAL_Worlds10[kMain] = newWorld();
    gDOAL_Worlds10[kSideLight] = newWorld();
    gHasDOAL = 1;
    field(gDOAL_Worlds10[kMain], gDOAL_Worlds10[kSideLight]);
    OBJ** o = newObj();
    (**o).rect = Rect{kAt, kAt, kAt + kJoint, kAt + kJoint};
    ThroughHole_Initialize(o);
    {
        QuietStdout quiet;
        for (auto _ : s) benchmark::DoNotOptimize(ThroughHole_Check(nullptr, board, o, 0));
    }
    s.counters["NG holes"] = double((**o).pointMem ? GetHandleSize(q7n::obj::pointMem(o)) / 8 : 0);
}

void BM_OpenCV_MedianOtsuComponents(benchmark::State& s) {
    GWorldPtr main = newWorld(), side = newWorld();
    field(main, side);
    PixMapHandle pm = GetGWorldPixMap(main);
    const cv::Mat all(kSide, kSide, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    cv::Mat argb = all(cv::Rect(kAt, kAt, kJoint, kJoint)).clone(), bgr, median, grey, binary, labels, stats,
            centroids;
    // A, R, G, B bytes to B, G, R.
    const int fromTo[] = {3, 0, 2, 1, 1, 2};
    bgr.create(kJoint, kJoint, CV_8UC3);
    for (auto _ : s) {
        cv::mixChannels(&argb, 1, &bgr, 1, fromTo, 3);
        cv::medianBlur(bgr, median, 5);
        cv::cvtColor(median, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8));
    }
    DisposeGWorld(main);
    DisposeGWorld(side);
}

} // namespace

BENCHMARK(BM_Ours_ThroughHoleCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MedianOtsuComponents)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ThroughHole_Check / cv::medianBlur + Otsu cv::threshold + cv::connectedComponentsWithStats:"
                "   %.2f (aim <= 3)\n",
                reporter.ratio("BM_Ours_ThroughHoleCheck", "BM_OpenCV_MedianOtsuComponents"));
    benchmark::Shutdown();
    return 0;
}
