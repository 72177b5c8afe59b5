// The trial loop of the basic judgement against OpenCV on the same images: 500 objects of 64 x 64
// on one 32-bit board, each tried against three pictures at the nine positions of one pass (no
// picture matches, so every trial is made), against cv::absdiff of each trial's area plus cv::sum
// of each of its 8 x 8 cells. Both sides on one thread. The ratio (ours / OpenCV) is printed
// after the run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/check_basic_trials.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Times two ways of comparing a grid of objects on a random board with three random pictures. Both
// benchmarks take the board and pictures from images(), which builds them once, and find each
// object through objectRect. Ours hands whole objects to runTrials with one cell layout shared by
// all of them; the other walks pictures, offsets and cells itself through matrices that view()
// lays over the same pixels. main sets the process-wide switches first, then runs both and prints
// their quotient.
constexpr int kObjects = 500, kColumns = 25, kSize = 64, kCell = 8;
// Four pixels of margin surround every object, so a trial moved by one pixel still lies on the
// board. The width is 25 * 68 + 4 = 1704 and the height 20 * 68 + 4 = 1364.
constexpr short kBoardW = kColumns * (kSize + 4) + 4, kBoardH = (kObjects / kColumns) * (kSize + 4) + 4;

// The fixed seed gives the same pixels in every run. One 32-bit draw fills three colour bytes; its
// top eight bits go unused and byte 0 stays zero.
GWorldPtr randomWorld(short w, short h, unsigned seed) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, h, w};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(world);
    std::mt19937 rng(seed);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            UInt8* p = pixelAddress(pm, x, v);
            const UInt32 c = rng();
            p[0] = 0;
            p[1] = UInt8(c);
            p[2] = UInt8(c >> 8);
            p[3] = UInt8(c >> 16);
        }
    return world;
}

// The matrix borrows the world's pixels and frees nothing, so the world must outlive it. Passing
// rowBytes as the step keeps rows aligned even when they are padded.
cv::Mat view(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    return cv::Mat(b.bottom - b.top, b.right - b.left, CV_8UC4, (**pm).baseAddr,
                   std::size_t((**pm).rowBytes));
}

// Object 26 is in column 1 of row 1, so its left and top are both 4 + 68 = 72. Rect takes top
// before left.
Rect objectRect(int i) {
    const short left = short(4 + (i % kColumns) * (kSize + 4)), top = short(4 + (i / kColumns) * (kSize + 4));
    return Rect{top, left, short(top + kSize), short(left + kSize)};
}

struct Images {
    Images() : board(randomWorld(kBoardW, kBoardH, 1)) {
        for (unsigned k = 0; k < 3; ++k) pictures[k] = randomWorld(kSize, kSize, 10 + k);
    }
    ~Images() {
        DisposeGWorld(board);
        for (GWorldPtr p : pictures) DisposeGWorld(p);
    }
    GWorldPtr board;
    std::array<GWorldPtr, 3> pictures{};
};

Images& images() {
    static Images i;
    return i;
}

void BM_Ours_TrialLoop(benchmark::State& state) {
    Images& im = images();
    DiffCell* cells = newDiffCell();
    q7n::inspection::layoutSquare(cells, Rect{0, 0, kSize, kSize}, kCell, 0);
    q7n::inspection::basic::TrialSettings s;
    s.passMark = 80;
    s.passes = 1;
    s.colour = {3000, 5000, 10};
    long ng = 0;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            // Built afresh for each object, so no state from one object's trials reaches the next.
            std::array<q7n::inspection::basic::TrialPicture, 3> pics{};
            for (int k = 0; k < 3; ++k) pics[std::size_t(k)].world = im.pictures[std::size_t(k)];
            ng += !q7n::inspection::basic::runTrials(im.board, objectRect(i), pics, cells, s).good;
        }
    }
    benchmark::DoNotOptimize(ng);
    disposeDCell(cells);
}
BENCHMARK(BM_Ours_TrialLoop)->Unit(benchmark::kMillisecond);

void BM_OpenCV_AbsdiffSumPerCell(benchmark::State& state) {
    Images& im = images();
    const cv::Mat board = view(im.board);
    std::array<cv::Mat, 3> pics;
    for (int k = 0; k < 3; ++k) pics[std::size_t(k)] = view(im.pictures[std::size_t(k)]);
    // Each pair is x then y: the centre, then its eight neighbours.
    constexpr int kOffsets[9][2] = {{0, 0}, {0, -1}, {1, -1}, {1, 0},  {1, 1},
                                    {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    cv::Mat diff;
    double total = 0;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            const Rect r = objectRect(i);
            for (const cv::Mat& pic : pics)
                for (const auto& o : kOffsets) {
                    cv::absdiff(pic, board(cv::Rect(r.left + o[0], r.top + o[1], kSize, kSize)), diff);
                    // Each difference is cut into 8 x 8 = 64 cells, and only channel 1 of each sum
                    // is kept.
                    for (int v = 0; v < kSize; v += kCell)
                        for (int h = 0; h < kSize; h += kCell)
                            total += cv::sum(diff(cv::Rect(h, v, kCell, kCell)))[1];
                }
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_OpenCV_AbsdiffSumPerCell)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the benchmarks run, so that the whole measurement sees one setting.
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions exactly, ours first, since the quotient is
    // looked up by name.
    std::printf(
        "basic trial loop / cv::absdiff + cv::sum per cell (500 x 64 x 64, 3 pictures): %.2f (aim <= 2)\n",
        reporter.ratio("BM_Ours_TrialLoop", "BM_OpenCV_AbsdiffSumPerCell"));
    benchmark::Shutdown();
    return 0;
}
