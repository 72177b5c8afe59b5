// The DOAL window on the simulated machine, driven through its pane's controls (a table face): the
// light commands the board receives, the world kind each live frame is shown under, the timing
// test's pictures and the lights at closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "camera/tests/doal_sim_fixture.h"
#include "camera/tests/doal_table_face.h"
#include "camera/tests/doal_twenty_frames.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;
using camera::DOALControl;
using camera::kDOALButton;
using camera::kDOALCheckBox;
using camera::kDOALRadioGroup;
using camera::kDOALSlider;
using camera::kDOALStepper;

// The Option key's number in the keyboard map.
constexpr int kDOALWinOptionKey = 58;

class DOALWindow : public DOALSimulatorTest {
protected:
    DOALTableFace face;
    bool withPane = true;
    std::vector<GWorldPtr> savedPictures;
    int beeps = 0;
    // The button every alert is answered with (0 the default, 1 the alternate ...).
    std::size_t answer = 0;
    hooks::Hooks<camera::DOALPaneHooks>::Scoped paneScope;
    hooks::Hooks<camera::DOALWindowHooks>::Scoped windowScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    hooks::Hooks<SoundHooks>::Scoped soundScope;

    void SetUp() override {
        DOALSimulatorTest::SetUp();
        openCamera();
        gHasDOAL = 1;
        gHasSideLamp = 1;
        gMyPosition = 0;
        input::inputState().reset();
        hooks::Hooks<camera::DOALPaneHooks>::get().Open_DOALpane = [this]() -> camera::DOALPaneFace* {
            return withPane ? &face : nullptr;
        };
        hooks::Hooks<camera::DOALWindowHooks>::get().SaveGWorldImage = [this](GWorldPtr w) {
            savedPictures.push_back(w);
        };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            if (panel.buttons.empty()) return 1;
            return panel.buttons[std::min(answer, panel.buttons.size() - 1)].code;
        };
    }
    void TearDown() override {
        if (camera::doalTimingTestCounter() != 0) { // it outlives the window: switched off here
            camera::newDOALWin(0);
            input::inputState().keyPressed(kDOALWinOptionKey);
            button("UserSet");
        }
        if (camera::isOpendDOALWin() != nullptr) camera::DOAL_windowClosed();
        input::inputState().reset();
        gMyPosition = 0;
        gNowLEDSleep = 0;
        DOALSimulatorTest::TearDown();
    }

    void open() {
        camera::newDOALWin(0);
        ASSERT_NE(camera::isOpendDOALWin(), nullptr);
    }
    void box(SInt32 n, bool on) {
        face.setValue(kDOALCheckBox, n, on ? 1 : 0);
        camera::checkAction({kDOALCheckBox, n, {}});
    }
    void stepper(SInt32 n, SInt32 v) {
        face.setValue(kDOALStepper, n, v);
        camera::checkAction({kDOALStepper, n, {}});
    }
    void slider(SInt32 n, SInt32 v) {
        face.setValue(kDOALSlider, n, v);
        camera::sliderAction({kDOALSlider, n, {}});
    }
    void button(const char* title) { camera::buttonAction({kDOALButton, 0, title}); }
    // The world kind column (0-based) and the row of the side-colour group.
    void choose(SInt32 column, SInt32 row) {
        face.setValue(kDOALRadioGroup, 1, column);
        face.setValue(kDOALRadioGroup, 2, row);
    }
    // One live frame as the live view takes it.
    void frame() { ASSERT_NE(sgidle(), 0); }
};

