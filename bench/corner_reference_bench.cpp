// The corner reference's edge measurement over a 640 x 320 object: a textured board whose edge runs
// down the rectangle beside the dark conveyor, with camera noise. The measurement makes its own
// work copy, sums the brightness of every column, takes the diagonal edge image and sums it again.
// Against cv::Sobel of the same rectangle (first derivative across the columns) reduced to one row
// with cv::reduce, both on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/measure/corner_reference.h"
#include "imaging/pixels/pixels.h"
#include "model/model.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kWidth = 640, kHeight = 320;
constexpr int kEdge = 410;

struct CornerScene {
    GWorldPtr picture = nullptr;
    OBJ** obj = nullptr;
    Rect rect{0, 0, kHeight, kWidth};
    CornerScene() {
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        if (NewGWorld(&picture, 32, &rect, nullptr, nullptr, 0) != noErr || !picture) std::abort();
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0, 4);
        auto level = [&](int v) { return UInt8(std::clamp(int(v + noise(rng)), 0, 255)); };
        PixMapHandle pm = GetGWorldPixMap(picture);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                const bool board = x < kEdge;
                p[0] = 255;
                p[1] = level(board ? 40 : 12);
                p[2] = level(board ? 140 : 12);
                p[3] = level(board ? 60 : 12);
            }
        obj = newObj();
        (**obj).rect = rect;
        (**obj).kind = kKindKADO;
    }
};
CornerScene& scene() {
    static CornerScene s;
    return s;
}

void BM_Ours_RazuRuvByEdge(benchmark::State& s) {
    CornerScene& sc = scene();
    long offset = 0;
    for (auto _ : s) {
        unsigned char good = 0, vertical = 0;
        offset = RazuRuv_By_edge(sc.obj, sc.picture, sc.rect, &good, &vertical);
        if (!good) s.SkipWithError("no edge found");
        benchmark::DoNotOptimize(offset);
    }
    s.counters["offset"] = double(offset);
}

void BM_OpenCV_SobelReduce(benchmark::State& s) {
    CornerScene& sc = scene();
    PixMapHandle pm = GetGWorldPixMap(sc.picture);
    const cv::Mat picture(kHeight, kWidth, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    cv::Mat edges, row;
    for (auto _ : s) {
        cv::Sobel(picture, edges, CV_16S, 1, 0);
        cv::reduce(edges, row, 0, cv::REDUCE_SUM, CV_32F);
        benchmark::DoNotOptimize(row.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_RazuRuvByEdge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_SobelReduce)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("RazuRuv_By_edge / cv::Sobel + cv::reduce of the 640 x 320 rectangle:   %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_RazuRuvByEdge", "BM_OpenCV_SobelReduce"));
    benchmark::Shutdown();
    return 0;
}
