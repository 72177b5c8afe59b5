// Bump objects (kind 23) judged by their check on generated bump arrays: a 1600 x 1200 field of a
// textured green board with 300 gold bumps, the reference taught as the object's stamp picture,
// the captured field changed as boards go wrong (a bump missing, shrunk, a blob of solder touching a
// bump or lying apart). The simple check's findings, the verdict and its texts, the colour ranges
// the grouping is asked for, the machine gate, the colour pick-up and the normalisation rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "checks/stampkinds/bump_area.h"
#include "checks/stampkinds/bump_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "imaging/labelling/labelling.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run_results.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/imaging_access.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"

namespace q7n::test::bump_check {
namespace {

using stampkinds::BumpNGKind;

constexpr Rect kField{0, 0, 1200, 1600};
constexpr Rect kArray{40, 40, 1160, 1560}; // the bump object: 20 x 15 bumps
constexpr int kColumns = 20, kRows = 15;
constexpr int kPitch = 72, kRadius = 11;
constexpr int kFirstX = 40 + 46, kFirstY = 40 + 56;

struct Colour {
    int r, g, b;
};
const Colour kBoardColour{40, 95, 60}, kGold{205, 170, 90};

struct Disc {
    int x, y, radius;
};

// The bump centres of the array, row after row.
std::vector<Disc> bumpArray() {
    std::vector<Disc> discs;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            discs.push_back({kFirstX + col * kPitch, kFirstY + row * kPitch, kRadius});
    return discs;
}

class BumpCheck : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        gHasDOAL = 1, gHasDOAL2 = 1, gMMCBIs198_RGB = 1, gSideLedIsBlue = 0;
        Analysis = 0;
        iniDiffCell();
        stampkinds::resetBumpMachineAlert();
    }
    void TearDown() override {
        for (GWorldPtr w : made) DisposeGWorld(w);
        disposeDCell();
        PackTest::TearDown();
    }

