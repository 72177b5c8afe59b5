// The LED package's orientation on generated LED masks: white packages on black, turned by known
// angles, their edge pixels white with the chance of their coverage (the anti-aliasing noise of a
// thresholded camera picture). The median row and column, the tilt of the plain package and of
// the two variants, the terminal rectangles of the four-corner package, an empty mask, and
// packages at the picture's border with check rectangles reaching outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "checks/led/led_orientation.h"
#include "checks/led/led_settings.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

using led::ledAngleOf;
using led::LedMedian;
using led::ledMedianOf;
using led::ledTerminalRectangles;

// A 32-bit LED mask: black (alpha 255) with white packages drawn into it.
struct MaskWorld {
    GWorldPtr world = nullptr;
    Rect bounds{};
    std::mt19937 noise;

    explicit MaskWorld(Rect b, unsigned seed = 11) : bounds(b), noise(seed) {
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        for (int v = b.top; v < b.bottom; ++v)
            for (int h = b.left; h < b.right; ++h) put(h, v, false);
    }
    ~MaskWorld() { DisposeGWorld(world); }
    MaskWorld(const MaskWorld&) = delete;
    MaskWorld& operator=(const MaskWorld&) = delete;

    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(world), h, v); }
    void put(int h, int v, bool white) {
        UInt8* p = at(h, v);
        p[0] = 255, p[1] = p[2] = p[3] = white ? 255 : 0;
    }
    bool white(int h, int v) const {
        if (h < bounds.left || v < bounds.top || h >= bounds.right || v >= bounds.bottom) return false;
        const UInt8* p = at(h, v);
        return p[1] == 255 && p[2] == 255 && p[3] == 255;
    }
    // An exact block of whole pixels.
    void block(Rect r) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) put(h, v, true);
    }
    // A lump of light `height` rows deep on the package's top (or bottom) edge over the columns
    // [h0, h1).
    void lump(int h0, int h1, int height, bool top) {
        for (int h = h0; h < h1; ++h) {
            int edge = -1;
            for (int i = 0; i < bounds.bottom - bounds.top && edge < 0; ++i) {
                const int v = top ? bounds.top + i : bounds.bottom - 1 - i;
                if (white(h, v)) edge = v;
            }
            if (edge < 0) continue;
            for (int k = 1; k <= height; ++k) {
                const int v = top ? edge - k : edge + k;
                if (v >= bounds.top && v < bounds.bottom) put(h, v, true);
            }
        }
    }
    // A w × h package centred on (cx, cy) (pixel h covers [h, h + 1)), turned by `tilt` degrees
    // counter-clockwise as the screen shows it. A pixel is white with the chance of its share
    // inside the package (4 × 4 samples); the parts outside the world are not drawn.
    void package(double cx, double cy, double w, double h, double tilt) {
        const double t = tilt * std::numbers::pi / 180.0, c = std::cos(t), s = std::sin(t);
        const double reach = 0.5 * std::hypot(w, h) + 2;
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        for (int v = std::max<int>(bounds.top, int(cy - reach));
             v < std::min<int>(bounds.bottom, int(cy + reach)); ++v)
            for (int x = std::max<int>(bounds.left, int(cx - reach));
                 x < std::min<int>(bounds.right, int(cx + reach)); ++x) {
                int in = 0;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) {
                        const double dx = x + (i + 0.5) / 4 - cx, dy = v + (j + 0.5) / 4 - cy;
                        const double u = dx * c - dy * s, q = dx * s + dy * c;
                        in += std::fabs(u) <= w / 2 && std::fabs(q) <= h / 2;
                    }
                if (in == 16 || (in > 0 && chance(noise) < in / 16.0)) put(x, v, true);
            }
    }
};

Rect rect(int top, int left, int bottom, int right) {
    return Rect{short(top), short(left), short(bottom), short(right)};
}

