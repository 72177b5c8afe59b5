// The brightness search of an object (seekObj) against the nearest OpenCV path, one thread each,
// ratio (ours / OpenCV) printed after the run: a 640 × 480 16-bit board, an 80 × 60 object whose
// picture is taken from the board 13 pixels off its place, margins of 40 pixels on every side.
// Ours draws the picture, sums it and scans every centre through its own integral image of the
// board's brightness; OpenCV is given the brightness image ready made and times cv::integral of
// the same area plus the scan of the window sums for the least difference. The playback of the
// object's picture (the toolbox's picture codec) is most of ours: a second run with an object
// without a picture (its world is only erased) times the search itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_record.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/object_marks.h"

namespace {

constexpr short kBoardW = 640, kBoardH = 480;
constexpr Rect kObjectRect{200, 280, 260, 360}; // 80 × 60
constexpr int kMargin = 40;

struct SeekBoard {
    GWorldPtr world = nullptr;
    OBJ** object = nullptr;
    cv::Mat brightness;
    explicit SeekBoard(bool withPicture = true) {
        const Rect bounds{0, 0, kBoardH, kBoardW};
        NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        std::mt19937 rng(21);
        brightness.create(kBoardH, kBoardW, CV_8U);
        for (int v = 0; v < kBoardH; ++v)
            for (int h = 0; h < kBoardW; ++h) {
                const UInt16 p = UInt16(rng() & 0x7FFF);
                store16(pixelAddress(pm, h, v), p);
                brightness.at<std::uint8_t>(v, h) =
                    std::uint8_t(((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31));
            }
        object = reinterpret_cast<OBJ**>(NewHandleClear(long(sizeof(OBJ))));
        (**object).rect = kObjectRect;
        (**object).searchMargins = UInt16(kMargin | (kMargin << 8));
        Rect from = kObjectRect;
        OffsetRect(&from, 13, -7);
        if (withPicture) q7n::obj::setPicSlot(object, 0, getWorldPicture(world, from));
        ::tvRect = Rect{0, 0, kBoardH, kBoardW};
    }
    ~SeekBoard() {
        if (PicHandle picture = q7n::obj::picSlot(object, 0)) KillPicture(picture);
        DisposeHandle(reinterpret_cast<Handle>(object));
        DisposeGWorld(world);
    }
    SeekBoard(const SeekBoard&) = delete;
    SeekBoard& operator=(const SeekBoard&) = delete;
};

void BM_Ours_SeekObj(benchmark::State& s) {
    SeekBoard board;
    for (auto _ : s) {
        SInt32 found = q7n::ui::seekObj(board.object, board.world);
        benchmark::DoNotOptimize(found);
    }
}

void BM_Ours_SeekObjWithoutPicture(benchmark::State& s) {
    SeekBoard board(false);
    for (auto _ : s) {
        SInt32 found = q7n::ui::seekObj(board.object, board.world);
        benchmark::DoNotOptimize(found);
    }
}

void BM_OpenCV_IntegralScan(benchmark::State& s) {
    SeekBoard board;
    constexpr int w = kObjectRect.right - kObjectRect.left, h = kObjectRect.bottom - kObjectRect.top;
    const cv::Rect reach(kObjectRect.left - kMargin, kObjectRect.top - kMargin, w + 2 * kMargin,
                         h + 2 * kMargin);
    const std::int64_t reference = 123456;
    cv::Mat sums;
    for (auto _ : s) {
        cv::integral(board.brightness(reach), sums, CV_32S);
        std::int64_t best = INT64_MAX;
        int found = 0;
        for (int v = 0; v + h <= reach.height; ++v) {
            const int* top = sums.ptr<int>(v);
            const int* bottom = sums.ptr<int>(v + h);
            for (int x = 0; x + w <= reach.width; ++x) {
                const std::int64_t diff =
                    std::llabs(std::int64_t(bottom[x + w] - top[x + w] - bottom[x] + top[x]) - reference);
                if (diff < best) {
                    best = diff;
                    found = (v << 16) + x;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(BM_Ours_SeekObj)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_SeekObjWithoutPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_IntegralScan)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("seekObj / cv::integral + window-sum scan: %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Ours_SeekObj", "BM_OpenCV_IntegralScan"));
    std::printf("the same without the picture's playback:   %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Ours_SeekObjWithoutPicture", "BM_OpenCV_IntegralScan"));
    return 0;
}
