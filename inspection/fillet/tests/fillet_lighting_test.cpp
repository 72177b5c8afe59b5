// The fillet lighting of a field against the simulated controller: the output commands each
// field sends, in order, and the state mirrors they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "inspection/fillet/calibration_port.h"
#include "inspection/fillet/fillet_lighting.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/tests/side_lamp_reset.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/stamps/pack_judge.h"
#include "platform/system/clock.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class FilletLightingTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        gDOAL_Stat = gWLED_Stat = gDOAL_FF_Stat = gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
        gWLED_PWM = 200;
        gWLED_PWM0 = 200;
        gWantsWorld = 0;
        gSideLampFF_Mode = false;
        inspection::fillet::calibrationPort().tempGainSetWord = [this](long set, long word) {
            gainSetsAsked.push_back(set);
            return word == 0 ? gainSetMode : gainSetFlags;
        };
        hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber = [this] { return userSet; };
    }
    void TearDown() override {
        model::resetProgramState();
        gDOAL_Stat = gWLED_Stat = gDOAL_FF_Stat = gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
        gWLED_PWM0 = -1;
        gWantsWorld = 0;
        gSideLampFF_Mode = false;
        gMMCBIs198_RGB = gHasDOAL2 = gHasDOAL = gHasMMCB_WPWM = 0;
        SimulatedBoardTest::TearDown();
    }

    void rgbMachine() {
        start("198-RGB");
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 1;
    }
    void doalMachine(bool wpwm) {
        if (!board) start("MMCB");
        gHasDOAL = 1;
        gHasMMCB_WPWM = wpwm ? 1 : 0;
    }

    OBJ** add(SInt32 x, UInt32 flags = 0, UInt8 world = 0) {
        OBJ** o = newObj();
        (**o).moveX = x;
        (**o).moveY = 7;
        (**o).flags = flags;
        (**o).worldNo = world;
        return o;
    }
    // The lines the controller received for one field at board position (x, 7).
    std::vector<std::string> field(SInt32 x, OBJ*** answer = nullptr) {
        board->clearRecord();
        OBJ** o = SetFilletObjCondition(LongPoint{x, 7}, 0);
        if (answer) *answer = o;
        return sent();
    }

    // Not fitted unless a case fits it: the fields' lines are then the lighting board's alone.
    SideLampReset sideLamp{false};
    std::vector<long> gainSetsAsked;
    SInt32 gainSetMode = 0;
    SInt32 gainSetFlags = 0;
    long userSet = 0;
    hooks::Hooks<inspection::fillet::CalibrationPort>::Scoped calibrationScope;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
};

using Lines = std::vector<std::string>;

// A fillet object and a DOAL object on the RGB machine: the steady lamps that were on go off,
// the white output always, then both free-flash outputs; the DOAL object is the answer.
TEST_F(FilletLightingTest, DoalFieldOnRgbMachineSwitchesToFreeFlash) {
    struct Case {
        SInt32 doal, green, blue;
        Lines lines;
    };
    const Case cases[] = {
        {1, 1, 1, {"O-19", "O-20", "O-22", "O-24", "O21", "O23"}},
        {0, 1, 0, {"O-20", "O-22", "O21", "O23"}},
        {0, 0, 0, {"O-20", "O21", "O23"}},
    };
    rgbMachine();
    add(10, kObjFlagFillet);
    OBJ** doal = add(10, 0, 3);
    for (const Case& c : cases) {
        gDOAL_Stat = c.doal;
        gHML_GREEN_STAT = c.green;
        gHML_BLUE_STAT = c.blue;
        gDOAL_FF_Stat = 0;
        OBJ** answer = nullptr;
        EXPECT_EQ(field(10, &answer), c.lines) << c.doal << c.green << c.blue;
        EXPECT_EQ(answer, doal);
        EXPECT_EQ(gDOAL_FF_Stat, 1);
        EXPECT_EQ(gDOAL_Stat, 0);
        EXPECT_EQ(gHML_GREEN_STAT, 0);
        EXPECT_EQ(gHML_BLUE_STAT, 0);
        EXPECT_EQ(gWantsWorld, 1);
        EXPECT_TRUE(gSideLampFF_Mode);
    }
}

