/*
 * Checks the turning and joining of GWorlds and the turning of points and polygons against exact
 * pixels, an OpenCV reference and hand-worked coordinates. Source worlds are painted or filled
 * with noise, passed to the calls, and the results are read back as packed bytes. Worlds returned
 * by a turn or union belong to the test, which wraps them in an owner that disposes of them.
 * Positive angles turn images counter-clockwise, but points and polygons clockwise.
 */
#include "imaging/iutil/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "imaging/iutil/iutil_buffer.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/toolbox/memory.h"

using q7n::test::NoiseWorld;

namespace {

// Copies the rows without their padding, so two worlds with different rowBytes compare equal when
// their pixels do. In a 32-bit result pixel (x, y) starts at byte (y * width + x) * 4.
std::vector<UInt8> rotatedPixels(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    const std::size_t width = std::size_t(b.right - b.left) * std::size_t((**pm).pixelSize / 8);
    std::vector<UInt8> out;
    for (int y = 0; y < b.bottom - b.top; ++y) {
        auto* row = reinterpret_cast<UInt8*>((**pm).baseAddr) + std::ptrdiff_t(y) * (**pm).rowBytes;
        out.insert(out.end(), row, row + width);
    }
    return out;
}

// Takes over a world returned by the code under test and disposes of it at scope end, also when an
// ASSERT leaves the test early. Copying is deleted because two owners would dispose of one world
// twice.
struct OwnedWorld {
    explicit OwnedWorld(GWorldPtr g) : w(g) {}
    ~OwnedWorld() { DisposeGWorld(w); }
    OwnedWorld(const OwnedWorld&) = delete;
    OwnedWorld& operator=(const OwnedWorld&) = delete;
    GWorldPtr w;
};

// For 32-bit worlds: it writes four bytes in A, R, G, B order, the order in which the tests index
// packed pixels.
void setArgb(const NoiseWorld& n, int h, int v, UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
    UInt8* p = n.at(h, v);
    p[0] = a, p[1] = r, p[2] = g, p[3] = b;
}

} // namespace

TEST(Rotation, QuarterTurnsAreExactAndAgree) {
    for (short depth : {16, 32}) {
        NoiseWorld src(depth, Rect{0, 0, 9, 9}, 31);
        if (depth == 32) // opaque pixels: the turn works on opaque 32-bit copies
            for (int v = 0; v < 9; ++v)
                for (int h = 0; h < 9; ++h) src.at(h, v)[0] = 255;
        const Rect r{0, 0, 9, 9};
        // -270 + 360 and 450 - 360 are both 90, so these three turns must give identical bytes.
        OwnedWorld q1(rotationGWorld(src.w, &r, 90.0f)), q2(rotationGWorld(src.w, &r, -270.0f)),
            q3(rotationGWorld(src.w, &r, 450.0f)), zero(rotationGWorld(src.w, &r, 0.0f));
        ASSERT_TRUE(q1.w && q2.w && q3.w && zero.w);
        EXPECT_EQ(rotatedPixels(q1.w), rotatedPixels(q2.w));
        EXPECT_EQ(rotatedPixels(q1.w), rotatedPixels(q3.w));
        // Without this check, turns that merely copied the source would pass the two comparisons
        // above.
        EXPECT_NE(rotatedPixels(q1.w), rotatedPixels(zero.w));
        EXPECT_EQ(rotatedPixels(zero.w), src.pixels()) << depth; // 0 is a copy
        if (depth == 32) {
            // A quarter turn counter-clockwise: the top-right pixel goes to the top-left.
            EXPECT_EQ(std::memcmp(rotatedPixels(q1.w).data(), src.at(8, 0), 4), 0);
        }
    }
}