// The steppers: the second DOAL level is held to 0..255 and sent at once in the board's form; the
// colour corrections are held to 0..100 (-50..150 on the USB3 video kind 4) and stored less 50,
// sending nothing.
TEST_F(DOALWindow, SteppersClampStoreAndSend) {
    gHasDOAL2 = gMMCBIs198_RGB = 1;
    gHasMMCB_WPWM = 1;
    open();
    EXPECT_EQ(face.text(100), "DOAL 0");

    std::size_t mark = sent().size();
    stepper(100, 300);
    EXPECT_EQ(sentSince(mark), (Lines{"WPWM ,,,,,255,,"}));
    EXPECT_EQ(prefs::read<SInt32>(kPrefHMLOutputLevel), 255);
    EXPECT_EQ(face.text(100), "DOAL 255");
    EXPECT_EQ(face.value(kDOALStepper, 100), 255);

    gHasMMCB_WPWM = 0;
    mark = sent().size();
    stepper(100, -4);
    EXPECT_EQ(sentSince(mark), (Lines{"2PWM ,,0,7"}));

    struct Case {
        SInt32 usb3, number, set, shown;
        std::size_t offset;
        SInt32 stored;
        SInt32 text;
    } cases[] = {
        {0, 101, 130, 100, kPrefDOALGreenCorrection, 50, 34},
        {0, 102, -20, 0, kPrefDOALBlueCorrection, -50, 35},
        {0, 101, 57, 57, kPrefDOALGreenCorrection, 7, 34},
        {4, 101, 130, 130, kPrefDOALGreenCorrection, 80, 34},
        {4, 102, -70, -50, kPrefDOALBlueCorrection, -100, 35},
    };
    for (const Case& c : cases) {
        ScopedValue<SInt32> usb3{isUSB3Video, c.usb3};
        mark = sent().size();
        stepper(c.number, c.set);
        EXPECT_TRUE(sentSince(mark).empty()) << c.number << " at " << c.set;
        EXPECT_EQ(face.value(kDOALStepper, c.number), c.shown) << c.number << " at " << c.set;
        EXPECT_EQ(prefs::read<SInt32>(c.offset), c.stored) << c.number << " at " << c.set;
        EXPECT_EQ(face.text(c.text), std::to_string(c.stored));
    }
}

// The kind each separate-mode frame is shown under (the kind GetDOALWorld2 was asked for), while
// gWantsWorld is the chosen column's kind again between frames.
TEST_F(DOALWindow, SeparateModeShowsTheKindTheRulesGive) {
    struct Case {
        const char* name;
        long sideMode; // 0 off, 1 steady, 2 flip-flop
        bool rgb;
        SInt32 column, row;
        SInt32 flags;
        UInt8 viewByColor, viewByMixRed;
        UInt8 shown;
    } cases[] = {
        {"side colour kept, new leave side", 2, false, 2, 0, kDOALNewLeaveSide, 0, 0, 5},
        {"side lamp off: no blend", 0, false, 2, 0, kDOALNewLeaveSide, 0, 0, 3},
        {"row 2 keeps the kind", 2, false, 2, 1, kDOALNewLeaveSide, 0, 0, 3},
        {"old leave side keeps the kind", 2, false, 2, 0, 0, 0, 0, 3},
        {"steady side lamp blends only on RGB DOAL2", 1, false, 2, 0, kDOALNewLeaveSide, 0, 0, 3},
        {"steady side lamp on RGB DOAL2", 1, true, 2, 0, kDOALNewLeaveSide, 0, 0, 5},
        {"saturation by colour: 3 to 7", 0, false, 2, 0, kDOALRejectSaturation, 1, 0, 7},
        {"saturation by colour: 2 to 6", 0, false, 1, 0, kDOALRejectSaturation, 1, 0, 6},
        {"colour view without rejection", 0, false, 1, 0, 0, 1, 0, 2},
        {"mixed red: 1 to 8", 0, false, 0, 0, 0, 0, 1, 8},
        {"saturation wins over mixed red", 0, false, 0, 0, kDOALRejectSaturation, 1, 1, 1},
    };
    open();
    box(12, true);
    EXPECT_TRUE(face.isEnabled(kDOALRadioGroup, 1));
    for (const Case& c : cases) {
        gHasDOAL2 = gMMCBIs198_RGB = c.rgb ? 1 : 0;
        setDOALFlags(c.flags);
        gDOAL_ViewByColor = c.viewByColor;
        gDOAL_ViewBy_MIX_RED = c.viewByMixRed;
        // The lamp as it was left switched.
        q7n::machine::gSideLampOnOff = c.sideMode;
        choose(c.column, c.row);
        for (int i = 0; i < 2; ++i) {
            frame();
            EXPECT_EQ(gLastWantsWorld, c.shown) << c.name;
            EXPECT_EQ(gWantsWorld, UInt8(c.column + 1)) << c.name;
        }
    }
}