// A second DOAL field finds the free-flash lighting on and sends nothing more.
TEST_F(FilletLightingTest, SecondDoalFieldSendsNothing) {
    rgbMachine();
    add(10, 0, 2);
    add(20, 0, 2);
    EXPECT_EQ(field(10), (Lines{"O-20", "O21", "O23"}));
    EXPECT_EQ(field(20), Lines{});
}

// A plain field after a DOAL field on a DOAL machine: free-flash off, the changed level in the
// form the controller takes, then the white LED on.
TEST_F(FilletLightingTest, PlainFieldAfterDoalFieldOnDoalMachine) {
    struct Case {
        bool wpwm;
        Lines lines;
    };
    const Case cases[] = {
        {true, {"O-21", "WPWM ,,40,,,,,", "O20"}},
        {false, {"O-21", "PWM,,40,7", "O20"}},
    };
    for (const Case& c : cases) {
        doalMachine(c.wpwm);
        model::resetProgramState();
        add(10, 0, 1);
        add(20);
        gWLED_Stat = 0;
        gDOAL_FF_Stat = 0;
        gWLED_PWM0 = 200;
        EXPECT_EQ(field(10), (Lines{"O21"}));
        gWLED_PWM = 40;
        EXPECT_EQ(field(20), c.lines) << c.wpwm;
        EXPECT_EQ(gWLED_PWM0, 40);
        EXPECT_EQ(gWLED_Stat, 1);
        EXPECT_EQ(gDOAL_FF_Stat, 0);
        EXPECT_EQ(field(20), Lines{}) << "nothing differs any more";
    }
}

// Without DOAL and not the RGB machine the white LED is never switched here; the fillet object
// still puts a fitted side lamp into its flip-flop.
TEST_F(FilletLightingTest, MachineWithoutDoalSwitchesOnlyTheSideLamp) {
    start("MMCB");
    gHasSideLamp = 1;
    add(10, kObjFlagFillet);
    add(20);
    // The lamp takes its stored level first (0 here, in 16 steps on outputs 13 to 16).
    EXPECT_EQ(field(10), (Lines{"O-13", "O-14", "O-15", "O-16", "O-11", "O12"}));
    EXPECT_EQ(field(20), Lines{});
    EXPECT_EQ(q7n::machine::gSideLampOnOff, 2);
}

// The RGB machine's plain path sends the white-off command on every call; with an operator gain
// set it switches nothing.
TEST_F(FilletLightingTest, RgbPlainFieldAndOperatorGainSet) {
    rgbMachine();
    add(10);
    EXPECT_EQ(field(10), (Lines{"O-20", "O22", "O24"}));
    EXPECT_EQ(field(10), (Lines{"O-20"}));
    userSet = 3;
    gWantsWorld = 5;
    EXPECT_EQ(field(10), Lines{});
    EXPECT_EQ(gWantsWorld, 5) << "kept while an operator gain set is applied";
}

// An operator gain set whose flags ask only for free-flash off leaves the white LED alone.
TEST_F(FilletLightingTest, GainSetThatOnlySwitchesFreeFlashOff) {
    doalMachine(true);
    add(10);
    gDOAL_FF_Stat = 1;
    userSet = 2;
    gainSetMode = 1;
    gainSetFlags = 0x1000;
    EXPECT_EQ(field(10), (Lines{"O-21"}));
    EXPECT_EQ(gWLED_Stat, 0);
}

// Temporary gain-set numbers 1 to 8 name sets 0 to 7; any other names set 0. An object of a set
// in fillet mode is the fillet object of its field.
TEST_F(FilletLightingTest, GainSetNumbers) {
    const std::pair<long, long> cases[] = {{1, 0}, {8, 7}, {12, 0}, {-3, 0}, {0, 0}};
    for (auto [number, set] : cases) EXPECT_EQ(filletGainSetIndex(number), set) << number;

    start("MMCB");
    OBJ** o = add(10);
    (**o).gainSet = 12;
    gainSetMode = 2;
    OBJ** answer = nullptr;
    field(10, &answer);
    EXPECT_EQ(answer, o);
    EXPECT_EQ(gainSetsAsked.front(), 0);
}

