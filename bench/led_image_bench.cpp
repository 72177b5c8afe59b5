// The LED picture operations against the nearest OpenCV operators on a 2048 x 1088 camera picture
// of LED packages (lit yellow bodies with darker rims on a dark noisy board, a few glints) in one
// run: paint_by_color_range against cv::inRange with setTo and a count, and Red2BlueIsland on the
// lit mask against cv::connectedComponentsWithStats on the same mask. Each round starts from the
// same pixels (restored outside the timing). The ratios (ours / OpenCV) are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "checks/led/led_image.h"
#include "imaging/pixels/pixels.h"

namespace {

// One Scene holds the source picture, the mask made from it and a work world that the benchmarks
// overwrite. The painting pair refills work from the picture and the island benchmark refills it
// from the mask, so the benchmarks can run in any order. The connected components side only reads
// a channel taken from the mask and needs no refill. The reporter gathers the times, and ratio()
// finds them by the full benchmark name.
constexpr short kWidth = 2048, kHeight = 1088;
const Rect kFrame{0, 0, kHeight, kWidth};
// Both limits are treated as exclusive, so 256 lets red 255 in and a blue of 0 stays out. The
// nominal body (235, 205, 70) and rim (150, 120, 40) both fall inside; the board fails on red 40.
const IntRGBColor kLow{128, 90, 0}, kHigh{256, 218, 128};
const RGBColor kRed{0xFFFF, 0, 0}, kBlack{0, 0, 0};

// The camera picture: 4 x 2 packages, each a 300 x 220 lit body in a 12-pixel rim, on the board.
struct Scene {
    // Scene owns these three worlds and disposes them in its destructor. A copy would dispose them
    // a second time, so hand it around by reference.
    GWorldPtr picture = nullptr, mask = nullptr, work = nullptr;
    Scene() {
        MyNewGWorld(&picture, 32, &kFrame);
        MyNewGWorld(&mask, 32, &kFrame);
        MyNewGWorld(&work, 32, &kFrame);
        std::mt19937 rnd(5);
        std::normal_distribution<double> noise(0.0, 3.0);
        auto clamp = [](double v) { return UInt8(std::clamp(std::lround(v), 0L, 255L)); };
        for (int v = 0; v < kHeight; ++v)
            for (int h = 0; h < kWidth; ++h) {
                int r = 40, g = 45, b = 35;
                // The remainders repeat one 512 x 544 tile, 4 across and 2 down. Within it the rim
                // spans 324 x 244 pixels, and the body, tested later, overwrites all but its
                // 12-pixel border.
                const int px = h % 512, py = v % 544;
                const bool rim = px >= 94 && px < 418 && py >= 150 && py < 394;
                const bool body = px >= 106 && px < 406 && py >= 162 && py < 382;
                if (rim) r = 150, g = 120, b = 40;
                if (body) r = 235, g = 205, b = 70;
                // Touching pixels differ by at most 20 in this sum, far less than 4099, so each
                // glint stands apart from the others.
                if ((h * 7 + v * 13) % 4099 == 0) r = 235, g = 205, b = 70; // glints on the board
                UInt8* p = pixelAddress(GetGWorldPixMap(picture), h, v);
                p[0] = 255, p[1] = clamp(r + noise(rnd)), p[2] = clamp(g + noise(rnd)),
                p[3] = clamp(b + noise(rnd));
            }
        copy(picture, mask);
        // Needs the finished picture, so it has to follow the pixel loop.
        yellowBlock2Red(picture, mask, kFrame);
    }
    ~Scene() {
        MyDisposeGWorld(picture);
        MyDisposeGWorld(mask);
        MyDisposeGWorld(work);
    }
    static void copy(GWorldPtr from, GWorldPtr to) {
        // Copying row by row moves only the visible pixels and allows each world its own row
        // stride. Both worlds must be 32 bits deep and of the frame's size.
        for (int v = 0; v < kHeight; ++v)
            std::memcpy(pixelAddress(GetGWorldPixMap(to), 0, v), pixelAddress(GetGWorldPixMap(from), 0, v),
                        std::size_t(kWidth) * 4);
    }
    static cv::Mat mat(GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        UInt8* first = pixelAddress(pm, 0, 0);
        // The step is measured as the distance between the first two rows, so any row padding is
        // respected. The Mat shares the world's pixels and is valid only while the world exists.
        return cv::Mat(kHeight, kWidth, CV_8UC4, first, std::size_t(pixelAddress(pm, 0, 1) - first));
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_paint_by_color_range(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        // Painting changes the work world, so without this refill later rounds would start from
        // already painted pixels.
        Scene::copy(s.picture, s.work);
        state.ResumeTiming();
        RGBColor mean{};
        benchmark::DoNotOptimize(paint_by_color_range(s.work, kFrame, kLow, kHigh, kRed, kBlack, &mean));
    }
}

void BM_cvInRangeSetTo(benchmark::State& state) {
    Scene& s = scene();
    // This view is made once; each refill through Scene::copy shows up in it because the memory is
    // the same.
    cv::Mat work = Scene::mat(s.work), inside;
    // Memory order alpha, red, green, blue; OpenCV's bounds are inclusive.
    const cv::Scalar lo(0, kLow.red + 1, kLow.green + 1, kLow.blue + 1),
        hi(255, kHigh.red - 1, kHigh.green - 1, kHigh.blue - 1);
    for (auto _ : state) {
        state.PauseTiming();
        Scene::copy(s.picture, s.work);
        state.ResumeTiming();
        cv::inRange(work, lo, hi, inside);
        // Clear everything first, then paint the matches red; the other order would erase them.
        // The range mask is already computed, so overwriting work does not affect it.
        work.setTo(cv::Scalar(255, 0, 0, 0));
        work.setTo(cv::Scalar(255, 255, 0, 0), inside);
        benchmark::DoNotOptimize(cv::countNonZero(inside));
    }
}

void BM_Red2BlueIsland(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        Scene::copy(s.mask, s.work);
        state.ResumeTiming();
        Rect body{};
        Red2BlueIsland(s.work, kFrame, &body);
        benchmark::DoNotOptimize(body);
    }
}

void BM_cvConnectedComponentsWithStats(benchmark::State& state) {
    Scene& s = scene();
    cv::Mat lit, channels[4];
    cv::split(Scene::mat(s.mask), channels);
    // Channel 1 is red in this memory order. Only full red counts as lit, and the split and
    // compare stay outside the timing.
    cv::compare(channels[1], 255, lit, cv::CMP_EQ);
    cv::Mat labels, stats, centroids;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::connectedComponentsWithStats(lit, labels, stats, centroids, 8, CV_32S));
}

