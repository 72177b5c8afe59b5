// Blob labelling of a bump image against OpenCV's connected components, and storing a 5 MP world
// in the image cache against copying its pixels into a new block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/labelling/labelling.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1200;

// 20 x 15 = 300 bumps of radius 12 on a dark board with a little texture below the threshold.
struct BumpImage {
    // Must stay declared before buffer, whose initialiser takes the address of these pixels.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(std::size_t(kWidth) * kHeight * 4);
    // vImage_Buffer lists data, height, width, row bytes, so the height comes first.
    vImage_Buffer buffer{pixels.data(), kHeight, kWidth, std::size_t(kWidth) * 4};
    BumpImage() {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
                p[0] = 255;
                // The texture runs from 0 to 89, below the limit of 127: x = 10, y = 5 gives 135 %
                // 90 = 45.
                p[1] = p[2] = p[3] = static_cast<unsigned char>((x * 7 + y * 13) % 90);
                // Each 80 x 80 cell has its bump in the middle: x = 100 falls in the second
                // column, with centre 120. Neighbouring bumps end at 52 and start at 108, so they
                // never touch and stay separate blobs.
                const int cx = 40 + (x / 80) * 80, cy = 40 + (y / 80) * 80;
                const int dx = x - cx, dy = y - cy;
                // 144 is the radius 12 squared, which saves a square root.
                if (dx * dx + dy * dy <= 144) p[1] = p[2] = p[3] = 230;
            }
    }
};

const BumpImage& bumps() {
    static const BumpImage image;
    return image;
}

void BM_labeling(benchmark::State& state) {
    BumpImage work = bumps();
    std::size_t found = 0;
    for (auto _ : state) {
        auto list = labeling(&work.buffer, nullptr, 127, nullptr, nullptr, 450, 4);
        // The count is shown beside the time as a check that the two labellers found the same
        // number of blobs; the picture holds 300 bumps.
        found = list.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["blobs"] = double(found);
}

void BM_cvConnectedComponentsWithStats(benchmark::State& state) {
    // The matrix only wraps the shared pixels. The cast is needed because the constructor takes a
    // non-const pointer; cv::split just reads them.
    cv::Mat argb(kHeight, kWidth, CV_8UC4, const_cast<unsigned char*>(bumps().pixels.data()));
    std::vector<cv::Mat> ch;
    cv::split(argb, ch);
    // Channel 0 is left out: alpha is 255 everywhere and would lift every pixel over the
    // threshold.
    cv::Mat brightest = cv::max(cv::max(ch[1], ch[2]), ch[3]);
    cv::Mat binary;
    // THRESH_BINARY keeps values strictly above the limit, so 126 lets 127 and up through, in line
    // with the 127 given to labeling. All this preparation is outside the timed loop.
    cv::threshold(brightest, binary, 126, 255, cv::THRESH_BINARY);
    cv::Mat labels, stats, centroids;
    int n = 0;
    for (auto _ : state) {
        n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(n);
    }
    // OpenCV counts the background as label 0, so one is taken off.
    state.counters["blobs"] = double(n - 1);
}

// A 5 MP 32-bit world cached on one object.
constexpr short kWorldWidth = 2592, kWorldHeight = 1944;
// An object record with one picture.
OBJ** objectHandle() {
    // Made once and kept until the process ends. NewHandleClear zeroes the record, so picNum is
    // the only field set here.
    static Handle h = [] {
        Handle record = NewHandleClear(long(sizeof(OBJ)));
        (**reinterpret_cast<OBJ**>(record)).picNum = 1;
        return record;
    }();
    return reinterpret_cast<OBJ**>(h);
}

void BM_ResistCacheWorld(benchmark::State& state) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, kWorldHeight, kWorldWidth};
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    // Writing rowBytes times height covers any row padding and touches the whole block before
    // timing starts.
    std::memset(GetPixBaseAddr(GetGWorldPixMap(world)), 0x5A,
                std::size_t(GetPixRowBytes(GetGWorldPixMap(world))) * kWorldHeight);
    OBJ** obj = objectHandle();
    // The store of a judgement that missed: the object's cache deleted, a new empty one made and
    // filled (one block alive at a time, as in the copy it is compared with).
    for (auto _ : state) {
        disposeExpHandle(obj);
        GetCacheWorld(obj, nullptr);
        benchmark::DoNotOptimize(ResistCacheWorld(obj, world, 0, 1, 0));
    }
    // The library may call this function several times while it settles the iteration count, and
    // the object record is shared between those calls. Deleting the last pass's cache leaves
    // nothing behind for the next call.
    disposeExpHandle(obj);
    DisposeGWorld(world);
}

void BM_memcpyIntoNewBlock(benchmark::State& state) {
    // 2592 x 4 x 1944 is 20,155,392 bytes, the pixels without any row padding.
    const std::size_t bytes = std::size_t(kWorldWidth) * 4 * kWorldHeight;
    std::vector<unsigned char> source(bytes, 0x5A);
    for (auto _ : state) {
        // The block is new in each pass, so the time includes allocation, release and the cost of
        // first touching fresh memory.
        void* block = std::calloc(1, bytes);
        std::memcpy(block, source.data(), bytes);
        benchmark::DoNotOptimize(std::as_const(block));
        std::free(block);
    }
}

void BM_memcpyIntoExistingBlock(benchmark::State& state) {
    const std::size_t bytes = std::size_t(kWorldWidth) * 4 * kWorldHeight;
    // target is already written once here, so the loop measures the bare copy with no allocation.
    std::vector<unsigned char> source(bytes, 0x5A), target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
}

BENCHMARK(BM_labeling)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvConnectedComponentsWithStats)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResistCacheWorld)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_memcpyIntoNewBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_memcpyIntoExistingBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "labeling / cv::connectedComponentsWithStats: %.2f (aim <= 3)\n",
        reporter.ratio("BM_labeling/min_time:1.000", "BM_cvConnectedComponentsWithStats/min_time:1.000"));
    std::printf("ResistCacheWorld / memcpy into a new block: %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_ResistCacheWorld/min_time:1.000", "BM_memcpyIntoNewBlock/min_time:1.000"));
    // Has no aim because the two sides differ in kind: the store makes a new cache each pass,
    // while this copy reuses its block.
    std::printf(
        "ResistCacheWorld / memcpy into an existing block: %.2f\n",
        reporter.ratio("BM_ResistCacheWorld/min_time:1.000", "BM_memcpyIntoExistingBlock/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
