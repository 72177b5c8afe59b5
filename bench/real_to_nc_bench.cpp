// Pairing NC points with the cells' entries: realToNCPair (the grid search) on 20,000 NC points
// and 20,000 entries of a panel, against OpenCV's batchDistance with K = 1 (the nearest entry of
// every point by brute force) on the same points. Before timing, the grid's pairs are checked
// against the plain greedy nearest search of the same run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "teach/real_to_nc.h"

namespace {

using namespace q7n::teach;

// Both the cells and the points have this count, and the OpenCV matrices take their row counts
// from it too.
constexpr int kPoints = 20000;

struct Board {
    std::vector<RealToNCCell> cells;
    std::vector<RealToNCPoint2> points;
};

// Built once from a fixed seed, so the check and both benchmarks see identical data. Callers that
// pair must work on a copy, because pairing writes its results into the cells.
const Board& board() {
    static const Board b = [] {
        Board out;
        std::mt19937 rng(115);
        std::uniform_real_distribution<float> place(0, 400000); // a 4 m panel in 10 um steps
        // The jitter is small against the mean spacing of about 400000 / sqrt(20000) = 2828 steps,
        // so a point's nearest entry is usually the one it was made from.
        std::normal_distribution<float> jitter(0, 40);
        for (int i = 0; i < kPoints; ++i) {
            RealToNCCell c;
            c.pt = RealToNCPoint{place(rng), place(rng)};
            // Eight consecutive entries share an ID: 0 to 7 get 0, and the last, 19999, gets 2499.
            c.cellID = std::uint32_t(i / 8);
            c.flag = true;
            out.cells.push_back(c);
            RealToNCPoint2 p;
            p.pt = RealToNCPoint{c.pt.x + jitter(rng), c.pt.y + jitter(rng)};
            out.points.push_back(p);
        }
        // Without the shuffle, point i would always stem from entry i.
        std::shuffle(out.points.begin(), out.points.end(), rng);
        return out;
    }();
    return b;
}

bool gridAgreesWithPlain() {
    // Two separate copies, so neither search sees the other's results. The offsets are then
    // compared exactly, without a tolerance.
    Board a = board(), b = board();
    realToNCPair(a.cells, a.points, {});
    realToNCPairPlain(b.cells, b.points, {});
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (a.cells[i].notFind != b.cells[i].notFind || a.cells[i].p2Offset.x != b.cells[i].p2Offset.x ||
            a.cells[i].p2Offset.y != b.cells[i].p2Offset.y)
            return false;
    return true;
}

void BM_Ours_GridPairing(benchmark::State& s) {
    long paired = 0;
    for (auto _ : s) {
        // A fresh unpaired copy for each iteration; its cost is part of the measured time.
        Board b = board();
        realToNCPair(b.cells, b.points, {});
        // Reset here so that the counter reports one pairing, not the sum over the iterations.
        paired = 0;
        for (const RealToNCCell& c : b.cells) paired += c.notFind ? 0 : 1;
        benchmark::DoNotOptimize(paired);
    }
    s.counters["paired"] = double(paired);
}

void BM_OpenCV_BatchDistanceK1(benchmark::State& s) {
    const Board& b = board();
    cv::Mat query(kPoints, 2, CV_32F), train(kPoints, 2, CV_32F);
    for (int i = 0; i < kPoints; ++i) {
        query.at<float>(i, 0) = b.points[std::size_t(i)].pt.x;
        query.at<float>(i, 1) = b.points[std::size_t(i)].pt.y;
        train.at<float>(i, 0) = b.cells[std::size_t(i)].pt.x;
        train.at<float>(i, 1) = b.cells[std::size_t(i)].pt.y;
    }
    for (auto _ : s) {
        cv::Mat dist, nidx;
        // Squared distances rank the entries as true distances do, without the square root. Every
        // point is searched independently, so two points may get the same entry.
        cv::batchDistance(query, train, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
        benchmark::DoNotOptimize(nidx.data);
    }
}

} // namespace

BENCHMARK(BM_Ours_GridPairing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_BatchDistanceK1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Runs before the benchmark options are read, so a filter cannot skip it.
    if (!gridAgreesWithPlain()) {
        std::printf("the grid pairing differs from the plain greedy nearest search\n");
        return EXIT_FAILURE;
    }
    std::printf("grid pairing of %d NC points: the same pairs as the plain greedy search\n", kPoints);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints 0.000 when a filter left out either benchmark.
    std::printf(
        "20,000 NC points paired with 20,000 entries, ours / cv::batchDistance K=1: %.3f (aim <= 0.1)\n",
        reporter.ratio("BM_Ours_GridPairing", "BM_OpenCV_BatchDistanceK1"));
    benchmark::Shutdown();
    return 0;
}
