// Pixel tests of the rasteriser on small worlds of both depths, including worlds whose bounds do
// not start at 0,0 (local coordinates must reach the right memory).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/tests/qd_test_world.h"

using q7n::test::inRect;
using q7n::test::TestWorld;

namespace {

// One world to run the tests on. Rect lists top, left, bottom, right, so {5, 7, 37, 47} is 32 rows
// by 40 columns whose first pixel is h 7, v 5.
struct WorldCase {
    short depth;
    Rect bounds;
};

// Each test runs once per WorldCase on a world of its own, so pen, clip and colours changed by one
// test do not reach the next. The drawing calls name no destination: they act on the current port,
// which therefore has to be this world while a test draws.
class QDDraw : public ::testing::TestWithParam<WorldCase> {
protected:
    // A failed ASSERT here makes googletest skip the test body, so a world that could not be made
    // is never drawn into. The erase gives the known white ground that the pixel counts below
    // start from.
    void SetUp() override {
        w_ = std::make_unique<TestWorld>(GetParam().depth, GetParam().bounds);
        ASSERT_TRUE(w_->ok());
        Rect all = GetParam().bounds;
        EraseRect(&all);
    }
    // A rectangle given relative to the world's top-left corner.
    Rect at(short left, short top, short right, short bottom) const {
        // The arguments come as left, top, right, bottom but Rect stores top first, so they are
        // reordered here. With bounds {5, 7, 37, 47}, at(3, 4, 17, 12) becomes top 9, left 10,
        // bottom 17, right 24. The casts are needed because short sums are int and braces refuse
        // the narrowing.
        const Rect& b = GetParam().bounds;
        return Rect{short(b.top + top), short(b.left + left), short(b.top + bottom), short(b.left + right)};
    }
    TestWorld& w() { return *w_; }

    // Empty until SetUp has run; w() dereferences it without a check.
    std::unique_ptr<TestWorld> w_;
};

TEST_P(QDDraw, NewWorldStartsWithWhiteBackAfterErase) {
    EXPECT_EQ(w().count(w().white()), (GetParam().bounds.right - GetParam().bounds.left) *
                                          (GetParam().bounds.bottom - GetParam().bounds.top));
}

// Right and bottom are exclusive: this rectangle is 14 columns by 8 rows, 112 pixels. Comparing
// the whole world, not only the rectangle, also catches paint that lands one row or column too
// far.
TEST_P(QDDraw, PaintRectCoversExactlyItsPixels) {
    Rect r = at(3, 4, 17, 12);
    PaintRect(&r);
    w().forEach([&](int h, int v) {
        EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? w().black() : w().white()) << h << "," << v;
    });
}

// The pen hangs inward from all four sides, so the frame is the rectangle less the same rectangle
// inset by the pen size: 20 by 14 less 16 by 10, which is 120 pixels.
TEST_P(QDDraw, FrameRectWithPenTwoLiesInsideItsRect) {
    Rect r = at(5, 6, 25, 20);
    PenSize(2, 2);
    FrameRect(&r);
    Rect inner = r;
    InsetRect(&inner, 2, 2);
    w().forEach([&](int h, int v) {
        bool frame = inRect(h, v, r) && !inRect(h, v, inner);
        EXPECT_EQ(w().px(h, v), frame ? w().black() : w().white()) << h << "," << v;
    });
}

// The rectangle is 3 columns wide while two sides of a 2-wide pen want 4. The sides overlap, no
// interior is left, and the frame must equal the filled rectangle without spilling over its edges.
TEST_P(QDDraw, FrameRectWiderPenFillsSmallRect) {
    Rect r = at(5, 6, 8, 30);
    PenSize(2, 2);
    FrameRect(&r);
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? w().black() : w().white()); });
}

// The world is first painted black, so a wrong erase to white cannot pass for untouched ground.
// Full red is 0xFFFF0000 at 32 bits, with the alpha byte set, and 31 << 10 = 0x7C00 at 16 bits,
// where a channel has five bits.
TEST_P(QDDraw, EraseRectPaintsBackColour) {
    Rect all = GetParam().bounds;
    PaintRect(&all);
    RGBColor red{0xFFFF, 0, 0};
    RGBBackColor(&red);
    Rect r = at(2, 2, 10, 9);
    EraseRect(&r);
    std::uint32_t redPx = w().depth() == 32 ? 0xFFFF0000u : 0x7C00u;
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? redPx : w().black()); });
}

TEST_P(QDDraw, InvertRectTwiceRestoresEveryPixel) {
    // A background of many different values, alpha and spare bit included.
    std::uint32_t seed = 12345;
    // The unsigned multiplication wraps by definition, so the sequence is the same on every run.
    // At 16 bits the middle bits of the seed are taken, which also sets the top, unused bit in
    // some pixels.
    w().forEach([&](int h, int v) {
        seed = seed * 1103515245u + 12345u;
        w().setPx(h, v, w().depth() == 32 ? seed : (seed >> 8) & 0xFFFF);
    });
    // The saved pixels are matched by a running index alone, so this relies on forEach visiting
    // the pixels in the same order on each walk.
    std::vector<std::uint32_t> before;
    w().forEach([&](int h, int v) { before.push_back(w().px(h, v)); });
    Rect r = at(1, 2, 30, 25);
    InvertRect(&r);
    std::size_t i = 0;
    w().forEach([&](int h, int v) {
        // Inverting flips the colour bits only. Alpha and the spare top bit of a 16-bit pixel must
        // survive: 0x8001 becomes 0xFFFE, with its top bit still set.
        std::uint32_t colour = w().depth() == 32 ? 0x00FFFFFFu : 0x7FFFu;
        EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? (before[i] ^ colour) : before[i]);
        ++i;
    });
    InvertRect(&r);
    i = 0;
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), before[i++]); });
}

