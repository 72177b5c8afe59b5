// Reading a 900 x 80 Code 39 area of a 16-bit picture (column sampling, run measurement and
// decoding in the reader's direction), against cv::reduce summing the same area's rows into one
// column profile, which is the sampling step alone. Both run on one thread; the ratio (ours /
// OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/code39.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 900, kH = 80;
const Rect kArea{0, 0, kH, kW};

// A picture of "*AOI-42 $/+%*" with narrow bars of 4 and wide of 12 pixels from column 20.
struct CodePicture {
    GWorldPtr world = nullptr;
    CodePicture() {
        NewGWorld(&world, 16, &kArea, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        auto paint = [&](int x0, int x1, std::uint16_t v) {
            for (int y = 0; y < kH; ++y)
                for (int x = x0; x < x1 && x < kW; ++x) {
                    auto* p = reinterpret_cast<std::uint8_t*>((*pm)->baseAddr) + y * (*pm)->rowBytes + 2 * x;
                    p[0] = std::uint8_t(v >> 8), p[1] = std::uint8_t(v);
                }
        };
        paint(0, kW, 0x7FFF);
        const std::string text = "*AOI-42 $/+%*";
        int x = 20;
        for (char c : text) {
            std::uint16_t pattern = 0;
            for (const auto* e = q7n::matching::code39; e->character; ++e)
                if (e->character == c) pattern = e->pattern;
            for (int k = 8; k >= 0; --k) {
                const int w = (pattern >> k) & 1 ? 12 : 4;
                if ((8 - k) % 2 == 0) paint(x, x + w, 0);
                x += w;
            }
            x += 4;
        }
    }
    ~CodePicture() { DisposeGWorld(world); }
};

void BM_Ours_ReadCode39(benchmark::State& s) {
    CodePicture p;
    CCode39 reader(kArea, 0);
    reader.readWorld = p.world;
    for (auto _ : s) {
        const short ok = reader.ReadCode(kArea);
        benchmark::DoNotOptimize(ok);
        if (ok != 1) s.SkipWithError("the code was not read");
    }
    reader.readWorld = nullptr;
}

void BM_OpenCV_ReduceToColumnProfile(benchmark::State& s) {
    CodePicture p;
    PixMapHandle pm = GetGWorldPixMap(p.world);
    const cv::Mat area(kH, kW, CV_16UC1, (*pm)->baseAddr, std::size_t((*pm)->rowBytes));
    cv::Mat profile;
    for (auto _ : s) {
        cv::reduce(area, profile, 0, cv::REDUCE_SUM, CV_32F);
        benchmark::DoNotOptimize(profile.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_ReadCode39)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_ReduceToColumnProfile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Code 39 reading / cv::reduce to a column profile:   %.2f (aim <= 3)\n",
                reporter.ratio("BM_Ours_ReadCode39", "BM_OpenCV_ReduceToColumnProfile"));
    benchmark::Shutdown();
    return 0;
}
