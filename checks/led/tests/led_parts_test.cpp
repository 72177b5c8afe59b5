// The part rectangles and measurements of an LED package with terminals on generated pictures: a
// lit body on a dark board with camera noise, two terminal faces at its terminal end, chipped
// corners, cracks, burnt faces. Pictures are laid out with padded rows, as cut-out buffers are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "checks/led/led_parts.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"

namespace q7n::test::ledparts {

struct RGB {
    int r, g, b;
};

constexpr RGB kBoard{40, 45, 35};
constexpr RGB kBody{235, 205, 70};
constexpr RGB kGap{25, 25, 25};
constexpr RGB kFace{90, 90, 90};

static Rect rectOf(int left, int top, int right, int bottom) {
    return Rect{short(top), short(left), short(bottom), short(right)};
}

// A 32-bit picture with padded rows. Noise is a brightness change of the whole pixel, as the
// camera's grain is, so that a grey stays grey.
struct Picture {
    std::vector<UInt8> bytes;
    vImage_Buffer b{};
    std::mt19937 noise;

    Picture(int width, int height, RGB background, double sigma = 3.0, unsigned seed = 11) : noise(seed) {
        const std::size_t rowBytes = 4 * std::size_t(width) + 16;
        bytes.assign(rowBytes * std::size_t(height), 0xEE);
        b = vImage_Buffer{bytes.data(), vImagePixelCount(height), vImagePixelCount(width), rowBytes};
        fill(rectOf(0, 0, width, height), background, sigma);
    }
    int width() const { return int(b.width); }
    int height() const { return int(b.height); }
    UInt8* at(int x, int y) { return bytes.data() + std::size_t(y) * b.rowBytes + 4 * std::size_t(x); }
    void put(int x, int y, RGB c, double d = 0) {
        if (x < 0 || y < 0 || x >= width() || y >= height()) return;
        auto clamp = [](double v) { return UInt8(std::clamp(std::lround(v), 0L, 255L)); };
        UInt8* p = at(x, y);
        p[0] = 255, p[1] = clamp(c.r + d), p[2] = clamp(c.g + d), p[3] = clamp(c.b + d);
    }
    void fill(Rect r, RGB c, double sigma = 3.0) {
        std::normal_distribution<double> n(0.0, sigma);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) put(x, y, c, sigma > 0 ? n(noise) : 0.0);
    }
    // The pixels only (the row padding is not part of the picture).
    std::vector<UInt8> pixels() {
        std::vector<UInt8> v;
        for (int y = 0; y < height(); ++y) v.insert(v.end(), at(0, y), at(0, y) + 4 * width());
        return v;
    }
};

class LedParts : public StoreTest {
protected:
    // The LED checks measure on the zoomed picture: at 500 pixels a centimetre a board unit a
    // pixel there.
    q7n::test::ScopedResolution resolution{500};
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        led::resetLedParts();
        gBubbleCheckItem = 1;
    }
    void TearDown() override {
        led::resetLedSettings();
        led::resetLedParts();
        StoreTest::TearDown();
    }
};

// The stored picture of a package with terminals at its right-hand end, cut out close round it:
// the body lit from column 30 to 150 and row 25 to 75, and above and below its end a terminal
// rectangle of 20 x 25 pixels (the check's terminal size) with its grey face where the terminal
// zones expect it. Around the package the board is barely lit.
struct LedPackage {
    static constexpr int kWidth = 200, kHeight = 100;
    static constexpr int kLeft = 30, kTop = 25, kRight = 150, kBottom = 75;
    static constexpr RGB kShade{18, 20, 16};
    Picture pic{kWidth, kHeight, kShade};
    Rect upperTerminal = rectOf(kRight - 20, kTop - 25, kRight, kTop);
    Rect lowerTerminal = rectOf(kRight - 20, kBottom, kRight, kBottom + 25);

    LedPackage() {
        pic.fill(rectOf(kLeft, kTop, kRight, kBottom), kBody);
        // Faces 10 columns wide inside the side gaps, 8 rows from the outer edge, 9 rows high.
        pic.fill(rectOf(kRight - 15, kTop - 17, kRight - 5, kTop - 8), kFace);
        pic.fill(rectOf(kRight - 15, kBottom + 8, kRight - 5, kBottom + 17), kFace);
    }
    // The same package with its terminals at the left-hand end.
    void mirror() {
        Picture mirrored(kWidth, kHeight, kShade);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) std::memcpy(mirrored.at(kWidth - 1 - x, y), pic.at(x, y), 4);
        pic.bytes = mirrored.bytes;
        pic.b.data = pic.bytes.data();
    }
};

