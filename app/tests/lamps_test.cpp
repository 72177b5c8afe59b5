// The lamp sequences at start and at quit on each lighting variant: the exact command lines the
// controller gets, with the side-lamp and camera calls in between.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "app/lamps.h"
#include "app/tests/lamp_fixture.h"
#include "camera/cl_emulation.h"
#include "camera/doal_window.h"
#include "camera/live_capture.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

enum class Sequence { Start, Quit };

struct LampCase {
    const char* name;
    Sequence sequence;
    std::function<void(LampFixture&)> machine; // board flags and state before the sequence
    std::vector<std::string> expected;
};

// The preference words every case has: side lamp 40, green 60, blue 0, second DOAL output 77,
// stored row shutter 123.
void storeWorkingLevels() {
    prefs::write<SInt32>(kPrefSideLampLevel, 40);
    prefs::write<SInt32>(kPrefHMLGreenLevel, 60);
    prefs::write<SInt32>(kPrefHMLBlueLevel, 0);
    prefs::write<SInt32>(kPrefHMLOutputLevel, 77);
    prefs::write<SInt32>(kPrefRowShutter, 123);
}

void rgbWithoutHML(LampFixture&) {
    gMMCBIs198_RGB = 1;
    gHasDOAL = 1;
}

void rgbWithHML(LampFixture&) {
    gMMCBIs198_RGB = 1;
    gHasDOAL2 = 1;
    gHasDOAL = 1;
    gHasSideLamp = 1;
    gDOAL_Stat = 1;
}

// The HML lamps as they burn after a start: green at 60 on, blue at 0 off.
void rgbWithHMLBurning(LampFixture& f) {
    rgbWithHML(f);
    gHML_GREEN_PWM = 60;
    gHML_GREEN_STAT = 1;
    gHML_BLUE_PWM = 0;
}

void clWithLED(LampFixture&) {
    gMMCBIsCLdeLED = 1;
    gMMCBIs198 = 1;
    gIsHITACHI = 1;
}

void doalOnly(LampFixture&) {
    gHasDOAL = 1;
    gHasSideLamp = 1;
    gHasRedWhiteSideLED = 1;
}

void usb3Camera(LampFixture&) {
    isUSB3Video = 1;
}

template <class... F> std::function<void(LampFixture&)> all(F... steps) {
    return [=](LampFixture& f) { (steps(f), ...); };
}

auto withWPWM = [](LampFixture&) { gHasMMCB_WPWM = 1; };
auto sleepOption = [](LampFixture&) { prefs::write<SInt32>(kPrefSleepLevelOption, 1); };
auto upDownCamera = [](LampFixture&) { gHasUpDownCam = 1; };

