// The alignment of cells to NC data without its window: the pairing rules, the grid pairing against
// the plain search, the cell corrections with their borrowing, the overlap removal, the transforms
// and the move points written on OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "teach/real_to_nc.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

RealToNCCell cell(float x, float y, std::uint32_t id) {
    RealToNCCell c;
    c.pt = RealToNCPoint{x, y};
    c.size = RealToNCPoint{20, 20};
    c.area = 400;
    c.cellID = id;
    c.cellPt = RealToNCPoint{float(id), 0};
    c.flag = true;
    return c;
}

RealToNCPoint2 nc(float x, float y) {
    RealToNCPoint2 p;
    p.pt = RealToNCPoint{x, y};
    return p;
}

// One NC point against the free entries at the given places.
TEST(RealToNCPairing, TheNearestFreeEntryWithinTheRangeIsPaired) {
    struct Case {
        const char* what;
        std::vector<RealToNCPoint> entries;
        RealToNCPoint point;
        int paired; // index of the entry paired, -1 none
    } cases[] = {
        {"inside the range", {{0, 0}}, {99.5f, -99.5f}, 0},
        {"exactly 100 away in X", {{0, 0}}, {100, 0}, -1},
        {"exactly 100 away in Y", {{0, 0}}, {0, -100}, -1},
        {"the nearer of two", {{0, 0}, {50, 0}}, {40, 0}, 1},
        {"a tie goes to the first", {{0, 0}, {80, 0}}, {40, 0}, 0},
        {"nearest outside the box, another inside: unpaired", {{0, 120}, {99, 98}}, {0, 10}, -1},
        {"far away", {{0, 0}}, {5000, 5000}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool grid : {false, true}) {
            std::vector<RealToNCCell> cells;
            for (RealToNCPoint e : c.entries) cells.push_back(cell(e.x, e.y, 1));
            std::vector<RealToNCPoint2> points{nc(c.point.x, c.point.y)};
            if (grid)
                realToNCPair(cells, points, {});
            else
                realToNCPairPlain(cells, points, {});
            EXPECT_EQ(points[0].notFind, c.paired < 0) << (grid ? "grid" : "plain");
            for (std::size_t i = 0; i < cells.size(); ++i)
                EXPECT_EQ(!cells[i].notFind, int(i) == c.paired)
                    << (grid ? "grid" : "plain") << " entry " << i;
        }
    }
}

TEST(RealToNCPairing, AnEntryIsPairedOnceAndTheGridAgreesWithThePlainSearch) {
    std::vector<RealToNCCell> cells{cell(0, 0, 1)};
    std::vector<RealToNCPoint2> points{nc(10, 0), nc(5, 0)};
    realToNCPair(cells, points, {});
    EXPECT_FALSE(points[0].notFind);
    EXPECT_TRUE(points[1].notFind) << "the entry was taken by the earlier point";
    EXPECT_FLOAT_EQ(cells[0].p2Offset.x, 10);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0, 20000);
    std::normal_distribution<float> jitter(0, 60);
    std::vector<RealToNCCell> a;
    std::vector<RealToNCPoint2> pa;
    for (int i = 0; i < 3000; ++i) {
        a.push_back(cell(place(random), place(random), std::uint32_t(i / 4)));
        pa.push_back(nc(a.back().pt.x + jitter(random), a.back().pt.y + jitter(random)));
    }
    std::shuffle(pa.begin(), pa.end(), random);
    std::vector<RealToNCCell> b = a;
    std::vector<RealToNCPoint2> pb = pa;
    realToNCPair(a, pa, RealToNCPoint{3, -2});
    realToNCPairPlain(b, pb, RealToNCPoint{3, -2});
    int paired = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].notFind, b[i].notFind) << i;
        EXPECT_EQ(a[i].p2Offset.x, b[i].p2Offset.x) << i;
        EXPECT_EQ(a[i].p2Offset.y, b[i].p2Offset.y) << i;
        paired += a[i].notFind ? 0 : 1;
    }
    for (std::size_t i = 0; i < pa.size(); ++i) ASSERT_EQ(pa[i].notFind, pb[i].notFind) << i;
    EXPECT_GT(paired, 1500) << "most points pair";
}

