// Transforms, dashes, arcs, clips, shadows and pattern objects of the bitmap contexts, on small
// 32-bit buffers read back by alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/qd/cg_context.h"

namespace {

constexpr double kHalfTurn = 3.14159265358979323846;

// A transparent 32-bit buffer with a context over it (flipped space: row 0 is the top).
struct CtmCanvas {
    static constexpr int kSide = 16;
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kSide * kSide * 4, 0);
    CGContextRef c = CGBitmapContextCreate(px.data(), kSide, kSide, 8, kSide * 4,
                                           CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    CtmCanvas() { CGContextSetShouldAntialias(c, false); }
    ~CtmCanvas() { CGContextRelease(c); }
    CtmCanvas(const CtmCanvas&) = delete;
    CtmCanvas& operator=(const CtmCanvas&) = delete;
    // Alpha at column x of the row y counted from the top.
    int alpha(int x, int y) const { return px[std::size_t((y * kSide + x) * 4)]; }
};

// Painted exactly in [x0, x1) × [y0, y1), rows from the top.
void expectPaintedBox(const CtmCanvas& k, int x0, int y0, int x1, int y1) {
    for (int y = 0; y < CtmCanvas::kSide; ++y)
        for (int x = 0; x < CtmCanvas::kSide; ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            EXPECT_EQ(k.alpha(x, y) != 0, in) << x << "," << y;
        }
}

TEST(ContextTransforms, TranslateAndQuarterTurnMoveARectangle) {
    CtmCanvas k;
    CGContextTranslateCTM(k.c, 8, 8);
    CGContextRotateCTM(k.c, float(kHalfTurn / 2)); // counter-clockwise: x becomes up
    CGContextFillRect(k.c, CGRectMake(0, 0, 4, 2));
    // (0..4, 0..2) turned: x in [-2, 0], y in [0, 4] around (8, 8): columns 6, 7; rows 4 ... 7.
    expectPaintedBox(k, 6, 4, 8, 8);
}

TEST(ContextTransforms, PathPointsTakeTheTransformWhenAdded) {
    CtmCanvas k;
    CGContextSaveGState(k.c);
    CGContextTranslateCTM(k.c, 4, 0);
    CGContextBeginPath(k.c);
    CGContextAddRect(k.c, CGRectMake(0, 0, 2, 2));
    CGContextRestoreGState(k.c);
    CGContextFillPath(k.c); // filled after the restore: the points keep the translation
    expectPaintedBox(k, 4, 14, 6, 16);
}

TEST(ContextTransforms, AffineHelpersCompose) {
    const CGAffineTransform t = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 1, 1);
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
    EXPECT_FLOAT_EQ(p.x, 4); // translated first, then scaled
    EXPECT_FLOAT_EQ(p.y, 6);
}

TEST(ContextDashes, OneOnOneOffAlternatesPixels) {
    CtmCanvas k;
    const CGFloat lengths[2] = {1, 1};
    CGContextSetLineDash(k.c, 0, lengths, 2);
    CGContextSetLineWidth(k.c, 1);
    CGContextBeginPath(k.c);
    CGContextMoveToPoint(k.c, 0, 8);
    CGContextAddLineToPoint(k.c, 16, 8);
    CGContextStrokePath(k.c);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(k.alpha(x, 7) != 0, x % 2 == 0) << x;
    // No lengths: solid again.
    CGContextSetLineDash(k.c, 0, nullptr, 0);
    CGContextBeginPath(k.c);
    CGContextMoveToPoint(k.c, 0, 2);
    CGContextAddLineToPoint(k.c, 16, 2);
    CGContextStrokePath(k.c);
    for (int x = 0; x < 16; ++x) EXPECT_NE(k.alpha(x, 13), 0) << x;
}

TEST(ContextArcs, FullCircleAndRoundedCorner) {
    CtmCanvas circle;
    CGContextBeginPath(circle.c);
    CGContextAddArc(circle.c, 8, 8, 6, 0, float(2 * kHalfTurn), 0);
    CGContextFillPath(circle.c);
    EXPECT_NE(circle.alpha(8, 8), 0);
    EXPECT_NE(circle.alpha(3, 8), 0);
    EXPECT_EQ(circle.alpha(2, 2), 0); // outside the circle, inside its box
    EXPECT_EQ(circle.alpha(13, 13), 0);

    // A square with its top-right corner rounded by a radius of 6.
    CtmCanvas corner;
    CGContextBeginPath(corner.c);
    CGContextMoveToPoint(corner.c, 0, 0);
    CGContextAddLineToPoint(corner.c, 0, 16);
    CGContextAddArcToPoint(corner.c, 16, 16, 16, 0, 6);
    CGContextAddLineToPoint(corner.c, 16, 0);
    CGContextClosePath(corner.c);
    CGContextFillPath(corner.c);
    EXPECT_EQ(corner.alpha(15, 0), 0); // the cut corner
    EXPECT_NE(corner.alpha(0, 0), 0);  // the sharp ones stay
    EXPECT_NE(corner.alpha(15, 15), 0);
    EXPECT_NE(corner.alpha(9, 0), 0); // where the arc meets the top edge
}

