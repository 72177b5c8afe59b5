// What the application answers to the machine layer's questions upward, and the machine's and the
// calibration's answers it gives to the shell's service bags.
#include <gtest/gtest.h>

#include <vector>

#include "app/ports_machine.h"
#include "calibration/fw_modes.h"
#include "camera/tests/camera_fixture.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run_state.h"
#include "machine/aging_test.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/machine_registration.h"
#include "machine/pcb_sensor.h"
#include "machine/run_port.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Every bag the application's machine registration fills, put back at the end of a test.
struct ScopedMachineBags {
    hooks::Hooks<machine::CameraKindHooks>::Scoped camera;
    hooks::Hooks<machine::ShellHooks>::Scoped shell;
    hooks::Hooks<machine::RunPort>::Scoped run;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibration;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped autoAdjust;
};

// Each test starts from a zeroed preferences block and freshly registered ports. The bags are
// saved when the fixture object is built, before SetUp registers anything, and put back when it is
// destroyed, after TearDown.
class MachinePorts : public ::testing::Test {
protected:
    void SetUp() override {
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        app::registerMachinePorts();
    }
    void TearDown() override {
        // gPreH still holds the fixture's own block here. Restoring the saved handle first would
        // dispose that one and leak this block.
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
    }

    ScopedMachineBags bags;
    Handle savedPrefs = nullptr;
};

TEST_F(MachinePorts, EverySlotWithABuiltOwnerIsFilled) {
    auto& cam = hooks::Hooks<machine::CameraKindHooks>::get();
    auto& sh = hooks::Hooks<machine::ShellHooks>::get();
    auto& r = machine::runPort();
    auto& adjust = machine::autoAdjustHooks();
    // The slots have different call signatures, so they are gathered through their common base.
    // The bags are held by reference, so these are the addresses of the registered slots and not
    // of copies.
    const std::vector<const hooks::SlotBase*> filled = {
        &cam.doSGUnPause,     &cam.stageArrived,     &cam.getHasUpDownCam,
        &cam.setPosUpDownCam, &cam.SwitchWorld,      &cam.IsSideWLEDSimultaneousLighting,
        &sh.disableMenu,      &r.hasMarkingUnit,     &r.setHasMarkingUnit,
        &r.canFlushWorld,     &r.setContRun,         &r.inspectBreak,
        &r.clearFinshed,      &adjust.moveAndCaptre, &adjust.GetTargetWorld,
        &adjust.ClearOffsets,
    };
    // EXPECT lets the loop go on, so one run names every empty slot.
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
}

TEST_F(MachinePorts, TheMarkingFlagAndTheRunInterlockAreTheRunsOwn) {
    // The marking flag lies outside the saved bags, so the test keeps it and restores it by hand.
    const SInt16 savedMarking = ::hasMarkingUnit();
    auto& r = machine::runPort();
    // A setter that did nothing would leave one fixed value, which could match at most one of 2, 1
    // and 0.
    for (long kind : {2L, 1L, 0L}) {
        r.setHasMarkingUnit(kind);
        EXPECT_EQ(::hasMarkingUnit(), kind);
        EXPECT_EQ(r.hasMarkingUnit(), kind);
    }
    ::setHasMarkingUnit(savedMarking);
    // Starting at 3 makes the final 0 proof that the slot reached the global of the same name.
    ScopedValue interlock(clearFinshed, SInt32(3));
    r.clearFinshed();
    EXPECT_EQ(clearFinshed, 0);
}

} // namespace
} // namespace q7n::test
