// Block finding and posterising on a 1600 x 1200 16-bit two-tone image of about 500 ragged
// blocks: FindBlockDubleBuufer against cv::connectedComponentsWithStats (8-connected, on the
// same blocks as an 8-bit mask), and postering against cv::LUT over as many bytes as the image
// holds channels. The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/fill/block_finding.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/pixels.h"

namespace {

// Measures block finding and posterising on a generated image, each beside an OpenCV counterpart.
// inBlock alone decides which pixels are ink, so the 16-bit worlds of Image16 and the 8-bit mask
// hold the same shapes. The block search restores its picture outside the timed part of each
// iteration, while the posterising pair works on value spreads of its own. main runs all four and
// divides their times by registered name.
constexpr short kWidth = 1600, kHeight = 1200;
const Rect kFrame{0, 0, kHeight, kWidth};
// In 1-5-5-5 pixels this is red 31 with green and blue 0. It is below 0x8000, so the later cast to
// short keeps it positive.
constexpr UInt16 kInk = 0x7C00, kGround = 0;

// 25 x 20 blocks of about 30 x 36 pixels with ragged rims and a notch.
bool inBlock(int x, int y) {
    // The image splits into 64 x 60 tiles, 1600 / 64 = 25 across and 1200 / 60 = 20 down, with one
    // block in each.
    const int cx = x / 64, cy = y / 60;
    const int lx = x % 64, ly = y % 60;
    const int wob = (cx * 7 + cy * 3 + ly) % 5;
    // The left rim wanders by 0 to 4 pixels and the right by 0 to 3. In tile (0, 0), row 12 gives
    // wob = 2, so ink runs from 16 to 48. Neighbouring blocks stay at least 24 pixels apart and
    // can't join.
    if (lx < 14 + wob || lx > 48 - (cx + ly) % 4 || ly < 12 || ly > 46) return false;
    // Takes out columns 29 to 31 of rows 21 to 25, well inside the rims, so the block stays in one
    // piece.
    return !(lx > 28 && lx < 32 && ly > 20 && ly < 26);
}

// Owns two worlds with the same picture and a byte copy of the first. The copy spans rowBytes
// times the height, row padding included, so restore() can put it back with a single memcpy.
struct Image16 {
    GWorldPtr w = nullptr, second = nullptr;
    std::vector<UInt8> pristine;
    PixBases pb{};
    Image16() {
        MyNewGWorld(&w, 16, &kFrame);
        MyNewGWorld(&second, 16, &kFrame);
        newSetPixBaseParam(GetGWorldPixMap(w), &pb);
        PixBases sb{};
        newSetPixBaseParam(GetGWorldPixMap(second), &sb);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const UInt16 c = inBlock(x, y) ? kInk : kGround;
                store16(pixAddr(&pb, x, y), c);
                store16(pixAddr(&sb, x, y), c);
            }
        const auto bytes = std::size_t(pb.rowBytes) * kHeight;
        pristine.assign(reinterpret_cast<UInt8*>(pixAddr(&pb, 0, 0)),
                        reinterpret_cast<UInt8*>(pixAddr(&pb, 0, 0)) + bytes);
    }
    void restore() { std::memcpy(pixAddr(&pb, 0, 0), pristine.data(), pristine.size()); }
    ~Image16() {
        MyDisposeGWorld(w);
        MyDisposeGWorld(second);
    }
};

q7n::imaging::BlockFindingSettings benchSettings() {
    q7n::imaging::BlockFindingSettings s;
    s.gapNarrow = s.gapWide = 3;
    s.minArea = 50;
    s.minSide = 4;
    s.maxAspect = 4;
    s.maxGapPercent = 50;
    return s;
}

void BM_FindBlockDubleBuufer(benchmark::State& state) {
    // The hook must be set before the first search. It is global and stays set after this
    // benchmark ends.
    q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings = benchSettings;
    Image16 img;
    long blocks = 0;
    for (auto _ : state) {
        // The clock stops during the copy, so each search starts from the same picture without the
        // memcpy being charged to it.
        state.PauseTiming();
        img.restore();
        state.ResumeTiming();
        PaintParamHandle list =
            FindBlockDubleBuufer(GetGWorldPixMap(img.w), GetGWorldPixMap(img.second), kFrame, short(kInk), 2);
        blocks = PaintParamCount(list);
        // Each search returns a new list, so it is released in every iteration, within the timed
        // part.
        DisposePaintParam(list);
    }
    state.counters["blocks"] = double(blocks);
}

void BM_cvConnectedComponentsWithStats(benchmark::State& state) {
    cv::Mat m(kHeight, kWidth, CV_8UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) m.at<unsigned char>(y, x) = inBlock(x, y) ? 255 : 0;
    cv::Mat labels, stats, centroids;
    int n = 0;
    for (auto _ : state) {
        n = cv::connectedComponentsWithStats(m, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(n);
    }
    // The returned count includes the background as label 0, hence the minus one: 500 blocks give
    // n = 501.
    state.counters["blocks"] = double(n - 1);
}

// The mask keeps the values within 15 bits: x = 1000, y = 100 gives 38100, which wraps to 5332, or
// channels 5, 6 and 20.
void BM_postering(benchmark::State& state) {
    Image16 img;
    // A spread of values instead of the two-tone image, so that every band is taken.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) store16(pixAddr(&img.pb, x, y), UInt16((x * 37 + y * 11) & 0x7FFF));
    Rect r = kFrame;
    for (auto _ : state) {
        postering(GetGWorldPixMap(img.w), &r, 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_cvLUT(benchmark::State& state) {
    // The same number of pixels with three 8-bit channels.
    cv::Mat m(kHeight, kWidth, CV_8UC3), out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(UInt8(x), UInt8(y), UInt8(x + y));
    cv::Mat lut(1, 256, CV_8UC1);
    // Shifting by 3 reduces a byte to five bits, so 0 to 95 become 0, 96 to 183 become 132 and 184
    // to 255 become 255. The single-channel table serves all three channels.
    for (int i = 0; i < 256; ++i) lut.at<UInt8>(i) = UInt8((i >> 3) > 22 ? 255 : (i >> 3) > 11 ? 132 : 0);
    for (auto _ : state) {
        cv::LUT(m, lut, out);
        benchmark::ClobberMemory();
    }
}

// MinTime adds "/min_time:1.000" to the registered name. The lookups in main carry that suffix, so
// changing the time here means changing the strings there.
BENCHMARK(BM_FindBlockDubleBuufer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvConnectedComponentsWithStats)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_postering)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvLUT)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("FindBlockDubleBuufer / cv::connectedComponentsWithStats: %.2f (aim <= 3)\n",
                reporter.ratio("BM_FindBlockDubleBuufer/min_time:1.000",
                               "BM_cvConnectedComponentsWithStats/min_time:1.000"));
    std::printf("postering / cv::LUT: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_postering/min_time:1.000", "BM_cvLUT/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