// Option-clicking "UserSet" switches the timing test on and off with its two messages and changes
// no light; a plain click applies the user's levels of texts 1 to 3.
TEST_F(DOALWindow, UserSetWithOptionTogglesTheTimingTest) {
    open();
    const std::size_t mark = sent().size();
    alerts.clear();
    input::inputState().keyPressed(kDOALWinOptionKey);
    button("UserSet");
    EXPECT_EQ(camera::doalTimingTestCounter(), 1);
    button("UserSet");
    EXPECT_EQ(camera::doalTimingTestCounter(), 0);
    input::inputState().reset();
    EXPECT_EQ(alerts,
              (Lines{"Trevasol Wrinkle mode was made effective.", "Trevasol Wrinkle mode was invalidated."}));
    EXPECT_TRUE(sentSince(mark).empty());

    face.setText(2, "180");
    button("UserSet");
    EXPECT_EQ(gDOAL_PWM, 180);
    EXPECT_EQ(face.value(kDOALSlider, 2), 180);
    // The white level was never sent and the side lamp's text reads 0: both go out once (the side
    // lamp's in 16 steps on this board).
    EXPECT_EQ(sentSince(mark), (Lines{"PWM,,200,7", "PWM,180,,7", "O-13", "O-14", "O-15", "O-16"}));
    // "Restore" brings the registered level back and keeps the user's text.
    button("Restore");
    EXPECT_EQ(gDOAL_PWM, 255);
    EXPECT_EQ(face.text(2), "180");
}

// The timing test judges the selected object on each separate-mode frame: every NG frame is logged
// and beeped, but only 63 pictures are saved per switch-on.
TEST_F(DOALWindow, TimingTestSavesAtMost63Pictures) {
    OBJ** obj = newObj();
    ScopedValue<OBJ**> selected{gSelObj, obj};
    int judged = 0;
    hooks::Hooks<model::PackHooks>::get().checkObjOne = [&](OBJ** o) -> long {
        ++judged;
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u) << "the result is cleared before the check";
        (**o).flags |= kObjFlagNG;
        return 1;
    };
    open();
    input::inputState().keyPressed(kDOALWinOptionKey);
    button("UserSet");
    input::inputState().reset();
    box(12, true);
    choose(2, 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 64; ++i) frame();
    const std::string err = testing::internal::GetCapturedStderr();
    std::size_t logged = 0;
    for (std::size_t at = err.find("timing error "); at != std::string::npos;
         at = err.find("timing error ", at + 1))
        ++logged;
    EXPECT_EQ(judged, 64);
    EXPECT_EQ(logged, 64u);
    EXPECT_EQ(beeps, 64);
    EXPECT_EQ(savedPictures.size(), 63u);
    EXPECT_EQ(camera::doalTimingTestCounter(), 64);

    // A manual frame runs no check.
    box(12, false);
    frame();
    EXPECT_EQ(judged, 64);
    // Switched off and on again: the count starts over, also across openings of the window.
    camera::DOAL_windowClosed();
    open();
    input::inputState().keyPressed(kDOALWinOptionKey);
    button("UserSet");
    button("UserSet");
    input::inputState().reset();
    EXPECT_EQ(camera::doalTimingTestCounter(), 1);
    box(12, true);
    frame();
    EXPECT_EQ(savedPictures.size(), 64u);
    camera::DOAL_windowClosed();
    EXPECT_EQ(camera::doalTimingTestCounter(), 2) << "the test outlives the window";
}

