// The deferred queues on the simulated controller board: a generated program whose objects wait,
// as an armed board leaves them, for the Z focus, the autofocus, a pending block, a Z-focus block,
// a repeat, camera setups 3 and 6, two Brevander blocks (a type-3 up-down camera: one block per
// step), a Brevander-block object with camera setup 2, and the area re-check. The real step
// machine, field order, stage moves and queue steps run; the judgement, the board view's block
// list and the devices the machine lacks are recording doubles. Shown: one queue step per tick,
// each re-opened object judged on the next tick, in the queues' order, then the end once.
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
#include "inspection/judge/dispatch.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/run_state.h"
#include "inspection/run/run_steps.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/model.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/system/memory_budget.h"
#include "platform/ui/alert_services.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::queue_sim {
namespace {

constexpr UInt32 kNG = 0x8;
constexpr UInt32 kDeferred = 0x800000;
constexpr SInt16 kPendingBlock = 0x2;
constexpr SInt16 kBrevander = 0x8;
constexpr SInt16 kWaitingZ = 0x10;

class QueueOrderSimTest : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();

        auto& h = inspection::runStepHooks();
        h.CheckFirstObject = [](OBJ**, WindowRef, GWorldPtr) { return static_cast<unsigned char>(2); };
        h.endOfInspects = [this](WindowRef) {
            devices.push_back("endOfInspects");
            return Boolean(false);
        };
        h.getNGObj = [](long* total, long* ng, double* average, unsigned char) {
            *total = *ng = 0;
            *average = 0;
            return 0L;
        };
        h.clearCellAid = [] {};
        h.enableSubAid = [](short) {};
        h.registSubAid = [this](short b) { devices.push_back("registSubAid " + std::to_string(b)); };
        h.viewMapLayer = []() -> CGContextRef { return nullptr; };
        h.redrawViewMapLayer = [] {};
        h.getCurrentMovePointZ = [] { return 0L; };
        h.moveUpDownCam = [this](long z) {
            devices.push_back("moveUpDownCam " + std::to_string(z));
            return UInt8(1);
        };
        inspection::judgeHooks().checkObjOneInWorld = [this](WindowRef, GWorldPtr, OBJ** o) {
            ticks.back().push_back(names[o]);
            // The repeat object is NG on its first judgement only.
            if (names[o] == "retry" && !judgedRetry) {
                judgedRetry = true;
                (**o).flags |= kNG;
            } else {
                (**o).flags &= ~kNG;
            }
            return Boolean(true);
        };
        // The field capture of the running application on the simulated camera.
        openFieldCamera();
        // The board view's pending blocks as it keeps them: exclusion bit 1 marks a block's objects
        // still to run; taking a block makes them walkable again. The plain block step takes
        // blocks without Z-focus order, the Z-focus block step the others.
        auto take = [this](bool zFocusOrder) -> OBJ** {
            for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
                if ((**o).blockNo == 0 || ((**o).blockFlags & 0x3) != kPendingBlock) continue;
                if (!zFocusOrder && obj::get<UInt8>(o, kObjZFocusOrder) != 0) continue;
                for (OBJ** m = getHeadObj(); m; m = obj::next(m))
                    if ((**m).blockNo == (**o).blockNo) (**m).blockFlags &= ~kPendingBlock;
                devices.push_back("take block " + std::to_string((**o).blockNo));
                return o;
            }
            return nullptr;
        };
        auto& view = inspection::boardViewPort();
        view.popBlock = [take] { return take(false); };
        view.popZFocusWithBlock = [take] { return take(true); };
        // The area re-check hides every object but the NG area object for the board's last pass.
        view.PushTempHideForNGAreaType = [this] {
            if (!areaObj || areaTaken) return 0L;
            areaTaken = true;
            for (OBJ** o = getHeadObj(); o; o = obj::next(o))
                if (o != areaObj) (**o).flags |= 1;
            (**areaObj).inspected = 0;
            return 1L;
        };
        machine::calibrationPort().ResetTempCalibrate = [this] { devices.push_back("ResetTempCalibrate"); };
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [this](long n) {
            devices.push_back("SetTempCalibrate " + std::to_string(n));
        };
        hooks::Hooks<ui::AlertServices>::get().activePauseButton = [] {};
        hooks::Hooks<machine::ShellHooks>::get().findCommandJob = [] { return short(6); };
    }
    // One object per field, 2,000 stage units apart along a row.
    OBJ** add(const std::string& name) {
        OBJ** o = newObj();
        const SInt32 i = SInt32(names.size());
        (**o).moveX = 2000 + 2000 * (i % 8);
        (**o).moveY = 2000 + 2000 * (i / 8);
        (**o).rect = Rect{0, 0, 8, 8};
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
        add("retry");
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
        areaObj = add("area re-check");
        (**areaObj).inspected = 1;
    }
    int runToEnd(int limit = 30) {
        int n = 0;
        while (n < limit) {
            ++n;
            ticks.emplace_back();
            if (!checkingObj(nullptr, 6)) break;
        }
        return n;
    }

    hooks::Hooks<inspection::RunStepHooks>::Scoped stepsScope;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScopePort;
    // The up-down camera whose Z-focus objects wait for the camera.
    ScopedValue<SInt32> upDownCamera{gHasUpDownCam, 3};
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
    OBJ** areaObj = nullptr;
    bool areaTaken = false;
    bool judgedRetry = false;
    std::vector<std::vector<std::string>> ticks;
    std::vector<std::string> devices;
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
                                            "area re-check"};
    EXPECT_EQ(judged, expected);
    // Up to the area re-check every tick judged a field: no queue step took a tick of its own.
    // Its pass hides the rest of the board, so what the restarted steps re-open there is never
    // walked again.
    ASSERT_GE(ticks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ticks[i].size(), 1u) << i;
    EXPECT_EQ(std::count(devices.begin(), devices.end(), "endOfInspects"), 1);
    EXPECT_EQ(devices.back(), "endOfInspects");
    // The devices and blocks the steps drive, in order: the pending block, the Z-focus block, the
    // setups' calibrations, each Brevander block at its own height with its block taken, then the
    // Brevander-block object's setup and block.
    std::vector<std::string> driven;
    for (const auto& d : devices) {
        if (d == "endOfInspects") break;
        if (!d.starts_with("registSubAid") && !d.starts_with("ResetTempCalibrate")) driven.push_back(d);
    }
    const std::vector<std::string> expectedDriven{
        "take block 1", "take block 2",      "SetTempCalibrate 3", "SetTempCalibrate 6", "moveUpDownCam 500",
        "take block 3", "moveUpDownCam 700", "take block 4",       "SetTempCalibrate 2", "take block 3"};
    ASSERT_GE(driven.size(), expectedDriven.size());
    EXPECT_EQ(std::vector<std::string>(driven.begin(), driven.begin() + long(expectedDriven.size())),
              expectedDriven);
}

} // namespace
} // namespace q7n::test::queue_sim
