// The stored-picture review on a generated board side: LED package objects taught with newObj,
// their stored pictures encoded from generated packages with camera noise, one of them with a dark
// spot of a few pixels; the slider's list and position, the evaluation of one picture against the
// side's reference and the only-NG analysis with its progress window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_check.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_review.h"
#include "checks/led/led_settings.h"
#include "checks/led/tests/led_scene.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/cocoa/progress_window.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"

namespace q7n::test::ledreview {
namespace {

using ledscene::ledObject;
using obj::set;

constexpr int kPicW = 60, kPicH = 100;
constexpr Rect kPicBody{20, 15, 80, 45};
constexpr ledscene::RGB kLit{235, 205, 90};

// A package picture as the check stores it: a dark board with camera noise and the flat lit body,
// optionally with a patch darker than the body.
std::vector<std::uint8_t> packagePng(unsigned seed, Rect patch = Rect{0, 0, 0, 0}, int darker = 0) {
    codec::ArgbImage im(kPicW, kPicH);
    std::mt19937 noise(seed);
    std::normal_distribution<double> n(0.0, 3.0);
    auto put = [&](int x, int y, double r, double g, double b) {
        auto c = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
        std::uint8_t* p = im.row(y) + 4 * x;
        p[0] = 255, p[1] = c(r), p[2] = c(g), p[3] = c(b);
    };
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x)
            put(x, y, ledscene::kBoard.r + n(noise), ledscene::kBoard.g + n(noise),
                ledscene::kBoard.b + n(noise));
    for (int y = kPicBody.top; y < kPicBody.bottom; ++y)
        for (int x = kPicBody.left; x < kPicBody.right; ++x) put(x, y, kLit.r, kLit.g, kLit.b);
    for (int y = patch.top; y < patch.bottom; ++y)
        for (int x = patch.left; x < patch.right; ++x)
            put(x, y, kLit.r - darker, kLit.g - darker, kLit.b - darker);
    return codec::encodePng(im).value();
}

Rect spot(int x, int y, int w, int h) {
    return Rect{short(y), short(x), short(y + h), short(x + w)};
}

int countPixels(const vImage_Buffer& b, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
    int n = 0;
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) {
            const auto* p = static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes + 4 * x;
            n += p[0] == 255 && p[1] == r && p[2] == g && p[3] == bl;
        }
    return n;
}

class LedReviewTest : public StoreTest {
protected:
    // The LED checks measure on the zoomed picture: at 500 pixels a centimetre a board unit a
    // pixel there.
    q7n::test::ScopedResolution resolution{500};
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        led::resetLedParts();
        _bubbleCheckThreshold = led::kBubbleCheckThresholdDefault;
        _bubbleCheckThreshold_count = 0;
        hooks::Hooks<cocoa::ProgressWindowHooks>::get().changed = [this](MyProgressWindow* w) {
            if (w->isVisible())
                progress.push_back(Progress{w->title(), w->indicator().maximum, w->indicator().value});
        };
    }
    void TearDown() override {
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        led::resetLedParts();
        led::resetLedSettings();
        StoreTest::TearDown();
    }
    static OBJ** storedObject(const std::vector<std::uint8_t>& bytes) {
        OBJ** o = ledObject(Rect{0, 0, 120, 60}, 10);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
        return o;
    }
    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }
    // Twenty good packages with the one under test in the middle.
    OBJ** sideWith(const std::vector<std::uint8_t>& tested) {
        OBJ** o = nullptr;
        for (int i = 0; i < 21; ++i) {
            OBJ** made = storedObject(i == 10 ? tested : packagePng(100 + i));
            if (i == 10) o = made;
        }
        return o;
    }
    static led::ReviewSettings settings(int detectLevel, int exDots) {
        led::ReviewSettings s;
        s.detectLevel = detectLevel;
        s.exDotsLevel = exDots;
        s.dust.version = 1;
        return s;
    }

    struct Progress {
        std::string title;
        double maximum, value;
    };
    std::vector<Progress> progress;
    hooks::Hooks<cocoa::ProgressWindowHooks>::Scoped progressScope;
};

