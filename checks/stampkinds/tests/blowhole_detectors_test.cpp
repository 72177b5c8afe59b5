// The blowhole detectors on hand-made hole images and lead maps (no filtering between): which blobs
// each records, the confirmation passes with their clamped thresholds and the 70 % rule, the
// lower-level rule of dark holes, the size rules while the setting panel is closed or open, the
// red band and the side lighting a red hole needs; and the lead search's classes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_detectors.h"
#include "checks/stampkinds/through_hole_params.h"
#include "imaging/pixels/pixels.h"
#include "machine/lighting_state.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::blowhole_detectors {
namespace {

using stampkinds::DetectHole;
using stampkinds::kTHBlack;
using stampkinds::kTHGreen;
using stampkinds::kTHRed;
using stampkinds::kTHWhite;

constexpr long kW = 60, kH = 40;
constexpr Rect kWork{100, 200, 100 + kH, 200 + kW}; // where the hole image lies in the board image
constexpr int kUnitsPerPixel = 3;

UInt32 word(int r, int g, int b) {
    return 0xFFu | UInt32(r) << 8 | UInt32(g) << 16 | UInt32(b) << 24;
}

struct Image {
    Image(long w = kW, long h = kH, UInt32 fill = 0)
        : pixels(std::size_t(w * h), fill), b{pixels.data(), vImagePixelCount(h), vImagePixelCount(w),
                                              std::size_t(w) * 4} {}
    Image(const Image& o) : pixels(o.pixels), b{pixels.data(), o.b.height, o.b.width, o.b.rowBytes} {}
    std::vector<UInt32> pixels;
    vImage_Buffer b;
    UInt32& at(long x, long y) { return pixels[std::size_t(y) * b.width + std::size_t(x)]; }
    // Fills the rectangle x0 <= x < x1, y0 <= y < y1.
    Image& rect(long x0, long y0, long x1, long y1, UInt32 w) {
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) at(x, y) = w;
        return *this;
    }
};

Rect r(short left, short top, short right, short bottom) {
    return Rect{top, left, bottom, right};
}

// The holes an item kept, emptied ones left out, in record order.
std::vector<Rect> kept(const DetectHole& d) {
    std::vector<Rect> out;
    for (int i = 0; i < d.count; ++i)
        if (d.holes[i].bottom != 0 || d.holes[i].right != 0) out.push_back(d.holes[i]);
    return out;
}

std::string show(const std::vector<Rect>& rects) {
    std::string s;
    for (const Rect& x : rects)
        s += "(" + std::to_string(x.left) + "," + std::to_string(x.top) + "," + std::to_string(x.right) +
             "," + std::to_string(x.bottom) + ")";
    return s;
}

class Detectors : public StoreTest {
protected:
    // 333 pixels a centimetre: three board units (30 um) a pixel.
    q7n::test::ScopedResolution resolution{333};

    void SetUp() override {
        StoreTest::SetUp();
        obj = newObj();
        (**obj).rect = kWork;
    }
    void TearDown() override {
        if (gDOAL_Worlds10[kSide]) DisposeGWorld(gDOAL_Worlds10[kSide]);
        StoreTest::TearDown();
    }
    // The side lighting's picture: B = 200 where `bright` holds over the work rectangle, else 0.
    void sideLighting(const std::function<bool(long, long)>& bright) {
        const Rect bounds{0, 0, 300, 400};
        ASSERT_EQ(NewGWorld(&gDOAL_Worlds10[kSide], 32, &bounds, nullptr, nullptr, 0), noErr);
        for (long y = 0; y < kH; ++y)
            for (long x = 0; x < kW; ++x) {
                UInt8* p = pixelAddress(GetGWorldPixMap(gDOAL_Worlds10[kSide]), int(kWork.left + x),
                                        int(kWork.top + y));
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = bright(x, y) ? 200 : 0;
            }
    }
    void panelOpen(bool open) {
        stampkinds::throughHoleHooks().ThroughHole_isWindowVisible = [open] { return open; };
    }

    static constexpr int kSide = 4;
    OBJ** obj = nullptr;
    Image lead{kW, kH, kTHBlack}, mask{kW, kH, kTHBlack};
    hooks::Hooks<model::DupHooks>::Scoped keepDup;
    hooks::Hooks<stampkinds::ThroughHoleHooks>::Scoped keepHole;
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    q7n::test::LightingWorldsKeep lighting;
};

