// The configuration options panel offscreen, opened through the program model's configuration
// command as the menu opens it: what it shows of the configuration table (the packed retry and
// loop-capture entry, the bump level's sign, high-speed mode's third state, the second shutter)
// and what OK, Cancel and the settings version store.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>

#include "editor/tools/panels/my_config_panel.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/settings/tests/cleared_preferences.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Each test works on the global configuration table and camera globals, so the fixture zeroes them
// first. The tests then set only the entries they are about.
class MyConfigPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // The table is shared by the whole process, so its values are kept here for TearDown to
        // put back.
        std::copy(std::begin(myConfig), std::end(myConfig), savedConfig_.begin());
        // The tests count on this zero start: high-speed mode begins off, and CancelStoresNothing
        // expects entry 3 to be 0 without setting it.
        std::fill(std::begin(myConfig), std::end(myConfig), 0);
        // The fixture's members are built before SetUp runs, so settings_ already exists when the
        // panel registers.
        registerMyConfigPanel();
    }
    void TearDown() override { std::copy(savedConfig_.begin(), savedConfig_.end(), std::begin(myConfig)); }

    // Runs the configuration command; `operate` works the panel while it is up, and the answer
    // is the button the operator ends with (OK unless it says otherwise).
    static void runPanel(const std::function<SInt32(MyConfig&)>& operate) {
        // Queued before setConfig() because that call returns only when the panel closes; the
        // panel's own event loop then fires the timer. The lambda keeps its own copy of `operate`.
        QTimer::singleShot(0, [operate] {
            MyConfig& panel = *MyConfig::sharedIfMade();
            // `operate` runs first and its answer is the tag clicked last, so each run ends by the
            // panel's own button.
            click(operate(panel));
        });
        setConfig();
    }
    // Finds the button by tag, as the form does. A failed ASSERT leaves only this helper, not the
    // calling test.
    static void click(SInt32 tag) {
        MyConfig& panel = *MyConfig::sharedIfMade();
        auto* b = qobject_cast<QAbstractButton*>(panel.form().searchTagID(panel.window(), tag));
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    // Replaces the field's whole text rather than adding to it.
    static void type(SInt32 tag, const char* text) {
        MyConfig& panel = *MyConfig::sharedIfMade();
        auto* f = qobject_cast<QLineEdit*>(panel.form().searchTagID(panel.window(), tag));
        ASSERT_NE(f, nullptr) << tag;
        f->setText(QString::fromUtf8(text));
    }

    ClearedPreferenceRecord preferences_;
    hooks::Hooks<model::SettingsHooks>::Scoped settings_;
    ScopedValue<SInt32> usb3_{isUSB3Video, 0};
    ScopedValue<SInt32> pci_{isPCIVideo, 0};
    ScopedValue<SInt32> headFixed_{gIsHeadFixedType, 0};
    ScopedValue<SInt16> changes_{upedconfig, 0};
    // Must hold at least as many words as myConfig, since the copy in SetUp runs over the whole
    // table without a bounds check.
    std::array<SInt32, kMyConfigWords> savedConfig_{};
};

