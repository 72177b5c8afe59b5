// The autofocus sharpness measure, getNoiseLevel_100, over a whole 1920 x 1080 32-bit frame,
// against the nearest OpenCV pipeline on the same pixels: cv::Sobel of the grey picture, a binary
// cv::threshold of its magnitude and cv::sum of the result (the share of strong edges). Both run
// on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/filters/noise.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 1920, kH = 1080;
const Rect kAll{0, 0, kH, kW};

// A board-like frame: blocks of two brightnesses with noise, so that both flats and edges occur.
GWorldPtr frameWorld() {
    GWorldPtr w = nullptr;
    Rect r = kAll;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(7);
    for (int v = 0; v < kH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 4) {
            const int base = ((h / 24 + v / 24) % 2) ? 200 : 40;
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(std::clamp(base + int(rng() % 21) - 10, 0, 255));
        }
    }
    return w;
}

void BM_Ours_NoiseLevel100(benchmark::State& s) {
    GWorldPtr w = frameWorld();
    float level = 0;
    for (auto _ : s) {
        level = getNoiseLevel_100(w, kAll);
        benchmark::DoNotOptimize(level);
    }
    s.counters["level"] = level;
    DisposeGWorld(w);
}

void BM_OpenCV_SobelThresholdSum(benchmark::State& s) {
    GWorldPtr w = frameWorld();
    PixMapHandle pm = GetGWorldPixMap(w);
    const cv::Mat argb(kH, kW, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    cv::Mat grey, gx, gy, magnitude, strong;
    double share = 0;
    for (auto _ : s) {
        // The frame is A, R, G, B in memory: grey from the three colour bytes.
        cv::cvtColor(argb, grey, cv::COLOR_RGBA2GRAY);
        cv::Sobel(grey, gx, CV_16S, 1, 0);
        cv::Sobel(grey, gy, CV_16S, 0, 1);
        cv::convertScaleAbs(gx, gx);
        cv::convertScaleAbs(gy, gy);
        cv::max(gx, gy, magnitude);
        cv::threshold(magnitude, strong, 88, 1, cv::THRESH_BINARY);
        share = cv::sum(strong)[0] * 100.0 / double(kW * kH);
        benchmark::DoNotOptimize(share);
    }
    s.counters["level"] = share;
    DisposeGWorld(w);
}

} // namespace

BENCHMARK(BM_Ours_NoiseLevel100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_SobelThresholdSum)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("getNoiseLevel_100 / cv::Sobel + cv::threshold + cv::sum:   %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_NoiseLevel100", "BM_OpenCV_SobelThresholdSum"));
    benchmark::Shutdown();
    return 0;
}
