// The simple cell aid on generated captures: the search window, the held offset of a cell, the
// stored offset across passes and the scaling between zoomed and unzoomed geometry.
#include <gtest/gtest.h>

#include <climits>

#include "imaging/numeric/image_difference.h"
#include "inspection/cell_aid.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/cellaid/cell_aid_marker.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/cellaid/simple_cell_aid.h"
#include "inspection/run_results.h"
#include "inspection/tests/recorded_analysis.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::cellaid::heldOffset;
using q7n::obj::get;
using q7n::obj::set;
using q7n::test::TestWorld;

constexpr Rect kCapture{0, 0, 120, 120};
constexpr Rect kCell{40, 40, 80, 80}; // top, left, bottom, right

// A board texture of blocks of 4 pixels in distinct colours, so that every shift differs.
std::uint32_t texture(int h, int v) {
    const std::uint32_t bh = std::uint32_t(h + 64) / 4, bv = std::uint32_t(v + 64) / 4;
    const std::uint32_t n = (bh * 2654435761u) ^ (bv * 40503u + 0x9E37u);
    return 0xFF000000u | (n & 0x00FFFFFFu);
}

// The capture with the board content drawn shifted by (dx, dy).
void drawShifted(TestWorld& w, int dx, int dy) {
    w.forEach([&](int h, int v) { w.setPx(h, v, texture(h - dx, v - dy)); });
}

class SimpleCellAid : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(taught.ok());
        ASSERT_TRUE(capture.ok());
        drawShifted(taught, 0, 0);
        clearCellAid();
    }
    void TearDown() override {
        clearCellAid();
        for (OBJ** o : objects) EraseObj(o);
    }
    // A cell-aid object over kCell whose picture is the taught board there.
    OBJ** cellAidObj(SInt32 cellX = 100, bool zoomed = false) {
        OBJ** o = newObj(&head);
        (**o).kind = 6;
        (**o).rect = kCell;
        (**o).moveX = cellX;
        (**o).moveY = 200;
        if (zoomed) (**o).flags |= kObjFlagZoomed;
        PicHandle pic = GWorld2PicHandle(taught.world(), &kCell);
        EXPECT_TRUE(pic);
        EXPECT_TRUE(addPic(o, pic));
        objects.push_back(o);
        return o;
    }
    // The run's call: the object's rectangle as the cell to move.
    Rect aid(OBJ** o) {
        Rect r = (**o).rect;
        EXPECT_TRUE(cellAid(nullptr, capture.world(), o, &r));
        return r;
    }
    TestWorld taught{32, kCapture};
    TestWorld capture{32, kCapture};
    std::vector<OBJ**> objects;
    OBJ** head = nullptr;
};

TEST_F(SimpleCellAid, RangeByteZeroSearchesMinusTwelveToEleven) {
    struct Case {
        int dx, dy;
        SInt8 range;
        int foundH, foundV;
    } cases[] = {
        {0, 0, 0, 0, 0},       {5, -3, 0, 5, -3}, {-12, 11, 0, -12, 11},
        {11, -12, 0, 11, -12}, {3, 2, 4, 3, 2},   {-4, 0, 4, -4, 0},
    };
    for (const Case& c : cases) {
        clearCellAid();
        drawShifted(capture, c.dx, c.dy);
        OBJ** o = cellAidObj();
        set<SInt8>(o, kObjCellAidRange, c.range);
        aid(o);
        EXPECT_EQ(heldOffset().h, c.foundH) << c.dx << "," << c.dy;
        EXPECT_EQ(heldOffset().v, c.foundV) << c.dx << "," << c.dy;
        EXPECT_EQ(heldOffset().flag, 1);
        EXPECT_EQ(get<UInt8>(o, kObjCellAidStoredState), 1);
        EXPECT_EQ(get<SInt16>(o, kObjCellAidStoredH), c.foundH);
        EXPECT_EQ(get<SInt16>(o, kObjCellAidStoredV), c.foundV);
    }
}

