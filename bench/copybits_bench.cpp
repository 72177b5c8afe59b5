// copyBits against the nearest plain operations on a full-HD frame, in one run:
//  - a 32-bit copy against memcpy of the same bytes (the copy also sets every alpha byte);
//  - a 16 -> 32 copy against a byte swap of the 16-bit words plus cv::cvtColor (5-5-5 to 8-bit
//    four-channel).
// The ratios (ours / reference) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/qd/copy_bits.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Each benchmark builds its own pair of patterned frames, converts or copies one into the other in
// the timed loop, and frees both on return. The copyBits runs and their reference runs start from
// identical source bytes, because the fill depends only on the byte's position. main registers
// nothing itself: it runs the benchmarks through a RatioReporter and then looks up pairs of
// results by name to print their quotients.
constexpr short kWidth = 1920;
constexpr short kHeight = 1080;
const Rect kFrame{0, 0, kHeight, kWidth};

struct World {
    GWorldPtr w = nullptr;
    explicit World(short depth) {
        NewGWorld(&w, depth, &kFrame, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        auto* p = reinterpret_cast<unsigned char*>(pm.baseAddr);
        // Fills whole rows, including any padding beyond the visible width. The cast keeps the low
        // eight bits, so the bytes run 7, 138, 13 (269 - 256), and, 131 being odd, all 256 values
        // occur before the pattern repeats.
        for (long i = 0; i < long(pm.rowBytes) * kHeight; ++i) p[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    ~World() { DisposeGWorld(w); }
    const BitMap* bits() const { return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w)); }
    PixMap& pm() const { return **GetGWorldPixMap(w); }
};

void BM_copyBits32(benchmark::State& state) {
    World s(32), d(32);
    for (auto _ : state) {
        copyBits(s.bits(), d.bits(), &kFrame, &kFrame, srcCopy, nullptr);
        benchmark::DoNotOptimize(d.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

void BM_memcpy32(benchmark::State& state) {
    World s(32), d(32);
    // One memcpy covers the frame, padding included, which relies on both worlds having the same
    // row stride.
    const std::size_t bytes = std::size_t(s.pm().rowBytes) * kHeight;
    for (auto _ : state) {
        std::memcpy(d.pm().baseAddr, s.pm().baseAddr, bytes);
        benchmark::DoNotOptimize(d.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

void BM_copyBits16to32(benchmark::State& state) {
    World s(16), d(32);
    for (auto _ : state) {
        copyBits(s.bits(), d.bits(), &kFrame, &kFrame, srcCopy, nullptr);
        benchmark::DoNotOptimize(d.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

void BM_cvtColor16to32(benchmark::State& state) {
    World s(16), d(32);
    cv::Mat swapped(kHeight, kWidth, CV_8UC2);
    cv::Mat src(kHeight, kWidth, CV_8UC2, s.pm().baseAddr, std::size_t(s.pm().rowBytes));
    // Size and type match what cvtColor produces, so it writes straight into the world's pixels
    // instead of allocating a new matrix.
    cv::Mat dst(kHeight, kWidth, CV_8UC4, d.pm().baseAddr, std::size_t(d.pm().rowBytes));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const auto* in = src.ptr<std::uint16_t>(y);
            auto* out = swapped.ptr<std::uint16_t>(y);
            // The world holds its 16-bit pixels high byte first, while OpenCV reads native words.
            // On a little-endian machine the bytes 7C 00 load as 0x007C and swap to 0x7C00, full
            // red in 5-5-5. The swap is timed as part of the conversion.
            for (int x = 0; x < kWidth; ++x) out[x] = std::uint16_t(__builtin_bswap16(in[x]));
        }
        cv::cvtColor(swapped, dst, cv::COLOR_BGR5552BGRA);
        benchmark::DoNotOptimize(d.pm().baseAddr);
        benchmark::ClobberMemory();
    }
}

// MinTime adds "/min_time:1.000" to the reported name, so changing it means changing the lookups
// in main too.
BENCHMARK(BM_copyBits32)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_memcpy32)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_copyBits16to32)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvtColor16to32)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("copyBits 32 -> 32 / memcpy:               %.2f (aim <= 1.3)\n",
                reporter.ratio("BM_copyBits32/min_time:1.000", "BM_memcpy32/min_time:1.000"));
    std::printf("copyBits 16 -> 32 / byte swap + cvtColor: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_copyBits16to32/min_time:1.000", "BM_cvtColor16to32/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
