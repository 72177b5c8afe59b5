// The drawing layer on small worlds of both depths: what each rule of the layer leaves in the
// pixels, compared exactly for lines and rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/quartz/quartz.h"
#include "platform/cocoa/cocoa_drawing.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/tests/qd_test_world.h"

using q7n::test::inRect;
using q7n::test::TestWorld;

namespace {

constexpr std::uint32_t kPaper32 = 0xFF808080u; // mid grey: neither ink nor white
constexpr std::uint32_t kPaper16 = 0x4210u;

class Quartz : public ::testing::TestWithParam<short> {
protected:
    static void SetUpTestSuite() { q7n::quartz::registerQuartz(); }
    void SetUp() override { gCGClipRect = Rect{0, 0, 0, 0}; }
    void TearDown() override { gCGClipRect = Rect{0, 0, 0, 0}; }

    short depth() const { return GetParam(); }
    std::uint32_t paper() const { return depth() == 32 ? kPaper32 : kPaper16; }
    // Pure red as the world stores it.
    std::uint32_t red() const { return depth() == 32 ? 0xFFFF0000u : 0x7C00u; }
    std::uint32_t red_() const { return red(); }
    void clear(TestWorld& w) const {
        w.forEach([&](int h, int v) { w.setPx(h, v, paper()); });
    }
    static std::vector<std::uint32_t> pixels(const TestWorld& w) {
        std::vector<std::uint32_t> out;
        w.forEach([&](int h, int v) { out.push_back(w.px(h, v)); });
        return out;
    }
    // A pixel that is neither the paper nor the ink: partly covered.
    bool partial(std::uint32_t px) const { return px != paper() && px != red(); }
};

const Rect kBounds{0, 0, 40, 48};

TEST_P(Quartz, PortContextIsOverThePortsPixels) {
    TestWorld w(depth(), kBounds);
    ASSERT_TRUE(w.ok());
    CGContextRef c = nullptr;
    ASSERT_EQ(QDCreateCGContextForPort(w.world(), &c), noErr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(c), 48u);
    EXPECT_EQ(CGBitmapContextGetHeight(c), 40u);
    EXPECT_EQ(CGBitmapContextGetData(c), static_cast<void*>(GetPixBaseAddr(GetGWorldPixMap(w.world()))));
    CGContextRelease(c);
    c = reinterpret_cast<CGContextRef>(&w);
    EXPECT_EQ(QDCreateCGContextForPort(nullptr, &c), paramErr);
    EXPECT_EQ(c, nullptr);
}

TEST(QuartzContexts, OneBitPortGetsNoContextAndNothingIsDrawn) {
    q7n::quartz::registerQuartz();
    TestWorld w(1, Rect{0, 0, 8, 16});
    ASSERT_TRUE(w.ok());
    CGContextRef c = reinterpret_cast<CGContextRef>(&w);
    EXPECT_NE(QDCreateCGContextForPort(w.world(), &c), noErr);
    EXPECT_EQ(c, nullptr);
    const Rect r{1, 1, 6, 10};
    CGPaintRect(w.world(), &r, 1, 0, 0, 1);
    CGFrameRect(w.world(), &r, 1, 0, 0, 1, 2, 0);
    EXPECT_EQ(w.count(0), 8 * 16);
}

// A dashed frame is forced to 1-pixel outlines: width 3 draws the Rect's outline and one each
// 1 pixel inside and outside, each dashed.
TEST_P(Quartz, DashedFrameOfWidthThreeIsThreeDashedOutlines) {
    TestWorld thick(depth(), kBounds), three(depth(), kBounds);
    ASSERT_TRUE(thick.ok() && three.ok());
    clear(thick);
    clear(three);
    const Rect r{10, 12, 30, 36};
    CGFrameRect(thick.world(), &r, 1, 0, 0, 1, 3, 1);
    const Rect inside{11, 13, 29, 35}, outside{9, 11, 31, 37};
    for (const Rect& q : {r, inside, outside}) CGFrameRect(three.world(), &q, 1, 0, 0, 1, 1, 1);
    EXPECT_EQ(pixels(thick), pixels(three));
    // Outlines of one pixel, dashed one on, one off, ink only, and nothing beyond them.
    EXPECT_EQ(thick.px(20, 20), paper());
    EXPECT_EQ(thick.px(5, 5), paper());
    int inkOnTop = 0;
    for (int h = 14; h < 34; ++h) {
        EXPECT_FALSE(partial(thick.px(h, 9)));
        inkOnTop += thick.px(h, 9) == red();
    }
    EXPECT_EQ(inkOnTop, 10);
    // A solid frame of the same width is not three dashed outlines.
    TestWorld solid(depth(), kBounds);
    clear(solid);
    CGFrameRect(solid.world(), &r, 1, 0, 0, 1, 3, 0);
    EXPECT_NE(pixels(solid), pixels(thick));
}

TEST_P(Quartz, PlainFrameIsAliasedOnePixelOutline) {
    TestWorld w(depth(), kBounds);
    ASSERT_TRUE(w.ok());
    clear(w);
    const Rect r{10, 12, 30, 36};
    CGFrameRect(w.world(), &r, 1, 0, 0, 1, 1, 0);
    // Each side on its boundary line: columns left and right, rows top - 1 and bottom - 1.
    w.forEach([&](int h, int v) {
        const bool onSide =
            ((h == 12 || h == 36) && v >= 9 && v <= 29) || ((v == 9 || v == 29) && h >= 12 && h <= 36);
        EXPECT_EQ(w.px(h, v), onSide ? red() : paper()) << h << "," << v;
    });
}

struct AngleCase {
    const char* name;
    float angle;
    bool smoothed; // partly covered pixels expected
};

class QuartzAngles : public ::testing::TestWithParam<std::tuple<short, AngleCase>> {
protected:
    static void SetUpTestSuite() { q7n::quartz::registerQuartz(); }
};

// Anti-aliasing stays off for angles that truncate (× 10) to multiples of 900.
TEST_P(QuartzAngles, RotatedFrameSmoothsOnlyOffRightAngles) {
    const auto& [d, c] = GetParam();
    TestWorld w(d, kBounds);
    ASSERT_TRUE(w.ok());
    const std::uint32_t paper = d == 32 ? kPaper32 : kPaper16, red = d == 32 ? 0xFFFF0000u : 0x7C00u;
    w.forEach([&](int h, int v) { w.setPx(h, v, paper); });
    const Rect r{12, 10, 26, 34};
    CGFrameRect_Angle(w.world(), &r, 1, 0, 0, 1, 2, 0, c.angle, Point{0, 0});
    int inked = 0, partial = 0;
    w.forEach([&](int h, int v) {
        inked += w.px(h, v) == red;
        partial += w.px(h, v) != red && w.px(h, v) != paper;
    });
    EXPECT_GT(inked, 0);
    if (c.smoothed)
        EXPECT_GT(partial, 0);
    else
        EXPECT_EQ(partial, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuartzAngles,
    ::testing::Combine(::testing::Values(short(16), short(32)),
                       ::testing::Values(AngleCase{"right", 90, false}, AngleCase{"half_turn", 180, false},
                                         AngleCase{"three_quarters", 270, false},
                                         AngleCase{"just_over_right", 90.05f, false},
                                         AngleCase{"diagonal", 45, true}, AngleCase{"thirty", 30, true},
                                         AngleCase{"near_right", 88, true})),
    [](const auto& p) {
        return std::get<1>(p.param).name + std::string("_d") + std::to_string(std::get<0>(p.param));
    });

// A quarter turn of the frame about its centre: the same outline as the turned Rect, exactly.
TEST_P(Quartz, QuarterTurnFrameIsTheTurnedOutline) {
    TestWorld turned(depth(), kBounds), plain(depth(), kBounds);
    clear(turned);
    clear(plain);
    const Rect r{14, 10, 24, 30}; // centre (20, 19)
    CGFrameRect_Angle(turned.world(), &r, 1, 0, 0, 1, 1, 0, 90, Point{0, 0});
    const Rect q{9, 15, 29, 25}; // the same centre, sides swapped
    CGFrameRect(plain.world(), &q, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(pixels(turned), pixels(plain));
}

TEST_P(Quartz, OneShotClipLimitsOnlyTheFirstLine) {
    TestWorld w(depth(), kBounds);
    clear(w);
    const Rect clip{0, 10, 40, 20};
    CGSetClipRect(&clip);
    CGLine(w.world(), QDFloatPoint{0, 5.5f}, QDFloatPoint{48, 5.5f}, 1, 0, 0, 1, 1);
    CGLine(w.world(), QDFloatPoint{0, 15.5f}, QDFloatPoint{48, 15.5f}, 1, 0, 0, 1, 1);
    EXPECT_TRUE(QDEmptyRect(&gCGClipRect));
    w.forEach([&](int h, int v) {
        const bool ink = (v == 5 && h >= 10 && h < 20) || v == 15;
        EXPECT_EQ(w.px(h, v), ink ? red() : paper()) << h << "," << v;
    });
}

// A dashed line takes the clip as a solid one does, and uses it up.
TEST_P(Quartz, OneShotClipLimitsADashedLine) {
    TestWorld w(depth(), kBounds);
    clear(w);
    const Rect clip{0, 10, 40, 20};
    CGSetClipRect(&clip);
    CGLineDash(w.world(), QDFloatPoint{0, 5.5f}, QDFloatPoint{48, 5.5f}, 1, 0, 0, 1, 1);
    EXPECT_TRUE(QDEmptyRect(&gCGClipRect));
    CGLineDash(w.world(), QDFloatPoint{0, 15.5f}, QDFloatPoint{48, 15.5f}, 1, 0, 0, 1, 1);
    int inkIn = 0, inkOut = 0;
    w.forEach([&](int h, int v) {
        const bool ink = w.px(h, v) != paper();
        if (v == 5 && (h < 10 || h >= 20)) {
            EXPECT_FALSE(ink) << h << "," << v;
        }
        if (v == 5 && ink) ++inkIn;
        if (v == 15 && (h < 10 || h >= 20) && ink) ++inkOut;
    });
    EXPECT_GT(inkIn, 2) << "dashes inside the clip";
    EXPECT_GT(inkOut, 10) << "the second line is not clipped";
}

TEST_P(Quartz, OvalWiderThanTheRectUsesHalfTheWidth) {
    const Rect r{4, 10, 36, 20}; // 10 wide, 32 tall
    TestWorld big(depth(), kBounds), half(depth(), kBounds), smaller(depth(), kBounds);
    for (TestWorld* w : {&big, &half, &smaller}) clear(*w);
    CGRoundRect(big.world(), 100, &r, 1, 0, 0, 1, 0, 0, 1, 0);
    CGRoundRect(half.world(), 5, &r, 1, 0, 0, 1, 0, 0, 1, 0);
    CGRoundRect(smaller.world(), 2, &r, 1, 0, 0, 1, 0, 0, 1, 0);
    EXPECT_EQ(pixels(big), pixels(half));
    EXPECT_NE(pixels(big), pixels(smaller));
    // Filled inside the Rect only, with the middle of the sides fully inked.
    big.forEach([&](int h, int v) {
        if (!inRect(h, v, r)) {
            EXPECT_EQ(big.px(h, v), paper()) << h << "," << v;
        }
    });
    EXPECT_EQ(big.px(10, 20), red());
    EXPECT_EQ(big.px(19, 20), red());
}

// A shadow blur darkens the paper around a filled rounded rectangle; without one nothing outside
// the Rect changes.
TEST_P(Quartz, RoundRectShadowReachesBeyondTheRect) {
    const Rect r{12, 12, 28, 36};
    TestWorld plain(depth(), kBounds), shadowed(depth(), kBounds);
    clear(plain);
    clear(shadowed);
    CGRoundRect(plain.world(), 6, &r, 1, 0, 0, 1, 1, 0, 1, 0);
    CGRoundRect(shadowed.world(), 6, &r, 1, 0, 0, 1, 1, 0, 1, 8);
    EXPECT_EQ(plain.px(24, 9), paper());
    EXPECT_NE(shadowed.px(24, 9), paper());
    EXPECT_NE(shadowed.px(9, 20), paper());
    // The shape itself is the same.
    EXPECT_EQ(shadowed.px(24, 20), plain.px(24, 20));
}

TEST(QuartzPaths, ZeroOvalWidthAddsThePlainRectangle) {
    std::vector<std::uint8_t> a(16 * 16 * 4, 0), b(16 * 16 * 4, 0);
    vImage_Buffer ba{a.data(), 16, 16, 64}, bb{b.data(), 16, 16, 64};
    CGContextRef ca = vImageContext(&ba), cb = vImageContext(&bb);
    ASSERT_TRUE(ca && cb);
    CGContextBeginPath(ca);
    addRoundedRectToPath(ca, CGRectMake(2, 3, 10, 8), 0, 6);
    CGContextFillPath(ca);
    CGContextFillRect(cb, CGRectMake(2, 3, 10, 8));
    EXPECT_EQ(a, b);
    CGContextRelease(ca);
    CGContextRelease(cb);
}

// At angle 0 a region is painted by QuickDraw itself; the layer's own region path (through the
// pen pattern and the turned frame) fills exactly the same pixels.
TEST_P(Quartz, RegionPaintEqualsQuickDraw) {
    RgnHandle rgn = NewRgn(), part = NewRgn();
    SetRectRgn(rgn, 5, 4, 20, 30);
    SetRectRgn(part, 15, 20, 40, 36);
    UnionRgn(rgn, part, rgn);
    Rect box;
    GetRegionBounds(rgn, &box);
    TestWorld a(depth(), kBounds), b(depth(), kBounds), path(depth(), kBounds);
    for (TestWorld* w : {&a, &b, &path}) clear(*w);
    SetGWorld(a.world(), nullptr);
    paintRgn_Quartz2D(rgn, &box, 0, 0, 0);
    SetGWorld(b.world(), nullptr);
    PaintRgn(rgn);
    SetGWorld(path.world(), nullptr);
    DrawRgn_Quartz2D(rgn, &box, 0, 3, -2, 1);
    EXPECT_EQ(pixels(a), pixels(b));
    EXPECT_EQ(pixels(path), pixels(b));
    EXPECT_NE(pixels(b), std::vector<std::uint32_t>(pixels(b).size(), paper()));
    DisposeRgn(part);
    DisposeRgn(rgn);
}

TEST(QuartzPaths, RegionBecomesOneRectanglePerBandSpan) {
    RgnHandle rgn = NewRgn(), part = NewRgn();
    SetRectRgn(rgn, 0, 0, 10, 10);
    SetRectRgn(part, 20, 5, 30, 10);
    UnionRgn(rgn, part, rgn);
    CGMutablePathRef path = nullptr;
    ASSERT_EQ(ConvertRegionToPath(rgn, &path), noErr);
    ASSERT_NE(path, nullptr);
    const CGRect bounds = CGPathGetBoundingBox(path);
    EXPECT_FLOAT_EQ(bounds.size.width, 30);
    EXPECT_FLOAT_EQ(bounds.size.height, 10);
    CGPathRelease(path);

    // A damaged region: the error, and no path.
    (**rgn).rgnSize = 3;
    path = reinterpret_cast<CGMutablePathRef>(rgn);
    EXPECT_NE(ConvertRegionToPath(rgn, &path), noErr);
    EXPECT_EQ(path, nullptr);
    (**rgn).rgnSize = 10;
    DisposeRgn(part);
    DisposeRgn(rgn);
}

TEST(QuartzPatterns, ByteEightyFillsColumnZeroOnly) {
    std::vector<std::uint8_t> px(16 * 8 * 4, 0);
    vImage_Buffer b{px.data(), 8, 16, 64};
    CGContextRef c = vImageContext(&b);
    ASSERT_NE(c, nullptr);
    UInt8 bytes[8] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    CGPattern_DrawQDPattern(bytes, c);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(px[std::size_t(y * 64 + x * 4)], x == 0 ? 255 : 0) << x << "," << y;
    CGContextRelease(c);
}

TEST_P(Quartz, PenPatternStencilsTheRegionFill) {
    TestWorld w(depth(), kBounds);
    clear(w);
    const Pattern column{{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}};
    PenPat(&column);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, 3, 5, 30, 25);
    Rect box{5, 3, 25, 30};
    DrawRgn_Quartz2D(rgn, &box, 0, 0, 0, 1);
    w.forEach([&](int h, int v) {
        const bool ink = inRect(h, v, box) && h % 8 == 0;
        EXPECT_EQ(w.px(h, v), ink ? this->red() : paper()) << h << "," << v;
    });
    DisposeRgn(rgn);
}

// A turned region fill turns the same way and about the same centre as a turned filled Rect
// (smoothed edge pixels may differ by a few levels: the two paths round their corners apart).
TEST_P(Quartz, TurnedRegionFillMatchesTurnedRect) {
    TestWorld region(depth(), kBounds), rect(depth(), kBounds);
    clear(region);
    clear(rect);
    RGBColor red{0xFFFF, 0, 0};
    SetGWorld(region.world(), nullptr);
    RGBForeColor(&red);
    const Rect r{12, 8, 22, 38}; // long and flat, so that the turn's direction shows
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &r);
    paintRgn_Quartz2D(rgn, &r, 30, 0, 0);
    CGPaintRect_Angle2(rect.world(), &r, 1, 0, 0, 1, 30, Point{0, 0});
    int inked = 0;
    rect.forEach([&](int h, int v) {
        const std::uint32_t a = region.px(h, v), b = rect.px(h, v);
        inked += b == red_();
        for (int shift = 0; shift < (depth() == 32 ? 32 : 15); shift += depth() == 32 ? 8 : 5) {
            const int mask = depth() == 32 ? 0xFF : 31;
            EXPECT_NEAR(int((a >> shift) & unsigned(mask)), int((b >> shift) & unsigned(mask)),
                        depth() == 32 ? 8 : 1)
                << h << "," << v;
        }
    });
    EXPECT_GT(inked, 100);
    // Counter-clockwise on screen: the right end rises.
    EXPECT_EQ(rect.px(35, 10), red_());
    EXPECT_EQ(rect.px(35, 24), paper());
    DisposeRgn(rgn);
}

// A framed region: the outer half of its outline at the pen width, squeezed into the Rect, so the
// frame lies on the Rect's border pixels and leaves the inside and the outside alone.
TEST_P(Quartz, FramedRegionLiesOnTheRectsBorder) {
    TestWorld w(depth(), Rect{0, 0, 20, 24});
    clear(w);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PenSize(2, 2);
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, 4, 4, 16, 14);
    const Rect box{4, 4, 14, 16};
    frameRgn_Quartz2D(rgn, &box, 0, 0, 0);
    const Rect inner{5, 5, 13, 15};
    w.forEach([&](int h, int v) {
        const std::uint32_t px = w.px(h, v);
        if (!inRect(h, v, box) || inRect(h, v, inner)) {
            EXPECT_EQ(px, paper()) << h << "," << v;
            return;
        }
        // Mostly red: the red channel near full, green and blue low.
        const unsigned r = depth() == 32 ? (px >> 16) & 0xFF : ((px >> 10) & 31) << 3;
        const unsigned g = depth() == 32 ? (px >> 8) & 0xFF : ((px >> 5) & 31) << 3;
        EXPECT_GE(r, 0xE0u) << h << "," << v;
        EXPECT_LE(g, 0x20u) << h << "," << v;
    });
    DisposeRgn(rgn);
}

