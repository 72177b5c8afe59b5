// Zoom conversions about the live view, real board positions and the upright copy of turned
// objects.
#include <gtest/gtest.h>

#include <cstring>

#include "inspection/angle_world.h"
#include "inspection/board_position.h"
#include "inspection/check_one.h"
#include "inspection/tests/scoped_live_view.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_merge.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"

namespace {

using q7n::inspection::ViewZoomState;

// The live view 640 x 480 at (0, 0): its centre is (320, 240).
class ViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (gPreH) DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // The view told as the main window and the camera tell it.
    void use(ViewZoomState s) {
        view.set(s.tvRect);
        view.setZoom(s.zoomState, s.zoomRect);
        view.setTwoWorlds(s.twoWorlds);
    }
    q7n::test::ScopedLiveView view{Rect{0, 0, 480, 640}, 0, Rect{120, 160, 360, 480}};
};

TEST_F(ViewTest, ZoomConversionsAboutTheLiveViewCentre) {
    struct Case {
        Rect in, unzoomed;
    };
    const Case cases[] = {
        {{210, 270, 270, 370}, {225, 295, 255, 345}}, // centred: keeps its centre, 100 x 60 to 50 x 30
        {{210, 310, 270, 410}, {225, 315, 255, 365}}, // 40 right of the centre: ends 20 right
        {{0, 0, 40, 40}, {120, 160, 140, 180}},       // centre (20, 20) moves halfway to (240, 320)
    };
    for (const Case& c : cases) {
        Rect r = c.in;
        const DoublePoint n = ZoomToUnZoomRect(&r);
        EXPECT_EQ(r, c.unzoomed);
        EXPECT_DOUBLE_EQ(n.h, (r.left + r.right) / 2.0);
        UnZoomToZoomRect(&r);
        EXPECT_EQ(r, c.in); // and back
    }
}

// A stamp fitted to an object of the other scale converts about the live view's centre as the
// view does, not about the frame's corner; the merged centre lands on the nearest pixel.
TEST_F(ViewTest, StampsConvertBetweenScalesAboutTheLiveViewCentre) {
    q7n::hooks::Hooks<q7n::model::StampHooks>::Scoped stampScope;
    q7n::hooks::Hooks<q7n::model::StampMergeHooks>::Scoped mergeScope;
    q7n::inspection::registerPackChecks();
    Rect r{210, 310, 270, 410};
    q7n::hooks::Hooks<q7n::model::StampHooks>::get().convertZoomRect(&r, false);
    EXPECT_EQ(r, (Rect{225, 315, 255, 365}));
    q7n::hooks::Hooks<q7n::model::StampHooks>::get().convertZoomRect(&r, true);
    EXPECT_EQ(r, (Rect{210, 310, 270, 410}));
    struct Case {
        Point in;
        bool toZoomed;
        Point out;
    };
    const Case cases[] = {
        {{240, 320}, false, {240, 320}}, // the centre stays
        {{240, 360}, false, {240, 340}}, // 40 right ends 20 right
        {{241, 321}, false, {241, 321}}, // half a pixel away from the centre: to the nearest
        {{10, 20}, false, {125, 170}},   {{125, 170}, true, {10, 20}}, {{240, 330}, true, {240, 340}},
    };
    for (const Case& c : cases) {
        const Point p =
            q7n::hooks::Hooks<q7n::model::StampMergeHooks>::get().convertZoomPoint(c.in, c.toZoomed);
        EXPECT_EQ(p.v, c.out.v) << c.in.v << "," << c.in.h;
        EXPECT_EQ(p.h, c.out.h) << c.in.v << "," << c.in.h;
    }
}

TEST_F(ViewTest, RectToViewRectByZoomState) {
    struct Case {
        short state;
        bool twoWorlds, zoomedObject;
        double factor;
        Rect out;
    };
    const Rect in{210, 270, 270, 370};
    const Case cases[] = {
        {-1, true, true, 1.0, in},                    // no zoom view
        {0, true, false, 1.0, in},                    // neither zoomed
        {0, false, true, 2.0, {225, 295, 255, 345}},  // zoomed object, normal view
        {1, false, false, 0.5, {180, 220, 300, 420}}, // normal object, zoomed view, one world
        {1, true, false, 0.5, {180, 220, 300, 420}},  // two worlds: zoom window centred, no move
        {1, true, true, 1.0, in},                     // both zoomed
    };
    for (const Case& c : cases) {
        use(ViewZoomState{Rect{0, 0, 480, 640}, Rect{120, 160, 360, 480}, c.state, c.twoWorlds});
        Rect r = in;
        EXPECT_DOUBLE_EQ(RectToViewRect(&r, short(c.zoomedObject)), c.factor) << c.state;
        EXPECT_EQ(r, c.out) << c.state;
    }
    // With two worlds the zoomed view is placed by the zoom window: it shows the frame's
    // top-left quarter here, so the rectangle moves by (160, 120).
    use(ViewZoomState{Rect{0, 0, 480, 640}, Rect{0, 0, 240, 320}, 1, true});
    Rect r = in;
    RectToViewRect(&r, short(1));
    EXPECT_EQ(r, (Rect{330, 430, 390, 530}));
    // Not configured: nothing changes.
    use(ViewZoomState{});
    r = in;
    EXPECT_DOUBLE_EQ(RectToViewRect(&r, short(1)), 1.0);
    EXPECT_EQ(r, in);
}