// Three cells of two entries; the NC points are the entries shifted by (30, -20), those of cell 3
// by 40 more in X, and the bulk shift between the two sets of bounds is taken out first.
TEST(RealToNCConversion, EachCellAveragesItsPairedOffsets) {
    auto board = [] {
        return std::vector<RealToNCCell>{cell(1000, 1000, 1), cell(1200, 1000, 1), cell(3000, 1000, 2),
                                         cell(3200, 1000, 2), cell(9000, 9000, 3), cell(9200, 9000, 3)};
    };
    auto points = [](const std::vector<RealToNCCell>& cells, int skip) {
        std::vector<RealToNCPoint2> out;
        for (int i = 0; i < int(cells.size()); ++i) {
            if (i == skip) continue;
            const RealToNCCell& c = cells[std::size_t(i)];
            out.push_back(nc(c.pt.x + 30 + (c.cellID == 3 ? 40 : 0), c.pt.y - 20));
        }
        return out;
    };
    {
        SCOPED_TRACE("every point paired");
        std::vector<RealToNCCell> cells = board();
        std::vector<RealToNCPoint2> pts = points(cells, -1);
        p2_offset_NewPt_vs_NC(cells, pts, {});
        // Bounds centres (5100, 5000) and (5150, 4980): the points are compared 50 left, 20 down.
        for (const RealToNCCell& c : cells) {
            EXPECT_FALSE(c.noConvert);
            EXPECT_FALSE(c.notFind);
            EXPECT_NEAR(c.cellPt2Offset.x, c.cellID == 3 ? 20 : -20, 1e-3);
            EXPECT_NEAR(c.cellPt2Offset.y, 0, 1e-3);
        }
    }
    {
        SCOPED_TRACE("one point missing, none near its entry: the paired one's offset alone");
        std::vector<RealToNCCell> cells = board();
        std::vector<RealToNCPoint2> pts = points(cells, 1);
        p2_offset_NewPt_vs_NC(cells, pts, RealToNCPoint{20, 0}); // the operator's drag
        EXPECT_TRUE(cells[1].notFind);
        EXPECT_FALSE(cells[0].notFind);
        for (int i : {0, 1}) {
            EXPECT_FALSE(cells[std::size_t(i)].noConvert);
            EXPECT_FALSE(cells[std::size_t(i)].hitMiss);
            EXPECT_FLOAT_EQ(cells[std::size_t(i)].cellPt2Offset.x, cells[0].p2Offset.x) << "divided by one";
        }
    }
}

// Cell 1's second entry stays unpaired although an NC point lies near it (its neighbour took it):
// the cell is marked for review and borrows the correction of cell 2, 2000 units on.
TEST(RealToNCConversion, AnUnreliableCellBorrowsFromTheNearestReliableCellLater) {
    std::vector<RealToNCCell> cells{cell(1000, 1000, 1), cell(1050, 1000, 1), cell(3000, 1000, 2),
                                    cell(3200, 1000, 2)};
    // The bounds' centres differ by (-25, 10): the points are compared at (995, 1010), (3005, 990)
    // and (3205, 990).
    std::vector<RealToNCPoint2> pts{nc(1020, 1000), nc(3030, 980), nc(3230, 980)};
    p2_offset_NewPt_vs_NC(cells, pts, {});
    EXPECT_FALSE(cells[2].noConvert);
    EXPECT_NEAR(cells[2].cellPt2Offset.x, 5, 1e-3);
    EXPECT_NEAR(cells[2].cellPt2Offset.y, -10, 1e-3);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(cells[std::size_t(i)].notFind) << "every entry of the cell";
        EXPECT_TRUE(cells[std::size_t(i)].noConvert);
        EXPECT_FALSE(cells[std::size_t(i)].hitMiss) << "borrowed";
        EXPECT_NEAR(cells[std::size_t(i)].cellPt2Offset.x, 5, 1e-3);
        EXPECT_NEAR(cells[std::size_t(i)].cellPt2Offset.y, -10, 1e-3);
    }
}

TEST(RealToNCConversion, ACellFarFromEveryReliableCellKeepsItsOwnAverage) {
    std::vector<RealToNCCell> cells{cell(1000, 1000, 1), cell(1050, 1000, 1), cell(9000, 9000, 2)};
    // Entry 1's point lies near entry 1 but entry 0 is nearer to it and takes it; entry 1 stays
    // unpaired with an NC point near it.
    std::vector<RealToNCPoint2> pts{nc(1020, 1000), nc(9000, 9000)};
    p2_offset_NewPt_vs_NC(cells, pts, {});
    ASSERT_TRUE(cells[1].notFind);
    EXPECT_TRUE(cells[0].noConvert) << "the cell is not reliable";
    EXPECT_TRUE(cells[0].hitMiss) << "cell 2 is 8000 away: nothing borrowed";
}