// Black in patXor flips what lies below: white turns black on the first paint and white again on
// the second. The final count covers the whole world, so a stray pixel outside the rectangle fails
// it too.
TEST_P(QDDraw, PatXorPenModeTogglesAndRestores) {
    Rect r = at(4, 4, 20, 14);
    PenMode(patXor);
    PaintRect(&r);
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? w().black() : w().white()); });
    PaintRect(&r);
    EXPECT_EQ(w().count(w().white()), (GetParam().bounds.right - GetParam().bounds.left) *
                                          (GetParam().bounds.bottom - GetParam().bounds.top));
}

TEST_P(QDDraw, GrayPatternAlternatesFromTheMapsTopLeft) {
    Rect r = at(3, 5, 19, 17);
    FillRect(&r, &kQDGray);
    const Rect& b = GetParam().bounds;
    w().forEach([&](int h, int v) {
        if (!inRect(h, v, r)) {
            EXPECT_EQ(w().px(h, v), w().white());
            return;
        }
        // Offsets are taken from the world's corner, not from the rectangle or from 0,0. The
        // rectangle's first pixel lies at offset 3,5, an even sum, so it is black; its right
        // neighbour has the sum 9 and is white.
        bool fore = ((h - b.left) + (v - b.top)) % 2 == 0;
        EXPECT_EQ(w().px(h, v), fore ? w().black() : w().white()) << h << "," << v;
    });
}

TEST_P(QDDraw, ClipRectLimitsEveryDrawingCall) {
    Rect clip = at(10, 8, 20, 16);
    ClipRect(&clip);
    // Far larger than the world, so that the clip and not the shape decides where paint lands. The
    // first call already blackens the whole clip; the oval and the line after it can therefore
    // only show an error by marking a pixel outside.
    Rect big{-32000, -32000, 32000, 32000};
    PaintRect(&big);
    PaintOval(&big);
    MoveTo(short(GetParam().bounds.left), short(GetParam().bounds.top));
    PenSize(5, 5);
    LineTo(short(GetParam().bounds.right), short(GetParam().bounds.bottom));
    w().forEach([&](int h, int v) {
        if (!inRect(h, v, clip)) {
            EXPECT_EQ(w().px(h, v), w().white()) << h << "," << v;
        }
    });
    // Opposite corners of the clip prove that drawing reaches its edges. The last pixel is at
    // right - 1, bottom - 1, as the far edges are exclusive.
    EXPECT_EQ(w().px(clip.left, clip.top), w().black());
    EXPECT_EQ(w().px(clip.right - 1, clip.bottom - 1), w().black());
}

TEST_P(QDDraw, OvalIsSymmetricAndInsideItsRect) {
    // An odd width, a nearly world-high circle, and a sliver 3 columns by 1 row, where a curve has
    // almost no room and rounding could leave nothing painted.
    for (Rect r : {at(2, 3, 23, 17), at(1, 1, 31, 31), at(6, 6, 9, 7)}) {
        Rect all = GetParam().bounds;
        EraseRect(&all);
        PaintOval(&r);
        int painted = 0;
        w().forEach([&](int h, int v) {
            if (w().px(h, v) != w().black()) return;
            ++painted;
            EXPECT_TRUE(inRect(h, v, r)) << h << "," << v;
            // The mirror of a pixel in a half-open range: for left 2 and right 23, column 2 pairs
            // with 22 and column 12 with itself. Without the - 1 the partner of the first column
            // would lie outside the rectangle.
            int mh = r.left + r.right - 1 - h, mv = r.top + r.bottom - 1 - v;
            EXPECT_EQ(w().px(mh, v), w().black()) << "mirror h of " << h << "," << v;
            EXPECT_EQ(w().px(h, mv), w().black()) << "mirror v of " << h << "," << v;
        });
        // The checks in the walk run only for black pixels, so an oval that painted nothing would
        // pass them all. This count rules that out.
        EXPECT_GT(painted, 0);
        // The oval touches the middle of each side of its rectangle.
        EXPECT_EQ(w().px((r.left + r.right) / 2, r.top), w().black());
        EXPECT_EQ(w().px(r.left, (r.top + r.bottom) / 2), w().black());
        // And leaves the corners.
        if (r.right - r.left > 4) {
            // Skipped for the sliver: at 3 by 1 its rounded shape may well take in the corner
            // pixels.
            EXPECT_EQ(w().px(r.left, r.top), w().white());
        }
    }
}

