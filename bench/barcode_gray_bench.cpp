// The code pictures' grey filter with inversion, erosion and dilation (flag bits 3, 4 and 5) on one
// 640 x 480 32-bit image, against the nearest OpenCV chain on the same pixels: cv::cvtColor to
// grey, cv::bitwise_not and cv::morphologyEx (opening, 3 x 3). The filter works in place, so each
// round filters the previous round's grey picture; the OpenCV chain starts from the colour picture
// each time. The ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/barcode_gray.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kGrayBenchW = 640, kGrayBenchH = 480;

GWorldPtr codeWorld() {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kGrayBenchH, kGrayBenchW};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(118);
    for (int v = 0; v < kGrayBenchH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kGrayBenchW; ++h, p += 4) {
            const int base = ((h / 6 + v / 6) % 3) ? 190 : 50;
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(std::clamp(base + int(rng() % 21) - 10, 0, 255));
        }
    }
    return w;
}

void BM_Ours_GrayFilter(benchmark::State& s) {
    GWorldPtr w = codeWorld();
    const Rect all{0, 0, kGrayBenchH, kGrayBenchW};
    for (auto _ : s) GrayFilter(w, kGrayInvert | kGrayErode | kGrayDilate, kKindBCQR, 0, all);
    DisposeGWorld(w);
}

void BM_OpenCV_GreyNotOpen(benchmark::State& s) {
    GWorldPtr w = codeWorld();
    PixMapHandle pm = GetGWorldPixMap(w);
    const cv::Mat colour(kGrayBenchH, kGrayBenchW, CV_8UC4, GetPixBaseAddr(pm),
                         std::size_t(GetPixRowBytes(pm)));
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat grey, inverted, opened;
    for (auto _ : s) {
        cv::cvtColor(colour, grey, cv::COLOR_BGRA2GRAY);
        cv::bitwise_not(grey, inverted);
        cv::morphologyEx(inverted, opened, cv::MORPH_OPEN, square);
        benchmark::DoNotOptimize(opened.data);
    }
    DisposeGWorld(w);
}

} // namespace

BENCHMARK(BM_Ours_GrayFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_GreyNotOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Both sides on one thread: the ratio compares kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("GrayFilter bits 3+4+5 / cvtColor+bitwise_not+morphologyEx: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_GrayFilter", "BM_OpenCV_GreyNotOpen"));
    benchmark::Shutdown();
    return 0;
}