class LedOrientationTest : public StoreTest {
protected:
    // The LED checks measure on the zoomed picture: at 500 pixels a centimetre a board unit a
    // pixel there.
    q7n::test::ScopedResolution resolution{500};
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
    }
    void TearDown() override {
        led::resetLedSettings();
        StoreTest::TearDown();
    }
    static Rect terminal(OBJ** o, int i) {
        return obj::get<Rect>(o, kObjLedTerminals + std::size_t(i) * sizeof(Rect));
    }
    static void setTerminals(OBJ** o, Rect r) {
        for (int i = 0; i < 4; ++i) obj::set<Rect>(o, kObjLedTerminals + std::size_t(i) * sizeof(Rect), r);
    }
    static bool same(Rect a, Rect b) {
        return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
    }
    int endsNotFoundShown() const { return alerts(led::kLedEndsNotFound); }

    hooks::Hooks<model::DupHooks>::Scoped dupRestore;
};

// The median row and column of shapes whose running counts are worked out by hand, with check
// rectangles inside, across and beyond the picture.
TEST_F(LedOrientationTest, MedianRowAndColumnOfKnownShapes) {
    struct Case {
        const char* name;
        Rect bounds;
        std::vector<Rect> blocks;
        Rect R;
        LedMedian want;
    };
    const Rect world = rect(100, 200, 400, 600);
    const Rect main = rect(150, 250, 210, 350); // 60 rows of 100: 6,000 pixels
    const Rect spot = rect(300, 500, 340, 520); // 40 rows of 20: 800 pixels
    const Case cases[] = {
        // Half of 6,000 is reached after 30 rows (row 179) and 50 columns (column 299).
        {"one block", world, {main}, world, {6000, 179, 299}},
        // Half of 6,800 (3,400) after 34 rows of 100 (row 183) and 57 columns of 60 (column 306).
        {"block and spot", world, {main, spot}, world, {6800, 183, 306}},
        // The check rectangle leaves the spot out.
        {"spot outside R", world, {main, spot}, rect(100, 200, 290, 480), {6000, 179, 299}},
        // A rectangle far beyond the picture reads only the picture.
        {"R beyond the picture", world, {main, spot}, rect(-500, -400, 900, 1200), {6800, 183, 306}},
        // A package in the picture's top-left corner, the rectangle reaching out on every side.
        {"package at the corner",
         world,
         {rect(100, 200, 160, 300)},
         rect(40, 140, 460, 660),
         {6000, 129, 249}},
        {"no white pixel", world, {}, world, {0, 0, 0}},
        // Found at row 0: reported as not found; the column is 4 (5 of 10 pixels).
        {"median at coordinate 0", rect(0, 0, 50, 50), {rect(0, 0, 1, 10)}, rect(0, 0, 50, 50), {10, 0, 4}},
    };
    for (const Case& c : cases) {
        MaskWorld m(c.bounds);
        for (Rect b : c.blocks) m.block(b);
        const LedMedian got = ledMedianOf(m.world, c.R);
        EXPECT_EQ(got.white, c.want.white) << c.name;
        EXPECT_EQ(got.row, c.want.row) << c.name;
        EXPECT_EQ(got.column, c.want.column) << c.name;
    }
}

TEST_F(LedOrientationTest, MedianOfATurnedPackageIsItsCentre) {
    for (double tilt : {0.0, 7.0, -12.0, 33.0}) {
        MaskWorld m(rect(300, 200, 700, 700));
        m.package(451.0, 497.0, 240, 130, tilt);
        const LedMedian got = ledMedianOf(m.world, m.bounds);
        EXPECT_NEAR(got.row, 497, 1.5) << tilt;
        EXPECT_NEAR(got.column, 451, 1.5) << tilt;
        EXPECT_NEAR(double(got.white), 240.0 * 130.0, 240.0 * 130.0 * 0.01) << tilt;
    }
}

