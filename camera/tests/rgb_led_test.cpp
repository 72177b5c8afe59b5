// The RGB LED channels and the automatic balance on the simulated board, with the picture's
// fractions scripted so that each rule of the balance shows on its own.
#include <gtest/gtest.h>

#include <deque>

#include "camera/tests/doal_sim_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::test {
namespace {

using q7n::camera::AutoRGBResult;
using q7n::camera::RgbLight;
using Lines = std::vector<std::string>;
using Fractions = std::array<double, 3>;

class RgbLed : public DOALSimulatorTest {
protected:
    std::vector<int> framesAsked;
    // The fractions measured, one per measurement; the last repeats.
    AutoRGBResult balance(std::deque<Fractions> script) {
        return q7n::camera::runAutoRGB(
            [this, script](int frames) mutable {
                framesAsked.push_back(frames);
                const Fractions f = script.front();
                if (script.size() > 1) script.pop_front();
                return f;
            },
            nullptr);
    }
    void rgbBoard(long red, long green, long blue) {
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = gHasSideLamp = 1;
        q7n::camera::applyRGBChannelLevel(0, red);
        q7n::camera::applyRGBChannelLevel(1, green);
        q7n::camera::applyRGBChannelLevel(2, blue);
    }
    std::array<long, 3> levels() const {
        return {q7n::camera::rgbChannelLevel(0), q7n::camera::rgbChannelLevel(1),
                q7n::camera::rgbChannelLevel(2)};
    }
};

// Which light each channel drives, by side LED colour and board.
TEST_F(RgbLed, ChannelMapping) {
    struct Case {
        SInt32 blueSide, rgb;
        RgbLight red, green, blue;
    } cases[] = {
        {0, 1, RgbLight::sideLamp, RgbLight::greenLED, RgbLight::blueLED},
        {0, 0, RgbLight::sideLamp, RgbLight::doalSteady, RgbLight::whiteLED},
        {1, 1, RgbLight::blueLED, RgbLight::greenLED, RgbLight::sideLamp},
        {1, 0, RgbLight::whiteLED, RgbLight::doalSteady, RgbLight::sideLamp},
    };
    for (const Case& c : cases) {
        gSideLedIsBlue = c.blueSide;
        gHasDOAL2 = gMMCBIs198_RGB = c.rgb;
        EXPECT_EQ(q7n::camera::rgbChannelLight(0), c.red) << c.blueSide << c.rgb;
        EXPECT_EQ(q7n::camera::rgbChannelLight(1), c.green) << c.blueSide << c.rgb;
        EXPECT_EQ(q7n::camera::rgbChannelLight(2), c.blue) << c.blueSide << c.rgb;
    }
}

// The level setters' commands: an RGB DOAL2 LED follows its level on and off and gets its level
// command when it changed; the steady DOAL and white channels of other boards send their level
// commands; the side lamp goes through the calibration layer.
TEST_F(RgbLed, LevelSettersSendTheMappedCommands) {
    gHasDOAL2 = gMMCBIs198_RGB = 1;
    gHML_GREEN_STAT = 1;
    std::size_t mark = sent().size();
    q7n::camera::applyRGBChannelLevel(1, 0);
    q7n::camera::applyRGBChannelLevel(1, 0);
    q7n::camera::applyRGBChannelLevel(2, 40);
    q7n::camera::applyRGBChannelLevel(0, 90);
    EXPECT_EQ(sentSince(mark), (Lines{"O-22", "2PWM 0,,,7", "O24", "2PWM ,40,,7", "PWM 90,,,7"}));
    EXPECT_EQ(gHML_GREEN_STAT, 0);

    gHasDOAL2 = gMMCBIs198_RGB = 0;
    gSideLedIsBlue = 1;
    mark = sent().size();
    q7n::camera::applyRGBChannelLevel(0, 150); // the white LED
    q7n::camera::applyRGBChannelLevel(1, 120); // the steady DOAL light
    q7n::camera::applyRGBChannelOn(1, true);
    q7n::camera::applyRGBChannelOn(0, true); // white already on: nothing
    q7n::camera::applyRGBChannelOn(0, false);
    EXPECT_EQ(sentSince(mark), (Lines{"PWM,,150,7", "PWM,120,,7", "O19", "O-20"}));
}

// Balance rules, one measurement sequence each: inside the band it stops at once; a near hit steps
// each channel outside the band by one and takes four frames next; a level stuck at 255 or below 4
// for nine steps ends with its text; after five near hits the limit stays 24 steps after the fifth
// and the best levels are applied at the end.
TEST_F(RgbLed, BalanceRules) {
    rgbBoard(100, 100, 100);
    std::size_t mark = sent().size();
    AutoRGBResult r = balance({{0.500, 0.496, 0.5049}});
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_TRUE(sentSince(mark).empty());

    mark = sent().size();
    framesAsked.clear();
    r = balance({{0.49, 0.51, 0.50}, {0.5, 0.5, 0.5}});
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.nearHits, 1);
    EXPECT_EQ(levels(), (std::array<long, 3>{101, 99, 100}));
    EXPECT_EQ(sentSince(mark), (Lines{"PWM 101,,,7", "2PWM 99,,,7"}));
    EXPECT_EQ(framesAsked, (std::vector<int>{1, 4}));