// The two filled-rectangle rotations turn about different points.
TEST_P(Quartz, PaintRectAnglesTurnAboutCornerAndCentre) {
    TestWorld corner(depth(), kBounds), centre(depth(), kBounds);
    clear(corner);
    clear(centre);
    const Rect r{20, 20, 24, 30}; // 10 wide, 4 tall; centre (25, 22)
    CGPaintRect_Angle(corner.world(), &r, 1, 0, 0, 1, 90, Point{0, 0});
    CGPaintRect_Angle2(centre.world(), &r, 1, 0, 0, 1, 90, Point{0, 0});
    // A quarter turn counter-clockwise about (20, 20): up from the corner.
    const Rect expectCorner{10, 20, 20, 24};
    // About the centre: the same centre, sides swapped.
    const Rect expectCentre{17, 23, 27, 27};
    corner.forEach([&](int h, int v) {
        EXPECT_EQ(corner.px(h, v), inRect(h, v, expectCorner) ? red() : paper()) << h << "," << v;
    });
    centre.forEach([&](int h, int v) {
        EXPECT_EQ(centre.px(h, v), inRect(h, v, expectCentre) ? red() : paper()) << h << "," << v;
    });
}

// The routines of the newer views draw into a world through the registered port painter.
TEST_P(Quartz, BezelDrawnThroughThePortPainter) {
    TestWorld w(depth(), kBounds);
    clear(w);
    const Rect r{8, 6, 20, 30};
    DrawNSBezelRect(w.world(), &r, 0);
    const std::uint32_t white = w.white();
    // A one-pixel frame of 60 % grey around a white face, nothing outside.
    const std::uint32_t grey = depth() == 32 ? 0xFF999999u : (0x99u >> 3) * 0x421u;
    w.forEach([&](int h, int v) {
        std::uint32_t expected = paper();
        if (inRect(h, v, r)) {
            const bool edge = h == r.left || h == r.right - 1 || v == r.top || v == r.bottom - 1;
            expected = edge ? grey : white;
        }
        EXPECT_EQ(w.px(h, v), expected) << h << "," << v;
    });
}

