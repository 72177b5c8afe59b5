// The Doughnut object on the board view: the outer and inner outlines where the object's ring lies
// in its view frame (scaled with the frame), the excluded sectors just inside an unturned oval,
// turned with the object's quarter turns, and the tick on the edge the object's top faces.
#include <gtest/gtest.h>

#include <optional>

#include "checks/stampkinds/doughnut_stamp.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace doughnut_drawing_test {

namespace dn = q7n::obj::doughnut;
using q7n::obj::set;

constexpr short kW = 320, kH = 240;
// The object, 100 × 100 with a ring of 10 %: the inner area 10 inside on every side.
constexpr Rect kObject{100, 200, 200, 300};
// Its view frame twice its size: the inner outline lies 20 inside.
constexpr Rect kView{10, 40, 210, 240};
constexpr short kMidH = 140, kMidV = 110;

class DoughnutDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved_.emplace(world_);
        clear();
        obj_ = newObj();
        ASSERT_NE(obj_, nullptr);
        (**obj_).rect = kObject;
        initDoughnut(obj_);
        set<SInt8>(obj_, dn::kInset, 10);
    }
    void TearDown() override {
        disposeObj(obj_);
        saved_.reset();
        DisposeGWorld(world_);
    }
    void clear() {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&white);
    }
    static bool lit(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c.red > 0x8000 && c.green > 0x8000 && c.blue > 0x8000;
    }
    // Whether any pixel of the column h from v0 to v1, or of the row v from h0 to h1, is drawn.
    static bool anyInColumn(int h, int v0, int v1) {
        for (int v = v0; v <= v1; ++v)
            if (lit(h, v)) return true;
        return false;
    }
    static bool anyInRow(int v, int h0, int h1) {
        for (int h = h0; h <= h1; ++h)
            if (lit(h, v)) return true;
        return false;
    }
    // The pixel between the outline and the sectors' outline, in the middle of each edge.
    struct Gaps {
        bool top, right, bottom, left;
    };
    static Gaps gaps() {
        return {lit(kMidH, kView.top + 1), lit(kView.right - 2, kMidV), lit(kMidH, kView.bottom - 2),
                lit(kView.left + 1, kMidV)};
    }

    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    OBJ** obj_ = nullptr;
};

TEST_F(DoughnutDrawing, OvalRingOutlinesScaledToTheFrame) {
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_TRUE(lit(kMidH, kView.top)) << "outer oval, top";
    EXPECT_TRUE(lit(kView.left, kMidV)) << "outer oval, left";
    EXPECT_FALSE(lit(kView.left + 1, kView.top + 1)) << "an oval leaves the corner";
    // The inner outline 20 inside (10 % of 100, twice the size), and nothing between.
    EXPECT_TRUE(anyInColumn(kMidH, kView.top + 19, kView.top + 21)) << "inner oval, top";
    EXPECT_TRUE(anyInRow(kMidV, kView.right - 22, kView.right - 19)) << "inner oval, right";
    EXPECT_FALSE(anyInColumn(kMidH, kView.top + 4, kView.top + 17)) << "inside the ring";
    EXPECT_FALSE(anyInColumn(kMidH, kView.top + 23, kView.bottom - 24)) << "inside the land";
}

TEST_F(DoughnutDrawing, RectangularRingOutlinesReachTheCorners) {
    set<UInt8>(obj_, dn::kShape, 1);
    set<SInt16>(obj_, dn::kArcAngle1, 60); // sectors belong to ovals only
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_TRUE(lit(kView.left, kView.top)) << "outer corner";
    EXPECT_TRUE(lit(kView.left + 20, kView.top + 20)) << "inner corner";
    EXPECT_FALSE(lit(kView.left + 10, kView.top + 10));
    const Gaps g = gaps();
    EXPECT_FALSE(g.top || g.right || g.bottom || g.left) << "no tick on a rectangle";
}

// The tick stands on the edge the object's top faces after its quarter turns; the sector starts
// at its angle turned with the object, centred on it.
TEST_F(DoughnutDrawing, TickAndSectorsFollowTheObjectsQuarterTurns) {
    struct Case {
        short rollFlag;
        Gaps tick;
    };
    const Case cases[] = {
        {0, {true, false, false, false}},
        {1, {false, true, false, false}},
        {2, {false, false, true, false}},
        {3, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        clear();
        (**obj_).rollFlag = c.rollFlag;
        DrawDoughnut(obj_, kView, 0, 0, 0);
        const Gaps g = gaps();
        EXPECT_EQ(g.top, c.tick.top) << c.rollFlag;
        EXPECT_EQ(g.right, c.tick.right) << c.rollFlag;
        EXPECT_EQ(g.bottom, c.tick.bottom) << c.rollFlag;
        EXPECT_EQ(g.left, c.tick.left) << c.rollFlag;
    }
    // No sector without an arc: the sectors' outline lies 2 inside the outline.
    auto sectorAtRight = [] { return anyInRow(kMidV, kView.right - 4, kView.right - 3); };
    auto sectorAtBottom = [] { return anyInColumn(kMidH, kView.bottom - 4, kView.bottom - 3); };
    clear();
    (**obj_).rollFlag = 0;
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_FALSE(sectorAtRight());
    // A first sector of 40° at 90° covers the right edge; turned a quarter, the bottom edge.
    set<SInt16>(obj_, dn::kStartAngle1, 90);
    set<SInt16>(obj_, dn::kArcAngle1, 40);
    clear();
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_TRUE(sectorAtRight());
    EXPECT_FALSE(sectorAtBottom());
    clear();
    (**obj_).rollFlag = 1;
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_FALSE(sectorAtRight());
    EXPECT_TRUE(sectorAtBottom());
    // The second sector alone, 180° + 40° centred: the bottom edge of an unturned object.
    set<SInt16>(obj_, dn::kArcAngle1, 0);
    set<SInt16>(obj_, dn::kArcAngle2, 40);
    (**obj_).rollFlag = 0;
    clear();
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_TRUE(sectorAtBottom());
    EXPECT_FALSE(sectorAtRight());
}

TEST_F(DoughnutDrawing, TurnedDrawingShowsNoSectorsOrTickAndOtherKindsNothing) {
    set<SInt16>(obj_, dn::kStartAngle1, 90);
    set<SInt16>(obj_, dn::kArcAngle1, 40);
    DrawDoughnut(obj_, kView, 90, 0, 0);
    const Gaps g = gaps();
    EXPECT_FALSE(g.top || g.right || g.bottom || g.left);
    EXPECT_FALSE(anyInRow(kMidV, kView.right - 4, kView.right - 3));
    EXPECT_TRUE(lit(kMidH, kView.top) || lit(kMidH, kView.top + 1)) << "the turned oval is drawn";

    clear();
    (**obj_).kind = kKindOVAL;
    DrawDoughnut(obj_, kView, 0, 0, 0);
    EXPECT_FALSE(anyInRow(kView.top, kView.left, kView.right - 1));
    EXPECT_FALSE(anyInColumn(kMidH, kView.top, kView.bottom - 1));
    DrawDoughnut(nullptr, kView, 0, 0, 0);
}

} // namespace doughnut_drawing_test
