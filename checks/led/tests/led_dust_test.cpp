// Dust by averaging on generated LED packages: a reference of the board (average, edge mask, LED
// area, LED base) and a second shot of the same package with its own camera noise, with spots,
// resin and crack pixels drawn in where a case needs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"

namespace q7n::test {
namespace {

using led::kLedCrack;
using led::kLedLack;
using led::kLedLack2;
using led::kLedLiquid;

struct RGB {
    int r, g, b;
};
constexpr RGB kBoard{40, 45, 35};
constexpr RGB kBase{90, 90, 85};
constexpr RGB kBody{200, 180, 60};
constexpr RGB kResin{240, 210, 40}; // resin spread over the body: redder, less blue

// A 32-bit buffer owning its pixels.
struct Buf {
    std::vector<UInt8> bytes;
    vImage_Buffer b{nullptr, 0, 0, 0};
    Buf(int w, int h) : bytes(std::size_t(w) * std::size_t(h) * 4, 0) {
        b = vImage_Buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    }
    int width() const { return int(b.width); }
    int height() const { return int(b.height); }
    UInt8* at(int x, int y) { return bytes.data() + (std::size_t(y) * b.width + std::size_t(x)) * 4; }
    void put(int x, int y, int r, int g, int bl, int a = 255) {
        auto c = [](int v) { return UInt8(std::clamp(v, 0, 255)); };
        UInt8* p = at(x, y);
        p[0] = c(a), p[1] = c(r), p[2] = c(g), p[3] = c(bl);
    }
    void fill(Rect r, RGB c) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) put(x, y, c.r, c.g, c.b);
    }
    // How many pixels have exactly this colour (alpha included).
    long count(UInt8 a, UInt8 r, UInt8 g, UInt8 bl) const {
        long n = 0;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            n += bytes[i] == a && bytes[i + 1] == r && bytes[i + 2] == g && bytes[i + 3] == bl;
        return n;
    }
};

long countRed(const Buf& p) {
    return p.count(255, 255, 0, 0);
}

// The reference of a board of identical packages and one more shot of a package. The LED area is
// the lit body; the base a frame of the package round it; the edge mask a small level everywhere
// (the spread of the camera noise) and a strong one along the body's outline.
struct Scene {
    int W, H;
    Rect body;
    Buf A, E, L, B, P;
    Rect parts[9]{};
    std::mt19937 noise{11};
    double sigma;

