// Scratch objects (kind 19) made as the stamp creation makes them, judged by their check on
// generated fields: a textured board with dark flaws, coloured pads with holes and notches, and
// the hand-drawn working pictures of the hole and single-colour methods. One pixel is one board
// unit here (resolution 1000), so sizes read directly in units of 0.01 mm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/color/scratch_points.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/scratch_fields.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::scratch_check {
namespace {

namespace sc = q7n::obj::scratch;
using stampkinds::ScratchCandidate;

constexpr Rect kBounds{0, 0, 320, 320};
constexpr Rect kArea{20, 20, 300, 300}; // the object's rectangle

struct RGB {
    int r, g, b;
};
const RGB kBoard{150, 150, 150}, kDark{40, 40, 40};

struct Verdict {
    bool ng = false;
    SInt16 kind = 0;
    SInt32 result = 0;
    long marks = 0; // rectangles in the point memory; -1 without one
};
std::string show(const Verdict& v) {
    return std::string(v.ng ? "NG " : "OK ") + std::to_string(v.kind) + " result " +
           std::to_string(v.result) + " marks " + std::to_string(v.marks);
}

class ScratchCheck : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        prefs::write<SInt32>(kPrefResolution, 1000);
        iniDiffCell();
        stampkinds::varsionOver = false;
        gSideLedIsBlue = 0;
    }
    void TearDown() override {
        for (GWorldPtr w : made) DisposeGWorld(w);
        gSideLedIsBlue = 0;
        disposeDCell();
        PackTest::TearDown();
    }

    GWorldPtr newWorld(const Rect& bounds = kBounds) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
        made.push_back(w);
        return w;
    }
    static void put(GWorldPtr w, int x, int y, RGB c) {
        UInt8* p = pixelAddress(GetGWorldPixMap(w), x, y);
        p[0] = 255, p[1] = UInt8(std::clamp(c.r, 0, 255)), p[2] = UInt8(std::clamp(c.g, 0, 255)),
        p[3] = UInt8(std::clamp(c.b, 0, 255));
    }
    static void putWord(GWorldPtr w, int x, int y, UInt32 word) {
        store32(pixelAddress(GetGWorldPixMap(w), x, y), word);
    }
    static UInt32 word(GWorldPtr w, int x, int y) { return load32(pixelAddress(GetGWorldPixMap(w), x, y)); }
    // The board, every channel ±noise about its colour.
    GWorldPtr board(RGB colour = kBoard, int noise = 4, unsigned seed = 5) {
        GWorldPtr w = newWorld();
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> n(-noise, noise);
        for (int y = kBounds.top; y < kBounds.bottom; ++y)
            for (int x = kBounds.left; x < kBounds.right; ++x) {
                const int d = n(rng);
                put(w, x, y, RGB{colour.r + d, colour.g + d, colour.b + d});
            }
        return w;
    }
    static void paint(GWorldPtr w, Rect r, RGB c) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) put(w, x, y, c);
    }

    OBJ** scratchObject(short variant = 0, SInt16 min = 10, SInt16 max = 50, Rect r = kArea) {
        OBJ** o = newObj();
        (**o).rect = r;
        initScratch(o, variant);
        obj::set<SInt16>(o, sc::kMin, min);
        obj::set<SInt16>(o, sc::kMax, max);
        return o;
    }
    static Verdict judge(OBJ** o, GWorldPtr world) {
        EXPECT_TRUE(CheckScratch(nullptr, world, o, 0));
        Handle marks = obj::pointMem(o);
        return Verdict{((**o).flags & kObjFlagNG) != 0, (**o).ngCode, (**o).score,
                       marks ? long(GetHandleSize(marks) / 8) : -1};
    }

    std::vector<GWorldPtr> made;
};

// ---- Pure pieces ----

// White stays white although the weights' double sum falls just short of 1; the hole level of a low
// manual level is pulled toward 128, more for lighting 3.
TEST(ScratchPieces, GreyAndHoleLevel) {
    EXPECT_EQ(stampkinds::scratchGrey(255, 255, 255), 255);
    EXPECT_EQ(stampkinds::scratchGrey(10, 20, 30), 18); // 2.99 + 11.74 + 3.42
    EXPECT_EQ(stampkinds::scratchGrey(0, 0, 255), 29);  // 29.07
    const struct {
        int level, lighting, expected;
    } holes[] = {{0, 1, 103}, {0, 3, 116}, {127, 1, 128}, {128, 1, 128}, {200, 3, 200}, {90, 1, 121}};
    for (const auto& h : holes)
        EXPECT_EQ(stampkinds::scratchHoleLevel(h.level, h.lighting), h.expected)
            << h.level << " " << h.lighting;
}

