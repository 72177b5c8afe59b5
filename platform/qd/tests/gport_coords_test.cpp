// Coordinates of ports in the flipped space, and the pixel stores the layer allocates.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qd/qd.h"

namespace {

struct MappingCase {
    Rect portRect;
    Point point;      // QuickDraw point (v, h)
    CGPoint cgPoint;  // its place in the flipped space
    Rect rect;        // QuickDraw rect (top, left, bottom, right)
    CGRect cgRect;    // its place in the flipped space
    CGFloat v;        // a port-relative v
    CGFloat cgHeight; // v flipped
};

const MappingCase kMappings[] = {
    // A port whose corner is not the origin: bounds (10, 20, 110, 220).
    {{10, 20, 110, 220}, {10, 20}, {0, 100}, {10, 20, 20, 40}, {{0, 90}, {20, 10}}, 10, 90},
    {{10, 20, 110, 220}, {110, 220}, {200, 0}, {100, 210, 110, 220}, {{190, 0}, {10, 10}}, 0, 100},
    // A camera-sized port at the origin: the top row lies at the top of the flipped space.
    {{0, 0, 480, 640}, {0, 0}, {0, 480}, {0, 0, 1, 1}, {{0, 479}, {1, 1}}, 479, 1},
    // Negative coordinates.
    {{-5, -5, 5, 5}, {0, 0}, {5, 5}, {-5, -5, 5, 5}, {{0, 0}, {10, 10}}, 2, 8},
};

TEST(GPortCoordinates, MapQuickDrawPlacesIntoTheFlippedSpace) {
    for (const MappingCase& c : kMappings) {
        GPort port{};
        port.portRect = c.portRect;
        SCOPED_TRACE(testing::Message() << "port " << c.portRect.top << "," << c.portRect.left << ","
                                        << c.portRect.bottom << "," << c.portRect.right);
        const CGPoint p = Point2CGPoint(c.point, &port);
        EXPECT_FLOAT_EQ(p.x, c.cgPoint.x);
        EXPECT_FLOAT_EQ(p.y, c.cgPoint.y);
        const CGPoint q = XY2CGPoint(c.point.h, c.point.v, &port);
        EXPECT_FLOAT_EQ(q.x, c.cgPoint.x);
        EXPECT_FLOAT_EQ(q.y, c.cgPoint.y);
        const CGRect r = Rect2CGRect(c.rect, &port);
        EXPECT_FLOAT_EQ(r.origin.x, c.cgRect.origin.x);
        EXPECT_FLOAT_EQ(r.origin.y, c.cgRect.origin.y);
        EXPECT_FLOAT_EQ(r.size.width, c.cgRect.size.width);
        EXPECT_FLOAT_EQ(r.size.height, c.cgRect.size.height);
        EXPECT_FLOAT_EQ(CGHeight(c.v, &port), c.cgHeight);
    }
}

TEST(GPortCoordinates, NullPortHasTheEmptyRectangle) {
    const Rect* r = _GetPortRect(nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->bottom, 0);
    EXPECT_EQ(r->right, 0);
    const CGPoint p = XY2CGPoint(3, 4, nullptr);
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, -4);
}

TEST(GPortCoordinates, EmptyRect) {
    const Rect empty[] = {{0, 0, 0, 0}, {0, 5, 10, 5}, {10, 0, 10, 5}, {10, 10, 5, 20}, {0, 10, 5, 2}};
    for (const Rect& r : empty) EXPECT_TRUE(_EmptyRect(&r));
    EXPECT_TRUE(_EmptyRect(nullptr));
    const Rect full{0, 0, 1, 1};
    EXPECT_FALSE(_EmptyRect(&full));
}

struct BufferCase {
    long width, height;
    int depth;
    int result;
    std::size_t rowBytes;
};

const BufferCase kBuffers[] = {
    {4, 3, 32, 1, 32}, {5, 3, 32, 1, 48}, {0, 3, 32, 0, 16},  {4, 0, 32, 0, 32},
    {5, 2, 16, 1, 32}, {9, 2, 16, 1, 48}, {-3, 2, 32, 0, 16},
};

TEST(MakeVimageBuffer, RowBytesLeaveAtLeastSixteenSpareBytes) {
    for (const BufferCase& c : kBuffers) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.depth);
        vImage_Buffer b{};
        EXPECT_EQ(makeVimage_Buffer(c.width, c.height, &b, c.depth), c.result);
        EXPECT_EQ(b.rowBytes, c.rowBytes);
        EXPECT_EQ(b.data != nullptr, c.result == 1);
        std::free(b.data);
    }
    for (long w = 0; w < 70; ++w) {
        for (int depth : {16, 32}) {
            vImage_Buffer b{};
            makeVimage_Buffer(w, 1, &b, depth);
            EXPECT_EQ(b.rowBytes % 16, 0u);
            EXPECT_GE(b.rowBytes, std::size_t(w * depth / 8 + 16));
            std::free(b.data);
        }
    }
}

TEST(MakeVimageBuffer, ThirtyTwoBitFormsAndTheRectangleForm) {
    vImage_Buffer b{};
    EXPECT_EQ(makeVimage_Buffer(5, 2, &b), 1);
    EXPECT_EQ(b.rowBytes, 48u);
    std::free(b.data);

    // A rectangle of width 0 and height 3 still gets pixels (its rows are all spare bytes).
    EXPECT_EQ(makeVimage_Buffer(Rect{10, 10, 13, 10}, &b), 1);
    EXPECT_EQ(b.rowBytes, 16u);
    EXPECT_EQ(b.height, 3u);
    EXPECT_EQ(b.width, 0u);
    EXPECT_NE(b.data, nullptr);
    std::free(b.data);

    EXPECT_EQ(makeVimage_Buffer(Rect{10, 10, 10, 20}, &b), 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(makeVimage_Buffer(Rect{0, 0, 3, 4}, &b), 1);
    EXPECT_EQ(b.rowBytes, 32u);
    EXPECT_EQ(b.width, 4u);
    EXPECT_EQ(b.height, 3u);
    std::free(b.data);
}

TEST(BitmapImages, ZeroFilledWithWideRowsAndDrawableThroughTheirContext) {
    CGImageRef image = createBitMapCGImage(CGSizeMake(10.9f, 4.2f));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 10u);
    EXPECT_EQ(CGImageGetHeight(image), 4u);
    EXPECT_EQ(CGImageGetBytesPerRow(image), 10u * 4 + 16);
    const auto* px = static_cast<const unsigned char*>(q7n::cg::imagePixels(image));
    for (std::size_t i = 0; i < 56 * 4; ++i) ASSERT_EQ(px[i], 0);

    CGContextRef c = getCGImageContext(image);
    ASSERT_NE(c, nullptr);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 3, 1, 1)); // the top-left pixel in the flipped space
    CGContextRelease(c);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[4], 0); // its neighbour is untouched
    CGImageRelease(image);

    EXPECT_EQ(createBitMapCGImage(0, 5), nullptr);
}

TEST(BitmapImages, AContextKeepsTheImagePixelsAlive) {
    CGImageRef image = createBitMapCGImage(4, 4);
    CGContextRef c = getCGImageCGContextRef(image);
    CGImageRelease(image);
    // The image is gone, its pixels are not: drawing still lands in memory the context holds.
    CGContextSetRGBFillColor(c, 0, 1, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
    const auto* px = static_cast<const unsigned char*>(CGBitmapContextGetData(c));
    EXPECT_EQ(px[2], 255);
    CGContextRelease(c);
}

} // namespace