// Free angles match OpenCV's bilinear turn about the centre within a grey level.
TEST(Rotation, FreeAngleFollowsTheReferenceTurn) {
    // 31 rows by 41 columns; unequal sides would expose swapped axes. The alpha h * v wraps at
    // 256, so the source holds many different alphas.
    NoiseWorld src(32, Rect{0, 0, 31, 41}, 32);
    for (int v = 0; v < 31; ++v)
        for (int h = 0; h < 41; ++h)
            setArgb(src, h, v, UInt8(h * v), UInt8(h * 6), UInt8(v * 8), UInt8((h + v) * 3));
    // The result is opaque whatever the source's alpha: the reference turns opaque pixels.
    OwnedWorld turned(rotationGWorld(src.w, nullptr, 30.0f));
    ASSERT_NE(turned.w, nullptr);
    // This has to follow the turn above, which must see the varied alphas, and precede the
    // reference, which reads the same pixels.
    for (int v = 0; v < 31; ++v)
        for (int h = 0; h < 41; ++h) src.at(h, v)[0] = 255;
    // The Mat uses the world's memory without copying it. Its channels are therefore A, R, G, B,
    // and the border Scalar(255, 0, 0, 0) below is opaque black.
    cv::Mat in(31, 41, CV_8UC4, (**src.pm()).baseAddr, std::size_t(src.rowBytes()));
    // With odd sides the centre is a whole pixel: (41 - 1) / 2 = 20 and (31 - 1) / 2 = 15.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(20.0f, 15.0f), 30.0, 1.0), ref;
    cv::warpAffine(in, ref, m, in.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 0, 0, 0));
    const auto got = rotatedPixels(turned.w);
    for (int v = 0; v < 31; ++v)
        for (int h = 0; h < 41; ++h)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[std::size_t(v * 41 + h) * 4 + std::size_t(k)], ref.at<cv::Vec4b>(v, h)[k], 1)
                    << h << "," << v;
}

TEST(Rotation, SevenArgumentFormGrowsEvenRectangles) {
    NoiseWorld src(32, Rect{0, 0, 30, 30}, 33);
    // Both sides are 10, which is even, so the cut-out grows by one at the bottom and right: 15
    // becomes 16. The result's bounds keep the source position instead of starting at 0.
    const Rect r{5, 5, 15, 15};
    OwnedWorld out(rotationGWorld(src.w, &r, 0.0f, 10, 20, 30, 40));
    ASSERT_NE(out.w, nullptr);
    const Rect b = (**GetGWorldPixMap(out.w)).bounds;
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.bottom, 16);
    EXPECT_EQ(b.right, 16);
    // Turning by nothing keeps the 11 x 11 cut-out.
    const auto got = rotatedPixels(out.w);
    // 44 bytes are one row of 11 four-byte pixels; row v of the result comes from source row 5 +
    // v, starting at column 5.
    for (int v = 0; v < 11; ++v)
        EXPECT_EQ(std::memcmp(&got[std::size_t(v * 11) * 4], src.at(5, 5 + v), 44), 0) << v;

    // A half-turn-and-a-bit leaves the corners in the background colour; 16-bit worlds give 16-bit.
    OwnedWorld turned(rotationGWorld(src.w, &r, 45.0f, 10, 20, 30, 40));
    const auto t = rotatedPixels(turned.w);
    // The colour arguments are red, green, blue, alpha, while memory holds alpha first, so 10, 20,
    // 30, 40 reads back as 40, 10, 20, 30.
    EXPECT_EQ(std::vector<UInt8>(t.begin(), t.begin() + 4), (std::vector<UInt8>{40, 10, 20, 30}));
    NoiseWorld s16(16, Rect{0, 0, 12, 12}, 34);
    OwnedWorld w16(rotationGWorld(s16.w, nullptr, 90.0f, 0, 0, 0, 255));
    ASSERT_NE(w16.w, nullptr);
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(w16.w)), 16);
    EXPECT_EQ(rotationGWorld(nullptr, &r, 10.0f, 0, 0, 0, 0), nullptr);
}