TEST_P(QDDraw, FrameOvalIsARingOfThePaintedOval) {
    Rect r = at(2, 2, 30, 22);
    PenSize(2, 2);
    FrameOval(&r);
    Rect inner = r;
    InsetRect(&inner, 2, 2);
    // The frame lies in the oval and leaves its centre.
    EXPECT_EQ(w().px((r.left + r.right) / 2, (r.top + r.bottom) / 2), w().white());
    // Down the middle column the ring is as thick as the pen: rows top and top + 1 are black, and
    // top + 2 is already the hollow.
    EXPECT_EQ(w().px((r.left + r.right) / 2, r.top), w().black());
    EXPECT_EQ(w().px((r.left + r.right) / 2, r.top + 1), w().black());
    EXPECT_EQ(w().px((r.left + r.right) / 2, r.top + 2), w().white());
    w().forEach([&](int h, int v) {
        if (w().px(h, v) == w().black()) {
            EXPECT_TRUE(inRect(h, v, r));
        }
    });
}

// The pen hangs right and down from its point, so a line ending at 14,6 also covers columns 14 to
// 16 and rows 6 to 7. The segments are horizontal, vertical, diagonal, and a shallow one drawn
// right to left, which exercises a negative step.
TEST_P(QDDraw, LineWithPenThreeByTwoPaintsThePenSweep) {
    const Rect& b = GetParam().bounds;
    PenSize(3, 2);
    struct Seg {
        int h0, v0, h1, v1;
    };
    for (Seg s : {Seg{2, 6, 14, 6}, Seg{4, 3, 4, 20}, Seg{2, 2, 12, 12}, Seg{20, 4, 8, 10}}) {
        Rect all = b;
        EraseRect(&all);
        MoveTo(short(b.left + s.h0), short(b.top + s.v0));
        LineTo(short(b.left + s.h1), short(b.top + s.v1));
        Point pen;
        GetPen(&pen);
        EXPECT_EQ(pen.h, b.left + s.h1);
        EXPECT_EQ(pen.v, b.top + s.v1);
        // The pen rectangle at both ends is painted; every painted pixel belongs to the pen
        // rectangle of some point of the segment's bounding box path.
        for (auto [h, v] : {std::pair{s.h0, s.v0}, std::pair{s.h1, s.v1}})
            for (int dv = 0; dv < 2; ++dv)
                for (int dh = 0; dh < 3; ++dh)
                    EXPECT_EQ(w().px(b.left + h + dh, b.top + v + dv), w().black());
        // The upper limits are exclusive and include the pen's size. For the horizontal segment
        // the columns run from 2 up to 17, so its exact count further down is 15 * 2 = 30 pixels.
        int minH = std::min(s.h0, s.h1), maxH = std::max(s.h0, s.h1) + 3;
        int minV = std::min(s.v0, s.v1), maxV = std::max(s.v0, s.v1) + 2;
        w().forEach([&](int h, int v) {
            if (w().px(h, v) != w().black()) return;
            EXPECT_TRUE(h - b.left >= minH && h - b.left < maxH && v - b.top >= minV && v - b.top < maxV);
        });
        if (std::abs(s.h1 - s.h0) == std::abs(s.v1 - s.v0)) {
            // A 45-degree line visits (h0 + i, v0 + i): exactly the union of those pen rectangles.
            int n = std::abs(s.h1 - s.h0), sh = s.h1 > s.h0 ? 1 : -1, sv = s.v1 > s.v0 ? 1 : -1;
            // Rebuilds the line by brute force. From 2,2 to 12,12 the pen stands at 11 points,
            // both ends included, and a pixel must be black exactly when one of those 3 by 2
            // rectangles holds it.
            w().forEach([&](int h, int v) {
                bool swept = false;
                for (int i = 0; i <= n && !swept; ++i) {
                    int ph = b.left + s.h0 + i * sh, pv = b.top + s.v0 + i * sv;
                    swept = h >= ph && h < ph + 3 && v >= pv && v < pv + 2;
                }
                EXPECT_EQ(w().px(h, v), swept ? w().black() : w().white()) << h << "," << v;
            });
        }
        if (s.v0 == s.v1) {
            // A horizontal line is exactly the swept rectangle.
            EXPECT_EQ(w().count(w().black()), (maxH - minH) * 2);
        }
    }
}

// Hiding the pen suppresses the pixels but not the movement, so LineTo must still leave the pen at
// its end point. HidePen and ShowPen have to be paired, as QuickDraw counts them.
TEST_P(QDDraw, HiddenPenDrawsNothingButMoves) {
    HidePen();
    Rect r = at(2, 2, 12, 12);
    PaintRect(&r);
    FrameRect(&r);
    MoveTo(short(r.left), short(r.top));
    LineTo(short(r.right), short(r.bottom));
    ShowPen();
    EXPECT_EQ(w().count(w().black()), 0);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, r.right);
}

// Angles are in degrees, with 0 pointing up and positive ones turning clockwise, so 0 to 90 is the
// upper right quadrant. A quarter of a circle of radius 10 holds about 78 pixels, which leaves the
// limit of 50 room for rounding at the edges.
TEST_P(QDDraw, ArcCoversOnlyItsQuadrant) {
    Rect r = at(4, 4, 24, 24);
    PaintArc(&r, 0, 90);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    int painted = 0;
    w().forEach([&](int h, int v) {
        if (w().px(h, v) != w().black()) return;
        ++painted;
        EXPECT_GE(h, cx);
        EXPECT_LT(v, cy);
    });
    EXPECT_GT(painted, 50);
    // A negative arc turns the other way: 0 to -90 is the upper left quadrant.
    EraseRect(&r);
    PaintArc(&r, 0, -90);
    w().forEach([&](int h, int v) {
        if (w().px(h, v) == w().black()) {
            EXPECT_LT(h, cx);
        }
    });
}