// Text wrapped into a rectangle through a port's painter: several lines of ink, none outside the
// rectangle; and a path clip keeps a fill inside the path.
TEST_P(Quartz, PainterWrapsTextAndClipsToPaths) {
    TestWorld w(depth(), Rect{0, 0, 60, 64});
    clear(w);
    std::shared_ptr<q7n::cocoa::Painter> painter;
    ASSERT_EQ(q7n::cocoa::portPainters()->painterForPort(w.world(), painter), noErr);
    q7n::cocoa::TextStyle style;
    style.fontSize = 10;
    const NSRect box = NSMakeRect(4, 4, 40, 52); // flipped space: rows 4 ... 55 from the top
    painter->drawTextInRect("wide wide wide wide", box, style);
    int rowsWithInk = 0;
    for (int v = 0; v < 60; ++v) {
        bool ink = false;
        for (int h = 0; h < 64; ++h) {
            const bool inside = h >= 4 && h < 44 && v >= 4 && v < 56;
            if (w.px(h, v) != paper()) {
                ink = true;
                EXPECT_TRUE(inside) << h << "," << v;
            }
        }
        rowsWithInk += ink;
    }
    // More rows than one line of 10-point text holds.
    EXPECT_GT(rowsWithInk, 14);

    TestWorld clipped(depth(), Rect{0, 0, 20, 20});
    clear(clipped);
    ASSERT_EQ(q7n::cocoa::portPainters()->painterForPort(clipped.world(), painter), noErr);
    painter->setFillColor(q7n::cocoa::Color{1, 0, 0, 1});
    painter->clipToPath(NSBezierPath::bezierPathWithRect(NSMakeRect(5, 5, 6, 4)));
    painter->drawPath(NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 20, 20)),
                      q7n::cocoa::PathDrawingMode::Fill);
    // Rows 11 ... 14 from the top, columns 5 ... 10.
    const Rect inside{11, 5, 15, 11};
    clipped.forEach([&](int h, int v) {
        EXPECT_EQ(clipped.px(h, v), inRect(h, v, inside) ? red() : paper()) << h << "," << v;
    });

    // Text keeps to the path clip too.
    TestWorld text(depth(), Rect{0, 0, 30, 60});
    clear(text);
    ASSERT_EQ(q7n::cocoa::portPainters()->painterForPort(text.world(), painter), noErr);
    painter->clipToPath(NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 20, 30)));
    style.fontSize = 20;
    painter->drawText("MMMM", NSMakePoint(2, 8), style);
    int inkInside = 0;
    text.forEach([&](int h, int v) {
        if (text.px(h, v) == paper()) return;
        EXPECT_LT(h, 20) << h << "," << v;
        ++inkInside;
    });
    EXPECT_GT(inkInside, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, Quartz, ::testing::Values(short(16), short(32)),
                         [](const auto& p) { return "d" + std::to_string(p.param); });

