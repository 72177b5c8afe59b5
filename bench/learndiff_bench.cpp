// The learned-difference node against OpenCV on the same images.
//
// The two-sided learn update of a 2048 x 2048 32-bit image (mean, envelopes and difference values,
// banded over the worker pool) against the nearest OpenCV work: cv::accumulateWeighted for the
// mean, cv::absdiff for the deviation and cv::compare against the envelope. Benchmarks added
// below register their own ratio lines (addRatioLine); all are printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/ratio_reporter.h"
#include "checks/learndiff/learndiff_update.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/toolbox/quickdraw.h"

namespace {

struct RatioLine {
    std::string text, ours, reference;
};

std::vector<RatioLine>& ratioLines() {
    static std::vector<RatioLine> lines;
    return lines;
}

constexpr short kSide = 2048;

GWorldPtr world32(unsigned seed, int base, int spread) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kSide, kSide};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < kSide; ++v) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int i = 0; i < kSide * 4; ++i) p[i] = UInt8(base + int(rng() % unsigned(spread)));
    }
    return w;
}

void copyWorld(GWorldPtr from, GWorldPtr to) {
    PixMapHandle a = GetGWorldPixMap(from), b = GetGWorldPixMap(to);
    std::memcpy(GetPixBaseAddr(b), GetPixBaseAddr(a), std::size_t(kSide) * std::size_t(GetPixRowBytes(a)));
}

// A learning image against a learned mean: the target close to the mean with a few strong pixels,
// envelopes of about ten levels.
void BM_Ours_LearnUpdateTwoSided(benchmark::State& s) {
    q7n::learndiff::registerPoolJobs();
    OpenMPTasks();
    GWorldPtr learned = world32(1, 100, 20), target = world32(2, 95, 30), keepTarget = world32(2, 95, 30);
    GWorldPtr d = world32(3, 8, 6), d2 = world32(4, 8, 6);
    q7n::learndiff::MakeLearnDiffParamRec p;
    p.learned = learned;
    p.target = target;
    p.difference = d;
    p.difference2 = d2;
    p.learnCount = 50;
    p.appliedLearnWeight = 0.9f;
    for (auto _ : s) {
        s.PauseTiming();
        copyWorld(keepTarget, target);
        s.ResumeTiming();
        q7n::learndiff::MP_MakeLearnDiff(p);
    }
    for (GWorldPtr w : {learned, target, keepTarget, d, d2}) DisposeGWorld(w);
}

void BM_OpenCV_AccumulateAbsdiffCompare(benchmark::State& s) {
    std::mt19937 rng(1);
    cv::Mat target(kSide, kSide, CV_8UC4), learned8(kSide, kSide, CV_8UC4), envelope(kSide, kSide, CV_8UC4);
    cv::randu(target, 95, 125);
    cv::randu(learned8, 100, 120);
    cv::randu(envelope, 8, 14);
    cv::Mat mean;
    learned8.convertTo(mean, CV_32FC4);
    cv::Mat dev, mask;
    for (auto _ : s) {
        cv::accumulateWeighted(target, mean, 1.0 / 51.0);
        cv::absdiff(target, learned8, dev);
        cv::compare(dev, envelope, mask, cv::CMP_GT);
        benchmark::DoNotOptimize(mask.data);
    }
}

[[maybe_unused]] const bool kUpdateRatio = [] {
    ratioLines().push_back({"two-sided learn update / accumulateWeighted + absdiff + compare (aim <= 1.5)",
                            "BM_Ours_LearnUpdateTwoSided", "BM_OpenCV_AccumulateAbsdiffCompare"});
    return true;
}();

// Names carry their options ("/real_time"): the first benchmark of each name counts.
double ratioOf(const RatioReporter& r, const RatioLine& l) {
    const double a = r.timeOf(l.ours), b = r.timeOf(l.reference);
    return a > 0 && b > 0 ? a / b : 0.0;
}

} // namespace

