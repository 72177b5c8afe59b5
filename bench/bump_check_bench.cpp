// The bump check (simple item) of a 1520 x 1120 bump object over a 1600 x 1200 field of 300 gold
// bumps on a textured board, one bump missing: labeling_test copies the field and draws the stamp
// picture, groups both by colour and judges the groups. Against cv::inRange of the same colour box
// and cv::connectedComponentsWithStats of both images, with cv::matchTemplate of the stamp picture
// over the field's rectangle grown by 8 pixels (the position search the check's margins would
// ask for), on one thread; the ratio (ours / OpenCV) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/stampkinds/bump_check.h"
#include "imaging/pixels/pixels.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/model.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Times a bump check on two synthetic fields, a complete reference and a capture with one bump
// left out. Bumps prepares the global state, both fields and the object with its stamp picture
// once, and the two benchmarks share them through bumps(). Ours passes the captured world and the
// object to labeling_test and reads the results back from the object. The other side lays matrices
// over the same worlds and masks, labels and matches them with the same colour and range. main
// prints the quotient of the two times.
constexpr Rect kField{0, 0, 1200, 1600};
// Rect order is top, left, bottom, right, so this is 1520 wide and 1120 high. Bump centres run
// from (86, 96) to (1454, 1104) with radius 11, which keeps every bump inside it.
constexpr Rect kArray{40, 40, 1160, 1560};
constexpr int kRange = 32;
// Red, green, blue. The object's colour fields and the OpenCV bounds both derive from this and
// kRange, so the two sides look for the same colour.
const int kGold[3] = {205, 170, 90};

// Paints the noisy board first and the bumps over it. Passing -1 as missing matches no index, so
// all 300 are drawn. The noise can't leave the byte range: board values lie within 30 to 105 and
// gold within 84 to 211, so no clamping is needed.
GWorldPtr bumpField(unsigned seed, int missing) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &kField, nullptr, nullptr, 0) != noErr || !w) std::abort();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> board(-10, 10), gold(-6, 6);
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            UInt8* p = pixelAddress(pm, x, y);
            p[0] = 255, p[1] = UInt8(40 + board(rng)), p[2] = UInt8(95 + board(rng)),
            p[3] = UInt8(60 + board(rng));
        }
    int n = 0;
    for (int row = 0; row < 15; ++row)
        for (int col = 0; col < 20; ++col, ++n) {
            // The loop header still advances n, so later bumps keep their numbers. Index 137 is
            // row 6, column 17, centred at (1310, 528).
            if (n == missing) continue;
            const int cx = 86 + col * 72, cy = 96 + row * 72;
            for (int y = cy - 11; y <= cy + 11; ++y)
                for (int x = cx - 11; x <= cx + 11; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 121) {
                        UInt8* p = pixelAddress(pm, x, y);
                        for (int c = 0; c < 3; ++c) p[1 + c] = UInt8(kGold[c] + gold(rng));
                    }
        }
    return w;
}

struct Bumps {
    GWorldPtr reference = nullptr, captured = nullptr;
    OBJ** obj = nullptr;
    Bumps() {
        // The budget, preferences handle and flags are global state, put in place before the
        // worlds and the object are made.
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        gHasDOAL = 1, gHasDOAL2 = 1, gMMCBIs198_RGB = 1;
        reference = bumpField(1, -1);
        captured = bumpField(2, 137);
        obj = newObj();
        (**obj).kind = kKindCCCC;
        (**obj).rect = kArray;
        q7n::obj::set<UInt8>(obj, kObjBumpMode, q7n::stampkinds::kBumpItemSimple);
        q7n::obj::set<SInt16>(obj, kObjBumpDiameter, 400);
        q7n::obj::set<SInt16>(obj, kObjBumpMinDiameter, 300);
        q7n::obj::set<SInt16>(obj, kObjBumpRed, SInt16(kGold[0]));
        q7n::obj::set<SInt16>(obj, kObjBumpGreen, SInt16(kGold[1]));
        q7n::obj::set<SInt16>(obj, kObjBumpBlue, SInt16(kGold[2]));
        q7n::obj::set<SInt16>(obj, kObjBumpColourRange, SInt16(kRange));
        // The stamp picture is cut from the complete field, so the reference has all 300 bumps
        // while the capture has 299. A failure aborts, as there would be nothing to compare with.
        PicHandle pic = GWorld2PicHandle(reference, &kArray);
        if (!pic || !addPic(obj, pic)) std::abort();
    }
};

Bumps& bumps() {
    static Bumps b;
    return b;
}

// Borrows the world's pixels without copying. The size is fixed, so it fits only worlds made by
// bumpField.
cv::Mat matOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return cv::Mat(1200, 1600, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
}

void BM_Ours_BumpLabelingTest(benchmark::State& s) {
    Bumps& b = bumps();
    for (auto _ : s) {
        labeling_test(b.captured, b.obj);
        benchmark::DoNotOptimize((**b.obj).score);
    }
    // Both counters are read from the object after the loop, so they show what the last call left
    // there.
    s.counters["found"] = double((**b.obj).score);
    s.counters["references"] = double((**b.obj).kindWord44);
}

void BM_OpenCV_InRangeComponentsMatch(benchmark::State& s) {
    Bumps& b = bumps();
    const cv::Rect r(kArray.left, kArray.top, kArray.right - kArray.left, kArray.bottom - kArray.top);
    const cv::Mat reference = matOf(b.reference)(r), captured = matOf(b.captured);
    // Pixels are stored alpha, red, green, blue, so channel 0 accepts any alpha. Red must lie in
    // 173 to 237; the board's red never exceeds 50, so no board pixel enters the mask.
    const cv::Scalar lo(0, kGold[0] - kRange, kGold[1] - kRange, kGold[2] - kRange);
    const cv::Scalar hi(255, kGold[0] + kRange, kGold[1] + kRange, kGold[2] + kRange);
    // Growing by 8 on each side gives the matcher 17 x 17 positions. The result starts at (32, 32)
    // and is 1536 x 1136, still inside the field.
    const cv::Rect grown(r.x - 8, r.y - 8, r.width + 16, r.height + 16);
    cv::Mat refMask, capMask, labels, stats, centroids, refGrey, fieldGrey, scores;
    int found = 0;
    for (auto _ : s) {
        cv::cvtColor(reference, refGrey, cv::COLOR_BGRA2GRAY);
        cv::cvtColor(captured(grown), fieldGrey, cv::COLOR_BGRA2GRAY);
        cv::matchTemplate(fieldGrey, refGrey, scores, cv::TM_SQDIFF);
        cv::inRange(reference, lo, hi, refMask);
        cv::inRange(captured(r), lo, hi, capMask);
        cv::connectedComponentsWithStats(refMask, labels, stats, centroids, 8);
        // Reuses the label and statistics matrices of the reference pass; only the captured count
        // is kept, and it includes the background.
        found = cv::connectedComponentsWithStats(capMask, labels, stats, centroids, 8);
        benchmark::DoNotOptimize(found);
    }
    s.counters["found"] = double(found - 1);
}

} // namespace

BENCHMARK(BM_Ours_BumpLabelingTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_InRangeComponentsMatch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Limits OpenCV to the calling thread before anything is timed.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("labeling_test / cv::inRange + cv::connectedComponentsWithStats + cv::matchTemplate: %.2f "
                "(aim <= 3)\n",
                reporter.ratio("BM_Ours_BumpLabelingTest", "BM_OpenCV_InRangeComponentsMatch"));
    benchmark::Shutdown();
    return 0;
}
