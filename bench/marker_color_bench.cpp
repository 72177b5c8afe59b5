// The colour-match binarisation of a fiducial marker against the nearest OpenCV operators, on a
// 96 x 96 window of a 32-bit picture holding a bright disc on a green ground, in one run:
//  - myMachColor (binarisation against the ground colour, the largest region kept and its gaps
//    filled, noise cut, quarter repair, reshaping and the centre of gravity) against
//    cv::inRange with the same ground and tolerance followed by cv::connectedComponentsWithStats.
// Both sides start each round from the same drawn picture (the copy is timed on both sides).
// The ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "inspection/marker_color.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kSide = 96;
constexpr long kLevel = 40;

GWorldPtr markerWorld() {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kSide, kSide};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int v = 0; v < kSide; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kSide; ++h, p += 4) {
            const bool in = std::hypot(h - 49.3, v - 46.8) <= 21;
            p[0] = 255;
            p[1] = in ? 230 : 20;
            p[2] = in ? 225 : 90 + (h * 7 + v * 3) % 9; // a ground with a little texture
            p[3] = in ? 210 : 30;
        }
    }
    return w;
}

std::vector<std::uint8_t> pixelsOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    return std::vector<std::uint8_t>(base, base + std::size_t(GetPixRowBytes(pm)) * kSide);
}

void restore(GWorldPtr w, const std::vector<std::uint8_t>& pixels) {
    std::memcpy(GetPixBaseAddr(GetGWorldPixMap(w)), pixels.data(), pixels.size());
}

void BM_Ours_MachColor(benchmark::State& s) {
    GWorldPtr w = markerWorld();
    const auto original = pixelsOf(w);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (auto _ : s) {
        restore(w, original);
        Rect window{0, 0, kSide, kSide};
        benchmark::DoNotOptimize(myMachColor(pm, &window, kLevel, 0, 0, 0));
    }
    DisposeGWorld(w);
}

void BM_OpenCV_InRangeComponents(benchmark::State& s) {
    GWorldPtr w = markerWorld();
    const auto original = pixelsOf(w);
    PixMapHandle pm = GetGWorldPixMap(w);
    cv::Mat m(kSide, kSide, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    cv::Mat mask, labels, stats, centroids;
    const int t = int(kLevel * 255 / 100 - 8);
    for (auto _ : s) {
        restore(w, original);
        // The ground: the mean of the top-left 8 x 8 pixels, as ours takes it.
        const cv::Scalar g = cv::mean(m(cv::Rect(0, 0, 8, 8)));
        cv::inRange(m, cv::Scalar(0, g[1] - t + 1, g[2] - t + 1, g[3] - t + 1),
                    cv::Scalar(255, g[1] + t - 1, g[2] + t - 1, g[3] + t - 1), mask);
        cv::bitwise_not(mask, mask);
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S));
    }
    DisposeGWorld(w);
}

BENCHMARK(BM_Ours_MachColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_InRangeComponents)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // OpenCV on one thread, as ours runs, so that the ratio compares the kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("myMachColor / cv::inRange + connectedComponentsWithStats:   %.2f (aim <= 3)\n",
                reporter.ratio("BM_Ours_MachColor", "BM_OpenCV_InRangeComponents"));
    benchmark::Shutdown();
    return 0;
}
