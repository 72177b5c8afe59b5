// The small controls: the slider label and rounding, knob choice and placement, the drag feedback
// on scripted input, the cover views, the setting window's frames and the mask pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::hooks::Hooks;
using q7n::input::InputFeed;
using q7n::test::ScriptedInput;
using namespace q7n::cocoa;

TEST(SliderCell, ValueStringRoundsHalvesAwayFromZeroAndShowsLabels) {
    struct Case {
        double value;
        int picSel;
        double maximum;
        const char* lower;
        const char* upper;
        const char* text;
    };
    // The label is chosen by the rounded value: 14.5 becomes 15, the maximum, and shows "High",
    // while -16.4 becomes -16 and shows "L". With picSel 1 the number shown is one higher, so 9.6
    // rounds to 10 and reads "11", but with a maximum of 0 the text stays "0".
    const Case cases[] = {
        {-15.5, 0, 15, "", "", "-16"}, {-15.5, 0, 15, "Low", "", "Low"}, {14.5, 0, 15, "", "High", "High"},
        {14.5, 0, 15, "", "", "15"},   {2.5, 0, 15, "", "", "3"},        {-2.5, 0, 15, "", "", "-3"},
        {2.49, 0, 15, "", "", "2"},    {0, 1, 10, "", "", "1"},          {0, 1, 0, "", "", "0"},
        {9.6, 1, 10, "", "", "11"},    {-16.4, 0, 15, "L", "", "L"},     {15, 0, 15, "", "", "15"},
    };
    for (const Case& c : cases) {
        MyNSSliderCell cell;
        cell.setMaxValue(c.maximum);
        cell.setDoubleValue(c.value);
        cell.setForPicSelSlider(c.picSel);
        cell.setLowerChar(c.lower);
        cell.setUpperChar(c.upper);
        EXPECT_EQ(cell.valueString(), c.text) << c.value << " picSel " << c.picSel;
    }
    MyNSSliderCell cell;
    // Here the stored value itself is rounded, not just its text. The halves on both sides of zero
    // matter: 0.5 goes to 1 and -0.5 to -1, where rounding to even would give 0.
    for (auto [in, out] : {std::pair{-15.5, -16.0}, {0.5, 1.0}, {-0.5, -1.0}, {1.49, 1.0}, {-7.0, -7.0}}) {
        cell.setDoubleValue(in);
        cell.roundNumber();
        EXPECT_DOUBLE_EQ(cell.doubleValue(), out) << in;
    }
}

TEST(SliderCell, KnobImagesAndChoice) {
    MyNSSliderCell cell;
    ASSERT_TRUE(cell.knobImage());
    ASSERT_TRUE(cell.knobImage1());
    ASSERT_TRUE(cell.knobImage2());
    EXPECT_FLOAT_EQ(cell.knobSize().width, 20);
    struct Case {
        bool key, floating, pressed, enabled;
        int image;
        bool grey;
        UInt8 highlighted;
    };
    // A cell that is disabled, or in a window neither key nor floating, gets image 2 and a grey
    // label even when pressed. Otherwise pressing selects image 1 and sets the highlight, and an
    // unpressed knob gets image 0.
    const Case cases[] = {
        {false, false, true, true, 2, true, 0},  {false, true, true, true, 1, false, 1},
        {true, false, true, true, 1, false, 1},  {true, false, false, true, 0, false, 0},
        {true, false, false, false, 2, true, 0},
    };
    for (const Case& c : cases) {
        cell.setEnabled(c.enabled);
        const auto look = cell.drawKnob(c.key, c.floating, c.pressed);
        EXPECT_EQ(look.image, c.image);
        EXPECT_EQ(look.greyLabel, c.grey);
        // The highlight is compared only for a key or floating window, so the value in the first
        // row of the table is not checked.
        if (c.key || c.floating) {
            EXPECT_EQ(cell.Highlighted(), c.highlighted);
        }
    }
    // The wider image travels the whole track: at either end of a 200-wide control with a
    // system knob of 10, the image touches the end.
    const NSRect left = cell.knobRectFlipped(NSMakeRect(0, 2, 10, 10), 200);
    // The system knob can travel 190 and the 20-wide image 180, so the position has to be scaled.
    // At the right end the image starts at 180 and not at 185, where plain centring on the knob
    // would put it and let it run past 200.
    const NSRect right = cell.knobRectFlipped(NSMakeRect(190, 2, 10, 10), 200);
    EXPECT_FLOAT_EQ(left.origin.x, 0);
    EXPECT_FLOAT_EQ(right.origin.x + right.size.width, 200);
    EXPECT_FLOAT_EQ(left.size.height, 20);
    // The system knob's middle is 2 + 5 = 7; half the image's height of 20 is taken off, giving
    // -3.
    EXPECT_FLOAT_EQ(left.origin.y, 7 - 10);
}