    Scene(int w, int h, Rect bodyRect, double noiseSigma = 1.0)
        : W(w), H(h), body(bodyRect), A(w, h), E(w, h), L(w, h), B(w, h), P(w, h), sigma(noiseSigma) {
        const Rect base{short(body.top - 8), short(body.left - 8), short(body.bottom + 8),
                        short(body.right + 8)};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inBody = inside(body, x, y), inBase = inside(base, x, y);
                const RGB c = inBody ? kBody : inBase ? kBase : kBoard;
                A.put(x, y, c.r + averageNoise(), c.g + averageNoise(), c.b + averageNoise());
                L.put(x, y, inBody ? 255 : 0, 0, 0);
                B.put(x, y, 0, inBase && !inBody ? 255 : 0, 0);
                const bool outline = (inside(grown(body, 2), x, y) && !inside(grown(body, -2), x, y)) ||
                                     (inside(grown(base, 2), x, y) && !inside(grown(base, -2), x, y));
                const int e = outline ? 60 : 3;
                E.put(x, y, e, e, e);
            }
        reshoot();
        // Terminals at the right-hand end: the upper terminal above the body's right end, the
        // corner squares at its left-hand corners.
        parts[0] = body;
        parts[5] = Rect{short(body.top - 25), short(body.right - 30), body.top, body.right};
        parts[6] = Rect{body.bottom, short(body.right - 30), short(body.bottom + 25), body.right};
        parts[7] = Rect{body.top, body.left, short(body.top + 10), short(body.left + 10)};
        parts[8] = Rect{short(body.bottom - 10), body.left, body.bottom, short(body.left + 10)};
    }
    // The average of many shots keeps a trace of their noise.
    int averageNoise() { return int(std::lround(std::normal_distribution<double>(0.0, 0.5)(noise))); }
    static bool inside(Rect r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }
    static Rect grown(Rect r, int d) {
        return Rect{short(r.top - d), short(r.left - d), short(r.bottom + d), short(r.right + d)};
    }
    // The package shot again: the average with fresh camera noise.
    void reshoot() {
        std::normal_distribution<double> n(0.0, sigma);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const UInt8* a = A.at(x, y);
                P.put(x, y, int(std::lround(a[1] + n(noise))), int(std::lround(a[2] + n(noise))),
                      int(std::lround(a[3] + n(noise))));
            }
    }
    // Adds (dr, dg, db) to the shot over a disc; answers its pixels.
    long disc(int cx, int cy, double rad, int d) {
        long n = 0;
        for (int y = cy - int(rad) - 1; y <= cy + int(rad) + 1; ++y)
            for (int x = cx - int(rad) - 1; x <= cx + int(rad) + 1; ++x)
                if (std::hypot(x - cx, y - cy) <= rad) {
                    shift(x, y, d);
                    ++n;
                }
        return n;
    }
    long block(Rect r, int d) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) shift(x, y, d);
        return long(r.bottom - r.top) * (r.right - r.left);
    }
    void shift(int x, int y, int d) {
        UInt8* p = P.at(x, y);
        P.put(x, y, p[1] + d, p[2] + d, p[3] + d);
    }
    void paint(Rect r, RGB c) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                std::normal_distribution<double> n(0.0, sigma);
                P.put(x, y, int(std::lround(c.r + n(noise))), int(std::lround(c.g + n(noise))),
                      int(std::lround(c.b + n(noise))));
            }
    }

    int32_t run(DustFindParam& prm, uint16_t& flags, int detect = 20, int view = 0, UInt8 colour = 0,
                OBJ** object = nullptr) {
        return dustDetectByAverage(A.b, E.b, L.b, B.b, &P.b, view, detect, &prm, &flags, parts, object, body,
                                   colour);
    }
};

// Settings as the LED window leaves them.
DustFindParam setUp(int countW = 0, int minW = 3, int countB = 0, int minB = 3) {
    DustFindParam p{};
    p.version = 1;
    p.exDotsMinCountW = UInt8(countW);
    p.exDotsMinW = UInt8(minW);
    p.exDotsMinCountB = UInt8(countB);
    p.exDotsMinB = UInt8(minB);
    return p;
}

class LedDustTest : public StoreTest {
protected:
    // The dust limits are taken on the unzoomed picture: a board unit a pixel.
    q7n::test::ScopedResolution resolution{1000};
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        std::fill(std::begin(checkTerminal_valueCopy), std::end(checkTerminal_valueCopy), -1.0f);
        std::fill(std::begin(checkTerminal_NGCopy), std::end(checkTerminal_NGCopy), -1);
    }
    void TearDown() override {
        led::resetLedSettings();
        StoreTest::TearDown();
    }
};

// The settings record sits over the object's bytes 350 to 369 with the found offset and the
// result bits where the other LED fields name them.
TEST_F(LedDustTest, SettingsLieOverTheObjectsBytes) {
    OBJ** o = newObj();
    const SInt16 before = q7n::obj::get<SInt16>(o, kObjLedDustParam - 2);
    const SInt16 after = q7n::obj::get<SInt16>(o, kObjLedCandidateSize);
    DustFindParam p = setUp(4, 7, 9, 11);
    p.black_In = -3;
    p.white_In = 300;
    p.findX = -12;
    p.findY = 34;
    p.NG_Bits = 0x1A5;
    led::setDustFindParam(o, p);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedDustParam + 2), 1);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedDustParam + 4), -3);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedDustParam + 6), 300);
    EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjLedDustParam + 10), 4);
    EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjLedDustParam + 13), 11);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedFoundX), -12);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedFoundY), 34);
    EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjLedResults), 0x1A5);
    // Neighbours of the record stay as they were.
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedDustParam - 2), before);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLedCandidateSize), after);
    const DustFindParam back = led::dustFindParamOf(o);
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
    disposeObj(o);
}