// The judging of the hole, single-colour and multi-point candidates: inclusive limits, the short side
// against its own limits, area mode with its rounding, its kept normal areas and the rule for an
// object whose normal colours cover too little.
TEST(ScratchPieces, JudgingTheCandidates) {
    const stampkinds::ScratchUnits pixels{1000, 1000};
    auto box = [](short w, short h) { return Rect{100, 100, short(100 + h), short(100 + w)}; };
    struct Case {
        const char* name;
        std::vector<ScratchCandidate> candidates;
        stampkinds::ScratchJudgeLimits limits;
        long defects;
        std::size_t listed;
        SInt32 result, resultShort;
        UInt16 resultArea;
        bool areaNG;
    };
    const stampkinds::ScratchJudgeLimits plain{10, 50, 10, 50, false, 0, false};
    const stampkinds::ScratchJudgeLimits shortSide{10, 50, 5, 8, false, 0, false};
    const stampkinds::ScratchJudgeLimits area{10, 50, 5, 50, true, 300, false};
    stampkinds::ScratchJudgeLimits areaWithExclusion = area;
    areaWithExclusion.hasExclusionPoint = true;
    const Case cases[] = {
        {"exactly min long", {{box(10, 10)}}, plain, 1, 1, 10, 10, 0, true},
        {"exactly max long", {{box(50, 12)}}, plain, 1, 1, 50, 12, 0, true},
        {"over max, still measured", {{box(51, 12)}}, plain, 0, 0, 51, 12, 0, false},
        {"short side within its own limits", {{box(30, 8)}, {box(30, 9)}}, shortSide, 1, 1, 30, 9, 0, true},
        {"an exclusion area at the area value is a defect",
         {{box(20, 20), 0.03, 0}},
         area,
         1,
         1,
         20,
         20,
         300,
         true},
        {"a normal area is kept, not counted", {{box(20, 20), 0.05, 1}}, area, 0, 1, 20, 20, 500, false},
        {"the area value is rounded to nearest",
         {{box(20, 20), 0.0299999, 1}},
         area,
         0,
         1,
         20,
         20,
         300,
         false},
        {"too little normal colour and no exclusion point: NG with an empty list",
         {{box(20, 20), 0.02, 1}, {box(30, 20), 0.01, 1}},
         area,
         1,
         0,
         30,
         20,
         100,
         true},
        {"too little normal colour with an exclusion point: good",
         {{box(20, 20), 0.02, 1}},
         areaWithExclusion,
         0,
         0,
         20,
         20,
         200,
         false},
        {"no candidate at all in area mode", {}, area, 1, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const stampkinds::ScratchJudgement j =
            stampkinds::judgeScratchCandidates(c.candidates, c.limits, pixels);
        EXPECT_EQ(j.defects, c.defects);
        EXPECT_EQ(j.ngList.size(), c.listed);
        EXPECT_EQ(j.result, c.result);
        EXPECT_EQ(j.resultShort, c.resultShort);
        EXPECT_EQ(j.resultArea, c.resultArea);
        EXPECT_EQ(j.areaNG, c.areaNG);
    }
    // Full resolution halves a pixel; sides are rounded to nearest (half to even).
    const stampkinds::ScratchUnits full{500, 1000};
    EXPECT_EQ(stampkinds::judgeScratchCandidates({{box(23, 21)}}, plain, full).result, 12);
    EXPECT_EQ(stampkinds::judgeScratchCandidates({{box(21, 21)}}, plain, full).result, 10);
}

// The regular method on a textured board with dark flaws, min 0.10 mm and max 0.50 mm unless said.
TEST_F(ScratchCheck, RegularMethodJudgesBlobsAgainstStrictLimits) {
    struct Case {
        const char* name;
        std::vector<Rect> flaws;
        short variant;
        const char* expected;
    };
    const Case cases[] = {
        {"clean board", {}, 0, "OK 106 result 0 marks -1"},
        {"0.50 x 0.50 mm: no side below max", {{100, 100, 150, 150}}, 0, "OK 106 result 50 marks -1"},
        {"0.50 x 0.30 mm", {{100, 100, 130, 150}}, 0, "NG 107 result 50 marks 1"},
        {"0.60 x 0.30 mm: a side over max", {{100, 100, 130, 160}}, 0, "OK 106 result 60 marks -1"},
        // A small flaw reads a pixel larger on every side: the blur spreads it past the level.
        {"0.06 x 0.06 mm, read as 0.08: below min", {{100, 100, 106, 106}}, 0, "OK 106 result 8 marks -1"},
        {"two flaws, one of them too large",
         {{40, 40, 60, 60}, {200, 200, 230, 290}},
         0,
         "NG 107 result 90 marks 1"},
        {"coverage", {{100, 100, 130, 150}}, 1, "NG 142 result 50 marks 1"},
        {"splashes", {{100, 100, 130, 150}}, 2, "NG 144 result 50 marks 1"},
        {"splashes, clean", {}, 2, "OK 143 result 0 marks -1"},
        {"a variant the system never makes reports as a scratch",
         {{100, 100, 130, 150}},
         7,
         "NG 107 result 50 marks 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr w = board();
        for (const Rect& f : c.flaws) paint(w, f, kDark);
        OBJ** o = scratchObject(c.variant, 10, 50);
        obj::set<SInt16>(o, sc::kVariant, c.variant);
        (**o).worldNo = 0;
        EXPECT_EQ(show(judge(o, w)), c.expected);
        if (c.flaws.size() == 1 && (**o).flags & kObjFlagNG) {
            // The mark is the flaw's box in board image coordinates.
            SInt16 v[4];
            std::memcpy(v, *obj::pointMem(o), 8);
            const Rect& f = c.flaws[0];
            EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}),
                      (std::vector<int>{f.top, f.left, f.bottom, f.right}));
        }
    }
}