const LampCase kCases[] = {
    // The side lamp's level is sent once: the switch-on asks for the level the start just sent.
    {"RgbStart",
     Sequence::Start,
     rgbWithoutHML,
     {"PWM,,200,7\r", "O20\r", "PWM,255,,7\r", "O19\r", "PWM 40,,,7\r", "O-12\r", "O11\r"}},
    // The main level 5 equals the sleep level just sent and is not sent again.
    {"RgbQuit", Sequence::Quit, rgbWithoutHML, {"PWM,,5,7\r", "PWM,5,,7\r", "PWM 5,,,7\r"}},
    {"RgbQuitSleepOption",
     Sequence::Quit,
     all(rgbWithoutHML, sleepOption),
     {"PWM,,5,7\r", "PWM,5,,7\r", "PWM 5,,,7\r"}},
    {"HmlStart",
     Sequence::Start,
     rgbWithHML,
     {"O25\r\n", "2PWM ,,77,7\r", "PWM 40,,,7\r", "O-12\r", "O11\r", "O22\r", "2PWM 60,,,7\r", "2PWM ,0,,7\r",
      "O-21\r", "O-23\r", "PWM,255,,7\r", "O-19\r", "O-20\r", "O24\r", "O-19\r"}},
    {"HmlStartWPWM",
     Sequence::Start,
     all(rgbWithHML, withWPWM),
     {"O25\r\n", "WPWM ,,,,,77,,\r\n", "WPWM 40,,,,,,,\r\n", "O-12\r", "O11\r", "O22\r", "WPWM ,,,60,,,,\r\n",
      "WPWM ,,,,0,,,\r\n", "O-21\r", "O-23\r", "WPWM ,255,,,,,,\r\n", "O-19\r", "O-20\r", "O24\r", "O-19\r"}},
    // At quit the lighting goes back to the white-light world first: on the HML board green and blue
    // come on with the side lamp, elsewhere the white LED at its wanted level.
    {"HmlQuit",
     Sequence::Quit,
     rgbWithHMLBurning,
     {"O-20\r", "O-12\r", "O11\r", "O24\r", "PWM 5,,,7\r", "2PWM 5,,,7\r", "2PWM ,5,,7\r", "O-21\r", "O-23\r",
      "O-19\r"}},
    {"HmlQuitSleepOption",
     Sequence::Quit,
     all(rgbWithHMLBurning, sleepOption),
     {"O-20\r", "O-12\r", "O11\r", "O24\r", "PWM 5,,,7\r", "2PWM 5,,,7\r", "2PWM ,5,,7\r", "O-21\r", "O-23\r",
      "O-19\r", "PWM 0,,,7\r", "2PWM 0,,,7\r", "2PWM ,0,,7\r"}},
    // The 198 board takes its PWM commands with one field more.
    {"CLdeLEDStart",
     Sequence::Start,
     clWithLED,
     {"PWM,,200,7,0\r", "O20\r", "camera value offset", "video digitizer"}},
    {"CLdeLEDQuit", Sequence::Quit, clWithLED, {"PWM,,5,7,0\r"}},
    {"CLdeLEDQuitSleepOption", Sequence::Quit, all(clWithLED, sleepOption), {"PWM,,5,7,0\r"}},
    {"DoalStart",
     Sequence::Start,
     doalOnly,
     {"O-23\r", "O-24\r", "O-21\r", "PWM,255,,7\r", "PWM,,200,7\r", "O20\r", "O-19\r"}},
    {"DoalStartWPWM",
     Sequence::Start,
     all(doalOnly, withWPWM),
     {"O-23\r", "O-24\r", "O-21\r", "WPWM ,255,,,,,,\r\n", "WPWM ,,200,,,,,\r\n", "O20\r", "O-19\r"}},
    {"DoalQuit",
     Sequence::Quit,
     doalOnly,
     {"PWM,,200,7\r", "O20\r", "O-11\r", "O-12\r", "PWM,,5,7\r", "O-21\r"}},
    {"DoalQuitSleepOption",
     Sequence::Quit,
     all(doalOnly, sleepOption),
     {"PWM,,200,7\r", "O20\r", "O-11\r", "O-12\r", "PWM,,0,7\r", "O-21\r"}},
    // The up-down camera's sleep level wins over the preference option.
    {"DoalQuitUpDownCamera",
     Sequence::Quit,
     all(doalOnly, sleepOption, upDownCamera),
     {"PWM,,200,7\r", "O20\r", "O-11\r", "O-12\r", "PWM,,2,7\r", "O-21\r"}},
    {"Usb3Start", Sequence::Start, usb3Camera, {"PWM,,200,7\r", "O20\r", "video digitizer"}},
    {"Usb3StartWPWM",
     Sequence::Start,
     all(usb3Camera, withWPWM),
     {"WPWM ,,200,,,,,\r\n", "O20\r", "video digitizer"}},
    {"Usb3Quit", Sequence::Quit, usb3Camera, {"PWM,,5,7\r"}},
    {"Usb3QuitSleepOption", Sequence::Quit, all(usb3Camera, sleepOption), {"PWM,,5,7\r"}},
    // The USB3 camera on the RGB board only gets its video digitizer.
    {"Usb3RgbStart",
     Sequence::Start,
     all(usb3Camera, rgbWithoutHML),
     {"PWM,,200,7\r", "O20\r", "PWM,255,,7\r", "O19\r", "PWM 40,,,7\r", "O-12\r", "O11\r",
      "video digitizer"}},
};

// The lamp fixture with its controller line open.
class LampMachine : public LampFixture {
protected:
    void SetUp() override {
        LampFixture::SetUp();
        openBoard();
    }
};

class LampSequences : public LampMachine, public ::testing::WithParamInterface<LampCase> {};