const UInt32 kSolder = word(100, 110, 200); // bluish, neither dark nor bright
const UInt32 kVoid = word(10, 10, 30);

plist::Dict darkItem(bool lowerLevel) {
    plist::Dict d = ThroughHole_InitialParamOfItem(stampkinds::kDarkHole, nullptr);
    d[stampkinds::kTHDarkLowerLevel] = plist::Value(lowerLevel);
    return d;
}

TEST_F(Detectors, DarkHolesAreCompactDarkBlobsAwayFromTheLeadAndConfirmedOnce) {
    struct Case {
        const char* name;
        std::function<void(Image&)> paint;
        int threshold, step;
        bool lowerLevel;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"a dark square",
         [](Image& i) { i.rect(20, 10, 26, 16, kVoid); },
         100,
         20,
         false,
         {r(20, 10, 26, 16)}},
        {"dark, but above the threshold",
         [](Image& i) { i.rect(20, 10, 26, 16, word(101, 20, 20)); },
         100,
         20,
         false,
         {}},
        {"wider than half the rectangle",
         [](Image& i) { i.rect(10, 10, 41, 16, kVoid); },
         100,
         20,
         false,
         {}},
        {"a thin diagonal fills too little of its rectangle",
         [](Image& i) {
             for (int k = 0; k < 8; ++k) i.rect(20 + k, 10 + k, 21 + k, 11 + k, kVoid);
         },
         100,
         20,
         false,
         {}},
        {"two dark cores in one pass confirm it twice",
         [](Image& i) {
             i.rect(10, 10, 34, 20, word(90, 90, 90)).rect(12, 12, 18, 18, kVoid).rect(26, 12, 32, 18, kVoid);
         },
         100,
         20,
         false,
         {}},
        {"no core dark enough confirms it",
         [](Image& i) { i.rect(10, 10, 20, 20, word(90, 90, 90)); },
         100,
         20,
         false,
         {}},
        {"a core too small to confirm",
         [](Image& i) { i.rect(10, 10, 20, 20, word(90, 90, 90)).rect(14, 14, 16, 16, kVoid); },
         100,
         20,
         false,
         {}},
        // The second pass's threshold 30 - 2 * 20 is held at 0: a core of black pixels confirms.
        {"a pass threshold below 0 is 0",
         [](Image& i) { i.rect(10, 10, 20, 20, word(5, 5, 5)).rect(12, 12, 17, 17, word(0, 0, 0)); },
         30,
         20,
         false,
         {r(10, 10, 20, 20)}},
        {"a pass threshold below 0 and no black core",
         [](Image& i) { i.rect(10, 10, 20, 20, word(5, 5, 5)); },
         30,
         20,
         false,
         {}},
    };
    for (const Case& c : cases) {
        Image hole(kW, kH, kSolder);
        c.paint(hole);
        DetectHole d;
        ThroughHole_DetectDarkHole(&d, obj, kWork, &hole.b, &lead.b, &mask.b, c.threshold, c.step, 2, 30,
                                   darkItem(c.lowerLevel));
        EXPECT_EQ(show(kept(d)), show(c.expected)) << c.name;
    }
}