TEST(RealToNCOverlap, FramesInsideLargerFramesGoEqualAreasStay) {
    std::vector<RealToNCCell> cells;
    RealToNCCell big = cell(0, 0, 1);
    big.size = {100, 100};
    big.area = 10000;
    RealToNCCell inside = cell(10, 10, 1);
    RealToNCCell equal = cell(0, 0, 1);
    equal.size = {100, 100};
    equal.area = 10000;
    RealToNCCell apart = cell(500, 500, 1);
    cells = {inside, big, equal, apart};
    EXPECT_EQ(rejectChildTortoise(cells), 1);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].area, 10000);
    EXPECT_EQ(cells[1].area, 10000);
}

TEST(RealToNCTransforms, MirrorsAndTheQuarterTurnAboutTheCentre) {
    std::vector<RealToNCPoint2> pts{nc(0, 0), nc(100, 0)};
    realToNCTransform(pts, false, false, true, false);
    // Centre (50, 0): (0, 0) turns to (50, -50), (100, 0) to (50, 50).
    EXPECT_NEAR(pts[0].pt.x, 50, 1e-3);
    EXPECT_NEAR(pts[0].pt.y, -50, 1e-3);
    EXPECT_NEAR(pts[1].pt.y, 50, 1e-3);
    realToNCTransform(pts, true, true, false, false);
    EXPECT_NEAR(pts[0].pt.x, -50, 1e-3);
    EXPECT_NEAR(pts[0].pt.y, 50, 1e-3);
    pts[1].add = true;
    realToNCTransform(pts, false, true, false, true);
    EXPECT_NEAR(pts[0].pt.x, -50, 1e-3) << "only appended points";
    EXPECT_NEAR(pts[1].pt.x, 50, 1e-3);
}

TEST(RealToNCCells, EqualMovePointsShareAnIdentifier) {
    EXPECT_EQ(realToNCCellID(100, 200), realToNCCellID(100, 200));
    EXPECT_NE(realToNCCellID(100, 200), realToNCCellID(200, 100));
}

// The top side of KiCad's StickHub demonstration board (the teaching's test data): footprint X and
// Y in millimetres.
std::vector<RealToNCPoint> stickHubTop() {
    const char* source = std::getenv("Q7N_SOURCE_DIR");
    std::string here = source ? std::string(source) + "/teach/tests/x" : std::string(__FILE__);
    here = here.substr(0, here.rfind('/'));
    std::ifstream in(std::filesystem::path(here) / "data/stickhub/StickHub-all-pos.csv");
    std::vector<RealToNCPoint> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.emplace_back();
            else
                cells.back() += c;
        }
        if (cells.size() == 7 && cells[6] == "top") out.push_back({std::stof(cells[3]), std::stof(cells[4])});
    }
    return out;
}

// The board lies on the stage at (20000, 30000); each footprint was taught a few units off its
// place. The NC data arrives a quarter turn the other way and shifted; one turn brings it into
// register, and the conversion moves every cell onto its footprint's NC place.
TEST(RealToNCConversion, TheStickHubCellsComeBackToTheirNCPlaces) {
    const std::vector<RealToNCPoint> footprints = stickHubTop();
    ASSERT_EQ(footprints.size(), 37u);
    std::vector<RealToNCCell> cells;
    std::vector<RealToNCPoint2> points;
    for (std::size_t i = 0; i < footprints.size(); ++i) {
        const RealToNCPoint place{footprints[i].x * 100 + 20000, footprints[i].y * 100 + 30000};
        const RealToNCPoint taught{place.x + float(int(i * 7 % 11) - 5), place.y + float(int(i * 3 % 9) - 4)};
        RealToNCCell c = cell(taught.x, taught.y, 0);
        c.cellPt = RealToNCPoint{std::trunc(taught.x), std::trunc(taught.y)};
        c.cellID = realToNCCellID(long(c.cellPt.x), long(c.cellPt.y));
        cells.push_back(c);
        // Turned a quarter the other way about the origin, and shifted.
        points.push_back(nc(footprints[i].y * 100 + 5000, -footprints[i].x * 100 - 3000));
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const RealToNCCell& a, const RealToNCCell& b) { return a.cellID < b.cellID; });
    realToNCTransform(points, false, false, true, false);
    p2_offset_NewPt_vs_NC(cells, points, {});
    // Where each footprint's NC place lies in the cells' frame: the turned points moved by the
    // difference of the two sets' bounds.
    const RealToNCRect objects = realToNCRectOfCells(cells), ncRect = realToNCRectOfNC(points);
    const float dx = (objects.left + objects.right) / 2 - (ncRect.left + ncRect.right) / 2;
    const float dy = (objects.top + objects.bottom) / 2 - (ncRect.top + ncRect.bottom) / 2;
    for (const RealToNCPoint2& p : points) EXPECT_FALSE(p.notFind);
    for (const RealToNCCell& c : cells) {
        ASSERT_FALSE(c.notFind);
        EXPECT_FALSE(c.noConvert);
        const RealToNCPoint moved{c.cellPt.x + c.cellPt2Offset.x, c.cellPt.y + c.cellPt2Offset.y};
        float nearest = 1e9f;
        for (const RealToNCPoint2& p : points)
            nearest = std::min(nearest, std::hypot(p.pt.x + dx - moved.x, p.pt.y + dy - moved.y));
        EXPECT_LT(nearest, 5.0f) << "within one controller step of an NC place";
    }
}

