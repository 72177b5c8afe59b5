/*
 * Checks the 32-bit rectangle routines against results worked out by hand. The literals follow two
 * layouts: LongRect is (left, top, right, bottom) and LongPoint is (h, v), while the 16-bit Rect
 * is (top, left, bottom, right) and Point is (v, h). Containment and intersection run from tables;
 * the other tests call the routines in sequence on local rectangles, some of which are changed in
 * place. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "platform/geometry/long_rect.h"

namespace {

struct PtCase {
    LongPoint p;
    bool inside;
};

TEST(LongRect, ContainmentIsHalfOpen) {
    const LongRect r{0, 0, 10, 10};
    const PtCase cases[] = {
        {{0, 0}, true}, {{9, 9}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false}, {{0, 9}, true},
    };
    for (auto c : cases) {
        EXPECT_EQ(bool(LongPtInRect(c.p, &r)), c.inside) << c.p.h << "," << c.p.v;
        // Point stores v before h, so the members are exchanged here; both overloads must then
        // agree on the same place.
        Point p{short(c.p.v), short(c.p.h)};
        EXPECT_EQ(bool(LongPtInRect(p, &r)), c.inside);
    }
}

struct SectCase {
    LongRect a, b;
    bool meets;
    LongRect out;
};

TEST(LongRect, Intersection) {
    const SectCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {{5, 5, 20, 20}, {0, 0, 10, 10}, true, {5, 5, 10, 10}},
        {{2, 2, 4, 4}, {0, 0, 10, 10}, true, {2, 2, 4, 4}},
        // Sharing only an edge is no intersection: the lost axis gets its markers.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, -1, 10}},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 10, 10, -1}},
        {{10, 0, 20, 10}, {0, 0, 10, 10}, false, {2147483647, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        // On a miss the marker depends on the argument order: b starting at a's right edge puts -1
        // in right, a starting at b's right edge puts 2147483647 in left. Either way the axis is
        // inverted, so the result also reads as empty.
        LongRect out{};
        EXPECT_EQ(bool(SectLongRect(&c.a, &c.b, &out)), c.meets);
        EXPECT_TRUE(EqualLongRect(&out, &c.out))
            << out.left << " " << out.top << " " << out.right << " " << out.bottom;
        if (!c.meets) {
            EXPECT_TRUE(EmptyLongRect(&out));
        }
    }
}

TEST(LongRect, IntersectionWithARectIsCutTo16Bits) {
    LongRect a{-5, -5, 100000, 50};
    Rect b{0, 0, 100, 100}; // top, left, bottom, right
    Rect out;
    EXPECT_TRUE(LongSectRect(&a, &b, &out));
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.right, 100);
    EXPECT_EQ(out.bottom, 50);
    LongRect away{200, 0, 300, 10};
    EXPECT_FALSE(LongSectRect(&away, &b, &out));
    // The marker here is the largest short; cutting the 32-bit marker 2147483647 to its low 16
    // bits would have given -1.
    EXPECT_EQ(out.left, 32767);
    EXPECT_EQ(out.right, 100); // a.right > b.right still takes b.right
}

TEST(LongRect, EmptinessIsOnlyReported) {
    LongRect zero{0, 0, 0, 0}, flat{0, 5, 10, 5}, good{0, 0, 1, 1};
    EXPECT_TRUE(EmptyLongRect(&zero));
    EXPECT_TRUE(EmptyLongRect(&flat));
    EXPECT_FALSE(EmptyLongRect(&good));
    LongRect r{0, 0, 10, 10};
    EXPECT_TRUE(InsetLongRect(&r, 6, 6)); // emptied, but the fields keep their values
    LongRect expected{6, 6, 4, 4};
    EXPECT_TRUE(EqualLongRect(&r, &expected));
    // Because the crossed edges were kept, the opposite inset restores them: 6 - 6 = 0 and 4 + 6 =
    // 10.
    EXPECT_FALSE(InsetLongRect(&r, -6, -6));
}

TEST(LongRect, ConversionsAndUnion) {
    // The conversion keeps the low 16 bits without clamping: 70000 becomes 4464 and 32768 wraps to
    // -32768.
    LongRect big{70000, -1, 65536 + 10, 32768};
    Rect cut = LongRectToRect(&big);
    EXPECT_EQ(cut.left, short(70000 - 65536));
    EXPECT_EQ(cut.top, -1);
    EXPECT_EQ(cut.right, 10);
    EXPECT_EQ(cut.bottom, -32768);
    Rect r{-3, -4, 5, 6};
    LongRect l = Rect2LongRect(r);
    LongRect expected{-4, -3, 6, 5};
    EXPECT_TRUE(EqualLongRect(&l, &expected));
    EXPECT_TRUE(LongRectInRect(&l, &r));
    LongRect u;
    LongRect a{0, 0, 0, 0}, b{5, 5, 10, 10};
    UnionLongRect(&a, &b, &u); // an empty input counts like any other
    LongRect uExpected{0, 0, 10, 10};
    EXPECT_TRUE(EqualLongRect(&u, &uExpected));
    LongRect f{10, 10, 0, 0};
    EXPECT_TRUE(FitLongRect(&f));
    EXPECT_TRUE(EqualLongRect(&f, &uExpected));
    EXPECT_EQ(LongRect2Center(LongRect{-3, -3, 0, 0}).h, -1);
    // The two edges add up to more than 32 bits can hold, so the midpoint must not be formed from
    // a 32-bit sum.
    EXPECT_EQ(LongRect2Center(LongRect{2147483600, 0, 2147483640, 0}).h, 2147483620);
}

TEST(LongRect, MapLongRect) {
    // The target is 200 wide and 300 high, so h scales by 2 and v by 3: left 10 gives 1000 + 20,
    // top 10 gives 2000 + 30.
    LongRect from{0, 0, 100, 100}, to{1000, 2000, 1200, 2300};
    LongRect r{10, 10, 30, 20};
    MapLongRect(&r, &from, &to);
    LongRect expected{1020, 2030, 1060, 2060};
    EXPECT_TRUE(EqualLongRect(&r, &expected));
    // Halves round to even.
    LongRect half{1, 3, 2, 4};
    // At half scale the edges become 0.5, 1.5, 1 and 2, and the ties go to 0 and 2.
    LongRect from2{0, 0, 2, 2}, to2{0, 0, 1, 1};
    MapLongRect(&half, &from2, &to2);
    LongRect halfExpected{0, 2, 1, 2};
    EXPECT_TRUE(EqualLongRect(&half, &halfExpected));
    // A source frame without width leaves the rectangle alone.
    LongRect keep{1, 2, 3, 4}, flat{5, 5, 5, 10};
    MapLongRect(&keep, &flat, &to);
    LongRect keepExpected{1, 2, 3, 4};
    EXPECT_TRUE(EqualLongRect(&keep, &keepExpected));
}

} // namespace