// A shot identical to the average is normal everywhere: nothing counted, nothing painted, only
// alpha made opaque; view 2 shows the edge mask instead.
TEST_F(LedDustTest, ShotEqualToTheAverageGivesNothing) {
    for (int view : {0, 1, 2}) {
        SCOPED_TRACE(view);
        Scene s(160, 120, Rect{30, 30, 90, 130}, 3.0);
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x) {
                std::memcpy(s.P.at(x, y) + 1, s.A.at(x, y) + 1, 3);
                s.P.at(x, y)[0] = UInt8((x * 7 + y) & 0xFF);
            }
        DustFindParam prm = setUp();
        uint16_t flags = 0;
        EXPECT_EQ(s.run(prm, flags, 20, view), 0);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(_exDotsMinRejectCountW, 0);
        const Buf& shown = view == 2 ? s.E : s.A;
        long differing = 0;
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x)
                differing += s.P.at(x, y)[0] != 255 ||
                             std::memcmp(s.P.at(x, y) + 1,
                                         shown.bytes.data() + (std::size_t(y) * s.W + x) * 4 + 1, 3) != 0;
        EXPECT_EQ(differing, 0);
    }
}

// Missing or mismatched references answer 0 at once and leave the shot untouched (a smaller
// reference would otherwise be read past its last row).
TEST_F(LedDustTest, MissingOrMismatchedReferenceLeavesTheShot) {
    enum Broken { kNoAverage, kNoEdges, kNoArea, kNoBase, kSmallAverage, kSmallBase };
    for (Broken broken : {kNoAverage, kNoEdges, kNoArea, kNoBase, kSmallAverage, kSmallBase}) {
        SCOPED_TRACE(int(broken));
        Scene s(120, 90, Rect{20, 20, 70, 100});
        s.disc(60, 45, 8, 80);
        const std::vector<UInt8> before = s.P.bytes;
        Buf small(60, 45);
        vImage_Buffer a = s.A.b, e = s.E.b, l = s.L.b, b = s.B.b;
        switch (broken) {
        case kNoAverage:
            a.data = nullptr;
            break;
        case kNoEdges:
            e.width = 0;
            break;
        case kNoArea:
            l.height = 0;
            break;
        case kNoBase:
            b.data = nullptr;
            break;
        case kSmallAverage:
            a = small.b;
            break;
        case kSmallBase:
            b = small.b;
            break;
        }
        DustFindParam prm = setUp();
        uint16_t flags = 0;
        EXPECT_EQ(dustDetectByAverage(a, e, l, b, &s.P.b, 0, 20, &prm, &flags, s.parts, nullptr, s.body, 1),
                  0);
        EXPECT_EQ(s.P.bytes, before);
    }
}