// Areas the regular method leaves alone: all above the manual level, a low-contrast texture whose
// edges hardly differ from the flat ground (good without binarising, which would find its grains),
// and a flaw outside the mask region.
TEST_F(ScratchCheck, RegularMethodPassesUniformAndLowContrastAreas) {
    {
        SCOPED_TRACE("every pixel above the manual level");
        GWorldPtr w = board();
        // Below a manual level above its blurred rim the flaw reads a pixel larger on every side.
        paint(w, Rect{100, 100, 128, 148}, RGB{90, 90, 90});
        OBJ** o = scratchObject();
        obj::set<UInt8>(o, sc::kAutoDetect, 0);
        obj::set<UInt8>(o, sc::kDetectLevel, 60);
        EXPECT_EQ(show(judge(o, w)), "OK 106 result 0 marks -1");
        obj::set<UInt8>(o, sc::kDetectLevel, 120);
        EXPECT_EQ(show(judge(o, w)), "NG 107 result 50 marks 1") << "the same flaw below the level";
    }
    {
        SCOPED_TRACE("grainy texture of little contrast");
        GWorldPtr w = board(kBoard, 15, 9);
        OBJ** o = scratchObject(0, 1, 50);
        obj::set<SInt8>(o, sc::kAutoDetectHi, 2);
        EXPECT_EQ(show(judge(o, w)), "OK 106 result 0 marks -1");
        const UInt8 level = obj::get<UInt8>(o, sc::kAutoDetectResult);
        EXPECT_GT(level, 130) << "the automatic level was measured";
        // Binarised at that very level, the grains are flaws.
        obj::set<UInt8>(o, sc::kAutoDetect, 0);
        obj::set<UInt8>(o, sc::kDetectLevel, level);
        EXPECT_TRUE(judge(o, w).ng);
    }
    {
        SCOPED_TRACE("a flaw outside the mask region");
        GWorldPtr w = board();
        paint(w, Rect{100, 200, 130, 250}, kDark);
        OBJ** o = scratchObject();
        RgnHandle left = NewRgn();
        SetRectRgn(left, kArea.left, kArea.top, 160, kArea.bottom);
        (**o).maskRgn = obj::toId(left);
        EXPECT_EQ(show(judge(o, w)), "OK 106 result 0 marks -1");
        paint(w, Rect{100, 60, 130, 110}, kDark);
        EXPECT_EQ(show(judge(o, w)), "NG 107 result 50 marks 1") << "the same flaw inside";
    }
}

