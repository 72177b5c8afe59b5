// Window titles, control idle time and the beep through the hooks of the higher layers.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/base/pascal_strings.h"
#include "platform/toolbox/idle_wrappers.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/window_toolkit.h"

namespace {

// Checks the window title, control idling, idle sleep and beep wrappers, with hooks that record
// what reaches them in place of real higher layers. RecordingToolkit holds a hook scope while its
// own functions are installed, so tests that make none run against the bare defaults. The
// idle-sleep count and the hooks are shared by the process, so tests compare with a starting count
// or limit their hooks to a scope.
class RecordingToolkit {
public:
    RecordingToolkit() {
        auto& toolkit = q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get();
        // The functions keep a pointer to this object, so it must stay at its address while they
        // are installed.
        toolkit.setWindowTitle = [this](WindowRef, std::string_view t) { title = std::string(t); };
        toolkit.windowTitle = [this](WindowRef) { return title; };
        toolkit.idleControls = [this](WindowRef w) { idled.push_back(w); };
    }
    std::string title;
    std::vector<WindowRef> idled;

private:
    // Being the last member, it is destroyed first, while the title and the list that the hooks
    // use still exist.
    q7n::hooks::Hooks<q7n::WindowToolkitHooks>::Scoped restore_;
};

WindowRef someWindow() {
    // A made-up, non-null value: the hooks in these tests only store or compare it, and it must
    // not be dereferenced.
    return reinterpret_cast<WindowRef>(0x1000);
}

TEST(WindowToolkit, WithoutAToolkitTitlesAreEmptyAndSettingDoesNothing) {
    Str255 t{};
    q7n::toPascal("ignored", t);
    xSetWTitle(someWindow(), t);
    Str255 out;
    // A length of 9 is put in first, so the 0 found below proves that the call wrote it.
    out[0] = 9;
    xGetWTitle(someWindow(), out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(getWindowTitleWithPascalString(someWindow(), out), 0);
    xIdleControls(someWindow()); // nothing to reach, nothing happens
}

TEST(WindowToolkit, TitlesPassThroughTheToolkit) {
    RecordingToolkit toolkit;
    Str255 t{};
    q7n::toPascal("Program \xE3\x81\x82", t);
    xSetWTitle(someWindow(), t);
    EXPECT_EQ(toolkit.title, "Program \xE3\x81\x82");
    // The bytes travel as a C string: a NUL ends the title.
    const unsigned char withNul[] = {5, 'a', 'b', 0, 'c', 'd'};
    // The length byte says 5, yet only the two bytes before the NUL arrive.
    setWindowTitleWithPascalString(someWindow(), withNul);
    EXPECT_EQ(toolkit.title, "ab");

    // Reading cuts to 255 bytes without splitting a character.
    toolkit.title = std::string(254, 'w') + "\xE3\x81\x82";
    Str255 out{};
    // The title has 257 bytes. A plain cut at 255 would keep one byte of the last three-byte
    // character, so the whole character goes and 254 remain.
    EXPECT_EQ(getWindowTitleWithPascalString(someWindow(), out), 254);
    xGetWTitle(someWindow(), out);
    EXPECT_EQ(q7n::fromPascal(out), std::string(254, 'w'));

    xIdleControls(someWindow());
    ASSERT_EQ(toolkit.idled.size(), 1u);
    EXPECT_EQ(toolkit.idled[0], someWindow());
}

TEST(IdleSleep, DisablesAreCountedAndNeverGoNegative) {
    // Other tests in the process may have changed the count, so the checks are relative to where
    // it stands now.
    const int base = q7n::idleSleepDisableCount();
    xDisableIdle();
    xDisableIdle();
    EXPECT_EQ(q7n::idleSleepDisableCount(), base + 2);
    xEnableIdle();
    xEnableIdle();
    EXPECT_EQ(q7n::idleSleepDisableCount(), base);
    // These are three more enables than the count allows; the extra ones must stop at 0.
    for (int i = 0; i < base + 3; ++i) xEnableIdle();
    EXPECT_EQ(q7n::idleSleepDisableCount(), 0);
}

TEST(Sound, BeepReachesThePlayerOnlyWhenOneIsRegistered) {
    int plays = 0;
    xSysBeep(1); // headless: silent
    {
        // The scope has to exist before the hook is set, so that leaving the block removes the
        // function, which refers to the local counter.
        q7n::hooks::Hooks<q7n::SoundHooks>::Scoped player;
        q7n::hooks::Hooks<q7n::SoundHooks>::get().playAlertSound = [&plays] { ++plays; };
        xSysBeep(30);
    }
    xSysBeep(1);
    EXPECT_EQ(plays, 1);
}

} // namespace