BENCHMARK(BM_Ours_LearnUpdateTwoSided)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_AccumulateAbsdiffCompare)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const RatioLine& l : ratioLines()) std::printf("%s:   %.2f\n", l.text.c_str(), ratioOf(reporter, l));
    benchmark::Shutdown();
    return 0;
}

// Further benchmarks of the node go below, each adding its line with ratioLines().

// Labelling of differences: a 1024 x 1024 difference image with a few thousand blobs of every
// shape (thresholded blurred noise), labelled 8-connected with the default detection filter,
// against cv::connectedComponentsWithStats on the same marks.
#include <opencv2/imgproc.hpp>

#include "checks/learndiff/learndiff_labelling.h"

namespace {

constexpr short kLabelSide = 1024;

cv::Mat1b labellingMarks() {
    cv::Mat1b noise(kLabelSide, kLabelSide), marks;
    cv::setRNGSeed(7);
    cv::randu(noise, 0, 256);
    cv::GaussianBlur(noise, noise, cv::Size(9, 9), 0);
    cv::threshold(noise, marks, 132, 255, cv::THRESH_BINARY);
    return marks;
}

void BM_Ours_LogicalFilterLabeling(benchmark::State& s) {
    const cv::Mat1b marks = labellingMarks();
    Rect r{0, 0, kLabelSide, kLabelSide};
    GWorldPtr source = nullptr, labels = nullptr;
    if (NewGWorld(&source, 32, &r, nullptr, nullptr, 0) != noErr ||
        NewGWorld(&labels, 32, &r, nullptr, nullptr, 0) != noErr)
        std::abort();
    PixMapHandle pm = GetGWorldPixMap(source);
    for (int v = 0; v < kLabelSide; ++v) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int h = 0; h < kLabelSide; ++h, p += 4) {
            p[0] = 255, p[1] = 0, p[2] = 0;
            p[3] = marks(v, h) ? 200 : 0;
        }
    }
    long capacity = q7n::learndiff::kLabelListStep;
    auto* list = static_cast<q7n::learndiff::LabelingRec*>(
        std::calloc(std::size_t(capacity), sizeof(q7n::learndiff::LabelingRec)));
    const q7n::learndiff::LearnDiffDetectExcept filter;
    for (auto _ : s)
        benchmark::DoNotOptimize(q7n::learndiff::LogicalFilter_Labeling(
            source, labels, &list, &capacity, q7n::learndiff::kLabelListStep, 192, filter));
    std::free(list);
    DisposeGWorld(source);
    DisposeGWorld(labels);
}

void BM_OpenCV_ConnectedComponentsWithStats(benchmark::State& s) {
    const cv::Mat1b marks = labellingMarks();
    cv::Mat labels, stats, centroids;
    for (auto _ : s)
        benchmark::DoNotOptimize(
            cv::connectedComponentsWithStats(marks, labels, stats, centroids, 8, CV_32S));
}

[[maybe_unused]] const bool kLabellingRatio = [] {
    ratioLines().push_back({"LogicalFilter_Labeling / connectedComponentsWithStats (aim <= 2)",
                            "BM_Ours_LogicalFilterLabeling/real_time",
                            "BM_OpenCV_ConnectedComponentsWithStats/real_time"});
    return true;
}();

} // namespace

BENCHMARK(BM_Ours_LogicalFilterLabeling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_ConnectedComponentsWithStats)->Unit(benchmark::kMillisecond)->UseRealTime();
// One calculation of a 1000 x 1000 region of a node in detection (alignment, learn update and
// labelling of a good board), in milliseconds.
#include <unistd.h>

#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_node.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/sharedmem/sharemem.h"