TEST_F(Detectors, ADarkBlobTouchingTheLeadIsRecordedOnlyByTheLowerLevelRule) {
    lead.rect(0, 0, 22, kH, kTHWhite);
    // Greenish and very dark: a lower-level pixel (G > B, all below 55); the blob's rectangle holds lead.
    const UInt32 greenish = word(10, 40, 20);
    Image hole(kW, kH, kSolder);
    hole.rect(20, 10, 28, 18, greenish);
    DetectHole without, with;
    ThroughHole_DetectDarkHole(&without, obj, kWork, &hole.b, &lead.b, &mask.b, 100, 20, 2, 30,
                               darkItem(false));
    EXPECT_EQ(kept(without).size(), 0u);
    ThroughHole_DetectDarkHole(&with, obj, kWork, &hole.b, &lead.b, &mask.b, 100, 20, 2, 30, darkItem(true));
    EXPECT_EQ(show(kept(with)), show({r(20, 10, 28, 18)}));

    // A lower-level blob whose rectangle holds an excluded pixel is painted black: it counts nothing.
    Image excludedLead = lead;
    excludedLead.rect(27, 17, 28, 18, kTHGreen);
    DetectHole near;
    ThroughHole_DetectDarkHole(&near, obj, kWork, &hole.b, &excludedLead.b, &mask.b, 100, 20, 2, 30,
                               darkItem(true));
    EXPECT_EQ(kept(near).size(), 0u);

    // Below the rate: a dark blob of which only a quarter is lower-level.
    Image mixed(kW, kH, kSolder);
    mixed.rect(20, 10, 28, 18, kVoid).rect(20, 10, 28, 12, greenish);
    plist::Dict item = darkItem(true);
    DetectHole few;
    ThroughHole_DetectDarkHole(&few, obj, kWork, &mixed.b, &lead.b, &mask.b, 100, 20, 2, 30, item);
    EXPECT_EQ(kept(few).size(), 0u);
    item[stampkinds::kTHDarkRate] = plist::Value(25);
    DetectHole enough;
    ThroughHole_DetectDarkHole(&enough, obj, kWork, &mixed.b, &lead.b, &mask.b, 100, 20, 2, 30, item);
    EXPECT_EQ(kept(enough).size(), 1u);
}

TEST_F(Detectors, EveryRecordedHoleIsTalliedAndNoMoreThanThirtyAreRecorded) {
    Image hole(kW, kH, kSolder);
    // 36 dark squares of 3 x 3 (each confirms itself) on a grid of 5.
    for (int k = 0; k < 36; ++k)
        hole.rect(5 * (k % 12), 5 * (k / 12), 5 * (k % 12) + 3, 5 * (k / 12) + 3, kVoid);
    DetectHole d;
    ThroughHole_DetectDarkHole(&d, obj, kWork, &hole.b, &lead.b, &mask.b, 100, 20, 2, 30, darkItem(false));
    EXPECT_EQ(d.count, stampkinds::kDetectHoleMax);
    const std::vector<Rect> k = kept(d);
    ASSERT_EQ(k.size(), std::size_t(stampkinds::kDetectHoleMax));
    EXPECT_EQ(show({k.back()}), show({r(25, 10, 28, 13)})); // the thirtieth in raster order
}

TEST_F(Detectors, BrightHolesAreConfirmedByABlobKeepingSeventyPercent) {
    panelOpen(false);
    const UInt32 bright = word(250, 250, 240);
    struct Case {
        const char* name;
        std::function<void(Image&, Image&)> paint; // hole, mask
        int threshold, step, minimum;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"a bright square",
         [&](Image& i, Image&) { i.rect(20, 10, 28, 18, bright); },
         130,
         10,
         24,
         {r(20, 10, 28, 18)}},
        {"smaller than the minimum (21 units of 24)",
         [&](Image& i, Image&) { i.rect(20, 10, 27, 17, bright); },
         130,
         10,
         24,
         {}},
        {"strongly coloured",
         [&](Image& i, Image&) { i.rect(20, 10, 28, 18, word(250, 120, 80)); },
         130,
         10,
         24,
         {}},
        {"outside the mask region",
         [&](Image& i, Image& m) {
             i.rect(20, 10, 28, 18, bright);
             m.rect(27, 17, 28, 18, kTHWhite);
         },
         130,
         10,
         24,
         {}},
        {"its confirming blob keeps less than 70 %",
         [&](Image& i, Image&) { i.rect(20, 10, 30, 20, word(135, 135, 135)).rect(22, 12, 30, 20, bright); },
         130,
         10,
         24,
         {}},
        {"its confirming blob keeps 70 % or more",
         [&](Image& i, Image&) { i.rect(20, 10, 30, 20, word(135, 135, 135)).rect(21, 11, 30, 20, bright); },
         130,
         10,
         24,
         {r(20, 10, 30, 20)}},
        // 250 + 10 and 250 + 20 are held at 255.
        {"pass thresholds above 255 are 255",
         [&](Image& i, Image&) { i.rect(20, 10, 28, 18, word(255, 255, 255)); },
         250,
         10,
         24,
         {r(20, 10, 28, 18)}},
    };
    for (const Case& c : cases) {
        Image hole(kW, kH, kSolder), m(kW, kH, kTHBlack);
        c.paint(hole, m);
        DetectHole d;
        ThroughHole_DetectBrightHole(&d, obj, kWork, &hole.b, &lead.b, &m.b, c.threshold, c.step, 2,
                                     c.minimum);
        EXPECT_EQ(show(kept(d)), show(c.expected)) << c.name;
    }

    // Bright pixels on the lead or in the excluded zone are no candidates.
    Image hole(kW, kH, kSolder);
    hole.rect(20, 10, 28, 18, bright);
    Image onLead = lead;
    onLead.rect(20, 10, 28, 18, kTHWhite);
    DetectHole d;
    ThroughHole_DetectBrightHole(&d, obj, kWork, &hole.b, &onLead.b, &mask.b, 130, 10, 2, 24);
    EXPECT_EQ(d.count, 0);
}

