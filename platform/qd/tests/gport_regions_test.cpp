// Regions and polygons drawn through offscreen GPorts at both depths, hit tests of polygons, and
// regions as 8-bit image masks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/qd/region_masks.h"
#include "platform/qd/tests/gport_test_world.h"
#include "platform/toolbox/memory.h"

namespace {

using q7n::test::fillWorld;
using q7n::test::pixelAt;
using q7n::test::RGB8;

// Draws regions and polygons into an offscreen world at depths 16 and 32 and compares its pixels
// with predicates written in port coordinates (h, v), then turns regions into 8-bit image masks
// without any port. Each fixture test starts from a white world with blue as the fore colour and
// may draw several times, whitening the world in between. Shapes kept in the fixture's fields are
// disposed of in its teardown, which also runs after a failed assertion. Because the bounds start
// at (10, 20), a mapping that forgets the port's corner shows up as shifted pixels.
constexpr Rect kRegionBounds{10, 20, 50, 70}; // 40 rows × 50 columns, away from the origin

// An L: rows 20..29 of columns 30..49, and rows 30..35 of columns 30..37.
RgnHandle makeL() {
    // SetRectRgn takes left, top, right, bottom, not the order of a Rect. The union is written
    // back into its first operand, so only the second region is disposed of here and the caller
    // owns the result.
    RgnHandle a = NewRgn(), b = NewRgn();
    SetRectRgn(a, 30, 20, 50, 30);
    SetRectRgn(b, 30, 30, 38, 36);
    UnionRgn(a, b, a);
    DisposeRgn(b);
    return a;
}
// Has to describe the same half-open rectangles as makeL, since the tests treat it as the expected
// answer.
bool regionInL(int h, int v) {
    return (v >= 20 && v < 30 && h >= 30 && h < 50) || (v >= 30 && v < 36 && h >= 30 && h < 38);
}

// The 10 bytes before the points are the size field (2) and the bounding box (8), so four points
// make 10 + 16 = 26. The box stays zero from the cleared allocation. The caller owns the handle
// and need not repeat the first point to close the shape.
PolyHandle regionMakePoly(const std::vector<Point>& pts) {
    const long size = 10 + long(pts.size()) * 4;
    auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(size));
    (**poly).polySize = short(size);
    std::memcpy((**poly).polyPoints, pts.data(), pts.size() * sizeof(Point));
    return poly;
}

class GPortRegionTest : public q7n::test::PortTest, public ::testing::WithParamInterface<short> {
protected:
    void SetUp() override {
        PortTest::SetUp();
        // No _SetPort follows, so the colour set below and the tests' drawing count on the new
        // world being the current port.
        ASSERT_EQ(_NewGWorld(&world, GetParam(), &kRegionBounds), 0);
        ASSERT_NE(world->ctx, nullptr);
        fillWorld(world, 255, 255, 255);
        const RGBColor blue{0, 0, 0xFFFF};
        _RGBForeColor(&blue);
    }
    // Shapes go before the base teardown; the null checks cover tests that built only one kind of
    // shape or none.
    void TearDown() override {
        if (region) DisposeRgn(region);
        if (poly) DisposeHandle(reinterpret_cast<Handle>(poly));
        PortTest::TearDown();
    }
    // At depth 16 a channel has five bits, so full blue reads back as 31 << 3 = 248.
    RGB8 blue() const { return world->depth == 16 ? RGB8{0, 0, 248} : RGB8{0, 0, 255}; }
    RGB8 white() const { return q7n::test::white(world); }
    // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test goes on.
    void expectPixels(const std::function<bool(int, int)>& inside) {
        for (int v = kRegionBounds.top; v < kRegionBounds.bottom; ++v)
            for (int h = kRegionBounds.left; h < kRegionBounds.right; ++h)
                ASSERT_EQ(pixelAt(world, h, v), inside(h, v) ? blue() : white()) << "h " << h << " v " << v;
    }
    // The bounding box of the blue pixels.
    Rect blueBox() {
        // Starts inside out so that the first blue pixel replaces all four sides. With no blue
        // pixel the box stays inverted.
        Rect r{32767, 32767, -32767, -32767};
        for (int v = kRegionBounds.top; v < kRegionBounds.bottom; ++v)
            for (int h = kRegionBounds.left; h < kRegionBounds.right; ++h)
                if (pixelAt(world, h, v) == blue()) {
                    r.top = std::min<short>(r.top, short(v));
                    r.left = std::min<short>(r.left, short(h));
                    // Bottom and right are exclusive, as in any QuickDraw Rect: a last blue row of
                    // 39 gives a bottom of 40.
                    r.bottom = std::max<short>(r.bottom, short(v + 1));
                    r.right = std::max<short>(r.right, short(h + 1));
                }
        return r;
    }
    GPortPtr world = nullptr;
    RgnHandle region = nullptr;
    PolyHandle poly = nullptr;
};

