// The up-down camera's moves on the simulated board and extra-axis unit: what goes out for each
// lift type, the height bookkeeping, the unit's faults, and the per-cell choice from z-focus
// stamps.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/doal_lighting.h"
#include "camera/tests/up_down_fixture.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

TEST_F(UpDownCamTest, ContinuousAxisSendsOnlyChangesAndAddsTheSideStandardHeight) {
    useUnitZAxis();
    openLiveCamera();
    // The same height twice: one command; the second call has nothing to do.
    EXPECT_EQ(moveUpDownCam2(500, 0), 1);
    EXPECT_EQ(moveUpDownCam2(500, 0), 0);
    EXPECT_EQ(sentHeights(), std::vector<long>{500});
    EXPECT_EQ(getCurrentMovePointZ(), 500);
    EXPECT_EQ(getPosUpDownCam(), 1);
    EXPECT_EQ(liveFrames(), 3) << "the live view shows the new height";

    // A height edit sends it all the same.
    gUpDownCamHeightEdit = 1;
    EXPECT_EQ(moveUpDownCam2(500, 0), 1);
    gUpDownCamHeightEdit = 0;

    // Standard height 120 of side A: height 300 goes out as 420; flags bit 0 leaves it out.
    setSideStandardHeight(kSideA, 120);
    unit->clearCommands();
    EXPECT_EQ(moveUpDownCam2(300, 0), 1);
    EXPECT_EQ(moveUpDownCam2(301, 1), 1);
    EXPECT_EQ(sentHeights(), (std::vector<long>{420, 301}));

    // Lowering goes to the standard height; lowering again sends nothing.
    unit->clearCommands();
    EXPECT_EQ(moveUpDownCam2(0, 0), 1);
    EXPECT_EQ(moveUpDownCam2(0, 0), 0);
    EXPECT_EQ(sentHeights(), std::vector<long>{120});
    EXPECT_EQ(getPosUpDownCam(), 0);
    EXPECT_EQ(getCurrentMovePointZ(), 0);
    // A side change forces the move to the side's standard height.
    setSideStandardHeight(kSideB, 80);
    gSide = kSideB;
    EXPECT_EQ(moveUpDownCamOfSide(), 1);
    EXPECT_EQ(sentHeights(), (std::vector<long>{120, 80}));
}

TEST_F(UpDownCamTest, StepsOfATenthMillimetre) {
    useUnitZAxis();
    ASSERT_EQ(moveUpDownCam2(250, 0), 1);
    unit->clearCommands();
    EXPECT_EQ(incUpDownCam(+1), 260);
    EXPECT_EQ(incUpDownCam(0), 260);
    EXPECT_EQ(incUpDownCam(2), 260);
    EXPECT_EQ(incUpDownCam(-1), 250);
    EXPECT_EQ(sentHeights(), (std::vector<long>{260, 250}));
}

TEST_F(UpDownCamTest, LiftTypesWithoutHeights) {
    struct Case {
        long type;
        long inlineType;
        const char* frame; // the plate command sent for a raise ("" none)
    } cases[] = {
        {1, 0x801, "BP350"}, // the plate rises by the plate rise distance
        {2, 0x000, "BP350"}, // the sequencer channel is taken for the move only
    };
    for (const Case& c : cases) {
        camera::resetUpDownCamForTest();
        board->clearRecord();
        prefs::write<SInt32>(kPrefPlateRise, 350);
        setHasUpDownCam(c.type);
        SetVelkoraInlineType(c.inlineType);
        EXPECT_EQ(moveUpDownCam2(1, 0), 1) << c.type;
        EXPECT_EQ(getCurrentMovePointZ(), 350) << c.type;
        EXPECT_EQ(getPosUpDownCam(), 1) << c.type;
        EXPECT_EQ(GetVelkoraInlineType(), c.inlineType) << c.type;
        EXPECT_EQ(gZAxis_VirtualVelkoraInlineType, 0) << c.type;
        EXPECT_TRUE(board->waitForLines(1, std::chrono::seconds(5)));
        EXPECT_EQ(loaderFrames(), std::vector<std::string>{c.frame}) << c.type;
        EXPECT_TRUE(isOstrim());
        EXPECT_EQ(getStrokeUpDownCam(), 3000);
        EXPECT_EQ(getZeroPointUpDownCam(), 2800);
    }
    setZeroPositionUpDownCam(2500);
    EXPECT_EQ(getZeroPointUpDownCam(), 2500);
    setHasUpDownCam(0);
    EXPECT_EQ(moveUpDownCam2(100, 0), 0);
    EXPECT_EQ(getZeroPointUpDownCam(), 0);
    EXPECT_EQ(getStrokeUpDownCam(), 0);
    EXPECT_FALSE(isOstrim());
    SetVelkoraInlineType(0);
}