// The plain package (taller than wide) measured by the quarter points of its light; the tilt is
// counter-clockwise as the screen shows it, which the check undoes by turning the picture by -A.
// Halves cut along a row of a turned package lean towards upright, by a share of the tilt that
// grows with the package's width over its length (about a tenth here).
TEST_F(LedOrientationTest, PlainPackageTiltFromItsQuarterPoints) {
    gBubbleCheckItem = 1;
    for (double tilt : {-10.0, -4.0, 0.0, 3.0, 8.0}) {
        MaskWorld m(rect(200, 300, 600, 700));
        m.package(500.0, 400.0, 80, 250, tilt);
        const LedMedian median = ledMedianOf(m.world, m.bounds);
        const float a = ledAngleOf(m.world, m.bounds, median, nullptr);
        EXPECT_NEAR(a, tilt, 0.6 + 0.15 * std::fabs(tilt)) << tilt;
        EXPECT_GE(a * tilt, 0.0) << tilt;
    }
    EXPECT_EQ(endsNotFoundShown(), 0);

    // Only the package check with terminals measures the plain package's tilt.
    gBubbleCheckItem = 0;
    MaskWorld m(rect(200, 300, 600, 700));
    m.package(500.0, 400.0, 90, 230, 8.0);
    EXPECT_EQ(ledAngleOf(m.world, m.bounds, ledMedianOf(m.world, m.bounds), nullptr), 0.0f);
}

// The two variants (bit 0: from the top edge; bit 1: from the bottom edge, with terminals) on wide
// packages off the check rectangle's centre; a lump of light on the measured edge where the first
// estimate looks (a quarter in from the right end) is corrected by the residuals measured on the
// levelled mask, whose bands lie nearer the ends.
TEST_F(LedOrientationTest, VariantTiltFromThePackageEdges) {
    struct Case {
        double tilt;
        bool lump;
    };
    const Case cases[] = {{-9.0, false}, {-3.0, false}, {0.0, false}, {2.0, false},
                          {6.5, false},  {-2.0, true},  {1.5, true}};
    gBubbleCheckItem = 1;
    for (int item : {1, 2}) {
        gLEDItem = item;
        for (const Case& c : cases) {
            MaskWorld m(rect(100, 100, 500, 600), unsigned(17 + item));
            m.package(361.0, 287.0, 380, 130, c.tilt);
            if (c.lump) m.lump(451, 462, 5, item == 1);
            OBJ** o = newObj();
            const LedMedian median = ledMedianOf(m.world, m.bounds);
            const float a = ledAngleOf(m.world, m.bounds, median, o);
            EXPECT_NEAR(a, c.tilt, 0.4) << "item " << item << " tilt " << c.tilt << " lump " << c.lump;
            if (item == 2) {
                for (int i = 0; i < 4; ++i) {
                    Rect r = terminal(o, i);
                    EXPECT_FALSE(EmptyRect(&r)) << "terminal " << i << " tilt " << c.tilt;
                }
            }
        }
    }
    EXPECT_EQ(endsNotFoundShown(), 0);
}

