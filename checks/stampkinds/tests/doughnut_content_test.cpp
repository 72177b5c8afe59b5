// The content check of Doughnut objects on generated lands: a copper land inside the ring with a
// lead (solder, bright metal) or nothing in its middle, with noise; the object's pictures taught
// from such boards as the picture capture takes them (some marked as NG samples). What the
// check answers for good, NG-sample and unknown contents, an off-centre lead found by moving the
// centre zone, which picture an NG-sample match brings to the front, the lighting image never
// written, and what the display paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "checks/stampkinds/doughnut_content.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/lighting_state.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::doughnut_content {
namespace {

namespace dn = q7n::obj::doughnut;

constexpr int kMain = 1;
constexpr Rect kBounds{0, 0, 200, 200};
constexpr Rect kObject{40, 40, 140, 140}; // 100 x 100
constexpr Rect kInner{48, 48, 132, 132};  // inset 8 %: 84 x 84, centre (90, 90)
constexpr int kLeadRadius = 21;           // the centre zone's size: a quarter of 84 on each side

struct RGB {
    int r, g, b;
};
const RGB kBoard{40, 90, 50}, kCopper{200, 120, 60}, kSolder{100, 110, 200}, kMask{60, 160, 80};
const RGB kDarkLand{60, 60, 60}, kBrightLead{230, 230, 230};

// What lies in the middle of the land.
struct Content {
    RGB land;
    RGB lead;
    int dx = 0, dy = 0;   // the lead's offset from the land's centre
    bool checker = false; // the lead area as a fine checkerboard of lead and land (same mean)
};

class DoughnutContent : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        board = newWorld(kBounds);
        gWorld = gVDWorld = board;
        gDOAL_Worlds10[kMain] = newWorld(kBounds);
        gHasDOAL = 1;
    }
    void TearDown() override {
        DisposeGWorld(gDOAL_Worlds10[kMain]);
        DisposeGWorld(board);
        PackTest::TearDown();
    }

    static GWorldPtr newWorld(const Rect& bounds) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
        return w;
    }
    static UInt8* at(GWorldPtr w, int x, int y) { return pixelAddress(GetGWorldPixMap(w), x, y); }
    GWorldPtr main() const { return gDOAL_Worlds10[kMain]; }

    // The field under the object: board, copper ring, the land and its lead, noise of +-6.
    void field(const Content& c, unsigned seed = 11) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-6, 6);
        const double cx = 90, cy = 90;
        for (int y = kBounds.top; y < kBounds.bottom; ++y)
            for (int x = kBounds.left; x < kBounds.right; ++x) {
                const bool inObject =
                    x >= kObject.left && x < kObject.right && y >= kObject.top && y < kObject.bottom;
                const double land = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double lead = std::hypot(x + 0.5 - cx - c.dx, y + 0.5 - cy - c.dy);
                RGB p = !inObject ? kBoard : land > 42 ? kCopper : c.land;
                if (inObject && lead <= kLeadRadius) p = c.checker && ((x / 2 + y / 2) % 2) ? c.land : c.lead;
                UInt8* d = at(main(), x, y);
                d[0] = 255;
                d[1] = UInt8(std::clamp(p.r + noise(rng), 0, 255));
                d[2] = UInt8(std::clamp(p.g + noise(rng), 0, 255));
                d[3] = UInt8(std::clamp(p.b + noise(rng), 0, 255));
            }
    }

    // A Doughnut object over the land (oval unless asked), full-resolution flag clear.
    OBJ** doughnutObject(UInt8 shape = 0) {
        OBJ** o = newObj();
        (**o).kind = kKindDONUT;
        (**o).rect = kObject;
        q7n::obj::set<SInt8>(o, dn::kInset, 8);
        q7n::obj::set<UInt8>(o, dn::kShape, shape);
        q7n::obj::set<UInt8>(o, dn::kSwitches, dn::kCheckContent);
        return o;
    }
    // Teaches the object the field as it now lies, as a good or NG-sample picture.
    void teach(OBJ** o, const Content& c, bool ngSample, unsigned seed) {
        field(c, seed);
        PicHandle pic = GWorld2PicHandle(main(), &kObject);
        ASSERT_NE(pic, nullptr);
        ASSERT_GT(GetHandleSize(reinterpret_cast<Handle>(pic)), 39);
        if (ngSample) (*reinterpret_cast<Handle>(pic))[39] |= 1; // the header's last reserved byte
        ASSERT_TRUE(addPic(o, pic));
    }
    std::vector<UInt8> mainPixels() const {
        PixMapHandle pm = GetGWorldPixMap(main());
        const auto* b = reinterpret_cast<const UInt8*>((**pm).baseAddr);
        return std::vector<UInt8>(b, b + std::size_t((**pm).rowBytes) * (kBounds.bottom - kBounds.top));
    }
    static std::vector<UInt32> pictureIds(OBJ** o) {
        std::vector<UInt32> ids;
        for (int i = 0; i < (**o).picNum; ++i) ids.push_back(q7n::obj::picSlotId(o, i));
        return ids;
    }

    q7n::test::LightingWorldsKeep lighting;
    GWorldPtr board = nullptr;
};

