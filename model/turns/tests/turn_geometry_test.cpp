// Turning rectangles and polygons, and the one-object flip of outline, marks and angles.
#include <cstring>

#include "model/objects/tests/store_fixture.h"

namespace {

// Checks the turning helpers and the one-object flip by comparing exact results for small
// hand-picked shapes. Rectangle checks compare sums of opposite edges, which are twice the centre,
// so half-pixel drift shows up in whole numbers. The polygon check follows one handle through
// building, a turn by 0 and a quarter turn. The flip checks reuse one object across calls, so each
// expected value depends on the flips made before it.
TEST(TurnGeometry, AnglesNormaliseOnceThenByRemainder) {
    const int cases[][2] = {{450, 90}, {720, 0}, {-90, 270}, {-450, -90}, {360, 0}, {90, 90}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(normalizeTurnAngle(c[0]), c[1]) << c[0];
}

TEST(TurnGeometry, RectanglesKeepTheirExactSizeUnderQuarterAndHalfTurns) {
    struct Case {
        Rect r;
        short degrees;
        int w;
        int h;
    };
    const Case cases[] = {
        {{0, 0, 4, 7}, 90, 4, 7},     {{0, 0, 4, 7}, 270, 4, 7},        {{0, 0, 4, 7}, -90, 4, 7},
        {{0, 0, 4, 7}, 180, 7, 4},    {{11, 3, 16, 12}, 90, 5, 9},      {{11, 3, 16, 12}, 450, 5, 9},
        {{11, 3, 16, 12}, 360, 9, 5}, {{10, 20, 70, 50}, -270, 60, 30},
    };
    // Rect lists top, left, bottom, right, so {0, 0, 4, 7} is 7 wide and 4 high, and a quarter
    // turn must give 4 by 7.
    for (const Case& c : cases) {
        Rect r = c.r;
        turnRect(&r, c.degrees);
        EXPECT_EQ(r.right - r.left, c.w) << c.degrees;
        EXPECT_EQ(r.bottom - r.top, c.h) << c.degrees;
        // The centre stays within half a pixel.
        EXPECT_LE(std::abs((r.left + r.right) - (c.r.left + c.r.right)), 1) << c.degrees;
        EXPECT_LE(std::abs((r.top + r.bottom) - (c.r.top + c.r.bottom)), 1) << c.degrees;
    }
    // Four quarter turns bring a rectangle back.
    Rect r{13, 21, 20, 38};
    for (int i = 0; i < 4; ++i) turnRect(&r, 90);
    EXPECT_EQ(r.top, 13);
    EXPECT_EQ(r.left, 21);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(r.right, 38);
}

TEST(TurnGeometry, RollRectTurnsAboutAPoint) {
    Rect r{0, 10, 2, 14}; // centre (v 1, h 12), 4 wide, 2 high
    rollRect(0, 0, 90, &r);
    // Clockwise on the screen: (h 12, v 1) goes to (h -1, v 12).
    EXPECT_EQ(r.right - r.left, 2);
    EXPECT_EQ(r.bottom - r.top, 4);
    EXPECT_EQ(r.left + r.right, -2);
    EXPECT_EQ(r.top + r.bottom, 24);
}

TEST(TurnGeometry, PolygonsTurnAndARectanglePolygonHasFivePoints) {
    // Ten bytes hold just the polygon's header, so rectPoly has to grow the handle to 10 + 5 * 4 =
    // 30.
    PolyHandle p = reinterpret_cast<PolyHandle>(NewHandleClear(10));
    Rect r{10, 20, 30, 60};
    rectPoly(p, &r);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(p)), 30);
    EXPECT_EQ((**p).polySize, 30);
    Point last;
    std::memcpy(&last, reinterpret_cast<char*>(*p) + 10 + 4 * 4, 4);
    EXPECT_EQ(last.v, 10);
    EXPECT_EQ(last.h, 20);

    (**p).polyBBox = Rect{1, 1, 1, 1}; // stale on purpose
    Rect same = rollPoly(p, 0, nullptr);
    EXPECT_EQ(same.top, 1) << "0 degrees leaves a stale box alone";
    (**p).polyBBox = r;
    // The box had to be put back first, because with a null centre the polygon turns about the
    // middle of its box, here v 20, h 40.
    Rect box = rollPoly(p, 90, nullptr);
    EXPECT_EQ(box.right - box.left, 20 + 1);
    EXPECT_EQ(box.bottom - box.top, 40 + 1);
    DisposeHandle(reinterpret_cast<Handle>(p));
}

class ObjFlip : public q7n::test::StoreTest {};

TEST_F(ObjFlip, TwoFlipsOfOneDirectionCancelAndTwoDirectionsMakeAHalfTurn) {
    OBJ** o = newObj();
    (**o).stampNo = 1;
    (**o).rollFlag = SInt16(0x8001);
    const Rect r{10, 10, 30, 50};
    (**o).rect = r;
    const UInt32 flags = 0x12345678;
    (**o).flags = flags;
    doMirrorObj(o, r, r, nullptr, 0);
    EXPECT_EQ((**o).flags204, kObjFlags204MirrorH);
    doMirrorObj(o, r, r, nullptr, 0);
    EXPECT_EQ((**o).flags204, 0);
    doMirrorObj(o, r, r, nullptr, 0);
    // The left-right flip is still on here, so adding the top-bottom one clears the flip mark and
    // moves rollFlag from 0x8001 to 0x8003.
    doMirrorObj(o, r, r, nullptr, 1);
    EXPECT_EQ((**o).flags204, 0);
    EXPECT_EQ((**o).rollFlag, SInt16(0x8003)) << "half turn added, transposed mark kept";
    EXPECT_EQ(UInt32((**o).flags), flags) << "the flag word is put back";

    struct Angle {
        SInt16 before;
        SInt16 after;
    };
    // The angle changes sign and is brought back within half a turn: 200 becomes -200 and then
    // 160, -190 becomes 190 and then -170.
    const Angle angles[] = {{30, -30}, {200, 160}, {-190, -170}};
    for (const Angle& a : angles) {
        (**o).rollAngle = a.before;
        doMirrorObj(o, r, r, nullptr, 0);
        EXPECT_EQ((**o).rollAngle, a.after) << a.before;
    }
}

TEST_F(ObjFlip, BadMarkOffsetTurnsWhenItLiesAlongTheFlip) {
    OBJ** o = newObj();
    (**o).kind = kKindBC39;
    const Rect r{0, 0, 10, 10};
    (**o).badMarkX = 10;
    (**o).badMarkY = 2;
    doMirrorObj(o, r, r, nullptr, 1);
    EXPECT_EQ((**o).badMarkX, 10) << "top to bottom keeps a horizontal offset";
    doMirrorObj(o, r, r, nullptr, 0);
    EXPECT_EQ((**o).badMarkX, -10);
    // Both parts change sign, so the mostly horizontal offset (10, 2) ends as (-10, -2).
    EXPECT_EQ((**o).badMarkY, -2);
}

} // namespace