TEST(ContextClips, PathClipAndImageMaskLimitFills) {
    CtmCanvas k;
    CGContextBeginPath(k.c);
    CGContextAddRect(k.c, CGRectMake(2, 2, 6, 6));
    CGContextClip(k.c);
    CGContextFillRect(k.c, CGRectMake(0, 0, 16, 16));
    expectPaintedBox(k, 2, 8, 8, 14);

    // An image mask: samples of 0 let paint through. Left half open, right half shut.
    CtmCanvas m;
    std::vector<std::uint8_t> samples(4 * 4, 255);
    for (int y = 0; y < 4; ++y) samples[std::size_t(y * 4)] = samples[std::size_t(y * 4 + 1)] = 0;
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(nullptr, samples.data(), samples.size(), nullptr);
    CGImageRef mask = CGImageMaskCreate(4, 4, 8, 8, 4, provider, nullptr, false);
    ASSERT_NE(mask, nullptr);
    CGContextClipToMask(m.c, CGRectMake(4, 4, 4, 4), mask);
    CGContextFillRect(m.c, CGRectMake(0, 0, 16, 16));
    expectPaintedBox(m, 4, 8, 6, 12);
    CGImageRelease(mask);
    CGDataProviderRelease(provider);

    // The state restore gives the clip back.
    CtmCanvas r;
    CGContextSaveGState(r.c);
    CGContextBeginPath(r.c);
    CGContextAddRect(r.c, CGRectMake(0, 0, 1, 1));
    CGContextClip(r.c);
    CGContextRestoreGState(r.c);
    CGContextFillRect(r.c, CGRectMake(0, 0, 16, 16));
    expectPaintedBox(r, 0, 0, 16, 16);
}

TEST(ContextShadows, ShadowLiesAtItsOffset) {
    CtmCanvas k;
    CGContextSetShadowWithColor(k.c, CGSizeMake(4, -4), 0, 0, 0, 0, 1);
    CGContextSetRGBFillColor(k.c, 1, 0, 0, 1);
    CGContextFillRect(k.c, CGRectMake(2, 10, 3, 3)); // rows 3 ... 5, columns 2 ... 4
    // The shape in red; its shadow four right and four down (y is up) in black.
    EXPECT_EQ(k.px[std::size_t((4 * 16 + 3) * 4 + 1)], 255);
    EXPECT_NE(k.alpha(7, 8), 0);
    EXPECT_EQ(k.px[std::size_t((8 * 16 + 7) * 4 + 1)], 0);
    EXPECT_EQ(k.alpha(7, 2), 0);
}

void drawCellCorner(void*, CGContextRef c) {
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
}

TEST(ContextPatterns, StencilCellRepeatsEveryStep) {
    CtmCanvas k;
    const CGPatternCallbacks callbacks{0, drawCellCorner, nullptr};
    CGPatternRef pattern = CGPatternCreate(nullptr, CGRectMake(0, 0, 4, 4), CGAffineTransformIdentity, 4, 4,
                                           kCGPatternTilingNoDistortion, false, &callbacks);
    const CGFloat colour[4] = {0, 0, 1, 1};
    CGContextSetFillColorSpace(k.c, CGColorSpaceCreatePattern(nullptr));
    CGContextSetFillPattern(k.c, pattern, colour);
    CGPatternRelease(pattern);
    CGContextFillRect(k.c, CGRectMake(0, 0, 16, 16));
    // The cell's bottom-left pixel: flipped y 0, 4, 8, 12 are rows 15, 11, 7, 3 from the top.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(k.alpha(x, y) != 0, x % 4 == 0 && y % 4 == 3) << x << "," << y;
}

TEST(ContextPaths, PathObjectsKeepRectanglesAndBounds) {
    CGMutablePathRef path = CGPathCreateMutable();
    EXPECT_TRUE(CGPathIsEmpty(path));
    CGPathAddRect(path, nullptr, CGRectMake(1, 2, 3, 4));
    const CGAffineTransform shift = CGAffineTransformMakeTranslation(10, 0);
    CGPathAddRect(path, &shift, CGRectMake(0, 0, 1, 1));
    const CGRect b = CGPathGetBoundingBox(path);
    EXPECT_FLOAT_EQ(b.origin.x, 1);
    EXPECT_FLOAT_EQ(b.origin.y, 0);
    EXPECT_FLOAT_EQ(b.size.width, 10);
    EXPECT_FLOAT_EQ(b.size.height, 6);
    CtmCanvas k;
    CGContextBeginPath(k.c);
    CGContextAddPath(k.c, path);
    CGContextFillPath(k.c);
    // Columns 1 ... 3 of rows 10 ... 13, and the shifted square at column 10 of the bottom row.
    for (int y = 0; y < CtmCanvas::kSide; ++y)
        for (int x = 0; x < CtmCanvas::kSide; ++x) {
            const bool in = (x >= 1 && x < 4 && y >= 10 && y < 14) || (x == 10 && y == 15);
            EXPECT_EQ(k.alpha(x, y) != 0, in) << x << "," << y;
        }
    CGPathRelease(path);
}

} // namespace
