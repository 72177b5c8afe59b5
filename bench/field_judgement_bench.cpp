// The judgement of one camera field: 100 RECT and OVAL objects on a generated 2448 x 2048 (5 MP)
// 32-bit field, taught on one board and judged on the same board lying 2 pixels off, through
// the field's loop (its objects computed ahead on the worker pool where it has tasks, then each
// finished in turn through checkObjects, the run's per-object judgement), against an
// OpenCV-only pipeline over the same objects and images: per object cv::matchTemplate
// (TM_CCOEFF_NORMED) of the taught picture over the search area, cv::absdiff at the best place,
// cv::threshold and cv::connectedComponentsWithStats as the blob count. Ours on one task and
// through the worker pool of four, OpenCV on one thread; the ratios (ours / OpenCV on one, four
// tasks / one) are printed after the run, then every object's verdict is compared with the OpenCV
// pipeline's, and its verdict, code and score on four tasks with those on one (the program fails
// when one differs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_state.h"
#include "model/model.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/system/memory_budget.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr short kFieldW = 2448, kFieldH = 2048;
constexpr int kColumns = 10, kRows = 10;
constexpr int kShift = 2;  // the judged board lies this many pixels right and down
constexpr int kMargin = 8; // the OpenCV search area around each object

// A texture of 2 x 2 blocks without a period, so that no shift of a part looks like another.
bool textured(int h, int v) {
    const unsigned x = unsigned(h / 2) * 73856093u ^ unsigned(v / 2) * 19349663u;
    return ((x * 2654435761u) >> 13) & 1;
}

cv::Mat matOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = (**pm).bounds;
    return cv::Mat(b.bottom - b.top, b.right - b.left, CV_8UC4, (**pm).baseAddr,
                   std::size_t((**pm).rowBytes));
}

struct Part {
    Rect rect; // the object's frame
    bool oval;
};

// The parts on a 10 x 10 grid, sizes from 40 x 30 to 76 x 57.
std::vector<Part> parts() {
    std::vector<Part> out;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int w = 40 + (i * 7) % 37, h = 30 + (i * 5) % 28;
        const int cx = kFieldW / kColumns * (i % kColumns) + kFieldW / kColumns / 2;
        const int cy = kFieldH / kRows * (i / kColumns) + kFieldH / kRows / 2;
        out.push_back(
            {Rect{short(cy - h / 2), short(cx - w / 2), short(cy + h / 2), short(cx + w / 2)}, i % 2 == 1});
    }
    return out;
}

// The field: grey laminate, each part a textured body (a rectangle, or an ellipse) inside its
// frame, the whole drawn `offset` pixels right and down.
GWorldPtr field(const std::vector<Part>& ps, int offset) {
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, kFieldH, kFieldW};
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr || !w) std::abort();
    cv::Mat m = matOf(w);
    m.setTo(cv::Scalar(0, 90, 110, 80));
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const Rect& r = ps[i].rect;
        const int w4 = (r.right - r.left) - 8, h4 = (r.bottom - r.top) - 8;
        const int left = r.left + 4 + offset, top = r.top + 4 + offset;
        for (int v = 0; v < h4; ++v)
            for (int h = 0; h < w4; ++h) {
                if (ps[i].oval) {
                    const double dx = (h - w4 / 2.0) / (w4 / 2.0), dy = (v - h4 / 2.0) / (h4 / 2.0);
                    if (dx * dx + dy * dy > 1) continue;
                }
                const bool dark = textured(h, v);
                m.at<cv::Vec4b>(top + v, left + h) =
                    dark ? cv::Vec4b(0, 30, 30, 40)
                         : cv::Vec4b(0, UInt8(150 + i % 80), 150, UInt8(200 - i % 60));
            }
    }
    return w;
}

struct Field {
    Field() : list(parts()), taught(field(list, 0)), judged(field(list, kShift)) {}
    ~Field() {
        DisposeGWorld(taught);
        DisposeGWorld(judged);
    }
    std::vector<Part> list;
    GWorldPtr taught;
    GWorldPtr judged;
};

Field& theField() {
    static Field f;
    return f;
}