TEST(Slider, InitTakesOverTheOldCellAndDelegateHearsTheRelease) {
    MySlider slider;
    // These values are set before the init so that the checks after it can tell a cell that took
    // over the old settings from a fresh one.
    slider.cell().setMaxValue(40);
    slider.cell().setMinValue(-5);
    slider.cell().setContinuous(false);
    slider.setForPicSelSlider(1);
    int target = 0;
    slider.MySliderInit(&target);
    EXPECT_EQ(slider.cell().maxValue(), 40);
    EXPECT_EQ(slider.cell().minValue(), -5);
    EXPECT_FALSE(slider.cell().isContinuous());
    EXPECT_EQ(slider.cell().forPicSelSlider(), 1);
    EXPECT_FLOAT_EQ(slider.frame().size.height, 23);
    EXPECT_EQ(slider.target(), &target);
    std::vector<NSPoint> ups;
    slider.mouseDown(NSMakePoint(3, 4)); // no delegate: nothing follows
    slider.setDelegate([&ups](MySlider*, NSPoint p) { ups.push_back(p); });
    slider.mouseDown(NSMakePoint(5, 6));
    // Two presses but one entry: the press made before the delegate was set is not delivered
    // later.
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_FLOAT_EQ(ups[0].x, 5);
}

// Runs the drag loop on scripted mouse input and records what it asks of the feedback window:
// where it opens, how it moves and how often it is closed.
class TrackRect : public ::testing::Test {
protected:
    void SetUp() override {
        SetPort(nullptr);
        calls.clear();
        auto& h = Hooks<SmallControlHooks>::get();
        h.openFeedback = [this](NSRect f, GWorldPtr content) {
            opened.push_back(f);
            hadContent = content != nullptr;
        };
        h.moveFeedback = [this](NSPoint p) { moves.push_back(p); };
        h.closeFeedback = [this] { ++closes; };
    }
    // Static because the drag routine takes a plain function pointer, which cannot carry the
    // fixture. The list it fills is static for the same reason, so it outlives a test and SetUp
    // has to clear it.
    static void record(Point p) { calls.push_back(p); }

    Hooks<SmallControlHooks>::Scoped scoped;
    ScriptedInput script;
    std::vector<NSRect> opened;
    std::vector<NSPoint> moves;
    int closes = 0;
    bool hadContent = false;
    static inline std::vector<Point> calls;
};

TEST_F(TrackRect, ReleasedWithoutMovingReturnsTheStartAndNeverCallsBack) {
    script.at(0, [](InputFeed& f) { f.buttonPressed(Point{300, 400}); });
    script.at(20, [](InputFeed& f) { f.buttonReleased(Point{300, 400}); });
    // Rect is given as top, left, bottom, right and Point as v, h. The rectangle thus runs from
    // 380 to 460 across and 290 to 330 down, and the press at (400, 300) lies inside it.
    const Point end = trackRect_Vuzo(Rect{290, 380, 330, 460}, &TrackRect::record, nullptr);
    EXPECT_EQ(end.h, 400);
    EXPECT_EQ(end.v, 300);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(moves.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(hadContent);
    // 80 x 40 at global (380, 290): its bottom 330 is 1080 - 330 up from the screen's bottom.
    EXPECT_FLOAT_EQ(opened[0].origin.x, 380);
    EXPECT_FLOAT_EQ(opened[0].origin.y, 1080 - 330);
    EXPECT_FLOAT_EQ(opened[0].size.width, 80);
    EXPECT_EQ(closes, 1);
}

TEST_F(TrackRect, FeedbackFollowsTheMouse) {
    script.at(0, [](InputFeed& f) { f.buttonPressed(Point{300, 400}); });
    script.at(2, [](InputFeed& f) { f.mouseMoved(Point{310, 430}); });
    // The same position again: it must cause neither a callback nor a move of the feedback, which
    // is why two of each are expected from three move events.
    script.at(4, [](InputFeed& f) { f.mouseMoved(Point{310, 430}); });
    script.at(6, [](InputFeed& f) { f.mouseMoved(Point{280, 390}); });
    script.at(8, [](InputFeed& f) { f.buttonReleased(Point{280, 390}); });
    const Point end = trackRect_Vuzo(Rect{290, 380, 330, 460}, &TrackRect::record, nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].h, 430);
    EXPECT_EQ(calls[0].v, 310);
    ASSERT_EQ(moves.size(), 2u);
    // The feedback moves by the mouse's distance from the press, not to the mouse itself: 430 -
    // 400 = 30 to the right and 310 - 300 = 10 down. Cocoa's y grows upwards, so the 10 is
    // subtracted from 750; the later move to 280 is 20 up and gives 770.
    EXPECT_FLOAT_EQ(moves[0].x, 380 + 30);
    EXPECT_FLOAT_EQ(moves[0].y, 1080 - 330 - 10);
    EXPECT_FLOAT_EQ(moves[1].y, 1080 - 330 + 20);
    EXPECT_EQ(end.h, 390);
    EXPECT_EQ(end.v, 280);
    EXPECT_EQ(closes, 1);
}