TEST_F(UpDownCamTest, ZeroPointAndStrokeComeFromTheUnit) {
    unit->setParameter(kZAxis, kAxisParamZeroPoint, 2600);
    unit->setParameter(kZAxis, kAxisParamStroke, 2000);
    useUnitZAxis();
    EXPECT_EQ(getZeroPointUpDownCam(), 2600);
    EXPECT_EQ(getStrokeUpDownCam(), 2000);
}

TEST_F(UpDownCamTest, BulkTriggerModeAnswersZeroButTheMoveGoesOut) {
    useUnitZAxis();
    openLiveCamera();
    CBulkTrigger::singleton->setTriggerMode(1);
    EXPECT_EQ(moveUpDownCam2(200, 0), 0);
    EXPECT_EQ(sentHeights(), std::vector<long>{200});
    EXPECT_EQ(liveFrames(), 0) << "the bulk trigger owns the camera";
}

TEST_F(UpDownCamTest, CalibrationPositionIsAnAbsoluteHeightAndIsReadOnce) {
    useUnitZAxis();
    setSideStandardHeight(kSideA, 120);
    prefs::write<SInt32>(kPrefCalibrationZ, 700);
    EXPECT_EQ(moveUpDownCamCalibrationPosition(), 1);
    EXPECT_EQ(sentHeights(), std::vector<long>{700});
    EXPECT_TRUE(isUpDownCamCalibrationPosition());
    EXPECT_FALSE(isUpDownCamCalibrationPosition());
    // Calibration at 0 still goes out although nothing is raised.
    ASSERT_EQ(moveUpDownCam2(0, 0), 1);
    prefs::write<SInt32>(kPrefCalibrationZ, 0);
    unit->clearCommands();
    EXPECT_EQ(moveUpDownCamCalibrationPosition(), 1);
    EXPECT_EQ(sentHeights(), std::vector<long>{0});
    // Every other move clears the mark.
    EXPECT_EQ(moveUpDownCam2(40, 0), 1);
    EXPECT_FALSE(isUpDownCamCalibrationPosition());
}

// A unit fault while the axis moves: the move fails, the error report names the axis, and the
// height is kept so that the same move goes out again.
TEST_F(UpDownCamTest, BusErrorKeepsTheHeightAndTheNextMoveGoesOutAgain) {
    useUnitZAxis();
    ASSERT_EQ(moveUpDownCam2(300, 0), 1);
    unit->failNextMove(kZAxis, sim::kUnitErrorBcc);
    alerts.clear();
    EXPECT_EQ(moveUpDownCam2(500, 0), 0);
    EXPECT_EQ(getCurrentMovePointZ(), 300);
    EXPECT_EQ(getPosUpDownCam(), 1);
    bool shown = false;
    for (const std::string& a : alerts)
        shown = shown || a.find("Receive BCC error from Z Axis") != std::string::npos;
    EXPECT_TRUE(shown);
    unit->clearCommands();
    EXPECT_EQ(moveUpDownCam2(500, 0), 1);
    EXPECT_EQ(sentHeights(), std::vector<long>{500});
    EXPECT_EQ(getCurrentMovePointZ(), 500);
}

TEST_F(UpDownCamTest, MoveThatNeverEndsFailsAfterTheAxisTimeOut) {
    unit->setParameter(kZAxis, kAxisParamMoveTimeout, 3);
    useUnitZAxis();
    unit->hangMoves(kZAxis, 1);
    EXPECT_EQ(moveUpDownCam2(400, 0), 0);
    EXPECT_EQ(getCurrentMovePointZ(), 0);
    EXPECT_EQ(moveUpDownCam2(400, 0), 1);
    EXPECT_EQ(getCurrentMovePointZ(), 400);
}

