// Two matching engines against the nearest OpenCV operator, one thread each, ratios (ours /
// OpenCV) printed after the run:
// - the column profile of the position adjustment (GetAdjustPosSamplingX, grey of R + G + B per
//   column) of a 1600 x 1200 32-bit world against cv::reduce summing its rows into one row of
//   per-channel column sums;
// - the colour summed-area table IntegralImage_rgb (R + G + B, R, G, B planes) of a 1920 x 1080
//   picture against cv::integral of the same four-channel picture into 32-bit sums (OpenCV keeps
//   its output table between calls; ours hands a new one to the caller every time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/adjust_pos.h"
#include "checks/matching/integral_image.h"
#include "checks/matching/shape_profile_search.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"

namespace {

struct World {
    GWorldPtr w = nullptr;
    World(short width, short height) {
        const Rect b{0, 0, height, width};
        NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
        std::mt19937 rng(11);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) store32(pixelAddress(pm, x, y), rng());
    }
    ~World() { DisposeGWorld(w); }
    cv::Mat mat() const {
        const PixMap& p = **GetGWorldPixMap(w);
        return cv::Mat(p.bounds.bottom, p.bounds.right, CV_8UC4, p.baseAddr, std::size_t(p.rowBytes));
    }
};

void BM_Ours_AdjustPosSamplingX(benchmark::State& s) {
    World world(1600, 1200);
    const Rect bounds{0, 0, 1200, 1600};
    AdjustPosList** list = newAdjustPosListPtr(bounds, 0, 0, 0);
    AdjustPosRec** rec = GetAdjustPosRecord(list, 0);
    gHasSSE = 1; // grey only, as on the machine
    for (auto _ : s) {
        OSErr e = GetAdjustPosSamplingX(world.w, bounds, rec);
        benchmark::DoNotOptimize(e);
    }
    DisposeAdjustPosList(list);
}

void BM_OpenCV_ReduceRows(benchmark::State& s) {
    World world(1600, 1200);
    const cv::Mat argb = world.mat();
    cv::Mat sums;
    for (auto _ : s) {
        cv::reduce(argb, sums, 0, cv::REDUCE_SUM, CV_32S);
        benchmark::DoNotOptimize(sums.data);
    }
}

struct Picture {
    std::size_t rowBytes = (1920 * 4 + 15) & ~std::size_t(15);
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(rowBytes * 1080);
    vImage_Buffer buffer{bytes.data(), 1080, 1920, rowBytes};
    Picture() {
        std::mt19937 rng(12);
        for (auto& b : bytes) b = std::uint8_t(rng());
    }
};

void BM_Ours_IntegralImage_rgb(benchmark::State& s) {
    Picture p;
    for (auto _ : s) {
        std::uint32_t* t = IntegralImage_rgb(&p.buffer);
        benchmark::DoNotOptimize(std::as_const(t));
        std::free(t);
    }
}

void BM_OpenCV_Integral(benchmark::State& s) {
    Picture p;
    const cv::Mat argb(1080, 1920, CV_8UC4, p.bytes.data(), p.rowBytes);
    cv::Mat sums;
    for (auto _ : s) {
        cv::integral(argb, sums, CV_32S);
        benchmark::DoNotOptimize(sums.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_AdjustPosSamplingX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_ReduceRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_IntegralImage_rgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Integral)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("GetAdjustPosSamplingX / cv::reduce over rows: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_AdjustPosSamplingX", "BM_OpenCV_ReduceRows"));
    std::printf("IntegralImage_rgb / cv::integral:             %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_IntegralImage_rgb", "BM_OpenCV_Integral"));
    return 0;
}
