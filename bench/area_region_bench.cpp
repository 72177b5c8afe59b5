// The area measurement's pixel count of a region: RegionDotCount on a 300 x 300 paste mask (a
// rounded deposit with four holes, as the area editor makes them) against cv::countNonZero on the
// same mask as an 8-bit image. The ratio (ours / OpenCV) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <utility>
#include <vector>

#include "checks/measure/area_rendering.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

constexpr int kSide = 300;

cv::Mat pasteMask() {
    cv::Mat m = cv::Mat::zeros(kSide, kSide, CV_8U);
    cv::ellipse(m, cv::Point(150, 150), cv::Size(140, 120), 15, 0, 360, cv::Scalar(255), cv::FILLED);
    for (const cv::Point c :
         {cv::Point(100, 100), cv::Point(200, 110), cv::Point(110, 200), cv::Point(190, 190)})
        cv::circle(m, c, 18, cv::Scalar(0), cv::FILLED);
    return m;
}

// The same mask as a region, 20 pixels into the measuring world.
RgnHandle maskRegion(const cv::Mat& m) {
    std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
    for (int y = 0; y < m.rows; ++y) {
        std::vector<q7n::rgn::Span> spans;
        const UInt8* p = m.ptr<UInt8>(y);
        for (int x = 0; x < m.cols;) {
            if (!p[x]) {
                ++x;
                continue;
            }
            int e = x;
            while (e < m.cols && p[e]) ++e;
            spans.push_back({short(x + 20), short(e + 20)});
            x = e;
        }
        if (!spans.empty()) rows.emplace_back(short(y + 20), std::move(spans));
    }
    RgnHandle r = NewRgn();
    q7n::rgn::setFromRows(r, rows);
    return r;
}

struct Board {
    GWorldPtr w = nullptr;
    Board() {
        const Rect b{0, 0, 480, 640};
        NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
        gWorld = gVDWorld = w;
        OpenAreaMeasureWorlds();
    }
    ~Board() {
        DisposeAreaMeasureWorlds();
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(w);
    }
};

void BM_RegionDotCount(benchmark::State& state) {
    Board board;
    RgnHandle r = maskRegion(pasteMask());
    SInt32 n = 0;
    for (auto _ : state) {
        n = RegionDotCount(r);
        benchmark::DoNotOptimize(n);
    }
    state.counters["pixels"] = double(n);
    DisposeRgn(r);
}

void BM_cvCountNonZero(benchmark::State& state) {
    const cv::Mat m = pasteMask();
    int n = 0;
    for (auto _ : state) {
        n = cv::countNonZero(m);
        benchmark::DoNotOptimize(n);
    }
    state.counters["pixels"] = double(n);
}

BENCHMARK(BM_RegionDotCount)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_cvCountNonZero)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("RegionDotCount / cv::countNonZero: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_RegionDotCount/min_time:1.000", "BM_cvCountNonZero/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