// MinTime appends "/min_time:1.000" to the reported name, and ratio() adds the same suffix. Change
// the two together, or the look-up finds nothing.
BENCHMARK(BM_paint_by_color_range)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvInRangeSetTo)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Red2BlueIsland)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvConnectedComponentsWithStats)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double ratio(const RatioReporter& reporter, const char* ours, const char* theirs) {
    auto a = reporter.times.find(std::string(ours) + "/min_time:1.000");
    auto b = reporter.times.find(std::string(theirs) + "/min_time:1.000");
    // Gives 0.0 when either time is absent, for instance after a filtered run, or when the divisor
    // is zero. Otherwise 6 ms against 4 ms gives 1.50.
    return a != reporter.times.end() && b != reporter.times.end() && b->second > 0 ? a->second / b->second
                                                                                   : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Must come before the ratios are printed, since the run supplies the times they read.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("paint_by_color_range / cv::inRange + setTo: %.2f (aim <= 1.5)\n",
                ratio(reporter, "BM_paint_by_color_range", "BM_cvInRangeSetTo"));
    std::printf("Red2BlueIsland / cv::connectedComponentsWithStats: %.2f (aim <= 2)\n",
                ratio(reporter, "BM_Red2BlueIsland", "BM_cvConnectedComponentsWithStats"));
    benchmark::Shutdown();
    return 0;
}
