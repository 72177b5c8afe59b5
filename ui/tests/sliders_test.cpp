// The drawn slider in a floating window and the delayed progress bar, driven headless on a fake
// clock with scripted mouse and keys.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/job_progress.h"
#include "ui/sliders.h"
#include "ui/window.h"

namespace q7n::ui {
namespace {

// Draws sliders and the delayed progress bar into a window's port and checks them by reading
// pixels, rectangles and values back. SliderFixture gives each test a new white window, so a pixel
// that is no longer white was drawn there. Mouse and keys come from a script on a fake clock: a
// test queues the events first, and they play as the ticks pass inside Traking or between calls to
// Progress. JobProgressFixture adds a count of the window's controls, which tells whether a bar
// was put up or taken down.
void ensureSliderApplication() {
    if (QApplication::instance() != nullptr) return;
    // Qt keeps referring to argc and argv for as long as the application lives, so they cannot be
    // plain locals.
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A floating window with a slider's rectangle in it.
struct SliderFixture : ::testing::Test {
    void SetUp() override {
        ensureSliderApplication();
        window = std::make_unique<CFWindow>(999);
        // As the window's update would: its content starts on the white background.
        const q7n::qd::SavedGWorld saved;
        // EraseRect fills with the background of the current port, so the window's port has to be
        // current before its bounds are erased.
        SetGWorld(win()->port, nullptr);
        Rect all{};
        GetPortBounds(win()->port, &all);
        EraseRect(&all);
    }
    WindowRef win() const { return window->window(); }

    // The colour of the window port's pixel at the local point.
    RGBColor windowPixel(short h, short v) const {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(win()->port, nullptr);
        RGBColor c{};
        GetCPixel(h, v, &c);
        return c;
    }
    Point toGlobal(short h, short v) const {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(win()->port, nullptr);
        // A Point holds the vertical coordinate first, while this helper takes the horizontal one
        // first, as windowPixel does.
        Point p{v, h};
        LocalToGlobal(&p);
        return p;
    }

    std::unique_ptr<CFWindow> window;
};

bool isWhite(const RGBColor& c) {
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

TEST_F(SliderFixture, ATallRectangleMakesAVerticalSliderOnItsOwnRail) {
    struct Case {
        Rect r;
        bool vertical;
        short rail;
    };
    // Rect lists top, left, bottom, right, so the first case is 100 high and 20 wide. Only the
    // longer side differs between the two.
    const Case cases[] = {
        {{10, 10, 110, 30}, true, kSliderVerticalRailPicture},
        {{10, 10, 30, 110}, false, kSliderRailPicture},
    };
    for (const Case& c : cases) {
        CSlider s;
        s.NewSlider(win(), c.r, 0, 100, 50, 1);
        EXPECT_EQ(bool(s.IsVertical()), c.vertical);
        EXPECT_EQ(s.GetRailPictureId(), c.rail);
        // The rail is stretched over the whole length of the frame.
        const Rect frame = s.GetFrame();
        const Rect rail = s.GetRailRect();
        if (c.vertical) {
            EXPECT_EQ(rail.top, frame.top);
            EXPECT_EQ(rail.bottom, frame.bottom);
        } else {
            EXPECT_EQ(rail.left, frame.left);
            EXPECT_EQ(rail.right, frame.right);
        }
    }
}

TEST_F(SliderFixture, TheThumbTravelsBetweenTheMarginsInProportionToTheValue) {
    // 106 wide, margin 3, thumb 20: the thumb's left moves over 80 pixels from 3.
    const Rect r{20, 10, 40, 116};
    struct Case {
        long value;
        short left; // from the frame's left
    };
    // The travel of 80 is 106 - 2 x 3 - 20. Value 50 gives 3 + 50 x 80 / 100 = 43, and 25 gives 3
    // + 20 = 23. The values -5 and 150 lie outside the range and land on its ends, 3 and 83.
    const Case cases[] = {{50, 43}, {0, 3}, {100, 83}, {-5, 3}, {150, 83}, {25, 23}};
    CSlider s;
    s.NewSlider(win(), r, 0, 100, 0, 1);
    EXPECT_EQ(s.GetFrame().right - s.GetFrame().left, 106);
    EXPECT_EQ(s.GetSideMargin(), 3);
    for (const Case& c : cases) {
        s.SetValue(c.value);
        const Rect t = s.GetThumbRect();
        EXPECT_EQ(t.left - s.GetFrame().left, c.left) << c.value;
        EXPECT_EQ(t.right - t.left, 20);
    }
}

TEST_F(SliderFixture, AVerticalSliderHasItsMaximumAtTheTop) {
    CSlider s;
    s.NewSlider(win(), Rect{10, 10, 110, 30}, 10, 20, 20, 1);
    s.Draw();
    EXPECT_EQ(s.GetThumbRect().top, s.GetFrame().top + 3);
    s.SetValue(10);
    EXPECT_EQ(s.GetThumbRect().bottom, s.GetFrame().bottom - 3);
}

TEST_F(SliderFixture, EachKindWritesItsOwnTextOnTheThumb) {
    struct Case {
        const char* kind;
        short mode;
        long min, max, value, viewPercent;
        const char* text;
    };
    // With a view percent of 100 the thumb shows the share of the range: 128 x 100 / 255 = 50.2,
    // written 50. With 0 the plain slider writes the value itself. For hue and saturation the mode
    // picks the text, so hue at -16 reads X, AV. or -16 in modes 0, 1 and 2.
    const Case cases[] = {
        {"plain", 0, 0, 255, 128, 100, "50"},  {"plain", 0, 0, 255, 255, 100, "100"},
        {"plain", 0, 0, 100, 37, 0, "37"},     {"contrast", 0, 0, 15, 15, 0, "BW."},
        {"contrast", 0, 0, 15, 14, 0, "14"},   {"hue", 1, -16, 16, -16, 0, "AV."},
        {"hue", 1, -16, 16, 16, 0, "AT."},     {"hue", 1, -16, 16, 3, 0, "3"},
        {"hue", 0, -16, 16, -16, 0, "X"},      {"hue", 2, -16, 16, -16, 0, "-16"},
        {"saturation", 2, 0, 10, 5, 0, "50%"}, {"saturation", 0, 0, 10, 0, 0, "X"},
        {"saturation", 1, 0, 10, 0, 0, "0"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSlider> s;
        const std::string kind = c.kind;
        if (kind == "contrast") {
            s = std::make_unique<CcontrastSlider>();
        } else if (kind == "hue") {
            auto hue = std::make_unique<CHusSlider>();
            hue->displayMode = c.mode;
            s = std::move(hue);
        } else if (kind == "saturation") {
            auto sat = std::make_unique<CSatuSlider>();
            sat->displayMode = c.mode;
            s = std::move(sat);
        } else {
            s = std::make_unique<CSlider>();
        }
        s->NewSlider(win(), Rect{20, 10, 40, 116}, c.min, c.max, c.min, 1);
        s->SetViewPercent(c.viewPercent);
        s->SetValue(c.value);
        EXPECT_EQ(s->GetThumbText(), c.text) << c.kind << " " << c.value;
    }
}

// No Draw follows SetActive or SetVisible, so the later pixel checks hold only if those two update
// the window themselves. The value stays at the minimum, which keeps the thumb away from the rail
// pixel at h = 100.
TEST_F(SliderFixture, DrawingCopiesTheWholeSliderIntoTheWindowAndHidingErasesIt) {
    CSlider s;
    s.NewSlider(win(), Rect{20, 10, 40, 116}, 0, 100, 0, 1);
    const Rect rail = s.GetRailRect();
    const short railV = short((rail.top + rail.bottom) / 2);
    // Built, not yet drawn: the window is untouched.
    EXPECT_TRUE(isWhite(windowPixel(100, railV)));
    s.Draw();
    // The rail at the far end (away from the thumb) and the thumb's face.
    EXPECT_FALSE(isWhite(windowPixel(100, railV)));
    const Rect t = s.GetThumbRect();
    const RGBColor face = windowPixel(short(t.left + 3), short(t.top + 3));
    EXPECT_FALSE(isWhite(face));
    // The shadow falls right of and below the thumb.
    const RGBColor shadow = windowPixel(short(t.right), short(t.bottom));
    EXPECT_LT(shadow.red, 0xF000);

    // An inactive slider is faded towards the window's background.
    const RGBColor railBefore = windowPixel(100, railV);
    s.SetActive(0);
    const RGBColor railFaded = windowPixel(100, railV);
    EXPECT_GT(railFaded.red, railBefore.red);
    EXPECT_EQ(s.Traking(Point{short((t.top + t.bottom) / 2), short((t.left + t.right) / 2)}), 0);

    s.SetVisible(0);
    EXPECT_TRUE(isWhite(windowPixel(100, railV)));
    EXPECT_TRUE(isWhite(windowPixel(short(t.left + 3), short(t.top + 3))));
}

TEST_F(SliderFixture, TickMarksWidenTheFrameAndARebuildMakesTheSliderActive) {
    CSlider s;
    s.NewSlider(win(), Rect{20, 10, 40, 116}, 0, 100, 0, 1);
    EXPECT_EQ(s.GetFrame().bottom, 42); // room for the marks' edge
    s.SetActive(0);
    s.SetIndicator(5);
    EXPECT_EQ(s.GetFrame().bottom, 44);
    // SetIndicator rebuilds the slider, and the rebuild drops the inactive state set just before.
    // A caller that wants it inactive must call SetActive(0) afterwards.
    EXPECT_EQ(s.GetActive(), 1);
    // The first mark lies under the thumb centre's first position (frame left + 3 + 10).
    const short x = short(s.GetFrame().left + 3 + 10);
    const short b = s.GetThumbRect().bottom;
    const RGBColor black = windowPixel(short(x + 1), short(b + 2));
    EXPECT_EQ(black.red, 0);
    EXPECT_TRUE(isWhite(windowPixel(x, short(b + 1))));
}

TEST_F(SliderFixture, AMissingPictureLeavesOnlyItsElementOut) {
    struct Case {
        short thumb, rail;
        bool thumbShown, railShown;
    };
    const Case cases[] = {{4000, kSliderRailPicture, false, true}, {kSliderThumbPicture, 4000, true, false}};
    for (const Case& c : cases) {
        CSlider s;
        s.NewSlider(win(), Rect{20, 10, 40, 116}, 0, 100, 0, 1);
        s.SetNewThumbPic(c.thumb);
        s.SetNewRailPic(c.rail);
        EXPECT_EQ(!s.GetThumbText().empty(), c.thumbShown) << c.thumb << " " << c.rail;
        // The rail's far end, where no thumb is.
        EXPECT_EQ(!isWhite(windowPixel(100, 31)), c.railShown) << c.thumb << " " << c.rail;
        // At the minimum the thumb's left edge is 10 + 3 = 13, so this press is just on it.
        // Without its picture the thumb cannot be grabbed either.
        EXPECT_EQ(s.Traking(Point{30, 13}), c.thumbShown ? 1 : 0);
        // The next case reads the same pixel at h = 100, so this slider's rail has to go first or
        // it could pass for the next one's.
        s.SetVisible(0);
    }
}

TEST_F(SliderFixture, ThePatternedBackgroundOfTheWindowShowsAroundTheSlider) {
    PixPatHandle checker = NewPixPat();
    ASSERT_NE(checker, nullptr);
    auto* bytes = reinterpret_cast<UInt8*>(*(*checker)->patData);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A pixel takes four bytes, alpha, red, green, blue, so a row of eight takes 32.
            // Neither colour has green, which tells the pattern from a white background.
            UInt8* p = bytes + y * 32 + x * 4;
            const bool red = ((x + y) & 1) != 0;
            p[0] = 0xFF;
            p[1] = red ? 0xFF : 0;
            p[2] = 0;
            p[3] = red ? 0 : 0xFF;
        }
    SetPortBackPixPat(win()->port, checker);
    {
        CSlider s;
        s.NewSlider(win(), Rect{20, 10, 40, 116}, 0, 100, 0, 1);
        s.Draw();
        // Below the rail, right of the thumb's shadow: the window's own pattern.
        const RGBColor a = windowPixel(100, 38);
        const RGBColor b = windowPixel(101, 38);
        EXPECT_EQ(a.green, 0);
        EXPECT_EQ(b.green, 0);
        EXPECT_NE(a.red, b.red);
        EXPECT_NE(a.blue, b.blue);
    }
    SetPortBackPixPat(win()->port, nullptr);
    DisposePixPat(checker);
}

// Drags the thumb of s from its centre to the local h positions, one a tick, and releases it; the
// values the track action saw, in order.
std::vector<long> dragTo(SliderFixture& f, CSlider& s, const std::vector<short>& hs) {
    // The track action is a lambda without captures, so it reaches this call's vector through a
    // static, which is pointed at it only for the length of the drag.
    static std::vector<long>* seen = nullptr;
    std::vector<long> values;
    seen = &values;
    s.SetTrackAction([](CSlider* slider) { seen->push_back(slider->GetValue()); });
    test::ScriptedInput input;
    const Rect t = s.GetThumbRect();
    const short v = short((t.top + t.bottom) / 2);
    const short h0 = short((t.left + t.right) / 2);
    input.at(0, [&](input::InputFeed& feed) { feed.buttonPressed(f.toGlobal(h0, v)); });
    std::uint32_t at = 1;
    for (short h : hs) {
        // The global point is worked out now and captured by value, because the event plays later,
        // inside Traking, when the loop's h is gone.
        const Point g = f.toGlobal(h, v);
        input.at(at++, [g](input::InputFeed& feed) { feed.mouseMoved(g); });
    }
    const Point end = f.toGlobal(hs.empty() ? h0 : hs.back(), v);
    input.at(at, [end](input::InputFeed& feed) { feed.buttonReleased(end); });
    EXPECT_EQ(s.Traking(Point{v, h0}), 1);
    seen = nullptr;
    return values;
}

TEST_F(SliderFixture, ADragOverARealRangeEndsOnlyOnItsSteps) {
    CSlider s;
    s.NewSlider(win(), Rect{20, 10, 40, 116}, 0, 100, 50, 1);
    std::vector<short> path;
    // At 50 the thumb's left is 10 + 43 = 53 and its centre 63, so the path starts where the thumb
    // is held. The frame spans 10 to 116, so 140 and -20 overshoot both ends.
    for (short h = 63; h <= 140; ++h) path.push_back(h);
    for (short h = 140; h >= -20; --h) path.push_back(h);
    for (short h = -20; h <= 77; ++h) path.push_back(h);

    // Without a real range the value passes through steps of one.
    const std::vector<long> free = dragTo(*this, s, path);
    ASSERT_FALSE(free.empty());
    EXPECT_NE(std::find_if(free.begin(), free.end(), [](long v) { return v % 10 != 0; }), free.end());

    // The first drag left the thumb elsewhere; setting 50 again puts its centre back at 63, where
    // the path begins. The real range 0 to 10 then splits the 100 values into steps of 10.
    s.SetValue(50);
    s.SetMinMaxReal(0, 10);
    const std::vector<long> snapped = dragTo(*this, s, path);
    ASSERT_FALSE(snapped.empty());
    for (long v : snapped) EXPECT_EQ(v % 10, 0) << v;
    // Beyond the ends the value stays at the range's ends.
    EXPECT_NE(std::find(snapped.begin(), snapped.end(), 100), snapped.end());
    EXPECT_NE(std::find(snapped.begin(), snapped.end(), 0), snapped.end());
    for (long v : snapped) EXPECT_TRUE(v >= 0 && v <= 100) << v;
    // Released at 77: (77 - 10 - 3 - 10) x 100 / 80 = 67.5, on the step 70.
    EXPECT_EQ(s.GetValue(), 70);
}

TEST_F(SliderFixture, APressOffTheThumbIsNotADrag) {
    CSlider s;
    s.NewSlider(win(), Rect{20, 10, 40, 116}, 0, 100, 0, 1);
    s.Draw();
    // At the minimum the thumb covers 13 to 33, so h = 100 is on the rail. Such a press must not
    // move the value to the place pressed.
    EXPECT_EQ(s.Traking(Point{30, 100}), 0);
    EXPECT_EQ(s.GetValue(), 0);
}

// The delayed progress bar.
struct JobProgressFixture : SliderFixture {
    const Rect bar{250, 20, 266, 460};
    size_t controls() const { return win()->controls.size(); }
};

TEST_F(JobProgressFixture, AJobDoneWithinItsDelayShowsNothing) {
    test::ScriptedInput input;
    const size_t before = controls();
    {
        CProgressBar progress(win(), bar, 0, 0, 10, 180);
        for (long count = 1; count <= 10; ++count) {
            input.tick(17); // 170 ticks in all
            EXPECT_EQ(progress.Progress(count), 0);
        }
        EXPECT_EQ(progress.GetControl(), nullptr);
        EXPECT_EQ(controls(), before);
    }
    EXPECT_EQ(controls(), before);
}

TEST_F(JobProgressFixture, ALongJobShowsItsRemainderOnAScaledBar) {
    struct Case {
        long remaining;
        long scale;
    };
    // The scale is the smallest power of ten that brings the remainder to 32,767 or less, the most
    // a signed 16-bit value holds. 327,670 / 10 is exactly 32,767 and keeps the scale 10; one more
    // item needs 100, although the whole-number quotient would be the same.
    const Case cases[] = {{32'767, 1},    {32'768, 10},     {40'000, 10},     {327'670, 10},
                          {327'671, 100}, {3'276'700, 100}, {3'276'701, 1000}};
    for (const Case& c : cases) {
        test::ScriptedInput input;
        CProgressBar progress(win(), bar, 0, 0, c.remaining + 1, 180);
        input.tick(181);
        EXPECT_EQ(progress.Progress(1), 0);
        ControlRef control = progress.GetControl();
        ASSERT_NE(control, nullptr) << c.remaining;
        EXPECT_EQ(progress.GetScale(), c.scale);
        EXPECT_EQ(control->maximum, c.remaining / c.scale);
        EXPECT_EQ(control->minimum, 0);
        EXPECT_EQ(control->value, 0);
        input.tick(3);
        // The bar counts from the item at which it appeared, not from zero. For 40,000 the maximum
        // is 4,000, and count 20,001 gives (20,001 - 1) / 10 = 2,000.
        progress.Progress(c.remaining / 2 + 1);
        EXPECT_EQ(control->value, c.remaining / 2 / c.scale);
    }
}

TEST_F(JobProgressFixture, AJobPastAThirdWhenItsDelayEndsShowsNothing) {
    test::ScriptedInput input;
    CProgressBar progress(win(), bar, 0, 0, 9, 180);
    input.tick(181);
    EXPECT_EQ(progress.Progress(4), 0); // 9 / 4 = 2: not less than a third done
    EXPECT_EQ(progress.GetControl(), nullptr);
}

TEST_F(JobProgressFixture, CommandPeriodCancelsOnEveryEighthUpdateAndTheBarGoesWithTheJob) {
    test::ScriptedInput input;
    const short cursorBefore = setCursor(0);
    const size_t before = controls();
    {
        CProgressBar progress(win(), bar, 0, 1, 1000, 0);
        input.tick(1);
        ASSERT_EQ(progress.Progress(1), 0);
        ASSERT_NE(progress.GetControl(), nullptr);
        EXPECT_EQ(controls(), before + 1);
        EXPECT_EQ(getCursorType(), 4);
        // The keys are pressed and not released, so Command-period stays down during the updates
        // that follow.
        input.at(0, [](input::InputFeed& feed) {
            feed.keyPressed(55); // Command
            feed.keyPressed(47); // period
        });
        std::vector<short> answers;
        // Counts 2 to 17 make 16 counted updates, so the cancel is answered at the 8th and 16th,
        // counts 9 and 17. Count 1, which put up the bar, is not among them. If the skipped calls
        // counted too, the answers would fall on other counts.
        for (long count = 2; count <= 17; ++count) {
            input.tick(3);
            answers.push_back(progress.Progress(count));
            // Updates within two ticks of the last are skipped and not counted.
            input.tick(1);
            EXPECT_EQ(progress.Progress(count), 0);
        }
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], (i + 1) % 8 == 0 ? 1 : 0) << i;
    }
    EXPECT_EQ(controls(), before);
    EXPECT_EQ(getCursorType(), cursorBefore);
}

} // namespace
} // namespace q7n::ui
