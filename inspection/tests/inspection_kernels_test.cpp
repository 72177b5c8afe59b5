// The difference-cell grid layouts, the result-message table and the marker pixel kernels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "imaging/tasks/mp_tasks.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/marker_kernels.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/pool_guard.h"

namespace {

using q7n::test::TestWorld;

struct GridFixture : ::testing::Test {
    DiffCell* c = newDiffCell();
    ~GridFixture() override { disposeDCell(c); }
};

TEST_F(GridFixture, SquareAndStripLayouts) {
    ASSERT_TRUE(c);
    struct Case {
        Rect rect;
        long size;
        bool strip;
        SInt32 columns, rows, cw, ch, wr, hr;
    };
    const Case cases[] = {
        {{0, 0, 30, 100}, 10, false, 10, 3, 10, 10, 0, 0},
        {{0, 0, 30, 100}, 7, false, 14, 4, 7, 7, 2, 2},
        {{0, 0, 30, 100}, 2, false, 12, 3, 8, 10, 4, 0}, // size 2 counts as 8
        {{0, 0, 30, 100}, 0, false, 1, 1, 100, 30, 0, 0},
        {{0, 0, 200, 50}, 20, true, 1, 10, 50, 20, 0, 0},
        {{0, 0, 200, 50}, 20 | 0x8000, true, 2, 1, 25, 200, 0, 0},
    };
    for (const Case& k : cases) {
        if (k.strip)
            q7n::inspection::layoutStrip(c, k.rect, k.size, 0);
        else
            q7n::inspection::layoutSquare(c, k.rect, k.size, 0);
        EXPECT_EQ(c->columns, k.columns) << k.size;
        EXPECT_EQ(c->rows, k.rows) << k.size;
        EXPECT_EQ(c->cellWidth, k.cw) << k.size;
        EXPECT_EQ(c->cellHeight, k.ch) << k.size;
        EXPECT_EQ(c->widthRest, k.wr) << k.size;
        EXPECT_EQ(c->heightRest, k.hr) << k.size;
        EXPECT_EQ(c->count, k.columns * k.rows);
        EXPECT_EQ(c->pixelCount[c->count - 1], (k.cw + k.wr) * (k.ch + k.hr));
        EXPECT_EQ(c->stripMode, k.strip ? 1 : 0);
    }
}

// A layout that would need more cells than the arrays hold gets a wider cell edge instead: the
// grid stays within its arrays and every pixel of the rectangle still lies in exactly one cell.
TEST_F(GridFixture, LargeRectanglesWidenTheCellsAndCoverEveryPixel) {
    struct Case {
        Rect rect;
        long size;
    };
    const Case cases[] = {
        {{0, 0, 4000, 4000}, 4},                              // a million cells of 4 x 4 asked for
        {{0, 0, 1088, 2048}, 2},                              // a whole field at the default edge of 8
        {{0, 0, 30000, 300}, 4},                              // long and thin
        {{-500, -700, 3500, 3300}, 5}, {{0, 0, 320, 240}, 1}, // fits as asked: untouched
    };
    for (const Case& k : cases) {
        q7n::inspection::layoutSquare(c, k.rect, k.size, 0);
        const long w = k.rect.right - k.rect.left, h = k.rect.bottom - k.rect.top;
        EXPECT_LE(c->count, kDiffCellMax) << w << " x " << h;
        EXPECT_EQ(c->count, c->columns * c->rows);
        EXPECT_EQ(c->columns * c->cellWidth + c->widthRest, w);
        EXPECT_EQ(c->rows * c->cellHeight + c->heightRest, h);
        long pixels = 0;
        for (SInt32 i = 0; i < c->count; ++i) pixels += c->pixelCount[i];
        EXPECT_EQ(pixels, w * h) << w << " x " << h;
    }
    q7n::inspection::layoutSquare(c, Rect{0, 0, 4000, 4000}, 4, 0);
    EXPECT_EQ(c->cellWidth, 15); // the narrowest edge whose grid fits: 266 x 266 cells
    q7n::inspection::layoutSquare(c, Rect{0, 0, 240, 320}, 1, 0);
    EXPECT_EQ(c->cellWidth, 8); // below 4 still means 8 when it fits
}

TEST_F(GridFixture, NGCellLimit) {
    struct Case {
        Rect rect;
        long percent;
        SInt32 count, limit;
    };
    const Case cases[] = {{{0, 0, 100, 100}, 0, 100, 1},
                          {{0, 0, 100, 100}, 10, 100, 10},
                          {{0, 0, 5, 1010}, 10, 101, 10},
                          {{0, 0, 5, 1050}, 10, 105, 11}};
    for (const Case& k : cases) {
        q7n::inspection::layoutSquare(c, k.rect, 10, k.percent);
        EXPECT_EQ(c->count, k.count);
        EXPECT_EQ(c->ngCellLimit, k.limit) << k.count;
    }
}

// The run lays its grid out through calcDCellSize, which takes the NG-cell percentage from the
// loaded preference record (word 24): a new machine's 20 % lets a frame of 64 cells keep 13 weak
// cells, where a limit stuck at 1 would call clean parts NG on mild sensor noise.
TEST(DiffCellGrid, NGCellLimitFollowsThePreferenceRecord) {
    DiffCell* saved = gDCellPtr;
    gDCellPtr = newDiffCell();
    ASSERT_TRUE(gDCellPtr);
    Handle savedPrefs = gPreH;
    gPreH = NewHandleClear(kPrefersSize);
    struct Case {
        Rect frame; // with cells of 8 pixels: 1, 7 or 64 cells
        SInt32 percent, count, limit;
    };
    const Case cases[] = {
        {{0, 0, 8, 8}, 0, 1, 1},    {{0, 0, 8, 8}, 20, 1, 1},     {{0, 0, 8, 8}, 100, 1, 1},
        {{0, 0, 8, 56}, 0, 7, 1},   {{0, 0, 8, 56}, 20, 7, 1},    {{0, 0, 8, 56}, 100, 7, 7},
        {{0, 0, 64, 64}, 0, 64, 1}, {{0, 0, 64, 64}, 20, 64, 13}, {{0, 0, 64, 64}, 100, 64, 64},
    };
    for (const Case& k : cases) {
        q7n::prefs::write<SInt32>(kPrefNgCellPercent, k.percent);
        for (long strip : {0L, 1L}) {
            calcDCellSize(&k.frame, 8, strip);
            EXPECT_EQ(gDCellPtr->count, k.count) << k.percent << " % strip " << strip;
            EXPECT_EQ(gDCellPtr->ngCellLimit, k.limit)
                << k.count << " cells, " << k.percent << " % strip " << strip;
            if (k.count == 64) break; // strips cut one row, not a square grid
        }
    }
    DisposeHandle(gPreH);
    gPreH = savedPrefs;
    disposeDCell(gDCellPtr);
    gDCellPtr = saved;
}

TEST_F(GridFixture, RejectAndCopy) {
    const Rect r{0, 0, 20, 20};
    q7n::inspection::layoutSquare(c, r, 10, 0);
    setDCellReject(c, &r, nullptr, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->reject[i], 0);
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, 0, 0, 12, 8);  // meets cells 0 and 1; holds only cell 0's centre
    setDCellReject(c, &r, rgn, 1); // by centre: the region marks what to leave out
    EXPECT_EQ(c->reject[0], 1);
    EXPECT_EQ(c->reject[1], 0);
    q7n::inspection::layoutSquare(c, r, 10, 0);
    setDCellReject(c, &r, rgn, 0);
    EXPECT_EQ(c->reject[1], 0);
    EXPECT_EQ(c->reject[2], 1);
    DisposeRgn(rgn);
    c->diff[3] = 42;
    DiffCell* copy = copyDCell(c, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->diff[3], 42);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(copy->reject[2], 1);
    disposeDCell(copy);
}