static void expectNear(const Rect& got, const Rect& want, int tolerance, const char* what) {
    EXPECT_NEAR(got.left, want.left, tolerance) << what;
    EXPECT_NEAR(got.top, want.top, tolerance) << what;
    EXPECT_NEAR(got.right, want.right, tolerance) << what;
    EXPECT_NEAR(got.bottom, want.bottom, tolerance) << what;
}

TEST_F(LedParts, BurnIsTheColourSpreadOfARectangleCutToThePicture) {
    struct Case {
        const char* what;
        RGB colour;
        Rect r;
        float burn;
    };
    // Spread (|G - R| + |B - R| + |B - G|) / 3 per pixel, / 128 x 5.
    const Case cases[] = {
        {"grey", {128, 128, 128}, rectOf(10, 10, 30, 30), 0.0f},
        {"saturated red stops at 0.95", {255, 0, 0}, rectOf(10, 10, 30, 30), 0.95f},
        {"saturated yellow", {235, 205, 70}, rectOf(0, 0, 40, 40), 0.95f},
        {"slightly green", {100, 106, 100}, rectOf(5, 5, 25, 35), 4.0f / 128 * 5},
        {"hanging over the corner", {100, 106, 100}, rectOf(30, 30, 60, 60), 4.0f / 128 * 5},
        {"outside the picture", {255, 0, 0}, rectOf(41, 0, 60, 10), 0.0f},
        {"empty", {255, 0, 0}, rectOf(10, 10, 10, 20), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pic(40, 40, c.colour, 4.0);
        EXPECT_FLOAT_EQ(getBurn(&pic.b, c.r), c.burn);
    }
}

TEST_F(LedParts, ACornerSquareIsLackingFromExactlyTheLimitShareOfDarkPixels) {
    // Defaults: at least 10 % of the square darker than 13 % of 255 (red below 33) is NG.
    struct Case {
        const char* what;
        int side;  // square side
        int dark;  // dark pixels drawn
        int red;   // their red
        int count; // answer
        float share;
    };
    const Case cases[] = {
        {"exactly the limit, 20 x 20", 20, 40, 20, 40, 10.0f},
        {"exactly the limit, 30 x 30", 30, 90, 32, 90, 10.0f},
        {"exactly the limit, 10 x 10", 10, 10, 0, 10, 10.0f},
        {"one pixel under the limit", 20, 39, 20, 0, 9.75f},
        {"red at the level is not dark", 20, 60, 33, 0, 0.0f},
        {"a whole dark square", 10, 100, 5, 100, 100.0f},
        {"no dark pixel", 20, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pic(60, 60, kBody);
        const Rect square = rectOf(10, 12, 10 + c.side, 12 + c.side);
        for (int i = 0; i < c.dark; ++i) pic.put(10 + i % c.side, 12 + i / c.side, RGB{c.red, 40, 30});
        checkTerminal_NGCopy[10] = 7;
        checkTerminal_valueCopy[10] = 7;
        EXPECT_EQ(lackCheck(&pic.b, square), c.count);
        EXPECT_FLOAT_EQ(checkTerminal_valueCopy[10], c.share);
        EXPECT_EQ(checkTerminal_NGCopy[10], c.count != 0 ? 1 : 0);
    }
}

TEST_F(LedParts, ALackSquareOverThePictureBorderCountsOnlyItsInside) {
    Picture pic(40, 40, kBody);
    pic.fill(rectOf(30, 30, 40, 40), RGB{10, 10, 10}); // 100 dark pixels in the corner
    // The square reaches 10 pixels past both borders: its inside is 20 x 20, a quarter of it dark.
    EXPECT_EQ(lackCheck(&pic.b, rectOf(20, 20, 50, 50)), 100);
    EXPECT_FLOAT_EQ(checkTerminal_valueCopy[10], 25.0f);
    EXPECT_EQ(lackCheck(&pic.b, rectOf(45, 0, 60, 10)), 0);
    EXPECT_EQ(checkTerminal_NGCopy[10], 0);
}

TEST_F(LedParts, TheTerminalZonesFollowTheLimitsAndAreMirroredForTheLowerTerminal) {
    Rect z[5];
    // 20 x 25 with the defaults: a 8, b 9, c 5, d 5, e 19.
    checkTerminal_partRect(20, 25, 5, z);
    expectNear(z[0], rectOf(5, 0, 15, 8), 0, "outer gap");
    expectNear(z[1], rectOf(0, 0, 5, 19), 0, "side gap");
    expectNear(z[2], rectOf(15, 0, 20, 19), 0, "other side gap");
    expectNear(z[3], rectOf(5, 8, 15, 17), 0, "face");
    expectNear(z[4], rectOf(5, 8, 15, 20), 0, "burn");
    checkTerminal_partRect(20, 25, 6, z);
    expectNear(z[0], rectOf(5, 17, 15, 25), 0, "outer gap");
    expectNear(z[1], rectOf(0, 6, 5, 25), 0, "side gap");
    expectNear(z[2], rectOf(15, 6, 20, 25), 0, "other side gap");
    expectNear(z[3], rectOf(5, 8, 15, 17), 0, "face");
    expectNear(z[4], rectOf(5, 5, 15, 17), 0, "burn");
    // The upright-turned variant: the side gap 65 % of the height.
    gLEDItem = 1;
    checkTerminal_partRect(32, 12, 5, z);
    expectNear(z[1], rectOf(0, 0, 8, 8), 0, "variant side gap");
    expectNear(z[2], rectOf(24, 0, 32, 9), 0, "variant other side gap");
    expectNear(z[4], rectOf(8, 4, 24, 11), 0, "variant burn");
    // A low terminal: the burn zone stays inside the picture (a 2, b 2).
    checkTerminal_partRect(32, 5, 5, z);
    expectNear(z[4], rectOf(8, 2, 24, 5), 0, "low burn");
    checkTerminal_partRect(32, 5, 6, z);
    expectNear(z[4], rectOf(8, 0, 24, 3), 0, "low burn, lower");
}

// A cut-out terminal of 20 x 25 pixels (upper: outer edge at the top): dark gaps, a face of the
// given colour over the face and burn rows, optionally a burnt row just past the burn zone. The
// lower terminal is the same picture upside down.
struct TerminalCase {
    const char* what;
    RGB outerGap, sideGap, otherGap, face;
    bool burntRowBeyond;
    int bits;
};

static Picture terminalPicture(const TerminalCase& c, int index) {
    Picture pic(20, 25, kGap, 2.0);
    auto area = [&](int l, int t, int r, int b, RGB colour) {
        const Rect rr = index == 5 ? rectOf(l, t, r, b) : rectOf(l, 25 - b, r, 25 - t);
        pic.fill(rr, colour, 2.0);
    };
    area(5, 0, 15, 8, c.outerGap);
    area(0, 0, 5, 19, c.sideGap);
    area(15, 0, 20, 19, c.otherGap);
    area(5, 8, 15, 20, c.face);
    if (c.burntRowBeyond) area(5, 20, 15, 21, RGB{230, 30, 30});
    return pic;
}

TEST_F(LedParts, ATerminalIsJudgedZoneByZone) {
    using namespace led;
    const RGB mild{90, 99, 90}; // burn 23 %: above a fifth of the limit, below the limit
    const TerminalCase cases[] = {
        {"good", kGap, kGap, kGap, kFace, false, 0},
        {"light in the outer gap", {120, 120, 120}, kGap, kGap, kFace, false, kLedTerminalOuterGap},
        {"light in the side gap", kGap, {60, 60, 60}, kGap, kFace, false, kLedTerminalSideGap},
        {"light in the other side gap", kGap, kGap, {120, 120, 120}, kFace, false, kLedTerminalOtherGap},
        {"face too dark", kGap, kGap, kGap, {20, 20, 20}, false, kLedTerminalFace},
        {"face too bright", kGap, kGap, kGap, {200, 200, 200}, false, kLedTerminalFace},
        {"burnt face", kGap, kGap, kGap, {150, 60, 60}, false, kLedTerminalBurn},
        {"dark burnt face", kGap, kGap, kGap, {45, 10, 10}, false, kLedTerminalFace | kLedTerminalBurn},
        {"slightly coloured face", kGap, kGap, kGap, mild, false, 0},
        {"slightly coloured face, burnt one row further in", kGap, kGap, kGap, mild, true, kLedTerminalBurn},
    };
    for (int index : {5, 6})
        for (const TerminalCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (index == 5 ? ", upper" : ", lower"));
            Picture pic = terminalPicture(c, index);
            std::fill(std::begin(checkTerminal_NGCopy), std::end(checkTerminal_NGCopy), 9);
            const int bits = checkTerminal(&pic.b, index);
            EXPECT_EQ(bits, c.bits);
            const RGB f = c.face;
            const bool dark = (f.r + f.g + f.b) / 3 < 0.15 * 255, bright = (f.r + f.g + f.b) / 3 > 0.6 * 255;
            EXPECT_EQ(checkTerminal_NGCopy[0], (bits & kLedTerminalOuterGap) ? 1 : 0);
            EXPECT_EQ(checkTerminal_NGCopy[1], (bits & kLedTerminalSideGap) ? 1 : 0);
            EXPECT_EQ(checkTerminal_NGCopy[2], (bits & kLedTerminalOtherGap) ? 1 : 0);
            EXPECT_EQ(checkTerminal_NGCopy[3], dark ? 1 : 0);
            EXPECT_EQ(checkTerminal_NGCopy[4], bright ? 1 : 0);
            EXPECT_EQ(checkTerminal_NGCopy[5], (bits & kLedTerminalBurn) ? 1 : 0);
            EXPECT_EQ(checkTerminal_valueCopy[3], checkTerminal_valueCopy[4]);
            // The burn value shown is the one that decided.
            if (bits & kLedTerminalBurn) {
                EXPECT_GT(checkTerminal_valueCopy[5], ledTerminal.burn);
            } else {
                EXPECT_LE(checkTerminal_valueCopy[5], ledTerminal.burn);
            }
            if (c.face.g == mild.g) {
                EXPECT_GT(checkTerminal_valueCopy[5], 0.2f * ledTerminal.burn);
            }
            // Values carry one decimal.
            for (int i = 0; i < 6; ++i)
                EXPECT_FLOAT_EQ(checkTerminal_valueCopy[i], std::rint(checkTerminal_valueCopy[i] * 10) / 10)
                    << i;
        }
}

TEST_F(LedParts, TerminalValuesAreLightnessPercentsOfZonesCutToThePicture) {
    Picture pic(20, 25, RGB{51, 51, 51}, 0);               // 20 %
    pic.fill(rectOf(0, 0, 10, 25), RGB{102, 102, 102}, 0); // 40 %
    Rect zones[5] = {rectOf(0, 0, 10, 10), rectOf(-30, -30, 5, 5), rectOf(5, 0, 15, 25), rectOf(30, 0, 40, 5),
                     rectOf(0, 0, 20, 30)};
    float v[5];
    getTerminalValue(&pic.b, zones, v);
    EXPECT_FLOAT_EQ(v[0], 40.0f);
    EXPECT_FLOAT_EQ(v[1], 40.0f) << "only the inside of the zone is measured";
    EXPECT_FLOAT_EQ(v[2], 30.0f);
    EXPECT_FLOAT_EQ(v[3], 0.0f) << "a zone outside the picture";
    EXPECT_FLOAT_EQ(v[4], 0.0f);
}

TEST_F(LedParts, APictureWithoutBrightPixelsLeavesTheBodyStripsUnwritten) {
    Picture pic(160, 100, kBoard, 4.0);
    const Rect sentinel = rectOf(-7, -7, -7, -7);
    Rect parts[9];
    std::fill(std::begin(parts), std::end(parts), sentinel);
    float* columns = nullptr;
    float* rows = nullptr;
    getPartOfRects(&pic.b, parts, &columns, &rows);
    for (int i = 1; i <= 4; ++i) expectNear(parts[i], sentinel, 0, "strip");
    // The body, terminals and corners are still placed (from top and bottom 0).
    EXPECT_EQ(parts[0].top, 10);
    EXPECT_EQ(parts[0].bottom, -10);
    ASSERT_NE(columns, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_LE(*std::max_element(columns, columns + 160), 1.0f);
    EXPECT_LE(*std::max_element(rows, rows + 100), 1.0f);
    std::free(columns);
    std::free(rows);
}

TEST_F(LedParts, ThePartRectanglesLandOnTheDrawnPackage) {
    using L = LedPackage;
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction);
        gLED_Direction = direction;
        LedPackage led;
        if (direction == 0) led.mirror();
        const auto flip = [&](Rect r) {
            return direction == 1 ? r : rectOf(L::kWidth - r.right, r.top, L::kWidth - r.left, r.bottom);
        };
        Rect parts[9] = {};
        getPartOfRects(&led.pic.b, parts, nullptr, nullptr);
        const int top = L::kTop, bottom = L::kBottom - 1; // the last lit row bounds the area
        // With the terminals at the left-hand end the body starts at the first column whose horizontal
        // edges are more than half the strongest column's: the faces' first column (less the
        // filter's reach) adds their edges to the body's.
        const Rect body = direction == 1 ? rectOf(L::kLeft, top + 10, L::kRight, bottom - 10)
                                         : rectOf(L::kWidth - (L::kRight - 5) - 1, top + 10,
                                                  L::kWidth - L::kLeft, bottom - 10);
        expectNear(parts[0], body, 1, "body");
        expectNear(parts[5], flip(led.upperTerminal), 2, "upper terminal");
        expectNear(parts[6], flip(led.lowerTerminal), 2, "lower terminal");
        expectNear(parts[1], rectOf(0, 0, L::kWidth, top + 10), 1, "strip above");
        expectNear(parts[2], rectOf(0, bottom - 10, L::kWidth, L::kHeight), 1, "strip below");
        // The corner squares sit in the far end's corners of the body, 10 x 10.
        expectNear(parts[7], flip(rectOf(L::kLeft, top, L::kLeft + 10, top + 10)), 1, "upper corner");
        const int lowerBottom = direction == 1 ? bottom - 1 : bottom;
        expectNear(parts[8], flip(rectOf(L::kLeft, lowerBottom - 10, L::kLeft + 10, lowerBottom)), 1,
                   "lower corner");
        // The crack zone: the middle third of the body's rows, a third of its length near the terminals.
        EXPECT_NEAR(parts[4].top, top + (bottom - top) / 3, 1);
        EXPECT_NEAR(parts[4].bottom, bottom - (bottom - top) / 3, 1);
        if (direction == 1) {
            EXPECT_NEAR(parts[4].right, L::kRight - 10, 1);
        } else {
            EXPECT_NEAR(parts[4].left, body.left + 10, 1);
        }
    }
}

