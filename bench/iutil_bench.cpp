// The Iutil image layer against the nearest plain operations on a 1600 x 1200 picture, in one run:
//  - rotationGWorld at 45 degrees of a 32-bit world (a new world, the copy in, the turn, the copy
//    back) against cv::warpAffine of the same pixels into a ready matrix;
//  - Iutil_GWorldTovImageCreate of a 16-bit world into an Iutil_ARGB8888 record (the record
//    already made, as a caller that keeps its record sees it) against a byte swap of the words
//    plus cv::cvtColor (5-5-5 to 8-bit four-channel);
//  - rectangle matching, range 32 x 32 and 8 rectangles of 64 x 64 on byte-planar images, with
//    worker threads against one thread.
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "imaging/iutil/iutil.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The sizes are short so that they go into the Rect below without a narrowing cast.
constexpr short kWidth = 1600;
constexpr short kHeight = 1200;
// Rect lists top, left, bottom, right, so the height comes before the width.
const Rect kFrame{0, 0, kHeight, kWidth};

// Owns one world of the kFrame size, filled with a fixed byte pattern so that both sides of a
// comparison read the same pixels. Copying is deleted because two owners would each dispose of the
// same world.
struct BenchWorld {
    GWorldPtr w = nullptr;
    explicit BenchWorld(short depth) {
        NewGWorld(&w, depth, &kFrame, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(w);
        auto* p = reinterpret_cast<unsigned char*>(pm.baseAddr);
        // The fill runs over rowBytes, not width times pixel size, so any padding at the row ends
        // is written too. The bytes start 7, 138, 13; since 131 is odd, all 256 values occur
        // before the pattern repeats.
        for (long i = 0; i < long(pm.rowBytes) * kHeight; ++i) p[i] = static_cast<unsigned char>(i * 131 + 7);
        // Even offsets hold the high byte of each big-endian 5-5-5 word. Masking clears the unused
        // top bit: the byte at offset 64 is 199 and becomes 71.
        if (depth == 16)
            for (long i = 0; i < long(pm.rowBytes) * kHeight; i += 2) p[i] &= 0x7F;
    }
    ~BenchWorld() { DisposeGWorld(w); }
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;
    PixMap& pm() const { return **GetGWorldPixMap(w); }
};

void BM_rotationGWorld45(benchmark::State& state) {
    BenchWorld s(32);
    for (auto _ : state) {
        // Each pass gets a new world that the caller must dispose of, so allocation and disposal
        // are part of the measured time.
        GWorldPtr out = rotationGWorld(s.w, nullptr, 45.0f);
        benchmark::DoNotOptimize(std::as_const(out));
        DisposeGWorld(out);
    }
}

void BM_warpAffine45(benchmark::State& state) {
    BenchWorld s(32);
    // src wraps the world's own memory with its row stride and copies nothing, so s has to outlive
    // it.
    cv::Mat src(kHeight, kWidth, CV_8UC4, s.pm().baseAddr, std::size_t(s.pm().rowBytes)),
        dst(kHeight, kWidth, CV_8UC4);
    // Pixel centres lie on whole coordinates, so the middle of 1600 x 1200 is (799.5, 599.5), not
    // (800, 600).
    const cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f((kWidth - 1) * 0.5f, (kHeight - 1) * 0.5f), 45.0, 1.0);
    for (auto _ : state) {
        // dst keeps the source size, so the turned corners are cut off. Uncovered pixels get 255
        // in the first channel and 0 in the rest, which is opaque black when alpha comes first.
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(255, 0, 0, 0));
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

void BM_GWorldTovImage1555to8888(benchmark::State& state) {
    BenchWorld s(16);
    Iutil_BufferRec rec{};
    // This untimed call does the first-time work on the empty record; the loop then passes the
    // same record again and again.
    Iutil_GWorldTovImageCreate(s.w, &rec, Iutil_ARGB8888);
    for (auto _ : state) {
        Iutil_GWorldTovImageCreate(s.w, &rec, Iutil_ARGB8888);
        benchmark::DoNotOptimize(rec.image.data);
        benchmark::ClobberMemory();
    }
    Iutil_DisposeImage(&rec);
}

void BM_cvtColor1555to8888(benchmark::State& state) {
    BenchWorld s(16);
    // Both matrices are allocated once, outside the timed loop.
    cv::Mat swapped(kHeight, kWidth, CV_8UC2), dst(kHeight, kWidth, CV_8UC4);
    cv::Mat src(kHeight, kWidth, CV_8UC2, s.pm().baseAddr, std::size_t(s.pm().rowBytes));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const auto* in = src.ptr<std::uint16_t>(y);
            auto* out = swapped.ptr<std::uint16_t>(y);
            // The world holds big-endian words while OpenCV reads native ones. Full red is stored
            // as 7C 00, loads as 0x007C on a little-endian machine and is swapped to 0x7C00. The
            // result goes to a second matrix because swapping in place would undo itself on every
            // other pass.
            for (int x = 0; x < kWidth; ++x) out[x] = std::uint16_t(__builtin_bswap16(in[x]));
        }
        // The output order is B, G, R, A, unlike the record's alpha-first order, so this is a
        // reference for cost and not for pixel values.
        cv::cvtColor(swapped, dst, cv::COLOR_BGR5552BGRA);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

struct MatchImages {
    Iutil_BufferRec a{}, b{};
    Rect rects[8];
    MatchImages() {
        std::mt19937 rng(3);
        for (Iutil_BufferRec* r : {&a, &b}) {
            Iutil_CreateImage(r, 480, 640, Iutil_Planer8);
            // Image a carries b's wave moved 3 pixels to the right: a at x = 103 equals b at x =
            // 100. The values stay between 28 and 228, so the cast to a byte can't overflow.
            const int shift = r == &a ? 3 : 0;
            for (const vImage_Buffer* p : {&r->planeR, &r->planeG, &r->planeB})
                for (std::size_t y = 0; y < p->height; ++y)
                    for (std::size_t x = 0; x < p->width; ++x)
                        static_cast<std::uint8_t*>(p->data)[y * p->rowBytes + x] = std::uint8_t(
                            128 + 100 * std::sin(0.1 * double(x - std::size_t(shift)) + 0.07 * double(y)));
        }
        // Two rows of four rectangles. For i = 5 the top is 260 and the left is 190. The last one
        // ends at row 324, column 514, so even 32 pixels further is still inside 480 by 640.
        for (int i = 0; i < 8; ++i) {
            const short top = short(60 + (i / 4) * 200), left = short(60 + (i % 4) * 130);
            rects[i] = Rect{top, left, short(top + 64), short(left + 64)};
        }
    }
    ~MatchImages() {
        Iutil_DisposeImage(&a);
        Iutil_DisposeImage(&b);
    }
};

void matching(benchmark::State& state, UInt8 threaded) {
    // Built on the first call, before the timed loop, and shared by the threaded and one-thread
    // runs so that both match the same images.
    static MatchImages images;
    for (auto _ : state) {
        Point centre, best;
        Iutil_AutoRectsMatching(&images.a, &images.b, images.rects, 8, Point{32, 32}, &centre, &best,
                                threaded, 0);
        benchmark::DoNotOptimize(best);
    }
}
void BM_matchingThreaded(benchmark::State& state) {
    matching(state, 1);
}
void BM_matchingOneThread(benchmark::State& state) {
    matching(state, 0);
}

// MinTime adds "/min_time:1.000" to the benchmark's name. The lookups in main spell that suffix
// out, so change both together.
BENCHMARK(BM_rotationGWorld45)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_warpAffine45)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GWorldTovImage1555to8888)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvtColor1555to8888)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// By default the library goes by the processor time of the calling thread, which leaves out the
// workers' share. UseRealTime switches to wall-clock time and adds "/real_time" to the name.
BENCHMARK(BM_matchingThreaded)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_matchingOneThread)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Set before any benchmark runs, so that code reading the flag sees the detected value.
    gHasSSE = detectSSE();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("rotationGWorld 45 / warpAffine:                         %.2f (aim <= 1.3)\n",
                reporter.ratio("BM_rotationGWorld45/min_time:1.000", "BM_warpAffine45/min_time:1.000"));
    std::printf(
        "GWorldTovImageCreate 1555 -> 8888 / swap + cvtColor:    %.2f (aim <= 1.5)\n",
        reporter.ratio("BM_GWorldTovImage1555to8888/min_time:1.000", "BM_cvtColor1555to8888/min_time:1.000"));
    // Here the slower variant is on top, so a larger figure is better: 12 ms against 6 ms prints
    // 2.00.
    std::printf("rectangle matching speed-up, one thread / threaded:     %.2f (aim >= 1.6)\n",
                reporter.ratio("BM_matchingOneThread/min_time:1.000/real_time",
                               "BM_matchingThreaded/min_time:1.000/real_time"));
    benchmark::Shutdown();
    return 0;
}
