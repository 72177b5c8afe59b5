// What the machine layer registers at start-up reaches the layers below it.
#include <gtest/gtest.h>

#include "files/file_hooks.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/machine_registration.h"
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

} // namespace
} // namespace q7n::test
