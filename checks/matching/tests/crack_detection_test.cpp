// Crack settings, the body rectangle, the crack lines and the edge breaks on generated pictures.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/led_port.h"
#include "checks/matching/tests/test_buffers.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

using q7n::test::OwnedBuf;

namespace {

void crackFill(OwnedBuf& o, Rect r, std::uint8_t a, std::uint8_t red, std::uint8_t g, std::uint8_t b) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) o.set(std::size_t(x), std::size_t(y), a, red, g, b);
}

void crackBlack(OwnedBuf& o) {
    crackFill(o, Rect{0, 0, short(o.b.height), short(o.b.width)}, 255, 0, 0, 0);
}

bool crackIsGreen(const OwnedBuf& o, int x, int y) {
    const auto* p = o.px(std::size_t(x), std::size_t(y));
    return p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 0;
}

bool crackSameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

} // namespace

TEST(CrackSettings, LevelNeverSetStoresAndAnswersFortyFive) {
    q7n::test::TempRoot root;
    set_myDOAL_Level(0);
    EXPECT_EQ(get_myDOAL_Level(), 45);
    EXPECT_EQ(q7n::UserDefaults::standard().integerForKey(kMyDOALLevelKey), 45);
    set_myDOAL_Level(70);
    EXPECT_EQ(get_myDOAL_Level(), 70);
    EXPECT_EQ(q7n::UserDefaults::standard().integerForKey(kMyDOALLevelKey), 70);

    set_Crack_DOAL_Enable(1);
    EXPECT_EQ(get_Crack_DOAL_Enable(), 1);
    EXPECT_EQ(q7n::UserDefaults::standard().integerForKey(kCrackDOALEnableKey), 1);
    // The position switch is read from the store every time.
    set_matchingCrackPos(2);
    q7n::UserDefaults::standard().set(kMatchingCrackPosKey, 5);
    EXPECT_EQ(get_matchingCrackPos(), 5);

    // A level cache of 0 loads the switches from the store with the level.
    q7n::UserDefaults::standard().set(kCrackDOALEnableKey, 0);
    set_myDOAL_Level(0);
    EXPECT_EQ(get_Crack_DOAL_Enable(), 0);
    EXPECT_EQ(get_myDOAL_Level(), 45);
}

