// Rectangle and point arithmetic, mapping, and local/global conversion.
#include <gtest/gtest.h>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

// Takes left, top, right, bottom and reorders them into Rect's top, left, bottom, right. Point
// literals in these tests stay vertical first, so Point{20, 10} is h 10, v 20.
Rect R(short l, short t, short r, short b) {
    return Rect{t, l, b, r};
}

void expectRect(const Rect& got, const Rect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

TEST(QDGeometry, SectRectTable) {
    struct Case {
        Rect a, b, want;
        bool meet;
    };
    const Case cases[] = {
        {R(0, 0, 10, 10), R(5, 5, 20, 20), R(5, 5, 10, 10), true},
        {R(0, 0, 10, 10), R(10, 0, 20, 10), R(0, 0, 0, 0), false}, // touching edges do not meet
        {R(0, 0, 10, 10), R(2, 3, 4, 5), R(2, 3, 4, 5), true},
        {R(0, 0, 10, 10), R(5, 5, 5, 8), R(0, 0, 0, 0), false}, // empty operand
    };
    for (const Case& c : cases) {
        // Starts non-zero so that the all-zero result expected when the rectangles do not meet has
        // to be written by SectRect itself.
        Rect out{1, 1, 1, 1};
        EXPECT_EQ(bool(SectRect(&c.a, &c.b, &out)), c.meet);
        expectRect(out, c.want);
    }
}

TEST(QDGeometry, InsetOffsetUnionEmpty) {
    Rect r = R(10, 20, 30, 40);
    InsetRect(&r, 2, 3);
    expectRect(r, R(12, 23, 28, 37));
    InsetRect(&r, -2, -3);
    expectRect(r, R(10, 20, 30, 40));
    // The width 20 is used up (10 + 10 meets 30 - 10) while the height would still be 18; one
    // collapsed axis is enough to make the whole rectangle zero.
    InsetRect(&r, 10, 1);
    expectRect(r, R(0, 0, 0, 0));
    EXPECT_TRUE(EmptyRect(&r));
    r = R(10, 20, 30, 40);
    OffsetRect(&r, -5, 7);
    expectRect(r, R(5, 27, 25, 47));
    Rect u, a = R(0, 0, 5, 5), b = R(10, -2, 12, 3);
    UnionRect(&a, &b, &u);
    expectRect(u, R(0, -2, 12, 5));
    Rect e = R(3, 3, 3, 9);
    EXPECT_TRUE(EmptyRect(&e));
    EXPECT_FALSE(EmptyRect(&a));
    Rect same = a;
    EXPECT_TRUE(EqualRect(&a, &same));
    EXPECT_FALSE(EqualRect(&a, &b));
}

TEST(QDGeometry, PointsInRectAndPt2Rect) {
    Rect r = R(10, 20, 30, 40);
    EXPECT_TRUE(PtInRect(Point{20, 10}, &r));
    EXPECT_FALSE(PtInRect(Point{20, 30}, &r)); // right edge is outside
    EXPECT_FALSE(PtInRect(Point{40, 10}, &r)); // bottom edge is outside
    Rect p;
    // The corners arrive as bottom-left and top-right, so the smaller and larger value must be
    // picked separately on each axis.
    Pt2Rect(Point{50, 5}, Point{10, 25}, &p);
    expectRect(p, R(5, 10, 25, 50));
    Point a{1, 2}, b{10, 20};
    AddPt(a, &b);
    EXPECT_TRUE(EqualPt(b, Point{11, 22}));
    SubPt(a, &b);
    EXPECT_TRUE(EqualPt(b, Point{10, 20}));
}

// Angles run clockwise from the top and are stretched with the rectangle: the top-right corner
// lies 100 across and 50 up from the centre, about 63 degrees in true geometry, yet must read 45.
TEST(QDGeometry, PtToAngleInTheRectanglesProportions) {
    Rect r = R(0, 0, 200, 100);
    struct Case {
        Point pt;
        short angle;
    };
    const Case cases[] = {
        {Point{0, 100}, 0},   {Point{50, 200}, 90}, {Point{100, 100}, 180},
        {Point{50, 0}, 270},  {Point{0, 200}, 45}, // the top-right corner
        {Point{100, 0}, 225},
    };
    for (const Case& c : cases) {
        short a = -1;
        PtToAngle(&r, c.pt, &a);
        EXPECT_EQ(a, c.angle) << c.pt.h << "," << c.pt.v;
    }
}

TEST(QDGeometry, MapAndScale) {
    Rect src = R(0, 0, 100, 50), dst = R(10, 20, 210, 70);
    Point p{25, 50};
    // Offsets scale by the ratio of the sides: h is 10 + 50 * 200 / 100 = 110, v is 20 + 25 * 50 /
    // 50 = 45.
    MapPt(&p, &src, &dst);
    EXPECT_EQ(p.h, 110);
    EXPECT_EQ(p.v, 45);
    Rect r = R(10, 10, 20, 30);
    MapRect(&r, &src, &dst);
    expectRect(r, R(30, 30, 50, 50));
    Point size{1, 1};
    Rect shrink = R(0, 0, 10, 10);
    ScalePt(&size, &src, &shrink);
    EXPECT_EQ(size.h, 1); // never below one
    EXPECT_EQ(size.v, 1);
    Point big{5, 4};
    // ScalePt treats the point as a size, so only the ratios apply and the rectangles' origins do
    // not: h 4 * 2 = 8, v 5 * 1 = 5.
    ScalePt(&big, &src, &dst);
    EXPECT_EQ(big.h, 8);
    EXPECT_EQ(big.v, 5);
    // An empty source rectangle does not divide by zero.
    Rect flat = R(5, 5, 5, 5);
    Point q{7, 9};
    // With no width to scale by, the offset carries over unscaled: 9 - 5 + 10 = 14.
    MapPt(&q, &flat, &dst);
    EXPECT_EQ(q.h, 14);
}

TEST(QDGeometry, LocalToGlobalUsesThePixelMapOrigin) {
    // The bounds start at h 50, v 100 and that corner is global (0, 0), so local (60, 110) becomes
    // (10, 10).
    q7n::test::TestWorld w(32, R(50, 100, 90, 130));
    ASSERT_TRUE(w.ok());
    Point p{110, 60};
    LocalToGlobal(&p);
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(p.v, 10);
    GlobalToLocal(&p);
    EXPECT_EQ(p.h, 60);
    EXPECT_EQ(p.v, 110);
}

TEST(QDGeometry, PolygonRecordingKeepsPointsAndBox) {
    q7n::test::TestWorld w(32, R(0, 0, 100, 100));
    PolyHandle poly = OpenPoly();
    ASSERT_NE(poly, nullptr);
    MoveTo(10, 20);
    LineTo(50, 20);
    LineTo(30, 60);
    // A relative line from (30, 60) back to the start at (10, 20), which makes the closing point a
    // stored fourth point.
    Line(-20, -40);
    ClosePoly();
    // Ten bytes of size and bounding box, then four bytes for each of the four points: the MoveTo
    // start and three line ends.
    EXPECT_EQ((**poly).polySize, 10 + 4 * 4);
    expectRect((**poly).polyBBox, R(10, 20, 50, 60));
    OffsetPoly(poly, 5, -5);
    expectRect((**poly).polyBBox, R(15, 15, 55, 55));
    Rect src = R(0, 0, 100, 100), dst = R(0, 0, 200, 200);
    MapPoly(poly, &src, &dst);
    expectRect((**poly).polyBBox, R(30, 30, 110, 110));
    // Lines after ClosePoly are no longer recorded.
    LineTo(90, 90);
    EXPECT_EQ((**poly).polySize, 26);
    KillPoly(poly);
}

TEST(QDDevices, DepthDisplayModeAndCursorKeepState) {
    // Device state outlives a single test, so it is reset here and again at the end.
    q7n::qd::resetDevices();
    GDHandle gd = GetMainDevice();
    ASSERT_NE(gd, nullptr);
    EXPECT_EQ(GetGDevice(), gd);
    EXPECT_EQ(GetNextDevice(gd), nullptr);
    EXPECT_EQ((**(**gd).gdPMap).pixelSize, 32);
    EXPECT_EQ(SetDepth(gd, 16, 1, 1), noErr);
    EXPECT_EQ((**(**gd).gdPMap).pixelSize, 16);
    // A refused depth must leave the previous one, 16, in force.
    EXPECT_EQ(SetDepth(gd, 12, 1, 1), cDepthErr);
    EXPECT_EQ((**(**gd).gdPMap).pixelSize, 16);
    VDSwitchInfoRec info{};
    ASSERT_EQ(DMGetDisplayMode(gd, &info), noErr);
    UInt32 depthMode = 0x81;
    EXPECT_EQ(DMSetDisplayMode(gd, 0x1234, &depthMode, 0, nullptr), noErr);
    VDSwitchInfoRec now{};
    DMGetDisplayMode(gd, &now);
    EXPECT_EQ(now.csData, 0x1234u);
    EXPECT_EQ(now.csMode, 0x81);
    DMSetDisplayMode(gd, info.csData, nullptr, 0, nullptr);
    InitCursor();
    HideCursor();
    HideCursor();
    ShowCursor();
    // The level goes 0, -1, -2 and back to -1; of the two further ShowCursor calls, the second
    // must not lift it above 0.
    EXPECT_EQ(q7n::qd::cursorLevel(), -1);
    ShowCursor();
    ShowCursor();
    EXPECT_EQ(q7n::qd::cursorLevel(), 0);
    CursHandle watch = GetCursor(watchCursor);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(GetCursor(watchCursor), watch);
    EXPECT_EQ(GetCursor(1000), nullptr);
    SetCursor(*watch);
    EXPECT_EQ(q7n::qd::currentCursor(), *watch);
    q7n::qd::resetDevices();
    // The handle fetched before the reset still reaches the main device, now back at 32 bits.
    EXPECT_EQ((**(**gd).gdPMap).pixelSize, 32);
}

TEST(QDColours, StandardTablesAndClassicColours) {
    q7n::test::TestWorld w(32, R(0, 0, 4, 4));
    ForeColor(redColor);
    RGBColor c{};
    GetForeColor(&c);
    EXPECT_EQ(c.red, 0xFFFF);
    EXPECT_EQ(c.green, 0);
    BackColor(blueColor);
    GetBackColor(&c);
    EXPECT_EQ(c.blue, 0xFFFF);
    EXPECT_EQ(c.red, 0);
    CTabHandle t8 = GetCTable(8);
    ASSERT_NE(t8, nullptr);
    // ctSize holds the last index, not the count, so 256 entries read 255; the handle is an 8-byte
    // header plus 8 bytes per entry.
    EXPECT_EQ((**t8).ctSize, 255);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(t8)), Size(8 + 256 * 8));
    DisposeHandle(reinterpret_cast<Handle>(t8));
    CTabHandle g4 = GetCTable(36);
    ASSERT_NE(g4, nullptr);
    EXPECT_EQ((**g4).ctSize, 15);
    DisposeHandle(reinterpret_cast<Handle>(g4));
    EXPECT_EQ(GetCTable(77), nullptr);
}

} // namespace