    struct Limit {
        std::array<long, 3> start;
        Fractions seen;
        const char* text;
        int iterations;
    } limits[] = {
        {{250, 100, 100}, {0.30, 0.50, 0.50}, "short of the Red level. ", 13},
        {{100, 100, 250}, {0.50, 0.50, 0.30}, "short of the Blue level. ", 13},
        {{100, 6, 100}, {0.50, 0.90, 0.50}, "Green level is too small.", 11},
    };
    for (const Limit& l : limits) {
        rgbBoard(l.start[0], l.start[1], l.start[2]);
        alerts.clear();
        r = balance({l.seen});
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.error, l.text);
        EXPECT_EQ(r.iterations, l.iterations) << l.text;
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts.front().find(l.text), std::string::npos) << alerts.front();
    }

    rgbBoard(100, 100, 100);
    r = balance({{0.49, 0.51, 0.49}});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.nearHits, 5);
    EXPECT_EQ(r.iterations, 4 + 24);
    EXPECT_TRUE(r.bestApplied);
    EXPECT_EQ(levels(), (std::array<long, 3>{100, 100, 100})) << "the first near hit was never bettered";
}

int gRgbIdleCalls = 0;
void rgbCountingIdle() {
    ++gRgbIdleCalls;
}

// The watch cursor turns one frame per step (frame i mod 8: the watch, then cursors 201 to 207)
// and the arrow comes back however the balance ends: at once inside the band, after a near hit,
// on a limit error and with the best levels applied at the end. The idle function runs once a step.
TEST_F(RgbLed, WatchCursorTurnsAndTheArrowComesBack) {
    std::vector<short> shown;
    input::InputHooks recording;
    recording.showCursor = [&](short n) { shown.push_back(n); };
    input::inputState().setHooks(recording);
    const auto watchThenArrow = [](int steps) {
        std::vector<short> v;
        for (int i = 0; i < steps; ++i) v.push_back(i % 8 == 0 ? 4 : short(200 + i % 8));
        v.push_back(0);
        return v;
    };
    struct Case {
        const char* name;
        std::array<long, 3> start;
        std::deque<Fractions> script;
        int steps; // watch frames shown before the arrow
        bool success;
    } cases[] = {
        {"in the band", {100, 100, 100}, {{0.5, 0.5, 0.5}}, 0, true},
        {"after a near hit", {100, 100, 100}, {{0.49, 0.51, 0.50}, {0.5, 0.5, 0.5}}, 1, true},
        {"limit error", {250, 100, 100}, {{0.30, 0.50, 0.50}}, 12, false},
        {"best levels", {100, 100, 100}, {{0.49, 0.51, 0.49}}, 28, false},
    };
    for (const Case& c : cases) {
        rgbBoard(c.start[0], c.start[1], c.start[2]);
        ::setCursor(150);
        shown.clear();
        gRgbIdleCalls = 0;
        const AutoRGBResult r = q7n::camera::runAutoRGB(
            [script = c.script](int) mutable {
                const Fractions f = script.front();
                if (script.size() > 1) script.pop_front();
                return f;
            },
            rgbCountingIdle);
        EXPECT_EQ(r.success, c.success) << c.name;
        EXPECT_EQ(shown, watchThenArrow(c.steps)) << c.name;
        EXPECT_EQ(getCursorType(), 0) << c.name;
        EXPECT_EQ(gRgbIdleCalls, c.steps) << c.name;
    }
    input::inputState().reset();
}