TEST_P(LampSequences, SendsTheExactLines) {
    const LampCase& c = GetParam();
    storeWorkingLevels();
    c.machine(*this);
    if (c.sequence == Sequence::Start)
        app::lightsAtStart();
    else
        app::lightsAtQuit();
    EXPECT_EQ(lines, c.expected);
    // The lamps asleep, the DOAL counts as not fitted any more.
    if (c.sequence == Sequence::Quit) {
        EXPECT_EQ(gHasDOAL, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, LampSequences, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

using LampState = LampMachine;

TEST_F(LampState, StartOnHmlBoardKeepsWorkingLevelsAndRowShutter) {
    storeWorkingLevels();
    rgbWithHML(*this);
    // The camera's row shutter is read from the register emulation of the SXGA display mode.
    ScopedValue face{isRenewalWindowFace, SInt32(2)};
    ScopedValue shutter{gCLVirtualShutter, UInt16(456)};
    app::lightsAtStart();
    EXPECT_EQ(gHML_RED_PWM2, 40);
    EXPECT_EQ(gHML_GREEN_PWM2, 60);
    EXPECT_EQ(gHML_BLUE_PWM2, 0);
    EXPECT_EQ(pref(kPrefRowShutter), 456);
    EXPECT_EQ(pref(kPrefRowShutterCopy), 456);
    EXPECT_EQ(pref(kPrefDOALOptions) & 4, 4);
    EXPECT_EQ(gRestrainWhitePercent, 100);
    // The main level is neither sent nor recorded as sent on this board.
    EXPECT_EQ(gWLED_PWM0, -1);
}

// An open DOAL window puts its own lights back first at quit (its steady DOAL off), and stays open.
TEST_F(LampState, QuitPutsAnOpenDOALWindowsLightsBackFirst) {
    storeWorkingLevels();
    doalOnly(*this);
    // The window without its pane: the pane's sliders would put the registered levels back too.
    hooks::Hooks<camera::DOALPaneHooks>::Scoped noPane;
    hooks::Hooks<camera::DOALPaneHooks>::get().Open_DOALpane = []() -> camera::DOALPaneFace* {
        return nullptr;
    };
    camera::newDOALWin(0);
    ASSERT_NE(camera::isOpendDOALWin(), nullptr);
    gDOAL_Stat = 1; // lit by the window
    lines.clear();
    app::lightsAtQuit();
    // The side lamp stays as it is: the window's DOAL world is still wanted.
    EXPECT_EQ(lines, (std::vector<std::string>{"O-19\r", "PWM,,5,7\r", "O-21\r"}));
    EXPECT_EQ(gDOAL_Stat, 0);
    EXPECT_NE(camera::isOpendDOALWin(), nullptr);
    camera::DOAL_windowClosed();
    EXPECT_EQ(camera::isOpendDOALWin(), nullptr);
}

TEST_F(LampState, StartTakesTheStoredRowShutterWhenTheCameraCannotBeRead) {
    storeWorkingLevels();
    rgbWithHML(*this);
    app::lightsAtStart();
    EXPECT_EQ(pref(kPrefRowShutter), 123);
    EXPECT_EQ(pref(kPrefRowShutterCopy), 123);
}

TEST_F(LampState, StartTakesTheStoredSystemLevels) {
    doalOnly(*this);
    setPref(kPrefWLEDSysLevel, 150);
    setPref(kPrefDOALSysLevel, 90);
    setPref(kPrefDOALSysRestrainLevel, 60);
    app::lightsAtStart();
    EXPECT_EQ(lines, (std::vector<std::string>{"O-23\r", "O-24\r", "O-21\r", "PWM,90,,7\r", "PWM,,150,7\r",
                                               "O20\r", "O-19\r"}));
    EXPECT_EQ(gRestrainWhitePercent, 60);
}

TEST_F(LampState, RefusedSideFullFieldOffSkipsTheSecondSideOutput) {
    doalOnly(*this);
    refused.insert("O-23\r");
    app::lightsAtStart();
    // The refusal's error report runs the machine's error handler, which asks the board's safety
    // states and switches its error output on: only the outputs are compared.
    std::vector<std::string> outputs;
    for (const std::string& line : lines)
        if (line.rfind("O", 0) == 0) outputs.push_back(line);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0], "O-23\r");
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), std::string("O-24\r")), 0);
    EXPECT_EQ(outputs.back(), "O-19\r") << "the start goes on after the refusal";
}