TEST_F(SimpleCellAid, ShiftsBeyondTheWindowAreNotFound) {
    // +12 lies outside -12 .. 11; a range of 4 does not reach 5.
    struct Case {
        int dx, dy;
        SInt8 range;
    } cases[] = {{12, 0, 0}, {0, 12, 0}, {5, 0, 4}};
    for (const Case& c : cases) {
        clearCellAid();
        drawShifted(capture, c.dx, c.dy);
        OBJ** o = cellAidObj();
        set<SInt8>(o, kObjCellAidRange, c.range);
        aid(o);
        EXPECT_FALSE(heldOffset().h == c.dx && heldOffset().v == c.dy) << c.dx << "," << c.dy;
    }
}

TEST_F(SimpleCellAid, SecondObjectOfTheCellTakesTheHeldOffset) {
    drawShifted(capture, 6, -4);
    OBJ** first = cellAidObj();
    aid(first);
    // The second object's picture would match nowhere: it must not be searched.
    OBJ** second = cellAidObj();
    (**second).rect = Rect{10, 10, 30, 30};
    const Rect r = aid(second);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(get<UInt8>(second, kObjCellAidStoredState), 0);
    EXPECT_EQ(heldOffset().object, first);

    // Ordinary objects of the cell move by it; those of another cell do not.
    OBJ** part = cellAidObj();
    Rect partRect{50, 50, 60, 60};
    getCellOffset(part, &partRect);
    EXPECT_EQ(partRect.left, 56);
    EXPECT_EQ(partRect.top, 46);
    OBJ** elsewhere = cellAidObj(999);
    Rect otherRect{50, 50, 60, 60};
    getCellOffset(elsewhere, &otherRect);
    EXPECT_EQ(otherRect.left, 50);
}

TEST_F(SimpleCellAid, StoredOffsetIsReusedUntilAnNGAsksForANewSearch) {
    drawShifted(capture, 6, -4);
    OBJ** o = cellAidObj();
    aid(o);
    ASSERT_EQ(heldOffset().h, 6);

    // The next pass over the cell: the board moved, but the stored offset is taken unsearched.
    clearCellAid();
    drawShifted(capture, -2, 3);
    (**o).flags |= kObjFlagNG;
    aid(o);
    EXPECT_EQ(heldOffset().h, 6);
    EXPECT_EQ(heldOffset().v, -4);
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
}

TEST_F(SimpleCellAid, NGThenRetrySearchesAgain) {
    drawShifted(capture, 6, -4);
    OBJ** o = cellAidObj();
    aid(o);
    ASSERT_EQ(heldOffset().h, 6);
    // An object of the cell is NG and retries are allowed; the retry captures a moved board.
    setCellAidNGFlag();
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ(get<UInt8>(o, kObjCellAidStoredState), 0);
    clearCellAid();
    drawShifted(capture, -2, 3);
    aid(o);
    EXPECT_EQ(heldOffset().h, -2);
    EXPECT_EQ(heldOffset().v, 3);
    EXPECT_EQ(get<UInt8>(o, kObjCellAidStoredState), 1);
}

TEST_F(SimpleCellAid, NGOnALaterBoardStillAsksForANewSearch) {
    drawShifted(capture, 6, -4);
    OBJ** o = cellAidObj();
    aid(o);
    // The next board takes the stored offset; the board lies elsewhere, so an object of the cell
    // comes out NG and the retry must search instead of taking the stale offset once more.
    clearCellAid();
    drawShifted(capture, -2, 3);
    aid(o);
    ASSERT_EQ(heldOffset().h, 6);
    setCellAidNGFlag();
    EXPECT_EQ(get<UInt8>(o, kObjCellAidStoredState), 0);
    clearCellAid();
    aid(o);
    EXPECT_EQ(heldOffset().h, -2);
    EXPECT_EQ(heldOffset().v, 3);
}

// In analysis a searched or stored offset shows the found cell for 30 ticks; an offset already
// held for the cell shows nothing more, and outside analysis nothing is shown.
TEST_F(SimpleCellAid, AnalysisShowsTheFoundCell) {
    q7n::test::ScopedValue<SInt16> analysis{Analysis, 0};
    q7n::inspection::test::RecordedAnalysis shownIn;
    const auto& shown = shownIn.searchPlaces;
    drawShifted(capture, 6, -4);
    OBJ** o = cellAidObj();
    aid(o);
    EXPECT_TRUE(shown.empty());

    Analysis = 1;
    clearCellAid();
    aid(o);            // the stored offset
    aid(cellAidObj()); // the offset held for the cell
    set<UInt8>(o, kObjCellAidStoredState, 0);
    clearCellAid();
    aid(o); // a new search
    const Rect found{36, 46, 76, 86};
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& place : shown) {
        const Rect& r = place.rect;
        EXPECT_EQ(place.ticks, 30u);
        EXPECT_EQ(r.left, found.left);
        EXPECT_EQ(r.top, found.top);
        EXPECT_EQ(r.right, found.right);
        EXPECT_EQ(r.bottom, found.bottom);
    }
}