TEST_P(QDDraw, RectangularPolygonPaintsItsRectangle) {
    Rect r = at(3, 4, 15, 11);
    // From OpenPoly to ClosePoly the line calls add points instead of painting. The handle belongs
    // to the caller and is released by KillPoly at the end.
    PolyHandle poly = OpenPoly();
    ASSERT_NE(poly, nullptr);
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
    LineTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    LineTo(r.left, r.top);
    ClosePoly();
    EXPECT_EQ(w().count(w().black()), 0) << "lines are recorded, not drawn, while a polygon is open";
    // The box spans the recorded points alone, with no allowance for the pen's size. Painting then
    // leaves out the right and bottom edges, just as PaintRect does.
    EXPECT_TRUE(EqualRect(&(**poly).polyBBox, &r));
    PaintPoly(poly);
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? w().black() : w().white()); });
    KillPoly(poly);
}

// Only two sides are drawn; the third, from the bottom left back to the start, is left for the
// polygon fill to close.
TEST_P(QDDraw, TrianglePolygonStaysInsideItsBox) {
    PolyHandle poly = OpenPoly();
    Rect box = at(2, 2, 22, 18);
    MoveTo(box.left, box.top);
    LineTo(box.right, box.bottom);
    LineTo(box.left, box.bottom);
    ClosePoly();
    PaintPoly(poly);
    int painted = 0;
    w().forEach([&](int h, int v) {
        if (w().px(h, v) != w().black()) return;
        ++painted;
        EXPECT_TRUE(inRect(h, v, box));
        // Below the diagonal from top-left to bottom-right.
        EXPECT_GE((v - box.top) * (box.right - box.left), (h - box.left) * (box.bottom - box.top));
    });
    // Half of the 20 by 16 box is 160 pixels; 30 are allowed for how the diagonal is rounded, so
    // more than 130 must be painted.
    EXPECT_GT(painted, (box.right - box.left) * (box.bottom - box.top) / 2 - 30);
    KillPoly(poly);
}

TEST_P(QDDraw, RegionDrawingMatchesRectangleDrawing) {
    Rect r = at(4, 5, 26, 19);
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &r);
    // Unequal pen sides make a swap of width and height visible: the frame's upright sides are 2
    // pixels thick and its level ones 3. The pen size stays set, so FrameRect below draws with the
    // same pen.
    PenSize(2, 3);
    FrameRgn(rgn);
    std::vector<std::uint32_t> viaRgn;
    w().forEach([&](int h, int v) { viaRgn.push_back(w().px(h, v)); });
    Rect all = GetParam().bounds;
    EraseRect(&all);
    FrameRect(&r);
    std::size_t i = 0;
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), viaRgn[i++]) << h << "," << v; });
    EraseRect(&all);
    PaintRgn(rgn);
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), inRect(h, v, r) ? w().black() : w().white()); });
    InvertRgn(rgn);
    EXPECT_EQ(w().count(w().black()), 0);
    DisposeRgn(rgn);
}

TEST_P(QDDraw, RegionRecordedFromAFrame) {
    Rect r = at(3, 6, 21, 14);
    OpenRgn();
    FrameRect(&r);
    // The region may be made after the drawing: recording goes on inside the port, and CloseRgn
    // puts the result into the handle it is given. It also ends the recording, so that later calls
    // paint again.
    RgnHandle rgn = NewRgn();
    CloseRgn(rgn);
    EXPECT_EQ(w().count(w().black()), 0) << "frames are recorded, not drawn, while a region is open";
    Rect b{};
    GetRegionBounds(rgn, &b);
    EXPECT_TRUE(EqualRect(&b, &r));
    // Point lists v before h, hence top before left. The top-left point belongs to the region and
    // the bottom-right one does not, the same half-open rule as for a Rect.
    EXPECT_TRUE(PtInRgn(Point{r.top, r.left}, rgn));
    EXPECT_FALSE(PtInRgn(Point{r.bottom, r.right}, rgn));
    // The pen is visible again.
    PaintRect(&r);
    EXPECT_EQ(w().px(r.left, r.top), w().black());
    DisposeRgn(rgn);
}

TEST_P(QDDraw, OvalRegionRecordedPaintsAsTheOvalAndClipsLikeIt) {
    Rect r = at(3, 2, 26, 19);
    OpenRgn();
    FrameOval(&r);
    RgnHandle rgn = NewRgn();
    CloseRgn(rgn);
    PaintOval(&r);
    std::vector<std::uint32_t> oval;
    w().forEach([&](int h, int v) { oval.push_back(w().px(h, v)); });
    Rect all = GetParam().bounds;
    EraseRect(&all);
    PaintRgn(rgn);
    std::size_t i = 0;
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), oval[i++]) << h << "," << v; });
    // The same region as the clip: painting everything gives the oval again.
    EraseRect(&all);
    SetClip(rgn);
    PaintRect(&all);
    i = 0;
    w().forEach([&](int h, int v) { EXPECT_EQ(w().px(h, v), oval[i++]) << h << "," << v; });
    // Its frame lies in the oval and leaves the centre.
    Rect wide{-32767, -32767, 32767, 32767};
    // The clip must be opened before the frame is drawn. With the oval still as the clip, a frame
    // spilling outside it would be cut away and the check below could not notice.
    ClipRect(&wide);
    EraseRect(&all);
    PenSize(2, 2);
    FrameRgn(rgn);
    i = 0;
    w().forEach([&](int h, int v) {
        if (w().px(h, v) == w().black()) {
            EXPECT_EQ(oval[i], w().black());
        }
        ++i;
    });
    EXPECT_EQ(w().px((r.left + r.right) / 2, (r.top + r.bottom) / 2), w().white());
    EXPECT_EQ(w().px((r.left + r.right) / 2, r.top + 1), w().black());
    DisposeRgn(rgn);
}

