// The solder-ball check's image work on a 1600 x 1200 field with 40 balls among copper traces:
// findSolderBalls (pixel classes, ring and centre groups, highlight blobs and the three passes,
// from fresh copies of the main-light and highlight images) against the OpenCV operators nearest
// to its work: two cv::inRange (ring and centre colours of the side image), two
// cv::connectedComponentsWithStats (8-connected) and cv::findContours on the ring mask. The ratio
// (ours / OpenCV) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

#include "checks/matching/filters.h"
#include "checks/measure/solder_ball_check.h"

namespace {

// Draws a synthetic board under two lights and times the ball finder and the OpenCV operators on
// it. Each benchmark builds its own Field, but the fixed random seed makes the two identical. The
// finder takes 32-bit buffers, so Argb converts the pictures once, and the timed loop only
// restores working copies from untouched ones; the OpenCV side reads the RGB side image directly.
// Each benchmark reports what it found in a counter, and main divides the two times after the run.
constexpr int kWidth = 1600, kHeight = 1200;

struct Field {
    cv::Mat main, side; // RGB
    Field()
        : main(kHeight, kWidth, CV_8UC3, cv::Scalar(40, 92, 52)),
          side(kHeight, kWidth, CV_8UC3, cv::Scalar(22, 40, 28)) {
        cv::RNG rng(21);
        for (int i = 0; i < 30; ++i) {
            const cv::Point a(rng.uniform(0, kWidth), rng.uniform(0, kHeight));
            const cv::Point b(rng.uniform(0, kWidth), rng.uniform(0, kHeight));
            // The upper bound is exclusive, so widths run from 3 to 8. The same ends and width are
            // drawn in both images, which keeps the traces aligned.
            const int w = rng.uniform(3, 9);
            cv::line(main, a, b, cv::Scalar(150, 122, 62), w);
            cv::line(side, a, b, cv::Scalar(48, 40, 24), w);
        }
        for (int i = 0; i < 40; ++i) {
            // Eight columns by five rows: centres run from (40, 60) to (1370, 940), far enough
            // apart that balls of at most 50 pixels never touch.
            const cv::Point c(40 + (i % 8) * 190, 60 + (i / 8) * 220);
            // Diameters cycle through 20, 30, 40 and 50.
            const int d = 20 + (i % 4) * 10, r = d / 2;
            cv::circle(main, c, r, cv::Scalar(84, 84, 86), cv::FILLED);
            cv::circle(main, c, int(r * 0.75), cv::Scalar(112, 112, 114), cv::FILLED);
            cv::circle(main, c, std::max(2, int(d * 0.15)), cv::Scalar(252, 252, 250), cv::FILLED);
            cv::circle(side, c, r, cv::Scalar(205, 62, 50), cv::FILLED);
            // For d = 50 the red disc has radius 25 and the blue centre 15, leaving a red ring
            // about 10 pixels wide.
            cv::circle(side, c, int(d * 0.3), cv::Scalar(64, 72, 196), cv::FILLED);
        }
        for (cv::Mat* m : {&main, &side}) {
            cv::GaussianBlur(*m, *m, cv::Size(0, 0), 0.6);
            // Noise of -4 to 4 is added in signed 16 bits, because 8 bits could hold neither its
            // negative values nor a sum above 255; the conversion back saturates, so 252 + 4
            // becomes 255.
            cv::Mat noise(m->size(), CV_16SC3), wide;
            rng.fill(noise, cv::RNG::UNIFORM, -4, 5);
            m->convertTo(wide, CV_16SC3);
            wide += noise;
            wide.convertTo(*m, CV_8UC3);
        }
    }
};

// A 32-bit buffer (bytes A, R, G, B) holding the picture.
struct Argb {
    std::vector<UInt8> bytes;
    // Points into bytes, so it is valid only while they live; a copied Argb would still view the
    // source's pixels.
    vImage_Buffer b{};
    explicit Argb(const cv::Mat& rgb) : bytes(std::size_t(rgb.total()) * 4) {
        b = vImage_Buffer{bytes.data(), vImagePixelCount(rgb.rows), vImagePixelCount(rgb.cols),
                          std::size_t(rgb.cols) * 4};
        cv::Mat argb(rgb.rows, rgb.cols, CV_8UC4, bytes.data());
        // Sets alpha to 255 first; the channel pairs below move R, G and B to bytes 1 to 3 and
        // leave byte 0 alone.
        argb.setTo(cv::Scalar(255, 0, 0, 0));
        const int pairs[] = {0, 1, 1, 2, 2, 3};
        cv::mixChannels(&rgb, 1, &argb, 1, pairs, 3);
    }
};

q7n::measure::SlblParams params() {
    q7n::measure::SlblParams p;
    // The drawn diameters, 20 to 50, lie between dMin and dMax.
    p.dMax = 60;
    p.dMin = 7;
    p.dCentre = 54;
    p.wChip = 30;
    p.ringFactor = 2.0;
    p.centreFactor = 1.0;
    p.whiteLevel = 128;
    p.circularityMin = 0.4;
    p.ringRatioMin = 0.5;
    p.centreRatioMin = 0.15;
    p.edgeMin = 0.03125;
    p.highlightMode = 0;
    return p;
}

void BM_SloderBallCheck(benchmark::State& state) {
    const Field f;
    const Argb main(f.main), side(f.side);
    Argb a(f.main), b(f.side), h(f.main), e(f.main);
    // The edge image is made once, outside the timing, and handed to each run without being
    // restored.
    vImageEdge(&e.b, 111);
    const q7n::measure::SlblParams p = params();
    std::size_t found = 0;
    for (auto _ : state) {
        // All buffers are packed at four bytes a pixel, so one flat copy restores each. The three
        // copies are part of the measured time.
        std::memcpy(a.bytes.data(), main.bytes.data(), a.bytes.size());
        std::memcpy(b.bytes.data(), side.bytes.data(), b.bytes.size());
        std::memcpy(h.bytes.data(), main.bytes.data(), h.bytes.size());
        found = q7n::measure::findSolderBalls(a.b, b.b, h.b, e.b, nullptr, p, false, false, nullptr, nullptr)
                    .size();
        benchmark::DoNotOptimize(found);
    }
    // The count from the last run, to be compared with the 40 balls drawn.
    state.counters["balls"] = double(found);
}

void BM_cvInRangeComponentsContours(benchmark::State& state) {
    const Field f;
    cv::Mat ring, centre, labels, stats, centroids;
    std::size_t n = 0;
    for (auto _ : state) {
        // The ring colour (205, 62, 50) passes this range and the centre colour (64, 72, 196) the
        // next; board and traces stay below 120 in both red and blue, so they pass neither.
        cv::inRange(f.side, cv::Scalar(120, 0, 0), cv::Scalar(255, 100, 100), ring);
        cv::inRange(f.side, cv::Scalar(0, 0, 120), cv::Scalar(100, 100, 255), centre);
        // The returned count includes the background label. One ring and one centre for each of
        // the 40 balls would give 41 + 41 + 40 = 122 groups with the contours.
        n = std::size_t(cv::connectedComponentsWithStats(ring, labels, stats, centroids, 8));
        n += std::size_t(cv::connectedComponentsWithStats(centre, labels, stats, centroids, 8));
        std::vector<std::vector<cv::Point>> contours;
        // Only outer contours are taken, so the hole in a ring adds none.
        cv::findContours(ring, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        n += contours.size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["groups"] = double(n);
}

// MinTime adds "/min_time:1.000" to the reported name, and main looks the times up under that full
// name; change both together.
BENCHMARK(BM_SloderBallCheck)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvInRangeComponentsContours)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "SloderBallCheck / (2 cv::inRange + 2 cv::connectedComponentsWithStats + cv::findContours): %.2f "
        "(aim <= 4)\n",
        reporter.ratio("BM_SloderBallCheck/min_time:1.000", "BM_cvInRangeComponentsContours/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
