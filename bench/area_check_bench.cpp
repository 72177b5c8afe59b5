// The paste area check of one camera field against the nearest OpenCV pipeline, in one run: a
// 640 x 480 32-bit field with 50 grey deposits on a dark green board with camera noise.
//  - ours: the field rendered once (the first object) and the 50 area objects judged on it
//    (InspectAreaMeasure, no retries needed: every deposit is good);
//  - OpenCV: cv::inRange for the paste's grey band, cv::connectedComponentsWithStats for the
//    blocks and one cv::countNonZero per pad.
// The ratio (ours / OpenCV, aim <= 4) is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/fixed_memory.h"
#include "bench/ratio_reporter.h"
#include "camera/camera_kind.h"
#include "checks/matching/pool_jobs.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_view_port.h"
#include "inspection/run_state.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/block_finding_prefs.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

constexpr Rect kField{0, 0, 480, 640};
constexpr int kPads = 50;

Rect padOf(int k) {
    const short top = short(30 + 90 * (k / 10)), left = short(24 + 62 * (k % 10));
    return Rect{top, left, short(top + 30), short(left + 40)};
}

// The field as BGR bytes: board, deposits, noise.
cv::Mat fieldPicture() {
    cv::Mat bgr(kField.bottom, kField.right, CV_8UC3, cv::Scalar(40, 90, 30));
    for (int k = 0; k < kPads; ++k) {
        const Rect r = padOf(k);
        bgr(cv::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top)).setTo(cv::Scalar(165, 165, 165));
    }
    cv::Mat noise(bgr.size(), CV_16SC3);
    cv::randn(noise, 0, 3);
    cv::Mat out;
    bgr.convertTo(out, CV_16SC3);
    out += noise;
    out.convertTo(bgr, CV_8UC3);
    return bgr;
}

// The system as the run leaves it for the area check: a preference record with the paste words,
// the paint engine reading them, one board world that is the live frame, the IIDC camera path.
struct AreaSetUp {
    AreaSetUp() {
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        q7n::bench::fixMemory(kBudget, std::uint64_t(kBudget - (std::int64_t(1) << 40)));
        q7n::model::resetProgramState();
        gPreH = NewHandleClear(long(kPrefersSize));
        InitSolPasteParam();
        q7n::model::registerBlockFindingSettings();
        q7n::model::registerSolderPaintSettings();
        q7n::model::registerMeasureRejects();
        // The vector kernels the checks reach through their hooks, filled as start-up fills them.
        q7n::matching::registerPoolJobs();
        q7n::prefs::write<SInt32>(kPrefResolution, 200); // five board units a pixel
        isFWVideo = 1;
        NewGWorld(&board, 32, &kField, nullptr, nullptr, 0);
        gWorld = gVDWorld = board;
        bgr = fieldPicture();
        for (int v = 0; v < kField.bottom; ++v)
            for (int h = 0; h < kField.right; ++h) {
                const cv::Vec3b c = bgr.at<cv::Vec3b>(v, h);
                UInt8* p = pixelAddress(GetGWorldPixMap(board), h, v);
                p[0] = 255, p[1] = c[2], p[2] = c[1], p[3] = c[0];
            }
        for (int k = 0; k < kPads; ++k) {
            OBJ** o = newObj();
            const Rect r = padOf(k);
            (**o).kind = kKindSOLD;
            (**o).rect = r;
            (**o).moveX = 38000;
            (**o).moveY = 2000;
            RgnHandle mask = NewRgn();
            RectRgn(mask, &r);
            (**o).maskRgn = q7n::obj::toId(mask);
            UniObj** u = newUniversalHandleTypes(o, SolPasteTypeUniversal);
            SolPasteParam& p = reinterpret_cast<AreaTypeUni*>(*u)->param;
            p.baseColor16 = 0x4210;
            p.levelShift = 3;
            p.outside = 200;
            p.inside = -200;
            p.version = 0x0201;
            p.set.posDiffX = p.set.posDiffY = 20;
            p.set.shapeDiff = 50;
            objects.push_back(o);
        }
    }
    GWorldPtr board = nullptr;
    cv::Mat bgr;
    std::vector<OBJ**> objects;
};

AreaSetUp& setUp() {
    static AreaSetUp s;
    return s;
}

void BM_Ours_FieldAndJudgements(benchmark::State& s) {
    AreaSetUp& a = setUp();
    long ng = 0;
    for (auto _ : s) {
        for (OBJ** o : a.objects) (**o).inspected = 0;
        gRechekStart10 = 1;
        for (OBJ** o : a.objects) {
            (**o).ngCode = 0;
            (**o).flags &= ~UInt32(kObjFlagNG);
            InspectAreaMeasure(o, a.board);
            (**o).inspected = 1;
            ng += (**o).ngCode != 0;
        }
    }
    if (ng != 0) s.SkipWithError("a good deposit was judged NG");
}

void BM_OpenCV_InRangeComponents(benchmark::State& s) {
    const cv::Mat& bgr = setUp().bgr;
    cv::Mat mask, labels, stats, centroids;
    long total = 0;
    for (auto _ : s) {
        cv::inRange(bgr, cv::Scalar(120, 120, 120), cv::Scalar(207, 207, 207), mask);
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
        for (int k = 0; k < kPads; ++k) {
            const Rect r = padOf(k);
            total += cv::countNonZero(mask(cv::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top)));
        }
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_Ours_FieldAndJudgements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_InRangeComponents)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("area field and 50 judgements / inRange + components + 50 countNonZero: %.2f (aim <= 4)\n",
                reporter.ratio("BM_Ours_FieldAndJudgements", "BM_OpenCV_InRangeComponents"));
    benchmark::Shutdown();
    return 0;
}