// Nothing white: the angle is 0; the variants say so (log and alert) and the four-corner variant
// drops the terminal rectangles of an earlier check.
TEST_F(LedOrientationTest, EmptyMaskGivesNoAngleAndTheMessage) {
    struct Case {
        int bubbleItem, ledItem, shown;
    };
    const Case cases[] = {{1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}};
    int shown = 0;
    for (const Case& c : cases) {
        gBubbleCheckItem = c.bubbleItem;
        gLEDItem = c.ledItem;
        MaskWorld m(rect(0, 0, 200, 300));
        OBJ** o = newObj();
        setTerminals(o, rect(5, 6, 70, 20));
        const LedMedian median = ledMedianOf(m.world, m.bounds);
        EXPECT_EQ(median.white, 0);
        EXPECT_EQ(ledAngleOf(m.world, m.bounds, median, o), 0.0f) << c.ledItem;
        shown += c.shown;
        EXPECT_EQ(endsNotFoundShown(), shown) << c.bubbleItem << " " << c.ledItem;
        const Rect want = c.ledItem & 2 ? Rect{} : rect(5, 6, 70, 20);
        for (int i = 0; i < 4; ++i) {
            const Rect r = terminal(o, i);
            EXPECT_TRUE(same(r, want)) << c.ledItem << " terminal " << i;
        }
    }
    EXPECT_TRUE(logged(led::kLedEndsNotFound));

    // Measuring the terminals on an empty upright mask clears them and says so.
    MaskWorld m(rect(0, 0, 200, 300));
    OBJ** o = newObj();
    setTerminals(o, rect(5, 6, 70, 20));
    ledTerminalRectangles(m.world, m.bounds, o);
    for (int i = 0; i < 4; ++i) {
        const Rect r = terminal(o, i);
        EXPECT_TRUE(same(r, Rect{})) << i;
    }
    EXPECT_EQ(endsNotFoundShown(), shown + 1);
}

// A package too thin for any column to count as its body (60 pixels or fewer): the first estimate
// from its edge stands, the message is shown and the check goes on; the terminals cannot be
// measured either, and an earlier check's rectangles are dropped.
TEST_F(LedOrientationTest, ThinPackageKeepsTheFirstEstimate) {
    gBubbleCheckItem = 1;
    int shown = 0;
    for (int item : {1, 2}) {
        gLEDItem = item;
        MaskWorld m(rect(0, 0, 200, 500));
        m.package(250.0, 100.0, 360, 44, 3.0);
        OBJ** o = newObj();
        setTerminals(o, rect(5, 6, 70, 20));
        EXPECT_NEAR(ledAngleOf(m.world, m.bounds, ledMedianOf(m.world, m.bounds), o), 3.0, 0.5) << item;
        shown += item == 1 ? 1 : 2;
        EXPECT_EQ(endsNotFoundShown(), shown) << item;
        const Rect want = item == 2 ? Rect{} : rect(5, 6, 70, 20);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(terminal(o, i), want)) << item << " terminal " << i;
    }
}

// Where the terminal rectangles of a package lie, relative to the check rectangle: c = px(13) wide
// and b = px(65) tall, at the package's left and right ends, a = px(30) inside its top and bottom
// edges, and then snapped onto the package's nearest corner pixel, 3 pixels up.
struct TerminalPlaces {
    Rect want[4];
    TerminalPlaces(Rect package, Rect R, long a, long b, long c) {
        const int top = package.top + int(a) - 3;
        const int bottom = package.bottom - 1 - int(a + b) - 3;
        const int l = package.left, r = package.right;
        want[0] = rect(top, l, top + int(b), l + int(c));
        want[1] = rect(bottom, l, bottom + int(b), l + int(c));
        want[2] = rect(top, r - int(c), top + int(b), r);
        want[3] = rect(bottom, r - int(c), bottom + int(b), r);
        for (Rect& w : want) OffsetRect(&w, short(-R.left), short(-R.top));
    }
};

void expectPlaces(OBJ** o, const TerminalPlaces& p, double tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        const Rect got = obj::get<Rect>(o, kObjLedTerminals + std::size_t(i) * sizeof(Rect));
        const Rect& w = p.want[i];
        EXPECT_NEAR(got.top, w.top, tolerance) << what << " terminal " << i;
        EXPECT_NEAR(got.left, w.left, tolerance) << what << " terminal " << i;
        EXPECT_EQ(got.bottom - got.top, w.bottom - w.top) << what << " terminal " << i;
        EXPECT_EQ(got.right - got.left, w.right - w.left) << what << " terminal " << i;
    }
}

