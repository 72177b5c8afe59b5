// The path check against the bare OpenCV search it is built on, in one run:
//  - PathCheck of a path whose 200 x 200 reference image (cut as the editor cuts it) is searched
//    in a 240 x 240 area (search margin 20) of a 400 x 400 board picture moved by 3 pixels:
//    reading the reference, binarising and blurring both, the correlation search and the 4-cell
//    grid comparison of the found place;
//  - cv::matchTemplate (TM_CCOEFF_NORMED) and cv::minMaxLoc of the same reference in the same
//    240 x 240 area, both as 3-channel 8-bit images made before the timing.
// The ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/stampkinds/path_check.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/formats/argb_images.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/system/system_globals.h"

namespace {

using namespace q7n;
using namespace q7n::stampkinds;

constexpr long kSide = 400, kCanvas = 420, kMove = 3;
constexpr int kMargin = 20;
constexpr NSRect kFrame{{0, 0}, {float(kSide), float(kSide)}};
// 200 x 200 pixels in the middle of the picture.
constexpr NSRect kLogical{{25, 25}, {50, 50}};

// A board-like canvas: green solder mask with noise, tracks, and pads scattered by a seeded
// generator.
std::vector<std::uint8_t> boardCanvas() {
    std::vector<std::uint8_t> px(std::size_t(kCanvas * kCanvas) * 4);
    unsigned state = 7;
    const auto next = [&](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    const auto set = [&](long x, long y, int r, int g, int b) {
        std::uint8_t* p = px.data() + std::size_t(y * kCanvas + x) * 4;
        p[0] = 255, p[1] = std::uint8_t(std::clamp(r, 0, 255)), p[2] = std::uint8_t(std::clamp(g, 0, 255)),
        p[3] = std::uint8_t(std::clamp(b, 0, 255));
    };
    for (long y = 0; y < kCanvas; ++y)
        for (long x = 0; x < kCanvas; ++x) {
            const int n = int(next(17)) - 8;
            set(x, y, 30 + n, 105 + n, 45 + n);
        }
    for (int t = 0; t < 35; ++t) {
        const long at = long(next(kCanvas)), from = long(next(kCanvas)), length = 40 + long(next(160));
        const bool across = next(2) == 0;
        for (long i = from; i < std::min(kCanvas, from + length); ++i)
            for (long w = at; w < std::min(kCanvas, at + 3); ++w)
                across ? set(i, w, 120, 160, 70) : set(w, i, 120, 160, 70);
    }
    for (int k = 0; k < 350; ++k) {
        const long x0 = long(next(kCanvas)), y0 = long(next(kCanvas)), w = 4 + long(next(16)),
                   h = 4 + long(next(16));
        for (long y = y0; y < std::min(kCanvas, y0 + h); ++y)
            for (long x = x0; x < std::min(kCanvas, x0 + w); ++x) set(x, y, 210, 210, 200);
    }
    return px;
}

struct Board {
    std::vector<std::uint8_t> pixels;
    vImage_Buffer buffer;
    Board(const std::vector<std::uint8_t>& canvas, long dx, long dy)
        : pixels(std::size_t(kSide * kSide) * 4), buffer{pixels.data(), vImagePixelCount(kSide),
                                                         vImagePixelCount(kSide), std::size_t(kSide) * 4} {
        for (long y = 0; y < kSide; ++y)
            std::memcpy(pixels.data() + std::size_t(y * kSide) * 4,
                        canvas.data() + std::size_t((y + 10 - dy) * kCanvas + 10 - dx) * 4,
                        std::size_t(kSide) * 4);
    }
};

struct Fixture {
    std::vector<std::uint8_t> canvas = boardCanvas();
    Board reference{canvas, 0, 0}, moved{canvas, kMove, kMove};
    plist::Dict path;
    Fixture() {
        path[kPathRect] = rectValue(kLogical);
        path[kPathTool] = kPathToolRect;
        path[kPathSearch] = kMargin;
        path[kPathMatchLimit] = 0.0;
        if (!setLocalImage(path, vImage2NSImage(&reference.buffer), 0, 0).done) std::abort();
    }
};

cv::Mat bgrOf(const vImage_Buffer& b) {
    const cv::Mat argb(int(b.height), int(b.width), CV_8UC4, b.data, b.rowBytes);
    cv::Mat bgr;
    // A, R, G, B bytes: blue is byte 3, green 2, red 1.
    const int fromTo[] = {3, 0, 2, 1, 1, 2};
    bgr.create(argb.rows, argb.cols, CV_8UC3);
    cv::mixChannels(&argb, 1, &bgr, 1, fromTo, 3);
    return bgr;
}

void BM_Ours_PathCheck(benchmark::State& s) {
    Fixture f;
    for (auto _ : s) {
        const int ng = PathCheck(f.path, kFrame, &f.moved.buffer, 0);
        if (ng != 0) s.SkipWithError("the moved board was not found");
        benchmark::DoNotOptimize(ng);
    }
    const NSPoint off = pathPointValue(f.path, kPathOffPt).value_or(NSPoint{0, 0});
    if (std::lround(off.x * kSide / 100) != kMove || std::lround(off.y * kSide / 100) != kMove)
        s.SkipWithError("the board was found at the wrong place");
}

void BM_OpenCV_MatchTemplate(benchmark::State& s) {
    Fixture f;
    vImage_Buffer templ{nullptr, 0, 0, 0}, area{nullptr, 0, 0, 0};
    if (!vimDataToBuffer(*vimDatasData(f.path, 0), &templ)) std::abort();
    const Rect place = NSRect2Rect(logical2Rect(f.path, kFrame), float(kSide));
    const Rect grown{short(place.top - kMargin), short(place.left - kMargin), short(place.bottom + kMargin),
                     short(place.right + kMargin)};
    if (!vimage2vimage(&f.moved.buffer, &area, grown)) std::abort();
    const cv::Mat t = bgrOf(templ), a = bgrOf(area);
    cv::Mat result;
    for (auto _ : s) {
        cv::matchTemplate(a, t, result, cv::TM_CCOEFF_NORMED);
        double best;
        cv::Point at;
        cv::minMaxLoc(result, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(at);
    }
    std::free(templ.data);
    std::free(area.data);
}

} // namespace

BENCHMARK(BM_Ours_PathCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MatchTemplate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    // Both sides on one thread, so that the ratio compares the work.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("PathCheck / cv::matchTemplate CCOEFF_NORMED + minMaxLoc: %.2f (aim <= 1.3)\n",
                reporter.ratio("BM_Ours_PathCheck", "BM_OpenCV_MatchTemplate"));
    benchmark::Shutdown();
    return 0;
}
