// Ranking 2,000 stamps against a new object's picture, ours against OpenCV doing the same work, in
// one run. The stamps' pictures are generated (a pad, a bar and noise at sizes from 40 x 30 to
// 119 x 89, the pad and bar placed differently per stamp).
//
// From pictures (no block cached yet): ours makes each stamp's picture-analysis block (5 x 5 blur,
// 31 x 31 area reduction, 64-bin histogram) and scores it (size gate, histogram intersection,
// correlation at four turns), then sorts; OpenCV blurs with filter2D and the same kernel, reduces
// with resize INTER_AREA, counts with calcHist, compares with compareHist and four matchTemplate
// of the turned thumbnail, then sorts.
// Cached (the usual opening, every stamp's block already made): ours reads each cached block and
// scores it; OpenCV scores its prepared thumbnails and histograms.
// The ratios (ours / OpenCV) are printed after the run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "teach/candidacy_scores.h"
#include "teach/pic_analysis.h"

namespace {

using namespace q7n::teach;

// Ranks a generated library of stamps against one target picture, with two implementations and two
// starting points. library() makes the pictures once; ourBlock or cvBlock turns a picture into a
// small summary, and getCandidacy or cvScore compares it with the target's. Each iteration fills a
// Ranked entry per stamp and sorts the whole list. The FromPictures runs build the summaries
// inside the timed loop, the Cached runs before it, so the second pair leaves the picture work
// out. In all four the target is prepared before timing starts.
constexpr int kStamps = 2000;

// Rows are packed with no padding, so pixel (x, y) starts at 4 * (y * w + x).
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> argb; // rows of 4 x w bytes
};

// Everything depends on the size and the seed, so a stamp is the same in each run. Shapes are
// placed in fractions of the picture and scale with its size.
Picture generate(int w, int h, unsigned seed) {
    Picture p{w, h, std::vector<std::uint8_t>(std::size_t(4 * w * h))};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-8, 8);
    // The remainders by 5 and 7 give 35 pad positions. Seed 99 gives padX = 0.1 + 0.3 * 4 / 5 =
    // 0.34 and padY = 0.1 + 0.3 / 7, about 0.143.
    const double padX = 0.1 + 0.3 * (seed % 5) / 5.0, padY = 0.1 + 0.3 * (seed % 7) / 7.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            int c[3] = {30, int(60 + 60 * u), 40};
            if (u > padX && u < padX + 0.35 && v > padY && v < padY + 0.35)
                c[0] = 230, c[1] = 220, c[2] = 200;
            // The pad ends at about 0.71 of the height at the lowest, so it never meets this bar.
            if (v > 0.8) c[0] = 200, c[1] = 40, c[2] = 30;
            std::uint8_t* px = &p.argb[std::size_t(4 * (y * w + x))];
            px[0] = 255;
            for (int k = 0; k < 3; ++k) px[1 + k] = std::uint8_t(std::clamp(c[k] + noise(rng), 0, 255));
        }
    return p;
}

// Stamp i is also seed i. Stamp 100 is 40 + 20 = 60 wide and 30 + 700 % 60 = 70 high; widths
// repeat after 80 stamps and heights after 60.
struct Library {
    Picture target = generate(100, 60, 99);
    std::vector<Picture> stamps;
    Library() {
        for (int i = 0; i < kStamps; ++i)
            stamps.push_back(generate(40 + i % 80, 30 + (i * 7) % 60, unsigned(i)));
    }
};

Library& library() {
    static Library l;
    return l;
}

// ---- ours ---------------------------------------------------------------------------------------

PicAnalysisBlock ourBlock(const Picture& p) {
    // vImage_Buffer takes height before width. The analysis gets its own copy of the pixels, so
    // the library picture can be used again in the next iteration.
    vImage_Buffer b{std::malloc(p.argb.size()), vImagePixelCount(p.h), vImagePixelCount(p.w),
                    std::size_t(4 * p.w)};
    std::memcpy(b.data, p.argb.data(), p.argb.size());
    PicAnalysisBlock block = *makeObjPicParamFromVImage(&b);
    // The size is written into the local copy of the block. It is needed because scoring compares
    // picture sizes, which can't be told from a fixed-size thumbnail.
    setPicAnalysisSize(block, SInt16(p.w), SInt16(p.h));
    return block;
}

// A lower match is better. The index ties the entry to its stamp once sorting has moved it.
struct Ranked {
    float match;
    SInt32 angle;
    int index;
};