TEST_F(SimpleCellAid, ClearAllForgetsTheStoredOffset) {
    drawShifted(capture, 6, -4);
    OBJ** o = cellAidObj();
    aid(o);
    clearCellAidAll();
    EXPECT_EQ(get<UInt8>(o, kObjCellAidStoredState), 0);
    EXPECT_EQ(get<SInt16>(o, kObjCellAidStoredH), 0);
    EXPECT_EQ(heldOffset().flag, 0);
    EXPECT_EQ(heldOffset().object, nullptr);
}

TEST_F(SimpleCellAid, OffsetScalesBetweenZoomedAndUnzoomedGeometry) {
    // Measured zoomed (stored state 2), then applied to objects of either geometry.
    struct Case {
        SInt16 h, v;
        UInt8 state;
        bool objZoomed;
        int movedH, movedV;
    } cases[] = {
        {6, -4, 2, false, 3, -2}, {-5, 3, 2, false, -2, 1}, {6, -4, 2, true, 6, -4},
        {6, -4, 1, true, 12, -8}, {6, -4, 1, false, 6, -4},
    };
    for (const Case& c : cases) {
        clearCellAid();
        OBJ** o = cellAidObj();
        set<SInt16>(o, kObjCellAidStoredH, c.h);
        set<SInt16>(o, kObjCellAidStoredV, c.v);
        set<UInt8>(o, kObjCellAidStoredState, c.state);
        aid(o);
        OBJ** part = cellAidObj(100, c.objZoomed);
        Rect r{0, 0, 10, 10};
        getCellOffset(part, &r);
        EXPECT_EQ(r.left, c.movedH) << c.h << " state " << int(c.state) << " zoomed " << c.objZoomed;
        EXPECT_EQ(r.top, c.movedV) << c.v << " state " << int(c.state) << " zoomed " << c.objZoomed;
    }
}

TEST_F(SimpleCellAid, ZoomedSearchIsStoredAsZoomed) {
    drawShifted(capture, 6, -4);
    OBJ** o = cellAidObj(100, true);
    aid(o);
    EXPECT_EQ(get<UInt8>(o, kObjCellAidStoredState), 2);
    OBJ** part = cellAidObj(100, false);
    Rect r{0, 0, 10, 10};
    getCellOffset(part, &r);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, -2);
}

TEST_F(SimpleCellAid, AxisLockClearsTheLockedComponent) {
    struct Case {
        UInt16 lock;
        int h, v;
    } cases[] = {{0x8004, 0, -4}, {0x8008, 6, 0}, {0x800C, 0, 0}, {0x000C, 6, -4}};
    for (const Case& c : cases) {
        clearCellAid();
        drawShifted(capture, 6, -4);
        OBJ** o = cellAidObj();
        set<UInt16>(o, kObjAxisLock, c.lock);
        aid(o);
        EXPECT_EQ(heldOffset().h, c.h) << std::hex << c.lock;
        EXPECT_EQ(heldOffset().v, c.v) << std::hex << c.lock;
    }
}

TEST_F(SimpleCellAid, ScoreOfAPerfectMatchAndOfNoPicture) {
    drawShifted(capture, 2, 1);
    OBJ** o = cellAidObj();
    long score = 0;
    EXPECT_EQ(cellAid2(capture.world(), o, 12, 12, kCell, &score), 1);
    EXPECT_EQ(score, 100);

    OBJ** bare = newObj(&head);
    objects.push_back(bare);
    EXPECT_EQ(cellAid2(capture.world(), bare, 12, 12, kCell, &score), 1);
    EXPECT_EQ(heldOffset().h, 0);
    EXPECT_EQ(heldOffset().v, 0);
    EXPECT_EQ(score, 100 - 559240500L / (40 * 40));
}

