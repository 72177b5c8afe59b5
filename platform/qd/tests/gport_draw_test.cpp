// Pixels drawn through offscreen GPorts at both depths: rectangles where QuickDraw puts them,
// erasing, pen modes, patterns, lines and text at the pen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "platform/qd/tests/gport_test_world.h"

namespace {

using q7n::test::fillWorld;
using q7n::test::pixelAt;
using q7n::test::rawAt;
using q7n::test::RGB8;

// A world away from the origin, so that every mapping is exercised.
constexpr Rect kBounds{10, 20, 40, 60}; // 30 rows × 40 columns

class GPortDrawTest : public q7n::test::PortTest, public ::testing::WithParamInterface<short> {
protected:
    void SetUp() override {
        PortTest::SetUp();
        ASSERT_EQ(_NewGWorld(&world, GetParam(), &kBounds), 0);
        ASSERT_NE(world->ctx, nullptr);
        fillWorld(world, 255, 255, 255);
    }
    RGB8 white() const { return q7n::test::white(world); }
    RGB8 red() const { return world->depth == 16 ? RGB8{248, 0, 0} : RGB8{255, 0, 0}; }
    void setFore(UInt16 r, UInt16 g, UInt16 b) {
        const RGBColor c{r, g, b};
        _RGBForeColor(&c);
    }
    // Every pixel of the world: inside(h, v) says which colour it must have.
    template <class F> void expectPixels(F inside, RGB8 in, RGB8 out) {
        for (int v = kBounds.top; v < kBounds.bottom; ++v)
            for (int h = kBounds.left; h < kBounds.right; ++h)
                ASSERT_EQ(pixelAt(world, h, v), inside(h, v) ? in : out) << "at h " << h << " v " << v;
    }
    // Paints one pixel black without drawing calls (to compare the rest of a picture).
    void pixelAtSet(int h, int v) {
        auto* row = static_cast<unsigned char*>(world->image->data) +
                    std::size_t(v - kBounds.top) * world->image->rowBytes;
        const int x = h - kBounds.left;
        if (world->depth == 16)
            row[x * 2] = row[x * 2 + 1] = 0;
        else
            row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = 0;
    }
    GPortPtr world = nullptr;
};

TEST_P(GPortDrawTest, PaintedRectangleCoversExactlyItsPixels) {
    setFore(0xFFFF, 0, 0);
    const Rect r{15, 25, 22, 31};
    _PaintRect(&r);
    expectPixels([&](int h, int v) { return v >= 15 && v < 22 && h >= 25 && h < 31; }, red(), white());
}

TEST_P(GPortDrawTest, FramedRectangleLiesOnTheRectanglesOutermostPixels) {
    setFore(0xFFFF, 0, 0);
    const Rect r{12, 24, 20, 33};
    _FrameRect(&r);
    expectPixels(
        [&](int h, int v) {
            const bool inRect = v >= 12 && v < 20 && h >= 24 && h < 33;
            const bool edge = v == 12 || v == 19 || h == 24 || h == 32;
            return inRect && edge;
        },
        red(), white());
}

TEST_P(GPortDrawTest, ErasedAreaBecomesTheBackColour) {
    const RGBColor back{0, 0xFFFF, 0};
    _RGBBackColor(&back);
    _PenMode(patXor); // neither the pen mode nor the opacity changes what erasing leaves
    const RGBColor half{0x8000, 0, 0};
    _OpColor(&half);
    const Rect r{30, 50, 40, 60};
    _EraseRect(&r);
    const RGB8 green = world->depth == 16 ? RGB8{0, 248, 0} : RGB8{0, 255, 0};
    expectPixels([&](int h, int v) { return v >= 30 && h >= 50; }, green, white());
    // The state the erase borrowed is back: painting still uses the pen mode.
    EXPECT_EQ(world->pnPatMode, patXor);
}

TEST_P(GPortDrawTest, EmptyRectanglesDrawNothing) {
    setFore(0, 0, 0);
    const Rect rects[] = {{15, 25, 15, 40}, {15, 40, 30, 25}};
    for (const Rect& r : rects) {
        _PaintRect(&r);
        _FrameRect(&r);
        _EraseRect(&r);
        _PaintOval(&r);
    }
    _PaintRect(nullptr);
    expectPixels([](int, int) { return false; }, white(), white());
}

TEST_P(GPortDrawTest, DrawingOutsideTheWorldIsClipped) {
    setFore(0, 0, 0);
    const Rect huge{-32000, -32000, 32000, 32000};
    _PaintRect(&huge);
    expectPixels([](int, int) { return true; }, RGB8{0, 0, 0}, white());
}

TEST_P(GPortDrawTest, PixelsOutsideTheShapeKeepTheirExactValue) {
    // Arbitrary pixel values (including the painted mark of the first byte) must survive a
    // drawing call next to them, at both depths.
    auto* data = static_cast<unsigned char*>(world->image->data);
    for (std::size_t i = 0; i < world->image->rowBytes * world->image->height; ++i)
        data[i] = static_cast<unsigned char>(i * 37 + 11);
    if (world->depth == 32) // premultiplied pixels never have a colour above their alpha
        for (std::size_t y = 0; y < world->image->height; ++y)
            for (std::size_t x = 0; x < world->image->width; ++x) {
                unsigned char* p = data + y * world->image->rowBytes + x * 4;
                p[0] = 255;
            }
    else // bit 15 is spare and reads back as 0
        for (std::size_t y = 0; y < world->image->height; ++y)
            for (std::size_t x = 0; x < world->image->width; ++x)
                data[y * world->image->rowBytes + x * 2] &= 0x7F;
    std::vector<std::uint32_t> before;
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = kBounds.left; h < kBounds.right; ++h) before.push_back(rawAt(world, h, v));
    setFore(0, 0, 0xFFFF);
    const Rect r{20, 30, 25, 35};
    _PaintRect(&r);
    std::size_t i = 0;
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = kBounds.left; h < kBounds.right; ++h, ++i)
            if (!(v >= 20 && v < 25 && h >= 30 && h < 35)) {
                ASSERT_EQ(rawAt(world, h, v), before[i]) << h << "," << v;
            }
}