    GWorldPtr newField(short depth = 32) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, depth, &kField, nullptr, nullptr, 0), noErr);
        made.push_back(w);
        return w;
    }
    static void put(GWorldPtr w, int x, int y, Colour c) {
        PixMapHandle pm = GetGWorldPixMap(w);
        UInt8* p = pixelAddress(pm, x, y);
        const int r = std::clamp(c.r, 0, 255), g = std::clamp(c.g, 0, 255), b = std::clamp(c.b, 0, 255);
        if ((**pm).pixelSize == 16) {
            store16(p, UInt16((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        } else {
            p[0] = 255, p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
        }
    }
    // The board with its texture (noise of +-10 and a slow shading), and the discs in gold with
    // noise of +-6.
    GWorldPtr field(const std::vector<Disc>& discs, unsigned seed, short depth = 32,
                    Colour boardColour = kBoardColour, Colour bumpColour = kGold) {
        GWorldPtr w = newField(depth);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> board(-10, 10), gold(-6, 6);
        for (int y = kField.top; y < kField.bottom; ++y)
            for (int x = kField.left; x < kField.right; ++x) {
                const int shade = (x / 97 + y / 83) % 3 * 4;
                put(w, x, y,
                    Colour{boardColour.r + shade + board(rng), boardColour.g + board(rng),
                           boardColour.b + shade + board(rng)});
            }
        for (const Disc& d : discs)
            for (int y = d.y - d.radius; y <= d.y + d.radius; ++y)
                for (int x = d.x - d.radius; x <= d.x + d.radius; ++x)
                    if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.radius * d.radius)
                        put(w, x, y,
                            Colour{bumpColour.r + gold(rng), bumpColour.g + gold(rng),
                                   bumpColour.b + gold(rng)});
        return w;
    }

    // A bump object over the array, taught on the reference field, for the simple check.
    OBJ** bumpObject(GWorldPtr reference, const std::function<void(OBJ**)>& change = {}) {
        OBJ** o = newObj();
        (**o).kind = kKindCCCC;
        (**o).rect = kArray;
        obj::set<UInt8>(o, kObjBumpMode, stampkinds::kBumpItemSimple);
        obj::set<SInt16>(o, kObjBumpDiameter, 400);    // 314 pixels at 200 dpi
        obj::set<SInt16>(o, kObjBumpMinDiameter, 300); // 141 pixels
        obj::set<UInt8>(o, kObjBumpAspectCheck, 1);
        obj::set<SInt16>(o, kObjBumpAspectLimit, 60);
        obj::set<SInt16>(o, kObjBumpRed, SInt16(kGold.r));
        obj::set<SInt16>(o, kObjBumpGreen, SInt16(kGold.g));
        obj::set<SInt16>(o, kObjBumpBlue, SInt16(kGold.b));
        obj::set<SInt16>(o, kObjBumpColourRange, 32);
        if (change) change(o);
        PicHandle pic = GWorld2PicHandle(reference, &kArray);
        EXPECT_NE(pic, nullptr);
        EXPECT_TRUE(addPic(o, pic));
        return o;
    }

    std::vector<GWorldPtr> made;
    q7n::test::LightingWorldsKeep lighting;
};

// What the simple check found, counted by kind.
struct Findings {
    std::map<BumpNGKind, int> kinds;
    SInt16 references = 0;
    SInt32 found = 0;
};
Findings judgeGroups(OBJ** o, GWorldPtr reference, GWorldPtr captured,
                     stampkinds::BumpNGRecords* out = nullptr) {
    // The same grouping and judgement the check makes, on the two images as it copies them.
    auto copy = [](GWorldPtr w) {
        std::vector<UInt8> px(std::size_t(kArray.right - kArray.left) * (kArray.bottom - kArray.top) * 4);
        for (int y = kArray.top; y < kArray.bottom; ++y)
            for (int x = kArray.left; x < kArray.right; ++x) {
                const UInt8* p = pixelAddress(GetGWorldPixMap(w), x, y);
                std::copy(p, p + 4,
                          px.begin() + (std::ptrdiff_t(y - kArray.top) * (kArray.right - kArray.left) +
                                        (x - kArray.left)) *
                                           4);
            }
        return px;
    };
    std::vector<UInt8> a = copy(reference), b = copy(captured);
    const vImagePixelCount w = vImagePixelCount(kArray.right - kArray.left),
                           h = vImagePixelCount(kArray.bottom - kArray.top);
    vImage_Buffer ra{a.data(), h, w, w * 4}, cb{b.data(), h, w, w * 4};
    stampkinds::BumpGroups refs = stampkinds::bumpGroups(o, &ra, 254);
    stampkinds::BumpGroups caps = stampkinds::bumpGroups(o, &cb, 253);
    const stampkinds::BumpNGRecords records = stampkinds::labeling_judge(o, ra, cb, refs, caps);
    Findings f;
    for (const auto& r : records) ++f.kinds[r.kind];
    f.references = (**o).kindWord44;
    f.found = (**o).score;
    if (out) *out = records;
    return f;
}

// The generated arrays judged by the check: identical fields pass with "Bump OK"; each fault gives
// its own finding and "Bump NG"; a blob of solder touching a bump is never an extra bump.
TEST_F(BumpCheck, GeneratedArraysGiveEachFaultItsFinding) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Disc>&)> change;
        std::map<BumpNGKind, int> findings;
    };
    const Case cases[] = {
        {"identical", {}, {}},
        {"one bump missing",
         [](std::vector<Disc>& d) { d.erase(d.begin() + 137); },
         {{BumpNGKind::Deficit, 1}}},
        {"one bump shrunk", [](std::vector<Disc>& d) { d[42].radius = 5; }, {{BumpNGKind::Small, 1}}},
        {"a blob touching a bump",
         [](std::vector<Disc>& d) {
             d.push_back({d[210].x + 20, d[210].y, 9});
         },
         {{BumpNGKind::Ratio, 1}}},
        {"a blob apart from every bump",
         [](std::vector<Disc>& d) {
             d.push_back({d[5].x + 36, d[5].y + 36, 8});
         },
         {{BumpNGKind::Extra, 1}}},
        {"a bump missing and a shrunk one",
         [](std::vector<Disc>& d) {
             d[0].radius = 6;
             d.pop_back();
         },
         {{BumpNGKind::Small, 1}, {BumpNGKind::Deficit, 1}}},
    };
    const std::vector<Disc> good = bumpArray();
    ASSERT_EQ(good.size(), 300u);
    GWorldPtr reference = field(good, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Disc> discs = good;
        if (c.change) c.change(discs);
        GWorldPtr captured = field(discs, 2); // other noise than the reference's
        OBJ** o = bumpObject(reference);
        labeling_test(captured, o);
        const bool ng = !c.findings.empty();
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, ng);
        EXPECT_EQ((**o).ngCode, ng ? stampkinds::kBumpCodeNG : stampkinds::kBumpCodeOK);
        EXPECT_STREQ(getUniInspectionResultMessage(ng ? stampkinds::kBumpSlotNG : stampkinds::kBumpSlotOK),
                     ng ? "Bump NG" : "Bump OK");
        EXPECT_EQ((**o).errPic != 0, ng) << "an NG object keeps its picture, an OK one none";
        EXPECT_EQ((**o).kindWord44, 300);
        const Findings f = judgeGroups(o, reference, captured);
        EXPECT_EQ(f.kinds, c.findings);
        const int missing = c.findings.count(BumpNGKind::Deficit) ? 1 : 0;
        EXPECT_EQ(f.found, 300 - missing);
    }
}