// Spots by size and tolerance: a large bright speck on the board, a small bright one and a small
// dark one in the body. Large spots are red and counted; tolerated small ones are cyan (white) or
// blue (black) and not counted; beyond the tolerated number violet or magenta and counted; with the
// crack flag nothing is tolerated and the result is at least 32; colour flag 0 paints all red.
TEST_F(LedDustTest, SpotsAreSortedByTheirSizeAndNumber) {
    struct Case {
        const char* name;
        UInt8 colour;
        int countW, countB;
        uint16_t flags;
        bool tolerateW, tolerateB;
    };
    const Case cases[] = {
        {"tolerated", 1, 2, 1, 0, true, true},
        {"too many white", 1, 1, 1, 0, false, true},
        {"too many black", 1, 2, 0, 0, true, false},
        {"crack", 1, 2, 1, kLedCrack, false, false},
        {"batch colours", 0, 2, 1, 0, true, true},
        {"batch colours with crack", 0, 2, 1, kLedCrack, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(200, 150, Rect{40, 40, 110, 160});
        const long large = s.disc(20, 20, 6, 70);                 // on the board
        const long smallW = s.block(Rect{60, 60, 62, 62}, 70);    // in the body, brighter
        const long smallB = s.block(Rect{90, 120, 93, 122}, -70); // in the body, darker
        DustFindParam prm = setUp(c.countW, 3, c.countB, 3);
        uint16_t flags = c.flags;
        const int32_t n = s.run(prm, flags, 20, 0, c.colour);
        EXPECT_EQ(_exDotsMinRejectCountW, 2);
        EXPECT_EQ(_exDotsMinRejectCountB, 1);
        const long counted = large + (c.tolerateW ? 0 : smallW) + (c.tolerateB ? 0 : smallB);
        EXPECT_EQ(n, c.flags & kLedCrack ? std::max<long>(counted, 32) : counted);
        if (c.colour == 0) {
            EXPECT_EQ(countRed(s.P), large + smallW + smallB);
            continue;
        }
        EXPECT_EQ(countRed(s.P), large);
        EXPECT_EQ(s.P.count(255, 0, 255, 255), c.tolerateW ? smallW : 0);   // cyan
        EXPECT_EQ(s.P.count(255, 255, 128, 255), c.tolerateW ? 0 : smallW); // violet
        EXPECT_EQ(s.P.count(255, 0, 0, 255), c.tolerateB ? smallB : 0);     // blue
        EXPECT_EQ(s.P.count(255, 255, 0, 255), c.tolerateB ? 0 : smallB);   // magenta
    }
}

// One small bright speck: tolerated it counts nothing; with a crack found the result is raised
// to 32 even though the speck has four pixels.
TEST_F(LedDustTest, CrackRaisesASmallSpeckTo32) {
    for (uint16_t entry : {uint16_t(0), uint16_t(kLedCrack)}) {
        Scene s(160, 120, Rect{30, 30, 90, 130});
        s.block(Rect{50, 60, 52, 62}, 60);
        DustFindParam prm = setUp(1, 3, 0, 3);
        uint16_t flags = entry;
        EXPECT_EQ(s.run(prm, flags, 20, 0, 1), entry ? 32 : 0) << entry;
    }
}

// Crack pixels, painted almost black into the shot, are special: red, or green when the flag word
// asks for it, and the result is at least 32.
TEST_F(LedDustTest, CrackPixelsAreMarkedAndRaiseTheResult) {
    for (uint16_t entry : {uint16_t(kLedCrack), uint16_t(kLedCrack | 0x200)}) {
        Scene s(160, 120, Rect{30, 30, 90, 130});
        const Rect crack{58, 50, 59, 62}; // one row, 12 pixels
        for (int x = crack.left; x < crack.right; ++x) s.P.put(x, crack.top, 1, 1, 1);
        DustFindParam prm = setUp();
        uint16_t flags = entry;
        EXPECT_EQ(s.run(prm, flags, 20, 0, 0), 32);
        EXPECT_EQ(s.P.count(255, 0, 255, 0), entry & 0x200 ? 12 : 0);
        EXPECT_EQ(countRed(s.P), entry & 0x200 ? 0 : 12);
    }
}

// The rows and columns that are skipped as unable to differ (by vectorised tests, with their
// vector tails) are exactly those the plain rule finds normal: on random pictures of awkward
// widths, with nothing tolerated every different pixel is counted and painted red, as many as the
// plain measure and threshold give.
TEST_F(LedDustTest, SkippedPixelsAreThoseThePlainRuleFindsNormal) {
    struct Case {
        int width, height, detect, version, whiteIn, blackIn;
    };
    const Case cases[] = {
        {1, 5, 20, 1, 0, 0},   {7, 4, 12, 1, 3, 2}, {33, 3, 9, 0, 0, 0},   {67, 3, 30, 1, 8, 20},
        {130, 2, 5, 1, -4, 1}, {40, 3, 0, 1, 0, 0}, {31, 4, 300, 1, 0, 0}, {64, 2, 16, 0, 0, 0},
    };
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> byte(0, 255), small(0, 12), coin(0, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", level " << c.detect);
        Buf A(c.width, c.height), E(c.width, c.height), L(c.width, c.height), B(c.width, c.height),
            P(c.width, c.height);
        long expected = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int a[3] = {byte(rng), byte(rng), byte(rng)};
                int p[3];
                do {
                    for (int i = 0; i < 3; ++i)
                        p[i] = std::clamp(a[i] + small(rng) * (coin(rng) ? 1 : -3), 0, 255);
                } while (p[0] == 1 && p[1] == 1 && p[2] == 1);
                const int e = small(rng) / 3;
                const bool led = coin(rng) != 0, base = !led && coin(rng) == 0;
                A.put(x, y, a[0], a[1], a[2]);
                P.put(x, y, p[0], p[1], p[2], byte(rng));
                E.put(x, y, e, e, e);
                L.put(x, y, led ? 255 : 0, 0, 0);
                B.put(x, y, 0, base ? 255 : 0, 0);
                int d[3];
                for (int i = 0; i < 3; ++i) d[i] = std::clamp(std::abs(a[i] - p[i]) - e, 0, 255);
                const int measure = int(std::rint(0.3 * d[0] + 0.59 * d[1] + 0.11 * d[2]));
                int t = c.detect;
                if (!led) {
                    if (base) t *= 2;
                } else if (a[0] - p[0] < 1 || a[1] - p[1] < 1 || a[2] - p[2] < 1) {
                    if (c.version) t -= 2 * c.whiteIn;
                } else {
                    t = c.version ? t - 2 * c.blackIn : t / 2;
                }
                expected += measure >= t;
            }
        DustFindParam prm = setUp(0, 3, 0, 3);
        prm.version = SInt16(c.version);
        prm.white_In = SInt16(c.whiteIn);
        prm.black_In = SInt16(c.blackIn);
        uint16_t flags = 0;
        Rect parts[9]{};
        const Rect led{0, 0, short(c.height), short(c.width)};
        EXPECT_EQ(
            dustDetectByAverage(A.b, E.b, L.b, B.b, &P.b, 0, c.detect, &prm, &flags, parts, nullptr, led, 0),
            expected);
        EXPECT_EQ(countRed(P), expected);
        long opaque = 0;
        for (std::size_t i = 0; i < P.bytes.size(); i += 4) opaque += P.bytes[i] == 255;
        EXPECT_EQ(opaque, long(c.width) * c.height);
    }
}