// The stored levels: the side lamp, green and blue levels go into the record (RGB DOAL2 offsets),
// become the wake-up levels unless they equal the sleep levels, which is logged; nothing while the
// LEDs sleep.
TEST_F(RgbLed, StoredLevelsAndWakeUpLevels) {
    rgbBoard(kSLEEP_R, 140, 150);
    gHML_RED_PWM2 = 77;
    Set2NowRGBLevel();
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideLampLevel), kSLEEP_R);
    EXPECT_EQ(prefs::read<SInt32>(kPrefHMLGreenLevel), 140);
    EXPECT_EQ(prefs::read<SInt32>(kPrefHMLBlueLevel), 150);
    EXPECT_EQ(gHML_RED_PWM2, 77);
    EXPECT_EQ(gHML_GREEN_PWM2, 140);
    EXPECT_EQ(gHML_BLUE_PWM2, 150);
    EXPECT_NE(logFolderText(root.path()).find("LED PUSHED DARK:2[77:140:150]\n"), std::string::npos);

    gNowLEDSleep = 1;
    q7n::camera::applyRGBChannelLevel(1, 60);
    Set2NowRGBLevel();
    gNowLEDSleep = 0;
    EXPECT_EQ(prefs::read<SInt32>(kPrefHMLGreenLevel), 140);
}

// The meter refresh from the live view: at most every 6 ticks, only while the window is open.
TEST_F(RgbLed, MetersRefreshAtMostEverySixTicks) {
    FakeClock clock;
    hooks::Hooks<q7n::camera::RgbLedWindowHooks>::Scoped scope;
    int refreshed = 0;
    auto& window = hooks::Hooks<q7n::camera::RgbLedWindowHooks>::get();
    window.showLevels = [&](double, double, double) { ++refreshed; };
    window.openRgbLedWindow = [](panels::RgbLedModel&) { return true; };
    Rect r{0, 0, 16, 16};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    EXPECT_FALSE(idle_Open_VuzoRGB_LED_Win(world));
    Open_VuzoRGB_LED_Win(nullptr);
    clock.advanceSeconds(1);
    EXPECT_TRUE(idle_Open_VuzoRGB_LED_Win(world));
    EXPECT_EQ(refreshed, 1);
    clock.advanceMicros(5 * 1'000'000 / 60);
    idle_Open_VuzoRGB_LED_Win(world);
    EXPECT_EQ(refreshed, 1);
    clock.advanceMicros(1'000'000 / 60 + 1);
    idle_Open_VuzoRGB_LED_Win(world);
    EXPECT_EQ(refreshed, 2);
    q7n::camera::rgbLedWindowClosed();
    clock.advanceSeconds(1);
    EXPECT_FALSE(idle_Open_VuzoRGB_LED_Win(world));
    EXPECT_EQ(refreshed, 2);
    DisposeGWorld(world);
}

} // namespace
} // namespace q7n::test
