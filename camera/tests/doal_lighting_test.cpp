// The lighting switch on the simulated board: the command transcripts of SwitchWorld and the level
// setters, what is grabbed, and the flags kept with refused commands.
#include <gtest/gtest.h>

#include "camera/tests/doal_sim_fixture.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

class DOALLighting : public DOALSimulatorTest {
protected:
    void SetUp() override {
        DOALSimulatorTest::SetUp();
        openCamera();
        gHasDOAL = 1;
        gHasSideLamp = 1;
    }
    // The frames the camera delivered while `f` ran, and the lines the board received.
    template <class F> std::pair<std::uint32_t, Lines> run(F f) {
        const std::size_t mark = sent().size();
        const std::uint32_t frames = camera->deliveredFrames();
        f();
        return {camera->deliveredFrames() - frames, sentSince(mark)};
    }
    // The lights as the DOAL flip-flop leaves them, wanting kind `kind`.
    void inDOAL(UInt8 kind) {
        ASSERT_EQ(SwitchWorld(kind), 1);
        ASSERT_EQ(gDOAL_FF_Stat, 1);
    }
};

// Back to white light from kind 5 on a board without RGB outputs: the flip-flop off, the white
// level only when it changed since it was last sent, the white LED on, the side lamp off, one grab.
TEST_F(DOALLighting, WhiteFromDOALOnAPlainBoard) {
    struct Case {
        SInt32 level;
        Lines want;
    } cases[] = {
        {200, {"O-21", "O20", "O-11", "O-12"}},
        {180, {"O-21", "PWM,,180,7", "O20", "O-11", "O-12"}},
    };
    for (const Case& c : cases) {
        set_MAIN_PWM(200);
        inDOAL(5);
        EXPECT_EQ(gWLED_Stat, 0);
        gWLED_PWM = c.level;
        short result = 0;
        auto [frames, lines] = run([&] { result = SwitchWorld(0); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(frames, 1u);
        EXPECT_EQ(lines, c.want) << c.level;
        EXPECT_EQ(gWantsWorld, 0);
        EXPECT_EQ(gDOAL_FF_Stat, 0);
        EXPECT_EQ(gWLED_Stat, 1);
        EXPECT_EQ(gWLED_PWM0, c.level);
    }
}

// On the RGB DOAL2 board the white light is the side lamp with the green and blue LEDs: the
// flip-flop and output 23 off, the white LED off, the side lamp steady, and only the LEDs that are
// off switched on.
TEST_F(DOALLighting, WhiteFromDOALOnAnRGBDOAL2Board) {
    gHasDOAL2 = gMMCBIs198_RGB = 1;
    inDOAL(5);
    gHML_GREEN_STAT = 1; // the green LED is on already
    auto [frames, lines] = run([] { EXPECT_EQ(SwitchWorld(0), 1); });
    EXPECT_EQ(frames, 1u);
    // The DOAL lighting of this board already runs the side lamp steady, so asking for it again
    // sends nothing.
    EXPECT_EQ(lines, (Lines{"O-21", "O-23", "O-20", "O24"}));
    EXPECT_EQ(q7n::machine::gSideLampOnOff, 1);
    EXPECT_EQ(gHML_BLUE_STAT, 1);
    EXPECT_EQ(gSideLampFF_Mode, 0);
}

// The DOAL-on sequence from white light, then kinds that only change the world read: the same kind
// sends and grabs nothing; another kind grabs one frame; a kind above 9 changes nothing.
TEST_F(DOALLighting, KindChangesGrabOnlyWhenTheKindChanges) {
    auto [frames, lines] = run([] { EXPECT_EQ(SwitchWorld(3), 1); });
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(lines, (Lines{"O-20", "O21", "O-11", "O12"}));

    std::tie(frames, lines) = run([] { EXPECT_EQ(SwitchWorld(3), 0); });
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(q7n::machine::gSideLampOnOff, 2) << "the side lamp stays in the flip-flop";

    std::tie(frames, lines) = run([] { EXPECT_EQ(SwitchWorld(4), 1); });
    EXPECT_EQ(frames, 1u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(gWantsWorld, 4);

    std::tie(frames, lines) = run([] { EXPECT_EQ(SwitchWorld(12), 0); });
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(gWantsWorld, 4);
}

// Without capture: the same lights as SwitchWorld, no frame, result 0.
TEST_F(DOALLighting, NoCaptureSwitchesTheSameLights) {
    auto [frames, lines] = run([] { EXPECT_EQ(SwitchWorld_NoCapture(2), 0); });
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(lines, (Lines{"O-20", "O21", "O-11", "O12"}));
    EXPECT_EQ(gWantsWorld, 2);
    EXPECT_EQ(gDOAL_FF_Stat, 1);
}

// Without DOAL nothing is switched or sent.
TEST_F(DOALLighting, NothingWithoutDOAL) {
    gHasDOAL = 0;
    auto [frames, lines] = run([] {
        EXPECT_EQ(SwitchWorld(3), 0);
        EXPECT_EQ(SwitchWorld(0), 0);
    });
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(lines.empty());
}

// The level setters: 0 takes the preference level; a level equal to the one last sent is not sent
// again; the board's WPWM form when it takes it; on RGB DOAL2 the white level is recorded only.
TEST_F(DOALLighting, LevelsGoOutOnlyWhenTheyChange) {
    prefs::write<SInt32>(kPrefDOALSysLevel, 230);
    prefs::write<SInt32>(kPrefWLEDSysLevel, 170);
    auto [frames, lines] = run([] {
        set_DOAL_PWM(0);
        set_DOAL_PWM(0);
        set_DOAL_PWM(230);
        set_MAIN_PWM(0);
        set_MAIN_PWM(170);
    });
    EXPECT_EQ(lines, (Lines{"PWM,230,,7", "PWM,,170,7"}));
    EXPECT_EQ(gDOAL_PWM, 230);

    gHasMMCB_WPWM = 1;
    std::tie(frames, lines) = run([] {
        set_DOAL_PWM(100);
        set_MAIN_PWM(90);
    });
    EXPECT_EQ(lines, (Lines{"WPWM ,100,,,,,,", "WPWM ,,90,,,,,"}));

    gHasDOAL2 = gMMCBIs198_RGB = 1;
    std::tie(frames, lines) = run([] { set_MAIN_PWM(80); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(gWLED_PWM0, 80);
}

// A refused output command is reported by the command channel; the flag changes with it anyway, so
// the next switch does not send it again.
TEST_F(DOALLighting, FlagsFollowRefusedCommands) {
    board->failCommand("O21", 40);
    EXPECT_EQ(SwitchWorld(3), 1);
    EXPECT_EQ(gDOAL_FF_Stat, 1);
    auto [frames, lines] = run([] { EXPECT_EQ(SwitchWorld(6), 1); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(frames, 1u);
}

} // namespace
} // namespace q7n::test
