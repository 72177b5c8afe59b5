// The histogram stamp's level tables against OpenCV on the same pictures.
//
// - GetRGBLevelTableAll_Matrix: the tables of 17 × 17 grid positions (7 steps and the loose ring)
//   for 31 frames over a 500 × 500 mask, in one pass, against 289 masked cv::calcHist calls (one
//   grey histogram of 32 bins per position over the shifted area). Aim <= 0.5.
// - GetRGBLevelTable32 of a 1000 × 1000 world with a mask against cv::calcHist of its four
//   channels with the same mask. Aim <= 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_levels.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The grid side is odd, so the shifts run evenly from -8 to +8 about the unshifted position, and
// the frame count leaves each frame its own bit in a 32-bit mask word.
constexpr int kMaskSide = 500;
constexpr int kGrid = 17;
constexpr int kFrames = 31;
constexpr int kTableSide = 1000;

// Fills all four bytes of each pixel from a generator with a fixed seed, so two calls with the
// same side and seed give identical pictures; each pair of benchmarks relies on this. The caller
// disposes of the world.
GWorldPtr randomWorld(int side, unsigned seed) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, short(side), short(side)};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < side; ++v) {
        // Rows are stepped by the pixmap's row bytes, which may exceed side * 4.
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int i = 0; i < side * 4; ++i) p[i] = UInt8(rng());
    }
    return w;
}

// Wraps the world's pixels without copying them, so the world must outlive the returned matrix.
// Channel 0 is the first byte of each pixel in memory.
cv::Mat matOf(GWorldPtr w, int side) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return cv::Mat(side, side, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
}

// 31 frames as bands of the mask, one bit each (a pixel in one frame), as a drawn set of frames
// covers an object.
struct FrameMask {
    std::vector<UInt32> words;
    cv::Mat any; // 255 where a frame lies
    FrameMask() : words(std::size_t(kMaskSide) * kMaskSide), any(kMaskSide, kMaskSide, CV_8U, cv::Scalar(0)) {
        for (int v = 0; v < kMaskSide; ++v)
            for (int h = 0; h < kMaskSide; ++h) {
                // Bands 16 rows high step on by one frame at every 100 columns. At v = 40, h = 250
                // this gives 2 + 2 = 4, so bit 0x10. The sum reaches 31 + 4 = 35 and wraps to 4,
                // which keeps the shift below 31.
                const int k = (v / 16 + h / 100) % kFrames;
                const UInt32 bit = 1u << k;
                // The mask holds big-endian words.
                words[std::size_t(v) * kMaskSide + std::size_t(h)] = __builtin_bswap32(bit);
                // Every pixel gets a frame, so this mask ends up set everywhere.
                any.at<UInt8>(v, h) = 255;
            }
    }
};

// Built on the first call and then shared by every later run, so its contents must stay unchanged.
const FrameMask& frameMask() {
    static const FrameMask m;
    return m;
}

// The world around the check rectangle holds the grid's reach on every side.
constexpr int kWorldSide = kMaskSide + kGrid;
// With kGrid / 2 = 8 the rectangle spans 8 to 508. Shifts of 8 either way span 0 to 516, inside
// the world's 517 pixels.
const Rect kCheck{short(kGrid / 2), short(kGrid / 2), short(kGrid / 2 + kMaskSide),
                  short(kGrid / 2 + kMaskSide)};

void BM_Ours_LevelTablesMatrix(benchmark::State& s) {
    GWorldPtr world = randomWorld(kWorldSide, 1);
    const FrameMask& m = frameMask();
    // vImage_Buffer takes its height before its width and has a non-const data pointer, hence the
    // cast.
    vImage_Buffer mask{const_cast<UInt32*>(m.words.data()), kMaskSide, kMaskSide, kMaskSide * 4};
    std::vector<q7n::learndiff::HistLevelBlock> blocks(std::size_t(kGrid) * kGrid);
    const Rect maskRect{0, 0, kMaskSide, kMaskSide};
    for (auto _ : s) {
        q7n::learndiff::GetRGBLevelTableAll_Matrix(world, &mask, kCheck, maskRect, blocks.data(), kFrames,
                                                   kGrid);
        benchmark::DoNotOptimize(blocks.data());
    }
    DisposeGWorld(world);
}