void sortRanked(std::vector<Ranked>& r) {
    // A stable sort keeps equal scores in library order, which matters for the rejected stamps, as
    // they share the value kNoCandidate.
    std::stable_sort(r.begin(), r.end(), [](const Ranked& a, const Ranked& b) { return a.match < b.match; });
}

void BM_Ours_FromPictures(benchmark::State& s) {
    Library& lib = library();
    const PicAnalysisBlock t = ourBlock(lib.target);
    const PreparedTarget target = prepareTarget(PicAnalysisBytes(t.bytes));
    std::vector<Ranked> ranked(kStamps);
    for (auto _ : s) {
        for (int i = 0; i < kStamps; ++i) {
            const PicAnalysisBlock b = ourBlock(lib.stamps[std::size_t(i)]);
            const PreparedBlock c = prepareBlock(PicAnalysisBytes(b.bytes));
            // Entries are rewritten by stamp number in every iteration, which undoes the previous
            // sort, so each sort starts from library order.
            Ranked& r = ranked[std::size_t(i)];
            r.index = i;
            r.match = getCandidacy(&target, &c, target.block.width, target.block.height, c.width, c.height,
                                   &r.angle, nullptr);
        }
        sortRanked(ranked);
        benchmark::DoNotOptimize(ranked.data());
    }
}

void BM_Ours_Cached(benchmark::State& s) {
    Library& lib = library();
    const PicAnalysisBlock t = ourBlock(lib.target);
    const PreparedTarget target = prepareTarget(PicAnalysisBytes(t.bytes));
    std::vector<PicAnalysisBlock> cache;
    // Blocks are made before the loop, so only prepareBlock, scoring and sorting are timed.
    for (const Picture& p : lib.stamps) cache.push_back(ourBlock(p));
    std::vector<Ranked> ranked(kStamps);
    int listed = 0;
    for (auto _ : s) {
        // Reset in each iteration, so the counter shows the accepted stamps of one pass and not a
        // total over all iterations.
        listed = 0;
        for (int i = 0; i < kStamps; ++i) {
            const PreparedBlock c = prepareBlock(PicAnalysisBytes(cache[std::size_t(i)].bytes));
            Ranked& r = ranked[std::size_t(i)];
            r.index = i;
            r.match = getCandidacy(&target, &c, target.block.width, target.block.height, c.width, c.height,
                                   &r.angle, nullptr);
            listed += r.match < kNoCandidate;
        }
        sortRanked(ranked);
        benchmark::DoNotOptimize(ranked.data());
    }
    s.counters["listed"] = listed;
}

// ---- OpenCV ------------------------------------------------------------------------------------

struct CvBlock {
    cv::Mat thumb; // 31 x 31, 3 channels (R, G, B)
    cv::Mat hist;  // 4 x 4 x 4 floats, shares of the pixels
    int w = 0, h = 0;
};

const cv::Mat& blurKernel() {
    static const cv::Mat k = [] {
        // The weights add up to 1 + 4 + 10 + 4 + 1 = 20, so dividing by 20 keeps the overall
        // brightness. The kernel is symmetric, so it makes no difference that filter2D doesn't
        // flip it.
        const float v[25] = {0, 0, 1, 0, 0, 0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0, 0, 0, 1, 0, 0};
        cv::Mat m(5, 5, CV_32F);
        for (int i = 0; i < 25; ++i) m.at<float>(i / 5, i % 5) = v[i] / 20.0f;
        return m;
    }();
    return k;
}

