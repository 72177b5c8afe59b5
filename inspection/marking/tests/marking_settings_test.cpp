// The marking unit's small services: the stroke wait, the marking offset that follows a moved
// object, the board-edge marking line and the wheel deltas of the main window.
#include <gtest/gtest.h>

#include "inspection/marking/bad_marking.h"
#include "inspection/marking/tests/marking_fixture.h"

namespace q7n::test {
namespace {

class MarkingSettingsTest : public MarkingModelTest {};

TEST_F(MarkingSettingsTest, StrokeWaitInTicksAndSeconds) {
    struct Case {
        SInt32 hundredths;
        long ticks;
        double seconds;
    } cases[] = {
        {150, 90, 1.5},
        {33, 19, 0.33}, // 19.8 ticks, cut to 19
        {0, 0, 0.0},
    };
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefBadMarkingWaitTime, c.hundredths);
        EXPECT_EQ(getWaitBadMarkingTime(), c.ticks) << c.hundredths;
        EXPECT_DOUBLE_EQ(getWaitBadMarkingAbsoluteTime(), c.seconds) << c.hundredths;
    }
}

TEST_F(MarkingSettingsTest, MarkingOffsetKeepsTheMarkedPlaceWhenTheObjectMoves) {
    OBJ** o = place(5000, 6000);
    const Rect before = (**o).rect; // centre (320, 240)
    (**o).badMarkX = 300;           // 30 pixels at resolution 100
    (**o).badMarkY = -200;
    // The object moves 10 pixels right and 5 down: the offset shrinks by as much in x and grows
    // in y, so that the place less the offset stays where it was.
    (**o).rect = Rect{SInt16(before.top + 5), SInt16(before.left + 10), SInt16(before.bottom + 5),
                      SInt16(before.right + 10)};
    updateBadMarkingOffset(o, &before);
    EXPECT_EQ((**o).badMarkX, 200);
    EXPECT_EQ((**o).badMarkY, -250);
    // Without an offset nothing is kept.
    (**o).badMarkX = (**o).badMarkY = 0;
    const Rect moved = (**o).rect;
    (**o).rect = before;
    updateBadMarkingOffset(o, &moved);
    EXPECT_EQ((**o).badMarkX, 0);
    EXPECT_EQ((**o).badMarkY, 0);
}

TEST_F(MarkingSettingsTest, MarkingLineMovesOnlyWithAllEdgesSet) {
    setEdges(1000, 2000, 30000, 0);
    const SInt16 changes = upedconfig;
    EXPECT_FALSE(offsetMarkingLine(LongPoint{100, -50}));
    EXPECT_EQ(myConfig[kConfigEdgeLeft], 1000);
    EXPECT_EQ(upedconfig, changes);
    setEdges(1000, 2000, 30000, 25000);
    EXPECT_TRUE(offsetMarkingLine(LongPoint{100, -50}));
    EXPECT_EQ(myConfig[kConfigEdgeLeft], 1100);
    EXPECT_EQ(myConfig[kConfigEdgeRight], 30100);
    EXPECT_EQ(myConfig[kConfigEdgeTop], 1950);
    EXPECT_EQ(myConfig[kConfigEdgeBottom], 24950);
    EXPECT_EQ(upedconfig, SInt16(changes + 1));
}

TEST_F(MarkingSettingsTest, WheelDeltasAreTakenOnce) {
    EXPECT_TRUE(myWheelWindowEventHandler(0, 3));
    SInt32 dx = 9, dy = 9;
    getMainWindowWheel(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 3);
    getMainWindowWheel(&dx, &dy);
    EXPECT_EQ(dy, 0);
    // A horizontal turn replaces the vertical one.
    myWheelWindowEventHandler(0, 3);
    myWheelWindowEventHandler(1, -2);
    getMainWindowWheel(&dx, nullptr);
    EXPECT_EQ(dx, -2);
    getMainWindowWheel(nullptr, &dy);
    EXPECT_EQ(dy, 0);
}

} // namespace
} // namespace q7n::test
