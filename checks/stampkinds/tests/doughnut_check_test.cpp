// Doughnut objects (kind 17) made as the stamp creation makes them and judged by their check on
// generated fields of 16- and 32-bit pixels: a dark board with a little noise, colour painted on
// chosen ring pixels, bridges across the ring, copper-foil blobs in the land. What the ring share
// makes of the verdict at its limit, the short searches of both kinds, the excluded sectors with
// the object's turn, the foil size and area, the switches that leave stages out, the record of a
// newer version, and the overlay of a turned object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/object_picture.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::doughnut_check {
namespace {

namespace dn = q7n::obj::doughnut;
using stampkinds::doughnutRingWorld;

constexpr Rect kBounds{0, 0, 200, 200};
constexpr int kMain = 1;
constexpr int kUnitsPerPixel = 3; // 30 um a pixel

struct RGB {
    int r, g, b;
};
// The board under the side lighting (the ring's judge), and the land under the main lighting (the
// foil's judge): red never dominates either.
const RGB kBoard{20, 24, 22}, kPad{60, 90, 80}, kRed{210, 30, 30}, kBlue{30, 30, 210};

struct Verdict {
    bool ng = false;
    SInt16 code = 0;
    SInt32 score = 0;
    SInt16 foil = 0;
};
std::string show(const Verdict& v) {
    return std::string(v.ng ? "NG " : "OK ") + std::to_string(v.code) + " score " + std::to_string(v.score) +
           " foil " + std::to_string(v.foil);
}

struct XY {
    int x, y;
};

class DoughnutCheck : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // 334 pixels a centimetre: about three board units (30 um) a pixel, 30 units 10 pixels.
        prefs::write<SInt32>(kPrefResolution, 334);
        gHasDOAL = 1, gHasDOAL2 = 0, gMMCBIs198_RGB = 0, gSideLedIsBlue = 0;
        gDOAL_Worlds10[kMain] = newWorld(32);
        fill(gDOAL_Worlds10[kMain], kPad);
        gWorld = gVDWorld = newWorld(32);
        fill(gWorld, kBoard);
        iniDiffCell(); // the table of result texts, as the run makes it
        mydelayTime = true;
        viewRedEyeAreaScale = false;
        isDoughnutEdtting = false;
        varsionOver = false;
    }
    void TearDown() override {
        for (GWorldPtr w : made) DisposeGWorld(w);
        mydelayTime = false;
        disposeDCell();
        PackTest::TearDown();
    }

    GWorldPtr newWorld(short depth) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, depth, &kBounds, nullptr, nullptr, 0), noErr);
        made.push_back(w);
        return w;
    }
    static void put(GWorldPtr w, int x, int y, RGB c) {
        PixMapHandle pm = GetGWorldPixMap(w);
        UInt8* p = pixelAddress(pm, x, y);
        const int r = std::clamp(c.r, 0, 255), g = std::clamp(c.g, 0, 255), b = std::clamp(c.b, 0, 255);
        if ((**pm).pixelSize == 16) {
            store16(p, UInt16((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        } else {
            p[0] = 255, p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
        }
    }
    // The board colour with noise of ±6 everywhere.
    static void fill(GWorldPtr w, RGB c, unsigned seed = 5) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-6, 6);
        for (int y = kBounds.top; y < kBounds.bottom; ++y)
            for (int x = kBounds.left; x < kBounds.right; ++x)
                put(w, x, y, RGB{c.r + noise(rng), c.g + noise(rng), c.b + noise(rng)});
    }

    // A Doughnut object as the stamp creation makes one, with its changes.
    OBJ** doughnut(Rect r, const std::function<void(OBJ**)>& change = {}) {
        OBJ** o = newObj();
        (**o).rect = r;
        initDoughnut(o);
        if (change) change(o);
        return o;
    }
    // The ring pixels of the object in scan order.
    static std::vector<XY> ringOf(OBJ** o) {
        std::vector<XY> v;
        GWorldPtr ring = doughnutRingWorld(o);
        if (!ring) return v;
        PixMapHandle pm = GetGWorldPixMap(ring);
        const Rect b = (**pm).bounds;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                if (pixelAddress(pm, x, y)[1] != 0) v.push_back({x, y});
        DisposeGWorld(ring);
        return v;
    }
    static Verdict judge(OBJ** o, GWorldPtr world, int analysis = 0) {
        EXPECT_TRUE(CheckDoughnut(nullptr, world, o, analysis));
        return Verdict{((**o).flags & kObjFlagNG) != 0, (**o).ngCode, (**o).score,
                       q7n::obj::get<SInt16>(o, dn::kFoilResult)};
    }

    std::vector<GWorldPtr> made;
    hooks::Hooks<model::DupHooks>::Scoped keepDup;
    hooks::Hooks<stampkinds::DoughnutHooks>::Scoped keepDoughnut;
    q7n::test::LightingWorldsKeep lighting;
};