// A board lying 24 pixels right and 16 down of where it was taught: without search margins its
// bumps miss the picture's; with margins the object's rectangle follows the board and it passes.
TEST_F(BumpCheck, SearchMarginsFollowAShiftedBoard) {
    const std::vector<Disc> good = bumpArray();
    std::vector<Disc> shifted = good;
    for (Disc& d : shifted) d.x += 24, d.y += 16;
    GWorldPtr reference = field(good, 1);
    GWorldPtr captured = field(shifted, 2);
    struct Case {
        const char* name;
        UInt16 margins;
        SInt16 code;
    };
    const Case cases[] = {{"no margins", 0, stampkinds::kBumpCodeNG},
                          {"margins 32", 32 | 32 << 8, stampkinds::kBumpCodeOK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o =
            bumpObject(reference, [&](OBJ** b) { obj::set<UInt16>(b, kObjBumpSearchMargins, c.margins); });
        labeling_test(captured, o);
        EXPECT_EQ((**o).ngCode, c.code);
        EXPECT_EQ((**o).rect, kArray) << "the object's own rectangle stays";
    }
}

// The bump board item judged by the labelling of bright blobs against the stamp picture's, without
// a lighting-3 image (the captured picture judged as it is): identical fields pass, a missing bump
// is found NG; the reference count is the stamp picture's bumps.
TEST_F(BumpCheck, TheBumpBoardItemFindsAMissingBump) {
    hooks::Hooks<labelling::ObjectAccess>::Scoped access;
    model::installImagingAccess();
    // Bright bumps on a dark board, as the bump board is lit.
    const Colour dark{20, 22, 20}, bright{225, 205, 150};
    const std::vector<Disc> good = bumpArray();
    GWorldPtr reference = field(good, 1, 32, dark, bright);
    struct Case {
        const char* name;
        int missing;
        SInt16 code;
    };
    const Case cases[] = {{"identical", -1, stampkinds::kBumpCodeOK},
                          {"one missing", 150, stampkinds::kBumpCodeNG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Disc> discs = good;
        if (c.missing >= 0) discs.erase(discs.begin() + c.missing);
        GWorldPtr captured = field(discs, 2, 32, dark, bright);
        OBJ** o = bumpObject(reference, [](OBJ** b) {
            obj::set<UInt8>(b, kObjBumpMode, stampkinds::kBumpItemBoard);
            obj::set<SInt8>(b, kObjBumpMinCount, 4);
        });
        labeling_test(captured, o);
        EXPECT_EQ((**o).ngCode, c.code);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.code == stampkinds::kBumpCodeNG);
        EXPECT_EQ((**o).kindWord44, 300);
    }
}

// The NG picture: the captured rectangle with a missing bump's place stroked red and kept bright,
// a small bump's yellow, and every pixel away from the findings darkened to half.
TEST_F(BumpCheck, TheNGPictureMarksTheFindingsAndDarkensTheRest) {
    const std::vector<Disc> good = bumpArray();
    GWorldPtr reference = field(good, 1);
    std::vector<Disc> discs = good;
    discs[40].radius = 5;
    discs.erase(discs.begin() + 137);
    GWorldPtr captured = field(discs, 2);
    OBJ** o = bumpObject(reference);
    labeling_test(captured, o);
    ASSERT_EQ((**o).ngCode, stampkinds::kBumpCodeNG);
    PicHandle pic = reinterpret_cast<PicHandle>(obj::errPic(o));
    ASSERT_NE(pic, nullptr);
    const Rect frame{0, 0, short(kArray.bottom - kArray.top), short(kArray.right - kArray.left)};
    GWorldPtr shown = GetPictureWorld(pic, frame, 32);
    ASSERT_NE(shown, nullptr);
    made.push_back(shown);
    auto at = [&](int x, int y) {
        const UInt8* p = pixelAddress(GetGWorldPixMap(shown), x - kArray.left, y - kArray.top);
        return Colour{p[1], p[2], p[3]};
    };
    auto near = [](Colour a, Colour b) {
        return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
    };
    const Disc gone = good[137], shrunk = good[40], kept = good[200];
    EXPECT_TRUE(near(at(gone.x - kRadius, gone.y), Colour{255, 0, 0})) << "the missing bump's outline";
    EXPECT_TRUE(near(at(shrunk.x - 5, shrunk.y), Colour{255, 255, 0})) << "the small bump's outline";
    const Colour inside = at(gone.x, gone.y), darkened = at(kept.x, kept.y);
    EXPECT_GT(inside.g, 80) << "the board where the bump is missing, at full brightness";
    EXPECT_TRUE(near(darkened, Colour{kGold.r / 2, kGold.g / 2, kGold.b / 2})) << "a good bump, halved";
}

// In analysis mode the picture is shown over the object's view rectangle whatever the verdict,
// the captured groups painted blue; an OK object keeps no NG picture.
TEST_F(BumpCheck, AnalysisShowsThePictureOverTheViewRectangle) {
    hooks::Hooks<labelling::LabellingHooks>::Scoped keepLabelling;
    std::vector<Rect> shownAt;
    Colour bumpShown{};
    labelling::labellingHooks().drawJpegPicture = [&](PicHandle picture, const Rect* r) {
        shownAt.push_back(*r);
        const Rect frame{0, 0, short(kArray.bottom - kArray.top), short(kArray.right - kArray.left)};
        GWorldPtr w = GetPictureWorld(picture, frame, 32);
        ASSERT_NE(w, nullptr);
        const UInt8* p = pixelAddress(GetGWorldPixMap(w), kFirstX - kArray.left, kFirstY - kArray.top);
        bumpShown = Colour{p[1], p[2], p[3]};
        DisposeGWorld(w);
    };
    Analysis = 1;
    mydelayTime = true; // no pause after the display
    const std::vector<Disc> discs = bumpArray();
    GWorldPtr reference = field(discs, 1);
    GWorldPtr captured = field(discs, 2);
    OBJ** o = bumpObject(reference);
    (**o).viewRect = Rect{10, 20, 66, 96};
    labeling_test(captured, o);
    Analysis = 0;
    mydelayTime = false;
    EXPECT_EQ((**o).ngCode, stampkinds::kBumpCodeOK);
    EXPECT_EQ((**o).errPic, 0u);
    ASSERT_EQ(shownAt.size(), 1u);
    EXPECT_EQ(shownAt[0], (Rect{10, 20, 66, 96}));
    EXPECT_EQ(bumpShown.r, 0);
    EXPECT_GE(bumpShown.b, 250) << "a captured group painted blue (its alpha still the group's mark)";
}

// A 16-bit field (5 bits a channel) is judged as its 32-bit twin.
TEST_F(BumpCheck, SixteenBitFieldsAreJudgedAlike) {
    std::vector<Disc> discs = bumpArray();
    GWorldPtr reference = field(discs, 1, 16);
    discs.erase(discs.begin() + 33);
    GWorldPtr captured = field(discs, 2, 16);
    OBJ** o = bumpObject(reference);
    labeling_test(captured, o);
    EXPECT_EQ((**o).ngCode, stampkinds::kBumpCodeNG);
    EXPECT_EQ((**o).score, 299);
}

// The record of a finding: a captured group overlapping a reference group may be small and of a
// bad ratio at once (two records, neither "extra"); the records come captured groups first.
TEST_F(BumpCheck, AFoundGroupMayBeSmallAndOfBadRatioAtOnce) {
    std::vector<Disc> discs = bumpArray();
    GWorldPtr reference = field(discs, 1);
    std::vector<Disc> thin = discs;
    thin.erase(thin.begin() + 77);
    thin.erase(thin.begin() + 20);
    GWorldPtr captured = field(thin, 2);
    // A thin sliver where bump 20 was: 3 x 16 pixels, under the smallest area and the ratio.
    for (int y = discs[20].y - 8; y < discs[20].y + 8; ++y)
        for (int x = discs[20].x; x < discs[20].x + 3; ++x) put(captured, x, y, kGold);
    OBJ** o = bumpObject(reference);
    stampkinds::BumpNGRecords records;
    const Findings f = judgeGroups(o, reference, captured, &records);
    EXPECT_EQ(f.kinds, (std::map<BumpNGKind, int>{
                           {BumpNGKind::Small, 1}, {BumpNGKind::Ratio, 1}, {BumpNGKind::Deficit, 1}}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(stampkinds::bumpNGKey(records[0].kind), "small");
    EXPECT_STREQ(stampkinds::bumpNGKey(records[1].kind), "ratio");
    EXPECT_STREQ(stampkinds::bumpNGKey(records[2].kind), "deficit");
    EXPECT_EQ(records[2].rect.origin.x, discs[77].x - kRadius - kArray.left);
}

// The colour range is a real tolerance on every channel: a range of 1 groups the pixels within
// +-1 of the bump colour (not only pure white), a range of 0 only the exact colour; groups of 9
// pixels or fewer never count.
TEST_F(BumpCheck, TheColourRangeIsAToleranceAroundTheBumpColour) {
    struct Case {
        const char* name;
        SInt16 range;
        Colour painted;
        int side; // a square of side x side pixels
        size_t groups;
    };
    const Case cases[] = {
        {"range 1, one off on every channel", 1, {101, 81, 61}, 5, 1},
        {"range 1, two off on red", 1, {102, 80, 60}, 5, 0},
        {"range 1, pure white", 1, {255, 255, 255}, 5, 0},
        {"range 0, the exact colour", 0, {100, 80, 60}, 5, 1},
        {"range 0, one off", 0, {100, 81, 60}, 5, 0},
        {"nine pixels", 32, {100, 80, 60}, 3, 0},
        {"ten pixels", 32, {100, 80, 60}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = newObj();
        obj::set<SInt16>(o, kObjBumpRed, 100);
        obj::set<SInt16>(o, kObjBumpGreen, 80);
        obj::set<SInt16>(o, kObjBumpBlue, 60);
        obj::set<SInt16>(o, kObjBumpColourRange, c.range);
        std::vector<UInt8> px(40 * 40 * 4, 0);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = 255;
        auto paint = [&](int x, int y) {
            UInt8* p = &px[std::size_t(y * 40 + x) * 4];
            p[1] = UInt8(c.painted.r), p[2] = UInt8(c.painted.g), p[3] = UInt8(c.painted.b);
        };
        if (c.side)
            for (int y = 10; y < 10 + c.side; ++y)
                for (int x = 10; x < 10 + c.side; ++x) paint(x, y);
        else
            for (int i = 0; i < 10; ++i) paint(10 + i, 10); // a line of ten
        vImage_Buffer b{px.data(), 40, 40, 160};
        EXPECT_EQ(stampkinds::bumpGroups(o, &b, 253).size(), c.groups);
    }
}

// Without the HML lighting every bump object is NG, and the operator is told once per program run;
// an object without a stamp picture is left unjudged.
TEST_F(BumpCheck, AMachineWithoutHMLJudgesEveryBumpNGWithOneAlert) {
    struct Case {
        const char* name;
        SInt32 doal, doal2, rgb;
    };
    const Case cases[] = {{"no DOAL", 0, 1, 1}, {"no second DOAL", 1, 0, 1}, {"no RGB board", 1, 1, 0}};
    const std::vector<Disc> discs = bumpArray();
    GWorldPtr reference = field(discs, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stampkinds::resetBumpMachineAlert();
        const int before = alerts(stampkinds::kBumpHMLOnly);
        gHasDOAL = c.doal, gHasDOAL2 = c.doal2, gMMCBIs198_RGB = c.rgb;
        for (int i = 0; i < 3; ++i) {
            OBJ** o = bumpObject(reference);
            labeling_test(reference, o);
            EXPECT_NE((**o).flags & kObjFlagNG, 0u);
        }
        EXPECT_EQ(alerts(stampkinds::kBumpHMLOnly) - before, 1);
    }
    gHasDOAL = 0;
    OBJ** bare = newObj();
    (**bare).kind = kKindCCCC;
    (**bare).rect = kArray;
    labeling_test(reference, bare);
    EXPECT_EQ((**bare).flags & kObjFlagNG, 0u) << "nothing to compare with: left unjudged";
    // Asking for a borrowed picture gave the object its picture-priority table, which the test
    // store does not free with the object.
    DisposeHandle(IdToHandle((**bare).referWork));
    (**bare).referWork = 0;
}

// The colour pick-up: the rounded mean colour of the grouped pixels, and the size whose pixel area
// is the mean bump's; nothing matching gives 0 and leaves the colour.
TEST_F(BumpCheck, ThePickUpTakesTheMeanColourAndTheBumpSize) {
    const std::vector<Disc> discs = bumpArray();
    GWorldPtr lit = field(discs, 3);
    gDOAL_Worlds10[1] = lit;
    OBJ** o = bumpObject(lit, [](OBJ** b) {
        obj::set<SInt16>(b, kObjBumpRed, 190);
        obj::set<SInt16>(b, kObjBumpGreen, 160);
        obj::set<SInt16>(b, kObjBumpBlue, 100);
    });
    const float size = stampkinds::BumpCheck_Simple_AverageRGB(o);
    EXPECT_NEAR(obj::get<SInt16>(o, kObjBumpRed), kGold.r, 1);
    EXPECT_NEAR(obj::get<SInt16>(o, kObjBumpGreen), kGold.g, 1);
    EXPECT_NEAR(obj::get<SInt16>(o, kObjBumpBlue), kGold.b, 1);
    // A disc of radius 11 has 377 pixels; the size with that pixel area (200 dpi, not zoomed).
    const double expected = 20 * std::sqrt(377.0 * 5 / M_PI);
    EXPECT_NEAR(size, expected, 2.0);
    double stdArea = 0;
    obj::set<SInt16>(o, kObjBumpDiameter, SInt16(std::lround(size)));
    calc_B4BumpSizeOfPix(o, &stdArea, nullptr);
    EXPECT_NEAR(stdArea, 377.0, 4.0) << "the picked size means the picked bump's area";

    obj::set<SInt16>(o, kObjBumpRed, 10);
    obj::set<SInt16>(o, kObjBumpGreen, 10);
    obj::set<SInt16>(o, kObjBumpBlue, 250);
    EXPECT_EQ(stampkinds::BumpCheck_Simple_AverageRGB(o), 0.0f);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBumpBlue), 250);
}

// The normalisation of the bump board by the lighting-3 image, at its corners and joins.
TEST(BumpNormalise, TheRuleAtItsCornersAndJoins) {
    struct Case {
        UInt8 a, b, expected;
    };
    const Case cases[] = {
        {0, 255, 0},     // a black bump pixel stays black
        {255, 0, 255},   // a white one stays white
        {64, 100, 0},    // b at or below 1 - 2a
        {64, 200, 145},  // (b - (1 - 2a)) / 2a
        {127, 127, 126}, // just below the join
        {128, 127, 127}, // just above: b / (2 - 2a)
        {200, 254, 255}, // b beyond 2 - 2a saturates
        {200, 50, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(stampkinds::bumpNormalise(c.a, c.b), c.expected);
    }
}

} // namespace
} // namespace q7n::test::bump_check