const Content kGood{kCopper, kSolder};
const Content kNoSolder{kCopper, kCopper};
const Content kMaskInHole{kCopper, kMask};

using Check = int (*)(OBJ**, GWorldPtr, Rect);

TEST_F(DoughnutContent, AnObjectWithoutPicturesPassesWithoutReadingAnything) {
    field(kNoSolder);
    const std::vector<UInt8> before = mainPixels();
    for (Check check : {doughnut3, doughnut4}) {
        OBJ** o = doughnutObject();
        EXPECT_EQ(check(o, nullptr, kInner), 0);
        // Even with no lighting image at all: without pictures there is nothing to compare.
        GWorldPtr kept = gDOAL_Worlds10[kMain];
        gDOAL_Worlds10[kMain] = nullptr;
        gWorld = gVDWorld = nullptr;
        EXPECT_EQ(check(o, nullptr, kInner), 0);
        gDOAL_Worlds10[kMain] = kept;
        gWorld = gVDWorld = board;
    }
    EXPECT_EQ(mainPixels(), before);
}

// Two good pictures (solder in the hole) and two NG samples (no solder; solder mask in the hole),
// judged on each content by both variants where the variant tells the contents apart.
TEST_F(DoughnutContent, TheContentDecidesAndTheMatchedNGSampleComesFirst) {
    struct Case {
        const char* name;
        Check check;
        Content current;
        int expected;
        std::array<int, 4> order; // the pictures' order after the check, by their taught number
    };
    // Sorted by index the NG samples come first, the later one first: mask (3), no solder (2),
    // then the good pictures 0 and 1. The no-solder sample matches at sorted position 1; it is
    // picture 2 that must come to the front, not picture 1.
    const Case cases[] = {
        {"solder", doughnut3, kGood, 0, {0, 1, 2, 3}},
        {"no solder", doughnut3, kNoSolder, -1, {2, 0, 1, 3}},
        {"mask in the hole", doughnut3, kMaskInHole, -1, {3, 0, 1, 2}},
        {"a blue cap", doughnut3, Content{kCopper, RGB{40, 40, 220}, 0, 0}, 0, {0, 1, 2, 3}},
        {"a lead off centre by an eighth", doughnut3, Content{kCopper, kSolder, 10, 10}, 0, {0, 1, 2, 3}},
        {"a lead off centre the other way", doughnut3, Content{kCopper, kSolder, -10, 0}, 0, {0, 1, 2, 3}},
        {"nothing known: a white hole", doughnut3, Content{kCopper, RGB{250, 250, 250}}, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        OBJ** o = doughnutObject();
        teach(o, kGood, false, 1);
        teach(o, kGood, false, 2);
        teach(o, kNoSolder, true, 3);
        teach(o, kMaskInHole, true, 4);
        const std::vector<UInt32> ids = pictureIds(o);
        field(c.current, 99);
        const std::vector<UInt8> before = mainPixels();
        EXPECT_EQ(c.check(o, nullptr, kInner), c.expected) << c.name;
        std::vector<UInt32> expected;
        for (int n : c.order) expected.push_back(ids[std::size_t(n)]);
        EXPECT_EQ(pictureIds(o), expected) << c.name;
        EXPECT_EQ(mainPixels(), before) << c.name << ": the lighting image is only read";
    }
}

// Brightness of the land and the hole, and the shape of the edges: a lead whose brightness agrees
// but whose edges do not never matches.
TEST_F(DoughnutContent, BrightnessAndEdgesDecideTheBrightnessVariant) {
    const Content lead{kDarkLand, kBrightLead}, empty{kDarkLand, kDarkLand};
    const Content halfBright{kDarkLand, RGB{145, 145, 145}};
    // A fine checkerboard of the bright lead and the dark land: the half-bright lead's mean.
    Content checker{kDarkLand, kBrightLead};
    checker.checker = true;
    struct Case {
        const char* name;
        Content good; // the good picture; the NG sample is the empty land
        Content current;
        int expected;
    };
    const Case cases[] = {
        {"the taught lead", lead, lead, 0},
        {"no lead", lead, empty, -1},
        {"a lead off centre", lead, Content{kDarkLand, kBrightLead, 0, -10}, 0},
        {"a half-bright lead", lead, halfBright, 1},
        {"the taught half-bright lead", halfBright, halfBright, 0},
        {"as bright as the taught lead, other edges", halfBright, checker, 1},
    };
    for (const Case& c : cases) {
        OBJ** o = doughnutObject(1);
        teach(o, c.good, false, 1);
        teach(o, empty, true, 2);
        field(c.current, 99);
        const std::vector<UInt8> before = mainPixels();
        EXPECT_EQ(doughnut4(o, nullptr, kInner), c.expected) << c.name;
        EXPECT_EQ(mainPixels(), before) << c.name;
    }
}

// An object placed at a free angle is judged on the upright copy of its surroundings: the inner
// rectangle reads the same place of the copy as of the field.
TEST_F(DoughnutContent, AnObjectAtAnAngleIsJudgedOnItsUprightCopy) {
    struct Case {
        const char* name;
        Content current;
        int expected;
    };
    const Case cases[] = {{"solder", kGood, 0},
                          {"no solder", kNoSolder, -1},
                          {"white hole", Content{kCopper, RGB{250, 250, 250}}, 1}};
    for (const Case& c : cases) {
        OBJ** o = doughnutObject();
        teach(o, kGood, false, 1);
        teach(o, kNoSolder, true, 2);
        (**o).rollAngle = 30;
        field(c.current, 99);
        const std::vector<UInt8> before = mainPixels();
        EXPECT_EQ(doughnut3(o, nullptr, kInner), c.expected) << c.name;
        EXPECT_EQ(mainPixels(), before) << c.name;
    }
}

// Inner areas too small for the zones to move (7 pixels: moves of 0) or to have a rim at all
// (3 pixels: the centre zone is the whole area) still compare what they have. (On 3 pixels the
// edge-shape score is the noise's, so a brightness match there is left to chance.)
TEST_F(DoughnutContent, TinyInnerAreasCompareWhatTheyHave) {
    const Content lead{kDarkLand, kBrightLead}, empty{kDarkLand, kDarkLand};
    const Content white{kCopper, RGB{250, 250, 250}};
    constexpr Rect kSeven{87, 87, 94, 94}, kThree{89, 89, 92, 92};
    struct Case {
        const char* name;
        Check check;
        Rect inner;
        Content good, ngSample, current;
        int expected;
    };
    const Case cases[] = {
        {"colour, 7 pixels, solder", doughnut3, kSeven, kGood, kNoSolder, kGood, 0},
        {"colour, 7 pixels, no solder", doughnut3, kSeven, kGood, kNoSolder, kNoSolder, -1},
        {"colour, 3 pixels, solder", doughnut3, kThree, kGood, kNoSolder, kGood, 0},
        {"colour, 3 pixels, white", doughnut3, kThree, kGood, kNoSolder, white, 1},
        {"brightness, 7 pixels, lead", doughnut4, kSeven, lead, empty, lead, 0},
        {"brightness, 7 pixels, no lead", doughnut4, kSeven, lead, empty, empty, -1},
        {"brightness, 3 pixels, white", doughnut4, kThree, lead, empty, white, 1},
    };
    for (const Case& c : cases) {
        OBJ** o = doughnutObject();
        teach(o, c.good, false, 1);
        teach(o, c.ngSample, true, 2);
        field(c.current, 99);
        EXPECT_EQ(c.check(o, nullptr, c.inner), c.expected) << c.name;
    }
}

TEST_F(DoughnutContent, APictureThatCannotBeHadTakesNoPart) {
    OBJ** o = doughnutObject();
    teach(o, kNoSolder, true, 1);
    teach(o, kGood, false, 2);
    // Picture 0 is lost (an empty slot, no stamp to borrow from): the NG sample is gone.
    PicHandle lost = q7n::obj::picSlot(o, 0);
    q7n::obj::setPicSlot(o, 0, nullptr);
    KillPicture(lost);
    field(kNoSolder, 99);
    EXPECT_EQ(doughnut3(o, nullptr, kInner), 1);
    field(kGood, 99);
    EXPECT_EQ(doughnut3(o, nullptr, kInner), 0);
    // Asking for a borrowed picture gave the object its first-priority table.
    release_firstPriorityPics(o);
}

// An object that has pictures and no image to compare them with is not passed.
TEST_F(DoughnutContent, NoLightingImageIsNoMatch) {
    OBJ** o = doughnutObject();
    teach(o, kGood, false, 1);
    GWorldPtr kept = gDOAL_Worlds10[kMain];
    gDOAL_Worlds10[kMain] = nullptr;
    gWorld = gVDWorld = nullptr;
    EXPECT_EQ(doughnut3(o, nullptr, kInner), 1);
    EXPECT_EQ(doughnut4(o, nullptr, kInner), 1);
    gDOAL_Worlds10[kMain] = kept;
    gWorld = gVDWorld = board;
}

// The display paints the inner area in the shares of its zones, in the ring world whichever
// origin it has, and nothing while copper-foil detection uses the ring world.
TEST_F(DoughnutContent, TheDisplayPaintsTheZonesShares) {
    struct Case {
        const char* name;
        Rect displayBounds;
        SInt16 redEyeCheck;
        bool painted;
    };
    const Case cases[] = {
        {"ring world in image coordinates", kObject, 0, true},
        {"ring world from the origin", Rect{0, 0, 100, 100}, 0, true},
        {"copper-foil detection on", kObject, 1, false},
    };
    for (const Case& c : cases) {
        OBJ** o = doughnutObject();
        q7n::obj::set<SInt16>(o, dn::kRedEyeCheck, c.redEyeCheck);
        teach(o, kGood, false, 1);
        field(kGood, 99);
        GWorldPtr ring = newWorld(c.displayBounds);
        PixMapHandle pm = GetGWorldPixMap(ring);
        std::fill_n(reinterpret_cast<UInt8*>((**pm).baseAddr), std::size_t((**pm).rowBytes) * 100,
                    UInt8(0x11));
        EXPECT_EQ(doughnut3(o, ring, kInner), 0) << c.name;
        const int ox = c.displayBounds.left - kObject.left, oy = c.displayBounds.top - kObject.top;
        const UInt8* centre = at(ring, 90 + ox, 90 + oy); // in the lead: centre zone, blue
        const UInt8* rim = at(ring, 90 + ox, 55 + oy);    // land above the lead: rim, red
        const UInt8* corner = at(ring, 42 + ox, 42 + oy); // on the ring: never painted
        if (c.painted) {
            EXPECT_LT(centre[1], 20) << c.name;
            EXPECT_GT(centre[3], 230) << c.name;
            EXPECT_GT(rim[1], 230) << c.name;
            EXPECT_LT(rim[3], 20) << c.name;
        } else {
            EXPECT_EQ(centre[1], 0x11) << c.name;
            EXPECT_EQ(rim[3], 0x11) << c.name;
        }
        EXPECT_EQ(corner[1], 0x11) << c.name;
        DisposeGWorld(ring);
    }
}

// The brightness display: rim and centre in their brightness shares, the strong edges of the
// inner area laid over them.
TEST_F(DoughnutContent, TheBrightnessDisplayShowsSharesAndStrongEdges) {
    const Content lead{kDarkLand, kBrightLead};
    OBJ** o = doughnutObject(); // oval: the centre zone is the lead
    teach(o, lead, false, 1);
    field(lead, 99);
    GWorldPtr ring = newWorld(kObject);
    PixMapHandle pm = GetGWorldPixMap(ring);
    std::fill_n(reinterpret_cast<UInt8*>((**pm).baseAddr), std::size_t((**pm).rowBytes) * 100, UInt8(0));
    EXPECT_EQ(doughnut4(o, ring, kInner), 0);
    const UInt8* centre = at(ring, 90, 90);
    const UInt8* rim = at(ring, 90, 55);
    EXPECT_NEAR(centre[3], 230, 8); // the lead's brightness
    EXPECT_EQ(centre[1], 0);
    EXPECT_NEAR(rim[1], 60, 8); // the land's brightness
    EXPECT_EQ(rim[2], 0) << "noise makes no shown edge";
    int edge = 0; // the lead's outline, right of the centre
    for (int x = 108; x <= 114; ++x) edge = std::max<int>(edge, at(ring, x, 90)[2]);
    EXPECT_GE(edge, 128);
    DisposeGWorld(ring);
}

// The counting rules of both variants on single pixels.
TEST(DoughnutContentCount, PixelsCountByTheirZoneAndTheVariantsRule) {
    // Mask: rim, centre, outside, rim, centre, rim.
    const std::array<UInt8, 24> mask = {255, 255, 0, 0, 255, 0, 0, 255, 255, 0,   0, 0,
                                        255, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    // Image: red-dominant, blue-dominant, green (outside), a red-green tie, green-dominant,
    // white (a three-way tie).
    const std::array<UInt8, 24> image = {255, 200, 10, 20, 255, 10, 20, 200, 255, 0,   255, 0,
                                         255, 90,  90, 10, 255, 10, 99, 50,  255, 250, 250, 250};
    vImage_Buffer m{const_cast<UInt8*>(mask.data()), 1, 6, 24}, i{const_cast<UInt8*>(image.data()), 1, 6, 24};
    auto show = [](const ContentCountTable& e) {
        return std::to_string(e.total) + " " + std::to_string(e.red) + " " + std::to_string(e.green) + " " +
               std::to_string(e.blue) + " " + std::to_string(e.index);
    };
    ContentCountTable rim{9, 9, 9, 9, 9}, centre{9, 9, 9, 9, 9};
    doughnut3_rgb_count(&m, &i, 6, 1, &rim, &centre);
    EXPECT_EQ(show(rim), "3 1 0 0 0"); // ties count in the total only
    EXPECT_EQ(show(centre), "2 0 1 1 0");
    doughnut4_rgb_count(&m, &i, 6, 1, &rim, &centre);
    // Intensities: (200+10+20)/3 = 76, (90+90+10)/3 = 63, 250; (10+20+200)/3 = 76, (10+99+50)/3 = 53.
    EXPECT_EQ(show(rim), "765 389 0 0 0");
    EXPECT_EQ(show(centre), "510 0 0 129 0");
}

TEST(DoughnutContentCount, TheSortPutsNGSamplesFirstHighestNumberFirst) {
    std::vector<ContentCountTable> t;
    for (int n : {0, 1, 2, 3, 4}) t.push_back(ContentCountTable{0, 0, 0, 0, n % 2 ? ~n : n + 1});
    std::qsort(t.data(), t.size(), sizeof t[0], sort_ContentCountTable);
    std::vector<SInt32> order;
    for (const ContentCountTable& e : t) order.push_back(e.index);
    EXPECT_EQ(order, (std::vector<SInt32>{~3, ~1, 1, 3, 5}));
}

// The best-sum rule, on tables of shares (totals 100, so counts are percent).
TEST(DoughnutContentMatch, AnEntryMatchesOnlyByLoweringTheBestSum) {
    using q7n::stampkinds::ContentVariant;
    auto e = [](SInt32 red, SInt32 blue, SInt32 green = 0) {
        return ContentCountTable{100, red, green, blue, 1};
    };
    const ContentCountTable curRim = e(80, 10), curCentre = e(10, 80);
    struct Case {
        const char* name;
        ContentVariant variant;
        std::vector<ContentCountTable> rims, centres;
        double bestBefore;
        int expected;
        double bestAfter;
    };
    const Case cases[] = {
        {"equal", ContentVariant::kColour, {e(80, 10)}, {e(10, 80)}, 1000, 0, 0},
        {"every difference at the limit", ContentVariant::kColour, {e(90, 0)}, {e(20, 70)}, 1000, 0, 40},
        {"one difference over the limit", ContentVariant::kColour, {e(91, 10)}, {e(10, 80)}, 1000, -1, 11},
        // The first entry fails a tolerance with a sum of 11; the second passes every tolerance but
        // its sum of 12 does not lower the best.
        {"an earlier smaller sum blocks a later pass",
         ContentVariant::kColour,
         {e(91, 10), e(83, 7)},
         {e(10, 80), e(13, 77)},
         1000,
         -1,
         11},
        {"a best carried from an earlier pass", ContentVariant::kColour, {e(83, 10)}, {e(10, 80)}, 2, -1, 2},
        {"a pass lowering the carried best", ContentVariant::kColour, {e(81, 10)}, {e(10, 80)}, 2, 0, 1},
        {"brightness: centre difference over 5",
         ContentVariant::kBrightness,
         {e(80, 0)},
         {e(0, 86)},
         1000,
         -1,
         6},
        {"brightness: rim difference of 15",
         ContentVariant::kBrightness,
         {e(95, 0)},
         {e(0, 80)},
         1000,
         0,
         15},
        {"brightness: edges over the limit",
         ContentVariant::kBrightness,
         {e(80, 0, 1501)},
         {e(0, 80)},
         1000,
         -1,
         0},
        {"brightness: edges at the limit",
         ContentVariant::kBrightness,
         {e(80, 0, 1500)},
         {e(0, 80)},
         1000,
         0,
         0},
    };
    const ContentCountTable bRim{100, 80, 0, 0, 0}, bCentre{100, 0, 0, 80, 0};
    for (const Case& c : cases) {
        double best = c.bestBefore;
        const bool colour = c.variant == ContentVariant::kColour;
        const int found = q7n::stampkinds::matchContentPass(c.rims, c.centres, colour ? curRim : bRim,
                                                            colour ? curCentre : bCentre, c.variant, best);
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(best, c.bestAfter) << c.name;
    }
}

} // namespace
} // namespace q7n::test::doughnut_content
