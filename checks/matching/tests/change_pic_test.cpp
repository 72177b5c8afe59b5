// The change-picture entry points: the panel's answer as the run reads it, and the defaults the
// preference upgrade writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/matching/boardview_port.h"
#include "checks/matching/change_pic.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"

namespace {

// Panel answers follow one global open flag, progress goes through a replaceable board-view port,
// and a settings upgrade fills ten preference words. Each test opens a hook scope, then installs
// or registers what it needs, and only then calls the entry point. That order matters because the
// port is consulted at call time: the same progress call does nothing before its hook is set and
// reports once it is.
TEST(ChangePicClass, AnswersFARPOnlyWhileTheRepositionPanelIsOpen) {
    q7n::hooks::Hooks<q7n::matching::BoardViewPort>::Scoped scope;
    q7n::test::ScopedValue open(q7n::matching::gFullAutoRePosOpen, false);
    int opened = 0;
    q7n::matching::boardViewPort().Open_FullAutoRePos = [&] {
        ++opened;
        // Opening sets the very flag the answers are read from, so the last check below sees the
        // effect of the menu call and not a value left by the loop, which ends closed.
        open.set(true);
    };
    struct Case {
        bool open;
        UInt32 answer;
    };
    // Closed, open, closed again: the third case shows that the answer drops back to 0 with the
    // flag and is not latched.
    for (const Case& c : {Case{false, 0}, Case{true, 0x46415250}, Case{false, 0}}) {
        open.set(c.open);
        EXPECT_EQ(GetCChangePicClass(), c.answer) << c.open;
        EXPECT_EQ(IsTRenewPositionAll(), c.answer) << c.open;
        EXPECT_EQ(IsChangePicClass(), 0u) << c.open;
    }
    // The edit menu opens the panel; from then on the run sees it open.
    OpenCChangePicClass(1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(IsTRenewPositionAll(), q7n::matching::kChangePicFullAutoRePos);
}

TEST(ChangePicClass, WithoutABoardViewThePanelIsClosedAndProgressGoesNowhere) {
    q7n::hooks::Hooks<q7n::matching::BoardViewPort>::Scoped scope;
    EXPECT_EQ(GetCChangePicClass(), 0u);
    DrawProgress_FullAutoRePos(1, 2, nullptr); // no panel, no message: nothing happens
    std::vector<std::string> shown;
    q7n::matching::boardViewPort()._DrawProgress_FullAutoRePos = [&](int done, int total,
                                                                     const char* message) {
        shown.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + message);
    };
    DrawProgress_FullAutoRePos(3, 7, nullptr);
    DrawProgress_FullAutoRePos(7, 7, "setup 2");
    // The null message of the 3/7 call arrives as empty text, leaving just the trailing space. The
    // hook appends the message to a string, which a null pointer would break.
    EXPECT_EQ(shown, (std::vector<std::string>{"3/7 ", "7/7 setup 2"}));
}

TEST(IniChangePicSys, ASettingsUpgradeFromVersion7WritesTheTenDefaults) {
    q7n::hooks::Hooks<q7n::model::SettingsHooks>::Scoped scope;
    q7n::matching::registerChangePicDefaults();
    Handle saved = gPreH;
    gPreH = NewHandleClear(long(kPrefersSize));
    ASSERT_NE(gPreH, nullptr);
    // The words hold junk beforehand, so that only the upgrade can have written the defaults.
    for (std::size_t at = kPrefChangePic0; at <= kPrefChangePic9; at += 4) q7n::prefs::write<SInt32>(at, -7);
    q7n::prefs::write<SInt32>(kPrefSettingsVersion, 7);
    updateSysConVersion();
    const std::size_t at[] = {kPrefChangePic0, kPrefChangePic1, kPrefChangePic2, kPrefChangePic3,
                              kPrefChangePic4, kPrefChangePic5, kPrefChangePic6, kPrefChangePic7,
                              kPrefChangePic8, kPrefChangePic9};
    // The closing zeros prove something only because the words held -7; in a freshly cleared
    // handle they would read 0 without any upgrade.
    const SInt32 expected[] = {50, 50, 50, 200, 90, 1, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(q7n::prefs::read<SInt32>(at[i]), expected[i]) << at[i];
    EXPECT_GT(q7n::prefs::read<SInt32>(kPrefSettingsVersion), 7);
    DisposeHandle(gPreH);
    gPreH = saved;
}

} // namespace