TEST_P(GPortRegionTest, PaintedRegionCoversExactlyItsPixels) {
    region = makeL();
    _PaintRgn(region);
    expectPixels(regionInL);
}

TEST_P(GPortRegionTest, FramedRegionIsTheOutlineAndGrowsInwardWithThePen) {
    region = makeL();
    // An inside pixel is on the outline when one of its eight neighbours is outside.
    auto outline = [](int h, int v) {
        if (!regionInL(h, v)) return false;
        // Diagonals matter at the inner corner of the L: pixel (37, 29) has four direct neighbours
        // inside, and only (38, 30) is outside, yet it belongs to the outline.
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh)
                if (!regionInL(h + dh, v + dv)) return true;
        return false;
    };
    _FrameRgn(region);
    expectPixels(outline);

    // A 3-pixel pen thickens the outline by one pixel, only inside the region's bounds.
    fillWorld(world, 255, 255, 255);
    _PenSize(3, 3);
    _FrameRgn(region);
    auto thick = [&](int h, int v) {
        // The limit is the bounding box, not the L itself, so the thick line also enters the
        // notch: (38, 30) is outside the region but touches the outline at (37, 30) and is
        // painted.
        if (h < 30 || h >= 50 || v < 20 || v >= 36) return false;
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh)
                if (outline(h + dh, v + dv)) return true;
        return false;
    };
    expectPixels(thick);
}

TEST_P(GPortRegionTest, NothingForNullShapes) {
    _PaintRgn(nullptr);
    _FrameRgn(nullptr);
    _FramePoly(nullptr);
    _PaintPoly(nullptr);
    EXPECT_FALSE(_PtInPoly(Point{25, 35}, nullptr));
    // An empty region is a valid handle without any area, a different case from the null ones
    // above.
    RgnHandle empty = NewRgn();
    _PaintRgn(empty);
    DisposeRgn(empty);
    expectPixels([](int, int) { return false; });
}

TEST_P(GPortRegionTest, RectanglePolygonFramedAndPainted) {
    // Corners (v, h) 20,30 and 35,45.
    poly = regionMakePoly({{20, 30}, {20, 45}, {35, 45}, {35, 30}});
    _PaintPoly(poly);
    // The fill path lies one pixel right and one down: columns 31..45, rows 21..35.
    expectPixels([](int h, int v) { return h >= 31 && h <= 45 && v >= 21 && v <= 35; });
    fillWorld(world, 255, 255, 255);
    _FramePoly(poly);
    // The one-pixel stroke takes the column right of a vertical edge's line and the row above a
    // horizontal edge's line.
    expectPixels([](int h, int v) {
        // The edges lie at h 30 and 45 and at v 20 and 35, which gives columns 30 and 45 and rows
        // 19 and 34. Column 30 comes from the closing edge, from the last point back to the first.
        const bool onV = (h == 30 || h == 45) && v >= 19 && v <= 34;
        const bool onH = (v == 19 || v == 34) && h >= 30 && h <= 45;
        return onV || onH;
    });
}

TEST_P(GPortRegionTest, PaintedTriangleLiesOneRightAndOneBelowItsFrame) {
    poly = regionMakePoly({{15, 25}, {40, 60}, {40, 25}});
    _FramePoly(poly);
    // The frame has to be measured before the world is whitened for the second drawing.
    const Rect frame = blueBox();
    fillWorld(world, 255, 255, 255);
    _PaintPoly(poly);
    const Rect paint = blueBox();
    // Left and bottom are the triangle's straight sides, at h 25 and v 40. Framed, they give left
    // 25 and bottom 40; painted, 26 and 41.
    EXPECT_EQ(paint.left, frame.left + 1);
    EXPECT_EQ(paint.bottom, frame.bottom + 1);
}

TEST_P(GPortRegionTest, PointInPolygonFollowsTheFillPath) {
    poly = regionMakePoly({{20, 30}, {20, 45}, {35, 45}, {35, 30}});
    struct Case {
        Point p;
        bool in;
    };
    // The fill path runs from 31 to 46 across and 21 to 36 down; its stroke counts too.
    const Case cases[] = {
        {{28, 38}, true},  {{21, 31}, true},  {{36, 46}, true},  {{20, 30}, false},
        {{28, 29}, false}, {{28, 47}, false}, {{37, 38}, false}, {{19, 38}, false},
    };
    // Points are written (v, h). The polygon's own first corner, (20, 30), misses because the path
    // starts at (21, 31), while the far corner (36, 46) hits through the stroke.
    for (const Case& c : cases) EXPECT_EQ(_PtInPoly(c.p, poly), c.in) << c.p.v << "," << c.p.h;
    // The hit test draws nothing.
    expectPixels([](int, int) { return false; });
}