TEST_F(TrackRect, WindowPixelsAreShownDragged) {
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 100, 100};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    // The hook hands back the same world for any window, so the cast pointer passed below serves
    // only as a window that is not null.
    Hooks<SmallControlHooks>::get().windowPort = [world](WindowRef) { return world; };
    script.at(0, [](InputFeed& f) { f.buttonPressed(Point{10, 10}); });
    script.at(1, [](InputFeed& f) { f.buttonReleased(Point{10, 10}); });
    trackRect_Vuzo(Rect{0, 0, 20, 30}, nullptr, reinterpret_cast<WindowRef>(world));
    EXPECT_TRUE(hadContent);
    // Disposed of only after the drag has ended, since the feedback is given this world's pixels.
    DisposeGWorld(world);
}

TEST(TableActive, CoverViews) {
    TableActiveCovers w;
    int notes = 0;
    w.changed = [&notes] { ++notes; };
    w.awakeFromNib();
    // One cover exists before any drawer states have been set.
    EXPECT_EQ(w.covers().size(), 1u);
    w.becomeKeyWindow();
    EXPECT_TRUE(w.covers().empty());
    w.setDrawerStates({2, 0, 2, 1});
    w.resignKeyWindow();
    // The covers are -1 followed by the indices of the drawers whose state is 2. Of {2, 0, 2, 1}
    // those are 0 and 2; states 0 and 1 get no cover.
    EXPECT_EQ(w.covers(), (std::vector<int>{-1, 0, 2}));
    w.becomeKeyWindow();
    EXPECT_TRUE(w.covers().empty());
    // One note for the awakening and one for each of the three key changes; setting the drawer
    // states adds none.
    EXPECT_EQ(notes, 4);
}

TEST(ObjSide, StartsAtTheMinimumHeightCentredAndEndsBesideTheObject) {
    struct Case {
        NSRect object;
        NSSize minSize;
        NSRect current;
        // The final frame keeps the window's current size, begins 8 to the right of the object's
        // right edge and shares its vertical middle. In the first case that is 100 + 40 + 8 = 148
        // across and 510 - 200 = 310 up.
        NSRect start, final;
    };
    const Case cases[] = {
        // 20 high, minimum 100: 128 high about the object's centre; 200 wide at its x.
        {NSMakeRect(100, 500, 40, 20), NSMakeSize(150, 100), NSMakeRect(0, 0, 300, 400),
         NSMakeRect(100, 510 - 64, 200, 128), NSMakeRect(148, 510 - 200, 300, 400)},
        // Taller and wider than the window: its size, the right edge kept.
        {NSMakeRect(100, 100, 600, 500), NSMakeSize(0, 0), NSMakeRect(0, 0, 300, 400),
         NSMakeRect(400, 150, 300, 400), NSMakeRect(708, 350 - 200, 300, 400)},
        // A minimum larger than the defaults.
        {NSMakeRect(0, 0, 10, 10), NSMakeSize(250, 140), NSMakeRect(0, 0, 300, 400),
         NSMakeRect(0, 5 - 70, 250, 140), NSMakeRect(18, 5 - 200, 300, 400)},
    };
    for (const Case& c : cases) {
        // The frames are not pushed back to positive coordinates: in the last case the start has y
        // = 5 - 70 = -65.
        const ObjSideFrames f = objSideFrames(c.object, c.minSize, c.current);
        for (auto [got, want] : {std::pair{f.start, c.start}, std::pair{f.final, c.final}}) {
            EXPECT_FLOAT_EQ(got.origin.x, want.origin.x);
            EXPECT_FLOAT_EQ(got.origin.y, want.origin.y);
            EXPECT_FLOAT_EQ(got.size.width, want.size.width);
            EXPECT_FLOAT_EQ(got.size.height, want.size.height);
        }
    }
}

