// The camera setting templates window offscreen, driven from inside its own modal run as the user
// drives it: rows chosen, values, side lamps and names edited, OK or Cancel pressed; what the
// caller gets back and what the configuration table keeps afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calibration/panels/calibration_panels_registration.h"
#include "calibration/panels/temp_calib_vuzo.h"
#include "calibration/temp_gain.h"
#include "camera/live_capture.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "inspection/run/run_arming.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using calibration::TempCalibVuzo;
using calibration::TempGain;

// Passed where the window offers OK; the viewer case passes kTempCalibViewerDialog instead.
constexpr short kObjectDialog = 197;

// Runs the window against a standard configuration and a zeroed preference block, and answers its
// cautions from the confirm flag. The globals it changes are put back afterwards, either in
// TearDown or by the ScopedValue members.
class TempCalibVuzoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        setStdConfig();
        gPreH = NewHandleClear(long(kPrefersSize));
        calibration::resetTempGainState();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            // Button 0 stands for agreeing and button 1 for declining. If the alert has too few
            // buttons for the chosen answer, the code is 1.
            const std::size_t answer = confirm ? 0 : 1;
            return panel.buttons.size() > answer ? panel.buttons[answer].code : 1;
        };
    }
    void TearDown() override {
        // The handle is nulled after disposal so that later code does not find a pointer to freed
        // memory in the global.
        DisposeHandle(gPreH);
        gPreH = nullptr;
        calibration::resetTempGainState();
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
    }

    // Opens the window for `index` and, once it shows, does what the user does in it.
    int run(int index, short dialog, std::function<void(TempCalibVuzo&)> user) {
        // The user's part has to be queued first, because Open_TempCalibVuzo blocks in its modal
        // run until the window is finished. The step returns false until the shared panel exists
        // and is visible.
        whenReady(qApp, [user = std::move(user)] {
            TempCalibVuzo* panel = calibration::sharedTempCalibVuzo();
            if (panel == nullptr || !panel->window()->isVisible()) return false;
            user(*panel);
            return true;
        });
        return calibration::Open_TempCalibVuzo(nullptr, index, dialog);
    }
    static void press(TempCalibVuzo& panel, int tag) {
        // A missing button is passed over without a failure, so a wrong tag here would leave the
        // modal run without the press meant to end it.
        if (auto* b = byTag<QPushButton>(panel.window(), tag)) b->click();
    }
    static void editSet(int n, std::function<void(TempGain&)> edit) {
        // The set is edited in a local copy and reaches the configuration table through
        // storeUserTempGain.
        TempGain s = calibration::userTempGain(n);
        edit(s);
        calibration::storeUserTempGain(n, s);
    }

    std::array<SInt32, kMyConfigWords> savedConfig{};
    std::vector<std::string> alerts;
    // Read at the moment an alert is raised, so a test may change it after SetUp.
    bool confirm = true;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    ScopedValue<SInt32> face{isRenewalWindowFace, 2};
    ScopedValue<SInt32> sideLamp{gHasSideLamp, 1};
    // Starts at a value other than 0, so that the reset to 0 that comes with a stored set can be
    // seen.
    ScopedValue<SInt32> runCount{gRunCount, 7};
    ScopedValue<SInt32> idleBlock{full_block_timer_idle, 0};
};

