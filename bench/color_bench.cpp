// The solder-bridge colour reduction and the pipette's paint pass against the nearest OpenCV
// operators, on a 1000 x 1000 32-bit picture of smooth colour gradients with a little texture, in
// one run:
//  - SolderBridge_makeDetectkImage with 20 picked colours over a full mask (blur, conversion,
//    20 comparisons) against cv::cvtColor(BGR2HLS) and 20 cv::inRange whose masks are or'ed;
//  - spuitPaintPass (rgb2hsv, one reference) against cv::cvtColor(BGR2HSV) and one cv::inRange;
// and, on a 2048 x 1088 32-bit camera frame of the same kind, on one thread:
//  - the red colour pick (PickUpColorEffect, mode 0) against cv::inRange and a masked
//    cv::bitwise_and that keeps the red pixels;
//  - the colour boost (ColorUp) against a masked cv::add of the same step.
// Both sides restore their source before each round (the detect image blurs it in place), and
// both run on up to 4 threads: ours in strips on the worker task pool, OpenCV with 4 threads.
// The ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/color/color_up.h"
#include "checks/color/pick_up_color.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_color.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kSide = 1000;
constexpr int kColours = 20;

// The per-round times of ours and of OpenCV's beside the run, and their ratio (ours / OpenCV).
void reportRatio(benchmark::State& s, std::chrono::steady_clock::duration ours,
                 std::chrono::steady_clock::duration theirs) {
    using Ms = std::chrono::duration<double, std::milli>;
    const double n = double(s.iterations());
    s.counters["ours_ms"] = Ms(ours).count() / n;
    s.counters["opencv_ms"] = Ms(theirs).count() / n;
    s.counters["ratio"] = Ms(ours).count() / std::max(Ms(theirs).count(), 1e-9);
}

std::vector<UInt32> picture() {
    std::vector<UInt32> p(std::size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            UInt32 r = UInt32((x * 255 / kSide + (x * 7 + y * 3) % 11) & 0xFF);
            UInt32 g = UInt32((y * 255 / kSide + (x * 5 + y * 13) % 9) & 0xFF);
            UInt32 b = UInt32(((x + y) * 255 / (2 * kSide) + (x * 3 + y * 7) % 13) & 0xFF);
            p[std::size_t(y) * kSide + std::size_t(x)] = 0xFFu | r << 8 | g << 16 | b << 24;
        }
    return p;
}

vImage_Buffer bufferOf(std::vector<UInt32>& p) {
    return vImage_Buffer{p.data(), kSide, kSide, std::size_t(kSide) * 4};
}

q7n::color::ColourList colours() {
    q7n::color::ColourList list;
    for (int i = 0; i < kColours; ++i)
        list.push_back({(i * 53) % 256, (i * 97 + 40) % 256, (i * 31 + 80) % 256, 10.0 + i});
    return list;
}

cv::Mat bgrOf(const std::vector<UInt32>& p) {
    cv::Mat argb(kSide, kSide, CV_8UC4, const_cast<UInt32*>(p.data()));
    cv::Mat bgr(kSide, kSide, CV_8UC3);
    const int fromTo[] = {3, 0, 2, 1, 1, 2};
    cv::mixChannels(&argb, 1, &bgr, 1, fromTo, 3);
    return bgr;
}