// A turned object is judged on the upright copy of its surroundings: a flaw drawn turned with it
// reads its own 0.46 x 0.30 mm (a pixel more on every side); judged unturned, its box is over 0.50 mm long
// and no defect.
TEST_F(ScratchCheck, ATurnedObjectIsJudgedUpright) {
    constexpr double kTurn = 40;
    // Object angles run counter-clockwise on the screen (v growing downward).
    const double a = -kTurn * M_PI / 180, cosA = std::cos(a), sinA = std::sin(a);
    const double cx = (kArea.left + kArea.right) / 2.0, cy = (kArea.top + kArea.bottom) / 2.0;
    GWorldPtr w = board();
    for (int y = kBounds.top; y < kBounds.bottom; ++y)
        for (int x = kBounds.left; x < kBounds.right; ++x) {
            const double across = -(x + 0.5 - cx) * sinA + (y + 0.5 - cy) * cosA;
            const double along = (x + 0.5 - cx) * cosA + (y + 0.5 - cy) * sinA;
            if (std::abs(across) < 15 && std::abs(along) < 23) put(w, x, y, kDark);
        }
    // Small enough for its turned surroundings to lie on the board picture.
    constexpr Rect kMiddle{100, 100, 220, 220};
    OBJ** turned = scratchObject(0, 10, 50, kMiddle);
    (**turned).rollAngle = SInt16(kTurn);
    const Verdict v = judge(turned, w);
    EXPECT_TRUE(v.ng) << show(v);
    EXPECT_NEAR(v.result, 47, 2) << show(v);
    const Verdict u = judge(scratchObject(0, 10, 50, kMiddle), w);
    EXPECT_FALSE(u.ng) << show(u);
    EXPECT_GT(u.result, 50) << show(u);
}

// More flaws than the list holds: all count, the first 500 are kept in the order found.
TEST_F(ScratchCheck, SixHundredFlawsKeepFiveHundredMarks) {
    GWorldPtr w = board();
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 25; ++col) {
            const short top = short(kArea.top + 4 + row * 11), left = short(kArea.left + 4 + col * 11);
            paint(w, Rect{top, left, short(top + 6), short(left + 6)}, kDark);
        }
    OBJ** o = scratchObject(0, 3, 50);
    // Each 6-pixel flaw reads 8: one more on every side.
    EXPECT_EQ(show(judge(o, w)), "NG 107 result 8 marks 500");
    SInt16 first[4], last[4];
    std::memcpy(first, *obj::pointMem(o), 8);
    std::memcpy(last, *obj::pointMem(o) + 499 * 8, 8);
    EXPECT_EQ(first[0], kArea.top + 3);
    EXPECT_EQ(first[1], kArea.left + 3);
    EXPECT_EQ(last[0], kArea.top + 3 + 19 * 11) << "row 20, the last whole row of the 500";
    EXPECT_EQ(last[1], kArea.left + 3 + 24 * 11);
}

// Lighting 4 grades by red, or by blue while the side lamps are blue; a flaw seen only in blue.
TEST_F(ScratchCheck, SideLightingGradesByTheLampColour) {
    for (SInt32 blue : {0, 1}) {
        SCOPED_TRACE(blue);
        gSideLedIsBlue = blue;
        GWorldPtr w = board();
        paint(w, Rect{100, 100, 130, 150}, RGB{150, 150, 40});
        OBJ** o = scratchObject();
        (**o).worldNo = 4;
        EXPECT_EQ(show(judge(o, w)), blue ? "NG 107 result 50 marks 1" : "OK 106 result 0 marks -1");
    }
}