TEST(CrackBody, LargestWhiteRegionAndItsTrimmedRectangle) {
    struct Case {
        const char* what;
        std::vector<Rect> white;
        Rect untrimmed, trimmed;
    } cases[] = {
        {"no white pixel", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // A body of 40 x 20 with a 10-pixel fringe row under it: the fringe row and the body's last
        // row fall outside the trimmed bottom, the last column outside the trimmed right.
        {"body with a fringe", {{10, 5, 30, 45}, {30, 8, 31, 18}}, {10, 5, 31, 45}, {10, 5, 29, 44}},
        {"the larger of two bodies", {{2, 2, 6, 8}, {20, 20, 40, 50}}, {20, 20, 40, 50}, {20, 20, 39, 49}},
    };
    for (const Case& c : cases) {
        OwnedBuf o(60, 50);
        crackBlack(o);
        for (const Rect& r : c.white) crackFill(o, r, 255, 255, 255, 255);
        // Red that is not white starts no region.
        o.set(0, 0, 255, 255, 0, 0);
        EXPECT_TRUE(crackSameRect(getTargetRect_(&o.b), c.untrimmed)) << c.what;
        EXPECT_TRUE(crackSameRect(getTargetRect_shaveRect(&o.b), c.trimmed)) << c.what;
    }
}

TEST(CrackLines, SizeOfAWhiteLineAgainstAZoneTwentyWide) {
    // A body 40 wide: its single zone is 20 wide, third 6 and ninth 2.
    struct Case {
        short width, height;
        int lines;
    } cases[] = {{6, 1, 1}, {6, 2, 1}, {5, 1, 0}, {6, 3, 0}, {12, 4, 1}, {12, 5, 0}};
    for (const Case& c : cases) {
        OwnedBuf o(40, 20);
        crackBlack(o);
        crackFill(o, Rect{5, 10, short(5 + c.height), short(10 + c.width)}, 255, 255, 255, 255);
        EXPECT_EQ(q7n::crack::markCrackLines(&o.b, 20), c.lines) << c.width << " x " << c.height;
        EXPECT_EQ(crackIsGreen(o, 10, 5), c.lines == 1) << c.width << " x " << c.height;
    }
    // A zone narrower than 3 pixels has no third to measure by.
    OwnedBuf o(10, 10);
    crackBlack(o);
    crackFill(o, Rect{2, 2, 3, 8}, 255, 255, 255, 255);
    EXPECT_EQ(q7n::crack::markCrackLines(&o.b, 2), 0);
}

TEST(CrackEdges, UpperUnionBelowSixPixelsHighIsNoBreak) {
    const q7n::crack::EdgeLengths d{2, 3, 5, 7, 10, 13, 18};
    const Rect body{20, 10, 60, 60};
    struct Case {
        const char* what;
        std::vector<Rect> regions;
        int ngCount;
    } cases[] = {
        {"union 5 high", {{20, 12, 23, 17}, {22, 20, 25, 25}}, 0},
        {"union 6 high", {{20, 12, 23, 17}, {23, 20, 26, 25}}, 2},
        {"lower union 6 high", {{52, 12, 55, 17}, {54, 20, 58, 25}}, 2},
        {"too wide and too thin are no candidates", {{20, 12, 23, 32}, {24, 12, 27, 14}}, 0},
    };
    for (const Case& c : cases) {
        OwnedBuf two(80, 80), picture(80, 80);
        crackBlack(two);
        crackFill(picture, Rect{0, 0, 80, 80}, 255, 90, 90, 90);
        for (const Rect& r : c.regions) crackFill(two, r, 255, 255, 255, 255);
        const auto found = q7n::crack::judgeEdgeCandidates(&two.b, &picture.b, body, d);
        int ng = 0;
        for (const auto& f : found) ng += f.ng;
        EXPECT_EQ(ng, c.ngCount) << c.what;
        for (const Rect& r : c.regions)
            EXPECT_EQ(crackIsGreen(picture, r.left, r.top), c.ngCount > 0) << c.what;
    }
    // Regions that are no candidates are painted black in the two-level picture.
    OwnedBuf two(80, 80);
    crackBlack(two);
    crackFill(two, Rect{20, 12, 23, 32}, 255, 255, 255, 255);
    q7n::crack::judgeEdgeCandidates(&two.b, nullptr, body, d);
    EXPECT_EQ(two.px(12, 20)[1], 0);
}

TEST(CrackTurns, QuarterTurnBeyondNinetyThenTheRest) {
    struct Case {
        float angle;
        bool quarter;
        float rotation;
    } cases[] = {{0, false, 0},    {45, false, -45},  {90, false, -90},
                 {-90, false, 90}, {120, true, -300}, {-120, true, -60}};
    for (const Case& c : cases) {
        const CrackTurn t = crackTurnOf(c.angle);
        EXPECT_EQ(t.quarterTurn, c.quarter) << c.angle;
        EXPECT_FLOAT_EQ(t.rotation, c.rotation) << c.angle;
    }
}

TEST(CrackFrame, RefusedWithoutTheCrackItemOrAFrameAndClearsTheResult) {
    q7n::test::TempRoot root;
    set_Crack_DOAL_Enable(1);
    q7n::hooks::Hooks<q7n::matching::LedPort>::Scoped keep;
    auto& led = q7n::matching::ledPort();
    Rect bounds{0, 0, 40, 60};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    OBJ** obj = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
    ASSERT_NE(obj, nullptr);
    q7n::obj::set<UInt16>(obj, kObjLedResults, 0xFFFF);

    struct Case {
        const char* what;
        long item, bits;
    } cases[] = {{"another check item", 2, 0}, {"capture suppressed", 1, 2}};
    for (const Case& c : cases) {
        led.gBubbleCheckItem = [&] { return c.item; };
        led.gLEDItem = [&] { return c.bits; };
        EXPECT_FALSE(captureCrackScreen()) << c.what;
    }
    led.gBubbleCheckItem = [] { return 2L; };
    EXPECT_FALSE(CrackImageComposition(obj, world, 0, 0, bounds, 0));
    EXPECT_EQ(q7n::obj::get<UInt16>(obj, kObjLedResults), 0);
    EXPECT_EQ((**obj).flags & kObjFlagNG, 0u);
    DisposeHandle(q7n::obj::asHandle(obj));
    DisposeGWorld(world);
}

TEST(CrackFrame, LineInTheCrackFrameMarksTheBodyAndTheObject) {
    q7n::test::TempRoot root;
    set_Crack_DOAL_Enable(1);
    q7n::hooks::Hooks<q7n::matching::LedPort>::Scoped keep;
    q7n::matching::ledPort().gBubbleCheckItem = [] { return 1L; };
    Rect bounds{0, 0, 60, 80};
    GWorldPtr normal = nullptr, live = nullptr;
    ASSERT_EQ(NewGWorld(&normal, 32, &bounds, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&live, 32, &bounds, nullptr, nullptr, 0), noErr);
    GWorldPtr savedLive = gVDWorld;
    gVDWorld = live;
    ASSERT_TRUE(makeCrackWorld());
    gVDWorld = savedLive;

    // The normal frame: a bright body of 40 x 40 on a dark ground. The crack frame: the same body,
    // dark, with one bright line 9 pixels long across the left half.
    vImage_Buffer n{}, c{};
    GWorld2vImage_Buffer(normal, bounds, &n);
    GWorld2vImage_Buffer(crack_wd, bounds, &c);
    auto paint = [](const vImage_Buffer& b, Rect r, UInt8 level) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                auto* p = static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
                p[0] = 255, p[1] = p[2] = p[3] = level;
            }
    };
    paint(n, bounds, 10);
    paint(n, Rect{10, 20, 50, 60}, 200);
    paint(c, bounds, 20);
    paint(c, Rect{30, 28, 31, 37}, 250);

    OBJ** obj = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
    ASSERT_TRUE(CrackImageComposition(obj, normal, 0, 0, bounds, 0));
    EXPECT_NE((**obj).flags & kObjFlagNG, 0u);
    EXPECT_EQ(q7n::obj::get<UInt16>(obj, kObjLedResults), kObjLedCrackFound);
    // The crack shows white in the normal picture next to the line, and nowhere far from it.
    int whiteNear = 0, whiteFar = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const auto* p =
                static_cast<const UInt8*>(n.data) + std::size_t(y) * n.rowBytes + std::size_t(x) * 4;
            if (p[1] != 255) continue;
            (y >= 28 && y <= 32 && x >= 26 && x <= 39 ? whiteNear : whiteFar) += 1;
        }
    EXPECT_GT(whiteNear, 0);
    EXPECT_EQ(whiteFar, 0);

    // An area reaching past the picture is clipped to it; one wholly outside does nothing.
    EXPECT_TRUE(CrackImageComposition(obj, normal, 0, 0, Rect{-20, -30, 90, 120}, 0));
    EXPECT_FALSE(CrackImageComposition(obj, normal, 0, 0, Rect{100, 100, 140, 160}, 0));
    // The edge detector on the same picture and an area reaching past it.
    CrackDetectionOfEdge(obj, normal, Rect{-20, -30, 90, 120}, nullptr);
    const Rect given{10, 20, 50, 60};
    CrackDetectionOfEdge(obj, normal, bounds, &given);
    DisposeHandle(q7n::obj::asHandle(obj));
    DisposeGWorld(normal);
    DisposeGWorld(live);
}
