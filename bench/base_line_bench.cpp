// The base line and the matching offset, each against the nearest OpenCV operators on the same
// pixels, on one thread; the ratios (ours / OpenCV) are printed after the run.
//  - findBaseLine on a 640 x 200 search area (a tape edge under a textured board, camera noise):
//    the edge filter, the row profile and the row choice, against cv::Sobel across the rows
//    reduced to one column by cv::reduce (aim <= 2). Each round starts from a fresh copy, as the
//    check copies the area before every search.
//  - getPatternMatchingOffset of a 64 x 64 object searched in its rectangle grown by 48 pixels
//    (160 x 160), against cv::matchTemplate (squared differences) + cv::minMaxLoc (aim <= 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/measure/base_line.h"
#include "imaging/pixels/pixels.h"
#include "imaging/vimage/bands_impl.h"
#include "model/model.h"
#include "platform/qd/pictures.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

namespace bl = q7n::obj::baseline;

constexpr short kLineW = 640, kLineH = 200;
constexpr int kTapeRow = 120;
constexpr short kSearchSide = 160, kPart = 64, kMargin = 48;

UInt8 noisy(std::mt19937& rng, std::normal_distribution<double>& noise, int v) {
    return UInt8(std::clamp(int(v + noise(rng)), 0, 255));
}

struct BaseLineScene {
    std::vector<UInt8> pixels;
    cv::Mat grey;
    vImage_Buffer work{};
    OBJ** obj = nullptr;
    BaseLineScene() {
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0, 4);
        pixels.resize(std::size_t(kLineW) * kLineH * 4);
        grey.create(kLineH, kLineW, CV_8UC1);
        for (int y = 0; y < kLineH; ++y)
            for (int x = 0; x < kLineW; ++x) {
                UInt8* p = &pixels[(std::size_t(y) * kLineW + std::size_t(x)) * 4];
                const int base = y < kTapeRow ? 50 + ((x / 8 + y / 8) % 2) * 10 : 190;
                p[0] = 255;
                p[1] = noisy(rng, noise, base);
                p[2] = noisy(rng, noise, base);
                p[3] = noisy(rng, noise, base);
                grey.at<UInt8>(y, x) = p[2];
            }
        work.width = kLineW;
        work.height = kLineH;
        work.rowBytes = std::size_t(kLineW) * 4;
        work.data = std::malloc(pixels.size());
        obj = newObj();
        (**obj).rect = Rect{0, 270, 60, 370};
        bl::setWord(obj, bl::kMinimumLightness, 10);
    }
};
BaseLineScene& lineScene() {
    static BaseLineScene s;
    return s;
}

struct MatchScene {
    GWorldPtr world = nullptr;
    OBJ** obj = nullptr;
    cv::Mat search, templ;
    MatchScene() {
        lineScene();
        const Rect bounds{0, 0, kSearchSide, kSearchSide};
        if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) std::abort();
        std::mt19937 rng(9);
        std::normal_distribution<double> noise(0, 3);
        PixMapHandle pm = GetGWorldPixMap(world);
        search.create(kSearchSide, kSearchSide, CV_8UC4);
        for (int y = 0; y < kSearchSide; ++y)
            for (int x = 0; x < kSearchSide; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                const UInt32 block = std::mt19937(unsigned(y / 4 * 64 + x / 4))();
                p[0] = 255;
                for (int c = 1; c < 4; ++c) p[c] = noisy(rng, noise, int((block >> (8 * c)) & 0xFF));
                std::memcpy(search.ptr<UInt8>(y, x), p, 4);
            }
        // The part lies 5 pixels right and 3 down from where it was taught.
        const Rect taught{kMargin, kMargin, kMargin + kPart, kMargin + kPart};
        Rect found = taught;
        OffsetRect(&found, 5, 3);
        obj = newObj();
        (**obj).rect = taught;
        PicHandle picture = getWorldPicture(world, found);
        if (!picture || !addPic(obj, picture)) std::abort();
        templ = search(cv::Rect(found.left, found.top, kPart, kPart)).clone();
    }
};
MatchScene& matchScene() {
    static MatchScene s;
    return s;
}

void BM_Ours_FindBaseLine(benchmark::State& s) {
    BaseLineScene& sc = lineScene();
    const Rect S{0, 0, kLineH, kLineW};
    double row = 0;
    for (auto _ : s) {
        std::memcpy(sc.work.data, sc.pixels.data(), sc.pixels.size());
        float strength = 0;
        row = findBaseLine(sc.obj, (**sc.obj).rect, &sc.work, S, &strength);
        benchmark::DoNotOptimize(row);
    }
    if (row < kTapeRow - 2 || row > kTapeRow + 1) s.SkipWithError("the tape edge was not found");
}

void BM_OpenCV_SobelReduce(benchmark::State& s) {
    BaseLineScene& sc = lineScene();
    cv::Mat bgra(kLineH, kLineW, CV_8UC4), edges, profile;
    for (auto _ : s) {
        std::memcpy(bgra.data, sc.pixels.data(), sc.pixels.size());
        cv::Sobel(bgra, edges, CV_16S, 0, 1, 3);
        cv::Mat magnitude = cv::abs(edges);
        cv::reduce(magnitude.reshape(1, kLineH), profile, 1, cv::REDUCE_SUM, CV_32F);
        cv::Point best;
        cv::minMaxLoc(profile, nullptr, nullptr, nullptr, &best);
        benchmark::DoNotOptimize(best);
    }
}

void BM_Ours_PatternMatchingOffset(benchmark::State& s) {
    MatchScene& sc = matchScene();
    long offset = 0;
    for (auto _ : s) {
        offset = getPatternMatchingOffset(sc.world, sc.obj, kMargin);
        benchmark::DoNotOptimize(offset);
    }
    if (offset != ((5L << 16) | 3)) s.SkipWithError("the part was not found");
}

void BM_OpenCV_MatchTemplate(benchmark::State& s) {
    MatchScene& sc = matchScene();
    cv::Mat scores;
    for (auto _ : s) {
        cv::matchTemplate(sc.search, sc.templ, scores, cv::TM_SQDIFF);
        cv::Point best;
        cv::minMaxLoc(scores, nullptr, nullptr, &best, nullptr);
        benchmark::DoNotOptimize(best);
    }
}

BENCHMARK(BM_Ours_FindBaseLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_SobelReduce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_PatternMatchingOffset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_MatchTemplate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Both sides on one thread: the convolution bands and OpenCV's own threads.
    q7n::vimage::setBandTaskCount(1);
    cv::setNumThreads(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("findBaseLine 640 x 200 / cv::Sobel + cv::reduce: %.2f (aim <= 2)\n",
                reporter.ratio("BM_Ours_FindBaseLine", "BM_OpenCV_SobelReduce"));
    std::printf("getPatternMatchingOffset 64 x 64 in 160 x 160 / cv::matchTemplate + cv::minMaxLoc: %.2f "
                "(aim <= 1.5)\n",
                reporter.ratio("BM_Ours_PatternMatchingOffset", "BM_OpenCV_MatchTemplate"));
    benchmark::Shutdown();
    return 0;
}