TEST_P(GPortDrawTest, PenModesCopyInvertAndAdd) {
    fillWorld(world, 0x40, 0x80, 0xC0);
    const RGB8 base = pixelAt(world, 20, 10);
    const Rect r{10, 20, 12, 22};

    setFore(0xFFFF, 0xFFFF, 0xFFFF);
    _PenMode(patXor); // difference with white inverts
    _PaintRect(&r);
    const RGB8 inv = pixelAt(world, 20, 10);
    if (world->depth == 32) {
        EXPECT_EQ(inv, (RGB8{255 - 0x40, 255 - 0x80, 255 - 0xC0}));
    } else {
        EXPECT_EQ(inv, (RGB8{(31 - (0x40 >> 3)) << 3, (31 - (0x80 >> 3)) << 3, (31 - (0xC0 >> 3)) << 3}));
    }
    _PaintRect(&r); // twice restores
    EXPECT_EQ(pixelAt(world, 20, 10), base);

    setFore(0x1000, 0x1000, 0x1000);
    _PenMode(patOr); // plus-lighter adds
    _PaintRect(&r);
    const RGB8 added = pixelAt(world, 21, 11);
    EXPECT_GT(added.r, base.r);
    EXPECT_GT(added.b, base.b);

    setFore(0, 0, 0);
    const RGBColor half{0x8000, 0, 0};
    _OpColor(&half);
    _PenMode(patCopy); // copy replaces, opacity and all
    _PaintRect(&r);
    const RGB8 copied = pixelAt(world, 20, 10);
    EXPECT_EQ(copied, (RGB8{0, 0, 0}));
    _PenMode(0);
    _PaintRect(&r); // normal at half opacity over black stays black
    EXPECT_EQ(pixelAt(world, 20, 10), (RGB8{0, 0, 0}));
    EXPECT_EQ(pixelAt(world, 22, 10), base);
}

TEST_P(GPortDrawTest, HalfOpacityBlendsWithWhatIsThere) {
    setFore(0, 0, 0);
    const RGBColor half{0x8000, 0, 0};
    _OpColor(&half);
    const Rect r{10, 20, 20, 30};
    _PaintRect(&r);
    const RGB8 p = pixelAt(world, 25, 15);
    EXPECT_NEAR(p.r, 127, 8);
    EXPECT_EQ(p.r, p.g);
}

