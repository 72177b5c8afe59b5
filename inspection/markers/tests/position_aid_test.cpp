// The position aid's transforms and the aids computed from found marker centres.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/tests/zoom_camera.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/board_parameters.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/hooks.h"
#include "tests/support/scoped_value.h"

namespace {

namespace hooks = q7n::hooks;
namespace inspection = q7n::inspection;
namespace markers = q7n::markers;
namespace prefs = q7n::prefs;

AidParam aid(short state, SInt32 ox, SInt32 oy, SInt32 cx = 0, SInt32 cy = 0, double angle = 0) {
    AidParam a{};
    a.word0 = state;
    a.longs2[0] = ox;
    a.longs2[1] = oy;
    a.longs2[2] = cx;
    a.longs2[3] = cy;
    a.doubles18[0] = std::sin(angle);
    a.doubles18[1] = std::cos(angle);
    a.doubles18[2] = angle;
    return a;
}

TEST(AidTransform, OffsetRotationAndBack) {
    struct Case {
        AidParam a;
        LongPoint nominal, machine;
    } cases[] = {
        {aid(1, 100, -50), {1000, 2000}, {1100, 1950}},
        {aid(0, 100, -50), {1000, 2000}, {1000, 2000}},
        // A rotation of exactly 0 changes nothing (no half-unit adjustment).
        {aid(2, 0, 0, 500, 500, 0.0), {1000, 2000}, {1000, 2000}},
        // A quarter turn about (500, 500): (1000, 500) goes to (500, 1000), the turned
        // coordinates moved half a unit toward zero before truncation: (0, 499).
        {aid(2, 10, 20, 500, 500, M_PI / 2), {1000, 500}, {510, 1019}},
    };
    for (const Case& c : cases) {
        LongPoint p = c.nominal;
        aidPosoition2(&p, &c.a);
        EXPECT_EQ(p.h, c.machine.h) << c.a.word0;
        EXPECT_EQ(p.v, c.machine.v) << c.a.word0;
    }
    // The inverse of an offset aid gives the point and its displacement back exactly.
    const AidParam a = aid(1, 100, -50);
    LongPoint p{1100, 1950};
    const LongPoint d = unAidPosition2(&p, &a);
    EXPECT_EQ(p.h, 1000);
    EXPECT_EQ(p.v, 2000);
    EXPECT_EQ(d.h, 100);
    EXPECT_EQ(d.v, -50);
}

TEST(AidTransform, SmallTurnRoundTripsWithinThreeUnits) {
    // Each direction drops up to one and a half units in its half-unit truncation.
    const AidParam a = aid(2, 37, -22, 10000, 8000, 0.25 * M_PI / 180);
    for (const LongPoint start : {LongPoint{10000, 8000}, LongPoint{30000, 8000}, LongPoint{-5000, 20000}}) {
        LongPoint p = start;
        aidPosoition2(&p, &a);
        unAidPosition2(&p, &a);
        EXPECT_LE(std::abs(p.h - start.h), 3);
        EXPECT_LE(std::abs(p.v - start.v), 3);
    }
}

class AidTables : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefResolution, 500);
        zoomScope.set(Rect{0, 0, 480, 640});
        savedSide = gSide;
        gSide = 0;
        mainAid[0] = subAid[0] = AidParam{};
        gStopUnAidPosition = 0;
        iniMarker(&m);
        markers::setField<SInt32>(m, kMarkerX, 12000);
        markers::setField<SInt32>(m, kMarkerY, 9000);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        gSide = savedSide;
        mainAid[0] = subAid[0] = AidParam{};
        ovSubx = ovSuby = 0;
    }
    q7n::test::ScopedLiveView zoomScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardScope;
    q7n::test::ScopedValue<Boolean> microStep{gIsMicroStepMMCB, Boolean(false)};
    long savedSide = 0;
    MarkerRec m{};
};