// At the threshold: a measure equal to the level differs, one below is normal, and a measure
// half-way between two levels rounds to the even one, wherever the pixel sits in its row.
TEST_F(LedDustTest, MeasureAtTheLevelDiffers) {
    struct Case {
        int dr, dg, db, level;
        bool differs;
    };
    const Case cases[] = {
        {20, 20, 20, 20, true}, {19, 19, 19, 20, false}, {5, 0, 0, 2, true},  // 1.5 rounds to 2
        {15, 0, 0, 5, false},   {25, 0, 0, 8, true},     {0, 0, 50, 6, true}, // 4.5 to 4, 7.5 to 8
        {0, 10, 0, 6, true},    {0, 10, 0, 7, false},    {40, 0, 0, 12, true},
    };
    for (const Case& c : cases)
        for (int at : {0, 17, 37}) {
            SCOPED_TRACE(testing::Message() << c.dr << ", " << c.dg << ", " << c.db << " at " << at);
            Buf A(40, 2), E(40, 2), L(40, 2), B(40, 2), P(40, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 40; ++x) {
                    A.put(x, y, 100, 100, 100);
                    P.put(x, y, 100, 100, 100);
                    E.put(x, y, 0, 0, 0);
                    L.put(x, y, 0, 0, 0);
                    B.put(x, y, 0, 0, 0);
                }
            P.put(at, 1, 100 + c.dr, 100 + c.dg, 100 + c.db);
            DustFindParam prm = setUp(0, 3, 0, 3);
            uint16_t flags = 0;
            Rect parts[9]{};
            EXPECT_EQ(dustDetectByAverage(A.b, E.b, L.b, B.b, &P.b, 0, c.level, &prm, &flags, parts, nullptr,
                                          Rect{0, 0, 2, 40}, 0),
                      c.differs ? 1 : 0);
        }
}

