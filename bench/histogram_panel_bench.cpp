// The histogram panel's table of a polygon object over a 2000 x 2000 32-bit picture against
// cv::calcHist of the same picture's grey image into 32 bins under the same polygon as a mask
// (the mask painted once, outside the timing, as the panel's picture keeps its shape). The ratio
// (ours / OpenCV) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "checks/measure/histogram_check.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kSide = 2000;
// A hexagon over most of the picture.
const std::vector<cv::Point> kCorners = {{1000, 60},   {1900, 520}, {1900, 1480},
                                         {1000, 1940}, {100, 1480}, {100, 520}};

cv::Mat noisyPicture() {
    cv::Mat m(kSide, kSide, CV_8UC4);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grey(30, 230);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const auto g = static_cast<std::uint8_t>(grey(rng));
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(255, g, static_cast<std::uint8_t>(g / 2 + 60), g);
        }
    return m;
}

void BM_getHistogramTable32(benchmark::State& state) {
    const cv::Mat pixels = noisyPicture();
    const Rect b{0, 0, kSide, kSide};
    GWorldPtr w = nullptr;
    NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < kSide; ++y)
        std::memcpy((**pm).baseAddr + std::size_t(y) * std::size_t((**pm).rowBytes & 0x3FFF), pixels.ptr(y),
                    std::size_t(kSide) * 4);
    PolyHandle poly = nullptr;
    {
        const q7n::qd::SavedGWorld drawing(w);
        poly = OpenPoly();
        MoveTo(short(kCorners[0].x), short(kCorners[0].y));
        for (std::size_t i = 1; i <= kCorners.size(); ++i)
            LineTo(short(kCorners[i % kCorners.size()].x), short(kCorners[i % kCorners.size()].y));
        ClosePoly();
    }
    OBJ** obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**obj).kind = kKindPOLY;
    (**obj).rect = b;
    (**obj).poly = q7n::obj::toId(poly);
    std::uint32_t counted = 0;
    for (auto _ : state) {
        Ptr table = getHistogramTable32(w, obj, 0);
        counted = 0;
        for (int i = 0; i < 32; ++i) counted += reinterpret_cast<const std::uint32_t*>(table)[i];
        DisposePtr(table);
    }
    state.counters["pixels"] = double(counted);
    KillPoly(poly);
    DisposeHandle(reinterpret_cast<Handle>(obj));
    DisposeGWorld(w);
}

void BM_cvCalcHistWithMask(benchmark::State& state) {
    const cv::Mat pixels = noisyPicture();
    cv::Mat mask = cv::Mat::zeros(kSide, kSide, CV_8U);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{kCorners}, cv::Scalar(255));
    cv::Mat grey(kSide, kSide, CV_8U);
    const int channels[] = {0};
    const int bins[] = {32};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        // The mean of red, green and blue (bytes 1 to 3 of each pixel), then 32 bins.
        cv::transform(pixels, grey, cv::Matx14f(0.f, 1.f / 3, 1.f / 3, 1.f / 3));
        cv::calcHist(&grey, 1, channels, mask, hist, 1, bins, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
    state.counters["pixels"] = double(cv::countNonZero(mask));
}

BENCHMARK(BM_getHistogramTable32)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvCalcHistWithMask)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "getHistogramTable32 / cv::calcHist with the mask: %.2f (aim <= 1.5)\n",
        reporter.ratio("BM_getHistogramTable32/min_time:1.000", "BM_cvCalcHistWithMask/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