TEST_P(GPortDrawTest, PenPatternPaintsOnlyItsSetBits) {
    // The falling diagonal, 0x80 0x40 ...: one pixel a row.
    setFore(0, 0, 0);
    _PenPat(26);
    EXPECT_EQ(world->pnPatMode, 26);
    const Rect r{10, 20, 26, 36};
    _PaintRect(&r);
    int black = 0;
    for (int v = 10; v < 26; ++v) {
        int inRow = 0;
        for (int h = 20; h < 36; ++h) inRow += pixelAt(world, h, v) == RGB8{0, 0, 0};
        EXPECT_EQ(inRow, 2) << "row " << v; // one per 8 columns
        black += inRow;
    }
    EXPECT_EQ(black, 32);
    // Setting a colour ends the pattern.
    setFore(0, 0, 0);
    _PaintRect(&r);
    EXPECT_EQ(pixelAt(world, 21, 10), (RGB8{0, 0, 0}));
}

TEST_P(GPortDrawTest, LinesRunAlongTheRowAboveThePenInTheFlippedSpace) {
    setFore(0xFFFF, 0, 0);
    _MoveTo(25, 20);
    _LineTo(35, 20);
    EXPECT_EQ(world->pnLoc.h, 35);
    EXPECT_EQ(world->pnLoc.v, 20);
    // The path runs on the upper edge of row 20; the aliased stroke takes the row above it.
    int onRow19 = 0, elsewhere = 0;
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = kBounds.left; h < kBounds.right; ++h)
            if (pixelAt(world, h, v) == red()) {
                (v == 19 ? onRow19 : elsewhere)++;
            }
    EXPECT_GE(onRow19, 9);
    EXPECT_LE(onRow19, 11);
    EXPECT_EQ(elsewhere, 0);
    _Line(-5, 0);
    EXPECT_EQ(world->pnLoc.h, 30);
}

TEST_P(GPortDrawTest, PaintedOvalStaysInsideItsRectangle) {
    setFore(0, 0, 0xFFFF);
    const Rect r{12, 22, 32, 52};
    _PaintOval(&r);
    const RGB8 blue = world->depth == 16 ? RGB8{0, 0, 248} : RGB8{0, 0, 255};
    int inside = 0;
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = kBounds.left; h < kBounds.right; ++h) {
            const bool painted = pixelAt(world, h, v) == blue;
            if (painted) ++inside;
            if (v < 12 || v >= 32 || h < 22 || h >= 52) {
                ASSERT_FALSE(painted) << h << "," << v;
            }
        }
    EXPECT_EQ(pixelAt(world, 37, 22), blue); // the centre
    EXPECT_NE(pixelAt(world, 22, 12), blue); // a corner
    EXPECT_GT(inside, 400);                  // about π/4 of 600
    EXPECT_LT(inside, 520);
}

TEST_P(GPortDrawTest, TextIsDrawnAtThePenAndThePenAdvances) {
    setFore(0, 0, 0);
    _TextSize(14);
    const unsigned char text[] = "\x02HH";
    _MoveTo(24, 30);
    const short width = _StringWidth(text);
    EXPECT_GT(width, 10);
    _DrawString(text);
    EXPECT_EQ(world->pnLoc.h, 24 + width);
    EXPECT_EQ(world->pnLoc.v, 30);
    int minH = INT_MAX, maxH = INT_MIN, minV = INT_MAX, maxV = INT_MIN;
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = kBounds.left; h < kBounds.right; ++h)
            if (pixelAt(world, h, v).r < 128) {
                minH = std::min(minH, h), maxH = std::max(maxH, h);
                minV = std::min(minV, v), maxV = std::max(maxV, v);
            }
    ASSERT_NE(minH, INT_MAX) << "no ink";
    // Capital letters stand on the baseline (the top edge of row 30) and start at the pen.
    EXPECT_EQ(maxV, 29);
    EXPECT_GE(minV, 30 - 14);
    EXPECT_LE(minV, 30 - 8);
    EXPECT_GE(minH, 24);
    EXPECT_LE(minH, 27);
    EXPECT_LT(maxH, 24 + width);
}