constexpr Rect kSquare{50, 50, 150, 150}; // 100 x 100, centre (100, 100)

// The share of coloured ring pixels at the limit: exactly `area` percent passes, one pixel more is
// NG 113, on both pixel depths; with short circuits only, colour never judges by its share.
TEST_F(DoughnutCheck, TheRingShareJudgesAtExactlyTheAllowedPercent) {
    struct Case {
        const char* name;
        UInt8 shape;
        SInt8 inset;
        UInt8 area;
        int more;  // coloured pixels beyond the most that the share allows
        long rows; // or: every ring pixel of the first rows coloured (not reaching the land)
        bool shortOnly;
        const char* expected; // empty: computed from the share
    };
    const Case cases[] = {
        // A 100 x 100 rectangle with a ring of 10: 3,600 ring pixels, 5 % is 180 of them.
        {"rectangle, exactly 5 %", 1, 10, 5, 0, 0, false, "OK 0 score 5 foil 0"},
        {"rectangle, one pixel more", 1, 10, 5, 1, 0, false, "NG 113 score 5 foil 0"},
        {"oval, the most allowed", 0, 10, 3, 0, 0, false, ""},
        {"oval, one pixel more", 0, 10, 3, 1, 0, false, ""},
        {"rectangle, half the ring's width coloured", 1, 10, 5, 0, 5, false, "NG 113 score 13 foil 0"},
        {"short circuits only, the same colour without a short", 1, 10, 5, 0, 5, true,
         "OK 0 score 13 foil 0"},
    };
    for (short depth : {short(16), short(32)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + "-bit");
            GWorldPtr world = newWorld(depth);
            fill(world, kBoard);
            OBJ** o = doughnut(kSquare, [&](OBJ** d) {
                obj::set<UInt8>(d, dn::kShape, c.shape);
                obj::set<SInt8>(d, dn::kInset, c.inset);
                obj::set<UInt8>(d, dn::kArea, c.area);
                obj::set<UInt8>(d, dn::kShortNGOnly, c.shortOnly ? 1 : 0);
            });
            const std::vector<XY> ring = ringOf(o);
            ASSERT_FALSE(ring.empty());
            const long allowed = long(ring.size()) * c.area / 100;
            long coloured = 0;
            for (const XY& p : ring) {
                const bool on = c.rows ? p.y < kSquare.top + c.rows : coloured < allowed + c.more;
                if (!on) continue;
                put(world, p.x, p.y, kRed);
                ++coloured;
            }
            const Verdict v = judge(o, world);
            if (*c.expected) {
                EXPECT_EQ(show(v), c.expected);
            } else {
                EXPECT_EQ(v.ng, c.more > 0) << show(v);
                EXPECT_EQ(v.code, c.more > 0 ? stampkinds::kDoughnutNGColour : 0);
                EXPECT_EQ(v.score, SInt32(coloured * 100 / long(ring.size())));
            }
            if (v.code == stampkinds::kDoughnutNGColour) {
                EXPECT_STREQ(getUniInspectionResultMessage(stampkinds::kDoughnutSlotColour),
                             "Too many neighboring colors");
            }
        }
}

