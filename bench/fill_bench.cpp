// The 16-bit seed fill of a 2048 x 2048 blob against cv::floodFill of the same blob (8-bit,
// 4-connected) in one run. Each round repaints the blob back and forth between two colours. The
// ratio (ours / OpenCV) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "imaging/fill/seed_fill.h"

namespace {

constexpr short kSize = 2048;
const Rect kFrame{0, 0, kSize, kSize};

// A ragged blob: a disc with a wavy rim and a few holes, the kind of area a check paints.
bool inBlob(int x, int y) {
    const double dx = x - kSize / 2.0, dy = y - kSize / 2.0;
    const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
    if (r > 900 + 60 * std::sin(7 * a) + 20 * std::sin(31 * a)) return false;
    return !((x / 64 + y / 64) % 9 == 0 && (x % 64) > 20 && (x % 64) < 40 && (y % 64) > 20 && (y % 64) < 40);
}

struct Blob16 {
    GWorldPtr w = nullptr;
    Blob16() {
        MyNewGWorld(&w, 16, &kFrame);
        PixBases pb{};
        newSetPixBaseParam(GetGWorldPixMap(w), &pb);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) store16(pixAddr(&pb, x, y), inBlob(x, y) ? 0 : 0x7FFF);
    }
    ~Blob16() { MyDisposeGWorld(w); }
};

void BM_myFill16(benchmark::State& state) {
    Blob16 b;
    CMyFill f;
    Rect lim = kFrame;
    f.SetUp(GetGWorldPixMap(b.w), &lim, 0);
    f.connect8 = 0;
    long colour = 0x001F;
    for (auto _ : state) {
        Rect r = kFrame;
        f.myFillColor(&r, kSize / 2, kSize / 2, colour);
        colour = colour == 0x001F ? 0 : 0x001F;
        benchmark::DoNotOptimize(f.count);
    }
}

void BM_cvFloodFill(benchmark::State& state) {
    cv::Mat m(kSize, kSize, CV_8UC1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) m.at<unsigned char>(y, x) = inBlob(x, y) ? 0 : 255;
    int colour = 100;
    for (auto _ : state) {
        const int n = cv::floodFill(m, cv::Point(kSize / 2, kSize / 2), cv::Scalar(colour), nullptr,
                                    cv::Scalar(), cv::Scalar(), 4);
        colour = colour == 100 ? 0 : 100;
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_myFill16)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvFloodFill)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto a = reporter.times.find("BM_myFill16/min_time:1.000");
    auto b = reporter.times.find("BM_cvFloodFill/min_time:1.000");
    const double ratio = (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                             ? a->second / b->second
                             : 0.0;
    std::printf("16-bit seed fill / cv::floodFill: %.2f (aim <= 2)\n", ratio);
    benchmark::Shutdown();
    return 0;
}
