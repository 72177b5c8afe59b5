// The calibration meter's measure over a full 2448 x 2048 32-bit camera frame (sample ratio 1: the
// whole centred square of the frame's height), against cv::mean over the same rectangle of the
// same pixels. Both on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "calibration/calib_meter.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 2448, kH = 2048;

GWorldPtr frameWorld() {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kH, kW};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(11);
    for (int v = 0; v < kH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 4) {
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(rng());
        }
    }
    return w;
}

void BM_Ours_CalibMeter(benchmark::State& s) {
    GWorldPtr w = frameWorld();
    q7n::calibration::CalibMeter meter;
    meter._ratio = 1.0f;
    for (auto _ : s) {
        meter.measure(w);
        benchmark::DoNotOptimize(meter._lightness);
    }
    s.counters["red"] = meter._red;
    DisposeGWorld(w);
}

void BM_OpenCV_Mean(benchmark::State& s) {
    GWorldPtr w = frameWorld();
    PixMapHandle pm = GetGWorldPixMap(w);
    const cv::Mat argb(kH, kW, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    const Rect a = q7n::calibration::meterSampleArea(Rect{0, 0, kH, kW}, 1.0f);
    const cv::Mat area = argb(cv::Rect(a.left, a.top, a.right - a.left, a.bottom - a.top));
    cv::Scalar mean;
    for (auto _ : s) {
        mean = cv::mean(area);
        benchmark::DoNotOptimize(mean);
    }
    s.counters["red"] = mean[1];
    DisposeGWorld(w);
}

} // namespace

BENCHMARK(BM_Ours_CalibMeter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Mean)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("CalibMeter::measure / cv::mean:   %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_CalibMeter", "BM_OpenCV_Mean"));
    benchmark::Shutdown();
    return 0;
}
