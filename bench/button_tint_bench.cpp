// The red tint of a toolbar button against the nearest OpenCV operator, on one 128 x 128 picture
// with mixed alpha, in one run: ours (one pass over the button's points, green and blue × 0.75
// where alpha > 0.5, the tint overlay written out) against cv::transform with
// diag(1, 0.75, 0.75) on the same pixels (in their B, G, R, A memory order, alpha kept by a 1).
// The ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "ui/panels/button_tints.h"

namespace {

constexpr int kSide = 128;

std::vector<std::uint32_t> picture() {
    std::vector<std::uint32_t> p(std::size_t(kSide) * kSide);
    std::mt19937 rng(7);
    for (auto& px : p) px = rng();
    return p;
}

void BM_Ours_RedTint(benchmark::State& s) {
    const std::vector<std::uint32_t> in = picture();
    std::vector<std::uint32_t> out(in.size());
    const q7n::ui::TintPicture src{in, kSide, kSide, kSide};
    const q7n::ui::TintTarget dst{out, kSide, kSide, kSide};
    for (auto _ : s) {
        q7n::ui::buttonTintPass(src, dst, true, false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_OpenCV_Transform(benchmark::State& s) {
    std::vector<std::uint32_t> in = picture();
    std::vector<std::uint32_t> out(in.size());
    const cv::Mat src(kSide, kSide, CV_8UC4, in.data());
    cv::Mat dst(kSide, kSide, CV_8UC4, out.data());
    // Channels in memory: blue, green, red, alpha.
    const cv::Matx44f m(0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    for (auto _ : s) {
        cv::transform(src, dst, m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_Ours_RedTint);
BENCHMARK(BM_OpenCV_Transform);

int main(int argc, char** argv) {
    // Both sides on one thread, so that the ratio compares kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto a = reporter.times.find("BM_Ours_RedTint"), b = reporter.times.find("BM_OpenCV_Transform");
    const double ratio = (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                             ? a->second / b->second
                             : 0.0;
    std::printf("red tint / cv::transform diag(1, 0.75, 0.75): %.2f (aim <= 1.5)\n", ratio);
    benchmark::Shutdown();
    return 0;
}
