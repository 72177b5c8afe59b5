// What the machine layer registers at start-up reaches the layers below it.
#include <gtest/gtest.h>

#include "files/file_hooks.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/machine_registration.h"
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

} // namespace
} // namespace q7n::test