// The parameter is the pixel depth handed to _NewGWorld, and it also names the test instances.
INSTANTIATE_TEST_SUITE_P(Depths, GPortRegionTest, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

TEST(RegionImageMask, SamplesPassPaintInsideTheRegionOnly) {
    RgnHandle l = makeL();
    CGImageRef mask = Rgn2CGImageMask(l);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(CGImageIsMask(mask));
    EXPECT_EQ(CGImageGetWidth(mask), 20u);
    EXPECT_EQ(CGImageGetHeight(mask), 16u);
    EXPECT_EQ(CGImageGetBitsPerPixel(mask), 8u);
    EXPECT_EQ(CGImageGetBytesPerRow(mask), 32u); // 20 rounded up to 16
    const auto* s = static_cast<const UInt8*>(q7n::cg::imagePixels(mask));
    // In an image mask 0 lets paint through and 255 blocks it. The stride is 32, so the 12 spare
    // bytes at the end of a row are not compared.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(s[y * 32 + x], regionInL(30 + x, 20 + y) ? 0 : 255) << x << "," << y;

    // Drawn into a context, the mask paints the fill colour where the region is.
    std::vector<UInt8> pixels(20 * 16 * 4, 0);
    // The context draws straight into the vector, with rows of 20 * 4 = 80 bytes, so the vector
    // has to outlive it.
    CGContextRef c = CGBitmapContextCreate(pixels.data(), 20, 16, 8, 80, CGColorSpaceCreateDeviceRGB(),
                                           kCGImageAlphaPremultipliedFirst);
    ASSERT_NE(c, nullptr);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextDrawImage(c, CGRectMake(0, 0, 20, 16), mask);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            const UInt8* p = &pixels[std::size_t((y * 20 + x) * 4)];
            const bool in = regionInL(30 + x, 20 + y);
            // Alpha comes first in each pixel, so byte 0 is alpha and byte 1 is red.
            ASSERT_EQ(p[0], in ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[1], in ? 255 : 0) << x << "," << y;
        }
    CGContextRelease(c);
    // The image keeps its samples after the region is gone.
    DisposeRgn(l);
    EXPECT_EQ(static_cast<const UInt8*>(q7n::cg::imagePixels(mask))[0], 0);
    CGImageRelease(mask);
}

TEST(RegionImageMask, LargeFormAndRegionsWithoutContent) {
    // Large form over (0, 0, 4, 4): rows 0-1 full, rows 2-3 columns 0-1.
    const std::vector<SInt32> data{SInt32(0x80000000u), 2, 0, 4, 0, 4, 2, 4, 0, 2, 4, 2, 0x7FFFFFFF};
    // A 14-byte header (2 for the size word, 4 for the long size, 8 for the bounds) and 13
    // four-byte values make 66 bytes.
    const long size = 14 + long(data.size()) * 4;
    Handle h = NewHandleClear(size);
    UInt8* p = reinterpret_cast<UInt8*>(*h);
    const UInt16 word = 2;
    const SInt32 s32 = SInt32(size);
    const short bounds[4] = {0, 0, 4, 4};
    // The four-byte fields start at offsets 2 and 14, which are not multiples of four, so they are
    // copied in bytewise instead of being stored through typed pointers.
    std::memcpy(p, &word, 2);
    std::memcpy(p + 2, &s32, 4);
    std::memcpy(p + 6, bounds, 8);
    std::memcpy(p + 14, data.data(), data.size() * 4);
    CGImageRef mask = Rgn2CGImageMask(reinterpret_cast<RgnHandle>(h));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(CGImageGetBytesPerRow(mask), 16u);
    const auto* s = static_cast<const UInt8*>(q7n::cg::imagePixels(mask));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s[y * 16 + x], (y < 2 || x < 2) ? 0 : 255);
    CGImageRelease(mask);
    DisposeHandle(h);

    EXPECT_EQ(Rgn2CGImageMask(nullptr), nullptr);
    RgnHandle wide = NewRgn();
    // This region is 65534 wide and high, more than a short can hold and over four billion samples
    // at one byte each; the answer must be null instead of a mask.
    SetRectRgn(wide, -32767, -32767, 32767, 32767);
    EXPECT_EQ(NewRgn2CGImageMask(wide), nullptr);
    DisposeRgn(wide);
}

} // namespace
