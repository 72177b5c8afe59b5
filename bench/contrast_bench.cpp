// Contrast curves, edges and edge-preserving smoothing against the nearest OpenCV operators, on
// one 1600 x 1200 32-bit image, in one run:
//  - HiContrast (code s = -6, t = 3) against cv::LUT with the same curve (alpha mapped to itself);
//  - Edge against cv::filter2D with the 2 x 2 diagonal kernel;
//  - hiClassGrade5 (with the matching library's blur registered) against cv::bilateralFilter of
//    diameter 5 on the same pixels as three channels.
// Each operator works in place on its own image, so later rounds filter earlier results; none of
// them branches on pixel values beyond the smallest-noise choice. Ratios (ours / OpenCV) are
// printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/filters.h"
#include "imaging/imaging.h"
#include "imaging/vimage/bands_impl.h"
#include "platform/system/system_globals.h"

namespace {

constexpr short kW = 1600, kH = 1200;
constexpr long kCode = long(std::uint32_t(std::uint16_t(-6)) << 16 | 3u);

GWorldPtr noiseWorld(unsigned seed) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kH, kW};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    // Smooth content with noise, so that the edge and smoothing operators see edges and flats.
    for (int v = 0; v < kH; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 4) {
            const int base = ((h / 40 + v / 40) % 2) ? 180 : 60;
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = std::uint8_t(std::clamp(base + int(rng() % 31) - 15, 0, 255));
        }
    }
    return w;
}

cv::Mat matOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return cv::Mat(kH, kW, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
}

const Rect kAll{0, 0, kH, kW};

void BM_Ours_HiContrast(benchmark::State& s) {
    GWorldPtr w = noiseWorld(1);
    PixMapHandle pm = GetGWorldPixMap(w);
    HiContrast(pm, kAll, 0, kCode); // builds the table outside the timing
    for (auto _ : s) HiContrast(pm, kAll, 0, kCode);
    DisposeGWorld(w);
}
void BM_OpenCV_LUT(benchmark::State& s) {
    GWorldPtr w = noiseWorld(1);
    cv::Mat m = matOf(w);
    if (!makeCoustomOk) makeCoustomHiconTable(0);
    const auto halves = q7n::filters::contrastHalves(kCode);
    std::uint8_t curve[256];
    q7n::filters::curveRowTo8(expCustom[halves.s + 15][halves.t + 16], curve);
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(std::uint8_t(i), curve[i], curve[i], curve[i]);
    for (auto _ : s) cv::LUT(m, lut, m);
    DisposeGWorld(w);
}

void BM_Ours_Edge(benchmark::State& s) {
    GWorldPtr w = noiseWorld(2);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (auto _ : s) Edge(pm, &kAll);
    DisposeGWorld(w);
}
void BM_OpenCV_Filter2D(benchmark::State& s) {
    GWorldPtr w = noiseWorld(2), o = noiseWorld(3);
    cv::Mat m = matOf(w), out = matOf(o);
    const cv::Mat kernel = (cv::Mat_<float>(2, 2) << 1, 0, 0, -1);
    for (auto _ : s) cv::filter2D(m, out, -1, kernel, cv::Point(0, 0), 0, cv::BORDER_REPLICATE);
    DisposeGWorld(w);
    DisposeGWorld(o);
}

void hiClassGrade5Run(benchmark::State& s, int bandTasks) {
    q7n::filters::gradeHooks().vImageBlur = vImageBlur;
    const int saved = q7n::vimage::bandTaskCount();
    q7n::vimage::setBandTaskCount(bandTasks);
    GWorldPtr w = noiseWorld(4);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (auto _ : s) hiClassGrade5(pm, &kAll);
    DisposeGWorld(w);
    q7n::vimage::setBandTaskCount(saved);
}
// As the system runs it: the registered blur spreads its bands over the worker pool.
void BM_Ours_HiClassGrade5(benchmark::State& s) {
    hiClassGrade5Run(s, 0);
}
// Everything on the calling thread.
void BM_Ours_HiClassGrade5_OneThread(benchmark::State& s) {
    hiClassGrade5Run(s, 1);
}
void BM_OpenCV_Bilateral5(benchmark::State& s) {
    GWorldPtr w = noiseWorld(4);
    cv::Mat three, out;
    cv::cvtColor(matOf(w), three, cv::COLOR_RGBA2RGB);
    for (auto _ : s) cv::bilateralFilter(three, out, 5, 30.0, 5.0);
    DisposeGWorld(w);
}

// hiClassGrade5's vector forms against their plain twins on the benchmark's picture: the same bytes.
bool hiClassGrade5TwinsAgree() {
    q7n::filters::gradeHooks().vImageBlur = vImageBlur;
    std::vector<std::uint8_t> result[2];
    const UInt8 saved = gHasSSE;
    for (int plain = 0; plain < 2; ++plain) {
        gHasSSE = plain ? 0 : saved;
        GWorldPtr w = noiseWorld(4);
        PixMapHandle pm = GetGWorldPixMap(w);
        hiClassGrade5(pm, &kAll);
        const auto* p = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
        result[plain].assign(p, p + std::size_t(GetPixRowBytes(pm)) * kH);
        DisposeGWorld(w);
    }
    gHasSSE = saved;
    return result[0] == result[1];
}

} // namespace

BENCHMARK(BM_Ours_HiContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_LUT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Edge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Filter2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_HiClassGrade5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_HiClassGrade5_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_Bilateral5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    // Our operators run on one thread (only the registered blur inside hiClassGrade5 uses the worker
    // pool, and is also timed without it); OpenCV runs on one thread too, so the ratios compare
    // kernels, not how many processors a loaded machine lends each side.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("HiContrast / cv::LUT:                    %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_HiContrast", "BM_OpenCV_LUT"));
    std::printf("Edge / cv::filter2D 2x2 diagonal:        %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_Edge", "BM_OpenCV_Filter2D"));
    std::printf("hiClassGrade5 / cv::bilateralFilter 5:   %.2f (aim <= 1.5; blur on the pool)\n",
                reporter.ratio("BM_Ours_HiClassGrade5/real_time", "BM_OpenCV_Bilateral5"));
    std::printf("hiClassGrade5 / cv::bilateralFilter 5:   %.2f (all on one thread)\n",
                reporter.ratio("BM_Ours_HiClassGrade5_OneThread/real_time", "BM_OpenCV_Bilateral5"));
    std::printf("hiClassGrade5's vector forms and their plain twins: %s\n",
                hiClassGrade5TwinsAgree() ? "the same bytes" : "DIFFERENT BYTES");
    benchmark::Shutdown();
    return 0;
}