// The channel judged: red, green, blue as chosen, automatic by the side lighting's colour; an
// unknown channel counts the ring and never marks.
TEST_F(DoughnutCheck, TheChannelFollowsTheSettingAndTheSideLighting) {
    struct Case {
        const char* name;
        UInt8 rgb;
        bool blueSide;
        RGB colour;
        bool ng;
    };
    const Case cases[] = {
        {"red on red", 0, false, kRed, true},
        {"red on blue", 0, false, kBlue, false},
        {"blue on blue", 2, false, kBlue, true},
        {"green on red", 1, false, kRed, false},
        {"automatic, red side lighting, red", 3, false, kRed, true},
        {"automatic, red side lighting, blue", 3, false, kBlue, false},
        {"automatic, blue side lighting, blue", 3, true, kBlue, true},
        {"automatic, blue side lighting, red", 3, true, kRed, false},
        {"an unknown channel", 7, false, RGB{255, 255, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSideLedIsBlue = c.blueSide ? 1 : 0;
        GWorldPtr world = newWorld(32);
        fill(world, kBoard);
        OBJ** o = doughnut(kSquare, [&](OBJ** d) { obj::set<UInt8>(d, dn::kRgb, c.rgb); });
        const std::vector<XY> ring = ringOf(o);
        for (std::size_t i = 0; i < ring.size() / 4; ++i) put(world, ring[i].x, ring[i].y, c.colour);
        const Verdict v = judge(o, world);
        EXPECT_EQ(v.ng, c.ng) << show(v);
        EXPECT_EQ(v.code, c.ng ? stampkinds::kDoughnutNGColour : 0);
    }
}

// A one-pixel line across the ring is a short by both searches, in the run and in a trial with
// display; colour touching only one edge of the ring is none. The share never judges then.
TEST_F(DoughnutCheck, ABridgeAcrossTheRingIsAShortByBothSearches) {
    enum Pattern { kBridge, kOuterSpur, kInnerSpur, kDiagonal };
    struct Case {
        const char* name;
        Pattern pattern;
        bool regions;
        UInt8 shape;
        SInt16 code;
    };
    const Case cases[] = {
        {"a row across, radial runs, oval", kBridge, false, 0, stampkinds::kDoughnutNGShort},
        {"a row across, radial runs, rectangle", kBridge, false, 1, stampkinds::kDoughnutNGShort},
        {"a row across, regions, oval", kBridge, true, 0, stampkinds::kDoughnutNGShort},
        {"a row across, regions, rectangle", kBridge, true, 1, stampkinds::kDoughnutNGShort},
        {"a diagonal step line across, regions", kDiagonal, true, 1, stampkinds::kDoughnutNGShort},
        {"from the outer edge only, radial runs", kOuterSpur, false, 0, 0},
        {"from the outer edge only, regions", kOuterSpur, true, 0, 0},
        {"from the inner edge only, radial runs", kInnerSpur, false, 0, 0},
        {"from the inner edge only, regions", kInnerSpur, true, 1, 0},
    };
    for (int analysis : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (analysis ? ", shown" : ""));
            GWorldPtr world = newWorld(32);
            fill(world, kBoard);
            OBJ** o = doughnut(kSquare, [&](OBJ** d) {
                obj::set<UInt8>(d, dn::kShape, c.shape);
                obj::set<SInt8>(d, dn::kInset, 10);
                obj::set<UInt8>(d, dn::kShortNGOnly, 1);
                obj::set<UInt16>(d, dn::kDetectBridge, c.regions ? 1 : 0);
            });
            Rect outer{}, inner{};
            RectDoughnut(o, &outer, &inner);
            const int cy = (outer.top + outer.bottom) / 2;
            std::vector<XY> row; // the ring's pixels of the middle row, left of the land
            for (const XY& p : ringOf(o))
                if (p.y == cy && p.x < (outer.left + outer.right) / 2) row.push_back(p);
            ASSERT_GE(row.size(), 4u);
            const std::size_t half = row.size() / 2;
            switch (c.pattern) {
            case kBridge:
                for (const XY& p : row) put(world, p.x, p.y, kRed);
                break;
            case kOuterSpur:
                for (std::size_t i = 0; i < half; ++i) put(world, row[i].x, row[i].y, kRed);
                break;
            case kInnerSpur:
                for (std::size_t i = half; i < row.size(); ++i) put(world, row[i].x, row[i].y, kRed);
                break;
            case kDiagonal:
                for (int i = 0; i < inner.left - outer.left; ++i)
                    put(world, outer.left + i, cy - 20 + i, kRed);
                break;
            }
            const Verdict v = judge(o, world, analysis);
            EXPECT_EQ(v.code, c.code) << show(v);
            EXPECT_EQ(v.ng, c.code != 0);
            if (c.code) {
                EXPECT_STREQ(getUniInspectionResultMessage(stampkinds::kDoughnutSlotShort),
                             "There is a short circuit point");
            }
        }
}

// Without short circuits switched on no short is searched: a bridge is judged by its share only;
// with them on the same bridge is a short and its share never judges.
TEST_F(DoughnutCheck, ABridgeIsJudgedEitherByItsShareOrAsAShort) {
    for (UInt8 shortOnly : {0, 1}) {
        GWorldPtr world = newWorld(32);
        fill(world, kBoard);
        OBJ** o = doughnut(kSquare, [&](OBJ** d) { obj::set<UInt8>(d, dn::kShortNGOnly, shortOnly); });
        for (int y = 99; y < 102; ++y)
            for (int x = kSquare.left; x < 100; ++x) put(world, x, y, kRed);
        EXPECT_EQ(show(judge(o, world)), shortOnly ? "NG 114 score 1 foil 0" : "NG 113 score 1 foil 0");
    }
}

// An inset of 0 still judges a ring one pixel wide.
TEST_F(DoughnutCheck, AnInsetOfZeroJudgesARingOnePixelWide) {
    const Rect r{40, 30, 100, 130}; // 100 x 60
    OBJ** o = doughnut(r, [](OBJ** d) {
        obj::set<SInt8>(d, dn::kInset, 0);
        obj::set<UInt8>(d, dn::kShape, 1);
    });
    const std::vector<XY> ring = ringOf(o);
    EXPECT_EQ(ring.size(), std::size_t(2 * 100 + 2 * 60 - 4));
    for (const XY& p : ring)
        EXPECT_TRUE(p.x == r.left || p.x == r.right - 1 || p.y == r.top || p.y == r.bottom - 1)
            << p.x << "," << p.y;
    GWorldPtr world = newWorld(32);
    fill(world, kBoard);
    for (std::size_t i = 0; i < 10; ++i) put(world, ring[i].x, ring[i].y, kRed);
    EXPECT_EQ(show(judge(o, world)), "NG 113 score 3 foil 0");
    // The oval of the same rectangle has its one-pixel ring too.
    obj::set<UInt8>(o, dn::kShape, 0);
    EXPECT_FALSE(ringOf(o).empty());
}

// An excluded sector hides colour on its part of the ring; it turns with the object.
TEST_F(DoughnutCheck, AnExcludedSectorHidesColourAndTurnsWithTheObject) {
    const Rect top{50, 95, 56, 105}, right{95, 144, 105, 150}; // patches on the ring at 12 and 3 o'clock
    struct Case {
        const char* name;
        Rect patch;
        SInt16 arc;
        short rollFlag;
        UInt8 shape;
        bool ng;
    };
    const Case cases[] = {
        {"no sector, top", top, 0, 0, 0, true},
        {"a sector at the top, top", top, 40, 0, 0, false},
        {"a sector at the top, right", right, 40, 0, 0, true},
        {"turned a quarter, top", top, 40, 1, 0, true},
        {"turned a quarter, right", right, 40, 1, 0, false},
        {"rectangle, a sector at the top", top, 40, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr world = newWorld(32);
        fill(world, kBoard);
        for (int y = c.patch.top; y < c.patch.bottom; ++y)
            for (int x = c.patch.left; x < c.patch.right; ++x) put(world, x, y, kRed);
        OBJ** o = doughnut(kSquare, [&](OBJ** d) {
            obj::set<SInt16>(d, dn::kStartAngle1, 0);
            obj::set<SInt16>(d, dn::kArcAngle1, c.arc);
            obj::set<UInt8>(d, dn::kShape, c.shape);
            (**d).rollFlag = c.rollFlag;
        });
        const Verdict v = judge(o, world);
        EXPECT_EQ(v.ng, c.ng) << show(v);
    }
}

// Copper foil in the land: a blob of the minimum size is NG 108, a smaller one is not; both count
// in the foil area. The main lighting's picture (16- or 32-bit) is left as captured.
TEST_F(DoughnutCheck, AFoilBlobOfTheMinimumSizeIsNG108) {
    const RGB kFoil{230, 60, 60}, kCopper{200, 160, 110}; // the copper qualifies for the red enhancement
    struct Case {
        const char* name;
        int side;      // pixels of the square blob
        SInt16 volume; // board units: 30 is 10 pixels
        const char* expected;
    };
    // With a ring of 10 the land is the oval of 80 x 80 (5,026.5 pixels).
    const Case cases[] = {
        {"no blob", 0, 30, "OK 0 score 0 foil 0"},
        {"a blob of the minimum", 10, 30, "NG 108 score 0 foil 2"},
        {"a blob a pixel short of it", 9, 30, "OK 0 score 0 foil 1"},
        {"a blob larger than the most the minimum may be", 12, 3000, "OK 0 score 0 foil 2"},
        {"the minimum clamped up to 10 units (3 pixels)", 4, 1, "NG 108 score 0 foil 0"},
    };
    for (short depth : {short(32), short(16)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + "-bit main lighting");
            GWorldPtr main = gDOAL_Worlds10[kMain] = newWorld(depth);
            fill(main, kPad);
            // Copper on the ring, which the red enhancement would rewrite in place.
            for (int y = 52; y < 57; ++y)
                for (int x = 90; x < 110; ++x) put(main, x, y, kCopper);
            for (int y = 90; y < 90 + c.side; ++y)
                for (int x = 90; x < 90 + c.side; ++x) put(main, x, y, kFoil);
            PixMapHandle pm = GetGWorldPixMap(main);
            const std::vector<UInt8> before(reinterpret_cast<UInt8*>((**pm).baseAddr),
                                            reinterpret_cast<UInt8*>((**pm).baseAddr) +
                                                200 * ((**pm).rowBytes & 0x3FFF));
            GWorldPtr world = newWorld(32);
            fill(world, kBoard);
            OBJ** o = doughnut(kSquare, [&](OBJ** d) {
                obj::set<SInt8>(d, dn::kInset, 10);
                obj::set<SInt16>(d, dn::kRedEyeCheck, 1);
                obj::set<SInt16>(d, dn::kRedEyeVolume, c.volume);
            });
            EXPECT_EQ(show(judge(o, world)), c.expected);
            const std::vector<UInt8> after(reinterpret_cast<UInt8*>((**pm).baseAddr),
                                           reinterpret_cast<UInt8*>((**pm).baseAddr) +
                                               200 * ((**pm).rowBytes & 0x3FFF));
            EXPECT_TRUE(before == after) << "the main lighting's picture was changed";
            EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeVolume), std::clamp<SInt16>(c.volume, 10, 100));
            if (c.expected[0] == 'N') {
                EXPECT_STREQ(getUniInspectionResultMessage(stampkinds::kDoughnutSlotFoil), "found Cu.foil");
            }
        }
}