TEST_F(ViewTest, RealBoardPositionWithAndWithoutGroupPositions) {
    gPreH = NewHandleClear(sizeof(Prefers));
    q7n::prefs::write<SInt32>(kPrefResolution, 100);
    OBJ** head = nullptr;
    OBJ** a = newObj(&head);
    OBJ** b = newObj(&head);
    setHeadObj(head);
    // Two members of one group instance; a lies 20 pixels left of and 10 above the view centre.
    (**a).rect = Rect{220, 290, 240, 310};
    (**b).rect = Rect{260, 330, 280, 370};
    for (OBJ** o : {a, b}) {
        (**o).moveX = 5000;
        (**o).moveY = 7000;
        (**o).groupNo = 3;
        (**o).groupSubNo = 1;
    }
    // Alone: (320 - 300, 240 - 230) pixels x 1000 / 100.
    LongPoint p = getObjRealLongPoint(a);
    EXPECT_EQ(p.h, 5000 + 200);
    EXPECT_EQ(p.v, 7000 + 100);
    // Zoomed objects count half.
    (**a).flags |= kObjFlagZoomed;
    p = getObjRealLongPoint(a);
    EXPECT_EQ(p.h, 5000 + 100);
    (**a).flags &= ~kObjFlagZoomed;
    // Group positions: the union (220, 290, 280, 370) has its centre at (250, 330).
    q7n::prefs::write<SInt32>(kPrefGroupJudgement, 1);
    p = getObjRealLongPoint(a);
    EXPECT_EQ(p.h, 5000 - 100);
    EXPECT_EQ(p.v, 7000 - 100);
    // An ungrouped object keeps its own rectangle.
    (**a).groupNo = 0;
    p = getObjRealLongPoint(a);
    EXPECT_EQ(p.h, 5200);
    // An unset resolution is read as 200 instead of dividing by zero.
    q7n::prefs::write<SInt32>(kPrefResolution, 0);
    p = getObjRealLongPoint(a);
    EXPECT_EQ(p.h, 5100);
    EXPECT_EQ(getObjRealLongPoint(nullptr).h, 0);
    setHeadObj(nullptr);
    clearObj(head);
}

TEST(ForAngleWorld, OnlyTurnedObjectsGetAnUprightCopy) {
    const Rect bounds{0, 0, 100, 100};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    // A white vertical stripe through the object's centre column.
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < 100; ++v)
        for (int h = 0; h < 100; ++h) {
            UInt8* p = reinterpret_cast<UInt8*>((**pm).baseAddr) + v * ((**pm).rowBytes & 0x3FFF) + h * 4;
            const UInt8 c = (h >= 49 && h <= 51) ? 255 : 0;
            p[0] = 255, p[1] = p[2] = p[3] = c;
        }
    Handle h = NewHandleClear(kObjBaseSize);
    OBJ** o = reinterpret_cast<OBJ**>(h);
    (**o).rect = Rect{40, 40, 60, 60};
    EXPECT_EQ(ForAngleWorld(o, world, 0, 0), nullptr); // no angle
    (**o).rollAngle = 90;
    (**o).kind = kKindLBADM;
    EXPECT_EQ(ForAngleWorld(o, world, 0, 0), nullptr);
    (**o).kind = kKindRECT;
    (**o).rollRectFlag = 1;
    EXPECT_EQ(ForAngleWorld(o, world, 0, 0), nullptr);
    (**o).rollRectFlag = 0;
    (**o).searchMargins = 0x0402; // 2 across, 4 down
    GWorldPtr turned = ForAngleWorld(o, world, 0, 0);
    ASSERT_NE(turned, nullptr);
    // Grown by 8 + 2 across and 8 + 4 down to 40 x 44; the diagonal 59.46 adds trunc(9.73) = 9
    // across and trunc(7.73) = 7 down.
    PixMapHandle tpm = GetGWorldPixMap(turned);
    const Rect tb = (**tpm).bounds;
    EXPECT_EQ(tb.left, 21);
    EXPECT_EQ(tb.right, 79);
    EXPECT_EQ(tb.top, 21);
    EXPECT_EQ(tb.bottom, 79);
    // Turned a quarter: the vertical stripe now runs across the centre row.
    auto at = [&](int hh, int vv) {
        return reinterpret_cast<UInt8*>(
            (**tpm).baseAddr)[(vv - tb.top) * ((**tpm).rowBytes & 0x3FFF) + (hh - tb.left) * 4 + 1];
    };
    EXPECT_EQ(at(40, 50), 255);
    EXPECT_EQ(at(50, 40), 0);
    DisposeGWorld(turned);
    DisposeHandle(h);
    DisposeGWorld(world);
}

} // namespace
