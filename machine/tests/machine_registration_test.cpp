// What the machine layer registers at start-up reaches the layers below it.
#include <gtest/gtest.h>

#include "files/file_hooks.h"
#include "machine/controller_flags.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/machine_registration.h"
#include "machine/pcb_sensor.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/toolbox/memory.h"
#include "ui/services/machine_services.h"

namespace q7n::test {
namespace {

TEST(MachineRegistrationTest, LoaderTypeAndCommandsAnswerFromTheMachine) {
    hooks::Hooks<files::MachineFileHooks>::Scoped files;
    hooks::Hooks<services::MachineServices>::Scoped services;
    const SInt32 savedType = gVelkoraInlineType;
    const long savedCont = gContType;
    machine::registerServices();
    auto& f = hooks::Hooks<files::MachineFileHooks>::get();
    auto& s = services::machineServices();
    EXPECT_TRUE(f.inlineLoaderType.isSet());
    EXPECT_TRUE(s.sendToRobot.isSet());
    s.SetVelkoraInlineType(0x823);
    EXPECT_EQ(f.inlineLoaderType(), 0x823);
    EXPECT_EQ(s.GetVelkoraInlineType(), 0x823);
    gContType = 4; // nothing may be sent: the services say so instead of writing
    EXPECT_EQ(f.controllerType(), 4);
    EXPECT_FALSE(s.sendDatas("VER\r\n"));
    gVelkoraInlineType = savedType;
    gContType = savedCont;
}

TEST(MachineRegistrationTest, IdentificationLevelsAndSideLedReachTheirBags) {
    hooks::Hooks<files::CameraFileHooks>::Scoped camera;
    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    hooks::Hooks<services::MachineServices>::Scoped services;
    const long savedCont = gContType;
    Handle savedPrefs = gPreH;
    gPreH = NewHandleClear(kPrefersSize);
    machine::registerServices();
    auto& s = services::machineServices();
    // The stored restrain level 0 reads as its default through the program files' bag.
    EXPECT_EQ(hooks::Hooks<files::CameraFileHooks>::get().getDOALSysRestrainLevel(), 100);
    EXPECT_EQ(prefs::read<SInt32>(kPrefDOALSysRestrainLevel), 100);
    // No axis index 4 exists: nothing is asked, no limit is known.
    EXPECT_EQ(hooks::Hooks<model::SettingsHooks>::get().readMMCBMoveLimit(4), 0);
    s.setControlerType(-1);
    EXPECT_EQ(gContType, -1);
    EXPECT_EQ(s.getControlerType(), -1) << "known: nothing is sent";
    EXPECT_EQ(s.SIDE_WLED_ON(), 0);
    DisposeHandle(gPreH);
    gPreH = savedPrefs;
    gContType = savedCont;
}

TEST(MachineRegistrationTest, SensorAndOutputsAnswerFromTheMachine) {
    hooks::Hooks<services::MachineServices>::Scoped services;
    const SInt32 savedSensor = gMMCBHasPCBCheckSensor;
    const SInt32 savedState = gPCBCheckSensorOn;
    machine::registerServices();
    auto& s = services::machineServices();
    for (bool set : {s.OpenDoor.isSet(),
                     s.CloseDoor.isSet(),
                     s.setCloseDoorAllowed.isSet(),
                     s.sensor_I.isSet(),
                     s.InspectionFinish.isSet(),
                     s.SetPCBSensor.isSet(),
                     s.DetectPCB.isSet(),
                     s.PCBSensor_ShowPCBInspectionStartMessage.isSet(),
                     s.PCBSensor_PushedStartButton.isSet(),
                     s.PCBCheckAvailable.isSet(),
                     s.PCBSensor_IsWaitingInspection.isSet(),
                     s.PatrolLightBuzzerON.isSet(),
                     s.PatrolLightBuzzerOFF.isSet(),
                     s.signTower.isSet(),
                     s.MMCBReadySignal.isSet(),
                     s.MMCBErrorSignal.isSet(),
                     s.isEmergencyStopFromSerial.isSet(),
                     s.isSafetyStopFromSerial.isSet(),
                     s.isSafetyAreaSensorOn.isSet(),
                     s.moveLoaderWidth.isSet(),
                     s.ClearLastLoaderWidthMem.isSet()})
        EXPECT_TRUE(set);
    // A board with the sensor: the letter reaches the machine's state (the slot's own answer is 0).
    gMMCBHasPCBCheckSensor = 1;
    gPCBCheckSensorOn = 0;
    EXPECT_EQ(s.DetectPCB('A'), 3);
    EXPECT_FALSE(s.PCBCheckAvailable(false));
    gMMCBHasPCBCheckSensor = savedSensor;
    gPCBCheckSensorOn = savedState;
}

TEST(MachineRegistrationTest, InlineDefaultsAndScreenOverReachTheSettings) {
    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    hooks::Hooks<services::MachineServices>::Scoped services;
    Handle savedPrefs = gPreH;
    gPreH = NewHandleClear(kPrefersSize);
    const UInt8 savedOver = gAllowTeliScreenOver;
    machine::registerServices();
    auto& h = hooks::Hooks<model::SettingsHooks>::get();
    h.initVelkoraInlineParam();
    EXPECT_EQ(prefs::read<SInt32>(1262), 15000);
    EXPECT_EQ(prefs::read<SInt32>(1322), 4200);
    h.setAllowTeliScreenOver(false);
    EXPECT_EQ(gAllowTeliScreenOver, 0);
    h.setAllowTeliScreenOver(true);
    EXPECT_EQ(gAllowTeliScreenOver, 1);
    EXPECT_TRUE(services::machineServices().WriteEncoderCommand.isSet());
    EXPECT_TRUE(services::machineServices().SetCameraOffsetWithReading.isSet());
    gAllowTeliScreenOver = savedOver;
    DisposeHandle(gPreH);
    gPreH = savedPrefs;
}

} // namespace
} // namespace q7n::test
