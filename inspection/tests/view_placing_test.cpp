// The point forms of the zoom conversions, the way back from the view to objects, the clip of the
// live view and the zoom window that follows an object.
#include <gtest/gtest.h>

#include "camera/camera_worlds.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/tests/scoped_live_view.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"

namespace {

constexpr Rect kPlacingView{0, 0, 480, 640}; // centre (240, 320)
constexpr Rect kZoom{60, 100, 300, 420};     // centre (180, 260)
constexpr Rect kFrame{0, 0, 960, 1280};      // the live frame

class PlacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NewGWorld(&frame_, 32, &kFrame, nullptr, nullptr, 0), noErr);
        savedFrame_ = gVDWorld;
        savedBoard_ = gWorld;
        gVDWorld = frame_;
        use(0, true);
    }
    void TearDown() override {
        gVDWorld = savedFrame_;
        gWorld = savedBoard_;
        if (frame_) DisposeGWorld(frame_);
        if (obj_) DisposeHandle(reinterpret_cast<Handle>(obj_));
    }
    // The live frame is a world of its own (two worlds) unless the board world is the frame.
    void use(short state, bool twoWorlds) {
        view_.setZoom(state, kZoom);
        gWorld = twoWorlds ? nullptr : frame_;
    }
    OBJ** object(Rect r, UInt32 flags) {
        obj_ = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**obj_).rect = r;
        (**obj_).flags = flags;
        return obj_;
    }
    q7n::test::ScopedLiveView view_{kPlacingView};
    GWorldPtr frame_ = nullptr, savedFrame_ = nullptr, savedBoard_ = nullptr;
    OBJ** obj_ = nullptr;
};

TEST_F(PlacingTest, PointsHalveAndDoubleTheirDistanceFromTheViewCentre) {
    struct Case {
        DoublePoint zoomed, unzoomed;
    };
    const Case cases[] = {
        {{240, 360}, {240, 340}}, // 40 right of the centre: 20 right
        {{240, 320}, {240, 320}}, // the centre stays
        {{0, 0}, {120, 160}},
        {{241, 321}, {240.5, 320.5}},
    };
    for (const Case& c : cases) {
        DoublePoint p = c.zoomed;
        ZoomToUnZoomPoint(&p);
        EXPECT_DOUBLE_EQ(p.h, c.unzoomed.h);
        EXPECT_DOUBLE_EQ(p.v, c.unzoomed.v);
        UnZoomToZoomPoint(&p);
        EXPECT_DOUBLE_EQ(p.h, c.zoomed.h); // and back
        EXPECT_DOUBLE_EQ(p.v, c.zoomed.v);
    }
}

// The view rectangle of an object brings the object's rectangle back, in every zoom pairing
// that converts it.
TEST_F(PlacingTest, ViewRectToRectInvertsRectToViewRect) {
    struct Case {
        short state;
        short zoomed;
    };
    const Case cases[] = {{0, 1}, {1, 0}, {1, 1}, {0, 0}};
    const Rect rects[] = {{200, 280, 260, 380}, {10, 20, 50, 100}, {400, 500, 470, 630}};
    for (const Case& c : cases) {
        use(c.state, true);
        for (const Rect& in : rects) {
            Rect r = in;
            RectToViewRect(&r, c.zoomed);
            ViewRectToRect(&r, c.zoomed);
            EXPECT_EQ(r, in) << "state " << c.state << " zoomed " << c.zoomed;
        }
    }
}