TEST(ObjSide, ShowWindowClipsToTheCameraViewAndAnimates) {
    Hooks<SmallControlHooks>::Scoped scoped;
    // The camera view is a global, so it is set through a scoped value that lasts for this test
    // only.
    q7n::test::ScopedValue<Rect> view{::tvRect, Rect{0, 0, 600, 800}};
    auto& h = Hooks<SmallControlHooks>::get();
    std::vector<std::string> calls;
    h.minSize = [](NSWindow*) { return NSMakeSize(0, 100); };
    h.frame = [](NSWindow*) { return NSMakeRect(0, 0, 300, 400); };
    // Alpha is logged in tenths as a whole number, so 0.5 reads "5" and the text does not depend
    // on how a float is printed.
    h.setAlpha = [&calls](NSWindow*, float a) { calls.push_back("alpha " + std::to_string(int(a * 10))); };
    h.setLevel = [&calls](NSWindow*, int l) { calls.push_back("level " + std::to_string(l)); };
    h.makeKeyAndOrderFront = [&calls](NSWindow*, void*) { calls.push_back("key"); };
    std::vector<NSRect> frames;
    h.setFrame = [&](NSWindow*, NSRect f, bool, bool animate) {
        frames.push_back(f);
        calls.push_back(animate ? "animate" : "frame");
    };
    SetPort(nullptr);
    // The hooks set here ignore their window argument, so the address of a local int is enough for
    // both the window and the board.
    int owner = 0;
    auto* window = reinterpret_cast<NSWindow*>(&owner);
    auto* board = reinterpret_cast<WindowRef>(&owner);
    // The object runs past the camera view's right edge (800): clipped there.
    showWindow_by_objSide(&owner, window, board, Rect{200, 780, 220, 900});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FLOAT_EQ(frames[0].size.height, 128);
    // The object spans 200 to 220 down, so its middle is 210, or 870 from the bottom of the
    // 1080-high screen; half of the 128 height is taken off, giving 806.
    EXPECT_FLOAT_EQ(frames[0].origin.y, 1080 - 210 - 64);
    // The right edge of 900 is clipped to 800 before the gap of 8 is added; without the clipping
    // the window would end up at 908.
    EXPECT_FLOAT_EQ(frames[1].origin.x, 808);
    // The order matters on screen: the window is made half transparent and put at its start frame
    // before it is ordered front, then it moves to the final frame with animation and becomes
    // opaque last.
    const std::vector<std::string> order{"alpha 5", "frame", "level 5", "key", "animate", "alpha 10"};
    EXPECT_EQ(calls, order);
    frames.clear();
    showWindow_by_objSide(&owner, window, board, Rect{200, 200, 200, 300}); // empty
    // Without an owner nothing is shown either, even though this rectangle is not empty and lies
    // inside the view.
    showWindow_by_objSide(nullptr, window, board, Rect{200, 200, 220, 300});
    EXPECT_TRUE(frames.empty());
}

TEST(MaskPattern, DiagonalOfHalfTransparentBlack) {
    const NSImagePtr image = makeMaskPat();
    ASSERT_TRUE(image);
    auto* rep = image->representations().at(0)->asBitmap();
    ASSERT_NE(rep, nullptr);
    // A row takes 32 bytes although the four pixels checked below need only 16, so rows have to be
    // reached through row(y) and not by counting pixels.
    EXPECT_EQ(rep->bytesPerRow(), 32);
    EXPECT_EQ(rep->bitsPerPixel(), 32);
    // Byte 3 of a pixel is its alpha. It is 128, about half of 255, where x + y is 3, such as (0,
    // 3) and (1, 2); the other bytes are 0, which leaves the colour black and the remaining pixels
    // clear.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(rep->row(y)[x * 4 + s], s == 3 && x + y == 3 ? 128 : 0) << x << "," << y;
}

TEST(TableColumn, OnlyTheSearchColumnGetsTheImageHeader) {
    EXPECT_EQ(MyTableColumnHeaderImage("IC_search_column"), "2000.tif");
    EXPECT_EQ(MyTableColumnHeaderImage("name"), "");
    // The name given for the search column must also resolve to an image, while an unknown name
    // gives an empty pointer and not a failure.
    EXPECT_TRUE(namedImage("2000.tif"));
    EXPECT_FALSE(namedImage("missing.tif"));
    EXPECT_TRUE(imageButtonVeiled(false, true));
    EXPECT_TRUE(imageButtonVeiled(true, false));
    // Either flag alone is enough to veil the button; with neither set it is drawn plain.
    EXPECT_FALSE(imageButtonVeiled(false, false));
}

} // namespace
