// The column profile vImageSampling_X (neutral grey, halves, summed down every column) of a
// 1600 x 1200 32-bit picture, against cv::reduce summing the same picture's rows into one row of
// per-channel column sums. Both run on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/intensity_profiles.h"

namespace {

constexpr std::size_t kW = 1600, kH = 1200;

struct Picture {
    std::size_t rowBytes = (kW * 4 + 15) & ~std::size_t(15);
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(rowBytes * kH);
    vImage_Buffer buffer{bytes.data(), kH, kW, rowBytes};
    Picture() {
        std::mt19937 rng(11);
        for (auto& b : bytes) b = std::uint8_t(rng());
    }
};

void BM_Ours_SamplingX(benchmark::State& s) {
    Picture p;
    for (auto _ : s) {
        float* profile = vImageSampling_X(&p.buffer);
        benchmark::DoNotOptimize(std::as_const(profile));
        std::free(profile);
    }
}

void BM_OpenCV_ReduceRows(benchmark::State& s) {
    Picture p;
    const cv::Mat argb(int(kH), int(kW), CV_8UC4, p.bytes.data(), p.rowBytes);
    cv::Mat sums;
    for (auto _ : s) {
        cv::reduce(argb, sums, 0, cv::REDUCE_SUM, CV_32S);
        benchmark::DoNotOptimize(sums.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_SamplingX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_ReduceRows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("vImageSampling_X / cv::reduce over rows:   %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_SamplingX", "BM_OpenCV_ReduceRows"));
    benchmark::Shutdown();
    return 0;
}
