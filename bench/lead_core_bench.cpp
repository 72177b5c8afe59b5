// The IC lead core: the row spectra (GetLeadXY) of a 1024 x 1024 picture against cv::dft with
// DFT_ROWS on the same rows (their channel sums as floats), and the whole lead check on an
// 800 x 800 QFP. All on one thread; the ratio and the check's time are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"

namespace {

constexpr int kSide = 1024;

// Leads of a QFP across the whole picture, with noise: rows with and without a lead frequency.
struct Picture {
    q7n::chip::test::IcImage ic = q7n::chip::test::drawIc({q7n::chip::test::IcKind::QFP, 40, 24, 3});
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4);
    vImage_Buffer buffer{bytes.data(), kSide, kSide, std::size_t(kSide) * 4};
    cv::Mat rows = cv::Mat(kSide, kSide, CV_32F);
    Picture() {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const std::uint8_t* s = ic.px(x % ic.width, y % ic.height);
                std::uint8_t* d = bytes.data() + (std::size_t(y) * kSide + std::size_t(x)) * 4;
                for (int c = 0; c < 4; ++c) d[c] = s[c];
                rows.at<float>(y, x) = float(d[1] + d[2] + d[3]);
            }
    }
};

void BM_GetLeadXY(benchmark::State& state) {
    Picture p;
    q7n::chip::LeadCore core;
    for (auto _ : state) benchmark::DoNotOptimize(core.GetLeadXY(&p.buffer));
}

void BM_cvDftRows(benchmark::State& state) {
    Picture p;
    cv::Mat out;
    for (auto _ : state) {
        cv::dft(p.rows, out, cv::DFT_ROWS | cv::DFT_COMPLEX_OUTPUT);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_Check_IC_QFP800(benchmark::State& state) {
    // 36 leads at pitch 20 make a QFP of about 800 x 800.
    q7n::chip::test::IcImage ic = q7n::chip::test::drawIc({q7n::chip::test::IcKind::QFP, 36, 20, 4});
    vImage_Buffer b = ic.buffer();
    state.counters["width"] = ic.width;
    state.counters["height"] = ic.height;
    q7n::chip::LeadCore core;
    std::size_t sides = 0;
    for (auto _ : state) {
        IC_Check_Param param;
        Default_IC_Check_Param(&param);
        const auto archive = core.Check_IC(&b, &param);
        benchmark::DoNotOptimize(archive);
        const auto found = archive ? q7n::chip::unarchiveICResult(*archive) : std::nullopt;
        sides = found ? found->size() : 0;
    }
    // Four sides found, so that the time is that of a full check.
    state.counters["sides"] = double(sides);
}

BENCHMARK(BM_GetLeadXY)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvDftRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Check_IC_QFP800)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("GetLeadXY 1024 x 1024 / cv::dft DFT_ROWS: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_GetLeadXY/min_time:1.000", "BM_cvDftRows/min_time:1.000"));
    std::printf("Check_IC on an 800 x 800 QFP: %.1f ms (aim <= 60)\n",
                reporter.timeOf("BM_Check_IC_QFP800", true));
    benchmark::Shutdown();
    return 0;
}