void BM_Ours_DetectImage(benchmark::State& s) {
    const auto original = picture();
    auto src = original;
    std::vector<UInt32> dst(src.size()), mask(src.size(), 0xFFFFFFFFu);
    vImage_Buffer sb = bufferOf(src), db = bufferOf(dst), mb = bufferOf(mask);
    const auto list = colours();
    for (auto _ : s) {
        std::memcpy(src.data(), original.data(), src.size() * 4);
        SolderBridge_makeDetectkImage(&sb, &db, &mb, list, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_OpenCV_HLSInRange(benchmark::State& s) {
    const cv::Mat original = bgrOf(picture());
    cv::Mat src = original.clone(), hls, one, all;
    for (auto _ : s) {
        original.copyTo(src);
        cv::cvtColor(src, hls, cv::COLOR_BGR2HLS);
        all = cv::Mat::zeros(kSide, kSide, CV_8U);
        for (int i = 0; i < kColours; ++i) {
            const int h = (i * 9) % 180, l = (i * 37) % 256, sat = (i * 71) % 256;
            cv::inRange(hls, cv::Scalar(h - 5, l - 20, sat - 20), cv::Scalar(h + 5, l + 20, sat + 20), one);
            cv::bitwise_or(all, one, all);
        }
        benchmark::DoNotOptimize(all.data);
    }
}

void BM_Ours_PaintPass(benchmark::State& s) {
    auto src = picture();
    std::vector<UInt32> overlay(src.size()), mask(src.size(), 0xFFFFFFFFu);
    vImage_Buffer sb = bufferOf(src), ob = bufferOf(overlay), mb = bufferOf(mask);
    const SpuitReference ref = spuitReferenceOf(120, 80, 60, nullptr);
    for (auto _ : s) {
        std::memset(overlay.data(), 0, overlay.size() * 4);
        spuitPaintPass(&sb, &mb, &ob, ref, 20, nullptr, 0x00FFFFFFu);
        benchmark::DoNotOptimize(overlay.data());
    }
}

void BM_OpenCV_HSVInRange(benchmark::State& s) {
    const cv::Mat src = bgrOf(picture());
    cv::Mat hsv, mask;
    for (auto _ : s) {
        cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV);
        cv::inRange(hsv, cv::Scalar(5, 90, 100), cv::Scalar(25, 140, 140), mask);
        benchmark::DoNotOptimize(mask.data);
    }
}

constexpr short kFrameWidth = 2048;
constexpr short kFrameHeight = 1088;

// A camera frame of smooth gradients with a little texture, in a 32-bit world whose rows are the
// same bytes as an OpenCV 4-channel matrix over them.
struct Frame {
    Frame() {
        const Rect bounds{0, 0, kFrameHeight, kFrameWidth};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        original = cv::Mat(kFrameHeight, kFrameWidth, CV_8UC4);
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x) {
                UInt8* p = original.ptr<UInt8>(y) + 4 * x;
                p[0] = 0xFF;
                p[1] = UInt8((x * 255 / kFrameWidth + (x * 7 + y * 3) % 11) & 0xFF);
                p[2] = UInt8((y * 255 / kFrameHeight + (x * 5 + y * 13) % 9) & 0xFF);
                p[3] = UInt8(((x + y) * 255 / (kFrameWidth + kFrameHeight) + (x * 3 + y * 7) % 13) & 0xFF);
            }
        pixels =
            cv::Mat(kFrameHeight, kFrameWidth, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
        restore();
    }
    ~Frame() { DisposeGWorld(world); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    void restore() { original.copyTo(pixels); }
    Rect rect() const { return Rect{0, 0, kFrameHeight, kFrameWidth}; }

    GWorldPtr world = nullptr;
    cv::Mat original, pixels;
};

void BM_Ours_PickRed(benchmark::State& s) {
    Frame f;
    for (auto _ : s) {
        f.restore();
        PickUpColorEffect(f.world, f.rect(), 0, 0, 0);
        benchmark::DoNotOptimize(f.pixels.data);
    }
}

void BM_OpenCV_InRangeAnd(benchmark::State& s) {
    Frame f;
    cv::Mat mask, kept = cv::Mat::zeros(kFrameHeight, kFrameWidth, CV_8UC4);
    cv::setNumThreads(1);
    for (auto _ : s) {
        f.restore();
        // Channels A, R, G, B: red above both others' ceiling.
        cv::inRange(f.pixels, cv::Scalar(0, 128, 0, 0), cv::Scalar(255, 255, 100, 100), mask);
        kept.setTo(cv::Scalar::all(0));
        cv::bitwise_and(f.pixels, f.pixels, kept, mask);
        benchmark::DoNotOptimize(kept.data);
    }
    cv::setNumThreads(4);
}

void BM_Ours_ColorUp(benchmark::State& s) {
    Frame f;
    for (auto _ : s) {
        f.restore();
        ColorUp(f.world, f.rect(), 2, 2, 2);
        benchmark::DoNotOptimize(f.pixels.data);
    }
}

void BM_OpenCV_MaskedAdd(benchmark::State& s) {
    Frame f;
    cv::Mat mask;
    cv::inRange(f.pixels, cv::Scalar(0, 128, 0, 0), cv::Scalar(255, 255, 100, 100), mask);
    cv::setNumThreads(1);
    for (auto _ : s) {
        f.restore();
        cv::add(f.pixels, cv::Scalar(0, 16, 0, 0), f.pixels, mask);
        benchmark::DoNotOptimize(f.pixels.data);
    }
    cv::setNumThreads(4);
}

BENCHMARK(BM_Ours_DetectImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_HLSInRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_PaintPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_HSVInRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_PickRed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_InRangeAnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ColorUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MaskedAdd)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Four threads on both sides: the colour passes use at most 4 strips.
    cv::setNumThreads(4);
    q7n::tasks::setScheduledProcessors(4);
    OpenMPTasks();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "SolderBridge_makeDetectkImage (20 colours) / cvtColor(BGR2HLS) + 20 inRange:   %.2f (aim <= 2)\n",
        reporter.ratio("BM_Ours_DetectImage", "BM_OpenCV_HLSInRange"));
    std::printf("spuitPaintPass / cvtColor(BGR2HSV) + inRange:   %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_PaintPass", "BM_OpenCV_HSVInRange"));
    std::printf("PickUpColorEffect (mode 0, 2048 x 1088) / inRange + bitwise_and:   %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_PickRed", "BM_OpenCV_InRangeAnd"));
    std::printf("ColorUp (2048 x 1088) / masked add:   %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_ColorUp", "BM_OpenCV_MaskedAdd"));
    StopMPTasks();
    benchmark::Shutdown();
    return 0;
}