// Judgements on the pool's tasks lay their cells out side by side: each task has a grid of its
// own, none of them the run's, and a task's layout leaves the run's grid as it was.
TEST(DiffCellGrid, EachPoolTaskHasAGridOfItsOwn) {
    if (!gDCellPtr) iniDiffCell();
    ASSERT_TRUE(gDCellPtr);
    EXPECT_EQ(q7n::inspection::threadDiffCell(), gDCellPtr);
    const Rect run{0, 0, 40, 40};
    calcDCellSize(gDCellPtr, &run, 10, 0);
    q7n::test::PoolOf pool(4);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            myTaskData[i].param1 = i;
            myTaskData[i].callback = [](MPTaskRec* r) -> SInt32 {
                DiffCell* own = q7n::inspection::threadDiffCell();
                const Rect frame{0, 0, 8, short(8 * (r->param1 + 1))};
                calcDCellSize(own, &frame, 8, 0);
                r->ptrParam = own;
                return 0;
            };
        }
        EXPECT_EQ(DoMPTask(kMPJobCallback), noErr);
        std::set<void*> grids;
        for (int i = 0; i < 4; ++i) {
            auto* own = static_cast<DiffCell*>(myTaskData[i].ptrParam);
            ASSERT_NE(own, nullptr);
            EXPECT_NE(own, gDCellPtr);
            EXPECT_EQ(own->count, i + 1) << "task " << i;
            grids.insert(own);
        }
        EXPECT_EQ(grids.size(), 4u);
        EXPECT_EQ(gDCellPtr->count, 16);
    }
}

