// What the machine layer registers at start-up reaches the layers below it.
#include <gtest/gtest.h>

#include "files/file_hooks.h"
#include "machine/controller_flags.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/machine_registration.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/toolbox/memory.h"

namespace q7n::test {
namespace {

// Both values are set after registration, so the hooks pass only if they read the globals when
// called rather than keep what was there when they were registered. The globals are saved first
// and put back by hand.
TEST(MachineRegistrationTest, LoaderTypeAndControllerTypeAnswerFromTheMachine) {
    hooks::Hooks<files::MachineFileHooks>::Scoped files;
    const SInt32 savedType = gVelkoraInlineType;
    const long savedCont = gContType;
    machine::registerServices();
    auto& f = hooks::Hooks<files::MachineFileHooks>::get();
    EXPECT_TRUE(f.inlineLoaderType.isSet());
    SetVelkoraInlineType(0x823);
    EXPECT_EQ(f.inlineLoaderType(), 0x823);
    gContType = 4;
    EXPECT_EQ(f.controllerType(), 4);
    gVelkoraInlineType = savedType;
    gContType = savedCont;
}

TEST(MachineRegistrationTest, MoveLimitsReachTheSettingsBag) {
    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    Handle savedPrefs = gPreH;
    gPreH = NewHandleClear(kPrefersSize);
    machine::registerServices();
    // No axis index 4 exists: nothing is asked, no limit is known.
    EXPECT_EQ(hooks::Hooks<model::SettingsHooks>::get().readMMCBMoveLimit(4), 0);
    // The test's own record is disposed of while gPreH still refers to it; restoring first would
    // dispose of the saved one instead.
    DisposeHandle(gPreH);
    gPreH = savedPrefs;
}

TEST(MachineRegistrationTest, InlineDefaultsAndScreenOverReachTheSettings) {
    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    Handle savedPrefs = gPreH;
    // A zero-filled record, so the 15000 and 4200 found later can only have been written after
    // this point.
    gPreH = NewHandleClear(kPrefersSize);
    const UInt8 savedOver = gAllowTeliScreenOver;
    machine::registerServices();
    auto& h = hooks::Hooks<model::SettingsHooks>::get();
    h.initVelkoraInlineParam();
    EXPECT_EQ(prefs::read<SInt32>(1262), 15000);
    EXPECT_EQ(prefs::read<SInt32>(1322), 4200);
    // Both settings are tried, so whichever value the flag had before, at least one call has to
    // change it.
    h.setAllowTeliScreenOver(false);
    EXPECT_EQ(gAllowTeliScreenOver, 0);
    h.setAllowTeliScreenOver(true);
    EXPECT_EQ(gAllowTeliScreenOver, 1);
    gAllowTeliScreenOver = savedOver;
    DisposeHandle(gPreH);
    gPreH = savedPrefs;
}

} // namespace
} // namespace q7n::test