struct ProportionalCase {
    const char* name;
    bool noEnlarge;
    bool fit;
    CGRect expected;
};

TEST(QuartzGeometry, ProportionalRectTable) {
    const CGRect frame = CGRectMake(0, 0, 400, 400), content = CGRectMake(10, 10, 100, 50);
    const ProportionalCase cases[] = {
        {"no_enlarging", true, true, CGRectMake(150, 175, 100, 50)},
        {"no_enlarging_even_without_fit", true, false, CGRectMake(150, 175, 100, 50)},
        {"fit", false, true, CGRectMake(0, 100, 400, 200)},
        {"fill", false, false, CGRectMake(-200, 0, 800, 400)},
    };
    for (const auto& c : cases) {
        const CGRect got = CGProportionalRect(frame, content, c.noEnlarge, c.fit);
        EXPECT_FLOAT_EQ(got.origin.x, c.expected.origin.x) << c.name;
        EXPECT_FLOAT_EQ(got.origin.y, c.expected.origin.y) << c.name;
        EXPECT_FLOAT_EQ(got.size.width, c.expected.size.width) << c.name;
        EXPECT_FLOAT_EQ(got.size.height, c.expected.size.height) << c.name;
    }
    // Content without a size is centred as it is, never scaled to infinite edges.
    const CGRect flat = CGProportionalRect(frame, CGRectMake(0, 0, 100, 0), false, true);
    EXPECT_FLOAT_EQ(flat.size.width, 100);
    EXPECT_FLOAT_EQ(flat.size.height, 0);
    EXPECT_FLOAT_EQ(flat.origin.x, 150);
    EXPECT_FLOAT_EQ(flat.origin.y, 200);
    // A frame smaller than the content shrinks it even with no-enlarging.
    const CGRect small = CGProportionalRect(CGRectMake(0, 0, 50, 50), content, true, true);
    EXPECT_FLOAT_EQ(small.size.width, 50);
    EXPECT_FLOAT_EQ(small.size.height, 25);
}

