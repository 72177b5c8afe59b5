// The object filter chain against the nearest chain of OpenCV operators, on one 2048 x 1088 32-bit
// camera field, in one run:
//  - ours: filtering with a colour emphasis (red and green, mode 1), the contrast curve of the
//    white level (s = -6, t = 3) and an averaging of 3 read from an averaged companion world;
//  - OpenCV: cv::LUT with the emphasis curve, cv::filter2D with a 3 x 3 sharpening kernel standing
//    for the contrast curve and cv::blur 3 x 3 for the averaging.
// Both work in place on their own field, so later rounds filter earlier results. The ratio
// (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/imaging.h"
#include "inspection/filtering.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "platform/system/system_globals.h"

namespace {

constexpr short kW = 2048, kH = 1088;
constexpr long kAveraging = 3;
const Rect kAll{0, 0, kH, kW};

GWorldPtr fieldWorld(unsigned seed) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &kAll, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    // Parts on a board: squares of two colours with noise.
    for (int v = 0; v < kH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 4) {
            const bool part = ((h / 64 + v / 64) % 2) != 0;
            p[0] = 255;
            p[1] = std::uint8_t(std::clamp((part ? 170 : 50) + int(rng() % 31) - 15, 0, 255));
            p[2] = std::uint8_t(std::clamp((part ? 140 : 90) + int(rng() % 31) - 15, 0, 255));
            p[3] = std::uint8_t(std::clamp((part ? 60 : 40) + int(rng() % 31) - 15, 0, 255));
        }
    }
    return w;
}

cv::Mat matOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return cv::Mat(kH, kW, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
}

void BM_Ours_Filtering(benchmark::State& s) {
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    GWorldPtr w = fieldWorld(1), work = fieldWorld(2);
    preparBump(GetGWorldPixMap(work), short(kAveraging)); // the averaged companion, made once
    OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    q7n::obj::set<UInt8>(o, q7n::inspection::kObjFilterEmphasis, 0x3);
    q7n::obj::set<UInt8>(o, q7n::inspection::kObjFilterEmphasis + 1, 1);
    q7n::obj::set<SInt32>(o, q7n::inspection::kObjFilterWhiteLevel,
                          SInt32(std::uint32_t(std::uint16_t(-6)) << 16 | 3u));
    filtering(w, kAll, work, o, kAveraging); // builds the curve table outside the timing
    for (auto _ : s) filtering(w, kAll, work, o, kAveraging);
    DisposeHandle(reinterpret_cast<Handle>(o));
    DisposeGWorld(work);
    DisposeGWorld(w);
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

void BM_OpenCV_Chain(benchmark::State& s) {
    GWorldPtr w = fieldWorld(1);
    cv::Mat m = matOf(w);
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i) {
        const auto up = std::uint8_t(std::min(255, i + i / 4));
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(std::uint8_t(i), up, up, std::uint8_t(i));
    }
    const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << 0, -0.25f, 0, -0.25f, 2, -0.25f, 0, -0.25f, 0);
    for (auto _ : s) {
        cv::LUT(m, lut, m);
        cv::filter2D(m, m, -1, sharpen, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::blur(m, m, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    }
    DisposeGWorld(w);
}

} // namespace

BENCHMARK(BM_Ours_Filtering)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Chain)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    // One thread on both sides, so that the ratio compares kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("filtering / cv::LUT + cv::filter2D + cv::blur:   %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_Filtering", "BM_OpenCV_Chain"));
    benchmark::Shutdown();
    return 0;
}
