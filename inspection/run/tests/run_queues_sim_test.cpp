// The deferred queues on the simulated controller board: a generated program whose objects wait,
// as an armed board leaves them, for the Z focus, the autofocus, a pending block, a Z-focus block,
// a repeat, camera setups 3 and 6, two Brevander blocks (a type-3 up-down camera on a simulated Z
// axis: one block per step), a Brevander-block object with camera setup 2, and the area re-check.
// The real step machine, field order, stage moves, queue steps, camera heights, judgement (of
// parts taught on the generated board) and end of the board run; the board view's block list and
// the calibrations are recording doubles. Shown: one queue step per tick, each re-opened object judged on the
// next tick, in the queues' order, then the end once; the Brevander blocks one per step at their heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/field_capture.h"
#include "camera/up_down_cam.h"
#include "inspection/board_view_port.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/taught_board.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/calibration_port.h"
#include "machine/extra_axis_unit.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/model.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/system/memory_budget.h"
#include "platform/ui/alert_services.h"
#include "sim/extra_axis_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::queue_sim {
namespace {

constexpr UInt32 kDeferred = 0x800000;
constexpr SInt16 kPendingBlock = 0x2;
constexpr SInt16 kBrevander = 0x8;
constexpr SInt16 kWaitingZ = 0x10;

class QueueOrderSimTest : public TaughtBoardTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        TaughtBoardTest::SetUp();

        // The up-down camera of type 3 on the Z axis of an extra-axis unit (fast, so that moves
        // take milliseconds).
        machine::resetExtraAxesForTest();
        camera::resetUpDownCamForTest();
        zUnit = std::make_unique<sim::SimExtraAxisUnit>(sim);
        zUnit->configureAxis(kZAxis, kExtraAxisKindZ);
        zUnit->setParameter(kZAxis, kAxisParamSpeed, 1'000'000);
        ePI04M_AddAxis(kExtraAxisKindZ, kZAxis);
        setHasUpDownCam(3);
        // The end of a board as the application's result display sees it.
        inspection::shellPort().showBoardEnd = [this](const inspection::BoardResult&) { note("board end"); };
        machine::calibrationPort().ResetTempCalibrate = [this] { note("ResetTempCalibrate"); };
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [this](long n) {
            note("SetTempCalibrate " + std::to_string(n));
        };
        commandRow.onPause = [] {};
        commandRow.onCommandJob = [] { return short(6); };
    }
    void TearDown() override {
        machine::resetExtraAxesForTest();
        camera::resetUpDownCamForTest();
        zUnit.reset();
        TaughtBoardTest::TearDown();
    }
    // A device event, after the height the up-down camera was raised to since the last one.
    void note(const std::string& event) {
        if (const long z = getCurrentMovePointZ(); z != noted) {
            devices.push_back("Z " + std::to_string(z));
            noted = z;
        }
        devices.push_back(event);
    }
    // One part per field, 1,000 stage units apart along rows of eight.
    OBJ** add(const std::string& name) {
        const SInt32 i = SInt32(names.size());
        OBJ** o =
            part(LongPoint{kBoardField.h - 2000 + 1000 * (i % 8), kBoardField.v + 2000 * (i / 8)}, place(0));
        names[o] = name;
        return o;
    }
    // Held back as the arming or a check leaves it: finished and deferred.
    static OBJ** held(OBJ** o) {
        (**o).inspected = 1;
        (**o).flags |= kDeferred;
        return o;
    }
    void program() {
        add("first");
        retry = add("retry");
        obj::set<UInt8>(held(add("Z focus")), kObjZFocusFlag, 1);
        obj::set<UInt8>(held(add("autofocus")), kObjZFocusFlag, 2);
        OBJ** block = add("block");
        (**block).blockNo = 1;
        (**block).blockFlags = kPendingBlock;
        OBJ** zBlock = add("Z-focus block");
        (**zBlock).blockNo = 2;
        (**zBlock).blockFlags = kPendingBlock;
        obj::set<UInt8>(zBlock, kObjZFocusOrder, 1);
        (**held(add("setup 6"))).gainSet = 6;
        (**held(add("setup 3"))).gainSet = 3;
        auto brevander = [&](const std::string& name, short blockNo, SInt32 z, SInt16 gainSet) {
            OBJ** o = held(add(name));
            (**o).blockNo = blockNo;
            (**o).blockFlags = kBrevander | kWaitingZ;
            (**o).zMovePoint = z;
            (**o).gainSet = gainSet;
            ++gBrevanderBlockCount;
        };
        brevander("Brevander block 3", 3, 500, 0);
        brevander("Brevander block 4", 4, 700, 0);
        brevander("Brevander setup 2", 3, 500, 2);
        // An area (solder) object found NG and held back: the area re-check at the end of the
        // board takes it up again and hides the ordinary objects for its pass.
        OBJ** area = held(add("area re-check"));
        (**area).kind = kKindSOLD;
        (**area).flags |= kObjFlagNG;
        teach();
        // The repeat object's part is missing at its first capture only.
        showBoard({retry});
    }
    // Ticks until the board ends; notes the parts each tick judged. The repeat object's part is
    // back on the board once it was found missing.
    int runToEnd(int limit = 30) {
        int n = 0;
        while (n < limit) {
            ++n;
            std::vector<std::pair<OBJ**, int>> before;
            for (OBJ** o = getHeadObj(); o; o = obj::next(o)) before.emplace_back(o, judgements(o));
            const bool goesOn = checkingObj(nullptr, 6);
            ticks.emplace_back();
            for (auto [o, judgedBefore] : before)
                if (judgements(o) != judgedBefore) ticks.back().push_back(names[o]);
            if (!judgedRetry && isNG(retry)) {
                judgedRetry = true;
                showBoard();
            }
            if (!goesOn || std::count(devices.begin(), devices.end(), "board end") != 0) break;
        }
        return n;
    }

    hooks::Hooks<inspection::ShellPort>::Scoped runShellScope;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventsScope;
    hooks::Hooks<machine::ShellHooks>::Scoped uiShellScope;
    hooks::Hooks<ui::AlertServices>::Scoped alertScope;
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    ScopedValue<SInt32> brevanderRun{gBrevanderblockRunCount, 0};
    ScopedValue<SInt32> brevanderCount{gBrevanderBlockCount, 0};
    ScopedValue<SInt32> gainIndex{gFwGainIndex, 0};
    ScopedValue<SInt32> zCount{gzFocusCount, 1};
    ScopedValue<SInt32> afCount{gzAutoFocusCount, 1};
    ScopedValue<SInt16> tries{gTryCount, 1};
    ScopedValue<SInt16> retrying{gNowReTry, 0};
    ScopedValue<SInt32> loops{gLoopCapture, 0};
    ScopedValue<SInt32> areaTries{gTryCountForAreaCheck, 1};
    ScopedValue<SInt32> tempTries{gTryTempCount, 0};
    ScopedValue<long> pendProm{gPendProm, 0};
    ScopedValue<SInt32> hiSpeed{myConfig[kConfigHiSpeed], 0};
    ScopedValue<SInt32> tour{myConfig[kConfigShortestTour], 0};
    ScopedValue<SInt32> retrySetting{myConfig[41], 1};

    std::map<OBJ**, std::string> names;
    OBJ** retry = nullptr;
    bool judgedRetry = false;
    std::vector<std::vector<std::string>> ticks;
    std::vector<std::string> devices;
    static constexpr int kZAxis = 1;
    std::unique_ptr<sim::SimExtraAxisUnit> zUnit;
    long noted = 0;
};