TEST(ResultMessages, SlotsAndLimits) {
    ASSERT_TRUE(iniDiffCell());
    setUniInspectionResultMessage(10, "Bump OK");
    EXPECT_EQ(std::string(getUniInspectionResultMessage(10)), "Bump OK");
    setUniInspectionResultMessage(100, "ignored");
    EXPECT_EQ(std::string(getUniInspectionResultMessage(100)), "");
    const std::string longText(300, 'x');
    setUniInspectionResultMessage(11, longText.c_str());
    EXPECT_EQ(std::string(getUniInspectionResultMessage(11)).size(), 255u);
    disposeDCell();
    EXPECT_EQ(gDCellPtr, nullptr);
    EXPECT_EQ(std::string(getUniInspectionResultMessage(10)), "");
}

TEST(MarkerKernels, BrightnessBinarisation) {
    // Level 40: threshold 12 on the 5-bit scale; mean 12 is white, 11 black.
    TestWorld w16(16, Rect{0, 0, 1, 2}), w32(32, Rect{0, 0, 1, 2});
    w16.setPx(0, 0, 12u << 10 | 12u << 5 | 12u);
    w16.setPx(1, 0, 11u << 10 | 12u << 5 | 11u);
    w32.setPx(0, 0, 0x00606060u); // 96 >> 3 = 12
    w32.setPx(1, 0, 0x00585858u); // 11
    Rect r{0, 0, 1, 2};
    EXPECT_EQ(toBandWhite(GetGWorldPixMap(w16.world()), &r, 4, 40, 0, 0, 0), 1);
    toBandWhite(GetGWorldPixMap(w32.world()), &r, 4, 40, 0, 0, 0);
    EXPECT_EQ(w16.px(0, 0), 0x7FFFu);
    EXPECT_EQ(w16.px(1, 0), 0u);
    EXPECT_EQ(w32.px(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(w32.px(1, 0), 0xFF000000u);
}

TEST(MarkerKernels, MarksNoiseAndGaps) {
    TestWorld w(16, Rect{0, 0, 6, 6});
    w.forEach([&](int h, int v) { w.setPx(h, v, 0x8000u | 0x1234u); });
    Rect all{0, 0, 6, 6};
    rejectHiBit(GetGWorldPixMap(w.world()), &all);
    EXPECT_EQ(w.count(0x1234u), 36);
    // A 3 x 2 block with a minimum of 4: each corner has three white neighbours and goes; the
    // middle pixels have five and stay, because the decisions are taken before any removal.
    w.forEach([&](int h, int v) { w.setPx(h, v, 0); });
    for (int v = 1; v <= 2; ++v)
        for (int h = 1; h <= 3; ++h) w.setPx(h, v, 0x7FFF);
    EXPECT_EQ(cutNoiseDot(GetGWorldPixMap(w.world()), &all, 4), 0);
    EXPECT_EQ(w.count(0x7FFFu), 2);
    EXPECT_EQ(w.px(2, 1), 0x7FFFu);
    EXPECT_EQ(w.px(2, 2), 0x7FFFu);
    // Gap filling along rows, then columns.
    w.forEach([&](int h, int v) { w.setPx(h, v, 0); });
    w.setPx(0, 0, 0x7FFF), w.setPx(4, 0, 0x7FFF), w.setPx(1, 3, 0x7FFF);
    mySeedCFill2(GetGWorldPixMap(w.world()), &all);
    for (int h = 0; h <= 4; ++h) EXPECT_EQ(w.px(h, 0), 0x7FFFu);
    EXPECT_EQ(w.px(1, 2), 0x7FFFu); // column 1: rows 0 to 3
    EXPECT_EQ(w.px(5, 0), 0u);
    EXPECT_EQ(*get_threadEnd(), 0);
}

} // namespace