// The four-corner package: the terminal rectangles land on its corners, measured on an upright
// mask directly and on the copy that the tilt measurement turns level, at two pixel scales.
TEST_F(LedOrientationTest, TerminalRectanglesLandOnThePackageCorners) {
    const Rect world = rect(100, 100, 500, 600);
    const Rect R = rect(120, 130, 480, 590);
    const Rect package = rect(200, 210, 400, 510); // centred on R's centre (360, 300)
    struct Scale {
        long num, den;
    };
    for (Scale k : {Scale{1, 1}, Scale{1, 2}}) {
        // The LED checks measure on the zoomed picture: 500 pixels a centimetre there is a board
        // unit a pixel.
        q7n::test::ScopedResolution scaled{SInt32(500 * k.num / k.den)};
        const TerminalPlaces places(package, R, 30 * k.num / k.den, 65 * k.num / k.den, 13 * k.num / k.den);
        const std::string scale = "scale 1/" + std::to_string(k.den);
        {
            MaskWorld m(world);
            m.package(360.0, 300.0, 300.0, 200.0, 0.0);
            OBJ** o = newObj();
            ledTerminalRectangles(m.world, R, o);
            expectPlaces(o, places, 0.0, scale + " upright");
            // Each snapped corner is a pixel of the package.
            for (int i = 0; i < 4; ++i) {
                const Rect t = terminal(o, i);
                const int h = (i < 2 ? t.left : t.right - 1) + R.left;
                EXPECT_TRUE(m.white(h, t.top + R.top)) << scale << " terminal " << i;
            }
        }
        gBubbleCheckItem = 1;
        gLEDItem = 2;
        for (double tilt : {-6.0, 4.0}) {
            MaskWorld m(world, 29);
            m.package(360.0, 300.0, 300.4, 200.6, tilt);
            OBJ** o = newObj();
            ledAngleOf(m.world, R, ledMedianOf(m.world, R), o);
            expectPlaces(o, places, 2.5, scale + " tilt " + std::to_string(tilt));
        }
        led::resetLedSettings();
    }
    EXPECT_EQ(endsNotFoundShown(), 0);
}

// A package that runs into the picture's borders, with a check rectangle reaching beyond the
// picture on every side: every scan, probe and corner search stays inside the picture (the
// sanitizer would report a read outside it), and the results are those of the visible package.
TEST_F(LedOrientationTest, PackageAtThePictureBorder) {
    const Rect world = rect(0, 0, 300, 400);
    const Rect R = rect(-40, -50, 340, 450);
    const Rect package = rect(40, 0, 240, 400); // touches the left and right borders
    MaskWorld m(world);
    m.block(package);

    const LedMedian median = ledMedianOf(m.world, R);
    EXPECT_EQ(median.white, 200 * 400);
    EXPECT_EQ(median.row, 139);
    EXPECT_EQ(median.column, 199);

    gBubbleCheckItem = 1;
    for (int item : {0, 1, 2}) {
        gLEDItem = item;
        OBJ** o = newObj();
        // The quarter points split the light at the median row, the edges measure it exactly.
        EXPECT_NEAR(ledAngleOf(m.world, R, median, o), 0.0, item == 0 ? 1.0 : 0.3) << item;
    }
    EXPECT_EQ(endsNotFoundShown(), 0);

    OBJ** o = newObj();
    ledTerminalRectangles(m.world, R, o);
    expectPlaces(o, TerminalPlaces(package, R, 30, 65, 13), 0.0, "border");

    // The package cut by the top-left corner of the picture, turned a little.
    MaskWorld corner(world, 5);
    corner.package(100.0, 60.0, 300.0, 200.0, 3.0);
    gLEDItem = 2;
    OBJ** p = newObj();
    const float a = ledAngleOf(corner.world, R, ledMedianOf(corner.world, R), p);
    EXPECT_TRUE(std::isfinite(a));
    // A rectangle too small to hold the package's ends: the rectangles are cleared.
    ledTerminalRectangles(corner.world, rect(-4, -4, 8, 8), p);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(terminal(p, i), Rect{})) << i;
}

} // namespace
} // namespace q7n::test