TEST_F(Detectors, WithThePanelOpenSmallBrightAndRedHolesAreRecorded) {
    Image hole(kW, kH, kSolder);
    hole.rect(20, 10, 24, 14, word(250, 250, 240)).rect(40, 10, 44, 14, word(110, 40, 60));
    sideLighting([](long, long) { return true; });
    for (bool open : {false, true}) {
        panelOpen(open);
        DetectHole bright, red;
        ThroughHole_DetectBrightHole(&bright, obj, kWork, &hole.b, &lead.b, &mask.b, 130, 10, 2, 30);
        ThroughHole_DetectRedHole(&red, obj, kWork, &hole.b, &lead.b, &mask.b, 80, 50, 30, 10);
        EXPECT_EQ(kept(bright).size(), open ? 1u : 0u) << open;
        EXPECT_EQ(show(kept(red)), open ? show({r(40, 10, 44, 14)}) : show({})) << open;
    }
}

TEST_F(Detectors, RedHolesLieInTheRednessBandAndShowInTheSideLighting) {
    panelOpen(false);
    const UInt32 red = word(110, 40, 60);
    struct Case {
        const char* name;
        UInt32 colour;
        long side; // columns x < side are bright in the side lighting
        long size;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"red and bright in the side lighting", red, kW, 12, {r(20, 10, 32, 22)}},
        {"one column of it bright in the side lighting", red, 21, 12, {r(20, 10, 32, 22)}},
        {"dark in the side lighting", red, 20, 12, {}},
        {"redder than the band", word(200, 40, 60), kW, 12, {}},
        {"below the floor (9 units)", red, kW, 3, {}},
    };
    for (const Case& c : cases) {
        if (gDOAL_Worlds10[kSide]) DisposeGWorld(gDOAL_Worlds10[kSide]);
        sideLighting([&](long x, long) { return x < c.side; });
        Image hole(kW, kH, kSolder);
        hole.rect(20, 10, 20 + c.size, 10 + c.size, c.colour);
        DetectHole d;
        ThroughHole_DetectRedHole(&d, obj, kWork, &hole.b, &lead.b, &mask.b, 80, 50, 30, 10);
        EXPECT_EQ(show(kept(d)), show(c.expected)) << c.name;
    }
    // Without the side lighting's picture nothing is recorded.
    DisposeGWorld(gDOAL_Worlds10[kSide]);
    gDOAL_Worlds10[kSide] = nullptr;
    Image hole(kW, kH, kSolder);
    hole.rect(20, 10, 32, 22, red);
    DetectHole d;
    ThroughHole_DetectRedHole(&d, obj, kWork, &hole.b, &lead.b, &mask.b, 80, 50, 30, 10);
    EXPECT_EQ(d.count, 0);
}

TEST(ThroughHoleRedBand, ARedCandidateIsRedDominantInsideTheBandAndOffTheLead) {
    struct Case {
        UInt32 pixel, leadClass;
        bool candidate;
    };
    const Case cases[] = {
        {word(80, 40, 60), kTHBlack, true},    {word(79, 40, 60), kTHBlack, false},
        {word(130, 40, 60), kTHBlack, true},   {word(131, 40, 60), kTHBlack, false},
        {word(100, 100, 60), kTHBlack, false}, // red not above green
        {word(100, 40, 100), kTHBlack, false}, // red not above blue
        {word(100, 40, 60), kTHRed, true},     // another lead-coloured blob does not keep it out
        {word(100, 40, 60), kTHWhite, false},  {word(100, 40, 60), kTHGreen, false},
    };
    for (const Case& c : cases) {
        Image work(1, 1, c.pixel), lead(1, 1, c.leadClass);
        ThroughHole_ExtractRedHole(&work.b, &lead.b, 80, 130);
        EXPECT_EQ(work.at(0, 0) == kTHGreen, c.candidate) << std::hex << c.pixel << " " << c.leadClass;
    }
}