// Closing: the lights return to the registered levels and white; only at the board put position
// (with the LED-sleep preference) do the LEDs go to sleep.
TEST_F(DOALWindow, ClosingSleepsOnlyAtThePutPosition) {
    struct Case {
        SInt16 position;
        SInt32 cl;
        Lines tail; // the lines after the white light is back
        SInt32 asleep;
    } cases[] = {
        {0, 0, {}, 0},
        {4, 0, {"PWM,,5,7", "PWM,,0,7"}, 1},
        {4, 1, {}, 0}, // the LED board variant has its own sleep
    };
    setLEDsleepIsOff();
    for (const Case& c : cases) {
        gNowLEDSleep = 0;
        gMyPosition = c.position;
        ScopedValue<SInt32> cl{gMMCBIsCLdeLED, c.cl};
        open();
        slider(2, 255); // the registered levels in use
        slider(3, 0);
        box(12, true);
        frame();
        slider(1, 150);
        const std::size_t mark = sent().size();
        camera::DOAL_windowClosed();
        EXPECT_EQ(camera::isOpendDOALWin(), nullptr);
        // The white level back while the frame of that step already leaves the flip-flop.
        Lines want = {"PWM,,200,7", "O-21", "O20"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(sentSince(mark), want) << c.position << " " << c.cl;
        EXPECT_EQ(gNowLEDSleep, c.asleep);
        EXPECT_EQ(gWLED_PWM, 200) << "the sleep level is sent, not kept";
        EXPECT_EQ(gWantsWorld, 0);
    }
}

// On the RGB DOAL2 board the sleep at the put position takes the side lamp, green and blue LEDs to
// their sleep levels (keeping the working levels) and then to 0; the white level is not sent.
TEST_F(DOALWindow, ClosingOnTheRGBBoardSleepsTheColourLEDs) {
    gHasDOAL2 = gMMCBIs198_RGB = 1;
    setLEDsleepIsOff();
    gMyPosition = 4;
    ScopedValue<SInt32> sleepB{kSLEEP_B, 0};
    open();
    EXPECT_FALSE(face.isEnabled(kDOALSlider, 1));
    EXPECT_FALSE(face.isEnabled(kDOALSlider, 3));
    EXPECT_EQ(gWLED_PWM, 128);
    EXPECT_EQ(face.value(kDOALCheckBox, 1), 1) << "side lamp, green and blue lit: the white";
    slider(2, 255);
    q7n::machine::setSideLampLevel(30);
    gHML_GREEN_PWM = 60;
    gHML_BLUE_PWM = 70;
    const std::size_t mark = sent().size();
    camera::DOAL_windowClosed();
    const Lines want = {
        "O-11",      "O-12",                      // the side lamp off
        "O-20",      "O-12",       "O11", "O-20", // white light twice: the side lamp steady
        "PWM 5,,,7", "2PWM 5,,,7",                // red and green to their sleep levels
        "O-24",      "2PWM ,0,,7",                // blue sleeps at 0: off
        "PWM 0,,,7", "2PWM 0,,,7",                // then asleep
    };
    EXPECT_EQ(sentSince(mark), want);
    EXPECT_EQ(gHML_RED_PWM2, 30);
    EXPECT_EQ(gHML_GREEN_PWM2, 60);
    EXPECT_EQ(gHML_BLUE_PWM2, 70);
    EXPECT_EQ(gHML_BLUE_STAT, 0);
    EXPECT_EQ(gNowLEDSleep, 1);
}

// Box 3 on a machine with the red and white side LED: with Option it lights the blue LED alone and
// shows its level; unticked it puts the side lamp and the blue LED out.
TEST_F(DOALWindow, SideLampBoxWithOptionLightsTheBlueLED) {
    gHasRedWhiteSideLED = 1;
    open();
    gHML_BLUE_PWM = 90;
    std::size_t mark = sent().size();
    input::inputState().keyPressed(kDOALWinOptionKey);
    box(3, true);
    input::inputState().reset();
    EXPECT_EQ(sentSince(mark), (Lines{"O24"}));
    EXPECT_EQ(face.value(kDOALSlider, 3), 90);
    EXPECT_EQ(camera::isOpendDOALWin()->lights, 5u);

    box(3, true); // without Option: the side lamp itself
    EXPECT_EQ(q7n::machine::gSideLampOnOff, 1);
    mark = sent().size();
    box(3, false);
    EXPECT_EQ(sentSince(mark), (Lines{"O-11", "O-12", "O-24"}));
    EXPECT_EQ(camera::isOpendDOALWin()->lights, 1u);
}

// The window driven by its controls over 20 live frames: gWantsWorld stays what the window wants
// between frames, and the board receives exactly this transcript.
TEST_F(DOALWindow, TwentyFramesGoldenTranscript) {
    const std::size_t mark = sent().size();
    open();
    std::vector<UInt8> wanted;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            frame();
            wanted.push_back(gWantsWorld);
        }
    };
    frames(2);      // white light, manual
    box(2, true);   // the steady DOAL with the white
    slider(2, 180); // its level
    frames(2);
    box(1, false); // the steady DOAL alone: the colour aid
    frames(2);
    box(12, true); // separate mode
    choose(2, 0);  // kind 3, side colour kept
    frames(3);
    box(13, true); // the side lamp in flip-flop
    frames(3);
    choose(0, 1); // kind 1
    frames(2);
    box(13, false);
    box(12, false); // back to manual
    box(1, true);
    frames(3);
    slider(1, 120);
    frames(3);
    camera::DOAL_windowClosed();

    EXPECT_EQ(wanted, kDOALTwentyFrameKinds);
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(sentSince(mark), kDOALTwentyFrameGolden);
}

