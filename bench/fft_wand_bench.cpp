// Phase-only correlation of two 256 x 256 pictures against OpenCV's phase correlation, and the magic
// wand on a 1600 x 1200 world against a colour range plus connected components.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "imaging/iutil/magic_wand.h"
#include "imaging/numeric/fft2d.h"

namespace {

// The fixed seed makes each call return the same picture, so separate `Pair` objects measure
// identical content.
cv::Mat smoothTexture(int w, int h) {
    cv::Mat m(h, w, CV_32F);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<float>(y, x) = float(rng() % 256);
    // The blur ties neighbouring pixels together but pulls the values towards their mean; the
    // min-max stretch after it brings them back to 0..255, which the `UInt8` casts in `Pair` rely
    // on.
    cv::GaussianBlur(m, m, cv::Size(0, 0), 2.0);
    cv::normalize(m, m, 0, 255, cv::NORM_MINMAX);
    return m;
}

// Cuts two overlapping 256 x 256 windows out of one texture, so the true shift is known. Each
// window exists twice: as four-byte pixels for our correlation and as doubles for OpenCV's.
struct Pair {
    Pair() : tex(smoothTexture(300, 300)), a(256 * 256 * 4), b(256 * 256 * 4) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // `a` starts at texture column 20 and `b` at column 15: column 120 lands at x =
                // 100 in `a` and x = 105 in `b`, a shift of 5 to the right. The furthest column
                // read is 275, inside the 300.
                const auto ga = UInt8(tex.at<float>(y + 20, x + 20)),
                           gb = UInt8(tex.at<float>(y + 20, x + 15));
                // All four bytes get the same grey, so the channel order has no influence on the
                // result.
                std::memset(&a[std::size_t(y * 256 + x) * 4], ga, 4);
                std::memset(&b[std::size_t(y * 256 + x) * 4], gb, 4);
            }
        // These records only point into the vectors, which must be neither resized nor moved while
        // they are in use; 1024 is 256 pixels of 4 bytes.
        ba = vImage_Buffer{a.data(), 256, 256, 1024};
        bb = vImage_Buffer{b.data(), 256, 256, 1024};
        tex(cv::Rect(20, 20, 256, 256)).convertTo(fa, CV_64F);
        tex(cv::Rect(15, 20, 256, 256)).convertTo(fb, CV_64F);
    }
    cv::Mat tex;
    std::vector<UInt8> a, b;
    vImage_Buffer ba{}, bb{};
    cv::Mat fa, fb;
};

void BM_FFT2DComp(benchmark::State& state) {
    Pair p;
    float score = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vDSP_FFT2D_Comp(&p.ba, &p.bb, &score));
}

void BM_phaseCorrelate(benchmark::State& state) {
    Pair p;
    for (auto _ : state) benchmark::DoNotOptimize(cv::phaseCorrelate(p.fa, p.fb));
}

// A 1600 x 1200 picture of blobs of a few colours on a grey ground; the click lands on a large blob.
struct WandWorld {
    WandWorld() {
        const Rect r{0, 0, 1200, 1600};
        NewGWorld(&w, 32, &r, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(w);
        cv::Mat bgra(1200, 1600, CV_8UC4, cv::Scalar(128, 128, 128, 255));
        std::mt19937 rng(9);
        for (int i = 0; i < 400; ++i)
            cv::circle(bgra, cv::Point(int(rng() % 1600), int(rng() % 1200)), int(5 + rng() % 40),
                       i % 2 ? cv::Scalar(40, 200, 60, 255) : cv::Scalar(200, 40, 60, 255), cv::FILLED);
        // Drawn last, over x 700..899 and y 500..699, so no blob can cover the click at (800,
        // 600). Odd-numbered circles share its colour and enlarge the region where they touch it.
        cv::rectangle(bgra, cv::Rect(700, 500, 200, 200), cv::Scalar(40, 200, 60, 255), cv::FILLED);
        auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
        const auto rb = std::size_t(GetPixRowBytes(pm));
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x) {
                const auto& s = bgra.at<cv::Vec4b>(y, x);
                // Rows are stepped by the world's own row length, which may exceed 1600 * 4 bytes;
                // the copy turns OpenCV's B, G, R, A into A, R, G, B.
                UInt8* d = base + std::size_t(y) * rb + std::size_t(x) * 4;
                d[0] = 255;
                d[1] = s[2];
                d[2] = s[1];
                d[3] = s[0];
            }
        // A header over the world's memory without a copy, valid only until the destructor
        // disposes of the world.
        rgb = cv::Mat(1200, 1600, CV_8UC4, base, rb);
    }
    ~WandWorld() { DisposeGWorld(w); }
    GWorldPtr w = nullptr;
    cv::Mat rgb; // the world's own pixels (A, R, G, B)
};