TEST(Rotation, UnionOfTwoWorlds) {
    NoiseWorld a(32, Rect{0, 0, 4, 4}, 35), b(32, Rect{0, 0, 4, 4}, 36);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 4; ++h) {
            setArgb(a, h, v, 255, 200, 0, 0);
            setArgb(b, h, v, 255, 0, 0, 100);
        }
    setArgb(a, 0, 0, 17, 0, 0, 0); // black with another alpha is still black
    // Side by side with a two-column gap: the gap is black.
    GWorldPtr u = nullptr;
    // Points are {v, h}: a covers columns 20 to 23 and b columns 26 to 29. The union spans 20 to
    // 30, making it 10 wide, with local columns 4 and 5 as the gap.
    CreateUnionGWorld(a.w, Point{10, 20}, b.w, Point{10, 26}, &u);
    ASSERT_NE(u, nullptr);
    OwnedWorld uw(u);
    const Rect ub = (**GetGWorldPixMap(u)).bounds;
    EXPECT_EQ(ub.top, 10);
    EXPECT_EQ(ub.left, 20);
    EXPECT_EQ(ub.right, 30);
    const auto px = rotatedPixels(u);
    // x and y count from the union's top-left pixel, not from its bounds; the 10 is the union's
    // width.
    auto colour = [&](int x, int y) {
        return std::vector<UInt8>(&px[std::size_t(y * 10 + x) * 4], &px[std::size_t(y * 10 + x) * 4 + 4]);
    };
    for (int y = 0; y < 4; ++y) {
        for (int x : {4, 5}) EXPECT_EQ(colour(x, y), (std::vector<UInt8>{255, 0, 0, 0})) << x << "," << y;
        // Local column 7 is column 27, inside b; byte 3 is blue.
        EXPECT_EQ(colour(7, y)[3], 100);
    }
    EXPECT_EQ(colour(1, 1)[1], 200);
    EXPECT_EQ(colour(0, 0)[1], 0); // a's black pixel is not copied

    // Overlapping: a's non-black pixels win, b shows through a's black one.
    GWorldPtr o = nullptr;
    CreateUnionGWorld(a.w, Point{0, 0}, b.w, Point{0, 0}, &o);
    ASSERT_NE(o, nullptr);
    OwnedWorld ow(o);
    const auto opx = rotatedPixels(o);
    // Byte 5 is the red of pixel 1, taken from a; byte 3 is the blue of pixel 0, where a is black
    // and b shows.
    EXPECT_EQ(opx[5], 200);
    EXPECT_EQ(opx[3], 100);

    NoiseWorld c16(16, Rect{0, 0, 2, 2});
    // Starts as a non-null dummy, so the check proves that the call itself stores null when the
    // depths differ. It is never dereferenced or disposed of.
    GWorldPtr none = reinterpret_cast<GWorldPtr>(1);
    CreateUnionGWorld(a.w, Point{0, 0}, c16.w, Point{0, 0}, &none);
    EXPECT_EQ(none, nullptr);
}

TEST(Rotation, PointsAndPolygons) {
    const Point c{50, 50};
    EXPECT_EQ(rotatePt(c, c, 1.0).v, 50);
    EXPECT_EQ(rotatePt(c, c, 1.0).h, 50);
    struct Case {
        Point p;
        double theta;
        Point want;
    };
    // A quarter turn in radians, the unit rotatePt takes; rotationPoly below takes degrees. In the
    // first case {50, 60} lies 10 right of the centre and moves to 10 below it, {60, 50}.
    const double q = 3.141592653589793 / 2;
    // Positive angles turn clockwise on the screen (v grows downward).
    for (const Case& k :
         {Case{{50, 60}, q, {60, 50}}, Case{{40, 50}, q, {50, 60}}, Case{{50, 60}, -q, {40, 50}},
          Case{{50, 60}, 2 * q, {50, 40}}, Case{{50, 60}, 0.0, {50, 60}}}) {
        const Point r = rotatePt(c, k.p, k.theta);
        EXPECT_NEAR(r.v, k.want.v, 1) << k.p.v << "," << k.p.h << " " << k.theta;
        EXPECT_NEAR(r.h, k.want.h, 1) << k.p.v << "," << k.p.h << " " << k.theta;
    }
    // Room for the size word, the bounding box and exactly two points.
    const std::size_t size = sizeof(short) + sizeof(Rect) + 2 * sizeof(Point);
    auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(Size(size)));
    ASSERT_NE(poly, nullptr);
    (**poly).polySize = short(size);
    (**poly).polyBBox = Rect{0, 0, 20, 20};
    Point* pts = (**poly).polyPoints;
    pts[0] = Point{10, 20};
    pts[1] = Point{10, 10};
    rotationPoly(poly, 90.0f);
    // Fetched again because a handle's block may move during a call, which would leave the old
    // pointer dangling.
    pts = (**poly).polyPoints;
    // The polygon turns about the middle of its box, (10, 10): the point 10 to the right goes 10
    // below, and the point at the centre stays put.
    EXPECT_NEAR(pts[0].v, 20, 1);
    EXPECT_NEAR(pts[0].h, 10, 1);
    EXPECT_EQ(pts[1].v, 10);
    EXPECT_EQ(pts[1].h, 10);
    EXPECT_EQ((**poly).polyBBox.bottom, 20);
    DisposeHandle(reinterpret_cast<Handle>(poly));

    // Null input is reported as a null world by the first call and as -1 by the two vImage forms.
    EXPECT_EQ(rotationGWorld_poly(nullptr, nullptr, nullptr, 1.0f), nullptr);
    EXPECT_EQ(Iutil_ReturnRotatevImageCreate(nullptr, nullptr, 1.0f, 2), -1);
    EXPECT_EQ(Iutil_RotateHollowOutvImageCreate(nullptr, nullptr, 1.0f, 2), -1);
}
