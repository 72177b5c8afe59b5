// The pixel turns against the nearest OpenCV operators on a 1600 x 1200 32-bit world, in one run:
//  - rollPicture of the whole world by 37 degrees against cv::warpAffine with INTER_NEAREST and a
//    transparent border (the same inverse mapping about the same centre);
//  - turnCCW90Pix into a second world against cv::rotate(ROTATE_90_COUNTERCLOCKWISE);
//  - Turn180gWorld16 in place against cv::flip(-1) into a second image.
// Ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/pixels/pixels.h"
#include "model/turns/pix_turns.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 1600, kH = 1200;
const Rect kAll{0, 0, kH, kW};
const Rect kTurned{0, 0, kW, kH};

GWorldPtr makeWorld(const Rect& bounds, unsigned seed) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = bounds.top; v < bounds.bottom; ++v) {
        UInt8* p = pixelAddress(pm, bounds.left, v);
        for (int h = 0; h < bounds.right - bounds.left; ++h) store32(p + 4 * h, rng() | 0xFF000000u);
    }
    return w;
}

cv::Mat matOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    return cv::Mat(b.bottom - b.top, b.right - b.left, CV_8UC4, GetPixBaseAddr(pm),
                   std::size_t(GetPixRowBytes(pm)));
}

void BM_Ours_RollPicture37(benchmark::State& state) {
    GWorldPtr w = makeWorld(kAll, 1);
    for (auto _ : state) {
        rollPicture(w, &kAll, 37.0);
        benchmark::ClobberMemory();
    }
    DisposeGWorld(w);
}

void BM_OpenCV_WarpAffineNearest(benchmark::State& state) {
    GWorldPtr w = makeWorld(kAll, 1);
    cv::Mat src = matOf(w).clone(), dst = matOf(w).clone();
    // Destination (x, y) reads source c + R(37) (x - c, y - c), as rollPicture does.
    const double th = 37.0 * 3.141592653589793 / 180.0, s = std::sin(th), k = std::cos(th);
    const double ch = kW / 2, cv0 = kH / 2;
    cv::Mat m = (cv::Mat_<double>(2, 3) << k, -s, ch - k * ch + s * cv0, s, k, cv0 - s * ch - k * cv0);
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                       cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    DisposeGWorld(w);
}

void BM_Ours_TurnCCW90Pix(benchmark::State& state) {
    GWorldPtr a = makeWorld(kAll, 2), b = makeWorld(kTurned, 3);
    for (auto _ : state) {
        turnCCW90Pix(GetGWorldPixMap(a), GetGWorldPixMap(b), &kAll, &kTurned);
        benchmark::ClobberMemory();
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

void BM_OpenCV_Rotate90(benchmark::State& state) {
    GWorldPtr a = makeWorld(kAll, 2), b = makeWorld(kTurned, 3);
    cv::Mat src = matOf(a), dst = matOf(b);
    for (auto _ : state) {
        cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
        benchmark::ClobberMemory();
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

void BM_Ours_Turn180gWorld16(benchmark::State& state) {
    GWorldPtr w = makeWorld(kAll, 4);
    for (auto _ : state) {
        Turn180gWorld16(w, kAll);
        benchmark::ClobberMemory();
    }
    DisposeGWorld(w);
}

void BM_OpenCV_Flip(benchmark::State& state) {
    GWorldPtr a = makeWorld(kAll, 4), b = makeWorld(kAll, 5);
    cv::Mat src = matOf(a), dst = matOf(b);
    for (auto _ : state) {
        cv::flip(src, dst, -1);
        benchmark::ClobberMemory();
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

} // namespace

BENCHMARK(BM_Ours_RollPicture37)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_WarpAffineNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_TurnCCW90Pix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Rotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Turn180gWorld16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Flip)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    // Both sides on one thread, so that the ratios compare kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("rollPicture(37) / cv::warpAffine INTER_NEAREST: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_RollPicture37", "BM_OpenCV_WarpAffineNearest"));
    std::printf("turnCCW90Pix / cv::rotate:                      %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_TurnCCW90Pix", "BM_OpenCV_Rotate90"));
    std::printf("Turn180gWorld16 / cv::flip(-1):                 %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_Turn180gWorld16", "BM_OpenCV_Flip"));
    benchmark::Shutdown();
    return 0;
}
