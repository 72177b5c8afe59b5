// The integral-image search of a group of 8 rectangles over a 640 x 480 picture with ranges of 20
// pixels each way (41 x 41 displacements), one thread, against OpenCV doing the same work: the
// red channel taken out (cv::extractChannel), its summed-area table (cv::integral into 32-bit
// sums) and the same displacement loop over that table. The ratio (ours / OpenCV) is printed
// after the run. OpenCV keeps its channel and table between calls; ours makes a new table each
// time, as the chip check and the through-hole body search call it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/integral_search.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kRange = 20, kRed = 1;

// A noisy A, R, G, B picture with bright blocks where the group stands, moved by (+7, -5).
struct Picture {
    std::size_t rowBytes = std::size_t(kWidth) * 4;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(rowBytes * kHeight);
    vImage_Buffer buffer{bytes.data(), kHeight, kWidth, rowBytes};
    std::vector<Rect> group;

    Picture() {
        std::mt19937 rng(126);
        for (auto& b : bytes) b = std::uint8_t(rng() % 96);
        for (int i = 0; i < 8; ++i) {
            const short top = short(60 + (i / 4) * 180), left = short(60 + (i % 4) * 140);
            group.push_back(Rect{top, left, short(top + 40 + 5 * i), short(left + 60 - 3 * i)});
        }
        for (const Rect& r : group)
            for (int y = r.top - 5; y < r.bottom - 5; ++y)
                for (int x = r.left + 7; x < r.right + 7; ++x)
                    bytes[std::size_t(y) * rowBytes + std::size_t(x) * 4 + kRed] = 230;
    }
};

// The displacement loop over a table of (width + 1) x (height + 1) 32-bit sums: every move of
// the group within the ranges, the first strictly best score kept.
SInt32 searchTable(const cv::Mat& sums, const std::vector<Rect>& group, int dx, int dy) {
    const auto at = [&](int row, int column) { return std::uint32_t(sums.at<std::int32_t>(row, column)); };
    std::uint32_t best = 0;
    SInt32 found = kNotFoundDisplacement;
    for (int vy = -dy; vy <= dy; ++vy)
        for (int vx = -dx; vx <= dx; ++vx) {
            std::uint32_t score = 0;
            for (const Rect& r : group) {
                const int t = r.top + vy, l = r.left + vx, w = r.right - r.left, h = r.bottom - r.top;
                score += at(t + h, l + w) - at(t, l + w) - at(t + h, l) + at(t, l);
            }
            if (score > best) {
                best = score;
                found = makeDisplacement(SInt16(vx), SInt16(vy));
            }
        }
    return found;
}

void BM_Ours_IntegralImageSearch(benchmark::State& s) {
    Picture p;
    for (auto _ : s) {
        const SInt32 found =
            IntegralImageSearch(&p.buffer, p.group.data(), int(p.group.size()), kRange, kRange, 4, kRed);
        benchmark::DoNotOptimize(found);
    }
    if (IntegralImageSearch(&p.buffer, p.group.data(), int(p.group.size()), kRange, kRange, 4, kRed) !=
        makeDisplacement(7, -5))
        s.SkipWithError("the search did not find the moved group");
}

void BM_OpenCV_IntegralAndLoop(benchmark::State& s) {
    Picture p;
    const cv::Mat argb(kHeight, kWidth, CV_8UC4, p.bytes.data(), p.rowBytes);
    cv::Mat red, sums;
    SInt32 found = 0;
    for (auto _ : s) {
        cv::extractChannel(argb, red, kRed);
        cv::integral(red, sums, CV_32S);
        found = searchTable(sums, p.group, kRange, kRange);
        benchmark::DoNotOptimize(found);
    }
    if (found != makeDisplacement(7, -5)) s.SkipWithError("the reference did not find the moved group");
}

} // namespace

BENCHMARK(BM_Ours_IntegralImageSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_IntegralAndLoop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("IntegralImageSearch / cv::integral + the same loop: %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Ours_IntegralImageSearch", "BM_OpenCV_IntegralAndLoop"));
    return 0;
}