// "Save" asks before registering the levels in use as the system levels; a refusal, or a window
// opened offline, changes nothing.
TEST_F(DOALWindow, SaveRegistersTheLevelsOnlyWhenConfirmed) {
    open();
    slider(1, 150);
    slider(2, 90);
    alerts.clear();
    answer = 1;
    button("Save");
    EXPECT_EQ(alerts, (Lines{"Do you register present PWM value in the system?"}));
    EXPECT_EQ(face.text(11), "200");
    EXPECT_EQ(face.text(12), "255");
    EXPECT_EQ(prefs::read<SInt32>(kPrefWLEDSysLevel), 0);

    answer = 0;
    alerts.clear();
    button("Save");
    EXPECT_EQ(alerts, (Lines{"Do you register present PWM value in the system?",
                             "PWM of white LED and DOAL-LED was registered."}));
    EXPECT_EQ(face.text(11), "150");
    EXPECT_EQ(face.text(12), "90");
    EXPECT_EQ(prefs::read<SInt32>(kPrefWLEDSysLevel), 150);
    EXPECT_EQ(prefs::read<SInt32>(kPrefDOALSysLevel), 90);
    camera::DOAL_windowClosed();

    camera::newDOALWin(1);
    for (SInt32 n : {1, 2, 3}) EXPECT_FALSE(face.isEnabled(kDOALSlider, n)) << n;
    EXPECT_FALSE(face.isEnabled(kDOALCheckBox, 31));
    alerts.clear();
    button("Save");
    EXPECT_TRUE(alerts.empty());
}

// Box 31 writes the unevenness reference from a grey live frame after its question, and erases it
// only on "Yes"; each refusal puts the box back.
TEST_F(DOALWindow, UnevennessReferenceAsksBeforeWritingAndErasing) {
    auto& h = hooks::Hooks<camera::DOALWindowHooks>::get();
    std::vector<GWorldPtr> written;
    int greyed = 0, killed = 0;
    h.SaveUnevenWorldFile = [&](GWorldPtr w) {
        written.push_back(w);
        return 0;
    };
    h.ToGray = [&](GWorldPtr w, Rect, RGBColor*) { greyed += w == gVDWorld; };
    h.KillUnevenWorldFile = [&] {
        ++killed;
        return OSErr(0);
    };
    open();
    EXPECT_EQ(face.value(kDOALCheckBox, 31), 0) << "no reference file";
    ASSERT_EQ(gDOALrefWorld, nullptr);

    answer = 1; // "Cancel"
    box(31, true);
    EXPECT_EQ(face.value(kDOALCheckBox, 31), 0);
    EXPECT_TRUE(written.empty());

    answer = 0;
    alerts.clear();
    box(31, true);
    EXPECT_EQ(alerts,
              (Lines{"Is the dark place where nothing is reflected, or an exclusive sheet reflected?"}));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.front(), gDOALrefWorld);
    EXPECT_EQ(greyed, 1);
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gDOALrefWorld)), 32);

    answer = 0; // "No"
    alerts.clear();
    box(31, false);
    EXPECT_EQ(alerts, (Lines{"Erase brightness unevenness compensation data."}));
    EXPECT_EQ(face.value(kDOALCheckBox, 31), 1);
    EXPECT_NE(gDOALrefWorld, nullptr);
    EXPECT_EQ(killed, 0);

    answer = 1; // "Yes"
    box(31, false);
    EXPECT_EQ(gDOALrefWorld, nullptr);
    EXPECT_EQ(killed, 1);
    camera::DOAL_windowClosed();

    // A readable file ticks the box at the next opening.
    hooks::Hooks<camera::DOALHooks>::get().OpenUnevenWorldFile = [](GWorldPtr) { return true; };
    open();
    EXPECT_EQ(face.value(kDOALCheckBox, 31), 1);
    EXPECT_NE(gDOALrefWorld, nullptr);
}

