// The global view's marks against the nearest OpenCV operator, in one run: one Draw2View of a
// 1280 x 960 picture (16 x 12 camera fields reduced to 80 x 80 cells) over 20,000 NG objects of the
// global side, each a 10 x 10 circle stroked 2 points wide, anti-aliased, against cv::circle
// (radius 5, thickness 2, LINE_AA) of 20,000 circles at the same centres on a cv::Mat of the same
// size. The marks come from the per-object cache, as when the board view repaints.
// The ratio (ours / reference) is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/frame_colors.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/result_drawing.h"
#include "files/program_records.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using namespace q7n::globalview;

constexpr long kColumns = 16, kRows = 12;
constexpr short kCell = 80;
constexpr Rect kPicture{0, 0, short(kCell* kRows), short(kCell* kColumns)};
constexpr int kObjects = 20000;

struct Board {
    GWorldPtr side = nullptr;
    GlobalViewCanvas canvas;
    std::vector<cv::Point> centres;

    Board() {
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        q7n::prefs::write<SInt32>(kPrefResolution, 500);
        q7n::boardview::iniFrameColor();
        gSide = kSideA;
        GlobalView& v = gGView[0];
        v = GlobalView{};
        v.viewRect = kPicture;
        v.cellRect = Rect{0, 0, kCell, kCell};
        v.startX = 1000;
        v.startY = 2000;
        v.columns = kColumns;
        v.rows = kRows;
        v.stepX = SInt32(q7n::boardview::pixelToReal(640L));
        v.stepY = SInt32(q7n::boardview::pixelToReal(480L));
        v.scale = double(kCell) / v.stepX;
        v.depth = 16;
        v.labelFlags = kGlobalViewLabelFlags;
        NewGWorld(&side, 16, &kPicture, nullptr, nullptr, 0);
        PixMap& pm = **GetGWorldPixMap(side);
        for (long i = 0; i < long(pm.rowBytes) * kPicture.bottom; ++i)
            reinterpret_cast<unsigned char*>(pm.baseAddr)[i] = static_cast<unsigned char>((i * 131) & 0x7F);
        v.world = gvWorldId(side);
        // The objects in a 200 x 100 lattice over the board, each in the middle of its camera field.
        const long spanX = v.stepX * kColumns, spanY = v.stepY * kRows;
        for (int i = 0; i < kObjects; ++i) {
            OBJ** o = gObj[0] == nullptr ? newObj(&gObj[0]) : appendObj(getTailObj(0L));
            (**o).kind = kKindRECT;
            (**o).rect = Rect{232, 310, 248, 330};
            (**o).moveX = SInt32(v.startX + (i % 200) * spanX / 200 - v.stepX / 2);
            (**o).moveY = SInt32(v.startY + (i / 200) * spanY / 100 - v.stepY / 2);
            (**o).flags |= kObjFlagNG;
            (**o).inspected = 1;
        }
        if (CopyToGlobalSide() != 0) std::abort();
        setGloba1RectUpdate();
        canvas.pictureRect = kPicture;
        canvas.zoom = PictureZoom{1.0, kPicture};
        canvas.stopOnClick = false;
        const DrawnView first = Draw2View(canvas);
        if (!first.drawn || first.marks != kObjects) std::abort();
        CGImageRelease(first.image);
        for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = q7n::obj::next(o)) {
            const Rect& m = (**o).viewRect;
            centres.emplace_back((m.left + m.right) / 2, (m.top + m.bottom) / 2);
        }
    }
};

Board& board() {
    static Board b;
    return b;
}

void BM_Draw2ViewMarks(benchmark::State& state) {
    Board& b = board();
    for (auto _ : state) {
        const DrawnView d = Draw2View(b.canvas);
        CGImageRelease(d.image);
        benchmark::DoNotOptimize(d.marks);
        benchmark::ClobberMemory();
    }
}

void BM_cvCircles(benchmark::State& state) {
    Board& b = board();
    cv::Mat picture(kPicture.bottom, kPicture.right, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    for (auto _ : state) {
        for (const cv::Point& c : b.centres)
            cv::circle(picture, c, 5, cv::Scalar(0, 0, 255, 255), 2, cv::LINE_AA);
        benchmark::DoNotOptimize(picture.data);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Draw2ViewMarks)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_cvCircles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Draw2View of 20,000 marks / cv::circle x 20,000: %.2f (aim <= 3)\n",
                reporter.ratio("BM_Draw2ViewMarks/min_time:1.000", "BM_cvCircles/min_time:1.000"));
    benchmark::Shutdown();
    return 0;
}
