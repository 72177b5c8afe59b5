// The SlitWidth check's colour method over a 400 x 200 object: the seed found at the centre, the
// slit of the picked colour filled and every column's extent measured, on a textured board crossed
// by a green slit. The working copy is restored from the captured picture before every run, as the
// check makes its own. Against cv::calcHist of the same rectangle and cv::reduce of it to one row,
// both on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/stampkinds/slit_width_check.h"
#include "imaging/pixels/pixels.h"
#include "model/model.h"
#include "model/objects/slit_width_fields.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Times the check and the OpenCV pair on one shared picture with a known answer, a horizontal
// green band 40 rows high. scene() builds the picture, a scratch world of the same shape and the
// slit object on its first call; both benchmarks start from that picture, so their times can be
// divided. Ours overwrites the scratch world on each iteration, while OpenCV reads the picture in
// place. The ratio is asked for only after the run, when the reporter has received the times.
constexpr short kWidth = 400, kHeight = 200;
// Rows 80 to 119 are slit, so the centre row, 100, where the seed is looked for, lies inside it.
constexpr int kSlitTop = 80, kSlitRows = 40;

struct SlitScene {
    GWorldPtr picture = nullptr, work = nullptr;
    OBJ** obj = nullptr;
    std::size_t bytes = 0;
    SlitScene() {
        // The shift is done in 64 bits because 1 << 40 does not fit an int.
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        q7n::prefs::write<SInt32>(kPrefResolution, 1000);
        const Rect bounds{0, 0, kHeight, kWidth};
        if (NewGWorld(&picture, 32, &bounds, nullptr, nullptr, 0) != noErr || !picture) std::abort();
        if (NewGWorld(&work, 32, &bounds, nullptr, nullptr, 0) != noErr || !work) std::abort();
        // The fixed seed gives the same texture on every start, so runs can be compared.
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> n(-10, 10);
        PixMapHandle pm = GetGWorldPixMap(picture);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                const bool slit = y >= kSlitTop && y < kSlitTop + kSlitRows;
                p[0] = 255;
                // With noise of -10 to 10 no byte wraps, and slit and board stay apart in each
                // channel: red 30-50 against 140-160, green 160-180 against 125-145, blue 60-80
                // against 85-105.
                p[1] = UInt8((slit ? 40 : 150) + n(rng));
                p[2] = UInt8((slit ? 170 : 135) + n(rng));
                p[3] = UInt8((slit ? 70 : 95) + n(rng));
            }
        // Counted in row bytes, so any row padding is copied too; this relies on both worlds
        // having the same depth and bounds.
        bytes = std::size_t(GetPixRowBytes(pm)) * std::size_t(kHeight);
        obj = newObj();
        (**obj).rect = bounds;
        (**obj).kind = kKindSLIT;
        namespace sl = q7n::obj::slit;
        // The limits 30 and 50 bracket the drawn height of 40 rows.
        q7n::obj::set<SInt16>(obj, sl::kMin, 30);
        q7n::obj::set<SInt16>(obj, sl::kMax, 50);
        q7n::obj::set<SInt8>(obj, sl::kSpuitP, 10);
        // The picked colour is the slit's base colour before noise; change it together with the
        // pixel loop above.
        q7n::obj::set<SInt16>(obj, sl::kSpuitRed, 40);
        q7n::obj::set<SInt16>(obj, sl::kSpuitGreen, 170);
        q7n::obj::set<SInt16>(obj, sl::kSpuitBlue, 70);
        q7n::obj::set<UInt16>(obj, sl::kOptions, sl::kLPF | sl::kRCut);
    }
};
SlitScene& scene() {
    static SlitScene s;
    return s;
}

void BM_Ours_SlitWidthScanning(benchmark::State& s) {
    SlitScene& sc = scene();
    void* to = GetPixBaseAddr(GetGWorldPixMap(sc.work));
    const void* from = GetPixBaseAddr(GetGWorldPixMap(sc.picture));
    double width = 0;
    for (auto _ : s) {
        // The restore is inside the timed loop, so its cost counts as ours.
        std::memcpy(to, from, sc.bytes);
        long narrow = 0, large = 0;
        float narrowest = 123456790.0f, largest = 0;
        const Boolean ng = CheckSlitWidth_Scanning(nullptr, sc.work, sc.obj, 0, &width, &narrow, &large,
                                                   &narrowest, &largest);
        benchmark::DoNotOptimize(ng);
    }
    // Shows the last run's width, a quick check that the slit was really measured.
    s.counters["width"] = width;
}

void BM_OpenCV_CalcHistReduce(benchmark::State& s) {
    SlitScene& sc = scene();
    PixMapHandle pm = GetGWorldPixMap(sc.picture);
    // Wraps the world's pixels without copying; the row bytes are passed as the step so that
    // padding is skipped.
    const cv::Mat picture(kHeight, kWidth, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    cv::Mat hist, row;
    // Channel 0 is the constant alpha byte and is left out.
    const int channels[] = {1, 2, 3};
    // 32 bins over 0 to 256 are 8 levels wide, so green 170 falls in bin 21.
    const int sizes[] = {32, 32, 32};
    const float range[] = {0, 256};
    const float* ranges[] = {range, range, range};
    for (auto _ : s) {
        cv::calcHist(&picture, 1, channels, cv::Mat(), hist, 3, sizes, ranges);
        // Sums need 32 bits: a column of 200 bytes can reach 200 x 255 = 51,000.
        cv::reduce(picture, row, 0, cv::REDUCE_SUM, CV_32S);
        benchmark::DoNotOptimize(hist.data);
        benchmark::DoNotOptimize(row.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_SlitWidthScanning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_CalcHistReduce)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "CheckSlitWidth_Scanning / cv::calcHist + cv::reduce of the 400 x 200 rectangle:   %.2f (aim <= 3)\n",
        reporter.ratio("BM_Ours_SlitWidthScanning", "BM_OpenCV_CalcHistReduce"));
    benchmark::Shutdown();
    return 0;
}
