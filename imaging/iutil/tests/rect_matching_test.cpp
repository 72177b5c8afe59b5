#include "imaging/iutil/rect_matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct MatchRec {
    MatchRec() { std::memset(&r, 0, sizeof r); }
    ~MatchRec() { Iutil_DisposeImage(&r); }
    MatchRec(const MatchRec&) = delete;
    MatchRec& operator=(const MatchRec&) = delete;
    Iutil_BufferRec* get() { return &r; }
    Iutil_BufferRec r;
};

// A smooth, non-periodic texture so that half-size images still show the displacement.
double matchTexture(int x, int y, int plane) {
    return 127.5 + 60 * std::sin(0.31 * x + 0.17 * y + plane) +
           50 * std::cos(0.23 * y - 0.13 * x * (plane + 1)) + 15 * std::sin(0.05 * x * y);
}

// image(x, y) = matchTexture(x - sx, y - sy): the texture moved by (sx, sy).
void paintShifted(Iutil_BufferRec* r, int size, Iutil_type type, int sx, int sy) {
    ASSERT_EQ(Iutil_CreateImage(r, std::uint32_t(size), std::uint32_t(size), type), 0);
    const vImage_Buffer* planes[3] = {&r->planeR, &r->planeG, &r->planeB};
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double v = std::clamp(matchTexture(x - sx, y - sy, p), 0.0, 255.0);
                UInt8* row = static_cast<UInt8*>(planes[p]->data) + std::size_t(y) * planes[p]->rowBytes;
                if (type == Iutil_Planer8)
                    row[x] = UInt8(v);
                else
                    reinterpret_cast<float*>(row)[x] = float(v / 255.0);
            }
}

struct MatchingThreadsGuard {
    ~MatchingThreadsGuard() { q7n::iutil::setMatchingThreads(0); }
};

} // namespace

// Candidate d of the first image stands for the displacement d - centre; a texture moved by
// (3, -2) is found at centre + (3, -2) in every mode, with both sample kinds.
TEST(RectMatching, FindsTheShiftInEveryMode) {
    MatchingThreadsGuard guard;
    for (Iutil_type type : {Iutil_Planer8, Iutil_PlanerF}) {
        MatchRec a, b;
        paintShifted(a.get(), 96, type, 3, -2);
        paintShifted(b.get(), 96, type, 0, 0);
        const Rect rects[3] = {{20, 20, 44, 44}, {50, 24, 70, 60}, {24, 56, 60, 72}};
        const Point range{16, 16};
        for (unsigned threads : {2u, 3u, 0u})
            for (UInt8 threaded : {0, 1})
                for (UInt8 coarse : {0, 1}) {
                    q7n::iutil::setMatchingThreads(threads);
                    Point centre{-1, -1}, best{-1, -1};
                    Iutil_AutoRectsMatching(a.get(), b.get(), rects, 3, range, &centre, &best, threaded,
                                            coarse);
                    EXPECT_EQ(centre.v, 8);
                    EXPECT_EQ(centre.h, 8);
                    EXPECT_EQ(best.v, 8 - 2) << type << " " << int(threaded) << int(coarse) << " " << threads;
                    EXPECT_EQ(best.h, 8 + 3) << type << " " << int(threaded) << int(coarse) << " " << threads;
                }
        // An odd range gives an odd task count (15 x 13 x 3): every task is still computed.
        for (UInt8 threaded : {0, 1}) {
            q7n::iutil::setMatchingThreads(2);
            Point centre, best;
            Iutil_AutoRectsMatching(a.get(), b.get(), rects, 3, Point{15, 13}, &centre, &best, threaded, 0);
            EXPECT_EQ(best.v, 7 - 2);
            EXPECT_EQ(best.h, 6 + 3);
        }
    }
}