// The hole method's regions on a hand-drawn black-and-white picture: 4 pixels, or 2 wide, are no
// candidate; a ring around one pixel and a plus of 5 are.
TEST_F(ScratchCheck, HoleCandidatesNeedFivePixelsAndThreeByThree) {
    GWorldPtr w = newWorld(Rect{0, 0, 40, 60});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) putWord(w, x, y, 0xFF000000u);
    auto white = [&](int x, int y) { putWord(w, x, y, 0xFFFFFFFFu); };
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) white(x, y); // 2 x 2: 4 pixels
    for (int y = 10; y < 30; ++y)
        for (int x = 2; x < 4; ++x) white(x, y); // 2 wide, 40 pixels
    for (int y = 5; y < 8; ++y)
        for (int x = 10; x < 13; ++x)
            if (!(x == 11 && y == 6)) white(x, y); // a ring of 8 round one black pixel
    white(31, 20), white(30, 21), white(31, 21), white(32, 21), white(31, 22); // a plus of 5
    for (int x = 40; x < 60; ++x) white(x, 35);                                // 1 high
    std::vector<ScratchCandidate> found;
    stampkinds::scratchHoleCandidates(w, found);
    std::vector<std::vector<int>> boxes;
    for (const ScratchCandidate& c : found) boxes.push_back({c.r.top, c.r.left, c.r.bottom, c.r.right});
    EXPECT_EQ(boxes, (std::vector<std::vector<int>>{{5, 10, 8, 13}, {20, 30, 23, 33}}));
}

