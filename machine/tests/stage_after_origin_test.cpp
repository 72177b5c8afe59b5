// The stage after an origin return on the simulated MMCB board: the white lighting the return put
// out comes back with the first move only, the up-down camera is lowered before the stage carries
// it out of its area, the acceleration command of the micro-step boards, and the move points cut
// to the step of the boards without micro-steps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/tests/stage_origin_fixture.h"
#include "model/objects/obj_record.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

struct RelightCase {
    const char* name;
    void (*machine)();
    // Through a whole origin return, or with the white level changed after one (the return's own
    // wake-up sends the level it finds).
    bool viaOriginReturn;
    Lines beforeMove; // the commands of the first move before its move command
};

void doalSent() { // DOAL board, the white level already sent
    gHasDOAL = 1;
    gWLED_PWM = gWLED_PWM0 = 200;
}
void doalLevelChanged() { // the white level changed since it was last sent
    gHasDOAL = 1;
    gWLED_PWM = 150;
    gWLED_PWM0 = 200;
}
void doalWpwm() {
    doalLevelChanged();
    gHasMMCB_WPWM = 1;
}
void rgbDoal2Board() { // the RGB board with its second DOAL, green and blue off
    gHasDOAL = gHasDOAL2 = 1;
    gMMCBIs198_RGB = 1;
}
void noDoal() {}

TEST_F(StageOriginTest, FirstMoveAfterTheOriginReturnRelightsTheWhiteLedOnce) {
    const RelightCase cases[] = {
        {"Doal", doalSent, true, {"O20"}},
        {"DoalLevelChanged", doalLevelChanged, false, {"PWM,,150,7", "O20"}},
        {"DoalWpwm", doalWpwm, false, {"WPWM ,,150,,,,,", "O20"}},
        {"RgbDoal2", rgbDoal2Board, true, {"O-20", "O22", "O24"}},
        {"NoDoal", noDoal, true, {}},
    };
    for (const RelightCase& c : cases) {
        resetStageOriginState();
        gContType = 2;
        c.machine();
        if (c.viaOriginReturn) {
            gTurnOffWLED = 1;
            gWLED_Stat = 1; // the white LED is on when the origin return starts
            ASSERT_EQ(gotoOrigin(false), 1) << c.name;
            EXPECT_EQ(gNowOriginPosition, 1) << c.name;
        } else {
            gNowOriginPosition = 1;
        }
        sim.clearRecord();
        ASSERT_TRUE(Aptp(1000, 2000)) << c.name;
        EXPECT_EQ(beforeFirstMove(), c.beforeMove) << c.name;
        EXPECT_EQ(gNowOriginPosition, 0) << c.name;
        // Only the first move after the return relights.
        sim.clearRecord();
        ASSERT_TRUE(Aptp(2000, 2000)) << c.name;
        EXPECT_EQ(commands(), Lines{"J43000,2000"}) << c.name;
    }
}

TEST_F(StageOriginTest, FullFieldLightKeepsTheWhiteLedOff) {
    doalSent();
    gNowOriginPosition = 1;
    gDOAL_FF_Stat = 1;
    ASSERT_TRUE(Aptp(1000, 2000));
    EXPECT_EQ(commands(), Lines{"J44000,2000"});
    EXPECT_EQ(gNowOriginPosition, 0);
    EXPECT_EQ(gWLED_Stat, 0);
}

struct LowerCase {
    const char* name;
    bool tht;
    long height;
    bool atCalibration;
    long x; // the target's X (the area holds X 0 to 5,000 of the system)
    bool lowered;
};

TEST_F(StageOriginTest, CameraIsLoweredBeforeTheStageLeavesItsArea) {
    // The area in the controller's orientation: the board counts X from the far end.
    gZdeMovableLimit = 1;
    needGotoOrigin = 0;
    zaxis_movable_min_X = 40000;
    zaxis_movable_max_X = 45000;
    zaxis_movable_min_Y = 0;
    zaxis_movable_max_Y = 40000;
    const LowerCase cases[] = {
        {"RaisedOutside", false, 300, false, 10000, true},
        {"RaisedInside", false, 300, false, 3000, false},
        {"AtZeroOutside", false, 0, false, 10000, false},
        {"BelowZeroOutside", false, -300, false, 10000, false},
        {"CalibrationInside", false, 0, true, 3000, true},
        {"ThtRaisedDownwardOutside", true, -300, false, 10000, true},
        {"ThtUpwardOutside", true, 300, false, 10000, false},
    };
    for (const LowerCase& c : cases) {
        gMMCBIsTHT = c.tht ? 1 : 0;
        gMovePointZ_Block = SInt32(c.height);
        gIsUpDownCamCalibrationPosition = c.atCalibration ? 1 : 0;
        cameraZeroedAtMove.clear();
        sim.clearRecord();
        ASSERT_TRUE(Aptp(c.x, 2000)) << c.name;
        if (c.lowered) {
            // Lowered once, before the move command went out.
            EXPECT_EQ(cameraZeroedAtMove, std::vector<std::size_t>{0}) << c.name;
        } else {
            EXPECT_TRUE(cameraZeroedAtMove.empty()) << c.name;
        }
        EXPECT_EQ(moveLines().size(), 1u) << c.name;
        ASSERT_TRUE(Aptp(1000, 1000)) << c.name; // back inside for the next case
    }
}

struct AcceleratorCase {
    const char* name;
    short contType;
    bool microStep;
    double percent;
    bool result;
    Lines lines;
};

TEST_F(StageOriginTest, AcceleratorOnlyOnMicroStepBoards) {
    const AcceleratorCase cases[] = {
        {"MicroStepHalf", 2, true, 50, true, {"/@19=7 600", "/@29=7 600"}},
        {"MicroStepTruncated", 2, true, 33.3, true, {"/@19=7 399", "/@29=7 399"}},
        {"MMCBWithoutMicroSteps", 2, false, 50, false, {}},
        {"SdxBoard", 1, false, 50, false, {}},
    };
    for (const AcceleratorCase& c : cases) {
        gContType = c.contType;
        gIsMicroStepMMCB = c.microStep;
        MMCBOriginXAccelerator = 1200;
        sim.clearRecord();
        EXPECT_EQ(SetAccelerator(c.percent), c.result) << c.name;
        EXPECT_EQ(commands(), c.lines) << c.name;
    }
}

TEST(FitToResolution, MovePointsTakeTheBoardsStep) {
    struct Case {
        bool microStep;
        SInt32 x, y;
        SInt32 wantX, wantY;
    } cases[] = {
        {false, 1237, 2244, 1235, 2240}, {false, -7, -13, -5, -10},
        {false, 25, -40, 25, -40},       {false, 4, -4, 0, 0},
        {true, 1237, -13, 1237, -13},
    };
    for (const Case& c : cases) {
        gIsMicroStepMMCB = c.microStep;
        OBJ object{};
        object.moveX = c.x;
        object.moveY = c.y;
        OBJ* master = &object;
        fitToQ7NResolution(&master);
        // The record is packed: its fields are read by value.
        const SInt32 gotX = object.moveX, gotY = object.moveY;
        EXPECT_EQ(gotX, c.wantX) << c.x;
        EXPECT_EQ(gotY, c.wantY) << c.y;
    }
    gIsMicroStepMMCB = false;
}

} // namespace
} // namespace q7n::test