TEST_F(TempCalibVuzoTest, WhatOKAndCancelGiveBackAndStore) {
    struct Case {
        const char* what;
        SInt32 face;
        short dialog;
        int index;
        std::function<void(TempCalibVuzo&)> user;
        int result;
        // alerted tells whether a caution is expected, stored whether the configuration table must
        // differ afterwards.
        bool alerted, stored;
    };
    const Case cases[] = {
        {"set 3 opened, nothing changed, OK", 2, kObjectDialog, 3, [](TempCalibVuzo& p) { press(p, 1); }, 3,
         false, false},
        {"set 5 chosen and its gain raised, OK", 2, kObjectDialog, 3,
         [](TempCalibVuzo& p) {
             // The window was opened for set 3, but the result is the row chosen at OK, here 5.
             p.selectRow(5);
             p.editRow(5, "gain", 4);
             press(p, 1);
         },
         5, true, true},
        {"an edit cancelled", 2, kObjectDialog, 3,
         [](TempCalibVuzo& p) {
             p.editRow(3, "sharp", 6);
             press(p, 2);
         },
         -1, false, false},
        {"the viewer has no OK", 2, calibration::kTempCalibViewerDialog, 2,
         [](TempCalibVuzo& p) {
             // The hidden OK cannot be pressed by a user, so its action is sent directly. The
             // result -1 and the unchanged table show that it confirmed nothing, and Cancel then
             // ends the run.
             EXPECT_TRUE(byTag<QPushButton>(p.window(), 1)->isHidden());
             p.controlAction(1);
             press(p, 2);
         },
         -1, false, false},
        {"outside the SXGA face only shown", 0, kObjectDialog, 2,
         [](TempCalibVuzo& p) {
             // Clicking a disabled button does nothing in Qt, so the press on OK has no effect and
             // it takes the Cancel after it to close the window. The attempted gain edit must not
             // reach the table.
             EXPECT_FALSE(byTag<QPushButton>(p.window(), 1)->isEnabled());
             for (const calibration::TempCalibRow& r : p.rows()) EXPECT_EQ(r.active, 0);
             p.editRow(2, "gain", 9);
             press(p, 1);
             press(p, 2);
         },
         -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the standard table again, so the set stored by the second case
        // does not carry over into those after it.
        setStdConfig();
        alerts.clear();
        gRunCount = 7;
        face.set(c.face);
        // Set 5 is in use by objects' programs of earlier editing: its caution is asked anyway.
        const std::vector<std::uint8_t> before(config::bytes(), config::bytes() + kMyConfigSize);
        EXPECT_EQ(run(c.index, c.dialog, c.user), c.result);
        EXPECT_EQ(alerts.size(), c.alerted ? 1u : 0u);
        // The whole table is compared, not just the edited set, so a stray write to another entry
        // is noticed too.
        const bool changed = std::memcmp(before.data(), config::bytes(), kMyConfigSize) != 0;
        EXPECT_EQ(changed, c.stored);
        EXPECT_EQ(gRunCount, c.stored ? 0 : 7);
        EXPECT_EQ(calibration::GetUserTempGainNumber(), 0) << "closing records that no set is applied";
        EXPECT_EQ(full_block_timer_idle, 0);
    }
}

TEST_F(TempCalibVuzoTest, AConfirmedSetIsStoredMarkedInTheCamerasScale) {
    // The set is first stored with the scale mark of kind 4 while the camera is of kind 3, so a
    // confirmed edit has to replace the mark and not merely add one.
    ScopedValue<UInt8> kind3{isFWVideo, UInt8(3)};
    editSet(5, [](TempGain& s) {
        s.mygain = 4;
        s.mylightness = 900;
        s.flag = kTempGainScaleKind4;
    });
    EXPECT_EQ(run(3, kObjectDialog,
                  [](TempCalibVuzo& p) {
                      p.selectRow(5);
                      p.editRow(5, "gain", 1);
                      press(p, 1);
                  }),
              5);
    const TempGain s = calibration::userTempGain(5);
    // Compared for equality, which also proves that the kind 4 mark is gone. The earlier mygain of
    // 4 and mylightness of 900 are cleared to 0 along with it.
    EXPECT_EQ(s.flag, UInt32(kTempGainOwnValues | kTempGainStored | kTempGainScaleKind3));
    EXPECT_EQ(s.mygain, 0);
    EXPECT_EQ(s.mylightness, 0);
    // Without a camera's range the gain runs from 0 to 191: one step of the scale is 19 units.
    EXPECT_EQ(s.gain, 19);
}

TEST_F(TempCalibVuzoTest, ADeclinedCautionKeepsTheValuesButNotARename) {
    confirm = false;
    // Declining does not cancel the window: the result is still set 4. The changed satu value is
    // dropped, which the flag of 0 shows, while the new name is stored.
    EXPECT_EQ(run(4, kObjectDialog,
                  [](TempCalibVuzo& p) {
                      p.editRow(4, "satu", 3);
                      p.renameRow(4, QStringLiteral("Bright"));
                      press(p, 1);
                  }),
              4);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(calibration::userTempGain(4).flag, 0u);
    // Names are counted from 0 and sets from 1, so the name of set 4 is number 3.
    EXPECT_EQ(config::customSetName(3), "Bright");
}

TEST_F(TempCalibVuzoTest, ARenameAloneIsStoredWithoutACaution) {
    // The result is the set number, as for any OK, and the flag stays 0 because a name does not
    // count as values of its own.
    EXPECT_EQ(run(6, kObjectDialog,
                  [](TempCalibVuzo& p) {
                      p.renameRow(6, QStringLiteral("Dark pads"));
                      press(p, 1);
                  }),
              6);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(config::customSetName(5), "Dark pads");
    EXPECT_EQ(calibration::userTempGain(6).flag, 0u);
}

TEST_F(TempCalibVuzoTest, SideLampTwoIsStoredAsTheLampWithTheMainLightOff) {
    EXPECT_EQ(run(2, kObjectDialog,
                  [](TempCalibVuzo& p) {
                      // The row offers 2 as a choice of its own, but the stored set has no such
                      // lamp value: it keeps sideLamp 1 and adds the kTempGainWhiteOff flag.
                      p.editRow(2, "sideLamp", 2);
                      press(p, 1);
                  }),
              2);
    const TempGain s = calibration::userTempGain(2);
    EXPECT_EQ(s.sideLamp, 1);
    EXPECT_NE(s.flag & kTempGainWhiteOff, 0u);
    int shown = -1;
    // Opening the window again checks the way back: lamp 1 with the flag set must be shown as 2.
    // This run ends with Cancel, hence the -1.
    EXPECT_EQ(run(2, kObjectDialog,
                  [&](TempCalibVuzo& p) {
                      shown = p.rows()[2].sideLamp;
                      press(p, 2);
                  }),
              -1);
    EXPECT_EQ(shown, 2);
}

TEST_F(TempCalibVuzoTest, ANameWithoutItsEndShowsEmpty) {
    // Every byte of the name field is filled, leaving no terminating zero. The name must then read
    // as empty instead of running on into the bytes after the field.
    std::memset(config::bytes() + userTempGainOffset(7) + kConfigCustomNameOffset, 'n',
                kConfigCustomNameSize);
    // The question mark differs from the expected empty name, so the check fails if the user's
    // part never ran.
    std::string shown = "?", standard;
    run(7, kObjectDialog, [&](TempCalibVuzo& p) {
        shown = p.rows()[7].name;
        standard = p.rows()[0].name;
        press(p, 2);
    });
    EXPECT_EQ(shown, "");
    EXPECT_EQ(standard, "Standard");
}

TEST_F(TempCalibVuzoTest, TheSettingPanelsOpenItThroughTheirPort) {
    // Declared before the registration, so that the hooks set by registerCalibrationPanels last no
    // longer than this test.
    hooks::Hooks<matching::BarCodeGrayPanelHooks>::Scoped scope;
    calibration::registerCalibrationPanels();
    whenReady(qApp, [] {
        TempCalibVuzo* panel = calibration::sharedTempCalibVuzo();
        if (panel == nullptr || !panel->window()->isVisible()) return false;
        panel->selectRow(8);
        press(*panel, 1);
        return true;
    });
    // The call goes through the hook and not to the window's function directly. It opens on set 1
    // and gives back 8, the row chosen before OK.
    EXPECT_EQ(matching::barCodeGrayPanelHooks().Open_TempCalibVuzo(nullptr, 1, kObjectDialog), 8);
}

} // namespace
} // namespace q7n::test