TEST_F(AidTables, MasterOffsetInStageUnits) {
    struct Case {
        short matchType;
        short dh, dv, subx, suby; // found centre from the view centre, oval tenths
        bool microStep;
        SInt32 ox, oy;
    } cases[] = {
        {1, 10, 0, 0, 0, false, -20, 0}, {1, 0, -5, 0, 0, false, 0, 10}, {1, 3, 0, 0, 0, true, -6, 0},
        {1, 3, 0, 0, 0, false, -5, 0},   {0, 11, 0, 5, 0, true, -23, 0}, {0, 11, 0, 5, 0, false, -20, 0},
        {0, 0, 2, 0, 5, true, 0, -5},    {0, 0, 0, -3, 0, true, 1, 0}, // 0.6 to even: 1
    };
    for (const Case& c : cases) {
        markers::setField<SInt16>(m, kMarkerMatchType, c.matchType);
        gIsMicroStepMMCB = c.microStep;
        ovSubx = c.subx;
        ovSuby = c.suby;
        AidParam a{};
        calcMainMarkerAid(&m, &a, Point{short(240 + c.dv), short(320 + c.dh)});
        EXPECT_EQ(a.word0, 1);
        EXPECT_EQ(+a.longs2[0], c.ox) << c.matchType << " " << c.dh << " micro " << c.microStep;
        EXPECT_EQ(+a.longs2[1], c.oy) << c.matchType << " " << c.dv << " micro " << c.microStep;
        EXPECT_EQ(+a.longs2[2], 12000);
        EXPECT_EQ(+a.longs2[3], 9000);
    }
    // The digital zoom doubles the resolution: 10 pixels are half the distance.
    markers::setField<SInt16>(m, kMarkerMatchType, 1);
    q7n::test::ZoomCamera zoomed(1);
    AidParam a{};
    calcMainMarkerAid(&m, &a, Point{240, 330});
    EXPECT_EQ(+a.longs2[0], -10);
}

TEST_F(AidTables, SecondMarkerAngle) {
    markers::setField<SInt16>(m, kMarkerMatchType, 1);
    AidParam a = aid(1, 5, 5, 12000, 9000);
    // One pixel off counts as no deviation: the angle is exactly 0.
    Point found{240, 321};
    calcSubMarkerAid(&m, &a, &found, 20000, 0);
    EXPECT_EQ(a.word0, 2);
    EXPECT_EQ(+a.doubles18[2], 0.0);
    EXPECT_EQ(found.h, -1);
    EXPECT_EQ(found.v, 0);
    EXPECT_EQ(+a.longs2[0], 5); // the master's offset stays
    // Found 10 pixels below the view centre at 200 mm to the right: the board turned by
    // atan2(20000, 0) - atan2(20000, -20).
    found = Point{250, 320};
    calcSubMarkerAid(&m, &a, &found, 20000, 0);
    EXPECT_DOUBLE_EQ(+a.doubles18[2], std::atan2(20000.0, 0.0) - std::atan2(20000.0, -20.0));
    EXPECT_DOUBLE_EQ(+a.doubles18[0], std::sin(+a.doubles18[2]));
    EXPECT_EQ(found.v, -10);
}

TEST_F(AidTables, SideTablesAndSwitches) {
    mainAid[0] = aid(1, 100, -50);
    subAid[0] = aid(1, 1, 2);
    LongPoint p{1000, 2000};
    aidPosoition(&p);
    EXPECT_EQ(p.h, 1101);
    EXPECT_EQ(p.v, 1952);
    EXPECT_EQ(unAidPosition(&p), 1);
    EXPECT_EQ(p.h, 1000);
    EXPECT_EQ(p.v, 2000);
    // Switched off: nothing moves and nothing is reported.
    SetStopUnAidPosition(1);
    p = LongPoint{1101, 1952};
    EXPECT_EQ(unAidPosition(&p), 0);
    EXPECT_EQ(p.h, 1101);
    SetStopUnAidPosition(0);
    // Another side has tables of its own.
    gSide = 1;
    p = LongPoint{1000, 2000};
    aidPosoition(&p);
    EXPECT_EQ(p.h, 1000);
    gSide = 0;
    pushPosAid(0);
    p = LongPoint{1000, 2000};
    aidPosoition(&p);
    EXPECT_EQ(p.h, 1000);
    popPosAid();
    LongPoint offset{};
    getMainMarkerOffset(&offset);
    EXPECT_EQ(offset.h, 100);
    EXPECT_EQ(offset.v, -50);
    // A turn-and-offset aid that corrects nothing counts as none.
    mainAid[0] = aid(2, 0, 0, 100, 100, 0.0);
    EXPECT_EQ(nowPosAiding(), 0);
}

} // namespace