// Entry 41 holds loop count * 100 + retry count, so 305 is loop 3, retry 5.
TEST_F(MyConfigPanel, TheRetryAndLoopCaptureCountsShareOneEntry) {
    struct Case {
        const char* name;
        SInt32 stored;
        SInt32 shownRetry, shownLoop;
        const char* typedRetry; // null: left as shown
        const char* typedLoop;
        // Retry is held to 1..99 and loop to 0..99 before packing: 120 and 2 give 2 * 100 + 99 =
        // 299, and 0 and 1 give 101. An entry too large fills both fields, so 12345 shows 99 and
        // 99, not 45. Text that is no number ends as retry 1, hence 301.
        SInt32 written;
    } cases[] = {
        {"as stored", 305, 5, 3, nullptr, nullptr, 305},
        {"retry beyond 99", 305, 5, 3, "120", "2", 299},
        {"retry 0", 305, 5, 3, "0", "1", 101},
        {"beyond the fields", 12345, 99, 99, nullptr, nullptr, 9999},
        {"negative", -7, 1, 0, nullptr, nullptr, 1},
        {"text that is no number", 305, 5, 3, "many", nullptr, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        myConfig[41] = c.stored;
        // Capturing the case by reference holds because runPanel returns only after the panel has
        // closed.
        runPanel([&](MyConfig& panel) {
            EXPECT_EQ(panel.form().number(kCfgRetryCount), c.shownRetry);
            EXPECT_EQ(panel.form().number(kCfgLoopCapture), c.shownLoop);
            if (c.typedRetry) type(kCfgRetryCount, c.typedRetry);
            if (c.typedLoop) type(kCfgLoopCapture, c.typedLoop);
            return kCfgOK;
        });
        EXPECT_EQ(myConfig[41], c.written);
    }
}

TEST_F(MyConfigPanel, TheBumpLevelsSignIsItsOwnBox) {
    myConfig[4] = -3;
    runPanel([](MyConfig& panel) {
        // Columns count from 0, so level 3 is column 2; the sign shows only in the box.
        EXPECT_EQ(panel.form().column(kCfgBumpMatrix), 2);
        EXPECT_EQ(panel.form().state(kCfgBumpNegative), 1);
        click(kCfgBumpNegative);
        return kCfgOK;
    });
    EXPECT_EQ(myConfig[4], 3);
    // Starts from the 3 stored by the first run, with the box off, so one click makes the new
    // level negative.
    runPanel([](MyConfig&) {
        click(kCfgBumpColumn0); // level 1
        click(kCfgBumpNegative);
        return kCfgOK;
    });
    EXPECT_EQ(myConfig[4], -1);
}

TEST_F(MyConfigPanel, HighSpeedWithoutLoopCaptureHidesTheLoopCountAndStaysSo) {
    isUSB3Video = 18; // the camera that offers the third state
    runPanel([](MyConfig& panel) {
        EXPECT_FALSE(panel.form().hidden(kCfgLoopCapture));
        click(kCfgHighSpeed); // off -> mixed
        EXPECT_EQ(panel.form().state(kCfgHighSpeed), 2);
        EXPECT_TRUE(panel.form().hidden(kCfgLoopCapture));
        return kCfgOK;
    });
    EXPECT_EQ(myConfig[kConfigHiSpeed], 2);
    // Opened again to show that the hidden loop count follows from the stored 2, not just from the
    // click.
    runPanel([](MyConfig& panel) {
        EXPECT_EQ(panel.form().state(kCfgHighSpeed), 2);
        EXPECT_TRUE(panel.form().hidden(kCfgLoopCapture));
        return kCfgCancel;
    });
    EXPECT_EQ(myConfig[kConfigHiSpeed], 2);
    // A head-fixed machine has no third state: the stored mixed state shows as on.
    gIsHeadFixedType = 1;
    // Only the display is checked here; Cancel ends the run.
    runPanel([](MyConfig& panel) {
        EXPECT_EQ(panel.form().state(kCfgHighSpeed), 1);
        return kCfgCancel;
    });
}

TEST_F(MyConfigPanel, CancelStoresNothing) {
    myConfig[0] = 60;
    myConfig[41] = 305;
    runPanel([](MyConfig&) {
        type(kCfgMatchLevel, "75");
        type(kCfgRetryCount, "7");
        click(6);
        return kCfgCancel;
    });
    EXPECT_EQ(myConfig[0], 60);
    EXPECT_EQ(myConfig[41], 305);
    EXPECT_EQ(myConfig[3], 0);
    EXPECT_EQ(upedconfig, 0);
    runPanel([](MyConfig&) {
        // The trailing carriage return must not spoil the number: 75 is stored.
        type(kCfgMatchLevel, "75\r");
        return kCfgOK;
    });
    EXPECT_EQ(myConfig[0], 75);
    // Still 0 after Cancel, so this 1 comes from the single OK.
    EXPECT_EQ(upedconfig, 1);
}

// The machine's defaults for new programs follow OK only from settings version 20 on.
TEST_F(MyConfigPanel, TheDefaultsForNewProgramsFollowFromVersionTwenty) {
    struct Case {
        SInt32 version;
        bool copied;
    } cases[] = {{19, false}, {20, true}, {82, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        prefs::write<SInt32>(kPrefSettingsVersion, c.version);
        // Written anew for each version, as the 55 copied in the version 20 round would otherwise
        // let version 82 pass without copying.
        prefs::write<SInt32>(kPrefConfigSys, -1);
        myConfig[0] = 55;
        runPanel([](MyConfig&) { return kCfgOK; });
        EXPECT_EQ(prefs::read<SInt32>(kPrefConfigSys), c.copied ? 55 : -1);
    }
}

TEST_F(MyConfigPanel, TheSecondShutterNeedsItsVideo) {
    struct Case {
        const char* name;
        SInt32 usb3, pci;
        bool offered;
    } cases[] = {
        {"no qualifying video", 0, 0, false},
        {"capture board of type 1", 0, 1, false},
        {"capture board of type 8", 0, 8, true},
        {"USB 3 camera", 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        isUSB3Video = c.usb3;
        isPCIVideo = c.pci;
        // Set again in each round because a click leaves 2 behind.
        config::set<SInt8>(kConfigSecondShutter, 1);
        runPanel([&](MyConfig& panel) {
            EXPECT_EQ(panel.form().enabled(kCfgSecondShutter), c.offered);
            if (c.offered) {
                EXPECT_EQ(panel.form().state(kCfgSecondShutter), 1);
                click(kCfgSecondShutter);
            }
            return kCfgOK;
        });
        // The box stores 1 for on and 2 for off. Where it is not offered, OK must leave the stored
        // 1 alone.
        EXPECT_EQ(config::get<SInt8>(kConfigSecondShutter), c.offered ? 2 : 1);
    }
}

} // namespace
} // namespace q7n::test
