// The stamp debugger's trial of a stamp on its collected pictures against a plain loop over the
// same single-object judgement: 500 pictures of 200 x 200 (an inspected rectangle of 176 x 176
// with the debugger's margin) collected from one 32-bit view, each tried with the real basic
// judgement. Ours draws each picture back into the live world, judges a scratch copy of the stamp
// placed on it and keeps the tables; the plain loop copies the stamp, places it and judges it on
// the view as it stands. The ratio (ours / plain loop) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/ratio_reporter.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/params/panels/edit_filter.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/run/check_obj_one.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_life.h"
#include "platform/qd/pictures.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kPictures = 500, kBody = 176;
constexpr short kViewW = 640, kViewH = 480;
const Rect kInspected{short((kViewH - kBody) / 2), short((kViewW - kBody) / 2), short((kViewH + kBody) / 2),
                      short((kViewW + kBody) / 2)};

// A textured view: a lighter body with a pattern of its own on a noisy board.
GWorldPtr viewWorld() {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, kViewH, kViewW};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(world);
    std::mt19937 rng(7);
    for (int v = 0; v < kViewH; ++v)
        for (int h = 0; h < kViewW; ++h) {
            UInt8* p = pixelAddress(pm, h, v);
            const bool body =
                v >= kInspected.top && v < kInspected.bottom && h >= kInspected.left && h < kInspected.right;
            const int base = body ? 150 + ((h / 11 + v / 13) % 2) * 60 : 40;
            const int noise = int(rng() % 9) - 4;
            p[0] = 0;
            p[1] = UInt8(base + noise);
            p[2] = UInt8(base / 2 + noise);
            p[3] = UInt8(base / 3 + noise);
        }
    return world;
}

struct Setup {
    Setup() {
        gHasSSE = detectSSE();
        gPreH = NewHandleClear(kPrefersSize);
        iniSysConfig();
        // What the run keeps for the filter chain, made once as the run does.
        if (!gDCellPtr) iniDiffCell();
        GWorldPtr small = nullptr;
        const Rect s{0, 0, 4, 4};
        if (NewGWorld(&small, 32, &s, nullptr, nullptr, 0) != noErr) std::abort();
        Handle record = NewHandleClear(long(sizeof(OBJ)));
        filtering(small, s, nullptr, q7n::obj::asObj(record), 0);
        DisposeHandle(record);
        DisposeGWorld(small);
        q7n::inspection::registerObjectChecks();
        world = viewWorld();
        gWorld = gVDWorld = world;
        object = newObj();
        (**object).kind = kKindRECT;
        (**object).rect = kInspected;
        (**object).searchMargin = 4;
        (**object).searchMargins = 0x0404;
        PicHandle pic = getWorldPicture(world, kInspected);
        if (!pic || !addPic(object, pic)) std::abort();
        stamp = addShapeObj(object, "BENCH");
        if (!stamp) std::abort();
        panel.debuggingModeValue = 1;
        for (int i = 0; i < kPictures; ++i)
            panel.updateWorldImage("BENCH", world, kInspected, std::uint64_t(i + 1), 100, 0, 0);
        panel.selectStampRows({0});
    }

    GWorldPtr world = nullptr;
    OBJ** object = nullptr;
    OBJ** stamp = nullptr;
    q7n::params::EditFilter panel;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_Ours_CheckByStamp(benchmark::State& state) {
    Setup& s = setup();
    long ng = 0;
    for (auto _ : state) {
        ng += s.panel.checkByStamp(0.0);
        ng += s.panel.stampNameController.front().flag;
    }
    benchmark::DoNotOptimize(ng);
}
BENCHMARK(BM_Ours_CheckByStamp)->Unit(benchmark::kMillisecond);

void BM_Plain_JudgeLoop(benchmark::State& state) {
    Setup& s = setup();
    long ng = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            OBJ** copy = newDefaultObj(kObjBaseSize);
            if (!copy || !copyObj(s.stamp, copy)) std::abort();
            const Rect& r = (**copy).rect;
            q7n::boardview::OffsetObj(copy, kInspected.left - r.left, kInspected.top - r.top);
            checkObjOneBasic(gMainWin, s.world, copy);
            ng += ((**copy).flags & kObjFlagNG) ? 1 : 0;
            EraseObj(copy);
        }
    }
    benchmark::DoNotOptimize(ng);
}
BENCHMARK(BM_Plain_JudgeLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("stamp trial of 500 collected 200 x 200 pictures / plain judgement loop: %.2f (aim <= 1.2)\n",
                reporter.ratio("BM_Ours_CheckByStamp", "BM_Plain_JudgeLoop"));
    benchmark::Shutdown();
    return 0;
}
