// The screen map of the 2x digital zoom over a 640 x 480 camera frame: where its red frame lies,
// the redraw throttle of the live-view refreshes, dragging the frame or the picture, holding the
// mouse beyond the live view's border, and the camera and lamp entry points.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editor/globalview/screen_map.h"
#include "tests/support/rect_compare.h"

using namespace q7n::globalview;

namespace {

const Rect kFrame{0, 0, 480, 640};      // the live video world's bounds
const Rect kTv{0, 0, 480, 640};         // the live view area
const Rect kStrip{10, 700, 132, 862};   // the picture-preview strip: 160 x 120 inside its inset
const Rect kCentre{120, 160, 360, 480}; // the zoomed half in the middle of the frame

// A point as (v, h), for comparing.
std::pair<int, int> vh(Point p) {
    return {p.v, p.h};
}

} // namespace

TEST(ScreenMap, TheRedFrameMarksTheZoomedHalf) {
    Rect frame{};
    const double scale = screenMapZoomFrame(kFrame, kStrip, true, kCentre, &frame);
    EXPECT_DOUBLE_EQ(scale, 0.25);
    EXPECT_EQ(frame, (Rect{41, 741, 101, 821}));
    // the zoomed part at the frame's top left puts the red frame at the map's top left
    screenMapZoomFrame(kFrame, kStrip, true, Rect{0, 0, 240, 320}, &frame);
    EXPECT_EQ(frame, (Rect{11, 701, 71, 781}));
    // zoom off: the whole frame, no red frame
    EXPECT_EQ(screenMapZoomFrame(kFrame, kStrip, false, kCentre, &frame), 0.0);
    EXPECT_EQ(frame, (Rect{11, 701, 131, 861}));
}

TEST(ScreenMap, UnforcedRefreshesDrawEveryFourthTimeWhenSomethingChanged) {
    ScreenMapThrottle throttle;
    const LongPoint here{1000, 2000}, there{1500, 2000};
    std::vector<int> drawn;
    auto run = [&](int from, int to, LongPoint stage, short zoom) {
        for (int i = from; i < to; ++i)
            if (throttle.due(false, stage, zoom)) drawn.push_back(i);
    };
    run(0, 12, here, 1);
    EXPECT_EQ(drawn, (std::vector<int>{3})) << "the first fourth call draws; the stage stayed";
    drawn.clear();
    run(12, 16, there, 1);
    EXPECT_EQ(drawn, (std::vector<int>{15})) << "the stage moved";
    drawn.clear();
    run(16, 20, there, 0);
    EXPECT_EQ(drawn, (std::vector<int>{19})) << "the zoom went off";
    // a forced draw always draws, and the next fourth unforced call draws after it
    EXPECT_TRUE(throttle.due(true, there, 0));
    drawn.clear();
    run(20, 28, there, 0);
    EXPECT_FALSE(drawn.empty());
}

TEST(ScreenMap, DraggingStopsAtTheFramesEdge) {
    struct Case {
        const char* what;
        Point move; // (v, h)
        int direction;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        {"the red frame right by 10 map dots", {0, 10}, +1, 0.25, {120, 200, 360, 520}},
        {"the red frame far past the right edge", {0, 200}, +1, 0.25, {120, 320, 360, 640}},
        {"the red frame far past the top left", {-300, -300}, +1, 0.25, {0, 0, 240, 320}},
        {"the picture dragged left moves the part right", {0, -40}, -1, 1.0, {120, 200, 360, 520}},
        {"the picture dragged far down", {400, 0}, -1, 1.0, {0, 160, 240, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draggedZoomRect(kCentre, c.move, c.direction, c.scale, kFrame), c.expected) << c.what;
}

TEST(ScreenMap, EdgeTrackingFollowsTheMouseBeyondTheBorder) {
    // left border, the mouse 50 beyond it: the part moves left by the remainder
    EXPECT_EQ(vh(trackingMovement(Point{240, -50}, 0, kTv, 640, 480)), vh(Point{0, -50}));
    EXPECT_EQ(vh(trackingMovement(Point{530, 320}, 3, kTv, 640, 480)), vh(Point{50, 0}));
    const Point corner = trackingMovement(Point{-14, -14}, 4, kTv, 640, 480);
    EXPECT_EQ(vh(corner), vh(Point{-14, -14})) << "20 dots from the corner / 1.4";
    EXPECT_EQ(vh(trackingMovement(Point{-14, 654}, 5, kTv, 640, 480)), vh(Point{-14, 14}));
    EXPECT_EQ(vh(trackingMovement(Point{0, 0}, 9, kTv, 640, 480)), vh(Point{0, 0}));
    // the part may go half a frame beyond the live view area, no further
    EXPECT_EQ(trackedZoomRect(kCentre, Point{0, -100}, kTv, 640, 480), (Rect{120, 60, 360, 380}));
    EXPECT_EQ(trackedZoomRect(kCentre, Point{-900, -900}, kTv, 640, 480), (Rect{-240, -320, 0, 0}));
}

TEST(ScreenMap, CameraAndLampEntryPoints) {
    gCS5260Camera = 0;
    SetCS5260Camera();
    EXPECT_TRUE(gCS5260Camera);
    gCS5260Camera = 0;
    for (long flag : {0L, 1L, 5L}) EXPECT_EQ(doCheckLampLife(flag), 1);
    for (Boolean stopped : {Boolean(0), Boolean(1)}) EXPECT_EQ(doCheckLampLifeInterval(stopped), 0);
}