// Out-of-range foil settings are clamped and written back; a sensitivity of 0 takes the defaults.
TEST_F(DoughnutCheck, FoilSettingsAreClampedAndWrittenBack) {
    struct Case {
        SInt16 volume, sense, volumeAfter, senseAfter;
    };
    const Case cases[] = {
        {5, 9000, 10, 8450},
        {500, 100, 100, 375},
        {20, 0, 50, 6500},
        {40, 5000, 40, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + " " + std::to_string(c.sense));
        GWorldPtr world = newWorld(32);
        fill(world, kBoard);
        OBJ** o = doughnut(kSquare, [&](OBJ** d) {
            obj::set<SInt16>(d, dn::kRedEyeCheck, 1);
            obj::set<SInt16>(d, dn::kRedEyeVolume, c.volume);
            obj::set<SInt16>(d, dn::kRedEyeSense, c.sense);
        });
        // Enough red candidates that the blobs are measured.
        for (int y = 95; y < 100; ++y)
            for (int x = 95; x < 100; ++x) put(gDOAL_Worlds10[kMain], x, y, RGB{230, 60, 60});
        judge(o, world);
        EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeVolume), c.volumeAfter);
        EXPECT_EQ(obj::get<SInt16>(o, dn::kRedEyeSense), c.senseAfter);
    }
}