TEST(LedReviewSlider, PositionListAndRange) {
    struct Case {
        double value;
        int index;
    };
    for (const Case c : {Case{2.6, 3}, Case{2.4, 2}, Case{0.0, 0}, Case{0.49, 0}, Case{7.5, 8}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(led::reviewIndex(c.value), c.index);
    }
    EXPECT_EQ(led::reviewSliderRange(0).maximum, -1);
    EXPECT_EQ(led::reviewSliderRange(0).tickMarks, 0);
    EXPECT_EQ(led::reviewSliderRange(5).maximum, 4);
    EXPECT_EQ(led::reviewSliderRange(5).tickMarks, 5);

    OBJ** a = reinterpret_cast<OBJ**>(0x10);
    OBJ** b = reinterpret_cast<OBJ**>(0x20);
    OBJ** c = reinterpret_cast<OBJ**>(0x30);
    const led::ReviewList all{a, b, c}, none, ng{c};
    EXPECT_EQ(&led::currentReviewList(all, none), &all) << "an empty NG list falls back to every picture";
    EXPECT_EQ(&led::currentReviewList(all, ng), &ng);
    EXPECT_EQ(led::reviewPosition(all, b), 1);
    EXPECT_EQ(led::reviewPosition(ng, b), -1) << "not in the list: the slider stays";
    EXPECT_EQ(led::reviewPosition(all, nullptr), -1);
}

TEST(LedReviewJudgement, ACountOfThreeIsGoodFourIsNG) {
    struct Case {
        int32_t count;
        bool ng;
    };
    for (const Case c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{9999, true}, Case{-1, false}})
        EXPECT_EQ(led::differenceIsNG(c.count), c.ng) << c.count;
}

// The evaluation counts the dark spot's pixels: three of them pass, four are NG, and the only-NG
// analysis marks exactly the NG picture's object (NG flag, inspected).
TEST_F(LedReviewTest, OnlyNGAnalysisOnTheRealEvaluation) {
    struct Case {
        const char* name;
        Rect patch;
        bool ng;
    };
    const Case cases[] = {
        {"three dark pixels", spot(25, 45, 3, 1), false},
        {"four dark pixels", spot(25, 45, 4, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) bubbleImageRelease(o);
        model::resetProgramState();
        OBJ** tested = sideWith(packagePng(7, c.patch, 100));
        led::ReviewReference ref;
        led::ReviewList pathList;
        ASSERT_EQ(ref.build(&pathList), 21);
        ASSERT_EQ(pathList.size(), 21u);
        led::ReviewSettings s = settings(30, 1);
        std::vector<int32_t> counts;
        const led::ReviewList ng = led::onlyNGAnalysis(pathList, [&](std::size_t i) {
            OwnedVimageBuffer shown;
            counts.push_back(led::detect_difference(pathList[i], ref.view(), s, &shown.b));
            return counts.back();
        });
        EXPECT_EQ(counts.size(), 21u);
        EXPECT_EQ(counts[10], c.ng ? 4 : 3);
        if (c.ng)
            EXPECT_EQ(ng, led::ReviewList{tested});
        else
            EXPECT_TRUE(ng.empty());
        for (OBJ** o : pathList) {
            EXPECT_EQ(isNG(o), c.ng && o == tested);
            EXPECT_EQ((**o).inspected, c.ng && o == tested ? 1 : 0);
        }
        // Nothing NG: the slider covers an empty NG list (maximum -1) and shows every picture.
        if (!c.ng) {
            EXPECT_EQ(led::reviewSliderRange(ng.size()).maximum, -1);
            EXPECT_EQ(&led::currentReviewList(pathList, ng), &pathList);
        }
        EXPECT_TRUE(progress.empty()) << "21 pictures need no progress window";
    }
}

// Below the dots level the evaluation's red marks are shown blue; at or above it they stay red.
TEST_F(LedReviewTest, SmallCountsShowTheirMarksBlue) {
    OBJ** tested = sideWith(packagePng(7, spot(25, 45, 4, 1), 100));
    led::ReviewReference ref;
    led::ReviewList pathList;
    ASSERT_GT(ref.build(&pathList), 0);
    struct Case {
        int exDots;
        bool blue;
    };
    for (const Case c : {Case{5, true}, Case{4, false}, Case{1, false}}) {
        SCOPED_TRACE(c.exDots);
        led::ReviewSettings s = settings(30, c.exDots);
        OwnedVimageBuffer shown;
        ASSERT_EQ(led::detect_difference(tested, ref.view(), s, &shown.b), 4);
        ASSERT_EQ(shown.b.width, std::size_t(kPicW));
        const int red = countPixels(shown.b, 255, 0, 0), blue = countPixels(shown.b, 0, 0, 255);
        EXPECT_EQ(red > 0, !c.blue);
        EXPECT_EQ(blue > 0, c.blue);
    }
}

// A package with terminals at its right-hand end (terminals above and below the body's end, grey
// faces), optionally with a chipped corner at the body's far upper corner.
std::vector<std::uint8_t> terminalPackage(bool chipped, unsigned seed) {
    codec::ArgbImage im(200, 100);
    std::mt19937 noise(seed);
    std::normal_distribution<double> n(0.0, 3.0);
    auto put = [&](int x, int y, ledscene::RGB c) {
        const double d = n(noise);
        auto v = [&](int ch) { return std::uint8_t(std::clamp(std::lround(ch + d), 0L, 255L)); };
        std::uint8_t* p = im.row(y) + 4 * x;
        p[0] = 255, p[1] = v(c.r), p[2] = v(c.g), p[3] = v(c.b);
    };
    auto fill = [&](int l, int t, int r, int b, ledscene::RGB c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) put(x, y, c);
    };
    const ledscene::RGB shade{18, 20, 16}, body{235, 205, 70}, face{90, 90, 90};
    fill(0, 0, 200, 100, shade);
    fill(30, 25, 150, 75, body);
    fill(135, 8, 145, 17, face);
    fill(135, 83, 145, 92, face);
    if (chipped)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8 - y; ++x) put(30 + x, 25 + y, shade);
    return codec::encodePng(im).value();
}