TEST_F(SimpleCellAid, PlacesOutsideTheCaptureAreNotCompared) {
    // The cell lies at the capture's edge: a search that read outside would find garbage or 0.
    drawShifted(capture, -3, -2);
    OBJ** o = cellAidObj();
    (**o).rect = Rect{2, 2, 42, 42};
    PicHandle pic = GWorld2PicHandle(taught.world(), &(**o).rect);
    cutPicHandle(o, 0);
    ASSERT_TRUE(addPic(o, pic));
    aid(o);
    EXPECT_EQ(heldOffset().h, -2); // -3 would leave the capture; the nearest place inside wins
    EXPECT_EQ(heldOffset().v, -2);
}

TEST_F(SimpleCellAid, MarkerVariantFindsTheShiftedPicture) {
    drawShifted(capture, 5, -3);
    OBJ** o = cellAidObj();
    long score = 0;
    EXPECT_EQ(cellAidForMarker(capture.world(), o, 10, 10, kCell, &score), 1);
    Point p{};
    getCellOffsetXY(&p);
    EXPECT_EQ(p.h, 5);
    EXPECT_EQ(p.v, -3);
    EXPECT_GT(score, 90);

    OBJ** bare = newObj(&head);
    objects.push_back(bare);
    EXPECT_EQ(cellAidForMarker(capture.world(), bare, 10, 10, kCell, &score), 0);
    EXPECT_EQ(score, 0);
}

// The search weighs each place with its own row sums; they must give SubBits3's value (with its
// quadrant balance) wherever the sum stays within the limit, and something above the limit where
// it does not, on both paths and both depths, for widths that leave every tail length and either
// middle column.
TEST(CellAidPlaceDifference, MatchesSubBits3AtEverySize) {
    for (short depth : {short(16), short(32)}) {
        TestWorld pictureWorld{depth, Rect{0, 0, 40, 48}}, captureWorld{depth, Rect{0, 0, 48, 56}};
        ASSERT_TRUE(pictureWorld.ok() && captureWorld.ok());
        std::uint32_t seed = 12345;
        const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 4; };
        pictureWorld.forEach([&](int h, int v) { pictureWorld.setPx(h, v, next()); });
        captureWorld.forEach([&](int h, int v) { captureWorld.setPx(h, v, next()); });
        // The weight of one pixel pair: 8-bit channels, or 5-bit ones widened to 8 bits.
        const auto weight = [&](std::uint32_t a, std::uint32_t b) {
            const int shifts32[] = {0, 8, 16}, shifts16[] = {0, 5, 10};
            const int mask = depth == 32 ? 0xFF : 31;
            int w = 0;
            for (int k = 0; k < 3; ++k) {
                const int shift = depth == 32 ? shifts32[k] : shifts16[k];
                const int d = std::abs(int(a >> shift & mask) - int(b >> shift & mask));
                w += depth == 32 ? d : (d << 3 | d >> 2);
            }
            return w;
        };
        PixMapHandle picture = GetGWorldPixMap(pictureWorld.world());
        PixMapHandle capture = GetGWorldPixMap(captureWorld.world());
        for (short width = 1; width <= 42; width = short(width < 20 ? width + 1 : width + 11))
            for (short height : {short(1), short(2), short(7)}) {
                const Rect local{3, 2, short(3 + height), short(2 + width)};
                const Rect moved{5, 7, short(5 + height), short(7 + width)};
                const long exact = SubBits3(picture, capture, &local, &moved, 1, 1, LONG_MAX);
                long sum = 0;
                for (int v = 0; v < height; ++v)
                    for (int h = 0; h < width; ++h)
                        sum += weight(pictureWorld.px(local.left + h, local.top + v),
                                      captureWorld.px(moved.left + h, moved.top + v));
                for (bool vector : {false, true}) {
                    SCOPED_TRACE(testing::Message() << depth << " bits, " << width << " x " << height
                                                    << (vector ? " vector" : " plain"));
                    EXPECT_EQ(q7n::cellaid::placeDifference(picture, capture, local, moved, LONG_MAX, vector),
                              exact);
                    // The whole sum as limit still gives the value; one less must exceed the limit.
                    EXPECT_EQ(q7n::cellaid::placeDifference(picture, capture, local, moved, sum, vector),
                              exact);
                    EXPECT_GT(q7n::cellaid::placeDifference(picture, capture, local, moved, sum - 1, vector),
                              sum - 1);
                }
            }
    }
}

} // namespace