namespace {

constexpr short kCalcSide = 1000;

// A board picture: pads on a green board with sensor noise, shifted by (dh, dv).
GWorldPtr boardWorld(unsigned seed, short dh, short dv) {
    GWorldPtr w = nullptr;
    Rect r{0, 0, kCalcSide, kCalcSide};
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) std::abort();
    PixMapHandle pm = GetGWorldPixMap(w);
    std::mt19937 rng(seed);
    for (int v = 0; v < kCalcSide; ++v) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
        for (int x = 0; x < kCalcSide; ++x, p += 4) {
            const bool pad = (((x - dh) / 40) % 2 == 0) && (((v - dv) / 30) % 2 == 0);
            const int level[3] = {pad ? 190 : 40, pad ? 190 : 110, pad ? 190 : 50};
            p[0] = 0;
            for (int c = 0; c < 3; ++c) p[1 + c] = UInt8(level[c] + int(rng() % 7u) - 3);
        }
    }
    return w;
}

void BM_Ours_DoCalcDetection1000(benchmark::State& s) {
    using namespace q7n::learndiff;
    // The node's worlds under names of this process only, and the kernels as start-up registers
    // them (the first envelopes are blurred by the matching checks' kernel).
    q7n::sharemem::removeSegmentsOfEndedProcesses("/q7nbench.", '.');
    q7n::sharemem::setNamePrefix("/q7nbench." + std::to_string(getpid()) + ".");
    q7n::matching::registerPoolJobs();
    registerPoolJobs();
    OpenMPTasks();
    ULearnDiffMaster master;
    if (master.CreateLearnDiffNodes(1) != 0) std::abort();
    ULearnDiff& node = *master.node(0);
    node.SetLearnStartCount(3);
    for (unsigned i = 0; i < 5; ++i) {
        GWorldPtr w = boardWorld(10 + i, short(i % 3), short(i % 2));
        doCalc(node, w, 0, 0.0F, kMatchingNodeRects, 0);
        doCalc_Accept(node, 1);
        DisposeGWorld(w);
    }
    GWorldPtr board = boardWorld(99, 2, 1);
    for (auto _ : s) {
        benchmark::DoNotOptimize(doCalc(node, board, 0, 0.0F, kMatchingNodeRects, 0));
        doCalc_Accept(node, 1);
    }
    if (node.NowLearning()) s.SkipWithError("the node is not in detection");
    DisposeGWorld(board);
}

} // namespace