// The check with terminals: the result table hears of the first and second terminal and of the
// liquid only while it is the shown tab; a chipped corner's lack area is framed red on the
// evaluated picture (every dust mark turned blue by a high dots level), an intact package's not.
TEST_F(LedReviewTest, TerminalResultsAndTheLackFrame) {
    gBubbleCheckItem = 1;
    gLED_Direction = 1;
    std::vector<OBJ**> intact;
    for (int i = 0; i < 12; ++i) {
        intact.push_back(storedObject(terminalPackage(false, 13)));
        (**intact.back()).rect = Rect{0, 0, 100, 200};
    }
    OBJ** chipped = storedObject(terminalPackage(true, 13));
    (**chipped).rect = Rect{0, 0, 100, 200};
    led::ReviewReference ref;
    led::ReviewList pathList;
    ASSERT_EQ(ref.build(&pathList), 13);
    auto redInCorner = [](const vImage_Buffer& b) {
        int n = 0;
        for (std::size_t y = 15; y < 45; ++y)
            for (std::size_t x = 20; x < 50; ++x) {
                const auto* p = static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes + 4 * x;
                n += p[1] == 255 && p[2] == 0 && p[3] == 0;
            }
        return n;
    };
    for (bool tabShown : {true, false}) {
        SCOPED_TRACE(tabShown);
        for (OBJ** o : {chipped, intact.front()}) {
            led::ReviewSettings s = settings(30, 9999);
            s.terminalTabShown = tabShown;
            std::vector<int> items;
            OwnedVimageBuffer shown;
            led::detect_difference(o, ref.view(), s, &shown.b, [&](int item) { items.push_back(item); });
            EXPECT_EQ(items, tabShown ? (std::vector<int>{0, 1, 7}) : std::vector<int>{});
            ASSERT_NE(shown.b.data, nullptr);
            if (o == chipped)
                EXPECT_GT(redInCorner(shown.b), 10) << "the lack area framed";
            else
                EXPECT_EQ(redInCorner(shown.b), 0);
        }
    }
}

