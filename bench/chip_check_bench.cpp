// The chip check against the nearest OpenCV operators, in one run (both sides on one thread):
// CheckChipParts of a 200 x 100 chip (two bright electrodes, a dark body, solder fillets on a
// board-green ground) in a 640 x 480 32-bit field, taught at its place and found 5 pixels away,
// against cv::matchTemplate(TM_CCOEFF_NORMED) + cv::minMaxLoc of the chip's picture over the same
// search area (the default margins of 8 pixels) plus cv::mean of the five regions at the found
// place. The ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/chip/chip.h"
#include "imaging/imaging.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kFieldW = 640, kFieldH = 480;
// Where the chip lies in the field, and where it was taught (5 pixels to the left, 3 lower).
const Rect kChipAt{190, 220, 290, 420};
const Rect kTaught{193, 215, 293, 415};
// The five regions along the chip, relative to its rectangle: fillets, electrodes, body.
const Rect kRegions[5] = {
    {10, 0, 90, 20}, {15, 20, 85, 60}, {15, 60, 85, 140}, {15, 140, 85, 180}, {10, 180, 90, 200}};

void ccbPaint(PixMapHandle pm, Rect r, UInt8 red, UInt8 green, UInt8 blue) {
    for (int v = r.top; v < r.bottom; ++v) {
        auto* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = r.left; h < r.right; ++h) {
            row[4 * h] = 255;
            row[4 * h + 1] = red;
            row[4 * h + 2] = green;
            row[4 * h + 3] = blue;
        }
    }
}

// The field: a board-green ground with a little noise, the chip drawn at kChipAt.
GWorldPtr ccbField() {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, kFieldH, kFieldW};
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(world);
    ccbPaint(pm, bounds, 40, 110, 60);
    const UInt8 colours[5][3] = {
        {170, 170, 150}, {230, 230, 220}, {35, 35, 40}, {230, 230, 220}, {170, 170, 150}};
    for (int j = 0; j < 5; ++j) {
        Rect r = kRegions[j];
        OffsetRect(&r, kChipAt.left, kChipAt.top);
        ccbPaint(pm, r, colours[j][0], colours[j][1], colours[j][2]);
    }
    std::mt19937 rng(3);
    for (int v = 0; v < kFieldH; ++v) {
        auto* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kFieldW; ++h)
            for (int k = 1; k < 4; ++k)
                row[4 * h + k] = UInt8(std::clamp(int(row[4 * h + k]) + int(rng() % 7) - 3, 0, 255));
    }
    return world;
}

PicHandle ccbPicture(GWorldPtr world, Rect at) {
    const q7n::qd::SavedGWorld saved(world);
    PicHandle p = OpenPicture(&at);
    ClosePicture();
    return p;
}

cv::Mat ccbMat(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    cv::Mat argb(b.bottom - b.top, b.right - b.left, CV_8UC4, GetPixBaseAddr(pm),
                 std::size_t(GetPixRowBytes(pm)));
    cv::Mat rgb;
    const int fromTo[] = {1, 0, 2, 1, 3, 2};
    rgb.create(argb.rows, argb.cols, CV_8UC3);
    cv::mixChannels(&argb, 1, &rgb, 1, fromTo, 3);
    return rgb;
}

// The chip object as the editor leaves it: a picture of the chip and the record learned from the
// field at the chip's place.
struct ChipBench {
    ChipBench() : world(ccbField()), obj(newDefaultObj(kObjBaseSize)) {
        // The field is the camera frame and the object is judged on it (zoomed): the measurement
        // reads the frame through GetTargetWorld.
        gVDWorld = world;
        (**obj).kind = kKindCHIP;
        (**obj).flags |= kObjFlagZoomed;
        (**obj).rect = kChipAt;
        if (!addPic(obj, ccbPicture(world, kChipAt))) std::abort();
        Chip learned{};
        initChipParam(&learned);
        vImage_Buffer image{nullptr, 0, 0, 0};
        const bool measured = GetTargetVimage(obj, (**obj).worldNo, &image) && image.data &&
                              makeChipParam(obj, &image, &learned) == 1;
        std::free(image.data);
        if (!measured) std::abort();
        UniObj** att = reinterpret_cast<UniObj**>(NewHandleClear(Size(kUniHeaderSize + sizeof(Chip))));
        if (!att) std::abort();
        (**att).type = kChipDataTypeUniversal;
        std::memcpy(reinterpret_cast<char*>(*att) + kUniHeaderSize, &learned, sizeof learned);
        addUniversalHandleTypes(obj, att);
        (**obj).rect = kTaught;

        image3 = ccbMat(world);
        templ3 = image3(cv::Rect(kChipAt.left, kChipAt.top, 200, 100)).clone();
        iniDiffCell();
    }
    ~ChipBench() {
        gVDWorld = nullptr;
        EraseObj(obj);
        DisposeGWorld(world);
    }
    GWorldPtr world;
    OBJ** obj;
    cv::Mat image3, templ3;
};

ChipBench& ccbFixture() {
    static ChipBench f;
    return f;
}

void BM_Ours_CheckChipParts(benchmark::State& s) {
    ChipBench& f = ccbFixture();
    bool passed = true;
    for (auto _ : s) {
        const Boolean good = CheckChipParts(nullptr, f.world, f.obj, 0);
        passed = passed && good;
        benchmark::DoNotOptimize(good);
    }
    const auto found = q7n::obj::chipFoundOffsetOf(f.obj);
    if (found.h != kChipAt.left - kTaught.left || found.v != kChipAt.top - kTaught.top)
        s.SkipWithError("the chip was not found at its place");
    else if (!passed)
        s.SkipWithError("the chip was not measured and judged good");
}

void BM_OpenCV_MatchTemplatePlusMeans(benchmark::State& s) {
    ChipBench& f = ccbFixture();
    const cv::Rect area(kTaught.left - 8, kTaught.top - 8, 200 + 16, 100 + 16);
    for (auto _ : s) {
        cv::Mat score;
        cv::matchTemplate(f.image3(area), f.templ3, score, cv::TM_CCOEFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(score, nullptr, nullptr, nullptr, &best);
        for (const Rect& r : kRegions) {
            const cv::Rect region(area.x + best.x + r.left, area.y + best.y + r.top, r.right - r.left,
                                  r.bottom - r.top);
            benchmark::DoNotOptimize(cv::mean(f.image3(region)));
        }
    }
}

} // namespace

BENCHMARK(BM_Ours_CheckChipParts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV_MatchTemplatePlusMeans)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "CheckChipParts / cv::matchTemplate CCOEFF_NORMED + 5 x cv::mean (200 x 100 chip): %.2f (aim <= 4)\n",
        reporter.ratio("BM_Ours_CheckChipParts", "BM_OpenCV_MatchTemplatePlusMeans"));
    benchmark::Shutdown();
    return 0;
}
