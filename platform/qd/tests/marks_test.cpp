/*
 * Checks the drawing marks, polygon and region helpers, text drawing, transparency and mouse
 * tracking by running them on real pixels and reading the pixels back. The usual path is to make
 * an offscreen world the current port, call one routine, then count or locate the coloured pixels.
 * Tracking tests script mouse events at given ticks and poll once before they call the tracker, so
 * that it starts with the button down. Tests that draw outside the current port swap in a fake
 * window or a fake screen through global state, which has to be put back before the next test
 * runs. Points and rects are written vertical first, while pixel readers such as ink and rgb take
 * the horizontal first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/qd/marks.h"
#include "platform/qd/view_ports.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/scoped_value.h"

using q7n::test::ScriptedInput;

namespace {

// A white 32-bit world made the current port for the test's life.
class Canvas {
public:
    explicit Canvas(Rect r = {0, 0, 32, 32}) : bounds(r) {
        // Filled before SetGWorld, so that it remembers the port that was current before the
        // canvas took over.
        saved_.emplace();
        EXPECT_EQ(NewGWorld(&w_, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(w_, nullptr);
        // A new world's pixels are not to be relied on; erasing to white makes every later ink
        // count start from zero.
        EraseRect(&r);
        PenNormal();
    }
    ~Canvas() {
        // The old port has to come back before the world goes, or the current port would be a
        // disposed one.
        saved_.reset();
        DisposeGWorld(w_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // Ink means dark in all three colours, so a pure red pixel does not count. Byte 0 of a pixel
    // is skipped, as the colours sit in bytes 1 to 3. Coordinates are local to the world and are
    // not range checked, so (h, v) has to lie inside the bounds.
    bool ink(int h, int v) const {
        const PixMap& pm = **GetGWorldPixMap(w_);
        const auto* p = reinterpret_cast<const UInt8*>(pm.baseAddr) + (v - pm.bounds.top) * pm.rowBytes +
                        (h - pm.bounds.left) * 4;
        return p[1] < 128 && p[2] < 128 && p[3] < 128;
    }
    // The pixel's red, green and blue bytes as 0xRRGGBB.
    UInt32 rgb(int h, int v) const {
        // Taking off the top left of the bounds lets a world start away from zero: with
        // bounds.left at -100, h -100 is the first pixel of its row.
        const PixMap& pm = **GetGWorldPixMap(w_);
        const auto* p = reinterpret_cast<const UInt8*>(pm.baseAddr) + (v - pm.bounds.top) * pm.rowBytes +
                        (h - pm.bounds.left) * 4;
        return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    }
    GWorldPtr world() const { return w_; }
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
    // Optional so that the destructor can end it early; a plain member would live on until after
    // DisposeGWorld.
    std::optional<q7n::qd::SavedGWorld> saved_;
};

// Records a closed polygon in the current port, so a canvas must exist first. The last LineTo
// returns to the first point, so three corners give four recorded points. The list must not be
// empty, and the caller frees the handle with KillPoly.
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
    // A row is twice its half-width plus the centre pixel: row 5 gives 2 * 5 + 1 = 11 and row 6
    // gives 2 * 6 + 1 = 13, one more than the rect is wide.
    for (int v = 0; v < 12; ++v) EXPECT_EQ(c.rowInk(v), widths[v]) << "row " << v;
}

TEST(Marks, CornerMarksFillTheirCorner) {
    // Each case probes one pixel that must be painted and the one in the opposite corner that must
    // not. Type 1 has v 1, h 8 painted, so it is the top right; 2 is the bottom right and 3 the
    // bottom left. Type 7 is expected to behave like 0, the top left.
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
    // Top and bottom are both 5, so the rect has width but no height and nothing may be painted.
    const Rect empty{5, 5, 5, 9};
    PaintCornerMark(&empty, 0);
    EXPECT_EQ(c.inkCount(), 0);
}

TEST(Marks, TrianglesByDirection) {
    Canvas c;
    const Rect r{0, 0, 20, 20};
    // Directions are in degrees. At 0 the bottom middle is inside and the top left corner outside;
    // at 90 the left middle is inside, at 180 the top middle and at 270 the right middle. -90 has
    // to match 270. At 45 the bottom left is filled and at 135 the bottom right.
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
    // 30 is not one of the supported directions, so framing, painting and hit testing all have to
    // come out empty, even for the centre of the rect.
    FrameTriangle(&r, 30);
    PaintTriangle(&r, 30);
    EXPECT_EQ(c.inkCount(), 0);
    EXPECT_FALSE(PtInTriangle(Point{10, 10}, &r, 30));
}

TEST(Marks, ThinRectsStayVisible) {
    Canvas c;
    // Top equals bottom, so the rect is 10 wide and 0 high. A plain PaintRect would leave no pixel
    // of it; here row 4 must still show its 10 pixels.
    const Rect line{4, 2, 4, 12};
    myPaintRect(&line);
    EXPECT_GE(c.rowInk(4), 10);
}

TEST(AntLine, ThrottledAndEnded) {
    ScriptedInput script;
    Canvas c;
    const Rect r{4, 4, 20, 20};
    beginAntLine(&r);
    // Ending a line that was begun but not drawn must not leave marks behind.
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
    // Ending takes the line off again whatever step it had reached, which leaves the canvas blank.
    endAntLine();
    EXPECT_EQ(c.inkCount(), 0);
}

TEST(Polygons, PointRectAndPolygonTests) {
    Canvas c;
    PolyHandle tri = poly({{0, 10}, {20, 20}, {20, 0}}); // points are (v, h)
    // Three corners plus the return to the first one.
    EXPECT_EQ(getPolyNum(tri), 4);
    // The sides run from the tip at h 10 to h 0 and h 20 at v 20, so at v 15 the triangle spans h
    // 2.5 to 17.5 and holds h 10. At v 2 it spans h 9 to 11, which leaves h 2 outside.
    EXPECT_TRUE(PtInPoly(Point{15, 10}, tri));
    EXPECT_FALSE(PtInPoly(Point{2, 2}, tri));
    // A rect around the whole polygon has no corner inside it.
    const Rect big{-5, -5, 30, 30};
    EXPECT_FALSE(RectInPoly(&big, tri));
    // The top left corner, v 12 and h 8, is inside, since the triangle spans h 4 to 16 there. One
    // such corner is enough.
    const Rect small{12, 8, 30, 30};
    EXPECT_TRUE(RectInPoly(&small, tri));
    // This one covers v 10 to 25 and h 5 to 15 and so overlaps the lower part of the triangle; the
    // next lies well clear of it.
    PolyHandle near = poly({{10, 5}, {10, 15}, {25, 15}, {25, 5}});
    PolyHandle far = poly({{100, 100}, {100, 110}, {110, 110}, {110, 100}});
    EXPECT_TRUE(PolyInPoly(tri, near));
    EXPECT_FALSE(PolyInPoly(tri, far));
    // Equal sizes only move.
    const Rect from{0, 0, 10, 10}, to{5, 7, 15, 17};
    // Changes the polygon in place, its bounding box included. The move is 7 right and 5 down, so
    // left goes from 5 to 12 and top from 10 to 15.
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
    // The target starts at 2 bytes, so the copy has to resize it to 6 before the bytes fit.
    copyHandle(a, b);
    EXPECT_EQ(GetHandleSize(b), 6);
    EXPECT_EQ(std::memcmp(*b, "abcdef", 6), 0);
    DisposeHandle(a);
    DisposeHandle(b);
    RgnHandle r = NewRgn();
    SetRectRgn(r, 0, 0, 10, 4);
    // The point is where the centre goes, not the top left corner. The region is 10 wide and 4
    // high, so the left edge lands at 100 - 5 = 95 and the top at 50 - 2 = 48.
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
    // The rect is both input and output: it comes back shrunk to the box of the text, still
    // centred at h 100.
    DrawStringCenter(&r, "AB", 12);
    Rect box;
    const unsigned char ab[] = {2, 'A', 'B'};
    // The box is measured at the text size of the current port, so the size has to match the one
    // passed to DrawStringCenter.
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
        // The mouse leaves the button in both cases before it is let go, so the result depends on
        // where the release happens and not on the path.
        script.at(2, [](q7n::input::InputFeed& f) { f.mouseMoved(Point{50, 50}); });
        script.at(4, [&](q7n::input::InputFeed& f) {
            f.mouseMoved(k.release);
            f.buttonReleased(k.release);
        });
        // Takes in the press scripted for tick 0, so the tracker starts with the button held down.
        q7n::input::inputState().poll();
        const Rect r{0, 0, 10, 10};
        EXPECT_EQ(TrackingRectButton(nullptr, Point{5, 5}, &r), k.pressed);
    }
}

TEST(Tracking, FrameFollowsTheMouse) {
    FrameDragTracker t(Rect{0, 0, 10, 10}, Point{5, 5});
    // The mouse has not left its starting point, so no move is reported.
    EXPECT_FALSE(t.moved(Point{5, 5}));
    // The mouse goes 3 down and 4 right, and the frame keeps its distance to it: top becomes 3 and
    // left 4.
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
    ASSERT_NE(pic, nullptr);
    Rect b;
    QDGetPictureBounds(pic, &b);
    EXPECT_EQ(b.right - b.left, 8);
    Canvas c({0, 0, 8, 8});
    // Drawn into a rect of the picture's own size, so nothing is scaled and the 4 x 4 region gives
    // exactly 16 pixels.
    DrawPicture(pic, &frame);
    EXPECT_TRUE(c.ink(3, 3));
    EXPECT_FALSE(c.ink(0, 0));
    EXPECT_EQ(c.inkCount(), 16);
    KillPicture(pic);
    DisposeRgn(r);
}

} // namespace

namespace {

constexpr UInt32 kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0x000000;

// The bounds of the canvas pixels of one colour (empty when none).
Rect boundsOf(const Canvas& c, UInt32 colour) {
    // Starts inside out, so the first match sets all four sides. With no match left stays above
    // right, which is what the callers test with ASSERT_LT. Colours have to match exactly, so
    // blended edge pixels are not counted.
    Rect b{32767, 32767, -32767, -32767};
    for (int v = c.bounds.top; v < c.bounds.bottom; ++v)
        for (int h = c.bounds.left; h < c.bounds.right; ++h)
            if (c.rgb(h, v) == colour) {
                b.top = std::min<short>(b.top, short(v));
                b.left = std::min<short>(b.left, short(h));
                // One past the pixel, as the bottom and right of a rect lie outside it.
                b.bottom = std::max<short>(b.bottom, short(v + 1));
                b.right = std::max<short>(b.right, short(h + 1));
            }
    return b;
}

// Works on the current port, which has to be the canvas passed in, and leaves the back colour set
// there.
void eraseTo(const Canvas& c, const RGBColor& back) {
    RGBBackColor(&back);
    EraseRect(&c.bounds);
}

TEST(Texts, ShadowedTextsPutTheShadowBehindAtItsOffset) {
    // Static because the draw members are plain function pointers: the lambdas may not capture,
    // but they can still name a static.
    static const unsigned char kText[] = {2, 'H', 'I'};
    struct Case {
        const char* name;
        void (*draw)(Point at);
        UInt32 shadow;
        int dh, dv;
    } cases[] = {
        {"white back string at a point", [](Point at) { drawWhiteBackStr(at, kText); }, kWhite, 1, 1},
        {"white back string at the pen",
         [](Point at) {
             // This overload draws at the pen, so the pen is moved first. MoveTo takes h before v,
             // the reverse of the order in a Point.
             MoveTo(at.h, at.v);
             drawWhiteBackStr(kText);
         },
         kWhite, 1, 1},
        {"white back char at the pen",
         [](Point at) {
             MoveTo(at.h, at.v);
             drawWhiteBackChar('H');
         },
         kWhite, 1, 1},
        {"grey back string", [](Point at) { drawGrayBackStr(at, kText); }, 0xC0C0C0, 1, 1},
        {"given colour and offset",
         [](Point at) {
             // Colour channels have 16 bits here; full green reads back as 0x00FF00 in 8 bits a
             // channel.
             const RGBColor green{0, 0xFFFF, 0};
             drawBackStr(at, kText, &green, 3, 2);
         },
         0x00FF00, 3, 2},
    };
    for (const auto& k : cases) {
        Canvas c({0, 0, 40, 60});
        // On black, the red text and the white, grey or green shadow can each be found by colour
        // alone.
        eraseTo(c, RGBColor{0, 0, 0});
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        TextSize(18);
        const Point at{30, 10};
        k.draw(at);
        // Just the right and bottom sides of the shadow are compared below, because the text drawn
        // over it may hide the left and top ones.
        const Rect text = boundsOf(c, kRed), shadow = boundsOf(c, k.shadow);
        ASSERT_LT(text.left, text.right) << k.name;
        ASSERT_LT(shadow.left, shadow.right) << k.name;
        // The shadow reaches out from under the text by its offset, below and to the right.
        EXPECT_EQ(shadow.right, text.right + k.dh) << k.name;
        EXPECT_EQ(shadow.bottom, text.bottom + k.dv) << k.name;
        // The text itself stands on the baseline at the pen.
        EXPECT_LE(text.bottom, at.v) << k.name;
        // One pixel of room, as a glyph may begin slightly left of the pen.
        EXPECT_GE(text.left, at.h - 1) << k.name;
        // The routine has to change the fore colour to draw the shadow, and the caller's red must
        // be back afterwards.
        RGBColor fore;
        GetForeColor(&fore);
        EXPECT_EQ(fore.red, 0xFFFF) << k.name;
        EXPECT_EQ(fore.green, 0) << k.name;
    }
}

TEST(Texts, DrawStringRBEndsAtTheRightOnTheBottom) {
    for (short size : {9, 12, 24}) {
        Canvas c({0, 0, 60, 200});
        TextSize(12);
        Rect r{5, 10, 50, 150};
        DrawStringRB(&r, "HELLO", size);
        const Rect ink = boundsOf(c, kBlack);
        ASSERT_LT(ink.left, ink.right) << size;
        EXPECT_LE(ink.right, r.right) << size;
        // The last letter may leave a small gap at its right, so ink may end anywhere from 147 to
        // 150.
        EXPECT_GE(ink.right, r.right - 3) << size;
        EXPECT_LE(ink.bottom, r.bottom) << size;
        // Capitals have nothing below the baseline, so their ink ends at the bottom of the rect,
        // or at most 2 pixels above it.
        EXPECT_GE(ink.bottom, r.bottom - 2) << size;
        // Drawn at the size asked for: as wide as the text measures at that size.
        TextSize(size);
        const unsigned char hello[] = {5, 'H', 'E', 'L', 'L', 'O'};
        const short width = StringWidth(hello);
        EXPECT_LE(ink.right - ink.left, width) << size;
        // The measured width includes the blank space at both ends of the text. With a width of
        // 60, ink from 50 to 60 wide passes.
        EXPECT_GE(ink.right - ink.left, width - width / 6) << size;
        GrafPtr port;
        GetPort(&port);
        TextSize(12);
        // An empty string must also put the port's own size back; the cases 9 and 24 would show a
        // size left behind.
        DrawStringRB(&r, "", size);
        EXPECT_EQ(GetPortTextSize(port), 12) << "size restored";
    }
}

TEST(Transparency, OpColourAndPenModeByValue) {
    struct Case {
        short t;
        UInt16 op;
        SInt32 mode;
    } cases[] = {{-3, 0, 0},       {0, 0, 0},   {1, 64879, blend}, {25, 49151, blend},
                 {99, 655, blend}, {100, 0, 0}, {150, 0, 0}};
    // From 1 to 99 the op colour is the share kept, rounded down: 25 gives 65535 * 75 / 100 =
    // 49151 and 99 gives 655. Values at or beyond 0 and 100 turn blending off, with op colour and
    // mode both 0.
    for (const auto& k : cases) {
        Canvas c;
        // Starts from a mode that is in none of the cases, so a mode of 0 proves that the call set
        // it.
        PenMode(patXor);
        SetTransparency(k.t);
        GrafPtr port;
        GetPort(&port);
        RGBColor op;
        GetPortOpColor(port, &op);
        EXPECT_EQ(op.red, k.op) << k.t;
        EXPECT_EQ(op.green, k.op) << k.t;
        EXPECT_EQ(op.blue, k.op) << k.t;
        EXPECT_EQ(GetPortPenMode(port), k.mode) << k.t;
    }
}

// An L-shaped region: a bar of 20 x 5 and a leg of 5 x 15 below its left end (175 pixels).
RgnHandle lShape() {
    RgnHandle a = NewRgn(), b = NewRgn(), l = NewRgn();
    SetRectRgn(a, 5, 5, 25, 10);
    SetRectRgn(b, 5, 10, 10, 25);
    // The bar ends at v 10 where the leg begins, so they touch without overlapping: 100 + 75 = 175
    // pixels. The caller disposes of the result.
    UnionRgn(a, b, l);
    DisposeRgn(a);
    DisposeRgn(b);
    return l;
}

// Has to describe the same shape as lShape, with right and bottom edges excluded.
bool inL(int h, int v) {
    return (h >= 5 && h < 25 && v >= 5 && v < 10) || (h >= 5 && h < 10 && v >= 10 && v < 25);
}

TEST(Polygons, PaintRgnPaintsACopyOfTheRegion) {
    Canvas c;
    RgnHandle l = lShape();
    paintRgn(l);
    EXPECT_EQ(c.inkCount(), 175);
    EXPECT_TRUE(c.ink(7, 20));
    EXPECT_FALSE(c.ink(20, 20));
    // The caller's region must come through the painting unmoved.
    Rect b;
    GetRegionBounds(l, &b);
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.bottom, 25);
    paintRgn(nullptr);
    EXPECT_EQ(c.inkCount(), 175);
    DisposeRgn(l);
}

// A main window whose toolbox port is an offscreen world (32 bits, 40 x 40).
class FakeWindow {
public:
    explicit FakeWindow(UInt32 fill = kWhite) {
        const Rect r{0, 0, 40, 40};
        NewGWorld(&port, 32, &r, nullptr, nullptr, 0);
        const PixMap& pm = **GetGWorldPixMap(port);
        // Written straight into memory, which leaves the current port and its colours alone.
        for (int v = 0; v < 40; ++v)
            for (int h = 0; h < 40; ++h) {
                auto* p = reinterpret_cast<UInt8*>(pm.baseAddr) + v * pm.rowBytes + h * 4;
                p[0] = 255;
                p[1] = UInt8(fill >> 16);
                p[2] = UInt8(fill >> 8);
                p[3] = UInt8(fill);
            }
        // From here on, code that looks up the main window finds this world. It runs in the
        // constructor body, after restore_ has already taken note of the earlier value.
        q7n::qd::gMainWindowPort = q7n::qd::MainWindowPort{window, port};
    }
    ~FakeWindow() { DisposeGWorld(port); }
    FakeWindow(const FakeWindow&) = delete;
    FakeWindow& operator=(const FakeWindow&) = delete;
    // Set to the value it already has, so that building it changes nothing and its end brings the
    // earlier port back.
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> restore_{q7n::qd::gMainWindowPort,
                                                             q7n::qd::gMainWindowPort};
    UInt32 rgb(int h, int v) const {
        const PixMap& pm = **GetGWorldPixMap(port);
        const auto* p = reinterpret_cast<const UInt8*>(pm.baseAddr) + v * pm.rowBytes + h * 4;
        return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    }
    std::vector<UInt32> snapshot() const {
        std::vector<UInt32> all;
        for (int v = 0; v < 40; ++v)
            for (int h = 0; h < 40; ++h) all.push_back(rgb(h, v));
        return all;
    }

    // Serves purely as an identity to compare with; there is no window behind the address, so it
    // must not be dereferenced.
    WindowRef window = reinterpret_cast<WindowRef>(0x2000);
    GWorldPtr port = nullptr;
};

int channel(UInt32 rgb, int shift) {
    return int((rgb >> shift) & 0xFF);
}

TEST(Polygons, PaintRgnOnAWindowBlendsInsideTheRegionOnly) {
    // Red over white: the green and blue channels show how much white is left.
    struct Case {
        short transparency;
        int left; // green and blue inside the region
    } cases[] = {{0, 0}, {25, 64}, {50, 128}, {75, 191}, {100, 0}};
    // White shows through by the transparency: 255 * 25 / 100 is about 64 and 255 * 75 / 100 about
    // 191. 100 leaves nothing of the white because, as in SetTransparency, it counts as opaque.
    for (const auto& k : cases) {
        FakeWindow win;
        Canvas c; // the current port, whose fore colour is painted
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        RgnHandle l = lShape();
        EXPECT_EQ(paintRgn(win.window, l, k.transparency), noErr);
        int changed = 0;
        for (int v = 0; v < 40; ++v)
            for (int h = 0; h < 40; ++h) {
                const UInt32 px = win.rgb(h, v);
                if (!inL(h, v)) {
                    EXPECT_EQ(px, kWhite) << k.transparency << " at " << h << "," << v;
                    continue;
                }
                // Counts the pixels of the L that were visited, so the total of 175 also confirms
                // that inL covers the whole shape.
                ++changed;
                EXPECT_EQ(channel(px, 16), 255) << k.transparency;
                // Two steps of leeway for the rounding of the blend.
                EXPECT_NEAR(channel(px, 8), k.left, 2) << k.transparency;
                EXPECT_NEAR(channel(px, 0), k.left, 2) << k.transparency;
            }
        EXPECT_EQ(changed, 175);
        // The caller's port is current again, and the window's port draws opaquely again.
        GrafPtr now;
        GetPort(&now);
        EXPECT_EQ(now, c.world());
        RGBColor op;
        GetPortOpColor(win.port, &op);
        EXPECT_EQ(op.red, 0);
        EXPECT_EQ(GetPortPenMode(win.port), 0);
        DisposeRgn(l);
    }
}

TEST(Polygons, PaintRgnOnAWindowAtSixteenBitsKeepsTheOutside) {
    getDepth_set16(16);
    {
        FakeWindow win;
        Canvas c;
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        RgnHandle l = lShape();
        // Sixteen-bit colour is too coarse for exact values, so the inside need only differ from
        // white, while the outside must still be precisely white.
        EXPECT_EQ(paintRgn(win.window, l, 50), noErr);
        for (int v = 0; v < 40; ++v)
            for (int h = 0; h < 40; ++h) {
                if (inL(h, v))
                    EXPECT_NE(win.rgb(h, v), kWhite) << h << "," << v;
                else
                    EXPECT_EQ(win.rgb(h, v), kWhite) << h << "," << v;
            }
        DisposeRgn(l);
    }
    // The depth is global and would carry over into later tests. It is cleared after the inner
    // block, when the window and canvas are gone.
    temp_depth = 0;
}

TEST(Polygons, PaintRgnOnAWindowNeedsWindowPixels) {
    FakeWindow win;
    Canvas c;
    RgnHandle l = lShape();
    // A window other than the one registered has no known pixels, and a null region is refused as
    // well. An empty region is valid and succeeds without painting.
    EXPECT_EQ(paintRgn(reinterpret_cast<WindowRef>(0x3000), l, 50), paramErr);
    EXPECT_EQ(paintRgn(win.window, nullptr, 50), paramErr);
    RgnHandle empty = NewRgn();
    EXPECT_EQ(paintRgn(win.window, empty, 50), noErr);
    EXPECT_EQ(win.rgb(7, 7), kWhite);
    DisposeRgn(empty);
    DisposeRgn(l);
}

TEST(AntLine, RedrawsOnlyOnceSixTicksHavePassed) {
    struct Case {
        int ticks;
        bool redrawn;
    } cases[] = {{0, false}, {1, false}, {5, false}, {6, true}, {20, true}};
    for (const auto& k : cases) {
        ScriptedInput script;
        Canvas c;
        const Rect r{4, 4, 20, 20};
        beginAntLine(&r);
        drawAntLine(&r);
        // Whole pixel copies are compared, since dashes that move along can leave the ink count
        // the same.
        std::vector<UInt32> first;
        for (int v = 0; v < 32; ++v)
            for (int h = 0; h < 32; ++h) first.push_back(c.rgb(h, v));
        script.tick(k.ticks);
        drawAntLine(&r);
        std::vector<UInt32> second;
        for (int v = 0; v < 32; ++v)
            for (int h = 0; h < 32; ++h) second.push_back(c.rgb(h, v));
        // A new step moves the dashes, so the pixels differ; a throttled call leaves them.
        EXPECT_EQ(first != second, k.redrawn) << k.ticks;
        EXPECT_GT(c.inkCount(), 0) << k.ticks;
        endAntLine();
        EXPECT_EQ(c.inkCount(), 0) << k.ticks;
    }
}

// The screen backed by pixels of its own (1920 x 1080, 32 bits), each pixel a colour of its
// position, and a toolkit that records what it is told was drawn there.
class ScreenTest : public ::testing::Test {
protected:
    static constexpr int kW = 1920, kH = 1080;
    void SetUp() override {
        pixels_.resize(std::size_t(kW) * kH);
        for (int v = 0; v < kH; ++v)
            for (int h = 0; h < kW; ++h) pixels_[std::size_t(v) * kW + h] = colourAt(h, v);
        // The screen now points into the vector, so it must not be resized until TearDown. A row
        // is 1920 * 4 = 7680 bytes.
        q7n::qd::setScreenPixels(reinterpret_cast<Ptr>(pixels_.data()), kW * 4);
        q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().screenDrawn = [this](const Rect& global) {
            drawn.push_back(global);
        };
    }
    // Runs before the members are destroyed, so the screen never points at freed pixels.
    void TearDown() override { q7n::qd::setScreenPixels(nullptr, 0); }
    static UInt32 colourAt(int h, int v) {
        // In little-endian memory the bytes are 0xFF, h, v and 0x40, in the order alpha, red,
        // green, blue. Just the low 8 bits of a position are kept, so h 300 gives red 44 and the
        // pattern repeats every 256 pixels.
        return 0xFF | UInt32(h & 0xFF) << 8 | UInt32(v & 0xFF) << 16 | 0x40u << 24;
    }
    UInt32 at(int h, int v) const { return pixels_[std::size_t(v) * kW + h]; }
    // Checks that every changed pixel lies on the border of r and that some do; returns how many.
    int changedOnBorderOf(const Rect& r) const {
        int changed = 0;
        for (int v = 0; v < kH; ++v)
            for (int h = 0; h < kW; ++h) {
                if (at(h, v) == colourAt(h, v)) continue;
                ++changed;
                const bool inside = h >= r.left && h < r.right && v >= r.top && v < r.bottom;
                const bool border = h == r.left || h == r.right - 1 || v == r.top || v == r.bottom - 1;
                EXPECT_TRUE(inside && border) << h << "," << v;
                // Stops at the first stray pixel; a badly placed frame could otherwise report a
                // failure for each of a great many pixels.
                if (!(inside && border)) return changed;
            }
        return changed;
    }
    bool unchanged() const {
        for (int v = 0; v < kH; ++v)
            for (int h = 0; h < kW; ++h)
                if (at(h, v) != colourAt(h, v)) return false;
        return true;
    }

    q7n::hooks::Hooks<q7n::WindowToolkitHooks>::Scoped toolkitScope;

    std::vector<Rect> drawn;

private:
    std::vector<UInt32> pixels_;
};

TEST_F(ScreenTest, FrameRectTwiceRemovesTheFrame) {
    // The port's local origin lies at the global point (origin.h, origin.v).
    struct Case {
        Point origin;
        Rect local;
    } cases[] = {{{0, 0}, {10, 20, 30, 60}}, {{50, 100}, {10, 20, 30, 60}}, {{300, 700}, {-5, -8, 40, 3}}};
    for (const auto& k : cases) {
        drawn.clear();
        // A world whose bounds begin at minus the origin has its top left corner at the global
        // point (0, 0).
        Canvas c({short(-k.origin.v), short(-k.origin.h), short(-k.origin.v + 40), short(-k.origin.h + 40)});
        // The third case shows a rect that begins above and left of the local origin: top -5 + 300
        // = 295 and left -8 + 700 = 692.
        const Rect global{short(k.local.top + k.origin.v), short(k.local.left + k.origin.h),
                          short(k.local.bottom + k.origin.v), short(k.local.right + k.origin.h)};
        GrobalFrameRect(&k.local);
        // The four corners belong to two sides each, hence the 4 taken off. A frame 40 wide and 20
        // high has 116 pixels, so 39 to 76 of them must change.
        const int perimeter = 2 * (global.right - global.left + global.bottom - global.top) - 4;
        const int changed = changedOnBorderOf(global);
        // The grey pattern inverts about half of the frame.
        EXPECT_GT(changed, perimeter / 3);
        EXPECT_LT(changed, perimeter * 2 / 3);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_TRUE(EqualRect(&drawn[0], &global));
        GrafPtr now;
        GetPort(&now);
        EXPECT_EQ(now, c.world());
        EXPECT_EQ(c.inkCount(), 0) << "nothing drawn in the port itself";
        // Inverting the same pixels a second time restores them, which is how a drag removes its
        // old frame.
        GrobalFrameRect(&k.local);
        EXPECT_TRUE(unchanged());
    }
}

TEST_F(ScreenTest, FrameRgnCentresTheRegionAtItsGlobalPlace) {
    Canvas c({-50, -100, 0, 0}); // local (0, 0) is the global point h 100, v 50
    RgnHandle r = NewRgn();
    SetRectRgn(r, 10, 10, 30, 20); // centre h 20, v 15: global h 120, v 65
    GrobalFrameRgn(r);
    Rect b;
    GetRegionBounds(r, &b);
    // The region itself is moved, keeping its size of 20 x 10 around the centre h 120, v 65.
    const Rect expected{60, 110, 70, 130};
    EXPECT_TRUE(EqualRect(&b, &expected));
    EXPECT_GT(changedOnBorderOf(expected), 0);
    GrobalFrameRgn(nullptr);
    DisposeRgn(r);
}

TEST_F(ScreenTest, DraggedFrameFollowsTheMouseAndLeavesNothing) {
    ScriptedInput script;
    Canvas c;
    const Rect r{10, 10, 30, 40};
    std::vector<int> seen;
    script.at(0, [](q7n::input::InputFeed& f) { f.buttonPressed(Point{20, 20}); });
    script.at(3, [](q7n::input::InputFeed& f) { f.mouseMoved(Point{25, 30}); });
    // Looks between the move at tick 3 and the release at tick 7, while the frame is still on the
    // screen.
    script.at(6, [&](q7n::input::InputFeed&) {
        // The frame now stands 10 right and 5 down of r.
        seen.push_back(changedOnBorderOf(Rect{15, 20, 35, 50}));
    });
    script.at(7, [](q7n::input::InputFeed& f) { f.buttonReleased(Point{25, 30}); });
    q7n::input::inputState().poll();
    // Returns the last mouse point. On release the frame has to be inverted away, which the
    // unchanged screen shows.
    const Point last = trackRect(&r, nullptr);
    EXPECT_EQ(last.h, 30);
    EXPECT_EQ(last.v, 25);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0], 0);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(r.left, 10);
}

TEST(Tracking, RectButtonShowsTheDarkCopyWhileInside) {
    FakeWindow win(0xF0F0F0);
    Canvas c;
    ScriptedInput script;
    const Rect r{10, 10, 20, 20};
    std::vector<UInt32> seen; // the button's centre and a pixel outside it, at each look
    auto look = [&] {
        seen.push_back(win.rgb(15, 15));
        seen.push_back(win.rgb(25, 25));
    };
    script.at(0, [](q7n::input::InputFeed& f) { f.buttonPressed(Point{15, 15}); });
    // Each look comes before the new mouse event, so it sees the effect of the event before it:
    // first the press, then the move out, then the move back in.
    script.at(2, [&](q7n::input::InputFeed& f) {
        look();
        f.mouseMoved(Point{30, 30});
    });
    script.at(4, [&](q7n::input::InputFeed& f) {
        look();
        f.mouseMoved(Point{12, 12});
    });
    script.at(6, [&](q7n::input::InputFeed& f) {
        look();
        f.buttonReleased(Point{12, 12});
    });
    q7n::input::inputState().poll();
    const std::vector<UInt32> before = win.snapshot();
    EXPECT_TRUE(TrackingRectButton(win.window, Point{15, 15}, &r));
    // Grey 240 darkened by a sixth is 200.
    const UInt32 dark = 0xC8C8C8;
    // Three looks of two pixels: the even entries are the button's centre, the odd ones the pixel
    // outside, which must keep its colour throughout.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_NEAR(channel(seen[0], 8), channel(dark, 8), 2);
    EXPECT_EQ(seen[2], 0xF0F0F0u);
    EXPECT_NEAR(channel(seen[4], 8), channel(dark, 8), 2);
    for (int i : {1, 3, 5}) EXPECT_EQ(seen[i], 0xF0F0F0u);
    // After the release the whole window must look as it did before tracking, the button included.
    EXPECT_EQ(win.snapshot(), before);
    GrafPtr now;
    GetPort(&now);
    EXPECT_EQ(now, c.world());
}

// Strokes into a context over a white 32-bit buffer of 40 x 40.
class Stroked {
public:
    Stroked() {
        pixels_.assign(std::size_t(40) * 40 * 4, 0xFF);
        // Height, width and bytes per row, the last being 40 * 4 = 160.
        const vImage_Buffer b{pixels_.data(), 40, 40, 160};
        ctx_ = q7n::cg::createContext(b, 32, nullptr);
        // Without smoothing a pixel is either black or white, so one threshold separates ink from
        // paper.
        CGContextSetShouldAntialias(ctx_, false);
        CGContextSetRGBStrokeColor(ctx_, 0, 0, 0, 1);
        CGContextSetLineWidth(ctx_, 1);
    }
    // The context draws into pixels_, so it is released here, before the member is freed.
    ~Stroked() { CGContextRelease(ctx_); }
    Stroked(const Stroked&) = delete;
    Stroked& operator=(const Stroked&) = delete;
    CGContextRef ctx() const { return ctx_; }
    // Ink within one pixel of (h, v) counted from the top.
    bool inkNear(int h, int v) const {
        // A line one pixel wide on a whole coordinate may fall on either side of it, so the
        // neighbours count too.
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh)
                if (ink(h + dh, v + dv)) return true;
        return false;
    }
    bool ink(int h, int v) const {
        // Points off the buffer count as blank, which lets inkNear search around its edges.
        if (h < 0 || v < 0 || h >= 40 || v >= 40) return false;
        return pixels_[std::size_t(v) * 160 + std::size_t(h) * 4 + 1] < 128;
    }

private:
    std::vector<UInt8> pixels_;
    CGContextRef ctx_ = nullptr;
};

TEST(Polygons, StrokePolyDrawsTheClosedOutlineTheRightWayUp) {
    struct Case {
        const char* name;
        std::vector<Point> pts; // (v, h)
        std::vector<Point> onEdge, off;
    } cases[] = {
        // A right triangle with its right angle at the top left: flipped the wrong way it would
        // stand at the bottom.
        {"triangle",
         {{4, 4}, {4, 30}, {30, 4}},
         {{4, 17}, {17, 4}, {17, 17}},
         {{35, 10}, {10, 10}, {30, 30}}},
        {"square",
         {{8, 8}, {8, 24}, {24, 24}, {24, 8}},
         {{8, 16}, {24, 16}, {16, 8}, {16, 24}},
         {{16, 16}, {33, 16}}},
    };
    Canvas c; // polygons are recorded in a port
    for (const auto& k : cases) {
        // The off points sit where an unflipped outline would land: the triangle's top edge at v 4
        // would appear near 40 - 4 = 36, which the probe at v 35 catches. The middle of each shape
        // is probed as well, since the outline is not filled.
        Stroked s;
        // Recorded by hand because poly takes an initializer list and the points here are in a
        // vector.
        PolyHandle p = OpenPoly();
        MoveTo(k.pts[0].h, k.pts[0].v);
        for (std::size_t i = 1; i < k.pts.size(); ++i) LineTo(k.pts[i].h, k.pts[i].v);
        LineTo(k.pts[0].h, k.pts[0].v);
        ClosePoly();
        strokePoly(s.ctx(), p);
        for (Point e : k.onEdge) EXPECT_TRUE(s.inkNear(e.h, e.v)) << k.name << " edge " << e.h << "," << e.v;
        for (Point o : k.off) EXPECT_FALSE(s.inkNear(o.h, o.v)) << k.name << " off " << o.h << "," << o.v;
        KillPoly(p);
    }
}

TEST(Polygons, StrokePolyReadsNoFurtherThanTheHandle) {
    Canvas c;
    Stroked s;
    PolyHandle p = poly({{4, 4}, {4, 30}, {30, 4}});
    // A size word that claims a hundred points more than the handle holds.
    (**p).polySize = short((**p).polySize + 400);
    // The extra 400 bytes stand for 100 points of 4 bytes. The points really held must still be
    // drawn, so the top edge is checked next.
    strokePoly(s.ctx(), p);
    EXPECT_TRUE(s.inkNear(17, 4));
    // A null polygon or a null context has to be accepted without any drawing.
    strokePoly(s.ctx(), nullptr);
    strokePoly(nullptr, p);
    KillPoly(p);
}

} // namespace

namespace {

TEST(Tracking, RectButtonWithoutAWindowReadsTheMouseInTheCallersPort) {
    // Away from the origin, a port of the button's own bounds would see the mouse elsewhere.
    struct Case {
        Rect r;
        Point release;
        bool pressed;
    } cases[] = {{{20, 20, 30, 30}, {25, 25}, true}, {{20, 20, 30, 30}, {5, 5}, false}};
    for (const auto& k : cases) {
        ScriptedInput script;
        Canvas c({0, 0, 40, 40});
        script.at(0, [](q7n::input::InputFeed& f) { f.buttonPressed(Point{25, 25}); });
        script.at(2, [&](q7n::input::InputFeed& f) {
            f.mouseMoved(k.release);
            f.buttonReleased(k.release);
        });
        q7n::input::inputState().poll();
        EXPECT_EQ(TrackingRectButton(nullptr, Point{25, 25}, &k.r), k.pressed);
        // With no window there is nowhere to show the dark copy, and it must not end up in the
        // caller's port.
        EXPECT_EQ(c.inkCount(), 0);
    }
}

} // namespace