TEST(RealToNCViews, ScaleWheelAndFit) {
    for (auto [value, scale] : {std::pair{1.0, 1.0}, std::pair{0.5, 0.0625}, std::pair{2.0, 16.0}})
        EXPECT_DOUBLE_EQ(realToNCViewScale(value), scale) << value;
    struct Wheel {
        double value, delta, after;
    } wheels[] = {{0.5, 25, 0.6}, {0.5, -250, 0.1}, {0.95, 250, 1.0}};
    for (const Wheel& w : wheels)
        EXPECT_NEAR(realToNCSliderAfterWheel(w.value, w.delta, 0.1, 1.0), w.after, 1e-9);
    struct Fit {
        double requested, clipW, clipH, boundsW, boundsH, shown;
    } fits[] = {
        {0.01, 816, 616, 40000, 30000, 0.02},   // smaller than the clip both ways: the fit
        {0.05, 816, 616, 40000, 30000, 0.05},   // larger: as asked
        {0.019, 816, 616, 40000, 33000, 0.019}, // higher than the clip: as asked
    };
    for (const Fit& f : fits)
        EXPECT_NEAR(realToNCShownScale(f.requested, f.clipW, f.clipH, f.boundsW, f.boundsH), f.shown, 1e-9);
    // Doubling the document keeps the visible centre's board point at the centre.
    const RealToNCPoint at =
        realToNCScrollAfterScale(RealToNCRect{100, 50, 200, 100}, {1000, 500}, {2000, 1000});
    EXPECT_FLOAT_EQ(at.x, 300);
    EXPECT_FLOAT_EQ(at.y, 150);
}

class RealToNCApply : public StoreTest {};

// Two objects share a move point and move together once; a cell not reliable is marked for review.
TEST_F(RealToNCApply, ObjectsOfACellMoveOnceByItsCorrection) {
    OBJ** a = newObj();
    OBJ** b = newObj();
    OBJ** other = newObj();
    for (OBJ** o : {a, b}) {
        (**o).moveX = 1000;
        (**o).moveY = 2000;
    }
    (**other).moveX = 5000;
    (**other).moveY = 2000;
    std::vector<RealToNCCell> cells(3);
    for (auto [i, o] : {std::pair{0, a}, std::pair{1, b}, std::pair{2, other}}) {
        cells[std::size_t(i)].oh = o;
        cells[std::size_t(i)].cellPt = RealToNCPoint{float((**o).moveX), float((**o).moveY)};
    }
    cells[0].cellPt2Offset = cells[1].cellPt2Offset = RealToNCPoint{12.7f, -3.2f};
    cells[2].cellPt2Offset = RealToNCPoint{-40, 0};
    cells[2].noConvert = true;
    realToNCApply(cells);
    for (OBJ** o : {a, b}) {
        EXPECT_EQ(long((**o).moveX), 1012);
        EXPECT_EQ(long((**o).moveY), 1996);
        EXPECT_FALSE((**o).flags & kObjFlagNG);
        EXPECT_EQ((**o).refCon, 0);
    }
    EXPECT_EQ(long((**other).moveX), 4960);
    EXPECT_TRUE((**other).flags & kObjFlagNG) << "shown for review";
}

} // namespace
} // namespace q7n::test
