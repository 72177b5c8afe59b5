// The picture finder and the shading blur against the nearest OpenCV operators, in one run:
//  - FindPic::Find on a 2592 x 1944 32-bit world, a 64 x 64 picture taken from it, searched over
//    the whole world (a) by a full pass starting at the true place, (b) by a step-4 pass with
//    refinement starting 100 pixels off; against cv::matchTemplate(TM_CCOEFF_NORMED) and
//    cv::minMaxLoc over the same pixels as a 3-channel 8-bit image;
//  - VecShade of a 2048 x 2048 32-bit world against cv::blur 3 x 3 of the same pixels.
// Ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/matching.h"
#include "imaging/imaging.h"
#include "platform/system/system_globals.h"

namespace {

constexpr short kW = 2592, kH = 1944;
const Rect kAll{0, 0, kH, kW};
const Rect kTruth{900, 1200, 964, 1264};

GWorldPtr makeWorld(Rect bounds, unsigned seed) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    const int bw = bounds.right / 8 + 1;
    std::vector<std::uint32_t> blocks(std::size_t(bounds.bottom / 8 + 1) * std::size_t(bw));
    for (auto& b : blocks) b = rng();
    for (int v = 0; v < bounds.bottom; ++v) {
        auto* p =
            reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < bounds.right; ++h) {
            const std::uint32_t c = blocks[std::size_t(v / 8 * bw + h / 8)];
            p[4 * h] = 255;
            for (int k = 1; k < 4; ++k) p[4 * h + k] = std::uint8_t((c >> (8 * k)) + rng() % 5);
        }
    }
    return w;
}

cv::Mat matOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    return cv::Mat(b.bottom - b.top, b.right - b.left, CV_8UC4, GetPixBaseAddr(pm),
                   std::size_t(GetPixRowBytes(pm)));
}

struct FindFixture {
    FindFixture() : image(makeWorld(kAll, 1)) {
        cv::cvtColor(matOf(image), image3, cv::COLOR_RGBA2RGB);
        templ3 = image3(cv::Rect(kTruth.left, kTruth.top, 64, 64)).clone();
    }
    ~FindFixture() { DisposeGWorld(image); }
    GWorldPtr image;
    cv::Mat image3, templ3;
};

FindFixture& fixture() {
    static FindFixture f;
    return f;
}

void findFrom(benchmark::State& state, short step, short off) {
    FindFixture& f = fixture();
    for (auto _ : state) {
        FindPic finder;
        finder.NewFindPic(f.image, f.image, kAll, kTruth, step, step > 1);
        Rect place = kTruth;
        OffsetRect(&place, off, off);
        benchmark::DoNotOptimize(finder.Find(&place));
        if (place.top != kTruth.top || place.left != kTruth.left) state.SkipWithError("not found");
    }
}

void BM_Ours_FindFull(benchmark::State& state) {
    findFrom(state, 1, 0);
}
void BM_Ours_FindStep4(benchmark::State& state) {
    findFrom(state, 4, 100);
}

void BM_OpenCV_MatchTemplate(benchmark::State& state) {
    FindFixture& f = fixture();
    cv::Mat result;
    for (auto _ : state) {
        cv::matchTemplate(f.image3, f.templ3, result, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(result, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(at);
    }
}

void BM_Ours_VecShade(benchmark::State& state) {
    GWorldPtr w = makeWorld(Rect{0, 0, 2048, 2048}, 2);
    for (auto _ : state) VecShade(GetGWorldPixMap(w), Rect{0, 0, 2048, 2048});
    DisposeGWorld(w);
}

void BM_OpenCV_Blur(benchmark::State& state) {
    GWorldPtr w = makeWorld(Rect{0, 0, 2048, 2048}, 2);
    cv::Mat m = matOf(w), out;
    for (auto _ : state) cv::blur(m, out, cv::Size(3, 3));
    DisposeGWorld(w);
}

} // namespace

BENCHMARK(BM_Ours_FindFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_FindStep4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MatchTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_VecShade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Blur)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    // Both sides on one thread, so that the ratios compare kernels.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Find full pass / cv::matchTemplate CCOEFF_NORMED: %.2f (aim <= 1.0)\n",
                reporter.ratio("BM_Ours_FindFull", "BM_OpenCV_MatchTemplate"));
    std::printf("Find step 4 refined / cv::matchTemplate:         %.2f (aim <= 1.0)\n",
                reporter.ratio("BM_Ours_FindStep4", "BM_OpenCV_MatchTemplate"));
    std::printf("VecShade / cv::blur 3 x 3:                       %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_VecShade", "BM_OpenCV_Blur"));
    benchmark::Shutdown();
    return 0;
}