// The hole method end to end under lighting 1 and 3: a dark pit in a bright pad shows as a closed
// outline; the clean pad has none, and neither has a pit outside the mask region.
TEST_F(ScratchCheck, HoleMethodFindsAPit) {
    struct Case {
        const char* name;
        UInt8 lighting;
        bool pit, masked, ng;
    };
    const Case cases[] = {
        {"clean", 1, false, false, false},
        {"pit", 1, true, false, true},
        {"pit under lighting 3", 3, true, false, true},
        {"pit outside the mask region", 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr w = board(RGB{200, 200, 200}, 3);
        if (c.pit) paint(w, Rect{120, 120, 136, 136}, RGB{60, 60, 60});
        OBJ** o = scratchObject(0, 5, 60);
        (**o).worldNo = c.lighting;
        obj::set<SInt16>(o, sc::kSpuitP, 10);
        if (c.masked) {
            RgnHandle left = NewRgn();
            SetRectRgn(left, kArea.left, kArea.top, 100, kArea.bottom);
            (**o).maskRgn = obj::toId(left);
        }
        const Verdict v = judge(o, w);
        EXPECT_EQ(v.ng, c.ng) << show(v);
        EXPECT_EQ(v.marks, c.ng ? 1 : -1);
        EXPECT_EQ(obj::get<UInt8>(o, sc::kAutoDetect), 0)
            << "a lit single colour point has no automatic level";
    }
}

// The single-colour method: a hole inside a pad of the picked colour is a flaw; a notch cut in from
// the pad's top edge is not; a hole outside the mask region is taken as covered.
TEST_F(ScratchCheck, SingleColourMethodFindsEnclosedHolesOnly) {
    const RGB pad{40, 170, 70};
    const Rect padRect{60, 60, 200, 200};
    struct Case {
        const char* name;
        Rect cut;
        bool masked;
        const char* expected;
    };
    const Case cases[] = {
        {"clean pad", {}, false, "OK 106 result 0 marks -1"},
        {"hole in the pad", {120, 120, 132, 140}, false, "NG 107 result 20 marks 1"},
        {"notch from the top edge", {60, 120, 90, 140}, false, "OK 106 result 0 marks -1"},
        {"hole outside the mask region", {120, 160, 132, 180}, true, "OK 106 result 0 marks -1"},
        {"hole inside the mask region", {120, 80, 132, 100}, true, "NG 107 result 20 marks 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GWorldPtr w = board();
        paint(w, padRect, pad);
        if (!EmptyRect(&c.cut)) paint(w, c.cut, kBoard);
        OBJ** o = scratchObject(0, 5, 50);
        (**o).worldNo = 4;
        obj::set<SInt16>(o, sc::kSpuitP, 10);
        obj::set<SInt16>(o, sc::kSpuitRed, SInt16(pad.r));
        obj::set<SInt16>(o, sc::kSpuitGreen, SInt16(pad.g));
        obj::set<SInt16>(o, sc::kSpuitBlue, SInt16(pad.b));
        obj::set<UInt8>(o, sc::kDetectLevel, 32); // channel differences up to 32
        if (c.masked) {
            RgnHandle left = NewRgn();
            SetRectRgn(left, kArea.left, kArea.top, 150, kArea.bottom);
            (**o).maskRgn = obj::toId(left);
        }
        EXPECT_EQ(show(judge(o, w)), c.expected);
    }
}

// Picked colour points choose the multi-point detectors, with the short-side limits; the worker
// count they lower for a low object is restored.
TEST_F(ScratchCheck, PickedPointsUseTheMultiPointDetectors) {
    const RGB pad{220, 40, 40};
    GWorldPtr w = board();
    paint(w, Rect{60, 60, 240, 240}, pad);
    paint(w, Rect{140, 140, 152, 170}, kBoard);
    OBJ** o = scratchObject(0, 5, 50);
    obj::set<SInt8>(o, sc::kSearch, 0);
    obj::set<UInt16>(o, sc::kMinShort, 5);
    obj::set<UInt16>(o, sc::kMaxShort, 50);
    ASSERT_TRUE(color::appendSpuitPoint(o, color::SpuitPoint{0, 0, 220, 40, 40, 60, 0}));
    EXPECT_EQ(judge(o, w).ng, true);
    EXPECT_EQ((**o).ngCode, 107);
    obj::set<UInt16>(o, sc::kMaxShort, 8);
    EXPECT_EQ(judge(o, w).ng, false) << "the hole's short side is over max_short";
    EXPECT_GT(obj::get<SInt32>(o, sc::kResultShort), 8);

    const UInt32 tasks = numProcessors;
    numProcessors = 4;
    OBJ** low = scratchObject(0, 1, 50, Rect{100, 20, 103, 300});
    obj::set<SInt8>(low, sc::kSearch, 0);
    ASSERT_TRUE(color::appendSpuitPoint(low, color::SpuitPoint{0, 0, 220, 40, 40, 60, 0}));
    judge(low, w);
    EXPECT_EQ(numProcessors, 4u);
    numProcessors = tasks;
}

// Coverage in area mode: enough of the picked colour is good and keeps its area; a board without
// it is NG with no marks.
TEST_F(ScratchCheck, CoverageAreaMode) {
    for (bool covered : {true, false}) {
        SCOPED_TRACE(covered);
        GWorldPtr w = board();
        if (covered) paint(w, Rect{60, 60, 240, 240}, RGB{220, 40, 40});
        OBJ** o = scratchObject(1, 20, 5000);
        ASSERT_TRUE(color::appendSpuitPoint(o, color::SpuitPoint{0, 0, 220, 40, 40, 60, 0}));
        const Verdict v = judge(o, w);
        EXPECT_EQ(v.ng, !covered) << show(v);
        EXPECT_EQ(v.kind, covered ? 141 : 142);
        EXPECT_EQ(v.marks, covered ? 1 : 0);
        EXPECT_EQ(obj::get<UInt8>(o, sc::kAreaNG), covered ? 0 : 1);
        if (covered) {
            EXPECT_GE(obj::get<UInt16>(o, sc::kResultArea), 300);
        }
    }
}

// A record of a newer format is never passed: NG, its other fields untouched, and one alert for
// the whole program run however many such objects are judged.
TEST_F(ScratchCheck, ANewerRecordIsNGWithOneAlertPerProgramRun) {
    GWorldPtr w = board();
    for (int i = 0; i < 3; ++i) {
        OBJ** o = scratchObject();
        (**o).ngCode = 55;
        obj::set<UInt8>(o, sc::kNewerFormat, 1);
        EXPECT_EQ(show(judge(o, w)), "NG 55 result 0 marks -1");
    }
    EXPECT_EQ(alerts(stampkinds::kScratchNewerFormat), 1);
}

// A record older than the short-side limits is read with max_short = max and without area mode;
// an object of another kind is not touched.
TEST_F(ScratchCheck, OlderRecordsAndOtherKinds) {
    GWorldPtr w = board();
    OBJ** o = scratchObject(1, 20, 400);
    obj::set<UInt16>(o, sc::kMinShort, 0);
    obj::set<UInt16>(o, sc::kMaxShort, 0);
    judge(o, w);
    EXPECT_EQ(obj::get<UInt16>(o, sc::kMaxShort), 400);
    EXPECT_EQ(obj::get<UInt8>(o, sc::kArea), 0);
    EXPECT_EQ(obj::get<UInt16>(o, sc::kAreaVal), 0);

    OBJ** other = newObj();
    (**other).rect = kArea;
    (**other).kind = kKindSLIT;
    (**other).ngCode = 9;
    EXPECT_TRUE(CheckScratch(nullptr, w, other, 0));
    EXPECT_EQ((**other).ngCode, 9);
}

} // namespace
} // namespace q7n::test::scratch_check
