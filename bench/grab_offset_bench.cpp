// The profile step of the offset between two grabs (the column and row sums of the red plane of
// two 1920 x 1080 32-bit worlds) against OpenCV's cv::reduce (sum, both directions) of the same two
// red planes, taken out of the worlds beforehand. The whole measurement is timed as well, and the
// ratio (ours / OpenCV) of the profile step is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "editor/globalview/grab_offset.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 1920, kH = 1080;

GWorldPtr grab(unsigned seed) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kH, kW};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < kH; ++v)
        for (int h = 0; h < kW; ++h) {
            UInt8* p = pixelAddress(pm, h, v);
            const UInt32 x = rng();
            p[0] = 0xFF;
            p[1] = UInt8(x);
            p[2] = UInt8(x >> 8);
            p[3] = UInt8(x >> 16);
        }
    return w;
}

cv::Mat redPlane(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    cv::Mat m(kH, kW, CV_8UC1);
    for (int v = 0; v < kH; ++v)
        for (int h = 0; h < kW; ++h) m.at<UInt8>(v, h) = pixelAddress(pm, h, v)[1];
    return m;
}

void BM_Ours_Profiles(benchmark::State& s) {
    GWorldPtr a = grab(1), b = grab(2);
    std::vector<float> fx(kW), fy(kH), fx2(kW), fy2(kH);
    const Rect all{0, 0, kH, kW};
    for (auto _ : s) {
        std::fill(fx.begin(), fx.end(), 0.0f);
        std::fill(fy.begin(), fy.end(), 0.0f);
        std::fill(fx2.begin(), fx2.end(), 0.0f);
        std::fill(fy2.begin(), fy2.end(), 0.0f);
        q7n::globalview::get_fx_fy(a, all, fx.data(), fy.data());
        q7n::globalview::get_fx_fy(b, all, fx2.data(), fy2.data());
        benchmark::DoNotOptimize(fx.data());
        benchmark::DoNotOptimize(fy2.data());
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

void BM_OpenCV_Reduce(benchmark::State& s) {
    GWorldPtr a = grab(1), b = grab(2);
    const cv::Mat ra = redPlane(a), rb = redPlane(b);
    cv::Mat cx, cy, cx2, cy2;
    for (auto _ : s) {
        cv::reduce(ra, cx, 0, cv::REDUCE_SUM, CV_32F);
        cv::reduce(ra, cy, 1, cv::REDUCE_SUM, CV_32F);
        cv::reduce(rb, cx2, 0, cv::REDUCE_SUM, CV_32F);
        cv::reduce(rb, cy2, 1, cv::REDUCE_SUM, CV_32F);
        benchmark::DoNotOptimize(cx.data);
        benchmark::DoNotOptimize(cy2.data);
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

void BM_Ours_WholeMeasurement(benchmark::State& s) {
    GWorldPtr a = grab(1), b = grab(2);
    for (auto _ : s) benchmark::DoNotOptimize(q7n::globalview::getMainImageOffset(a, b));
    DisposeGWorld(a);
    DisposeGWorld(b);
}

} // namespace

BENCHMARK(BM_Ours_Profiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Reduce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WholeMeasurement)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("grab-offset profiles / cv::reduce (sum) of the red planes:   %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_Profiles", "BM_OpenCV_Reduce"));
    benchmark::Shutdown();
    return 0;
}
