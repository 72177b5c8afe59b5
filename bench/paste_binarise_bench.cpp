// Paint pattern extraction and binarisation on a 1600 x 1200 16-bit board image of paste deposits
// on a textured ground: PaintSolderPat (a posterised special colour, blocks listed) against
// cv::inRange + cv::connectedComponentsWithStats, autoBW against cv::threshold with Otsu, and moji
// against cv::adaptiveThreshold. The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/fill/solder_paint.h"
#include "imaging/filters/binarise.h"
#include "imaging/pixels/pixels.h"

namespace {

// Times three in-house image operations on one synthetic board picture against comparable OpenCV
// calls. boardPixel computes each pixel from its coordinates alone; Board16 keeps the result in a
// 16-bit world for our side, and board8 widens the same colours to 8 bits for OpenCV. Our
// benchmarks put the saved pixels back before each round with the clock paused, while the OpenCV
// ones write to separate outputs. main then asks RatioReporter for the ratios by benchmark name.
constexpr short kWidth = 1600, kHeight = 1200;
// Rect takes top, left, bottom, right, so the height comes before the width.
const Rect kFrame{0, 0, kHeight, kWidth};

// Pads of about 30 x 36 pixels in a 64 x 60 grid, red paste on a greenish, noisy ground.
bool onPad(int x, int y) {
    // A pad covers columns 14 to 45 and rows 12 to 45 of its cell. With 1600 / 64 = 25 and 1200 /
    // 60 = 20 the frame holds 500 pads, none cut by an edge.
    const int lx = x % 64, ly = y % 60;
    return lx >= 14 && lx < 46 && ly >= 12 && ly < 46;
}

UInt16 boardPixel(int x, int y) {
    // n is 0 to 4 and depends only on the position, so both sides get the same noise. Red is 26 to
    // 28 on a pad and 4 to 8 on the ground.
    const int n = (x * 13 + y * 7 + (x ^ y)) % 5;
    if (onPad(x, y)) return UInt16((26 + n % 3) << 10 | (4 + n) << 5 | (3 + n));
    return UInt16((4 + n) << 10 | (10 + n) << 5 | (6 + n));
}

struct Board16 {
    GWorldPtr w = nullptr;
    PixBases pb{};
    std::vector<UInt8> pristine;
    Board16() {
        MyNewGWorld(&w, 16, &kFrame);
        newSetPixBaseParam(GetGWorldPixMap(w), &pb);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) store16(pixAddr(&pb, x, y), boardPixel(x, y));
        // Whole rows are saved, padding included, so restore can be a single memcpy.
        const auto bytes = std::size_t(pb.rowBytes) * kHeight;
        auto* base = reinterpret_cast<UInt8*>(pixAddr(&pb, 0, 0));
        pristine.assign(base, base + bytes);
    }
    void restore() { std::memcpy(pixAddr(&pb, 0, 0), pristine.data(), pristine.size()); }
    ~Board16() { MyDisposeGWorld(w); }
};

cv::Mat board8(int channels) {
    cv::Mat m(kHeight, kWidth, channels == 3 ? CV_8UC3 : CV_8UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const UInt16 p = boardPixel(x, y);
            const UInt8 r = UInt8(((p >> 10) & 31) << 3), g = UInt8(((p >> 5) & 31) << 3),
                        b = UInt8((p & 31) << 3);
            // Colour pixels go in as blue, green, red. The grey mean is 88 to 112 on pads and 53
            // to 85 on the ground, so one global threshold can split them.
            if (channels == 3)
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(b, g, r);
            else
                m.at<UInt8>(y, x) = UInt8((r + g + b) / 3);
        }
    return m;
}

void BM_PaintSolderPat(benchmark::State& state) {
    // The hook is shared state that outlives this function; it is set before the first round.
    q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings = [] {
        q7n::imaging::BlockFindingSettings s;
        s.gapNarrow = s.gapWide = 2;
        s.minArea = 50;
        s.minSide = 4;
        s.maxAspect = 4;
        s.maxGapPercent = 50;
        return s;
    };
    Board16 img;
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        img.restore();
        state.ResumeTiming();
        PaintParamHandle h = PaintSolderPat(img.w, kFrame, 0x7C00, 0, 0, 2, 0);
        // The count must be read before the handle is disposed of. Both calls are part of the
        // measured time.
        blocks = GetNumOfPaintSolderPat(h);
        DisposePaintParamHandle(h);
    }
    state.counters["blocks"] = double(blocks);
}

void BM_cvInRangeConnectedComponents(benchmark::State& state) {
    const cv::Mat m = board8(3);
    cv::Mat mask, labels, stats, centroids;
    int n = 0;
    for (auto _ : state) {
        // Pad red becomes 208 to 224 after the shift by 3 and ground red at most 64, so the lower
        // bound of 184 lets only pads through.
        cv::inRange(m, cv::Scalar(0, 0, 184), cv::Scalar(127, 127, 255), mask);
        n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(n);
    }
    // Label 0 is the background, so it is taken off the count.
    state.counters["blocks"] = double(n - 1);
}

void BM_autoBW(benchmark::State& state) {
    Board16 img;
    for (auto _ : state) {
        state.PauseTiming();
        img.restore();
        state.ResumeTiming();
        Rect r = kFrame;
        autoBW(GetGWorldPixMap(img.w), &r, 0);
        benchmark::ClobberMemory();
    }
}

void BM_cvThresholdOtsu(benchmark::State& state) {
    const cv::Mat m = board8(1);
    cv::Mat out;
    for (auto _ : state) {
        // With THRESH_OTSU the threshold argument 0 is ignored and computed from the histogram.
        cv::threshold(m, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        benchmark::ClobberMemory();
    }
}

void BM_moji(benchmark::State& state) {
    Board16 img;
    for (auto _ : state) {
        state.PauseTiming();
        img.restore();
        state.ResumeTiming();
        moji(GetGWorldPixMap(img.w), kFrame, 4);
        benchmark::ClobberMemory();
    }
}

void BM_cvAdaptiveThreshold(benchmark::State& state) {
    const cv::Mat m = board8(1);
    cv::Mat out;
    for (auto _ : state) {
        cv::adaptiveThreshold(m, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, 4);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PaintSolderPat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvInRangeConnectedComponents)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_autoBW)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvThresholdOtsu)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_moji)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvAdaptiveThreshold)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // MinTime(1.0) adds "/min_time:1.000" to a benchmark's name, so these strings must change with
    // the registrations above.
    std::printf(
        "PaintSolderPat / cv::inRange + cv::connectedComponentsWithStats: %.2f (aim <= 4)\n",
        reporter.ratio("BM_PaintSolderPat/min_time:1.000", "BM_cvInRangeConnectedComponents/min_time:1.000"));
    std::printf("autoBW / cv::threshold (Otsu): %.2f (aim <= 3)\n",
                reporter.ratio("BM_autoBW/min_time:1.000", "BM_cvThresholdOtsu/min_time:1.000"));
    std::printf("moji / cv::adaptiveThreshold: %.2f (aim <= 3)\n",
                reporter.ratio("BM_moji/min_time:1.000", "BM_cvAdaptiveThreshold/min_time:1.000"));
    return 0;
}