// With only the steady DOAL lit the colour aid is live: its steppers show the stored corrections,
// the frame is corrected and carries the colour text (white over a dark frame); another light ends it.
TEST_F(DOALWindow, ColourAidOnlyWithTheSteadyDOALAlone) {
    prefs::write<SInt32>(kPrefDOALGreenCorrection, -10);
    prefs::write<SInt32>(kPrefDOALBlueCorrection, 20);
    auto& h = hooks::Hooks<camera::DOALWindowHooks>::get();
    std::vector<std::pair<long, long>> corrected;
    h.Aid_DOAL_Color = [&](GWorldPtr w, long g, long b, long) {
        corrected.emplace_back(g, b);
        ClearGWorld(w); // a dark frame, so that the text is white
    };
    open();
    EXPECT_FALSE(face.isEnabled(kDOALStepper, 101));
    box(2, true);
    frame();
    EXPECT_TRUE(corrected.empty()) << "the white is lit too";
    box(1, false);
    frame();
    EXPECT_EQ(corrected, (std::vector<std::pair<long, long>>{{-10, 20}}));
    EXPECT_TRUE(face.isEnabled(kDOALStepper, 101));
    EXPECT_TRUE(face.isEnabled(kDOALStepper, 102));
    EXPECT_EQ(face.value(kDOALStepper, 101), 40);
    EXPECT_EQ(face.value(kDOALStepper, 102), 70);
    EXPECT_EQ(face.text(34), "-10");
    const Rect text{0, 24, 24, 264};
    EXPECT_GT(GetLightness(gVDWorld, text), 0.01f) << "the colour text is drawn";
    const Rect below{40, 24, 64, 264};
    EXPECT_EQ(GetLightness(gVDWorld, below), 0.0f);

    box(3, true);
    frame();
    EXPECT_FALSE(face.isEnabled(kDOALStepper, 101));
    EXPECT_EQ(corrected.size(), 1u);
}

// closeDOALWin puts the lights back to white and keeps the window; the window leaves separate mode
// with it, so the next live frame does not light the flip-flop again.
TEST_F(DOALWindow, CloseKeepsTheWindowInWhiteLight) {
    open();
    box(12, true);
    choose(2, 1);
    frame();
    ASSERT_EQ(gDOAL_FF_Stat, 1);
    camera::closeDOALWin();
    ASSERT_NE(camera::isOpendDOALWin(), nullptr);
    EXPECT_EQ(gDOAL_FF_Stat, 0);
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(face.value(kDOALCheckBox, 12), 0);
    EXPECT_FALSE(face.isEnabled(kDOALRadioGroup, 1));
    const std::size_t mark = sent().size();
    frame();
    frame();
    EXPECT_TRUE(sentSince(mark).empty());
    EXPECT_EQ(gWantsWorld, 0);
    EXPECT_EQ(gDOAL_FF_Stat, 0);

    // A pointer move hides a showing help tag.
    camera::isOpendDOALWin()->helpShown = 1;
    EXPECT_EQ(camera::isOpendDOALWin()->mouseMoved(nullptr, nullptr), 0);
    EXPECT_EQ(face.helpTagsHidden, 1);
    EXPECT_EQ(camera::isOpendDOALWin()->helpShown, 0);
    camera::isOpendDOALWin()->mouseMoved(nullptr, nullptr);
    EXPECT_EQ(face.helpTagsHidden, 1);
}

// Without a pane the window exists without controls: the hits do nothing and the frames pass.
TEST_F(DOALWindow, WithoutAPaneTheWindowHasNoControls) {
    withPane = false;
    open();
    const std::size_t mark = sent().size();
    box(2, true);
    stepper(100, 40);
    button("Save");
    frame();
    EXPECT_TRUE(sentSince(mark).empty());
    EXPECT_EQ(camera::isOpendDOALWin()->mouseMoved(nullptr, nullptr), 0);
    camera::closeDOALWin();
    EXPECT_NE(camera::isOpendDOALWin(), nullptr) << "closeDOALWin keeps the window";
}

} // namespace
} // namespace q7n::test