// A bubble record of an upright package's point memory is in board coordinates: it is drawn as a
// red ellipse where it falls on the picture (the object's rectangle mapped onto the picture).
TEST_F(LedReviewTest, BubbleRecordsDrawnWhereTheyFallOnThePicture) {
    OBJ** tested = sideWith(packagePng(7));
    led::ReviewReference ref;
    led::ReviewList pathList;
    ASSERT_GT(ref.build(&pathList), 0);
    // The object's rectangle is (-10, -10, 130, 70): 80 x 140 board units over the 60 x 100 picture.
    LegShortInfo point{};
    point.type = led::kLedBubblePointKind;
    point.rect = Rect{46, 30, 74, 62}; // maps onto the picture's (40, 30) .. (60, 54)
    addShortPoint(tested, point);
    auto redAround = [](const vImage_Buffer& b, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const auto* p =
                    static_cast<const std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes + 4 * x;
                n += p[1] == 255 && p[2] == 0 && p[3] == 0;
            }
        return n;
    };
    led::ReviewSettings s = settings(30, 9999);
    OwnedVimageBuffer shown;
    led::detect_difference(tested, ref.view(), s, &shown.b);
    ASSERT_NE(shown.b.data, nullptr);
    EXPECT_GT(redAround(shown.b, 29, 39, 56, 62), 20) << "the ellipse's outline";
    EXPECT_EQ(redAround(shown.b, 36, 46, 48, 54), 0) << "its inside stays";
    EXPECT_EQ(redAround(shown.b, 0, 0, 60, 30), 0) << "nothing elsewhere";
}

// Nothing to evaluate answers 0 and leaves the shown buffer alone: no stored picture, bytes that
// are no picture, or a reference that was never built.
TEST_F(LedReviewTest, NothingToEvaluateAnswersZero) {
    OBJ** good = sideWith(packagePng(7, spot(25, 45, 4, 1), 100));
    OBJ** bare = ledObject(Rect{0, 0, 120, 60}, 10);
    const std::vector<std::uint8_t> junk(64, 0x5A);
    OBJ** broken = storedObject(junk);
    led::ReviewReference ref;
    led::ReviewList pathList;
    ASSERT_GT(ref.build(&pathList), 0);
    const led::ReviewReference empty;
    struct Case {
        const char* name;
        OBJ** object;
        const led::ReviewReference* reference;
    };
    for (const Case& c : {Case{"no stored picture", bare, &ref}, Case{"undecodable bytes", broken, &ref},
                          Case{"no reference", good, &empty}}) {
        SCOPED_TRACE(c.name);
        led::ReviewSettings s = settings(30, 1);
        OwnedVimageBuffer shown;
        EXPECT_EQ(led::detect_difference(c.object, c.reference->view(), s, &shown.b), 0);
        EXPECT_EQ(shown.b.data, nullptr);
    }
}

// The progress window "analyze images" follows the only-NG analysis of more than 100 pictures,
// updated at every 16th entry; 100 pictures show none.
TEST_F(LedReviewTest, ProgressWindowAboveOneHundredPictures) {
    for (std::size_t n : {std::size_t(100), std::size_t(101)}) {
        SCOPED_TRACE(n);
        progress.clear();
        led::ReviewList list;
        for (std::size_t i = 0; i < n; ++i) list.push_back(ledObject(Rect{0, 0, 120, 60}, 10));
        // Every third picture has a count of 4.
        const led::ReviewList ng =
            led::onlyNGAnalysis(list, [](std::size_t i) { return i % 3 == 0 ? 4 : 3; });
        EXPECT_EQ(ng.size(), (n + 2) / 3);
        if (n == 100) {
            EXPECT_TRUE(progress.empty());
            continue;
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().title, "analyze images");
        EXPECT_EQ(progress.back().maximum, 101.0);
        std::vector<double> values;
        for (const Progress& p : progress) values.push_back(p.value);
        values.erase(std::unique(values.begin(), values.end()), values.end());
        EXPECT_EQ(values, (std::vector<double>{0, 16, 32, 48, 64, 80, 96}));
    }
}

} // namespace
} // namespace q7n::test::ledreview
