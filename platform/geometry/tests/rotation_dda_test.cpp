#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/geometry/dda_line.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/memory.h"

namespace {

TEST(Rotation, RollPointTurnsClockwiseOnScreen) {
    DoublePoint p{0, 10}; // v 0, h 10
    fRollPoint(0, 0, 90, &p);
    EXPECT_NEAR(p.v, 10, 1e-12);
    EXPECT_NEAR(p.h, 0, 1e-12);
    DoublePoint q{3, 4};
    fRollPoint(1, 1, 180, &q);
    EXPECT_NEAR(q.v, -1, 1e-12);
    EXPECT_NEAR(q.h, -2, 1e-12);
    DoublePoint untouched{0.1, 0.2};
    fRollPoint(100, 100, 0, &untouched);
    EXPECT_EQ(untouched.v, 0.1);
    EXPECT_EQ(untouched.h, 0.2);
}

TEST(Rotation, FrameRectAngleRect) {
    // The corners are the last pixels inside (right - 1, bottom - 1) while the centre is the
    // centre of the exclusive edges, so a turned square shifts by one pixel: the system's own
    // outline of a turned rectangle.
    struct Case {
        short angle;
        Rect expected; // top, left, bottom, right
    };
    const Case cases[] = {
        {0, {10, 10, 20, 20}}, {90, {10, 11, 20, 21}}, {180, {11, 11, 21, 21}}, {270, {11, 10, 21, 20}}};
    for (const auto& c : cases) {
        Rect r{10, 10, 20, 20};
        FrameRectAngleRect(&r, c.angle);
        EXPECT_EQ(r.top, c.expected.top) << c.angle;
        EXPECT_EQ(r.left, c.expected.left) << c.angle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.angle;
        EXPECT_EQ(r.right, c.expected.right) << c.angle;
    }
    Rect wide{0, 0, 10, 40}; // 40 x 10
    FrameRectAngleRect(&wide, 90);
    EXPECT_EQ(wide.right - wide.left, 10);
    EXPECT_EQ(wide.bottom - wide.top, 40);
}

TEST(Rotation, BoundingRectOfNoPointsIsInverted) {
    Rect r;
    BoundingRect(nullptr, 0, &r);
    EXPECT_EQ(r.left, 32767);
    EXPECT_EQ(r.bottom, -32767);
    const DoublePoint pts[] = {{-1.7, 2.9}, {5.5, -0.5}};
    BoundingRect(pts, 2, &r);
    EXPECT_EQ(r.left, 0); // -0.5 truncates to 0
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.bottom, 5);
}

PolyHandle makePoly(const std::vector<Point>& pts) {
    Size size = Size(10 + 4 * pts.size());
    auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(size));
    (**poly).polySize = short(size);
    if (!pts.empty()) std::memcpy(reinterpret_cast<char*>(*poly) + 10, pts.data(), 4 * pts.size());
    return poly;
}

TEST(Rotation, PolygonBounds) {
    PolyHandle poly = makePoly({{2, 3}, {5, 9}}); // (v 2, h 3), (v 5, h 9)
    makePolyBBox(poly);
    Rect b = (**poly).polyBBox;
    EXPECT_EQ(b.left, 3);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.bottom, 6);
    DisposeHandle(reinterpret_cast<Handle>(poly));

    PolyHandle empty = makePoly({});
    makePolyBBox(empty);
    b = (**empty).polyBBox;
    EXPECT_EQ(b.left, 32767);
    EXPECT_EQ(b.top, 32767);
    EXPECT_EQ(b.right, -32766);
    EXPECT_EQ(b.bottom, -32766);
    // A size word that claims more points than the handle holds reads only what is there.
    (**empty).polySize = 400;
    makePolyBBox(empty);
    EXPECT_EQ((**empty).polyBBox.left, 32767);
    DisposeHandle(reinterpret_cast<Handle>(empty));
}

std::vector<Point> walk(Point from, Point to, short step, SInt32 speed = 0, Point* last = nullptr) {
    DDALineHandle line = NewDDALine(from, to, step);
    (**line).speed = speed;
    std::vector<Point> pts;
    Point p;
    while (GetDDAPoint(line, &p)) {
        pts.push_back(p);
        if (pts.size() > 1000) break;
    }
    if (last) *last = p;
    DisposeDDALine(line);
    return pts;
}

struct DDACase {
    Point from, to;
    short step;
    std::vector<Point> expected; // (v, h) of every point delivered with true
    Point final;                 // the point written with false
};

TEST(DDALine, Sequences) {
    const DDACase cases[] = {
        {{0, 0}, {0, 4}, 1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {0, 4}},
        // Shallow: h steps every call, v when the error reaches 10.
        {{0, 0},
         {3, 10},
         1,
         {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}},
         {3, 10}},
        // Steep lines walk v and exchange the coordinates back.
        {{0, 0}, {4, -2}, 1, {{0, 0}, {1, -1}, {2, -1}, {3, -2}}, {4, -2}},
        {{5, 5}, {5, 5}, 1, {}, {5, 5}},
        // Step 0 is a fifth of the major length.
        {{0, 0}, {0, 20}, 0, {{0, 0}, {0, 4}, {0, 8}, {0, 12}, {0, 16}}, {0, 20}},
        // A larger step passes the end: the point that passed it closes the walk.
        {{0, 0}, {0, -10}, 3, {{0, 0}, {0, -3}, {0, -6}, {0, -9}}, {0, -12}},
    };
    for (const auto& c : cases) {
        Point last{};
        auto pts = walk(c.from, c.to, c.step, 0, &last);
        ASSERT_EQ(pts.size(), c.expected.size()) << c.to.v << "," << c.to.h;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].v, c.expected[i].v) << i;
            EXPECT_EQ(pts[i].h, c.expected[i].h) << i;
        }
        EXPECT_EQ(last.v, c.final.v);
        EXPECT_EQ(last.h, c.final.h);
    }
}

TEST(DDALine, StepZeroOnAShortLineIsOne) {
    DDALineHandle line = NewDDALine(Point{0, 0}, Point{0, 4}, 0);
    EXPECT_EQ((**line).stepMajor, 1);
    DisposeDDALine(line);
    DisposeDDALine(nullptr);
}

TEST(DDALine, SpeedDeliversEachPointSeveralTimes) {
    // A quarter step per call: the start is delivered four times, then each point four times.
    auto pts = walk(Point{0, 0}, Point{0, 3}, 1, 0x4000);
    std::vector<short> hs;
    for (auto p : pts) hs.push_back(p.h);
    EXPECT_EQ(hs, (std::vector<short>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
}

TEST(DDALine, ObjectWalksLikeTheRecord) {
    CDDALine obj;
    obj.NewDDALine(Point{0, 0}, Point{3, 10}, 1);
    DDALineHandle line = NewDDALine(Point{0, 0}, Point{3, 10}, 1);
    Point a, b;
    bool more;
    do {
        more = obj.GetDDAPoint(&a);
        EXPECT_EQ(bool(GetDDAPoint(line, &b)), more);
        EXPECT_EQ(a.v, b.v);
        EXPECT_EQ(a.h, b.h);
    } while (more);
    DisposeDDALine(line);
    short x = 1, y = 2;
    swapShort(&x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
}

} // namespace