// paintSpuitColors with 20 picked colours over a 1000 x 1000 world (the worker task pool's bands)
// against cv::cvtColor(BGR2HLS) and 20 cv::inRange whose masks are or'ed, on the same picture. Both
// are timed within each round, so that the ratio (ours / OpenCV, aim <= 2) is printed beside the
// run as its counter "ratio".
#include <algorithm>
#include <chrono>

#include "checks/color/pool_jobs.h"
#include "checks/color/scratch_points.h"
#include "platform/toolbox/quickdraw.h"

namespace {

void BM_Scratch_PaintSpuitColors_vs_HLSInRange(benchmark::State& s) {
    q7n::color::registerPoolJobs();
    const auto pixels = picture();
    const Rect r{0, 0, kSide, kSide};
    GWorldPtr src = nullptr, dst = nullptr;
    if (NewGWorld(&src, 32, &r, nullptr, nullptr, 0) != noErr ||
        NewGWorld(&dst, 32, &r, nullptr, nullptr, 0) != noErr) {
        s.SkipWithError("no worlds");
        return;
    }
    PixMapHandle sp = GetGWorldPixMap(src), dp = GetGWorldPixMap(dst);
    for (int v = 0; v < kSide; ++v)
        std::memcpy(pixelAddress(sp, 0, v), pixels.data() + std::size_t(v) * kSide, std::size_t(kSide) * 4);
    q7n::color::SpuitPoints points;
    for (const auto& c : colours())
        points.push_back({0, 0, UInt8(c.red), UInt8(c.green), UInt8(c.blue), SInt16(*c.group), 0});
    const cv::Mat bgr = bgrOf(pixels);
    cv::Mat hls, one, all;
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    for (auto _ : s) {
        for (int v = 0; v < kSide; ++v) std::memset(pixelAddress(dp, 0, v), 0xFF, std::size_t(kSide) * 4);
        const auto t0 = Clock::now();
        paintSpuitColors(points, src, dst, r);
        const auto t1 = Clock::now();
        cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS);
        all = cv::Mat::zeros(kSide, kSide, CV_8U);
        for (int i = 0; i < kColours; ++i) {
            const int h = (i * 9) % 180, l = (i * 37) % 256, sat = (i * 71) % 256;
            cv::inRange(hls, cv::Scalar(h - 5, l - 20, sat - 20), cv::Scalar(h + 5, l + 20, sat + 20), one);
            cv::bitwise_or(all, one, all);
        }
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(all.data);
    }
    reportRatio(s, ours, theirs);
    DisposeGWorld(src);
    DisposeGWorld(dst);
}

