// The phase-only tile transform of the flexible-PCB search: one tile of 256 x 256 and 512 x 512
// pixels of wiring (vDSP_FFT2D_Invert: resampling, grey values, forward transform, flattened
// magnitudes, inverse transform, stretch) against cv::dft + cv::idft of the same tile's grey values
// (the same two transforms: forward to the full complex spectrum, inverse back to real values);
// and 16 search tiles (266 x 266, as a 1000-pixel object gives them) on a pool of 4 workers against
// one. OpenCV runs on one thread, so that both sides of each ratio use the same processors. The
// ratios are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/numeric/fft2d.h"
#include "imaging/tasks/mp_tasks.h"

namespace {

// Conductors 6 pixels wide every 12 pixels with a little noise, as 32-bit A, R, G, B pixels.
std::vector<UInt8> wiringTile(int w, int h, int seed) {
    std::vector<UInt8> bytes(std::size_t(w) * std::size_t(h) * 4);
    cv::RNG rng{std::uint64_t(seed + 1)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            UInt8* p = bytes.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            const int v = ((x + seed) % 12 < 6 ? 170 : 70) + int(rng.gaussian(3.0));
            p[0] = 255;
            p[1] = p[2] = p[3] = UInt8(std::clamp(v, 0, 255));
        }
    return bytes;
}

void BM_Ours_TileTransform(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<UInt8> bytes = wiringTile(n, n, 1);
    vImage_Buffer b{bytes.data(), vImagePixelCount(n), vImagePixelCount(n), std::size_t(n) * 4};
    for (auto _ : state) {
        vDSP_FFT2D_Invert(&b);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_OpenCV_DftIdft(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<UInt8> bytes = wiringTile(n, n, 1);
    cv::Mat grey(n, n, CV_32F);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const UInt8* p = bytes.data() + (std::size_t(y) * std::size_t(n) + std::size_t(x)) * 4;
            grey.at<float>(y, x) = float((p[1] + p[2] + p[3]) / 3);
        }
    cv::Mat spectrum, back;
    for (auto _ : state) {
        cv::dft(grey, spectrum, cv::DFT_COMPLEX_OUTPUT);
        cv::idft(spectrum, back, cv::DFT_REAL_OUTPUT);
        benchmark::DoNotOptimize(back.data);
    }
}

void openPool(int tasks) {
    StopMPTasks();
    q7n::tasks::setScheduledProcessors(tasks);
    OpenMPTasks();
}

void sixteenTiles(benchmark::State& state, int tasks) {
    openPool(tasks);
    std::vector<std::vector<UInt8>> tiles;
    std::vector<vImage_Buffer> headers;
    for (int i = 0; i < 16; ++i) tiles.push_back(wiringTile(266, 266, i));
    for (auto& t : tiles) headers.push_back(vImage_Buffer{t.data(), 266, 266, 266 * 4});
    for (auto _ : state) {
        MP_vDSP_FFT2D_Invert(headers.data(), long(headers.size()));
        benchmark::DoNotOptimize(tiles.data());
    }
    StopMPTasks();
    q7n::tasks::setScheduledProcessors(0);
}

void BM_Ours_SixteenTilesFourWorkers(benchmark::State& state) {
    sixteenTiles(state, 4);
}
void BM_Ours_SixteenTilesOneWorker(benchmark::State& state) {
    sixteenTiles(state, 1);
}

BENCHMARK(BM_Ours_TileTransform)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_OpenCV_DftIdft)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Ours_SixteenTilesFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Ours_SixteenTilesOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* n : {"256", "512"}) {
        const std::string ours = std::string("BM_Ours_TileTransform/") + n;
        const std::string cv = std::string("BM_OpenCV_DftIdft/") + n;
        const double a = reporter.timeOf(ours), b = reporter.timeOf(cv);
        if (a > 0 && b > 0)
            std::printf("phase-only tile transform %s x %s / cv::dft + cv::idft: %.2f (aim <= 1.5)\n", n, n,
                        a / b);
    }
    const double four = reporter.timeOf("BM_Ours_SixteenTilesFourWorkers"),
                 one = reporter.timeOf("BM_Ours_SixteenTilesOneWorker");
    if (four > 0 && one > 0)
        std::printf("16 tiles, one worker / four workers: %.2f (aim >= 2.5)\n", one / four);
    benchmark::Shutdown();
    return 0;
}
