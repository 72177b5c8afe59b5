// The red difference of two 16-bit fields into difference cells (SubRedBits) against OpenCV on the
// same 2048 x 1088 field: cv::absdiff of the red channels (taken out of the field beforehand) plus
// cv::sum, and the same with the red bits masked out of the stored 16-bit fields inside the timing.
// SubRedBits also writes the difference back and sorts it into cells. The ratios (ours / OpenCV)
// are printed after the run, with SubRedBits' results checked against OpenCV's on the same fields.
//
// SubRedBits is timed twice. Once on fields that stay in the caches between calls, as the
// reference's planes do: b then holds the last call's difference, which costs the same (no path
// of SubRedBits depends on the pixels). And once with b copied back from a kept field before every
// call (outside the timing): the same pixels each time, but the copy moves two more fields
// through the caches and the address translation buffer between the timed calls, which the
// reference never pays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/numeric/diff_cell.h"
#include "imaging/pixels/pixels.h"
#include "inspection/fillet/fillet_red_image.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kW = 2048, kH = 1088;

GWorldPtr field16(unsigned seed) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kH, kW};
    if (NewGWorld(&w, 16, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < kH; ++v) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 2) store16(p, UInt16(rng() & 0x7FFF));
    }
    return w;
}

// The red channels of a field as an 8-bit plane, as OpenCV would be handed them.
cv::Mat redPlane(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    cv::Mat m(kH, kW, CV_8UC1);
    for (int v = 0; v < kH; ++v) {
        auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kW; ++h, p += 2) m.at<UInt8>(v, h) = UInt8((load16(p) >> 10) & 31);
    }
    return m;
}

// The 64 x 34 cells of 32 x 32 pixels over the field.
struct Grid {
    Grid() {
        cells.diff = diff.data();
        cells.pixelCount = counts.data();
        cells.pictureRGB = rgb.data();
        cells.captureRGB = rgb.data();
        cells.columns = 64;
        cells.rows = 34;
        cells.count = 64 * 34;
        cells.cellWidth = cells.cellHeight = 32;
    }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    std::vector<SInt32> diff = std::vector<SInt32>(64 * 34), counts = std::vector<SInt32>(64 * 34, 32 * 32),
                        rgb = std::vector<SInt32>(3 * 64 * 34);
    DiffCell cells{};
};

void BM_Ours_SubRedBits(benchmark::State& s) {
    GWorldPtr a = field16(1), b = field16(2), keep = field16(2);
    Grid grid;
    DiffCell& cells = grid.cells;
    const Rect all{0, 0, kH, kW};
    for (auto _ : s) {
        s.PauseTiming();
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(keep)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(b)), &all, &all, srcCopy, nullptr);
        s.ResumeTiming();
        benchmark::DoNotOptimize(SubRedBits(a, b, nullptr, &cells, 1));
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
    DisposeGWorld(keep);
}

void BM_Ours_SubRedBitsHot(benchmark::State& s) {
    GWorldPtr a = field16(1), b = field16(2);
    Grid grid;
    DiffCell& cells = grid.cells;
    for (auto _ : s) benchmark::DoNotOptimize(SubRedBits(a, b, nullptr, &cells, 1));
    DisposeGWorld(a);
    DisposeGWorld(b);
}