// The lead map: the lead round blob near the centre white with its ellipse, the other lead-coloured
// blobs red, bluish pixels black, and outside the inset ellipse of the map green.
TEST_F(Detectors, TheLeadIsTheRoundLeadColouredBlobNearTheCentre) {
    (**obj).rect = r(0, 0, 60, 60);
    const UInt32 bluish = word(40, 40, 120), metal = word(200, 200, 180);
    auto field = [&] {
        Image map(60, 60, bluish);
        for (long y = 0; y < 60; ++y)
            for (long x = 0; x < 60; ++x)
                if ((x - 30) * (x - 30) + (y - 30) * (y - 30) <= 64)
                    map.at(x, y) = metal; // radius 8
                else if ((x - 10) * (x - 10) + (y - 10) * (y - 10) <= 16)
                    map.at(x, y) = metal; // off the centre
        return map;
    };
    Image map = field();
    Rect found{};
    ThroughHole_FindLead(obj, &map.b, true, true, 130, 7, &found);
    // The disc spans 22..38; eroded 24..36; grown by 1.
    EXPECT_EQ(show({found}), show({r(23, 23, 38, 38)}));
    EXPECT_EQ(map.at(30, 30), kTHWhite);
    EXPECT_EQ(map.at(23, 30), kTHWhite); // inside the grown ellipse
    EXPECT_EQ(map.at(22, 30), kTHBlack); // eroded
    EXPECT_EQ(map.at(10, 10), kTHGreen); // the small disc lies in the excluded zone
    EXPECT_EQ(map.at(0, 0), kTHGreen);   // outside the inset ellipse of the map
    EXPECT_EQ(map.at(30, 1), kTHGreen);
    EXPECT_EQ(map.at(30, 4), kTHBlack);

    // Without the draw flag there is no excluded zone.
    Image plain = field();
    ThroughHole_FindLead(obj, &plain.b, false, true, 130, 7, nullptr);
    EXPECT_EQ(plain.at(0, 0), kTHBlack);
    EXPECT_EQ(plain.at(30, 30), kTHWhite);
    EXPECT_EQ(plain.at(10, 10), kTHRed);

    // With the centred flag clear the lead is a round blob away from the centre: the small disc.
    Image away = field();
    Rect aside{};
    ThroughHole_FindLead(obj, &away.b, false, false, 130, 3, &aside);
    EXPECT_EQ(show({aside}), show({r(7, 7, 14, 14)})); // eroded 8..12, grown by 1
    EXPECT_EQ(away.at(10, 10), kTHWhite);
    EXPECT_EQ(away.at(30, 30), kTHRed);

    // Nothing above the minimum lead size: the classes stay and no rectangle is given.
    Image none = field();
    Rect untouched = r(1, 2, 3, 4);
    ThroughHole_FindLead(obj, &none.b, true, true, 130, 20, &untouched);
    EXPECT_EQ(show({untouched}), show({r(1, 2, 3, 4)}));
    EXPECT_EQ(none.at(30, 30), kTHRed);
    EXPECT_EQ(none.at(0, 0), kTHBlack);
}

TEST_F(Detectors, ABrightBluishPixelIsLeadColouredOnlyWithTheBrightPart) {
    (**obj).rect = r(0, 0, 40, 40);
    const UInt32 brightBluish = word(150, 150, 220);
    for (int sensitivity : {130, 255}) {
        Image map(40, 40, word(40, 40, 120));
        for (long y = 0; y < 40; ++y)
            for (long x = 0; x < 40; ++x)
                if ((x - 20) * (x - 20) + (y - 20) * (y - 20) <= 36) map.at(x, y) = brightBluish;
        Rect found{};
        ThroughHole_FindLead(obj, &map.b, false, true, sensitivity, 3, &found);
        EXPECT_EQ(map.at(20, 20), sensitivity == 130 ? kTHWhite : kTHBlack) << sensitivity;
    }
}

} // namespace
} // namespace q7n::test::blowhole_detectors
