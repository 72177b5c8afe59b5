/*
 * Draws marks, marching outlines, text and pictures into a small offscreen world and judges them
 * by counting dark pixels or probing single ones, so no reference images are needed. Canvas
 * supplies that world and makes it the current port, which is why it must exist before a drawing
 * call or the poly helper runs. The polygon, handle and region tests compare geometry instead.
 * Tests that depend on time or the mouse also use ScriptedInput, which feeds events and ticks in a
 * fixed order. Point and Rect literals are vertical first: (v, h) and (top, left, bottom, right).
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/geometry/marks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/tests/scripted_input.h"

using q7n::test::ScriptedInput;

namespace {

// A white 32-bit world made the current port for the test's life.
class Canvas {
public:
    explicit Canvas(Rect r = {0, 0, 32, 32}) : bounds(r) {
        // The previous port and device are saved before the switch so that the destructor can put
        // them back; a test may therefore open several canvases one after another.
        GetGWorld(&savedPort_, &savedDevice_);
        EXPECT_EQ(NewGWorld(&w_, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(w_, nullptr);
        // A pixel counts as ink by being dark, so the world has to start out white.
        EraseRect(&r);
        PenNormal();
    }
    ~Canvas() {
        // The old port comes back first, so that the world is no longer current when it is
        // disposed of.
        SetGWorld(savedPort_, savedDevice_);
        DisposeGWorld(w_);
    }
    // The destructor disposes of the world, so a copy would dispose of it a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // Takes coordinates in the port's own system and subtracts the pixel map's origin before
    // indexing, at four bytes per pixel. The first byte is not a colour component and is skipped;
    // the other three must all be below 128, so a strong single colour such as pure red is not
    // ink.
    bool ink(int h, int v) const {
        const PixMap& pm = **GetGWorldPixMap(w_);
        const auto* p = reinterpret_cast<const UInt8*>(pm.baseAddr) + (v - pm.bounds.top) * pm.rowBytes +
                        (h - pm.bounds.left) * 4;
        return p[1] < 128 && p[2] < 128 && p[3] < 128;
    }
    // Scans the whole canvas width and not just the rectangle under test, so stray pixels beside a
    // shape are counted too.
    int rowInk(int v) const {
        int n = 0;
        for (int h = bounds.left; h < bounds.right; ++h) n += ink(h, v);
        return n;
    }
    int inkCount() const {
        int n = 0;
        for (int v = bounds.top; v < bounds.bottom; ++v) n += rowInk(v);
        return n;
    }
    Rect bounds;

private:
    GWorldPtr w_ = nullptr;
    CGrafPtr savedPort_ = nullptr;
    GDHandle savedDevice_ = nullptr;
};

// Records the points as a closed outline. The final line back to the start adds a point, so three
// corners give a polygon of four points. The list must hold at least one point, and the caller
// disposes of the result with KillPoly.
PolyHandle poly(std::initializer_list<Point> pts) {
    PolyHandle p = OpenPoly();
    const Point first = *pts.begin();
    MoveTo(first.h, first.v);
    for (auto it = pts.begin() + 1; it != pts.end(); ++it) LineTo(it->h, it->v);
    LineTo(first.h, first.v);
    ClosePoly();
    return p;
}

TEST(Marks, PaintDiamondRows) {
    Canvas c;
    const Rect r{0, 0, 12, 12};
    PaintDiamond(&r);
    // Six rows growing to half-width 5, then six shrinking from half-width 6.
    const int widths[12] = {1, 3, 5, 7, 9, 11, 13, 11, 9, 7, 5, 3};
    // A row of half-width w covers 2w + 1 pixels, so row 6 is 13 wide, one more than the rectangle
    // itself.
    for (int v = 0; v < 12; ++v) EXPECT_EQ(c.rowInk(v), widths[v]) << "row " << v;
}

TEST(Marks, CornerMarksFillTheirCorner) {
    // Types 0 to 3 go clockwise from the top left corner; type 7 stands for a value outside that
    // range and is expected to mark the top left as well.
    struct Case {
        short type;
        Point in, out;
    } cases[] = {{0, {1, 1}, {8, 8}},
                 {1, {1, 8}, {8, 1}},
                 {2, {8, 8}, {1, 1}},
                 {3, {8, 1}, {1, 8}},
                 {7, {1, 1}, {8, 8}}};
    for (const auto& k : cases) {
        Canvas c;
        const Rect r{0, 0, 10, 10};
        PaintCornerMark(&r, k.type);
        EXPECT_TRUE(c.ink(k.in.h, k.in.v)) << "type " << k.type;
        EXPECT_FALSE(c.ink(k.out.h, k.out.v)) << "type " << k.type;
    }
    Canvas c;
    // Top equals bottom here, so the rectangle has width but no height and nothing may be drawn.
    const Rect empty{5, 5, 5, 9};
    PaintCornerMark(&empty, 0);
    EXPECT_EQ(c.inkCount(), 0);
}

TEST(Marks, TrianglesByDirection) {
    Canvas c;
    const Rect r{0, 0, 20, 20};
    // Direction 0 has its apex at the top, so a point low in the middle is inside; 90, 180 and 270
    // turn that clockwise, and -90 must equal 270. For 45 the lower left half is inside, for 135
    // the lower right half.
    struct Case {
        short dir;
        Point inside, outside;
    } cases[] = {{0, {17, 10}, {2, 2}},   {90, {10, 3}, {2, 17}},  {180, {3, 10}, {17, 2}},
                 {270, {10, 17}, {2, 2}}, {-90, {10, 17}, {2, 2}}, {45, {15, 3}, {3, 15}},
                 {135, {15, 17}, {3, 3}}};
    for (const auto& k : cases) {
        EXPECT_TRUE(PtInTriangle(k.inside, &r, k.dir)) << k.dir;
        EXPECT_FALSE(PtInTriangle(k.outside, &r, k.dir)) << k.dir;
    }
    // An angle that is not a multiple of 45 has no triangle: nothing is drawn, and even the centre
    // of the rectangle is outside.
    FrameTriangle(&r, 30);
    PaintTriangle(&r, 30);
    EXPECT_EQ(c.inkCount(), 0);
    EXPECT_FALSE(PtInTriangle(Point{10, 10}, &r, 30));
}

TEST(Marks, ThinRectsStayVisible) {
    Canvas c;
    // Height is zero and width is 10, yet row 4 must still show at least 10 dark pixels.
    const Rect line{4, 2, 4, 12};
    myPaintRect(&line);
    EXPECT_GE(c.rowInk(4), 10);
}

TEST(AntLine, ThrottledAndEnded) {
    ScriptedInput script;
    Canvas c;
    const Rect r{4, 4, 20, 20};
    beginAntLine(&r);
    // Ending without a single draw must not leave an outline behind.
    endAntLine();
    EXPECT_EQ(c.inkCount(), 0);
    beginAntLine(&r);
    drawAntLine(&r);
    const int first = c.inkCount();
    EXPECT_GT(first, 0);
    // Within six ticks nothing changes.
    script.tick(3);
    drawAntLine(&r);
    EXPECT_EQ(c.inkCount(), first);
    script.tick(6);
    drawAntLine(&r);
    EXPECT_GT(c.inkCount(), 0);
    // Ending takes the outline off again, down to the last pixel.
    endAntLine();
    EXPECT_EQ(c.inkCount(), 0);
}

TEST(Polygons, PointRectAndPolygonTests) {
    Canvas c;
    PolyHandle tri = poly({{0, 10}, {20, 20}, {20, 0}}); // points are (v, h)
    EXPECT_EQ(getPolyNum(tri), 4);
    EXPECT_TRUE(PtInPoly(Point{15, 10}, tri));
    EXPECT_FALSE(PtInPoly(Point{2, 2}, tri));
    // A rect around the whole polygon has no corner inside it.
    const Rect big{-5, -5, 30, 30};
    EXPECT_FALSE(RectInPoly(&big, tri));
    // One corner is enough: at v 12 the triangle spans h 4 to 16, so the top left corner (12, 8)
    // is inside while the other three are not.
    const Rect small{12, 8, 30, 30};
    EXPECT_TRUE(RectInPoly(&small, tri));
    PolyHandle near = poly({{10, 5}, {10, 15}, {25, 15}, {25, 5}});
    PolyHandle far = poly({{100, 100}, {100, 110}, {110, 110}, {110, 100}});
    // No corner of tri lies in near, and near's upper corners only touch tri's slanted sides,
    // which at v 10 stand at h 5 and h 15. The overlap must be found all the same.
    EXPECT_TRUE(PolyInPoly(tri, near));
    EXPECT_FALSE(PolyInPoly(tri, far));
    // Equal sizes only move.
    const Rect from{0, 0, 10, 10}, to{5, 7, 15, 17};
    // The shift is 7 across and 5 down, and the stored bounding box has to move with the points:
    // left 5 + 7, top 10 + 5.
    myMapPoly(near, &from, &to);
    EXPECT_EQ((**near).polyBBox.left, 12);
    EXPECT_EQ((**near).polyBBox.top, 15);
    KillPoly(tri);
    KillPoly(near);
    KillPoly(far);
}

TEST(Polygons, CopyHandleAndMoveRgn) {
    Handle a = NewHandle(6), b = NewHandle(2);
    std::memcpy(*a, "abcdef", 6);
    // The destination starts with 2 bytes and must be resized to the source's 6; both handles stay
    // with the caller.
    copyHandle(a, b);
    EXPECT_EQ(GetHandleSize(b), 6);
    EXPECT_EQ(std::memcmp(*b, "abcdef", 6), 0);
    DisposeHandle(a);
    DisposeHandle(b);
    RgnHandle r = NewRgn();
    SetRectRgn(r, 0, 0, 10, 4);
    // The point becomes the centre of the region's bounds: for a 10 x 4 region at h 100, v 50 the
    // left is 100 - 5 and the top 50 - 2.
    MoveRgn(r, Point{50, 100});
    Rect bb;
    GetRegionBounds(r, &bb);
    EXPECT_EQ(bb.left, 95);
    EXPECT_EQ(bb.top, 48);
    DisposeRgn(r);
}

TEST(Texts, DrawStringCenterLeavesTheTextBox) {
    Canvas c({0, 0, 40, 200});
    Rect r{0, 0, 40, 200};
    DrawStringCenter(&r, "AB", 12);
    Rect box;
    const unsigned char ab[] = {2, 'A', 'B'};
    // Measuring uses the port's text size, so it is set to the size passed to the drawing call.
    // The measured string is in Pascal form, with its length in the first byte.
    TextSize(12);
    getTextBoxRect(&box, ab);
    EXPECT_EQ(r.right - r.left, box.right);
    EXPECT_EQ(r.bottom - r.top, box.bottom);
    EXPECT_EQ((r.left + r.right) / 2, 100);
}

TEST(Tracking, RectButtonPressedInsideOrNot) {
    struct Case {
        Point release;
        bool pressed;
    } cases[] = {{{5, 5}, true}, {{50, 50}, false}};
    for (const auto& k : cases) {
        ScriptedInput script;
        Canvas c;
        script.at(0, [](q7n::input::InputFeed& f) { f.buttonPressed(Point{5, 5}); });
        script.at(2, [](q7n::input::InputFeed& f) { f.mouseMoved(Point{50, 50}); });
        script.at(4, [&](q7n::input::InputFeed& f) {
            f.mouseMoved(k.release);
            f.buttonReleased(k.release);
        });
        // Takes in the press scripted for time 0, so that the button is already down when tracking
        // starts.
        q7n::input::inputState().poll();
        const Rect r{0, 0, 10, 10};
        // In both cases the mouse leaves the rectangle at time 2; only the place of the release
        // decides, so coming back before letting go still counts as a press.
        EXPECT_EQ(TrackingRectButton(nullptr, Point{5, 5}, &r), k.pressed);
    }
}

TEST(Tracking, FrameFollowsTheMouse) {
    FrameDragTracker t(Rect{0, 0, 10, 10}, Point{5, 5});
    // A move to the starting point changes nothing and reports false. The next one is 3 down and 4
    // across from the grab point, and the frame shifts by just that.
    EXPECT_FALSE(t.moved(Point{5, 5}));
    EXPECT_TRUE(t.moved(Point{8, 9}));
    EXPECT_EQ(t.frame().left, 4);
    EXPECT_EQ(t.frame().top, 3);
    t.released(Point{8, 9});
    EXPECT_TRUE(t.done());
}

} // namespace

namespace {

TEST(Polygons, RegionPicture) {
    RgnHandle r = NewRgn();
    SetRectRgn(r, 2, 2, 6, 6);
    const Rect frame{0, 0, 8, 8};
    PicHandle pic = Rgn2Picture(r, &frame);
    // The later calls need a picture, so a failure here ends the test at once.
    ASSERT_NE(pic, nullptr);
    Rect b;
    QDGetPictureBounds(pic, &b);
    EXPECT_EQ(b.right - b.left, 8);
    Canvas c({0, 0, 8, 8});
    // The destination has the picture's own size, so nothing is scaled and the 4 x 4 region yields
    // exactly 16 dark pixels.
    DrawPicture(pic, &frame);
    EXPECT_TRUE(c.ink(3, 3));
    EXPECT_FALSE(c.ink(0, 0));
    EXPECT_EQ(c.inkCount(), 16);
    KillPicture(pic);
    DisposeRgn(r);
}

} // namespace
