// The simple cell aid's search against the nearest OpenCV operator, in one run (both on one
// thread): cellAid2 of one 200 x 200 stamp picture at range 12 (the 24 x 24 places -12 .. 11 on
// both axes) in a capture whose content lies (6, -4) away, against cv::matchTemplate (TM_SQDIFF)
// + cv::minMaxLoc of the same picture over the same 24 x 24 places (its channels as 3-channel
// 8-bit). Both must find the displacement. Captures of 16 bits (the camera's worlds) and of 32
// bits; the ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/pixels/pixels.h"
#include "inspection/cellaid/simple_cell_aid.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/qd/pictures.h"
#include "platform/system/system_globals.h"

namespace {

constexpr short kSide = 300;
constexpr Rect kCell{50, 50, 250, 250}; // 200 x 200
constexpr short kRange = 12;
constexpr int kDh = 6, kDv = -4;

// A world of 4 x 4 blocks of random colours, its content moved by (dh, dv).
GWorldPtr caBoard(short depth, int dh, int dv) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, kSide, kSide};
    if (NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0) != noErr) std::abort();
    std::mt19937 rng(5);
    const int blocks = kSide / 4 + 8;
    std::vector<UInt32> colour(std::size_t(blocks * blocks));
    for (UInt32& c : colour) c = depth == 32 ? 0xFF000000u | (rng() & 0x00FFFFFFu) : rng() & 0x7FFFu;
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < kSide; ++v)
        for (int h = 0; h < kSide; ++h) {
            const int bh = (h - dh + 16) / 4, bv = (v - dv + 16) / 4;
            const UInt32 c = colour[std::size_t(bv * blocks + bh)];
            if (depth == 32)
                store32(pixelAddress(pm, h, v), c);
            else
                store16(pixelAddress(pm, h, v), UInt16(c));
        }
    return world;
}

// The red, green and blue of a world's rectangle as a 3-channel 8-bit image (5-bit channels
// scaled up).
cv::Mat caChannels(GWorldPtr w, Rect r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const bool wide = (**pm).pixelSize == 32;
    cv::Mat out(r.bottom - r.top, r.right - r.left, CV_8UC3);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt32 p = wide ? load32(pixelAddress(pm, h, v)) : load16(pixelAddress(pm, h, v));
            out.at<cv::Vec3b>(v - r.top, h - r.left) =
                wide ? cv::Vec3b(UInt8(p), UInt8(p >> 8), UInt8(p >> 16))
                     : cv::Vec3b(UInt8((p & 31) << 3), UInt8((p >> 5 & 31) << 3), UInt8((p >> 10 & 31) << 3));
        }
    return out;
}

struct CaFixture {
    explicit CaFixture(short depth)
        : taught(caBoard(depth, 0, 0)), live(caBoard(depth, kDh, kDv)), obj(newObj()) {
        (**obj).kind = 6;
        (**obj).rect = kCell;
        if (!addPic(obj, GWorld2PicHandle(taught, &kCell))) std::abort();
    }
    ~CaFixture() {
        EraseObj(obj);
        DisposeGWorld(taught);
        DisposeGWorld(live);
    }
    CaFixture(const CaFixture&) = delete;
    CaFixture& operator=(const CaFixture&) = delete;
    GWorldPtr taught, live;
    OBJ** obj;
};

void BM_Ours_CellAid2(benchmark::State& s) {
    CaFixture f(short(s.range(0)));
    for (auto _ : s) {
        long score = 0;
        benchmark::DoNotOptimize(cellAid2(f.live, f.obj, kRange, kRange, kCell, &score));
        const auto& held = q7n::cellaid::heldOffset();
        if (held.h != kDh || held.v != kDv) s.SkipWithError("cellAid2 missed the displacement");
    }
}

void BM_OpenCV_MatchTemplateSqdiff(benchmark::State& s) {
    CaFixture f(short(s.range(0)));
    // The places -range .. range - 1 on both axes: the image is the cell grown by range on the
    // top and left and by range - 1 on the bottom and right.
    const Rect area{short(kCell.top - kRange), short(kCell.left - kRange), short(kCell.bottom + kRange - 1),
                    short(kCell.right + kRange - 1)};
    const cv::Mat image = caChannels(f.live, area), templ = caChannels(f.taught, kCell);
    cv::Mat result;
    for (auto _ : s) {
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        double lo;
        cv::Point at;
        cv::minMaxLoc(result, &lo, nullptr, &at, nullptr);
        if (at.x - kRange != kDh || at.y - kRange != kDv) s.SkipWithError("matchTemplate missed");
    }
}

} // namespace

BENCHMARK(BM_Ours_CellAid2)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_MatchTemplateSqdiff)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* depth : {"16", "32"}) {
        const std::string ours = std::string("BM_Ours_CellAid2/") + depth;
        const std::string cv = std::string("BM_OpenCV_MatchTemplateSqdiff/") + depth;
        std::printf("cellAid2 / cv::matchTemplate SQDIFF (200 x 200, range 12, %s bits): %.2f (aim <= 3)\n",
                    depth, reporter.ratio(ours.c_str(), cv.c_str()));
    }
    benchmark::Shutdown();
    return 0;
}