TEST_F(LedParts, ATerminalAtThePictureBorderSnapsToTheBodyCornerInsideThePicture) {
    // Terminals at the left-hand end; the body touches the left border, so the search windows of
    // both terminals hang over it and only their inside is searched.
    gLED_Direction = 0;
    struct Case {
        int index;
        Rect start;
        Rect want; // the terminal's outer corner at the body's corner
    };
    const Case cases[] = {
        {5, rectOf(-6, -5, 14, 20), rectOf(0, -6, 20, 19)},
        {6, rectOf(-6, 50, 14, 75), rectOf(0, 50, 20, 75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Picture pic(100, 80, LedPackage::kShade);
        pic.fill(rectOf(0, 20, 70, 50), kBody);
        Rect parts[9] = {};
        parts[5] = parts[6] = c.start;
        moveToCornerTerminalRect(&pic.b, parts, c.index);
        expectNear(parts[c.index], c.want, 0, "terminal");
        // A window wholly outside the picture leaves the terminal where it was.
        parts[5] = parts[6] = rectOf(-60, -60, -40, -35);
        moveToCornerTerminalRect(&pic.b, parts, c.index);
        expectNear(parts[c.index], rectOf(-60, -60, -40, -35), 0, "outside");
    }
}

TEST_F(LedParts, AChippedCornerOfTheDrawnPackageIsALack) {
    LedPackage led;
    // Material missing in the body's upper far corner: a dark triangle of 36 pixels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8 - y; ++x)
            led.pic.put(LedPackage::kLeft + x, LedPackage::kTop + y, LedPackage::kShade);
    Picture working = led.pic;
    working.b.data = working.bytes.data();
    Rect parts[9] = {};
    getPartOfRects(&working.b, parts, nullptr, nullptr);
    EXPECT_GT(lackCheck(&led.pic.b, parts[7]), 0);
    EXPECT_EQ(lackCheck(&led.pic.b, parts[8]), 0);
}

TEST_F(LedParts, ACrackIsMarkedAndTheRestOfThePictureKept) {
    struct Case {
        const char* what;
        int length; // of a dark line across the crack zone, 0 none
        int cracks;
    };
    const Case cases[] = {{"no crack", 0, 0}, {"a long crack", 60, 1}, {"a short scratch", 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LedPackage led;
        if (c.length > 0) led.pic.fill(rectOf(125 - c.length, 49, 125, 51), RGB{120, 100, 40}, 2.0);
        const std::vector<UInt8> before = led.pic.pixels();
        Rect parts[9] = {};
        EXPECT_EQ(composeCrack(&led.pic.b, parts), c.cracks);
        const std::vector<UInt8> after = led.pic.pixels();
        int marked = 0;
        for (std::size_t i = 0; i < after.size(); i += 4) {
            if (after[i + 1] == 1 && after[i + 2] == 1 && after[i + 3] == 1 && before[i + 1] != 1) {
                ++marked;
                const int x = int(i / 4) % 200, y = int(i / 4) / 200;
                EXPECT_TRUE(x >= 125 - c.length - 2 && x <= 126 && y >= 47 && y <= 52) << x << "," << y;
                continue;
            }
            EXPECT_EQ(std::memcmp(&after[i], &before[i], 4), 0) << "pixel " << i / 4 << " changed";
        }
        EXPECT_EQ(marked > 0, c.cracks > 0);
    }
}

} // namespace q7n::test::ledparts
