// The 1 cm scale, the mm-to-dot answer and the joint screen's seam as the operator works them:
// clicks over the live view of a 640 x 480 frame, typed lengths and the panels' buttons.
#include <gtest/gtest.h>

#include "editor/globalview/scale_dialogs.h"

using namespace q7n::globalview;

namespace {

// Rect sides run top, left, bottom, right, so this view is 480 dots high and 640 wide; the Points
// below are (v, h).
const Rect kLive{60, 20, 540, 660}; // the live view on the screen

} // namespace

TEST(Set1cmScale, TwoClicksOverTheLiveViewGiveDotsPerCentimetre) {
    struct Case {
        const char* what;
        Point first, second;
        long length; // 0.01 mm
        bool zoomed;
        std::optional<long> expected;
    };
    // The result is distance * 1000 / length, halved under the zoom: 250 dots over 1000 give 250,
    // or 125 zoomed, and 100 dots over 500 give 200. The distance is the larger of the v and h
    // differences, not the diagonal: (30, 200) counts as 200. The 99 and 100 dot rows pin the
    // smallest distance accepted.
    const Case cases[] = {
        {"250 dots over 10.00 mm", {100, 100}, {100, 350}, 1000, false, 250},
        {"the same with the 2x digital zoom", {100, 100}, {100, 350}, 1000, true, 125},
        {"the larger distance counts", {100, 100}, {130, 300}, 1000, false, 200},
        {"99 dots: refused", {100, 100}, {199, 100}, 1000, false, std::nullopt},
        {"no length typed", {100, 100}, {100, 350}, 0, false, std::nullopt},
        {"a hair's length would wrap the word", {100, 100}, {100, 500}, 1, false, std::nullopt},
        {"a negative length", {100, 100}, {100, 350}, -1000, false, std::nullopt},
        {"100 dots over 5.00 mm", {100, 100}, {200, 100}, 500, false, 200},
    };
    for (const Case& c : cases) {
        Set1cmClicks clicks(kLive);
        clicks.mouseUp(c.first);
        EXPECT_FALSE(clicks.done()) << c.what;
        clicks.mouseUp(c.second);
        ASSERT_TRUE(clicks.done()) << c.what;
        EXPECT_EQ(set1cmDotsPerCm(clicks.distance(), c.length, c.zoomed), c.expected) << c.what;
    }
}

TEST(Set1cmScale, ClicksOutsideTheLiveViewAndGivingUp) {
    Set1cmClicks clicks(kLive);
    EXPECT_EQ(clicks.cursorAt(Point{100, 100}), 148);
    EXPECT_EQ(clicks.cursorAt(Point{10, 10}), 167);
    clicks.mouseUp(Point{10, 10}); // over the tool bar: not a point
    clicks.mouseUp(Point{100, 100});
    // Only the second click counted, so one point is still wanted and the distance stays 0.
    EXPECT_FALSE(clicks.done());
    EXPECT_EQ(clicks.distance(), 0);
    clicks.keyDown(53);
    // Giving up also sets done(), so cancelled() has to be checked before the distance is used.
    EXPECT_TRUE(clicks.done());
    EXPECT_TRUE(clicks.cancelled());

    Set1cmClicks quit(kLive);
    quit.keyDown(12, true);
    EXPECT_TRUE(quit.cancelled());
}

TEST(Set1cmScale, LogLines) {
    EXPECT_EQ(set1cmLogLine(1000, 250), "[mm:dot] 10.00mm = 250dot\n");
    EXPECT_EQ(set1cmCancelLine(480), "[mm:dot] cancel(now:480)\n");
}

TEST(MM2DotPanel, AnswerByButtonBoxAndNumber) {
    struct Case {
        short code;
        bool ticked;
        long number, expected;
    };
    // Only code 1 with the box ticked passes the number on, and only from 1 to 1000. Code 3
    // answers 3 whatever was typed.
    const Case cases[] = {
        {1, true, 1000, 1000}, {1, true, 1001, 0}, {1, true, 0, 0},   {1, true, kMM2DotDefaultNumber, 200},
        {1, false, 500, 0},    {1, true, -1, 0},   {2, true, 500, 0}, {3, true, 500, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mm2DotAnswer(c.code, c.ticked, c.number), c.expected)
            << c.code << " " << c.ticked << " " << c.number;
}

TEST(JointScreenSeam, TheFirstPressOnlyMakesThePicture) {
    JointSeam seam;
    seam.open();
    EXPECT_EQ(seam.okTitle(), "( 0 )  OK");
    // The first +1 is used up making the picture; the other three count 1, 2, 1.
    for (int step : {+1, +1, +1, -1}) seam.press(step);
    EXPECT_EQ(seam.adjust(), 1);
    EXPECT_EQ(seam.okTitle(), "( 1 )  OK");
    // Opening again clears both the count and the picture, so the next press is used up again,
    // whatever its direction: two presses of -1 give -1.
    seam.open();
    EXPECT_EQ(seam.adjust(), 0);
    EXPECT_FALSE(seam.pictureMade());
    seam.press(-1);
    seam.press(-1);
    EXPECT_EQ(seam.adjust(), -1);
}