TEST_F(QueueOrderSimTest, EachQueueStepReopensItsObjectsForTheNextTickInTheQueuesOrder) {
    program();
    runToEnd();
    std::vector<std::string> judged;
    for (const auto& t : ticks) {
        EXPECT_LE(t.size(), 1u) << "one field per tick";
        if (!t.empty()) judged.push_back(t.front());
    }
    const std::vector<std::string> expected{"first",
                                            "retry",
                                            "Z focus",
                                            "autofocus",
                                            "block",
                                            "Z-focus block",
                                            "retry",
                                            "setup 3",
                                            "setup 6",
                                            "Brevander block 3",
                                            "Brevander block 4",
                                            "Brevander setup 2",
                                            "area re-check",
                                            "area re-check"};
    // The area object, still NG after its pass, is taken once more: the camera-setup steps the area
    // pass restarts load the retry count again.
    EXPECT_EQ(judged, expected);
    // Up to the area re-check every tick judged a field: no queue step took a tick of its own.
    // Its pass hides the rest of the board, so what the restarted steps re-open there is never
    // walked again.
    ASSERT_GE(ticks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ticks[i].size(), 1u) << i;
    EXPECT_EQ(std::count(devices.begin(), devices.end(), "board end"), 1);
    EXPECT_EQ(devices.back(), "board end");
    // The devices the steps drive, in order: the setups' calibrations, each Brevander block at its
    // own height, then the Brevander-block object's setup.
    std::vector<std::string> driven;
    for (const auto& d : devices) {
        if (d == "board end") break;
        if (!d.starts_with("ResetTempCalibrate")) driven.push_back(d);
    }
    const std::vector<std::string> expectedDriven{"SetTempCalibrate 3", "SetTempCalibrate 6", "Z 500",
                                                  "Z 700", "SetTempCalibrate 2"};
    ASSERT_GE(driven.size(), expectedDriven.size());
    EXPECT_EQ(std::vector<std::string>(driven.begin(), driven.begin() + long(expectedDriven.size())),
              expectedDriven);
}

// With a type-3 up-down camera the Brevander blocks run one per step, the camera raised to the
// height of the block's first object but never lowered for a block below it.
TEST_F(QueueOrderSimTest, BrevanderBlocksOfATypeThreeCameraOnePerStepAtTheirHeights) {
    auto block = [&](const std::string& name, short blockNo, SInt32 z, SInt16 gainSet) {
        OBJ** o = held(add(name));
        (**o).blockNo = blockNo;
        (**o).blockFlags = kBrevander | kWaitingZ;
        (**o).zMovePoint = z;
        (**o).gainSet = gainSet;
        return o;
    };
    OBJ** a1 = block("a1", 1, 300, 0);
    OBJ** a2 = block("a2", 1, 300, 0);
    OBJ** b1 = block("b1", 2, 0, 0);
    OBJ** withSetup = block("with setup", 2, 0, 4);
    gBrevanderBlockCount = 3;

    long n = 0;
    popBrevanderBlock(&n, 1);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(!(**a1).inspected && !(**a2).inspected);
    EXPECT_TRUE((**b1).inspected);
    EXPECT_EQ(gBrevanderBlockCount, 1);
    EXPECT_EQ((**a1).blockFlags & kWaitingZ, 0);
    EXPECT_EQ(getCurrentMovePointZ(), 300);

    n = 0;
    popBrevanderBlock(&n, 1);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE((**b1).inspected);
    EXPECT_TRUE((**withSetup).inspected) << "it waits for its camera setup";
    EXPECT_EQ(gBrevanderBlockCount, 0);
    EXPECT_EQ(getCurrentMovePointZ(), 300) << "a block below the present height is not moved to";

    n = 0;
    popBrevanderBlock(&n, 1);
    EXPECT_EQ(n, 0);
}

} // namespace
} // namespace q7n::test::queue_sim