CvBlock cvBlock(const Picture& p) {
    // The cast is needed because the Mat constructor takes a non-const pointer; src is only read
    // here.
    const cv::Mat src(p.h, p.w, CV_8UC4, const_cast<std::uint8_t*>(p.argb.data()));
    cv::Mat blurred, small;
    cv::filter2D(src, blurred, -1, blurKernel(), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::resize(blurred, small, cv::Size(31, 31), 0, 0, cv::INTER_AREA);
    CvBlock b;
    b.thumb.create(31, 31, CV_8UC3);
    // Pairs of source and target channel: 1 to 0, 2 to 1 and 3 to 2, which drops the alpha in
    // channel 0.
    const int fromTo[] = {1, 0, 2, 1, 3, 2};
    cv::mixChannels(&small, 1, &b.thumb, 1, fromTo, 3);
    const int channels[] = {1, 2, 3};
    const int sizes[] = {4, 4, 4};
    const float range[] = {0, 256};
    const float* ranges[] = {range, range, range};
    // Four bins per colour over 0 to 256 are 64 values wide, so 230 falls in bin 3 and 40 in bin
    // 0. The count runs over the blurred picture at full size, not over the thumbnail.
    cv::calcHist(&blurred, 1, channels, cv::Mat(), b.hist, 3, sizes, ranges);
    // Dividing by the number of pixels turns counts into shares that add up to 1, so a 40 x 30
    // stamp can be compared with the 100 x 60 target.
    b.hist /= double(p.w) * p.h;
    b.w = p.w;
    b.h = p.h;
    return b;
}

// Tests run from cheap to costly: first the sizes, then the histograms, and the correlation only
// for stamps that pass both.
float cvScore(const CvBlock& target, const CvBlock& c, SInt32* angle) {
    *angle = 0;
    if (sizeCheck(SInt16(target.w), SInt16(target.h), SInt16(c.w), SInt16(c.h)) == kNoCandidate)
        return kNoCandidate;
    // The intersection of two share histograms is 1 when they are equal and 0 when they have no
    // colour in common, so d is a distance. An overlap of 0.7 gives 0.3 and passes; an overlap of
    // 0.5 or less is rejected.
    const float d = float(1.0 - cv::compareHist(target.hist, c.hist, cv::HISTCMP_INTERSECT));
    if (!(d < 0.5f)) return kNoCandidate;
    float best = kNoCandidate;
    cv::Mat turned, result;
    static const int turns[] = {-1, cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_CLOCKWISE};
    for (int k = 0; k < 4; ++k) {
        if (k == 0)
            turned = c.thumb;
        else
            cv::rotate(c.thumb, turned, turns[k]);
        // Both thumbnails are 31 x 31, so there is just one position and the result is a single
        // value.
        cv::matchTemplate(turned, target.thumb, result, cv::TM_CCOEFF_NORMED);
        const float level = result.at<float>(0, 0);
        // A correlation must exceed 0.33 to count. The strict comparison with best leaves an
        // earlier turn in place on a tie.
        if (level > 0.33f && 1.0f - level < best) {
            best = 1.0f - level;
            *angle = 90 * k;
        }
    }
    // With d = 0.2 and a best correlation of 0.9 the score is 0.2 + 0.1 = 0.3. If no turn passed
    // the threshold, the stamp is rejected however close its colours are.
    return best == kNoCandidate ? kNoCandidate : d + best;
}

void BM_OpenCV_FromPictures(benchmark::State& s) {
    Library& lib = library();
    const CvBlock target = cvBlock(lib.target);
    std::vector<Ranked> ranked(kStamps);
    for (auto _ : s) {
        for (int i = 0; i < kStamps; ++i) {
            // The blur, reduction and histogram are redone for each stamp inside the timed loop,
            // as ourBlock is in the matching run.
            const CvBlock b = cvBlock(lib.stamps[std::size_t(i)]);
            Ranked& r = ranked[std::size_t(i)];
            r.index = i;
            r.match = cvScore(target, b, &r.angle);
        }
        sortRanked(ranked);
        benchmark::DoNotOptimize(ranked.data());
    }
}

void BM_OpenCV_Cached(benchmark::State& s) {
    Library& lib = library();
    const CvBlock target = cvBlock(lib.target);
    std::vector<CvBlock> cache;
    for (const Picture& p : lib.stamps) cache.push_back(cvBlock(p));
    std::vector<Ranked> ranked(kStamps);
    int listed = 0;
    for (auto _ : s) {
        listed = 0;
        for (int i = 0; i < kStamps; ++i) {
            Ranked& r = ranked[std::size_t(i)];
            r.index = i;
            r.match = cvScore(target, cache[std::size_t(i)], &r.angle);
            listed += r.match < kNoCandidate;
        }
        sortRanked(ranked);
        benchmark::DoNotOptimize(ranked.data());
    }
    // Can be set beside the same counter of BM_Ours_Cached to see whether both sides accept a
    // similar number of stamps.
    s.counters["listed"] = listed;
}

} // namespace

// No option here changes the registered names, so main can look the times up by the bare function
// names.
BENCHMARK(BM_Ours_FromPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_FromPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Cached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_Cached)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ranking 2,000 stamps from their pictures, ours / OpenCV: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_FromPictures", "BM_OpenCV_FromPictures"));
    std::printf("ranking 2,000 stamps with cached blocks, ours / OpenCV: %.2f (aim <= 1.5)\n",
                reporter.ratio("BM_Ours_Cached", "BM_OpenCV_Cached"));
    benchmark::Shutdown();
    return 0;
}