TEST_P(QDDraw, PixelPatternRepeatsItsPixels) {
    PixPatHandle pp = NewPixPat();
    ASSERT_NE(pp, nullptr);
    // Columns alternate pure red and pure blue.
    auto* data = reinterpret_cast<std::uint8_t*>(*(**pp).patData);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = data + y * 32 + x * 4;
            p[0] = 0xFF;
            p[1] = x % 2 == 0 ? 0xFF : 0;
            p[2] = 0;
            p[3] = x % 2 == 0 ? 0 : 0xFF;
        }
    Rect r = at(1, 1, 18, 9);
    FillCRect(&r, pp);
    std::uint32_t red = w().depth() == 32 ? 0xFFFF0000u : 0x7C00u;
    std::uint32_t blue = w().depth() == 32 ? 0xFF0000FFu : 0x001Fu;
    const Rect& b = GetParam().bounds;
    w().forEach([&](int h, int v) {
        if (!inRect(h, v, r)) return;
        // Columns are counted from the world's left edge, not from the rectangle. The rectangle
        // starts at offset 1, so its first column is blue; a pattern that restarted with each
        // shape would begin with red.
        EXPECT_EQ(w().px(h, v), (h - b.left) % 2 == 0 ? red : blue) << h << "," << v;
    });
    DisposePixPat(pp);
}

TEST_P(QDDraw, ArithmeticModesWorkPerChannel) {
    RGBColor grey{0x8000, 0x8000, 0x8000};
    RGBColor dark{0x2000, 0x9000, 0x2000};
    Rect r = at(2, 2, 6, 6);
    RGBForeColor(&dark);
    PaintRect(&r);
    RGBForeColor(&grey);
    // The larger value is chosen for each channel by itself: red and blue come from the grey,
    // 0x8000, but green stays 0x9000 from the pixel below. A mode that picked one whole colour
    // would fail on green.
    PenMode(adMax);
    PaintRect(&r);
    RGBColor got{};
    GetCPixel(r.left, r.top, &got);
    // Only the top five bits are compared, as that is all a 16-bit pixel keeps of a channel.
    // 0x8000 >> 11 is 0x10 and 0x9000 >> 11 is 0x12 at either depth.
    EXPECT_EQ(got.red >> 11, 0x10);
    EXPECT_EQ(got.green >> 11, 0x12);
    EXPECT_EQ(got.blue >> 11, 0x10);
    RGBForeColor(&dark);
    // Works on the result of the previous step: red and blue drop from 0x8000 to 0x2000, which is
    // 0x04 after the shift, while green is 0x9000 on both sides and stays.
    PenMode(adMin);
    PaintRect(&r);
    GetCPixel(r.left, r.top, &got);
    EXPECT_EQ(got.red >> 11, 0x04);
    EXPECT_EQ(got.green >> 11, 0x12);
    EXPECT_EQ(got.blue >> 11, 0x04);
}

TEST_P(QDDraw, RoundRectLiesInsideItsRectWithCutCorners) {
    Rect r = at(2, 2, 30, 20);
    PaintRoundRect(&r, 10, 8);
    EXPECT_EQ(w().px(r.left, r.top), w().white());
    EXPECT_EQ(w().px(r.right - 1, r.bottom - 1), w().white());
    EXPECT_EQ(w().px(r.left, (r.top + r.bottom) / 2), w().black());
    EXPECT_EQ(w().px((r.left + r.right) / 2, r.top), w().black());
    w().forEach([&](int h, int v) {
        if (w().px(h, v) == w().black()) {
            EXPECT_TRUE(inRect(h, v, r));
            EXPECT_EQ(w().px(r.left + r.right - 1 - h, v), w().black());
        }
    });
}

TEST_P(QDDraw, DrawingFarOutsideThePixelsIsHarmless) {
    // The rectangle is 65534 units wide and high, more than a short can hold, so sizes computed in
    // 16 bits would wrap. The filled round rectangle spans the whole pixel map, which is why all
    // 1280 pixels must end up black.
    Rect huge{-32767, -32767, 32767, 32767};
    SetPortBounds(w().world(), &huge);
    PenSize(40, 40);
    MoveTo(-32000, -32000);
    LineTo(32000, 32000);
    FrameOval(&huge);
    PaintRoundRect(&huge, 100, 100);
    // Everything inside the pixel map was painted; nothing outside it could be.
    EXPECT_EQ(w().count(w().black()), (GetParam().bounds.right - GetParam().bounds.left) *
                                          (GetParam().bounds.bottom - GetParam().bounds.top));
}