// InvalidShort leaves the ring unjudged (score 0) while the foil search still runs; copper foil
// found first is overwritten by too many colours judged after it.
TEST_F(DoughnutCheck, SwitchesLeaveStagesOutAndTheLaterVerdictWins) {
    struct Case {
        const char* name;
        bool invalidShort;
        bool foilOn;
        const char* expected;
    };
    const Case cases[] = {
        {"ring skipped, foil on", true, true, "NG 108 score 0 foil 2"},
        {"ring skipped, foil off", true, false, "OK 0 score 0 foil 0"},
        {"ring judged after the foil", false, true, "NG 113 score 100 foil 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr world = newWorld(32);
        fill(world, RGB{220, 40, 40}); // every ring pixel red
        fill(gDOAL_Worlds10[kMain], kPad);
        for (int y = 90; y < 100; ++y)
            for (int x = 90; x < 100; ++x) put(gDOAL_Worlds10[kMain], x, y, RGB{230, 60, 60});
        OBJ** o = doughnut(kSquare, [&](OBJ** d) {
            obj::set<SInt8>(d, dn::kInset, 10);
            obj::set<UInt8>(d, dn::kSwitches, c.invalidShort ? dn::kInvalidShort : 0);
            obj::set<SInt16>(d, dn::kRedEyeCheck, c.foilOn ? 1 : 0);
            obj::set<SInt16>(d, dn::kRedEyeVolume, 30);
        });
        EXPECT_EQ(show(judge(o, world)), c.expected);
    }
}

// On the DOAL machine the land's red is not enhanced; what the DOAL picture shows flat and what is
// red in the object's good pictures is not foil.
TEST_F(DoughnutCheck, OnTheDOALMachineFlatOrPicturedRedIsNoFoil) {
    gHasDOAL2 = 1, gMMCBIs198_RGB = 1, gSideLedIsBlue = 1;
    const Rect blob{90, 90, 100, 100};
    struct Case {
        const char* name;
        bool flat;
        int picture; // 0 none, 1 good, 2 NG sample
        bool redOfPic;
        SInt16 code;
    };
    const Case cases[] = {
        {"foil", false, 0, false, stampkinds::kDoughnutNGFoil},
        {"foil the DOAL picture shows flat", true, 0, false, 0},
        {"foil red in a good picture", false, 1, true, 0},
        {"foil red in a good picture, not asked", false, 1, false, stampkinds::kDoughnutNGFoil},
        {"foil red in an NG-sample picture", false, 2, true, stampkinds::kDoughnutNGFoil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr main = gDOAL_Worlds10[kMain];
        fill(main, kPad);
        for (int y = blob.top; y < blob.bottom; ++y)
            for (int x = blob.left; x < blob.right; ++x) put(main, x, y, RGB{230, 60, 60});
        GWorldPtr raw = gDOAL_Worlds10[0] = newWorld(32);
        fill(raw, RGB{120, 100, 60});
        if (c.flat)
            for (int y = blob.top - 2; y < blob.bottom + 2; ++y)
                for (int x = blob.left - 2; x < blob.right + 2; ++x) put(raw, x, y, RGB{50, 60, 100});
        GWorldPtr world = newWorld(32);
        fill(world, kBoard);
        OBJ** o = doughnut(kSquare, [&](OBJ** d) {
            obj::set<SInt8>(d, dn::kInset, 10);
            obj::set<SInt16>(d, dn::kRedEyeCheck, 1);
            obj::set<SInt16>(d, dn::kRedEyeVolume, 30);
            obj::set<SInt16>(d, dn::kRedEyeDOAL, 10);
            obj::set<UInt8>(d, dn::kSwitches, c.redOfPic ? dn::kRedOfPic : 0);
        });
        if (c.picture) {
            PicHandle pic = GWorld2PicHandle(main, &kSquare);
            ASSERT_NE(pic, nullptr);
            if (c.picture == 2) (*reinterpret_cast<Handle>(pic))[39] |= 1; // an NG sample
            ASSERT_TRUE(addPic(o, pic));
        }
        const Verdict v = judge(o, world);
        EXPECT_EQ(v.code, c.code) << show(v);
        EXPECT_EQ(v.ng, c.code != 0);
    }
}

// The content stage runs on machines with DOAL lighting, by the variant the lighting decides, and
// only for an object not NG by then: a land like an NG-sample picture is NG 20.
TEST_F(DoughnutCheck, TheContentStageJudgesALandLikeAnNGSample) {
    struct Case {
        const char* name;
        SInt32 doal, doal2, rgb;
        bool foil;
        SInt16 code;
    };
    const Case cases[] = {
        {"colour composition", 1, 1, 1, false, stampkinds::kDoughnutNGSample},
        {"brightness and edges", 1, 0, 0, false, stampkinds::kDoughnutNGSample},
        {"no DOAL lighting", 0, 0, 0, false, 0},
        {"already NG by foil", 1, 0, 0, true, stampkinds::kDoughnutNGFoil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHasDOAL = c.doal, gHasDOAL2 = c.doal2, gMMCBIs198_RGB = c.rgb;
        GWorldPtr main = gDOAL_Worlds10[kMain];
        fill(main, kPad);
        for (int y = 85; y < 115; ++y)
            for (int x = 85; x < 115; ++x) put(main, x, y, RGB{200, 200, 190}); // a lead in the land
        if (c.foil)
            for (int y = 70; y < 80; ++y)
                for (int x = 70; x < 80; ++x) put(main, x, y, RGB{230, 60, 60});
        GWorldPtr world = newWorld(32);
        fill(world, kBoard);
        OBJ** o = doughnut(kSquare, [&](OBJ** d) {
            obj::set<SInt8>(d, dn::kInset, 10);
            obj::set<UInt8>(d, dn::kSwitches, dn::kCheckContent);
            obj::set<SInt16>(d, dn::kRedEyeCheck, c.foil ? 1 : 0);
            obj::set<SInt16>(d, dn::kRedEyeVolume, 30);
        });
        PicHandle pic = GWorld2PicHandle(main, &kSquare);
        ASSERT_NE(pic, nullptr);
        (*reinterpret_cast<Handle>(pic))[39] |= 1; // taught as an NG sample
        ASSERT_TRUE(addPic(o, pic));
        const Verdict v = judge(o, world);
        EXPECT_EQ(v.code, c.code) << show(v);
        EXPECT_EQ(v.ng, c.code != 0);
    }
}

// A record of a newer program version is never passed: NG, nothing else changed, and one alert
// for the whole program run however many such objects are judged.
TEST_F(DoughnutCheck, ANewerRecordIsNGWithOneAlertPerProgramRun) {
    GWorldPtr world = newWorld(32);
    fill(world, RGB{220, 40, 40});
    std::vector<OBJ**> objs;
    for (int i = 0; i < 2; ++i)
        objs.push_back(doughnut(kSquare, [](OBJ** d) {
            obj::set<UInt8>(d, dn::kNewerFormat, 1);
            (**d).ngCode = 77;
            (**d).score = 55;
        }));
    for (OBJ** o : objs) EXPECT_EQ(show(judge(o, world)), "NG 77 score 55 foil 0");
    EXPECT_EQ(alerts(stampkinds::kDoughnutNewerFormat), 1);
    for (OBJ** o : objs) EXPECT_EQ((**o).picNum, 0) << "no picture taken";
}

// An object without pictures gets its first one before it is judged (from the picture without
// lighting); its own lighting is kept.
TEST_F(DoughnutCheck, AnObjectWithoutPicturesTakesOneFirst) {
    GWorldPtr world = newWorld(32);
    fill(world, kBoard);
    gDOAL_Worlds10[0] = newWorld(32);
    OBJ** o = doughnut(kSquare);
    judge(o, world);
    EXPECT_EQ((**o).worldNo, stampkinds::kDoughnutWorld);
    ASSERT_EQ((**o).picNum, 1);
}

// A turned object's picture goes to the overlay over the camera view, turned by its angle; the
// overlay is hidden afterwards unless the Doughnut panel is open for editing.
TEST_F(DoughnutCheck, ATurnedObjectIsShownOnTheOverlay) {
    struct Seen {
        int opened = 0, drawn = 0, hidden = 0;
        double angle = 0;
        long width = 0, height = 0;
    } seen;
    auto& h = stampkinds::doughnutHooks();
    h.openOverLayTVWin = [&](Rect) { return ++seen.opened, true; };
    h.drawOverLayTVWin = [&](const vImage_Buffer& picture, Rect, double angle) {
        ++seen.drawn, seen.angle = angle, seen.width = long(picture.width),
                      seen.height = long(picture.height);
    };
    h.overLayTVWinShown = [] { return true; };
    h.hideOverLayTVWin = [&] { ++seen.hidden; };
    GWorldPtr world = newWorld(32);
    fill(world, kBoard);
    OBJ** o = doughnut(kSquare, [](OBJ** d) { (**d).rollAngle = 30; });
    judge(o, world, 1);
    EXPECT_EQ(seen.opened, 1);
    EXPECT_EQ(seen.drawn, 1);
    EXPECT_EQ(seen.angle, 30.0);
    EXPECT_EQ(seen.width, 100);
    EXPECT_EQ(seen.height, 100);
    EXPECT_EQ(seen.hidden, 1);
    isDoughnutEdtting = true;
    judge(o, world, 1);
    EXPECT_EQ(seen.drawn, 2);
    EXPECT_EQ(seen.hidden, 1);
    // Judged without display, nothing is shown.
    isDoughnutEdtting = false;
    judge(o, world, 0);
    EXPECT_EQ(seen.opened, 2);
}

} // namespace
} // namespace q7n::test::doughnut_check