// The object store, the preference record and the judgement as the run has them.
struct Program {
    Program() {
        q7n::memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        if (!gDCellPtr) iniDiffCell();
        {
            // What the filter chain keeps lives as long as the program, as in the run.
            const Rect small{0, 0, 4, 4};
            GWorldPtr w = nullptr;
            NewGWorld(&w, 32, &small, nullptr, nullptr, 0);
            Handle record = NewHandleClear(long(sizeof(OBJ)));
            filtering(w, small, nullptr, q7n::obj::asObj(record), 0);
            DisposeHandle(record);
            DisposeGWorld(w);
        }
        myConfig[0] = 80;                     // pass mark
        myConfig[3] = 1;                      // retries on: no NG picture outside a repeat pass
        q7n::prefs::write<SInt32>(8, 2);      // passes
        q7n::prefs::write<SInt32>(28, 5);     // NG-cell margin
        q7n::prefs::write<SInt32>(104, 3000); // hue threshold
        q7n::prefs::write<SInt32>(108, 2000); // saturation threshold
        q7n::prefs::write<SInt32>(112, 10);   // hue grace
        q7n::inspection::registerObjectChecks();
        Field& f = theField();
        gWorld = gVDWorld = f.judged;
        for (const Part& p : f.list) {
            OBJ** o = newObj();
            (**o).kind = p.oval ? kKindOVAL : kKindRECT;
            (**o).rect = p.rect;
            Rect r = p.rect;
            q7n::obj::setPicSlot(o, 0, GWorld2PicHandle(f.taught, &r));
            (**o).picNum = 1;
            objects.push_back(o);
        }
    }
    std::vector<OBJ**> objects;
};

Program& program() {
    static Program p;
    return p;
}

// The field judged as the run's loop judges it: every object computed ahead where the pool allows,
// then judged in list order; the objects the turns took as computed.
std::size_t judgeField(Program& p, GWorldPtr world) {
    std::vector<q7n::inspection::basic::FieldObject> field;
    for (OBJ** o : p.objects) {
        (**o).inspected = 0;
        field.push_back({o, world});
    }
    const std::size_t before = q7n::inspection::basic::takenAhead();
    q7n::inspection::basic::judgeAhead(field);
    for (OBJ** o : p.objects) checkObjects(nullptr, world, o);
    q7n::inspection::basic::dropAhead();
    return q7n::inspection::basic::takenAhead() - before;
}

// The worker pool opened with a number of tasks for one scope (1: no pool), after the program
// has registered its kernels.
struct Pool {
    explicit Pool(long tasks) {
        StopMPTasks();
        q7n::tasks::setScheduledProcessors(int(tasks));
        OpenMPTasks();
    }
    ~Pool() {
        StopMPTasks();
        q7n::tasks::setScheduledProcessors(0);
    }
};

void BM_Ours_CheckObjects(benchmark::State& state) {
    Program& p = program();
    Field& f = theField();
    const Pool pool(state.range(0));
    long ng = 0;
    std::size_t ahead = 0;
    for (auto _ : state) {
        ahead += judgeField(p, f.judged);
        for (OBJ** o : p.objects) ng += ((**o).flags & kObjFlagNG) != 0;
    }
    state.counters["ng"] = double(ng) / double(state.iterations());
    state.counters["ahead"] = double(ahead) / double(state.iterations());
}
// On one task and through the pool of four.
BENCHMARK(BM_Ours_CheckObjects)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_OpenCV_MatchDiffBlobs(benchmark::State& state) {
    Field& f = theField();
    const cv::Mat taught = matOf(f.taught), judged = matOf(f.judged);
    cv::Mat bounds = judged;
    cv::Mat score, diff, grey, binary, labels, stats, centroids;
    long blobs = 0;
    for (auto _ : state) {
        for (const Part& p : f.list) {
            const cv::Rect r(p.rect.left, p.rect.top, p.rect.right - p.rect.left, p.rect.bottom - p.rect.top);
            const cv::Rect area =
                cv::Rect(r.x - kMargin, r.y - kMargin, r.width + 2 * kMargin, r.height + 2 * kMargin) &
                cv::Rect(0, 0, bounds.cols, bounds.rows);
            const cv::Mat pic = taught(r);
            cv::matchTemplate(judged(area), pic, score, cv::TM_CCOEFF_NORMED);
            cv::Point best;
            cv::minMaxLoc(score, nullptr, nullptr, nullptr, &best);
            cv::absdiff(pic, judged(cv::Rect(area.x + best.x, area.y + best.y, r.width, r.height)), diff);
            cv::cvtColor(diff, grey, cv::COLOR_BGRA2GRAY);
            cv::threshold(grey, binary, 40, 255, cv::THRESH_BINARY);
            blobs += cv::connectedComponentsWithStats(binary, labels, stats, centroids) - 1;
        }
    }
    state.counters["blobs"] = double(blobs) / double(state.iterations());
}
BENCHMARK(BM_OpenCV_MatchDiffBlobs)->Unit(benchmark::kMillisecond);