TEST_P(QDDraw, TextDrawsWithTheForeColourAndAdvancesThePen) {
    const Rect& b = GetParam().bounds;
    TextSize(12);
    FontInfo fi{};
    GetFontInfo(&fi);
    EXPECT_GT(fi.ascent, 5);
    EXPECT_GT(fi.descent, 0);
    // A Pascal string: the first byte is the length, here 2, and the text follows it. The closing
    // zero that C++ adds is not part of it.
    const unsigned char text[] = "\x02HI";
    short width = StringWidth(text);
    EXPECT_GT(width, 8);
    MoveTo(short(b.left + 2), short(b.top + 20));
    DrawString(text);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, b.left + 2 + width);
    int inked = 0;
    w().forEach([&](int h, int v) {
        if (w().px(h, v) != w().black()) return;
        ++inked;
        // The pen's v is the baseline. Ink may rise by ascent above it and reach down to, but not
        // including, baseline + descent.
        EXPECT_GE(v, b.top + 20 - fi.ascent);
        EXPECT_LT(v, b.top + 20 + fi.descent);
    });
    EXPECT_GT(inked, 10);
    // Invalid UTF-8 is measured and drawn without complaint.
    const unsigned char bad[] = "\x03\xFF\xC3\x28";
    EXPECT_GT(StringWidth(bad), 0);
    DrawString(bad);
}

// A ragged region (holes, single pixels, rows that change on every line) painted through a
// ragged clip: exactly the pixels in both, also where the clip changes between rows the region
// keeps; then erased through the same clip, which leaves exactly the black outside it.
TEST_P(QDDraw, RaggedRegionPaintsThroughARaggedClipExactly) {
    const Rect& b = GetParam().bounds;
    // Builds a region from a seed, taken by value so that each call starts its own sequence. Rows
    // and spans run slightly past the world on all sides, so the world's edges cut through them.
    auto ragged = [&](unsigned seed, int gapMax, int runMax) {
        std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
        for (int v = b.top - 2; v < b.bottom + 2; ++v) {
            std::vector<q7n::rgn::Span> spans;
            int h = b.left - 3;
            while (h < b.right + 3) {
                seed = seed * 1103515245u + 12345u;
                // With gapMax 4 and runMax 6 a gap of 0 to 3 columns is followed by a run of 1 to
                // 6. The next search starts at h1 + 1, so spans in a row come out in ascending
                // order and never touch.
                const int h0 = h + int((seed >> 16) % unsigned(gapMax)),
                          h1 = h0 + 1 + int((seed >> 8) % unsigned(runMax));
                spans.push_back({short(h0), short(h1)});
                h = h1 + 1;
            }
            rows.emplace_back(short(v), std::move(spans));
        }
        RgnHandle g = NewRgn();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the handle.
        EXPECT_EQ(q7n::rgn::setFromRows(g, rows), noErr);
        return g;
    };
    RgnHandle shape = ragged(3, 4, 6), clip = ragged(11, 3, 9);
    SetClip(clip);
    PaintRgn(shape);
    w().forEach([&](int h, int v) {
        // The expected value comes from asking both regions about the single point, a route that
        // does not go through the drawing calls under test.
        const Point p{short(v), short(h)};
        const bool in = PtInRgn(p, shape) && PtInRgn(p, clip);
        EXPECT_EQ(w().px(h, v), in ? w().black() : w().white()) << h << "," << v;
    });
    // The ragged clip is lifted so that the whole world can be blackened, then set again for the
    // erase. Otherwise the pixels outside the clip would still be white and would show nothing.
    Rect wide{-32767, -32767, 32767, 32767};
    ClipRect(&wide);
    Rect all = b;
    PaintRect(&all);
    SetClip(clip);
    EraseRect(&all);
    w().forEach([&](int h, int v) {
        const bool in = PtInRgn(Point{short(v), short(h)}, clip);
        EXPECT_EQ(w().px(h, v), in ? w().white() : w().black()) << h << "," << v;
    });
    ClipRect(&wide);
    DisposeRgn(shape);
    DisposeRgn(clip);
}