// A command the controller refuses leaves its mirror alone, so the next field sends it again.
TEST_F(FilletLightingTest, RefusedCommandIsSentAgainNextField) {
    rgbMachine();
    add(10, 0, 2);
    board->failCommand("O21", 13);
    field(10);
    EXPECT_EQ(gDOAL_FF_Stat, 0);
    q7n::time::sleepTicks(6);
    clearModemBuffer();
    EXPECT_EQ(field(10), (Lines{"O-20", "O21", "O23"}));
    EXPECT_EQ(gDOAL_FF_Stat, 1);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The red world of a field: none without the live worlds; from the DOAL frames into the
// companions while the free-flash lighting is on; otherwise the redder of two grabs.
TEST(FilletRedCapture, SourcesOfTheRedWorld) {
    ScopedValue<GWorldPtr> world{gWorld, nullptr}, frame{gVDWorld, nullptr}, world2{gWorld2, nullptr},
        frame2{gVDWorld2, nullptr}, red{gRedWorldPtr, nullptr};
    ScopedValue<SInt32> doal{gHasDOAL, 1}, ff{gDOAL_FF_Stat, 0};
    EXPECT_EQ(CaptureRedScreen(nullptr), nullptr);

    Rect r{0, 0, 8, 8};
    GWorldPtr w = nullptr, v = nullptr;
    ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&v, 32, &r, nullptr, nullptr, 0), noErr);
    gWorld = w;
    gVDWorld = v;
    GWorldPtr plain = CaptureRedScreen(nullptr);
    EXPECT_TRUE(plain == gVDWorld || plain == gVDWorld2);
    EXPECT_EQ(gRedWorldPtr, plain);
    ASSERT_NE(gVDWorld2, nullptr) << "the companions are made on first use";

    // With the free-flash lighting the frame companion is made from the DOAL frames 1 and 4: its
    // red is their sum.
    gDOAL_FF_Stat = 1;
    matching::registerPoolJobs();
    GWorldPtr doal1 = nullptr, doal4 = nullptr;
    ASSERT_EQ(NewGWorld(&doal1, 32, &r, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&doal4, 32, &r, nullptr, nullptr, 0), noErr);
    auto fillRed = [&](GWorldPtr to, UInt8 level) {
        PixMapHandle pm = GetGWorldPixMap(to);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + 4 * x;
                p[0] = 255;
                p[1] = level;
                p[2] = p[3] = 0;
            }
    };
    fillRed(doal1, 100);
    fillRed(doal4, 50);
    fillRed(gVDWorld2, 0);
    ScopedValue<GWorldPtr> first{gDOAL_Worlds[1], doal1}, fourth{gDOAL_Worlds[4], doal4};
    EXPECT_EQ(CaptureRedScreen(nullptr), gVDWorld2);
    EXPECT_EQ(gRedWorldPtr, gVDWorld2);
    PixMapHandle made = GetGWorldPixMap(gVDWorld2);
    EXPECT_EQ(reinterpret_cast<UInt8*>(GetPixBaseAddr(made))[1], 150);

    DisposeGWorld(doal1);
    DisposeGWorld(doal4);
    DisposeGWorld(gWorld2);
    DisposeGWorld(gVDWorld2);
    DisposeGWorld(w);
    DisposeGWorld(v);
}