struct ObjectVerdict {
    bool ng;
    SInt16 code;
    SInt32 score;
    bool operator==(const ObjectVerdict&) const = default;
};

// Every object judged once more, outside the timing, with the pool of the given tasks; how many of
// them were computed ahead.
std::vector<ObjectVerdict> verdictsOn(long tasks, std::size_t* ahead) {
    Program& p = program();
    Field& f = theField();
    const Pool pool(tasks);
    *ahead = judgeField(p, f.judged);
    std::vector<ObjectVerdict> out;
    for (OBJ** o : p.objects) out.push_back({((**o).flags & kObjFlagNG) != 0, (**o).ngCode, (**o).score});
    return out;
}

// The objects whose verdict, NG code or score through the pool of four differs from one task's.
int verdictsDifferingOnFourTasks(std::size_t* ahead) {
    std::size_t none = 0;
    const std::vector<ObjectVerdict> one = verdictsOn(1, &none), four = verdictsOn(4, ahead);
    int differing = 0;
    for (std::size_t i = 0; i < one.size(); ++i) differing += !(one[i] == four[i]);
    return differing;
}

// Each object judged once more, outside the timing, against the OpenCV pipeline's own verdict of
// it (a blob left after the threshold is a defect): the figures above stand only for equal
// verdicts.
int verdictsDiffering() {
    Program& p = program();
    Field& f = theField();
    const cv::Mat taught = matOf(f.taught), judged = matOf(f.judged);
    cv::Mat score, diff, grey, binary, labels, stats, centroids;
    int differing = 0;
    for (std::size_t i = 0; i < p.objects.size(); ++i) {
        OBJ** o = p.objects[i];
        (**o).inspected = 0;
        checkObjects(nullptr, f.judged, o);
        const bool oursNG = ((**o).flags & kObjFlagNG) != 0;
        const Rect& pr = f.list[i].rect;
        const cv::Rect r(pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top);
        const cv::Rect area =
            cv::Rect(r.x - kMargin, r.y - kMargin, r.width + 2 * kMargin, r.height + 2 * kMargin) &
            cv::Rect(0, 0, judged.cols, judged.rows);
        cv::matchTemplate(judged(area), taught(r), score, cv::TM_CCOEFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(score, nullptr, nullptr, nullptr, &best);
        cv::absdiff(taught(r), judged(cv::Rect(area.x + best.x, area.y + best.y, r.width, r.height)), diff);
        cv::cvtColor(diff, grey, cv::COLOR_BGRA2GRAY);
        cv::threshold(grey, binary, 40, 255, cv::THRESH_BINARY);
        const bool openCVNG = cv::connectedComponentsWithStats(binary, labels, stats, centroids) > 1;
        differing += oursNG != openCVNG;
    }
    return differing;
}

} // namespace

int main(int argc, char** argv) {
    gHasSSE = detectSSE();
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("checkObjects / cv::matchTemplate + absdiff + threshold + connectedComponentsWithStats "
                "(100 objects, 2448 x 2048 32-bit field): %.2f (aim <= 1.0)\n",
                reporter.ratio("BM_Ours_CheckObjects/1", "BM_OpenCV_MatchDiffBlobs"));
    std::printf("checkObjects on 4 tasks / on 1 task: %.2f (aim <= 0.5; pinned to 4 processors, e.g. "
                "taskset -c 0-3)\n",
                reporter.ratio("BM_Ours_CheckObjects/4", "BM_Ours_CheckObjects/1"));
    const int differing = verdictsDiffering();
    std::printf("verdicts differing from the OpenCV pipeline's: %d of %d\n", differing, kColumns * kRows);
    std::size_t ahead = 0;
    const int pooled = verdictsDifferingOnFourTasks(&ahead);
    std::printf("verdicts, codes or scores differing between 4 tasks and 1: %d of %d (computed ahead on 4 "
                "tasks: %zu)\n",
                pooled, kColumns * kRows, ahead);
    benchmark::Shutdown();
    return differing == 0 && pooled == 0 ? 0 : 1;
}
