// The slide bar: value texts at both depths, geometry (including a bar without range), messages
// on a hidden bar, tracking on scripted input, and the white-to-background pass.
#include <gtest/gtest.h>

#include <vector>

#include "platform/services/machine_info.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/slide_bar.h"

namespace {

using q7n::input::InputFeed;
using q7n::test::ScriptedInput;
using namespace q7n::ui;

TEST(SlideBarText, ValueTextsAtBothDepths) {
    struct Case {
        short value;
        long kind;
        short depth;
        const char* text;
    };
    // The middle of the scale is 128 at depth 32 and 16 at depth 16, and kind 0 shows the distance
    // from it: 200 gives 72, and 31 at depth 16 gives 15. Kinds 2 and 3 show " X" for 0. Kind 1
    // shows "BW" at the top of the scale, 255 or 31 depending on the depth.
    const Case cases[] = {
        {200, 0, 32, "72"}, {128, 0, 32, "0"},   {0, 0, 32, "-128"}, {0, 2, 32, " X"},
        {0, 3, 16, " X"},   {0, 1, 32, "-128"},  {255, 1, 32, "BW"}, {31, 1, 16, "BW"},
        {31, 0, 16, "15"},  {255, 2, 32, "127"}, {16, 0, 16, "0"},   {1, 2, 32, "-127"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slideBarValueText(c.value, c.kind, c.depth), c.text) << c.value << " kind " << c.kind;
}

TEST(SlideBarGeometryTest, ThumbTravelsOverTheBarLessThumbAndMargins) {
    const Rect r{10, 20, 30, 220}; // 200 wide
    // A Point used as a size: v is the height 16 and h the width 24.
    const Point thumb{16, 24};
    struct Case {
        short value, maximum, thumbLeft;
    };
    // travel = 200 - 24 - 12 = 164, from 26.
    const Case cases[] = {{0, 255, 26},
                          {255, 255, 190},
                          {128, 255, 26 + 128 * 164 / 255},
                          {5, 10, 26 + 82},
                          // No range: the thumb stays at the start instead of dividing by zero.
                          {0, 0, 26},
                          {7, 0, 26}};
    for (const Case& c : cases) {
        const SlideBarGeometry g = slideBarGeometry(r, thumb, 6, c.value, c.maximum);
        EXPECT_EQ(g.travel, 164);
        EXPECT_EQ(g.thumb.left, c.thumbLeft) << c.value << "/" << c.maximum;
        EXPECT_EQ(g.thumb.right - g.thumb.left, 24);
        EXPECT_EQ(g.thumb.top, 10);
        // The 6 pixel track is centred on the thumb's height: (16 - 6) / 2 = 5 below the top of
        // the bar.
        EXPECT_EQ(g.track.top, 10 + (16 - 6) / 2);
        EXPECT_EQ(g.track.bottom - g.track.top, 6);
    }
    // Narrower than the thumb and margins: no travel, thumb at the start.
    const SlideBarGeometry narrow = slideBarGeometry(Rect{0, 0, 16, 30}, thumb, 6, 100, 255);
    // 30 - 24 - 12 is -6, which is held at 0; a negative travel would move the thumb backwards as
    // the value grows.
    EXPECT_EQ(narrow.travel, 0);
    EXPECT_EQ(narrow.thumb.left, 6);
}

// Supplies a window for the bars and a counter for their action. Tests dispose their bars before
// TearDown disposes the window.
class SlideBar : public ::testing::Test {
protected:
    void SetUp() override {
        SetPort(nullptr);
        window = newWindow(Rect{100, 100, 300, 500});
        actions = 0;
    }
    void TearDown() override { disposeWindow(window); }
    // The bar takes a plain function, which cannot carry the fixture. The counter is therefore
    // static, and SetUp must zero it between tests.
    static void countAction(MyControlHandle) { ++actions; }

    ScriptedInput script;
    WindowRef window = nullptr;
    static inline int actions = 0;
};

TEST_F(SlideBar, HiddenBarAnswersNothing) {
    const Rect r{10, 20, 26, 220};
    MyControlHandle bar = newSlideBarCtl(window, &r, 100, 0, 255, &SlideBar::countAction, 0);
    ASSERT_NE(bar, nullptr);
    // A new bar starts hidden and without an offscreen world; showing it creates the world.
    EXPECT_EQ(bar->visible, 0);
    EXPECT_EQ(bar->world, nullptr);
    const SlideBarGeometry g = slideBarGeometry(r, Point{16, 24}, 6, 100, 255);
    // With value 100 the thumb starts at 26 + 64 = 90, so this point is v 14, h 94, well inside
    // it.
    const Point onThumb{short(g.thumb.top + 4), short(g.thumb.left + 4)};
    // The same point hits the thumb once the bar is shown, so being hidden is the sole cause of
    // these zeros. The two tracking calls must return without waiting, as no button event is
    // scripted.
    EXPECT_EQ(testSlideBarCtl(bar, onThumb), 0);
    EXPECT_EQ(trackSlideBarCtl(bar, onThumb), 0);
    EXPECT_EQ(trackAutoSlideBarCtl(bar, onThumb), 0);
    showSlideBarCtl(bar);
    EXPECT_EQ(bar->visible, 1);
    EXPECT_NE(bar->world, nullptr);
    EXPECT_EQ(testSlideBarCtl(bar, onThumb), kSlideBarInThumb);
    // Inside the bar but right of the thumb: a click on the track is not a hit.
    EXPECT_EQ(testSlideBarCtl(bar, Point{12, short(r.right - 2)}), 0);
    hideSlideBarCtl(bar);
    EXPECT_EQ(testSlideBarCtl(bar, onThumb), 0);
    EXPECT_EQ(diposeSlideBarCtl(bar), 0);
    EXPECT_EQ(diposeSlideBarCtl(nullptr), 0);
}

TEST_F(SlideBar, ZeroMaximumDrawsWithoutDividing) {
    const Rect r{10, 20, 26, 220};
    MyControlHandle bar = newSlideBarCtl(window, &r, 3, 0, 0, nullptr, 0);
    showSlideBarCtl(bar); // a division by zero would stop the sanitizer build here
    // With no range the thumb stays at 26 to 50, so h 30 is on it whatever the value.
    const Point start{14, 30};
    EXPECT_EQ(testSlideBarCtl(bar, start), kSlideBarInThumb);
    diposeSlideBarCtl(bar);
}

TEST_F(SlideBar, TrackingFollowsTheMouseWithinTheRange) {
    const Rect r{10, 20, 26, 220}; // travel 164 from 26
    // The maximum equals the travel, so one pixel of movement is one unit of value. The minimum is
    // 10.
    MyControlHandle bar = newSlideBarCtl(window, &r, 0, 10, 164, &SlideBar::countAction, 0);
    showSlideBarCtl(bar);
    // Grab the thumb 4 pixels in, move right by 50, then far past the end.
    const std::uint32_t t = script.elapsed();
    script.at(t, [](InputFeed& f) { f.buttonPressed(Point{14, 30}); });
    script.at(t + 2, [](InputFeed& f) { f.mouseMoved(Point{14, 80}); });
    // A second move to the same place leaves the value unchanged and so adds no action.
    script.at(t + 4, [](InputFeed& f) { f.mouseMoved(Point{14, 80}); });
    script.at(t + 20, [](InputFeed& f) { f.mouseMoved(Point{14, 900}); });
    script.at(t + 22, [](InputFeed& f) { f.buttonReleased(Point{14, 900}); });
    std::vector<short> values;
    // The poll delivers the press due now, so the button is already down when tracking starts.
    q7n::input::inputState().poll();
    EXPECT_EQ(trackSlideBarCtl(bar, Point{14, 30}), 1);
    EXPECT_EQ(bar->value, 164); // clamped to the maximum
    EXPECT_EQ(actions, 2);      // once at 50, once at the end
    // Pulled far left: the minimum, not below.
    actions = 0;
    const std::uint32_t t2 = script.elapsed();
    // The thumb now rests at the maximum, with its left edge at 20 + 6 + 164 = 190; grabbing 4
    // pixels in gives h 194.
    const Point grab{14, short(bar->bounds.left + 6 + 164 + 4)};
    script.at(t2, [grab](InputFeed& f) { f.buttonPressed(grab); });
    script.at(t2 + 2, [](InputFeed& f) { f.mouseMoved(Point{14, -300}); });
    script.at(t2 + 4, [](InputFeed& f) { f.buttonReleased(Point{14, -300}); });
    q7n::input::inputState().poll();
    trackSlideBarCtl(bar, grab);
    EXPECT_EQ(bar->value, 10);
    EXPECT_EQ(actions, 1);
    diposeSlideBarCtl(bar);
}

TEST_F(SlideBar, AutoTrackingRepeatsTheActionWhileResting) {
    // The button is held still for 30 ticks, so repeats come at 7, 14, 21 and 28: four actions
    // although the value stays 0.
    const Rect r{10, 20, 26, 220};
    MyControlHandle bar = newSlideBarCtl(window, &r, 0, 0, 164, &SlideBar::countAction, 0);
    showSlideBarCtl(bar);
    const std::uint32_t t = script.elapsed();
    script.at(t, [](InputFeed& f) { f.buttonPressed(Point{14, 30}); });
    script.at(t + 30, [](InputFeed& f) { f.buttonReleased(Point{14, 30}); });
    q7n::input::inputState().poll();
    trackAutoSlideBarCtl(bar, Point{14, 30});
    EXPECT_EQ(bar->value, 0);
    EXPECT_EQ(actions, 4); // every 7 ticks of 30 without a move
    actions = 0;
    const std::uint32_t t2 = script.elapsed();
    script.at(t2, [](InputFeed& f) { f.buttonPressed(Point{14, 30}); });
    script.at(t2 + 30, [](InputFeed& f) { f.buttonReleased(Point{14, 30}); });
    q7n::input::inputState().poll();
    // The plain tracker gets the same press and the same rest, but acts on a change of value, so
    // it counts none.
    trackSlideBarCtl(bar, Point{14, 30});
    EXPECT_EQ(actions, 0);
    diposeSlideBarCtl(bar);
}

TEST(WhiteIsBackColor, OnlyPureWhiteInsideTheRectChanges) {
    for (short depth : {short(16), short(32)}) {
        GWorldPtr world = nullptr;
        Rect bounds{0, 0, 4, 4};
        ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
        const q7n::qd::SavedGWorld saved(world);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        // Differs from white in blue alone, and by enough to survive five bits per channel: 28
        // instead of 31.
        const RGBColor nearWhite{0xFFFF, 0xFFFF, 0xE000};
        const RGBColor back{0x8000, 0x4000, 0x2000};
        // Column 1 is near white and the other columns pure white, so both kinds lie inside and
        // outside the rectangle.
        for (short v = 0; v < 4; ++v)
            for (short h = 0; h < 4; ++h) SetCPixel(h, v, h == 1 ? &nearWhite : &white);
        RGBBackColor(&back);
        const Rect area{0, 0, 2, 4}; // the top two rows
        whiteIsBackColor(world, &area);
        RGBColor got{};
        GetCPixel(0, 0, &got);
        // A 16-bit pixel keeps five bits per channel, so the top five are compared and one check
        // serves both depths.
        EXPECT_EQ(got.red >> 11, back.red >> 11) << depth;
        EXPECT_EQ(got.green >> 11, back.green >> 11) << depth;
        EXPECT_EQ(got.blue >> 11, back.blue >> 11) << depth;
        GetCPixel(1, 0, &got); // not pure white
        EXPECT_EQ(got.blue >> 11, nearWhite.blue >> 11) << depth;
        GetCPixel(0, 3, &got); // outside the rect
        EXPECT_EQ(got.red >> 11, 31) << depth;
        EXPECT_EQ(got.blue >> 11, 31) << depth;
        DisposeGWorld(world);
    }
}

TEST_F(SlideBar, TextOnTheThumbFollowsTheDepth) {
    const short saved = temp_depth;
    const Rect r{10, 20, 26, 220};
    for (short depth : {short(16), short(32)}) {
        // Set before the bar is made and shown, so that its offscreen world is created at this
        // depth.
        temp_depth = depth;
        MyControlHandle bar = newSlideBarCtl(window, &r, 200, 0, 255, nullptr, 0);
        showSlideBarCtl(bar);
        ASSERT_NE(bar->world, nullptr);
        EXPECT_EQ(GetPixDepth(GetGWorldPixMap(bar->world)), depth);
        diposeSlideBarCtl(bar);
    }
    // temp_depth is shared by the process; the old value goes back for the tests that follow.
    temp_depth = saved;
}

} // namespace