TEST(RectMatching, CandidatesAndTies) {
    MatchRec a, b;
    paintShifted(a.get(), 40, Iutil_Planer8, 0, 0);
    paintShifted(b.get(), 40, Iutil_Planer8, 0, 0);
    const Rect rect{10, 10, 20, 20};
    Point centre, best;
    struct Recording {
        Recording() { q7n::iutil::recordExaminedCandidates(true); }
        ~Recording() { q7n::iutil::recordExaminedCandidates(false); }
    } recording;
    for (UInt8 threaded : {0, 1}) {
        // Identical images: the centre wins.
        Iutil_AutoRectsMatching(a.get(), b.get(), &rect, 1, Point{6, 6}, &centre, &best, threaded, 0);
        EXPECT_EQ(best.v, 3);
        EXPECT_EQ(best.h, 3);
        // Range (1, 1) looks only at (0, 0).
        Iutil_AutoRectsMatching(a.get(), b.get(), &rect, 1, Point{1, 1}, &centre, &best, threaded, 0);
        const auto& seen = q7n::iutil::lastExaminedCandidates();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].v, 0);
        EXPECT_EQ(seen[0].h, 0);
        // Coarse-first with a coarse best of (0, 0) refines over {0, 1, 2} in both directions.
        Iutil_AutoRectsMatching(a.get(), b.get(), &rect, 1, Point{2, 2}, &centre, &best, threaded, 1);
        std::vector<std::pair<int, int>> want, got;
        want.emplace_back(0, 0); // the single coarse candidate
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) want.emplace_back(y, x);
        for (Point p : q7n::iutil::lastExaminedCandidates()) got.emplace_back(p.v, p.h);
        EXPECT_EQ(got, want);
        EXPECT_EQ(best.v, 1);
        EXPECT_EQ(best.h, 1);
    }
    // More tasks than a 16-bit count holds (128 x 128 candidates x 3 rectangles): all computed.
    {
        MatchRec big, same;
        paintShifted(big.get(), 200, Iutil_Planer8, 0, 0);
        paintShifted(same.get(), 200, Iutil_Planer8, 0, 0);
        const Rect small[3] = {{10, 10, 14, 14}, {20, 30, 24, 34}, {40, 15, 44, 19}};
        Iutil_AutoRectsMatching(big.get(), same.get(), small, 3, Point{128, 128}, &centre, &best, 1, 0);
        EXPECT_EQ(best.v, 64);
        EXPECT_EQ(best.h, 64);
    }
    // Equal totals everywhere (no rectangles): the first candidate in y-then-x order wins.
    Iutil_AutoRectsMatching(a.get(), b.get(), nullptr, 0, Point{4, 4}, &centre, &best, 1, 0);
    EXPECT_EQ(best.v, 0);
    EXPECT_EQ(best.h, 0);
    // Records that cannot be searched: centre set, best (0, 0).
    MatchRec interleaved;
    ASSERT_EQ(Iutil_CreateImage(interleaved.get(), 4, 4, Iutil_ARGB8888), 0);
    best = Point{5, 5};
    Iutil_AutoRectsMatching(interleaved.get(), b.get(), &rect, 1, Point{4, 6}, &centre, &best, 1, 1);
    EXPECT_EQ(centre.v, 2);
    EXPECT_EQ(centre.h, 3);
    EXPECT_EQ(best.v, 0);
    EXPECT_EQ(best.h, 0);
}

TEST(RectMatching, Scores) {
    MatchRec a, b, small;
    paintShifted(a.get(), 32, Iutil_Planer8, 0, 0);
    paintShifted(b.get(), 32, Iutil_Planer8, 0, 0);
    Iutil_Fill(b.get(), 10);
    Iutil_Fill(a.get(), 14);
    const Rect inside{4, 4, 8, 8};
    // Three planes of |14 - 10|.
    EXPECT_FLOAT_EQ(Iutil_CalcMatchingRectValue(a.get(), b.get(), &inside, 2, 2, 1, 3), 12.0f);
    EXPECT_FLOAT_EQ(Iutil_CalcMatchingRectValue_Thread(a.get(), b.get(), &inside, 2, 2, 1, 3), 12.0f);
    // A rectangle outside the first image, or moved wholly off it, is a miss.
    const Rect outside{40, 40, 50, 50};
    EXPECT_FLOAT_EQ(Iutil_CalcMatchingRectValue(a.get(), b.get(), &outside, 0, 0, 0, 0), 9999.0f);
    const Rect edge{28, 28, 32, 32};
    EXPECT_FLOAT_EQ(Iutil_CalcMatchingRectValue(a.get(), b.get(), &edge, 4, 4, 4, 4), 9999.0f);
    // A second image smaller than the first is never read past its edge.
    paintShifted(small.get(), 8, Iutil_Planer8, 0, 0);
    const Rect far{20, 20, 30, 30};
    EXPECT_FLOAT_EQ(Iutil_CalcMatchingRectValue(a.get(), small.get(), &far, 2, 2, 0, 0), 9999.0f);
    // The outside rectangle adds 9999 to every candidate, leaving the choice to the others.
    MatchRec m, n;
    paintShifted(m.get(), 64, Iutil_Planer8, 2, 1);
    paintShifted(n.get(), 64, Iutil_Planer8, 0, 0);
    const Rect two[2] = {{20, 20, 40, 40}, outside};
    Point centre, best;
    Iutil_AutoRectsMatching(m.get(), n.get(), two, 2, Point{8, 8}, &centre, &best, 1, 0);
    EXPECT_EQ(best.v, 5);
    EXPECT_EQ(best.h, 6);
}

// Without memory for the task array or the half-size images a search gives no result: the centre
// is set, the best stays (0, 0), and nothing unmade is read.
TEST(RectMatching, NoMemoryGivesNoResult) {
    MatchRec a, b;
    paintShifted(a.get(), 64, Iutil_Planer8, 2, 1);
    paintShifted(b.get(), 64, Iutil_Planer8, 0, 0);
    const Rect rect{20, 20, 40, 40};
    struct NoMemory {
        NoMemory() {
            q7n::iutil::setAllocator([](std::size_t) -> void* { return nullptr; });
        }
        ~NoMemory() { q7n::iutil::setAllocator(nullptr); }
    };
    for (UInt8 coarse : {0, 1}) {
        Point centre{-1, -1}, best{-1, -1};
        {
            NoMemory none;
            Iutil_AutoRectsMatching(a.get(), b.get(), &rect, 1, Point{8, 8}, &centre, &best, 1, coarse);
        }
        EXPECT_EQ(centre.v, 4);
        EXPECT_EQ(centre.h, 4);
        EXPECT_EQ(best.v, 0) << int(coarse);
        EXPECT_EQ(best.h, 0) << int(coarse);
        // With memory the same search finds the shift.
        Iutil_AutoRectsMatching(a.get(), b.get(), &rect, 1, Point{8, 8}, &centre, &best, 1, coarse);
        EXPECT_EQ(best.v, 5);
        EXPECT_EQ(best.h, 6);
    }
}
