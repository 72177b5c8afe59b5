// The automatic paste's four-orientation search of a 64 x 48 stamp picture over a 2048 x 1536
// board image, ours (the four turns matched on four threads) against four cv::matchTemplate
// (TM_CCOEFF_NORMED) of the turned picture one after the other, in one run. The ratio (ours /
// OpenCV) is printed after the run; on four cores the threads should bring it to 0.6 or below.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "bench/ratio_reporter.h"
#include "teach/auto_paste_match.h"

namespace {

using namespace q7n::teach;

constexpr int kWidth = 2048, kHeight = 1536, kStampW = 64, kStampH = 48;

// Painting order matters: one seeded generator feeds the whole constructor, so another loop order
// gives other noise. The BGR copies come last because they take the pixels as they stand.
struct Scene {
    OwnedArgb image{kWidth, kHeight};
    OwnedArgb picture{kStampW, kStampH};
    cv::Mat imageBgr, pictureBgr;
    Scene() {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-8, 8);
        // Writes alpha, red, green, blue in byte order and steps rows by rowBytes, so padded rows
        // are handled. The base colours lie between 40 and 235 and the noise adds at most 8 either
        // way, so values stay within 32 to 243 and the clamp matters only if the colours change.
        auto paint = [&](vImage_Buffer& b, int x, int y, int r, int g, int bl) {
            auto* p = static_cast<std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
            p[0] = 255;
            p[1] = std::uint8_t(std::clamp(r + noise(rng), 0, 255));
            p[2] = std::uint8_t(std::clamp(g + noise(rng), 0, 255));
            p[3] = std::uint8_t(std::clamp(bl + noise(rng), 0, 255));
        };
        // The dot sits off centre at (12, 16), so a half turn moves it to (51, 31) and the two
        // orientations differ.
        auto part = [](int x, int y, int& r, int& g, int& b) {
            const bool pad = (y < 8 || y >= kStampH - 8) && (x % 8) < 4;
            const bool dot = (x - 12) * (x - 12) + (y - 16) * (y - 16) < 16;
            r = g = b = 50;
            if (pad) r = 210, g = 205, b = 190;
            if (dot) r = g = b = 235;
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) paint(image.b, x, y, 40, 110, 60);
        // Parts on a grid, every other one turned by a half.
        for (int cy = 100; cy + kStampH < kHeight; cy += 200)
            for (int cx = 100; cx + kStampW < kWidth; cx += 250)
                for (int y = 0; y < kStampH; ++y)
                    for (int x = 0; x < kStampW; ++x) {
                        int r, g, b;
                        // Stepping cx by 250 adds 5 to the quotient and flips the parity; stepping
                        // cy by 200 adds 4 and keeps it. So whole columns alternate: cx 100 is
                        // upright, cx 350 half turned. The grid is 8 by 7, giving 28 parts of each
                        // kind and none at a quarter turn.
                        const bool half = ((cx + cy) / 50) % 2;
                        // Mirroring both coordinates makes the half turn: cell (0, 0) takes the
                        // colour of (63, 47).
                        part(half ? kStampW - 1 - x : x, half ? kStampH - 1 - y : y, r, g, b);
                        paint(image.b, cx + x, cy + y, r, g, b);
                    }
        for (int y = 0; y < kStampH; ++y)
            for (int x = 0; x < kStampW; ++x) {
                int r, g, b;
                part(x, y, r, g, b);
                // The stamp draws fresh noise, so it matches no part on the board exactly.
                paint(picture.b, x, y, r, g, b);
            }
        imageBgr = bgr(image.b);
        pictureBgr = bgr(picture.b);
    }
    static cv::Mat bgr(const vImage_Buffer& b) {
        cv::Mat out(int(b.height), int(b.width), CV_8UC3);
        for (int y = 0; y < out.rows; ++y) {
            const auto* p = static_cast<const std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes;
            // Alpha is dropped and the three colour bytes are reversed into OpenCV's BGR order.
            for (int x = 0; x < out.cols; ++x)
                out.at<cv::Vec3b>(y, x) = cv::Vec3b(p[4 * x + 3], p[4 * x + 2], p[4 * x + 1]);
        }
        return out;
    }
};

Scene& scene() {
    // Built on the first call, which both benchmarks make before their timed loops, so painting is
    // never measured.
    static Scene s;
    return s;
}

void BM_Ours_FourTurns(benchmark::State& s) {
    Scene& sc = scene();
    long found = 0;
    for (auto _ : s) {
        // A new result for each round keeps finds from adding up; its construction is part of the
        // measured time.
        FourTurnFinds finds;
        searchFourTurns(sc.picture.b, sc.image.b, 0.7f, finds);
        found = finds.counts[0] + finds.counts[1] + finds.counts[2] + finds.counts[3];
        benchmark::DoNotOptimize(finds.points.data());
    }
    s.counters["finds"] = double(found);
}

void BM_OpenCV_FourTurns(benchmark::State& s) {
    Scene& sc = scene();
    for (auto _ : s) {
        for (int r = 0; r < 4; ++r) {
            cv::Mat turned = sc.pictureBgr;
            // A quarter turn makes the 64 x 48 stamp 48 x 64, so the score map becomes 2001 x 1473
            // instead of 1985 x 1489.
            if (r == 1) cv::rotate(sc.pictureBgr, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            if (r == 2) cv::rotate(sc.pictureBgr, turned, cv::ROTATE_180);
            if (r == 3) cv::rotate(sc.pictureBgr, turned, cv::ROTATE_90_CLOCKWISE);
            cv::Mat blurred;
            // Sigma 0 lets OpenCV derive it from the kernel size. The blur is timed along with the
            // match.
            cv::GaussianBlur(turned, blurred, cv::Size(3, 3), 0);
            cv::Mat result;
            cv::matchTemplate(sc.imageBgr, blurred, result, cv::TM_CCOEFF_NORMED);
            benchmark::DoNotOptimize(result.data);
        }
    }
}

} // namespace

BENCHMARK(BM_Ours_FourTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_FourTurns)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must equal the registered functions' names; they carry no min_time suffix because
    // no MinTime is set above.
    std::printf(
        "four-orientation search of a 64 x 48 stamp over 2048 x 1536, ours / OpenCV: %.2f (aim <= 0.6)\n",
        reporter.ratio("BM_Ours_FourTurns", "BM_OpenCV_FourTurns"));
    benchmark::Shutdown();
    return 0;
}
