// The Matrix object: the four ±15° sectors of the neighbour search, the nearest later element linked
// both ways, the table of the elements of one stamp on the current side with mirrored positions,
// the pitch limit of a link, a check that touches nothing, and the outline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "checks/stampkinds/matrix_stamp.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/matrix_fields.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/quickdraw.h"

namespace matrix_stamp_test {

using namespace q7n;
using stampkinds::MatrixEntry;
using stampkinds::MatrixTable;

constexpr double kMatrixTestPi = 3.14159265358979323846;

// Directions run 0 at 180°, 1 at 90°, 2 at 0° and 3 at 270°; -1 means the vector lies in no
// sector. The angles stay 0.1° clear of each border, so rounding in cos and sin cannot decide a
// case: 14.9 is inside, 15.1 outside.
TEST(MatrixSectors, EachDirectionIsAnOpenSectorOf15DegreesAboutItsAxis) {
    struct Case {
        double degrees;
        int direction;
    } cases[] = {
        {0, 2},     {14.9, 2},  {345.1, 2},  {15.1, -1}, {344.9, -1}, {90, 1},     {75.1, 1},
        {104.9, 1}, {74.9, -1}, {180, 0},    {165.1, 0}, {194.9, 0},  {195.1, -1}, {270, 3},
        {255.1, 3}, {284.9, 3}, {285.1, -1}, {45, -1},   {135, -1},   {225, -1},   {315, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * kMatrixTestPi / 180;
        EXPECT_EQ(stampkinds::matrixDirectionOf(1000 * std::cos(a), 1000 * std::sin(a)), c.direction);
    }
    // A zero vector has no direction, yet atan2(0, 0) gives 0, which would read as direction 2.
    // Coincident elements therefore need an answer of their own.
    EXPECT_EQ(stampkinds::matrixDirectionOf(0, 0), -1) << "an element in the same place";
}

// Entries at mirrored positions.
static MatrixTable tableOf(const std::vector<std::pair<SInt32, SInt32>>& at) {
    MatrixTable t;
    for (auto [x, y] : at) {
        MatrixEntry e;
        // Only the mirrored position is filled in, so the links under test have to come from mx
        // and my alone.
        e.mx = x, e.my = y;
        t.entries.push_back(e);
    }
    // Linking comes after the last push because neighbours are stored as indices into the finished
    // list, and the bounds have to cover every entry.
    stampkinds::linkMatrixNeighbours(t);
    return t;
}

TEST(MatrixLinks, NearestNeighboursAreLinkedBothWays) {
    // Two rows of three at a pitch of about 100, not quite straight, and one element off the grid
    // diagonally below the last.
    const MatrixTable t = tableOf({{0, 0}, {100, 3}, {201, 0}, {0, 100}, {99, 102}, {200, 98}, {300, 200}});
    // The fields follow reading order, not direction order: left is direction 0, up is 3, right is
    // 2 and down is 1. A value of -1 means no link on that side.
    struct Links {
        SInt32 left, up, right, down;
    } expected[] = {
        {-1, -1, 1, 3}, {0, -1, 2, 4},  {1, -1, -1, 5},   {-1, 0, 4, -1},
        {3, 1, 5, -1},  {4, 2, -1, -1}, {-1, -1, -1, -1},
    };
    ASSERT_EQ(t.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& n = t.entries[i].neighbour;
        // Directions 1 (90°) and 3 (270°) follow the angle of dy: 90° is further down the map.
        EXPECT_EQ(n[0], expected[i].left);
        EXPECT_EQ(n[2], expected[i].right);
        EXPECT_EQ(n[3], expected[i].up);
        EXPECT_EQ(n[1], expected[i].down);
    }
    // Elements 0 and 1 differ by (100, 3), so the link is the straight-line length, about 100.04,
    // and not just the horizontal step.
    EXPECT_FLOAT_EQ(t.entries[0].distance[2], float(std::sqrt(100.0 * 100 + 9)));
    EXPECT_FLOAT_EQ(t.entries[1].distance[0], t.entries[0].distance[2]) << "the same link both ways";
    // Element 6 stays unlinked: from element 5 it lies at (100, 102), about 46°, and from element
    // 3 at (300, 100), about 18°, both outside the 15° sectors. A missing link has distance -1.
    EXPECT_FLOAT_EQ(t.entries[6].distance[0], -1.0f);
    EXPECT_EQ(t.left, 0);
    EXPECT_EQ(t.top, 0);
    // The right and bottom bounds lie one past the largest position, here 300 + 1 and 200 + 1, so
    // right minus left is the width.
    EXPECT_EQ(t.right, 301);
    EXPECT_EQ(t.bottom, 201);
}

// The farther candidate comes first in the list, so the search must replace it when the nearer one
// turns up. Element 1 must likewise end up linked to 2, about 131 away, and not to 0, about 250
// away.
TEST(MatrixLinks, TheNearerOfTwoCandidatesInASectorIsTaken) {
    const MatrixTable t = tableOf({{0, 0}, {250, 10}, {120, -5}});
    EXPECT_EQ(t.entries[0].neighbour[2], 2);
    EXPECT_EQ(t.entries[2].neighbour[0], 0);
    EXPECT_EQ(t.entries[2].neighbour[2], 1);
    EXPECT_EQ(t.entries[1].neighbour[0], 2);
}

TEST(MatrixLinks, ALinkIsOutsideWhenItsLengthMissesThePitchByMoreThanTheLimit) {
    // Pitch 1.00 mm, limit 0.05 mm, in board units; either direction of the difference.
    struct Case {
        // The sign is dropped before comparing: -104 misses the pitch by 4 and passes. A miss
        // equal to the limit, as with 105, still passes; 106 and 94 miss by 6 and fail.
        double delta;
        bool outside;
    } cases[] = {{104, false}, {-104, false}, {105, false}, {106, true},
                 {-106, true}, {94, true},    {96, false}};
    for (const Case& c : cases)
        EXPECT_EQ(stampkinds::matrixLinkOutside(c.delta, 100, 5), c.outside) << c.delta;
}

TEST(MatrixMap, TheTableIsFittedProportionallyAndCentred) {
    const MatrixTable t = tableOf({{1000, 500}, {1399, 699}}); // bounds 400 × 200
    // The scale is the smaller of 200 / 400 and 200 / 200. The table then fills the width and is
    // 100 high, which leaves 100 spare, half of it above: 16 + 50 = 66.
    const auto fit = stampkinds::matrixMapFit(t, 16, 16, 200, 200);
    EXPECT_DOUBLE_EQ(fit.scale, 0.5);
    EXPECT_DOUBLE_EQ(fit.width, 200);
    EXPECT_DOUBLE_EQ(fit.height, 100);
    EXPECT_DOUBLE_EQ(fit.top, 66);
    const auto p = stampkinds::matrixMapPoint(t, fit, 1399, 699);
    EXPECT_DOUBLE_EQ(p.x, 16 + 399 * 0.5);
    EXPECT_DOUBLE_EQ(p.y, 66 + 199 * 0.5);
}

// ---- Objects ------------------------------------------------------------------------------------

class MatrixObjects : public ::testing::Test {
protected:
    void SetUp() override {
        prefs_ = NewHandleClear(kPrefersSize);
        ASSERT_NE(prefs_, nullptr);
        // The global handle is swapped for a zeroed one, and the previous one is kept so that
        // settings written by a test do not reach later tests.
        kept_ = gPreH;
        gPreH = prefs_;
    }
    void TearDown() override {
        // Objects go first, while the test's settings are still installed. The global is then
        // pointed back before the handle is disposed, so it never refers to freed memory.
        clearObj();
        gPreH = kept_;
        DisposeHandle(prefs_);
    }
    // An element at a board position: its rectangle the same for all, so that the move point
    // alone makes the difference.
    static OBJ** element(SInt16 stamp, SInt32 x, SInt32 y, SInt16 kind = kKindMatrix) {
        // The object joins the global list, where matrixTableFor finds it; clearObj in TearDown
        // removes it, so tests do not dispose of it themselves.
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).stampNo = stamp;
        (**o).rect = Rect{100, 100, 120, 130};
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    Handle prefs_ = nullptr;
    Handle kept_ = nullptr;
};

TEST_F(MatrixObjects, TheTableHoldsTheElementsOfTheStampWithMirroredPositions) {
    prefs::write<SInt32>(92, 50000);
    OBJ** a = element(3, 10000, 20000);
    element(4, 10100, 20000);            // another stamp
    element(3, 10104, 20000, kKindRECT); // another kind
    OBJ** b = element(3, 10104, 20000);
    const MatrixTable t = stampkinds::matrixTableFor(a);
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.entries[0].obj, a);
    EXPECT_EQ(t.entries[1].obj, b);
    // Comparing the difference cancels whatever the shared rectangle adds to both positions,
    // leaving 10104 - 10000.
    EXPECT_EQ(t.entries[1].x - t.entries[0].x, 104);
    EXPECT_EQ(t.entries[0].mx, 50000 - t.entries[0].x);
    EXPECT_EQ(t.entries[0].my, t.entries[0].y);
    // Mirrored, the element further along x lies to the left on the map.
    EXPECT_EQ(t.entries[1].neighbour[2], 0);
    EXPECT_EQ(t.entries[0].neighbour[0], 1);
    EXPECT_FLOAT_EQ(t.entries[0].distance[0], 104.0f);
}

TEST_F(MatrixObjects, AnElementAloneHasNoNeighbours) {
    OBJ** a = element(3, 10000, 20000);
    element(5, 10100, 20000);
    const MatrixTable t = stampkinds::matrixTableFor(a);
    ASSERT_EQ(t.entries.size(), 1u);
    for (int k = 0; k < stampkinds::kMatrixDirections; ++k) {
        EXPECT_EQ(t.entries[0].neighbour[std::size_t(k)], -1);
        EXPECT_EQ(t.entries[0].distance[std::size_t(k)], -1.0f);
    }
    // Even a single position spans one unit, so a table with entries never has zero width.
    EXPECT_EQ(t.right - t.left, 1);
    EXPECT_TRUE(stampkinds::matrixTableFor(nullptr).entries.empty());
}

TEST_F(MatrixObjects, TheCheckJudgesNothingAndTouchesNothing) {
    // Both starting states are needed: with the flag clear, a check that sets it would show up,
    // and with it set, a check that clears it would.
    for (UInt32 flags : {UInt32(0), UInt32(kObjFlagNG)}) {
        OBJ** o = element(3, 10000, 20000);
        (**o).flags |= flags;
        (**o).ngCode = 0x1234;
        std::vector<char> before(sizeof(OBJ));
        std::memcpy(before.data(), *o, sizeof(OBJ));
        EXPECT_EQ(CheckMatrix(nullptr, nullptr, o, 1), 1);
        EXPECT_EQ(std::memcmp(before.data(), *o, sizeof(OBJ)), 0);
    }
}

TEST_F(MatrixObjects, TheOutlineIsARoundedFrameOfItsKindOnly) {
    qd::registerPortContexts();
    constexpr Rect bounds{0, 0, 100, 100};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    // The current port is saved here and put back before the world is disposed, so drawing never
    // stays directed at a disposed world.
    GetGWorld(&port, &device);
    SetGWorld(world, nullptr);
    // Counts the bright pixels of whichever port is current, so it has to run while the test's
    // world is set.
    auto drawn = [] {
        int n = 0;
        for (short v = 0; v < 100; ++v)
            for (short h = 0; h < 100; ++h) {
                RGBColor c{};
                GetCPixel(h, v, &c);
                n += c.red > 0x8000;
            }
        return n;
    };
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    OBJ** o = element(3, 0, 0);
    constexpr Rect view{20, 20, 80, 80};
    struct Case {
        const char* name;
        SInt16 kind;
        short flag;
        bool drawn;
    } cases[] = {{"matrix", kKindMatrix, 0, true},
                 {"flag set", kKindMatrix, 1, false},
                 {"other kind", kKindRECT, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a black picture; otherwise the frame drawn by the first case would
        // still be counted in the two that must draw nothing.
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&white);
        (**o).kind = c.kind;
        prefs::write<SInt16>(kPrefFrameColor, 1);
        DrawMatrix(o, view, 0, 0, 0, c.flag);
        EXPECT_EQ(drawn() > 0, c.drawn);
        EXPECT_EQ(gDash, 0) << "the dash style is put back";
        RGBColor corner{};
        GetCPixel(view.left, view.top, &corner);
        // This tells a rounded frame from a square one only in the first case; in the others the
        // corner is black because nothing is drawn.
        EXPECT_LT(corner.red, 0x8000) << "the corner is cut";
    }
    SetGWorld(port, device);
    DisposeGWorld(world);
}

} // namespace matrix_stamp_test