TEST_F(UpDownCamTest, WaitForThePositionEndsAfterThreeReadingsAtTheTarget) {
    useUnitZAxis();
    ASSERT_EQ(moveUpDownCam2(300, 0), 1);
    int idles = 0;
    camera::upDownCamHooks().idleStep = [&] {
        ++idles;
        return short(0);
    };
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(waitZAxisMovePosition(305), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(idles, 2);

    // A stop condition seen by the idle step raises its alert and asks for an origin return.
    needGotoOrigin = 0;
    alerts.clear();
    camera::upDownCamHooks().idleStep = [] { return short(-17); };
    waitZAxisMovePosition(300);
    EXPECT_EQ(needGotoOrigin, 1);
    EXPECT_FALSE(alerts.empty());
    needGotoOrigin = 0;
}

TEST_F(UpDownCamTest, ManualStampsOfACell) {
    useUnitZAxis();
    const LongPoint cell{1000, 2000}, other{1000, 3000};
    OBJ** first = addStamp(cell, kZFocusManual, 300);
    addStamp(other, kZFocusManual, 900);
    OBJ** second = addStamp(cell, kZFocusManual, 500);

    // Two stamps: the first in list order sets the height, both are marked, the log warns.
    EXPECT_EQ(zFocusUpDownCell(cell, 1), 1);
    EXPECT_EQ(sentHeights(), std::vector<long>{300});
    EXPECT_EQ((**first).inspected, 1);
    EXPECT_EQ((**second).inspected, 1);
    EXPECT_NE(readLog().find("zFocusUpDownCell:warning:multi zFocusStamps:2 height:300"), std::string::npos);
    // Handled stamps answer only when the caller asks for them.
    EXPECT_EQ(zFocusUpDownCell(cell, 0), 0);

    // Only raising: a stamp below the current height neither moves nor is marked.
    ASSERT_EQ(moveUpDownCam2(400, 0), 1);
    (**first).inspected = (**second).inspected = 0;
    (**second).flags |= kObjFlagHidden;
    unit->clearCommands();
    EXPECT_EQ(zFocusUpDownCell(cell, 3), 0);
    EXPECT_EQ((**first).inspected, 0);
    EXPECT_TRUE(sentHeights().empty());
    setHasUpDownCam(1);
    EXPECT_EQ(zFocusUpDownCell(cell, 1), 0);
}

TEST_F(UpDownCamTest, AutofocusStampModes) {
    useUnitZAxis();
    const LongPoint cell{10, 20};
    struct Case {
        long mode;
        bool finished;
        bool selected;
        long start;      // height before the call
        long sent;       // -1: no move
        bool markedNext; // finished mark afterwards
    } cases[] = {
        {0, false, false, 0, 600, true},  {0, true, false, 0, -1, true},     {1, true, false, 0, 600, true},
        {2, false, false, 0, 600, false}, {3, false, false, 0, 600, true},   {4, false, false, 0, -1, false},
        {4, false, true, 0, 600, true},   {5, false, false, 0, -1, false},   {5, true, false, 0, 600, true},
        {6, false, false, 0, 600, false}, {6, false, false, 700, -1, false}, {7, false, false, 0, -1, false},
    };
    for (const Case& c : cases) {
        clearObj();
        OBJ** stamp = addStamp(cell, kZFocusAuto, 600);
        (**stamp).inspected = c.finished ? 1 : 0;
        if (c.selected) (**stamp).flags |= kObjFlagSelected;
        moveUpDownCam2(c.start, 0);
        unit->clearCommands();
        const long found = zAutoFocusUpDownCell(cell, c.mode);
        EXPECT_EQ(found, (c.mode == 0 && c.finished) ? 0 : 1) << c.mode;
        EXPECT_EQ(sentHeights(), c.sent < 0 ? std::vector<long>{} : std::vector<long>{c.sent}) << c.mode;
        EXPECT_EQ((**stamp).inspected != 0, c.markedNext) << c.mode;
    }
}

TEST_F(UpDownCamTest, AutofocusStoresTheReachedHeightAndSwitchesToThePlainWorld) {
    useUnitZAxis();
    const LongPoint cell{10, 20};
    // The DOAL world 4 is lit when the autofocus starts.
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<UInt8> wants{gWantsWorld, UInt8(4)};
    ScopedValue<SInt32> flipFlop{gDOAL_FF_Stat, 1};
    ScopedValue<SInt32> white{gWLED_Stat, 0};
    const std::size_t linesBefore = board->received().size();

    // The move fails on the unit's bus: the stamp learns the height actually reached.
    OBJ** stamp = addStamp(cell, kZFocusAuto, 600);
    OBJ** part = addObj(kKindRECT, cell);
    ASSERT_EQ(moveUpDownCam2(200, 0), 1);
    unit->failNextMove(kZAxis, sim::kUnitErrorBcc);
    EXPECT_EQ(zAutoFocusUpDownCell(cell, 1, part), 1);
    EXPECT_EQ(heightOf(stamp), 200);
    EXPECT_EQ((**stamp).inspected, 1);
    // The plain world for the move (the error report may switch to it again), then back: the DOAL
    // flip-flop output (21) goes out first and is the last one switched on again.
    std::vector<std::string> flipFlopOutputs;
    const auto lines = board->received();
    for (std::size_t i = linesBefore; i < lines.size(); ++i)
        if (lines[i].text == "O21" || lines[i].text == "O-21") flipFlopOutputs.push_back(lines[i].text);
    ASSERT_GE(flipFlopOutputs.size(), 2u);
    EXPECT_EQ(flipFlopOutputs.front(), "O-21");
    EXPECT_EQ(flipFlopOutputs.back(), "O21");
    EXPECT_EQ(gWantsWorld, 4);
    EXPECT_EQ(gDOAL_FF_Stat, 1);

    // Two stamps: the count, and the later one only marked.
    OBJ** later = addStamp(cell, kZFocusAuto, 100);
    (**stamp).inspected = 0;
    EXPECT_EQ(zAutoFocusUpDownCell(cell, 2), 2);
    EXPECT_EQ((**later).inspected, 1);
    EXPECT_EQ((**stamp).inspected, 0);
}

TEST_F(UpDownCamTest, SpecialBlockHeights) {
    useUnitZAxis();
    OBJ** block = addObj(kKindRECT, LongPoint{0, 0});
    (**block).blockFlags = kObjBlockSpecial;
    (**block).zMovePoint = 800;
    OBJ** plain = addObj(kKindRECT, LongPoint{0, 0});
    cellUpDownCame(block);
    EXPECT_EQ(getCurrentMovePointZ(), 800);
    cellUpDownCam3(plain); // lower than now: stays
    EXPECT_EQ(getCurrentMovePointZ(), 800);
    cellUpDownCame(plain);
    EXPECT_EQ(getCurrentMovePointZ(), 0);
    EXPECT_EQ(getPosUpDownCam(), 0);
    EXPECT_EQ(sentHeights(), (std::vector<long>{800, 0}));
    cellUpDownCam3(block);
    EXPECT_EQ(getCurrentMovePointZ(), 800);
}

TEST_F(UpDownCamTest, ExistenceTests) {
    const LongPoint cell{5, 5}, other{6, 6};
    OBJ** part = addObj(kKindRECT, cell);
    EXPECT_EQ(existZFocusStamp(), 0);
    EXPECT_EQ(existZFocusStampPlane(), 0);
    EXPECT_EQ(existMarkerInCell(part), 0);
    OBJ** manual = addStamp(other, kZFocusManual);
    (**manual).flags |= kObjFlagHidden;
    addStamp(cell, kZFocusManual);
    addStamp(cell, kZFocusAuto);
    addObj(kKindMarker2, cell);
    addObj(128, cell);
    // The first manual stamp of the side decides, and it is hidden.
    EXPECT_EQ(existZFocusStamp(1), 0);
    (**manual).flags |= kObjFlagHiddenForMoment;
    EXPECT_EQ(existZFocusStamp(1, 1), 1);
    EXPECT_EQ(existZFocusStamp(2), 1);
    EXPECT_EQ(existZFocusStamp(0), 1);
    EXPECT_EQ(existZFocusStamp(1, part), 1);
    EXPECT_EQ(existZFocusStamp(2, part), 1);
    EXPECT_EQ(existZFocusStampPlane(), 1);
    EXPECT_EQ(existMarkerInCell(part), -2);
    EXPECT_EQ(existSideCheckStampInCell(0, part), 1);
    EXPECT_EQ(existSideCheckStampInCell(1, part), 0);
    EXPECT_EQ(existObjInCell(0, part, kKindMarker2), 1);
    EXPECT_EQ(existObjInCell(0, part, kKindMarker1), 0);
    EXPECT_EQ(existBadBlockStampInCell(0, part), 0);
    EXPECT_EQ(checkChangeWorldOfCell(0, part), 0);
    (**part).worldNo = 3;
    EXPECT_EQ(checkChangeWorldOfCell(0, part), 1);
}

TEST_F(UpDownCamTest, RegisteredHooksReachTheCamera) {
    hooks::Hooks<files::CameraFileHooks>::get().setHasUpDownCam(2);
    EXPECT_EQ(getHasUpDownCam(), 2);
    EXPECT_TRUE(hooks::Hooks<machine::MachineEventHooks>::get().isOstrim());
}

} // namespace
} // namespace q7n::test