// A machine whose fields are all lit by the DOAL flip-flop takes no plain capture before its first
// red one: the companions are made there, at the depth of the worlds they go with, and hold the
// red world of the DOAL frames 1 and 4 (their red channels summed, saturated).
TEST(FilletRedCapture, FirstCaptureUnderTheFlipFlopMakesTheCompanions) {
    struct Case {
        short depth;
        unsigned first, fourth, sum; // red levels at the depth's own scale
    };
    const Case cases[] = {{32, 100, 50, 150}, {32, 200, 90, 255}, {16, 10, 5, 15}, {16, 20, 25, 31}};
    matching::registerPoolJobs();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << "-bit, " << c.first << " + " << c.fourth);
        ScopedValue<GWorldPtr> world{gWorld, nullptr}, frame{gVDWorld, nullptr}, world2{gWorld2, nullptr},
            frame2{gVDWorld2, nullptr}, red{gRedWorldPtr, nullptr};
        ScopedValue<SInt32> doal{gHasDOAL, 1}, ff{gDOAL_FF_Stat, 1};
        ScopedValue<SInt32> blue{gSideLedIsBlue, 0};
        const Rect view{0, 0, 6, 10}, live{0, 0, 12, 20};
        GWorldPtr w = nullptr, v = nullptr, doal1 = nullptr, doal4 = nullptr;
        ASSERT_EQ(NewGWorld(&w, c.depth, &view, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&v, c.depth, &live, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&doal1, c.depth, &live, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&doal4, c.depth, &live, nullptr, nullptr, 0), noErr);
        const auto fill = [&](GWorldPtr to, unsigned level) {
            PixMapHandle pm = GetGWorldPixMap(to);
            for (int y = 0; y < live.bottom; ++y)
                for (int x = 0; x < live.right; ++x) {
                    UInt8* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
                    if (c.depth == 32) {
                        UInt8* p = row + 4 * x;
                        p[0] = 255;
                        p[1] = UInt8(level);
                        p[2] = p[3] = 0;
                    } else {
                        const UInt16 px = UInt16(0x8000 | level << 10);
                        row[2 * x] = UInt8(px >> 8);
                        row[2 * x + 1] = UInt8(px);
                    }
                }
        };
        const auto redAt = [&](GWorldPtr of, int x, int y) {
            PixMapHandle pm = GetGWorldPixMap(of);
            const UInt8* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
            return c.depth == 32 ? unsigned(row[4 * x + 1])
                                 : unsigned((row[2 * x] << 8 | row[2 * x + 1]) >> 10 & 31);
        };
        fill(doal1, c.first);
        fill(doal4, c.fourth);
        gWorld = w;
        gVDWorld = v;
        ScopedValue<GWorldPtr> first{gDOAL_Worlds[1], doal1}, fourth{gDOAL_Worlds[4], doal4};

        EXPECT_EQ(CaptureRedScreen(nullptr), gVDWorld2);
        ASSERT_NE(gVDWorld2, nullptr);
        ASSERT_NE(gWorld2, nullptr);
        EXPECT_EQ(gRedWorldPtr, gVDWorld2);
        EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gVDWorld2)), c.depth);
        EXPECT_EQ(GetPixDepth(GetGWorldPixMap(gWorld2)), c.depth);
        const Rect madeLive = (**GetGWorldPixMap(gVDWorld2)).bounds,
                   madeView = (**GetGWorldPixMap(gWorld2)).bounds;
        EXPECT_TRUE(EqualRect(&madeLive, &live));
        EXPECT_TRUE(EqualRect(&madeView, &view));
        EXPECT_EQ(redAt(gVDWorld2, 0, 0), c.sum);
        EXPECT_EQ(redAt(gVDWorld2, live.right - 1, live.bottom - 1), c.sum);

        for (GWorldPtr made : {gWorld2, gVDWorld2, doal1, doal4, w, v}) DisposeGWorld(made);
    }
}

// After a red capture the live view shows the board frame without the red emphasis; in the DOAL
// demonstration with the free-flash lighting on, one of the first five stored DOAL targets.
TEST(FilletRedCapture, LiveViewShowsTheFrameWithoutTheRed) {
    const auto fake = [](std::uintptr_t n) { return reinterpret_cast<GWorldPtr>(n); };
    ScopedValue<GWorldPtr> world{gWorld, fake(0x10)}, world2{gWorld2, fake(0x20)},
        frame{gVDWorld, fake(0x30)}, frame2{gVDWorld2, fake(0x40)}, red{gRedWorldPtr, nullptr};
    ScopedValue<SInt32> doal{gHasDOAL, 1}, ff{gDOAL_FF_Stat, 0};
    struct Case {
        GWorldPtr red;
        bool demonstration;
        SInt32 freeFlash;
        GWorldPtr shown;
    };
    const Case cases[] = {
        {gVDWorld2, false, 0, gWorld},
        {gVDWorld, false, 0, gWorld2},
        {gVDWorld, true, 0, gWorld2}, // a demonstration without the free-flash lighting
    };
    for (const Case& c : cases) {
        gRedWorldPtr = c.red;
        gDOAL_FF_Stat = c.freeFlash;
        EXPECT_EQ(redCaptureViewWorld(c.demonstration), c.shown);
    }
    gDOAL_FF_Stat = 1;
    std::vector<GWorldPtr> targets;
    for (UInt8 k = 1; k <= 5; ++k) targets.push_back(GetTargetWorld(k, 0));
    for (int i = 0; i < 40; ++i) {
        GWorldPtr shown = redCaptureViewWorld(true);
        EXPECT_NE(std::find(targets.begin(), targets.end(), shown), targets.end());
    }
}

} // namespace
} // namespace q7n::test
