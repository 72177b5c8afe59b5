// What the application answers to the machine layer's questions upward, and the machine's and the
// calibration's answers it gives to the shell's service bags.
#include <gtest/gtest.h>

#include <vector>

#include "app/ports_machine.h"
#include "calibration/fw_modes.h"
#include "camera/tests/camera_fixture.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/run_state.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/pcb_sensor.h"
#include "machine/run_port.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "ui/services/calibration_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/machine_services.h"

namespace q7n::test {
namespace {

// Every bag the application's machine registration fills, put back at the end of a test.
struct ScopedMachineBags {
    hooks::Hooks<machine::CameraKindHooks>::Scoped camera;
    hooks::Hooks<machine::ShellHooks>::Scoped shell;
    hooks::Hooks<machine::RunPort>::Scoped run;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibration;
    hooks::Hooks<services::MachineServices>::Scoped machineServices;
    hooks::Hooks<services::CalibrationServices>::Scoped calibrationServices;
};

class MachinePorts : public ::testing::Test {
protected:
    void SetUp() override {
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        app::registerMachinePorts();
    }
    void TearDown() override {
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
    const std::vector<const hooks::SlotBase*> filled = {
        &cam.doSGPause,
        &cam.doSGUnPause,
        &cam.FWPtpWait,
        &cam.getHasUpDownCam,
        &cam.setPosUpDownCam,
        &cam.SwitchWorld,
        &cam.IsSideWLEDSimultaneousLighting,
        &sh.disableMenu,
        &r.hasMarkingUnit,
        &r.setHasMarkingUnit,
        &r.aidPosoition,
        &r.aidDistortion,
        &r.UnAidDistortion,
        &r.canFlushWorld,
        &r.clearFinsh,
        &r.setContRun,
        &r.inspectBreak,
        &r.clearFinshed,
        &services::calibrationServices().choiceFWModes,
    };
    for (const hooks::SlotBase* slot : filled) EXPECT_TRUE(slot->isSet()) << slot->name();
    // The aging run and the temporary calibration belong to tools not built yet.
    EXPECT_FALSE(sh.gAgingRunning.isSet());
    EXPECT_FALSE(machine::calibrationPort().ResetTempCalibrate.isSet());
}

TEST_F(MachinePorts, TheMarkingFlagAndTheRunInterlockAreTheRunsOwn) {
    const SInt16 savedMarking = ::hasMarkingUnit();
    auto& r = machine::runPort();
    for (long kind : {2L, 1L, 0L}) {
        r.setHasMarkingUnit(kind);
        EXPECT_EQ(::hasMarkingUnit(), kind);
        EXPECT_EQ(r.hasMarkingUnit(), kind);
    }
    ::setHasMarkingUnit(savedMarking);
    ScopedValue interlock(clearFinshed, SInt32(3));
    r.clearFinshed();
    EXPECT_EQ(clearFinshed, 0);
}

TEST_F(MachinePorts, LoaderTypeAndCommandsAnswerFromTheMachine) {
    const SInt32 savedType = gVelkoraInlineType;
    const long savedCont = gContType;
    auto& s = services::machineServices();
    EXPECT_TRUE(s.sendToRobot.isSet());
    s.SetVelkoraInlineType(0x823);
    EXPECT_EQ(gVelkoraInlineType, 0x823);
    EXPECT_EQ(s.GetVelkoraInlineType(), 0x823);
    gContType = 4; // nothing may be sent: the services say so instead of writing
    EXPECT_FALSE(s.sendDatas("VER\r\n"));
    s.setControlerType(-1);
    EXPECT_EQ(gContType, -1);
    EXPECT_EQ(s.getControlerType(), -1) << "known: nothing is sent";
    EXPECT_EQ(s.SIDE_WLED_ON(), 0);
    gVelkoraInlineType = savedType;
    gContType = savedCont;
}

TEST_F(MachinePorts, SensorAndOutputsAnswerFromTheMachine) {
    const SInt32 savedSensor = gMMCBHasPCBCheckSensor;
    const SInt32 savedState = gPCBCheckSensorOn;
    auto& s = services::machineServices();
    for (const hooks::SlotBase* slot : std::vector<const hooks::SlotBase*>{
             &s.OpenDoor,
             &s.CloseDoor,
             &s.setCloseDoorAllowed,
             &s.sensor_I,
             &s.InspectionFinish,
             &s.SetPCBSensor,
             &s.DetectPCB,
             &s.PCBSensor_ShowPCBInspectionStartMessage,
             &s.PCBSensor_PushedStartButton,
             &s.PCBCheckAvailable,
             &s.PCBSensor_IsWaitingInspection,
             &s.PatrolLightBuzzerON,
             &s.PatrolLightBuzzerOFF,
             &s.signTower,
             &s.MMCBReadySignal,
             &s.MMCBErrorSignal,
             &s.isEmergencyStopFromSerial,
             &s.isSafetyStopFromSerial,
             &s.isSafetyAreaSensorOn,
             &s.moveLoaderWidth,
             &s.ClearLastLoaderWidthMem,
             &s.WriteEncoderCommand,
             &s.SetCameraOffsetWithReading,
         })
        EXPECT_TRUE(slot->isSet()) << slot->name();
    // A board with the sensor: the letter reaches the machine's state (the slot's own answer is 0).
    gMMCBHasPCBCheckSensor = 1;
    gPCBCheckSensorOn = 0;
    EXPECT_EQ(s.DetectPCB('A'), 3);
    EXPECT_FALSE(s.PCBCheckAvailable(false));
    gMMCBHasPCBCheckSensor = savedSensor;
    gPCBCheckSensorOn = savedState;
}

// The FireWire camera's mode choice reaches the calibration's own function.
class MachinePortsCamera : public CameraTest {
protected:
    ScopedMachineBags bags;
};

TEST_F(MachinePortsCamera, TheCameraReachesTheChoiceThroughTheServices) {
    gVideo = &video;
    FWCameraParamStruct record{};
    record.frameCount = 3;
    fake->record = record;
    EXPECT_EQ(services::calibrationServices().choiceFWModes(fake), 0);
    app::registerMachinePorts();
    fake->registers[0x100] = 0x20000000u;
    EXPECT_EQ(services::calibrationServices().choiceFWModes(fake), 4);
}

} // namespace
} // namespace q7n::test
