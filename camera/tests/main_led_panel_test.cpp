// The main and side LED panel's model on the simulated controller board: the commands a level,
// a button and the on/off box send, the preference levels, one panel at a time, and a refused
// command reported while the panel goes on working.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/main_led_panel.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/prefers.h"
#include "sim/light_sim.h"

namespace q7n::test {
namespace {

using camera::VuzoMAIN_LED;
using MainLedLines = std::vector<std::string>;

// The panel as the toolkit would make it, counting what the model asks of it.
struct MainLedRecordingFace final : camera::MainLEDFace {
    int shown = 0;
    int fronted = 0;
    long levelShown = -1;
    void showModel() override {
        ++shown;
        levelShown = VuzoMAIN_LED::getSharedController().level();
    }
    void orderFront() override { ++fronted; }
};

class MainLEDPanel : public SimulatedBoardTest {
protected:
    std::unique_ptr<sim::SimLights> lights;
    hooks::Hooks<camera::MainLEDPanelHooks>::Scoped panelScope;
    MainLedRecordingFace* face = nullptr;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        start("MMCB-198");
        lights = std::make_unique<sim::SimLights>(*board);
        camera::mainLEDPanelHooks().loadVuzoMAIN_LEDNib = [this](VuzoMAIN_LED&) {
            auto made = std::make_unique<MainLedRecordingFace>();
            face = made.get();
            return std::unique_ptr<camera::MainLEDFace>(std::move(made));
        };
        resetMainLedLighting();
        gHasRedWhiteSideLED = 1;
        gHasMMCB_WPWM = 1;
        prefs::write<SInt32>(kPrefWLEDSysLevel, 150);
        prefs::write<SInt32>(kPrefSideWhiteLEDLevel, 100);
    }
    void TearDown() override {
        VuzoMAIN_LED::releaseSharedController();
        resetMainLedLighting();
        lights.reset();
        SimulatedBoardTest::TearDown();
    }
    static void resetMainLedLighting() {
        gSideRedWhiteLED_PWM = 100;
        gSideRedWhiteLED_PWM0 = -1;
        gWLED_PWM = 200;
        gWLED_PWM0 = -1;
        gHML_BLUE_PWM = -1;
        gHML_BLUE_STAT = 0;
        gHasDOAL2 = gMMCBIs198_RGB = gHasMMCB_WPWM = gHasRedWhiteSideLED = 0;
    }
    static VuzoMAIN_LED& panel() { return VuzoMAIN_LED::getSharedController(); }
    MainLedLines sentSince(std::size_t from) const {
        const MainLedLines all = sent();
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }
    // The same without the status queries with which the error handler looks at the board.
    MainLedLines commandsSince(std::size_t from) const {
        MainLedLines lines = sentSince(from);
        std::erase_if(lines, [](const std::string& l) { return l.starts_with("/@"); });
        return lines;
    }
};

// The side level goes out in the board's form only when it changed, never on the RGB board; the
// fourth level channel's copy follows what was sent.
TEST_F(MainLEDPanel, SideLevelSetTwiceSendsOneCommand) {
    struct Case {
        SInt32 wpwm, rgb;
        MainLedLines expected;
    } cases[] = {
        {1, 0, {"WPWM ,,,,120,,,"}},
        {0, 0, {"2PWM ,120,,7,3"}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        gHasMMCB_WPWM = c.wpwm;
        gMMCBIs198_RGB = c.rgb;
        gSideRedWhiteLED_PWM0 = -1;
        ASSERT_EQ(Open_SideRedWhiteLED_Win(nullptr), 0);
        const std::size_t mark = sent().size();
        panel().levelChanged(120);
        panel().levelChanged(120);
        EXPECT_EQ(sentSince(mark), c.expected) << c.wpwm << c.rgb;
        EXPECT_EQ(SideRedWhiteLED_PWM(120), 1);
        EXPECT_EQ(gSideRedWhiteLED_PWM, 120);
        if (!c.rgb) {
            EXPECT_EQ(gHML_BLUE_PWM, 120);
            EXPECT_EQ(lights->state().blue, 120);
        }
        panel().windowClosed();
    }
}

// Without the red and white side LED no output command goes out, opening, switching or closing;
// the level is still sent. With it, opening switches the LED on after its level, the box and the
// close switch it off through output 23 first.
TEST_F(MainLEDPanel, OutputCommandsOnlyWithTheRedAndWhiteSideLED) {
    struct Case {
        SInt32 redWhite;
        MainLedLines opening, boxOff, boxOn, closing;
    } cases[] = {
        {0, {"WPWM ,,,,100,,,"}, {}, {}, {}},
        {1, {"WPWM ,,,,100,,,", "O24"}, {"O-23", "O-24"}, {"O24"}, {"O-23", "O-24"}},
    };
    for (const Case& c : cases) {
        gHasRedWhiteSideLED = c.redWhite;
        gSideRedWhiteLED_PWM0 = -1;
        std::size_t mark = sent().size();
        Open_SideRedWhiteLED_Win(nullptr);
        EXPECT_EQ(sentSince(mark), c.opening) << c.redWhite;
        EXPECT_TRUE(panel().useTurnOnOff());
        EXPECT_TRUE(panel().turnOn());
        EXPECT_EQ(board->output(sim::kBlueOutput), c.redWhite != 0);
        EXPECT_EQ(gHML_BLUE_STAT, c.redWhite);

        mark = sent().size();
        panel().setTurnOn(false);
        panel().mAction(camera::kMainLEDOnOff);
        EXPECT_EQ(sentSince(mark), c.boxOff) << c.redWhite;
        EXPECT_FALSE(board->output(sim::kBlueOutput));
        EXPECT_EQ(gHML_BLUE_STAT, 0);

        mark = sent().size();
        panel().setTurnOn(true);
        panel().mAction(camera::kMainLEDOnOff);
        EXPECT_EQ(sentSince(mark), c.boxOn) << c.redWhite;

        mark = sent().size();
        panel().windowClosed();
        EXPECT_EQ(sentSince(mark), c.closing) << c.redWhite;
        EXPECT_FALSE(camera::isOpenMainLEDPanel());
    }
}

// Set stores the level moved to; Revert puts the level the panel opened with back into the
// preference record and on the light, and the panel shows it.
TEST_F(MainLEDPanel, RevertRestoresPreferenceAndLight) {
    struct Case {
        long kind;
        std::size_t offset;
        const char* title;
    } cases[] = {{0, kPrefWLEDSysLevel, "Main LED"}, {1, kPrefSideWhiteLEDLevel, "Side White LED"}};
    for (const Case& c : cases) {
        prefs::write<SInt32>(c.offset, 150);
        const std::size_t otherOffset = c.kind == 0 ? kPrefSideWhiteLEDLevel : kPrefWLEDSysLevel;
        const SInt32 other = prefs::read<SInt32>(otherOffset);
        if (c.kind == 0)
            Open_VuzoMAIN_LED_Win(nullptr);
        else
            Open_SideRedWhiteLED_Win(nullptr);
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(panel().windowTitle(), c.title);
        EXPECT_EQ(panel().originalLevel(), 150);
        EXPECT_EQ(face->levelShown, 150);
        const auto lit = [&] { return c.kind == 0 ? lights->state().white : lights->state().blue; };
        EXPECT_EQ(lit(), 150) << "the level is applied at opening";

        panel().levelChanged(90);
        panel().mAction(camera::kMainLEDStore);
        EXPECT_EQ(prefs::read<SInt32>(c.offset), 90);
        panel().levelChanged(60);
        EXPECT_EQ(lit(), 60);
        const int shownBefore = face->shown;
        panel().mAction(camera::kMainLEDRevert);
        EXPECT_EQ(prefs::read<SInt32>(c.offset), 150) << c.kind;
        EXPECT_EQ(lit(), 150) << c.kind;
        EXPECT_EQ(c.kind == 0 ? gWLED_PWM : gSideRedWhiteLED_PWM, 150);
        EXPECT_EQ(face->shown, shownBefore + 1);
        EXPECT_EQ(face->levelShown, 150);
        EXPECT_EQ(prefs::read<SInt32>(otherOffset), other) << "the other kind's level is left alone";
        panel().windowClosed();
    }
}

// While one panel is open the other does not open over it: nothing is sent and nothing changes.
TEST_F(MainLEDPanel, MainPanelDoesNotOpenOverTheSideOne) {
    Open_SideRedWhiteLED_Win(nullptr);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->fronted, 1);
    std::size_t mark = sent().size();
    EXPECT_EQ(Open_VuzoMAIN_LED_Win(nullptr), 0);
    EXPECT_EQ(panel().kindOfLED(), 1);
    EXPECT_STREQ(panel().boxTitle(), "Side White LED Level");
    EXPECT_TRUE(sentSince(mark).empty());
    EXPECT_EQ(face->fronted, 1);

    panel().windowClosed();
    mark = sent().size();
    Open_VuzoMAIN_LED_Win(nullptr);
    EXPECT_EQ(panel().kindOfLED(), 0);
    EXPECT_STREQ(panel().boxTitle(), "Main LED Level");
    EXPECT_FALSE(panel().useTurnOnOff());
    EXPECT_EQ(sentSince(mark), (MainLedLines{"WPWM ,,150,,,,,"})) << "no side LED output";
    EXPECT_EQ(face->fronted, 2);
    mark = sent().size();
    Open_SideRedWhiteLED_Win(nullptr);
    EXPECT_EQ(panel().kindOfLED(), 0);
    panel().mAction(camera::kMainLEDOnOff);
    EXPECT_TRUE(sentSince(mark).empty()) << "the main panel has no on/off box";
    panel().windowClosed();
    EXPECT_TRUE(sentSince(mark).empty()) << "closing the main panel switches nothing off";
}

// The board refuses a side level: the error is reported, the light keeps its level, and the
// next level goes out and is taken; Set still stores.
TEST_F(MainLEDPanel, RefusedLevelIsReportedAndThePanelStaysUsable) {
    Open_SideRedWhiteLED_Win(nullptr);
    ASSERT_EQ(lights->state().blue, 100);
    board->failCommand("WPWM ,,,,", 2); // "command error in the motion controller"
    alerts.clear();
    std::size_t mark = sent().size();
    panel().levelChanged(130);
    EXPECT_EQ(commandsSince(mark), (MainLedLines{"WPWM ,,,,130,,,"}));
    EXPECT_EQ(alerts.size(), 1u) << "the refusal is shown";
    EXPECT_EQ(lights->state().blue, 100) << "the board kept its level";

    alerts.clear();
    mark = sent().size();
    panel().levelChanged(140);
    EXPECT_EQ(sentSince(mark), (MainLedLines{"WPWM ,,,,140,,,"}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(lights->state().blue, 140);
    panel().mAction(camera::kMainLEDStore);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideWhiteLEDLevel), 140);

    board->failCommand("O-23", 2);
    mark = sent().size();
    panel().windowClosed();
    EXPECT_EQ(commandsSince(mark), (MainLedLines{"O-23"})) << "output 24 stays on when 23 was refused";
    EXPECT_FALSE(camera::isOpenMainLEDPanel());
    EXPECT_EQ(gHML_BLUE_STAT, 1);
}

} // namespace
} // namespace q7n::test