BENCHMARK(BM_Ours_DoCalcDetection1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The extra-part check of one object over a 1000 x 1000 field in detection (node look-up, the
// calculation, acceptance of a good board and the memory test), against the nearest OpenCV
// work on the same pictures: the absolute difference with the learned picture, made grey,
// thresholded and split into blobs with their statistics.
#include "checks/learndiff/ep_check.h"
#include "model/objects/obj_lists.h"

namespace {

cv::Mat worldMat(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return cv::Mat(kCalcSide, kCalcSide, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
}

void BM_Ours_EPNoiseDetection1000(benchmark::State& s) {
    using namespace q7n::learndiff;
    registerPoolJobs();
    OpenMPTasks();
    OBJ** obj = newObj();
    if (!obj) std::abort();
    (**obj).kind = kKindEP;
    (**obj).rect = Rect{0, 0, kCalcSide, kCalcSide};
    ULearnDiff* node = newExtraPartNode(obj);
    if (!node) std::abort();
    node->SetLearnStartCount(3);
    for (unsigned i = 0; i < 5; ++i) {
        GWorldPtr w = boardWorld(10 + i, short(i % 3), short(i % 2));
        EPNoise(obj, w, 0);
        DisposeGWorld(w);
    }
    GWorldPtr board = boardWorld(99, 2, 1);
    for (auto _ : s) benchmark::DoNotOptimize(EPNoise(obj, board, 0));
    if (getExtraPartNode(obj)->NowLearning()) s.SkipWithError("the node is not in detection");
    DisposeGWorld(board);
    disposeExtraPartList();
}

void BM_OpenCV_AbsdiffThresholdComponents1000(benchmark::State& s) {
    GWorldPtr learned = boardWorld(10, 0, 0), board = boardWorld(99, 2, 1);
    const cv::Mat a = worldMat(learned), b = worldMat(board);
    cv::Mat diff, grey, marks, labels, stats, centroids;
    for (auto _ : s) {
        cv::absdiff(a, b, diff);
        cv::cvtColor(diff, grey, cv::COLOR_BGRA2GRAY);
        cv::threshold(grey, marks, 24, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(
            cv::connectedComponentsWithStats(marks, labels, stats, centroids, 8, CV_32S));
    }
    DisposeGWorld(learned);
    DisposeGWorld(board);
}

[[maybe_unused]] const bool kEPNoiseRatio = [] {
    ratioLines().push_back(
        {"EPNoise in detection / absdiff + threshold + connectedComponentsWithStats (aim <= 4)",
         "BM_Ours_EPNoiseDetection1000/real_time", "BM_OpenCV_AbsdiffThresholdComponents1000/real_time"});
    return true;
}();

} // namespace

BENCHMARK(BM_Ours_EPNoiseDetection1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_AbsdiffThresholdComponents1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The low-high images of the editing view: a node's 1000 x 1000 target split at its RGB weight
// total into red levels and grey, against OpenCV's compare and merge of the same planes.
#include "checks/learndiff/learndiff_view_geometry.h"

namespace {

struct LowHighNode {
    LowHighNode() {
        using namespace q7n::learndiff;
        registerPoolJobs();
        OpenMPTasks();
        obj = newObj();
        if (!obj) std::abort();
        (**obj).kind = kKindEP;
        (**obj).rect = Rect{0, 0, kCalcSide, kCalcSide};
        node = newExtraPartNode(obj);
        if (!node) std::abort();
        for (unsigned i = 0; i < 2; ++i) {
            GWorldPtr w = boardWorld(40 + i, short(i), 0);
            EPNoise(obj, w, 0);
            DisposeGWorld(w);
        }
        node = getExtraPartNode(obj);
        node->SetRGBWeightTotal(300);
        target = node->GetTargetGWorld();
        if (!target) std::abort();
        node->LockTargetGWorld();
    }
    ~LowHighNode() {
        node->UnlockTargetGWorld();
        q7n::learndiff::disposeExtraPartList();
    }
    OBJ** obj = nullptr;
    q7n::learndiff::ULearnDiff* node = nullptr;
    GWorldPtr target = nullptr;
};

void BM_Ours_LowHighImage1000(benchmark::State& s) {
    LowHighNode n;
    PixMapHandle pm = GetGWorldPixMap(n.target);
    std::vector<std::uint8_t> out(std::size_t(kCalcSide) * kCalcSide * 4);
    const unsigned total = n.node->GetRGBWeightTotal();
    for (auto _ : s) {
        q7n::learndiff::makeLowHighRGBA(reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)),
                                        GetPixRowBytes(pm), kCalcSide, kCalcSide, total, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_OpenCV_CompareMerge1000(benchmark::State& s) {
    LowHighNode n;
    std::vector<cv::Mat> planes;
    cv::split(worldMat(n.target), planes); // alpha, red, green, blue
    const double total = n.node->GetRGBWeightTotal();
    const cv::Mat opaque(kCalcSide, kCalcSide, CV_8U, cv::Scalar(255));
    cv::Mat sum, over, red, greenBlue, out;
    for (auto _ : s) {
        cv::add(planes[1], planes[2], sum, cv::noArray(), CV_16U);
        cv::add(sum, planes[3], sum, cv::noArray(), CV_16U);
        cv::compare(sum, total, over, cv::CMP_GT);
        sum.convertTo(red, CV_8U, 255.0 / total);
        red.setTo(127, over);
        cv::bitwise_and(over, 127, greenBlue);
        cv::merge(std::vector<cv::Mat>{red, greenBlue, greenBlue, opaque}, out);
        benchmark::DoNotOptimize(out.data);
    }
}

[[maybe_unused]] const bool kLowHighRatio = [] {
    ratioLines().push_back({"low-high image / compare + merge (aim <= 2)",
                            "BM_Ours_LowHighImage1000/real_time", "BM_OpenCV_CompareMerge1000/real_time"});
    return true;
}();

} // namespace

BENCHMARK(BM_Ours_LowHighImage1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_CompareMerge1000)->Unit(benchmark::kMillisecond)->UseRealTime();