// A dot (a line from a point to itself) paints exactly its pen rectangle, cut to the world's edges
// and to the clip, whether the clip is a rectangle or ragged; in copy and in xor over a board
// already drawn on.
TEST_P(QDDraw, ADotPaintsExactlyItsPenRectangleCutToTheWorldAndTheClip) {
    const Rect& b = GetParam().bounds;
    const short width = short(b.right - b.left), height = short(b.bottom - b.top);
    RgnHandle ragged = NewRgn();
    {
        // Three spans a row, shifting from line to line. Row 4 covers columns 1 to 3, column 6,
        // and 9 up to the last two columns. The first span ends at 5 at most, so the spans stay
        // ordered and apart.
        std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
        for (int v = 0; v < height; ++v)
            rows.emplace_back(short(b.top + v),
                              std::vector<q7n::rgn::Span>{{short(b.left + v % 3), short(b.left + 3 + v % 3)},
                                                          {short(b.left + 6), short(b.left + 7)},
                                                          {short(b.left + 9 + v % 2), short(b.right - 2)}});
        ASSERT_EQ(q7n::rgn::setFromRows(ragged, rows), noErr);
    }
    RgnHandle rect = NewRgn();
    const Rect clipRect = at(3, 2, 12, 9);
    RectRgn(rect, &clipRect);
    RgnHandle wide = NewRgn();
    SetRectRgn(wide, -32767, -32767, 32767, 32767);
    struct Clip {
        const char* name;
        RgnHandle rgn;
    };
    const Clip clips[] = {{"wide", wide}, {"rectangle", rect}, {"ragged", ragged}};
    struct Dot {
        int h, v; // from the world's top-left corner
        short penH, penV;
    };
    // Positions may be negative or past the world. The last dot covers columns 10 to 15 and rows 7
    // to 10, of which the rectangular clip, ending at 12 and 9, lets only 2 by 2 pixels through.
    const Dot dots[] = {{5, 4, 1, 1},
                        {5, 4, 3, 2},
                        {-1, -1, 3, 3}, // hangs over the top-left corner
                        {width - 2, height - 1, 4, 3},
                        {0, 6, 2, 5},
                        {width + 3, 4, 2, 2}, // wholly outside
                        {10, 7, 6, 4}};
    for (short mode : {patCopy, patXor})
        for (const Clip& c : clips)
            for (const Dot& d : dots) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << c.name << " clip, dot " << d.h
                                                  << "," << d.v << " pen " << d.penH << "x" << d.penV);
                Rect all = b;
                // The previous round leaves its own clip and mode behind. Both must be reset
                // first, or the erase would miss pixels outside that clip and the stripes would be
                // xored instead of copied.
                SetClip(wide);
                PenMode(patCopy);
                EraseRect(&all);
                // A drawing already there: every third column black.
                for (short h = b.left; h < b.right; h = short(h + 3)) {
                    MoveTo(h, b.top);
                    LineTo(h, short(b.bottom - 1));
                }
                std::vector<std::uint32_t> before;
                w().forEach([&](int h, int v) { before.push_back(w().px(h, v)); });
                SetClip(c.rgn);
                PenMode(mode);
                PenSize(d.penH, d.penV);
                const Point spot{short(b.top + d.v), short(b.left + d.h)};
                MoveTo(spot.h, spot.v);
                LineTo(spot.h, spot.v);
                // Back to one pixel, so that the stripes of the next round are again a single
                // column wide.
                PenSize(1, 1);
                const Rect pen{spot.v, spot.h, short(spot.v + d.penV), short(spot.h + d.penH)};
                std::size_t i = 0;
                w().forEach([&](int h, int v) {
                    const std::uint32_t was = before[i++];
                    const bool painted = inRect(h, v, pen) && PtInRgn(Point{short(v), short(h)}, c.rgn);
                    // Outside the visible part of the pen the old pixel stays. Inside it, copy
                    // gives black, while xor turns a black stripe white and the white between
                    // stripes black. Pen parts beyond the world are simply not walked.
                    const std::uint32_t want = !painted             ? was
                                               : mode == patCopy    ? w().black()
                                               : was == w().black() ? w().white()
                                                                    : w().black();
                    EXPECT_EQ(w().px(h, v), want) << h << "," << v;
                });
            }
    SetClip(wide);
    DisposeRgn(ragged);
    DisposeRgn(rect);
    DisposeRgn(wide);
}

// New bounds in place: the record stays, the pixels both bounds cover stay, drawing reaches the
// whole new area and nothing outside it.
TEST_P(QDDraw, UpdateGWorldGivesNewBoundsKeepingTheRecordAndThePixels) {
    const Rect old = GetParam().bounds;
    Rect mark = at(2, 3, 12, 9);
    PaintRect(&mark);
    GWorldPtr world = w().world();
    // The helper's own walks know only the first bounds.
    auto each = [&](const Rect& r, const std::function<void(int, int)>& f) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) f(h, v);
    };
    // First larger than the original, then only 10 rows by 8 columns, so both growing and
    // shrinking are covered. The second pass starts from the enlarged world that the first one
    // left.
    for (const Rect& bounds : {Rect{old.top, old.left, short(old.bottom + 30), short(old.right + 50)},
                               Rect{old.top, old.left, short(old.top + 10), short(old.left + 8)}}) {
        // A copy is passed because the call may write to its argument; comparing it with world
        // afterwards shows that the record was not replaced. Depth 0 keeps the present depth.
        GWorldPtr same = world;
        ASSERT_EQ(UpdateGWorld(&same, 0, &bounds, nullptr, nullptr, 0), reallocPix);
        EXPECT_EQ(same, world);
        Rect portBounds{};
        GetPortBounds(world, &portBounds);
        EXPECT_TRUE(EqualRect(&portBounds, &bounds));
        EXPECT_TRUE(EqualRect(&(*GetGWorldPixMap(world))->bounds, &bounds));
        Rect kept{};
        SectRect(&old, &bounds, &kept);
        each(kept, [&](int h, int v) {
            EXPECT_EQ(w().px(h, v), inRect(h, v, mark) ? w().black() : w().white()) << h << "," << v;
        });
        // The world is still current and draws over all of its new bounds.
        EraseRect(&bounds);
        // A 4 by 4 square in the far corner proves that the new area is backed by pixels. After
        // the erase it is the only black, hence the count of 16.
        Rect corner{short(bounds.bottom - 4), short(bounds.right - 4), bounds.bottom, bounds.right};
        PaintRect(&corner);
        int black = 0;
        each(bounds, [&](int h, int v) { black += w().px(h, v) == w().black(); });
        EXPECT_EQ(black, 16);
        EXPECT_EQ(UpdateGWorld(&same, 0, &bounds, nullptr, nullptr, 0), 0u) << "unchanged bounds";
        // The erase removed the mark, so it is painted again for the next pass, which expects it
        // among the kept pixels.
        PaintRect(&mark);
    }
    // What it does not do changes nothing.
    const Rect bigger{old.top, old.left, short(old.bottom + 4), short(old.right + 4)};
    const Rect before = (*GetGWorldPixMap(world))->bounds;
    // Asking for another depth or for stretching is refused. The bounds are compared afterwards,
    // so a refusal that had already resized the map would be caught.
    EXPECT_EQ(UpdateGWorld(&world, short(w().depth() == 32 ? 16 : 32), &bigger, nullptr, nullptr, 0),
              gwFlagErr);
    EXPECT_EQ(UpdateGWorld(&world, 0, &bigger, nullptr, nullptr, stretchPix), gwFlagErr);
    EXPECT_TRUE(EqualRect(&(*GetGWorldPixMap(world))->bounds, &before));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, QDDraw,
    ::testing::Values(WorldCase{16, Rect{0, 0, 32, 40}}, WorldCase{32, Rect{0, 0, 32, 40}},
                      WorldCase{32, Rect{5, 7, 37, 47}}, WorldCase{16, Rect{-3, -9, 29, 31}}),
    [](const auto& p) {
        // Gives d16, d32, d32_offset and d16_offset. Names within a suite must be unique, so a
        // further 16- or 32-bit world with a nonzero top would need another suffix.
        return "d" + std::to_string(p.param.depth) + (p.param.bounds.top ? "_offset" : "");
    });