// Dark pixels in the LED area: a package set up before the levels existed uses half the detect
// level for them; a set-up one lowers it by twice the black level. Brighter pixels are not
// affected by the halving.
TEST_F(LedDustTest, VersionZeroHalvesTheLevelOfDarkPixels) {
    struct Case {
        const char* name;
        int version, blackIn, depth;
        bool found;
    };
    const Case cases[] = {
        {"set up, level 20", 1, 0, -18, false},   {"never set up: level 10", 0, 0, -18, true},
        {"black level 5: 10", 1, 5, -18, true},   {"brighter, never set up", 0, 0, 18, false},
        {"black level 0, deep", 1, 0, -40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(160, 120, Rect{30, 30, 90, 130});
        const long pixels = s.disc(80, 60, 7, c.depth);
        DustFindParam prm = setUp();
        prm.version = SInt16(c.version);
        prm.black_In = SInt16(c.blackIn);
        uint16_t flags = 0;
        EXPECT_EQ(s.run(prm, flags), c.found ? pixels : 0);
    }
}

// Bubbles already found are not dust: the object's bubble records (up to the first empty one)
// mask their ellipses; other records do not.
TEST_F(LedDustTest, RecordedBubblesAreNotDust) {
    Scene s(200, 150, Rect{40, 40, 110, 160});
    const long masked = s.disc(70, 60, 5, -60);
    const long otherKind = s.disc(110, 60, 5, -60);
    const long afterEmpty = s.disc(140, 90, 5, -60);
    OBJ** o = newObj();
    (**o).kind = 136;
    auto record = [&](short kind, Rect r) {
        inspection::fillet::LegShortInfo p;
        p.type = kind;
        p.rect = r;
        ASSERT_NE(addShortPoint(o, p), nullptr);
    };
    record(16, Rect{55, 65, 65, 75});   // the disc's box; the mask grows it by one pixel
    record(3, Rect{55, 105, 65, 115});  // another kind of point
    record(16, Rect{0, 0, 0, 0});       // the end of the list
    record(16, Rect{85, 135, 95, 145}); // never read
    DustFindParam prm = setUp();
    uint16_t flags = 0;
    EXPECT_EQ(s.run(prm, flags, 20, 0, 1, o), otherKind + afterEmpty);
    EXPECT_GT(masked, 0);
    EXPECT_EQ(countRed(s.P), otherKind + afterEmpty);
    disposePointMemHandle(o);
    disposeObj(o);
}

// A difference inside a corner square whose lack was already found is painted red but is no
// dust; without the lack flag the same difference is a counted spot.
TEST_F(LedDustTest, KnownLackIsPaintedNotCounted) {
    for (uint16_t entry : {uint16_t(0), uint16_t(kLedLack)}) {
        Scene s(160, 120, Rect{30, 30, 90, 130});
        const long pixels = s.block(Rect{32, 32, 38, 38}, -60); // inside corner square 7
        DustFindParam prm = setUp();
        uint16_t flags = entry;
        EXPECT_EQ(s.run(prm, flags, 20, 0, 1), entry ? 0 : pixels) << entry;
        EXPECT_EQ(countRed(s.P), pixels);
    }
}

// Resin over the body with the package check with terminals: specks under 10 pixels are ignored;
// the far and near results are the rounded square roots of the pixel counts, capped at 100, judged
// against "liquid.N" and "liquid2.N"; the far result adds to the count, uncapped.
TEST_F(LedDustTest, LiquidIsMeasuredOnBothSides) {
    struct Case {
        const char* name;
        int direction;
        Rect resin;
        UInt8 colour;
        float far, near;
        int ngFar, ngNear;
        int32_t count;
        bool flagged;
        long yellow, brown, green, red;
    };
    // The body spans columns 40..359. Terminals on the right (1): split column 168, far side left
    // of it, no resin looked for left of column 44. Terminals on the left (0): split column 232,
    // far side right of it.
    const Case cases[] = {
        {"9 pixels", 1, Rect{60, 60, 63, 63}, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0},
        {"10 pixels, within the limit", 1, Rect{60, 60, 62, 65}, 0, 3, 0, 0, 0, 3, false, 0, 0, 0, 0},
        {"10 pixels, review colours", 1, Rect{60, 60, 62, 65}, 1, 3, 0, 0, 0, 0, false, 0, 0, 10, 0},
        {"100 far pixels", 1, Rect{60, 60, 70, 70}, 0, 10, 0, 1, 0, 10, true, 100, 0, 0, 0},
        {"100 near pixels", 1, Rect{60, 250, 70, 260}, 1, 0, 10, 0, 1, 0, true, 0, 100, 0, 0},
        {"20,000 far pixels", 1, Rect{40, 50, 240, 150}, 0, 100, 0, 1, 0, 141, true, 20000, 0, 0, 0},
        {"beyond the limit column: dust", 1, Rect{60, 42, 70, 44}, 0, 0, 0, 0, 0, 20, false, 0, 0, 0, 20},
        {"terminals left, far", 0, Rect{60, 300, 70, 310}, 1, 10, 0, 1, 0, 10, true, 100, 0, 0, 0},
        {"terminals left, near", 0, Rect{60, 100, 70, 110}, 1, 0, 10, 0, 1, 0, true, 0, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBubbleCheckItem = 1;
        gLED_Direction = c.direction;
        Scene s(400, 300, Rect{30, 40, 270, 360});
        if (c.direction == 0) {
            s.parts[5] = Rect{5, 40, 30, 70};
            s.parts[7] = Rect{30, 350, 40, 360};
            s.parts[8] = Rect{260, 350, 270, 360};
        }
        s.paint(c.resin, kResin);
        DustFindParam prm = setUp();
        uint16_t flags = 0;
        EXPECT_EQ(s.run(prm, flags, 20, 0, c.colour), c.count);
        EXPECT_EQ(checkTerminal_valueCopy[7], c.far);
        EXPECT_EQ(checkTerminal_valueCopy[9], c.near);
        EXPECT_EQ(checkTerminal_NGCopy[7], c.ngFar);
        EXPECT_EQ(checkTerminal_NGCopy[9], c.ngNear);
        EXPECT_EQ((flags & kLedLiquid) != 0, c.flagged);
        EXPECT_EQ(s.P.count(255, 255, 255, 0), c.yellow);
        EXPECT_EQ(s.P.count(255, 153, 102, 51), c.brown);
        EXPECT_EQ(s.P.count(255, 0, 255, 0), c.green);
        EXPECT_EQ(countRed(s.P), c.red);
    }
}

// The four-corner-terminal variant looks for no resin: the results stay 0.
TEST_F(LedDustTest, FourCornerVariantHasNoLiquid) {
    gBubbleCheckItem = 1;
    gLEDItem = 0x2;
    Scene s(400, 300, Rect{30, 40, 270, 360});
    s.paint(Rect{60, 60, 70, 70}, kResin);
    DustFindParam prm = setUp();
    uint16_t flags = 0;
    s.run(prm, flags);
    EXPECT_EQ(checkTerminal_valueCopy[7], 0.0f);
    EXPECT_EQ(checkTerminal_NGCopy[7], 0);
    EXPECT_EQ(flags & kLedLiquid, 0);
}

// The four-corner-terminal variant: strongly coloured pixels strictly inside one of the object's
// terminal rectangles always differ in the LED area, even where the shot equals the average; on
// the board outside the base they stay ignored. Without the object nothing differs.
TEST_F(LedDustTest, FourCornerTerminalsFlagColouredPixels) {
    struct Case {
        const char* name;
        bool withObject;
        Rect terminal;
        int32_t expected;
    };
    const Case cases[] = {
        {"in the body", true, Rect{100, 100, 110, 110}, 9 * 9}, // columns and rows 101..109
        {"empty rectangle", true, Rect{100, 100, 100, 110}, 0},
        {"on the board", true, Rect{5, 5, 15, 15}, 0},
        {"no object", false, Rect{100, 100, 110, 110}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBubbleCheckItem = 1;
        gLEDItem = 0x2;
        Scene s(400, 300, Rect{30, 40, 270, 360});
        s.P.bytes = s.A.bytes;
        OBJ** o = newObj();
        (**o).kind = 136;
        q7n::obj::set<Rect>(o, kObjLedTerminals, c.terminal);
        DustFindParam prm = setUp(0, 3, 0, 3);
        uint16_t flags = 0;
        EXPECT_EQ(s.run(prm, flags, 20, 0, 0, c.withObject ? o : nullptr), c.expected);
        EXPECT_EQ(countRed(s.P), c.expected);
        disposeObj(o);
    }
}

// The labelling of one spot mask: small regions turn blue, larger ones stay white; with terminals
// a long thin region is judged by a widened width, a region near the terminal end outside the
// middle rows stays a spot whatever its size and, lying wider than tall beside a corner square,
// adds to its lack.
TEST_F(LedDustTest, LabellingSortsRegions) {
    struct Case {
        const char* name;
        int item, direction;
        Rect region;
        float min;
        bool small;
        uint16_t lack;
    };
    // LED 320 x 240 at (40, 30), middle rows 54..246. Terminals on the right (direction 1): split
    // column 40 + 128 = 168, corner squares at the left-hand corners searched over rows 31..40 and
    // 259..268, columns 41..60. Terminals on the left (0): split column 40 + 192 = 232, corner
    // squares at the right-hand corners searched over columns 339..358.
    const Case cases[] = {
        {"3 x 3, smallest 3", 0, 1, Rect{100, 100, 103, 103}, 3, true, 0},
        {"4 x 3, smallest 3", 0, 1, Rect{100, 100, 103, 104}, 3, false, 0},
        {"80 x 2 without terminals", 0, 1, Rect{100, 100, 102, 180}, 100, true, 0},
        {"80 x 2 widened with terminals", 1, 1, Rect{100, 100, 102, 180}, 100, false, 0},
        {"in the middle rows", 1, 1, Rect{100, 60, 102, 63}, 3, true, 0},
        {"outside the middle rows, right of the split", 1, 1, Rect{31, 200, 33, 203}, 3, true, 0},
        {"outside the middle rows, left of the split", 1, 1, Rect{31, 60, 33, 63}, 3, false, 0},
        {"lack beside square 7: 8 pixels", 1, 1, Rect{32, 52, 34, 56}, 3, false, kLedLack},
        {"beside square 7: 6 pixels", 1, 1, Rect{32, 52, 34, 55}, 3, false, 0},
        {"seeded on the row above the search", 1, 1, Rect{30, 52, 32, 58}, 3, false, 0},
        {"lack beside square 8", 1, 1, Rect{264, 52, 266, 58}, 3, false, kLedLack2},
        {"beside square 8, taller than wide", 1, 1, Rect{262, 52, 268, 54}, 3, false, 0},
        {"terminals left: left of the split", 1, 0, Rect{31, 60, 33, 63}, 3, true, 0},
        {"terminals left: right of the split", 1, 0, Rect{31, 300, 33, 303}, 3, false, 0},
        {"terminals left: lack beside square 7", 1, 0, Rect{32, 340, 34, 344}, 3, false, kLedLack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBubbleCheckItem = c.item;
        gLED_Direction = c.direction;
        Buf mask(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) mask.put(x, y, 0, 0, 0);
        mask.fill(c.region, RGB{255, 255, 255});
        mask.put(300, 200, 255, 255, 255); // a lone speck in the middle: always small
        Rect parts[9]{};
        const short cornerLeft = c.direction == 1 ? 40 : 350;
        parts[7] = Rect{30, cornerLeft, 40, short(cornerLeft + 10)};
        parts[8] = Rect{260, cornerLeft, 270, short(cornerLeft + 10)};
        uint16_t flags = 0;
        int32_t count = 5;
        labeling_for_dustArrange(parts, &mask.b, Rect{30, 40, 270, 360}, c.min, c.min, &flags, &count);
        EXPECT_EQ(count, 7);
        const long area = long(c.region.bottom - c.region.top) * (c.region.right - c.region.left);
        EXPECT_EQ(mask.count(255, 0, 0, 255), (c.small ? area : 0) + 1);
        EXPECT_EQ(mask.count(255, 255, 255, 255), c.small ? 0 : area);
        EXPECT_EQ(flags, c.lack);
    }
}

} // namespace
} // namespace q7n::test