TEST_P(GPortDrawTest, EmptyStringDrawsNothingAndLeavesThePen) {
    _MoveTo(30, 30);
    const unsigned char empty[] = "\x00";
    _DrawString(empty);
    const unsigned char nul[] = "\x02\x00X"; // text ends at its first NUL
    _DrawString(nul);
    EXPECT_EQ(world->pnLoc.h, 30);
    expectPixels([](int, int) { return false; }, white(), white());
}

TEST_P(GPortDrawTest, DoubleStrikeWinsOverSingle) {
    auto inkOf = [&](short face) {
        fillWorld(world, 255, 255, 255);
        _TextFace(face);
        _TextSize(14);
        _MoveTo(22, 30);
        const unsigned char text[] = "\x03mmm";
        _DrawString(text);
        std::vector<std::uint32_t> px;
        for (int v = kBounds.top; v < kBounds.bottom; ++v)
            for (int h = kBounds.left; h < kBounds.right; ++h) px.push_back(rawAt(world, h, v));
        return px;
    };
    setFore(0, 0, 0);
    const auto doubleOnly = inkOf(0x40);
    EXPECT_EQ(inkOf(0x60), doubleOnly);
    EXPECT_NE(inkOf(0x20), doubleOnly);
    EXPECT_NE(inkOf(0x00), inkOf(0x20));
}

TEST_P(GPortDrawTest, WorldsOfOtherPortsAreNotTouched) {
    GPortPtr other = nullptr;
    ASSERT_EQ(_NewGWorld(&other, GetParam(), &kBounds), 0);
    fillWorld(other, 255, 255, 255);
    _SetPort(world);
    setFore(0, 0, 0);
    const Rect r{10, 20, 40, 60};
    _PaintRect(&r);
    EXPECT_EQ(pixelAt(other, 30, 20), white());
    EXPECT_EQ(pixelAt(world, 30, 20), (RGB8{0, 0, 0}));
}

TEST_P(GPortDrawTest, IconsAreDrawnWithTheirTopLeftCornerAtThePoint) {
    CGImageRef icon = createBitMapCGImage(3, 2);
    auto* px = static_cast<unsigned char*>(q7n::cg::imagePixels(icon));
    const std::size_t rb = CGImageGetBytesPerRow(icon);
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 3; ++x) {
            unsigned char* p = px + y * rb + x * 4;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0; // opaque black
        }
    px[1] = 255; // the first pixel red
    _plotCIcon(world, icon, Point{15, 25});
    CGImageRelease(icon);
    EXPECT_EQ(pixelAt(world, 25, 15), red()); // the image's first pixel at the point, upright
    pixelAtSet(25, 15);
    expectPixels([](int h, int v) { return v >= 15 && v < 17 && h >= 25 && h < 28; }, RGB8{0, 0, 0}, white());
}

TEST_P(GPortDrawTest, FocusRingLiesAroundTheRectangle) {
    const Rect r{20, 30, 30, 45};
    EXPECT_EQ(_DrawThemeFocusRect(&r, true), 0);
    EXPECT_EQ(pixelAt(world, 35, 25), white()); // inside untouched
    EXPECT_NE(pixelAt(world, 35, 18), white()); // above the top edge
    EXPECT_NE(pixelAt(world, 46, 25), white()); // right of the right edge
    EXPECT_EQ(pixelAt(world, 35, 14), white()); // far away untouched
}

TEST_P(GPortDrawTest, FramedOvalIsAntialiasedPaintedOvalIsNot) {
    setFore(0, 0, 0);
    const Rect r{12, 22, 32, 52};
    auto greys = [&] {
        int n = 0;
        for (int v = kBounds.top; v < kBounds.bottom; ++v)
            for (int h = kBounds.left; h < kBounds.right; ++h) {
                const RGB8 p = pixelAt(world, h, v);
                n += p != white() && p != RGB8{0, 0, 0};
            }
        return n;
    };
    _PaintOval(&r);
    EXPECT_EQ(greys(), 0);
    fillWorld(world, 255, 255, 255);
    _FrameOval(&r);
    EXPECT_GT(greys(), 0);
    fillWorld(world, 255, 255, 255);
    _PaintRect(&r); // the anti-aliasing was for the oval only
    EXPECT_EQ(greys(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, GPortDrawTest, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "Depth" + std::to_string(p.param); });

} // namespace