BENCHMARK(BM_Scratch_PaintSpuitColors_vs_HLSInRange)->Unit(benchmark::kMillisecond);

} // namespace

// PaintColorHSV, the colour-extraction marking of one picked colour over a 1000 x 1000 trap (the
// worker task pool's strips), against cv::cvtColor(BGR2HSV) and one cv::inRange on the same
// picture. Both are timed within each round (the mask is made white again outside the timing), so
// that the ratio (ours / OpenCV, aim <= 1.5) is printed beside the run as its counter "ratio".
#include "checks/color/colour_extraction.h"

namespace {

void BM_ColourExtraction_PaintColorHSV_vs_HSVInRange(benchmark::State& s) {
    q7n::color::registerPoolJobs();
    auto pixels = picture();
    std::vector<UInt32> mask(pixels.size());
    vImage_Buffer sb = bufferOf(pixels), mb = bufferOf(mask);
    const ColourBounds b = colourBoundsOf(colourSpuitFromPick(120, 80, 60, 20, q7n::cex::kModeColour));
    const Rect all{0, 0, kSide, kSide};
    const cv::Mat bgr = bgrOf(pixels);
    cv::Mat hsv, marked;
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    for (auto _ : s) {
        std::fill(mask.begin(), mask.end(), 0xFFFFFFFFu);
        const auto t0 = Clock::now();
        PaintColorHSV(&sb, &mb, all, b.hue, b.saturation, b.brightness, b.hueTolerance, b.saturationTolerance,
                      b.brightnessTolerance, 0x00FFFFFFu);
        const auto t1 = Clock::now();
        cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
        cv::inRange(hsv, cv::Scalar(5, 90, 100), cv::Scalar(25, 140, 140), marked);
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(mask.data());
        benchmark::DoNotOptimize(marked.data);
    }
    reportRatio(s, ours, theirs);
}

BENCHMARK(BM_ColourExtraction_PaintColorHSV_vs_HSVInRange)->Unit(benchmark::kMillisecond);

} // namespace

// ColorCode_PaintColorHSV, the colour-code settings panel's preview pass of one hue, saturation
// and lightness window over a 1000 x 1000 picture (the worker task pool's strips), against
// cv::cvtColor(BGR2HLS) and one cv::inRange on the same picture. Both are timed within each round
// (the destination is cleared outside the timing), so that the ratio (ours / OpenCV, aim <= 1.5) is
// printed beside the run as its counter "ratio".
#include "checks/color/colour_code_hist.h"

namespace {

void BM_ColourCode_PaintColorHSV_vs_HLSInRange(benchmark::State& s) {
    q7n::color::registerPoolJobs();
    auto pixels = picture();
    std::vector<UInt32> marks(pixels.size());
    vImage_Buffer sb = bufferOf(pixels), mb = bufferOf(marks);
    const Rect all{0, 0, kSide, kSide};
    const cv::Mat bgr = bgrOf(pixels);
    cv::Mat hls, marked;
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    for (auto _ : s) {
        std::fill(marks.begin(), marks.end(), 0u);
        const auto t0 = Clock::now();
        ColorCode_PaintColorHSV(&sb, &mb, all, 0, 0, 0, 100, 250, 0.1f, 0.5f, 0.2f, 0.8f,
                                q7n::color::kColourCodePreviewColour);
        const auto t1 = Clock::now();
        cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS);
        cv::inRange(hls, cv::Scalar(50, 51, 26), cv::Scalar(125, 204, 128), marked);
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
        benchmark::DoNotOptimize(marks.data());
        benchmark::DoNotOptimize(marked.data);
    }
    reportRatio(s, ours, theirs);
}

BENCHMARK(BM_ColourCode_PaintColorHSV_vs_HLSInRange)->Unit(benchmark::kMillisecond);

} // namespace