TEST(QDDrawOneBit, PaintAndInvertSetAndClearBits) {
    TestWorld w(1, Rect{0, 0, 10, 20});
    ASSERT_TRUE(w.ok());
    Rect all{0, 0, 10, 20};
    EraseRect(&all);
    EXPECT_EQ(w.count(1), 0);
    // Columns 3 to 12 start and end in the middle of a byte, so the neighbouring bits in both
    // bytes must be left alone.
    Rect r{2, 3, 6, 13};
    PaintRect(&r);
    w.forEach([&](int h, int v) { EXPECT_EQ(w.px(h, v), inRect(h, v, r) ? 1u : 0u); });
    InvertRect(&all);
    w.forEach([&](int h, int v) { EXPECT_EQ(w.px(h, v), inRect(h, v, r) ? 0u : 1u); });
}

TEST(QDDrawOneBit, UpdateGWorldKeepsTheBitsBothBoundsCover) {
    TestWorld w(1, Rect{0, 0, 10, 20});
    ASSERT_TRUE(w.ok());
    Rect all{0, 0, 10, 20};
    EraseRect(&all);
    Rect r{2, 3, 6, 13};
    PaintRect(&r);
    GWorldPtr world = w.world();
    // A row of 41 one-bit pixels takes at least 6 bytes where 20 pixels fit in 3. The old bits
    // therefore have to be carried over row by row, not as one block.
    const Rect grown{0, 0, 30, 41};
    ASSERT_EQ(UpdateGWorld(&world, 1, &grown, nullptr, nullptr, 0), reallocPix);
    EXPECT_EQ(world, w.world());
    w.forEach([&](int h, int v) { EXPECT_EQ(w.px(h, v), inRect(h, v, r) ? 1u : 0u); });
    // A world that draws into its caller's block cannot have it made anew.
    std::uint8_t bits[4 * 10] = {};
    GWorldPtr borrowed = nullptr;
    ASSERT_EQ(NewGWorldFromPtr(&borrowed, k1MonochromePixelFormat, &all, nullptr, nullptr, 0,
                               reinterpret_cast<Ptr>(bits), 4),
              noErr);
    EXPECT_EQ(UpdateGWorld(&borrowed, 0, &grown, nullptr, nullptr, 0), gwFlagErr);
    DisposeGWorld(borrowed);
}

TEST(QDDrawPort, NoCurrentPortOrNoPixelsDrawsNothing) {
    const q7n::qd::SavedGWorld saved;
    // With no current port these calls have nothing to draw into and must simply return; getting
    // past them is the whole check. The same holds for the new port before it is given a bitmap.
    SetGWorld(nullptr, nullptr);
    Rect r{0, 0, 10, 10};
    PaintRect(&r);
    FrameOval(&r);
    LineTo(5, 5);
    CGrafPtr port = CreateNewPort();
    ASSERT_NE(port, nullptr);
    SetPort(port);
    PaintRect(&r);
    // Given a bitmap, the port draws into it.
    std::uint8_t bits[4 * 10] = {};
    BitMap bm{reinterpret_cast<Ptr>(bits), 4, Rect{0, 0, 10, 32}};
    SetPortBits(&bm);
    // Row 1, columns 8 to 15. With 4 bytes a row and eight pixels a byte that is byte 1 * 4 + 8 /
    // 8 = 5, and its neighbours 4 and 6 must stay clear.
    Rect small{1, 8, 2, 16};
    PaintRect(&small);
    EXPECT_EQ(bits[4], 0x00);
    EXPECT_EQ(bits[5], 0xFF);
    EXPECT_EQ(bits[6], 0x00);
    // The port is taken out of use before it is disposed of, so the current port never refers to a
    // freed one.
    SetPort(nullptr);
    DisposePort(port);
}

} // namespace