void BM_OpenCV_AbsdiffSum(benchmark::State& s) {
    GWorldPtr a = field16(1), b = field16(2);
    const cv::Mat ra = redPlane(a), rb = redPlane(b);
    cv::Mat d;
    for (auto _ : s) {
        cv::absdiff(ra, rb, d);
        benchmark::DoNotOptimize(cv::sum(d));
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

// The same work from the stored 16-bit fields: the red bits masked out of both (read in host
// order, red lies in bits 2 to 6), their absolute difference, which is also the written-back
// pixel, and its sum.
void BM_OpenCV_MaskAbsdiffSum(benchmark::State& s) {
    GWorldPtr a = field16(1), b = field16(2);
    PixMapHandle pa = GetGWorldPixMap(a), pb = GetGWorldPixMap(b);
    const cv::Mat ma(kH, kW, CV_16UC1, GetPixBaseAddr(pa), std::size_t(GetPixRowBytes(pa)));
    const cv::Mat mb(kH, kW, CV_16UC1, GetPixBaseAddr(pb), std::size_t(GetPixRowBytes(pb)));
    cv::Mat ra, rb, d;
    for (auto _ : s) {
        cv::bitwise_and(ma, cv::Scalar(0x7C), ra);
        cv::bitwise_and(mb, cv::Scalar(0x7C), rb);
        cv::absdiff(ra, rb, d);
        benchmark::DoNotOptimize(cv::sum(d));
    }
    DisposeGWorld(a);
    DisposeGWorld(b);
}

// SubRedBits' vector path against its plain twin on the benchmark's fields: the same written-back
// field, the same cells and the same total.
bool subRedTwinsAgree() {
    std::vector<UInt8> fields[2];
    std::vector<SInt32> cellSums[2];
    long totals[2] = {0, 0};
    const UInt8 saved = gHasSSE;
    for (int plain = 0; plain < 2; ++plain) {
        gHasSSE = plain ? 0 : saved;
        GWorldPtr a = field16(1), b = field16(2);
        Grid grid;
        DiffCell& cells = grid.cells;
        totals[plain] = SubRedBits(a, b, nullptr, &cells, 1);
        PixMapHandle pm = GetGWorldPixMap(b);
        const auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        fields[plain].assign(p, p + std::size_t(GetPixRowBytes(pm)) * kH);
        cellSums[plain] = grid.diff;
        DisposeGWorld(a);
        DisposeGWorld(b);
    }
    gHasSSE = saved;
    return totals[0] == totals[1] && fields[0] == fields[1] && cellSums[0] == cellSums[1];
}

// SubRedBits against OpenCV on the benchmark's fields: the red written back into b is
// cv::absdiff of the red planes, and each cell and the total are cv::sum of that difference widened
// from 5 to 8 bits (cv::LUT) over the cell's rectangle and over the field.
bool subRedEqualsOpenCV() {
    GWorldPtr a = field16(1), b = field16(2);
    const cv::Mat ra = redPlane(a), rb = redPlane(b);
    cv::Mat d, wide;
    cv::absdiff(ra, rb, d);
    cv::Mat widen(1, 256, CV_8UC1, cv::Scalar(0));
    for (int v = 0; v < 32; ++v) widen.at<UInt8>(0, v) = UInt8((v << 3) | (v >> 2));
    cv::LUT(d, widen, wide);
    Grid grid;
    DiffCell& cells = grid.cells;
    const long total = SubRedBits(a, b, nullptr, &cells, 1);
    bool same = total == long(cv::sum(wide)[0]) && cv::countNonZero(redPlane(b) != d) == 0;
    for (int row = 0; row < 34; ++row)
        for (int col = 0; col < 64; ++col)
            same = same && grid.diff[std::size_t(row * 64 + col)] ==
                               SInt32(cv::sum(wide(cv::Rect(col * 32, row * 32, 32, 32)))[0]);
    DisposeGWorld(a);
    DisposeGWorld(b);
    return same;
}

} // namespace

BENCHMARK(BM_Ours_SubRedBitsHot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SubRedBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_AbsdiffSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MaskAbsdiffSum)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("SubRedBits / cv::absdiff + cv::sum, fields kept in the caches like the planes:   %.2f (aim "
                "<= 1.5)\n",
                reporter.ratio("BM_Ours_SubRedBitsHot", "BM_OpenCV_AbsdiffSum"));
    std::printf("SubRedBits / cv::absdiff + cv::sum, b copied back before each call:   %.2f\n",
                reporter.ratio("BM_Ours_SubRedBits", "BM_OpenCV_AbsdiffSum"));
    std::printf("SubRedBits / masks + absdiff + sum on the 16-bit fields:   %.2f\n",
                reporter.ratio("BM_Ours_SubRedBitsHot", "BM_OpenCV_MaskAbsdiffSum"));
    std::printf("SubRedBits' written-back red, cells and total %s OpenCV's absdiff and sums\n",
                subRedEqualsOpenCV() ? "equal" : "DIFFER FROM");
    std::printf("SubRedBits' vector path and its plain twin: %s\n",
                subRedTwinsAgree() ? "the same field, cells and total" : "DIFFERENT RESULTS");
    benchmark::Shutdown();
    return 0;
}