void BM_MakeWandMask(benchmark::State& state) {
    WandWorld ww;
    for (auto _ : state) {
        Iutil_BufferRec mask{};
        benchmark::DoNotOptimize(MakeWandMask(ww.w, &mask, 800, 600, kMakeWandGun, 0.1f));
        Iutil_DisposeImage(&mask);
    }
}

void BM_inRangeConnectedComponents(benchmark::State& state) {
    WandWorld ww;
    cv::Mat inside, labels;
    for (auto _ : state) {
        // `at` takes row before column, so this is the pixel at x = 800, y = 600. It reads (255,
        // 60, 200, 40), giving inclusive ranges of 35..85, 175..225 and 15..65; the grey ground
        // falls outside, and the other blob colour fails on green. The first channel is left open.
        const cv::Vec4b c = ww.rgb.at<cv::Vec4b>(600, 800);
        cv::inRange(ww.rgb, cv::Scalar(0, c[1] - 25, c[2] - 25, c[3] - 25),
                    cv::Scalar(255, c[1] + 25, c[2] + 25, c[3] + 25), inside);
        benchmark::DoNotOptimize(cv::connectedComponents(inside, labels, 8, CV_32S));
    }
}

// b's content lies 5 pixels right of a's: ours must measure that; phaseCorrelate's answer on the
// same pictures (without a window against their edges) is printed beside it.
bool shiftMeasured() {
    Pair p;
    float score = 0;
    const CGPoint ours = vDSP_FFT2D_Comp(&p.ba, &p.bb, &score);
    const cv::Point2d theirs = cv::phaseCorrelate(p.fa, p.fb);
    std::printf("shift of b against a (5, 0): ours (%.3f, %.3f), phaseCorrelate (%.3f, %.3f)\n",
                double(ours.x), double(ours.y), theirs.x, theirs.y);
    // Only our result decides, within a quarter pixel on both axes.
    return std::abs(ours.x - 5.0) < 0.25 && std::abs(ours.y) < 0.25;
}

// The wand's region at the click against OpenCV's 8-connected component of the same in-range
// pixels, the one-pixel frame the wand never labels left out.
bool wandRegionMeasured() {
    WandWorld ww;
    Iutil_BufferRec mask{};
    const long count = MakeWandMask(ww.w, &mask, 800, 600, kMakeWandGun, 0.1f);
    Iutil_DisposeImage(&mask);
    const cv::Vec4b c = ww.rgb.at<cv::Vec4b>(600, 800);
    cv::Mat inside, labels, stats, centroids;
    cv::inRange(ww.rgb, cv::Scalar(0, c[1] - 25, c[2] - 25, c[3] - 25),
                cv::Scalar(255, c[1] + 25, c[2] + 25, c[3] + 25), inside);
    // Cleared before labelling, so that parts joined only through the frame count as separate here
    // too.
    inside.row(0).setTo(0);
    inside.row(inside.rows - 1).setTo(0);
    inside.col(0).setTo(0);
    inside.col(inside.cols - 1).setTo(0);
    cv::connectedComponentsWithStats(inside, labels, stats, centroids, 8, CV_32S);
    const int mine = labels.at<int>(600, 800);
    // Label 0 is the background, whose area must not pass for a region.
    return mine != 0 && count == stats.at<int>(mine, cv::CC_STAT_AREA);
}

// The library appends the minimum time to each benchmark's name, so a changed `MinTime` needs the
// same change in the names that `main` looks up.
BENCHMARK(BM_FFT2DComp)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_phaseCorrelate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MakeWandMask)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_inRangeConnectedComponents)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("vDSP_FFT2D_Comp 256 x 256 / phaseCorrelate:             %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_FFT2DComp/min_time:1.000", "BM_phaseCorrelate/min_time:1.000"));
    std::printf("our shift %s\n", shiftMeasured() ? "is the pictures' shift" : "IS NOT the pictures' shift");
    std::printf(
        "MakeWandMask 1600 x 1200 / inRange + connectedComponents: %.2f (aim <= 3)\n",
        reporter.ratio("BM_MakeWandMask/min_time:1.000", "BM_inRangeConnectedComponents/min_time:1.000"));
    std::printf("the wand's region %s OpenCV's component\n",
                wandRegionMeasured() ? "equals" : "DIFFERS FROM");
    benchmark::Shutdown();
    return 0;
}