TEST_F(PlacingTest, ViewPointsToObjects) {
    struct Case {
        short state, zoomed;
        Point view, obj;
    };
    const Case cases[] = {
        {0, 0, {100, 100}, {100, 100}},  // neither zoomed
        {0, 1, {100, 100}, {-40, -120}}, // 2p - t
        {1, 1, {100, 100}, {40, 40}},    // moved by the zoom window: (180, 260) - (240, 320)
        {1, 0, {100, 100}, {140, 180}},  // then half way to the centre
        {1, 0, {101, 101}, {140, 180}},  // the half difference truncated toward zero
        {1, 0, {400, 600}, {290, 430}},
    };
    for (const Case& c : cases) {
        use(c.state, true);
        const Point p = convertViewToObjPoint(c.view, c.zoomed);
        EXPECT_EQ(p.h, c.obj.h) << c.view.h << " state " << c.state << " zoomed " << c.zoomed;
        EXPECT_EQ(p.v, c.obj.v) << c.view.v << " state " << c.state << " zoomed " << c.zoomed;
    }
    const DoublePoint d = convertViewToObjPoint(DoublePoint{100.7, 100.2}, short(1));
    EXPECT_DOUBLE_EQ(d.h, 40);
    EXPECT_DOUBLE_EQ(d.v, 40);
}

TEST_F(PlacingTest, OneWorldLeavesEverythingAsItIs) {
    use(1, false);
    OBJ** o = object(Rect{900, 1200, 940, 1260}, kObjFlagZoomed | 0x200000);
    EXPECT_EQ(convertViewToObjPoint(Point{100, 100}, short(0)).h, 100);
    Rect r{10, 20, 30, 40};
    ViewRectToRect(&r, o);
    adjustPutPosition(&r, 1);
    EXPECT_EQ(r, (Rect{10, 20, 30, 40}));
    Rect clip{};
    EXPECT_EQ(GetVDClip(o, &clip), 0);
    EXPECT_EQ(clip, kPlacingView);
    ShowZoomObjFrame(o);
    EXPECT_EQ(gZoomRect, kZoom);
}

TEST_F(PlacingTest, PlacingAndClipWithTwoWorlds) {
    use(1, true);
    Rect r{10, 20, 30, 40};
    adjustPutPosition(&r, 1); // by the zoom window's centre minus the view's: (-60, -60)
    EXPECT_EQ(r, (Rect{-50, -40, -30, -20}));
    adjustPutPosition(&r, 0);
    EXPECT_EQ(r, (Rect{-50, -40, -30, -20}));
    Rect clip{};
    EXPECT_EQ(GetVDClip(object(Rect{0, 0, 10, 10}, kObjFlagZoomed), &clip), 1);
    EXPECT_EQ(clip, kFrame);
    EXPECT_EQ(GetVDClip(nullptr, &clip), 0);
    EXPECT_EQ(clip, kPlacingView);
}

TEST_F(PlacingTest, ZoomWindowFollowsAnObjectThatAsksForIt) {
    use(1, true);
    struct Case {
        Rect rect;
        UInt32 flags;
        Rect zoom;
    };
    const Case cases[] = {
        // Inside the view already: the zoom window stays.
        {{200, 300, 240, 340}, kObjFlagZoomed | 0x200000, kZoom},
        // In the view 168 px beyond its right edge (grown by 8): the window moves 1.1 times as far.
        {{200, 720, 240, 740}, kObjFlagZoomed | 0x200000, {60, 284, 300, 604}},
        // Not asked for: nothing moves.
        {{200, 720, 240, 740}, kObjFlagZoomed, kZoom},
        // Larger than the view: no place shows it whole.
        {{0, 0, 900, 1200}, kObjFlagZoomed | 0x200000, kZoom},
        // Far off: the window ends at the live frame's edge.
        {{200, 3000, 240, 3100}, kObjFlagZoomed | 0x200000, {60, 960, 300, 1280}},
    };
    for (const Case& c : cases) {
        gZoomRect = kZoom;
        OBJ** o = object(c.rect, c.flags);
        ShowZoomObjFrame(o);
        EXPECT_EQ(gZoomRect, c.zoom) << c.rect.left;
        DisposeHandle(reinterpret_cast<Handle>(o));
        obj_ = nullptr;
    }
}

} // namespace