struct ColourCase {
    const char* name;
    SInt32 penMode;
    unsigned short blendRed;
    float alpha;
};

TEST(QuartzFront, BlendModeTakesAlphaFromTheBlendRed) {
    const ColourCase cases[] = {
        {"blend", 32, 57344, 57344.0f / 65535.0f},
        {"copy_ignores_blend", 8, 57344, 1},
        {"blend_zero", 32, 0, 0},
    };
    for (const auto& c : cases) {
        QD2QuartzParam p{};
        p.foreColor = RGBColor{65535, 32768, 0};
        p.blendColor = RGBColor{c.blendRed, 0, 0};
        p.penMode = c.penMode;
        const QuartzColor k = QD2QuartzColor(p);
        EXPECT_FLOAT_EQ(k.a, c.alpha) << c.name;
        EXPECT_FLOAT_EQ(k.r, 1) << c.name;
        EXPECT_FLOAT_EQ(k.g, 32768.0f / 65535.0f) << c.name;
    }
}

TEST(QuartzFront, DashFlagIsTheFirstPatternByteUnlessSolid) {
    TestWorld w(32, kBounds);
    const Pattern dashed{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    const Pattern solid{{0xFF, 0, 0, 0, 0, 0, 0, 0}};
    QD2QuartzParam p{};
    PenPat(&dashed);
    GetQD2QuartzParam(w.world(), &p);
    EXPECT_EQ(p.dash, 0xAA);
    PenPat(&solid);
    GetQD2QuartzParam(w.world(), &p);
    EXPECT_EQ(p.dash, 0);
}

TEST(QuartzGeometry, QuickDrawArcsRunClockwiseFromTwelve) {
    // A quarter arc from 12 o'clock clockwise fills the top-right quadrant only.
    std::vector<std::uint8_t> px(20 * 20 * 4, 0);
    vImage_Buffer b{px.data(), 20, 20, 80};
    CGContextRef c = vImageContext(&b);
    ASSERT_NE(c, nullptr);
    CGContextSetShouldAntialias(c, false);
    CGContextFillArc(c, CGRectMake(0, 0, 20, 20), 0, 90);
    auto alphaAt = [&](int x, int row) { return px[std::size_t(row * 80 + x * 4)]; };
    EXPECT_EQ(alphaAt(14, 5), 255); // top right
    EXPECT_EQ(alphaAt(5, 5), 0);    // top left
    EXPECT_EQ(alphaAt(14, 14), 0);  // bottom right
    EXPECT_EQ(alphaAt(5, 14), 0);   // bottom left
    CGContextRelease(c);
}

} // namespace