TEST_F(LampState, QuitKeepsTheWantedMainLevelAndMarksTheLampsAsleep) {
    doalOnly(*this);
    gWLED_PWM = 180;
    app::lightsAtQuit();
    EXPECT_EQ(gWLED_PWM, 180);
    EXPECT_EQ(gWLED_PWM0, 5);
    EXPECT_EQ(gNowLEDSleep, 1);
    EXPECT_EQ(gDOAL_FF_Stat, 0);
}

TEST_F(LampState, QuitOnHmlBoardKeepsTheWorkingLevelsAndLeavesFullFieldMode) {
    setPref(kPrefSideLampLevel, 30);
    rgbWithHMLBurning(*this);
    gSideLampFF_Mode = true;
    app::lightsAtQuit();
    EXPECT_EQ(gHML_RED_PWM2, 30);
    EXPECT_EQ(gHML_GREEN_PWM2, 60);
    EXPECT_EQ(gHML_BLUE_PWM2, 0);
    EXPECT_EQ(gHML_GREEN_STAT, 1);
    EXPECT_EQ(gHML_BLUE_STAT, 1);
    EXPECT_EQ(gDOAL_Stat, 0);
    EXPECT_FALSE(gSideLampFF_Mode);
    EXPECT_EQ(gWLED_PWM0, -1);
}

TEST_F(LampState, HmlChannelWithSleepLevelZeroIsSwitchedOff) {
    rgbWithHMLBurning(*this);
    kSLEEP_G = 0;
    app::hmlGreenToSleep();
    EXPECT_EQ(lines, (std::vector<std::string>{"O-22\r", "2PWM 0,,,7\r"}));
    EXPECT_EQ(gHML_GREEN_STAT, 0);
    lines.clear();
    // Already asleep: nothing more is sent.
    app::hmlGreenToSleep();
    EXPECT_TRUE(lines.empty());
}

// A level equal to the one last sent is not sent again, on every channel and in both forms.
struct RepeatCase {
    const char* name;
    void (*set)(long);
    bool wpwm;
    const char* line;
};

const RepeatCase kRepeats[] = {
    {"Main", app::setMainLevel, false, "PWM,,70,7\r"},
    {"MainWPWM", app::setMainLevel, true, "WPWM ,,70,,,,,\r\n"},
    {"Doal", app::setDOALLevel, false, "PWM,70,,7\r"},
    {"DoalWPWM", app::setDOALLevel, true, "WPWM ,70,,,,,,\r\n"},
    {"Green", app::setHMLGreenLevel, false, "2PWM 70,,,7\r"},
    {"GreenWPWM", app::setHMLGreenLevel, true, "WPWM ,,,70,,,,\r\n"},
    {"Blue", app::setHMLBlueLevel, false, "2PWM ,70,,7\r"},
    {"BlueWPWM", app::setHMLBlueLevel, true, "WPWM ,,,,70,,,\r\n"},
};

class RepeatedLevels : public LampMachine, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedLevels, AreSentOnce) {
    const RepeatCase& c = GetParam();
    gHasMMCB_WPWM = c.wpwm ? 1 : 0;
    c.set(70);
    c.set(70);
    c.set(71);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.line);
}

INSTANTIATE_TEST_SUITE_P(Channels, RepeatedLevels, ::testing::ValuesIn(kRepeats),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LampState, MainLevelOnHmlBoardIsNeverSent) {
    rgbWithHML(*this);
    app::setMainLevel(90);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(gWLED_PWM, 90);
    EXPECT_EQ(gWLED_PWM0, -1);
}

TEST_F(LampState, WhiteLedAndDoalStayOffWithoutDoal) {
    app::whiteLEDOn();
    app::doalOn();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(gWLED_Stat, 0);
    EXPECT_EQ(gDOAL_Stat, 0);
}

TEST_F(LampState, WhiteLedStaysOffWhileTheFullFieldIsOn) {
    gHasDOAL = 1;
    gDOAL_FF_Stat = 1;
    app::whiteLEDOn();
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace q7n::test