void BM_OpenCV_CalcHistPerPosition(benchmark::State& s) {
    GWorldPtr world = randomWorld(kWorldSide, 1);
    cv::Mat grey;
    // The grey conversion stays outside the timed loop, so the reference is charged for its
    // histograms alone.
    cv::cvtColor(matOf(world, kWorldSide), grey, cv::COLOR_BGRA2GRAY);
    const cv::Mat& any = frameMask().any;
    const int channels[] = {0};
    const int bins[] = {32};
    // The upper bound is exclusive: 256 levels over 32 bins is 8 levels a bin, and 255 falls in
    // bin 31.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : s) {
        for (int dy = 0; dy < kGrid; ++dy)
            for (int dx = 0; dx < kGrid; ++dx) {
                // This is only a view into the grey picture, with no pixels copied. The last
                // shift, 16, ends at 516.
                const cv::Mat area = grey(cv::Rect(dx, dy, kMaskSide, kMaskSide));
                cv::calcHist(&area, 1, channels, any, hist, 1, bins, ranges);
                benchmark::DoNotOptimize(hist.data);
            }
    }
    DisposeGWorld(world);
}

GWorldPtr tableMask() {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kTableSide, kTableSide};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int v = 0; v < kTableSide; ++v) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        // An oval-like frame: the middle of each row.
        const int half = kTableSide / 2, reach = half - std::abs(v - half) / 2;
        std::memset(p, 0, std::size_t(kTableSide) * 4);
        // Row 0 has a reach of 250, so pixels 250 to 749 are set; row 500 has a reach of 500 and
        // is set in full. The reach never exceeds half, so the write stays within the row.
        std::memset(p + 4 * (half - reach), 0xFF, std::size_t(2 * reach) * 4);
    }
    return w;
}

void BM_Ours_LevelTable32(benchmark::State& s) {
    GWorldPtr world = randomWorld(kTableSide, 2), mask = tableMask();
    const Rect r{0, 0, kTableSide, kTableSide};
    SInt32 table[q7n::hist::kTableSize];
    for (auto _ : s) {
        GetRGBLevelTable32(world, mask, r, table);
        benchmark::DoNotOptimize(table);
    }
    DisposeGWorld(mask);
    DisposeGWorld(world);
}

void BM_OpenCV_CalcHistFourChannels(benchmark::State& s) {
    GWorldPtr world = randomWorld(kTableSide, 2), mask = tableMask();
    const cv::Mat image = matOf(world, kTableSide);
    cv::Mat m;
    // calcHist needs a single-channel 8-bit mask. The mask's four bytes are equal in each pixel,
    // so any channel would serve.
    cv::extractChannel(matOf(mask, kTableSide), m, 1);
    const int bins[] = {32};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : s) {
        // One call per channel gives four separate histograms; passing all four channels to one
        // call would ask for a joint four-dimensional one.
        for (int c = 0; c < 4; ++c) {
            const int channels[] = {c};
            cv::calcHist(&image, 1, channels, m, hist, 1, bins, ranges);
            benchmark::DoNotOptimize(hist.data);
        }
    }
    // The worlds go only after the loop, because image still points into the pixels of one of
    // them.
    DisposeGWorld(mask);
    DisposeGWorld(world);
}

// The ratios in main look results up by these names. A setting such as MinTime adds a suffix to
// the reported name, and the lookup strings would have to follow.
BENCHMARK(BM_Ours_LevelTablesMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_CalcHistPerPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_LevelTable32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_CalcHistFourChannels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Holds OpenCV to one thread before anything is timed, so the reference times do not depend on
    // the number of cores.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("GetRGBLevelTableAll_Matrix (17 x 17, 31 frames, 500 x 500) / 289 masked calcHist:   %.2f "
                "(aim <= 0.5)\n",
                reporter.ratio("BM_Ours_LevelTablesMatrix", "BM_OpenCV_CalcHistPerPosition"));
    std::printf(
        "GetRGBLevelTable32 (1000 x 1000) / calcHist of four channels with the mask:   %.2f (aim <= 1.5)\n",
        reporter.ratio("BM_Ours_LevelTable32", "BM_OpenCV_CalcHistFourChannels"));
    benchmark::Shutdown();
    return 0;
}
